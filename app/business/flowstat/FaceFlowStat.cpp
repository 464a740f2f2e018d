#include "app/business/flowstat/FaceFlowStat.h"

#include "app/business/flowstat/StatCommon.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/business/flowstat/StatThreads.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/config/SpecialConfigTool.h"
#include "app/database/DBConfig.h"
#include "app/database/Table.h"
#include "app/framework/Locales.h"
#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/LastError.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;

namespace {

const char* const kService = "FaceFlowStat";
const char* const kShowFile = "FaceFlowShow_V1.db";
const char* const kShowTable = "FaceFlowShowTable";
const char* const kStatementsFile = "FaceStatements.db";
const char* const kStatementsTable = "FaceStatementsTable";
const int kFaceOsdKind = 3;
const size_t kMaxSearches = 1024;
const char* const kSexNames[3] = {"Unknown", "Female", "Male"};
const char* const kAgeNames[7] = {"Unknown", "Infant",      "Child",  "Teenager",
                                  "Young",   "Middle-aged", "Elderly"};
const char* const kStatementKinds[3] = {"FaceDetectTimes", "FaceAnalysisTimes", "RepeatTimes"};

class CFaceFlowStatFactory : public Component::TLocalFactory<IFaceFlowStat::IFactory> {
public:
    IFaceFlowStat* create() override { return CFaceFlowStat::instance(); }
};

Json::Value setDefaultOsdItem() {
    Json::Value item(Json::objectValue);
    item["EncodeBlend"] = false;
    item["FrontColor"] = Json::Value(Json::arrayValue);
    for (int v : {255, 255, 255, 0}) item["FrontColor"].append(v);
    item["BackColor"] = Json::Value(Json::arrayValue);
    for (int v : {0, 0, 0, 128}) item["BackColor"].append(v);
    item["TextAlign"] = 0;
    item["Rect"] = Json::Value(Json::arrayValue);
    for (int v : {148, 263, 1773, 680}) item["Rect"].append(v);
    return item;
}

Json::Value classItem(const char* cls) {
    Json::Value item = setDefaultOsdItem();
    item["Class"] = cls;
    item["ShowFaceDetection"] = true;
    item["ShowFaceRecognition"] = std::strcmp(cls, "FaceAnalysis") == 0;
    item["ShowFaceRecognitionByRepeat"] = false;
    return item;
}

ColCfg column(const char* name, uint16_t type, uint16_t attr = 0) {
    return columnCfg(name, type, attr);
}

std::vector<ColCfg> createStatementsTable() {
    std::vector<ColCfg> c = {
        column("StatementsId", COL_TYPE_INTEGER, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
        column("StatementsStartTime", COL_TYPE_INTEGER, COL_ATTR_NOT_NULL),
        column("StatementsEndTime", COL_TYPE_INTEGER, COL_ATTR_NOT_NULL)};
    for (const char* n : {"StatementsFDNum", "StatementsFRNum", "StatementsFRRepeatNum",
                          "StatementsPresetID", "StatementsChannel", "StatementsSex",
                          "StatementsAge", "StatementsRevert0", "StatementsRevert1"})
        c.push_back(column(n, COL_TYPE_INTEGER));
    for (const char* n :
         {"StatementsRevert2", "StatementsRevert3", "StatementsRevert4", "StatementsRevert5"})
        c.push_back(column(n, COL_TYPE_VARCHAR));
    return c;
}

struct TableDeleter {
    void operator()(ITable* t) const { destroyTable(t); }
};
typedef std::unique_ptr<ITable, TableDeleter> TablePtr;

// A row set of the columns; null, with the line given for its step (null: none), when it cannot
// be made or shaped.
TablePtr table(const ColCfg* cols, uint32_t n, uint32_t rows, const char* nullLine = nullptr,
               const char* attrLine = nullptr) {
    TablePtr t(createTable());
    if (!t) {
        if (nullLine != nullptr) APP_ERROR("%s", nullLine);
    } else if (!t->setTableAttr(TableAttr{rows, n, cols})) {
        if (attrLine != nullptr) APP_ERROR("%s", attrLine);
        t.reset();
    }
    return t;
}

CStatDatabase::FolderTexts showFolderTexts() {
    CStatDatabase::FolderTexts texts;
    texts.madeFolder = [](const std::string&) {
        APP_INFO("[%s:%s:%d] makeDirectory on Flash.\n", __FILE__, "initDB", __LINE__);
    };
    texts.noAccess = [](const std::string& dir) {
        APP_ERROR("[%s:%s:%d] Can't access: %s.\n", __FILE__, "initDB", __LINE__, dir.c_str());
    };
    return texts;
}

// The statements table: rows of 10 integers kept, the rest reserved.
CStatTable::Spec statementsSpec(const std::string& directory, int channels) {
    CStatTable::Spec spec;
    spec.label = "face flow";
    spec.rowLabel = kStatementsTable;
    spec.directory = directory;
    spec.fileName = kStatementsFile;
    spec.tableName = kStatementsTable;
    spec.columns = createStatementsTable();
    spec.settings = DBCfg{};
    spec.settings.rowLimit = static_cast<uint64_t>(channels) * 183960;
    spec.settings.pageSize = 1024;
    spec.settings.CacheNum = 2000;
    spec.settings.mainDbSize = 3407872;
    spec.settings.overWrite = 1;
    spec.settings.syncMode = 1;
    spec.settings.jourMode = 2;
    spec.noHelper = "CFaceFlowStat getComponentInstance ptr is NULL! \n";
    spec.setDBCfgFailed = "CFaceFlowStat setDBCfg failed %d\n";
    spec.setTableCfgFailed = "CFaceFlowStat setTableCfg failed : [%d] \n";
    spec.startFailed = "CObjectCfDBOpt start failed : [%d] \n";
    return spec;
}

}  // namespace

int IFaceFlowStat::reservedOperation6() {
    Infra::setLastError(0x10030010);
    return 0;
}

void registerFaceFlowStatFactory() {
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    static CFaceFlowStatFactory* factory = nullptr;
    if (factory == nullptr) factory = new CFaceFlowStatFactory;  // process lifetime
}

namespace {
// The support level the product definition gave when it was read last (the instance is made on
// it): the capabilities answer it without reading the definition again.
std::atomic<int> s_faceFlowStatSupport{0};
}  // namespace

int CFaceFlowStat::supportLevel() {
    Json::Value pd;
    CAppDefinition::instance()->getValue("IPCFaceFlowStat", pd);
    int level = 0;
    if (jsonBool(jsonMember(pd, "SupportDetection"))) level = 1;
    if (jsonBool(jsonMember(pd, "SupportRecognition"))) level = 3;
    APP_INFO("%s[%d][%s] faceFlowStatPD: %s.\n", __FILE__, __LINE__, __func__,
             jsonCompact(pd).c_str());
    s_faceFlowStatSupport = level;
    return level;
}

CFaceFlowStat* CFaceFlowStat::instance() {
    static std::mutex mutex;
    static CFaceFlowStat* service = nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    if (service == nullptr && supportLevel() != 0) {
        service = new CFaceFlowStat(Options());  // process lifetime
        APP_INFO("%s[%d][%s] %p.\n", __FILE__, __LINE__, __func__, static_cast<void*>(service));
    }
    return service;
}

CFaceFlowStat::CFaceFlowStat(Options options)
    : m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : std::function<std::time_t()>(&localClockSeconds)),
      m_channel(0),
      m_presetID(0),
      m_channelNum(1),
      m_interval(60),
      m_config(Json::nullValue),
      m_osdChanged(false),
      m_recordsDirty(false),
      m_statementsDirty(false),
      m_passerBy(false),
      m_beforeFaceStat(-1),
      m_showDB("face flow", showFolderTexts()),
      m_nextToken(1),
      m_serving(false),
      m_threads({CStatThreads::Worker{[this] { updatePass(); }, [this] { return m_interval; },
                                      "UpdateThread", "appinfo createThread", "appinfo m_isexport",
                                      "m_thread createThread fail"},
                 CStatThreads::Worker{[this] { osdPass(); }, [] { return 2; },
                                      "FaceOsdUpdateThread", "appinfo createOsdThread",
                                      "appinfo m_isexport", "m_osdThread createThread fail"}}) {
    for (auto& t : m_sceneType) t = 0;
    for (auto& f : m_osdEnable) f = false;
    if (Platform::videoChannelCount() > 0)
        m_channelNum = std::min(Platform::videoChannelCount(), static_cast<int>(channels));
    initDB();
    Json::Value pd;
    CAppDefinition::instance()->getValue("IPCFaceFlowStat", pd);
    const int interval = jsonInt(jsonMember(pd, "FlowStatInterval"));
    if (interval > 60) m_interval = interval;
    m_configMgr = Platform::configMgr();
    if (m_configMgr) {
        registerDefaults();
        getDefConfig();
        m_configMgr->attachVerifyProc("FaceFlowStat", &CFaceFlowStat::onVerifyConfigFaceStat, this);
        m_configMgr->attach("FaceFlowStat",
                            AppIntelli::IExtConfigMgr::Proc(&CFaceFlowStat::onConfigFaceStat, this),
                            this);
        m_configMgr->attach("Language",
                            AppIntelli::IExtConfigMgr::Proc(&CFaceFlowStat::onConfigLanguage, this),
                            this);
    }
    auto relay = Component::getComponentInstance<AppIntelli::IRPCServerRelay>(
        Component::ClassID::local, Component::ServerInfo::none);
    if (relay) {
        APP_INFO("appinfo FaceFlowStat setServiceProc\n");
        m_serving = relay->setServiceProc(
            kService,
            [this](int, const std::string&, const std::string& method, const Json::Value& request,
                   const BPTool::CBinaryData&, Json::Value& reply,
                   BPTool::CBinaryData&) { return handleRequest(method, request, reply); });
    }
}

