// Rule copies by block kind, extensions, alarm status, size-filter places, storage sizes, names.
#include <cstring>
#include <utility>
#include <vector>

#include "plugins/ivs/behaviour/engine/base/base_rule.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

namespace {

// A rule copy with its own blocks, as the engine's storage gives it.
struct Copy {
    // Zeroes the rule and both buffers, so a byte still zero after a copy shows that the copy did
    // not reach it. The two pointers lead into this same object: duplicating a Copy would leave
    // the duplicate's rule writing into the first one's buffers. function_info_ext stays null,
    // which the extension test relies on.
    Copy() {
        std::memset(&rule, 0, sizeof rule);
        std::memset(base, 0, sizeof base);
        std::memset(func, 0, sizeof func);
        rule.base_info = base;
        rule.function_info_ptr[0] = func;
    }
    zvivs_rule_cfg_t rule;
    // The longest geometry tested is 268 bytes, so 20 bytes remain behind it to show an overrun.
    uint8_t base[288];
    // Holds the longest function block, 512 bytes for type 0x10091.
    uint8_t func[512];
};

}  // namespace

// Copies a fence rule whose geometry and function block carry different fill bytes, so a mix-up of
// the two would show. After each range, the first byte behind it must still be zero.
TEST(BalgRule, fenceCopiesItsWholeGeometry) {
    zvivs_iaa_alert_fense_info_t fence;
    std::memset(&fence, 0x5A, sizeof fence);
    zvivs_funcfg_iaa_fense_through_t block;
    std::memset(&block, 0x33, sizeof block);
    // Set after the fill, which would otherwise overwrite it; the function copy is chosen by this
    // type.
    block.head.func_type = ZVIVS_IAA_FUNC_TYPE_FENSE_THROUGH_DETECTION;
    zvivs_rule_cfg_t src;
    std::memset(&src, 0, sizeof src);
    src.byte_size = 224;
    src.rule_id = 9;
    src.type = ZVIVS_RULE_TYPE_FENSE;
    src.rule_en = 1;
    src.function_nr = 1;
    src.alarm_pos = 4;
    src.camera_id = 3;
    // The scalars hold distinct values where they can, so a value landing in the wrong field fails
    // a check below.
    src.word104 = 77;
    src.base_info = &fence;
    src.function_info_ptr[0] = &block;
    Copy dst;
    ASSERT_EQ(0, base_rule_copy_rule_cfg(&dst.rule, &src, 0, nullptr));
    EXPECT_EQ(0, std::memcmp(dst.base, &fence, 268));
    // The first 268 bytes match the fence, and byte 268 still holds the zero from Copy's
    // constructor: the copy ends exactly there.
    EXPECT_EQ(0, dst.base[268]);
    EXPECT_EQ(0, std::memcmp(dst.func, &block, 292));
    EXPECT_EQ(0, dst.func[292]);
    // every scalar of the rule
    EXPECT_EQ(224u, dst.rule.byte_size);
    EXPECT_EQ(9u, dst.rule.rule_id);
    EXPECT_EQ(static_cast<uint32_t>(ZVIVS_RULE_TYPE_FENSE), dst.rule.type);
    EXPECT_EQ(1u, dst.rule.rule_en);
    EXPECT_EQ(1u, dst.rule.function_nr);
    EXPECT_EQ(4u, dst.rule.alarm_pos);
    EXPECT_EQ(3, dst.rule.camera_id);
    EXPECT_EQ(77u, dst.rule.word104);
    // The limits a caller sizes storage by: the longest geometry, the longest function block, and
    // the numeric-alarm area of one rule, which takes ten alarms.
    EXPECT_EQ(268, base_info_max_size());
    EXPECT_EQ(512, func_max_size());
    EXPECT_EQ(2560, rule_ext_ptr_size());
}

// Fixes the order inside the rule copy: scalars, then geometry, then function block. A failure
// part way leaves the earlier parts written, so a destination is not untouched after an error.
TEST(BalgRule, unknownRuleTypeStopsAfterTheScalars) {
    zvivs_alert_line_info_t line{};
    zvivs_funcfg_iaa_alert_line_t block;
    std::memset(&block, 0x44, sizeof block);
    block.head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
    zvivs_rule_cfg_t src;
    std::memset(&src, 0, sizeof src);
    src.rule_id = 5;
    // Type 2 has a name in the printer's table (TRAFFIC), yet the geometry copy does not accept
    // it: a printable type need not be a copyable one.
    src.type = 2;
    src.base_info = &line;
    src.function_info_ptr[0] = &block;
    Copy dst;
    EXPECT_EQ(-8, base_rule_copy_rule_cfg(&dst.rule, &src, 0, nullptr));
    // The id has already arrived although the call returned -8.
    EXPECT_EQ(5u, dst.rule.rule_id);
    EXPECT_EQ(0, dst.func[0]);  // the function block was not reached
    // With the type back at 0, a line, the geometry step passes and the missing function block is
    // what gets reported, as -15. function_nr is 0 here, so a zero count does not excuse a null
    // first pointer.
    src.function_info_ptr[0] = nullptr;
    src.type = 0;
    EXPECT_EQ(-15, base_rule_copy_rule_cfg(&dst.rule, &src, 0, nullptr));
    // This is a bare header with no block behind it, so the copy has to refuse the type before
    // reading further. An unknown function type gives -7, an unknown rule type -8.
    zvivs_iaa_func_head_t unknown{};
    unknown.func_type = 0x10011;
    EXPECT_EQ(-7, base_rule_copy_func(dst.func, &unknown, 0x10011, nullptr));
}

