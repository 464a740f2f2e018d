#include "app/business/facedetection/FaceFeatureBlocks.h"

#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/WhiteBoxEncz.h"

namespace Zorvan {
namespace Intelli {

namespace {

// The product's capability report, shown with every block header made.
void logAlgCapsReport() {
    if (Infra::getLogLevel() < 6) return;
    Json::Value caps;
    CAppDefinition::instance()->getValue("AlgCapsReport", caps);
    APP_LOG(6, "algCapsReport:%s\n", jsonCompact(caps).c_str());
}

}  // namespace

std::string featureEncodeSerial() {
    Json::Value caps;
    CAppDefinition::instance()->getValue("AlgCapsReport", caps);
    return jsonText(jsonMember(caps, "FeatureEncodeSN"));
}

std::shared_ptr<CFaceFeatures> buildFaceFeatures(const std::vector<FaceFeatureSource>* result,
                                                 const std::string& serial) {
    if (result == nullptr) return nullptr;
    auto features = std::make_shared<CFaceFeatures>(serial);
    for (size_t i = 0; i < result->size(); ++i) {
        const FaceFeatureSource& object = (*result)[i];
        // Feature vectors never reach a log line: only the pointer is shown.
        APP_LOG(6, "i:%u, object.id:%u, object.featureVector:%p\n", static_cast<unsigned>(i),
                object.objectId, static_cast<const void*>(object.vector));
        if (object.vector == nullptr || object.length == 0) continue;
        CWhiteBoxEncz cipher;
        auto block = features->newRecord();
        logAlgCapsReport();
        // Every vector ends with one closing byte (a hexadecimal text's terminator), which is not
        // part of the feature and stays out of the block.
        const size_t plain = object.length - 1;
        if (!cipher.encrypt(object.vector, plain, block->header.iv, block->header.key,
                            block->packet)) {
            APP_LOG(2, "aesEnc failed\n");
            continue;
        }
        if (!object.version.empty()) {
            std::memcpy(block->header.tag, object.version.data(),
                        std::min(object.version.size(), sizeof block->header.tag));
            APP_LOG(4, "object.extra->face.featureVersion:%s\n", object.version.c_str());
        } else {
            APP_LOG(3, "object.extra->face.featureVersion is null\n");
        }
        features->addFeatureByType(block, object.objectId, 0, "HumanFace",
                                   CFaceFeatures::floatFeature);
    }
    return features;
}

}  // namespace Intelli
}  // namespace Zorvan
