#include "plugins/ids/pipeline/Timestamp.h"

#include <atomic>

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {
namespace {

// The wrap value: the counter never hands it out; it restarts at 1 instead.
constexpr uint64_t kWrap = 9223372036854775797ULL;

// One ticket per call: the value and epoch of ticket n are computed from n, so a lock-free
// increment gives the same sequence a mutex-guarded counter with an epoch flag would.
// Each on a cache line of its own: the counter changes with every new timestamp, the flag once.
template <typename T>
struct alignas(64) OwnLine {
    std::atomic<T> value;
};
OwnLine<uint64_t> g_counter{{0}};
std::atomic<uint64_t>& g_calls = g_counter.value;
// Set once a ticket past the first wrap was handed out. Until then every epoch word is 0, and
// the readers of the epoch (every packet of every stream asks for it) read this flag, which does
// not change, instead of the counter.
OwnLine<bool> g_wrapped_flag{{false}};
std::atomic<bool>& g_wrapped = g_wrapped_flag.value;

void TicketValue(uint64_t n, int64_t* value, uint32_t* epoch) {
    if (n < kWrap) {
        *value = (int64_t)n;
        *epoch = 0;
        return;
    }
    const uint64_t k = (n - kWrap) / (kWrap - 1);
    const uint64_t r = (n - kWrap) % (kWrap - 1);
    *value = (int64_t)(1 + r);
    *epoch = (uint32_t)((k + 1) % 2);
}

}  // namespace

uint32_t Timestamp::CurrentEpoch() {
    if (!g_wrapped.load(std::memory_order_acquire)) return 0;
    const uint64_t n = g_calls.load(std::memory_order_acquire);
    if (n == 0) return 0;
    int64_t v;
    uint32_t e;
    TicketValue(n - 1, &v, &e);
    return e;
}

Timestamp Timestamp::NextUnique() {
    const uint64_t n = g_calls.fetch_add(1, std::memory_order_acq_rel);
    // Before the stamp is handed out: whoever sees it sees the flag.
    if (n >= kWrap && !g_wrapped.load(std::memory_order_relaxed))
        g_wrapped.store(true, std::memory_order_release);
    int64_t v;
    uint32_t e;
    TicketValue(n, &v, &e);
    return Timestamp(v, e);
}

std::string Timestamp::DebugString() const {
    if (IsSpecialValue()) {
        if (value_ == Unstarted().value_) return "Timestamp::Unstarted()";
        if (value_ == PreStream().value_) return "Timestamp::PreStream()";
        if (value_ == Min().value_) return "Timestamp::Min()";
        if (value_ == Max().value_) return "Timestamp::Max()";
        if (value_ == PostStream().value_) return "Timestamp::PostStream()";
        if (value_ == OneOverPostStream().value_) return "Timestamp::OneOverPostStream()";
        if (value_ == Done().value_) return "Timestamp::Done()";
        ZVPIPE_LOG_FATAL() << "Unknown special type.";
    }
    return std::to_string(value_);
}

std::ostream& operator<<(std::ostream& os, const Timestamp& t) {
    return os << t.DebugString();
}

int64_t SafeInt(int64_t v, int64_t offset) {
    if (offset > 0 && INT64_MAX - offset < v)
        ZVPIPE_LOG_FATAL() << "SafeInt: overflow"
                           << ": (" << v << " "
                           << "+"
                           << " " << offset << ")";
    if (offset < 0 && INT64_MIN - offset > v)
        ZVPIPE_LOG_FATAL() << "SafeInt: underflow"
                           << ": (" << v << " "
                           << "+"
                           << " " << offset << ")";
    return v + offset;
}

Timestamp Timestamp::operator+(int64_t offset) const {
    if (!IsRangeValue())
        ZVPIPE_LOG_FATAL() << "Check failed: IsRangeValue() "
                           << "Timestamp is: " << DebugString();
    if (offset >= 0) {
        if (value_ >= Max().value_ - offset) return Timestamp(Max().value_, CurrentEpoch());
        if (offset == 0 && value_ <= Min().value_) return Timestamp(Min().value_, CurrentEpoch());
    } else if (value_ <= Min().value_ - offset) {
        return Timestamp(Min().value_, CurrentEpoch());
    }
    const Timestamp sum(SafeInt(value_, offset));
    if (sum.IsSpecialValue())
        ZVPIPE_LOG_FATAL() << "Check failed: !IsSpecialValue() "
                           << "Cannot directly create a Timestamp with a special value: "
                           << sum.DebugString();
    return sum;
}

Timestamp Timestamp::NextAllowedInStream() const {
    if (!IsAllowedInStream())
        ZVPIPE_LOG_FATAL() << "Check failed: IsAllowedInStream() "
                           << "Timestamp is: " << DebugString();
    const uint32_t f = CurrentEpoch();
    if (value_ >= Max().value_ || value_ == PreStream().value_)
        return Timestamp(OneOverPostStream().value_, f);
    if (epoch_ == f) {
        if (value_ < Min().value_) return Timestamp(Min().value_, f);
        return *this + 1;
    }
    if (value_ > Min().value_) return Timestamp(Min().value_, f);
    return *this + 1;
}

namespace internal {
void SetUniqueCountForTest(uint64_t calls) {
    g_calls.store(calls);
    g_wrapped.store(calls > kWrap);
}
}  // namespace internal

}  // namespace zvpipe