// The third argument of the rule copy chooses what happens to the extension. With 0, a destination
// without one takes the source's pointer; with 1, the content is copied into storage the
// destination already owns.
TEST(BalgRule, extensionsAreSharedOrDeepCopied) {
    // Twelve entries are two more than an extension's storage holds, which makes the deep copy
    // below cut the list.
    zvivs_rule_func_ext_db_t db[12];
    std::memset(db, 0, sizeof db);
    for (int i = 0; i < 12; ++i) {
        db[i].db_id = 100 + i;
        db[i].db_type = 2;
        db[i].db_thresh = 60 + i;
        db[i].db_objtype = 1;
        // Needs more than 32 bits, so a copy through a 32-bit value would lose the upper part.
        db[i].word24 = 0x1234567890ull + i;
        db[i].word4 = 700u + static_cast<uint32_t>(i);
    }
    zvivs_rule_func_ext_info_t ext{};
    ext.db_info = db;
    ext.db_num = 12;
    ext.word4 = 0x5151;
    zvivs_alert_line_info_t line{};
    zvivs_funcfg_iaa_alert_line_t block{};
    block.head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
    zvivs_rule_cfg_t src;
    std::memset(&src, 0, sizeof src);
    src.base_info = &line;
    src.function_info_ptr[0] = &block;
    src.function_info_ext = &ext;
    Copy shared;
    ASSERT_EQ(0, base_rule_copy_rule_cfg(&shared.rule, &src, 0, nullptr));
    // Same address, not equal content: the source extension must outlive a rule copied this way.
    EXPECT_EQ(&ext, shared.rule.function_info_ext);

    Copy deep;
    // One 256-byte head and ten 256-byte entries, 2816 bytes with no slack. The 0xEE fill makes a
    // field the copy skips differ from the expected value.
    std::vector<uint8_t> own(256 + 10 * 256, 0xEE);
    auto* mine = reinterpret_cast<zvivs_rule_func_ext_info_t*>(own.data());
    // The deep copy writes its entries through this pointer, so it has to be set before the call.
    mine->db_info = reinterpret_cast<zvivs_rule_func_ext_db_t*>(own.data() + 256);
    deep.rule.function_info_ext = mine;
    ASSERT_EQ(0, base_rule_copy_rule_cfg(&deep.rule, &src, 1, nullptr));
    EXPECT_EQ(mine, deep.rule.function_info_ext);
    EXPECT_EQ(10, mine->db_num);  // ten entries fit; nothing beyond them is written
    // Entry 9 is the last that fits: its id is 100 + 9 = 109, its threshold 60 + 9 = 69, and word4
    // is 700 + 9 = 709.
    EXPECT_EQ(109, mine->db_info[9].db_id);
    // The source entry's byte_size is 0, so the copy sets 256 itself instead of carrying the value
    // over. The head's byte_size below works the same way.
    EXPECT_EQ(256u, mine->db_info[9].byte_size);
    EXPECT_EQ(2, mine->db_info[9].db_type);
    EXPECT_EQ(69, mine->db_info[9].db_thresh);
    EXPECT_EQ(1, mine->db_info[9].db_objtype);
    EXPECT_EQ(0x1234567890ull + 9, mine->db_info[9].word24);
    EXPECT_EQ(709u, mine->db_info[9].word4);
    EXPECT_EQ(256u, mine->byte_size);
    EXPECT_EQ(0x5151u, mine->word4);

    // Without the flag a rule that has its own extension keeps it.
    Copy keeps;
    std::vector<uint8_t> kept(256 + 10 * 256, 0);
    auto* itsOwn = reinterpret_cast<zvivs_rule_func_ext_info_t*>(kept.data());
    keeps.rule.function_info_ext = itsOwn;
    ASSERT_EQ(0, base_rule_copy_rule_cfg(&keeps.rule, &src, 0, nullptr));
    // The flag 0 fills an empty extension pointer but does not replace one already set; replacing
    // it would lose the rule's own storage.
    EXPECT_EQ(itsOwn, keeps.rule.function_info_ext);

    zvivs_rule_cfg_t rules[2];
    std::memset(rules, 0, sizeof rules);
    // Both rules name the same storage for now; with a count of 0 the update succeeds without
    // needing to visit either.
    rules[0].function_info_ext = rules[1].function_info_ext = mine;
    EXPECT_EQ(0, base_rule_update_func_ext(rules, 0, &ext));
    // every rule of the array takes the extension
    std::vector<uint8_t> second(256 + 10 * 256, 0);
    auto* other = reinterpret_cast<zvivs_rule_func_ext_info_t*>(second.data());
    // The second rule gets storage apart from the first, so entries found here prove that the
    // update went on past rule 0.
    other->db_info = reinterpret_cast<zvivs_rule_func_ext_db_t*>(second.data() + 256);
    rules[1].function_info_ext = other;
    ASSERT_EQ(0, base_rule_update_func_ext(rules, 2, &ext));
    // The same limit of ten holds for the update: 12 entries in, 10 kept.
    EXPECT_EQ(10, other->db_num);
    EXPECT_EQ(100, other->db_info[0].db_id);
    // A null array with a non-zero count is refused with -15.
    EXPECT_EQ(-15, base_rule_update_func_ext(nullptr, 1, &ext));
    // Clearing sets the entry count, 10 after the update above, back to 0.
    EXPECT_EQ(0, balg_base_clear_func_ext(mine));
    EXPECT_EQ(0, mine->db_num);
}

