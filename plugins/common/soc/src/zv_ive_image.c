/* IVE image checks shared by every wrapper, and the engine-driven copy of whole pictures. */
#define _GNU_SOURCE
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "plugins/common/os/zvivs_sdk_debug.h"
#include "plugins/common/soc/src/zv_ive_internal.h"
#include "plugins/common/soc/src/zv_soc_print.h"
#include "plugins/common/soc/zv_ive.h"
#include "plugins/common/soc/zv_sdk_mem.h"

/* Checks IVE image descriptors against a table of pixel layouts, polls task handles and copies
   pictures through the IVE DMA engine. ImageCopyIVE turns each picture into one task per plane and
   passes them in batches to dmaCopy. That function copies very narrow tasks on the CPU and cuts
   the others into slices the engine accepts. Each submission overwrites one handle variable, so
   the wait at the end is on the last slice submitted. */
typedef struct {
    int elem;
    int planes;
    int factor;
} ImgTypeInfo;

/* Indexed directly by the descriptor's type, so the order of the entries must follow the type
   numbers 0 to 15. The stride rule is that stride[0] * factor must be a multiple of 16 * elem.
   Entry 8 is {2, 1, 2}: a stride of 16 gives 32, a multiple of 32, and passes, while 24 gives 48
   and fails. */
static const ImgTypeInfo kTypes[16] = {
    {1, 1, 1}, {1, 1, 1}, {1, 2, 1}, {1, 2, 1}, {1, 3, 1}, {1, 3, 1}, {1, 1, 2}, {1, 2, 1},
    {2, 1, 2}, {2, 1, 2}, {1, 1, 3}, {1, 3, 1}, {4, 1, 4}, {4, 1, 4}, {8, 1, 8}, {8, 1, 8},
};

static void dumpImage(const ot_svp_img* im) {
    printf("@@ Image w h stride %d %d (%d %d %d) type %d\n", (int)im->width, (int)im->height,
           (int)im->stride[0], (int)im->stride[1], (int)im->stride[2], (int)im->type);
    printf("vir %llx %llx %llx phy %llx %llx %llx!\n", (unsigned long long)im->virt_addr[0],
           (unsigned long long)im->virt_addr[1], (unsigned long long)im->virt_addr[2],
           (unsigned long long)im->phys_addr[0], (unsigned long long)im->phys_addr[1],
           (unsigned long long)im->phys_addr[2]);
}

void zv_ive_dump_image(const ot_svp_img* im) {
    dumpImage(im);
}

/* Checks the images in order and stops at the first bad one, which is dumped to the log. Each test
   runs only while ok is still set, so one image logs one reason. A count of 0 passes. The name and
   line arguments serve the messages only, letting the log point at the calling wrapper. */
int IveImageCheck(const ot_svp_img* images, int count, int minW, int maxW, int minH, int maxH,
                  int addrAlign, int sizeAlign, const char* name, int line) {
    for (int i = 0; i < count; i++) {
        const ot_svp_img* im = &images[i];
        int ok = 1;
        /* This has to come first, because the type is used as an index into kTypes right after it. */
        if (im->type < 0 || im->type > 15) {
            printf("%s %d has wrong image type %d!\n", name, line, (int)im->type);
            ok = 0;
        }
        /* t is NULL only when ok is 0, and each later use of t sits behind a test of ok. */
        const ImgTypeInfo* t = ok ? &kTypes[im->type] : NULL;
        if (ok && addrAlign > 0) {
            for (int p = 0; p < t->planes; p++) {
                /* An addrAlign of 1 lets every address through, and 0 or less skips the loop
                   altogether. */
                if (im->virt_addr[p] % (uint64_t)addrAlign != 0) {
                    printf("%s %d image addr %llx not aligned %d\n", name, line,
                           (unsigned long long)im->virt_addr[0], addrAlign);
                    ok = 0;
                    break;
                }
            }
        }
        if (ok && sizeAlign > 0 &&
            (im->width % (uint32_t)sizeAlign != 0 || im->height % (uint32_t)sizeAlign != 0)) {
            printf("%s %d image w %d should be aligned 2!\n", "IveImageCheck", 525, (int)im->width);
            ok = 0;
        }
        if (ok) {
            uint32_t unit = 16u * (uint32_t)t->elem;
            int bad = (im->stride[0] * (uint32_t)t->factor) % unit != 0;
            /* Planes after the first are tested without the factor, so their strides must be
               multiples of unit themselves. */
            for (int p = 1; p < t->planes && !bad; p++) bad = im->stride[p] % unit != 0;
            if (bad) {
                printf("%s %d image has wrong stride %d it should be algined %d\n", name, line,
                       (int)im->stride[0], (int)unit);
                ok = 0;
            }
        }
        /* The cast to int makes a width above 0x7FFFFFFF negative, so a negative size that was
           stored as unsigned fails the lower limit here. */
        if (ok && ((int)im->width < minW || (int)im->width > maxW)) {
            printf("%s %d has wrong width %d ,it should be [%d %d]!\n", name, line, (int)im->width,
                   minW, maxW);
            ok = 0;
        }
        if (ok && ((int)im->height < minH || (int)im->height > maxH)) {
            printf("%s %d has wrong height %d ,it should be [%d %d]!\n", name, line,
                   (int)im->height, minH, maxH);
            ok = 0;
        }
        if (!ok) {
            dumpImage(im);
            return ZVIVS_SDK_FAIL;
        }
    }
    return 0;
}

