// Frame submission: the checks of a call and of each picture, the picture message and its records,
// the frame-information tree, the frame descriptors and the hand-over to the container, and the
// synchronous wait for the results.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_inner.h"

namespace {

constexpr uint32_t kRowCap = ZVIVS_MAX_CAMERAS;

// What one call keeps of its pictures besides the descriptors.
struct CallState {
    uint32_t counts[ZVIVS_IDS_MAX_CONTAINER_CHN];
    zvivs_pic_v2_t* hostPics[ZVIVS_IDS_MAX_CONTAINER_CHN][kRowCap];
    uint32_t ids[ZVIVS_MAX_CAMERAS];
    uint32_t idNr;
    bool submitted[ZVIVS_MAX_CAMERAS];
};

zvivs_sdk_frame_desc_t* rowOf(zvivs_ids_obj_t* obj, int32_t chn) {
    return obj->frame_desc + (size_t)chn * kRowCap;
}

void putBack(ZVIVS_SDK_Osa_QueHndl que, void* elem, const char* what) {
    if (!que || !elem) return;
    int32_t st = ZVIVS_SDK_Osa_QuePut(que, elem, ZVIVS_SDK_WAIT_FOREVER);
    if (st != 0) ZVIVS_IDS_ERR("put %s back failed, status:%d\n", what, st);
}

}  // namespace

extern "C" void ZVIVS_IDS_EraseFrameNode(zvivs_ids_obj_t* obj, uint32_t cameraId, uint32_t index,
                                         uint64_t addr1) {
    zvivs_ids_frame_node_t key;
    memset(&key, 0, sizeof(key));
    key.camera_id = cameraId;
    key.frame_index = index;
    key.addr1 = addr1;
    void* node = nullptr;
    ZVIVS_SDK_Osa_MutexLock(obj->frame_tree_lock);
    ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFind(obj->frame_tree, (uintptr_t)&key);
    if (n) {
        node = reinterpret_cast<void*>(n->key);
        ZVIVS_SDK_Utils_RbTreeErase(obj->frame_tree, n);
    }
    ZVIVS_SDK_Osa_MutexUnlock(obj->frame_tree_lock);
    putBack(obj->fq.rb_node.que, node, "rbtree node");
}

extern "C" void ZVIVS_IDS_PutFrameArena(zvivs_ids_obj_t* obj, zvivs_ids_pic_msg_t* msg) {
    if (!msg->ext.arena || !obj->arena_pool) return;
    int32_t st = ZVIVS_SDK_Utils_ArenaPool_Put(
        obj->arena_pool, static_cast<ZVIVS_SDK_Utils_ArenaHndl>(msg->ext.arena));
    if (st < 0)
        ZVIVS_IDS_ERR("Put CID:%d FID:%d arena handle(%p) to pool_handle(%p) failed! ret: %d\n",
                      (int)msg->v2.camera_id, (int)msg->v2.index, msg->ext.arena,
                      (void*)obj->arena_pool, st);
    msg->ext.arena = nullptr;
}

