// Plugin parameters, capability, event-pool layout, rule copies, conversions and the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_osa_que.h"
#include "plugins/ids/events/EventPluginUtils.h"
#include "plugins/ids/events/test/EventsTest.h"

using eptest::Rule;
using eptest::ScriptedPlugin;

namespace {

// Checks the plugin helpers from outside by return code and by exact bytes: 0 for success, -15 for
// missing pointers or impossible counts, -7 for a function type without a length, -8 for a rule
// type without one. The pool and clip tests run a sizing call first, allocate that many bytes plus
// 64 spare, then carve the block through a moving cursor and compare the distance travelled with
// the computed size. The copy tests fill a source record, copy it and check both what arrived and
// that the destination kept its own storage. The remaining tests cover parameter parsing, limits,
// type and rectangle conversion, and plugin creation by name.
struct ParamCase {
    std::string doc;
    int32_t func_type;
    EventPluginSizeFilter filter;
};

// Opens what a plugin inherits. Set stores a document without reading it, so the two parse calls
// can be tested one at a time, while Take goes through take_content, which stores the document and
// fills the parsed fields in one step.
class ParamProbe : public ScriptedPlugin {
public:
    void Set(const nlohmann::json& j) { content_ = j; }
    void Take(const nlohmann::json& j) { take_content(j); }
    const EventPluginSizeFilter& SizeFilter() const { return size_filter_; }
};

// Parsing never fails on bad content: a wrong type, an incomplete rectangle or an out-of-range
// number gives the default, and the call still answers 0. The defaults are 1 for the function type
// and 0 for the six filter fields. A fraction is cut, so 2.9 gives 2. The rectangle is taken whole
// or not at all: [[16, 16], [512]] leaves all four sizes at 0, while a valid filter_mode beside a
// bad rectangle is kept.
TEST(EventPluginParams, funcTypeAndSizeFilterComeFromTheParamObjectOnly) {
    const ParamCase cases[] = {
        {R"({"param": {"func_type": 2, "size_filter": {"filter_mode": 1, "filter_method": 0,
             "filter_rect": [[16, 16], [512, 512]]}}})",
         2,
         {1, 0, 16, 16, 512, 512}},
        {R"({"param": {"func_type": "2"}})", 1, {}},
        {R"({"param": {"func_type": 2.9, "size_filter": 5}})", 2, {}},
        {R"({"param": {"size_filter": {"filter_mode": 3, "filter_rect": [[16, 16]]}}})",
         1,
         {3, 0, 0, 0, 0, 0}},
        {R"({"param": {"size_filter": {"filter_rect": [[16, 16], [512]]}}})", 1, {}},
        // A size that is no number keeps both sizes at 0; the mode is still read.
        {R"({"param": {"size_filter": {"filter_mode": 2, "filter_rect": [["16", 16], [512, 512]]}}})",
         1,
         {2, 0, 0, 0, 0, 0}},
        {R"({"func_type": 4})", 1, {}},
        {"null", 1, {}},
        // Numbers the fields cannot hold and values nested deep keep the defaults.
        {R"({"param": {"func_type": 4294967296, "size_filter": {"filter_mode": 1e300,
             "filter_method": -1e300, "filter_rect": [[16, 16], [512, 1e20]]}}})",
         1,
         {}},
        {R"({"param": {"func_type": )" + std::string(1000, '[') + std::string(1000, ']') +
             R"(, "size_filter": {"filter_rect": [[16, 16], )" + std::string(1000, '[') +
             std::string(1000, ']') + "]}}}",
         1,
         {}},
    };
    for (const ParamCase& c : cases) {
        // The nested document is over 2000 characters long, so only its first 80 go into the
        // failure trace.
        SCOPED_TRACE(c.doc.substr(0, 80));
        ParamProbe p;
        p.Set(nlohmann::json::parse(c.doc));
        // -1 and the nines below are results that no case expects. A parse call that answers 0
        // without writing its default would leave them in place and fail the comparison.
        int32_t ft = -1;
        EventPluginSizeFilter f{9, 9, 9, 9, 9, 9};
        EXPECT_EQ(0, p.parse_func_type(&ft));
        EXPECT_EQ(0, p.parse_size_filter(&f));
        EXPECT_EQ(c.func_type, ft);
        // The raw comparison covers all six fields at once, so a new field in the filter struct
        // needs a matching value in the table and in the nines above.
        EXPECT_EQ(0, std::memcmp(&c.filter, &f, sizeof f));
    }
    // Only a missing destination is refused.
    ParamProbe p;
    EXPECT_EQ(-15, p.parse_func_type(nullptr));
    EXPECT_EQ(-15, p.parse_size_filter(nullptr));
}

// What every plugin's Create starts with: the document is kept and both parameters are read.
TEST(EventPluginParams, takingTheDocumentKeepsItAndReadsBothParameters) {
    const auto doc = nlohmann::json::parse(R"({"param": {"func_type": 3, "size_filter":
        {"filter_mode": 2, "filter_rect": [[8, 4], [64, 32]]}}})");
    ParamProbe p;
    // Unlike the cases above, no parse call follows: the values read back below must already have
    // been stored by take_content itself.
    p.Take(doc);
    EXPECT_EQ(doc, p.Content());
    EXPECT_EQ(3, p.FuncType());
    const EventPluginSizeFilter want{2, 0, 8, 4, 64, 32};
    EXPECT_EQ(0, std::memcmp(&want, &p.SizeFilter(), sizeof want));
}