void CFaceFlowStat::getDefConfig() {
    Json::Value current;
    if (currentConfig(*m_configMgr, "FaceFlowStat", current)) {
        std::lock_guard<std::mutex> guard(m_configMutex);
        m_config = current;
        m_osdChanged = true;
    } else {
        APP_ERROR("%s[%d][%s]:getConfig VideoWidgetFaceStat error!\n", __FILE__, __LINE__,
                  __func__);
    }
    Json::Value global;
    if (currentConfig(*m_configMgr, "VideoAnalyseGlobal", global))
        onConfigVideoAnalyseGlobal(global);
    else
        APP_ERROR("%s[%d][%s]:getConfig VideoAnalyseGlobal error!\n", __FILE__, __LINE__, __func__);
}

CFaceFlowStat::~CFaceFlowStat() {
    if (m_configMgr) {
        m_configMgr->detachVerifyProc("FaceFlowStat", this);
        m_configMgr->detach("FaceFlowStat",
                            AppIntelli::IExtConfigMgr::Proc(&CFaceFlowStat::onConfigFaceStat, this),
                            this);
        m_configMgr->detach("Language",
                            AppIntelli::IExtConfigMgr::Proc(&CFaceFlowStat::onConfigLanguage, this),
                            this);
    }
    stop();
    m_threads.stopAndJoin();
    writeOsdDataToDB();
    releaseShowDB();
    if (m_statements) {
        writeStatementsToDB();
        stopStatementsDB();
    }
    if (m_serving) {
        auto relay = Component::getComponentInstance<AppIntelli::IRPCServerRelay>(
            Component::ClassID::local, Component::ServerInfo::none);
        APP_INFO("appinfo FaceFlowStat clearService\n");
        if (relay) relay->removeServiceProc(kService);
    }
}

Infra::CVersion CFaceFlowStat::getVersion() {
    return Infra::CVersion("Media::CFaceFlowStat", 1, 0, 0, "", __DATE__);
}

// ---- product definition ------------------------------------------------------------------------

const std::vector<int>& CFaceFlowStat::getChannelFaceKinds(int channel) {
    std::lock_guard<std::mutex> guard(m_kindsMutex);
    auto it = m_faceKinds.find(channel);
    if (it != m_faceKinds.end()) return it->second;
    Json::Value multi, single;
    CAppDefinition::instance()->getValue("MultiVideoAnalyse", multi);
    const Json::Value& list = jsonMember(multi, "VideoAnalyse");
    Json::Value entry;
    if (!list.empty()) {
        entry = jsonElement(list, static_cast<Json::ArrayIndex>(channel));
    } else {
        CAppDefinition::instance()->getValue("VideoAnalyse", single);
        entry = single;
    }
    std::vector<int> kinds;
    for (const Json::Value& scene : jsonMember(entry, "SupportedScene")) {
        const std::string name = jsonText(scene);
        if (name == "FaceDetection" || name == "PortraitDetect") kinds.push_back(1);
        if (name == "FaceAnalysis") kinds.push_back(2);
    }
    APP_DEBUG("channel=%d, FDRvec.size=%zu.\n", channel, kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i)
        APP_DEBUG("vec[%d][%u]=%d.\n", channel, static_cast<unsigned>(i), kinds[i]);
    return m_faceKinds[channel] = kinds;
}

