/*
 * Checks how a pipeline configuration in JSON becomes Config records, how those records copy
 * themselves, and how they print back to JSON. The path under test is text, alias rewrite,
 * json::parse, then Config::Initialize, which answers with a Status and fills lists of graphs,
 * models and log settings. Two kinds of process-wide state matter: gtest's capture of stdout and
 * stderr, which has to be closed before the next one opens, and the module log levels, which tests
 * that change them set back before they end. The printer tests build records by hand or through
 * the readers, and compare the printed JSON with literals or with the trace text in the captured
 * log.
 */
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/ConfigPrinter.h"

using namespace zvpipe;
using nlohmann::json;

namespace {
// The stream is not checked: a file that cannot be opened gives an empty string, and json::parse
// then throws on it, so a wrong KV_PIPELINE_TEST_DIR shows up as a parse error rather than a
// missing file.
std::string ReadGraphFile(const std::string& name) {
    std::ifstream in(std::string(KV_PIPELINE_TEST_DIR) + "/graphs/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The alias rewrite that precedes parsing, applied here as the front end does.
std::string ApplyAliases(std::string text) {
    // The parameter is taken by value, so the rewrite works on its own copy. It acts on plain text
    // before parsing, which means an alias is replaced wherever it occurs, in a value as well as
    // in a key.
    for (const auto& alias : ExtensionAliasTable()) {
        // After a replacement pos moves past the new text, and the next find starts there. Without
        // that step, an alias contained in its own replacement would be found again and again and
        // the loop would not end.
        for (size_t pos = text.find(alias.first); pos != std::string::npos;
             pos = text.find(alias.first, pos))
            text.replace(pos, alias.first.size(), alias.second), pos += alias.second.size();
    }
    return text;
}

// Runs one document through Initialize with both streams captured. gtest allows one capturer per
// stream at a time, so a caller must not hold a capture of its own around this call; tests that
// need the stdout text call Initialize themselves. The text has to be well-formed JSON, since a
// parse exception would leave both captures open. The stderr text replaces what log held before,
// it is not appended.
Status Read(const std::string& text, Config* config, std::string* log = nullptr) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const Status s = config->Initialize(json::parse(text));
    // The text is dropped, but the call is needed: it ends the capture and gives stdout back,
    // without which later output would vanish and the next CaptureStdout would abort.
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    if (log) *log = err;
    return s;
}

// The four keys a graph cannot do without, written as bare members with no braces. Callers put the
// braces around it and start what they add with a comma, as in {"graph": [{ + kGraphHead + ,
// "async_depth": "2"}]}.
const char kGraphHead[] =
    R"("graph_name": "g", "business_op_name": "b", "input_stream": [], "output_stream": [])";
}  // namespace

// Opens its own captures because it compares the stdout text, which Read throws away. The expected
// text fixes one line per graph, in file order.
TEST(PipelineConfig, ReadsTheCommittedGraphFile) {
    Config config;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Status s = config.Initialize(json::parse(ApplyAliases(ReadGraphFile("two_graphs.json"))));
    // Both captures are closed before the first assertion can return from the test, so a failure
    // cannot leave a stream redirected for the tests that follow.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PipeLine : ids_main\nPipeLine : ids_second\n");
    ASSERT_TRUE(s.ok()) << s;
    // The size checks here and below are ASSERTs because the next lines index the vectors; with
    // EXPECT an empty list would go on to an out-of-range access.
    ASSERT_EQ(config.graph.size(), 2u);
    const GraphConfig& g = config.graph[0];
    EXPECT_EQ(g.async_depth, 2);
    EXPECT_EQ(g.input_stream, std::vector<std::string>{"IMAGE:0:frame"});
    EXPECT_TRUE(g.output_stream.empty());
    EXPECT_TRUE(g.debug);
    EXPECT_EQ(g.business_op_info->business_op_name, "inner");
    EXPECT_EQ(g.extract_frame->in_cnt, 5);
    ASSERT_EQ(g.node.size(), 1u);
    const GraphConfig_Node& n = g.node[0];
    EXPECT_FALSE(n.output_stream_handler);
    // The value 1 appears twice, so the reader keeps repeated processor numbers and their order
    // instead of treating the list as a set.
    EXPECT_EQ(n.operator_options->cpu_id, (std::vector<int32_t>{1, 2, 1}));
    EXPECT_EQ(n.operator_options->instance_cnt, 1);
    EXPECT_EQ(n.operator_options->camera_expand_set->expand_cnt, 2);
    EXPECT_TRUE(n.operator_options->camera_expand_set->group_set.empty());
    EXPECT_EQ(n.calculator_options->distribution->policy, "ByCameraId");
    ASSERT_TRUE(n.input_stream_handler);
    EXPECT_EQ(n.input_stream_handler->input_stream_handler, "IntraFrameSyncSet");
    // The sync-set key wins over the thread-pool key.
    ASSERT_TRUE(n.input_stream_handler->options);
    const ZvPipeOptions& o = *n.input_stream_handler->options;
    EXPECT_TRUE(o.HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt));
    EXPECT_FALSE(o.HasExtension(kThreadPoolExecutorOptionsExt));
    // The pointer is tested before the list behind it, and both before index 0 is read below. A
    // record with an empty list is possible: the pointer is then set although HasExtension says
    // false.
    ASSERT_TRUE(o.sync_set && !o.sync_set->sync_set.empty());
    EXPECT_EQ(o.sync_set->sync_set[0].input_stream, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(config.model.size(), 1u);
    ASSERT_TRUE(config.config);
    ASSERT_EQ(config.config->size(), 1u);
    EXPECT_EQ((*config.config)[0].module, "AI");
    EXPECT_EQ((*config.config)[0].level, 3);
    EXPECT_TRUE((*config.config)[0].prefix->time);
    EXPECT_FALSE((*config.config)[0].prefix->keyword);
}

// The extension names are texts that accessors compare and fatal lines show; the alias table has
// its one entry.
TEST(PipelineConfig, ExtensionNamesAndTheAliasTable) {
    // The constants are held by reference and the expected texts as plain literals, so the
    // comparison sees the shared strings themselves. A changed text would break both the
    // accessors' name checks and the patterns in the death test.
    const struct {
        const std::string& constant;
        const char* text;
    } names[] = {
        {kDistributionOptionsExt, "DistributionOptions::ext"},
        {kDefaultInputStreamHandlerOptionsExt, "DefaultInputStreamHandlerOptions::ext"},
        {kSyncSetInputStreamHandlerDefaultOptionsExt,
         "SyncSetInputStreamHandlerDefaultOptions::ext"},
        {kThreadPoolExecutorOptionsExt, "ThreadPoolExecutorOptions::ext"},
        {kZvPipeOptionsUnused, "ZvPipeOptions::unused"},
    };
    for (const auto& n : names) EXPECT_EQ(n.constant, n.text);
    // The whole map is compared, so an added alias fails here as well as a changed or lost one.
    EXPECT_EQ(
        ExtensionAliasTable(),
        (std::map<std::string, std::string>{
            {"pelk.SyncSetOptions.ext", "zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext"}}));
}

// Reads the same file twice, once with the alias rewritten by the table and once with the
// canonical key put in by hand, so a wrong entry in the table cannot hide by being used on both
// sides.
TEST(PipelineConfig, BothAliasSpellingsReadAlike) {
    const std::string text = ReadGraphFile("two_graphs.json");
    std::string canonical = text;
    const std::string alias = "pelk.SyncSetOptions.ext";
    // The file has to contain the alias: find would otherwise return npos and replace would throw
    // out_of_range. This swaps the first occurrence; further ones would be rewritten by
    // ApplyAliases below.
    canonical.replace(canonical.find(alias), alias.size(),
                      "zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext");
    Config a, b;
    ASSERT_TRUE(Read(ApplyAliases(text), &a).ok());
    ASSERT_TRUE(Read(ApplyAliases(canonical), &b).ok());
    // both spellings give the sync set: a failure here, not a crash, when one of them is lost
    for (const Config* c : {&a, &b}) {
        ASSERT_FALSE(c->graph.empty());
        ASSERT_FALSE(c->graph[0].node.empty());
        const auto& ish = c->graph[0].node[0].input_stream_handler;
        ASSERT_TRUE(ish && ish->options && ish->options->sync_set);
        ASSERT_FALSE(ish->options->sync_set->sync_set.empty());
    }
    // Compares the streams of the first sync set in both results. The asserts in the loop above
    // have already shown that each pointer and list on this long path is present.
    EXPECT_EQ(a.graph[0].node[0].input_stream_handler->options->sync_set->sync_set[0].input_stream,
              b.graph[0].node[0].input_stream_handler->options->sync_set->sync_set[0].input_stream);
}

// Each case holds one kind of fault, and the reading must answer with kInvalidArgument and a
// message that names the cause. A fatal line in the log does not end the process here.
TEST(PipelineConfig, BadInputGivesAnErrorNotAnAbort) {
    // in_message is a fragment looked for in the status message, not the whole message. Some cases
    // show what does not count as valid: a business_op_name inside business_op_info does not stand
    // in for the graph's own, 1e12 does not fit a 32-bit async_depth (at most 2147483647), and a
    // graph given as the number 7 is reported as one without graph_name.
    struct Case {
        std::string text;
        const char* in_message;
    } cases[] = {
        {R"({"graph": [{"graph_name": "g", "input_stream": [], "output_stream": [], "business_op_info": {"business_op_name": "x"}}]})",
         "business_op_name"},
        {std::string(R"({"graph": [{)") + kGraphHead + R"(, "async_depth": "2"}]})",
         "type must be number"},
        {std::string(R"({"graph": [{)") + kGraphHead + R"(, "thread_policy": 3}]})",
         "type must be string"},
        {std::string(R"({"graph": [{)") + kGraphHead +
             R"(, "node": [{"name": "n", "calculator": "c", "input_stream": [], "output_stream": [], "input_stream_info": [{"input_stream": "x"}]}]}]})",
         "back_edge"},
        {std::string(R"({"graph": [{)") + kGraphHead +
             R"(, "node": [{"name": "n", "calculator": "c", "input_stream": [], "output_stream": [], "operator_options": {"camera_expand_set": {"group_set": [1]}}}]}]})",
         "expand_cnt"},
        {std::string(R"({"graph": [{)") + kGraphHead +
             R"(, "node": [{"name": "n", "calculator": "c", "input_stream": [], "output_stream": [], "input_stream_handler": {"options": {"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext": {"sync_set": [{"input_stream": "a"}]}}}}]}]})",
         "type must be array"},
        {std::string(R"({"graph": [{)") + kGraphHead + R"(, "async_depth": 1e12}]})",
         "out of range"},
        {R"({"graph": [7]})", "graph_name"},
    };
    for (const Case& c : cases) {
        // A new Config per case, because Initialize adds to the lists a Config already holds; with
        // a shared one the empty-graph check would also depend on the earlier cases.
        Config config;
        std::string log;
        const Status s = Read(c.text, &config, &log);
        EXPECT_EQ(s.code(), kInvalidArgument) << c.text;
        EXPECT_NE(s.message().find(c.in_message), std::string::npos) << s.message();
        EXPECT_TRUE(config.graph.empty());
    }
    std::string log;
    Config config;
    // The status is left aside, as this call is made for its log text. The graph lacks three
    // required keys, and the log has to name business_op_name. The message has two blanks after
    // the colon, and the search needs them exactly.
    Read(R"({"graph": [{"graph_name": "g"}]})", &config, &log);
    EXPECT_NE(log.find("[IVS_AI][FATAL "), std::string::npos) << log;
    EXPECT_NE(log.find("] pipeline required value :  business_op_name not exist"),
              std::string::npos)
        << log;
}

// Each required key of a graph, a node, a stream info and a model, left out alone, fails the
// reading with its own name and keeps no graph.
TEST(PipelineConfig, EveryRequiredKeyIsRequired) {
    // A document with each required key present and with one entry in each nested list, so that
    // every pointer in the table below leads to an existing object.
    const json full = json::parse(R"({
        "graph": [{"graph_name": "g", "business_op_name": "b", "input_stream": ["i"],
                   "output_stream": ["o"],
                   "node": [{"name": "n", "calculator": "c", "input_stream": ["i"],
                             "output_stream": ["o"],
                             "input_stream_info": [{"input_stream": "i", "back_edge": false}]}]}],
        "model": [{"path": "p", "type": "t"}]})");
    // Proves the full document valid first. Without this check a rejection in the loop could come
    // from something other than the key that was taken out.
    Config whole;
    ASSERT_TRUE(Read(full.dump(), &whole).ok());
    ASSERT_EQ(whole.graph.size(), 1u);
    // Each pair is the pointer to the enclosing object and the key to remove from it. The key
    // stays apart from the pointer because erase works on the parent object, and because the key
    // alone is what the messages name.
    const std::vector<std::pair<json::json_pointer, std::string>> required = {
        {json::json_pointer("/graph/0"), "graph_name"},
        {json::json_pointer("/graph/0"), "business_op_name"},
        {json::json_pointer("/graph/0"), "input_stream"},
        {json::json_pointer("/graph/0"), "output_stream"},
        {json::json_pointer("/graph/0/node/0"), "name"},
        {json::json_pointer("/graph/0/node/0"), "calculator"},
        {json::json_pointer("/graph/0/node/0"), "input_stream"},
        {json::json_pointer("/graph/0/node/0"), "output_stream"},
        {json::json_pointer("/graph/0/node/0/input_stream_info/0"), "input_stream"},
        {json::json_pointer("/graph/0/node/0/input_stream_info/0"), "back_edge"},
        {json::json_pointer("/model/0"), "path"},
        {json::json_pointer("/model/0"), "type"},
    };
    for (const auto& r : required) {
        // A fresh copy for each row, so exactly one key is missing at a time and the removals do
        // not add up.
        json doc = full;
        doc[r.first].erase(r.second);
        Config config;
        std::string log;
        const Status s = Read(doc.dump(), &config, &log);
        const std::string where = r.first.to_string() + " " + r.second;
        EXPECT_EQ(s.code(), kInvalidArgument) << where;
        // The blank before the key matters: without it, a search for "name not exist" would also
        // be satisfied by a message about graph_name or business_op_name.
        EXPECT_NE(s.message().find(" " + r.second + " not exist"), std::string::npos)
            << where << ": " << s.message();
        EXPECT_NE(log.find("pipeline required value :  " + r.second + " not exist"),
                  std::string::npos)
            << where << ": " << log;
        // Also holds for the two model rows, where the graph itself is complete: a fault in the
        // model list still leaves a fresh Config with no graph.
        EXPECT_TRUE(config.graph.empty()) << where;
        EXPECT_TRUE(config.model.empty()) << where;
    }
}

