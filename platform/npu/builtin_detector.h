// The stand-in NPU's built-in classical detectors (svp_acl_model.h): the record's check at load
// and the run of one sample, which writes the detector's boxes into the YOLO output tensors.
#ifndef KV_PLATFORM_NPU_BUILTIN_DETECTOR_H
#define KV_PLATFORM_NPU_BUILTIN_DETECTOR_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/npu/svp_acl_model.h"

namespace kv::npu {

struct BuiltinBox {
    float cx, cy, w, h, score;
    int32_t cls;
};

// One output tensor of one sample: dims (1, C, H, W) of 32-bit floats, rows `stride` bytes apart.
struct BuiltinLayer {
    uint8_t* data;
    size_t stride;
    int32_t channels, height, width;
};

// Where the picture is inside a letterbox of the pre-processing's keep-ratio resize (the whole
// picture when it has none; empty when the picture is one flat value): what the detector searches.
cv::Rect letterboxContent(const cv::Mat& gray);

// OpenCV's people SVM (its default) on one picture, on cells of `cell` pixels: every window one
// cell apart whose margin is `hit` or more, with that margin, as cv::HOGDescriptor::detect gives
// them (the same windows in the same order and the same margins to the bit), at less cost.
void peopleWindows(const cv::Mat& gray, int32_t cell, double hit, std::vector<cv::Point>& at,
                   std::vector<double>& margins);

class BuiltinDetector {
public:
    // Null when the bytes are no valid built-in record for these blobs.
    static std::shared_ptr<BuiltinDetector> parse(const uint8_t* data, size_t size,
                                                  const std::vector<kv_npu_model_blob>& inputs,
                                                  const std::vector<kv_npu_model_blob>& outputs);
    static bool isBuiltin(const uint8_t* data, size_t size);

    // The boxes the detector finds on one decoded picture (network pixels), into `out`.
    void detect(const cv::Mat& picture, std::vector<BuiltinBox>& out) const;
    // Writes the boxes into the layers of one sample.
    void encode(const std::vector<BuiltinBox>& boxes,
                const std::vector<BuiltinLayer>& layers) const;

    int32_t netWidth() const { return m_netW; }
    // The YOLO layers; outputs after them are copies of them.
    size_t layerCount() const { return m_rec.layer_count; }

private:
    // hog_people with a confirmation weight: the people SVM's windows (and their margins) in
    // clusters, each scored with the pedestrian SVM's margin around it.
    void confirmed(const cv::Mat& gray, const cv::Rect& inside,
                   const std::vector<cv::Rect>& windows, const std::vector<double>& margins,
                   std::vector<BuiltinBox>& out) const;

    // hog_people: the score of a margin.
    float scoreOf(double margin) const;
    // hog_people: a box that overlaps none kept before (better ones) is kept, and written into
    // `out` from the score floor up.
    void offer(const cv::Rect& r, float score, std::vector<cv::Rect>& kept,
               std::vector<BuiltinBox>& out) const;
    // hog_people: one box (picture pixels, the person's score) into `out`.
    void write(const cv::Rect& r, float score, std::vector<BuiltinBox>& out) const;

    kv_npu_builtin_detector m_rec{};
    std::vector<BuiltinBox> m_planted;
    bool m_hog = false;
    int32_t m_netW = 0, m_netH = 0;
    int32_t m_cell = 8;  // hog_people: cell size
};

}  // namespace kv::npu

#endif
