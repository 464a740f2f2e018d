/*
 * Builds the create records that operators are started with, out of an operator's JSON text, its
 * OpInfo and the host's settings. FillCreateByCategory looks the category up in IdsFillerTable and
 * passes the work to one filler. A filler takes a zeroed block from the memory handle, puts it
 * under a shared_ptr with a matching release function, attaches nested parts, reads the JSON and
 * then lets CompleteCreateBase lay host values over it. That order matters, because host values
 * are meant to win over the JSON. Failures are logged and come back as a null pointer, and a
 * finished record is summed up in one log entry.
 */
#include "plugins/ids/business/IdsCreateFill.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <sstream>

#include "plugins/common/nn/zvop_nnx_ids.h"
#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/IdsCreateReaders.h"
#include "plugins/ids/pipeline/JsonNumber.h"

#include <nlohmann/json.hpp>

namespace zvai {

namespace {

constexpr int32_t kInvalidArgument = -3;

// Decides whether GetCreateFromJson is given the address of the record's sensity field. For the
// other kinds it gets a null pointer instead, and the summary leaves the value out.
bool HasSensity(IdsCreateKind kind) {
    return kind == IdsCreateKind::kOd || kind == IdsCreateKind::kMd ||
           kind == IdsCreateKind::kAdapter;
}

// Both texts are string literals, so the struct can be copied and returned freely without owning
// anything.
struct KindNames {
    const char* title;
    const char* failure;
};

// The base-only kinds of the recognition and vision-language operators whose summary leaves out
// the model path.
bool ShowsModelPath(IdsCreateKind kind) {
    switch (kind) {
        case IdsCreateKind::kIg:
        case IdsCreateKind::kVqa:
        case IdsCreateKind::kAd:
        case IdsCreateKind::kVlm:
        case IdsCreateKind::kKeyPoint:
            return false;
        default:
            return true;
    }
}

// The default covers kinds without a row here, among them kSp, kTba and kOt, which FillBaseCreate
// turns away before it asks for names.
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
        case IdsCreateKind::kOs:
            return {"[os create info]:", "Failed to fill the os's param!!!"};
        case IdsCreateKind::kFuncOcr:
            return {"[func ocr create info]:", "Failed to fill the func_ocr's param!!!"};
        case IdsCreateKind::kFuncBa:
            return {"[func ba create info]:", "Failed to fill the func_ba's param!!!"};
        case IdsCreateKind::kIg:
            return {"[ig create info]:", "Failed to fill the ig's param!!!"};
        case IdsCreateKind::kVqa:
            return {"[vqa create info]:", "Failed to fill the vqa's param!!!"};
        case IdsCreateKind::kAd:
            return {"[Ad create info]:", "Failed to fill the ad's param!!!"};
        case IdsCreateKind::kVlm:
            return {"[Vlm create info]:", "Failed to fill the vlm's param!!!"};
        case IdsCreateKind::kKeyPoint:
            return {"[keypoint create info]:", "Failed to fill the keypoint's param!!!"};
        case IdsCreateKind::kVotePelk:
            return {"[vote_pelk create info]:", "Failed to fill the vote_pelk's param!!!"};
        default:
            return {"[create info]:", "Failed to fill the create param!!!"};
    }
}

// One summary item: a line break, four blanks, the label left-aligned in 22 characters, a colon
// and the value after one blank.
template <typename T>
void Item(std::ostringstream& os, const char* label, const T& value) {
    // The width of 22 is a minimum, not a limit. The fixed parts take 7 characters and the
    // terminator one, so labels of up to 32 characters fit in the 40 bytes; snprintf would cut a
    // longer one instead of writing past the end.
    char head[40];
    std::snprintf(head, sizeof(head), "\n    %-22s: ", label);
    os << head << value;
}

}  // namespace

