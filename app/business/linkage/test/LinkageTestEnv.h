// The linkage tests' camera: each case has a root of its own with its product definition and
// the stand-in platform's scenario; the stand-in component libraries are started over it, as a
// scenario run starts them. Helpers read what reached the platform and build analysis results
// as the business lines hand them (a packet whose buffer starts with the result record).
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/anls/VideoAnalysePacket.h"
#include "platform/path/TestRoot.h"
#include "shared/base/Packet.h"

namespace lktest {

Json::Value parse(const std::string& text);
// Waits (10 ms steps, at most timeoutMs) until done() holds; its last answer.
bool eventually(const std::function<bool()>& done, int timeoutMs = 5000);

// One object of a result: id, type, box (1024 grid), action and moving flag.
struct ObjectSpec {
    uint32_t id;
    uint8_t type;
    int32_t box[4];
    uint8_t action = 0;
    uint8_t moving = 1;
};

// An analysis result: its records live as long as the object.
class CResult {
public:
    // kind: 0 alarm data, 1 tracking data (the first event's kind); no event when events is 0.
    CResult(const std::vector<ObjectSpec>& objects, uint8_t kind, int64_t time = 0,
            unsigned events = 1);
    Zorvan::Memory::CPacket* packet() { return &m_packet; }
    VideoAnalyseEvent& event(unsigned i) { return m_events[i]; }

private:
    std::vector<VideoAnalyseObject> m_objects;
    std::vector<VideoAnalyseEvent> m_events;
    std::vector<uint32_t> m_ids;
    Zorvan::Memory::CPacket m_packet;
};

class LinkageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the product definition and the scenario, then starts the stand-in platform over
    // them (the product definition and the platform's capabilities are read afresh, the lines
    // of the platform before are gone).
    void camera(const std::string& productDefinition, const std::string& platformJson);
    // The lines of "platform.jsonl" with that "event" (all of them for an empty name).
    std::vector<Json::Value> platformLines(const std::string& event = "");
    // Waits until the platform saw at least n lines of the event; the lines seen.
    std::vector<Json::Value> waitLines(const std::string& event, size_t n, int timeoutMs = 5000);

    kv::test::ScopedCameraRoot m_root;
};

// The standard group: master 0, slave 1, with the given linkage scenes (JSON array text).
std::string groupDefinition(const std::string& scenes);

}  // namespace lktest
