// The multi-data road: pooled input copies to the engine, results wrapped in pooled output records
// for the host, both handed back through their queues.
#include "plugins/ids/api/zvivs_ids_api.h"

namespace ids_api {

namespace {

const char* kNoInstance =
    "aiHndl is nullptr, you must using aiHndl after calling ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT "
    "successful!!!";

bool IsPoolRecord(const uint8_t* pool, uint32_t count, const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return pool && b >= pool && b < pool + size_t(count) * kMultiBytes &&
           (b - pool) % kMultiBytes == 0;
}
bool IsPoolInput(const IdsObj* obj, const void* p) {
    return IsPoolRecord(obj->pInputdata, obj->inputCount, p);
}
size_t InputIndex(const IdsObj* obj, const void* p) {
    return static_cast<size_t>(static_cast<const uint8_t*>(p) - obj->pInputdata) / kMultiBytes;
}
size_t OutputIndex(const IdsObj* obj, const void* p) {
    return static_cast<size_t>(static_cast<const uint8_t*>(p) - obj->pOutputData) / kMultiBytes;
}
void ReclaimInputs(IdsObj* obj, void* const* batch, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        if (!batch[i] || !IsPoolInput(obj, batch[i])) continue;
        if (TakeBack(obj->inputLent.get(), InputIndex(obj, batch[i])))
            ZVIVS_SDK_Osa_QuePut(obj->qInputMgrQue, batch[i], ZVIVS_SDK_WAIT_FOREVER);
    }
}

int32_t MakePool(IdsObj* obj, uint32_t count, const char* name, ZVIVS_SDK_Osa_QueHndl* q,
                 uint8_t** pool, const char* malloc_failed, const char* put_failed) {
    ZVIVS_SDK_Osa_QueAttr attr{};
    attr.capacity = count;
    std::snprintf(attr.name, sizeof attr.name, "%s", name);
    attr.debug = 1;
    ZVIVS_SDK_Osa_QueCreate(q, &attr);
    *pool = static_cast<uint8_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(obj->memHndl, size_t(count) * kMultiBytes));
    if (!*pool || !*q) {
        IDS_API_LOG(ERROR) << malloc_failed;
        return ZVIVS_VDS_EFAIL;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (ZVIVS_SDK_Osa_QuePut(*q, *pool + size_t(i) * kMultiBytes, ZVIVS_SDK_WAIT_FOREVER) !=
            0) {
            IDS_API_LOG(ERROR) << put_failed;
            return ZVIVS_VDS_EFAIL;
        }
    }
    return 0;
}

// Wraps n results in output records; on a failed take the results not wrapped go back.
int32_t WrapResults(IdsObj* obj, zvai_interface_tag* ai, uint32_t n, void** results,
                    void** outputs) {
    for (uint32_t i = 0; i < n; ++i) {
        void* rec = nullptr;
        if (ZVIVS_SDK_Osa_QueGet(obj->qOutputMgrQue, &rec, ZVIVS_SDK_WAIT_FOREVER) != 0 || !rec) {
            IDS_API_LOG(ERROR) << "Failed to get pOutput!!!";
            // The host is told of none: the records already filled go back to their queue.
            for (uint32_t j = 0; j < i; ++j) {
                std::memset(outputs[j], 0, kMultiBytes);
                TakeBack(obj->outputLent.get(), OutputIndex(obj, outputs[j]));
                ZVIVS_SDK_Osa_QuePut(obj->qOutputMgrQue, outputs[j], ZVIVS_SDK_WAIT_FOREVER);
                outputs[j] = nullptr;
            }
            for (uint32_t j = 0; j < n; ++j)
                if (results[j]) ai->ReleaseDetectResult(ai, 1, &results[j]);
            return ZVIVS_VDS_ENOCHANNEL;
        }
        std::memset(rec, 0, kMultiBytes);
        std::memcpy(static_cast<uint8_t*>(rec) + 8, &results[i], sizeof(void*));
        Lend(obj->outputLent.get(), OutputIndex(obj, rec));
        outputs[i] = rec;
    }
    return 0;
}

