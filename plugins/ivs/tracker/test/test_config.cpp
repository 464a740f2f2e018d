// The environment from defaults, the configuration file, environment variables and the create
// record.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/ivs/tracker/src/mot_json.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/test/mot_scene.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {
namespace {

using mottest::TempDir;

// Gathers the text that keepLine receives. The hook's context pointer is null, so the text lives
// at namespace scope, and because keepLine only appends, a test clears it before installing the
// hook.
std::string g_warnings;

// Writer callback for alg_log_set_output: it formats one message and appends it to g_warnings.
// vsnprintf cuts a message at 511 characters, so a check must look for text within that length.
int keepLine(void*, int, const char* format, va_list* args) {
    char buf[512];
    va_list copy;
    // vsnprintf leaves the list it walks unusable, so the formatting uses a copy and the caller's
    // list stays intact.
    va_copy(copy, *args);
    std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    g_warnings += buf;
    return 0;
}

// googletest builds a new fixture for each test. Changes to prm_ and pic_ therefore last through
// the later make calls of the same test, but do not reach the next test.
class MotConfig : public ::testing::Test {
protected:
    // Takes the members of the "common" section without their braces, such as "\"EnableSOT\":
    // true"; an empty string names no key. Each call creates again from the same prm_, so the
    // tests read only the newest pointer and drop the earlier one.
    mot_enviro_t* make(const std::string& common) {
        rec_.configure(common);
        return ZV_MOT_EnviroCreate(&prm_, 0);
    }
    // Must stay declared before the three references below: members are initialised in declaration
    // order, and the references bind to parts of rec_. Tests that leave the object counts alone
    // expect 100 for both.
    mottest::CoreRecord rec_{1u << 16, 100, 100};
    TempDir& dir_ = rec_.dir;
    zvivs_pic_v2_t& pic_ = rec_.pic;
    zvivs_alg_mot_create_t& prm_ = rec_.prm;
};

TEST_F(MotConfig, keyKindsClampsAndFallbacks) {
    struct Row {
        const char* json;
        int field;  // which field the check reads
        double want;
    };
    // Tags that pair a row with a case of the switch below. A new tag needs its own case, because
    // without one got stays 0 and a row that wants 0 would pass without reading anything.
    enum {
        SOT,
        TRAJ,
        PARTS,
        EXPAND,
        PROPER,
        SUBTYPE,
        ALGTYPE,
        LOST,
        ZVOP,
        MATCH,
        LOGLVL,
        OUTMODE,
        ASSOC,
        SOTFRM
    };
    // A switch takes only a JSON boolean: EnableSOT as 1 or "true" stays 0. AlgorithmSubType also
    // accepts booleans as 1 and 0, but a string leaves its default of 7. Numbers are clamped to
    // their key's range, so 3 becomes 2.5 for ExpandNonMotorScale and 0.5 becomes 1.0 for
    // ProperCandidateRatio. With EnableRelation off, max_parts_num is 1 whatever the file asks.
    // LogLevel 300 keeps its low eight bits, 300 - 256 = 44.
    const Row rows[] = {
        {"\"EnableSOT\": 1", SOT, 0},
        {"\"EnableSOT\": true", SOT, 1},
        {"\"EnableSOT\": \"true\"", SOT, 0},
        {"\"MaxTrajectoryLength\": 50", TRAJ, 100},
        {"\"MaxTrajectoryLength\": 500", TRAJ, 100},
        {"\"max_parts_num\": 3", PARTS, 5},
        {"\"max_parts_num\": 8, \"EnableRelation\": false", PARTS, 1},
        {"\"ExpandNonMotorScale\": -1", EXPAND, 0.0},
        {"\"ExpandNonMotorScale\": 3", EXPAND, 2.5},
        {"\"ProperCandidateRatio\": 0.5", PROPER, 1.0},
        {"\"AlgorithmSubType\": true", SUBTYPE, 1},
        {"\"AlgorithmSubType\": \"x\"", SUBTYPE, 7},
        {"\"AlgorithmSubType\": false", SUBTYPE, 0},
        {"\"AlgorithmSubType\": -1e12", SUBTYPE, -2147483648.0},  // saturates below too
        {"\"AlgorithomType\": 9", ALGTYPE, 6},
        {"\"AlgorithomType\": -2", ALGTYPE, 0},
        {"\"MaxLostFrmNum\": 1e12", LOST, 100},
        {"\"EnableZvopMatrix\": true", ZVOP, 1},
        {"\"MatchThresholdLevel\": 12", MATCH, 10},
        {"\"LogLevel\": 300", LOGLVL, 44},  // kept as a signed byte
        {"\"OutPutMode\": 7", OUTMODE, 2},
        // one past each upper bound
        {"\"AssocaitionFrameNum\": 4", ASSOC, 3},
        {"\"AssocaitionFrameNum\": 0", ASSOC, 1},
        {"\"MaxSotFrmNum\": 21", SOTFRM, 20},
        {"\"max_parts_num\": 11", PARTS, 10},
    };
    for (const Row& r : rows) {
        mot_enviro_t* e = make(r.json);
        ASSERT_NE(nullptr, e) << r.json;
        // A double holds each 32-bit integer exactly, so one variable serves integer and floating
        // fields alike. The fractional wants, such as 2.5, are exact in binary and survive
        // widening from float; a want of 0.3 would not compare equal.
        double got = 0;
        switch (r.field) {
            case SOT:
                got = e->enable_sot;
                break;
            case TRAJ:
                got = e->max_trajectory_num;
                break;
            case PARTS:
                got = e->max_parts_num;
                break;
            case EXPAND:
                got = e->expand_nonvehicle_scale;
                break;
            case PROPER:
                got = e->proper_candidate_ratio;
                break;
            case SUBTYPE:
                got = e->alg_sub_type;
                break;
            case ALGTYPE:
                got = e->alg_type;
                break;
            case LOST:
                got = e->assocaition_frame_lost_num;
                break;
            case ZVOP:
                got = e->enable_zvop_matrix;
                break;
            case MATCH:
                got = e->match_threshold_level;
                break;
            case LOGLVL:
                got = e->init_log_level;
                break;
            case OUTMODE:
                got = e->output_mode;
                break;
            case ASSOC:
                got = e->assocaition_frame_num;
                break;
            case SOTFRM:
                got = e->max_sot_frame_num;
                break;
        }
        EXPECT_DOUBLE_EQ(r.want, got) << r.json;
    }
}

// Every key of the section reaches its own field: each row turns one key away from its built-in
// value, and the field then holds the key's value.
TEST_F(MotConfig, everyKeyReachesItsField) {
// A lambda without captures converts to a plain function pointer, so a single table can hold
// readers for fields of different types. The macro argument is the field's own name, which often
// differs from the JSON key in the same row.
#define FIELD(name) [](const mot_enviro_t* e) { return static_cast<double>(e->name); }
    // A want should differ from the built-in value, or the row would pass even if its key were not
    // read. Some rows show more than a plain copy: 70000 is kept in 16 bits and reads back as
    // 4464, and 2.6 is clamped to 2.5. The last row is the exception: SotMethod 3 leaves
    // active_trk_method at 0, its built-in value.
    const struct {
        const char* json;
        double (*field)(const mot_enviro_t*);
        double want;
    } rows[] = {
        {"\"AlgorithomType\": 2", FIELD(alg_type), 2},
        {"\"AlgorithmSubType\": 9", FIELD(alg_sub_type), 9},
        {"\"EnableZvopMatrix\": true", FIELD(enable_zvop_matrix), 1},
        {"\"MaxLostFrmNum\": 40", FIELD(assocaition_frame_lost_num), 40},
        {"\"AssocaitionFrameNum\": 2", FIELD(assocaition_frame_num), 2},
        {"\"MaxSotObjNum\": 33", FIELD(max_sot_num), 33},
        {"\"MaxSotFrmNum\": 7", FIELD(max_sot_frame_num), 7},
        {"\"EnableSOT\": true", FIELD(enable_sot), 1},
        {"\"ClearSOTPlateInLPRZone\": true", FIELD(clear_sotplate_in_lprzone), 1},
        {"\"EnableReid\": true", FIELD(enable_reid), 1},
        {"\"EnableLoadDetReid\": true", FIELD(enable_load_det_reid), 1},
        {"\"EnablePrettyBox\": false", FIELD(func_pretty_box), 0},
        {"\"EnableEstimatedBox\": true", FIELD(switch_show_estimated_obj_func), 1},
        {"\"BlockStaticitem\": true", FIELD(suppress_static_obj), 1},
        {"\"EnableRelation\": false", FIELD(enable_relation), 0},
        {"\"EnableFuse\": false", FIELD(enable_fuse), 0},
        {"\"max_parts_num\": 7", FIELD(max_parts_num), 7},
        {"\"EnableMD\": true", FIELD(enable_md), 1},
        {"\"OutputBbox3D\": true", FIELD(enable_projection), 1},
        {"\"OutPutMode\": 1", FIELD(output_mode), 1},
        {"\"IsWithUmbrella\": true", FIELD(is_with_umbrella), 1},
        {"\"OutputUniqueId\": true", FIELD(output_unique_id), 1},
        {"\"HighGenerationRate\": true", FIELD(high_generation_rate), 1},
        {"\"LogLevel\": -3", FIELD(init_log_level), -3},
        {"\"MatchThresholdLevel\": 4", FIELD(match_threshold_level), 4},
        {"\"DisableOverlapFlag\": true", FIELD(disable_overlap_flag), 1},
        {"\"EnableNonzeroSubCar\": true", FIELD(enable_nonzero_subcar), 1},
        {"\"IsSepPedNMN\": true", FIELD(is_Sep_PedNMV), 1},
        {"\"IsUseODMetadata\": false", FIELD(is_use_od_metadata), 0},
        {"\"IsFilterUnkownPlate\": true", FIELD(is_filter_unkown_plate), 1},
        {"\"EnableLeaveLineDelete\": true", FIELD(enable_leaveline_delete), 1},
        {"\"EnableInvertBodyScene\": true", FIELD(enable_invert_body_scene), 1},
        {"\"IsPriorPlateWithInfos\": true", FIELD(is_prior_plate_withinfos), 1},
        {"\"EnablePlateAsscNoLimits\": true", FIELD(enable_plateassc_nolimits), 1},
        {"\"OptKalmanTimeConsum\": true", FIELD(opt_kalman_time_consum), 1},
        {"\"EnableExtendStaticLossFrame\": true", FIELD(enable_extend_static_lossframe), 1},
        {"\"FictionBodyfromPlate\": true", FIELD(is_fiction_carbody), 1},
        {"\"Wayof_BodyTrack_SubType\": 3", FIELD(wayof_bodytrack_subtype), 3},
        {"\"Wayof_Merge_CMVProcess\": 70000", FIELD(wayof_merge_cmvprocess), 70000 - 65536},
        {"\"Wayof_Merge_CMVSectype\": 4097", FIELD(wayof_match_cmvsectype), 4097},
        {"\"EnableImageResize\": 2", FIELD(switch_image_resize), 2},
        {"\"EnablePrevImage\": 3", FIELD(switch_sot_prev_img), 3},
        {"\"ExpandNonMotorScale\": 1.5", FIELD(expand_nonvehicle_scale), 1.5},
        {"\"ProperCandidateRatio\": 1.75", FIELD(proper_candidate_ratio), 1.75},
        {"\"ProperCandidateRatio\": 2.6", FIELD(proper_candidate_ratio), 2.5},
        {"\"prRegMatchNumThs\": 6", FIELD(prRegMatchNumThs), 6},
        {"\"EnableSkipFramePr\": true", FIELD(switch_pr_skip_frame), 1},
        {"\"PrSkipFrameNum\": 5", FIELD(pr_skip_frame_num), 5},
        {"\"EnableOuputInitObj\": true", FIELD(enable_output_init_obj), 1},
        {"\"EnableOutputRelation\": true", FIELD(enable_rel_output), 1},
        {"\"EnableGeneOverlapDep\": false", FIELD(enable_gene_overlap_dep), 0},
        {"\"EnableExpandNmvRect\": true", FIELD(enable_expand_nmv_rect), 1},
        {"\"EnableIDsCheck\": true", FIELD(enable_ids_check), 1},
        {"\"EnableAbnTrajCheck\": true", FIELD(switch_abntraj_func), 1},
        {"\"SotMethod\": 3", FIELD(active_trk_method), 0},
    };
#undef FIELD
    for (const auto& r : rows) {
        mot_enviro_t* e = make(r.json);
        ASSERT_NE(nullptr, e) << r.json;
        EXPECT_DOUBLE_EQ(r.want, r.field(e)) << r.json;
    }
}

// The create record's object counts win over the file's, clamped to [5, 600]; the
// re-identification slots follow the tracks.
TEST_F(MotConfig, createRecordCountsAreClamped) {
    // 601 is one above the upper bound and becomes 600, while 40 lies inside and is kept. The
    // file's 50 loses in both cases, and max_reid_num follows the 40 of the tracks, not the 600 of
    // the detections.
    prm_.max_det_obj_num = 601;
    prm_.max_trk_obj_num = 40;
    mot_enviro_t* e = make("\"MaxODObjNum\": 50, \"MaxMOTNum\": 50");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(600, e->max_det_obj_num);
    EXPECT_EQ(40, e->max_trk_obj_num);
    EXPECT_EQ(40, e->max_reid_num);
    // The second pass swaps the edges: 4 is one below the lower bound and becomes 5, and 601 is
    // now tried on the tracks.
    prm_.max_det_obj_num = 4;
    prm_.max_trk_obj_num = 601;
    e = make("");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(5, e->max_det_obj_num);
    EXPECT_EQ(600, e->max_trk_obj_num);
}

// The configuration file is outside input: numbers beyond every range saturate (integers) or are
// ignored (floats), a file nested deeper than the parser's limit keeps every default, and keys of
// the wrong type are ignored.
TEST_F(MotConfig, outsideNumbersNestingAndTypes) {
    // cJSON's default nesting limit is 1000 levels, and the objects around this value add their
    // own to these 1000 brackets. The whole parse then fails, not just the deep value, so the row
    // that sets AlgorithmSubType to 3 before the deep member still wants the default 7.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    struct Row {
        std::string json;
        int field;
        double want;
    };
    enum { LOST, EXPAND, PROPER, SUBTYPE };
    // 1e999 overflows a double to infinity, yet an integer key still saturates: MaxLostFrmNum
    // gives 100, or 0 for the negative one. Floating keys differ: 1e300 is a finite double but too
    // large for a float, so the key is ignored and 2.0 stays, whereas an ordinary excess such as 3
    // is clamped to 2.5.
    const Row rows[] = {
        {"\"MaxLostFrmNum\": 1e999", LOST, 100},
        {"\"MaxLostFrmNum\": -1e999", LOST, 0},
        {"\"ExpandNonMotorScale\": 1e300", EXPAND, 2.0},
        {"\"ExpandNonMotorScale\": 1e999", EXPAND, 2.0},
        {"\"ProperCandidateRatio\": -1e39", PROPER, -1.0},
        {"\"AlgorithmSubType\": " + deep, SUBTYPE, 7},
        {"\"AlgorithmSubType\": 3, \"x\": " + deep, SUBTYPE, 7},
        {"\"AlgorithmSubType\": {\"a\": 3}", SUBTYPE, 7},
        {"\"AlgorithmSubType\": null", SUBTYPE, 7},
        {"\"MaxLostFrmNum\": 99999999999999999999", LOST, 100},
    };
    for (const Row& r : rows) {
        // Only the first 60 characters go into the trace, since two of the rows carry 2000
        // brackets.
        SCOPED_TRACE(r.json.substr(0, 60));
        mot_enviro_t* e = make(r.json);
        ASSERT_NE(nullptr, e);
        // The last branch catches whatever is not one of the first three tags, so a new tag needs
        // its own arm. Integer and floating arms share one floating result type, which is exact
        // for the small integers used here.
        const double got = r.field == LOST     ? e->assocaition_frame_lost_num
                           : r.field == EXPAND ? e->expand_nonvehicle_scale
                           : r.field == PROPER ? e->proper_candidate_ratio
                                               : e->alg_sub_type;
        EXPECT_DOUBLE_EQ(r.want, got);
    }
}

