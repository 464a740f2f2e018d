// The stand-in video input: frames of the scenario's channels (a raw NV12/I420/NV21 file or a
// compressed video, looped or played once, or a generated scene of moving boxes and walkers on a
// noisy background), delivered at the configured frame rate into buffers allocated when the
// format is set, never per frame. A channel's capabilities are its source's, as a camera's are its
// sensor's: the source's size is the largest picture, its frame rate the highest rate.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/osa/osa.h"
#include "platform/scenario/OutputFiles.h"
#include "platform/sdk/ZvopScenario.h"
#include "platform/sdk/ZvopVideoFile.h"
#include "platform/sdk/zvop_scene.h"
#include "platform/sdk/zvop_yuv.h"

namespace {

using kv::sdk::ChannelSource;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kMagic = 0x5a56594fu;        // "OYVZ"
constexpr uint16_t kMaxW = 1920, kMaxH = 1080;  // of a generated scene rendered for a tool
constexpr int kMinSize = 64;

// The chip's media memory when the chip's stand-in is in the process (a camera program links it):
// frames then lie in blocks with physical addresses that the plug-ins' SoC layer can map, as the
// video input's frames do on a camera. Without it (tests of the video input alone) the frames are
// heap memory whose "physical" address is the virtual one.
struct MediaMemory {
    using Alloc = int32_t (*)(uint64_t*, void**, const char*, const char*, uint32_t);
    using Free = int32_t (*)(uint64_t, void*);
    Alloc alloc = nullptr;
    Free free = nullptr;
    MediaMemory() {
        alloc = reinterpret_cast<Alloc>(::dlsym(RTLD_DEFAULT, "ss_mpi_sys_mmz_alloc"));
        free = reinterpret_cast<Free>(::dlsym(RTLD_DEFAULT, "ss_mpi_sys_mmz_free"));
        if (alloc == nullptr || free == nullptr) alloc = nullptr, free = nullptr;
    }
};

const MediaMemory& media() {
    static const MediaMemory m;
    return m;
}

struct Buffer {
    uint8_t* ptr = nullptr;
    uint64_t phys = 0;
    size_t size = 0;
    bool inMedia = false;       // a block of the chip's media memory
    std::vector<uint8_t> heap;  // otherwise
    bool out = false;
    uint32_t seq = 0;

