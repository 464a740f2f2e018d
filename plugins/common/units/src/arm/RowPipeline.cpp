/*
 * Runs a chain of row kernels in lockstep, so that stages pass rows to each other through small
 * ring buffers. build() checks the chain and links each stage's outputs to the next stage's
 * inputs. Every run() then has plan() place buffers and row tables in one block, reset() fill the
 * constant borders, and its own code bind the caller's images, before a loop calls step() for one
 * row of a stage at a time. That order matters, because reset() and the binding use pointers that
 * plan() has just set.
 */
#include "plugins/common/units/src/arm/RowPipeline.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "plugins/common/data/zvop_types.h"

namespace kvunits {

namespace {

// Rounds up to a multiple of b, so up(13, 8) is 16 and up(16, 8) stays 16. A b of zero or less
// means no block constraint and returns x unchanged.
inline int64_t up(int64_t x, int64_t b) {
    return b <= 0 ? x : (x + b - 1) / b * b;
}

// Moves forward by at most 63 bytes, which the 64 spare bytes at the start of plan()'s total pay
// for.
inline uint8_t* alignUp(uint8_t* p) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 63u) & ~uintptr_t{63});
}

}  // namespace

// Only the pointer is kept, so the arena must outlive every run.
RowPipeline::RowPipeline(const RowArena* arena) : m_arena(arena) {}

// The counts are cleared before the checks and set only after all of them pass, so a rejected
// chain leaves no stages behind, even if an earlier build succeeded.
void RowPipeline::build(const RowStageDesc* stages, int count) {
    m_valid = true;
    m_width = m_height = m_padded = 0;
    m_stageCount = m_bufferCount = 0;
    if (!stages || count <= 0 || count > kMaxStages || stages[0].inputCount < 1) {
        m_valid = false;
        return;
    }
    for (int s = 0; s < count; ++s) {
        const RowStageDesc& d = stages[s];
        if (d.inputCount < 1 || d.inputCount > kMaxPorts || d.outputCount < 0 ||
            d.outputCount > kMaxPorts) {
            m_valid = false;
            return;
        }
        if (s + 1 < count) {
            const RowStageDesc& n = stages[s + 1];
            if (n.inputCount != d.outputCount) {
                m_valid = false;
                return;
            }
            // An output and the input it feeds become one shared buffer below, so their element
            // sizes have to agree.
            for (int k = 0; k < d.outputCount; ++k)
                if (d.outputElemSizes[k] != n.inputs[k].elemSize) {
                    m_valid = false;
                    return;
                }
        }
    }
    if (stages[count - 1].outputCount < 1) {
        m_valid = false;
        return;
    }
    m_stageCount = count;
    for (int s = 0; s < count; ++s) {
        const RowStageDesc& d = stages[s];
        Stage& st = m_stages[s];
        st = Stage{};
        st.lookahead = 0;
        // Input rows that must exist before output row 0 can be made, taken over all inputs
        // because they advance together. A kernel 5 high with anchor 2 needs rows 0 to 2, so its
        // lookahead is 3.
        for (int k = 0; k < d.inputCount; ++k)
            st.lookahead = std::max(st.lookahead, d.inputs[k].kernelHeight - d.inputs[k].anchorY);
        st.blockWidth = d.blockWidth;
        st.params = d.params;
        st.kernel = d.kernel;
        st.inCount = d.inputCount;
        st.outCount = d.outputCount;
        for (int k = 0; k < d.inputCount; ++k) {
            const RowInputDesc& in = d.inputs[k];
            Buffer& b = m_buffers[m_bufferCount];
            b = Buffer{};
            b.elemSize = in.elemSize;
            b.left = in.anchorX;
            b.right = in.kernelWidth - in.anchorX - 1;
            b.top = in.anchorY;
            b.bottom = in.kernelHeight - in.anchorY - 1;
            b.borderMode = in.borderMode;
            // Kept as a pointer and read again during each run, so the border element must stay
            // alive as long as the pipeline is used.
            b.borderValue = in.borderValue;
            b.index = m_bufferCount;
            // Output row r reads from r - anchorY up to r + lookahead - 1, and the ring holds
            // exactly that span: 3 + 2 = 5 rows in the example above.
            b.ringRows = st.lookahead + in.anchorY;
            st.in[k] = &b;
            if (s > 0) m_stages[s - 1].out[k] = &b;
            ++m_bufferCount;
        }
    }
    Stage& last = m_stages[count - 1];
    for (int k = 0; k < last.outCount; ++k) {
        Buffer& b = m_buffers[m_bufferCount];
        b = Buffer{};
        b.elemSize = stages[count - 1].outputElemSizes[k];
        b.index = m_bufferCount;
        // The last stage writes to a single scratch row, because step() copies it out before the
        // next row is made.
        b.ringRows = 1;
        last.out[k] = &b;
        ++m_bufferCount;
    }
}

