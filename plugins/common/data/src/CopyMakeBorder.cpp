/*
 * Copies a matrix of at most two dimensions into a larger one created here and fills the margins
 * by a border rule. borderInterpolate maps a coordinate outside the source to the one inside whose
 * pixel is taken, and copyMakeBorder uses it for columns and then for rows. Each source row is
 * first completed with its side margins; the rows above and below are then copied from those
 * finished rows, which fills the corners as well. Constant borders take a path of their own
 * without any mapping.
 */
#include <cstddef>
#include <cstring>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/alg_utils_inner.h"
#include "plugins/common/data/zvop_matrix.h"

// Returns an index from 0 to len - 1, or an error code that copyMakeBorder recognises by its being
// negative. A coordinate already inside is returned before the border type is looked at, so an
// unknown type fails only for one outside.
int borderInterpolate(int p, int len, int border_type) {
    if (len < 1) {
        ALG_LOG_AT_FN(1, "Error", "borderInterpolate", "check parameter \"%s\" failed!\n",
                      "len > 0");
        return ZVOP_EPARAM;
    }
    if (p >= 0 && p < len) return p;
    switch (border_type) {
        case ZVIVS_ALG_BORDER_REPLICATE:
            return p < 0 ? 0 : len - 1;
        case ZVIVS_ALG_BORDER_REFLECT:
        case ZVIVS_ALG_BORDER_REFLECT_101: {
            // A single element reflects onto itself.
            if (len == 1) return 0;
            // With delta 1 the edge element is not repeated: for len 5, p = -1 gives 1 instead of
            // 0, and p = 5 gives 3 instead of 4.
            const int delta = border_type == ZVIVS_ALG_BORDER_REFLECT_101 ? 1 : 0;
            // A margin wider than the source needs several reflections: with len 3 and delta 1, -5
            // goes to 5, then -1, then 1. With len 1 and delta 1 it would swing between -1 and 1
            // forever, hence the early return.
            while (p < 0 || p >= len) {
                if (p < 0)
                    p = -p - 1 + delta;
                else
                    p = 2 * len - p - 1 - delta;
            }
            return p;
        }
        case ZVIVS_ALG_BORDER_WRAP: {
            // The remainder takes the sign of p, so -1 with len 5 gives -1 and has to be moved up
            // to 4.
            int r = p % len;
            return r < 0 ? r + len : r;
        }
        default:
            return ZVOP_EFAIL;
    }
}

