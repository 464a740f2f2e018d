// Feature channels, the loading of the comparison channel, feature extraction runs and their
// progress events.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliEventNotifier.h"
#include "app/business/facelibrary/FeatureChannels.h"
#include "app/business/facelibrary/ObjectCfDBOpt.h"
#include "app/business/facelibrary/ObjectCfDBServer.h"
#include "app/business/facelibrary/ObjectCompareRegData.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

namespace {

bool condition(FaceQueryCondition& cond, const char* format, uint64_t a, int b = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(a), b);
    return makeFaceCondition(cond, text);
}

bool delayKey(const Json::Value& face, const char* key) {
    const Json::Value& v = jsonMember(face, key);
    return v.isBool() && v.asBool();
}

}  // namespace

bool CObjectCompareServerJson::checkFaceAnalysisEnable(const Json::Value& global) {
    bool enabled = false;
    for (Json::ArrayIndex i = 0; global.isArray() && i < global.size() && !enabled; ++i) {
        const Json::Value& scene = jsonMember(global[i], "Scene");
        if (jsonText(jsonMember(scene, "Type")) == "FaceAnalysis") enabled = true;
        for (const Json::Value& type : jsonMember(scene, "TypeList"))
            if (jsonText(type) == "FaceAnalysis") enabled = true;
    }
    APP_INFO("checkFaceAnalysisEnable isEnableFaceAnalysis:%d\n", enabled ? 1 : 0);
    return enabled;
}

void CObjectCompareServerJson::dealwithFeatureCreater() {
    APP_INFO("dealwithFeatureCreater enter\n");
    Json::Value face;
    CAppDefinition::instance()->getValue("FaceAnalysis", face);
    const bool delayCompare = delayKey(face, "DealyFeatureCompareCreater");
    const bool delayAnalyse = delayKey(face, "DealyFeatureAnalyseCreater");
    if (!delayCompare && !delayAnalyse) {
        initFeatureCompare();
        initFeatureAnalyse();
        APP_INFO("dealwithFeatureCreater leave with no delay abilitys\n");
        return;
    }
    Json::Value global;
    if (m_configMgr) currentConfig(*m_configMgr, "VideoAnalyseGlobal", global);
    if (checkFaceAnalysisEnable(global)) {
        APP_DEBUG("dealwithFeatureCreater FaceAnalysisEnable\n");
        initFeatureCompare();
        initFeatureAnalyse();
        return;
    }
    if (!delayCompare) {
        APP_DEBUG("dealwithFeatureCreater needDelayFeatureCompare\n");
        initFeatureCompare();
    }
    if (!delayAnalyse) {
        APP_DEBUG("dealwithFeatureCreater\n");
        initFeatureAnalyse();
    }
}

void CObjectCompareServerJson::initFeatureCompare() {
    if (m_featureCompare.load() != nullptr) {
        APP_ERROR("m_pFeatureCompare load fail\n");
        return;
    }
    APP_INFO("initFeatureCompare\n");
    CFeatureCompare* compare = m_deps.compare ? m_deps.compare(0) : nullptr;
    if (compare == nullptr) APP_ERROR("CObjectCompareServerJson m_pFeatureCompare is NULL!\n");
    m_featureCompare = compare;
}

void CObjectCompareServerJson::initFeatureAnalyse() {
    if (m_featureAnalyser.load() != nullptr) return;
    APP_INFO("initFeatureAnalyse\n");
    CFeatureAnalyser* analyser = m_deps.analyser ? m_deps.analyser() : nullptr;
    if (analyser == nullptr) {
        APP_ERROR("CObjectCompareServerJson m_pFeatureCompare FeatureAnalyseCaps is NULL! \n");
        return;
    }
    Json::Value version;
    if (analyser->getFeatureVersion(version)) {
        m_algorithm = jsonText(jsonMember(version, "Algorithm"));
        m_reserveUnit = jsonUInt(jsonMember(version, "FeatureSize"), 2048);
    } else {
        APP_ERROR("[%s][%d][%s] featureAnalyser getFeatureVersion failed!\n", "ServerFeatures.cpp",
                  __LINE__, "initFeatureAnalyse");
    }
    m_featureAnalyser = analyser;
}

bool CObjectCompareServerJson::getAlgorithm() {
    if (m_algorithm.empty()) {
        Json::Value version;
        CFeatureAnalyser* analyser = m_featureAnalyser.load();
        if (analyser != nullptr && analyser->getFeatureVersion(version)) {
            m_algorithm = jsonText(jsonMember(version, "Algorithm"));
        } else {
            APP_ERROR("getAlgorithm getFeatureVersion failed!\n");
            Infra::setLastError(errChannels);
            return false;
        }
    }
    return !m_algorithm.empty();
}

namespace {

void parseFaceParam(const Json::Value& doc, FeatureThreshold& t) {
    if (jsonHas(doc, "RegMinQuality"))
        t.RegMinQuality = static_cast<uint8_t>(jsonInt(doc["RegMinQuality"]));
    if (jsonHas(doc, "Confidence"))
        t.Confidence = static_cast<uint8_t>(jsonUInt(doc["Confidence"]));
    if (jsonHas(doc, "AlignScore"))
        t.AlignScore = static_cast<uint8_t>(jsonUInt(doc["AlignScore"]));
    if (jsonHas(doc, "MinFaceSize")) t.MinFaceSize = jsonUInt(doc["MinFaceSize"]);
    if (jsonHas(doc, "Pitch")) t.Pitch = static_cast<int8_t>(jsonInt(doc["Pitch"]));
    if (jsonHas(doc, "Yaw")) t.Yaw = static_cast<int8_t>(jsonInt(doc["Yaw"]));
    if (jsonHas(doc, "Roll")) t.Roll = static_cast<int8_t>(jsonInt(doc["Roll"]));
}

}  // namespace

