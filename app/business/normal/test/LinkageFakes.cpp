#include "app/business/normal/test/LinkageFakes.h"

#include <map>
#include <memory>

#include "app/business/linkage/ZvopLinkageMgr.h"
#include "app/business/linkage/ZvopPatrol.h"
#include "app/business/linkage/ZvopTrack.h"
#include "shared/base/Packet.h"

namespace nltest {

LinkageRecord& linkage() {
    static LinkageRecord* record = new LinkageRecord;
    return *record;
}

void LinkageRecord::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    patrolExists = true;
    patrolEnabled = false;
    patrolCalls.clear();
    patrolRules = Json::Value();
    trackAccepted = true;
    trackChannels.clear();
    jsonTargets.clear();
    boxTargets.clear();
    linkageCalls.clear();
    hasStrategy = false;
    dispatched = Json::Value();
    mainSub.clear();
}

std::vector<std::string> LinkageRecord::patrol() {
    std::lock_guard<std::mutex> lock(mutex);
    return patrolCalls;
}

std::vector<std::string> LinkageRecord::linkageManager() {
    std::lock_guard<std::mutex> lock(mutex);
    return linkageCalls;
}

}  // namespace nltest

using nltest::linkage;

namespace Zorvan {
namespace Intelli {

// ---- patrol ----

// The doubles keep no state in the objects: they stand on storage of the class's size, whatever
// members the real class has.
template <class T>
T* standIn(size_t index) {
    alignas(T) static unsigned char storage[32][sizeof(T)];
    return reinterpret_cast<T*>(storage[index % 32]);
}

CZvopPatrol* CZvopPatrol::instance(unsigned channel) {
    std::lock_guard<std::mutex> lock(linkage().mutex);
    if (channel >= 32 || !linkage().patrolExists) return nullptr;
    return standIn<CZvopPatrol>(channel);
}

void CZvopPatrol::initPatrolConfig(const Json::Value& rules) {
    std::lock_guard<std::mutex> lock(linkage().mutex);
    linkage().patrolCalls.push_back("init");
    linkage().patrolRules = rules;
}

void CZvopPatrol::cleanPatrolConfigByRuleId(uint16_t ruleId) {
    std::lock_guard<std::mutex> lock(linkage().mutex);
    linkage().patrolCalls.push_back("clean " + std::to_string(ruleId));
}

void CZvopPatrol::startPatrolLinkage(uint16_t ruleId, CAnalyserAdapter*, void*) {
    std::lock_guard<std::mutex> lock(linkage().mutex);
    linkage().patrolCalls.push_back("start " + std::to_string(ruleId));
}

bool CZvopPatrol::isPatrolEnabled() {
    std::lock_guard<std::mutex> lock(linkage().mutex);
    return linkage().patrolEnabled;
}

void CZvopPatrol::stopPatrolLinkage() {
    std::lock_guard<std::mutex> lock(linkage().mutex);
    linkage().patrolCalls.push_back("stop");
}

void CZvopPatrol::attach(const PatrolProc&) {}
void CZvopPatrol::detach(const PatrolProc&) {}
int CZvopPatrol::zvopOnPatrolLinkageEvent(unsigned, const char*, unsigned, void*) {
    return 0;
}
void CZvopPatrol::onPatrolLinkageEvent(unsigned, const Json::Value&) {}
void CZvopPatrol::setSmartMotionRule(const Json::Value&, int) {}
void CZvopPatrol::clearAnalyseRules() {}
void CZvopPatrol::stopPatrolAnalyse() {}

// ---- PTZ tracker ----

std::shared_ptr<CZvopTrack> CZvopTrack::instance(int channel) {
    std::lock_guard<std::mutex> lock(linkage().mutex);
    linkage().trackChannels.push_back(channel);
    // Never freed: the storage is the double's own.
    return std::shared_ptr<CZvopTrack>(standIn<CZvopTrack>(static_cast<size_t>(channel)),
                                       [](CZvopTrack*) {});
}

bool CZvopTrack::trackTarget(const TrackObjectRequest& request) {
    std::lock_guard<std::mutex> lock(linkage().mutex);
    linkage().boxTargets.push_back(request);
    return linkage().trackAccepted;
}

bool CZvopTrack::trackTarget(const Json::Value& target) {
    std::lock_guard<std::mutex> lock(linkage().mutex);
    linkage().jsonTargets.push_back(target);
    return linkage().trackAccepted;
}

// ---- linkage manager (its instance is the framework doubles') ----

}  // namespace Intelli
}  // namespace Zorvan

namespace nltest {
Zorvan::Intelli::CZvopLinkageMgr* linkageManager() {
    return Zorvan::Intelli::standIn<Zorvan::Intelli::CZvopLinkageMgr>(0);
}
}  // namespace nltest

namespace Zorvan {
namespace Intelli {

int CZvopLinkageMgr::getSceneValueToType(const std::string&) {
    return 0;
}

ILinkageStrategy* CZvopLinkageMgr::getLinkageStrategy(int mainChannel, int sceneValue) {
    std::lock_guard<std::mutex> lock(linkage().mutex);
    linkage().linkageCalls.push_back("strategy " + std::to_string(mainChannel) + " " +
                                     std::to_string(sceneValue));
    static int strategy;
    return linkage().hasStrategy ? reinterpret_cast<ILinkageStrategy*>(&strategy) : nullptr;
}

ILinkageStrategy* CZvopLinkageMgr::getEnableStrategy(int mainChannel, int sceneValue) {
    return getLinkageStrategy(mainChannel, sceneValue);
}

void CZvopLinkageMgr::dispatchIntelliData(ILinkageStrategy* strategy, const Json::Value& data,
                                          Memory::CPacket* packet) {
    std::lock_guard<std::mutex> lock(linkage().mutex);
    linkage().linkageCalls.push_back(std::string("dispatch") +
                                     (strategy != nullptr ? "" : " null") +
                                     (packet != nullptr ? "" : " nopacket"));
    linkage().dispatched = data;
}

void CZvopLinkageMgr::stopLinkageStrategy(int channel, const std::string& sceneName) {
    std::lock_guard<std::mutex> lock(linkage().mutex);
    linkage().linkageCalls.push_back("stop " + std::to_string(channel) + " " + sceneName);
}

std::map<int, std::list<int>> CZvopLinkageMgr::getMainSubMap() {
    std::lock_guard<std::mutex> lock(linkage().mutex);
    return linkage().mainSub;
}

}  // namespace Intelli
}  // namespace Zorvan
