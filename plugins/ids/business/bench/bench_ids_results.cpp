// Result assembly of one frame with 100 objects and 10 alerts: the result operator building it in
// an arena of its pool (given back whole when the result is released), against the same records
// built piece by piece with glibc's malloc and with tcmalloc, freed piece by piece.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gperftools/tcmalloc.h>

#include "bench/BenchCheck.h"
#include "platform/path/TestRoot.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/business/IdsCreateRecords.h"
#include "plugins/ids/business/IdsDetectResult.h"
#include "plugins/ids/pipeline/Log.h"

// With tcmalloc linked in, plain malloc and free can resolve to its versions. These glibc symbols
// reach glibc's own allocator either way, which keeps the two heap benchmarks apart.
extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);

namespace {

constexpr int kObjects = 100;
constexpr int kAlerts = 10;

// The input shared by the benchmarks. Its records point at each other and into the vectors, so a
// Frame must not be copied or moved, and its vectors must not grow after construction: od.obj,
// alerts[a].rule and similar pointers would still lead to the old storage.
struct Frame {
    zvivs_pic_v2_t pic{};
    std::vector<zvpipe_od_obj_t> objs;
    zvpipe_output_od_t od{};
    std::vector<zvivs_pub_obj_info_t> alert_objs;
    std::vector<zvivs_alert_info_t> alerts;
    zvivs_rule_cfg_info_t rule{};
    uint8_t base[160] = {};
    uint8_t func[308] = {};
    zvpipe_event_t event{};
    Frame() : objs(kObjects), alert_objs(kAlerts), alerts(kAlerts) {
        pic.width = 1920;
        pic.height = 1080;
        for (int i = 0; i < kObjects; ++i) {
            // Boxes are 50 wide and start 10 apart, so neighbours overlap. The last one, i = 99,
            // runs from 990 to 1040, which fits both int16_t and the picture width of 1920.
            objs[i].rect = {{static_cast<int16_t>(i * 10), 20},
                            {static_cast<int16_t>(i * 10 + 50), 200}};
            objs[i].conf = 0.8f;
            objs[i].type = i % 4;
            objs[i].detect_id = i;
        }
        od.obj = objs.data();
        od.num = kObjects;
        const int32_t base_size = 160, func_size = 308, func_type = 65538;
        // Both byte blocks open with their own length, 160 and 308, and func carries its type word
        // right after it. The rest stays zero.
        std::memcpy(base, &base_size, 4);
        std::memcpy(func, &func_size, 4);
        std::memcpy(func + 4, &func_type, 4);
        rule.base_info = base;
        rule.function_info_ptr[0] = func;
        for (int a = 0; a < kAlerts; ++a) {
            alert_objs[a].id = static_cast<uint32_t>(a);
            alerts[a].obj_nr = 1;
            alerts[a].obj_info[0] = &alert_objs[a];
            alerts[a].rule = &rule;
            alerts[a].function_nr = 1;
            alerts[a].function_info_ptr[0] = func;
        }
        event.alert_info_ptr = alerts.data();
        event.alert_nr = kAlerts;
    }
};

// Wraps an address without owning it: the deleter does nothing. The object has to outlive the
// returned pointer and its copies, which is why Frame f is declared before the list that borrows
// from it.
template <class T>
std::shared_ptr<void> borrow(T* p) {
    return std::shared_ptr<void>(static_cast<void*>(p), [](void*) {});
}

void BM_ArenaResultOperator(benchmark::State& state) {
    kv::test::ScopedCameraRoot root;
    ZVIVS_SDK_Init();
    zvpipe::SetDefaultLogLevel(0);
    zvpipe::SetModuleLogLevel("IDS", 0);
    const std::string dir = root.path() + "/cfg";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/result.json") << "{}";
    zvpipe_create_base_t base{};
    base.max_obj_num = kObjects;
    base.max_frame_depth = 2;
    base.model_path = const_cast<char*>(dir.c_str());
    base.cfg_file_name = const_cast<char*>("result.json");
    zvivs_caps_t caps{};
    caps.support_rel_coordinate = 1;
    business_create_ids_t arg{};
    arg.base = &base;
    arg.host_create = &caps;
    void* h = nullptr;
    if (BUSINESS_IDS_Result_Create(&h, &arg) != 0) {
        kvbench::fail(state, "create failed");
        return;
    }
    Frame f;
    zvpipe::OperatorFrameList in(1);
    in[0]["src.frame"] = borrow(&f.pic);
    in[0]["od.od_out"] = borrow(&f.od);
    in[0]["rule.tba_out"] = borrow(&f.event);
    int64_t failures = 0;
    for (auto _ : state) {
        // The list is built inside the loop body so that its destruction, and with it the release
        // of the result, is part of each timed iteration.
        zvpipe::OperatorFrameList out(1);
        out[0]["res.detect_result"] = nullptr;
        // Adds 1 for a non-zero return or an empty result and 0 otherwise, so a frame counts at
        // most once. The verdict waits until after the loop.
        failures += BUSINESS_IDS_Result_Process(h, in, out) != 0 ||
                    out[0]["res.detect_result"].get() == nullptr;
        // The host releases the result: the arena goes back whole.
    }
    kvbench::expect(state, failures == 0, std::to_string(failures) + " frames gave no result");
    BUSINESS_IDS_Result_Destroy(h);
    ZVIVS_SDK_DeInit();
}

// The records of the frame's result with every piece from `take` (size -> zeroed memory).
template <class Take>
zvivs_detect_result_tag* buildRecords(const Frame& f, Take take) {
    // Fields that are not assigned below keep the zero that take gave them, such as the unused
    // slots of attr_data and obj_info.
    auto* r = static_cast<zvivs_detect_result_tag*>(take(sizeof(zvivs_detect_result_tag)));
    r->obj_ptr = static_cast<zvivs_pub_obj_info_t*>(take(sizeof(zvivs_pub_obj_info_t) * kObjects));
    r->scene_info_ptr = static_cast<zvivs_scene_info_t*>(take(128));
    for (int i = 0; i < kObjects; ++i) {
        zvivs_pub_obj_info_t& o = r->obj_ptr[i];
        o.byte_size = 216;
        o.id = static_cast<uint32_t>(f.objs[i].detect_id);
        o.conf = static_cast<int32_t>(f.objs[i].conf * 100);
        std::memcpy(o.rect, &f.objs[i].rect, 8);
        o.attr_data[0] = static_cast<zvivs_obj_attr_t*>(take(128));
        o.attr_num = 1;
    }
    r->alert_info_ptr =
        static_cast<zvivs_alert_info_t*>(take(sizeof(zvivs_alert_info_t) * kAlerts));
    r->alert_nr = kAlerts;
    for (int a = 0; a < kAlerts; ++a) {
        zvivs_alert_info_t& d = r->alert_info_ptr[a];
        d.obj_nr = 1;
        d.obj_info[0] = static_cast<zvivs_pub_obj_info_t*>(take(216));
        std::memcpy(d.obj_info[0], &f.alert_objs[a], 216);
        d.rule = static_cast<zvivs_rule_cfg_info_t*>(take(224));
        d.rule->base_info = take(160);
        std::memcpy(d.rule->base_info, f.base, 160);
        d.function_info_ptr[0] = take(308);
        std::memcpy(d.function_info_ptr[0], f.func, 308);
        d.function_nr = 1;
    }
    return r;
}

// The same records from one arena of a pool, given back whole (the arena is reset on return).
void BM_ArenaRecords(benchmark::State& state) {
    ZVIVS_SDK_Init();
    ZVIVS_SDK_Utils_ArenaPoolPrm prm{};
    std::snprintf(prm.name, sizeof prm.name, "%s", "bench");
    // One arena is enough, since each iteration puts it back before the next one asks.
    prm.count = 1;
    ZVIVS_SDK_Utils_ArenaPoolHndl pool = nullptr;
    ZVIVS_SDK_Utils_ArenaPool_Create(&pool, &prm);
    Frame f;
    for (auto _ : state) {
        ZVIVS_SDK_Utils_ArenaHndl arena = nullptr;
        ZVIVS_SDK_Utils_ArenaPool_Get(pool, &arena);
        benchmark::DoNotOptimize(buildRecords(f, [arena](size_t n) {
            return ZVIVS_SDK_Utils_Arena_Alloc(arena, static_cast<int32_t>(n));
        }));
        ZVIVS_SDK_Utils_ArenaPool_Put(pool, arena);
    }
    ZVIVS_SDK_Utils_ArenaPool_Destroy(pool);
    ZVIVS_SDK_DeInit();
}

// The same records, one allocation per piece, freed piece by piece.
template <void* (*Alloc)(size_t), void (*Free)(void*)>
void BM_HeapResult(benchmark::State& state) {
    Frame f;
    std::vector<void*> pieces;
    // One build takes 144 pieces: the result, the object array, the scene block, 100 attribute
    // blocks, the alert array and 4 for each of the 10 alerts. Reserving 512 keeps the vector from
    // reallocating inside the timed loop.
    pieces.reserve(512);
    // buildRecords receives a copy of this lambda, but the copy refers to the same pieces vector.
    // The memset supplies the zeroed memory that buildRecords relies on, as malloc promises none.
    auto take = [&](size_t n) {
        void* p = Alloc(n);
        std::memset(p, 0, n);
        pieces.push_back(p);
        return p;
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildRecords(f, take));
        for (void* p : pieces) Free(p);
        pieces.clear();
    }
}

// The benchmark template takes its allocator pair as function pointers fixed at compile time.
// These wrappers give both pairs the same plain signature.
void* glibcAlloc(size_t n) {
    return __libc_malloc(n);
}
void glibcFree(void* p) {
    __libc_free(p);
}
void* tcAlloc(size_t n) {
    return tc_malloc(n);
}
void tcFree(void* p) {
    tc_free(p);
}

BENCHMARK(BM_ArenaResultOperator);
BENCHMARK(BM_ArenaRecords);
BENCHMARK_TEMPLATE(BM_HeapResult, glibcAlloc, glibcFree)->Name("BM_HeapResult/glibc_malloc");
BENCHMARK_TEMPLATE(BM_HeapResult, tcAlloc, tcFree)->Name("BM_HeapResult/tcmalloc");

}  // namespace