bool CObjectCompareServerJson::setFaceParam(const char*, const FeatureThreshold& t) {
    Json::Value doc(Json::objectValue);
    doc["RegMinQuality"] = t.RegMinQuality;
    doc["Confidence"] = t.Confidence;
    doc["AlignScore"] = t.AlignScore;
    doc["Pitch"] = t.Pitch;
    doc["Yaw"] = t.Yaw;
    doc["Roll"] = t.Roll;
    doc["MinFaceSize"] = t.MinFaceSize;
    if (m_configMgr) m_configMgr->setDefaultAndConfig("FaceRecognitionParam", Json::Value(), doc);
    return true;
}

bool CObjectCompareServerJson::getFaceParam(const char*, FeatureThreshold& t) {
    Json::Value doc;
    if (m_configMgr && currentConfig(*m_configMgr, "FaceRecognitionParam", doc))
        parseFaceParam(doc, t);
    return true;
}

bool CObjectCompareServerJson::onFaceRecognitionParam(const char*,
                                                      const std::shared_ptr<Json::Value>& config) {
    FeatureThreshold t{};
    if (config) parseFaceParam(*config, t);
    CFeatureAnalyser* analyser = m_featureAnalyser.load();
    return analyser != nullptr && analyser->setThreshold(&t);
}

void CObjectCompareServerJson::onVideoAnalyseGlobal(const char*,
                                                    const std::shared_ptr<Json::Value>& config) {
    const bool enabled = config && checkFaceAnalysisEnable(*config);
    Json::Value face;
    CAppDefinition::instance()->getValue("FaceAnalysis", face);
    const bool delayCompare = delayKey(face, "DealyFeatureCompareCreater");
    const bool delayAnalyse = delayKey(face, "DealyFeatureAnalyseCreater");
    const bool memFree =
        sm_pCompareDBServer != nullptr && sm_pCompareDBServer->isSupportFaceMemFree();
    if (enabled && (delayCompare || delayAnalyse)) {
        APP_INFO("faceAnalysis is enable!\n");
        if (delayCompare) initFeatureCompare();
        if (delayAnalyse) initFeatureAnalyse();
        if (!m_featuresLoaded && !memFree) {
            APP_INFO("setFeaturedbScene!\n");
            setFeaturedbScene();
            Json::Value param;
            if (m_configMgr && currentConfig(*m_configMgr, "FaceRecognitionParam", param))
                onFaceRecognitionParam("FaceRecognitionParam",
                                       std::make_shared<Json::Value>(param));
            m_featuresLoaded = true;
        }
    }
    if (!enabled) APP_INFO("faceAnalysis not enable!\n");
    if (memFree) {
        if (enabled)
            setFeaturedbScene();
        else
            closeFeaturedbScene();
    }
}

void CObjectCompareServerJson::setFeaturedbScene() {
    FaceQueryCondition all{};
    makeFaceCondition(all, "1=1");
    std::vector<FaceGroupInfo> groups(std::max<uint32_t>(m_maxGroupNum, 1));
    const int n = sm_pCompareDBServer->queryGroupData(&all, 1, groups.data(),
                                                      static_cast<int>(groups.size()));
    if (n < 0) {
        APP_ERROR("CObjectCompareServerJson setFeaturedbScene queryGroupData falied!\n");
        return;
    }
    const size_t page = 10000;
    std::vector<FeaturedbItem> items(m_maxFaceNum);
    std::vector<Memory::CPacket> packets(page);
    std::vector<FaceFeatureInfo> rows(page);
    std::vector<FeaturedbScene> scenes;
    CFeatureCompare* compare = m_featureCompare.load();
    for (int k = 0; k < n; ++k) {
        const FaceGroupInfo& g = groups[static_cast<size_t>(k)];
        uint64_t total = 0;
        for (uint64_t offset = 0; offset < g.GroupSize; offset += page) {
            std::vector<FaceQueryCondition> conds(3);
            condition(conds[0], "ObjectGroupId=%llu", g.GroupId);
            makeFaceCondition(conds[1], "Algorithm=?", m_algorithm.c_str());
            makeFaceCondition(conds[2], "FeatureStat=2");
            FaceQueryCondition limit{};
            condition(limit, "limit %llu", page);
            conds.push_back(limit);
            if (offset > 0) {
                FaceQueryCondition off{};
                condition(off, "offset %llu", offset);
                conds.push_back(off);
            }
            std::lock_guard<std::mutex> lock(m_appendLock);
            for (size_t i = 0; i < page; ++i) {
                std::memset(&rows[i], 0, sizeof rows[i]);
                rows[i].Feature = &packets[i];
            }
            const int got = sm_pCompareDBServer->queryFeatureData(
                conds.data(), static_cast<int>(conds.size()), rows.data(), static_cast<int>(page));
            if (got < 0 || total + static_cast<uint64_t>(got) > m_maxFaceNum ||
                static_cast<size_t>(got) > page) {
                APP_WARN("executeFeaturedb facenum is overflow. curFacenum:%llu maxfacenum:%u\n",
                         static_cast<unsigned long long>(total +
                                                         static_cast<uint64_t>(std::max(got, 0))),
                         m_maxFaceNum);
                Infra::setLastError(errOverflow);
                break;
            }
            for (int i = 0; i < got; ++i) {
                FeaturedbItem& item = items[total + static_cast<uint64_t>(i)];
                std::memset(&item, 0, sizeof item);
                item.personId = static_cast<uint32_t>(rows[static_cast<size_t>(i)].ObjectId);
                item.length = static_cast<uint16_t>(packets[static_cast<size_t>(i)].getLength());
                item.feature = packets[static_cast<size_t>(i)].getBuffer();
            }
            APP_DEBUG("setFeaturedbScene ret: %d\n", got);
            if (compare != nullptr && got > 0) {
                compare->executeFeaturedb(0, g.GroupId, &items[total], static_cast<uint32_t>(got));
                total += static_cast<uint64_t>(got);
            }
            if (got == 0) break;
        }
        scenes.push_back(makeFeaturedbScene(g.Channels != 0, g.GroupId, 0,
                                            static_cast<uint8_t>(g.Similarity),
                                            getGroupKind(g.GroupType)));
        updateSpecialGroup(static_cast<int32_t>(g.GroupId), g.GroupType, g.GroupName,
                           g.Channels != 0, g.TimeSection);
    }
    sendScenes(scenes);
}

