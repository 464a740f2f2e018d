/*
 * Plays the program that hosts the plug-in: it writes the configuration files, opens handles,
 * feeds them pictures and takes the results back. A test calls installConfig first, then create,
 * setUp, picture and submit, and collects with drainOnce or waits on the callback counts. Each
 * picture's priv field points back to its Picture, which is how the release callback and drainOnce
 * learn the camera and frame. All handles of one Host share one Released record, written under its
 * mutex by the callbacks. The Host owns handles and pictures until it is destroyed, so a test
 * frees neither.
 */
#include "plugins/ivs/api/test/ivs_test_host.h"

#include <dirent.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/path/CameraPath.h"

namespace ivstest {

namespace {

// The waiters are woken once the lock is free: woken under it, each would sleep again at once on
// the lock the callback still holds. The record outlives every handle of its host.
int32_t onRelease(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* r = static_cast<Released*>(user);
    {
        std::lock_guard<std::mutex> g(r->m);
        for (int32_t i = 0; i < count; ++i) {
            auto* p = static_cast<Picture*>(images[i]->priv);
            // A missing entry starts at 0, so a count of 2 shows a picture that was given back
            // twice.
            r->byFrame[{p->camera, p->frame}]++;
            r->total++;
        }
    }
    r->cv.notify_all();
    return 0;
}

int32_t onDone(void* user) {
    auto* r = static_cast<Released*>(user);
    {
        std::lock_guard<std::mutex> g(r->m);
        r->done++;
    }
    r->cv.notify_all();
    return 0;
}

int32_t onSignal(void*) {
    return 0;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::string cfgDir() {
    return kv::cameraPath("./alg/ivsCfg/model");
}

void setKey(std::string& text, const std::string& section, const std::string& key,
            const std::string& value) {
    // The key is found only when its colon follows the closing quote directly, as in "key":.
    std::string quoted = "\"" + key + "\":";
    size_t at = text.find(quoted);
    if (at != std::string::npos) {
        size_t start = at + quoted.size();
        // The old value ends at the first comma, closing brace or line break, so this suits plain
        // numbers, booleans and texts without those characters. An array of several items would be
        // cut at its first comma.
        size_t end = text.find_first_of(",}\n", start);
        text.replace(start, end - start, " " + value);
        return;
    }
    size_t sec = text.find("\"" + section + "\":");
    size_t brace = text.find('{', sec);
    // The new key goes in front of the section's first member and ends with a comma, so the
    // section has to exist and must not be empty.
    text.insert(brace + 1, " " + quoted + " " + value + ",");
}

void installConfig(const std::function<void(std::string&)>& edit,
                   const std::function<void(std::string&)>& pipelineEdit) {
    std::filesystem::create_directories(cfgDir());
    std::string cfg = readFile(std::string(KV_IVS_CFG_DIR) + "/ivs_model_cfg");
    if (edit) edit(cfg);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the next step.
    std::ofstream(cfgDir() + "/ivs_model_cfg") << cfg;
    std::string pipeline = readFile(std::string(KV_IVS_CFG_DIR) + "/ivs_pipeline.json");
    if (pipelineEdit) pipelineEdit(pipeline);
    std::ofstream(cfgDir() + "/ivs_pipeline.json") << pipeline;
}

int threadCount() {
    // A thread sanitizer starts a helper thread of its own at the process's first thread
    // creation: one thread made and joined before the first count keeps it out of the baseline
    // a test compares with.
    static const bool settled = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)settled;
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        // The directory holds one entry per thread of the process; the test on the dot leaves out
        // "." and "..".
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is asked before the clock, so it is evaluated at least once even with a
    // time-out of 0, and one that comes true during the last sleep still counts.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Host::~Host() {
    // The handles go first: while one lives, the plug-in may still use the pixels or call
    // onRelease, which reads the Picture through priv.
    for (ivs_handle_t* h : m_handles) h->common.Destroy(&h->common);
    for (Picture* p : m_pics) delete p;
}

ivs_handle_t* Host::create(int32_t schedule, int32_t cameras, int32_t* status, int32_t source) {
    zvivs_caps_t caps;
    memset(&caps, 0, sizeof(caps));
    caps.byte_size = sizeof(caps);
    caps.pcfg_file = kCfgPath;
    int32_t st = m_e.GetCap(&caps);
    EXPECT_EQ(st, 0);
    // These values replace what GetCap filled in, so they have to be set after that call and
    // before CreateHandle.
    caps.schedule_mode = schedule;
    caps.max_channel_nr = cameras;
    caps.max_alert_nr = 100;
    if (source != 0) caps.source_mode = source;
    ivs_handle_t* h = nullptr;
    st = m_e.CreateHandle(&h, &caps);
    if (status) *status = st;
    // Only a handle that was really created is kept for the destructor; after a failure the caller
    // just gets the status.
    if (st == 0 && h) m_handles.push_back(h);
    return h;
}

int32_t Host::setUp(ivs_handle_t* h, const char* prefix, void* maxObj, int32_t maxObjNr) {
    // Every callback is registered before the set-up command is sent, and the first two get m_rel
    // as their user pointer, so the Host has to outlive any callback.
    zvivs_cb_info_t rel{reinterpret_cast<void*>(onRelease), &m_rel};
    zvivs_cb_info_t done{reinterpret_cast<void*>(onDone), &m_rel};
    zvivs_cb_info_t sig{reinterpret_cast<void*>(onSignal), nullptr};
    EXPECT_EQ(h->RegReleaseImageCallBack(h, &rel), 0);
    EXPECT_EQ(h->RegProcessDoneCallBack(h, &done), 0);
    EXPECT_EQ(h->RegInputSignalCallback(h, &sig), 0);
    EXPECT_EQ(h->common.SetParamConsole(&h->common, "0"), 0);
    zvivs_vds_init_cmd_t cmd;
    memset(&cmd, 0, sizeof(cmd));
    cmd.byte_size = sizeof(cmd);
    cmd.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT;
    cmd.path_prefix = prefix;
    cmd.max_obj = maxObj;
    cmd.max_obj_nr = maxObjNr;
    return h->common.UpdateAlgorithmInfo(&h->common,
                                         reinterpret_cast<zvivs_vds_algorithm_t*>(&cmd));
}

void Host::destroy(ivs_handle_t* h) {
    // Taken off the list first, so the destructor does not destroy the same handle a second time.
    for (size_t i = 0; i < m_handles.size(); ++i)
        if (m_handles[i] == h) m_handles.erase(m_handles.begin() + (long)i);
    EXPECT_EQ(h->common.Destroy(&h->common), 0);
}

Picture* Host::picture(uint32_t camera, uint32_t frame, int32_t width, int32_t height) {
    auto* p = new Picture();
    p->camera = camera;
    p->frame = frame;
    // One byte of luma per pixel and half as much again for the interleaved chroma: 320 x 180
    // gives 57600 + 28800 = 86400 bytes, and the chroma plane begins at byte 57600.
    p->pixels.assign((size_t)width * height * 3 / 2, 16);
    zvivs_pic_v2_t& r = p->pic;
    memset(&r, 0, sizeof(r));
    r.width = width;
    r.height = height;
    r.stride = width;
    r.channel = 1;
    r.color_space = 12;
    r.uv_stride = width;
    r.camera_id = camera;
    r.fps = 2500;
    r.buffer_addr1.addr1 = p->pixels.data();
    r.buffer_addr1.addr2 = p->pixels.data() + (size_t)width * height;
    r.buffer_addr2.addr1 = reinterpret_cast<uintptr_t>(r.buffer_addr1.addr1);
    r.buffer_addr2.addr2 = reinterpret_cast<uintptr_t>(r.buffer_addr1.addr2);
    r.priv = p;
    r.byte_size = sizeof(r);
    r.index = frame;
    // Only the list needs the lock; it lets several threads make pictures on one Host.
    std::lock_guard<std::mutex> g(m_picMutex);
    m_pics.push_back(p);
    return p;
}

int32_t Host::submit(ivs_handle_t* h, std::vector<Picture*> pics, zvivs_vds_result_t*** result) {
    std::vector<zvivs_pic_v2_t*> arr;
    // A null entry is passed on as a null picture, so a test can leave a gap in a batch.
    for (Picture* p : pics) arr.push_back(p ? &p->pic : nullptr);
    return h->ProcessImageMulti(h, (uint32_t)arr.size(), arr.data(), result);
}

int Host::drainOnce(ivs_handle_t* h, std::vector<std::pair<uint32_t, uint32_t>>* got,
                    const std::function<void(const zvivs_vds_result_t*)>& look) {
    int total = 0;
    for (int round = 0;; ++round) {
        // A fetch that never runs dry fails the test instead of keeping it here.
        if (round == 10000) {
            ADD_FAILURE() << "the results never run out";
            break;
        }
        zvivs_vds_result_t* res[16];
        int32_t n = 16, end = 0;
        // n goes in as the room in res and comes back as the number of results. An error ends the
        // loop just as an empty queue does, so the caller sees only a smaller total.
        if (h->GetResultsV2(h, &n, res, &end) != 0 || n == 0) break;
        for (int32_t i = 0; i < n; ++i) {
            auto* p = static_cast<Picture*>(res[i]->image->priv);
            if (got) got->push_back({p->camera, p->frame});
            if (look) look(res[i]);
        }
        // Given back only after the camera, the frame and look have been served, because the
        // result must not be read afterwards.
        EXPECT_EQ(h->ReleaseResults(h, n, res), 0);
        total += n;
        if (end) break;
    }
    return total;
}

namespace {

void fnv(uint64_t& h, const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    // The hash is carried on from call to call, so the order of the pieces counts. The product
    // wraps at 64 bits, as the method intends.
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
}

}  // namespace

uint64_t objectsDigest(const zvivs_vds_result_t* r) {
    uint64_t h = 14695981039346656037ull;
    fnv(h, &r->obj_nr, sizeof(r->obj_nr));
    for (int32_t i = 0; r->obj_ptr && i < r->obj_nr; ++i) {
        const zvivs_pub_obj_info_t& o = r->obj_ptr[i];
        fnv(h, &o, offsetof(zvivs_pub_obj_info_t, attr_data));
        for (int32_t k = 0; k < o.attr_num && k < ZVIVS_OBJ_ATTR_MAX; ++k) {
            const zvivs_obj_attr_t* a = o.attr_data[k];
            if (!a) continue;
            fnv(h, a, a->byte_size < 256 ? a->byte_size : 256);
        }
    }
    return h;
}

std::vector<uint8_t> injectedTracks(int n) {
    std::vector<uint8_t> items(1152 * (size_t)n, 0);
    for (int i = 0; i < n; ++i) {
        uint8_t* it = &items[1152 * (size_t)i];
        int32_t type = 1, conf = 80, id = i + 1, state = 2;
        // Each box starts 5 further right than the one before and is 40 wide: track index 2 gets
        // id 3 and the box 10, 100, 50, 300.
        int16_t rect[4] = {(int16_t)(i * 5), 100, (int16_t)(i * 5 + 40), 300};
        memcpy(it + 8, &type, 4);
        memcpy(it + 12, rect, 8);
        memcpy(it + 20, &conf, 4);
        memcpy(it + 1052, &id, 4);
        memcpy(it + 1056, &state, 4);
    }
    return items;
}

zvivs_vds_per_frame_cfg_t trackRecord(std::vector<uint8_t>& items) {
    zvivs_vds_per_frame_cfg_t pfc;
    memset(&pfc, 0, sizeof(pfc));
    pfc.type = ZVIVS_PER_FRAME_CFG_TYPE;
    // The record only points into items, so the vector must not be resized or destroyed while the
    // record is in use.
    pfc.ext_objs = items.data();
    pfc.ext_obj_nr = (int32_t)(items.size() / 1152);
    return pfc;
}

}  // namespace ivstest