// Expects a base from MallocCreateBase that GetCreateFromJson has already read into, and returns 0
// or kInvalidArgument. On failure it frees nothing: what it has attached stays on the base, and
// the record that owns the base releases it.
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
    // An operator that serves several cameras at once needs room for the frames of each channel.
    // With async_depth 4 and max_channel_nr 16 the depth is 64 for such an operator and 4 for any
    // other. The product is formed in 64 bits before it is narrowed to the field.
    if (op.support_multicam) depth *= host.max_channel_nr;
    base.max_frame_depth = static_cast<int32_t>(depth);
    // A frame_size above the depth is only logged; the fill goes on and can still succeed.
    if (base.max_frame_depth < op.frame_size) {
        IDS_LOG(ERROR) << "Check frame_size error, frame_size(" + std::to_string(op.frame_size) +
                              ") is bigger than max_frame_depth(" +
                              std::to_string(base.max_frame_depth) + "), opName:" + node;
    }
    // Both texts are copied into blocks of the memory handle because the record is released
    // through that handle and must not depend on the lifetime of op. An empty text still gives a
    // block, so null here means that the allocation failed.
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
    // The value ends up in the scene's stream type word. Only 1 and 2 are accepted; 0 or 3, for
    // example, is logged and becomes 1.
    int32_t mode = host.source_mode;
    if (mode != 1 && mode != 2) {
        IDS_LOG(WARN) << "source mode caps error , default video!";
        mode = 1;
    }
    if (base.scene) SetSceneWord(*base.scene, kSceneStreamType, mode);
    // Zero means that the host has no wish of its own, so the number left by the JSON reading
    // stays.
    if (host.max_obj_num != 0) {
        IDS_LOG(INFO) << "Set max obj num to:" << host.max_obj_num;
        base.max_obj_num = host.max_obj_num;
    }
    // Runs after the stream type has been set, so CustomSceneInfo receives a scene that already
    // holds it. Zero and negative values skip the step.
    if (host.sub_solu_type > 0 && base.scene) CustomSceneInfo(host.sub_solu_type, *base.scene);
    if (base.platform_config_ptr) {
        // The framework normalises the configuration (and takes the host's chip) on a context
        // that lives only for this.
        zvivs_platform_config_t local = *base.platform_config_ptr;
        zvop_ctx_t ctx = nullptr;
        // The context is created on a local copy, which keeps the base's own block as it was until
        // the finished configuration is copied over it. A failure here fails the whole fill, even
        // though the texts and scene are already in place.
        if (ZVOP_NNX_Ctx_Create(&ctx, &local) != 0 || !ctx) {
            IDS_LOG(ERROR) << "failed to create ctx context!!!";
            return kInvalidArgument;
        }
        ZVOP_NNX_Ctx_SetChipId(ctx, host.chip_id);
        // GetCfg hands out a pointer obtained from the context, so the contents must be copied
        // before the context is destroyed. The chip id has to be set before this copy as well, or
        // the copied configuration could not reflect it.
        std::memcpy(base.platform_config_ptr, ZVOP_NNX_Ctx_GetCfg(ctx),
                    sizeof(zvivs_platform_config_t));
        ZVOP_NNX_Ctx_Destroy(ctx);
    }
    return 0;
}

