// The segmentation base and the semantic segmentation model.
#include "plugins/common/zoo/OsBase.h"

#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/ZooMem.h"

namespace {

// Create passes this one size both to carve_block and to base_mem_check, so the amount carved and
// the limit it is checked against stay equal when the number changes.
constexpr uint64_t kBlock = 1048576;
// Upper bound on the channels that matrix_to_mask compares. The highest class it can write is
// therefore 99, which fits the one byte a mask pixel has.
constexpr int32_t kMaxClasses = 100;

// Fetches one named engine output and lets it through only as 32-bit floats, because PostProcess
// then reads the matrix memory through a const float pointer. The check asks the matrix itself for
// its type; the type slot filled by the engine call is not used further.
int32_t result_of(zvop_engine_t e, const std::string& name, zvop_matrix_t* m) {
    int32_t type = 65535;
    ZOO_CALL_NZ(BALG_OS_MODULE,
                "ZVOP_NNX_Engine_GetResult(nnx_model_->hEngine, bottom_names_[0].c_str(), &type, "
                "&p_out_mat)",
                ZVOP_NNX_Engine_GetResult(e, name.c_str(), &type, m));
    ZOO_CHECK_T(BALG_OS_MODULE, ZVOP_Matrix_Type(*m) == ZVOP_MATRIX_32F,
                "(data_type == ZVOP_MATRIX_32F)", "data_type != ZVOP_MATRIX_32F", BALG_OX_EINVAL);
    return 0;
}

// Command 2056: the mask record is widened to the class map's size (never narrowed) and its pixel
// memory left to the caller.
int32_t get_mask_info(zvop_engine_t hEngine, const std::vector<std::string>& bottom_names,
                      zvivs_alg_os_mask_t* mask) {
    ZOO_CHECK_T(BALG_OS_MODULE, mask != NULL, "(params != NULL)", "mask record is null",
                BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_OS_MODULE, bottom_names.size() == 1, "(bottom_names.size() == 1)",
                "un support multi bottom", BALG_OX_EINVAL);
    int32_t type = 65535;
    zvop_matrix_t m = nullptr;
    ZOO_CALL_NZ(BALG_OS_MODULE,
                "ZVOP_NNX_Engine_GetResult(hEngine, bottom_names[0].c_str(), &type, &p_out_mat)",
                ZVOP_NNX_Engine_GetResult(hEngine, bottom_names[0].c_str(), &type, &m));
    ZOO_CHECK_T(BALG_OS_MODULE, ZVOP_Matrix_Type(m) == ZVOP_MATRIX_32F,
                "(data_type == ZVOP_MATRIX_32F)", "data_type != ZVOP_MATRIX_32F", BALG_OX_EINVAL);
    // Dimensions 2 and 3 are height and width, the same order PostProcess reads. A record holding
    // height 0 and a map of 272 rows gives 272, while a record already at 1080 keeps 1080.
    const int32_t H = ZVOP_Matrix_Size(m, 2), W = ZVOP_Matrix_Size(m, 3);
    mask->height = mask->height > H ? mask->height : H;
    mask->width = mask->width > W ? mask->width : W;
    mask->tag = 128;
    mask->bits = mask->bits > 8 ? mask->bits : 8;
    // Has to follow the width step, since it compares with the widened width: a 480 by 480 stride
    // record and a 512 wide map give width 512 and stride 512.
    mask->stride = mask->stride > mask->width ? mask->stride : mask->width;
    // Whatever pointer the record held is dropped, so the caller must keep its own copy. It has to
    // set data to new memory before the next PostProcess, as matrix_to_mask refuses a mask without
    // memory.
    mask->data = nullptr;
    return 0;
}

}  // namespace