// A numeric block refers to its alarms by pointer, so a plain byte copy would still lead to the
// source's array. The last argument decides: given an area, the alarms are copied there and the
// pointer is redirected; given null, the pointer is kept.
TEST(BalgRule, numericAlarmsGoToTheRuleArea) {
    zvivs_numeric_alarm_t alarms[3];
    std::memset(alarms, 0, sizeof alarms);
    alarms[2].alarm_level = 7;
    zvivs_funcfg_iaa_numeric_analysis_rule_t block;
    std::memset(&block, 0, sizeof block);
    block.func_type = ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE;
    block.p_numeric_alarm_nr = 3;
    block.p_numeric_alarm = alarms;
    // Left uninitialised: the values read from it below have to come from the copy.
    zvivs_funcfg_iaa_numeric_analysis_rule_t dst;
    std::vector<uint8_t> area(2560, 0);
    ASSERT_EQ(0, base_rule_copy_func(&dst, &block, block.func_type, area.data()));
    // The copied block points at the start of the area, not at the source's array.
    EXPECT_EQ(static_cast<void*>(area.data()), static_cast<void*>(dst.p_numeric_alarm));
    EXPECT_EQ(7, dst.p_numeric_alarm[2].alarm_level);
    ASSERT_EQ(0, base_rule_copy_func(&dst, &block, block.func_type, nullptr));
    // Without an area the copy shares the source's alarms, which must then live as long as the
    // copy is used.
    EXPECT_EQ(alarms, dst.p_numeric_alarm);
}

// Some function types have no stored status and answer with a fixed value. The second half looks
// up size filters, where null can mean either a known type without a filter or an unknown type;
// the log tells the two apart.
TEST(BalgRule, alarmStatusAndSizeFilterPlaces) {
    zvivs_funcfg_iaa_numeric_analysis_rule_t numeric{};
    numeric.func_type = ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE;
    uint32_t s = 0;
    ASSERT_EQ(0, base_rule_get_alarm_status(&numeric, numeric.func_type, &s));
    EXPECT_EQ(0x10u, s);
    // The same block gives 0x10 for its own type and 0x2 for 0x10016, so a non-zero type argument
    // counts for more than the type in the block's header.
    ASSERT_EQ(0, base_rule_get_alarm_status(&numeric, 0x10016, &s));
    EXPECT_EQ(0x2u, s);
    uint8_t rioter[164] = {};
    reinterpret_cast<zvivs_iaa_func_head_t*>(rioter)->func_type =
        ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION;
    reinterpret_cast<zvivs_iaa_func_head_t*>(rioter)->status = 5;
    // Returns 0 although nothing is stored: the word keeps its 5. Success here does not mean that
    // a later read gives 0x99.
    ASSERT_EQ(0, base_rule_set_alarm_status(rioter, ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION, 0x99));
    EXPECT_EQ(5u, reinterpret_cast<zvivs_iaa_func_head_t*>(rioter)->status);
    // The argument 0 names no function type, yet the answer is 0x400000, the value that the name
    // table further down lists as "rioter".
    ASSERT_EQ(0, base_rule_get_alarm_status(rioter, 0, &s));
    EXPECT_EQ(0x400000u, s);
    EXPECT_EQ(-15, base_rule_set_alarm_status(nullptr, 0, 1));

    // Capture starts here, so the check for an empty log concerns the filter lookup alone.
    balgtest::LogCapture log;
    uint8_t stall[128] = {};
    reinterpret_cast<zvivs_iaa_func_head_t*>(stall)->func_type =
        ZVIVS_IAA_FUNC_TYPE_STALL_DETECTION;
    // A stall block is a known type without a size filter: null and no message.
    EXPECT_EQ(nullptr, BALG_TBA_STRUCT_SIZE_FILTER(stall));
    EXPECT_TRUE(log.text().empty());
    // The same bytes under an unknown type give null as well, but with a message that names the
    // lookup.
    reinterpret_cast<zvivs_iaa_func_head_t*>(stall)->func_type = 0x10011;
    EXPECT_EQ(nullptr, BALG_TBA_STRUCT_SIZE_FILTER(stall));
    EXPECT_TRUE(log.has("BALG_TBA_STRUCT_SIZE_FILTER"));
    struct {
        uint32_t type;
        int offset;
    } places[] = {{0x10001, 24}, {0x1000B, 24}, {0x10049, 24}, {0x1001A, 28},
                  {0x10025, 28}, {0x10091, 20}, {0x10097, 16}};
    uint8_t block[512] = {};
    // The lookup takes its type from the block's header, so rewriting that one word is enough to
    // reuse the buffer. The pointer difference is the filter's byte offset.
    for (const auto& p : places) {
        reinterpret_cast<zvivs_iaa_func_head_t*>(block)->func_type = p.type;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(BALG_TBA_STRUCT_SIZE_FILTER(block)) - block, p.offset)
            << p.type;
    }
}

// Storage is laid out in two steps: a calc function gives the size, then the matching alloc places
// the pieces and moves the cursor along. The two must agree, or the alloc would run past the block
// its caller reserved.
TEST(BalgRule, storageSizesAndLayout) {
    size_t plain = 0, ext = 0, ptrs = 0, bak = 0;
    base_rule_cfg_calc(nullptr, 4, 0, &plain);
    base_rule_cfg_calc(nullptr, 4, 1, &ext);
    base_rule_rule_ext_ptr_calc(nullptr, 4, &ptrs);
    base_rule_func_ext_calc(nullptr, 10, &bak);
    // Per rule 224 bytes of rule and 800 of blocks, which is 288 for the geometry and 512 for the
    // function block.
    EXPECT_EQ(4u * (224 + 800), plain);
    // An extension adds 256 + 10 * 256 = 2816 bytes, and 800 + 2816 = 3616.
    EXPECT_EQ(4u * (224 + 3616), ext);
    EXPECT_EQ(32u + 4 * 2560, ptrs);  // the pointers, then the areas
    EXPECT_EQ(256u + 2560, bak);
    // The vector's data need not start on a 32-byte boundary; the 64 spare bytes give the alloc
    // room to round its start up.
    std::vector<uint8_t> block(ext + 64);
    uint8_t* cursor = block.data();
    zvivs_rule_cfg_t* rules = nullptr;
    base_rule_cfg_alloc(&rules, 4, 1, &cursor);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(rules) % 32);
    // The function block begins 288 bytes after the geometry: the 268 bytes of the longest
    // geometry, rounded up to a multiple of 32.
    EXPECT_EQ(static_cast<uint8_t*>(rules[0].function_info_ptr[0]) -
                  static_cast<uint8_t*>(rules[0].base_info),
              288);
    // The entries follow directly after the extension's 256-byte head.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(rules[0].function_info_ext->db_info) -
                  reinterpret_cast<uint8_t*>(rules[0].function_info_ext),
              256);
    // The cursor stands behind the last piece taken, so this shows that the calculated size plus
    // the spare bytes was enough.
    EXPECT_LE(cursor, block.data() + block.size());
}

