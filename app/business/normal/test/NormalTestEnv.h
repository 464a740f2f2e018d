// The perimeter line's test camera: the analyser framework's test camera (two channels, stand-in
// platform, a root per case) with the fake analysis service layer, the linkage doubles, and
// builders of track-data frames and result packets.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/anls/VideoAnalysePacket.h"

namespace nltest {

using antest::eventually;
using antest::parse;

class NormalTest : public antest::AnalyserTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the case's product definition; the next reader sees it.
    void setProductDefinition(const std::string& json);
    // How many warnings the body withdrew from the process's warn-event notifier (started here,
    // so that nothing is left on its queue).
    static int withdrawals(const std::function<void()>& body);
    // The tasks of one kind ("delWarn", "parse") the warn-event notifier takes during body.
    static int notifierTasks(const char* kind, const std::function<void()>& body);
    // The stand-in platform's lines of one event in "platform.jsonl".
    std::vector<Json::Value> platformEvents(const std::string& event);
};

// A track-data frame: groups of objects with their attributes; lengths are filled by bytes().
class TrackFrameBuilder {
public:
    TrackFrameBuilder& group();
    TrackFrameBuilder& object(uint32_t id, uint8_t opType,
                              std::initializer_list<std::vector<uint8_t>> attributes = {});
    static std::vector<uint8_t> presence();
    static std::vector<uint8_t> speed(uint16_t value);
    std::vector<uint8_t> bytes() const;
    // Offset of the n-th object's header in bytes().
    size_t objectOffset(size_t n) const { return m_objectOffsets.at(n); }

private:
    std::vector<uint8_t> m_bytes = std::vector<uint8_t>(32, 0);
    std::vector<size_t> m_groupOffsets;
    std::vector<size_t> m_objectOffsets;
};

// A result packet with its events, objects, object-id lists, extras and track data.
struct ResultBuilder {
    ResultBuilder();
    // An event of the rule (rule number), type and objects; returns its index.
    size_t event(uint8_t ruleId, uint8_t ruleType, std::initializer_list<uint32_t> objects,
                 uint8_t attribute = 0);
    void object(uint32_t id, uint8_t kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The large-model record of an event: verdict present with the state, and the event id.
    void verdict(size_t event, unsigned state, uint32_t eventId = 0, bool present = true);
    void track(const std::vector<uint8_t>& bytes) { trackData = bytes; }
    // The packet, its pointers into this builder (valid until the builder changes).
    const VideoAnalysePacket* get();

    VideoAnalysePacket packet;
    std::vector<VideoAnalyseEvent> events;
    std::vector<VideoAnalyseObject> objects;
    std::vector<std::unique_ptr<std::vector<uint32_t>>> ids;
    std::vector<std::unique_ptr<VideoAnalyseEventExtra>> extras;
    std::vector<uint8_t> trackData;
};

}  // namespace nltest
