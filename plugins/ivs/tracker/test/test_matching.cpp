// The matching matrix and its iterated mutual-best solver, in the CPU and the operator-framework
// form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "plugins/ivs/tracker/src/mot_matching.h"
#include "plugins/ivs/tracker/test/mot_scene.h"

namespace zvmot {
namespace {

class MotMatching : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        buf_.assign(1 << 22, 0);
        MOT_MemPoolInit(&pool_, buf_.data(), static_cast<int64_t>(buf_.size()));
        static const uint8_t kPlatform[112] = {112};
        m_ = MatchingMatrixCreate(kPlatform, 8, 8, &pool_, GetParam());
        ASSERT_NE(nullptr, m_);
    }
    void TearDown() override { EXPECT_EQ(0, MatchingMatrixDestory(m_)); }
    void fill(std::initializer_list<std::initializer_list<float>> rows) {
        MatchingMatrixReset(m_);
        int r = 0;
        for (auto& row : rows) {
            int c = 0;
            for (float v : row) mm_cell(m_, r, c++) = v;
            ++r;
        }
    }
    std::vector<uint8_t> buf_;
    MOT_MemPool pool_;
    mot_matching_matrix_t* m_ = nullptr;
};

TEST_P(MotMatching, mutualBestRounds) {
    fill({{0.9f, 0.8f}, {0.85f, 0.1f}});
    MatchingMatrixWBSolved(m_, 2, 2, 0, 0, 0.5f);
    EXPECT_EQ(1, m_->row_match[0]);
    EXPECT_FLOAT_EQ(0.9f, m_->row_value[0]);
    EXPECT_EQ(0, m_->row_match[1]);
    EXPECT_EQ(0, m_->col_match[1]);
    fill({{0.9f, 0.6f}, {0.8f, 0.7f}});
    MatchingMatrixWBSolved(m_, 2, 2, 0, 0, 0.5f);
    EXPECT_EQ(1, m_->row_match[0]);
    EXPECT_EQ(2, m_->row_match[1]);
    EXPECT_FLOAT_EQ(0.7f, m_->col_value[1]);
    MatchingMatrixReset(m_);
    MatchingMatrixWBSolved(m_, 8, 8, 0, 0, 0.5f);  // nothing filled: nothing fixed
    for (int r = 0; r < 8; ++r) EXPECT_EQ(0, m_->row_match[r]);
    MatchingMatrixWBSolved(m_, 0, 8, 0, 0, 0.5f);
}

TEST_P(MotMatching, thresholdEqualityDiffersBetweenTheForms) {
    fill({{0.5f}});
    MatchingMatrixWBSolved(m_, 1, 1, 0, 0, 0.5f);
    EXPECT_EQ(GetParam() ? 1 : 0, m_->row_match[0]);
}

TEST_P(MotMatching, runningMode4KeepsSecondPartners) {
    fill({{0.9f, 0.7f}, {0.8f, 0.2f}});
    MatchingMatrixWBSolved(m_, 2, 2, 0, 4, 0.5f);
    EXPECT_EQ(1, m_->row_records[0].best);
    EXPECT_EQ(2, m_->row_records[0].second);
    EXPECT_FLOAT_EQ(0.7f, m_->row_records[0].second_value);
    EXPECT_EQ(2, m_->col_records[0].second);
    EXPECT_FLOAT_EQ(0.8f, m_->col_records[0].second_value);
}

TEST_P(MotMatching, agreesWithTheOtherFormOnRandomTables) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<uint8_t> buf(1 << 22);
    MOT_MemPool pool;
    MOT_MemPoolInit(&pool, buf.data(), static_cast<int64_t>(buf.size()));
    static const uint8_t kPlatform[112] = {112};
    mot_matching_matrix_t* other = MatchingMatrixCreate(kPlatform, 8, 8, &pool, GetParam() ? 0 : 1);
    ASSERT_NE(nullptr, other);
    for (int round = 0; round < 50; ++round) {
        MatchingMatrixReset(m_);
        MatchingMatrixReset(other);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) mm_cell(m_, r, c) = mm_cell(other, r, c) = u(rng);
        MatchingMatrixWBSolved(m_, 8, 8, 0, 0, 0.3f);
        MatchingMatrixWBSolved(other, 8, 8, 0, 0, 0.3f);
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(m_->row_match[r], other->row_match[r]) << round << " " << r;
    }
    EXPECT_EQ(0, MatchingMatrixDestory(other));
}

TEST(MotMatchingCpu, otherModesMatchNothing) {
    std::vector<uint8_t> buf(1 << 16);
    MOT_MemPool pool;
    MOT_MemPoolInit(&pool, buf.data(), static_cast<int64_t>(buf.size()));
    mot_matching_matrix_t* m = MatchingMatrixCreate(nullptr, 2, 2, &pool, 0);
    ASSERT_NE(nullptr, m);
    mm_cell(m, 0, 0) = 0.9f;
    MatchingMatrixWBSolved(m, 2, 2, 5, 0, 0.1f);
    EXPECT_EQ(0, m->row_match[0]);
    MatchingMatrixReset(m);
    mm_cell(m, 0, 0) = 0.2f;
    mm_cell(m, 0, 1) = 0.05f;
    MatchingMatrixMutualBest(m, 1, 2, 1, 1.0f);  // distances: the smaller wins
    EXPECT_EQ(2, m->row_match[0]);
    EXPECT_EQ(nullptr, MatchingMatrixCreate(nullptr, 600, 600, &pool, 0));  // does not fit: refused
}