// Fills the kinds whose record is a base plus, at most, a few plain fields. The JSON is read
// before CompleteCreateBase, which then overrides such values as max_obj_num. A null result means
// failure or a kind that has its own filler.
std::shared_ptr<void> FillBaseCreate(ZVIVS_SDK_Utils_MemHndl hndl, IdsCreateKind kind,
                                     const std::string& create_text, const OpInfo& op,
                                     const IdsCreateHost& host, const std::string& node) {
    if (kind == IdsCreateKind::kSp || kind == IdsCreateKind::kTba || kind == IdsCreateKind::kOt)
        return nullptr;  // records with nested parts have fillers of their own
    // One struct type serves all the kinds handled here, so the block has room for sensity even
    // where the kind does not use it. Zeroed memory matters: the release code tests pointers for
    // null, and fields that nobody fills are printed as zero.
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
    // The base goes straight into the record, so from here on each early return destroys the
    // shared_ptr and frees the record with whatever is attached to it so far.
    raw->base = MallocCreateBase(hndl);
    if (!raw->base) {
        IDS_LOG(ERROR) << names.failure;
        return nullptr;
    }
    if (GetCreateFromJson(create_text, node, sizeof(*raw), &raw->byte_size, raw->base,
                          HasSensity(kind) ? &raw->sensity : nullptr) != 0) {
        IDS_LOG(ERROR) << "Failed to get create param from json!!!";
        IDS_LOG(ERROR) << names.failure;
        return nullptr;
    }
    if (CompleteCreateBase(hndl, *raw->base, op, host, node) != 0) {
        IDS_LOG(ERROR) << names.failure;
        return nullptr;
    }
    // The scene of an "os" node always carries its size, with or without a "scene" entry.
    if (kind == IdsCreateKind::kOs) raw->base->scene->byte_size = sizeof(zvivs_alg_scene_info_t);
    std::ostringstream sum;
    sum << "\n" << names.title;
    Item(sum, "alg_name", node);
    Item(sum, "alg_type", raw->base->scene->sub_func);
    Item(sum, "max_obj_num", raw->base->max_obj_num);
    Item(sum, "max_frame_depth", raw->base->max_frame_depth);
    if (ShowsModelPath(kind)) Item(sum, "model_path", raw->base->model_path);
    if (kind == IdsCreateKind::kOd || kind == IdsCreateKind::kOc)
        Item(sum, "cfg_file_name", raw->base->cfg_file_name);
    // Read after CompleteCreateBase, so the number comes from the configuration that the framework
    // has written back, not from the bare JSON.
    Item(sum, "plat.batch_size", raw->base->platform_config_ptr->device[1]);
    if (kind == IdsCreateKind::kOc)
        Item(sum, "country_code", SceneWord(*raw->base->scene, kSceneCountryCode));
    // The own part of the "os" and "image_generate" records (a batch size, a flag at 16) is the
    // operators'; it is printed as it stands, zero.
    const uint8_t* own = reinterpret_cast<const uint8_t*>(raw) + 16;
    if (kind == IdsCreateKind::kOs) {
        // memcpy reads the four bytes without treating a byte pointer as an int32_t pointer, which
        // would break the aliasing rules.
        int32_t batch = 0;
        std::memcpy(&batch, own, sizeof batch);
        Item(sum, "batch_size", batch);
    }
    if (kind == IdsCreateKind::kFuncOcr || kind == IdsCreateKind::kFuncBa)
        Item(sum, "stream_type", SceneWord(*raw->base->scene, kSceneStreamType));
    if (kind == IdsCreateKind::kIg) Item(sum, "use_original_image", static_cast<int32_t>(own[0]));
    if (HasSensity(kind)) Item(sum, "sensity", raw->sensity);
    IDS_LOG(WARN) << sum.str();
    return record;
}