// An entry that is not a number leaves no gap: [1, "x", 2, 3] is packed to 1, 2, 3 with a count of
// 3, so index 2 holds 3. Past ten numbers the rest are dropped. Fractions are cut towards zero, so
// -7.9 gives -7 and not -8.
TEST_F(MotConfig, bodyPartCodesKeepNumbersOnlyUpToTen) {
    mot_enviro_t* e = make("\"BodyPartsGeneFilterMode\": [1, \"x\", 2, 3]");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(3, e->max_bodyparts_filtermode_num);
    EXPECT_EQ(1, e->bodyparts_filtermode[0]);
    EXPECT_EQ(3, e->bodyparts_filtermode[2]);
    e = make("\"BodyPartsGeneFilterMode\": [1,2,3,4,5,6,7,8,9,10,11,12]");
    EXPECT_EQ(10, e->max_bodyparts_filtermode_num);
    EXPECT_EQ(10, e->bodyparts_filtermode[9]);
    // Codes beyond the 32-bit range saturate like every integer of the file.
    e = make("\"BodyPartsGeneFilterMode\": [-1e12, 1e12, -7.9]");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(3, e->max_bodyparts_filtermode_num);
    EXPECT_EQ(INT32_MIN, e->bodyparts_filtermode[0]);
    EXPECT_EQ(INT32_MAX, e->bodyparts_filtermode[1]);
    EXPECT_EQ(-7, e->bodyparts_filtermode[2]);
}

