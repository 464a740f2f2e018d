#include "app/business/facelibrary/FeatureChannels.h"

#include <cstring>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"

namespace Zorvan {
namespace Intelli {

CFeatureAnalyser* CFeatureAnalyser::instance() {
    static std::mutex mutex;
    static CFeatureAnalyser* made = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (made == nullptr) {
        FeatureAnalyseDesc desc{};
        FeatureAnalyser* service = nullptr;
        if (createFeatureAnalyser(&desc, &service) >= 0 && service != nullptr) {
            APP_INFO("create FeatureAnalyse OK!\n");
        } else {
            APP_ERROR("create FeatureAnalyse failed!\n");
            service = nullptr;
        }
        // Lives until the process ends: the library's threads extract until then.
        made = new CFeatureAnalyser(service);
    }
    return made;
}

CFeatureAnalyser::CFeatureAnalyser(FeatureAnalyser* service) : m_service(service) {
    FeatureAnalyseScene scene{};
    scene.type = 31;
    if (!setScene(&scene))
        APP_ERROR("[%s][%d][%s] CFeatureAnalyser setScene failed!\n", "FeatureChannels.cpp", 33,
                  "CFeatureAnalyser");
}

bool CFeatureAnalyser::start() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_started) return true;
    if (m_service == nullptr || m_service->start == nullptr || m_service->start(m_service) != 0) {
        APP_ERROR("%s[%d][%s] featureAnalyser start failed!\n", "FeatureChannels.cpp", __LINE__,
                  "start");
        return false;
    }
    m_started = true;
    APP_INFO("%s[%d][%s] m_featureStart:%d!\n", "FeatureChannels.cpp", __LINE__, "start", 1);
    return true;
}

bool CFeatureAnalyser::stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_started) return true;
    if (m_service == nullptr || m_service->stop == nullptr || m_service->stop(m_service) != 0) {
        APP_ERROR("%s[%d][%s] featureAnalyser stop failed!\n", "FeatureChannels.cpp", __LINE__,
                  "stop");
        return false;
    }
    m_started = false;
    APP_INFO("%s[%d][%s] m_featureStart:%d!\n", "FeatureChannels.cpp", __LINE__, "stop", 0);
    return true;
}

bool CFeatureAnalyser::setScene(const FeatureAnalyseScene* scene) {
    if (scene == nullptr || m_service == nullptr || m_service->setScene == nullptr) return false;
    return m_service->setScene(m_service, scene) == 0;
}

bool CFeatureAnalyser::getCaps(FeatureCaps* caps) {
    // The handle's capability operation fills the record (its feature-format byte switches the
    // person lookup on); the feature-information operation answers nothing.
    if (caps == nullptr || m_service == nullptr || m_service->getCaps == nullptr) return false;
    return m_service->getCaps(m_service, caps) == 0;
}

bool CFeatureAnalyser::setThreshold(const FeatureThreshold* threshold) {
    APP_LOG(Infra::logLevelTrace, "CFeatureAnalyser::setThreshold\n");
    if (threshold == nullptr) return false;
    // The service's own record: angles first, then confidence, alignment and face size; the
    // registration quality rides in its first spare byte.
    FeatureFaceThreshold record{};
    record.angle[0] = threshold->Pitch;
    record.angle[1] = threshold->Yaw;
    record.angle[2] = threshold->Roll;
    record.minConfidence = threshold->Confidence;
    record.minAlignScore = threshold->AlignScore;
    record.minFaceSize = static_cast<int32_t>(threshold->MinFaceSize);
    record.bytes[0] = threshold->RegMinQuality;
    if (m_service != nullptr && m_service->setThreshold != nullptr &&
        m_service->setThreshold(m_service, &record) == 0) {
        APP_LOG(Infra::logLevelTrace, "CFeatureAnalyser::setThreshold succ\n");
        return true;
    }
    APP_LOG(Infra::logLevelTrace, "CFeatureAnalyser::setThreshold fail\n");
    return false;
}

