// File names of model packages: "<dir>/<alg>_<platform>_<engine>.nnx" for the platform the
// framework runs on, from a table of platforms and the registered inference engines.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/data/IInference.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace {

// One row maps a platform type to the two name parts of the package file. engine_name serves both
// as the match key for types 1 and 45 and as the default last part; alt_suffix replaces that part
// when set. Those two may be null, but platform_name goes straight to strlen and must not be.
struct PlatformRow {
    int32_t platform_type;
    const char* platform_name;
    const char* engine_name;
    const char* alt_suffix;
};

// This build's SoC and the IDS plug-in's (type 74). Other targets add their rows here; the lookup
// rules stay as they are.
const PlatformRow kPlatforms[] = {
    {75, "3516dv500", "npu", nullptr},
    {74, "3519dv500", "npu", nullptr},
};
constexpr int32_t kPlatformRows = sizeof kPlatforms / sizeof kPlatforms[0];
constexpr int32_t kOwnPlatformType = static_cast<int32_t>(ZVOP::NNX::kPlatformType);

}  // namespace

// Returns 0 with the path in model_path, or ZVOP_NNX_EFAIL after logging the reason. The file
// itself is not looked for, so success says nothing about whether it exists.
extern "C" int32_t ZVOP_NNX_Utils_GetModelPath(const char* model_dir, const char* alg_name,
                                               zvop_char_t* model_path, int32_t len,
                                               const zvivs_platform_config_t* pplatform_config) {
    const char* fn = "ZVOP_NNX_Utils_GetModelPath";
    if (!model_dir) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (model_dir))");
        return ZVOP_NNX_EFAIL;
    }
    if (!alg_name) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (alg_name))");
        return ZVOP_NNX_EFAIL;
    }
    if (!model_path) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (model_path))");
        return ZVOP_NNX_EFAIL;
    }
    if (!pplatform_config) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (pplatform_config))");
        return ZVOP_NNX_EFAIL;
    }
    const char* engines[3] = {nullptr, nullptr, nullptr};
    const int32_t engine_count = iat::getInferEngineNames(engines, 3);
    int32_t type = static_cast<int32_t>(pplatform_config->platform_type);
    // Types 0 and 1 need exactly one registered engine; with none or several the call stops before
    // the table is searched.
    if ((type == 0 || type == 1) && engine_count != 1) {
        NNX_LOGE_FN(fn,
                    "For platform none type(x86 windows/linux), one engine should be used "
                    "simultaneously, please check!\n");
        return ZVOP_NNX_EFAIL;
    }
    // Type 10 shares the rows of type 9, so a target for either needs a row with 9.
    if (type == 10) type = 9;
    const PlatformRow* row = nullptr;
    for (const PlatformRow& r : kPlatforms) {
        if (r.platform_type != type) continue;
        // Outside types 1 and 45 the first row with the type wins. For those two the row's engine
        // must also be registered, so one type may have several rows, one per engine.
        if (type != 1 && type != 45) {
            row = &r;
            break;
        }
        for (int32_t k = 0; k < engine_count && !row; ++k)
            if (r.engine_name && engines[k] && std::strcmp(r.engine_name, engines[k]) == 0)
                row = &r;
        if (row) break;
    }
    if (!row) {
        NNX_LOGE_FN(fn,
                    "platform %d is not supported, PLATFORM_TYPE:%d, engine_number:%d, "
                    "array_size:%d, please update nnx lib\n!\n",
                    type, kOwnPlatformType, engine_count, kPlatformRows);
        for (int32_t k = 0; k < engine_count; ++k)
            std::printf("=====>  engine_name[%d]:%s\n", k, engines[k] ? engines[k] : "");
        for (int32_t k = 0; k < kPlatformRows; ++k)
            std::printf(
                "=====>  suffix_name[%d] platform_type:%d platform_name:%s engine_name:%s\n", k,
                kPlatforms[k].platform_type, kPlatforms[k].platform_name,
                kPlatforms[k].engine_name ? kPlatforms[k].engine_name : "");
        return ZVOP_NNX_EFAIL;
    }
    const char* suffix =
        row->alt_suffix ? row->alt_suffix : (row->engine_name ? row->engine_name : "");
    // The variable replaces the platform part alone; a row must already have matched and still
    // supplies the suffix. Set but empty it still counts, giving "<dir>/<alg>__npu.nnx".
    const char* custom = std::getenv("NNX_CUSTOM_DYNASTY");
    const char* platform = custom ? custom : row->platform_name;
    // The 8 covers '/', two '_', the four characters of ".nnx" and the terminating zero. For "/m",
    // "det", "3516dv500" and "npu" that is 2+3+9+3+8 = 25 bytes.
    const size_t need = std::strlen(model_dir) + std::strlen(alg_name) + std::strlen(platform) +
                        std::strlen(suffix) + 8;
    // A short buffer still receives a cut, zero-terminated path before the call fails, so callers
    // must go by the return value and not by the text.
    if (len >= 1)
        std::snprintf(model_path, static_cast<size_t>(len), "%s/%s_%s_%s.nnx", model_dir, alg_name,
                      platform, suffix);
    // The negative test has to come first: cast to size_t, a negative len would become huge and
    // pass as long enough.
    if (len < 0 || static_cast<size_t>(len) < need) {
        NNX_LOGE_FN(fn, "model_path need %d bytes while len(%d) is too short\n!\n",
                    static_cast<int>(need), len);
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}
