// 1920 x 1080 4:2:0 decode and encode, ours against libjpeg-turbo on the same bytes, in one run:
// libjpeg-turbo as linked (its SIMD code), and a second copy of it loaded into a namespace of its
// own with its SIMD code switched off. The picture has camera-like detail: lit surfaces, edges,
// textured areas and sensor noise, about two bits per pixel at quality 90.
// At the end a table gives each of our rows as a speed ratio to its peers (above 1: ours faster);
// on a busy machine run it with --benchmark_repetitions=5 for ratios of the medians.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/jpeg/JpegDecoder.h"
#include "app/jpeg/JpegEncoder.h"
#include "bench/BenchCheck.h"

namespace {

constexpr int W = 1920, H = 1080;

// The TurboJPEG calls the benchmark makes, from one copy of the library.
struct Turbo {
    tjhandle (*initCompress)() = nullptr;
    tjhandle (*initDecompress)() = nullptr;
    int (*destroy)(tjhandle) = nullptr;
    int (*compressPlanes)(tjhandle, const unsigned char**, int, const int*, int, int,
                          unsigned char**, unsigned long*, int, int) = nullptr;
    int (*decompressPlanes)(tjhandle, const unsigned char*, unsigned long, unsigned char**, int,
                            int*, int, int) = nullptr;
    bool ok() const {
        return initCompress && initDecompress && destroy && compressPlanes && decompressPlanes;
    }
};

Turbo linkedTurbo() {
    Turbo t;
    t.initCompress = tjInitCompress;
    t.initDecompress = tjInitDecompress;
    t.destroy = tjDestroy;
    t.compressPlanes = tjCompressFromYUVPlanes;
    t.decompressPlanes = tjDecompressToYUVPlanes;
    return t;
}

// libjpeg-turbo reads JSIMD_FORCENONE once, at the first call that could use SIMD code: the
// second copy makes that call while the variable is set, before the linked copy makes any.
Turbo plainTurbo() {
    Turbo t;
    setenv("JSIMD_FORCENONE", "1", 1);
    void* lib = dlmopen(LM_ID_NEWLM, "libturbojpeg.so.0", RTLD_NOW | RTLD_LOCAL);
    if (lib) {
        t.initCompress = reinterpret_cast<tjhandle (*)()>(dlsym(lib, "tjInitCompress"));
        t.initDecompress = reinterpret_cast<tjhandle (*)()>(dlsym(lib, "tjInitDecompress"));
        t.destroy = reinterpret_cast<int (*)(tjhandle)>(dlsym(lib, "tjDestroy"));
        t.compressPlanes =
            reinterpret_cast<decltype(t.compressPlanes)>(dlsym(lib, "tjCompressFromYUVPlanes"));
        t.decompressPlanes =
            reinterpret_cast<decltype(t.decompressPlanes)>(dlsym(lib, "tjDecompressToYUVPlanes"));
    }
    if (t.ok()) {
        const int w = 16, h = 16;
        std::vector<uint8_t> y(w * h, 128), c(w * h / 4, 128), out(1 << 16);
        const unsigned char* planes[3] = {y.data(), c.data(), c.data()};
        int strides[3] = {w, w / 2, w / 2};
        unsigned char* dst = out.data();
        unsigned long size = out.size();
        tjhandle hc = t.initCompress();
        t.compressPlanes(hc, planes, w, strides, h, TJSAMP_420, &dst, &size, 90, TJFLAG_NOREALLOC);
        t.destroy(hc);
        unsigned char* back[3] = {y.data(), c.data(), c.data()};
        tjhandle hd = t.initDecompress();
        t.decompressPlanes(hd, out.data(), size, back, w, strides, h, 0);
        t.destroy(hd);
    } else {
        fprintf(stderr, "libjpeg-turbo without SIMD could not be loaded: %s\n", dlerror());
    }
    unsetenv("JSIMD_FORCENONE");
    return t;
}

struct Peers {
    Turbo simd, plain;
    Peers() : plain(plainTurbo()) { simd = linkedTurbo(); }  // the plain copy latches first
};
const Peers& peers() {
    static const Peers p;
    return p;
}
const Peers& kPeersFirst = peers();

struct Source {
    std::vector<uint8_t> y, u, v, nv12, jpeg;
    double bitsPerPixel = 0;
    Source()
        : y(size_t(W) * H), u(size_t(W) * H / 4), v(size_t(W) * H / 4), nv12(size_t(W) * H / 2) {
        uint32_t rng = 12345;
        auto noise = [&rng]() {  // about a normal distribution, sigma ~ 1
            int s = 0;
            for (int i = 0; i < 4; ++i) {
                rng = rng * 1664525u + 1013904223u;
                s += int(rng >> 24);
            }
            return (s - 510) / 147.0;
        };
        auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) {
                double light = 105 + 55 * std::sin(c * 0.0021 + 0.4) * std::cos(r * 0.0033);
                // a few flat objects with hard edges (buildings, cars, road marks)
                if ((c / 240 + r / 180) % 3 == 0 && (c % 240) > 30 && (r % 180) > 20) light += 40;
                if (r > 700 && ((c + r / 3) % 160) < 12) light = 225;
                // textured areas (foliage, gravel) and fine stripes
                double tex = 0;
                if ((c / 320) % 2 == (r / 270) % 2)
                    tex = 16 * std::sin(c * 0.37 + 2.0 * std::sin(r * 0.11)) *
                          std::cos(r * 0.29 + std::sin(c * 0.07));
                else
                    tex = 6 * std::sin(c * 0.9) * std::sin(r * 0.7);
                y[size_t(r) * W + c] = clamp(light + tex + 4.0 * noise());
            }
        for (int r = 0; r < H / 2; ++r)
            for (int c = 0; c < W / 2; ++c) {
                size_t i = size_t(r) * (W / 2) + c;
                u[i] = clamp(128 + 22 * std::sin(c * 0.006 + r * 0.004) +
                             ((c / 120 + r / 90) % 3 == 0 ? 14 : 0) + 1.5 * noise());
                v[i] = clamp(128 + 18 * std::cos(c * 0.005 - r * 0.007) -
                             ((c / 120 + r / 90) % 3 == 1 ? 12 : 0) + 1.5 * noise());
                nv12[size_t(r) * W + 2 * c] = u[i];
                nv12[size_t(r) * W + 2 * c + 1] = v[i];
            }
        const Turbo& t = peers().simd;
        tjhandle h = t.initCompress();
        const unsigned char* planes[3] = {y.data(), u.data(), v.data()};
        int strides[3] = {W, W / 2, W / 2};
        unsigned char* out = nullptr;
        unsigned long size = 0;
        t.compressPlanes(h, planes, W, strides, H, TJSAMP_420, &out, &size, 90, 0);
        jpeg.assign(out, out + size);
        tjFree(out);
        t.destroy(h);
        bitsPerPixel = 8.0 * double(size) / (double(W) * H);
    }
};