bool CFeatureAnalyser::getFeatureVersion(Json::Value& version) {
    std::lock_guard<std::mutex> lock(m_versionLock);
    if (!m_version.isNull()) {
        version = m_version;
        return true;
    }
    if (m_service == nullptr || m_service->getFeatureVersion == nullptr) return false;
    FeatureVersion info{};
    if (m_service->getFeatureVersion(m_service, &info) != 0) return false;
    uint8_t head[2];
    std::memcpy(head, &info, 2);
    Json::Value doc(Json::objectValue);
    doc["DbMaxSize"] = static_cast<int>(head[0]);
    doc["UsedFlag"] = static_cast<int>(head[1]);
    doc["FeatureSize"] = static_cast<int>(info.featureLen);
    char algorithm[32];
    std::snprintf(algorithm, sizeof algorithm, "%d|%d", static_cast<int>(info.vendor),
                  static_cast<int>(info.version));
    doc["Algorithm"] = algorithm;
    m_version = doc;
    APP_LOG(Infra::logLevelTrace, "CFeatureAnalyser::getFeatureVersion :%s\n",
            jsonStyled(doc).c_str());
    version = doc;
    return true;
}

bool CFeatureAnalyser::processImage(const FeatureFaceRequest* image, FeatureFaceOutput* result) {
    if (image == nullptr || result == nullptr || m_service == nullptr ||
        m_service->processImage == nullptr)
        return false;
    if (m_service->processImage(m_service, image, result) != 0) return false;
    if (result->requestId != image->requestId)
        APP_ERROR("processImage featureId imageId : %u , resultId:%u \n", image->requestId,
                  result->requestId);
    return true;
}

CFeatureCompare* CFeatureCompare::instance(int channel) {
    static std::mutex mutex;
    static CFeatureCompare* table[16] = {};
    const int channels = Platform::videoChannelCount();
    if (channel < 0 || channel >= channels || channel >= 16) {
        APP_ERROR("CFeatureCompare::instance channel %d\n", channels);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (table[channel] == nullptr) {
        FeatureCompareDesc desc{};
        desc.channel = static_cast<uint32_t>(channel);
        FeatureCompare* service = nullptr;
        if (createFeatureCompare(&desc, &service) >= 0 && service != nullptr) {
            APP_INFO("create FeatureCompare OK!\n");
        } else {
            APP_ERROR("create FeatureCompare failed!\n");
            service = nullptr;
        }
        // Lives until the process ends, as the analysis threads compare against it.
        table[channel] = new CFeatureCompare(service, channel);
    }
    if (!table[channel]->valid()) {
        APP_ERROR("m_instance[%d] m_featureCompare: is NULL\n", channel);
        return nullptr;
    }
    return table[channel];
}

CFeatureCompare::CFeatureCompare(FeatureCompare* service, int channel)
    : m_service(service), m_channel(channel) {}

bool CFeatureCompare::executeFeaturedb(uint32_t operation, uint32_t groupId,
                                       const FeaturedbItem* items, uint32_t count) {
    // The service's records: id, length, flag and the feature pointer, in 32 bytes.
    std::vector<FcFeatureRecord> records(items != nullptr ? count : 0);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].id = items[i].personId;
        records[i].length = items[i].length;
        records[i].feature = items[i].feature;
    }
    if (m_service != nullptr && m_service->executeFeaturedb != nullptr &&
        m_service->executeFeaturedb(m_service, operation, groupId,
                                    records.empty() ? nullptr : records.data(),
                                    static_cast<uint32_t>(records.size())) == 0)
        return true;
    APP_WARN("CFeatureCompare::executeFeaturedb failed!\n");
    return false;
}

bool CFeatureCompare::setFeaturedbScene(const FeaturedbScene* scenes, uint32_t count) {
    if (m_service != nullptr && m_service->setFeaturedbScene != nullptr &&
        m_service->setFeaturedbScene(m_service, scenes, count) == 0)
        return true;
    APP_WARN("CFeatureCompare::setFeaturedbScene failed!\n");
    return false;
}

}  // namespace Intelli
}  // namespace Zorvan