    void release() {
        if (inMedia && ptr != nullptr) media().free(phys, ptr);
        heap.clear();
        heap.shrink_to_fit();
        ptr = nullptr, phys = 0, size = 0, inMedia = false;
    }
    void assign(size_t bytes) {
        release();
        void* virt = nullptr;
        if (media().alloc != nullptr && bytes <= UINT32_MAX &&
            media().alloc(&phys, &virt, "zvop_vi", nullptr, static_cast<uint32_t>(bytes)) == 0 &&
            virt != nullptr) {
            ptr = static_cast<uint8_t*>(virt);
            inMedia = true;
            std::memset(ptr, 0, bytes);
        } else {
            heap.assign(bytes, 0);
            ptr = heap.data();
            phys = reinterpret_cast<uint64_t>(ptr);
        }
        size = bytes;
    }
};

struct YuvChannel {
    uint32_t magic = kMagic;
    int chn = 0;
    ChannelSource src;
    int width = 0, height = 0, format = ZVOP_YUV_FMT_NV12, fps = 25;
    bool paced = true;
    std::mutex m;
    std::condition_variable freed;
    std::vector<Buffer> bufs;
    uint32_t nextSeq = 1;
    Clock::time_point start;
    bool heldBack = false;  // its first frame was held back (ZVOP_SCENE_holdStart)
    FILE* file = nullptr;
    long fileFrames = 0;
    std::vector<uint8_t> fileFrame;             // one frame of the file, as stored
    std::unique_ptr<kv::sdk::VideoFile> video;  // a compressed video file
    std::string truth;                          // "<out>/truth_<chn>.jsonl"
};

// One line per delivered frame: its sequence and size and, for a generated scene, what it shows,
// for checking what the analysis saw. Boxes in frame pixels (right/bottom exclusive) and on the
// 0..8191 grid of rules. A file's frames carry no "objects": what they show is not known here.
void writeTruth(YuvChannel& ch, uint32_t seq, uint64_t ptsUs) {
    if (ch.truth.empty()) return;
    std::string line = "{\"channel\":" + std::to_string(ch.chn) +
                       ",\"seq\":" + std::to_string(seq) + ",\"ptsUs\":" + std::to_string(ptsUs) +
                       ",\"width\":" + std::to_string(ch.width) +
                       ",\"height\":" + std::to_string(ch.height);
    if (ch.src.kind == ChannelSource::File) {
        kv::scenario::appendLineOrSay("zvop", ch.truth, line + "}\n");
        return;
    }
    line += ",\"objects\":[";
    bool first = true;
    for (size_t i = 0; i < ch.src.objects.size(); ++i) {
        const auto& o = ch.src.objects[i];
        int l, t, r, b;
        if (!kv::sdk::sceneBox(ch.src, o, seq, ch.width, ch.height, l, t, r, b)) continue;
        auto grid = [](int v, int size) {
            return std::to_string(static_cast<long long>(v) * 8192 / size);
        };
        line += std::string(first ? "" : ",") + "{\"index\":" + std::to_string(i) +
                ",\"shape\":\"" + (o.shape == kv::sdk::SceneObject::Walker ? "walker" : "box") +
                "\",\"box\":[" + std::to_string(l) + "," + std::to_string(t) + "," +
                std::to_string(r) + "," + std::to_string(b) + "],\"grid\":[" + grid(l, ch.width) +
                "," + grid(t, ch.height) + "," + grid(r, ch.width) + "," + grid(b, ch.height) +
                "]}";
        first = false;
    }
    line += "]}\n";
    // Written through at once: the platform may end the process with _exit.
    kv::scenario::appendLineOrSay("zvop", ch.truth, line);
}

void log(int level, const char* fmt, int a = 0, int b = 0) {
    OSA_logWriteV2(level, "zvop", __FILE__, __LINE__, fmt, a, b);
}

// The highest rate a channel's source gives: a video's own, a scene's or a raw file's "fps".
int sourceFps(const ChannelSource& src) {
    return src.fps > 0 ? src.fps : 25;
}

// A channel analysed at another size or rate than the scenario's camera.json gives: its video is
// not what camera.json says (a camera analyses no more than its source gives, in its shape), and
// the line says so when the format is set, with what the video is. The hint names only what
// camera.json asks beyond the video; when camera.json fits the video, the difference is the
// program's (its configuration, or a camera.json not applied: said where that happened).
void sayAnalysisFormat(YuvChannel& ch) {
    const auto& s = kv::sdk::scenario();
    if (s.analysisWidth <= 0 ||
        (ch.width == s.analysisWidth && ch.height == s.analysisHeight && ch.fps == s.analysisFps))
        return;
    const int sw = ch.src.width, sh = ch.src.height, sfps = sourceFps(ch.src);
    const bool larger = s.analysisWidth > sw || s.analysisHeight > sh;
    const bool shape = static_cast<long long>(s.analysisWidth) * sh !=
                       static_cast<long long>(s.analysisHeight) * sw;
    const bool faster = s.analysisFps > sfps;
    const char* hint = larger && faster  ? " (give camera.json the video's size and rate)"
                       : shape && faster ? " (give camera.json the video's shape and rate)"
                       : larger          ? " (give camera.json the video's size)"
                       : shape           ? " (give camera.json the video's shape)"
                       : faster          ? " (give camera.json the video's rate)"
                                         : "";
    OSA_logWriteV2(
        OSA_LOG_WARN, "zvop", __FILE__, __LINE__,
        "channel %d is analysed at %d x %d at %d frames/s, not at the %d x %d at %d "
        "frames/s of the scenario's camera.json: its video is %d x %d at %d frames/s%s\n",
        ch.chn, ch.width, ch.height, ch.fps, s.analysisWidth, s.analysisHeight, s.analysisFps, sw,
        sh, sfps, hint);
}

size_t frameBytes(int w, int h) {
    return static_cast<size_t>(w) * h * 3 / 2;
}

bool validFormat(int f) {
    return f == ZVOP_YUV_FMT_I420 || f == ZVOP_YUV_FMT_NV12 || f == ZVOP_YUV_FMT_NV21;
}

// Writes the chroma sample pair (u, v) at chroma position (cx, cy) of a frame of the format.
inline void putChroma(uint8_t* frame, int w, int h, int format, int cx, int cy, uint8_t u,
                      uint8_t v) {
    uint8_t* c = frame + static_cast<size_t>(w) * h;
    if (format == ZVOP_YUV_FMT_I420) {
        size_t q = static_cast<size_t>(w / 2) * (h / 2);
        c[static_cast<size_t>(cy) * (w / 2) + cx] = u;
        c[q + static_cast<size_t>(cy) * (w / 2) + cx] = v;
    } else {
        uint8_t* p = c + static_cast<size_t>(cy) * w + 2 * cx;
        p[format == ZVOP_YUV_FMT_NV12 ? 0 : 1] = u;
        p[format == ZVOP_YUV_FMT_NV12 ? 1 : 0] = v;
    }
}

inline void getChroma(const uint8_t* frame, int w, int h, int format, int cx, int cy, uint8_t& u,
                      uint8_t& v) {
    const uint8_t* c = frame + static_cast<size_t>(w) * h;
    if (format == ZVOP_YUV_FMT_I420) {
        size_t q = static_cast<size_t>(w / 2) * (h / 2);
        u = c[static_cast<size_t>(cy) * (w / 2) + cx];
        v = c[q + static_cast<size_t>(cy) * (w / 2) + cx];
    } else {
        const uint8_t* p = c + static_cast<size_t>(cy) * w + 2 * cx;
        u = p[format == ZVOP_YUV_FMT_NV12 ? 0 : 1];
        v = p[format == ZVOP_YUV_FMT_NV12 ? 1 : 0];
    }
}

// Sets one luma pixel of a drawn shape and its chroma sample.
inline void plot(YuvChannel& ch, uint8_t* out, int x, int y, uint8_t luma) {
    const int w = ch.width, h = ch.height;
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    out[static_cast<size_t>(y) * w + x] = luma;
    putChroma(out, w, h, ch.format, x / 2, y / 2, 110, 150);
}

// A walking person inside the box [l, r) x [t, b): a head, a torso and two legs that swing in
// step with the distance walked, one forward while the other is back.
void drawWalker(YuvChannel& ch, uint8_t* out, const kv::sdk::SceneObject& o, uint32_t seq, int l,
                int t, int r, int b) {
    const int bw = r - l, bh = b - t;
    if (bw < 3 || bh < 6) return;
    const uint8_t luma = static_cast<uint8_t>(o.luma < 0 ? 0 : (o.luma > 255 ? 255 : o.luma));
    const double cx = l + bw / 2.0;
    // Head: a disc over the top sixth.
    const double hr = bh / 12.0 < bw * 0.3 ? bh / 12.0 : bw * 0.3;
    const double hy = t + hr;
    for (int y = t; y < t + static_cast<int>(2 * hr) + 1 && y < b; ++y)
        for (int x = l; x < r; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - hy;
            if (dx * dx + dy * dy <= hr * hr) plot(ch, out, x, y, luma);
        }
    // Torso: from the neck to the hips, 60 % of the width.
    const int neck = t + static_cast<int>(2 * hr), hips = t + bh * 55 / 100;
    const int tl = l + bw * 20 / 100, tr = r - bw * 20 / 100;
    for (int y = neck; y < hips; ++y)
        for (int x = tl; x < tr; ++x) plot(ch, out, x, y, luma);
    // Legs: from the hips to the feet; a stride is one box height walked.
    const double stride = bh > 0 ? bh : 1;
    const double phase = 6.283185307179586 * kv::sdk::sceneDistance(o, seq) / stride;
    const double swing = (bw / 2.0 - bw / 10.0) * std::sin(phase);
    const double half = bw / 10.0 < 1 ? 1 : bw / 10.0;
    for (int leg = 0; leg < 2; ++leg) {
        const double foot = cx + (leg == 0 ? swing : -swing);
        for (int y = hips; y < b; ++y) {
            double f = static_cast<double>(y - hips) / (b - hips);
            double x0 = cx + (foot - cx) * f;
            for (int x = static_cast<int>(x0 - half); x <= static_cast<int>(x0 + half); ++x)
                if (x >= l && x < r) plot(ch, out, x, y, luma);
        }
    }
}

void renderScene(YuvChannel& ch, uint8_t* out, uint32_t seq) {
    const int w = ch.width, h = ch.height;
    uint32_t state = ch.src.seed * 2654435761u ^ seq * 40503u ^ 0x9e3779b9u;
    if (state == 0) state = 1;
    const int amp = ch.src.noise;
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
        int v = ch.src.background;
        if (amp > 0) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            v += static_cast<int>(state % (2u * amp + 1)) - amp;
        }
        out[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    for (int cy = 0; cy < h / 2; ++cy)
        for (int cx = 0; cx < w / 2; ++cx) putChroma(out, w, h, ch.format, cx, cy, 128, 128);
    for (const auto& o : ch.src.objects) {
        int l, t, r, b;
        if (!kv::sdk::sceneBox(ch.src, o, seq, w, h, l, t, r, b)) continue;
        if (o.shape == kv::sdk::SceneObject::Walker) {
            drawWalker(ch, out, o, seq, l, t, r, b);
            continue;
        }
        for (int y = t; y < b && y < h; ++y)
            std::memset(out + static_cast<size_t>(y) * w + l, o.luma, r - l);
        for (int cy = t / 2; cy < (b + 1) / 2 && cy < h / 2; ++cy)
            for (int cx = l / 2; cx < (r + 1) / 2 && cx < w / 2; ++cx)
                putChroma(out, w, h, ch.format, cx, cy, 90, 170);
    }
}

bool renderFile(YuvChannel& ch, uint8_t* out, uint32_t seq) {
    if (ch.video) return ch.video->next(out, ch.width, ch.height, ch.format, ch.src.loop);
    if (ch.file == nullptr || ch.fileFrames <= 0) return false;
    long n = static_cast<long>(seq - 1);
    if (n >= ch.fileFrames) {
        if (!ch.src.loop) return false;  // played once: the stream has ended
        n %= ch.fileFrames;
    }
    const int sw = ch.src.width, sh = ch.src.height;
    size_t bytes = frameBytes(sw, sh);
    if (fseek(ch.file, static_cast<long>(bytes) * n, SEEK_SET) != 0) return false;
    if (fread(ch.fileFrame.data(), 1, bytes, ch.file) != bytes) return false;
    const uint8_t* in = ch.fileFrame.data();
    const int w = ch.width, h = ch.height;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = in + static_cast<size_t>(y * sh / h) * sw;
        for (int x = 0; x < w; ++x) out[static_cast<size_t>(y) * w + x] = row[x * sw / w];
    }
    for (int cy = 0; cy < h / 2; ++cy)
        for (int cx = 0; cx < w / 2; ++cx) {
            uint8_t u, v;
            getChroma(in, sw, sh, ch.src.pixelFormat, cx * sw / w, cy * sh / h, u, v);
            putChroma(out, w, h, ch.format, cx, cy, u, v);
        }
    return true;
}

