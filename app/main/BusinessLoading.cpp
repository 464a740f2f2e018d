#include "app/main/BusinessLoading.h"

#include <fstream>
#include <set>
#include <sstream>

#include "app/business/face/FaceRecognitionServerRtt.h"
#include "app/business/face/WorkSuitCompareServer.h"
#include "app/business/flowstat/TrafficFlowStat.h"
#include "app/business/statistics/VideoStatisticsService.h"
#include "app/business/videostatserver/VideoStatServer.h"
#include "app/config/JsonAccess.h"
#include "app/config/NormalDefaultConfig.h"
#include "app/framework/IntelliManager.h"
#include "app/main/ExternalFunctionList.h"
#include "app/main/MainLog.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Component.h"

namespace Zorvan {
namespace Intelli {

namespace {

bool isTrue(const Json::Value& v) {
    return v.isBool() && v.asBool();
}

// The factory of a service component of another subsystem, or null. The services' own
// interfaces belong to their subsystems; here only their presence is shown.
Component::IFactoryUnknown* serviceFactory(const char* iid) {
    Component::IClient* client = nullptr;
    return Component::Detail::CComponentHelper::getComponentFactory(
        iid, Component::ClassID::local, Component::ServerInfo::none, client);
}

}  // namespace

bool readPdFile2Json(const char* path, Json::Value& value) {
    MAIN_LOG(Infra::logLevelInfo, "readJsonFile path: %s\n", path);
    std::ifstream in(kv::cameraPath(path), std::ios::binary);
    if (!in) {
        MAIN_LOG(Infra::logLevelWarn, "file %s isn't access\n", path);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        MAIN_LOG(Infra::logLevelWarn, "file load failed\n");
        return false;
    }
    std::string errors;
    bool ok = jsonParse(text.str(), value, &errors);
    if (!ok)
        MAIN_LOG(Infra::logLevelWarn, "failed,reader.getFormatedErrorMessages=%s\n",
                 errors.c_str());
    return ok;
}

Json::Value getSupportedSceneList(const Json::Value& pd) {
    const Json::Value& single = jsonMember(jsonMember(pd, "VideoAnalyse"), "SupportedScene");
    if (single.isArray()) return single;
    Json::Value list(Json::arrayValue);
    const Json::Value& multi = jsonMember(jsonMember(pd, "MultiVideoAnalyse"), "VideoAnalyse");
    if (!multi.isArray()) return list;
    std::set<std::string> names;
    for (const Json::Value& entry : multi)
        for (const Json::Value& name : jsonMember(entry, "SupportedScene"))
            if (name.isString()) names.insert(name.asString());
    for (const std::string& name : names) list.append(name);
    return list;
}

std::map<std::string, std::function<void()>> makeSceneLoaderMap() {
    return {
        {"Normal", [] { loadNormal(); }},
        {"FaceDetection",
         [] {
             loadFaceDetection();
             initFaceFlowStatComponentLibrary();
         }},
        {"ObjectDetect",
         [] {
             loadObjectDetect();
             initObjectFlowStatComponentLibrary();
         }},
        {"FaceAnalysis",
         [] {
             loadFaceAnalysis();
             initFaceFlowStatComponentLibrary();
             initCObjectCompareServerJsonFactory();
         }},
        {"CrowdDistriMap",
         [] {
             loadCrowdDistriMap();
             initCrowdDistriMapComponentForCGI();
             initVideoStatisticsServiceComponentLibrary();
         }},
        {"VehiclesDistri",
         [] {
             loadVehiclesDistribution();
             initVehiclesDistriComponentLibrary();
             initVideoStatisticsServiceComponentLibrary();
         }},
        {"NumberStat",
         [] {
             loadNumberStat();
             initVideoStatServerComponentLibrary();
         }},
        {"RoadDamage", [] { loadRoadDamage(); }},
        {"ObjectMonitor", [] { loadObjectMonitor(); }},
        {"OperateMonitor", [] { loadOperateMonitor(); }},
    };
}

bool runSceneLoaders(const Json::Value& scenes,
                     const std::map<std::string, std::function<void()>>& loaders) {
    bool faceAnalysis = false;
    for (const Json::Value& scene : scenes) {
        std::string name = jsonText(scene);
        MAIN_LOG(Infra::logLevelDebug, "about to load intelli(%s)\n", name.c_str());
        auto it = loaders.find(name);
        if (it == loaders.end()) continue;
        it->second();
        if (name == "FaceAnalysis") faceAnalysis = true;
    }
    return faceAnalysis;
}

void createProductServices(const Json::Value& pd, bool faceAnalysis) {
    const Json::Value& flowStat = jsonMember(pd, "FlowStat");
    if (flowStat.isArray()) {
        for (const Json::Value& entry : flowStat) {
            if (isTrue(jsonMember(jsonMember(entry, "Vehicle"), "Support")) ||
                isTrue(jsonMember(jsonMember(entry, "NonMotor"), "Support")) ||
                isTrue(jsonMember(jsonMember(entry, "Human"), "Support"))) {
                auto* factory = dynamic_cast<Traffic::ITrafficFlowStat::IFactory*>(
                    serviceFactory(Traffic::ITrafficFlowStat::IFactory::iid()));
                Traffic::ITrafficFlowStat* service =
                    factory != nullptr ? factory->create() : nullptr;
                MAIN_LOG(Infra::logLevelInfo, "pTrafficFlowStat:%p\n", static_cast<void*>(service));
                break;
            }
        }
    }
    if (faceAnalysis) {
        auto face = Component::getComponentInstance<IFaceRecognitionServerRtt>(
            Component::ClassID::local, Component::ServerInfo::none);
        MAIN_LOG(Infra::logLevelInfo, "faceDataPtr:%p\n", static_cast<void*>(face.get()));
        if (face) face->init();
    }
    const Json::Value& operate = jsonMember(pd, "OperateMonitor");
    if (operate.isArray()) {
        for (const Json::Value& entry : operate) {
            if (!isTrue(jsonMember(entry, "SupportLinkDB"))) continue;
            initCWorkSuitCompareServerFactory();
            auto workSuit = Component::getComponentInstance<IWorkSuitCompareServer>(
                Component::ClassID::local, Component::ServerInfo::none);
            MAIN_LOG(Infra::logLevelInfo, "workSuitDataPtr:%p\n",
                     static_cast<void*>(workSuit.get()));
            break;
        }
    }
    const Json::Value& crowd = jsonMember(pd, "CrowdDistriMapMult");
    if (crowd.isArray()) {
        // One finder per entry: its channel is the entry's index.
        auto* finders = dynamic_cast<IVideoStatisticsService::IFactory*>(
            serviceFactory(IVideoStatisticsService::IFactory::iid()));
        for (Json::ArrayIndex k = 0; k < crowd.size(); ++k) {
            IVideoStatisticsService* finder =
                finders != nullptr ? finders->create(static_cast<int>(k)) : nullptr;
            MAIN_LOG(Infra::logLevelInfo, "videoStatisticsPtr:%p\n", static_cast<void*>(finder));
        }
    }
    const Json::Value& numberStat = jsonMember(pd, "NumberStatMult");
    if (numberStat.isArray()) {
        // One server per entry: its channel is the entry's index.
        auto* servers = dynamic_cast<IVideoStatServer::IFactory*>(
            serviceFactory(IVideoStatServer::IFactory::iid()));
        for (Json::ArrayIndex k = 0; k < numberStat.size(); ++k) {
            IVideoStatServer* server =
                servers != nullptr ? servers->create(static_cast<int>(k)) : nullptr;
            MAIN_LOG(Infra::logLevelInfo, "videoStatServerPtr:%p\n", static_cast<void*>(server));
        }
    }
    const Json::Value& normalMulti = jsonMember(pd, "NormalMulti");
    if (normalMulti.isArray()) {
        for (const Json::Value& entry : normalMulti) {
            const Json::Value& llm = jsonMember(entry, "LLM");
            if (isTrue(jsonMember(llm, "Support")) &&
                isTrue(jsonMember(llm, "SupportWarnEventNotify"))) {
                loadWarnEventNotifier();
                initAIPreEventManagerComponentLibrary();
                break;
            }
        }
    }
}

void loadParkingSpaceEntry() {
    // The parking-space line is no scene name of the offer, so no scene loader runs it: its
    // entry runs once for every product, before the manager initialises the components, and the
    // loader itself leaves out products without the line.
    loadParkingSpace();
    initFlowStatComponentLibrary();
}

bool loadIntelliComponent() {
    auto intelli = Component::getComponentInstance<IIntelli>(Component::ClassID::local,
                                                             Component::ServerInfo::none);
    if (!intelli) return true;
    Json::Value pd;
    readPdFile2Json("./pd/ProductDefinition", pd);
    const bool faceAnalysis = runSceneLoaders(getSupportedSceneList(pd), makeSceneLoaderMap());
    loadParkingSpaceEntry();
    ::loadNormalDefaultConfig();
    if (!intelli->start()) return false;

    createProductServices(pd, faceAnalysis);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan

// The normal business line's default configurations join the intelligent manager, which loads
// them when it starts: always, whatever the product definition offers.
void loadNormalDefaultConfig() {
    Zorvan::Intelli::CIntelliManager::instance()->addBusinessLineConfig(
        Zorvan::Intelli::loadNormalDefaultConfig());
}
