// Generated test pictures: a textured grey scene of blobs and bars, and warped copies of it.
#pragma once

#include <opencv2/imgproc.hpp>

#include <random>

namespace calibtest {

inline cv::Mat texturedScene(int width, int height, unsigned seed) {
    std::mt19937 rng(seed);
    cv::Mat img(height, width, CV_8UC1, cv::Scalar(90));
    std::uniform_int_distribution<int> x(0, width - 1), y(0, height - 1), r(4, 30), grey(0, 255);
    // One circle and one bar per 900 pixels, later shapes covering earlier ones: 480 x 360 gives
    // 192 of each, and under 900 pixels the picture stays plain grey.
    for (int i = 0; i < width * height / 900; ++i) {
        cv::circle(img, {x(rng), y(rng)}, r(rng), cv::Scalar(grey(rng)), cv::FILLED, cv::LINE_AA);
        cv::Point a(x(rng), y(rng));
        cv::rectangle(img, a, a + cv::Point(r(rng), r(rng)), cv::Scalar(grey(rng)), cv::FILLED);
    }
    cv::GaussianBlur(img, img, {3, 3}, 0.8);
    return img;
}

inline cv::Mat warped(const cv::Mat& img, const cv::Matx33d& H) {
    cv::Mat out;
    // Without WARP_INVERSE_MAP, H takes img's coordinates to the copy's, so matches can be checked
    // against H directly; pixels with no source take the scene's background grey.
    cv::warpPerspective(img, out, H, img.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar(90));
    return out;
}

}  // namespace calibtest
