// 1920 x 1080 4:2:0 decode and encode of real photos, ours against libjpeg-turbo on the same bytes,
// in one run: libjpeg-turbo as linked (its SIMD code), and a second copy of it loaded into a
// namespace of its own with its SIMD code switched off.
//
// The photos are those of OpenCV's examples (Debian's opencv-doc): each is decoded by
// libjpeg-turbo, its middle cut to 16:9 and scaled to 1920 x 1080 by OpenCV, turned into 4:2:0
// planes by libjpeg-turbo, and those planes encoded by libjpeg-turbo at quality 90 with its
// accurate DCT: the planes are the encoders' input, the file the decoders'.
//
// Every output is checked before the timing and after each timed loop, against what the tests pin:
// the accurate decode gives libjpeg-turbo's samples byte for byte, the default and fast decodes
// stay within 3 and 6 of them, the accurate encode writes libjpeg-turbo's scan bytes (of the
// picture with grey lines below it, as our encoder fills the last MCU row), the default encode
// writes the same file from I420 and NV12 that libjpeg-turbo decodes above 40 dB. A difference
// prints what differs and makes the run fail.
//
// At the end a table gives, per photo, each of our rows as a speed ratio to its peers (above 1:
// ours faster), from CPU times, with the machine's load; run it with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true for ratios of the medians, the repetitions of ours
// and of the peers interleaved so that a change of load meets both.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <turbojpeg.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/jpeg/JpegDecoder.h"
#include "app/jpeg/JpegEncoder.h"
#include "bench/BenchCheck.h"

#ifndef KV_JPEG_PHOTO_DIR
#define KV_JPEG_PHOTO_DIR "/usr/share/doc/opencv-doc/examples/data"
#endif

