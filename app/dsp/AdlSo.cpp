// The shared-library list: one entry per path, newest first, under one process-wide lock that is
// held across the loader calls.
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>

#include "app/dsp/adl.h"
#include "app/dsp/dsp_log.h"
#include "platform/path/CameraPath.h"

namespace {

struct ADL_SO_ITEM {
    ADL_SO_ITEM* next;
    char path[ADL_SO_PATH_MAX];
    void* handle;
    int32_t refCnt;
};

std::mutex g_lock;
ADL_SO_ITEM* g_list = nullptr;

ADL_SO_ITEM* ADL_soFind(const char* path, ADL_SO_ITEM*** link = nullptr) {
    for (ADL_SO_ITEM** l = &g_list; *l != nullptr; l = &(*l)->next)
        if (std::strncmp((*l)->path, path, ADL_SO_PATH_MAX) == 0) {
            if (link) *link = l;
            return *l;
        }
    return nullptr;
}

void closeItem(ADL_SO_ITEM* it) {
    if (dlclose(it->handle) != 0) DSP_LOG(OSA_LOG_ERR, "dlclose error,: %s\n", dlerror());
    OSA_memUFree(it);
}

}  // namespace

extern "C" {

int ADL_soOpen(const char* filePath, void** pHandle) {
    if (filePath == nullptr || pHandle == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args, filePath:%p pHandle:%p\n",
                static_cast<const void*>(filePath), static_cast<void*>(pHandle));
        return -1;
    }
    *pHandle = nullptr;
    std::lock_guard<std::mutex> lock(g_lock);
    if (ADL_SO_ITEM* it = ADL_soFind(filePath)) {
        it->refCnt++;
        *pHandle = it->handle;
        return 0;
    }
    auto* it = static_cast<ADL_SO_ITEM*>(OSA_memUCallocAlign(sizeof(ADL_SO_ITEM), 0));
    if (it == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "OSA_memCalloc fail\n");
        return -1;
    }
    std::string resolved =
        std::strchr(filePath, '/') != nullptr ? kv::cameraPath(filePath) : std::string(filePath);
    it->handle = dlopen(resolved.c_str(), RTLD_LAZY);
    if (it->handle == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "dlopen <%s> error, %s\n", filePath, dlerror());
        OSA_memUFree(it);
        return -1;
    }
    it->refCnt = 1;
    std::strncpy(it->path, filePath, ADL_SO_PATH_MAX - 1);
    it->next = g_list;
    g_list = it;
    *pHandle = it->handle;
    return 0;
}

int ADL_soClose(const char* filePath) {
    if (filePath == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args, filePath:%p\n", static_cast<const void*>(filePath));
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    ADL_SO_ITEM** link = nullptr;
    ADL_SO_ITEM* it = ADL_soFind(filePath, &link);
    if (it == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s not opened\n", filePath);
        return -1;
    }
    if (--it->refCnt <= 0) {
        *link = it->next;
        closeItem(it);
    }
    return 0;
}

int ADL_soCloseAll(void) {
    std::lock_guard<std::mutex> lock(g_lock);
    while (g_list != nullptr) {
        ADL_SO_ITEM* n = g_list->next;
        closeItem(g_list);
        g_list = n;
    }
    return 0;
}

int ADL_soRefCount(const char* filePath) {
    if (filePath == nullptr) return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    ADL_SO_ITEM* it = ADL_soFind(filePath);
    return it != nullptr ? it->refCnt : 0;
}

}  // extern "C"
