// The base of the snapshot rules of the traffic business lines. It fills in what the snapshot
// framework's rule base leaves open for every traffic rule: which events open a task, when a task
// group is complete, the mail and alarm parts of the snapshot document, video recording around an
// event through the platform's record service, the SD-card directories and file names of
// pictures and records, the upload names expanded from the user's formats (time and overlay
// escapes), the upload and save marks of a picture, the database record of a stored picture or
// video, and the redundant traffic information that travels with the pictures. A concrete rule
// supplies the task, encode, picture and redundant information.
//
// Texts of events and of the configuration become path components only through
// makePathComponent; a path longer than 127 characters is refused, never cut.
//
// The hooks run on the thread that calls getSnapInfo, on the snapshot framework's threads that
// finish or erase tasks, and (saveSnapResult) on the snapshot service's callback thread. The rule
// holds no lock of its own; the mail group counter is atomic.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/analyser/IntelliSnap.h"
#include "app/business/traffic/RedundantInfo.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

class CSDStorage;
class CSDTrafficDataBase;
class CDataBaseManager;
class CSDStorageManager;

class ITrafficSnapRule : public ISnapRule {
public:
    // Snapshot item kinds (type).
    enum {
        snapNormal = 0,
        snapCombine = 1,
        snapRecordDav = 2,
        snapRecordAvi = 3,
        snapPreAlarm = 4,  // also an ".mp4" record in the database
    };

    explicit ITrafficSnapRule(const std::string& ruleName);
    ~ITrafficSnapRule() override;

