// A frame's own configuration turned into the plug-in's records: the rules it carries and the
// region filter it carries or its camera has cached, on an object that holds only the queues and
// limits these steps read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/api/src/zvivs_ids_inner.h"
#include "plugins/ivs/links/zvivs_sdk_alg_convert.h"

namespace {

// Runs single frame-preparation steps on a zero-filled object, without building a real handle. A
// test sets the limits the step reads, puts a recycled record into a one-element queue that stands
// for the pool, lays out the host's input by byte offset and calls the step. The record is checked
// in place, because a take hands out the same address that was queued; the queue count, 1 or 0,
// tells whether it was taken or came back. Records and caches belong to the test body, while m_obj
// and the queues belong to the fixture, so looping tests drop their queues before the next round's
// locals replace the old ones.
class IvsFrameRecords : public ::testing::Test {
protected:
    // The SDK is started before a test creates queues, arenas or memory. calloc leaves the pool
    // handles null and the limits zero, so a pool that a test does not set up counts as missing;
    // some tests depend on exactly that.
    void SetUp() override {
        ASSERT_EQ(ZVIVS_SDK_Init(), 0);
        m_obj = static_cast<zvivs_ids_obj_t*>(calloc(1, sizeof(zvivs_ids_obj_t)));
        ASSERT_NE(m_obj, nullptr);
    }
    // Queues go before the object and the SDK that serves them. Only queues still listed in m_ques
    // are deleted here: a test that deletes its own must also clear the list, or they would be
    // deleted twice. An ASSERT that leaves a loop early still gets its queues removed by this
    // loop.
    void TearDown() override {
        for (ZVIVS_SDK_Osa_QueHndl q : m_ques) ZVIVS_SDK_Osa_QueDelete(q);
        free(m_obj);
        EXPECT_EQ(ZVIVS_SDK_DeInit(), 0);
    }
    // A queue holding the one element.
    ZVIVS_SDK_Osa_QueHndl queueOf(void* elem) {
        // The queue keeps just the address, so the element must outlive the queue's use. A null
        // element is allowed and useful: the queue then counts one entry, but taking it yields no
        // record, which is how the failed-take cases are made.
        ZVIVS_SDK_Osa_QueAttr attr;
        memset(&attr, 0, sizeof(attr));
        attr.capacity = 1;
        // The number is the count of queues held now, so queues that live at the same time get
        // different names. After m_ques is cleared, the numbering starts at 0 again.
        snprintf(attr.name, sizeof(attr.name), "FrameRecordsTest%zu", m_ques.size());
        ZVIVS_SDK_Osa_QueHndl q = nullptr;
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns a queue. On failure the null handle is returned and is not
        // listed for deletion.
        EXPECT_EQ(ZVIVS_SDK_Osa_QueCreate(&q, &attr), 0);
        if (q) {
            EXPECT_EQ(ZVIVS_SDK_Osa_QuePut(q, elem, 0), 0);
            m_ques.push_back(q);
        }
        return q;
    }
    // A per-frame configuration that carries nothing yet.
    static zvivs_vds_per_frame_cfg_t frameCfg() {
        zvivs_vds_per_frame_cfg_t c;
        // Clearing the whole struct leaves the optional parts null and their counts 0, so a test
        // attaches only the part it is about.
        memset(&c, 0, sizeof(c));
        c.type = ZVIVS_PER_FRAME_CFG_TYPE;
        return c;
    }
    // The picture only borrows the configuration, which must live as long as the picture is used.
    // It may be null, as where a step is handed its objects directly.
    zvivs_pic_v2_t pictureWith(zvivs_vds_per_frame_cfg_t* pfc, int32_t w, int32_t h) {
        zvivs_pic_v2_t pic;
        memset(&pic, 0, sizeof(pic));
        pic.width = w;
        pic.height = h;
        // Camera 3 is the id that the cached and host region filters in the tests below also
        // carry; a cache row for another id would not be found for this picture.
        pic.camera_id = 3;
        pic.per_frame_cfg = pfc;
        return pic;
    }

    zvivs_ids_obj_t* m_obj = nullptr;
    std::vector<ZVIVS_SDK_Osa_QueHndl> m_ques;
};

// A region-filter record whose rows point into detect and mask lists and sub-records of its own,
// the lists filled with `fill`.
struct RegionRecord {
    // Two lists are held per row, and the byte value given dirties them so that a step which
    // forgets to reset its record shows up. The sub-records start at zero.
    explicit RegionRecord(uint8_t fill)
        : lists(ZVIVS_IDS_REGION_ROWS * 2 * sizeof(zvivs_ids_area_list_t), fill),
          subs(ZVIVS_IDS_REGION_ROWS * 28, 0) {
        // Only the lists are dirty: the record itself is cleared first and then gets its row
        // pointers, so this must stay ahead of the loop.
        memset(&record, 0, sizeof(record));
        auto* list = reinterpret_cast<zvivs_ids_area_list_t*>(lists.data());
        for (int r = 0; r < ZVIVS_IDS_REGION_ROWS; ++r) {
            // Detect and mask lists alternate in one block: row 0 uses lists 0 and 1, row 1 uses
            // lists 2 and 3. The 28-byte sub-records are laid out the same way, so row 2 starts at
            // byte 56.
            record.rows[r].detect = list + 2 * r;
            record.rows[r].mask = list + 2 * r + 1;
            record.rows[r].sub = subs.data() + r * 28;
        }
    }
    // The rows point into this object's own vectors. A copied record would still point into the
    // storage of the one it came from, so copying is ruled out.
    RegionRecord(const RegionRecord&) = delete;
    RegionRecord& operator=(const RegionRecord&) = delete;

