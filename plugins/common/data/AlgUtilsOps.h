// The operators that the operator framework wires: one row each with its name, operator identifier,
// dispatch (TRY: every capable unit in turn; PREF: one chosen unit), parameter list and argument
// list. Every unit kind is one constant record of these operator functions (AlgUnitOps); a null
// entry means the kind brings no implementation of its own and runs the portable one.
#ifndef KV_PLUGIN_DATA_ALG_UTILS_OPS_H
#define KV_PLUGIN_DATA_ALG_UTILS_OPS_H

#include <cstdint>

#include "plugins/common/data/zvivs_alg_utils.h"

// One macro list is expanded several times, so that the function pointer types, the fields of the
// record and the operator identifiers all come from the same rows and cannot drift apart. Control
// reaches an implementation through a pointer in an AlgUnitOps record, with the unit or platform
// passed first as an IAlgUtils pointer; a forward declaration is enough for that here. Records are
// kept per unit type and are changed through the set and merge functions, which have to run before
// handles exist. The unit type constants choose a record, while the operator identifiers name an
// operator across all kinds.
class IAlgUtils;

// X is a macro that the user supplies; it is applied once per row and receives name, identifier,
// dispatch kind, parameters and arguments. The last two are wrapped in parentheses so that their
// inner commas do not split them into further macro arguments. The argument list must repeat the
// parameter names in the same order, since the two are written separately. Identifiers are
// explicit and do not follow row order: CCL2 (73) stands before BilinearResize (26). Keep the
// backslash on each line but the last, and put no line comment inside, because the joined lines
// would make it swallow the remaining rows.
#define KV_ALG_OPS(X)                                                                              \
    X(DilateErode, 15, TRY,                                                                        \
      (zvop_matrix_t * src, uint32_t num, zvop_matrix_t * dst,                                     \
       const zvivs_alg_utils_dilate_erode_param_tag* ctrl, int32_t op),                            \
      (src, num, dst, ctrl, op))                                                                   \
    X(Arithmetic, 16, TRY,                                                                         \
      (zvop_matrix_t * src1, zvop_matrix_t * src2, uint32_t num, zvop_matrix_t * dst,              \
       const zvivs_alg_utils_arithmetic_param_tag* ctrl),                                          \
      (src1, src2, num, dst, ctrl))                                                                \
    X(WeightedSum, 17, TRY,                                                                        \
      (zvop_matrix_t * src, uint32_t src_num, zvop_matrix_t dst, const float* weights,             \
       const uint32_t* ctrl),                                                                      \
      (src, src_num, dst, weights, ctrl))                                                          \
    X(img_thresh_base, 18, TRY,                                                                    \
      (zvop_matrix_t * src, uint32_t num, zvop_matrix_t * dst,                                     \
       const zvivs_alg_utils_thresh_param_tag* ctrl),                                              \
      (src, num, dst, ctrl))                                                                       \
    X(CCL2, 73, PREF,                                                                              \
      (zvop_matrix_t * src, uint32_t num, zvop_matrix_t * labels, zvop_buffer_t * stats,           \
       const zvivs_alg_utils_ccl2_param_tag* ctrl),                                                \
      (src, num, labels, stats, ctrl))                                                             \
    X(BilinearResize, 26, TRY,                                                                     \
      (zvop_image_t * src, uint32_t num, zvop_image_t * dst, uint32_t src_roi, uint32_t dst_roi),  \
      (src, num, dst, src_roi, dst_roi))                                                           \
    X(LinearMapping, 33, PREF,                                                                     \
      (zvop_matrix_t * src, uint32_t num, zvop_matrix_t * mask, uint32_t mask_num,                 \
       zvop_matrix_t * dst, const zvivs_alg_utils_linear_mapping_param_tag* ctrl),                 \
      (src, num, mask, mask_num, dst, ctrl))                                                       \
    X(DataTypeConvert, 39, TRY, (zvop_matrix_t * src, uint32_t num, zvop_matrix_t * dst),          \
      (src, num, dst))                                                                             \
    X(MatrixMultiply, 40, TRY,                                                                     \
      (zvop_matrix_t * matA, uint32_t numA, zvop_matrix_t * matB, uint32_t numB,                   \
       zvop_matrix_t * matC, const zvivs_alg_utils_matrix_multiply_param_tag* ctrl),               \
      (matA, numA, matB, numB, matC, ctrl))                                                        \
    X(WarpAffine, 41, TRY,                                                                         \
      (zvop_matrix_t * src, uint32_t num, zvop_matrix_t * M, zvop_matrix_t * dst,                  \
       const zvivs_alg_utils_warp_param_tag* ctrl),                                                \
      (src, num, M, dst, ctrl))                                                                    \
    X(CnnPreProcess, 0, TRY,                                                                       \
      (zvop_image_t * src_image, const ZVOP_Rect_t* rect, uint32_t src_num, void* dst,             \
       const CNNPreProcessParam* param, zvivs_alg_utils_cnnpre_param_tag* ctrl),                   \
      (src_image, rect, src_num, dst, param, ctrl))                                                \
    X(TopN, 47, PREF,                                                                              \
      (zvop_matrix_t * in_data, uint32_t in_num, uint32_t split_num, const uint32_t* split_array,  \
       const uint32_t* top_number, const float* aux, zvop_matrix_t result_mat),                    \
      (in_data, in_num, split_num, split_array, top_number, aux, result_mat))                      \
    X(YoloPostProcess, 48, PREF,                                                                   \
      (const zvivs_alg_utils_yolopost_config_tag* config, zvop_matrix_t* layer_data,               \
       const void* const* layer_bias, uint32_t layer_num, const void* numboxes,                    \
       zvop_matrix_t result),                                                                      \
      (config, layer_data, layer_bias, layer_num, numboxes, result))                               \
    X(Approximate_SoftMax, 49, TRY,                                                                \
      (zvop_matrix_t * src, uint32_t num, zvop_matrix_t * dst, int32_t axis, int32_t mode),        \
      (src, num, dst, axis, mode))                                                                 \
    X(RoiAlign, 50, PREF,                                                                          \
      (zvop_matrix_t * src, zvop_matrix_t dst, const zvivs_alg_utils_roialign_param_tag* prm),     \
      (src, dst, prm))                                                                             \
    X(Transpose, 52, TRY,                                                                          \
      (zvop_matrix_t * src, uint32_t num, zvop_matrix_t * dst, const uint32_t* axis),              \
      (src, num, dst, axis))                                                                       \
    X(Reduce, 55, TRY,                                                                             \
      (zvop_matrix_t * src, uint32_t num, zvop_matrix_t * dst,                                     \
       const zvivs_alg_utils_reduce_param_tag* ctrl),                                              \
      (src, num, dst, ctrl))                                                                       \
    X(PlateGrayEdge, 56, TRY,                                                                      \
      (zvop_matrix_t src, zvop_matrix_t dst,                                                       \
       const zvivs_alg_utils_plate_gray_edge_param_tag* ctrl),                                     \
      (src, dst, ctrl))                                                                            \
    X(FindContours, 57, TRY,                                                                       \
      (zvop_matrix_t src, zvop_buffer_t buf, const zvivs_alg_utils_find_contours_param_tag* param, \
       zvivs_alg_utils_find_contours_result_tag* result),                                          \
      (src, buf, param, result))                                                                   \
    X(Proposal, 63, TRY,                                                                           \
      (void* proposal, zvop_matrix_t score, zvop_matrix_t anchor, zvop_matrix_t im_info,           \
       zvop_matrix_t top_roi, void* aux, zvop_matrix_t anchors, zvop_matrix_t keep,                \
       zvop_matrix_t work),                                                                        \
      (proposal, score, anchor, im_info, top_roi, aux, anchors, keep, work))                       \
    X(CRC32, 64, TRY, (const uint8_t* buf, uint64_t len, uint32_t* crc), (buf, len, crc))          \
    X(ImageCopy, 68, TRY, (zvop_image_t * src, uint32_t num, zvop_image_t * dst), (src, num, dst)) \
    X(MagAndAng, 70, TRY,                                                                          \
      (zvop_matrix_t * src, uint32_t num, zvop_matrix_t * mag, zvop_matrix_t * ang,                \
       const zvivs_alg_utils_mag_and_ang_param_tag* ctrl),                                         \
      (src, num, mag, ang, ctrl))                                                                  \
    X(GMM2_IVE, 71, TRY,                                                                           \
      (zvop_matrix_t * src, zvop_matrix_t * factor, uint32_t num, zvop_matrix_t * fg,              \
       zvop_matrix_t * bg, zvop_matrix_t * match_model, zvop_buffer_t * model_info,                \
       const zvivs_alg_utils_gmm2_ive_param_tag* ctrl),                                            \
      (src, factor, num, fg, bg, match_model, model_info, ctrl))                                   \
    X(Bit16ToBit8, 72, TRY,                                                                        \
      (zvop_matrix_t * src, uint32_t num, zvop_matrix_t * dst, uint32_t src_max, uint32_t scale,   \
       int32_t bias),                                                                              \
      (src, num, dst, src_max, scale, bias))                                                       \
    X(VL_Fusion_Head, 86, TRY,                                                                     \
      (const void* config, zvop_matrix_t* logits, void* aux1, zvop_matrix_t* box, void* aux2,      \
       zvop_matrix_t* anchor, uint32_t layer_num, zvop_matrix_t result),                           \
      (config, logits, aux1, box, aux2, anchor, layer_num, result))                                \
    X(Detr, 97, TRY,                                                                               \
      (const void* config, zvop_matrix_t cls, zvop_matrix_t box, zvop_matrix_t cls_score,          \
       zvop_matrix_t result),                                                                      \
      (config, cls, box, cls_score, result))