// Fills a table indexed from -top to rows + bottom - 1, so kernels can address rows outside the
// image without testing for them. The entry after the last one is null.
void RowPipeline::tableFor(Buffer& b, int32_t rows) {
    uint8_t** t = b.zero();
    // With replication these entries share row 0's slot. That slot is reused only for row
    // ringRows, which is first needed by output row top + 1, and by then no kernel reads above the
    // image.
    for (int32_t r = -b.top; r < 0; ++r) t[r] = b.borderMode == 0 ? b.constRow : b.row0;
    for (int32_t r = 0; r < rows; ++r) {
        // With 5 ring rows, logical row 7 lives in slot 2. A buffer with at least as many ring
        // rows as the image has rows never wraps.
        const int64_t phys = b.ringRows < rows ? r % b.ringRows : r;
        t[r] = b.row0 + phys * b.rowStride;
    }
    for (int32_t r = rows; r < rows + b.bottom; ++r)
        t[r] = b.borderMode == 0 ? b.constRow : t[rows - 1];
    t[rows + b.bottom] = nullptr;
}

// Lays out the line buffers and every row table (the binding's too) in one block.
bool RowPipeline::plan(int32_t W, int32_t H) {
    int32_t M = 0;
    for (int s = 0; s < m_stageCount; ++s) M = std::max(M, m_stages[s].blockWidth);
    const int64_t P = M > 0 ? up(W, M) : W;
    int64_t storage[kMaxStages * kMaxPorts + kMaxPorts] = {};
    int64_t lm[kMaxStages * kMaxPorts + kMaxPorts] = {};
    int64_t total = 64;
    int64_t tableEntries = 0;
    for (int s = 0; s < m_stageCount; ++s) {
        const Stage& st = m_stages[s];
        // Margins are whole blocks of the wider of the two stages that touch the buffer, the one
        // writing it and the one reading it.
        const int64_t B = s == 0 ? std::max(st.blockWidth, 1)
                                 : std::max(st.blockWidth, m_stages[s - 1].blockWidth);
        for (int k = 0; k < st.inCount; ++k) {
            Buffer& b = *st.in[k];
            lm[b.index] = up(b.left, B);
            const int64_t rm = up(b.right, B);
            // Row size in 64-byte units. For W = 13, blocks of 8, 4-byte elements and one column
            // of reach per side, P is 16 and both margins are 8, so 128 bytes give 2 units.
            const int64_t units = (b.elemSize * (P + lm[b.index] + rm) + 63) / 64;
            b.rowStride = 64 * units;
            // A constant border needs one more row, filled with the border value, and each buffer
            // ends with a spare unit. Three ring rows of 2 units take 64 * (4 * 2 + 1) = 576
            // bytes.
            storage[b.index] = 64 * ((b.ringRows + (b.borderMode == 0 ? 1 : 0)) * units + 1);
            tableEntries += b.top + H + b.bottom + 1;
        }
        // The first stage's inputs are counted twice, since the caller's images get row tables of
        // their own.
        if (s == 0)
            for (int k = 0; k < st.inCount; ++k)
                tableEntries += st.in[k]->top + H + st.in[k]->bottom + 1;
    }
    const Stage& last = m_stages[m_stageCount - 1];
    for (int k = 0; k < last.outCount; ++k) {
        Buffer& b = *last.out[k];
        storage[b.index] = 64 * ((P * b.elemSize + 63) / 64 + 1);
        b.rowStride = 0;
        tableEntries += 2 * (static_cast<int64_t>(H) + 1);  // its own and the binding's
    }
    for (int i = 0; i < m_bufferCount; ++i) total += storage[i];
    total += tableEntries * static_cast<int64_t>(sizeof(uint8_t*));
    uint8_t* block;
    if (m_arena) {
        block = m_arena->take(m_arena->owner, static_cast<size_t>(total));
    } else {
        try {
            if (m_own.size() < static_cast<size_t>(total)) m_own.resize(static_cast<size_t>(total));
        } catch (...) {
            return false;
        }
        block = m_own.data();
    }
    if (!block) return false;
    m_block = block;
    m_blockBytes = static_cast<size_t>(total);
    uint8_t* cursor = alignUp(block);
    for (int i = 0; i < m_bufferCount; ++i) {
        Buffer& b = m_buffers[i];
        // Column 0 sits after the left margin, so negative columns remain inside the buffer.
        b.row0 = cursor + lm[i] * b.elemSize;
        b.constRow = b.borderMode == 0 ? b.row0 + b.rowStride * b.ringRows : nullptr;
        cursor += storage[i];
    }
    // Every storage size is a multiple of 64, so the cursor is still aligned well enough for
    // pointers here.
    auto** tables = reinterpret_cast<uint8_t**>(cursor);
    for (int i = 0; i < m_bufferCount; ++i) {
        Buffer& b = m_buffers[i];
        b.table = tables;
        tables += b.top + H + b.bottom + 1;
        tableFor(b, H);
    }
    // The binding's tables only get their space here; run() fills them once it knows the caller's
    // addresses.
    for (int k = 0; k < m_stages[0].inCount; ++k) {
        m_bindIn[k].table = tables;
        tables += m_stages[0].in[k]->top + H + m_stages[0].in[k]->bottom + 1;
    }
    for (int k = 0; k < last.outCount; ++k) {
        m_bindOut[k].table = tables;
        tables += H + 1;
    }
    m_width = W;
    m_height = H;
    m_padded = static_cast<int32_t>(P);
    return true;
}

