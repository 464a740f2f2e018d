/* IVE pixel-wise and morphology wrappers: arrays or picture records become engine descriptors,
 * each is checked, one task per picture is submitted and the caller waits once, on the last. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plugins/common/os/zvivs_sdk_debug.h"
#include "plugins/common/soc/src/zv_ive_internal.h"
#include "plugins/common/soc/src/zv_soc_print.h"
#include "plugins/common/soc/zv_ive.h"

/* Runs logic, arithmetic, erode and dilate, threshold, depth conversion and gradient operations on
   the IVE engine. The array functions allocate one handle per picture, then describe each picture
   with oneplane, test it with IveImageCheck and submit it. A failure inside that loop sets a
   result and breaks out, so the handle array is freed on one common path. The functions taking
   picture records handle a single picture and go through picImage and waitWithRetry, which sits
   out engine timeouts, whereas the array functions report a timeout as a failure. */
static void oneplane(ot_svp_img* im, void* va, uint64_t pa, int32_t stride, int32_t w, int32_t h,
                     int32_t type) {
    memset(im, 0, sizeof(*im));
    im->virt_addr[0] = (uint64_t)(uintptr_t)va;
    im->phys_addr[0] = pa;
    im->stride[0] = (uint32_t)stride;
    im->width = (uint32_t)w;
    im->height = (uint32_t)h;
    im->type = type;
}

/* Returns 1 when either address is missing, since oneplane puts both into the descriptor. */
static int nullAddr(void* va, uint64_t pa) {
    if (!va || !pa) {
        printf("???? %s %d error!\n", "IVEImageInit", 483);
        return 1;
    }
    return 0;
}

/* Both ends are included, so 64x64 and 1920x1080 pass. Odd sizes also pass here and are caught
   later by IveImageCheck. */
