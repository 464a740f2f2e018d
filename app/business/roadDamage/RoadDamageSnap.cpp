/*
 * Turns road-damage events into snapshot tasks and describes the resulting pictures for overlay,
 * storage, database and upload. initTask loads five configurations into the task's containers, and
 * fillTaskInfo stores events as frames; the later methods work from these two sources.
 * fillNormalInfo and fillRedundantInfo produce output only once the task is complete, one picture
 * entry and one binary block per usable frame. The task handler serves as the group ID throughout
 * and links the pictures, the event data and the database record.
 */
#include "app/business/roadDamage/RoadDamageSnap.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/SDStorage.h"
#include "app/analyser/TaskMgr.h"
#include "app/business/overlay/OSDBase.h"
#include "app/business/overlay/OSDManager.h"
#include "app/business/roadDamage/RoadDamageOsd.h"
#include "app/business/roadDamage/RoadDamageSnapParts.h"
#include "app/business/traffic/DataBaseManager.h"
#include "app/business/traffic/TrafficDataBase.h"
#include "app/business/traffic/TrafficPath.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/JsonAccess.h"
#include "app/config/SDStorageManager.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

namespace {

// The task's configuration containers and the configuration each holds, in asking order.
const struct {
    const char* container;
    const char* config;
} kContainers[] = {{"OSDCfg", "SnapOSD"},
                   {"ImageCfg", "TrafficImage"},
                   {"ViolationCodeCfg", "TrafficViolationCode"},
                   {"SceneSnapShotCfg", "SceneSnapShotWithRule2"},
                   {"RecordConfig", "MultiSceneRecord"}};

}  // namespace

CRoadDamageSnap::CRoadDamageSnap(const std::string& name) : ITrafficSnapRule(name) {}

// Looks for the task that an event belongs to by comparing the rule name and RuleID. The caller
// gets a task only when exactly one matches; two candidates give an empty pointer, just as none
// does.
SnapTaskPtr CRoadDamageSnap::findSameTask(const SnapContext&, const Json::Value& event) {
    if (!jsonHas(event, "Data")) return SnapTaskPtr();
    const unsigned ruleId = jsonUInt(jsonMember(event["Data"], "RuleID"));
    struct Match {
        const CRoadDamageSnap* rule;
        unsigned ruleId;
        bool operator()(const SnapTaskPtr& task) const {
            return task && task->getRuleName() == rule->m_ruleName &&
                   jsonUInt(task->taskInfoAt("RuleID")) == ruleId;
        }
        bool call(const SnapTaskPtr& task) { return (*this)(task); }
    } match{this, ruleId};
    std::vector<SnapTaskPtr> found;
    // The predicate holds a pointer to the local match object, so it is valid only while this
    // function runs.
    CTaskMgr::instance()->findTasks(CTaskMgr::Predicate(&Match::call, &match), found, false);
    return found.size() == 1 ? found[0] : SnapTaskPtr();
}

