// The keyed configuration registry. Classes and entries are singly linked with new ones at the
// head, so a search meets the newest first.
#include <cstddef>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf_cfg.h"

namespace {

struct IVF_CFG_ITEM {
    IVF_CFG_ITEM* next;
    uint32_t len;
    alignas(16) uint8_t data[1];  // records of any type are handed out in place (IVF_cfgFind)
};

struct IVF_CFG_CLASS {
    uint32_t key;
    IVF_CFG_CLASS* next;
    IVF_CFG_ITEM* first;
};

OSA_MutexHndl g_lock = nullptr;
IVF_CFG_CLASS* g_classes = nullptr;

bool started() {
    if (g_lock != nullptr) return true;
    IVF_LOG(OSA_LOG_WARN, "never init !!!\n");
    return false;
}

IVF_CFG_CLASS* findClass(uint32_t key, IVF_CFG_CLASS*** link = nullptr) {
    IVF_CFG_CLASS** l = &g_classes;
    for (; *l != nullptr; l = &(*l)->next)
        if ((*l)->key == key) {
            if (link) *link = l;
            return *l;
        }
    return nullptr;
}

IVF_CFG_ITEM* findItem(IVF_CFG_CLASS* c, IVF_CfgMatch match, const void* arg,
                       IVF_CFG_ITEM*** link = nullptr) {
    if (c == nullptr || match == nullptr) return nullptr;
    for (IVF_CFG_ITEM** l = &c->first; *l != nullptr; l = &(*l)->next)
        if (match(c->key, (*l)->data, (*l)->len, arg)) {
            if (link) *link = l;
            return *l;
        }
    return nullptr;
}

void freeClass(IVF_CFG_CLASS* c) {
    IVF_CFG_ITEM* it = c->first;
    while (it != nullptr) {
        IVF_CFG_ITEM* n = it->next;
        OSA_memUFree(it);
        it = n;
    }
    OSA_memUFree(c);
}

}  // namespace

extern "C" {

int IVF_cfgInit(void) {
    if (g_lock != nullptr) {
        IVF_LOG(OSA_LOG_WARN, "already init !!!\n");
        return 0;
    }
    return OSA_mutexCreate(0, &g_lock) == 0 ? 0 : -1;
}

int IVF_cfgDeInit(void) {
    if (!started()) return -1;
    OSA_mutexLock(g_lock);
    while (g_classes != nullptr) {
        IVF_CFG_CLASS* n = g_classes->next;
        freeClass(g_classes);
        g_classes = n;
    }
    OSA_mutexUnlock(g_lock);
    OSA_mutexDelete(g_lock);
    g_lock = nullptr;
    return 0;
}

int IVF_cfgAdd(uint32_t key, const void* record, uint32_t len) {
    if (!started() || (record == nullptr && len > 0)) return -1;
    OSA_mutexLock(g_lock);
    IVF_CFG_CLASS* c = findClass(key);
    if (c == nullptr) {
        c = static_cast<IVF_CFG_CLASS*>(OSA_memUCallocAlign(sizeof(IVF_CFG_CLASS), 0));
        if (c == nullptr) {
            OSA_mutexUnlock(g_lock);
            return -1;
        }
        c->key = key;
        c->next = g_classes;
        g_classes = c;
    }
    auto* it =
        static_cast<IVF_CFG_ITEM*>(OSA_memUAllocAlign(offsetof(IVF_CFG_ITEM, data) + len + 1, 0));
    if (it == nullptr) {
        OSA_mutexUnlock(g_lock);
        return -1;
    }
    it->len = len;
    if (len > 0) std::memcpy(it->data, record, len);
    it->next = c->first;
    c->first = it;
    OSA_mutexUnlock(g_lock);
    return 0;
}

int IVF_cfgDel(uint32_t key, IVF_CfgMatch match, const void* arg) {
    if (!started()) return -1;
    OSA_mutexLock(g_lock);
    IVF_CFG_ITEM** link = nullptr;
    IVF_CFG_ITEM* it = findItem(findClass(key), match, arg, &link);
    if (it != nullptr) {
        *link = it->next;
        OSA_memUFree(it);
    }
    OSA_mutexUnlock(g_lock);
    return it != nullptr ? 0 : -1;
}

int IVF_cfgGet(uint32_t key, IVF_CfgMatch match, const void* arg, void* out) {
    if (!started() || out == nullptr) return -1;
    OSA_mutexLock(g_lock);
    IVF_CFG_ITEM* it = findItem(findClass(key), match, arg);
    if (it != nullptr) std::memcpy(out, it->data, it->len);
    OSA_mutexUnlock(g_lock);
    return it != nullptr ? 0 : -1;
}

void* IVF_cfgFind(uint32_t key, IVF_CfgMatch match, const void* arg) {
    if (!started()) return nullptr;
    OSA_mutexLock(g_lock);
    IVF_CFG_ITEM* it = findItem(findClass(key), match, arg);
    OSA_mutexUnlock(g_lock);
    return it != nullptr ? it->data : nullptr;
}

int IVF_cfgDelKey(uint32_t key) {
    if (!started()) return -1;
    OSA_mutexLock(g_lock);
    IVF_CFG_CLASS** link = nullptr;
    IVF_CFG_CLASS* c = findClass(key, &link);
    if (c != nullptr) {
        *link = c->next;
        freeClass(c);
    }
    OSA_mutexUnlock(g_lock);
    return 0;
}

}  // extern "C"