// The expected values stand in the order batch, frame depth, alarms, rules. A depth or rule count
// of 0 takes the upper bound, 128 or 16, and larger values are cut to it. The alarm limit follows
// the largest of the three object counts: 5, 9 and 7 give 9. With all three at 0 it becomes 300,
// which is also its ceiling. A batch of 40 is cut to 32.
TEST(EventPluginCapability, limitsAreClampedToThePoolBounds) {
    struct Case {
        int32_t depth, alarmno, od, obj, ruleno, batch;
        EventPluginCap want;
    } cases[] = {
        {0, 0, 0, 0, 0, 1, {1, 128, 300, 16}},
        {200, 500, 0, 0, 17, 40, {32, 128, 300, 16}},
        {16, 5, 9, 7, 4, 1, {1, 16, 9, 4}},
        {3, 0, 0, 12, 16, 2, {2, 3, 12, 16}},
        // Both ends of the kept ranges: 300 alarms and one rule stay, 301 alarms become 300.
        {0, 300, 0, 1, 1, 1, {1, 128, 300, 1}},
        {0, 301, 0, 1, 1, 1, {1, 128, 300, 1}},
        {1, 0, 0, 1, 1, 1, {1, 1, 1, 1}},  // a frame depth of one is kept
    };
    for (const Case& c : cases) {
        eptest::TbaRecord r("/nowhere", c.depth, 0, c.ruleno);
        // The alarm limit has three sources in two different records, so each case sets all three
        // to show which one wins.
        r.cap.max_alarmno = c.alarmno;
        r.cap.max_od_objno = c.od;
        r.base.max_obj_num = c.obj;
        // The batch size is read from the second device word of the platform record, not from the
        // capability record that holds the alarm limits.
        r.plat.device[1] = static_cast<uint32_t>(c.batch);
        EventPluginCap cap{};
        ASSERT_EQ(0, plugin_utils_update_cap(&cap, &r.tba));
        EXPECT_EQ(0, std::memcmp(&c.want, &cap, sizeof cap)) << c.depth << " " << c.alarmno;
    }
    EXPECT_EQ(-15, plugin_utils_update_cap(nullptr, nullptr));
    eptest::TbaRecord noPlatform("/nowhere", 1, 0, 1);
    // The batch size lies behind this pointer, so without a platform record the call refuses with
    // -15 instead of filling in part of the limits.
    noPlatform.base.platform_config_ptr = nullptr;
    EventPluginCap cap{};
    EXPECT_EQ(-15, plugin_utils_update_cap(&cap, &noPlatform.tba));
}

// Owns a queue for the length of a test. The tests declare it after the memory block, so it is
// destroyed first, and the queue is gone before the memory of the records queued in it is
// released.
struct Queue {
    ZVIVS_SDK_Osa_QueHndl q = nullptr;
    explicit Queue(uint32_t n) {
        ZVIVS_SDK_Osa_QueAttr a{};
        a.capacity = n;
        // EXPECT is used because the ASSERT macros return from the function on failure, which a
        // constructor does not allow.
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QueCreate(&q, &a));
    }
    ~Queue() { ZVIVS_SDK_Osa_QueDelete(q); }
};

TEST(EventPool, carvingUsesExactlyWhatSizingComputedAndWiresEveryRecord) {
    const int32_t Q = 3, A = 5, R = 2;
    // The sizing call adds to the value it is given, and its padding depends on where that value
    // starts. The cursor below therefore starts at an aligned base plus 7: both have the same
    // remainder by 32, so sizing and carving insert the same padding.
    uint64_t size = 7;  // a running size that does not start aligned
    ASSERT_EQ(0, plugin_utils_zvpipe_event_calc(Q, A, R, &size));
    // The vector's own address may not be 32-byte aligned. Rounding it up costs at most 31 bytes,
    // which the 64 spare ones cover.
    std::vector<uint8_t> block(size + 64, 0);
    const uint64_t start = reinterpret_cast<uintptr_t>(block.data());
    const uint64_t base = (start + 31) & ~uint64_t(31);
    uint64_t cursor = base + 7;
    Queue q(Q);
    zvpipe_event_t* ev = nullptr;
    ASSERT_EQ(0, plugin_utils_zvpipe_event_alloc(&ev, q.q, Q, A, R, &cursor));
    // Exact equality matters in both directions: a longer carve would run past the block, and a
    // shorter one would mean that the two calls disagree on the layout.
    EXPECT_EQ(size - 7, cursor - (base + 7));
    // Carving also puts the records into the queue, so all three are available as soon as the call
    // returns.
    EXPECT_EQ(uint32_t(Q), ZVIVS_SDK_Osa_QueGetCount(q.q));
    const uint8_t* lo = block.data();
    const uint8_t* hi = block.data() + block.size();
    // Compares addresses only and reads nothing, so a misplaced pointer fails the check before
    // anything behind it is touched.
    auto inside = [&](const void* p, size_t n) {
        return static_cast<const uint8_t*>(p) >= lo && static_cast<const uint8_t*>(p) + n <= hi;
    };
    for (int32_t i = 0; i < Q; ++i) {
        EXPECT_EQ(128u, ev[i].byte_size);
        EXPECT_EQ(5, ev[i].kind);
        for (int32_t a = 0; a < A; ++a) {
            const zvivs_alert_info_t& al = ev[i].alert_info_ptr[a];
            ASSERT_TRUE(inside(&al, 312));
            ASSERT_TRUE(inside(al.rule, 224));
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(al.rule) % 32);
            ASSERT_TRUE(inside(al.obj_info[0], 216));
            // Each rule owns a block of 4128 bytes: base at 0, function record at 288, extension
            // at 800, extension entries at 1056, and the alert's own function record at 3616. The
            // gaps are the limits for copying: 288 bytes hold the longest base of 268, 512 bytes
            // hold the longest function record, and the 2560 bytes from 1056 to 3616 hold ten
            // entries of 256.
            const auto* block0 = static_cast<const uint8_t*>(al.rule[0].base_info);
            EXPECT_EQ(block0 + 288, al.rule[0].function_info_ptr[0]);
            EXPECT_EQ(block0 + 3616, al.function_info_ptr[0]);
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(al.rule[0].function_info_ext), block0 + 800);
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(al.rule[0].function_info_ext->db_info),
                      block0 + 1056);
            EXPECT_EQ(static_cast<const uint8_t*>(al.rule[1].base_info), block0 + 4128);
            // With five alarms and two rules, only alerts 0 and 1 get extended objects, five each.
            // The others must hold a null pointer, so code that walks extended objects has to test
            // for it first.
            if (a < R) {
                for (int32_t k = 0; k < A; ++k) ASSERT_TRUE(inside(al.obj_info_ext[k], 216));
            } else {
                EXPECT_EQ(nullptr, al.obj_info_ext);
            }
        }
    }
    EXPECT_EQ(-15, plugin_utils_alert_out_calc(0, R, &size));
    EXPECT_EQ(-15, plugin_utils_zvpipe_event_calc(Q, 0, R, &size));
}

