// The platform's component interfaces that the program calls, and the start functions of the
// platform's component libraries. On a camera they come with the platform; here the stand-ins of
// this folder implement them, driven by the run's scenario (README.md).
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/components/AppLinkage.h"
#include "shared/base/Component.h"
#include "shared/base/Function.h"

namespace BPTool {

// Binary data travelling with a request or a reply. The holder of the data gives a release
// function that runs when the data is replaced or the object goes.
class CBinaryData {
public:
    typedef std::function<void(const uint8_t* data, size_t len)> Release;

    CBinaryData() = default;
    CBinaryData(const uint8_t* data, size_t len, Release release = Release())
        : m_data(data), m_len(len), m_release(std::move(release)) {}
    ~CBinaryData() { reset(); }
    CBinaryData(const CBinaryData&) = delete;
    CBinaryData& operator=(const CBinaryData&) = delete;
    CBinaryData(CBinaryData&& other) noexcept { *this = std::move(other); }
    CBinaryData& operator=(CBinaryData&& other) noexcept {
        if (this != &other) {
            reset();
            m_data = other.m_data;
            m_len = other.m_len;
            m_release = std::move(other.m_release);
            other.m_data = nullptr;
            other.m_len = 0;
            other.m_release = Release();
        }
        return *this;
    }

    const uint8_t* data() const { return m_data; }
    size_t len() const { return m_len; }
    void setData(const uint8_t* data, size_t len, Release release) {
        reset();
        m_data = data;
        m_len = len;
        m_release = std::move(release);
    }

private:
    void reset() {
        if (m_release) m_release(m_data, m_len);
        m_release = Release();
        m_data = nullptr;
        m_len = 0;
    }
    const uint8_t* m_data = nullptr;
    size_t m_len = 0;
    Release m_release;
};

// A request handler: (channel, service, method, request, request data, reply, reply data);
// the result tells whether the request succeeded.
typedef std::function<bool(int, const std::string&, const std::string&, const Json::Value&,
                           const CBinaryData&, Json::Value&, CBinaryData&)>
    TFunction;

}  // namespace BPTool

namespace Zorvan {
namespace AppIntelli {

// The platform's request relay ("IRPCServerRelay").
class IRPCServerRelay : public Component::IUnknown {
public:
    // False when the pair already has a handler or the handler is empty.
    virtual bool setFunctionProc(const std::string& service, const std::string& method,
                                 BPTool::TFunction handler) = 0;
    virtual bool removeFunctionProc(const std::string& service, const std::string& method) = 0;
    // The procedure of a whole service: called for every method of the service that has no
    // procedure of its own, with the method name and the request document {"object", "params"}.
    // False when the service already has one or the handler is empty; a platform without
    // service procedures answers false.
    virtual bool setServiceProc(const std::string& service, BPTool::TFunction handler) {
        (void)service;
        (void)handler;
        return false;
    }
    virtual bool removeServiceProc(const std::string& service) {
        (void)service;
        return false;
    }

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IRPCServerRelay* create() = 0;
        static const char* iid() { return "IRPCServerRelay"; }
    };
};

// The platform's scene broker handed to a business in init.
class IIntelliSceneBroker {
public:
    virtual ~IIntelliSceneBroker() = default;
    // The effective analyse configuration of the business (a null value when it stops).
    virtual void reportConfig(const Json::Value& config) = 0;
    // The rules in effect as the scene accepted them.
    virtual void reportRules(const Json::Value& rules) { (void)rules; }
    // The analysed regions {"VideoAnalyseModule": [...]} and, where shown, the enabled "Lanes".
    virtual void reportModules(const Json::Value& modules) { (void)modules; }
    // The rule frames are no longer drawn on the video (a null document when a PTZ track starts).
    virtual void stopRuleFrame(const Json::Value& doc) { (void)doc; }
    // The configuration just handed to the business (at its start or as a change) was refused,
    // and why (`rule "x" (Type): DetectLine[1] is ..., not ...`): the business analyses nothing
    // until it is given one it takes.
    virtual void reportRefusal(const std::string& reason) { (void)reason; }
};

// One light parameter record of IIntelliAppAdapter::setLightParams (24 bytes).
struct LightModeParam {
    uint8_t type;  // 2: the AI light mode
    uint8_t mode;  // 0 light off, 1 light on
    uint8_t reserved[22];
};
static_assert(sizeof(LightModeParam) == 24, "platform record layout");

enum {
    faceBeautyRecordSize = 16,
    personReportRecordSize = 136,
};

// The platform's application adapter ("IIntelliAppAdapter"), with the linkage operations of
// AppLinkage.h.
class IIntelliAppAdapter : public Component::IUnknown, public IIntelliAppLinkage {
public:
    // Fills name (len bytes at most, zero-terminated); len becomes the name's length.
    virtual bool getAppName(char* name, int& len) = 0;
    // The snapshot scene type of a channel (0: none).
    virtual bool setSnapSceneType(unsigned channel, int sceneType) = 0;
    // The 16-byte privacy record of a channel.
    virtual bool setPrivacy(unsigned channel, const uint8_t record[16]) = 0;

