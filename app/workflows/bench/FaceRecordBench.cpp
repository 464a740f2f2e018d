// The face result record of one plug-in result (eight faces, each with detection, pose, quality,
// attributes and a 1024-byte feature): the workflow's record builder against a plain loop that
// writes the same head and face bytes straight from the objects, without the attribute dispatch.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/workflows/workflow_fd.h"
#include "platform/algplugins/zvivs_face.h"

namespace {

constexpr int kFaces = 8;
constexpr uint32_t kHead = 144, kFace = 1908;

struct Result {
    zvivs_vds_result_t rec{};
    zvivs_pub_obj_info_t objs[kFaces]{};
    zvivs_face_attr_detect_t det[kFaces]{};
    zvivs_face_attr_pose_t pose[kFaces]{};
    zvivs_face_attr_quality_t quality[kFaces]{};
    zvivs_face_attr_props_t props[kFaces]{};
    zvivs_attr_feature_t feat[kFaces]{};
    uint8_t bytes[kFaces][ZVIVS_FACE_FEATURE_LEN];

    Result() {
        for (int k = 0; k < kFaces; ++k) {
            zvivs_pub_obj_info_t& o = objs[k];
            o.byte_size = sizeof o, o.id = 10 + k, o.type = 6, o.state = 2;
            o.rect[0] = static_cast<int16_t>(100 * k), o.rect[1] = 100;
            o.rect[2] = static_cast<int16_t>(100 * k + 60), o.rect[3] = 180;
            det[k].attrType = ZVIVS_FACE_ATTR_DETECT, det[k].state = 2, det[k].confidence = 90;
            pose[k].attrType = ZVIVS_FACE_ATTR_POSE, pose[k].yaw = -12;
            quality[k].attrType = ZVIVS_FACE_ATTR_QUALITY, quality[k].quality = 70;
            props[k].attrType = ZVIVS_FACE_ATTR_PROPS, props[k].age = 30, props[k].gender = 1;
            props[k].score = 40;
            std::memset(bytes[k], k, sizeof bytes[k]);
            feat[k].attrType = ZVIVS_FACE_ATTR_FEATURE, feat[k].feature = bytes[k];
            feat[k].length = ZVIVS_FACE_FEATURE_LEN;
            zvivs_obj_attr_t* attrs[] = {reinterpret_cast<zvivs_obj_attr_t*>(&det[k]),
                                         reinterpret_cast<zvivs_obj_attr_t*>(&pose[k]),
                                         reinterpret_cast<zvivs_obj_attr_t*>(&quality[k]),
                                         reinterpret_cast<zvivs_obj_attr_t*>(&props[k]),
                                         reinterpret_cast<zvivs_obj_attr_t*>(&feat[k])};
            o.attr_num = 5;
            for (int i = 0; i < 5; ++i) o.attr_data[i] = attrs[i];
        }
        rec.obj_nr = kFaces, rec.obj_ptr = objs;
    }
};

void put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// The same head and face bytes, each field written from the object that holds it.
uint32_t plainRecord(const Result& r, uint8_t* out) {
    std::memset(out, 0, kHead);
    for (int k = 0; k < kFaces; ++k) {
        uint8_t* f = out + kHead + kFace * k;
        std::memset(f, 0, kFace);
        const zvivs_pub_obj_info_t& o = r.objs[k];
        put32(f, 1), put32(f + 4, o.id);
        put32(f + 8, static_cast<uint32_t>(o.rect[0])),
            put32(f + 12, static_cast<uint32_t>(o.rect[1]));
        put32(f + 16, static_cast<uint32_t>(o.rect[2] - o.rect[0]));
        put32(f + 20, static_cast<uint32_t>(o.rect[3] - o.rect[1]));
        put32(f + 32,
              static_cast<uint32_t>(r.props[k].age) | 1u << 8 | 1u << 12 | 1u << 20 | 1u << 25);
        put32(f + 36, 1u | 1u << 8 | 1u << 12 | 1u << 16 | 1u << 20 | 41u << 24);
        f[164] = 12;
        put32(f + 168, static_cast<uint32_t>(r.quality[k].quality));
        uint16_t len = ZVIVS_FACE_FEATURE_LEN;
        std::memcpy(f + 178, &len, 2);
        std::memcpy(f + 180, r.bytes[k], ZVIVS_FACE_FEATURE_LEN);
        f[1340] = 90, f[1904] = 1;
    }
    put32(out, kFace * kFaces), put32(out + 8, kFaces);
    out[59] = 1;
    return kHead + kFace * kFaces;
}

void BM_FaceRecord_Workflow(benchmark::State& state) {
    Result r;
    void* ctx = WKFL_fdRecordCtx(32);
    std::vector<uint8_t> out(32 * 1956 + 2000);
    if (WKFL_fdRecordOf(ctx, &r.rec, out.data(), static_cast<uint32_t>(out.size())) !=
        144 + 1908 * kFaces)
        state.SkipWithError("record of another length");
    for (auto _ : state) {
        uint32_t n = WKFL_fdRecordOf(ctx, &r.rec, out.data(), static_cast<uint32_t>(out.size()));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    WKFL_fdRecordFree(ctx);
}
BENCHMARK(BM_FaceRecord_Workflow);

void BM_FaceRecord_PlainLoop(benchmark::State& state) {
    Result r;
    std::vector<uint8_t> out(32 * 1956 + 2000);
    for (auto _ : state) {
        uint32_t n = plainRecord(r, out.data());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FaceRecord_PlainLoop);

}  // namespace