// Lists are walked as the JSON library walks a value; integers take fractions (cut) and booleans.
TEST(PipelineConfig, ValueConversionsOfTheGraphRecord) {
    // members is raw JSON text placed into a graph object, and the other two fields are what must
    // come out. A lone string becomes a list of one, null an empty list, and an object the list of
    // its values, so {"k": "b"} gives {"b"}. Fractions are cut toward zero: 2.9 gives 2 and -3.7
    // gives -3. This leniency is not general, since a sync set whose input_stream is a plain
    // string is rejected in the bad-input test.
    struct Case {
        const char* members;
        std::vector<std::string> input_stream;
        int32_t async_depth;
    } cases[] = {
        {R"("input_stream": "a", "async_depth": 2.9)", {"a"}, 2},
        {R"("input_stream": null, "async_depth": true)", {}, 1},
        {R"("input_stream": {"k": "b"}, "async_depth": -3.7)", {"b"}, -3},
    };
    for (const Case& c : cases) {
        Config config;
        const std::string text =
            std::string(R"({"graph": [{"graph_name": "g", "business_op_name": )"
                        R"("b", "output_stream": [], )") +
            c.members + "}]}";
        ASSERT_TRUE(Read(text, &config).ok()) << text;
        ASSERT_EQ(config.graph.size(), 1u);
        EXPECT_EQ(config.graph[0].input_stream, c.input_stream) << text;
        // The text is added to the message because the three cases differ only in their members,
        // and the values alone would not tell which one failed.
        EXPECT_EQ(config.graph[0].async_depth, c.async_depth) << text;
    }
    // A second document appends to the lists the first one filled.
    Config twice;
    const std::string one = std::string(R"({"graph": [{)") + kGraphHead + "}]}";
    ASSERT_TRUE(Read(one, &twice).ok());
    // Captured here rather than through Read, as the announcements on stdout are what the check
    // below compares.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(twice.Initialize(json::parse(one)).ok());
    testing::internal::GetCapturedStderr();
    // Every graph the configuration holds is announced, the earlier document's too.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PipeLine : g\nPipeLine : g\n");
    EXPECT_EQ(twice.graph.size(), 2u);
}

