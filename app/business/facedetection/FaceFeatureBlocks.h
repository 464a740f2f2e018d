// The encrypted feature blocks of a face snapshot: one block per face of the analysis result
// that carries a feature vector, filed in a CFaceFeatures set under (face id, 0, "HumanFace").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/business/face/FaceFeatures.h"

namespace Zorvan {
namespace Intelli {

// One face of the analysis result: its id, its vector as the analysis stack delivers it, and
// the feature-model version text of its face extension (empty without one).
struct FaceFeatureSource {
    uint32_t objectId = 0;
    const uint8_t* vector = nullptr;
    uint32_t length = 0;
    std::string version;
};

// The product's feature encoding serial ("AlgCapsReport"."FeatureEncodeSN").
std::string featureEncodeSerial();

// Null without a result. Each block holds the first length - 1 bytes of its vector, whatever
// their format: the last byte closes the vector (a hexadecimal text's terminator).
std::shared_ptr<CFaceFeatures> buildFaceFeatures(const std::vector<FaceFeatureSource>* result,
                                                 const std::string& serial);

}  // namespace Intelli
}  // namespace Zorvan
