// Turns the images of the bottom blob into the network's input matrix with one operator call per
// run. InitParam translates the node definition into the operator's records at creation; the image
// list is allocated by the first run, as its size depends on a depth that control can still
// change. A run checks the output matrix, settles colour space and element type, collects source
// and destination rectangles and calls the operator. It then reports the image geometry to
// registered detector nodes and sets the output's batch. Settings given through control take
// effect in the next run.
#define KV_SOURCE_NAME "src/node/PreprocNode"

#include "plugins/common/nn/src/node/PreprocNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/NodeTypes.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/NodeUtil.h"
#include "plugins/common/os/zvivs_utils_mem.h"

namespace ZVOP {
namespace NNX {

namespace {

constexpr double kEps = 1.1920928955078125e-07;  // 2^-23
// Colour spaces in the numbering of m_colorSpace. They differ from the codes used by the operator
// and by callers of control, so values going out pass through convertImageCsToIvsCs.
constexpr int32_t kCsI420 = 0, kCsY = 3, kCsNv12 = 12, kCsNv21 = 15, kCsRgbp = 16, kCsBgrp = 18;
constexpr uint32_t kSubCodeYolo = 0, kSubCodeDetr = 0x500;

bool oneOf(int32_t v, std::initializer_list<int32_t> list) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// Compared in double, so that the tolerance is applied to the exact difference of the two floats.
bool differ(float a, float b) {
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) >= kEps;
}

// Chooses how the mean is applied: 0 for none, 1 for one value shared by the channels, 2 for a
// value per channel. {0, 0, 0} gives 0, {128, 128, 128} gives 1 and {104, 117, 123} gives 2. A
// count other than 1 or 3 gives 0.
int32_t meanMode(const float* m, int32_t n) {
    if (n == 1) return std::fabs(static_cast<double>(m[0])) >= kEps ? 1 : 0;
    if (n == 3) {
        if (differ(m[0], m[1]) || differ(m[0], m[2]) || differ(m[1], m[2])) return 2;
        return std::fabs(static_cast<double>(m[0])) >= kEps ? 1 : 0;
    }
    return 0;
}

// Chooses how the scale is applied. Equal values give 1 for 1/255, 2 for 1/128, 0 for 1.0 and 3
// for anything else; three differing values give 4. So {0.5, 0.5, 0.5} is 3 and {0.5, 0.5, 0.25}
// is 4. A count other than 1 or 3 gives 0, as if no scaling were wanted.
int32_t normMode(const float* v, int32_t n) {
    const bool same =
        n == 1 || (n == 3 && !differ(v[0], v[1]) && !differ(v[0], v[2]) && !differ(v[1], v[2]));
    if (n == 3 && !same) return 4;
    if (!same) return 0;
    const double v0 = v[0];
    if (std::fabs(v0 - 0.00392156862745098) < kEps) return 1;
    if (std::fabs(v0 - 0.0078125) < kEps) return 2;
    if (std::fabs(v0 - 1.0) > kEps) return 3;
    return 0;
}

// The notification record of the detector heads (their rectification command).
static_assert(sizeof(yolo_rectify_param) == 24, "rectification record of 24 bytes");

}  // namespace

CPreprocNode::CPreprocNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INode(def, graph, ctx, ws) {
    // When input and output are the same blob there is nothing to convert, and run returns at once
    // without allocating.
    m_pass_through =
        !m_bottom_name.empty() && !m_top_name.empty() && m_bottom_name.front() == m_top_name.front()
            ? 1
            : 0;
}

CPreprocNode::~CPreprocNode() {
    if (m_initialised) destroy();
}

int32_t CPreprocNode::create() {
    if (m_bottom_name.size() != 1 || m_top_name.size() != 1) {
        NNX_LOGE("preproc node(input:%ld & output:%ld) only support one input & one output\n",
                 static_cast<long>(m_bottom_name.size()), static_cast<long>(m_top_name.size()));
        return ZVOP_NNX_EFAIL;
    }
    if (InitParam() != ZVOP_NNX_SOK) {
        NNX_LOGE("%s\n", "ret == ZVOP_NNX_SOK");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// Rebuilds the operator's records from the definition, and drops the destination rectangles set
// earlier. An unknown conversion or resize mode refuses creation instead of falling back to a
// default.
int32_t CPreprocNode::InitParam() {
    const char* fn = "InitParam";
    const CPreprocNodeDef* d = dynamic_cast<const CPreprocNodeDef*>(m_node_def);
    if (!d) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (pNodeDef))");
        return ZVOP_NNX_EFAIL;
    }
    std::memset(&m_csc, 0, sizeof m_csc);
    m_csc.size = sizeof m_csc;
    const std::string& csc = d->m_strCscMode;
    if (csc == "bt601") {
        m_csc.csc_mode = 1;
    } else if (csc == "jpeg") {
        m_csc.csc_mode = 2;
    } else if (csc == "default") {
        m_csc.csc_mode = 0;
    } else if (csc == "bt709") {
        m_csc.csc_mode = 3;
    } else {
        NNX_LOGE_FN(fn, "unSupport CscParm %s \n", csc.c_str());
        NNX_LOGE_FN(fn, "%s\n", "0");
        return ZVOP_NNX_EFAIL;
    }
    m_csc.is_cvt_first = d->m_is_cvt_first;
    m_csc.is_fixed_scale = d->m_iIsFixedScale;
    // The first component lands in the lowest byte: {1, 2, 3} gives 0x030201. The mask keeps the
    // top byte zero.
    m_csc.fill_color = static_cast<uint32_t>(d->m_aFillColorRGB[0] + d->m_aFillColorRGB[1] * 256 +
                                             d->m_aFillColorRGB[2] * 65536) &
                       0xFFFFFFu;
    if (d->m_strResizeMode == "billier") {
        m_csc.resize_mode = 0;
    } else if (d->m_strResizeMode == "area") {
        m_csc.resize_mode = 1;
    } else {
        NNX_LOGE_FN(fn, "unSupport ResizeMode %s \n", d->m_strResizeMode.c_str());
        NNX_LOGE_FN(fn, "%s\n", "0");
        return ZVOP_NNX_EFAIL;
    }
    // The operator reads the values through the record; the node keeps its own copies.
    m_cache = Cache();
    // Limited to the three values the cache has room for, and a negative count becomes 0, so the
    // copies below stay inside the arrays.
    m_cache.mean_count = std::max(0, std::min(d->m_iMeanSize, 3));
    m_cache.norm_count = std::max(0, std::min(d->m_iNormalSize, 3));
    std::copy(d->m_pfMean, d->m_pfMean + m_cache.mean_count, m_cache.mean);
    std::copy(d->m_pfNormalValue, d->m_pfNormalValue + m_cache.norm_count, m_cache.norm);
    std::memset(&m_param, 0, sizeof m_param);
    m_param.size = sizeof m_param;
    // These point into this object, so the node has to stay at its address as long as m_param is
    // used.
    m_param.mean_value = m_cache.mean;
    m_param.norm_value = m_cache.norm;
    // The modes are judged by the definition's own counts, not the limited ones: a count of 5
    // copies three values but gives mode 0.
    m_param.mean_mode = meanMode(m_cache.mean, d->m_iMeanSize);
    m_param.norm_mode = normMode(m_cache.norm, d->m_iNormalSize);
    m_param.fixed_scale = d->m_iIsFixedScale;
    m_param.csc_param = &m_csc;
    m_fixed_scale = d->m_iIsFixedScale;
    m_colorSpace = d->m_color_space.empty() ? kCsInternalUnknown : convertStrToCs(d->m_color_space);
    m_resize_width = d->m_resize_width;
    m_resize_height = d->m_resize_height;
    if (m_context) m_platform = m_context->platform_config;
    std::memset(&m_ctrl, 0, sizeof m_ctrl);
    m_dst_rects.clear();
    m_dst_roi_num = 0;
    m_dst_fill_flag = 0;
    // A starting value: output_w_h_check replaces it in a run when the output matrix has one of
    // the types it knows.
    m_param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
    if (!d->m_preproc_top_data_type.empty() && d->m_preproc_top_data_type.front() == "fp16")
        m_param.dest_data_type = CNN_PREPROCESS_DEST_FLOAT16;
    m_alg_utils = m_workspace ? m_workspace->algUtils() : nullptr;
    // The cache keeps the modes and the type as configured, and GET_PARAMS answers from it, so a
    // type chosen later in a run does not show there.
    m_cache.mean_mode = m_param.mean_mode;
    m_cache.norm_mode = m_param.norm_mode;
    m_cache.dest_data_type = static_cast<int32_t>(m_param.dest_data_type);
    return 0;
}

int32_t CPreprocNode::InitMem() {
    const char* fn = "InitMem";
    NNX_CHECK_RET(((m_batch_size) >= (1)), ZVOP_NNX_EFAIL);
    NNX_CHECK_RET(((m_depth) >= (1)), ZVOP_NNX_EFAIL);
    // Batch and depth count as they stand at the first run: a batch of 2 with depth 4 gives 8
    // slots. Both are at least 1 here, so the sizes are positive, and the multiplication is done
    // in size_t.
    const size_t slots = static_cast<size_t>(m_batch_size) * static_cast<size_t>(m_depth);
    const size_t bytes = slots * sizeof(zvop_image_t);
    m_pInput = static_cast<zvop_image_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(m_hMem), bytes));
    if (!m_pInput) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (m_pInput))");
        return ZVOP_NNX_EFAIL;
    }
    m_host_mem_size += bytes;
    // A run appends a source and a destination rectangle per image, and copies the image list:
    // room for both is made here, so that runs allocate nothing.
    m_rects.reserve(2 * slots);
    m_images.reserve(slots);
    return 0;
}

