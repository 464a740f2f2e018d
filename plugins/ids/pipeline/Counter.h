// Named 64-bit counters of one graph and the factory that owns and prints them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zvpipe {

class Counter {
public:
    virtual ~Counter() = default;
    virtual void AddOne() = 0;
    virtual void AddAmount(int32_t amount) = 0;
    virtual int64_t Value() const = 0;
};

class CounterFactory {
public:
    virtual ~CounterFactory() = default;
    // The pointer stays valid while the factory lives.
    virtual Counter* FindOrCreate(const std::string& name) = 0;
};

class BasicCounterFactory : public CounterFactory {
public:
    Counter* FindOrCreate(const std::string& name) override;
    // "name: value" lines in name order, to the log at INFO and, with a path, to the file.
    // Returns the text handed on.
    std::string PrintCounters(const std::string& file, int limit_kb);

private:
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Counter>> counters_;
};

}  // namespace zvpipe
