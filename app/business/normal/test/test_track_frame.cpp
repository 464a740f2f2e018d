// The track-data walk of the light-mode decision and of the track-frame marker.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "app/business/normal/LightMode.h"
#include "app/business/normal/TrackFrame.h"
#include "app/business/normal/TrackFrameMarker.h"
#include "app/business/normal/test/NormalTestEnv.h"

using namespace Zorvan::Intelli;
using nltest::ResultBuilder;
using nltest::TrackFrameBuilder;

namespace {

std::vector<uint8_t> setLength(std::vector<uint8_t> bytes, uint16_t frameLen) {
    std::memcpy(&bytes[2], &frameLen, 2);
    return bytes;
}

// Counts what a walk visits.
struct Counter {
    void object(const TrackObjectView&) { ++objects; }
    void attribute(const TrackObjectView&, uint8_t, const uint8_t*, uint32_t) { ++attributes; }
    void objectEnd(const TrackObjectView&) { ++ends; }
    int objects = 0, attributes = 0, ends = 0;
};

}  // namespace

TEST(Normal_TrackFrame, walkStopsAtEveryMalformedHeaderOrAttribute) {
    TrackFrameBuilder good;
    good.object(1, 2, {TrackFrameBuilder::presence(), TrackFrameBuilder::speed(5)})
        .object(2, 1)
        .group()
        .object(3, 1, {TrackFrameBuilder::speed(0)});
    const std::vector<uint8_t> bytes = good.bytes();
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        uint32_t count;  // bytes handed over
        TrackWalkEnd end;
        int objects, attributes;
    };
    std::vector<uint8_t> zeroAttr = bytes;
    zeroAttr[good.objectOffset(0) + 12 + 1] = 0;  // the presence attribute's length
    std::vector<uint8_t> longAttr = bytes;
    longAttr[good.objectOffset(2) + 12 + 1] = 40;  // passes its object and the frame
    std::vector<uint8_t> shortObject = bytes;
    shortObject[good.objectOffset(1) + 2] = 11;  // below its own header
    std::vector<uint8_t> manyGroups = bytes;
    manyGroups[4] = 200;  // more groups than the frame holds
    std::vector<uint8_t> manyObjects = bytes;
    manyObjects[good.objectOffset(2) - 8 + 4] = 9;  // the last group claims nine objects
    const Case cases[] = {
        {"whole", bytes, static_cast<uint32_t>(bytes.size()), TrackWalkEnd::complete, 3, 3},
        {"no data", bytes, 0, TrackWalkEnd::noData, 0, 0},
        {"fewer bytes than the frame", bytes, static_cast<uint32_t>(bytes.size() - 1),
         TrackWalkEnd::shortFrame, 0, 0},
        {"frame shorter than its header", setLength(bytes, 31), static_cast<uint32_t>(bytes.size()),
         TrackWalkEnd::shortFrame, 0, 0},
        {"header only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), 20,
         TrackWalkEnd::shortFrame, 0, 0},
        {"zero attribute length", zeroAttr, static_cast<uint32_t>(bytes.size()),
         TrackWalkEnd::badAttribute, 1, 0},
        {"attribute past its object", longAttr, static_cast<uint32_t>(bytes.size()),
         TrackWalkEnd::badAttribute, 3, 2},
        {"object shorter than 12", shortObject, static_cast<uint32_t>(bytes.size()),
         TrackWalkEnd::badHeader, 1, 2},
        {"group count past the frame", manyGroups, static_cast<uint32_t>(bytes.size()),
         TrackWalkEnd::complete, 3, 3},
        {"object count past the frame", manyObjects, static_cast<uint32_t>(bytes.size()),
         TrackWalkEnd::complete, 3, 3},
        // The frame length ends inside the second object: its header is not read.
        {"frame ends in an object",
         setLength(bytes, static_cast<uint16_t>(good.objectOffset(1) + 6)),
         static_cast<uint32_t>(bytes.size()), TrackWalkEnd::badHeader, 1, 2},
    };
    for (const Case& c : cases) {
        Counter counter;
        EXPECT_EQ(walkTrackFrame(c.count != 0 ? c.frame.data() : nullptr, c.count, counter), c.end)
            << c.name;
        EXPECT_EQ(counter.objects, c.objects) << c.name;
        EXPECT_EQ(counter.attributes, c.attributes) << c.name;
        EXPECT_EQ(counter.ends, counter.objects) << c.name;
    }
}