void CObjectCompareServerJson::closeFeaturedbScene() {
    FaceQueryCondition all{};
    makeFaceCondition(all, "1=1 ");
    FaceGroupInfo groups[10];
    const int n = sm_pCompareDBServer->queryGroupData(&all, 1, groups, 10);
    if (n < 0) APP_ERROR("CObjectCompareServerJson closeFeaturedbScene queryGroupData falied!\n");
    CFeatureCompare* compare = m_featureCompare.load();
    for (int i = 0; i < n; ++i) {
        APP_INFO("closeFeaturedbScene uGroupid %d\n", static_cast<int>(groups[i].GroupId));
        if (compare == nullptr) continue;
        compare->executeFeaturedb(2, groups[i].GroupId, nullptr, 0);
        for (uint32_t c = 0; c < m_channels; ++c) {
            FeaturedbScene s =
                makeFeaturedbScene(false, groups[i].GroupId, static_cast<uint8_t>(c), 0, 0);
            compare->setFeaturedbScene(&s, 1);
        }
    }
}

bool CObjectCompareServerJson::optFeatureDataBase(uint32_t* replaced,
                                                  const FaceFeatureInfo& feature) {
    if (feature.ObjectGroupId == 0 || feature.ObjectId == 0) {
        APP_ERROR("optFeatureDataBase argu is error groupId : %u ,objectId : %llu \n",
                  feature.ObjectGroupId, static_cast<unsigned long long>(feature.ObjectId));
        return false;
    }
    FaceQueryCondition conds[2];
    condition(conds[0], "ObjectId=%llu ", feature.ObjectId);
    condition(conds[1], "ObjectGroupId=%llu", feature.ObjectGroupId);
    FaceFeatureInfo stored{};
    if (sm_pCompareDBServer->queryFeatureData(conds, 2, &stored, 1) == 1) {
        if (replaced != nullptr && stored.FeatureStat == 2) *replaced = 1;
        if (!sm_pCompareDBServer->modifyFeatureValue(feature)) {
            APP_ERROR("%s[%d][%s]  modifyFeatureValue   failed!\n", "ServerFeatures.cpp", __LINE__,
                      "optFeatureDataBase");
            return false;
        }
        return true;
    }
    uint64_t id = 0;
    if (!sm_pCompareDBServer->insertFeatureValue(feature, id)) {
        APP_ERROR("%s[%d][%s]  insertFeatureValue  insert failed!\n", "ServerFeatures.cpp",
                  __LINE__, "optFeatureDataBase");
        return false;
    }
    return true;
}

bool CObjectCompareServerJson::queryGroupFeatureState(const char* groupId,
                                                      std::array<int32_t, 4>& counts) {
    if (groupId == nullptr) {
        APP_ERROR("queryGroupFeatureState groupID is a NULL pointer \n");
        return false;
    }
    const uint64_t id = std::strtoull(groupId, nullptr, 10);
    const struct {
        int state;
        int index;
        const char* failure;
    } kinds[] = {{2, 2, "queryGroupSize AbstractSuccess is failed! L=%d\n"},
                 {1, 1, "queryGroupSize AbstractFail is failed! L=%d\n"},
                 {4, 3, "queryGroupSize AbstractUnavailable is failed! L=%d\n"}};
    for (const auto& k : kinds) {
        FaceQueryCondition cond{};
        condition(cond, "ObjectGroupId=%llu and FeatureStat=%d", id, k.state);
        int64_t n = 0;
        if (sm_pCompareDBServer->queryCount("count(ObjectGroupId)", &cond, 1, "FeatureValueTable",
                                            n))
            counts[static_cast<size_t>(k.index)] = static_cast<int32_t>(n);
        else {
            counts[static_cast<size_t>(k.index)] = 0;
            APP_WARN(k.failure, __LINE__);
        }
    }
    const uint32_t queued = m_abstractQueuedNum.load(), done = m_abstractDoneNum.load();
    counts[0] = static_cast<int32_t>(queued - done);
    return true;
}

// ---- extraction runs ---------------------------------------------------------------------------