// The numbers differ from one another (4, 3, 7, 5, 2, and 6 set by code), as do the texts, so a
// value stored under a neighbouring field's name is noticed and not just a lost one.
TEST(PipelineConfig, EveryGraphKeyIsReadAndCopied) {
    Config config;
    ASSERT_TRUE(Read(R"({"graph": [{"graph_name": "g", "business_op_name": "b",
        "input_stream": ["IMAGE:0:in"], "output_stream": ["OUT:0:out"],
        "threadpool_policy": "tp", "alg_conf_file": "alg.json", "thread_policy": "rr",
        "max_camera_count": 4, "async_depth": 3, "thread_priority": 7, "num_threads": 5,
        "num_threads_per_cpu": 2, "debug": true, "parallel_create": true, "nnruntime": true,
        "exec_mode": "m", "exclusive_thread": true,
        "business_op_info": {"business_op_name": "n", "business_op_type": "t",
                             "business_op_conf_file": "c"}}]})",
                     &config)
                    .ok());
    ASSERT_EQ(config.graph.size(), 1u);
    // The fields that no key fills are copied too: code sets them before a graph is copied.
    config.graph[0].registry_namespace = "ns";
    // No key for this field stands in the document above, so CopyFrom is the one step that can
    // bring the 6 into the copy.
    config.graph[0].max_queue_size = 6;
    config.graph[0].report_deadlock = true;
    GraphConfig copy;
    copy.CopyFrom(config.graph[0]);
    EXPECT_EQ(copy.registry_namespace, "ns");
    EXPECT_EQ(copy.max_queue_size, 6);
    EXPECT_TRUE(copy.report_deadlock);
    EXPECT_EQ(copy.graph_name, "g");
    EXPECT_EQ(copy.business_op_name, "b");
    EXPECT_EQ(copy.input_stream, std::vector<std::string>{"IMAGE:0:in"});
    // The same expectations run over the record that was read and over its copy. A failure on the
    // first points to the reader, one on the second alone to CopyFrom.
    for (const GraphConfig* g : {&config.graph[0], &copy}) {
        EXPECT_EQ(g->threadpool_policy, "tp");
        EXPECT_EQ(g->alg_conf_file, "alg.json");
        EXPECT_EQ(g->thread_policy, "rr");
        EXPECT_EQ(g->max_camera_count, 4);
        EXPECT_EQ(g->async_depth, 3);
        EXPECT_EQ(g->thread_priority, 7);
        EXPECT_EQ(g->num_threads, 5);
        EXPECT_EQ(g->num_threads_per_cpu, 2);
        EXPECT_TRUE(g->debug);
        EXPECT_TRUE(g->parallel_create);
        EXPECT_TRUE(g->nnruntime);
        EXPECT_EQ(g->exec_mode, "m");
        EXPECT_TRUE(g->exclusive_thread);
        EXPECT_EQ(g->output_stream, std::vector<std::string>{"OUT:0:out"});
        ASSERT_TRUE(g->business_op_info);
        EXPECT_EQ(g->business_op_info->business_op_name, "n");
        EXPECT_EQ(g->business_op_info->business_op_type, "t");
        EXPECT_EQ(g->business_op_info->business_op_conf_file, "c");
    }
    // The copy's business record is its own.
    EXPECT_NE(copy.business_op_info, config.graph[0].business_op_info);
    // Each key of the business record is optional: an empty one is present with empty texts.
    Config emptyOp;
    ASSERT_TRUE(Read(std::string(R"({"graph": [{)") + kGraphHead + R"(, "business_op_info": {}}]})",
                     &emptyOp)
                    .ok());
    ASSERT_EQ(emptyOp.graph.size(), 1u);
    ASSERT_TRUE(emptyOp.graph[0].business_op_info);
    EXPECT_TRUE(emptyOp.graph[0].business_op_info->business_op_name.empty());
    EXPECT_TRUE(emptyOp.graph[0].business_op_info->business_op_type.empty());
    EXPECT_TRUE(emptyOp.graph[0].business_op_info->business_op_conf_file.empty());

    // Each prefix key sets its own switch, and only that one.
    const char* keys[] = {"keyword", "module",   "level", "time", "pid",
                          "tid",     "filename", "func",  "line"};
    // keys and got list the nine switches in the same order, and the check depends on it: index k
    // in one must mean the same switch as index k in the other. A new switch has to go into both
    // at the same place, and the two loop limits of 9 must grow with them.
    for (int k = 0; k < 9; ++k) {
        Config log;
        // The prefix object holds a single key. The other eight switches must then read as false,
        // although a LogPrefixConfig made without JSON has several of them on, as the printer
        // tests show.
        ASSERT_TRUE(Read(std::string(R"({"graph": [], "config": {"log": [{"prefix": {")") +
                             keys[k] + R"(": true}}]}})",
                         &log)
                        .ok());
        ASSERT_EQ(log.config->size(), 1u);
        const LogPrefixConfig& p = *(*log.config)[0].prefix;
        const bool got[] = {p.keyword, p.module,   p.level, p.time, p.pid,
                            p.tid,     p.filename, p.func,  p.line};
        // Runs through all nine for each key, 81 comparisons in total, so a key that sets a second
        // switch by mistake fails as surely as one that sets none.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], i == k) << keys[k] << " " << keys[i];
    }
}

