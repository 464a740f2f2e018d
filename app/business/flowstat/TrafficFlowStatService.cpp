#include "app/business/flowstat/TrafficFlowStatService.h"

#include <cinttypes>

#include "app/analyser/FrameworkLog.h"
#include "app/business/flowstat/ObjectFlowStat.h"
#include "app/business/flowstat/RoadFlowStat.h"
#include "app/business/statistics/TrafficFlowStat.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "platform/components/PlatformInterfaces.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kService = "trafficFlowStat";
// Searches routed at most; a search past them drops them all.
const size_t kMaxSearches = 100;

class CTrafficFlowStatFactory
    : public Component::TLocalFactory<Traffic::ITrafficFlowStat::IFactory> {
public:
    Traffic::ITrafficFlowStat* create() override { return CTrafficFlowStatService::instance(); }
};

const char* getSceneByClassType(int classType) {
    return classType == 0 ? "ObjectDetect" : classType == 1 ? "Traffic" : "";
}

std::shared_ptr<ITrafficFlowStatImpl> makeImpl(const std::string& scene) {
    if (scene == "ObjectDetect") return std::make_shared<CObjectFlowStat>();
    if (scene == "Traffic") return std::make_shared<CRoadFlowStatImpl>();
    return nullptr;
}

}  // namespace

// The business lines' view of the service (CTrafficFlowStat::instance).
class CTrafficFlowStatBridge : public CTrafficFlowStat {
public:
    explicit CTrafficFlowStatBridge(CTrafficFlowStatService& service) : m_service(service) {}
    bool start(unsigned channel, int presetId, const std::string& sceneClass,
               const Json::Value& ruleConfig) override {
        return m_service.start(channel, presetId, sceneClass, ruleConfig);
    }
    void stop() override { m_service.stop(); }
    void updateRule(const std::string& sceneClass, unsigned channel,
                    const Json::Value& rules) override {
        m_service.updateConfig(sceneClass, channel, rules);
    }
    void appendFlowStat(unsigned count, unsigned kind, time_t utc, const std::string& sceneClass,
                        int presetId, unsigned channel) override {
        m_service.appendFlowStat(static_cast<int32_t>(count), static_cast<int32_t>(kind),
                                 static_cast<uint32_t>(utc), sceneClass, presetId,
                                 static_cast<int32_t>(channel));
    }

private:
    CTrafficFlowStatService& m_service;
};

void registerTrafficFlowStatFactory() {
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    static CTrafficFlowStatFactory* factory = nullptr;
    if (factory == nullptr) factory = new CTrafficFlowStatFactory;  // process lifetime
    CTrafficFlowStat::setMaker([] {
        if (CTrafficFlowStatService* service = CTrafficFlowStatService::instance())
            CTrafficFlowStat::setInstance(service->lineView());
    });
}

bool CTrafficFlowStatService::isFlowStatSupported(std::vector<uint32_t>* channelCaps) {
    Json::Value flowStat;
    if (!CAppDefinition::instance()->getValue("FlowStat", flowStat)) return false;
    bool supported = false;
    for (const Json::Value& entry : flowStat) {
        uint32_t mask = 0;
        if (jsonBool(jsonMember(jsonMember(entry, "Vehicle"), "Support"))) mask |= 2;
        if (jsonBool(jsonMember(jsonMember(entry, "NonMotor"), "Support"))) mask |= 4;
        if (jsonBool(jsonMember(jsonMember(entry, "Human"), "Support"))) mask |= 1;
        if (channelCaps != nullptr) channelCaps->push_back(mask);
        supported = supported || mask != 0;
    }
    return supported;
}

CTrafficFlowStatService* CTrafficFlowStatService::instance() {
    static std::mutex mutex;
    static CTrafficFlowStatService* service = nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    if (service == nullptr && isFlowStatSupported()) {
        service = new CTrafficFlowStatService(&makeImpl);  // process lifetime
        service->serveRequests();
    }
    return service;
}

CTrafficFlowStatService::CTrafficFlowStatService(ImplMaker maker)
    : m_maker(std::move(maker)), m_nextToken(1), m_serving(false) {
    m_bridge = std::make_shared<CTrafficFlowStatBridge>(*this);
    CTrafficFlowStat::setInstance(m_bridge.get());
}

CTrafficFlowStatService::~CTrafficFlowStatService() {
    if (CTrafficFlowStat::current() == m_bridge.get()) CTrafficFlowStat::setInstance(nullptr);
    if (m_serving) {
        auto relay = Component::getComponentInstance<AppIntelli::IRPCServerRelay>(
            Component::ClassID::local, Component::ServerInfo::none);
        if (relay) relay->removeServiceProc(kService);
    }
}

