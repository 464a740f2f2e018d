#include "app/business/objectdetect/ObjectDetectScene.h"

#include <cfloat>
#include <cstring>
#include <new>

#include "app/analyser/Analyser.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/FrameworkLog.h"
#include "app/business/objectdetect/ObjectDetectComponent.h"
#include "app/business/statistics/TrafficFlowStat.h"
#include "app/config/AppDefinition.h"
#include "app/config/CountryInfo.h"
#include "app/config/JsonAccess.h"
#include "app/config/SceneTypeTables.h"
#include "app/config/ValueRefusal.h"
#include "app/config/ValueTables.h"
#include "app/framework/IntelliComponent.h"
#include "shared/base/Guard.h"
#include "shared/base/TextConvert.h"

namespace Zorvan {
namespace Intelli {

const char* const g_objectDetectSceneName = "ObjectDetect";

namespace {

template <class T>
Component::TComPtr<T> platformComponent() {
    return Component::getComponentInstance<T>(Component::ClassID::local,
                                              Component::ServerInfo::none);
}

Json::Value productItem(const char* name) {
    Json::Value value;
    CAppDefinition::instance()->getValue(name, value);
    return value;
}

// "SupportBlackSetting"."SupportScenes"."ObjectDeteect"."Support" (the product key is spelled so).
bool blackSettingSupport() {
    const Json::Value root = productItem("SupportBlackSetting");
    const Json::Value& scenes = jsonMember(root, "SupportScenes");
    const Json::Value& scene = jsonMember(scenes, "ObjectDeteect");
    const Json::Value& support = jsonMember(scene, "Support");
    return root.isObject() && scenes.isObject() && scene.isObject() && support.isBool() &&
           support.asBool();
}

const Infra::NameValue kSnapTypeTable[] = {
    {"Plate", 0},       {"DriverFace", 1}, {"AssistantDriverFace", 2}, {"VehicleTail", 3},
    {"VehicleBody", 4}, {"Face", 5},       {"BinarizedPlate", 6},      {"NonMotorFace", 7},
    {"SceneImage", 8},  {nullptr, 0},
};

struct BlackRegionRow {
    uint32_t ruleType;
    const char* name;
};
const BlackRegionRow kBlackRegionRows[] = {
    {150, "VDSfaceOSD"}, {151, "HumanTraitOSD"}, {152, "VehicleOSD"}, {153, "NonMotorOSD"}};

bool isUnsigned(const Json::Value& v) {
    return v.isIntegral() && v.isUInt();
}

// The scene values of the detail that its records hold as numbers, and the depth's name: one that
// is not what its field takes is the scene's refusal, naming the member (the records would
// otherwise leave it out or cut it). The privacy mask's list skips the names it does not know.
void checkSceneDetail(const Json::Value& scene, CValueRefusal& refusal) {
    const Json::Value& detail = jsonMember(scene, "Detail");
    checkFits<int32_t>(jsonMember(detail, "Prefecture"), "Detail.Prefecture", refusal);
    checkFits<int32_t>(jsonMember(detail, "District"), "Detail.District", refusal);
    const Json::Value& removal = jsonMember(detail, "DuplicateRemoval");
    for (const char* key : {"Time", "Accuracy"})
        checkFits<uint32_t>(jsonMember(removal, key), memberPath("Detail.DuplicateRemoval", key),
                            refusal);
    const Json::Value& beauty = jsonMember(detail, "FaceBeautification");
    for (const char* key : {"BeautyLevel", "ModelType", "EeLevel", "BlackEdge", "WhiteEdge",
                            "Brightness", "Saturation"})
        checkFits<uint8_t>(jsonMember(beauty, key), memberPath("Detail.FaceBeautification", key),
                           refusal);
    const Json::Value& angle = jsonMember(detail, "FaceAngleFilter");
    for (const char* key : {"Threshold", "FaceSize"})
        checkFits<uint32_t>(jsonMember(angle, key), memberPath("Detail.FaceAngleFilter", key),
                            refusal);
    checkNumber(jsonMember(angle, "FaceQuality"), -FLT_MAX, FLT_MAX,
                "Detail.FaceAngleFilter.FaceQuality", refusal);
    const Json::Value& depth = jsonMember(scene, "Depth");
    if (!depth.isNull() &&
        (!depth.isString() || Infra::getIndex(g_sceneTypeTable, depth.asCString()) < 0))
        refusal.refuse("Depth", depth, "a name of the scene-type table");
}

void functionDetailSnapShot(const Json::Value& request, void* user) {
    static_cast<CObjectDetectScene*>(user)->intelliFunctionProc(request);
}

void functionEnableOptiSnap(const Json::Value& request, void*) {
    CObjectDetectScene::enableOptiSnap(request);
}

}  // namespace

CObjectDetectScene::CObjectDetectScene(IIntelliComponent* owner)
    : IIntelliScene(owner),
      m_snapTypeSupport(Json::arrayValue),
      m_uploadCtrlOnly(false),
      m_supportBlackSetting(false),
      m_district(0),
      m_prefecture(0),
      m_plateHints{},
      m_duplicateRemoval(nullptr),
      m_extension(nullptr),
      m_faceAngleFilter(nullptr),
      m_snapStrategy{},
      m_faceSnapShot(nullptr),
      m_objectDetectSnapshot(nullptr),
      m_functionsRegistered(false) {
    m_configMgr = AppIntelli::getExtConfigMgr();
    if (!m_configMgr) APP_ERROR("m_configMgr is NULL\n");
    m_intelliAppAdapter = platformComponent<AppIntelli::IIntelliAppAdapter>();
    if (!m_intelliAppAdapter) APP_ERROR("m_intelliAppAdapter is NULL\n");
    m_country = getCountry();
    APP_DEBUG("appdebug3 m_country:%s\n", m_country.c_str());
    m_supportBlackSetting = blackSettingSupport();
    m_function = platformComponent<AppIntelli::IIntelliFunctionSvr>();
    if (owner != nullptr) m_sceneCapSetting = owner->getSceneCapSetting();
    // The traffic-flow statistics install themselves where the device has them.
    (void)CTrafficFlowStat::instance();
}

CObjectDetectScene::~CObjectDetectScene() {
    releaseDetailRecords();
    m_function = Component::TComPtr<AppIntelli::IIntelliFunctionSvr>();
    m_intelliAppAdapter = Component::TComPtr<AppIntelli::IIntelliAppAdapter>();
    m_configMgr = Component::TComPtr<AppIntelli::IExtConfigMgr>();
}

void CObjectDetectScene::releaseDetailRecords() {
    delete m_duplicateRemoval;
    m_duplicateRemoval = nullptr;
    delete m_faceAngleFilter;
    m_faceAngleFilter = nullptr;
    operator delete(m_extension, std::nothrow);
    m_extension = nullptr;
}

CSceneCapSetting* CObjectDetectScene::getSceneCapSetting() {
    return &m_sceneCapSetting;
}

const SceneObjectDetectDetail& CObjectDetectScene::detail() const {
    return *reinterpret_cast<const SceneObjectDetectDetail*>(m_sceneStruct.detail.bytes);
}

std::shared_ptr<IUpdateSingleCfg> CObjectDetectScene::createUpdateSingleCfg() {
    // Channel-dependent capability: the adapter sets the channel before it asks for the updater.
    const Json::Value definition = productItem(g_objectDetectSceneName);
    const Json::Value& startNoRule =
        jsonMember(jsonElement(definition, m_channel), "SupportStartNoRule");
    if (jsonBool(startNoRule)) m_sceneCapSetting.set(sceneCapEmptyRules, true);
    return std::make_shared<CObjectDetectUpdateSingleCfg>(m_owner, this);
}

// ---- scene detail ---------------------------------------------------------------------------

bool CObjectDetectScene::fillDetailSceneStruct(const Json::Value& scene) {
    CValueRefusal refusal;
    checkSceneDetail(scene, refusal);
    refuseConfig("scene", refusal);
    auto& out = *reinterpret_cast<SceneObjectDetectDetail*>(m_sceneStruct.detail.bytes);
    const Json::Value& detailDoc = jsonMember(scene, "Detail");
    getDataForSceneStruct(detailDoc);
    out.plateHints = reinterpret_cast<const char*>(m_plateHints);
    getPrivacyMask(detailDoc, out);
    getDuplicateRemoval(detailDoc, out);
    getSnapOverlayObjRect(scene, out);
    const Json::Value& track = jsonMember(detailDoc, "SnapOverlayTrack");
    if (track.isObject() && jsonMember(track, "Enable").isBool() && track["Enable"].asBool()) {
        if (jsonMember(track, "SnapHumanTrackEnable").isBool())
            out.trackHuman = track["SnapHumanTrackEnable"].asBool() ? 1 : 0;
        if (jsonMember(track, "SnapNonMotorTrackEnable").isBool())
            out.trackNonMotor = track["SnapNonMotorTrackEnable"].asBool() ? 1 : 0;
        if (jsonMember(track, "SnapVehicleTrackEnable").isBool())
            out.trackVehicle = track["SnapVehicleTrackEnable"].asBool() ? 1 : 0;
    }
    getFaceBeautification(detailDoc);
    // A second configuration replaces the records of the first.
    delete m_faceAngleFilter;
    m_faceAngleFilter = nullptr;
    operator delete(m_extension, std::nothrow);
    m_extension = operator new(128, std::nothrow);
    if (m_extension != nullptr) {
        std::memset(m_extension, 0, 128);
        getFaceAngleFilter(detailDoc);
    }
    out.extension = m_extension;
    const Json::Value& depth = jsonMember(scene, "Depth");
    if (depth.isString()) {
        int i = Infra::getIndex(g_sceneTypeTable, depth.asCString());
        if (i >= 0) m_sceneStruct.depth = static_cast<uint8_t>(g_sceneTypeTable[i].value);
    }
    std::memset(out.countryCode, 0, sizeof out.countryCode);
    std::memcpy(
        out.countryCode, m_country.data(),
        m_country.size() < sizeof out.countryCode ? m_country.size() : sizeof out.countryCode);
    return true;
}

void CObjectDetectScene::getDataForSceneStruct(const Json::Value& detailDoc) {
    APP_DEBUG("appdebug3 scene detail:%s\n", jsonCompact(detailDoc).c_str());
    const Json::Value& hints = jsonMember(detailDoc, "PlateHints");
    if (hints.isArray()) {
        std::memset(m_plateHints, 0, sizeof m_plateHints);
        const Json::ArrayIndex n = hints.size() <= 3 ? hints.size() : 3;
        std::string joined;
        for (Json::ArrayIndex i = 0; i < n; ++i)
            if (hints[i].isString()) joined += hints[i].asString();
        // Room for (n + 1) two-byte characters, within the 8-byte buffer.
        const int room = static_cast<int>((n + 1) * 2);
        ::utf8ToGbk(joined.c_str(), m_plateHints, static_cast<int>(joined.size()),
                    room < static_cast<int>(sizeof m_plateHints) ? room : sizeof m_plateHints);
    }
    const Json::Value& prefecture = jsonMember(detailDoc, "Prefecture");
    if (prefecture.isIntegral() && prefecture.isInt()) m_prefecture = prefecture.asInt();
    const Json::Value& district = jsonMember(detailDoc, "District");
    if (district.isIntegral() && district.isInt()) m_district = district.asInt();
}

void CObjectDetectScene::getPrivacyMask(const Json::Value& detailDoc,
                                        SceneObjectDetectDetail& out) {
    out.privacyEnable = 0;
    out.privacyTypeMask = 0;
    if (m_sceneStruct.type != objectDetectSceneCode || !jsonHas(detailDoc, "PrivacyMaskEnable") ||
        !jsonHas(detailDoc, "PrivacyMaskTypes"))
        return;
    const Json::Value& enable = detailDoc["PrivacyMaskEnable"];
    if (enable.isBool()) out.privacyEnable = enable.asBool() ? 1 : 0;
    const Json::Value& types = detailDoc["PrivacyMaskTypes"];
    if (!types.isArray()) return;
    for (const Json::Value& name : types) {
        if (!name.isString()) continue;
        int i = getIndex(sg_cfgObjectType, name.asCString());
        if (i < 0) continue;
        out.privacyTypeMask |= 1u << (static_cast<unsigned>(sg_cfgObjectType[i].value) % 32);
    }
}

void CObjectDetectScene::getDuplicateRemoval(const Json::Value& detailDoc,
                                             SceneObjectDetectDetail& out) {
    const Json::Value& removal = jsonMember(detailDoc, "DuplicateRemoval");
    if (!removal.isObject() || !jsonMember(removal, "Enable").isBool() ||
        !isUnsigned(jsonMember(removal, "Time")) || !isUnsigned(jsonMember(removal, "Accuracy")))
        return;
    auto* record = new (std::nothrow) SceneDuplicateRemoval();
    if (record == nullptr) return;
    record->enable = removal["Enable"].asBool() ? 1 : 0;
    record->time = removal["Time"].asUInt();
    record->accuracy = removal["Accuracy"].asUInt();
    delete m_duplicateRemoval;
    m_duplicateRemoval = record;
    out.duplicateRemoval = record;
}

void CObjectDetectScene::getSnapOverlayObjRect(const Json::Value& scene,
                                               SceneObjectDetectDetail& out) {
    const Json::Value& detailDoc = jsonMember(scene, "Detail");
    const std::string type = jsonText(jsonMember(scene, "Type"));
    const Json::Value gate = productItem("Gate");
    const Json::Value& indep =
        jsonMember(jsonElement(gate, m_channel), "SupportSetSnapOverlayObjRectIndep");
    if (type == "Gate" && indep.isBool() && indep.asBool()) {
        const Json::Value& anpr = jsonMember(detailDoc, "SnapOverlayObjRectofANPR");
        if (anpr.isObject() && jsonMember(anpr, "Enable").isBool() && anpr["Enable"].asBool() &&
            jsonMember(anpr, "SnapVehicleEnable").isBool())
            out.overlayVehicle = anpr["SnapVehicleEnable"].asBool() ? 1 : 0;
        return;
    }
    const Json::Value& rect = jsonMember(detailDoc, "SnapOverlayObjRect");
    if (!rect.isObject() || !jsonMember(rect, "Enable").isBool() || !rect["Enable"].asBool())
        return;
    const char* names[] = {"SnapHummanFaceEnable", "SnapHumanTraitEnable", "SnapNonMotorEnable",
                           "SnapVehicleEnable"};
    for (const char* name : names)
        if (!jsonMember(rect, name).isBool()) return;
    out.overlayHumanFace = rect[names[0]].asBool() ? 1 : 0;
    out.overlayHumanTrait = rect[names[1]].asBool() ? 1 : 0;
    out.overlayNonMotor = rect[names[2]].asBool() ? 1 : 0;
    out.overlayVehicle = rect[names[3]].asBool() ? 1 : 0;
}

void CObjectDetectScene::getFaceBeautification(const Json::Value& detailDoc) {
    const Json::Value& modules = m_businessConfig.getModuleConfig();
    if (!modules.isArray() || modules.empty()) return;
    const Json::Value& sceneType = jsonMember(modules[0], "SnapSceneType");
    if (!sceneType.isString() || !jsonHas(detailDoc, "FaceBeautification")) return;
    const Json::Value& face = detailDoc["FaceBeautification"];
    const Json::Value& enable = jsonMember(face, "Enable");
    FaceBeautyRecord record{};
    record.size = sizeof record;
    if (sceneType.asString() == "Face") {
        if (!enable.isBool()) return;
        record.enable = enable.asBool() ? 1 : 0;
        struct Field {
            const char* name;
            uint8_t* out;
        } fields[] = {{"BeautyLevel", &record.beautyLevel}, {"ModelType", &record.modelType},
                      {"EeLevel", &record.eeLevel},         {"BlackEdge", &record.blackEdge},
                      {"WhiteEdge", &record.whiteEdge},     {"Brightness", &record.brightness},
                      {"Saturation", &record.saturation}};
        for (const Field& f : fields)
            if (isUnsigned(jsonMember(face, f.name)))
                *f.out = static_cast<uint8_t>(face[f.name].asUInt());
    } else {
        if (!enable.isBool() || !enable.asBool()) return;
        APP_DEBUG("appdebug3 faceBeautyConfig: Enable=0\n");
    }
    if (m_intelliAppAdapter)
        m_intelliAppAdapter->setFaceBeautification(m_channel,
                                                   reinterpret_cast<const uint8_t*>(&record));
}

void CObjectDetectScene::getFaceAngleFilter(const Json::Value& detailDoc) {
    const Json::Value& filter = jsonMember(detailDoc, "FaceAngleFilter");
    if (!filter.isObject()) return;
    auto* record = new (std::nothrow) SceneFaceAngleFilter();
    if (record == nullptr) return;
    if (jsonMember(filter, "Enable").isBool() && filter["Enable"].asBool()) {
        record->enable = 1;
        if (isUnsigned(jsonMember(filter, "Threshold")))
            record->threshold = filter["Threshold"].asUInt();
        if (isUnsigned(jsonMember(filter, "FaceSize")))
            record->faceSize = filter["FaceSize"].asUInt();
        if (jsonMember(filter, "FaceQuality").isNumeric())
            record->faceQuality = static_cast<float>(filter["FaceQuality"].asDouble());
    }
    m_faceAngleFilter = record;
    static_cast<void**>(m_extension)[3] = record;
}

// ---- snapshot strategy ----------------------------------------------------------------------

uint32_t CObjectDetectScene::strategyMask() const {
    uint32_t mask;
    std::memcpy(&mask, m_snapStrategy + strategyTypeMaskOffset, sizeof mask);
    return mask;
}

void CObjectDetectScene::setSnapStrategyLocked() {
    IAnalyser* analyser = lockAnalyser();
    if (analyser == nullptr) return;
    APP_DEBUG("appdebug2 snapObjectTypeMask = %x\n", strategyMask());
    analyser->setSnapStrategy(m_snapStrategy);
    analyser->leave();
}

void CObjectDetectScene::onFaceSnapStrategy(const FaceSnapStrategy* strategy) {
    if (strategy == nullptr) return;
    Infra::CGuard guard(m_strategyMutex);
    const uint32_t mask = strategyMask();
    uint8_t support = m_snapStrategy[strategyBlackSupportOffset];
    uint8_t count = m_snapStrategy[strategyBlackCountOffset];
    std::memcpy(m_snapStrategy, strategy, sizeof m_snapStrategy);
    std::memcpy(m_snapStrategy + strategyTypeMaskOffset, &mask, sizeof mask);
    // The black-region fields are this line's, like the mask.
    m_snapStrategy[strategyBlackSupportOffset] = support;
    m_snapStrategy[strategyBlackCountOffset] = count;
    const BlackRegionRecord* first = m_blackRegions.empty() ? nullptr : m_blackRegions.data();
    std::memcpy(m_snapStrategy + strategyBlackListOffset, &first, sizeof first);
    setSnapStrategyLocked();
}

void CObjectDetectScene::onObjectDetectSnapshot(const std::shared_ptr<Json::Value>& value) {
    Infra::CGuard guard(m_strategyMutex);
    applySnapTypes(value ? *value : Json::Value::nullSingleton());
    setSnapStrategyLocked();
}

void CObjectDetectScene::applySnapTypes(const Json::Value& value) {
    const Json::Value& channelCfg = jsonElement(value, m_channel);
    uint32_t mask = snapTypeMaskDefault;
    if (m_uploadCtrlOnly) {
        mask = 0xFFFFFFFFu;
    } else if (jsonMember(channelCfg, "SnapTypeEnable").isArray()) {
        const Json::Value& enabled = channelCfg["SnapTypeEnable"];
        for (const Json::Value& name : m_snapTypeSupport) {
            if (!name.isString()) continue;
            int i = Infra::getIndex(kSnapTypeTable, name.asCString());
            if (i < 0) continue;
            bool on = false;
            for (const Json::Value& e : enabled)
                if (e.isString() && e.asString() == name.asString()) on = true;
            const uint32_t bit = 1u << kSnapTypeTable[i].value;
            mask = on ? (mask | bit) : (mask & ~bit);
        }
    }
    std::memcpy(m_snapStrategy + strategyTypeMaskOffset, &mask, sizeof mask);

    // The new list replaces the old one only once it is complete; the analyser gets it next.
    std::vector<BlackRegionRecord> regions;
    m_snapStrategy[strategyBlackSupportOffset] = m_supportBlackSetting ? 1 : 0;
    if (m_supportBlackSetting) {
        for (const BlackRegionRow& row : kBlackRegionRows) {
            if (!jsonHas(channelCfg, row.name)) continue;
            const Json::Value& black = jsonMember(channelCfg[row.name], "OSDBlackRegion");
            BlackRegionRecord record{};
            if (isUnsigned(jsonMember(black, "Height")))
                record.height = static_cast<uint16_t>(black["Height"].asUInt());
            const std::string position = jsonText(jsonMember(black, "OSDPosition"));
            record.position = position == "BOTTOM" ? 1 : 0;
            record.enable = position == "NONE" ? 0 : 1;
            record.ruleType = row.ruleType;
            APP_INFO("checkblackCfg ruletype[%d],blackEnable[%d],blackPos[%d],height[%d]\n",
                     static_cast<int>(record.ruleType), record.enable, record.position,
                     record.height);
            regions.push_back(record);
        }
    }
    m_blackRegions.swap(regions);
    m_snapStrategy[strategyBlackCountOffset] = static_cast<uint8_t>(m_blackRegions.size());
    const BlackRegionRecord* first = m_blackRegions.empty() ? nullptr : m_blackRegions.data();
    std::memcpy(m_snapStrategy + strategyBlackListOffset, &first, sizeof first);
}

void CObjectDetectScene::copyStrategy(uint8_t out[256]) {
    Infra::CGuard guard(m_strategyMutex);
    std::memcpy(out, m_snapStrategy, sizeof m_snapStrategy);
}

std::vector<BlackRegionRecord> CObjectDetectScene::blackRegions() {
    Infra::CGuard guard(m_strategyMutex);
    return m_blackRegions;
}

// ---- results --------------------------------------------------------------------------------

bool CObjectDetectScene::makeCallbackPacket(const AnalyseResultItem* item, const Json::Value& doc,
                                            Memory::CPacket& packet, const Json::Value& extraList,
                                            Json::Value& extraDoc) {
    extraDoc["AppResult"] = doc;
    extraDoc["EventList"] = jsonMember(doc, "AnalyseEvents");
    extraDoc["ExtraInfo"] = extraList;
    extraDoc["Result"] = 0;
    packet = Memory::CPacket(5120, 0);
    if (!packet.valid() || item == nullptr) return true;
    packet.setLength(0);
    extraDoc["VideoAnalysePacket"]["Offset"] = static_cast<Json::UInt64>(packet.getLength());
    extraDoc["VideoAnalysePacket"]["Length"] = static_cast<unsigned>(sizeof item->result);
    if (packet.putBuffer(&item->result, sizeof item->result) < sizeof item->result)
        APP_WARN("makeEvetCallBackPacket(%d), apply packet too small.\n", 979);
    return true;
}

// ---- functions ------------------------------------------------------------------------------

DetailSnapRequest CObjectDetectScene::detailSnapRequestOf(unsigned channel,
                                                          const Json::Value& request) {
    DetailSnapRequest record{};
    record.channel = static_cast<int32_t>(channel);
    // The analysis knows the object by its bare identifier, so a string goes without the
    // quotation marks of its JSON text; other values go as their JSON text.
    const Json::Value& uuid = jsonMember(request, "uuid");
    std::string id;
    if (uuid.isString())
        id = uuid.asString();
    else if (!uuid.isNull())
        id = jsonCompact(uuid);
    std::strncpy(record.objectId, id.c_str(), 21);
    const Json::Value& type = jsonMember(request, "objectType");
    if (isUnsigned(type)) record.objectType = static_cast<uint8_t>(type.asUInt());
    return record;
}

void CObjectDetectScene::intelliFunctionProc(const Json::Value& request) {
    APP_INFO("CObjectDetectScene::intelliFunctionProc info=%s\n", jsonCompact(request).c_str());
    const DetailSnapRequest record = detailSnapRequestOf(m_channel, request);
    IAnalyser* analyser = lockAnalyser();
    if (analyser == nullptr) return;
    if (auto* concrete = dynamic_cast<CAnalyser*>(analyser)) concrete->detailSnapShotEx(&record);
    analyser->leave();
}

void CObjectDetectScene::enableOptiSnap(const Json::Value& request) {
    APP_INFO("appinfo enableOptiSnap enter, info: %s\n", jsonCompact(request).c_str());
    int channel = 0;
    int sceneCode = objectDetectSceneCode;
    bool enable = false;
    const Json::Value& first = jsonMember(request, "first");
    if (first.isIntegral() && first.isInt()) channel = first.asInt();
    const Json::Value& second = jsonMember(request, "second");
    if (second.isIntegral() && second.isInt()) sceneCode = second.asInt();
    const Json::Value& third = jsonMember(request, "third");
    if (third.isBool()) enable = third.asBool();
    int i = Infra::getIndex(g_sceneTypeTable, sceneCode);
    if (i < 0) {
        APP_ERROR("apperror analyserType[%d] undefined\n", sceneCode);
        return;
    }
    CAnalyser* analyser = CDevAnalyserResourceMgr::instance()->getRunningAnalyserAndLock(
        g_sceneTypeTable[i].name, channel);
    if (analyser == nullptr) {
        APP_WARN("appwarn pAnalyser is NULL!\n");
        APP_WARN("appwarn --- enableOptiSnap failed!\n");
        return;
    }
    bool res = analyser->enableOptiSnap(enable);
    APP_WARN("appwarn --- enableOptiSnap res[%d]!\n", res ? 1 : 0);
    analyser->leave();
    APP_WARN("appwarn --- enableOptiSnap leave return!\n");
}

// ---- start and stop -------------------------------------------------------------------------

AppIntelli::IExtConfigMgr::Proc CObjectDetectScene::videoAnalyseModeProc() {
    return AppIntelli::IExtConfigMgr::Proc(&CObjectDetectScene::onConfigVideoAnalyseMode, this);
}

void CObjectDetectScene::onConfigVideoAnalyseMode(const char*,
                                                  const std::shared_ptr<Json::Value>& value) {
    APP_ERROR("CObjectDetectScene::onConfigVideoAnalyseMode cfgVideoAnalyseMode=%s\n",
              value ? jsonCompact(*value).c_str() : "null");
    setWorkState(value);
}

void CObjectDetectScene::beforeStartSettingInter() {
    if (m_configMgr) {
        m_configMgr->attach("VideoAnalyseMode", videoAnalyseModeProc(), this);
        std::shared_ptr<Json::Value> mode;
        m_configMgr->get("VideoAnalyseMode", mode);
        onConfigVideoAnalyseMode("VideoAnalyseMode", mode);
    } else {
        APP_WARN("m_configMgr is null\n");
    }
    if (m_function) {
        if (!m_functionsRegistered) {
            m_function->registerFunction("detailSnapShot", &functionDetailSnapShot, this);
            m_function->registerFunction("enableOptiSnap", &functionEnableOptiSnap, this);
            m_functionsRegistered = true;
        }
    } else {
        APP_WARN("m_function is null\n");
    }
    const Json::Value definition = productItem(g_objectDetectSceneName);
    const Json::Value& channelDef = jsonElement(definition, m_channel);
    if (jsonHas(channelDef, "SnapTypeSupport")) m_snapTypeSupport = channelDef["SnapTypeSupport"];
    const Json::Value& uploadOnly = jsonMember(channelDef, "SupportCtrlUploadOnly");
    if (uploadOnly.isBool() && uploadOnly.asBool()) m_uploadCtrlOnly = true;

    m_faceSnapShot = static_cast<ISnapStrategySignal*>(
        getNorShareCfgInterface("FaceSnapshot", snapStrategySignalId, m_channel));
    m_objectDetectSnapshot = static_cast<NorShareCfgBaseSignal*>(
        getNorShareCfgInterface("ObjectDetectSnapshot", norShareCfgSignalId, m_channel));
    if (m_faceSnapShot == nullptr || m_objectDetectSnapshot == nullptr) {
        APP_WARN("CObjectDetectScene::beforeStartSettingInter pFaceSnapShot is NULL\n");
        m_faceSnapShot = nullptr;
        m_objectDetectSnapshot = nullptr;
        return;
    }
    ISnapStrategySignal::Proc faceProc;
    faceProc.call = [this](const FaceSnapStrategy* s) { onFaceSnapStrategy(s); };
    faceProc.id = this;
    m_faceSnapShot->attach(g_objectDetectSceneName, faceProc);
    FaceSnapStrategy current{};
    m_faceSnapShot->getSnapStrategy(g_objectDetectSceneName, &current);
    onFaceSnapStrategy(&current);

    NorShareCfgBaseSignal::Proc snapProc;
    snapProc.call = [this](std::shared_ptr<Json::Value> v) { onObjectDetectSnapshot(v); };
    snapProc.id = this;
    m_objectDetectSnapshot->attach(snapProc);
    onObjectDetectSnapshot(m_objectDetectSnapshot->getSharedConfig());
}

void CObjectDetectScene::deinitInter() {
    if (m_configMgr)
        m_configMgr->detach("VideoAnalyseMode", videoAnalyseModeProc(), this);
    else
        APP_WARN("m_configMgr  is null\n");
    if (m_function) {
        if (m_functionsRegistered) {
            m_function->unregisterFunction("detailSnapShot");
            m_function->unregisterFunction("enableOptiSnap");
            m_functionsRegistered = false;
        }
    } else {
        APP_WARN("m_function is null\n");
    }
    if (m_faceSnapShot != nullptr) m_faceSnapShot->detach(g_objectDetectSceneName, this);
    if (m_objectDetectSnapshot != nullptr) m_objectDetectSnapshot->detach(this, true);
    m_faceSnapShot = nullptr;
    m_objectDetectSnapshot = nullptr;
    if (m_intelliAppAdapter) {
        m_intelliAppAdapter->releaseChannel(m_channel);
        FaceBeautyRecord off{};
        off.size = sizeof off;
        m_intelliAppAdapter->setFaceBeautification(m_channel,
                                                   reinterpret_cast<const uint8_t*>(&off));
    }
}

void CObjectDetectScene::afterStartSetting() {
    APP_INFO("appinfo CObjectDetectScene::afterStartSetting\n");
    const Json::Value& modules = m_businessConfig.getModuleConfig();
    if (!modules.isArray() || modules.empty()) return;
    const Json::Value& sceneType = jsonMember(modules[0], "SnapSceneType");
    if (!sceneType.isString()) return;
    const std::string type = sceneType.asString();
    const Json::Value& beauty = jsonMember(
        jsonMember(jsonMember(jsonMember(m_businessConfig.getSceneConfig(), "Scene"), "Detail"),
                   "FaceBeautification"),
        "Enable");
    int mode = 0;
    if (type == "Face" && beauty.isBool() && beauty.asBool())
        mode = 4;
    else if (type == "Traffic")
        mode = 1;
    else if (type == "Face")
        mode = 2;
    else if (type == "MixCountryRoad")
        mode = 3;
    if (m_intelliAppAdapter) m_intelliAppAdapter->setSnapSceneMode(m_channel, mode);
}

}  // namespace Intelli
}  // namespace Zorvan
