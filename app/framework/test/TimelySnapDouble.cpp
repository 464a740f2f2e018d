// The traffic line's timed-snapshot service as the scene asks it: its snap-mode configuration is
// set by the tests through onSnapModeCfg; no thread runs.
#include "app/business/traffic/TimelySnap.h"

#include <mutex>

#include "app/infra/Guard.h"

namespace Zorvan {
namespace Intelli {

CTimelySnap::CTimelySnap() : m_snapTimeout(30) {}
CTimelySnap::~CTimelySnap() {}

CTimelySnap* CTimelySnap::instance() {
    static CTimelySnap* snap = new CTimelySnap;
    return snap;
}

bool CTimelySnap::isTimelySnapRule(int channel, const std::string& ruleType) {
    return ruleType.compare(0, 14, "TrafficParking") == 0 && isTimelyChannel(channel);
}

bool CTimelySnap::isTimelyChannel(int channel) {
    Infra::CGuard guard(m_mutex);
    if (channel < 0 || !m_snapModeCfg.isArray() ||
        static_cast<unsigned>(channel) >= m_snapModeCfg.size())
        return false;
    const Json::Value& element = m_snapModeCfg[channel];
    return element.isObject() && element["SnapMode"].isInt() && element["SnapMode"].asInt() == 2;
}

void CTimelySnap::onSnapModeCfg(const char*, const std::shared_ptr<Json::Value>& config) {
    Infra::CGuard guard(m_mutex);
    if (config && config->isArray()) m_snapModeCfg = *config;
}

}  // namespace Intelli
}  // namespace Zorvan
