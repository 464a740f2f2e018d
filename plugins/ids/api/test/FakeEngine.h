// A scripted engine instance behind the adapter's engine seam: it answers the depth query, keeps
// control commands, turns every picture or input into one result at once (releasing the copy and
// announcing the result as the engine would), and counts what comes back.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/ids/api/zvivs_ids_api.h"

namespace ids_api::test {

struct FakeEngine {
    zvai_interface_tag table{};
    int32_t depth = 2;
    int32_t put_status = 0;        // PutMultiImage/PutMultiData answer
    bool release_refused = false;  // refused copies come back through the callback too
    bool multi_inputs = false;     // ProcessData is given 64-byte inputs, not pictures
    bool keep_inputs = false;      // PutMultiData keeps the copies in `kept`, released by the test
    std::vector<void*> kept;
    int32_t objects_per_result = 0;
    const void* const* attrs = nullptr;  // attribute pointers of every object
    int32_t attr_count = 0;
    // Reshapes each result once it is made (alerts, per-object attributes), under the mutex.
    std::function<void(zvivs_vds_result_t&, std::vector<zvivs_pub_obj_info_t>&)> shape;
    int32_t short_answer = 0;    // ProcessData reports this many results fewer than it was given
    int32_t release_status = 0;  // ReleaseDetectResult answer
    // When set, ReleaseDetectResult answers release_status for this result only.
    const void* refused = nullptr;
    // What each create was given: the strings and the extension block's capability copy as
    // they were during the call.
    struct Created {
        const void* word0 = nullptr;
        std::string file, name, model;
        bool has_model = false;
        int32_t image_mode = 0, schedule_mode = 0, max_camera_count = 0;
        int32_t async_depth = -1, parallel_create = -1;
        const void* ext0 = nullptr;
        zvivs_caps_t caps{};
        int32_t max_obj = 0;
    };
    std::vector<Created> creates;
    int32_t create_status = 0;
    bool create_none = false;  // create answers 0 without an instance
    // Answers of the registrations the set-up makes.
    int32_t release_reg_status = 0, result_reg_status = 0, except_reg_status = 0;
    zvai_except_cb_t* const* except_slot = nullptr;  // as the adapter registered it
    zvai_release_cb_t release{};
    zvai_result_cb_t result{};
    zvpipe::LogWriter log_writer{};  // the host's writer, as the adapter registered it
    std::vector<int32_t> commands;
    std::function<int32_t(int32_t, void*)> on_control;  // answers a control command when set
    std::vector<std::vector<std::string>> debug_calls;  // words given to the debug entry
    int32_t debug_status = 0;
    std::mutex mutex;
    std::deque<void*> ready;
    std::map<uint32_t, int> released_frames;  // frame id -> picture copies released
    std::map<const void*, int> released_results;
    std::vector<std::array<uint8_t, 64>> inputs;  // every 64-byte input as it was handed in
    std::deque<zvivs_pic_v2_t> seen;
    int destroyed = 0;
    std::deque<zvivs_vds_result_t> results;  // stable addresses
    std::vector<zvivs_pub_obj_info_t> objects;

    static FakeEngine*& Current();
    static void Install(FakeEngine* engine);
    static void Uninstall();
    void* MakeResult(const zvivs_pic_v2_t* copy);
    void KeepInput(const void* input);
};

}  // namespace ids_api::test
