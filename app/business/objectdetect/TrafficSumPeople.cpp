// The person and non-motor vehicle summaries of the traffic-style event: face and body
// attributes under the traffic names, riders, pictures by role and the per-channel filters.
#include "app/analyser/FrameworkLog.h"
#include "app/business/objectdetect/TrafficSumHelper.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

namespace {

const Json::Value& at(const Json::Value& v, const char* name) {
    return jsonMember(v, name);
}

void copyIfPresent(Json::Value& to, const Json::Value& from,
                   std::initializer_list<const char*> names) {
    for (const char* k : names)
        if (jsonHas(from, k)) to[k] = from[k];
}

int intOf(const Json::Value& v) {
    return v.isNumeric() ? v.asInt() : 0;
}

void pictureSize(Json::Value& block, const Json::Value& object) {
    const Json::Value& box = at(object, "OriginalBoundingBox");
    if (!box.isArray() || box.size() != 4) return;
    block["Height"] = intOf(box[3]) - intOf(box[1]);
    block["Width"] = intOf(box[2]) - intOf(box[0]);
}

bool boolTrue(const Json::Value& v) {
    return v.isBool() && v.asBool();
}

bool boolFalse(const Json::Value& v) {
    return v.isBool() && !v.asBool();
}

void hatOf(Json::Value& to, const Json::Value& x) {
    if (!jsonHas(x, "HasHat")) return;
    to["HasHat"] = x["HasHat"];
    if (intOf(x["HasHat"]) == 2 && jsonHas(x, "Cap")) to["Cap"] = x["Cap"];
}

bool inList(const Json::Value& list, const char* name) {
    if (!list.isArray()) return false;
    for (const Json::Value& e : list)
        if (e.isString() && e.asString() == name) return true;
    return false;
}

// Removes the members of a feature that the list does not allow (all with strip-all); a
// feature none of whose members is present is skipped.
struct FeatureRow {
    const char* feature;
    const char* member;
    const char* second;  // null when the feature has one member
};

void filterFeature(Json::Value& block, bool stripAll, const Json::Value& list,
                   const FeatureRow& row) {
    if (!block.isObject()) return;
    const bool present =
        block.isMember(row.member) || (row.second != nullptr && block.isMember(row.second));
    if (!present || (!stripAll && inList(list, row.feature))) return;
    block.removeMember(row.member);
    if (row.second != nullptr) block.removeMember(row.second);
}

void faceAttributes(Json::Value& f, const Json::Value& x) {
    CTrafficSumHelper::convertFaceAttributes(f, x);
}

}  // namespace

