#include "app/config/FaceSnapShot.h"

#include "app/config/AppDefinition.h"
#include "app/config/ConfigLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/config/SizeFilter.h"
#include "app/config/ValueRefusal.h"
#include "app/config/ValueTables.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Zorvan {
namespace Intelli {

namespace {

const NameValue kSnapPolicies[] = {{"Realtime", 0},    {"Optimal", 1},  {"Quality", 2},
                                   {"Recognition", 3}, {"TripLine", 4}, {nullptr, 0}};
const NameValue kCutoutPolicies[] = {{"Original", 0},      {"Half", 1},      {"Whole", 2},
                                     {"Cephalothorax", 3}, {"Customize", 4}, {nullptr, 0}};
const NameValue kDirections[] = {{"LeftToRight", 0}, {"RightToLeft", 1}, {"Both", 2}, {nullptr, 0}};

int codeOf(const NameValue* table, const Json::Value& text) {
    if (!text.isString()) return -1;
    int index = getIndex(table, text.asString().c_str());
    return index >= 0 ? table[index].value : -1;
}

void freeDetectLine(FaceSnapStrategy& record) {
    if (record.detectLine == nullptr) return;
    freePolygonPoints(record.detectLine);
    std::free(record.detectLine);
    record.detectLine = nullptr;
}

const char* const kFaceClasses[] = {"FaceDetection", "FaceAnalysis", "PortraitDetect",
                                    "ObjectDetect", "OperateMonitor"};

// The item itself without "ExtraOther" (when it has a class), then its "ExtraOther" elements.
std::vector<Json::Value> flatten(const Json::Value& item) {
    std::vector<Json::Value> items;
    if (jsonHas(item, "Class")) {
        Json::Value self = item;
        self.removeMember("ExtraOther");
        items.push_back(self);
    }
    const Json::Value& extra = jsonMember(item, "ExtraOther");
    if (extra.isArray())
        for (const Json::Value& element : extra) items.push_back(element);
    return items;
}

void replaceBySameClass(Json::Value& item, const std::vector<Json::Value>& existing) {
    for (const Json::Value& candidate : existing) {
        if (jsonMember(candidate, "Class") == item["Class"]) {
            item = candidate;
            return;
        }
    }
}

// The values of an item that its strategy record holds as numbers: each scale of
// "CutoutCustomScale" (within the verify check's range when `ranges`, else any number a float
// holds) and every point of "DetectLine" on the 0..8191 grid. The first that is not is recorded
// under its path from `where` ("FaceSnapshot[0].ExtraOther[1]").
bool checkItemValues(const Json::Value& item, const std::string& where, bool ranges,
                     CValueRefusal& refusal) {
    struct Scale {
        const char* name;
        double min, max;
    } scales[] = {{"ImageWidthTimes", 1, 5}, {"FaceHeightTimes", 1, 2}, {"BodyHeightTimes", 0, 4}};
    const Json::Value& scale = jsonMember(item, "CutoutCustomScale");
    const std::string scalePath = memberPath(where, "CutoutCustomScale");
    for (const Scale& s : scales)
        checkNumber(jsonMember(scale, s.name), ranges ? s.min : -FLT_MAX, ranges ? s.max : FLT_MAX,
                    memberPath(scalePath, s.name), refusal);
    checkGridPoints(jsonMember(item, "DetectLine"), memberPath(where, "DetectLine"), refusal);
    return !refusal.refused();
}

bool scaleCheck(const Json::Value& item) {
    if (!jsonHas(item, "CutoutCustomScale")) return false;
    const Json::Value& scale = item["CutoutCustomScale"];
    const double width = jsonReal(jsonMember(scale, "ImageWidthTimes"));
    const double face = jsonReal(jsonMember(scale, "FaceHeightTimes"));
    const double body = jsonReal(jsonMember(scale, "BodyHeightTimes"));
    if (width < 1 || width > 5 || face < 1 || face > 2 || body < 0 || body > 4) {
        CONFIG_WARN("CutoutCustomScale out of Range!\n");
        return false;
    }
    return true;
}

// Carries an older single-class configuration over into the default's layout.
void synchronise(Json::Value& def, const Json::Value& current, const std::string& update,
                 bool& changed) {
    if (current.isArray()) {
        for (Json::ArrayIndex i = 0; i < current.size(); ++i) {
            Json::Value* element = jsonMakeElement(def, i);
            if (element != nullptr) synchronise(*element, current[i], update, changed);
        }
        return;
    }
    if (!current.isObject()) return;
    const Json::Value& ownExtra = jsonMember(current, "ExtraOther");
    const Json::Value& defExtra = jsonMember(def, "ExtraOther");
    if (ownExtra.isArray() && ownExtra.size() == (defExtra.isArray() ? defExtra.size() : 0)) return;
    if (update.empty()) return;
    changed = true;
    if (!def.isObject()) return;
    if (jsonText(jsonMember(def, "Class")) == update) {
        for (const std::string& name : current.getMemberNames()) def[name] = current[name];
        return;
    }
    if (!jsonMember(def, "ExtraOther").isArray()) return;
    for (Json::Value& element : def["ExtraOther"]) {
        if (!element.isObject() || jsonText(jsonMember(element, "Class")) != update) continue;
        for (const std::string& name : current.getMemberNames()) element[name] = current[name];
    }
}

}  // namespace

// ---- CSnapStrategySignal ----

CSnapStrategySignal::~CSnapStrategySignal() {
    {
        std::lock_guard<std::mutex> guard(m_signalsLock);
        m_signals.clear();
    }
    std::lock_guard<std::mutex> guard(m_strategiesLock);
    for (auto& entry : m_strategies) freeDetectLine(entry.second);
    m_strategies.clear();
}

int CSnapStrategySignal::attach(const std::string& className, const Proc& proc) {
    std::lock_guard<std::mutex> guard(m_signalsLock);
    std::unique_ptr<Signal>& signal = m_signals[className];
    if (!signal) signal.reset(new Signal(64));
    return signal->attach(proc);
}

int CSnapStrategySignal::detach(const std::string& className, const void* id) {
    std::lock_guard<std::mutex> guard(m_signalsLock);
    auto it = m_signals.find(className);
    if (it == m_signals.end()) return -1;
    int result = it->second->detach(id, false);
    m_signals.erase(it);
    return result;
}

void CSnapStrategySignal::getSnapStrategy(const std::string& className, FaceSnapStrategy* out) {
    if (out == nullptr) return;
    std::lock_guard<std::mutex> guard(m_strategiesLock);
    if (m_strategies.empty()) return;
    if (m_strategies.size() == 1) {
        *out = m_strategies.begin()->second;
        return;
    }
    auto it = m_strategies.find(className);
    if (it == m_strategies.end()) {
        CONFIG_WARN("curScene = %s, m_snapStrategy not exist. use default\n", className.c_str());
        it = m_strategies.begin();
    }
    *out = it->second;
}

void CSnapStrategySignal::setSnapStrategy(const std::string& className,
                                          const FaceSnapStrategy& record) {
    std::map<std::string, FaceSnapStrategy> copy;
    {
        std::lock_guard<std::mutex> guard(m_strategiesLock);
        auto it = m_strategies.find(className);
        const bool had = it != m_strategies.end();
        if (had && it->second.snapMode == snapModeTripLine) freeDetectLine(it->second);
        m_strategies[className] = record;
        CONFIG_INFO(had ? "update className=%s facesnapshot[snapmode=%d, cutmode=%d].\n"
                        : "add className=%s facesnapshot[snapmode=%d, cutmode=%d].\n",
                    className.c_str(), record.snapMode, record.cutoutMode);
        copy = m_strategies;
    }
    std::lock_guard<std::mutex> guard(m_signalsLock);
    auto signal = m_signals.find(className);
    if (signal == m_signals.end() || copy.empty()) return;
    const FaceSnapStrategy* chosen = nullptr;
    if (copy.size() == 1) {
        chosen = &copy.begin()->second;
    } else {
        auto own = copy.find(className);
        if (own != copy.end()) {
            chosen = &own->second;
            CONFIG_INFO("signal className=%s facesnapshot[snapmode=%d, cutmode=%d].\n",
                        className.c_str(), chosen->snapMode, chosen->cutoutMode);
        } else {
            CONFIG_WARN("strScene = %s, m_snapStrategy not exist. use default\n",
                        className.c_str());
            chosen = &copy.begin()->second;
        }
    }
    (*signal->second)(chosen);
}

// ---- CFaceSnapShot ----

INorShareCfg* createFaceSnapShot() {
    return new CFaceSnapShot;
}

CFaceSnapShot::CFaceSnapShot()
    : m_config(std::make_shared<Json::Value>()),
      m_configMgr(Platform::configMgr()),
      m_channelCount(Platform::videoChannelCount()) {
    // Without the platform's configuration component the object stays unusable: every operation
    // is a logged no-op (the framework's fatal assertion is not taken for a missing component).
    if (!m_configMgr) CONFIG_ERROR("m_pIConfigManager is null, FaceSnapshot unusable\n");
    for (int c = 0; c < m_channelCount; ++c) m_signals.push_back(new CSnapStrategySignal(c));
}

CFaceSnapShot::~CFaceSnapShot() {
    for (CSnapStrategySignal* signal : m_signals) delete signal;
}

void* CFaceSnapShot::getInterface(int id, unsigned index) {
    if (id != snapStrategySignalId || index >= m_signals.size()) return nullptr;
    return static_cast<ISnapStrategySignal*>(m_signals[index]);
}

namespace {
// Room for 16 channels; a device that reports more gets no classes for the others.
const int kClassChannels = 16;
struct FaceSnapClasses {
    std::mutex mutex;
    bool computed[kClassChannels] = {};
    std::vector<std::string> classes[kClassChannels];
};
FaceSnapClasses& faceSnapClasses() {
    static FaceSnapClasses lists;  // kept for the process's life
    return lists;
}
}  // namespace

const std::vector<std::string>& CFaceSnapShot::getFaceSnapClasses(int channel) {
    static const std::vector<std::string> none;
    if (channel < 0 || channel >= kClassChannels) return none;
    FaceSnapClasses& lists = faceSnapClasses();
    // One guard for every channel: concurrent first uses never compute a list twice at once.
    std::lock_guard<std::mutex> guard(lists.mutex);
    std::vector<std::string>& classes = lists.classes[channel];
    if (lists.computed[channel]) return classes;
    lists.computed[channel] = true;
    CAppDefinition* pd = CAppDefinition::instance();
    Json::Value analyse;
    Json::Value multi;
    pd->getValue("MultiVideoAnalyse", multi);
    if (!multi.isNull() && !multi.empty())
        analyse = jsonElement(jsonMember(multi, "VideoAnalyse"), channel);
    else
        pd->getValue("VideoAnalyse", analyse);
    const Json::Value& scenes = jsonMember(analyse, "SupportedScene");
    if (!scenes.isArray()) return classes;
    for (const Json::Value& scene : scenes) {
        if (!scene.isString()) continue;
        for (const char* face : kFaceClasses) {
            if (scene.asString() == face) {
                classes.push_back(face);
                CONFIG_INFO("channel=%d, avec[i]=%s..\n", channel, face);
            }
        }
    }
    return classes;
}

void CFaceSnapShot::forgetFaceSnapClasses() {
    FaceSnapClasses& lists = faceSnapClasses();
    std::lock_guard<std::mutex> guard(lists.mutex);
    for (int c = 0; c < kClassChannels; ++c) {
        lists.computed[c] = false;
        lists.classes[c].clear();
    }
}

void CFaceSnapShot::defaultItem(Json::Value& item) {
    const std::string cls = jsonText(jsonMember(item, "Class"));
    const bool optimal = cls == "PortraitDetect" || cls == "FaceDetection" || cls == "FaceAnalysis";
    item["SnapPolicy"] = optimal ? "Optimal" : "Realtime";
    item["CutoutPolicy"] = "Cephalothorax";
    item["OptimalTime"] = 3;
    item["OptimalType"] = 0;
    item["IntervalFrmCnt"] = 5;
    item["CutoutCustomScale"]["ImageWidthTimes"] = 3.0;
    item["CutoutCustomScale"]["FaceHeightTimes"] = 2.0;
    item["CutoutCustomScale"]["BodyHeightTimes"] = 1.0;
    Json::Value line(Json::arrayValue);
    line[0][0] = 2730;
    line[0][1] = 4096;
    line[1][0] = 5460;
    line[1][1] = 4096;
    item["DetectLine"] = line;
    item["Direction"] = "Both";
}

void CFaceSnapShot::init() {
    CONFIG_DEBUG("CFaceSnapShot::init\n");
    if (!m_configMgr) return;
    Json::Value existing;
    m_configMgr->getConfigValue("FaceSnapshot", existing);
    CAppDefinition* pd = CAppDefinition::instance();
    Json::Value updateBefore;
    pd->getValue("UpdateBeforeFaceStat", updateBefore);
    CONFIG_DEBUG("updateBeforeFaceStat = %s...\n", jsonStyled(updateBefore).c_str());
    const std::string update = jsonText(updateBefore);
    Json::Value face;
    pd->getValue("FaceAnalysis", face);
    const bool snapNumber = jsonBool(jsonMember(face, "SupportSetSnpNumber"));
    CONFIG_INFO("FaceSnapshot default config not found. Generating a new one.\n");

    Json::Value def(Json::arrayValue);
    bool several = false;
    for (int c = 0; c < m_channelCount; ++c) {
        const std::vector<Json::Value> flat = flatten(jsonElement(existing, c));
        const std::vector<std::string>& classes = getFaceSnapClasses(c);
        for (const std::string& cls : classes)
            CONFIG_INFO("channel=%d, avec[i]=%s..\n", c, cls.c_str());
        Json::Value& item = def[c];
        item = Json::Value(Json::objectValue);
        if (classes.empty()) {
            item["Class"] = Json::Value();
            defaultItem(item);
        } else if (classes.size() == 1) {
            item["Class"] = classes[0];
            defaultItem(item);
            replaceBySameClass(item, flat);
        } else {
            const std::string primary = !update.empty() ? update : "FaceDetection";
            item["Class"] = primary;
            defaultItem(item);
            replaceBySameClass(item, flat);
            Json::ArrayIndex next = 0;
            for (const std::string& cls : classes) {
                if (cls == primary) continue;
                Json::Value extra(Json::objectValue);
                extra["Class"] = cls;
                defaultItem(extra);
                replaceBySameClass(extra, flat);
                item["ExtraOther"][next++] = extra;
            }
            several = true;
        }
        if (snapNumber && item.isObject()) item["FaceSnapNumber"] = 65535;
    }
    m_configMgr->setDefaultAndConfig("FaceSnapshot", def, Json::Value());
    if (!several) return;

    Json::Value registered;
    m_configMgr->getConfigValue("FaceSnapshot", registered);
    std::shared_ptr<Json::Value> current = std::make_shared<Json::Value>();
    m_configMgr->get("FaceSnapshot", current);
    bool changed = false;
    if (current) synchronise(registered, *current, update, changed);
    if (changed)
        m_configMgr->setDefaultAndConfig("FaceSnapshot", Json::Value(), registered);
    else
        CONFIG_INFO("donot needSyn cfgSnapConfig=%s.\n",
                    jsonStyled(current ? *current : Json::Value()).c_str());
}

void CFaceSnapShot::start() {
    CONFIG_DEBUG("appdebug3 CFaceSnapShot::start\n");
    if (!m_configMgr) return;
    std::shared_ptr<Json::Value> current = std::make_shared<Json::Value>();
    m_configMgr->get("FaceSnapshot", current);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_config = current ? current : std::make_shared<Json::Value>();
    }
    manageSnapStrategy();
    m_configMgr->attachVerifyProc(
        "FaceSnapshot", [this](const Json::Value& c, int& r) { onVerifyFaceSnapshot(c, r); }, this);
    m_configMgr->attach("FaceSnapshot", configProc(), this);
}