namespace {

// Copies single fields by byte offset from an untyped picture block, which must therefore be at
// least 48 bytes long. The four bytes at 12 are skipped, and camera_id is not touched, so it keeps
// the value the caller gave it. With a null picture info stays as it was, which is all zero in a
// fresh record.
void CopyPicture(const void* picture, zvpipe_image_info_t& info) {
    if (!picture) return;
    const auto* p = static_cast<const uint8_t*>(picture);
    std::memcpy(&info.width, p + 0, 4);
    std::memcpy(&info.height, p + 4, 4);
    std::memcpy(&info.stride, p + 8, 4);
    std::memcpy(&info.color_space, p + 16, 4);
    std::memcpy(&info.fps, p + 44, 4);
}

// Takes zeroed memory without running a constructor, so T must be a plain C struct for which
// all-zero bytes are a valid start. Returns null when the allocation fails, and callers must check
// for that.
template <typename T>
T* TakeZero(ZVIVS_SDK_Utils_MemHndl hndl) {
    return static_cast<T*>(ZVIVS_SDK_Utils_Mem_CallocCpu(hndl, sizeof(T)));
}

// Puts the record under a shared_ptr whose deleter calls ReleaseCreateRecord. The kind must belong
// to T, because the release function picks the struct type to cast to from the kind alone. The
// handle is captured by value and must still be usable when the last reference goes away.
template <typename T>
std::shared_ptr<void> Own(ZVIVS_SDK_Utils_MemHndl hndl, IdsCreateKind kind, T* raw) {
    try {
        return std::shared_ptr<void>(
            raw, [hndl, kind](void* p) { ReleaseCreateRecord(hndl, kind, &p); });
    } catch (const std::bad_alloc&) {
        void* p = raw;
        ReleaseCreateRecord(hndl, kind, &p);
        throw;
    }
}

// A missing key leaves the field alone, so a fresh record keeps its zero. The result is 0 in every
// case and carries no news; a conversion that throws is caught in ReadOwnKeys.
int32_t Num(const nlohmann::json& j, const char* key, int32_t& field) {
    auto it = j.find(key);
    if (it != j.end()) field = zvpipe::JsonNumber<int32_t>(*it);
    return 0;
}

// The type's own keys of the create entry, after the shared reading; JSON errors fail the fill.
bool ReadOwnKeys(const std::string& text, const std::string& node,
                 const std::function<void(const nlohmann::json&)>& read) {
    // The last argument turns parse exceptions off, so broken text gives a discarded value. Such
    // text, or JSON that is not an object, counts here as having no own keys and returns true; the
    // callers then pass the same text to GetCreateFromJson, whose result decides.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return true;
    // A throw in the middle of the callback leaves the fields read so far in the record. That does
    // no harm, as both callers give the record up when they get false.
    try {
        read(j);
    } catch (const std::exception& e) {
        IDS_LOG(ERROR) << "Invalid create param, opName:" << node << e.what();
        return false;
    }
    return true;
}

// The shared part of the ot, tba and sp fillers. base is a reference to the pointer inside the
// record, so even a half-filled base already belongs to the record when this returns false, and
// the record's deleter frees it.
bool MallocBaseAndFillCreate(ZVIVS_SDK_Utils_MemHndl hndl, uint32_t* byte_size, uint32_t size,
                             zvpipe_create_base_t*& base, const std::string& text, const OpInfo& op,
                             const IdsCreateHost& host, const std::string& node) {
    base = MallocCreateBase(hndl);
    if (!base) return false;
    if (GetCreateFromJson(text, node, size, byte_size, base, nullptr) != 0) {
        IDS_LOG(ERROR) << "Failed to get create param from json!!!";
        return false;
    }
    return CompleteCreateBase(hndl, *base, op, host, node) == 0;
}

// Reads through base.scene and prints model_path as a C string, so it may only be called once
// MallocBaseAndFillCreate has succeeded.
void SummaryHead(std::ostringstream& sum, const char* title, const std::string& node,
                 const zvpipe_create_base_t& base) {
    sum << "\n" << title;
    Item(sum, "alg_name", node);
    Item(sum, "alg_type", base.scene->sub_func);
    Item(sum, "max_obj_num", base.max_obj_num);
    Item(sum, "max_frame_depth", base.max_frame_depth);
    Item(sum, "model_path", base.model_path);
}

}  // namespace

