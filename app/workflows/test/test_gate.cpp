// The vehicle-gate and electronic-police workflows: the result conversion on its own (alarm
// records, pictures, speeds, plates, direction, expiry, recognition and its cancellations, track
// section), and the workflows through "ICRT"/"IDLT" with the stand-in traffic plug-ins (loaded by
// their bare names): command edge cases, results read from the fmm section by their layout, the
// area switch, "IVS_CFG_FILE" per instance, and every frame given back once.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/workflows/gate_ep.h"
#include "app/workflows/gate_records.h"
#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/test/TrafficTestEnv.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_gate.h"
#include "app/workflows/workflow_park.h"
#include "app/workflows/workflow_road.h"
#include "platform/algplugins/zvivs_vds_traffic.h"
#include "platform/path/Environment.h"
#include "platform/sdk/zvop_scene.h"
#include "shared/vds/zvivs_vds_api.h"

namespace wkfltest {
namespace {

// ---- bodies ---------------------------------------------------------------------------------
void put16(std::vector<uint8_t>& b, size_t at, int v) {
    // Keeps the low 16 bits of v, so callers can pass plain ints and negative coordinates: -44 is
    // stored as 0xFFD4. The value goes in through memcpy because at may be any byte offset,
    // aligned or not. The caller keeps at + 2 within the body.
    const auto x = static_cast<int16_t>(v);
    std::memcpy(b.data() + at, &x, 2);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Stores the four bytes in the machine's own order, which is how the tests' u32 reads them
    // back. As with put16, the caller keeps at + 4 within the body.
    std::memcpy(b.data() + at, &v, 4);
}
// Writes a segment as four 16-bit values, x1, y1, x2, y2, eight bytes in all. line(b, 28, 100, 0,
// 300, 500) puts 100 at 28, 0 at 30, 300 at 32 and 500 at 34, so the second x of any line lies
// four bytes after its start. Later tests address it that way.
void line(std::vector<uint8_t>& b, size_t at, int x1, int y1, int x2, int y2) {
    put16(b, at, x1), put16(b, at + 2, y1), put16(b, at + 4, x2), put16(b, at + 6, y2);
}

// Tells which of a lane's left, right and detect lines scene() writes. A false leaves the eight
// bytes of that line zero, and that is how a missing line looks to the workflows. The default is a
// complete lane, so a test names a Lane just to take something away.
struct Lane {
    bool left = true, right = true, detect = true;
};

// A scene of vertical lanes 200 wide from x = 100, lane numbers 1.., country code.
std::vector<uint8_t> scene(uint32_t lanes, const char* country = "CN", std::vector<Lane> spec = {},
                           uint32_t chnChar = 0) {
    // The body starts all zero and has the full length, so a test can change one field and know
    // the rest is valid or empty. The lane count is written as given while the loop below fills
    // four lanes at most: scene(5) claims five lanes and holds four, scene(0) holds none.
    std::vector<uint8_t> b(GATE_ISCE_BYTES, 0);
    put16(b, 0, static_cast<int>(lanes));
    put32(b, 4, chnChar);
    std::memcpy(b.data() + 20, country, std::strlen(country));
    // Fills up the list with complete lanes, so spec[i] exists for every i the loop reaches. With
    // {{}, {false, true, true}} lane 1 is complete, lane 2 lacks its left line, and lanes 3 and 4
    // get the default.
    spec.resize(4);
    for (uint32_t i = 0; i < lanes && i < 4; ++i) {
        const size_t l = 24 + GATE_LANE_BYTES * i;
        // The lane's own number, counted from 1. Rules name a lane by this number and so do the
        // speed limit entries from byte 764 on, not by the lane's position in the table. Here the
        // two run in step; the record test uses the numbers 7, 3 and 9 to tell them apart.
        b[l] = static_cast<uint8_t>(i + 1);
        b[l + 1] = 1;
        b[l + 2] = 2;
        b[l + 3] = 0;
        // Lane 1 spans x 100 to 300, lane 2 300 to 500, lane 3 500 to 700 and lane 4 700 to 900,
        // so one lane's right line is the next one's left. A test puts an object into a lane by
        // choosing its centre x from these ranges.
        const int x = 100 + 200 * static_cast<int>(i);
        if (spec[i].left) line(b, l + 4, x, 0, x, 1023);
        if (spec[i].right) line(b, l + 12, x + 200, 0, x + 200, 1023);
        if (spec[i].detect) line(b, l + 28, x, 500, x + 200, 500);
        line(b, l + 44, x, 600, x + 200, 600);
        b[l + 52] = 1;
        b[764 + 8 * i] = static_cast<uint8_t>(i + 1);
        b[764 + 8 * i + 1] = 120;
    }
    return b;
}

// One entry of a rule table. The lane defaults to 1, the first number scene() hands out, so a rule
// fits any scene with at least one lane. params are the raw bytes from entry byte 8 on, and their
// meaning depends on the rule type.
struct Rule {
    uint8_t id, type, lane = 1;
    std::vector<uint8_t> params = {};
};
// Builds a full-length rule body. total replaces the count word alone and adds no entries, so
// rules({}, 61) claims 61 rules in a body that has none written. UINT32_MAX stands for "use the
// number of rules given".
std::vector<uint8_t> rules(const std::vector<Rule>& rs, uint32_t total = UINT32_MAX) {
    std::vector<uint8_t> b(GATE_ISET_BYTES, 0);
    put32(b, 0, total == UINT32_MAX ? static_cast<uint32_t>(rs.size()) : total);
    for (size_t i = 0; i < rs.size() && i < GATE_RULES_MAX; ++i) {
        uint8_t* e = b.data() + 4 + GATE_RULE_BYTES * i;
        // The record test shows where these bytes go: byte 0 to word 12 of the rule record, the id
        // to word 4, the lane to a bit of the region record, and byte 5 into the function record
        // of several rule types. The type picks the function record's layout.
        e[0] = 1, e[1] = rs[i].id, e[2] = rs[i].type, e[3] = rs[i].lane, e[5] = 3;
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes. The caller keeps params short enough for the room left after entry byte 8.
        if (!rs[i].params.empty()) std::memcpy(e + 8, rs[i].params.data(), rs[i].params.size());
    }
    return b;
}

struct Shot {
    uint8_t ruleType;
    uint32_t count;
};
// Builds the snapshot table: how many pictures an alarm of each rule type takes. As in rules(),
// total changes the count word alone. The picture count lies at byte 0 of an entry and the rule
// type at byte 58, which lets a test patch the count of a later entry directly.
std::vector<uint8_t> shots(const std::vector<Shot>& ss, uint32_t total = UINT32_MAX) {
    std::vector<uint8_t> b(GATE_SHOT_BYTES, 0);
    put32(b, 0, total == UINT32_MAX ? static_cast<uint32_t>(ss.size()) : total);
    for (size_t i = 0; i < ss.size() && i < GATE_RULES_MAX; ++i) {
        uint8_t* e = b.data() + 4 + GATE_SHOT_ENTRY_BYTES * i;
        std::memcpy(e, &ss[i].count, 4);
        e[57] = static_cast<uint8_t>(i + 1);
        e[58] = ss[i].ruleType;
    }
    return b;
}

// ---- plug-in results built by hand ----------------------------------------------------------
// One main (or extension) result item with its objects, attributes and alerts, all owned here.
class Item {
public:
    // object() hands out references into objs and alert() stores addresses of its elements, so the
    // vector must not grow past its reserve: the 129th object would move them all and leave those
    // pointers dangling. The largest test here adds 111.
    Item() { objs.reserve(128); }
    // Adds an object with no attributes. The rectangle is left, top, right, bottom. The tests use
    // state 1 for a new object, 2 for an update, which is the default, and 3 for one that is gone.
    zvivs_pub_obj_info_t& object(uint32_t id, int32_t type, std::array<int16_t, 4> rect,
                                 int32_t state = 2) {
        zvivs_pub_obj_info_t o{};
        o.byte_size = sizeof o;
        o.id = id, o.type = type, o.state = state;
        std::memcpy(o.rect, rect.data(), 8);
        objs.push_back(o);
        return objs.back();
    }
    // Hangs a zeroed attribute on the object's next free slot and raises its count. The first two
    // words are the block's size and its kind; the caller fills the rest by offset through the
    // returned pointer. No slot limit is applied here, so callers stay within the object's
    // attribute slots.
    uint8_t* attr(zvivs_pub_obj_info_t& o, uint32_t kind, size_t bytes = 256) {
        blobs.emplace_back(bytes, 0);
        uint8_t* a = blobs.back().data();
        const auto sz = static_cast<uint32_t>(bytes);
        std::memcpy(a, &sz, 4);
        std::memcpy(a + 4, &kind, 4);
        o.attr_data[o.attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(a);
        return a;
    }
    // A zeroed block without size or kind, for the records an attribute points to. The attribute
    // gets just the address, so the Item has to live until the conversion has read the result.
    uint8_t* blob(size_t bytes) {
        blobs.emplace_back(bytes, 0);
        return blobs.back().data();
    }
    // Vehicle attribute 4: plate text, plate half size, speed, plate type.
    uint8_t* vehicle(zvivs_pub_obj_info_t& o, const char* plate, int speed, int plateType = 1,
                     int16_t halfW = 20) {
        uint8_t* a = attr(o, 4);
        std::memcpy(a + 12, &o.id, 4);
        // Centre and half sizes, not corners. For kCar, 300,200 to 400,300, the centre is 350,250.
        // The half sizes 50 and 40 are the same for every rectangle, so the test of the track
        // entry can expect 50 for the half width.
        const int16_t c[4] = {static_cast<int16_t>((o.rect[0] + o.rect[2]) / 2),
                              static_cast<int16_t>((o.rect[1] + o.rect[3]) / 2), 50, 40};
        std::memcpy(a + 16, c, 8);
        // Puts the plate centre 20 below the vehicle's. For kCar this gives 350,270 with half
        // sizes 20 and 8, which the conversion reports as a box 40 wide and 16 high. Tests steer
        // the plate's height in the picture by moving the vehicle's rectangle.
        const int16_t p[4] = {c[0], static_cast<int16_t>(c[1] + 20), halfW, 8};
        std::memcpy(a + 24, p, 8);
        const auto pt = static_cast<uint32_t>(plateType);
        std::memcpy(a + 32, &pt, 4);
        // strncpy fills the field with zeros after a text of up to 15 characters. A text of 16
        // would leave no end mark, and the test that needs such a field writes the bytes itself.
        std::strncpy(reinterpret_cast<char*>(a + 40), plate, 16);
        const auto sp = static_cast<uint32_t>(speed);
        std::memcpy(a + 136, &sp, 4);
        std::memcpy(a + 145, "CHN", 3);
        const uint32_t vt = 3;
        std::memcpy(a + 148, &vt, 4);
        return a;
    }
    // objIdx holds positions in objs, not object ids, so the objects must be added before the
    // alert. The same position may be given twice, as the traffic jam test does. picture counts
    // down to 1, the last of the group; 0 means the alert takes no picture.
    void alert(uint32_t ruleId, int32_t picture, std::vector<size_t> objIdx) {
        // The alert keeps the address of its rule. A deque leaves existing elements in place when
        // another is appended, where a growing vector would move them and break the alerts added
        // before.
        rulesStore.emplace_back();
        zvivs_rule_cfg_t& r = rulesStore.back();
        r.byte_size = sizeof r;
        r.rule_id = ruleId;
        zvivs_alert_info_t a{};
        a.alarm = 1;
        a.rule = &r;
        a.word176 = static_cast<uint32_t>(picture);
        for (size_t i : objIdx) a.obj_info[a.obj_nr++] = &objs[i];
        alerts.push_back(a);
    }
    // Builds the record afresh from the current lists at every call, so objects and alerts changed
    // since the last call are seen. Empty lists give a null pointer with a count of 0. The result
    // points into this Item and is valid as long as the Item lives.
    const void* get() {
        rec = {};
        rec.byte_size = sizeof rec;
        rec.obj_nr = static_cast<int32_t>(objs.size());
        rec.obj_ptr = objs.empty() ? nullptr : objs.data();
        rec.alert_nr = static_cast<int32_t>(alerts.size());
        rec.alert_info_ptr = alerts.empty() ? nullptr : alerts.data();
        return &rec;
    }
    std::vector<zvivs_pub_obj_info_t> objs;
    std::vector<zvivs_alert_info_t> alerts;
    std::deque<zvivs_rule_cfg_t> rulesStore;
    std::deque<std::vector<uint8_t>> blobs;
    zvivs_vds_result_t rec{};
};

// ---- the result record read by its layout ------------------------------------------------------
struct Alarm {
    // picture is the plug-in's number and counts down, group counts the same pictures up from 1:
    // with three pictures, picture 3 is group 1 and picture 1 is group 3. alarmState is 1 for an
    // alarm whose picture is to be taken and 2 for one without a picture or one that recognition
    // cancelled.
    uint32_t ruleId, ruleType, object, group, picture, state;
    uint32_t id, type, direction, alarmState, plateState, speed, vehicleType;
    int16_t rect[4], plateBox[4];
    std::string plate;
};
struct Record {
    // dataLen covers the alarm records and the track section together, trackLen the track section
    // alone. One idle alarm and an empty track give GATE_ALARM_BYTES + GATE_TRACK_HEAD and
    // GATE_TRACK_HEAD. count is the number the record claims.
    uint32_t dataLen, trackLen, count, seq, filled;
    std::vector<Alarm> alarms;
    uint8_t trackTag;
    uint32_t trackEntries;
    std::vector<uint8_t> track;
    uint32_t lanes;
    std::vector<std::array<uint32_t, 9>> flow;
};
// Copies everything out of the raw record, so the answer stays valid when the buffer is converted
// into again. Zeroing first means a record with too short a track section reports tag 0 and no
// entries.
Record read(const uint8_t* p) {
    Record r{};
    r.dataLen = u32(p), r.trackLen = u32(p + 4), r.count = u32(p + 8), r.seq = u32(p + 16),
    r.filled = u32(p + 20);
    r.lanes = u32(p + 24);
    // Reads all four lane blocks whatever the lane count says, so a test can also look at a block
    // that should be empty. A block has nine words, 36 bytes, from byte 28: word 3 of the second
    // lane lies at 28 + 36 + 12 = 76.
    for (uint32_t j = 0; j < 4; ++j) {
        std::array<uint32_t, 9> f{};
        for (int k = 0; k < 9; ++k) f[k] = u32(p + 28 + 36 * j + 4 * k);
        r.flow.push_back(f);
    }
    // The loop stops at the room of the record, while r.count keeps the number as written. A test
    // can therefore tell a wrong count from a wrong record.
    for (uint32_t i = 0; i < r.count && i < GATE_ALARMS_MAX; ++i) {
        const uint8_t* a = p + GATE_HEAD_BYTES + GATE_ALARM_BYTES * i;
        // The object part follows the six header words of the alarm, 24 bytes. The tests that look
        // at single bytes of a recognised object add the same 24 to GATE_HEAD_BYTES.
        const uint8_t* o = a + 24;
        Alarm x{};
        x.ruleId = u32(a), x.ruleType = u32(a + 4), x.object = u32(a + 8), x.group = u32(a + 12);
        x.picture = u32(a + 16), x.state = u32(a + 20);
        x.id = u32(o), x.type = u32(o + 4), x.direction = u32(o + GATE_OBJ_DIRECTION);
        x.alarmState = u32(o + GATE_OBJ_ALARM_STATE), x.plateState = u32(o + GATE_OBJ_PLATE_STATE);
        x.speed = u32(o + GATE_OBJ_SPEED), x.vehicleType = u16(o + GATE_OBJ_VEHICLE_TYPE);
        for (int k = 0; k < 4; ++k)
            x.rect[k] = i16(o + 12 + 2 * k), x.plateBox[k] = i16(o + GATE_OBJ_PLATE_BOX + 2 * k);
        // The length is bounded by the field's 64 bytes, so a plate without an end mark is cut
        // there and does not run on into the next field.
        x.plate.assign(reinterpret_cast<const char*>(o + GATE_OBJ_PLATE_TEXT),
                       strnlen(reinterpret_cast<const char*>(o + GATE_OBJ_PLATE_TEXT), 64));
        r.alarms.push_back(x);
    }
    // The track section is the tail of the data, so its start is counted back from the end. With
    // one idle alarm, dataLen - trackLen is GATE_ALARM_BYTES, and the section begins right after
    // that alarm record.
    const uint8_t* t = p + GATE_HEAD_BYTES + r.dataLen - r.trackLen;
    if (r.trackLen >= GATE_TRACK_HEAD) {
        r.trackTag = t[0];
        r.trackEntries = t[4];
        r.track.assign(t, t + r.trackLen);
    }
    return r;
}

// Owns one converter and the buffer it writes to; ep 0 makes the gate's variant, 1 the electronic
// police's. The converter remembers objects and cancelled alarms from one run() to the next, so a
// sequence of frames uses one Conv and every independent case makes its own.
class Conv {
public:
    explicit Conv(int ep) : c(GATE_convCreate(ep)) {}
    ~Conv() { GATE_convDestroy(c); }
    // Converts one plug-in result as the frame of time now, in milliseconds. mark receives the
    // converter's return value: 1 when the result has a picture that goes on to recognition, 0
    // when it does not. The recognition calls afterwards change cv.rec in place, so a test has to
    // read() it again to see their effect.
    Record run(Item& it, uint32_t now = 1000, uint32_t seq = 1, int* mark = nullptr) {
        const int m = GATE_convRun(c, it.get(), seq, now, rec.data());
        if (mark != nullptr) *mark = m;
        return read(rec.data());
    }
    GATE_CONV* c;
    std::vector<uint8_t> rec = std::vector<uint8_t>(GATE_RESULT_BYTES, 0);
};

const std::array<int16_t, 4> kCar{300, 200, 400, 300};

// ---- conversion
// ----------------------------------------------------------------------------------
TEST(Gate_Convert, idleRecordOfTheFirstRuleAndTheTrackSection) {
    for (int ep : {0, 1}) {
        Conv cv(ep);
        // The three bodies are temporaries that end with this statement, yet the runs below still
        // depend on them, so the converter has to hold its own copies and not the pointers.
        ASSERT_EQ(GATE_convSetTables(cv.c, scene(2).data(), rules({{7, 12}, {8, 5}}).data(),
                                     shots({{12, 1}}).data(), 0),
                  0);
        Item empty;
        Record r = cv.run(empty, 1000, 42);
        // No object and no alert: the record still has one entry, an idle one that names the first
        // rule of the table, id 7 with type 12, and not the second rule.
        ASSERT_EQ(r.count, 1u) << ep;
        EXPECT_EQ(r.alarms[0].state, static_cast<uint32_t>(GATE_STATE_IDLE));
        EXPECT_EQ(r.alarms[0].ruleId, 7u);
        EXPECT_EQ(r.alarms[0].ruleType, 12u);
        EXPECT_EQ(r.seq, 42u);
        EXPECT_EQ(r.filled, 1u);
        EXPECT_EQ(r.trackTag, ep ? 'C' : 'B');
        EXPECT_EQ(r.trackEntries, 0u);
        EXPECT_EQ(r.dataLen, static_cast<uint32_t>(GATE_ALARM_BYTES + GATE_TRACK_HEAD));
        // a counted object removes the idle record; its track entry in the 8192 space
        Item one;
        // The object alone, without an alert, is enough to end the idle state: the alarm count
        // drops to 0 while the track gets an entry. The vehicle attribute added next is part of
        // that; the test of the attribute count shows an object without it is not counted.
        one.object(5, 2, kCar);
        one.vehicle(one.objs[0], "A12345", 60);
        r = cv.run(one);
        EXPECT_EQ(r.count, 0u);
        ASSERT_EQ(r.trackEntries, 1u);
        const uint8_t* e = r.track.data() + GATE_TRACK_HEAD;
        EXPECT_EQ(e[8], 16) << "type 2 goes out as 16";
        EXPECT_EQ(u32(e + 12), 5u);
        // The centre and half width scaled by 8, from the 1024 space to the 8192 space: 350
        // becomes 2800, 250 becomes 2000 and the half width 50 becomes 400.
        EXPECT_EQ(u16(e + 28), 350u * 8);
        EXPECT_EQ(u16(e + 30), 250u * 8);
        EXPECT_EQ(u16(e + 32), 50u * 8);
        EXPECT_EQ(e[20], 0x84);
    }
}

TEST(Gate_Convert, picturesNumberedOneToThreeAndTheFastestOrSlowestSpeed) {
    // The extreme in the first picture as well: the first picture starts the alarm's range.
    const struct {
        uint8_t ruleType;
        int ep;
        // Speeds in the order the pictures are taken, so the first belongs to picture 3. Rule type
        // 15 reports the highest of the group and 16 the lowest: 60, 90, 40 gives 90 under 15 and
        // 40 under 16. The last two rows put the extreme first, where a range started at zero or
        // at the second picture would miss it.
        std::array<int, 3> speeds;
        uint32_t want;
    } kCases[] = {{15, 0, {60, 90, 40}, 90},
                  {16, 0, {60, 90, 40}, 40},
                  {15, 1, {60, 90, 40}, 90},
                  {15, 0, {95, 60, 40}, 95},
                  {16, 0, {30, 60, 90}, 30}};
    for (const auto& k : kCases) {
        Conv cv(k.ep);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{1, k.ruleType}}).data(),
                           shots({{k.ruleType, 3}}).data(), 0);
        // Pictures count down as the plug-in numbers them, so 3 - pic runs 0, 1, 2 through the
        // speeds and the frame times are 1000, 1040 and 1080. The object is new at the first
        // picture and updated after that.
        for (int pic = 3; pic >= 1; --pic) {
            Item it;
            it.object(5, 2, kCar, pic == 3 ? 1 : 2);
            it.vehicle(it.objs[0], "B777", k.speeds[3 - pic]);
            it.alert(1, pic, {0});
            int mark = 0;
            Record r = cv.run(it, 1000 + 40 * (3 - pic), 1, &mark);
            ASSERT_EQ(r.count, 1u) << pic;
            EXPECT_EQ(mark, 1) << "a picture to take goes to recognition";
            EXPECT_EQ(r.alarms[0].group, static_cast<uint32_t>(4 - pic));
            EXPECT_EQ(r.alarms[0].picture, static_cast<uint32_t>(pic));
            EXPECT_EQ(r.alarms[0].alarmState, 1u);
            EXPECT_EQ(r.alarms[0].object, 1u);
            EXPECT_EQ(r.alarms[0].plate, "B777");
            // The speed is checked at the last picture alone, because the range over the whole
            // group is complete just then.
            if (pic == 1) {
                EXPECT_EQ(r.alarms[0].speed, k.want) << int(k.ruleType) << " ep " << k.ep;
            }
        }
    }
}

TEST(Gate_Convert, alertsWithoutPicturePlateOnlyNonstandardPlatesAndFilters) {
    // One frame with five kinds of object under three rules, so that every filter acts in the same
    // result. The count at the end shows that each alert was judged by its own rule and objects,
    // without one dropped object taking the rest of the alerts with it.
    Conv cv(0);
    GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}, {2, 5}, {3, 9}}).data(),
                       shots({{10, 2}, {5, 1}, {9, 1}}).data(), 0);
    Item it;
    it.object(5, 2, kCar);
    it.vehicle(it.objs[0], "C1", 50);
    it.object(6, 5, {500, 500, 540, 520});  // a plate without vehicle
    it.object(7, 2, {600, 100, 700, 200});
    it.vehicle(it.objs[2], "ODD", 50, GATE_PLATE_NONSTANDARD);
    it.object(8, 1, {10, 10, 30, 60});       // a person
    it.object(9, 17, {800, 100, 850, 200});  // a non-motor vehicle
    it.alert(1, 0, {0});                     // no picture
    it.alert(1, 2, {1});                     // plate only
    it.alert(1, 2, {2});                     // plate type 70
    it.alert(2, 1, {3, 0});                  // a person under rule type 5 is dropped
    it.alert(3, 1, {4});                     // a non-motor vehicle under 9 is dropped
    int mark = 0;
    Record r = cv.run(it, 1000, 1, &mark);
    // Five alerts, four records: one each from the first three, and one from the fourth, where the
    // person is dropped and the vehicle named second still gets its record. The fifth alert has
    // just the non-motor vehicle and gives none.
    ASSERT_EQ(r.count, 4u);
    EXPECT_EQ(mark, 1);
    {  // alerts without a picture alone keep no frame for the second stage; matching nothing,
       // their object is written from the alert, as said in the two warnings
        LogRecorder log;
        Item quiet;
        quiet.object(5, 2, kCar);
        quiet.vehicle(quiet.objs[0], "C1", 50);
        quiet.alert(1, 0, {0});
        // Starts at -1, so the 0 expected below proves that the run wrote a mark of its own.
        int none = -1;
        ASSERT_EQ(cv.run(quiet, 1000, 1, &none).count, 1u);
        EXPECT_EQ(none, 0);
        EXPECT_EQ(log.count("Warning:No Matched Obj found in objlist."), 1);
        EXPECT_EQ(log.count("Warning:No Matched Obj found in pVehicleDetResult."), 1);
    }
    EXPECT_EQ(r.alarms[0].group, 0u);
    EXPECT_EQ(r.alarms[0].alarmState, 2u);
    EXPECT_EQ(r.alarms[0].id, 5u);
    // plate only: type 2, plate state 3, no picture, plate box from the rectangle, no rectangle
    const Alarm& p = r.alarms[1];
    EXPECT_EQ(p.type, 2u);
    EXPECT_EQ(p.plateState, 3u);
    EXPECT_EQ(p.picture, 0u);
    EXPECT_EQ(p.alarmState, 2u);
    // The plate object's rectangle, 500,500 to 540,520, turned into centre and size: x (500 + 540)
    // / 2 = 520 and width 40. rect stays empty because the rectangle belongs to the plate and
    // there is no vehicle.
    EXPECT_EQ(p.plateBox[0], 520);
    EXPECT_EQ(p.plateBox[2], 40);
    EXPECT_EQ(p.rect[2], 0);
    // type 70: no text and no plate box
    EXPECT_EQ(r.alarms[2].plate, "");
    EXPECT_EQ(r.alarms[2].plateBox[2], 0);
    EXPECT_EQ(r.alarms[3].ruleType, 5u);
    EXPECT_EQ(r.alarms[3].id, 5u);
    // module flag bit 3: no non-motor vehicle in any record
    Conv nm(1);
    GATE_convSetTables(nm.c, scene(1).data(), rules({{1, 7}}).data(), shots({{7, 1}}).data(), 0x8);
    Item n2;
    n2.object(9, 17, {800, 100, 850, 200});
    n2.alert(1, 1, {0});
    // Zero and not one: no idle record takes the place of the dropped vehicle's.
    EXPECT_EQ(nm.run(n2).count, 0u);
    // an alert of an unknown rule, of a type without snapshot entry, or a picture above the count
    Item bad;
    bad.object(5, 2, kCar);
    bad.vehicle(bad.objs[0], "C1", 50);
    bad.alert(77, 1, {0});
    bad.alert(1, 3, {0});
    EXPECT_EQ(cv.run(bad).count, 0u);
}