// Used by writing it directly in front of a parenthesised parameter list, which then becomes its
// macro arguments when the preprocessor rescans the text. For CRC32 the result is (IAlgUtils *
// self, const uint8_t* buf, uint64_t len, uint32_t* crc). The list must hold at least one
// parameter: an empty one would leave a comma after self and fail to compile.
#define KV_ALG_SELF_PARAMS(...) (IAlgUtils * self, __VA_ARGS__)
// The call-side partner of KV_ALG_SELF_PARAMS: for CRC32 it yields (self, buf, len, crc). A
// variable named self must be in scope where it is expanded, and so must the row's parameter
// names. The object has to stay first in both macros, or calls would no longer match the function
// types.
#define KV_ALG_SELF_ARGS(...) (self, __VA_ARGS__)

// One function type per operator: the unit (or platform) as the object, then the operator's
// arguments.
#define KV_ALG_FN_TYPE(name, id, kind, params, args) \
    using name##_fn = int(*) KV_ALG_SELF_PARAMS params;
// Yields one alias per row, for example CRC32_fn, which is already a pointer type and needs no
// further asterisk. The aliases must come before AlgUnitOps, whose fields are declared with them.
// Changing a row's parameters changes its alias, so an implementation with the old signature no
// longer converts to it and the compiler reports the mismatch.
KV_ALG_OPS(KV_ALG_FN_TYPE)
#undef KV_ALG_FN_TYPE