// Copies the event's key values into the task, then uses them to look up the configuration. The
// result is false as soon as one of the five lookups fails, but the task keeps whatever was found.
bool CRoadDamageSnap::initTask(const SnapTaskPtr& task, const Json::Value& event) {
    const Json::Value& data = jsonMember(event, "Data");
    task->setTimeOut(m_snapTimeOut);
    task->taskInfoAt("GroupID") = task->getHandler();
    // CountInGroup was put into the event by CRoadDamageHandler from the scene's table of pictures
    // per rule type.
    task->taskInfoAt("CountInGroup") = jsonMember(data, "CountInGroup");
    task->taskInfoAt("CountInCombine") = jsonMember(data, "CountInGroup");
    task->taskInfoAt("Code") = jsonMember(event, "Code");
    task->taskInfoAt("RuleType") = jsonMember(data, "RuleType");
    task->taskInfoAt("RuleID") = jsonMember(data, "RuleID");
    task->taskInfoAt("Class") = jsonMember(data, "Class");
    task->taskInfoAt("Complete") = false;
    // Saving stays off unless the image configuration read below switches it on.
    task->taskInfoAt("NormalSave") = false;

    Json::Value filter(Json::objectValue);
    filter["Channel"] = static_cast<Json::UInt>(std::max(0, task->getSnapContext().channel));
    filter["PtzPresetId"] = static_cast<Json::UInt>(std::max(0, task->getSnapContext().presetId));
    // The filter reads back the values stored just above, so those assignments have to come first.
    filter["RuleId"] = task->taskInfoAt("RuleID");
    filter["SceneType"] = task->taskInfoAt("Class");
    filter["RuleType"] = task->taskInfoAt("RuleType");
    filter["Code"] = task->taskInfoAt("Code");
    bool all = true;
    // Slots follow the order of kContainers: the test after the loop relies on 0 being OSDCfg and
    // 1 being ImageCfg. A row added or moved there needs the size, the loop bound and that test
    // adapted.
    bool got[5] = {};
    for (size_t i = 0; i < 5; ++i) {
        Json::Value& box = task->getContainerValue(kContainers[i].container);
        got[i] = AppIntelli::getSplitConfig(m_configMgr, kContainers[i].config, filter, box);
        // The lookup has already run when the results are combined, so a failure early in the list
        // does not keep the later containers from being filled.
        all = all && got[i];
    }
    if (got[0] && got[1])
        task->taskInfoAt("NormalSave") = jsonBool(
            jsonMember(jsonMember(task->getContainerValue("ImageCfg"), "NormalSnap"), "SaveSnap"));
    else
        APP_ERROR("apperror configerror TrafficImage\n");
    return all;
}

// Returns 1 when the event was stored as a frame and 0 when it only produced task information.
int CRoadDamageSnap::fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                                  Json::Value& taskInfo) {
    const Json::Value& data = jsonMember(event, "Data");
    taskInfo["SnapMode"] = "Evidence";
    taskInfo["GroupID"] = task->getHandler();
    taskInfo["TimeOut"] = task->getTimeOut();
    taskInfo["CountInGroup"] = task->taskInfoAt("CountInGroup");
    const Json::Value& record = task->getContainerValue("RecordConfig");
    // Either a local recording or an uploaded one is enough to ask for a split recording.
    // getImageInfo tests the same two switches before it fills the recording fields.
    taskInfo["SplitRecord"] = jsonBool(jsonMember(record, "Enable")) ||
                              jsonBool(jsonMember(record, "UploadRecordEnable"));
    const Json::Value& sequence = jsonMember(data, "Sequence");
    // A Sequence of 0, a missing one or one that is not an integer adds no frame. Negative values
    // count as frames, which matters because the handler reads the byte as signed.
    if (sequence.isIntegral() && sequence.asInt64() != 0) {
        taskInfo["IndexInGroup"] = jsonMember(data, "IndexInGroup");
        int index = 0;
        // The frame gets its own copy of the event, so what fillNormalInfo later removes or adds
        // does not reach the caller's document.
        task->addFrame(std::make_shared<Json::Value>(event), task->getSnapContext(), index);
        return 1;
    }
    APP_INFO(
        "appinfo set FrameStatus GroupID: %u, IndexInGroup: %u, FrameSequence: %u, Sequence: %u\n",
        jsonUInt(jsonMember(data, "GroupID")), jsonUInt(jsonMember(data, "IndexInGroup")),
        jsonUInt(jsonMember(data, "FrameSequence")), jsonUInt(sequence));
    taskInfo["IndexInGroup"] = 0;
    return 0;
}

bool CRoadDamageSnap::fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                                         Json::Value& encodeInfo) {
    // One event asks for one picture, hence the single entry. FrameSequence and UniqueSequence 1
    // appear again in fillNormalInfo's picture entry, so the two places should stay in step.
    Json::Value& e = encodeInfo[0];
    e["Channel"] = task->getSnapContext().channel;
    e["Sequence"] = jsonMember(jsonMember(event, "Data"), "FrameSequence");
    e["UniqueSequence"] = 1;
    e["ObjectId"] = 0;
    e["Flag"] = 0;
    e["Rect"] = Json::Value(Json::arrayValue);
    e["EncodePart"] = 0;
    return true;
}