static int sizeCap(const char* name, int32_t w, int32_t h) {
    if (w < 64 || w > 1920 || h < 64 || h > 1080) {
        printf("%s %d not support w h [%d %d] must [%d-%d]\n", name, __LINE__, w, h, 64, 1920);
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}

typedef enum { OP_AND, OP_OR, OP_XOR, OP_ADD, OP_SUB } BinOp;

/* Parallel arrays: index i in each of them describes picture i, so each needs at least count
   entries. The order of the fields matters, because BATCH_ARGS fills them by position. */
typedef struct {
    void** s0v;
    uint64_t* s0p;
    int32_t* s0s;
    void** s1v;
    uint64_t* s1p;
    int32_t* s1s;
    void** dv;
    uint64_t* dp;
    int32_t* ds;
    int count;
    int32_t* w;
    int32_t* h;
} BatchArgs;

/* im holds the two sources and then the destination. x and y reach only the add operation and mode
   only the subtract one, so callers pass 0 for whatever their operation ignores. OP_SUB is served
   by the default branch. */
static int submitBinary(BinOp op, ot_ive_handle* hd, ot_svp_img im[3], uint16_t x, uint16_t y,
                        int mode, int instant) {
    switch (op) {
        case OP_AND:
            return ss_mpi_ive_and(hd, &im[0], &im[1], &im[2], instant);
        case OP_OR:
            return ss_mpi_ive_or(hd, &im[0], &im[1], &im[2], instant);
        case OP_XOR:
            return ss_mpi_ive_xor(hd, &im[0], &im[1], &im[2], instant);
        case OP_ADD: {
            ot_ive_add_ctrl c = {x, y};
            return ss_mpi_ive_add(hd, &im[0], &im[1], &im[2], &c, instant);
        }
        default: {
            ot_ive_sub_ctrl c = {mode};
            return ss_mpi_ive_sub(hd, &im[0], &im[1], &im[2], &c, instant);
        }
    }
}

/* The batch pattern shared by and/or/xor/add: `checked` members test addresses and return 2 for
 * a failed check, the others return the check's own -1 and the engine's code. */
static int binaryBatch(const char* name, BinOp op, const BatchArgs* a, uint16_t x, uint16_t y) {
    if (a->count <= 0) return 0; /* nothing to submit */
    /* count is known to be positive by now, so the cast to size_t can't turn a negative number
       into a huge request. */
    ot_ive_handle* handles = (ot_ive_handle*)malloc(sizeof(ot_ive_handle) * (size_t)a->count);
    if (!handles) {
        printf("%s %d error!\n", name, __LINE__);
        return ZVIVS_SDK_FAIL;
    }
    /* Only the and operation takes the stricter path, with its own size limits, address tests and
       return codes. */
    int checked = op == OP_AND;
    int result = 0;
    if (checked) {
        /* All sizes are tested before the first submission, so one bad size refuses the whole
           batch with nothing started. */
        for (int i = 0; i < a->count; i++) {
            if (sizeCap("AndIVECap", a->w[i], a->h[i]) != 0) {
                printf("%s %d error!\n", name, __LINE__);
                free(handles);
                return 2;
            }
        }
    }
    for (int i = 0; i < a->count && result == 0; i++) {
        ot_svp_img im[3];
        /* A missing address ends with ZVIVS_SDK_FAIL, unlike the size and image checks of the same
           path, which end with 2. */
        if (checked && (nullAddr(a->s0v[i], a->s0p[i]) || nullAddr(a->s1v[i], a->s1p[i]) ||
                        nullAddr(a->dv[i], a->dp[i]))) {
            result = ZVIVS_SDK_FAIL;
            break;
        }
        oneplane(&im[0], a->s0v[i], a->s0p[i], a->s0s[i], a->w[i], a->h[i], OT_SVP_IMG_TYPE_U8C1);
        oneplane(&im[1], a->s1v[i], a->s1p[i], a->s1s[i], a->w[i], a->h[i], OT_SVP_IMG_TYPE_U8C1);
        oneplane(&im[2], a->dv[i], a->dp[i], a->ds[i], a->w[i], a->h[i], OT_SVP_IMG_TYPE_U8C1);
        /* An alignment of 1 accepts any address, and the 2 after it demands even sizes, so a width
           of 65 is refused here. The minimum of 64 and the limit of 1920x1080 also hold for the
           operations that skipped sizeCap. */
        int chk = IveImageCheck(im, 3, 64, 1920, 64, 1080, 1, 2, name, __LINE__);
        if (chk != 0) {
            printf("%s %d error %0x!\n", name, __LINE__, (unsigned)chk);
            result = checked ? 2 : chk;
            break;
        }
        /* The last argument is 1 for the final picture only: a batch of 3 submits with 0, 0, 1. */
        int32_t ret = submitBinary(op, &handles[i], im, x, y, 0, i == a->count - 1);
        if (ret != 0) {
            if (op == OP_XOR)
                printf("%s %d %0x failed!\n", name, __LINE__, (unsigned)ret);
            else
                printf("%s %d %d failed!\n", name, __LINE__, ret);
            result = checked ? -1 : ret;
            break;
        }
        /* Reached only when every submission so far has succeeded, so the handle queried is one
           the engine has filled in. */
        if (i == a->count - 1) {
            int32_t q = zv_ive_query_once(handles[i]);
            if (q != 0) {
                if (op == OP_XOR)
                    printf("%s %d %0x failed!\n", name, __LINE__, (unsigned)q);
                else if (checked)
                    printf("%s %d failed %0x!\n", name, __LINE__, (unsigned)q);
                else
                    printf("%s %d %d failed!\n", name, __LINE__, q);
                /* The engine's code is returned unchanged, so a timeout reaches the caller as a
                   nonzero result. */
                result = q;
            }
        }
    }
    free(handles);
    return result;
}

/* Picks up the parameters of the function it is used in by name, so those names must stay as they
   are. The order must match BatchArgs: swapping two entries of the same type, such as s0p and s1p,
   would still compile. */
#define BATCH_ARGS \
    { s0v, s0p, s0s, s1v, s1p, s1s, dv, dp, ds, count, width, height }

int and_ive_interf(void** s0v, uint64_t* s0p, int32_t* s0s, void** s1v, uint64_t* s1p, int32_t* s1s,
                   void** dv, uint64_t* dp, int32_t* ds, int count, int32_t* width,
                   int32_t* height) {
    BatchArgs a = BATCH_ARGS;
    return binaryBatch("and_ive_interf", OP_AND, &a, 0, 0);
}

int or_ive_interf(void** s0v, uint64_t* s0p, int32_t* s0s, void** s1v, uint64_t* s1p, int32_t* s1s,
                  void** dv, uint64_t* dp, int32_t* ds, int count, int32_t* width,
                  int32_t* height) {
    BatchArgs a = BATCH_ARGS;
    return binaryBatch("or_ive_interf", OP_OR, &a, 0, 0);
}

int xor_ive_interf(void** s0v, uint64_t* s0p, int32_t* s0s, void** s1v, uint64_t* s1p, int32_t* s1s,
                   void** dv, uint64_t* dp, int32_t* ds, int count, int32_t* width,
                   int32_t* height) {
    BatchArgs a = BATCH_ARGS;
    return binaryBatch("xor_ive_interf", OP_XOR, &a, 0, 0);
}

/* The same x and y are passed unchanged to the engine for every picture of the batch. */
int add_ive_interf(void** s0v, uint64_t* s0p, int32_t* s0s, void** s1v, uint64_t* s1p, int32_t* s1s,
                   void** dv, uint64_t* dp, int32_t* ds, int count, int32_t* width, int32_t* height,
                   uint16_t x, uint16_t y) {
    BatchArgs a = BATCH_ARGS;
    return binaryBatch("add_ive_interf", OP_ADD, &a, x, y);
}

/* Follows the steps of binaryBatch but adds a source type and a mode, and logs which of the three
   images lacks an address. A bad size or source type gives 2; a missing address, a failed image
   check or a refused submission gives ZVIVS_SDK_FAIL; a failed final query gives the engine's own
   code. */
int sub_ive_interf(void** s0v, uint64_t* s0p, int32_t* s0s, void** s1v, uint64_t* s1p, int32_t* s1s,
                   void** dv, uint64_t* dp, int32_t* ds, int srcType, int count, int32_t* width,
                   int32_t* height, int mode) {
    const char* name = "sub_ive_interf";
    /* Comes before the mode test and any array access, so an empty batch succeeds whatever the
       other arguments are. */
    if (count <= 0) return 0;
    ot_ive_handle* handles = (ot_ive_handle*)malloc(sizeof(ot_ive_handle) * (size_t)count);
    if (!handles) {
        printf("%s %d error!\n", name, __LINE__);
        return ZVIVS_SDK_FAIL;
    }
    /* Must hold before the loop, because mode is also used there as an image type. */
    if (mode > 1 || mode < 0) {
        printf("%s %d error!\n", name, __LINE__);
        free(handles);
        return ZVIVS_SDK_FAIL;
    }
    /* A full pass over the sizes before anything is submitted, so a refused picture leaves no
       earlier one running. */
    for (int i = 0; i < count; i++) {
        int bad = 0;
        if (width[i] < 64 || width[i] > 1920 || height[i] < 64 || height[i] > 1080) {
            printf("%s %d not support w h [%d %d] must w [%d -%d] h [%d-%d]\n", "SubIVECap",
                   __LINE__, width[i], height[i], 64, 1920, 64, 1080);
            bad = 1;
        } else if (srcType >= 2) {
            printf("%s %d not support this pixe type %d!\n", "SubIVECap", __LINE__, srcType);
            bad = 1;
        }
        if (bad) {
            printf("%s %d error!\n", name, __LINE__);
            free(handles);
            return 2;
        }
    }
    int result = 0;
    for (int i = 0; i < count; i++) {
        ot_svp_img im[3];
        if (nullAddr(s0v[i], s0p[i])) {
            printf("[%s %d] src0 res=%d\n", name, __LINE__, -1);
            result = ZVIVS_SDK_FAIL;
            break;
        }
        if (nullAddr(s1v[i], s1p[i])) {
            printf("[%s %d] src1 res=%d\n", name, __LINE__, -1);
            result = ZVIVS_SDK_FAIL;
            break;
        }
        if (nullAddr(dv[i], dp[i])) {
            printf("[%s %d] dst res=%d\n", name, __LINE__, -1);
            result = ZVIVS_SDK_FAIL;
            break;
        }
        oneplane(&im[0], s0v[i], s0p[i], s0s[i], width[i], height[i], OT_SVP_IMG_TYPE_U8C1);
        oneplane(&im[1], s1v[i], s1p[i], s1s[i], width[i], height[i], OT_SVP_IMG_TYPE_U8C1);
        /* mode doubles as the destination's image type. Types 0 and 1 are both single-plane,
           one-byte entries in the table of IveImageCheck, so the stride rule is the same for
           either. */
        oneplane(&im[2], dv[i], dp[i], ds[i], width[i], height[i], mode);
        /* The sources and the destination are checked in separate calls, so the line number in the
           log tells which side failed. */
        if (IveImageCheck(im, 2, 64, 1920, 64, 1080, 1, 2, name, __LINE__) != 0) {
            printf("%s %d error %0x!\n", name, __LINE__, (unsigned)-1);
            result = ZVIVS_SDK_FAIL;
            break;
        }
        if (IveImageCheck(&im[2], 1, 64, 1920, 64, 1080, 1, 2, name, __LINE__) != 0) {
            printf("%s %d error: %0x!\n", name, __LINE__, (unsigned)-1);
            result = ZVIVS_SDK_FAIL;
            break;
        }
        int32_t ret = submitBinary(OP_SUB, &handles[i], im, 0, 0, mode, i == count - 1);
        if (ret != 0) {
            printf("[%s %d] error: 0x%x\n", name, __LINE__, (unsigned)ret);
            result = ZVIVS_SDK_FAIL;
            break;
        }
        if (i == count - 1) {
            int32_t q = zv_ive_query_once(handles[i]);
            if (q != 0) {
                printf("[%s %d] error %0x!\n", name, __LINE__, (unsigned)q);
                result = q;
            }
        }
    }
    free(handles);
    return result;
}

/* Tells whether a size, pixel type, kernel and start position can be handled, without touching the
   engine. A bad size gives ZVIVS_SDK_FAIL and the other refusals give ZV_IVE_UNSUPPORTED. The
   height limit is 1024 rather than the 1080 used by the other array functions, so a 1920x1080
   picture is refused. */
int ErodeDilateIVECap(int width, int height, int pixType, int startX, int startY, int kernelW,
                      int kernelH) {
    const char* name = "ErodeDilateIVECap";
    if (width < 64 || width > 1920 || height < 64 || height > 1024) {
        printf("%s %d not support w h [%d %d] must [%d-%d]\n", name, __LINE__, width, height, 64,
               1920);
        return ZVIVS_SDK_FAIL;
    }
    if (pixType != 0) {
        printf("%s %d not support this pixe type %d!\n", name, __LINE__, pixType);
        return ZV_IVE_UNSUPPORTED;
    }
    /* Kernel sizes outside 0..5 are refused on both axes: a larger one could never fit the mask. */
    if (kernelH < 0 || kernelH > 5 || kernelW < 0 || kernelW > 5) {
        printf("%s %d not support this kernel_size %d %d only [1-5]!\n", name, __LINE__, kernelW,
               kernelH);
        return ZV_IVE_UNSUPPORTED;
    }
    /* Half the kernel, rounded down, must fit on both sides of the start. A width of 3 allows
       startX 1 to 4 and a width of 5 allows 2 or 3. This is a first filter only: zv_ive_build_mask
       may still refuse a start that passes here. */
    if (startX - kernelW / 2 < 0 || startX + kernelW / 2 > 5) {
        printf("%s %d not support start_x %d!\n", name, __LINE__, startX);
        return ZV_IVE_UNSUPPORTED;
    }
    if (startY - kernelH / 2 < 0 || startY + kernelH / 2 > 5) {
        printf("%s %d not support start_y %d!\n", name, __LINE__, startY);
        return ZV_IVE_UNSUPPORTED;
    }
    return 0;
}

/* Builds the engine's 5x5 mask; cells that would fall outside the mask refuse the call. */
int zv_ive_build_mask(uint8_t mask[25], const uint8_t* kernel, int startX, int startY, int kw,
                      int kh) {
    /* Cells the kernel doesn't cover stay 0. After a refusal the mask may be partly filled, so it
       must not be used then. */
    memset(mask, 0, 25);
    /* The first term centres the kernel and the last one takes off the start's centred position.
       For size 3 the offset equals the start: 1 fills rows 1 to 3, 2 fills rows 2 to 4, and 3
       would reach row 5. For size 5 only a start of 2 gives offset 0. */
    int offY = startY + (5 - kh) / 2 - kh / 2;
    int offX = startX + (5 - kw) / 2 - kw / 2;
    for (int r = 0; r < kh; r++) {
        for (int c = 0; c < kw; c++) {
            int mr = r + offY, mc = c + offX;
            /* A null kernel stands for one with all cells set; otherwise any nonzero byte counts
               as set. */
            uint8_t set = kernel ? kernel[r * kw + c] != 0 : 1;
            if (mr < 0 || mr > 4 || mc < 0 || mc > 4) {
                /* Only a set cell outside the mask is an error. Zero cells there are skipped, so a
                   kernel with empty borders can sit closer to the edge. */
                if (set) return ZVIVS_SDK_FAIL;
                continue;
            }
            mask[mr * 5 + mc] = set ? 255 : 0;
        }
    }
    return 0;
}

int erode_dilate_ive_interf(void** sv, uint64_t* sp, int32_t* ss, void** dv, uint64_t* dp,
                            int32_t* ds, int count, int32_t* width, int32_t* height,
                            const uint8_t* kernel, int startX, int startY, int kernelW, int kernelH,
                            int dilate) {
    const char* name = "erode_dilate_ive_interf";
    if (count <= 0) return 0;
    /* Any refusal is turned into ZV_IVE_UNSUPPORTED, including the size failure that
       ErodeDilateIVECap itself reports as ZVIVS_SDK_FAIL. */
    for (int i = 0; i < count; i++) {
        if (ErodeDilateIVECap(width[i], height[i], 0, startX, startY, kernelW, kernelH) != 0) {
            printf("%s %d error!\n", name, __LINE__);
            return ZV_IVE_UNSUPPORTED;
        }
    }
    /* Built once and used for the whole batch, since kernel and start are the same for all
       pictures. Doing it before the allocation means a refusal has nothing to free. */
    ot_ive_erode_ctrl ctrl;
    if (zv_ive_build_mask(ctrl.mask, kernel, startX, startY, kernelW, kernelH) != 0) {
        printf("%s %d not support start_x %d start_y %d!\n", name, __LINE__, startX, startY);
        return ZV_IVE_UNSUPPORTED;
    }
    ot_ive_handle* handles = (ot_ive_handle*)malloc(sizeof(ot_ive_handle) * (size_t)count);
    if (!handles) {
        printf("%s %d error!\n", name, __LINE__);
        return ZVIVS_SDK_FAIL;
    }
    int result = 0;
    for (int i = 0; i < count; i++) {
        if (nullAddr(sv[i], sp[i]) || nullAddr(dv[i], dp[i])) {
            result = ZVIVS_SDK_FAIL;
            break;
        }
        ot_svp_img im[2];
        oneplane(&im[0], sv[i], sp[i], ss[i], width[i], height[i], OT_SVP_IMG_TYPE_U8C1);
        oneplane(&im[1], dv[i], dp[i], ds[i], width[i], height[i], OT_SVP_IMG_TYPE_U8C1);
        /* Unlike the binary operations, this one needs addresses that are multiples of 16: 0x1010
           passes and 0x1008 doesn't. The height limit matches the one in ErodeDilateIVECap. */
        int chk = IveImageCheck(im, 2, 64, 1920, 64, 1024, 16, 2, name, __LINE__);
        if (chk != 0) {
            printf("%s %d error %0x!\n", name, __LINE__, (unsigned)chk);
            result = 2;
            break;
        }
        int instant = i == count - 1;
        /* Dilate and erode receive the same control record, so a change to the mask affects both. */
        int32_t ret = dilate ? ss_mpi_ive_dilate(&handles[i], &im[0], &im[1], &ctrl, instant)
                             : ss_mpi_ive_erode(&handles[i], &im[0], &im[1], &ctrl, instant);
        if (ret != 0) {
            printf("%s %d error %0x!\n", name, __LINE__, (unsigned)ret);
            result = ZVIVS_SDK_FAIL;
            break;
        }
        if (instant) {
            int32_t q = zv_ive_query_once(handles[i]);
            if (q != 0) {
                printf("%s %d error %0x!\n", name, __LINE__, (unsigned)q);
                result = q;
            }
        }
    }
    free(handles);
    return result;
}

/* Translates the caller's type code into the engine's image type. Code 1 has no entry and gives -1
   like any unknown code, so callers must test for a negative result before using it. */
static int threshTypeGet(int code) {
    switch (code) {
        case 0:
            return OT_SVP_IMG_TYPE_U8C1;
        case 2:
            return OT_SVP_IMG_TYPE_U16C1;
        case 3:
            return OT_SVP_IMG_TYPE_S16C1;
        default:
            printf("%s %d not support type %d!\n", "IVEThreshTypeGet", __LINE__, code);
            return -1;
    }
}

/* Tests one picture size together with the type and mode. The caller passes the destination's
   type; the source's type is filtered afterwards by threshTypeGet. */
static int IVEThreshCap(int w, int h, int type, int mode) {
    if (w < 64 || w > 1920 || h < 64 || h > 1080) {
        ZV_SOC_DBG("%s %d not support w [%d] must in [%d-%d], h [%d] must in [%d %d]",
                   "IVEThreshCap", __LINE__, w, 64, 1920, h, 64, 1080);
        return ZVIVS_SDK_FAIL;
    }
    if (type != 0 && type != 2 && type != 3) {
        ZV_SOC_DBG("%s %d not support type %d", "IVEThreshCap", __LINE__, type);
        return ZV_IVE_UNSUPPORTED;
    }
    if (mode > 7 || mode < 0) {
        ZV_SOC_DBG("%s %d not support this mode %d!", "IVEThreshCap", __LINE__, mode);
        return ZV_IVE_UNSUPPORTED;
    }
    return 0;
}

/* Truncation toward zero into a 32-bit integer, unsigned (negative gives 0) or signed. Values
 * beyond the 32-bit range saturate there first, so the conversion is always defined. */
static uint32_t toU32(float v) {
    /* Written as a negated comparison so that NaN, for which every comparison is false, also gives
       0. */
    if (!(v > 0.0f)) return 0;
    /* As a float this constant rounds up to 4294967296. The largest float below it is 4294967040,
       which fits, so the cast that follows stays in range. */
    if (v >= 4294967295.0f) return 0xFFFFFFFFu;
    return (uint32_t)v;
}

static int32_t toS32(float v) {
    /* Only NaN differs from itself, and it would slip past both range tests below. */
    if (v != v) return 0;
    /* The constant becomes 2147483648 as a float, the first value that no longer fits. The lower
       limit is exactly representable, so it needs no such care. */
    if (v >= 2147483647.0f) return 0x7FFFFFFF;
    if (v <= -2147483648.0f) return (int32_t)0x80000000u;
    return (int32_t)v;
}

/* Applies one set of threshold parameters to every picture. A null p fails even for an empty
   batch, while a valid p with count 0 or less succeeds without reading the arrays. */
int thresh_binary_core_ive_interf(void** srcV, void** dstV, uint64_t* srcP, uint64_t* dstP,
                                  int32_t* srcW, int32_t* srcH, int32_t* srcS, int32_t* dstW,
                                  int32_t* dstH, int32_t* dstS, int count,
                                  const ZV_THRESH_PARAM* p) {
    const char* name = "thresh_binary_core_ive_interf";
    if (!p || count <= 0) return p ? 0 : ZVIVS_SDK_FAIL;
    for (int i = 0; i < count; i++)
        if (IVEThreshCap(srcW[i], srcH[i], p->dst_type, p->mode) != 0) return ZVIVS_SDK_FAIL;
    int srcType = threshTypeGet(p->src_type), dstType = threshTypeGet(p->dst_type);
    if (srcType < 0 || dstType < 0) return ZVIVS_SDK_FAIL;
    /* All three control records are filled whatever the source type is, and the loop picks one.
       Here fractions are dropped and negatives become 0, so 99.9 gives 99 and -5 gives 0. The cast
       to uint8_t then keeps the low 8 bits, so 300 ends up as 44. */
    ot_ive_threshold_ctrl c8 = {p->mode,
                                (uint8_t)toU32(p->thresh_low),
                                (uint8_t)toU32(p->thresh_high),
                                (uint8_t)toU32(p->min_value),
                                (uint8_t)toU32(p->mid_value),
                                (uint8_t)toU32(p->max_value)};
    ot_ive_threshold_u16_ctrl cu = {p->mode,
                                    (uint16_t)toU32(p->thresh_low),
                                    (uint16_t)toU32(p->thresh_high),
                                    (uint8_t)toU32(p->min_value),
                                    (uint8_t)toU32(p->mid_value),
                                    (uint8_t)toU32(p->max_value)};
    /* The signed record goes through toS32, which keeps negative thresholds: -3.7 becomes -3,
       where toU32 would give 0. */
    ot_ive_threshold_s16_ctrl cs = {p->mode,
                                    (int16_t)toS32(p->thresh_low),
                                    (int16_t)toS32(p->thresh_high),
                                    (int8_t)toS32(p->min_value),
                                    (int8_t)toS32(p->mid_value),
                                    (int8_t)toS32(p->max_value)};
    ot_ive_handle* handles = (ot_ive_handle*)malloc(sizeof(ot_ive_handle) * (size_t)count);
    if (!handles) return ZVIVS_SDK_FAIL;
    int result = 0;
    for (int i = 0; i < count; i++) {
        if (nullAddr(srcV[i], srcP[i]) || nullAddr(dstV[i], dstP[i])) {
            result = ZVIVS_SDK_FAIL;
            break;
        }
        ot_svp_img im[2];
        oneplane(&im[0], srcV[i], srcP[i], srcS[i], srcW[i], srcH[i], srcType);
        oneplane(&im[1], dstV[i], dstP[i], dstS[i], dstW[i], dstH[i], dstType);
        /* Source and destination have size arrays of their own, and IVEThreshCap saw only the
           source's, so this is where the destination's size meets its limits. */
        if (IveImageCheck(im, 2, 64, 1920, 64, 1080, 1, 2, name, __LINE__) != 0) {
            result = ZVIVS_SDK_FAIL;
            break;
        }
        int instant = i == count - 1;
        int32_t ret;
        /* The source type selects both the engine call and its matching control record.
           threshTypeGet has let only 0, 2 and 3 through, so the last branch means 3. */
        if (p->src_type == 0)
            ret = ss_mpi_ive_threshold(&handles[i], &im[0], &im[1], &c8, instant);
        else if (p->src_type == 2)
            ret = ss_mpi_ive_threshold_u16(&handles[i], &im[0], &im[1], &cu, instant);
        else
            ret = ss_mpi_ive_threshold_s16(&handles[i], &im[0], &im[1], &cs, instant);
        if (ret != 0) {
            printf("???[%s:%d]ss_mpi_IVE error 0x%x!\n", name, __LINE__, (unsigned)ret);
            zv_ive_dump_image(&im[0]);
            zv_ive_dump_image(&im[1]);
            result = ZVIVS_SDK_FAIL;
            break;
        }
        if (instant) {
            int32_t q = zv_ive_query_once(handles[i]);
            if (q != 0) {
                printf("%s %d failed %0x!\n", name, __LINE__, (unsigned)q);
                result = q;
            }
        }
    }
    free(handles);
    return result;
}

/* Describes the first plane of a picture record, taking the virtual address from buffer_addr1 and
   the physical one from buffer_addr2. */
static void picImage(ot_svp_img* im, const zvivs_pic_t* pic, int32_t type) {
    oneplane(im, pic->buffer_addr1.addr1, pic->buffer_addr2.addr1, pic->image_info.stride,
             pic->image_info.width, pic->image_info.height, type);
}

/* Timeouts are already retried inside zv_ive_wait, so a nonzero result here is a real engine
   error. The print level decides only whether it is logged; the failure is returned either way. */
static int waitWithRetry(ot_ive_handle h) {
    if (zv_ive_wait(h) != 0) {
        if (zv_soc_print_level() != 0) ZV_SOC_ERR("ss_mpi_ive_query failed");
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}

/* Converts one 16-bit picture to 8 bits and returns after the engine has finished or failed. The
   mode also fixes how both pictures are described, so it is tested before the descriptors are
   built. */
int dataconvert_ive_interf(const zvivs_pic_t* src, const zvivs_pic_t* dst, int mode,
                           uint16_t denominator, uint8_t numerator, int8_t bias) {
    const char* name = "dataconvert_ive_interf";
    if (mode < 0 || mode > 3) {
        printf("[%s %d] ERROR: mode must be [%d, %d],current is %d\n", name, __LINE__, 0, 3, mode);
        return ZVIVS_SDK_FAIL;
    }
    if (!src || !dst) return ZVIVS_SDK_FAIL;
    ot_svp_img s, d;
    /* Mode 3 reads unsigned 16-bit pixels and modes 0 to 2 signed ones. Mode 0 writes signed
       bytes, the other modes unsigned ones. */
    picImage(&s, src, mode == 3 ? OT_SVP_IMG_TYPE_U16C1 : OT_SVP_IMG_TYPE_S16C1);
    picImage(&d, dst, mode == 0 ? OT_SVP_IMG_TYPE_S8C1 : OT_SVP_IMG_TYPE_U8C1);
    /* The 16-bit source needs an even address, while the 8-bit destination may start anywhere.
       Sizes may go down to 16x16, below the 64 required by the array functions. */
    if (IveImageCheck(&s, 1, 16, 1920, 16, 1080, 2, 2, name, __LINE__) != 0 ||
        IveImageCheck(&d, 1, 16, 1920, 16, 1080, 1, 2, name, __LINE__) != 0) {
        printf("[%s %d] error %0x!\n", name, __LINE__, (unsigned)-1);
        return ZVIVS_SDK_FAIL;
    }
    ot_ive_16bit_to_8bit_ctrl c = {mode, denominator, numerator, bias};
    ot_ive_handle h;
    int32_t ret = ss_mpi_ive_16bit_to_8bit(&h, &s, &d, &c, 1);
    if (ret != 0) {
        ZV_SOC_ERR("[%s %d] ss_mpi_ive_16bit_to_8bit failed, ERROR:0x%x", name, __LINE__,
                   (unsigned)ret);
        return ZVIVS_SDK_FAIL;
    }
    return waitWithRetry(h);
}

/* Takes one 8-bit source and writes 16-bit magnitudes and, when outMode is 1, 8-bit angles too.
   ang may be null only when outMode is 0. mask must have 25 readable entries, since all of them
   are copied into the control record. */
int magandang_ive_interf(const zvivs_pic_t* src, const zvivs_pic_t* mag, const zvivs_pic_t* ang,
                         int outMode, uint16_t thr, const int8_t mask[25]) {
    const char* name = "magandang_ive_interf";
    if (outMode != 0 && outMode != 1) {
        printf("[%s %d] mag_and_ang output type must be %d or %d, current is %d\n", name, __LINE__,
               0, 1, outMode);
        return ZVIVS_SDK_FAIL;
    }
    if (!src || !mag || !mask || (outMode == 1 && !ang)) return ZVIVS_SDK_FAIL;
    ot_svp_img s, m, a;
    memset(&a, 0, sizeof(a));
    if (outMode == 1) {
        picImage(&a, ang, OT_SVP_IMG_TYPE_U8C1);
        if (IveImageCheck(&a, 1, 64, 1920, 16, 1024, 16, 2, name, __LINE__) != 0) {
            printf("[%s %d] error %0x!\n", name, __LINE__, (unsigned)-1);
            return ZVIVS_SDK_FAIL;
        }
    }
    picImage(&s, src, OT_SVP_IMG_TYPE_U8C1);
    picImage(&m, mag, OT_SVP_IMG_TYPE_U16C1);
    /* All pictures of this operation need addresses that are multiples of 16 and a size from 64x16
       to 1920x1024. */
    if (IveImageCheck(&s, 1, 64, 1920, 16, 1024, 16, 2, name, __LINE__) != 0 ||
        IveImageCheck(&m, 1, 64, 1920, 16, 1024, 16, 2, name, __LINE__) != 0) {
        printf("[%s %d] error %0x!\n", name, __LINE__, (unsigned)-1);
        return ZVIVS_SDK_FAIL;
    }
    ot_ive_mag_and_ang_ctrl c;
    c.out_ctrl = outMode;
    c.thr = thr;
    memcpy(c.mask, mask, 25);
    ot_ive_handle h;
    /* The engine gets NULL for the angle picture when outMode is 0, so the zeroed descriptor is
       never passed on. */
    int32_t ret = ss_mpi_ive_mag_and_ang(&h, &s, &m, outMode == 1 ? &a : NULL, &c, 1);
    if (ret != 0) {
        ZV_SOC_ERR("[%s %d] ss_mpi_ive_mag_and_ang failed, ERROR:0x%x", name, __LINE__,
                   (unsigned)ret);
        return ZVIVS_SDK_FAIL;
    }
    return waitWithRetry(h);
}