TEST_F(MotConfig, createRecordSensityFrameRateAndIdentityRange) {
    prm_.sensity = 5;
    // The level is kept under the module's name for the whole process, so it is saved here and put
    // back, or later tests would run with this one's level.
    const int32_t level = alg_log_get_level("mot");
    alg_log_set_level("mot", 3);
    g_warnings.clear();
    // The hook is a local object handed over by address, so it must be taken out again before this
    // function ends.
    alg_log_writer_t hook{&keepLine, nullptr};
    alg_log_set_output(&hook);
    mot_enviro_t* e = make("");
    // The default output and the old level come back before the first assertion, because a failed
    // ASSERT leaves the function at once and would skip the restoring.
    alg_log_set_output(nullptr);
    alg_log_set_level("mot", level);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(60, e->sensity);
    // The warning suggests the value the caller likely meant.
    EXPECT_NE(std::string::npos,
              g_warnings.find("[MOT Enviro Create] Sensity: 5 Maybe Incorrect, Do You Mean 50?"))
        << g_warnings;
    // 0 and 1 to 9 give 60; any other value is kept.
    for (const auto& sv : {std::pair<int, int>{0, 60}, {9, 60}, {10, 10}, {50, 50}, {-3, -3}}) {
        // prm_ keeps the value between rounds, so each round sets it afresh. The pairs sit on both
        // sides of the edge: 9 is replaced by 60, 10 is kept, and a negative value passes
        // unchanged.
        prm_.sensity = sv.first;
        e = make("");
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(sv.second, e->sensity) << sv.first;
    }
    // The wants fit this reading: a rate above 100 is in hundredths, so 500 means 5 frames a
    // second, and a rate below 6 gives twice the rate, cut to an integer. Thus 599 gives 2 * 5.99
    // = 11.98, read as 11, and 101 gives 2. From 6 upwards the default 24 stays, which covers 6,
    // 50 and 100 taken as they are and 600 taken as 6.
    struct Fps {
        int fps;
        int aflm;
    } fps[] = {{500, 10}, {5, 10},   {2500, 24}, {50, 24}, {101, 2},
               {599, 11}, {600, 24}, {100, 24},  {6, 24}};
    for (const Fps& f : fps) {
        pic_.fps = f.fps;
        e = make("");
        EXPECT_EQ(f.aflm, e->assocaition_frame_lost_num) << f.fps;
    }
    // Enabled, with a minimum of 0 and a maximum of 10. The minimum is below 1, the least identity
    // allowed, so creation must fail. prm_ reaches both range and ext through pointers, so they
    // have to outlive the make calls below.
    mot_id_range_t range{{0, 0}, 1, 0, 10};
    mot_create_ext_t ext;
    // Zeroing the extension leaves its other switches, such as running_mode and enable_rel_output,
    // off, so only the range decides the outcome.
    std::memset(&ext, 0, sizeof(ext));
    ext.id_range = &range;
    prm_.create_ext = &ext;
    EXPECT_EQ(nullptr, make(""));
    // An empty span is refused too: the minimum must lie below the maximum, so 5 to 5 fails while
    // 5 to 50 is accepted.
    range.min = 5;
    range.max = 5;
    EXPECT_EQ(nullptr, make(""));
    range.max = 50;
    e = make("");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(5, e->mot_init_targets_id);
    EXPECT_EQ(50, e->mot_max_targets_id);
    range.min = 1;  // the least identity a range may start from
    e = make("");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1, e->mot_init_targets_id);
    // A disabled range is not checked at all. The minimum of 0 that was refused before now passes,
    // and the identities take the built-in span of 1 to 99999.
    range.enable = 0;
    range.min = 0;
    e = make("");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1, e->mot_init_targets_id);
    EXPECT_EQ(99999, e->mot_max_targets_id);
    // A kind set in the create record wins over the file's: 4 is kept although the file says 2.
    prm_.alg_type = 4;
    e = make("\"AlgorithomType\": 2");
    EXPECT_EQ(4, e->alg_type);
    // Without a heap there is nowhere to place the environment, so creation returns null. This
    // step stands last because it leaves prm_ unusable for further calls.
    prm_.mem_cfg.heap_addr = nullptr;
    EXPECT_EQ(nullptr, make(""));
}

