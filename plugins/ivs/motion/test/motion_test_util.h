// Shared helpers of the motion tests: environment and log capture, scene and platform records,
// generated frames with moving squares, and a motion-detection handle with its output buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/path/TestRoot.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/motion/src/md_inner.h"
#include "plugins/ivs/motion/zvivs_alg_motion_dect.h"

namespace kvmotion::test {

// Sets (or unsets, with a null value) one variable for the scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A camera root of the test's own; the process root comes back afterwards.
class NestedCameraRoot {
public:
    NestedCameraRoot() {
        if (const char* old = std::getenv("KESTRAVO_ROOT")) m_old = old;
        m_root = std::make_unique<kv::test::ScopedCameraRoot>();
    }
    ~NestedCameraRoot() {
        m_root.reset();
        if (m_old) ::setenv("KESTRAVO_ROOT", m_old->c_str(), 1);
    }
    const std::string& path() const { return m_root->path(); }

private:
    std::optional<std::string> m_old;
    std::unique_ptr<kv::test::ScopedCameraRoot> m_root;
};

// Collects the algorithm log's lines while it lives.
class LogCapture {
public:
    LogCapture() {
        alg_log_writer_t w{&LogCapture::write, this};
        alg_log_set_output(&w);
    }
    ~LogCapture() { alg_log_set_output(nullptr); }
    bool has(const std::string& needle) const { return m_text.find(needle) != std::string::npos; }
    const std::string& text() const { return m_text; }

private:
    static int write(void* user, int, const char* format, va_list* args) {
        char buf[4096];
        va_list copy;
        va_copy(copy, *args);
        const int n = std::vsnprintf(buf, sizeof buf, format, copy);
        va_end(copy);
        if (n > 0) static_cast<LogCapture*>(user)->m_text += buf;
        return n;
    }
    std::string m_text;
};

// Raises a log module's level for the scope.
class ScopedLogLevel {
public:
    ScopedLogLevel(const char* module, int32_t level)
        : m_module(module), m_old(alg_log_set_level(module, level)) {}
    ~ScopedLogLevel() { alg_log_set_level(m_module.c_str(), m_old); }

private:
    std::string m_module;
    int32_t m_old;
};

// Clears the console's process-wide state of motion detection.
inline void resetMdDebugState() {
    g_md_debug.time_switch = 0;
    g_md_debug.md_model_cmd = 0;
    g_md_debug.md_cmd_en = 0;
    g_md_debug.md_profile = 0;
    g_md_debug.dump_flag = 0;
    g_md_debug.dump_count = 0;
    g_md_debug.rebuild_flag = 0;
}

inline zvivs_platform_config_t makePlatform(uint32_t type = 75) {
    zvivs_platform_config_t p;
    std::memset(&p, 0, sizeof p);
    p.byte_size = 112;
    p.platform_type = type;
    return p;
}

inline zvivs_alg_scene_info_t makeScene(int32_t func = ZVIVS_ALG_FUNC_TYPE_IVS,
                                        int32_t sub_func = 1, int32_t scene = 0,
                                        int32_t light = 1) {
    zvivs_alg_scene_info_t s;
    std::memset(&s, 0, sizeof s);
    s.byte_size = 256;
    s.scene = scene;
    s.func = func;
    s.imagelight = light;
    s.sub_func = sub_func;
    return s;
}

struct Square {
    int x, y, size;
    uint8_t value;
};

// A grey NV12 frame (luma plane only matters here) with squares drawn on it.
class Frame {
public:
    Frame(int width, int height, uint8_t ground = 60)
        : m_w(width), m_h(height), m_luma(static_cast<size_t>(width) * height * 3 / 2, 128) {
        std::memset(m_luma.data(), ground, static_cast<size_t>(width) * height);
        std::memset(&m_pic, 0, sizeof m_pic);
        m_pic.width = width;
        m_pic.height = height;
        m_pic.stride = width;
        m_pic.uv_stride = width;
        m_pic.channel = 3;
        m_pic.color_space = ZVIVS_COLORSPACE_NV12;
        m_pic.buffer_addr1.addr1 = m_luma.data();
        m_pic.buffer_addr1.addr2 = m_luma.data() + static_cast<size_t>(width) * height;
        m_pic.byte_size = sizeof m_pic;
    }
    void fill(uint8_t v) { std::memset(m_luma.data(), v, static_cast<size_t>(m_w) * m_h); }
    void draw(const Square& s) {
        for (int y = s.y; y < s.y + s.size; ++y)
            for (int x = s.x; x < s.x + s.size; ++x)
                if (x >= 0 && y >= 0 && x < m_w && y < m_h)
                    m_luma[static_cast<size_t>(y) * m_w + x] = s.value;
    }
    uint8_t& at(int x, int y) { return m_luma[static_cast<size_t>(y) * m_w + x]; }
    zvivs_pic_v2_t* pic() { return &m_pic; }
    int width() const { return m_w; }
    int height() const { return m_h; }

private:
    int m_w, m_h;
    std::vector<uint8_t> m_luma;
    zvivs_pic_v2_t m_pic;
};

// A creation record for one method over the given platform and scene, without a requested size.
inline zvivs_alg_motion_dect_prm_t makeMdPrm(zvivs_platform_config_t& platform,
                                             zvivs_alg_scene_info_t& scene, int32_t alg_type,
                                             int32_t max_rect) {
    zvivs_alg_motion_dect_prm_t prm;
    std::memset(&prm, 0, sizeof prm);
    prm.size = sizeof prm;
    prm.platform_config = &platform;
    prm.scene = &scene;
    prm.alg_type = alg_type;
    prm.max_rect_num = max_rect;
    return prm;
}

// A motion-detection handle with the caller's output sized by commands 1025 and 1027.
class MdRunner {
public:
    MdRunner() = default;
    MdRunner(const MdRunner&) = delete;
    ~MdRunner() {
        if (m_handle) ZVIVS_ALG_MOTDECT_Release(m_handle);
    }