// Without the module's non-motor switch, a non-motor vehicle gives no record under lane crossing,
// bus lane and queue jumping (9, 11, 19) and a person none under 5; any other rule type keeps
// both.
TEST(Gate_Convert, nonMotorVehiclesAndPersonsAreDroppedUnderTheirRuleTypesOnly) {
    const struct {
        uint8_t ruleType;
        int32_t objType;
        uint32_t records;
    } kCases[] = {{9, 17, 0}, {11, 17, 0}, {19, 17, 0}, {10, 17, 1}, {20, 17, 1},
                  {5, 1, 0},  {6, 1, 1},   {19, 1, 1},  {5, 17, 1}};
    for (int ep : {0, 1})
        for (const auto& k : kCases) {
            Conv cv(ep);
            GATE_convSetTables(cv.c, scene(1).data(), rules({{1, k.ruleType}}).data(),
                               shots({{k.ruleType, 1}}).data(), 0);
            Item it;
            it.object(9, k.objType, {800, 100, 850, 200});
            // An alert without a picture is enough, because the drop depends on rule type and
            // object type. Where a record is kept, its count of 1 then comes from the alert
            // itself.
            it.alert(1, 0, {0});
            EXPECT_EQ(cv.run(it).count, k.records)
                << "rule type " << int(k.ruleType) << ", object type " << k.objType << ", ep "
                << ep;
        }
}

// An object's attributes are read up to its attribute count only: a vehicle attribute past the
// count is not seen, so the vehicle does not count and the frame gives the idle record.
TEST(Gate_Convert, attributesPastTheObjectsCountAreNotRead) {
    for (int ep : {0, 1}) {
        Conv cv(ep);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}}).data(), shots({{10, 1}}).data(),
                           0);
        Item it;
        it.object(5, 2, kCar);
        it.vehicle(it.objs[0], "A1", 50);
        // The attribute block stays in the first slot with all its contents; the count alone is
        // taken back to 0. A conversion that tests slots for null instead of counting would still
        // find it.
        it.objs[0].attr_num = 0;
        const Record r = cv.run(it);
        EXPECT_EQ(r.trackEntries, 0u) << ep;
        ASSERT_EQ(r.count, 1u) << ep;
        EXPECT_EQ(r.alarms[0].state, static_cast<uint32_t>(GATE_STATE_IDLE)) << ep;
    }
}

// A traffic jam is one record per alert, whatever its objects, with no vehicle to recognise: its
// frame never waits for the second stage.
TEST(Gate_Convert, trafficJamIsOneRecordAndTakesNoRecognition) {
    const struct {
        int ep;
        int32_t picture;
        uint32_t group, alarmState;
    } kCases[] = {{0, 3, 1, 1}, {0, 1, 3, 1}, {0, 0, 0, 2}, {1, 2, 2, 1}, {1, 0, 0, 2}};
    for (const auto& k : kCases) {
        Conv cv(k.ep);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{4, 23}}).data(), shots({{23, 3}}).data(),
                           0);
        Item it;
        it.object(5, 2, kCar);
        it.vehicle(it.objs[0], "J1", 0);
        // The same vehicle is named twice. Under other rule types each object named gives its own
        // record, so a count of 1 here shows that the jam is counted per alert. With three
        // pictures configured, picture 3 gives group 1, picture 1 gives group 3, and 0 gives no
        // group and alarm state 2.
        it.alert(4, k.picture, {0, 0});
        int mark = -1;
        const Record r = cv.run(it, 1000, 1, &mark);
        ASSERT_EQ(r.count, 1u) << k.ep << " " << k.picture;
        const Alarm& a = r.alarms[0];
        EXPECT_EQ(mark, 0) << k.ep << " " << k.picture;
        EXPECT_EQ(a.ruleId, 4u);
        EXPECT_EQ(a.ruleType, 23u);
        EXPECT_EQ(a.object, 0u);
        EXPECT_EQ(a.picture, static_cast<uint32_t>(k.picture));
        EXPECT_EQ(a.group, k.group) << k.ep << " " << k.picture;
        EXPECT_EQ(a.alarmState, k.alarmState);
        EXPECT_EQ(a.state, static_cast<uint32_t>(GATE_STATE_ALARM));
        EXPECT_EQ(a.plateState, 0u);
        EXPECT_EQ(a.id, 0u) << "no object of the alert is written";
    }
}

TEST(Gate_Convert, directionAfterTwentyFramesAndFiveSecondExpiry) {
    Conv cv(0);
    GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}}).data(), shots({{10, 1}}).data(), 0);
    Record r{};
    // 22 frames: one that makes the objects and 21 updates to vote on. Vehicle 5 moves down 3 each
    // time, 63 in all. Vehicle 6 goes one down and one up in turn, so its steps cancel out. The
    // alert comes in the last frame, since the direction is read from an alarm record.
    for (int f = 0; f <= 21; ++f) {
        // A new Item per frame, as the plug-in's results are: what links frame to frame is the
        // object id, kept in the converter.
        Item it;
        it.object(5, 2,
                  {300, static_cast<int16_t>(100 + 3 * f), 400, static_cast<int16_t>(200 + 3 * f)},
                  f == 0 ? 1 : 2);
        it.object(
            6, 2,
            {600, static_cast<int16_t>(100 + (f % 2)), 700, static_cast<int16_t>(200 + (f % 2))},
            f == 0 ? 1 : 2);
        it.vehicle(it.objs[0], "D1", 40);
        it.vehicle(it.objs[1], "D2", 40);
        if (f == 21) it.alert(1, 1, {0, 1});
        r = cv.run(it, 1000 + 40 * static_cast<uint32_t>(f));
    }
    ASSERT_EQ(r.count, 2u);
    EXPECT_EQ(r.alarms[0].direction, 2u) << "moving down the picture";
    EXPECT_EQ(r.alarms[1].direction, 0u) << "wobbling without net motion";
    EXPECT_EQ(GATE_convObjects(cv.c), 2);
    // 5000 ms without update keep the objects, 5001 ms drop them; a new one of the same id starts
    // afresh
    Item none;
    // The last update came at 1000 + 40 * 21 = 1840, so this run is at 6840, exactly 5000 later,
    // and the next at 6841. The empty run does not itself count as an update, or the objects would
    // outlive the next one too.
    cv.run(none, 1000 + 40 * 21 + 5000);
    EXPECT_EQ(GATE_convObjects(cv.c), 2);
    cv.run(none, 1000 + 40 * 21 + 5001);
    EXPECT_EQ(GATE_convObjects(cv.c), 0);
    Item again;
    again.object(5, 2, kCar, 2);
    again.vehicle(again.objs[0], "D1", 40);
    again.alert(1, 1, {0});
    r = cv.run(again, 9000);
    ASSERT_EQ(r.count, 1u);
    EXPECT_EQ(r.alarms[0].direction, 0u);
}

// The direction is voted on over 21 frames at most: a vehicle undecided by then (13 down, 8 up,
// or 8 down, 13 up) stays undecided, however far it moves on afterwards.
TEST(Gate_Convert, aDirectionUndecidedAfterTwentyOneFramesStaysUndecided) {
    for (int ep : {0, 1})
        for (int turn : {-5, 5}) {
            Conv cv(ep);
            GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}}).data(),
                               shots({{10, 1}}).data(), 0);
            // Turn -5 goes up for frames 2 to 9, from 300 to 260, and then down to 370 at frame
            // 31, well below the start. Turn 5 goes down to 335 in frames 2 to 8 and then up to
            // 220. In both the later way is clear to see, but the vote closed at frame 21.
            int y = 300;
            Record r{};
            // Ten more frames than the vote takes. If voting went on, 13 to 8 would grow to 23 to
            // 8 by frame 31, and the direction would no longer be 0.
            for (int f = 0; f <= 31; ++f) {
                // frame 1 counts down (against no previous box); then 8 frames up and the rest
                // down, or 7 frames down and the rest up
                if (f >= 2) y += turn < 0 ? (f <= 9 ? -5 : 5) : (f <= 8 ? 5 : -5);
                Item it;
                it.object(5, 2, {300, static_cast<int16_t>(y), 400, static_cast<int16_t>(y + 100)},
                          f == 0 ? 1 : 2);
                it.vehicle(it.objs[0], "U1", 40);
                if (f == 31) it.alert(1, 1, {0});
                r = cv.run(it, 1000 + 40 * static_cast<uint32_t>(f));
            }
            ASSERT_EQ(r.count, 1u) << ep;
            EXPECT_EQ(r.alarms[0].direction, 0u) << ep << " turn " << turn;
        }
}

// Persons and non-motor vehicles are followed across frames as vehicles are: their alarm records
// carry the direction they took.
TEST(Gate_Convert, personsAndNonMotorVehiclesAreFollowedForTheirDirection) {
    for (int ep : {0, 1}) {
        Conv cv(ep);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}}).data(), shots({{10, 1}}).data(),
                           0);
        Record r{};
        for (int f = 0; f <= 21; ++f) {
            const auto y = static_cast<int16_t>(100 + 4 * f);
            Item it;
            // Neither object is given a vehicle attribute, so the following works on the
            // rectangles alone. Both move down 4 a frame, 84 in all.
            it.object(7, 17, {300, y, 360, static_cast<int16_t>(y + 80)}, f == 0 ? 1 : 2);
            it.object(8, 1, {600, y, 640, static_cast<int16_t>(y + 90)}, f == 0 ? 1 : 2);
            if (f == 21) it.alert(1, 1, {0, 1});
            r = cv.run(it, 1000 + 40 * static_cast<uint32_t>(f));
        }
        ASSERT_EQ(r.count, 2u) << ep;
        EXPECT_EQ(r.alarms[0].type, 17u) << ep;
        EXPECT_EQ(r.alarms[0].direction, 2u) << ep << ": a non-motor vehicle moving down";
        EXPECT_EQ(r.alarms[1].type, 1u) << ep;
        EXPECT_EQ(r.alarms[1].direction, 2u) << ep << ": a person moving down";
        EXPECT_EQ(GATE_convObjects(cv.c), 2) << ep;
    }
}

// A "new" report of an id already in the list updates that object: a second block of the same
// id would never be found first, would outlive the object's "gone" and drain the pool.
TEST(Gate_Convert, aRepeatedNewReportKeepsOneObjectThatGoesWithItsGoneReport) {
    for (int ep : {0, 1}) {
        Conv cv(ep);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}}).data(), shots({{10, 1}}).data(),
                           0);
        for (int f = 0; f < 160; ++f) {  // more than the pool's 150 blocks
            Item it;
            it.object(5, 2, kCar, 1);
            it.vehicle(it.objs[0], "R1", 40);
            cv.run(it, 1000 + 40 * static_cast<uint32_t>(f));
        }
        EXPECT_EQ(GATE_convObjects(cv.c), 1) << ep;
        Item other;  // the pool still has room for another vehicle
        other.object(6, 2, {600, 200, 700, 300}, 1);
        other.vehicle(other.objs[0], "R2", 40);
        // The last frame of the loop was at 1000 + 40 * 159 = 7360, so at 8000 the first vehicle
        // is 640 ms old and well within its five seconds. The count of 2 is therefore both
        // vehicles, and the drop to 1 after the next run is the work of the "gone" report and not
        // of expiry.
        cv.run(other, 8000);
        EXPECT_EQ(GATE_convObjects(cv.c), 2) << ep;
        Item gone;
        gone.object(5, 2, kCar, 3);
        gone.vehicle(gone.objs[0], "R1", 40);
        cv.run(gone, 8040);
        EXPECT_EQ(GATE_convObjects(cv.c), 1) << ep << ": no block of id 5 is left";
    }
}
// A plate read higher in the picture than the last kept one: the gate takes its box (not its
// text), the electronic police neither.
TEST(Gate_Convert, aPlateReadHigherUpKeepsTheTextAndOnTheElectronicPoliceAlsoTheBox) {
    const struct {
        int ep;
        int16_t plateY;
    } kCases[] = {{0, 120}, {1, 170}};
    for (const auto& k : kCases) {
        Conv cv(k.ep);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}}).data(), shots({{10, 1}}).data(),
                           0);
        const struct {
            // The plate centre lies 70 below the rectangle's top: 270 for P1, 170 for P2, 120 for
            // P3. P2 is taken as the first update although it is higher up than P1. P3 is higher
            // than the kept P2, so the text stays P2; the box goes to 120 on the gate and stays at
            // 170 on the electronic police.
            std::array<int16_t, 4> rect;
            const char* plate;
        } kFrames[] = {{{300, 200, 400, 300}, "P1"},  // new
                       {{300, 100, 400, 200}, "P2"},  // first update: the plate is taken
                       {{300, 50, 400, 150}, "P3"}};  // moved up: no lower read
        Record r{};
        for (int f = 0; f < 3; ++f) {
            Item it;
            it.object(5, 2, kFrames[f].rect, f == 0 ? 1 : 2);
            it.vehicle(it.objs[0], kFrames[f].plate, 40);
            if (f == 2) it.alert(1, 1, {0});
            r = cv.run(it, 1000 + 40 * static_cast<uint32_t>(f));
        }
        ASSERT_EQ(r.count, 1u) << k.ep;
        EXPECT_EQ(r.alarms[0].plate, "P2") << k.ep;
        EXPECT_EQ(r.alarms[0].plateState, 3u) << k.ep;
        EXPECT_EQ(r.alarms[0].plateBox[1], k.plateY) << k.ep;
    }
}

TEST(Gate_Convert, recognitionConfirmsOrCancelsAndCancelledAlarmsTakeNoFurtherPictures) {
    const struct {
        int ep;
        uint8_t ruleType;
        uint32_t vehicleType, belt;  // recognised
        bool recognised, kept;
        uint32_t special = 0;  // recognised special type
    } kCases[] = {
        {0, 21, 3, 0, true, true},    // seat belt not worn: kept
        {0, 21, 3, 1, true, false},   // worn: cancelled
        {0, 21, 3, 0, false, false},  // recognition could not run: cancelled
        {0, 11, 15, 0, true, false},  // a bus in the bus lane
        {1, 11, 15, 0, true, false},  {1, 11, 4, 0, true, true},
        {1, 11, 4, 0, false, false},  {0, 22, 9, 0, true, true},  // a truck type the rule lists
        {1, 22, 8, 0, true, false},                               // a type it does not list
        {1, 11, 0, 0, true, false},    // an unknown vehicle type in the bus lane
        {1, 22, 8, 0, true, true, 9},  // the special type is one the rule lists
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message()
                     << "ep " << k.ep << " type " << int(k.ruleType) << " vt " << k.vehicleType);
        Conv cv(k.ep);
        // One parameter list serves every case. Its byte 2 is the number of vehicle types that
        // keep a truck alarm, 1, and the type 9 follows at byte 4. Rules of type 21 and 11 decide
        // by seat belt and by vehicle type instead. Two pictures are configured so that a second
        // can follow the decision on the first.
        GATE_convSetTables(cv.c, scene(1).data(),
                           rules({{1, k.ruleType, 1, {0, 0, 1, 0, 9, 0}}}).data(),
                           shots({{k.ruleType, 2}}).data(), 0);
        Item first;
        first.object(5, 2, kCar, 1);
        first.vehicle(first.objs[0], "E1", 40);
        first.alert(1, 2, {0});
        int mark = 0;
        cv.run(first, 1000, 1, &mark);
        ASSERT_EQ(mark, 1);
        LogRecorder log;
        if (k.recognised) {
            Item ext;
            // Each side is at most 3 away from kCar, near enough to count as the same vehicle. The
            // id is 1 and not 5, so the match has to be made by the box.
            zvivs_pub_obj_info_t& o = ext.object(1, 2, {302, 198, 403, 301});
            uint8_t* v = ext.attr(o, 51, ZVVT_RECOG_VEHICLE_BYTES);
            const uint32_t flags = 0x20 | 0x100;
            std::memcpy(v + 8, &flags, 4);
            uint8_t* make = ext.blob(160);
            std::memcpy(make + 84, &k.vehicleType, 4);
            std::memcpy(make + 132, &k.special, 4);
            // Copies the pointer, not the record: the attribute holds the address of the block at
            // byte 24, and the driver's at byte 40. ext owns both blocks and therefore has to live
            // until the recognition call below has returned.
            std::memcpy(v + 24, &make, sizeof make);
            uint8_t* drv = ext.blob(96);
            std::memcpy(drv + 16, &k.belt, 4);
            std::memcpy(v + 40, &drv, sizeof drv);
            GATE_convRecognised(cv.c, ext.get(), cv.rec.data());
        } else {
            GATE_convUnrecognised(cv.c, cv.rec.data());
        }
        // Recognition rewrites the alarm in the converter's buffer, so the record is read again. A
        // cancelled alarm stays in the result with state 2 and group 0; it is not removed, and the
        // count is still 1.
        Record r = read(cv.rec.data());
        ASSERT_EQ(r.count, 1u);
        EXPECT_EQ(r.alarms[0].alarmState, k.kept ? 1u : 2u);
        EXPECT_EQ(r.alarms[0].group, k.kept ? 1u : 0u);
        if (k.ruleType == 11 && k.recognised && !k.kept) {
            const std::string vt = "[" + std::to_string(k.vehicleType) + "]";
            EXPECT_EQ(log.count((k.ep ? "objId:5, vehicleType" : "objId:5, Vehicle") + vt +
                                " is Bus or unknown, cancel alarm."),
                      1);
        }
        // the second picture of the group
        Item second;
        second.object(5, 2, kCar);
        second.vehicle(second.objs[0], "E1", 40);
        second.alert(1, 1, {0});
        // No recognition follows this frame, so a state of 2 can come from nothing but what the
        // converter remembered about the object when its first picture was cancelled.
        r = cv.run(second, 1040);
        ASSERT_EQ(r.count, 1u);
        EXPECT_EQ(r.alarms[0].alarmState, k.kept ? 1u : 2u)
            << "suppressed through the object's cancelled slot";
    }
}

// A truck rule lists the types that keep the alarm: the electronic police reads the first 24 of
// them, the gate every one the rule entry holds.
TEST(Gate_Convert, truckTypesBeyondTheTwentyFourthCountOnTheGateOnly) {
    for (int ep : {0, 1}) {
        // Four bytes of head and 30 types of two bytes. Type 9 is put at index 24, the 25th place,
        // and the others are 100 to 129, so the recognised type 9 can match in that one place. A
        // reader of 24 types ends just before it and cancels the alarm.
        std::vector<uint8_t> params(4 + 2 * 30, 0);
        params[2] = 30;  // the count, then the types
        for (int i = 0; i < 30; ++i)
            params[4 + 2 * i] = static_cast<uint8_t>(i == 24 ? 9 : 100 + i);
        Conv cv(ep);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 22, 1, params}}).data(),
                           shots({{22, 2}}).data(), 0);
        Item first;
        first.object(5, 2, kCar, 1);
        first.vehicle(first.objs[0], "T1", 40);
        first.alert(1, 2, {0});
        cv.run(first, 1000);
        Item ext;
        zvivs_pub_obj_info_t& o = ext.object(1, 2, {302, 198, 403, 301});
        uint8_t* v = ext.attr(o, 51, ZVVT_RECOG_VEHICLE_BYTES);
        uint8_t* make = ext.blob(160);
        const uint32_t truck = 9;
        std::memcpy(make + 84, &truck, 4);
        std::memcpy(v + 24, &make, sizeof make);
        GATE_convRecognised(cv.c, ext.get(), cv.rec.data());
        const Record r = read(cv.rec.data());
        ASSERT_EQ(r.count, 1u) << ep;
        EXPECT_EQ(r.alarms[0].alarmState, ep ? 2u : 1u) << ep << ": type 9 is the 25th listed";
    }
}

// With the console's printObjAttr switch the plate, vehicle-box and vehicle attributes are said
// line by line; a recognised vehicle is said in one line, the driver's for the gate and the
// posture's for the electronic police.
TEST(Gate_Convert, attributeLinesOfEachWorkflow) {
    for (int ep : {0, 1}) {
        SCOPED_TRACE(ep ? "ep" : "gate");
        const std::string tag = ep ? "ep" : "gate";
        Conv cv(ep);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 21}}).data(), shots({{21, 1}}).data(),
                           0);
        LogRecorder log;
        // The same frame is converted twice, first with the switch off and then on, and the number
        // of lines wanted equals the switch. Clearing the log in between makes each count belong
        // to one run.
        for (int on : {0, 1}) {
            GATE_convSetPrint(cv.c, on);
            log.clear();
            Item it;
            zvivs_pub_obj_info_t& o = it.object(5, 2, kCar, 1);
            it.vehicle(o, "F123", 40);
            // Three attributes describe the same vehicle: kind 4 from vehicle(), the box of kind
            // 58 and the plate of kind 53. Each has a line of its own, and the plate box of kind
            // 53 differs from that of kind 4, so a line that reads the wrong attribute shows
            // different numbers.
            uint8_t* box = it.attr(o, 58);
            const int16_t br[4] = {300, 200, 400, 300};
            std::memcpy(box + 16, br, 8);
            uint8_t* plate = it.attr(o, 53);
            std::strncpy(reinterpret_cast<char*>(plate + 8), "F123", 80);
            std::memcpy(plate + 88, "CHN", 3);
            const int16_t pr[4] = {330, 260, 370, 276};
            std::memcpy(plate + 92, pr, 8);
            cv.run(it);
            const int want = on;
            EXPECT_EQ(log.count(tag + " FillAlgResult:vehicle Rect:ul(300,200),lr(400,300)."),
                      want);
            EXPECT_EQ(log.count("FillAlgResult:plate Rect:ul(330,260),lr(370,276)color:0, "
                                "plate_confidence:0, plate_type:0, plate:F123, country:CHN"),
                      want);
            // This line comes from the vehicle attribute: the centre 350,270 as given, and the
            // sizes 40 and 16 as twice the half sizes 20 and 8.
            EXPECT_EQ(log.count("FillAlgResult:plate id:5, type:2, centerX:350, centerY:270, "
                                "sizeX:40, sizeY:16, color:0, plate_confidence:0, plate_type:1, "
                                "plate:F123, country:CHN"),
                      want);
        }
        Item first;
        first.object(5, 2, kCar, 2);
        first.vehicle(first.objs[0], "F123", 40);
        first.alert(1, 1, {0});
        cv.run(first, 1040);
        Item ext;
        zvivs_pub_obj_info_t& o = ext.object(1, 2, {302, 198, 403, 301});
        uint8_t* v = ext.attr(o, 51, 160);
        const uint32_t flags = 0x20 | 0x100, posture = 2, postureConf = 77;
        // Both variants get the same record with a driver and a posture, so the difference between
        // the two lines below lies in what each workflow says and not in what it was given.
        std::memcpy(v + 8, &flags, 4);
        std::memcpy(v + 76, &posture, 4);
        std::memcpy(v + 128, &postureConf, 4);
        uint8_t* make = ext.blob(160);
        const uint32_t logo = 9, vt = 3;
        std::memcpy(make + 12, &logo, 4);
        std::memcpy(make + 84, &vt, 4);
        std::memcpy(v + 24, &make, sizeof make);
        uint8_t* drv = ext.blob(96);
        const int16_t dr[4] = {310, 210, 330, 230};
        std::memcpy(drv + 8, dr, 8);
        std::memcpy(v + 40, &drv, sizeof drv);
        log.clear();
        GATE_convRecognised(cv.c, ext.get(), cv.rec.data());
        if (ep)
            EXPECT_EQ(log.count("Vehicle Extend Attr:Color:0, logo:9, Series:0, year:0, type:3, "
                                "specialType:0, posture:2, posture_conf:77"),
                      1);
        else
            EXPECT_EQ(log.count("Vehicle Extend Attr:Color:0, logo:9, Series:0, year:0, type:3, "
                                "specialType:0\nDriver :rect(310,210) (330, 230), safeBelt:0, "
                                "phoneCall:0, somke:0,"),
                      1);
    }
}

