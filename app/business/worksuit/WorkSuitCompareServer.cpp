#include "app/business/face/WorkSuitCompareServer.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/FrameworkLog.h"
#include "app/business/facelibrary/LibraryDownload.h"
#include "app/business/facelibrary/LibraryTables.h"
#include "app/business/worksuit/WorkSuitCompDB.h"
#include "app/business/worksuit/WorkSuitFeatureChannels.h"
#include "app/business/worksuit/WorkSuitServerState.h"
#include "app/config/JsonAccess.h"
#include "app/config/PictureFiles.h"
#include "app/config/PlatformComponents.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Thread.h"
#include "shared/base/Timer.h"
#include "shared/base/Version.h"

namespace Zorvan {
namespace Intelli {

namespace {

// A decimal id text of at most 20 digits; false for anything else.
bool parseId(const std::string& text, uint64_t& id) {
    return LibraryTables::parseDecimalId(text, id);
}

uint32_t g_tokenCounter = 1;

class CWorkSuitCompareServerFactory
    : public Component::TLocalFactory<IWorkSuitCompareServer::IFactory> {
public:
    IWorkSuitCompareServer* create() override { return CWorkSuitCompareServer::instance(); }
};

}  // namespace

void registerWorkSuitCompareServerFactory() {
    static CWorkSuitCompareServerFactory* factory = new CWorkSuitCompareServerFactory;
    (void)factory;
}

CWorkSuitCompareServer* CWorkSuitCompareServer::instance() {
    static std::mutex mutex;
    static std::atomic<CWorkSuitCompareServer*> made{nullptr};
    CWorkSuitCompareServer* server = made.load();
    if (server != nullptr) return server;
    std::lock_guard<std::mutex> lock(mutex);
    server = made.load();
    if (server == nullptr) {
        Deps deps;
        deps.dbServer = CWorkSuitCompDBServer::instance();
        deps.dbOpt = CWorkSuitCompDBOpt::instance();
        deps.analyser = [] { return CWorkSuitFeatureAnalyser::instance(); };
        deps.compare = [] { return CWorkSuitFeatureCompare::instance(); };
        // Never destroyed: the relay and the library's threads call it until the process ends.
        server = new CWorkSuitCompareServer(deps);
        made.store(server);
        APP_DEBUG("appdebug3 %s[%d][%s] %p.\n", "WorkSuitCompareServer.cpp", __LINE__, "instance",
                  static_cast<void*>(server));
    }
    return server;
}

Infra::CVersion CWorkSuitCompareServer::getVersion() {
    return Infra::CVersion("", 1, 0, 0, "", "");
}

bool CWorkSuitCompareServer::ready() const {
    return m->ready;
}

bool CWorkSuitCompareServer::workersIdle() const {
    std::lock_guard<std::mutex> lock(m->threadLock);
    for (const auto* thread : {&m->deleteThread, &m->downloadThread, &m->abstractThread})
        if (*thread && !(*thread)->isThreadOver()) return false;
    return true;
}

CWorkSuitCompareServer::CWorkSuitCompareServer(const Deps& deps) : m(new State) {
    m->deps = deps;
    m->idlePause = deps.idlePause;
    m->idleRounds = deps.idleRounds;
    m->db = deps.dbServer;
    m->configMgr = Platform::configMgr();
    m->picRootPath = deps.root + "/pic";
    m->initPath = deps.root + "/init";
    m->groupAddrPath = deps.root + "/init/groupaddr";
    // Missing collaborators and zero limits leave a server without its request service.
    if (m->db == nullptr || deps.dbOpt == nullptr) {
        if (m->db == nullptr)
            APP_ERROR("[%s] m_pCompareDBServer is NULL !\n", "CWorkSuitCompareServer");
        else
            APP_ERROR("[%s] m_pCompareDBOpt is NULL !\n", "CWorkSuitCompareServer");
        return;
    }
    m->maxGroupNum = m->db->getMaxGroupNum();
    m->maxImportNum = m->db->getMaxImportBigNum();
    m->maxWorkSuitNum = m->db->getMaxWorkSuitNum();
    m->maxPicSize = m->db->getMaxPictureSize();
    m->maxStorageSpace = m->db->getMaxStorageSpace();
    m->similarity = m->db->getWorkSuitSimilarity();
    if (m->maxPicSize == 0 || m->maxWorkSuitNum == 0 || m->maxGroupNum == 0 ||
        m->maxImportNum == 0) {
        APP_ERROR(
            "[%s] Config Error: maxPicSize=%u m_maxWorkSuitNum=%u maxGroupNum=%u "
            "m_maxImportNum=%u!\n",
            "CWorkSuitCompareServer", m->maxPicSize, m->maxWorkSuitNum, m->maxGroupNum,
            m->maxImportNum);
        return;
    }
    const int channels = Platform::videoChannelCount();
    m->channels = channels > 0 ? static_cast<uint32_t>(channels) : 1;
    m->analyser = deps.analyser ? deps.analyser() : nullptr;
    if (m->analyser == nullptr) {
        APP_ERROR("[%s] m_pFeatureAnalyser is NULL! \n", "CWorkSuitCompareServer");
    } else {
        m->compare = deps.compare ? deps.compare() : nullptr;
        if (m->compare == nullptr)
            APP_ERROR("[%s] m_pFeatureCompare is NULL!\n", "CWorkSuitCompareServer");
        Json::Value version;
        if (m->analyser->getFeatureVersion(version)) {
            setAlgorithm(jsonText(jsonMember(version, "Algorithm")));
            m->featureSize = jsonUInt(jsonMember(version, "FeatureSize"), 3072);
            setFeaturedbScene();
        } else {
            APP_ERROR("[%s] featureAnalyser getFeatureVersion failed!\n", "CWorkSuitCompareServer");
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(kv::cameraPath(m->picRootPath), ec);
    std::filesystem::create_directories(kv::cameraPath(m->initPath), ec);
    if (m->configMgr) {
        Json::Value paas;
        currentConfig(*m->configMgr, "VSP_PaaS", paas);
        const Json::Value& sn = jsonMember(paas, "SN");
        m->sn = !sn.isNull() ? jsonText(sn) : "NoSerial";
    }
    int64_t sum = 0;
    if (!m->db->querySum("sum(GroupSize)", WorkSuitWhere(), "GroupInfoTable", sum)) {
        APP_ERROR("[%s] querySum is falied", "CWorkSuitCompareServer");
        return;
    }
    initDiffSpace(sum);
    struct stat st {};
    if (::stat(kv::cameraPath(m->groupAddrPath).c_str(), &st) == 0) {
        m->deleteTimer->start(Infra::CTimer::Proc(&CWorkSuitCompareServer::onDeleteTimer, this),
                              deps.deleteTimerDelay, 0, 0, 60000);
    }
    m->ready = true;
    if (deps.registerService) {
        m->relay = localComponent<AppIntelli::IRPCServerRelay>();
        if (m->relay) {
            APP_INFO("appinfo WorkSuitCompareServer setServiceProc\n");
            using namespace std::placeholders;
            m->relay->setServiceProc("WorkSuitCompareServer",
                                     std::bind(&CWorkSuitCompareServer::workSuitCompareServerFunc,
                                               this, _1, _2, _3, _4, _5, _6, _7));
        }
    }
}

CWorkSuitCompareServer::~CWorkSuitCompareServer() {
    // The program's server is never destroyed; one made by a test takes its registrations back.
    if (m->relay) m->relay->removeServiceProc("WorkSuitCompareServer");
    m->deleteTimer->stopAndWait();
    m->processStatusTimer->stopAndWait();
    stopReAbstract();
    for (auto* thread : {&m->deleteThread, &m->downloadThread})
        if (*thread) (*thread)->destroyThread();
    releaseDownloadHandle(m->curl);
}

bool CWorkSuitCompareServer::checkForbiddenChar(const std::string& text) {
    return text.find('<') == std::string::npos && text.find('>') == std::string::npos;
}

std::string CWorkSuitCompareServer::trimWildcard(std::string text) {
    size_t cut = std::string::npos;
    if (!text.empty() && text[0] == '*') cut = 0;
    if (text.size() > 1 && text[1] == '*') cut = 1;
    if (cut != std::string::npos) text.erase(0, cut + 1);
    if (!text.empty() && text.back() == '*') text.pop_back();
    return text;
}

int CWorkSuitCompareServer::parseWorkSuit(const Json::Value& doc, WorkSuitRecord& out,
                                          int32_t defaultState) {
    const std::string group = trimWildcard(jsonText(jsonMember(doc, "GroupID")));
    const std::string name = trimWildcard(jsonText(jsonMember(doc, "GroupName")));
    const std::string source = trimWildcard(jsonText(jsonMember(doc, "SourceUID")));
    const std::string file = trimWildcard(jsonText(jsonMember(doc, "SourceFileName")));
    const std::string uid = jsonText(jsonMember(doc, "UID"));
    const Json::Value& image = jsonMember(doc, "Image");
    const std::string path =
        !image.isNull() && jsonHas(image, "FilePath") ? jsonText(image["FilePath"]) : "";
    if (group.size() >= 64 || name.size() >= 128 || source.size() >= 64 || file.size() >= 64 ||
        uid.size() >= 32 || path.size() >= 256)
        return -1;
    std::memset(&out, 0, sizeof out);
    std::snprintf(out.GroupID, sizeof out.GroupID, "%s", group.c_str());
    std::snprintf(out.GroupName, sizeof out.GroupName, "%s", name.c_str());
    std::snprintf(out.SourceUID, sizeof out.SourceUID, "%s", source.c_str());
    std::snprintf(out.SourceFileName, sizeof out.SourceFileName, "%s", file.c_str());
    std::snprintf(out.FilePath, sizeof out.FilePath, "%s", path.c_str());
    out.FeatureState = jsonHas(doc, "FeatureState") ? jsonInt(doc["FeatureState"]) : defaultState;
    out.UID = std::strtoull(uid.c_str(), nullptr, 0);
    return 0;
}

void CWorkSuitCompareServer::sendScenes(uint64_t groupId, uint32_t policy, bool enable,
                                        uint32_t channelMask, uint8_t similarity) {
    if (m->compare == nullptr) return;
    std::vector<FeatureDbScene> scenes;
    for (uint32_t c = 0; c < 32; ++c) {
        if ((channelMask & (1u << c)) == 0) continue;
        FeatureDbScene s{};
        s.groupId = groupId;
        s.cutoutPolicy = policy;
        s.enable = enable ? 1 : 0;
        s.channel = static_cast<uint8_t>(c);
        s.similarity = similarity;
        s.sceneType = 53;
        scenes.push_back(s);
    }
    if (!scenes.empty())
        m->compare->setFeaturedbScene(scenes.data(), static_cast<uint32_t>(scenes.size()));
}

void CWorkSuitCompareServer::setFeaturedbScene() {
    std::vector<WorkSuitGroupInfo> groups(std::max<uint32_t>(m->maxGroupNum, 1));
    const int n = m->db->queryAllGroups(groups.data(), static_cast<int>(groups.size()));
    if (n < 0) {
        APP_ERROR("[%s] queryGroupData falied!\n", "setFeaturedbScene");
        return;
    }
    std::string algorithm;
    {
        std::lock_guard<std::mutex> lock(m->findLock);
        algorithm = m->algorithm;
    }
    const size_t page = 1000;
    std::vector<FeatureDescriptor> descriptors(m->maxWorkSuitNum);
    std::vector<Memory::CPacket> packets(page);
    std::vector<WorkSuitFeatureInfo> rows(page);
    std::vector<FeatureDbScene> scenes;
    for (int k = 0; k < n; ++k) {
        const WorkSuitGroupInfo& g = groups[static_cast<size_t>(k)];
        {
            std::lock_guard<std::mutex> lock(m->policyLock);
            m->groupCutoutPolicy[g.GroupId] = static_cast<uint32_t>(g.cutoutPolicy);
        }
        uint64_t loaded = 0;
        for (uint64_t offset = 0; offset < g.GroupSize; offset += page) {
            for (size_t i = 0; i < page; ++i) {
                std::memset(&rows[i], 0, sizeof rows[i]);
                rows[i].Feature = &packets[i];
            }
            int got = 0;
            {
                std::lock_guard<std::mutex> lock(m->queueLock);
                got = m->db->queryFeaturePage(g.GroupId, algorithm, 2, page,
                                              static_cast<uint32_t>(offset), rows.data(),
                                              static_cast<int>(page));
            }
            if (got < 0) {
                APP_WARN("[%s] query feature failed!\n", "setFeaturedbScene");
                break;
            }
            if (got == 0) {
                APP_WARN("[%s] query feature is 0!\n", "setFeaturedbScene");
                continue;
            }
            APP_INFO("[%s] query feature is %d!\n", "setFeaturedbScene", got);
            if (loaded + static_cast<uint64_t>(got) > m->maxWorkSuitNum ||
                static_cast<size_t>(got) > page) {
                APP_WARN(
                    "executeFeaturedb workSuitNum is overflow. curWorkSuitnum:%llu "
                    "maxWorkSuitnum:%u\n",
                    static_cast<unsigned long long>(loaded + static_cast<uint64_t>(got)),
                    m->maxWorkSuitNum);
                break;
            }
            for (int i = 0; i < got; ++i) {
                FeatureDescriptor& d = descriptors[loaded + static_cast<uint64_t>(i)];
                std::memset(&d, 0, sizeof d);
                d.objectId = rows[static_cast<size_t>(i)].ObjectId;
                d.feature = packets[static_cast<size_t>(i)].getBuffer();
                d.length = static_cast<uint16_t>(packets[static_cast<size_t>(i)].getLength());
            }
            if (m->compare != nullptr) {
                APP_INFO("[%s] sync featuredb. num:%d!\n", "setFeaturedbScene", got);
                m->compare->executeFeaturedb(0, g.GroupId, &descriptors[loaded],
                                             static_cast<uint32_t>(got));
                loaded += static_cast<uint64_t>(got);
            }
        }
        for (uint32_t c = 0; c < 32; ++c) {
            if ((static_cast<uint32_t>(g.Channels) & (1u << c)) == 0) continue;
            FeatureDbScene s{};
            s.groupId = g.GroupId;
            s.cutoutPolicy = static_cast<uint32_t>(g.cutoutPolicy);
            s.enable = 1;
            s.channel = static_cast<uint8_t>(c);
            s.similarity = g.Similarity;
            s.sceneType = 53;
            scenes.push_back(s);
        }
    }
    if (m->compare != nullptr && !scenes.empty()) {
        APP_INFO("[%s] setFeaturedbScene.!\n", "setFeaturedbScene");
        m->compare->setFeaturedbScene(scenes.data(), static_cast<uint32_t>(scenes.size()));
    }
}

bool CWorkSuitCompareServer::getCaps(Json::Value& reply) {
    reply["ReAbstract"] = 1;
    reply["MaxGroupNum"] = m->maxGroupNum;
    reply["MaxWorkSuitNum"] = m->maxWorkSuitNum;
    reply["MultiAppendPicLength"] = m->maxPicSize / 1024 * 5;
    reply["SinglePicMaxLength"] = m->maxPicSize / 1024;
    reply["SingleLinkGroupNum"] = 1;
    reply["ImportBigNumber"] = m->maxImportNum;
    reply["WorkSuitSimilarity"] = m->similarity;
    return true;
}

bool CWorkSuitCompareServer::getAppendToken(Json::Value& reply) {
    std::lock_guard<std::mutex> lock(m->tokenLock);
    reply["Token"] = g_tokenCounter++;
    return true;
}

bool CWorkSuitCompareServer::createGroup(const Json::Value& p, Json::Value& reply) {
    APP_INFO("[%s] in=%s\n", "createGroup", jsonCompact(p).c_str());
    std::lock_guard<std::mutex> lock(m->groupLock);
    const Json::Value& group = jsonMember(p, "Group");
    const std::string name = jsonText(jsonMember(group, "GroupName"));
    const std::string type = jsonText(jsonMember(group, "GroupType"));
    const std::string detail = jsonText(jsonMember(group, "GroupDetail"));
    if (!jsonMember(group, "GroupName").isString() || name.empty()) {
        APP_ERROR("[%s] Invalid Param!\n", "createGroup");
        Infra::setLastError(errBadParam);
        return false;
    }
    if (!checkForbiddenChar(name)) {
        APP_ERROR("[%s] Config contains sensitive information, setting failed.\n", "createGroup");
        Infra::setLastError(errBadParam);
        return false;
    }
    if (name.size() >= 128 || type.size() > 15 || detail.size() >= 256) {
        APP_ERROR("[%s] Invalid Param!\n", "createGroup");
        Infra::setLastError(errBadParam);
        return false;
    }
    // Up to the group limit, not only the first 10 rows.
    std::vector<WorkSuitGroupInfo> groups(std::max<uint32_t>(m->maxGroupNum, 1));
    const int n = m->db->queryAllGroups(groups.data(), static_cast<int>(groups.size()));
    if (n < 0 || static_cast<uint32_t>(n) >= m->maxGroupNum) {
        APP_ERROR("[%s] The current value of groupsize is maximum.\n", "createGroup");
        Infra::setLastError(errGroupLimit);
        return false;
    }
    WorkSuitGroupInfo g{};
    g.Similarity = jsonMember(group, "Similarity").isUInt()
                       ? static_cast<uint8_t>(group["Similarity"].asUInt())
                       : 67;
    const Json::Value& policy = jsonMember(group, "CutoutPolicy");
    g.cutoutPolicy =
        policy.isUInt() && policy.asUInt() < 2 ? static_cast<int32_t>(policy.asUInt()) : 0;
    std::snprintf(g.GroupName, sizeof g.GroupName, "%s", name.c_str());
    std::snprintf(g.GroupType, sizeof g.GroupType, "%s", type.c_str());
    std::snprintf(g.GroupDetail, sizeof g.GroupDetail, "%s", detail.c_str());
    uint64_t id = 0;
    if (!m->db->insertGroupData(g, id)) {
        APP_ERROR("[%s] Failed to insert group!\n", "createGroup");
        Infra::setLastError(errDatabase);
        return false;
    }
    {
        std::lock_guard<std::mutex> policyLock(m->policyLock);
        m->groupCutoutPolicy[id] = static_cast<uint32_t>(g.cutoutPolicy);
    }
    reply["GroupID"] = std::to_string(id);
    return true;
}

bool CWorkSuitCompareServer::modifyGroup(const Json::Value& p) {
    APP_INFO("[%s] in=%s\n", "modifyGroup", jsonCompact(p).c_str());
    std::lock_guard<std::mutex> lock(m->groupLock);
    const Json::Value& group = jsonMember(p, "Group");
    const std::string id = jsonText(jsonMember(group, "GroupID"));
    const std::string name = jsonText(jsonMember(group, "GroupName"));
    const std::string type = jsonText(jsonMember(group, "GroupType"));
    const std::string detail = jsonText(jsonMember(group, "GroupDetail"));
    uint64_t groupId = 0;
    if (id.empty() || id.size() >= 64 || name.size() >= 128 || type.size() > 15 ||
        detail.size() >= 256 || !parseId(id, groupId)) {
        APP_ERROR("[%s] Invalid Param!\n", "modifyGroup");
        Infra::setLastError(errBadParam);
        return false;
    }
    if (!checkForbiddenChar(name)) {
        APP_ERROR("[%s] Config contains sensitive information, setting failed.\n", "modifyGroup");
        Infra::setLastError(errBadParam);
        return false;
    }
    WorkSuitGroupInfo stored{};
    if (m->db->queryGroupById(groupId, &stored, 1) != 1) {
        APP_WARN("[%s] Group isn't exist! GroupID:%s\n", "modifyGroup", id.c_str());
        Infra::setLastError(errNoGroup);
        return false;
    }
    WorkSuitGroupInfo change{};
    change.GroupId = groupId;
    change.Channels = static_cast<int32_t>(0x80000000u);
    change.Similarity = 255;
    bool similarityChanged = false;
    const Json::Value& similarity = jsonMember(group, "Similarity");
    if (similarity.isUInt()) {
        change.Similarity = stored.Similarity;
        if (similarity.asUInt() <= 100 && similarity.asUInt() != stored.Similarity) {
            change.Similarity = static_cast<uint8_t>(similarity.asUInt());
            similarityChanged = true;
        }
    }
    std::snprintf(change.GroupName, sizeof change.GroupName, "%s", name.c_str());
    std::snprintf(change.GroupType, sizeof change.GroupType, "%s", type.c_str());
    std::snprintf(change.GroupDetail, sizeof change.GroupDetail, "%s", detail.c_str());
    if (!m->db->modifyGroupData(change)) {
        APP_ERROR("[%s] Failed to modify group!\n", "modifyGroup");
        return false;
    }
    // One scene record per call, channel by channel in rising order.
    for (uint32_t c = 0; similarityChanged && c < 32; ++c)
        if ((static_cast<uint32_t>(stored.Channels) & (1u << c)) != 0)
            sendScenes(groupId, static_cast<uint32_t>(stored.cutoutPolicy), true, 1u << c,
                       change.Similarity);
    return true;
}

bool CWorkSuitCompareServer::findGroup(const Json::Value& p, Json::Value& reply) {
    const std::string id = jsonText(jsonMember(p, "GroupID"));
    std::vector<WorkSuitGroupInfo> groups(std::max<uint32_t>(m->maxGroupNum, 1));
    int n;
    uint64_t groupId = 0;
    if (id.empty())
        n = m->db->queryAllGroups(groups.data(), static_cast<int>(groups.size()));
    else
        n = parseId(id, groupId) ? m->db->queryGroupById(groupId, groups.data(), 1) : 0;
    if (n < 0) {
        APP_ERROR("[%s] Find group is falied!\n", "findGroup");
        Infra::setLastError(errDatabase);
        return false;
    }
    Json::Value& list = reply["GroupList"];
    list = Json::Value(Json::arrayValue);
    for (int i = 0; i < n; ++i) {
        const WorkSuitGroupInfo& g = groups[static_cast<size_t>(i)];
        Json::Value e;
        e["GroupID"] = std::to_string(g.GroupId);
        e["GroupName"] = g.GroupName;
        e["CutoutPolicy"] = static_cast<Json::UInt>(g.cutoutPolicy);
        e["GroupType"] = g.GroupType;
        e["GroupDetail"] = g.GroupDetail;
        e["GroupSize"] = static_cast<int>(g.GroupSize);
        e["Channels"][0] = -1;
        e["Similarity"][0] = g.Similarity;
        Json::ArrayIndex k = 0;
        for (uint32_t c = 0; c < 32; ++c) {
            if ((static_cast<uint32_t>(g.Channels) & (1u << c)) == 0) continue;
            e["Channels"][k] = c;
            e["Similarity"][k] = g.Similarity;
            ++k;
        }
        list.append(e);
    }
    return true;
}

bool CWorkSuitCompareServer::getGroup(const Json::Value& p, Json::Value& reply) {
    if (!jsonHas(p, "Channel")) {
        Infra::setLastError(errBadParam);
        return false;
    }
    const int channel = jsonInt(p["Channel"], -1);
    if (channel < 0 || static_cast<uint32_t>(channel) >= m->channels) {
        Infra::setLastError(errNoGroup);
        return false;
    }
    std::vector<WorkSuitGroupInfo> groups(std::max<uint32_t>(m->maxGroupNum, 1));
    const int n = m->db->queryAllGroups(groups.data(), static_cast<int>(groups.size()));
    if (n < 0) {
        APP_ERROR("[%s] Query group falied!\n", "getGroup");
        Infra::setLastError(errDatabase);
        return false;
    }
    Json::Value& list = reply["GroupList"];
    list = Json::Value(Json::arrayValue);
    for (int i = 0; i < n; ++i) {
        const WorkSuitGroupInfo& g = groups[static_cast<size_t>(i)];
        if ((static_cast<uint32_t>(g.Channels) & (1u << channel)) == 0) continue;
        Json::Value e;
        e["GroupID"] = std::to_string(g.GroupId);
        e["Similarity"] = static_cast<int>(g.Similarity);
        e["CutoutPolicy"] = static_cast<Json::UInt>(g.cutoutPolicy);
        list.append(e);
    }
    return true;
}

bool CWorkSuitCompareServer::setGroup(const Json::Value& p) {
    APP_INFO("[%s] in=%s\n", "setGroup", jsonCompact(p).c_str());
    std::lock_guard<std::mutex> lock(m->groupLock);
    const Json::Value& channelValue = jsonMember(p, "Channel");
    if (!channelValue.isInt() || channelValue.asInt() < 0 ||
        static_cast<uint32_t>(channelValue.asInt()) >= m->channels) {
        APP_ERROR("[%s] Invalid Param!\n", "setGroup");
        Infra::setLastError(errBadParam);
        return false;
    }
    const uint32_t c = static_cast<uint32_t>(channelValue.asInt());
    std::vector<WorkSuitGroupInfo> groups(std::max<uint32_t>(m->maxGroupNum, 1));
    const int n = m->db->queryAllGroups(groups.data(), static_cast<int>(groups.size()));
    if (n < 0) {
        APP_ERROR("[%s] Query group falied!\n", "setGroup");
        Infra::setLastError(errDatabase);
        return false;
    }
    const Json::Value& list = jsonMember(p, "GroupList");
    // Every change of the call reaches the comparison channel together, once.
    std::vector<FeatureDbScene> scenes;
    auto announce = [&scenes](const WorkSuitGroupInfo& g, bool enable, uint32_t channelMask) {
        for (uint32_t ch = 0; ch < 32; ++ch) {
            if ((channelMask & (1u << ch)) == 0) continue;
            FeatureDbScene s{};
            s.groupId = g.GroupId;
            s.cutoutPolicy = static_cast<uint32_t>(g.cutoutPolicy);
            s.enable = enable ? 1 : 0;
            s.channel = static_cast<uint8_t>(ch);
            s.similarity = g.Similarity;
            s.sceneType = 53;
            scenes.push_back(s);
        }
    };
    for (int i = 0; i < n; ++i) {
        WorkSuitGroupInfo g = groups[static_cast<size_t>(i)];
        const bool bound = (static_cast<uint32_t>(g.Channels) & (1u << c)) != 0;
        const Json::Value* element = nullptr;
        for (Json::ArrayIndex k = 0; list.isArray() && k < list.size() && element == nullptr; ++k) {
            const Json::Value& e = list[k];
            uint64_t id = 0;
            if (parseId(jsonText(jsonMember(e, "GroupID")), id) && id == g.GroupId) {
                element = &e;
                break;
            }
        }
        const Json::Value& similarity =
            element != nullptr ? jsonMember(*element, "Similarity") : Json::Value::nullSingleton();
        const bool newSimilarity = similarity.isUInt() && similarity.asUInt() <= 100;
        if (bound && element != nullptr) {
            if (!newSimilarity || similarity.asUInt() == g.Similarity) continue;
            g.Similarity = static_cast<uint8_t>(similarity.asUInt());
        } else if (bound) {
            g.Channels = static_cast<int32_t>(static_cast<uint32_t>(g.Channels) & ~(1u << c));
        } else if (element != nullptr) {
            g.Channels = static_cast<int32_t>(static_cast<uint32_t>(g.Channels) | (1u << c));
            if (newSimilarity) g.Similarity = static_cast<uint8_t>(similarity.asUInt());
        } else {
            continue;
        }
        WorkSuitGroupInfo change = g;
        change.GroupName[0] = change.GroupType[0] = change.GroupDetail[0] = '\0';
        if (!m->db->modifyGroupData(change)) continue;
        // A new similarity holds on every channel of the group; a binding change on c only.
        if (bound && element != nullptr)
            announce(g, true, static_cast<uint32_t>(g.Channels));
        else
            announce(g, !bound, 1u << c);
    }
    if (m->compare != nullptr && !scenes.empty())
        m->compare->setFeaturedbScene(scenes.data(), static_cast<uint32_t>(scenes.size()));
    return true;
}

void CWorkSuitCompareServer::rewriteGroupAddr() {
    // Written whole beside the file and renamed over it.
    const std::string file = kv::cameraPath(m->groupAddrPath);
    if (m->deleteGroupList.empty()) {
        if (std::remove(file.c_str()) != 0 && errno != ENOENT)
            APP_ERROR("[%s] Remove dir failed!\n", "deleteThread");
        return;
    }
    const std::string temp = file + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out) {
            APP_ERROR("[%s] open [%s] is falied!\n", "deleteGroup", m->groupAddrPath.c_str());
            return;
        }
        for (uint64_t id : m->deleteGroupList) out << id << "\n";
    }
    std::rename(temp.c_str(), file.c_str());
}

bool CWorkSuitCompareServer::deleteGroup(const Json::Value& p) {
    APP_INFO("[%s] deleteGroup start. in=%s\n", "deleteGroup", jsonCompact(p).c_str());
    std::lock_guard<std::mutex> lock(m->groupLock);
    const std::string id = jsonText(jsonMember(p, "GroupID"));
    uint64_t groupId = 0;
    if (id.empty() || id.size() >= 64 || !parseId(id, groupId)) {
        APP_ERROR("[%s] Invalid Param!\n", "deleteGroup");
        Infra::setLastError(errBadParam);
        return false;
    }
    {
        std::lock_guard<std::mutex> append(m->appendLock);
        if (m->abstractRunning.load() && m->curGroupId.load() == groupId) {
            APP_ERROR("[%s]. Abstract is processing!\n", "deleteGroup");
            Infra::setLastError(errRunning);
            return false;
        }
    }
    WorkSuitGroupInfo g{};
    const int n = m->db->queryGroupById(groupId, &g, 1);
    if (n < 0) {
        APP_ERROR("[%s] Query group falied! groupID: %s\n", "deleteGroup", id.c_str());
        Infra::setLastError(errDatabase);
        return false;
    }
    if (n == 0) {
        APP_ERROR("[%s] group is not exist! groupID: %s\n", "deleteGroup", id.c_str());
        Infra::setLastError(errNoGroup);
        return false;
    }
    if (m->compare != nullptr) m->compare->executeFeaturedb(2, groupId, nullptr, 0);
    sendScenes(groupId, static_cast<uint32_t>(g.cutoutPolicy), false,
               static_cast<uint32_t>(g.Channels), g.Similarity);
    if (!m->db->removeGroupData(groupId)) {
        Infra::setLastError(errDatabase);
        APP_ERROR("[%s] remove groupid = %llu is falied!\n", "deleteGroup",
                  static_cast<unsigned long long>(groupId));
        return false;
    }
    {
        std::lock_guard<std::mutex> policyLock(m->policyLock);
        m->groupCutoutPolicy.erase(groupId);
    }
    {
        // Appended, not rewritten from the list: the groups the deletion thread has taken off
        // the list are still in the file until it has removed them.
        std::lock_guard<std::mutex> pic(m->picLock);
        std::ofstream out(kv::cameraPath(m->groupAddrPath), std::ios::app);
        if (out)
            out << groupId << "\n";
        else
            APP_ERROR("[%s] open [%s] is falied!\n", "deleteGroup", m->groupAddrPath.c_str());
        m->deleteGroupList.push_back(groupId);
    }
    startDeleteThread();
    APP_INFO("deleteGroup finish\n");
    return true;
}

void CWorkSuitCompareServer::startDeleteThread() {
    std::lock_guard<std::mutex> lock(m->threadLock);
    m->deleteKick = true;
    if (!m->deleteThread)
        m->deleteThread.reset(new Infra::CThreadLite(
            Infra::CThreadLite::ThreadProc(&CWorkSuitCompareServer::deleteThreadProc, this),
            "DeleteThread", 64, Infra::CThread::policyNormal));
    if (m->deleteThread->isThreadOver()) m->deleteThread->createThread();
}

void CWorkSuitCompareServer::onDeleteTimer(unsigned long) {
    {
        std::lock_guard<std::mutex> lock(m->picLock);
        // An own file, read as outside input: lines that are not group numbers are skipped.
        std::ifstream in(kv::cameraPath(m->groupAddrPath));
        std::string line;
        while (std::getline(in, line)) {
            uint64_t id = 0;
            if (line.size() > 10 || !parseId(line, id)) continue;
            bool known = false;
            for (uint64_t g : m->deleteGroupList) known = known || g == id;
            if (!known) m->deleteGroupList.push_back(id);
        }
    }
    startDeleteThread();
}

void CWorkSuitCompareServer::deleteThreadProc(Infra::CThreadLite& thread) {
    APP_INFO("DeleteThread start!\n");
    while (thread.looping()) {
        m->deleteKick = false;
        std::list<uint64_t> local;
        {
            std::lock_guard<std::mutex> lock(m->picLock);
            if (m->deleteGroupList.empty()) {
                APP_INFO("DeleteThread end!\n");
                return;
            }
            local.swap(m->deleteGroupList);
        }
        bool early = false;
        while (!local.empty() && !early) {
            const uint64_t g = local.front();
            const struct {
                const char* table;
                const char* column;
                bool suits;
            } tables[] = {{"WorkSuitInfoTable", "WorkSuitGroupId", true},
                          {"FeatureValueTable", "ObjectGroupId", false}};
            for (const auto& t : tables) {
                WorkSuitWhere where;
                where.text = std::string(t.column) + "=" + std::to_string(g);
                int64_t count = 0;
                if (!m->db->queryCount(("count(" + std::string(t.column) + ")").c_str(), where,
                                       t.table, count)) {
                    APP_WARN("[%s] queryCount failed! \n", "deleteThread");
                    early = true;
                    break;
                }
                while (count > 0) {
                    const bool ok = t.suits ? m->db->removeGroupWorkSuits(g, 1000)
                                            : m->db->removeGroupFeatures(g, 1000);
                    if (!ok && t.suits)
                        APP_ERROR("[%s]  deleteGroup groupid = %llu is falied!\n", "deleteThread",
                                  static_cast<unsigned long long>(g));
                    else if (!ok)
                        APP_ERROR("[%s] deleteGroup groupid = %llu is falied!\n", "deleteThread",
                                  static_cast<unsigned long long>(g));
                    if (count <= 1000) break;
                    Infra::CThread::sleep(static_cast<int>(m->deps.batchPause));
                    count -= 1000;
                }
            }
            if (early) break;
            {
                std::lock_guard<std::mutex> lock(m->picLock);
                const std::string dir = kv::cameraPath(m->picRootPath + "/" + std::to_string(g));
                if (removeDir(dir.c_str()) < 0) {
                    APP_WARN("[%s] Remove %s dir failed!\n", "deleteThread", dir.c_str());
                    early = true;
                    break;
                }
            }
            local.pop_front();
        }
        {
            std::lock_guard<std::mutex> lock(m->picLock);
            m->deleteGroupList.insert(m->deleteGroupList.begin(), local.begin(), local.end());
            rewriteGroupAddr();
            if (m->deleteGroupList.empty() && !m->deleteKick.load()) return;
        }
        if (early) return;
    }
}

void CWorkSuitCompareServer::setAlgorithm(const std::string& algorithm) {
    std::lock_guard<std::mutex> lock(m->findLock);
    m->algorithm = algorithm;
}

bool CWorkSuitCompareServer::startFind(const Json::Value& p, Json::Value& reply) {
    APP_DEBUG("appdebug3 [%s] in=%s\n", "startFind", jsonStyled(p).c_str());
    const Json::Value& condition = jsonMember(p, "Condition");
    const Json::Value& suit = jsonMember(p, "WorkSuit");
    WorkSuitRecord record;
    if (!condition.isObject() || !suit.isObject() || parseWorkSuit(suit, record, 100) != 0) {
        APP_ERROR("[%s] Invalid Param!\n", "startFind");
        Infra::setLastError(errBadParam);
        return false;
    }
    std::string groups;
    const Json::Value& ids = jsonMember(condition, "GroupID");
    for (Json::ArrayIndex i = 0; ids.isArray() && i < ids.size() && i < 128; ++i) {
        uint64_t id = 0;
        const std::string text = jsonText(ids[i]).substr(0, 63);
        if (!parseId(text, id)) {
            APP_ERROR("[%s] Invalid Param!\n", "startFind");
            Infra::setLastError(errBadParam);
            return false;
        }
        groups += (groups.empty() ? "" : ",") + std::to_string(id);
    }
    std::string algorithm;
    {
        std::lock_guard<std::mutex> lock(m->findLock);
        algorithm = m->algorithm;
    }
    // Group numbers enter the text as numbers; the algorithm name is a bound value.
    WorkSuitWhere where;
    std::vector<std::string> parts;
    if (!groups.empty())
        parts.push_back(groups.find(',') == std::string::npos
                            ? "WorkSuitGroupId=" + groups
                            : "WorkSuitGroupId in (" + groups + ")");
    if (record.FeatureState == 2) {
        parts.push_back("FeatureStat=2 and Algorithm=?");
        where.bound.push_back(algorithm);
    } else if (record.FeatureState == 1) {
        parts.push_back("(FeatureStat=1 or Algorithm<>?)");
        where.bound.push_back(algorithm);
    } else if (record.FeatureState == 3) {
        parts.push_back("FeatureStat=3");
    }
    where.text.clear();
    for (const std::string& part : parts) where.text += (where.text.empty() ? "" : " and ") + part;
    if (where.text.empty()) where.text = "1=1";
    int64_t count = 0;
    if (!m->db->queryCount("count(WorkSuitId)", where, CWorkSuitCompDBOpt::joinExpression, count)) {
        APP_ERROR("[%s] queryCount failed! \n", "startFind");
        Infra::setLastError(errDatabase);
        return false;
    }
    std::lock_guard<std::mutex> lock(m->findLock);
    if (m->conditionMap.size() > 1023) {
        m->conditionMap.erase(m->conditionMap.begin());
        APP_DEBUG("appdebug3 [%s] m_conditionMap Count[%zu].\n", "startFind",
                  m->conditionMap.size());
    }
    const uint32_t token = m->nextFindToken++;
    Json::Value search;
    search["Query"] = where.text;
    for (const std::string& b : where.bound) search["Bound"].append(b);
    search["TotalCount"] = static_cast<int>(count);
    m->conditionMap[token] = search;
    reply["Token"] = token;
    reply["TotalCount"] = static_cast<int>(count);
    APP_DEBUG("appdebug3 [%s] StartFind Done.  token=%d  totalCount=%d\n", "startFind",
              static_cast<int>(token), static_cast<int>(count));
    return true;
}

bool CWorkSuitCompareServer::doFind(const Json::Value& p, Json::Value& reply, Memory::CPacket&) {
    APP_DEBUG("appdebug3 [%s] in=%s\n", "doFind", jsonStyled(p).c_str());
    const Json::Value& condition = jsonMember(p, "Condition");
    if (!condition.isObject() || condition.empty()) {
        APP_ERROR("[%s] Invalid Param!\n", "doFind");
        Infra::setLastError(errBadParam);
        return false;
    }
    const int token = jsonMember(condition, "Token").isInt() ? condition["Token"].asInt() : -1;
    const uint32_t begin =
        jsonMember(condition, "BeginNumber").isUInt() ? condition["BeginNumber"].asUInt() : 0;
    uint32_t count = jsonMember(condition, "Count").isUInt() ? condition["Count"].asUInt() : 0;
    Json::Value search;
    std::string algorithm;
    {
        std::lock_guard<std::mutex> lock(m->findLock);
        auto it =
            token >= 0 ? m->conditionMap.find(static_cast<uint32_t>(token)) : m->conditionMap.end();
        if (it == m->conditionMap.end()) {
            APP_ERROR("[%s] no such token %u.\n", "doFind", static_cast<unsigned>(token));
            Infra::setLastError(errToken);
            return false;
        }
        search = it->second;
        algorithm = m->algorithm;
    }
    const uint32_t total = jsonUInt(search["TotalCount"]);
    if (begin >= total) {
        APP_ERROR("[%s] beginnumber invalid %u %u\n", "doFind", begin, total);
        Infra::setLastError(errBegin);
        return false;
    }
    if (begin + static_cast<uint64_t>(count) > total) {
        APP_WARN("[%s] begin(%d) + count(%u) > totalCount(%u)\n", "doFind", static_cast<int>(begin),
                 count, total);
        count = total - begin;
    }
    WorkSuitWhere where;
    where.text = search["Query"].asString();
    for (const Json::Value& b : search["Bound"]) where.bound.push_back(b.asString());
    std::vector<WorkSuitInfo> rows(std::max<uint32_t>(count, 1));
    const int n = count == 0 ? 0
                             : m->db->queryWorkSuitPage(where, count, begin, rows.data(),
                                                        static_cast<int>(count));
    if (n < 0) {
        APP_ERROR("[%s] query failed ret : %d !\n", "doFind", n);
        Infra::setLastError(errDatabase);
        return false;
    }
    Json::Value& results = reply["Results"];
    results["Found"] = static_cast<Json::UInt>(n);
    results["Candidates"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < n; ++i) {
        const WorkSuitInfo& r = rows[static_cast<size_t>(i)];
        Json::Value suit;
        suit["UID"] = std::to_string(r.WorkSuitId);
        suit["GroupID"] = std::to_string(r.GroupId);
        WorkSuitGroupInfo g{};
        if (m->db->queryGroupById(r.GroupId, &g, 1) == 1) suit["GroupName"] = g.GroupName;
        suit["FeatureState"] = r.Algorithm[0] != '\0' && algorithm != r.Algorithm
                                   ? 3
                                   : static_cast<int>(r.FeatureStat);
        suit["FeatureErrCode"] = static_cast<int>(r.FeatureErrCode);
        suit["Imagepath"] = r.ImagePath;
        suit["SourceUID"] = r.SourceUID;
        suit["SourceFileName"] = r.SourceFileName;
        results["Candidates"][static_cast<Json::ArrayIndex>(i)]["WorkSuit"] = suit;
    }
    APP_DEBUG("appdebug3 [%s] end\n", "doFind");
    return true;
}

bool CWorkSuitCompareServer::stopFind(const Json::Value& p) {
    APP_DEBUG("appdebug3 [%s] in=%s\n", "stopFind", jsonStyled(p).c_str());
    const Json::Value& token = jsonMember(p, "Token");
    if (!token.isUInt() || token.asUInt() == 0xFFFFFFFFu) {
        APP_ERROR("[%s] Invalid Param!\n", "stopFind");
        Infra::setLastError(errBadParam);
        return false;
    }
    std::lock_guard<std::mutex> lock(m->findLock);
    if (m->conditionMap.erase(token.asUInt()) != 0) return true;
    APP_ERROR("[%s] token is not exist! token:%u\n", "stopFind", token.asUInt());
    Infra::setLastError(errToken);
    return false;
}

int CWorkSuitCompareServer::deleteOne(uint64_t groupId, uint64_t uid, const std::string& picture) {
    {
        std::lock_guard<std::mutex> lock(m->picLock);
        if (!picture.empty() && !deletePic(kv::cameraPath(picture).c_str())) {
            APP_ERROR("[%s] delete pic image failed! uid:%llu, path:%s\n", "deleteWorkSuit",
                      static_cast<unsigned long long>(uid), picture.c_str());
            return 2;
        }
    }
    if (!m->db->removeWorkSuitData(groupId, uid)) {
        APP_ERROR("[%s] delete worksuit is failed, uid : %llu\n", "deleteWorkSuit",
                  static_cast<unsigned long long>(uid));
        return 2;
    }
    if (!m->db->removeFeatureData(uid)) {
        APP_ERROR("[%s] delete feature is failed, uid : %llu\n", "deleteWorkSuit",
                  static_cast<unsigned long long>(uid));
        return 2;
    }
    if (m->compare != nullptr) {
        FeatureDescriptor one{};
        one.objectId = uid;
        m->compare->executeFeaturedb(2, groupId, &one, 1);
    }
    return 0;
}

bool CWorkSuitCompareServer::deleteByUID(const Json::Value& p, Json::Value& reply) {
    const Json::Value& uids = jsonMember(p, "UID");
    if (!uids.isArray() || uids.size() > 64) {
        APP_ERROR("[%s] Invalid Param!\n", "deleteByUID");
        Infra::setLastError(errBadParam);
        return false;
    }
    Json::Value& codes = reply["ErrCode"];
    codes = Json::Value(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < uids.size(); ++i) {
        uint64_t uid = 0;
        WorkSuitInfo row{};
        // An element that is not a decimal number names no work suit.
        if (!parseId(jsonText(uids[i]), uid) || m->db->queryWorkSuitById(uid, &row, 1) != 1) {
            APP_WARN("[%s] uid is %llu no exist!\n", "deleteByUID",
                     static_cast<unsigned long long>(uid));
            codes[i] = 1;
            continue;
        }
        codes[i] = deleteOne(row.GroupId, row.WorkSuitId, row.ImagePath);
    }
    return true;
}

bool CWorkSuitCompareServer::deleteBySourceUID(const Json::Value& p, Json::Value& reply) {
    const Json::Value& group = jsonMember(p, "GroupID");
    const Json::Value& sources = jsonMember(p, "SourceUID");
    uint64_t groupId = 0;
    if (!group.isString() || !sources.isArray() || sources.size() > 64 ||
        group.asString().empty() || group.asString().size() >= 64 ||
        !parseId(group.asString(), groupId)) {
        APP_ERROR("[%s] Invalid Param!\n", "deleteBySourceUID");
        Infra::setLastError(errBadParam);
        return false;
    }
    WorkSuitGroupInfo g{};
    const int found = m->db->queryGroupById(groupId, &g, 1);
    if (found < 0) {
        APP_ERROR("[%s] Query group falied!\n", "deleteBySourceUID");
        Infra::setLastError(errDatabase);
        return false;
    }
    if (found == 0) {
        APP_WARN("[%s] group is not exist!\n", "deleteBySourceUID");
        Infra::setLastError(errNoGroup);
        return false;
    }
    Json::Value& codes = reply["ErrCode"];
    codes = Json::Value(Json::arrayValue);
    std::vector<WorkSuitInfo> rows(64);
    for (Json::ArrayIndex i = 0; i < sources.size(); ++i) {
        const std::string source = jsonText(sources[i]);
        const int n = m->db->queryWorkSuitBySource(groupId, source, rows.data(), 64);
        if (n < 0) {
            APP_ERROR("[%s] delete worksuit is failed, groupID: %s, sourceUID : %s\n",
                      "deleteBySourceUID", group.asCString(), source.c_str());
            codes[i] = 2;
            continue;
        }
        if (n == 0) {
            APP_WARN("[%s] groupId[%s] and SourceUID[%s] is not exist!\n", "deleteBySourceUID",
                     group.asCString(), source.c_str());
            codes[i] = 1;
            continue;
        }
        int code = 0;
        for (int k = 0; k < n && code == 0; ++k)
            code = deleteOne(groupId, rows[static_cast<size_t>(k)].WorkSuitId,
                             rows[static_cast<size_t>(k)].ImagePath);
        codes[i] = code;
    }
    return true;
}

bool CWorkSuitCompareServer::workSuitCompareServerFunc(int, const std::string&,
                                                       const std::string& method,
                                                       const Json::Value& request,
                                                       const BPTool::CBinaryData& data,
                                                       Json::Value& reply, BPTool::CBinaryData&) {
    APP_DEBUG("appdebug3 workSuitCompareServerFunc %s %s\n", method.c_str(),
              jsonStyled(request).c_str());
    const Json::Value& p = jsonMember(request, "params");
    if (method == "getCaps") return getCaps(reply);
    if (method == "getGroupSpaceInfo") return getGroupSpaceInfo(reply);
    if (method == "createGroup") return createGroup(p, reply);
    if (method == "getGroup") return getGroup(p, reply);
    if (method == "setGroup") return setGroup(p);
    if (method == "findGroup") return findGroup(p, reply);
    if (method == "modifyGroup") return modifyGroup(p);
    if (method == "deleteGroup") return deleteGroup(p);
    if (method == "getAppendToken") return getAppendToken(reply);
    if (method == "multiAppend") {
        if (data.data() == nullptr || data.len() == 0) {
            APP_WARN("appwarn multiAppend data is err data[%p] len[%u]\n",
                     static_cast<const void*>(data.data()), static_cast<unsigned>(data.len()));
            return false;
        }
        std::list<Memory::CPacket> pictures;
        unsigned poolFailures = 0;
        const Json::Value& suits = jsonMember(p, "WorkSuit");
        for (Json::ArrayIndex i = 0; suits.isArray() && i < suits.size(); ++i) {
            const Json::Value& image = jsonMember(suits[i], "Image");
            const uint64_t length = jsonUInt(jsonMember(image, "Length"));
            const uint64_t offset = jsonUInt(jsonMember(image, "Offset"));
            // The slice must lie inside the binary data before a packet is taken; a work suit
            // with a URL carries none.
            if (offset > data.len() || length > data.len() - offset) {
                APP_WARN("multiAppend slice %llu+%llu outside the %zu bytes given\n",
                         static_cast<unsigned long long>(offset),
                         static_cast<unsigned long long>(length), data.len());
                Infra::setLastError(errBadParam);
                return false;
            }
            // A picture over the limit is not copied: its empty packet is refused by the import
            // for this work suit alone ("ErrCode" 3).
            if (length > m->maxPicSize) {
                pictures.push_back(Memory::CPacket());
                continue;
            }
            Memory::CPacket packet(length > 0 ? length : 1);
            if (!packet.valid()) {
                // The pool may be short for a moment: the same picture is tried again, a few
                // times, before the request is given up.
                if (++poolFailures > 20) {
                    APP_WARN("appwarn errConut:%u\n", poolFailures);
                    return false;
                }
                APP_DEBUG("appdebug3 packet.valid errConut:%u\n", poolFailures);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                --i;
                continue;
            }
            packet.setLength(0);
            packet.putBuffer(data.data() + offset, length);
            pictures.push_back(packet);
        }
        APP_DEBUG("appdebug3 multiAppend binPic:%zu\n", pictures.size());
        return multiAppend(p, pictures, reply);
    }
    if (method == "reAbstract") return reAbstract(p);
    if (method == "stopReAbstract") return stopReAbstract();
    if (method == "groupReAbstract") return groupReAbstract(p, reply);
    if (method == "startFind") return startFind(p, reply);
    if (method == "doFind") {
        Memory::CPacket packet;
        return doFind(p, reply, packet);
    }
    if (method == "stopFind") return stopFind(p);
    if (method == "deleteByUID") return deleteByUID(p, reply);
    if (method == "deleteBySourceUID") return deleteBySourceUID(p, reply);
    APP_WARN("appwarn WorkSuitCompareServer does not serve \"%s\"\n", method.c_str());
    APP_DEBUG("appdebug3 workSuitCompareServerFunc outParam:%s\n", jsonStyled(reply).c_str());
    return false;
}

}  // namespace Intelli
}  // namespace Zorvan

void initCWorkSuitCompareServerFactory() {
    // Registered once; the factory lives as long as the program.
    Zorvan::Intelli::registerWorkSuitCompareServerFactory();
}
