// The keyed record store on an ordered tree (std::map is a red-black tree).
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "app/dsp/dsp_log.h"
#include "app/dsp/em_store.h"

namespace {

struct Record {
    uint32_t created;
    uint32_t accessed;
    uint8_t* data;
};

struct Store {
    EM_PARAM param;
    std::mutex m;
    std::map<int32_t, Record> tree;
};

Store* storeOf(EM_STORE* s) {
    return s != nullptr ? static_cast<Store*>(s->priv) : nullptr;
}

void freeRecord(Record& r) {
    delete[] r.data;
}

}  // namespace

extern "C" {

EM_STORE* em_create(const EM_PARAM* param) {
    if (param == nullptr || param->recordLen <= 0) return nullptr;
    auto* s = new (std::nothrow) EM_STORE();
    auto* st = new (std::nothrow) Store();
    if (s == nullptr || st == nullptr) {
        delete s;
        delete st;
        return nullptr;
    }
    st->param = *param;
    s->priv = st;
    s->user = param->user;
    s->insert = em_insert;
    s->find = em_find;
    s->take = em_take;
    s->count = em_count;
    s->clear = em_clear;
    s->forEach = em_forEach;
    s->dump = em_dump;
    s->destroy = em_destroy;
    return s;
}

int em_insert(EM_STORE* s, int32_t key, const void* data) {
    Store* st = storeOf(s);
    if (st == nullptr || data == nullptr) return -1;
    uint32_t now = OSA_getCurTimeInMsec();
    Record r{now, now, new (std::nothrow) uint8_t[st->param.recordLen]};
    if (r.data == nullptr) return -1;
    std::memcpy(r.data, data, static_cast<size_t>(st->param.recordLen));
    std::lock_guard<std::mutex> lock(st->m);
    if (!st->tree.emplace(key, r).second) {
        freeRecord(r);
        return -1;
    }
    if (static_cast<int64_t>(st->tree.size()) > st->param.capacity) {
        for (auto it = st->tree.begin(); it != st->tree.end();) {
            if (now - it->second.accessed > st->param.expiryMs) {
                freeRecord(it->second);
                it = st->tree.erase(it);
            } else {
                ++it;
            }
        }
    }
    return 0;
}

void* em_find(EM_STORE* s, int32_t key) {
    Store* st = storeOf(s);
    if (st == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(st->m);
    auto it = st->tree.find(key);
    if (it == st->tree.end()) return nullptr;
    it->second.accessed = OSA_getCurTimeInMsec();
    return it->second.data;
}

int em_take(EM_STORE* s, int32_t key, void* out) {
    Store* st = storeOf(s);
    if (st == nullptr) return -1;
    std::lock_guard<std::mutex> lock(st->m);
    auto it = st->tree.find(key);
    if (it == st->tree.end()) return -1;
    if (out != nullptr) std::memcpy(out, it->second.data, static_cast<size_t>(st->param.recordLen));
    freeRecord(it->second);
    st->tree.erase(it);
    return 0;
}

int em_count(EM_STORE* s) {
    Store* st = storeOf(s);
    if (st == nullptr) return -1;
    std::lock_guard<std::mutex> lock(st->m);
    return static_cast<int>(st->tree.size());
}

int em_clear(EM_STORE* s) {
    Store* st = storeOf(s);
    if (st == nullptr) return -1;
    std::lock_guard<std::mutex> lock(st->m);
    for (auto& kv : st->tree) freeRecord(kv.second);
    st->tree.clear();
    return 0;
}

int em_forEach(EM_STORE* s, EM_VISITOR visitor) {
    Store* st = storeOf(s);
    if (st == nullptr || visitor == nullptr) return -1;
    std::lock_guard<std::mutex> lock(st->m);
    for (auto it = st->tree.begin(); it != st->tree.end();) {
        int action = 0;
        visitor(it->first, s->user, it->second.data, &action);
        if (action == 2) {
            freeRecord(it->second);
            it = st->tree.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

int em_dump(EM_STORE* s) {
    Store* st = storeOf(s);
    if (st == nullptr) return -1;
    std::lock_guard<std::mutex> lock(st->m);
    for (auto& kv : st->tree) DSP_LOG(OSA_LOG_INFO, "id:%d \n", kv.first);
    DSP_LOG(OSA_LOG_INFO, "end\n");
    return 0;
}

int em_destroy(EM_STORE* s) {
    if (s == nullptr) return -1;
    em_clear(s);
    delete storeOf(s);
    delete s;
    return 0;
}

}  // extern "C"
