// The face analysis snapshot rule's work with the face libraries: the persons a face matched,
// filtered by their groups' time sections and the special groups, the candidates and their
// stored pictures, the face counts, the group alarms, and the passer-by records of a face that
// matched no library.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/face/FaceTimeSection.h"
#include "app/business/faceanalysis/FaceAnalysisSnapRule.h"
#include "app/business/facelibrary/FacePasserbyHelper.h"
#include "app/business/facelibrary/ObjectAnalysisEventHandler.h"
#include "app/business/facelibrary/ObjectCfDBServer.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "app/business/flowstat/FaceFlowStat.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* certificateName(uint8_t type) {
    switch (type) {
        case 1:
            return "IC";
        case 2:
            return "Passport";
        case 3:
            return "Military";
        default:
            return "Unknown";
    }
}

const char* sexName(uint8_t sex) {
    return sex == 1 ? "Male" : sex == 2 ? "Female" : "Unknown";
}

// The candidate picture k: the snapshot service stores the person's picture with the snapshot
// and writes where it put it into the candidate's image entry.
Json::Value candidatePicture(const Json::Value& person, Json::ArrayIndex k) {
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, ".Events.[0].Data.Candidates.[%u].Person.Image.[0].", k);
    Json::Value picture(Json::objectValue);
    picture["Consumer"] = "fillUploadInfo";
    picture["Type"] = "FaceImage";
    picture["Source"] = "Path";
    picture["Path"] = jsonMember(person, "Imagepath");
    for (const char* coordinate : {"Offset", "Length", "IndexInData"}) {
        Json::Value modify(Json::objectValue);
        modify["CoorType"] = coordinate;
        modify["Path"] = std::string(prefix) + coordinate;
        picture["ModifyInEvent"].append(modify);
    }
    return picture;
}

Json::Value candidateOf(const Json::Value& person, Json::ArrayIndex k) {
    Json::Value candidate(Json::objectValue);
    candidate["Similarity"] = jsonUInt(jsonMember(person, "Similarity"));
    Json::Value& p = candidate["Person"];
    for (const char* key : {"Name", "GroupName", "GroupID", "GroupAttribute", "UID"})
        p[key] = jsonText(jsonMember(person, key));
    Json::Value image(Json::objectValue);
    image["Type"] = "FaceImage";
    image["IndexInData"] = k;
    p["Image"].append(image);
    return candidate;
}

struct MatchedGroup {
    std::string name, type, id;
};

}  // namespace

bool CFaceAnalysisSnapRule::isNowInTimeSection(const std::string& text) {
    return ::Zorvan::Intelli::isNowInTimeSection(text, m_deps.now());
}

bool CFaceAnalysisSnapRule::findObject(uint64_t personId, Json::Value& person) {
    CObjectCompareServerJson* server = library();
    CObjectCfDBServer* db = server != nullptr ? server->dbServer() : nullptr;
    FaceQueryCondition cond{};
    FacePersonInfo p{};
    const std::string byId = "FaceId=" + std::to_string(personId);
    if (db == nullptr || !makeFaceCondition(cond, byId.c_str()) ||
        db->queryFaceData(&cond, 1, &p, 1, true) <= 0) {
        APP_LOG(4, "findPerson failed!\n");
        return false;
    }
    person = Json::Value(Json::objectValue);
    person["Birthday"] = CDay::format(static_cast<int32_t>(p.Birthday));
    person["GroupID"] = std::to_string(p.GroupId);
    person["UID"] = std::to_string(p.FaceId);
    person["CertificateType"] = certificateName(personCertType(p.Packed));
    person["Sex"] = sexName(personSex(p.Packed));
    person["Type"] = "Normal";
    person["ID"] = p.IdNum;
    person["Name"] = p.Name;
    person["Imagepath"] = p.ImagePath;
    person["Country"] = p.Country;
    person["Province"] = p.Province;
    person["City"] = p.City;
    person["HomeAddress"] = p.Address;
    person["Comment"] = p.Comment;
    person["FeatureErrCode"] = static_cast<int>(p.ErrorCode);
    person["Important"] = static_cast<int>(personImportant(p.Packed));
    person["IsCustomType"] = static_cast<int>(personCustomType(p.Packed));
    person["FeatureState"] = p.FeatureStat;
    person["Age"] = static_cast<int>(p.Age);

    FaceGroupInfo g{};
    const std::string byGroup = "GroupId=" + std::to_string(p.GroupId);
    if (!makeFaceCondition(cond, byGroup.c_str()) || db->queryGroupData(&cond, 1, &g, 1) <= 0)
        return false;
    person["GroupName"] = g.GroupName;
    person["TimeSection"] = g.TimeSection;
    person["GroupAttribute"] = g.GroupType;
    APP_LOG(4, "appinfo GroupAttribute = %s", g.GroupType);
    return true;
}