// A pointer array that does not end on a 32-byte boundary: every numeric-alarm area still starts on
// one, and the calc reserves what the alloc takes.
TEST(BalgRule, numericAlarmAreasStartOnTheirBoundaryAfterAShortPointerArray) {
    // One or three 8-byte pointers take 8 or 24 bytes, so both need padding up to 32; the four
    // pointers of the test above fill 32 exactly and would not show it.
    for (int32_t n : {1, 3}) {
        size_t size = 0;
        base_rule_rule_ext_ptr_calc(nullptr, n, &size);
        // For three rules: 32 + 3 * 2560 = 7712 bytes.
        EXPECT_EQ(32u + static_cast<size_t>(n) * 2560, size) << n;
        std::vector<uint8_t> block(size + 32);
        // Moves up to the next multiple of 32. An address with remainder 8 moves by 24; with
        // remainder 0 the outer modulo turns 32 into 0, so an aligned block is not shifted.
        uint8_t* start = block.data() + (32 - reinterpret_cast<uintptr_t>(block.data()) % 32) % 32;
        uint8_t* cursor = start;
        void** areas = nullptr;
        base_rule_rule_ext_ptr_alloc(&areas, n, &cursor);
        EXPECT_EQ(static_cast<void*>(areas), static_cast<void*>(start)) << n;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(areas[i]) % 32) << n << " area " << i;
            // With three rules the areas begin 32, 2592 and 5152 bytes after the start.
            EXPECT_EQ(static_cast<uint8_t*>(areas[i]), start + 32 + i * 2560) << n << " area " << i;
        }
        // Equality is stricter than staying inside the block: the alloc consumes exactly what the
        // calc announced.
        EXPECT_EQ(cursor, start + size) << n;
    }
}

TEST(BalgRule, alarmStateNamesAndPrinter) {
    const auto& m = base_rule_alarm_state_map();
    // Apart from "all", which is 0, these values are distinct single bits, so several states fit
    // in one word: 0x1 | 0x4 means both line directions. The keys are matched as spelled here.
    const std::pair<const char*, uint32_t> names[] = {
        {"all", 0},
        {"left_to_right", 0x1},
        {"enter_region", 0x2},
        {"right_to_left", 0x4},
        {"exit_region", 0x8},
        {"in_region", 0x10},
        {"apper_region", 0x20},
        {"disapper_region", 0x40},
        {"wander_region", 0x80},
        {"stay_region", 0x100},
        {"mul_wander_region", 0x200},
        {"paste_exist", 0x400},
        {"left_behind", 0x800},
        {"taken_away", 0x1000},
        {"object_preser", 0x2000},
        {"vehicle_stop", 0x4000},
        {"exception_run", 0x20000},
        {"rioter", 0x400000},
        {"object_move", 0x8000000},
        {"no_object", 0x10000000},
        {"reverse_move", 0x40000000},
        {"suspicious_object", 0x80000000u},
    };
    // Equal sizes together with the lookups below show that the table holds these names and no
    // others.
    EXPECT_EQ(sizeof(names) / sizeof(names[0]), m.size());
    for (const auto& n : names) {
        // Asserted first, so that the lookup after it does not run on a missing name.
        ASSERT_EQ(1u, m.count(n.first)) << n.first;
        EXPECT_EQ(n.second, m.at(n.first)) << n.first;
    }
    EXPECT_EQ(0u, m.count("nothing"));

    zvivs_alert_line_info_t line{};
    balgtest::StdoutCapture out;
    // A line is printable with 2 to 30 points; both ends are accepted here, and the nearest counts
    // outside are refused below.
    for (uint32_t n : {2u, 30u}) {
        line.alert_line.point_num = n;
        EXPECT_EQ(0, base_rule_print_base(&line, 0)) << n;
    }
    for (uint32_t n : {1u, 31u}) {
        line.alert_line.point_num = n;
        EXPECT_EQ(-15, base_rule_print_base(&line, 0)) << n;
    }
    // point_num is still 31 from the loop, yet the result is -8 and not -15: an unknown rule type
    // is reported ahead of a bad point count.
    EXPECT_EQ(-8, base_rule_print_base(&line, 5));
    zvivs_funcfg_iaa_alert_line_t block{};
    block.head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
    // Back to an accepted count, because the loop above left 31 in the geometry that this rule
    // points to.
    line.alert_line.point_num = 2;
    zvivs_rule_cfg_t rule;
    std::memset(&rule, 0, sizeof rule);
    rule.base_info = &line;
    rule.function_info_ptr[0] = &block;
    EXPECT_EQ(0, base_rule_print_rules(&rule, 1));
    // An empty list is a success even with a null array.
    EXPECT_EQ(0, base_rule_print_rules(nullptr, 0));
    const std::string text = out.take();
    EXPECT_NE(std::string::npos, text.find("ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION START"));
    EXPECT_NE(std::string::npos, text.find("IAA SIZE FILTER"));
}

