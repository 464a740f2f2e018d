#include "app/business/traffic/SplitGroup.h"

#include <mutex>
#include <new>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/business/traffic/RecordManager.h"
#include "shared/base/Guard.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

CSplitGroup* CSplitGroup::instance() {
    static std::mutex* mutex = new std::mutex;
    static CSplitGroup* holder = nullptr;
    std::lock_guard<std::mutex> guard(*mutex);
    if (holder == nullptr) holder = new CSplitGroup;  // lives until the process ends
    return holder;
}

CSplitGroup::CSplitGroup() : m_timer("SplitGroupTimer") {}

CSplitGroup::~CSplitGroup() {
    m_timer.stopAndWait();
}

void CSplitGroup::updateTimer(size_t groupCount) {
    if (groupCount == 0) {
        if (m_timer.isStarted()) m_timer.stop();
        return;
    }
    if (!m_timer.isStarted())
        m_timer.start(Infra::CTimer::Proc(&CSplitGroup::onTimer, this), 5000, 5000, 0, 60000);
}

void CSplitGroup::clear() {
    GroupTable dropped;
    {
        Infra::CGuard guard(m_mutex);
        dropped.swap(m_groups);
        updateTimer(m_groups.size());
    }
    APP_WARN("will drop service task num[%d]\n", static_cast<int>(dropped.size()));
}

void CSplitGroup::addTask(int32_t group, const SnapTaskPtr& task) {
    if (!task) return;
    Infra::CGuard guard(m_mutex);
    m_groups[group].push_back(task);
    updateTimer(m_groups.size());
}

void CSplitGroup::onTimer(unsigned long) {
    expire(Infra::getCurrentMilliSecond());
}

void CSplitGroup::expire(uint64_t nowMs) {
    std::vector<SnapTaskPtr> expired;
    {
        Infra::CGuard guard(m_mutex);
        for (auto& group : m_groups) {
            for (auto it = group.second.begin(); it != group.second.end();) {
                if (*it && (*it)->isTimeOut(nowMs)) {
                    APP_WARN("appwarn task handler: %d timeout\n", group.first);
                    expired.push_back(*it);
                    it = group.second.erase(it);
                } else {
                    ++it;
                }
            }
        }
        updateTimer(m_groups.size());
    }
    for (const SnapTaskPtr& task : expired) {
        CRecordManager* records = CRecordManager::getInstance(task->getSnapContext().channel);
        if (records == nullptr) continue;
        const uint32_t group = task->getHandler();
        records->stopGroupRecord(group);
        records->removeRecodeFile(group);
        records->eraseRecordTask(group);
    }
}

size_t CSplitGroup::groupCount() {
    Infra::CGuard guard(m_mutex);
    return m_groups.size();
}

size_t CSplitGroup::taskCount(int32_t group) {
    Infra::CGuard guard(m_mutex);
    auto it = m_groups.find(group);
    return it == m_groups.end() ? 0 : it->second.size();
}

}  // namespace Intelli
}  // namespace Zorvan
