#define KV_SOURCE_NAME "Src/public/IntelliComponentManager"

#include "app/framework/IntelliComponentManager.h"

#include "app/analyser/Analyser.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "shared/base/Guard.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

namespace {
Infra::CMutex g_componentManagerLock;
CIntelliComponentManager* g_componentManager = nullptr;

// A point of the request: an array of exactly two integers.
bool readPoint(const Json::Value& v, int32_t point[2]) {
    if (!v.isArray() || v.size() != 2) return false;
    point[0] = jsonInt(v[0]);
    point[1] = jsonInt(v[1]);
    return true;
}
}  // namespace

CIntelliComponentManager::CIntelliComponentManager() {
    APP_INFO("appinfo CIntelliComponentManager constuct\n");
}

CIntelliComponentManager::~CIntelliComponentManager() {}

CIntelliComponentManager* CIntelliComponentManager::instance() {
    Infra::CGuard guard(g_componentManagerLock);
    if (g_componentManager == nullptr) g_componentManager = new CIntelliComponentManager();
    return g_componentManager;
}

void CIntelliComponentManager::registerComponent(
    const std::shared_ptr<IIntelliComponent>& component) {
    if (!component) return;
    m_components[component->getSceneTypeName()] = component;
}

IIntelliComponent* CIntelliComponentManager::getComponent(const std::string& name) {
    auto it = m_components.find(name);
    return it == m_components.end() ? nullptr : it->second.get();
}

void CIntelliComponentManager::addDefaultConfigs(
    std::vector<std::string>& configNames,
    std::map<std::string, std::shared_ptr<Json::Value>>& defaults) {
    for (auto& entry : m_components)
        if (entry.second) entry.second->addDefaultConfigs(configNames, defaults);
}

void CIntelliComponentManager::init() {
    APP_INFO("appinfo CIntelliComponentManager init\n");
    for (auto& entry : m_components)
        if (entry.second) entry.second->initComponent();
    m_relay = Component::getComponentInstance<AppIntelli::IRPCServerRelay>(
        Component::ClassID::local, Component::ServerInfo::none);
    // Without the platform's relay the calibration test is simply not offered.
    if (!m_relay) return;
    using namespace std::placeholders;
    bool ok = m_relay->setFunctionProc(
        "devVideoAnalyse", "testCalibrateWithScreenPoints",
        std::bind(&CIntelliComponentManager::ontestCalibrateWithScreenPoints, this, _1, _2, _3, _4,
                  _5, _6, _7));
    if (!ok) APP_DEBUG("appdebug1 setFunctionProc faild!\n");
}

bool CIntelliComponentManager::ontestCalibrateWithScreenPoints(
    int channel, const std::string&, const std::string&, const Json::Value& request,
    const BPTool::CBinaryData&, Json::Value& reply, BPTool::CBinaryData&) {
    APP_DEBUG("appdebug1 request = %s\n", jsonStyled(request).c_str());
    std::string type = jsonText(jsonMember(request, "type"));
    int direction = type == "Horizontal" ? 0 : type == "Vertical" ? 1 : type == "Any" ? 2 : 3;
    int32_t start[2], end[2];
    // A refused request names the member it misses: the client sees no other reason.
    if (type.empty()) {
        APP_WARN(
            "appwarn testCalibrateWithScreenPoints needs \"type\": \"Horizontal\", \"Vertical\" "
            "or \"Any\", not %s\n",
            jsonCompact(jsonMember(request, "type")).c_str());
        return false;
    }
    const struct {
        const char* name;
        int32_t* point;
    } points[] = {{"start", start}, {"end", end}};
    for (const auto& p : points)
        if (!readPoint(jsonMember(request, p.name), p.point)) {
            APP_WARN(
                "appwarn testCalibrateWithScreenPoints needs \"%s\": a point [x, y] of two "
                "integers on the 0-8191 grid, not %s\n",
                p.name, jsonCompact(jsonMember(request, p.name)).c_str());
            return false;
        }
    if (channel < 0) {
        APP_ERROR("apperror testCalibrateWithScreenPoints fail!\n");
        APP_WARN("appwarn testCalibrateWithScreenPoints channel is %d: it must be 0 or more\n",
                 channel);
        return false;
    }
    CDevAnalyserResourceMgr* resources = CDevAnalyserResourceMgr::instance();
    CAnalyser* analyser = nullptr;
    for (int code : {0, 17, 6, 34}) {
        analyser = resources->findAnalyserByScene(channel, code);
        if (analyser != nullptr) break;
    }
    if (analyser == nullptr) analyser = resources->findAnalyserByChannel(channel);
    if (analyser != nullptr) {
        float length = 0.0f;
        analyser->enter();
        bool ok = analyser->testCalibrateWithScreenPoints(static_cast<uint32_t>(direction), start,
                                                          end, length);
        analyser->leave();
        if (ok) {
            reply["length"] = static_cast<double>(length);
            return true;
        }
    }
    APP_ERROR("apperror testCalibrateWithScreenPoints fail!\n");
    if (analyser == nullptr)
        APP_WARN("appwarn testCalibrateWithScreenPoints: no analyser runs on channel %d\n",
                 channel);
    else
        APP_WARN(
            "appwarn testCalibrateWithScreenPoints: the analyser of channel %d could not measure "
            "the segment with its calibration\n",
            channel);
    return false;
}

}  // namespace Intelli
}  // namespace Zorvan
