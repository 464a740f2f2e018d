// The RoiAlign op: a pooled_h x pooled_w patch of every channel of a feature map for each region
// of interest (the Proposal op's rows), converted into the output's element type when it is not
// fp32 (int32_q12 by the op itself).
#define KV_SOURCE_NAME "src/node/ROIAlignNode"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/data/zvop_types.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/src/node/NodeUtil.h"
#include "plugins/common/nn/src/node/RegisterOpUtil.h"

namespace ZVOP {
namespace NNX {

namespace {

// A downstream node may supply the output during the first creation passes.
constexpr int32_t kWaitCalls = 5;

struct RoiAlignHandle {
    int32_t feature_batch = 0, roi_max_num = 0;
    zvivs_alg_utils_roialign_param_tag param{};
    zvop_matrix_t work = nullptr;
    int32_t convert = 0;
    int32_t calls = 0;
    std::vector<zvop_matrix_t> created;
};

int32_t RoiAlignNode_dump_params(RegisterNodeShare* s) {
    const char* fn = "RoiAlignNode_dump_params";
    const RoiAlignHandle* h = static_cast<const RoiAlignHandle*>(s->handle);
    if (!h) return ZVOP_NNX_EFAIL;
    NNX_LOGI_FN(fn, "feature_batch\t:%d\n", h->feature_batch);
    NNX_LOGI_FN(fn, "roi_max_num\t:%d\n", h->roi_max_num);
    NNX_LOGI_FN(fn, "pooled_w\t:%d\n", h->param.pooled_w);
    NNX_LOGI_FN(fn, "pooled_h\t:%d\n", h->param.pooled_h);
    NNX_LOGI_FN(fn, "spatial_scale\t:%f\n", h->param.spatial_scale);
    NNX_LOGI_FN(fn, "sampling_ratio\t:%d\n", h->param.sampling_ratio);
    return 0;
}

int32_t RoiAlignNode_NodeParse(RegisterNodeShare* s) {
    const char* fn = "RoiAlignNode_NodeParse";
    RoiAlignHandle* h = new (std::nothrow) RoiAlignHandle;
    if (!h) return ZVOP_NNX_EFAIL;
    h->param.spatial_scale = 1.0f;
    zvop_nnx_value_t v{};
    if (!oputil::readAs(s, "/pooled_w", ZVOP_ValueInt, &v) || v.value.s32 < 1) {
        NNX_LOGE_FN(fn, "get_param_value /pooled_w failed!!!!!!\n");
        delete h;
        return ZVOP_NNX_EFAIL;
    }
    h->param.pooled_w = v.value.s32;
    if (!oputil::readAs(s, "/pooled_h", ZVOP_ValueInt, &v) || v.value.s32 < 1) {
        NNX_LOGE_FN(fn, "get_param_value /pooled_h failed!!!!!!\n");
        delete h;
        return ZVOP_NNX_EFAIL;
    }
    h->param.pooled_h = v.value.s32;
    if (!oputil::readAs(s, "/spatial_scale", ZVOP_ValueFloat, &v) || !(v.value.f32 >= 0.0f)) {
        NNX_LOGE_FN(fn, "get_param_value /spatial_scale failed!!!!!!\n");
        delete h;
        return ZVOP_NNX_EFAIL;
    }
    h->param.spatial_scale = v.value.f32;
    h->param.sampling_ratio =
        oputil::readAs(s, "/sampling_ratio", ZVOP_ValueInt, &v) ? v.value.s32 : 0;
    s->handle = h;
    oputil::storeMemory(s, 0, 0);
    return 0;
}

void count(zvop_matrix_t m, uint64_t bytes, uint64_t* host, uint64_t* dev) {
    if (ZVOP_Matrix_Has_Ptr_HW(m))
        *dev += bytes;
    else
        *host += bytes;
}

// An fp32 matrix of `like`'s dimensions; with `steps`, `like`'s steps in fp32 elements.
int32_t makeFloatLike(zvop_matrix_t like, bool dense_rows, zvop_matrix_t* out, const char* text,
                      const char* fn) {
    const int32_t dims = ZVOP_Matrix_Ndims(like);
    int32_t st_new[5] = {};
    if (dims < 1 || dims > static_cast<int32_t>(sizeof(st_new) / sizeof(int))) {
        NNX_LOGE_FN(fn, "%s\n", "dims <= (zvop_sint32_t)(sizeof(st_new) / sizeof(int))");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t* sizes = ZVOP_Matrix_Sizes(like);
    const int32_t* steps = ZVOP_Matrix_Steps(like);
    // The element size changes: steps scale with it, padded rows become dense.
    const int64_t es = ZVOP_Matrix_ElementSize(like);
    const int64_t last = dims - 1;
    int64_t acc = 4;
    for (int64_t d = last; d >= 0; --d) {
        int64_t st = es > 0 ? steps[d] / es * 4 : acc;
        if (dense_rows || st < acc) st = acc;
        if (st > INT32_MAX) return ZVOP_NNX_EFAIL;
        st_new[d] = static_cast<int32_t>(st);
        acc = st * sizes[d];
    }
    *out = nullptr;
    const int ret =
        ZVOP_Matrix_Create2(out, dims, sizes, st_new, ZVOP_MATRIX_32F, nullptr, nullptr, 0);
    if (ret != 0 || !*out) {
        NNX_LOGE_FN(fn, text, ret);
        *out = nullptr;
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

int32_t RoiAlignNode_Create(RegisterNodeShare* s) {
    const char* fn = "RoiAlignNode_Create";
    RoiAlignHandle* h = static_cast<RoiAlignHandle*>(s->handle);
    if (!h) return ZVOP_NNX_EFAIL;
    uint64_t host = 0, dev = 0;
    oputil::storeMemory(s, 0, 0);
    ++h->calls;
    // Two input slots and one output slot are read here; a third input fails every run.
    if (s->input_num < 2 || s->output_num < 1) {
        NNX_LOGE_FN(fn, "input num:%d error,it must be %d\n", s->input_num, 2);
        return ZVOP_NNX_EFAIL;
    }
    const bool inputs = s->input_blob[0] && s->input_blob[1];
    if (!s->output_blob[0] && h->calls > kWaitCalls && inputs) {
        int32_t start = 0, R = 0, C = 0;
        if (ZVOP_Matrix_GetActiveRange(s->input_blob[1], 0, &start, &R) != 0 ||
            ZVOP_Matrix_GetActiveRange(s->input_blob[0], 1, &start, &C) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        const int32_t sizes[4] = {R, C, h->param.pooled_h, h->param.pooled_w};
        zvop_matrix_t out = nullptr;
        if (ZVOP_Matrix_Create2(&out, 4, sizes, nullptr, ZVOP_MATRIX_32F, nullptr, nullptr, 0) !=
                0 ||
            !out) {
            NNX_LOGE_FN(fn, "create RoiAlign matrix failed!!!\n");
            return ZVOP_NNX_EFAIL;
        }
        s->output_blob[0] = out;
        h->created.push_back(out);
        count(out, oputil::matrixBytes(out), &host, &dev);
    }
    if (s->output_blob[0] && inputs) {
        s->created = 1;
        NNX_LOGI_FN(fn, "@@@@@@@@@@@@@@@@@  finish roi_align!\n");
        zvop_matrix_t out = s->output_blob[0];
        if (ZVOP_Matrix_Type(out) != ZVOP_MATRIX_32F) {
            h->convert = 1;
            const int32_t* st = ZVOP_Matrix_Steps(out);
            const bool padded =
                ZVOP_Matrix_Ndims(out) >= 4 && st[2] != st[3] * ZVOP_Matrix_Size(out, 3);
            if (makeFloatLike(out, padded, &h->work, "RoiAlign create dst float mat error %d!\n",
                              fn) != 0)
                return ZVOP_NNX_EFAIL;
            h->created.push_back(h->work);
            count(h->work,
                  static_cast<uint64_t>(ZVOP_Matrix_Stepi(out, 0)) *
                      static_cast<uint64_t>(s->batch > 0 ? s->batch : 1),
                  &host, &dev);
        }
        for (int32_t i = 0; i < 2; ++i) {
            zvop_matrix_t in = s->input_blob[i];
            if (ZVOP_Matrix_Type(in) == ZVOP_MATRIX_32F) continue;
            zvop_matrix_t copy = nullptr;
            if (makeFloatLike(in, false, &copy,
                              i == 0 ? "RoiAlign create src0 float mat error %d!\n"
                                     : "RoiAlign create src1 float mat error %d!\n",
                              fn) != 0)
                return ZVOP_NNX_EFAIL;
            h->created.push_back(copy);
            if (i == 0)
                host += oputil::matrixBytes(in);
            else
                count(copy, oputil::matrixBytes(copy), &host, &dev);
            // Published under this node's name; the net's conversion node fills it each run.
            s->input_blob[i] = copy;
        }
    } else {
        s->created = 0;
        NNX_LOGI_FN(fn, "@@@@@@@@@@@@@@@@@ not finish roi_align!\n");
    }
    oputil::storeMemory(s, host, dev);
    return 0;
}

// Rows of the working output as int32 of value x 4096, truncated toward zero and saturated.
int32_t toQ12(zvop_matrix_t src, zvop_matrix_t dst) {
    const char* fn = "ConvertF32_To_Q12";
    ZVOP_Matrix_Read(src);
    ZVOP_Matrix_Write(dst);
    int32_t start = 0, n = 0;
    ZVOP_Matrix_GetActiveRange(src, 0, &start, &n);
    if (ZVOP_Matrix_SetActiveRange(dst, 0, 0, n) != 0) {
        NNX_LOGE_FN(fn, "Matrix_SetActiveRange failed!!!! dst dim0 :%p\n", static_cast<void*>(dst));
        return ZVOP_NNX_EFAIL;
    }
    if (ZVOP_Matrix_Ndims(src) != 4 || ZVOP_Matrix_Ndims(dst) != 4) return ZVOP_NNX_EFAIL;
    for (int32_t d = 1; d < 4; ++d)
        if (ZVOP_Matrix_Size(src, d) != ZVOP_Matrix_Size(dst, d)) return ZVOP_NNX_EFAIL;
    if (n > ZVOP_Matrix_Size(dst, 0)) return ZVOP_NNX_EFAIL;
    const int32_t C = ZVOP_Matrix_Size(src, 1), H = ZVOP_Matrix_Size(src, 2),
                  W = ZVOP_Matrix_Size(src, 3);
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < C; ++c)
            for (int32_t y = 0; y < H; ++y) {
                const int32_t at[4] = {r, c, y, 0};
                const float* a = static_cast<const float*>(ZVOP_Matrix_Ptr2(src, at));
                int32_t* b = static_cast<int32_t*>(ZVOP_Matrix_Ptr2(dst, at));
                if (!a || !b) return ZVOP_NNX_EFAIL;
                for (int32_t x = 0; x < W; ++x) {
                    const double q = std::trunc(static_cast<double>(a[x]) * 4096.0);
                    b[x] = q >= 2147483647.0    ? INT32_MAX
                           : q <= -2147483648.0 ? INT32_MIN
                           : q == q             ? static_cast<int32_t>(q)
                                                : 0;
                }
            }
    return 0;
}

int32_t RoiAlignNode_Process(RegisterNodeShare* s) {
    const char* fn = "RoiAlignNode_Process";
    RoiAlignHandle* h = static_cast<RoiAlignHandle*>(s->handle);
    if (!h) return ZVOP_NNX_EFAIL;
    if (s->print_params) RoiAlignNode_dump_params(s);
    if (s->input_num != 2) {
        NNX_LOGE_FN(fn, "input num:%d error,it must be %d\n", s->input_num, 2);
        return ZVOP_NNX_EFAIL;
    }
    int32_t len1[2] = {0, 0};
    for (int32_t i = 0; i < 2; ++i) {
        int32_t start = 0, n = 0;
        if (!s->input_blob[i] || ZVOP_Matrix_GetActiveRange(s->input_blob[i], 0, &start, &n) != 0) {
            NNX_LOGE_FN(fn, "Matrix_GetActiveRange failed!!!! input_blob dim0 :%p\n",
                        static_cast<void*>(s->input_blob[i]));
            return ZVOP_NNX_EFAIL;
        }
        if (ZVOP_Matrix_GetActiveRange(s->input_blob[i], 1, &start, &len1[i]) != 0) {
            NNX_LOGE_FN(fn, "Matrix_GetActiveRange failed!!!! input_blob dim1 :%p\n",
                        static_cast<void*>(s->input_blob[i]));
            return ZVOP_NNX_EFAIL;
        }
    }
    const bool roi0 = len1[0] == 4 || len1[0] == 5, roi1 = len1[1] == 4 || len1[1] == 5;
    if (roi0 == roi1) {
        NNX_LOGE_FN(fn, "exactly one input must hold ROI rows of 4 or 5 values (%d, %d)\n", len1[0],
                    len1[1]);
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t pair[2] = {roi1 ? s->input_blob[0] : s->input_blob[1],
                             roi1 ? s->input_blob[1] : s->input_blob[0]};
    ZVOP_Matrix_Read(pair[0]);
    ZVOP_Matrix_Read(pair[1]);
    zvop_matrix_t out = s->output_blob[0];
    if (!out) {
        NNX_LOGE_FN(fn, "@@@@@@@@@@@@not get output_blob!!!\n");
        return ZVOP_NNX_EFAIL;
    }
    ZVOP_Matrix_Write(out);
    zvop_matrix_t dst = out;
    if (h->convert) {
        int32_t start = 0, n = 0;
        if (ZVOP_Matrix_GetActiveRange(pair[1], 0, &start, &n) != 0) {
            NNX_LOGE_FN(fn, "Matrix_GetActiveRange failed!!!! matrix_array[1] dim0 :%p\n",
                        static_cast<void*>(pair[1]));
            return ZVOP_NNX_EFAIL;
        }
        if (ZVOP_Matrix_SetActiveRange(h->work, 0, 0, n) != 0) {
            NNX_LOGE_FN(fn, "Matrix_SetActiveRange failed!!!! matrix_dst dim0 :%p\n",
                        static_cast<void*>(h->work));
            return ZVOP_NNX_EFAIL;
        }
        NNX_LOGI_FN(fn, "get active n %d\n", n);
        dst = h->work;
    }
    const int ret = ZVIVS_ALG_Utils_RoiAlign(s->alg_utils, pair, dst, &h->param);
    if (ret != 0) {
        NNX_LOGE_FN(fn, "nnx ALG_Utils_RoiAlign failed %d!!!!\n", ret);
        return ZVOP_NNX_EFAIL;
    }
    if (!h->convert) return 0;
    if (ZVOP_Matrix_Type(out) == ZVOP_MATRIX_32S_Q12) {
        if (toQ12(h->work, out) != 0) {
            NNX_LOGE_FN(fn, "data Convert error int32_q12\n");
            return ZVOP_NNX_EFAIL;
        }
        return 0;
    }
    zvop_matrix_t src = h->work;
    if (ZVIVS_ALG_Utils_DataTypeConvert(s->alg_utils, &src, 1, &out) != 0) {
        NNX_LOGE_FN(fn, "data Convert error\n");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

int32_t RoiAlignNode_Destroy(RegisterNodeShare* s) {
    const char* fn = "RoiAlignNode_Destroy";
    RoiAlignHandle* h = static_cast<RoiAlignHandle*>(s->handle);
    if (!h) return 0;
    if (nodeutil::destroyAll(h->created, fn) != 0) return ZVOP_NNX_EFAIL;
    delete h;
    s->handle = nullptr;
    return 0;
}

}  // namespace

int32_t roialign_filler(RegisterNodeShare* share, RegisterNodeParam* param) {
    std::memset(share, 0, sizeof *share);
    std::memset(param, 0, sizeof *param);
    std::strncpy(param->name, "RoiAlign", sizeof param->name - 1);
    param->node_parse = RoiAlignNode_NodeParse;
    param->dump_params = RoiAlignNode_dump_params;
    param->create = RoiAlignNode_Create;
    param->destroy = RoiAlignNode_Destroy;
    param->process = RoiAlignNode_Process;
    return 0;
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_REGISTER_OP_ROW(NodeTypeROIAlign, roialign_filler)