TEST(EventPool, withFewerAlarmsThanRulesEveryAlertHasItsExtendedObjectsAndNothingMore) {
    // One extended-object array per alert up to the rule count: with fewer alarm slots than
    // rules there are only as many alerts as alarm slots to give one to.
    struct Case {
        int32_t Q, A, R;
    } cases[] = {{2, 2, 5}, {1, 1, 16}, {1, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Q << " " << c.A << " " << c.R);
        uint64_t size = 0;
        ASSERT_EQ(0, plugin_utils_zvpipe_event_calc(c.Q, c.A, c.R, &size));
        std::vector<uint8_t> block(size + 64, 0);
        const uint64_t base = (reinterpret_cast<uintptr_t>(block.data()) + 31) & ~uint64_t(31);
        uint64_t cursor = base;
        Queue q(static_cast<uint32_t>(c.Q));
        zvpipe_event_t* ev = nullptr;
        ASSERT_EQ(0, plugin_utils_zvpipe_event_alloc(&ev, q.q, c.Q, c.A, c.R, &cursor));
        EXPECT_EQ(size, cursor - base);
        // Per alert: its record, its rule slots and blocks and its object, each run aligned;
        // then per alert below the rule count its pointer array and objects.
        uint64_t want = 128ull * c.Q;
        for (int32_t i = 0; i < c.Q; ++i) {
            // The event records lie together at the front. Everything else belonging to one event
            // follows as a group, so the second event's alerts start behind the first event's
            // extended objects.
            want = ((want + 31) & ~31ull) + 312ull * c.A;
            for (int32_t a = 0; a < c.A; ++a)
                want = ((want + 31) & ~31ull) + (224ull + 4128ull) * c.R + 216;
            // The smaller of the two counts decides: two alarms with five rules give two pointer
            // arrays, not five. Sizing and carving must use the same bound, or the cursor would no
            // longer end at the computed size.
            for (int32_t a = 0; a < std::min(c.A, c.R); ++a) {
                want = ((want + 31) & ~31ull) + 8ull * c.A;
                for (int32_t k = 0; k < c.A; ++k) want = ((want + 31) & ~31ull) + 216;
            }
        }
        EXPECT_EQ(want, size);
        for (int32_t i = 0; i < c.Q; ++i)
            for (int32_t a = 0; a < c.A; ++a) {
                const zvivs_alert_info_t& al = ev[i].alert_info_ptr[a];
                // In all three cases the alarm count does not exceed the rule count, so no alert
                // may be left without its array here.
                ASSERT_NE(nullptr, al.obj_info_ext);
                for (int32_t k = 0; k < c.A; ++k) {
                    const auto* o = reinterpret_cast<const uint8_t*>(al.obj_info_ext[k]);
                    EXPECT_TRUE(o >= block.data() && o + 216 <= block.data() + block.size());
                    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(o) % 32);
                }
            }
    }
}

TEST(ClipBuffers, headersPointAtTheirEntriesAndFeatureBuffersAreAligned) {
    uint64_t in_size = 0, out_size = 0;
    ASSERT_EQ(0, plugin_utils_clip_imageinput_calc(3, &in_size));
    ASSERT_EQ(0, plugin_utils_clip_output_calc(3, 40, &out_size));
    // The spare 64 bytes cover two alignments of at most 31 bytes each: one for the vector's start
    // and one between the input and the output area.
    std::vector<uint8_t> block(in_size + out_size + 64);
    uint64_t cursor = (reinterpret_cast<uintptr_t>(block.data()) + 31) & ~uint64_t(31);
    const uint64_t begin = cursor;
    void* in = nullptr;
    void* out = nullptr;
    ASSERT_EQ(0, plugin_utils_clip_imageinput_alloc(&in, 3, &cursor));
    EXPECT_EQ(in_size, cursor - begin);
    // The second 64-bit word of the header holds the address of the entry array, which begins
    // directly behind the 128-byte header.
    EXPECT_EQ(reinterpret_cast<uint64_t>(in) + 128, static_cast<uint64_t*>(in)[1]);
    const uint64_t mid = cursor;
    ASSERT_EQ(0, plugin_utils_clip_output_alloc(&out, 3, 40, &cursor));
    // The output area was sized from 0, that is from an aligned start, but the cursor may stand
    // unaligned after the input area. The distance is therefore measured from the rounded-up
    // position, not from mid.
    EXPECT_EQ(out_size, cursor - ((mid + 31) & ~uint64_t(31)));
    const uint64_t entries = static_cast<uint64_t*>(out)[1];
    for (int k = 0; k < 3; ++k) {
        // Entries are 128 bytes apart and keep the address of their feature buffer at byte 32.
        // Each buffer must be aligned and must start behind the whole entry array.
        const uint64_t feat = *reinterpret_cast<uint64_t*>(entries + 128 * k + 32);
        EXPECT_EQ(0u, feat % 32);
        EXPECT_GE(feat, entries + 3 * 128);
    }
    EXPECT_EQ(-15, plugin_utils_clip_imageinput_calc(0, &in_size));
    EXPECT_EQ(-15, plugin_utils_clip_output_alloc(&out, 0, 40, &cursor));
}