// Builds OperatorOptions straight from JSON, without a Config or a graph around it, then copies
// it. The same checks run on both records so that reader and CopyFrom cover the same fields.
TEST(PipelineConfig, EveryOperatorOptionKeyIsReadAndCopied) {
    const OperatorOptions read(json::parse(R"({"type": "T", "input_name": ["i"],
        "output_name": ["o"], "support_multicam": true, "instance_cnt": 3, "api_name": "api",
        "op_conf_file": "op.json", "op_category": "cat", "frame_size": 4, "min_frame_size": 2,
        "schedule_priority": 5, "related": true, "cpu_id": [6], "inout_different": true,
        "bypass": true, "input_batch": true, "output_batch": true,
        "camera_id_set": {"id": [7, 8]}, "camera_expand_set": {"expand_cnt": 2, "group_set": [9]},
        "extract_frame": {"enable": true, "in_cnt": 10, "out_cnt": 11}})"));
    OperatorOptions copy;
    copy.CopyFrom(read);
    // The cast gives both list elements the same pointer type. read is const and copy is not, and
    // a braced list in a range-for cannot deduce one type from two different ones.
    for (const OperatorOptions* o : {&read, static_cast<const OperatorOptions*>(&copy)}) {
        EXPECT_EQ(o->type, "T");
        EXPECT_EQ(o->input_name, std::vector<std::string>{"i"});
        EXPECT_EQ(o->output_name, std::vector<std::string>{"o"});
        EXPECT_TRUE(o->support_multicam);
        EXPECT_EQ(o->instance_cnt, 3);
        EXPECT_EQ(o->api_name, "api");
        EXPECT_EQ(o->op_conf_file, "op.json");
        EXPECT_EQ(o->op_category, "cat");
        EXPECT_EQ(o->frame_size, 4);
        EXPECT_EQ(o->min_frame_size, 2);
        EXPECT_EQ(o->schedule_priority, 5);
        EXPECT_TRUE(o->related);
        EXPECT_EQ(o->cpu_id, std::vector<int32_t>{6});
        EXPECT_TRUE(o->inout_different);
        EXPECT_TRUE(o->bypass);
        EXPECT_TRUE(o->input_batch);
        EXPECT_TRUE(o->output_batch);
        // The nested records are pointers that stay null when their key is absent, so all three
        // are asserted before the lines below look inside them.
        ASSERT_TRUE(o->camera_id_set && o->camera_expand_set && o->extract_frame);
        EXPECT_EQ(o->camera_id_set->id, (std::vector<int32_t>{7, 8}));
        EXPECT_EQ(o->camera_expand_set->expand_cnt, 2);
        EXPECT_EQ(o->camera_expand_set->group_set, std::vector<int32_t>{9});
        EXPECT_TRUE(o->extract_frame->enable);
        EXPECT_EQ(o->extract_frame->in_cnt, 10);
        EXPECT_EQ(o->extract_frame->out_cnt, 11);
    }
    // Comparing the shared pointers compares addresses, so these lines prove that the copy made
    // new nested records. With shared ones, a change to the copy's camera set would also change
    // the source.
    EXPECT_NE(copy.camera_id_set, read.camera_id_set);
    EXPECT_NE(copy.camera_expand_set, read.camera_expand_set);
    EXPECT_NE(copy.extract_frame, read.extract_frame);

    // The thread-pool extension: its three keys read, and copied whole with the fields that code
    // fills.
    ZvPipeOptions pool(json::parse(R"({"zvpipe.ThreadPoolExecutorOptions.ext":
        {"num_threads": 2, "stack_size": 65536, "thread_policy": "SelfAdaption"}})"));
    // The pointer leads to the record inside pool, not to a copy. What is written through it below
    // is therefore what CopyFrom finds, and it stays usable only as long as pool keeps that
    // record.
    ThreadPoolExecutorOptions* ext = pool.MutableExtension(kThreadPoolExecutorOptionsExt);
    EXPECT_EQ(ext->num_threads, 2);
    EXPECT_EQ(ext->stack_size, 65536);
    EXPECT_EQ(ext->thread_policy, "SelfAdaption");
    ext->cpu_id = {1, 3};
    ext->thread_name_prefix = "p";
    ext->self_adaption = 1;
    ZvPipeOptions poolCopy;
    poolCopy.CopyFrom(pool);
    const ThreadPoolExecutorOptions& got =
        poolCopy.GetExtensionThreadPool(kThreadPoolExecutorOptionsExt);
    // The stack size came from JSON while the next three values were set by code, so the checks
    // show that CopyFrom does not limit itself to the keys the reader knows.
    EXPECT_EQ(got.stack_size, 65536);
    EXPECT_EQ(got.cpu_id, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(got.thread_name_prefix, "p");
    EXPECT_EQ(got.self_adaption, 1);
}

// Covers documents with little or nothing in them. An empty root and a bad log element are
// reported in the log but leave the status ok, in contrast to a bad graph or model, which fails
// the reading.
TEST(PipelineConfig, RootAndLogListEdges) {
    std::string log;
    Config empty;
    EXPECT_TRUE(Read("{}", &empty, &log).ok());
    EXPECT_NE(log.find("Invalid json: {}"), std::string::npos) << log;
    Config none;
    EXPECT_TRUE(Read(R"({"graph": [], "config": {}})", &none, &log).ok());
    // Read replaced the log text, so this concerns the second document alone. An empty graph list
    // is enough to keep the root from being reported as invalid.
    EXPECT_EQ(log.find("Invalid json"), std::string::npos);
    // An empty "config" object still creates the list, with nothing in it. Code that uses it has
    // to tell a null list from an empty one.
    ASSERT_TRUE(none.config);
    EXPECT_TRUE(none.config->empty());
    // A bad log element ends the list and keeps what came before.
    Config partial;
    // The second element has no "prefix". Its reading stops there, the first element stays, and
    // the status is still ok, so the log text is the only sign that the list was cut short.
    EXPECT_TRUE(
        Read(
            R"({"graph": [], "config": {"log": [{"module": "AI", "prefix": {}}, {"module": "PIPE"}]}})",
            &partial, &log)
            .ok());
    ASSERT_EQ(partial.config->size(), 1u);
    EXPECT_NE(log.find(":Config:"), std::string::npos) << log;
    EXPECT_NE(log.find("pipeline required value config not exist"), std::string::npos);
}

// Checks what a record holds when its JSON says nothing, then the rules of CopyFrom: which nested
// records are shared, which are made anew, and which the target keeps. Those rules depend on what
// the target already holds, so the targets are prepared with care.
TEST(PipelineConfig, OptionDefaultsAndCopies) {
    const OperatorOptions op(json::parse("{}"));
    EXPECT_EQ(op.instance_cnt, 1);
    EXPECT_EQ(op.frame_size, 1);
    EXPECT_EQ(op.min_frame_size, 1);
    EXPECT_FALSE(op.extract_frame);
    const InputStreamHandlerConfig ish(json::parse("{}"));
    EXPECT_EQ(ish.input_stream_sync_policy, "sync_set");
    EXPECT_FALSE(ish.options);
    EXPECT_FALSE(CalculatorOptions(json::parse("{}")).HasDistribution());
    // An empty extension object still counts as present: HasDistribution is true and the policy
    // falls back to "ByCameraId". Only a missing key, as in the line above, means no distribution.
    for (const auto& c : std::vector<std::pair<const char*, const char*>>{
             {R"({"zvpipe.DistributionOptions.ext": {}})", "ByCameraId"},
             {R"({"zvpipe.DistributionOptions.ext": {"policy": "ByBalance"}})", "ByBalance"}}) {
        CalculatorOptions calc(json::parse(c.first));
        ASSERT_TRUE(calc.HasDistribution()) << c.first;
        EXPECT_EQ(calc.GetExtensionDis(kDistributionOptionsExt).policy, c.second);
    }

    testing::internal::CaptureStderr();
    // The level is a bit mask, as 1 << kLogTrace further down shows, so 7 turns on the three
    // lowest bits. It goes up for this one construction, so that the message about an empty
    // options object reaches stderr.
    SetModuleLogLevel("PIPE", 7);
    ZvPipeOptions empty(json::parse("{}"));
    // Set back while the capture is still open, so that text written by this call is caught too
    // and does not appear in the test output.
    SetModuleLogLevel("all", 3);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid ZvPipeOption"),
              std::string::npos);
    EXPECT_FALSE(empty.HasExtension(kThreadPoolExecutorOptionsExt));
    EXPECT_FALSE(empty.HasExtension(kDefaultInputStreamHandlerOptionsExt));
    // Asking for the default-handler extension creates none: the handler would take its batch
    // size from a record nobody set.
    EXPECT_FALSE(empty.GetExtensionISHDefault(kDefaultInputStreamHandlerOptionsExt));
    EXPECT_FALSE(empty.HasExtension(kDefaultInputStreamHandlerOptionsExt));
    // Processor numbers take fractions (cut) and booleans, as every integer of the file does.
    EXPECT_EQ(OperatorOptions(json::parse(R"({"cpu_id": [1, 2.5, true]})")).cpu_id,
              (std::vector<int32_t>{1, 2, 1}));

    // An extension with an empty list is a case of its own: the record exists, but HasExtension
    // reports false, and CopyFrom does not carry it over. A caller who looks only at the pointer
    // would see an extension where HasExtension sees none.
    ZvPipeOptions emptySets(
        json::parse(R"({"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext": {"sync_set": []}})"));
    EXPECT_TRUE(emptySets.sync_set);
    EXPECT_FALSE(emptySets.HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt));
    ZvPipeOptions dest;
    dest.CopyFrom(emptySets);
    EXPECT_FALSE(dest.sync_set);
    // A default-handler extension is copied whole, into a record of the destination's own.
    ZvPipeOptions batched;
    // This accessor creates the record when there is none, unlike GetExtensionISHDefault, which
    // was shown above to leave the options untouched.
    batched.MutableExtensionISHDefault()->batch_size = 4;
    dest.CopyFrom(batched);
    ASSERT_TRUE(dest.GetExtensionISHDefault(kDefaultInputStreamHandlerOptionsExt));
    EXPECT_NE(dest.ish_default, batched.ish_default);
    EXPECT_EQ(dest.GetExtensionISHDefault(kDefaultInputStreamHandlerOptionsExt)->batch_size, 4);

    // An operator options copy leaves the target without the sub-records its source lacks: a
    // camera set kept from the target's earlier record would send it other cameras.
    OperatorOptions held;
    held.camera_id_set = std::make_shared<OperatorOptions_camera_set>();
    held.camera_id_set->id = {4};
    held.camera_expand_set = std::make_shared<OperatorOptions_camera_expand>();
    held.extract_frame = std::make_shared<ExtractFrameConfig>();
    // The source is a default record whose three pointers are null, while the target has all three
    // set. CopyFrom has to clear them, and not just skip what the source lacks.
    held.CopyFrom(OperatorOptions());
    EXPECT_FALSE(held.camera_id_set);
    EXPECT_FALSE(held.camera_expand_set);
    EXPECT_FALSE(held.extract_frame);

    // A fresh graph shares the source node's options; a graph that already has the node gets its
    // own.
    GraphConfig src;
    GraphConfig_Node node;
    node.name = "n";
    node.executor = "ex";
    node.operator_options = std::make_shared<OperatorOptions>();
    src.node.push_back(node);
    GraphConfig fresh;
    // fresh holds no nodes, so its node is made as a copy and points to the same operator options
    // as the source. A change through one graph is then visible in the other.
    fresh.CopyFrom(src);
    EXPECT_EQ(fresh.node[0].operator_options, src.node[0].operator_options);
    GraphConfig existing;
    // A node already in place sends CopyFrom down the other path, where the existing node is
    // assigned to instead of being made from the source's node. The values set below differ from
    // the source's, which shows which side wins.
    existing.node.resize(1);
    // An assigned node keeps its own in-flight limit, layer, buffer hint and calculator options.
    existing.node[0].max_in_flight = 5;
    existing.node[0].source_layer = 3;
    existing.node[0].buffer_size_hint = 9;
    src.node[0].max_in_flight = 2;
    src.node[0].source_layer = 1;
    src.node[0].buffer_size_hint = 8;
    // Given to the source just before the copy, to show that assignment does not pass calculator
    // options on: the target's pointer was null and stays null.
    src.node[0].calculator_options = std::make_shared<CalculatorOptions>(json::parse("{}"));
    // After this the name, the executor and the operator options come from the source, the latter
    // in a new record. The limit stays 5 and not 2, the layer 3 and not 1, the hint 9 and not 8.
    existing.CopyFrom(src);
    ASSERT_TRUE(existing.node[0].operator_options);
    EXPECT_EQ(existing.node[0].name, "n");
    EXPECT_EQ(existing.node[0].executor, "ex");
    EXPECT_EQ(existing.node[0].max_in_flight, 5);
    EXPECT_EQ(existing.node[0].source_layer, 3);
    EXPECT_EQ(existing.node[0].buffer_size_hint, 9);
    EXPECT_FALSE(existing.node[0].calculator_options);
    EXPECT_NE(existing.node[0].operator_options, src.node[0].operator_options);

    // The graph's handler takes options of its own only when the source's carry a thread-pool
    // extension or sync sets; options with nothing to give leave it without.
    for (const char* ext : {"{\"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext\": "
                            "{\"sync_set\": []}}",
                            "{\"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext\": "
                            "{\"sync_set\": [{\"input_stream\": [\"a\"]}]}}",
                            "{\"zvpipe.ThreadPoolExecutorOptions.ext\": {\"num_threads\": 2}}"}) {
        GraphConfig handlerSrc;
        handlerSrc.input_stream_handler = std::make_shared<InputStreamHandlerConfig>(json::parse(
            std::string("{\"input_stream_handler\": \"H\", \"options\": ") + ext + "}"));
        GraphConfig handlerDst;
        // The target has no handler, yet it does not share the source's: the handler record is
        // made anew. Its options are a separate question, decided by what the source's options
        // hold.
        handlerDst.CopyFrom(handlerSrc);
        ASSERT_TRUE(handlerDst.input_stream_handler) << ext;
        EXPECT_NE(handlerDst.input_stream_handler, handlerSrc.input_stream_handler);
        EXPECT_EQ(handlerDst.input_stream_handler->input_stream_handler, "H");
        const ZvPipeOptions& from = *handlerSrc.input_stream_handler->options;
        // The expectation is worked out from the source with the same HasExtension that treats an
        // empty sync set as absent. Of the three inputs the first gives false, and the other two
        // give true.
        const bool gives = from.HasExtension(kThreadPoolExecutorOptionsExt) ||
                           from.HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt);
        ASSERT_EQ(handlerDst.input_stream_handler->options != nullptr, gives) << ext;
        // With nothing to give, the target's options are null, and the checks below would
        // dereference them.
        if (!gives) continue;
        EXPECT_NE(handlerDst.input_stream_handler->options,
                  handlerSrc.input_stream_handler->options);
        EXPECT_EQ(
            handlerDst.input_stream_handler->options->HasExtension(kThreadPoolExecutorOptionsExt),
            from.HasExtension(kThreadPoolExecutorOptionsExt));
        EXPECT_EQ(handlerDst.input_stream_handler->options->HasExtension(
                      kSyncSetInputStreamHandlerDefaultOptionsExt),
                  from.HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt));
    }

    // Executor entries follow the same rules: an entry that fits the storage held is assigned
    // (name, type, and options of its own when the source has options; its own kept otherwise),
    // the rest are copy-constructed and share; surplus entries go.
    GraphConfig execSrc;
    execSrc.executor.resize(2);
    execSrc.executor[0].name = "a";
    execSrc.executor[0].type = "ThreadPoolExecutor";
    execSrc.executor[0].options = std::make_shared<ZvPipeOptions>();
    execSrc.executor[0].options->MutableExtension(kThreadPoolExecutorOptionsExt)->num_threads = 4;
    execSrc.executor[1].name = "b";
    GraphConfig execFresh;
    // Nothing is held yet, so both entries are made as copies and entry 0 shares its options with
    // the source.
    execFresh.CopyFrom(execSrc);
    ASSERT_EQ(execFresh.executor.size(), 2u);
    EXPECT_EQ(execFresh.executor[0].options, execSrc.executor[0].options);
    EXPECT_EQ(execFresh.executor[1].name, "b");
    GraphConfig execHeld;
    // Three entries held against two in the source cover each rule in a single copy: entry 0 has
    // no options and gets a new record, entry 1 has its own while the source has none and keeps
    // them, and entry 2 is surplus and goes.
    execHeld.executor.resize(3);
    auto heldOwn = std::make_shared<ZvPipeOptions>();
    execHeld.executor[1].options = heldOwn;
    execHeld.CopyFrom(execSrc);
    ASSERT_EQ(execHeld.executor.size(), 2u);
    EXPECT_EQ(execHeld.executor[0].name, "a");
    EXPECT_EQ(execHeld.executor[0].type, "ThreadPoolExecutor");
    ASSERT_TRUE(execHeld.executor[0].options);
    EXPECT_NE(execHeld.executor[0].options, execSrc.executor[0].options);
    EXPECT_EQ(execHeld.executor[0]
                  .options->GetExtensionThreadPool(kThreadPoolExecutorOptionsExt)
                  .num_threads,
              4);
    EXPECT_EQ(execHeld.executor[1].name, "b");
    // The name was taken over from the source in the line above, but the options are still the
    // record put there before the copy. An assigned entry can thus mix values from both sides.
    EXPECT_EQ(execHeld.executor[1].options, heldOwn);
    // Storage too small for the source: every entry is made anew, sharing the source's options.
    GraphConfig execGrown;
    execGrown.executor.resize(1);
    execGrown.executor.shrink_to_fit();
    // shrink_to_fit is only a request, which the standard library may ignore. If it did, two
    // entries could fit the storage held and the copy would take the assigning path, so the
    // capacity is asserted first.
    ASSERT_EQ(execGrown.executor.capacity(), 1u);
    execGrown.CopyFrom(execSrc);
    ASSERT_EQ(execGrown.executor.size(), 2u);
    EXPECT_EQ(execGrown.executor[0].options, execSrc.executor[0].options);
}