    int create(int32_t alg_type, int32_t width = 0, int32_t height = 0,
               const zvivs_alg_scene_info_t& scene = makeScene(), int32_t max_rect = 100,
               uint32_t platform_type = 75, const zvivs_platform_config_t* platform = nullptr) {
        m_platform = platform ? *platform : makePlatform(platform_type);
        m_scene = scene;
        zvivs_alg_motion_dect_prm_t prm = makeMdPrm(m_platform, m_scene, alg_type, max_rect);
        if (width > 0) {
            prm.bg_size_magic = ZVIVS_MD_BG_SIZE_MAGIC;
            prm.bg_width = width;
            prm.bg_height = height;
        }
        int rc = ZVIVS_ALG_MOTDECT_Create(&m_handle, &prm);
        if (rc != 0) {
            m_handle = nullptr;
            return rc;
        }
        zvivs_md_fg_desc_t d;
        ZVIVS_ALG_MOTDECT_Control(m_handle, ZVIVS_MD_CMD_GET_FG_DESC, &d);
        int32_t rects = 0;
        ZVIVS_ALG_MOTDECT_Control(m_handle, ZVIVS_MD_CMD_GET_RECT_NUM, &rects);
        m_desc = d;
        m_rects = rects;
        const size_t area =
            static_cast<size_t>(d.width > 0 ? d.width : 1) * (d.height > 0 ? d.height : 1);
        m_fg.assign(area, 0);
        m_bg.assign(area, 0);
        m_det.assign(rects > 0 ? rects : 1, zvivs_md_rect_t{});
        m_trk.assign(rects > 0 ? rects : 1, zvivs_md_rect_t{});
        std::memset(&m_fg_pic, 0, sizeof m_fg_pic);
        std::memset(&m_bg_pic, 0, sizeof m_bg_pic);
        m_fg_pic.buffer_addr1.addr1 = m_fg.data();
        m_bg_pic.buffer_addr1.addr1 = m_bg.data();
        resetOutput();
        return 0;
    }

    void resetOutput() {
        std::memset(&m_out, 0, sizeof m_out);
        m_out.size = sizeof m_out;
        m_out.fg_pic = &m_fg_pic;
        m_out.bg_pic = &m_bg_pic;
        m_out.md_det = m_det.data();
        m_out.md_track = m_trk.data();
    }

    int process(Frame& f) {
        zvivs_alg_motion_dect_in_t in;
        std::memset(&in, 0, sizeof in);
        in.size = sizeof in;
        in.pic = f.pic();
        return ZVIVS_ALG_MOTDECT_Process(m_handle, &in, &m_out);
    }

    void* handle() const { return m_handle; }
    const zvivs_alg_motion_dect_out_t& out() const { return m_out; }
    zvivs_alg_motion_dect_out_t& mutableOut() { return m_out; }
    const zvivs_md_fg_desc_t& desc() const { return m_desc; }
    int32_t rectCapacity() const { return m_rects; }
    const std::vector<uint8_t>& fg() const { return m_fg; }
    const std::vector<uint8_t>& bg() const { return m_bg; }

private:
    void* m_handle = nullptr;
    zvivs_platform_config_t m_platform{};
    zvivs_alg_scene_info_t m_scene{};
    zvivs_md_fg_desc_t m_desc{};
    int32_t m_rects = 0;
    std::vector<uint8_t> m_fg, m_bg;
    std::vector<zvivs_md_rect_t> m_det, m_trk;
    zvivs_pic_v2_t m_fg_pic{}, m_bg_pic{};
    zvivs_alg_motion_dect_out_t m_out{};
};

// A ViBe+ handle at the frame's size that has learnt the empty frame and then seen one bright
// square drawn on it: its last output holds the square's motion.
inline void startViBePlusWithOneSquare(MdRunner& md, Frame& f) {
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_VIBEPLUS, f.width(), f.height()), 0);
    ASSERT_EQ(md.process(f), 0);
    f.draw({40, 40, 30, 220});
    ASSERT_EQ(md.process(f), 0);
}

// Whether some rectangle lies within `tol` pixels of the square on every side.
inline bool hasRectAround(const zvivs_md_rect_t* rects, int n, const Square& s, int tol) {
    for (int i = 0; i < n; ++i) {
        const zvivs_md_rect_t& r = rects[i];
        if (std::abs(r.x0 - s.x) <= tol && std::abs(r.y0 - s.y) <= tol &&
            std::abs(r.x1 - (s.x + s.size - 1)) <= tol &&
            std::abs(r.y1 - (s.y + s.size - 1)) <= tol)
            return true;
    }
    return false;
}

// The bridges' one-line registration: the module's console record handed to the SDK registry.
inline int registerWithSdk(const zvivs_alg_debugcmd_t* rec) {
    ZVIVS_SDK_DebugCmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    std::memcpy(cmd.name, rec->name, sizeof cmd.name);
    cmd.func = rec->func;
    return ZVIVS_SDK_DebugCmdReg(&cmd);
}

// One console line through the SDK's dispatcher.
inline int runConsole(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    return ZVIVS_SDK_DebugRt(static_cast<int32_t>(argv.size()), argv.data());
}

}  // namespace kvmotion::test
