// The flat packet copy and the release-notice table, without the core.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/anls/AnalyseManager.h"
#include "app/anls/PacketCopy.h"
#include "app/anls/cdm_service.h"

namespace {

// Runs one copy into a buffer laid out as the tests expect: the packet header at byte 192, the
// copied data from byte 392, and 64 guard bytes of 0xee beyond the size the copier is told. The
// packet pointer leads into buf, so it is valid only while this object lives.
struct Copy {
    std::vector<uint8_t> buf;
    VideoAnalysePacket* packet;
    bool ok;
    // The copy runs in the constructor. The copier gets size, not buf.size(), so a write past its
    // limit lands in the guard bytes, where it can be detected, rather than outside the vector.
    Copy(const VideoAnalysePacket& src, uint32_t size, uint32_t algType = 0)
        : buf(size + 64, 0xee) {
        packet = reinterpret_cast<VideoAnalysePacket*>(buf.data() + 192);
        anls::CPacketCopier c(buf.data(), size, 392);
        ok = c.copy(src, *packet, algType);
    }
    // True if the pointer starts between byte 392 and the guard. A pointer still leading to the
    // caller's data fails this, which is how the tests tell a real copy from a pointer carried
    // over. Only the start is tested; the end of a block is covered by guardIntact.
    bool inside(const void* p) const {
        auto* q = static_cast<const uint8_t*>(p);
        return q >= buf.data() + 392 && q < buf.data() + buf.size() - 64;
    }
    // Nothing was written past the buffer's own size.
    bool guardIntact() const {
        for (size_t i = buf.size() - 64; i < buf.size(); ++i)
            if (buf[i] != 0xee) return false;
        return true;
    }
};

TEST(Anls_PacketCopy, attributeBlocksOfEachKindAndTheirFollowers) {
    // Each block starts with its own number and is zero after it, so the first byte of a copied
    // block tells which source it came from.
    uint8_t b64[64] = {1}, b256[256] = {2}, widgets[3 * 64] = {3}, faces[2 * 32] = {4},
            ver[32] = {5};
    uint8_t plate[256] = {6}, plateText[64] = {7};
    char k5text[] = "kind five";
    widgets[2 * 64] = 13;  // the last of three widgets
    faces[32] = 14;        // the second face entry
    void* p = plateText;
    // The plate block holds a pointer of its own, so the copier has to follow two levels:
    // attribute block to plate, then plate to text. Pointers are stored as 8 raw bytes.
    std::memcpy(plate + ANLS_ATTR_NM_PLATE_TEXT, &p, 8);
    VideoAnalyseAttr attrs[4] = {};
    // Attribute blocks are plain bytes whose meaning depends on the object's kind, so a pointer is
    // placed at a byte offset with memcpy, which needs no alignment or matching field.
    auto put = [](VideoAnalyseAttr& a, uint32_t off, const void* ptr) {
        std::memcpy(a.bytes + off, &ptr, 8);
    };
    put(attrs[0], ANLS_ATTR_VEH_BLOCK64, b64);
    put(attrs[0], ANLS_ATTR_VEH_WIDGETS, widgets);
    // The widget pointer carries no length; this count gives it. With 3 the copier has to take 3 *
    // 64 = 192 bytes.
    attrs[0].bytes[ANLS_ATTR_VEH_WIDGET_NUM] = 3;
    put(attrs[0], ANLS_ATTR_VEH_BLOCK256, b256);
    put(attrs[0], ANLS_ATTR_VEH_FEATURE_VER, ver);
    put(attrs[1], ANLS_ATTR_K5_TEXT, k5text);
    put(attrs[2], ANLS_ATTR_FACE_ENTRIES, faces);
    attrs[2].bytes[ANLS_ATTR_FACE_ENTRY_NUM] = 2;
    put(attrs[3], ANLS_ATTR_NM_PLATE, plate);
    VideoAnalyseObject objs[4] = {};
    // The kind decides which offsets of the attribute block are pointers. The order has to match
    // attrs: entry 0 was filled with the vehicle offsets, 1 with those of kind 5, 2 with the face
    // ones, 3 with the non-motor ones.
    uint8_t kinds[4] = {ANLS_OBJ_VEHICLE, 5, ANLS_OBJ_FACE, ANLS_OBJ_NON_MOTOR};
    for (int i = 0; i < 4; ++i) {
        objs[i].kind = kinds[i];
        objs[i].attr = &attrs[i];
    }
    char text[] = "ABC";  // a zero-terminated text of 4 bytes before the attribute block
    objs[0].text = text;
    char fixedText[64] = "XY";  // a 64-byte text field: copied whole, its attributes after it
    objs[1].text = fixedText;
    objs[1].textFixed = 1;
    VideoAnalysePacket src{};
    src.objectNum = 4;
    src.objects = objs;
    Copy c(src, 8192);
    ASSERT_TRUE(c.ok);
    const VideoAnalyseObject* o = c.packet->objects;
    ASSERT_TRUE(c.inside(o));
    EXPECT_STREQ(o[0].text, "ABC");
    auto attr0 = reinterpret_cast<uintptr_t>(o[0].attr);
    // The 4 bytes of "ABC" would leave the next free position off an 8-byte boundary, so this
    // holds only if the copier pads before the attribute block.
    EXPECT_EQ(attr0 % 8, 0u);
    EXPECT_GT(attr0, reinterpret_cast<uintptr_t>(o[0].text));
    ASSERT_TRUE(c.inside(o[1].text));
    // Comparing all 64 bytes also covers the zeros after "XY", which a copy that stopped at the
    // terminator would miss.
    EXPECT_EQ(std::memcmp(o[1].text, fixedText, 64), 0);
    EXPECT_GE(reinterpret_cast<uintptr_t>(o[1].attr), reinterpret_cast<uintptr_t>(o[1].text) + 64);
    // Reads the pointer stored at an offset of the copied attribute block, the reverse of put.
    auto at = [](const VideoAnalyseObject& obj, uint32_t off) {
        uint8_t* q;
        std::memcpy(&q, obj.attr->bytes + off, 8);
        return q;
    };
    struct Case {
        int obj;
        uint32_t off;
        uint8_t first;
    } cases[] = {{0, ANLS_ATTR_VEH_BLOCK64, 1},  {0, ANLS_ATTR_VEH_WIDGETS, 3},
                 {0, ANLS_ATTR_VEH_BLOCK256, 2}, {0, ANLS_ATTR_VEH_FEATURE_VER, 5},
                 {1, ANLS_ATTR_K5_TEXT, 'k'},    {2, ANLS_ATTR_FACE_ENTRIES, 4},
                 {3, ANLS_ATTR_NM_PLATE, 6}};
    for (const Case& k : cases) {
        uint8_t* q = at(o[k.obj], k.off);
        // An assertion that ends the test, because the next check dereferences q.
        ASSERT_TRUE(c.inside(q)) << k.obj << "/" << k.off;
        EXPECT_EQ(q[0], k.first) << k.obj << "/" << k.off;
        // The block a pointer leads to has to lie behind the whole 256-byte attribute block, or
        // the two would overlap.
        EXPECT_GE(reinterpret_cast<uintptr_t>(q), reinterpret_cast<uintptr_t>(o[k.obj].attr) + 256);
    }
    // Counted blocks are copied whole, the string with its terminator.
    EXPECT_EQ(at(o[0], ANLS_ATTR_VEH_WIDGETS)[2 * 64], 13);
    EXPECT_EQ(at(o[2], ANLS_ATTR_FACE_ENTRIES)[32], 14);
    EXPECT_STREQ(reinterpret_cast<const char*>(at(o[1], ANLS_ATTR_K5_TEXT)), "kind five");
    uint8_t* plateCopy = at(o[3], ANLS_ATTR_NM_PLATE);
    uint8_t* textCopy;
    // The pointer inside the copied plate has to be rewritten too. If only the plate's bytes were
    // copied, it would still lead to plateText and fail the inside check.
    std::memcpy(&textCopy, plateCopy + ANLS_ATTR_NM_PLATE_TEXT, 8);
    ASSERT_TRUE(c.inside(textCopy));
    EXPECT_EQ(textCopy[0], 7);
    EXPECT_TRUE(c.guardIntact());
}

TEST(Anls_PacketCopy, imagesPointsTracksAndBlocks) {
    uint8_t pic[300] = {9};
    VideoAnalyseImage img{pic, 300, {}};
    int32_t pts[6] = {1, 2, 3, 4, 5, 6};
    // Three points take six int32 values, so points[5] below is the last value and shows that the
    // whole array was copied.
    VideoAnalysePoints points{3, 0, pts};
    VideoAnalyseBox boxes[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    VideoAnalyseTrack track{};
    track.boxes = boxes;
    track.count = 2;
    uint8_t feature[40] = {8};
    VideoAnalyseObject obj{};
    obj.image = &img;
    // Both image fields share one source image, yet each is expected to get a record of its own in
    // the copy.
    obj.image2 = &img;
    obj.points = &points;
    obj.track = &track;
    obj.extraData = feature;
    obj.extraLen = 40;
    uint8_t stat[ANLS_STAT_BLOCK_SIZE] = {};
    uint8_t ext[256] = {3};
    uint8_t var[10] = {4};
    VideoAnalyseVarBlock vb{10, 0, var};
    VideoAnalysePacket src{};
    src.objectNum = 1;
    src.objects = &obj;
    src.statBlock = stat;  // first int32 is 0: not followed
    src.varBlock = &vb;
    src.extBlock = ext;
    src.word = 0x1234;
    // The same packet is copied under two scene types; only the treatment of the track's boxes
    // differs between them.
    for (uint32_t alg : {0u, 29u}) {
        Copy c(src, 8192, alg);
        ASSERT_TRUE(c.ok);
        const VideoAnalyseObject& o = c.packet->objects[0];
        // The order matters: && stops at a record outside the buffer before its data pointer is
        // read.
        ASSERT_TRUE(c.inside(o.image) && c.inside(o.image->data) && c.inside(o.image2->data));
        EXPECT_NE(o.image, o.image2);
        EXPECT_EQ(static_cast<uint8_t*>(o.image->data)[0], 9);
        ASSERT_TRUE(c.inside(o.points->points));
        EXPECT_EQ(o.points->points[5], 6);
        ASSERT_TRUE(c.inside(o.extraData));
        ASSERT_TRUE(c.inside(o.track));
        if (alg == 0) {
            ASSERT_TRUE(c.inside(o.track->boxes));
            EXPECT_EQ(o.track->boxes[1].y2, 8);
        } else {
            EXPECT_EQ(o.track->boxes, boxes);  // another service's layout is copied as it is
        }
        // A block whose first int32 is 0 comes out as a null pointer, not as a pointer to the
        // source.
        EXPECT_EQ(c.packet->statBlock, nullptr);
        ASSERT_TRUE(c.inside(c.packet->varBlock) && c.inside(c.packet->varBlock->data));
        EXPECT_EQ(static_cast<uint8_t*>(c.packet->varBlock->data)[0], 4);
        EXPECT_EQ(static_cast<uint8_t*>(c.packet->extBlock)[0], 3);
        EXPECT_EQ(c.packet->word, 0x1234u);
    }
}

// The events' id lists and extra blocks, data B, both lists and the extension block live in the
// copy, whole.
TEST(Anls_PacketCopy, eventListsDataListsAndBlocksAreCopiedWhole) {
    uint32_t ids[2] = {3, 4};
    VideoAnalyseEventExtra extra{};
    // The marks in this test sit in the last byte of each block, so a copy that is even one byte
    // short is noticed.
    reinterpret_cast<uint8_t*>(&extra)[sizeof extra - 1] = 6;
    VideoAnalyseEvent ev{};
    ev.objNumOfEvent = 2;
    ev.objIds = ids;
    ev.extra = &extra;
    // An odd length of 5, so the blocks copied after it cannot count on starting at an aligned
    // position by themselves.
    uint8_t dataB[5] = {0, 0, 0, 0, 21};
    // One count, listNum, covers both lists although their entry sizes differ; each holds two
    // entries.
    std::vector<uint8_t> listA(2 * ANLS_LIST_A_SIZE, 0), listB(2 * ANLS_LIST_B_SIZE, 0);
    listA.back() = 22;
    listB.back() = 23;
    uint8_t ext[ANLS_EXT_BLOCK_SIZE] = {};
    ext[ANLS_EXT_BLOCK_SIZE - 1] = 24;
    VideoAnalysePacket src{};
    src.eventNum = 1;
    src.events = &ev;
    src.dataB = dataB;
    src.dataBLen = 5;
    src.listNum = 2;
    src.listA = listA.data();
    src.listB = listB.data();
    src.extBlock = ext;
    Copy c(src, 8192);
    ASSERT_TRUE(c.ok);
    const VideoAnalyseEvent& e = c.packet->events[0];
    ASSERT_TRUE(c.inside(e.objIds) && c.inside(e.extra));
    EXPECT_EQ(e.objIds[1], 4u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(e.extra)[sizeof extra - 1], 6);
    const VideoAnalysePacket& p = *c.packet;
    ASSERT_TRUE(c.inside(p.dataB) && c.inside(p.listA) && c.inside(p.listB) &&
                c.inside(p.extBlock));
    EXPECT_EQ(static_cast<const uint8_t*>(p.dataB)[4], 21);
    EXPECT_EQ(static_cast<const uint8_t*>(p.listA)[2 * ANLS_LIST_A_SIZE - 1], 22);
    EXPECT_EQ(static_cast<const uint8_t*>(p.listB)[2 * ANLS_LIST_B_SIZE - 1], 23);
    EXPECT_EQ(static_cast<const uint8_t*>(p.extBlock)[ANLS_EXT_BLOCK_SIZE - 1], 24);
    EXPECT_TRUE(c.guardIntact());
}

// The crowd-map events (scene type 37) lead to their change entries and to the packet's object
// boxes, which the service writes again at its next result: the copy holds its own, the boxes
// once for the events that share them. Another scene type's event bytes are not read so.
TEST(Anls_PacketCopy, crowdMapChangesAndBoxesAreCopied) {
    CdmBox32 boxes[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    CdmChange values[2] = {{0, 1, 15}, {1, 1, 20}}, covers[1] = {{2, 3, 40}};
    VideoAnalyseEventExtra blocks[2] = {};
    VideoAnalyseEvent events[2] = {};
    CdmStaffEventDetail staff{};
    staff.changeNum = 2;
    staff.changes = values;
    staff.objectNum = 3;
    staff.boxes = boxes;
    CdmCoverEventDetail cover{};
    cover.changeNum = 1;
    cover.changes = covers;
    cover.objectNum = 3;
    cover.boxes = boxes;
    // Each event's rule type is paired with the detail layout written into it below: 157 with the
    // staff detail, 5 with the cover detail.
    events[0].ruleType = 157;
    events[1].ruleType = 5;
    std::memcpy(reinterpret_cast<uint8_t*>(&events[0]) + CDM_EVENT_DETAIL_AT, &staff, sizeof staff);
    std::memcpy(reinterpret_cast<uint8_t*>(&events[1]) + CDM_EVENT_DETAIL_AT, &cover, sizeof cover);
    events[0].extra = &blocks[0];
    events[1].extra = &blocks[1];
    VideoAnalysePacket src{};
    src.eventNum = 2;
    src.events = events;
    // The second argument only names the detail type to read and serves as its storage. The result
    // is a local struct, but its pointers still lead wherever the event's pointers lead.
    auto detail = [](const VideoAnalyseEvent& e, auto d) {
        std::memcpy(&d, reinterpret_cast<const uint8_t*>(&e) + CDM_EVENT_DETAIL_AT, sizeof d);
        return d;
    };
    // Type 37 has to come first only in the sense that it clears the source arrays below; the pass
    // for type 0 compares pointers alone, so the cleared contents do not disturb it. A new type
    // that checks values would need them filled again.
    for (uint32_t alg : {37u, 0u}) {
        Copy c(src, 8192, alg);
        ASSERT_TRUE(c.ok);
        const CdmStaffEventDetail s = detail(c.packet->events[0], CdmStaffEventDetail{});
        const CdmCoverEventDetail v = detail(c.packet->events[1], CdmCoverEventDetail{});
        if (alg != 37) {
            EXPECT_EQ(s.boxes, boxes) << "another service's event is copied as it is";
            EXPECT_EQ(v.changes, covers);
            continue;
        }
        ASSERT_TRUE(c.inside(s.changes) && c.inside(s.boxes) && c.inside(v.changes));
        EXPECT_EQ(v.boxes, s.boxes) << "one copy of the shared boxes";
        // The service's next result overwrites its records; the copy keeps what it was given.
        std::memset(boxes, 0, sizeof boxes);
        std::memset(values, 0, sizeof values);
        std::memset(covers, 0, sizeof covers);
        // The source is all zeros by now, so 11, from the third box {9, 10, 11, 12}, can only come
        // from the buffer.
        EXPECT_EQ(s.boxes[2].x1, 11);
        EXPECT_EQ(s.changes[1].value, 20);
        EXPECT_EQ(v.changes[0].areaIndex, 2);
        EXPECT_EQ(v.changes[0].value, 40);
        EXPECT_EQ(s.objectNum, 3u);
        EXPECT_EQ(v.changeNum, 1);
    }
}

TEST(Anls_PacketCopy, theBufferLimitIsNeverPassed) {
    std::vector<uint8_t> raw(5000, 1);
    VideoAnalysePacket src{};
    src.dataA = raw.data();
    for (uint32_t len : {4000u, 4999u, 5000u}) {
        src.dataALen = len;
        // Data starts at byte 392, which leaves room for exactly 4999 bytes: 4999 fills the buffer
        // to its last byte and succeeds, 5000 is one too many and fails.
        Copy c(src, 392 + 4999);
        EXPECT_EQ(c.ok, len <= 4999) << len;
        EXPECT_TRUE(c.guardIntact()) << len;
    }
    // A count whose bytes overflow 32 bits is refused, not wrapped.
    VideoAnalyseObject o{};
    // Clears data A, so the object count is the only thing left that can make the copy fail.
    src = VideoAnalysePacket{};
    // 0x10000000 is 2^28, so with objects of 16 bytes or more the product reaches 2^32 and a
    // 32-bit size would wrap to a small number. Only one object exists behind the pointer, so the
    // refusal has to come before the entries are read.
    src.objectNum = 0x10000000u;
    src.objects = &o;
    Copy big(src, 4096);
    EXPECT_FALSE(big.ok);
    EXPECT_TRUE(big.guardIntact());
}

// Builds a packet that borrows the vectors' storage: they have to outlive it and must not grow
// meanwhile. Empty vectors give null pointers with a count of 0.
VideoAnalysePacket packetWith(std::vector<VideoAnalyseEvent>& ev,
                              std::vector<VideoAnalyseObject>& obj) {
    VideoAnalysePacket p{};
    p.eventNum = static_cast<uint32_t>(ev.size());
    p.events = ev.empty() ? nullptr : ev.data();
    p.objectNum = static_cast<uint32_t>(obj.size());
    p.objects = obj.empty() ? nullptr : obj.data();
    return p;
}

// Checks the decision on source packets directly; nothing is copied here.
TEST(Anls_PacketCopy, releaseNoticeTable) {
    // Sets just the event fields the rows vary. The active argument goes into indexInGroup: for
    // type 6, a kind 1 event without objects gives true with 1 and false with 0.
    auto ev = [](uint32_t snap, uint8_t kind, int8_t active, uint32_t objId, uint16_t n) {
        VideoAnalyseEvent e{};
        e.snapMark = snap;
        e.eventKind = kind;
        e.indexInGroup = active;
        e.objectId = objId;
        e.objNumOfEvent = n;
        return e;
    };
    // Two objects with the same id 5 that differ only in the released mark, so rows using them
    // show that a match by id is not enough.
    VideoAnalyseObject held{};
    held.id = 5;
    VideoAnalyseObject gone = held;
    gone.released = 1;
    // One row per situation. Type 0 accepts a mark of 2 on its second event, while type 29 wants 1
    // on its first. Type 26 with an event for object 5 gives true with held and false with gone;
    // type 91 with an event for object 6 gives false, as held has id 5. Type 100 is true even for
    // an empty packet.
    struct Case {
        uint32_t alg;
        std::vector<VideoAnalyseEvent> events;
        std::vector<VideoAnalyseObject> objects;
        uint8_t snapFlag;
        bool want;
    } cases[] = {
        {0, {}, {}, 0, false},
        {0, {ev(0, 0, 0, 0, 0), ev(2, 0, 0, 0, 0)}, {}, 0, true},
        {29, {}, {}, 0, false},
        {29, {ev(2, 0, 0, 0, 0)}, {}, 0, false},
        {29, {ev(1, 0, 0, 0, 0)}, {}, 0, true},
        {37, {}, {}, 1, true},
        {42, {ev(1, 0, 0, 0, 0)}, {}, 0, false},
        {53, {ev(0, 0, 0, 0, 0)}, {}, 0, true},
        {79, {ev(1, 1, 1, 0, 0)}, {}, 1, false},
        {8, {}, {}, 0, false},
        {6, {ev(0, 1, 1, 0, 0)}, {}, 0, true},
        {6, {ev(0, 1, 0, 0, 0)}, {}, 0, false},
        {6, {ev(0, 2, 1, 0, 0)}, {}, 0, false},
        {26, {ev(0, 3, 1, 5, 1)}, {held}, 0, true},
        {26, {ev(0, 3, 1, 5, 1)}, {gone}, 0, false},
        {91, {ev(0, 6, 1, 6, 1)}, {held}, 0, false},
        {131, {ev(0, 1, 0, 0, 0)}, {}, 0, true},
        {193, {ev(0, 2, 0, 0, 0)}, {}, 0, false},
        {64, {}, {}, 0, false},
        {31, {ev(0, 0, 0, 0, 0)}, {}, 0, true},
        {100, {}, {}, 0, true},
        // Every other type of the table: nothing to release without events.
        {88, {}, {}, 0, false},
        {96, {}, {}, 0, false},
        {106, {ev(0, 0, 0, 0, 0)}, {}, 0, true},
        {106, {}, {}, 0, false},
        {11, {}, {}, 0, false},
        {191, {ev(0, 0, 0, 0, 0)}, {}, 0, true},
        {191, {}, {}, 0, false},
        {34, {}, {}, 0, false},
        {55, {ev(0, 1, 1, 0, 0)}, {}, 0, true},
        {55, {}, {}, 0, false},
        {72, {}, {}, 0, false},
        {37, {}, {}, 0, false},
        {42, {}, {}, 1, true},
        // Only the first event's mark counts for type 29.
        {29, {ev(0, 0, 0, 0, 0), ev(1, 0, 0, 0, 0)}, {}, 0, false},
        // Kind 6 and kind 1 with objects release only through a held object of the same id.
        {91, {ev(0, 6, 1, 5, 1)}, {held}, 0, true},
        {6, {ev(0, 1, 1, 5, 1)}, {gone}, 0, false},
        {34, {ev(0, 1, 1, 5, 1)}, {gone, held}, 0, true},
        {72, {ev(0, 2, 1, 5, 1), ev(0, 3, 1, 5, 1)}, {held}, 0, true},
        // Any event of kind 1, not only the first.
        {131, {ev(0, 3, 0, 0, 0), ev(0, 1, 0, 0, 0)}, {}, 0, true},
        {0, {ev(0, 0, 0, 0, 0)}, {}, 0, false},
        {37, {}, {}, 2, true},  // any non-zero flag
    };
    int i = 0;
    for (Case& c : cases) {
        VideoAnalysePacket p = packetWith(c.events, c.objects);
        // Set here because packetWith fills only the events and objects and leaves the flag at 0.
        p.snapFlag = c.snapFlag;
        // Several rows share a scene type, so the message gives the row's index as well.
        EXPECT_EQ(anls::needsSnapDone(c.alg, &p), c.want) << "case " << i << " alg " << c.alg;
        ++i;
    }
}

}  // namespace