// The common region block as the foreign-object and traffic-facility workflows write it: the
// alarm times in milliseconds and the sensitivity right after the size filter. The copy keeps them
// and the printer shows them in their own columns; the block has no sub-function field.
TEST(BalgRule, commonRegionBlockReadsTheWorkflowLayout) {
    // Built as raw bytes, so the test checks the record's field offsets and not just that the
    // record agrees with itself.
    uint8_t written[512] = {};
    const uint32_t words[][2] = {{0, 512},    {4, 0x10091}, {8, 7},   {12, 1},  {160, 3000},
                                 {164, 9000}, {168, 6},     {172, 8}, {176, 2}, {180, 185}};
    // A pair is a byte offset and the 32-bit value put there: {160, 3000} must come back as
    // thresh_sec, {168, 6} as sensity.
    for (const auto& w : words) std::memcpy(written + w[0], &w[1], 4);
    const auto* rec = reinterpret_cast<const zvivs_funcfg_iaa_common_region_t*>(written);
    EXPECT_EQ(3000, rec->thresh_sec);
    EXPECT_EQ(9000, rec->repeat_sec);
    EXPECT_EQ(6, rec->sensity);

    zvivs_alert_region_info_t region{};
    region.alert_region.point_num = 4;
    zvivs_rule_cfg_t src;
    std::memset(&src, 0, sizeof src);
    src.rule_id = 7;
    src.type = ZVIVS_RULE_TYPE_REGION;
    src.rule_en = 1;
    src.function_nr = 1;
    src.base_info = &region;
    src.function_info_ptr[0] = written;
    Copy dst;
    ASSERT_EQ(0, base_rule_copy_rule_cfg(&dst.rule, &src, 0, nullptr));
    // The full 512 bytes are compared, which also covers the words at 172, 176 and 180 that are
    // not read by name here.
    EXPECT_EQ(0, std::memcmp(dst.func, written, sizeof written));
    // The filter is found inside the copy, 20 bytes in, and not in the source block.
    EXPECT_EQ(static_cast<void*>(dst.func + 20), BALG_TBA_STRUCT_SIZE_FILTER(dst.func));

    balgtest::StdoutCapture out;
    // The word at offset 16 was not written, so the status column of this row shows 0.
    ASSERT_EQ(0, base_rule_print_rule_cfg(&dst.rule));
    const std::string text = out.take();
    // status, sub_func_type, sensity, ext_typ_nr
    EXPECT_NE(std::string::npos,
              text.find("   0x10091|         1|         0|       NAN|         6|       NAN|"))
        << text;
    EXPECT_NE(std::string::npos, text.find("sub_func_type"));
    // Finds the header of the extra row; the values stand on the line after it.
    const size_t extra = text.find("thresh_sec|");
    ASSERT_NE(std::string::npos, extra) << text;
    // Two 22-character cells with their three bars make 47 characters, so the comparison covers
    // just the first two columns whatever follows them.
    const std::string row = text.substr(text.find('\n', extra) + 1, 48);
    EXPECT_EQ("|                  3000|                  9000|", row.substr(0, 47)) << text;
}

// Every function type: the bytes its copy takes (and not one more) and where its size filter
// begins (after 4 to 7 leading words, or none).
TEST(BalgRule, everyFunctionTypeCopiesItsSizeAndFindsItsFilter) {
    const struct {
        uint32_t type;
        int32_t bytes;
        int32_t filter;  // byte offset, -1 none
    } types[] = {
        {0x10001, 292, 24}, {0x10002, 308, 24}, {0x10003, 296, 24}, {0x10004, 184, 24},
        {0x10005, 308, 24}, {0x10006, 272, 24}, {0x10007, 164, -1}, {0x1000B, 292, 24},
        {0x10019, 128, -1}, {0x1001A, 256, 28}, {0x10021, 256, 28}, {0x10022, 256, 28},
        {0x10023, 256, 28}, {0x10024, 256, 28}, {0x10025, 256, 28}, {0x10026, 256, 28},
        {0x10027, 256, 28}, {0x10028, 256, 28}, {0x10029, 256, 24}, {0x10035, 256, 24},
        {0x10049, 320, 24}, {0x1004A, 128, -1}, {0x10059, 256, 24}, {0x10060, 256, 24},
        {0x10067, 256, 24}, {0x10068, 256, 24}, {0x10074, 256, 24}, {0x10078, 256, 24},
        {0x10091, 512, 20}, {0x10097, 256, 16},
    };
    // For 0x10004, byte 183 must carry the fill and byte 184 must still be zero, which pins the
    // length at 184.
    for (const auto& t : types) {
        uint8_t src[512], dst[512];
        std::memset(src, 0xAB, sizeof src);
        std::memset(dst, 0, sizeof dst);
        // Written after the fill: the size and the filter offset both depend on this word, while
        // the other bytes stay 0xAB.
        reinterpret_cast<zvivs_iaa_func_head_t*>(src)->func_type = t.type;
        ASSERT_EQ(0, base_rule_copy_func(dst, src, t.type, nullptr)) << std::hex << t.type;
        EXPECT_EQ(0xAB, dst[t.bytes - 1]) << std::hex << t.type;
        // Type 0x10091 uses the whole buffer, so there is no byte behind its copy to look at.
        if (t.bytes < 512) {
            EXPECT_EQ(0, dst[t.bytes]) << std::hex << t.type;
        }
        uint8_t* filter = reinterpret_cast<uint8_t*>(BALG_TBA_STRUCT_SIZE_FILTER(src));
        // Null is tested on its own, since subtracting src from a null pointer gives no meaningful
        // offset.
        if (t.filter < 0) {
            EXPECT_EQ(nullptr, filter) << std::hex << t.type;
        } else {
            EXPECT_EQ(t.filter, filter - src) << std::hex << t.type;
        }
    }
}