// The engine call of a synchronous multi-data batch: the results go to the host's output
// records and are kept until the next call.
int32_t ZVIVS_IDS_ProcessMultiDataSync(IdsObj* obj, zvai_interface_tag* ai, uint32_t count,
                                       void** batch, void** outputs) {
    uint32_t got = count;
    void* out[kMaxBatch] = {};
    int32_t s = ai->ProcessData(ai, &got, const_cast<const void**>(batch), out);
    obj->syncResNum = 0;
    if (s != 0 || got != count) {
        IDS_API_LOG(ERROR) << "Call Zvai ProcessData Fail, status =" << s << ", numInput =" << got;
        for (uint32_t i = 0; i < got && i < static_cast<uint32_t>(kMaxBatch); ++i)
            if (out[i]) ai->ReleaseDetectResult(ai, 1, &out[i]);
        ReclaimInputs(obj, batch, count);
        // A short answer with status 0 is still a failure: the caller gets fewer outputs.
        return s != 0 ? s : ZVIVS_VDS_EPARAM;
    }
    for (uint32_t j = 0; j < got; ++j) obj->syncRes[j] = out[j];
    s = WrapResults(obj, ai, got, out, outputs);
    if (s != 0) return s;
    obj->syncResNum += static_cast<int32_t>(got);
    IDS_API_LOG(DEBUG) << "syncRes nums after getting result is:" << obj->syncResNum;
    return 0;
}

}  // namespace

int32_t ZVIVS_IDS_CreateMultiDataQue(ivs_handle_t* h) {
    zvai_interface_tag* ai = InstanceOf(h);
    if (!ai) {
        IDS_API_LOG(ERROR) << kNoInstance;
        return ZVIVS_VDS_EPARAM;
    }
    IdsObj* obj = ObjOf(h);
    if (InputPicType(&obj->caps) != 2) return 0;
    int32_t depth = 0;
    if (Zvai().control(ai, zvai::ZVAI_CTRL_GET_ASYNC_DEPTH, &depth) != 0)
        IDS_API_LOG(ERROR) << "Failed to get async depth!";
    int64_t d = int64_t(depth) * obj->caps.max_channel_nr;
    if (d < 1 || d > kMaxBatch) {
        IDS_API_LOG(DEBUG) << "get async_depth:" << d << "invalid, use default max:" << kMaxBatch;
        d = kMaxBatch;
    }
    uint32_t count = static_cast<uint32_t>(d);
    obj->outputLent.reset(new std::atomic<uint8_t>[count]());
    int32_t s = MakePool(obj, count, "OutputDataQue", &obj->qOutputMgrQue, &obj->pOutputData,
                         "Failed to malloc pIdsObj->pOutputData!!!",
                         "Failed to put ptr to pIdsObj->qOutputMgrQue[queIdx]");
    if (s != 0) return s;
    obj->outputCount = count;
    // The output pool stays until the handle goes: its records are already in their queue.
    s = MakePool(obj, count, "InputDataQue", &obj->qInputMgrQue, &obj->pInputdata,
                 "Failed to malloc pIdsObj->pInputdata!!!",
                 "Failed to put ptr to pIdsObj->qInputMgrQue");
    if (s != 0) return s;
    obj->inputCount = count;
    obj->inputLent.reset(new std::atomic<uint8_t>[count]());
    return 0;
}