void CTrafficSumHelper::convertHumanTraitSummery(const SnapTaskPtr& task, unsigned channel,
                                                 const Json::Value& events, Json::Value& out) {
    const Json::Value& e0 = jsonElement(events, 0);
    const Json::Value& d0 = at(e0, "Data");
    const Json::Value& pictures =
        task ? task->getContainerValue("SnapEncodeInfo") : Json::Value::nullSingleton();
    const Json::Value fb =
        task ? task->getContainerValue("FaceAndBody") : Json::Value::nullSingleton();
    out["Code"] = at(e0, "Code");
    out["Index"] = channel;
    out["Action"] = "Pulse";
    out["Paramter"] = at(e0, "Paramter");
    Json::Value& o = out["Data"];
    if (!o.isObject()) o = Json::Value(Json::objectValue);
    for (const char* k : {"Name", "Class", "GroupID", "UTC", "UTCMS", "Extension"})
        o[k] = at(d0, k);
    const Json::Value& objects0 = at(d0, "Objects");
    o["CountInGroup"] = objects0.isArray() ? objects0.size() : 0u;
    copyIfPresent(o, jsonElement(objects0, 0), {"StartSequence", "EndSequence", "ImageLightType"});
    APP_DEBUG("appdebug3 events size = %d\n",
              static_cast<int>(events.isArray() ? events.size() : 0));
    Json::Value& images = out["Image"];
    if (!images.isArray()) images = Json::Value(Json::arrayValue);
    const Json::ArrayIndex eventCount = events.isArray() ? events.size() : 0;
    for (Json::ArrayIndex e = 0; e < eventCount; ++e) {
        const Json::Value& objects = at(at(events[e], "Data"), "Objects");
        if (!objects.isArray()) continue;
        APP_DEBUG("appdebug3 objects cnt[%d] FaceAndBody:%s\n", static_cast<int>(objects.size()),
                  jsonCompact(fb).c_str());
        for (const Json::Value& x : objects) {
            const std::string type = jsonText(at(x, "ObjectType"));
            APP_DEBUG("appdebug3 HumanTrait: objectType = %s\n", type.c_str());
            const Json::Value& serial = at(x, "SerialUUID");
            if (serial.isString() && !serial.asString().empty()) o["SerialUUID"] = serial;
            copyIfPresent(o, x, {"CompliantMode", "AlarmCompliance"});
            if (jsonHas(x, "CompliantDetails")) {
                if (o.isMember("CompliantDetails") && o["CompliantDetails"].isArray() &&
                    x["CompliantDetails"].isArray())
                    for (const Json::Value& d : x["CompliantDetails"])
                        o["CompliantDetails"].append(d);
                else
                    o["CompliantDetails"] = x["CompliantDetails"];
            }
            if (type == "Human") {
                const bool along = jsonUInt(at(x, "attrOptType")) == 4;
                if (along) {
                    if (!o["HumanPostureType"].isArray())
                        o["HumanPostureType"] = Json::Value(Json::arrayValue);
                    o["HumanPostureType"].append("postureAlongWithFace");
                }
                Json::Value& a = o[along ? "AlongWithFaceHumanAttributes" : "HumanAttributes"];
                const char* imageName = along ? "AlongWithFaceHumanImage" : "HumanImage";
                const char* sceneName = along ? "AlongWithFaceHumanSceneImage" : "SceneImage";
                a["Sex"] = at(x, "Sex");
                a["Age"] = at(x, "Age");
                a["AgeSeg"] = ageSegmentOf(intOf(at(x, "Age")));
                a["Angle"] = at(x, "Angle");
                hatOf(a, x);
                CTrafficSumHelper::convertBagInfo(x, a);
                a["BackBag"] = at(x, "BackBag");
                a["HasUmbrella"] = at(x, "Umbrella");
                for (const char* k :
                     {"UpperPattern", "HairStyle", "ObjectID", "RelativeID", "ObjectType",
                      "Category", "BoundingBox", "OriginalBoundingBox"})
                    a[k] = at(x, k);
                a["CoatColor"] = colorNameOf(at(x, "UpperBodyColor"));
                a["TrousersColor"] = colorNameOf(at(x, "LowerBodyColor"));
                for (const char* k : {"RainCoat", "HoldBaby", "Mask", "HasVest"}) a[k] = at(x, k);
                a["CoatType"] = 0;
                if (jsonHas(x, "CapColor")) {
                    std::string cap = colorNameOf(x["CapColor"]);
                    a["CapColor"] = cap == "Darkorange" ? std::string("Orange") : cap;
                }
                if (jsonHas(x, "MaskColorRGB")) a["MaskColor"] = colorNameOf(x["MaskColorRGB"]);
                if (jsonHas(x, "ShoesColorRGB")) a["ShoesColor"] = colorNameOf(x["ShoesColorRGB"]);
                const Json::Value& up = at(x, "UpClothes");
                if (!jsonHas(x, "CoatType") && !up.isNull()) {
                    const int u = intOf(up);
                    a["CoatType"] = u == 6 ? 2 : (u >= 3 && u <= 8) ? 0 : u <= 2 ? u : u - 6;
                }
                a["TrousersType"] = 0;
                const Json::Value& down = at(x, "DownClothes");
                if (!down.isNull()) {
                    const int v = intOf(down);
                    a["TrousersType"] = v == 3               ? 1
                                        : (v == 4 || v == 7) ? 2
                                        : (v == 5 || v == 8) ? 3
                                                             : 0;
                }
                copyIfPresent(a, x, {"Angle",         "UniformStyle",    "HasBabyCarriage",
                                     "IsErrorDetect", "HasHead",         "HasDownBody",
                                     "AngleConf",     "UpColorConf",     "DownColorConf",
                                     "GenderConf",    "AgeConf",         "HatTypeConf",
                                     "UpTypeConf",    "DownTypeConf",    "HairTypeConf",
                                     "HasHeadConf",   "HasDownBodyConf", "UniformStyleConf",
                                     "QeScore",       "Integrality",     "ExtRecordSource",
                                     "ShoesType",     "HumanClarity",    "HumanCompleteScore",
                                     "IsRelatedFace", "CoatType",        "CoatStyle",
                                     "Orientation",   "OrientationConf", "AgeSeg"});
                if (boolTrue(at(fb, "humanBody"))) {
                    o["DetectObject"] = intOf(at(o, "DetectObject")) == 2 ? 0 : 1;
                    if (jsonHas(x, "humanTripLineDirection"))
                        o["DirectionStatsResult"] = x["humanTripLineDirection"];
                    Json::Value& image = o[imageName];
                    pictureSize(image, x);
                    // The roles follow the blocks the summary holds at each picture, so that an
                    // along-with-face person's pictures land in its own blocks.
                    if (pictures.isArray())
                        for (Json::ArrayIndex j = 0; j < pictures.size(); ++j) {
                            const Json::Value& picture = pictures[j];
                            APP_DEBUG("appdebug3 convertHumanTraitSummery snapEncodeInfo[%d]:%s\n",
                                      static_cast<int>(j), jsonCompact(picture).c_str());
                            if (jsonUInt(at(picture, "ObjectId")) != jsonUInt(at(x, "ObjectID")))
                                continue;
                            if (jsonUInt(at(picture, "Flag")) != 0) {
                                o[imageName]["IndexInData"] = j;
                                tryAddImageInfo(o.isMember("AlongWithFaceHumanSceneImage")
                                                    ? "AlongWithFaceHumanImage"
                                                    : "HumanImage",
                                                picture, images);
                            } else {
                                o[sceneName]["IndexInData"] = j;
                                tryAddImageInfo(o.isMember("AlongWithFaceHumanSceneImage")
                                                    ? "AlongWithFaceHumanSceneImage"
                                                    : "SceneImage",
                                                picture, images);
                            }
                        }
                }
            } else if (type == "HumanFace") {
                Json::Value& f = o["FaceAttributes"];
                f["Sex"] = at(x, "Sex");
                f["Feature"] = at(x, "Feature");
                f["Complexion"] = at(x, "ArgFS");
                for (const char* k : {"ObjectID", "RelativeID", "ObjectType", "Category"})
                    f[k] = at(x, k);
                faceAttributes(f, x);
                if (pictures.isArray() && !pictures.empty() && boolTrue(at(fb, "humanFace"))) {
                    o["DetectObject"] = intOf(at(o, "DetectObject")) == 1 ? 0 : 2;
                    o["FaceSceneImage"]["IndexInData"] = 0;
                    o["FaceImage"]["IndexInData"] = 1;
                    pictureSize(o["FaceImage"], x);
                    for (Json::ArrayIndex j = 0; j < pictures.size(); ++j) {
                        const Json::Value& picture = pictures[j];
                        APP_DEBUG("appdebug3 infos: ObjectId: %u, mine : %u\n",
                                  jsonUInt(at(picture, "ObjectId")), jsonUInt(at(x, "ObjectID")));
                        if (jsonUInt(at(picture, "ObjectId")) != jsonUInt(at(x, "ObjectID")))
                            continue;
                        if (jsonUInt(at(picture, "Flag")) == 0) {
                            o["FaceSceneImage"]["IndexInData"] = j;
                            tryAddImageInfo("FaceSceneImage", picture, images);
                        } else {
                            o["FaceImage"]["IndexInData"] = j;
                            tryAddImageInfo("FaceImage", picture, images);
                        }
                    }
                }
            }
        }
    }
    splitHumanTrait(channel, o);
}

