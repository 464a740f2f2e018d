// Separate engines on separate graphs run on separate threads, each with its own context copy
// and workspace; only the log module and the factory's rows are shared.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/nn/test/TestNodes.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace {

class Nn_Threads : public nntest::NnTest {};

// The log lines of both threads, collected under a lock.
class LockedLog {
public:
    LockedLog() {
        alg_log_writer_t hook{&LockedLog::write, this};
        alg_log_set_output(&hook);
    }
    ~LockedLog() { alg_log_set_output(nullptr); }
    std::string text() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_text;
    }

private:
    static int write(void* user, int, const char* format, va_list* args) {
        char buf[8192];
        va_list copy;
        va_copy(copy, *args);
        const int n = std::vsnprintf(buf, sizeof buf, format, copy);
        va_end(copy);
        LockedLog* self = static_cast<LockedLog*>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_text += buf;
        return n;
    }
    std::mutex m_lock;
    std::string m_text;
};

// One engine's whole life on the calling thread; the number of runs that gave the expected score
// (on the NPU 128 times the picture's value less 9; the CPU chain's inference node writes its run
// count into its four outputs).
int engineLife(const char* package, uint8_t value, int runs) {
    const bool cpu = std::string(package) == "chain_cpu.nnx";
    zvivs_platform_config_t cfg{};
    cfg.byte_size = sizeof cfg;
    cfg.platform_type = 75;
    zvop_ctx_t ctx = nullptr;
    zvop_graph_t graph = nullptr;
    zvop_engine_t engine = nullptr;
    zvop_image_t pic = nullptr;
    int good = 0;
    if (ZVOP_NNX_Ctx_Create(&ctx, &cfg) == 0 &&
        ZVOP_NNX_Graph_Create(&graph, nntest::packagePath(package).c_str(),
                              nntest::modelKey().c_str()) == 0 &&
        ZVOP_NNX_Engine_Create(&engine, graph, ctx) == 0 &&
        ZVOP_Image_Create(&pic, 16, 8, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0) == 0) {
        zvop_matrix_t plane = ZVOP_Image_GetMatrix(pic, 0);
        ZVOP_Matrix_Write(plane);
        for (int r = 0; r < 8; ++r) std::memset(ZVOP_Matrix_Ptr(plane, r, 0), value, 16);
        for (int k = 0; k < runs; ++k) {
            int32_t type = 0;
            zvop_matrix_t score = nullptr;
            if (ZVOP_NNX_Engine_SetInputImg(engine, "data", &pic, 1) != 0 ||
                ZVOP_NNX_Engine_Run(engine) != 0 ||
                ZVOP_NNX_Engine_GetResult(engine, "score", &type, &score) != 0)
                break;
            ZVOP_Matrix_Read(score);
            const float expected = cpu ? 4.0f * static_cast<float>(k + 1) : 128.0f * (value - 9);
            if (*static_cast<float*>(ZVOP_Matrix_Ptr2(score, nullptr)) == expected) ++good;
        }
    }
    if (engine) ZVOP_NNX_Engine_Destroy(engine);
    if (graph) ZVOP_NNX_Graph_Destroy(graph);
    if (ctx) ZVOP_NNX_Ctx_Destroy(ctx);
    if (pic) ZVOP_Image_Destroy(pic);
    return good;
}

}  // namespace

TEST_F(Nn_Threads, twoEnginesOnTwoThreads) {
    nntest::TestRows rows;
    LockedLog log;
    std::atomic<int> a{0}, b{0};
    std::thread first([&] { a = engineLife("chain_cpu.nnx", 29, 50); });
    std::thread second([&] { b = engineLife("chain_cpu.nnx", 49, 50); });
    first.join();
    second.join();
    EXPECT_EQ(a.load(), 50) << log.text();
    EXPECT_EQ(b.load(), 50);
}

// The same with the inference on the NPU stand-in.
TEST_F(Nn_Threads, twoNpuEnginesOnTwoThreads) {
    nntest::TestRows rows;
    LockedLog log;
    std::atomic<int> a{0}, b{0};
    std::thread first([&] { a = engineLife("chain.nnx", 29, 20); });
    std::thread second([&] { b = engineLife("chain2.nnx", 49, 20); });
    first.join();
    second.join();
    EXPECT_EQ(a.load(), 20) << log.text();
    EXPECT_EQ(b.load(), 20);
}