// Builds the record with three nested blocks: mota_param, the id_range below it, and the base. The
// image data sits inside the record itself and needs no block of its own.
std::shared_ptr<void> FillOtCreate(ZVIVS_SDK_Utils_MemHndl hndl, const std::string& create_text,
                                   const OpInfo& op, const IdsCreateHost& host,
                                   const std::string& node, const void* picture) {
    auto* raw = TakeZero<zvpipe_create_mot_tag>(hndl);
    if (!raw) {
        IDS_LOG(ERROR) << "Failed to malloc pCreate!!!";
        return nullptr;
    }
    std::shared_ptr<void> record = Own(hndl, IdsCreateKind::kOt, raw);
    // Both blocks are taken even if the JSON names neither, because the callback below writes
    // through them and the summary reads them without a null test.
    raw->mota_param = TakeZero<zvpipe_mota_param_t>(hndl);
    if (!raw->mota_param) {
        IDS_LOG(ERROR) << "Failed to malloc pCreate->mota_param!!!";
        return nullptr;
    }
    raw->mota_param->id_range = TakeZero<zvpipe_mot_id_range_t>(hndl);
    if (!raw->mota_param->id_range) {
        IDS_LOG(ERROR) << "Failed to malloc pCreate->mota_param->id_range!!!";
        return nullptr;
    }
    zvpipe_mota_param_t& m = *raw->mota_param;
    const bool own = ReadOwnKeys(create_text, node, [&](const nlohmann::json& j) {
        auto mp = j.find("mota_param");
        if (mp != j.end()) {
            // byte_size marks that the entry was present, so it is set before the type check:
            // "mota_param": null sets the size and leaves the other fields zero, while a missing
            // entry leaves the size zero too. id_range follows the same rule.
            m.byte_size = sizeof(m);
            if (mp->is_object()) {
                Num(*mp, "obj_class_num", m.obj_class_num);
                Num(*mp, "max_det_obj_num", m.max_det_obj_num);
                Num(*mp, "max_trk_obj_num", m.max_trk_obj_num);
                Num(*mp, "max_active_trk_obj_num", m.max_active_trk_obj_num);
                Num(*mp, "sensity", m.sensity);
                auto idr = mp->find("id_range");
                if (idr != mp->end()) {
                    m.id_range->byte_size = sizeof(*m.id_range);
                    if (idr->is_object()) {
                        Num(*idr, "enable", m.id_range->enable);
                        // The limits sit one level deeper than enable. From {"enable": 1, "value":
                        // {"min": 1, "max": 100}} come enable 1, value_min 1 and value_max 100;
                        // without the "value" object both limits stay zero.
                        auto v = idr->find("value");
                        if (v != idr->end() && v->is_object()) {
                            Num(*v, "min", m.id_range->value_min);
                            Num(*v, "max", m.id_range->value_max);
                        }
                    }
                }
            }
        }
        Num(j, "sln_type", raw->sln_type);
    });
    // The own keys come first, and the || skips the base work when they failed, so no base is
    // allocated for a record that is about to be dropped.
    if (!own || !MallocBaseAndFillCreate(hndl, &raw->byte_size, sizeof(*raw), raw->base,
                                         create_text, op, host, node)) {
        IDS_LOG(ERROR) << "Failed to fill the ot's param!!!";
        return nullptr;
    }
    // camera_id is not among the copied fields, so the summary shows the zero from the allocation.
    // Without a picture fps is zero as well.
    CopyPicture(picture, raw->image_info);
    std::ostringstream sum;
    SummaryHead(sum, "[mot create info]:", node, *raw->base);
    Item(sum, "fps", raw->image_info.fps);
    Item(sum, "camera_id", raw->image_info.camera_id);
    Item(sum, "obj_class_num", m.obj_class_num);
    Item(sum, "max_det_obj_num", m.max_det_obj_num);
    Item(sum, "max_trk_obj_num", m.max_trk_obj_num);
    Item(sum, "max_active_trk_obj_num", m.max_active_trk_obj_num);
    Item(sum, "sensity", m.sensity);
    Item(sum, "restrain_static_obj", m.restrain_static_obj);
    Item(sum, "id_range.enable", m.id_range->enable);
    Item(sum, "id_range.value.min", m.id_range->value_min);
    Item(sum, "id_range.value.max", m.id_range->value_max);
    IDS_LOG(WARN) << sum.str();
    return record;
}

