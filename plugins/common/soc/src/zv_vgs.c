/* VGS scaling of whole pictures: every pair is validated first (all broken rules are reported),
 * then one job with one scale task per pair. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/soc/ss_mpi_sys.h"
#include "platform/soc/ss_mpi_vgs.h"
#include "plugins/common/os/zvivs_sdk_debug.h"
#include "plugins/common/soc/src/zv_soc_print.h"
#include "plugins/common/soc/zv_ive.h"

int Get_MPP_SDK_KO_Version(void) {
    ZV_SOC_ERR("###############################################!");
    ZV_SOC_ERR("\n ko\n");
    fflush(stdout);
    if (system("cat /proc/umap/sys") != 0) {
        /* the media driver's state file is absent off the chip; the version below still helps */
    }
    ot_mpp_version ver;
    memset(&ver, 0, sizeof(ver));
    ss_mpi_sys_get_version(&ver);
    ZV_SOC_ERR("libmpi.a's version %s!\n\n", ver.version);
    ZV_SOC_ERR("###############################################!");
    return 0;
}

static void checkPlane(const zvivs_pic_t* p, const char* label, void* va, uintptr_t pa, int first) {
    ot_sys_virt_mem_info info = {0, 0};
    int32_t ret = va ? ss_mpi_sys_get_virt_mem_info(va, &info) : ZVIVS_SDK_FAIL;
    if (ret != 0 || info.phys_addr != pa) {
        if (first) ZV_SOC_ERR("debug : ret = %d", ret);
        ZV_SOC_ERR("???? vir mem %p phy mem %p are not paired! %llu!", va, (void*)pa,
                   (unsigned long long)info.phys_addr);
        if (first) {
            ZV_SOC_ERR("%s %p frame_index %d", label, (const void*)p, (int)p->image_info.index);
            ZV_SOC_ERR("w h s uvs clor %d %d %d %d-%d", p->image_info.width, p->image_info.height,
                       p->image_info.stride, p->image_info.uv_stride, p->image_info.color_space);
            ZV_SOC_ERR("%p %p %p vs %p %p %p", p->buffer_addr1.addr1, p->buffer_addr1.addr2,
                       p->buffer_addr1.addr3, (void*)p->buffer_addr2.addr1,
                       (void*)p->buffer_addr2.addr2, (void*)p->buffer_addr2.addr3);
        } else {
            ZV_SOC_ERR("???? %p %p %p vs %p %p %p", p->buffer_addr1.addr1, p->buffer_addr1.addr2,
                       p->buffer_addr1.addr3, (void*)p->buffer_addr2.addr1,
                       (void*)p->buffer_addr2.addr2, (void*)p->buffer_addr2.addr3);
        }
    }
}

void check_pics(const zvivs_pic_t* pic, const char* label) {
    if (!pic) return;
    checkPlane(pic, label, pic->buffer_addr1.addr1, pic->buffer_addr2.addr1, 1);
    int cs = pic->image_info.color_space;
    if (cs == ZV_CS_NV21 || cs == ZV_CS_NV12)
        checkPlane(pic, label, pic->buffer_addr1.addr2, pic->buffer_addr2.addr2, 0);
}