// The open channels, for the frames the platform lends; taken before a channel's own mutex.
std::mutex& openMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::vector<YuvChannel*>& openChannels() {
    static std::vector<YuvChannel*>* list = new std::vector<YuvChannel*>;
    return *list;
}

// A source that plays once has delivered its last frame (frame `seq` is the first it has not):
// said once, with how many frames it gave, and whether a file gave fewer than it announced.
void markEnded(YuvChannel& ch, uint32_t seq) {
    {
        std::lock_guard<std::mutex> slock(kv::sdk::statsMutex());
        auto& st = kv::sdk::channelStats(ch.chn);
        if (st.ended) return;
        st.ended = true;
    }
    const unsigned played = seq - 1;
    if (ch.src.kind != ChannelSource::File) {
        OSA_logWriteV2(OSA_LOG_INFO, "zvop", __FILE__, __LINE__,
                       "channel %d: the scene has played its %u frames\n", ch.chn, played);
        return;
    }
    if (ch.src.length > played)
        OSA_logWriteV2(OSA_LOG_WARN, "zvop", __FILE__, __LINE__,
                       "channel %d: video file %s ended early: after %u frames, of the %u its "
                       "header announces\n",
                       ch.chn, ch.src.path.c_str(), played, ch.src.length);
    else
        OSA_logWriteV2(OSA_LOG_INFO, "zvop", __FILE__, __LINE__,
                       "channel %d: video file %s has played to its end: %u frames\n", ch.chn,
                       ch.src.path.c_str(), played);
}

