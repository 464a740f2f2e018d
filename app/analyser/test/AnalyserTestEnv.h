// The analyser framework's test camera: a process-wide root with the product definition, custom
// templates and a stand-in platform of two channels (component libraries started once, as a
// scenario run starts them), and a fixture that gives each case a root of its own for what the
// stand-in platform writes.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/path/TestRoot.h"

namespace antest {

// The process-wide root (its files written and the platform started on first use).
const std::string& processRoot();
void writeUnder(const std::string& root, const std::string& relative, const std::string& text);
Json::Value parse(const std::string& text);

class AnalyserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The JSON lines the stand-in platform wrote to <case root>/scenario/out/<file>.
    std::vector<Json::Value> outputLines(const std::string& file);
    // Writes the case's platform.json; the stand-in reads it at its next look.
    void writeScenario(const std::string& platformJson);

    kv::test::ScopedCameraRoot m_root;
};

// Waits (10 ms steps, at most timeoutMs) until done() holds; its last answer.
bool eventually(const std::function<bool()>& done, int timeoutMs = 5000);

// A sink for documents sent to the platform (channel, document), thread-safe.
struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<unsigned, Json::Value>> messages;
    int send(unsigned channel, const Json::Value& doc);
    size_t size();
    std::vector<std::pair<unsigned, Json::Value>> copy();
};

}  // namespace antest
