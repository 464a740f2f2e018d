// Keeps named 64-bit counters and prints them as text. The factory's mutex covers the name table
// and each counter's own mutex its value, so counting through a returned pointer does not wait for
// the factory.
#define KV_SOURCE_NAME "src/base/counter_factory"

#include "plugins/ids/pipeline/Counter.h"

#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/StreamOutput.h"

namespace zvpipe {
namespace {

class BasicCounter : public Counter {
public:
    void AddOne() override {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ += 1;
    }
    void AddAmount(int32_t amount) override {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ += static_cast<int64_t>(amount);
    }
    int64_t Value() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    int64_t value_ = 0;
};

}  // namespace

// The factory keeps ownership, and the same name gives the same counter again.
Counter* BasicCounterFactory::FindOrCreate(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = counters_[name];
    if (!slot) slot.reset(new BasicCounter());
    return slot.get();
}

std::string BasicCounterFactory::PrintCounters(const std::string& file, int limit_kb) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!counters_.empty()) ZVPIPE_LOG(INFO) << "ZvPipe Counters:";
    std::string text;
    for (const auto& kv : counters_)
        text += kv.first + ": " + std::to_string(kv.second->Value()) + "\n";
    // A negative limit becomes 0 here, since a direct cast to unsigned would make it huge.
    StreamOutput(text, file, limit_kb > 0 ? static_cast<uint64_t>(limit_kb) : 0, 0, kLogInfo);
    return text;
}

}  // namespace zvpipe