int CFaceFlowStat::judgeBeforeFaceStat() {
    std::lock_guard<std::mutex> guard(m_kindsMutex);
    if (m_beforeFaceStat < 0) {
        Json::Value before;
        CAppDefinition::instance()->getValue("UpdateBeforeFaceStat", before);
        const std::string name = before.isString() ? before.asString() : std::string();
        m_beforeFaceStat = name.empty()                                            ? 0
                           : (name == "PortraitDetect" || name == "FaceDetection") ? 1
                                                                                   : 2;
    }
    return m_beforeFaceStat;
}

// ---- configuration ------------------------------------------------------------------------------

void CFaceFlowStat::registerDefaults() {
    Json::Value before;
    CAppDefinition::instance()->getValue("UpdateBeforeFaceStat", before);
    const std::string beforeName = before.isString() ? before.asString() : std::string();
    const int level = supportLevel();
    Json::Value defaults(Json::arrayValue);
    bool needEx = false;
    for (int ch = 0; ch < m_channelNum; ++ch) {
        if (!twoKinds(ch)) {
            Json::Value item = setDefaultOsdItem();
            item["ShowFaceDetection"] = true;
            item["ShowFaceRecognition"] = level == 3;
            item["ShowFaceRecognitionByRepeat"] = false;
            defaults.append(item);
            continue;
        }
        needEx = true;
        defaults.append(setDefaultExtConfig(ch, beforeName));
    }
    APP_INFO("setDefaultAndConfig FaceFlowStat:%s\n", jsonCompact(defaults).c_str());
    m_configMgr->setDefaultAndConfig("FaceFlowStat", defaults, Json::Value());
    APP_INFO("needEx:%d\n", needEx ? 1 : 0);
    if (!needEx) return;
    // Elements of the older one-kind form move into the element of their class (the previous
    // face scene's, also when the product names none).
    if (!before.isNull() && beforeName.empty()) return;
    convertOldConfig(defaults);
}

// The two-kind element of a channel: the previous face scene's class (FaceDetection when the
// product names none) with the channel's other kinds in "ExtraOther".
Json::Value CFaceFlowStat::setDefaultExtConfig(int ch, const std::string& beforeName) {
    if (beforeName.empty()) {
        Json::Value item = classItem("FaceDetection");
        item["ShowFaceRecognition"] = false;
        item["ExtraOther"].append(classItem("FaceAnalysis"));
        return item;
    }
    const char* own = judgeBeforeFaceStat() == 1 ? "FaceDetection" : "FaceAnalysis";
    Json::Value item = classItem(own);
    for (int kind : getChannelFaceKinds(ch)) {
        const char* cls = kind == 1 ? "FaceDetection" : "FaceAnalysis";
        if (std::strcmp(cls, own) != 0) item["ExtraOther"].append(classItem(cls));
    }
    return item;
}

void CFaceFlowStat::convertOldConfig(const Json::Value& defaults) {
    Json::Value current;
    if (!currentConfig(*m_configMgr, "FaceFlowStat", current) || !current.isArray()) return;
    bool converted = false;
    Json::Value next = defaults;
    for (Json::ArrayIndex i = 0; i < current.size() && i < next.size(); ++i) {
        const Json::Value& old = current[i];
        if (!old.isObject()) continue;
        if (jsonHas(old, "ExtraOther")) {
            next[i] = old;
            continue;
        }
        const char* cls = judgeBeforeFaceStat() == 1 ? "FaceDetection" : "FaceAnalysis";
        Json::Value* target = jsonText(jsonMember(next[i], "Class")) == cls ? &next[i] : nullptr;
        for (Json::Value& extra : next[i]["ExtraOther"])
            if (target == nullptr && jsonText(jsonMember(extra, "Class")) == cls) target = &extra;
        if (target == nullptr) {
            // A one-kind channel beside a two-kind one: its element has no class to move into
            // and stays as the user set it.
            next[i] = old;
            continue;
        }
        for (const std::string& name : old.getMemberNames()) (*target)[name] = old[name];
        (*target)["Class"] = cls;
        converted = true;
    }
    if (converted) m_configMgr->setDefaultAndConfig("FaceFlowStat", Json::Value(), next);
}

void CFaceFlowStat::onVerifyConfigFaceStat(const Json::Value& config, int& result) {
    APP_INFO("appinfo CFaceFlowStat::onVerifyConfigFaceStat config:%s\n",
             jsonCompact(config).c_str());
    const Json::Value& first = jsonElement(config, 0);
    if (config.isArray() && !config.empty() && jsonMember(first, "EncodeBlend").isBool() &&
        jsonMember(first, "ShowFaceRecognition").isBool() &&
        jsonMember(first, "ShowFaceDetection").isBool())
        return;
    APP_INFO("appinfo %s[%d][%s] error!\n", __FILE__, __LINE__, __func__);
    result |= 0x20;
}

void CFaceFlowStat::onConfigFaceStat(const char*, const std::shared_ptr<Json::Value>& config) {
    APP_INFO("appinfo onConfigFaceStat m_channel:%u config:%s\n",
             static_cast<unsigned>(m_channel.load()),
             config ? jsonCompact(*config).c_str() : "null");
    {
        std::lock_guard<std::mutex> guard(m_configMutex);
        if (config && !config->isNull() && *config != m_config) m_config = *config;
    }
    recomputeOsdFlags();
    updateAllScenesOsd(false);
    switchTimer();
}

void CFaceFlowStat::onConfigLanguage(const char*, const std::shared_ptr<Json::Value>&) {
    updateAllScenesOsd(false);
    switchTimer();
}

void CFaceFlowStat::onConfigVideoAnalyseGlobal(const Json::Value& config) {
    APP_INFO("CFaceFlowStat::onConfigVideoAnalyseGlobal enter, config:%s\n",
             jsonCompact(config).c_str());
    for (int ch = 0; ch < m_channelNum; ++ch) {
        const Json::Value& scene =
            jsonMember(jsonElement(config, static_cast<Json::ArrayIndex>(ch)), "Scene");
        std::vector<std::string> names;
        for (const Json::Value& n : jsonMember(scene, "TypeList")) names.push_back(jsonText(n));
        const std::string type = jsonText(jsonMember(scene, "Type"));
        if (!type.empty()) names.push_back(type);
        m_sceneType[ch] = 0;
        for (const std::string& name : names) {
            if (name != "FaceAnalysis" && name != "FaceRecognition" && name != "FaceDetection")
                continue;
            m_channel = ch;
            m_sceneType[ch] = name == "FaceDetection" ? 1 : 2;
            break;
        }
        APP_DEBUG("m_sceneType[%d]=%d\n", ch, m_sceneType[ch].load());
    }
    recomputeOsdFlags();
    updateAllScenesOsd(false);
    switchTimer();
}