namespace {

constexpr int W = 1920, H = 1080, kQuality = 90;
const char* const kPhotos[] = {"aloeL", "baboon", "building", "fruits", "leuvenA", "starry_night"};

// A wrong output: printed, and the run fails; found in a timed benchmark (state), also that
// benchmark's error.
bool g_failed = false;
void fail(const std::string& what, benchmark::State* state = nullptr) {
    fprintf(stderr, "WRONG OUTPUT: %s\n", what.c_str());
    g_failed = true;
    if (state) kvbench::fail(*state, what);
}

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

struct Planes {
    std::vector<uint8_t> y{std::vector<uint8_t>(size_t(W) * H)},
        u{std::vector<uint8_t>(size_t(W) * H / 4)}, v{std::vector<uint8_t>(size_t(W) * H / 4)};
    bool operator==(const Planes& o) const { return y == o.y && u == o.u && v == o.v; }
};

// Entropy-coded data from the end of the SOS header to the end of the file.
std::vector<uint8_t> scanData(const uint8_t* f, size_t n) {
    for (size_t i = 0; i + 3 < n; ++i)
        if (f[i] == 0xFF && f[i + 1] == 0xDA) {
            const size_t len = size_t(f[i + 2] << 8 | f[i + 3]);
            return std::vector<uint8_t>(f + i + 2 + len, f + n);
        }
    return {};
}

struct Photo {
    std::string name;
    Planes src;                 // the encoders' input
    std::vector<uint8_t> nv12;  // the same chroma interleaved
    std::vector<uint8_t> jpeg;  // the decoders' input: libjpeg-turbo's accurate encode of src
    // libjpeg-turbo's accurate scan of src with the lines below the picture grey, as our encoder
    // codes the last MCU row (libjpeg-turbo repeats the last line instead)
    std::vector<uint8_t> accurateScan;
    Planes decoded;  // libjpeg-turbo's accurate decode of jpeg
    double bitsPerPixel = 0;
};

bool loadPhoto(const std::string& name, Photo& p) {
    const std::string path = std::string(KV_JPEG_PHOTO_DIR) + "/" + name + ".jpg";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    tjhandle d = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    if (file.empty() || tjDecompressHeader3(d, file.data(), file.size(), &w, &h, &sub, &space)) {
        fprintf(stderr, "cannot read the photo %s (install opencv-doc)\n", path.c_str());
        tjDestroy(d);
        return false;
    }
    cv::Mat rgb(h, w, CV_8UC3);
    const int r = tjDecompress2(d, file.data(), file.size(), rgb.data, w, 0, h, TJPF_RGB, 0);
    tjDestroy(d);
    if (r != 0) {
        fprintf(stderr, "cannot decode the photo %s\n", path.c_str());
        return false;
    }
    // the middle 16:9 of the photo at 1920 x 1080
    cv::Rect cut = w * 9 > h * 16 ? cv::Rect((w - h * 16 / 9) / 2, 0, h * 16 / 9, h)
                                  : cv::Rect(0, (h - w * 9 / 16) / 2, w, w * 9 / 16);
    cv::Mat scaled;
    cv::resize(rgb(cut), scaled, cv::Size(W, H), 0, 0,
               cut.width > W ? cv::INTER_AREA : cv::INTER_CUBIC);
    p.name = name;
    tjhandle c = tjInitCompress();
    unsigned char* planes[3] = {p.src.y.data(), p.src.u.data(), p.src.v.data()};
    int strides[3] = {W, W / 2, W / 2};
    if (tjEncodeYUVPlanes(c, scaled.data, W, int(scaled.step), H, TJPF_RGB, planes, strides,
                          TJSAMP_420, 0) != 0) {
        tjDestroy(c);
        return false;
    }
    p.nv12.resize(size_t(W) * H / 2);
    for (size_t i = 0; i < p.src.u.size(); ++i) {
        p.nv12[2 * i] = p.src.u[i];
        p.nv12[2 * i + 1] = p.src.v[i];
    }
    const unsigned char* in3[3] = {p.src.y.data(), p.src.u.data(), p.src.v.data()};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int e = tjCompressFromYUVPlanes(c, in3, W, strides, H, TJSAMP_420, &out, &size, kQuality,
                                          TJFLAG_ACCURATEDCT);
    tjDestroy(c);
    if (e != 0) return false;
    p.jpeg.assign(out, out + size);
    tjFree(out);
    out = nullptr;
    p.bitsPerPixel = 8.0 * double(size) / (double(W) * H);
    const int padded = (H + 15) / 16 * 16;
    std::vector<uint8_t> py(size_t(W) * padded, 128), pc(size_t(W / 2) * padded / 2, 128),
        pv(pc.size(), 128);
    std::copy(p.src.y.begin(), p.src.y.end(), py.begin());
    std::copy(p.src.u.begin(), p.src.u.end(), pc.begin());
    std::copy(p.src.v.begin(), p.src.v.end(), pv.begin());
    const unsigned char* grey[3] = {py.data(), pc.data(), pv.data()};
    tjhandle g = tjInitCompress();
    const int pe = tjCompressFromYUVPlanes(g, grey, W, strides, padded, TJSAMP_420, &out, &size,
                                           kQuality, TJFLAG_ACCURATEDCT);
    tjDestroy(g);
    if (pe != 0) return false;
    p.accurateScan = scanData(out, size);
    tjFree(out);
    tjhandle back = tjInitDecompress();
    unsigned char* dec[3] = {p.decoded.y.data(), p.decoded.u.data(), p.decoded.v.data()};
    const int b = tjDecompressToYUVPlanes(back, p.jpeg.data(), p.jpeg.size(), dec, W, strides, H,
                                          TJFLAG_ACCURATEDCT);
    tjDestroy(back);
    return b == 0;
}

std::vector<std::unique_ptr<Photo>>& photos() {
    static std::vector<std::unique_ptr<Photo>> list;
    return list;
}

int maxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int m = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) se += double(a[i] - b[i]) * double(a[i] - b[i]);
    return se == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / se);
}

// Our decoder on one file: one context kept over the runs, as a camera keeps it.
struct OurDecoder {
    MJpegDecodeContext* ctx;
    OurDecoder() {
        JPEG_DEC_OPEN_PARAM_S open{W, H};
        ctx = JPEG_Dec_Open(&open);
    }
    ~OurDecoder() { JPEG_Dec_Close(ctx); }
    int run(const std::vector<uint8_t>& jpeg, int idct, Planes& p) {
        JPEG_DEC_PARAM_S param{jpeg.data(), int32_t(jpeg.size()), JPEG_OUT_YUV420, idct};
        JPEG_DEC_OUTPUT_S out{};
        out.plane[0] = p.y.data();
        out.plane[1] = p.u.data();
        out.plane[2] = p.v.data();
        out.buffersize[0] = int32_t(p.y.size());
        out.buffersize[1] = out.buffersize[2] = int32_t(p.u.size());
        out.down_sample = 8;
        return JPEG_Dec_Decode(ctx, &param, &out);
    }
};

