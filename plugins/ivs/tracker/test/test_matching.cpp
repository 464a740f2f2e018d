// The matching matrix and its iterated mutual-best solver, in the CPU and the operator-framework
// form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_utils_mem.h"

#include "plugins/ivs/tracker/src/mot_matching.h"
#include "plugins/ivs/tracker/test/mot_scene.h"

namespace zvmot {
namespace {

std::string g_logText;

int appendLog(void*, int, const char* format, va_list* args) {
    char buf[1024];
    va_list copy;
    va_copy(copy, *args);
    std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    g_logText += buf;
    return 0;
}

// The tracker's log lines at every level while it lives.
class LogCapture {
public:
    LogCapture() : level_(alg_log_get_level("mot")) {
        alg_log_set_level("mot", 5);
        g_logText.clear();
        hook_ = {&appendLog, nullptr};
        alg_log_set_output(&hook_);
    }
    ~LogCapture() {
        alg_log_set_output(nullptr);
        alg_log_set_level("mot", level_);
    }
    int count(const std::string& text) const {
        int n = 0;
        for (size_t at = g_logText.find(text); at != std::string::npos;
             at = g_logText.find(text, at + 1))
            ++n;
        return n;
    }

private:
    int32_t level_;
    alg_log_writer_t hook_;
};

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
    for (int mode : {0, 1}) {
        fill({{0.5f}});
        MatchingMatrixWBSolved(m_, 1, 1, mode, 0, 0.5f);
        EXPECT_EQ(GetParam() ? 1 : 0, m_->row_match[0]) << mode;
    }
}

// Two rows with the same best value for one column: the first takes it, the other stays open and
// the column keeps its one partner.
TEST_P(MotMatching, aTieGivesTheColumnToTheFirstRow) {
    fill({{0.9f}, {0.9f}});
    MatchingMatrixWBSolved(m_, 2, 1, 0, 0, 0.5f);
    EXPECT_EQ(1, m_->row_match[0]);
    EXPECT_EQ(0, m_->row_match[1]);
    EXPECT_EQ(1, m_->col_match[0]);
}

TEST_P(MotMatching, runningMode4KeepsSecondPartners) {
    fill({{0.9f, 0.7f}, {0.8f, 0.2f}});
    MatchingMatrixWBSolved(m_, 2, 2, 0, 4, 0.5f);
    EXPECT_EQ(1, m_->row_records[0].best);
    EXPECT_EQ(2, m_->row_records[0].second);
    EXPECT_FLOAT_EQ(0.7f, m_->row_records[0].second_value);
    EXPECT_EQ(2, m_->col_records[0].second);
    EXPECT_FLOAT_EQ(0.8f, m_->col_records[0].second_value);
    // The pair's value is on both sides with the records as without them.
    EXPECT_EQ(1, m_->row_match[0]);
    EXPECT_EQ(1, m_->col_match[0]);
    EXPECT_FLOAT_EQ(0.9f, m_->row_value[0]);
    EXPECT_FLOAT_EQ(0.9f, m_->col_value[0]);
}

// A competitor below the threshold is no second partner, of a row or of a column.
TEST_P(MotMatching, runningMode4SecondsStayAboveTheThreshold) {
    fill({{0.9f, 0.3f}, {0.3f, 0.1f}});
    MatchingMatrixWBSolved(m_, 2, 2, 0, 4, 0.5f);
    EXPECT_EQ(1, m_->row_records[0].best);
    EXPECT_EQ(0, m_->row_records[0].second);
    EXPECT_EQ(0, m_->row_records[0].second_flag);
    EXPECT_EQ(1, m_->col_records[0].best);
    EXPECT_EQ(0, m_->col_records[0].second);
    EXPECT_EQ(0, m_->col_records[0].second_flag);
}

// A block asked for beyond the capacity is cut to it: the rows and columns past it are not read
// (a column index past the capacity would read the next row's cells).
TEST_P(MotMatching, aBlockBeyondTheCapacityIsCutToIt) {
    fill({{0.6f, 0.0f}, {0.9f, 0.95f}});
    MatchingMatrixWBSolved(m_, 2, 20, 0, 0, 0.5f);
    EXPECT_EQ(1, m_->row_match[0]);
    EXPECT_EQ(2, m_->row_match[1]);
    EXPECT_FLOAT_EQ(0.6f, m_->row_value[0]);
    fill({{0.6f, 0.0f}, {0.9f, 0.95f}});
    MatchingMatrixWBSolved(m_, 20, 2, 0, 4, 0.5f);
    EXPECT_EQ(1, m_->row_match[0]);
    EXPECT_EQ(2, m_->row_match[1]);
    for (int r = 2; r < 8; ++r) EXPECT_EQ(0, m_->row_match[r]) << r;
}

// Of two competitors with the same value the first stays the second partner, for a row and for a
// column alike.
TEST_P(MotMatching, runningMode4TiedCompetitorsKeepTheFirstAsSecond) {
    fill({{0.9f, 0.7f, 0.7f}, {0.1f, 0.2f, 0.3f}});
    MatchingMatrixWBSolved(m_, 2, 3, 0, 4, 0.5f);
    EXPECT_EQ(1, m_->row_records[0].best);
    EXPECT_EQ(2, m_->row_records[0].second);
    EXPECT_FLOAT_EQ(0.7f, m_->row_records[0].second_value);
    fill({{0.9f, 0.1f}, {0.7f, 0.2f}, {0.7f, 0.3f}});
    MatchingMatrixWBSolved(m_, 3, 2, 0, 4, 0.5f);
    EXPECT_EQ(1, m_->col_records[0].best);
    EXPECT_EQ(2, m_->col_records[0].second);
    EXPECT_FLOAT_EQ(0.7f, m_->col_records[0].second_value);
}

// Only the low byte of the running mode is read: 260 keeps the records as 4 does, 1024 keeps none.
TEST_P(MotMatching, onlyTheRunningModesLowByteTurnsOnTheRecords) {
    const struct {
        int32_t running_mode;
        int16_t best;
    } rows[] = {{4, 1}, {260, 1}, {1024, 0}, {5, 0}};
    for (const auto& r : rows) {
        fill({{0.9f, 0.7f}, {0.8f, 0.2f}});
        MatchingMatrixWBSolved(m_, 2, 2, 0, r.running_mode, 0.5f);
        EXPECT_EQ(1, m_->row_match[0]) << r.running_mode;
        EXPECT_EQ(r.best, m_->row_records[0].best) << r.running_mode;
        EXPECT_EQ(r.best, m_->col_records[0].best) << r.running_mode;
    }
    // The mutual-best solver never keeps them.
    fill({{0.9f, 0.7f}, {0.8f, 0.2f}});
    MatchingMatrixMutualBest(m_, 2, 2, 0, 0.5f);
    EXPECT_EQ(1, m_->row_match[0]);
    EXPECT_EQ(0, m_->row_records[0].best);
    EXPECT_EQ(0, m_->row_records[0].second);
    EXPECT_EQ(0, m_->col_records[0].second);
}

// A second is a competitor that chose the line: a row that voted for another column, however high
// its value in this one, is no column's second, nor a column that chose another row a row's second.
TEST_P(MotMatching, runningMode4SecondsAreOnlyCompetitorsThatChoseTheLine) {
    fill({{0.9f, 0.6f}, {0.7f, 0.95f}});
    MatchingMatrixWBSolved(m_, 2, 2, 0, 4, 0.5f);
    EXPECT_EQ(1, m_->row_match[0]);
    EXPECT_EQ(2, m_->row_match[1]);
    for (const mot_match_record_t* rec :
         {&m_->row_records[0], &m_->row_records[1], &m_->col_records[0], &m_->col_records[1]}) {
        EXPECT_EQ(1, rec->best_flag);
        EXPECT_EQ(0, rec->second_flag);
        EXPECT_EQ(0, rec->second);
    }
    // A competitor that is no candidate (not above the threshold) is no second either.
    fill({{0.9f, 0.3f}, {0.1f, 0.2f}});
    MatchingMatrixWBSolved(m_, 2, 2, 0, 4, 0.5f);
    EXPECT_EQ(1, m_->row_match[0]);
    EXPECT_EQ(0, m_->row_records[0].second_flag);
    EXPECT_EQ(0, m_->col_records[0].second_flag);
}

// Both records of a won pair are flagged, and so is a competitor taken as a second.
TEST_P(MotMatching, runningMode4FlagsTheEntriesItSets) {
    fill({{0.9f, 0.7f}, {0.8f, 0.2f}});
    MatchingMatrixWBSolved(m_, 2, 2, 0, 4, 0.5f);
    for (const mot_match_record_t* rec : {&m_->row_records[0], &m_->col_records[0]}) {
        EXPECT_EQ(1, rec->best_flag);
        EXPECT_FLOAT_EQ(0.9f, rec->best_value);
        EXPECT_EQ(1, rec->second_flag);
    }
    EXPECT_EQ(1, m_->col_records[0].best);
    // Row 1 and column 1 won nothing: their records stay empty.
    EXPECT_EQ(0, m_->row_records[1].best_flag);
    EXPECT_EQ(0, m_->col_records[1].best_flag);
    EXPECT_EQ(0, m_->col_records[1].second_flag);
}

// A reset after a solve in running mode 4 leaves nothing of it: every cell of the capacity is
// absent again (the struck-out lines and a cell written outside the solved block included), and no
// pair, value or record is left.
TEST_P(MotMatching, resetAfterASolveLeavesNothingOfIt) {
    fill({{0.9f, 0.7f, 0.6f}, {0.8f, 0.2f, 0.95f}});
    mm_cell(m_, 6, 7) = 0.3f;
    MatchingMatrixWBSolved(m_, 2, 3, 0, 4, 0.5f);
    ASSERT_EQ(1, m_->row_match[0]);
    ASSERT_EQ(3, m_->row_match[1]);
    MatchingMatrixReset(m_);
    for (int i = 0; i < 64; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &m_->cost[i], 4);
        EXPECT_EQ(0xCDCDCDCDu, bits) << "cell " << i;
    }
    const mot_match_record_t empty{};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(0, m_->row_match[i]);
        EXPECT_EQ(0, m_->col_match[i]);
        EXPECT_EQ(0.0f, m_->row_value[i]);
        EXPECT_EQ(0.0f, m_->col_value[i]);
        EXPECT_EQ(0, std::memcmp(&empty, &m_->row_records[i], sizeof empty)) << "row " << i;
        EXPECT_EQ(0, std::memcmp(&empty, &m_->col_records[i], sizeof empty)) << "column " << i;
    }
    // A block narrower than the capacity is put back row by row, struck cells included.
    fill({{0.9f, 0.7f}, {0.8f, 0.6f}});
    MatchingMatrixWBSolved(m_, 2, 2, 0, 0, 0.5f);
    ASSERT_EQ(1, m_->row_match[0]);
    MatchingMatrixReset(m_);
    for (int i = 0; i < 64; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &m_->cost[i], 4);
        EXPECT_EQ(0xCDCDCDCDu, bits) << "cell " << i << " of the narrow block";
    }
}

