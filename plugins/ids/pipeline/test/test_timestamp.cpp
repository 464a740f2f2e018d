/*
 * Pins down how stream timestamps print, saturate, step forward and are drawn from a process-wide
 * counter. The counter decides both the next unique value and the current one-bit epoch, so cases
 * set it close to a wrap instead of drawing that many values. After such a jump one value has to
 * be drawn before the epoch is read, because the epoch is that of the last value handed out. The
 * fixture zeroes the counter around its cases; the death cases at the end use neither fixture nor
 * counter.
 */
#include <cstdint>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/ids/pipeline/Timestamp.h"

using zvpipe::Timestamp;

namespace {
// Each case starts from a fresh counter and leaves one behind.
class PipelineTimestamp : public testing::Test {
protected:
    void SetUp() override { zvpipe::internal::SetUniqueCountForTest(0); }
    void TearDown() override { zvpipe::internal::SetUniqueCountForTest(0); }
};
}  // namespace

TEST_F(PipelineTimestamp, TextsAndPredicates) {
    EXPECT_EQ(Timestamp::Min().DebugString(), "Timestamp::Min()");
    // Min is INT64_MIN + 3, so one above it ends in 804 and prints as a plain number.
    EXPECT_EQ((Timestamp::Min() + 1).DebugString(), "-9223372036854775804");
    EXPECT_EQ(Timestamp::Done().DebugString(), "Timestamp::Done()");
    EXPECT_EQ(Timestamp(-5).DebugString(), "-5");
    EXPECT_TRUE(Timestamp::Max().IsSpecialValue());
    EXPECT_TRUE(Timestamp::Max().IsRangeValue());
    EXPECT_TRUE(Timestamp::PreStream().IsAllowedInStream());
    EXPECT_TRUE(Timestamp::PostStream().IsAllowedInStream());
    EXPECT_FALSE(Timestamp::OneOverPostStream().IsAllowedInStream());
    EXPECT_FALSE(Timestamp::Unset().IsAllowedInStream());
}

// Sums landing on or beyond an end of the range become that end. Max + 5 and Min + 10 - 20 would
// even leave int64_t, so the clamp has to come before any plain addition. Epochs are checked
// separately below the table.
TEST_F(PipelineTimestamp, SaturatingAddition) {
    struct Case {
        Timestamp from;
        int64_t offset;
        Timestamp expected;
    } cases[] = {
        {Timestamp::Max(), 0, Timestamp::Max()},
        {Timestamp::Max(), 5, Timestamp::Max()},
        {Timestamp::Min(), 0, Timestamp::Min()},
        {Timestamp(Timestamp::Max().Value() - 1), 1, Timestamp::Max()},
        {Timestamp(Timestamp::Min().Value() + 10), -20, Timestamp::Min()},
        {Timestamp(Timestamp::Min().Value() + 20), -20, Timestamp::Min()},
        {Timestamp(Timestamp::Min().Value() + 21), -20, Timestamp(Timestamp::Min().Value() + 1)},
        {Timestamp(100), -30, Timestamp(70)},
    };
    for (const Case& c : cases) {
        const Timestamp r = c.from + c.offset;
        EXPECT_EQ(r, c.expected) << c.from.DebugString() << " + " << c.offset;
    }
    EXPECT_EQ((Timestamp(100) + -30).epoch(), 0u);
    // A result held at an end of the range carries the epoch of the counter; a plain sum none.
    zvpipe::internal::SetUniqueCountForTest(9223372036854775797ULL);
    // Drawing a value is what moves the current epoch to 1; setting the counter alone does not.
    ASSERT_EQ(Timestamp::NextUnique().epoch(), 1u);
    EXPECT_EQ((Timestamp::Max() + 5).epoch(), 1u);
    EXPECT_EQ((Timestamp::Min() + 0).epoch(), 1u);
    // The clamped result takes epoch 1 from the counter, although its operand was built without
    // one.
    EXPECT_EQ((Timestamp(Timestamp::Min().Value() + 10) + -20).epoch(), 1u);
    EXPECT_EQ((Timestamp(100) + -30).epoch(), 0u);
    // The checked sum reaches both ends of the range exactly without complaint.
    EXPECT_EQ(zvpipe::SafeInt(INT64_MIN + 5, -5), INT64_MIN);
    EXPECT_EQ(zvpipe::SafeInt(INT64_MAX - 5, 5), INT64_MAX);
}