Json::Value CFaceFlowStat::getChannelOsdConfig(int channel) {
    Json::Value element;
    {
        std::lock_guard<std::mutex> guard(m_configMutex);
        element = jsonElement(m_config, static_cast<Json::ArrayIndex>(channel));
    }
    if (!twoKinds(channel)) return element;
    const char* cls = m_sceneType[channel] == 1 ? "FaceDetection" : "FaceAnalysis";
    if (jsonText(jsonMember(element, "Class")) == cls) return element;
    for (const Json::Value& extra : jsonMember(element, "ExtraOther"))
        if (jsonText(jsonMember(extra, "Class")) == cls) return extra;
    return Json::Value();
}

bool CFaceFlowStat::isOsdEnabled(int channel) {
    const Json::Value element = getChannelOsdConfig(channel);
    return jsonBool(jsonMember(element, "EncodeBlend")) &&
           (jsonBool(jsonMember(element, "ShowFaceDetection")) ||
            jsonBool(jsonMember(element, "ShowFaceRecognition")) ||
            jsonBool(jsonMember(element, "ShowFaceRecognitionByRepeat")));
}

void CFaceFlowStat::recomputeOsdFlags() {
    for (int ch = 0; ch < channels; ++ch) m_osdEnable[ch] = ch < m_channelNum && isOsdEnabled(ch);
}

// ---- counting -----------------------------------------------------------------------------------

bool CFaceFlowStat::process(int channel, int presetID, const std::string& scene) {
    APP_INFO("CFaceFlowStat::process enter, channel:%d, presetID:%d, scene.c_str()=%s\n", channel,
             presetID, scene.c_str());
    if (channel < 0 || channel >= channels) return false;
    // Counts not yet stored are stored before the day counts are read again, so a business
    // that starts anew does not lose them.
    writeOsdDataToDB();
    m_channel = channel;
    m_presetID = presetID;
    m_sceneType[channel] = scene == "FaceDetection"                                  ? 1
                           : (scene == "FaceRecognition" || scene == "FaceAnalysis") ? 2
                                                                                     : 0;
    recomputeOsdFlags();
    readOsdDataFromDB();
    updateAllScenesOsd(false);
    switchTimer();
    return true;
}

bool CFaceFlowStat::addFaceFlowCount(int count, int kind) {
    FaceFlowInfo info{m_channel.load(), count, kind, 0};
    return addFaceFlowInfo(info);
}

bool CFaceFlowStat::addFaceFlowInfo(const FaceFlowInfo& info) {
    if (info.count == 0 || info.channel < 0 || info.channel >= channels) return false;
    const uint32_t n = static_cast<uint32_t>(info.count);
    const int before = judgeBeforeFaceStat();
    const int type = m_sceneType[info.channel];
    const bool two = twoKinds(info.channel);
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        FaceFlowRecord& r = m_records[info.channel][m_presetID];
        if (r.dayStart == 0) r.dayStart = today();
        // Which counter a report feeds on a channel that offers both face scenes.
        enum Target { none, det, rec, det2 } kind0 = det, kind1 = rec, other = none;
        if (two) {
            if (type == 0 && before != 0) {
                kind0 = kind1 = other = none;
            } else if ((before == 1 && type == 2) || (before == 0 && type != 1)) {
                kind0 = before == 1 ? det2 : det;
            } else if (before == 1 && type == 1) {
                kind0 = kind1 = other = det;
            } else if ((before == 2 && type == 1) || (before == 0 && type == 1)) {
                kind0 = kind1 = other = det2;
            }
        }
        const Target target = info.kind == 0 ? kind0 : info.kind == 1 ? kind1 : other;
        if (target == det) r.det += n;
        if (target == rec) r.rec += n;
        if (target == det2) r.det2 += n;
        APP_DEBUG("faceFlowData=[%d, %d, %d]..\n", r.det, r.rec, r.det2);
    }
    m_recordsDirty = true;
    if (m_osdEnable[info.channel]) m_osdChanged = true;
    return true;
}

bool CFaceFlowStat::clearOSD(int channel) {
    APP_INFO("CFaceFlowStat::clearOSD\n");
    if (channel < 0 || channel >= channels) return true;
    const int before = judgeBeforeFaceStat();
    const int type = m_sceneType[channel];
    const bool two = twoKinds(channel);
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        FaceFlowRecord& r = m_records[channel][m_presetID];
        if (!two) {
            r.det = r.rec = r.repeat = r.det2 = 0;
        } else if (type == 2 && before == 1) {
            r.rec = r.repeat = r.det2 = 0;
        } else if (type == 1 && before == 1) {
            r.det = 0;
        } else if (type == 2) {
            r.det = r.rec = r.repeat = 0;
        } else if (type == 1) {
            r.det2 = 0;
        }
        r.dayStart = today();
    }
    m_recordsDirty = true;
    m_osdChanged = true;
    return true;
}

// A new day clears every counter of the record: a clear of the running scene's counters alone
// would carry the other face scene's counts of the day before into the new day.
void CFaceFlowStat::clearDay(int channel, int preset) {
    APP_INFO("CFaceFlowStat::clearOSD\n");
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        FaceFlowRecord& r = m_records[channel][preset];
        r.det = r.rec = r.repeat = r.det2 = 0;
        r.dayStart = today();
    }
    m_recordsDirty = true;
    m_osdChanged = true;
}

CFaceFlowStat::FaceFlowRecord CFaceFlowStat::record(int channel) {
    std::lock_guard<std::mutex> guard(m_dataMutex);
    return m_records[channel][m_presetID];
}

bool CFaceFlowStat::getCaps(FaceFlowCaps& caps) {
    APP_INFO("CFaceFlowStat::getCaps\n");
    std::memset(&caps, 0, sizeof caps);
    caps.support = static_cast<uint8_t>(s_faceFlowStatSupport.load());
    APP_INFO("CFaceFlowStat::sm_faceFlowStatPD.support=%d ...\n", caps.support);
    return true;
}

bool CFaceFlowStat::handleRequest(const std::string& method, const Json::Value& request,
                                  Json::Value& reply) {
    APP_INFO("appinfo faceFlowStatFunc %s %s %s\n", kService, method.c_str(),
             jsonCompact(request).c_str());
    if (method == "getCaps") {
        FaceFlowCaps caps;
        getCaps(caps);
        reply["Caps"]["Support"] = caps.support;
    } else if (method == "clearOSD") {
        clearOSD(m_channel);
    }
    return true;
}

// ---- overlay ------------------------------------------------------------------------------------

