// The picture road: the pool of picture records, submission in both modes, the engine's release
// and process-done callbacks, and the per-frame result memory size.
#include "plugins/ids/api/zvivs_ids_api.h"

namespace ids_api {

namespace {

const char* kNoInstance =
    "aiHndl is nullptr, you must using aiHndl after calling ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT "
    "successful!!!";

int32_t AsyncDepth(zvai_interface_tag* ai) {
    int32_t depth = 0;
    if (Zvai().control(ai, zvai::ZVAI_CTRL_GET_ASYNC_DEPTH, &depth) != 0)
        IDS_API_LOG(ERROR) << "Failed to get async depth!";
    IDS_API_LOG(INFO) << "get async_depth:" << depth;
    return depth;
}

size_t PicIndex(const IdsObj* obj, const void* p) {
    return static_cast<size_t>(static_cast<const uint8_t*>(p) - obj->pPicImage) / kPicBytes;
}
bool IsPoolPic(const IdsObj* obj, const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return obj->pPicImage && b >= obj->pPicImage &&
           b < obj->pPicImage + size_t(obj->picCount) * kPicBytes &&
           (b - obj->pPicImage) % kPicBytes == 0;
}

// Takes back the records of a batch the engine did not keep.
void ReclaimPictures(IdsObj* obj, void* const* batch, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        if (!batch[i] || !IsPoolPic(obj, batch[i])) continue;
        if (TakeBack(obj->picLent.get(), PicIndex(obj, batch[i])))
            ZVIVS_SDK_Osa_QuePut(obj->qPicMgrQue, batch[i], ZVIVS_SDK_WAIT_FOREVER);
    }
}

int32_t FillBatch(IdsObj* obj, uint32_t n, zvivs_pic_v2_t** pictures, void** batch) {
    for (uint32_t i = 0; i < n; ++i) {
        if (ZVIVS_SDK_Osa_QueIsEmpty(obj->qPicMgrQue))
            IDS_API_LOG(WARN) << "qPicMgrQue is empty, expect numImage:" << n
                              << ", get numImage:" << i;
        void* rec = nullptr;
        if (ZVIVS_SDK_Osa_QueGet(obj->qPicMgrQue, &rec, ZVIVS_SDK_WAIT_FOREVER) != 0 || !rec) {
            IDS_API_LOG(ERROR) << "Failed to get pPicImage!!!";
            ReclaimPictures(obj, batch, i);
            return ZVIVS_VDS_ENOCHANNEL;
        }
        std::memcpy(rec, pictures[i], kPicBytes);
        static_cast<zvivs_pic_v2_t*>(rec)->byte_size = kPicBytes;
        Lend(obj->picLent.get(), PicIndex(obj, rec));
        batch[i] = rec;
    }
    return 0;
}

void SetupExtractFrames(IdsObj* obj, zvai_interface_tag* ai, uint32_t n,
                        zvivs_pic_v2_t** pictures) {
    if (obj->idsConf.extract_frame.empty() || obj->idsConf.extract_policy != 0) return;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t camera = pictures[i]->camera_id;
        if (!obj->extractFrameCameras.insert(camera).second) continue;
        for (const zvai::ExtractCfg& e : obj->idsConf.extract_frame) {
            if (!e.camera_ids.count(-1) && !e.camera_ids.count(camera)) continue;
            for (const std::string& op : e.op_types) {
                zvai::zvai_ctrl_extract_frame_tag rec{};
                rec.size = 64;
                rec.op_type = op.c_str();
                rec.camera_id = camera;
                rec.enable = 1;
                rec.in_cnt = e.in_cnt;
                rec.out_cnt = e.out_cnt;
                if (Zvai().control(ai, zvai::ZVAI_CTRL_SET_EXTRACT_FRAME_PARAM, &rec) != 0)
                    Logf(zvpipe::LogLevelOf::WARN, __func__, __LINE__,
                         "Failed to set op_type:%s, in:%d, out:%d, camera_id:%d!\n", op.c_str(),
                         e.in_cnt, e.out_cnt, camera);
            }
        }
    }
}