int32_t ZVIVS_IDS_ProcessMultiData(ivs_handle_t* h, int32_t n, void** inputs, void** outputs) {
    zvai_interface_tag* ai = nullptr;
    IdsObj* obj = nullptr;
    int32_t admitted = AdmitInput(h, "input parameter pItf is nullptr!!!", &ai, &obj);
    if (admitted != 0) return admitted;
    // Without multi-data input there are no pools to take from.
    if (InputPicType(&obj->caps) != 2 || !obj->qInputMgrQue) {
        IDS_API_LOG(ERROR) << "the handle takes no multi-data input (input_pic_type "
                           << InputPicType(&obj->caps) << ")";
        return ZVIVS_VDS_EPARAM;
    }
    std::lock_guard<std::mutex> lock(obj->mutex);
    const bool sync = obj->caps.schedule_mode == 1;
    if (sync) IDS_API_LOG(INFO) << "Enter SYNC mode!!!";
    // Every failure of a synchronous call ends with one line naming the call.
    auto fail = [sync](int32_t status) {
        if (sync) IDS_API_LOG(ERROR) << "Failed to process multi data sync!!!";
        return status;
    };
    if (!inputs) {
        IDS_API_LOG(ERROR) << "pInputData is nullptr!!!";
        return fail(ZVIVS_VDS_EPARAM);
    }
    if (sync && !outputs) {
        IDS_API_LOG(ERROR) << "pOutputData is nullptr!!!";
        return fail(ZVIVS_VDS_EPARAM);
    }
    uint32_t count = static_cast<uint32_t>(n);
    if (count > static_cast<uint32_t>(kMaxBatch)) {
        if (!sync) {
            IDS_API_LOG(ERROR) << "input num(" << n << ") is bigger than the Max value("
                               << kMaxBatch << ")";
            return ZVIVS_VDS_EPARAM;
        }
        IDS_API_LOG(WARN) << "image num(" << n << ") is bigger than the Max value(" << kMaxBatch
                          << ")";
        count = kMaxBatch;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!inputs[i]) {
            IDS_API_LOG(ERROR) << "pInputData [" << i << "] is nullptr!";
            return fail(ZVIVS_VDS_EPARAM);
        }
    }
    void* batch[kMaxBatch] = {};
    for (uint32_t i = 0; i < count; ++i) {
        if (ZVIVS_SDK_Osa_QueIsEmpty(obj->qInputMgrQue))
            IDS_API_LOG(WARN) << "qInputMgrQue is empty, expect num: " << count
                              << ", get num: " << i;
        void* rec = nullptr;
        if (ZVIVS_SDK_Osa_QueGet(obj->qInputMgrQue, &rec, ZVIVS_SDK_WAIT_FOREVER) != 0 || !rec) {
            IDS_API_LOG(ERROR) << (sync ? "Failed to get qInputMgrQue!!!"
                                        : "Failed to get pInput!!!");
            ReclaimInputs(obj, batch, i);
            return fail(ZVIVS_VDS_ENOCHANNEL);
        }
        std::memcpy(rec, inputs[i], kMultiBytes);
        uint32_t size = kMultiBytes;
        std::memcpy(rec, &size, sizeof size);
        Lend(obj->inputLent.get(), InputIndex(obj, rec));
        batch[i] = rec;
    }
    if (!sync) {
        int32_t s = ai->PutMultiData(ai, count, const_cast<const void**>(batch));
        if (s != 0) {
            IDS_API_LOG(ERROR) << "Call Zvai PutMultiData Fail, status =" << s;
            ReclaimInputs(obj, batch, count);
        }
        return s;
    }
    int32_t s = ZVIVS_IDS_ProcessMultiDataSync(obj, ai, count, batch, outputs);
    return s != 0 ? fail(s) : 0;
}

int32_t ZVIVS_IDS_ReleaseInput(void* user, void* inputs, uint32_t count) {
    auto* obj = static_cast<IdsObj*>(user);
    if (!obj || (count && !inputs)) return ZVIVS_VDS_EPARAM;
    void* const* arr = static_cast<void* const*>(inputs);
    if (obj->releaseMultiCb.fn)
        reinterpret_cast<int32_t (*)(void*, void* const*, int32_t)>(obj->releaseMultiCb.fn)(
            obj->releaseMultiCb.user, arr, count);
    for (uint32_t i = 0; i < count; ++i) {
        void* p = arr[i];
        if (!p || !IsPoolInput(obj, p) || !TakeBack(obj->inputLent.get(), InputIndex(obj, p)))
            continue;
        int32_t s = ZVIVS_SDK_Osa_QuePut(obj->qInputMgrQue, p, ZVIVS_SDK_WAIT_FOREVER);
        if (s != 0) {
            IDS_API_LOG(ERROR) << "ReleaseInput Que Put failed, status: " << s;
            return s;
        }
    }
    return 0;
}