void CFaceSnapShot::stop() {
    if (!m_configMgr) return;
    m_configMgr->detachVerifyProc("FaceSnapshot", this);
    m_configMgr->detach("FaceSnapshot", configProc(), this);
}

AppIntelli::IExtConfigMgr::Proc CFaceSnapShot::configProc() {
    return AppIntelli::IExtConfigMgr::Proc(&CFaceSnapShot::onConfigChanged, this);
}

void CFaceSnapShot::onConfigChanged(const char*, const std::shared_ptr<Json::Value>& config) {
    onConfigFaceSnapshot(config);
}

void CFaceSnapShot::onConfigFaceSnapshot(std::shared_ptr<Json::Value> config) {
    CONFIG_INFO("CFaceSnapShot::onConfigFaceSnapshot enter\n");
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_config = config ? config : std::make_shared<Json::Value>();
    }
    manageSnapStrategy();
}

int CFaceSnapShot::manageSnapStrategy() {
    CONFIG_INFO("CFaceSnapShot::manageSnapStrategy enter\n");
    std::shared_ptr<Json::Value> config;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        config = m_config;
    }
    for (int c = 0; c < m_channelCount; ++c) {
        const Json::Value& item = jsonElement(*config, c);
        std::string cls = jsonText(jsonMember(item, "Class"));
        const std::vector<std::string>& classes = getFaceSnapClasses(c);
        if (classes.size() == 1 && !jsonHas(item, "Class")) cls = classes[0];
        const std::string where = memberPath("FaceSnapshot", static_cast<Json::ArrayIndex>(c));
        if (takesItem(item, where)) setSnapStrategyByCfg(item, c, cls);
        const Json::Value& extra = jsonMember(item, "ExtraOther");
        for (Json::ArrayIndex i = 0; extra.isArray() && i < extra.size(); ++i)
            if (takesItem(extra[i], memberPath(memberPath(where, "ExtraOther"), i)))
                setSnapStrategyByCfg(extra[i], c, jsonText(jsonMember(extra[i], "Class")));
    }
    return m_channelCount;
}