// Fills the record in the order capability, base, image data, host limits. The limits come last
// because they are compared with the numbers read from the JSON.
std::shared_ptr<void> FillTbaCreate(ZVIVS_SDK_Utils_MemHndl hndl, const std::string& create_text,
                                    const OpInfo& op, const IdsCreateHost& host,
                                    const std::string& node, const void* picture) {
    auto* raw = TakeZero<zvpipe_create_tba_tag>(hndl);
    if (!raw) {
        IDS_LOG(ERROR) << "Failed to malloc pCreate!!!";
        return nullptr;
    }
    std::shared_ptr<void> record = Own(hndl, IdsCreateKind::kTba, raw);
    raw->pcapability = TakeZero<zvpipe_tba_capability_t>(hndl);
    if (!raw->pcapability) {
        IDS_LOG(ERROR) << "Failed to malloc pCreate->pcapability!!!";
        return nullptr;
    }
    zvpipe_tba_capability_t& cap = *raw->pcapability;
    const bool own = ReadOwnKeys(create_text, node, [&](const nlohmann::json& j) {
        auto c = j.find("pcapability");
        if (c == j.end()) return;
        // As with mota_param, the size is set as soon as the entry exists, even if its value is
        // not an object and no number can be read.
        cap.byte_size = sizeof(cap);
        if (!c->is_object()) return;
        Num(*c, "max_ruleno", cap.max_ruleno);
        Num(*c, "max_alarmno", cap.max_alarmno);
        Num(*c, "max_od_objno", cap.max_od_objno);
        Num(*c, "max_ot_objno", cap.max_ot_objno);
    });
    if (!own || !MallocBaseAndFillCreate(hndl, &raw->byte_size, sizeof(*raw), raw->base,
                                         create_text, op, host, node)) {
        IDS_LOG(ERROR) << "Failed to fill the tba's param!!!";
        return nullptr;
    }
    // The reference stays valid for the rest of the function because record owns the base and the
    // scene below it.
    const zvivs_alg_scene_info_t& scene = *raw->base->scene;
    IDS_LOG(INFO) << "[tba scene info] byte_size:" << scene.byte_size
                  << ", scene->func:" << scene.func << ", scene->sub_func:" << scene.sub_func;
    raw->image_info = TakeZero<zvpipe_image_info_t>(hndl);
    if (!raw->image_info) {
        IDS_LOG(ERROR) << "Failed to malloc pCreate->image_info!!!";
        return nullptr;
    }
    if (picture) {
        CopyPicture(picture, *raw->image_info);
    } else {
        // Without a picture the record gets fixed values instead of zeros, unlike in the ot and sp
        // fillers. The camera id becomes the largest uint32_t, which the cast in the summary
        // prints as -1; with a picture it stays zero.
        raw->image_info->width = 1920;
        raw->image_info->height = 1080;
        raw->image_info->stride = 1920;
        raw->image_info->fps = 1200;
        raw->image_info->camera_id = static_cast<uint32_t>(-1);
    }
    // The host can only lower the number. If the JSON gave 64, a host value of 32 makes it 32, and
    // 128 or 0 leaves 64. A number that the JSON left at zero stays zero, since no positive host
    // value is below it. The alarm limit works the same way.
    if (host.max_rule_nr != 0 && host.max_rule_nr < cap.max_ruleno) {
        IDS_LOG(INFO) << "Using caps to set max_rule_nr:" << host.max_rule_nr;
        cap.max_ruleno = host.max_rule_nr;
    }
    if (host.max_alert_nr != 0 && host.max_alert_nr < cap.max_alarmno) {
        IDS_LOG(INFO) << "Using caps to set max_alert_nr:" << host.max_alert_nr;
        cap.max_alarmno = host.max_alert_nr;
    }
    std::ostringstream sum;
    SummaryHead(sum, "[tba create info]:", node, *raw->base);
    Item(sum, "stream_type", SceneWord(scene, kSceneStreamType));
    Item(sum, "fps", raw->image_info->fps);
    Item(sum, "camera_id", static_cast<int32_t>(raw->image_info->camera_id));
    Item(sum, "max_ruleno", cap.max_ruleno);
    Item(sum, "max_alarmno", cap.max_alarmno);
    Item(sum, "max_od_objno", cap.max_od_objno);
    Item(sum, "max_ot_objno", cap.max_ot_objno);
    IDS_LOG(WARN) << sum.str();
    return record;
}