// The plate state of a detection reaches its alarm record: a plate needs a half width and a half
// height above 0, a vehicle without a plate read this frame reports no plate box, and a
// non-motor vehicle carries the speed word of its vehicle attribute there (0 when it was not
// detected in the alarm's frame).
TEST(Gate_Convert, plateStateOfEachDetectionReachesItsAlarmRecord) {
    for (int ep : {0, 1}) {
        Conv cv(ep);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}}).data(), shots({{10, 1}}).data(),
                           0);
        Item it;
        it.object(5, 2, kCar, 1);
        uint8_t* flat = it.vehicle(it.objs[0], "H1", 40);
        const int16_t noHeight = 0;
        // vehicle() writes the plate box at byte 24 as centre x, centre y, half width, half
        // height, which puts the half height at byte 30. The text H1 stays in place, so the
        // missing height alone makes this no plate.
        std::memcpy(flat + 30, &noHeight, 2);  // plate half height 0: no plate
        it.object(6, 2, {600, 200, 700, 300}, 1);
        it.vehicle(it.objs[1], "H2", 40);
        it.object(7, 17, {800, 100, 850, 200}, 1);
        it.vehicle(it.objs[2], "", 33);
        it.alert(1, 1, {0, 1, 2});
        Record r = cv.run(it);
        ASSERT_EQ(r.count, 3u) << ep;
        // State 1 is a vehicle whose plate was not read, 3 one whose plate was. The third object
        // is a non-motor vehicle and its field holds 33, the speed handed to vehicle() above, so
        // the value must not be compared with the states 1 and 3 without looking at the type.
        EXPECT_EQ(r.alarms[0].plateState, 1u) << ep;
        EXPECT_EQ(r.alarms[0].plateBox[2], 0) << ep << ": no plate read, no plate box";
        EXPECT_EQ(r.alarms[1].plateState, 3u) << ep;
        EXPECT_EQ(r.alarms[1].plateBox[2], 40) << ep;
        EXPECT_EQ(r.alarms[2].type, 17u) << ep;
        EXPECT_EQ(r.alarms[2].plateState, 33u) << ep << ": the speed word";
        // The non-motor vehicle is known but not among this frame's detections.
        Item later;
        Item elsewhere;
        // Kept in an Item of its own, so the alert below can point at an object that is missing
        // from the frame's object list. Both Items have to live until the run.
        elsewhere.object(7, 17, {800, 120, 850, 220});
        // The alert is put together by hand because Item::alert() takes its objects from its own
        // list, and an object there would count as detected in this frame.
        later.rulesStore.emplace_back();
        later.rulesStore.back().byte_size = sizeof(zvivs_rule_cfg_t);
        later.rulesStore.back().rule_id = 1;
        zvivs_alert_info_t a{};
        a.alarm = 1;
        a.rule = &later.rulesStore.back();
        a.word176 = 1;
        a.obj_info[a.obj_nr++] = &elsewhere.objs[0];
        later.alerts.push_back(a);
        r = cv.run(later, 1040);
        ASSERT_EQ(r.count, 1u) << ep;
        EXPECT_EQ(r.alarms[0].id, 7u) << ep;
        EXPECT_EQ(r.alarms[0].plateState, 0u) << ep;
    }
}

// An updated vehicle takes a plate read only with a text and with its centre above the bottom of
// the picture space (centre y below 1000).
TEST(Gate_Convert, aPlateAtTheBottomEdgeIsNotTaken) {
    const struct {
        int16_t plateY;  // the plate centre y of the update
        const char* text;
        const char* want;
    } kCases[] = {{999, "E2", "E2"}, {1000, "E2", "E1"}, {999, "", "E1"}};
    for (int ep : {0, 1})
        for (const auto& k : kCases) {
            Conv cv(ep);
            GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}}).data(),
                               shots({{10, 1}}).data(), 0);
            Item first;
            first.object(5, 2, {300, 100, 400, 200}, 1);
            first.vehicle(first.objs[0], "E1", 40);
            cv.run(first, 1000);
            Item update;  // lower in the picture: its plate would be taken
            // Works back from the plate: it lies 20 below the vehicle's centre, and the centre 50
            // below the top of a box 100 high. For 999 the top is 929; for 1000 it is 930. The
            // first frame's plate lies at 170, so both updates are lower and just the limit of
            // 1000 decides.
            const auto top = static_cast<int16_t>(k.plateY - 20 - 50);
            update.object(5, 2, {300, top, 400, static_cast<int16_t>(top + 100)}, 2);
            update.vehicle(update.objs[0], k.text, 40);
            update.alert(1, 1, {0});
            const Record r = cv.run(update, 1040);
            ASSERT_EQ(r.count, 1u);
            EXPECT_EQ(r.alarms[0].plate, k.want)
                << ep << " plate centre y " << k.plateY << " text '" << k.text << "'";
        }
}

// A lane is occupied by the first vehicle (type 2) whose centre lies in it; a plate without a
// vehicle does not occupy it.
TEST(Gate_Convert, onlyAVehicleOccupiesALane) {
    const struct {
        int32_t type;
        uint32_t occupied;
    } kCases[] = {{2, 1}, {5, 0}, {1, 0}, {17, 0}};
    for (const auto& k : kCases) {
        Conv cv(0);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}}).data(), shots({{10, 1}}).data(),
                           0);
        Item it;
        // The centre is 170,410. x 170 lies between the lines of lane 1 at 100 and 300, so the
        // type alone decides between the rows.
        zvivs_pub_obj_info_t& o = it.object(5, k.type, {150, 400, 190, 420});
        if (k.type != 1) it.vehicle(o, "L1", 30);
        // Lane flow comes on a separate object with id and type 0 that spans the picture. Its
        // attribute of kind 34 has the number of lanes at byte 8 and 168 bytes for each lane from
        // byte 12, so 12 + 168 bytes hold exactly one lane.
        zvivs_pub_obj_info_t& s = it.object(0, 0, {0, 0, 1023, 1023});
        uint8_t* fl = it.attr(s, 34, 12 + 168);
        const uint32_t lanes = 1;
        std::memcpy(fl + 8, &lanes, 4);
        const Record r = cv.run(it);
        ASSERT_EQ(r.lanes, 1u) << k.type;
        EXPECT_EQ(r.flow[0][1], k.occupied) << "object type " << k.type;
    }
    // Five lanes reported: the block has room for four.
    Conv cv(0);
    GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}}).data(), shots({{10, 1}}).data(), 0);
    Item it;
    zvivs_pub_obj_info_t& s = it.object(0, 0, {0, 0, 1023, 1023});
    // The attribute is long enough for all five lanes it reports, so the 4 expected is the limit
    // of the result record and not that of the input.
    uint8_t* fl = it.attr(s, 34, 12 + 168 * 5);
    const uint32_t lanes = 5;
    std::memcpy(fl + 8, &lanes, 4);
    EXPECT_EQ(cv.run(it).lanes, 4u);
}

// An object not updated for more than 5000 ms either way goes: a clock set back by less keeps it.
TEST(Gate_Convert, objectsExpireFiveSecondsEitherWay) {
    const struct {
        // The object is last updated at 10000. 7000 is 3000 back and keeps it, 4999 is 5001 back
        // and drops it, 15000 is exactly 5000 on and keeps it, 15001 drops it. A plain unsigned
        // difference would wrap for 7000 and drop the object after a small correction of the
        // clock.
        uint32_t later;
        int objects;
    } kCases[] = {{7000, 1}, {4999, 0}, {15000, 1}, {15001, 0}};
    for (const auto& k : kCases) {
        Conv cv(0);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}}).data(), shots({{10, 1}}).data(),
                           0);
        Item it;
        it.object(5, 2, kCar, 1);
        it.vehicle(it.objs[0], "X1", 40);
        cv.run(it, 10000);
        Item none;
        cv.run(none, k.later);
        EXPECT_EQ(GATE_convObjects(cv.c), k.objects) << "at " << k.later;
    }
}

// The truck rule's match stays set for the later records checked against the same recognition:
// a second vehicle that the recognition did not see keeps its alarm.
TEST(Gate_Convert, aTruckMatchKeepsTheLaterRecordsOfTheSameRecognition) {
    Conv cv(0);
    GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 22, 1, {0, 0, 1, 0, 9, 0}}}).data(),
                       shots({{22, 2}}).data(), 0);
    Item first;
    first.object(5, 2, kCar, 1);
    first.vehicle(first.objs[0], "K1", 40);
    first.object(6, 2, {600, 200, 700, 300}, 1);
    first.vehicle(first.objs[1], "K2", 40);
    first.alert(1, 2, {0, 1});
    cv.run(first);
    Item ext;
    // One recognised object, placed on the first vehicle. The second, at x 600 to 700, has no
    // recognised box near it, so its record can keep its alarm just through the match found for
    // the record before it. That makes the order of the two objects in the alert part of the test.
    zvivs_pub_obj_info_t& o = ext.object(1, 2, {302, 198, 403, 301});
    auto* v = reinterpret_cast<gate::VehicleRecogAttr*>(ext.attr(o, 51, ZVVT_RECOG_VEHICLE_BYTES));
    auto* make = reinterpret_cast<gate::MakeRec*>(ext.blob(sizeof(gate::MakeRec)));
    make->vehicleType = 9;
    v->make = make;
    ASSERT_EQ(GATE_convRecognised(cv.c, ext.get(), cv.rec.data()), 0);
    const Record r = read(cv.rec.data());
    ASSERT_EQ(r.count, 2u);
    EXPECT_EQ(r.alarms[0].alarmState, 1u) << "the truck";
    EXPECT_EQ(r.alarms[1].alarmState, 1u) << "checked after the match";
}

// A track entry keeps the low 13 bits of each 1024-space value before the shift into the 8192
// space: a box reaching past the picture's left or top edge wraps there.
TEST(Gate_Convert, trackEntriesKeepThirteenBitsOfEachValue) {
    Conv cv(0);
    GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}}).data(), shots({{10, 1}}).data(), 0);
    Item it;
    // The centre is -40,-10 and the half sizes 60 and 50. Masked to 13 bits -40 becomes 8152, and
    // shifted by three 65216; -10 becomes 8182 and then 65456. The sizes are positive and are
    // simply multiplied by 8.
    it.object(5, 2, {-100, -60, 20, 40});
    it.vehicle(it.objs[0], "T1", 30);
    const Record r = cv.run(it);
    ASSERT_EQ(r.trackEntries, 1u);
    const uint8_t* e = r.track.data() + GATE_TRACK_HEAD;
    EXPECT_EQ(u16(e + 28), static_cast<uint16_t>((-40 & 0x1fff) << 3));
    EXPECT_EQ(u16(e + 30), static_cast<uint16_t>((-10 & 0x1fff) << 3));
    EXPECT_EQ(u16(e + 32), 60u * 8);
    EXPECT_EQ(u16(e + 34), 50u * 8);
}

// The recognised vehicle is the one whose box lies within 5 of the alarm's on every side; the
// gate writes its cab: the driver's seat-belt status from the flags, a co-driver's only above a
// confidence of 50, and the side of a type-6 widget against the reference box's centre.
TEST(Gate_Convert, recognisedCabAndWidgetsOfTheMatchingVehicle) {
    const struct {
        // Moves the left side in by shift and the bottom up by as much, while top and right stay
        // on the alarm's box. At 5 and -5 every side is within the tolerance; at 6 two sides are
        // beyond it, and everything recognised stays 0 in the record.
        int16_t shift;       // of the recognised box against the alarm's
        int16_t widgetLeft;  // the reference box spans 100..300: centre 200
        bool matched;
        uint8_t side;
    } kCases[] = {{5, 201, true, 1}, {-5, 200, true, 2}, {0, 150, true, 2}, {6, 201, false, 0}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << "shift " << k.shift << " widget " << k.widgetLeft);
        Conv cv(0);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 10}}).data(), shots({{10, 2}}).data(),
                           0);
        Item first;
        first.object(5, 2, kCar, 1);
        first.vehicle(first.objs[0], "W1", 40);
        first.alert(1, 2, {0});
        cv.run(first);
        Item ext;
        zvivs_pub_obj_info_t& o = ext.object(1, 2,
                                             {static_cast<int16_t>(kCar[0] + k.shift), kCar[1],
                                              kCar[2], static_cast<int16_t>(kCar[3] - k.shift)});
        auto* v =
            reinterpret_cast<gate::VehicleRecogAttr*>(ext.attr(o, 51, ZVVT_RECOG_VEHICLE_BYTES));
        v->flags = 0x8 | 0x20 | 0x100;
        auto* colour = reinterpret_cast<gate::ColourRec*>(ext.blob(sizeof(gate::ColourRec)));
        colour->colour = 6;
        v->colour = colour;
        auto* drv = reinterpret_cast<gate::DriverRec*>(ext.blob(sizeof(gate::DriverRec)));
        drv->belt = 1;
        drv->coDriverNum = 2;
        // Both co-drivers wear the belt, and their confidences lie on the two sides of the limit.
        // The valid bits are therefore 0x5, driver and second co-driver, while the worn bits are
        // 0x7, all three. A reader of the record has to look at a belt bit together with its valid
        // bit.
        drv->coDriverBelt[0] = drv->coDriverBelt[1] = 1;
        drv->coDriverBeltConf[0] = 50;  // not above 50: its status is not valid
        drv->coDriverBeltConf[1] = 51;
        v->driver = drv;
        auto* ref = reinterpret_cast<gate::RefBox*>(ext.blob(sizeof(gate::RefBox)));
        ref->left = 100;
        ref->right = 300;
        v->ref = ref;
        auto* w = reinterpret_cast<gate::WidgetRec*>(ext.blob(sizeof(gate::WidgetRec)));
        w->type = 6;
        // The left edge decides the side, not the widget's middle: at 200 the widget spans 200 to
        // 220 with its middle at 210, past the centre of 200, and still gets side 2. At 201 it
        // gets side 1.
        w->rect[0] = k.widgetLeft;
        w->rect[2] = static_cast<int16_t>(k.widgetLeft + 20);
        v->widgets = w;
        v->widgetNum = 1;
        ASSERT_EQ(GATE_convRecognised(cv.c, ext.get(), cv.rec.data()), 0);
        const uint8_t* part = cv.rec.data() + GATE_HEAD_BYTES + 24;
        EXPECT_EQ(u32(part + 52), k.matched ? 6u : 0u) << "colour";
        // Three persons are the driver and the two co-drivers. The count does not depend on the
        // confidences below.
        EXPECT_EQ(u32(part + 172), k.matched ? 3u : 0u) << "persons in the cab";
        EXPECT_EQ(part[208], k.matched ? 0x5 : 0) << "seat-belt status valid";
        EXPECT_EQ(part[209], k.matched ? 0x7 : 0) << "seat belt worn";
        EXPECT_EQ(part[214], k.matched ? 3 : 0);
        EXPECT_EQ(part[215], k.side);
    }
}

// The second stage recognises the first alarm record of a vehicle or non-motor vehicle whose
// rule type lies in 5..22, whose picture is to be taken and whose box is not flat.
TEST(Gate_Convert, theRecordTheSecondStageRecognises) {
    const struct {
        uint8_t ruleType;
        int32_t objType, picture;
        std::array<int16_t, 4> rect;
        // The place of the chosen alarm record in the result, or -1 for none. The rows change one
        // condition at a time from a case that is chosen: the rule type at both ends of the range,
        // the object type, the picture, and a box with no height or no width.
        int want;
    } kCases[] = {
        {4, 2, 1, kCar, -1},
        {5, 2, 1, kCar, 0},
        {22, 2, 1, kCar, 0},
        {24, 2, 1, kCar, -1},
        {10, 17, 1, kCar, 0},
        {10, 1, 1, kCar, -1},
        {10, 2, 0, kCar, -1},
        {10, 2, 1, {300, 200, 400, 200}, -1},
        {10, 2, 1, {300, 200, 300, 300}, -1},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << "rule type " << int(k.ruleType) << " object "
                                        << k.objType << " picture " << k.picture);
        Conv cv(0);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{1, k.ruleType}}).data(),
                           shots({{k.ruleType, 1}}).data(), 0);
        Item it;
        it.object(5, k.objType, k.rect, 1);
        if (k.objType == 2) it.vehicle(it.objs[0], "S1", 40);
        it.alert(1, k.picture, {0});
        const Record r = cv.run(it);
        // Every row gives an alarm record, so a want of -1 means the record was looked at and
        // passed over.
        ASSERT_EQ(r.count, 1u);
        EXPECT_EQ(GATE_convRecogTarget(cv.c, cv.rec.data()), k.want);
    }
}

// A seat-belt alarm that cannot be recognised is cancelled at its first picture: the first of
// the group for a vehicle moving up the picture, the last one taken (picture index 1) for a
// vehicle moving down.
TEST(Gate_Convert, theDecisivePictureOfAnUnrecognisedAlarmFollowsTheDirection) {
    const struct {
        int step;  // of the box per frame
        int32_t picture;
        bool cancelled;
    } kCases[] = {{-5, 2, true}, {-5, 1, false}, {5, 2, false}, {5, 1, true}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << "step " << k.step << " picture " << k.picture);
        Conv cv(0);
        GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 21}}).data(), shots({{21, 2}}).data(),
                           0);
        Record r{};
        for (int f = 0; f <= 21; ++f) {
            // The box goes from 400 to 295 or to 505 over 21 updates, enough for the direction to
            // be settled as 1, up, or 2, down, before the alarm comes in the last frame. The
            // assertion on the direction below guards that assumption.
            const auto y = static_cast<int16_t>(400 + k.step * f);
            Item it;
            it.object(5, 2, {300, y, 400, static_cast<int16_t>(y + 100)}, f == 0 ? 1 : 2);
            it.vehicle(it.objs[0], "V1", 40);
            if (f == 21) it.alert(1, k.picture, {0});
            r = cv.run(it, 1000 + 40 * static_cast<uint32_t>(f));
        }
        ASSERT_EQ(r.count, 1u);
        ASSERT_EQ(r.alarms[0].direction, k.step < 0 ? 1u : 2u);
        // Stands for recognition that could not run. With two pictures in the group, picture 2 is
        // the first taken and picture 1 the last. A vehicle going up is decided at 2 and one going
        // down at 1; at the other picture the alarm stays as it was.
        ASSERT_EQ(GATE_convUnrecognised(cv.c, cv.rec.data()), 0);
        r = read(cv.rec.data());
        EXPECT_EQ(r.alarms[0].alarmState, k.cancelled ? 2u : 1u);
        // Cancelling clears the picture number too, so the receiver does not go looking for a
        // picture of an alarm that no longer stands.
        EXPECT_EQ(r.alarms[0].picture, k.cancelled ? 0u : static_cast<uint32_t>(k.picture));
    }
}

TEST(Gate_Convert, hundredObjectsAndTwentyFourAlarmsAtMostAndLaneFlow) {
    Conv cv(0);
    GATE_convSetTables(cv.c, scene(2).data(), rules({{1, 10}}).data(), shots({{10, 1}}).data(), 0);
    Item it;
    // 110 vehicles, ten more than the hundred the track has room for, and with the flow object 111
    // objects, still under the reserve in Item. Their centres run from x 160 to 269, all in lane
    // 1, which leaves lane 2 from 300 on empty.
    for (uint32_t i = 0; i < 110; ++i) {
        zvivs_pub_obj_info_t& o = it.object(
            100 + i, 2, {static_cast<int16_t>(150 + i), 400, static_cast<int16_t>(170 + i), 450});
        it.vehicle(o, "F", 30);
    }
    zvivs_pub_obj_info_t& s = it.object(0, 0, {0, 0, 1023, 1023});
    uint8_t* fl = it.attr(s, 34, 12 + 168 * 6);
    const uint32_t lanes = 6, vid = 44, speed = 33;
    std::memcpy(fl + 8, &lanes, 4);
    // The first lane's block starts at byte 12, so its first word, the speed, is at 12 and the
    // vehicle id 20 bytes further on. They come out as words 4 and 3 of the lane's flow block.
    std::memcpy(fl + 12 + 20, &vid, 4);
    std::memcpy(fl + 12, &speed, 4);
    // One alert per vehicle, thirty in all, against room for GATE_ALARMS_MAX records. The rest are
    // left out, and the count says what was written, not what was asked.
    for (size_t i = 0; i < 30; ++i) it.alert(1, 1, {i});
    Record r = cv.run(it);
    EXPECT_EQ(r.count, static_cast<uint32_t>(GATE_ALARMS_MAX));
    EXPECT_EQ(r.trackEntries, static_cast<uint32_t>(GATE_OBJS_MAX));
    EXPECT_EQ(r.trackLen,
              static_cast<uint32_t>(GATE_TRACK_HEAD + GATE_TRACK_ENTRY * GATE_OBJS_MAX));
    EXPECT_EQ(r.lanes, 4u) << "six lanes reported, room for four";
    EXPECT_EQ(r.flow[0][0], 1u) << "lane number of the scene";
    EXPECT_EQ(r.flow[0][2], 1u);
    EXPECT_EQ(r.flow[0][3], vid);
    EXPECT_EQ(r.flow[0][4], speed);
    EXPECT_EQ(r.flow[0][1], 1u) << "a vehicle centre lies in lane 1";
    // Lane 2 exists in the scene but has no vehicle centre in it, so its occupied word stays 0
    // next to the 1 of lane 1.
    EXPECT_EQ(r.flow[1][1], 0u);
}

// An alert's objects are the ones it counts: a pointer the plug-in left past that count is not
// read as an alarm.
TEST(Gate_Convert, anAlertTakesOnlyTheObjectsItCounts) {
    Conv cv(0);
    GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 21}}).data(), shots({{21, 1}}).data(), 0);
    Item it;
    it.vehicle(it.object(5, 2, kCar, 1), "A123", 40);
    it.vehicle(it.object(6, 2, kCar, 1), "B456", 40);
    it.alert(1, 1, {0});
    // The pointer is good and names a vehicle the frame really has. Counting the slots that are
    // not null would give a second record, so the expected 1 shows that obj_nr is what ends the
    // list.
    it.alerts[0].obj_info[1] = &it.objs[1];  // beyond the count of 1
    Record r = cv.run(it);
    ASSERT_EQ(r.count, 1u);
    EXPECT_EQ(r.alarms[0].id, 5u);
}