// A copy-constructed graph holds graph-level records of its own, with the source's values.
TEST(PipelineConfig, ACopiedGraphOwnsItsGraphLevelRecords) {
    // The source is changed after the copy was made, and the copy is then compared with the old
    // values. A shared record would show "changed" or 9 in the copy.
    GraphConfig src;
    src.graph_name = "g";
    src.business_op_info = std::make_shared<GraphConfig_BusinessOpInfo>();
    src.business_op_info->business_op_name = "biz";
    src.extract_frame = std::make_shared<ExtractFrameConfig>();
    src.extract_frame->in_cnt = 4;
    src.input_stream_handler = std::make_shared<InputStreamHandlerConfig>();
    src.input_stream_handler->input_stream_handler = "H";
    const GraphConfig copy(src);
    EXPECT_EQ(copy.graph_name, "g");
    ASSERT_TRUE(copy.business_op_info && copy.extract_frame && copy.input_stream_handler);
    src.business_op_info->business_op_name = "changed";
    src.extract_frame->in_cnt = 9;
    src.input_stream_handler->input_stream_handler = "changed";
    EXPECT_EQ(copy.business_op_info->business_op_name, "biz");
    EXPECT_EQ(copy.extract_frame->in_cnt, 4);
    EXPECT_EQ(copy.input_stream_handler->input_stream_handler, "H");
}

TEST(PipelineConfigDeathTest, WrongExtensionNamesEnd) {
    // In this style the child process runs the test binary again up to the death statement, rather
    // than going on from a plain fork, which keeps the test dependable when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ZvPipeOptions o;
    EXPECT_DEATH(o.HasExtension(kDistributionOptionsExt),
                 "invalid extension: DistributionOptions::ext");
    // Each accessor checks its own name, and its line names the accessor.
    struct Case {
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // needs no std::function. Each one builds its own options object, which leaves no state
        // between the cases.
        void (*call)();
        // A regular expression searched for in the child's stderr, hence the escaped bracket. The
        // line number is matched as [0-9]+, so edits that move the check within its source do not
        // break the test.
        const char* line;
    } cases[] = {
        {[] { ZvPipeOptions().MutableExtension(kSyncSetInputStreamHandlerDefaultOptionsExt); },
         ":MutableExtension:[0-9]+\\] Check failed: name == \"ThreadPoolExecutorOptions::ext\""},
        {[] { ZvPipeOptions().GetExtensionThreadPool(kDistributionOptionsExt); },
         ":GetExtensionThreadPool:[0-9]+\\] Check failed: name == "
         "\"ThreadPoolExecutorOptions::ext\""},
        {[] { ZvPipeOptions().GetExtensionISHSyncSet(kThreadPoolExecutorOptionsExt); },
         ":GetExtensionISHSyncSet:[0-9]+\\] Check failed: name == "
         "\"SyncSetInputStreamHandlerDefaultOptions::ext\""},
        {[] { ZvPipeOptions().MutableExtensionSyncSet(kThreadPoolExecutorOptionsExt); },
         ":MutableExtensionSyncSet:[0-9]+\\] Check failed: name == "
         "\"SyncSetInputStreamHandlerDefaultOptions::ext\""},
        {[] { ZvPipeOptions().GetExtensionISHDefault(kThreadPoolExecutorOptionsExt); },
         ":GetExtensionISHDefault:[0-9]+\\] Check failed: name == "
         "\"DefaultInputStreamHandlerOptions::ext\""},
        {[] {
             // The name passed is a valid extension name, just not the one this accessor serves.
             // Being a known name is thus not enough; each accessor insists on its own.
             ZvPipeOptions().MutableExtensionISHDefault(
                 kSyncSetInputStreamHandlerDefaultOptionsExt);
         },
         ":MutableExtensionISHDefault:[0-9]+\\] Check failed: name == "
         "\"DefaultInputStreamHandlerOptions::ext\""},
        {[] { CalculatorOptions().GetExtensionDis(kThreadPoolExecutorOptionsExt); },
         ":GetExtensionDis:[0-9]+\\] Check failed: name == \"DistributionOptions::ext\""},
        {[] { CalculatorOptions().MutableExtension(kThreadPoolExecutorOptionsExt); },
         ":MutableExtension:[0-9]+\\] Check failed: name == \"DistributionOptions::ext\""},
    };
    // Ending the process is not sufficient: the output must also match the pattern, so a crash for
    // another reason, or a check made in a different accessor, fails the case.
    for (const Case& c : cases) EXPECT_DEATH(c.call(), c.line);
}