int32_t CPreprocNode::destroy() {
    const char* fn = "destroy";
    // Before the first run, and for a pass-through node, nothing has been allocated. After a full
    // destroy the next run allocates again.
    if (!m_initialised) return 0;
    ZVIVS_SDK_Utils_MemHndl mem = static_cast<ZVIVS_SDK_Utils_MemHndl>(m_hMem);
    struct Slot {
        void** ptr;
        const char* text;
    } slots[] = {
        {&m_pstInImg, "0 == ZVIVS_SDK_Utils_Mem_FreeCpu(m_hMem, m_pstInImg)"},
        {&m_pstOutImg, "0 == ZVIVS_SDK_Utils_Mem_FreeCpu(m_hMem, m_pstOutImg)"},
        {&m_pstInRect, "0 == ZVIVS_SDK_Utils_Mem_FreeCpu(m_hMem, m_pstInRect)"},
        {reinterpret_cast<void**>(&m_pInput), "0 == ZVIVS_SDK_Utils_Mem_FreeCpu(m_hMem, m_pInput)"},
    };
    // A freed pointer is set to null at once and m_initialised stays set on a failure, so a
    // repeated destroy skips what is gone and goes on with the rest.
    for (Slot& s : slots) {
        if (!*s.ptr) continue;
        if (ZVIVS_SDK_Utils_Mem_FreeCpu(mem, *s.ptr) != 0) {
            NNX_LOGE_FN(fn, "%s\n", s.text);
            return ZVOP_NNX_EFAIL;
        }
        *s.ptr = nullptr;
    }
    m_initialised = 0;
    return 0;
}

