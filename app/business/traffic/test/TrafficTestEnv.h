// The traffic line's test camera: the stand-in platform started once per process, and a fixture
// that gives each case a root of its own with an SD card at "/mnt/sd/card", the databases of
// the database library and fresh traffic databases.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/path/TestRoot.h"

namespace trtest {

// The card's mount path as the platform reports it.
extern const char* const kCard;

Json::Value parse(const std::string& text);
void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);
bool exists(const std::string& path);

// Rows of a sqlite3 query on the database file (camera form), each row column name -> text
// ("" for NULL); an empty list when the file cannot be opened.
std::vector<Json::Value> sqlRows(const std::string& dbPath, const std::string& sql);

// Waits (10 ms steps, at most timeoutMs) until done() holds; its last answer.
bool eventually(const std::function<bool()>& done, int timeoutMs = 5000);

class TrafficTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The case's platform.json, taken over at once (its "configs" pushed); the card stays.
    void writeScenario(const std::string& platformJson);
    // The JSON lines the stand-in platform wrote to <case root>/scenario/out/<file>.
    std::vector<Json::Value> outputLines(const std::string& file);
    // A path of the camera (camera form) on this machine.
    std::string local(const std::string& cameraPath) const;
    // Writes every row the traffic databases keep in memory to their files.
    void flushDatabases();

    kv::test::ScopedCameraRoot m_root;
};

}  // namespace trtest