// A count of zero or less does nothing, which callers rely on when a computed margin turns out
// empty. A null value writes zero bytes.
void RowPipeline::fillElements(uint8_t* at, int32_t count, const Buffer& b,
                               const uint8_t* value) const {
    if (count <= 0) return;
    const size_t es = static_cast<size_t>(b.elemSize);
    if (!value) {
        std::memset(at, 0, es * static_cast<size_t>(count));
        return;
    }
    if (es == 1) {
        std::memset(at, *value, static_cast<size_t>(count));
        return;
    }
    for (int32_t i = 0; i < count; ++i) std::memcpy(at + i * es, value, es);
}

// Restarts every stage at row 0 and writes the constant borders. Replicated borders depend on row
// contents, so copyIn() and restoreBorders() write those as rows arrive.
void RowPipeline::reset() {
    for (int s = 0; s < m_stageCount; ++s) {
        Stage& st = m_stages[s];
        st.paddedWidth = static_cast<int32_t>(up(m_width, st.blockWidth));
        st.rowsDone = 0;
        for (int k = 0; k < st.inCount; ++k) st.inTables[k] = st.in[k]->zero();
        for (int k = 0; k < st.outCount; ++k) st.outTables[k] = st.out[k]->zero();
        for (int k = 0; k < st.inCount; ++k) {
            const Buffer& b = *st.in[k];
            if (b.borderMode != 0) continue;
            const auto* v = static_cast<const uint8_t*>(b.borderValue);
            const int64_t es = b.elemSize;
            fillElements(b.constRow - b.left * es, b.left + st.paddedWidth + b.right, b, v);
            for (int32_t r = 0; r < b.ringRows; ++r) {
                uint8_t* row = b.row0 + r * b.rowStride;
                fillElements(row - b.left * es, b.left, b, v);
                fillElements(row + m_width * es, st.paddedWidth + b.right - m_width, b, v);
            }
        }
    }
}

// Copies the caller's rows from m_inProgress up to upTo into the first stage's rings, limited to
// the columns a kernel reaches for [a, bcol). It leaves m_inProgress alone because step() may call
// it twice for the same rows.
void RowPipeline::copyIn(int32_t a, int32_t bcol, int32_t upTo) {
    const Stage& st = m_stages[0];
    for (int k = 0; k < st.inCount; ++k) {
        const Buffer& b = *st.in[k];
        const int64_t es = b.elemSize;
        // For [0, 8) with a reach of 1 on each side and W = 13, this gives columns 0 to 8.
        const int32_t from = std::max(a - b.left, 0), to = std::min(bcol + b.right, m_width);
        for (int32_t q = m_inProgress; q < upTo; ++q) {
            const uint8_t* src = m_bindIn[k].zero()[q];
            uint8_t* dst = b.zero()[q];
            if (to > from)
                std::memcpy(dst + from * es, src + from * es,
                            static_cast<size_t>((to - from) * es));
            // A replicated margin is filled whenever the copied reach touches the image's edge,
            // not only for a range that starts at column 0 or ends at W: a single stage whose
            // in-place range is empty copies [0, Dl) and runs its kernel on it before the last
            // columns are copied, and that kernel reads up to `right` columns beyond Dl.
            if (b.borderMode == 1) {
                if (from == 0) fillElements(dst - b.left * es, b.left, b, src);
                if (to == m_width)
                    fillElements(dst + m_width * es, b.right, b, src + (m_width - 1) * es);
            }
        }
    }
}