std::string CFaceFlowStat::getFaceFlowStatTitleString(int channel) {
    if (channel < 0 || channel >= channels) return std::string();
    const int type = m_sceneType[channel];
    if (type != 1 && type != 2) return std::string();
    const Json::Value element = getChannelOsdConfig(channel);
    if (!jsonBool(jsonMember(element, "EncodeBlend"))) return std::string();
    const FaceFlowRecord r = record(channel);
    const int before = judgeBeforeFaceStat();
    uint32_t shown = r.det;
    if (twoKinds(channel))
        shown = ((type == 2 && before != 1) || (type == 1 && before == 1)) ? r.det : r.det2;
    std::string text;
    auto piece = [&text](const char* key, uint32_t n) {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "%s: %u|", Manager::CLocales::translate(key), n);
        text += buffer;
    };
    if (jsonBool(jsonMember(element, "ShowFaceDetection"))) piece("&FaceDetection", shown);
    if (jsonBool(jsonMember(element, "ShowFaceRecognition"))) piece("&FaceAnalysis", r.rec);
    if (jsonBool(jsonMember(element, "ShowFaceRecognitionByRepeat")))
        piece("&ivs.RepeatCount", r.repeat);
    if (!text.empty()) text.pop_back();
    APP_DEBUG("kind.size=%zu, type=%d, judgeBeforeFaceStat()=%d...\n",
              getChannelFaceKinds(channel).size(), type, before);
    return text;
}

void CFaceFlowStat::setOsd(int channel) {
    const std::string text = getFaceFlowStatTitleString(channel);
    APP_DEBUG("appdebug3 titles:%s\n", text.c_str());
    {
        std::lock_guard<std::mutex> guard(m_textMutex);
        if (text == m_lastText) {
            APP_DEBUG("appdebug3 osd text equal %s\n", text.c_str());
            return;
        }
        m_lastText = text;
    }
    sendOverlayText(static_cast<unsigned>(channel), kFaceOsdKind, getChannelOsdConfig(channel),
                    text);
}

void CFaceFlowStat::updateAllScenesOsd(bool remove) {
    {
        std::lock_guard<std::mutex> guard(m_textMutex);
        m_lastText.clear();
    }
    APP_DEBUG("appdebug3 updateAllScenesOsd enter:%d\n", remove ? 1 : 0);
    for (int ch = 0; ch < m_channelNum; ++ch) {
        const int type = m_sceneType[ch];
        if (type != 1 && type != 2) continue;
        if (!remove && m_osdEnable[ch]) {
            setOsd(ch);
            continue;
        }
        sendOverlayText(static_cast<unsigned>(ch), kFaceOsdKind, Json::Value(), std::string());
    }
    APP_DEBUG("appdebug3 updateAllScenesOsd leave:%d\n", remove ? 1 : 0);
}

// ---- threads ------------------------------------------------------------------------------------

void CFaceFlowStat::switchTimer() {
    if (m_options.runThreads) m_threads.start();
}

bool CFaceFlowStat::stop() {
    APP_INFO("appinfo CFaceFlowStat::stop\n");
    m_osdChanged = false;
    m_threads.stopAndJoin();
    updateAllScenesOsd(true);
    return true;
}

void CFaceFlowStat::updatePass() {
    writeOsdDataToDB();
    if (m_passerBy) writeStatementsToDB();
}

void CFaceFlowStat::osdPass() {
    const uint64_t day = today();
    for (int ch = 0; ch < m_channelNum; ++ch) {
        bool stale;
        const int preset = m_presetID;
        {
            std::lock_guard<std::mutex> guard(m_dataMutex);
            auto c = m_records.find(ch);
            stale = c != m_records.end() && c->second.count(preset) != 0 &&
                    c->second[preset].dayStart / 86400 != day / 86400;
        }
        if (stale) clearDay(ch, preset);
    }
    if (!m_osdChanged.exchange(false)) return;
    for (int ch = 0; ch < m_channelNum; ++ch)
        if (m_osdEnable[ch] && (m_sceneType[ch] == 1 || m_sceneType[ch] == 2)) setOsd(ch);
}

// ---- the day counts -----------------------------------------------------------------------------

bool CFaceFlowStat::initDB() {
    Json::Value passerBy;
    CAppDefinition::instance()->getValue("SupportPasserBy", passerBy);
    for (Json::ArrayIndex i = 0;
         passerBy.isArray() && i < passerBy.size() && static_cast<int>(i) < m_channelNum; ++i)
        if (jsonMember(passerBy[i], "Support").isBool()) {
            m_passerBy = passerBy[i]["Support"].asBool();
            break;
        }
    createDBby1x();
    readOsdDataFromDB();
    if (m_passerBy) initStatementsDB();
    return true;
}

bool CFaceFlowStat::createDBby1x() {
    Json::Value cfg = flowTableHead(kShowTable, static_cast<unsigned>(m_channelNum * 20));
    for (const char* n : {"StartTime", "FaceDetectionFlow", "FaceRecognitionFlow", "PresetID",
                          "Channel", "Revert0", "Revert1"})
        addFlowColumn(cfg, n, "integer");
    for (int i = 2; i <= 9; ++i) addFlowColumn(cfg, "Revert" + std::to_string(i), "varchar");
    std::lock_guard<std::mutex> guard(m_showMutex);
    if (!m_showDB.open(m_options.directory, kShowFile, cfg)) {
        APP_ERROR("[%s:%s:%d] get DB fail: %s !\n", __FILE__, __func__, __LINE__, kShowFile);
        return false;
    }
    APP_INFO("m_pDBHelper creat success, dbName:%s\n", kShowFile);
    return true;
}

void CFaceFlowStat::releaseShowDB() {
    std::lock_guard<std::mutex> guard(m_showMutex);
    m_showDB.close();
}

bool CFaceFlowStat::initStatementsDB() {
    m_statements.reset(new CStatTable(statementsSpec(m_options.directory, m_channelNum)));
    return m_statements->open();
}

void CFaceFlowStat::stopStatementsDB() {
    m_statements->close();
}

bool CFaceFlowStat::readOsdDataFromDB() {
    const int preset = m_presetID;
    for (int ch = 0; ch < m_channelNum; ++ch) {
        FaceFlowRecord r;
        r.dayStart = today();
        {
            std::lock_guard<std::mutex> guard(m_showMutex);
            if (!m_showDB.isOpen()) {
                APP_ERROR("[%s:%s:%d] DB not init!\n", __FILE__, __func__, __LINE__);
                return false;
            }
            Json::Value cond(Json::objectValue);
            cond["PresetID"] = preset;
            cond["Channel"] = ch;
            Json::Value rows;
            if (m_showDB.findFile(cond) && m_showDB.findNextFile(rows, 1) && rows.isArray() &&
                !rows.empty()) {
                const Json::Value& row = rows[0];
                r.dayStart = static_cast<uint64_t>(jsonInt64(jsonMember(row, "StartTime")));
                r.det = jsonUInt(jsonMember(row, "FaceDetectionFlow"));
                r.rec = jsonUInt(jsonMember(row, "FaceRecognitionFlow"));
                r.det2 = jsonUInt(jsonMember(row, "Revert0"));
                r.repeat = jsonUInt(jsonMember(row, "Revert1"));
            }
        }
        std::lock_guard<std::mutex> guard(m_dataMutex);
        m_records[ch][preset] = r;
    }
    return true;
}

