// The IVE unit's pixel and region operators: arithmetic, threshold, dilation and erosion (one
// wrapper call for the whole batch), 16-to-8-bit conversion, gradient magnitude and angle,
// connected components and the GMM2 background model (one call per pair).
#include <cmath>
#include <cstring>

#include "plugins/common/data/alg_utils_inner.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/soc/zv_ive.h"
#include "plugins/common/units/AlgUtilsEngineKernels.h"
#include "plugins/common/units/src/UnitCommon.h"
#include "plugins/common/units/src/sd_ive/EngineCommon.h"

using kvunits::engine::describe;
using kvunits::engine::EngineImage;
using kvunits::engine::pictureOf;

namespace {

// Per-pair arrays of the batch wrappers in the unit's host scratch.
struct Batch {
    // The first index is the operand's role: 0 for the first source, 1 for the second source and 2
    // for the destination. The second index is the pair.
    void** va[3];
    uint64_t* pa[3];
    int32_t* stride[3];
    int32_t* width;
    int32_t* height;
};

// Carves one scratch block into eleven arrays of n entries. Eight-byte entries come first and
// four-byte entries last, so each array is aligned without padding as long as the block itself is.
// For n = 4 the block is 4 * (24 + 24 + 20) = 272 bytes: addresses start at 0, hardware addresses
// at 96, strides at 192, width at 240 and height at 256. On failure b is left unfilled.
bool batchOf(AlgUtilsACCUnit* unit, uint32_t n, Batch* b) {
    const size_t each = static_cast<size_t>(n);
    const size_t bytes = each * (3 * sizeof(void*) + 3 * sizeof(uint64_t) + 5 * sizeof(int32_t));
    uint8_t* p = unit->update_scratch(bytes);
    if (!p) return false;
    for (int k = 0; k < 3; ++k) {
        b->va[k] = reinterpret_cast<void**>(p);
        p += each * sizeof(void*);
    }
    for (int k = 0; k < 3; ++k) {
        b->pa[k] = reinterpret_cast<uint64_t*>(p);
        p += each * sizeof(uint64_t);
    }
    for (int k = 0; k < 3; ++k) {
        b->stride[k] = reinterpret_cast<int32_t*>(p);
        p += each * sizeof(int32_t);
    }
    b->width = reinterpret_cast<int32_t*>(p);
    b->height = b->width + n;
    return true;
}

// The width and height in e are not stored: the wrappers take one size per pair, which the callers
// fill in from the source.
void setSlot(Batch& b, int k, uint32_t i, const EngineImage& e) {
    b.va[k][i] = e.va;
    b.pa[k][i] = e.pa;
    b.stride[k][i] = e.stride;
}

// Both bounds are inclusive, and minSide applies to rows and columns alike.
bool within(zvop_matrix_t m, int maxRows, int maxCols, int minSide = 64) {
    const int r = ZVOP_Matrix_Rows(m), c = ZVOP_Matrix_Cols(m);
    return r >= minSide && r <= maxRows && c >= minSide && c <= maxCols;
}

// The threshold callback of the 8-bit slot: the executor's arrays onto the engine's threshold.
int threshOnEngine(void* const* src_addr, void* const* dst_addr, const uintptr_t* src_hw,
                   const uintptr_t* dst_hw, const int32_t* src_width, const int32_t* src_height,
                   const int32_t* src_step, const int32_t* dst_width, const int32_t* dst_height,
                   const int32_t* dst_step, int32_t num,
                   const zvivs_alg_utils_thresh_block_t* param) {
    const auto& c = param->base_param;
    // The engine's record is filled by position, with the high threshold ahead of the low one, so
    // the order of these initialisers matters.
    const ZV_THRESH_PARAM p{static_cast<int32_t>(c.mode),
                            c.thresh_high,
                            c.thresh_low,
                            c.min_value,
                            c.mid_value,
                            c.max_value,
                            0,
                            0};
    // The hardware address arrays are reinterpreted in place, not copied, which works only while
    // both integer types have the same size. The const_casts below exist because the wrapper's
    // parameters are not const.
    static_assert(sizeof(uintptr_t) == sizeof(uint64_t), "hardware addresses are 64-bit");
    return thresh_binary_core_ive_interf(
        const_cast<void**>(src_addr), const_cast<void**>(dst_addr),
        reinterpret_cast<uint64_t*>(const_cast<uintptr_t*>(src_hw)),
        reinterpret_cast<uint64_t*>(const_cast<uintptr_t*>(dst_hw)),
        const_cast<int32_t*>(src_width), const_cast<int32_t*>(src_height),
        const_cast<int32_t*>(src_step), const_cast<int32_t*>(dst_width),
        const_cast<int32_t*>(dst_height), const_cast<int32_t*>(dst_step), num, &p);
}

}  // namespace

