// Image-retrieval record comparison (attributes and the 128-value appearance cosine of two person
// records) against an Eigen dot product of the same feature vectors.
#include <benchmark/benchmark.h>

#include <Eigen/Core>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
#include "plugins/common/zoo/zvivs_alg_cbir.h"

namespace {

cbir_feat_record_t personRecord(float phase) {
    cbir_feat_record_t r{};
    r.head.byte_size = 128;
    r.head.type = BALG_OC_ATTR_MAGIC_NUM_NVR;
    r.head.bold_type = 1;
    r.head.attr_num = 2;
    r.head.attr_type[0] = 0;
    r.head.attr_type[1] = 1;
    const float g[] = {3, 1, 0, 0.6f, 1, 0.3f, 2, 0.1f, 2, 1, 0, 0.8f, 1, 0.2f};
    std::memcpy(r.attr, g, sizeof g);
    r.feat_channel = 128;
    r.feat_version = 5;
    for (int i = 0; i < 128; ++i) r.feat[i] = std::sin(phase + 0.1f * i);
    return r;
}

void BM_Cbir_FeatMatch(benchmark::State& state) {
    const cbir_feat_record_t a = personRecord(0.0f), b = personRecord(0.3f);
    cbir_feat q{}, g{};
    cbir_parse_feat(reinterpret_cast<const uint8_t*>(&a), &q, -1);
    cbir_parse_feat(reinterpret_cast<const uint8_t*>(&b), &g, -1);
    float s = 0.0f;
    for (auto _ : state) {
        cbir_feat_match(&q, &g, &s, 0);
        benchmark::DoNotOptimize(s);
    }
    // Equal attributes score 100 and the score is the mean of that and 100 times the features'
    // cosine (the comparison rules the tests hold), the cosine as Eigen computes it below.
    const Eigen::Map<const Eigen::VectorXf> va(a.feat, 128), vb(b.feat, 128);
    const float want = 50.0f + 50.0f * va.dot(vb) / (va.norm() * vb.norm());
    kvbench::expect(state, std::abs(s - want) <= 1e-3f,
                    "score " + std::to_string(s) + ", from Eigen's cosine " + std::to_string(want));
}
BENCHMARK(BM_Cbir_FeatMatch);

void BM_Eigen_Cosine(benchmark::State& state) {
    const cbir_feat_record_t a = personRecord(0.0f), b = personRecord(0.3f);
    const Eigen::Map<const Eigen::VectorXf> va(a.feat, 128), vb(b.feat, 128);
    for (auto _ : state) {
        const float c = va.dot(vb) / (va.norm() * vb.norm());
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_Eigen_Cosine);

}  // namespace
