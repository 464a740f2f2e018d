#include "platform/sdk/ZvopScenario.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/osa/osa.h"
#include "platform/path/CameraPath.h"
#include "platform/scenario/ScenarioKeys.h"
#include "platform/sdk/ZvopVideoFile.h"
#include "platform/sdk/zvop_scene.h"

namespace kv::sdk {

namespace {

std::mutex g_mutex;
std::unique_ptr<Scenario> g_scenario;
std::map<int, ChannelStats> g_stats;

void logLine(int level, const std::string& text) {
    OSA_logWriteV2(level, "zvop", __FILE__, __LINE__, "%s\n", text.c_str());
}

std::string scenarioDir() {
    const char* env = std::getenv("KESTRAVO_SCENARIO");
    if (env != nullptr && *env != '\0') return env;
    std::string root = kv::cameraRoot();
    if (!root.empty()) return root + "/scenario";
    return {};
}

// A compressed video plays at its own size and rate; one that cannot be played keeps the
// channel (its number stays) with the reason, and opening it fails.
void probeVideo(ChannelSource& c, int chn) {
    VideoFileInfo info;
    std::string why = c.path.empty() ? "has no path" : "";
    if (why.empty() && VideoFile::probe(c.path, info, why)) {
        if (info.width >= 16 && info.height >= 16 && info.width <= 4096 && info.height <= 4096) {
            c.width = info.width & ~1;
            c.height = info.height & ~1;
            c.fps = info.fps;
            if (!c.loop) c.length = info.frames;
            return;
        }
        why = "is " + std::to_string(info.width) + " x " + std::to_string(info.height) +
              " pixels, outside 16..4096";
    }
    c.error = why;
    logLine(OSA_LOG_ERR,
            "scenario channel " + std::to_string(chn) + ": video file " + c.path + " " + why);
}

Scenario defaults() {
    Scenario s;
    ChannelSource c;
    SceneObject o;
    o.x = 40, o.y = 60, o.w = 48, o.h = 48, o.vx = 4, o.vy = 2;
    c.objects.push_back(o);
    s.channels.push_back(c);
    return s;
}

// The channel's frames when it plays once: a raw file's whole frames, a compressed video's count
// as its container announces it (0: not known).
void probeLength(ChannelSource& c) {
    if (c.loop) return;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(c.path, ec);
    const auto frame = static_cast<uintmax_t>(c.width) * c.height * 3 / 2;
    if (!ec && frame > 0)
        c.length = static_cast<uint32_t>(std::min<uintmax_t>(bytes / frame, UINT32_MAX));
}

ChannelSource channelOf(const Json::Value& ch, const std::string& dir, int chn) {
    using kv::scenario::boolOf;
    using kv::scenario::intOf;
    using kv::scenario::valueOf;
    const auto& keys = kv::scenario::videoChannelKeys();
    ChannelSource c;
    const Json::Value& source = valueOf(ch, "source");
    if (source.isString() && source.asString() == "file") c.kind = ChannelSource::File;
    c.width = static_cast<int>(intOf(ch, keys, "width")) & ~1;
    c.height = static_cast<int>(intOf(ch, keys, "height")) & ~1;
    c.fps = static_cast<int>(intOf(ch, keys, "fps"));
    c.loop = boolOf(ch, keys, "loop");
    if (c.kind == ChannelSource::File) {
        const std::string path = valueOf(ch, "path").asString();
        c.path = !path.empty() && path[0] == '/' ? path : dir + "/" + path;
        const Json::Value& pf = valueOf(ch, "pixelFormat");
        if (pf.isString())
            c.pixelFormat = pf.asString() == "I420" ? 1 : (pf.asString() == "NV21" ? 4 : 3);
        c.decoded = !pf.isString() && !isRawFrameFile(c.path);
        if (c.decoded)
            probeVideo(c, chn);
        else
            probeLength(c);
        return c;
    }
    c.background = static_cast<int>(intOf(ch, keys, "background"));
    c.noise = static_cast<int>(intOf(ch, keys, "noise"));
    c.seed = static_cast<uint32_t>(intOf(ch, keys, "seed"));
    c.frames = static_cast<uint32_t>(intOf(ch, keys, "frames"));
    c.length = c.frames;
    const auto& objectKeys = kv::scenario::videoObjectKeys();
    for (const Json::Value& ob : valueOf(ch, "objects")) {
        SceneObject o;
        const Json::Value& shape = valueOf(ob, "shape");
        if (shape.isString() && shape.asString() == "walker") o.shape = SceneObject::Walker;
        o.enterFrame = static_cast<uint32_t>(intOf(ob, objectKeys, "enterFrame"));
        o.leaveFrame = static_cast<uint32_t>(intOf(ob, objectKeys, "leaveFrame"));
        o.bounce = boolOf(ob, objectKeys, "bounce");
        o.x = static_cast<int>(intOf(ob, objectKeys, "x"));
        o.y = static_cast<int>(intOf(ob, objectKeys, "y"));
        o.w = static_cast<int>(intOf(ob, objectKeys, "w"));
        o.h = static_cast<int>(intOf(ob, objectKeys, "h"));
        o.vx = static_cast<int>(intOf(ob, objectKeys, "vx"));
        o.vy = static_cast<int>(intOf(ob, objectKeys, "vy"));
        o.luma = static_cast<int>(intOf(ob, objectKeys, "luma"));
        c.objects.push_back(o);
    }
    return c;
}

// A video.json that cannot be read or holds what its table refuses leaves the camera without
// video: the program's start then fails, and the lines say why, rather than a run of some other
// video than the one the scenario describes.
void load(Scenario& s) {
    s = defaults();
    s.dir = scenarioDir();
    if (s.dir.empty()) return;
    Json::Value doc;
    std::vector<std::string> problems;
    // The analysis format the scenario gives its camera, which its video should have: the layout
    // (or the platform's start) puts it into the camera's configuration.
    Json::Value camera;
    if (kv::scenario::readFile(s.dir, kv::scenario::cameraFile(), camera, problems) ==
        kv::scenario::Read::Ok) {
        const Json::Value& analysis = kv::scenario::valueOf(camera, "analysis");
        if (analysis.isObject()) {
            s.analysisWidth = kv::scenario::valueOf(analysis, "width").asInt();
            s.analysisHeight = kv::scenario::valueOf(analysis, "height").asInt();
            s.analysisFps = kv::scenario::valueOf(analysis, "fps").asInt();
        }
    }
    problems.clear();
    const kv::scenario::Read read =
        kv::scenario::readFile(s.dir, kv::scenario::videoFile(), doc, problems);
    if (read == kv::scenario::Read::Absent) return;  // no video description: the default scene
    if (read == kv::scenario::Read::Refused) {
        for (const std::string& p : problems) logLine(OSA_LOG_ERR, "scenario " + p);
        logLine(OSA_LOG_ERR, "scenario video.json is refused: the camera has no video channel");
        s.channels.clear();
        s.refused = true;
        return;
    }
    const auto& keys = kv::scenario::videoFile().top;
    s.paced = kv::scenario::boolOf(doc, keys, "paced");
    s.depth = static_cast<int>(kv::scenario::intOf(doc, keys, "depth"));
    const Json::Value& channels = kv::scenario::valueOf(doc, "channels");
    if (!channels.isArray()) return;
    s.channels.clear();
    for (const Json::Value& ch : channels)
        s.channels.push_back(channelOf(ch, s.dir, static_cast<int>(s.channels.size())));
}

// Position along one axis bouncing between 0 and range.
int bounce(long long v, int range) {
    if (range <= 0) return 0;
    long long period = 2LL * range;
    long long m = v % period;
    if (m < 0) m += period;
    return static_cast<int>(m <= range ? m : period - m);
}

// Position along one axis walking straight on, stopping at 0 and range.
int walk(long long v, int range) {
    return static_cast<int>(v < 0 ? 0 : (v > range ? range : v));
}

}  // namespace

const Scenario& scenario() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_scenario) {
        g_scenario = std::make_unique<Scenario>();
        load(*g_scenario);
    }
    return *g_scenario;
}