TEST(Gate_Convert, hostileCountsAndTextsAreCutWithinTheirRecords) {
    Conv cv(0);
    GATE_convSetTables(cv.c, scene(1).data(), rules({{1, 21}}).data(), shots({{21, 1}}).data(), 0);
    LogRecorder log;
    Item it;
    zvivs_pub_obj_info_t& o = it.object(5, 2, kCar, 1);
    uint8_t* a = it.vehicle(o, "", 40);
    // Fills the whole field from A to P. The result keeps the first 15 characters, A to O, which
    // leaves room for an end mark, and the cut is said in the log once.
    std::memcpy(a + 40, "ABCDEFGHIJKLMNOP", 16);  // 16 characters, no end within the field
    o.attr_num = 50;                              // beyond the 16 attribute slots
    it.alert(1, 1, {0});
    it.alerts[0].obj_nr = 50;  // beyond the 10 object slots
    // Clears the slots after the first, so with the count brought down to the number of slots the
    // loop meets null entries and has to pass over them. One record for the one real object is
    // what remains.
    for (int k = 1; k < ZVIVS_ALERT_OBJ_MAX; ++k) it.alerts[0].obj_info[k] = nullptr;
    Record r = cv.run(it);
    ASSERT_EQ(r.count, 1u);
    EXPECT_EQ(r.alarms[0].plate, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(log.count("not terminated, cut"), 1);
    // recognition with too many widgets, co-drivers and riders
    Item ext;
    zvivs_pub_obj_info_t& e = ext.object(1, 2, kCar);
    uint8_t* v = ext.attr(e, 51, ZVVT_RECOG_VEHICLE_BYTES);
    const uint32_t flags = 0x20 | 0x100 | 0x8, widgets = 100;
    std::memcpy(v + 8, &flags, 4);
    std::memcpy(v + 12, &widgets, 4);
    // Room for eight records of 128 bytes while the attribute claims 100. The result must say 8:
    // reading on to the claimed number would run past this block.
    uint8_t* w = ext.blob(128 * 8);  // the plug-in's array holds eight
    std::memcpy(v + 16, &w, sizeof w);
    uint8_t* drv = ext.blob(96);
    // Seven co-drivers are claimed; the record has room for three. With the driver that makes the
    // 4 persons checked below.
    const uint32_t co = 7;
    std::memcpy(drv + 40, &co, 4);
    std::memcpy(v + 40, &drv, sizeof drv);
    uint8_t* ref = ext.blob(16);
    std::memcpy(v + 56, &ref, sizeof ref);
    GATE_convRecognised(cv.c, ext.get(), cv.rec.data());
    const uint8_t* part = cv.rec.data() + GATE_HEAD_BYTES + 24;
    EXPECT_EQ(u32(part + GATE_OBJ_WIDGETS), 8u);
    EXPECT_EQ(u32(part + GATE_OBJ_CAB_PERSONS), 4u) << "the driver and three co-drivers";
    Conv ep(1);
    GATE_convSetTables(ep.c, scene(1).data(), rules({{1, 7}}).data(), shots({{7, 1}}).data(), 0);
    Item nm;
    nm.object(9, 17, kCar, 1);
    nm.alert(1, 1, {0});
    ep.run(nm);
    Item rx;
    zvivs_pub_obj_info_t& n = rx.object(1, 17, kCar);
    uint8_t* na = rx.attr(n, 52, ZVVT_RECOG_NONMOTOR_BYTES);
    const uint32_t riders = 9;
    std::memcpy(na + 112, &riders, 4);
    // Four rider records are given and nine claimed. The count in the alarm record comes out as 4,
    // the number the block really holds.
    uint8_t* arr = rx.blob(128 * 4);
    std::memcpy(na + 120, &arr, sizeof arr);
    GATE_convRecognised(ep.c, rx.get(), ep.rec.data());
    EXPECT_EQ(u16(ep.rec.data() + GATE_HEAD_BYTES + 24 + 34), 4u);
}

// The bytes of whole records, pinned: a sequence that sets every field the conversion writes
// (vehicle, plate, lane flow, jam, plate-only, non-motor, recognition of drivers, widgets, make,
// colour and riders), for both variants. A change of any record layout changes a digest.
void put(uint8_t* a, size_t at, uint32_t v) {
    // put and this put16 write through a bare pointer, for the attribute blocks Item hands out.
    // The put16 for vectors further up is a different overload, chosen by the type of the first
    // argument.
    std::memcpy(a + at, &v, 4);
}
void put16(uint8_t* a, size_t at, int v) {
    const auto x = static_cast<int16_t>(v);
    std::memcpy(a + at, &x, 2);
}

std::vector<uint64_t> richSequence(int ep) {
    // Everything goes through one converter, so the digests of later frames also depend on what
    // the earlier ones left in it. Six come back: conversion and recognition of frames 0 and 1,
    // then conversion and failed recognition of frame 2. A change of behaviour in frame 0 can thus
    // move all six.
    Conv cv(ep);
    std::vector<uint64_t> out;
    EXPECT_EQ(GATE_convSetTables(
                  cv.c, scene(3).data(),
                  rules({{1, 15},
                         {2, 21},
                         {3, 22, 1, {0, 0, 2, 0, 9, 0, 8, 0}},
                         {4, 23},
                         {5, 5},
                         {6, 11},
                         {7, 14}})
                      .data(),
                  shots({{15, 2}, {21, 2}, {22, 2}, {23, 2}, {5, 1}, {11, 2}, {14, 2}}).data(), 0),
              0);
    for (int f = 0; f < 3; ++f) {
        Item it;
        zvivs_pub_obj_info_t& v = it.object(5, 2, {300, 200, 400, 300}, f == 0 ? 1 : 2);
        uint8_t* a = it.vehicle(v, "A12345", 60 + 10 * f, 3);
        put(a, 36, 4), put(a, 152, 88), a[144] = 77;
        if (f == 1) std::memcpy(a + 56, "LONG-PLATE-TEXT", 15);
        zvivs_pub_obj_info_t& w = it.object(6, 2, {500, 100, 620, 260});
        uint8_t* box = it.attr(w, 58);
        put16(box, 16, 505), put16(box, 18, 110), put16(box, 20, 615), put16(box, 22, 250);
        it.attr(w, 53);
        it.object(7, 5, {700, 700, 760, 720});
        zvivs_pub_obj_info_t& nm = it.object(9, 17, {800, 100, 850, 200});
        put(it.attr(nm, 4), 136, 3);
        it.object(8, 1, {10, 10, 30, 60});
        zvivs_pub_obj_info_t& s = it.object(0, 0, {0, 0, 1023, 1023});
        uint8_t* fl = it.attr(s, 34, 12 + 168 * 3);
        put(fl, 8, 3);
        for (uint32_t j = 0; j < 3; ++j) {
            uint8_t* l = fl + 12 + 168 * j;
            put(l, 0, 30 + j), put(l, 20, j), put(l, 24, 5 + j), put(l, 28, j % 2);
            put(l, 32, 40 + j), put(l, 36, 2 * j);
            const float space = 1.5f + static_cast<float>(j);
            std::memcpy(l + 40, &space, 4);
        }
        // Pictures 2, 1 and 0 for frames 0, 1 and 2: the first and the last picture of a group of
        // two, and then an alert without a picture.
        it.alert(1, 2 - f > 0 ? 2 - f : 0, {0});
        it.alert(2, 2 - f > 0 ? 2 - f : 0, {0, 1});
        it.alert(3, 2, {1});
        // Rule 4 is the traffic jam, which needs no object, so this alert has an empty list.
        it.alert(4, 1, {});
        it.alert(5, 1, {2});
        it.alert(6, 2, {3});
        it.alert(7, 1, {0});
        int mark = 0;
        cv.run(it, 1000 + 40 * static_cast<uint32_t>(f), 10 + static_cast<uint32_t>(f), &mark);
        // The digest runs over the whole buffer and not just the used part, so bytes left after
        // the last alarm or the track count too. They have to be the same at every run, which is
        // why the buffer starts zeroed in Conv.
        out.push_back(digest(cv.rec.data(), cv.rec.size()));
        // The third frame takes the way of recognition that could not run, which the first two do
        // not cover, and so skips the recognition record built below.
        if (f == 2) {
            GATE_convUnrecognised(cv.c, cv.rec.data());
            out.push_back(digest(cv.rec.data(), cv.rec.size()));
            continue;
        }
        Item ext;
        zvivs_pub_obj_info_t& o = ext.object(1, 2, {302, 198, 403, 301});
        uint8_t* r = ext.attr(o, 51, ZVVT_RECOG_VEHICLE_BYTES);
        put(r, 8, 0x8 | 0x20 | 0x80 | 0x100 | 0x1000), put(r, 12, 3), put(r, 76, f == 0 ? 2 : 1);
        uint8_t* wid = ext.blob(128 * 3);
        for (uint32_t k = 0; k < 3; ++k) {
            put16(wid + 128 * k, 8, 310 + 20 * static_cast<int>(k)), put16(wid + 128 * k, 10, 210);
            put16(wid + 128 * k, 12, 330), put16(wid + 128 * k, 14, 230);
            put(wid + 128 * k, 16, k == 1 ? 6 : k + 2);
        }
        std::memcpy(r + 16, &wid, sizeof wid);
        uint8_t* make = ext.blob(160);
        put(make, 12, 21), put(make, 36, 22), put(make, 60, 2019), put(make, 84, 9);
        put(make, 132, 8);
        std::memcpy(r + 24, &make, sizeof make);
        uint8_t* drv = ext.blob(96);
        put16(drv, 8, 340), put16(drv, 10, 220), put16(drv, 12, 360), put16(drv, 14, 240);
        put(drv, 16, static_cast<uint32_t>(f)), put(drv, 20, 91), put(drv, 24, 1), put(drv, 28, 92);
        put(drv, 32, 1), put(drv, 36, 93), put(drv, 40, 2);
        for (uint32_t k = 0; k < 2; ++k) {
            put16(drv, 44 + 8 * k, 370 + static_cast<int>(k)), put16(drv, 46 + 8 * k, 221);
            // Confidences 60 and 40, one above and one below the limit of 50, and belt values 0
            // and 1, so that both the valid and the worn bits are mixed in the pinned bytes.
            put(drv, 68 + 4 * k, k), put(drv, 80 + 4 * k, 60 - 20 * k);
        }
        std::memcpy(r + 40, &drv, sizeof drv);
        uint8_t* colour = ext.blob(16);
        put(colour, 8, 6);
        std::memcpy(r + 48, &colour, sizeof colour);
        uint8_t* ref = ext.blob(16);
        put(ref, 8, 300), put(ref, 12, 340);
        std::memcpy(r + 56, &ref, sizeof ref);
        zvivs_pub_obj_info_t& n = ext.object(2, 17, {800, 100, 850, 200});
        uint8_t* na = ext.attr(n, 52, ZVVT_RECOG_NONMOTOR_BYTES);
        put(na, 60, 1), put(na, 64, 4), put(na, 112, 2), put(na, 116, 2);
        uint8_t* riders = ext.blob(128 * 2);
        uint8_t* pa = ext.blob(400);
        // Both riders point to this one block, so it is filled once, before the loop that stores
        // its address in each rider.
        put(pa, 8, 0x80 | 0x200 | 0x8), put(pa, 168, 3), put(pa, 220, 4), put(pa, 324, 5);
        for (uint32_t k = 0; k < 2; ++k) {
            put(riders + 128 * k, 8, 1), put(riders + 128 * k, 12, k);
            put16(riders + 128 * k, 16, 801 + static_cast<int>(k)),
                put16(riders + 128 * k, 22, 190);
            std::memcpy(riders + 128 * k + 24, &pa, sizeof pa);
        }
        std::memcpy(na + 120, &riders, sizeof riders);
        GATE_convRecognised(cv.c, ext.get(), cv.rec.data());
        out.push_back(digest(cv.rec.data(), cv.rec.size()));
    }
    return out;
}

TEST(Gate_Convert, recordBytesOfARichSequenceArePinned) {
    // In the order in which richSequence() collects them. The gate's last two are equal: the
    // failed recognition changes no byte of its third frame. The electronic police's last two
    // differ. After a change of layout that is meant, all the values affected have to be taken
    // anew for both variants.
    const std::vector<uint64_t> kGate = {0x2c448c4ef35c65dfull, 0x48bda725dcd89864ull,
                                         0x72d01803e7176659ull, 0xff0885f7ba7c54ddull,
                                         0x467f0689981fa92eull, 0x467f0689981fa92eull};
    const std::vector<uint64_t> kEp = {0x8d10c74d8d80d32eull, 0x17b31916760d038aull,
                                       0xd51d95ac427efef4ull, 0xc75449d1e6d60ea3ull,
                                       0x71ef42c6e957673full, 0xf124afe4b53d4f67ull};
    EXPECT_EQ(richSequence(0), kGate);
    EXPECT_EQ(richSequence(1), kEp);
}

// ---- through the core ---------------------------------------------------------------------------
constexpr uint32_t kGate = 6, kEp = 34;
constexpr uint32_t kTagIsce = IVF_TAG('I', 'S', 'C', 'E'), kTagIset = IVF_TAG('I', 'S', 'E', 'T'),
                   kTagShot = IVF_TAG('S', 'H', 'O', 'T'), kTagScal = IVF_TAG('S', 'C', 'A', 'L'),
                   kTagTcal = IVF_TAG('T', 'C', 'A', 'L'), kTagIscn = IVF_TAG('I', 'S', 'C', 'N'),
                   kTagGnrl = IVF_TAG('G', 'N', 'R', 'L'), kTagIven = IVF_TAG('I', 'V', 'E', 'N'),
                   kTagSfmt = IVF_TAG('S', 'F', 'M', 'T'), kTagIcls = IVF_TAG('I', 'C', 'L', 'S');

void* lib(const char* path) {
    // Opening a library that is already loaded gives the same one again, so the tests look into
    // the very copy the workflow uses. GateEnv does not close its handles, so the library and its
    // counters stay loaded after the workflow has closed its own.
    return ::dlopen(path, RTLD_NOW);
}
using Cmds = std::vector<std::array<uint32_t, 4>>;
// Fetches the command log of the library, one row of four words per command with the code first.
// Reading it also starts it afresh: tests call this and drop the answer so that the next call
// shows just what came in between.
Cmds commands(void* h) {
    auto fn = reinterpret_cast<int (*)(uint32_t(*)[4], int)>(::dlsym(h, "KVVDS_commands"));
    Cmds c(256);
    const int n = fn(reinterpret_cast<uint32_t(*)[4]>(c.data()), 256);
    c.resize(static_cast<size_t>(n < 256 ? n : 256));
    return c;
}
std::vector<std::pair<std::string, int>> envs(void* h, int from = 0) {
    auto fn = reinterpret_cast<int (*)(int, char*, int, int*)>(::dlsym(h, "KVVDS_env"));
    std::vector<std::pair<std::string, int>> v;
    // A first call without a buffer asks how many entries there are. The list is not emptied
    // between tests, so callers pass the number seen at their start as from and get the handles
    // made since then. Each entry has the configuration path the handle saw and its role, 1 for
    // the main handle and 2 for the extension.
    const int n = fn(0, nullptr, 0, nullptr);
    for (int i = from; i < n; ++i) {
        char buf[4200];
        int role = 0;
        fn(i, buf, sizeof buf, &role);
        v.emplace_back(buf, role);
    }
    return v;
}
// The last record of a command code the library's main handle got (0x5CE0: the scene), whole.
std::vector<uint8_t> record(void* h, uint32_t code) {
    auto fn = reinterpret_cast<int (*)(uint32_t, uint8_t*, int)>(::dlsym(h, "KVVDS_record"));
    std::vector<uint8_t> b(4096, 0);
    const int n = fn(code, b.data(), static_cast<int>(b.size()));
    // The vector is cut to the length of the record. An empty one means that no such command came
    // since the last forget(), which is how the tests show that a refused scene was not passed on.
    b.resize(static_cast<size_t>(n < 4096 ? n : 4096));
    return b;
}
// A rule of the last rule set: its record (addresses cleared), region and function records.
struct SentRule {
    std::vector<uint8_t> rule, region, func;
};
// The last rule set; false when none came.
bool sentRules(void* h, std::vector<SentRule>& out) {
    auto fn = reinterpret_cast<int (*)(uint8_t*, int)>(::dlsym(h, "KVVDS_rules"));
    // Each rule takes 552 bytes: 224 of rule record, 72 of region record and 256 of function
    // record, cut apart below at 224 and 296. Up to 64 rules fit, more than the table of a
    // workflow holds.
    std::vector<uint8_t> b(552 * 64, 0);
    const int n = fn(b.data(), 64);
    out.clear();
    for (int i = 0; i < n && i < 64; ++i) {
        const uint8_t* r = b.data() + 552 * i;
        out.push_back({{r, r + 224}, {r + 224, r + 296}, {r + 296, r + 552}});
    }
    // A negative answer means no rule set arrived. An empty set that did arrive gives true with
    // out empty, so a caller must check the return value and not the size.
    return n >= 0;
}
void forget(void* h) {
    reinterpret_cast<void (*)()>(::dlsym(h, "KVVDS_forget"))();
}
// Where two records first differ ("same" when they do not), for a readable failure.
std::string diff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + ", not " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + " is " + std::to_string(got[i]) + ", not " +
                   std::to_string(want[i]);
    return "same";
}
int count(const Cmds& c, uint32_t code) {
    int n = 0;
    for (const auto& x : c) n += x[0] == code;
    return n;
}
// The last image record the plug-in accepted.
zvivs_pic_v2_t lastImage(void* h) {
    zvivs_pic_v2_t img{};
    // When the library lacks the function, the zeroed record is returned and the field checks of
    // the caller fail, without a call through a null pointer.
    auto fn = reinterpret_cast<int (*)(void*, int)>(::dlsym(h, "KVALG_lastImage"));
    if (fn != nullptr) fn(&img, static_cast<int>(sizeof img));
    return img;
}
std::vector<uint64_t> kstats(void* h) {
    auto fn = reinterpret_cast<int (*)(uint64_t*)>(::dlsym(h, "KVALG_stats"));
    // Seven counters. The tests use the first as images taken, the second as images given back,
    // the sixth as handles still alive and the seventh as initialisations not yet undone. When the
    // library lacks the function they all read 0.
    std::vector<uint64_t> s(7, 0);
    if (fn != nullptr) fn(s.data());
    return s;
}

std::string scenes(int channels, bool paced) {
    std::string s = std::string(R"({"paced": )") + (paced ? "true" : "false") +
                    R"(, "depth": 32, "channels": [)";
    for (int i = 0; i < channels; ++i)
        s +=
            std::string(i ? "," : "") +
            R"({"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 2, "background": 60,
                 "objects": [{"x": 20, "y": 60, "w": 40, "h": 40, "vx": 2, "vy": 0, "luma": 240}]})";
    return s + "]}";
}

// Starts the core with one channel layout and a plug-in script, and gives the tests a client that
// creates the workflow, sends commands and collects results. The plug-in libraries outlive one
// test, so the counters are compared with values taken at the start. Tests either go through the
// core with create(), or build an instance themselves and use this just for its set-up.
class GateEnv {
public:
    GateEnv(uint32_t sceneType, const std::string& country, const std::string& pluginCfg,
            bool paced = true, int channels = 1, const std::string& pdEntries = "",
            bool allFour = false)
        : sceneType(sceneType),
          core(pd(country, sceneType, pdEntries), allFour ? svcAll() : svc(sceneType),
               scenes(channels, paced)) {
        // The script goes into the files of both libraries, domestic and overseas, so it acts
        // whichever one the country selects. This has to happen after the core has made its root
        // directory and before the first creation, when the plug-in reads its file.
        for (const char* f : {"ivs_model_cfg_ds_its", "ivs_model_cfg_ds_its_overseas"})
            writeFile(core.root() + "/app/alg/pdsConfig/cfg/" + f,
                      pluginCfg.empty() ? "{}" : pluginCfg);
        // Drops what earlier tests in this process left in the two libraries: the command log is
        // emptied by reading it, the kept records by forget(). The handle list and the counters
        // are not cleared, so their present values are noted instead.
        commands(domestic), commands(overseas);
        forget(domestic), forget(overseas);
        envBase[0] = static_cast<int>(envs(domestic).size());
        envBase[1] = static_cast<int>(envs(overseas).size());
        base[0] = kstats(domestic), base[1] = kstats(overseas);
    }
    // The product description for channel 0. The country decides the library: the tests with "CN"
    // find their handles in the domestic one, those with "DE" in the overseas one. entries is
    // pasted behind the first channel entry and so has to begin with a comma.
    static std::string pd(const std::string& country, uint32_t scene, const std::string& entries) {
        const char* name =
            scene == kGate ? "videoAnalyseSceneTraffic" : "videoAnalyseSceneElecPolice";
        return R"({"countryCode": ")" + country +
               R"(", "algCfg": [{"chnId": 0, "algCaps": [{"sceneType": ")" + name + R"("}]})" +
               entries + "]}";
    }
    static std::string svc(uint32_t scene) {
        SceneSpec s{scene == kGate ? "videoAnalyseSceneTraffic" : "videoAnalyseSceneElecPolice",
                    scene,
                    scene == kGate ? "Gate" : "Ep",
                    "",
                    "",
                    ""};
        return SceneEnv::svc(s, 320, 180);
    }
    // The services of gate, electronic police, parking and road events on channel 0.
    static std::string svcAll() {
        std::string runs;
        const char* const kRuns[][2] = {{"videoAnalyseSceneTraffic", "Gate"},
                                        {"videoAnalyseSceneElecPolice", "Ep"},
                                        {"videoAnalyseSceneSDTraffic", "Park"},
                                        {"videoAnalyseSceneRoadEvent", "Tred"}};
        for (const auto& r : kRuns)
            runs += std::string(runs.empty() ? "" : ",") + R"({"sceneType": ")" + r[0] +
                    R"(", "service": ")" + r[1] + R"(", "cost": [1], "vigrp": "v"})";
        return R"({"dspRunCfg": [{"chnId": 0, "run": [)" + runs +
               R"(]}], "videoCfg": [{"tag": "v", "video":
            {"mode": "polling", "fps": 25, "dataFormat": [{"id": 0, "imgWidth": 320, "imgHeight": 180,
            "imgFormat": "NV21"}]}}]})";
    }
    int create() { return an.create(0, sceneType, 0); }
    int destroy() { return an.destroy(0, sceneType); }
    // Takes the body by value because execute() gets a writable pointer and may answer in the same
    // bytes. Such an answer is lost with the copy, so the tests of "TCAL", which returns a length
    // in its body, call execute() on a buffer of their own.
    int send(uint32_t tag, std::vector<uint8_t> b) {
        return an.execute(tag, b.data(), static_cast<uint32_t>(b.size()));
    }
    int word(uint32_t tag, uint32_t v) { return an.execute(tag, &v, 4); }
    std::vector<uint64_t> delta(int which) {
        std::vector<uint64_t> s = kstats(which ? overseas : domestic);
        // Just the first three counters are sums since the start of the process and made relative
        // to this test. The others stay as they are: tests compare handles alive and open
        // initialisations with 0 directly.
        for (int k = 0; k < 3; ++k) s[k] -= base[which][k];
        return s;
    }
    // The records that arrived in ms; frames kept for a picture are given back as the service does.
    // The records of `ms` milliseconds, or fewer once `enough` have come.
    std::vector<Record> collect(int ms, std::vector<std::vector<uint8_t>>* keep = nullptr,
                                size_t enough = SIZE_MAX) {
        std::vector<Record> out;
        // Starts after the blocks that have already arrived, so what comes back belongs to the
        // time of this call. It ends at the time limit or once enough records came; a caller that
        // needs a number has to check the size, because a slow machine can return fewer.
        size_t seen = an.received();
        const uint64_t end = OSA_getTimeOfJiffies() + static_cast<uint64_t>(ms);
        while (OSA_getTimeOfJiffies() < end && out.size() < enough) {
            OSA_msleep(10);
            for (const Block& b : an.blocks(seen)) {
                ++seen;
                FmmView v = readFmm(b.bytes);
                const Section* s = v.ok ? v.find(0) : nullptr;
                // A block that cannot be read, has no section 0 or is of another area type is
                // counted and passed over. Tests check badBlocks at their end, so it does not go
                // unnoticed.
                if (s == nullptr || v.areaType != GATE_AREA_TYPE) {
                    ++badBlocks;
                    continue;
                }
                Record r = read(s->data);
                bool snap = false;
                // An alarm whose picture is to be taken makes the core keep the frame until the
                // receiver says it is done. One message per record is enough however many alarms
                // it has, as the core is asked once per result. Without the message the frame
                // stays out, and the comparison of delivered and released frames would fail.
                for (const Alarm& a : r.alarms)
                    snap |= a.alarmState == 1 && (a.state == 1 || a.state == 6);
                if (snap) {
                    SI_SPCP_BODY sp{{r.seq, 0}};
                    an.post(SI_TAG_SPCP, &sp, sizeof sp);
                }
                if (keep != nullptr) keep->emplace_back(s->data, s->data + s->len);
                out.push_back(std::move(r));
            }
        }
        return out;
    }

    uint32_t sceneType;
    // Members are built in this order and taken down in reverse, so the client goes before the log
    // and the core goes last. The constructor's body runs after all of them, which is why it can
    // use the root directory and both libraries.
    CoreFixture core;
    LogRecorder log;
    AnalyserNode an;
    void* domestic = lib(WKFL_TEST_VDS_TRAFFIC_PLUGIN);
    void* overseas = lib(WKFL_TEST_VDS_TRAFFIC_OVERSEAS_PLUGIN);
    int envBase[2] = {0, 0};
    std::vector<uint64_t> base[2];
    int badBlocks = 0;
};

