// Test descriptors (null, slow, failing, result-writing), a container fixture and frame helpers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/path/TestRoot.h"
#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/ivs/links/zvivs_sdk_container.h"

namespace kvlinks {

// Per-test observations of the test algorithms; reset by the fixture.
struct Probe {
    std::atomic<int> creates{0}, deletes{0}, processCalls{0}, processedBufs{0}, writes{0},
        releases{0};
    std::atomic<int> doubleRelease{0}, controls{0}, inits{0}, deinits{0}, maxBatch{0};
    std::atomic<int> slowMs{0};
    std::atomic<int> slowCreateMs{0};  // each Create takes at least this long
    std::atomic<int> failCreateAlg{0};
    std::atomic<int> postedBufs{0};  // buffers the unified post-processing hook was handed
    std::mutex m;
    std::map<uint32_t, int> batchSizes;                     // batch size -> calls
    std::map<uint32_t, std::vector<uint32_t>> order;        // algorithm -> frame ids as processed
    std::map<uint32_t, int> slotOf;                         // algorithm -> last start slot
    std::vector<std::pair<uint32_t, uint32_t>> frameSlots;  // (frame id, start slot) per buffer
    std::map<uint32_t, uint32_t> frameElems;  // frame id -> the buffer's element count
    void reset() {
        creates = deletes = processCalls = processedBufs = writes = releases = 0;
        doubleRelease = controls = inits = deinits = maxBatch = slowMs = failCreateAlg = 0;
        slowCreateMs = 0;
        postedBufs = 0;
        std::lock_guard<std::mutex> g(m);
        batchSizes.clear();
        order.clear();
        slotOf.clear();
        frameSlots.clear();
        frameElems.clear();
    }
};

Probe& probe();

// A result element: released exactly once.
struct Result {
    std::atomic<int> released{0};
};

struct TestHandle {
    uint32_t algId;
    void* createInfo;
};

int32_t algInit();
int32_t algDeInit();
int32_t algCreate(void** h, void* info);
int32_t algDelete(void* h);
int32_t algControl(void* h, void* prm);
int32_t algProcess(void* h, uint32_t startSlot, zvivs_sdk_metabuf_list_t* list, void* ctx);
int32_t algFailProcess(void* h, uint32_t startSlot, zvivs_sdk_metabuf_list_t* list, void* ctx);
int32_t algPost(zvivs_sdk_metabuf_list_t* list);
// The release function of a Result element: counts it and frees it.
int32_t releaseResult(uint32_t type, void* data, void* user);

// A descriptor of id `id` that writes one result element per buffer.
zvivs_sdk_alg_desc_t desc(uint32_t id, const char* name = nullptr);
zvivs_sdk_alg_attach_prm_t attach(int32_t linkMode = 0, int32_t runFlags = 0,
                                  int32_t prevAlgId = 0);

// Frames handed out by the container, per channel, in order.
struct OutLog {
    std::mutex m;
    std::map<void*, std::vector<uint32_t>> frames;
    std::map<std::pair<void*, uint32_t>, std::vector<uint32_t>> byCamera;
    std::atomic<int> total{0};
    std::atomic<int> clones{0};
};
OutLog& outLog();
int32_t outCallback(void* chn, zvivs_sdk_metabuf_t* buf);

zvivs_sdk_container_init_t initRecord(const char* name = "test");

zvivs_sdk_frame_desc_t frame(uint32_t id, uint32_t camera = 0, uint64_t skip0 = 0);

zvivs_sdk_chn_prm_t* chnRecord(void* handle,
                               const std::vector<std::pair<uint32_t, int32_t>>& algCams);

bool waitFor(const std::function<bool()>& cond, int timeoutMs = 60000);

// Adds a handle of the algorithm on the channel (ALG_CONFIG add) that serves the given cameras;
// null when the link refuses it.
void* addCameraHandle(zvivs_sdk_container_ops_t* ops, void* chnHandle, uint32_t algId,
                      std::vector<int32_t> cams);

// Sets the container to schedule by handle (SET_SCHEDULE, type 1).
void scheduleByHandle(zvivs_sdk_container_ops_t* ops);

class LinksTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    zvivs_sdk_container_ops_t* make(const zvivs_sdk_container_init_t& init);
    zvivs_sdk_container_ops_t* m_ops = nullptr;
    std::vector<zvivs_sdk_chn_prm_t*> m_records;
    zvivs_sdk_chn_prm_t* record(void* handle,
                                const std::vector<std::pair<uint32_t, int32_t>>& algCams);
    // A container of `init` with algorithm 1 (`d1`) attached alone, or with algorithm 2 chained
    // behind it when `chained`, on channel `chnHandle` whose handles configuration adds later
    // (delayed creation); null after a failure it has reported.
    zvivs_sdk_container_ops_t* makeDelayed(void* chnHandle, const zvivs_sdk_alg_desc_t& d1,
                                           bool chained = false,
                                           const zvivs_sdk_container_init_t& init = initRecord());
    kv::test::ScopedCameraRoot m_root;
    // The descriptors makeDelayed attaches, kept for the container's life.
    zvivs_sdk_alg_desc_t m_descs[2] = {};
};

}  // namespace kvlinks