    std::vector<uint8_t> lists, subs;
    zvivs_ids_region_filter_t record;
};

// The frame's rules are copied in order into a recycled record: a rule of an unsupported
// base-information type (2) is left out and the next takes its place, each keeps as much base
// information as its type has, a function information of size 0 leaves its buffer cleared and is
// not counted, and the handle's rule limit ends the copy.
TEST_F(IvsFrameRecords, FrameRulesAreCopiedWithoutUnsupportedOnes) {
    // kBase is the largest base information copied here, the 268 bytes of type 3. One rule
    // therefore owns 268 + 8 * 512 = 4364 bytes of buffer: its base information, then eight
    // function informations.
    constexpr uint32_t kRules = 4, kBase = 268, kFunc = 512;
    struct Case {
        // The limit counts copied rules, not source rules read. With a limit of 2 the result is 10
        // and 12: rule 11 is dropped for its type and uses up none of the limit.
        int32_t maxRules;
        std::vector<uint32_t> ids;  // of the copied rules, in order
    } cases[] = {{4, {10, 12, 13}}, {2, {10, 12}}};
    const uint32_t types[] = {0, 2, 3, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxRules);
        // The recycled record, every buffer dirty from an earlier frame.
        std::vector<uint8_t> bufs((size_t)kRules * (kBase + 8 * kFunc), 0xAA);
        zvivs_rule_cfg_t own[kRules];
        // The fields are dirtied before the buffer pointers are set below; in the other order the
        // pointers would be overwritten. A field the step fails to write then keeps 0x55 and fails
        // its check.
        memset(own, 0x55, sizeof(own));
        for (uint32_t k = 0; k < kRules; ++k) {
            uint8_t* b = bufs.data() + (size_t)k * (kBase + 8 * kFunc);
            own[k].base_info = b;
            for (uint32_t j = 0; j < 8; ++j) own[k].function_info_ptr[j] = b + kBase + j * kFunc;
        }
        zvivs_ids_rule_frame_t record;
        memset(&record, 0x55, sizeof(record));
        record.rules = own;
        // This is the number of rule entries that own really has. The second case lowers only
        // max_rule_nr, so the copy ends at the limit while entries are still free.
        m_obj->caps.max_alert_nr = (int32_t)kRules;
        m_obj->caps.max_rule_nr = c.maxRules;
        m_obj->rule_base_size = kBase;
        m_obj->func_info_size = kFunc;
        m_obj->fq.rule_cfg.que = queueOf(&record);
        // The frame's rules: each base information counts up from 1; the first rule has three
        // function informations, the second of size 0.
        uint8_t base[4][kBase];
        // The first word of each is its size in bytes. 16 covers four words and 12 only three, so
        // the last word of the third row is not part of it; size 0 makes the second one empty
        // although its other words are set.
        uint32_t funcs[3][4] = {{16, 0x10001, 7, 8}, {0, 0x10002, 9, 9}, {12, 0x10003, 5, 0}};
        zvivs_rule_cfg_t src[4];
        memset(src, 0, sizeof(src));
        for (int i = 0; i < 4; ++i) {
            // Bytes 0 to 254 are non-zero, and only byte 255 wraps to 0. A copy running past the
            // 160 bytes of the shorter types would therefore leave visible values where zeros are
            // expected.
            for (uint32_t b = 0; b < kBase; ++b) base[i][b] = (uint8_t)(b + 1);
            src[i].rule_id = 10 + (uint32_t)i;
            src[i].base_type = types[i];
            src[i].word12 = 1;
            src[i].word96 = 20 + (uint32_t)i;
            src[i].camera_id = 3;
            src[i].word104 = 30 + (uint32_t)i;
            src[i].base_info = base[i];
        }
        src[0].function_nr = 3;
        for (int k = 0; k < 3; ++k) src[0].function_info_ptr[k] = funcs[k];
        // The rule set is written by offset: its value at 4, the pointer to the rules at 8 and
        // their count at 16. memcpy puts the fields into the byte array without reading or writing
        // it through another type.
        uint8_t set[24] = {};
        const uint32_t value = 0x77;
        const zvivs_rule_cfg_t* rules = src;
        const int32_t n = 4;
        memcpy(set + 4, &value, 4);
        memcpy(set + 8, &rules, sizeof(rules));
        memcpy(set + 16, &n, 4);
        zvivs_vds_per_frame_cfg_t pfc = frameCfg();
        pfc.rules = set;
        zvivs_pic_v2_t pic = pictureWith(&pfc, 1920, 1080);
        zvivs_ids_alg_comm_t comm;
        memset(&comm, 0, sizeof(comm));

        ASSERT_EQ(ZVIVS_IDS_Process_PreprocessFrameRuleCfg(m_obj, &pic, &comm), 0);
        ASSERT_EQ(comm.rules, &record);
        EXPECT_EQ(record.byte_size, 128u);
        EXPECT_EQ(record.value, value);
        ASSERT_EQ(record.rule_nr, (int32_t)c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i) {
            const zvivs_rule_cfg_t& d = own[i];
            // Rule ids start at 10 in source order, so the id leads back to the source: id 12 came
            // from entry 2, although it now sits in entry 1 of the copy.
            const int s = (int)c.ids[i] - 10;
            SCOPED_TRACE(c.ids[i]);
            EXPECT_EQ(d.byte_size, 224u);
            EXPECT_EQ(d.rule_id, c.ids[i]);
            EXPECT_EQ(d.base_type, types[s]);
            EXPECT_EQ(d.word12, 1u);
            EXPECT_EQ(d.word96, 20u + (uint32_t)s);
            EXPECT_EQ(d.camera_id, 3u);
            EXPECT_EQ(d.word104, 30u + (uint32_t)s);
            // Type 3 keeps all 268 bytes, types 0 and 1 keep 160. The loop after the comparison
            // wants zeros from there to the end of the buffer, so dirt of the earlier frame must
            // be cleared as well.
            const size_t kept = types[s] == 3 ? 268 : 160;
            const auto* b = static_cast<const uint8_t*>(d.base_info);
            EXPECT_EQ(memcmp(b, base[s], kept), 0);
            for (size_t k = kept; k < kBase; ++k) ASSERT_EQ(b[k], 0) << k;
            // Rule 10 brings three function informations and the one of size 0 is not counted,
            // which gives 2. The other rules have none.
            EXPECT_EQ(d.function_nr, s == 0 ? 2 : 0);
            for (int k = 0; k < 8; ++k) {
                const auto* f = static_cast<const uint8_t*>(d.function_info_ptr[k]);
                // A function information stays at its source index: rule 10 counts 2, but they sit
                // at indexes 0 and 2 with a cleared buffer between them. The count is therefore
                // not the highest index in use plus one.
                const size_t size = s == 0 && k < 3 ? funcs[k][0] : 0;
                if (size) {
                    EXPECT_EQ(memcmp(f, funcs[k], size), 0) << k;
                }
                for (size_t x = size; x < kFunc; ++x) ASSERT_EQ(f[x], 0) << k << "/" << x;
            }
        }
        // The queue refers to this round's record, which ends with the loop body. Clearing the
        // list keeps TearDown from deleting the same queue again.
        for (ZVIVS_SDK_Osa_QueHndl q : m_ques) ZVIVS_SDK_Osa_QueDelete(q);
        m_ques.clear();
    }
}

// A region filter the frame carries, or the one its camera has cached, comes out in pixels of the
// picture: every point of the detect and of the mask polygons, at most ten polygons each.
TEST_F(IvsFrameRecords, RegionFiltersComeOutInPixels) {
    // 12 detect polygons claimed: the list has room for 10, each with one point.
    zvivs_ids_area_list_t detect, mask;
    memset(&detect, 0, sizeof(detect));
    memset(&mask, 0, sizeof(mask));
    // The count claims more than the array holds, so the step must cut it to ten rather than trust
    // it; reading polygon 11 would run past the list.
    detect.polygon_nr = 12;
    for (zvivs_ids_polygon_t& p : detect.polygons) {
        p.point_nr = 1;
        // The middle of the 1024 grid, so the expected pixel is 512 * 1920 / 1024 = 960 across and
        // 512 * 1080 / 1024 = 540 down.
        p.points[0] = {512, 512};
    }
    mask.polygon_nr = 1;
    mask.polygons[0].point_nr = 3;
    // The three points differ, so swapped axes or points would be noticed. For example, (256, 768)
    // becomes 256 * 1920 / 1024 = 480 and 768 * 1080 / 1024 = 810. The value 1024 is not clamped
    // here: it comes out as the full width or height, 1920 or 1080.
    mask.polygons[0].points[0] = {0, 1024};
    mask.polygons[0].points[1] = {256, 768};
    mask.polygons[0].points[2] = {1024, 0};
    const zvivs_ids_point_t maskPixels[3] = {{0, 1080}, {480, 810}, {1920, 0}};
    // Both sources carry the same values, so one set of expectations serves both rounds. The cache
    // is in place in both; only the filter in the frame's configuration comes and goes.
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "per frame");
        RegionRecord region(0xAA);
        zvivs_ids_region_filter_t& record = region.record;
        m_obj->fq.region.que = queueOf(&record);
        // The camera's cache row (camera 3) or the frame's own filter.
        zvivs_ids_region_filter_t cache;
        memset(&cache, 0, sizeof(cache));
        cache.camera_id = 3;
        cache.row_nr = 1;
        cache.rows[0].value = 5;
        cache.rows[0].camera_id = 3;
        cache.rows[0].filter_type = 1;
        cache.rows[0].detect = &detect;
        cache.rows[0].mask = &mask;
        // The number of cache rows that are searched; the cache here is a single struct, so a
        // larger value would read past it.
        m_obj->caps.max_channel_nr = 1;
        m_obj->fq.region_cache = &cache;
        // Layout of the host's filter: value at 0, detect list at 8, mask list at 16, camera id at
        // 24 and filter type at 40. The fields match those of the cache row above.
        uint8_t host[48] = {};
        const uint32_t value = 5;
        const int32_t camera = 3, type = 1;
        const zvivs_ids_area_list_t *d = &detect, *m = &mask;
        memcpy(host, &value, 4);
        memcpy(host + 8, &d, sizeof(d));
        memcpy(host + 16, &m, sizeof(m));
        memcpy(host + 24, &camera, 4);
        memcpy(host + 40, &type, 4);
        zvivs_vds_per_frame_cfg_t pfc = frameCfg();
        pfc.region_filter = cached ? nullptr : host;
        zvivs_pic_v2_t pic = pictureWith(&pfc, 1920, 1080);
        // The address of an int stands in for the handle, because the step refuses a null one.
        // There is no handle content behind it, so this works only while the step does not read
        // through it.
        int itf = 0;
        zvivs_ids_region_filter_t* out = nullptr;

        ASSERT_EQ(ZVIVS_IDS_Process_SetFilterInfo(reinterpret_cast<ivs_handle_t*>(&itf), m_obj,
                                                  &pic, &out),
                  0);
        ASSERT_EQ(out, &record);
        EXPECT_EQ(record.camera_id, 3);
        ASSERT_EQ(record.row_nr, 1);
        const zvivs_ids_region_row_t& row = record.rows[0];
        EXPECT_EQ(row.value, 5u);
        EXPECT_EQ(row.camera_id, 3);
        EXPECT_EQ(row.filter_type, 1);
        // Twelve polygons were claimed and ten come out, each converted, while the mask with its
        // single polygon keeps its own count.
        ASSERT_EQ(row.detect->polygon_nr, ZVIVS_IDS_POLYGON_MAX);
        for (int i = 0; i < ZVIVS_IDS_POLYGON_MAX; ++i) {
            ASSERT_EQ(row.detect->polygons[i].point_nr, 1) << i;
            EXPECT_EQ(row.detect->polygons[i].points[0].x, 960) << i;
            EXPECT_EQ(row.detect->polygons[i].points[0].y, 540) << i;
        }
        ASSERT_EQ(row.mask->polygon_nr, 1);
        ASSERT_EQ(row.mask->polygons[0].point_nr, 3);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(row.mask->polygons[0].points[k].x, maskPixels[k].x) << k;
            EXPECT_EQ(row.mask->polygons[0].points[k].y, maskPixels[k].y) << k;
        }
        // The lists began as 0xAA bytes. An unused row that was not reset would show a huge or
        // negative polygon count to whoever walks the rows.
        EXPECT_EQ(record.rows[1].detect->polygon_nr, 0) << "a reset row holds no polygon";
        // The conversion must work on the copy: a cached list converted in place would be scaled
        // again for the next frame, from 512 to 960 and then to 1800.
        EXPECT_EQ(detect.polygons[0].points[0].x, 512) << "the source is left as it was";
        // The cache is a local of this round, so the object must not keep pointing at it.
        m_obj->fq.region_cache = nullptr;
        for (ZVIVS_SDK_Osa_QueHndl q : m_ques) ZVIVS_SDK_Osa_QueDelete(q);
        m_ques.clear();
    }
}