// The create record and its extension win over the file: the limits always, the running mode
// (and with 4 the confidence split), the relation output, static suppression and the scene.
TEST_F(MotConfig, createRecordAndExtensionWinOverTheFile) {
    // Each value here is the opposite of what the record or extension asks for, so a result taken
    // from the file would show: 300 against 100 objects, running mode 1 against 4, and false
    // against 1 for both switches.
    const std::string file =
        "\"MaxODObjNum\": 300, \"MaxMOTNum\": 300, \"RunningMode\": 1, "
        "\"EnableOutputRelation\": false, \"BlockStaticitem\": false";
    zvivs_alg_scene_info_t scene;
    std::memset(&scene, 0, sizeof(scene));
    scene.scene = 3;
    scene.func = 17;
    scene.subscene = 2;
    mot_create_ext_t ext;
    std::memset(&ext, 0, sizeof(ext));
    ext.running_mode = 4;
    ext.enable_rel_output = 1;
    prm_.create_ext = &ext;
    prm_.suppress_static_obj = 1;
    prm_.scene_info = &scene;
    uint8_t platform[112];
    // The bytes run from 1 to 112, all different and none zero, so a copy that is shifted or stops
    // early cannot match.
    for (int i = 0; i < 112; ++i) platform[i] = static_cast<uint8_t>(i + 1);
    prm_.platform = platform;
    mot_enviro_t* e = make(file);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(0, std::memcmp(platform, e->platform_cfg, sizeof(platform)));
    // The re-identification and identity-check limits follow the record's 100 as well, not the
    // file's 300.
    EXPECT_EQ(100, e->max_det_obj_num);
    EXPECT_EQ(100, e->max_trk_obj_num);
    EXPECT_EQ(100, e->max_reid_num);
    EXPECT_EQ(100, e->max_ids_check_num);
    EXPECT_EQ(4, e->system_running_mode);
    EXPECT_EQ(0.0f, e->conf_split_thr);
    EXPECT_EQ(1, e->enable_rel_output);
    EXPECT_EQ(1, e->suppress_static_obj);
    EXPECT_EQ(3, e->scene_info.scene);
    EXPECT_EQ(17, e->scene_info.func);
    EXPECT_EQ(2, e->scene_info.subscene);
    // Another running mode keeps the split; zero switches of the record leave the file's.
    ext.running_mode = 3;
    // A zero in the record means that it has no say, not that the switch is off. The record and
    // extension can therefore turn these two switches on over the file, but cannot turn them off.
    ext.enable_rel_output = 0;
    prm_.suppress_static_obj = 0;
    e = make("\"EnableOutputRelation\": true, \"BlockStaticitem\": true");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(3, e->system_running_mode);
    EXPECT_FLOAT_EQ(0.3f, e->conf_split_thr);
    EXPECT_EQ(1, e->enable_rel_output);
    EXPECT_EQ(1, e->suppress_static_obj);
}