    // The channel's ISP handle: 0 and the handle in *handle, or an error code (the handle stays
    // null). closeIspHandle closes it and nulls *handle.
    virtual int openIspHandle(unsigned channel, void** handle) = 0;
    virtual int closeIspHandle(unsigned channel, void** handle) = 0;
    // True when the platform took the count records for the channel's light.
    virtual bool setLightParams(void* ispHandle, unsigned channel, uint32_t count,
                                const LightModeParam* records) = 0;
    // The 16-byte face beautification record of a channel (size 16 first).
    virtual bool setFaceBeautification(unsigned channel, const uint8_t* record) = 0;
    // The snapshot scene mode of a channel, 0 to 4.
    virtual bool setSnapSceneMode(unsigned channel, int mode) = 0;
    // What the platform keeps for a channel's analysis goes.
    virtual bool releaseChannel(unsigned channel) = 0;
    // One person: the 136-byte report (size 136 first), which points to its object record and
    // feature, and the scene-type code.
    virtual bool reportPerson(const uint8_t* record, int sceneType) = 0;
    // Overlay text of a channel: the overlay kind, a "VideoWidget" element and {"Text": ...}.
    virtual bool setOverlayText(unsigned channel, int kind, const Json::Value& widget,
                                const Json::Value& text) = 0;
    // IO points of a type (4: alarm outputs): their number, preparing and releasing one, and
    // driving an output with a control block (bytes 0-3: 1 on, 0 off). A platform without IO
    // points has none.
    virtual bool getIOCount(int ioType, uint32_t& count) {
        (void)ioType;
        count = 0;
        return false;
    }
    virtual bool prepareIO(int ioType, uint32_t index) {
        (void)ioType;
        (void)index;
        return false;
    }
    virtual bool releaseIO(int ioType, uint32_t index) {
        (void)ioType;
        (void)index;
        return false;
    }
    virtual bool deviceControl(uint32_t output, uint32_t size, const uint8_t* block) {
        (void)output;
        (void)size;
        (void)block;
        return false;
    }

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IIntelliAppAdapter* create() = 0;
        static const char* iid() { return "IIntelliAppAdapter"; }
    };
};

// The platform's function service ("IIntelliFunctionSvr"): functions registered by name, which
// the platform calls with a JSON request on its own threads.
class IIntelliFunctionSvr : public Component::IUnknown {
public:
    typedef void (*FunctionProc)(const Json::Value& request, void* user);

    // False for an empty name or procedure, or a name that is taken.
    virtual bool registerFunction(const std::string& name, FunctionProc proc, void* user) = 0;
    // False for a name that is not registered. A call in progress on another thread is waited
    // for, so the user data may go right afterwards.
    virtual bool unregisterFunction(const std::string& name) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IIntelliFunctionSvr* create() = 0;
        static const char* iid() { return "IIntelliFunctionSvr"; }
    };
};