const Source& source() {
    static const Source s;
    return s;
}

void counters(benchmark::State& state) {
    state.counters["Mpix/s"] =
        benchmark::Counter(W * H / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bpp"] = source().bitsPerPixel;
}

struct Planes {
    std::vector<uint8_t> y{std::vector<uint8_t>(size_t(W) * H)},
        u{std::vector<uint8_t>(size_t(W) * H / 4)}, v{std::vector<uint8_t>(size_t(W) * H / 4)};
};

// The largest difference of two pictures' samples.
int maxDiff(const Planes& a, const Planes& b) {
    int m = 0;
    const std::vector<uint8_t>*pa[3] = {&a.y, &a.u, &a.v}, *pb[3] = {&b.y, &b.u, &b.v};
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < pa[c]->size(); ++i)
            m = std::max(m, std::abs(int((*pa[c])[i]) - int((*pb[c])[i])));
    return m;
}

// A file decoded by the linked libjpeg-turbo with its accurate IDCT; false when it cannot.
bool turboDecode(const uint8_t* jpeg, size_t size, Planes* p) {
    const Turbo& t = peers().simd;
    tjhandle h = t.initDecompress();
    unsigned char* planes[3] = {p->y.data(), p->u.data(), p->v.data()};
    int strides[3] = {W, W / 2, W / 2};
    const int r = t.decompressPlanes(h, jpeg, size, planes, W, strides, H, TJFLAG_ACCURATEDCT);
    t.destroy(h);
    return r == 0;
}

// The source file as libjpeg-turbo decodes it: the decoder's tests hold the accurate IDCT to it
// sample for sample, the default one within 3 and the fast integer one within 6.
const Planes& turboReference() {
    static const Planes p = [] {
        Planes d;
        if (!turboDecode(source().jpeg.data(), source().jpeg.size(), &d)) d.y.clear();
        return d;
    }();
    return p;
}

