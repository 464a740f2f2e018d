// A library with its own copy of the environment code, as each algorithm plug-in has.
#include <string>

#include "platform/path/CameraPath.h"
#include "platform/path/Environment.h"

extern "C" __attribute__((visibility("default"))) int kv_copy_set(const char* name,
                                                                  const char* value) {
    return kv::setEnvironment(name, value);
}

// The camera path of "/mnt/x" as this copy resolves it, into out (cap bytes).
extern "C" __attribute__((visibility("default"))) int kv_copy_resolve(char* out, size_t cap) {
    const std::string path = kv::cameraPath("/mnt/x");
    if (path.size() + 1 > cap) return -1;
    path.copy(out, path.size());
    out[path.size()] = '\0';
    return 0;
}