YuvChannel* channelOf(ZVOP_YUV_HANDLE h) {
    auto* ch = static_cast<YuvChannel*>(h);
    return (ch != nullptr && ch->magic == kMagic) ? ch : nullptr;
}

int allocBuffers(YuvChannel& ch) {
    size_t need = frameBytes(ch.width, ch.height);
    for (auto& b : ch.bufs) {
        if (b.out) return -1;
        if (b.size != need) b.assign(need);
    }
    return 0;
}

}  // namespace

extern "C" {

int ZVOP_YUV_getChannelNum(void) {
    return static_cast<int>(kv::sdk::scenario().channels.size());
}

int ZVOP_YUV_getChnCaps(int chn, ZVOP_YUV_CHN_CAPS* caps) {
    const auto& s = kv::sdk::scenario();
    if (caps == nullptr || chn < 0 || chn >= static_cast<int>(s.channels.size())) return -1;
    const ChannelSource& src = s.channels[chn];
    std::memset(caps, 0, sizeof *caps);
    caps->maxWidth = static_cast<uint16_t>(src.width);
    caps->maxHeight = static_cast<uint16_t>(src.height);
    caps->minWidth = static_cast<uint16_t>(std::min(kMinSize, src.width));
    caps->minHeight = static_cast<uint16_t>(std::min(kMinSize, src.height));
    caps->alignWidth = 2;
    caps->alignHeight = 2;
    caps->maxFps = static_cast<uint16_t>(sourceFps(src));
    caps->fmtMask =
        (1u << ZVOP_YUV_FMT_I420) | (1u << ZVOP_YUV_FMT_NV12) | (1u << ZVOP_YUV_FMT_NV21);
    caps->maxDepth = static_cast<uint16_t>(s.depth);
    return 0;
}

int ZVOP_YUV_open(const ZVOP_YUV_OPEN_PARAM* param, ZVOP_YUV_HANDLE* handle) {
    const auto& s = kv::sdk::scenario();
    if (param == nullptr || handle == nullptr || param->chn >= s.channels.size()) return -1;
    auto ch = std::make_unique<YuvChannel>();
    ch->chn = param->chn;
    ch->src = s.channels[param->chn];
    ch->paced = s.paced;
    ch->width = ch->src.width;
    ch->height = ch->src.height;
    ch->fps = sourceFps(ch->src);
    ch->format = ch->src.kind == ChannelSource::File && !ch->src.decoded ? ch->src.pixelFormat
                                                                         : ZVOP_YUV_FMT_NV12;
    ch->bufs.resize(static_cast<size_t>(s.depth));
    // A video that cannot be played refuses the channel with a line that names the file: a
    // camera whose sensor gives nothing does not deliver an endless run of missing frames.
    auto refuse = [&](const std::string& why) {
        OSA_logWriteV2(OSA_LOG_ERR, "zvop", __FILE__, __LINE__,
                       "channel %d: video file %s %s, the channel does not open\n", ch->chn,
                       ch->src.path.c_str(), why.c_str());
        return -1;
    };
    if (ch->src.kind == ChannelSource::File && ch->src.decoded) {
        if (!ch->src.error.empty()) return refuse(ch->src.error);
        std::string why;
        ch->video = std::make_unique<kv::sdk::VideoFile>();
        if (!ch->video->open(ch->src.path, why)) return refuse(why);
    } else if (ch->src.kind == ChannelSource::File) {
        ch->file = std::fopen(ch->src.path.c_str(), "rb");
        if (ch->file == nullptr)
            return refuse(kv::sdk::unopenedBecause(ch->src.path, "cannot be opened"));
        std::fseek(ch->file, 0, SEEK_END);
        long size = std::ftell(ch->file);
        ch->fileFrames = size / static_cast<long>(frameBytes(ch->src.width, ch->src.height));
        if (ch->fileFrames <= 0) {
            std::fclose(ch->file);
            return refuse("holds no whole frame of " + std::to_string(ch->src.width) + " x " +
                          std::to_string(ch->src.height));
        }
        ch->fileFrame.resize(frameBytes(ch->src.width, ch->src.height));
    }
    allocBuffers(*ch);
    if (!s.dir.empty()) {
        std::string out = s.dir + "/out";
        ::mkdir(out.c_str(), 0755);
        ch->truth = out + "/truth_" + std::to_string(ch->chn) + ".jsonl";
    }
    ch->start = Clock::now();
    {
        std::lock_guard<std::mutex> lock(kv::sdk::statsMutex());
        auto& st = kv::sdk::channelStats(ch->chn);
        st.opens++;
        st.width = ch->width;
        st.height = ch->height;
    }
    std::lock_guard<std::mutex> olock(openMutex());
    openChannels().push_back(ch.get());
    *handle = ch.release();
    return 0;
}

int ZVOP_YUV_setFormat(ZVOP_YUV_HANDLE handle, const ZVOP_YUV_FORMAT* format) {
    YuvChannel* ch = channelOf(handle);
    if (ch == nullptr || format == nullptr || !validFormat(format->format)) return -1;
    if (format->width < std::min(kMinSize, ch->src.width) ||
        format->height < std::min(kMinSize, ch->src.height) || format->width > ch->src.width ||
        format->height > ch->src.height)
        return -1;
    std::lock_guard<std::mutex> lock(ch->m);
    int oldW = ch->width, oldH = ch->height;
    ch->width = format->width & ~1;
    ch->height = format->height & ~1;
    if (allocBuffers(*ch) != 0) {  // frames are out: the size cannot change under them
        ch->width = oldW;
        ch->height = oldH;
        return -1;
    }
    ch->format = format->format;
    // A camera gives no more frames than its sensor takes: a higher rate asked is the source's
    // own, and a video plays at its own pace with the time stamps of its own frames.
    if (format->fps > 0) {
        const int most = sourceFps(ch->src);
        ch->fps = std::min<int>(format->fps, most);
        if (format->fps > most)
            OSA_logWriteV2(OSA_LOG_WARN, "zvop", __FILE__, __LINE__,
                           "channel %d: %d frames/s asked, more than its %s gives: its frames "
                           "come at the %s's own %d frames/s\n",
                           ch->chn, static_cast<int>(format->fps),
                           ch->src.kind == ChannelSource::File ? "video" : "scene",
                           ch->src.kind == ChannelSource::File ? "video" : "scene", most);
    }
    ch->start = Clock::now() - std::chrono::microseconds(1000000LL * (ch->nextSeq - 1) / ch->fps);
    sayAnalysisFormat(*ch);
    std::lock_guard<std::mutex> slock(kv::sdk::statsMutex());
    kv::sdk::channelStats(ch->chn).width = ch->width;
    kv::sdk::channelStats(ch->chn).height = ch->height;
    return 0;
}

int ZVOP_YUV_setOption(ZVOP_YUV_HANDLE handle, const ZVOP_YUV_OPTION* option) {
    if (channelOf(handle) == nullptr || option == nullptr ||
        option->size != sizeof(ZVOP_YUV_OPTION))
        return -1;
    return 0;
}

namespace {
std::mutex g_holdLock;
std::condition_variable g_holdChanged;
int g_holdStart = 0;  // 0: none, 1: every channel, 2: unpaced channels

// False while the channel's first frames are held back (after a short wait for the release).
bool startAllowed(bool paced) {
    std::unique_lock<std::mutex> lock(g_holdLock);
    return g_holdChanged.wait_for(lock, std::chrono::milliseconds(100), [paced] {
        return g_holdStart == 0 || (g_holdStart == 2 && paced);
    });
}
}  // namespace

extern "C" void ZVOP_SCENE_holdStart(int hold) {
    {
        std::lock_guard<std::mutex> lock(g_holdLock);
        g_holdStart = hold == 1 || hold == 2 ? hold : 0;
    }
    g_holdChanged.notify_all();
}

int ZVOP_YUV_getFrame(ZVOP_YUV_HANDLE handle, ZVOP_YUV_FRAME* frame) {
    YuvChannel* ch = channelOf(handle);
    if (ch == nullptr || frame == nullptr) return -1;
    std::unique_lock<std::mutex> lock(ch->m);
    if (ch->nextSeq == 1) {
        lock.unlock();
        const bool allowed = startAllowed(ch->paced);
        lock.lock();
        if (!allowed) {
            ch->heldBack = true;
            return -1;
        }
        if (ch->heldBack && ch->nextSeq == 1) ch->start = Clock::now();  // the video starts now
        ch->heldBack = false;
    }
    size_t idx = 0;
    auto hasFree = [&] {
        for (idx = 0; idx < ch->bufs.size(); ++idx)
            if (!ch->bufs[idx].out) return true;
        return false;
    };
    if (!ch->freed.wait_for(lock, std::chrono::seconds(2), hasFree)) {
        log(OSA_LOG_WARN, "channel %d: every frame buffer is out\n", ch->chn);
        return -1;
    }
    uint32_t seq = ch->nextSeq;
    if (ch->src.kind == ChannelSource::Scene && ch->src.frames > 0 && seq > ch->src.frames) {
        markEnded(*ch, seq);
        return -1;  // a scene of a fixed length has ended
    }
    if (ch->paced && ch->fps > 0) {
        auto due = ch->start + std::chrono::microseconds(1000000LL * (seq - 1) / ch->fps);
        lock.unlock();
        std::this_thread::sleep_until(due);
        lock.lock();
        if (!hasFree()) return -1;  // taken meanwhile by another reader of the handle
    }
    Buffer& b = ch->bufs[idx];
    bool ok = ch->src.kind == ChannelSource::File ? renderFile(*ch, b.ptr, seq)
                                                  : (renderScene(*ch, b.ptr, seq), true);
    if (!ok) {
        if (ch->src.kind == ChannelSource::File && !ch->src.loop) markEnded(*ch, seq);
        return -1;
    }
    ch->nextSeq = seq + 1 == 0 ? 1 : seq + 1;
    b.out = true;
    b.seq = seq;
    std::memset(frame, 0, sizeof *frame);
    frame->frmSeq = seq;
    frame->width = static_cast<uint16_t>(ch->width);
    frame->height = static_cast<uint16_t>(ch->height);
    frame->stride = static_cast<uint16_t>(ch->width);
    frame->format = static_cast<uint16_t>(ch->format);
    frame->virAddr = reinterpret_cast<uint64_t>(b.ptr);
    frame->phyAddr = b.phys;
    // Capture times follow the frame rate, paced or not: frame n is (n - 1) / fps after the start.
    frame->ptsUs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(ch->start.time_since_epoch())
            .count() +
        1000000LL * (seq - 1) / (ch->fps > 0 ? ch->fps : 25));
    writeTruth(*ch, seq, frame->ptsUs);
    uint32_t index = static_cast<uint32_t>(idx), check = kMagic ^ seq;
    std::memcpy(frame->platform, &index, 4);
    std::memcpy(frame->platform + 4, &check, 4);
    std::lock_guard<std::mutex> slock(kv::sdk::statsMutex());
    kv::sdk::channelStats(ch->chn).delivered++;
    return 0;
}