bool CFaceAnalysisSnapRule::compareDBFace(const SnapTaskPtr& task, const Json::Value& event,
                                          Json::Value& scene) {
    APP_LOG(6, "appdebug3 CFaceAnalysisSnapRule::saveDBFacePacket\n");
    const Json::Value& data = jsonMember(event, "Data");
    const Json::Value& objects = jsonMember(data, "Objects");
    const Json::Value& faces = jsonMember(data, "Faces");
    if (!objects.isArray()) return true;
    APP_LOG(6, "appdebug3 CFaceAnalysisSnapRule::saveDBFacePacket times:%u\n", objects.size());
    const uint32_t channel = static_cast<uint32_t>(task->getSnapContext().channel);
    CFacePasserbyHelper* helper = passerby(channel);
    const Json::Value& utc = jsonMember(data, "UTC");
    auto count = [&](int32_t kind) {
        if (m_faceFlowStat == nullptr || utc.isNull()) return;
        FaceFlowInfo info{static_cast<int32_t>(channel), 1, kind, jsonInt64(utc)};
        m_faceFlowStat->addFaceFlowInfo(info);
    };
    PasserbyBundle& maps = passerbyMaps(*task);
    std::vector<MatchedGroup> matchedGroups;

    for (Json::ArrayIndex i = 0; i < objects.size(); ++i) {
        const Json::Value& object = objects[i];
        const Json::Value& face = jsonElement(faces, i);
        const bool child = jsonHas(face, "Age") && jsonInt(face["Age"]) < 18;
        const uint32_t objectId = jsonUInt(jsonMember(object, "ObjectID"));
        const std::string key = std::to_string(objectId);
        std::list<Json::Value> matched;
        bool otherLibrary = false;

        const Json::Value& recnum = jsonMember(object, "Recnum");
        if (recnum.isUInt() && !recnum.isBool()) {
            const Json::Value& results = jsonMember(object, "Recresult");
            const unsigned n = recnum.asUInt();
            std::map<std::pair<unsigned, std::string>, Json::Value> kept;
            for (unsigned j = 0; j < n; ++j) {
                Json::Value person;
                if (libraryLookupEnabled()) {
                    const Json::Value& id = jsonMember(jsonElement(results, j), "FeatureId");
                    if (!id.isIntegral() || !findObject(id.asUInt64(), person)) {
                        APP_LOG(3, "findPerson failed!\n");
                        continue;
                    }
                }
                const std::string attribute = jsonText(jsonMember(person, "GroupAttribute"));
                if (attribute == "ExcludeDB" &&
                    isNowInTimeSection(jsonText(jsonMember(person, "TimeSection")))) {
                    task->taskInfoAt("IsExcludeObj")[key] = true;
                    APP_LOG(6, "appdebug3 ----ObjectID[%s] is exclude!\n", key.c_str());
                }
                if (attribute != "PasserbyDB") otherLibrary = true;
                kept[std::make_pair(j, attribute)] = person;
            }
            if (jsonBool(jsonMember(jsonMember(task->getTaskInfo(), "IsExcludeObj"), key.c_str())))
                continue;

            if (!child && !otherLibrary && helper != nullptr) {
                for (const auto& entry : kept)
                    helper->isDuplicateObj(*task, entry.second, event, key);
                const Json::Value& flag =
                    jsonMember(jsonMember(task->getTaskInfo(), "IsDuplicateObj"), key.c_str());
                if (flag.isBool()) task->getContainerValue("IsDuplicateObj")[key] = flag;
            }

            Json::Value appended(Json::arrayValue);
            for (unsigned j = 0; j < n; ++j) {
                auto found = kept.lower_bound(std::make_pair(j, std::string()));
                if (found == kept.end() || found->first.first != j) continue;
                Json::Value person = found->second;
                if (!jsonMember(person, "TimeSection").isString()) {
                    APP_LOG(3, "result no TimeSection member!\n");
                    continue;
                }
                person["Similarity"] = jsonUInt(jsonMember(jsonElement(results, j), "Similarity"));
                if (!isNowInTimeSection(person["TimeSection"].asString())) continue;
                matched.push_back(person);
                appended.append(person);
                matchedGroups.push_back({jsonText(person["GroupName"]),
                                         jsonText(person["GroupAttribute"]),
                                         jsonText(person["GroupID"])});
                count(1);
            }
            APP_LOG(6, "appdebug3 CFaceAnalysisSnapRule::compareDBFace result:%s\n",
                    jsonCompact(appended).c_str());

            std::vector<const Json::Value*> chosen;
            if (helper == nullptr || !helper->isEnabled() || matched.size() == 1) {
                for (const Json::Value& person : matched) chosen.push_back(&person);
            } else {
                const Json::Value* best = nullptr;
                unsigned bestSimilarity = 0;
                for (const Json::Value& person : matched) {
                    const unsigned similarity = jsonUInt(person["Similarity"]);
                    if (jsonText(person["GroupAttribute"]) == "PasserbyDB" ||
                        similarity <= bestSimilarity)
                        continue;
                    best = &person;
                    bestSimilarity = similarity;
                }
                if (best != nullptr) chosen.push_back(best);
            }

            // A later face of the event starts the candidates (and their pictures) again.
            Json::Value& candidates = task->getContainerValue("Candidates");
            if (candidates.isArray()) candidates.clear();
            if (scene.isMember("ExtraPicture")) scene.removeMember("ExtraPicture");
            for (Json::ArrayIndex k = 0; k < chosen.size(); ++k) {
                scene["ExtraPicture"][k] = candidatePicture(*chosen[k], k);
                candidates[k] = candidateOf(*chosen[k], k);
            }
        }

        if (!child && !otherLibrary) {
            maps.judge[objectId] = matched;
            Json::Value info = object;
            info["UTC"] = utc;
            maps.insertInfo[objectId] = info;
        }
        count(0);

        if (!libraryLookupEnabled()) continue;
        CObjectCompareServerJson* server = library();
        CObjectCfDBServer* db = server != nullptr ? server->dbServer() : nullptr;
        FaceQueryCondition all{};
        std::vector<FaceGroupInfo> groups(10);
        const int n = db != nullptr && makeFaceCondition(all, "1=1")
                          ? db->queryGroupData(&all, 1, groups.data(), 10)
                          : 0;
        CObjectAnalysisEventHandler* alarms = n > 0 ? m_deps.alarms() : nullptr;
        for (int g = 0; alarms != nullptr && g < n; ++g) {
            const FaceGroupInfo& group = groups[static_cast<size_t>(g)];
            if (group.Channels == 0 || !isNowInTimeSection(group.TimeSection)) continue;
            bool hit = false;
            for (const MatchedGroup& m : matchedGroups)
                if (m.name == group.GroupName) hit = true;
            alarms->enableAlarm(group.GroupName, std::to_string(group.GroupId).c_str(), hit);
        }
    }
    return true;
}

