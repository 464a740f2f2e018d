/*
 * Checks how JSON text, a JSON file and two environment variables become an IdsBusinessCfg record.
 * ReadIdsBusinessCfg lays the defaults and then the given keys over a zeroed record,
 * RepairIdsBusinessCfgForCreate mends the extraction settings, and ApplyIdsLogLevelEnv puts the
 * environment's log levels over what was read. A read reports 0 or -1, and its reason goes to the
 * log. An IdsLog has to exist before the call whose lines are checked.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "plugins/ids/business/IdsBusinessCfg.h"
#include "plugins/ids/business/test/IdsLog.h"

namespace {

using nlohmann::json;

// State of a fresh record after a read that named no keys. It differs from a record that was never
// read: there loglevel is 0 and max_obj_num is 0, here they are 3 and 100.
void ExpectDefaults(const zvai::IdsBusinessCfg& c) {
    EXPECT_EQ(3, c.loglevel);
    EXPECT_EQ(-1, c.algloglevel);
    EXPECT_EQ(100, c.max_obj_num);
    EXPECT_EQ(0, c.input_type);
    EXPECT_TRUE(c.convert_per_frame_obj);
    EXPECT_EQ(0, c.set_plat_conf_root);
    EXPECT_EQ(0, c.scene_mask);
    EXPECT_EQ(3, c.source_mode);
    EXPECT_EQ(3, c.schedule_mode);
    EXPECT_EQ(1, c.support_rel_coordinate);
    EXPECT_EQ(0, c.use_obj_info_from_tba);
    EXPECT_EQ(0, c.external_result_mem);
    // Holds for a record that started at zero. A read without this key leaves an earlier mask in
    // place instead of setting it to 0.
    EXPECT_EQ(0u, c.func_mask);
    EXPECT_EQ(0, c.is_batch_input);
    EXPECT_EQ(0, c.extract_policy);
    EXPECT_TRUE(c.skip_op_conf.empty());
    EXPECT_TRUE(c.extract_frame.empty());
    EXPECT_TRUE(c.platform_init_cfg_file.empty());
}

// Construction gives zeros, not defaults; the defaults arrive with the read. Code that uses a
// record without reading into it sees an object limit of 0, not 100.
TEST(IdsBusinessCfg, FreshRecordIsEmpty) {
    zvai::IdsBusinessCfg c;
    EXPECT_EQ(0, c.loglevel);
    EXPECT_EQ(0, c.max_obj_num);
    EXPECT_FALSE(c.convert_per_frame_obj);
    EXPECT_EQ(0, c.source_mode);
}

// A root that is valid JSON but no object counts as a configuration without keys: the read
// succeeds with the defaults. Wrong kinds fail only further down, as the value of a known key.
TEST(IdsBusinessCfg, NonObjectsAndEmptyObjectGiveDefaults) {
    for (const char* text : {"{}", "[1,2]", "7", "null", "\"x\""}) {
        // A new record for each text, so that defaults left by the previous round cannot pass for
        // this one's.
        zvai::IdsBusinessCfg c;
        EXPECT_EQ(0, zvai::ReadIdsBusinessCfg(json::parse(text), c)) << text;
        ExpectDefaults(c);
    }
}

TEST(IdsBusinessCfg, ReadsEveryKeyWithItsConversions) {
    idstest::IdsLog log;
    // The numbers and flags differ from those in ExpectDefaults, so a key that was skipped cannot
    // pass by its default.
    json j = json::parse(R"({
      "loglevel": true, "algloglevel": 4, "platform_init_cfg_file": "NULL", "max_obj_num": 12.9,
      "input_type": 2, "train_name": "imgtag", "skip_op_conf": {"od": 2, "oc": 0, "md": -3},
      "scene_mask": 5, "source_mode": 1, "schedule_mode": 2, "support_rel_coordinate": 0,
      "use_obj_info_from_tba": 1, "external_result_mem": 1, "func_mask": 18446744073709551615,
      "is_batch_input": 1, "set_plat_conf_root": 1, "pre_debug_cmd": "dbg",
      "convert_per_frame_obj": false, "extract_policy": 1,
      "extract_frame": [{"op_types": ["oc", "od"], "in_cnt": 3, "out_cnt": 2, "camera_ids": [3, 1, 3]}],
      "attrJsonPath": "attr.json"})");
    zvai::IdsBusinessCfg c;
    ASSERT_EQ(0, zvai::ReadIdsBusinessCfg(j, c));
    // A number field takes a boolean, true becoming 1. The reverse is refused:
    // convert_per_frame_obj with the number 1 fails the read.
    EXPECT_EQ(1, c.loglevel);
    EXPECT_EQ(4, c.algloglevel);
    // The text "NULL" is kept as four letters and gets no special meaning here.
    EXPECT_EQ("NULL", c.platform_init_cfg_file);
    // Fractions are cut, not rounded: 12.9 gives 12.
    EXPECT_EQ(12, c.max_obj_num);
    EXPECT_EQ(2, c.input_type);
    EXPECT_EQ("imgtag", c.train_name);
    // A skip count must be at least 1. The entries for "oc" (0) and "md" (-3) are dropped with a
    // log line each, and the read still returns 0.
    EXPECT_EQ((std::map<std::string, int32_t>{{"od", 2}}), c.skip_op_conf);
    EXPECT_TRUE(log.Contains("opType:oc 's skipFrame:0 is illegal!!!"));
    EXPECT_TRUE(log.Contains("opType:md 's skipFrame:-3 is illegal!!!"));
    EXPECT_EQ(5, c.scene_mask);
    EXPECT_EQ(1, c.source_mode);
    EXPECT_EQ(2, c.schedule_mode);
    EXPECT_EQ(0, c.support_rel_coordinate);
    EXPECT_EQ(1, c.use_obj_info_from_tba);
    EXPECT_EQ(1, c.external_result_mem);
    // The largest 64-bit value has to arrive exactly; a detour through double would round it up to
    // 2^64.
    EXPECT_EQ(UINT64_MAX, c.func_mask);
    EXPECT_EQ(1, c.is_batch_input);
    EXPECT_EQ(1, c.set_plat_conf_root);
    EXPECT_EQ("dbg", c.pre_debug_cmd);
    EXPECT_FALSE(c.convert_per_frame_obj);
    EXPECT_EQ(1, c.extract_policy);
    ASSERT_EQ(1u, c.extract_frame.size());
    EXPECT_EQ((std::vector<std::string>{"oc", "od"}), c.extract_frame[0].op_types);
    EXPECT_EQ(3, c.extract_frame[0].in_cnt);
    EXPECT_EQ(2, c.extract_frame[0].out_cnt);
    // Camera ids form a set, so 3, 1, 3 becomes {1, 3}, while op_types keeps its order from the
    // file.
    EXPECT_EQ((std::set<int32_t>{1, 3}), c.extract_frame[0].camera_ids);
    EXPECT_EQ("attr.json", c.attrJsonPath);
}

// Reading into a used record merges instead of replacing. An operator already in skip_op_conf
// keeps its 5 although the text says 2, a new one is added, and func_mask stays 9 because its key
// is absent.
TEST(IdsBusinessCfg, ExistingSkipEntryStaysAndFuncMaskKeepsEarlierValue) {
    zvai::IdsBusinessCfg c;
    c.skip_op_conf["od"] = 5;
    c.func_mask = 9;
    ASSERT_EQ(0,
              zvai::ReadIdsBusinessCfg(json::parse(R"({"skip_op_conf": {"od": 2, "oc": 4}})"), c));
    EXPECT_EQ(5, c.skip_op_conf.at("od"));
    EXPECT_EQ(4, c.skip_op_conf.at("oc"));
    EXPECT_EQ(9u, c.func_mask);
}

// Values of the wrong kind, and values no camera can run with, fail the read with a log line and
// never leave as an exception.
TEST(IdsBusinessCfg, BadValuesFailTheRead) {
    // Each text is refused as a whole with -1. An extract_frame entry without camera_ids fails
    // too, so that key is required even when the list is empty. 3000000000 lies above the int32
    // limit of 2147483647, and 4294967296 is 2^32, which a wrapping cast would turn into loglevel
    // 0.
    const char* cases[] = {
        R"({"convert_per_frame_obj": 1})",
        R"({"max_obj_num": "50"})",
        R"({"train_name": 3})",
        R"({"skip_op_conf": [1]})",
        R"({"skip_op_conf": []})",
        R"({"skip_op_conf": null})",
        R"({"skip_op_conf": {"od": "x"}})",
        R"({"extract_frame": {"in_cnt": 1}})",
        R"({"extract_frame": null})",
        R"({"extract_frame": [{"op_types": ["oc"], "in_cnt": 1, "out_cnt": 1}]})",
        R"({"extract_frame": [{"op_types": [1], "in_cnt": 1, "out_cnt": 1, "camera_ids": []}]})",
        R"({"max_obj_num": 3000000000})",
        R"({"max_obj_num": -1})",
        // Numbers the field cannot hold are refused, not wrapped.
        R"({"loglevel": 4294967296})",
        R"({"max_obj_num": 1e300})",
        R"({"func_mask": -1})",
        R"({"skip_op_conf": {"od": -1e20}})",
        R"({"extract_frame": [{"op_types": [], "in_cnt": 1, "out_cnt": 1, "camera_ids": [2147483648]}]})",
    };
    // A thousand nested arrays, placed where a number and then an operator type are expected. The
    // failure path has to cope with such depth as well, not just with flat values.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    std::vector<std::string> texts(std::begin(cases), std::end(cases));
    texts.push_back(R"({"loglevel": )" + deep + "}");
    texts.push_back(R"({"extract_frame": [{"op_types": )" + deep + R"(, "in_cnt": 1}]})");
    for (const std::string& text : texts) {
        idstest::IdsLog log;
        zvai::IdsBusinessCfg c;
        // The message shows 80 characters at most, since the nested texts run to over 2000.
        EXPECT_EQ(-1, zvai::ReadIdsBusinessCfg(json::parse(text), c)) << text.substr(0, 80);
        EXPECT_FALSE(log.text().empty()) << text.substr(0, 80);
    }
}

// from_json throws where ReadIdsBusinessCfg returns -1. Values are stored as they are read, with
// the defaults already in place: loglevel is 7 and support_rel_coordinate is 1 when max_obj_num
// fails. A record is therefore partly filled after such a failure.
TEST(IdsBusinessCfg, TypeErrorKeepsWhatWasReadBefore) {
    zvai::IdsBusinessCfg c;
    EXPECT_THROW(zvai::from_json(json::parse(R"({"loglevel": 7, "max_obj_num": "x"})"), c),
                 json::type_error);
    EXPECT_EQ(7, c.loglevel);
    EXPECT_EQ(1, c.support_rel_coordinate);
}

// Only the object limit is checked; other numbers, modes and masks outside their bits are kept
// for the code that reads them.
TEST(IdsBusinessCfg, ModesMasksAndInputTypeStoredAsRead) {
    struct Case {
        const char* text;
        int32_t source_mode, schedule_mode, loglevel, input_type;
    };
    // Columns a row's text does not mention hold the defaults 3, 3, 3 and 0. A loglevel of 16 is
    // stored from JSON, although ApplyIdsLogLevelEnv refuses "16" from the environment.
    const Case cases[] = {
        {R"({"source_mode": -1})", -1, 3, 3, 0},
        {R"({"schedule_mode": 4})", 3, 4, 3, 0},
        {R"({"loglevel": 16})", 3, 3, 16, 0},
        {R"({"input_type": 1})", 3, 3, 3, 1},
        {R"({"input_type": -2})", 3, 3, 3, -2},
        {R"({"source_mode": 0, "schedule_mode": 1, "loglevel": 15})", 0, 1, 15, 0}};
    for (const auto& c : cases) {
        idstest::IdsLog log;
        zvai::IdsBusinessCfg cfg;
        ASSERT_EQ(0, zvai::ReadIdsBusinessCfg(json::parse(c.text), cfg)) << c.text;
        EXPECT_EQ(c.source_mode, cfg.source_mode) << c.text;
        EXPECT_EQ(c.schedule_mode, cfg.schedule_mode) << c.text;
        EXPECT_EQ(c.loglevel, cfg.loglevel) << c.text;
        EXPECT_EQ(c.input_type, cfg.input_type) << c.text;
        // No log line either: these values are taken silently, not with a warning.
        EXPECT_TRUE(log.text().empty()) << c.text;
    }
}

TEST(IdsBusinessCfg, FileReader) {
    const std::string dir = ::testing::TempDir();
    const std::string good = dir + "/ids_cfg_good.json";
    const std::string bad = dir + "/ids_cfg_bad.json";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(good) << R"({"max_obj_num": 50})";
    std::ofstream(bad) << "{\"max_obj_num\": ";
    const std::string huge = dir + "/ids_cfg_huge.json";
    // 1e999 is beyond double, so the parser itself fails. The 1e300 in BadValuesFailTheRead does
    // parse and fails later, when it has to fit the field.
    std::ofstream(huge) << R"({"max_obj_num": 1e999})";
    zvai::IdsBusinessCfg c;
    EXPECT_EQ(0, zvai::ReadIdsBusinessCfg(good, c));
    EXPECT_EQ(50, c.max_obj_num);
    idstest::IdsLog log;
    EXPECT_EQ(-1, zvai::ReadIdsBusinessCfg(bad, c));
    EXPECT_TRUE(log.Contains("parse file"));
    EXPECT_EQ(-1, zvai::ReadIdsBusinessCfg(huge, c));  // beyond every number type
    // Still the value of the good file: a parse failure comes before the defaults are laid, or
    // this would be 100.
    EXPECT_EQ(50, c.max_obj_num);
    EXPECT_EQ(-1, zvai::ReadIdsBusinessCfg(dir + "/ids_cfg_none.json", c));
    EXPECT_TRUE(log.Contains("open file"));
    // The checks above are EXPECT and not ASSERT, so a failed one still lets the files be removed.
    std::remove(good.c_str());
    std::remove(bad.c_str());
    std::remove(huge.c_str());
}

}  // namespace

namespace {

// An extraction count below 1 resets both counts of its entry to 1: 0 in and 3 out become 1 and 1.
// The pairs 2/2, 1/3 and 3/1 stay.
TEST(IdsBusinessCfg, CreationRepairs) {
    idstest::IdsLog log;
    zvai::IdsBusinessCfg c;
    ASSERT_EQ(0, zvai::ReadIdsBusinessCfg(nlohmann::json::parse(R"({"max_obj_num": 0,
      "extract_policy": 1, "extract_frame": [
        {"op_types": ["a"], "in_cnt": 0, "out_cnt": 3, "camera_ids": []},
        {"op_types": ["b"], "in_cnt": 2, "out_cnt": 2, "camera_ids": []},
        {"op_types": ["c"], "in_cnt": 1, "out_cnt": 3, "camera_ids": []},
        {"op_types": ["d"], "in_cnt": 3, "out_cnt": 1, "camera_ids": []}]})"),
                                          c));
    zvai::RepairIdsBusinessCfgForCreate(c);
    EXPECT_EQ(0, c.max_obj_num);  // settled where the file is read
    EXPECT_EQ(1, c.extract_policy);
    EXPECT_EQ(1, c.extract_frame[0].in_cnt);
    EXPECT_EQ(1, c.extract_frame[0].out_cnt);
    EXPECT_EQ(2, c.extract_frame[1].in_cnt);
    // Counts of 1 are already sound and stay as they are.
    EXPECT_EQ(3, c.extract_frame[2].out_cnt);
    EXPECT_EQ(3, c.extract_frame[3].in_cnt);
    EXPECT_EQ(1u, log.Count("ExtractCfg error"));
    zvai::IdsBusinessCfg d;
    // With no extract_frame entry to work on, a policy of 1 goes back to 0; the object limit is
    // left alone.
    d.extract_policy = 1;
    d.max_obj_num = 7;
    zvai::RepairIdsBusinessCfgForCreate(d);
    EXPECT_EQ(0, d.extract_policy);
    EXPECT_EQ(7, d.max_obj_num);
}

// Sets an environment variable for one case and puts the earlier state back.
class ScopedEnv {
public:
    // A null value means that the variable has to be absent during the case, which is different
    // from being set to an empty text.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        // Copied before the variable is changed, because setenv and unsetenv may invalidate the
        // pointer getenv returned.
        if (old) m_old = old;
        m_had = old != nullptr;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_had) {
            setenv(m_name.c_str(), m_old.c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name, m_old;
    // Kept apart from m_old, whose empty text could mean either a variable set to nothing or one
    // that did not exist.
    bool m_had = false;
};

TEST(IdsBusinessCfg, LogLevelsFromTheEnvironment) {
    struct Case {
        const char* log_env;
        const char* alg_env;
        int32_t loglevel, algloglevel;
        bool error;
    };
    // 15 is accepted and 16 is refused; "4abc" is refused whole, not read as 4. Refused values
    // leave the defaults 3 and -1 and log an error, unset variables leave them without one, and 0
    // is a level of its own.
    const Case cases[] = {{"15", "6", 15, 6, false},        {"16", "7", 3, -1, true},
                          {"-1", "x", 3, -1, true},         {"4abc", "", 3, -1, true},
                          {nullptr, nullptr, 3, -1, false}, {"0", "0", 0, 0, false}};
    for (const auto& c : cases) {
        // Both variables are set or removed in each round, so the shell that runs the tests has no
        // influence. The destructors restore them before the next row.
        ScopedEnv a("IVS_IDS_LOG_LEVEL", c.log_env);
        ScopedEnv b("IVS_IDS_ALG_LOG_LEVEL", c.alg_env);
        idstest::IdsLog log;
        zvai::IdsBusinessCfg cfg;
        // The read comes first because it supplies the 3 and -1 that remain when the environment
        // is refused.
        ASSERT_EQ(0, zvai::ReadIdsBusinessCfg(nlohmann::json::object(), cfg));
        zvai::ApplyIdsLogLevelEnv(cfg);
        EXPECT_EQ(c.loglevel, cfg.loglevel) << (c.log_env ? c.log_env : "unset");
        EXPECT_EQ(c.algloglevel, cfg.algloglevel) << (c.alg_env ? c.alg_env : "unset");
        EXPECT_EQ(c.error, log.Contains("env error, loglevel:")) << (c.log_env ? c.log_env : "-");
    }
}

}  // namespace