// The counter's epoch is 0 here, so a value carrying epoch 1 counts as old: what matters is that
// the two differ, not which is larger. PreStream, Max and PostStream have no successor inside the
// stream and step to OneOverPostStream.
TEST_F(PipelineTimestamp, NextAllowedInStream) {
    EXPECT_EQ(Timestamp::PreStream().NextAllowedInStream(), Timestamp::OneOverPostStream());
    EXPECT_EQ(Timestamp::Max().NextAllowedInStream(), Timestamp::OneOverPostStream());
    EXPECT_EQ(Timestamp::PostStream().NextAllowedInStream(), Timestamp::OneOverPostStream());
    EXPECT_EQ(Timestamp(41).NextAllowedInStream(), Timestamp(42));
    // A value from before the last wrap jumps to Min of the new epoch.
    EXPECT_EQ(Timestamp(41, 1).NextAllowedInStream(), Timestamp::Min());
    // Min itself from before the wrap moves on by one, like a value of the current epoch.
    EXPECT_EQ(Timestamp(Timestamp::Min().Value(), 1).NextAllowedInStream().Value(),
              Timestamp::Min().Value() + 1);
}

TEST_F(PipelineTimestamp, UniqueCounterWrapsAndFlipsEpoch) {
    const Timestamp first = Timestamp::NextUnique();
    EXPECT_EQ(first.Value(), 0);
    EXPECT_EQ(first.epoch(), 0u);
    EXPECT_EQ(Timestamp::NextUnique().Value(), 1);

    // The wrap point is INT64_MAX - 10, seven below Max, so unique values stay clear of the
    // special ones.
    const uint64_t wrap = 9223372036854775797ULL;
    zvpipe::internal::SetUniqueCountForTest(wrap - 1);
    const Timestamp last = Timestamp::NextUnique();
    EXPECT_EQ(last.Value(), (int64_t)wrap - 1);
    EXPECT_EQ(last.epoch(), 0u);
    // The counter now equals wrap. A restarted cycle begins at 1, not 0, so it holds wrap - 1
    // values while the very first one holds wrap.
    const Timestamp restarted = Timestamp::NextUnique();
    EXPECT_EQ(restarted.Value(), 1);
    EXPECT_EQ(restarted.epoch(), 1u);
    EXPECT_EQ(Timestamp::CurrentEpoch(), 1u);
    EXPECT_EQ(Timestamp::NextUnique().Value(), 2);
    // The next cycle flips back.
    zvpipe::internal::SetUniqueCountForTest(wrap + (wrap - 1) - 1);
    // This draws the last value of the second cycle, at count 2 * wrap - 2; the next draw flips
    // the epoch back to 0.
    EXPECT_EQ(Timestamp::NextUnique().epoch(), 1u);
    // Until the next value is handed out, the epoch is still the one of the last value.
    EXPECT_EQ(Timestamp::CurrentEpoch(), 1u);
    EXPECT_EQ((Timestamp::Max() + 1).epoch(), 1u);
    const Timestamp again = Timestamp::NextUnique();
    EXPECT_EQ(again.Value(), 1);
    EXPECT_EQ(again.epoch(), 0u);
}