// Without a file's word the stages read the built-in values.
TEST_F(MotConfig, builtInValuesWithoutAFile) {
    // These are the values after creation has finished, so they include whatever the preset for
    // the built-in kind, type 1 with subtype 7, leaves behind.
    mot_enviro_t* e = make("");
    ASSERT_NE(nullptr, e);
    const float thr[13] = {0.8f, 0.8f, 0.64f, 0.64f, 0.64f, 0.3f, 0.1f,
                           0.7f, 0.7f, 0.8f,  0.56f, 0.4f,  0.56f};
    for (int i = 0; i < 13; ++i) EXPECT_FLOAT_EQ(thr[i], e->assoc_thr[i]) << i;
    EXPECT_EQ(1, e->alg_type);
    EXPECT_EQ(7, e->alg_sub_type);
    EXPECT_EQ(1, e->is_use_od_metadata);
    EXPECT_EQ(1, e->func_pretty_box);
    EXPECT_EQ(1u, e->enable_gene_overlap_dep);
    EXPECT_EQ(1, e->enable_relation);
    EXPECT_EQ(1u, e->enable_fuse);
    EXPECT_EQ(5, e->max_parts_num);
    EXPECT_EQ(3, e->assocaition_frame_num);
    // This value also depends on the picture's frame rate: with pic_.fps at 500 it would be 10
    // instead of 24.
    EXPECT_EQ(24, e->assocaition_frame_lost_num);
    EXPECT_EQ(36, e->lost_recover_time_num);
    EXPECT_EQ(20, e->max_sot_num);
    EXPECT_EQ(12, e->max_sot_frame_num);
    EXPECT_EQ(3u, e->merged_serial_frame);
    EXPECT_EQ(3u, e->merged_failed_frame);
    EXPECT_FLOAT_EQ(2.0f, e->expand_nonvehicle_scale);
    EXPECT_FLOAT_EQ(-1.0f, e->proper_candidate_ratio);
    EXPECT_EQ(2, e->init_log_level);
    EXPECT_EQ(2, e->prRegMatchNumThs);
    EXPECT_EQ(10, e->max_bodyparts_filtermode_num);
    EXPECT_EQ(0, e->active_trk_method);
    EXPECT_EQ(80, e->unnamed80);
    EXPECT_FLOAT_EQ(0.008f, e->unnamed_0008);
}

// The ITS kind scales its picture by four when resizing is on (the stride rounded up to 32),
// otherwise it keeps the source size with the width as its stride.
TEST_F(MotConfig, itsPresetScalesThePicture) {
    // The stride differs from the width on purpose, so the checks can tell which of the two a
    // result came from.
    pic_.width = 1000;
    pic_.height = 600;
    pic_.stride = 1024;
    const char* its = "\"AlgorithomType\": 3, \"AlgorithmSubType\": 6";
    // With resizing on, 1000 x 600 becomes 250 x 150. The stride is the scaled width 250 rounded
    // up to the next multiple of 32, which is 256.
    mot_enviro_t* e = make(std::string(its) + ", \"EnableImageResize\": 1");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(360, e->its.word360);
    EXPECT_FLOAT_EQ(4.0f, e->its.x_resize_factor);
    EXPECT_FLOAT_EQ(4.0f, e->its.y_resize_factor);
    EXPECT_EQ(1000, e->its.src_width);
    EXPECT_EQ(600, e->its.src_height);
    EXPECT_EQ(1024, e->its.src_stride);
    EXPECT_EQ(250, e->its.scaled_width);
    EXPECT_EQ(150, e->its.scaled_height);
    EXPECT_EQ(256, e->its.scaled_stride);
    // The file does not name this switch; the kind's preset turns it on.
    EXPECT_EQ(1u, e->enable_output_init_obj);
    // The same kind without the resize key: the factor is 1, and the scaled stride is the width
    // 1000, not the source stride 1024.
    e = make(its);
    ASSERT_NE(nullptr, e);
    EXPECT_FLOAT_EQ(1.0f, e->its.x_resize_factor);
    EXPECT_EQ(1000, e->its.scaled_width);
    EXPECT_EQ(600, e->its.scaled_height);
    EXPECT_EQ(1000, e->its.scaled_stride);
}