// Replaces the GroupID of the stored events with the task handler, so that the event data agrees
// with the group under which fillNormalInfo saves the record.
bool CRoadDamageSnap::onTaskComplete(const SnapTaskPtr& task) {
    const size_t n = task->getFrameCount();
    for (size_t i = 0; i < n; ++i) {
        std::shared_ptr<Json::Value> frame;
        SnapContext context;
        if (task->getFrameInfo(static_cast<unsigned>(i), frame, context) && frame)
            (*frame)["Data"]["GroupID"] = task->getHandler();
    }
    return true;
}

// Takes the size from the first SnapFormat entry of the channel in the Encode configuration.
// Missing or non-integer values leave 0, and with 0 x 0 the grid boxes scaled in
// fillCoorModifyInEvent become zeros.
void CRoadDamageSnap::snapshotSize(int channel, int& width, int& height) {
    width = height = 0;
    std::shared_ptr<Json::Value> encode = AppIntelli::getCurrentConfig(m_configMgr, "Encode");
    if (!encode) return;
    const Json::Value& video = jsonMember(
        jsonElement(
            jsonMember(jsonElement(*encode, static_cast<Json::ArrayIndex>(std::max(0, channel))),
                       "SnapFormat"),
            0),
        "Video");
    width = jsonMember(video, "Width").isInt() ? video["Width"].asInt() : 0;
    height = jsonMember(video, "Height").isInt() ? video["Height"].asInt() : 0;
}

std::string CRoadDamageSnap::getSDPathForImage(const Json::Value& event) {
    std::string card, sdPath;
    // When the lookup fails, card is emptied so that no partial result enters the path. The path
    // is still built then, only without a card.
    if (m_sdStorage != nullptr && !m_sdStorage->getSDcard(card)) card.clear();
    roadDamageSDPath(card, event, sdPath);
    return sdPath;
}

void CRoadDamageSnap::getImageInfo(const SnapTaskPtr& task,
                                   const std::shared_ptr<Json::Value>& frame, Json::Value& pic) {
    const Json::Value& imageCfg = task->getContainerValue("ImageCfg");
    const Json::Value& recordCfg = task->getContainerValue("RecordConfig");
    const Json::Value& event = *frame;
    const Json::Value& data = jsonMember(event, "Data");
    const Json::Value& snap = jsonMember(imageCfg, "NormalSnap");
    Json::Value& st = pic["Storage"];
    st["PositionMark"] = roadDamagePositionMark(snap);
    const std::string sdPath = getSDPathForImage(event);
    st["SDPath"] = sdPath;
    APP_INFO("appinfo sd path [%s] for local restore.\n", sdPath.c_str());
    // The empty format makes getFtpFilePath take the picture format from the image configuration.
    st["FtpPath"] = getFtpFilePath(task, frame, snapNormal, std::string());
    APP_INFO("appinfo sr RecordConfig:%s\n", jsonStyled(recordCfg).c_str());
    if (jsonBool(jsonMember(recordCfg, "Enable")) ||
        jsonBool(jsonMember(recordCfg, "UploadRecordEnable"))) {
        const std::string format = jsonText(jsonMember(recordCfg, "Format"));
        const int64_t utc = jsonMember(data, "UTC").isInt64() ? data["UTC"].asInt64() : 0;
        st["Format"] = jsonMember(recordCfg, "Format");
        // The recording passes its own format. If that is empty, getFtpFilePath falls back to the
        // picture format.
        st["FtpRecordPath"] = getFtpFilePath(task, frame, snapNormal, format);
        // The recording surrounds the event: with UTC 1000, PreRecord 5 and AfterRecord 10 it runs
        // from 995 to 1010. JsonCpp reads a null value as 0, so a missing margin adds nothing.
        st["RecordBeginUTC"] =
            static_cast<Json::Int64>(utc - jsonMember(recordCfg, "PreRecord").asInt64());
        st["RecordEndUTC"] =
            static_cast<Json::Int64>(utc + jsonMember(recordCfg, "AfterRecord").asInt64());
        st["PathToRecord"] = task->taskInfoAt("PathToRecord");
        st["EnableRecord"] = jsonMember(recordCfg, "Enable");
        st["SendFtp"] = jsonMember(recordCfg, "UploadRecordEnable");
        st["SplitRecord"] = true;
    }
    // Encoding values fall back to fixed defaults only when they are null, so a configured 0 is
    // passed on as such.
    pic["ReduceRate"] =
        jsonMember(snap, "ReduceRate").isNull() ? Json::Value(0) : snap["ReduceRate"];
    pic["BitRateControl"] =
        jsonMember(snap, "BitRateControl").isNull() ? Json::Value("VBR") : snap["BitRateControl"];
    pic["EncodePicSize"] =
        jsonMember(snap, "EncodePicSize").isNull() ? Json::Value(0) : snap["EncodePicSize"];
    pic["PicCompressRate"] = roadDamagePicCompressRate(snap);
}

