// The run's scenario as the stand-in video input reads it (see README.md).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kv::sdk {

struct SceneObject {
    int x = 0, y = 0, w = 32, h = 32;  // start box, scenario pixels
    int vx = 0, vy = 0;                // pixels per frame; objects bounce off the borders
    int luma = 230;
};

struct ChannelSource {
    enum Kind { Scene, File } kind = Scene;
    int width = 640, height = 360, fps = 25;
    // file
    std::string path;
    int pixelFormat = 3;  // ZVOP_YUV_FMT_*
    bool loop = true;
    // scene
    int background = 64, noise = 6;
    uint32_t seed = 1;
    std::vector<SceneObject> objects;
};

struct Scenario {
    std::string dir;
    bool paced = true;  // frames are handed out at the frame rate
    int depth = 8;      // frames that may be out at once
    std::vector<ChannelSource> channels;
};

// Loaded once per process (or again after ZVOP_SCENE_reset).
const Scenario& scenario();

// Object box of a generated scene in frame seq, scaled to a frame of outW x outH.
void sceneBox(const ChannelSource& src, const SceneObject& o, uint32_t seq, int outW, int outH,
              int& left, int& top, int& right, int& bottom);

struct ChannelStats {
    uint32_t opens = 0, closes = 0, delivered = 0, released = 0;
    int width = 0, height = 0;  // current frame size of the channel
};
ChannelStats& channelStats(int chn);  // under statsMutex()
std::mutex& statsMutex();

}  // namespace kv::sdk
