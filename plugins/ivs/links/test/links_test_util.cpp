#include "plugins/ivs/links/test/links_test_util.h"

#include <functional>

#include "plugins/common/os/zvivs_sdk.h"

namespace kvlinks {

Probe& probe() {
    static Probe p;
    return p;
}

OutLog& outLog() {
    static OutLog o;
    return o;
}

int32_t algInit() {
    probe().inits++;
    return 0;
}

int32_t algDeInit() {
    probe().deinits++;
    return 0;
}

int32_t algCreate(void** h, void* info) {
    uint32_t id = info ? *static_cast<uint32_t*>(info) : 0;
    if (id && (int)id == probe().failCreateAlg.load()) return -1;
    if (probe().slowCreateMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(probe().slowCreateMs));
    auto* t = new TestHandle{id, info};
    *h = t;
    probe().creates++;
    return 0;
}

int32_t algDelete(void* h) {
    delete static_cast<TestHandle*>(h);
    probe().deletes++;
    return 0;
}

int32_t algControl(void* h, void* prm) {
    (void)h;
    probe().controls++;
    return prm ? *static_cast<int32_t*>(prm) : 0;
}

int32_t releaseResult(uint32_t, void* data, void*) {
    Result* r = static_cast<Result*>(data);
    if (r->released.fetch_add(1) != 0) probe().doubleRelease++;
    probe().releases++;
    delete r;
    return 0;
}

int32_t algProcess(void* h, uint32_t startSlot, zvivs_sdk_metabuf_list_t* list, void*) {
    TestHandle* t = static_cast<TestHandle*>(h);
    Probe& p = probe();
    p.processCalls++;
    p.processedBufs += (int)list->count;
    if (p.slowMs) std::this_thread::sleep_for(std::chrono::milliseconds(p.slowMs));
    {
        std::lock_guard<std::mutex> g(p.m);
        p.batchSizes[list->count]++;
        p.slotOf[t ? t->algId : 0] = (int)startSlot;
        for (uint32_t i = 0; i < list->count; ++i) {
            p.order[t ? t->algId : 0].push_back(list->bufs[i]->frameId);
            p.frameSlots.push_back({list->bufs[i]->frameId, startSlot});
            p.frameElems[list->bufs[i]->frameId] = list->bufs[i]->elemCount;
        }
    }
    for (uint32_t i = 0; i < list->count; ++i) {
        zvivs_sdk_metabuf_elem_t& e = list->bufs[i]->elems[startSlot];
        e.algType = t ? t->algId : 1;
        e.borrowed = 0;
        e.data = new Result;
        e.user = nullptr;
        e.release = releaseResult;
        p.writes++;
    }
    return 0;
}

int32_t algFailProcess(void*, uint32_t, zvivs_sdk_metabuf_list_t* list, void*) {
    probe().processCalls++;
    probe().processedBufs += (int)list->count;
    return -5;
}

int32_t algPost(zvivs_sdk_metabuf_list_t* list) {
    probe().postedBufs += (int)list->count;
    return 0;
}

zvivs_sdk_alg_desc_t desc(uint32_t id, const char* name) {
    zvivs_sdk_alg_desc_t d;
    memset(&d, 0, sizeof(d));
    d.algId = id;
    snprintf(d.name, sizeof(d.name), "%s", name ? name : ("alg_" + std::to_string(id)).c_str());
    d.resCount = 1;
    d.Init = algInit;
    d.DeInit = algDeInit;
    d.Create = algCreate;
    d.Delete = algDelete;
    d.Control = algControl;
    d.Process = algProcess;
    return d;
}

zvivs_sdk_alg_attach_prm_t attach(int32_t linkMode, int32_t runFlags, int32_t prevAlgId) {
    zvivs_sdk_alg_attach_prm_t a;
    memset(&a, 0, sizeof(a));
    a.linkMode = linkMode;
    a.runFlags = runFlags;
    a.prevAlgId = prevAlgId;
    a.cpuId = -1;
    return a;
}

int32_t outCallback(void* chn, zvivs_sdk_metabuf_t* buf) {
    OutLog& o = outLog();
    std::lock_guard<std::mutex> g(o.m);
    if (buf->cloneFlag) o.clones++;
    if (!buf->cloneFlag) {
        o.frames[chn].push_back(buf->frameId);
        o.byCamera[{chn, buf->cameraId}].push_back(buf->frameId);
        o.total++;
    }
    return 0;
}

zvivs_sdk_container_init_t initRecord(const char* name) {
    zvivs_sdk_container_init_t r;
    memset(&r, 0, sizeof(r));
    snprintf(r.name, sizeof(r.name), "%s", name);
    r.bufFactorA = 4;
    r.bufFactorB = 4;
    r.debug = 1;
    r.poolThreads = 4;
    r.perCpuThreads = 1;
    r.outDataCb = outCallback;
    r.metabufMaxNum = ZVIVS_SDK_METABUF_MAX_BUFS;
    r.version = ZVIVS_SDK_CORE_VERSION;
    return r;
}

zvivs_sdk_frame_desc_t frame(uint32_t id, uint32_t camera, uint64_t skip0) {
    zvivs_sdk_frame_desc_t f;
    memset(&f, 0, sizeof(f));
    f.frameIdx = id;
    f.entryNum = 1;
    f.algMask0 = skip0;
    f.cameraId = camera;
    f.entries[0].type = 1;
    f.entries[0].data = nullptr;
    return f;
}

zvivs_sdk_chn_prm_t* chnRecord(void* handle,
                               const std::vector<std::pair<uint32_t, int32_t>>& algCams) {
    auto* r = new zvivs_sdk_chn_prm_t;
    memset(r, 0, sizeof(*r));
    r->chnHandle = handle;
    r->count = (int32_t)algCams.size();
    for (size_t i = 0; i < algCams.size(); ++i) {
        zvivs_sdk_chn_alg_t& e = r->entries[i];
        e.byteSize = sizeof(e);
        e.algId = algCams[i].first;
        e.cameraId = algCams[i].second;
        e.prevCameraId = -1;
        e.data = &e.algId;  // the create info names the algorithm
    }
    return r;
}

void* addCameraHandle(zvivs_sdk_container_ops_t* ops, void* chnHandle, uint32_t algId,
                      std::vector<int32_t> cams) {
    zvivs_sdk_cfg_bind_camera_t bind;
    memset(&bind, 0, sizeof(bind));
    bind.byteSize = 128;
    bind.cmd = ZVIVS_SDK_CONTAINER_CMD_BIND_CAMERA;
    bind.chnHandle = chnHandle;
    bind.cameraIds = cams.data();
    bind.cameraCount = (uint32_t)cams.size();
    bind.algId = algId;
    bind.op = 1;
    uint32_t id = algId;
    zvivs_sdk_cfg_add_algchl_t add;
    memset(&add, 0, sizeof(add));
    add.byteSize = sizeof(add);
    add.cmd = ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL;
    add.chnHandle = chnHandle;
    add.createPrm = &id;
    add.bindCamera = &bind;
    add.algId = algId;
    if (ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&add)) != 0) return nullptr;
    return add.algHandle;
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void LinksTest::SetUp() {
    probe().reset();
    std::lock_guard<std::mutex> g(outLog().m);
    outLog().frames.clear();
    outLog().byCamera.clear();
    outLog().total = 0;
    outLog().clones = 0;
}