bool CFaceFlowStat::writeOsdDataToDB() {
    if (SpecialConfigTool::instance()->isEmmcDying()) {
        APP_WARN("Emmc Is Dying\n");
        return false;
    }
    const int channel = m_channel;
    const int preset = m_presetID;
    Json::Value row(Json::objectValue);
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        if (!m_recordsDirty.exchange(false)) return false;
        const FaceFlowRecord& r = m_records[channel][preset];
        row["StartTime"] = static_cast<Json::Int64>(r.dayStart);
        row["FaceDetectionFlow"] = r.det;
        row["FaceRecognitionFlow"] = r.rec;
        row["Revert0"] = r.det2;
        row["Revert1"] = r.repeat;
    }
    std::lock_guard<std::mutex> guard(m_showMutex);
    if (!m_showDB.isOpen()) {
        APP_ERROR("[%s:%s:%d] DB not init!\n", __FILE__, __func__, __LINE__);
        return false;
    }
    row["PresetID"] = preset;
    row["Channel"] = channel;
    Json::Value cond(Json::objectValue);
    cond["PresetID"] = preset;
    cond["Channel"] = channel;
    APP_DEBUG("write item:%s\n", jsonCompact(row).c_str());
    APP_DEBUG("query:%s\n", jsonCompact(cond).c_str());
    Json::Value rows;
    bool ok;
    if (!m_showDB.findFile(cond)) {
        APP_WARN("%s[%d][%s] query failed: %s\n", __FILE__, __LINE__, __func__,
                 jsonCompact(cond).c_str());
        return false;
    }
    if (m_showDB.findNextFile(rows, 1) && rows.isArray() && !rows.empty()) {
        APP_DEBUG("queryHelperPtr->get enter, result:%s\n", jsonCompact(rows[0]).c_str());
        Json::Value key(Json::objectValue);
        key["Id"] = rows[0]["Id"];
        ok = m_showDB.update(key, row);
        if (!ok) APP_WARN("[%s:%s:%d] update failed!\n", __FILE__, __func__, __LINE__);
    } else {
        APP_DEBUG("dbHelperPtr->insert enter\n");
        ok = m_showDB.insert(row);
        if (!ok) APP_WARN("%s[%d][%s] insert failed!\n", __FILE__, __LINE__, __func__);
    }
    m_showDB.flush();
    return ok;
}

// ---- the statements -----------------------------------------------------------------------------

bool CFaceFlowStat::addStatementsInfo(const Json::Value& report) {
    const Json::Value& channel = jsonMember(report, "Channel");
    const Json::Value& preset = jsonMember(report, "PresetID");
    if (!channel.isUInt() || !preset.isUInt() || channel.asUInt() >= channels) return false;
    const int ch = static_cast<int>(channel.asUInt());
    const int presetID = static_cast<int>(preset.asUInt());
    auto cell = [&report](int kind, int age, int sex) -> const Json::Value& {
        return jsonMember(jsonMember(jsonMember(jsonMember(report, kStatementKinds[kind]), "Age"),
                                     kAgeNames[age]),
                          kSexNames[sex]);
    };
    if (m_sceneType[ch] == 2) {
        {
            std::lock_guard<std::mutex> guard(m_dataMutex);
            FaceFlowRecord& r = m_records[ch][presetID];
            for (int age = 0; age < 7; ++age)
                for (int sex = 0; sex < 3; ++sex)
                    if (!cell(2, age, sex).isNull()) r.repeat += jsonUInt(cell(2, age, sex));
        }
        m_recordsDirty = true;
        m_osdChanged = true;
    }
    const uint64_t start = static_cast<uint64_t>(jsonInt64(jsonMember(report, "StartTime")));
    // The bucket is the report's local hour, kept as that hour's UTC seconds: in a zone half an
    // hour off, the UTC hour would fall across two local hours and no hour search would find it.
    Infra::CTime hour(start);
    hour.minute = 0;
    hour.second = 0;
    const uint64_t hourStart = hour.makeTime();
    std::lock_guard<std::mutex> guard(m_statementMutex);
    m_statementsDirty = true;
    StatementCounters& counters = m_buckets[std::make_pair(ch, presetID)][hourStart];
    for (int kind = 0; kind < 3; ++kind)
        for (int age = 0; age < 7; ++age)
            for (int sex = 0; sex < 3; ++sex)
                if (!cell(kind, age, sex).isNull())
                    counters[kind * 21 + sex * 7 + age] += jsonInt(cell(kind, age, sex));
    return true;
}

bool CFaceFlowStat::writeStatementsToDB() {
    if (SpecialConfigTool::instance()->isEmmcDying()) {
        APP_WARN("Emmc Is Dying\n");
        return false;
    }
    std::lock_guard<std::mutex> guard(m_statementMutex);
    if (!m_statementsDirty.exchange(false)) return false;
    const auto key = std::make_pair(m_channel.load(), m_presetID.load());
    auto found = m_buckets.find(key);
    if (found == m_buckets.end()) return true;
    bool written = false;
    for (const auto& hour : found->second) {
        for (int sex = 0; sex < 3; ++sex)
            for (int age = 0; age < 7; ++age) {
                const int fd = hour.second[sex * 7 + age], fr = hour.second[21 + sex * 7 + age],
                          repeat = hour.second[42 + sex * 7 + age];
                if (fd == 0 && fr == 0 && repeat == 0) continue;
                const int start = static_cast<int>(hour.first), end = start + 3599;
                char condition[256];
                std::snprintf(
                    condition, sizeof condition,
                    "StatementsPresetID=%d and StatementsChannel=%d and StatementsStartTime=%d and "
                    "StatementsEndTime=%d and StatementsSex=%d and StatementsAge=%d",
                    key.second, key.first, start, end, sex, age);
                StatementRow row{};
                const int n = queryStatementsData(condition, row);
                if (n == 1) {
                    row.fd += fd;
                    row.fr += fr;
                    row.repeat += repeat;
                    written = updateStatementsData(row) || written;
                } else if (n == 0) {
                    row = StatementRow{0,      start,      end,       fd,  fr,
                                       repeat, key.second, key.first, sex, age};
                    written = insertStatementsData(row) || written;
                }
            }
    }
    if (written) m_buckets.erase(found);
    return true;
}