void CObjectCompareServerJson::startAbstractThread(bool resetCounters) {
    std::lock_guard<std::mutex> lock(m_threadLock);
    m_abstractKick = true;
    if (!m_abstractThread)
        m_abstractThread.reset(new Infra::CThreadLite(
            Infra::CThreadLite::ThreadProc(&CObjectCompareServerJson::abstractThreadProc, this),
            "AbstractThread", 64, Infra::CThread::policyRealtime));
    if (!m_abstractThread->isThreadOver()) {
        // A running thread sees the kick, unless it has already decided to end: then the next
        // one is started here once it is over.
        if (!m_abstractLeaving) return;
        for (int i = 0; i < 5000 && !m_abstractThread->isThreadOver(); ++i)
            Infra::CThread::sleep(1);
        if (!m_abstractThread->isThreadOver()) {
            APP_WARN("AbstractThread does not end: the extractions wait for the next start\n");
            return;
        }
    }
    m_abstractLeaving = false;
    if (resetCounters) {
        m_abstractQueuedNum = 0;
        m_abstractDoneNum = 0;
    }
    m_abstractThread->createThread();
}

void CObjectCompareServerJson::restartTokenCounts(uint32_t token) {
    // Only a run that has not begun starts its token from zero: while the extraction thread runs,
    // the token's persons stored earlier are being counted (or were, before a power loss), and
    // every person of the token is counted once in its final report.
    {
        std::lock_guard<std::mutex> lock(m_threadLock);
        if (m_abstractThread && !m_abstractThread->isThreadOver()) return;
    }
    std::lock_guard<std::mutex> lock(m_tokenLock);
    auto it = m_abstractStatus.find(token);
    if (it != m_abstractStatus.end()) it->second = AbstractStatus();
}

void CObjectCompareServerJson::cancalThread() {
    m_featureThreadRunning = false;
    Infra::CThreadLite* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_threadLock);
        thread = m_abstractThread.get();
    }
    if (thread == nullptr || thread->isThreadOver()) {
        APP_WARN("CObjectCompareServerJson::cancalThread thread is over \n");
        return;
    }
    thread->cancelThread();
    while (!thread->isThreadOver()) {
        APP_DEBUG("CObjectCompareServerJson::sleep 10\n");
        Infra::CThread::sleep(10);
    }
    APP_DEBUG("CObjectCompareServerJson::cancalThread thread isThreadOver=%d\n",
              thread->isThreadOver() ? 1 : 0);
}

bool CObjectCompareServerJson::stopGroupReAbstract(uint32_t token) {
    if (!channelsReady()) return false;
    APP_DEBUG("appdebug3 CObjectCompareServerJson::stopGroupReAbstract\n");
    if (token != m_abstractToken.load()) {
        Infra::setLastError(errToken);
        return false;
    }
    m_processStatusTimer->stop();
    cancalThread();
    return true;
}

bool CObjectCompareServerJson::stopReAbstract() {
    if (!channelsReady()) return false;
    m_processStatusTimer->stop();
    cancalThread();
    return true;
}

bool CObjectCompareServerJson::reAbstract(const Json::Value& persons) {
    if (!channelsReady()) return false;
    if (!persons.isArray() || persons.empty()) {
        Infra::setLastError(errPerson);
        return false;
    }
    cancalThread();
    std::vector<PersonDocInfo> docs(persons.size());
    uint32_t token = 0;
    for (Json::ArrayIndex i = 0; i < persons.size(); ++i) {
        std::memset(&docs[i], 0, sizeof docs[i]);
        if (transferJson2Person(persons[i], docs[i]) != 0) {
            Infra::setLastError(errBadParam);
            return false;
        }
        const Json::Value& t = jsonMember(persons[i], "Token");
        if (token == 0 && t.isInt() && t.asInt() != 0) token = static_cast<uint32_t>(t.asInt());
    }
    if (token != 0) {
        std::lock_guard<std::mutex> lock(m_tokenLock);
        m_abstractStatus.clear();
        m_abstractStatus[token] = AbstractStatus();
    }
    getAlgorithm();
    uint32_t lastGroup = 0;
    for (const PersonDocInfo& doc : docs) {
        FaceQueryCondition cond{};
        condition(cond, "FaceId=%llu", doc.UID);
        FacePersonInfo stored{};
        if (sm_pCompareDBServer->queryFaceData(&cond, 1, &stored, 1, true) != 1) continue;
        if (stored.FeatureStat == 2 && m_algorithm == stored.Algorithm) continue;
        RegDataItem item{};
        item.objectId = stored.FaceId;
        item.groupId = stored.GroupId;
        item.pictureKind = regPictureOnFlash;
        item.token = token;
        std::snprintf(item.localPath, sizeof item.localPath, "%s", stored.ImagePath);
        item.status = regToExtract;
        m_regData->insert(item);
        ++m_abstractQueuedNum;
        lastGroup = stored.GroupId;
    }
    if (m_regData->size() == 0) {
        APP_DEBUG("appdebug3 CObjectCompareServerJson::reAbstract findPerson query is NULL\n");
        Infra::setLastError(errNothing);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_featureStateLock);
        std::array<int32_t, 4>& delta = m_featureStateDelta[lastGroup];
        delta[1] -= static_cast<int32_t>(m_abstractQueuedNum.load());
        delta[0] = static_cast<int32_t>(m_abstractQueuedNum.load());
    }
    m_abstractDoneNum = 0;
    m_abstractQueuedNum = 0;
    APP_DEBUG("appdebug3 CObjectCompareServerJson::reAbstract start featureThread\n");
    startAbstractThread(false);
    return true;
}

