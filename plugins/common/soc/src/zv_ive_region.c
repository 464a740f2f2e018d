/* IVE region, background-model and geometry wrappers: connected components with selection of
 * the largest regions, the GMM2 background model, perspective transform of rois and batched
 * resize with its assist-buffer size. */
#define _GNU_SOURCE
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "platform/soc/ss_mpi_sys.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/os/zvivs_sdk_debug.h"
#include "plugins/common/soc/src/zv_ive_internal.h"
#include "plugins/common/soc/src/zv_soc_print.h"
#include "plugins/common/soc/zv_ive.h"

/* Runs four kinds of job on the IVE hardware: connected-component labelling, background modelling,
   perspective transform and resize. Each wrapper checks its arguments, turns the caller's pictures
   into ot_svp_img descriptors through small helpers, fills a control structure, submits the job
   and then queries the returned handle. Buffers travel as a pair of addresses, the virtual one for
   the CPU and the physical one for the hardware. No state is kept between calls. The sizing
   function at the end only does arithmetic and submits nothing, so it can be called first to learn
   how much assist memory a resize needs. */
static void oneplane(ot_svp_img* im, uint64_t va, uint64_t pa, int32_t stride, int32_t w, int32_t h,
                     int32_t type) {
    memset(im, 0, sizeof(*im));
    im->virt_addr[0] = va;
    im->phys_addr[0] = pa;
    im->stride[0] = (uint32_t)stride;
    im->width = (uint32_t)w;
    im->height = (uint32_t)h;
    im->type = type;
}

/* The descriptor is zeroed on the way, so planes 1 and 2 end up as zero. A caller with a chroma
   plane must fill plane 1 after this call, as persp_trans_ive_interf does; filled earlier, it
   would be wiped. */
static void picPlane(ot_svp_img* im, const zvivs_pic_t* p, int32_t type) {
    oneplane(im, (uint64_t)(uintptr_t)p->buffer_addr1.addr1, p->buffer_addr2.addr1,
             p->image_info.stride, p->image_info.width, p->image_info.height, type);
}

/* capCount works in both directions: on entry it is the capacity of out, on success it becomes the
   number of entries written. On a failure it keeps its old value. The hardware writes its region
   table into blob, and the CPU then picks the largest regions from there. dst0 and dst1 are
   ignored. */