int Arithmetic_sd_ive(IAlgUtils* self, zvop_matrix_t* src1, zvop_matrix_t* src2, uint32_t num,
                      zvop_matrix_t* dst, const zvivs_alg_utils_arithmetic_param_tag* ctrl) {
    const uint32_t mode = ctrl->mode;
    // Served modes are 1 (weighted add), 3 (subtract), 6 (and), 7 (or) and 8 (xor). Because the
    // others stop here, the default branch of the switch below can only mean xor.
    if (mode != 1 && mode != 3 && mode != 6 && mode != 7 && mode != 8) return ZVOP_EFAIL;
    if (!src2) return ZVOP_EFAIL;
    for (uint32_t i = 0; i < num; ++i) {
        // The checks run over the whole batch before the scratch is taken or a matrix handed over,
        // so a declined call has changed nothing.
        if (ZVOP_Matrix_Type(src1[i]) != ZVOP_MATRIX_8U || !within(src1[i], 1080, 1920))
            return ZVOP_EFAIL;
        if (mode == 3 && ZVOP_Matrix_Type(dst[i]) != ZVOP_MATRIX_8U) return ZVOP_EFAIL;
    }
    Batch b;
    if (!batchOf(kvunits::unitOf(self), num, &b)) return ZVOP_EFAIL;
    for (uint32_t i = 0; i < num; ++i) {
        ZVOP_Matrix_Read_HW(src1[i]);
        ZVOP_Matrix_Read_HW(src2[i]);
        ZVOP_Matrix_Write_HW(dst[i]);
        setSlot(b, 0, i, describe(src1[i]));
        setSlot(b, 1, i, describe(src2[i]));
        setSlot(b, 2, i, describe(dst[i]));
        // The first source sets the size of the operation; the second source and the destination
        // are described only by address and stride.
        b.width[i] = ZVOP_Matrix_Cols(src1[i]);
        b.height[i] = ZVOP_Matrix_Rows(src1[i]);
    }
    const int n = static_cast<int>(num);
// Expands to the nine leading arguments the arithmetic wrappers share: address, hardware address
// and stride for each operand in turn. It refers to the local b and is undefined again after the
// switch.
#define KV_IVE_BATCH \
    b.va[0], b.pa[0], b.stride[0], b.va[1], b.pa[1], b.stride[1], b.va[2], b.pa[2], b.stride[2]
    switch (mode) {
        case 1: {
            // The engine weights by proportions in 16-bit fixed point: x + y = 65535.
            const float sum = ctrl->alpha + ctrl->beta;
            // Only the ratio of alpha to beta survives, so 1 and 1 give the same average as 0.5
            // and 0.5. Weights that add up to zero would divide by zero, so q becomes 0 and the
            // second source gets the full weight.
            const double q =
                sum == 0.0f ? 0.0 : static_cast<double>(ctrl->alpha) / static_cast<double>(sum);
            // The product is truncated, and y is taken as the remainder so that the two always add
            // up to 65535. Weights 1 and 3 give q = 0.25, x = 16383 (from 16383.75) and y = 49152.
            const uint16_t x = static_cast<uint16_t>(q * 65535.0);
            const uint16_t y = static_cast<uint16_t>(65535 - x);
            return add_ive_interf(KV_IVE_BATCH, n, b.width, b.height, x, y);
        }
        case 3:
            return sub_ive_interf(KV_IVE_BATCH, 0, n, b.width, b.height, 0);
        case 6:
            return and_ive_interf(KV_IVE_BATCH, n, b.width, b.height);
        case 7:
            return or_ive_interf(KV_IVE_BATCH, n, b.width, b.height);
        default:
            return xor_ive_interf(KV_IVE_BATCH, n, b.width, b.height);
    }
#undef KV_IVE_BATCH
}