// The picture is known once both sides exceed 49 pixels.
TEST_F(MotConfig, pictureKnownFromFiftyPixels) {
    // One short side is enough to leave the picture unknown, as 49 x 1080 and 1920 x 49 show, but
    // creation still succeeds and stores the sizes. A width of 40000 does not fit a signed 16-bit
    // field, so it is stored as 32767 while the picture still counts as known.
    const struct {
        int w, h, known;
        int stored_w;
    } rows[] = {{50, 50, 1, 50},
                {49, 1080, 0, 49},
                {1920, 49, 0, 1920},
                {0, 0, 0, 0},
                {40000, 1080, 1, 32767}};
    for (const auto& r : rows) {
        pic_.width = r.w;
        pic_.height = r.h;
        mot_enviro_t* e = make("");
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(r.known, e->image_info_init) << r.w << "x" << r.h;
        EXPECT_EQ(r.stored_w, e->image_width);
        EXPECT_EQ(r.h, e->image_height);
    }
}

// Release leaves nothing of the environment in the caller's block.
TEST_F(MotConfig, releaseZeroesEveryRecord) {
    mot_enviro_t* e = make("\"BodyPartsGeneFilterMode\": [1,2,3,4,5,6,7,8,9,10]");
    ASSERT_NE(nullptr, e);
    // The addresses and the count are read out now because release zeroes the environment itself,
    // after which they could not be reached through e.
    int32_t* codes = e->bodyparts_filtermode;
    mot_line_t* line = e->leaving_line_coef;
    int32_t* det = e->det_index;
    const int32_t ndet = e->max_det_obj_num;
    mot_region_rec_t* regions = e->region_cfg.regions;
    // A non-zero pattern makes the check meaningful: memory that was zero beforehand would pass
    // even if release had not touched it. Each detection takes one 4-byte word.
    std::memset(det, 0x5a, size_t(ndet) * 4);
    std::memset(regions, 0x5a, 10 * sizeof(mot_region_rec_t));
    ZV_MOT_EnviroRelease(e);
    // Compares byte by byte, so padding inside a record has to be zero as well.
    auto zero = [](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i)
            if (b[i]) return false;
        return true;
    };
    EXPECT_TRUE(zero(codes, 10 * sizeof(int32_t)));
    EXPECT_TRUE(zero(line, sizeof(mot_line_t)));
    EXPECT_TRUE(zero(det, size_t(ndet) * 4));
    EXPECT_TRUE(zero(regions, 10 * sizeof(mot_region_rec_t)));
    // Reading through e after release is valid because the environment lies in the caller's block,
    // which release clears but does not free.
    EXPECT_TRUE(zero(e, sizeof(*e)));
}

// The environment's share of the core's region: 5056 bytes of fixed records plus the
// per-detection array (the create record's count clamped to [5, 600]) rounded up to 64.
TEST_F(MotConfig, memorySizeIsFixedRecordsPlusTheDetectionArray) {
    // Each detection takes 4 bytes. Sixteen fill 64 bytes exactly, 17 need 68 and round up to 128,
    // 100 need 400 and round up to 448, and 600 need 2400 and round up to 2432. A count of 0 is
    // raised to 5, whose 20 bytes take 64. The count is unsigned, so 0xffffffff is a huge number
    // cut to 600, not a negative one raised to 5.
    const struct {
        uint32_t max_det;
        uint32_t want;
    } rows[] = {
        {0, 5056 + 64},    {5, 5056 + 64},     {16, 5056 + 64},    {17, 5056 + 128},
        {100, 5056 + 448}, {600, 5056 + 2432}, {601, 5056 + 2432}, {0xffffffffu, 5056 + 2432}};
    for (const auto& r : rows) {
        prm_.max_det_obj_num = r.max_det;
        EXPECT_EQ(r.want, ZV_MOT_EnviroCalcMem(&prm_)) << r.max_det;
        // Creation carves those records within the size (the last 64 bytes leave room to align
        // the heap's start), so the per-detection array holds a word for every detection.
        mot_enviro_t* e = make("");
        ASSERT_NE(nullptr, e) << r.max_det;
        // For 100 detections the size is 5504, so the pool may have used from 5440 to 5504 bytes.
        // A new fixed record, or a larger one, must raise the calculated size as well, or this
        // bound breaks.
        EXPECT_LE(e->env_pool.used, r.want) << r.max_det;
        EXPECT_GE(e->env_pool.used, r.want - 64) << r.max_det;
    }
}

TEST_F(MotConfig, presetsByKind) {
    mot_enviro_t* e =
        make("\"AlgorithomType\": 2, \"AlgorithmSubType\": 8, \"AssocaitionFrameNum\": 3");
    // This kind lowers the file's 3 frames to 2, so the file's value does not survive its preset.
    EXPECT_EQ(2, e->assocaition_frame_num);
    EXPECT_EQ(0, e->enable_pr_reg_match);
    e = make("\"AlgorithomType\": 3, \"AlgorithmSubType\": 6");
    EXPECT_EQ(1, e->enable_pr_reg_match);
    EXPECT_EQ(4u, e->sot_max_lost_frame_num);
    // Without resizing, the scaled width is the picture's own width.
    EXPECT_EQ(1920, e->its.scaled_width);
    e = make("\"AlgorithmSubType\": 11, \"MatchThresholdLevel\": 5");
    // Compared with a tolerance because the value is computed from the level. Both points here fit
    // 0.64 * (1 - level / 10): level 5 gives 0.32, and level 40, clamped to 10, gives exactly 0.
    EXPECT_NEAR(0.32f, e->local_thr, 1e-6);
    EXPECT_NEAR(0.32f, e->global_thr, 1e-6);
    e = make("\"AlgorithmSubType\": 11, \"MatchThresholdLevel\": 40");  // read as 10
    EXPECT_EQ(0.0f, e->local_thr);
    e = make("\"AlgorithmSubType\": 5");
    EXPECT_EQ(4098, e->wayof_match_cmvsectype2);
    e = make("\"RunningMode\": 4");
    EXPECT_EQ(0, e->system_running_mode);  // no extension: the running mode is 0
}