// The rounds without records against the rounds that keep them (the vote marks walked cell by
// cell): the same pairs and values, on sparse tables of association's shape with ties, absent cells
// and both modes, in blocks small and large.
TEST(MotMatchingCpu, roundsWithoutRecordsPairAsTheRecordedRounds) {
    std::mt19937 rng(11);
    std::vector<uint8_t> buf(1 << 23);
    MOT_MemPool pool;
    MOT_MemPoolInit(&pool, buf.data(), static_cast<int64_t>(buf.size()));
    mot_matching_matrix_t* plain = MatchingMatrixCreate(nullptr, 128, 128, &pool, 0);
    mot_matching_matrix_t* kept = MatchingMatrixCreate(nullptr, 128, 128, &pool, 0);
    ASSERT_TRUE(plain && kept);
    int pairs = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int rows = 1 + static_cast<int>(rng() % 128),
                  cols = 1 + static_cast<int>(rng() % 128);
        const int mode = static_cast<int>(rng() % 2);
        const int density = 1 + static_cast<int>(rng() % 60);  // per cent of cells written
        MatchingMatrixReset(plain);
        MatchingMatrixReset(kept);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                if (static_cast<int>(rng() % 100) >= density) continue;
                // coarse values, so that ties are common; 0 as the gating's refusal
                const float v = static_cast<float>(rng() % 11) / 10.0f;
                mm_cell(plain, r, c) = mm_cell(kept, r, c) = v;
            }
        const float thr = mode == 0 ? 0.3f : 0.7f;
        MatchingMatrixWBSolved(plain, rows, cols, mode, 0, thr);
        MatchingMatrixWBSolved(kept, rows, cols, mode, 4, thr);
        for (int r = 0; r < rows; ++r) {
            ASSERT_EQ(kept->row_match[r], plain->row_match[r]) << "trial " << trial << " row " << r;
            ASSERT_EQ(kept->row_value[r], plain->row_value[r]) << "trial " << trial << " row " << r;
            pairs += plain->row_match[r] != 0;
        }
        for (int c = 0; c < cols; ++c)
            ASSERT_EQ(kept->col_match[c], plain->col_match[c]) << "trial " << trial << " col " << c;
    }
    EXPECT_GT(pairs, 1000);
    EXPECT_EQ(0, MatchingMatrixDestory(plain));
    EXPECT_EQ(0, MatchingMatrixDestory(kept));
}

// The benchmark's table (600 x 600, every cell a candidate): both forms pair as the CPU rounds
// that keep records, which is what the benchmark checks its timed solves against.
TEST(MotMatchingCpu, bothFormsPairTheBenchmarksTableAsTheRecordedRounds) {
    constexpr int kSide = 600;
    const std::vector<float> table = mottest::solverTable(kSide);
    std::vector<uint8_t> buf(MatchingMatrixCalcMem(kSide, kSide, 1) +
                             2 * MatchingMatrixCalcMem(kSide, kSide, 0) + 8192);
    MOT_MemPool pool;
    MOT_MemPoolInit(&pool, buf.data(), static_cast<int64_t>(buf.size()));
    static const uint8_t kPlatform[112] = {112};
    mot_matching_matrix_t* kept = MatchingMatrixCreate(kPlatform, kSide, kSide, &pool, 0);
    ASSERT_NE(nullptr, kept);
    MatchingMatrixReset(kept);
    std::copy(table.begin(), table.end(), kept->cost);
    MatchingMatrixWBSolved(kept, kSide, kSide, 0, 4, 0.1f);
    for (int zvop : {0, 1}) {
        mot_matching_matrix_t* m = MatchingMatrixCreate(kPlatform, kSide, kSide, &pool, zvop);
        ASSERT_NE(nullptr, m);
        MatchingMatrixReset(m);
        std::copy(table.begin(), table.end(), m->cost);
        MatchingMatrixWBSolved(m, kSide, kSide, 0, 0, 0.1f);
        int pairs = 0;
        for (int r = 0; r < kSide; ++r) {
            ASSERT_EQ(kept->row_match[r], m->row_match[r]) << "form " << zvop << " row " << r;
            ASSERT_EQ(kept->row_value[r], m->row_value[r]) << "form " << zvop << " row " << r;
            pairs += m->row_match[r] != 0;
        }
        EXPECT_EQ(kSide, pairs);
        EXPECT_EQ(0, MatchingMatrixDestory(m));
    }
    EXPECT_EQ(0, MatchingMatrixDestory(kept));
}

INSTANTIATE_TEST_SUITE_P(Forms, MotMatching, ::testing::Values(0, 1));

}  // namespace
}  // namespace zvmot