/* Any answer other than ZV_IVE_QUERY_TIMEOUT ends the loop, whether success or error, and is
   returned as it is. The call blocks for as long as the engine keeps answering with a timeout. */
int zv_ive_wait(ot_ive_handle handle) {
    int32_t finish = 0;
    int32_t ret = ss_mpi_ive_query(handle, &finish, 1);
    while (ret == ZV_IVE_QUERY_TIMEOUT) {
        usleep(100);
        ret = ss_mpi_ive_query(handle, &finish, 1);
    }
    return ret;
}

int zv_ive_query_once(ot_ive_handle handle) {
    int32_t finish = 0;
    return ss_mpi_ive_query(handle, &finish, 1);
}

/* Works through the tasks in order and writes default strides back into the caller's array. Engine
   slices are only queued here while narrow tasks are copied at once, so a task must not depend on
   the output of another task in the same call. */
int dmaCopy(ZV_DMA_TASK* tasks, int count) {
    if (count > ZV_DMA_MAX_TASKS) {
        ZV_SOC_ERR("Invalid num:%d, should between 0- %d", count, ZV_DMA_MAX_TASKS);
        return ZVIVS_SDK_FAIL;
    }
    ot_ive_handle last = 0;
    for (int i = 0; i < count; i++) {
        ZV_DMA_TASK* t = &tasks[i];
        /* A stride of 0 means rows are packed without padding. The width then has to meet the
           multiple-of-16 rule itself: 64 passes, 100 is refused. */
        if (t->src_stride == 0) t->src_stride = t->width;
        if (t->dst_stride == 0) t->dst_stride = t->width;
        if (t->src_stride % 16 != 0 || t->dst_stride % 16 != 0) {
            ZV_SOC_DBG("[dma copy] stride(src-%d, dst-%d)  must 16 allign", (int)t->src_stride,
                       (int)t->dst_stride);
            return ZVIVS_SDK_FAIL;
        }
        /* Besides narrow tasks, this branch catches height 0, for which the row loop does nothing.
           Neither may go further: height - 1 would wrap around in the slice count, and the
           widening of a short last slice needs at least the minimum width. */
        if (t->height == 0 || t->width < OT_IVE_DMA_MIN_WIDTH) {
            /* The CPU copy needs the virtual addresses and the flushes take the physical ones as
               well, so all four must be set. The engine path below asks only for the physical
               pair. */
            if (!t->src_va || !t->src_pa || !t->dst_va || !t->dst_pa) {
                ZV_SOC_DBG(
                    "Invalid addr: src_va(0x%llx),src_pa(0x%llx),dst_va(0x%llx),dst_pa(0x%llx)",
                    (unsigned long long)t->src_va, (unsigned long long)t->src_pa,
                    (unsigned long long)t->dst_va, (unsigned long long)t->dst_pa);
                return ZVIVS_SDK_FAIL;
            }
            const uint8_t* s = (const uint8_t*)(uintptr_t)t->src_va;
            uint8_t* d = (uint8_t*)(uintptr_t)t->dst_va;
            for (uint32_t y = 0; y < t->height; y++)
                memcpy(d + (size_t)y * t->dst_stride, s + (size_t)y * t->src_stride, t->width);
            /* Both flushes cover stride * height bytes, so the buffers must span full rows,
               padding included, down to the last one. */
            ZV_SDK_memFlush(t->src_pa, (void*)(uintptr_t)t->src_va, t->src_stride * t->height);
            ZV_SDK_memFlush(t->dst_pa, (void*)(uintptr_t)t->dst_va, t->dst_stride * t->height);
            continue;
        }
        if (!t->src_pa || !t->dst_pa) {
            ZV_SOC_DBG("Invalid addr: src_va(0x%llx),src_pa(0x%llx),dst_va(0x%llx),dst_pa(0x%llx)",
                       (unsigned long long)t->src_va, (unsigned long long)t->src_pa,
                       (unsigned long long)t->dst_va, (unsigned long long)t->dst_pa);
            return ZVIVS_SDK_FAIL;
        }
        /* Divides by 8192 and rounds up: 8192 gives 1 slice, 8193 gives 2. The shift must agree
           with OT_IVE_DMA_MAX_SIZE, which the offsets below use as the slice size. */
        uint32_t nW = ((t->width - 1) >> 13) + 1, nH = ((t->height - 1) >> 13) + 1;
        ZV_SOC_DBG("wxh:%dx%d, sliceNumW:%d, sliceNumH:%d", (int)t->width, (int)t->height, (int)nW,
                   (int)nH);
        for (uint32_t j = 0; j < nH; j++) {
            uint32_t offH = j * OT_IVE_DMA_MAX_SIZE;
            uint32_t sliceH = j + 1 < nH ? OT_IVE_DMA_MAX_SIZE : t->height - offH;
            ZV_SOC_DBG("j:%d, offsetH:%d, sliceH:%d", (int)j, (int)offH, (int)sliceH);
            for (uint32_t k = 0; k < nW; k++) {
                uint32_t offW = k * OT_IVE_DMA_MAX_SIZE;
                uint32_t sliceW = k + 1 < nW ? OT_IVE_DMA_MAX_SIZE : t->width - offW;
                /* A last slice that is too narrow is moved left until it has the minimum width,
                   overlapping the one before it and writing the same bytes again. If the minimum
                   were 32, a width of 8200 would leave 8 columns at 8192, and the slice would
                   become 32 columns starting at 8168. */
                if (sliceW < OT_IVE_DMA_MIN_WIDTH) {
                    offW = t->width - OT_IVE_DMA_MIN_WIDTH;
                    sliceW = OT_IVE_DMA_MIN_WIDTH;
                }
                ZV_SOC_DBG("k:%d, offsetW:%d, sliceW:%d", (int)k, (int)offW, (int)sliceW);
                /* The row offset is multiplied in 64 bits so that tall, wide buffers don't
                   overflow. offW is added as it is, which makes width a count of bytes. */
                ot_svp_data s = {t->src_pa + (uint64_t)offH * t->src_stride + offW, 0,
                                 t->src_stride, sliceW, sliceH};
                ot_svp_data d = {t->dst_pa + (uint64_t)offH * t->dst_stride + offW, 0,
                                 t->dst_stride, sliceW, sliceH};
                ot_ive_dma_ctrl ctrl;
                memset(&ctrl, 0, sizeof(ctrl));
                int32_t ret = ss_mpi_ive_dma(&last, &s, &d, &ctrl, 1);
                if (ret != 0) {
                    ZV_SOC_ERR("ss_mpi_ive_dma [%u] ERROR:0x%x", (unsigned)i, (unsigned)ret);
                    ZV_SOC_ERR(
                        "ss_mpi_ive_dma [%u] params: [0x%llx,w:%u,h:%u,s:%u], "
                        "[0x%llx,w:%u,h:%u,s:%u]",
                        (unsigned)i, (unsigned long long)s.phys_addr, s.width, s.height, s.stride,
                        (unsigned long long)d.phys_addr, d.width, d.height, d.stride);
                    return ZVIVS_SDK_FAIL;
                }
            }
        }
    }
    zv_ive_wait(last);
    return 0;
}

