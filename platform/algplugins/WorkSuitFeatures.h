// The work-suit feature extraction of the stand-in plug-ins: synchronous only, ProcessImageMulti
// analyses the one picture at once and hands back its result, which stays valid until the next
// call (or ReleaseResults). Built into the work-suit feature plug-in and into the work-suit
// monitoring plug-in, which a camera also loads for the library's feature extraction (the
// extraction reads the monitoring scene's plug-in entry).
#pragma once

#include <cjson/cJSON.h>

#include <memory>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"

namespace kv::algkit {

// The feature of the work suit in a box of a picture: `length` bytes, each the box's mean luma,
// so that equal suits give equal features. Empty without a picture.
std::vector<uint8_t> workSuitFeature(const zvivs_pic_v2_t& img, const int16_t rect[4],
                                     size_t length);

// Gives the handle the synchronous picture call in place of the kit's asynchronous one and makes
// the extraction that answers it.
std::unique_ptr<KitPlugin> makeWorkSuitExtraction(KitHandle& handle, const cJSON* config);

}  // namespace kv::algkit