// Runs one batch: PreProcess binds the images, the engine runs on them, and PostProcess turns the
// engine's result into output. The order matters because each stage uses what the one before it
// left in the engine or in output.
int32_t OsBase::Forward(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs) {
    if (!nnx_model_) return BALG_OX_EINVAL;
    ZOO_CALL(BALG_OS_MODULE, "PreProcess(input, bs)", PreProcess(input, bs));
    ZOO_CALL(BALG_OS_MODULE, "ZVOP_NNX_Engine_Run(nnx_model_->hEngine)",
             ZVOP_NNX_Engine_Run(nnx_model_->hEngine));
    ZOO_CALL(BALG_OS_MODULE, "PostProcess(input, output, bs)", PostProcess(input, output, bs));
#ifndef KV_ZOO_OS_NO_BUSINESS
    // Comes last because it works on the output PostProcess has filled. A build that defines
    // KV_ZOO_OS_NO_BUSINESS leaves output as PostProcess wrote it.
    ZOO_CALL(BALG_OS_MODULE, "BusinessLogic(input, output, bs)", BusinessLogic(input, output, bs));
#endif
    return 0;
}

int32_t OsBase::PreProcess(balg_ox_nnx_input_t* input, int32_t bs) {
    ZOO_CALL(BALG_OS_MODULE, "prepare_images(input, bs)",
             prepare_images(input, bs, false, BALG_OS_MODULE));
    return bind_images(bs, BALG_OS_MODULE);
}

int32_t OsBase::Show() {
    zoo_print(ZOO_YELLOW,
              "-----------------------------------------------------balg_os------------------------"
              "------------\n");
    zoo_print(ZOO_YELLOW, "\tnode_name:%s\n", node_name_.c_str());
    zoo_print(ZOO_YELLOW, "\talg_name:%s\n", alg_name_.c_str());
    zoo_print(ZOO_YELLOW, "\tclass_num:%d\n", class_num_);
    // The log shows obj_type_ under the label bold_type, so search for that word when looking for
    // these values.
    print_ints("bold_type", obj_type_);
    print_ints("sub_type", sub_type_);
    print_names("bottom_name", bottom_names_);
    print_names("top_name", top_names_);
    return 0;
}

int32_t OsBase::parse_alg_param() {
    return read_class_lists(BALG_OS_MODULE);
}

int32_t OsSem::parse_alg_param() {
    // The lists are read before Show, so the log prints the values just read.
    OsBase::parse_alg_param();
    Show();
    return 0;
}

int32_t OsSem::Create(const std::string& alg_type, const std::string& node_name,
                      balg_ox_model_t* model) {
    ZOO_CALL(BALG_OS_MODULE, "bind_model()", bind_model(alg_type, node_name, model));
    parse_alg_param();
    ZOO_CALL(BALG_OS_MODULE, "carve_block()", carve_block(kBlock, 0, BALG_OS_MODULE));
    // The used amount is the distance from p_sys_mem_ to carve_end_, so this check belongs after
    // the carving step.
    ZOO_CALL(BALG_OS_MODULE, "base_mem_check(buf_tmp_use, p_sys_mem_, \"OsSem\", mem_size)",
             base_mem_check(
                 reinterpret_cast<uintptr_t>(carve_end_) - reinterpret_cast<uintptr_t>(p_sys_mem_),
                 p_sys_mem_, "OsSem", static_cast<int32_t>(kBlock)));
    return 0;
}

// Writes the index of the highest scoring class for each pixel. Scores lie plane by plane: with W
// 4, H 2 and C 3 a plane holds 8 values, so pixel x 1, y 1 is at 5 and its scores are v[5], v[13]
// and v[21].
int32_t matrix_to_mask(zvivs_alg_os_mask_t* mask, int32_t W, int32_t H, int32_t C, const float* v) {
    ZOO_CHECK_T(BALG_OS_MODULE, mask != NULL && mask->data != NULL && v != NULL,
                "(mask->data != NULL)", "mask without memory", BALG_OX_EINVAL);
    // The caller sized the memory by command 2056 (or the previous frame): never written past.
    ZOO_CHECK_T(BALG_OS_MODULE, mask->height >= H && mask->stride >= W, "(mask sized for the map)",
                "mask memory smaller than the class map", BALG_OX_EINVAL);
    const int32_t classes = C < kMaxClasses ? C : kMaxClasses;
    const int64_t plane = static_cast<int64_t>(H) * W;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const int64_t at = static_cast<int64_t>(y) * W + x;
            int32_t best = 0;
            // Class 0 is the starting best and only a strictly greater score replaces it, so a tie
            // goes to the lower class: scores 0.2, 0.7, 0.7 give 1.
            for (int32_t k = 1; k < classes; ++k)
                if (v[k * plane + at] > v[best * plane + at]) best = k;
            mask->data[at] = static_cast<uint8_t>(best);
        }
    // Rows were written W bytes apart, whatever stride the caller had, so the record must now say
    // so. It also shrinks to the map: after a 480 wide map, a 512 wide one is refused until the
    // caller restores the larger stride.
    mask->width = W;
    mask->height = H;
    mask->bits = 8;
    mask->stride = W;
    return 0;
}