// Repairs the margins of a row that st has just written, since its last block may have run past
// the image. st must be an element of m_stages, as its address yields the index of the next stage.
void RowPipeline::restoreBorders(const Stage& st, int32_t row) {
    const Stage& next = m_stages[&st - m_stages + 1];
    for (int k = 0; k < st.outCount; ++k) {
        const Buffer& b = *st.out[k];
        const int64_t es = b.elemSize;
        uint8_t* r = b.zero()[row];
        if (b.borderMode == 0) {
            // Only columns the kernel may have overwritten need the constant again; the left
            // margin and anything further right still hold what reset() wrote.
            const int32_t end = std::min(b.right + next.paddedWidth, st.paddedWidth);
            fillElements(r + m_width * es, end - m_width, b,
                         static_cast<const uint8_t*>(b.borderValue));
        } else {
            fillElements(r - b.left * es, b.left, b, r);
            fillElements(r + m_width * es, b.right + next.paddedWidth - m_width, b,
                         r + (m_width - 1) * es);
        }
    }
}

// Produces the next output row of stage s. The caller must ensure that the input rows it needs are
// present.
void RowPipeline::step(int s) {
    Stage& st = m_stages[s];
    const int32_t r = st.rowsDone;
    const bool first = s == 0, last = s == m_stageCount - 1;
    uint8_t* const* bindIn[kMaxPorts];
    uint8_t* const* bindOut[kMaxPorts];
    for (int k = 0; k < m_stages[0].inCount; ++k) bindIn[k] = m_bindIn[k].zero();
    for (int k = 0; k < m_stages[m_stageCount - 1].outCount; ++k) bindOut[k] = m_bindOut[k].zero();
    // The one-row scratch of the last stage into the caller's row.
    auto scratchToCaller = [&](int32_t from) {
        for (int k = 0; k < st.outCount; ++k) {
            const int64_t es = st.out[k]->elemSize;
            std::memcpy(m_bindOut[k].zero()[r] + from * es, st.out[k]->zero()[r] + from * es,
                        static_cast<size_t>((m_width - from) * es));
        }
    };
    if (first) {
        // Row 0 brings in lookahead rows at once and later rows one each, until the image runs out
        // and the table's bottom entries take over.
        const int32_t upTo = std::min(st.lookahead + r, m_height);
        uint8_t* const* const* direct = last ? bindOut : st.outTables;
        if (m_directStart > 0) {
            copyIn(0, m_directStart, upTo);
            st.kernel(st.inTables, direct, 0, r, m_directStart, st.params);
        }
        // The middle columns read the caller's rows directly, so only the strips near the left and
        // right edges are ever copied.
        if (m_directEnd > m_directStart)
            st.kernel(bindIn, direct, m_directStart, r, m_directEnd - m_directStart, st.params);
        if (m_directEnd < m_width) {
            copyIn(m_directEnd, m_width, upTo);
            // The count is rounded up to whole blocks, so the kernel writes past the image into
            // pipeline memory; a last stage then copies back only columns below m_width.
            st.kernel(st.inTables, st.outTables, m_directEnd, r, st.paddedWidth - m_directEnd,
                      st.params);
            if (last) scratchToCaller(m_directEnd);
        }
        m_inProgress = st.lookahead + r;
        if (last) m_outProgress = r + 1;
    } else if (last) {
        if (m_directOut > 0) st.kernel(st.inTables, bindOut, 0, r, m_directOut, st.params);
        if (m_directOut < m_width) {
            st.kernel(st.inTables, st.outTables, m_directOut, r, st.paddedWidth - m_directOut,
                      st.params);
            scratchToCaller(m_directOut);
        }
        m_outProgress = r + 1;
    } else {
        st.kernel(st.inTables, st.outTables, 0, r, st.paddedWidth, st.params);
    }
    if (!last) restoreBorders(st, r);
    st.rowsDone = r + 1;
}

