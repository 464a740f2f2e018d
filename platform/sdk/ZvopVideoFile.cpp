/*
 * Decodes a compressed video through OpenCV and hands out its frames as planar or interleaved
 * 4:2:0 YUV. The static probe uses a capture of its own to learn size, rate and length, so it
 * leaves a playing object untouched. For playback, open must succeed before next, which decodes to
 * BGR, scales if the sizes differ, converts to I420 and then packs the chroma as asked. OpenCV
 * exceptions while opening or reading become plain failures.
 */
#include "platform/sdk/ZvopVideoFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/sdk/zvop_yuv.h"

namespace kv::sdk {

namespace fs = std::filesystem;

struct VideoFile::Impl {
    cv::VideoCapture cap;
    // Kept between calls so that OpenCV can reuse their memory while the frame size stays the
    // same.
    cv::Mat bgr, sized, i420;
};

namespace {

// FFmpeg's back end: the one that reads the containers and codecs a camera user brings.
bool openCapture(cv::VideoCapture& cap, const std::string& path) {
    try {
        return cap.open(path, cv::CAP_FFMPEG) && cap.isOpened();
    } catch (const cv::Exception&) {
        return false;
    }
}

bool readFrame(cv::VideoCapture& cap, cv::Mat& out) {
    try {
        return cap.read(out) && !out.empty() && out.type() == CV_8UC3;
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace

std::string unopenedBecause(const std::string& path, const char* otherwise) {
    // With an error code, status does not throw; a failure other than a missing path falls through
    // to `otherwise`.
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (st.type() == fs::file_type::not_found) return "does not exist: there is no such file";
    if (st.type() == fs::file_type::directory) return "is a folder, not a file";
    return otherwise;
}

bool isRawFrameFile(const std::string& path) {
    size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a folder name, as in "clips.yuv/take1",
    // so the file has no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == "yuv" || ext == "nv12" || ext == "nv21" || ext == "i420";
}

bool VideoFile::probe(const std::string& path, VideoFileInfo& info, std::string& why) {
    cv::VideoCapture cap;
    if (!openCapture(cap, path)) {
        why = unopenedBecause(path, "cannot be opened as a video");
        return false;
    }
    // The size comes from a decoded picture, not from the container's header.
    cv::Mat first;
    if (!readFrame(cap, first)) {
        why = "holds no frame that decodes";
        return false;
    }
    info.width = first.cols;
    info.height = first.rows;
    double fps = cap.get(cv::CAP_PROP_FPS);
    // A rate of 29.97 becomes 30; 0, NaN or 1000 becomes 25.
    info.fps =
        std::isfinite(fps) && fps >= 1 && fps <= 240 ? static_cast<int>(std::lround(fps)) : 25;
    double frames = cap.get(cv::CAP_PROP_FRAME_COUNT);
    // The upper bound keeps the cast within 32 bits.
    info.frames =
        std::isfinite(frames) && frames >= 1 && frames < 4.0e9 ? static_cast<uint32_t>(frames) : 0;
    return true;
}

VideoFile::VideoFile() : m_impl(std::make_unique<Impl>()) {}
VideoFile::~VideoFile() = default;

bool VideoFile::open(const std::string& path, std::string& why) {
    // Kept for next, which reopens this path to loop.
    m_path = path;
    if (!openCapture(m_impl->cap, path)) {
        why = unopenedBecause(path, "cannot be opened as a video");
        return false;
    }
    return true;
}

bool VideoFile::next(uint8_t* out, int width, int height, int format, bool loop) {
    Impl& p = *m_impl;
    if (!readFrame(p.cap, p.bgr)) {
        // Reopened rather than sought back: a seek in some containers lands on a key frame only.
        if (!loop || !openCapture(p.cap, m_path) || !readFrame(p.cap, p.bgr)) return false;
    }
    const cv::Mat* src = &p.bgr;
    if (p.bgr.cols != width || p.bgr.rows != height) {
        // Area averaging is used only when both sides shrink; otherwise linear interpolation.
        const bool smaller = width < p.bgr.cols && height < p.bgr.rows;
        cv::resize(p.bgr, p.sized, cv::Size(width, height), 0, 0,
                   smaller ? cv::INTER_AREA : cv::INTER_LINEAR);
        src = &p.sized;
    }
    // This conversion needs an even width and height.
    cv::cvtColor(*src, p.i420, cv::COLOR_BGR2YUV_I420);
    const size_t luma = static_cast<size_t>(width) * height, quarter = luma / 4;
    const uint8_t* in = p.i420.ptr<uint8_t>();
    std::memcpy(out, in, luma);
    if (format == ZVOP_YUV_FMT_I420) {
        std::memcpy(out + luma, in + luma, 2 * quarter);
        return true;
    }
    const uint8_t* u = in + luma;
    const uint8_t* v = u + quarter;
    uint8_t* c = out + luma;
    const bool nv12 = format == ZVOP_YUV_FMT_NV12;
    // For 4 x 2 pixels, luma is 8 and quarter 2: NV12 puts u0 v0 u1 v1 at bytes 8 to 11, while any
    // other format here gets v first.
    for (size_t i = 0; i < quarter; ++i) {
        c[2 * i] = nv12 ? u[i] : v[i];
        c[2 * i + 1] = nv12 ? v[i] : u[i];
    }
    return true;
}

}  // namespace kv::sdk