// Goes through the printer piece by piece. Much of it concerns what is left out, since a printed
// key tells the reader of a dump that a value was set.
TEST(PipelineConfigPrinter, PrintedKeysAndAliasDumps) {
    Config a, b;
    const std::string text = ReadGraphFile("two_graphs.json");
    std::string canonical = text;
    const std::string alias = "pelk.SyncSetOptions.ext";
    canonical.replace(canonical.find(alias), alias.size(),
                      "zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext");
    ASSERT_TRUE(Read(ApplyAliases(text), &a).ok());
    ASSERT_TRUE(Read(ApplyAliases(canonical), &b).ok());
    // Compares the full dumps of the two readings, so a difference anywhere in what is printed
    // fails the test, and not only one in the sync sets.
    EXPECT_EQ(DumpConfigJson(ConfigToJson(a)), DumpConfigJson(ConfigToJson(b)));

    const json g = GraphConfigToJson(a.graph[0]);
    EXPECT_EQ(g["debug"], true);
    EXPECT_FALSE(g.contains("exec_mode"));
    const json n = g["node"][0];
    // back_edge prints as the string "false", while debug above prints as a JSON boolean. The
    // print is therefore not in the form of the input throughout: it also writes "num_thread"
    // where the reader takes "num_threads", and "DistributionOptions" without the prefix and
    // ending of the input key.
    EXPECT_EQ(n["input_stream_info"][0]["back_edge"], "false");
    EXPECT_EQ(n["calculator_options"]["DistributionOptions"]["policy"], "ByCameraId");
    EXPECT_FALSE(GraphConfigToJson(a.graph[1]).contains("node"));

    // The graph's switches and counts print only when set, each under its own key.
    struct Flag {
        const char* key;
        void (*set)(GraphConfig&);
        json value;
    };
    const Flag flags[] = {
        {"parallel_create", [](GraphConfig& c) { c.parallel_create = true; }, true},
        {"debug", [](GraphConfig& c) { c.debug = true; }, true},
        {"report_deadlock", [](GraphConfig& c) { c.report_deadlock = true; }, true},
        {"nnruntime", [](GraphConfig& c) { c.nnruntime = true; }, true},
        {"exclusive_thread", [](GraphConfig& c) { c.exclusive_thread = true; }, true},
        {"max_queue_size", [](GraphConfig& c) { c.max_queue_size = 7; }, 7},
        {"max_camera_count", [](GraphConfig& c) { c.max_camera_count = 4; }, 4},
        {"async_depth", [](GraphConfig& c) { c.async_depth = 3; }, 3},
        {"thread_priority", [](GraphConfig& c) { c.thread_priority = 5; }, 5},
        {"num_threads", [](GraphConfig& c) { c.num_threads = 6; }, 6},
        {"num_threads_per_cpu", [](GraphConfig& c) { c.num_threads_per_cpu = 2; }, 2},
    };
    // Each row starts from a new graph, first checked to lack the key and then to have it once the
    // setter has run. A printer that always wrote the key would fail the first check, one that
    // mixed up two fields the second.
    for (const Flag& f : flags) {
        GraphConfig plain;
        EXPECT_FALSE(GraphConfigToJson(plain).contains(f.key)) << f.key;
        f.set(plain);
        const json printed = GraphConfigToJson(plain);
        ASSERT_TRUE(printed.contains(f.key)) << f.key;
        EXPECT_EQ(printed[f.key], f.value) << f.key;
    }

    GraphConfig withExecutors;
    // Entry 0 is left at its defaults and is skipped in the print. The printed array then has one
    // element, so index 0 there is entry 1 of the record. The type comes out under "type_".
    withExecutors.executor.resize(2);
    withExecutors.executor[1].type = "ThreadPoolExecutor";
    const json ex = GraphConfigToJson(withExecutors)["executor"];
    ASSERT_EQ(ex.size(), 1u);
    EXPECT_EQ(ex[0]["type_"], "ThreadPoolExecutor");
    // An executor's options print when present; an output handler's only when they hold something.
    GraphConfig_Node withHandler;
    withHandler.output_stream_handler = std::make_shared<OutputStreamHandlerConfig>();
    withHandler.output_stream_handler->options = std::make_shared<ZvPipeOptions>();
    // This creates the pool record but sets nothing in it. The options pointer is no longer null,
    // yet there is nothing to print, which is the case the next lines test.
    withHandler.output_stream_handler->options->MutableExtension(kThreadPoolExecutorOptionsExt);
    const json quiet = NodeToJson(withHandler)["output_stream_handler"];
    EXPECT_EQ(quiet, json({{"output_stream_handler", "InOrderOutputStreamHandler"}}));
    // The accessor finds the record created above and returns it again, so the same handler now
    // has something to print and its "options" key appears.
    withHandler.output_stream_handler->options->MutableExtension(kThreadPoolExecutorOptionsExt)
        ->num_threads = 3;
    EXPECT_EQ(NodeToJson(withHandler)["output_stream_handler"]["options"]
                                     ["zvpipe.ThreadPoolExecutorOptions.ext"]["num_thread"],
              3);
    // The executor shares this options record with the node. That does no harm here, since both
    // are only printed from now on.
    withExecutors.executor[1].options = withHandler.output_stream_handler->options;
    EXPECT_EQ(
        GraphConfigToJson(withExecutors)["executor"][0]["options"]
                                        ["zvpipe.ThreadPoolExecutorOptions.ext"]["num_thread"],
        3);

    ThreadPoolExecutorOptions tp;
    EXPECT_TRUE(ThreadPoolExecutorOptionsToJson(tp).is_null());
    ZvPipeOptions onlyEmptyPool;
    onlyEmptyPool.MutableExtension(kThreadPoolExecutorOptionsExt);
    EXPECT_TRUE(ZvPipeOptionsToJson(onlyEmptyPool).is_null());
    tp.num_threads = 4;
    EXPECT_EQ(ThreadPoolExecutorOptionsToJson(tp)["num_thread"], 4);

    LogPrefixConfig p;
    // A default prefix has its level switch on and prints it as "level_", a key that differs from
    // the "level" the reader takes. The func switch is not printed here at all, while others such
    // as keyword appear even when they are false.
    EXPECT_EQ(LogPrefixConfigToJson(p)["level_"], true);
    EXPECT_FALSE(LogPrefixConfigToJson(p).contains("func"));
    Config emptyLog;
    emptyLog.config = std::make_shared<std::vector<LogConfig>>();
    const json withEmptyLog = ConfigToJson(emptyLog);
    ASSERT_TRUE(withEmptyLog.contains("config"));
    // A log list that exists but is empty prints as null under a key that is there, so a dump can
    // still tell it from a Config without a list. The key is asserted first because at() throws on
    // a missing one.
    EXPECT_TRUE(withEmptyLog.at("config").is_null());
    // A stream handler's options print only when they hold something.
    InputStreamHandlerConfig handler;
    handler.options = std::make_shared<ZvPipeOptions>();
    handler.options->MutableExtension(kThreadPoolExecutorOptionsExt);
    EXPECT_FALSE(InputStreamHandlerConfigToJson(handler).contains("options"));
    Config models;
    EXPECT_FALSE(ConfigToJson(models).contains("model"));
    models.model.resize(1);
    models.model[0].path = "m.bin";
    models.model[0].type = "nn";
    EXPECT_EQ(ConfigToJson(models)["model"], json::parse(R"([{"path": "m.bin", "type": "nn"}])"));

    // Operator options: the always-written keys whatever their value, the others only when set.
    OperatorOptions plain;
    // Taken from a default record and used twice: here for the keys that must be there regardless
    // of their value, and further down for the keys that must be missing until they are set.
    const json po = OperatorOptionsToJson(plain);
    for (const char* key : {"type", "input_name", "output_name", "support_multicam", "instance_cnt",
                            "api_name", "op_conf_file", "op_category", "frame_size",
                            "min_frame_size", "input_batch", "output_batch"})
        EXPECT_TRUE(po.contains(key)) << key;
    OperatorOptions set;
    set.schedule_priority = 3;
    set.related = set.inout_different = set.bypass = true;
    set.cpu_id = {2};
    // Set on purpose and expected to be missing from the print, as the last check on this object
    // says. The printer does not write this field even when it has a value.
    set.expand_mode = 2;
    const json so = OperatorOptionsToJson(set);
    for (const char* key : {"schedule_priority", "related", "inout_different", "bypass", "cpu_id"})
        EXPECT_FALSE(po.contains(key)) << key;
    EXPECT_EQ(so["schedule_priority"], 3);
    EXPECT_EQ(so["related"], true);
    EXPECT_EQ(so["inout_different"], true);
    EXPECT_EQ(so["bypass"], true);
    EXPECT_EQ(so["cpu_id"], json::array({2}));
    EXPECT_FALSE(so.contains("expand_mode"));

    // Dumps pass non-ASCII text through as it is and refuse text that is not UTF-8.
    EXPECT_EQ(DumpConfigJson(json{{"name", "caf\xc3\xa9"}}), "{\n    \"name\": \"caf\xc3\xa9\"\n}");
    // The byte 0xff cannot occur in UTF-8, and the dump throws rather than replacing it. Code that
    // dumps text from outside has to be ready for the exception.
    EXPECT_THROW(DumpConfigJson(json{{"name", "\xff"}}), json::exception);
}