// Fits the run to the actual output matrix: checks its size, settles m_colorSpace and the element
// type, and stores the handle in m_output for run. Sizes are read as batch, channels, height,
// width, or with five dimensions with the depth at index 2.
int32_t CPreprocNode::output_w_h_check(int32_t n) {
    const char* fn = "output_w_h_check";
    zvop_matrix_t out = nullptr;
    if (m_workspace->get_buffer_matrix(m_top_name[0], m_name, &out) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "((s32Ret) == (0))");
        return ZVOP_NNX_EFAIL;
    }
    if (!ZVOP_Matrix_Is_Valid(out)) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Is_Valid(syncMatrix)");
        return ZVOP_NNX_EFAIL;
    }
    int32_t w, h, d = 1;
    if (ZVOP_Matrix_Ndims(out) == 5) {
        w = ZVOP_Matrix_Size(out, 4);
        h = ZVOP_Matrix_Size(out, 3);
        d = ZVOP_Matrix_Size(out, 2);
        if (d != m_depth) {
            NNX_LOGE_FN(fn, "%s\n", "((d) == (m_depth))");
            return ZVOP_NNX_EFAIL;
        }
    } else {
        w = ZVOP_Matrix_Size(out, 3);
        h = ZVOP_Matrix_Size(out, 2);
    }
    const int32_t batch = ZVOP_Matrix_Size(out, 0);
    // Each batch entry takes d images, so a batch of 2 with depth 4 holds up to 8. The product is
    // formed in 64 bits so that it cannot overflow.
    if (static_cast<int64_t>(batch) * d < n) {
        NNX_LOGE_FN(fn, "%s\n", "((num) <= (batch * d))");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t p = platform();
    // The change is kept in m_colorSpace and has to survive being applied again on the next run:
    // planar RGB becomes planar BGR, or NV21 or NV12 on platforms 32 and 37, and none of these
    // results is changed further by a second pass. Luma-only input is left alone.
    if (m_infer_engine == "nnie" && m_colorSpace == kCsRgbp) {
        m_colorSpace = kCsBgrp;
        if (p == 32) m_colorSpace = kCsNv21;
        if (p == 37) m_colorSpace = kCsNv12;
    } else if (p == 32 && m_colorSpace != kCsY) {
        m_colorSpace = kCsNv21;
    } else if (p == 37 && m_colorSpace != kCsY) {
        m_colorSpace = kCsNv12;
    }
    // Other element types leave the setting as it was, which is the configured one unless an
    // earlier run replaced it.
    const int32_t t = ZVOP_Matrix_Type(out);
    if (t == static_cast<int32_t>(ZVOP_MATRIX_32S_Q12))
        m_param.dest_data_type = CNN_PREPROCESS_DEST_Q12;
    else if (t == ZVOP_MATRIX_32F)
        m_param.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
    else if (((p == 46 || p == 25) && t == ZVOP_MATRIX_16S) || (p == 78 && t == ZVOP_MATRIX_8U))
        m_param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
    m_ctrl.dst_cs = static_cast<uint32_t>(convertImageCsToIvsCs(m_colorSpace));
    // On these platforms NV12 goes out as two matrices, see run, so the height of the first one is
    // already the image height.
    const bool twoPlanes = oneOf(p, {11, 58, 88, 102});
    const bool yuv420 = m_colorSpace == kCsI420 || m_colorSpace == kCsNv12 ||
                        m_colorSpace == kCsNv21 ||
                        (m_colorSpace == kCsY && oneOf(p, {12, 24, 29, 36, 38, 39, 40, 68}));
    // A single 4:2:0 matrix stacks the chroma rows under the luma rows and is one and a half times
    // as high as the image: 540 rows stand for a height of 360. That seen height is compared with
    // the configured one.
    const int32_t hSeen = yuv420 && !twoPlanes ? h * 2 / 3 : h;
    if (w != m_resize_width || hSeen != m_resize_height) {
        NNX_LOGE_FN(fn,
                    "m_colorSpace:%d  m_resize_width:%d(json) != new_w:%d(prototxt)   or   "
                    "m_resize_height(json):%d != new_h:%d(prototxt)\n",
                    m_colorSpace, m_resize_width, w, m_resize_height, hSeen);
        NNX_LOGE_FN(fn, " [new_w new_h] please check prototxt input layer w and h\n");
        NNX_LOGE_FN(fn,
                    " [m_resize_width m_resize_height] please check model json Preproc node "
                    "resize_width and resize_height\n");
        return ZVOP_NNX_EFAIL;
    }
    m_output = out;
    return 0;
}

