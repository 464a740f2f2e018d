#include "platform/sdk/ZvopScenario.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>

#include "platform/osa/osa.h"
#include "platform/path/CameraPath.h"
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

int intOf(const cJSON* obj, const char* key, int dflt) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
    return cJSON_IsNumber(v) ? v->valueint : dflt;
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
            return;
        }
        why = "is " + std::to_string(info.width) + " x " + std::to_string(info.height) +
              " pixels, outside 16..4096";
    }
    c.error = why;
    logLine(OSA_LOG_ERR, "scenario channel " + std::to_string(chn) + ": video file " + c.path + " " + why);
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

void load(Scenario& s) {
    s = defaults();
    s.dir = scenarioDir();
    if (s.dir.empty()) return;
    std::ifstream in(s.dir + "/video.json");
    if (!in) return;  // no video description: the default scene
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    cJSON* root = cJSON_Parse(body.c_str());
    if (root == nullptr || !cJSON_IsObject(root)) {
        logLine(OSA_LOG_ERR, "scenario video.json does not parse, using the default scene");
        cJSON_Delete(root);
        return;
    }
    const cJSON* paced = cJSON_GetObjectItemCaseSensitive(root, "paced");
    if (cJSON_IsBool(paced)) s.paced = cJSON_IsTrue(paced);
    s.depth = intOf(root, "depth", s.depth);
    if (s.depth < 1) s.depth = 1;
    if (s.depth > 64) s.depth = 64;
    const cJSON* chans = cJSON_GetObjectItemCaseSensitive(root, "channels");
    if (cJSON_IsArray(chans)) {
        s.channels.clear();
        const cJSON* ch = nullptr;
        cJSON_ArrayForEach(ch, chans) {
            if (!cJSON_IsObject(ch)) continue;
            ChannelSource c;
            const cJSON* src = cJSON_GetObjectItemCaseSensitive(ch, "source");
            if (cJSON_IsString(src) && std::string_view(src->valuestring) == "file") c.kind = ChannelSource::File;
            c.width = intOf(ch, "width", c.width) & ~1;
            c.height = intOf(ch, "height", c.height) & ~1;
            c.fps = intOf(ch, "fps", c.fps);
            if (c.width < 16 || c.height < 16 || c.width > 4096 || c.height > 4096) {
                logLine(OSA_LOG_ERR, "scenario channel size out of range, channel skipped");
                continue;
            }
            if (c.kind == ChannelSource::File) {
                const cJSON* p = cJSON_GetObjectItemCaseSensitive(ch, "path");
                if (cJSON_IsString(p)) c.path = p->valuestring[0] == '/' ? p->valuestring : s.dir + "/" + p->valuestring;
                const cJSON* pf = cJSON_GetObjectItemCaseSensitive(ch, "pixelFormat");
                if (cJSON_IsString(pf)) {
                    std::string_view f(pf->valuestring);
                    c.pixelFormat = f == "I420" ? 1 : (f == "NV21" ? 4 : 3);
                }
                const cJSON* loop = cJSON_GetObjectItemCaseSensitive(ch, "loop");
                if (cJSON_IsBool(loop)) c.loop = cJSON_IsTrue(loop);
                c.decoded = !cJSON_IsString(pf) && !isRawFrameFile(c.path);
                if (c.decoded) probeVideo(c, static_cast<int>(s.channels.size()));
            } else {
                c.background = intOf(ch, "background", c.background);
                c.noise = intOf(ch, "noise", c.noise);
                c.seed = static_cast<uint32_t>(intOf(ch, "seed", 1));
                const cJSON* objs = cJSON_GetObjectItemCaseSensitive(ch, "objects");
                const cJSON* ob = nullptr;
                const cJSON* frames = cJSON_GetObjectItemCaseSensitive(ch, "frames");
                if (cJSON_IsNumber(frames) && frames->valuedouble >= 0 && frames->valuedouble < 4.3e9)
                    c.frames = static_cast<uint32_t>(frames->valuedouble);
                cJSON_ArrayForEach(ob, objs) {
                    SceneObject o;
                    const cJSON* shape = cJSON_GetObjectItemCaseSensitive(ob, "shape");
                    if (cJSON_IsString(shape) && std::string_view(shape->valuestring) == "walker")
                        o.shape = SceneObject::Walker;
                    const cJSON* enter = cJSON_GetObjectItemCaseSensitive(ob, "enterFrame");
                    if (cJSON_IsNumber(enter) && enter->valuedouble >= 1 && enter->valuedouble < 4.3e9)
                        o.enterFrame = static_cast<uint32_t>(enter->valuedouble);
                    const cJSON* leave = cJSON_GetObjectItemCaseSensitive(ob, "leaveFrame");
                    if (cJSON_IsNumber(leave) && leave->valuedouble >= 1 && leave->valuedouble < 4.3e9)
                        o.leaveFrame = static_cast<uint32_t>(leave->valuedouble);
                    const cJSON* bounce = cJSON_GetObjectItemCaseSensitive(ob, "bounce");
                    if (cJSON_IsBool(bounce)) o.bounce = cJSON_IsTrue(bounce);
                    o.x = intOf(ob, "x", o.x);
                    o.y = intOf(ob, "y", o.y);
                    o.w = intOf(ob, "w", o.w);
                    o.h = intOf(ob, "h", o.h);
                    o.vx = intOf(ob, "vx", o.vx);
                    o.vy = intOf(ob, "vy", o.vy);
                    o.luma = intOf(ob, "luma", o.luma);
                    if (o.w < 1 || o.h < 1 || o.w > c.width || o.h > c.height) continue;
                    c.objects.push_back(o);
                }
            }
            s.channels.push_back(c);
        }
    }
    cJSON_Delete(root);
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

std::mutex& statsMutex() { return g_mutex; }
ChannelStats& channelStats(int chn) { return g_stats[chn]; }

}  // namespace kv::sdk

extern "C" void ZVOP_SCENE_reset(void) {
    std::lock_guard<std::mutex> lock(kv::sdk::g_mutex);
    kv::sdk::g_scenario.reset();
    kv::sdk::g_stats.clear();
}

extern "C" int ZVOP_SCENE_stats(int chn, ZVOP_SCENE_STATS* out) {
    if (out == nullptr) return -1;
    std::lock_guard<std::mutex> lock(kv::sdk::g_mutex);
    const auto& s = kv::sdk::g_stats[chn];
    out->opens = s.opens;
    out->closes = s.closes;
    out->delivered = s.delivered;
    out->released = s.released;
    return 0;
}