TEST(Normal_LightMode, requestsFollowAlarmedAndMovingObjects) {
    using B = TrackFrameBuilder;
    struct Case {
        const char* name;
        TrackFrameBuilder frame;
        int mode;
    };
    std::vector<Case> cases;
    cases.push_back({"alarmed and moving", B().object(1, 1, {B::presence(), B::speed(3)}), 1});
    cases.push_back({"alarmed, slowest move", B().object(1, 2, {B::presence(), B::speed(1)}), 1});
    cases.push_back({"alarmed, another moving",
                     B().object(1, 4, {B::presence()}).object(2, 0, {B::speed(9)}), 1});
    cases.push_back({"alarmed standing still", B().object(1, 2, {B::presence(), B::speed(0)}), 0});
    cases.push_back(
        {"presence of operation 3 is no alarm", B().object(1, 3, {B::presence(), B::speed(4)}), 0});
    cases.push_back({"groups without alarm", B().object(1, 0, {B::speed(4)}), 0});
    cases.push_back({"no groups", B(), -1});
    cases.push_back({"empty group", B().group(), 0});
    for (Case& c : cases) {
        std::vector<uint8_t> bytes = c.frame.bytes();
        EXPECT_EQ(lightModeRequest(bytes.data(), static_cast<uint32_t>(bytes.size())), c.mode)
            << c.name;
    }
    EXPECT_EQ(lightModeRequest(nullptr, 0), 0);  // no track data: off
    std::vector<uint8_t> shortFrame = B().object(1, 1, {B::presence(), B::speed(1)}).bytes();
    EXPECT_EQ(lightModeRequest(shortFrame.data(), 31), -1);

    // A zero attribute length ends the walk; what was seen before it decides.
    std::vector<uint8_t> cut =
        B().object(1, 1, {B::presence(), B::speed(2), std::vector<uint8_t>{0x10, 0}}).bytes();
    EXPECT_EQ(lightModeRequest(cut.data(), static_cast<uint32_t>(cut.size())), 1);
    std::vector<uint8_t> before =
        B().object(1, 1, {B::presence(), std::vector<uint8_t>{0x10, 0}, B::speed(2)}).bytes();
    EXPECT_EQ(lightModeRequest(before.data(), static_cast<uint32_t>(before.size())), 0);
}

TEST(Normal_LightMode, queueKeepsTheNewest256) {
    CLightModeQueue queue;
    for (uint32_t i = 0; i < 256; ++i) EXPECT_FALSE(queue.push(i));
    EXPECT_TRUE(queue.push(1000));  // the oldest (0) goes
    EXPECT_EQ(queue.size(), 256u);
    uint32_t mode;
    ASSERT_TRUE(queue.pop(mode));
    EXPECT_EQ(mode, 1u);
    while (queue.size() > 1) queue.pop(mode);
    ASSERT_TRUE(queue.pop(mode));
    EXPECT_EQ(mode, 1000u);
    EXPECT_FALSE(queue.pop(mode));
    EXPECT_FALSE(queue.dropOldest());
}

namespace {

uint8_t opAt(const std::vector<uint8_t>& frame, const TrackFrameBuilder& b, size_t n) {
    return frame[b.objectOffset(n) + 8];
}

}  // namespace