// The printer's point rows hold ten points each, and a block's extended types and the rule's
// database entries get rows of their own.
TEST(BalgRule, printerRowsOfPointsTypesAndDatabases) {
    zvivs_alert_region_info_t region{};
    // Twelve points give one full row of ten and a second row of two. Each x is the point's index,
    // so the text shows order as well as count.
    region.alert_region.point_num = 12;
    for (int i = 0; i < 12; ++i)
        region.alert_region.points[i] = zvivs_point_t{static_cast<int16_t>(i), 5};
    zvivs_funcfg_iaa_alert_line_t block{};
    block.head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
    block.ext_typ_nr = 3;
    block.ext_type[0] = 7;
    block.ext_type[1] = 9;
    block.ext_type[2] = 11;
    zvivs_rule_func_ext_db_t db[2];
    std::memset(db, 0, sizeof db);
    // Entry 0 stays zero and entry 1 gets values, so the database row searched for below can only
    // be the second one.
    db[1].db_id = 42;
    db[1].db_type = 3;
    db[1].db_thresh = 80;
    db[1].db_objtype = 1;
    zvivs_rule_func_ext_info_t ext{};
    ext.db_info = db;
    ext.db_num = 2;
    zvivs_rule_cfg_t rule;
    std::memset(&rule, 0, sizeof rule);
    rule.type = ZVIVS_RULE_TYPE_REGION;
    rule.base_info = &region;
    rule.function_info_ptr[0] = &block;
    rule.function_info_ext = &ext;
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, base_rule_print_rule_cfg(&rule));
    const std::string text = out.take();
    EXPECT_NE(std::string::npos,
              text.find("|      coor|       0,5|       1,5|       2,5|       3,5|       4,5|"
                        "       5,5|       6,5|       7,5|       8,5|       9,5|\n"))
        << text;
    // A short row ends after its last point; it is not filled up to ten cells.
    EXPECT_NE(std::string::npos, text.find("|      coor|      10,5|      11,5|\n")) << text;
    EXPECT_NE(std::string::npos,
              text.find("|   rule_id| rule_type|   rule_en|   func_nr| alarm_pos| func_type|   "
                        "func_en|    status|  iaa_type|   sensity|ext_typ_nr|\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("|  ext_type|         7|         9|        11|\n"))
        << text;
    // The count is printed with two digits, so 2 entries appear as 02.
    EXPECT_NE(std::string::npos, text.find("FUNC EXT DB NUM 02")) << text;
    EXPECT_NE(std::string::npos, text.find("        42|         3|        80|         1|")) << text;
}

namespace {

// One printed rule of a line geometry with the given function block.
std::string printedRule(const void* block, uint32_t rule_type = ZVIVS_RULE_TYPE_LINE,
                        uint32_t alarm_pos = 0) {
    zvivs_alert_line_info_t line{};
    // The zeroed geometry has no points, and a line with fewer than two is refused by the geometry
    // printer.
    line.alert_line.point_num = 2;
    zvivs_rule_cfg_t rule;
    std::memset(&rule, 0, sizeof rule);
    rule.type = rule_type;
    rule.alarm_pos = alarm_pos;
    rule.base_info = &line;
    // The rule's pointer is not const, while the callers pass const blocks.
    rule.function_info_ptr[0] = const_cast<void*>(block);
    balgtest::StdoutCapture out;
    // The result is not looked at: callers also pass rule types outside the printer's tables, and
    // they judge by the text.
    base_rule_print_rule_cfg(&rule);
    return out.take();
}

// Builds the expected row text: cells({"2", "3"}, 10) gives a bar, then 2 and 3 right-aligned in
// ten characters, a bar after each.
std::string cells(std::initializer_list<const char*> values, int width) {
    std::string s = "|";
    char cell[64];
    for (const char* v : values) {
        std::snprintf(cell, sizeof cell, "%*s|", width, v);
        s += cell;
    }
    return s;
}

}  // namespace

// The printer reads each block's own fields: the status, target-type, sensitivity and
// extended-type columns of the common row, and the type's extra row, in the extra row's order.
TEST(BalgRule, printerReadsEachBlocksOwnFields) {
    // Within a block the values differ from field to field, and the blocks use different tens (11
    // to 16, 21 to 26 and so on), so a field read from the wrong place shows up as a wrong number.
    zvivs_funcfg_iaa_alert_region_t region{};
    region.head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION;
    region.head.status = 2;
    region.iaa_type = 3;
    region.thresh_sec = 11;
    region.repeat_sec = 12;
    region.min_obj_nr = 13;
    region.max_obj_nr = 14;
    region.sensity = 15;
    region.every_flag = 16;
    region.ext_typ_nr = 2;
    region.ext_type[0] = 4;
    region.ext_type[1] = 8;
    zvivs_funcfg_iaa_move_detection_t move{};
    move.head.func_type = ZVIVS_IAA_FUNC_TYPE_MOVE_DETECTION;
    move.head.status = 2;
    move.iaa_type = 3;
    move.thresh_sec = 21;
    move.repeat_sec = 22;
    move.min_obj_nr = 23;
    move.max_obj_nr = 24;
    move.sensity = 25;
    move.every_flag = 26;
    zvivs_funcfg_iaa_suspicious_human_t human{};
    human.head.func_type = ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION;
    human.head.status = 2;
    human.iaa_type = 3;
    human.thresh_sec = 31;
    human.repeat_sec = 32;
    human.obj_nr = 33;
    human.sensity = 34;
    human.every_flag = 35;
    zvivs_funcfg_iaa_object_surveillance_t object{};
    object.head.func_type = ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE;
    object.head.status = 2;
    object.iaa_type = 3;
    object.thresh_sec = 41;
    object.repeat_sec = 42;
    object.sensity = 43;
    object.every_flag = 44;
    object.rel_human = 45;
    object.last_sec = 46;
    zvivs_funcfg_iaa_exception_run_t run{};
    run.head.func_type = ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION;
    run.head.status = 2;
    run.iaa_type = 3;
    run.alarm_spe = 51;
    run.thresh_sec = 52;
    run.repeat_sec = 53;
    run.sensity = 54;
    zvivs_funcfg_iaa_object_rioter_detect_t crowd{};
    crowd.head.func_type = ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION;
    crowd.head.status = 2;
    crowd.iaa_type = 3;
    crowd.sensity = 61;
    // A rectangle takes a single cell, printed as its two corners: (1,2)(3,4).
    crowd.min_reg = zvivs_rect_t{{1, 2}, {3, 4}};
    crowd.thresh_sec = 62;
    crowd.repeat_sec = 63;
    crowd.every_flag = 64;
    crowd.min_mum = 65;
    zvivs_funcfg_iaa_rioter_detect_t rioter{};
    // This record has its type at the top level and sets no status or target type; those columns
    // are expected as NAN.
    rioter.func_type = ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION;
    rioter.sensity = 71;
    rioter.min_detect_region = zvivs_rect_t{{5, 6}, {7, 8}};
    rioter.alarm_threshold_second = 72;
    rioter.repeat_alarm_second = 73;
    rioter.min_object_num = 74;
    zvivs_funcfg_iaa_reverse_move_t reverse{};
    reverse.head.func_type = ZVIVS_IAA_FUNC_TYPE_REVERSE_MOVE_DETETION;
    reverse.head.status = 2;
    reverse.iaa_type = 3;
    reverse.thresh_sec = 81;
    reverse.repeat_sec = 82;
    reverse.start = zvivs_point_t{9, 10};
    reverse.end = zvivs_point_t{11, 12};
    reverse.sensity = 83;
    // blocks without a record of their own: the shop family (status after the size filter,
    // sensitivity in the fifth word) and the line count (the line block's places)
    uint8_t shop[256] = {}, count[256] = {};
    // Copies the four bytes, so an offset can be given directly without a record type.
    const auto put = [](uint8_t* b, int off, int32_t v) { std::memcpy(b + off, &v, 4); };
    put(shop, 4, 0x10027);
    put(shop, 16, 91);
    put(shop, 24, 3);
    // The size filter of this family starts at offset 28, and the status follows it at 168. Offset
    // 16, a status place in the line block, holds the sensitivity 91 here.
    put(shop, 168, 2);
    put(shop, 172, 92);
    put(shop, 176, 93);
    put(count, 4, 0x10035);
    put(count, 16, 2);
    put(count, 20, 3);
    // For the line count the filter starts at 24, so the word behind it is at 164, and there it is
    // the sensitivity.
    put(count, 164, 94);
    uint8_t can[256] = {};
    put(can, 4, 0x10023);
    put(can, 16, 95);
    put(can, 24, 3);
    put(can, 168, 2);
    put(can, 172, 96);
    put(can, 176, 97);
    // Same places as the block above, with one more value in the extra row: 96, 97, 98.
    put(can, 180, 98);
    zvivs_funcfg_iaa_fense_through_t fence{};
    fence.head.func_type = ZVIVS_IAA_FUNC_TYPE_FENSE_THROUGH_DETECTION;
    fence.head.status = 2;
    fence.iaa_type = 3;
    fence.sensity = 99;
    fence.ext_typ_nr = 1;
    fence.ext_type[0] = 6;
    // An empty extra means that there is no extra row to search for.
    const struct {
        const void* block;
        std::string common;  // status, target type, sensitivity, extended-type count
        std::string extra;
    } cases[] = {
        {&region, cells({"2", "3", "15", "2"}, 10), cells({"11", "12", "16", "13", "14"}, 22)},
        {&move, cells({"2", "3", "25", "0"}, 10), cells({"21", "22", "26", "23", "24"}, 22)},
        {&human, cells({"2", "3", "34", "0"}, 10), cells({"31", "32", "33", "35"}, 22)},
        {&object, cells({"2", "3", "43", "0"}, 10), cells({"41", "42", "44", "45", "46"}, 22)},
        {&run, cells({"2", "3", "54", "NAN"}, 10), cells({"52", "53", "51"}, 22)},
        {&crowd, cells({"2", "3", "61", "NAN"}, 10),
         cells({"62", "63", "64", "(1,2)(3,4)", "65"}, 22)},
        {&rioter, cells({"NAN", "NAN", "71", "NAN"}, 10),
         cells({"72", "73", "(5,6)(7,8)", "74"}, 22)},
        {&reverse, cells({"2", "3", "83", "NAN"}, 10),
         cells({"81", "82", "(9,10)", "(11,12)"}, 22)},
        {shop, cells({"2", "3", "91", "NAN"}, 10), cells({"92", "93"}, 22)},
        {count, cells({"2", "3", "94", "0"}, 10), ""},
        {can, cells({"2", "3", "95", "NAN"}, 10), cells({"96", "97", "98"}, 22)},
        {&fence, cells({"2", "3", "99", "1"}, 10), ""},
    };
    for (const auto& c : cases) {
        const std::string text = printedRule(c.block);
        const uint32_t type = BALG_TBA_STRUCT_TYPE(c.block);
        // These four are the last columns of the common row, and the newline ties the match to the
        // row's end. Dropping the first bar lets the text begin at the status cell's padding.
        EXPECT_NE(std::string::npos, text.find(c.common.substr(1) + "\n"))
            << std::hex << type << "\n"
            << text;
        if (c.block == &region) {
            EXPECT_NE(std::string::npos, text.find("|  ext_type|         4|         8|\n")) << text;
        }
        if (!c.extra.empty()) {
            EXPECT_NE(std::string::npos, text.find(c.extra + "\n")) << std::hex << type << "\n"
                                                                    << text;
        }
    }
}

// Rule types and alarm positions by name; a type or position outside the tables prints "NAN".
TEST(BalgRule, printerNamesRuleTypesAndAlarmPositions) {
    zvivs_funcfg_iaa_alert_line_t block{};
    block.head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
    // The row under test starts at the rule type, followed by rule_en and func_nr, both 0, and
    // then the position. Position 3 prints NAN: a value is looked up whole and not split into
    // bits.
    const struct {
        uint32_t rule_type, alarm_pos;
        const char *type_name, *pos_name;
    } cases[] = {
        {0, 0, "LINE", "CENTER(0)"},  {2, 1, "TRAFFIC", "CENTER"}, {3, 4, "FENSE", "BOTTOM"},
        {11, 512, "PARK", "FG_MASK"}, {12, 3, "NAN", "NAN"},       {8, 256, "REGIONS", "LEFT_TOP"},
    };
    for (const auto& c : cases) {
        const std::string text = printedRule(&block, c.rule_type, c.alarm_pos);
        // Four ten-character cells and five bars need 45 characters, so the row fits.
        char row[64];
        std::snprintf(row, sizeof row, "|%10s|         0|         0|%10s|", c.type_name,
                      c.pos_name);
        EXPECT_NE(std::string::npos, text.find(row)) << c.rule_type << "\n" << text;
    }
}

// The alarm-status word is the fifth word of a block (the shop family's too); the numeric block
// has none and keeps its fifth word.
TEST(BalgRule, alarmStatusLivesInTheFifthWord) {
    // The size filters of these four types start at 24, 28, 20 and 16. For the last, 0x10097, the
    // fifth word is where the filter begins, so storing a status there would overwrite part of it.
    for (const uint32_t type : {0x10001u, 0x10023u, 0x10091u, 0x10097u}) {
        uint8_t block[512] = {};
        reinterpret_cast<zvivs_iaa_func_head_t*>(block)->func_type = type;
        // The value 5 in little-endian bytes; a word that is still 5 afterwards was not written.
        std::memcpy(block + 16, "\x05\0\0\0", 4);
        ASSERT_EQ(0, base_rule_set_alarm_status(block, type, 0x800));
        uint32_t word = 0, got = 0;
        std::memcpy(&word, block + 16, 4);
        ASSERT_EQ(0, base_rule_get_alarm_status(block, type, &got));
        if (type == ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE) {
            EXPECT_EQ(5u, word);
            // The set call reported success, but the read returns the numeric block's fixed 0x10
            // and not 0x800.
            EXPECT_EQ(0x10u, got);
        } else {
            EXPECT_EQ(0x800u, word) << std::hex << type;
            EXPECT_EQ(0x800u, got) << std::hex << type;
        }
    }
}

// A numeric block with more alarms than the rule's area holds: the first ten go to the area and
// nothing is written past it.
TEST(BalgRule, numericAlarmsBeyondTenStayOutOfTheArea) {
    zvivs_numeric_alarm_t alarms[12];
    std::memset(alarms, 0, sizeof alarms);
    for (int i = 0; i < 12; ++i) alarms[i].alarm_level = 100 + i;
    zvivs_funcfg_iaa_numeric_analysis_rule_t block;
    std::memset(&block, 0, sizeof block);
    block.func_type = ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE;
    block.p_numeric_alarm_nr = 12;
    block.p_numeric_alarm = alarms;
    // The area proper is 2560 bytes; the 256 behind it are a guard whose fill must survive.
    std::vector<uint8_t> area(2560 + 256, 0xCD);
    zvivs_funcfg_iaa_numeric_analysis_rule_t dst;
    balgtest::LogCapture log;
    ASSERT_EQ(0, base_rule_copy_func(&dst, &block, block.func_type, area.data()));
    EXPECT_TRUE(log.has("p_numeric_alarm_nr(12) > MAX_NUMERIC_ALARM_NR(10)"));
    ASSERT_EQ(static_cast<void*>(area.data()), static_cast<void*>(dst.p_numeric_alarm));
    // The count is cut along with the data. Left at 12, it would send a reader two alarms past the
    // end of the copied ones.
    EXPECT_EQ(10, dst.p_numeric_alarm_nr);
    // The last alarm kept is number 9, with level 100 + 9.
    EXPECT_EQ(109, dst.p_numeric_alarm[9].alarm_level);
    for (size_t i = 2560; i < area.size(); ++i) ASSERT_EQ(0xCD, area[i]) << i;
}

// The geometry copy by rule type: a line or a region 160 bytes, a fence 268, and not one more.
TEST(BalgRule, geometryCopyTakesItsTypesBytes) {
    const struct {
        uint32_t type;
        int bytes;
    } cases[] = {
        {ZVIVS_RULE_TYPE_LINE, 160}, {ZVIVS_RULE_TYPE_REGION, 160}, {ZVIVS_RULE_TYPE_FENSE, 268}};
    for (const auto& c : cases) {
        // Both buffers are new for each case and longer than the longest geometry, so the byte
        // behind the copy can be read even for 268.
        uint8_t src[288], dst[288] = {};
        std::memset(src, 0x77, sizeof src);
        ASSERT_EQ(0, base_rule_copy_base(dst, src, c.type)) << c.type;
        // For a line, byte 159 is the last one copied and byte 160 stays zero; for a fence these
        // are 267 and 268.
        EXPECT_EQ(0x77, dst[c.bytes - 1]) << c.type;
        EXPECT_EQ(0, dst[c.bytes]) << c.type;
    }
}
