#include "plugins/ivs/api/test/cmd_fixture.h"

#include <cstdio>

namespace ivstest {
namespace {

void onControl(uint32_t alg, const void* prm) {
    Seen s{alg, 0, 0, 0, 0, {}, {}};
    auto* c = static_cast<const zvivs_sdk_alg_od_control_t*>(prm);
    if (c) {
        s.size = c->byte_size;
        s.kind = c->kind;
        s.cmd = c->cmd;
        s.type = c->type;
        // The detector's parameters (create information, size filters, 128-byte blocks), the
        // engine's heat-map, tracking-id and accurate-mode blocks, the tracker's tracking-id block
        // and the line calibration data have room for the 128 bytes the tests look at; the others
        // are not copied.
        if (c->param && c->kind == 0 &&
            (alg == ZVIVS_VDS_ALGID_OD_IVS_CNN ||
             (alg == ZVIVS_VDS_ALGID_OT_IVS_CNN && c->cmd == 28 && c->type == 0) ||
             (alg == ZVIVS_VDS_ALGID_TBA &&
              (c->cmd == 1027 || (c->cmd == 1024 && c->type == 8) ||
               (c->cmd == 28 && c->type == 22) || (c->cmd == 0 && c->type == 25))))) {
            const auto* p = static_cast<const uint8_t*>(c->param);
            s.param.assign(p, p + 128);
        }
        // A camera's video record (64 bytes) and image record (128 bytes).
        if (c->param && c->kind == 0 &&
            ((alg == ZVIVS_VDS_ALGID_TBA && c->cmd == 1025) ||
             (alg == ZVIVS_VDS_ALGID_OD_CNN_MOV && c->cmd == 5) ||
             (alg == ZVIVS_VDS_ALGID_OT_IVS_CNN && c->cmd == 14))) {
            const auto* p = static_cast<const uint8_t*>(c->param);
            s.param.assign(p, p + (c->cmd == 14 ? 128 : sizeof(zvivs_video_info_t)));
        }
        // A solution function's copy and a transfer-data registration (64 bytes each).
        if (c->param && (c->kind == ZVIVS_SDK_ALG_CTRL_SOLU_FUNC ||
                         c->kind == ZVIVS_SDK_ALG_CTRL_TRANS_DATA_CB)) {
            const auto* p = static_cast<const uint8_t*>(c->param);
            s.param.assign(p, p + 64);
        }
        if (alg == ZVIVS_VDS_ALGID_TBA && c->cmd == 1024 && c->type == 7 && c->param) {
            auto* rules = zvivs_rd<zvivs_rule_cfg_t*>(c->param, 0);
            int32_t n = zvivs_rd<int32_t>(c->param, 8);
            for (int32_t i = 0; i < n; ++i) s.rules.push_back(rules[i]);
        }
    }
    CmdRecord::get().add(std::move(s));
}

}  // namespace

Entries linkedEntries() {
    Entries e;
    e.SetCfgFile = ZVIVS_IDS_VdsSetCfgFile;
    e.Init = ZVIVS_IDS_VdsInit;
    e.UnInit = ZVIVS_IDS_VdsUnInit;
    e.GetCap = ZVIVS_IDS_VdsGetCap;
    e.CreateHandle = ZVIVS_IDS_VdsCreateHandle;
    e.GetVersion = ZVIVS_IDS_VdsGetVersion;
    e.CheckRelations = ZVIVS_IDS_VdsCheckRelations;
    return e;
}

CmdRecord& CmdRecord::get() {
    static CmdRecord r;
    return r;
}

void CmdRecord::clear() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_seen.clear();
}

void CmdRecord::add(Seen s) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_seen.push_back(std::move(s));
}

std::vector<Seen> CmdRecord::all() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_seen;
}

std::string CmdRecord::trace(bool skipVideo) {
    std::string out;
    for (const Seen& s : all()) {
        // The video information every first frame sends is not a command's doing.
        if (skipVideo && s.kind == 0 &&
            ((s.alg == 8 && s.cmd == 1025) || (s.alg == 6 && s.cmd == 5) ||
             (s.alg == 5 && s.cmd == 14)))
            continue;
        char w[48];
        snprintf(w, sizeof(w), "%s%u:%u:%u:%u", out.empty() ? "" : " ", s.alg, s.kind, s.cmd,
                 s.type);
        out += w;
    }
    return out;
}

int32_t LogLines::write(void* user, int32_t, const char* format, va_list args) {
    char line[1024];
    vsnprintf(line, sizeof(line), format, args);
    auto* self = static_cast<LogLines*>(user);
    std::lock_guard<std::mutex> hold(self->m_mutex);
    self->m_lines.emplace_back(line);
    return 0;
}

bool LogLines::has(const std::string& part) {
    return count(part) > 0;
}

int LogLines::count(const std::string& part) {
    std::lock_guard<std::mutex> hold(m_mutex);
    int n = 0;
    for (const std::string& l : m_lines)
        if (l.find(part) != std::string::npos) ++n;
    return n;
}

void LogLines::clear() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_lines.clear();
}

Record::Record(uint32_t size, uint32_t code) : bytes(size < 8 ? 8 : size, 0) {
    at<uint32_t>(0, size).at<uint32_t>(4, code);
}

void IvsCommands::SetUp() {
    IvsTestProbe* p = ZVIVS_TEST_Probe();
    for (int i = 0; i < 17; ++i)
        p->creates[i] = p->deletes[i] = p->soluControls[i] = p->lastSoluFunc[i] = p->controls[i] =
            0;
    p->movObjects = p->tracksFromMov = p->tbaAlerts = p->tbaGroupAlert = p->tbaCargo =
        p->failCreate = 0;
    p->trajectoryLen = 1;
    p->onControl = onControl;
    CmdRecord::get().clear();
    installConfig(m_edit);
    ASSERT_EQ(ZVIVS_IDS_VdsInit(), 0);
    m_host = std::make_unique<Host>(linkedEntries());
}

void IvsCommands::TearDown() {
    m_host.reset();
    m_h = nullptr;
    EXPECT_EQ(ZVIVS_IDS_VdsUnInit(), 0);
    ZVIVS_TEST_Probe()->onControl = nullptr;
}

ivs_handle_t* IvsCommands::handle(int32_t cameras, bool setUp) {
    m_h = m_host->create(ZVIVS_SCHEDULE_ASYNC, cameras);
    EXPECT_NE(m_h, nullptr);
    if (!m_h) return nullptr;
    zvivs_cb_info_t log{reinterpret_cast<void*>(LogLines::write), &m_log};
    EXPECT_EQ(m_h->common.RegLogWrite(&m_h->common, &log), 0);
    if (setUp) {
        EXPECT_EQ(m_host->setUp(m_h), 0);
    }
    return m_h;
}

void IvsCommands::firstFrame(uint32_t camera, uint32_t frame) {
    ASSERT_EQ(m_host->submit(m_h, {m_host->picture(camera, frame)}), 0);
    ++m_done;
    ASSERT_TRUE(waitFor([&] { return m_host->released().done.load() >= m_done; }));
    m_host->drainOnce(m_h);
}

}  // namespace ivstest
