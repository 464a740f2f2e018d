#include "plugins/common/zoo/ModelKeys.h"

#include <cstring>
#include <mutex>

#include "plugins/common/zoo/ZooStatus.h"

namespace {

struct Keys {
    std::mutex mutex;
    char text[4][BALG_MODEL_KEY_LEN + 1] = {};
};

Keys& keys() {
    static Keys k;  // freed when the plug-in is unloaded
    return k;
}

}  // namespace

extern "C" int32_t balg_ox_set_model_key(int32_t kind, const char* key) {
    if (kind < BALG_KEY_OD || kind > BALG_KEY_CLIP) return BALG_OX_EINVAL;
    if (key && strnlen(key, BALG_MODEL_KEY_LEN + 1) > BALG_MODEL_KEY_LEN) return BALG_OX_EINVAL;
    Keys& k = keys();
    std::lock_guard<std::mutex> lock(k.mutex);
    std::memset(k.text[kind], 0, sizeof k.text[kind]);
    if (key) std::memcpy(k.text[kind], key, std::strlen(key));
    return 0;
}

extern "C" int32_t balg_ox_get_model_key(int32_t kind, char* out, size_t cap) {
    if (kind < BALG_KEY_OD || kind > BALG_KEY_CLIP || !out || cap < BALG_MODEL_KEY_LEN + 1)
        return BALG_OX_EINVAL;
    Keys& k = keys();
    std::lock_guard<std::mutex> lock(k.mutex);
    std::memcpy(out, k.text[kind], BALG_MODEL_KEY_LEN + 1);
    return 0;
}