    // ---- the snapshot framework's steps ----
    // The database hook (file-find handler of the rule's scene), then the base's registration.
    bool init() override;
    // A result of the snapshot service for one of this rule's groups goes to saveSnapResult.
    void onSnapFinished(const Json::Value& group, const Json::Value& result) override;
    // "Data"."Mark" neither 0 nor 7.
    bool acceptEvent(const Json::Value& event) override;
    // "Complete" once the stored frames reach "CountInGroup" (onTaskComplete runs then, once).
    bool isTaskComplete(const SnapTaskPtr& task) override;
    // Stops the recording, then the base's erase.
    void eraseTask(const SnapTaskPtr& task) override;
    // {"MailEnable", "Index", "Event", "GroupID", "CountInGroup", "MailTimeout": 10} when the event
    // has a bool "Paramter"."MailEnable"; false (nothing written) otherwise.
    bool fillMailInfo(const SnapTaskPtr& task, const Json::Value& event,
                      Json::Value& mailInfo) override;
    // The last stored frame's event, as "Start", without "Paramter" and "ExtraData".
    void fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) override;
    // The group waits for the snapshot service under the registration name (3600 s).
    void registerWaitGroup(const SnapTaskPtr& task, Json::Value& taskInfo) override;
    // "Data"."IndexInGroup" is 1.
    bool isStartRecord(const SnapTaskPtr& task, const Json::Value& event) override;
    void startRecord(const SnapTaskPtr& task, const Json::Value& event) override;
    // The task finished: its recording stops.
    void onTaskFinished(const SnapTaskPtr& task, const Json::Value& event) override;

    // ---- the traffic base's own operations ----
    virtual bool saveSnapResult(const Json::Value& result);
    virtual bool reservedCheck();
    // Recordings run through the platform's record service.
    virtual bool isRecordSvrMode();
    virtual void startIntelliRecordSvr(const SnapTaskPtr& task, const Json::Value& event,
                                       CSDTrafficDataBase* database);
    virtual void stopIntelliRecordSvr(const SnapTaskPtr& task, const Json::Value& event);
    // The JPEG quality of "PicCompressRate" between minimum and maximum; the default without it.
    virtual int getPicQuality(const Json::Value& config, int defaultQuality, int maxQuality,
                              int minQuality);
    // ---- upload names ----
    virtual std::string fillFormatPath(
        const SnapTaskPtr& task, const Component::TComPtr<AppIntelli::IExtConfigMgr>& configMgr,
        const std::shared_ptr<Json::Value>& event, unsigned type, std::string format);
    // A time escape at the start of format ("%y", "%Y", "%M", "%d", "%h", "%m", "%s", "%S",
    // "%%"): its text, the two characters consumed; empty (format unchanged) otherwise.
    virtual std::string fillTimeFormat(const Infra::CTime& time, const Json::Value& data,
                                       std::string& format);
    // The overlay text of an overlay escape ("%03", ...); empty when none serves it.
    virtual std::string fillOsdFormatPath(const SnapTaskPtr& task,
                                          const std::shared_ptr<Json::Value>& event, unsigned type,
                                          const std::string& code);
    virtual std::string getOsdItemText(
        const SnapTaskPtr& task, const Component::TComPtr<AppIntelli::IExtConfigMgr>& configMgr,
        const Json::Value& data, unsigned type, int kind);
    // The upload name of an item: format, or the task's "ImageCfg" format of the type when empty.
    virtual std::string getFtpFilePath(const SnapTaskPtr& task,
                                       const std::shared_ptr<Json::Value>& event, unsigned type,
                                       std::string format);
    // ---- SD-card directories and database records ----
    // Appends "<Class>/<Code>/<yyyyMMdd>/<HHmmss>_<plate>" to path; create: the directory is made
    // (room made on the card first). False without "Data"."UTC", for a refused component or a
    // path over 127 characters.
    virtual bool formatSDFilePath(const SnapTaskPtr& task, const Json::Value& event,
                                  std::string& path, bool create);
    // The event came at least "SingleInterval"[n] seconds after the last stored frame.
    virtual bool checkSingleInterval(const SnapTaskPtr& task, const Json::Value& event);
    virtual bool isPreAlarmSnap(unsigned type) { return type == snapPreAlarm; }
    virtual bool isCombinSnap(unsigned type) { return type == snapCombine; }
    virtual bool isSnapType2(unsigned type) { return type == snapRecordDav; }
    virtual bool isNormalSnap(unsigned type) { return type != snapCombine; }
    virtual bool isSnapType3(unsigned type) { return type == snapRecordAvi; }
    // Called once when a task group becomes complete.
    virtual bool onTaskComplete(const SnapTaskPtr& task);
    // The database row of one stored picture or record; false without the scene's database or for
    // a path that cannot be formed.
    virtual bool dataBaseRecord(const SnapTaskPtr& task, const Json::Value& event,
                                Json::Value& record, unsigned type, unsigned index);
    // Bit 0: store locally; bits 1-2: upload.
    virtual int getUploadMark(const SnapTaskPtr& task, unsigned type);
    // The two points (8192 space, scaled to 1920 x 1080) lie within distance of each other.
    virtual bool bPosInRange(int oldX, int oldY, int nowX, int nowY, unsigned distance);

    int getChannelCount() const { return m_channelCount; }
    CRedundantInfo& getRedundantInfo() { return m_redundantInfo; }
    // The byte positions of the box fields of the redundant information block.
    const int32_t* getRedundantBoxPositions() const { return m_redundantBoxPositions; }

protected:
    int m_channelCount;
    CSDStorage* m_sdStorage;
    CSDTrafficDataBase* m_sdTrafficDataBase;
    CDataBaseManager* m_dataBaseManager;
    CSDStorageManager* m_sdStorageManager;
    CRedundantInfo m_redundantInfo;
    int32_t m_redundantBoxPositions[8];
    Component::TComPtr<AppIntelli::IIntelliRecordSvr> m_recordSvr;

private:
    // The event the task's recording is stopped with: its last frame (null when none).
    static Json::Value lastFrameEvent(const SnapTaskPtr& task);
    bool recordEnabled(const SnapTaskPtr& task);
};

}  // namespace Intelli
}  // namespace Zorvan