// The destination differs from the source in id, function type and rule type, so matching values
// afterwards can only come from the copy. Its pointers to base and extension must stay its own:
// taking the source's would tie two records to one storage.
TEST(RuleCopy, copiesScalarsExtensionBaseAndFunctionIntoTheDestinationsOwnStorage) {
    Rule src(42, 65538, 1);
    src.rule.function_info_ext = &src.ext;
    src.ext.db_num = 2;
    src.db[0].db_id = 11;
    src.db[1].db_thresh = 70;
    // Every word of an entry after its size word, the whole 8-byte value included.
    src.db[1].word4 = 7;
    src.db[1].db_type = 3;
    src.db[1].db_objtype = 5;
    src.db[1].word24 = 0x0123456789abcdefLL;
    // Beyond what is copied: the bytes behind an entry's first 32 and the entry behind the count.
    static_assert(sizeof(zvivs_rule_func_ext_db_t) > 32, "an entry is longer than its head");
    // Puts a mark just behind the copied part of an entry. It must not arrive, so the
    // destination's byte 32 is still 0 at the end, although the entry reports a size of 256.
    reinterpret_cast<uint8_t*>(&src.db[1])[32] = 0x5a;
    // With db_num at 2 this third entry is not part of the list, so its id of 99 must not reach
    // the destination.
    src.db[2].db_id = 99;
    src.rule.rule_en = 0;  // a switched-off rule stays off
    src.rule.function_nr = 3;
    src.rule.alarm_pos = 2;
    src.rule.camera_id = 6;
    Rule dst(0, 65537, 0);
    dst.rule.function_info_ext = &dst.ext;
    void* own_base = dst.rule.base_info;
    ASSERT_EQ(0, plugin_utils_copy_rule(&dst.rule, &src.rule));
    EXPECT_EQ(42u, dst.rule.rule_id);
    EXPECT_EQ(9u, dst.rule.word104);
    EXPECT_EQ(src.rule.byte_size, dst.rule.byte_size);
    EXPECT_EQ(1u, dst.rule.type);
    EXPECT_EQ(src.rule.rule_en, dst.rule.rule_en);
    EXPECT_EQ(src.rule.function_nr, dst.rule.function_nr);
    EXPECT_EQ(src.rule.alarm_pos, dst.rule.alarm_pos);
    EXPECT_EQ(src.rule.camera_id, dst.rule.camera_id);
    EXPECT_EQ(own_base, dst.rule.base_info);
    EXPECT_EQ(0, std::memcmp(&dst.base, &src.base, 160));
    // 308 bytes is the length for the source's type 65538. The destination was built as 65537,
    // whose length is 292, so the source's type has to select the length.
    EXPECT_EQ(0, std::memcmp(dst.func, src.func, 308));
    EXPECT_EQ(&dst.ext, dst.rule.function_info_ext);
    EXPECT_EQ(2, dst.ext.db_num);
    EXPECT_EQ(11, dst.db[0].db_id);
    EXPECT_EQ(0x0123456789abcdefLL, dst.db[1].word24);
    EXPECT_EQ(7u, dst.db[1].word4);
    EXPECT_EQ(3, dst.db[1].db_type);
    EXPECT_EQ(70, dst.db[1].db_thresh);
    EXPECT_EQ(5, dst.db[1].db_objtype);
    EXPECT_EQ(256u, dst.db[1].byte_size);
    EXPECT_EQ(0, reinterpret_cast<const uint8_t*>(&dst.db[1])[32]);
    EXPECT_EQ(0, dst.db[2].db_id);

    // A destination without an extension takes the source's.
    Rule bare(0);
    ASSERT_EQ(0, plugin_utils_copy_rule(&bare.rule, &src.rule));
    EXPECT_EQ(&src.ext, bare.rule.function_info_ext);
}

// The refusals come at different stages. A rule type without a base length gives -8, an unknown
// function type -7, and a null function record or too many extension entries -15. Nothing is
// rolled back: after the -8 the destination already carries the new id and extension, so a caller
// must not treat a failed copy as unchanged.
TEST(RuleCopy, refusesWhatThePoolCannotHold) {
    {  // TRAFFIC bases are not copied; the scalars and the extension already are.
        Rule src(5, 65538, 2);
        src.rule.function_info_ext = &src.ext;
        src.ext.db_num = 1;
        Rule dst(0);
        dst.rule.function_info_ext = &dst.ext;
        EXPECT_EQ(-8, plugin_utils_copy_rule(&dst.rule, &src.rule));
        EXPECT_EQ(5u, dst.rule.rule_id);
        EXPECT_EQ(1, dst.ext.db_num);
    }
    {
        Rule src(5, 12345, 1);
        Rule dst(0);
        EXPECT_EQ(-7, plugin_utils_copy_rule(&dst.rule, &src.rule));
    }
    {
        Rule src(5);
        src.rule.function_info_ext = &src.ext;
        // One more than the ten entries a rule's block has room for. The count is refused as a
        // whole, not cut to ten.
        src.ext.db_num = 11;
        Rule dst(0);
        dst.rule.function_info_ext = &dst.ext;
        EXPECT_EQ(-15, plugin_utils_copy_rule(&dst.rule, &src.rule));
    }
    {
        Rule src(5);
        src.rule.function_info_ptr[0] = nullptr;
        Rule dst(0);
        EXPECT_EQ(-15, plugin_utils_copy_rule(&dst.rule, &src.rule));
    }
    Rule fence(1, 65547, 3);
    uint8_t big[268];
    for (int i = 0; i < 268; ++i) big[i] = static_cast<uint8_t>(i);
    fence.rule.base_info = big;
    uint8_t out[300] = {};
    EXPECT_EQ(0, plugin_utils_copy_base(out, big, 3));
    EXPECT_EQ(0, std::memcmp(out, big, 268));
    // The buffer is longer than the fence base of 268 bytes, and the first byte behind that length
    // must still be 0.
    EXPECT_EQ(0, out[268]);
}