// A record with every printed field set prints each value under its own key, nested records
// included; the file-only fields stay out.
TEST(PipelineConfigPrinter, EverySetFieldPrintsUnderItsKey) {
    // Values are chosen to differ within a record where possible, so that two swapped fields show
    // up in the comparison with the literal.
    auto pool = std::make_shared<ZvPipeOptions>();
    ThreadPoolExecutorOptions* tp = pool->MutableExtension(kThreadPoolExecutorOptionsExt);
    tp->cpu_id = {1, 3};
    tp->thread_name_prefix = "w";
    tp->thread_policy = "fifo";
    tp->num_threads = 2;
    tp->stack_size = 65536;
    tp->nice_priority_level = -5;
    tp->thread_priority = 9;
    // This value has no counterpart in the expected JSON below, so the comparison fails if the
    // printer ever starts to write it.
    tp->self_adaption = 1;
    tp->require_processor_performance = 4;
    auto sync = std::make_shared<ZvPipeOptions>();
    SyncSetInputStreamHandlerDefaultOptions* ss =
        sync->MutableExtensionSyncSet(kSyncSetInputStreamHandlerDefaultOptionsExt);
    ss->sync_set.resize(1);
    ss->sync_set[0].input_name = {"IMG"};
    ss->sync_set[0].input_stream = {"frame"};

    GraphConfig_Node n;
    n.name = "det";
    n.calculator = "CustomizeOp";
    n.max_in_flight = 2;
    n.source_layer = 1;
    n.buffer_size_hint = 8;
    n.executor = "pool";
    n.input_stream = {"frame"};
    n.output_stream = {"boxes"};
    n.input_stream_info.resize(1);
    n.input_stream_info[0].input_stream = "frame";
    n.input_stream_info[0].back_edge = true;
    n.input_stream_handler = std::make_shared<InputStreamHandlerConfig>();
    n.input_stream_handler->input_stream_sync_policy = "async";
    n.input_stream_handler->options = sync;
    n.operator_options = std::make_shared<OperatorOptions>();
    n.operator_options->camera_id_set = std::make_shared<OperatorOptions_camera_set>();
    n.operator_options->camera_id_set->id = {0, 2};
    n.operator_options->camera_expand_set = std::make_shared<OperatorOptions_camera_expand>();
    n.operator_options->camera_expand_set->expand_cnt = 2;
    n.operator_options->camera_expand_set->group_set = {3, 2};
    n.operator_options->extract_frame = std::make_shared<ExtractFrameConfig>();
    n.operator_options->extract_frame->in_cnt = 5;
    n.operator_options->extract_frame->out_cnt = 1;

    GraphConfig g;
    g.graph_name = "g";
    g.business_op_name = "b";
    g.threadpool_policy = "tp";
    g.alg_conf_file = "alg.json";
    g.thread_policy = "rr";
    g.max_camera_count = 4;
    g.async_depth = 3;
    g.thread_priority = 6;
    g.num_threads = 5;
    // push_back stores a copy of the node as it is now, so its plain fields have to be complete by
    // this line; later changes to them would not reach the graph.
    g.node.push_back(n);
    g.business_op_info = std::make_shared<GraphConfig_BusinessOpInfo>();
    g.business_op_info->business_op_name = "bn";
    g.business_op_info->business_op_type = "bt";
    g.business_op_info->business_op_conf_file = "bc.json";
    g.executor.resize(1);
    g.executor[0].name = "pool";
    g.executor[0].options = pool;
    g.extract_frame = std::make_shared<ExtractFrameConfig>();
    g.extract_frame->enable = true;
    g.extract_frame->in_cnt = 4;
    g.extract_frame->out_cnt = 2;

    Config c;
    c.graph.push_back(g);
    // The second entry gets only a module name. Its level then prints as 0 and its missing prefix
    // as null, next to the first entry's full prefix object.
    c.config = std::make_shared<std::vector<LogConfig>>(2);
    (*c.config)[0].module = "AI";
    (*c.config)[0].level = 7;
    (*c.config)[0].prefix = std::make_shared<LogPrefixConfig>();
    (*c.config)[0].prefix->keyword = false;
    (*c.config)[0].prefix->line = false;
    (*c.config)[1].module = "IO";

    // The order of keys does not matter, as json objects compare by content. Several values were
    // never set above and come from defaults: the graph's empty stream lists, the handler name
    // "IntraFrameSyncSet", and the instance count and frame sizes of 1. The enable switch in the
    // node's extract_frame prints although it is false.
    const json expected = json::parse(R"({
      "graph": [{
        "graph_name": "g", "business_op_name": "b", "input_stream": [], "output_stream": [],
        "threadpool_policy": "tp", "alg_conf_file": "alg.json", "thread_policy": "rr",
        "max_camera_count": 4, "async_depth": 3, "thread_priority": 6, "num_threads": 5,
        "node": [{
          "name": "det", "calculator": "CustomizeOp", "max_in_flight": 2, "source_layer": 1,
          "buffer_size_hint": 8, "executor": "pool", "input_stream": ["frame"],
          "output_stream": ["boxes"],
          "input_stream_info": [{"input_stream": "frame", "back_edge": "true"}],
          "input_stream_handler": {
            "input_stream_sync_policy": "async", "input_stream_handler": "IntraFrameSyncSet",
            "options": {"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext":
                        {"sync_set": [{"input_name": ["IMG"], "input_stream": ["frame"]}]}}},
          "operator_options": {
            "type": "", "input_name": [], "output_name": [], "support_multicam": false,
            "instance_cnt": 1, "api_name": "", "op_conf_file": "", "op_category": "",
            "frame_size": 1, "min_frame_size": 1, "input_batch": false, "output_batch": false,
            "camera_id_set": {"id": [0, 2]},
            "camera_expand_set": {"expand_cnt": 2, "group_set": [3, 2]},
            "extract_frame": {"enable": false, "in_cnt": 5, "out_cnt": 1}}}],
        "business_op_info": {"business_op_name": "bn", "business_op_type": "bt",
                             "business_op_conf_file": "bc.json"},
        "executor": [{"name": "pool", "options": {"zvpipe.ThreadPoolExecutorOptions.ext": {
          "cpu_id": [1, 3], "thread_name_prefix": "w", "thread_policy": "fifo",
          "num_thread": 2, "stack_size": 65536, "nice_priority_level": -5,
          "thread_priority": 9, "require_processor_performance": 4}}}],
        "extract_frame": {"enable": true, "in_cnt": 4, "out_cnt": 2}}],
      "config": {"log": [
        {"module": "AI", "level": 7, "prefix": {"keyword": false, "module": true, "level_": true,
         "time": true, "pid": true, "tid": true, "filename": true, "line": false}},
        {"module": "IO", "level": 0, "prefix": null}]}
    })");
    const json printed = ConfigToJson(c);
    // Equality over the whole document works in both directions: a missing key fails, and so does
    // an extra one. The dump is added because a mismatch in so large a value is hard to find
    // otherwise.
    EXPECT_EQ(printed, expected) << DumpConfigJson(printed);
}

// Where a statement of `function` carries `label` followed by `dump`; npos when none does.
static size_t FindDump(const std::string& log, const std::string& function,
                       const std::string& label, const std::string& dump) {
    // A log statement has the form ":Initialize:42] graph input: {...}". The needle starts at the
    // bracket and includes the blank written between label and dump, so a label that ends in a
    // blank itself is followed by two.
    const std::string needle = "] " + label + " " + dump;
    for (size_t p = log.find(needle); p != std::string::npos; p = log.find(needle, p + 1)) {
        // Steps back from the bracket over the line number. For ":Initialize:42] " q ends on the
        // 4, directly behind the function name with its two colons.
        size_t q = p;
        while (q > 0 && std::isdigit(static_cast<unsigned char>(log[q - 1]))) --q;
        const std::string name = ":" + function + ":";
        // q < p asks for at least one digit, and q >= name.size() keeps the unsigned subtraction
        // from wrapping when the match is near the start of the log. A match in another function's
        // statement does not end the search; the loop goes on one character further.
        if (q < p && q >= name.size() && log.compare(q - name.size(), name.size(), name) == 0)
            return p;
    }
    return std::string::npos;
}