// The host's detections of a frame become its input OD record: the first input result of type 5
// decides; each public object gives id (also at 56), box, algorithm type, sub-type and confidence,
// the box clamped into the relative grid and turned into pixels. A type-5 result without objects,
// or a configuration of a type other than 2, gives no record.
TEST_F(IvsFrameRecords, HostDetectionsBecomeTheFramesOdRecord) {
    struct Case {
        const char* what;
        int32_t cfgType;
        // The result of another type carries one object in each case. The case with 0 objects thus
        // also shows that the step does not fall back to that result when the type-5 one is empty.
        int32_t objects;  // of the type-5 result
        bool record;
    } cases[] = {{"two objects", ZVIVS_PER_FRAME_CFG_TYPE, 2, true},
                 {"one object", ZVIVS_PER_FRAME_CFG_TYPE, 1, true},
                 {"no objects", ZVIVS_PER_FRAME_CFG_TYPE, 0, false},
                 {"a configuration of another type", 3, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto od = std::make_unique<zvivs_od_result_t>();
        memset(od.get(), 0x55, sizeof(*od));
        // The mask is 0x10 here, where only an OD record is made, 0x20 in the test of the tracks
        // and 0x30 where both records are asked for.
        m_obj->cfg.perframe_result_alg_mask = 0x10;
        m_obj->caps.support_rel_coordinate = 1;
        m_obj->fq.in_od.que = queueOf(od.get());
        // The object of the passed-over result is all zero, so using it by mistake would give id 0
        // instead of 40.
        zvivs_pub_obj_info_t objs[2], other;
        memset(objs, 0, sizeof(objs));
        memset(&other, 0, sizeof(other));
        const int32_t pubTypes[2] = {1, 2};
        for (int i = 0; i < 2; ++i) {
            objs[i].id = 40 + (uint32_t)i;
            objs[i].rect[0] = 0;
            objs[i].rect[1] = 256;
            objs[i].rect[2] = 512;
            objs[i].rect[3] = 1024;
            objs[i].type = pubTypes[i];
            objs[i].sub_type = 9 + i;
            objs[i].conf = 75;
        }
        // An earlier result of another type is passed over.
        uint8_t skipped[24] = {}, input[24] = {};
        // A result holds its type at offset 4, the pointer to its objects at 8 and their count at
        // 16.
        const int32_t t3 = 3, t5 = 5, one = 1;
        const void* otherObjs = &other;
        const void* ownObjs = objs;
        memcpy(skipped + 4, &t3, 4);
        memcpy(skipped + 8, &otherObjs, sizeof(void*));
        memcpy(skipped + 16, &one, 4);
        memcpy(input + 4, &t5, 4);
        memcpy(input + 8, &ownObjs, sizeof(void*));
        memcpy(input + 16, &c.objects, 4);
        void* results[2] = {skipped, input};
        // The configuration is filled by hand because its type varies with the case, whereas
        // frameCfg() gives just the accepted one.
        zvivs_vds_per_frame_cfg_t pfc;
        memset(&pfc, 0, sizeof(pfc));
        pfc.type = c.cfgType;
        pfc.in_alg_results = results;
        pfc.in_alg_result_nr = 2;
        zvivs_pic_v2_t pic = pictureWith(&pfc, 1920, 1080);
        zvivs_od_result_t* got = nullptr;
        zvivs_ids_in_ot_t* ot = nullptr;

        ASSERT_EQ(ZVIVS_IDS_Process_PreprocessImageInAlgResult(m_obj, &pic, &got, &ot), 0);
        // The frame has no tracked objects, so the OT output stays null in all the cases.
        EXPECT_EQ(ot, nullptr);
        if (!c.record) {
            EXPECT_EQ(got, nullptr);
            // The check for objects has to end with the record still in the pool; a record taken
            // and not handed out would be lost to later frames.
            EXPECT_EQ(ZVIVS_SDK_Osa_QueGetCount(m_obj->fq.in_od.que), 1u) << "nothing taken";
        } else {
            ASSERT_EQ(got, od.get());
            ASSERT_EQ(got->obj_nr, c.objects);
            for (int i = 0; i < c.objects; ++i) {
                const zvivs_od_obj_t& o = got->objs[i];
                SCOPED_TRACE(i);
                EXPECT_EQ(o.id, 40u + (uint32_t)i);
                EXPECT_EQ(o.word56, 40 + i);
                // The bottom, at the grid's edge, is first clamped into it (1023).
                const int16_t pixels[4] = {0, 270, 960, 1079};
                // Results are rounded, not cut: the clamped bottom is 1023 * 1080 / 1024 = 1078.95
                // and becomes 1079. The others come out even, such as 256 * 1080 / 1024 = 270.
                for (int k = 0; k < 4; ++k) EXPECT_EQ(o.rect[k], pixels[k]) << k;
                // The expected type comes from the SDK's own conversion, so this checks that the
                // step uses it, not which values it maps to.
                EXPECT_EQ(o.type,
                          (int32_t)ZVIVS_SDK_ConvertPubTypeToAlgType((uint32_t)pubTypes[i]));
                EXPECT_EQ(o.sub_type, 9 + i);
                // The host gives the confidence in hundredths: 75 becomes 0.75.
                EXPECT_FLOAT_EQ(o.conf, 0.75f);
            }
        }
        for (ZVIVS_SDK_Osa_QueHndl q : m_ques) ZVIVS_SDK_Osa_QueDelete(q);
        m_ques.clear();
    }
}

// The frame's radar objects go into a recycled radar record, at most 128 of them; a source
// without the radar flag or without a list gives its record back and attaches none.
TEST_F(IvsFrameRecords, RadarObjectsAreCopiedUpToTheRecordsRoom) {
    struct Case {
        const char* what;
        // Only bit 0x10 decides. 0x11 has it and is accepted; 0x2F has many others but not this
        // one, so it gives no record.
        uint32_t flags;
        // A missing list and a list without objects differ: the first attaches no record, the
        // second attaches an empty one even though it claims 3 objects.
        bool list, objects;
        uint32_t count, kept;
    } cases[] = {
        {"200 objects", 0x10, true, true, 200, 128},
        {"129 objects", 0x10, true, true, 129, 128},
        {"128 objects", 0x10, true, true, 128, 128},
        {"3 objects", 0x11, true, true, 3, 3},
        {"a list without objects", 0x10, true, false, 3, 0},
        {"no radar flag", 0x01, true, true, 3, 0},
        {"other flags only", 0x2F, true, true, 3, 0},
        {"no list", 0x10, false, true, 3, 0},
    };
    std::vector<uint8_t> objs(200 * 128);
    // Each 128-byte object is filled with its index plus 1. The values 1 to 200 fit a byte and are
    // never 0, so a copied object cannot be mistaken for a cleared one.
    for (size_t i = 0; i < objs.size(); ++i) objs[i] = (uint8_t)(i / 128 + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto radar = std::make_unique<zvivs_ids_radar_t>();
        memset(radar.get(), 0x55, sizeof(*radar));
        m_obj->fq.radar.que = queueOf(radar.get());
        uint8_t list[24] = {}, source[56] = {};
        const uint32_t listValue = 6, sourceValue = 4;
        const uint8_t* objPtr = c.objects ? objs.data() : nullptr;
        const void* listPtr = c.list ? list : nullptr;
        // The list holds its value at 8, the object count at 12 and the object pointer at 16. The
        // source holds its flags at 8, its own value at 16 and the list pointer at 48.
        memcpy(list + 8, &listValue, 4);
        memcpy(list + 12, &c.count, 4);
        memcpy(list + 16, &objPtr, sizeof(objPtr));
        memcpy(source + 8, &c.flags, 4);
        memcpy(source + 16, &sourceValue, 4);
        memcpy(source + 48, &listPtr, sizeof(listPtr));
        zvivs_vds_per_frame_cfg_t pfc = frameCfg();
        pfc.radar = source;
        zvivs_pic_v2_t pic = pictureWith(&pfc, 1920, 1080);
        zvivs_ids_alg_comm_t comm;
        memset(&comm, 0, sizeof(comm));

        ASSERT_EQ(ZVIVS_IDS_Process_PreprocessFrameRadarCfg(m_obj, &pic, &comm), 0);
        const bool attached = (c.flags & 0x10) && c.list;
        if (!attached) {
            EXPECT_EQ(comm.radar, nullptr);
            // A count of 1 matters as much as the null result: with a pool of one record, a lost
            // one would leave nothing for the next frame.
            EXPECT_EQ(ZVIVS_SDK_Osa_QueGetCount(m_obj->fq.radar.que), 1u) << "given back";
        } else {
            ASSERT_EQ(comm.radar, radar.get());
            // The size is that of the whole record, 128 objects of 128 bytes = 16384 plus 20 more
            // bytes, and it does not shrink with the number of objects kept.
            EXPECT_EQ(radar->byte_size, 16404u);
            EXPECT_EQ(radar->source_value, sourceValue);
            EXPECT_EQ(radar->list_value, listValue);
            ASSERT_EQ(radar->obj_nr, c.kept);
            EXPECT_EQ(memcmp(radar->objs, objs.data(), (size_t)c.kept * 128), 0);
            // The record started as 0x55 bytes, so entries past the count must be cleared or they
            // would show old data. The first byte of each is enough to see it, since no source
            // object begins with 0.
            for (uint32_t i = c.kept; i < ZVIVS_IDS_RADAR_OBJ_MAX; ++i)
                ASSERT_EQ(radar->objs[i][0], 0) << "object " << i << " is cleared";
        }
        for (ZVIVS_SDK_Osa_QueHndl q : m_ques) ZVIVS_SDK_Osa_QueDelete(q);
        m_ques.clear();
    }
}

// Every step refuses a missing object, picture or record with -2 and hands nothing out.
TEST_F(IvsFrameRecords, MissingArgumentsAreRefused) {
    zvivs_vds_per_frame_cfg_t pfc = frameCfg();
    zvivs_pic_v2_t pic = pictureWith(&pfc, 1920, 1080);
    zvivs_ids_pic_msg_t msg;
    memset(&msg, 0, sizeof(msg));
    // The message gets its own copy of the picture, but both copies point to the same empty
    // configuration.
    msg.v2 = pic;
    zvivs_ids_alg_comm_t comm;
    memset(&comm, 0, sizeof(comm));
    zvivs_ids_region_filter_t* region = nullptr;
    // The output starts non-null on purpose: the null seen after the refused call then proves that
    // the step cleared it.
    zvivs_ids_alg_comm_t* commOut = &comm;
    zvivs_od_result_t* od = nullptr;
    zvivs_ids_in_ot_t* ot = nullptr;
    int itf = 0;
    auto* h = reinterpret_cast<ivs_handle_t*>(&itf);
    zvivs_ids_obj_t* o = m_obj;
    EXPECT_EQ(ZVIVS_IDS_Process_SetFilterInfo(nullptr, o, &pic, &region), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_Process_SetFilterInfo(h, o, nullptr, &region), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_Process_SetFilterInfo(h, o, &pic, nullptr), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_Process_PreprocessImageFrameCfg(nullptr, &msg, &commOut), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(commOut, nullptr);
    EXPECT_EQ(ZVIVS_IDS_Process_FreeImageFrameCfg(nullptr, &pic, &comm), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_Process_FreeImageFrameCfg(o, nullptr, &comm), ZVIVS_VDS_EPARAM);
    // A missing record is not an error here, unlike a missing object or picture: a frame without
    // such parts has no record, and giving back nothing succeeds.
    EXPECT_EQ(ZVIVS_IDS_Process_FreeImageFrameCfg(o, &pic, nullptr), 0);
    EXPECT_EQ(ZVIVS_IDS_Process_PreprocessFrameRuleCfg(o, nullptr, &comm), ZVIVS_VDS_EPARAM);
    // The picture and its configuration are present, but there is no rule set. Called directly,
    // the rule step treats that as a missing argument, so a caller has to check for rules first.
    EXPECT_EQ(ZVIVS_IDS_Process_PreprocessFrameRuleCfg(o, &pic, &comm), ZVIVS_VDS_EPARAM)
        << "a frame without rules";
    EXPECT_EQ(ZVIVS_IDS_Process_PreprocessFrameRadarCfg(o, &pic, nullptr), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_Process_PreprocessFrameRegionFilter(o, &msg, nullptr), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_Process_PreprocessImageInAlgResult(o, &pic, nullptr, &ot),
              ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_Process_PreprocessImageInAlgResult(o, &pic, &od, nullptr),
              ZVIVS_VDS_EPARAM);
    // comm was zeroed and passed to the refused calls, so these checks show that a refused step
    // leaves nothing attached to it.
    EXPECT_EQ(comm.rules, nullptr);
    EXPECT_EQ(comm.radar, nullptr);
    EXPECT_EQ(comm.region, nullptr);
}

// The algorithm-common record of a frame carries its type (8 for picture input, else 4), the
// frame's rules and radar records and the image extension's three values; given back, it and
// every record attached to it are in their queues again.
TEST_F(IvsFrameRecords, AlgorithmCommonRecordAndItsPartsComeBackWhole) {
    for (int32_t sourceMode : {1, 2}) {
        SCOPED_TRACE(sourceMode);
        zvivs_ids_alg_comm_t comm;
        // The record comes out of its pool dirty, and the null region expected below shows that
        // the step resets it before filling it.
        memset(&comm, 0x55, sizeof(comm));
        zvivs_ids_rule_frame_t rules;
        memset(&rules, 0, sizeof(rules));
        auto radar = std::make_unique<zvivs_ids_radar_t>();
        m_obj->caps.source_mode = sourceMode;
        // Three pools of one record each, so one look at the counts tells whether all parts were
        // taken and later all given back.
        m_obj->fq.alg_comm.que = queueOf(&comm);
        m_obj->fq.rule_cfg.que = queueOf(&rules);
        m_obj->fq.radar.que = queueOf(radar.get());
        // The rule set is all zero, with no rules and a count of 0. It still takes a rule record,
        // since what counts is that the set is there; the radar list without objects behaves the
        // same way.
        uint8_t set[24] = {}, list[24] = {}, source[56] = {}, inner[20] = {}, ext[40] = {};
        const uint32_t flags = 0x10;
        const void* listPtr = list;
        const void* innerPtr = inner;
        const int32_t values[3] = {7, 8, 9};
        memcpy(source + 8, &flags, 4);
        memcpy(source + 48, &listPtr, sizeof(listPtr));
        // The three values sit at offsets 8, 12 and 16 of the inner block, which the image
        // extension points to from its offset 32.
        memcpy(inner + 8, values, sizeof(values));
        memcpy(ext + 32, &innerPtr, sizeof(innerPtr));
        zvivs_vds_per_frame_cfg_t pfc = frameCfg();
        pfc.rules = set;
        pfc.radar = source;
        pfc.image_ext = ext;
        zvivs_ids_pic_msg_t msg;
        memset(&msg, 0, sizeof(msg));
        msg.v2 = pictureWith(&pfc, 1920, 1080);
        zvivs_ids_alg_comm_t* out = nullptr;

        ASSERT_EQ(ZVIVS_IDS_Process_PreprocessImageFrameCfg(m_obj, &msg, &out), 0);
        ASSERT_EQ(out, &comm);
        EXPECT_EQ(comm.type, sourceMode == 2 ? 8 : 4);
        EXPECT_EQ(comm.rules, &rules);
        EXPECT_EQ(comm.radar, radar.get());
        EXPECT_EQ(comm.ext_flag, 1);
        EXPECT_EQ(memcmp(comm.ext, values, sizeof(values)), 0);
        EXPECT_EQ(comm.region, nullptr) << "no region filter, no arena";
        // An empty pool for each of the three parts: the records now belong to the frame, and no
        // later frame can take one until they are given back.
        for (ZVIVS_SDK_Osa_QueHndl q : m_ques) EXPECT_EQ(ZVIVS_SDK_Osa_QueGetCount(q), 0u);

        ASSERT_EQ(ZVIVS_IDS_Process_FreeImageFrameCfg(m_obj, &msg.v2, out), 0);
        // One call returns the common record together with the rule and radar records attached to
        // it; a part left out would keep its queue at 0.
        for (ZVIVS_SDK_Osa_QueHndl q : m_ques) EXPECT_EQ(ZVIVS_SDK_Osa_QueGetCount(q), 1u);
        // The links are cleared too, so the recycled common record does not point at parts that
        // another frame may already be using.
        EXPECT_EQ(comm.rules, nullptr);
        EXPECT_EQ(comm.radar, nullptr);
        for (ZVIVS_SDK_Osa_QueHndl q : m_ques) ZVIVS_SDK_Osa_QueDelete(q);
        m_ques.clear();
    }
}

// A handle without the rule pool (video input) cannot carry a frame's rules: the frame's
// configuration is refused with -15 as a take that yields no record, and its algorithm-common and
// radar records are back in their queues; the frame goes on without them.
TEST_F(IvsFrameRecords, FrameRulesOnAHandleWithoutTheRulePoolRefuseTheRecord) {
    zvivs_ids_alg_comm_t comm;
    memset(&comm, 0, sizeof(comm));
    auto radar = std::make_unique<zvivs_ids_radar_t>();
    // The rule pool is not set, so its handle is the null left by calloc. The other two pools
    // exist, so they can show whether their records return after the failure.
    m_obj->caps.source_mode = 1;
    m_obj->fq.alg_comm.que = queueOf(&comm);
    m_obj->fq.radar.que = queueOf(radar.get());
    uint8_t set[24] = {}, list[24] = {}, source[56] = {};
    const uint32_t flags = 0x10;
    const void* listPtr = list;
    memcpy(source + 8, &flags, 4);
    memcpy(source + 48, &listPtr, sizeof(listPtr));
    zvivs_vds_per_frame_cfg_t pfc = frameCfg();
    pfc.rules = set;
    pfc.radar = source;
    zvivs_ids_pic_msg_t msg;
    memset(&msg, 0, sizeof(msg));
    msg.v2 = pictureWith(&pfc, 1920, 1080);
    // Non-null at the start, so the null expected after the call has to come from the step.
    zvivs_ids_alg_comm_t* out = &comm;

    // The rule step is called alone first, on the common record that still sits in its queue. This
    // shows that the status starts there and that the call after it only passes it on.
    EXPECT_EQ(ZVIVS_IDS_Process_PreprocessFrameRuleCfg(m_obj, &msg.v2, &comm),
              ZVIVS_VDS_ENOCHANNEL);
    EXPECT_EQ(comm.rules, nullptr);
    EXPECT_EQ(ZVIVS_IDS_Process_PreprocessImageFrameCfg(m_obj, &msg, &out), ZVIVS_VDS_ENOCHANNEL);
    EXPECT_EQ(out, nullptr);
    // The failure comes part way through, so records already taken for the frame have to be
    // returned before the step ends. With one record per pool, a missing one shows at once as 0.
    for (ZVIVS_SDK_Osa_QueHndl q : m_ques) EXPECT_EQ(ZVIVS_SDK_Osa_QueGetCount(q), 1u);
}

// Which per-frame parts make an algorithm-common record: none of rules, radar, image extension and
// region filter (a function mask alone) gives none and takes nothing; any one of them takes the
// record and fills just that part; a configuration of another type gives none; a handle without
// the record's pool refuses with -2.
TEST_F(IvsFrameRecords, AlgorithmCommonRecordIsMadeForTheFramePartsItCarries) {
    enum Part { kNone, kRadar, kExt, kRegion };
    struct Case {
        const char* what;
        int32_t cfgType;
        Part part;
        bool pool;
        int32_t status;
        bool record;
        // A missing radar pool is tolerated: the common record is still made, only without radar.
        // That differs from the common record's own pool and from the rule pool, whose absence
        // fails the step.
        bool noRadarPool;
    } cases[] = {
        {"a function mask alone", ZVIVS_PER_FRAME_CFG_TYPE, kNone, true, 0, false, false},
        {"radar alone", ZVIVS_PER_FRAME_CFG_TYPE, kRadar, true, 0, true, false},
        {"image extension alone", ZVIVS_PER_FRAME_CFG_TYPE, kExt, true, 0, true, false},
        {"region filter alone, no arena", ZVIVS_PER_FRAME_CFG_TYPE, kRegion, true, 0, true, false},
        {"radar, configuration type 3", 3, kRadar, true, 0, false, false},
        {"radar, no record pool", ZVIVS_PER_FRAME_CFG_TYPE, kRadar, false, ZVIVS_VDS_EPARAM, false,
         false},
        {"radar, no radar pool", ZVIVS_PER_FRAME_CFG_TYPE, kRadar, true, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zvivs_ids_alg_comm_t comm;
        memset(&comm, 0x55, sizeof(comm));
        auto radar = std::make_unique<zvivs_ids_radar_t>();
        m_obj->caps.source_mode = 2;
        // A null handle stands for a pool that the object was never given.
        m_obj->fq.alg_comm.que = c.pool ? queueOf(&comm) : nullptr;
        m_obj->fq.radar.que = c.noRadarPool ? nullptr : queueOf(radar.get());
        uint8_t list[24] = {}, source[56] = {}, inner[20] = {}, ext[40] = {}, mask[16] = {},
                host[48] = {};
        const uint32_t flags = 0x10;
        const void* listPtr = list;
        const void* innerPtr = inner;
        const int32_t values[3] = {7, 8, 9};
        memcpy(source + 8, &flags, 4);
        memcpy(source + 48, &listPtr, sizeof(listPtr));
        memcpy(inner + 8, values, sizeof(values));
        memcpy(ext + 32, &innerPtr, sizeof(innerPtr));
        zvivs_vds_per_frame_cfg_t pfc;
        memset(&pfc, 0, sizeof(pfc));
        pfc.type = c.cfgType;
        // The function mask is attached in each round, so the case with no other part shows that a
        // mask by itself does not call for a record.
        pfc.func_mask = mask;
        // All parts are built in each round, but only the one under test is linked in. The other
        // fields must then stay empty in the finished record.
        pfc.radar = c.part == kRadar ? source : nullptr;
        pfc.image_ext = c.part == kExt ? ext : nullptr;
        pfc.region_filter = c.part == kRegion ? host : nullptr;
        zvivs_ids_pic_msg_t msg;
        memset(&msg, 0, sizeof(msg));
        msg.v2 = pictureWith(&pfc, 1920, 1080);
        zvivs_ids_alg_comm_t* out = &comm;

        EXPECT_EQ(ZVIVS_IDS_Process_PreprocessImageFrameCfg(m_obj, &msg, &out), c.status);
        if (!c.record) {
            EXPECT_EQ(out, nullptr);
            // In the case without a record pool there is no queue to count. The radar queue can be
            // read in all these cases, because the one without a radar pool does yield a record.
            if (c.pool) {
                EXPECT_EQ(ZVIVS_SDK_Osa_QueGetCount(m_obj->fq.alg_comm.que), 1u);
            }
            EXPECT_EQ(ZVIVS_SDK_Osa_QueGetCount(m_obj->fq.radar.que), 1u);
        } else {
            ASSERT_EQ(out, &comm);
            EXPECT_EQ(comm.type, 8);
            EXPECT_EQ(comm.rules, nullptr);
            EXPECT_EQ(comm.radar, c.part == kRadar && !c.noRadarPool ? radar.get() : nullptr);
            EXPECT_EQ(comm.ext_flag, c.part == kExt ? 1 : 0);
            // A record without the extension must read 0 here, not the 0x55 bytes it was filled
            // with.
            EXPECT_EQ(comm.ext[0], c.part == kExt ? 7 : 0);
            EXPECT_EQ(comm.region, nullptr);
        }
        for (ZVIVS_SDK_Osa_QueHndl q : m_ques) ZVIVS_SDK_Osa_QueDelete(q);
        m_ques.clear();
    }
}

// The frame's own region filter is copied into the frame's arena for the algorithm-common
// record: camera id and filter type, a list only when it has polygons, each list's points turned
// from pixels into the relative grid when the handle works in pixels (left as they are
// otherwise); without an arena the frame carries no copy.
TEST_F(IvsFrameRecords, RegionFilterCopyLivesInTheFramesArena) {
    zvivs_ids_area_list_t detect, mask, empty;
    memset(&detect, 0, sizeof(detect));
    memset(&mask, 0, sizeof(mask));
    memset(&empty, 0, sizeof(empty));
    detect.polygon_nr = 1;
    detect.polygons[0].point_nr = 2;
    // The expected values are worked out the other way round from the pixel tests: 960 * 1024 /
    // 1920 = 512 and 540 * 1024 / 1080 = 512. A point on the right edge, 1920, gives 1024 and is
    // not clamped to 1023.
    detect.polygons[0].points[0] = {960, 540};
    detect.polygons[0].points[1] = {1920, 0};
    mask.polygon_nr = 1;
    mask.polygons[0].point_nr = 1;
    mask.polygons[0].points[0] = {480, 270};
    struct Case {
        const char* what;
        bool arena;
        int32_t rel;
        const zvivs_ids_area_list_t* mask;
        // The expected points. mask0 is left empty where no mask is expected, as it is then not
        // compared.
        zvivs_ids_point_t detect0, detect1, mask0;
    } cases[] = {
        {"pixels", true, 0, &mask, {512, 512}, {1024, 0}, {256, 256}},
        {"relative", true, 1, &mask, {960, 540}, {1920, 0}, {480, 270}},
        {"a mask without polygons", true, 0, &empty, {512, 512}, {1024, 0}, {}},
        {"no mask", true, 0, nullptr, {512, 512}, {1024, 0}, {}},
        {"no arena", false, 0, &mask, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without an arena the handle stays null and goes into the message that way. The step then
        // has no place for the copy, yet it succeeds.
        ZVIVS_SDK_Utils_ArenaHndl arena = nullptr;
        if (c.arena) {
            ZVIVS_SDK_Utils_ArenaPrm prm{};
            snprintf(prm.name, sizeof(prm.name), "FrameRecordsArena");
            ASSERT_EQ(ZVIVS_SDK_Utils_Arena_Create(&arena, &prm), 0);
        }
        // At 0 the copied points are scaled into the grid, at 1 they are copied unchanged; the
        // pixels and relative cases differ in this value alone.
        m_obj->caps.support_rel_coordinate = c.rel;
        uint8_t host[48] = {};
        const int32_t camera = 3, type = 2;
        const zvivs_ids_area_list_t *d = &detect, *m = c.mask;
        // Only the lists, the camera id and the filter type are set. In one case the mask pointer
        // is null, which must give the same result as a list that has no polygons.
        memcpy(host + 8, &d, sizeof(d));
        memcpy(host + 16, &m, sizeof(m));
        memcpy(host + 24, &camera, 4);
        memcpy(host + 40, &type, 4);
        zvivs_vds_per_frame_cfg_t pfc = frameCfg();
        pfc.region_filter = host;
        zvivs_ids_pic_msg_t msg;
        memset(&msg, 0, sizeof(msg));
        msg.v2 = pictureWith(&pfc, 1920, 1080);
        msg.ext.arena = arena;
        zvivs_ids_alg_comm_t comm;
        memset(&comm, 0, sizeof(comm));

        ASSERT_EQ(ZVIVS_IDS_Process_PreprocessFrameRegionFilter(m_obj, &msg, &comm), 0);
        if (!c.arena) {
            EXPECT_EQ(comm.region, nullptr);
            // No arena was created in this case, so skipping the Destroy at the end of the round
            // leaves nothing behind.
            continue;
        }
        ASSERT_NE(comm.region, nullptr);
        const zvivs_ids_region_copy_t& r = *comm.region;
        EXPECT_EQ(r.byte_size, 128u);
        EXPECT_EQ(r.camera_id, 3);
        EXPECT_EQ(r.filter_type, 2);
        ASSERT_NE(r.detect, nullptr);
        ASSERT_EQ(r.detect->polygon_nr, 1);
        ASSERT_EQ(r.detect->polygons[0].point_nr, 2);
        EXPECT_EQ(r.detect->polygons[0].points[0].x, c.detect0.x);
        EXPECT_EQ(r.detect->polygons[0].points[0].y, c.detect0.y);
        EXPECT_EQ(r.detect->polygons[0].points[1].x, c.detect1.x);
        EXPECT_EQ(r.detect->polygons[0].points[1].y, c.detect1.y);
        // Comparing addresses separates the list with a polygon from the empty and the missing
        // one; both of those must come out as null.
        if (c.mask == &mask) {
            ASSERT_NE(r.mask, nullptr);
            ASSERT_EQ(r.mask->polygon_nr, 1);
            EXPECT_EQ(r.mask->polygons[0].points[0].x, c.mask0.x);
            EXPECT_EQ(r.mask->polygons[0].points[0].y, c.mask0.y);
        } else {
            EXPECT_EQ(r.mask, nullptr);
        }
        // The lists are shared by all the cases. Scaling them in place would also break the next
        // round, where 960 is expected as the starting value.
        EXPECT_EQ(detect.polygons[0].points[0].x, 960) << "the host's list is left as it was";
        // The copy and its lists live in the arena, so the arena is destroyed only after the last
        // check that reads them.
        EXPECT_EQ(ZVIVS_SDK_Utils_Arena_Destroy(arena), 0);
    }
}

// A camera's cached region filter gives the frame exactly its counted rows: a row past the count
// stays as the reset left it, and a count past the record's six rows is cut to six.
TEST_F(IvsFrameRecords, CachedRegionFilterGivesItsCountedRowsOnly) {
    zvivs_ids_area_list_t detect;
    memset(&detect, 0, sizeof(detect));
    detect.polygon_nr = 1;
    detect.polygons[0].point_nr = 1;
    detect.polygons[0].points[0] = {512, 512};
    for (int32_t count : {1, 9}) {
        SCOPED_TRACE(count);
        // The counts lie on both sides of the limit: 1 is kept as it is, and 9 is cut to the six
        // rows that both the cache and the record have room for.
        const int32_t kept = count > ZVIVS_IDS_REGION_ROWS ? ZVIVS_IDS_REGION_ROWS : count;
        RegionRecord region(0xAA);
        zvivs_ids_region_filter_t& record = region.record;
        m_obj->fq.region.que = queueOf(&record);
        // Every cache row is filled, whatever the count says.
        zvivs_ids_region_filter_t cache;
        memset(&cache, 0, sizeof(cache));
        cache.camera_id = 3;
        cache.row_nr = count;
        // Rows past the count hold plausible data too. With a count of 1, copying row 1 by mistake
        // would show the value 11 where 0 is expected.
        for (int r = 0; r < ZVIVS_IDS_REGION_ROWS; ++r) {
            cache.rows[r].value = 10 + (uint32_t)r;
            cache.rows[r].camera_id = 3;
            cache.rows[r].filter_type = r + 1;
            cache.rows[r].detect = &detect;
        }
        m_obj->caps.max_channel_nr = 1;
        m_obj->fq.region_cache = &cache;
        // The configuration carries no region filter, which makes the step turn to the camera's
        // cache row.
        zvivs_vds_per_frame_cfg_t pfc = frameCfg();
        zvivs_pic_v2_t pic = pictureWith(&pfc, 1920, 1080);
        int itf = 0;
        zvivs_ids_region_filter_t* out = nullptr;

        ASSERT_EQ(ZVIVS_IDS_Process_SetFilterInfo(reinterpret_cast<ivs_handle_t*>(&itf), m_obj,
                                                  &pic, &out),
                  0);
        ASSERT_EQ(out, &record);
        ASSERT_EQ(record.row_nr, kept);
        for (int r = 0; r < ZVIVS_IDS_REGION_ROWS; ++r) {
            SCOPED_TRACE(r);
            const zvivs_ids_region_row_t& row = record.rows[r];
            // Kept rows repeat the cache values 10 to 15 in order. For the others, 0 is the state
            // after the reset, so the loop covers the whole record and not just its counted part.
            EXPECT_EQ(row.value, r < kept ? 10u + (uint32_t)r : 0u);
            EXPECT_EQ(row.filter_type, r < kept ? r + 1 : 0);
            ASSERT_EQ(row.detect->polygon_nr, r < kept ? 1 : 0);
            if (r < kept) {
                EXPECT_EQ(row.detect->polygons[0].points[0].x, 960);
            }
            // The cache rows have a null mask, while the record's own lists started dirty. The
            // step must therefore set the mask count to 0 even when there is nothing to copy.
            EXPECT_EQ(row.mask->polygon_nr, 0) << "a missing mask list counts none";
        }
        m_obj->fq.region_cache = nullptr;
        for (ZVIVS_SDK_Osa_QueHndl q : m_ques) ZVIVS_SDK_Osa_QueDelete(q);
        m_ques.clear();
    }
}

// Host detections beyond the OD record's room are left out: the record holds the first ones.
TEST_F(IvsFrameRecords, HostDetectionsFillTheOdRecordUpToItsRoom) {
    auto od = std::make_unique<zvivs_od_result_t>();
    m_obj->caps.support_rel_coordinate = 0;
    // One object more than the record can hold. The vector zero-fills them, so only the ids
    // differ; they count from 1, which makes the id of the last kept object equal to the limit.
    std::vector<zvivs_pub_obj_info_t> objs(ZVIVS_OD_RESULT_OBJ_MAX + 1);
    for (size_t i = 0; i < objs.size(); ++i) objs[i].id = 1 + (uint32_t)i;
    // No configuration is attached, since the objects are passed to the step directly and the
    // picture serves only for its size.
    zvivs_pic_v2_t pic = pictureWith(nullptr, 1920, 1080);

    ASSERT_EQ(
        ZVIVS_IDS_Process_FillInOdResult(m_obj, &pic, reinterpret_cast<const uint8_t*>(objs.data()),
                                         (int32_t)objs.size(), od.get()),
        0);
    ASSERT_EQ(od->obj_nr, ZVIVS_OD_RESULT_OBJ_MAX);
    EXPECT_EQ(od->objs[ZVIVS_OD_RESULT_OBJ_MAX - 1].id, (uint32_t)ZVIVS_OD_RESULT_OBJ_MAX);
}

// The host's tracked objects become the frame's input OT record: each object gets its storage once
// (kept for the next frame) and, by the tracker's layout, the id and the mapped state twice, the
// algorithm type, the sub-type, a trajectory of one entry created by the tracker and moving, the
// box turned from the relative grid into pixels, and the confidence as a fraction; the picture's
// light and lens ride along for the object's custom attribute.
TEST_F(IvsFrameRecords, HostTracksBecomeTheFramesOtRecord) {
    ZVIVS_SDK_Utils_MemHndl mem = nullptr;
    ASSERT_EQ(ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&mem), 0);
    // The step allocates the storage of the tracked objects itself, so the object needs the SDK's
    // memory handle. The test frees that storage through the same handle at the end.
    m_obj->mem = mem;
    m_obj->max_obj_num = 4;
    m_obj->caps.support_rel_coordinate = 1;
    m_obj->cfg.perframe_result_alg_mask = 0x20;
    // One slot per possible object, all null. The step fills a slot the first time it needs it and
    // finds it again in the next frame.
    void* ptrs[4] = {};
    zvivs_ids_in_ot_t record{};
    record.objs = ptrs;
    struct Item {
        int32_t pubType, conf, id, state, sub;
        int16_t box[4];
        // The expected state after mapping. The numbers are not carried over: 3 becomes 4, 4
        // becomes 3, and 7 becomes 0.
        int32_t algState;
        int16_t pixels[4];
    };
    // Boxes are scaled from the 1024 grid and rounded: 10 * 1920 / 1024 = 18.75 gives 19, and 10 *
    // 1080 / 1024 = 10.55 gives 11. The bottom of 1024 in the first item is clamped to 1023 first
    // and so gives 1079, not 1080.
    const Item items[] = {{1, 87, 21, 3, 5, {0, 256, 512, 1024}, 4, {0, 270, 960, 1079}},
                          {2, 50, 22, 7, 6, {512, 512, 768, 768}, 0, {960, 540, 1440, 810}},
                          {17, 100, 23, 4, 0, {0, 0, 10, 10}, 3, {0, 0, 19, 11}}};
    // The host's items are 1152 bytes apart. Of each, these fields are set: type at 8, box at 12,
    // confidence at 20, id at 1052, state at 1056 and sub-type at 1060.
    std::vector<uint8_t> host(1152 * 3, 0);
    for (size_t i = 0; i < 3; ++i) {
        uint8_t* it = &host[1152 * i];
        memcpy(it + 8, &items[i].pubType, 4);
        memcpy(it + 12, items[i].box, 8);
        memcpy(it + 20, &items[i].conf, 4);
        memcpy(it + 1052, &items[i].id, 4);
        memcpy(it + 1056, &items[i].state, 4);
        memcpy(it + 1060, &items[i].sub, 4);
    }
    zvivs_ot_result_t* first = nullptr;
    // The order matters. Round 0 takes nothing, round 1 creates the storage of the first object,
    // and round 3 must reuse that one and add two more.
    for (int32_t n : {0, 1, 3}) {
        SCOPED_TRACE(n);
        m_obj->fq.in_ot.que = queueOf(&record);
        zvivs_vds_per_frame_cfg_t pfc = frameCfg();
        pfc.ext_objs = host.data();
        pfc.ext_obj_nr = n;
        zvivs_pic_v2_t pic = pictureWith(&pfc, 1920, 1080);
        // The index differs from round to round, so the frame id checked below, 41 and then 43,
        // cannot be left over from the round before.
        pic.index = 40 + (uint32_t)n;
        pic.light = 2;
        pic.lens = 1;
        zvivs_od_result_t* od = nullptr;
        zvivs_ids_in_ot_t* ot = nullptr;

        ASSERT_EQ(ZVIVS_IDS_Process_PreprocessImageInAlgResult(m_obj, &pic, &od, &ot), 0);
        EXPECT_EQ(od, nullptr);
        if (n == 0) {
            EXPECT_EQ(ot, nullptr) << "an empty list takes no record";
            EXPECT_EQ(ZVIVS_SDK_Osa_QueGetCount(m_obj->fq.in_ot.que), 1u);
        } else {
            ASSERT_EQ(ot, &record);
        }
        // Dropping the queue here leaves the results intact: the record is a local of the test,
        // and the queue held only its address.
        for (ZVIVS_SDK_Osa_QueHndl q : m_ques) ZVIVS_SDK_Osa_QueDelete(q);
        m_ques.clear();
        if (n == 0) continue;
        EXPECT_EQ(record.frame_id, 40 + n);
        ASSERT_EQ(record.obj_nr, (uint32_t)n);
        // Remembered in the first round that makes storage. A different address in the last round
        // would mean that the object was allocated anew and the old storage lost.
        if (!first) first = static_cast<zvivs_ot_result_t*>(ptrs[0]);
        EXPECT_EQ(ptrs[0], first) << "the storage is kept";
        for (int32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const auto* t = static_cast<const zvivs_ot_result_t*>(ptrs[i]);
            ASSERT_NE(t, nullptr);
            const Item& c = items[i];
            EXPECT_EQ(t->id, c.id);
            EXPECT_EQ(t->trk_id, c.id);
            EXPECT_EQ(t->state, c.algState);
            EXPECT_EQ(t->trk_state, c.algState);
            EXPECT_EQ(t->type, (int32_t)ZVIVS_SDK_ConvertPubTypeToAlgType((uint32_t)c.pubType));
            EXPECT_EQ(t->sub_type, c.sub);
            EXPECT_EQ(t->traj_len, 1);
            // These two are pointers to separate allocations, not values inside the object, so
            // they are checked before being read and are freed on their own below.
            ASSERT_NE(t->createByOt, nullptr);
            ASSERT_NE(t->obj_motion_status, nullptr);
            EXPECT_EQ(*t->createByOt, 1);
            EXPECT_EQ(*t->obj_motion_status, 1);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(t->box[k], c.pixels[k]) << k;
                EXPECT_EQ(t->rect[k], c.pixels[k]) << k;
            }
            EXPECT_EQ(t->word192, 0);
            EXPECT_FLOAT_EQ(t->trk_conf, (float)c.conf / 100.0f);
            EXPECT_FLOAT_EQ(t->conf, (float)c.conf / 100.0f);
            EXPECT_EQ(t->light, 2);
            EXPECT_EQ(t->lens, 1);
        }
    }
    for (void* p : ptrs) {
        auto* t = static_cast<zvivs_ot_result_t*>(p);
        // Only three of the four slots were ever filled; the last one is still null.
        if (!t) continue;
        // The two inner allocations are freed first, because their addresses are read from the
        // object that is freed last.
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, t->createByOt);
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, t->obj_motion_status);
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, t);
    }
}