int32_t ZVIVS_IDS_GetMultiResults(ivs_handle_t* h, int32_t* n, void** outputs, int32_t* drained) {
    if (!h) {
        IDS_API_LOG(ERROR) << "input parameter pItf is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    IdsObj* obj = ObjOf(h);
    if (!obj || !n || !outputs) {
        IDS_API_LOG(ERROR) << "pIdsObj, pResultNum or pOutputData is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    zvai_interface_tag* ai = InstanceOf(h);
    // Without multi-data input there are no output records to wrap results in.
    if (ai && !obj->qOutputMgrQue) {
        IDS_API_LOG(ERROR) << "the handle takes no multi-data input (input_pic_type "
                           << InputPicType(&obj->caps) << ")";
        *n = 0;
        return ZVIVS_VDS_EPARAM;
    }
    uint32_t want = (*n < 1 || *n > kMaxBatch) ? kMaxBatch : static_cast<uint32_t>(*n);
    void* local[kMaxBatch] = {};
    // Without an instance this logs why and delivers none.
    ZVIVS_IDS_GetResultFromDetect(h, &want, local, drained);
    *n = static_cast<int32_t>(want);
    if (want == 0) return 0;
    int32_t s = WrapResults(obj, ai, want, local, outputs);
    if (s != 0) *n = 0;
    return s;
}

int32_t ZVIVS_IDS_ReleaseMultiResults(ivs_handle_t* h, int32_t n, void** outputs) {
    if (!h) {
        IDS_API_LOG(ERROR) << "input parameter pItf is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    zvai_interface_tag* ai = InstanceOf(h);
    if (!ai) {
        IDS_API_LOG(ERROR) << "aiHndl is nullptr, you must using aiHndl after calling "
                              "ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT "
                              "successful!";
        return ZVIVS_VDS_EPARAM;
    }
    if (n <= 0) return 0;
    IdsObj* obj = ObjOf(h);
    if (!outputs || !obj || !obj->qOutputMgrQue) return ZVIVS_VDS_EPARAM;
    int32_t status = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* rec = static_cast<uint8_t*>(outputs[i]);
        if (!rec) continue;
        IDS_API_LOG(DEBUG) << "Release result count:" << n
                           << ", zvivs_output_t:" << static_cast<void*>(rec);
        // Only a record handed out and not yet given back returns to the queue: one given back
        // twice would sit there twice and go to two results at once, and one the handle never
        // made is none of its records.
        if (!IsPoolRecord(obj->pOutputData, obj->outputCount, rec) ||
            !TakeBack(obj->outputLent.get(), OutputIndex(obj, rec))) {
            IDS_API_LOG(ERROR) << "zvivs_output_t:" << static_cast<void*>(rec)
                               << " is no output record handed out, not released";
            status = ZVIVS_VDS_EPARAM;
            continue;
        }
        void* r = nullptr;
        std::memcpy(&r, rec + 8, sizeof r);
        if (r) ai->ReleaseDetectResult(ai, 1, &r);
        std::memset(rec + 8, 0, sizeof(void*));
        if (ZVIVS_SDK_Osa_QuePut(obj->qOutputMgrQue, rec, ZVIVS_SDK_WAIT_FOREVER) != 0) {
            IDS_API_LOG(ERROR) << "Failed to put ptr to pIdsObj->qOutputMgrQue[resIdx]";
            return ZVIVS_VDS_EFAIL;
        }
    }
    return status;
}

}  // namespace ids_api
