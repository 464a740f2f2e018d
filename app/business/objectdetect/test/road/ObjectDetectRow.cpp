#include "app/business/objectdetect/test/road/ObjectDetectRow.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/workflow_bmd_v2_records.h"
#include "app/workflows/workflow_bmd_v2_result.h"
#include "platform/sdk/zvop_scene.h"
#include "platform/sdk/zvop_yuv.h"

namespace odroad {

namespace {

const uint16_t kWidth = 640, kHeight = 360;
const uint32_t kResultSize = 256 * 1024;
const size_t kMaxHeld = 8;  // frames a lost snapshot may keep; the oldest goes back first

struct Row {
    std::mutex m;
    std::condition_variable cv;
    SubIliParam param{};
    bool created = false;
    uint32_t first = 0, period = 1;
    std::deque<std::vector<uint8_t>> blocks;
    std::deque<uint32_t> held;
    RowStats stats;
};

Row& row() {
    static Row r;
    return r;
}

BMDV2_RZT_BOX gridBox(const ZVOP_SCENE_BOX& b) {
    auto x = [](int v) { return static_cast<int16_t>(v * 1024 / kWidth); };
    auto y = [](int v) { return static_cast<int16_t>(v * 1024 / kHeight); };
    return BMDV2_RZT_BOX{x(b.left), y(b.top), x(b.right), y(b.bottom)};
}

BMDV2_RZT_RECORD record(uint32_t type, uint32_t id, uint32_t related, const ZVOP_SCENE_BOX& box,
                        uint32_t seq, uint8_t ruleId, uint8_t ruleType) {
    BMDV2_RZT_RECORD r;
    std::memset(&r, 0, sizeof r);
    r.id = id;
    r.type = type;
    r.box = gridBox(box);
    r.relatedId = related;
    r.relationNum = 1;
    r.frmSeq = seq;
    r.ruleId = ruleId;
    r.ruleType = ruleType;
    std::snprintf(r.uuid, sizeof r.uuid, "0220261227060000%06u", id);
    return r;
}

// One fmm block of the object-detection area with section 0 {header, records}.
std::vector<uint8_t> snapshotBlock(uint32_t seq, const BMDV2_RZT_RECORD* recs, uint16_t n) {
    BMDV2_RZT_HEADER hdr{};
    hdr.recordNum = n;
    hdr.frmSeq = seq;
    hdr.seconds = 6 * 3600 + seq / 25;
    std::vector<uint8_t> s0(sizeof hdr + sizeof(BMDV2_RZT_RECORD) * n);
    std::memcpy(s0.data(), &hdr, sizeof hdr);
    std::memcpy(s0.data() + sizeof hdr, recs, sizeof(BMDV2_RZT_RECORD) * n);
    uint32_t size = static_cast<uint32_t>((s0.size() + 7u) & ~size_t{7}) + IVF_fmmCalcSize(1) + 64;
    std::vector<uint8_t> buf(size, 0);
    IVF_FMM_DESC d{buf.data(), size};
    IVF_FMM_HANDLE h = nullptr;
    if (IVF_fmmCreate(&d, &h) != 0) return {};
    IVF_FMM_AHDR_INFO ai{BMDV2_RZT_AREA_TYPE, 0, 1};
    IVF_fmmAddAhdr(h, &ai);
    void* mem = IVF_fmmGetShdrMem(h, static_cast<uint32_t>(s0.size()));
    std::memcpy(mem, s0.data(), s0.size());
    IVF_FMM_SHDR_INFO si{BMDV2_RZT_SEC_HEAD, mem, static_cast<uint32_t>(s0.size())};
    IVF_fmmAddShdr(h, &si);
    auto* end = static_cast<uint8_t*>(IVF_fmmGetShdrMem(h, 0));
    buf.resize(static_cast<size_t>(end - buf.data()) + IVF_fmmGetTailSize(h));
    IVF_fmmDelete(h);
    return buf;
}

int create(const SubIliParam* p, void** handle) {
    Row& r = row();
    {
        std::lock_guard<std::mutex> lock(r.m);
        if (r.created) return -1;  // one analyser on the road
        r.param = *p;
        r.created = true;
        r.blocks.clear();
        r.held.clear();
    }
    SI_FORMAT_REQ req{0, ZVOP_YUV_FMT_NV12, 25, kWidth, kHeight};
    if (p->OpSetFormat(p->service, &req) != 0) return -1;
    p->OpControl(p->service, SI_CTRL_START);
    *handle = &r;
    return 0;
}

int destroy(void*) {
    Row& r = row();
    std::deque<uint32_t> held;
    SubIliParam param;
    {
        std::lock_guard<std::mutex> lock(r.m);
        held.swap(r.held);
        param = r.param;
        r.created = false;
        r.blocks.clear();
        r.stats.heldNow = 0;
    }
    for (uint32_t seq : held) param.OpReleaseData(param.service, seq);
    r.cv.notify_all();
    return 0;
}

int config(void*, void* payload) {
    const auto* cmd = static_cast<const IVF_CMD_HDR*>(payload);
    if (cmd->tag != IVF_TAG('S', 'P', 'S', 'G') || cmd->bodyLen < sizeof(BMDV2_CFG_STRATEGY))
        return 0;
    BMDV2_CFG_STRATEGY strategy;
    std::memcpy(&strategy, cmd + 1, sizeof strategy);
    Row& r = row();
    {
        std::lock_guard<std::mutex> lock(r.m);
        r.stats.strategies++;
        r.stats.snapMode = strategy.snapMode;
        r.stats.cutMode = strategy.cutMode;
        r.stats.objMask = strategy.objMask;
    }
    r.cv.notify_all();
    return 0;
}

int resultSize(void*) {
    return static_cast<int>(kResultSize);
}

int process(void*, void* frame) {
    Row& r = row();
    const uint32_t seq = static_cast<ZVOP_YUV_FRAME*>(frame)->frmSeq;
    ZVOP_SCENE_BOX boxes[2] = {};
    const bool report = seq >= r.first && (seq - r.first) % r.period == 0 &&
                        ZVOP_SCENE_objectBoxes(0, seq, boxes, 2) == 2;
    uint32_t giveBack = 0;
    bool hasGiveBack = false;
    {
        std::lock_guard<std::mutex> lock(r.m);
        if (report) {
            const uint32_t person = 2 * seq, bike = 2 * seq + 1;
            // Every other report names the bicycle first: the pairing must not hang on order.
            const bool bikeFirst = r.stats.reported % 2 == 1;
            const BMDV2_RZT_RECORD human =
                record(BMDV2_RZT_HUMAN, person, bike, boxes[0], seq, 1, 151);
            const BMDV2_RZT_RECORD nonMotor =
                record(BMDV2_RZT_NONMOTOR, bike, person, boxes[1], seq, 2, 153);
            const BMDV2_RZT_RECORD recs[2] = {bikeFirst ? nonMotor : human,
                                              bikeFirst ? human : nonMotor};
            r.blocks.push_back(snapshotBlock(seq, recs, 2));
            r.held.push_back(seq);
            r.stats.reported++;
            r.stats.reportedFrames.push_back(seq);
            if (r.held.size() > kMaxHeld) {
                giveBack = r.held.front();
                r.held.pop_front();
                hasGiveBack = true;
            }
        } else {
            giveBack = seq;
            hasGiveBack = true;
        }
        r.stats.heldNow = static_cast<uint32_t>(r.held.size());
    }
    r.cv.notify_all();
    if (hasGiveBack) r.param.OpReleaseData(r.param.service, giveBack);
    return 0;
}

int getResult(void*, void* area, int32_t waitMs) {
    Row& r = row();
    std::vector<uint8_t> block;
    {
        std::unique_lock<std::mutex> lock(r.m);
        if (!r.cv.wait_for(lock, std::chrono::milliseconds(waitMs > 0 ? waitMs : 5),
                           [&] { return !r.blocks.empty(); }))
            return 0;
        block = std::move(r.blocks.front());
        r.blocks.pop_front();
    }
    if (block.size() + 8 > kResultSize) return 0;
    auto* a = static_cast<uint8_t*>(area);
    uint32_t head[2] = {static_cast<uint32_t>(block.size()) + 8, 0};
    std::memcpy(a, head, sizeof head);
    std::memcpy(a + 8, block.data(), block.size());
    return 0;
}

// The snapshot of a held frame is done: the frame goes back to the video.
int frameRelease(void*, uint32_t seq) {
    Row& r = row();
    bool found = false;
    SubIliParam param;
    {
        std::lock_guard<std::mutex> lock(r.m);
        for (auto it = r.held.begin(); it != r.held.end(); ++it)
            if (*it == seq) {
                r.held.erase(it);
                found = true;
                r.stats.released++;
                break;
            }
        r.stats.heldNow = static_cast<uint32_t>(r.held.size());
        param = r.param;
    }
    if (found) param.OpReleaseData(param.service, seq);
    return 0;
}

}  // namespace

WkfBox objectDetectRow(uint32_t firstFrame, uint32_t period) {
    Row& r = row();
    {
        std::lock_guard<std::mutex> lock(r.m);
        r.first = firstFrame;
        r.period = period == 0 ? 1 : period;
        r.stats = RowStats{};
    }
    WkfBox b{};
    b.OpCreate = create;
    b.OpDelete = destroy;
    b.OpConfig = config;
    b.OpGetResultSize = resultSize;
    b.OpProcess = process;
    b.OpGetResult = getResult;
    b.OpFrameReleaseHook = frameRelease;
    b.dataThrAttr = SI_THR_ATTR{1, 0, 0, 0, {}};
    b.resultThrAttr = SI_THR_ATTR{1, 0, 0, 0, {}};
    b.viGrp.mode = 0;
    b.viGrp.inDataNum = 1;
    return b;
}

RowStats objectDetectRowStats() {
    Row& r = row();
    std::lock_guard<std::mutex> lock(r.m);
    return r.stats;
}

}  // namespace odroad
