// The prompt manager's scoring of 1000 prompts for one object against an Eigen matrix-vector
// product over the same feature matrix (the scores alone), in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "plugins/ids/events/ClipPromptManager.h"

namespace {

constexpr int kPrompts = 1000, kDims = 768;

struct Prompts {
    Prompts() {
        std::mt19937 rng(7);
        std::normal_distribution<float> n;
        matrix.resize(kPrompts, kDims);
        for (int i = 0; i < kPrompts; ++i) {
            for (int k = 0; k < kDims; ++k) matrix(i, k) = n(rng);
            matrix.row(i).normalize();
        }
        object.resize(kDims);
        for (int k = 0; k < kDims; ++k) object(k) = n(rng);
        // The same prompts as a prompt file: 10 main types x 10 sub types x 10 prompts.
        path = "/tmp/kv_bench_prompts_" + std::to_string(::getpid()) + ".json";
        std::ofstream f(path);
        f << "{\"FeatureDim\": " << kDims << ", \"ObjTypeMap\": [";
        int row = 0;
        for (int m = 0; m < 10; ++m) {
            f << (m ? "," : "") << "{\"Key\": " << m + 1 << ", \"Label\": \"m" << m
              << "\", \"Attribute\": [{\"AttrName\": \"a\", \"AttrMap\": [";
            for (int s = 0; s < 10; ++s) {
                f << (s ? "," : "") << "{\"Key\": " << s << ", \"prompts\": [";
                for (int p = 0; p < 10; ++p) f << (p ? "," : "") << "\"p" << row + p << "\"";
                f << "], \"features\": [";
                for (int p = 0; p < 10; ++p, ++row) {
                    f << (p ? "," : "") << "[";
                    for (int k = 0; k < kDims; ++k) f << (k ? "," : "") << matrix(row, k);
                    f << "]";
                }
                f << "]}";
            }
            f << "]}]}";
        }
        f << "]}";
    }
    ~Prompts() { std::remove(path.c_str()); }
    Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> matrix;
    Eigen::VectorXf object;
    std::string path;
};

Prompts& prompts() {
    static Prompts p;
    return p;
}

void BM_ClipPromptManager_1000(benchmark::State& state) {
    ClipPromptManager m(prompts().path, 2);
    for (auto _ : state) {
        m.process(prompts().object.data(), 0, 0);
        benchmark::DoNotOptimize(m.topn_groups_.data());
    }
    // The scores must be the cosines the peer's product gives (the prompts are unit rows).
    const Eigen::VectorXf want = prompts().matrix * prompts().object / prompts().object.norm();
    for (int i = 0; i < kPrompts; ++i)
        if (std::abs(want(i) - m.scores_[static_cast<size_t>(i)]) > 1e-4f) {
            state.SkipWithError("scores differ from the matrix-vector product");
            return;
        }
}
BENCHMARK(BM_ClipPromptManager_1000);

void BM_Eigen_MatVec_1000(benchmark::State& state) {
    Eigen::VectorXf scores(kPrompts);
    for (auto _ : state) {
        scores.noalias() = prompts().matrix * prompts().object;
        benchmark::DoNotOptimize(scores.data());
    }
}
BENCHMARK(BM_Eigen_MatVec_1000);

}  // namespace