// This function record holds pointers, so a plain byte copy would share the source's buffers. The
// copy allocates its own and marks the record with copy_marker. A later copy onto a marked record
// keeps the buffers for which the source has nothing to offer, and release frees them and clears
// the pointers and the marker.
TEST(RuleCopy, vlmFunctionGetsOwnedZeroTerminatedCopiesAndKeepsWhatTheSourceLacks) {
    char text[] = "helloXYZ";
    zvivs_iaa_size_filter_t filter{};
    filter.mode = 3;
    uint8_t entries[128];
    std::memset(entries, 0xab, sizeof entries);
    zvivs_iaa_vlm_func_t src{};
    src.word[1] = static_cast<int32_t>(ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE);
    // The length of the text, which need not be terminated in the source. From "helloXYZ" the
    // first five characters are taken and a zero is added, giving "hello".
    src.word[7] = 5;
    src.alarm_rule = text;
    src.size_filter = &filter;
    src.ext_entries = entries;
    // Entries are 64 bytes each, so two of them account for the 128 bytes compared below.
    src.entry_num = 2;
    src.sub_func_type = 6;
    // Starts zeroed, so the first copy finds no marker and no earlier buffers.
    zvivs_iaa_vlm_func_t dst{};
    // Enters through the general copy, which picks the pointer-aware path by the function type.
    // The second copy further down calls that path directly.
    ASSERT_EQ(0, plugin_utils_copy_func(&dst, &src, ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE));
    ASSERT_NE(nullptr, dst.alarm_rule);
    EXPECT_NE(text, dst.alarm_rule);
    EXPECT_STREQ("hello", dst.alarm_rule);
    EXPECT_EQ(3, static_cast<zvivs_iaa_size_filter_t*>(dst.size_filter)->mode);
    EXPECT_EQ(0, std::memcmp(dst.ext_entries, entries, 128));
    EXPECT_EQ(EP_VLM_COPY_MARKER, dst.copy_marker);
    uint8_t* kept = dst.ext_entries;
    // A plain struct copy that shares the source's pointers. It gets no marker and is never
    // released, since the text, filter and entries behind it are local to the test.
    zvivs_iaa_vlm_func_t second = src;
    second.ext_entries = nullptr;
    second.entry_num = 0;
    second.alarm_rule = nullptr;
    second.size_filter = nullptr;
    char* old_text = dst.alarm_rule;
    void* old_filter = dst.size_filter;
    ASSERT_EQ(0, plugin_utils_copy_vlm_func(&dst, &second));
    EXPECT_EQ(kept, dst.ext_entries);
    // The pointers kept are still this record's own buffers: release frees them once.
    EXPECT_EQ(old_text, dst.alarm_rule);
    EXPECT_EQ(old_filter, dst.size_filter);
    plugin_utils_release_vlm_func(&dst);
    EXPECT_EQ(nullptr, dst.alarm_rule);
    EXPECT_EQ(nullptr, dst.ext_entries);
    EXPECT_EQ(0, dst.copy_marker);
}