bool CFaceAnalysisSnapRule::firstWritePasserbyDatabase(const SnapTaskPtr& task,
                                                       const Json::Value& faces) {
    APP_LOG(6, "appdebug3 CFaceAnalysisSnapRule::writePasserbyDatabase start\n");
    CFacePasserbyHelper* helper = passerby(static_cast<uint32_t>(task->getSnapContext().channel));
    // The gate of the bundle that completes the person: a passer-by added without it would
    // never get its picture and feature.
    if (helper == nullptr || !helper->isUsable() || !jsonBool(task->taskInfoAt("SnapshotEnable")))
        return false;
    PasserbyBundle& maps = passerbyMaps(*task);
    bool result = true;
    for (const Json::Value& face : faces.isArray() ? faces : Json::Value(Json::arrayValue)) {
        const uint32_t id = jsonUInt(jsonMember(face, "ObjectID"));
        if (maps.judge.count(id) == 0 || maps.insertInfo.count(id) == 0) continue;
        APP_LOG(4, "appinfo firstwritePasserbyDatabase process objectId:%d\n",
                static_cast<int>(id));
        Json::Value doc(Json::objectValue);
        doc["ObjectID"] = id;
        const bool written =
            helper->setfirstPasserbyInfo(*task, maps.judge[id], maps.insertInfo[id], doc);
        maps.inserted[id] = doc;
        result = result && written;
    }
    return result;
}

void CFaceAnalysisSnapRule::getNotEncryptFeature(const SnapTaskPtr& task,
                                                 const VideoAnalysePacket* item) {
    APP_LOG(6, "appdebug3 CFaceAnalysisSnapRule::getNotEncryptFeature start\n");
    if (item == nullptr || item->objects == nullptr) {
        APP_LOG(2, "Input packet is null\n");
        return;
    }
    PasserbyBundle& maps = passerbyMaps(*task);
    for (uint32_t i = 0; i < item->objectNum; ++i) {
        const VideoAnalyseObject& object = item->objects[i];
        APP_LOG(6, "Processing object %u: id=%u, featureVector=%p, featureVectorLen=%u\n", i,
                object.id, object.extraData, object.extraLen);
        if (object.extraData == nullptr || object.extraLen == 0) continue;
        Memory::CPacket packet(object.extraLen);
        if (!packet.valid() || packet.getBuffer() == nullptr) {
            APP_LOG(2, "tmp packet is not valid\n");
            return;
        }
        std::memcpy(packet.getBuffer(), object.extraData, object.extraLen);
        packet.setLength(object.extraLen);
        maps.features[object.id] = packet;
    }
}