void BM_DecodeOurs(benchmark::State& state) {
    const Source& s = source();
    JPEG_DEC_OPEN_PARAM_S open{W, H};
    MJpegDecodeContext* ctx = JPEG_Dec_Open(&open);
    Planes p;
    for (auto _ : state) {
        JPEG_DEC_PARAM_S param{s.jpeg.data(), int32_t(s.jpeg.size()), JPEG_OUT_YUV420,
                               int32_t(state.range(0))};
        JPEG_DEC_OUTPUT_S out{};
        out.plane[0] = p.y.data();
        out.plane[1] = p.u.data();
        out.plane[2] = p.v.data();
        out.buffersize[0] = int32_t(p.y.size());
        out.buffersize[1] = out.buffersize[2] = int32_t(p.u.size());
        out.down_sample = 8;
        int r = JPEG_Dec_Decode(ctx, &param, &out);
        if (r != 0) {
            kvbench::fail(state, "decode failed");
            break;
        }
        benchmark::DoNotOptimize(r);
    }
    JPEG_Dec_Close(ctx);
    if (state.error_occurred()) return;
    const Planes& ref = turboReference();
    if (!kvbench::expect(state, !ref.y.empty(), "libjpeg-turbo could not decode the source"))
        return;
    const int limit = state.range(0) == JPEG_IDCT_ISLOW        ? 0
                      : state.range(0) == JPEG_IDCT_ZV_DEFAULT ? 3
                                                               : 6;
    const int diff = maxDiff(p, ref);
    if (!kvbench::expect(state, diff <= limit,
                         "samples " + std::to_string(diff) + " off libjpeg-turbo's, at most " +
                             std::to_string(limit)))
        return;
    counters(state);
}
BENCHMARK(BM_DecodeOurs)
    ->ArgName("idct")
    ->Arg(JPEG_IDCT_ZV_DEFAULT)
    ->Arg(JPEG_IDCT_ISLOW)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