namespace {

// A frame that did not reach the container: everything it took goes back, and its picture to the
// host.
void returnFrame(zvivs_ids_obj_t* obj, const zvivs_sdk_frame_desc_t& d, zvivs_pic_v2_t* hostPic) {
    zvivs_ids_pic_msg_t* msg = nullptr;
    zvivs_ids_region_filter_t* region = nullptr;
    zvivs_ids_alg_comm_t* algComm = nullptr;
    zvivs_od_result_t* od = nullptr;
    zvivs_ids_in_ot_t* ot = nullptr;
    for (uint32_t k = 0; k < d.entryNum; ++k) {
        void* p = d.entries[k].data;
        switch (d.entries[k].type) {
            case ZVIVS_META_FRAME:
                msg = static_cast<zvivs_ids_pic_msg_t*>(p);
                break;
            case ZVIVS_META_REGION:
                region = static_cast<zvivs_ids_region_filter_t*>(p);
                break;
            case ZVIVS_META_ALG_COMMON:
                algComm = static_cast<zvivs_ids_alg_comm_t*>(p);
                break;
            case ZVIVS_META_OD_IVS_CNN:
                od = static_cast<zvivs_od_result_t*>(p);
                break;
            case ZVIVS_META_OT_IVS_CNN:
                ot = static_cast<zvivs_ids_in_ot_t*>(p);
                break;
            default:
                break;
        }
    }
    ZVIVS_IDS_ReturnFrameRecords(obj, region, algComm, od, ot);
    if (msg) {
        ZVIVS_IDS_EraseFrameNode(obj, msg->v2.camera_id, msg->v2.index,
                                 (uint64_t)(uintptr_t)msg->v2.buffer_addr1.addr1);
        ZVIVS_IDS_PutFrameArena(obj, msg);
        putBack(obj->fq.pic.que, msg, "picture message");
    }
    ZVIVS_IDS_Process_ReturnImage(obj, hostPic);
}

int32_t ZVIVS_IDS_Process_GetAndCheckIDSObj(ivs_handle_t* itf, zvivs_ids_obj_t** out, uint32_t n) {
    if (!itf) {
        ZVIVS_IDS_ERR("input parameter itf(%p) is invalid\n", (void*)itf);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(itf);
    if (!obj) {
        ZVIVS_IDS_ERR("pObj is NULL,  please check if create ids handle is correct\n");
        return ZVIVS_VDS_EPARAM;
    }
    // Read without the handle's lock, beside a disable on the configuration thread.
    if (!__atomic_load_n(&obj->enable, __ATOMIC_ACQUIRE)) {
        ZVIVS_IDS_ERR("pObj:%p is flawed!\n", (void*)obj);
        return ZVIVS_VDS_EDISABLED;
    }
    if (!obj->chn_added) {
        ZVIVS_IDS_ERR(
            "Input data before add container channel, please use UpdateAlgorithmInfo interface "
            "first!\n");
        return ZVIVS_VDS_ENOCHN;
    }
    if (!obj->container) {
        ZVIVS_IDS_ERR("vds pObj->pVDSContainerObj.pContainerObj(%p) may not created\n",
                      (void*)obj->container);
        return ZVIVS_VDS_EPARAM;
    }
    if (n == 0 || n > (uint32_t)obj->caps.max_channel_nr) {
        ZVIVS_IDS_ERR("input frame num(%d) is out of range:[%d, %d]\n", (int)n, 1,
                      obj->caps.max_channel_nr);
        return ZVIVS_VDS_EPARAM;
    }
    if (obj->caps.input_pic_type != 0) {
        ZVIVS_IDS_ERR("Input pic type(%d) invalid, should be %d.\n", obj->caps.input_pic_type, 0);
        return ZVIVS_VDS_EPARAM;
    }
    *out = obj;
    return 0;
}

int32_t ZVIVS_IDS_Process_ReleaseSyncResults(ivs_handle_t* itf, zvivs_ids_obj_t* obj) {
    if (!itf || !obj) {
        ZVIVS_IDS_ERR("parameter itf(%p) or pObj(%p) is null\n", (void*)itf, (void*)obj);
        return ZVIVS_VDS_EPARAM;
    }
    if (obj->caps.schedule_mode != ZVIVS_SCHEDULE_SYNC || obj->sync_nr < 1) return 0;
    int32_t st = ZVIVS_IDS_ReleaseResults(itf, obj->sync_nr, obj->sync_results);
    if (st != 0) {
        ZVIVS_IDS_ERR("Release sync results failed, error code=%d\n", st);
        return st;
    }
    obj->sync_nr = 0;
    memset(obj->sync_results, 0, sizeof(obj->sync_results));
    memset(obj->sync_pics, 0, sizeof(obj->sync_pics));
    return 0;
}

int32_t ZVIVS_IDS_Process_InsertImageToRBTree(zvivs_ids_obj_t* obj, zvivs_ids_pic_msg_t* msg) {
    if (ZVIVS_SDK_Osa_QueIsEmpty(obj->fq.rb_node.que))
        ZVIVS_IDS_INFO("ZVIVS IDS pObj->que.qRBTreeQue is empty!\n");
    void* elem = nullptr;
    int32_t st = ZVIVS_SDK_Osa_QueGet(obj->fq.rb_node.que, &elem, ZVIVS_SDK_WAIT_FOREVER);
    if (st != 0 || !elem) {
        ZVIVS_IDS_ERR("Get rbtree note failed, status:%d\n", st);
        return st != 0 ? st : ZVIVS_VDS_EFAIL;
    }
    auto* node = static_cast<zvivs_ids_frame_node_t*>(elem);
    memset(node, 0, sizeof(*node));
    node->camera_id = msg->v2.camera_id;
    node->frame_index = msg->v2.index;
    node->addr1 = (uint64_t)(uintptr_t)msg->v2.buffer_addr1.addr1;
    ZVIVS_SDK_Osa_MutexLock(obj->frame_tree_lock);
    st = ZVIVS_SDK_Utils_RbTreeInsert(obj->frame_tree, (uintptr_t)node, 0);
    ZVIVS_SDK_Osa_MutexUnlock(obj->frame_tree_lock);
    if (st != 0) {
        ZVIVS_IDS_ERR("Image Input Error return %d! cameral id %d, index %d, addr1 %p\n", st,
                      (int)node->camera_id, (int)node->frame_index, (void*)(uintptr_t)node->addr1);
        putBack(obj->fq.rb_node.que, node, "rbtree node");
    }
    return st;
}

struct FrameRecords {
    zvivs_ids_pic_msg_t* msg;
    zvivs_ids_region_filter_t* region;
    zvivs_ids_alg_comm_t* algComm;
    zvivs_od_result_t* od;
    zvivs_ids_in_ot_t* ot;
};

int32_t ZVIVS_IDS_Process_PreprocessInputImage(ivs_handle_t* itf, zvivs_pic_v2_t* pic,
                                               FrameRecords* out) {
    memset(out, 0, sizeof(*out));
    zvivs_ids_obj_t* obj = ZVIVS_IDS_ObjOfPicture(itf, pic);
    if (!obj) return ZVIVS_VDS_EPARAM;
    if (ZVIVS_SDK_Osa_QueIsEmpty(obj->fq.pic.que)) ZVIVS_IDS_ERR("qIDSPicQue is empty\n");
    void* elem = nullptr;
    int32_t st = ZVIVS_SDK_Osa_QueGet(obj->fq.pic.que, &elem, ZVIVS_SDK_WAIT_FOREVER);
    if (st != 0 || !elem) {
        ZVIVS_IDS_ERR("Get pic message queue failed with status:%d\n", st);
        return ZVIVS_VDS_EPARAM;
    }
    auto* msg = static_cast<zvivs_ids_pic_msg_t*>(elem);
    memset(msg, 0, sizeof(*msg));
    memcpy(&msg->v2, pic, sizeof(msg->v2));
    ZVIVS_IDS_ConvertPicV2ToPicV1(pic, &msg->v1);
    if (obj->arena_pool) {
        ZVIVS_SDK_Utils_ArenaHndl arena = nullptr;
        st = ZVIVS_SDK_Utils_ArenaPool_Get(obj->arena_pool, &arena);
        if (st < 0) {
            ZVIVS_IDS_ERR(
                "Get arena handle failed, arenaPoolHandle:%p pObj:%p CID:%d FID:%d status:%d\n",
                (void*)obj->arena_pool, (void*)obj, (int)pic->camera_id, (int)pic->index, st);
            arena = nullptr;
        }
        msg->ext.arena = arena;
    }
    msg->v1.priv = reinterpret_cast<int32_t*>(&msg->ext);
    msg->v2.pic_ext = &msg->ext;
    void* hostExt = pic->pic_ext;
    pic->pic_ext = &msg->ext;
    out->msg = msg;
    if (ZVIVS_IDS_Process_SetFilterInfo(itf, obj, pic, &out->region) != 0) {
        putBack(obj->fq.region.que, out->region, "region filter");
        out->region = nullptr;
    }
    auto* pfc = static_cast<const zvivs_vds_per_frame_cfg_t*>(pic->per_frame_cfg);
    st = 0;
    if (pfc) {
        if (pfc->type == ZVIVS_PER_FRAME_CFG_TYPE) {
            if (ZVIVS_IDS_Process_PreprocessImageFrameCfg(obj, msg, &out->algComm) != 0)
                out->algComm = nullptr;
        } else {
            ZVIVS_IDS_WARN("Unsupport frame cfg type %d\n", pfc->type);
        }
        if (obj->cfg.perframe_result_alg_mask > 0)
            st = ZVIVS_IDS_Process_PreprocessImageInAlgResult(obj, pic, &out->od, &out->ot);
    }
    if (st == 0) st = ZVIVS_IDS_Process_InsertImageToRBTree(obj, msg);
    pic->pic_ext = hostExt;
    if (st != 0) {
        ZVIVS_IDS_ReturnFrameRecords(obj, out->region, out->algComm, out->od, out->ot);
        ZVIVS_IDS_PutFrameArena(obj, msg);
        putBack(obj->fq.pic.que, msg, "picture message");
        memset(out, 0, sizeof(*out));
    }
    return st;
}

void ZVIVS_IDS_Process_PackUpData(zvivs_ids_obj_t* obj, const zvivs_pic_v2_t* pic,
                                  const FrameRecords& r, zvivs_sdk_frame_desc_t* row,
                                  uint32_t* count, const uint64_t mask[4]) {
    zvivs_sdk_frame_desc_t& d = row[*count];
    memset(&d, 0, sizeof(d));
    d.frameIdx = pic->index;
    d.batchIdx = obj->batch_counter;
    d.cameraId = pic->camera_id;
    d.algMask0 = mask[0];
    memcpy(d.algMask1, mask + 1, sizeof(d.algMask1));
    auto add = [&](uint32_t type, void* data) {
        if (!data) return;
        d.entries[d.entryNum].type = type;
        d.entries[d.entryNum].data = data;
        d.entryNum++;
    };
    add(ZVIVS_META_FRAME, r.msg);
    add(ZVIVS_META_FRAME_V2, &r.msg->v2);
    add(ZVIVS_META_REGION, r.region);
    add(ZVIVS_META_ALG_COMMON, r.algComm);
    add(ZVIVS_META_OD_IVS_CNN, r.od);
    add(ZVIVS_META_OT_IVS_CNN, r.ot);
    (*count)++;
}

// Packs the picture's descriptor into the row of the container channel that serves its camera.
int32_t ZVIVS_IDS_Process_PrepareFrameData(zvivs_ids_obj_t* obj, zvivs_pic_v2_t* pic,
                                           const FrameRecords& rec, CallState* cs,
                                           const uint64_t mask[4]) {
    int32_t row = -1;
    for (int32_t c = 0; c < obj->chn_nr && row < 0; ++c)
        if (ZVIVS_IDS_ChannelHasCamera(&obj->channels[c], (int32_t)pic->camera_id)) row = c;
    if (row < 0) {
        // Cannot happen after the channel check; the frame is given back rather than lost.
        zvivs_sdk_frame_desc_t d;
        uint32_t one = 0;
        ZVIVS_IDS_Process_PackUpData(obj, pic, rec, &d, &one, mask);
        returnFrame(obj, d, pic);
        return ZVIVS_VDS_EPARAM;
    }
    cs->hostPics[row][cs->counts[row]] = pic;
    ZVIVS_IDS_Process_PackUpData(obj, pic, rec, rowOf(obj, row), &cs->counts[row], mask);
    return 0;
}

int32_t ZVIVS_IDS_Process_PutData(zvivs_ids_obj_t* obj, CallState* cs, uint32_t submitted) {
    if ((int32_t)submitted <= 0) {
        ZVIVS_IDS_WARN("PutData error,validImgNum(%d)\n", (int)submitted);
        return 0;
    }
    for (int32_t c = 0; c < obj->chn_nr; ++c) {
        zvivs_sdk_frame_desc_t* row = rowOf(obj, c);
        for (uint32_t i = 0; i < cs->counts[c]; ++i) row[i].descNum = cs->counts[c];
        int32_t st = obj->container->PutData(obj->container, &obj->channels[c], cs->counts[c], row);
        if (st != 0) {
            ZVIVS_IDS_ERR("put data into container %p channel %p Failed!\n", (void*)obj->container,
                          (void*)&obj->channels[c]);
            // The rows not handed over are this call's still: their pictures go back to the host.
            for (int32_t k = c; k < obj->chn_nr; ++k)
                for (uint32_t i = 0; i < cs->counts[k]; ++i)
                    returnFrame(obj, rowOf(obj, k)[i], cs->hostPics[k][i]);
            return st;
        }
    }
    return 0;
}

int32_t ZVIVS_IDS_Process_PostProcess(ivs_handle_t* itf, uint32_t n, zvivs_pic_v2_t** pics,
                                      const CallState& cs, uint32_t submitted,
                                      zvivs_vds_result_t*** result) {
    if (!itf) {
        ZVIVS_IDS_ERR("parameter pInterface(%p) is invalid\n", (void*)itf);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(itf);
    if (!obj) {
        ZVIVS_IDS_ERR("parameter pObj(%p) is invalid\n", (void*)obj);
        return ZVIVS_VDS_EPARAM;
    }
    if (obj->caps.schedule_mode != ZVIVS_SCHEDULE_SYNC) return 0;
    int32_t st = 0;
    while ((uint32_t)obj->sync_nr < submitted) {
        // A post can be lost when the count stood at its maximum: the queue is asked after a
        // bounded wait as well.
        ZVIVS_SDK_Osa_SemPend(obj->sem, 100);
        int32_t want = (int32_t)submitted - obj->sync_nr;
        zvivs_vds_result_t** arr = nullptr;
        st = ZVIVS_IDS_GetResults(itf, &want, &arr);
        if (st < 0) continue;
        for (int32_t i = 0; i < want && obj->sync_nr < ZVIVS_MAX_CAMERAS; ++i) {
            obj->sync_results[obj->sync_nr] = arr[i];
            obj->sync_pics[obj->sync_nr] = arr[i]->image;
            obj->sync_nr++;
        }
    }
    *result = obj->sync_results;
    for (uint32_t i = 0; i < n && i < ZVIVS_MAX_CAMERAS; ++i) {
        zvivs_pic_v2_t* p = pics[i];
        if (!cs.submitted[i] || !p || !p->per_frame_cfg) continue;
        if (static_cast<const zvivs_vds_per_frame_cfg_t*>(p->per_frame_cfg)->last_frame != 1)
            continue;
        ZVIVS_IDS_WARN("camera id %d is last frame, flushing...\n", (int)p->camera_id);
        uint8_t cmd[128];
        memset(cmd, 0, sizeof(cmd));
        uint32_t words[5] = {128, 0x2006, 0, p->camera_id, 1};
        memcpy(cmd, words, sizeof(words));
        itf->common.UpdateAlgorithmInfo(&itf->common,
                                        reinterpret_cast<zvivs_vds_algorithm_t*>(cmd));
        ZVIVS_IDS_WARN("camera id %d is last frame, flush end\n", (int)p->camera_id);
    }
    return st;
}

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_CheckCameraIdDuplicates(uint32_t* ids, uint32_t* len, uint32_t capacity,
                                          const zvivs_pic_v2_t* pic) {
    if (!ids || !len || !pic) {
        ZVIVS_IDS_INFO("input parameter cameraID(%p) or/and size(%p) or/and pImage(%p) \n",
                       (void*)ids, (void*)len, (const void*)pic);
        return 0;
    }
    if (*len >= capacity) {
        ZVIVS_IDS_ERR("cameraID(%p) size(%d) must equal or less than capacity(%d) - 1\n",
                      (void*)ids, (int)*len, (int)capacity);
        *len = capacity - 1;
    }
    for (uint32_t i = 0; i < *len; ++i)
        if (ids[i] == pic->camera_id) {
            memset(ids, 0, sizeof(uint32_t) * capacity);
            ids[0] = pic->camera_id;
            *len = 1;
            return 1;
        }
    ids[(*len)++] = pic->camera_id;
    return 0;
}

int32_t ZVIVS_IDS_Process_CheckImageInfo(const zvivs_pic_v2_t* pic) {
    if (!pic) {
        ZVIVS_IDS_ERR("image is NULL, please check\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (!pic->buffer_addr1.addr1) {
        ZVIVS_IDS_ERR("buffer_addr1.addr1 is NULL, please check\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (!pic->buffer_addr2.addr1) {
        ZVIVS_IDS_ERR("buffer_addr2.addr1 is NULL, please check\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (pic->width < 1 || pic->width > 65536 || pic->height < 1 || pic->height > 65536 ||
        pic->stride <= 0 || pic->uv_stride > 65536 || pic->start_x < 0 || pic->start_x > 256 ||
        pic->start_y < 0 || pic->start_y > 256) {
        ZVIVS_IDS_ERR(
            "parameter error! image width or height is illegal!  width=%d height=%d stride = %d!\n",
            pic->width, pic->height, pic->stride);
        return ZVIVS_VDS_EPICSIZE;
    }
    if (pic->color_space != 0 && pic->color_space != 12 && pic->color_space != 15) {
        ZVIVS_IDS_ERR("Invalid image color space!\n");
        return ZVIVS_VDS_ECOLORSPACE;
    }
    return 0;
}

int32_t ZVIVS_IDS_Process_ReturnImage(zvivs_ids_obj_t* obj, zvivs_pic_v2_t* pic) {
    zvivs_release_image_fn fn = reinterpret_cast<zvivs_release_image_fn>(obj->cb_release.fn);
    if (fn && pic) {
        zvivs_pic_v2_t* one[1] = {pic};
        fn(obj->cb_release.user, one, 1);
    }
    return 0;
}

int32_t ZVIVS_IDS_ProcessImageMulti(ivs_handle_t* itf, uint32_t n, zvivs_pic_v2_t** pics,
                                    zvivs_vds_result_t*** result) {
    ZVIVS_IDS_INFO("Process IN with %d frame(s)\n", (int)n);
    if (!itf || n == 0 || !pics) {
        ZVIVS_IDS_ERR("input parameter itf(%p) or/and numImage(%d) or/and pImage(%p) is invalid\n",
                      (void*)itf, (int)n, (void*)pics);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_obj_t* obj = nullptr;
    int32_t st = ZVIVS_IDS_Process_GetAndCheckIDSObj(itf, &obj, n);
    if (st != 0) return st;
    if (obj->caps.schedule_mode == ZVIVS_SCHEDULE_SYNC && !result) {
        ZVIVS_IDS_ERR("parameter error! pResult should not be NULL in sync mode!\n");
        return ZVIVS_VDS_EPARAM;
    }
    CallState cs;
    memset(&cs, 0, sizeof(cs));
    ZVIVS_SDK_Osa_MutexLock(obj->lock);
    if ((st = ZVIVS_IDS_Process_ReleaseSyncResults(itf, obj)) != 0) {
        ZVIVS_SDK_Osa_MutexUnlock(obj->lock);
        return st;
    }
    uint32_t submitted = 0;
    for (uint32_t i = 0; i < n; ++i) {
        zvivs_pic_v2_t* pic = pics[i];
        int32_t repeat = 0;
        if ((obj->caps.source_mode != ZVIVS_SOURCE_PICTURE || n > 1) && pic)
            repeat = ZVIVS_IDS_CheckCameraIdDuplicates(cs.ids, &cs.idNr, ZVIVS_MAX_CAMERAS, pic);
        if (i % (uint32_t)obj->caps.batch_size == 0 || repeat == 1) obj->batch_counter++;
        if (ZVIVS_IDS_Process_CheckImageInfo(pic) != 0) {
            ZVIVS_IDS_Process_ReturnImage(obj, pic);
            continue;
        }
        uint64_t mask[4];
        memset(mask, 0, sizeof(mask));
        if ((st = ZVIVS_IDS_Process_CheckAndUpdateChannel(itf, pic, mask)) != 0) {
            ZVIVS_IDS_ERR("CID:%d FID:%d CheckAndUpdateChannel failed, ret:%d\n",
                          (int)pic->camera_id, (int)pic->index, st);
            ZVIVS_IDS_Process_ReturnImage(obj, pic);
            continue;
        }
        FrameRecords rec;
        if ((st = ZVIVS_IDS_Process_PreprocessInputImage(itf, pic, &rec)) != 0) {
            ZVIVS_IDS_ERR("CID:%d FID:%d PreprocessInputImage failed, ret:%d\n",
                          (int)pic->camera_id, (int)pic->index, st);
            ZVIVS_IDS_Process_ReturnImage(obj, pic);
            continue;
        }
        if (obj->debug_on == 1)
            ZVIVS_IDS_Debug_StatisticFrames(obj, pic->camera_id, pic->index, 19);
        if ((st = ZVIVS_IDS_Process_PrepareFrameData(obj, pic, rec, &cs, mask)) != 0) {
            ZVIVS_IDS_ERR("CID:%d FID:%d PrepareFrameData failed, ret=%d\n", (int)pic->camera_id,
                          (int)pic->index, st);
            continue;
        }
        cs.submitted[i] = true;
        submitted++;
    }
    if ((st = ZVIVS_IDS_Process_PutData(obj, &cs, submitted)) != 0) {
        ZVIVS_IDS_ERR("PutData failed, ret=%d\n", st);
        ZVIVS_SDK_Osa_MutexUnlock(obj->lock);
        return st;
    }
    ZVIVS_SDK_Osa_MutexUnlock(obj->lock);
    st = ZVIVS_IDS_Process_PostProcess(itf, n, pics, cs, submitted, result);
    if (st == 0) ZVIVS_IDS_INFO("Process OUT\n");
    return st;
}

}  // extern "C"