void LinksTest::TearDown() {
    if (m_ops) {
        kvpos::LogCapture log;
        EXPECT_EQ(0, ZVIVS_SDK_Container_Destroy(m_ops));
        // The last container takes the whole framework and the OS layer down without leaks.
        EXPECT_FALSE(log.has("res leak")) << log.text();
        EXPECT_TRUE(log.has("Module Link Deinited!"));
        // Every algorithm a link attached, its own included, is taken down with the link.
        EXPECT_EQ(probe().inits.load(), probe().deinits.load());
    }
    m_ops = nullptr;
    for (auto* r : m_records) delete r;
    m_records.clear();
    EXPECT_EQ(0, probe().doubleRelease.load());
    EXPECT_EQ(probe().writes.load(), probe().releases.load())
        << "every result is released exactly once";
    EXPECT_EQ(probe().creates.load(), probe().deletes.load());
}

void scheduleByHandle(zvivs_sdk_container_ops_t* ops) {
    zvivs_sdk_cfg_schedule_t sched;
    memset(&sched, 0, sizeof(sched));
    sched.byteSize = sizeof(sched);
    sched.cmd = ZVIVS_SDK_CONTAINER_CMD_SET_SCHEDULE;
    sched.scheduleType = 1;
    ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&sched)));
}

zvivs_sdk_container_ops_t* LinksTest::makeDelayed(void* chnHandle, const zvivs_sdk_alg_desc_t& d1,
                                                  bool chained,
                                                  const zvivs_sdk_container_init_t& init) {
    zvivs_sdk_container_ops_t* ops = make(init);
    if (ops == nullptr) return nullptr;
    m_descs[0] = d1;
    m_descs[1] = desc(2);
    // A chain runs linked (mode 1), its second step behind algorithm 1; a lone one unlinked.
    auto a = attach(chained ? 1 : 0);
    int32_t rc = ops->AlgAttach(ops, &m_descs[0], &a);
    EXPECT_EQ(0, rc);
    if (rc != 0) return nullptr;
    std::vector<std::pair<uint32_t, int32_t>> algCams = {{1, -1}};
    if (chained) {
        auto b = attach(1, 0, 1);
        rc = ops->AlgAttach(ops, &m_descs[1], &b);
        EXPECT_EQ(0, rc);
        if (rc != 0) return nullptr;
        algCams.push_back({2, -1});
    }
    zvivs_sdk_chn_prm_t* r = record(chnHandle, algCams);
    for (size_t k = 0; k < algCams.size(); ++k) r->entries[k].delayCreate = 1;
    rc = ops->AddChannel(ops, r);
    EXPECT_EQ(0, rc);
    return rc == 0 ? ops : nullptr;
}

zvivs_sdk_container_ops_t* LinksTest::make(const zvivs_sdk_container_init_t& init) {
    zvivs_sdk_container_ops_t* ops = nullptr;
    EXPECT_EQ(0, ZVIVS_SDK_Container_Create(&init, &ops));
    m_ops = ops;
    return ops;
}

zvivs_sdk_chn_prm_t* LinksTest::record(void* handle,
                                       const std::vector<std::pair<uint32_t, int32_t>>& algCams) {
    zvivs_sdk_chn_prm_t* r = chnRecord(handle, algCams);
    m_records.push_back(r);
    return r;
}

}  // namespace kvlinks
