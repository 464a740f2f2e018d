// The per-camera copies of the host's configuration records that outlive their control call.
#include <cstring>

#include "plugins/ids/business/BusinessIDS.h"
#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/src/IdsBytes.h"

namespace zvai {

using ids_bytes::At;
using ids_bytes::Put;

namespace {

// Out-of-memory failures get kInvalidArgument too, so only the text tells them from a bad record.
zvpipe::Status Refuse(const std::string& line) {
    return ids_bytes::Fail(line, zvpipe::kInvalidArgument);
}

// A region list is a 4-byte count followed by ten regions of 124 bytes: 4 + 10 * 124 = 1244.
constexpr size_t kRegionSet = 1244;
constexpr size_t kRegionBytes = 124;

}  // namespace

// Keeps the first 20 bytes of the record, with the camera number at byte 8 among them. The other
// 108 bytes of the block stay zero.
zvpipe::Status BusinessIDS::SaveSceneCfg(const void* record) {
    if (!record) return Refuse("no scene record");
    void* r = Calloc(128);
    if (!r) return Refuse("Failed to malloc pControlParam!!!");
    // The deleter captures this, as do the others in these methods, so no copy of a saved pointer
    // may outlive the operator.
    std::shared_ptr<void> saved(r, [this](void* p) { Free(p); });
    std::memcpy(r, record, 20);
    const int32_t camera = At<int32_t>(record, 8);
    IDS_LOG(INFO) << "add/update new Scene Info param in cam:" << camera;
    UpdateCameraCache(camera, [&](CameraCacheConf& c) { c.scene = saved; });
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::SaveRectFilter(const void* record) {
    if (!record) return Refuse("no rect filter record");
    auto* r = static_cast<IdsSizeFilter*>(Calloc(sizeof(IdsSizeFilter)));
    if (!r) return Refuse("Failed to malloc pControlParam!!!");
    // Set up before the copy, so an early return on failure frees the half-built record as well.
    // Calloc left bbox_filter null, which Free accepts.
    std::shared_ptr<void> saved(r, [this](void* p) {
        Free(static_cast<IdsSizeFilter*>(p)->bbox_filter);
        Free(p);
    });
    if (!CopySizeFilter(*static_cast<const IdsSizeFilter*>(record), *r))
        return Refuse("Failed to malloc pControlParam->bbox_filter!!!");
    IDS_LOG(DEBUG) << "add/update new Rect Filter param in cam:" << r->camera_id;
    UpdateCameraCache(r->camera_id, [&](CameraCacheConf& c) { c.rect_filter = saved; });
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::SaveRegionFilter(const void* record) {
    if (!record) return Refuse("no region filter record");
    const auto* in = static_cast<const zvivs_region_filter_s*>(record);
    const int32_t camera = in->camera_id;
    const uint32_t id = static_cast<uint32_t>(in->filter_id);
    // Filter id 0 first empties the camera's list. The record is then saved like any other, so the
    // list ends up holding it alone.
    if (id == 0) {
        IDS_LOG(INFO) << "Clear camera: " << camera << " region filter";
        UpdateCameraCache(camera, [](CameraCacheConf& c) { c.region_filters.clear(); });
    }
    auto* r = static_cast<zvivs_region_filter_s*>(Calloc(sizeof(zvivs_region_filter_s)));
    if (!r) return Refuse("Failed to malloc pControlParam!!!");
    // The parts go before the record that holds their addresses. The record is attached to this
    // deleter while still zeroed, so it also cleans up when one of the copies below fails.
    std::shared_ptr<void> saved(r, [this](void* p) {
        auto* f = static_cast<zvivs_region_filter_s*>(p);
        Free(f->region_detect);
        Free(f->region_mask);
        Free(f->region_snap);
        Free(f->region_snap_mask);
        if (void* cmp = At<void*>(f, 32)) {
            Free(At<void*>(cmp, 16));
            Free(At<void*>(cmp, 40));
            Free(At<void*>(cmp, 24));
            Free(cmp);
        }
        Free(f);
    });
    // Copied field by field: a whole-struct copy would bring in the host's pointers, and the
    // deleter would then free memory that isn't ours.
    r->byte_size = in->byte_size;
    r->cmd = in->cmd;
    r->camera_id = camera;
    r->filter_id = in->filter_id;
    struct Part {
        void* const* src;
        void** dst;
        const char* fail;
    } parts[] = {
        {&in->region_detect, &r->region_detect, "Failed to malloc pControlParam->region_detect!!!"},
        {&in->region_mask, &r->region_mask, "Failed to malloc pControlParam->region_mask!!!"},
        {&in->region_snap, &r->region_snap, "Failed to malloc pControlParam->region_snap!!!"},
        {&in->region_snap_mask, &r->region_snap_mask,
         "Failed to malloc pControlParam->region_snap_mask!!!"},
    };
    for (const Part& part : parts) {
        if (!*part.src) continue;
        *part.dst = Calloc(kRegionSet);
        if (!*part.dst) return Refuse(part.fail);
        std::memcpy(*part.dst, *part.src, kRegionSet);
    }
    if (const void* cmp = At<const void*>(in, 32)) {
        void* c = Calloc(128);
        if (!c) return Refuse("Failed to malloc pControlParam->region_compare!!!");
        // Hung into r before its own blocks are taken, so that the deleter finds it if one of them
        // fails.
        Put<void*>(r, 32, c);
        Put<uint32_t>(c, 0, 128);
        Put<int32_t>(c, 8, At<int32_t>(cmp, 8));
        Put<int32_t>(c, 12, At<int32_t>(cmp, 12));
        Put<int32_t>(c, 32, At<int32_t>(cmp, 32));
        // A byte offset in the compare record and a fixed block size. No count is consulted, so a
        // block that is present must be readable for its full size.
        struct Block {
            size_t at;
            size_t bytes;
            const char* fail;
        } blocks[] = {{40, 64, "Failed to malloc pControlParam->region_compare->rect_id!!!"},
                      {16, 128, "Failed to malloc pControlParam->region_compare->rect!!!"},
                      {24, 64, "Failed to malloc pControlParam->region_compare->obj_type!!!"}};
        for (const Block& b : blocks) {
            const void* src = At<const void*>(cmp, b.at);
            if (!src) continue;
            void* d = CallocCopy(src, b.bytes);
            if (!d) return Refuse(b.fail);
            Put<void*>(c, b.at, d);
        }
    }
    // Filters are keyed by id within a camera. With ids 3 and 5 stored, saving 5 replaces the
    // second entry in place and saving 7 appends a third. The copies were made before the lock was
    // taken, so only pointers change under it.
    UpdateCameraCache(camera, [&](CameraCacheConf& c) {
        for (auto& f : c.region_filters) {
            if (f && static_cast<uint32_t>(
                         static_cast<const zvivs_region_filter_s*>(f.get())->filter_id) == id) {
                IDS_LOG(INFO) << "update  region param here";
                f = saved;
                return;
            }
        }
        IDS_LOG(INFO) << "add new region param in cam:" << camera;
        c.region_filters.push_back(saved);
    });
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::SaveLineCfgParam(const void* record, int32_t camera_id) {
    if (!record) return Refuse("no line record");
    void* r = Calloc(128);
    if (!r) return Refuse("Failed to malloc pLineCfg!!!");
    std::shared_ptr<void> saved(r, [this](void* p) {
        IDS_LOG(INFO) << "Release the spLineCfg mem info";
        Free(At<void*>(p, 16));
        Free(p);
    });
    // Only the count and the lines are kept. A count of zero still saves a record, which then
    // replaces the earlier lines with none.
    if (!CopyCounted(r, 16, 12, At<const void*>(record, 16), At<int32_t>(record, 12), 8))
        return Refuse("Failed to pLineCfg->compare_line!!!");
    UpdateCameraCache(camera_id, [&](CameraCacheConf& c) { c.cali_line = saved; });
    return zvpipe::OkStatus;
}

// Turns the host's region list into the layout that PostCreateV2 replays with code 9. Only
// parameter type 3 with a body is accepted.
zvpipe::Status BusinessIDS::SaveROICfgParam(const void* record, int32_t camera_id) {
    if (!record) return Refuse("no algorithm parameter record");
    const void* body = At<const void*>(record, 16);
    const int32_t type = At<int32_t>(record, 24);
    if (type != 3 || !body)
        return Refuse("Fill AlgParam error,pParam param_type is " + std::to_string(type));
    void* r = Calloc(128);
    if (!r) return Refuse("Failed to malloc pRegCfg!!!");
    std::shared_ptr<void> saved(r, [this](void* p) {
        IDS_LOG(INFO) << "Release the spRegCfg mem info";
        Free(At<void*>(p, 8));
        Free(p);
    });
    Put<uint32_t>(r, 0, 128);
    const auto* list = At<const uint8_t*>(body, 8);
    // The list holds at most ten regions, whatever count the host wrote.
    const int32_t n = list ? std::min(At<int32_t>(list, 0), kIdsMaxRegions) : 0;
    if (list && At<int32_t>(list, 0) > kIdsMaxRegions)
        IDS_LOG(WARN) << "region count " << At<int32_t>(list, 0) << " over " << kIdsMaxRegions
                      << ", the rest is dropped";
    // A null list or a count of zero or less skips this block: the record is saved without regions
    // and replaces the earlier one.
    if (n > 0) {
        Put<int32_t>(r, 16, n);
        auto* regions = static_cast<uint8_t*>(Calloc(static_cast<size_t>(n) * 256));
        if (!regions) return Refuse("Failed to malloc pRegCfg->region!!!");
        Put<void*>(r, 8, regions);
        // This number only goes into the entries; the cache is keyed by the camera_id argument.
        const int32_t camera = At<int32_t>(body, 24);
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* e = regions + 256 * i;
            Put<uint32_t>(e, 0, 256);
            Put<int32_t>(e, 8, 1);
            Put<int32_t>(e, 12, camera);
            Put<int32_t>(e, 20, 1);
            // Each 124-byte region moves into a 256-byte entry behind a 24-byte head. Region 2
            // goes from list byte 4 + 248 = 252 to byte 512 + 24 = 536.
            std::memcpy(e + 24, list + 4 + kRegionBytes * i, kRegionBytes);
        }
    }
    UpdateCameraCache(camera_id, [&](CameraCacheConf& c) { c.roi = saved; });
    return zvpipe::OkStatus;
}

}  // namespace zvai