// Each pair is an algorithm type and the public type expected for it. Small types without a
// mapping give 0, as with 6 or 500, and not the -999 passed along. 65536 and 65537 come back
// unchanged, and 0xFFFFFFFF becomes -1 when read as a signed number. The mapping cannot be
// reversed: 9 and 72 both give 88.
TEST(Conversions, algorithmTypesMapToPublicTypes) {
    const std::pair<uint32_t, int32_t> cases[] = {{0, 0},
                                                  {2, 2},
                                                  {3, 17},
                                                  {6, 0},
                                                  {9, 88},
                                                  {72, 88},
                                                  {194, 202},
                                                  {65536, 65536},
                                                  {65537, 65537},
                                                  {0xFFFFFFFFu, -1},
                                                  {500, 0},
                                                  // The whole table, and neighbours it leaves out.
                                                  {1, 1},
                                                  {4, 8},
                                                  {5, 161},
                                                  {7, 20},
                                                  {8, 21},
                                                  {10, 23},
                                                  {11, 27},
                                                  {12, 0},
                                                  {14, 24},
                                                  {15, 0},
                                                  {17, 29},
                                                  {18, 30},
                                                  {19, 31},
                                                  {20, 34},
                                                  {21, 0},
                                                  {22, 33},
                                                  {30, 44},
                                                  {36, 50},
                                                  {37, 63},
                                                  {38, 64},
                                                  {47, 73},
                                                  {55, 83},
                                                  {61, 56},
                                                  {86, 109},
                                                  {95, 116},
                                                  {148, 156},
                                                  {149, 157},
                                                  {193, 0},
                                                  {65535, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, base_conver_algtype_to_pubtype(c.first, -999)) << c.first;
}

// Coordinates are multiplied by 1024 and divided by the image size, dropping the fraction: at 1920
// by 1080, the corner (10, 10) becomes 5.33 and 9.48, so (5, 9). The right edge 1920 would give
// 1024 and is held at 1023, the last position in the frame, while a left or top edge of -5 is
// raised to 0.
TEST(Conversions, pixelRectanglesScaleIntoThe1024Frame) {
    struct Case {
        zvivs_rect_tag in;
        int32_t w, h;
        zvivs_rect_tag want;
    } cases[] = {
        {{{960, 540}, {1920, 1080}}, 1920, 1080, {{512, 512}, {1023, 1023}}},
        {{{-5, -5}, {10, 10}}, 1920, 1080, {{0, 0}, {5, 9}}},
        {{{0, 0}, {960, 540}}, 1920, 1080, {{0, 0}, {512, 512}}},
        // A left edge of one pixel stays 1; left and top are not limited above, right and bottom
        // not below.
        {{{1, 1}, {2000, 2000}}, 1024, 1024, {{1, 1}, {1023, 1023}}},
        {{{2000, 2000}, {-5, -5}}, 1024, 1024, {{2000, 2000}, {-5, -5}}},
    };
    for (const Case& c : cases) {
        zvivs_rect_tag out{};
        ASSERT_EQ(0, ImageRectConvertToRect1024(&out, &c.in, c.w, c.h));
        EXPECT_EQ(c.want.ul.x, out.ul.x);
        EXPECT_EQ(c.want.ul.y, out.ul.y);
        EXPECT_EQ(c.want.lr.x, out.lr.x);
        EXPECT_EQ(c.want.lr.y, out.lr.y);
    }
    zvivs_rect_tag out{};
    // A width of 0 leaves nothing to scale by, so it is refused with -15, just as a missing
    // destination is.
    EXPECT_EQ(-15, ImageRectConvertToRect1024(&out, &cases[0].in, 0, 1080));
    EXPECT_EQ(-15, ImageRectConvertToRect1024(nullptr, &cases[0].in, 10, 10));
}

// Creation looks the name up and answers null for one that is not registered, so callers must test
// the result. The object returned belongs to the caller, which is why the test deletes each one.
TEST(InstanceFactoryTest, createsRegisteredPluginsOnlyAndReplacesByName) {
    EXPECT_EQ(nullptr, InstanceFactory::CreateInstance("NoSuchPluginName"));
    EXPECT_EQ(nullptr, InstanceFactory::CreateInstance("YoloCommon"));
    // The built-in plugin classes are there from the library's load, before any operator exists.
    for (const char* name :
         {"TextAlarm", "MoreAccu", "MoreAccuTest", "RejudgeOd", "RejudgeOdClip", "RejudgeOc",
          "RejudgeOcClip", "RejudgeDoubleOcClip", "RejudgeClip", "RejudgeClipV2"}) {
        EventPlugin* p = InstanceFactory::CreateInstance(name);
        EXPECT_NE(nullptr, p) << name;
        delete p;
    }
    {
        // The registration lasts as long as this object. The braces end it before the last check,
        // which then expects the same name to be unknown again.
        eptest::ScopedRegistration reg("EpUtilsProbe", eptest::makeScripted);
        EventPlugin* p = InstanceFactory::CreateInstance("EpUtilsProbe");
        ASSERT_NE(nullptr, p);
        EXPECT_NE(nullptr, dynamic_cast<ScriptedPlugin*>(p));
        delete p;
        // Registering a name that is already taken is accepted and answers with a creator
        // function, here the same one in both roles.
        EXPECT_EQ(&eptest::makeScripted,
                  InstanceFactory::Register("EpUtilsProbe", eptest::makeScripted));
    }
    EXPECT_EQ(nullptr, InstanceFactory::CreateInstance("EpUtilsProbe"));
}

}  // namespace

namespace {

// Every function type copies exactly its own bytes, and nothing past them; an unknown type fails.
TEST(RuleCopy, eachFunctionTypeCopiesItsOwnLength) {
    const std::pair<uint32_t, size_t> types[] = {
        {65537, 292}, {65538, 308}, {65539, 296}, {65540, 184}, {65541, 308}, {65542, 272},
        {65543, 164}, {65547, 292}, {65561, 128}, {65562, 256}, {65569, 256}, {65570, 256},
        {65571, 256}, {65572, 256}, {65573, 256}, {65574, 256}, {65575, 256}, {65576, 256},
        {65577, 256}, {65589, 256}, {65609, 320}, {65610, 128}, {65625, 256}, {65632, 256},
        {65639, 256}, {65640, 256}, {65652, 256}, {65656, 256}, {65681, 512}};
    std::vector<uint8_t> src(600), dst(600);
    // The pattern is chosen so that it differs from the fill value 0xEE at each tested length: it
    // equals 0xEE only at positions 107 and 363. One byte copied too many would therefore show.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 1);
    for (const auto& t : types) {
        SCOPED_TRACE(t.first);
        std::fill(dst.begin(), dst.end(), 0xEE);
        ASSERT_EQ(0, plugin_utils_copy_func(dst.data(), src.data(), t.first));
        EXPECT_EQ(0, std::memcmp(dst.data(), src.data(), t.second));
        // The guard byte directly behind the copied length. The longest type takes 512 bytes, so
        // this index stays inside the 600-byte buffer.
        EXPECT_EQ(0xEE, dst[t.second]);
    }
    EXPECT_EQ(-7, plugin_utils_copy_func(dst.data(), src.data(), 65544));
    EXPECT_EQ(-15, plugin_utils_copy_func(nullptr, src.data(), 65537));
    EXPECT_EQ(-15, plugin_utils_copy_func(dst.data(), nullptr, 65537));
}

// A rule base copies 160 bytes for a line or a region and 268 for a fence, nothing past them; any
// other rule type copies nothing.
TEST(RuleCopy, eachRuleTypeCopiesItsOwnBaseLength) {
    const std::pair<int32_t, size_t> types[] = {{0, 160}, {1, 160}, {3, 268}};
    std::vector<uint8_t> src(300), dst(300);
    // Here the pattern equals 0xEE only at position 47, so a byte copied past 160 or 268 would
    // change the guard byte.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 5 + 3);
    for (const auto& t : types) {
        SCOPED_TRACE(t.first);
        std::fill(dst.begin(), dst.end(), 0xEE);
        ASSERT_EQ(0, plugin_utils_copy_base(dst.data(), src.data(), t.first));
        EXPECT_EQ(0, std::memcmp(dst.data(), src.data(), t.second));
        EXPECT_EQ(0xEE, dst[t.second]);
    }
    for (int32_t other : {2, 4, -1}) {
        std::fill(dst.begin(), dst.end(), 0xEE);
        EXPECT_EQ(-8, plugin_utils_copy_base(dst.data(), src.data(), other));
        // The source starts with 3, so even a single copied byte would show. The check proves that
        // the type is judged before any writing begins.
        EXPECT_EQ(0xEE, dst[0]);
    }
    EXPECT_EQ(-15, plugin_utils_copy_base(nullptr, src.data(), 1));
    EXPECT_EQ(-15, plugin_utils_copy_base(dst.data(), nullptr, 1));
}

// The extension copy writes its header and entries into the destination's own list and answers 0.
TEST(RuleCopy, extensionEntriesGoIntoTheDestinationsOwnList) {
    Rule src(1), dst(2);
    src.ext.word4 = 77;
    src.ext.db_num = 3;
    // A size that must not be carried over: the destination's entry has to report 256 whatever the
    // source says.
    src.db[2].byte_size = 9;
    src.db[2].db_id = 5;
    src.db[2].db_thresh = 60;
    // Remembered before the copy, because taking the source's list pointer would give the same
    // entry values and be visible only as a changed address.
    const zvivs_rule_func_ext_db_t* own = dst.ext.db_info;
    EXPECT_EQ(0, plugin_utils_copy_func_ext(&dst.ext, &src.ext));
    EXPECT_EQ(own, dst.ext.db_info);
    EXPECT_EQ(256u, dst.ext.byte_size);
    EXPECT_EQ(77u, dst.ext.word4);
    EXPECT_EQ(3, dst.ext.db_num);
    EXPECT_EQ(256u, dst.db[2].byte_size);
    EXPECT_EQ(5, dst.db[2].db_id);
    EXPECT_EQ(60, dst.db[2].db_thresh);
}

}  // namespace

