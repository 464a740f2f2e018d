// The configuration file: capability keys with their defaults and clamps, the working keys, the
// algorithm groups, strict JSON, refused key types and the check of a create record.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"
#include "plugins/ivs/api/src/zvivs_ids_inner.h"

namespace {

// Every test gets a camera root of its own. The helpers wrap a fragment of JSON in the outer
// objects, write it to a file there and hand that file to the parser, so a test states only the
// keys it is about.
class IvsCfg : public ::testing::Test {
protected:
    // Writing the same name again replaces the earlier file, so a test that needs several files at
    // once has to name them.
    std::string file(const std::string& text, const std::string& name = "cfg.json") {
        std::string path = m_root.path() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    int32_t caps(const std::string& capsBody, zvivs_caps_t* c, void* algCaps = nullptr,
                 const std::string& extra = "") {
        memset(c, 0, sizeof(*c));
        // Set after the clearing, which would wipe it. The parser takes the caller's channel
        // record from this field.
        c->alg_caps = algCaps;
        // extra lands behind the closing brace of caps, so it has to begin with a comma and adds a
        // neighbour of that section, such as alg_caps.
        return ZVIVS_IDS_GetCapsFromJSON(
            file("{\"config\": {\"caps\": {" + capsBody + "}" + extra + "}}").c_str(), c);
    }
    std::unique_ptr<zvivs_ids_cfg_t> cfg(const std::string& configBody, int32_t* st) {
        auto c = std::make_unique<zvivs_ids_cfg_t>();
        // The parser leaves some fields alone, for example the groups when there is no algs
        // section; cleared first, these read as 0 and can be checked.
        memset(c.get(), 0, sizeof(*c));
        *st = ZVIVS_IDS_GetCfgFromJSON(file("{\"config\": {" + configBody + "}}").c_str(), c.get());
        return c;
    }
    kv::test::ScopedCameraRoot m_root;
};

// The rows show three rules. A value out of range falls back to the default or the limit:
// batch_size 0 gives 16, max_rule_nr 21 gives 20. A missing max_channel_nr follows batch_size, so
// 4 gives 4 channels, while an explicit 17 is cut to 16. Values that are not whole numbers are
// converted: 2.9 becomes 2 and true becomes 1.
TEST_F(IvsCfg, CapabilityKeysDefaultsAndClamps) {
    struct Case {
        const char* body;
        int32_t batch, channels, rules, alerts, schedule;
    } cases[] = {
        {"", 16, 16, 20, 100, 3},
        {"\"batch_size\": 0", 16, 16, 20, 100, 3},
        {"\"batch_size\": 4", 4, 4, 20, 100, 3},
        {"\"batch_size\": 4, \"max_channel_nr\": 17", 4, 16, 20, 100, 3},
        {"\"batch_size\": 4, \"max_channel_nr\": 1", 4, 1, 20, 100, 3},
        {"\"max_rule_nr\": 0, \"max_alert_nr\": -5", 16, 16, 20, 100, 3},
        {"\"max_rule_nr\": 21, \"max_alert_nr\": 100", 16, 16, 20, 100, 3},
        {"\"schedule_mode\": 4", 16, 16, 20, 100, 2},
        {"\"schedule_mode\": 6", 16, 16, 20, 100, 6},
        {"\"schedule_mode\": 5", 16, 16, 20, 100, 5},
        {"\"schedule_mode\": 1, \"batch_size\": 2.9", 2, 2, 20, 100, 1},
        {"\"schedule_mode\": true", 16, 16, 20, 100, 1},
    };
    for (const Case& c : cases) {
        zvivs_caps_t r;
        ASSERT_EQ(caps(c.body, &r), 0) << c.body;
        // The record was cleared before the call, so the size comes from the parser. This and the
        // two checks at the end of the loop hold for each row, whatever its keys.
        EXPECT_EQ(r.byte_size, 1024u);
        EXPECT_EQ(r.batch_size, c.batch) << c.body;
        EXPECT_EQ(r.max_channel_nr, c.channels) << c.body;
        EXPECT_EQ(r.max_rule_nr, c.rules) << c.body;
        EXPECT_EQ(r.max_alert_nr, c.alerts) << c.body;
        EXPECT_EQ(r.schedule_mode, c.schedule) << c.body;
        EXPECT_EQ(r.scene_mask, 16u);
        EXPECT_EQ(r.support_rel_coordinate, 1);
    }
    zvivs_caps_t r;
    // The field is wider than 32 bits: a value extended with zeros instead of its sign would come
    // back as 4294967295.
    ASSERT_EQ(caps("\"func_mask\": -1", &r), 0);
    EXPECT_EQ(r.func_mask, -1) << "the 32-bit value sign-extended";
}

TEST_F(IvsCfg, ChannelCapabilitiesOnlyWithTheCallersRecord) {
    zvivs_alg_caps_t ac;
    memset(&ac, 0, sizeof(ac));
    zvivs_caps_t r;
    // Twenty channels against room for sixteen: both the number and the list are cut, and the last
    // one kept is channel 16 at index 15.
    std::string many =
        ", \"alg_caps\": {\"supported_channel_num\": 20, \"supported_channels\": "
        "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]}";
    ASSERT_EQ(caps("", &r, &ac, many), 0);
    EXPECT_EQ(ac.supported_channel_num, 16);
    EXPECT_EQ(ac.supported_channels[15], 16);
    ASSERT_EQ(caps("", &r, nullptr, many), 0) << "no record: the section is skipped";
    // The count of 16 from the first call is still there, since the call without a record could
    // not touch it. Without the clearing, the check for 0 would not start from a known state.
    memset(&ac, 0, sizeof(ac));
    ASSERT_EQ(caps("", &r, &ac, ", \"alg_caps\": {\"supported_channel_num\": 0}"), 0);
    EXPECT_EQ(ac.supported_channel_num, 0);
    // A list shorter than its number refuses the whole file, whereas one that is too long, as
    // above, is merely cut.
    EXPECT_EQ(caps("", &r, &ac,
                   ", \"alg_caps\": {\"supported_channel_num\": 3, \"supported_channels\": [1]}"),
              -2)
        << "fewer channels than the number says";
}

// One status, -2, stands for every kind of refusal: broken syntax, a missing section, a wrong
// type, a number out of range, a missing file and a null path. The rows therefore carry a text
// that tells which one failed.
TEST_F(IvsCfg, FilesThatAreRefused) {
    zvivs_caps_t r;
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"{\"config\": {\"caps\": {}}} // note", "a comment"},
        {"{\"config\": {\"caps\": {},}}", "a trailing comma"},
        {"{\"config\": {}}", "no caps section"},
        {"{\"other\": {}}", "no config section"},
        {"[1, 2]", "not an object"},
        {"{\"config\": {\"caps\": {\"batch_size\": \"4\"}}}", "a number as text"},
        {"{\"config\": {\"caps\": {\"batch_size\": 4294967296}}}", "beyond 32 bits"},
        {"{\"config\": {\"caps\": []}}", "caps not an object"},
        {"1e999", "a number beyond the double range"},
        {"{\"config\": {\"caps\": {\"batch_size\": 66e666}}}", "a key beyond the double range"},
        {"{\"config\": {\"caps\": {\"batch_size\": 1e300}}}", "a float beyond 32 bits"},
        {"{\"config\": {\"caps\": {\"batch_size\": -2147483649}}}", "below 32 bits"},
    };
    for (const Case& c : cases) {
        // Cleared for every row, so nothing of one file is left for the next.
        memset(&r, 0, sizeof(r));
        EXPECT_EQ(ZVIVS_IDS_GetCapsFromJSON(file(c.text).c_str(), &r), -2) << c.why;
    }
    EXPECT_EQ(ZVIVS_IDS_GetCapsFromJSON((m_root.path() + "/missing").c_str(), &r), -2);
    EXPECT_EQ(ZVIVS_IDS_GetCapsFromJSON(nullptr, &r), -2);
    int32_t st = 0;
    // The returned record is dropped on purpose here and in the calls below; only the status
    // counts.
    cfg("\"caps\": {}, \"common\": {\"pipeline_cfg_file\": 5}", &st);
    EXPECT_EQ(st, -2) << "a text key holding a number";
    cfg("\"caps\": {}, \"algs\": {\"alg_name\": \"od\"}", &st);
    EXPECT_EQ(st, -2) << "algs must be an array";
    // The two values just outside 0 to 255. A parser that simply cut them to one byte would store
    // 0 and 255 and report success.
    for (const char* v : {"256", "-1"}) {
        cfg(std::string(
                "\"caps\": {}, \"algs\": [{\"alg_name\": \"common_vote\", \"obj_max_num\": ") +
                v + "}]",
            &st);
        EXPECT_EQ(st, -2) << "an 8-bit key holding " << v;
    }
    // The lower end is accepted here; the upper end, 255, is accepted in AlgorithmGroups.
    cfg("\"caps\": {}, \"algs\": [{\"alg_name\": \"common_vote\", \"obj_max_num\": 0}]", &st);
    EXPECT_EQ(st, 0) << "the 8-bit range begins at 0";
    cfg("\"caps\": {}, \"algs\": [{\"alg_name\": \"tba\", \"use_heatmap\": [1]}]", &st);
    EXPECT_EQ(st, -2) << "an array for a number";
    cfg("\"caps\": {}, \"algs\": [{\"alg_name\": \"common_vote\", \"obj_max_num\": 300}]", &st);
    EXPECT_EQ(st, -2) << "a one-byte key beyond 255";
    // The brackets balance, so the text is well formed and its depth is the unusual thing about
    // it. It is tried as the whole document, as the value of a number key and one level further
    // down inside an object; each time the parser has to return its status instead of running out
    // of stack.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    EXPECT_EQ(ZVIVS_IDS_GetCapsFromJSON(file(deep).c_str(), &r), -2) << "nested 1000 deep";
    EXPECT_EQ(ZVIVS_IDS_GetCapsFromJSON(
                  file("{\"config\": {\"caps\": {\"chip_id\": " + deep + "}}}").c_str(), &r),
              -2)
        << "a nested array for a number";
    cfg("\"caps\": {}, \"common\": {\"loglevel\": {\"a\": " + deep + "}}", &st);
    EXPECT_EQ(st, -2) << "a nested object for a number";
}