void CTrafficSumHelper::convertNonMotorSummery(const SnapTaskPtr& task, unsigned channel,
                                               const Json::Value& events, Json::Value& out) {
    const Json::Value& e0 = jsonElement(events, 0);
    const Json::Value d = at(e0, "Data");
    const Json::Value& pictures =
        task ? task->getContainerValue("SnapEncodeInfo") : Json::Value::nullSingleton();
    const Json::Value fb =
        task ? task->getContainerValue("FaceAndBody") : Json::Value::nullSingleton();
    const Json::Value ue =
        task ? task->getContainerValue("uploadEnable") : Json::Value::nullSingleton();
    out["Code"] = "TrafficJunction";
    out["Index"] = channel;
    out["Action"] = "Pulse";
    out["Paramter"] = at(e0, "Paramter");
    Json::Value& o = out["Data"];
    if (!o.isObject()) o = Json::Value(Json::objectValue);
    o["Name"] = at(d, "Name");
    o["Class"] = at(d, "Class");
    copyIfPresent(o, d, {"ClassAlias"});
    o["GroupID"] = at(d, "GroupID");
    const Json::Value& list0 = at(d, "NonMotor");
    o["CountInGroup"] = list0.isArray() ? list0.size() : 0u;
    o["IndexInGroup"] = 1;
    for (const char* k :
         {"PTS", "UTC", "UTCMS", "EventID", "FrameSequence", "Sequence", "Extension"})
        o[k] = at(d, k);
    o["CommInfo"]["SnapCategory"] = "NonMotor";
    Json::Value& n = o["NonMotor"];
    if (!n.isObject()) n = Json::Value(Json::objectValue);
    for (const char* k : {"ObjectID", "ObjectType", "Category", "RelativeID"}) n[k] = at(d, k);
    n["DirectionStatsResult"] = at(d, "noMotorTripLineDirection");
    const Json::Value& serial = at(d, "SerialUUID");
    if (serial.isString() && !serial.asString().empty()) n["SerialUUID"] = serial;
    if (jsonText(at(n, "ObjectType")) != "HumanFace") {
        n["Color"] = at(d, "NonMotorColor");
        for (const char* k : {"MainColor", "BoundingBox", "OriginalBoundingBox"}) n[k] = at(d, k);
    }
    APP_DEBUG("appdebug3 events size = %d\n",
              static_cast<int>(events.isArray() ? events.size() : 0));
    Json::Value& riders = n["RiderList"];
    if (!riders.isArray()) riders = Json::Value(Json::arrayValue);
    Json::Value& images = out["Image"];
    if (!images.isArray()) images = Json::Value(Json::arrayValue);
    const Json::ArrayIndex eventCount = events.isArray() ? events.size() : 0;
    for (Json::ArrayIndex e = 0; e < eventCount; ++e) {
        const Json::Value& data = at(events[e], "Data");
        if (jsonHas(data, "NumOfFace"))
            n["NumOfFace"] = data["NumOfFace"];
        else if (jsonHas(data, "humanNum"))
            n["NumOfCycling"] = jsonUInt(data["humanNum"]);
        const Json::Value& list = at(data, "NonMotor");
        const Json::ArrayIndex count = list.isArray() ? list.size() : 0;
        for (Json::ArrayIndex k = 0; k < count; ++k) {
            const Json::Value& x = list[k];
            Json::Value& r = riders[k];
            for (const char* m : {"ObjectID", "RelativeID", "ObjectType"}) r[m] = at(x, m);
            copyIfPresent(
                n, x,
                {"NonMotorAngle", "Basket", "Storagebox", "StartSequence", "EndSequence",
                 "ImageLightType", "AbsScore", "CompleteScore", "ClarityScore", "HasRelatedFace",
                 "RainShedType", "IsDriveSeatClosed", "IsErrorDetect", "CategoryConf"});
            const std::string type = jsonText(at(x, "ObjectType"));
            APP_DEBUG("appdebug3 NonMotor: objectType = %s\n", type.c_str());
            const bool face = type == "HumanFace";
            Json::Value* imageBlock;
            Json::Value* sceneBlock;
            if (face) {
                Json::Value& f = r["FaceAttributes"];
                f["Emotion"] = at(x, "Emotion");
                f["Complexion"] = at(x, "Complexion");
                r["FeatureValid"] = true;
                if (at(x, "Sex").isString()) {
                    const std::string sex = x["Sex"].asString();
                    f["Sex"] = sex == "Man" || sex == "Male" ? "Male" : "Female";
                }
                faceAttributes(f, x);
                n["BoundingBox"] = at(x, "BoundingBox");
                APP_INFO("nonMotor:%s\n", jsonCompact(n).c_str());
                if (!boolTrue(at(fb, "nonMotorFace"))) {
                    APP_DEBUG("appdebug3 nonMotor not face\n");
                    continue;
                }
                APP_DEBUG("appdebug3 nonMotor want face\n");
                imageBlock = &r["FaceImage"];
                sceneBlock = &n["FaceSceneImage"];
            } else {
                imageBlock = &n["Image"];
                sceneBlock = &n["SceneImage"];
                if (jsonHas(x, "Plate")) n["Plate"] = x["Plate"];
                r["FeatureValid"] = true;
                r["Sex"] = at(x, "Sex");
                r["Age"] = at(x, "Age");
                r["AgeSeg"] = ageSegmentOf(intOf(at(x, "Age")));
                hatOf(r, x);
                for (const char* m : {"Bag", "Call", "Glasses", "Helmet", "CarrierBag", "Umbrella"})
                    r[m] = at(x, m);
                r["UpperBodyColor"] = colorNameOf(at(x, "UpperBodyColor"));
                r["LowerBodyColor"] = colorNameOf(at(x, "LowerBodyColor"));
                r["BoundingBox"] = at(x, "BoundingBox");
                r["OriginalBoundingBox"] = at(x, "OriginalBoundingBox");
                r["UpClothes"] = 0;
                r["DownClothes"] = 0;
                const Json::Value& down = at(x, "DownClothes");
                if (!down.isNull()) {
                    const int v = intOf(down);
                    r["DownClothes"] = v == 3               ? 3
                                       : (v == 4 || v == 7) ? 4
                                       : (v == 5 || v == 8) ? 5
                                                            : 0;
                }
                copyIfPresent(r, x,
                              {"ShoulderBag", "MessengerBag", "HairStyle", "Angle", "Mask",
                               "UniformStyle", "RainCoat", "UpperPattern", "AgeConf", "UpColorConf",
                               "DownColorConf", "UpTypeConf", "DownTypeConf", "HatTypeConf",
                               "HairTypeConf", "CoatStyle", "UpClothes", "AgeSeg"});
            }
            pictureSize(*imageBlock, x);
            const unsigned id = jsonUInt(at(x, "ObjectID"));
            const unsigned pid = jsonUInt(at(at(x, "Plate"), "ObjectID"));
            if (pictures.isArray())
                for (Json::ArrayIndex j = 0; j < pictures.size(); ++j) {
                    const Json::Value& picture = pictures[j];
                    const unsigned pictureId = jsonUInt(at(picture, "ObjectId"));
                    if (pictureId != id && pictureId != pid) continue;
                    if (jsonUInt(at(picture, "Flag")) != 0) {
                        // An object without a plate reads plate id 0, which is no plate's.
                        if (pid != 0 && pictureId == pid)
                            n["Plate"]["PlateImage"]["IndexInData"] = j;
                        else
                            (*imageBlock)["IndexInData"] = j;
                        tryAddImageInfo(face ? "FaceImage" : "ImageInfo", picture, images);
                    } else {
                        (*sceneBlock)["IndexInData"] = j;
                        tryAddImageInfo(face ? "FaceSceneImage" : "SceneImage", picture, images);
                    }
                }
            if (face) {
                if (boolFalse(at(ue, "NonMotorFace"))) {
                    n.removeMember("FaceImage");
                    for (Json::Value& rider : riders)
                        if (rider.isObject()) rider.removeMember("FaceImage");
                }
                if (boolFalse(at(ue, "NonMotorSceneImage"))) n.removeMember("FaceSceneImage");
            } else {
                if (boolFalse(at(ue, "NonMotorBody"))) n.removeMember("Image");
                if (boolFalse(at(ue, "NonMotorSceneImage"))) n.removeMember("SceneImage");
            }
        }
        // Rider slots the algorithm counted but did not describe.
        const unsigned humans = jsonUInt(at(data, "humanNum"));
        for (Json::ArrayIndex k = count; k < humans && k < 64; ++k) riders[k] = Json::Value();
    }
    if (jsonHas(n, "NumOfCycling") && jsonUInt(n["NumOfCycling"]) == 0 && jsonHas(n, "NumOfFace") &&
        jsonInt(n["NumOfFace"]) > 0)
        n["NumOfCycling"] = n["NumOfFace"];
    if (jsonText(at(e0, "Code")) == "NonMotorDetect" && pictures.isArray() && !pictures.empty())
        o["Image"]["IndexInData"] = 0;
    splitNonMotor(channel, o);
}

