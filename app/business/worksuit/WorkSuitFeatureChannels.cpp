#include "app/business/worksuit/WorkSuitFeatureChannels.h"

#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"

namespace Zorvan {
namespace Intelli {

int workSuitAnalyserChannel(bool compare) {
    Json::Value operate;
    CAppDefinition::instance()->getValue("OperateMonitor", operate);
    int channel = 0;
    for (const Json::Value& entry : operate.isArray() ? operate : Json::Value(Json::arrayValue)) {
        if (entry.isNull() || !jsonMember(entry, "FeatureAnalyserChannel").isInt()) continue;
        channel = entry["FeatureAnalyserChannel"].asInt();
        if (compare)
            APP_INFO("create FeatureCompare channel = %d\n", channel);
        else
            APP_INFO("create FeatureAnalyser channel = %d\n", channel);
    }
    return channel;
}

CWorkSuitFeatureAnalyser* CWorkSuitFeatureAnalyser::instance() {
    static std::mutex mutex;
    static CWorkSuitFeatureAnalyser* made = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (made == nullptr) {
        FeatureAnalyseDesc desc{};
        desc.word[0] = static_cast<uint8_t>(workSuitAnalyserChannel(false));
        desc.key = 100;
        FeatureAnalyser* handle = nullptr;
        if (createFeatureAnalyser(&desc, &handle) >= 0 && handle != nullptr) {
            APP_INFO("create FeatureAnalyse OK!\n");
        } else {
            APP_ERROR("create FeatureAnalyse failed!\n");
            handle = nullptr;
        }
        // Lives until the process ends, as the library's threads extract until then.
        made = new CWorkSuitFeatureAnalyser(handle);
    }
    return made;
}

CWorkSuitFeatureAnalyser::CWorkSuitFeatureAnalyser(FeatureAnalyser* handle)
    : m_handle(handle), m_configMgr(Platform::configMgr()) {
    if (!setScene(53))
        APP_ERROR("[%s] CWorkSuitFeatureAnalyser setScene failed!\n", "CWorkSuitFeatureAnalyser");
    if (m_configMgr)
        for (const char* name : {"VideoAnalyseGlobal", "VideoAnalyseModule", "VideoAnalyseRule"})
            m_configMgr->attachVerifyProc(
                name, [this](const Json::Value& c, int& f) { verifyConfig(c, f); }, this);
}

CWorkSuitFeatureAnalyser::~CWorkSuitFeatureAnalyser() {
    if (m_configMgr)
        for (const char* name : {"VideoAnalyseGlobal", "VideoAnalyseModule", "VideoAnalyseRule"})
            m_configMgr->detachVerifyProc(name, this);
}

bool CWorkSuitFeatureAnalyser::start() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_featureStart) return true;
    if (m_handle != nullptr && m_handle->start != nullptr && m_handle->start(m_handle) == 0) {
        m_featureStart = true;
        APP_INFO("[%s] m_featureStart:%d!\n", "start", 1);
        return true;
    }
    APP_ERROR("[%s] featureAnalyser start failed!\n", "start");
    return false;
}

bool CWorkSuitFeatureAnalyser::stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_featureStart) return true;
    if (m_handle != nullptr && m_handle->stop != nullptr && m_handle->stop(m_handle) == 0) {
        m_featureStart = false;
        APP_INFO("[%s] m_featureStart:%d!\n", "stop", 0);
        return true;
    }
    APP_ERROR("[%s] featureAnalyser stop failed!\n", "stop");
    return false;
}

bool CWorkSuitFeatureAnalyser::started() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_featureStart;
}

bool CWorkSuitFeatureAnalyser::setScene(uint8_t sceneType) {
    FeatureAnalyseScene scene{};
    scene.type = sceneType;
    if (m_handle != nullptr && m_handle->setScene != nullptr &&
        m_handle->setScene(m_handle, &scene) == 0) {
        APP_INFO("CWorkSuitFeatureAnalyser::setScene OK\n");
        return true;
    }
    APP_WARN("CWorkSuitFeatureAnalyser::setScene fail\n");
    return false;
}

bool CWorkSuitFeatureAnalyser::getFeatureVersion(Json::Value& out) {
    std::lock_guard<std::mutex> lock(m_versionLock);
    if (!m_featureVersion.isNull()) {
        out = m_featureVersion;
        return true;
    }
    FeatureVersion info{};
    if (m_handle != nullptr && m_handle->getFeatureVersion != nullptr &&
        m_handle->getFeatureVersion(m_handle, &info) == 0) {
        uint8_t head[2];
        std::memcpy(head, &info, 2);
        m_featureVersion["DbMaxSize"] = head[0];
        m_featureVersion["UsedFlag"] = head[1];
        m_featureVersion["FeatureSize"] = info.featureLen;
        m_featureVersion["Algorithm"] = std::to_string(static_cast<int32_t>(info.vendor)) + "|" +
                                        std::to_string(static_cast<int32_t>(info.version));
        APP_LOG(Infra::logLevelTrace, "[%s] getFeatureVersion :%s\n", "getFeatureVersion",
                jsonStyled(m_featureVersion).c_str());
    } else {
        m_featureVersion["Algorithm"] = "v3.1";
        m_featureVersion["UsedFlag"] = 1;
        m_featureVersion["FeatureSize"] = 1024;
        m_featureVersion["DbMaxSize"] = 1024;
        APP_INFO("CWorkSuitFeatureAnalyser::getFeatureVersion fail\n");
    }
    out = m_featureVersion;
    return true;
}

