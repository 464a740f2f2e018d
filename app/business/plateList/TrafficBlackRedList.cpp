#include "app/business/plateList/TrafficBlackRedList.h"

#include <algorithm>
#include <mutex>

#include "app/analyser/FrameworkLog.h"
#include "app/business/plateList/RecordUpdater.h"
#include "app/business/plateList/RecordUpdaterInternal.h"
#include "app/business/plateList/RecordUpdaterV2.h"
#include "app/config/AppDefinition.h"
#include "app/config/IntelliConfigTool.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"

namespace Zorvan {
namespace Intelli {

namespace {

using RecordDetail::styled;

const char kTrustCar[] = "TrafficTrustCar";
const char kSuspiciousCar[] = "TrafficSuspiciousCar";
const char kNotAllowlistCar[] = "TrafficNotAllowlistCar";

Json::Value eventHandler() {
    Json::Value handler(Json::objectValue);
    handler["AlarmOutEnable"] = false;
    handler["AlarmOutChannels"].append(0);
    handler["AlarmOutLatch"] = 10;
    return handler;
}

Json::Value trustCarDefault() {
    Json::Value doc(Json::objectValue);
    doc["EnableRedList"] = false;
    doc["PlateMatchPattern"]["Enable"] = false;
    doc["PlateMatchPattern"]["MinLength"] = 4;
    Json::Value& vague = doc["PlateVagueMatch"];
    vague["Enable"] = false;
    vague["ReduceWordMode"]["ReduceAtHead"] = 0;
    vague["ReduceWordMode"]["ReduceAtTail"] = 0;
    vague["AddWordMode"]["AddAtHead"] = 0;
    vague["AddWordMode"]["AddAtTail"] = 0;
    vague["ErrorWordMode"] = 0;
    const char* const pairs[][2] = {{"0", "D"}, {"X", "K"}, {"0", "Q"}, {"D", "Q"}, {"8", "B"}};
    Json::Value& words = vague["EqualWordMode"]["EqualWordArry"];
    words = Json::Value(Json::arrayValue);
    for (const auto& p : pairs) {
        Json::Value pair(Json::objectValue);
        pair["EqualSrcWord"] = p[0];
        pair["EqualDstWord"] = p[1];
        words.append(pair);
    }
    Json::Value& schedule = doc["TimeSchedule"];
    schedule = Json::Value(Json::arrayValue);
    for (int day = 0; day < 7; ++day) {
        Json::Value sections(Json::arrayValue);
        sections.append("1 00:00:00-23:59:59");
        for (int i = 1; i < 6; ++i) sections.append("0 00:00:00-23:59:59");
        schedule.append(sections);
    }
    doc["EventHandler"] = eventHandler();
    return doc;
}

Json::Value suspiciousCarDefault() {
    Json::Value doc(Json::objectValue);
    doc["EnableBlackList"] = false;
    doc["EventHandler"] = eventHandler();
    return doc;
}

Json::Value notAllowlistCarDefault() {
    Json::Value doc(Json::objectValue);
    doc["Enable"] = true;
    doc["EventHandler"] = eventHandler();
    doc["Attachment"].append("PlatePic");
    doc["Attachment"].append("SnapPic");
    return doc;
}

std::string flags(const std::vector<uint32_t>& vector, const char* each) {
    std::string line;
    char text[32];
    for (uint32_t flag : vector) {
        std::snprintf(text, sizeof text, each, flag);
        line += text;
    }
    return line;
}

// The number of vectors of n flags with m set, or limit + 1 when it is beyond limit.
size_t combinations(uint32_t n, uint32_t m, size_t limit) {
    uint64_t count = 1;
    m = std::min(m, n - m);
    for (uint32_t k = 1; k <= m; ++k) {
        count = count * (n - m + k) / k;
        if (count > limit) return limit + 1;
    }
    return static_cast<size_t>(count);
}

}  // namespace

CTrafficBlackRedList* CTrafficBlackRedList::instance() {
    static std::mutex mutex;
    static CTrafficBlackRedList* made = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    // Never destroyed: the platform's threads call its procedures until the process ends.
    if (made == nullptr && supportTrafficList()) made = new CTrafficBlackRedList;
    APP_LOG(5, "%s[%d][%s] %p.\n", "TrafficBlackRedList.cpp", __LINE__, "instance",
            static_cast<void*>(made));
    return made;
}

bool CTrafficBlackRedList::supportTrafficList() {
    Json::Value privatePd;
    CAppDefinition::instance()->getProductDefinitionFromRemote("Private", privatePd);
    APP_LOG(4, "appinfo privatePd:%s\n", styled(privatePd).c_str());
    const Json::Value& types =
        jsonMember(jsonMember(jsonMember(privatePd, "Traffic"), "DataBase"), "Type");
    for (const Json::Value& type : types.isArray() ? types : Json::Value(Json::arrayValue)) {
        const std::string name = jsonText(type);
        if (name == "TrafficBlackList" || name == "TrafficRedList") return true;
    }
    Json::Value multiTraffic;
    CAppDefinition::instance()->getValue("MultiTraffic", multiTraffic);
    APP_LOG(4, "appinfo multiTraffic:%s\n", styled(multiTraffic).c_str());
    if (!multiTraffic.isArray() || multiTraffic.empty()) return false;
    for (const Json::Value& entry : multiTraffic) {
        const Json::Value& alias = jsonMember(entry, "ClassAlias");
        if (alias.isString() && alias.asString() == "Gate") return true;
    }
    return false;
}

CTrafficBlackRedList::CTrafficBlackRedList()
    : m_pIConfigManager(Platform::configMgr()), m_objectId(RecordDetail::nextObjectId()) {
    if (!m_pIConfigManager)
        APP_LOG(3,
                "appwarn CTrafficBlackRedList no configuration component, the plate-list "
                "configurations are not registered\n");
    Manager::registerRecordUpdaterFactories();
    APP_LOG(4, "appinfo CTrafficBlackRedList enter\n");

    Json::Value trust = trustCarDefault();
    APP_LOG(4, "appinfo CTrafficBlackRedList TrafficTrustCar:%s\n", styled(trust).c_str());
    Json::Value suspicious = suspiciousCarDefault();
    APP_LOG(4, "appinfo CTrafficBlackRedList TrafficSuspiciousCar:%s\n",
            styled(suspicious).c_str());
    if (m_pIConfigManager) {
        IExtConfigMgr& manager = *m_pIConfigManager;
        CIntelliConfigTool::instance()->setDefault(kTrustCar, trust, nullptr, false);
        Json::Value current;
        if (currentConfig(manager, kTrustCar, current)) {
            int result = 0;
            onVerifyTrafficTrustCar(current, result);
            if (result == 0)
                onConfigTrafficTrustCar(kTrustCar, std::make_shared<Json::Value>(current));
        }
        manager.setDefaultAndConfig(kSuspiciousCar, suspicious, Json::Value());
        if (currentConfig(manager, kSuspiciousCar, current)) {
            int result = 0;
            onVerifyTrafficSuspiciousCar(current, result);
            if (result == 0)
                onConfigTrafficSuspiciousCar(kSuspiciousCar,
                                             std::make_shared<Json::Value>(current));
        }
        manager.attachVerifyProc(
            kTrustCar, [this](const Json::Value& c, int& r) { onVerifyTrafficTrustCar(c, r); },
            this);
        manager.attach(
            kTrustCar,
            AppIntelli::IExtConfigMgr::Proc(&CTrafficBlackRedList::onConfigTrafficTrustCar, this),
            this);
        manager.attachVerifyProc(
            kSuspiciousCar,
            [this](const Json::Value& c, int& r) { onVerifyTrafficSuspiciousCar(c, r); }, this);
        manager.attach(kSuspiciousCar,
                       AppIntelli::IExtConfigMgr::Proc(
                           &CTrafficBlackRedList::onConfigTrafficSuspiciousCar, this),
                       this);
        manager.setDefaultAndConfig(kNotAllowlistCar, notAllowlistCarDefault(), Json::Value());
        if (currentConfig(manager, kNotAllowlistCar, current))
            onConfigTrafficNotAllowlistCar(kNotAllowlistCar,
                                           std::make_shared<Json::Value>(current));
        manager.attach(kNotAllowlistCar,
                       AppIntelli::IExtConfigMgr::Proc(
                           &CTrafficBlackRedList::onConfigTrafficNotAllowlistCar, this),
                       this);
    }
    initTrafficPlateList();
    registerServices();
}

CTrafficBlackRedList::~CTrafficBlackRedList() {
    if (m_relay) {
        for (const char* service : {"RecordUpdater", "RecordFinder", "RecordUpdaterComprehensive"})
            m_relay->removeServiceProc(service);
    }
    if (m_pIConfigManager) {
        IExtConfigMgr& manager = *m_pIConfigManager;
        manager.detachVerifyProc(kTrustCar, this);
        manager.detachVerifyProc(kSuspiciousCar, this);
        manager.detach(
            kTrustCar,
            AppIntelli::IExtConfigMgr::Proc(&CTrafficBlackRedList::onConfigTrafficTrustCar, this),
            this);
        manager.detach(kSuspiciousCar,
                       AppIntelli::IExtConfigMgr::Proc(
                           &CTrafficBlackRedList::onConfigTrafficSuspiciousCar, this),
                       this);
        manager.detach(kNotAllowlistCar,
                       AppIntelli::IExtConfigMgr::Proc(
                           &CTrafficBlackRedList::onConfigTrafficNotAllowlistCar, this),
                       this);
    }
}

void CTrafficBlackRedList::initTrafficPlateList() {
    APP_LOG(4, "appinfo initTrafficList\n");
    Json::Value config(Json::objectValue);
    config["Path"] = "/mnt/appdata/database/";
    config["MaxItems"] = 10000;
    config["BackUpPeriod"] = 600;
    config["OverWrite"] = false;
    config["DisableBackup"] = false;
    config["JournalMode"] = "DELETE";
    const char* const lists[] = {"TrafficBlackList", "TrafficRedList"};
    for (const char* name : lists) {
        if (std::string(name) == "TrafficRedList") APP_LOG(4, "appinfo initTrafficList2\n");
        CRecordUpdaterV2* updater = CRecordUpdaterV2::getInstance(name);
        if (updater == nullptr) continue;
        APP_LOG(4, "appinfo initTrafficList %s\n",
                std::string(name) == "TrafficRedList" ? "redListRecordPrt" : "blackListRecordPrt");
        config["BackupPath"] = std::string("/mnt/appdata/database/") + name + ".bk";
        config["DataSchema"]["TableName"] = name;
        updater->setDatabaseConfig(config);
        APP_LOG(4, "appinfo objectID:%u\n", updater->objectId());
        m_objectNameMap.emplace(updater->objectId(), name);
    }
}

// ---- configurations ----------------------------------------------------------------------------

void CTrafficBlackRedList::onVerifyTrafficTrustCar(const Json::Value& config, int& result) {
    if (jsonMember(config, "EnableRedList").isBool()) return;
    result |= 0x20;
    APP_LOG(3, "[%s:%s:%d]: invalid param!!!\n", "TrafficBlackRedList.cpp",
            "onVerifyTrafficTrustCar", __LINE__);
}

void CTrafficBlackRedList::onVerifyTrafficSuspiciousCar(const Json::Value& config, int& result) {
    if (jsonMember(config, "EnableBlackList").isBool()) return;
    result |= 0x20;
    APP_LOG(3, "[%s:%s:%d]: invalid param!!!\n", "TrafficBlackRedList.cpp",
            "onVerifyTrafficSuspiciousCar", __LINE__);
}

void CTrafficBlackRedList::onConfigTrafficSuspiciousCar(
    const char*, const std::shared_ptr<Json::Value>& config) {
    if (!config) return;
    APP_LOG(4, "appinfo onConfigTrafficSuspiciousCar:%s\n", styled(*config).c_str());
    std::lock_guard<std::mutex> lock(m_documentMutex);
    if (*config == m_suspiciousCar) return;
    m_suspiciousCar = *config;
    m_blackListEnable = jsonBool(jsonMember(*config, "EnableBlackList"));
}

void CTrafficBlackRedList::onConfigTrafficNotAllowlistCar(
    const char*, const std::shared_ptr<Json::Value>& config) {
    if (!config) return;
    APP_LOG(4, "appinfo onConfigTrafficNotAllowlistCar:%s\n", styled(*config).c_str());
    std::lock_guard<std::mutex> lock(m_documentMutex);
    if (*config != m_notAllowlistCar) m_notAllowlistCar = *config;
}

CTrafficBlackRedList::PositionTable CTrafficBlackRedList::getCombination(uint32_t n, uint32_t m) {
    PositionTable table;
    if (n < m) {
        APP_LOG(3, "getCombination n(%d) > m(%d)\n", m, n);
        return table;
    }
    // A configuration decides n and m: a table beyond the bound is refused, not built.
    if (n > maxPositions || combinations(n, m, maxCombinations) > maxCombinations) {
        APP_LOG(3, "getCombination n(%u) m(%u) gives more than %u vectors, refused\n", n, m,
                static_cast<unsigned>(maxCombinations));
        return table;
    }
    std::vector<uint32_t> flags(n, 0);
    for (uint32_t i = 0; i < m; ++i) flags[i] = 1;
    table.push_back(flags);
    if (n == m || m == 0) return table;
    for (;;) {
        const std::vector<uint32_t>& last = table.back();
        if (std::none_of(last.begin(), last.begin() + (n - m), [](uint32_t f) { return f == 1; }))
            break;
        uint32_t i = 1;
        while (i < n && !(flags[i - 1] == 1 && flags[i] == 0)) ++i;
        if (i >= n) break;
        std::swap(flags[i - 1], flags[i]);
        // The ones before position i - 1 move to the lowest positions.
        uint32_t ones = 0;
        for (uint32_t k = 0; k + 1 < i; ++k) ones += flags[k];
        for (uint32_t k = 0; k + 1 < i; ++k) flags[k] = k < ones ? 1 : 0;
        table.push_back(flags);
    }
    return table;
}

void CTrafficBlackRedList::onConfigTrafficTrustCar(const char*,
                                                   const std::shared_ptr<Json::Value>& config) {
    if (!config) return;
    const Json::Value& doc = *config;
    APP_LOG(4, "appinfo onConfigTrafficTrustCar:%s\n", styled(doc).c_str());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (doc == m_trustCar) return;
    m_trustCar = doc;
    RedListSettings& red = m_red;
    red.redListEnable = jsonBool(jsonMember(doc, "EnableRedList"));
    red.careWords.clear();
    red.matchingRules.clear();
    red.patternEnable = false;
    red.minLength = 0;
    uint32_t careCount = 0;
    const Json::Value& pattern = jsonMember(doc, "PlateMatchPattern");
    if (jsonMember(pattern, "Enable").isBool()) {
        red.patternEnable = pattern["Enable"].asBool();
        red.minLength = jsonUInt(jsonMember(pattern, "MinLength"));
        const Json::Value& care = jsonMember(pattern, "CareWord");
        for (Json::ArrayIndex i = 0; care.isArray() && i < care.size(); ++i) {
            red.careWords.push_back(jsonText(care[i]));
            if (red.careWords.back() == "*") ++careCount;
        }
        const Json::Value& rules = jsonMember(pattern, "MatchingRules");
        for (Json::ArrayIndex i = 0; rules.isArray() && i < rules.size(); ++i)
            red.matchingRules.push_back(jsonText(rules[i]));
    }
    red.patternTable = getCombination(careCount, red.minLength);
    for (size_t i = 0; i < red.patternTable.size(); ++i)
        APP_LOG(6, "comb %d :%s\n", static_cast<int>(i), flags(red.patternTable[i], "%d").c_str());

    const Json::Value& vague = jsonMember(doc, "PlateVagueMatch");
    if (vague.isObject()) {
        if (jsonMember(vague, "Enable").isBool()) red.vagueEnable = vague["Enable"].asBool();
        // A mode that is there gives both of its numbers; one that is not keeps them.
        if (vague.isMember("ReduceWordMode")) {
            const Json::Value& reduce = vague["ReduceWordMode"];
            red.reduceAtHead = jsonUInt(jsonMember(reduce, "ReduceAtHead"));
            red.reduceAtTail = jsonUInt(jsonMember(reduce, "ReduceAtTail"));
        }
        if (vague.isMember("AddWordMode")) {
            const Json::Value& add = vague["AddWordMode"];
            red.addAtTail = jsonUInt(jsonMember(add, "AddAtTail"));
            red.addAtHead = jsonUInt(jsonMember(add, "AddAtHead"));
        }
        if (jsonMember(vague, "ErrorWordMode").isNumeric())
            red.errorWordCount = jsonUInt(vague["ErrorWordMode"]);
        const Json::Value& words = jsonMember(jsonMember(vague, "EqualWordMode"), "EqualWordArry");
        if (words.isArray()) {
            for (const Json::Value& word : words) {
                const std::string src = jsonText(jsonMember(word, "EqualSrcWord"));
                const std::string dst = jsonText(jsonMember(word, "EqualDstWord"));
                if (src.empty() || dst.empty()) continue;
                red.equalWords.emplace_back(src, dst);
                red.equalWords.emplace_back(dst, src);
            }
        }
        if (jsonMember(vague, "ProvErrorEnable").isBool())
            red.provErrorEnable = vague["ProvErrorEnable"].asBool();
    }
    uint32_t n = careCount;
    if (red.vagueEnable) {
        n = red.provErrorEnable ? 9 : 10;
        red.vaguePositionCount = red.errorWordCount < n ? n - red.errorWordCount : 0;
    }
    PositionTable table = getCombination(n, red.vaguePositionCount);
    APP_LOG(4, "appinfo careSize(%d) index(%d)\n", n, red.vaguePositionCount);
    if (red.provErrorEnable)
        for (std::vector<uint32_t>& vector : table) vector.insert(vector.begin(), 1);
    for (size_t i = 0; i < table.size(); ++i)
        APP_LOG(4, "appinfo comb %d :%sappinfo \n", static_cast<int>(i),
                flags(table[i], "appinfo %d").c_str());
    red.vagueTables.push_back(std::move(table));
}

CTrafficBlackRedList::RedListSettings CTrafficBlackRedList::redListSettings() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_red;
}

}  // namespace Intelli
}  // namespace Zorvan