int sceneDistance(const SceneObject& o, uint32_t seq) {
    long long n = seq > o.enterFrame ? seq - o.enterFrame : 0;
    long long d = (o.vx < 0 ? -o.vx : o.vx) * n + (o.vy < 0 ? -o.vy : o.vy) * n;
    return static_cast<int>(d > (1 << 30) ? (1 << 30) : d);
}

bool sceneBox(const ChannelSource& src, const SceneObject& o, uint32_t seq, int outW, int outH,
              int& left, int& top, int& right, int& bottom) {
    left = top = right = bottom = 0;
    if (seq < o.enterFrame || (o.leaveFrame != 0 && seq > o.leaveFrame)) return false;
    long long n = seq > o.enterFrame ? seq - o.enterFrame : 0;
    auto along = o.bounce ? bounce : walk;
    int x = along(o.x + o.vx * n, src.width - o.w);
    int y = along(o.y + o.vy * n, src.height - o.h);
    left = x * outW / src.width;
    top = y * outH / src.height;
    right = (x + o.w) * outW / src.width;
    bottom = (y + o.h) * outH / src.height;
    return true;
}

std::mutex& statsMutex() {
    return g_mutex;
}
ChannelStats& channelStats(int chn) {
    return g_stats[chn];
}

}  // namespace kv::sdk

extern "C" void ZVOP_SCENE_reset(void) {
    std::lock_guard<std::mutex> lock(kv::sdk::g_mutex);
    kv::sdk::g_scenario.reset();
    kv::sdk::g_stats.clear();
}

extern "C" int ZVOP_SCENE_videoRefused(void) {
    std::lock_guard<std::mutex> lock(kv::sdk::g_mutex);
    return kv::sdk::g_scenario && kv::sdk::g_scenario->refused ? 1 : 0;
}

extern "C" int ZVOP_SCENE_stats(int chn, ZVOP_SCENE_STATS* out) {
    if (out == nullptr) return -1;
    const kv::sdk::Scenario& scenario = kv::sdk::scenario();
    std::lock_guard<std::mutex> lock(kv::sdk::g_mutex);
    const auto& s = kv::sdk::g_stats[chn];
    *out = ZVOP_SCENE_STATS{};
    out->opens = s.opens;
    out->closes = s.closes;
    out->delivered = s.delivered;
    out->released = s.released;
    if (chn >= 0 && chn < static_cast<int>(scenario.channels.size())) {
        const kv::sdk::ChannelSource& src = scenario.channels[chn];
        out->playsOnce = src.playsOnce() ? 1 : 0;
        out->length = src.length;
    }
    out->ended = s.ended ? 1 : 0;
    return 0;
}
