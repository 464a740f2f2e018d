// A streaming engine that runs a chain of row kernels over a 2-D image one output row at a time,
// so that a separable or multi-pass filter needs only a few rows of intermediate storage. Each
// stage's inputs are ring buffers of as many 64-byte aligned rows as its kernel is high, with
// their borders filled; the caller's source rows are read in place wherever a kernel's reach stays
// inside the image and its destination rows written in place wherever whole blocks fit.
//
// The pipeline holds at most kMaxStages stages of at most kMaxPorts inputs and outputs each. Its
// row tables and line buffers live in one block taken from an arena (the unit's host scratch,
// which only grows), so a run allocates nothing once the block is large enough.
#ifndef KV_PLUGIN_UNITS_ROW_PIPELINE_H
#define KV_PLUGIN_UNITS_ROW_PIPELINE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvunits {

// A row kernel: produce output row `row` for columns [col, col + count) of every output. in[k] and
// out[k] point at the row-table entry of logical row 0 of input or output k, so that in[k][r] is
// the address of column 0 of row r (rows outside the image included). The kernel may write whole
// blocks up to the next multiple of its block width, and read up to a block width beyond its reach
// on either side.
using RowKernelFn = void (*)(uint8_t* const* const* in, uint8_t* const* const* out, int32_t col,
                             int32_t row, int32_t count, const void* params);

struct RowInputDesc {
    int32_t elemSize;
    int32_t kernelWidth;
    int32_t kernelHeight;
    int32_t anchorX;
    int32_t anchorY;
    int32_t borderMode;       // 0 constant, 1 replicate
    const void* borderValue;  // one element; null: zero bytes
};

constexpr int kMaxStages = 8;
constexpr int kMaxPorts = 4;

struct RowStageDesc {
    RowKernelFn kernel;
    int32_t blockWidth;
    const void* params;  // kept by reference
    int32_t inputCount;
    RowInputDesc inputs[kMaxPorts];
    int32_t outputCount;
    int32_t outputElemSizes[kMaxPorts];
};

// Memory for the pipeline's plan: at least `bytes`, 64-byte aligned or not; null when it cannot.
struct RowArena {
    uint8_t* (*take)(void* owner, size_t bytes);
    void* owner;
};

class RowPipeline {
public:
    // A null arena: the pipeline's own memory.
    explicit RowPipeline(const RowArena* arena = nullptr);
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // Sets the pipeline up for the chain; a chain that breaks the rules (no stage, a stage without
    // inputs, outputs of one stage that do not match the next stage's inputs, a last stage without
    // outputs, more stages or ports than held) leaves it invalid.
    void build(const RowStageDesc* stages, int count);
    bool valid() const { return m_valid; }

    // Filters the whole image; -1 (nothing read or written) for an invalid pipeline, a zero width
    // or height, input or output counts that do not match the chain, or no memory for the plan.
    int run(const uint8_t* const* inputs, const int32_t* inSteps, int inCount,
            uint8_t* const* outputs, const int32_t* outSteps, int outCount, int32_t width,
            int32_t height);

private:
    struct Buffer {
        int32_t elemSize = 0;
        int32_t left = 0, right = 0, top = 0, bottom = 0;
        int32_t borderMode = -1;
        const void* borderValue = nullptr;
        int32_t index = -1;
        int32_t ringRows = 1;
        int64_t rowStride = 0;
        uint8_t* row0 = nullptr;
        uint8_t* constRow = nullptr;
        uint8_t** table = nullptr;  // top + rows + bottom + 1 entries
        uint8_t** zero() const { return table + top; }
    };
    struct Stage {
        int32_t lookahead = 0;
        int32_t blockWidth = 0;
        const void* params = nullptr;
        RowKernelFn kernel = nullptr;
        int inCount = 0, outCount = 0;
        Buffer* in[kMaxPorts] = {};
        Buffer* out[kMaxPorts] = {};
        int32_t paddedWidth = 0;
        int32_t rowsDone = 0;
        uint8_t* const* inTables[kMaxPorts] = {};
        uint8_t* const* outTables[kMaxPorts] = {};
    };

    bool plan(int32_t width, int32_t height);
    void tableFor(Buffer& b, int32_t rows);
    void reset();
    void fillElements(uint8_t* at, int32_t count, const Buffer& b, const uint8_t* value) const;
    void copyIn(int32_t a, int32_t b, int32_t upTo);
    void step(int s);
    void restoreBorders(const Stage& st, int32_t row);

    const RowArena* m_arena;
    std::vector<uint8_t> m_own;  // without an arena
    bool m_valid = false;
    int32_t m_width = 0, m_height = 0, m_padded = 0;
    int m_stageCount = 0, m_bufferCount = 0;
    Stage m_stages[kMaxStages];
    Buffer m_buffers[kMaxStages * kMaxPorts + kMaxPorts];
    uint8_t* m_block = nullptr;
    size_t m_blockBytes = 0;

    // The binding of one run: the caller's images as buffers, progress and direct ranges.
    Buffer m_bindIn[kMaxPorts], m_bindOut[kMaxPorts];
    int32_t m_inProgress = 0, m_outProgress = 0;
    int32_t m_directStart = 0, m_directEnd = 0, m_directOut = 0;
};

}  // namespace kvunits

#endif
