// The request handlers of the intelligent manager: overlay pictures ("encode"), the PTZ lock of a
// channel's smoke-fire analysis ("devIntelliTracker") and the calibration points of a water-level
// rule ("devVideoAnalyse"). They run on the request relay's threads.
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "app/analyser/Analyser.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/FrameworkLog.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliManager.h"
#include "app/infra/File.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Guard.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

namespace {

// Matching is by substring and case-sensitive, so a keyword may stand anywhere in an uploaded
// name: "CityMotorParking_3.jpg" is accepted, "citymotorparking_3.jpg" is not.
const char* const kUploadKeywords[] = {"TrafficParking", "CityMotorParking", "TrafficFacility"};
// Fetching admits one keyword more than uploading: a name whose only keyword is "ShopSignAbnormal"
// can be read back, but updateOverlayPicture refuses to store it.
const char* const kFetchKeywords[] = {"TrafficParking", "CityMotorParking", "TrafficFacility",
                                      "ShopSignAbnormal"};

// N is deduced from the array, so a keyword list can grow without a separate count or an end
// marker.
template <size_t N>
bool containsAny(const std::string& text, const char* const (&words)[N]) {
    for (const char* w : words)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

// "A, B or C": the keywords a refusal says a name must contain.
template <size_t N>
std::string keywordList(const char* const (&words)[N]) {
    std::string list;
    // The test for the first word comes before the test for the last one, so a list of a single
    // word gets no separator at all.
    for (size_t i = 0; i < N; ++i)
        list += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(words[i]);
    return list;
}

// The release timer counts milliseconds in an unsigned.
constexpr unsigned kLockSecondsMax = UINT_MAX / 1000u;

// Marks a request whose name holds none of the keywords. The handler still has to return false
// itself, and its other failures do not use this marker.
void refuse(Json::Value& reply) {
    reply["AppExtraInfos"]["ErrorMessage"] = "NotDeal";
}

// A name of the user-image directory: no directory part, not "." or "..".
bool isPlainFileName(const std::string& name) {
    // Without a slash a name cannot leave the directory it is appended to, and the two names left
    // over that mean directories are excluded one by one. Two dots inside a longer name, as in
    // "a..b", are allowed.
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// A path with "/" must lie inside the user-image directory, without ".." components.
bool isInsideUserImageDir(const std::string& path) {
    const std::string dir = getUserImageDir();
    // The slash is part of the compared prefix, so a sibling such as "usrImage2/x.jpg" does not
    // pass as lying inside "usrImage". A path shorter than the prefix compares unequal, which also
    // keeps the substr below within range.
    if (path.compare(0, dir.size() + 1, dir + "/") != 0) return false;
    std::string rest = path.substr(dir.size() + 1);
    size_t start = 0;
    // The bound is inclusive so that the empty part after a trailing slash is looked at too. For
    // "sub/" the first round takes "sub" and sets start to 4, which equals the size; the second
    // round finds an empty part and refuses the path. A path naming just the directory with its
    // slash fails the same way in the first round.
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        std::string part =
            rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == ".." || part.empty()) return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string getUserImageDir() {
    return kv::cameraPath("/mnt/appdata/usrImage");  // at each use: the camera root may change
}

// Stores the same request data once under each listed name. The result for Pictures[i] goes to
// Infos[i], so a file that cannot be opened fails its own entry while the call goes on and returns
// true. A name without a keyword ends the whole call with false; pictures before it are already
// written by then.
bool CIntelliManager::updateOverlayPicture(int, const std::string& service,
                                           const std::string& method, const Json::Value& request,
                                           const BPTool::CBinaryData& data, Json::Value& reply,
                                           BPTool::CBinaryData&) {
    APP_INFO("appinfo updateOverlayPicture %s %s %s\n", service.c_str(), method.c_str(),
             jsonStyled(request).c_str());
    const Json::Value& pictures = jsonMember(request, "Pictures");
    if (!pictures.isArray() || pictures.empty()) {
        APP_WARN("appwarn updateOverlayPicture param is err\n");
        APP_WARN(
            "appwarn updateOverlayPictureByChannel needs \"Pictures\": a list of pictures "
            "{\"Name\": ..., "
            "\"Channel\": ...}, not %s\n",
            jsonCompact(pictures).c_str());
        return false;
    }
    if (data.data() == nullptr || data.len() == 0) {
        APP_WARN("appwarn updateOverlayPicture data is err data[%p] len[%u]\n",
                 static_cast<const void*>(data.data()), static_cast<unsigned>(data.len()));
        APP_WARN(
            "appwarn updateOverlayPictureByChannel needs the picture's bytes as the request's "
            "data: it has none\n");
        return false;
    }
    const std::string dir = getUserImageDir();
    Infra::CFile::makeDirectories(dir.c_str());
    for (Json::ArrayIndex i = 0; i < pictures.size(); ++i) {
        const Json::Value& picture = pictures[i];
        std::string name = jsonText(jsonMember(picture, "Name"));
        if (!containsAny(name, kUploadKeywords)) {
            APP_WARN(
                "appwarn updateOverlayPictureByChannel Pictures[%u].Name is %s: it must contain "
                "%s\n",
                static_cast<unsigned>(i), jsonCompact(jsonMember(picture, "Name")).c_str(),
                keywordList(kUploadKeywords).c_str());
            refuse(reply);
            return false;
        }
        std::string path = dir + "/" + name;
        Json::Value& info = reply["Infos"][i];
        Infra::CFile file;
        // A keyword does not make a name usable by itself: "../TrafficParking.jpg" contains one.
        // The name test stands first so that, for such a name, open is not reached and creates
        // nothing.
        if (!isPlainFileName(name) ||
            !file.open(path.c_str(), Infra::CFile::openReadWrite | Infra::CFile::openCreate)) {
            info["Error"] = "FileOperateError";
            continue;
        }
        unsigned written = static_cast<unsigned>(file.write(data.data(), data.len()));
        APP_DEBUG("appdebug1 image[%s] write size[%u] toatal size[%u]\n", path.c_str(), written,
                  static_cast<unsigned>(data.len()));
        file.close();
        info["Channel"] = jsonMember(picture, "Channel");
        info["PresetID"] = jsonMember(picture, "PresetID");
        info["Path"] = path;
        info["Error"] = "";
    }
    return true;
}

// Hands a stored picture back as the reply's binary data. "Path" is either a bare file name,
// looked up in the user-image directory, or a path with slashes that must resolve to a place
// inside that directory.
bool CIntelliManager::showOverlayPictureByChannel(int, const std::string& service,
                                                  const std::string& method,
                                                  const Json::Value& request,
                                                  const BPTool::CBinaryData&, Json::Value& reply,
                                                  BPTool::CBinaryData& replyData) {
    APP_INFO("appinfo showOverlayPictureByChannel %s %s %s\n", service.c_str(), method.c_str(),
             jsonStyled(request).c_str());
    const Json::Value& pathValue = jsonMember(request, "Path");
    if (!pathValue.isString()) {
        APP_WARN("appwarn showOverlayPictureByChannel can not get the param of 'Path' \n");
        APP_WARN(
            "appwarn showOverlayPictureByChannel needs \"Path\": the name of an uploaded picture, "
            "not %s\n",
            jsonCompact(pathValue).c_str());
        return false;
    }
    std::string path = pathValue.asString();
    // The verdict is only recorded here and acted on at the open below, so a forbidden path gets
    // the same "Load File Failed" answer as a missing file.
    bool allowed = true;
    if (path.find('/') == std::string::npos) {
        allowed = path != "." && path != "..";
        path = getUserImageDir() + "/" + path;
    } else {
        // getUserImageDir returns a mapped camera path, so the requested path has to go through
        // the same mapping before the two are compared.
        std::string resolved = kv::cameraPath(path);
        allowed = isInsideUserImageDir(resolved);
        path = resolved;
    }
    // The keyword is looked for in the text of the request, not in the resolved path, so words in
    // the camera root or the directory prefix added above cannot satisfy the test.
    if (!containsAny(pathValue.asString(), kFetchKeywords)) {
        APP_WARN("appwarn showOverlayPictureByChannel Path is %s: it must contain %s\n",
                 jsonCompact(pathValue).c_str(), keywordList(kFetchKeywords).c_str());
        refuse(reply);
        return false;
    }
    Infra::CFile file;
    if (!allowed || !file.open(path.c_str(), Infra::CFile::openRead)) {
        APP_ERROR("file is not exist!\n");
        reply["ErrorInfo"] = "Load File Failed";
        return false;
    }
    uint64_t length = file.getLength();
    // An empty file counts as a failed load, so a packet of length zero is not requested.
    if (length == 0) {
        APP_WARN("Load file %s failed!\n", path.c_str());
        reply["ErrorInfo"] = "Load File Failed";
        return false;
    }
    Memory::CPacket packet(length);
    if (packet.getBuffer() == nullptr) {
        APP_WARN("create packet %s failed!\n", path.c_str());
        reply["ErrorInfo"] = "Load File Failed";
        return false;
    }
    // A short read is a failure, and replyData has not been touched yet, so the reply does not
    // carry a partly filled buffer. The length is cast to a signed type so that a negative result
    // also compares as smaller.
    if (file.read(packet.getBuffer(), length) < static_cast<long>(length)) {
        APP_ERROR("apperror read failed\n");
        reply["ErrorInfo"] = "Load File Failed";
        file.close();
        return false;
    }
    packet.setLength(length);
    // The reply data points into the packet; the release function drops the packet's reference.
    auto held = std::make_shared<Memory::CPacket>(packet);
    // The shared pointer lets the release function be copied: the packet is kept until the last
    // copy has been reset or destroyed. The lambda must be mutable because reset changes its
    // captured pointer.
    replyData.setData(packet.getBuffer(), static_cast<size_t>(length),
                      [held](const uint8_t*, size_t) mutable { held.reset(); });
    return true;
}

// Sends the lock at once and arms a timer that sends the release after "time" seconds. The
// duration itself does not go to the analyser, so the timer is what ends a lock.
bool CIntelliManager::setLockDuration(int channel, const std::string&, const std::string&,
                                      const Json::Value& request, const BPTool::CBinaryData&,
                                      Json::Value&, BPTool::CBinaryData&) {
    if (channel < 0) {
        APP_WARN("appwarn setLockDuration channel is %d: it must be a channel number, 0 or more\n",
                 channel);
        return false;
    }
    const Json::Value& time = jsonMember(request, "time");
    const std::string mustBe = "the lock's duration in seconds, an integer from 0 (release) to " +
                               std::to_string(kLockSecondsMax);
    if (!request.isObject()) {
        APP_WARN("appwarn setLockDuration takes {\"time\": seconds}, not %s: \"time\" is %s\n",
                 jsonCompact(request).c_str(), mustBe.c_str());
        return false;
    }
    if (time.isNull()) {
        APP_WARN("appwarn setLockDuration needs \"time\": %s\n", mustBe.c_str());
        return false;
    }
    // Separates numbers that are merely too large from values of the wrong kind, so that the log
    // names the real cause: 5000000000 is reported here as too long, while -1, 1.5 or "30" falls
    // through to the next test.
    if (time.isUInt64() && !time.isUInt()) {
        APP_WARN("appwarn setLockDuration time %s is too long: at most %u seconds\n",
                 jsonCompact(time).c_str(), kLockSecondsMax);
        return false;
    }
    if (!time.isUInt()) {
        APP_WARN("appwarn setLockDuration \"time\" is %s: it must be %s\n",
                 jsonCompact(time).c_str(), mustBe.c_str());
        return false;
    }
    unsigned seconds = time.asUInt();
    // Keeps the multiplication by 1000 below from wrapping. With a 32-bit unsigned the limit is
    // 4294967 seconds, which gives 4294967000 milliseconds; 4294968 would no longer fit.
    if (seconds > kLockSecondsMax) {
        APP_WARN("appwarn setLockDuration time %u is too long: at most %u seconds\n", seconds,
                 kLockSecondsMax);
        return false;
    }
    setPtzLockCtrl(channel, seconds);
    // A release needs no timer. One still pending from an earlier lock stays armed and repeats the
    // release when it fires.
    if (seconds == 0) return true;
    // One release per channel: a lock on one channel never replaces another's pending release.
    Infra::CGuard guard(m_lockTimersMutex);
    // A reference to the map's slot: the first lock of a channel creates an empty slot, which the
    // next line fills, and later locks reuse that timer. The mutex is held to the end so that two
    // requests for one channel cannot rearm it at the same time.
    std::unique_ptr<Infra::CTimer>& timer = m_lockTimers[channel];
    if (!timer) timer.reset(new Infra::CTimer("LockDuration"));
    // The old countdown is ended before the new one starts, so a lock of 60 seconds sent 5 seconds
    // after one of 10 is not cut short by the first release. onLockTimer must not take
    // m_lockTimersMutex, since a wait for it here happens with that mutex held.
    timer->stopAndWait();
    timer->start(Infra::CTimer::Proc(&CIntelliManager::onLockTimer, this), seconds * 1000u, 0,
                 static_cast<unsigned long>(channel), 60000);
    return true;
}

// The cast back to int loses nothing, because setLockDuration refuses negative channels before it
// arms a timer.
void CIntelliManager::onLockTimer(unsigned long channel) {
    setPtzLockCtrl(static_cast<int>(channel), 0);
}

bool CIntelliManager::setPtzLockCtrl(int channel, unsigned time) {
    // The analyser comes back locked, so each path after the null test has to reach leave().
    CAnalyser* analyser =
        CDevAnalyserResourceMgr::instance()->getRunningAnalyserAndLock("SmokeFire", channel);
    if (analyser == nullptr) {
        APP_WARN("appwarn setPtzLockCtrl Failed , pAnalyser is NUll ! \n");
        return false;
    }
    uint8_t record[64];
    std::memset(record, 0, sizeof record);
    // The flag is inverted: a time of 0 writes 1 (release), any other time writes 0 (lock). The
    // remaining 63 bytes stay zero.
    record[0] = time == 0 ? 1 : 0;
    // A refused record is logged without returning, so that leave() below still runs.
    if (!analyser->setPtzLockCtrl(record)) APP_WARN("appwarn pAnalyser->setPtzLockCtrl failed \n");
    analyser->leave();
    return true;
}

// Looks up one rule's calibration points along the path channel, preset, "RuleInfos", rule, and
// replies with the first match.
bool CIntelliManager::getWaterLevelCalibrateInfo(int, const std::string&, const std::string&,
                                                 const Json::Value& request,
                                                 const BPTool::CBinaryData&, Json::Value& reply,
                                                 BPTool::CBinaryData&) {
    Json::Value copy = request;
    auto manager = AppIntelli::getExtConfigMgr();
    if (!manager) {
        APP_WARN(
            "appwarn getWaterLevelCalibrateInfo: the platform has no configuration component\n");
        return false;
    }
    // These references point into the local copy of the request, which therefore has to live until
    // the end of the function.
    const Json::Value& preset = jsonMember(copy, "PresetID");
    const Json::Value& ruleId = jsonMember(copy, "RuleID");
    // Both values must be integers before the asInt calls further down. Comparing the pointer with
    // &preset picks the member name for the message.
    for (const Json::Value* v : {&preset, &ruleId})
        if (!v->isInt()) {
            APP_WARN("appwarn getWaterLevelCalibrateInfo needs \"%s\": an integer, not %s\n",
                     v == &preset ? "PresetID" : "RuleID", jsonCompact(*v).c_str());
            return false;
        }
    const Json::Value& channelValue = jsonMember(copy, "Channel");
    // The channel comes from the request body, not from the handler's own argument. A missing,
    // negative or non-integer value selects channel 0.
    unsigned channel = channelValue.isUInt() ? channelValue.asUInt() : 0;
    std::shared_ptr<Json::Value> config =
        AppIntelli::getCurrentConfig(manager, "_WaterLevelCalibrate_");
    if (!config) {
        APP_WARN(
            "appwarn getWaterLevelCalibrateInfo: the platform holds no \"_WaterLevelCalibrate_\" "
            "configuration\n");
        return false;
    }
    const Json::Value& entries = jsonElement(*config, channel);
    if (!entries.isArray()) {
        APP_WARN(
            "appwarn getWaterLevelCalibrateInfo: \"_WaterLevelCalibrate_\" has no presets for "
            "channel %u\n",
            channel);
        return false;
    }
    // The search does not stop at the first entry with the right preset: if two entries carry
    // PresetID 2 and only the second lists rule 5, the rule is still found.
    for (const Json::Value& entry : entries) {
        if (jsonInt(jsonMember(entry, "PresetID")) != preset.asInt()) continue;
        const Json::Value& rules = jsonMember(entry, "RuleInfos");
        if (!rules.isArray()) continue;
        for (const Json::Value& rule : rules) {
            const Json::Value& id = jsonMember(rule, "ID");
            // The type is tested first because asInt on a text or object value raises an error in
            // JsonCpp.
            if (id.isInt() && id.asInt() == ruleId.asInt()) {
                reply["CalibratePoint"] = jsonMember(rule, "CalibratePoint");
                return true;
            }
        }
    }
    APP_WARN(
        "appwarn getWaterLevelCalibrateInfo: channel %u has no rule %d under preset %d in "
        "\"_WaterLevelCalibrate_\"\n",
        channel, ruleId.asInt(), preset.asInt());
    return false;
}

}  // namespace Intelli
}  // namespace Zorvan