TEST_F(PipelineTimestamp, EverySpecialValueHasItsOwnText) {
    const struct {
        Timestamp t;
        const char* text;
    } cases[] = {
        {Timestamp::Unstarted(), "Timestamp::Unstarted()"},
        {Timestamp::PreStream(), "Timestamp::PreStream()"},
        {Timestamp::Min(), "Timestamp::Min()"},
        {Timestamp::Max(), "Timestamp::Max()"},
        {Timestamp::PostStream(), "Timestamp::PostStream()"},
        {Timestamp::OneOverPostStream(), "Timestamp::OneOverPostStream()"},
        {Timestamp::Done(), "Timestamp::Done()"},
        {Timestamp(Timestamp::Max().Value() - 1), "9223372036854775803"},
        {Timestamp(0), "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.t.DebugString(), c.text);
        std::ostringstream os;
        os << c.t;
        EXPECT_EQ(os.str(), c.text);
    }
    EXPECT_TRUE(Timestamp::Min().IsSpecialValue());
    EXPECT_TRUE(Timestamp::Min().IsRangeValue());
    EXPECT_FALSE((Timestamp::Min() + 1).IsSpecialValue());
    EXPECT_FALSE(Timestamp::PreStream().IsRangeValue());
    EXPECT_FALSE(Timestamp::PostStream().IsRangeValue());
    EXPECT_FALSE(Timestamp::Unstarted().IsAllowedInStream());
    EXPECT_FALSE(Timestamp::Done().IsAllowedInStream());
}

TEST_F(PipelineTimestamp, NextAllowedInStreamCarriesTheCounterEpoch) {
    // After a wrap the counter's epoch is 1: the jumps take it, a plain step keeps none.
    zvpipe::internal::SetUniqueCountForTest(9223372036854775797ULL);
    ASSERT_EQ(Timestamp::NextUnique().epoch(), 1u);
    EXPECT_EQ(Timestamp::PostStream().NextAllowedInStream().epoch(), 1u);
    EXPECT_EQ(Timestamp::PreStream().NextAllowedInStream().epoch(), 1u);
    // Epoch 0 is the old one now that the counter is at 1, so 41 jumps to Min rather than 42.
    const Timestamp old = Timestamp(41, 0).NextAllowedInStream();
    EXPECT_EQ(old, Timestamp::Min());
    EXPECT_EQ(old.epoch(), 1u);
    // Min of the current epoch steps on by one like any range value.
    EXPECT_EQ(Timestamp(Timestamp::Min().Value(), 1).NextAllowedInStream().Value(),
              Timestamp::Min().Value() + 1);
    // The epoch matches the counter's, so this is a plain step, and its result drops to epoch 0.
    const Timestamp current = Timestamp(41, 1).NextAllowedInStream();
    EXPECT_EQ(current, Timestamp(42));
    EXPECT_EQ(current.epoch(), 0u);
}

TEST_F(PipelineTimestamp, UniqueAcrossThreads) {
    std::vector<std::vector<int64_t>> seen(4);
    std::vector<std::thread> threads;
    // Each thread appends only to its own vector, and the outer vector is never resized, so no
    // lock is needed and the references stay valid.
    for (auto& s : seen)
        threads.emplace_back([&s] {
            for (int i = 0; i < 10000; ++i) s.push_back(Timestamp::NextUnique().Value());
        });
    for (auto& t : threads) t.join();
    std::set<int64_t> all;
    for (auto& s : seen) all.insert(s.begin(), s.end());
    // A duplicate would shrink the set below 4 * 10000. With 40000 distinct values, a lowest of 0
    // and a highest of 39999 also rule out gaps; this relies on the counter starting at 0.
    EXPECT_EQ(all.size(), 40000u);
    EXPECT_EQ(*all.begin(), 0);
    EXPECT_EQ(*all.rbegin(), 39999);
}

TEST(PipelineTimestampDeathTest, BrokenInvariantsEnd) {
    // The threadsafe style runs each death statement in a freshly started process instead of a
    // bare fork. GoogleTest restores the flag after the test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Timestamp::Unset().DebugString(), "Unknown special type.");
    // The expected text is a regular expression matched against the child's stderr, hence the
    // escaped parentheses.
    EXPECT_DEATH(Timestamp::PostStream() + 1,
                 "Check failed: IsRangeValue\\(\\)  Timestamp is:  Timestamp::PostStream\\(\\)");
    EXPECT_DEATH(Timestamp::Unstarted() + 1, "Check failed: IsRangeValue");
    EXPECT_DEATH(Timestamp::Done().NextAllowedInStream(), "Check failed: IsAllowedInStream");
}
