// The result road: results lent to the host and taken back, the kept results of synchronous calls,
// and their serialisation into memory the host attached to each picture.
#include "plugins/ids/api/zvivs_ids_api.h"

namespace ids_api {

namespace {

const char* kNoInstance =
    "aiHndl is nullptr, you must using aiHndl after calling ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT "
    "successful!";

template <typename T>
T Get(const void* rec, size_t off) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(rec) + off, sizeof v);
    return v;
}
template <typename T>
void Put(void* rec, size_t off, T v) {
    std::memcpy(static_cast<uint8_t*>(rec) + off, &v, sizeof v);
}

void CountResults(void* const* results, uint32_t n, int32_t FrameStat::*counter) {
    IdsModule& m = Module();
    std::lock_guard<std::mutex> lock(m.debugMutex);
    for (uint32_t i = 0; i < n; ++i) {
        if (!results[i]) continue;
        m.frameInfos[Get<int32_t>(results[i], 48)].*counter += 1;
    }
}

// The frame memory of a picture, or null with the reason logged.
uint8_t* ExternMem(const IdsObj* obj, const zvivs_pic_v2_t* pic) {
    const void* cfg = Get<const void*>(pic, 400);
    void* const* common = cfg ? Get<void* const*>(cfg, 112) : nullptr;
    int32_t count = cfg ? Get<int32_t>(cfg, 120) : 0;
    if (!cfg)
        IDS_API_LOG(ERROR) << "per_frame_cfg is null! camera_id:" << pic->camera_id;
    else if (!common)
        IDS_API_LOG(ERROR) << "per_frame_cfg common_cfg is null! camera_id:" << pic->camera_id;
    for (int32_t i = 0; common && i < count; ++i) {
        const void* e = common[i];
        if (!e || Get<int32_t>(e, 4) != 4) continue;
        int32_t size = Get<int32_t>(e, 8);
        uint8_t* ptr = Get<uint8_t*>(e, 16);
        if (size < 0 || static_cast<uint32_t>(size) < obj->resultMemSize) {
            IDS_API_LOG(ERROR)
                << "per_frame_cfg frame_result_mem_info result_mem_size is error, size:" << size
                << ", camera_id:" << pic->camera_id;
            break;
        }
        IDS_API_LOG(INFO) << "per_frame_cfg frame_result_mem_info result_mem_size:" << size
                          << ", result_mem_ptr:" << static_cast<void*>(ptr)
                          << ", camera_id:" << pic->camera_id << ", frame_id:" << pic->index;
        if (ptr) return ptr;
        break;
    }
    IDS_API_LOG(ERROR)
        << "Get extern result mem failed, per_frame_cfg common_cfg[struct type] has no "
           "CFG_FRAME_RESULT_MEM or result_mem_size is error! camera_id:"
        << pic->camera_id;
    return nullptr;
}

// The memory of every picture, found before anything is written; false at the first picture
// without usable memory.
bool ZVIVS_IDS_GetSyncResultWithExternMem(const IdsObj* obj, uint32_t count,
                                          zvivs_pic_v2_t** pictures, uint8_t** mem) {
    for (uint32_t k = 0; k < count; ++k) {
        mem[k] = ExternMem(obj, pictures[k]);
        if (!mem[k]) return false;
    }
    return true;
}

