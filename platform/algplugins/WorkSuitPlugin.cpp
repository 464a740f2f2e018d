// Stand-in of the work-suit feature plug-in "libzvivs_sdk_worksuit_debug.so": the work-suit
// feature extraction of WorkSuitFeatures.cpp on every handle.
#include "platform/algplugins/WorkSuitFeatures.h"

namespace kv::algkit {

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle& handle, const cJSON* config) {
    return makeWorkSuitExtraction(handle, config);
}

}  // namespace kv::algkit