// Treats a one-dimensional source as a single row, so top and bottom margins work for it too. Only
// src_mat[0] is read, and value matters only for constant borders.
int copyMakeBorder(const zvop_matrix_t* src_mat, zvop_matrix_t* dst_out, int top, int bottom,
                   int left, int right, int border_type, const void* value) {
    ALG_CHECK_TEXT(src_mat != NULL && dst_out != NULL && ZVOP_Matrix_Is_Valid(src_mat[0]) == 1,
                   "ZVOP_Matrix_Is_Valid(src_mat[0]) == 1");
    zvop_matrix_t src = src_mat[0];
    const int src_ndims = ZVOP_Matrix_Ndims(src);
    ALG_CHECK(top >= 0 && bottom >= 0 && left >= 0 && right >= 0 && src_ndims <= 2);
    const int rows = src_ndims == 2 ? ZVOP_Matrix_Rows(src) : 1;
    const int cols = src_ndims == 2 ? ZVOP_Matrix_Cols(src) : ZVOP_Matrix_Size(src, 0);
    // For one dimension the step is that of a single element, so it is multiplied by cols to get
    // the length of the row.
    const int src_step =
        src_ndims == 2 ? ZVOP_Matrix_Stepi(src, 0) : ZVOP_Matrix_Stepi(src, 0) * cols;
    ALG_CHECK(src_step > 0);
    const int es = ZVOP_Matrix_ElementSize(src);
    const uint32_t type = static_cast<uint32_t>(ZVOP_Matrix_Type(src));
    ZVOP_Matrix_Read(src);
    const int drows = rows + top + bottom, dcols = cols + left + right;
    int ret = ZVOP_Matrix_Create(dst_out, drows, dcols, 0, type, nullptr, nullptr, 0);
    ALG_CHECK(ret == 0);
    zvop_matrix_t dst = *dst_out;
    ZVOP_Matrix_Write(dst);
    const int dst_step = ZVOP_Matrix_Step(dst);
    if (dst_step < 0) {
        ALG_LOGE("dst_step = %d is negative.\n", dst_step);
        return ZVOP_EFAIL;
    }
    auto* s = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(src, nullptr));
    auto* d = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(dst, 0, 0));
    if (!s || !d) return ZVOP_EFAIL;
    const size_t rowBytes = static_cast<size_t>(cols) * es;
    // The 0x10000 bit is dropped, so a border type with or without it behaves the same.
    const int mode = border_type & ~0x10000;
    if (mode == ZVIVS_ALG_BORDER_CONSTANT) {
        // The vector starts out zeroed, so a null value gives a border of zero bytes. Otherwise
        // value must point to one whole element of es bytes.
        std::vector<uint8_t> fill(static_cast<size_t>(dcols) * es);
        for (int x = 0; x < dcols; ++x)
            if (value)
                std::memcpy(&fill[static_cast<size_t>(x) * es], value, static_cast<size_t>(es));
        // Each row is laid down as pure border, then the source pixels go over its middle.
        for (int y = 0; y < drows; ++y) {
            uint8_t* row = d + static_cast<ptrdiff_t>(y) * dst_step;
            std::memcpy(row, fill.data(), fill.size());
            if (y >= top && y < top + rows)
                std::memcpy(row + static_cast<size_t>(left) * es,
                            s + static_cast<ptrdiff_t>(y - top) * src_step, rowBytes);
        }
        return 0;
    }
    // The column mapping is the same for every row, so it is worked out once, left margin first
    // and then right. With left 2 and plain reflection, the first entries are 1 and 0.
    std::vector<int> colIndex(static_cast<size_t>(left + right));
    for (int i = 0; i < left; ++i) colIndex[i] = borderInterpolate(i - left, cols, mode);
    for (int i = 0; i < right; ++i) colIndex[left + i] = borderInterpolate(cols + i, cols, mode);
    // An unknown border type shows up here before any pixel is written. Without side margins the
    // list is empty, and the row loop at the end catches it instead.
    for (int v : colIndex)
        if (v < 0) return ZVOP_EFAIL;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* from = s + static_cast<ptrdiff_t>(y) * src_step;
        uint8_t* row = d + static_cast<ptrdiff_t>(y + top) * dst_step;
        std::memcpy(row + static_cast<size_t>(left) * es, from, rowBytes);
        for (int i = 0; i < left; ++i)
            std::memcpy(row + static_cast<size_t>(i) * es,
                        from + static_cast<size_t>(colIndex[i]) * es, es);
        for (int i = 0; i < right; ++i)
            std::memcpy(row + static_cast<size_t>(left + cols + i) * es,
                        from + static_cast<size_t>(colIndex[left + i]) * es, es);
    }
    // Must run after the loop above, since it copies finished destination rows. With top 2 and 4
    // source rows, y = 0 and 1 fill rows 0 and 1, and y = 2 continues at row 6. The row copied
    // from always lies in the middle part, so it never overlaps the target.
    for (int y = 0; y < top + bottom; ++y) {
        const int target = y < top ? y : rows + top + (y - top);
        const int srcRow = borderInterpolate(target - top, rows, mode);
        if (srcRow < 0) return ZVOP_EFAIL;
        std::memcpy(d + static_cast<ptrdiff_t>(target) * dst_step,
                    d + static_cast<ptrdiff_t>(srcRow + top) * dst_step,
                    static_cast<size_t>(dcols) * es);
    }
    return 0;
}
