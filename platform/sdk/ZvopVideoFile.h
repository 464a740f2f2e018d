// A compressed video file of a scenario channel (AVI, MP4, MKV, ... as OpenCV's video input with
// its FFmpeg back end decodes it), read frame after frame and converted to the size and format
// the program asks for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kv::sdk {

struct VideoFileInfo {
    int width = 0, height = 0, fps = 0;
    uint32_t frames = 0;  // as the container announces it; 0: not known
};

class VideoFile {
public:
    // Opens the file and decodes its first frame; false with the reason in `why` when the file
    // cannot be opened or holds no frame that decodes (an empty or broken file).
    static bool probe(const std::string& path, VideoFileInfo& info, std::string& why);

    VideoFile();
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    bool open(const std::string& path, std::string& why);
    // Decodes the next frame into `out` (width x height, format ZVOP_YUV_FMT_*); at the end of
    // the file it starts again from the first frame when `loop` is set, else it fails.
    bool next(uint8_t* out, int width, int height, int format, bool loop);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_path;
};

// Why a video file of a scenario channel could not be opened: that there is no such file (or a
// folder at its path), else `otherwise` (the file is there but unreadable, or no video).
std::string unopenedBecause(const std::string& path, const char* otherwise);

// Whether a scenario file is a raw frame file (".yuv", ".nv12", ".nv21", ".i420") rather than a
// compressed video.
bool isRawFrameFile(const std::string& path);

}  // namespace kv::sdk