bool CObjectCompareServerJson::groupReAbstract(const Json::Value& groupIds, uint32_t token) {
    if (!channelsReady()) return false;
    APP_DEBUG("appdebug3 CObjectCompareServerJson::groupReAbstract \n");
    m_statusToken = 0;
    cancalThread();
    {
        std::lock_guard<std::mutex> lock(m_appendLock);
        m_reAbstractGroups.clear();
        m_reAbstractPending = false;
    }
    for (Json::ArrayIndex i = 0; groupIds.isArray() && i < groupIds.size(); ++i) {
        FaceQueryCondition cond{};
        condition(cond, "GroupId=%llu", std::strtoull(jsonText(groupIds[i]).c_str(), nullptr, 10));
        FaceGroupInfo g{};
        if (sm_pCompareDBServer->queryGroupData(&cond, 1, &g, 1) == 1) {
            std::lock_guard<std::mutex> lock(m_appendLock);
            m_reAbstractGroups.push_back(g.GroupId);
            m_reAbstractPending = true;
        } else {
            Infra::setLastError(errDatabase);
        }
    }
    if (!m_reAbstractPending.load()) {
        APP_DEBUG("appdebug3 %s[%d] no num need abstract\n", "ServerFeatures.cpp", __LINE__);
        Infra::setLastError(errNothing);
        return false;
    }
    m_abstractToken = token;
    if (token != 0) {
        m_statusToken = token;
        std::lock_guard<std::mutex> lock(m_tokenLock);
        m_abstractStatus.clear();
        m_abstractStatus[token] = AbstractStatus();
    }
    startAbstractThread(false);
    return true;
}

void CObjectCompareServerJson::abstractThreadProc(Infra::CThreadLite& thread) {
    if (m_powerOffRecovery.exchange(false) && m_configMgr) {
        Json::Value global, rules;
        currentConfig(*m_configMgr, "VideoAnalyseGlobal", global);
        currentConfig(*m_configMgr, "VideoAnalyseRule", rules);
        bool wait = false;
        for (Json::ArrayIndex i = 0;
             global.isArray() && rules.isArray() && i < global.size() && i < rules.size(); ++i) {
            if (jsonText(jsonMember(jsonMember(global[i], "Scene"), "Type")) != "FaceAnalysis")
                continue;
            for (const Json::Value& rule : rules[i]) {
                if (jsonText(jsonMember(rule, "Class")) != "FaceAnalysis" ||
                    !jsonBool(jsonMember(rule, "Enable")))
                    continue;
                if (isInTimeSection(jsonMember(jsonMember(rule, "EventHandler"), "TimeSection")))
                    wait = true;
            }
        }
        // Face analysis running: the channel's own work goes first for a while.
        for (unsigned waited = 0; wait && waited < m_deps.recoveryWait && thread.looping();
             waited += 1000)
            sleepMs(std::min(1000u, m_deps.recoveryWait - waited));
    }
    m_featureThreadRunning = true;
    CFeatureAnalyser* analyser = m_featureAnalyser.load();
    // A start asked for while a run ends gets another round here; one that comes once this
    // thread has decided to end starts the next thread.
    for (;;) {
        if (analyser != nullptr) {
            analyser->start();
            onReAbstract(thread);
            m_abstractDoneNum = 0;
            m_abstractQueuedNum = 0;
            analyser->stop();
        }
        // Decided under the starters' lock, so that a start either finds its kick taken here or
        // knows that this thread is ending.
        std::lock_guard<std::mutex> lock(m_threadLock);
        RegDataItem next{};
        m_abstractLeaving = analyser == nullptr || !m_abstractKick.exchange(false) ||
                            !thread.looping() || !m_featureThreadRunning.load() ||
                            m_regData->findNextFeatureItem(next) != 0;
        if (m_abstractLeaving) break;
    }
    if (m_deps.abstractThreadLeaving) m_deps.abstractThreadLeaving();
}

int CObjectCompareServerJson::extractOne(uint64_t objectId, uint32_t groupId,
                                         const char* picturePath, int32_t& error, uint32_t& op) {
    std::lock_guard<std::recursive_mutex> lock(m_picLock);
    CFeatureAnalyser* analyser = m_featureAnalyser.load();
    std::vector<uint8_t> feature(4097, 0);
    const std::string real = kv::cameraPath(picturePath);
    FeatureFaceRequest request{};
    request.requestId = static_cast<uint32_t>(objectId);
    request.path = real.c_str();
    FeatureFaceOutput result{};
    result.length = 4097;
    result.buffer = feature.data();
    op = 0;
    FaceFeatureInfo info{};
    info.ObjectId = objectId;
    info.ObjectGroupId = groupId;
    std::snprintf(info.Algorithm, sizeof info.Algorithm, "%s", m_algorithm.c_str());
    if (analyser != nullptr && analyser->processImage(&request, &result) && result.length > 0 &&
        result.length <= 4097) {
        feature.resize(result.length);
        Memory::CPacket packet(feature.size());
        packet.setLength(0);
        packet.putBuffer(feature.data(), feature.size());
        info.Feature = &packet;
        info.FeatureStat = 2;
        info.ErrorCode = 0;
        if (!optFeatureDataBase(&op, info)) {
            error = 6;
            return storeFailed;
        }
        if (CFeatureCompare* compare = m_featureCompare.load()) {
            FeaturedbItem item{};
            item.personId = static_cast<uint32_t>(objectId);
            item.length = static_cast<uint16_t>(feature.size());
            item.feature = feature.data();
            compare->executeFeaturedb(op, groupId, &item, 1);
        }
        return extractDone;
    }
    error = featureErrorCode(result.status);
    info.FeatureStat = 1;
    info.ErrorCode = static_cast<uint8_t>(error);
    optFeatureDataBase(nullptr, info);
    if (CFeatureCompare* compare = m_featureCompare.load()) {
        FeaturedbItem item{};
        item.personId = static_cast<uint32_t>(objectId);
        compare->executeFeaturedb(2, groupId, &item, 1);
    }
    return extractFailed;
}