// Fills the base first and takes the image block afterwards, as there are no own keys to read. A
// null picture leaves the image block zeroed.
std::shared_ptr<void> FillSpCreate(ZVIVS_SDK_Utils_MemHndl hndl, const std::string& create_text,
                                   const OpInfo& op, const IdsCreateHost& host,
                                   const std::string& node, const void* picture) {
    auto* raw = TakeZero<zvpipe_create_sp_tag>(hndl);
    if (!raw) {
        IDS_LOG(ERROR) << "Failed to malloc pCreate!!!";
        return nullptr;
    }
    std::shared_ptr<void> record = Own(hndl, IdsCreateKind::kSp, raw);
    if (!MallocBaseAndFillCreate(hndl, &raw->byte_size, sizeof(*raw), raw->base, create_text, op,
                                 host, node)) {
        IDS_LOG(ERROR) << "Failed to fill the sp's param!!!";
        return nullptr;
    }
    raw->image_info = TakeZero<zvpipe_image_info_t>(hndl);
    if (!raw->image_info) {
        IDS_LOG(ERROR) << "Failed to malloc pCreate->image_info!!!";
        return nullptr;
    }
    CopyPicture(picture, *raw->image_info);
    // Replaces the depth worked out by CompleteCreateBase, which may have been multiplied by the
    // channel count. With async_depth 4 and 16 channels a multicam operator had 64 there, and this
    // record goes back to 4. It must therefore come after the base has been completed.
    raw->base->max_frame_depth = host.async_depth;
    std::ostringstream sum;
    SummaryHead(sum, "[sp create info]:", node, *raw->base);
    Item(sum, "fps", raw->image_info->fps);
    Item(sum, "camera_id", raw->image_info->camera_id);
    // This function sets none of the values from strategy to threshold; they are printed to show
    // what the operator will receive.
    Item(sum, "strategy", raw->strategy);
    Item(sum, "score_threshold", raw->score_threshold);
    Item(sum, "no_encode_pic", raw->no_encode_pic);
    Item(sum, "no_cut_pic", raw->no_cut_pic);
    Item(sum, "threshold", raw->threshold);
    IDS_LOG(WARN) << sum.str();
    return record;
}

// Builds the record for the result operator from OpInfo and host values alone, without any JSON.
// Its base has neither scene nor platform configuration, so MallocCreateBase and
// CompleteCreateBase are not used, and code that gets this record must not expect those two
// pointers.
std::shared_ptr<void> FillResultCreate(ZVIVS_SDK_Utils_MemHndl hndl, const OpInfo& op,
                                       const IdsCreateHost& host, int32_t cfg_max_obj_num,
                                       const std::string& node) {
    auto* raw = TakeZero<business_create_ids_t>(hndl);
    if (!raw) {
        IDS_LOG(ERROR) << "Failed to malloc pCreateIds!!!";
        return nullptr;
    }
    std::shared_ptr<void> record;
    try {
        record = std::shared_ptr<void>(raw, [hndl](void* p) {
            auto* r = static_cast<business_create_ids_t*>(p);
            ReleaseResultCreate(hndl, &r);
        });
    } catch (const std::bad_alloc&) {
        ReleaseResultCreate(hndl, &raw);
        throw;
    }
    raw->base = TakeZero<zvpipe_create_base_t>(hndl);
    if (!raw->base) {
        IDS_LOG(ERROR) << "Failed to malloc pCreateIds->base!!!";
        return nullptr;
    }
    zvpipe_create_base_t& base = *raw->base;
    // Each copy is stored in the base before either is tested, so if just one of them fails the
    // other is still freed with the record.
    base.model_path = CopyCreateText(hndl, op.model_dir);
    base.cfg_file_name = CopyCreateText(hndl, op.op_conf_file);
    if (!base.model_path || !base.cfg_file_name) {
        IDS_LOG(ERROR) << "Failed to malloc pCreateIds->base texts!!!";
        return nullptr;
    }
    base.max_obj_num = cfg_max_obj_num;
    // Here the channel count always multiplies, whatever support_multicam says: async_depth 4 with
    // 16 channels gives 64. The 64-bit product is narrowed only at the end.
    base.max_frame_depth =
        static_cast<int32_t>(static_cast<int64_t>(host.async_depth) * host.max_channel_nr);
    // Only the value is taken over. ReleaseResultCreate frees nothing through it, so whatever it
    // refers to remains the host's concern.
    raw->host_create = host.host_create;
    std::ostringstream sum;
    sum << "\n[result create info]:";
    Item(sum, "alg_name", node);
    Item(sum, "max_obj_num", base.max_obj_num);
    Item(sum, "max_frame_depth", base.max_frame_depth);
    Item(sum, "model_path", base.model_path);
    Item(sum, "schedule_mode", host.schedule_mode);
    Item(sum, "batch_size", host.batch_size);
    Item(sum, "scene_mask", host.scene_mask);
    Item(sum, "source_mode", host.source_mode);
    Item(sum, "sub_solu_type", host.sub_solu_type);
    IDS_LOG(WARN) << sum.str();
    return record;
}