int CFaceFlowStat::queryStatementsData(const std::string& condition, StatementRow& row) {
    int n = 0;
    const bool open = m_statements && m_statements->with([&](IDBHelper& db) {
        std::vector<ColCfg> cols(m_statements->columns().begin(),
                                 m_statements->columns().begin() + 10);
        for (ColCfg& c : cols) c.attr = 0;
        TablePtr t = table(cols.data(), static_cast<uint32_t>(cols.size()), 4,
                           "queryStatementsData statementsDataTable is NULL !\n",
                           "readOsdDataFromDBby2x osdDataTable setTableAttr is failed!\n");
        if (!t) return true;
        uint64_t session = 0;
        n = db.query(t.get(), kStatementsTable, condition.c_str(), session, nullptr, nullptr);
        db.resetSession(session);
        APP_DEBUG("find statements result count: %d\n", n);
        if (n < 0) APP_ERROR("%s  query data is falied : [%d] \n", kStatementsTable, n);
        if (n != 1) {
            APP_DEBUG("cannot find rows[%d], constr[%s]\n", n, condition.c_str());
            return true;
        }
        int v[10] = {0};
        for (uint32_t c = 0; c < 10; ++c) t->getData(c, 0, v[c]);
        row = StatementRow{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
        return true;
    });
    if (!open) APP_ERROR("[%s:%s:%d] DB not init!\n", __FILE__, __func__, __LINE__);
    return n < 0 ? 0 : n;
}

bool CFaceFlowStat::updateStatementsData(const StatementRow& row) {
    std::vector<ColCfg> cols;
    std::vector<int> values;
    const std::pair<const char*, int> totals[] = {{"StatementsFDNum", row.fd},
                                                  {"StatementsFRNum", row.fr},
                                                  {"StatementsFRRepeatNum", row.repeat}};
    for (const auto& total : totals)
        if (total.second != 0) {
            cols.push_back(column(total.first, COL_TYPE_INTEGER));
            values.push_back(total.second);
        }
    if (cols.empty()) return m_statements && m_statements->isOpen();
    TablePtr t = table(cols.data(), static_cast<uint32_t>(cols.size()), 1);
    bool ok = static_cast<bool>(t);
    for (size_t i = 0; ok && i < values.size(); ++i)
        ok = t->appendData(static_cast<uint32_t>(i), values[i]);
    if (!ok) return false;
    char condition[256];
    std::snprintf(condition, sizeof condition,
                  "%s=%d and %s=%d and %s=%d and %s=%d and %s=%d and %s=%d", "StatementsChannel",
                  row.channel, "StatementsPresetID", row.preset, "StatementsSex", row.sex,
                  "StatementsAge", row.age, "StatementsStartTime", row.start, "StatementsEndTime",
                  row.end);
    return m_statements && m_statements->with([&](IDBHelper& db) {
        const int r = db.update(kStatementsTable, t.get(), condition, nullptr);
        if (r >= 1) return true;
        APP_ERROR("%s table modify data is falied : [%d] \n", kStatementsTable, r);
        APP_ERROR("modifyTableData failed!\n");
        return false;
    });
}

bool CFaceFlowStat::insertStatementsData(const StatementRow& row) {
    if (!m_statements) return false;
    const int values[9] = {row.start,  row.end,     row.fd,  row.fr, row.repeat,
                           row.preset, row.channel, row.sex, row.age};
    int64_t id = 0;
    return m_statements->insert(
        [&values](ITable& t) {
            for (uint32_t c = 0; c < 9; ++c)
                if (!t.appendData(c, values[c])) {
                    APP_ERROR("appendGroupData appendData groupName is falied!\n");
                    return false;
                }
            return true;
        },
        id, 9);
}

bool CFaceFlowStat::queryCountOpt(const std::string& expression, const std::string& condition,
                                  int64_t& value) {
    return m_statements &&
           m_statements->queryCount(expression.c_str(), condition.c_str(), value, nullptr);
}

// ---- the statements search ----------------------------------------------------------------------

namespace {

enum Bucket { hourBucket, dayBucket, monthBucket, yearBucket };

Infra::CTime fromSeconds(uint64_t s) {
    return Infra::CTime::fromCalendarSeconds(s);
}

uint64_t seconds(const Infra::CTime& t) {
    return Infra::CTime::calendarSeconds(t);
}

uint64_t monthStart(int year, int month) {
    return seconds(Infra::CTime(year, month, 1, 0, 0, 0));
}

uint64_t nextMonthStart(int year, int month) {
    return month == 12 ? monthStart(year + 1, 1) : monthStart(year, month + 1);
}

std::string text(uint64_t s) {
    char buffer[32] = {0};
    fromSeconds(s).format(buffer, "yyyy-MM-dd HH:mm:ss");
    return buffer;
}

}  // namespace

bool CFaceFlowStat::startFind(const Json::Value& request, uint32_t& token, uint64_t& total) {
    if (!m_statements || !m_statements->isOpen()) return false;
    const Json::Value& channel = jsonMember(request, "Channel");
    const Json::Value& presets = jsonMember(request, "PresetID");
    if (!jsonHas(request, "StartTime") || !jsonHas(request, "EndTime") || !channel.isInt() ||
        !presets.isArray()) {
        APP_ERROR("%s[%d][%s] invalid param! condition is %s\n", __FILE__, __LINE__, __func__,
                  jsonCompact(request).c_str());
        return false;
    }
    for (const Json::Value& p : presets)
        if (!p.isInt()) {
            APP_ERROR("%s[%d][%s] invalid param! condition is %s\n", __FILE__, __LINE__, __func__,
                      jsonCompact(request).c_str());
            return false;
        }
    const Json::Value& person = jsonMember(request, "Persion");
    const std::string sexName = jsonText(jsonMember(person, "Sex"));
    int sex = -1;
    for (int i = 0; i < 3; ++i)
        if (sexName == kSexNames[i]) sex = i;
    int age = -1;
    const Json::Value& ages = jsonMember(person, "Age");
    static const int bounds[7][2] = {{0, 0},   {1, 6},   {7, 13},  {14, 19},
                                     {20, 39}, {40, 59}, {60, 200}};
    if (ages.isArray() && ages.size() == 2 && ages[0].isInt() && ages[1].isInt())
        for (int i = 0; i < 7; ++i)
            if (ages[0].asInt() == bounds[i][0] && ages[1].asInt() == bounds[i][1]) age = i;
    {
        std::lock_guard<std::mutex> guard(m_searchMutex);
        if (m_searches.size() >= kMaxSearches) {
            m_searches.erase(m_searches.begin());
            APP_DEBUG("%s[%d][%s] m_conditionMap Count[%zu].\n", __FILE__, __LINE__, __func__,
                      m_searches.size());
        }
        token = m_nextToken++;
    }
    Infra::CTime start, end;
    if (!jsonMember(request, "StartTime").isString() ||
        !jsonMember(request, "EndTime").isString() ||
        !start.parse(request["StartTime"].asCString(), "yyyy-MM-dd HH:mm:ss") ||
        !end.parse(request["EndTime"].asCString(), "yyyy-MM-dd HH:mm:ss") || start > end ||
        start.year < 2000) {
        APP_ERROR("%s[%d][%s] invalid time!\n", __FILE__, __LINE__, __func__);
        return false;
    }
    uint64_t s = seconds(start), e = seconds(end);
    const uint64_t monthLength =
        nextMonthStart(start.year, start.month) - monthStart(start.year, start.month);
    Infra::CTime yearLater = start;
    yearLater.year += 1;
    Bucket bucket = yearBucket;
    if (s + 86400 >= e)
        bucket = hourBucket;
    else if (s + monthLength >= e)
        bucket = dayBucket;
    else if (seconds(yearLater) >= e)
        bucket = monthBucket;
    uint64_t buckets = 0;
    switch (bucket) {
        case hourBucket:
            s = s / 3600 * 3600;
            e = (end.minute == 0 && end.second == 0 && e > s) ? e - 1 : e / 3600 * 3600 + 3599;
            buckets = (e / 3600) - (s / 3600) + 1;
            break;
        case dayBucket:
            s = s / 86400 * 86400;
            e = e / 86400 * 86400 + 86399;
            buckets = (e + 1 - s) / 86400;
            break;
        case monthBucket:
            s = monthStart(start.year, start.month);
            e = nextMonthStart(end.year, end.month) - 1;
            buckets =
                static_cast<uint64_t>((end.year - start.year) * 12 + end.month - start.month + 1);
            break;
        case yearBucket:
            s = monthStart(start.year, 1);
            e = monthStart(end.year + 1, 1) - 1;
            buckets = static_cast<uint64_t>(end.year - start.year + 1);
            break;
    }
    total = buckets;
    std::string presetPart;
    if (presets.size() == 1) {
        presetPart = "StatementsPresetID=" + std::to_string(presets[0].asInt()) + " and ";
    } else if (presets.size() > 1) {
        presetPart = "(";
        for (Json::ArrayIndex i = 0; i < presets.size(); ++i)
            presetPart += (i ? " or " : "") + std::string("StatementsPresetID=") +
                          std::to_string(presets[i].asInt());
        presetPart += ") and ";
    }
    for (uint64_t b = 0; b < buckets; ++b) {
        const Infra::CTime at = fromSeconds(s);
        const uint64_t next = bucket == hourBucket    ? s + 3600
                              : bucket == dayBucket   ? s + 86400
                              : bucket == monthBucket ? nextMonthStart(at.year, at.month)
                                                      : monthStart(at.year + 1, 1);
        const uint64_t last = next - 1;
        // The buckets are local hours, days, months or years; the rows hold UTC seconds.
        std::string condition =
            presetPart + "StatementsChannel=" + std::to_string(channel.asInt()) +
            " and StatementsStartTime>=" + std::to_string(at.makeTime()) +
            " and StatementsEndTime<=" + std::to_string(fromSeconds(last).makeTime());
        if (sex >= 0) condition += " and StatementsSex=" + std::to_string(sex);
        if (age >= 0) condition += " and StatementsAge=" + std::to_string(age);
        const std::pair<const char*, const char*> sums[] = {
            {"StatementsFDNum", "FaceDetectCount"},
            {"StatementsFRNum", "FaceAnalysisCount"},
            {"StatementsFRRepeatNum", "RepeatCount"}};
        for (const auto& sum : sums) {
            int64_t v = 0;
            if (!queryCountOpt(std::string("sum(") + sum.first + ")", condition, v)) {
                APP_ERROR("queryCountOpt failed!\n");
                v = 0;
            }
            // Stored as it comes: a page read meanwhile sees the rows summed so far.
            std::lock_guard<std::mutex> guard(m_searchMutex);
            Json::Value& row = m_searches[token][static_cast<Json::ArrayIndex>(b)];
            row[sum.second] = static_cast<int>(v);
            row["StartTime"] = text(s);
            row["EndTime"] = text(last);
            row["Channel"] = channel;
            row["PresetID"] = presets;
        }
        s = next;
    }
    return true;
}

bool CFaceFlowStat::doFind(uint32_t token, uint64_t begin, uint64_t count, uint64_t& found,
                           Json::Value& rows) {
    APP_DEBUG("%s[%d][%s] start doFind!\n", __FILE__, __LINE__, __func__);
    if (!m_statements || !m_statements->isOpen()) return false;
    std::lock_guard<std::mutex> guard(m_searchMutex);
    auto it = m_searches.find(token);
    if (it == m_searches.end()) {
        APP_ERROR("%s[%d][%s] no such token %u.\n", __FILE__, __LINE__, __func__, token);
        return false;
    }
    const uint64_t n = it->second.size();
    if (begin >= n) {
        APP_ERROR("%s[%d][%s] begin number invalid %ld >= %u\n", __FILE__, __LINE__, __func__,
                  static_cast<long>(begin), static_cast<unsigned>(n));
        return false;
    }
    // Compared without the sum: a request's count near 2^64 would wrap begin + count.
    if (count > n - begin) {
        APP_ERROR("%s[%d][%s] begin(%ld) + count(%ld) > infoSize(%u)\n", __FILE__, __LINE__,
                  __func__, static_cast<long>(begin), static_cast<long>(count),
                  static_cast<unsigned>(n));
        count = n - begin;
    }
    bool allZero = true;
    for (uint64_t i = begin; i < begin + count; ++i) {
        const Json::Value& r = it->second[static_cast<Json::ArrayIndex>(i)];
        if (r["FaceAnalysisCount"].asInt() != 0 || r["FaceDetectCount"].asInt() != 0 ||
            r["RepeatCount"].asInt() != 0)
            allZero = false;
    }
    rows = Json::Value(Json::arrayValue);
    if (allZero) {
        found = 0;
        return true;
    }
    for (uint64_t i = begin; i < begin + count; ++i)
        rows.append(it->second[static_cast<Json::ArrayIndex>(i)]);
    found = count;
    APP_DEBUG("%s[%d][%s] doFind!\n", __FILE__, __LINE__, __func__);
    return true;
}

bool CFaceFlowStat::stopFind(uint32_t token) {
    std::lock_guard<std::mutex> guard(m_searchMutex);
    return m_searches.erase(token) > 0;
}

}  // namespace Intelli
}  // namespace Zorvan