// What each kind forces over a file that turns everything on.
TEST_F(MotConfig, presetsOverrideTheFileByKind) {
    // Ends with a comma so that each row's kind can be appended to form one member list.
    const char* on =
        "\"EnableSOT\": true, \"EnableprRegMatch\": true, \"EnableAbnTrajCheck\": true, "
        "\"AssocaitionFrameNum\": 3, \"DisableOverlapFlag\": false, ";
    // The type and subtype decide together: subtype 6 turns EnableSOT off under type 1 but leaves
    // it on under type 3. Only the type 3 row keeps the regional match the file asks for. Types 2
    // and 3 cut the frames from 3 to 2, and subtype 14 sets the overlap flag although the file
    // says false.
    const struct {
        const char* kind;
        int sot, pr_reg, abntraj, frames, no_overlap;
    } rows[] = {
        {"\"AlgorithomType\": 1, \"AlgorithmSubType\": 6", 0, 0, 1, 3, 0},
        {"\"AlgorithomType\": 3, \"AlgorithmSubType\": 6", 1, 1, 0, 2, 0},
        {"\"AlgorithomType\": 2, \"AlgorithmSubType\": 8", 1, 0, 0, 2, 0},
        {"\"AlgorithomType\": 1, \"AlgorithmSubType\": 4", 1, 0, 0, 3, 0},
        {"\"AlgorithomType\": 1, \"AlgorithmSubType\": 14", 1, 0, 1, 3, 1},
        {"\"AlgorithomType\": 1, \"AlgorithmSubType\": 7", 1, 0, 1, 3, 0},
    };
    for (const auto& r : rows) {
        mot_enviro_t* e = make(std::string(on) + r.kind);
        ASSERT_NE(nullptr, e) << r.kind;
        EXPECT_EQ(r.sot, e->enable_sot) << r.kind;
        EXPECT_EQ(r.pr_reg, e->enable_pr_reg_match) << r.kind;
        EXPECT_EQ(r.abntraj, e->switch_abntraj_func) << r.kind;
        EXPECT_EQ(r.frames, e->assocaition_frame_num) << r.kind;
        EXPECT_EQ(r.no_overlap, e->disable_overlap_flag) << r.kind;
    }
}

TEST_F(MotConfig, environmentVariablesInRangeOnly) {
    // The log level and the environment variables belong to the whole process. The checks below
    // use EXPECT, which carries on after a failure, so the restoring at the end is still reached.
    const int32_t before = alg_log_get_level("mot");
    // Both values are out of range, so each variable is ignored: the level stays as it was and the
    // time switch stays 0.
    setenv("BALG_MOT_LOG_LEVEL", "7", 1);
    setenv("BALG_MOT_TIME_SWITCH", "2", 1);
    mot_enviro_t* e = make("");
    EXPECT_EQ(before, alg_log_get_level("mot"));
    EXPECT_EQ(0, e->env_time_switch);
    // 0 is a valid level, not a sign that the variable is unset, so it must take effect.
    setenv("BALG_MOT_LOG_LEVEL", "0", 1);
    setenv("BALG_MOT_TIME_SWITCH", "1", 1);
    e = make("");
    EXPECT_EQ(0, alg_log_get_level("mot"));
    EXPECT_EQ(1, e->env_time_switch);
    unsetenv("BALG_MOT_LOG_LEVEL");
    unsetenv("BALG_MOT_TIME_SWITCH");
    alg_log_set_level("mot", before);
}

