// Baseline 1920 x 1080 4:2:0 decode and encode, ours against libjpeg-turbo on the same bytes.
// Run once as is and once with JSIMD_FORCENONE=1 for libjpeg-turbo without its SIMD code.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/jpeg/JpegDecoder.h"
#include "app/jpeg/JpegEncoder.h"

namespace {

constexpr int W = 1920, H = 1080;

struct Source {
    std::vector<uint8_t> y, u, v, jpeg;
    Source() : y(size_t(W) * H), u(size_t(W) * H / 4), v(size_t(W) * H / 4) {
        uint32_t rng = 1;
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) {
                rng = rng * 1664525u + 1013904223u;
                double s = 128 + 70 * std::sin(c * 0.013) * std::cos(r * 0.017) + 25 * std::sin((c + r) * 0.11) + ((rng >> 28) & 7);
                y[size_t(r) * W + c] = uint8_t(std::min(255.0, std::max(0.0, s)));
            }
        for (int r = 0; r < H / 2; ++r)
            for (int c = 0; c < W / 2; ++c) {
                u[size_t(r) * (W / 2) + c] = uint8_t(128 + 40 * std::sin(c * 0.02 + r * 0.01));
                v[size_t(r) * (W / 2) + c] = uint8_t(128 + 40 * std::cos(c * 0.015 - r * 0.02));
            }
        tjhandle h = tjInitCompress();
        const unsigned char* planes[3] = {y.data(), u.data(), v.data()};
        int strides[3] = {W, W / 2, W / 2};
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompressFromYUVPlanes(h, planes, W, strides, H, TJSAMP_420, &out, &size, 90, TJFLAG_ACCURATEDCT);
        jpeg.assign(out, out + size);
        tjFree(out);
        tjDestroy(h);
    }
};

const Source& source() {
    static const Source s;
    return s;
}

void megapixels(benchmark::State& state) {
    state.counters["Mpix/s"] = benchmark::Counter(W * H / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DecodeOurs(benchmark::State& state) {
    const Source& s = source();
    MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    std::vector<uint8_t> y(size_t(W) * H), u(size_t(W) * H / 4), v(size_t(W) * H / 4);
    for (auto _ : state) {
        JPEG_DEC_PARAM_S param{s.jpeg.data(), int32_t(s.jpeg.size()), JPEG_OUT_YUV420, int32_t(state.range(0))};
        JPEG_DEC_OUTPUT_S out{};
        out.plane[0] = y.data();
        out.plane[1] = u.data();
        out.plane[2] = v.data();
        out.buffersize[0] = int32_t(y.size());
        out.buffersize[1] = out.buffersize[2] = int32_t(u.size());
        out.down_sample = 8;
        int r = JPEG_Dec_Decode(ctx, &param, &out);
        benchmark::DoNotOptimize(r);
    }
    JPEG_Dec_Close(ctx);
    megapixels(state);
}
BENCHMARK(BM_DecodeOurs)->Arg(JPEG_IDCT_ZV_DEFAULT)->Arg(JPEG_IDCT_ISLOW)->Unit(benchmark::kMillisecond);

void BM_DecodeTurbo(benchmark::State& state) {
    const Source& s = source();
    tjhandle h = tjInitDecompress();
    std::vector<uint8_t> y(size_t(W) * H), u(size_t(W) * H / 4), v(size_t(W) * H / 4);
    unsigned char* planes[3] = {y.data(), u.data(), v.data()};
    int strides[3] = {W, W / 2, W / 2};
    for (auto _ : state) {
        int r = tjDecompressToYUVPlanes(h, s.jpeg.data(), s.jpeg.size(), planes, W, strides, H, TJFLAG_ACCURATEDCT);
        benchmark::DoNotOptimize(r);
    }
    tjDestroy(h);
    megapixels(state);
}
BENCHMARK(BM_DecodeTurbo)->Unit(benchmark::kMillisecond);

void BM_EncodeOurs(benchmark::State& state) {
    const Source& s = source();
    jpegenc_init_huff_tables();
    jpegenc_param_t p{};
    p.y_stride = p.width = W;
    p.height = H;
    p.quality = 90;
    p.dct_mode = int32_t(state.range(0));
    p.out_size = 2 * (W * (H + 128) + 128);
    std::vector<uint8_t> out(size_t(p.out_size));
    jpegenc_handle_t* h = Zorvan_jpeg_get_handle(&p, out.data());
    for (auto _ : state) {
        int n = Zorvan_jpeg_enc_frame(h, s.y.data(), s.u.data(), s.v.data());
        benchmark::DoNotOptimize(n);
    }
    Zorvan_jpeg_release_handle(h);
    megapixels(state);
}
BENCHMARK(BM_EncodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EncodeTurbo(benchmark::State& state) {
    const Source& s = source();
    tjhandle h = tjInitCompress();
    const unsigned char* planes[3] = {s.y.data(), s.u.data(), s.v.data()};
    int strides[3] = {W, W / 2, W / 2};
    unsigned long cap = tjBufSize(W, H, TJSAMP_420);
    std::vector<uint8_t> buf(cap);
    for (auto _ : state) {
        unsigned char* out = buf.data();
        unsigned long size = cap;
        int r = tjCompressFromYUVPlanes(h, planes, W, strides, H, TJSAMP_420, &out, &size, 90,
                                        TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC);
        benchmark::DoNotOptimize(r);
    }
    tjDestroy(h);
    megapixels(state);
}
BENCHMARK(BM_EncodeTurbo)->Unit(benchmark::kMillisecond);

}  // namespace