void CObjectCompareServerJson::updateRegData(RegDataItem& item, uint8_t status) {
    item.status = status;
    if (m_regData->update(item) != 0) APP_WARN("updateRegData update failed.\n");
}

void CObjectCompareServerJson::countResult(uint32_t token, bool success, int32_t error,
                                           bool writeFile) {
    if (token == 0) return;
    {
        std::lock_guard<std::mutex> lock(m_tokenLock);
        AbstractStatus& s = m_abstractStatus[token];
        if (success) {
            ++s.success;
        } else {
            ++s.failure;
            s.error = error;
        }
    }
    if (writeFile) writeStatusFile();
}

void CObjectCompareServerJson::onReAbstract(Infra::CThreadLite& thread) {
    if (m_reAbstractPending.load()) {
        onGroupReAbstract(thread);
        return;
    }
    APP_DEBUG("appdebug3 CObjectCompareServerJson::onReAbstract start\n");
    Json::Value version;
    CFeatureAnalyser* analyser = m_featureAnalyser.load();
    if (analyser == nullptr || !analyser->getFeatureVersion(version)) {
        APP_ERROR("onReAbstract createFeatureAnalyse failed!\n");
        RegDataItem item{};
        if (m_regData->findNextFeatureItem(item) == 0 && item.token != 0) {
            std::lock_guard<std::mutex> lock(m_tokenLock);
            AbstractStatus& s = m_abstractStatus[item.token];
            s.failure = static_cast<int32_t>(m_regData->size());
            s.error = 8;
        }
        reportFinalResult();
        return;
    }
    getAlgorithm();
    m_processStatusTimer->start(Infra::CTimer::Proc(&CObjectCompareServerJson::onProcess, this),
                                m_deps.progressPeriod, m_deps.progressPeriod, 0, 60000);
    unsigned idle = 0;
    bool stopSeen = false;
    uint32_t currentToken = 0;
    RegDataItem item{};
    while (thread.looping()) {
        if (m_regData->size() == 0) {
            if (stopSeen) break;
            sleepMs(m_deps.idlePause);
            if (++idle > m_deps.idleRounds) break;
            continue;
        }
        item.objectId = 0;
        if (m_regData->findNextFeatureItem(item) != 0) {
            sleepMs(m_deps.idlePause);
            continue;
        }
        APP_DEBUG("appdebug3 onReAbstract data.ojbId=%llu\n",
                  static_cast<unsigned long long>(item.objectId));
        currentToken = item.token;
        const uint32_t group = item.groupId;
        if (item.localPath[0] != '\0') {
            if (std::strcmp(item.state, "Cancle") == 0 || std::strcmp(item.state, "Stop") == 0)
                stopSeen = true;
            ++m_abstractDoneNum;
            int32_t error = 0;
            uint32_t op = 0;
            const int outcome = extractOne(item.objectId, group, item.localPath, error, op);
            if (outcome == extractDone) {
                countResult(item.token, true, 0, true);
                addFeatureState(group, 2, 1);
                addFeatureState(group, 0, -1);
                updateRegData(item, regExtracted);
                if (!m_featureThreadRunning.load()) {
                    APP_DEBUG("appdebug3 onReAbstract m_featureThreadRunning over\n");
                    break;
                }
            } else {
                const bool stored = outcome == extractFailed;
                const int32_t code = error;
                countResult(item.token, false, code, true);
                addFeatureState(group, 1, 1);
                addFeatureState(group, 0, -1);
                if (stored)
                    APP_ERROR(
                        "onReAbstract featureAnalyser imageProcess(%llu) failed error code: %u!\n",
                        static_cast<unsigned long long>(item.objectId),
                        static_cast<unsigned>(code));
                else
                    APP_ERROR("onReAbstract featureAnalyser optFeatureDataBase(%llu) failed!\n",
                              static_cast<unsigned long long>(item.objectId));
                updateRegData(item, regGivenUp);
            }
        } else {
            if (item.picUrl[0] == '\0') {
                ++m_abstractDoneNum;
                countResult(item.token, false, 7, true);
                addFeatureState(group, 1, 1);
                addFeatureState(group, 0, -1);
            }
            updateRegData(item, regGivenUp);
            APP_ERROR("onReAbstract imagePath is null. objId=%llu\n",
                      static_cast<unsigned long long>(item.objectId));
        }
        idle = 0;
    }
    m_processStatusTimer->stop();
    if (currentToken != 0) {
        reportFinalResult();
    } else {
        Json::Value data;
        data["Infos"][0]["Process"] = 100;
        data["Infos"][0]["GroupID"] = static_cast<Json::UInt>(m_curGroupId.load());
        onNoticeEvent(data);
        APP_DEBUG("appdebug3  FaceFeatureAbstract notify %s\n", jsonStyled(data).c_str());
    }
    m_appendPicCount = 0;
}