int RowPipeline::run(const uint8_t* const* inputs, const int32_t* inSteps, int inCount,
                     uint8_t* const* outputs, const int32_t* outSteps, int outCount, int32_t W,
                     int32_t H) {
    if (!m_valid || W <= 0 || H <= 0 || inCount != m_stages[0].inCount ||
        outCount != m_stages[m_stageCount - 1].outCount || !inputs || !outputs || !inSteps ||
        !outSteps)
        return ZVOP_EFAIL;
    // The plan is made for every run: its block may have moved in the arena since the last one.
    if (!plan(W, H)) return ZVOP_EFAIL;
    reset();
    const Stage& s0 = m_stages[0];
    const Stage& sl = m_stages[m_stageCount - 1];
    for (int k = 0; k < s0.inCount; ++k) {
        const Buffer& b = *s0.in[k];
        Buffer& bi = m_bindIn[k];
        uint8_t** table = bi.table;
        bi = b;
        // The table assigned by plan() has to survive the copy of the ring buffer's description,
        // which supplies the border setup and the constant row.
        bi.table = table;
        bi.index = -1;
        // As many ring rows as image rows turns wrapping off, so each entry points at the caller's
        // own row.
        bi.ringRows = H;
        bi.rowStride = inSteps[k];
        bi.row0 = const_cast<uint8_t*>(inputs[k]);
        tableFor(bi, H);
    }
    const int64_t B0 = std::max(s0.blockWidth, 1);
    int64_t l = 0, h = 0;
    for (int k = 0; k < s0.inCount; ++k) {
        l = std::max(l, up(s0.in[k]->left, B0));
        h = std::max(h, up(s0.in[k]->right, B0));
    }
    const int64_t D = B0 * (W / B0);
    bool fits = true;
    // In-place reading is used only if a middle part remains. With blocks of 8 and a reach of 1, l
    // and h are 8 and D must exceed 32: W = 45 gives D = 40 and the range [8, 32), while W = 32
    // copies everything.
    for (int k = 0; k < s0.inCount; ++k)
        fits = fits && up(s0.in[k]->left, B0) + up(s0.in[k]->right, B0) + l + h < D;
    m_directStart = fits ? static_cast<int32_t>(l) : 0;
    m_directEnd = fits ? static_cast<int32_t>(D - h) : 0;
    for (int k = 0; k < sl.outCount; ++k) {
        Buffer& bo = m_bindOut[k];
        uint8_t** table = bo.table;
        bo = Buffer{};
        bo.table = table;
        bo.elemSize = sl.out[k]->elemSize;
        bo.ringRows = H;
        bo.rowStride = outSteps[k];
        bo.row0 = outputs[k];
        tableFor(bo, H);
    }
    const int64_t Bl = std::max(sl.blockWidth, 1);
    m_directOut = static_cast<int32_t>(Bl * (W / Bl));
    // With an empty in-place range, a single stage still writes its whole blocks straight to the
    // caller. For W = 13 and blocks of 8, [0, 8) goes there directly and columns 8 to 12 go
    // through the scratch row.
    if (m_stageCount == 1 && m_directStart == m_directEnd)
        m_directStart = m_directEnd = m_directOut;
    m_inProgress = m_outProgress = 0;
    // Each pass advances a stage by at most one row, in chain order. A second step before the
    // consumer's turn would overwrite the oldest ring row it still needs.
    for (;;) {
        bool stepped = false;
        int64_t R = INT_MAX;
        for (int s = 0; s < m_stageCount; ++s) {
            Stage& st = m_stages[s];
            // R keeps its value here, so once all earlier stages are finished it is INT_MAX and
            // the next one can use up its bottom border rows.
            if (st.rowsDone == H) continue;
            // With two stages of lookahead 2 and H = 4, the second waits in pass 1, makes rows 0
            // to 2 in passes 2 to 4 and row 3 in pass 5, after the first has finished.
            if (st.lookahead > R) break;
            step(s);
            stepped = true;
            R = st.rowsDone;
        }
        if (!stepped) break;
    }
    return 0;
}

}  // namespace kvunits
