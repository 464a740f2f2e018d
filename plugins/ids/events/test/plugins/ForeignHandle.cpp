/*
 * Fills an algorithm handle table with functions that count their calls, record what they were
 * given and write prepared results into memory the caller supplies. A caller asks for the result
 * size, provides the memory and then runs a process or comparison call, which lays out a nested
 * result list there. The table's obj field leads each function back to its ForeignHandle, where
 * tests set the answers and read the recordings.
 */
#include "plugins/ids/events/test/plugins/ForeignHandle.h"

#include <cstring>

namespace rjtest {

namespace {

ForeignHandle* self(ivs_handle_t* h) {
    return static_cast<ForeignHandle*>(h->obj);
}

template <class T>
void put(uint8_t* base, size_t at, T v) {
    std::memcpy(base + at, &v, sizeof v);
}

// A result list of one group with one item of `type` whose payload lies at byte 400.
uint8_t* writeList(uint8_t* mem, uint32_t type, bool outside) {
    // The caller's memory must hold at least 512 bytes. The group sits at 64 with its item count
    // at 144 and item pointer at 152, and the item at 300 keeps its payload pointer at 308. That
    // address is not a multiple of eight, so the values go in through memcpy.
    std::memset(mem, 0, 512);
    put<int32_t>(mem, 32, 1);
    put<void*>(mem, 40, mem + 64);
    put<int32_t>(mem + 64, 80, 1);
    // For the outside case only this pointer changes, to 1 MiB past the start; the item is still
    // written at 300.
    put<void*>(mem + 64, 88, outside ? mem + (1 << 20) : mem + 300);
    put<int32_t>(mem + 300, 0, 64);
    put<uint32_t>(mem + 300, 4, type);
    put<void*>(mem + 300, 8, mem + 400);
    return mem + 400;
}

// The result memory arrives through *result. Records of 64 bytes start at 512, so the default 4096
// bytes hold up to 56 of them.
int32_t compare(ivs_handle_t* h, int32_t, void*, void** result) {
    ForeignHandle* f = self(h);
    ++f->calls;
    auto* mem = static_cast<uint8_t*>(*result);
    uint8_t* header = writeList(mem, 46, f->point_outside);
    // The counter was already raised, hence the minus one: with two answers, calls 1, 2 and 3 pick
    // entries 0, 1 and 0. Process calls raise the same counter and so shift the turn.
    const auto& records = f->answers.empty()
                              ? f->records
                              : f->answers[static_cast<size_t>(f->calls - 1) % f->answers.size()];
    uint8_t* recs = mem + 512;
    put<void*>(header, 8, recs);
    put<int32_t>(header, 16, static_cast<int32_t>(records.size()));
    for (size_t j = 0; j < records.size(); ++j) {
        std::memset(recs + 64 * j, 0, 64);
        put<int32_t>(recs + 64 * j, 4, records[j].first);
        put<float>(recs + 64 * j, 8, records[j].second);
    }
    return 0;
}

// An empty verdict makes this a feature extractor, any other text a classifier. A forced failure
// or a malformed request returns before anything but the call count is recorded.
int32_t process(ivs_handle_t* h, uint32_t n, zvivs_pic_v2_t** pics, void** result) {
    ForeignHandle* f = self(h);
    ++f->calls;
    if (f->process_rc < 0) return f->process_rc;
    if (n != 1 || !pics || !pics[0] || !pics[0]->per_frame_cfg) return -3;
    const auto* cfg = static_cast<const zvivs_vds_per_frame_cfg_t*>(pics[0]->per_frame_cfg);
    f->in_alg_result_nr = cfg->in_alg_result_nr;
    f->cfg_size = cfg->byte_size;
    f->cfg_type = cfg->type;
    f->cfg_obj_nr = cfg->ext_obj_nr;
    auto* info = static_cast<ForeignMemInfo*>(cfg->in_alg_results[0]);
    f->mem_seen = *info;
    // Cleared on each accepted call so that a test cannot read inputs left from an earlier one.
    f->feature_input.clear();
    f->feature_seen = nullptr;
    f->polygon.clear();
    f->vlm_size = f->vlm_kind = 0;
    if (!f->verdict.empty() && cfg->ext_objs != nullptr) {
        const auto* block = static_cast<const uint8_t*>(cfg->ext_objs);
        f->feature_input.assign(block, block + 1152);
        const void* const* list = nullptr;
        std::memcpy(&list, block + 1128, sizeof list);
        if (list != nullptr) f->feature_seen = list[0];
    } else if (f->verdict.empty() && cfg->in_alg_result_nr >= 2) {
        const auto* vlm = static_cast<const uint8_t*>(cfg->in_alg_results[1]);
        std::memcpy(&f->vlm_size, vlm, 4);
        std::memcpy(&f->vlm_kind, vlm + 4, 4);
        const uint8_t* poly = nullptr;
        std::memcpy(&poly, vlm + 8, sizeof poly);
        int32_t n = 0;
        std::memcpy(&n, poly, 4);
        // Each point is two 16-bit values starting at byte 4, so 4 points give 8 values. At most
        // 20 values, or 10 points, are kept.
        for (int32_t k = 0; k < 2 * n && k < 20; ++k) {
            int16_t v = 0;
            std::memcpy(&v, poly + 4 + 2 * k, 2);
            f->polygon.push_back(v);
        }
    }
    auto* mem = static_cast<uint8_t*>(info->result_mem_ptr);
    if (f->verdict.empty()) {
        writeList(mem, 44, f->point_outside);
        f->feature_item = mem + 300;
        // Because the item refers to this vector, the ForeignHandle must live as long as the
        // caller uses the feature.
        put<void*>(mem + 300, 8, f->feature.data());  // the feature is the peer's own memory
    } else {
        uint8_t* text = writeList(mem, 132, f->point_outside);
        std::memcpy(text, f->verdict.c_str(), f->verdict.size() + 1);
    }
    *result = mem;
    return 0;
}

// Serves both size entries of the table. A forced failure is counted too, but leaves info
// unchanged.
int32_t memInfo(ivs_handle_t* h, ForeignMemInfo* info) {
    ++self(h)->mem_calls;
    if (self(h)->mem_rc < 0) return self(h)->mem_rc;
    info->result_mem_size = self(h)->mem_size;
    return 0;
}

template <class Fn>
void setEntry(ivs_handle_t& t, size_t offset, Fn fn) {
    std::memcpy(reinterpret_cast<uint8_t*>(&t) + offset, &fn, sizeof fn);
}

}  // namespace

ForeignHandle::ForeignHandle() {
    static_assert(sizeof(ivs_handle_t) == 928, "the handle table is 928 bytes");
    // A copied ForeignHandle would carry a table that still leads to the original.
    table.obj = this;
    setEntry(table, 520, &process);
    setEntry(table, 640, &compare);
    setEntry(table, 672, &memInfo);
    setEntry(table, 688, &memInfo);
}

}  // namespace rjtest