// The pairs reach threshOnEngine indirectly: the lambda puts it in slot 0 of the kernel table, and
// img_thresh_checked is given that lambda together with the batch.
int img_thresh_base_sd_ive(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                           const zvivs_alg_utils_thresh_param_tag* ctrl) {
    // The engine serves 8-bit sources only: the other slots stay empty and the executor declines.
    return img_thresh_checked(
        src, num, dst, ctrl,
        [](uint32_t, img_thresh_kernel_table_t& table) { table[0] = &threshOnEngine; }, 2, nullptr);
}

int DilateErode_sd_ive(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                       const zvivs_alg_utils_dilate_erode_param_tag* ctrl, int32_t dilate) {
    const int32_t kx = ctrl->kernel_x, ky = ctrl->kernel_y;
    // A negative anchor means the kernel's centre, so kx = 5 gives px = 2 and just meets kx <= px
    // + 3. A kernel of width 4 anchored at 0 would reach three pixels to one side and is declined.
    const int32_t px = ctrl->point_x < 0 ? kx >> 1 : ctrl->point_x;
    const int32_t py = ctrl->point_y < 0 ? ky >> 1 : ctrl->point_y;
    // The engine's 5 x 5 mask is centred on the output pixel: the kernel must stay within two
    // pixels of its anchor, and the image must be binary.
    if (!(py <= 5 && kx <= 5 && ctrl->binary_value != 0 && px <= 2 && kx <= px + 3 && py <= 2 &&
          ky <= py + 3))
        return ZVOP_EFAIL;
    // The engine takes every non-zero mask byte as a member, where the operator counts only 1 and
    // 255: a mask holding another value is declined, so the call has one answer on every unit.
    if (ctrl->templates && kx > 0 && ky > 0)
        for (int32_t k = 0; k < kx * ky; ++k) {
            // The mask is a flat array of kx * ky bytes. A null mask skips this check and is
            // passed to the wrapper as it is.
            const uint8_t m = ctrl->templates[k];
            if (m != 0 && m != 1 && m != 255) return ZVOP_EFAIL;
        }
    for (uint32_t i = 0; i < num; ++i)
        if (ZVOP_Matrix_Type(src[i]) != ZVOP_MATRIX_8U || !within(src[i], 1024, 1920))
            return ZVOP_EFAIL;
    // Only operand slots 0 and 2 are filled, since there is one source. Slot 1 stays uninitialised
    // and must not be passed on.
    Batch b;
    if (!batchOf(kvunits::unitOf(self), num, &b)) return ZVOP_EFAIL;
    for (uint32_t i = 0; i < num; ++i) {
        ZVOP_Matrix_Read_HW(src[i]);
        ZVOP_Matrix_Write_HW(dst[i]);
        setSlot(b, 0, i, describe(src[i]));
        setSlot(b, 2, i, describe(dst[i]));
        b.width[i] = ZVOP_Matrix_Cols(src[i]);
        b.height[i] = ZVOP_Matrix_Rows(src[i]);
    }
    // The wrapper receives the resolved anchor px and py, not the caller's possibly negative
    // values.
    return erode_dilate_ive_interf(b.va[0], b.pa[0], b.stride[0], b.va[2], b.pa[2], b.stride[2],
                                   static_cast<int>(num), b.width, b.height, ctrl->templates, px,
                                   py, kx, ky, dilate);
}

int Bit16ToBit8_sd_ive(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                       uint32_t denominator, uint32_t numerator, int32_t bias) {
    for (uint32_t i = 0; i < num; ++i) {
        ZVOP_Matrix_Read_HW(src[i]);
        ZVOP_Matrix_Write_HW(dst[i]);
        const int st = ZVOP_Matrix_Type(src[i]), dt = ZVOP_Matrix_Type(dst[i]);
        // The mode follows from the pair of types. A signed 16-bit source gives 0 for a signed
        // 8-bit destination, and for an unsigned one 2 with a bias or 1 without. Every other
        // combination keeps 3, with no further type check here.
        int mode = 3;
        if (st == ZVOP_MATRIX_16S && dt == ZVOP_MATRIX_8S) mode = 0;
        if (st == ZVOP_MATRIX_16S && dt == ZVOP_MATRIX_8U) mode = bias != 0 ? 2 : 1;
        zvivs_pic_t s, d;
        pictureOf(src[i], 3, &s);
        pictureOf(dst[i], 3, &d);
        // The casts keep only the low bits, so the denominator has to fit 16 bits, the numerator 8
        // bits and the bias the range -128 to 127.
        if (dataconvert_ive_interf(&s, &d, mode, static_cast<uint16_t>(denominator),
                                   static_cast<uint8_t>(numerator), static_cast<int8_t>(bias)) != 0)
            return ZVOP_EFAIL;
    }
    return 0;
}