void CObjectCompareServerJson::onGroupReAbstract(Infra::CThreadLite& thread) {
    APP_INFO("CObjectCompareServerJson::onGroupReAbstract \n");
    if (!getAlgorithm()) {
        APP_ERROR("onGroupReAbstract createFeatureAnalyse failed!\n");
        return;
    }
    m_abstractDoneNum = 0;
    m_abstractQueuedNum = 0;
    std::vector<uint32_t> groups;
    {
        std::lock_guard<std::mutex> lock(m_appendLock);
        groups.swap(m_reAbstractGroups);
        m_reAbstractPending = false;
    }
    for (uint32_t g : groups) {
        if (!thread.looping()) break;
        char predicate[200];
        std::snprintf(
            predicate, sizeof predicate,
            "((FaceGroupId=%u and Algorithm<>?) or (ObjectGroupId=%u and FeatureStat<>2))", g, g);
        FaceQueryCondition need{};
        makeFaceCondition(need, predicate, m_algorithm.c_str());
        int64_t count = 0;
        if (!sm_pCompareDBServer->queryCount("count(FaceId)", &need, 1,
                                             CObjectCfDBOpt::joinExpression, count)) {
            APP_WARN("onGroupReAbstract queryCount is failed!\n");
            continue;
        }
        m_curGroupId = static_cast<int32_t>(g);
        m_abstractQueuedNum = static_cast<uint32_t>(count);
        APP_WARN("onGroupReAbstract groupSize = %u \n", static_cast<unsigned>(count));
        m_processStatusTimer->start(Infra::CTimer::Proc(&CObjectCompareServerJson::onProcess, this),
                                    0, m_deps.progressPeriod, 0, 60000);
        {
            std::lock_guard<std::mutex> lock(m_featureStateLock);
            std::array<int32_t, 4>& delta = m_featureStateDelta[g];
            delta[1] -= static_cast<int32_t>(count);
            delta[0] = static_cast<int32_t>(count);
        }
        uint32_t failedSoFar = 0;
        bool over = false;
        std::vector<FacePersonInfo> persons(100);
        for (int64_t p = 0; p < count && thread.looping() && !over; p += 100) {
            FaceQueryCondition conds[3] = {need};
            char text[64];
            std::snprintf(text, sizeof text, "limit %u", 100u);
            makeFaceCondition(conds[1], text);
            int condCount = 2;
            if (failedSoFar > 0) {
                std::snprintf(text, sizeof text, "offset %u", failedSoFar);
                makeFaceCondition(conds[2], text);
                condCount = 3;
            }
            const int n =
                sm_pCompareDBServer->queryFaceData(conds, condCount, persons.data(), 100, true);
            if (n <= 0) {
                APP_ERROR("get person info failed offset :[%u]!\n", static_cast<unsigned>(p));
                continue;
            }
            for (int j = 0; j < n && thread.looping(); ++j) {
                const FacePersonInfo& person = persons[static_cast<size_t>(j)];
                ++m_abstractDoneNum;
                int32_t error = 0;
                uint32_t op = 0;
                const uint32_t token = m_statusToken.load();
                const int outcome = extractOne(person.FaceId, g, person.ImagePath, error, op);
                if (outcome == extractDone) {
                    countResult(token, true, 0, false);
                    addFeatureState(g, 2, 1);
                    addFeatureState(g, 0, -1);
                    if (!m_featureThreadRunning.load()) {
                        APP_DEBUG("appdebug3 onGroupReAbstract m_featureThreadRunning over\n");
                        over = true;
                        break;
                    }
                } else {
                    const int32_t code = error;
                    if (outcome == extractFailed)
                        APP_ERROR(
                            "onGroupReAbstract featureAnalyser imageProcess failed error code: "
                            "%u!\n",
                            static_cast<unsigned>(code));
                    countResult(token, false, code, false);
                    addFeatureState(g, 1, 1);
                    addFeatureState(g, 0, -1);
                    ++failedSoFar;
                }
            }
            if (!m_featureThreadRunning.load()) {
                APP_DEBUG("appdebug3 onGroupReAbstract m_featureThreadRunning over\n");
                over = true;
            }
        }
        m_processStatusTimer->stop();
        if (m_statusToken.load() != 0) {
            reportFinalResult();
            m_statusToken = 0;
        } else {
            Json::Value data;
            data["Infos"][0]["Process"] = 100;
            data["Infos"][0]["GroupID"] = static_cast<Json::UInt>(g);
            onNoticeEvent(data);
        }
    }
    m_abstractDoneNum = 0;
    m_abstractQueuedNum = 0;
}

// ---- progress events
// -----------------------------------------------------------------------------

void CObjectCompareServerJson::onNoticeEvent(const Json::Value& data) {
    Json::Value doc;
    Json::Value& event = doc["Event"][0];
    event["Action"] = "Pulse";
    event["Code"] = "FaceFeatureAbstract";
    event["Index"] = 0;
    event["Data"] = data;
    AppIntelli::CIntelliEventNotifier* notifier = AppIntelli::CIntelliEventNotifier::instance();
    if (notifier == nullptr) return;
    APP_DEBUG("appdebug3 onNoticeEvent Event: %s\n", jsonStyled(doc["Event"]).c_str());
    notifier->sendEvent(0, doc);
}

void CObjectCompareServerJson::onProcess(unsigned long) {
    const uint32_t queued = m_abstractQueuedNum.load(), done = m_abstractDoneNum.load();
    if (queued == 0) return;
    APP_WARN("onProcess curNum : %u ,totalNum:%u \n", done, queued);
    const uint32_t percent = static_cast<uint32_t>(static_cast<uint64_t>(done) * 100 / queued);
    {
        std::lock_guard<std::mutex> lock(m_tokenLock);
        if (percent == 100 && !m_abstractStatus.empty()) return;
    }
    Json::Value data;
    data["Infos"][0]["Process"] = static_cast<int>(percent);
    data["Infos"][0]["GroupID"] = static_cast<Json::UInt>(m_curGroupId.load());
    onNoticeEvent(data);
    APP_INFO("onProcess  %s\n", jsonStyled(data).c_str());
}

