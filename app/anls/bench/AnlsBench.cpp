// One IVS result block (2 alerts of 10 objects with 36-box trajectories and 44 linked objects: 64
// objects) through the IVS intake and both delivery paths, against a plain loop that copies the
// same bytes (the block in, the packet and its records out).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/anls/PacketCopy.h"
#include "app/anls/ivs_service.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/workflow_ivs_result.h"
#include "bench/BenchCheck.h"

namespace {

std::vector<uint8_t> makeBody() {
    std::vector<uint8_t> s0(sizeof(IVS_RZT_HEADER) + 2 * sizeof(IVS_RZT_ALERT), 0);
    auto* hdr = reinterpret_cast<IVS_RZT_HEADER*>(s0.data());
    hdr->alertNum = 2;
    hdr->frmSeq = 7;
    hdr->nonRt = 1;
    for (int a = 0; a < 2; ++a) {
        auto* al = reinterpret_cast<IVS_RZT_ALERT*>(s0.data() + sizeof(IVS_RZT_HEADER) +
                                                    a * sizeof(IVS_RZT_ALERT));
        al->ruleId = static_cast<uint16_t>(a + 1);
        al->funcType = 2;
        al->cause = 0x28;
        al->objNum = 10;
        for (int k = 0; k < 10; ++k) {
            IVS_RZT_ALERT_OBJ& o = al->obj[k];
            o.id = static_cast<uint32_t>(a * 10 + k + 1);
            o.type = 1;
            o.cx = 500;
            o.cy = 500;
            o.width = 40;
            o.height = 80;
            o.trajNum = 36;
            for (int t = 0; t < 36; ++t) o.traj[t] = IVS_RZT_TRAJ_BOX{t, t, t + 10, t + 20};
        }
    }
    std::vector<uint8_t> s3(4 + 16 * 44, 0), s4(8 + 56 * 44, 0);
    uint32_t n = 44;
    std::memcpy(s3.data(), &n, 4);
    std::memcpy(s4.data(), &n, 4);
    for (uint32_t i = 0; i < n; ++i) {
        IVS_RZT_LINKED_EVENT e{1, 151, 1, 100 + i, 7};
        std::memcpy(s3.data() + 4 + 16 * i, &e, sizeof e);
        IVS_RZT_LINKED_OBJ o{};
        o.id = 100 + i;
        o.frmSeq = 7;
        o.moveState = 2;
        std::memcpy(s4.data() + 8 + 56 * i, &o, sizeof o);
    }
    std::vector<std::pair<uint16_t, const std::vector<uint8_t>*>> secs = {
        {0, &s0}, {3, &s3}, {4, &s4}};
    uint32_t size =
        IVF_fmmCalcSize(3) + static_cast<uint32_t>(s0.size() + s3.size() + s4.size()) + 64;
    std::vector<uint8_t> body(8 + size, 0);
    IVF_FMM_DESC d{body.data() + 8, size};
    IVF_FMM_HANDLE h;
    IVF_fmmCreate(&d, &h);
    IVF_FMM_AHDR_INFO ai{0, 0, 3};
    IVF_fmmAddAhdr(h, &ai);
    for (auto& s : secs) {
        void* mem = IVF_fmmGetShdrMem(h, static_cast<uint32_t>(s.second->size()));
        std::memcpy(mem, s.second->data(), s.second->size());
        IVF_FMM_SHDR_INFO si{s.first, mem, static_cast<uint32_t>(s.second->size())};
        IVF_fmmAddShdr(h, &si);
    }
    IVF_fmmDelete(h);
    uint32_t head[2] = {static_cast<uint32_t>(body.size()), 0};
    std::memcpy(body.data(), head, sizeof head);
    return body;
}

struct Service {
    VideoAnalyser* svc = nullptr;
    int node = 0;
    Service() {
        ANLS_SVC_PARAM param{0};
        ANLS_ivsVdsCreate(&node, reinterpret_cast<void**>(&svc), &param);
    }
    ~Service() {
        if (svc != nullptr) svc->release(svc);
    }
};

// The intake opens the block afresh each time (it writes its reader's control block).
void BM_IvsIntake(benchmark::State& state) {
    Service s;
    std::vector<uint8_t> body = makeBody(), work(body.size());
    int64_t failures = 0;
    for (auto _ : state) {
        std::memcpy(work.data(), body.data(), body.size());
        failures += ANLS_ivsVdsResult(s.svc, work.data()) != 0;
        benchmark::ClobberMemory();
    }
    kvbench::expect(state, failures == 0, std::to_string(failures) + " blocks refused");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_IvsIntake);

void BM_IvsIntakeRealTime(benchmark::State& state) {
    Service s;
    std::vector<uint8_t> body = makeBody(), work(body.size());
    VideoAnalysePacket p{};
    int64_t failures = 0;
    for (auto _ : state) {
        std::memcpy(work.data(), body.data(), body.size());
        failures += ANLS_ivsVdsResult(s.svc, work.data()) != 0;
        failures += s.svc->getPacket(s.svc, &p) != 0;
    }
    // The block's two alerts of ten objects and its linked objects reach the packet.
    kvbench::expect(state, failures == 0 && p.objectNum > 0 && p.eventNum > 0,
                    std::to_string(failures) + " calls failed, the packet holds " +
                        std::to_string(p.objectNum) + " objects and " + std::to_string(p.eventNum) +
                        " events");
    state.counters["objects"] = p.objectNum;
    state.counters["events"] = p.eventNum;
}
BENCHMARK(BM_IvsIntakeRealTime);

void BM_IvsIntakeNotRealTime(benchmark::State& state) {
    Service s;
    std::vector<uint8_t> body = makeBody(), work(body.size());
    std::vector<uint8_t> buf(262144);
    VideoAnalysePacket p{};
    uint32_t used = 0;
    int64_t failures = 0;
    for (auto _ : state) {
        std::memcpy(work.data(), body.data(), body.size());
        failures += ANLS_ivsVdsResult(s.svc, work.data()) != 0;
        failures += s.svc->getPacket(s.svc, &p) != 0;
        anls::CPacketCopier c(buf.data(), static_cast<uint32_t>(buf.size()), 392);
        c.copy(p, *reinterpret_cast<VideoAnalysePacket*>(buf.data() + 192), 0);
        used = c.used();
        benchmark::ClobberMemory();
    }
    // The copy holds the packet's objects and events.
    const auto& copy = *reinterpret_cast<const VideoAnalysePacket*>(buf.data() + 192);
    kvbench::expect(state,
                    failures == 0 && p.objectNum > 0 && copy.objectNum == p.objectNum &&
                        copy.eventNum == p.eventNum,
                    std::to_string(failures) + " calls failed, or the copy lost objects or events");
    state.counters["copyBytes"] = used;
}
BENCHMARK(BM_IvsIntakeNotRealTime);

// The peer: the same bytes moved by a plain loop, the block in and a packet's worth of records
// and trajectories out, with no decoding.
void BM_PlainCopy(benchmark::State& state) {
    std::vector<uint8_t> body = makeBody(), work(body.size());
    const size_t out = (64 * 168 + 66 * 136 + 64 * 128 + 20 * 36 * 16 + 200) / 8;
    std::vector<uint64_t> src(out, 1), dst(out), buf(262144 / 8);
    for (auto _ : state) {
        std::memcpy(work.data(), body.data(), body.size());
        const uint64_t* s = src.data();
        uint64_t* d = dst.data();
        for (size_t i = 0; i < out; ++i) d[i] = s[i];  // the service's arrays
        std::memcpy(buf.data(), dst.data(), out * 8);  // the not-real-time copy
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (body.size() + 8 * out)));
}
BENCHMARK(BM_PlainCopy);

}  // namespace