int MagAndAng_sd_ive(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* mag,
                     zvop_matrix_t* ang, const zvivs_alg_utils_mag_and_ang_param_tag* ctrl) {
    // An empty batch is declined here, which also makes it valid to look at src[0]. The size
    // limits are applied to that first source.
    if (num == 0 || !within(src[0], 1024, 1920)) return ZVOP_EFAIL;
    // The horizontal derivative in rows 1 to 3 of the 5 x 5 mask.
    int8_t mask[25] = {};
    // These are the Sobel weights. The index (r + 1) * 5 + c + 1 places them in the middle of the
    // mask: the first lands at 6, the centre at 12 and the last at 18, while the outer ring stays
    // zero.
    const int8_t rows[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) mask[(r + 1) * 5 + c + 1] = rows[r][c];
    for (uint32_t i = 0; i < num; ++i) {
        ZVOP_Matrix_Read_HW(src[i]);
        ZVOP_Matrix_Write_HW(mag[i]);
        // The angle output is optional. Without it, a is never filled in, and the wrapper gets a
        // null picture and a 0 flag in its place.
        if (ang) ZVOP_Matrix_Write_HW(ang[i]);
        zvivs_pic_t s, m, a;
        pictureOf(src[i], 3, &s);
        pictureOf(mag[i], 3, &m);
        if (ang) pictureOf(ang[i], 3, &a);
        if (magandang_ive_interf(&s, &m, ang ? &a : nullptr, ang ? 1 : 0,
                                 static_cast<uint16_t>(ctrl->mag_thresh), mask) != 0)
            return ZVOP_EFAIL;
    }
    return 0;
}

int CCL2_sd_ive(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* labels,
                zvop_buffer_t* stats, const zvivs_alg_utils_ccl2_param_tag* ctrl) {
    for (uint32_t i = 0; i < num; ++i)
        if (!within(src[i], 720, 1280, 16)) return ZVOP_EFAIL;
    auto* unit = static_cast<AlgUtilsACCUnit_SD_IVE*>(kvunits::unitOf(self));
    // The working matrix is created once and kept in the unit, so later calls reuse it. After a
    // failed creation the field is null again and the next call retries.
    if (!unit->blob_matrix) {
        const int32_t size = 3052;
        if (ZVOP_Matrix_Create2(&unit->blob_matrix, 1, &size, nullptr, ZVOP_MATRIX_32S, nullptr,
                                nullptr, 0) != 0) {
            unit->blob_matrix = nullptr;
            ALG_LOG_AT_FN(1, "Error", "CCL2", "[%s %d] create ccl_ccblob matrix failed\n", "CCL2",
                          1139);
            return ZVOP_EFAIL;
        }
        if (unit->platform_ctx && unit->platform_ctx->mem_handle)
            ZVOP_Matrix_AddMemHandle(unit->blob_matrix, unit->platform_ctx->mem_handle);
    }
    zvop_matrix_t blob = unit->blob_matrix;
    for (uint32_t i = 0; i < num; ++i) {
        // The source is handed over for writing as well as reading, so callers should not count on
        // its pixels being unchanged afterwards.
        ZVOP_Matrix_ReadWrite_HW(src[i]);
        // The labels are passed to the wrapper by host address only, hence the host hand-over.
        ZVOP_Matrix_Write(labels[i]);
        const EngineImage s = describe(src[i]);
        const uint64_t size = ZVOP_Buffer_Size(stats[i]);
        // The range is opened to the full buffer first, because an earlier call may have shortened
        // it to the records found then.
        if (ZVOP_Buffer_SetActiveRange(stats[i], 0, size) != 0) {
            ALG_LOG_AT_FN(1, "Error", "CCL2", "[%s %d] failed \n\n", "CCL2", __LINE__);
            return ZVOP_EFAIL;
        }
        ZVOP_Buffer_Write(stats[i]);
        ZVOP_Matrix_Read(blob);
        auto* records = static_cast<ZV_CCL_LABEL_INFO*>(ZVOP_Buffer_Ptr(stats[i]));
        const ZV_MEM_INFO mem{reinterpret_cast<uint64_t>(ZVOP_Matrix_Ptr2_HW(blob, nullptr)),
                              reinterpret_cast<uint64_t>(ZVOP_Matrix_Ptr2(blob, nullptr)), 3052};
        // On entry count is the buffer's capacity in 32-byte records; after the call it is read as
        // the number of records found. A buffer of 8192 bytes offers 256 records, and if 10 come
        // back the active range shrinks to 320 bytes.
        int count = static_cast<int>(size / 32);
        if (!records) return ZVOP_EFAIL;
        const int rc = ccl_ive_interf(s.va, s.pa, s.stride, ctrl->connectivity, ctrl->ccl_step,
                                      ctrl->init_area, ZVOP_Matrix_Ptr(labels[i], 0, 0), nullptr,
                                      s.width, s.height, records, &count, &mem);
        // The wrapper's own code is returned, and the statistics buffer keeps its full range
        // because the shortening below is not reached.
        if (rc != 0) return rc;
        if (static_cast<uint64_t>(count) * 32 < size) {
            const int r2 =
                ZVOP_Buffer_SetActiveRange(stats[i], 0, static_cast<uint64_t>(count) * 32);
            if (r2 != 0) {
                ALG_LOG_AT_FN(1, "Error", "CCL2", "[%s %d] failed, ERROR:0x%x\n", "CCL2", __LINE__,
                              static_cast<unsigned>(r2));
                return ZVOP_EFAIL;
            }
        }
    }
    return 0;
}