int32_t CPreprocNode::prepare_inout(int32_t n) {
    const char* fn = "prepare_inout";
    if (output_w_h_check(n) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    if (static_cast<int32_t>(m_images.size()) != n) {
        NNX_LOGE_FN(fn, "%s\n", "imageNum == num");
        return ZVOP_NNX_EFAIL;
    }
    // One slot per image of the net's batch: more images than that are not taken.
    if (static_cast<int64_t>(n) > static_cast<int64_t>(m_batch_size) * m_depth) {
        NNX_LOGE_FN(fn, "imageNum:%d > batch:%d * depth:%d\n", n, m_batch_size, m_depth);
        return ZVOP_NNX_EFAIL;
    }
    // The operator and the listeners take a plain array of handles, which is why the list is
    // copied into the node's own slots.
    std::copy(m_images.begin(), m_images.end(), m_pInput);
    return 0;
}

// The result has three meanings: negative refuses the run, 0 means no destination rectangles, 1
// means they are to be used. Without stored rectangles the image goes to the whole output.
int32_t CPreprocNode::check_dst_roi_param(int32_t n) {
    const char* fn = "check_dst_roi_param";
    if (m_dst_rects.empty()) return 0;
    const int32_t c = m_dst_roi_num;
    if (c < 0 || c > m_batch_size) {
        NNX_LOGE_FN(fn,
                    "input dst_roi_num[%d] must be equal inputNum[%d], and greater than or equal "
                    "to 0\n",
                    c, n);
        return ZVOP_NNX_EFAIL;
    }
    if (c == 0) return 0;
    // One rectangle serves any number of images, but from two on there has to be one per image: 3
    // rectangles for 4 images are refused, 4 for 3 are accepted and the last is not used.
    if (c >= 2 && c < n) {
        NNX_LOGE_FN(fn,
                    "input dst_roi_num[%d] is not 0 or 1, must be greater thane or equal current "
                    "batch[%d]\n",
                    c, n);
        return ZVOP_NNX_EFAIL;
    }
    // Every rectangle the operator will write to lies inside the network input, the single one
    // that serves all images too.
    for (int32_t i = 0; i < c; ++i) {
        const ZVOP_Rect_t& r = m_dst_rects[static_cast<size_t>(i)];
        // Corners are inclusive, so for a width of 640 the largest x is 639, and a rectangle of a
        // single pixel is valid.
        if (r.ul.x < 0 || r.ul.y < 0 || r.ul.x > r.lr.x || r.ul.y > r.lr.y ||
            r.lr.x >= m_resize_width || r.lr.y >= m_resize_height) {
            NNX_LOGE_FN(fn, "%d dst roi[%d %d %d %d] not in dst width height[%d %d]\n", i, r.ul.x,
                        r.ul.y, r.lr.x, r.lr.y, m_resize_width, m_resize_height);
            return ZVOP_NNX_EFAIL;
        }
    }
    return 1;
}

// Fills m_rects in the layout the operator call gets: first the n source regions, then, if
// destinations are used, n destination rectangles. With 2 images the sources are at 0 and 1 and
// the destinations at 2 and 3. It appends, so run has to clear the list before.
int32_t CPreprocNode::set_dst_roi(int32_t n) {
    const char* fn = "set_dst_roi";
    const int32_t result = check_dst_roi_param(n);
    if (result < 0) {
        NNX_LOGE_FN(fn, "PreprocLayer CNNPreProcess Failed!!!\n");
        return ZVOP_NNX_EFAIL;
    }
    uint32_t disable = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t roi[4] = {0, 0, 0, 0};
        if (ZVOP_Image_GetROI(m_pInput[i], roi) != 0) {
            NNX_LOGE_FN(fn, "PreprocLayer CNNPreProcess get src roi Failed!!!\n");
            return ZVOP_NNX_EFAIL;
        }
        m_rects.push_back(ZVOP_Rect_t{{roi[0], roi[1]}, {roi[2], roi[3]}});
        // Corners are inclusive, hence the + 1: a region from 0 to 639 covers a width of 640. A
        // single image whose region is smaller than the image sets the flag for the whole call.
        if (roi[2] - roi[0] + 1 != ZVOP_Image_Width(m_pInput[i]) ||
            roi[3] - roi[1] + 1 != ZVOP_Image_Height(m_pInput[i]))
            disable = 1;
    }
    m_ctrl.disable_roi = disable;
    if (result == 1) {
        m_ctrl.dst_rect_flag = 2;
        for (int32_t i = 0; i < n; ++i)
            m_rects.push_back(m_dst_rects[m_dst_roi_num == 1 ? 0 : static_cast<size_t>(i)]);
    } else {
        m_ctrl.dst_rect_flag = 0;
    }
    // Without destination rectangles the fill flag is withheld, whatever was stored by control.
    m_ctrl.dst_fill_flag = m_ctrl.dst_rect_flag != 0 ? static_cast<uint32_t>(m_dst_fill_flag) : 0;
    return 0;
}