// The decode checks: the accurate transform exact, the others within what the tests allow.
void checkDecode(const Photo& p, int idct, int result, const Planes& d,
                 benchmark::State* state = nullptr) {
    const int allowed = idct == JPEG_IDCT_ISLOW ? 0 : (idct == JPEG_IDCT_ZV_DEFAULT ? 3 : 6);
    const int diff = result != 0 ? 256
                                 : std::max({maxDiff(d.y, p.decoded.y), maxDiff(d.u, p.decoded.u),
                                             maxDiff(d.v, p.decoded.v)});
    if (diff > allowed)
        fail(p.name + ": our decode (idct " + std::to_string(idct) + ", result " +
                 std::to_string(result) + ") is " + std::to_string(diff) +
                 " from libjpeg-turbo's accurate one, allowed " + std::to_string(allowed),
             state);
}

// Our encoder at quality 90 from I420 or NV12 planes; dct: the encoder's DCT mode.
struct OurEncoder {
    jpegenc_handle_t* h = nullptr;
    std::vector<uint8_t> out;
    bool nv12;
    OurEncoder(uint32_t format, int dct) : nv12(format == JPEGENC_FMT_NV12) {
        jpegenc_init_huff_tables();
        jpegenc_param_t p{};
        p.y_stride = p.width = W;
        p.height = H;
        p.quality = kQuality;
        p.format = format;
        p.dct_mode = dct;
        p.out_size = 2 * (W * (H + 128) + 128);
        out.resize(size_t(p.out_size));
        h = Zorvan_jpeg_get_handle(&p, out.data());
    }
    ~OurEncoder() { Zorvan_jpeg_release_handle(h); }
    int run(const Photo& p) {
        return Zorvan_jpeg_enc_frame(h, p.src.y.data(), nv12 ? p.nv12.data() : p.src.u.data(),
                                     nv12 ? nullptr : p.src.v.data());
    }
};

// The accurate encode writes libjpeg-turbo's scan; the default one decodes above 40 dB and is the
// same file from either layout (the I420 file of the photo, made once, is the reference).
void checkEncode(const Photo& p, int dct, bool nv12, const uint8_t* f, int n,
                 benchmark::State* state = nullptr) {
    const std::string what = p.name + ": our " + (nv12 ? "NV12" : "I420") + " encode (dct " +
                             std::to_string(dct) + ", " + std::to_string(n) + " bytes)";
    if (n <= 0) return fail(what + " failed", state);
    if (dct == 1) {
        if (scanData(f, size_t(n)) != p.accurateScan)
            fail(what + " differs from libjpeg-turbo's accurate scan", state);
        return;
    }
    static std::map<std::string, std::vector<uint8_t>> reference;
    std::vector<uint8_t>& ref = reference[p.name];
    if (ref.empty()) {
        OurEncoder e(JPEGENC_FMT_I420, 0);
        const int m = e.run(p);
        ref.assign(e.out.begin(), e.out.begin() + std::max(m, 0));
        Planes d;
        unsigned char* dec[3] = {d.y.data(), d.u.data(), d.v.data()};
        int strides[3] = {W, W / 2, W / 2};
        tjhandle h = tjInitDecompress();
        const int r = tjDecompressToYUVPlanes(h, ref.data(), ref.size(), dec, W, strides, H, 0);
        tjDestroy(h);
        if (m <= 0 || r != 0 || psnr(d.y, p.src.y) <= 40.0)
            fail(p.name + ": our default I420 encode does not decode above 40 dB", state);
    }
    if (ref.size() != size_t(n) || memcmp(ref.data(), f, size_t(n)) != 0)
        fail(what + " differs from the I420 file of the default DCT", state);
}