bool CFaceSnapShot::takesItem(const Json::Value& item, const std::string& where) {
    // A value the record cannot hold would make a strategy of a line through the corner or a
    // cut-out of no size: the item's class keeps the strategy it had.
    CValueRefusal refusal;
    if (checkItemValues(item, where, true, refusal)) return true;
    CONFIG_ERROR("apperror %s: the item is refused, its class keeps its snapshot strategy\n",
                 refusal.text().c_str());
    return false;
}

void CFaceSnapShot::setSnapStrategyByCfg(const Json::Value& item, int channel,
                                         const std::string& className) {
    CONFIG_INFO("[setSnapStrategyByCfg] className = %s,  cfg = %s...\n", className.c_str(),
                jsonStyled(item).c_str());
    FaceSnapStrategy record;
    std::memset(&record, 0, sizeof(record));
    const int snap = codeOf(kSnapPolicies, jsonMember(item, "SnapPolicy"));
    const int cutout = codeOf(kCutoutPolicies, jsonMember(item, "CutoutPolicy"));
    record.snapMode = static_cast<uint8_t>(snap < 0 ? 0 : snap);
    record.cutoutMode = static_cast<uint8_t>(cutout < 0 ? 0 : cutout);
    if (record.cutoutMode == 4 && jsonHas(item, "CutoutCustomScale")) {
        const Json::Value& scale = item["CutoutCustomScale"];
        record.imageWidthTimes = static_cast<float>(jsonReal(jsonMember(scale, "ImageWidthTimes")));
        record.faceHeightTimes = static_cast<float>(jsonReal(jsonMember(scale, "FaceHeightTimes")));
        record.bodyHeightTimes = static_cast<float>(jsonReal(jsonMember(scale, "BodyHeightTimes")));
    }
    const Json::Value& optimalTime = jsonMember(item, "OptimalTime");
    if (optimalTime.isIntegral())
        record.optimalTime = static_cast<uint16_t>(jsonInt64(optimalTime));
    const Json::Value& interval = jsonMember(item, "IntervalFrmCnt");
    if (interval.isIntegral())
        record.intervalFrameCount = static_cast<uint16_t>(jsonInt64(interval));
    const Json::Value& optimalType = jsonMember(item, "OptimalType");
    if (optimalType.isIntegral()) record.optimalType = static_cast<uint8_t>(jsonInt64(optimalType));
    const Json::Value& number = jsonMember(item, "FaceSnapNumber");
    if (number.isUInt()) record.faceSnapNumber = static_cast<uint16_t>(number.asUInt());
    if (record.snapMode == snapModeTripLine) {
        record.detectLine = static_cast<AlgPointArray*>(std::calloc(1, sizeof(AlgPointArray)));
        const Json::Value& line = jsonMember(item, "DetectLine");
        if (record.detectLine != nullptr && line.isArray())
            getPolygonPoints(record.detectLine, line);
        const int direction = codeOf(kDirections, jsonMember(item, "Direction"));
        if (direction >= 0) record.direction = static_cast<uint8_t>(direction);
    }
    CONFIG_INFO("SnapMode:%d CutoutMode:%d  OptimalTime %d OptimalType:%d, FaceSnapNumber:%d\n",
                record.snapMode, record.cutoutMode, record.optimalTime, record.optimalType,
                record.faceSnapNumber);
    if (channel >= 0 && static_cast<size_t>(channel) < m_signals.size())
        m_signals[channel]->setSnapStrategy(className, record);
    else
        freeDetectLine(record);
}