void CTrafficSumHelper::splitHumanTrait(unsigned channel, Json::Value& o) const {
    const Json::Value& g = jsonElement(m_objectDetect, channel);
    const Json::Value& extract = jsonMember(g, "SupportAttrExtract");
    if (extract.isBool() && !extract.asBool()) {
        o.removeMember("FaceAttributes");
        o.removeMember("HumanAttributes");
        return;
    }
    const Json::Value& human = jsonMember(g, "HumanTrait");
    const Json::Value& faceList = jsonMember(human, "FaceFeatureList");
    if (!faceList.isNull() && o.isMember("FaceAttributes")) {
        Json::Value& f = o["FaceAttributes"];
        static const FeatureRow rows[] = {{"Sex", "Sex", nullptr},
                                          {"Age", "Age", nullptr},
                                          {"AgeSeg", "AgeSeg", nullptr},
                                          {"Emotion", "Feature", nullptr},
                                          {"Glasses", "Glass", nullptr},
                                          {"ArgFS", "Complexion", nullptr},
                                          {"Eye", "Eye", nullptr},
                                          {"Mouth", "Mouth", nullptr},
                                          {"Mask", "Mask", "MaskColor"},
                                          {"Beard", "Beard", nullptr},
                                          {"Attractive", "Attractive", nullptr}};
        for (const FeatureRow& row : rows) filterFeature(f, false, faceList, row);
    }
    const Json::Value& humanList = jsonMember(human, "HumanFeatureList");
    if (!humanList.isNull() && o.isMember("HumanAttributes")) {
        Json::Value& a = o["HumanAttributes"];
        static const FeatureRow rows[] = {{"Call", "Phone", nullptr},
                                          {"Sex", "Sex", nullptr},
                                          {"Age", "Age", nullptr},
                                          {"AgeSeg", "AgeSeg", nullptr},
                                          {"HasHat", "HasHat", "Cap"},
                                          {"HasBag", "HasBag", "Bag"},
                                          {"CarrierBag", "CarrierBag", nullptr},
                                          {"Umbrella", "HasUmbrella", nullptr},
                                          {"CoatColor", "CoatColor", nullptr},
                                          {"TrousersColor", "TrousersColor", nullptr},
                                          {"CoatType", "CoatType", "UpperPattern"},
                                          {"TrousersType", "TrousersType", nullptr}};
        for (const FeatureRow& row : rows) filterFeature(a, false, humanList, row);
    }
}