int32_t ZVIVS_IDS_ProcessImageMultiAsync(IdsObj* obj, zvai_interface_tag* ai, uint32_t n,
                                         zvivs_pic_v2_t** pictures) {
    void* batch[kMaxBatch] = {};
    int32_t status = FillBatch(obj, n, pictures, batch);
    if (status != 0) return status;
    status = ai->PutMultiImage(
        ai, n, const_cast<const zvvis_pic_v2_tag**>(reinterpret_cast<zvvis_pic_v2_tag**>(batch)));
    if (status != 0) {
        IDS_API_LOG(ERROR) << "Call Zvai PutMultiImage Fail, status =" << status;
        IDS_API_LOG(ERROR) << "Failed to process image async!!!";
        ReclaimPictures(obj, batch, n);
        return status;
    }
    IDS_API_LOG(INFO) << "Exit";
    return 0;
}

int32_t ZVIVS_IDS_ProcessImageMultiSync(IdsObj* obj, zvai_interface_tag* ai, uint32_t n,
                                        zvivs_pic_v2_t** pictures, zvivs_vds_result_t*** pResult) {
    if (!pResult) {
        IDS_API_LOG(ERROR) << "pResult"
                           << " is nullptr!!!";
        IDS_API_LOG(ERROR) << "Failed to process image sync!!!";
        return ZVIVS_VDS_EPARAM;
    }
    int32_t status = ZVIVS_IDS_ReleaseSyncResult(obj, ai);
    if (status != 0) {
        IDS_API_LOG(ERROR) << "Failed to release sync result!!!";
        IDS_API_LOG(ERROR) << "Failed to process image sync!!!";
        return status;
    }
    void* batch[kMaxBatch] = {};
    status = FillBatch(obj, n, pictures, batch);
    if (status != 0) {
        IDS_API_LOG(ERROR) << "Failed to process image sync!!!";
        return status;
    }
    uint32_t count = n;
    void* out[kMaxBatch] = {};
    status = ai->ProcessData(ai, &count, const_cast<const void**>(batch), out);
    if (status != 0 || count != n) {
        IDS_API_LOG(ERROR) << "Call Zvai ProcessData Fail, status =" << status
                           << ", numImage =" << count;
        IDS_API_LOG(ERROR) << "Failed to process image sync!!!";
        // Results of a short answer are not handed out; they go back to the engine.
        for (uint32_t i = 0; i < kMaxBatch && i < count; ++i)
            if (out[i]) ai->ReleaseDetectResult(ai, 1, &out[i]);
        ReclaimPictures(obj, batch, n);
        *pResult = nullptr;
        return status != 0 ? status : -2;
    }
    for (uint32_t i = 0; i < count; ++i) obj->syncRes[i] = out[i];
    obj->syncResNum = static_cast<int32_t>(count);
    if (ExternalResultMem(&obj->caps) == 2)
        ZVIVS_IDS_SerializeResult(obj, n, pictures, pResult);
    else
        *pResult = reinterpret_cast<zvivs_vds_result_t**>(obj->syncRes);
    IDS_API_LOG(INFO) << "Sync result num after getting result is:" << obj->syncResNum;
    return 0;
}

}  // namespace