// A record of operator functions: the slots of an object, or what a unit kind implements.
struct AlgUnitOps {
// The field takes the operator's own name, so the CRC32 row gives CRC32_fn CRC32 = nullptr. The
// null default lets a kind fill in just the operators it implements; without it, a
// default-initialised local record would hold indeterminate pointers that look like real
// implementations.
#define KV_ALG_FIELD(name, id, kind, params, args) name##_fn name = nullptr;
    // Fields follow row order, not identifier order: DilateErode (15) comes first, although
    // CnnPreProcess has identifier 0. An identifier therefore cannot be used as an index into the
    // record. Adding, removing or moving a row changes the layout, so all code that shares these
    // records must be rebuilt together, and initialisers that list entries by position must be
    // adjusted.
    KV_ALG_OPS(KV_ALG_FIELD)
#undef KV_ALG_FIELD
};

// Operator identifiers of the wired operators.
enum AlgOpId : int {
// The prefix keeps these constants apart from other uses of the bare operator names, as the enum
// is unscoped and its constants land in the enclosing namespace. The CRC32 row gives kAlgOp_CRC32
// = 64, which converts to int without a cast and can index the per-operator arrays.
#define KV_ALG_ENUM(name, id, kind, params, args) kAlgOp_##name = id,
    // Since each value is written out, moving a row leaves its identifier unchanged. The compiler
    // accepts two rows with the same number, which would make both operators share one identifier,
    // so check that a new number is free.
    KV_ALG_OPS(KV_ALG_ENUM)
#undef KV_ALG_ENUM
};

// The size of arrays indexed by identifier, such as run_count and run_time in AlgUtilsACCUnit. It
// is a bound on the identifiers and not the number of rows above, which is smaller because the
// numbering has gaps. The highest wired identifier is 97 (Detr), so its index fits; a row numbered
// 99 or more would need a larger bound. The -1 that AlgUtils_OperatorId gives for an unknown name
// must be ruled out before indexing.
constexpr int kAlgOpCount = 99;  // operator identifiers 0..98

// Unit types.
constexpr uint32_t kAccUnitC = 0;
// The unit type values match the numbers that AlgUtilsACCUnit::create accepts, so a change here
// has to be made there too.
constexpr uint32_t kAccUnitARM = 1;
// The values jump from 1 to 18, so they suit neither a loop over consecutive kinds nor an index
// into an array with one entry per kind. Operator identifiers are a separate number space: 18 is
// also img_thresh_base, and the compiler does not object when the two are mixed up.
constexpr uint32_t kAccUnitSDVGS = 18;
// The unit class of this kind carries state of its own, such as gmm2_frame_count. An operator
// function receives self as a plain IAlgUtils pointer and has to convert it to the unit class
// before it can reach such members, which is valid just when the object really is that unit.
constexpr uint32_t kAccUnitSDIVE = 20;

// The implementations a unit kind brings (entries override the portable ones for kind 0), one
// whole record per kind. Set during the plug-in's initialisation, before handles are created;
// returns the record that was in force.
const AlgUnitOps* AlgUtils_SetUnitOps(uint32_t unitType, const AlgUnitOps* ops);
// The record is handed out as pointer to const: read entries through it, and change them with the
// set or merge function. Test an entry for null before calling it, since null is the normal state
// of an operator that the kind leaves to the portable implementation. To replace a record for a
// while, as in a test, keep the pointer that AlgUtils_SetUnitOps returns and pass it back
// afterwards.
const AlgUnitOps* AlgUtils_GetUnitOps(uint32_t unitType);
// Several kernel libraries fill one kind: each has one registration function that merges its
// partial record (the entries it implements) into the kind's record, called once by the plug-in's
// bring-up before any handle exists, and by tests. Merging the same entries again changes nothing;
// an entry that another library already set to a different function is a conflict: nothing of
// the record is merged and -1 is returned. 0 on success, -1 also for an unknown kind.
int AlgUtils_MergeUnitOps(uint32_t unitType, const AlgUnitOps* partial);
// The portable implementations that this library itself carries.
const AlgUnitOps& AlgUtils_BuiltinPortableOps();

#endif