CTrafficFlowStat* CTrafficFlowStatService::lineView() const {
    return m_bridge.get();
}

void CTrafficFlowStatService::serveRequests() {
    auto relay = Component::getComponentInstance<AppIntelli::IRPCServerRelay>(
        Component::ClassID::local, Component::ServerInfo::none);
    if (!relay) return;
    m_serving = relay->setServiceProc(
        kService, [this](int, const std::string&, const std::string& method,
                         const Json::Value& request, const BPTool::CBinaryData&, Json::Value& reply,
                         BPTool::CBinaryData&) { return handleRequest(method, request, reply); });
}

Infra::CVersion CTrafficFlowStatService::getVersion() {
    return Infra::CVersion("Media::TrafficFlowStat", 1, 0, 0, "", __DATE__);
}

std::shared_ptr<ITrafficFlowStatImpl> CTrafficFlowStatService::getFlowStatImpl(
    const std::string& scene) {
    std::lock_guard<std::mutex> guard(m_implMutex);
    auto it = m_impls.find(scene);
    if (it != m_impls.end()) return it->second;
    std::shared_ptr<ITrafficFlowStatImpl> impl = m_maker ? m_maker(scene) : nullptr;
    if (!impl) {
        APP_WARN("appwarn %s failed: invalid scene[%s]\n", "getFlowStatImpl", scene.c_str());
        return nullptr;
    }
    m_impls[scene] = impl;
    return impl;
}

bool CTrafficFlowStatService::findSearch(uint64_t token, Search& search) {
    std::lock_guard<std::mutex> guard(m_tokenMutex);
    auto it = m_tokens.find(token);
    if (it == m_tokens.end()) {
        APP_WARN("appwarn %s failed: invalid token[%" PRIu64 "]\n", "getFlowStatImpl", token);
        return false;
    }
    search = it->second;
    return true;
}

bool CTrafficFlowStatService::start(uint32_t channel, int32_t presetID, const std::string& scene,
                                    const Json::Value& rules) {
    APP_INFO("appinfo CTrafficFlowStat::start channel:%d presetID:%d scene:%s\n",
             static_cast<int>(channel), presetID, scene.c_str());
    auto impl = getFlowStatImpl(scene);
    return impl && impl->start(static_cast<int32_t>(channel), presetID, scene, rules);
}

bool CTrafficFlowStatService::stop() {
    APP_INFO("appinfo CTrafficFlowStat::stop \n");
    std::map<std::string, std::shared_ptr<ITrafficFlowStatImpl>> impls;
    {
        std::lock_guard<std::mutex> guard(m_implMutex);
        impls = m_impls;
    }
    bool ok = true;
    for (auto& impl : impls) ok = impl.second->stop() && ok;
    return ok;
}

void CTrafficFlowStatService::updateConfig(const std::string& scene, uint32_t channel,
                                           const Json::Value& rules) {
    auto impl = getFlowStatImpl(scene);
    if (impl) impl->updateConfig(static_cast<int32_t>(channel), rules);
}

bool CTrafficFlowStatService::startFind(const Json::Value& condition, uint64_t& token,
                                        int64_t& totalCount) {
    const Json::Value& classType = jsonMember(condition, "ClassType");
    auto impl = getFlowStatImpl(getSceneByClassType(classType.isInt() ? classType.asInt() : 0));
    if (!impl) return false;
    uint64_t implToken = 0;
    if (!impl->startFind(condition, implToken, totalCount)) return false;
    // Tokens are the service's own: the implementations count theirs from 1 each, so their
    // tokens would collide. A failed search has no token to route and is not kept. Past 100
    // searches the routes are all dropped before the new one is kept; the implementations end
    // the searches nobody can reach any more.
    std::map<uint64_t, Search> dropped;
    {
        std::lock_guard<std::mutex> guard(m_tokenMutex);
        if (m_tokens.size() > kMaxSearches) dropped.swap(m_tokens);
        token = m_nextToken++;
        m_tokens[token] = Search{impl, implToken};
    }
    for (auto& search : dropped) search.second.impl->stopFind(search.second.implToken);
    return true;
}

bool CTrafficFlowStatService::doFind(uint64_t token, uint64_t begin, uint64_t count,
                                     uint32_t& found, Json::Value& info) {
    Search search;
    if (!findSearch(token, search)) return false;
    return search.impl->doFind(search.implToken, begin, count, found, info);
}