int32_t AdmitInput(ivs_handle_t* h, const char* null_text, zvai_interface_tag** out_ai,
                   IdsObj** out_obj) {
    if (!h) {
        IDS_API_LOG(ERROR) << null_text;
        return ZVIVS_VDS_EPARAM;
    }
    zvai_interface_tag* ai = InstanceOf(h);
    if (!ai) {
        IDS_API_LOG(ERROR) << kNoInstance;
        return ZVIVS_VDS_EPARAM;
    }
    IdsObj* obj = ObjOf(h);
    if (!obj) {
        IDS_API_LOG(ERROR)
            << "pIdsObj is nullptr, please check whether create ids handle is correct!!!";
        return ZVIVS_VDS_EPARAM;
    }
    if (!obj->pipelineCreated) {
        IDS_API_LOG(ERROR) << "Input data before create alg's pipeline, please use "
                              "UpdateAlgorithmInfo interface first!!!";
        return ZVIVS_VDS_EPARAM;
    }
    if (!obj->enable) {
        IDS_API_LOG(ERROR)
            << "pObj is disabled, the input image won't pass to the underlined algorithm!!!";
        return ZVIVS_VDS_EDISABLED;
    }
    *out_ai = ai;
    *out_obj = obj;
    return 0;
}

int32_t ZVIVS_IDS_CreateFrameInQue(ivs_handle_t* h) {
    zvai_interface_tag* ai = InstanceOf(h);
    if (!ai) {
        IDS_API_LOG(ERROR) << kNoInstance;
        return ZVIVS_VDS_EPARAM;
    }
    IdsObj* obj = ObjOf(h);
    int32_t depth = AsyncDepth(ai);
    if (depth <= 0 || depth > kMaxBatch) {
        IDS_API_LOG(INFO) << "get async_depth:" << depth
                          << "invalid, use default max:" << kMaxBatch;
        depth = kMaxBatch;
    }
    uint32_t count = static_cast<uint32_t>(depth) * static_cast<uint32_t>(obj->caps.max_channel_nr);
    ZVIVS_SDK_Osa_QueAttr attr{};
    attr.capacity = count;
    std::snprintf(attr.name, sizeof attr.name, "%s", "FrameInQue");
    attr.debug = 1;
    ZVIVS_SDK_Osa_QueCreate(&obj->qPicMgrQue, &attr);
    obj->pPicImage = static_cast<uint8_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(obj->memHndl, size_t(count) * kPicBytes));
    if (!obj->pPicImage || !obj->qPicMgrQue) {
        IDS_API_LOG(ERROR) << "Failed to malloc pIdsObj->pPicImage!!!";
        return ZVIVS_VDS_EFAIL;
    }
    obj->picCount = count;
    obj->picLent.reset(new std::atomic<uint8_t>[count]());
    for (uint32_t i = 0; i < count; ++i) {
        if (ZVIVS_SDK_Osa_QuePut(obj->qPicMgrQue, obj->pPicImage + size_t(i) * kPicBytes,
                                 ZVIVS_SDK_WAIT_FOREVER) != 0) {
            IDS_API_LOG(ERROR) << "Failed to put ptr to pIdsObj->pPicImage[queIdx]";
            return ZVIVS_VDS_EFAIL;
        }
    }
    return 0;
}

int32_t ZVIVS_IDS_ProcessImageMulti(ivs_handle_t* h, uint32_t n, zvivs_pic_v2_t** pictures,
                                    zvivs_vds_result_t*** pResult) {
    zvai_interface_tag* ai = nullptr;
    IdsObj* obj = nullptr;
    if (!h) {
        IDS_API_LOG(ERROR) << "pItf"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    int32_t admitted = AdmitInput(h, nullptr, &ai, &obj);
    if (admitted != 0) return admitted;
    if (n > static_cast<uint32_t>(kMaxBatch)) {
        Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
             "Input numImage(%d) is bigger than the max value(%d)!!!", static_cast<int32_t>(n),
             kMaxBatch);
        return ZVIVS_VDS_EPARAM;
    }
    if (n && !pictures) {
        IDS_API_LOG(ERROR) << "pImage is nullptr!";
        return ZVIVS_VDS_EPARAM;
    }
    {
        IdsModule& m = Module();
        std::lock_guard<std::mutex> lock(m.debugMutex);
        for (uint32_t i = 0; i < n; ++i) {
            zvivs_pic_v2_t* p = pictures[i];
            if (!p) {
                IDS_API_LOG(ERROR) << "pImage [" << i << "] is nullptr!";
                return ZVIVS_VDS_EPARAM;
            }
            IDS_API_LOG(INFO) << "Input image[" << i << "], camera_id =" << p->camera_id
                              << ", frame_id =" << p->index << ", width =" << p->width
                              << ", height =" << p->height << ", stride =" << p->stride;
            FrameStat& st = m.frameInfos[p->camera_id];
            st.inputFrames += 1;
            st.frameWidth = static_cast<int32_t>(p->width);
            st.frameHeight = static_cast<int32_t>(p->height);
            st.cameraFps = static_cast<int32_t>(p->fps);
        }
    }
    std::lock_guard<std::mutex> lock(obj->mutex);
    SetupExtractFrames(obj, ai, n, pictures);
    if (obj->caps.schedule_mode == 1)
        return ZVIVS_IDS_ProcessImageMultiSync(obj, ai, n, pictures, pResult);
    return ZVIVS_IDS_ProcessImageMultiAsync(obj, ai, n, pictures);
}