// simd: 1 the linked copy, 0 the copy without SIMD; fast: 1 TJFLAG_FASTDCT, 0 the accurate IDCT.
void BM_DecodeTurbo(benchmark::State& state) {
    const Source& s = source();
    const Turbo& t = state.range(0) ? peers().simd : peers().plain;
    if (!t.ok()) {
        state.SkipWithError("no such libjpeg-turbo");
        return;
    }
    tjhandle h = t.initDecompress();
    Planes p;
    unsigned char* planes[3] = {p.y.data(), p.u.data(), p.v.data()};
    int strides[3] = {W, W / 2, W / 2};
    const int flags = state.range(1) ? TJFLAG_FASTDCT : TJFLAG_ACCURATEDCT;
    for (auto _ : state) {
        int r = t.decompressPlanes(h, s.jpeg.data(), s.jpeg.size(), planes, W, strides, H, flags);
        if (r != 0) {
            kvbench::fail(state, "libjpeg-turbo's decode failed");
            break;
        }
    }
    t.destroy(h);
    counters(state);
}
BENCHMARK(BM_DecodeTurbo)
    ->ArgNames({"simd", "fast"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// format: JPEGENC_FMT_I420 or JPEGENC_FMT_NV12; dct: the encoder's DCT mode.
void BM_EncodeOurs(benchmark::State& state) {
    const Source& s = source();
    jpegenc_init_huff_tables();
    jpegenc_param_t p{};
    p.y_stride = p.width = W;
    p.height = H;
    p.quality = 90;
    p.format = uint32_t(state.range(0));
    p.dct_mode = int32_t(state.range(1));
    p.out_size = 2 * (W * (H + 128) + 128);
    std::vector<uint8_t> out(size_t(p.out_size));
    jpegenc_handle_t* h = Zorvan_jpeg_get_handle(&p, out.data());
    const bool nv12 = p.format == JPEGENC_FMT_NV12;
    int n = 0;
    for (auto _ : state) {
        n = Zorvan_jpeg_enc_frame(h, s.y.data(), nv12 ? s.nv12.data() : s.u.data(),
                                  nv12 ? nullptr : s.v.data());
        if (n <= 0) {
            kvbench::fail(state, "encode failed");
            break;
        }
        benchmark::DoNotOptimize(n);
    }
    Zorvan_jpeg_release_handle(h);
    if (state.error_occurred()) return;
    // The file decodes with libjpeg-turbo to the source within what quality 90 leaves (both
    // formats carry the same samples); with the accurate DCT it decodes as libjpeg-turbo's file
    // with its own does (the encoder's tests hold the scan to it byte for byte).
    Planes back;
    if (!kvbench::expect(state, turboDecode(out.data(), size_t(n), &back),
                         "libjpeg-turbo cannot decode the file"))
        return;
    Planes src;
    src.y = s.y;
    src.u = s.u;
    src.v = s.v;
    const int diff = maxDiff(back, src);
    if (!kvbench::expect(state, diff <= 24,
                         "decoded samples " + std::to_string(diff) + " off the source"))
        return;
    if (p.dct_mode == 1) {
        const Turbo& t = peers().simd;
        tjhandle hc = t.initCompress();
        const unsigned char* planes[3] = {s.y.data(), s.u.data(), s.v.data()};
        int strides[3] = {W, W / 2, W / 2};
        unsigned char* tout = nullptr;
        unsigned long tsize = 0;
        const int r = t.compressPlanes(hc, planes, W, strides, H, TJSAMP_420, &tout, &tsize, 90,
                                       TJFLAG_ACCURATEDCT);
        Planes theirs;
        const bool decoded = r == 0 && turboDecode(tout, tsize, &theirs);
        tjFree(tout);
        t.destroy(hc);
        if (!kvbench::expect(state, decoded, "libjpeg-turbo's own file did not decode")) return;
        // Above the last row of blocks (whose rows below the picture each encoder fills its own
        // way) the two files decode sample for sample alike.
        const size_t luma = size_t(W) * (H / 16 * 16), chroma = luma / 4;
        bool same = std::equal(back.y.begin(), back.y.begin() + long(luma), theirs.y.begin()) &&
                    std::equal(back.u.begin(), back.u.begin() + long(chroma), theirs.u.begin()) &&
                    std::equal(back.v.begin(), back.v.begin() + long(chroma), theirs.v.begin());
        if (!kvbench::expect(state, same,
                             "decoded samples differ from libjpeg-turbo's file with the same DCT"))
            return;
    }
    counters(state);
}
BENCHMARK(BM_EncodeOurs)
    ->ArgNames({"format", "dct"})
    ->Args({JPEGENC_FMT_I420, 0})
    ->Args({JPEGENC_FMT_NV12, 0})
    ->Args({JPEGENC_FMT_I420, 1})
    ->Unit(benchmark::kMillisecond);

void BM_EncodeTurbo(benchmark::State& state) {
    const Source& s = source();
    const Turbo& t = state.range(0) ? peers().simd : peers().plain;
    if (!t.ok()) {
        state.SkipWithError("no such libjpeg-turbo");
        return;
    }
    tjhandle h = t.initCompress();
    const unsigned char* planes[3] = {s.y.data(), s.u.data(), s.v.data()};
    int strides[3] = {W, W / 2, W / 2};
    unsigned long cap = tjBufSize(W, H, TJSAMP_420);
    std::vector<uint8_t> buf(cap);
    const int flags = TJFLAG_NOREALLOC | (state.range(1) ? TJFLAG_FASTDCT : 0);
    for (auto _ : state) {
        unsigned char* out = buf.data();
        unsigned long size = cap;
        int r = t.compressPlanes(h, planes, W, strides, H, TJSAMP_420, &out, &size, 90, flags);
        if (r != 0) {
            kvbench::fail(state, "libjpeg-turbo's encode failed");
            break;
        }
    }
    t.destroy(h);
    counters(state);
}
BENCHMARK(BM_EncodeTurbo)
    ->ArgNames({"simd", "fast"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Console output, then each of our rows against its peers.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // CPU time (a busy machine takes the processor away, which real time would count); with
        // --benchmark_repetitions the median of the repetitions, otherwise the one run
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                m_time[name] = r.GetAdjustedCPUTime();
                m_median.insert(name);
            } else if (r.run_type == Run::RT_Iteration && !m_median.count(name)) {
                m_time[name] = r.GetAdjustedCPUTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        struct Row {
            const char* what;
            const char* ours;
            const char* peer;
        } rows[] = {
            {"decode, accurate integer IDCT", "BM_DecodeOurs/idct:1",
             "BM_DecodeTurbo/simd:%d/fast:0"},
            {"decode, default IDCT (mode 0)", "BM_DecodeOurs/idct:0",
             "BM_DecodeTurbo/simd:%d/fast:1"},
            {"decode, fast integer IDCT (mode 2)", "BM_DecodeOurs/idct:2",
             "BM_DecodeTurbo/simd:%d/fast:1"},
            {"encode I420, default DCT", "BM_EncodeOurs/format:0/dct:0",
             "BM_EncodeTurbo/simd:%d/fast:0"},
            {"encode NV12, default DCT", "BM_EncodeOurs/format:3/dct:0",
             "BM_EncodeTurbo/simd:%d/fast:0"},
            {"encode I420, accurate DCT", "BM_EncodeOurs/format:0/dct:1",
             "BM_EncodeTurbo/simd:%d/fast:0"},
        };
        printf(
            "\n%-36s %14s %14s   (speed of ours / libjpeg-turbo's; picture %.2f bits per pixel)\n",
            "row", "without SIMD", "with SIMD", source().bitsPerPixel);
        for (const Row& row : rows) {
            auto ratio = [&](int simd) {
                char peer[64];
                snprintf(peer, sizeof(peer), row.peer, simd);
                auto a = m_time.find(row.ours), b = m_time.find(peer);
                return (a == m_time.end() || b == m_time.end() || a->second <= 0)
                           ? 0.0
                           : b->second / a->second;
            };
            printf("%-36s %14.2f %14.2f\n", row.what, ratio(0), ratio(1));
        }
    }

private:
    std::map<std::string, double> m_time;
    std::set<std::string> m_median;
};

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return kvbench::runAll(argc, argv, &reporter);
}