// A function information larger than its buffer is left out like one of size 0: its buffer stays
// cleared and the next one is copied into its own buffer, whole.
TEST_F(IvsFrameRecords, AFunctionInformationLargerThanItsBufferIsSkipped) {
    constexpr uint32_t kBase = 268, kFunc = 512;
    std::vector<uint8_t> bufs(kBase + 8 * kFunc, 0xAA);
    zvivs_rule_cfg_t own;
    memset(&own, 0, sizeof(own));
    own.base_info = bufs.data();
    for (uint32_t j = 0; j < 8; ++j) own.function_info_ptr[j] = bufs.data() + kBase + j * kFunc;
    zvivs_ids_rule_frame_t record;
    memset(&record, 0, sizeof(record));
    record.rules = &own;
    m_obj->caps.max_alert_nr = 1;
    m_obj->caps.max_rule_nr = 1;
    m_obj->rule_base_size = kBase;
    m_obj->func_info_size = kFunc;
    m_obj->fq.rule_cfg.que = queueOf(&record);
    // The first is 512 + 88 = 600 bytes and does not fit. The second is exactly 512, so it also
    // shows that a function information as large as the buffer is still accepted.
    std::vector<uint8_t> big(kFunc + 88, 0x11), fits(kFunc, 0x22);
    const int32_t bigSize = (int32_t)big.size(), fitSize = (int32_t)fits.size();
    // The leading four bytes hold the size, overwriting part of the fill pattern. The step goes by
    // this number, so it must match the vector's length.
    memcpy(big.data(), &bigSize, 4);
    memcpy(fits.data(), &fitSize, 4);
    zvivs_rule_cfg_t src;
    // The source rule has no base information at all, and it is copied and counted nevertheless.
    memset(&src, 0, sizeof(src));
    src.rule_id = 1;
    src.function_nr = 2;
    src.function_info_ptr[0] = big.data();
    src.function_info_ptr[1] = fits.data();
    uint8_t set[24] = {};
    const zvivs_rule_cfg_t* rules = &src;
    const int32_t n = 1;
    memcpy(set + 8, &rules, sizeof(rules));
    memcpy(set + 16, &n, 4);
    zvivs_vds_per_frame_cfg_t pfc = frameCfg();
    pfc.rules = set;
    zvivs_pic_v2_t pic = pictureWith(&pfc, 1920, 1080);
    zvivs_ids_alg_comm_t comm;
    memset(&comm, 0, sizeof(comm));

    ASSERT_EQ(ZVIVS_IDS_Process_PreprocessFrameRuleCfg(m_obj, &pic, &comm), 0);
    ASSERT_EQ(record.rule_nr, 1);
    // One function information was copied, yet it sits at index 1. Reading only the first
    // function_nr entries would find the cleared buffer instead.
    EXPECT_EQ(own.function_nr, 1);
    const auto* f0 = static_cast<const uint8_t*>(own.function_info_ptr[0]);
    for (uint32_t x = 0; x < kFunc; ++x) ASSERT_EQ(f0[x], 0) << x;
    EXPECT_EQ(memcmp(own.function_info_ptr[1], fits.data(), kFunc), 0);
}

