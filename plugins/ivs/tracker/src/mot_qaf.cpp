// Quality assessment of the faces in the tracker's output: up to ten faces of confirmed tracks a
// frame are scored by the "qaf_face" network; a face below 0.4 is output without its detection.
#include "plugins/ivs/tracker/src/mot_qaf.h"

#include <cstdio>
#include <cstring>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_reid.h"

namespace zvmot {

namespace {

// The cap is shared by three places: the length of the list, the test in selectInputs and the
// max_items given to the network. Raising it here moves all three together.
constexpr int32_t kMaxFaces = 10;
// Fixes the length of the type array in qaf_cfg_t; parseCustomParams refuses a longer label map
// before it copies anything.
constexpr int32_t MAX_CLASS_NUM = 32;

// Filled once from the network's graph while the filter is created. Scoring does not read it;
// QAF_Control hands out a pointer to it.
struct qaf_cfg_t {
    char version[128];
    int32_t classNum;
    int32_t type[MAX_CLASS_NUM];
};

// One selected face. image and mot_obj are borrowed from the caller of QAF_Process, so an entry
// means something only during the call that filled it; the next frame overwrites it from index 0.
struct vds_qaf_input_t {
    int32_t index;
    int32_t id;
    int32_t type, sub_type;
    int16_t rect[4];
    const zvivs_pic_t* image;
    mot_output_obj_t* mot_obj;
};

// Created from zeroed memory, and the code relies on that: a null cnn or list means the step was
// not reached, and a classNum of 0 means no label map has been read yet.
struct qaf_handle {
    ZVIVS_SDK_Utils_MemHndl mem;
    zv_nnx_cnn_t* cnn;
    qaf_cfg_t cfg;
    vds_qaf_input_t* list;
    int32_t count;
    int32_t is_mot_input;
};

// A key that is absent is only logged and leaves its field at zero, while a key of the wrong type
// or size fails the whole creation. A model without a label map is therefore still accepted.
int32_t parseCustomParams(zvop_graph_t graph, qaf_cfg_t* cfg) {
    if (!graph || !cfg) {
        MOT_LOGE("[QAF]: ERROR!!! hGraph(%p) is not created or pCfg(%p) is NULL!!\n",
                 static_cast<void*>(graph), static_cast<void*>(cfg));
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    zvop_nnx_value_t v;
    std::memset(&v, 0, sizeof(v));
    if (ZVOP_NNX_Graph_GetNodeValue(graph, "param_cfg", "/VERSION", &v) == 0) {
        if (v.type != ZVOP_ValueString) {
            MOT_LOGE("key %s data type:%d is not right, desired type is %d\n", "/VERSION", v.type,
                     ZVOP_ValueString);
            MOT_LOGE("%s return error! code:%d\n",
                     "get_value(hGraph, nodeName, \"/VERSION\", ZVOP_ValueString, pCfg->version)",
                     ZVIVS_ALG_RET_ERROR_INVALID_HANDLE);
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        // A version of 128 characters or more is cut to 127 and stays terminated; a null string
        // becomes an empty one.
        std::snprintf(cfg->version, sizeof(cfg->version), "%s", v.value.str ? v.value.str : "");
    } else {
        MOT_LOGI("can not find key(%s) value ,please check you code nodekey name!\n", "/VERSION");
    }
    // The same variable serves both lookups, so it is cleared to keep the string of the first from
    // being taken for the array of the second.
    std::memset(&v, 0, sizeof(v));
    if (ZVOP_NNX_Graph_GetNodeValue(graph, "param_cfg", "/LABEL_MAP", &v) == 0) {
        const char* call =
            "get_value(hGraph, nodeName, \"/LABEL_MAP\", ZVOP_ValueArrayInt, "
            "&pCfg->type[0], &pCfg->classNum)";
        if (v.type != ZVOP_ValueArrayInt) {
            MOT_LOGE("key %s data type:%d is not right, desired type is %d\n", "/LABEL_MAP", v.type,
                     ZVOP_ValueArrayInt);
            MOT_LOGE("%s return error! code:%d\n", call, ZVIVS_ALG_RET_ERROR_INVALID_HANDLE);
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        const int32_t n = static_cast<int32_t>(v.num);
        // This test has to come before the copy, since type has room for 32 entries: a map of 33
        // is refused, one of 32 just fits.
        if (n > MAX_CLASS_NUM) {
            MOT_LOGE("key %s get array size num %d > MAX_CLASS_NUM(%d)  error\n", "/LABEL_MAP", n,
                     MAX_CLASS_NUM);
            MOT_LOGE("%s return error! code:%d\n", call, ZVIVS_ALG_RET_ERROR_INVALID_HANDLE);
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        // A count of 0 accepts whatever length the graph gives. A count already set acts as an
        // expected length, so 3 against a map of 4 entries is an error. QAF_Create passes a zeroed
        // record and so takes the first branch.
        if (cfg->classNum == 0) {
            cfg->classNum = n;
        } else if (cfg->classNum != n) {
            MOT_LOGE("key %s get array size num(%d) != verifyArrayLen(%d) error\n", "/LABEL_MAP", n,
                     cfg->classNum);
            MOT_LOGE("%s return error! code:%d\n", call, ZVIVS_ALG_RET_ERROR_INVALID_HANDLE);
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        // With a null array the types stay zero although classNum already holds the length.
        for (int32_t i = 0; i < n && v.value.s32_array; ++i) cfg->type[i] = v.value.s32_array[i];
    } else {
        MOT_LOGI("can not find key(%s) value ,please check you code nodekey name!\n", "/LABEL_MAP");
    }
    return 0;
}

// The faces of the entries' minor objects that are worth judging, enlarged 1.5 times.
int32_t selectInputs(qaf_handle* q, const zvivs_pic_t* pic, mot_output_t* out) {
    // The list belongs to the handle and outlives the frame; without this reset, faces of the last
    // frame would be scored again through old object pointers.
    q->count = 0;
    const int32_t size[2] = {pic->image_info.width, pic->image_info.height};
    for (int32_t e = 0; e < out->obj_trk_num && out->obj_trk; ++e) {
        const mot_output_slot_t& s = out->obj_trk[e];
        for (int32_t k = 0; k < s.sec_obj_num && s.sec_objs; ++k) {
            mot_output_obj_t* o = &s.sec_objs[k];
            // Faces are taken in the order of the entries, not by size. Once ten are held the
            // loops run on without adding, so an eleventh face is not scored and keeps its
            // detection.
            if (o->type != 6 || q->count >= kMaxFaces) continue;
            if (o->rect[0] == o->rect[2] || o->rect[1] == o->rect[3]) continue;
            // userdata is what forward clears on a low score, so an object without it has nothing
            // left to lose and would waste one of the ten places.
            if (o->state <= 1 || !o->userdata) continue;
            int16_t c[4];
            // Only 1 means that a usable rectangle is left; 0 stands for one that became empty at
            // the image border.
            if (ClipRectToImage(o->rect, c, size) != 1) continue;
            // The box grows around its centre by half of 1.5 times its size on each side. A face
            // at 100,50 to 180,150 has the centre 140,100 and half sizes 60 and 75, which gives
            // 80,25 to 200,175.
            const uint16_t cx = static_cast<uint16_t>((c[0] + c[2]) / 2);
            const uint16_t cy = static_cast<uint16_t>((c[1] + c[3]) / 2);
            const int32_t hw = static_cast<int32_t>((c[2] - c[0]) * 1.5 * 0.5);
            const int32_t hh = static_cast<int32_t>((c[3] - c[1]) * 1.5 * 0.5);
            vds_qaf_input_t& in = q->list[q->count];
            // The unsigned centre is promoted to int before the subtraction, so the result can go
            // below zero and be caught next. A face spanning 0 to 40 has centre 20 and half width
            // 30: -10 becomes 0.
            const int16_t x0 = static_cast<int16_t>(cx - hw), y0 = static_cast<int16_t>(cy - hh);
            in.rect[0] = x0 < 0 ? 0 : x0;
            in.rect[1] = y0 < 0 ? 0 : y0;
            // The far corner is held to the last pixel, not to the image size: in an image 1920
            // wide, both 1920 and 1930 become 1919.
            in.rect[2] = static_cast<int16_t>(cx + hw >= size[0] ? size[0] - 1 : cx + hw);
            in.rect[3] = static_cast<int16_t>(cy + hh >= size[1] ? size[1] - 1 : cy + hh);
            in.index = q->count;
            // The id is copied beside the pointer so that forward can tell whether the object
            // still is the one chosen here.
            in.id = o->obj_id;
            in.type = 6;
            in.sub_type = 0;
            in.image = pic;
            // Points straight into the caller's output, which is how the verdict reaches it; the
            // sec_objs arrays must stay in place until forward has returned.
            in.mot_obj = o;
            ++q->count;
        }
    }
    return 0;
}

// Runs the list through the network in batches and writes each verdict into the tracker's output
// at once. Ten faces with a batch of 4 run as 4, 4 and 2. If a later batch fails, the verdicts of
// the earlier ones stand and the remaining faces keep their detections.
int32_t forward(qaf_handle* q) {
    zv_nnx_cnn_t* c = q->cnn;
    if (!c || !c->images) return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    // The step cannot be zero, because network creation refuses a batch size below 1 for this
    // network.
    for (int32_t start = 0; start < q->count; start += c->batch) {
        const int32_t m = q->count - start < c->batch ? q->count - start : c->batch;
        for (int32_t j = 0; j < m; ++j) {
            const vds_qaf_input_t& in = q->list[start + j];
            // Slots keep their image from the previous batch or frame until they are needed again,
            // so the old one is destroyed here. Clearing the slot keeps a failed creation from
            // leaving a dead handle that would be destroyed twice.
            if (c->images[j]) {
                ZVOP_Image_Destroy(c->images[j]);
                c->images[j] = nullptr;
            }
            int32_t rc = ZVOP_Image_SmartCreate_FromZVivsPicImg(&c->images[j], in.image, 32);
            if (rc != 0) {
                MOT_LOGE("[qaf]create input image error!ret=%d\n", rc);
                return MOT_RET_FAIL;
            }
            ZVOP_Rect_t aligned{{0, 0}, {0, 0}};
            // The node may shift the rectangle to suit its preprocessing, so the region set below
            // comes from the aligned result and not from in.rect.
            if (AlignRectForNode(c->engine, c->input_node, &c->images[j], in.rect, &aligned) != 0) {
                MOT_LOGE("[od]zvivsRectToZvop failed!image:%dx%d, cs:%d, rect:%d_%d_%d_%d\n",
                         in.image->image_info.width, in.image->image_info.height,
                         static_cast<int32_t>(in.image->image_info.color_space), in.rect[0],
                         in.rect[1], in.rect[2], in.rect[3]);
                return MOT_RET_FAIL;
            }
            const int32_t roi[4] = {aligned.ul.x, aligned.ul.y, aligned.lr.x, aligned.lr.y};
            // The image wraps the whole picture; the region of interest is what narrows the
            // network's input to one face.
            rc = ZVOP_Image_SetROI(c->images[j], roi);
            if (rc != 0) {
                MOT_LOGE("[od]ZVOP_Image_SetROI failed!ret=%d\n", rc);
                return MOT_RET_FAIL;
            }
        }
        // Passing m instead of the full batch matters for the last round: slots from m upwards may
        // still hold images of an earlier, fuller batch.
        int32_t rc = ZVOP_NNX_Engine_SetInputImg(c->engine, c->in_names[0], c->images, m);
        if (rc != 0) {
            MOT_LOGE("ZVOP_NNX_Engine_SetInputImg error!ret=%d\n", rc);
            return MOT_RET_FAIL;
        }
        rc = ZVOP_NNX_Engine_Run(c->engine);
        if (rc != 0) {
            MOT_LOGE("ZVOP_NNX_Engine_Run error!ret=%d\n", rc);
            return MOT_RET_FAIL;
        }
        // The output matrix was bound once at creation, so it must be read again after every run,
        // before a row pointer is taken from it.
        rc = ZVOP_Matrix_Read(c->output);
        if (rc != 0) {
            MOT_LOGE("ZVOP_Matrix_Read fail! ret is %d!\n", rc);
            MOT_LOGE("get_qaf_model_output failed\n");
            return MOT_RET_FAIL;
        }
        // This size and the two steps below serve as checks on the output. They take no part in
        // addressing, which ZVOP_Matrix_Ptr2 does.
        const int32_t classes = ZVOP_Matrix_Size(c->output, 1);
        if (classes < 0) {
            MOT_LOGE("ZVOP_Matrix_Size fail! ret is %d!\n", classes);
            MOT_LOGE("get_qaf_model_output failed\n");
            return MOT_RET_FAIL;
        }
        const int strideC1 = ZVOP_Matrix_Stepi(c->output, 1);
        const int strideC3 = ZVOP_Matrix_Stepi(c->output, 3);
        if (strideC1 < 0 || strideC3 <= 0) {
            MOT_LOGE("ZVOP_Matrix_Stepi fail! strideC1 is %d, strideC3 is %d!\n", strideC1,
                     strideC3);
            MOT_LOGE("get_qaf_model_output failed\n");
            return MOT_RET_FAIL;
        }
        for (int32_t j = 0; j < m; ++j) {
            // Row j holds the result of image slot j, and therefore of list entry start + j. The
            // score used is the first value of the row.
            int32_t at[4] = {j, 0, 0, 0};
            const auto* row = static_cast<const float*>(ZVOP_Matrix_Ptr2(c->output, at));
            if (!row) {
                MOT_LOGE("ZVOP_Matrix_Ptr2 fail!!\n");
                MOT_LOGE("get_qaf_model_output failed\n");
                return MOT_RET_FAIL;
            }
            const vds_qaf_input_t& in = q->list[start + j];
            // A different id means that the object behind the pointer was replaced after the
            // selection. The score would then fall on the wrong face, so the object is left as it
            // is and the next row is taken.
            if (in.id != in.mot_obj->obj_id) {
                MOT_LOGE(
                    "==============error,vds_qaf_input id(%d) is not equal to mot_obj id(%d)\n",
                    in.id, in.mot_obj->obj_id);
                continue;
            }
            // The comparison is strict: 0.39 loses the detection, a score equal to 0.4f keeps it.
            // State and userdata change together, so that the object stays in the output under its
            // id but no longer refers to a detection.
            if (in.mot_obj->type == 6 && row[0] < 0.4f) {
                in.mot_obj->state = 3;
                in.mot_obj->userdata = nullptr;
            }
        }
    }
    return 0;
}

}  // namespace

// Builds the filter in the order of dependence: memory handle, filter record, network, label map
// from the network's graph, face list. The caller's pointer is written only after the last step
// has succeeded; on failure everything built so far is taken down and the pointer stays untouched.
int32_t QAF_Create(void** out, const void* create) {
    const auto* p = static_cast<const qaf_create_t*>(create);
    if (!out || !p) {
        MOT_LOGE("[QAF]: input param ppHandle(%p) or pParam(%p)is null!\n", static_cast<void*>(out),
                 create);
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    if (!p->platform) {
        MOT_LOGE("[QAF]: QAF Create param platform_config is NULL!\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    zvivs_mem_cfg_t cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.track = 1;
    std::snprintf(cfg.name, sizeof(cfg.name), "%s", "qaf");
    cfg.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
    ZVIVS_SDK_Utils_MemHndl mem = nullptr;
    if (ZVIVS_SDK_Utils_Mem_Create(&mem, &cfg) != 0 || !mem) {
        MOT_LOGE("ZVIVS_SDK_Utils_Mem_Create failed\n");
        return MOT_RET_FAIL;
    }
    auto* q = static_cast<qaf_handle*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, sizeof(qaf_handle)));
    if (!q) {
        MOT_LOGE("ZVIVS_SDK_Utils_Mem_CallocCpu alloc %ld bytes failed\n",
                 static_cast<long>(sizeof(qaf_handle)));
        if (ZVIVS_SDK_Utils_Mem_Delete(mem) != 0)
            MOT_LOGE("[QAF]: ZVIVS_SDK_Utils_Mem_Delete fail!\n");
        return MOT_RET_FAIL;
    }
    q->mem = mem;
    // Decides which arguments QAF_Process insists on.
    q->is_mot_input = p->is_mot_input;
    zv_nnx_cnn_prm_t cp;
    // Fields not set below must read as zero or null, since createNet treats a null name as a
    // request for its default.
    std::memset(&cp, 0, sizeof(cp));
    cp.size = static_cast<int32_t>(sizeof(cp));
    cp.max_items = kMaxFaces;
    cp.model_dir = p->model_path;
    cp.model_key = p->model_key;
    cp.platform = p->platform;
    // This name and the two node names replace the defaults of createNet, which belong to the
    // re-identification network.
    cp.model_name = "qaf_face";
    cp.input_node = "preproc";
    cp.output_node = "prob";
    // Selects the stricter handling in the shared network code: a batch size below 1 is an error,
    // and a release stops at its first failing step.
    cp.qaf = 1;
    int32_t rc = ZV_NNX_CNN_Create(&q->cnn, &cp);
    // The label map lives in the graph, so it can be read only once the network exists. A failure
    // is turned into rc to reach the common cleanup below.
    if (rc == 0 && parseCustomParams(q->cnn->graph, &q->cfg) != 0) {
        MOT_LOGE("parse_custom_params failed\n");
        MOT_LOGE("create net failed!!!\n");
        rc = MOT_RET_FAIL;
    }
    if (rc != 0) MOT_LOGE("create_cnn_engine failed, ret_code is %d\n", MOT_RET_FAIL);
    if (rc == 0) {
        q->list = static_cast<vds_qaf_input_t*>(
            ZVIVS_SDK_Utils_Mem_CallocCpu(mem, sizeof(vds_qaf_input_t) * kMaxFaces));
        if (!q->list) {
            MOT_LOGE("ZVIVS_SDK_Utils_Mem_CallocCpu alloc %d bytes failed\n",
                     static_cast<int32_t>(sizeof(vds_qaf_input_t) * kMaxFaces));
            rc = MOT_RET_FAIL;
        }
    }
    if (rc != 0) {
        // Set only if the network was created, because ZV_NNX_CNN_Create writes its output on
        // success alone. The list needs no freeing here: its allocation is the last step that can
        // fail, so on this path it is null.
        if (q->cnn) ZV_NNX_CNN_Release(q->cnn);
        if (ZVIVS_SDK_Utils_Mem_FreeCpu(mem, q) != 0)
            MOT_LOGE("ZVIVS_SDK_Utils_Mem_FreeCpu fail!\n");
        if (ZVIVS_SDK_Utils_Mem_Delete(mem) != 0) MOT_LOGE("ZVIVS_SDK_Utils_Mem_Delete fail!\n");
        return MOT_RET_FAIL;
    }
    *out = q;
    return 0;
}

// The meaning of prm depends on the command. A null prm is refused before the command is looked
// at, so an unknown command with a null prm reports the invalid handle and not the unsupported
// command.
int32_t QAF_Control(void* handle, int32_t cmd, void* prm) {
    if (!prm) {
        MOT_LOGE("Input is Null %s, %d\n", __FILE__, __LINE__);
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    if (cmd == 5) {
        auto* q = static_cast<qaf_handle*>(handle);
        if (!q) {
            MOT_LOGE("pHandle(%p) is NULL\n", handle);
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        // prm is treated as an array of at least two pointers and the second one is set. It points
        // into the filter's own record, so it is valid until QAF_Release and must not be freed.
        static_cast<void**>(prm)[1] = &q->cfg;
        return 0;
    }
    if (cmd == 3) {
        // Here prm points to a pointer to at least three integers, which are set to zero. The
        // handle is not used, and a null record is accepted and still returns 0.
        auto* rec = static_cast<int32_t*>(*static_cast<void**>(prm));
        if (rec) {
            rec[0] = 0;
            rec[1] = 0;
            rec[2] = 0;
            MOT_LOGI("qaf result count: %d\n", rec[0]);
        }
        return 0;
    }
    MOT_LOGE("Invalid cmd: %x\n", static_cast<uint32_t>(cmd));
    return ZVIVS_ALG_RET_ERROR_UNSUPPORTED_CMD;
}

// Works in place on the tracker's output. Only bad arguments give an error code: a missing image
// or a failed network run is logged and returns 0, so the frame goes on with its faces unfiltered.
int32_t QAF_Process(void* handle, const void* in, void* out, const void*) {
    auto* q = static_cast<qaf_handle*>(handle);
    const auto* pin = static_cast<const qaf_process_in_t*>(in);
    if (!q || !pin) {
        MOT_LOGE("input param is null!handle:%p, input:%p\n", handle, in);
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    // In this mode the result goes back through vds_mot_output, so a separate output is refused
    // instead of being left silently unfilled.
    if (q->is_mot_input && (out || !pin->vds_mot_output)) {
        MOT_LOGE("input param is null or output is not null!input->vds_mot_output:%p, output:%p\n",
                 static_cast<void*>(pin->vds_mot_output), out);
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    const auto* pic = static_cast<const zvivs_pic_t*>(pin->image);
    if (!pic) {
        MOT_LOGE("input param is null!input->image:%p, input->vds_mot_output:%p\n", pin->image,
                 static_cast<void*>(pin->vds_mot_output));
        MOT_LOGE("select_model_input_objs failed!\n");
        return 0;
    }
    selectInputs(q, pic, pin->vds_mot_output);
    // Frames without a suitable face skip the network entirely.
    if (q->count > 0 && forward(q) != 0) MOT_LOGE("ZVIVS_ALG_QA_Forward failed!\n");
    return 0;
}

int32_t QAF_Release(void* handle) {
    auto* q = static_cast<qaf_handle*>(handle);
    if (!q) {
        MOT_LOGE("[OC]: input param ppHandle(%p) null!\n", handle);
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    int32_t rc = 0;
    // The network goes first, and a failure ends the release with the filter record intact.
    // Because the network's release clears what it has already destroyed, another call can go on
    // from the failing step.
    if (q->cnn && (rc = ZV_NNX_CNN_Release(q->cnn)) != 0) {
        MOT_LOGE("QAF face model release failed!\n");
        return rc;
    }
    // Copied out because the record that holds it is freed before the memory handle is deleted.
    ZVIVS_SDK_Utils_MemHndl mem = q->mem;
    if (q->list && ZVIVS_SDK_Utils_Mem_FreeCpu(mem, q->list) != 0)
        MOT_LOGE("ZVIVS_SDK_Utils_Mem_FreeCpu fail!\n");
    if (ZVIVS_SDK_Utils_Mem_FreeCpu(mem, q) != 0) MOT_LOGE("ZVIVS_SDK_Utils_Mem_FreeCpu fail!\n");
    // Failures to free the two blocks are only logged; this last step alone decides the result
    // from here on.
    rc = ZVIVS_SDK_Utils_Mem_Delete(mem);
    if (rc != 0) {
        MOT_LOGE("ZVIVS_SDK_Utils_Mem_Delete fail!\n");
        return MOT_RET_FAIL;
    }
    return 0;
}

}  // namespace zvmot
