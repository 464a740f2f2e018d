// Packet time of every stream: a signed 64-bit value with reserved ends and an epoch word.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace zvpipe {

class Timestamp {
public:
    constexpr Timestamp() = default;
    constexpr Timestamp(int64_t value, uint32_t epoch = 0) : value_(value), epoch_(epoch) {}

    int64_t Value() const { return value_; }
    uint32_t epoch() const { return epoch_; }

    static constexpr Timestamp Unset() { return Timestamp(INT64_MIN); }
    static constexpr Timestamp Unstarted() { return Timestamp(INT64_MIN + 1); }
    static constexpr Timestamp PreStream() { return Timestamp(INT64_MIN + 2); }
    static constexpr Timestamp Min() { return Timestamp(INT64_MIN + 3); }
    static constexpr Timestamp Max() { return Timestamp(INT64_MAX - 3); }
    static constexpr Timestamp PostStream() { return Timestamp(INT64_MAX - 2); }
    static constexpr Timestamp OneOverPostStream() { return Timestamp(INT64_MAX - 1); }
    static constexpr Timestamp Done() { return Timestamp(INT64_MAX); }

    bool IsSpecialValue() const { return value_ <= Min().value_ || value_ >= Max().value_; }
    bool IsRangeValue() const { return value_ >= Min().value_ && value_ <= Max().value_; }
    bool IsAllowedInStream() const {
        return value_ != Unset().value_ && value_ != Unstarted().value_ &&
               value_ != OneOverPostStream().value_ && value_ != Done().value_;
    }

    std::string DebugString() const;
    Timestamp operator+(int64_t offset) const;
    Timestamp NextAllowedInStream() const;

    // Process-wide unique values 0, 1, 2, ...; after the wrap they restart at 1 with the epoch
    // flipped.
    static Timestamp NextUnique();
    // The epoch of the last value handed out (0 before any).
    static uint32_t CurrentEpoch();

    bool operator==(const Timestamp& o) const { return value_ == o.value_; }
    bool operator!=(const Timestamp& o) const { return value_ != o.value_; }
    bool operator<(const Timestamp& o) const { return value_ < o.value_; }
    bool operator<=(const Timestamp& o) const { return value_ <= o.value_; }
    bool operator>(const Timestamp& o) const { return value_ > o.value_; }
    bool operator>=(const Timestamp& o) const { return value_ >= o.value_; }

private:
    int64_t value_ = INT64_MIN;
    uint32_t epoch_ = 0;
};

std::ostream& operator<<(std::ostream& os, const Timestamp& t);

// Checked addition: overflow is an internal invariant.
int64_t SafeInt(int64_t v, int64_t offset);

namespace internal {
// Number of NextUnique calls so far; tests set it to reach the wrap.
void SetUniqueCountForTest(uint64_t calls);
}  // namespace internal

}  // namespace zvpipe