// A per-frame filter with neither a detect nor a mask list still hands out its record, with no
// row; a free cache row (camera -1) gives no record at all.
TEST_F(IvsFrameRecords, RegionFiltersWithoutListsOrCacheRows) {
    RegionRecord region(0);
    zvivs_ids_region_filter_t& record = region.record;
    int itf = 0;
    auto* h = reinterpret_cast<ivs_handle_t*>(&itf);
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "free cache row" : "per frame, no lists");
        m_obj->fq.region.que = queueOf(&record);
        zvivs_ids_region_filter_t cache;
        memset(&cache, 0, sizeof(cache));
        // The row claims one filter row, but the id -1 marks it as free. It may be used to store a
        // filter, not to supply one.
        cache.camera_id = -1;
        cache.row_nr = 1;
        m_obj->caps.max_channel_nr = 1;
        m_obj->fq.region_cache = &cache;
        uint8_t host[48] = {};
        const int32_t camera = 3;
        // The camera id alone is set; both list pointers stay null. The record is handed out with
        // the camera's id and a row count of 0.
        memcpy(host + 24, &camera, 4);
        zvivs_vds_per_frame_cfg_t pfc = frameCfg();
        pfc.region_filter = cached ? nullptr : host;
        zvivs_pic_v2_t pic = pictureWith(&pfc, 1920, 1080);
        zvivs_ids_region_filter_t* out = nullptr;
        ASSERT_EQ(ZVIVS_IDS_Process_SetFilterInfo(h, m_obj, &pic, &out), 0);
        if (cached) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(ZVIVS_SDK_Osa_QueGetCount(m_obj->fq.region.que), 1u) << "nothing taken";
        } else {
            ASSERT_EQ(out, &record);
            EXPECT_EQ(record.camera_id, 3);
            EXPECT_EQ(record.row_nr, 0);
        }
        m_obj->fq.region_cache = nullptr;
        for (ZVIVS_SDK_Osa_QueHndl q : m_ques) ZVIVS_SDK_Osa_QueDelete(q);
        m_ques.clear();
    }
    // A cached filter whose take yields no record: the frame goes on without one.
    m_obj->fq.region.que = queueOf(nullptr);
    // This row does belong to the picture's camera, so the step goes on to the take, and it is the
    // null queue element that leaves it without a record.
    zvivs_ids_region_filter_t cache;
    memset(&cache, 0, sizeof(cache));
    cache.camera_id = 3;
    cache.row_nr = 1;
    m_obj->caps.max_channel_nr = 1;
    m_obj->fq.region_cache = &cache;
    zvivs_vds_per_frame_cfg_t pfc = frameCfg();
    zvivs_pic_v2_t pic = pictureWith(&pfc, 1920, 1080);
    // Starts at a real record, so the null expected afterwards shows that the step cleared the
    // output although it returned 0.
    zvivs_ids_region_filter_t* out = &record;
    EXPECT_EQ(ZVIVS_IDS_Process_SetFilterInfo(h, m_obj, &pic, &out), 0);
    EXPECT_EQ(out, nullptr);
    m_obj->fq.region_cache = nullptr;
}