int32_t OsSem::PostProcess(balg_ox_nnx_input_t*, balg_ox_nnx_output_t* output, int32_t bs) {
    ZOO_CALL(BALG_OS_MODULE, "output->clear(bs)", balg_ox::clear(output, bs));
    ZOO_CHECK_T(BALG_OS_MODULE, bottom_names_.size() == 1, "(1 == bottom_names_.size())",
                "bottom_names_.size() !=1 error", BALG_OX_EINVAL);
    zvop_matrix_t m = nullptr;
    ZOO_CALL(BALG_OS_MODULE, "result_of()", result_of(nnx_model_->hEngine, bottom_names_[0], &m));
    ZOO_CHECK_T(BALG_OS_MODULE, ZVOP_Matrix_Ndims(m) == 4, "(ndims == 4)",
                "the class map needs four dimensions", BALG_OX_EINVAL);
    ZVOP_Matrix_Read(m);
    const int32_t N = ZVOP_Matrix_Size(m, 0), C = ZVOP_Matrix_Size(m, 1),
                  H = ZVOP_Matrix_Size(m, 2), W = ZVOP_Matrix_Size(m, 3);
    // The loop below steps one whole class map per image, so a bs above N would read beyond the
    // engine's result.
    ZOO_CHECK_T(BALG_OS_MODULE, bs <= N, "(bs <= batch)", "process num > engine batch error",
                BALG_OX_EINVAL);
    const auto* values = static_cast<const float*>(ZVOP_Matrix_Ptr2(m, nullptr));
    ZOO_CHECK_T(BALG_OS_MODULE, values != NULL, "(p_result != NULL)", "no class map",
                BALG_OX_EINVAL);
    // Masks are filled in order, so when image i has no mask record the earlier images already
    // hold their new masks.
    for (int32_t i = 0; i < bs; ++i) {
        auto* r = static_cast<zvivs_alg_os_output_t*>(output[i].result);
        ZOO_CHECK_T(BALG_OS_MODULE, r != NULL && r->mask != NULL, "(result->mask != NULL)",
                    "output without mask", BALG_OX_EINVAL);
        ZOO_CALL(BALG_OS_MODULE,
                 "matrix_to_mask(result->mask, width, height, channel, p_result + i * channel * "
                 "height * width)",
                 matrix_to_mask(r->mask, W, H, C, values + static_cast<int64_t>(i) * C * H * W));
    }
    return 0;
}

int32_t OsSem::Control(int32_t cmd, void* prm) {
    // Any other command is logged and still answered with 0, so the return value does not tell the
    // caller that it was ignored.
    if (cmd != ZVOP_CMD_GET_MASK_INFO) {
        ZOO_LOGE(BALG_OS_MODULE, "%s unsupport cmd(%d)\n", "Control", cmd);
        return 0;
    }
    ZOO_CALL(BALG_OS_MODULE,
             "get_mask_info(nnx_model_->hEngine, bottom_names_, (zvivs_alg_os_mask_t*)params)",
             get_mask_info(nnx_model_ ? nnx_model_->hEngine : nullptr, bottom_names_,
                           static_cast<zvivs_alg_os_mask_t*>(prm)));
    return 0;
}