TEST(Gate_Commands, edgeCasesOfEveryCommand) {
    for (uint32_t sc : {kGate, kEp}) {
        SCOPED_TRACE(sc == kGate ? "gate" : "ep");
        GateEnv env(sc, "CN", "{}");
        ASSERT_EQ(env.create(), 0);
        const bool gate = sc == kGate;
        // Everything the plug-in was told during creation: two handles, and the set-up commands
        // once each. Reading here also empties the log, so the counts taken after the table below
        // cover the table's commands alone.
        Cmds pre = commands(env.domestic);
        EXPECT_EQ(count(pre, 0x2000), 2) << "main and extension";
        EXPECT_EQ(count(pre, 0x2007), 1);
        EXPECT_EQ(count(pre, 0x2008), 1);
        EXPECT_EQ(count(pre, 0x2009), 1);
        EXPECT_EQ(count(pre, 3), 1);
        // The first lane is complete and the second has no left line. The scene is refused as a
        // whole, not shortened to its first lane.
        std::vector<uint8_t> twoLanesNoLeft = scene(2, "CN", {{}, {false, true, true}});
        std::vector<uint8_t> regions = scene(1);
        // Byte 264 holds the number of regions, here one more than the four the refusal allows
        // for.
        put32(regions, 264, 5);
        std::vector<uint8_t> uturn = rules({{1, 6, 1, {31, 0, 0, 0}}});
        std::vector<uint8_t> elevenPictures = shots({{5, 11}});
        // Entries past the count are not read, whatever they hold.
        std::vector<uint8_t> pastTheCount = shots({{5, 1}});
        // Puts 11 pictures, a number that is refused in a counted entry, into the second entry
        // while the table's count stays 1. The table has to be accepted.
        put32(pastTheCount, 4 + GATE_SHOT_ENTRY_BYTES, 11);
        std::vector<uint8_t> scal(GATE_SCAL_BYTES, 0), scal3(GATE_SCAL_BYTES, 0);
        put32(scal, 0, 4);
        // A calibration of four corner points and one reference line: the number of lines at byte
        // 124, the line at 132 from 100,100 to 100,900, and its real length 20 at byte 140. The
        // 800 units stand for 20, which gives the lengths expected further down.
        const int16_t pts[8] = {100, 100, 100, 900, 900, 900, 900, 100};
        std::memcpy(scal.data() + 4, pts, sizeof pts);
        put32(scal, 124, 1);
        line(scal, 132, 100, 100, 100, 900);
        put32(scal, 140, 20);
        scal3 = scal;
        put32(scal3, 124, 3);
        const struct {
            // The rows run in order on one instance and depend on each other: the first two rule
            // tables come before any snapshot table, and the long rule table needs the four lanes
            // and the snapshots accepted just above it. A row moved elsewhere can change its
            // answer.
            uint32_t tag;
            std::vector<uint8_t> body;
            int want;
            const char* what;
        } kCases[] = {
            {kTagIsce, scene(4), 0, "4 lanes"},
            {kTagIset, rules({{1, 5}}), 0, "ISET of type 5 before any SHOT"},
            {kTagIset, rules({{1, 6}}), -1, "ISET of another type before any SHOT"},
            {kTagIsce, scene(0), -1, "0 lanes"},
            {kTagIsce, scene(5), -1, "5 lanes"},
            {kTagIsce, twoLanesNoLeft, -1, "lane 1 without left line"},
            {kTagIsce, scene(1, "CN", {{true, true, false}}), 0, "no detect line: a warning"},
            {kTagIsce, regions, -1, "5 regions"},
            {kTagIsce, scene(4), 0, "4 lanes"},
            {kTagShot, shots({}, 61), -1, "61 snapshot entries"},
            {kTagShot, elevenPictures, -1, "11 pictures in an entry"},
            {kTagShot, pastTheCount, 0, "an entry of 11 pictures past the count"},
            {kTagShot, shots({{5, 1}, {6, 2}, {14, 1}, {18, 1}, {20, 1}, {21, 1}, {23, 1}}), 0,
             "SHOT"},
            {kTagIset, rules({}, 61), -1, "61 rules"},
            {kTagIset, rules({}, 60), 0, "60 rules filling the body"},
            {kTagIset, uturn, -1, "31 points in a type-6 rule"},
            {kTagIset, rules({{1, 6, 1, {30, 0, 0, 0}}}), 0, "30 points in a type-6 rule"},
            {kTagIset,
             rules(
                 {{1, 5}, {2, 14}, {3, 18}, {4, 20}, {5, 21}, {6, 4}, {7, 24}, {8, 5, 9}, {9, 23}}),
             0, "skipped types"},
            {kTagScal, scal3, -1, "3 calibration lines"},
            {kTagScal, scal, 0, "SCAL"},
            {kTagIscn, std::vector<uint8_t>(24, 0), 0, "ISCN"},
            {kTagIcls, std::vector<uint8_t>(4, 1), 0, "ICLS"},
            {kTagSfmt, std::vector<uint8_t>(12, 0), 0, "SFMT"},
            {kTagGnrl, words({"print", "flow", "on", "a", "b", "c", "d", "e", "f", "g", "h", "i"}),
             0, "GNRL with 12 words"},
            {IVF_TAG('X', 'Y', 'Z', 'W'), std::vector<uint8_t>(4, 0), -1, "unknown tag"},
            {kTagIven, std::vector<uint8_t>(2, 0), -1, "a body shorter than its fields"},
        };
        for (const auto& k : kCases) {
            const std::string what = k.what;
            // The two workflows differ in two rows. Before any snapshot table the gate takes a
            // rule of type 5, and the electronic police refuses every rule table. With 31 points
            // in a type-6 rule the gate refuses, and the electronic police goes on with 30.
            int want = (!gate && k.tag == kTagIset && k.want == 0 &&
                        what.find("before") != std::string::npos)
                           ? -1
                           : k.want;
            if (!gate && what == "31 points in a type-6 rule") want = 0;  // the first 30 taken
            EXPECT_EQ(env.send(k.tag, k.body), want) << k.what;
        }
        Cmds after = commands(env.domestic);
        // The accepted scenes are the first four-lane one, the one without a detect line and the
        // second four-lane one. The refused ones in between send nothing.
        EXPECT_EQ(count(after, 0x2013), 3)
            << "the channel character after each accepted scene (domestic area)";
        EXPECT_EQ(count(after, 0x2027), 0);
        EXPECT_EQ(count(after, 3), 1) << "ISCN";
        // the skipped rule types: logged by the workflow as unsupported (gate 14, 18, 20; ep 18,
        // 21, 23)
        EXPECT_EQ(env.log.count("Non Support ruleType:"), 3);
        // Type 21 belongs to the gate and 14 to the electronic police, so each has to be missing
        // from its own workflow's complaints. The three lines counted above also show that types 4
        // and 24 and the rule of lane 9 are left out without this message.
        EXPECT_EQ(env.log.count(gate ? "Non Support ruleType:21" : "Non Support ruleType:14"), 0);
        EXPECT_EQ(env.log.count("printVehicleFlow = 1"), 1);
        // TCAL answers the length in its own body
        std::vector<uint8_t> tcal(12, 0);
        line(tcal, 0, 100, 100, 100, 500);
        // Calls execute() directly because the length comes back at byte 8 of the same buffer. The
        // test line is 400 long, half of the reference line's 800, and so half of 20.
        ASSERT_EQ(env.an.execute(kTagTcal, tcal.data(), 12), 0);
        EXPECT_GT(u32(tcal.data() + 8), 0u);
        EXPECT_LT(u32(tcal.data() + 8), 20u);
        EXPECT_EQ(u32(tcal.data() + 8), 10u) << "half the calibration line of 20, on its column";
        // Two reference lines: lengths along the first line and across it each from its own line.
        std::vector<uint8_t> scal2 = scal;
        // A second reference line, 16 bytes after the first: level, 800 long, standing for 40. A
        // level test line of 400 now gives 20, while the upright one still gives 10 from the first
        // line. One scale for both would give the same length twice.
        put32(scal2, 124, 2);
        line(scal2, 148, 100, 900, 900, 900);
        put32(scal2, 156, 40);
        ASSERT_EQ(env.send(kTagScal, scal2), 0);
        const struct {
            int x1, y1, x2, y2;
            uint32_t want;
        } kTestLines[] = {{100, 100, 100, 500, 10}, {100, 500, 500, 500, 20}};
        for (const auto& t : kTestLines) {
            std::vector<uint8_t> tl(12, 0);
            line(tl, 0, t.x1, t.y1, t.x2, t.y2);
            ASSERT_EQ(env.an.execute(kTagTcal, tl.data(), 12), 0);
            EXPECT_EQ(u32(tl.data() + 8), t.want) << t.x2 << "," << t.y2;
        }
        EXPECT_EQ(env.destroy(), 0);
    }
}

// What the plug-in refuses fails the command (the channel character only logged); lane, rule and
// snapshot counts beyond their tables are refused even when the body is long enough to hold
// them; a line is present by its second x alone; the speed limits stop at the first lane number
// the scene does not hold; the first stop-line kind of a type-5 rule's parameter gives 0x10.
TEST(Gate_Commands, refusalsBoundsAndLaneDetailsOfTheElectronicPolice) {
    // The script makes the plug-in refuse chosen calls: a scene of three lanes, a module record
    // whose line begins at x 5, a set of two rules, and the channel character 77. 8211 is 0x2013,
    // the code of the character command. Each refusal is hit by one command below, next to a like
    // one that passes.
    GateEnv env(kEp, "CN",
                R"({"fail": {"UpdateSceneInfo/3": -5, "UpdateAlgorithmInfo/3/5": -6,
                             "UpdateRuleInfo/2": -7, "UpdateAlgorithmInfo/8211/0/77": -8,
                             "Debug": -9}})");
    ASSERT_EQ(env.create(), 0);
    // The electronic police takes no rule table before a snapshot table, so without this the
    // refusal of the rules further down would have another cause.
    ASSERT_EQ(env.send(kTagShot, shots({{5, 1}})), 0);
    commands(env.domestic);  // the commands so far
    EXPECT_EQ(env.send(kTagIsce, scene(3)), -1);
    EXPECT_EQ(count(commands(env.domestic), 0x2013), 0) << "no character after a refusal";
    EXPECT_EQ(env.send(kTagIsce, scene(2, "CN", {}, 77)), 0)
        << "a refused character is logged only";
    std::vector<uint8_t> iscn(24, 0);
    line(iscn, 8, 5, 0, 1000, 900);
    EXPECT_EQ(env.send(kTagIscn, iscn), -1);
    EXPECT_EQ(env.send(kTagIset, rules({{1, 5}, {2, 5}})), -1);
    EXPECT_EQ(env.send(kTagIset, rules({{1, 5}})), 0);
    // The console command hands the plug-in's own code through, -9, where the refused scene,
    // module record and rule set all answer -1.
    EXPECT_EQ(env.send(kTagGnrl, words({"alg", "help"})), -9);
    // A calibration without reference line or points is refused, and then the test line too.
    EXPECT_EQ(env.send(kTagScal, std::vector<uint8_t>(GATE_SCAL_BYTES, 0)), -1);
    std::vector<uint8_t> tcal(12, 0);
    line(tcal, 0, 100, 100, 100, 500);
    EXPECT_EQ(env.an.execute(kTagTcal, tcal.data(), 12), -1);

    // Counts beyond the tables with bodies long enough for them.
    std::vector<uint8_t> fiveLanes = scene(4);
    put16(fiveLanes, 0, 5);
    // Byte 248 is 24 + 4 * 56, where a fifth lane would begin. Filling it with 300 gives that lane
    // a number and all its lines, so the count of five is what is left to refuse. The fill also
    // covers the region count at 264, and the next line sets that back to 0.
    for (size_t at = 248; at < 248 + GATE_LANE_BYTES; at += 2) put16(fiveLanes, at, 300);
    put32(fiveLanes, 264, 0);  // what a fifth lane would overlay: no area record
    std::vector<uint8_t> manyRules = rules({{1, 5}}, 61);
    manyRules.resize(4 + GATE_RULE_BYTES * 61, 0);
    // Copies the valid first rule into the 61st place, so the entry past the table is a good one
    // and just the count can lead to the refusal.
    std::memcpy(manyRules.data() + 4 + GATE_RULE_BYTES * 60, manyRules.data() + 4, GATE_RULE_BYTES);
    std::vector<uint8_t> manyShots = shots({{5, 1}}, 61);
    manyShots.resize(4 + GATE_SHOT_ENTRY_BYTES * 61, 0);
    commands(env.domestic);
    EXPECT_EQ(env.send(kTagIsce, fiveLanes), -1);
    // The refusal has to come before anything is sent: no scene record at all reaches the plug-in.
    EXPECT_EQ(count(commands(env.domestic), 0x5CE0), 0);
    EXPECT_EQ(env.send(kTagIset, manyRules), -1);
    EXPECT_EQ(env.send(kTagShot, manyShots), -1);

    // A detect line {0, 500, 300, 500} is present; the limits of lane 9 (absent) stop the copy.
    std::vector<uint8_t> b = scene(2);
    // The detect line of lane 1 begins at x 0 and ends at x 300. Testing the first x would take it
    // for missing; the flag 0x100000 in the lane word and the 300 in the record show that it was
    // passed on.
    line(b, 24 + 28, 0, 500, 300, 500);
    b[764] = 9;
    // The second limit entry is valid and names lane 2, but it stands behind the entry for the
    // absent lane 9. All 16 limit bytes of the two lanes stay 0.
    b[764 + 8] = 2, b[764 + 8 + 1] = 90;
    ASSERT_EQ(env.send(kTagIsce, b), 0);
    const std::vector<uint8_t> s = record(env.domestic, 0x5CE0);
    ASSERT_GE(s.size(), 1120u);
    EXPECT_NE(u32(s.data() + 76) & 0x100000u, 0u);
    EXPECT_EQ(u16(s.data() + 980 + 4), 300);
    for (size_t at = 1104; at < 1120; ++at) EXPECT_EQ(s[at], 0) << "limit byte " << at;
    // Only the first numOfLane limit entries are read: the second entry of a one-lane scene is
    // not, though it names lane 1.
    std::vector<uint8_t> one = scene(1);
    // Entry two names lane 1 with a limit of 50, entry one has 120 for the same lane. With one
    // lane in the scene just one entry is read, so 120 has to survive.
    one[764 + 8] = 1, one[764 + 8 + 1] = 50;
    ASSERT_EQ(env.send(kTagIsce, one), 0);
    const std::vector<uint8_t> oneLane = record(env.domestic, 0x5CE0);
    ASSERT_GE(oneLane.size(), 1120u);
    EXPECT_EQ(oneLane[1104], 120) << "the maximum speed of lane 1";

    // Type 5 with all three stop-line kinds.
    ASSERT_EQ(env.send(kTagIset, rules({{1, 5, 1, {7}}})), 0);
    std::vector<SentRule> sent;
    ASSERT_TRUE(sentRules(env.domestic, sent));
    ASSERT_EQ(sent.size(), 1u);
    // The parameter 7 has its three low bits set, and they become 0x4, 0x8 and 0x10, together
    // 0x1C.
    EXPECT_EQ(u32(sent[0].func.data() + 8), 0x1Cu);
    EXPECT_EQ(u32(sent[0].func.data() + 12), 1u);
    EXPECT_EQ(env.destroy(), 0);
}

// A rule update forgets every object followed so far, so that no object of the old rules goes
// on into the results of the new ones; a refused rule table keeps them.
TEST(Gate_Commands, aRuleUpdateEmptiesTheObjectList) {
    // Works on a bare instance without a plug-in library, so the object list can be counted
    // between the steps. The test therefore does by hand what creation does: it chooses the
    // variant, starts the conversion and lends the tables for the outgoing records.
    auto g = std::make_unique<gate::Gate>();
    g->v = &gate::kGateVariant;
    ASSERT_EQ(gate::coreInit(&g->rc, g->v, 0), 0);
    std::vector<zvivs_rule_cfg_t> ruleRecs(GATE_RULES_MAX);
    std::vector<uint8_t> regions(GATE_RULES_MAX * 72), funcs(GATE_RULES_MAX * 256);
    // The instance just borrows these arrays. Each has one place per possible rule, 72 bytes of
    // region and 256 of function record, and they must stay in place until the last configure()
    // call.
    g->rules = ruleRecs.data();
    g->regions = regions.data();
    g->funcs = funcs.data();
    ivs_handle_t plugin{};
    // Accepts every rule set. A lambda without captures turns into the plain function pointer the
    // interface wants. It is the one entry of the handle that is filled, so the commands of this
    // test must not lead to any other call.
    plugin.common.UpdateRuleInfo = [](zvivs_common_interface_t*, int32_t,
                                      zvivs_rule_cfg_t*) -> int32_t { return 0; };
    g->f.handle = &plugin;
    const std::vector<uint8_t> isce = scene(1), shot = shots({{5, 1}});
    std::memcpy(&g->rc.isce, isce.data(), std::min(isce.size(), sizeof g->rc.isce));
    std::memcpy(&g->rc.shot, shot.data(), std::min(shot.size(), sizeof g->rc.shot));
    Item it;
    it.object(5, 2, kCar, 1);
    it.object(6, 2, {600, 100, 700, 200}, 1);
    std::vector<uint8_t> rec(GATE_RESULT_BYTES, 0);
    gate::coreConvert(&g->rc, static_cast<const zvivs_vds_result_t*>(it.get()), 1, 1000,
                      rec.data());
    ASSERT_EQ(gate::coreObjects(&g->rc), 2);
    // Sends a rule table as the core would: header and body in one block, with the body directly
    // behind the header and its length in it.
    auto iset = [&](const std::vector<uint8_t>& body) {
        std::vector<uint8_t> cmd(sizeof(IVF_CMD_HDR) + body.size(), 0);
        auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(cmd.data());
        hdr->tag = IVF_TAG('I', 'S', 'E', 'T');
        hdr->bodyLen = static_cast<uint32_t>(body.size());
        std::memcpy(cmd.data() + sizeof(IVF_CMD_HDR), body.data(), body.size());
        return gate::configure(g.get(), hdr);
    };
    EXPECT_EQ(iset(rules({{1, 5}}, GATE_RULES_MAX + 1)), -1);
    // The refused table claims one rule more than fits. Both objects are still there, so the list
    // is emptied after the checks and not before them.
    EXPECT_EQ(gate::coreObjects(&g->rc), 2);
    EXPECT_EQ(iset(rules({{1, 5}})), 0);
    EXPECT_EQ(gate::coreObjects(&g->rc), 0);
    gate::coreFree(&g->rc);
}

// "IVEN" starts (1) or pauses (2) the channel's feed and answers the channel's status; the
// enable it stores decides whether a frame reaches the plug-in or goes back at once, even when
// the channel refused the control. A body too short for the enable controls nothing.
TEST(Gate_Commands, enableDrivesTheFeedAndDecidesWhetherFramesReachThePlugin) {
    for (uint32_t sc : {kGate, kEp}) {
        const bool gate = sc == kGate;
        SCOPED_TRACE(gate ? "gate" : "ep");
        GateEnv env(sc, "CN", "{}");
        DirectRow w(gate ? WKFL_gateRow() : WKFL_epRow(), sc);
        ASSERT_EQ(w.create(), 0);
        uint32_t seq = 100;
        // Hands a frame in: true when it went back before the call returned, false once the
        // plug-in took it.
        auto sentBack = [&] {
            // Notes the plug-in's count before the frame goes in, because the plug-in may take it
            // at once on another thread. A frame that is not back when process() returns must show
            // up in that count within ten seconds, or the expectation fails.
            const uint64_t before = env.delta(0)[0];
            WKFL_FRAME_REC d = w.frame(++seq, 3);
            w.process(&d);
            if (w.released(seq)) return true;
            EXPECT_TRUE(waitUntil([&] { return env.delta(0)[0] > before; }, 10000));
            return false;
        };
        EXPECT_TRUE(sentBack()) << "disabled until the first IVEN";
        const struct {
            // The body bytes of the enable word, low byte first: {0, 0, 1, 0} is 65536 and must
            // count as on, which a test of the first byte alone would miss. refuse is the answer
            // of the channel's control, and back tells whether the next frame returns at once.
            std::vector<uint8_t> body;
            int refuse, want;
            std::vector<uint32_t> controls;
            bool back;
            const char* what;
        } kCases[] = {
            {{2, 0}, 0, -1, {}, true, "too short"},
            {{1, 0, 0, 0}, 0, 0, {SI_CTRL_START}, false, "1"},
            {{0, 0, 0, 0}, 0, 0, {SI_CTRL_PAUSE}, true, "0"},
            {{0, 0, 1, 0}, 0, 0, {SI_CTRL_START}, false, "any non-zero word"},
            {{0, 0, 0, 0}, -7, -7, {SI_CTRL_PAUSE}, true, "0 refused"},
            {{1, 0, 0, 0}, -8, -8, {SI_CTRL_START}, false, "1 refused"},
        };
        for (const auto& k : kCases) {
            SCOPED_TRACE(k.what);
            // The list of controls grows over all rows, so its length is noted and just the part
            // added by this command is compared.
            const size_t had = w.controls().size();
            const int fails =
                env.log.count(gate ? "gate:OpControl fail! status:" : "ep:OpControl fail! status:");
            w.refuseControls(k.refuse);
            EXPECT_EQ(w.configBody(kTagIven, k.body), k.want);
            const std::vector<uint32_t> c = w.controls();
            EXPECT_EQ(std::vector<uint32_t>(c.begin() + static_cast<long>(had), c.end()),
                      k.controls);
            EXPECT_EQ(
                env.log.count(gate ? "gate:OpControl fail! status:" : "ep:OpControl fail! status:"),
                fails + (k.refuse != 0));
            // Lets the channel accept again before the frame is sent and before the next row, so
            // each refusal belongs to one command. In the two refused rows the frame still follows
            // the new word, because the enable is stored whatever the channel answers.
            w.refuseControls(0);
            EXPECT_EQ(sentBack(), k.back);
        }
        EXPECT_EQ(w.remove(), 0);
        EXPECT_EQ(w.controls().back(), SI_CTRL_PAUSE) << "deleting pauses the feed";
    }
}

// ---- the plug-in's records ---------------------------------------------------------------------
// The extension handle answers the vehicle or non-motor vehicle a picture asks for with an
// attribute that holds the whole record the conversion reads by its layout: the vehicle's posture
// confidence lies at its end, and an attribute cut short before it was read past.
TEST(Gate_Plugin, theExtensionHandleAnswersWithRecordsAsLongAsTheConversionReads) {
    void* h = lib(WKFL_TEST_VDS_TRAFFIC_PLUGIN);
    ASSERT_NE(h, nullptr) << ::dlerror();
    auto init = reinterpret_cast<ZVIVS_VDS_InitFn>(::dlsym(h, "ZVIVS_VDS_Init"));
    auto getCap = reinterpret_cast<ZVIVS_VDS_GetCapFn>(::dlsym(h, "ZVIVS_VDS_GetCap"));
    auto create = reinterpret_cast<ZVIVS_VDS_CreateHandleFn>(::dlsym(h, "ZVIVS_VDS_CreateHandle"));
    auto unInit = reinterpret_cast<ZVIVS_VDS_UnInitFn>(::dlsym(h, "ZVIVS_VDS_UnInit"));
    ASSERT_TRUE(init && getCap && create && unInit);
    std::string cfgFile;
    // The variable belongs to the whole process. Its value, or the fact that it was not set, is
    // noted and put back after the handle is made, so later tests see what they would have seen
    // without this one.
    const bool hadCfg = kv::environmentValue("IVS_CFG_FILE", &cfgFile);
    kv::setEnvironment("IVS_CFG_FILE", "");  // the plug-in's own recognition settings
    ASSERT_EQ(init(), 0);
    zvivs_caps_t caps{};
    ASSERT_EQ(getCap(&caps), 0);
    caps.scene_mask = 64;  // the extension handle
    ivs_handle_t* ext = nullptr;
    ASSERT_EQ(create(&ext, &caps), 0);
    kv::setEnvironment("IVS_CFG_FILE", hadCfg ? cfgFile.c_str() : nullptr);
    ASSERT_NE(ext, nullptr);
    struct Done {
        // Atomic because the plug-in may call back from a thread of its own while the test polls
        // the counters.
        std::atomic<int> done{0}, released{0};
    } counts;
    auto onDone = [](void* user) -> int32_t {
        static_cast<Done*>(user)->done++;
        return 0;
    };
    auto onRelease = [](void* user, zvivs_pic_v2_t**, int32_t n) -> int32_t {
        static_cast<Done*>(user)->released += n;
        return 0;
    };
    // The plus sign turns the lambda into a plain function pointer, which can be cast to the void
    // pointer of the record; the lambda object itself cannot. The second member comes back as the
    // callbacks' first argument.
    zvivs_cb_info_t done{reinterpret_cast<void*>(+onDone), &counts};
    zvivs_cb_info_t release{reinterpret_cast<void*>(+onRelease), &counts};
    ASSERT_EQ(ext->RegProcessDoneCallBack(ext, &done), 0);
    ASSERT_EQ(ext->RegReleaseImageCallBack(ext, &release), 0);

    const struct {
        uint32_t type, kind;
        size_t bytes;  // of the record the conversion reads
    } asked[] = {{2, 51, sizeof(gate::VehicleRecogAttr)},
                 {17, 52, sizeof(gate::NonMotorRecogAttr)}};
    std::vector<uint8_t> pixels(64 * 64 * 3 / 2, 0);
    // The picture and its per-frame record stay in use after ProcessImageMulti returns, until the
    // plug-in is done with them. They are therefore declared outside the loop that sends them.
    gate::FrameCfg cfg[2] = {};
    zvivs_pic_v2_t pics[2] = {};
    for (int i = 0; i < 2; ++i) {
        cfg[i].head.byte_size = sizeof cfg[i].head;
        cfg[i].head.type = ZVIVS_PER_FRAME_CFG_TYPE;
        cfg[i].head.ext_objs = &cfg[i].obj;
        cfg[i].head.ext_obj_nr = 1;
        cfg[i].obj.byteSize = sizeof cfg[i].obj;
        cfg[i].obj.type = asked[i].type;
        const int16_t rect[4] = {100, 100, 300, 300};
        std::memcpy(cfg[i].obj.rect, rect, sizeof rect);
        zvivs_pic_v2_t& p = pics[i];
        p.byte_size = sizeof p;
        p.width = p.height = p.stride = p.uv_stride = 64;
        p.color_space = ZVIVS_COLORSPACE_NV21;
        p.buffer_addr1.addr1 = pixels.data();
        // NV21 has the interleaved chroma plane behind the luma plane: 64 * 64 = 4096 bytes of
        // luma and half as much again, 6144 in all. Both pictures share the buffer, whose contents
        // do not matter here.
        p.buffer_addr1.addr2 = pixels.data() + 64 * 64;
        p.index = static_cast<uint32_t>(i + 1);
        p.per_frame_cfg = &cfg[i];
        zvivs_pic_v2_t* list[1] = {&p};
        ASSERT_EQ(ext->ProcessImageMulti(ext, 1, list, nullptr), 0);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for both results, for at most 20 seconds, so a plug-in that never answers fails the
    // check below instead of hanging the run.
    while (counts.done.load() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(counts.done.load(), 2);
    int32_t nums = 0;
    zvivs_vds_result_t** results = nullptr;
    ASSERT_EQ(ext->GetResults(ext, &nums, &results), 0);
    ASSERT_EQ(nums, 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(asked[i].kind);
        const zvivs_vds_result_t* r = results[i];
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->obj_nr, 1);
        const zvivs_pub_obj_info_t& o = r->obj_ptr[0];
        EXPECT_EQ(o.type, static_cast<int32_t>(asked[i].type));
        ASSERT_GE(o.attr_num, 1);
        const zvivs_obj_attr_t* a = o.attr_data[0];
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->attrType, asked[i].kind);
        EXPECT_GE(a->byte_size, asked[i].bytes);
        // Looks at the posture fields just when the attribute is long enough to hold them, so a
        // short attribute fails the size check above without being read past its end.
        if (a->attrType == 51 && a->byte_size >= asked[i].bytes) {
            const auto* v = reinterpret_cast<const gate::VehicleRecogAttr*>(a);
            EXPECT_EQ(v->posture, 2u);
            EXPECT_EQ(v->postureConf, 0u);
        }
    }
    // Results go back before the handle is destroyed, since they belong to it. The release count
    // is checked after Destroy, by when both pictures must have come back.
    ASSERT_EQ(ext->ReleaseResults(ext, nums, results), 0);
    ASSERT_EQ(ext->common.Destroy(&ext->common), 0);
    EXPECT_EQ(counts.released.load(), 2);
    EXPECT_EQ(unInit(), 0);
    ::dlclose(h);
}

// ---- the records the plug-in gets ------------------------------------------------------------
std::vector<uint8_t> zeros(size_t n, uint32_t size) {
    // A record of n zero bytes whose first word is its own size, as the plug-in's records begin.
    // The expected records are built from it, so any byte the workflow sets beyond the ones listed
    // shows up in diff().
    std::vector<uint8_t> b(n, 0);
    put32(b, 0, size);
    return b;
}