int ccl_ive_interf(void* va, uint64_t pa, int stride, int connectivity, uint16_t step,
                   uint16_t initArea, void* dst0, void* dst1, int width, int height,
                   ZV_CCL_LABEL_INFO* out, int* capCount, const ZV_MEM_INFO* blob) {
    const char* name = "ccl_ive_interf";
    (void)dst0;
    (void)dst1;
    if (!out || !capCount || !blob) return ZVIVS_SDK_FAIL;
    ot_svp_img src;
    oneplane(&src, (uint64_t)(uintptr_t)va, pa, stride, width, height, OT_SVP_IMG_TYPE_U8C1);
    int chk = IveImageCheck(&src, 1, 64, 1280, 64, 720, 16, 2, name, __LINE__);
    if (chk != 0) {
        printf("%s %d error %0x!\n", name, __LINE__, (unsigned)chk);
        return chk;
    }
    /* The region table is read back as one ot_ive_ccblob, so a smaller block would be read past
       its end. */
    if (blob->size < sizeof(ot_ive_ccblob)) {
        printf(
            "%s %d blob_mem->u32Size must be more than sizoef(ot_ive_ccblob), current u32Size is "
            "%d, "
            "sizeof(ot_ive_ccblob) is %ld \n",
            name, __LINE__, (int)blob->size, (long)sizeof(ot_ive_ccblob));
        return ZVIVS_SDK_FAIL;
    }
    if (blob->virt_addr % 16 != 0) {
        printf("virt_addr not align %s %d error!\n", name, __LINE__);
        return ZVIVS_SDK_FAIL;
    }
    ot_ive_ccl_ctrl ctrl;
    /* Connectivity 4 becomes mode 0 and 8 becomes mode 1. Another value is refused here, before a
       job is submitted. */
    if (connectivity == 4)
        ctrl.mode = 0;
    else if (connectivity == 8)
        ctrl.mode = 1;
    else {
        printf("[%s %d] ccl_ive_interf connectivity %d error\n", name, __LINE__, connectivity);
        return ZVIVS_SDK_FAIL;
    }
    ctrl.init_area_thr = initArea;
    ctrl.step = step;
    ot_svp_mem_info mem = {blob->phys_addr, blob->virt_addr, blob->size};
    ot_ive_handle h;
    int32_t ret = ss_mpi_ive_ccl(&h, &src, &mem, &ctrl, 1);
    if (ret != 0) {
        printf("%s %d failed, error:0x%x\n", name, __LINE__, (unsigned)ret);
        return ret;
    }
    int32_t finish = 0;
    ret = ss_mpi_ive_query(h, &finish, 1);
    if (ret != 0) {
        printf("%s %d failed, error:0x%x\n", name, __LINE__, (unsigned)ret);
        return ret;
    }
    const ot_ive_ccblob* cc = (const ot_ive_ccblob*)(uintptr_t)blob->virt_addr;
    /* A capacity of zero or less skips the loop altogether and reports zero regions. */
    int cap = *capCount, filled = 0;
    for (int i = 0; i < OT_IVE_MAX_REGION_NUM && cap > 0; i++) {
        const ot_ive_region* r = &cc->region[i];
        /* An entry with area 0 holds no region. Such entries can lie between used ones, so the
           scan goes on instead of stopping. */
        if (r->area == 0) continue;
        int slot = -1;
        /* Fills the free slots first, then lets a larger region replace the smallest one kept.
           With capacity 2 and areas 5, 9, 7, 3 the slots go 5, then 5 and 9, then 7 and 9, and 3
           is dropped. The result is therefore not sorted by area, and on a tie the earlier region
           stays. */
        if (filled < cap) {
            slot = filled++;
        } else {
            int smallest = 0;
            for (int k = 1; k < filled; k++)
                if (out[k].area < out[smallest].area) smallest = k;
            if (r->area > out[smallest].area) slot = smallest;
        }
        if (slot < 0) continue;
        /* The label is the region's place in the hardware table plus one, so it does not follow
           the slot in out and is at least 1. */
        out[slot].label = i + 1;
        out[slot].left = r->left;
        out[slot].top = r->top;
        out[slot].right = r->right;
        out[slot].bottom = r->bottom;
        out[slot].area = r->area;
    }
    *capCount = filled;
    return 0;
}

/* Turns a non-zero wait result into ZVIVS_SDK_FAIL, so callers do not see the driver's own code.
   The message is printed only when the print level is not 0. */
