/*
 * Allocates and frees the memory of create records, with every block going through the same memory
 * handle. MallocCreateBase and CopyCreateText hand out zeroed blocks, and the release functions
 * walk a record from its nested parts outward to the record itself. Since unfilled pointers are
 * null and null is skipped, a record can be released at any stage of filling. The release
 * functions also clear the caller's pointer, so a second call through the same pointer does
 * nothing.
 */
#include "plugins/ids/business/IdsCreateMem.h"

#include <cstring>

#include "plugins/ids/business/IdsCommon.h"

namespace zvai {

namespace {

// Takes the pointer by reference so that the field itself becomes null after the free. The casts
// through const void* let one template serve pointers to const data and plain void* too.
template <typename T>
void Give(ZVIVS_SDK_Utils_MemHndl hndl, T*& p) {
    if (!p) return;
    ZVIVS_SDK_Utils_Mem_FreeCpu(hndl, const_cast<void*>(static_cast<const void*>(p)));
    p = nullptr;
}

// debug selects the level of the release message: true logs it at DEBUG, false at INFO.
struct KindInfo {
    const char* text;
    bool debug;
};

KindInfo InfoOf(IdsCreateKind kind) {
    switch (kind) {
        case IdsCreateKind::kOd:
            return {"Release od create param mem", false};
        case IdsCreateKind::kOc:
            return {"Release oc create param mem", false};
        case IdsCreateKind::kMd:
            return {"Release md create param mem", false};
        case IdsCreateKind::kAdapter:
            return {"Release mov adapter create param mem", false};
        case IdsCreateKind::kGeneralFilter:
            return {"Release general filter create param mem", false};
        case IdsCreateKind::kRpc:
            return {"Release rpc create param mem", false};
        case IdsCreateKind::kImageCache:
            return {"Release ImageCache create param", false};
        case IdsCreateKind::kOs:
            return {"Release os create param mem", false};
        case IdsCreateKind::kFuncOcr:
            return {"Release func_ocr create param mem", false};
        case IdsCreateKind::kFuncBa:
            return {"Release func_ba create param mem", false};
        case IdsCreateKind::kIg:
            return {"Release ig create param mem", false};
        case IdsCreateKind::kVqa:
            return {"Release vqa create param mem", false};
        case IdsCreateKind::kAd:
            return {"Release ad create param mem", false};
        case IdsCreateKind::kVlm:
            return {"Release vlm create param mem", false};
        case IdsCreateKind::kKeyPoint:
            return {"Release keypoint create param mem", true};
        case IdsCreateKind::kVotePelk:
            return {"Release ReleaseVotePelkCreateMem", true};
        case IdsCreateKind::kSp:
            return {"Release SP create param", false};
        case IdsCreateKind::kTba:
            return {"Release tba create param mem", false};
        case IdsCreateKind::kOt:
            return {"Release ot create param mem", false};
    }
    // Reached only by a value that matches none of the cases, so the function has a defined result
    // for it too.
    return {"Release create param mem", false};
}

}  // namespace

// Gives either a complete base with platform configuration and scene, or null with nothing left
// allocated. The two text pointers stay null until somebody fills them.
zvpipe_create_base_t* MallocCreateBase(ZVIVS_SDK_Utils_MemHndl hndl) {
    auto* base = static_cast<zvpipe_create_base_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(hndl, sizeof(zvpipe_create_base_t)));
    if (!base) {
        IDS_LOG(ERROR) << "Failed to malloc pBase!!!";
        return nullptr;
    }
    base->platform_config_ptr = static_cast<zvivs_platform_config_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(hndl, sizeof(zvivs_platform_config_t)));
    if (!base->platform_config_ptr) {
        IDS_LOG(ERROR) << "Failed to malloc pBase->platform_config_ptr!!!";
        ReleaseCreateBase(hndl, &base);
        return nullptr;
    }
    base->scene = static_cast<zvivs_alg_scene_info_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(hndl, sizeof(zvivs_alg_scene_info_t)));
    if (!base->scene) {
        IDS_LOG(ERROR) << "Failed to malloc pBase->scene!!!";
        ReleaseCreateBase(hndl, &base);
        return nullptr;
    }
    return base;
}

// The extra zeroed byte is the terminator, so "od" takes 3 bytes. An empty text gives a one-byte
// block and not null, which keeps null free to mean a failed allocation. The caller must give the
// copy back through the same handle.
char* CopyCreateText(ZVIVS_SDK_Utils_MemHndl hndl, const std::string& text) {
    auto* copy = static_cast<char*>(ZVIVS_SDK_Utils_Mem_CallocCpu(hndl, text.size() + 1));
    if (copy) std::memcpy(copy, text.data(), text.size());
    return copy;
}

// The nested blocks go first, because their addresses are stored in the base. The last call clears
// the caller's pointer, and b must not be used after it.
void ReleaseCreateBase(ZVIVS_SDK_Utils_MemHndl hndl, zvpipe_create_base_t** base) {
    if (!base || !*base) return;
    zvpipe_create_base_t* b = *base;
    Give(hndl, b->scene);
    Give(hndl, b->platform_config_ptr);
    Give(hndl, b->model_path);
    Give(hndl, b->cfg_file_name);
    Give(hndl, *base);
}

// Casts the untyped record by kind alone, so a wrong kind would read pointers from the wrong
// places.
void ReleaseCreateRecord(ZVIVS_SDK_Utils_MemHndl hndl, IdsCreateKind kind, void** record) {
    if (!record || !*record) return;
    const KindInfo info = InfoOf(kind);
    if (info.debug) {
        IDS_LOG(DEBUG) << info.text;
    } else {
        IDS_LOG(INFO) << info.text;
    }
    switch (kind) {
        case IdsCreateKind::kSp: {
            auto* r = static_cast<zvpipe_create_sp_tag*>(*record);
            ReleaseCreateBase(hndl, &r->base);
            Give(hndl, r->image_info);
            break;
        }
        case IdsCreateKind::kTba: {
            auto* r = static_cast<zvpipe_create_tba_tag*>(*record);
            ReleaseCreateBase(hndl, &r->base);
            Give(hndl, r->pcapability);
            Give(hndl, r->image_info);
            break;
        }
        case IdsCreateKind::kOt: {
            auto* r = static_cast<zvpipe_create_mot_tag*>(*record);
            ReleaseCreateBase(hndl, &r->base);
            // id_range is reached through mota_param and has to be freed before it. The null test
            // matters when filling stopped before mota_param was allocated. The image data is part
            // of this record, so it has no free of its own, unlike in the two cases above.
            if (r->mota_param) Give(hndl, r->mota_param->id_range);
            Give(hndl, r->mota_param);
            break;
        }
        default: {
            // Every other kind holds its base at 8.
            auto* r = static_cast<zvpipe_create_base_only_t*>(*record);
            ReleaseCreateBase(hndl, &r->base);
            break;
        }
    }
    // Frees the outer block last for every kind, once the parts it points to are gone.
    Give(hndl, *record);
}

// Frees the two texts, the base and the record. scene and platform_config_ptr are left out because
// FillResultCreate never allocates them, and host_create because it is not the record's to free.
void ReleaseResultCreate(ZVIVS_SDK_Utils_MemHndl hndl, business_create_ids_t** record) {
    if (!record || !*record) return;
    IDS_LOG(INFO) << "Release IDS result create param mem";
    business_create_ids_t* r = *record;
    if (r->base) {
        Give(hndl, r->base->model_path);
        Give(hndl, r->base->cfg_file_name);
        Give(hndl, r->base);
    }
    Give(hndl, *record);
}

}  // namespace zvai