// The module record and the scene-information record compared whole with the ones the plug-in
// got: at pre-initialisation (gate), after "ISCN" and after a scene of three lanes whose kinds,
// types, modes and missing lines set every flag of the lane words; a refused scene leaves the
// plug-in's scene as it was.
TEST(Gate_Records, moduleAndSceneRecordsReachThePluginFieldByField) {
    for (uint32_t sc : {kGate, kEp}) {
        SCOPED_TRACE(sc == kGate ? "gate" : "ep");
        const bool gate = sc == kGate;
        GateEnv env(sc, "CN", "{}");
        ASSERT_EQ(env.create(), 0);
        // The gate sends a default module record and scene while it is being created, and this
        // checks them before any command has changed them.
        if (gate) {
            std::vector<uint8_t> m = zeros(420, 420);
            put32(m, 4, 3);
            line(m, 8, 0, 0, 1023, 1023);
            put32(m, 140, 1);
            put32(m, 144, 60), put32(m, 148, 200), put32(m, 152, 20), put32(m, 156, 100);
            m[160] = 1;
            put16(m, 200, 1023), put16(m, 202, 1023);
            put32(m, 204, 1);
            const std::vector<uint8_t> got = record(env.domestic, 3);
            EXPECT_EQ(diff(got, m), "same") << "default module record";
            std::vector<uint8_t> s = zeros(2980, 2980);
            put32(s, 4, 1);
            put32(s, 16, 1);
            line(s, 20, 0, 0, 0, 1024), line(s, 28, 512, 0, 512, 1024);
            line(s, 36, 1024, 0, 1024, 1024);
            put32(s, 68, 180);
            put32(s, 76, 0x100002);
            line(s, 96, 0, 512, 1024, 512), line(s, 980, 0, 512, 1024, 512);
            const std::vector<uint8_t> scn = record(env.domestic, 0x5CE0);
            EXPECT_EQ(diff(scn, s), "same") << "default scene";
        }

        // "ISCN": size values at body 0, 2, 4, 6 go to 144, 152, 148, 156.
        std::vector<uint8_t> iscn(24, 0);
        // Four different values, one of them negative, so that a swap of the second and third or a
        // lost sign is seen: -44 has to arrive as a 32-bit -44.
        put16(iscn, 0, 11), put16(iscn, 2, 22), put16(iscn, 4, 33), put16(iscn, 6, -44);
        line(iscn, 8, 1, 2, 1000, 900);
        put16(iscn, 16, 0x108);
        iscn[18] = 1, iscn[19] = 7;
        ASSERT_EQ(env.send(kTagIscn, iscn), 0);
        std::vector<uint8_t> m = zeros(420, 420);
        put32(m, 4, 3);
        line(m, 8, 1, 2, 1000, 900);
        put32(m, 140, 1);
        put32(m, 144, 11), put32(m, 148, 33), put32(m, 152, 22),
            put32(m, 156, static_cast<uint32_t>(-44));
        m[160] = 1, m[161] = 7;
        put16(m, 162, 0x108);
        put32(m, 164, 16);
        // The last word tells the two workflows apart: 1 from the gate, 2 from the electronic
        // police.
        put32(m, 204, gate ? 1 : 2);
        const std::vector<uint8_t> mod = record(env.domestic, 3);
        EXPECT_EQ(diff(mod, m), "same") << "module record after ISCN";

        // "ISCE": lane numbers 7, 3, 9.
        std::vector<uint8_t> b(GATE_ISCE_BYTES, 0);
        put16(b, 0, 3);
        put32(b, 4, 0x4B);
        std::memcpy(b.data() + 20, "CN", 2);
        const struct {
            uint8_t number, type, leftKind, rightKind, mask, mode;
            bool detect;
        } kLanes[3] = {
            {7, 1, 2, 0, 0x5, 0, true}, {3, 2, 0, 2, 0x0, 1, false}, {9, 3, 1, 2, 0x1F, 1, true}};
        // The lane numbers 7, 3 and 9 are out of order, and every line's first y has the lane's
        // index added: 300, 301, 302 for one kind, 500, 501, 502 for the next. A line that goes to
        // the wrong lane or to the wrong kind therefore differs from what is expected.
        for (int i = 0; i < 3; ++i) {
            const size_t l = 24 + GATE_LANE_BYTES * i;
            b[l] = kLanes[i].number, b[l + 1] = kLanes[i].type;
            b[l + 2] = kLanes[i].leftKind, b[l + 3] = kLanes[i].rightKind;
            const int x = 100 + 200 * i;
            line(b, l + 4, x, 0, x + 1, 1023);           // left
            line(b, l + 12, x + 200, 0, x + 201, 1023);  // right
            line(b, l + 20, x, 300 + i, x + 200, 301);   // pre
            if (kLanes[i].detect)
                line(b, l + 28, x, 500 + i, x + 200, 501);  // detect
            else
                line(b, l + 28, 0, 500, 0, 501);        // x1 and x2 0: missing
            line(b, l + 36, x, 700 + i, x + 200, 701);  // post
            line(b, l + 44, x, 800 + i, x + 200, 801);  // stop
            b[l + 52] = kLanes[i].mask, b[l + 53] = kLanes[i].mode;
        }
        line(b, 248, 50, 0, 60, 1023), line(b, 256, 950, 0, 960, 1023);
        put32(b, 264, 2);
        // A running pattern over both region records of 124 bytes, so the comparison below shows
        // that they are copied whole and in place.
        for (size_t k = 0; k < 2 * 124; ++k) b[268 + k] = static_cast<uint8_t>(k * 7 + 1);
        // speed limits: lane 9, lane 7, then a lane id no lane carries (stops the copying)
        const uint8_t kLimits[4][6] = {
            {9, 90, 10, 3, 70, 5}, {7, 80, 20, 4, 60, 6}, {42, 1, 1, 1, 1, 1}, {3, 2, 2, 2, 2, 2}};
        // Each entry begins with the lane it is for. The third names lane 42, which does not
        // exist, so the valid entry for lane 3 behind it is not reached.
        for (int k = 0; k < 4; ++k) std::memcpy(b.data() + 764 + 8 * k, kLimits[k], 6);
        put16(b, 796, -5), put16(b, 798, 6), put16(b, 800, 7), put16(b, 802, 8);
        put32(b, 804, 0x11223344), put32(b, 808, 0x55667788), put32(b, 812, 0x99AABBCC);
        ASSERT_EQ(env.send(kTagIsce, b), 0);

        std::vector<uint8_t> s = zeros(2980, 2980);
        put32(s, 4, 1);
        put32(s, 12, 0x99AABBCC);
        put32(s, 16, 3);
        // Lane lines are sent as one list: the left line of every lane from byte 20 on, then the
        // right line of the last lane at 44. Three lanes give four lines. The right lines of the
        // other lanes are not sent.
        for (int i = 0; i < 3; ++i) {
            const int x = 100 + 200 * i;
            line(s, 20 + 8 * i, x, 0, x + 1, 1023);
            line(s, 96 + 8 * i, x, 800 + i, x + 200, 801);
            line(s, 972 + 24 * i, x, 300 + i, x + 200, 301);
            if (kLanes[i].detect) line(s, 980 + 24 * i, x, 500 + i, x + 200, 501);
            line(s, 988 + 24 * i, x, 700 + i, x + 200, 701);
            if (!gate) s[72 + i] = 1;
        }
        line(s, 44, 700, 0, 701, 1023);  // the right line of the last lane
        put32(s, 60, static_cast<uint32_t>(-5));
        put32(s, 68, 180);  // the first lane's mode is 0
        // One word of flags per lane. The bit 0x100000 is set for the first and third lane and
        // missing from the second, whose detect line was left out.
        put32(s, 76, 0x5 | 0x100 | 0x100000 | 0x200000 | 0x40000);
        put32(s, 80, 0x200 | 0x2 | 0x400 | 0x20000);
        put32(s, 84, 0x100 | 0xF | 0x100000 | 0x400000);
        put32(s, 88, 0x100);
        put32(s, 932, 6), put32(s, 936, 7), put32(s, 940, 0x11223344), put32(s, 944, 8),
            put32(s, 948, 0x55667788);
        line(s, 956, 50, 0, 60, 1023), line(s, 964, 950, 0, 960, 1023);
        // The limits go by the place of the lane and lose their leading lane number. Lane 9 is
        // third, so its five bytes go to 1104 + 16; lane 7 is first and goes to 1104. The place of
        // lane 3 in between stays zero.
        std::memcpy(s.data() + 1104 + 8 * 2, kLimits[0] + 1, 5);
        std::memcpy(s.data() + 1104 + 8 * 0, kLimits[1] + 1, 5);
        put32(s, 1136, 2);
        std::memcpy(s.data() + 1140, b.data() + 268, 2 * 124);
        const std::vector<uint8_t> scn = record(env.domestic, 0x5CE0);
        EXPECT_EQ(diff(scn, s), "same") << "scene-information record";
        const std::vector<uint8_t> chn = record(env.domestic, 0x2013);
        ASSERT_EQ(chn.size(), 64u);
        EXPECT_EQ(u32(chn.data() + 12), 0x4Bu) << "the channel character";

        // refused scenes never reach the plug-in
        forget(env.domestic);
        // The records were forgotten just before, so any scene that gets through now would be
        // found by record(). An empty answer shows that both refusals came before the plug-in was
        // called.
        EXPECT_EQ(env.send(kTagIsce, scene(0)), -1);
        EXPECT_EQ(env.send(kTagIsce, scene(2, "CN", {{}, {false, true, true}})), -1);
        EXPECT_TRUE(record(env.domestic, 0x5CE0).empty()) << "the plug-in keeps its scene";
        EXPECT_EQ(env.destroy(), 0);
    }
}

// Every rule type in one table, as the plug-in gets it: the rule record, its region record and
// its function record (function type, snapshot count, the entry's parameters, the mode word of
// the module's rule-mode byte) compared whole; types outside 5..23, the unsupported ones and a
// rule of no lane take no slot.
// A U-turn rule of more points than the record holds: the electronic police hands the plug-in the
// first 30 with the count 30 (the gate refuses the rule).
TEST(Gate_Records, uTurnOfThirtyOnePointsReachesTheElectronicPoliceAsThirty) {
    GateEnv env(kEp, "CN", "{}");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsce, scene(1)), 0);
    ASSERT_EQ(env.send(kTagShot, shots({{6, 2}})), 0);
    // Room for the count word and 30 points of four bytes, 124 bytes. The count says 31, one more
    // than the body can hold.
    std::vector<uint8_t> params(4 + 4 * 30, 0);  // the entry's room: 30 points after the count
    put32(params, 0, 31);
    for (uint32_t i = 0; i < 30; ++i)
        put16(params.data() + 4 + 4 * i, 0, static_cast<int16_t>(10 + i)),
            put16(params.data() + 4 + 4 * i, 2, static_cast<int16_t>(500 + i));
    forget(env.domestic);
    ASSERT_EQ(env.send(kTagIset, rules({{1, 6, 1, params}})), 0);
    std::vector<SentRule> got;
    ASSERT_TRUE(sentRules(env.domestic, got));
    ASSERT_EQ(got.size(), 1u);
    const std::vector<uint8_t>& f = got[0].func;
    ASSERT_GE(f.size(), 140u);
    EXPECT_EQ(u32(f.data() + 8), 2u) << "snapshot count";
    EXPECT_EQ(u32(f.data() + 12), 30u) << "point count";
    EXPECT_EQ(i16(f.data() + 16), 10);
    EXPECT_EQ(i16(f.data() + 16 + 4 * 29), 39) << "the 30th point";
    EXPECT_EQ(i16(f.data() + 16 + 4 * 29 + 2), 529);
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Gate_Records, ruleRecordsOfEveryRuleTypeReachThePluginFieldByField) {
    // Tells where the expected value of a function record field comes from: the snapshot count,
    // the rule mode, a byte, half word or word of the rule entry, the constant 1, the stop-line
    // bits, or the list of points.
    enum Src { kCount, kMode, kByte, kHalf, kWord, kOne, kStopFlags, kPoints };
    // One field of the expected function record: where it lies, how many bytes it has, and the
    // source of its value. from is an offset in the rule entry and is used just by the sources
    // that read the entry.
    struct Field {
        uint32_t at, width;
        Src src;
        uint32_t from;  // entry byte
    };
    // The expected record of one rule type. variants is a set of bits, 1 for the gate and 2 for
    // the electronic police, so 3 is both. A type without a row for a variant is one that variant
    // must not send.
    struct Type {
        uint32_t type, code, size;
        uint8_t variants;  // 1 gate, 2 ep
        std::vector<Field> fields;
    };
    const std::vector<Field> shots5 = {{8, 4, kCount, 0}, {12, 4, kByte, 5}, {16, 4, kMode, 0}};
    const std::vector<Field> modeAt12 = {{8, 4, kCount, 0}, {12, 4, kMode, 0}};
    const std::vector<Field> speed = {{12, 4, kCount, 0},
                                      {8, 4, kByte, 8},
                                      {18, 2, kByte, 9},
                                      {16, 2, kByte, 10},
                                      {20, 4, kMode, 0}};
    std::vector<Field> pedestrian = {
        {8, 4, kCount, 0}, {28, 2, kHalf, 8}, {32, 2, kHalf, 10}, {52, 4, kMode, 0}};
    // Two runs of four single bytes, each widened to two bytes: entry bytes 12 to 15 go to 12, 14,
    // 16 and 18, and entry bytes 16 to 19 go to 20, 22, 24 and 26.
    for (uint32_t k = 0; k < 4; ++k) {
        pedestrian.push_back({12 + 2 * k, 2, kByte, 12 + k});
        pedestrian.push_back({20 + 2 * k, 2, kByte, 16 + k});
    }
    std::vector<Field> pedestrianEp = pedestrian;
    pedestrianEp.push_back({40, 4, kOne, 0});
    const Type kTypes[] = {
        {5, 0x80001, 128, 3, {{12, 4, kCount, 0}, {8, 4, kStopFlags, 8}}},
        {6,
         0x8000C,
         256,
         3,
         {{8, 4, kCount, 0}, {12, 4, kWord, 8}, {16, 0, kPoints, 12}, {136, 4, kMode, 0}}},
        {7, 0x8000F, 128, 3, shots5},
        {8, 0x80010, 128, 3, shots5},
        {9, 0x80009, 128, 3, shots5},
        {10, 0x8000D, 128, 3, modeAt12},
        {11, 0x80008, 128, 3, modeAt12},
        {12, 0x80007, 128, 3, modeAt12},
        {13, 0x80006, 128, 3, {{8, 4, kCount, 0}}},
        {14, 0x8000E, 128, 2, modeAt12},
        {15, 0x80018, 128, 3, speed},
        {16, 0x80019, 128, 3, speed},
        {17, 0x80017, 128, 1, pedestrian},
        {17, 0x80017, 128, 2, pedestrianEp},
        {19, 0x80024, 128, 3, shots5},
        {20, 0x8000A, 128, 2, modeAt12},
        {21, 0x80012, 128, 1, {{8, 4, kCount, 0}, {12, 4, kByte, 8}, {16, 4, kMode, 0}}},
        {22, 0x8002D, 128, 3, {{8, 4, kCount, 0}, {12, 4, kHalf, 8}, {16, 4, kMode, 0}}},
        {23,
         0x80026,
         128,
         1,
         {{16, 4, kCount, 0},
          {8, 4, kHalf, 8},
          {12, 4, kHalf, 10},
          {20, 4, kByte, 12},
          {24, 4, kByte, 13}}},
    };
    // Gives neighbouring types different counts between 1 and 9, below the 11 pictures that a
    // snapshot table is refused for. Type 9 gets 1 and type 23 gets 6.
    auto shotsOf = [](uint32_t type) { return type % 9 + 1; };
    for (uint32_t sc : {kGate, kEp}) {
        const uint8_t variant = sc == kGate ? 1 : 2;
        GateEnv env(sc, "CN", "{}");
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.send(kTagIsce, scene(3)), 0);  // lane numbers 1, 2, 3
        std::vector<Shot> shotList;
        for (uint8_t t = 5; t <= 23; ++t) shotList.push_back({t, shotsOf(t)});
        ASSERT_EQ(env.send(kTagShot, shots(shotList)), 0);
        // entries: every type 5..23, then 4, 24 and a rule of lane 8 that no lane carries
        std::vector<uint8_t> iset(GATE_ISET_BYTES, 0);
        std::vector<uint8_t> types;
        for (uint8_t t = 5; t <= 23; ++t) types.push_back(t);
        // Three entries to be skipped at the end of the table: two types outside the range, and a
        // valid type whose lane, set to 8 below, is not in the scene.
        types.push_back(4), types.push_back(24), types.push_back(5);
        put32(iset, 0, static_cast<uint32_t>(types.size()));
        for (size_t i = 0; i < types.size(); ++i) {
            uint8_t* e = iset.data() + 4 + GATE_RULE_BYTES * i;
            // Fills the parameters with bytes that vary with entry and position, so a field taken
            // from the wrong byte nearly always gives another value.
            for (size_t k = 8; k < GATE_RULE_BYTES; ++k)
                e[k] = static_cast<uint8_t>(i * 7 + k * 13 + 1);
            e[0] = i % 2, e[1] = static_cast<uint8_t>(30 + i), e[2] = types[i];
            e[3] = static_cast<uint8_t>(i + 1 == types.size() ? 8 : i % 3 + 1);
            e[4] = static_cast<uint8_t>(0x40 + i), e[5] = static_cast<uint8_t>(0x50 + i);
            // Byte 6 is not part of any expected record. If it were passed on, 0xEE would turn up
            // in one of them.
            e[6] = 0xEE, e[7] = static_cast<uint8_t>(0x70 + i);
            // The pattern would give a type-6 rule a huge number of points, which the gate refuses
            // along with the whole table. Four points fit, and kPoints copies those four.
            if (types[i] == 6) std::memcpy(e + 8, "\x04\0\0\0", 4);  // four points
        }
        // The mode byte is sent with "ISCN" before each rule table, because the rules take it over
        // when their records are built. 1 has to arrive as 2 in the mode word and 0 as 0.
        for (uint8_t ruleMode : {1, 0}) {
            SCOPED_TRACE(std::string(sc == kGate ? "gate" : "ep") + ", rule mode " +
                         std::to_string(ruleMode));
            std::vector<uint8_t> iscn(24, 0);
            iscn[18] = ruleMode;
            ASSERT_EQ(env.send(kTagIscn, iscn), 0);
            forget(env.domestic);
            ASSERT_EQ(env.send(kTagIset, iset), 0);
            std::vector<SentRule> got;
            ASSERT_TRUE(sentRules(env.domestic, got));
            // Counts the rules expected so far. The plug-in gets the accepted rules closed up and
            // in table order, so the next expected one is always got[n], whatever was skipped
            // before it.
            size_t n = 0;
            for (size_t i = 0; i < types.size(); ++i) {
                const uint8_t* e = iset.data() + 4 + GATE_RULE_BYTES * i;
                const Type* t = nullptr;
                for (const Type& x : kTypes)
                    if (x.type == types[i] && (x.variants & variant) != 0) t = &x;
                if (t == nullptr || e[3] == 8) continue;
                SCOPED_TRACE("rule type " + std::to_string(t->type));
                ASSERT_LT(n, got.size());
                const SentRule& r = got[n++];
                std::vector<uint8_t> rule = zeros(224, 224);
                put32(rule, 4, e[1]), put32(rule, 8, 2), put32(rule, 12, e[0]);
                put32(rule, 24, 1);
                EXPECT_EQ(diff(r.rule, rule), "same") << "rule record";
                std::vector<uint8_t> region = zeros(72, 72);
                // The lane becomes one bit, by its place in the scene. The lanes are numbered 1 to
                // 3 in order here, so number 3 gives 1 << 2 = 4.
                put32(region, 4, 1u << (e[3] - 1)), put32(region, 8, e[4]);
                region[16] = e[7];
                EXPECT_EQ(diff(r.region, region), "same") << "region record";
                std::vector<uint8_t> f = zeros(t->size, t->size);
                put32(f, 4, t->code);
                for (const Field& x : t->fields) {
                    uint32_t v = 0;
                    switch (x.src) {
                        case kCount:
                            v = shotsOf(t->type);
                            break;
                        case kMode:
                            v = ruleMode == 1 ? 2 : 0;
                            break;
                        case kByte:
                            v = e[x.from];
                            break;
                        case kHalf:
                            v = u16(e + x.from);
                            break;
                        case kWord:
                            v = u32(e + x.from);
                            break;
                        case kOne:
                            v = 1;
                            break;
                        case kStopFlags:
                            v = ((e[x.from] & 1) ? 0x4 : 0) | ((e[x.from] & 2) ? 0x8 : 0) |
                                ((e[x.from] & 4) ? 0x10 : 0);
                            break;
                        case kPoints:
                            // Copies four points of four bytes directly and skips the common copy
                            // below. The width of such a field is therefore 0 in the table.
                            std::memcpy(f.data() + x.at, e + x.from, 4 * 4);
                            continue;
                    }
                    std::memcpy(f.data() + x.at, &v, x.width);
                }
                // sentRules() cuts out 256 bytes for every function record. Most types use 128 of
                // them and just type 6 all, so the rest is left out of the comparison.
                const std::vector<uint8_t> func(r.func.begin(), r.func.begin() + t->size);
                EXPECT_EQ(diff(func, f), "same") << "function record";
            }
            EXPECT_EQ(n, got.size()) << "rules the plug-in got beyond the accepted ones";
            // Thirteen types belong to both workflows. The gate adds 17, 21 and 23, the electronic
            // police 14, 17 and 20 in records of their own, which makes 16 for either.
            EXPECT_EQ(got.size(), 16u);
        }
        EXPECT_EQ(env.destroy(), 0);
    }
}

// Frames scripted with a vehicle whose overspeed alarm takes three pictures at images 10-12, and a
// bus-lane alarm at 20 that recognition cancels (the bus recognised).
std::string alarmScript() {
    // One vehicle with id 5 that stands still; just its speed and state change. The three
    // overspeed pictures see 70, 95 and 80, so the speed reported with the last one has to be 95,
    // from the middle picture.
    auto obj = [](int speed, int state) {
        return R"({"id": 5, "type": 2, "rect": [300, 200, 400, 300], "state": )" +
               std::to_string(state) + R"(, "vehicle": {"speed": )" + std::to_string(speed) +
               R"(, "centre": [350, 250, 50, 50], "plate": [350, 280, 20, 8], "text": "G123"}})";
    };
    std::string s = R"({"recog": {"vehicleType": 15}, "byIndex": [)";
    s += R"({"from": 0, "to": 9, "objects": [)" + obj(50, 2) + "]},";
    s += R"({"from": 10, "to": 10, "objects": [)" + obj(70, 2) +
         R"(], "alerts": [{"rule": 1, "picture": 3, "objects": [5]}]},)";
    s += R"({"from": 11, "to": 11, "objects": [)" + obj(95, 2) +
         R"(], "alerts": [{"rule": 1, "picture": 2, "objects": [5]}]},)";
    s += R"({"from": 12, "to": 12, "objects": [)" + obj(80, 2) +
         R"(], "alerts": [{"rule": 1, "picture": 1, "objects": [5]}]},)";
    s += R"({"from": 20, "to": 20, "objects": [)" + obj(50, 2) +
         R"(], "alerts": [{"rule": 2, "picture": 1, "objects": [5]}]},)";
    s += R"({"from": 21, "to": 21, "objects": [)" + obj(50, 3) + "]}]}";
    return s;
}

TEST(Gate_Results, picturesSpeedRecognitionAndIdleThroughTheCore) {
    for (uint32_t sc : {kGate, kEp}) {
        SCOPED_TRACE(sc == kGate ? "gate" : "ep");
        GateEnv env(sc, "CN", alarmScript());
        ASSERT_EQ(env.create(), 0);
        // Scene, snapshots and rules go in before the feed is enabled. The script's alarms are
        // tied to images 10 to 20, and images that ran through before the rules were there would
        // take the alarms with them.
        ASSERT_EQ(env.send(kTagIsce, scene(2)), 0);
        ASSERT_EQ(env.send(kTagShot, shots({{15, 3}, {11, 1}})), 0);
        ASSERT_EQ(env.send(kTagIset, rules({{1, 15}, {2, 11}})), 0);
        ASSERT_EQ(env.word(kTagIven, 1), 0);
        // Frames 0-21 carry the vehicle; the rest show the lane idle again.
        std::vector<Record> recs = env.collect(60000, nullptr, 30);
        ASSERT_EQ(env.word(kTagIven, 0), 0);
        EXPECT_EQ(env.destroy(), 0);
        EXPECT_EQ(env.badBlocks, 0);
        ASSERT_GE(recs.size(), 30u);
        // Sorted by rule. A state of 1 marks a real alarm, which keeps the idle records of the
        // first rule out of the overspeed list.
        std::vector<Alarm> overspeed, bus;
        int idle = 0;
        for (const Record& r : recs)
            for (const Alarm& a : r.alarms) {
                if (a.state == GATE_STATE_IDLE) ++idle;
                if (a.ruleId == 1 && a.state == 1) overspeed.push_back(a);
                if (a.ruleId == 2 && a.state == 1) bus.push_back(a);
            }
        EXPECT_GT(idle, 0) << "frames after the vehicle left";
        ASSERT_EQ(overspeed.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(overspeed[i].group, i + 1);
            EXPECT_EQ(overspeed[i].alarmState, 1u);
            EXPECT_EQ(overspeed[i].plate, "G123");
        }
        EXPECT_EQ(overspeed[2].speed, 95u) << "the highest of the three";
        EXPECT_EQ(overspeed[0].vehicleType, 15u) << "recognised attributes in the alarm record";
        ASSERT_EQ(bus.size(), 1u);
        EXPECT_EQ(bus[0].alarmState, 2u) << "a bus in the bus lane is no alarm";
        // Three overspeed pictures and none for the bus: its alarm is cancelled by recognition
        // before the core is asked to keep the frame.
        EXPECT_EQ(env.log.count("Send Snap"), 3);
        const ZVOP_SCENE_STATS st = framesBack();
        EXPECT_EQ(st.delivered, st.released);
        const std::vector<uint64_t> d = env.delta(0);
        EXPECT_EQ(d[0], d[1]) << "every image the plug-in took went back";
        EXPECT_EQ(d[2], 0u);
        // The pictures of both handles carry the chroma plane right after the luma plane.
        for (uint32_t code : {0x9A00u, 0x9A01u}) {
            const std::vector<uint8_t> pic = record(env.domestic, code);
            ASSERT_EQ(pic.size(), sizeof(zvivs_pic_v2_t)) << code;
            zvivs_pic_v2_t p;
            std::memcpy(&p, pic.data(), sizeof p);
            const auto y = reinterpret_cast<uintptr_t>(p.buffer_addr1.addr1);
            // The size of the luma plane is stride times height. The width is not used, since a
            // line of the picture may be longer than what is shown.
            const auto plane = static_cast<uintptr_t>(p.stride) * static_cast<uint32_t>(p.height);
            ASSERT_NE(y, 0u) << code;
            EXPECT_EQ(p.width, 320) << code;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p.buffer_addr1.addr2), y + plane) << code;
            if (p.buffer_addr2.addr1 != 0) {
                EXPECT_EQ(p.buffer_addr2.addr2, p.buffer_addr2.addr1 + plane) << code;
            }
        }
    }
}