static int waitWithRetry(ot_ive_handle h, const char* what) {
    if (zv_ive_wait(h) != 0) {
        if (zv_soc_print_level() != 0) ZV_SOC_ERR("%s", what);
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}

/* Updates the background model held in model with one source frame. All five pictures must pass
   the same size check, 64 to 1280 wide and 64 to 720 high, and factor is the one picture with
   16-bit pixels. A failed check returns the checker's code, while a failed submit or wait returns
   ZVIVS_SDK_FAIL. */
int gmm2_ive_interf(const zvivs_pic_t* src, const zvivs_pic_t* factor, const zvivs_pic_t* fg,
                    const zvivs_pic_t* bg, const zvivs_pic_t* matchModel, const ZV_MEM_INFO* model,
                    const struct zvivs_alg_utils_gmm2_ive_param_tag* param) {
    const char* name = "gmm2_ive_interf";
    if (!src || !factor || !fg || !bg || !matchModel || !model || !param) return ZVIVS_SDK_FAIL;
    ot_svp_img im[5];
    picPlane(&im[0], src, OT_SVP_IMG_TYPE_U8C1);
    picPlane(&im[1], factor, OT_SVP_IMG_TYPE_U16C1);
    picPlane(&im[2], fg, OT_SVP_IMG_TYPE_U8C1);
    picPlane(&im[3], bg, OT_SVP_IMG_TYPE_U8C1);
    picPlane(&im[4], matchModel, OT_SVP_IMG_TYPE_U8C1);
    for (int i = 0; i < 5; i++) {
        int chk = IveImageCheck(&im[i], 1, 64, 1280, 64, 720, 16, 2, name, __LINE__);
        if (chk != 0) {
            printf("[%s %d] error %0x!\n", name, __LINE__, (unsigned)chk);
            return chk;
        }
    }
    ot_ive_gmm2_ctrl ctrl;
    memset(&ctrl, 0, sizeof(ctrl));
    /* The first 20 bytes of both structures are taken to have the same layout, so a change to
       either one's leading fields must be matched in the other. The assignments below have to stay
       after this copy, or raw bytes could overwrite converted values. */
    memcpy(&ctrl, param, 20);
    ctrl.var_rate = param->var_rate;
    /* Keeps nine bits and shifts them up by seven, which multiplies by 128: 16 becomes 2048 and
       511 becomes 65408. Bits above the ninth are dropped, so 512 gives 0. */
    ctrl.max_var = (uint16_t)((param->max_var & 0x1FF) << 7);
    ctrl.min_var = (uint16_t)((param->min_var & 0x1FF) << 7);
    ctrl.glb_sns_factor = param->glb_sns_factor;
    ctrl.model_num = param->model_num;
    ot_svp_mem_info mem = {model->phys_addr, model->virt_addr, model->size};
    ot_ive_handle h;
    int32_t ret = ss_mpi_ive_gmm2(&h, &im[0], &im[1], &im[2], &im[3], &im[4], &mem, &ctrl, 1);
    if (ret != 0) {
        if (zv_soc_print_level() != 0)
            ZV_SOC_ERR("[%s %d] ss_mpi_ive_gmm2 failed, ERROR:0x%x", name, __LINE__, (unsigned)ret);
        return ZVIVS_SDK_FAIL;
    }
    return waitWithRetry(h, "ss_mpi_ive_query failed");
}

/* Float to u14.2: round half away from zero; negative gives 0; above 65535 keeps the low bits. */
static uint16_t toQ2(float v) {
    double q = (double)v * 4.0;
    /* Written as a negated test so that NaN, for which each comparison is false, also gives 0. */
    if (!(q > 0.0)) return 0;
    double r = floor(q + 0.5);
    /* Reduces large finite values before the cast, because converting a double that does not fit
       the integer type is undefined. Smaller ones are cut by the mask below: 20000.0 gives 80000,
       which is stored as 14464. */
    if (r >= 4294967296.0) r = fmod(r, 65536.0);
    return (uint16_t)((uint64_t)r & 0xFFFFu);
}

/* Warps roiNum regions out of each of srcNum pictures, one hardware job per picture. rects and dst
   are flat arrays in which region i of picture k sits at k * roiNum + i, so both need srcNum *
   roiNum entries. Checks run inside the loop, so a bad entry for a later picture fails the call
   after earlier pictures have already been written. */
int persp_trans_ive_interf(const zvivs_pic_t* src, const ZV_RECT16* rects, int roiNum, int pairNum,
                           const zvivs_pic_t* dst, int srcNum, const ZV_POINT_PAIR_F* pairs,
                           int algMode, const ZV_POINT_MEM_INFO* pointMem) {
    const char* name = "persp_trans_ive_interf";
    if (algMode == 0) {
        if (pairNum < 2 || pairNum > 68) {
            ZV_SOC_DBG("ERROR: [%s %d] point_pair_num(%d) must be [%d, %d] for alg_mode %d", name,
                       __LINE__, pairNum, 2, 68, algMode);
            return ZVIVS_SDK_FAIL;
        }
    } else if (algMode == 1 || algMode == 2) {
        if (pairNum < 3 || pairNum > 68) {
            ZV_SOC_DBG("ERROR: [%s %d] point_pair_num(%d) must be [%d, %d] for alg_mode %d", name,
                       __LINE__, pairNum, 3, 68, algMode);
            return ZVIVS_SDK_FAIL;
        }
    } else {
        ZV_SOC_DBG("ERROR: [%s %d] persp_trans ctrl alg_mode param error,type=%d", name, __LINE__,
                   algMode);
        return ZVIVS_SDK_FAIL;
    }
    /* The upper bound matches the 64-entry arrays declared in the loop; raising it means enlarging
       those as well. */
    if (roiNum < 1 || roiNum > 64) {
        ZV_SOC_DBG("ERROR: [%s %d], ctrl.roi_num(%d) must be [1, 64]", name, __LINE__, roiNum);
        return ZVIVS_SDK_FAIL;
    }
    if (srcNum <= 0) return 0;
    if (!src || !rects || !dst || !pairs || !pointMem) return ZVIVS_SDK_FAIL;
    for (int k = 0; k < srcNum; k++) {
        const zvivs_pic_t* s = &src[k];
        if (s->image_info.width < 20 || s->image_info.width > 1920) {
            ZV_SOC_DBG("ERROR: [%s %d], imageSrc[%d].width=%d, must be [%d,%d]", name, __LINE__, k,
                       s->image_info.width, 20, 1920);
            return ZVIVS_SDK_FAIL;
        }
        if (s->image_info.height < 20 || s->image_info.height > 1080) {
            printf("ERROR: [%s %d], imageSrc[%d].height=%d, must be [%d, %d]\n", name, __LINE__, k,
                   s->image_info.height, 20, 1080);
            return ZVIVS_SDK_FAIL;
        }
        const ZV_RECT16* rk = &rects[k];
        if (rk->lr_x < rk->ul_x || rk->lr_y < rk->ul_y) {
            ZV_SOC_DBG("ERROR: [%s %d], rect[%d] (%d %d %d %d) is inverted", name, __LINE__, k,
                       rk->ul_x, rk->ul_y, rk->lr_x, rk->lr_y);
            return ZVIVS_SDK_FAIL;
        }
        ot_ive_rect_u32 rois[64];
        ot_svp_mem_info slices[64];
        ot_svp_img dimg[64];
        for (int i = 0; i < roiNum; i++) {
            int di = k * roiNum + i;
            const zvivs_pic_t* d = &dst[di];
            if (d->image_info.width < 20 || d->image_info.width > 256) {
                ZV_SOC_DBG("ERROR: [%s %d], imageDst[%d].width=%d, must be [%d, %d]", name,
                           __LINE__, di, d->image_info.width, 20, 256);
                return ZVIVS_SDK_FAIL;
            }
            if (d->image_info.height < 20 || d->image_info.height > 256) {
                ZV_SOC_DBG("ERROR: [%s %d], imageDst[%d].height=%d, must be [%d, %d]", name,
                           __LINE__, di, d->image_info.height, 20, 256);
                return ZVIVS_SDK_FAIL;
            }
            const ZV_RECT16* r = &rects[di];
            /* Rectangle corners are inclusive, hence the added one: ul_x 100 and lr_x 119 make a
               width of 20, the smallest allowed. */
            int rw = r->lr_x - r->ul_x + 1, rh = r->lr_y - r->ul_y + 1;
            if (rw < 20 || rw > 1024 || rh < 20 || rh > 1024 || r->ul_x < 0 || r->ul_y < 0) {
                ZV_SOC_DBG(
                    "ERROR: [%s %d], roi param ERROR:i = %d, roi[%d].width=%d, roi[%d].height=%d, "
                    "width must "
                    "be[%d, %d], height must be [%d, %d]",
                    name, __LINE__, i, i, rw, i, rh, 20, 1024, 20, 1024);
                return ZVIVS_SDK_FAIL;
            }
            rois[i].x = (uint32_t)r->ul_x;
            rois[i].y = (uint32_t)r->ul_y;
            rois[i].width = (uint32_t)rw;
            rois[i].height = (uint32_t)rh;
        }
        /* Splits the point memory evenly between the regions. A pair takes four 16-bit values, 8
           bytes, so 4096 bytes for 64 regions give slices of 64 bytes, room for 8 pairs. A
           remainder of the division stays unused. */
        uint32_t sliceSize = pointMem->size / (uint32_t)roiNum;
        if (sliceSize < (uint32_t)pairNum * 8u) {
            ZV_SOC_DBG("ERROR: [%s %d], point memory %u too small for %d rois of %d pairs", name,
                       __LINE__, pointMem->size, roiNum, pairNum);
            return ZVIVS_SDK_FAIL;
        }
        for (int i = 0; i < roiNum; i++) {
            uint16_t* p = (uint16_t*)(uintptr_t)(pointMem->virt_addr + (uint64_t)i * sliceSize);
            for (int j = 0; j < pairNum; j++) {
                p[j * 4 + 0] = toQ2(pairs[j].src_x);
                p[j * 4 + 1] = toQ2(pairs[j].src_y);
                p[j * 4 + 2] = toQ2(pairs[j].dst_x);
                p[j * 4 + 3] = toQ2(pairs[j].dst_y);
            }
            slices[i].phys_addr = pointMem->phys_addr + (uint64_t)i * sliceSize;
            slices[i].virt_addr = pointMem->virt_addr + (uint64_t)i * sliceSize;
            slices[i].size = sliceSize;
        }
        /* The points were written by the CPU, so they must leave its cache before the hardware
           reads the physical address. The flush therefore belongs between the loop above and the
           submit. */
        int32_t fr = ss_mpi_sys_flush_cache(pointMem->phys_addr,
                                            (void*)(uintptr_t)pointMem->virt_addr, pointMem->size);
        if (fr != 0) {
            if (zv_soc_print_level() != 0)
                ZV_SOC_ERR("[%s %d] failed, ERROR:0x%x", name, __LINE__, (unsigned)fr);
            return ZVIVS_SDK_FAIL;
        }
        ot_svp_img simg;
        int cs = s->image_info.color_space;
        if (cs == ZV_CS_GRAY) {
            picPlane(&simg, s, OT_SVP_IMG_TYPE_U8C1);
        } else if (cs == ZV_CS_NV21) {
            picPlane(&simg, s, OT_SVP_IMG_TYPE_YUV420SP);
            simg.virt_addr[1] = (uint64_t)(uintptr_t)s->buffer_addr1.addr2;
            simg.phys_addr[1] = s->buffer_addr2.addr2;
            simg.stride[1] = (uint32_t)s->image_info.uv_stride;
        } else {
            ZV_SOC_DBG("ERROR: [%s %d], PerspTransIVE colorspace [%d] not support?????", name,
                       __LINE__, cs);
            return ZVIVS_SDK_FAIL;
        }
        /* Destinations take their type from the source picture; their own color_space is not
           looked at. For NV21 the chroma plane is added after picPlane has cleared the descriptor. */
        for (int i = 0; i < roiNum; i++) {
            const zvivs_pic_t* d = &dst[k * roiNum + i];
            picPlane(&dimg[i], d, simg.type);
            if (cs == ZV_CS_NV21) {
                dimg[i].virt_addr[1] = (uint64_t)(uintptr_t)d->buffer_addr1.addr2;
                dimg[i].phys_addr[1] = d->buffer_addr2.addr2;
                dimg[i].stride[1] = (uint32_t)d->image_info.uv_stride;
            }
        }
        ot_ive_persp_trans_ctrl ctrl = {algMode, (uint32_t)roiNum, (uint16_t)pairNum};
        ot_ive_handle h = 0;
        int32_t ret = ss_mpi_ive_persp_trans(&h, &simg, rois, slices, dimg, &ctrl, 1);
        if (ret != 0) {
            if (zv_soc_print_level() != 0)
                ZV_SOC_ERR(
                    "ss_mpi_ive_persp_trans [%d] ERROR:%x handle %d cs %d src 0x%llx %u x %u s %u "
                    "dst 0x%llx %u x "
                    "%u s %u",
                    k, (unsigned)ret, (int)h, cs, (unsigned long long)simg.phys_addr[0], simg.width,
                    simg.height, simg.stride[0], (unsigned long long)dimg[0].phys_addr[0],
                    dimg[0].width, dimg[0].height, dimg[0].stride[0]);
            return ZVIVS_SDK_FAIL;
        }
        /* Waiting here finishes the job before the next pass writes to the same point memory. */
        if (waitWithRetry(h, "ss_mpi_svp_mau_query failed") != 0) return ZVIVS_SDK_FAIL;
    }
    return 0;
}

/* Fills all three plane addresses whatever the type is. The planes share the luma stride, except
   the chroma plane of a YUV420SP source, which takes uv_stride. */
static void resizeImage(ot_svp_img* im, const zvivs_pic_t* p, int32_t type, int isSrc) {
    memset(im, 0, sizeof(*im));
    im->virt_addr[0] = (uint64_t)(uintptr_t)p->buffer_addr1.addr1;
    im->virt_addr[1] = (uint64_t)(uintptr_t)p->buffer_addr1.addr2;
    im->virt_addr[2] = (uint64_t)(uintptr_t)p->buffer_addr1.addr3;
    im->phys_addr[0] = p->buffer_addr2.addr1;
    im->phys_addr[1] = p->buffer_addr2.addr2;
    im->phys_addr[2] = p->buffer_addr2.addr3;
    im->stride[0] = im->stride[1] = im->stride[2] = (uint32_t)p->image_info.stride;
    if (isSrc && type == OT_SVP_IMG_TYPE_YUV420SP)
        im->stride[1] = (uint32_t)p->image_info.uv_stride;
    im->width = (uint32_t)p->image_info.width;
    im->height = (uint32_t)p->image_info.height;
    im->type = type;
}

/* Resizes src[i] into dst[i] for count pairs. Mode 0 is the one accepted, and the assist memory is
   required even when count is zero. A count of zero or less then succeeds without a job. */
int resize_ive_interf(const zvivs_pic_t* src, const zvivs_pic_t* dst, int count,
                      const ZV_MEM_INFO* assist, int mode) {
    if (mode != 0) {
        ZV_SOC_ERR("reszie mode %d should be less than %d", mode, 1);
        return ZVIVS_SDK_FAIL;
    }
    if (!assist) {
        ZV_SOC_ERR("mem_info should be none");
        return ZVIVS_SDK_FAIL;
    }
    if (count <= 0) return 0;
    if (!src || !dst) return ZVIVS_SDK_FAIL;
    ot_ive_handle h = 0;
    /* One job takes at most OT_IVE_RESIZE_MAX_NUM pictures, so longer lists are cut up. Were the
       limit 16, 40 pictures would go as 16, 16 and 8. */
    for (int base = 0; base < count; base += (int)OT_IVE_RESIZE_MAX_NUM) {
        int n =
            count - base < (int)OT_IVE_RESIZE_MAX_NUM ? count - base : (int)OT_IVE_RESIZE_MAX_NUM;
        ot_svp_img s[OT_IVE_RESIZE_MAX_NUM], d[OT_IVE_RESIZE_MAX_NUM];
        for (int i = 0; i < n; i++) {
            int cs = src[base + i].image_info.color_space;
            /* NV12 and NV21 differ only in the order of the chroma bytes, so one type serves both.
               The destination is described with the source's type. */
            int32_t type = cs == ZV_CS_GRAY                         ? OT_SVP_IMG_TYPE_U8C1
                           : (cs == ZV_CS_NV12 || cs == ZV_CS_NV21) ? OT_SVP_IMG_TYPE_YUV420SP
                                                                    : OT_SVP_IMG_TYPE_U8C3_PLANAR;
            resizeImage(&s[i], &src[base + i], type, 1);
            resizeImage(&d[i], &dst[base + i], type, 0);
        }
        ot_ive_resize_ctrl ctrl;
        memset(&ctrl, 0, sizeof(ctrl));
        ctrl.mode = 0;
        ctrl.mem.phys_addr = assist->phys_addr;
        ctrl.mem.virt_addr = assist->virt_addr;
        ctrl.mem.size = assist->size;
        ctrl.num = (uint16_t)n;
        int32_t ret = ss_mpi_ive_resize(&h, s, d, &ctrl, 0);
        if (ret != 0) {
            ZV_SOC_ERR("ss_mpi_ive_resize failed with errorno 0x%x", (unsigned)ret);
            return ret;
        }
    }
    /* Polls the handle of the last submit up to ten times. The first zero result ends the call
       with success, otherwise the last error code is returned. */
    int32_t q = 0;
    for (int tries = 0; tries < 10; tries++) {
        int32_t finish = 0;
        q = ss_mpi_ive_query(h, &finish, 1);
        if (q == 0) return 0;
    }
    ZV_SOC_ERR("ive resize timeout with errorno 0x%x", (unsigned)q);
    return q;
}

/* Gives the longest output tile along one axis, for source length a and output length b. Without
   shrinking it is a fixed 2030, or 2032 for an empty source. For 3840 to 1920: d = 2, e = 1920, r
   = 2, m = 112 and t = 960 + 56 = 1016. A result of 0 means that no tile can be formed. */
static uint32_t tileLength(uint32_t a, uint32_t b) {
    if (a <= b) return (a == 0 && b != 0) ? 2032 : 2030;
    if (b == 0) return 0;
    uint32_t d = (a + 2031) / 2032;
    uint32_t e = a / d;
    uint32_t r = (a + b - 1) / b;
    /* Room left in a 2032 span after one source piece. It cannot go negative: when the division
       leaves a remainder, e is at most 2031. */
    int32_t m = 2032 - (int32_t)e - (a % d != 0 ? 1 : 0);
    int32_t t = (int32_t)((b / d + (uint32_t)m / r) & ~1u);
    /* Too little room for even one more output step costs two. For 2032 to 1000, m is 0 and r is
       3, so t drops from 1000 to 998 and two tiles are needed. */
    if ((uint32_t)m < r) t -= 2;
    return t > 0 ? (uint32_t)t : 0;
}

/* Rounds up, and gives 0 for a zero tile length instead of dividing by it. */
static uint32_t tiles(uint32_t x, uint32_t t) {
    return t ? (x + t - 1) / t : 0;
}

/* Adds up 48 bytes per tile over all pairs. NV12 from 3840x2160 to 1920x1080 has tile lengths of
   1016 both ways, so 2 * (2 + 1) = 6 tiles and 288 bytes. Null arrays or a count of zero give 0,
   and a pair without a usable tile length adds nothing. */
uint32_t get_ive_assist_buf_size(const zvivs_pic_t* src, const zvivs_pic_t* dst, int count) {
    uint32_t size = 0;
    for (int i = 0; src && dst && i < count; i++) {
        uint32_t W = (uint32_t)dst[i].image_info.width, H = (uint32_t)dst[i].image_info.height;
        uint32_t tw = tileLength((uint32_t)src[i].image_info.width, W);
        uint32_t th = tileLength((uint32_t)src[i].image_info.height, H);
        if (tw == 0 || th == 0) continue;
        int cs = src[i].image_info.color_space;
        uint32_t n;
        /* Semi-planar chroma has half the rows but the same bytes per row, so only the height is
           halved. The last branch counts three full planes. */
        if (cs == ZV_CS_NV12 || cs == ZV_CS_NV21)
            n = tiles(W, tw) * (tiles(H, th) + tiles(H / 2, th));
        else if (cs == ZV_CS_GRAY)
            n = tiles(W, tw) * tiles(H, th);
        else
            n = 3 * tiles(W, tw) * tiles(H, th);
        size += 48u * n;
    }
    ZV_SOC_DBG("size:%d", (int)size);
    return size;
}
