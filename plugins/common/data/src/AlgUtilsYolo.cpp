// The flat YOLO decoding entry: the argument checks, then the handle's single-unit operator.
#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// The fields of the decoding configuration that the checks read, in the record's order.
struct YoloHead {
    // The caller's record is read through this struct, so field order and sizes must match it
    // exactly. The word fields are used by no check and only keep the later fields at their
    // offsets.
    int32_t proc_type;
    uint32_t activate_type;
    uint32_t multi_objects;
    int32_t coords;
    int32_t classes;
    float nms_all;
    // These two end at byte 32, so with 8-byte pointers thresh follows without padding.
    int32_t words[2];
    const float* thresh;
    int32_t orig_width, orig_height, net_width, net_height;
    int32_t maxObjectNum;
    int32_t batch_group_size;
    int32_t batch_current, batch_start;
    int32_t word3;
    int32_t user_data_chn_num;
    int32_t word4;
    uint32_t numboxes_mode;
    int32_t active_class_num;
    int32_t word5;
    int32_t reserved[3];
};

// Row sizes in bytes before user data. Each user data channel adds one float, so two channels make
// 76 + 8 = 84, or 92 + 8 = 100 for the poly row.
constexpr int kResultRow = 76;      // zvivs_alg_utils_yolopost_result_t
constexpr int kPolyResultRow = 92;  // zvivs_alg_utils_yolopost_poly_result_t

// Decoders in this group have a channel count that does not scale with numboxes, need four coords,
// and are the only ones that may set active_class_num. A new number added here takes on all three
// rules.
bool anchorFree(int t) {
    return t == 12 || t == 13 || t == 15 || t == 16;
}

// Each entry names the logical dimension stored at that place. The logical numbering is the same
// in both orders, which is why the channel count is read from dimension 1 for either.
const int32_t order_NCHW[4] = {0, 1, 2, 3};
const int32_t order_NHWC[4] = {0, 2, 3, 1};

}  // namespace