bool CTrafficFlowStatService::stopFind(uint64_t token) {
    Search search;
    if (!findSearch(token, search)) return false;
    {
        std::lock_guard<std::mutex> guard(m_tokenMutex);
        m_tokens.erase(token);
    }
    return search.impl->stopFind(search.implToken);
}

bool CTrafficFlowStatService::clearStat(const Traffic::StatInfo& info) {
    std::map<std::string, std::shared_ptr<ITrafficFlowStatImpl>> impls;
    {
        std::lock_guard<std::mutex> guard(m_implMutex);
        impls = m_impls;
    }
    bool ok = true;
    for (auto& impl : impls) ok = impl.second->clearStat(info) && ok;
    return ok;
}

bool CTrafficFlowStatService::appendFlowStat(int32_t count, int32_t typeMask, uint32_t utc,
                                             const std::string& scene, int32_t presetID,
                                             int32_t channel) {
    auto impl = getFlowStatImpl(scene);
    return impl && impl->appendFlowStat(count, typeMask, utc, scene, presetID, channel);
}

bool CTrafficFlowStatService::appendFlowStat(const Json::Value& event, int32_t count,
                                             int32_t typeMask, uint32_t utc,
                                             const std::string& scene, int32_t presetID,
                                             int32_t channel) {
    auto impl = getFlowStatImpl(scene);
    return impl && impl->appendFlowStat(event, count, typeMask, utc, scene, presetID, channel);
}

bool CTrafficFlowStatService::handleRequest(const std::string& method, const Json::Value& request,
                                            Json::Value& reply) {
    APP_INFO("appinfo trafficFlowStatFunc %s %s %s\n", kService, method.c_str(),
             jsonStyled(request).c_str());
    const Json::Value& params = jsonMember(request, "params");
    auto uintOf = [&params](const char* name, uint64_t fallback) {
        const Json::Value& v = jsonMember(params, name);
        return v.isUInt64() ? v.asUInt64() : fallback;
    };
    if (method == "getCaps") {
        std::vector<uint32_t> caps;
        const bool supported = isFlowStatSupported(&caps);
        Json::Value& out = reply["caps"];
        out["Support"] = supported ? 2 : 1;
        Json::Value granularity(Json::arrayValue);
        for (const char* g : {"Minute", "Hour", "Day", "Month"}) granularity.append(g);
        out["Granularity"] = granularity;
        out["SupportMultiChannel"] = true;
        out["MultiChannelCaps"] = Json::Value(Json::arrayValue);
        for (uint32_t mask : caps) {
            Json::Value& entry = out["MultiChannelCaps"].append(Json::Value(Json::objectValue));
            entry["Support"] = mask;
            entry["Granularity"] = granularity;
        }
        APP_INFO("appinfo outParam:%s\n", jsonStyled(reply).c_str());
        return true;
    }
    if (method == "clearStat") {
        Traffic::StatInfo info{};
        info.channel = jsonInt(jsonMember(params, "channel"));
        info.lane = jsonInt(jsonMember(params, "lane"));
        info.presetID = jsonInt(jsonMember(params, "presetID"));
        const Json::Value& types = jsonMember(params, "type");
        for (const Json::Value& t : types) {
            const std::string name = jsonText(t);
            info.typeMask |= name == "Human"     ? 1u
                             : name == "Motor"   ? 2u
                             : name == "NoMotor" ? 4u
                                                 : 0u;
        }
        if (types.isArray()) APP_INFO("appinfo statInfo.typeMask:%u\n", info.typeMask);
        return clearStat(info);
    }
    if (method == "startFind") {
        uint64_t token = 0;
        int64_t total = 0;
        if (!startFind(jsonMember(params, "condition"), token, total)) return false;
        reply["token"] = static_cast<Json::UInt>(token);
        reply["totalCount"] = static_cast<Json::UInt>(total);
        APP_INFO("appinfo outParam:%s\n", jsonStyled(reply).c_str());
        return true;
    }
    if (method == "doFind") {
        uint32_t found = 0;
        Json::Value info(Json::arrayValue);
        if (!doFind(uintOf("token", 0), uintOf("beginNumber", 0), uintOf("count", 24), found, info))
            return false;
        reply["found"] = static_cast<int>(found);
        reply["info"] = info;
        APP_INFO("appinfo outParam:%s\n", jsonStyled(reply).c_str());
        return true;
    }
    if (method == "stopFind") return stopFind(uintOf("token", 0));
    APP_WARN(
        "appwarn %s does not serve \"%s\" (it serves getCaps, clearStat, startFind, doFind, "
        "stopFind)\n",
        kService, method.c_str());
    return false;
}

}  // namespace Intelli
}  // namespace Zorvan