int32_t ZVIVS_IDS_ReleaseImage(void* user, void* const* pictures, uint32_t count) {
    auto* obj = static_cast<IdsObj*>(user);
    IDS_API_LOG(INFO) << "Enter";
    IDS_API_LOG(INFO) << "Release frame num:" << count;
    if (!obj || (count && !pictures)) return ZVIVS_VDS_EPARAM;
    if (obj->caps.schedule_mode != 1 && obj->releaseImageCb.fn)
        reinterpret_cast<int32_t (*)(void*, void* const*, int32_t)>(obj->releaseImageCb.fn)(
            obj->releaseImageCb.user, pictures, count);
    for (uint32_t i = 0; i < count; ++i) {
        void* p = pictures[i];
        if (!p || !IsPoolPic(obj, p) || !TakeBack(obj->picLent.get(), PicIndex(obj, p))) continue;
        int32_t s = ZVIVS_SDK_Osa_QuePut(obj->qPicMgrQue, p, ZVIVS_SDK_WAIT_FOREVER);
        if (s != 0) {
            Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
                 "ReleaseImage Que Put failed, status:%d", s);
            return s;
        }
    }
    IDS_API_LOG(INFO) << "Exit";
    return 0;
}

void ZVIVS_IDS_ProcessDone(void* user, uint32_t count) {
    auto* obj = static_cast<IdsObj*>(user);
    IDS_API_LOG(INFO) << "Enter";
    IDS_API_LOG(INFO) << "Process done, result num:" << count;
    if (obj && obj->caps.schedule_mode != 1 && obj->processDoneCb.fn)
        reinterpret_cast<int32_t (*)(void*)>(obj->processDoneCb.fn)(obj->processDoneCb.user);
    IDS_API_LOG(INFO) << "Exit";
}

int32_t ZVIVS_IDS_GetFrameResultMemInfo(ivs_handle_t* h, void* memInfo) {
    if (!h || !memInfo) {
        Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
             "parameter pItf(%p) or pMemInfo(%p) is nullptr!!!", static_cast<void*>(h), memInfo);
        return ZVIVS_VDS_EPARAM;
    }
    IdsObj* obj = ObjOf(h);
    if (!obj) return ZVIVS_VDS_EPARAM;
    uint32_t size = 0;
    if (ExternalResultMem(&obj->caps) == 2)
        size = obj->resultMemSize;
    else
        IDS_API_LOG(ERROR) << "cap::external_result_mem is" << ExternalResultMem(&obj->caps)
                           << ", can't calc result_mem_size.";
    std::memcpy(static_cast<uint8_t*>(memInfo) + 8, &size, sizeof size);
    IDS_API_LOG(INFO) << "GetFrameResultMemInfo result_mem_size is" << size;
    return 0;
}

}  // namespace ids_api
