// Connected-component labelling of the portable unit: horizontal runs of foreground pixels joined
// across adjacent rows by a union-find whose roots decide the label order (the raster order of the
// roots), with one statistics record per labelled component. The runs live in one block per
// image, sized for the most runs the image can hold and freed when it is done.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/CCL_c"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

using kvkern::Plane;

// The scratch of one image: per row the index of its first run, per run its columns [start, end),
// its union-find parent and, for roots, the component's area and bounding rectangle.
struct Runs {
    int32_t* rowFirst;  // rows + 1
    int32_t* start;
    int32_t* end;
    int32_t* parent;
    int32_t* area;  // after labelling: -(label + 1) for the roots that were processed
    int16_t* rect;  // left, top, right, bottom
    int64_t capacity;
};

constexpr size_t kRunBytes = 4 * sizeof(int32_t) + 4 * sizeof(int16_t);

bool layOut(uint8_t* base, size_t bytes, int rows, Runs* r) {
    const size_t head = (static_cast<size_t>(rows) + 1) * sizeof(int32_t);
    if (bytes < head) return false;
    r->capacity = static_cast<int64_t>((bytes - head) / kRunBytes);
    const size_t n = static_cast<size_t>(r->capacity);
    r->rowFirst = reinterpret_cast<int32_t*>(base);
    r->start = reinterpret_cast<int32_t*>(base + head);
    r->end = r->start + n;
    r->parent = r->end + n;
    r->area = r->parent + n;
    r->rect = reinterpret_cast<int16_t*>(r->area + n);
    return true;
}

// Fills the runs row by row; -1 when they do not fit.
template <typename T>
int64_t buildRuns(const Plane& s, Runs* r) {
    int64_t n = 0;
    for (int y = 0; y < s.rows; ++y) {
        r->rowFirst[y] = static_cast<int32_t>(n);
        const T* p = s.row<T>(y);
        int x = 0;
        const int cols = s.cols;
        while (x < cols) {
            while (x < cols && p[x] == 0) ++x;
            if (x == cols) break;
            const int x0 = x;
            while (x < cols && p[x] != 0) ++x;
            if (n == r->capacity) return ZVOP_EFAIL;
            r->start[n] = x0;
            r->end[n] = x;
            r->parent[n] = static_cast<int32_t>(n);
            r->area[n] = x - x0;
            int16_t* q = r->rect + 4 * n;
            q[0] = static_cast<int16_t>(x0);
            q[1] = static_cast<int16_t>(y);
            q[2] = static_cast<int16_t>(x);
            q[3] = static_cast<int16_t>(y + 1);
            ++n;
        }
    }
    r->rowFirst[s.rows] = static_cast<int32_t>(n);
    return n;
}

inline int32_t findRoot(int32_t* parent, int32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];  // halving keeps every root where it is
        i = parent[i];
    }
    return i;
}

void unite(Runs* r, int rows, int slack) {
    for (int y = 1; y < rows; ++y) {
        const int32_t pBegin = r->rowFirst[y - 1], pEnd = r->rowFirst[y];
        const int32_t cBegin = r->rowFirst[y], cEnd = r->rowFirst[y + 1];
        int32_t first = cBegin;  // the runs before it end too far left for every later p
        for (int32_t p = pBegin; p < pEnd; ++p) {
            const int32_t P = findRoot(r->parent, p);
            const int32_t ps = r->start[p], pe = r->end[p];
            while (first < cEnd && r->end[first] - slack < ps) ++first;
            for (int32_t c = first; c < cEnd; ++c) {
                if (pe - slack < r->start[c]) break;
                const int32_t C = findRoot(r->parent, c);
                if (C == P) continue;
                int16_t* a = r->rect + 4 * P;
                const int16_t* b = r->rect + 4 * C;
                a[0] = std::min(a[0], b[0]);
                a[1] = std::min(a[1], b[1]);
                a[2] = std::max(a[2], b[2]);
                a[3] = std::max(a[3], b[3]);
                r->area[P] += r->area[C];
                r->parent[C] = P;
            }
        }
    }
}

template <typename L>
void writeLabels(const Runs& r, int rows, const Plane& labels) {
    for (int y = 0; y < rows; ++y) {
        L* out = labels.row<L>(y);
        for (int32_t i = r.rowFirst[y]; i < r.rowFirst[y + 1]; ++i) {
            const int32_t root = findRoot(r.parent, i);
            const int32_t a = r.area[root];
            if (a >= 0) continue;  // a component after the stop keeps the old contents
            const L v = static_cast<L>(-a - 1);
            for (int32_t x = r.start[i]; x < r.end[i]; ++x) out[x] = v;
        }
    }
}