bool CWorkSuitFeatureAnalyser::processImageAndExtract(const ImageInfo* info,
                                                      ExtractResult* result) {
    if (info == nullptr || result == nullptr) {
        APP_WARN("processImageAndExtract imageInfo is null\n");
        return false;
    }
    FeatureSuitRequest request{};
    request.requestId = info->objectId;
    request.path = info->sourceKind == 1 ? info->path : nullptr;
    request.picture = info->sourceKind == 0 ? info->picture : nullptr;
    request.pictureLen = info->length;
    request.smallPicture = info->cutoutPolicy;
    FeatureSuitOutput output{};
    if (m_handle == nullptr || m_handle->processImageAndExtract == nullptr ||
        m_handle->processImageAndExtract(m_handle, &request, &output) != 0) {
        APP_WARN("processImageAndExtract fail\n");
        return false;
    }
    result->features.clear();
    result->cutouts.clear();
    result->errorCode = output.status;
    // The channel's answer is outside input: its count and pointers are checked before use.
    const uint32_t count = output.count <= FEATURE_SUIT_PERSONS ? output.count : 0;
    if (output.count > FEATURE_SUIT_PERSONS)
        APP_WARN("processImageAndExtract count %u refused\n", output.count);
    for (uint32_t i = 0; i < count; ++i) {
        const FeatureDesc* f = output.features != nullptr ? &output.features[i] : nullptr;
        const FeaturePictureDesc* c = output.pictures != nullptr ? &output.pictures[i] : nullptr;
        result->features.push_back(
            {f != nullptr ? f->data : nullptr, f != nullptr ? f->length : 0});
        result->cutouts.push_back({c != nullptr ? c->data : nullptr, c != nullptr ? c->length : 0});
    }
    APP_INFO("processImageAndExtract ok\n");
    return true;
}

void CWorkSuitFeatureAnalyser::verifyConfig(const Json::Value&, int& flags) {
    if (!started()) return;
    flags |= 0x20;
    APP_WARN("[%s] CWorkSuitFeatureAnalyser::verifyConfig m_featureStart is %d\n", "verifyConfig",
             1);
}

CWorkSuitFeatureCompare* CWorkSuitFeatureCompare::instance() {
    static std::mutex mutex;
    static CWorkSuitFeatureCompare* made = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (made == nullptr) {
        WsCompareDesc desc{};
        desc.channel = static_cast<uint32_t>(workSuitAnalyserChannel(true));
        desc.sceneType = 100;
        WsCompare* handle = nullptr;
        if (createFeatureCompare_Ex(&desc, &handle) >= 0 && handle != nullptr) {
            APP_INFO("[%s]create FeatureCompare OK!\n", "CWorkSuitFeatureCompare");
        } else {
            APP_ERROR("[%s]create FeatureCompare test failed!\n", "CWorkSuitFeatureCompare");
            handle = nullptr;
        }
        // Lives until the process ends, as the analysis threads compare against it.
        made = new CWorkSuitFeatureCompare(handle);
    }
    return made;
}

bool CWorkSuitFeatureCompare::executeFeaturedb(uint32_t operation, uint64_t groupId,
                                               const FeatureDescriptor* descriptors,
                                               uint32_t count) {
    if (m_handle != nullptr && m_handle->executeFeaturedb != nullptr &&
        m_handle->executeFeaturedb(m_handle, operation, static_cast<uint32_t>(groupId), descriptors,
                                   static_cast<int32_t>(count)) == 0) {
        APP_INFO("[%s] success!\n", "executeFeaturedb");
        return true;
    }
    APP_ERROR("[%s] failed!\n", "executeFeaturedb");
    return false;
}

bool CWorkSuitFeatureCompare::setFeaturedbScene(const FeatureDbScene* scenes, uint32_t count) {
    if (m_handle != nullptr && m_handle->setFeaturedbScene != nullptr &&
        m_handle->setFeaturedbScene(m_handle, scenes, count) == 0) {
        APP_INFO("[%s] success!\n", "setFeaturedbScene");
        return true;
    }
    APP_ERROR("[%s] failed!\n", "setFeaturedbScene");
    return false;
}

}  // namespace Intelli
}  // namespace Zorvan