// A missing "common" and an empty one are different cases with different defaults. The records
// none and empty hold one each, and the table below sets them side by side.
TEST_F(IvsCfg, CommonDefaultsWithAndWithoutTheSection) {
    int32_t st = 0;
    auto none = cfg("\"caps\": {}", &st);
    ASSERT_EQ(st, 0);
    // The name that the file helper uses by default. Without the section, both file paths fall
    // back to the configuration file itself.
    std::string path = m_root.path() + "/cfg.json";
    EXPECT_EQ(none->threads_num, 4);
    EXPECT_STREQ(none->platform_init_cfg_file, path.c_str());
    EXPECT_STREQ(none->pipeline_cfg_file, path.c_str());
    EXPECT_EQ(none->container_channels, 0);
    EXPECT_EQ(none->loglevel, 11);
    EXPECT_EQ(none->extend_queue_len, -1);
    EXPECT_EQ(none->od.batch_size, 0) << "no algs: the groups stay zero";
    // This overwrites the file that none was read from, which does no harm: none keeps copies of
    // its values.
    auto empty = cfg("\"caps\": {}, \"common\": {}", &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(empty->threads_num, 2);
    EXPECT_STREQ(empty->platform_init_cfg_file, "");
    EXPECT_STREQ(empty->engine_file_path, "./");
    EXPECT_EQ(empty->container_channels, 1);
    // Every numeric key: its default with an empty section and without the section.
    using F = int32_t zvivs_ids_cfg_t::*;
    // Pointers to members let one loop check every key in both records. Only two rows differ
    // between the columns: threads_num with 2 and 4, and container_channels with 1 and 0. A new
    // numeric key of "common" needs a row here.
    const struct {
        const char* key;
        F field;
        int32_t with, without;
    } ints[] = {
        {"loglevel", &zvivs_ids_cfg_t::loglevel, 11, 11},
        {"debug", &zvivs_ids_cfg_t::debug, 0, 0},
        {"queue_len_factor", &zvivs_ids_cfg_t::queue_len_factor, 1, 1},
        {"multi_image_type", &zvivs_ids_cfg_t::multi_image_type, 0, 0},
        {"use_alg_scene", &zvivs_ids_cfg_t::use_alg_scene, 0, 0},
        {"alg_scene_func", &zvivs_ids_cfg_t::alg_scene_func, 8, 8},
        {"alg_scene_sub_func", &zvivs_ids_cfg_t::alg_scene_sub_func, 1, 1},
        {"alg_scene", &zvivs_ids_cfg_t::alg_scene, 0, 0},
        {"alg_sub_scene", &zvivs_ids_cfg_t::alg_sub_scene, 0, 0},
        {"alg_image_type", &zvivs_ids_cfg_t::alg_image_type, 0, 0},
        {"alg_sensitivity", &zvivs_ids_cfg_t::alg_sensitivity, 60, 60},
        {"threads_num", &zvivs_ids_cfg_t::threads_num, 2, 4},
        {"threads_num_percpu", &zvivs_ids_cfg_t::threads_num_percpu, 2, 2},
        {"threads_bind_cpu_delay_create", &zvivs_ids_cfg_t::threads_bind_cpu_delay_create, 1, 1},
        {"threads_pri", &zvivs_ids_cfg_t::threads_pri, 50, 50},
        {"threads_policy", &zvivs_ids_cfg_t::threads_policy, 2, 2},
        {"scheduleByCamera", &zvivs_ids_cfg_t::scheduleByCamera, 0, 0},
        {"use_nnie_policy", &zvivs_ids_cfg_t::use_nnie_policy, 0, 0},
        {"container_channels", &zvivs_ids_cfg_t::container_channels, 1, 0},
        {"enable_cfg_self_adaption", &zvivs_ids_cfg_t::enable_cfg_self_adaption, 0, 0},
        {"image_type_update_channel", &zvivs_ids_cfg_t::image_type_update_channel, 0, 0},
        {"multil_alg_need_light_type", &zvivs_ids_cfg_t::multil_alg_need_light_type, 0, 0},
        {"perframe_result_alg_mask", &zvivs_ids_cfg_t::perframe_result_alg_mask, 0, 0},
        {"extend_queue_len", &zvivs_ids_cfg_t::extend_queue_len, -1, -1},
    };
    for (const auto& k : ints) {
        EXPECT_EQ((*empty).*(k.field), k.with) << k.key;
        EXPECT_EQ((*none).*(k.field), k.without) << k.key;
    }
    // Two rules at once: a missing multil_alg_need_light_type takes the value of
    // image_type_update_channel, and a container_channels of 9 comes back as 1.
    auto light = cfg(
        "\"caps\": {}, \"common\": {\"image_type_update_channel\": 1, \"container_channels\": 9}",
        &st);
    EXPECT_EQ(light->multil_alg_need_light_type, 1) << "defaults to image_type_update_channel";
    EXPECT_EQ(light->container_channels, 1);
    std::string longText(3000, 'x');
    auto truncated =
        cfg("\"caps\": {}, \"common\": {\"engine_file_path\": \"" + longText + "\"}", &st);
    // The text is cut without an error to 1023 characters, which with the closing null makes 1024
    // bytes.
    EXPECT_EQ(strlen(truncated->engine_file_path), 1023u);
}

TEST_F(IvsCfg, AlgorithmGroups) {
    int32_t st = 0;
    // The entries are applied in order. The second "od" starts its group from the defaults, so the
    // batch_size of 3 from the first is lost, and the unknown name "nobody" is passed over without
    // an error.
    auto c =
        cfg("\"caps\": {}, \"algs\": ["
            "{\"alg_name\": \"od\", \"batch_size\": 3},"
            "{\"alg_name\": \"od\", \"gpu_id\": 2},"
            "{\"alg_name\": \"nobody\", \"batch_size\": 9},"
            "{\"alg_name\": \"tba\", \"output_attr_type\": [0, 5, 213, 7, 212]},"
            "{\"alg_name\": \"vpr\", \"preprocess_value\": 6},"
            "{\"alg_name\": \"common_vote\", \"obj_max_num\": 255},"
            "{\"alg_name\": \"od_ivs_cnn\"}]",
            &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(c->od.batch_size, 1) << "a later entry sets every default of its group again";
    EXPECT_EQ(c->od.gpu_id, 2);
    EXPECT_EQ(c->od.func_type, 8);
    EXPECT_EQ(c->tba.output_attr_type_num, 3) << "0 and 213 lie outside 1..212";
    // The accepted types move up without gaps: of 0, 5, 213, 7, 212 the entries 5, 7 and 212 land
    // at 0, 1 and 2, and the rest of the list stays -1.
    EXPECT_EQ(c->tba.output_attr_type[0], 5);
    EXPECT_EQ(c->tba.output_attr_type[1], 7);
    EXPECT_EQ(c->tba.output_attr_type[2], 212);
    EXPECT_EQ(c->tba.output_attr_type[3], -1);
    EXPECT_EQ(c->vpr.preprocess_value, 6);
    // The file gives only preprocess_value; the second value takes it over as its default.
    EXPECT_EQ(c->vpr.preprocess_value2, 6);
    EXPECT_EQ(c->common_vote.obj_max_num, 255);
    EXPECT_EQ(c->od_ivs_cnn.saveOutRegionObj, -1);
    EXPECT_STREQ(c->od_ivs_cnn.model_path, "./");
    // A plain number is accepted in place of a list. Here it is out of range, so nothing is stored
    // and the count is 0.
    auto single =
        cfg("\"caps\": {}, \"algs\": [{\"alg_name\": \"tba\", \"output_attr_type\": 0}]", &st);
    EXPECT_EQ(single->tba.output_attr_type[0], -1);
    EXPECT_EQ(single->tba.output_attr_type_num, 0);
    auto last =
        cfg("\"caps\": {}, \"algs\": [{\"alg_name\": \"tba\", \"output_attr_type\": 212}]", &st);
    EXPECT_EQ(last->tba.output_attr_type[0], 212);
    EXPECT_EQ(last->tba.output_attr_type_num, 1);
    auto absent = cfg("\"caps\": {}, \"algs\": [{\"alg_name\": \"tba\"}]", &st);
    EXPECT_EQ(absent->tba.output_attr_type[0], -1);
    // A missing key and a refused value both leave -1 in the first entry; only the count, 1 or 0,
    // tells them apart. Code that reads the list has to look at both.
    EXPECT_EQ(absent->tba.output_attr_type_num, 1) << "one entry: every attribute type";
    auto six = cfg(
        "\"caps\": {}, \"algs\": [{\"alg_name\": \"tba\", \"output_attr_type\": [1,2,3,4,5,6]}]",
        &st);
    // The list takes five types; the sixth is dropped without an error.
    EXPECT_EQ(six->tba.output_attr_type_num, 5);
}

// A file with only "caps" and an entry naming each algorithm gives every common key its default
// for a missing "common" and every key of every group its default: the whole record is known.
TEST_F(IvsCfg, EveryKeyTakesItsDefault) {
    // Every group has to be named here, because a group without an entry stays zero instead of
    // getting its defaults. A group added to the record needs its name here and its values below.
    static const char* const kGroups[] = {
        "od",      "ot",  "od_ivs_cnn", "ot_ivs_cnn", "od_cnn_mov", "tba",         "faoa", "md",
        "od_text", "vpr", "vpd",        "rvfusion",   "tr",         "common_vote", "cbir"};
    std::string algs;
    for (const char* g : kGroups)
        algs += std::string(algs.empty() ? "" : ",") + "{\"alg_name\": \"" + g + "\"}";
    const std::string path = file("{\"config\": {\"caps\": {}, \"algs\": [" + algs + "]}}");
    auto got = std::make_unique<zvivs_ids_cfg_t>();
    // Both records are cleared before they are filled, so padding and the bytes behind each text
    // are equal and the comparison of raw memory is meaningful.
    memset(got.get(), 0, sizeof(*got));
    ASSERT_EQ(ZVIVS_IDS_GetCfgs(path.c_str(), got.get()), 0);

    auto want = std::make_unique<zvivs_ids_cfg_t>();
    zvivs_ids_cfg_t& w = *want;
    memset(&w, 0, sizeof(w));
    // Without a "common" section these two paths name the configuration file. ids_cfg_file_path is
    // left zero in the expected record: the directory is expected only when
    // enable_cfg_self_adaption is on, as ChosenFileAndItsDirectory shows.
    snprintf(w.pipeline_cfg_file, sizeof(w.pipeline_cfg_file), "%s", path.c_str());
    snprintf(w.engine_file_path, sizeof(w.engine_file_path), "./");
    snprintf(w.platform_init_cfg_file, sizeof(w.platform_init_cfg_file), "%s", path.c_str());
    w.loglevel = 11;
    w.queue_len_factor = 1;
    w.alg_scene_func = 8;
    w.alg_scene_sub_func = 1;
    w.alg_sensitivity = 60;
    w.threads_num = 4;
    w.threads_num_percpu = 2;
    w.threads_bind_cpu_delay_create = 1;
    w.threads_pri = 50;
    w.threads_policy = 2;
    w.extend_queue_len = -1;
    // The field is taken by reference, so sizeof gives the size of the whole text and not that of
    // a pointer.
    const auto dot = [](zvivs_ids_text_t& t) { snprintf(t, sizeof(t), "./"); };
    dot(w.od.model_path);
    w.od.batch_size = 1;
    w.od.func_type = 8;
    w.od.resize_width = w.od.resize_height = 1;
    dot(w.ot.model_path);
    w.ot.batch_size = 1;
    dot(w.od_ivs_cnn.model_path);
    w.od_ivs_cnn.batch_size = 1;
    w.od_ivs_cnn.saveOutRegionObj = -1;
    w.od_ivs_cnn.modelprocess_mode = -1;
    dot(w.ot_ivs_cnn.model_path);
    w.ot_ivs_cnn.max_pic_num = 16;
    w.ot_ivs_cnn.alg_type = -1;
    dot(w.od_cnn_mov.model_path);
    dot(w.tba.model_path);
    w.tba.batch_size = 1;
    w.tba.use_without_faoa = 1;
    w.tba.modelprocess_mode = -1;
    // A missing output_attr_type gives a list full of -1 with a count of 1, the form that stands
    // for every attribute type.
    for (int32_t& t : w.tba.output_attr_type) t = -1;
    w.tba.output_attr_type_num = 1;
    // Besides its path, faoa expects only zeros, and md, although named above, has no line here
    // because all its defaults are zero.
    dot(w.faoa.model_path);
    dot(w.od_text.model_path);
    w.od_text.batch_size = 1;
    w.od_text.modelprocess_mode = -1;
    // vpr and vpd share one record type and the same defaults, as tr and cbir do further down.
    for (zvivs_ids_cfg_vpr_t* v : {&w.vpr, &w.vpd}) {
        dot(v->model_path);
        v->batch_size = 1;
        v->modelprocess_mode = -1;
    }
    w.rvfusion.max_video_obj = 100;
    w.rvfusion.max_radar_obj = 128;
    // Equal to the video and radar limits together, 100 + 128.
    w.rvfusion.max_output_obj = 228;
    w.rvfusion.rv_fusion_method = 1;
    for (zvivs_ids_cfg_tr_t* t : {&w.tr, &w.cbir}) {
        dot(t->model_path);
        t->batch_size = 1;
        t->modelprocess_mode = -1;
    }
    w.common_vote.obj_max_num = 100;
    w.common_vote.item_max_num = 10;
    // Covers every byte, including fields this test does not name: a new field with a default
    // other than zero fails here until its expected value is added above.
    EXPECT_EQ(memcmp(want.get(), got.get(), sizeof(w)), 0);
    // Name the first word that differs, for the reader of a failure.
    const auto* a = reinterpret_cast<const int32_t*>(want.get());
    const auto* b = reinterpret_cast<const int32_t*>(got.get());
    // Walks both records as 32-bit words and stops at the first difference. Word 3 is reported as
    // byte 12, which can be matched with the layout of the record.
    for (size_t i = 0; i < sizeof(w) / 4; ++i)
        if (a[i] != b[i]) {
            ADD_FAILURE() << "first difference at byte " << 4 * i << ": " << a[i] << " wanted, "
                          << b[i];
            break;
        }
}

TEST_F(IvsCfg, ChosenFileAndItsDirectory) {
    std::string dir = m_root.path() + "/a/b";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/cfg";
    std::ofstream(path)
        << "{\"config\": {\"caps\": {}, \"common\": {\"enable_cfg_self_adaption\": 1}}}";
    auto c = std::make_unique<zvivs_ids_cfg_t>();
    memset(c.get(), 0, sizeof(*c));
    ASSERT_EQ(ZVIVS_IDS_GetCfgs(path.c_str(), c.get()), 0);
    // The directory keeps its closing slash, so a file name can be appended directly:
    // ".../a/b/cfg" gives ".../a/b/".
    EXPECT_EQ(std::string(c->ids_cfg_file_path), dir + "/");
    const char* chosen = nullptr;
    ::setenv("IVS_CFG_FILE", "/from/env", 1);
    // The steps below walk through the order of precedence: the caller's path, then the stored
    // one, then the environment variable, and last the built-in path.
    EXPECT_EQ(ZVIVS_IDS_GetCfgFilePath(nullptr, &chosen), 0);
    EXPECT_STREQ(chosen, "/from/env");
    EXPECT_EQ(ZVIVS_IDS_GetCfgFilePath("/given", &chosen), 0);
    EXPECT_STREQ(chosen, "/given");
    // A stored path comes before the environment and after the caller's.
    ASSERT_FALSE(ZVIVS_IDS_GetModule()->inited);
    ASSERT_EQ(ZVIVS_IDS_VdsSetCfgFile("/stored"), 0);
    EXPECT_EQ(ZVIVS_IDS_GetCfgFilePath(nullptr, &chosen), 0);
    EXPECT_STREQ(chosen, "/stored");
    EXPECT_EQ(ZVIVS_IDS_GetCfgFilePath("/given", &chosen), 0);
    EXPECT_STREQ(chosen, "/given");
    // Storing null clears the path again. Without this and the unsetenv after it, the built-in
    // path could not show, and later tests in the process would find both settings.
    ASSERT_EQ(ZVIVS_IDS_VdsSetCfgFile(nullptr), 0);
    ::unsetenv("IVS_CFG_FILE");
    EXPECT_EQ(ZVIVS_IDS_GetCfgFilePath(nullptr, &chosen), 0);
    EXPECT_STREQ(chosen, "/usr/lib/ivs_model_cfg_cpu");
    EXPECT_EQ(ZVIVS_IDS_GetCfgFilePath(nullptr, nullptr), -2);
}

TEST_F(IvsCfg, CreateRecordAgainstTheFile) {
    // Uses the default file name, so the other two files need names of their own to exist beside
    // it. The cases keep pointers to these strings, which therefore have to live until the loop
    // ends.
    std::string f = file(
        "{\"config\": {\"caps\": {\"max_channel_nr\": 4, \"schedule_mode\": 3, \"func_mask\": "
        "3}}}");
    std::string only2 =
        file("{\"config\": {\"caps\": {\"max_channel_nr\": 4, \"schedule_mode\": 2}}}", "c2.json");
    std::string pictures =
        file("{\"config\": {\"caps\": {\"max_channel_nr\": 4, \"source_mode\": 3}}}", "c3.json");
    // The fields up to scene, and source, are what the host asks for; want is the status, and the
    // names ending in Out are what the record holds afterwards. Rows that leave out the last two
    // ask for source mode 3 and expect 1.
    struct Case {
        const char* what;
        const std::string* file;
        int32_t channels, schedule;
        int64_t mask;
        uint32_t scene;
        int32_t want, schedOut;
        int64_t maskOut;
        int32_t source = 3, sourceOut = 1;
    } cases[] = {
        {"8 cameras against 4", &f, 8, 1, 0, 16, -2, 1, 0},
        {"5 cameras against 4", &f, 5, 1, 0, 16, -2, 1, 0},
        {"sync against 3", &f, 4, 1, 0, 16, 0, 1, 3},
        {"sync against 2", &only2, 4, 1, 0, 16, 0, 2, 0},
        {"mask 6 against 3", &f, 4, 2, 6, 16, 0, 2, 2},
        {"scene 0x20", &f, 4, 2, 0, 0x20, -2, 2, 3},
        {"scene 0x100000 not in the file", &f, 4, 2, 0, 0x100000, -2, 2, 3},
        {"pictures against video and pictures", &pictures, 4, 2, 0, 16, 0, 2, 0, 2, 2},
        {"pictures against video only", &f, 4, 2, 0, 16, 0, 2, 3, 2, 1},
    };
    // Too many cameras or an unsupported scene is refused, while the other wishes are adjusted.
    // Function mask 6 against 3 keeps the common bit, 6 & 3 = 2, and mask 0 takes the file's whole
    // mask, 3. Schedule mode 1 passes against 3 but becomes 2 against a file that has only 2.
    // Source mode 2 stays where the file says 3 and becomes 1 where the file does not name a
    // source mode.
    for (const Case& c : cases) {
        zvivs_caps_t r;
        memset(&r, 0, sizeof(r));
        r.max_channel_nr = c.channels;
        r.schedule_mode = c.schedule;
        r.func_mask = c.mask;
        r.scene_mask = c.scene;
        r.source_mode = c.source;
        EXPECT_EQ(ZVIVS_IDS_CheckCapsWithCfg(c.file->c_str(), &r), c.want) << c.what;
        // For a refused record only the status is checked; the expected output values in those
        // rows are not compared.
        if (c.want != 0) continue;
        EXPECT_EQ(r.schedule_mode, c.schedOut) << c.what;
        EXPECT_EQ(r.func_mask, c.maskOut) << c.what;
        EXPECT_EQ(r.source_mode, c.sourceOut) << c.what;
    }
}

}  // namespace