int labelImage(zvop_matrix_t srcm, zvop_matrix_t labm, zvop_buffer_t stats, int slack,
               int32_t min_area) {
    ZVOP_Matrix_Read(srcm);
    ZVOP_Matrix_Write(labm);
    const Plane s = kvkern::planeOf(srcm);
    const Plane lab = kvkern::planeOf(labm);
    const uint64_t P = ZVOP_Buffer_Size(stats);
    const uint64_t m = P / sizeof(zvivs_alg_utils_CCL_output_label_info_t);
    ZVOP_Buffer_SetActiveRange(stats, 0, P);
    ZVOP_Buffer_Write(stats);
    auto* records = static_cast<zvivs_alg_utils_CCL_output_label_info_t*>(ZVOP_Buffer_Ptr(stats));
    if (lab.type != ZVOP_MATRIX_8U && lab.type != ZVOP_MATRIX_16U && lab.type != ZVOP_MATRIX_32S) {
        KERN_LOGE("CCL_c", "labels_data_type %d is not supported\n", lab.type);
        return ZVOP_EFAIL;
    }
    if (s.rows > 32767 || s.cols > 32767) {
        // Run columns and rectangles are 16-bit.
        KERN_LOGE("CCL_c", "image %d x %d is larger than 32767 x 32767\n", s.cols, s.rows);
        return ZVOP_EFAIL;
    }
    if (!s.data || !lab.data || s.rows <= 0 || s.cols <= 0) {
        ZVOP_Buffer_SetActiveRange(stats, 0, 0);
        return 0;
    }
    const bool wide = s.type == ZVOP_MATRIX_16U;
    // One block for the image, sized for its most runs (every other pixel of a row set), so that
    // the run arrays never grow; freed when the image is done.
    Runs runs{};
    const size_t bytes =
        (static_cast<size_t>(s.rows) + 1) * sizeof(int32_t) +
        static_cast<size_t>(s.rows) * ((static_cast<size_t>(s.cols) + 1) / 2) * kRunBytes;
    kvkern::CallBlock block;
    uint8_t* base = block.reset(bytes);
    if (!base || !layOut(base, bytes, s.rows, &runs)) {
        KERN_LOGE("CCL_c", "malloc failed\n");
        return ZVOP_EFAIL;
    }
    const int64_t n = wide ? buildRuns<uint16_t>(s, &runs) : buildRuns<uint8_t>(s, &runs);
    if (n < 0) return ZVOP_EFAIL;
    unite(&runs, s.rows, slack);

    // Components in the raster order of their roots; a statistics buffer without room for a
    // record labels nothing.
    uint64_t labelled = 0;
    for (int32_t i = 0; i < n && labelled < m; ++i) {
        if (runs.parent[i] != i) continue;
        const int32_t area = runs.area[i];
        int32_t label = 0;
        if (area >= min_area) {
            label = static_cast<int32_t>(++labelled);
            if (records) {
                const int16_t* q = runs.rect + 4 * i;
                zvivs_alg_utils_CCL_output_label_info_t& rec = records[labelled - 1];
                rec.label = label;
                rec.left = q[0];
                rec.top = q[1];
                rec.right = q[2];
                rec.bottom = q[3];
                rec.area = area;
            }
        }
        runs.area[i] = -label - 1;
    }
    switch (lab.type) {
        case ZVOP_MATRIX_8U:
            writeLabels<uint8_t>(runs, s.rows, lab);
            break;
        case ZVOP_MATRIX_16U:
            writeLabels<uint16_t>(runs, s.rows, lab);
            break;
        default:
            writeLabels<int32_t>(runs, s.rows, lab);
            break;
    }
    if (labelled * sizeof(zvivs_alg_utils_CCL_output_label_info_t) < P)
        ZVOP_Buffer_SetActiveRange(stats, 0,
                                   labelled * sizeof(zvivs_alg_utils_CCL_output_label_info_t));
    return 0;
}

}  // namespace

int CCL_c(AlgUtilsACCUnit*, zvop_matrix_t* src, uint32_t num, int32_t connectivity,
          int32_t min_area, zvop_matrix_t* labels, zvop_buffer_t* stats) {
    for (uint32_t i = 0; i < num; ++i) {
        const int t = ZVOP_Matrix_Type(src[i]);
        if (t != ZVOP_MATRIX_8U && t != ZVOP_MATRIX_16U) {
            KERN_LOGE("CCL_c", "src type support u8c1 and u16c1, %d is not supported\n", t);
            return ZVOP_EFAIL;
        }
    }
    int slack = 0;
    if (connectivity == 4) {
        slack = 1;
    } else if (connectivity != 8) {
        KERN_LOGE("CCL_t", "connectivity only support 4 or 8\n");
    }
    for (uint32_t i = 0; i < num; ++i) {
        const int rc = labelImage(src[i], labels[i], stats[i], slack, min_area);
        if (rc != 0) return rc;
    }
    return 0;
}

int CCL2_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* labels,
           zvop_buffer_t* stats, const zvivs_alg_utils_ccl2_param_tag* ctrl) {
    return CCL_c(kvkern::unitOf(self), src, num, ctrl->connectivity, ctrl->min_area, labels, stats);
}

void kvkern::addCclRows(AlgUnitOps& ops) {
    ops.CCL2 = &CCL2_c;
}
