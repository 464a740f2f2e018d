// The run's scenario as the stand-in video input reads it (see README.md).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kv::sdk {

struct SceneObject {
    enum Shape { Box, Walker } shape = Box;
    int x = 0, y = 0, w = 32, h = 32;  // start box, scenario pixels
    int vx = 0, vy = 0;                // pixels per frame
    int luma = 230;
    // A walker shows from frame enterFrame on (before it, it is away) to frame leaveFrame (0: to
    // the end; after it, it is gone); bounce false: it walks straight on and stops at the border
    // instead of bouncing off it.
    uint32_t enterFrame = 1;
    uint32_t leaveFrame = 0;
    bool bounce = true;
};

struct ChannelSource {
    enum Kind { Scene, File } kind = Scene;
    int width = 640, height = 360, fps = 25;
    // file: raw frames in pixelFormat, or a compressed video (decoded) whose size and rate are
    // the file's own; `error` says why a video that cannot be played was refused
    std::string path;
    int pixelFormat = 3;  // ZVOP_YUV_FMT_*
    bool loop = true;
    bool decoded = false;
    std::string error;
    // scene
    int background = 64, noise = 6;
    uint32_t seed = 1;
    std::vector<SceneObject> objects;
    uint32_t frames = 0;  // a scene of this many frames ends like a file played once (0: endless)
    // The frames a source that plays once holds (a scene's frames, a raw file's whole frames, the
    // count a compressed video's container announces); 0 when it is endless or not known.
    uint32_t length = 0;
    bool playsOnce() const { return kind == File ? !loop : frames > 0; }
};

struct Scenario {
    std::string dir;
    bool paced = true;  // frames are handed out at the frame rate
    int depth = 8;      // frames that may be out at once
    std::vector<ChannelSource> channels;
    bool refused = false;  // video.json could not be taken: no channel at all
    // What the scenario's camera.json says the analysis is ("analysis"; 0: it says nothing).
    int analysisWidth = 0, analysisHeight = 0, analysisFps = 0;
};

// Loaded once per process (or again after ZVOP_SCENE_reset).
const Scenario& scenario();

// Object box of a generated scene in frame seq, scaled to a frame of outW x outH; false when the
// object is not in the picture in that frame.
bool sceneBox(const ChannelSource& src, const SceneObject& o, uint32_t seq, int outW, int outH,
              int& left, int& top, int& right, int& bottom);

// How far the object has moved by frame seq, in scenario pixels (a walker's legs step with it).
int sceneDistance(const SceneObject& o, uint32_t seq);

struct ChannelStats {
    uint32_t opens = 0, closes = 0, delivered = 0, released = 0;
    int width = 0, height = 0;  // current frame size of the channel
    bool ended = false;         // a source that plays once has delivered its last frame
};
ChannelStats& channelStats(int chn);  // under statsMutex()
std::mutex& statsMutex();

}  // namespace kv::sdk