// Builds one picture entry per stored frame and gathers the database record along the way. The
// record is loaded once before the loop, extended by the frames and written back once at the end.
void CRoadDamageSnap::fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) {
    if (!isTaskComplete(task)) return;
    Json::Value group(Json::objectValue);
    if (m_dataBaseManager != nullptr) m_dataBaseManager->getGroupInfo(task->getHandler(), group);
    Json::Value item(Json::objectValue);
    const Json::Value& osdCfg = task->getContainerValue("OSDCfg");
    // These shared pointers stay in scope for the whole loop because the overlay input below keeps
    // plain pointers to their content. Each of them may be null.
    const std::shared_ptr<Json::Value> widgets =
        AppIntelli::getCurrentConfig(m_configMgr, "VideoWidget");
    const std::shared_ptr<Json::Value> titles =
        AppIntelli::getCurrentConfig(m_configMgr, "ChannelTitle");
    const std::shared_ptr<Json::Value> general =
        AppIntelli::getCurrentConfig(m_configMgr, "General");
    bool first = true;
    const size_t n = task->getFrameCount();
    for (size_t i = 0; i < n; ++i) {
        std::shared_ptr<Json::Value> frame;
        SnapContext context;
        // A frame that cannot be read is skipped without closing the gap, so picture entries keep
        // the index of their frame.
        if (!task->getFrameInfo(static_cast<unsigned>(i), frame, context) || !frame) continue;
        Json::Value& event = *frame;
        Json::Value& data = event["Data"];
        Json::Value& pic = normalInfo[static_cast<Json::ArrayIndex>(i)];
        const int channel = context.channel;

        COSDManager* osd = COSDManager::instance(channel);
        const Json::Value& osdPart = jsonMember(osdCfg, "OSD");
        // The manager receives the task's class and overlay settings before the first text is
        // requested through osdText.
        if (osd != nullptr)
            osd->setOsdType(jsonText(task->taskInfoAt("Class")),
                            std::make_shared<Json::Value>(osdCfg));
        // Without an overlay manager for the channel every text is empty, and the picture entry is
        // still produced.
        auto osdText = [&](int type) {
            return osd != nullptr ? osd->getOneOSDInfoByType(type, osdPart, data,
                                                             jsonMember(event, "ExtraData"), 0)
                                  : std::string();
        };
        item["GroupID"] = jsonMember(data, "GroupID");
        item["EventCode"] = osdText(9);
        item["EventScene"] = osdText(86);
        item["MachineName"] = osdText(17);
        item["Event"] = jsonMember(task->getContainerValue("ViolationCodeCfg"), "Desc");

        pic["Channel"] = channel;
        pic["Flag"] = 0;
        pic["Sequence"] = jsonMember(data, "FrameSequence");
        pic["UniqueSequence"] = 1;
        // With detection frames enabled the box moves from the event to the picture request. This
        // happens before the event part is built below, so the box does not appear in both.
        // Otherwise it stays in the event.
        if (jsonBool(jsonMember(osdCfg, "DetectionFrameEnable")) &&
            jsonMember(data, "DetectionBox").isArray()) {
            pic["DetectionBox"] = data["DetectionBox"];
            data.removeMember("DetectionBox");
        }
        // An event that brings its own ExtraData keeps it; the three fields are supplied only when
        // the member is missing.
        if (!jsonHas(event, "ExtraData")) {
            event["ExtraData"]["Index"] = channel;
            event["ExtraData"]["Code"] = jsonMember(event, "Code");
            event["ExtraData"]["PtzPresetId"] = jsonMember(event, "PtzPresetId");
        }

        // Overlay.
        COSDBase::setChannelFlag(static_cast<unsigned>(std::max(0, channel)), 0);
        // A fresh input for each frame keeps the text lines of one picture from running into the
        // next.
        RoadDamageOsdInput in;
        in.channel = channel;
        in.osdCfg = &osdCfg;
        in.event = &event;
        in.videoWidget = widgets.get();
        in.channelTitle = titles.get();
        if (osd != nullptr) osd->getEventOSDStrVec(in.lines, frame, 0);
        // The size has to be known before the overlay is filled, and the coordinate mapping
        // further down uses the same numbers.
        snapshotSize(channel, in.width, in.height);
        fillRoadDamageOsd(in, pic);

        // Storage and encoding.
        getImageInfo(task, frame, pic);

        // Event part and coordinate mapping.
        fillRoadDamageEventPart(event, channel, task->getHandler(),
                                general ? *general : Json::Value(), pic["Event"]);
        fillCoorModifyInEvent(data, in.width, in.height, pic);

        const std::string code = osdText(27);
        // Picture numbers start at 1 here and in dataBaseRecord, so frame 0 uses slot 1 and slot 0
        // stays unset.
        task->taskInfoAt("NormalMD5")[static_cast<Json::ArrayIndex>(i + 1)] = code;
        APP_DEBUG("appdebug1 Anti counterfeiting code is [%s].\n", code.c_str());
        if (jsonBool(task->taskInfoAt("NormalSave"))) {
            dataBaseRecord(task, event, item, snapNormal, static_cast<unsigned>(i + 1));
            // Unlike the picture number above, the index in the group record starts at 0, in line
            // with normalInfo.
            group["NormalData"][static_cast<Json::ArrayIndex>(i)] = item;
        }
        // Code and date describe the whole group, so only the first usable frame supplies them. A
        // skipped frame does not use up this chance.
        if (first) {
            first = false;
            group["StorageEvent"]["Code"] = jsonMember(event, "Code");
            const Json::Value& utc = jsonMember(data, "UTC");
            const Infra::CTime t(utc.isUInt64() ? utc.asUInt64() : 0);
            char date[16];
            // Zero padding keeps the date at eight digits, so 9 March 2024 becomes 20240309.
            std::snprintf(date, sizeof date, "%04d%02d%02d", t.year, t.month, t.day);
            group["StorageEvent"]["Date"] = date;
        }
    }
    APP_DEBUG("appdebug1 database normal pic cfgItemAll : %s\n", jsonStyled(group).c_str());
    if (m_dataBaseManager != nullptr)
        m_dataBaseManager->setGroupInfo(task->getHandler(), group,
                                        jsonText(task->taskInfoAt("Class")));
    APP_DEBUG("appdebug1 info.size = %d\n", static_cast<int>(normalInfo.size()));
}

