#include "plugins/ids/business/IdsCreateFill.h"

#include <cstdio>
#include <new>
#include <sstream>

#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/IdsCreateReaders.h"

namespace zvai {

namespace {

constexpr int32_t kInvalidArgument = -3;

bool HasSensity(IdsCreateKind kind) {
    return kind == IdsCreateKind::kOd || kind == IdsCreateKind::kMd ||
           kind == IdsCreateKind::kAdapter;
}

struct KindNames {
    const char* title;
    const char* failure;
};

KindNames NamesOf(IdsCreateKind kind) {
    switch (kind) {
        case IdsCreateKind::kOd:
            return {"[od create info]:", "Failed to fill the od's param!!!"};
        case IdsCreateKind::kOc:
            return {"[oc create info]:", "Failed to fill the oc's param!!!"};
        case IdsCreateKind::kMd:
            return {"[md create info]:", "Failed to fill the md's param!!!"};
        case IdsCreateKind::kAdapter:
            return {"[adapter create info]:", "Failed to fill the mov's param!!!"};
        case IdsCreateKind::kGeneralFilter:
            return {"[general filter create info]:", "Failed to fill the generalFilter's param!!!"};
        case IdsCreateKind::kRpc:
            return {"[rpc create info]:", "Failed to fill the rpc's param!!!"};
        case IdsCreateKind::kImageCache:
            return {"[ic create info]:", "Failed to fill the image cache's param!!!"};
        default:
            return {"[create info]:", "Failed to fill the create param!!!"};
    }
}

// One summary item: a line break, four blanks, the label left-aligned in 22 characters, a colon
// and the value after one blank.
template <typename T>
void Item(std::ostringstream& os, const char* label, const T& value) {
    char head[40];
    std::snprintf(head, sizeof(head), "\n    %-22s: ", label);
    os << head << value;
}

}  // namespace

int32_t CompleteCreateBase(ZVIVS_SDK_Utils_MemHndl hndl, zvpipe_create_base_t& base,
                           const OpInfo& op, const IdsCreateHost& host, const std::string& node) {
    std::ostringstream info;
    info << "\n[op info]:";
    Item(info, "op_name", op.op_name);
    Item(info, "op_type", op.op_type);
    Item(info, "op_category", op.op_category);
    Item(info, "support_multicam", op.support_multicam ? 1 : 0);
    Item(info, "camera_id_set.size", op.camera_id_set.size());
    Item(info, "device_id", op.device_id);
    Item(info, "frame_size", op.frame_size);
    Item(info, "min_frame_size", op.min_frame_size);
    Item(info, "inout_different", op.inout_different ? 1 : 0);
    Item(info, "bypass", op.bypass ? 1 : 0);
    IDS_LOG(INFO) << info.str();

    int64_t depth = host.async_depth;
    if (op.support_multicam) depth *= host.max_channel_nr;
    base.max_frame_depth = static_cast<int32_t>(depth);
    if (base.max_frame_depth < op.frame_size) {
        IDS_LOG(ERROR) << "Check frame_size error, frame_size(" + std::to_string(op.frame_size) +
                              ") is bigger than max_frame_depth(" +
                              std::to_string(base.max_frame_depth) + "), opName:" + node;
    }
    base.model_path = CopyCreateText(hndl, op.model_dir);
    if (!base.model_path) {
        IDS_LOG(ERROR) << "Failed to malloc pModelDir!!!";
        return kInvalidArgument;
    }
    base.cfg_file_name = CopyCreateText(hndl, op.op_conf_file);
    if (!base.cfg_file_name) {
        IDS_LOG(ERROR) << "Failed to malloc pCfgName!!!";
        return kInvalidArgument;
    }
    int32_t mode = host.source_mode;
    if (mode != 1 && mode != 2) {
        IDS_LOG(WARN) << "source mode caps error , default video!";
        mode = 1;
    }
    if (base.scene) SetSceneWord(*base.scene, kSceneStreamType, mode);
    if (host.max_obj_num != 0) {
        IDS_LOG(INFO) << "Set max obj num to:" << host.max_obj_num;
        base.max_obj_num = host.max_obj_num;
    }
    if (host.sub_solu_type > 0 && base.scene) CustomSceneInfo(host.sub_solu_type, *base.scene);
    return 0;
}

std::shared_ptr<void> FillBaseCreate(ZVIVS_SDK_Utils_MemHndl hndl, IdsCreateKind kind,
                                     const std::string& create_text, const OpInfo& op,
                                     const IdsCreateHost& host, const std::string& node) {
    if (kind == IdsCreateKind::kSp || kind == IdsCreateKind::kTba || kind == IdsCreateKind::kOt)
        return nullptr;  // records with nested parts have fillers of their own
    auto* raw = static_cast<zvpipe_create_sensity_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(hndl, sizeof(zvpipe_create_sensity_t)));
    if (!raw) {
        IDS_LOG(ERROR) << "Failed to malloc pCreate!!!";
        return nullptr;
    }
    std::shared_ptr<void> record;
    try {
        record = std::shared_ptr<void>(
            raw, [hndl, kind](void* p) { ReleaseCreateRecord(hndl, kind, &p); });
    } catch (const std::bad_alloc&) {
        void* p = raw;
        ReleaseCreateRecord(hndl, kind, &p);
        throw;
    }
    const KindNames names = NamesOf(kind);
    raw->base = MallocCreateBase(hndl);
    if (!raw->base) {
        IDS_LOG(ERROR) << names.failure;
        return nullptr;
    }
    if (GetCreateFromJsonText(create_text, node, sizeof(*raw), &raw->byte_size, raw->base,
                              HasSensity(kind) ? &raw->sensity : nullptr) != 0) {
        IDS_LOG(ERROR) << "Failed to get create param from json!!!";
        IDS_LOG(ERROR) << names.failure;
        return nullptr;
    }
    if (CompleteCreateBase(hndl, *raw->base, op, host, node) != 0) {
        IDS_LOG(ERROR) << names.failure;
        return nullptr;
    }
    std::ostringstream sum;
    sum << "\n" << names.title;
    Item(sum, "alg_name", node);
    Item(sum, "alg_type", raw->base->scene->sub_func);
    Item(sum, "max_obj_num", raw->base->max_obj_num);
    Item(sum, "max_frame_depth", raw->base->max_frame_depth);
    Item(sum, "model_path", raw->base->model_path);
    if (kind == IdsCreateKind::kOd || kind == IdsCreateKind::kOc)
        Item(sum, "cfg_file_name", raw->base->cfg_file_name);
    if (kind == IdsCreateKind::kOc)
        Item(sum, "country_code", SceneWord(*raw->base->scene, kSceneCountryCode));
    if (HasSensity(kind)) Item(sum, "sensity", raw->sensity);
    IDS_LOG(WARN) << sum.str();
    return record;
}

}  // namespace zvai