// Writes to standard output, not to the log. Three mean values are printed whatever their count,
// but just norm_count scale values.
void CPreprocNode::print_runtime_params() const {
    std::printf("***************preproc(%s) runtime params**************\n",
                m_node_def ? m_node_def->m_name.c_str() : m_name.c_str());
    std::printf("m_use_algutils_flag:1\n");
    std::printf("mean_mode:%d\n", m_param.mean_mode);
    std::printf("mean_value:%f,%f,%f\n", static_cast<double>(m_cache.mean[0]),
                static_cast<double>(m_cache.mean[1]), static_cast<double>(m_cache.mean[2]));
    std::printf("norm_mode:%d\n", m_param.norm_mode);
    std::printf("norm_value:");
    for (int32_t i = 0; i < m_cache.norm_count; ++i)
        std::printf(i ? ",%f" : "%f", static_cast<double>(m_cache.norm[i]));
    std::printf("\n");
    std::printf("is_fixed_scale:%d\n", m_csc.is_fixed_scale);
    std::printf("is_cvt_first:%d\n", m_csc.is_cvt_first);
    std::printf("fill_color:0x%x\n", m_csc.fill_color);
    std::printf("****************************************************\n");
}

int32_t CPreprocNode::run() {
    const char* fn = "run";
    if (m_pass_through) return 0;
    // set_dst_roi appends to this list, so leftovers of the last run would shift the destination
    // part. Clearing keeps the reserved room.
    m_rects.clear();
    // Allocation waits until here so that a depth given through control after create is counted.
    // The flag is set after success, so a failed attempt is repeated by the next run.
    if (!m_initialised) {
        if (InitMem() != 0) return ZVOP_NNX_EFAIL;
        m_initialised = 1;
    }
    // A failed read is turned into an empty list, which the count check below refuses.
    if (m_workspace->get_buffer_image(m_bottom_name[0], m_name, &m_images) != 0) m_images.clear();
    const int32_t n = static_cast<int32_t>(m_images.size());
    if (n <= 0) {
        NNX_LOGE_FN(fn, "%s\n", "imageNum > 0");
        return ZVOP_NNX_EFAIL;
    }
    if (prepare_inout(n) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    if (m_print_params) print_runtime_params();
    if (set_dst_roi(n) != 0) {
        NNX_LOGE_FN(fn, "PreprocLayer CNNPreProcess Failed!!!\n");
        return ZVOP_NNX_EFAIL;
    }
    // The operator's destination argument has two forms: the matrix handle itself with a count of
    // 0, or the address of an array of two handles with a count of 2. Count and pointer have to
    // change together.
    zvop_matrix_t pair[2] = {m_output, nullptr};
    void* dst = m_output;
    m_ctrl.dst_matrix_num = 0;
    if (oneOf(platform(), {11, 58, 88, 102}) && m_colorSpace == kCsNv12) {
        if (m_workspace->get_buffer_secondary_matrix(m_top_name[0], m_name, &pair[1]) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "((s32Ret) == (0))");
            return ZVOP_NNX_EFAIL;
        }
        m_ctrl.dst_matrix_num = 2;
        dst = pair;
    }
    if (ZVIVS_ALG_Utils_CnnPreProcess(m_alg_utils, m_pInput, m_rects.data(),
                                      static_cast<uint32_t>(n), dst, &m_param, &m_ctrl) != 0) {
        NNX_LOGE_FN(fn, "PreprocLayer CNNPreProcess Failed!!!\n");
        return ZVOP_NNX_EFAIL;
    }
    // This has to follow the operator call: fixed_scale_status is zeroed in InitParam and not
    // written by any other method here, so a value in it comes from that call. The record lives on
    // the stack and pImage points at slots the next run overwrites, so a listener has to take what
    // it needs during its control call.
    yolo_rectify_param geometry;
    std::memset(&geometry, 0, sizeof geometry);
    geometry.imgNum = static_cast<uint32_t>(n);
    geometry.fix_mode = static_cast<uint32_t>(m_fixed_scale);
    geometry.pImage = m_pInput;
    geometry.correct_align_size = static_cast<int32_t>(m_ctrl.fixed_scale_status);
    for (const Listener& l : m_listeners) {
        // Listeners registered under other codes are kept in the list but not notified. The first
        // one that refuses ends the run before the output's batch is set.
        if (static_cast<uint32_t>(l.code) != kSubCodeYolo &&
            static_cast<uint32_t>(l.code) != kSubCodeDetr)
            continue;
        if (l.node->control(static_cast<uint32_t>(l.code), &geometry) != ZVOP_NNX_SOK) {
            NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == s32Ret");
            return ZVOP_NNX_EFAIL;
        }
    }
    for (const std::string& t : m_top_name) {
        zvop_matrix_t m = nullptr;
        if (m_workspace->get_buffer_matrix(t, m_name, &m) != 0) {
            NNX_LOGE_FN("update_output", "%s\n", "s32Ret == 0");
            continue;
        }
        int32_t length = n;
        // With five dimensions, dimension 0 counts groups of images: 8 images at depth 4 give a
        // batch of 2. The division rounds down. Failures in this loop are logged and do not fail
        // the run.
        if (ZVOP_Matrix_Ndims(m) == 5) length = m_depth ? n / m_depth : 0;
        if (nodeutil::setBatch(m, length) != 0) NNX_LOGE_FN("update_output", "%s\n", "s32Ret == 0");
    }
    return 0;
}