// The platform's event-frame manager ("IEventFrameMgr"): turns the program's documents into
// event frames and alarms. Results are not read by the program.
class IEventFrameMgr : public Component::IUnknown {
public:
    // A real-time data document with a copy of the raw result bytes.
    virtual int realTimeData(unsigned channel, const Json::Value& doc,
                             const BPTool::CBinaryData& raw) = 0;
    // A frame-event document.
    virtual int frameEvents(unsigned channel, const Json::Value& doc) = 0;
    // An event document {"Event": [...], "Rule": [...]}.
    virtual int event(unsigned channel, const Json::Value& doc) = 0;
    // Inserts a frame of the program's own into the channel's stream: a frame document and a
    // data block (u32 extra-data length, extra data, u32 data length, data; host byte order).
    // A platform without frame insertion answers -1.
    virtual int insertFrame(unsigned channel, const Json::Value& doc, BPTool::CBinaryData block) {
        (void)channel;
        (void)doc;
        (void)block;
        return -1;
    }

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IEventFrameMgr* create() = 0;
        static const char* iid() { return "IEventFrameMgr"; }
    };
};

// The platform's snapshot service ("ISnapService"): takes a snapshot document with its pictures
// and later answers with a result document naming the group ("Data"."GroupID").
class ISnapService : public Component::IUnknown {
public:
    typedef Infra::TFunction1<void, const Json::Value&> ResultProc;

    virtual bool sendSnap(const Json::Value& doc,
                          const std::vector<BPTool::CBinaryData>& pictures) = 0;
    virtual bool attachResultProc(const ResultProc& proc) = 0;
    virtual bool detachResultProc(const ResultProc& proc) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ISnapService* create() = 0;
        static const char* iid() { return "ISnapService"; }
    };
};

// The platform's record service ("IIntelliRecordSvr"): records the video of event groups and
// later answers with a result document naming the group ("Data"."GroupID") and its record paths.
class IIntelliRecordSvr : public Component::IUnknown {
public:
    typedef Infra::TFunction1<void, const Json::Value&> ResultProc;
    // A record has ended: {"GroupID", "path", ...} of its start document.
    typedef Infra::TFunction1<void, const Json::Value&> EndProc;

    virtual bool initService() = 0;
    // {"appName", "channel", "path", "pts", "recordTime", "GroupID", and "PreRecord" or
    // "preRecord", "afterRecord", "splitRecord", "append"}: false when the record cannot start.
    virtual bool startRecordTask(const Json::Value& doc) = 0;
    // {"appName", and "allStop", or the record's "path" or "GroupID", "afterRecord"}.
    virtual bool stopRecordTask(const Json::Value& doc) = 0;
    // {"Channel", "LocalPath", "FtpPath"}: the file goes to the upload server.
    virtual bool uploadFile(const Json::Value& doc) = 0;
    virtual bool attachEndProc(const EndProc& proc) = 0;
    // The procedure is not called again afterwards (a call in progress is waited for).
    virtual bool detachEndProc(const EndProc& proc) = 0;
    virtual bool attachRecordResultProc(const ResultProc& proc) = 0;
    virtual bool detachRecordResultProc(const ResultProc& proc) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IIntelliRecordSvr* create() = 0;
        static const char* iid() { return "IIntelliRecordSvr"; }
    };
};

// The program's snapshot-callback database offered to the platform ("ISnapCallBackPrototype").
class ISnapCallBackPrototype : public Component::IUnknown {
public:
    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ISnapCallBackPrototype* create() = 0;
        static const char* iid() { return "ISnapCallBackPrototype"; }
    };
};

}  // namespace AppIntelli

namespace BCP_CLIENT {

// The platform's business client ("BCPClient").
class IBCPClient : public Component::IUnknown {
public:
    virtual int announce(const std::string& appName, int flags, const std::string& runupInfo) = 0;
    virtual int leave() = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IBCPClient* create() = 0;
        static const char* iid() { return "BCPClient"; }
    };
};

}  // namespace BCP_CLIENT
}  // namespace Zorvan

// Start functions of the platform's component libraries.
void initBCPClientComponentLibrary();
void initIntelliAppAdapterFactory();
void initIntelliAppDevInfo(const std::string& appName);
// Starts the application SDK: the platform begins to create and drive the businesses.
void startIntelliAppSdk(const std::string& param);