void CFaceAnalysisSnapRule::savePasserbyBundle(const SnapTaskPtr& task) {
    PasserbyBundle bundle = passerbyMaps(*task);
    bundle.channel = static_cast<uint32_t>(task->getSnapContext().channel);
    const uint32_t group = jsonUInt(task->taskInfoAt("GroupID"));
    std::lock_guard<std::mutex> lock(m_bundleLock);
    bundle.age = ++m_bundleAge;
    m_bundles[group] = std::move(bundle);
    // Groups whose finished report never comes must not pile up: the oldest goes.
    while (m_bundles.size() > m_deps.maxBundles && !m_bundles.empty()) {
        auto oldest = m_bundles.begin();
        for (auto it = m_bundles.begin(); it != m_bundles.end(); ++it)
            if (it->second.age < oldest->second.age) oldest = it;
        APP_WARN("passer-by pictures of group %u never reported: dropped\n", oldest->first);
        m_bundles.erase(oldest);
    }
}

size_t CFaceAnalysisSnapRule::bundleCount() {
    std::lock_guard<std::mutex> lock(m_bundleLock);
    return m_bundles.size();
}

bool CFaceAnalysisSnapRule::writePasserbyDatabase(const Json::Value& result) {
    APP_LOG(6, "appdebug3 CFaceAnalysisSnapRule::writePasserbyDatabase start\n");
    const Json::Value& data = jsonMember(result, "Data");
    PasserbyBundle bundle;
    bool found = false;
    if (jsonHas(data, "GroupID")) {
        // The group is finished: its bundle is of no further use whatever the report holds.
        const uint32_t group = jsonUInt(data["GroupID"]);
        std::lock_guard<std::mutex> lock(m_bundleLock);
        auto it = m_bundles.find(group);
        if (it != m_bundles.end()) {
            bundle = std::move(it->second);
            m_bundles.erase(it);
            found = true;
        }
    }
    if (data.isNull() || !jsonHas(data, "SnapPicInfoPaasby")) {
        APP_LOG(4, "appinfo %s:%d unexpected infos[%s]\n", "writePasserbyDatabase", __LINE__,
                jsonCompact(result).c_str());
        return false;
    }
    if (!found) {
        APP_LOG(4, "appinfo %s:%d unexpected groupID[%u]\n", "writePasserbyDatabase", __LINE__,
                jsonUInt(data["GroupID"]));
        return false;
    }
    CFacePasserbyHelper* helper = passerby(bundle.channel);
    if (helper == nullptr || !helper->isUsable()) return false;

    Json::Value items(Json::arrayValue);
    const Json::Value& pictures = data["SnapPicInfoPaasby"];
    for (const Json::Value& picture :
         pictures.isArray() ? pictures : Json::Value(Json::arrayValue)) {
        if (jsonInt(jsonMember(picture, "Flag")) == 0) continue;
        Json::Value item(Json::objectValue);
        item["PicFlag"] = picture["Flag"];
        const Json::Value& path = jsonMember(jsonMember(picture, "passbyPath"), "imagePath");
        if (!path.isNull()) item["Path"] = path;
        item["Length"] = jsonMember(picture, "Length");
        item["ObjectId"] = jsonMember(picture, "ObjectId");
        item["PicId"] = jsonMember(picture, "PicId");
        items.append(item);
    }
    APP_LOG(4, "appinfo jsIterm = %s\n", jsonCompact(items).c_str());

    bool written = true;
    for (const Json::Value& item : items) {
        const uint32_t id = jsonUInt(item["ObjectId"]);
        if (bundle.features.count(id) == 0 || bundle.judge.count(id) == 0 ||
            bundle.insertInfo.count(id) == 0 || bundle.inserted.count(id) == 0)
            continue;
        uint32_t uid = 0;
        const Json::Value& uidText = jsonMember(bundle.inserted[id], "PasserByUID");
        if (!uidText.isNull()) {
            uid = static_cast<uint32_t>(std::strtoul(jsonText(uidText).c_str(), nullptr, 10));
            APP_LOG(4, "appinfo faceLibPassby.isMember PasserByUID, uid = %d\n",
                    static_cast<int>(uid));
        }
        const bool ok = helper->setNewPasserbyInfo(bundle.judge[id], bundle.insertInfo[id],
                                                   bundle.features[id], item, uid);
        written = written && ok;
    }
    return written;
}

}  // namespace Intelli
}  // namespace Zorvan
