// Started by the NPU stand-in's tests in a thread-sanitizer build: a race of ours inside an
// OpenCV loop on a model's cores. The two tasks of one cv::parallel_for_, one on the pool's
// caller and one on its worker (each waits until the other has begun), add to the same element of
// a cv::Mat without a lock. The sanitizer must report it, although both stacks run through
// OpenCV: a suppression by OpenCV's library names would hide it.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <opencv2/core.hpp>

#include "platform/npu/core_pool.h"

int main() {
    kv::npu::CorePool pool(2);
    kv::npu::CorePool::Scope scope(&pool);
    cv::Mat sum(1, 1, CV_32S, cv::Scalar(0));
    std::atomic<int> begun{0};
    cv::parallel_for_(cv::Range(0, 2), [&](const cv::Range& r) {
        begun.fetch_add(1);
        const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (begun.load() < 2 && std::chrono::steady_clock::now() < due)
            std::this_thread::yield();
        for (int i = r.start; i < r.end; ++i) sum.at<int>(0) += i + 1;
    });
    std::printf("sum %d, tasks begun together: %s\n", sum.at<int>(0),
                begun.load() == 2 ? "yes" : "no");
    return 0;
}
