#include "app/business/facelibrary/FacePasserbyHelper.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliSnap.h"
#include "app/business/face/FaceTimeSection.h"
#include "app/business/facelibrary/FeatureChannels.h"
#include "app/business/facelibrary/ObjectCfDBServer.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "app/config/AppDefinition.h"
#include "app/config/CountryInfo.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "shared/base/Log.h"

namespace Zorvan {
namespace Intelli {

namespace {

int64_t localNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

std::tm localOf(int64_t t) {
    const std::time_t v = static_cast<std::time_t>(t);
    std::tm out{};
    localtime_r(&v, &out);
    return out;
}

}  // namespace

bool isNowInTimeSection(const std::string& text, int64_t now) {
    if (text.empty()) return false;
    const std::tm local = localOf(now);
    const int t = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    size_t pos = 0;
    for (int skip = 0; skip < 6 * local.tm_wday; ++skip) {
        pos = text.find('#', pos);
        if (pos == std::string::npos) return false;
        ++pos;
    }
    for (int s = 0; s < 6 && pos < text.size(); ++s) {
        const size_t end = text.find('#', pos);
        const std::string section =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (section.empty() || section[0] != '1') continue;
        int v[7] = {};
        if (std::sscanf(section.c_str(), "%d %d:%d:%d-%d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5], &v[6]) != 7)
            continue;
        if (v[1] * 3600 + v[2] * 60 + v[3] < t && t < v[4] * 3600 + v[5] * 60 + v[6]) return true;
    }
    return false;
}

bool CFacePasserbyHelper::supportedOn(uint32_t channel) {
    Json::Value face;
    CAppDefinition::instance()->getValue("FaceAnalysis", face);
    // A product without face analysis has no passer-by library, whatever else it lists.
    if (face.isNull()) return false;
    const Json::Value& modes = jsonMember(face, "Modes");
    if (!modes.isNull()) {
        for (const Json::Value& mode : modes)
            if (jsonText(mode) == "Precise") return true;
        return false;
    }
    Json::Value perChannel;
    CAppDefinition::instance()->getValue("SupportPasserBy", perChannel);
    const Json::Value& support = jsonMember(jsonElement(perChannel, channel), "Support");
    return perChannel.isArray() && perChannel.size() > channel && support.isBool() &&
           support.asBool();
}

CFacePasserbyHelper* CFacePasserbyHelper::instance(uint32_t channel) {
    static std::mutex mutex;
    static CFacePasserbyHelper* table[32] = {};
    if (channel >= 32) {
        APP_LOG(3, "The channel[%d] is illegal! \n", static_cast<int>(channel));
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Lives until the process ends: the analysis threads and the timers use it to the last.
    if (table[channel] == nullptr)
        table[channel] =
            new CFacePasserbyHelper(channel, CObjectCompareServerJson::instance(),
                                    CFeatureCompare::instance(static_cast<int>(channel)));
    return table[channel];
}

CFacePasserbyHelper::CFacePasserbyHelper(uint32_t channel, CObjectCompareServerJson* server,
                                         CFeatureCompare* compare, std::function<int64_t()> now)
    : m_configMgr(Platform::configMgr()),
      m_server(server),
      m_compare(compare),
      m_now(now ? std::move(now) : std::function<int64_t()>(localNow)),
      m_recoverTimer("RecoverMap"),
      m_clearTimer("ClearDB"),
      m_channel(channel) {
    Json::Value face;
    CAppDefinition::instance()->getValue("FaceAnalysis", face);
    if (!face.isNull()) {
        m_periodsSupported =
            jsonBool(jsonMember(face, "DuplicateRemovalSupport")) &&
            jsonBool(jsonMember(jsonMember(face, "SupportDuplicateByTimeSection"), "Support"));
        const Json::Value& exclude =
            jsonMember(jsonMember(jsonMember(face, "PreciseMode"), "ExcludeDB"), "Support");
        if (exclude.isBool()) m_excludeSupported = exclude.asBool();
    }
    m_supported = supportedOn(channel);
    for (const Json::Value& rule : channelRules()) {
        if (jsonText(jsonMember(rule, "Type")) != "FaceAnalysis") continue;
        const Json::Value& config = jsonMember(rule, "Config");
        const Json::Value& removal = jsonMember(config, "DuplicateRemoval");
        if (!jsonMember(config, "FaceAnalysisMode").isUInt() ||
            !jsonMember(removal, "Enable").isBool() || !jsonMember(removal, "Time").isUInt())
            continue;
        m_duplicateMode = INVALID_MODE;
        if (config["FaceAnalysisMode"].asUInt() == 1 && removal["Enable"].asBool())
            m_duplicateMode = m_periodsSupported
                                  ? static_cast<int>(jsonUInt(jsonMember(removal, "Mode")))
                                  : STABLE_TIME;
    }
}

CFacePasserbyHelper::~CFacePasserbyHelper() {
    m_recoverTimer.stopAndWait();
    m_clearTimer.stopAndWait();
}

Json::Value CFacePasserbyHelper::channelRules() {
    Json::Value rules;
    if (m_configMgr) currentConfig(*m_configMgr, "VideoAnalyseRule", rules);
    const Json::Value& mine = jsonElement(rules, m_channel);
    return mine.isArray() ? mine : Json::Value(Json::arrayValue);
}

bool CFacePasserbyHelper::makeGroupDocument(const std::string& type, const std::string& name,
                                            Json::Value& out) {
    out = Json::Value(Json::objectValue);
    out["GroupName"] = name;
    out["GroupType"] = type;
    out["GroupDetail"] = "";
    return true;
}

void CFacePasserbyHelper::applyRules(const Json::Value& rules) {
    for (const Json::Value& rule : rules) {
        if (jsonText(jsonMember(rule, "Type")) != "FaceAnalysis") continue;
        const Json::Value& config = jsonMember(rule, "Config");
        const Json::Value& mode = jsonMember(config, "FaceAnalysisMode");
        if (mode.isUInt()) {
            if (mode.asUInt() != m_faceAnalysisMode.load()) {
                m_faceAnalysisMode = mode.asUInt();
                if (m_faceAnalysisMode.load() == 0 && m_server != nullptr) {
                    // The special groups leave this channel.
                    Json::Value get(Json::objectValue);
                    get["channel"] = static_cast<int>(m_channel);
                    if (m_server->getGroup(get)) {
                        const int32_t passerby = m_server->findSpecialGroup("PasserbyDB").GroupId;
                        const int32_t exclude = m_server->findSpecialGroup("ExcludeDB").GroupId;
                        Json::Value set(Json::objectValue);
                        set["channel"] = static_cast<int>(m_channel);
                        set["groupID"] = Json::Value(Json::arrayValue);
                        for (const Json::Value& id : jsonMember(get, "groupID")) {
                            const std::string text = jsonText(id);
                            if (text == std::to_string(passerby) || text == std::to_string(exclude))
                                continue;
                            set["groupID"].append(text);
                        }
                        if (set["groupID"].empty()) set["groupID"].append("");
                        m_server->setGroup(set);
                    }
                }
            }
        } else {
            m_faceAnalysisMode = 0;
        }
        std::lock_guard<std::mutex> lock(m_tableLock);
        m_duplicateRemoval = jsonMember(config, "DuplicateRemoval");
    }
}

void CFacePasserbyHelper::init() {
    if (!m_supported || m_initialised) return;
    m_lastCheck = m_now();
    if (!m_configMgr)
        Infra::Detail::assertionFailed("m_pConfigManager", __PRETTY_FUNCTION__, __FILE__, __LINE__);
    applyRules(channelRules());
    if (m_algorithm.empty() && m_server != nullptr) {
        CFeatureAnalyser* analyser = m_server->featureAnalyser();
        Json::Value version;
        if (analyser != nullptr && analyser->getFeatureVersion(version))
            m_algorithm = jsonText(version["Algorithm"]);
        else
            APP_LOG(2, "getAlgorithm getFeatureVersion failed!\n");
    }
    Json::Value list;
    if (m_server == nullptr || !m_server->findGroup(std::string(), list))
        APP_LOG(2, "CFacePasserbyHelper findGroup group failed!\n");
    std::vector<std::pair<std::string, std::string>> required = {{"PasserbyDB", "AllPeople"}};
    if (m_excludeSupported) required.emplace_back("ExcludeDB", "ExcludePeople");
    for (const auto& [type, name] : required) {
        bool present = false;
        for (const Json::Value& g : list.isArray() ? list : Json::Value(Json::arrayValue))
            present = present || jsonText(jsonMember(g, "groupType")) == type;
        if (present || m_server == nullptr) continue;
        Json::Value doc;
        makeGroupDocument(type, name, doc);
        std::string id;
        if (!m_server->createGroup(doc, id))
            APP_LOG(2, "CFacePasserbyHelper create DBtype[%s] group failed!\n", type.c_str());
    }
    m_recoverTimer.start(Infra::CTimer::Proc(&CFacePasserbyHelper::onRecoverMap, this), 2000, 5000,
                         0, 60000);
    m_clearTimer.start(Infra::CTimer::Proc(&CFacePasserbyHelper::onClearDB, this), 2000, 60000, 0,
                       60000);
    refreshPasserbyGroupState();
    m_initialised = true;
}

bool CFacePasserbyHelper::refreshPasserbyGroupState() {
    const SpecialGroupInfo group =
        m_server != nullptr ? m_server->findSpecialGroup("PasserbyDB") : SpecialGroupInfo();
    m_groupActive = group.GroupId != 0 && isNowInTimeSection(group.TimeSection, m_now());
    return m_groupActive.load();
}

void CFacePasserbyHelper::updateDuplicateConfig(const Json::Value& rule) {
    if (!isUsable()) return;
    const Json::Value& config = jsonMember(rule, "Config");
    const Json::Value& removal = jsonMember(config, "DuplicateRemoval");
    if (!jsonMember(config, "FaceAnalysisMode").isUInt() ||
        !jsonMember(removal, "Enable").isBool() || !jsonMember(removal, "Time").isUInt())
        return;
    uint32_t stable = 0;
    int mode = INVALID_MODE;
    if (config["FaceAnalysisMode"].asUInt() == 1) {
        const bool enable = removal["Enable"].asBool();
        stable = enable ? removal["Time"].asUInt() * 60 : 0;
        if (enable)
            mode = m_periodsSupported ? static_cast<int>(jsonUInt(jsonMember(removal, "Mode")))
                                      : STABLE_TIME;
    }
    setDuplicateParam(stable, mode);
}

bool CFacePasserbyHelper::setDuplicateParam(uint32_t stableTime, int mode) {
    std::lock_guard<std::mutex> lock(m_tableLock);
    m_stableTime = stableTime;
    if (mode != m_duplicateMode) {
        m_duplicateMode = mode;
        m_modeChanged = true;
    }
    return true;
}

int CFacePasserbyHelper::duplicateMode() {
    std::lock_guard<std::mutex> lock(m_tableLock);
    return m_duplicateMode;
}

void CFacePasserbyHelper::isDuplicateObj(CSnapTask& task, const Json::Value& result,
                                         const Json::Value& event, const std::string& objectId) {
    APP_INFO("appinfo CFacePasserbyHelper::isDuplicateObj start\n");
    if (!isUsable()) {
        APP_INFO("appinfo dont support PasserbyDB\n");
        return;
    }
    if (jsonText(jsonMember(result, "GroupAttribute")) != "PasserbyDB") {
        APP_INFO("appinfo GroupAttribute is not PasserbyDB\n");
        return;
    }
    std::lock_guard<std::mutex> lock(m_tableLock);
    if (m_modeChanged) {
        APP_INFO("m_duplicateModeChanged = true\n");
        m_stableTimes.clear();
        m_periods.clear();
        m_modeChanged = false;
    }
    bool duplicate = false;
    const Json::Value& uidText = jsonMember(result, "UID");
    if (m_duplicateMode == STABLE_TIME) {
        APP_INFO("appinfo m_duplicateMode is CFaceAnalysisSnapRule::STABLE_TIME\n");
        if (uidText.isString()) {
            const uint32_t uid =
                static_cast<uint32_t>(std::strtoul(uidText.asCString(), nullptr, 10));
            APP_INFO("appinfo Processing UID: %d\n", static_cast<int>(uid));
            const uint32_t t = jsonUInt(jsonMember(jsonMember(event, "Data"), "UTC"));
            auto it = m_stableTimes.find(uid);
            if (it == m_stableTimes.end()) {
                m_stableTimes[uid] = t;
                APP_INFO("appinfo ---enter3 ObjectID[%s] is added and not duplicate!\n",
                         objectId.c_str());
            } else if (t >= it->second + m_stableTime || t < it->second) {
                it->second = t;
                APP_INFO("appinfo ---enter2 ObjectID[%s] is not duplicate!\n", objectId.c_str());
            } else {
                duplicate = true;
                APP_INFO("appinfo ---enter1 ObjectID[%s] is duplicate!\n", objectId.c_str());
            }
        } else {
            APP_INFO("appinfo ---enter4 ObjectID[%s] is new and not duplicate!\n",
                     objectId.c_str());
        }
    } else if (m_duplicateMode == TIME_PERIOD && uidText.isString()) {
        const uint32_t uid = static_cast<uint32_t>(std::strtoul(uidText.asCString(), nullptr, 10));
        APP_INFO("appinfo Processing UID: %d\n", static_cast<int>(uid));
        const int64_t now = m_now();
        const std::tm local = localOf(now);
        const uint32_t s =
            static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
        const uint32_t day = static_cast<uint32_t>(now / 86400);
        std::string current;
        for (const Json::Value& p : jsonMember(m_duplicateRemoval, "TimePeriod")) {
            int v[6] = {};
            const std::string text = jsonText(p);
            if (std::sscanf(text.c_str(), "%02d:%02d:%02d-%02d:%02d:%02d", &v[0], &v[1], &v[2],
                            &v[3], &v[4], &v[5]) != 6) {
                APP_LOG(2, "TimeSection prase error\n");
                continue;
            }
            const uint32_t begin = static_cast<uint32_t>(v[0] * 3600 + v[1] * 60 + v[2]);
            const uint32_t end = static_cast<uint32_t>(v[3] * 3600 + v[4] * 60 + v[5]);
            if (begin <= s && s < end) {
                current = text;
                break;
            }
        }
        const int inSection = current.empty() ? 0 : 1;
        APP_INFO("Current days since epoch: %u\n", day);
        auto it = m_periods.find(uid);
        if (it != m_periods.end()) {
            APP_INFO("Found existing record for UID: %d, last days: %u, last section: %s\n",
                     static_cast<int>(uid), it->second.day, m_lastPeriod.c_str());
            if (it->second.day != day) {
                m_lastPeriod = "00:00:00-00:00:00";
                it->second.day = day;
                APP_INFO("New day detected, resetting lastInSection\n");
            }
            if (!current.empty()) {
                if (current == m_lastPeriod || m_lastPeriod.empty()) {
                    duplicate = true;
                    APP_INFO(
                        "---enter1, uniqueId %s is duplicate, inSection=%d, curInSection=%s, "
                        "lastInSection=%s\n",
                        uidText.asCString(), inSection, current.c_str(), m_lastPeriod.c_str());
                } else {
                    APP_INFO("---enter2, inSection=%d, curInSection=%s, lastInSection=%s\n",
                             inSection, current.c_str(), m_lastPeriod.c_str());
                    APP_INFO("valid section changed from %s to %s\n", m_lastPeriod.c_str(),
                             current.c_str());
                    it->second.timeOfDay = s;
                    m_lastPeriod = current;
                }
            } else {
                m_lastPeriod = "00:00:00-00:00:00";
                APP_INFO("---enter3, inSection=%d, lastInSection=%s\n", inSection,
                         m_lastPeriod.c_str());
            }
        } else {
            m_periods[uid] = Period{s, day};
            APP_INFO("---enter4, new UID detected: %d, currentTime=%u, currentDays=%u\n",
                     static_cast<int>(uid), s, day);
        }
    } else if (m_duplicateMode == TIME_PERIOD) {
        APP_INFO("---enter5, UID not found or not string in findResult\n");
    } else {
        APP_INFO("appinfo m_duplicateMode is CFaceAnalysisSnapRule::INVALID_MODE\n");
    }
    task.getTaskInfo()["IsDuplicateObj"][objectId] = duplicate;
}

bool CFacePasserbyHelper::isSpaceFull() {
    Json::Value space;
    if (m_server == nullptr || !m_server->getPasserbyGroupSpaceInfo(space)) return false;
    APP_DEBUG("appdebug3 face db status: freeSize[%d], freeCount[%d]\n", jsonInt(space["freeSize"]),
              jsonInt(space["freeCount"]));
    return jsonInt(space["freeCount"]) <= 0 || jsonUInt(space["freeSize"]) == 0;
}

bool CFacePasserbyHelper::insertNewFaceTable(const Json::Value& face, uint32_t groupId,
                                             uint32_t& uid) {
    APP_DEBUG("appdebug3 CFacePasserbyHelper::insertNewFaceTable start\n");
    FacePersonInfo p{};
    p.GroupId = groupId;
    const std::string sex = jsonText(jsonMember(face, "Sex"));
    p.Packed = personPacked(sex == "Man" || sex == "Male"       ? 1
                            : sex == "Female" || sex == "Woman" ? 2
                                                                : 0,
                            0, 0, 0);
    p.Age = jsonMember(face, "Age").isUInt() ? static_cast<uint8_t>(face["Age"].asUInt()) : 0;
    p.ArgFS = static_cast<uint8_t>(jsonUInt(jsonMember(face, "ArgFS")));
    const std::tm t = localOf(jsonInt64(jsonMember(face, "UTC")));
    std::snprintf(p.Name, sizeof p.Name, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    const std::string country = jsonText(jsonMember(face, "Country"));
    if (isCountryValid(country)) std::snprintf(p.Country, sizeof p.Country, "%s", country.c_str());
    Json::Value space;
    if (!m_server->getGroupSpaceInfo(space)) return false;
    uint64_t id = 0;
    if (!m_server->dbServer()->insertFace(p, id)) {
        APP_LOG(2, "insertNewFaceTable insertFace data base failed!\n");
        Infra::setLastError(CObjectCompareServerJson::errDatabase);
        return false;
    }
    uid = static_cast<uint32_t>(id);
    return true;
}

bool CFacePasserbyHelper::setfirstPasserbyInfo(CSnapTask& task,
                                               const std::list<Json::Value>& results,
                                               const Json::Value& face, Json::Value& out) {
    APP_INFO("appinfo CFacePasserbyHelper::setfirstPasserbyInfo\n");
    if (!isUsable()) return false;
    for (const Json::Value& r : results) {
        if (jsonText(jsonMember(r, "GroupAttribute")) == "PasserbyDB") {
            APP_INFO("appinfo GroupAttribute is PasserbyDB\n");
            return true;
        }
    }
    if (jsonInt(jsonMember(face, "IsNewPassby")) == 0) {
        APP_INFO("appinfo IsNewPassby\n");
        return true;
    }
    if (isSpaceFull()) {
        APP_INFO("appinfo setfirstPasserbyInfo insertFaceTable isSpaceFull\n");
        deleteOldestPasserby(10);
    }
    const SpecialGroupInfo group = m_server->findSpecialGroup("PasserbyDB");
    uint32_t uid = 0;
    if (!insertNewFaceTable(face, static_cast<uint32_t>(group.GroupId), uid)) {
        APP_INFO("appinfo setfirstPasserbyInfo insertFaceTable error\n");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_tableLock);
        const int64_t now = m_now();
        const std::tm local = localOf(now);
        m_periods[uid] =
            Period{static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec),
                   static_cast<uint32_t>(now / 86400)};
        m_stableTimes[uid] = jsonUInt(jsonMember(face, "UTC"));
        APP_INFO(
            "appinfo setfirstPasserbyInfo----ObjectID[%u],faceID[%u], time[%u], "
            "daysSinceEpoch[%llu], faceUTC[%u]\n",
            jsonUInt(jsonMember(face, "ObjectID")), uid, m_periods[uid].timeOfDay,
            static_cast<unsigned long long>(m_periods[uid].day), m_stableTimes[uid]);
    }
    const std::string uidText = std::to_string(uid), groupText = std::to_string(group.GroupId);
    for (Json::Value* doc : {&task.getTaskInfo(), &out}) {
        (*doc)["PasserByUID"] = uidText;
        (*doc)["PasserByGroupID"] = groupText;
        (*doc)["PasserByGroupName"] = group.GroupName;
    }
    return true;
}

bool CFacePasserbyHelper::setNewPasserbyInfo(const std::list<Json::Value>& results,
                                             const Json::Value& face,
                                             const Memory::CPacket& feature,
                                             const Json::Value& picture, uint32_t uid) {
    APP_DEBUG("appdebug3 CFacePasserbyHelper::setNewPasserbyInfo\n");
    if (!isUsable()) return false;
    for (const Json::Value& r : results) {
        if (jsonText(jsonMember(r, "GroupAttribute")) == "PasserbyDB") {
            APP_DEBUG("appdebug3 GroupAttribute is PasserbyDB\n");
            return true;
        }
    }
    if (jsonInt(jsonMember(face, "IsNewPassby")) == 0) {
        APP_DEBUG("appdebug3 object is not IsNewPassby\n");
        return true;
    }
    if (isSpaceFull()) deleteOldestPasserby(10);
    const SpecialGroupInfo group = m_server->findSpecialGroup("PasserbyDB");
    FacePersonInfo p{};
    p.FaceId = uid;
    std::snprintf(p.ImagePath, sizeof p.ImagePath, "%s",
                  jsonText(jsonMember(picture, "Path")).c_str());
    APP_INFO("appinfo dbImage\xef\xbc\x9a%s\n", jsonCompact(picture).c_str());
    if (!m_server->dbServer()->modifyFaceData(p)) {
        APP_INFO("appinfo CFacePasserbyHelper modifyFaceTable data base failed!\n");
        APP_LOG(2, "setNewPasserbyInfo modifyFaceTable error\n");
        return false;
    }
    APP_INFO("appinfo CFacePasserbyHelper::insertFeature start\n");
    FaceFeatureInfo f{};
    f.ObjectId = uid;
    Memory::CPacket bytes = feature;
    f.Feature = &bytes;
    f.ObjectGroupId = static_cast<uint32_t>(group.GroupId);
    f.FeatureStat = 2;
    f.ErrorCode = 0;
    std::snprintf(f.Algorithm, sizeof f.Algorithm, "%s", m_algorithm.c_str());
    uint64_t row = 0;
    bool stored = false;
    if (!m_algorithm.empty()) {
        stored = m_server->dbServer()->insertFeatureValue(f, row);
        if (!stored) APP_INFO("appinfo insertFeatureValue  insert failed!\n");
    }
    if (!stored) {
        APP_LOG(2, "setNewPasserbyInfo insertFeature error\n");
        return false;
    }
    if (m_compare == nullptr) {
        APP_LOG(2, "setNewPasserbyInfo setFeatureBack error\n");
        return false;
    }
    FeaturedbItem item{};
    item.personId = uid;
    item.length = static_cast<uint16_t>(feature.getLength());
    item.feature = feature.getBuffer();
    m_compare->executeFeaturedb(0, static_cast<uint32_t>(group.GroupId), &item, 1);
    return true;
}

uint32_t CFacePasserbyHelper::deleteAllPassbyInfo(const std::string& where, bool once) {
    if (m_server == nullptr || where.empty()) {
        APP_INFO(
            "appinfo CFacePasserbyHelper::deleteAllPassbyInfo queryInfo or findInfo is nullptr\n");
        return 0;
    }
    FaceQueryCondition cond{};
    if (!makeFaceCondition(cond, where.c_str())) return 0;
    std::vector<FacePersonInfo> found(1000);
    uint32_t deleted = 0;
    for (;;) {
        const int n = m_server->dbServer()->queryFaceData(&cond, 1, found.data(), 1000, true);
        if (n <= 0) break;
        uint32_t pass = 0;
        for (int i = 0; i < n; ++i) {
            Json::Value person(Json::objectValue);
            person["UID"] = std::to_string(found[static_cast<size_t>(i)].FaceId);
            person["GroupID"] = std::to_string(found[static_cast<size_t>(i)].GroupId);
            if (m_server->deletePerson(person)) ++pass;
        }
        deleted += pass;
        APP_DEBUG("appdebug3 delete [%d] number faces\n", static_cast<int>(deleted));
        if (pass == 0 || once) break;
    }
    return deleted;
}

uint32_t CFacePasserbyHelper::deleteOldestPasserby(uint32_t count) {
    if (m_server == nullptr) return 0;
    const SpecialGroupInfo group = m_server->findSpecialGroup("PasserbyDB");
    if (group.GroupId == 0) return 0;
    char where[128];
    std::snprintf(where, sizeof where, "%s=%u ORDER BY %s ASC LIMIT %u", "FaceGroupId",
                  static_cast<uint32_t>(group.GroupId), "FaceId", count);
    return deleteAllPassbyInfo(where, true);
}

uint32_t CFacePasserbyHelper::deletePasserbyBefore(uint32_t groupId, uint32_t days) {
    std::tm midnight = localOf(m_lastCheck);
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    midnight.tm_isdst = -1;
    const int64_t threshold =
        static_cast<int64_t>(std::mktime(&midnight)) - static_cast<int64_t>(days) * 86400;
    // The sighting times live in the frequency rows, which the persons' joined query does not
    // carry: the persons are those whose frequency rows of the group end before the threshold.
    // A threshold before 1970 has no sighting before it.
    char before[64], group[48];
    std::snprintf(before, sizeof before, "%s<%llu", "FrequencyEndTime",
                  static_cast<unsigned long long>(std::max<int64_t>(threshold, 0)));
    std::snprintf(group, sizeof group, "%s=%u", "FrequencyGroupId", groupId);
    const std::string where =
        std::string("FaceId in (select FrequencyFaceId from FrequencyValueTable where ") + before +
        " and " + group + ")";
    return deleteAllPassbyInfo(where, false);
}

void CFacePasserbyHelper::setAutoDeleteList(const Json::Value& list) {
    std::lock_guard<std::mutex> lock(m_autoDeleteLock);
    m_autoDelete = list;
}

void CFacePasserbyHelper::onRecoverMap(unsigned long) {
    std::lock_guard<std::mutex> lock(m_tableLock);
    const Json::Value* face = nullptr;
    const Json::Value rules = channelRules();
    for (const Json::Value& rule : rules) {
        if (jsonText(jsonMember(rule, "Type")) == "FaceAnalysis" &&
            jsonMember(rule, "Enable").isBool()) {
            face = &rule;
            break;
        }
    }
    if (face == nullptr || !(*face)["Enable"].asBool()) {
        m_stableTimes.clear();
        m_periods.clear();
        return;
    }
    const int64_t now = m_now();
    for (auto it = m_stableTimes.begin(); it != m_stableTimes.end();) {
        if (static_cast<int64_t>(it->second) + m_stableTime < now)
            it = m_stableTimes.erase(it);
        else
            ++it;
    }
}

void CFacePasserbyHelper::onClearDB(unsigned long) {
    const int64_t now = m_now();
    const std::tm a = localOf(now), b = localOf(m_lastCheck);
    const bool sameDay = a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
    m_lastCheck = now;
    if (sameDay) return;
    std::map<uint32_t, uint32_t> groups;
    {
        std::lock_guard<std::mutex> lock(m_autoDeleteLock);
        for (const Json::Value& entry :
             m_autoDelete.isArray() ? m_autoDelete : Json::Value(Json::arrayValue)) {
            if (!jsonBool(jsonMember(entry, "AutoDeleteEnable"))) continue;
            groups.emplace(static_cast<uint32_t>(std::strtoul(
                               jsonText(jsonMember(entry, "GroupID")).c_str(), nullptr, 10)),
                           jsonUInt(jsonMember(entry, "DaysAgo")));
        }
    }
    for (const auto& [group, days] : groups) deletePasserbyBefore(group, days);
}

}  // namespace Intelli
}  // namespace Zorvan