TEST(Normal_TrackFrameMarker, unalarmedObjectsAndStillSmartMotionObjectsAreMarked) {
    using B = TrackFrameBuilder;
    CTrackFrameMarker marker(1);
    ResultBuilder learn;
    learn.event(1, 1, {10});                            // cross region names 10
    learn.event(2, smartMotionRuleType, {10, 20, 30});  // smart motion: 10 stays cross region's
    marker.process(learn.get());
    uint32_t type = 0;
    ASSERT_TRUE(marker.lookup(10, type));
    EXPECT_EQ(type, 1u);
    ASSERT_TRUE(marker.lookup(20, type));
    EXPECT_EQ(type, static_cast<uint32_t>(smartMotionRuleType));
    EXPECT_EQ(marker.size(), 3u);

    // Another rule overwrites a smart-motion entry (and names 41 too).
    ResultBuilder over;
    over.event(1, 0, {30, 41});
    marker.process(over.get());
    ASSERT_TRUE(marker.lookup(30, type));
    EXPECT_EQ(type, 0u);

    B frame;
    frame
        .object(10, 1, {B::presence(), B::speed(0)})  // alarmed: unchanged
        .object(20, 2, {B::presence(), B::speed(0)})  // smart motion standing still: 3
        .object(40, 1, {B::presence()})               // never alarmed: 4
        .object(41, 4, {B::presence()})               // already 4: unchanged, forgotten
        .object(42, 3, {B::presence()})               // operation 3 is not rewritten
        .object(30, 2, {B::speed(0)});                // cross line, still: unchanged
    ResultBuilder result;
    result.track(frame.bytes());
    const VideoAnalysePacket* p = result.get();
    std::vector<uint8_t>& data = result.trackData;
    std::vector<uint8_t> before = data;
    marker.process(p);
    EXPECT_EQ(opAt(data, frame, 0), 1);
    EXPECT_EQ(opAt(data, frame, 1), 3);
    EXPECT_EQ(opAt(data, frame, 2), 4);
    EXPECT_EQ(opAt(data, frame, 3), 4);
    EXPECT_EQ(opAt(data, frame, 4), 3);
    EXPECT_EQ(opAt(data, frame, 5), 2);
    for (size_t i = 0; i < data.size(); ++i) {
        bool opByte = false;
        for (size_t n = 0; n < 6; ++n) opByte |= i == frame.objectOffset(n) + 8;
        if (!opByte) {
            EXPECT_EQ(data[i], before[i]) << i;  // nothing else is written
        }
    }
    // Objects marked 3 or 4 are forgotten.
    EXPECT_FALSE(marker.lookup(20, type));
    EXPECT_FALSE(marker.lookup(41, type));
    EXPECT_TRUE(marker.lookup(10, type));
    EXPECT_TRUE(marker.lookup(30, type));

    // A smart-motion object that still moves keeps its operation and its entry.
    ResultBuilder moving;
    moving.event(3, smartMotionRuleType, {50, 51});
    B frame2;
    frame2.object(50, 1, {B::speed(5)}).object(51, 2, {B::speed(1)});
    moving.track(frame2.bytes());
    marker.process(moving.get());
    EXPECT_EQ(opAt(moving.trackData, frame2, 0), 1);
    EXPECT_EQ(opAt(moving.trackData, frame2, 1), 2);
    EXPECT_TRUE(marker.lookup(50, type));
    EXPECT_TRUE(marker.lookup(51, type));
}

// A single-object smart-motion event is learned like any other; an unalarmed object of
// operation 2 is marked like one of operation 1.
TEST(Normal_TrackFrameMarker, singleSmartMotionObjectsAndOperationTwoAreMarked) {
    using B = TrackFrameBuilder;
    CTrackFrameMarker marker(0);
    ResultBuilder learn;
    learn.event(1, smartMotionRuleType, {60});
    B frame;
    frame
        .object(60, 1, {B::speed(0)})     // named by smart motion in the same result: 3
        .object(61, 2, {B::presence()});  // never alarmed: 4
    learn.track(frame.bytes());
    marker.process(learn.get());
    EXPECT_EQ(opAt(learn.trackData, frame, 0), 3);
    EXPECT_EQ(opAt(learn.trackData, frame, 1), 4);
    EXPECT_EQ(marker.size(), 0u);  // both forgotten
}

TEST(Normal_TrackFrameMarker, learningEndsAtALinkedEventOrAMissingIdList) {
    using B = TrackFrameBuilder;
    B frame;
    frame.object(7, 1, {B::presence()});

    // A linked event first: nothing is learned, the track data is still rewritten.
    CTrackFrameMarker marker(0);
    ResultBuilder linked;
    linked.event(1, 1, {7}, ANLS_EVENT_ATTR_LINKED);
    linked.event(1, 1, {7});
    linked.track(frame.bytes());
    marker.process(linked.get());
    EXPECT_EQ(marker.size(), 0u);
    EXPECT_EQ(opAt(linked.trackData, frame, 0), 4);

    // Several objects without their id list: the result is left alone.
    ResultBuilder noIds;
    noIds.event(1, 1, {7, 8});
    noIds.track(frame.bytes());
    noIds.get();
    noIds.events[0].objIds = nullptr;
    marker.process(&noIds.packet);
    EXPECT_EQ(opAt(noIds.trackData, frame, 0), 1);
    EXPECT_EQ(marker.size(), 0u);
    marker.process(nullptr);
}