int ZVOP_YUV_releaseFrame(ZVOP_YUV_HANDLE handle, const ZVOP_YUV_FRAME* frame) {
    YuvChannel* ch = channelOf(handle);
    if (ch == nullptr || frame == nullptr) return -1;
    uint32_t index, check;
    std::memcpy(&index, frame->platform, 4);
    std::memcpy(&check, frame->platform + 4, 4);
    std::lock_guard<std::mutex> lock(ch->m);
    if (index >= ch->bufs.size() || check != (kMagic ^ frame->frmSeq)) return -1;
    Buffer& b = ch->bufs[index];
    if (!b.out || b.seq != frame->frmSeq) return -1;
    b.out = false;
    ch->freed.notify_all();
    std::lock_guard<std::mutex> slock(kv::sdk::statsMutex());
    kv::sdk::channelStats(ch->chn).released++;
    return 0;
}

int ZVOP_YUV_close(ZVOP_YUV_HANDLE* handle) {
    if (handle == nullptr) return -1;
    YuvChannel* ch = channelOf(*handle);
    if (ch == nullptr) return -1;
    {
        std::lock_guard<std::mutex> lock(kv::sdk::statsMutex());
        kv::sdk::channelStats(ch->chn).closes++;
    }
    {
        std::lock_guard<std::mutex> olock(openMutex());
        auto& list = openChannels();
        list.erase(std::remove(list.begin(), list.end(), ch), list.end());
    }
    if (ch->file != nullptr) std::fclose(ch->file);
    for (auto& b : ch->bufs) b.release();
    ch->magic = 0;
    delete ch;
    *handle = nullptr;
    return 0;
}