void CObjectCompareServerJson::reportFinalResult() {
    Json::Value data;
    data["Infos"] = Json::Value(Json::arrayValue);
    {
        std::lock_guard<std::mutex> lock(m_tokenLock);
        for (const auto& entry : m_abstractStatus) {
            Json::Value info;
            info["Process"] = 100;
            info["GroupID"] = static_cast<Json::UInt>(m_curGroupId.load());
            info["Token"] = entry.first;
            info["SucceedCnt"] = entry.second.success;
            info["FailedCnt"] = entry.second.failure;
            if (entry.second.success == 0 && entry.second.failure == 1)
                info["State"] = std::to_string(entry.second.error);
            data["Infos"].append(info);
        }
        m_abstractStatus.clear();
    }
    onNoticeEvent(data);
    APP_DEBUG("appdebug3 FaceFeatureAbstract=%s\n", jsonStyled(data).c_str());
    std::remove(kv::cameraPath(m_powerOffPath).c_str());
}

void CObjectCompareServerJson::writeStatusFile() {
    const std::string file = kv::cameraPath(m_powerOffPath);
    // Written beside it and renamed over it: the file is there for a power loss, and one that
    // comes between truncating and writing would otherwise leave no counts at all.
    const std::string temp = file + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out) return;
        std::lock_guard<std::mutex> lock(m_tokenLock);
        for (const auto& entry : m_abstractStatus)
            out << entry.first << " " << entry.second.success << " " << entry.second.failure
                << "\n";
    }
    std::rename(temp.c_str(), file.c_str());
}

void CObjectCompareServerJson::readStatusFile(uint32_t& lastToken) {
    lastToken = 0;
    std::ifstream in(kv::cameraPath(m_powerOffPath));
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 256) continue;
        unsigned token = 0;
        int success = 0, failure = 0;
        if (std::sscanf(line.c_str(), "%u %d %d", &token, &success, &failure) != 3) continue;
        std::lock_guard<std::mutex> lock(m_tokenLock);
        AbstractStatus& s = m_abstractStatus[token];
        s.success = success;
        s.failure = failure;
        s.error = 0;
        APP_INFO("token:%u succnt:%d failed:%d\n", token, success, failure);
        lastToken = token;
    }
}

void CObjectCompareServerJson::powerOffRecovery(int64_t groupSizeSum) {
    // The persons without a feature row, whatever their position among the rows: the rows past
    // the groups' size sum are those persons only when every person before them has a feature
    // row, and a person whose download is still pending or was given up has none, so the rows
    // past the sum would then hold persons already extracted (counted twice in the saved run's
    // report) and leave out the one that lacks its feature.
    FaceQueryCondition all{};
    makeFaceCondition(all, "1=1");
    int64_t imported = 0;
    if (!sm_pCompareDBServer->queryCount("count(FaceId)", &all, 1, "FaceInfoTable", imported)) {
        APP_ERROR("query importFaceNum failed !\n");
        return;
    }
    imported = std::min<int64_t>(imported, m_maxFaceNum);
    FaceQueryCondition missing{};
    makeFaceCondition(missing, "FaceId not in (select ObjectId from FeatureValueTable)");
    std::vector<FacePersonInfo> persons(std::max<uint32_t>(m_maxFaceNum, 1));
    const int found = sm_pCompareDBServer->queryFaceData(&missing, 1, persons.data(),
                                                         static_cast<int>(persons.size()), false);
    if (found < 0) {
        APP_ERROR("query importFaceNum failed !\n");
        return;
    }
    // A person whose picture never reached the flash (its download was given up, or the loss
    // came before it) has nothing to extract from: queued, it would only be counted as a failure
    // of the saved run, which it may never have belonged to.
    int n = 0;
    for (int i = 0; i < found; ++i)
        if (persons[static_cast<size_t>(i)].ImagePath[0] != '\0')
            persons[static_cast<size_t>(n++)] = persons[static_cast<size_t>(i)];
    if (n < found)
        APP_WARN("power-off recovery: %d persons without a picture left out\n", found - n);
    APP_INFO("AbsFaceNum:%ld ImportFaceNum:%d\n", static_cast<long>(groupSizeSum),
             static_cast<int>(imported));
    if (n == 0) return;
    uint32_t token = 0;
    readStatusFile(token);
    m_powerOffRecovery = true;
    std::lock_guard<std::mutex> lock(m_appendLock);
    APP_INFO("power-off recovery Abstract\n");
    m_abstractDoneNum = 0;
    m_abstractQueuedNum = 0;
    m_appendPicCount = static_cast<uint64_t>(imported);
    for (int i = 0; i < n; ++i) {
        const FacePersonInfo& p = persons[static_cast<size_t>(i)];
        RegDataItem item{};
        item.objectId = p.FaceId;
        item.groupId = p.GroupId;
        std::snprintf(item.localPath, sizeof item.localPath, "%s", p.ImagePath);
        item.pictureKind = regPictureOnFlash;
        item.token = token;
        item.status = regToExtract;
        m_curGroupId = static_cast<int32_t>(p.GroupId);
        m_regData->insert(item);
        ++m_abstractQueuedNum;
    }
    startAbstractThread(false);
}

}  // namespace Intelli
}  // namespace Zorvan