TEST_F(MotConfig, fileReaderPathsAndComments) {
    // Comments stand before, inside and after the data, one of them with quotes in it, while
    // "a//b" is string content. If that were cut as a comment, the closing braces after it would
    // go too and the parse would fail.
    dir_.write("mot_init_config.json",
               "// leading comment\n{ \"common\": { \"EnableSOT\": true /* block \"quote\" */, "
               "\"url\": \"a//b\" } } // trailing\n");
    prm_.cfg_path = dir_.path().c_str();  // a directory
    mot_enviro_t* e = ZV_MOT_EnviroCreate(&prm_, 0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1, e->enable_sot);
    char text[] = "{\"a\": \"x//y\", /* c */ \"b\": 1} // d";
    // Works in place on a writable buffer, with the length given without the final NUL. The spaces
    // on both sides of a removed comment stay, hence the two spaces before "b".
    MOT_StripComments(text, sizeof(text) - 1);
    EXPECT_STREQ("{\"a\": \"x//y\",  \"b\": 1} ", text);
    // The path names a file directly here, and .conf is taken as a file name just like .json.
    std::string conf = dir_.write("cfg.conf", "{\"common\": {\"EnableMD\": true}}");
    prm_.cfg_path = conf.c_str();
    e = ZV_MOT_EnviroCreate(&prm_, 0);
    EXPECT_EQ(1, e->enable_md);
    // A directory whose only dot lies before its last slash; a missing file keeps the defaults.
    std::string dotted = dir_.path() + "/x.d/sub";
    prm_.cfg_path = dotted.c_str();
    e = ZV_MOT_EnviroCreate(&prm_, 0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1, e->enable_fuse);
    // An empty file cannot be parsed, but creation still succeeds and uses the built-in values.
    std::string empty = dir_.write("empty.json", "");
    prm_.cfg_path = empty.c_str();
    e = ZV_MOT_EnviroCreate(&prm_, 0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(7, e->alg_sub_type);
}

// A path the reader cannot hold whole (the file's 255 characters) is refused, not read short:
// named as a file or as a directory.
TEST_F(MotConfig, anOverlongPathIsRefused) {
    dir_.write("mot_init_config.json", "{\"common\": {\"EnableSOT\": true}}");
    // The 300 characters exceed the limit of 255 on their own, so the result does not depend on
    // the length of the temporary directory's path.
    const std::string longDir = dir_.path() + "/" + std::string(300, 'd');
    for (const std::string& path : {longDir + ".json", longDir}) {
        mot_json_doc_t doc;
        // Starts at 0, so the -1009 checked below must have been written by the call.
        int32_t read = 0;
        EXPECT_NE(0, mot_json_open(path.c_str(), &doc, &read));
        EXPECT_EQ(-1009, read) << path.size();
        EXPECT_EQ(nullptr, doc.root);
    }
}

// The reader takes a file whole, however short: an empty file is read (and its empty text refused
// by the parse), a one-byte file is read as its byte, a missing one is a read failure.
TEST_F(MotConfig, theReaderTakesShortFilesWhole) {
    // The two codes are separate: read reports on the file access, while the return value also
    // covers the parse. The empty file thus gives 0 in read but -1009 as the result, and the
    // missing file gives -1009 in both.
    const struct {
        const char* name;
        const char* text;  // null: no file
        int32_t read;
        int type;  // of the parsed root; 0 when the parse fails
    } rows[] = {
        {"empty.json", "", 0, 0},
        {"one.json", "7", 0, cJSON_Number},
        {"two.json", "[]", 0, cJSON_Array},
        {"missing.json", nullptr, -1009, 0},
    };
    for (const auto& r : rows) {
        // With a null text no file is written; only the path is built, so that the open fails.
        const std::string path = r.text ? dir_.write(r.name, r.text) : dir_.path() + "/" + r.name;
        mot_json_doc_t doc;
        // Starts at 1, a value no row expects, so a 0 shows that the reader set it.
        int32_t read = 1;
        const int32_t rc = mot_json_open(path.c_str(), &doc, &read);
        EXPECT_EQ(r.read, read) << r.name;
        EXPECT_EQ(r.type != 0 ? 0 : -1009, rc) << r.name;
        // cJSON keeps the type in the low byte and uses higher bits for flags, so the mask is
        // needed for the comparison.
        EXPECT_EQ(r.type, doc.root ? (doc.root->type & 0xff) : 0) << r.name;
        // A document without a "common" section still opens; its section pointer is simply null.
        EXPECT_EQ(nullptr, doc.common) << r.name;
        // Also called after a failed open, so closing must accept a document whose root is null.
        mot_json_close(&doc);
    }
}

// Comments go whole outside strings: a line comment keeps its newline, quotes inside a comment do
// not count, an escaped quote is not recognised, an open block comment runs to the end, and the
// scan stops at the given length or the first NUL.
TEST(MotJsonText, commentsAreStrippedOutsideStrings) {
    // In the fifth row the escaped quote closes the string as far as the scan is concerned, so the
    // // after b starts a comment and everything from there on is cut. The row with an embedded
    // NUL gives its length of 7 because the string would otherwise end at that NUL; the scan stops
    // there with the comment still open, leaving "x". A single slash is not a comment and is kept.
    const struct {
        std::string in;
        size_t length;  // 0: the whole text
        const char* want;
    } rows[] = {
        {"a // c\nb", 0, "a \nb"},
        {"a /* x \" y */ b", 0, "a  b"},
        {"\"/* not */ // no\" x", 0, "\"/* not */ // no\" x"},
        {"a /* open", 0, "a "},
        {"\"a\\\"b // c\" d", 0, "\"a\\\"b "},
        {"a/b /", 0, "a/b /"},
        {std::string("x/*\0*/y", 7), 0, "x"},
        {"ab // c", 2, "ab"},
        {"a //", 0, "a "},
        {"a /*", 0, "a "},
    };
    for (const auto& r : rows) {
        // The function edits its buffer, so it gets a copy and r.in stays whole for the failure
        // message.
        std::vector<char> text(r.in.begin(), r.in.end());
        // The terminator is not part of the length passed on, but the buffer needs it to be
        // compared as a string.
        text.push_back('\0');
        MOT_StripComments(text.data(), r.length ? r.length : r.in.size());
        EXPECT_STREQ(r.want, text.data()) << r.in;
    }
}

// The section is the root's first object member named "common" in any case; a member of that name
// that is not an object is passed over.
TEST_F(MotConfig, theCommonSectionIsFoundInAnyCase) {
    // In the second row the first "common" is a number, so the search goes on and takes "Common".
    // In the third, a switch under another section has no effect. In the last, the root is an
    // array, so no section is found and both switches keep their default of 0.
    const struct {
        const char* text;
        int sot, md;
    } rows[] = {
        {"{\"COMMON\": {\"EnableSOT\": true}}", 1, 0},
        {"{\"common\": 1, \"Common\": {\"EnableMD\": true}}", 0, 1},
        {"{\"other\": {\"EnableSOT\": true}, \"common\": {\"EnableMD\": true}}", 0, 1},
        {"[{\"common\": {\"EnableSOT\": true}}]", 0, 0},
    };
    for (const auto& r : rows) {
        // prm_ holds only a pointer into this string, so the string must live until the create
        // call has returned.
        const std::string path = dir_.write("cfg.json", r.text);
        prm_.cfg_path = path.c_str();
        mot_enviro_t* e = ZV_MOT_EnviroCreate(&prm_, 0);
        ASSERT_NE(nullptr, e) << r.text;
        EXPECT_EQ(r.sot, e->enable_sot) << r.text;
        EXPECT_EQ(r.md, e->enable_md) << r.text;
    }
}

TEST_F(MotConfig, shippedFileSetsItsKindAndSwitches) {
    // The macro must expand to a string literal, since it is joined to the file name at compile
    // time. This test ties the shipped file to the values below, so a change of its kind or
    // switches has to be made here too.
    prm_.cfg_path = KV_MOT_CONFIG_DIR "/mot_init_config.json";
    mot_enviro_t* e = ZV_MOT_EnviroCreate(&prm_, 0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1, e->alg_type);
    EXPECT_EQ(7, e->alg_sub_type);
    EXPECT_EQ(1u, e->enable_fuse);
    EXPECT_EQ(1, e->enable_relation);
    EXPECT_EQ(0, e->enable_reid);
    EXPECT_EQ(0u, e->enable_zvop_matrix);
    EXPECT_EQ(24, e->assocaition_frame_lost_num);
}

}  // namespace
}  // namespace zvmot