namespace {

// Rounds up to a multiple of 32 and leaves multiples as they are: 32 stays 32, 33 becomes 64.
uint64_t up32(uint64_t p) {
    return (p + 31) & ~uint64_t(31);
}

// Where each piece of one event record lands, walked from the record's aligned start: every
// alert's slots, blocks and object in turn, then the extended objects in their own order.
TEST(EventPool, everyPieceOfAnEventRecordSitsAtItsOwnOffset) {
    const int32_t A = 3, R = 9;  // more rules than the alert's eight function pointers
    uint64_t size = 0;
    ASSERT_EQ(0, plugin_utils_zvpipe_event_calc(1, A, R, &size));
    std::vector<uint8_t> block(size + 64, 0);
    const uint64_t base = up32(reinterpret_cast<uintptr_t>(block.data()));
    uint64_t cursor = base;
    Queue q(1);
    zvpipe_event_t* ev = nullptr;
    ASSERT_EQ(0, plugin_utils_zvpipe_event_alloc(&ev, q.q, 1, A, R, &cursor));
    ASSERT_EQ(base, reinterpret_cast<uintptr_t>(ev));
    auto addr = [](const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); };
    // Counted from the base, the alerts start at 128 and end at 1064, so the first alert's rule
    // slots start at 1088. Its nine blocks follow at 3104, its object at 40256, and the second
    // alert's slots at 40480.
    uint64_t c = up32(base + 128);
    const zvivs_alert_info_t* alerts = ev->alert_info_ptr;
    ASSERT_EQ(c, addr(alerts));
    c += 312ull * A;
    for (int32_t a = 0; a < A; ++a) {
        SCOPED_TRACE(a);
        c = up32(c);
        const zvivs_alert_info_t& al = alerts[a];
        ASSERT_EQ(c, addr(al.rule));
        c += 224ull * R;
        // Blocks follow the slots without rounding, because 224 and 4128 are both multiples of 32
        // and the position stays aligned by itself.
        for (int32_t k = 0; k < R; ++k) {
            EXPECT_EQ(c + 4128ull * k, addr(al.rule[k].base_info)) << k;
            // The ninth rule has a full block, but the alert has no pointer for it. Reading index
            // 8 here would go past the pointer array.
            if (k < 8) {
                EXPECT_EQ(c + 4128ull * k + 3616, addr(al.function_info_ptr[k])) << k;
            }
        }
        c += 4128ull * R;
        EXPECT_EQ(c, addr(al.obj_info[0]));
        c += 216;
    }
    for (int32_t a = 0; a < std::min(A, R); ++a) {
        SCOPED_TRACE(a);
        c = up32(c);
        ASSERT_EQ(c, addr(alerts[a].obj_info_ext));
        c += 8ull * A;
        for (int32_t k = 0; k < A; ++k) {
            // An object takes 216 bytes and the next starts on a boundary, so they lie 224 apart.
            // The pointer array of 24 bytes is padded to 32 in the same way.
            c = up32(c);
            EXPECT_EQ(c, addr(alerts[a].obj_info_ext[k])) << k;
            c += 216;
        }
    }
    // The end is not rounded up, so whoever carves next from this cursor has to align it first.
    EXPECT_EQ(c, cursor);
    // One event record's alerts carved alone: the same layout, answered with 0.
    std::vector<uint8_t> alone(size + 64, 0);
    const uint64_t start = up32(reinterpret_cast<uintptr_t>(alone.data()));
    uint64_t alertsAt = start, alertsSize = 0;
    zvivs_alert_info_t* carved = nullptr;
    ASSERT_EQ(0, plugin_utils_alert_out_calc(A, R, &alertsSize));
    EXPECT_EQ(0, plugin_utils_alert_out_alloc(&carved, A, R, &alertsAt));
    EXPECT_EQ(start, reinterpret_cast<uintptr_t>(carved));
    EXPECT_EQ(alertsSize, alertsAt - start);
    // A count that is not positive sizes and carves nothing.
    zvivs_alert_info_t* none = nullptr;
    // The refused calls below must leave the cursor, the size and the output pointer alone, so a
    // caller can go on using them after an error.
    uint64_t at = base;
    uint64_t unchanged = 3;
    EXPECT_EQ(-15, plugin_utils_alert_out_calc(A, 0, &unchanged));
    EXPECT_EQ(3u, unchanged);
    EXPECT_EQ(-15, plugin_utils_alert_out_alloc(&none, A, 0, &at));
    EXPECT_EQ(-15, plugin_utils_alert_out_alloc(&none, 0, R, &at));
    EXPECT_EQ(-15, plugin_utils_zvpipe_event_alloc(&ev, q.q, 0, A, R, &at));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(base, at);
}

