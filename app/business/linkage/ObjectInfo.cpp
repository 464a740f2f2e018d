#define KV_SOURCE_NAME "Src/business/zvopLinkage/linkageTool/ObjectInfo"

#include "app/business/linkage/ObjectInfo.h"

#include <algorithm>
#include <cstdlib>

#include "app/analyser/FrameworkLog.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

CObjectInfo::CObjectInfo()
    : m_objectId(0),
      m_trackFlag(false),
      m_snapFlag(false),
      m_detectMask(0),
      m_enableSnap(false),
      m_missCount(0),
      m_action(0),
      m_objectType(0) {}

void CObjectInfo::setObjectId(uint32_t id) {
    Infra::CGuard guard(m_mutex);
    m_objectId = id;
}

uint32_t CObjectInfo::getObjectId() {
    Infra::CGuard guard(m_mutex);
    return m_objectId;
}

void CObjectInfo::setTrackFlag(bool flag) {
    Infra::CGuard guard(m_mutex);
    m_trackFlag = flag;
}

bool CObjectInfo::getTrackFlag() {
    Infra::CGuard guard(m_mutex);
    return m_trackFlag;
}

void CObjectInfo::setSnapFlag(bool flag) {
    Infra::CGuard guard(m_mutex);
    m_snapFlag = flag;
}

bool CObjectInfo::getSnapFlag() {
    Infra::CGuard guard(m_mutex);
    return m_snapFlag;
}

void CObjectInfo::setDetectMask(int mask) {
    Infra::CGuard guard(m_mutex);
    m_detectMask = mask;
}

void CObjectInfo::setEnableSnap(bool enable) {
    Infra::CGuard guard(m_mutex);
    m_enableSnap = enable;
}

bool CObjectInfo::getEnableSnap() {
    Infra::CGuard guard(m_mutex);
    return m_enableSnap;
}

void CObjectInfo::setAction(int action) {
    Infra::CGuard guard(m_mutex);
    m_action = action;
}

int CObjectInfo::getAction() {
    Infra::CGuard guard(m_mutex);
    return m_action;
}

void CObjectInfo::setObjectType(int type) {
    Infra::CGuard guard(m_mutex);
    m_objectType = type;
}

int CObjectInfo::getObjectType() {
    Infra::CGuard guard(m_mutex);
    return m_objectType;
}

void CObjectInfo::addMissCount(int n) {
    if (n == -1)
        m_missCount = 0;
    else
        m_missCount += n;
}

int CObjectInfo::getMissCount() const {
    return m_missCount;
}

bool CObjectInfo::setEventValue(uint32_t key, int value) {
    Infra::CGuard guard(m_mutex);
    return m_eventValues.emplace(key, value).second;
}

void CObjectInfo::addPosition(const PositionEntry& entry) {
    Infra::CGuard guard(m_mutex);
    m_positions.push_back(entry);
}

size_t CObjectInfo::getPositionCount() {
    Infra::CGuard guard(m_mutex);
    return m_positions.size();
}

size_t CObjectInfo::getLastPositions(PositionEntry* out, size_t n) {
    Infra::CGuard guard(m_mutex);
    const size_t k = std::min(n, m_positions.size());
    if (out != nullptr) std::copy(m_positions.end() - k, m_positions.end(), out);
    return out != nullptr ? k : 0;
}

bool CObjectInfo::findPositionByTime(PositionEntry& out, int64_t t) const {
    for (const PositionEntry& p : m_positions) {
        if (p.time >= t - 50 && p.time <= t + 50) {
            out = p;
            return true;
        }
    }
    return false;
}

void CObjectInfo::getNearDistanceByMove(int out[2], int width, int height) {
    Infra::CGuard guard(m_mutex);
    out[1] = std::max(width, height);
    const size_t n = m_positions.size();
    if (n <= 7) {
        APP_WARN("pointNum is %d less than expect\n", static_cast<int>(n));
        return;
    }
    const PositionEntry& now = m_positions[n - 1];
    const PositionEntry& old = m_positions[n - 8];
    const int cx = (now.left + now.right) / 2, cy = (now.top + now.bottom) / 2;
    const int ocx = (old.left + old.right) / 2, ocy = (old.top + old.bottom) / 2;
    const int dx = cx - ocx, dy = cy - ocy;
    const int h = dx >= 0 ? width - cx : cx;
    if (std::abs(dy) <= 3) {
        out[0] = 1;
        out[1] = std::min(h, cy);
    } else if (dy > 3) {
        out[0] = 2;
        out[1] = std::min(h, height - cy);
    } else {
        out[0] = 3;
        out[1] = std::min(h, cy);
    }
}

}  // namespace Intelli
}  // namespace Zorvan