// Moves a rectangle onto the 2x2 grid of 4:2:0 images, whose chroma samples are shared by two
// columns and two rows. With inclusive corners that means even upper left and odd lower right
// coordinates, which makes width and height even.
int32_t CPreprocNode::align_rect(zvop_image_t image, const ZVOP_Rect_t& in, ZVOP_Rect_t* out,
                                 uint32_t mode) {
    const char* fn = "align_rect";
    const int32_t w = ZVOP_Image_Width(image), h = ZVOP_Image_Height(image);
    // The lower right corner has to be strictly beyond the upper left one, so a rectangle one
    // pixel wide or high is refused.
    if (!(in.ul.x < in.lr.x && in.ul.y < in.lr.y && in.ul.x >= 0 && in.ul.y >= 0 && in.lr.x < w &&
          in.lr.y < h)) {
        NNX_LOGE_FN(fn, "Invalid rect[ul(%d,%d), lr(%d,%d)] with image wxh(%d_%d)\n", in.ul.x,
                    in.ul.y, in.lr.x, in.lr.y, w, h);
        return ZVOP_NNX_EFAIL;
    }
    const int32_t cs = ZVOP_Image_ColorSpace(image);
    // Other formats have no such grid, and a node that uses just luma needs none, so the rectangle
    // is copied unchanged.
    if (m_colorSpace == kCsY ||
        !(cs == ZVOP_IVS_COLORSPACE_YUV420 || cs == ZVOP_IVS_COLORSPACE_YUV420SP ||
          cs == ZVOP_IVS_COLORSPACE_YUV420SP_VU)) {
        *out = in;
        return 0;
    }
    // An odd last column or row is left out: an image 101 wide counts as 100, and the largest x is
    // 99.
    const int32_t W = w & ~1, H = h & ~1;
    auto evenDown = [](int32_t v) { return v & ~1; };
    auto evenUp = [](int32_t v) { return (v + 1) & ~1; };
    auto oddDown = [](int32_t v) { return (v - 1) | 1; };
    auto oddUp = [](int32_t v) { return v | 1; };
    ZVOP_Rect_t r;
    // The mode picks the direction for each corner. For (3,5) to (10,12): mode 0 moves both up and
    // left, giving (2,4) to (9,11); mode 1 moves both down and right, (4,6) to (11,13); mode 2
    // shrinks, (4,6) to (9,11); mode 3 grows, (2,4) to (11,13).
    switch (mode) {
        case 0:
            r = {{evenDown(in.ul.x), evenDown(in.ul.y)}, {oddDown(in.lr.x), oddDown(in.lr.y)}};
            break;
        case 1:
            r = {{evenUp(in.ul.x), evenUp(in.ul.y)}, {oddUp(in.lr.x), oddUp(in.lr.y)}};
            break;
        case 2:
            r = {{evenUp(in.ul.x), evenUp(in.ul.y)}, {oddDown(in.lr.x), oddDown(in.lr.y)}};
            break;
        case 3:
            r = {{evenDown(in.ul.x), evenDown(in.ul.y)}, {oddUp(in.lr.x), oddUp(in.lr.y)}};
            break;
        default:
            NNX_LOGE_FN(fn, "Invalid align mode:%d\n", static_cast<int>(mode));
            return ZVOP_NNX_EFAIL;
    }
    // Growing can push the lower right corner past the image, so it is pulled back to the last odd
    // coordinate, which keeps the alignment.
    r.ul.x = std::max(r.ul.x, 0);
    r.ul.y = std::max(r.ul.y, 0);
    if (r.lr.x >= W) r.lr.x = W - 1;
    if (r.lr.y >= H) r.lr.y = H - 1;
    *out = r;
    return 0;
}