// Maps a category name to its filler. Where the first member is true, as for
// "integration_op_result_pelk", the kind beside it is only a placeholder. The table is built once,
// on first use, and is read-only afterwards, so threads can search it without a lock.
const std::map<std::string, IdsFillerEntry>& IdsFillerTable() {
    using K = IdsCreateKind;
    // An object of its own, not a heap block: it goes with the plug-in when that is unloaded.
    static const std::map<std::string, IdsFillerEntry> table = [] {
        std::map<std::string, IdsFillerEntry> t{
            {"od", {false, K::kOd}},
            {"ot", {false, K::kOt}},
            {"oc", {false, K::kOc}},
            {"tba", {false, K::kTba}},
            {"integration_op_result_pelk", {true, K::kOd}},
            {"regional_proportion", {false, K::kRpc}},
            {"os", {false, K::kOs}},
            {"sp", {false, K::kSp}},
            {"func_ocr", {false, K::kFuncOcr}},
            {"image_cache", {false, K::kImageCache}},
            {"func_ba", {false, K::kFuncBa}},
            {"ad", {false, K::kAd}},
            {"vqa", {false, K::kVqa}},
            {"image_generate", {false, K::kIg}},
            {"keypoint", {false, K::kKeyPoint}},
            {"vote_pelk", {false, K::kVotePelk}},
            {"md", {false, K::kMd}},
            {"adapter_pelk", {false, K::kAdapter}},
        };
        // Ten names share the one kind, so they get the same record layout and the same log texts.
        // emplace does not replace a row that exists, so a name added here that is also listed
        // above would keep its earlier meaning.
        for (const char* vlm : {"common_image_preproc", "glip_lang_encoder_pre", "inference",
                                "glip_det_result_output", "yolo_concept_pre", "yolo_concept_post",
                                "yolo_concept_decode_pre", "inference_loop",
                                "clip_lang_encoder_pre", "clip_det_result_output"})
            t.emplace(vlm, IdsFillerEntry{false, K::kVlm});
        return t;
    }();
    return table;
}

// The name must match exactly, including case. On a miss entry is left untouched, so the caller
// may use it only after true.
bool GetFillAlgCreateFunc(const std::string& category, IdsFillerEntry& entry) {
    auto it = IdsFillerTable().find(category);
    if (it == IdsFillerTable().end()) {
        IDS_LOG(ERROR) << "Failed to find " + category + " in algCreateMap!!!";
        return false;
    }
    entry = it->second;
    return true;
}

std::shared_ptr<void> FillCreateByCategory(ZVIVS_SDK_Utils_MemHndl hndl,
                                           const std::string& category,
                                           const std::string& create_text, const OpInfo& op,
                                           const IdsCreateHost& host, int32_t cfg_max_obj_num,
                                           const std::string& node, const void* picture) {
    IdsFillerEntry entry;
    if (!GetFillAlgCreateFunc(category, entry)) return nullptr;
    // This test must come before the switch: the result row carries kOd as its kind and would
    // otherwise end up in FillBaseCreate with the wrong record type. It is also the only path that
    // uses cfg_max_obj_num.
    if (entry.result) return FillResultCreate(hndl, op, host, cfg_max_obj_num, node);
    switch (entry.kind) {
        case IdsCreateKind::kOt:
            return FillOtCreate(hndl, create_text, op, host, node, picture);
        case IdsCreateKind::kTba:
            return FillTbaCreate(hndl, create_text, op, host, node, picture);
        case IdsCreateKind::kSp:
            return FillSpCreate(hndl, create_text, op, host, node, picture);
        // The remaining kinds have no image part, so picture is not passed on.
        default:
            return FillBaseCreate(hndl, entry.kind, create_text, op, host, node);
    }
}

}  // namespace zvai