TEST(Normal_TrackFrameMarker, tableIsEmptiedOncePast256Entries) {
    CTrackFrameMarker marker(0);
    // Descending ids: each one goes in front of those already learned.
    for (uint32_t id = 256; id >= 1; --id) {
        ResultBuilder r;
        r.event(1, static_cast<uint8_t>(id % 7), {id});
        marker.process(r.get());
    }
    EXPECT_EQ(marker.size(), 256u);
    for (uint32_t id = 1; id <= 256; ++id) {
        uint32_t type = 99;
        ASSERT_TRUE(marker.lookup(id, type)) << id;
        EXPECT_EQ(type, id % 7) << id;
    }
    ResultBuilder single;
    single.event(1, 1, {1000});
    marker.process(single.get());  // more than 255: emptied first
    EXPECT_EQ(marker.size(), 1u);

    for (uint32_t id = 2000; id < 2256; ++id) {
        ResultBuilder r;
        r.event(1, 1, {id});
        marker.process(r.get());
    }
    EXPECT_EQ(marker.size(), 1u);  // emptied again on the way, then filled
    ResultBuilder many;
    many.event(1, 1, {1, 2});
    marker.process(many.get());
    EXPECT_EQ(marker.size(), 3u);

    // An event of several objects empties the table only once it holds more than 256.
    CTrackFrameMarker crowded(0);
    ResultBuilder full;
    full.event(1, 1, {1, 2});
    for (uint32_t id = 3; id <= 257; ++id) full.ids.back()->push_back(id);
    full.events.back().objNumOfEvent = 257;
    crowded.process(full.get());
    EXPECT_EQ(crowded.size(), 257u);
    ResultBuilder next;
    next.event(1, 1, {5000, 5001});
    crowded.process(next.get());
    EXPECT_EQ(crowded.size(), 2u);
    uint32_t type = 0;
    EXPECT_TRUE(crowded.lookup(5001, type));
    EXPECT_FALSE(crowded.lookup(1, type));
}

// An object is forgotten each time it leaves marked, also when it was forgotten before and when
// the table is full; the entries left keep their rule types.
TEST(Normal_TrackFrameMarker, forgettingAgainOrFromAFullTableKeepsTheRest) {
    using B = TrackFrameBuilder;
    CTrackFrameMarker marker(0);
    ResultBuilder learn;
    learn.event(1, 1, {5, 100});  // 100 is the last entry
    marker.process(learn.get());
    B frame;
    frame.object(100, 4, {B::presence()});  // already 4: forgotten
    for (int round = 0; round < 3; ++round) {
        ResultBuilder r;
        r.track(frame.bytes());
        marker.process(r.get());
        EXPECT_EQ(opAt(r.trackData, frame, 0), 4) << round;
        EXPECT_EQ(marker.size(), 1u) << round;
    }
    uint32_t type = 0;
    ASSERT_TRUE(marker.lookup(5, type));
    EXPECT_EQ(type, 1u);

    // The fullest table: one event of 257 objects; forgetting its first entry moves the others.
    auto full = std::make_unique<CTrackFrameMarker>(0);
    ResultBuilder many;
    many.event(1, 2, {1, 2});
    for (uint32_t id = 3; id <= 257; ++id) many.ids.back()->push_back(id);
    many.events.back().objNumOfEvent = 257;
    B first;
    first.object(1, 4, {B::presence()});
    many.track(first.bytes());
    full->process(many.get());
    EXPECT_EQ(full->size(), 256u);
    EXPECT_FALSE(full->lookup(1, type));
    ASSERT_TRUE(full->lookup(257, type));
    EXPECT_EQ(type, 2u);
}

// Random frames from the plug-in: both walks stay inside the frame and the marker writes only
// operation bytes of object headers.
TEST(Normal_TrackFrame, fuzzedFramesAreReadAndWrittenOnlyInside) {
    using B = TrackFrameBuilder;
    std::mt19937 random(20);
    B base;
    for (uint32_t i = 0; i < 12; ++i) {
        if (i % 4 == 0) base.group();
        base.object(i + 1, static_cast<uint8_t>(i % 5),
                    {B::presence(), B::speed(static_cast<uint16_t>(i % 3))});
    }
    const std::vector<uint8_t> good = base.bytes();
    CTrackFrameMarker marker(0);
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> frame = good;
        int flips = 1 + static_cast<int>(random() % 8);
        for (int f = 0; f < flips; ++f)
            frame[random() % frame.size()] = static_cast<uint8_t>(random());
        // Cut frames too: the byte count may end anywhere.
        size_t count = random() % 4 == 0 ? random() % (frame.size() + 1) : frame.size();
        // An exact-size heap copy, so a read or write past it is caught by the address checker.
        std::unique_ptr<uint8_t[]> heap(count != 0 ? new uint8_t[count] : nullptr);
        if (count != 0) std::memcpy(heap.get(), frame.data(), count);
        lightModeRequest(count != 0 ? heap.get() : nullptr, static_cast<uint32_t>(count));
        std::vector<uint8_t> before(heap.get(), heap.get() + count);
        marker.rewrite(heap.get(), static_cast<uint32_t>(count));
        for (size_t i = 0; i < count; ++i)
            if (heap[i] != before[i]) {
                ASSERT_TRUE(heap[i] == 3 || heap[i] == 4) << "round " << round << " byte " << i;
                ASSERT_GE(i, 32u + 8 + 8);
            }
    }
}
