// What every link object of the plug-in shares: the module state (one per kind of link object, a
// reference-counted singleton), its object list, the result-record queues and the small readers of
// the byte-positioned records the business layer and the libraries exchange.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plugins/common/os/zvivs_osa_mutex.h"
#include "plugins/common/os/zvivs_osa_que.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/links/zvivs_sdk_alg_ops.h"
#include "plugins/ivs/links/zvivs_sdk_core_log.h"

namespace zvivs_alg {

// The common shape of a link module.
struct Module {
    ZVIVS_SDK_Osa_MutexHndl mutex;
    zvivs_sdk_list_node_t list;  // live objects
    int32_t inited;
    int32_t liveCount;  // numbers object names
    int32_t serial;     // numbers queue names; never goes down
    int32_t refCnt;
    const zvivs_sdk_alg_ops_t* ops;
    ZVIVS_SDK_Utils_MemHndl mem;
};

inline void listInit(zvivs_sdk_list_node_t* head) {
    head->next = head->prev = head;
}
inline bool listEmpty(const zvivs_sdk_list_node_t* head) {
    return head->next == head;
}
inline void listAddTail(zvivs_sdk_list_node_t* head, zvivs_sdk_list_node_t* node) {
    node->prev = head->prev;
    node->next = head;
    head->prev->next = node;
    head->prev = node;
}
inline void listDel(zvivs_sdk_list_node_t* node) {
    if (!node->next) return;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node->prev = nullptr;
}

template <typename T>
T* ownerOf(zvivs_sdk_list_node_t* node, size_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(node) - offset);
}

// Names an object in the leak listing.
typedef const char* (*ObjNameFn)(zvivs_sdk_list_node_t* node);

// First Init: clears the state, creates the mutex, takes the table, calls its Init when present.
// Returns the table Init's status (0 on later calls). A mutex that cannot be made is fatal.
int32_t moduleInit(Module* m, const char* mutexName, const zvivs_sdk_alg_ops_t* ops);
// Last DeInit: refuses while objects live (listing them), then the table's DeInit, the memory
// handle and the mutex.
int32_t moduleDeInit(Module* m, ObjNameFn name);
void printObjNames(Module* m, ObjNameFn name);
void moduleAdd(Module* m, zvivs_sdk_list_node_t* node, int32_t* index);
void moduleRemove(Module* m, zvivs_sdk_list_node_t* node);

int32_t mutexCreate(ZVIVS_SDK_Osa_MutexHndl* out, const char* name);
int32_t queCreate(ZVIVS_SDK_Osa_QueHndl* out, const char* name, uint32_t capacity);
// Takes a free record, logging once when none is free, and waits for a release.
void* queTake(ZVIVS_SDK_Osa_QueHndl q, const char* what, int line);

// The time report of one bridge call: cleared, enabled by the buffer's first timing entry.
inline zvivs_sdk_alg_time_report_t timeReportOf(const zvivs_sdk_metabuf_t* buf) {
    zvivs_sdk_alg_time_report_t r;
    memset(&r, 0, sizeof(r));
    r.enable = buf ? buf->time[0].valid : 0;
    return r;
}
inline void addTime(zvivs_sdk_metabuf_t* buf, uint32_t slot, const zvivs_sdk_alg_time_report_t& r) {
    if (r.enable) ZVIVS_SDK_Utils_MetaBufAddAlgTime(buf, slot, &r);
}

inline void publish(zvivs_sdk_metabuf_t* buf, uint32_t slot, uint32_t type, void* data, void* owner,
                    zvivs_sdk_metabuf_release_fn release) {
    zvivs_sdk_metabuf_elem_t& e = buf->elems[slot];
    e.algType = type;
    e.borrowed = 0;
    e.data = data;
    e.user = owner;
    e.release = release;
    if (buf->elemCount < slot + 1) buf->elemCount = slot + 1;
}

// Clears a record of a few hundred bytes by copying a blank one: the compiler makes a memset of
// that size a string store, whose start-up cost more than the copy on every object of a frame.
template <typename T>
inline void clearRecord(T* p) {
    static T blank;  // never written
    *p = blank;
}

// Readers and writers of byte-positioned records.
inline int32_t rd32(const void* p, size_t off) {
    int32_t v;
    memcpy(&v, static_cast<const uint8_t*>(p) + off, 4);
    return v;
}
inline void wr32(void* p, size_t off, int32_t v) {
    memcpy(static_cast<uint8_t*>(p) + off, &v, 4);
}
inline void* rdPtr(const void* p, size_t off) {
    void* v;
    memcpy(&v, static_cast<const uint8_t*>(p) + off, sizeof(v));
    return v;
}
inline void wrPtr(void* p, size_t off, const void* v) {
    memcpy(static_cast<uint8_t*>(p) + off, &v, sizeof(v));
}
inline uint64_t rd64(const void* p, size_t off) {
    uint64_t v;
    memcpy(&v, static_cast<const uint8_t*>(p) + off, 8);
    return v;
}
inline void wr64(void* p, size_t off, uint64_t v) {
    memcpy(static_cast<uint8_t*>(p) + off, &v, 8);
}

// Image type of a picture record from its light byte and the byte after it.
int32_t picImageType(const void* picV2);

// The library region records (256 bytes each, at most 10) of a region-filter parameter: the
// polygon list at 8 (count, 124-byte polygons), the value every record carries at 24.
constexpr int kRegionRecMax = 10;
void buildRegionRecords(const uint8_t* prm, const uint8_t* list, int32_t num,
                        uint8_t (*regions)[256]);

// Frees plug-in memory (ZVIVS_SDK_MemCalloc); null is nothing to free.
void memRelease(void* p);

// Milliseconds of a bridge call into a report. The clock is read only for a report that is on.
struct Stopwatch {
    int64_t startUs;
    explicit Stopwatch(const zvivs_sdk_alg_time_report_t* r);
    void add(zvivs_sdk_alg_time_report_t* r, uint32_t countA, uint32_t countB) const;
};

}  // namespace zvivs_alg