// Each reader, with TRACE on, writes the JSON it was given and then the print of what it built,
// each under its own label and in its own function's name.
TEST(PipelineConfigPrinter, EachReaderDumpsItsInputThenItsRecord) {
    struct Row {
        const char* function;
        const char* in_label;
        const char* out_label;
        const char* input;
        json (*read)(const json&);  // reads and returns the print of the record built
    };
    // The labels repeat the log text to the letter, with its trailing blanks and line breaks,
    // because FindDump compares exact text. The graph row shows why input and output are both
    // dumped: its async_depth of 2.5 appears unchanged in the first dump and as 2 in the second.
    const Row rows[] = {
        {"Initialize", "pipeline input:\n", "pipeline output:\n",
         R"({"graph": [], "model": [{"path": "m", "type": "t"}]})",
         [](const json& j) {
             // The record is filled through Initialize and not through a constructor, unlike the
             // other rows. The status is not looked at, as the comparison of the dumps covers the
             // result.
             Config c;
             c.Initialize(j);
             return ConfigToJson(c);
         }},
        {"Initialize", "graph input:", "graph output: ",
         R"({"graph_name": "g", "business_op_name": "b", "input_stream": [],
             "output_stream": [], "async_depth": 2.5})",
         [](const json& j) { return GraphConfigToJson(GraphConfig(j)); }},
        {"Initialize", "node input:\n", "node output:\n",
         R"({"name": "n", "calculator": "c", "input_stream": [], "output_stream": []})",
         [](const json& j) { return NodeToJson(GraphConfig_Node(j)); }},
        {"OperatorOptions", "input ", "output", R"({"instance_cnt": 2})",
         [](const json& j) { return OperatorOptionsToJson(OperatorOptions(j)); }},
        {"ExtractFrameConfig", "ExtractFrame input: \n", "ExtractFrame output:\n",
         R"({"enable": true})",
         [](const json& j) { return ExtractFrameConfigToJson(ExtractFrameConfig(j)); }},
        {"InputStreamHandlerConfig", "ISH input: \n", "ISH output:\n",
         R"({"input_stream_sync_policy": "async"})",
         [](const json& j) { return InputStreamHandlerConfigToJson(InputStreamHandlerConfig(j)); }},
        {"ZvPipeOptions", "zvpipeOption input: \n", "zvpipeOption output:\n",
         R"({"zvpipe.ThreadPoolExecutorOptions.ext": {"stack_size": 9}})",
         [](const json& j) { return ZvPipeOptionsToJson(ZvPipeOptions(j)); }},
        {"ThreadPoolExecutorOptions", "threadpool input: \n", "threadpool output:\n",
         R"({"num_threads": 2})",
         [](const json& j) {
             return ThreadPoolExecutorOptionsToJson(ThreadPoolExecutorOptions(j));
         }},
        {"SyncSetInputStreamHandlerDefaultOptions", "ISH SncSet option input: \n",
         "ISH SyncSet option output:\n", R"({"sync_set": [{"input_stream": ["a"]}]})",
         [](const json& j) {
             return SyncSetOptionsToJson(SyncSetInputStreamHandlerDefaultOptions(j));
         }},
        {"SyncSetInputStreamHandlerDefaultOptions_SyncSet", "SyncSet input: \n",
         "SyncSet output:\n", R"({"input_stream": ["a"], "input_name": ["A"], "x": 1})",
         [](const json& j) {
             // The print of a single set is put together by hand for this row. The unknown key "x"
             // must appear in the input dump, which shows the JSON as given, and must be missing
             // from the output dump.
             const SyncSetInputStreamHandlerDefaultOptions_SyncSet s(j);
             return json{{"input_name", s.input_name}, {"input_stream", s.input_stream}};
         }},
    };
    testing::internal::CaptureStderr();
    // Sets the mask to the trace bit alone for this module. The capture around it keeps text
    // written by the call itself out of the test output.
    SetModuleLogLevel("AI", 1 << kLogTrace);
    testing::internal::GetCapturedStderr();
    for (const Row& r : rows) {
        const json input = json::parse(r.input);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const json printed = r.read(input);
        testing::internal::GetCapturedStdout();
        const std::string log = testing::internal::GetCapturedStderr();
        const size_t in = FindDump(log, r.function, r.in_label, DumpConfigJson(input));
        // The dump expected in the log is computed from the record after it was returned. It
        // matches only if the reader wrote its output once the record had its final values.
        const size_t out = FindDump(log, r.function, r.out_label, DumpConfigJson(printed));
        EXPECT_NE(in, std::string::npos) << r.in_label << log;
        EXPECT_NE(out, std::string::npos) << r.out_label << log;
        // A nested reader writes its own pair of dumps in between, so the input and output of one
        // record need not be neighbours in the log; only their order is checked.
        EXPECT_LT(in, out) << r.in_label;
    }
    testing::internal::CaptureStderr();
    // The level belongs to the process and not to an object, so it has to be set back here, or the
    // tests that follow would write trace dumps into the logs they examine.
    SetModuleLogLevel("all", 3);
    testing::internal::GetCapturedStderr();
}

TEST(PipelineConfigPrinter, TraceDumpsOnlyWhenTraceIsOn) {
    Config config;
    std::string log;
    // Read without ApplyAliases, so the alias is still in the text. The reading succeeds all the
    // same, and this part asks only whether the log stays free of dumps.
    ASSERT_TRUE(Read(ReadGraphFile("two_graphs.json"), &config, &log).ok());
    EXPECT_EQ(log.find("graph input:"), std::string::npos);
    testing::internal::CaptureStderr();
    SetModuleLogLevel("AI", 1 << kLogTrace);
    testing::internal::GetCapturedStderr();
    Config traced;
    // Here the aliases are applied, and that matters for the checks below: the sync-set reader
    // must run for its "ISH SncSet option input" line to appear.
    ASSERT_TRUE(Read(ApplyAliases(ReadGraphFile("two_graphs.json")), &traced, &log).ok());
    testing::internal::CaptureStderr();
    SetModuleLogLevel("all", 3);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("config:Initialize:"), std::string::npos);
    EXPECT_NE(log.find(" graph input: {"), std::string::npos);
    // Two blanks stand before the brace, one from the label itself and one written between label
    // and dump. The input line above has just one.
    EXPECT_NE(log.find(" graph output:  {"), std::string::npos);
    EXPECT_NE(log.find(" ISH SncSet option input: \n {"), std::string::npos);
    EXPECT_NE(log.find(" pipeline output:\n {"), std::string::npos);
}

// The always-written keys stay when their values are empty, and a present record whose print is
// empty shows as it should: null beside an executor's name, nothing at all in a handler's options.
TEST(PipelineConfigPrinter, EmptyValuesOfPresentRecords) {
    EXPECT_FALSE(ConfigToJson(Config()).contains("graph"));

    ZvPipeOptions emptySync;
    // Creates a sync-set record without any set in it. With nothing else in the options, the print
    // is null rather than an object with an empty list.
    emptySync.MutableExtensionSyncSet(kSyncSetInputStreamHandlerDefaultOptionsExt);
    EXPECT_TRUE(ZvPipeOptionsToJson(emptySync).is_null());

    GraphConfig g;
    g.executor.resize(1);
    g.executor[0].name = "pool";
    g.executor[0].options = std::make_shared<ZvPipeOptions>();
    g.business_op_info = std::make_shared<GraphConfig_BusinessOpInfo>();
    const json printed = GraphConfigToJson(g);
    // An executor keeps the "options" key with null when its options hold nothing, while a stream
    // handler drops the key. A reader of the dump can thus see that the executor did have an
    // options record.
    EXPECT_EQ(printed["executor"], json::parse(R"([{"name": "pool", "options": null}])"));
    EXPECT_EQ(printed["business_op_info"],
              json::parse(R"({"business_op_name": "", "business_op_type": "",
                              "business_op_conf_file": ""})"));

    InputStreamHandlerConfig handler;
    // Both fields have defaults that are not empty, "sync_set" and "IntraFrameSyncSet", so they
    // must be cleared to reach this case. The policy then still prints as an empty string, and the
    // handler name is left out.
    handler.input_stream_sync_policy.clear();
    handler.input_stream_handler.clear();
    EXPECT_EQ(InputStreamHandlerConfigToJson(handler),
              json::parse(R"({"input_stream_sync_policy": ""})"));
}

// The sync-set reader's trace says first whether its object holds "sync_set", then dumps as the
// others.
TEST(PipelineConfigPrinter, SyncSetReaderTellsWhetherItHasSets) {
    testing::internal::CaptureStderr();
    SetModuleLogLevel("AI", 1 << kLogTrace);
    testing::internal::GetCapturedStderr();
    // Despite its wording, the number in the message tells whether the key is there and not how
    // many sets it holds: an empty list under "sync_set" gives 1, and a missing key gives 0.
    for (const auto& c : {std::make_pair(R"({"sync_set": []})", " syncSet.size= 1"),
                          std::make_pair(R"({})", " syncSet.size= 0")}) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        // The constructor writes the trace, so it has to run between opening and closing the
        // captures. The record itself is needed only for the last check of the loop.
        const SyncSetInputStreamHandlerDefaultOptions read(json::parse(c.first));
        testing::internal::GetCapturedStdout();
        const std::string log = testing::internal::GetCapturedStderr();
        const size_t size = log.find(c.second);
        EXPECT_NE(size, std::string::npos) << c.first << log;
        // Compares positions in the same captured log: the line about the key has to come before
        // the dump of the input.
        EXPECT_LT(size, log.find(" ISH SncSet option input: \n")) << c.first;
        EXPECT_TRUE(read.sync_set.empty());
    }
    testing::internal::CaptureStderr();
    SetModuleLogLevel("all", 3);
    testing::internal::GetCapturedStderr();
}
