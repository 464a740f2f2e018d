#include "plugins/ivs/tracker/src/mot_json.h"

#include <cjson/cJSON.h>
#include <strings.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"

namespace zvmot {

int32_t mot_json_open(const char* path, mot_json_doc_t* doc, int32_t* read_ret) {
    doc->root = nullptr;
    doc->common = nullptr;
    if (read_ret) *read_ret = 0;
    void* memv = nullptr;
    int32_t rc = mot_mem_handle_create(&memv, "mot_json", ZVIVS_SDK_MEMORY_TYPE_HOST_CPU);
    auto mem = static_cast<ZVIVS_SDK_Utils_MemHndl>(memv);
    if (rc != 0) {
        MOT_LOGE("[Paser_JSONConfig] ZVIVS_SDK_Utils_Mem_Create error! ret=%d \n", rc);
        return MOT_RET_CONFIG_FILE_ERROR;
    }
    char* text = nullptr;
    rc = MOT_ReadJsonFile(mem, path, &text);
    if (read_ret) *read_ret = rc;
    if (rc != 0 || !text) {
        ZVIVS_SDK_Utils_Mem_Delete(mem);
        return MOT_RET_CONFIG_FILE_ERROR;
    }
    doc->root = cJSON_ParseWithLengthOpts(text, std::strlen(text) + 1, nullptr, 0);
    ZVIVS_SDK_Utils_Mem_FreeCpu(mem, text);
    ZVIVS_SDK_Utils_Mem_Delete(mem);
    if (!doc->root) return MOT_RET_CONFIG_FILE_ERROR;
    if (cJSON_IsObject(doc->root)) {
        for (const cJSON* it = doc->root->child; it; it = it->next)
            if (cJSON_IsObject(it) && it->string && strcasecmp(it->string, "common") == 0) {
                doc->common = it;
                break;
            }
    }
    return 0;
}

void mot_json_close(mot_json_doc_t* doc) {
    if (doc->root) cJSON_Delete(doc->root);
    doc->root = nullptr;
    doc->common = nullptr;
}

const cJSON* mot_json_item(const cJSON* common, const char* key) {
    return common ? cJSON_GetObjectItem(common, key) : nullptr;
}

bool mot_json_switch(const cJSON* common, const char* key, uint8_t* out) {
    const cJSON* it = mot_json_item(common, key);
    if (!it) return false;
    *out = cJSON_IsTrue(it) ? 1 : 0;
    return true;
}

bool mot_json_int(const cJSON* common, const char* key, int32_t* out) {
    const cJSON* it = mot_json_item(common, key);
    if (!it) return false;
    if (cJSON_IsBool(it)) {
        *out = cJSON_IsTrue(it) ? 1 : 0;
        return true;
    }
    if (!cJSON_IsNumber(it)) return false;
    double v = it->valuedouble;
    if (std::isnan(v)) return false;
    if (v >= 2147483647.0) {
        *out = 2147483647;
    } else if (v <= -2147483648.0) {
        *out = static_cast<int32_t>(-2147483647 - 1);
    } else {
        *out = static_cast<int32_t>(v);
    }
    return true;
}

// A number beyond the single-precision range (1e300, or 1e999 which the parser reads as infinity)
// has no single-precision value: the key is ignored like a key of the wrong type.
bool mot_json_float(const cJSON* common, const char* key, float* out) {
    const cJSON* it = mot_json_item(common, key);
    if (!it || !cJSON_IsNumber(it)) return false;
    const double v = it->valuedouble;
    if (!(v >= -static_cast<double>(FLT_MAX) && v <= static_cast<double>(FLT_MAX))) return false;
    *out = static_cast<float>(v);
    return true;
}

}  // namespace zvmot