void CTrafficSumHelper::splitNonMotor(unsigned channel, Json::Value& o) const {
    const Json::Value& g = jsonElement(m_objectDetect, channel);
    const Json::Value& extract = jsonMember(g, "SupportAttrExtract");
    const bool stripAll = extract.isBool() && !extract.asBool();
    const Json::Value& list = jsonMember(jsonMember(g, "NonMotorDetect"), "FeatureList");
    if (list.isNull() && !stripAll) {
        APP_DEBUG("appdebug3 featurelist is nullValue\n");
        return;
    }
    if (!o.isMember("NonMotor") || !o["NonMotor"].isObject()) return;
    Json::Value& n = o["NonMotor"];
    filterFeature(n, stripAll, list, {"Category", "Category", nullptr});
    filterFeature(n, stripAll, list, {"NumOfCycling", "NumOfCycling", nullptr});
    filterFeature(n, stripAll, list, {"NonMotorColor", "Color", "MainColor"});
    Json::Value& riders = n["RiderList"];
    if (!riders.isArray() || riders.empty() || !riders[0].isObject()) return;
    Json::Value& r = riders[0];
    filterFeature(r, stripAll, list, {"Helmet", "Helmet", nullptr});
    filterFeature(r, stripAll, list, {"Hat", "HasHat", nullptr});
    for (const char* k : {"Sex", "Age", "Bag", "CarrierBag", "Umbrella", "UpperBodyColor",
                          "LowerBodyColor", "UpClothes", "DownClothes"})
        filterFeature(r, stripAll, list, {k, k, nullptr});
}

}  // namespace Intelli
}  // namespace Zorvan