int GMM2_IVE_sd_ive(IAlgUtils* self, zvop_matrix_t* src, zvop_matrix_t* factor, uint32_t num,
                    zvop_matrix_t* fg, zvop_matrix_t* bg, zvop_matrix_t* match_model,
                    zvop_buffer_t* model_info, const zvivs_alg_utils_gmm2_ive_param_tag* ctrl) {
    if (num == 0 || !within(src[0], 720, 1280) || ctrl->model_num < 1 || ctrl->model_num > 5)
        return ZVOP_EFAIL;
    // The engine takes its two mode words in the other order.
    zvivs_alg_utils_gmm2_ive_param_tag engine = *ctrl;
    // The swap is done on a copy, so the caller's parameters stay as they were. Both values are
    // read from ctrl, not from engine, so the first assignment cannot spoil the second.
    engine.sns_factor_mode = ctrl->life_update_factor_mode;
    engine.life_update_factor_mode = ctrl->sns_factor_mode;
    auto* unit = static_cast<AlgUtilsACCUnit_SD_IVE*>(kvunits::unitOf(self));
    for (uint32_t i = 0; i < num; ++i) {
        // The counter lives in the unit and grows by one per pair, across calls. It rises before
        // the engine runs, so a pair that fails is counted too.
        ++unit->gmm2_frame_count;
        ZVOP_Matrix_Read_HW(src[i]);
        ZVOP_Matrix_Read_HW(factor[i]);
        ZVOP_Matrix_Write_HW(fg[i]);
        ZVOP_Matrix_Write_HW(bg[i]);
        // The match model and the model buffer are handed over for both reading and writing,
        // unlike the two outputs above, because their present contents are input as well. The
        // caller must therefore pass the same model again for the next frame of a stream.
        ZVOP_Matrix_ReadWrite_HW(match_model[i]);
        ZVOP_Buffer_ReadWrite_HW(model_info[i]);
        zvivs_pic_t s, f, o, b, m;
        pictureOf(src[i], 3, &s);
        pictureOf(factor[i], 3, &f);
        pictureOf(fg[i], 3, &o);
        pictureOf(bg[i], 3, &b);
        pictureOf(match_model[i], 3, &m);
        const ZV_MEM_INFO mem{reinterpret_cast<uint64_t>(ZVOP_Buffer_Ptr_HW(model_info[i])),
                              reinterpret_cast<uint64_t>(ZVOP_Buffer_Ptr(model_info[i])),
                              static_cast<uint32_t>(ZVOP_Buffer_Size(model_info[i]))};
        // A failure stops the batch, but earlier pairs have already updated their models, so
        // repeating the whole call would apply those frames twice.
        if (gmm2_ive_interf(&s, &f, &o, &b, &m, &mem, &engine) != 0) return ZVOP_EFAIL;
    }
    return 0;
}