// Adds one binary block per usable frame to dataItems. The result is true in all cases, also when
// the task is incomplete and nothing was added.
bool CRoadDamageSnap::fillRedundantInfo(SnapTaskPtr task, SnapDataItems& dataItems, Json::Value&,
                                        const VideoAnalysePacket*) {
    if (!isTaskComplete(task)) return true;
    const size_t n = task->getFrameCount();
    for (size_t i = 0; i < n; ++i) {
        std::shared_ptr<Json::Value> frame;
        SnapContext context;
        if (!task->getFrameInfo(static_cast<unsigned>(i), frame, context) || !frame) continue;
        // calloc leaves fields that are not filled at zero. If memory runs out the frame is
        // skipped, so dataItems may hold fewer blocks than there are frames.
        auto* block = static_cast<RedundantInfoBlock*>(std::calloc(1, sizeof(RedundantInfoBlock)));
        if (block == nullptr) {
            APP_ERROR("apperror no memory for the redundant information\n");
            continue;
        }
        m_redundantInfo.fillVideoInfo(task, *block, jsonMember(*frame, "Data"),
                                      jsonMember(*frame, "ExtraData"), context.channel, snapNormal);
        m_redundantInfo.getRedundantExternInfo(task, *block, *frame, context.channel, snapNormal);
        int32_t f[4];
        // Copying the bytes avoids reading integers through a possibly misaligned pointer. It
        // takes the four box fields as lying one after another from redundantBoxX, which are the
        // positions that appendBox names as offsets.
        std::memcpy(f, block->bytes + redundantBoxX, sizeof f);
        APP_DEBUG("appdebug3 RedundantInfo %d %d %d %d\n", f[0], f[1], f[2], f[3]);
        // Ownership passes to the data item, whose deleter calls free on the address of bytes.
        // This works only while bytes is the first member of the block.
        dataItems.emplace_back(
            block->bytes, sizeof(RedundantInfoBlock),
            [](const uint8_t* p, size_t) { std::free(const_cast<uint8_t*>(p)); });
    }
    return true;
}