void counters(benchmark::State& state, const Photo& p) {
    state.counters["Mpix/s"] =
        benchmark::Counter(W * H / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bpp"] = p.bitsPerPixel;
}

void decodeOurs(benchmark::State& state, const Photo* p, int idct) {
    OurDecoder dec;
    Planes out;
    int r = 0;
    for (auto _ : state) {
        r = dec.run(p->jpeg, idct, out);
        benchmark::DoNotOptimize(r);
    }
    checkDecode(*p, idct, r, out, &state);
    counters(state, *p);
}

// simd: the linked copy or the copy without SIMD; fast: TJFLAG_FASTDCT or the accurate IDCT.
void decodeTurbo(benchmark::State& state, const Photo* p, bool simd, bool fast) {
    const Turbo& t = simd ? peers().simd : peers().plain;
    if (!t.ok()) {
        state.SkipWithError("no such libjpeg-turbo");
        return;
    }
    tjhandle h = t.initDecompress();
    Planes out;
    unsigned char* planes[3] = {out.y.data(), out.u.data(), out.v.data()};
    int strides[3] = {W, W / 2, W / 2};
    const int flags = fast ? TJFLAG_FASTDCT : TJFLAG_ACCURATEDCT;
    int r = 0;
    for (auto _ : state) {
        r = t.decompressPlanes(h, p->jpeg.data(), p->jpeg.size(), planes, W, strides, H, flags);
        benchmark::DoNotOptimize(r);
    }
    t.destroy(h);
    if (!fast && (r != 0 || !(out == p->decoded)))
        fail(p->name + ": libjpeg-turbo's accurate decode is not its own reference", &state);
    counters(state, *p);
}

void encodeOurs(benchmark::State& state, const Photo* p, uint32_t format, int dct) {
    OurEncoder enc(format, dct);
    int n = 0;
    for (auto _ : state) {
        n = enc.run(*p);
        benchmark::DoNotOptimize(n);
    }
    checkEncode(*p, dct, format == JPEGENC_FMT_NV12, enc.out.data(), n, &state);
    counters(state, *p);
}

void encodeTurbo(benchmark::State& state, const Photo* p, bool simd, bool fast) {
    const Turbo& t = simd ? peers().simd : peers().plain;
    if (!t.ok()) {
        state.SkipWithError("no such libjpeg-turbo");
        return;
    }
    tjhandle h = t.initCompress();
    const unsigned char* planes[3] = {p->src.y.data(), p->src.u.data(), p->src.v.data()};
    int strides[3] = {W, W / 2, W / 2};
    unsigned long cap = tjBufSize(W, H, TJSAMP_420);
    std::vector<uint8_t> buf(cap);
    const int flags = TJFLAG_NOREALLOC | (fast ? TJFLAG_FASTDCT : TJFLAG_ACCURATEDCT);
    unsigned long size = cap;
    for (auto _ : state) {
        unsigned char* out = buf.data();
        size = cap;
        int r =
            t.compressPlanes(h, planes, W, strides, H, TJSAMP_420, &out, &size, kQuality, flags);
        benchmark::DoNotOptimize(r);
    }
    t.destroy(h);
    if (!fast && scanData(buf.data(), size) != scanData(p->jpeg.data(), p->jpeg.size()))
        fail(p->name + ": libjpeg-turbo's accurate encode is not its own reference", &state);
    counters(state, *p);
}

// Our rows and their peers, by the name of the benchmark under the photo's name.
struct Row {
    const char* what;
    const char* ours;
    const char* peer;  // %d: 1 with SIMD, 0 without
};
const Row kRows[] = {
    {"decode, accurate integer IDCT", "decode/ours/idct:1", "decode/turbo/simd:%d/fast:0"},
    {"decode, default IDCT (mode 0)", "decode/ours/idct:0", "decode/turbo/simd:%d/fast:1"},
    {"decode, fast integer IDCT (mode 2)", "decode/ours/idct:2", "decode/turbo/simd:%d/fast:1"},
    {"encode I420, default DCT", "encode/ours/format:0/dct:0", "encode/turbo/simd:%d/fast:0"},
    {"encode NV12, default DCT", "encode/ours/format:3/dct:0", "encode/turbo/simd:%d/fast:0"},
    {"encode I420, accurate DCT", "encode/ours/format:0/dct:1", "encode/turbo/simd:%d/fast:0"},
};

void registerPhoto(const Photo* p) {
    auto name = [p](const std::string& what) { return p->name + "/" + what; };
    // libjpeg-turbo with and without SIMD, accurate and fast
    auto turbo = [&](const std::string& kind,
                     void (*run)(benchmark::State&, const Photo*, bool, bool)) {
        for (int simd : {1, 0})
            for (int fast : {0, 1})
                benchmark::RegisterBenchmark(name(kind + "/turbo/simd:" + std::to_string(simd) +
                                                  "/fast:" + std::to_string(fast))
                                                 .c_str(),
                                             run, p, simd == 1, fast == 1)
                    ->Unit(benchmark::kMillisecond);
    };
    for (int idct : {int(JPEG_IDCT_ISLOW), int(JPEG_IDCT_ZV_DEFAULT), 2})
        benchmark::RegisterBenchmark(name("decode/ours/idct:" + std::to_string(idct)).c_str(),
                                     decodeOurs, p, idct)
            ->Unit(benchmark::kMillisecond);
    turbo("decode", decodeTurbo);
    const std::pair<uint32_t, int> ours[] = {
        {JPEGENC_FMT_I420, 0}, {JPEGENC_FMT_NV12, 0}, {JPEGENC_FMT_I420, 1}};
    for (const auto& [format, dct] : ours)
        benchmark::RegisterBenchmark(
            name("encode/ours/format:" + std::to_string(format) + "/dct:" + std::to_string(dct))
                .c_str(),
            encodeOurs, p, format, dct)
            ->Unit(benchmark::kMillisecond);
    turbo("encode", encodeTurbo);
}

// Every output once before the timing, so a wrong fast path fails even a filtered run.
void checkAll() {
    for (const auto& p : photos()) {
        OurDecoder dec;
        Planes out;
        for (int idct : {int(JPEG_IDCT_ISLOW), int(JPEG_IDCT_ZV_DEFAULT), 2}) {
            const int r = dec.run(p->jpeg, idct, out);
            checkDecode(*p, idct, r, out);
        }
        const std::pair<uint32_t, int> modes[] = {
            {JPEGENC_FMT_I420, 0}, {JPEGENC_FMT_NV12, 0}, {JPEGENC_FMT_I420, 1}};
        for (const auto& [format, dct] : modes) {
            OurEncoder enc(format, dct);
            const int n = enc.run(*p);
            checkEncode(*p, dct, format == JPEGENC_FMT_NV12, enc.out.data(), n);
        }
    }
}

// Console output, then each of our rows against its peers, photo by photo.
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
        // the machine's load as the run ends (1, 5 and 15 minutes): the ratios of a busy machine
        // spread more
        char load[128] = "?";
        if (FILE* f = fopen("/proc/loadavg", "r")) {
            if (!fgets(load, sizeof(load), f)) snprintf(load, sizeof(load), "?\n");
            fclose(f);
        }
        printf("\nload average: %s", load);
        printf("%-14s %-36s %9s %9s %9s %8s %8s\n", "photo", "row", "ours ms", "turbo ms",
               "plain ms", "/SIMD", "/plain");
        for (const auto& p : photos()) {
            bool named = false;
            for (const Row& row : kRows) {
                auto time = [&](const std::string& n) {
                    auto it = m_time.find(p->name + "/" + n);
                    return it == m_time.end() ? 0.0 : it->second;
                };
                auto peer = [&](int simd) {
                    char n[64];
                    snprintf(n, sizeof(n), row.peer, simd);
                    return time(n);
                };
                const double ours = time(row.ours), simd = peer(1), plain = peer(0);
                if (ours <= 0) continue;  // not run (a filtered run)
                if (!named)
                    printf("%-14s (%.2f bits per pixel)\n", p->name.c_str(), p->bitsPerPixel);
                named = true;
                auto ratio = [ours](double t) { return t / ours; };
                printf("%-14s %-36s %9.3f %9.3f %9.3f %8.2f %8.2f\n", "", row.what, ours, simd,
                       plain, ratio(simd), ratio(plain));
            }
        }
    }

private:
    std::map<std::string, double> m_time;
    std::set<std::string> m_median;
};

}  // namespace

int main(int argc, char** argv) {
    for (const char* name : kPhotos) {
        auto p = std::make_unique<Photo>();
        if (!loadPhoto(name, *p)) return 2;
        photos().push_back(std::move(p));
    }
    checkAll();
    if (g_failed) return 1;
    for (const auto& p : photos()) registerPhoto(p.get());
    RatioReporter reporter;
    const int r = kvbench::runAll(argc, argv, &reporter);
    if (g_failed) fprintf(stderr, "WRONG OUTPUT: see the lines above\n");
    return g_failed ? 1 : r;
}