// Answers queries and stores settings. What param points at depends on the command and is not
// checked beyond null, so the caller has to pass the matching record.
int32_t CPreprocNode::control(uint32_t cmd, void* param) {
    if (!param) return nodeutil::answerCommon(*this, cmd, param, true);
    switch (cmd) {
        case ZVOP_NNX_NODE_PREPROC_GET_RESO: {
            const int16_t reso[2] = {static_cast<int16_t>(m_resize_width),
                                     static_cast<int16_t>(m_resize_height)};
            std::memcpy(param, reso, sizeof reso);
            return 0;
        }
        // The answer can change with the first run, since output_w_h_check adapts m_colorSpace to
        // platform and engine.
        case ZVOP_NNX_NODE_PREPROC_GET_CS: {
            const uint32_t cs = static_cast<uint32_t>(convertImageCsToIvsCs(m_colorSpace));
            std::memcpy(param, &cs, sizeof cs);
            return 0;
        }
        case ZVOP_NNX_NODE_PREPROC_GET_SCALE_MODE: {
            const CPreprocNodeDef* d = dynamic_cast<const CPreprocNodeDef*>(m_node_def);
            const uint32_t mode =
                static_cast<uint32_t>(convertScaleModeFromNode(d ? d->m_iIsFixedScale : 0));
            std::memcpy(param, &mode, sizeof mode);
            return 0;
        }
        case ZVOP_NNX_NODE_PREPROC_ALIGN_RECT: {
            const zvop_nnx_align_rect_t* pAligns = static_cast<const zvop_nnx_align_rect_t*>(param);
            NNX_CHECK_RET((NULL != (pAligns->image)), ZVOP_NNX_EFAIL);
            NNX_CHECK_RET((NULL != (pAligns->pRectIn)), ZVOP_NNX_EFAIL);
            NNX_CHECK_RET((NULL != (pAligns->pRectOut)), ZVOP_NNX_EFAIL);
            NNX_CHECK_RET(((pAligns->num) > (0)), ZVOP_NNX_EFAIL);
            // Stops at the first rectangle that is refused; results before it have already been
            // written.
            for (int32_t i = 0; i < pAligns->num; ++i) {
                const int32_t ret = align_rect(pAligns->image[i], pAligns->pRectIn[i],
                                               &pAligns->pRectOut[i], pAligns->mode);
                NNX_CHECK_RET(((ret) == (0x0)), ZVOP_NNX_EFAIL);
            }
            return 0;
        }
        case NNX_NODE_PREPROC_GET_OUTPUT_CS: {
            InputCsParam* cs = static_cast<InputCsParam*>(param);
            nodeutil::copyText(cs->name, sizeof cs->name, m_top_name.empty() ? "" : m_top_name[0]);
            cs->cs = convertImageCsToIvsCs(m_colorSpace);
            return 0;
        }
        case ZVOP_NNX_NODE_PREPROC_GET_PARAMS: {
            // The caller fills in the three pointers beforehand and the values are written through
            // them. The targets are declared const in the record, hence the casts, but they have
            // to be writable, with room for up to three floats each and one conversion record.
            CNNPreProcessParam* p = static_cast<CNNPreProcessParam*>(param);
            if (!p->mean_value) {
                NNX_LOGE("CNNPreProcess Param mean can't be empty!!!\n");
                return ZVOP_NNX_EFAIL;
            }
            if (!p->norm_value) {
                NNX_LOGE("CNNPreProcess Param normalize_value can't be empty!!!\n");
                return ZVOP_NNX_EFAIL;
            }
            if (!p->csc_param) {
                NNX_LOGE("CNNPreProcess Param csc_param can't be empty!!!\n");
                return ZVOP_NNX_EFAIL;
            }
            p->size = sizeof(CNNPreProcessParam);
            p->mean_mode = m_cache.mean_mode;
            p->norm_mode = m_cache.norm_mode;
            p->dest_data_type = static_cast<uint32_t>(m_cache.dest_data_type);
            p->reserved_ptr = nullptr;
            p->reserved_int = 0;
            std::memcpy(const_cast<float*>(p->mean_value), m_cache.mean,
                        sizeof(float) * static_cast<size_t>(m_cache.mean_count));
            std::memcpy(const_cast<float*>(p->norm_value), m_cache.norm,
                        sizeof(float) * static_cast<size_t>(m_cache.norm_count));
            std::memcpy(const_cast<zvivs_csc_param_t*>(p->csc_param), &m_csc, sizeof m_csc);
            return 0;
        }
        // Replaces the previous setting as a whole; a null list or a count of 0 just clears it.
        // The rectangles are copied, so the caller's array need not outlive the call. Their
        // positions are not checked before the next run.
        case ZVOP_NNX_NODE_PREPROC_SET_DST_ROI: {
            const zvop_nnx_dst_roi_t* r = static_cast<const zvop_nnx_dst_roi_t*>(param);
            m_dst_rects.clear();
            m_dst_roi_num = 0;
            m_dst_fill_flag = 0;
            // With this flag the caller's rectangles are ignored. The one small entry keeps the
            // list from being empty, since set_dst_roi passes the fill flag on just when there are
            // rectangles.
            if (r->fill_flag == 2) {
                m_dst_rects.push_back(ZVOP_Rect_t{{0, 0}, {1, 1}});
                m_dst_roi_num = 1;
                m_dst_fill_flag = 2;
            } else if (r->rects && r->num != 0) {
                // A negative count leaves the list empty, which the check in a run reads as no
                // destination rectangles.
                if (r->num > 0) m_dst_rects.assign(r->rects, r->rects + r->num);
                m_dst_roi_num = r->num;
                m_dst_fill_flag = r->fill_flag;
            }
            return 0;
        }
        // Sets the images per batch entry. It belongs before the first run, which sizes the image
        // slots by it.
        case NNX_NODE_PREPROC_SET_INFER_FEEDBACK:
            std::memcpy(&m_depth, param, sizeof m_depth);
            return 0;
        // The node is kept as a plain pointer and called in later runs, so it has to stay alive as
        // long as this node runs. Registering it twice means two notifications.
        case NODE_CMD_REGISTER_NODE: {
            const RegisterNodeRecord* r = static_cast<const RegisterNodeRecord*>(param);
            m_listeners.push_back(Listener{r->sub_code, r->node});
            return 0;
        }
        // The name comes in a field of 64 bytes, which has to be readable up to its terminator or
        // its end. It steers the colour space choice in output_w_h_check.
        case NODE_CMD_PREPROC_SET_INFER_ENGINE:
            m_infer_engine = nodeutil::fieldText(static_cast<const char*>(param), 64);
            return 0;
        default:
            return nodeutil::answerCommon(*this, cmd, param, true);
    }
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypePreproc, CPreprocNode)