static int validatePair(int i, const zvivs_pic_t* s, const zvivs_pic_t* d) {
    const zvivs_pic_info_t* si = &s->image_info;
    const zvivs_pic_info_t* di = &d->image_info;
    int ok = 1;
    if (!s->buffer_addr2.addr1 || !d->buffer_addr2.addr1) {
        ZV_SOC_DBG(
            "ImageResizeVGS imageSrc[%d].buffer_addr2.addr1:%p, imageDst[%d].buffer_addr2.addr1:%p",
            i, (void*)s->buffer_addr2.addr1, i, (void*)d->buffer_addr2.addr1);
        ok = 0;
    }
    if (si->color_space == ZV_CS_NV21) {
        if (!s->buffer_addr2.addr2 || !d->buffer_addr2.addr2) {
            ZV_SOC_DBG(
                "ImageResizeVGS imageSrc[%d].buffer_addr2.addr2:%p, "
                "imageDst[%d].buffer_addr2.addr2:%p",
                i, (void*)s->buffer_addr2.addr2, i, (void*)d->buffer_addr2.addr2);
            ok = 0;
        }
        if (di->color_space != ZV_CS_NV21) {
            ZV_SOC_DBG(
                "ImageResizeVGS imageSrc.[%d].color_space:%d, != imageDst[%d].color_space:%d", i,
                si->color_space, i, di->color_space);
            ok = 0;
        }
    } else {
        if (di->color_space != si->color_space) {
            ZV_SOC_DBG(
                "ImageResizeVGS imageSrc.[%d].color_space:%d, != imageDst[%d].color_space:%d", i,
                si->color_space, i, di->color_space);
            ok = 0;
        }
        if (si->color_space != ZV_CS_GRAY) {
            ZV_SOC_DBG(
                "ImageResizeVGS imageSrc.[%d].color_space:%d, must be "
                "ZVIVS_COLORSPACE_YUV420SP_VU(%d) or "
                "ZVIVS_COLORSPACE_Y(%d)",
                i, si->color_space, ZV_CS_NV21, ZV_CS_GRAY);
            ok = 0;
        }
    }
    if (si->stride <= 0 || si->stride % 16 != 0) {
        ZV_SOC_DBG(
            "ImageResizeVGS imageSrc[%d].image_info.stride:%d must be positive and 16 allign", i,
            si->stride);
        ok = 0;
    }
    if (!si->width || !si->height || !di->width || !di->height) {
        ZV_SOC_DBG(
            "ImageResizeVGS imageSrc[%d].image_info.width:%d height:%d, "
            "imageDst[%d].image_info.width:%d "
            "height:%d  someone is 0!!!!!!!!!!!",
            i, si->width, si->height, i, di->width, di->height);
        ok = 0;
    }
    if (si->width % 2) {
        ZV_SOC_DBG("ImageResizeVGS imageSrc[%d].image_info.width:%d must 2 allign", i, si->width);
        ok = 0;
    }
    if (si->height % 2) {
        ZV_SOC_DBG("ImageResizeVGS imageSrc[%d].image_info.height:%d must 2 allign", i, si->height);
        ok = 0;
    }
    if (di->width % 2) {
        ZV_SOC_DBG("ImageResizeVGS imageDst[%d].image_info.width:%d must 2 allign", i, di->width);
        ok = 0;
    }
    if (di->height % 2) {
        ZV_SOC_DBG("ImageResizeVGS imageDst[%d].image_info.height:%d must 2 allign", i, di->height);
        ok = 0;
    }
    if (si->color_space == ZV_CS_NV21) {
        const char* what[4] = {"imageSrc[%d].buffer_addr2.addr1", "imageSrc[%d].buffer_addr2.addr2",
                               "imageDst[%d].buffer_addr2.addr1",
                               "imageDst[%d].buffer_addr2.addr2"};
        uintptr_t addr[4] = {s->buffer_addr2.addr1, s->buffer_addr2.addr2, d->buffer_addr2.addr1,
                             d->buffer_addr2.addr2};
        for (int k = 0; k < 4; k++) {
            if (addr[k] % 2) {
                char name[64];
                snprintf(name, sizeof(name), what[k], i);
                ZV_SOC_DBG(
                    "ImageResizeVGS when color_space is ZVIVS_COLORSPACE_YUV420SP_VU(%d) %s:%p "
                    "must 2 allign",
                    ZV_CS_NV21, name, (void*)addr[k]);
                ok = 0;
            }
        }
    }
    if (di->stride <= 0 || di->stride % 16 != 0) {
        ZV_SOC_DBG(
            "ImageResizeVGS imageDst[%d].image_info.stride:%d must be positive and 16 allign", i,
            di->stride);
        ok = 0;
    }
    if (si->width < 8 || si->width > 16384 || si->height < 6 || si->height > 8192 ||
        di->width < 2 || di->width > 16384 || di->height < 2 || di->height > 8192) {
        ZV_SOC_DBG(
            "ImageResizeVGS image[%d] src %dx%d must be in [8-16384]x[6-8192], dst %dx%d in "
            "[2-16384]x[2-8192]",
            i, si->width, si->height, di->width, di->height);
        ok = 0;
    }
    if (di->width && di->height) {
        float sx = (float)si->width / (float)di->width, sy = (float)si->height / (float)di->height;
        ZV_SOC_DBG("x  = %f y = %f %d %d %d %d", sx, sy, sx > 30, sx<1.0f / 16, sy> 30,
                   sy < 1.0f / 16);
        if (sx > 30 || sy > 30 || 16 * sx < 1 || 16 * sy < 1) {
            ZV_SOC_DBG("image[%d] src %dx%d to dst %dx%d should be in scale %f ~ %d", i, si->width,
                       si->height, di->width, di->height, 0.0625, 30);
            ok = 0;
        }
        if (si->width > 8192 && (sx > 15 || sy > 15)) {
            ZV_SOC_DBG(
                "image[%d] src %dx%d to dst %dx%d should be in scale %f ~ %d when width more than "
                "8192",
                i, si->width, si->height, di->width, di->height, 0.0625, 15);
            ok = 0;
        }
        if ((sx > 15 || sy > 15) && (si->width % 4 || si->height % 4)) {
            ZV_SOC_DBG(
                "image[%d] when scale(reduce):(%d) > %f (src.width)%d (src.height)%d should align "
                "to 4?????",
                i, 15, sx, si->width, si->height);
            ok = 0;
        }
    }
    return ok;
}

