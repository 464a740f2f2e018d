// Translators of the parts of the host's per-frame configuration (scene type, sensitivity, PTZ,
// database selection, detection attributes) into records of the memory handle.
#include <algorithm>
#include <cstring>

#include "plugins/ids/business/BusinessIDS.h"
#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/src/IdsBytes.h"

namespace zvai {

using ids_bytes::At;
using ids_bytes::Fail;
using ids_bytes::Put;

namespace {

constexpr int32_t kMaxObjAttrs = 16;

}  // namespace

zvpipe::Status BusinessIDS::FillAlgPerFrameCfgSceneType(const void* scene, IdsPerFrameInfo* info) {
    void* r = Calloc(128);
    info->pSceneType = r;
    if (!r) return Fail("Failed to malloc pAlgPerFrame->pSceneType!!!");
    Put<uint32_t>(r, 0, 128);
    std::memcpy(static_cast<uint8_t*>(r) + 4, static_cast<const uint8_t*>(scene) + 4, 16);
    IDS_LOG(INFO) << "Per frame cfg scene type :" << At<int32_t>(scene, 12)
                  << ", sub_type =" << At<int32_t>(scene, 16);
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::FillAlgPerFrameCfgSensitivity(const void* sensitivity,
                                                          IdsPerFrameInfo* info) {
    void* r = Calloc(128);
    info->pAlgSensitivity = r;
    if (!r) return Fail("Failed to malloc pAlgPerFrame->pAlgSensitivity!!!");
    std::memcpy(r, sensitivity, 128);
    IDS_LOG(INFO) << "Per frame cfg alg sensitivity : value =" << At<int32_t>(sensitivity, 8)
                  << ", disable =" << At<uint32_t>(sensitivity, 16);
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::FillAlgPerFrameCfgPtzt(const void* ptzt, IdsPerFrameInfo* info) {
    info->pPtztCfg = nullptr;
    if (At<const void*>(ptzt, 8))
        IDS_LOG(WARN) << "ptzt_cfg->target_info is vaild, but not support yet.";
    const void* values = At<const void*>(ptzt, 32);
    if (!values) return zvpipe::OkStatus;
    void* r = Calloc(128);
    if (!r) return Fail("Failed to malloc alg pPtztCfg!!!");
    std::memcpy(r, ptzt, 128);
    Put<void*>(r, 8, nullptr);
    Put<void*>(r, 32, nullptr);
    info->pPtztCfg = r;  // from here the frame information releases it
    void* v = Calloc(64);
    if (!v) return Fail("Failed to malloc alg pPtztCfg!!!");
    std::memcpy(v, values, 64);
    Put<void*>(r, 32, v);
    IDS_LOG(INFO) << "Per frame cfg ptzt : ptz_p =" << At<float>(v, 8)
                  << ", ptz_t =" << At<float>(v, 12) << ", ptz_z =" << At<float>(v, 16);
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::FillAlgPerFrameCfgDb(const void* db, IdsPerFrameInfo* info) {
    if (const void* active = At<const void*>(db, 8)) {
        void* r = Calloc(128);
        if (!r) return Fail("Failed to malloc active db!!!");
        info->ext[1] = reinterpret_cast<uint64_t>(r);
        Put<uint32_t>(r, 0, 128);
        Put<int32_t>(r, 20, At<int32_t>(active, 20));
        const int32_t n = At<int32_t>(active, 16);
        const void* entries = At<const void*>(active, 8);
        if (n > 0 && entries) {
            if (!CopyCounted(r, 8, 16, entries, n, 128))
                return Fail("Failed to malloc active db info!!!");
            IDS_LOG(INFO) << "Per frame cfg active db : db_num =" << n;
        } else if (n > 0) {
            IDS_LOG(ERROR) << "Per frame cfg active db : db_num =" << n << ", db_info is nullptr!";
        }
    }
    if (const void* cmp = At<const void*>(db, 16)) {
        void* r = Calloc(128);
        if (!r) return Fail("Failed to malloc compare cfg!!!");
        info->ext[2] = reinterpret_cast<uint64_t>(r);
        Put<uint32_t>(r, 0, 128);
        Put<int32_t>(r, 8, At<int32_t>(cmp, 8));
        const int32_t tn = At<int32_t>(cmp, 12);
        const auto* types = At<const int32_t*>(cmp, 16);
        const auto* subs = At<const int32_t*>(cmp, 24);
        if (tn > 0 && types) {
            if (!CopyCounted(r, 16, 12, types, tn, 4))
                return Fail("Failed to malloc compare obj_type!!!");
            if (subs) {
                void* st = CallocCopy(subs, static_cast<size_t>(tn) * 4);
                if (!st) return Fail("Failed to malloc compare obj_subtype!!!");
                Put<void*>(r, 24, st);
                for (int32_t i = 0; i < tn; ++i)
                    IDS_LOG(INFO) << "Per frame cfg compare cfg : obj [" << i
                                  << "], obj_type =" << types[i] << ", obj_sub_type =" << subs[i];
            } else {
                IDS_LOG(INFO) << "Per frame cfg compare cfg : obj_type_num =" << tn
                              << ", obj_subtype is nullptr!";
            }
            IDS_LOG(INFO) << "Per frame cfg compare cfg : obj_type_num =" << tn;
        } else if (tn > 0) {
            IDS_LOG(ERROR) << "Per frame cfg compare cfg : obj_type_num =" << tn
                           << ", obj_type is nullptr!";
        } else {
            IDS_LOG(WARN) << "Per frame cfg compare cfg : obj_type_num =" << tn;
        }
        const int32_t dn = At<int32_t>(cmp, 40);
        const auto* ids = At<const int32_t*>(cmp, 32);
        const auto* dbt = At<const int32_t*>(cmp, 48);
        if (dn <= 0) {
            IDS_LOG(WARN) << "Per frame cfg compare cfg : db_ids_num =" << dn;
        } else if (ids) {
            if (!CopyCounted(r, 32, 40, ids, dn, 4))
                return Fail("Failed to malloc compare pdb_ids!!!");
            if (dbt) {
                void* t = CallocCopy(dbt, static_cast<size_t>(dn) * 4);
                if (!t) return Fail("Failed to malloc compare pdb_types!!!");
                Put<void*>(r, 48, t);
            } else {
                IDS_LOG(INFO) << "Per frame cfg compare cfg : db_ids_num =" << dn
                              << ", pdb_types is nullptr!";
            }
            IDS_LOG(INFO) << "Per frame cfg compare cfg : db_ids_num =" << dn;
            for (int32_t i = 0; i < dn; ++i)
                IDS_LOG(INFO) << "Per frame cfg compare cfg : obj_ids [" << i
                              << "], id =" << ids[i];
        } else {
            IDS_LOG(ERROR) << "Per frame cfg compare cfg : db_ids_num =" << dn
                           << ", pdb_ids is nullptr!";
        }
    }
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::FillOdObjAttrUsingDetectObjAttr(
    IdsOdObj* dst, const zvivs_vds_per_frame_cfg_detect_t* det, const zvivs_pic_v2_t* picture) {
    for (int32_t i = 0; i < det->attr_num; ++i) {
        if (dst->attr_num > kMaxObjAttrs - 1) {
            IDS_LOG(ERROR) << "Od obj attr_num =" << dst->attr_num
                           << ", outof range =" << kMaxObjAttrs;
            break;
        }
        const void* src = det->attrs[i];
        if (!src) continue;
        const int32_t kind = At<int32_t>(src, 4);
        if (kind != 44 && kind != 192) continue;
        void* value = Calloc(128);
        if (!value)
            return Fail(kind == 44 ? "Failed to malloc pDstFeat!!!"
                                   : "Failed to malloc pVlmDst!!!");
        void* attr = Calloc(32);
        if (!attr) {
            Free(value);
            return Fail("Failed to malloc pAttrCustom!!!");
        }
        // From here the object's release frees both, whatever is still missing.
        Put<uint32_t>(attr, 0, 32);
        Put<uint32_t>(attr, 4, 6);
        Put<uint32_t>(attr, 12, kind == 44 ? 125 : 165);
        Put<void*>(attr, 16, value);
        dst->attr_array[dst->attr_num++] = attr;
        if (kind == 44) {
            std::memcpy(value, src, 128);
            Put<void*>(value, 16, nullptr);
            Put<void*>(value, 32, nullptr);
            const void* data = At<const void*>(src, 16);
            const int32_t size = At<int32_t>(src, 24);
            void* copy = nullptr;
            if (size > 0 && data) {
                copy = CallocCopy(data, static_cast<size_t>(size));
                if (!copy) return Fail("Failed to malloc pDstFeat->data!!!");
                Put<void*>(value, 16, copy);
            }
            if (const char* version = At<const char*>(src, 32)) {
                const size_t len = std::strlen(version) + 1;
                void* v = CallocCopy(version, len);
                if (!v) return Fail("Failed to malloc pDstFeat->version!!!");
                Put<void*>(value, 32, v);
            }
            char line[200];
            std::snprintf(line, sizeof line,
                          "Per frame cfg detect obj : add obj attr feature CID:%d ObjId:%d srcFeat "
                          "ptr:%p size:%d dstFeat ptr:%p size:%d",
                          static_cast<int32_t>(picture->camera_id), det->id, data, size, copy,
                          size);
            IDS_LOG(INFO) << line;
            continue;
        }
        Put<uint32_t>(value, 0, 128);
        Put<uint32_t>(value, 4, 165);
        Put<int32_t>(value, 16, At<int32_t>(src, 16));
        IDS_LOG(INFO) << "Per frame cfg detect obj : obj attr prompt : sample_type ="
                      << At<int32_t>(src, 16);
        const void* outline = At<const void*>(src, 8);
        const void* points = outline ? At<const void*>(outline, 8) : nullptr;
        const int32_t n = outline ? At<int32_t>(outline, 16) : 0;
        if (!outline || !points || n <= 0) {
            IDS_LOG(INFO) << "Per frame cfg detect obj : obj attr prompt : no outline";
            continue;
        }
        IDS_LOG(INFO) << "Per frame cfg detect obj : obj attr prompt : outline point_num =" << n;
        void* o = Calloc(64);
        if (!o) return Fail("Failed to malloc outline!!!");
        Put<void*>(value, 8, o);
        auto* pts = static_cast<int16_t*>(CallocCopy(points, static_cast<size_t>(n) * 4));
        if (!pts) return Fail("Failed to malloc outline points!!!");
        Put<void*>(o, 8, pts);
        Put<int32_t>(o, 16, n);
        if (m_cus_create.support_rel_coordinate == 1) {
            for (int32_t j = 0; j < n; ++j) {
                ScalePointToFrame(pts + 2 * j, picture->width, picture->height);
                IDS_LOG(INFO) << "Per frame cfg detect obj : obj attr prompt : outline point [" << j
                              << "] =" << pts[2 * j] << pts[2 * j + 1];
            }
        }
    }
    return zvpipe::OkStatus;
}

}  // namespace zvai