int ZVOP_SCENE_lendFrame(int chn, uint32_t frmSeq, void* out, uint32_t size,
                         ZVOP_SCENE_FRAME_INFO* info) {
    if (chn < 0 || frmSeq == 0) return -1;
    std::lock_guard<std::mutex> olock(openMutex());
    for (YuvChannel* ch : openChannels()) {
        if (ch->chn != chn) continue;
        std::lock_guard<std::mutex> lock(ch->m);
        for (const Buffer& b : ch->bufs) {
            if (!b.out || b.seq != frmSeq) continue;
            size_t bytes = frameBytes(ch->width, ch->height);
            if (out != nullptr && size < bytes) return -1;
            if (info != nullptr) {
                info->frmSeq = frmSeq;
                info->width = static_cast<uint16_t>(ch->width);
                info->height = static_cast<uint16_t>(ch->height);
                info->stride = static_cast<uint16_t>(ch->width);
                info->format = static_cast<uint16_t>(ch->format);
            }
            if (out != nullptr) std::memcpy(out, b.ptr, bytes);
            return static_cast<int>(bytes);
        }
    }
    return 0;
}

int ZVOP_SCENE_renderFrame(int chn, uint32_t frmSeq, int width, int height, int format, void* out,
                           uint32_t size) {
    const auto& s = kv::sdk::scenario();
    if (chn < 0 || chn >= static_cast<int>(s.channels.size()) || out == nullptr) return -1;
    if (s.channels[chn].kind != ChannelSource::Scene || !validFormat(format)) return -1;
    if (width < 2 || height < 2 || width > kMaxW || height > kMaxH) return -1;
    size_t bytes = frameBytes(width, height);
    if (size < bytes) return -1;
    YuvChannel ch;
    ch.chn = chn;
    ch.src = s.channels[chn];
    ch.width = width;
    ch.height = height;
    ch.format = format;
    renderScene(ch, static_cast<uint8_t*>(out), frmSeq);
    return static_cast<int>(bytes);
}

int ZVOP_SCENE_objectBoxes(int chn, uint32_t frmSeq, ZVOP_SCENE_BOX* out, int max) {
    const auto& s = kv::sdk::scenario();
    if (chn < 0 || chn >= static_cast<int>(s.channels.size()) || out == nullptr) return -1;
    const ChannelSource& src = s.channels[chn];
    if (src.kind != ChannelSource::Scene) return -1;
    int w, h;
    {
        std::lock_guard<std::mutex> lock(kv::sdk::statsMutex());
        const auto& st = kv::sdk::channelStats(chn);
        w = st.width > 0 ? st.width : src.width;
        h = st.height > 0 ? st.height : src.height;
    }
    int n = 0;
    for (const auto& o : src.objects) {
        if (n >= max) break;
        if (kv::sdk::sceneBox(src, o, frmSeq, w, h, out[n].left, out[n].top, out[n].right,
                              out[n].bottom))
            ++n;
    }
    return n;
}

}  // extern "C"