static void fillFrame(ot_video_frame_info* f, const zvivs_pic_t* p, int withPool) {
    ot_video_frame* v = &f->video_frame;
    v->width = (uint32_t)p->image_info.width;
    v->height = (uint32_t)p->image_info.height;
    v->field = OT_VIDEO_FIELD_FRAME;
    v->pixel_format = p->image_info.color_space == ZV_CS_NV21 ? OT_PIXEL_FORMAT_YVU_SEMIPLANAR_420
                                                              : OT_PIXEL_FORMAT_YUV_400;
    v->stride[0] = v->stride[1] = (uint32_t)p->image_info.stride;
    v->phys_addr[0] = p->buffer_addr2.addr1;
    v->phys_addr[1] = p->buffer_addr2.addr2;
    f->pool_id = (uint32_t)-1;
    if (withPool) {
        ot_vb_blk blk = ss_mpi_vb_phys_addr_to_handle(p->buffer_addr2.addr1);
        if (blk != OT_VB_INVALID_HANDLE) f->pool_id = ss_mpi_vb_handle_to_pool_id(blk);
    }
}

int ImageResizeVGS(const zvivs_pic_t* src, const zvivs_pic_t* dst, int count) {
    if (!src || !dst) {
        ZV_SOC_ERR("ImageResizeVGS imageSrc/imageDst is NULL");
        return ZVIVS_SDK_FAIL;
    }
    if (count == 0) return 0;
    if (count > ZV_VGS_MAX_PAIRS || count < 0) {
        ZV_SOC_ERR("ImageResizeVGS input param imageNum:%d  can not > %d", count, ZV_VGS_MAX_PAIRS);
        return ZVIVS_SDK_FAIL;
    }
    ot_vgs_task_attr tasks[ZV_VGS_MAX_PAIRS];
    memset(tasks, 0, sizeof(ot_vgs_task_attr) * (size_t)count);
    int ok = 1;
    for (int i = 0; i < count; i++) ok &= validatePair(i, &src[i], &dst[i]);
    if (!ok) return ZVIVS_SDK_FAIL;
    ot_vgs_handle job;
    int32_t ret = ss_mpi_vgs_begin_job(&job);
    if (ret != 0) {
        ZV_SOC_ERR("ImageResizeVGS vgs begin job failed errorno:%x", (unsigned)ret);
        return ret;
    }
    for (int i = 0; i < count; i++) {
        fillFrame(&tasks[i].img_in, &src[i], 1);
        fillFrame(&tasks[i].img_out, &dst[i], 0);
        ret = ss_mpi_vgs_add_scale_task(job, &tasks[i], OT_VGS_SCALE_COEF_NORM);
        if (ret != 0) {
            ss_mpi_vgs_cancel_job(job);
            Get_MPP_SDK_KO_Version();
            ZV_SOC_ERR("ImageResizeVGS vgs add task[%d] failed errorno:%x", i, (unsigned)ret);
            check_pics(&src[i], "src");
            check_pics(&dst[i], "dst");
            return ret;
        }
    }
    ret = ss_mpi_vgs_end_job(job);
    if (ret != 0) {
        ss_mpi_vgs_cancel_job(job);
        ZV_SOC_ERR("ImageResizeVGS vgs end job failed errorno:%x", (unsigned)ret);
        return ret;
    }
    return 0;
}
