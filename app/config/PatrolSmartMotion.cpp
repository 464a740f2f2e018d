#include "app/config/PatrolSmartMotion.h"

#include "app/config/ConfigLog.h"
#include "app/config/JsonAccess.h"

#include <atomic>
#include <cstring>

namespace Zorvan {
namespace Intelli {

namespace {

const NameValue kDefaultRuleTypes[] = {{"SmartMotionDetection", 186}, {nullptr, 0}};
std::atomic<const NameValue*> g_ruleTypes(kDefaultRuleTypes);

void put32(uint8_t* block, size_t offset, int32_t value) {
    std::memcpy(block + offset, &value, sizeof(value));
}

}  // namespace

void CPatrolSmartMotion::setRuleTypeTable(const NameValue* table) {
    g_ruleTypes = table != nullptr ? table : kDefaultRuleTypes;
}

CPatrolSmartMotion::CPatrolSmartMotion(unsigned channel, bool supportsPresetPatrol,
                                       bool supportsAutoScan, ClearPatrol clearPatrol)
    : m_channel(channel),
      m_supportsPresetPatrol(supportsPresetPatrol),
      m_supportsAutoScan(supportsAutoScan),
      m_clearPatrol(std::move(clearPatrol)) {}

void CPatrolSmartMotion::setAnalyserAdapter(IPatrolAnalyserAdapter* adapter) {
    std::lock_guard<std::mutex> guard(m_analyserLock);
    m_analyserAdapter = adapter;
}

void CPatrolSmartMotion::setPatrolConfig(int rule, const Json::Value& config) {
    std::lock_guard<std::mutex> guard(m_patrolConfigsLock);
    m_patrolConfigs[rule] = config;
}

bool CPatrolSmartMotion::removePatrolConfig(int rule) {
    std::lock_guard<std::mutex> guard(m_patrolConfigsLock);
    return m_patrolConfigs.erase(rule) > 0;
}

bool CPatrolSmartMotion::getPatrolConfig(int rule, Json::Value& out) {
    std::lock_guard<std::mutex> guard(m_patrolConfigsLock);
    auto it = m_patrolConfigs.find(rule);
    if (it == m_patrolConfigs.end()) return false;
    out = it->second;
    return true;
}

bool CPatrolSmartMotion::patrolConfigEmpty() {
    std::lock_guard<std::mutex> guard(m_patrolConfigsLock);
    return m_patrolConfigs.empty();
}

void CPatrolSmartMotion::fillSmartMotionBlock(const Json::Value& event, bool flag, uint8_t* block) {
    std::memset(block, 0, ruleBlockSize);
    const Json::Value& enable = jsonMember(event, "enable");
    block[1] = enable.isBool() && enable.asBool() ? 1 : 0;
    const NameValue* table = g_ruleTypes;
    const int index = getIndex(table, "SmartMotionDetection");
    if (index < 0) CONFIG_WARN(" don't find the ruleType:SmartMotionDetection\n");
    block[2] = static_cast<uint8_t>(index >= 0 ? table[index].value : 255);
    const Json::Value& type = jsonMember(event, "smartMotionType");
    if (type.isIntegral()) {
        put32(block, 4, jsonInt(type));
        put32(block, 40, jsonInt(type));
    }
    const Json::Value& level = jsonMember(event, "level");
    if (level.isIntegral()) {
        const int64_t value = jsonInt64(level);
        block[88] = value == 3 ? 8 : value == 2 ? 5 : 2;
    }
    const Json::Value& featureDisable = jsonMember(event, "featureDisable");
    block[89] = featureDisable.isBool() && featureDisable.asBool() ? 1 : 0;
    block[90] = flag ? 1 : 0;
}

void CPatrolSmartMotion::setSmartMotionRule(const Json::Value& event, bool flag) {
    std::lock_guard<std::mutex> guard(m_analyserLock);
    if (m_analyserAdapter == nullptr) return;
    if (!m_analyserAdapter->canStart()) {
        CONFIG_WARN("analyser can't be start\n");
        return;
    }
    IPatrolAnalyser* analyser = m_analyserAdapter->getAnalyser();
    if (analyser == nullptr) return;
    uint8_t block[ruleBlockSize];
    fillSmartMotionBlock(event, flag, block);
    if (!analyser->setRuleConfig(1, block))
        CONFIG_ERROR("setSmartMotionConfigRuleconfig is error\n");
    analyser->startAnalyse();
    m_analyserAdapter->releaseAnalyser(analyser);
}

void CPatrolSmartMotion::clearSmartMotionRule() {
    std::lock_guard<std::mutex> guard(m_analyserLock);
    if (m_analyserAdapter == nullptr) return;
    IPatrolAnalyser* analyser = m_analyserAdapter->getAnalyser();
    if (analyser == nullptr) return;
    if (!analyser->setRuleConfig(0, nullptr)) CONFIG_ERROR("clear Normal Rule error\n");
    analyser->startAnalyse();
    m_analyserAdapter->releaseAnalyser(analyser);
}

void CPatrolSmartMotion::stopAnalysis() {
    std::lock_guard<std::mutex> guard(m_analyserLock);
    if (m_analyserAdapter == nullptr) return;
    IPatrolAnalyser* analyser = m_analyserAdapter->getAnalyser();
    if (analyser == nullptr) return;
    analyser->stopAnalyse();
    m_analyserAdapter->releaseAnalyser(analyser);
}

bool CPatrolSmartMotion::hasPatrolConfig() {
    std::lock_guard<std::mutex> guard(m_patrolConfigsLock);
    if (!m_supportsPresetPatrol && !m_supportsAutoScan) return false;
    return !m_patrolConfigs.empty();
}

void CPatrolSmartMotion::clearPlatformPatrol() {
    if (m_clearPatrol) m_clearPatrol(m_channel);
}

}  // namespace Intelli
}  // namespace Zorvan
