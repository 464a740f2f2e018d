// The VGS scaling engine on the CPU: a job collects scale tasks and scales them (bilinear) when
// it ends; a cancelled job touches nothing.
#include "platform/soc/ss_mpi_vgs.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <map>
#include <mutex>
#include <vector>

namespace {

// Runs scaling jobs in two phases: frames are checked when a task is added, and pixels are
// computed when the job ends. Open jobs sit in a mutex-guarded table keyed by handle, and ending
// or cancelling a job removes its entry, so a handle works once. Frames are reached through
// physical addresses resolved by the media memory table, and they are resolved again at the end
// because blocks may have gone since the add.
struct Jobs {
    std::mutex mutex;
    std::map<ot_vgs_handle, std::vector<ot_vgs_task_attr>> open;
    ot_vgs_handle next = 0;
    uint32_t failAdds = 0;
};

Jobs& jobs() {
    static Jobs* j = new Jobs;
    return *j;
}

// Maps the planes of a frame; false when a plane is not media memory or the frame is malformed.
bool mapFrame(const ot_video_frame& f, cv::Mat& luma, cv::Mat& chroma) {
    if (f.width < 2 || f.height < 2 || f.width > 16384 || f.height > 8192) return false;
    if (f.field != OT_VIDEO_FIELD_FRAME) return false;
    if (f.stride[0] == 0 || f.stride[0] % 16 || f.stride[0] < f.width) return false;
    // The last row needs only its visible width, not a full stride. Width 100, height 4 and stride
    // 112 require 112 * 3 + 100 = 436 bytes in one block.
    void* y = kv_soc_phys_to_virt(f.phys_addr[0], uint64_t(f.stride[0]) * (f.height - 1) + f.width);
    if (!y) return false;
    // The matrix wraps the media memory without copying, so writes to it land in the frame.
    luma = cv::Mat(int(f.height), int(f.width), CV_8UC1, y, f.stride[0]);
    // Chroma stays empty here, which later tells the end of the job to skip that plane.
    if (f.pixel_format == OT_PIXEL_FORMAT_YUV_400) return true;
    if (f.pixel_format != OT_PIXEL_FORMAT_YVU_SEMIPLANAR_420 || f.width % 2 || f.height % 2)
        return false;
    // A chroma stride of zero means the same stride as luma.
    uint32_t cs = f.stride[1] ? f.stride[1] : f.stride[0];
    // Chroma has half the rows, but each holds width / 2 two-byte pairs, so a row is again width
    // bytes.
    void* c = kv_soc_phys_to_virt(f.phys_addr[1], uint64_t(cs) * (f.height / 2 - 1) + f.width);
    if (!c) return false;
    chroma = cv::Mat(int(f.height / 2), int(f.width / 2), CV_8UC2, c, cs);
    return true;
}

}  // namespace

extern "C" {

int32_t ss_mpi_vgs_begin_job(ot_vgs_handle* handle) {
    if (!handle) return OT_ERR_VGS_NULL_PTR;
    auto& j = jobs();
    std::lock_guard<std::mutex> g(j.mutex);
    if (j.open.size() >= 128) return OT_ERR_VGS_BUSY;
    *handle = j.next++;
    j.open[*handle];
    return 0;
}

int32_t ss_mpi_vgs_add_scale_task(ot_vgs_handle handle, const ot_vgs_task_attr* task,
                                  int32_t scale_coef_mode) {
    if (!task) return OT_ERR_VGS_NULL_PTR;
    auto& j = jobs();
    std::lock_guard<std::mutex> g(j.mutex);
    auto it = j.open.find(handle);
    if (it == j.open.end()) return OT_ERR_VGS_INVALID_HANDLE;
    // Forced failures apply only to calls with a task and an open handle; other calls leave the
    // count alone.
    if (j.failAdds > 0) {
        j.failAdds--;
        return OT_ERR_VGS_ILLEGAL_PARAM;
    }
    if (scale_coef_mode != OT_VGS_SCALE_COEF_NORM) return OT_ERR_VGS_NOT_SUPPORT;
    if (it->second.size() >= OT_VGS_MAX_TASKS_PER_JOB) return OT_ERR_VGS_BUSY;
    const ot_video_frame& in = task->img_in.video_frame;
    const ot_video_frame& out = task->img_out.video_frame;
    cv::Mat y0, c0, y1, c1;
    // The mappings serve only as a check and are dropped. Media memory is locked inside while the
    // job lock is held, so the locks must keep that order.
    if (in.pixel_format != out.pixel_format || !mapFrame(in, y0, c0) || !mapFrame(out, y1, c1))
        return OT_ERR_VGS_ILLEGAL_PARAM;
    float sx = float(in.width) / float(out.width), sy = float(in.height) / float(out.height);
    // Each axis may shrink up to 30 times or grow up to 16 times. 1920 to 64 is exactly 30 and
    // passes, 1920 to 62 is about 31 and fails.
    if (sx > 30 || sy > 30 || sx * 16 < 1 || sy * 16 < 1) return OT_ERR_VGS_ILLEGAL_PARAM;
    // Copies the description, not the pixels: the caller may reuse the struct, but the frames must
    // stay allocated until the job ends.
    it->second.push_back(*task);
    return 0;
}

int32_t ss_mpi_vgs_end_job(ot_vgs_handle handle) {
    std::vector<ot_vgs_task_attr> tasks;
    {
        auto& j = jobs();
        std::lock_guard<std::mutex> g(j.mutex);
        auto it = j.open.find(handle);
        if (it == j.open.end()) return OT_ERR_VGS_INVALID_HANDLE;
        // The tasks leave the table under the lock and are scaled without it, so other jobs can
        // proceed. The handle is gone even if scaling then fails.
        tasks.swap(it->second);
        j.open.erase(it);
    }
    for (const auto& t : tasks) {
        cv::Mat y0, c0, y1, c1;
        // A failure here stops the job, but tasks already done keep their output.
        if (!mapFrame(t.img_in.video_frame, y0, c0) || !mapFrame(t.img_out.video_frame, y1, c1))
            return OT_ERR_VGS_ILLEGAL_PARAM;  // memory freed between add and end
        cv::Mat tmp;
        cv::resize(y0, tmp, y1.size(), 0, 0, cv::INTER_LINEAR);
        // The sizes and types match, so copyTo fills the existing frame memory instead of
        // allocating, and bytes between width and stride stay untouched.
        tmp.copyTo(y1);
        if (!c0.empty()) {
            cv::resize(c0, tmp, c1.size(), 0, 0, cv::INTER_LINEAR);
            tmp.copyTo(c1);
        }
    }
    return 0;
}

int32_t ss_mpi_vgs_cancel_job(ot_vgs_handle handle) {
    auto& j = jobs();
    std::lock_guard<std::mutex> g(j.mutex);
    return j.open.erase(handle) ? 0 : OT_ERR_VGS_INVALID_HANDLE;
}

uint32_t kv_vgs_open_jobs(void) {
    auto& j = jobs();
    std::lock_guard<std::mutex> g(j.mutex);
    return uint32_t(j.open.size());
}

void kv_vgs_fail_next_adds(uint32_t count) {
    auto& j = jobs();
    std::lock_guard<std::mutex> g(j.mutex);
    // Sets the count anew, so zero clears pending failures.
    j.failAdds = count;
}

}  // extern "C"
