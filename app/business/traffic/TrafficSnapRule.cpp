#include "app/business/traffic/TrafficSnapRule.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/FrameworkLog.h"
#include "app/analyser/SDStorage.h"
#include "app/analyser/SnapServiceResponder.h"
#include "app/business/traffic/DataBaseManager.h"
#include "app/business/traffic/RecordManager.h"
#include "app/business/traffic/TrafficDataBase.h"
#include "app/business/traffic/TrafficPath.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/config/SDStorageManager.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

namespace {

std::atomic<unsigned> s_mailGroup{0};

const char* const kAppName = "Kestravo";

bool directoryExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(kv::cameraPath(path), ec);
}

// "Class" and "Code" of the task information as directory names.
bool taskComponent(const SnapTaskPtr& task, const char* key, std::string& out) {
    return makePathComponent(jsonText(jsonMember(task->getTaskInfo(), key)), out);
}

}  // namespace

ITrafficSnapRule::ITrafficSnapRule(const std::string& ruleName)
    : ISnapRule(ruleName),
      m_channelCount(0),
      m_sdStorage(CSDStorage::instance()),
      m_sdTrafficDataBase(nullptr),
      m_dataBaseManager(nullptr),
      m_sdStorageManager(nullptr),
      m_redundantBoxPositions{308, 312, 316, 320, 2410, 2412, 2414, 2416},
      m_recordSvr(localComponent<AppIntelli::IIntelliRecordSvr>()) {
    m_snapTimeOut = 30;
    if (m_recordSvr) m_recordSvr->initService();
    if (std::shared_ptr<IDevInfoMgr> devInfo = Platform::devInfoMgr())
        m_channelCount = devInfo->getVideoChannelCount();
    if (m_channelCount != 0) {
        m_sdTrafficDataBase = CSDTrafficDataBase::getInstance(0, ruleName);
        m_dataBaseManager = CDataBaseManager::instance();
    }
    m_sdStorageManager = CSDStorageManager::instance();
}

ITrafficSnapRule::~ITrafficSnapRule() {
    m_recordSvr = Component::TComPtr<AppIntelli::IIntelliRecordSvr>();
}

bool ITrafficSnapRule::init() {
    if (CDataBaseManager* manager = CDataBaseManager::instance())
        manager->onDatabaseCreate(getRuleName());
    return ISnapRule::init();
}

void ITrafficSnapRule::onSnapFinished(const Json::Value&, const Json::Value& result) {
    if (!result.isNull()) saveSnapResult(result);
}

bool ITrafficSnapRule::saveSnapResult(const Json::Value& result) {
    CDataBaseManager* manager = CDataBaseManager::instance();
    return manager != nullptr && manager->onInsertDataBase(getRuleName(), result);
}

bool ITrafficSnapRule::acceptEvent(const Json::Value& event) {
    const unsigned mark = jsonUInt(jsonMember(jsonMember(event, "Data"), "Mark"));
    return mark != 0 && mark != 7;
}

bool ITrafficSnapRule::isTaskComplete(const SnapTaskPtr& task) {
    Json::Value& complete = task->taskInfoAt("Complete");
    if (!jsonBool(complete) &&
        task->getFrameCount() == jsonUInt(jsonMember(task->getTaskInfo(), "CountInGroup"))) {
        complete = true;
        onTaskComplete(task);
    }
    return jsonBool(complete);
}

bool ITrafficSnapRule::onTaskComplete(const SnapTaskPtr&) {
    return true;
}

Json::Value ITrafficSnapRule::lastFrameEvent(const SnapTaskPtr& task) {
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    const size_t count = task->getFrameCount();
    if (count == 0 || !task->getFrameInfo(static_cast<unsigned>(count - 1), frame, context) ||
        !frame)
        return Json::Value();
    return *frame;
}

void ITrafficSnapRule::eraseTask(const SnapTaskPtr& task) {
    if (isRecordSvrMode()) {
        stopIntelliRecordSvr(task, lastFrameEvent(task));
    } else if (CRecordManager* records =
                   CRecordManager::getInstance(task->getSnapContext().channel)) {
        const uint32_t group = task->getHandler();
        if (records->isRecording(group)) records->stopGroupRecord(group);
        records->removeRecodeFile(group);
        records->eraseRecordTask(group);
    }
    ISnapRule::eraseTask(task);
}