// The feature buffers follow the entry array in entry order, each on the next 32-byte boundary.
TEST(ClipBuffers, featureBuffersFollowTheEntriesInOrder) {
    const int32_t N = 3, D = 40;
    std::vector<uint8_t> block(2048, 0);
    const uint64_t base = up32(reinterpret_cast<uintptr_t>(block.data()));
    // One byte past a boundary forces the carve to align first: the header must land at base plus
    // 32, not where the cursor stood.
    uint64_t cursor = base + 1;
    void* out = nullptr;
    ASSERT_EQ(0, plugin_utils_clip_output_alloc(&out, N, D, &cursor));
    const uint64_t header = base + 32;
    EXPECT_EQ(header, reinterpret_cast<uintptr_t>(out));
    const uint64_t entries = header + 128;
    EXPECT_EQ(entries, static_cast<uint64_t*>(out)[1]);
    // From the base, the entries start at 160 and the feature buffers at 544, 608 and 672. Each
    // takes 40 bytes and is padded to the next boundary, except the last, so the cursor ends at
    // 712.
    uint64_t c = entries + 128ull * N;
    for (int32_t k = 0; k < N; ++k) {
        c = up32(c);
        EXPECT_EQ(c, *reinterpret_cast<uint64_t*>(entries + 128ull * k + 32)) << k;
        c += D;
    }
    EXPECT_EQ(c, cursor);
    // Without feature bytes the entries get no room of their own, sized and carved alike.
    uint64_t bare = 0;
    ASSERT_EQ(0, plugin_utils_clip_output_calc(N, 0, &bare));
    uint64_t bareAt = base;
    ASSERT_EQ(0, plugin_utils_clip_output_alloc(&out, N, 0, &bareAt));
    EXPECT_EQ(bare, bareAt - base);
    // With three entries this is 512 bytes: the header and the entry array, with no padding
    // between or behind them.
    EXPECT_EQ(128u + 128u * N, bare);
    // A count that is not positive sizes and carves nothing.
    uint64_t size = 5;
    void* none = nullptr;
    uint64_t at = base;
    EXPECT_EQ(-15, plugin_utils_clip_output_calc(0, D, &size));
    EXPECT_EQ(-15, plugin_utils_clip_imageinput_calc(-1, &size));
    EXPECT_EQ(-15, plugin_utils_clip_imageinput_alloc(&none, 0, &at));
    EXPECT_EQ(-15, plugin_utils_clip_output_alloc(&none, -1, D, &at));
    EXPECT_EQ(5u, size);
    EXPECT_EQ(base, at);
    EXPECT_EQ(nullptr, none);
}

// The copy carries every word of the record and the whole size filter, not only its first fields;
// entries without a count are not copied and the destination keeps its own.
TEST(RuleCopy, vlmFunctionCarriesEveryWordTheWholeFilterAndTheCounts) {
    char text[] = "abc";
    zvivs_iaa_size_filter_t filter{};
    auto* fb = reinterpret_cast<uint8_t*>(&filter);
    // Gives the filter bytes distinct nonzero values, so a copy that stops after the first fields
    // cannot pass the comparison over 140 bytes.
    for (size_t i = 0; i < sizeof filter; ++i) fb[i] = static_cast<uint8_t>(i + 1);
    uint8_t entries[64];
    std::memset(entries, 0x3c, sizeof entries);
    zvivs_iaa_vlm_func_t src{};
    // Words 1 and 7 are overwritten just below, since the copy reads them as the function type and
    // the text length. The other six keep their running numbers.
    for (int i = 0; i < 8; ++i) src.word[i] = 100 + i;
    src.word[1] = static_cast<int32_t>(ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE);
    src.word[7] = 3;
    src.alarm_rule = text;
    src.size_filter = &filter;
    src.ext_entries = entries;
    src.entry_num = 1;
    src.sub_func_type = 7;
    zvivs_iaa_vlm_func_t dst{};
    ASSERT_EQ(0, plugin_utils_copy_vlm_func(&dst, &src));
    EXPECT_EQ(0, std::memcmp(dst.word, src.word, sizeof src.word));
    ASSERT_NE(nullptr, dst.size_filter);
    EXPECT_NE(static_cast<void*>(&filter), dst.size_filter);
    EXPECT_EQ(0, std::memcmp(dst.size_filter, &filter, 140));
    EXPECT_EQ(1, dst.entry_num);
    EXPECT_EQ(7, dst.sub_func_type);
    uint8_t* own = dst.ext_entries;
    ASSERT_NE(nullptr, own);

    // The entry pointer is still set and only the count is 0, so this shows that the count alone
    // decides whether entries are copied.
    zvivs_iaa_vlm_func_t countless = src;
    countless.entry_num = 0;
    countless.sub_func_type = 2;
    countless.alarm_rule = nullptr;
    countless.size_filter = nullptr;
    ASSERT_EQ(0, plugin_utils_copy_vlm_func(&dst, &countless));
    EXPECT_EQ(own, dst.ext_entries);
    // The count follows the source even though the old buffer is kept, so afterwards a non-null
    // ext_entries does not mean that there are entries to read.
    EXPECT_EQ(0, dst.entry_num);
    EXPECT_EQ(2, dst.sub_func_type);
    plugin_utils_release_vlm_func(&dst);
}

}  // namespace
