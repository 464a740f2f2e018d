// The feature vectors of an object-detection snapshot: the vectors a rule asks for are encrypted
// with the white-box unit (or, where the product lets the request decide, kept clear), filed in
// the snapshot's feature store, and one of them travels as the snapshot's redundant data. Vectors,
// key blocks and IVs are never logged.
#include <cstring>

#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/FrameworkLog.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/face/SnapFeatureStore.h"
#include "app/business/objectdetect/ObjectDetectSnap.h"
#include "app/business/objectdetect/ObjectFeatures.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/ValueTables.h"
#include "app/config/WhiteBoxEncz.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/IntelliScene.h"

namespace Zorvan {
namespace Intelli {

namespace {

template <class T>
T attrAt(const VideoAnalyseAttr* attr, size_t offset) {
    T value;
    std::memcpy(&value, attr->bytes + offset, sizeof value);
    return value;
}

std::string typeName(int type) {
    int i = getIndex(sg_cfgObjectType, type);
    return i >= 0 ? sg_cfgObjectType[i].name : "";
}

void copyTag(EncryptedFeatureRecord& record, const char* tag) {
    std::memset(record.header.tag, 0, sizeof record.header.tag);
    // A fixed field of 13 characters, not terminated.
    if (tag != nullptr) std::memcpy(record.header.tag, tag, strnlen(tag, featureTagLength));
}

// Encrypts (or copies) the vector into the record with fresh key material; false on failure.
bool sealInto(EncryptedFeatureRecord& record, const void* vector, size_t length, bool encrypt) {
    CWhiteBoxEncz cipher;
    if (!cipher.encrypt(static_cast<const uint8_t*>(vector), length, record.header.iv,
                        record.header.key, record.packet, encrypt)) {
        APP_ERROR("WhiteBox enc failed!\n");
        return false;
    }
    return true;
}

std::string serialOfProduct() {
    Json::Value caps;
    CAppDefinition::instance()->getValue("AlgCapsReport", caps);
    return jsonText(jsonMember(caps, "FeatureEncodeSN"));
}

}  // namespace

bool CObjectDetectSnap::isFeatureVecEnable(int type, int ruleId, bool& body) {
    body = false;
    auto* scene = static_cast<IConfigData*>(m_sceneData);
    const IIntelliRule* rule = nullptr;
    if (scene != nullptr) {
        auto found = scene->m_rules.find(static_cast<uint16_t>(ruleId));
        if (found != scene->m_rules.end()) rule = found->second;
    }
    if (rule == nullptr) return false;
    const Json::Value& config = rule->getConfig();
    APP_DEBUG("appdebug3 ruleId[%d] ruleConfig : %s\n", ruleId, jsonCompact(config).c_str());
    if (!jsonHas(config, "Type") || !jsonHas(config, "Config")) return false;
    const std::string ruleType = jsonText(config["Type"]);
    const Json::Value& c = config["Config"];
    const char* member = nullptr;
    if (ruleType == "HumanTrait") {
        member = type == 6   ? "FaceFeatureExtractEnable"
                 : type == 1 ? "FeatureExtractEnable"
                             : nullptr;
    } else if (ruleType == "NonMotorDetect") {
        if (type == 6) {
            member = "FaceFeatureExtractEnable";
        } else if (type == 17) {
            body = jsonBool(jsonMember(c, "HumanBodyFeatureExtractEnable"));
            member = "FeatureExtractEnable";
        }
    } else if (ruleType == "VehicleDetect") {
        member = type == 2 ? "FeatureExtractEnable" : nullptr;
    }
    return member != nullptr && jsonBool(jsonMember(c, member));
}

bool CObjectDetectSnap::encryptFeatureVec(unsigned channel, Json::Value& event,
                                          const VideoAnalysePacket* item, SnapFeatureStore& store) {
    const char* ruleType = ruleTypeOf(eventClassOf(event));
    bool ruleControlled = false;
    const Json::Value& support =
        jsonMember(jsonMember(jsonElement(m_objectDetectDefinition, channel), ruleType),
                   "SupportCtrlFeatureExtract");
    if (support.isArray())
        for (const Json::Value& e : support)
            if (jsonHas(e, "SupportEncrypt")) {
                ruleControlled = jsonBool(e["SupportEncrypt"]);
                break;
            }
    APP_DEBUG("appdebug3 isCrtlEncByRule: %d\n", ruleControlled ? 1 : 0);
    bool requested = false;
    if (event.isObject() && event.isMember("FeatureEncEnable")) {
        requested = jsonBool(event["FeatureEncEnable"]);
        event.removeMember("FeatureEncEnable");
    }
    if (item == nullptr || item->objects == nullptr) return true;
    const int ruleId = jsonInt(jsonMember(jsonMember(event, "Data"), "RuleId"));
    const std::string fallbackTag =
        CDevAnalyserResourceMgr::instance()->getAlgVersion(29).substr(0, featureTagLength);
    for (uint32_t i = 0; i < item->objectNum; ++i) {
        const VideoAnalyseObject& object = item->objects[i];
        const int type = object.kind;
        const VideoAnalyseAttr* attr = object.attr;
        bool body = false;
        if (!isFeatureVecEnable(type, ruleId, body) && !body) {
            APP_DEBUG("appdebug3 not need Feature Vector.\n");
            continue;
        }
        // The feature list of a person or non-motor vehicle, always encrypted.
        if (!ruleControlled && attr != nullptr && (type == 1 || type == 17)) {
            const size_t countAt = type == 1 ? personListCountOffset : nonMotorListCountOffset;
            const size_t listAt = type == 1 ? personListOffset : nonMotorListOffset;
            const uint8_t count = attrAt<uint8_t>(attr, countAt);
            const auto* list = attrAt<const FeatureListEntry*>(attr, listAt);
            if (list != nullptr && count != 0) {
                store.setCurrentObject(object.id, type);
                store.setEncEnable(true);
                for (uint8_t k = 0; k < count; ++k) {
                    const FeatureListEntry& entry = list[k];
                    if (entry.tag == nullptr || entry.vector == nullptr || entry.length == 0) {
                        APP_WARN("@check objectid:%d HumanTrait Or Normotor fail ! type:%d\n",
                                 static_cast<int>(object.id), static_cast<int>(entry.type));
                        continue;
                    }
                    auto record = store.newRecord();
                    if (!sealInto(*record, entry.vector, entry.length, true)) break;
                    copyTag(*record, entry.tag);
                    store.addFeature(record, object.id, attrAt<uint8_t>(attr, attrOptTypeOffset),
                                     typeName(type), static_cast<int>(entry.type));
                    APP_INFO("@check objectid:%d HumanTrait sucess type:%d\n",
                             static_cast<int>(object.id), static_cast<int>(entry.type));
                }
                continue;
            }
        }
        APP_DEBUG("appdebug3 encType: %d, isCrtlEncByRule: %d, encryptEnable: %d\n", 1,
                  ruleControlled ? 1 : 0, requested ? 1 : 0);
        if (!ruleControlled) continue;
        store.setEncEnable(requested);
        if ((type == 1 || type == 2 || type == 6) && object.extraData != nullptr &&
            object.extraLen != 0) {
            auto record = store.newRecord();
            if (!sealInto(*record, object.extraData, object.extraLen, requested)) continue;
            const char* tag = nullptr;
            if (attr != nullptr)
                tag = type == 2   ? attrAt<const char*>(attr, vehicleTagOffset)
                      : type == 6 ? reinterpret_cast<const char*>(attr->bytes + faceTagOffset)
                                  : reinterpret_cast<const char*>(attr->bytes + personTagOffset);
            std::string ownTag =
                tag != nullptr ? std::string(tag, strnlen(tag, featureTagLength)) : std::string();
            copyTag(*record, ownTag.empty() ? fallbackTag.c_str() : ownTag.c_str());
            const int option =
                type == 1 && attr != nullptr ? attrAt<uint8_t>(attr, attrOptTypeOffset) : 0;
            store.addFeature(record, object.id, option, typeName(type), 0);
            if (type == 2 && attr != nullptr)
                store.addFeature(record, attrAt<uint32_t>(attr, vehiclePlateIdOffset), option,
                                 typeName(type), 0);
        } else if (type == 17) {
            const void* own =
                attr != nullptr ? attrAt<const void*>(attr, nonMotorVectorOffset) : nullptr;
            const size_t ownLength =
                attr != nullptr ? attrAt<uint16_t>(attr, nonMotorVectorLengthOffset) : 0;
            const void* vector = own != nullptr && ownLength != 0 ? own : object.extraData;
            const size_t length = own != nullptr && ownLength != 0 ? ownLength : object.extraLen;
            const int option = attr != nullptr ? attrAt<uint8_t>(attr, attrOptTypeOffset) : 0;
            if (vector != nullptr && length != 0) {
                auto record = store.newRecord();
                if (sealInto(*record, vector, length, requested))
                    store.addFeature(record, object.id, option, "NonMotor", 0);
            }
            if (body && attr != nullptr) {
                const void* rider = attrAt<const void*>(attr, riderVectorOffset);
                const size_t riderLength = attrAt<uint16_t>(attr, riderVectorLengthOffset);
                if (rider != nullptr && riderLength != 0) {
                    auto record = store.newRecord();
                    if (sealInto(*record, rider, riderLength, requested)) {
                        record->header.rider = 1;
                        copyTag(*record, attrAt<const char*>(attr, riderTagOffset));
                        store.addFeature(record, object.id,
                                         attrAt<uint8_t>(attr, riderOptTypeOffset),
                                         "HumanOnNonMotor", 0);
                    }
                }
            }
        }
    }
    return true;
}

bool CObjectDetectSnap::getFeatureObjectType(Json::Value& pairs, const Json::Value& event) {
    pairs = Json::Value(Json::arrayValue);
    const Json::Value& data = jsonMember(event, "Data");
    auto add = [&](unsigned option, const Json::Value& type) {
        APP_DEBUG("appdebug3 getFeatureObjectType attrOptType : %d\n", static_cast<int>(option));
        Json::Value pair(Json::arrayValue);
        pair.append(option);
        pair.append(type);
        pairs.append(pair);
    };
    switch (eventClassOf(event)) {
        case objectEventJunctionVehicle:
            add(0, jsonMember(jsonMember(data, "Vehicle"), "ObjectType"));
            return true;
        case objectEventJunctionNonMotor:
            if (jsonMember(data, "NonMotor").isArray())
                for (const Json::Value& x : data["NonMotor"]) {
                    const unsigned option = jsonUInt(jsonMember(x, "attrOptType"));
                    add(option, jsonMember(x, "ObjectType"));
                    if (jsonText(jsonMember(x, "ObjectType")) == "NonMotor")
                        add(option, Json::Value("HumanOnNonMotor"));
                }
            return true;
        case objectEventHumanTrait:
            if (jsonMember(data, "Objects").isArray())
                for (const Json::Value& x : data["Objects"])
                    add(jsonUInt(jsonMember(x, "attrOptType")), jsonMember(x, "ObjectType"));
            return true;
        default:
            return false;
    }
}

bool CObjectDetectSnap::fillRedundantInfo(SnapTaskPtr task, SnapDataItems& dataItems,
                                          Json::Value& element, const VideoAnalysePacket* item) {
    APP_INFO("CObjectDetectSnap::fillRedundantInfo start\n");
    if (!jsonMember(element, "NormalInfo").isArray() || element["NormalInfo"].empty()) {
        APP_ERROR("getNormalInfo failed\n");
        return false;
    }
    const size_t count = task->getFrameCount();
    std::shared_ptr<Json::Value> stored;
    SnapContext context;
    if (count == 0 || !task->getFrameInfo(static_cast<unsigned>(count - 1), stored, context) ||
        !stored) {
        APP_WARN("fillRedundantInfo getEventIndex failed\n");
        return false;
    }
    Json::Value event = *stored;
    Json::Value& first = element["NormalInfo"][0];
    SnapFeatureStore store(serialOfProduct());
    encryptFeatureVec(static_cast<unsigned>(context.channel), event, item, store);
    if (store.floatSize() == 0 && store.hashSize() == 0) {
        APP_ERROR("get feature failed\n");
        return false;
    }
    APP_INFO("@check feature->getSize()=float(%d) hash(%d)\n", static_cast<int>(store.floatSize()),
             static_cast<int>(store.hashSize()));
    uint32_t objectId =
        jsonUInt(jsonMember(jsonElement(task->getContainerValue("relativeId"), 0), "ObjectID"));
    APP_INFO("objectID : %d\n", static_cast<int>(objectId));
    Json::Value pairs;
    getFeatureObjectType(pairs, event);
    const Json::Value& data = jsonMember(event, "Data");
    if (eventClassOf(event) == objectEventJunctionVehicle) {
        objectId = jsonHas(data, "Objects")
                       ? jsonUInt(jsonMember(jsonElement(data["Objects"], 0), "ObjectID"))
                       : jsonUInt(jsonMember(jsonMember(data, "Object"), "ObjectID"));
        APP_DEBUG("appdebug3 EVENT_TRAFFICJUNCTION_MOTOR ObjectID: %u\n", objectId);
    }
    const Json::Value& flag = jsonMember(first, "Flag");
    if (!flag.isIntegral() || flag.asInt() != 0) return true;
    Json::Value& redundant = first["RedundantInfo"];
    for (const Json::Value& pair : pairs) {
        const int option = jsonInt(pair[0]);
        const std::string name = jsonText(pair[1]);
        auto record = store.findFeature(objectId, option, name);
        if (!record || record->packet.getBuffer() == nullptr || record->packet.getLength() == 0) {
            APP_WARN("@check objectid:%d encInfo is null\n", static_cast<int>(objectId));
            continue;
        }
        std::vector<std::pair<const EncryptedFeatureRecord*, const Memory::CPacket*>> parts;
        if (name == "HumanOnNonMotor")
            if (auto base = store.findFeature(objectId, option, "NonMotor"))
                parts.emplace_back(base.get(), &base->packet);
        parts.emplace_back(record.get(), &record->packet);
        size_t total = 0;
        for (const auto& part : parts)
            total += sizeof(JpegInfoEncFeature) + part.second->getLength();
        auto* blob = new uint8_t[total];
        size_t at = 0;
        for (const auto& part : parts) {
            std::memcpy(blob + at, &part.first->header, sizeof(JpegInfoEncFeature));
            at += sizeof(JpegInfoEncFeature);
            std::memcpy(blob + at, part.second->getBuffer(), part.second->getLength());
            at += part.second->getLength();
        }
        dataItems.clear();
        dataItems.emplace_back(blob, total, [](const uint8_t* data, size_t) { delete[] data; });
        APP_INFO("encInfo->feature.size()=%u, JpegInfoEncFeatureSize=%u, redundant.size=%zu\n",
                 static_cast<unsigned>(total), 120u, dataItems.size());
        redundant["objectType"] = name;
        redundant["attrOptType"] = option;
        APP_INFO("redundant.size=%zu\n", dataItems.size());
    }
    redundant["vectorIndex"] = 0;
    redundant["encEnable"] = store.getEncEnable();
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