// A result whose several alarm records each take a picture asks the core once to keep its frame.
TEST(Gate_Results, oneSnapshotRequestPerResult) {
    auto car = [](int id, int x) {
        return R"({"id": )" + std::to_string(id) + R"(, "type": 2, "rect": [)" + std::to_string(x) +
               ", 200, " + std::to_string(x + 100) +
               R"(, 300], "state": 2, "vehicle": {"speed": 40, "centre": [)" +
               std::to_string(x + 50) + R"(, 250, 50, 50], "plate": [)" + std::to_string(x + 50) +
               R"(, 280, 20, 8], "text": "N)" + std::to_string(id) + R"("}})";
    };
    // Two vehicles under one alert in image 3, both with picture 1. That gives two alarm records
    // that each want the frame kept.
    const std::string script = R"({"byIndex": [{"from": 3, "to": 3, "objects": [)" + car(5, 200) +
                               ", " + car(6, 500) +
                               R"(], "alerts": [{"rule": 1, "picture": 1, "objects": [5, 6]}]}]})";
    GateEnv env(kGate, "CN", script);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsce, scene(2)), 0);
    ASSERT_EQ(env.send(kTagShot, shots({{10, 1}})), 0);
    ASSERT_EQ(env.send(kTagIset, rules({{1, 10}})), 0);
    ASSERT_EQ(env.word(kTagIven, 1), 0);
    std::vector<Record> recs = env.collect(60000, nullptr, 10);
    ASSERT_EQ(env.word(kTagIven, 0), 0);
    EXPECT_EQ(env.destroy(), 0);
    int both = 0;
    // Looks for the one result with both alarms, so the single request counted in the log is known
    // to stand for two alarms and not for a lost one.
    for (const Record& r : recs)
        if (r.alarms.size() == 2 && r.alarms[0].alarmState == 1 && r.alarms[1].alarmState == 1)
            ++both;
    ASSERT_EQ(both, 1);
    EXPECT_EQ(env.log.count("Send Snap"), 1);
}

// The create fields (five words each) of the last two handles a library made, the main and then
// the extension: the fake library keeps them, in the order made, behind KVVDS_caps.
void expectMainAndExtensionCreateFields(void* library, const std::array<uint32_t, 5> (&want)[2]) {
    auto capsOf = reinterpret_cast<int (*)(int, uint32_t*)>(::dlsym(library, "KVVDS_caps"));
    ASSERT_NE(capsOf, nullptr);
    // With -1 the function returns the number of handles made so far. The last two are this
    // test's: made - 2 is the main handle and made - 1 the extension. The assertions can leave
    // just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    const int made = capsOf(-1, nullptr);
    ASSERT_GE(made, 2);
    for (int i = 0; i < 2; ++i) {
        std::array<uint32_t, 5> got{};
        capsOf(made - 2 + i, got.data());
        EXPECT_EQ(got, want[i]) << (i == 0 ? "main" : "extension");
    }
}

TEST(Gate_Area, overseasLibrarySwitchesAmongOverseasAreasOnlyAndCnSendsTheChannelCharacter) {
    {
        GateEnv env(kGate, "DE", "{}");
        ASSERT_EQ(env.create(), 0);
        std::vector<std::pair<std::string, int>> e = envs(env.overseas, env.envBase[1]);
        ASSERT_EQ(e.size(), 2u) << "main and extension of the overseas library";
        EXPECT_EQ(e[0].second, 1);
        EXPECT_EQ(e[1].second, 2);
        EXPECT_NE(e[0].first.find("ivs_model_cfg_ds_its_overseas"), std::string::npos)
            << e[0].first;
        EXPECT_EQ(envs(env.domestic, env.envBase[0]).size(), 0u);
        const std::array<uint32_t, 5> kFields[2] = {{1, 256, 1, 0xC01, 0}, {1, 64, 2, 0x103381, 0}};
        ASSERT_NO_FATAL_FAILURE(expectMainAndExtensionCreateFields(env.overseas, kFields));
        // Empties the command log after creation, so the count of area switches covers the three
        // scenes that follow.
        commands(env.overseas);
        for (const char* c : {"FR", "RU", "CN"}) ASSERT_EQ(env.send(kTagIsce, scene(1, c)), 0) << c;
        Cmds c = commands(env.overseas);
        // All three scenes are accepted, but just one switch, to area 23, reaches the plug-in. The
        // last scene is "CN" and still sends no channel character, because the overseas library is
        // the one loaded.
        ASSERT_EQ(count(c, 0x2027), 1);
        for (const auto& x : c)
            if (x[0] == 0x2027) {
                EXPECT_EQ(x[1], 23u);
            }
        EXPECT_EQ(count(c, 0x2013), 0);
        EXPECT_EQ(env.destroy(), 0);
    }
    {
        GateEnv env(kEp, "CN", "{}");
        ASSERT_EQ(env.create(), 0);
        commands(env.domestic);
        // The opposite case: the domestic library with a scene that names an overseas country. It
        // does not switch, and the channel character goes out as for any other scene there.
        ASSERT_EQ(env.send(kTagIsce, scene(1, "DE", {}, 0x6caa)), 0);
        Cmds c = commands(env.domestic);
        EXPECT_EQ(count(c, 0x2027), 0) << "area 1 never switches";
        ASSERT_EQ(count(c, 0x2013), 1);
        for (const auto& x : c)
            if (x[0] == 0x2013) {
                EXPECT_EQ(x[2], 0x6caau);
            }
        EXPECT_EQ(env.destroy(), 0);
    }
}

TEST(Gate_Instances, twentyOfTheFourTrafficWorkflowsCreatedAtOnceEachSeeTheirOwnConfigurationFile) {
    // channel c runs gate, electronic police, parking or road events (c % 4), its product entry
    // naming its own file; the gate and electronic police load the vehicle plug-in, the other two
    // the traffic stand-in
    const struct {
        uint32_t scene;
        const char* name;
        int (*create)(const SubIliParam*, void**);
        int (*del)(void*);
        bool vds;  // the vehicle plug-in (two handles) or the traffic stand-in (one)
    } kKinds[4] = {
        {kGate, "videoAnalyseSceneTraffic", WKFL_gateRow()->OpCreate, WKFL_gateRow()->OpDelete,
         true},
        {kEp, "videoAnalyseSceneElecPolice", WKFL_epRow()->OpCreate, WKFL_epRow()->OpDelete, true},
        {26, "videoAnalyseSceneSDTraffic", WKFL_pdsRow()->OpCreate, WKFL_pdsRow()->OpDelete, false},
        {72, "videoAnalyseSceneRoadEvent", WKFL_tredRow()->OpCreate, WKFL_tredRow()->OpDelete,
         false}};
    std::string entries;
    // Channels 1 to 19, as channel 0 has its entry from pd(). The remainder by four picks the
    // workflow: 4, 8, 12 and 16 are gates, and 1, 5, 9, 13 and 17 electronic police.
    for (int c = 1; c < 20; ++c)
        entries += R"(, {"chnId": )" + std::to_string(c) + R"(, "algCaps": [{"sceneType": ")" +
                   kKinds[c % 4].name + R"(", "cfgFilePath": "./alg/pdsConfig/cfg/chn)" +
                   std::to_string(c) + R"(", "localLogPath": ""}]})";
    GateEnv env(kGate, "CN", "{}", true, 20, entries, true);
    for (int c = 1; c < 20; ++c)
        writeFile(env.core.root() + "/app/alg/pdsConfig/cfg/chn" + std::to_string(c), "{}");
    void* debugLib = lib(WKFL_TEST_TRAFFIC_DEBUG_PLUGIN);
    auto trfEnv = reinterpret_cast<int (*)(int, char*, int)>(::dlsym(debugLib, "KVTRF_env"));
    ASSERT_NE(trfEnv, nullptr);
    const int trfBase = trfEnv(0, nullptr, 0);
    std::vector<void*> handles(20, nullptr);
    // Sized before the threads start, so each writes its own element and needs no lock. The -9
    // shows a creation that did not get as far as returning a code.
    std::vector<int> rcs(20, -9);
    std::vector<std::thread> ts;
    for (int c = 1; c < 20; ++c)
        ts.emplace_back([&, c] {
            SubIliParam p{};
            // The service id has the channel in its upper half and the scene type in the lower:
            // channel 5 with the electronic police's 34 gives 0x50022. The configuration entry is
            // found by that channel.
            p.srvId = (static_cast<uint32_t>(c) << 16) | kKinds[c % 4].scene;
            p.sceneType = kKinds[c % 4].scene;
            p.OpSetFormat = [](SI_SERVICE*, const SI_FORMAT_REQ*) { return 0; };
            rcs[c] = kKinds[c % 4].create(&p, &handles[c]);
        });
    // Every creation has to set the process-wide "IVS_CFG_FILE" and load its plug-in while others
    // do the same. One that does not hold the variable for the whole load shows up below as a path
    // counted too often and another too seldom.
    for (std::thread& t : ts) t.join();
    for (int c = 1; c < 20; ++c) EXPECT_EQ(rcs[c], 0) << "channel " << c << " kind " << c % 4;
    std::map<std::string, int> seen;
    for (const auto& e : envs(env.domestic, env.envBase[0])) seen[e.first]++;
    const int trfN = trfEnv(0, nullptr, 0);
    for (int i = trfBase; i < trfN; ++i) {
        char buf[4200];
        trfEnv(i, buf, sizeof buf);
        seen[buf]++;
    }
    for (int c = 1; c < 20; ++c) {
        const std::string path = env.core.root() + "/app/alg/pdsConfig/cfg/chn" + std::to_string(c);
        EXPECT_EQ(seen[path], kKinds[c % 4].vds ? 2 : 1) << "channel " << c << " saw " << path;
    }
    EXPECT_EQ(seen.size(), 19u) << "no handle saw another instance's file";
    for (int c = 1; c < 20; ++c)
        if (handles[c] != nullptr) {
            EXPECT_EQ(kKinds[c % 4].del(handles[c]), 0) << c;
        }
    EXPECT_EQ(kstats(env.domestic)[5], 0u) << "no handle left";
    EXPECT_EQ(kstats(debugLib)[5], 0u);
}

std::atomic<int> g_released{0};
int countRelease(SI_SERVICE*, uint32_t) {
    g_released++;
    return 0;
}
// Counts the pause commands and ignores the start that the enable sends, so the tests can see what
// deletion does to the feed.
std::atomic<int> g_paused{0};
int countPause(SI_SERVICE*, uint32_t code) {
    if (code == SI_CTRL_PAUSE) g_paused++;
    return 0;
}
int okFormat(SI_SERVICE*, const SI_FORMAT_REQ*) {
    return 0;
}

// The format request is copied under the lock, since it is the caller's and may be gone after the
// call. The list is cleared at the start of each round.
std::mutex g_formatLock;
std::vector<SI_FORMAT_REQ> g_formats;
int recordFormat(SI_SERVICE*, const SI_FORMAT_REQ* req) {
    std::lock_guard<std::mutex> l(g_formatLock);
    g_formats.push_back(*req);
    return 0;
}

// "SFMT" replaces the service's width and height by the low 16 bits of its first two words and
// asks for that format with the service's frame rate and pixel format, as creation did.
TEST(Gate_Commands, videoFormatTakesWidthAndHeightAndKeepsRateAndPixelFormat) {
    for (uint32_t sc : {kGate, kEp}) {
        SCOPED_TRACE(sc == kGate ? "gate" : "ep");
        GateEnv env(sc, "CN", "{}");
        const WkfBox* row = sc == kGate ? WKFL_gateRow() : WKFL_epRow();
        {
            std::lock_guard<std::mutex> l(g_formatLock);
            g_formats.clear();
        }
        SubIliParam p{};
        p.srvId = sc, p.sceneType = sc, p.OpSetFormat = recordFormat;
        void* h = nullptr;
        ASSERT_EQ(row->OpCreate(&p, &h), 0);
        std::vector<uint8_t> msg(sizeof(IVF_CMD_HDR) + 12, 0);
        auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
        hdr->tag = kTagSfmt, hdr->bodyLen = 12;
        // The upper halves of the first two words are filled on purpose: 0x70280 has to be read as
        // 640. The third word, 9, must not reach the request, whose pixel format stays that of
        // creation.
        const uint32_t body[3] = {0x70000u | 640u, 0x30000u | 360u, 9};
        std::memcpy(msg.data() + sizeof(IVF_CMD_HDR), body, sizeof body);
        EXPECT_EQ(row->OpConfig(h, msg.data()), 0);
        EXPECT_EQ(row->OpDelete(h), 0);
        std::lock_guard<std::mutex> l(g_formatLock);
        ASSERT_GE(g_formats.size(), 2u);
        // The first request was made by creation with the service's 320 by 180 at 25 frames, the
        // last by the command. Comparing rate and format between the two shows what the command
        // leaves alone.
        const SI_FORMAT_REQ& created = g_formats.front();
        const SI_FORMAT_REQ& asked = g_formats.back();
        EXPECT_EQ(created.width, 320u);
        EXPECT_EQ(created.height, 180u);
        EXPECT_EQ(created.fps, 25u);
        EXPECT_EQ(asked.width, 640u);
        EXPECT_EQ(asked.height, 360u);
        EXPECT_EQ(asked.fps, created.fps);
        EXPECT_EQ(asked.format, created.format);
    }
}

TEST(Gate_Process, disabledFramesUnsupportedFormatsForeignHandlesAndAnEmptyResultQueue) {
    for (uint32_t sc : {kGate, kEp}) {
        SCOPED_TRACE(sc == kGate ? "gate" : "ep");
        GateEnv env(sc, "CN", "{}");
        const WkfBox* row = sc == kGate ? WKFL_gateRow() : WKFL_epRow();
        SubIliParam p{};
        p.srvId = sc;
        p.sceneType = sc;
        p.OpSetFormat = okFormat;
        p.OpReleaseData = countRelease;
        p.OpControl = countPause;
        void* h = nullptr;
        ASSERT_EQ(row->OpCreate(&p, &h), 0);
        g_released = 0;
        g_paused = 0;
        // The library counts images for the whole process, so the number at this point is what the
        // refused frames are compared with.
        const uint64_t accepted = kstats(env.domestic)[0];
        std::vector<uint8_t> pixels(320 * 180 * 3 / 2, 60);
        WKFL_FRAME_REC d{};
        d.frmSeq = 7, d.width = 320, d.height = 180, d.stride = 320, d.format = 4;
        d.virAddr = reinterpret_cast<uint64_t>(pixels.data()), d.phyAddr = d.virAddr;
        EXPECT_EQ(row->OpProcess(h, &d), 0) << "disabled: released at once";
        EXPECT_EQ(g_released.load(), 1);
        std::vector<uint8_t> msg(sizeof(IVF_CMD_HDR) + 4, 0);
        auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
        hdr->tag = kTagIven, hdr->bodyLen = 4;
        const uint32_t on = 1;
        std::memcpy(msg.data() + sizeof(IVF_CMD_HDR), &on, 4);
        ASSERT_EQ(row->OpConfig(h, msg.data()), 0);
        // Three frames that are refused for one reason each: the pixel format, a missing picture
        // address, and a width of 0. The other fields are put right before each. With the frame
        // that came while disabled this makes four releases.
        d.format = 5;
        EXPECT_NE(row->OpProcess(h, &d), 0);
        d.format = 4, d.virAddr = 0;
        EXPECT_NE(row->OpProcess(h, &d), 0);
        d.format = 4, d.virAddr = reinterpret_cast<uint64_t>(pixels.data()), d.width = 0;
        EXPECT_NE(row->OpProcess(h, &d), 0);
        EXPECT_EQ(g_released.load(), 4) << "every refused frame went back";
        EXPECT_EQ(kstats(env.domestic)[0], accepted) << "the plug-in saw none of them";
        EXPECT_EQ(env.log.count("nonSupport img format"), 1);
        EXPECT_EQ(env.log.count("YUV data Wrong"), 2);
        // no result yet: -1 after the wait; foreign and null handles and commands
        std::vector<uint8_t> out(static_cast<size_t>(row->OpGetResultSize(h)) + 40);
        // Waits 20 ms for a result that cannot come, as no frame was accepted, and answers -1. The
        // same answer for a null buffer or a null command shows that these are checked and not
        // used.
        EXPECT_EQ(row->OpGetResult(h, out.data(), 20), -1);
        EXPECT_EQ(row->OpGetResult(h, nullptr, 20), -1);
        EXPECT_EQ(row->OpConfig(h, nullptr), -1);
        // As large as any workflow frame: the check reads the frame's fields, then refuses it.
        alignas(8) uint32_t foreign[1024] = {0x12345678u};
        static_assert(sizeof(foreign) >= sizeof(WKFL_FRAME), "a foreign block as large as a frame");
        EXPECT_EQ(row->OpProcess(foreign, &d), -1);
        EXPECT_EQ(row->OpDelete(nullptr), -1);
        EXPECT_EQ(row->OpCreate(nullptr, &h), -1);
        // A picture of another width goes to the plug-in with the new video information.
        d.width = 320;
        // The first frame that passes, in the size the service was created with. The command log
        // is emptied after it, so the new video information below belongs to the narrower picture.
        EXPECT_EQ(row->OpProcess(h, &d), 0);
        commands(env.domestic);  // the commands so far
        d.width = 288, d.stride = 288;
        EXPECT_EQ(row->OpProcess(h, &d), 0);
        const Cmds after = commands(env.domestic);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back()[0], 0x71D0u);
        EXPECT_EQ(after.back()[1], 288u);
        EXPECT_EQ(after.back()[2], 180u);
        // Another height alone, then another pixel format alone, each send it again; the
        // colour code follows the format (3: 12).
        d.height = 160;
        EXPECT_EQ(row->OpProcess(h, &d), 0);
        const Cmds taller = commands(env.domestic);
        ASSERT_EQ(count(taller, 0x71D0u), 1);
        EXPECT_EQ(taller.back()[1], 288u);
        EXPECT_EQ(taller.back()[2], 160u);
        d.format = 3;
        EXPECT_EQ(row->OpProcess(h, &d), 0);
        EXPECT_EQ(count(commands(env.domestic), 0x71D0u), 1);
        const std::vector<uint8_t> vi = record(env.domestic, 0x71D0u);
        ASSERT_GE(vi.size(), 24u);
        EXPECT_EQ(u32(vi.data()), 288u);
        EXPECT_EQ(u32(vi.data() + 4), 160u);
        EXPECT_EQ(u32(vi.data() + 8), 288u) << "stride";
        EXPECT_EQ(u32(vi.data() + 16), 12u) << "colour code of format 3";
        // The image record of that frame: its colour code, rate, sequence number and planes.
        const zvivs_pic_v2_t img = lastImage(env.domestic);
        EXPECT_EQ(img.width, 288);
        EXPECT_EQ(img.height, 160);
        // The image record has frames per second times 100.
        EXPECT_EQ(img.fps, 2500) << "the service rate of 25, x 100";
        EXPECT_EQ(img.color_space, 12);
        EXPECT_EQ(img.index, 7u);
        EXPECT_EQ(img.byte_size, sizeof img);
        EXPECT_NE(img.priv, nullptr);
        // The chroma plane follows the luma plane of the frame as it is now, 160 lines of 288
        // bytes, so its offset is 46080 and not that of the 320 by 180 picture.
        EXPECT_EQ(static_cast<const uint8_t*>(img.buffer_addr1.addr2), pixels.data() + 160 * 288);
        // Only the four frames that passed the checks were counted as handed to the plug-in.
        EXPECT_EQ(static_cast<const gate::Gate*>(h)->algInputCnt, 4u);
        EXPECT_EQ(g_paused.load(), 0);
        EXPECT_EQ(row->OpDelete(h), 0);
        EXPECT_EQ(g_paused.load(), 1) << "delete stops the feed";
        EXPECT_EQ(kstats(env.domestic)[5], 0u);
    }
}

// A plug-in that refuses the new video information of a picture of another size: the frame
// fails, goes back to its owner and never reaches the plug-in; its buffer serves the next frame.
TEST(Gate_Process, aRefusedVideoInformationFailsTheFrame) {
    for (uint32_t sc : {kGate, kEp}) {
        SCOPED_TRACE(sc == kGate ? "gate" : "ep");
        GateEnv env(sc, "CN", R"({"fail": {"UpdateVideoInfo/288": -9}})");
        const WkfBox* row = sc == kGate ? WKFL_gateRow() : WKFL_epRow();
        SubIliParam p{};
        p.srvId = sc, p.sceneType = sc;
        p.OpSetFormat = okFormat, p.OpReleaseData = countRelease, p.OpControl = countPause;
        void* h = nullptr;
        ASSERT_EQ(row->OpCreate(&p, &h), 0) << "creation's own video information is accepted";
        std::vector<uint8_t> msg(sizeof(IVF_CMD_HDR) + 4, 0);
        auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
        hdr->tag = kTagIven, hdr->bodyLen = 4;
        const uint32_t on = 1;
        std::memcpy(msg.data() + sizeof(IVF_CMD_HDR), &on, 4);
        // Frames of a disabled workflow go back before any check, so it is enabled first;
        // otherwise the refusal would not be reached.
        ASSERT_EQ(row->OpConfig(h, msg.data()), 0);
        g_released = 0;
        const uint64_t accepted = kstats(env.domestic)[0];
        std::vector<uint8_t> pixels(320 * 180 * 3 / 2, 60);
        WKFL_FRAME_REC d{};
        d.frmSeq = 7, d.width = 288, d.height = 180, d.stride = 288, d.format = 4;
        d.virAddr = reinterpret_cast<uint64_t>(pixels.data()), d.phyAddr = d.virAddr;
        EXPECT_EQ(row->OpProcess(h, &d), -9) << "the plug-in's code is the frame's result";
        EXPECT_EQ(g_released.load(), 1) << "the failed frame went back";
        EXPECT_EQ(kstats(env.domestic)[0], accepted) << "the plug-in never saw it";
        EXPECT_EQ(env.log.count(sc == kGate ? "gate,Update Alg Video Info failed."
                                            : "ep,Update Alg Video Info failed."),
                  1);
        // Sizes taking turns: each refusal fails its frame, each accepted size goes through, and
        // more refusals than frame buffers lose none of them.
        for (uint32_t i = 0; i < 40; ++i) {
            d.frmSeq = 8 + 2 * i, d.width = 320, d.stride = 320;
            ASSERT_EQ(row->OpProcess(h, &d), 0) << "frame " << i;
            std::vector<uint8_t> out(static_cast<size_t>(row->OpGetResultSize(h)) + 40);
            // Fetches the result of every good frame, with up to five seconds to wait, so that
            // results nobody took do not use up the buffers and hide what the refusals do.
            EXPECT_EQ(row->OpGetResult(h, out.data(), 5000), 0) << "frame " << i;
            d.frmSeq = 9 + 2 * i, d.width = 288, d.stride = 288;
            ASSERT_EQ(row->OpProcess(h, &d), -9) << "frame " << i;
        }
        EXPECT_GT(kstats(env.domestic)[0], accepted);
        EXPECT_EQ(row->OpDelete(h), 0);
    }
}