void ZVIVS_IDS_SerializeFeatureAttr(uint8_t* q, const uint8_t* f, int32_t obj_idx, int32_t slot) {
    Put<uint32_t>(q, 0, 128);
    Put<uint32_t>(q, 4, 44);
    for (size_t off : {8, 12, 44, 48, 60}) Put<uint32_t>(q, off, Get<uint32_t>(f, off));
    std::memcpy(q + 52, f + 52, 8);
    int32_t size = Get<int32_t>(f, 24);
    const void* data = Get<const void*>(f, 16);
    Put<int32_t>(q, 24, size);
    Put<void*>(q, 16, nullptr);
    if (size >= 1 && size <= 4096 && data) {
        std::memcpy(q + 128, data, static_cast<size_t>(size));
        Put<void*>(q, 16, q + 128);
    } else {
        IDS_API_LOG(ERROR) << "error feature info, feature ptr:" << data
                           << ", feature_size:" << size;
        Put<int32_t>(q, 24, 0);
    }
    Put<void*>(q, 32, nullptr);
    const char* version = Get<const char*>(f, 32);
    if (version && *version) {
        size_t len = strnlen(version, 32);
        if (len <= 31) {
            std::memcpy(q + 4224, version, len + 1);
            Put<void*>(q, 32, q + 4224);
        } else {
            IDS_API_LOG(ERROR) << "error feature info, version len:" << std::strlen(version);
        }
    }
    IDS_API_LOG(INFO) << "Serialize result obj [" << obj_idx << "], attr [" << slot
                      << "], add feature:";
}

void ZVIVS_IDS_SerializeOdOcAttr(uint8_t* q, const uint8_t* t, int32_t obj_idx, int32_t slot) {
    Put<uint32_t>(q, 0, 128);
    Put<uint32_t>(q, 4, 132);
    Put<uint32_t>(q, 16, Get<uint32_t>(t, 16));
    Put<uint32_t>(q, 24, Get<uint32_t>(t, 24));
    int32_t len = Get<int32_t>(t, 20);
    const void* data = Get<const void*>(t, 8);
    Put<int32_t>(q, 20, len);
    Put<void*>(q, 8, nullptr);
    if (len >= 1 && len <= 4096 && data) {
        std::memcpy(q + 128, data, static_cast<size_t>(len));
        Put<void*>(q, 8, q + 128);
    } else {
        IDS_API_LOG(ERROR) << "error text info, feature ptr:" << data << ", feature_size:" << len;
        Put<int32_t>(q, 20, 0);
    }
    IDS_API_LOG(INFO) << "Serialize result obj [" << obj_idx << "], attr [" << slot
                      << "], add textInfo(OD/OC):";
}

}  // namespace

void ZVIVS_IDS_GetResultFromDetect(ivs_handle_t* h, uint32_t* n, void** dst, int32_t* drained) {
    zvai_interface_tag* ai = InstanceOf(h);
    if (!ai) {
        IDS_API_LOG(ERROR) << kNoInstance;
        // Nothing was fetched: report none rather than entries that were not filled.
        *n = 0;
        return;
    }
    void* local[kMaxBatch] = {};
    int32_t all = 0;
    if (*n > static_cast<uint32_t>(kMaxBatch)) *n = kMaxBatch;
    if (ai->GetDetectResult(ai, n, local, &all) != 0) *n = 0;
    if (*n > static_cast<uint32_t>(kMaxBatch)) *n = kMaxBatch;
    if (drained) *drained = all;
    IDS_API_LOG(INFO) << "Get result num:" << *n;
    for (uint32_t i = 0; i < *n; ++i) {
        dst[i] = local[i];
        if (!local[i]) continue;
        IDS_API_LOG(INFO) << "Get result[" << i << "], camera_id:" << Get<uint32_t>(local[i], 48)
                          << ", frame_id:" << Get<uint32_t>(local[i], 52)
                          << ", obj_nr:" << Get<int32_t>(local[i], 32)
                          << ", alert_nr:" << Get<int32_t>(local[i], 16);
    }
}

