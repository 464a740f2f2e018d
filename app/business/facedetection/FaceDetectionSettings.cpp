#include "app/business/facedetection/FaceDetectionSettings.h"

#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/NorShareCfg.h"
#include "app/config/ValueTables.h"

namespace Zorvan {
namespace Intelli {

namespace {

void put32(uint8_t* at, uint32_t v) {
    std::memcpy(at, &v, 4);
}

}  // namespace

FaceDetectionProduct FaceDetectionProduct::from(const Json::Value& face) {
    FaceDetectionProduct p;
    if (!face.isObject()) return p;
    const Json::Value& max = jsonMember(face, "MaxCutoutFaceNum");
    // An integer as written: a double such as 3.0 is not one.
    if (max.type() == Json::intValue || max.type() == Json::uintValue)
        // An unsigned value beyond the signed 64-bit range has no signed reading (it throws).
        p.maxCutoutFaceNum = static_cast<uint32_t>(
            max.type() == Json::uintValue ? max.asLargestUInt() : max.asLargestInt());
    const Json::Value& privacy = jsonMember(face, "PrivacyMaskSupport");
    p.privacyMaskSupport = privacy.isBool() && privacy.asBool();
    return p;
}

FaceDetectionProduct FaceDetectionProduct::read() {
    Json::Value face;
    CAppDefinition::instance()->getValue("FaceDetection", face);
    return from(face);
}

void applyFaceSnapStrategy(uint8_t strategy[256], const Json::Value& rules,
                           uint32_t maxCutoutFaceNum) {
    if (strategy == nullptr || !rules.isArray() || rules.empty() || rules[0].isNull()) return;
    const Json::Value& enable = jsonMember(jsonMember(rules[0], "EventHandler"), "SnapshotEnable");
    strategy[3] = enable.isBool() && enable.asBool() ? 0 : 1;
    if (maxCutoutFaceNum != 0) strategy[0] = static_cast<uint8_t>(maxCutoutFaceNum);
}

void fillFaceSceneDetail(const Json::Value& scene, uint8_t record[216], bool privacyMaskSupport,
                         int8_t& roll) {
    const Json::Value& detail = jsonMember(scene, "Detail");
    if (jsonHas(detail, "FaceAngleRight")) {
        roll = static_cast<int8_t>(jsonInt(jsonMember(detail, "FaceRollRigth")));
        APP_LOG(6, "m_faceYaw: %d  m_faceRoll: %d  m_facePitch: %d\n",
                jsonInt(detail["FaceAngleRight"]), roll,
                jsonInt(jsonMember(detail, "FaceAngleUp")));
    }
    put32(record + 40, 1);
    record[44] = static_cast<uint8_t>(roll);
    if (!privacyMaskSupport) return;
    std::memset(record + 48, 0, 8);
    if (!jsonHas(detail, "PrivacyMaskEnable") || !jsonHas(detail, "PrivacyMaskTypes")) return;
    const Json::Value& enable = detail["PrivacyMaskEnable"];
    record[48] = enable.isBool() && enable.asBool() ? 1 : 0;
    const uint32_t mask = privacyTypeMask(detail["PrivacyMaskTypes"], false);
    put32(record + 52, mask);
    APP_LOG(6, "PrivacyMask: enable=%d, typeMask=%d\n", record[48], static_cast<int>(mask));
}

uint32_t privacyTypeMask(const Json::Value& names, bool moduloBits) {
    uint32_t mask = 0;
    for (const Json::Value& name : names.isArray() ? names : Json::Value(Json::arrayValue)) {
        const int index = getIndex(sg_cfgObjectType, jsonText(name).c_str());
        if (index < 0) continue;
        const int code = sg_cfgObjectType[index].value;
        if (code < 0) continue;
        if (moduloBits) mask |= 1u << (code % 32);
        // Codes of 32 and more have no bit in the 32-bit mask.
        else if (code < 32)
            mask |= 1u << code;
    }
    return mask;
}

void makeFaceBeautification(const Json::Value& b, uint8_t record[16]) {
    std::memset(record, 0, 16);
    record[0] = 16;
    const char* const keys[] = {"Enable",    "ModelType", "BeautyLevel", "EeLevel",
                                "BlackEdge", "WhiteEdge", "Brightness",  "Saturation"};
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
        const Json::Value& v = jsonMember(b, keys[i]);
        // "Enable" is a bool in the documents; the others unsigned numbers (low 8 bits kept).
        if (i == 0 && v.isBool())
            record[2] = v.asBool() ? 1 : 0;
        else if (v.isUInt() && !v.isBool())
            record[2 + i] = static_cast<uint8_t>(v.asUInt());
    }
}

int faceSnapSceneMode(const Json::Value& modules, const Json::Value& rules, bool& beautify,
                      Json::Value& beautification, const char* ruleType) {
    int mode = 0;
    if (modules.isArray() && !modules.empty() &&
        jsonText(jsonMember(modules[0], "SnapSceneType")) == "Face")
        mode = 2;
    Json::Value config(Json::objectValue);
    for (const Json::Value& rule : rules.isArray() ? rules : Json::Value(Json::arrayValue)) {
        if (!jsonHas(rule, "Type")) continue;
        if (jsonText(rule["Type"]) == ruleType) {
            config = jsonMember(rule, "Config");
            break;
        }
    }
    beautification = jsonMember(config, "FaceBeautification");
    const Json::Value& enable = jsonMember(beautification, "Enable");
    beautify = enable.isBool();
    if (beautify && enable.asBool()) mode = 4;
    return mode;
}

void sendFaceAdapterStart(const Component::TComPtr<AppIntelli::IIntelliAppAdapter>& adapter,
                          unsigned channel, const Json::Value& modules, const Json::Value& rules,
                          const char* ruleType) {
    bool beautify = false;
    Json::Value beauty;
    const int mode = faceSnapSceneMode(modules, rules, beautify, beauty, ruleType);
    if (beautify) {
        uint8_t record[16];
        makeFaceBeautification(beauty, record);
        APP_LOG(6,
                "appdebug3 faceBeauty: beautyLevel=%u modelType=%u eeLevel=%u blackEdge=%u "
                "whiteEdge=%u brightness=%u saturation=%u\n",
                record[4], record[3], record[5], record[6], record[7], record[8], record[9]);
        if (adapter) adapter->setFaceBeautification(channel, record);
    }
    if (adapter) adapter->setSnapSceneMode(channel, mode);
}

void sendFaceAdapterStop(const Component::TComPtr<AppIntelli::IIntelliAppAdapter>& adapter,
                         unsigned channel) {
    if (!adapter) return;
    adapter->releaseChannel(channel);
    uint8_t off[16] = {};
    off[0] = 16;
    adapter->setFaceBeautification(channel, off);
}

ISnapStrategySignal* attachFaceStrategy(unsigned channel, const char* name, const void* id,
                                        ISnapStrategySignal* previous,
                                        const std::function<void(const FaceSnapStrategy*)>& apply) {
    ISnapStrategySignal* signal = static_cast<ISnapStrategySignal*>(
        getNorShareCfgInterface("FaceSnapshot", snapStrategySignalId, channel));
    if (signal == nullptr) {
        APP_WARN("beforeStartSettingInter FaceSnapshot of channel %u is NULL\n", channel);
        return nullptr;
    }
    // A second start without a stop between keeps one attachment.
    if (previous != nullptr) previous->detach(name, id);
    FaceSnapStrategy current{};
    signal->getSnapStrategy(name, &current);
    apply(&current);
    ISnapStrategySignal::Proc proc;
    proc.call = apply;
    proc.id = id;
    signal->attach(name, proc);
    return signal;
}

}  // namespace Intelli
}  // namespace Zorvan