/* Fills the next free task and advances n without a bounds check, so the caller must keep room in
   the array. Width and height come from the source picture; the destination supplies only
   addresses and its stride, so it must have planes at least as large. */
static int appendPlane(ZV_DMA_TASK* tasks, int* n, const zvivs_pic_t* s, const zvivs_pic_t* d,
                       int plane, uint32_t height) {
    const void* sv[3] = {s->buffer_addr1.addr1, s->buffer_addr1.addr2, s->buffer_addr1.addr3};
    const uintptr_t sp[3] = {s->buffer_addr2.addr1, s->buffer_addr2.addr2, s->buffer_addr2.addr3};
    const void* dv[3] = {d->buffer_addr1.addr1, d->buffer_addr1.addr2, d->buffer_addr1.addr3};
    const uintptr_t dp[3] = {d->buffer_addr2.addr1, d->buffer_addr2.addr2, d->buffer_addr2.addr3};
    ZV_DMA_TASK* t = &tasks[(*n)++];
    t->src_pa = sp[plane];
    t->src_va = (uint64_t)(uintptr_t)sv[plane];
    t->dst_pa = dp[plane];
    t->dst_va = (uint64_t)(uintptr_t)dv[plane];
    t->src_stride = (uint32_t)s->image_info.stride;
    t->dst_stride = (uint32_t)d->image_info.stride;
    t->width = (uint32_t)s->image_info.width;
    t->height = height;
    return 0;
}

