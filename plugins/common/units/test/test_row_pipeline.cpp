// The row pipeline against a plain window sum: any element sizes, kernel extents and anchors, a
// constant or a replicated border per input, one or two stages, caller rows with padding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "plugins/common/units/src/arm/RowPipeline.h"

namespace {

using kvunits::RowInputDesc;
using kvunits::RowKernelFn;
using kvunits::RowPipeline;
using kvunits::RowStageDesc;

// Sum over a kw x kh window of In elements into Out elements; reads and writes exactly the
// requested columns.
struct Window {
    int32_t kw, kh, ax, ay;
};

template <typename In, typename Out>
void windowSum(uint8_t* const* const* in, uint8_t* const* const* out, int32_t c, int32_t r,
               int32_t n, const void* params) {
    const auto* w = static_cast<const Window*>(params);
    auto* dst = reinterpret_cast<Out*>(out[0][r]);
    for (int32_t x = c; x < c + n; ++x) {
        uint32_t s = 0;
        for (int32_t i = 0; i < w->kh; ++i) {
            const auto* row = reinterpret_cast<const In*>(in[0][r - w->ay + i]);
            for (int32_t j = 0; j < w->kw; ++j) s += row[x - w->ax + j];
        }
        dst[x] = static_cast<Out>(s);
    }
}

// The reference: the same sum over a whole image with the border rule.
template <typename In, typename Out>
std::vector<Out> reference(const std::vector<In>& img, int W, int H, const Window& w, int mode,
                           In border) {
    std::vector<Out> out(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t s = 0;
            for (int i = 0; i < w.kh; ++i)
                for (int j = 0; j < w.kw; ++j) {
                    int yy = y - w.ay + i, xx = x - w.ax + j;
                    if (mode == 1) {
                        yy = std::min(std::max(yy, 0), H - 1);
                        xx = std::min(std::max(xx, 0), W - 1);
                        s += img[static_cast<size_t>(yy) * W + xx];
                    } else if (yy < 0 || yy >= H || xx < 0 || xx >= W) {
                        s += border;
                    } else {
                        s += img[static_cast<size_t>(yy) * W + xx];
                    }
                }
            out[static_cast<size_t>(y) * W + x] = static_cast<Out>(s);
        }
    return out;
}

// Caller rows of `pad` extra elements filled with a sentinel that must survive.
template <typename T>
struct Rows {
    Rows(int W, int H, int pad, T fill) : W(W), H(H), step(W + pad), data(step * H, fill) {}
    uint8_t* base() { return reinterpret_cast<uint8_t*>(data.data()); }
    int32_t stepBytes() const { return static_cast<int32_t>(step * sizeof(T)); }
    std::vector<T> active() const {
        std::vector<T> out;
        for (int y = 0; y < H; ++y) out.insert(out.end(), &data[y * step], &data[y * step] + W);
        return out;
    }
    bool paddingIs(T v) const {
        for (int y = 0; y < H; ++y)
            for (int x = W; x < step; ++x)
                if (data[y * step + x] != v) return false;
        return true;
    }
    int W, H, step;
    std::vector<T> data;
};

// Source bytes that differ from row to row and column to column.
void fillRamp(Rows<uint8_t>& src, size_t times, size_t plus) {
    for (size_t i = 0; i < src.data.size(); ++i)
        src.data[i] = static_cast<uint8_t>(i * times + plus);
}

// One stage of one input and one output, as most cases here build it.
RowStageDesc singleStage(RowKernelFn kernel, int32_t blockWidth, const void* params,
                         const RowInputDesc& input, int32_t outElemSize) {
    RowStageDesc st{};
    st.kernel = kernel;
    st.blockWidth = blockWidth;
    st.params = params;
    st.inputCount = 1;
    st.inputs[0] = input;
    st.outputCount = 1;
    st.outputElemSizes[0] = outElemSize;
    return st;
}

// Runs a built pipeline from one caller image into another.
template <typename In, typename Out>
int runOneToOne(RowPipeline& pipeline, Rows<In>& src, Rows<Out>& dst, int W, int H) {
    const uint8_t* in[1] = {src.base()};
    uint8_t* out[1] = {dst.base()};
    const int32_t is[1] = {src.stepBytes()}, os[1] = {dst.stepBytes()};
    return pipeline.run(in, is, 1, out, os, 1, W, H);
}

TEST(UnitsArm_RowPipeline, oneStageEqualsTheWindowSumWithEitherBorder) {
    std::mt19937 rng(31);
    for (int call = 0; call < 400; ++call) {
        Window w{};
        w.kw = 1 + static_cast<int>(rng() % 7);
        w.kh = 1 + static_cast<int>(rng() % 7);
        w.ax = static_cast<int>(rng() % w.kw);
        w.ay = static_cast<int>(rng() % w.kh);
        const int mode = static_cast<int>(rng() % 2);
        // A constant border without a value is zero.
        const bool zeroBorder = rng() % 4 == 0;
        const uint16_t border = zeroBorder ? 0 : static_cast<uint16_t>(rng() % 1000);
        const int block = rng() % 2 ? 64 : 16;
        RowStageDesc st{};
        st.kernel = &windowSum<uint16_t, uint32_t>;
        st.blockWidth = block;
        st.params = &w;
        st.inputCount = 1;
        st.inputs[0] =
            RowInputDesc{2, w.kw, w.kh, w.ax, w.ay, mode, zeroBorder ? nullptr : &border};
        st.outputCount = 1;
        st.outputElemSizes[0] = 4;
        RowPipeline pipeline;
        pipeline.build(&st, 1);
        ASSERT_TRUE(pipeline.valid());
        // Two runs on one pipeline: the second one of another size plans again.
        for (int run = 0; run < 2; ++run) {
            const bool big = rng() % 8 == 0;
            const int W = 1 + static_cast<int>(rng() % (big ? 300 : 90));
            const int H = 1 + static_cast<int>(rng() % 12);
            Rows<uint16_t> src(W, H, static_cast<int>(rng() % 3), 0);
            for (auto& v : src.data) v = static_cast<uint16_t>(rng() % 1000);
            Rows<uint32_t> dst(W, H, static_cast<int>(rng() % 3), 0xA5A5A5A5u);
            ASSERT_EQ(0, runOneToOne(pipeline, src, dst, W, H));
            ASSERT_EQ(dst.active(),
                      (reference<uint16_t, uint32_t>(src.active(), W, H, w, mode, border)))
                << "call " << call << " run " << run << " " << W << "x" << H << " kernel " << w.kw
                << "x" << w.kh << " anchor " << w.ax << "," << w.ay << " border mode " << mode
                << " block " << block;
            ASSERT_TRUE(dst.paddingIs(0xA5A5A5A5u)) << "call " << call;
        }
    }
}

// A vertical stage with a constant border into a horizontal one with a replicated border: the
// rows handed between the stages carry the second stage's borders.
TEST(UnitsArm_RowPipeline, twoStagesEqualTheirPassesOneAfterTheOther) {
    std::mt19937 rng(32);
    for (int call = 0; call < 300; ++call) {
        Window v{1, 1 + static_cast<int>(rng() % 6), 0, 0},
            h{1 + static_cast<int>(rng() % 6), 1, 0, 0};
        v.ay = static_cast<int>(rng() % v.kh);
        h.ax = static_cast<int>(rng() % h.kw);
        const uint8_t border = static_cast<uint8_t>(1 + rng() % 200);
        RowStageDesc chain[2] = {};
        chain[0] = singleStage(&windowSum<uint8_t, uint16_t>, 64, &v,
                               RowInputDesc{1, 1, v.kh, 0, v.ay, 0, &border}, 2);
        chain[1] = singleStage(&windowSum<uint16_t, uint32_t>, rng() % 2 ? 64 : 8, &h,
                               RowInputDesc{2, h.kw, 1, h.ax, 0, 1, nullptr}, 4);
        RowPipeline pipeline;
        pipeline.build(chain, 2);
        ASSERT_TRUE(pipeline.valid());
        const int W = 1 + static_cast<int>(rng() % (rng() % 8 == 0 ? 260 : 80));
        const int H = 1 + static_cast<int>(rng() % 10);
        Rows<uint8_t> src(W, H, static_cast<int>(rng() % 3), 0);
        for (auto& x : src.data) x = static_cast<uint8_t>(rng());
        Rows<uint32_t> dst(W, H, 1, 0x5A5A5A5Au);
        ASSERT_EQ(0, runOneToOne(pipeline, src, dst, W, H));
        const auto mid = reference<uint8_t, uint16_t>(src.active(), W, H, v, 0, border);
        ASSERT_EQ(dst.active(), (reference<uint16_t, uint32_t>(mid, W, H, h, 1, 0)))
            << "call " << call << " " << W << "x" << H << " vertical " << v.kh << "/" << v.ay
            << " horizontal " << h.kw << "/" << h.ax << " block " << chain[1].blockWidth;
        ASSERT_TRUE(dst.paddingIs(0x5A5A5A5Au)) << "call " << call;
    }
}

// A constant border on the second stage: the columns the first stage produced beyond the image
// (the vertical sum of its own border, not the second stage's value) are set back to the second
// stage's border in every handed-over row, up to the furthest column its windows reach.
TEST(UnitsArm_RowPipeline, aConstantBorderBetweenStagesIsRestoredInEveryRow) {
    const uint8_t border = 3;
    const uint16_t border2 = 500;
    for (const int W : {1, 10, 60, 63, 64, 100, 130})
        for (const int kw : {2, 5, 7})
            for (const int block : {64, 8}) {
                Window v{1, 3, 0, 1}, h{kw, 1, 0, 0};
                RowStageDesc chain[2] = {};
                chain[0] = singleStage(&windowSum<uint8_t, uint16_t>, 64, &v,
                                       RowInputDesc{1, 1, 3, 0, 1, 0, &border}, 2);
                chain[1] = singleStage(&windowSum<uint16_t, uint32_t>, block, &h,
                                       RowInputDesc{2, kw, 1, 0, 0, 0, &border2}, 4);
                RowPipeline pipeline;
                pipeline.build(chain, 2);
                ASSERT_TRUE(pipeline.valid());
                const int H = 4;
                Rows<uint8_t> src(W, H, 2, 0);
                for (size_t i = 0; i < src.data.size(); ++i)
                    src.data[i] = static_cast<uint8_t>(i * 13 + 1);
                Rows<uint32_t> dst(W, H, 1, 0x5A5A5A5Au);
                ASSERT_EQ(0, runOneToOne(pipeline, src, dst, W, H));
                const auto mid = reference<uint8_t, uint16_t>(src.active(), W, H, v, 0, border);
                EXPECT_EQ(dst.active(), (reference<uint16_t, uint32_t>(mid, W, H, h, 0, border2)))
                    << "width " << W << " kernel " << kw << " block " << block;
                EXPECT_TRUE(dst.paddingIs(0x5A5A5A5Au)) << W;
            }
}

// What a run refuses, touching nothing: an empty image, counts that differ from the chain, and
// every run of a chain that `build` found inconsistent.
TEST(UnitsArm_RowPipeline, refusesEmptyImagesWrongCountsAndInconsistentChains) {
    Window w{3, 3, 1, 1};
    const uint16_t border = 0;
    RowStageDesc one = singleStage(&windowSum<uint16_t, uint32_t>, 64, &w,
                                   RowInputDesc{2, 3, 3, 1, 1, 0, &border}, 4);
    Rows<uint16_t> src(8, 4, 0, 7);
    Rows<uint32_t> dst(8, 4, 0, 99);
    const uint8_t* in[2] = {src.base(), src.base()};
    uint8_t* out[2] = {dst.base(), dst.base()};
    const int32_t is[2] = {src.stepBytes(), src.stepBytes()},
                  os[2] = {dst.stepBytes(), dst.stepBytes()};
    RowPipeline p;
    p.build(&one, 1);
    ASSERT_TRUE(p.valid());
    struct Case {
        int inCount, outCount, W, H;
    } cases[] = {{1, 1, 0, 4}, {1, 1, 8, 0}, {2, 1, 8, 4}, {1, 2, 8, 4}, {0, 1, 8, 4}};
    for (const Case& k : cases) {
        EXPECT_EQ(-1, p.run(in, is, k.inCount, out, os, k.outCount, k.W, k.H))
            << k.inCount << " " << k.outCount << " " << k.W << "x" << k.H;
        EXPECT_EQ(dst.data, std::vector<uint32_t>(32, 99u));
    }

    // Stage 0 with two outputs before a stage of one input (or one output before two inputs); a
    // stage without inputs; a last stage without outputs; element sizes that differ across the
    // hand-over; no stage at all.
    RowStageDesc two[2] = {one, one};
    two[0].outputCount = 2;
    two[0].outputElemSizes[1] = 4;
    two[1].inputs[0].elemSize = 4;
    RowStageDesc noInput[2] = {one, one};
    noInput[1].inputCount = 0;
    noInput[0].outputCount = 0;
    RowStageDesc noOutput = one;
    noOutput.outputCount = 0;
    RowStageDesc sizes[2] = {one, one};  // 4-byte output into a 2-byte input
    RowStageDesc wider[2] = {one, one};  // one output before a stage of two inputs
    wider[0].outputElemSizes[0] = 2;
    wider[1].inputCount = 2;
    wider[1].inputs[1] = wider[1].inputs[0];
    const struct {
        const RowStageDesc* chain;
        int count;
    } bad[] = {{two, 2},  {noInput, 2},   {&noOutput, 1}, {sizes, 2},
               {&one, 0}, {&sizes[1], 0}, {wider, 2}};
    for (const auto& b : bad) {
        RowPipeline q;
        q.build(b.chain, b.count);
        EXPECT_FALSE(q.valid());
        EXPECT_EQ(-1, q.run(in, is, 1, out, os, 1, 8, 4));
        EXPECT_EQ(dst.data, std::vector<uint32_t>(32, 99u));
    }
    // As many stages as the pipeline holds are one chain; one more is not.
    Window unit{1, 1, 0, 0};
    RowStageDesc copy = singleStage(&windowSum<uint32_t, uint32_t>, 64, &unit,
                                    RowInputDesc{4, 1, 1, 0, 0, 1, nullptr}, 4);
    std::vector<RowStageDesc> many(kvunits::kMaxStages + 1, copy);
    many[0] = one;
    RowPipeline longest, tooLong;
    longest.build(many.data(), kvunits::kMaxStages);
    tooLong.build(many.data(), kvunits::kMaxStages + 1);
    EXPECT_TRUE(longest.valid());
    EXPECT_FALSE(tooLong.valid());
    Rows<uint32_t> copied(8, 4, 0, 0);
    uint8_t* to[1] = {copied.base()};
    EXPECT_EQ(0, longest.run(in, is, 1, to, os, 1, 8, 4));
    EXPECT_EQ(copied.active(), (std::vector<uint32_t>{28, 42, 42, 42, 42, 42, 42, 28, 42, 63, 63,
                                                      63, 63, 63, 63, 42, 42, 63, 63, 63, 63, 63,
                                                      63, 42, 28, 42, 42, 42, 42, 42, 42, 28}))
        << "the window sum, then copies through every stage";

    // A later build of a consistent chain makes the pipeline usable again.
    RowPipeline again;
    again.build(two, 2);
    again.build(&one, 1);
    EXPECT_EQ(0, again.run(in, is, 1, out, os, 1, 8, 4));
    EXPECT_EQ(dst.active()[0], 4u * 7u);  // corner: four image pixels, five border zeros
}

// Where a copying kernel reads and writes: the caller's rows in place, or the engine's buffers.
struct Seen {
    const uint8_t *srcLo, *srcHi, *dstLo, *dstHi;
    int callerReads = 0, bufferReads = 0, callerWrites = 0, bufferWrites = 0;
};

Seen watching(Rows<uint8_t>& src, Rows<uint8_t>& dst) {
    return Seen{src.base(), src.base() + src.data.size(), dst.base(), dst.base() + dst.data.size()};
}

void copyAndWatch(uint8_t* const* const* in, uint8_t* const* const* out, int32_t c, int32_t r,
                  int32_t n, const void* params) {
    auto* seen = const_cast<Seen*>(static_cast<const Seen*>(params));
    const uint8_t* from = in[0][r];
    uint8_t* to = out[0][r];
    const bool callerIn = from >= seen->srcLo && from < seen->srcHi;
    const bool callerOut = to >= seen->dstLo && to < seen->dstHi;
    ++(callerIn ? seen->callerReads : seen->bufferReads);
    ++(callerOut ? seen->callerWrites : seen->bufferWrites);
    for (int32_t x = c; x < c + n; ++x) to[x] = from[x];
}

// A one-pixel stage over whole blocks reads the caller's source rows and writes its destination
// rows in place; over a width below one block every row goes through the ring and the scratch.
// Either way the destination holds the source.
TEST(UnitsArm_RowPipeline, wholeBlocksAreReadAndWrittenInPlace) {
    for (const int W : {128, 10}) {
        const int H = 3;
        Rows<uint8_t> src(W, H, 0, 0), dst(W, H, 0, 0);
        fillRamp(src, 7, 0);
        Seen seen = watching(src, dst);
        RowStageDesc st =
            singleStage(&copyAndWatch, 64, &seen, RowInputDesc{1, 1, 1, 0, 0, 0, nullptr}, 1);
        RowPipeline pipeline;
        pipeline.build(&st, 1);
        ASSERT_EQ(0, runOneToOne(pipeline, src, dst, W, H));
        EXPECT_EQ(dst.active(), src.active()) << W;
        if (W == 128) {
            EXPECT_EQ(seen.callerReads, H);
            EXPECT_EQ(seen.callerWrites, H);
            EXPECT_EQ(seen.bufferReads + seen.bufferWrites, 0);
        } else {
            EXPECT_EQ(seen.bufferReads, H);
            EXPECT_EQ(seen.bufferWrites, H);
            EXPECT_EQ(seen.callerReads + seen.callerWrites, 0);
        }
    }
}

// A horizontal stage into a vertical one: the later stage waits until the earlier one has made
// the rows its window reaches below, and once the earlier stage has finished (an image shorter
// than the window, down to one row) the rows beyond the image are its constant border.
TEST(UnitsArm_RowPipeline, aLaterVerticalStageWaitsForTheRowsItReaches) {
    std::mt19937 rng(33);
    for (int call = 0; call < 300; ++call) {
        Window h{1 + static_cast<int>(rng() % 5), 1, 0, 0},
            v{1, 1 + static_cast<int>(rng() % 6), 0, 0};
        h.ax = static_cast<int>(rng() % h.kw);
        v.ay = static_cast<int>(rng() % v.kh);
        if (call == 0) v = Window{1, 5, 0, 2};
        const uint16_t border = static_cast<uint16_t>(rng() % 300);
        RowStageDesc chain[2] = {};
        chain[0] = singleStage(&windowSum<uint8_t, uint16_t>, rng() % 2 ? 64 : 16, &h,
                               RowInputDesc{1, h.kw, 1, h.ax, 0, 1, nullptr}, 2);
        chain[1] = singleStage(&windowSum<uint16_t, uint32_t>, 64, &v,
                               RowInputDesc{2, 1, v.kh, 0, v.ay, 0, &border}, 4);
        RowPipeline pipeline;
        pipeline.build(chain, 2);
        ASSERT_TRUE(pipeline.valid());
        const int W = 1 + static_cast<int>(rng() % 150);
        const int H = call == 0 ? 2 : call == 1 ? 1 : 1 + static_cast<int>(rng() % 12);
        Rows<uint8_t> src(W, H, static_cast<int>(rng() % 3), 0);
        for (auto& x : src.data) x = static_cast<uint8_t>(rng());
        Rows<uint32_t> dst(W, H, 1, 0x5A5A5A5Au);
        ASSERT_EQ(0, runOneToOne(pipeline, src, dst, W, H));
        const auto mid = reference<uint8_t, uint16_t>(src.active(), W, H, h, 1, 0);
        ASSERT_EQ(dst.active(), (reference<uint16_t, uint32_t>(mid, W, H, v, 0, border)))
            << "call " << call << " " << W << "x" << H << " horizontal " << h.kw << "/" << h.ax
            << " vertical " << v.kh << "/" << v.ay;
        ASSERT_TRUE(dst.paddingIs(0x5A5A5A5Au)) << "call " << call;
    }
}

// Rows of the engine's own buffers start on a 64-byte boundary when the margin before column 0,
// rounded up to whole blocks, is a multiple of 64 bytes (blocks of 64 one-byte elements), so a
// kernel may use aligned blocks there.
struct Aligned {
    int reads = 0, misaligned = 0;
};

void copyAndCheckAlignment(uint8_t* const* const* in, uint8_t* const* const* out, int32_t c,
                           int32_t r, int32_t n, const void* params) {
    auto* a = const_cast<Aligned*>(static_cast<const Aligned*>(params));
    ++a->reads;
    if (reinterpret_cast<uintptr_t>(in[0][r]) % 64 != 0 ||
        reinterpret_cast<uintptr_t>(out[0][r]) % 64 != 0)
        ++a->misaligned;
    for (int32_t x = c; x < c + n; ++x) out[0][r][x] = in[0][r][x];
}

TEST(UnitsArm_RowPipeline, bufferRowsStartOnA64ByteBoundary) {
    Aligned seen;
    RowStageDesc st =
        singleStage(&copyAndCheckAlignment, 64, &seen, RowInputDesc{1, 3, 3, 1, 1, 1, nullptr}, 1);
    RowPipeline pipeline;
    pipeline.build(&st, 1);
    const int W = 10, H = 4;  // below one block: every row through the ring and the scratch
    Rows<uint8_t> src(W, H, 1, 0), dst(W, H, 1, 0);
    fillRamp(src, 5, 0);
    ASSERT_EQ(0, runOneToOne(pipeline, src, dst, W, H));
    EXPECT_EQ(dst.active(), src.active());
    EXPECT_EQ(seen.reads, H);
    EXPECT_EQ(seen.misaligned, 0);
}

// A single stage whose kernel is too wide for any in-place reading still writes its whole blocks
// into the caller's rows directly: three blocks of 16 under a 17-wide window are copied in, and
// written in place.
TEST(UnitsArm_RowPipeline, aSingleStageWritesWholeBlocksInPlaceWithoutInPlaceReading) {
    // 48 columns, and 64, where the margins rounded to blocks (16 + 16 + 16 + 16) just fill the
    // whole blocks: still no in-place reading.
    for (const int W : {48, 64}) {
        SCOPED_TRACE(W);
        const int H = 3;
        Rows<uint8_t> src(W, H, 0, 0), dst(W, H, 0, 0);
        fillRamp(src, 3, 0);
        Seen seen = watching(src, dst);
        RowStageDesc st =
            singleStage(&copyAndWatch, 16, &seen, RowInputDesc{1, 17, 1, 8, 0, 1, nullptr}, 1);
        RowPipeline pipeline;
        pipeline.build(&st, 1);
        ASSERT_EQ(0, runOneToOne(pipeline, src, dst, W, H));
        EXPECT_EQ(dst.active(), src.active());
        EXPECT_EQ(seen.bufferReads, H);
        EXPECT_EQ(seen.callerWrites, H);
        EXPECT_EQ(seen.callerReads + seen.bufferWrites, 0);
    }
}

// A stage's input ring holds as many rows as its kernel is high: over an image of eight rows a
// three-row window sees three physical rows, and the constant row for the rows beyond the image.
struct RowsSeen {
    std::vector<const uint8_t*> addresses;
};

void copyAndRecordRows(uint8_t* const* const* in, uint8_t* const* const* out, int32_t c, int32_t r,
                       int32_t n, const void* params) {
    auto* seen = const_cast<RowsSeen*>(static_cast<const RowsSeen*>(params));
    for (int32_t i = -1; i <= 1; ++i) {
        const uint8_t* a = in[0][r + i];
        if (std::find(seen->addresses.begin(), seen->addresses.end(), a) == seen->addresses.end())
            seen->addresses.push_back(a);
    }
    for (int32_t x = c; x < c + n; ++x) out[0][r][x] = in[0][r][x];
}

TEST(UnitsArm_RowPipeline, anInputRingHoldsTheKernelsRows) {
    const int W = 10, H = 8;  // below one block: every row through the ring
    Rows<uint8_t> src(W, H, 0, 0), dst(W, H, 0, 0);
    fillRamp(src, 5, 1);
    RowsSeen seen;
    RowStageDesc st =
        singleStage(&copyAndRecordRows, 64, &seen, RowInputDesc{1, 1, 3, 0, 1, 0, nullptr}, 1);
    RowPipeline pipeline;
    pipeline.build(&st, 1);
    ASSERT_EQ(0, runOneToOne(pipeline, src, dst, W, H));
    EXPECT_EQ(dst.active(), src.active());
    EXPECT_EQ(seen.addresses.size(), 4u) << "three ring rows and the constant row";
}

// The rows one stage hands to the next are laid out for the wider of the two stages' blocks: a
// stage of blocks of 64 writes 64-byte aligned rows even when the next stage, with blocks of 8,
// reads a column left of each output column.
TEST(UnitsArm_RowPipeline, handedOverRowsAreAlignedForTheWriter) {
    Aligned seen;
    Window h{3, 1, 1, 0};
    RowStageDesc chain[2] = {};
    chain[0] =
        singleStage(&copyAndCheckAlignment, 64, &seen, RowInputDesc{1, 1, 1, 0, 0, 1, nullptr}, 1);
    chain[1] = singleStage(&windowSum<uint8_t, uint32_t>, 8, &h,
                           RowInputDesc{1, 3, 1, 1, 0, 1, nullptr}, 4);
    RowPipeline pipeline;
    pipeline.build(chain, 2);
    ASSERT_TRUE(pipeline.valid());
    const int W = 10, H = 3;
    Rows<uint8_t> src(W, H, 1, 0);
    fillRamp(src, 5, 0);
    Rows<uint32_t> dst(W, H, 0, 0);
    ASSERT_EQ(0, runOneToOne(pipeline, src, dst, W, H));
    EXPECT_EQ(dst.active(), (reference<uint8_t, uint32_t>(src.active(), W, H, h, 1, 0)));
    EXPECT_EQ(seen.reads, H);
    EXPECT_EQ(seen.misaligned, 0);
}

// A constant border left and right of the image in every row of the ring, over a width below
// one block (all through the ring) and above it: a 3 x 3 sum over ones with a border of 7.
TEST(UnitsArm_RowPipeline, aConstantBorderFramesEveryRow) {
    for (const int W : {10, 100})
        for (const int H : {1, 7}) {
            SCOPED_TRACE(::testing::Message() << W << "x" << H);
            Window w{3, 3, 1, 1};
            const uint16_t border = 7;
            RowStageDesc st = singleStage(&windowSum<uint16_t, uint32_t>, 64, &w,
                                          RowInputDesc{2, 3, 3, 1, 1, 0, &border}, 4);
            RowPipeline pipeline;
            pipeline.build(&st, 1);
            Rows<uint16_t> src(W, H, 0, 1);
            Rows<uint32_t> dst(W, H, 0, 0);
            ASSERT_EQ(0, runOneToOne(pipeline, src, dst, W, H));
            EXPECT_EQ(dst.active(),
                      (reference<uint16_t, uint32_t>(src.active(), W, H, w, 0, border)));
        }
}

// Every output of the last stage gets a 64-byte aligned scratch row: a stage of two outputs over
// a width below one block writes both through their scratch rows.
void copyTwiceAndCheckAlignment(uint8_t* const* const* in, uint8_t* const* const* out, int32_t c,
                                int32_t r, int32_t n, const void* params) {
    auto* a = const_cast<Aligned*>(static_cast<const Aligned*>(params));
    ++a->reads;
    for (int k = 0; k < 2; ++k) {
        if (reinterpret_cast<uintptr_t>(out[k][r]) % 64 != 0) ++a->misaligned;
        for (int32_t x = c; x < c + n; ++x) out[k][r][x] = static_cast<uint8_t>(in[0][r][x] + k);
    }
}

TEST(UnitsArm_RowPipeline, everyLastStageOutputHasAnAlignedScratchRow) {
    Aligned seen;
    RowStageDesc st{};
    st.kernel = &copyTwiceAndCheckAlignment;
    st.blockWidth = 64;
    st.params = &seen;
    st.inputCount = 1;
    st.inputs[0] = RowInputDesc{1, 1, 1, 0, 0, 1, nullptr};
    st.outputCount = 2;
    st.outputElemSizes[0] = 1;
    st.outputElemSizes[1] = 1;
    RowPipeline pipeline;
    pipeline.build(&st, 1);
    ASSERT_TRUE(pipeline.valid());
    const int W = 10, H = 3;
    Rows<uint8_t> src(W, H, 0, 0), a(W, H, 0, 0), b(W, H, 0, 0);
    fillRamp(src, 5, 0);
    const uint8_t* in[1] = {src.base()};
    uint8_t* out[2] = {a.base(), b.base()};
    const int32_t is[1] = {src.stepBytes()}, os[2] = {a.stepBytes(), b.stepBytes()};
    ASSERT_EQ(0, pipeline.run(in, is, 1, out, os, 2, W, H));
    EXPECT_EQ(a.active(), src.active());
    EXPECT_EQ(b.data[0], 1);
    EXPECT_EQ(seen.reads, H);
    EXPECT_EQ(seen.misaligned, 0);
}

// A stage of as many inputs and outputs as the pipeline holds, into a stage of as many: output k
// of the first stage is input k of the second, each port with a window and a border of its own.
struct PortWindows {
    Window w[kvunits::kMaxPorts];
};

void windowSumPerPort(uint8_t* const* const* in, uint8_t* const* const* out, int32_t c, int32_t r,
                      int32_t n, const void* params) {
    const auto* p = static_cast<const PortWindows*>(params);
    for (int k = 0; k < kvunits::kMaxPorts; ++k) {
        const Window& w = p->w[k];
        auto* dst = reinterpret_cast<uint16_t*>(out[k][r]);
        for (int32_t x = c; x < c + n; ++x) {
            uint32_t s = 0;
            for (int32_t i = 0; i < w.kh; ++i) {
                const auto* row = reinterpret_cast<const uint16_t*>(in[k][r - w.ay + i]);
                for (int32_t j = 0; j < w.kw; ++j) s += row[x - w.ax + j];
            }
            dst[x] = static_cast<uint16_t>(s);
        }
    }
}

TEST(UnitsArm_RowPipeline, everyPortOfAFullChainCarriesItsOwnImage) {
    constexpr int N = kvunits::kMaxPorts;
    const uint16_t borders[N] = {0, 5, 9, 2};
    PortWindows first{}, second{};
    RowStageDesc chain[2] = {};
    for (int s = 0; s < 2; ++s) {
        PortWindows& pw = s == 0 ? first : second;
        chain[s].kernel = &windowSumPerPort;
        chain[s].blockWidth = 64;
        chain[s].params = &pw;
        chain[s].inputCount = N;
        chain[s].outputCount = N;
        for (int k = 0; k < N; ++k) {
            // The first stage vertical, the second horizontal; a constant border on even ports.
            pw.w[k] = s == 0 ? Window{1, 1 + k, 0, k / 2} : Window{2 + k, 1, k / 2, 0};
            chain[s].inputs[k] = RowInputDesc{2,          pw.w[k].kw,    pw.w[k].kh, pw.w[k].ax,
                                              pw.w[k].ay, k % 2 ? 1 : 0, &borders[k]};
            chain[s].outputElemSizes[k] = 2;
        }
    }
    RowPipeline pipeline;
    pipeline.build(chain, 2);
    ASSERT_TRUE(pipeline.valid());
    const int W = 70, H = 6;
    std::vector<Rows<uint16_t>> src, dst;
    for (int k = 0; k < N; ++k) {
        src.emplace_back(W, H, 1, 0);
        dst.emplace_back(W, H, 1, 0xBEEF);
        for (size_t i = 0; i < src[k].data.size(); ++i)
            src[k].data[i] = static_cast<uint16_t>((i * (3 + k) + 11 * k) % 50);
    }
    const uint8_t* in[N];
    uint8_t* out[N];
    int32_t is[N], os[N];
    for (int k = 0; k < N; ++k) {
        in[k] = src[k].base();
        out[k] = dst[k].base();
        is[k] = src[k].stepBytes();
        os[k] = dst[k].stepBytes();
    }
    ASSERT_EQ(0, pipeline.run(in, is, N, out, os, N, W, H));
    for (int k = 0; k < N; ++k) {
        const int mode = k % 2;
        const auto mid =
            reference<uint16_t, uint16_t>(src[k].active(), W, H, first.w[k], mode, borders[k]);
        EXPECT_EQ(dst[k].active(),
                  (reference<uint16_t, uint16_t>(mid, W, H, second.w[k], mode, borders[k])))
            << "port " << k;
        EXPECT_TRUE(dst[k].paddingIs(0xBEEF)) << "port " << k;
    }
}

}  // namespace