void CFaceSnapShot::onVerifyFaceSnapshot(const Json::Value& config, int& result) {
    if (config.isNull()) {
        CONFIG_WARN("CFaceSnapShot::onVerifyFaceSnapshot json is NULL!\n");
        result |= 0x20;
        return;
    }
    if (!config.isArray()) {
        CONFIG_WARN("CFaceSnapShot::onVerifyFaceSnapshot json is not Array!\n");
        result |= 0x20;
        return;
    }
    // A value that is no number, or a line point off the grid, is named before the range check.
    auto refused = [](const Json::Value& item, const std::string& where) {
        CValueRefusal refusal;
        if (checkItemValues(item, where, false, refusal)) return false;
        CONFIG_ERROR("apperror %s: the configuration is refused\n", refusal.text().c_str());
        return true;
    };
    for (int c = 0; c < m_channelCount; ++c) {
        const Json::Value& item = jsonElement(config, c);
        const std::string where = memberPath("FaceSnapshot", static_cast<Json::ArrayIndex>(c));
        if (refused(item, where) || !scaleCheck(item)) {
            result |= 0x20;
            return;
        }
        if (getFaceSnapClasses(c).size() <= 1) continue;
        const Json::Value& extra = jsonMember(item, "ExtraOther");
        if (!jsonMember(item, "Class").isString() || !extra.isArray()) {
            result |= 0x20;
            return;
        }
        if (extra.empty()) return;
        for (Json::ArrayIndex i = 0; i < extra.size(); ++i) {
            const Json::Value& element = extra[i];
            if (refused(element, memberPath(memberPath(where, "ExtraOther"), i)) ||
                !scaleCheck(element) || !jsonMember(element, "Class").isString()) {
                result |= 0x20;
                return;
            }
        }
    }
}

}  // namespace Intelli
}  // namespace Zorvan