// The camera's own cache row, else the first free one, else none.
TEST_F(IvsFrameRecords, RegionFilterCacheRowOfACamera) {
    struct Case {
        // The camera's own row wins even when a free one comes earlier, as in {-1, -1, 3} with
        // result 2. The search therefore cannot stop at the first free row. With {7, 8} both rows
        // belong to other cameras, and the result is -1.
        std::vector<int32_t> rows;  // camera id of each cache row
        int32_t camera, index;
    } cases[] = {{{-1, 3, -1}, 3, 1},
                 {{7, -1, -1}, 3, 1},
                 {{-1, -1, 3}, 3, 2},
                 {{7, 8}, 3, -1},
                 {{}, 3, -1}};
    for (const Case& c : cases) {
        std::vector<zvivs_ids_region_filter_t> cache(c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            memset(&cache[i], 0, sizeof(cache[i]));
            cache[i].camera_id = c.rows[i];
        }
        // The limit must match the vector's length, as it bounds the search. With no rows it is 0
        // and the cache pointer is null, which must also give -1.
        m_obj->caps.max_channel_nr = (int32_t)c.rows.size();
        m_obj->fq.region_cache = cache.empty() ? nullptr : cache.data();
        EXPECT_EQ(ZVIVS_IDS_GetRegionFilterCacheIndex(m_obj, c.camera), c.index)
            << testing::PrintToString(c.rows);
    }
    // The vectors ended with their rounds, so the last pointer must not stay in the object.
    m_obj->fq.region_cache = nullptr;
}