bool ITrafficSnapRule::fillMailInfo(const SnapTaskPtr& task, const Json::Value& event,
                                    Json::Value& mailInfo) {
    const Json::Value& enable = jsonMember(jsonMember(event, "Paramter"), "MailEnable");
    if (!enable.isBool()) return false;
    mailInfo["MailEnable"] = enable;
    mailInfo["Index"] = jsonMember(event, "Index");
    mailInfo["Event"] = jsonMember(task->getTaskInfo(), "Code");
    mailInfo["GroupID"] = s_mailGroup.fetch_add(1);
    mailInfo["CountInGroup"] = jsonMember(jsonMember(event, "Data"), "CountInGroup");
    mailInfo["MailTimeout"] = 10;
    return true;
}

void ITrafficSnapRule::fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) {
    Json::Value event = lastFrameEvent(task);
    if (!event.isObject()) return;
    event.removeMember("Paramter");
    event.removeMember("ExtraData");
    event["Action"] = "Start";
    if (Json::Value* slot = jsonMakeElement(alarms, alarms.isArray() ? alarms.size() : 0))
        *slot = event;
}

void ITrafficSnapRule::registerWaitGroup(const SnapTaskPtr&, Json::Value& taskInfo) {
    CSnapServiceResponder::instance()->addWaitGroup(jsonUInt(jsonMember(taskInfo, "GroupID")),
                                                    getRegisterName(), 3600);
}

bool ITrafficSnapRule::isStartRecord(const SnapTaskPtr&, const Json::Value& event) {
    if (jsonUInt(jsonMember(jsonMember(event, "Data"), "IndexInGroup")) != 1) return false;
    APP_DEBUG("appdebug1 start record\n");
    return true;
}

void ITrafficSnapRule::startRecord(const SnapTaskPtr& task, const Json::Value& event) {
    startIntelliRecordSvr(task, event, m_sdTrafficDataBase);
}

void ITrafficSnapRule::onTaskFinished(const SnapTaskPtr& task, const Json::Value& event) {
    stopIntelliRecordSvr(task, event);
}

bool ITrafficSnapRule::reservedCheck() {
    return false;
}

bool ITrafficSnapRule::isRecordSvrMode() {
    return true;
}

bool ITrafficSnapRule::recordEnabled(const SnapTaskPtr& task) {
    const Json::Value& cfg = task->getContainerValue("RecordConfig");
    return jsonBool(jsonMember(cfg, "Enable")) || jsonBool(jsonMember(cfg, "UploadRecordEnable"));
}

void ITrafficSnapRule::startIntelliRecordSvr(const SnapTaskPtr& task, const Json::Value& event,
                                             CSDTrafficDataBase* database) {
    if (!recordEnabled(task)) {
        APP_ERROR("Record is not enable!\n");
        return;
    }
    const Json::Value cfg = task->getContainerValue("RecordConfig");
    std::string path;
    if (m_sdStorage == nullptr || !m_sdStorage->getSDcard(path)) {
        APP_WARN("appwarn There is no SD card.\n");
        return;
    }
    if (!formatSDFilePath(task, event, path, false)) {
        APP_WARN("appwarn formatSDFilePath failed !  eventInfo:%s \n", jsonStyled(event).c_str());
        return;
    }
    if (!directoryExists(path)) {
        if (m_sdStorageManager != nullptr) m_sdStorageManager->checkSpaceAndCleanup(database);
        std::error_code ec;
        std::filesystem::create_directories(kv::cameraPath(path), ec);
        if (!directoryExists(path)) {
            APP_WARN("appwarn makeDirectoryRecursively failed ! recPath[%s] \n", path.c_str());
            return;
        }
    }
    const std::string record = path + "/record.dav";
    if (!checkPathLength(record, "record")) return;
    uint32_t recordTime = task->getTimeOut();
    const Json::Value& intervals =
        jsonMember(task->getContainerValue("SceneSnapShotCfg"), "SingleInterval");
    if (intervals.isArray() && intervals.size() <= 1) recordTime = 1;
    task->taskInfoAt("PathToRecord") = record;
    Json::Value doc(Json::objectValue);
    doc["appName"] = kAppName;
    doc["channel"] = task->getSnapContext().channel;
    doc["path"] = record;
    doc["pts"] = jsonMember(jsonMember(event, "Data"), "UTC");
    doc["recordTime"] = recordTime;
    doc["splitRecord"] = true;
    doc["preRecord"] = jsonMember(cfg, "PreRecord");
    doc["afterRecord"] = jsonMember(cfg, "AfterRecord");
    doc["GroupID"] = jsonMember(task->getTaskInfo(), "GroupID");
    if (m_recordSvr) m_recordSvr->startRecordTask(doc);
}