int ImageCopyIVE(const zvivs_pic_t* src, const zvivs_pic_t* dst, int count) {
    if (!src || !dst) {
        ZV_SOC_ERR("ImageCopyIVE imageSrc/imageDst is NULL?????");
        return ZVIVS_SDK_FAIL;
    }
    if (count <= 0) return 0;
    ZV_DMA_TASK tasks[ZV_IMAGE_COPY_MAX_TASKS];
    int n = 0;
    for (int i = 0; i < count; i++) {
        const zvivs_pic_t* s = &src[i];
        const zvivs_pic_t* d = &dst[i];
        uint32_t h = (uint32_t)s->image_info.height;
        switch (s->image_info.color_space) {
            case ZV_CS_GRAY:
                appendPlane(tasks, &n, s, d, 0, h);
                break;
            case ZV_CS_NV12:
            case ZV_CS_NV21:
                appendPlane(tasks, &n, s, d, 0, h);
                /* The chroma plane interleaves two half-width components, so its rows are as long
                   as luma rows but there are half as many: 1080 rows of luma go with 540 of
                   chroma. */
                appendPlane(tasks, &n, s, d, 1, h / 2);
                break;
            case ZV_CS_RGBP:
            case ZV_CS_BGRP:
                appendPlane(tasks, &n, s, d, 0, h);
                appendPlane(tasks, &n, s, d, 1, h);
                appendPlane(tasks, &n, s, d, 2, h);
                break;
            default:
                ZV_SOC_DBG(
                    "cs:%d is not supported!!! we only support RGBP(%d),BGRP(%d),NV21(%d),NV12(%d) "
                    "ang gray(%d)",
                    s->image_info.color_space, ZV_CS_RGBP, ZV_CS_BGRP, ZV_CS_NV21, ZV_CS_NV12,
                    ZV_CS_GRAY);
                /* Tasks collected since the last flush are dropped here, while pictures flushed
                   earlier have already been handed to the engine. */
                return ZVIVS_SDK_FAIL;
        }
        /* A picture adds at most 3 tasks, so n never passes ZV_IMAGE_COPY_FLUSH_AT + 3, and the
           array must hold that many. The last picture is left out of this test, so the final
           dmaCopy has at least one task to run. */
        if (i + 1 < count && n > ZV_IMAGE_COPY_FLUSH_AT) {
            int ret = dmaCopy(tasks, n);
            if (ret != 0) return ret;
            n = 0;
        }
    }
    return dmaCopy(tasks, n);
}