// A take from the OT or the OD queue that yields no record fails the step; the OT record taken
// before a failed OD take goes back to its queue instead of being lost.
TEST_F(IvsFrameRecords, AFailedTakeReturnsTheRecordsOfTheStep) {
    ZVIVS_SDK_Utils_MemHndl mem = nullptr;
    ASSERT_EQ(ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&mem), 0);
    m_obj->mem = mem;
    m_obj->max_obj_num = 1;
    // Both bits are set, so the step wants an OT and an OD record for the same frame and can fail
    // between the two takes.
    m_obj->cfg.perframe_result_alg_mask = 0x30;
    void* ptrs[1] = {};
    zvivs_ids_in_ot_t record{};
    record.objs = ptrs;
    std::vector<uint8_t> items(1152, 0);
    zvivs_pub_obj_info_t pub;
    memset(&pub, 0, sizeof(pub));
    uint8_t input[24] = {};
    const int32_t t5 = 5, one = 1;
    const void* objs = &pub;
    memcpy(input + 4, &t5, 4);
    memcpy(input + 8, &objs, sizeof(void*));
    memcpy(input + 16, &one, 4);
    void* results[1] = {input};
    for (bool otFails : {true, false}) {
        SCOPED_TRACE(otFails ? "no OT record" : "no OD record");
        // A null element makes the take yield nothing. In the second round the OT take works and
        // only the OD take fails, which is the case where a record is already in hand.
        m_obj->fq.in_ot.que = queueOf(otFails ? nullptr : &record);
        m_obj->fq.in_od.que = queueOf(nullptr);
        zvivs_vds_per_frame_cfg_t pfc = frameCfg();
        pfc.ext_objs = items.data();
        pfc.ext_obj_nr = 1;
        pfc.in_alg_results = results;
        pfc.in_alg_result_nr = 1;
        zvivs_pic_v2_t pic = pictureWith(&pfc, 1920, 1080);
        zvivs_od_result_t* od = nullptr;
        zvivs_ids_in_ot_t* ot = nullptr;
        EXPECT_NE(ZVIVS_IDS_Process_PreprocessImageInAlgResult(m_obj, &pic, &od, &ot), 0);
        EXPECT_EQ(od, nullptr);
        EXPECT_EQ(ot, nullptr);
        if (!otFails) {
            ASSERT_EQ(ZVIVS_SDK_Osa_QueGetCount(m_obj->fq.in_ot.que), 1u);
            void* back = nullptr;
            // The count alone does not tell which element is in the queue, so it is taken out and
            // its address compared with that of the record.
            ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(m_obj->fq.in_ot.que, &back, 0), 0);
            EXPECT_EQ(back, &record);
        }
        for (ZVIVS_SDK_Osa_QueHndl q : m_ques) ZVIVS_SDK_Osa_QueDelete(q);
        m_ques.clear();
    }
    // The OT object may have been given its storage before the OD take failed. The slot keeps it
    // for later frames, so it is freed here if it is there.
    for (void* p : ptrs) {
        auto* t = static_cast<zvivs_ot_result_t*>(p);
        if (!t) continue;
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, t->createByOt);
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, t->obj_motion_status);
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, t);
    }
}

}  // namespace