void ITrafficSnapRule::stopIntelliRecordSvr(const SnapTaskPtr& task, const Json::Value& event) {
    if (!recordEnabled(task)) return;
    const Json::Value& cfg = task->getContainerValue("RecordConfig");
    Json::Value doc(Json::objectValue);
    doc["appName"] = kAppName;
    doc["channel"] = task->getSnapContext().channel;
    doc["pts"] = jsonMember(jsonMember(event, "Data"), "UTC");
    doc["splitRecord"] = true;
    doc["afterRecord"] = jsonMember(cfg, "AfterRecord");
    doc["GroupID"] = jsonMember(task->getTaskInfo(), "GroupID");
    if (m_recordSvr) m_recordSvr->stopRecordTask(doc);
}

int ITrafficSnapRule::getPicQuality(const Json::Value& config, int defaultQuality, int maxQuality,
                                    int minQuality) {
    if (!jsonHas(config, "PicCompressRate")) return defaultQuality;
    const int q = maxQuality - (100 - jsonInt(jsonMember(config, "PicCompressRate"))) / 2;
    if (q < minQuality) return minQuality;
    return q < maxQuality ? q : maxQuality;
}

bool ITrafficSnapRule::formatSDFilePath(const SnapTaskPtr& task, const Json::Value& event,
                                        std::string& path, bool create) {
    const Json::Value& data = jsonMember(event, "Data");
    const Json::Value& utc = jsonMember(data, "UTC");
    if (!utc.isUInt()) return false;
    std::string className, code, plate;
    if (!taskComponent(task, "Class", className) || !taskComponent(task, "Code", code))
        return false;
    const std::string text = jsonText(jsonMember(jsonMember(data, "Object"), "Text"));
    if (!makePathComponent(text, plate)) plate = std::string(text.size(), '_');
    Infra::CTime t(static_cast<uint64_t>(utc.asUInt()));
    char when[32];
    std::snprintf(when, sizeof when, "/%04d%02d%02d/%02d%02d%02d_", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    // The mount path comes without its separator: the directories stay inside the card.
    std::string formed = path;
    if (!formed.empty() && formed.back() != '/') formed += '/';
    formed += className + "/" + code + when + plate;
    if (!checkPathLength(formed, "snapshot directory")) return false;
    path = formed;
    if (!create) return true;
    if (directoryExists(path)) return true;
    if (m_sdStorageManager != nullptr)
        m_sdStorageManager->checkSpaceAndCleanup(m_sdTrafficDataBase);
    std::error_code ec;
    std::filesystem::create_directories(kv::cameraPath(path), ec);
    return directoryExists(path);
}

bool ITrafficSnapRule::checkSingleInterval(const SnapTaskPtr& task, const Json::Value& event) {
    const size_t n = task->getFrameCount();
    if (n == 0) return true;
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    if (!task->getFrameInfo(static_cast<unsigned>(n - 1), frame, context) || !frame) {
        APP_DEBUG("appdebug3 checkSingleInterval failed, get index[%d] FrameInfo failed\n",
                  static_cast<int>(n - 1));
        return false;
    }
    const Json::Value& intervals =
        jsonMember(task->getContainerValue("SceneSnapShotCfg"), "SingleInterval");
    if (!intervals.isArray() || n >= intervals.size()) {
        APP_DEBUG("appdebug3 checkSingleInterval failed, SingleInterval cfg invalid\n");
        return false;
    }
    const int last = jsonInt(jsonMember(jsonMember(*frame, "Data"), "UTC"));
    const int cur = jsonInt(jsonMember(jsonMember(event, "Data"), "UTC"));
    const int interval = jsonInt(intervals[static_cast<Json::ArrayIndex>(n)]);
    if (cur - last < interval) {
        APP_DEBUG("appdebug3 checkSingleInterval failed, index[%u] last[%d] cur[%d] interval[%d]\n",
                  static_cast<unsigned>(n), last, cur, interval);
        return false;
    }
    return true;
}

bool ITrafficSnapRule::dataBaseRecord(const SnapTaskPtr& task, const Json::Value& event,
                                      Json::Value& record, unsigned type, unsigned index) {
    if (m_sdTrafficDataBase == nullptr) {
        APP_WARN("appwarn m_pSDTrafficDataBase is NULL\n");
        return false;
    }
    std::string path;
    bool card = m_sdStorage != nullptr && m_sdStorage->getSDcard(path);
    if (!card) {
        APP_WARN("appwarn No SD card, file path is invalid.\n");
        path.clear();
    }
    // Without a card the path names no directory to make (nothing is made in the working one).
    if (!formatSDFilePath(task, event, path, card)) return false;
    const Json::Value& data = jsonMember(event, "Data");
    const Json::Value& info = task->getTaskInfo();
    record["Type"] = type;
    record["IndexInGroup"] = index;
    record["EventDate"] = jsonMember(data, "UTC");
    std::string file;
    if (type == snapNormal) {
        record["CountInGroup"] = jsonMember(data, "CountInGroup");
        record["Md5"] = jsonElement(jsonMember(info, "NormalMD5"), index);
        file = path + "/" + std::to_string(index) + ".jpg";
        record["Length"] = 0;
    } else if (type == snapCombine) {
        const unsigned merged = jsonUInt(jsonMember(info, "MergeCount"));
        record["CountInGroup"] = merged;
        record["Md5"] = jsonElement(jsonMember(info, "CombineMD5"), index);
        file = merged == 1
                   ? path + "/combine.jpg"
                   : path + "/combine_" + std::to_string(static_cast<int>(index) - 1) + ".jpg";
        record["Length"] = 0;
    } else {
        record["CountInGroup"] = 1;
        file = path + (type == snapPreAlarm    ? "/record.mp4"
                       : type == snapRecordAvi ? "/record.avi"
                                               : "/record.dav");
        std::ifstream in(kv::cameraPath(file), std::ios::binary | std::ios::ate);
        if (in) {
            record["Length"] = static_cast<Json::UInt64>(in.tellg());
        } else {
            APP_DEBUG("appdebug3 open file[%s] failed, default Length is 0\n", file.c_str());
            record["Length"] = 0;
        }
    }
    if (!checkPathLength(file, "picture")) return false;
    record["FilePath"] = file;
    if (type == snapNormal)
        APP_DEBUG("appdebug1 Oripic FilePath is [%s]\n", file.c_str());
    else if (type == snapCombine)
        APP_DEBUG("appdebug1 Combinpic filePath is [%s]\n", file.c_str());
    else
        APP_DEBUG("appdebug1 record filePath is [%s]\n", file.c_str());
    return true;
}

int ITrafficSnapRule::getUploadMark(const SnapTaskPtr& task, unsigned type) {
    APP_INFO("ITrafficSnapRule::getUploadMark Type: %d\n", static_cast<int>(type));
    if (isPreAlarmSnap(type)) return 6;
    const Json::Value& image = task->getContainerValue("ImageCfg");
    const Json::Value& cfg = jsonMember(image, isNormalSnap(type) ? "NormalSnap" : "CombinSnap");
    int mark = jsonBool(jsonMember(cfg, "SaveSnap")) ? 1 : 0;
    if (jsonBool(jsonMember(cfg, "UploadSnap"))) mark |= 6;
    return mark;
}

bool ITrafficSnapRule::bPosInRange(int oldX, int oldY, int nowX, int nowY, unsigned distance) {
    const int64_t ox = static_cast<int64_t>(oldX) * 1920 / 8192;
    const int64_t oy = static_cast<int64_t>(oldY) * 1080 / 8192;
    const int64_t nx = static_cast<int64_t>(nowX) * 1920 / 8192;
    const int64_t ny = static_cast<int64_t>(nowY) * 1080 / 8192;
    const uint64_t dx2 = static_cast<uint64_t>((ox - nx) * (ox - nx));
    const uint64_t dy2 = static_cast<uint64_t>((oy - ny) * (oy - ny));
    const uint64_t d2 = static_cast<uint64_t>(distance) * distance;
    const bool match = dx2 + dy2 <= d2;
    APP_DEBUG(match ? "appdebug3 position now[%d,%d] and old[%d,%d] match.[%u, %u, %u]\n"
                    : "appdebug3 position now[%d,%d] and old[%d,%d] is no match.[%u, %u, %u]\n",
              nowX, nowY, oldX, oldY, static_cast<unsigned>(dx2), static_cast<unsigned>(dy2),
              static_cast<unsigned>(d2));
    return match;
}

}  // namespace Intelli
}  // namespace Zorvan