// Process never waits: with every frame buffer holding a result nobody fetched, the next frame is
// refused and given back at once; a buffer serves again once the algorithm has given its picture
// back (after the result is fetched, at the algorithm's own pace).
TEST(Gate_Process, noFreeFrameBufferRefusesTheFrame) {
    constexpr uint32_t kBuffers = 32;  // the instance's frame buffers
    for (uint32_t sc : {kGate, kEp}) {
        SCOPED_TRACE(sc == kGate ? "gate" : "ep");
        GateEnv env(sc, "CN", "{}");
        const WkfBox* row = sc == kGate ? WKFL_gateRow() : WKFL_epRow();
        SubIliParam p{};
        p.srvId = sc, p.sceneType = sc;
        p.OpSetFormat = okFormat, p.OpReleaseData = countRelease, p.OpControl = countPause;
        void* h = nullptr;
        ASSERT_EQ(row->OpCreate(&p, &h), 0);
        std::vector<uint8_t> msg(sizeof(IVF_CMD_HDR) + 4, 0);
        auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
        hdr->tag = kTagIven, hdr->bodyLen = 4;
        const uint32_t on = 1;
        std::memcpy(msg.data() + sizeof(IVF_CMD_HDR), &on, 4);
        ASSERT_EQ(row->OpConfig(h, msg.data()), 0);
        std::vector<uint8_t> pixels(320 * 180 * 3 / 2, 60);
        WKFL_FRAME_REC d{};
        d.width = 320, d.height = 180, d.stride = 320, d.format = 4;
        d.virAddr = reinterpret_cast<uint64_t>(pixels.data()), d.phyAddr = d.virAddr;
        // Takes every buffer and fetches nothing. Each of these calls has to succeed, so the one
        // after the loop is the first without a buffer.
        for (uint32_t i = 0; i < kBuffers; ++i) {
            d.frmSeq = i;
            ASSERT_EQ(row->OpProcess(h, &d), 0) << "frame " << i;
        }
        d.frmSeq = kBuffers;
        EXPECT_NE(row->OpProcess(h, &d), 0) << "no buffer left: a refusal, not a success";
        EXPECT_EQ(env.log.count(sc == kGate ? "gate,get free framebuffer failed."
                                            : "ep,get free framebuffer failed."),
                  1);
        std::vector<uint8_t> out(static_cast<size_t>(row->OpGetResultSize(h)) + 40);
        // The results waiting hold buffers until they are fetched; when the plug-in handed its
        // results over as one batch while every buffer held a frame, the batch found no buffer
        // and was given back whole, so there may be none to fetch: either way the pictures come
        // back and a buffer serves again. Generous wait: the test plug-in's worker may be slow
        // to run on a loaded machine.
        int accepted = -1;
        const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (d.frmSeq = kBuffers + 1; accepted != 0 && std::chrono::steady_clock::now() < due;
             ++d.frmSeq) {
            // Fetches at most one result per round without waiting, and ignores the answer, as
            // there may be none. Then the next frame is tried, with a new number each time.
            row->OpGetResult(h, out.data(), 0);
            if ((accepted = row->OpProcess(h, &d)) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(accepted, 0) << "a buffer serves again once the pictures are given back";
        EXPECT_EQ(row->OpDelete(h), 0);
        EXPECT_EQ(kstats(env.domestic)[5], 0u);
    }
}

TEST(Gate_Create, aMissingLibraryOrAFailingStepLeavesNothing) {
    const std::string missing =
        R"(, {"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneElecPolice", "algFilePath": "libnothere.so"}]})";
    // The missing library is named for the electronic police alone; the gate on the same channel
    // keeps the usual one, which the second half of the test needs.
    GateEnv env(kGate, "CN", R"({"fail": {}})", true, 1, missing);
    SubIliParam p{};
    p.srvId = kEp, p.sceneType = kEp, p.OpSetFormat = okFormat;
    void* h = nullptr;
    EXPECT_EQ(WKFL_epRow()->OpCreate(&p, &h), -1);
    // A failed creation hands out no instance, so the caller has nothing to delete.
    EXPECT_EQ(h, nullptr);
    EXPECT_GE(env.log.count("ALG DLOpen fail"), 1);
    EXPECT_GE(env.log.count("WKFL_epCreate fail!"), 1);
    // without the video format callback the gate fails after the plug-in came up, and ends it again
    p.srvId = kGate, p.sceneType = kGate, p.OpSetFormat = nullptr;
    // The format is asked for when both handles already exist, so this failure has to undo the
    // whole bring-up. The counters below read 0 for handles and for initialisations.
    EXPECT_EQ(WKFL_gateRow()->OpCreate(&p, &h), -1);
    EXPECT_GE(env.log.count("gate SetFormat failed"), 1);
    EXPECT_EQ(kstats(env.domestic)[5], 0u) << "both handles destroyed";
    EXPECT_EQ(kstats(env.domestic)[6], 0u) << "Init undone";
}

// The electronic police's two handles and its set-up commands; a configuration path of its own
// whose overseas file is missing gives way to the built-in overseas file.
TEST(Gate_Create, electronicPoliceHandlesSetUpCommandsAndTheBuiltInOverseasFallback) {
    const std::string mine =
        R"(, {"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneElecPolice", "cfgFilePath": "./alg/pdsConfig/cfg/mine"}]})";
    GateEnv env(kGate, "DE", "{}", true, 1, mine);
    SubIliParam p{};
    p.srvId = kEp, p.sceneType = kEp, p.OpSetFormat = okFormat;
    void* h = nullptr;
    ASSERT_EQ(WKFL_epRow()->OpCreate(&p, &h), 0);
    EXPECT_EQ(WKFL_epRow()->OpGetResultSize(h), 12668 + IVF_fmmCalcSize(1));
    std::vector<std::pair<std::string, int>> e = envs(env.overseas, env.envBase[1]);
    // The named path leads to no file, yet two handles are made, and both saw the built-in
    // overseas file. The fallback is decided once and holds for main and extension alike.
    ASSERT_EQ(e.size(), 2u) << "main and extension of the overseas library";
    for (const auto& x : e)
        EXPECT_EQ(x.first, env.core.root() + "/app/alg/pdsConfig/cfg/ivs_model_cfg_ds_its_overseas")
            << x.second;
    // The main handle's fields equal the gate's, 3073 being 0xC01. The extension's fourth word is
    // 1049473, or 0x100381, where the gate asks for 0x103381.
    const std::array<uint32_t, 5> kFields[2] = {{1, 256, 1, 3073, 0}, {1, 64, 2, 1049473, 0}};
    ASSERT_NO_FATAL_FAILURE(expectMainAndExtensionCreateFields(env.overseas, kFields));
    Cmds c = commands(env.overseas);
    int snapMatch = 0, cali = 0;
    for (const auto& x : c) {
        if (x[0] == 0x2008) {
            ++snapMatch;
            EXPECT_EQ(x[1], 1u) << "snapshot match mode 1";
        }
        if (x[0] == 0x2007) {
            ++cali;
            EXPECT_EQ(x[3], 64u);
            // The address is spread over two words of the command, so either half may be 0 and
            // just both together must not be.
            EXPECT_NE(x[1] | x[2], 0u) << "the calibration handle's address";
        }
    }
    EXPECT_EQ(snapMatch, 1);
    EXPECT_EQ(cali, 1);
    EXPECT_EQ(WKFL_epRow()->OpDelete(h), 0);
    EXPECT_EQ(kstats(env.overseas)[5], 0u) << "both handles destroyed";
}

TEST(Gate_Commands, bodiesShorterThanTheirFieldsAreRefused) {
    GateEnv env(kEp, "CN", "{}");
    SubIliParam p{};
    p.srvId = kEp, p.sceneType = kEp, p.OpSetFormat = okFormat;
    void* h = nullptr;
    ASSERT_EQ(WKFL_epRow()->OpCreate(&p, &h), 0);
    auto cmd = [&](uint32_t tag, std::vector<uint8_t> body, uint32_t len) {
        // Cuts the body to len and allocates exactly header and body, so a field read past the
        // given length lies outside the block and a memory checker sees it.
        body.resize(len);
        std::vector<uint8_t> m(sizeof(IVF_CMD_HDR) + len);  // exactly the message, no slack
        auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(m.data());
        hdr->tag = tag, hdr->bodyLen = len;
        std::memcpy(m.data() + sizeof(IVF_CMD_HDR), body.data(), len);
        return WKFL_epRow()->OpConfig(h, m.data());
    };
    const struct {
        uint32_t tag;
        std::vector<uint8_t> body;
        // Lengths to try: nothing at all, then one byte short of a field that is needed. For the
        // scene, 263 ends before the region count at 264. For rules and snapshots the longer
        // length holds one whole entry while the count says two.
        std::vector<uint32_t> lens;
    } kCases[] = {
        {kTagIsce, scene(2), {0, 3, 263, GATE_ISCE_BYTES - 1}},
        {kTagIset, rules({{1, 5}, {2, 5}}), {0, 3, 4 + GATE_RULE_BYTES}},
        {kTagShot, shots({{5, 1}, {6, 1}}), {0, 3, 4 + GATE_SHOT_ENTRY_BYTES}},
        {kTagScal, std::vector<uint8_t>(GATE_SCAL_BYTES, 0), {0, 123, GATE_SCAL_BYTES - 1}},
        {kTagTcal, std::vector<uint8_t>(12, 0), {0, 11}},
        {kTagIscn, std::vector<uint8_t>(24, 0), {0, 19}},
        {kTagSfmt, std::vector<uint8_t>(12, 0), {0, 7}},
        {kTagIcls, std::vector<uint8_t>(4, 0), {0, 3}},
        {kTagIven, std::vector<uint8_t>(4, 0), {0, 3}},
        {kTagGnrl, words({"print", "flow", "on"}), {0, 3}},
    };
    for (const auto& k : kCases)
        for (uint32_t len : k.lens)
            EXPECT_EQ(cmd(k.tag, k.body, len), -1)
                << std::hex << k.tag << std::dec << " len " << len;
    EXPECT_EQ(WKFL_epRow()->OpDelete(h), 0);
}

// Deletion ends the main handle before the extension handle, then the library, then the
// calibration handle, each step said in that order.
TEST(Gate_Delete, eachStepIsSaidInOrder) {
    const struct {
        uint32_t scene;
        const WkfBox* row;
        const char* tag;
        const char* name;
    } kCases[] = {{kGate, WKFL_gateRow(), "Gate", "gate"}, {kEp, WKFL_epRow(), "Ep", "ep"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GateEnv env(c.scene, "CN", "{}");
        SubIliParam p{};
        p.srvId = c.scene, p.sceneType = c.scene, p.OpSetFormat = okFormat;
        void* h = nullptr;
        ASSERT_EQ(c.row->OpCreate(&p, &h), 0);
        // Creation has lines of its own, so the log is emptied and what follows is deletion alone.
        env.log.clear();
        ASSERT_EQ(c.row->OpDelete(h), 0);
        const std::string t = c.tag;
        const std::vector<std::string> steps = {
            t + " Alg Vds Deinit.",
            t + " VdsMainHandle Destory Success.",
            t + " VdsExtHandle Destory Success.",
            t + " VDS UnInit Success.",
            t + " Alg Vds Deinit Success.",
            t + " Alg Cali Deinit.",
            t + " CaliHandle Destory Success.",
            t + " Alg Cali Deinit Success.",
            std::string("WKFL_") + c.name + "Delete Successful."};
        const std::vector<std::string> lines = env.log.lines();
        // Moves forward through the log and does not start again, so a step is found just when it
        // comes after the one before; other lines may stand in between. When one step is missing,
        // the search has run to the end and all later ones fail with it. The first failure is the
        // one to look at.
        size_t at = 0;
        for (const std::string& step : steps) {
            while (at < lines.size() && lines[at].find(step) == std::string::npos) ++at;
            EXPECT_LT(at, lines.size()) << "missing or out of order: " << step;
        }
        EXPECT_EQ(env.log.count("Destroy failed"), 0);
    }
}

// A command with its body straight to a workflow instance.
int configure(const WkfBox* row, void* h, uint32_t tag, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> m(sizeof(IVF_CMD_HDR) + body.size());
    auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(m.data());
    hdr->tag = tag, hdr->bodyLen = static_cast<uint32_t>(body.size());
    // Guarded because an empty vector may have a null data pointer, which memcpy must not get.
    if (!body.empty()) std::memcpy(m.data() + sizeof(IVF_CMD_HDR), body.data(), body.size());
    return row->OpConfig(h, m.data());
}

// With the console's cost switch on, a released frame is said in each workflow's words.
TEST(Gate_Console, costLineOfEachWorkflow) {
    const struct {
        uint32_t scene;
        const WkfBox* row;
        const char* released;
    } kCases[] = {{kGate, WKFL_gateRow(), "GATE_releaseVideoData frmSeq:7, Process pts:"},
                  {kEp, WKFL_epRow(), "EP_releaseVideoData [7]Process pts:"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.released);
        GateEnv env(c.scene, "CN", "{}");
        SubIliParam p{};
        p.srvId = c.scene, p.sceneType = c.scene, p.OpSetFormat = okFormat;
        p.OpReleaseData = countRelease;
        void* h = nullptr;
        ASSERT_EQ(c.row->OpCreate(&p, &h), 0);
        // The switch is set before the frame goes in. The workflow is not enabled, so the frame is
        // released within OpProcess and the line is already in the log when the call returns.
        EXPECT_EQ(configure(c.row, h, kTagGnrl, words({"cost", "on"})), 0);
        std::vector<uint8_t> pixels(320 * 180 * 3 / 2, 60);
        WKFL_FRAME_REC d{};
        d.frmSeq = 7, d.width = 320, d.height = 180, d.stride = 320, d.format = 4;
        d.virAddr = reinterpret_cast<uint64_t>(pixels.data()), d.phyAddr = d.virAddr;
        EXPECT_EQ(c.row->OpProcess(h, &d), 0) << "disabled: released at once";
        EXPECT_EQ(env.log.count(c.released), 1);
        EXPECT_EQ(c.row->OpDelete(h), 0);
    }
}

// The electronic police's picture line follows the third word of "print yuvinfo": on prints it
// for every frame handed to the plug-in, off (or any other word) stops it again.
TEST(Gate_Console, theElectronicPolicePictureLineFollowsItsSwitch) {
    GateEnv env(kEp, "CN", "{}");
    SubIliParam p{};
    p.srvId = kEp, p.sceneType = kEp, p.OpSetFormat = okFormat;
    p.OpReleaseData = countRelease, p.OpControl = countPause;
    void* h = nullptr;
    ASSERT_EQ(WKFL_epRow()->OpCreate(&p, &h), 0);
    const uint32_t on = 1;
    ASSERT_EQ(configure(WKFL_epRow(), h, kTagIven,
                        {reinterpret_cast<const uint8_t*>(&on),
                         reinterpret_cast<const uint8_t*>(&on) + 4}),
              0);
    std::vector<uint8_t> pixels(320 * 180 * 3 / 2, 60);
    WKFL_FRAME_REC d{};
    d.width = 320, d.height = 180, d.stride = 320, d.format = 4;
    d.virAddr = reinterpret_cast<uint64_t>(pixels.data()), d.phyAddr = d.virAddr;
    const struct {
        const char* word;
        int lines;  // picture lines of the frame that follows
    } kSteps[] = {{"on", 1}, {"off", 0}, {"on", 1}, {"yes", 0}};
    int seq = 1;
    for (const auto& k : kSteps) {
        SCOPED_TRACE(k.word);
        // The log goes on growing over the four steps, so the lines of one frame are the
        // difference between two counts.
        const int before = env.log.count("ep,ImgInfo:");
        EXPECT_EQ(configure(WKFL_epRow(), h, kTagGnrl, words({"print", "yuvinfo", k.word})), 0);
        d.frmSeq = static_cast<uint32_t>(seq++);
        EXPECT_EQ(WKFL_epRow()->OpProcess(h, &d), 0);
        EXPECT_EQ(env.log.count("ep,ImgInfo:") - before, k.lines);
    }
    EXPECT_EQ(WKFL_epRow()->OpDelete(h), 0);
}

// Each "print" item sets its own switch, to whether the third word is "on"; "print" with one word
// or an unknown item, and "cost" with another word than "on", set nothing or clear.
TEST(Gate_Console, printWordsSetTheirOwnSwitchOnly) {
    for (uint32_t sc : {kGate, kEp}) {
        SCOPED_TRACE(sc == kGate ? "gate" : "ep");
        GateEnv env(sc, "CN", "{}");
        const WkfBox* row = sc == kGate ? WKFL_gateRow() : WKFL_epRow();
        SubIliParam p{};
        p.srvId = sc, p.sceneType = sc, p.OpSetFormat = okFormat;
        p.OpReleaseData = countRelease;
        void* h = nullptr;
        ASSERT_EQ(row->OpCreate(&p, &h), 0);
        // The handle given out by creation is the workflow's own structure, so the switches can be
        // read directly and need not be guessed from log lines.
        const gate::Gate* g = static_cast<const gate::Gate*>(h);
        auto gnrl = [&](const std::vector<std::string>& w) {
            const std::vector<uint8_t> body = words(w);
            std::vector<uint8_t> m(sizeof(IVF_CMD_HDR) + body.size());
            auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(m.data());
            hdr->tag = kTagGnrl, hdr->bodyLen = static_cast<uint32_t>(body.size());
            std::memcpy(m.data() + sizeof(IVF_CMD_HDR), body.data(), body.size());
            return row->OpConfig(h, m.data());
        };
        // {yuv, objAttr, flow, cost} after each command
        const struct {
            // The rows build on each other; each gives the state of all four switches after
            // everything before it. Two words, as in "print flow", leave the switch at 1, while a
            // third word other than "on" clears it, as "yes" does to yuvinfo.
            std::vector<std::string> words;
            int yuv, attr, flow, cost;
        } kSteps[] = {
            {{"print", "flow", "on"}, 0, 0, 1, 0},
            {{"print", "flow"}, 0, 0, 1, 0},
            {{"print", "sky", "on"}, 0, 0, 1, 0},
            {{"print", "objAttr", "on"}, 0, 1, 1, 0},
            {{"print", "yuvinfo", "on"}, 1, 1, 1, 0},
            {{"print", "flow", "off"}, 1, 1, 0, 0},
            {{"cost", "on"}, 1, 1, 0, 1},
            {{"print", "yuvinfo", "yes"}, 0, 1, 0, 1},
            {{"cost", "yes"}, 0, 1, 0, 0},
        };
        for (const auto& step : kSteps) {
            SCOPED_TRACE(step.words[0] + " " + step.words[1]);
            EXPECT_EQ(gnrl(step.words), 0);
            EXPECT_EQ(g->printYuv.load(), step.yuv);
            EXPECT_EQ(g->rc.printObjAttr.load(), step.attr);
            EXPECT_EQ(g->rc.printVehicleFlow.load(), step.flow);
            EXPECT_EQ(g->printAlgCost.load(), step.cost);
        }
        EXPECT_EQ(row->OpDelete(h), 0);
    }
}

// Frame accounting of a workflow driven directly: the releases and picture requests per frame.
struct Ledger {
    // Releases and picture requests can come from the workflow's own threads while the test feeds
    // frames, so both maps are guarded by the one lock.
    std::mutex m;
    std::map<uint32_t, int> released, hooked;
};
// The callbacks get no pointer of the test's, so the ledger is reached through this one. It has to
// be set before creation and may be cleared just after deletion, when no callback can come any
// more.
Ledger* g_ledger = nullptr;
int ledgerRelease(SI_SERVICE*, uint32_t seq) {
    std::lock_guard<std::mutex> l(g_ledger->m);
    g_ledger->released[seq]++;
    return 0;
}
int ledgerHook(SI_SERVICE*, uint32_t seq) {
    std::lock_guard<std::mutex> l(g_ledger->m);
    g_ledger->hooked[seq]++;
    return 0;
}

TEST(Gate_Frames, deleteWhileResultsWaitForTheSlowSecondStageGivesEveryFrameBackOnce) {
    // alarms of a person first, which have nothing to recognise, then a kept bus-lane alarm
    // (picture taken) on every image; the extension handle needs 60 ms an image, so results queue
    // up for the second stage when delete comes
    const std::string cfg = R"({"recog": {"vehicleType": 4, "delayMs": 60}, "byIndex": [
        {"from": 0, "to": 9, "alerts": [{"rule": 2, "picture": 1, "objects": [{"id": 9, "type": 1, "rect": [10, 10, 30, 60]}]}]},
        {"from": 10, "to": 100000000,
        "objects": [{"id": 5, "type": 2, "rect": [300, 200, 400, 300], "vehicle": {"speed": 40, "centre": [350, 250, 50, 50]}}],
        "alerts": [{"rule": 1, "picture": 1, "objects": [5]}]}]})";
    for (uint32_t sc : {kGate, kEp}) {
        SCOPED_TRACE(sc == kGate ? "gate" : "ep");
        GateEnv env(sc, "CN", cfg);
        Ledger ledger;
        g_ledger = &ledger;
        const WkfBox* row = sc == kGate ? WKFL_gateRow() : WKFL_epRow();
        SubIliParam p{};
        p.srvId = sc, p.sceneType = sc, p.OpSetFormat = okFormat;
        p.OpReleaseData = ledgerRelease, p.OpNonRtResultHook = ledgerHook;
        void* h = nullptr;
        ASSERT_EQ(row->OpCreate(&p, &h), 0);
        auto cmd = [&](uint32_t tag, const std::vector<uint8_t>& body) {
            std::vector<uint8_t> m(sizeof(IVF_CMD_HDR) + body.size());
            auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(m.data());
            hdr->tag = tag, hdr->bodyLen = static_cast<uint32_t>(body.size());
            std::memcpy(m.data() + sizeof(IVF_CMD_HDR), body.data(), body.size());
            return row->OpConfig(h, m.data());
        };
        ASSERT_EQ(cmd(kTagIsce, scene(1)), 0);
        ASSERT_EQ(cmd(kTagShot, shots({{11, 1}, {9, 1}})), 0);
        ASSERT_EQ(cmd(kTagIset, rules({{1, 11}, {2, 9}})), 0);
        ASSERT_EQ(cmd(kTagIven, std::vector<uint8_t>{1, 0, 0, 0}), 0);
        std::vector<uint8_t> pixels(320 * 180 * 3 / 2, 60);
        std::vector<uint8_t> out(static_cast<size_t>(row->OpGetResultSize(h)) + 40);
        // Per frame number, whether the receiver fetched a result that kept its picture. In that
        // case giving the frame back is the receiver's part, and the workflow does not do it.
        std::map<uint32_t, int> fetchedSnaps;  // pictures the receiver takes and gives back itself
        size_t recognised = 0;
        const uint32_t frames = 150;
        for (uint32_t seq = 1; seq <= frames; ++seq) {
            WKFL_FRAME_REC d{};
            d.frmSeq = seq, d.width = 320, d.height = 180, d.stride = 320, d.format = 4;
            d.virAddr = reinterpret_cast<uint64_t>(pixels.data()), d.phyAddr = d.virAddr;
            // The answer is not checked. With a slow second stage the buffers may run out, and a
            // frame refused for that must also appear in the ledger as released once.
            row->OpProcess(h, &d);
            // the last frames' results are never fetched: delete finds them finished
            while (seq + 20 <= frames &&
                   row->OpGetResult(h, out.data(), seq % 3 == 0 ? 10 : 0) == 0) {
                // The result block starts 8 bytes into the output buffer, so those are cut off
                // before it is read.
                std::vector<uint8_t> block(out.begin() + 8, out.end());
                FmmView v = readFmm(block);
                const Section* s = v.ok ? v.find(0) : nullptr;
                ASSERT_NE(s, nullptr);
                Record r = read(s->data);
                // Counts a frame once, however many of its alarms keep the picture, because one
                // request was made for the whole result. Rule 1 is the bus-lane alarm, the one
                // that went through recognition.
                for (const Alarm& a : r.alarms)
                    if (a.alarmState == 1 && (a.state == 1 || a.state == 6)) {
                        fetchedSnaps[r.seq]++;
                        recognised += a.ruleId == 1;
                        break;
                    }
            }
        }
        OSA_msleep(300);                 // a few finish their second stage meanwhile, unfetched
        EXPECT_EQ(row->OpDelete(h), 0);  // while others still wait for it
        g_ledger = nullptr;
        EXPECT_GT(recognised, 0u);
        EXPECT_GT(env.log.count("No obj need to recognition"), 0);
        int heldAtDelete = 0;
        for (uint32_t seq = 1; seq <= frames; ++seq) {
            const int hooks = ledger.hooked[seq], rel = ledger.released[seq],
                      snap = fetchedSnaps[seq];
            // One release for the frame itself and one more for every kept picture. Without a
            // picture that is 1 release and no request. With a fetched one it is 1 release, 1
            // request and the receiver's 1. With one left unfetched the workflow makes both
            // releases, 2 for 1 request.
            EXPECT_EQ(rel + snap, 1 + hooks)
                << "frame " << seq << ": released " << rel << ", hooked " << hooks
                << ", picture fetched " << snap;
            // A request without a fetched picture means that deletion found the result still
            // waiting. The check after the loop makes sure the case this test is about really
            // happened.
            heldAtDelete += hooks > snap;
        }
        EXPECT_GT(heldAtDelete, 0) << "results with a picture were left unfetched";
        EXPECT_EQ(kstats(env.domestic)[5], 0u);
    }
}

TEST(Gate_Frames, manyFramesWithRandomRecognitionMissesAllGoBackOnce) {
    // every image carries a picture-taking bus-lane alarm that recognition (a bus) or its miss (one
    // image in three) cancels
    const std::string cfg =
        R"({"recog": {"vehicleType": 15, "missEvery": 3}, "byIndex": [{"from": 0, "to": 100000000,
        "objects": [{"id": 5, "type": 2, "rect": [300, 200, 400, 300], "vehicle": {"speed": 40, "centre": [350, 250, 50, 50]}}],
        "alerts": [{"rule": 1, "picture": 1, "objects": [5]}]}]})";
    GateEnv env(kEp, "CN", cfg, false);
    // Results are not kept in the client, as 20000 frames and more would pile up there; this test
    // is about the frames and looks at no result.
    env.an.keep(0);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsce, scene(1)), 0);
    ASSERT_EQ(env.send(kTagShot, shots({{11, 1}})), 0);
    ASSERT_EQ(env.send(kTagIset, rules({{1, 11}})), 0);
    ASSERT_EQ(env.word(kTagIven, 1), 0);
    // Every frame carries an alarm that is cancelled, through recognition or through its miss. The
    // two ways of giving a frame back thus take turns, and a loss in either would show in the
    // totals below.
    const uint32_t got = deliverFrames(20000);
    ASSERT_EQ(env.word(kTagIven, 0), 0);
    EXPECT_EQ(env.destroy(), 0);
    EXPECT_GE(got, 20000u);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
    const std::vector<uint64_t> d = env.delta(0);
    // The two totals would also agree if the plug-in had not run at all; this makes sure that it
    // took images.
    EXPECT_GT(d[0], 0u);
    EXPECT_EQ(d[0], d[1]);
    EXPECT_EQ(d[2], 0u);
}

}  // namespace
}  // namespace wkfltest