int32_t ZVIVS_IDS_GetResultsV2(ivs_handle_t* h, int32_t* nums, zvivs_vds_result_t** results,
                               int32_t* end) {
    IDS_API_LOG(INFO) << "Enter";
    if (!h) {
        IDS_API_LOG(ERROR) << "pItf"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    if (!nums || !results) {
        IDS_API_LOG(ERROR) << "pResultNum or pResult is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    IDS_API_LOG(INFO) << "Input result num:" << *nums;
    uint32_t n = static_cast<uint32_t>(*nums);
    if (*nums < 1 || *nums > kMaxBatch) {
        IDS_API_LOG(INFO) << "resCount:" << *nums;
        n = kMaxBatch;
    }
    int32_t drained = 0;
    ZVIVS_IDS_GetResultFromDetect(h, &n, reinterpret_cast<void**>(results), &drained);
    if (end) *end = drained;
    *nums = static_cast<int32_t>(n);
    CountResults(reinterpret_cast<void* const*>(results), n, &FrameStat::resultGot);
    IDS_API_LOG(INFO) << "Exit";
    IDS_API_LOG(INFO) << "Get result num:" << n;
    return 0;
}

int32_t ZVIVS_IDS_GetResults(ivs_handle_t* h, int32_t* nums, zvivs_vds_result_t*** results) {
    if (!h) {
        IDS_API_LOG(ERROR) << "pItf"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    IdsObj* obj = ObjOf(h);
    if (!obj || !nums || !results) {
        IDS_API_LOG(ERROR) << "pResultNum or pResult is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    IDS_API_LOG(INFO) << "Input result num:" << *nums;
    int32_t drained = 0;
    int32_t s = ZVIVS_IDS_GetResultsV2(
        h, nums, reinterpret_cast<zvivs_vds_result_t**>(obj->resultArray), &drained);
    if (s != 0) return s;
    *results = reinterpret_cast<zvivs_vds_result_t**>(obj->resultArray);
    IDS_API_LOG(INFO) << "Exit";
    IDS_API_LOG(INFO) << "Get result num:" << *nums;
    return 0;
}

int32_t ZVIVS_IDS_ReleaseResults(ivs_handle_t* h, int32_t count, zvivs_vds_result_t** results) {
    IDS_API_LOG(INFO) << "Enter";
    if (!h) {
        IDS_API_LOG(ERROR) << "pItf"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    IDS_API_LOG(INFO) << "Release result num:" << count;
    zvai_interface_tag* ai = InstanceOf(h);
    if (!ai) {
        IDS_API_LOG(ERROR) << kNoInstance;
        return ZVIVS_VDS_EPARAM;
    }
    if (count > 0 && !results) {
        IDS_API_LOG(ERROR) << "pResult is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    if (count > 0) {
        CountResults(reinterpret_cast<void* const*>(results), static_cast<uint32_t>(count),
                     &FrameStat::resultReleased);
    }
    for (int32_t i = 0; i < count; ++i) {
        void* r = results[i];
        if (!r) continue;
        IDS_API_LOG(INFO) << "Release result[" << i << "], camera_id:" << Get<uint32_t>(r, 48)
                          << ", frame_id:" << Get<uint32_t>(r, 52);
        ai->ReleaseDetectResult(ai, 1, reinterpret_cast<void**>(&results[i]));
    }
    IDS_API_LOG(INFO) << "Exit";
    return 0;
}

int32_t ZVIVS_IDS_ReleaseSyncResult(IdsObj* obj, zvai_interface_tag* ai) {
    if (!obj) {
        IDS_API_LOG(ERROR) << "pObj"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    if (!ai) {
        IDS_API_LOG(ERROR) << "aiHndl"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    int32_t n = obj->syncResNum;
    if (n > kMaxBatch) {
        IDS_API_LOG(ERROR) << "Sync result nums after release is:" << n;
        n = kMaxBatch;
    }
    IDS_API_LOG(INFO) << "Release sync result count:" << n;
    for (int32_t i = 0; i < n; ++i) {
        if (!obj->syncRes[i]) continue;
        int32_t s = ai->ReleaseDetectResult(ai, 1, &obj->syncRes[i]);
        if (s != 0) {
            IDS_API_LOG(ERROR) << "failed to release detect result!!!";
            return s;
        }
        obj->syncRes[i] = nullptr;
    }
    obj->syncResNum = 0;
    return 0;
}

void ZVIVS_IDS_SerializeResult(IdsObj* obj, uint32_t count, zvivs_pic_v2_t** pictures,
                               zvivs_vds_result_t*** pResult) {
    uint8_t* mem[kMaxBatch] = {};
    if (!ZVIVS_IDS_GetSyncResultWithExternMem(obj, count, pictures, mem)) {
        IDS_API_LOG(ERROR) << "Get per_frame_cfg common_cfg extern result memory failed.";
        *pResult = nullptr;
        return;
    }
    const uint32_t limit = obj->resultMemSize;
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t* m = mem[k];
        const uint8_t* r = static_cast<const uint8_t*>(obj->syncRes[k]);
        std::memset(m, 0, kResultHead);
        uint8_t* res = m + 2048;
        Put<uint32_t>(res, 0, 176);
        if (!r) continue;
        for (size_t off : {48, 52, 64, 68, 72}) Put<uint32_t>(res, off, Get<uint32_t>(r, off));
        if (Get<uint32_t>(r, 72) == 0) {
            const void* frame = Get<const void*>(r, 56);
            if (frame) {
                std::memcpy(m + 2224, frame, kPicBytes);
                Put<void*>(res, 56, m + 2224);
            }
        } else {
            IDS_API_LOG(WARN) << "not supported pframe_type:" << Get<uint32_t>(r, 72);
        }
        int32_t objs = Get<int32_t>(r, 32);
        const uint8_t* src_objs = Get<const uint8_t*>(r, 40);
        if (objs >= 1 && src_objs) {
            if (objs > kMaxObjects) {
                IDS_API_LOG(ERROR) << "SerializeResult offset is too large:" << objs << " objects,"
                                   << kMaxObjects << " kept";
                objs = kMaxObjects;
            }
            Put<int32_t>(res, 32, objs);
            Put<void*>(res, 40, m + 2760);
            uint32_t cursor = kResultHead;
            for (int32_t i = 0; i < objs; ++i) {
                uint8_t* o = m + 2760 + 216 * size_t(i);
                const uint8_t* so = src_objs + 216 * size_t(i);
                std::memcpy(o, so, 216);
                Put<int32_t>(o, 80, 0);
                std::memset(o + 88, 0, 16 * 8);
                int32_t attrs = Get<int32_t>(so, 80);
                if (attrs > 16) attrs = 16;
                bool feature = false, text = false;
                int32_t slot = 0;
                for (int32_t a = 0; a < attrs; ++a) {
                    const uint8_t* at = Get<const uint8_t*>(so, 88 + 8 * size_t(a));
                    if (!at) continue;
                    uint32_t type = Get<uint32_t>(at, 4);
                    uint32_t need = 0;
                    if (type == 44) {
                        if (feature) {
                            IDS_API_LOG(INFO) << "repeat add ZVIVS_OBJ_ATTR_FEATURE";
                            continue;
                        }
                        need = kFeatureRecBytes;
                    } else if (type == 131 || type == 132) {
                        if (text) {
                            IDS_API_LOG(INFO) << "repeat add ZVIVS_OBJ_OD/OC_ATTR_FEATURE";
                            continue;
                        }
                        need = kTextRecBytes;
                    } else {
                        IDS_API_LOG(INFO) << "not supported attrType:" << type;
                        continue;
                    }
                    // The cursor is checked before anything is written: nothing past the
                    // frame's memory size.
                    if (cursor + need > limit) {
                        IDS_API_LOG(ERROR)
                            << "SerializeResult offset is too large:" << cursor + need;
                        continue;
                    }
                    uint8_t* q = m + cursor;
                    if (type == 44) {
                        ZVIVS_IDS_SerializeFeatureAttr(q, at, i, slot);
                        feature = true;
                    } else {
                        ZVIVS_IDS_SerializeOdOcAttr(q, at, i, slot);
                        text = true;
                    }
                    Put<void*>(o, 88 + 8 * size_t(slot), q);
                    ++slot;
                    Put<int32_t>(o, 80, slot);
                    cursor += need;
                }
            }
        }
        if (Get<int32_t>(r, 16) != 0) IDS_API_LOG(WARN) << "not supported serialize alert info yet";
        IDS_API_LOG(INFO) << "SerializeResult obj_nr =" << Get<int32_t>(res, 32);
        Put<void*>(mem[0], 8 * size_t(k), res);
    }
    *pResult = count ? reinterpret_cast<zvivs_vds_result_t**>(mem[0]) : nullptr;
}

}  // namespace ids_api