std::string CRoadDamageSnap::getFtpFilePath(const SnapTaskPtr& task,
                                            const std::shared_ptr<Json::Value>& event,
                                            unsigned type, std::string format) {
    // An explicit format wins. Otherwise normal pictures use FormatEx and other types use Format.
    if (format.empty())
        format = jsonText(jsonMember(task->getContainerValue("ImageCfg"),
                                     isNormalSnap(type) ? "FormatEx" : "Format"));
    return fillFormatPath(task, m_configMgr, event, type, format);
}

// Extends path from the mount point to the event's folder and, on request, creates that folder.
// path is changed only after the folder name has been built and its length accepted.
bool CRoadDamageSnap::formatSDFilePath(const SnapTaskPtr&, const Json::Value& event,
                                       std::string& path, bool create) {
    APP_INFO("sr eventinfo : %s\n", jsonStyled(event).c_str());
    std::string folder = path;
    // The mount path comes without its separator: the folder stays inside the card.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (!roadDamageEventFolder(event, folder) ||
        !checkPathLength(folder, "road damage event folder"))
        return false;
    path = folder;
    // Without create the disk is not touched, and true means only that the path could be formed.
    if (!create) return true;
    std::error_code ec;
    // The mapped path is used for disk access only; the caller still receives the camera path.
    const std::filesystem::path local = kv::cameraPath(path);
    // An existing folder ends the work here, so space is checked only when a new one is needed.
    if (std::filesystem::is_directory(local, ec)) return true;
    if (m_sdStorageManager != nullptr && m_recordSvr)
        m_sdStorageManager->checkSpaceAndCleanup(m_sdTrafficDataBase);
    std::filesystem::create_directories(local, ec);
    // The result comes from a second look at the disk, because create_directories also returns
    // false when the folder already exists, for instance when another thread has just made it. The
    // error code overloads report failure without throwing.
    return std::filesystem::is_directory(local, ec);
}

}  // namespace Intelli
}  // namespace Zorvan
