// Groups, dispositions, the group listing and the storage answers of the face library server.
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "app/analyser/FrameworkLog.h"
#include "app/business/facelibrary/FacePasserbyHelper.h"
#include "app/business/facelibrary/FeatureChannels.h"
#include "app/business/facelibrary/ObjectAnalysisEventHandler.h"
#include "app/business/facelibrary/ObjectCfDBOpt.h"
#include "app/business/facelibrary/ObjectCfDBServer.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/TimeSections.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

namespace {

// A zeroed group record with the values that mean "not given".
FaceGroupInfo notGivenGroup() {
    FaceGroupInfo g{};
    g.DataType = faceValueNotGiven;
    g.Channels = faceChannelsNotGiven;
    g.Persets = faceValueNotGiven;
    g.Similarity = faceValueNotGiven;
    return g;
}

void copyField(char* dst, size_t capacity, const std::string& text) {
    std::snprintf(dst, capacity, "%s", text.c_str());
}

bool groupCondition(FaceQueryCondition& cond, uint64_t groupId) {
    char text[64];
    std::snprintf(text, sizeof text, "GroupId=%" PRIu64, groupId);
    return makeFaceCondition(cond, text);
}

// A decimal group id text; false for anything else (empty, signs, letters, overflow).
bool parseGroupId(const std::string& text, uint32_t& id) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    id = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

uint8_t CObjectCompareServerJson::getGroupKind(const std::string& type) {
    if (type == "PasserbyDB") return groupKindPasserby;
    if (type == "ExcludeDB") return groupKindExclude;
    return groupKindOrdinary;
}

bool CObjectCompareServerJson::checkText(const std::string& text) {
    return text.find('<') == std::string::npos && text.find('>') == std::string::npos;
}

void CObjectCompareServerJson::updateSpecialGroup(int32_t groupId, const std::string& type,
                                                  const std::string& name, bool armed,
                                                  const std::string& timeSection) {
    if (getGroupKind(type) == groupKindOrdinary) return;
    std::lock_guard<std::mutex> lock(m_specialGroupsLock);
    SpecialGroupInfo info;
    info.GroupId = groupId;
    info.GroupType = type;
    info.GroupName = name;
    info.TimeSection = timeSection;
    info.armed = armed;
    for (SpecialGroupInfo& g : m_specialGroups) {
        if (g.GroupId == groupId) {
            g = info;
            return;
        }
    }
    m_specialGroups.push_back(info);
}

SpecialGroupInfo CObjectCompareServerJson::findSpecialGroup(const std::string& type) {
    std::lock_guard<std::mutex> lock(m_specialGroupsLock);
    for (const SpecialGroupInfo& g : m_specialGroups)
        if (g.GroupType == type) return g;
    return SpecialGroupInfo();
}

bool CObjectCompareServerJson::isInTimeSection(const Json::Value& schedule) {
    const std::time_t now = static_cast<std::time_t>(m_deps.now());
    std::tm local{};
    localtime_r(&now, &local);
    const Json::Value& today = jsonElement(schedule, static_cast<Json::ArrayIndex>(local.tm_wday));
    if (today.isNull()) return false;
    const int seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    for (Json::ArrayIndex i = 0; today.isArray() && i < today.size(); ++i) {
        int v[7] = {};
        if (std::sscanf(jsonText(today[i]).c_str(), "%d %02d:%02d:%02d-%02d:%02d:%02d", &v[0],
                        &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != 7 ||
            v[0] == 0)
            continue;
        if (v[1] * 3600 + v[2] * 60 + v[3] <= seconds && seconds <= v[4] * 3600 + v[5] * 60 + v[6])
            return true;
    }
    return false;
}

void CObjectCompareServerJson::sendScenes(std::vector<FeaturedbScene> scenes) {
    CFeatureCompare* compare = m_featureCompare.load();
    if (compare == nullptr || scenes.empty()) return;
    for (uint32_t c = 0; c < m_channels; ++c) {
        for (FeaturedbScene& s : scenes) s.channel = static_cast<uint8_t>(c);
        compare->setFeaturedbScene(scenes.data(), static_cast<uint32_t>(scenes.size()));
    }
}

bool CObjectCompareServerJson::createGroup(const Json::Value& group, std::string& groupId) {
    APP_DEBUG("appdebug3 CObjectCompareServerJson::createGroup\n");
    if (!channelsReady()) return false;
    std::lock_guard<std::recursive_mutex> lock(m_groupLock);
    FaceQueryCondition all{};
    makeFaceCondition(all, "1=1 ");
    std::vector<FaceGroupInfo> groups(m_maxGroupNum);
    int n = sm_pCompareDBServer->queryGroupData(&all, 1, groups.data(),
                                                static_cast<int>(m_maxGroupNum));
    if (n >= static_cast<int>(m_maxGroupNum)) {
        APP_INFO("the current value of groupsize is maximum\n");
        Infra::setLastError(errGroupLimit);
        return false;
    }
    const Json::Value& nameValue = jsonMember(group, "GroupName");
    if (!nameValue.isString() || !checkText(nameValue.asString())) {
        APP_ERROR("createGroup:: groupInfoJson is lack of parameter!\n");
        Infra::setLastError(errBadParam);
        return false;
    }
    const std::string name = nameValue.asString();
    const std::string type = jsonText(jsonMember(group, "GroupType"));
    const std::string detail = jsonText(jsonMember(group, "GroupDetail"));
    if (name.size() > 127 || type.size() > 255 || detail.size() > 255) {
        APP_ERROR("createGroup:: groupInfoJson parameter is out of range!\n");
        Infra::setLastError(errTextLong);
        return false;
    }
    if (getGroupKind(type) != groupKindOrdinary) {
        if (!passerbySupported()) {
            APP_ERROR("createGroup:: GroupType: %s is not support\n", type.c_str());
            Infra::setLastError(errBadParam);
            return false;
        }
        for (int i = 0; i < n; ++i) {
            if (type == groups[i].GroupType) {
                deleteGroup(std::to_string(groups[i].GroupId));
                break;
            }
        }
    }
    FaceGroupInfo record{};
    record.Similarity = jsonMember(group, "Similarity").isInt() ? group["Similarity"].asInt() : 82;
    std::string sections;
    getDefaultTimeSections(sections);
    copyField(record.TimeSection, sizeof record.TimeSection, sections);
    copyField(record.GroupName, sizeof record.GroupName, name);
    copyField(record.GroupType, sizeof record.GroupType, type);
    copyField(record.GroupDetail, sizeof record.GroupDetail, detail);
    uint64_t newId = 0;
    if (!sm_pCompareDBServer->insertGroup(record, newId)) {
        APP_ERROR("CObjectCompareServerJson createGroup insertGroup failed!\n");
        Infra::setLastError(errDatabase);
        return false;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, newId);
    groupId = text;
    // A new special group is known at once (the passer-by library looks it up right after
    // creating it), not only after the next disposition.
    updateSpecialGroup(static_cast<int32_t>(newId), type, name, false, sections);
    if (CObjectAnalysisEventHandler* handler = m_eventHandler.load())
        handler->addConfig(name.c_str(), text);
    std::lock_guard<std::mutex> stateLock(m_featureStateLock);
    m_featureStateDelta[static_cast<uint32_t>(newId)] = {0, 0, 0, 0};
    m_featureState[static_cast<uint32_t>(newId)] = {0, 0, 0, 0};
    return true;
}

bool CObjectCompareServerJson::modifyGroup(const Json::Value& group) {
    if (!channelsReady()) return false;
    std::lock_guard<std::recursive_mutex> lock(m_groupLock);
    const std::string id = jsonText(jsonMember(group, "GroupID"));
    if (id.empty()) {
        APP_WARN("modifyGroup  GroupID empty!\n");
        Infra::setLastError(errParam);
        return false;
    }
    const std::string name = jsonText(jsonMember(group, "GroupName"));
    const std::string type = jsonText(jsonMember(group, "GroupType"));
    const std::string detail = jsonText(jsonMember(group, "GroupDetail"));
    if (id.size() > 127 || name.size() > 127 || detail.size() > 255 || type.size() > 255) {
        Infra::setLastError(errTextLong);
        return false;
    }
    if (!checkText(name)) {
        APP_WARN("Config contains sensitive information, setting failed\n");
        Infra::setLastError(errBadParam);
        return false;
    }
    uint32_t groupId = 0;
    Json::Value list;
    if (!parseGroupId(id, groupId) || !findGroup(id, list) || !list.isArray() || list.empty()) {
        APP_WARN("%s[%d][%s] group isn't exist!\n", "ServerGroups.cpp", __LINE__, "modifyGroup");
        Infra::setLastError(errParam);
        return false;
    }
    FaceGroupInfo record = notGivenGroup();
    record.GroupId = groupId;
    const Json::Value& sections = jsonMember(group, "TimeSection");
    if (sections.isArray()) {
        if (!jsonElement(sections, 0).isArray()) {
            Infra::setLastError(errTimeSection);
            return false;
        }
        const uint8_t days = static_cast<uint8_t>(sections.size());
        const uint8_t perDay = static_cast<uint8_t>(sections[0].size());
        std::vector<TimeSectionItem> items(static_cast<size_t>(days) * perDay);
        for (Json::ArrayIndex d = 0; d < days; ++d) {
            const Json::Value& day = sections[d];
            if (!day.isArray()) {
                Infra::setLastError(errTimeSection);
                return false;
            }
            // Sections beyond the first day's count are not placed (they would overrun the
            // next day); surplus sections refuse the change.
            if (day.size() > perDay) {
                APP_WARN("modifyGroup day %u holds %u sections, more than %u\n", d, day.size(),
                         perDay);
                Infra::setLastError(errTimeSection);
                return false;
            }
            for (Json::ArrayIndex s = 0; s < day.size(); ++s) {
                if (!day[s].isString()) {
                    Infra::setLastError(errTimeSection);
                    return false;
                }
                TimeSectionItem& t = items[static_cast<size_t>(d) * perDay + s];
                std::sscanf(day[s].asCString(), "%d %d:%d:%d-%d:%d:%d", &t.enable, &t.beginHour,
                            &t.beginMinute, &t.beginSecond, &t.endHour, &t.endMinute, &t.endSecond);
            }
        }
        std::string text;
        timeSectionsToText(items.data(), static_cast<int>(items.size()), text);
        copyField(record.TimeSection, sizeof record.TimeSection, text);
    }
    const Json::Value& similarity = jsonMember(group, "Similarity");
    if (similarity.isInt() && similarity.asInt() <= 100) record.Similarity = similarity.asInt();
    copyField(record.GroupName, sizeof record.GroupName, name);
    copyField(record.GroupType, sizeof record.GroupType, type);
    copyField(record.GroupDetail, sizeof record.GroupDetail, detail);
    if (!sm_pCompareDBServer->modifyGroupData(record)) {
        APP_ERROR("CObjectCompareServerJson modifyGroup is falied!\n");
        Infra::setLastError(errDatabase);
        return false;
    }
    const Json::Value& listed = list[0];
    if (record.Similarity >= 1 && record.Similarity <= 100) {
        const bool armed = jsonInt(jsonElement(jsonMember(listed, "channels"), 0), -1) != -1;
        sendScenes({makeFeaturedbScene(armed, groupId, 0, static_cast<uint8_t>(record.Similarity),
                                       getGroupKind(jsonText(jsonMember(listed, "groupType"))))});
        FaceQueryCondition cond{};
        groupCondition(cond, groupId);
        FaceGroupInfo stored{};
        if (sm_pCompareDBServer->queryGroupData(&cond, 1, &stored, 1) == 1)
            updateSpecialGroup(static_cast<int32_t>(groupId), type, name, armed,
                               stored.TimeSection);
    }
    if (CObjectAnalysisEventHandler* handler = m_eventHandler.load())
        handler->modifyConfig(jsonText(jsonMember(listed, "groupName")).c_str(), name.c_str(),
                              id.c_str());
    return true;
}

bool CObjectCompareServerJson::getGroup(Json::Value& reply) {
    if (m_featureCompare.load() == nullptr || m_featureAnalyser.load() == nullptr) {
        APP_WARN("CObjectCompareServerJson::getGroup FeatureCompare Inited fail\n");
        Infra::setLastError(errChannels);
        return false;
    }
    if (!jsonHas(reply, "channel")) {
        APP_WARN("CObjectCompareServerJson::getGroup no channel\n");
        Infra::setLastError(errParam);
        return false;
    }
    const int channel = jsonInt(reply["channel"], -1);
    if (channel < 0) {
        APP_WARN("CObjectCompareServerJson::getGroup channel < 0\n");
        Infra::setLastError(errParam);
        return false;
    }
    reply.removeMember("channel");
    Json::Value list;
    if (!findGroup(std::string(), list)) {
        APP_ERROR("getGroup  no find group data!\n");
        Infra::setLastError(errParam);
        return false;
    }
    APP_DEBUG("getGroup list=%s\n", jsonStyled(list).c_str());
    Json::ArrayIndex i = 0;
    for (const Json::Value& g : list) {
        for (const Json::Value& c : jsonMember(g, "channels")) {
            if (jsonInt(c, -1) != channel) continue;
            reply["groupID"][i] = g["groupID"];
            reply["similary"][i] = jsonElement(jsonMember(g, "similarity"), 0);
            ++i;
        }
    }
    return true;
}

bool CObjectCompareServerJson::setGroup(const Json::Value& params) {
    if (m_featureCompare.load() == nullptr || m_featureAnalyser.load() == nullptr) {
        APP_ERROR("isFeatureCompareInited or isFeatureAnalyseInited fail\n");
        Infra::setLastError(errChannels);
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_groupLock);
    const int channel = jsonMember(params, "channel").isInt() ? params["channel"].asInt() : -1;
    const Json::Value& ids = jsonMember(params, "groupID");
    if (channel < 0 || !ids.isArray() || ids.empty()) {
        Infra::setLastError(errGroupLimit);
        APP_ERROR("%s::%d parameter error!\n", "setGroup", __LINE__);
        return false;
    }
    FaceQueryCondition all{};
    makeFaceCondition(all, "1=1");
    std::vector<FaceGroupInfo> groups(m_maxGroupNum);
    int n = sm_pCompareDBServer->queryGroupData(&all, 1, groups.data(),
                                                static_cast<int>(m_maxGroupNum));
    if (n < 0) {
        APP_ERROR("queryGroupData ret=%d  inputParam=%s\n", n, jsonStyled(params).c_str());
        Infra::setLastError(errDatabase);
        return false;
    }
    const int32_t bit = static_cast<int32_t>(1u << (channel % 32));
    const Json::Value& similarities = jsonMember(params, "similary");
    std::vector<FeaturedbScene> kept;
    for (int k = 0; k < n; ++k) {
        FaceGroupInfo& g = groups[k];
        FeaturedbScene scene = makeFeaturedbScene(
            false, g.GroupId, 0, static_cast<uint8_t>(g.Similarity), getGroupKind(g.GroupType));
        int32_t mask = g.Channels & ~bit;
        for (Json::ArrayIndex j = 0; j < ids.size(); ++j) {
            uint32_t id = 0;
            if (!parseGroupId(jsonText(ids[j]), id) || id != g.GroupId) continue;
            scene.armed = 1;
            mask |= bit;
            if (similarities.isArray() && !similarities.empty() &&
                !jsonElement(similarities, j).isNull())
                scene.similarity = static_cast<uint8_t>(jsonUInt(similarities[j]));
        }
        FaceGroupInfo change = notGivenGroup();
        change.GroupId = g.GroupId;
        change.Channels = mask;
        change.Similarity = scene.similarity;
        if (sm_pCompareDBServer->modifyGroupData(change)) kept.push_back(scene);
        updateSpecialGroup(static_cast<int32_t>(g.GroupId), g.GroupType, g.GroupName, mask != 0,
                           g.TimeSection);
    }
    sendScenes(kept);
    return true;
}

bool CObjectCompareServerJson::putDisposition(const Json::Value& params, Json::Value& report) {
    if (!channelsReady()) return false;
    std::lock_guard<std::recursive_mutex> lock(m_groupLock);
    const Json::Value& list = jsonMember(params, "list");
    if (!jsonHas(params, "groupID") || !list.isArray() || list.empty()) {
        Infra::setLastError(errBadParam);
        return false;
    }
    struct Item {
        int channel;
        uint8_t similarity;
    };
    std::vector<Item> items;
    for (const Json::Value& entry : list) {
        if (!jsonHas(entry, "channel")) {
            Infra::setLastError(errBadParam);
            return false;
        }
        int similarity = jsonHas(entry, "similary") ? jsonInt(entry["similary"], -1) : -1;
        if (similarity > 100) {
            Infra::setLastError(errBadParam);
            return false;
        }
        items.push_back({jsonInt(entry["channel"], -1),
                         static_cast<uint8_t>(similarity < 0 ? 255 : similarity)});
    }
    int newSimilarity = 255;
    bool accepted = false;
    report = Json::Value(Json::arrayValue);
    for (const Item& item : items) {
        const bool ok = item.channel == 0;
        report.append(ok);
        if (!ok) continue;
        accepted = true;
        if (item.similarity != 255) newSimilarity = item.similarity;
    }
    if (!accepted) {
        APP_WARN("%s[%d][%s] chennel doesn't in capacity!\n", "ServerGroups.cpp", __LINE__,
                 "putDisposition");
        return true;
    }
    // The id reaches the condition only as a number: any other text names no group.
    uint32_t groupId = 0;
    FaceQueryCondition cond{};
    FaceGroupInfo g{};
    int n = parseGroupId(jsonText(params["groupID"]), groupId) && groupCondition(cond, groupId)
                ? sm_pCompareDBServer->queryGroupData(&cond, 1, &g, 1)
                : 0;
    if (n != 1) {
        APP_ERROR("putDisposition queryGroupData no query data ret  = %d!\n", n);
        Infra::setLastError(errParam);
        return false;
    }
    const int32_t mask = g.Channels | 1;
    if (mask == g.Channels && newSimilarity == 255) return true;
    FaceGroupInfo change = notGivenGroup();
    change.GroupId = g.GroupId;
    change.Channels = mask;
    change.Similarity = newSimilarity != 255 ? newSimilarity : g.Similarity;
    if (!sm_pCompareDBServer->modifyGroupData(change)) {
        APP_WARN("%s[%d][%s] update failed!\n", "ServerGroups.cpp", __LINE__, "putDisposition");
        Infra::setLastError(errDatabase);
        return false;
    }
    updateSpecialGroup(static_cast<int32_t>(g.GroupId), g.GroupType, g.GroupName, mask != 0,
                       g.TimeSection);
    sendScenes({makeFeaturedbScene(true, g.GroupId, 0, static_cast<uint8_t>(change.Similarity),
                                   getGroupKind(g.GroupType))});
    return true;
}

bool CObjectCompareServerJson::deleteDisposition(const Json::Value& params, Json::Value& report) {
    APP_INFO("appinfo CObjectCompareServerJson::deleteDisposition()\n");
    if (!channelsReady()) return false;
    std::lock_guard<std::recursive_mutex> lock(m_groupLock);
    const Json::Value& channels = jsonMember(params, "channel");
    if (!jsonHas(params, "groupID") || !channels.isArray()) {
        APP_WARN("param is error.\n");
        Infra::setLastError(errParam);
        return false;
    }
    const std::string id = jsonText(params["groupID"]);
    if (id.size() > 63 || channels.size() > 1024) {
        APP_WARN("param is overflow.\n");
        Infra::setLastError(errGroupLimit);
        return false;
    }
    report = Json::Value(Json::arrayValue);
    bool zero = false;
    int32_t clear = 0;
    for (const Json::Value& c : channels) {
        report.append(1u);
        const int channel = jsonInt(c, -1);
        if (channel == 0) zero = true;
        // A channel past the mask's 32 bits has no bit to clear.
        if (channel >= 0 && channel < 32) clear |= static_cast<int32_t>(1u << channel);
    }
    if (!zero) {
        APP_ERROR("%s[%d][%s] chennel doesn't contain zero!\n", "ServerGroups.cpp", __LINE__,
                  "deleteDisposition");
        return true;
    }
    uint32_t groupId = 0;
    FaceQueryCondition cond{};
    FaceGroupInfo g{};
    int n = parseGroupId(id, groupId) && groupCondition(cond, groupId)
                ? sm_pCompareDBServer->queryGroupData(&cond, 1, &g, 1)
                : 0;
    if (n != 1) {
        APP_ERROR("deleteDisposition queryGroupData no query data ret = %d!\n", n);
        Infra::setLastError(errParam);
        return false;
    }
    if ((g.Channels & clear) == 0) return true;
    FaceGroupInfo change = notGivenGroup();
    change.GroupId = g.GroupId;
    change.Channels = g.Channels & ~clear;
    if (!sm_pCompareDBServer->modifyGroupData(change)) {
        APP_WARN("%s[%d][%s] update failed!\n", "ServerGroups.cpp", __LINE__, "deleteDisposition");
        Infra::setLastError(errDatabase);
        return false;
    }
    updateSpecialGroup(static_cast<int32_t>(g.GroupId), g.GroupType, g.GroupName,
                       change.Channels != 0, g.TimeSection);
    sendScenes({makeFeaturedbScene(false, g.GroupId, 0, static_cast<uint8_t>(g.Similarity),
                                   getGroupKind(g.GroupType))});
    return true;
}

bool CObjectCompareServerJson::findGroup(const std::string& groupId, Json::Value& list) {
    FaceQueryCondition cond{};
    uint32_t id = 0;
    if (groupId.empty())
        makeFaceCondition(cond, "1=1 ");
    else if (!parseGroupId(groupId, id) || !groupCondition(cond, id)) {
        APP_ERROR("CObjectCompareServerJson findGroup is falied!\n");
        Infra::setLastError(errDatabase);
        return false;
    }
    std::vector<FaceGroupInfo> groups(std::max<uint32_t>(m_maxGroupNum, 1));
    int n = sm_pCompareDBServer->queryGroupData(&cond, 1, groups.data(),
                                                static_cast<int>(groups.size()));
    if (n < 0) {
        APP_ERROR("CObjectCompareServerJson findGroup is falied!\n");
        Infra::setLastError(errDatabase);
        return false;
    }
    list = Json::Value(Json::arrayValue);
    for (int j = 0; j < n; ++j) {
        const FaceGroupInfo& g = groups[j];
        Json::Value& e = list[static_cast<Json::ArrayIndex>(j)];
        e["groupName"] = g.GroupName;
        e["groupType"] = g.GroupType;
        e["groupDetail"] = g.GroupDetail;
        e["groupID"] = std::to_string(g.GroupId);
        e["groupSize"] = static_cast<int>(g.GroupSize);
        std::array<int32_t, 4> counts{};
        bool known;
        {
            std::lock_guard<std::mutex> lock(m_featureStateLock);
            known = m_featureState.count(g.GroupId) != 0;
        }
        if (!known) {
            std::array<int32_t, 4> loaded{};
            queryGroupFeatureState(std::to_string(g.GroupId).c_str(), loaded);
            std::lock_guard<std::mutex> lock(m_featureStateLock);
            m_featureState.emplace(g.GroupId, loaded);
        }
        {
            std::lock_guard<std::mutex> lock(m_featureStateLock);
            std::array<int32_t, 4>& state = m_featureState[g.GroupId];
            std::array<int32_t, 4>& delta = m_featureStateDelta[g.GroupId];
            for (int k = 0; k < 4; ++k) {
                state[k] += delta[k];
                delta[k] = 0;
            }
            counts = state;
        }
        for (int k = 0; k < 4; ++k) e["FeatureState"].append(counts[k]);
        TimeSectionItem sections[timeSectionsPerWeek] = {};
        textToTimeSections(g.TimeSection, sections, timeSectionsPerWeek);
        for (int d = 0; d < 7; ++d) {
            Json::Value day(Json::arrayValue);
            for (int s = 0; s < 6; ++s) {
                const TimeSectionItem& t = sections[d * 6 + s];
                char text[64];
                std::snprintf(text, sizeof text, "%d %02d:%02d:%02d-%02d:%02d:%02d", t.enable,
                              t.beginHour, t.beginMinute, t.beginSecond, t.endHour, t.endMinute,
                              t.endSecond);
                day.append(text);
            }
            e["TimeSection"].append(day);
        }
        const uint32_t mask = static_cast<uint32_t>(g.Channels);
        for (uint32_t i = 0; i < 32 && (mask >> i) != 0; ++i) {
            if ((mask & (1u << i)) == 0) continue;
            e["channels"].append(static_cast<int>(i));
            e["similarity"].append(g.Similarity);
        }
        if (mask == 0) {
            e["channels"].append(-1);
            e["similarity"].append(g.Similarity);
        }
    }
    APP_INFO("tfindGroup result=%s\n", jsonStyled(list).c_str());
    return true;
}

bool CObjectCompareServerJson::getGroupSpaceInfo(Json::Value& reply) {
    FaceQueryCondition all{};
    makeFaceCondition(all, "1=1");
    int64_t used = 0;
    if (sm_pCompareDBServer == nullptr ||
        !sm_pCompareDBServer->querySum("sum(GroupSize)", &all, 1, "GroupInfoTable", used)) {
        Infra::setLastError(errFull);
        return false;
    }
    const uint32_t queued = m_abstractQueuedNum.load(), done = m_abstractDoneNum.load();
    if (queued > done) used += queued - done;
    reply["totalCount"] = m_maxFaceNum;
    reply["freeCount"] = static_cast<Json::UInt>(used < m_maxFaceNum ? m_maxFaceNum - used : 0);
    reply["totalSize"] = static_cast<Json::UInt>(sm_pCompareDBServer->getMaxStorageSpace() >> 20);
    reply["freeSize"] = getFreeStorageSpace(used);
    return true;
}

bool CObjectCompareServerJson::getPasserbyGroupSpaceInfo(Json::Value& reply) {
    APP_INFO("appinfo CObjectCompareServerJson::getPasserbyGroupSpaceInfo start\n");
    const SpecialGroupInfo passerby = findSpecialGroup("PasserbyDB");
    if (passerby.GroupId == 0) {
        APP_ERROR("CObjectCompareServerJson::getPasserbyGroupSpaceInfo groupID is empty!\n");
        return false;
    }
    FaceQueryCondition cond{};
    groupCondition(cond, static_cast<uint32_t>(passerby.GroupId));
    FaceGroupInfo g{};
    int n = sm_pCompareDBServer->queryGroupData(&cond, 1, &g, 1);
    if (n < 0) {
        APP_ERROR("CObjectCompareServerJson::getPasserbyGroupSpaceInfo findGroup is falied!\n");
        return false;
    }
    const uint64_t size = n == 1 ? g.GroupSize : 0;
    reply["totalCount"] = m_maxPassbyFaceNum;
    reply["freeCount"] =
        static_cast<Json::UInt>(size < m_maxPassbyFaceNum ? m_maxPassbyFaceNum - size : 0);
    reply["totalSize"] = static_cast<Json::UInt>(sm_pCompareDBServer->getMaxStorageSpace() >> 20);
    reply["freeSize"] = getFreeStorageSpace(static_cast<int64_t>(size));
    return true;
}

uint32_t CObjectCompareServerJson::getFreeStorageSpace(int64_t n) {
    uint64_t freeBytes = 0;
    if (sm_pCompareDBServer == nullptr || !sm_pCompareDBServer->getFreeStorageSpace(freeBytes)) {
        APP_WARN("getFreeStorageSpace failed.\n");
        freeBytes = 0;
    } else {
        uint64_t reserve = 0;
        const uint32_t queued = m_abstractQueuedNum.load(), done = m_abstractDoneNum.load();
        if (queued > done)
            reserve = static_cast<uint64_t>(static_cast<float>(queued - done) *
                                            static_cast<float>(m_reserveUnit.load()) * 1.13f);
        if (freeBytes < reserve) {
            APP_WARN("getFreeStorageSpace freeStorage(%lu) <= reserveSpace(%lu).\n",
                     static_cast<unsigned long>(freeBytes), static_cast<unsigned long>(reserve));
            freeBytes = 0;
        } else {
            freeBytes -= reserve;
        }
    }
    const uint64_t maxSpace =
        sm_pCompareDBServer != nullptr ? sm_pCompareDBServer->getMaxStorageSpace() : 0;
    if (n == 0) {
        m_diffSpace = static_cast<int32_t>(maxSpace - freeBytes);
        const std::string file = kv::cameraPath(m_diffSpacePath);
        const std::string temp = file + ".tmp";
        {
            std::ofstream out(temp, std::ios::trunc);
            out << m_diffSpace.load() << "\n";
        }
        std::rename(temp.c_str(), file.c_str());
    }
    const uint64_t per = m_maxPicSize != 0 ? maxSpace / m_maxPicSize : 0;
    if (per != 0 && n >= 0 && static_cast<uint64_t>(n) < per) {
        const double share =
            (1.0 - static_cast<double>(n) / static_cast<double>(per)) * m_diffSpace.load();
        const int64_t added = static_cast<int32_t>(share);
        freeBytes = added < 0 && static_cast<uint64_t>(-added) > freeBytes ? 0 : freeBytes + added;
    }
    return static_cast<uint32_t>(freeBytes >> 20);
}

void CObjectCompareServerJson::initDiffSpace(int64_t groupSizeSum) {
    if (groupSizeSum != 0) {
        // An own file, read as outside input: a number or nothing.
        std::ifstream in(kv::cameraPath(m_diffSpacePath));
        char text[21] = {};
        in.read(text, 20);
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        m_diffSpace = end != text ? static_cast<int32_t>(value) : 0;
        APP_DEBUG("initDbSpaceDiff:%d\n", m_diffSpace.load());
    } else {
        uint64_t freeBytes = 0;
        if (sm_pCompareDBServer->getFreeStorageSpace(freeBytes)) getFreeStorageSpace(0);
    }
    APP_INFO("DiffSpace:%d\n", m_diffSpace.load());
}

void CObjectCompareServerJson::addFeatureState(uint32_t groupId, int index, int32_t delta) {
    std::lock_guard<std::mutex> lock(m_featureStateLock);
    m_featureStateDelta[groupId][static_cast<size_t>(index)] += delta;
}

bool CObjectCompareServerJson::passerbySupported() {
    return CFacePasserbyHelper::supportedOn(0);
}

}  // namespace Intelli
}  // namespace Zorvan
