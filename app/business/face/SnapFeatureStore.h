// The object-detection line's name of the face lines' feature set (CFaceFeatures).
#pragma once

#include "app/business/face/FaceFeatures.h"

namespace Zorvan {
namespace Intelli {

typedef CFaceFeatures SnapFeatureStore;

}  // namespace Intelli
}  // namespace Zorvan
