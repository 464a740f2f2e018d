// The operator IO log (filter, records, file limit) and the operator profiler's epochs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/path/TestRoot.h"
#include "plugins/ids/pipeline/OpIOLog.h"
#include "plugins/ids/pipeline/OpProfiler.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

namespace zvpipe {
namespace {

// Converts an int item to {"v": n}; a null item fails.
bool ToJson(std::string& text, void* data) {
    if (!data) return false;
    text = "{\"v\": " + std::to_string(*static_cast<int*>(data)) + "}";
    return true;
}
bool NotJson(std::string& text, void*) {
    text = "{not json";
    return true;
}

IOLogParam Settings(bool en, std::vector<std::string> names, const std::string& file = "",
                    int32_t size = 0) {
    IOLogParam s;
    s.op_name = "op";
    s.en = en;
    s.output_name = std::move(names);
    s.log_file = file;
    s.log_file_size = size;
    return s;
}

TEST(OpIOLog, filterByItemName) {
    struct Case {
        std::vector<std::vector<std::string>> sets;  // settings applied in order; "-" prefix: off
        std::vector<std::pair<std::string, bool>> items;
    };
    const Case cases[] = {
        {{{"all"}}, {{"od.result", true}, {"x", true}}},
        {{{"result"}}, {{"od.result", true}, {"result", true}, {"od.other", false}}},
        {{{"od.result"}},
         {{"od.result", true},
          {"xod.result", true},
          {"oc.result", false},
          {"xd.result", false},
          {"result", false}}},
        // the algorithm part ends at the last ".": x.od.result is od's (x.od) result
        {{{"od.result"}}, {{"x.od.result", true}, {"od.result.x", false}}},
        {{{"od.result"}, {"-result"}}, {{"od.result", false}}},
        // Switching one algorithm's output off keeps the others of that output.
        {{{"od.result"}, {"oc.result"}, {"-od.result"}},
         {{"od.result", false}, {"oc.result", true}}},
    };
    for (const Case& c : cases) {
        OpIOLog log("op");
        for (const auto& set : c.sets) {
            const bool off = set[0][0] == '-';
            ASSERT_TRUE(log.set(Settings(!off, {off ? set[0].substr(1) : set[0]})).ok());
        }
        EXPECT_TRUE(log.active());  // named outputs switch the log on, also when turned off
        for (const auto& item : c.items)
            EXPECT_EQ(item.second, log.IsItemEnabled(item.first)) << item.first;
    }
    OpIOLog off("op");
    ASSERT_TRUE(off.set(Settings(false, {"all"})).ok());
    EXPECT_FALSE(off.active());
    EXPECT_FALSE(off.IsItemEnabled("x"));  // "all" switched off passes no name

    // Each setting filters afresh: an earlier answer is not kept, and "all" empties the tables.
    OpIOLog again("op");
    ASSERT_TRUE(again.set(Settings(true, {"result"})).ok());
    EXPECT_TRUE(again.IsItemEnabled("od.result"));
    ASSERT_TRUE(again.set(Settings(false, {"result"})).ok());
    EXPECT_FALSE(again.IsItemEnabled("od.result"));
    ASSERT_TRUE(again.set(Settings(true, {"od.box"})).ok());
    ASSERT_TRUE(again.set(Settings(false, {"all"})).ok());
    ASSERT_TRUE(again.set(Settings(true, {"x.other"})).ok());
    EXPECT_FALSE(again.IsItemEnabled("od.box"));
    EXPECT_TRUE(again.IsItemEnabled("x.other"));
    // "all" also forgets the switches of whole outputs.
    OpIOLog switched("op");
    ASSERT_TRUE(switched.set(Settings(true, {"result"})).ok());
    ASSERT_TRUE(switched.set(Settings(true, {"all"})).ok());
    ASSERT_TRUE(switched.set(Settings(true, {"x.other"})).ok());
    EXPECT_FALSE(switched.IsItemEnabled("result"));
    EXPECT_FALSE(switched.IsItemEnabled("od.result"));
}

TEST(OpIOLog, recordsParseAsJsonAndKeepTheFileLimit) {
    kv::test::ScopedCameraRoot root;
    test::LogCapture capture;
    {
        // Switched on before its converter came: nothing is recorded.
        OpIOLog early("det");
        ASSERT_TRUE(early.set(Settings(true, {"all"}, "early.log")).ok());
        early.Update(7, 11, OperatorFrame{{"img", std::make_shared<int>(3)}}, true);
        EXPECT_TRUE(capture.Contains("cb_fun_ is nullptr"));
        ASSERT_TRUE(early.SetLogCallback(OpIOLogCallback{&ToJson}).ok());
        ASSERT_TRUE(early.WriteRecords().ok());
        EXPECT_FALSE(std::ifstream(root.path() + "/app/early.log").good());
    }
    OpIOLog log("det");
    EXPECT_FALSE(log.SetLogCallback(OpIOLogCallback{}).ok());
    ASSERT_TRUE(log.SetLogCallback(OpIOLogCallback{&ToJson}).ok());
    EXPECT_EQ(kInvalidArgument, log.set(Settings(true, {"all"}, "/etc/io.log")).code());
    EXPECT_EQ(kInvalidArgument, log.set(Settings(true, {"all"}, "../io.log")).code());
    ASSERT_TRUE(log.set(Settings(true, {"all"}, "io.log", 1)).ok());
    OperatorFrame in{{"img", std::make_shared<int>(3)}, {"bad", nullptr}};
    OperatorFrame out{{"box", std::make_shared<int>(4)}};
    log.Update(7, 11, in, true);
    log.Update(7, 11, out, false);
    ASSERT_TRUE(log.WriteRecords().ok());
    const std::string path = root.path() + "/app/io.log";
    std::ifstream file(path);
    ASSERT_TRUE(file.is_open()) << path;
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    const nlohmann::json record = nlohmann::json::parse(line);
    EXPECT_EQ("det", record["node_name"]);
    EXPECT_EQ(7, record["camera_id"]);
    EXPECT_EQ(11, record["frame_id"]);
    EXPECT_EQ(3, record["input"]["img"]["v"]);
    EXPECT_EQ("FailedStructToString", record["input"]["bad"]);
    EXPECT_EQ(4, record["output"]["box"]["v"]);
    file.close();

    // Records of about 600 bytes against a 1 KiB limit: the second rewrites the file.
    const std::string long_name(560, 'n');
    OperatorFrame big{{long_name, std::make_shared<int>(1)}};
    for (int32_t frame = 20; frame < 22; ++frame) {
        log.Update(1, frame, big, true);
        log.WriteRecords();
    }
    std::ifstream again(path);
    std::stringstream all;
    all << again.rdbuf();
    const std::string text = all.str();
    EXPECT_EQ(std::string::npos, text.find("\"frame_id\":20"));
    EXPECT_NE(std::string::npos, text.find("\"frame_id\":21"));

    // Switched off, the log neither records nor writes: a frame seen while off never appears,
    // and one recorded before the switch waits in the log.
    log.Update(1, 40, out, false);
    ASSERT_TRUE(log.set(Settings(false, {"all"}, "io.log", 1)).ok());
    log.Update(1, 41, out, false);
    ASSERT_TRUE(log.WriteRecords().ok());
    {
        std::ifstream now(path);
        std::stringstream seen;
        seen << now.rdbuf();
        EXPECT_EQ(text, seen.str());
    }
    ASSERT_TRUE(log.set(Settings(true, {"all"}, "io.log", 0)).ok());
    ASSERT_TRUE(log.WriteRecords().ok());
    {
        std::ifstream now(path);
        std::stringstream seen;
        seen << now.rdbuf();
        EXPECT_NE(std::string::npos, seen.str().find("\"frame_id\":40"));
        EXPECT_EQ(std::string::npos, seen.str().find("\"frame_id\":41"));
    }

    ASSERT_TRUE(log.SetLogCallback(OpIOLogCallback{&NotJson}).ok());
    log.Update(1, 30, out, false);
    ASSERT_TRUE(log.set(Settings(true, {"all"})).ok());  // to the log
    log.WriteRecords();
    EXPECT_TRUE(capture.Contains("alg out json string error"));
}

TEST(OpProfiler, epochsAndTheElevenValues) {
    test::LogCapture log;
    OpProfiler p("op");
    std::vector<int64_t> values{1, 2};
    ASSERT_TRUE(p.GetProfilerData(&values).ok());
    EXPECT_TRUE(values.empty());
    p.MarkStarted();
    p.SetBusy();  // an operator call under way
    p.Update(1000, 1, 3, 10, 100);
    p.Update(3000, 1, 3, 11, 110);
    p.Update(2000, 2, 4, 12, 120);
    EXPECT_EQ((std::vector<int64_t>{3000, 3000, 3000, 0, 2, 0}), p.EpochSummary());
    ASSERT_TRUE(p.GetProfilerData(&values).ok());
    ASSERT_EQ(11u, values.size());
    EXPECT_EQ(1500, values[0]);  // 6000 us over 4 frames
    EXPECT_EQ(3000, values[1]);
    EXPECT_EQ(1000, values[2]);
    EXPECT_EQ(4, values[4]);
    EXPECT_EQ(4, values[6]);
    EXPECT_EQ(12, values[7]);
    EXPECT_EQ(120, values[8]);
    EXPECT_EQ(0, values[9]);  // the update ended the call
    EXPECT_EQ(4, values[10]);
    p.SetBusy();
    values.clear();
    ASSERT_TRUE(p.GetProfilerData(&values).ok());
    EXPECT_EQ(1, values[9]);
    p.Update(500, 0, 5, 13, 130);
    EXPECT_TRUE(log.Contains("duration:  500  cnt: 0"));
    // That call still closed the third call's epoch: 2000 us over 2 frames is 1000 a frame.
    const std::vector<int64_t> third = p.EpochSummary();
    ASSERT_EQ(6u, third.size());
    EXPECT_EQ((std::vector<int64_t>{1000, 1000, 1000}),
              std::vector<int64_t>(third.begin(), third.begin() + 3));
    ASSERT_TRUE(p.Enable(false, 1, false, "", 0).ok());
    p.Update(9000, 3, 6, 14, 140);
    values.clear();
    ASSERT_TRUE(p.GetProfilerData(&values).ok());
    EXPECT_TRUE(values.empty());  // frames restart at Enable, and disabled counts none
    ASSERT_TRUE(p.Enable(true, 0, false, "", 0).ok());
    p.Update(100, 1, 1, 1, 1);
    EXPECT_TRUE(
        log.Contains("the value of epoch_ must >=1, please check debug params of profiler_en"));
    EXPECT_EQ(kInvalidArgument, p.Enable(true, 1, true, "/tmp/report.txt", 0).code());
    for (int i = 0; i < 101; ++i) p.InputCheckFailOp("img");
    std::unordered_map<std::string, int32_t> misses;
    p.GetInputCheckFailInfo(&misses);
    EXPECT_EQ(101, misses["img"]);
    EXPECT_TRUE(log.Contains("can not find input_name:  img  the first time!"));
    EXPECT_TRUE(log.Contains("CNT:  101"));
}

// The table printed at an epoch's end: the first shows the running epoch (frames of 1000 and 3000
// us: 2000, 3000, 1000); later ones show the summary kept at the epoch end before.
// Frames run while the statistics are off still count in the epoch table's total.
TEST(OpProfiler, framesRunWhileOffCountInTheTotal) {
    test::LogCapture log;
    OpProfiler p("op");
    ASSERT_TRUE(p.Enable(false, 1, false, "", 0).ok());
    p.Update(1000, 4, 3, 9, 90);
    ASSERT_TRUE(p.Enable(true, 1, true, "", 0).ok());
    p.MarkStarted();
    p.Update(1000, 1, 3, 10, 100);
    p.Update(1000, 1, 3, 11, 110);
    EXPECT_TRUE(log.Contains("op: op epoch:1 total frame:6 frame, consume informaion"))
        << log.text();
}

TEST(OpProfiler, epochTablesShowTheirEpochs) {
    test::LogCapture log;
    OpProfiler p("op");
    ASSERT_TRUE(p.Enable(true, 2, true, "", 0).ok());
    p.MarkStarted();
    auto row_after = [&log](const std::string& title) {
        const std::string text = log.text();
        std::vector<std::string> cells;
        const size_t at = text.find(title);
        const size_t row = at == std::string::npos ? at : text.find("| op ", at);
        if (row == std::string::npos) return cells;
        std::istringstream line(text.substr(row + 1, text.find('\n', row) - row - 1));
        for (std::string cell; std::getline(line, cell, '|');) {
            const size_t b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
            if (b != std::string::npos) cells.push_back(cell.substr(b, e - b + 1));
        }
        if (cells.size() > 4) cells.resize(4);  // the rate depends on the clock
        return cells;
    };
    p.Update(1000, 1, 3, 10, 100);
    p.Update(3000, 1, 3, 11, 110);
    EXPECT_FALSE(log.Contains("consume informaion"));
    p.Update(5000, 1, 3, 12, 120);
    const std::vector<std::string> first{"op", "2000", "3000", "1000"};
    EXPECT_EQ(first, row_after("op: op epoch:2 total frame:3 frame, consume informaion"))
        << log.text();
    p.Update(7000, 1, 3, 13, 130);
    p.Update(9000, 1, 3, 14, 140);
    EXPECT_EQ(first, row_after("op: op epoch:2 total frame:5 frame, consume informaion"))
        << log.text();
    const std::vector<int64_t> summary = p.EpochSummary();
    ASSERT_EQ(6u, summary.size());
    EXPECT_EQ((std::vector<int64_t>{6000, 7000, 5000}),
              std::vector<int64_t>(summary.begin(), summary.begin() + 3));
}

// The cells of the lines " | a | b | " printed under `title`: the header's first, then the rows'.
std::vector<std::vector<std::string>> TableLines(const std::string& text,
                                                 const std::string& title) {
    std::vector<std::vector<std::string>> lines;
    const size_t at = text.find(title);
    const size_t end = at == std::string::npos ? at : text.find('\n', at);
    if (end == std::string::npos) return lines;
    std::istringstream in(text.substr(end + 1));
    for (std::string l; std::getline(in, l);) {
        if (l.rfind(" -", 0) == 0) continue;  // a rule
        if (l.rfind(" | ", 0) != 0) break;
        std::vector<std::string> cells;
        std::istringstream row(l.substr(3));
        for (std::string cell; std::getline(row, cell, '|');) {
            const size_t b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
            if (b != std::string::npos) cells.push_back(cell.substr(b, e - b + 1));
        }
        lines.push_back(cells);
    }
    return lines;
}

// The call table lists the four table calls in this order with their enter and leave counts (one
// never called shows 0 and 0, a call under way is entered and not yet left).
TEST(OpProfiler, callTableListsTheFourCallsInOrder) {
    test::LogCapture log;
    OpProfiler p("op");
    p.Enter("create");
    p.Leave("create");
    for (int i = 0; i < 5; ++i) {
        p.Enter("process");
        p.Leave("process");
    }
    p.Enter("destroy");
    ASSERT_TRUE(p.PrintCallAlgApiCnt("", 0).ok());
    const std::vector<std::vector<std::string>> expected{{"Api Name", "enter Count", "leave Count"},
                                                         {"create", "1", "1"},
                                                         {"control", "0", "0"},
                                                         {"process", "5", "5"},
                                                         {"destroy", "1", "0"}};
    EXPECT_EQ(expected, TableLines(log.text(), "Op Name: op call alg api info")) << log.text();
}

// EnableProfiler restarts the clock and the frame count only: the running epoch goes on under the
// new epoch length and the overall sums and extremes stay. The values are appended to what the
// vector held, and without print_each_epoch no epoch table is printed.
TEST(OpProfiler, enableKeepsTheRunningEpochAndTheOverallSums) {
    test::LogCapture log;
    OpProfiler p("op");
    p.MarkStarted();
    p.Update(1000, 1, 0, 1, 1);
    p.Update(3000, 1, 0, 2, 2);
    ASSERT_TRUE(p.Enable(true, 2, false, "", 0).ok());
    p.Update(5000, 1, 0, 3, 3);  // one frame in the epoch before it: not yet due
    const std::vector<int64_t> first = p.EpochSummary();
    ASSERT_EQ(6u, first.size());
    EXPECT_EQ((std::vector<int64_t>{1000, 1000, 1000}),
              std::vector<int64_t>(first.begin(), first.begin() + 3));
    p.Update(7000, 1, 0, 4, 4);
    const std::vector<int64_t> summary = p.EpochSummary();
    ASSERT_EQ(6u, summary.size());
    EXPECT_EQ((std::vector<int64_t>{4000, 5000, 3000}),
              std::vector<int64_t>(summary.begin(), summary.begin() + 3));
    EXPECT_FALSE(log.Contains("consume informaion")) << log.text();
    std::vector<int64_t> values{42};
    ASSERT_TRUE(p.GetProfilerData(&values).ok());
    ASSERT_EQ(12u, values.size());
    EXPECT_EQ(42, values[0]);
    EXPECT_EQ(8000, values[1]);  // all 16000 us over the 2 frames counted since Enable
    EXPECT_EQ(7000, values[2]);
    EXPECT_EQ(1000, values[3]);
    EXPECT_EQ(2, values[5]);
    EXPECT_EQ(4, values[11]);
}

}  // namespace
}  // namespace zvpipe