// The reduce form announces every solve, one without rows included; the CPU form and the
// mutual-best solver (always on the CPU, so a value equal to the threshold is refused) say nothing.
TEST_P(MotMatching, onlyTheReduceFormAnnouncesItsSolves) {
    const std::string line = "[MatchingMatrixWBSolved] use_zvop_matrix to optimize cost-time \n";
    for (int rows : {0, 2}) {
        fill({{0.9f, 0.1f}, {0.1f, 0.9f}});
        LogCapture log;
        MatchingMatrixWBSolved(m_, rows, 2, 0, 0, 0.5f);
        EXPECT_EQ(GetParam() ? 1 : 0, log.count(line)) << rows << " rows";
        EXPECT_EQ(rows == 2 ? 2 : 0, m_->row_match[1]) << rows << " rows";
    }
    fill({{0.5f, 0.1f}, {0.1f, 0.9f}});
    LogCapture log;
    MatchingMatrixMutualBest(m_, 2, 2, 0, 0.5f);
    EXPECT_EQ(0, log.count(line));
    EXPECT_EQ(0, m_->row_match[0]);
    EXPECT_EQ(2, m_->row_match[1]);
}

// Distances: the CPU rounds still pair mutual bests, the reduce form lets each row in turn take its
// nearest column while it is free, without asking the column; the struck-out cells (-1) then stay
// the nearest, so a row that lost its column finds no other.
TEST_P(MotMatching, distancesPairMutualBestsOnlyInTheCpuForm) {
    fill({{0.2f, 0.9f}, {0.1f, 0.8f}});
    MatchingMatrixWBSolved(m_, 2, 2, 1, 0, 1.0f);
    if (GetParam()) {
        EXPECT_EQ(1, m_->row_match[0]);
        EXPECT_FLOAT_EQ(0.2f, m_->row_value[0]);
        EXPECT_EQ(0, m_->row_match[1]);
        EXPECT_EQ(0, m_->col_match[1]);
    } else {
        EXPECT_EQ(2, m_->row_match[0]);
        EXPECT_EQ(1, m_->row_match[1]);
        EXPECT_FLOAT_EQ(0.1f, m_->col_value[0]);
    }
    fill({{1.5f, 1.2f}});  // every distance beyond the threshold
    MatchingMatrixWBSolved(m_, 1, 2, 1, 0, 1.0f);
    EXPECT_EQ(0, m_->row_match[0]);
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

// The reduce form keeps one tracked memory handle of its own, which its destruction deletes; the
// CPU form has none.
TEST_P(MotMatching, destructionDeletesTheMemoryHandleOfTheReduceForm) {
    const auto handles = [] {
        uint32_t n = 0;
        ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
        std::vector<ZVIVS_SDK_Utils_MemStat> all(n);
        ZVIVS_SDK_Utils_Mem_GetDebugStats(all.data(), &n);
        int32_t mine = 0, untracked = 0;
        for (uint32_t i = 0; i < n && i < all.size(); ++i)
            if (all[i].name && std::strcmp(all[i].name, "mot_zvop_maxtirx") == 0) {
                ++mine;
                untracked += all[i].track != 1;
            }
        return std::make_pair(mine, untracked);
    };
    const auto before = handles();
    static const uint8_t kPlatform[112] = {112};
    mot_matching_matrix_t* other = MatchingMatrixCreate(kPlatform, 4, 4, &pool_, GetParam());
    ASSERT_NE(nullptr, other);
    const auto during = handles();
    if (GetParam()) {
        EXPECT_GT(during.first, before.first);
    } else {
        EXPECT_EQ(before.first, during.first);
    }
    EXPECT_EQ(0, during.second);
    EXPECT_EQ(0, MatchingMatrixDestory(other));
    EXPECT_EQ(before.first, handles().first);
}

// A table of one column or one row is solved like any other, by both solvers.
TEST_P(MotMatching, oneColumnAndOneRowTablesArePaired) {
    fill({{0.6f}, {0.9f}});
    EXPECT_EQ(0, MatchingMatrixWBSolved(m_, 2, 1, 0, 0, 0.5f));
    EXPECT_EQ(2, m_->col_match[0]);
    EXPECT_EQ(0, m_->row_match[0]);
    fill({{0.6f, 0.9f}});
    EXPECT_EQ(0, MatchingMatrixWBSolved(m_, 1, 2, 0, 0, 0.5f));
    EXPECT_EQ(2, m_->row_match[0]);
    fill({{0.6f}, {0.9f}});
    EXPECT_EQ(0, MatchingMatrixMutualBest(m_, 2, 1, 0, 0.5f));
    EXPECT_EQ(2, m_->col_match[0]);
    // An empty block is no error either: 0, and nothing paired.
    for (int empty : {0, 1}) {
        fill({{0.9f}});
        EXPECT_EQ(0, MatchingMatrixWBSolved(m_, empty ? 0 : 1, empty ? 1 : 0, 0, 0, 0.5f));
        EXPECT_EQ(0, MatchingMatrixMutualBest(m_, empty ? 0 : 1, empty ? 1 : 0, 0, 0.5f));
        EXPECT_EQ(0, m_->row_match[0]);
    }
}

// On the CPU a value of -0.01 or less is no candidate, even where it is the best distance; one
// just above counts. Both rounds (with and without records) and the mutual-best solver agree.
TEST(MotMatchingCpu, valuesAtTheFloorAreNoCandidates) {
    std::vector<uint8_t> buf(1 << 16);
    MOT_MemPool pool;
    MOT_MemPoolInit(&pool, buf.data(), static_cast<int64_t>(buf.size()));
    mot_matching_matrix_t* m = MatchingMatrixCreate(nullptr, 2, 2, &pool, 0);
    ASSERT_NE(nullptr, m);
    const struct {
        float first;
        int16_t want;
    } rows[] = {{-0.01f, 2}, {-0.02f, 2}, {-0.009f, 1}};
    for (const auto& r : rows)
        for (int solver : {0, 4, -1}) {
            MatchingMatrixReset(m);
            mm_cell(m, 0, 0) = r.first;
            mm_cell(m, 0, 1) = 0.5f;
            if (solver < 0)
                MatchingMatrixMutualBest(m, 1, 2, 1, 1.0f);
            else
                MatchingMatrixWBSolved(m, 1, 2, 1, solver, 1.0f);
            EXPECT_EQ(r.want, m->row_match[0]) << r.first << " solver " << solver;
        }
}

TEST(MotMatchingCpu, otherModesMatchNothing) {
    std::vector<uint8_t> buf(1 << 16);
    MOT_MemPool pool;
    MOT_MemPoolInit(&pool, buf.data(), static_cast<int64_t>(buf.size()));
    mot_matching_matrix_t* m = MatchingMatrixCreate(nullptr, 2, 2, &pool, 0);
    ASSERT_NE(nullptr, m);
    for (int32_t mode : {5, 2, -1}) {  // neither maximising (0) nor minimising (1)
        MatchingMatrixReset(m);
        mm_cell(m, 0, 0) = 0.9f;
        MatchingMatrixWBSolved(m, 2, 2, mode, 0, 0.1f);
        EXPECT_EQ(0, m->row_match[0]) << mode;
        MatchingMatrixMutualBest(m, 2, 2, mode, 0.1f);
        EXPECT_EQ(0, m->row_match[0]) << mode;
    }
    MatchingMatrixReset(m);
    mm_cell(m, 0, 0) = 0.2f;
    mm_cell(m, 0, 1) = 0.05f;
    MatchingMatrixMutualBest(m, 1, 2, 1, 1.0f);  // distances: the smaller wins
    EXPECT_EQ(2, m->row_match[0]);
    EXPECT_EQ(nullptr, MatchingMatrixCreate(nullptr, 600, 600, &pool, 0));  // does not fit: refused
}

// The size asked for is exactly what creation carves: the matrix fits a block of that size and
// not one of 64 bytes less, in either form, for square, tall and wide capacities.
TEST(MotMatchingCpu, creationCarvesExactlyTheSizeItAsksFor) {
    static const uint8_t kPlatform[112] = {112};
    struct Case {
        int rows, cols, zvop;
    } const cases[] = {{1, 1, 0}, {3, 70, 0}, {70, 3, 0}, {1, 1, 1}, {70, 3, 1}, {5, 129, 1}};
    for (const Case& k : cases) {
        const uint32_t need = MatchingMatrixCalcMem(k.rows, k.cols, k.zvop);
        for (uint32_t size : {need, need - 64}) {
            std::vector<uint8_t> buf(size + 64);
            uint8_t* block = buf.data() + (64 - reinterpret_cast<uintptr_t>(buf.data()) % 64) % 64;
            MOT_MemPool pool;
            MOT_MemPoolInit(&pool, block, size);
            mot_matching_matrix_t* m =
                MatchingMatrixCreate(kPlatform, k.rows, k.cols, &pool, k.zvop);
            EXPECT_EQ(size == need, m != nullptr)
                << k.rows << " x " << k.cols << " form " << k.zvop << " in " << size;
            if (m) {
                EXPECT_EQ(need, pool.used);
                EXPECT_EQ(0, MatchingMatrixDestory(m));
            }
        }
    }
}

// The reduce form needs the owner's platform record for its operator handle: without one the
// creation is refused (the plain form does not use it).
TEST(MotMatchingCpu, theReduceFormWithoutAPlatformRecordIsRefused) {
    std::vector<uint8_t> buf(1 << 20);
    MOT_MemPool pool;
    MOT_MemPoolInit(&pool, buf.data(), static_cast<int64_t>(buf.size()));
    EXPECT_EQ(nullptr, MatchingMatrixCreate(nullptr, 8, 8, &pool, 1));
    mot_matching_matrix_t* m = MatchingMatrixCreate(nullptr, 8, 8, &pool, 0);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(0, m->use_zvop);
    EXPECT_EQ(0, MatchingMatrixDestory(m));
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
