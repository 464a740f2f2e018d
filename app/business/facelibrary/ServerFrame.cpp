// The face library server's construction, the component factory and the request handler.
#include <sys/stat.h>

#include <cinttypes>
#include <cstring>
#include <ctime>
#include <fstream>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/FrameworkLog.h"
#include "app/business/facelibrary/FacePasserbyHelper.h"
#include "app/business/facelibrary/FeatureChannels.h"
#include "app/business/facelibrary/LibraryDownload.h"
#include "app/business/facelibrary/ObjectAnalysisEventHandler.h"
#include "app/business/facelibrary/ObjectCfDBOpt.h"
#include "app/business/facelibrary/ObjectCfDBServer.h"
#include "app/business/facelibrary/ObjectCompareRegData.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Log.h"
#include "shared/base/Version.h"

namespace Zorvan {
namespace Intelli {

namespace {

int64_t localNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

class CObjectCompareServerJsonFactory
    : public Component::TLocalFactory<IFaceRecognitionServerRtt::IFactory> {
public:
    IFaceRecognitionServerRtt* create() override { return CObjectCompareServerJson::instance(); }
};

}  // namespace

CObjectCompareServerJson* CObjectCompareServerJson::instance() {
    static std::mutex mutex;
    static std::atomic<CObjectCompareServerJson*> made{nullptr};
    CObjectCompareServerJson* server = made.load();
    if (server != nullptr) return server;
    std::lock_guard<std::mutex> lock(mutex);
    server = made.load();
    if (server == nullptr) {
        FaceLibraryDeps deps;
        deps.dbOpt = CObjectCfDBOpt::instance();
        deps.dbServer = CObjectCfDBServer::instance();
        deps.regData = CObjectCompareRegData::instance();
        deps.analyser = [] { return CFeatureAnalyser::instance(); };
        deps.compare = [](int channel) { return CFeatureCompare::instance(channel); };
        // Never destroyed: the relay and the library's threads call it until the process ends.
        server = new CObjectCompareServerJson(deps);
        made.store(server);
        APP_DEBUG("appdebug3 %s[%d][%s] %p.\n", "ServerFrame.cpp", __LINE__, "instance",
                  static_cast<void*>(server));
    }
    return server;
}

void registerFaceRecognitionServerFactory() {
    // Registered once; the factory lives as long as the program.
    static CObjectCompareServerJsonFactory* factory = new CObjectCompareServerJsonFactory;
    (void)factory;
}

Infra::CVersion CObjectCompareServerJson::getVersion() {
    return Infra::CVersion("", 1, 0, 0, "", "");
}

std::string CObjectCompareServerJson::path(const char* relative) const {
    return m_deps.root + "/" + relative;
}

CObjectCompareServerJson::CObjectCompareServerJson(const FaceLibraryDeps& deps)
    : m_deps(deps),
      m_picRootPath(deps.root + "/IPCPersonData/"),
      m_processStatusTimer(new Infra::CTimer("ProcessStatusTimer")),
      m_deleteTimer(new Infra::CTimer("DeleteTimer")),
      m_configMgr(Platform::configMgr()),
      m_powerOffPath(deps.root + "/power_off"),
      m_diffSpacePath(deps.root + "/init_dbSpaceDiff"),
      m_groupAddrPath(deps.root + "/groupaddr") {
    if (!m_deps.now) m_deps.now = localNow;
    m_regData = deps.regData;
    sm_pCompareDBServer = deps.dbServer;
    sm_pCompareDBOpt = deps.dbOpt;
    // Missing collaborators and zero limits leave a server without its request service; every
    // operation that needs them then answers 0x11340014.
    if (m_regData == nullptr) {
        APP_ERROR("CObjectCompareServerJson m_regData is NULL !\n");
        return;
    }
    if (!m_configMgr) {
        APP_ERROR("CObjectCompareServerJson m_configMgr is NULL!\n");
        return;
    }
    // Held only: the progress events go through the program's event notifier.
    m_eventManager = localComponent<AppIntelli::IEventFrameMgr>();
    if (!m_eventManager) {
        APP_ERROR("CObjectCompareServerJson m_pEventManager is NULL!\n");
        return;
    }
    if (sm_pCompareDBServer == nullptr) {
        APP_ERROR("CObjectCompareServerJson sm_pCompareDBServer is NULL !\n");
        return;
    }
    if (sm_pCompareDBOpt == nullptr) {
        APP_ERROR("CObjectCompareServerJson sm_pCompareDBOpt is NULL !\n");
        return;
    }
    m_maxPicSize = static_cast<uint32_t>(sm_pCompareDBServer->getMaxPictureSize());
    m_maxFaceNum = sm_pCompareDBServer->getMaxPersonNum();
    m_maxGroupNum = sm_pCompareDBServer->getMaxGroupNum();
    m_configMgr->attach(
        "VideoAnalyseGlobal",
        AppIntelli::IExtConfigMgr::Proc(&CObjectCompareServerJson::onVideoAnalyseGlobal, this),
        this);
    if (m_maxPicSize == 0 || m_maxFaceNum == 0 || m_maxGroupNum == 0) {
        APP_ERROR(
            "CObjectCompareServerJson Config Error: maxPicSize=%u maxFaceNum=%u maxGroupNum=%u!\n",
            m_maxPicSize, m_maxFaceNum, m_maxGroupNum);
        return;
    }
    const int channels = Platform::videoChannelCount();
    m_channels = channels > 0 ? static_cast<uint32_t>(channels) : 1;
    APP_DEBUG("appdebug3 m_channels:%u\n", m_channels);
    dealwithFeatureCreater();
    ::mkdir(kv::cameraPath(m_picRootPath).c_str(), 0777);
    setFeaturedbScene();

    Json::Value param(Json::objectValue);
    param["RegMinQuality"] = 70;
    param["Confidence"] = 55;
    param["AlignScore"] = 50;
    param["Pitch"] = 45;
    param["Yaw"] = 45;
    param["Roll"] = 75;
    param["MinFaceSize"] = 40u;
    m_configMgr->setDefaultAndConfig("FaceRecognitionParam", param, Json::Value());
    Json::Value current;
    if (currentConfig(*m_configMgr, "FaceRecognitionParam", current))
        onFaceRecognitionParam("FaceRecognitionParam", std::make_shared<Json::Value>(current));
    m_configMgr->attach(
        "FaceRecognitionParam",
        AppIntelli::IExtConfigMgr::Proc(&CObjectCompareServerJson::faceParamListener, this), this);

    FaceQueryCondition all{};
    makeFaceCondition(all, "1=1");
    int64_t sum = 0;
    if (!sm_pCompareDBServer->querySum("sum(GroupSize)", &all, 1, "GroupInfoTable", sum)) {
        APP_WARN("querySum fail \n");
        Infra::setLastError(errFull);
        return;
    }
    APP_DEBUG("appdebug3 absFaceNum:%d\n", static_cast<int>(sum));
    initDiffSpace(sum);
    struct stat st {};
    if (::stat(kv::cameraPath(m_groupAddrPath).c_str(), &st) == 0)
        m_deleteTimer->start(Infra::CTimer::Proc(&CObjectCompareServerJson::onDeleteTimer, this),
                             m_deps.deleteTimerDelay, 0, 0, 60000);
    powerOffRecovery(sum);
    Json::Value scratch;
    findGroup(std::string(), scratch);

    Json::Value passerby;
    CAppDefinition::instance()->getValue("PasserbyDB", passerby);
    if (jsonMember(passerby, "PersonNumber").isUInt()) {
        m_maxPassbyFaceNum = passerby["PersonNumber"].asUInt();
        APP_INFO("PasserbyDB() m_maxPassbyFaceNum:%u!\n", m_maxPassbyFaceNum);
    }
    if (jsonMember(passerby, "NotSupportAutoDelete").isBool()) {
        m_notSupportAutoDelete = passerby["NotSupportAutoDelete"].asBool();
        APP_INFO("PasserbyDB() m_notSupportAutoDelete:%u!\n", m_notSupportAutoDelete ? 1u : 0u);
    }
    initCurl();
    m_ready = true;
    if (m_deps.registerService) {
        m_relay = localComponent<AppIntelli::IRPCServerRelay>();
        if (m_relay) {
            APP_INFO("appinfo CObjectCompareServerJson setServiceProc\n");
            using namespace std::placeholders;
            m_relay->setServiceProc("faceRecognitionServer",
                                    std::bind(&CObjectCompareServerJson::frServerFunc, this, _1, _2,
                                              _3, _4, _5, _6, _7));
        }
    }
}

CObjectCompareServerJson::~CObjectCompareServerJson() {
    // The program's server is never destroyed; one made by a test takes its registrations back.
    if (m_relay) m_relay->removeServiceProc("faceRecognitionServer");
    if (m_configMgr) {
        m_configMgr->detach(
            "VideoAnalyseGlobal",
            AppIntelli::IExtConfigMgr::Proc(&CObjectCompareServerJson::onVideoAnalyseGlobal, this),
            this);
        m_configMgr->detach(
            "FaceRecognitionParam",
            AppIntelli::IExtConfigMgr::Proc(&CObjectCompareServerJson::faceParamListener, this),
            this);
    }
    m_deleteTimer->stopAndWait();
    m_processStatusTimer->stopAndWait();
    cancalThread();
    for (auto* thread : {&m_downloadThread, &m_deleteThread}) {
        if (*thread) (*thread)->destroyThread();
    }
    releaseCurl();
}

bool CObjectCompareServerJson::channelsReady() {
    if (m_featureCompare.load() != nullptr && m_featureAnalyser.load() != nullptr) return true;
    Infra::setLastError(errChannels);
    return false;
}

void CObjectCompareServerJson::sleepMs(unsigned ms) {
    Infra::CThread::sleep(static_cast<int>(ms));
}

bool CObjectCompareServerJson::workersIdle() {
    std::lock_guard<std::mutex> lock(m_threadLock);
    for (auto* thread : {&m_downloadThread, &m_deleteThread, &m_abstractThread})
        if (*thread && !(*thread)->isThreadOver()) return false;
    return true;
}

const std::vector<std::string>& CObjectCompareServerJson::methodNames() {
    static const std::vector<std::string> names = {"listMethod",
                                                   "factory.instance",
                                                   "destroy",
                                                   "createGroup",
                                                   "modifyGroup",
                                                   "deleteGroup",
                                                   "findGroup",
                                                   "setGroup",
                                                   "getGroup",
                                                   "append",
                                                   "delete",
                                                   "modify",
                                                   "multiAppend",
                                                   "attachFindState",
                                                   "detachFindState",
                                                   "getDetectToken",
                                                   "detectMultiFace",
                                                   "attachDetectState",
                                                   "detachDetectState",
                                                   "startFind",
                                                   "startMultiFind",
                                                   "startMultiPersonFind",
                                                   "doFind",
                                                   "stopFind",
                                                   "putDisposition",
                                                   "deleteDisposition",
                                                   "downloadPiece",
                                                   "reAbstract",
                                                   "groupReAbstract",
                                                   "getCaps",
                                                   "stopGroupReAbstract",
                                                   "stopReAbstract",
                                                   "copyPic2Group",
                                                   "movePic2Group",
                                                   "getGroupSpaceInfo",
                                                   "attachFindState3",
                                                   "detachFindState3",
                                                   "doFind3",
                                                   "setFaceParam",
                                                   "getFaceParam"};
    return names;
}

namespace {

// Hands packets to the reply binary data; the release keeps them until the relay has sent.
void replyPackets(const std::list<Memory::CPacket>& packets, BPTool::CBinaryData& replyData,
                  bool logEach) {
    if (packets.empty()) return;
    if (packets.size() == 1) {
        auto* held = new Memory::CPacket(packets.front());
        if (logEach)
            APP_DEBUG("appdebug3 oneBinPic size:%zu\n", static_cast<size_t>(held->getLength()));
        replyData.setData(held->getBuffer(), static_cast<size_t>(held->getLength()),
                          [held](const uint8_t*, size_t) { delete held; });
        return;
    }
    auto* joined = new std::string;
    for (const Memory::CPacket& p : packets) {
        if (logEach)
            APP_DEBUG("appdebug3 oneBinPic size:%zu\n", static_cast<size_t>(p.getLength()));
        joined->append(reinterpret_cast<const char*>(p.getBuffer()),
                       static_cast<size_t>(p.getLength()));
    }
    replyData.setData(reinterpret_cast<const uint8_t*>(joined->data()), joined->size(),
                      [joined](const uint8_t*, size_t) { delete joined; });
}

}  // namespace

bool CObjectCompareServerJson::frServerFunc(int, const std::string&, const std::string& fullMethod,
                                            const Json::Value& request,
                                            const BPTool::CBinaryData& data, Json::Value& reply,
                                            BPTool::CBinaryData& replyData) {
    static const std::string prefix = "faceRecognitionServer.";
    const std::string method = fullMethod.compare(0, prefix.size(), prefix) == 0
                                   ? fullMethod.substr(prefix.size())
                                   : fullMethod;
    APP_DEBUG("appdebug3 frServerFunc %s %s\n", method.c_str(), jsonStyled(request).c_str());
    const Json::Value& p = jsonMember(request, "params");
    bool ok = false;
    auto reported = [&](bool result) {
        if (!result) reply["AppExtraInfos"]["errorcode"] = Infra::getLastError();
        APP_DEBUG("appdebug3 CObjectCompareServerJson outParam:%s\n", jsonStyled(reply).c_str());
        return result;
    };
    auto groupIdText = [&]() {
        return jsonMember(p, "groupID").isString() ? p["groupID"].asString() : std::string();
    };
    if (method == "listMethod") {
        Json::Value& list = reply["method"];
        list = Json::Value(Json::arrayValue);
        for (const std::string& name : methodNames()) list.append("faceRecognitionServer." + name);
        return reported(true);
    }
    if (method == "factory.instance") {
        reply["result"] = static_cast<Json::UInt>(reinterpret_cast<uintptr_t>(this) & 0xFFFFFFFFu);
        return true;
    }
    if (method == "getCaps") return getCaps(reply);
    if (method == "getGroupSpaceInfo") return getGroupSpaceInfo(reply);
    if (method == "createGroup") {
        std::string id;
        ok = createGroup(jsonMember(p, "group"), id);
        reply["groupID"] = id;
        return reported(ok);
    }
    if (method == "getGroup") {
        reply = p.isObject() ? p : Json::Value(Json::objectValue);
        return getGroup(reply);
    }
    if (method == "setGroup") return setGroup(p);
    if (method == "findGroup") return findGroup(groupIdText(), reply["GroupList"]);
    if (method == "modifyGroup") return modifyGroup(Json::Value(jsonMember(p, "group")));
    if (method == "deleteGroup") return deleteGroup(groupIdText());
    if (method == "getAppendToken") {
        uint32_t token = 0;
        ok = getAppendToken(token);
        reply["Token"] = token;
        return reported(ok);
    }
    if (method == "multiAppend") {
        std::list<Memory::CPacket> pictures;
        const Json::Value& persons = jsonMember(p, "person");
        if (data.data() != nullptr && data.len() > 0) {
            for (Json::ArrayIndex i = 0; persons.isArray() && i < persons.size(); ++i) {
                const Json::Value& image = jsonElement(jsonMember(persons[i], "Image"), 0);
                const uint64_t length = jsonUInt(jsonMember(image, "Length"));
                const uint64_t offset = jsonUInt(jsonMember(image, "Offset"));
                // The slice must lie inside the binary data, or nothing of the batch is taken;
                // a picture over the limit is the person's own refusal.
                if (offset > data.len() || length > data.len() - offset) {
                    APP_WARN("multiAppend slice %" PRIu64 "+%" PRIu64
                             " outside the %zu bytes given\n",
                             offset, length, data.len());
                    Infra::setLastError(errPicture);
                    return false;
                }
                Memory::CPacket packet(length);
                if (!packet.valid()) {
                    APP_WARN("appwarn packet.valid\n");
                    return false;
                }
                packet.setLength(0);
                packet.putBuffer(data.data() + offset, length);
                pictures.push_back(packet);
            }
        }
        return multiAppend(persons, jsonMember(p, "Info"), pictures, reply);
    }
    if (method == "reAbstract") return reAbstract(jsonMember(p, "person"));
    if (method == "stopReAbstract") return stopReAbstract();
    if (method == "groupReAbstract") {
        const uint32_t token = jsonMember(p, "Token").isUInt() ? p["Token"].asUInt() : 0;
        return groupReAbstract(jsonMember(p, "GroupID"), token);
    }
    if (method == "startFind") {
        uint32_t token = 0;
        int total = 0;
        ok = startFind(p, token, total);
        reply["token"] = token;
        reply["totalCount"] = total;
        return reported(ok);
    }
    if (method == "doFind") {
        Json::Value pictures(Json::arrayValue);
        std::list<Memory::CPacket> packets;
        Json::Value& results = reply["results"];
        ok = doFind(jsonMember(p, "condition"), results, pictures, packets);
        if (ok) {
            Json::Value& candidates = results["candidates"];
            for (Json::ArrayIndex i = 0; candidates.isArray() && i < candidates.size(); ++i)
                if (i < pictures.size() && !pictures[i].isNull())
                    candidates[i]["Person"]["Image"][0] = pictures[i];
            replyPackets(packets, replyData, true);
        }
        return reported(ok);
    }
    if (method == "stopFind") {
        if (jsonMember(p, "token").isUInt()) return stopFind(p["token"].asUInt());
        return reported(false);
    }
    if (method == "downloadPiece") {
        uint64_t fileLength = 0;
        Memory::CPacket packet;
        ok = downloadPiece(jsonText(jsonMember(p, "fileName")), jsonUInt(jsonMember(p, "offset")),
                           jsonUInt(jsonMember(p, "needLength")), fileLength, packet);
        if (ok) {
            APP_DEBUG("appdebug3 pPkt size:%zu\n", static_cast<size_t>(packet.getLength()));
            reply["fileLength"] = static_cast<Json::UInt64>(fileLength);
            reply["packetLength"] = static_cast<Json::UInt64>(packet.getLength());
            replyPackets({packet}, replyData, false);
        }
        return reported(ok);
    }
    if (method == "deleteByUID") return deleteByUID(jsonMember(p, "UID"), reply);
    if (method == "delete") return deletePerson(jsonMember(p, "person"));
    if (method == "modify") {
        Memory::CPacket picture;
        if (data.data() != nullptr && data.len() > 0) {
            picture = Memory::CPacket(data.len());
            if (!picture.valid()) {
                APP_WARN("appwarn packet.valid\n");
                return reported(false);
            }
            picture.setLength(0);
            picture.putBuffer(data.data(), data.len());
        }
        if (jsonHas(p, "Info"))
            ok = modifyPersonByToken(jsonMember(p, "person"), p["Info"], picture);
        else
            ok = modifyPerson(jsonMember(p, "person"), picture);
        return reported(ok);
    }
    if (method == "putDisposition") {
        if (!jsonHas(p, "groupID") || !jsonHas(p, "list")) return reported(false);
        Json::Value report(Json::arrayValue);
        ok = putDisposition(p, report);
        reply["report"] = report;
        return reported(ok);
    }
    if (method == "deleteDisposition") {
        if (!jsonHas(p, "groupID") || !jsonHas(p, "channel")) return reported(false);
        Json::Value report(Json::arrayValue);
        ok = deleteDisposition(p, report);
        reply["report"] = report;
        return reported(ok);
    }
    APP_WARN("appwarn faceRecognitionServer does not serve \"%s\"\n", method.c_str());
    return reported(false);
}

bool CObjectCompareServerJson::getCaps(Json::Value& reply) {
    reply["multiFind"] = true;
    reply["function"] = 1;
    reply["reAbstract"] = 1;
    reply["detectMethod"] = 1;
    reply["ModifyPersonByToken"] = 1;
    reply["MaxGroupNum"] = m_maxGroupNum;
    reply["MaxPersonNum"] = m_maxFaceNum;
    reply["MultiAppendPicLength"] = m_maxPicSize / 1024 * 10;
    reply["SinglePicMaxLength"] = m_maxPicSize / 1024;
    reply["StrangerCaps"]["NotSupportAutoDelete"] = m_notSupportAutoDelete;
    return true;
}

bool CObjectCompareServerJson::init() {
    if (m_eventHandler.load() == nullptr) m_eventHandler = CObjectAnalysisEventHandler::instance();
    if (!m_passerbyDeleteOldest)
        m_passerbyDeleteOldest = [](uint32_t n) {
            CFacePasserbyHelper* passerby = CFacePasserbyHelper::instance(0);
            return passerby != nullptr ? passerby->deleteOldestPasserby(n) : 0u;
        };
    APP_DEBUG("appdebug3 ObjectAnalysisEventHandler %p\n",
              static_cast<void*>(m_eventHandler.load()));
    return true;
}

void CObjectCompareServerJson::initCurl() {
    m_curl = makeDownloadHandle();
}

void CObjectCompareServerJson::releaseCurl() {
    releaseDownloadHandle(m_curl);
    m_curl = nullptr;
}

}  // namespace Intelli
}  // namespace Zorvan

void initCObjectCompareServerJsonFactory() {
    Zorvan::Intelli::registerFaceRecognitionServerFactory();
}