// Checks the whole request before touching the result, then hands the caller's own pointers to the
// platform. What is worked out here, such as the counts pointer or the group number, serves the
// checks only and is not passed on.
extern "C" int ZVIVS_ALG_Utils_YoloPostProcess(
    ZVIVS_ALG_UTILS_HANDLE handle, const zvivs_alg_utils_yolopost_config_tag* configRecord,
    zvop_matrix_t* layer_data, const void* const* layer_bias, uint32_t layer_num,
    const void* numboxes_t, zvop_matrix_t result) {
    ALG_CHECK(handle != NULL);
    AlgUtilsPlatform* platform = algUtilsPlatformOf(handle);
    ALG_CHECK_TEXT(platform != NULL, "handle is a live operator handle");
    ALG_CHECK_TEXT(configRecord != NULL, "config != NULL");
    ALG_CHECK(layer_data != NULL);
    ALG_CHECK(layer_bias != NULL);
    ALG_CHECK(numboxes_t != NULL);
    ALG_CHECK(layer_num > 0 && layer_num <= 32);
    ALG_CHECK(ZVOP_Matrix_Is_Valid(result));
    const auto* config = reinterpret_cast<const YoloHead*>(configRecord);
    const uint32_t* numboxes = static_cast<const uint32_t*>(numboxes_t);
    // In mode 2, numboxes_t is a matrix handle and the counts lie in its data; in other modes it
    // is the array itself. Either way one count per layer is read below.
    if (config->numboxes_mode == 2) {
        zvop_matrix_t counts = const_cast<void*>(numboxes_t);
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(counts), "numboxes != NULL");
        ZVOP_Matrix_Read(counts);
        numboxes = static_cast<const uint32_t*>(ZVOP_Matrix_Ptr2(counts, nullptr));
        ALG_CHECK(numboxes != NULL);
    }
    int32_t act_start = 0, act_length = 0, batch = 0;
    uint32_t data_type = 0;
    int data_order = 0;
    for (uint32_t i = 0; i < layer_num; ++i) {
        ALG_CHECK_TEXT(layer_bias[i] != NULL, "layer_bias[i] != NULL");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(layer_data[i]) == 1,
                       "ZVOP_Matrix_Is_Valid(layer_data[i]) == 1");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(layer_data[i]) == 4,
                       "ZVOP_Matrix_Ndims(layer_data[i]) == 4");
        // Layer 0 sets the type, active batch range, storage order and batch size that the other
        // layers are compared with.
        if (i == 0) {
            data_type = static_cast<uint32_t>(ZVOP_Matrix_Type(layer_data[0]));
            // 16S is matched by its base type alone, while the other three must match in full, so
            // a 32S layer is accepted here only as Q12.
            ALG_CHECK(data_type == ZVOP_MATRIX_32S_Q12 || data_type == ZVOP_MATRIX_32F ||
                      data_type == ZVOP_MATRIX_16F ||
                      ZVOP_MATRIX_TYPE_BASE(data_type) == ZVOP_MATRIX_16S);
            ALG_CHECK_TEXT(
                ZVOP_Matrix_GetActiveRange(layer_data[i], 0, &act_start, &act_length) == 0,
                "ZVOP_Matrix_GetActiveRange(layer_data[i], 0, &act_start, &act_length) == 0");
            // 1 stands for NCHW and 2 for NHWC. Any other order gives 0 and fails the next check.
            data_order = ZVOP_Matrix_CheckStorageOrder(layer_data[0], order_NCHW)   ? 1
                         : ZVOP_Matrix_CheckStorageOrder(layer_data[0], order_NHWC) ? 2
                                                                                    : 0;
            ALG_CHECK(data_order == 1 || data_order == 2);
            batch = ZVOP_Matrix_Size(layer_data[0], 0);
        } else {
            ALG_CHECK_TEXT(ZVOP_Matrix_Size(layer_data[i], 0) == batch,
                           "ZVOP_Matrix_Size(layer_data[i], 0) == batch");
            // Only the base types have to agree, so 16S layers may differ in the remaining bits of
            // their type.
            ALG_CHECK_TEXT(ZVOP_MATRIX_TYPE_BASE(data_type) ==
                               ZVOP_MATRIX_TYPE_BASE(ZVOP_Matrix_Type(layer_data[i])),
                           "ZVOP_MATRIX_TYPE_BASE(data_type) == "
                           "ZVOP_MATRIX_TYPE_BASE(ZVOP_Matrix_Type(layer_data[i]))");
            int32_t act_start_1, act_length_1;
            ALG_CHECK_TEXT(
                ZVOP_Matrix_GetActiveRange(layer_data[i], 0, &act_start_1, &act_length_1) == 0,
                "ZVOP_Matrix_GetActiveRange(layer_data[i], 0, &act_start_1, &act_length_1) == 0");
            // The group count and the batch window below are worked out from a single range, so it
            // must hold for every layer.
            ALG_CHECK(act_start == act_start_1 && act_length == act_length_1);
            if (data_order == 1)
                ALG_CHECK_TEXT(ZVOP_Matrix_CheckStorageOrder(layer_data[i], order_NCHW),
                               "ZVOP_Matrix_CheckStorageOrder(layer_data[i], order_NCHW)");
            else
                ALG_CHECK_TEXT(ZVOP_Matrix_CheckStorageOrder(layer_data[i], order_NHWC),
                               "ZVOP_Matrix_CheckStorageOrder(layer_data[i], order_NHWC)");
        }
        // This applies to the anchor-free types too, although their channel rule doesn't use the
        // count.
        ALG_CHECK_TEXT(numboxes[i] >= 1, "numboxes[i] >= 1");
        // Under other modes the channel count is not compared with the configuration.
        if (config->numboxes_mode == 0 || config->numboxes_mode == 2) {
            const int64_t channel = ZVOP_Matrix_Size(layer_data[i], 1);
            // This type needs an exact count with 180 further channels per box: 3 boxes, 4 coords
            // and 80 classes need 3 * (4 + 1 + 80 + 180) = 795.
            if (config->proc_type == 8) {
                ALG_CHECK_TEXT(channel == static_cast<int64_t>(numboxes[i]) *
                                              (config->coords + 1 + config->classes + 180),
                               "(ivs_uint32_t)channel == numboxes[i] * (config->coords + 1 + "
                               "config->classes + 180)");
            } else if (anchorFree(config->proc_type)) {
                // Neither the box count nor the extra one enters here: 4 coords and 80 classes
                // need 84 channels, and more are allowed.
                ALG_CHECK_TEXT(
                    channel >= config->coords + config->classes + config->user_data_chn_num,
                    "channel >= config->coords + config->classes + config->user_data_chn_num");
            } else {
                // The usual rule for types with anchors is a minimum: 3 boxes, 4 coords, 80
                // classes and no user data need at least 3 * 85 = 255 channels.
                ALG_CHECK_TEXT(channel >= static_cast<int64_t>(numboxes[i]) *
                                              (config->coords + 1 + config->classes +
                                               config->user_data_chn_num),
                               "(ivs_uint32_t)channel >= numboxes[i] * (config->coords + 1 + "
                               "config->classes + "
                               "config->user_data_chn_num)");
            }
        }
    }
    ALG_CHECK_TEXT(config->activate_type == 0 || config->activate_type == 1,
                   "(config->activate_type == ZVIVS_ALG_UTILS_YOLOPOST_ACT_LOGISTIC) || "
                   "(config->activate_type == "
                   "ZVIVS_ALG_UTILS_YOLOPOST_ACT_SMOOTH_LOGISTIC)");
    ALG_CHECK(config->multi_objects == 0 || config->multi_objects == 1);
    // The angle bins of V5_Rot180 lie where its user data would be read, and Poly has no smooth
    // logistic decoding: neither combination has a defined result.
    ALG_CHECK_TEXT(config->proc_type != 8 || config->user_data_chn_num == 0,
                   "config->proc_type != ZVIVS_ALG_UTILS_YOLOPOST_YoloV5_Rot180 || "
                   "config->user_data_chn_num == 0");
    ALG_CHECK_TEXT(config->proc_type != 9 || config->activate_type == 0,
                   "config->proc_type != ZVIVS_ALG_UTILS_YOLOPOST_Yolo_Poly || "
                   "config->activate_type == ZVIVS_ALG_UTILS_YOLOPOST_ACT_LOGISTIC");
    const int t = config->proc_type;
    // The number of coords splits the decoders into two separate sets, so a new proc_type must be
    // added to the list for its box format or it is refused here.
    if (config->coords == 4) {
        const bool ok = t == 2 || t == 3 || t == 6 || t == 7 || t == 10 || t == 8 || t == 11 ||
                        t == 14 || anchorFree(t);
        ALG_CHECK_TEXT(
            ok,
            "config->proc_type == ZVIVS_ALG_UTILS_YOLOPOST_YoloV2 || config->proc_type == "
            "ZVIVS_ALG_UTILS_YOLOPOST_YoloV3 || config->proc_type == "
            "ZVIVS_ALG_UTILS_YOLOPOST_YoloV3_Softmax "
            "|| config->proc_type == ZVIVS_ALG_UTILS_YOLOPOST_YoloV4 || config->proc_type == "
            "ZVIVS_ALG_UTILS_YOLOPOST_YoloV5 || config->proc_type == "
            "ZVIVS_ALG_UTILS_YOLOPOST_YoloV5_Rot180 "
            "|| config->proc_type == ZVIVS_ALG_UTILS_YOLOPOST_YoloV7 || config->proc_type == "
            "ZVIVS_ALG_UTILS_YOLOPOST_YoloX || config->proc_type == "
            "ZVIVS_ALG_UTILS_YOLOPOST_YoloV8 || "
            "config->proc_type == ZVIVS_ALG_UTILS_YOLOPOST_YoloV8_OBB || config->proc_type == "
            "ZVIVS_ALG_UTILS_YOLOPOST_YoloV10 || config->proc_type == "
            "ZVIVS_ALG_UTILS_YOLOPOST_YoloV26");
    } else if (config->coords == 8) {
        ALG_CHECK_TEXT(
            t == 4 || t == 5 || t == 9,
            "config->proc_type == ZVIVS_ALG_UTILS_YOLOPOST_YoloV2_Gaussian || config->proc_type == "
            "ZVIVS_ALG_UTILS_YOLOPOST_YoloV3_Gaussian || config->proc_type == "
            "ZVIVS_ALG_UTILS_YOLOPOST_Yolo_Poly");
    } else {
        // Reached only when coords is neither 4 nor 8, so this check fails each time and serves to
        // log and return the error.
        ALG_CHECK(config->coords == 4 || config->coords == 8);
    }
    // A NaN fails this comparison too.
    ALG_CHECK(config->nms_all >= 0.0f);
    ALG_CHECK(config->orig_width > 0 && config->orig_height > 0 && config->net_width > 0 &&
              config->net_height > 0);
    ALG_CHECK(config->classes >= 1);
    ALG_CHECK(config->thresh != NULL);
    ALG_CHECK(config->maxObjectNum >= 1);
    // From here on batch means the active length and no longer the full size of dimension 0, so
    // the group size is limited by the active batches.
    batch = act_length;
    ALG_CHECK(config->batch_group_size >= 0 && config->batch_group_size <= batch);
    // Either both values are 0, or the window lies wholly inside the active range. With act_start
    // 2 and act_length 4, a start of 3 allows a count of up to 3, as 3 + 3 reaches the end at 6.
    ALG_CHECK((config->batch_current == 0 && config->batch_start == 0) ||
              (config->batch_current > 0 && config->batch_start >= act_start &&
               config->batch_start + config->batch_current <= act_start + act_length));
    // Nonzero reserved words are refused, so a caller has to clear them.
    for (int i = 0; i < 3; ++i)
        ALG_CHECK_TEXT(config->reserved[i] == 0, "config->reserved[i] == 0");
    // 0 is accepted for every type, while any other value is limited to the anchor-free ones by
    // the next check.
    ALG_CHECK(config->active_class_num >= 0 && config->active_class_num <= config->classes);
    if (config->active_class_num != 0)
        ALG_CHECK_TEXT(
            anchorFree(t),
            "config->proc_type == ZVIVS_ALG_UTILS_YOLOPOST_YoloV8 || config->proc_type == "
            "ZVIVS_ALG_UTILS_YOLOPOST_YoloV10 || config->proc_type == "
            "ZVIVS_ALG_UTILS_YOLOPOST_YoloV8_OBB || config->proc_type == "
            "ZVIVS_ALG_UTILS_YOLOPOST_YoloV26");
    ALG_CHECK(ZVOP_Matrix_Ndims(result) == 2);
    // A group size of 0 puts all active batches into one group. The division rounds up, so 5
    // batches in groups of 2 make 3 groups, and a maxObjectNum of 100 then needs 300 result rows.
    // When the active length is 0 as well, G is 0 and the test avoids dividing by it.
    const int32_t G = config->batch_group_size ? config->batch_group_size : act_length;
    const int64_t group_num = G > 0 ? (act_length + G - 1) / G : 0;
    ALG_CHECK_TEXT(ZVOP_Matrix_Rows(result) >= config->maxObjectNum * group_num,
                   "ZVOP_Matrix_Rows(result) >= config->maxObjectNum * group_num");
    // The step must equal the row size exactly, so a result matrix with padded rows is refused
    // even though it would have room.
    const int extra = config->user_data_chn_num * static_cast<int>(sizeof(float));
    if (t == 9)
        ALG_CHECK_TEXT(
            ZVOP_Matrix_Step(result) == kPolyResultRow + extra,
            "ZVOP_Matrix_Step(result) == (int)(sizeof(zvivs_alg_utils_yolopost_poly_result_t) + "
            "config->user_data_chn_num * sizeof(float))");
    else
        ALG_CHECK_TEXT(
            ZVOP_Matrix_Step(result) == kResultRow + extra,
            "ZVOP_Matrix_Step(result) == (int)(sizeof(zvivs_alg_utils_yolopost_result_t) + "
            "config->user_data_chn_num * sizeof(float))");
    // Empties the active range only after every check has passed, so rows of an earlier call no
    // longer count as active when the operator starts.
    ZVOP_Matrix_SetActiveRange(result, 0, 0, 0);
    return platform->YoloPostProcess(configRecord, layer_data, layer_bias, layer_num, numboxes_t,
                                     result);
}
