// Console commands through the SDK dispatcher, time stamps and statistics, the trace report, the
// synchronous path and the exception callback.
#include <condition_variable>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/os/zvivs_utils_thrpool.h"
#include "plugins/ivs/links/src/zvivs_baselink_inner.h"
#include "plugins/ivs/links/test/links_test_util.h"
#include "plugins/ivs/links/zvivs_sdk_exception.h"
#include "shared/vds/zvivs_vds_api.h"

using namespace kvlinks;

namespace {

int32_t run(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    return ZVIVS_SDK_DebugRt((int32_t)argv.size(), argv.data());
}

void* chn(uintptr_t n) {
    return reinterpret_cast<void*>(0x1000 * n);
}

class Console : public LinksTest {
protected:
    void SetUp() override {
        LinksTest::SetUp();
        auto* ops = make(initRecord("con"));
        auto d1 = desc(1), d2 = desc(2);
        auto a = attach(0);
        ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
        ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &a));
        ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}})));
    }
    void frames(uint32_t n) {
        int before = outLog().total.load();
        std::vector<zvivs_sdk_frame_desc_t> f;
        for (uint32_t i = 0; i < n; ++i) f.push_back(frame(i));
        ASSERT_EQ(0, m_ops->PutData(m_ops, chn(1), n, f.data()));
        ASSERT_TRUE(waitFor([&] { return outLog().total.load() >= before + (int)n; }));
    }
    // The receipt and entry stamps of the first entry in the first timing table printed; -1 when
    // no table was printed.
    static std::pair<long, long> firstRow(const std::string& text) {
        const std::string plain = std::regex_replace(text, std::regex("\033\\[[0-9;]*m"), "");
        std::smatch m;
        const std::regex row("\\|\\s*0\\|\\s*frame\\(\\s*1\\)\\|\\s*(-?\\d+)\\|\\s*(-?\\d+)\\|");
        if (!std::regex_search(plain, m, row)) return std::make_pair(-1L, -1L);
        return std::make_pair(std::stol(m[1].str()), std::stol(m[2].str()));
    }
};

}  // namespace

TEST_F(Console, Pl_drawsPipelinesSwitchesStampsAndPrintsCounters) {
    kvpos::LogCapture log;
    EXPECT_EQ(0, run({"pl", "df"}));
    EXPECT_TRUE(log.has("Container Debug Start:pl df"));
    EXPECT_TRUE(log.has("Baselink[con]_Single_alg_1"));
    EXPECT_TRUE(log.has("|   1|Baselink[con]_Single_alg_1 "))
        << "link ids from 0 up: the host link took 0";
    EXPECT_TRUE(log.has("|--alg_1(1)"));
    EXPECT_TRUE(log.has("|--Hostlink[con]"));
    EXPECT_TRUE(log.has("CpuId|            cameraId|")) << "the drawing ends with the cameras";
    EXPECT_TRUE(log.has("  all               |")) << "a handle of every camera";
    EXPECT_EQ(0, run({"pl", "en", "1"}));
    EXPECT_TRUE(log.has("set debugMetabuf:1"));
    EXPECT_EQ(-1, run({"pl", "en"}));
    EXPECT_TRUE(log.has("for en,argc must be 3"));
    EXPECT_EQ(0, run({"pl", "time"}));
    EXPECT_TRUE(log.has("Set printMetaBufTime 1"));
    probe().slowMs = 2;  // algorithm time to measure
    frames(20);
    EXPECT_TRUE(log.has("Total(ms)|")) << "the first buffer's timing table";
    EXPECT_TRUE(log.has("frame_id:0 | Total_Cb_Out(ms):"));
    EXPECT_EQ(1u, log.count("Total_Cb_Out(ms):")) << "interval 100: of 20 buffers only the first";
    EXPECT_EQ(0, run({"pl", "time"})) << "the second call prints and ends time printing";
    EXPECT_TRUE(log.has("MetaBuf Start"));
    EXPECT_EQ(0, run({"pl", "data"}));
    EXPECT_TRUE(log.has("ChlCnt:1"));
    EXPECT_TRUE(log.has("Recv|   Invalid|    Bypass|"));
    EXPECT_EQ(0, run({"pl", "cmd"}));
    EXPECT_TRUE(log.has("running line:"));
    EXPECT_EQ(0, run({"pl", "time_inval", "5"}));
    EXPECT_TRUE(log.has("Set time interval 5"));
    EXPECT_EQ(0, run({"pl", "en", "0"}));
    EXPECT_EQ(0, run({"algdebug", "help"}));
    EXPECT_EQ(-1, run({"algdebug", "nope"}));
    EXPECT_EQ(-1, run({"algdebug", "256"})) << "algorithm ids end at 255";
    EXPECT_EQ(-1, run({"algdebug", "0"}));
    EXPECT_TRUE(log.has("parameter is not valid"));
    EXPECT_EQ(0, run({"algdebug", "all"}));
    EXPECT_TRUE(log.has("alg[alg_1]'s debug is null"));
    EXPECT_EQ(-1, run({"metabuf", "show"}));
    EXPECT_TRUE(log.has("only support: metabuf print"));
    EXPECT_EQ(0, run({"mcross"}));
    EXPECT_TRUE(log.has("aarch64-linux-gnu-hi3519dv500-v1-"));
    EXPECT_EQ(-1, run({"general", "go"}));
}

// "pl en 1" switches every container's own stamps on: a frame's receipt and entry times are
// taken when it is put, so the timing table's first columns are filled.
TEST_F(Console, Pl_enStampsTheReceiptOfTheFramesPut) {
    for (const char* value : {"1", "2"}) {  // any value but 0 switches the stamps on
        SCOPED_TRACE(value);
        kvpos::LogCapture log;
        EXPECT_EQ(0, run({"pl", "en", value}));
        EXPECT_EQ(0, run({"pl", "time"}));
        EXPECT_EQ(0, run({"pl", "time_inval", "1"}));  // a table for every buffer
        // The clock counts from the module's start: past its first millisecond a stamp is not 0.
        ASSERT_TRUE(waitFor([] { return ZVIVS_SDK_Osa_GetCurMsTime32() > 0; }));
        frames(1);
        const auto stamps = firstRow(log.text());
        EXPECT_GT(stamps.first, 0L) << "receipt stamped\n" << log.text();
        EXPECT_GT(stamps.second, 0L) << "entry stamped";
        EXPECT_EQ(0, run({"pl", "time"}));
        EXPECT_EQ(0, run({"pl", "en", "0"}));
    }
}

// Word counts the commands insist on, a number as "pl"'s word, "metabuf print" into a file and a
// value other than 1 as "alg"'s interval.
TEST_F(Console, Words_countsNumbersFilesAndValues) {
    {
        kvpos::LogCapture log;
        EXPECT_EQ(-1, run({"pl", "en", "1", "more"}));
        EXPECT_EQ(-1, run({"pl", "time_inval"}));
        EXPECT_EQ(2u, log.count("argc must be 3"));
        EXPECT_FALSE(log.has("set debugMetabuf")) << "neither reached a link";
        EXPECT_FALSE(log.has("Set time interval"));
    }
    {
        // A switch value that is no number reads as 0.
        kvpos::LogCapture log;
        EXPECT_EQ(0, run({"pl", "en", "x"}));
        EXPECT_TRUE(log.has("set debugMetabuf:0")) << log.text();
        EXPECT_FALSE(log.has("set debugMetabuf:1"));
    }
    {
        kvpos::LogCapture log;
        EXPECT_EQ(0, run({"pl", "1"}));
        EXPECT_TRUE(log.has("Container ChlList Start:pl data"));
        EXPECT_FALSE(log.has("Container Debug Start:pl df"));
    }
    EXPECT_EQ(0, run({"metabuf", "print", "/metabuf.txt"}));
    std::ifstream in(m_root.path() + "/metabuf.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("MetaBuf Start"));
    EXPECT_EQ(0, run({"alg", "5"}));
    uint32_t interval = 0;
    ZVIVS_SDK_Container_GetLogSettings(&interval, nullptr, 0);
    EXPECT_EQ(5u, interval);
    EXPECT_EQ(0, run({"alg", "0"}));
}

// A set request to the container module switches the stamps for any value but 0, as "pl en" does.
TEST_F(Console, DebugRequest_aSetValueOtherThanOneSwitchesTheStampsOn) {
    kvpos::LogCapture log;
    uint32_t two = 2;
    zvivs_sdk_debug_req_t req;
    memset(&req, 0, sizeof(req));
    req.cmd = 0;
    req.param = &two;
    req.paramLen = sizeof(two);
    req.module = 6;
    EXPECT_EQ(0, ZVIVS_SDK_Container_Debug_Wrap(&req));
    EXPECT_EQ(0, run({"pl", "time"}));
    EXPECT_EQ(0, run({"pl", "time_inval", "1"}));
    ASSERT_TRUE(waitFor([] { return ZVIVS_SDK_Osa_GetCurMsTime32() > 0; }));
    frames(1);
    EXPECT_GT(firstRow(log.text()).first, 0L) << "receipt stamped\n" << log.text();
    EXPECT_EQ(0, run({"pl", "time"}));
    EXPECT_EQ(0, run({"pl", "en", "0"}));
}

// "pl time" goes to the host link alone: no container or base link is asked.
TEST_F(Console, Pl_timeGoesToTheHostLinkAlone) {
    kvpos::LogCapture log;
    EXPECT_EQ(0, run({"pl", "time"}));
    EXPECT_TRUE(log.has("Set printMetaBufTime 1"));
    EXPECT_FALSE(log.has("Container:con algCnt:")) << log.text();
    EXPECT_EQ(0, run({"pl", "time"}));
    EXPECT_FALSE(log.has("Container:con algCnt:"));
}

// "algdebug" with an algorithm id asks only the link of that algorithm; an id no link holds is
// named.
TEST_F(Console, AlgDebug_oneAlgorithmOrAll) {
    const struct {
        const char* arg;
        bool first, second;
        const char* line;
    } rows[] = {
        {"all", true, true, nullptr},
        {"1", true, false, nullptr},
        {"2", false, true, nullptr},
        {"9", false, false, "alg id:9 is not exist"},
    };
    for (const auto& r : rows) {
        kvpos::LogCapture log;
        EXPECT_EQ(0, run({"algdebug", r.arg})) << r.arg;
        EXPECT_EQ(r.first, log.has("alg[alg_1]'s debug is null")) << r.arg;
        EXPECT_EQ(r.second, log.has("alg[alg_2]'s debug is null")) << r.arg;
        if (r.line) {
            EXPECT_TRUE(log.has(r.line)) << r.arg;
        }
    }
}

// "all" with a file: the pipelines, the link statistics and the link counters of every container
// land in that file.
TEST_F(Console, All_writesPipelinesStatisticsAndCountersIntoTheFile) {
    frames(2);
    run({"all", "/all.txt"});
    std::ifstream in(m_root.path() + "/all.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* part : {"Container Debug End:pl df", "Container ChlList End:pl data",
                             "Container Debug End:pl cmd", "Recv|   Invalid|    Bypass|"})
        EXPECT_NE(std::string::npos, text.find(part)) << part;
    // The OS layer's whole report comes with it, threads first.
    kvpos::LogCapture log;
    testing::internal::CaptureStdout();
    run({"all"});
    const std::string out = log.text() + testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Osa Debug Start:thread"));
}

// A debug request by module and command: the container module takes module 6 and answers its
// commands; another module is refused.
TEST_F(Console, DebugRequest_routedByModuleAndCommand) {
    const struct {
        uint32_t module, cmd, value;
        int32_t result;
        const char* line;  // logged or printed
        bool drawn;        // the pipelines were drawn
        bool noPayload = false;
    } rows[] = {
        {6, 2, 0, 0, "Container Debug End:pl df", true},
        {6, 2, 0, 0, "Container Debug End:pl df", true, true},  // no payload reads as 0
        {6, 2, 1, 0, "Container ChlList End:pl data", false},
        {6, 2, 9, 0, "Invalid param", false},
        {6, 1, 0, 0, nullptr, false},  // a reset does nothing: no printer runs
        {6, 4, 0, -1, "Invalid cmd:0x4", false},
        {5, 2, 0, -1, "Invalid cmd:)x2", false},
    };
    for (const auto& r : rows) {
        kvpos::LogCapture log;
        uint32_t v = r.value;
        zvivs_sdk_debug_req_t req;
        memset(&req, 0, sizeof(req));
        req.cmd = r.cmd;
        req.param = r.noPayload ? nullptr : &v;
        req.paramLen = r.noPayload ? 0 : sizeof(v);
        req.module = r.module;
        EXPECT_EQ(r.result, ZVIVS_SDK_Container_Debug_Wrap(&req)) << r.module << " " << r.cmd;
        if (r.line) {
            EXPECT_TRUE(log.has(r.line)) << r.line;
        }
        EXPECT_EQ(r.drawn, log.has("Container Debug Start:pl df")) << r.module << " " << r.cmd;
        if (r.cmd == 1) {
            EXPECT_FALSE(log.has("Container Debug Start:pl cmd")) << log.text();
        }
    }
    // Module 3 is one link's debug, the link named by its id in the request's handle.
    kvpos::LogCapture log;
    uint32_t data = 1;
    zvivs_sdk_debug_req_t req;
    memset(&req, 0, sizeof(req));
    req.cmd = 2;
    req.param = &data;
    req.paramLen = sizeof(data);
    req.module = 3;
    req.object = reinterpret_cast<void*>(uintptr_t{1});
    EXPECT_EQ(0, ZVIVS_SDK_Container_Debug_Wrap(&req));
    EXPECT_FALSE(log.has("Invalid cmd:)x")) << "not refused by the module";
}

// "general stop" closes with the OS layer's and the utilities' reports; "metabuf print" prints the
// meta-buffer statistics.
TEST_F(Console, General_stopAndMetabufPrintTheReports) {
    EXPECT_EQ(0, run({"general", "start"}));
    frames(1);
    kvpos::LogCapture log;
    testing::internal::CaptureStdout();
    run({"general", "stop"});
    EXPECT_EQ(0, run({"metabuf", "print"}));
    const std::string out = log.text() + testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Utils Debug Start:mem")) << out;
    EXPECT_NE(std::string::npos, out.find("Osa Debug Start:")) << "the OS layer's report";
    EXPECT_NE(std::string::npos, out.find("MetaBuf Start"));
}

// "general stop" ends what "general start" began: the container stamps no receipt any more, as
// a timing table printed afterwards shows.
TEST_F(Console, General_stopSwitchesTheStampsOff) {
    EXPECT_EQ(0, run({"general", "start"}));
    frames(1);
    EXPECT_EQ(0, run({"general", "stop"}));
    kvpos::LogCapture log;
    EXPECT_EQ(0, run({"pl", "time"}));
    EXPECT_EQ(0, run({"pl", "time_inval", "1"}));  // a table for every buffer
    ASSERT_TRUE(waitFor([] { return ZVIVS_SDK_Osa_GetCurMsTime32() > 0; }));
    frames(1);
    EXPECT_EQ(0, run({"pl", "time"}));
    EXPECT_EQ(0L, firstRow(log.text()).first) << log.text();
}

TEST_F(Console, Files_reportsLandInTheCameraRootWithMode0644) {
    EXPECT_EQ(0, run({"pl", "df", "/pl.txt"}));
    std::string path = m_root.path() + "/pl.txt";
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("Container Debug End:pl df"));
    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 0777);
    // "mcross" takes its file as the second word.
    EXPECT_EQ(0, run({"mcross", "/mcross.txt"}));
    std::ifstream min(m_root.path() + "/mcross.txt");
    std::string prefix((std::istreambuf_iterator<char>(min)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, prefix.find("aarch64-linux-gnu-hi3519dv500-v1-"));
    // Time printing keeps the file it was switched on with, for its tables and the closing
    // statistics.
    EXPECT_EQ(0, run({"pl", "en", "1"}));
    EXPECT_EQ(0, run({"pl", "time", "/time.txt"}));
    probe().slowMs = 2;
    frames(3);
    EXPECT_EQ(0, run({"pl", "time"}));
    EXPECT_EQ(0, run({"pl", "en", "0"}));
    std::ifstream tin(m_root.path() + "/time.txt");
    std::string times((std::istreambuf_iterator<char>(tin)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, times.find("Total(ms)|"));
    EXPECT_NE(std::string::npos, times.find("MetaBuf End"));
    // "general" starts and stops the same with its file as the third word.
    EXPECT_EQ(0, run({"general", "start", "/general.txt"}));
    frames(3);
    EXPECT_EQ(0, run({"general", "stop", "/general.txt"}));
    std::ifstream gin(m_root.path() + "/general.txt");
    std::string general((std::istreambuf_iterator<char>(gin)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, general.find("Container Debug End:pl df"));
    EXPECT_NE(std::string::npos, general.find("MetaBuf End"));
}

// The link row of "pl cmd": the frames received and sent, and the shares derived from the task's
// message count, as they stand once the frames are through.
TEST_F(Console, Counters_linkRowShowsTheFramesAndTheSharesOfTheTasksMessages) {
    frames(10);
    kvpos::LogCapture log;
    EXPECT_EQ(0, run({"pl", "cmd"}));
    const std::string text = std::regex_replace(log.text(), std::regex("\033\\[[0-9;]*m"), "");
    std::smatch m;
    const std::regex row(
        "\\|\\s*(\\d+)\\|\\s*(\\d+)%\\|\\s*(\\d+)\\|\\s*(\\d+)\\|\\s*(\\d+)\\|\\s*(\\d+)\\|\\s*("
        "\\d+)\\|"
        "\\s*(\\d+)\\|\\s*(\\d+)\\|\\s*(\\d+)\\(\\s*(\\d+)%\\)\\|\\s*(\\d+)\\|");
    ASSERT_TRUE(std::regex_search(text, m, row)) << text;
    auto col = [&](int i) { return (uint32_t)std::stoul(m[i].str()); };
    const uint32_t newData = col(1), valid = col(2), recv = col(6), out = col(8), total = col(9),
                   ok = col(10), success = col(11), per = col(12);
    EXPECT_EQ(10u, recv);
    EXPECT_EQ(10u, out) << "every frame was sent on once, none cloned";
    EXPECT_GE(newData, 1u);
    EXPECT_LE(valid, 100u);
    EXPECT_GE(valid, 1u) << "at least one NEW_DATA brought frames";
    ASSERT_GT(total, newData) << "the task also served the create and the channel";
    EXPECT_GE(ok, 1u);
    EXPECT_EQ(ok * 100 / total, success);
    EXPECT_EQ(out / total, per);
}

// The console prints the links' counters, collects their statistics and switches the header
// copy size while the links' tasks and jobs count, time, copy and clear frames: every frame still
// leaves once, in order.
TEST_F(Console, Counters_printedAndSwitchedWhileFramesFlow) {
    kvpos::LogCapture log;
    std::unique_ptr<zvivs_sdk_baselink_stat_items_t> items(new zvivs_sdk_baselink_stat_items_t);
    const uint32_t n = 48;
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        for (uint32_t i = 0; i < n; ++i) {
            auto f = frame(i);
            EXPECT_EQ(0, m_ops->PutData(m_ops, chn(1), 1, &f));
        }
        fed = true;
    });
    for (uint32_t pass = 0; !fed || pass < 4; ++pass) {
        EXPECT_EQ(0, run({"pl", "cmd"}));
        EXPECT_EQ(0, run({"pl", "data"}));
        EXPECT_EQ(0, run({"pl", "en", pass % 2 ? "0" : "1"}));
        EXPECT_EQ(0, ZVIVS_SDK_Container_GetDebugTime(m_ops, items.get()));
    }
    feeder.join();
    EXPECT_EQ(0, run({"pl", "en", "0"}));
    ASSERT_TRUE(waitFor([&] { return outLog().total.load() >= (int)n; }));
    EXPECT_TRUE(log.has("Recv|   Invalid|    Bypass|"));
    EXPECT_TRUE(log.has("| New cmd  |Valid|"));
    EXPECT_EQ(0, ZVIVS_SDK_Container_GetDebugTime(m_ops, items.get()));
    EXPECT_STREQ("alg_1", items->alg[0].name);
    EXPECT_EQ(1u, items->alg[0].algId);
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    std::lock_guard<std::mutex> l(outLog().m);
    EXPECT_EQ(order, outLog().frames[chn(1)]);
}

TEST_F(Console, Alg_storesTheStatisticsIntervalAndFileInTheModule) {
    {
        kvpos::LogCapture log;
        EXPECT_EQ(-1, run({"alg", "1"}));
        EXPECT_TRUE(log.has("when en=1,argc must >= 3"));
    }
    // A value that is no number is not 1: it is taken as written, an interval of 0.
    EXPECT_EQ(0, run({"alg", "off"}));
    uint32_t off = 7;
    ZVIVS_SDK_Container_GetLogSettings(&off, nullptr, 0);
    EXPECT_EQ(0u, off);
    EXPECT_EQ(0, run({"alg", "1", "10", "/stats.txt"}));
    {
        // An interval that is no number is refused and changes nothing.
        kvpos::LogCapture log;
        EXPECT_EQ(-1, run({"alg", "1", "ten", "/other.txt"}));
        EXPECT_TRUE(log.has("Invalid interval:ten"));
        uint32_t kept = 0;
        char keptFile[512];
        ZVIVS_SDK_Container_GetLogSettings(&kept, keptFile, sizeof(keptFile));
        EXPECT_EQ(10u, kept);
        EXPECT_STREQ("/stats.txt", keptFile);
    }
    EXPECT_EQ(nullptr, getenv("IVS_FRAMEWORK_LOG_INTERVAL"))
        << "the process environment stays untouched";
    uint32_t iv = 0;
    char file[512];
    ZVIVS_SDK_Container_GetLogSettings(&iv, file, sizeof(file));
    EXPECT_EQ(10u, iv);
    EXPECT_STREQ("/stats.txt", file);
    {
        kvpos::LogCapture log;
        EXPECT_EQ(0, run({"alg", "1", "20"}));
        EXPECT_TRUE(log.has("setenv IVS_FRAMEWORK_LOG_INTERVAL=20 status:0"));
        ZVIVS_SDK_Container_GetLogSettings(&iv, file, sizeof(file));
        EXPECT_EQ(20u, iv);
        EXPECT_STREQ("/stats.txt", file) << "without a fourth word the file stays";
        EXPECT_EQ(0, run({"alg", "1", "10"}));
    }
    auto printed = [&] {
        std::ifstream in(m_root.path() + "/stats.txt");
        std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return t.find("[STATSTIC]Total: Recv:") != std::string::npos;
    };
    // A pass looks at the frames received before it: the tenth frame is counted by its own pass
    // and the block comes with the next pass that brings frames.
    frames(9);
    frames(1);
    EXPECT_FALSE(printed()) << "ten frames, the tenth not yet counted when its pass looked";
    frames(1);
    EXPECT_TRUE(waitFor(printed));
    // The count starts again at each link's print: the passes of the next frames, fewer than ten,
    // print nothing. A link ends a pass before it begins the next, so once a frame has come out
    // of the pipeline every pass of the frames before it is over.
    auto blocks = [&] {
        std::ifstream in(m_root.path() + "/stats.txt");
        std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t n = 0;
        for (size_t at = t.find("[STATSTIC]Total: Recv:"); at != std::string::npos;
             at = t.find("[STATSTIC]Total: Recv:", at + 1))
            ++n;
        return n;
    };
    frames(1);
    const size_t printedBlocks = blocks();
    frames(1);
    frames(1);
    EXPECT_EQ(printedBlocks, blocks());
    // An interval of 1 prints at every pass that brought a frame.
    EXPECT_EQ(0, run({"alg", "1", "1"}));
    frames(1);
    frames(1);
    EXPECT_GT(blocks(), printedBlocks);
}

TEST_F(Console, Tracer_reportIsTraceEventJson) {
    kvpos::LogCapture log;
    EXPECT_EQ(-1, run({"tracer", "/t.json"}));
    EXPECT_TRUE(log.has("Tracer enable is 0, nothing to report!"));
    EXPECT_EQ(0, run({"tracer", "en", "1"}));
    // The switch goes to the links as a thread-tracer request, not as a time-stamp switch.
    EXPECT_TRUE(log.has("Thread tracer Debug End"));
    EXPECT_FALSE(log.has("Container Debug Start:pl cmd"));
    EXPECT_EQ(-1, run({"tracer", "en", "1"}));
    EXPECT_TRUE(log.has("Same en flag!"));
    frames(10);
    EXPECT_EQ(-1, run({"tracer", "/t.json", "more"}));
    EXPECT_TRUE(log.has("Invalid argc:3!,must be 2"));
    EXPECT_EQ(0, run({"tracer", "/t.json"}));
    std::ifstream in(m_root.path() + "/t.json");
    ASSERT_TRUE(in.good());
    nlohmann::json doc;
    EXPECT_NO_THROW(doc = nlohmann::json::parse(in));
    // A report clears what it wrote: no event of it comes again in the next one. The links'
    // threads may record new events in between, as many as a slow machine lets them.
    ASSERT_TRUE(doc.contains("traceEvents"));
    auto samples = [](const nlohmann::json& d) {
        std::set<std::string> s;
        for (const auto& e : d["traceEvents"])
            if (e.value("ph", "") != "M") s.insert(e.dump());
        return s;
    };
    const std::set<std::string> first = samples(doc);
    // The tracer keeps at most 128 threads of the process and never forgets one; when this
    // binary runs as one process, earlier cases' threads may have filled it before the links'
    // threads came, and these could not sign in.
    size_t named = 0;
    for (const auto& e : doc["traceEvents"]) named += e.value("ph", "") == "M";
    if (named < 128) {
        EXPECT_GT(first.size(), 0u);
    }
    EXPECT_EQ(0, run({"tracer", "/t2.json"}));
    std::ifstream in2(m_root.path() + "/t2.json");
    nlohmann::json again;
    EXPECT_NO_THROW(again = nlohmann::json::parse(in2));
    ASSERT_TRUE(again.contains("traceEvents"));
    for (const std::string& e : samples(again)) EXPECT_EQ(0u, first.count(e)) << e;
    EXPECT_EQ(0, run({"tracer", "en", "0"}));
    EXPECT_EQ(-1, run({"tracer", "en", "0"})) << "switching off twice is the same flag too";
    EXPECT_EQ(-1, run({"tracer", "/t.json"})) << "off again: nothing to report";
}

// The record is cleared before the links fill it: what a caller left in it does not survive.
TEST_F(Console, DebugTime_clearsTheRecordFirst) {
    frames(2);
    auto items = std::make_unique<zvivs_sdk_baselink_stat_items_t>();
    memset(items.get(), 0x5A, sizeof(*items));
    EXPECT_EQ(0, ZVIVS_SDK_Container_GetDebugTime(m_ops, items.get()));
    EXPECT_EQ(0u, items->alg[2].algId) << "no third algorithm";
    EXPECT_EQ(nullptr, items->create[2].handle);
    EXPECT_EQ('\0', items->alg[63].name[0]);
    EXPECT_EQ(2u, items->alg[1].algId);
}

// The statistics fill gives one item per algorithm row and one per created handle, with their
// names, ids and cameras; after a print the window starts again, and a row without calls since
// reports a minimum of 0.
TEST_F(Console, DebugTime_collectsTheLinksStatistics) {
    frames(10);
    auto items = std::make_unique<zvivs_sdk_baselink_stat_items_t>();
    EXPECT_EQ(0, ZVIVS_SDK_Container_GetDebugTime(m_ops, items.get()));
    int algs = 0, creates = 0;
    for (auto& it : items->alg) algs += it.algId != 0;
    for (auto& it : items->create) creates += it.handle != nullptr;
    EXPECT_EQ(2, algs);
    EXPECT_EQ(2, creates);
    for (uint32_t id = 1; id <= 2; ++id) {
        const std::string name = "alg_" + std::to_string(id);
        const zvivs_sdk_baselink_stat_item_t& a = items->alg[id - 1];
        EXPECT_EQ(id, a.algId);
        EXPECT_EQ(name, a.name);
        EXPECT_EQ(-1, a.cameraId);
        EXPECT_LE(a.minMs, a.avgMs);
        EXPECT_LE(a.avgMs, a.maxMs);
        const zvivs_sdk_baselink_create_item_t& c = items->create[id - 1];
        EXPECT_NE(nullptr, c.handle);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(0xFFFFFFFFu, c.cameraId);
    }
    {
        kvpos::LogCapture log;
        ASSERT_EQ(0, m_ops->FlushChannel(m_ops, record(chn(1), {})));
        ASSERT_TRUE(waitFor([&] { return log.has("[STATSTIC][ID 2:alg_2]: "); }, 10000));
    }
    auto again = std::make_unique<zvivs_sdk_baselink_stat_items_t>();
    EXPECT_EQ(0, ZVIVS_SDK_Container_GetDebugTime(m_ops, again.get()));
    EXPECT_EQ(1u, again->alg[0].algId);
    EXPECT_EQ(0u, again->alg[0].minMs);
    EXPECT_EQ(0u, again->alg[1].minMs);
}

namespace {

// A synchronous algorithm keeps a clone of every second frame (owning its picture) and hands it
// on behind the next frame; the originals go on at once. Flush gives a kept clone back.
zvivs_sdk_metabuf_t* g_kept = nullptr;

int32_t holdProcess(void* h, uint32_t, zvivs_sdk_metabuf_list_t* list, void* ctx) {
    auto* c = static_cast<zvivs_sdk_alg_ctx_t*>(ctx);
    if (!c) return -1;
    algProcess(h, list->bufs[0]->elemCount, list, nullptr);
    if (!g_kept) return c->Clone(c->link, list->bufs[0], &g_kept, 1);
    list->bufs[1] = g_kept;
    list->count = 2;
    g_kept = nullptr;
    return 0;
}

int32_t holdFlush(void*, zvivs_sdk_metabuf_list_t* list, void*) {
    if (g_kept) list->bufs[list->count++] = g_kept;
    g_kept = nullptr;
    return 0;
}

}  // namespace

TEST_F(LinksTest, Sync_algorithmHoldsClonesAndFlushHandsThemBack) {
    g_kept = nullptr;
    auto* ops = make(initRecord());
    auto d = desc(1);
    d.Process = holdProcess;
    d.Flush = holdFlush;
    auto a = attach(0, ZVIVS_SDK_RUN_INOUT_DIFF);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    std::vector<zvivs_sdk_frame_desc_t> f;
    for (uint32_t i = 0; i < 11; ++i) f.push_back(frame(i));
    for (auto& x : f) ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &x));
    ASSERT_TRUE(waitFor([] { return outLog().total.load() >= 11 && outLog().clones.load() >= 5; }));
    EXPECT_EQ(11, probe().processCalls.load());
    {
        // The link counts what it hands on: originals and clones apart.
        kvpos::LogCapture log;
        EXPECT_EQ(0, run({"pl", "data"}));
        const std::string text = std::regex_replace(log.text(), std::regex("\033\\[[0-9;]*m"), "");
        std::smatch m;
        const std::regex row(
            "\\|\\s*(\\d+)\\|\\s*(\\d+)\\|\\s*(\\d+)\\|\\s*(\\d+)\\|\\s*(\\d+)\\|\\s*\\d+\\|");
        ASSERT_TRUE(std::regex_search(text, m, row)) << text;
        EXPECT_EQ("11", m[1].str()) << "received";
        EXPECT_EQ("11", m[4].str()) << "originals sent";
        EXPECT_EQ("5", m[5].str()) << "clones sent";
    }
    ASSERT_EQ(0, ops->DelChannel(ops, record(chn(1), {})));
    // The flushed clone reaches the output on the output's own thread.
    EXPECT_TRUE(waitFor([] { return outLog().clones.load() >= 6; }))
        << "the flush handed the last kept clone on";
    EXPECT_EQ(6, outLog().clones.load());
    EXPECT_EQ(nullptr, g_kept);
}

namespace {

// What the clones of one frame looked like, seen by a synchronous algorithm.
struct CloneSeen {
    int refused = 0, mode0 = 0, mode1 = 0;
    uint32_t flag0 = 0, borrowed0 = 0, flag1 = 0;
    uint32_t srcType13 = 99, cloneType13 = 0, cloneBorrowed13 = 9, cloneBorrowedOther = 0;
    uint32_t srcPicture = 99, clonePicture = 0;
    int releasesAfterMode0 = -1, releasesAfterMode1 = -1;
};
CloneSeen g_seen;

// On the first frame: writes an owned element of type 13, then clones the buffer in an unknown
// mode, in mode 0 and in mode 1, giving each clone back at once.
int32_t cloneProcess(void*, uint32_t, zvivs_sdk_metabuf_list_t* list, void* ctx) {
    auto* c = static_cast<zvivs_sdk_alg_ctx_t*>(ctx);
    zvivs_sdk_metabuf_t* b = list->bufs[0];
    if (!c || b->frameId != 0) return 0;
    const uint32_t slot = b->elemCount;
    zvivs_sdk_metabuf_elem_t& e = b->elems[slot];
    e.algType = 13;
    e.borrowed = 0;
    e.data = new Result;
    e.release = releaseResult;
    probe().writes++;
    b->elemCount = slot + 1;
    zvivs_sdk_metabuf_t* clone = nullptr;
    g_seen.refused = c->Clone(c->link, b, &clone, 2);
    g_seen.mode0 = c->Clone(c->link, b, &clone, 0);
    if (g_seen.mode0 == 0) {
        g_seen.flag0 = clone->cloneFlag;
        g_seen.borrowed0 = clone->elems[0].borrowed + clone->elems[slot].borrowed;
        c->Release(c->link, clone);
        g_seen.releasesAfterMode0 = probe().releases.load();
    }
    g_seen.mode1 = c->Clone(c->link, b, &clone, 1);
    if (g_seen.mode1 == 0) {
        g_seen.flag1 = clone->cloneFlag;
        g_seen.srcPicture = b->elems[0].algType;
        g_seen.clonePicture = clone->elems[0].algType;
        g_seen.srcType13 = b->elems[slot].algType;
        g_seen.cloneType13 = clone->elems[slot].algType;
        g_seen.cloneBorrowed13 = clone->elems[slot].borrowed;
        g_seen.cloneBorrowedOther = clone->elems[slot + 1].borrowed;
        c->Release(c->link, clone);
        g_seen.releasesAfterMode1 = probe().releases.load();
    }
    return 0;
}

}  // namespace

// A clone in mode 0 borrows every element; in mode 1 it takes the picture (type 1) and type 13
// away from its source, so they are released with the clone and never with the source; any other
// mode is refused.
namespace {

// A synchronous algorithm that keeps a clone of every frame until it is flushed; a flush hands
// back at most a list's worth of 16.
std::vector<zvivs_sdk_metabuf_t*> g_hoard;
int g_flushCalls = 0;

int32_t hoardProcess(void* h, uint32_t, zvivs_sdk_metabuf_list_t* list, void* ctx) {
    auto* c = static_cast<zvivs_sdk_alg_ctx_t*>(ctx);
    if (!c) return -1;
    algProcess(h, list->bufs[0]->elemCount, list, nullptr);
    zvivs_sdk_metabuf_t* clone = nullptr;
    if (c->Clone(c->link, list->bufs[0], &clone, 1) != 0) return -1;
    g_hoard.push_back(clone);
    return 0;
}

int32_t hoardFlush(void*, zvivs_sdk_metabuf_list_t* list, void*) {
    g_flushCalls++;
    while (list->count < ZVIVS_SDK_METABUF_MAX_BUFS && !g_hoard.empty()) {
        list->bufs[list->count++] = g_hoard.front();
        g_hoard.erase(g_hoard.begin());
    }
    return 0;
}

}  // namespace

// A flush that fills a whole list is asked again; one that fills less ends the flush.
TEST_F(LinksTest, Sync_aFlushIsAskedAgainAfterAFullList) {
    g_hoard.clear();
    g_flushCalls = 0;
    auto r = initRecord();
    r.bufFactorB = 16;  // room for 20 kept clones beside the frames in flight
    auto* ops = make(r);
    auto d = desc(1);
    d.Process = hoardProcess;
    d.Flush = hoardFlush;
    auto a = attach(0, ZVIVS_SDK_RUN_INOUT_DIFF);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    std::vector<zvivs_sdk_frame_desc_t> f;
    for (uint32_t i = 0; i < 20; ++i) f.push_back(frame(i));
    for (auto& x : f) ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &x));
    ASSERT_TRUE(waitFor([] { return outLog().total.load() >= 20; }));
    EXPECT_EQ(0, outLog().clones.load());
    ASSERT_EQ(0, ops->DelChannel(ops, record(chn(1), {})));
    EXPECT_TRUE(waitFor([] { return outLog().clones.load() >= 20; }))
        << "the four clones past the first list came back too";
    EXPECT_EQ(20, outLog().clones.load());
    EXPECT_EQ(2, g_flushCalls) << "16, then 4: no third call";
    EXPECT_TRUE(g_hoard.empty());
}

TEST_F(LinksTest, Sync_clonesBorrowOrTakeOverTheirSourcesElements) {
    kvpos::LogCapture log;
    g_seen = CloneSeen{};
    auto* ops = make(initRecord());
    auto d = desc(1);
    d.Process = cloneProcess;
    auto a = attach(0, ZVIVS_SDK_RUN_INOUT_DIFF);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    auto f = frame(0);
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &f));
    ASSERT_TRUE(waitFor([] { return outLog().total.load() >= 1; }));
    EXPECT_EQ(-1, g_seen.refused);
    EXPECT_TRUE(log.has("Unknown mode[2]."));
    EXPECT_EQ(0, g_seen.mode0);
    EXPECT_EQ(1u, g_seen.flag0);
    EXPECT_EQ(2u, g_seen.borrowed0) << "the picture and type 13 are borrowed";
    EXPECT_EQ(0, g_seen.releasesAfterMode0) << "a borrowing clone releases nothing";
    EXPECT_EQ(0, g_seen.mode1);
    EXPECT_EQ(1u, g_seen.flag1);
    EXPECT_EQ(0u, g_seen.srcPicture);
    EXPECT_EQ(1u, g_seen.clonePicture);
    EXPECT_EQ(0u, g_seen.srcType13);
    EXPECT_EQ(13u, g_seen.cloneType13);
    EXPECT_EQ(0u, g_seen.cloneBorrowed13);
    EXPECT_EQ(1u, g_seen.cloneBorrowedOther);
    EXPECT_EQ(1, g_seen.releasesAfterMode1) << "the owning clone released type 13";
    EXPECT_EQ(0, outLog().clones.load()) << "the clones went back, not on";
}

namespace {

std::atomic<int> g_reports{0};
std::atomic<int> g_elapsed{0};

int32_t hostCb(void* user, zvivs_exception_report_t* r) {
    EXPECT_EQ(reinterpret_cast<void*>(0x55), user);
    g_elapsed = r->elapsedMs;
    g_reports++;
    return -3;
}

void slowJob(void*, ZVIVS_SDK_Utils_ThrPoolJob*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
}

}  // namespace

TEST(Exception, overdueJobsReachTheHostAndARefusalIsOnlyLogged) {
    kvpos::LogCapture log;
    g_reports = 0;
    g_elapsed = 0;
    ASSERT_EQ(0, ZVIVS_SDK_Init());
    zvivs_exception_reg_t reg{};
    reg.callback = hostCb;
    reg.user = reinterpret_cast<void*>(0x55);
    reg.periodMs = 5;
    reg.thresholdMs = 0;
    EXPECT_EQ(0, ZVIVS_Debug_RegCb(&reg));
    EXPECT_TRUE(log.has("Please Use zvivs_common_interface_t::RegisterExceptionCb() instead!"));
    EXPECT_EQ(hostCb, ZVIVS_SDK_GetExceptionCbReg()->callback);
    EXPECT_EQ(reinterpret_cast<void*>(0x55), ZVIVS_SDK_GetExceptionCbReg()->user);
    EXPECT_EQ(5, ZVIVS_SDK_GetExceptionCbReg()->periodMs) << "stored as given";
    EXPECT_EQ(ZVIVS_VDS_EPARAM, ZVIVS_Debug_RegCb(nullptr));
    EXPECT_EQ(hostCb, ZVIVS_SDK_GetExceptionCbReg()->callback) << "a refused one changes nothing";
    ZVIVS_SDK_Utils_ThrPoolPrm p{};
    p.nThreads = 1;
    p.nJobs = 4;
    snprintf(p.name, sizeof(p.name), "exc");
    ZVIVS_SDK_Utils_ThrPoolHndl pool = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ThrPool_Create(&pool, &p));
    ZVIVS_SDK_Utils_ThrPoolJobInfo info{9, "slow", 0};
    ZVIVS_SDK_Utils_ThrPool_AddWorkWithOneJob(pool, slowJob, nullptr, nullptr, -1, &info);
    EXPECT_TRUE(waitFor([] { return g_reports.load() >= 2; }));
    EXPECT_GT(g_elapsed.load(), 10) << "threshold raised to 10 ms";
    EXPECT_TRUE(log.has("host exception callback returned -3"));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ThrPool_Delete(pool));
    EXPECT_EQ(0, ZVIVS_SDK_DeInit());
}

namespace {

// An algorithm whose first call waits at a gate: its handle stays busy until the test opens it.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> entered{0};
};
Gate& gate() {
    static Gate g;
    return g;
}

int32_t gatedProcess(void* h, uint32_t startSlot, zvivs_sdk_metabuf_list_t* list, void* ctx) {
    Gate& g = gate();
    if (g.entered++ == 0) {
        std::unique_lock<std::mutex> l(g.m);
        g.cv.wait_for(l, std::chrono::seconds(30), [&] { return g.open; });
    }
    return algProcess(h, startSlot, list, ctx);
}

// The "link" row of the skip table that "pl cmd" prints, or "" while nothing was skipped.
std::string skipRow() {
    kvpos::LogCapture log;
    run({"pl", "cmd"});
    std::string t = log.text();
    size_t p = t.find("            link|");
    return p == std::string::npos ? "" : t.substr(p, t.find('\n', p) - p);
}

}  // namespace

// Tracking by handle: a frame whose handle is still at work waits in its channel (counted once
// as "PrevProcDone" per pass), and goes as soon as that work ends.
TEST_F(LinksTest, Console_Tracking_aFrameWaitsForItsBusyHandle) {
    Gate& g = gate();
    {
        std::lock_guard<std::mutex> l(g.m);
        g.open = false;
    }
    g.entered = 0;
    auto init = initRecord("trk");
    init.perHandleTracking = 1;
    auto* ops = make(init);
    auto d1 = desc(1);
    d1.Process = gatedProcess;
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    auto f0 = frame(0), f1 = frame(1);
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &f0));
    ASSERT_TRUE(waitFor([&] { return g.entered.load() == 1; }));
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &f1));
    std::string row;
    EXPECT_TRUE(waitFor([&] { return !(row = skipRow()).empty(); }, 10000));
    EXPECT_NE(std::string::npos, row.find("|           1|           0|")) << row;
    EXPECT_EQ(1, g.entered.load()) << "frame 1 waits while frame 0 holds the handle";
    {
        std::lock_guard<std::mutex> l(g.m);
        g.open = true;
    }
    g.cv.notify_all();
    EXPECT_TRUE(waitFor([] { return outLog().total.load() == 2; }));
    std::lock_guard<std::mutex> l(outLog().m);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), outLog().frames[chn(1)]);
}

// Below the least batch a channel waits three passes, each counted as "UnderBatch" with its
// pending frames, and is scheduled with what it has on the fourth.
TEST_F(LinksTest, Console_Batch_aChannelBelowTheLeastBatchWaitsThreePasses) {
    auto* ops = make(initRecord("mb"));
    auto d1 = desc(1);
    auto a = attach(0);
    a.minBatch = 4;
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    std::vector<zvivs_sdk_frame_desc_t> f = {frame(0), frame(1)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 2, f.data()));
    ASSERT_TRUE(waitFor([] { return outLog().total.load() == 2; }));
    const std::string row = std::regex_replace(skipRow(), std::regex("\033\\[[0-9;]*m"), "");
    EXPECT_NE(std::string::npos, row.find("|         6|         0|")) << row;
    {
        std::lock_guard<std::mutex> g(probe().m);
        EXPECT_EQ(1, probe().batchSizes[2]) << "both frames in one call on the fourth pass";
    }
    // A scheduled channel starts its count of waits again: the next two frames wait three passes
    // as well.
    f = {frame(2), frame(3)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 2, f.data()));
    ASSERT_TRUE(waitFor([] { return outLog().total.load() == 4; }));
    const std::string again = std::regex_replace(skipRow(), std::regex("\033\\[[0-9;]*m"), "");
    EXPECT_NE(std::string::npos, again.find("link|        12|")) << again;
    std::lock_guard<std::mutex> g(probe().m);
    EXPECT_EQ(2, probe().batchSizes[2]);
}

// The statistics block that a flush asks for: per algorithm the totals and, since the last
// print, the count and the minimum, maximum and average ms per frame; a failing call adds to the
// count and the errors only. The window starts again after each print.
namespace {
// One algorithm's row of the statistics block, the last one printed for the id ("1:alg_1").
struct StatRow {
    unsigned total, totalMs, err, num, max, min, avg;
};
StatRow statRow(const std::string& text, const char* id) {
    StatRow r{};
    size_t p = text.rfind(std::string("[STATSTIC][ID ") + id + "]: ");
    EXPECT_NE(std::string::npos, p) << id;
    if (p != std::string::npos)
        sscanf(text.c_str() + p + 14 + strlen(id) + 3,
               "[CameraId:-1 TotalNum:%u TotalTime:%ums Err:%u] num:%u Max:%ums Min:%ums "
               "Avg:%ums.",
               &r.total, &r.totalMs, &r.err, &r.num, &r.max, &r.min, &r.avg);
    return r;
}
// A link acknowledges the print request first and prints after: the rows are waited for.
bool statsPrinted(kvpos::LogCapture& log, const char* id) {
    return waitFor([&] { return log.has(std::string("[STATSTIC][ID ") + id + "]: "); }, 10000);
}
}  // namespace

TEST_F(LinksTest, Console_Statistics_rowsCountCallsErrorsAndTimesPerWindow) {
    auto* ops = make(initRecord("st"));
    auto d1 = desc(1), d2 = desc(2);
    d2.Process = algFailProcess;
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}})));
    probe().slowMs = 3;
    for (uint32_t i = 0; i < 4; ++i) {
        auto f = frame(i);
        ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &f));
        ASSERT_TRUE(waitFor([&] { return outLog().total.load() == (int)i + 1; }));
    }
    using Row = StatRow;
    const auto rowOf = statRow;
    auto* flush = record(chn(1), {});
    const auto printed = statsPrinted;
    {
        kvpos::LogCapture log;
        ASSERT_EQ(0, ops->FlushChannel(ops, flush));
        ASSERT_TRUE(printed(log, "1:alg_1") && printed(log, "2:alg_2"));
        Row ok = rowOf(log.text(), "1:alg_1");
        EXPECT_EQ(4u, ok.total);
        EXPECT_EQ(0u, ok.err);
        EXPECT_EQ(4u, ok.num);
        EXPECT_GE(ok.min, 3u) << "one frame a call, each at least 3 ms";
        EXPECT_GE(ok.max, ok.min);
        EXPECT_GE(ok.avg, ok.min);
        EXPECT_LE(ok.avg, ok.max);
        EXPECT_GE(ok.totalMs, 4 * ok.min);
        EXPECT_LT(ok.max, 60000u) << "a call of 3 ms is not measured as a minute";
        Row bad = rowOf(log.text(), "2:alg_2");
        EXPECT_EQ(4u, bad.total);
        EXPECT_EQ(4u, bad.err);
        EXPECT_EQ(0u, bad.num);
        EXPECT_EQ(0u, bad.totalMs) << "failed calls are not timed";
    }
    kvpos::LogCapture log;
    ASSERT_EQ(0, ops->FlushChannel(ops, flush));
    ASSERT_TRUE(printed(log, "1:alg_1"));
    Row again = rowOf(log.text(), "1:alg_1");
    EXPECT_EQ(4u, again.total);
    EXPECT_EQ(0u, again.num) << "nothing since the last print";
    EXPECT_EQ(0u, again.max);
    EXPECT_EQ(0u, again.min);
    EXPECT_EQ(0u, again.avg);
    // One call in the next window: its time is the window's, whatever the calls before took.
    auto f = frame(4);
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &f));
    ASSERT_TRUE(waitFor([&] { return outLog().total.load() == 5; }));
    kvpos::LogCapture next;
    ASSERT_EQ(0, ops->FlushChannel(ops, flush));
    ASSERT_TRUE(printed(next, "1:alg_1"));
    Row one = rowOf(next.text(), "1:alg_1");
    EXPECT_EQ(5u, one.total);
    EXPECT_EQ(1u, one.num);
    EXPECT_EQ(one.totalMs - again.totalMs, one.avg);
    EXPECT_EQ(one.avg, one.min);
    EXPECT_EQ(one.avg, one.max);
}

// A call too quick for the millisecond clock is counted in the window all the same.
TEST_F(LinksTest, Console_Statistics_quickCallsAreCountedInTheWindow) {
    auto* ops = make(initRecord("sq"));
    auto d1 = desc(1);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    for (uint32_t i = 0; i < 5; ++i) {
        auto f = frame(i);
        ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &f));
        ASSERT_TRUE(waitFor([&] { return outLog().total.load() == (int)i + 1; }));
    }
    kvpos::LogCapture log;
    ASSERT_EQ(0, ops->FlushChannel(ops, record(chn(1), {})));
    ASSERT_TRUE(statsPrinted(log, "1:alg_1"));
    const StatRow row = statRow(log.text(), "1:alg_1");
    EXPECT_EQ(5u, row.total);
    EXPECT_EQ(5u, row.num);
}

// A call that takes a batch counts each of its frames: the totals and errors grow by the batch,
// the times are per frame, and the average is that of the window since the last print. The
// statistics fill keeps the average over all calls after a print, and one link's two handles
// keep a creation item each.
TEST_F(LinksTest, Console_Statistics_aBatchCountsEachOfItsFrames) {
    auto* ops = make(initRecord("sb"));
    auto d1 = desc(1), d2 = desc(2);
    d2.Process = algFailProcess;
    auto a = attach(0);
    a.minBatch = 4;
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}})));
    // A second channel: the first algorithm's link holds a handle for each, created slowly.
    probe().slowCreateMs = 15;
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(2), {{1, -1}})));
    probe().slowCreateMs = 0;
    probe().slowMs = 20;
    auto* flush = record(chn(1), {});
    StatRow rows[2];
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<zvivs_sdk_frame_desc_t> f;
        for (uint32_t i = 0; i < 4; ++i) f.push_back(frame(round * 4 + i));
        ASSERT_EQ(0, ops->PutData(ops, chn(1), 4, f.data()));
        ASSERT_TRUE(waitFor([&] { return outLog().total.load() == 4 * (round + 1); }));
        {
            std::lock_guard<std::mutex> g(probe().m);
            ASSERT_EQ(round + 1, probe().batchSizes[4]) << "four frames a call";
        }
        // Before the print the fill shows the window's extremes: at least 5 ms a frame.
        auto window = std::make_unique<zvivs_sdk_baselink_stat_items_t>();
        EXPECT_EQ(0, ZVIVS_SDK_Container_GetDebugTime(ops, window.get()));
        EXPECT_GE(window->alg[0].minMs, 5u);
        EXPECT_GE(window->alg[0].maxMs, window->alg[0].minMs);
        kvpos::LogCapture log;
        ASSERT_EQ(0, ops->FlushChannel(ops, flush));
        ASSERT_TRUE(statsPrinted(log, "1:alg_1") && statsPrinted(log, "2:alg_2"));
        const StatRow ok = statRow(log.text(), "1:alg_1");
        rows[round] = ok;
        EXPECT_EQ(4u * (round + 1), ok.total);
        EXPECT_EQ(4u, ok.num);
        EXPECT_GE(ok.totalMs, 20u * (round + 1)) << "each call at least 20 ms";
        // A call of four frames is a quarter of its time a frame.
        EXPECT_GE(ok.min, 5u);
        EXPECT_LE(ok.max * 4, ok.totalMs - (round == 1 ? rows[0].totalMs : 0));
        EXPECT_EQ(ok.min, ok.max) << "one call in the window";
        EXPECT_EQ(ok.avg, ok.max) << "the window's average";
        const StatRow bad = statRow(log.text(), "2:alg_2");
        EXPECT_EQ(4u * (round + 1), bad.total);
        EXPECT_EQ(4u * (round + 1), bad.err);
        EXPECT_EQ(0u, bad.num);
    }
    auto items = std::make_unique<zvivs_sdk_baselink_stat_items_t>();
    EXPECT_EQ(0, ZVIVS_SDK_Container_GetDebugTime(ops, items.get()));
    EXPECT_EQ(1u, items->alg[0].algId);
    EXPECT_EQ(rows[1].totalMs / rows[1].total, items->alg[0].avgMs) << "over all calls";
    std::set<void*> handles;
    std::multiset<std::string> names;
    unsigned slowCreates = 0;
    for (const auto& it : items->create) {
        if (it.handle == nullptr) continue;
        handles.insert(it.handle);
        names.insert(it.name);
        slowCreates += it.createMs >= 15;
    }
    EXPECT_EQ(1u, slowCreates) << "the second channel's handle took its 15 ms";
    EXPECT_EQ(3u, handles.size());
    EXPECT_EQ((std::multiset<std::string>{"alg_1", "alg_1", "alg_2"}), names);
}

// With statistics off no call is recorded; the creation times are kept all the same.
TEST_F(LinksTest, Console_Statistics_offRecordsNoCalls) {
    auto init = initRecord("off");
    init.debug = 0;
    auto* ops = make(init);
    auto d1 = desc(1);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    auto f = frame(0);
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &f));
    ASSERT_TRUE(waitFor([] { return outLog().total.load() == 1; }));
    auto* items = new zvivs_sdk_baselink_stat_items_t;
    EXPECT_EQ(0, ZVIVS_SDK_Container_GetDebugTime(ops, items));
    EXPECT_EQ(0u, items->alg[0].algId);
    EXPECT_NE(nullptr, items->create[0].handle);
    delete items;
}

// The columns of "pl data" for one algorithm: its bypassed and run frames, and the link row
// (received, invalid, bypassed) of the link that holds it.
struct AlgCounters {
    int bypass = -1, run = -1, linkRecv = -1, linkInvalid = -1, linkBypass = -1;
};
AlgCounters algCounters(uint32_t algId) {
    kvpos::LogCapture log;
    run({"pl", "data"});
    const std::string text = std::regex_replace(log.text(), std::regex("\033\\[[0-9;]*m"), "");
    AlgCounters c;
    size_t at = 0;
    while ((at = text.find("Link:", at)) != std::string::npos) {
        const size_t end = text.find("Link:", at + 1);
        const std::string block = text.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? text.size() : end;
        std::smatch m;
        const std::regex entry("\\|\\s*AlgType\\|\\s*\\d+\\|\\s*" + std::to_string(algId) +
                               "\\|\\s*(\\d+)\\|\\s*(\\d+)\\|");
        if (!std::regex_search(block, m, entry)) continue;
        c.bypass = std::stoi(m[1].str());
        c.run = std::stoi(m[2].str());
        const std::regex row(
            "Consume\\|\\n[^\\n]*\\n[^|\\n]*\\|\\s*(\\d+)\\|\\s*(\\d+)\\|\\s*(\\d+)\\|");
        if (std::regex_search(block, m, row)) {
            c.linkRecv = std::stoi(m[1].str());
            c.linkInvalid = std::stoi(m[2].str());
            c.linkBypass = std::stoi(m[3].str());
        }
    }
    return c;
}

// Frames that skip an algorithm count as its bypassed frames and leave its result slots to the
// next link; on a link whose every algorithm they skip they count as the link's bypass.
TEST_F(LinksTest, Console_Bypass_skippedAlgorithmsAreCountedAndTakeNoSlots) {
    auto* ops = make(initRecord("bp"));
    auto d1 = desc(1), d2 = desc(2), d3 = desc(3);
    auto single = attach(0), joined = attach(1);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &single));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &joined));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d3, &single));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}, {3, -1}})));
    struct Phase {
        uint64_t skip;
        int slotOf3;
    } phases[] = {
        {0, 3},                          // both of the first link: two slots
        {1ull << 1, 2},                  // algorithm 1 skipped: one slot
        {(1ull << 1) | (1ull << 2), 1},  // the whole first link skipped
    };
    int sent = 0;
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.skip);
        std::vector<zvivs_sdk_frame_desc_t> f;
        for (uint32_t i = 0; i < 4; ++i) f.push_back(frame(sent + i, 0, p.skip));
        ASSERT_EQ(0, ops->PutData(ops, chn(1), 4, f.data()));
        sent += 4;
        ASSERT_TRUE(waitFor([&] { return outLog().total.load() == sent; }));
        std::lock_guard<std::mutex> g(probe().m);
        EXPECT_EQ(p.slotOf3, probe().slotOf[3]);
    }
    const AlgCounters one = algCounters(1), two = algCounters(2);
    EXPECT_EQ(8, one.bypass);
    EXPECT_EQ(4, one.run);
    EXPECT_EQ(4, two.bypass);
    EXPECT_EQ(8, two.run);
    EXPECT_EQ(12, one.linkRecv);
    EXPECT_EQ(0, one.linkInvalid);
    EXPECT_EQ(8, one.linkBypass);
    EXPECT_EQ(4, two.linkBypass);
}

// A channel that has the least batch at once is scheduled at once; below it the channel waits.
TEST_F(LinksTest, Console_Batch_aChannelWithTheLeastBatchGoesAtOnce) {
    auto* ops = make(initRecord("mb4"));
    auto d1 = desc(1);
    auto a = attach(0);
    a.minBatch = 4;
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    std::vector<zvivs_sdk_frame_desc_t> f = {frame(0), frame(1), frame(2), frame(3)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 4, f.data()));
    ASSERT_TRUE(waitFor([] { return outLog().total.load() == 4; }));
    const std::string row = std::regex_replace(skipRow(), std::regex("\033\\[[0-9;]*m"), "");
    // No pass counted as under the least batch.
    EXPECT_TRUE(row.empty() || row.find("link|         0|") != std::string::npos) << row;
    std::lock_guard<std::mutex> g(probe().m);
    EXPECT_EQ(1, probe().batchSizes[4]);
}

namespace {

// Puts `n` frames into channel 1 with a timing table for every buffer, waits for their tables and
// switches the printing off again; `plain` gets the log without its colour switches.
void stampTables(zvivs_sdk_container_ops_t* ops, kvpos::LogCapture& log, uint32_t n,
                 std::string* plain) {
    ASSERT_EQ(0, run({"pl", "time"}));
    ASSERT_EQ(0, run({"pl", "time_inval", "1"}));
    std::vector<zvivs_sdk_frame_desc_t> f;
    for (uint32_t i = 0; i < n; ++i) f.push_back(frame(i));
    ASSERT_EQ(0, ops->PutData(ops, chn(1), n, f.data()));
    ASSERT_TRUE(waitFor([n] { return outLog().total.load() == (int)n; }));
    ASSERT_TRUE(waitFor([&] { return log.count("Total_Cb_Out(ms):") >= n; }, 10000));
    EXPECT_EQ(0, run({"pl", "time"}));
    EXPECT_EQ(0, run({"pl", "en", "0"}));
    *plain = std::regex_replace(log.text(), std::regex("\033\\[[0-9;]*m"), "");
}

// Entry `entry`'s row of a timing table: channel, camera, index, name, then its 13 stamps from
// recv to out out; empty when there is no such row.
std::vector<long> stampsOf(const std::string& plain, int entry) {
    const std::regex row("\\|\\s*0x[0-9a-f]+\\|\\s*-?\\d+\\|\\s*" + std::to_string(entry) +
                         "\\|[^|]*\\|((?:\\s*-?\\d+\\|){13})");
    std::smatch m;
    std::vector<long> v;
    if (!std::regex_search(plain, m, row)) return v;
    const std::string cols = m[1].str();
    const std::regex num("-?\\d+");
    for (auto it = std::sregex_iterator(cols.begin(), cols.end(), num);
         it != std::sregex_iterator(); ++it)
        v.push_back(std::stol(it->str()));
    return v;
}

}  // namespace

// With the stamps on, every buffer of a batched call is stamped with the batch it went in: the
// timing table's batch column of each of the four buffers shows 4.
TEST_F(LinksTest, Console_Batch_theAlgorithmStampNamesTheBatch) {
    auto* ops = make(initRecord("mbt"));
    auto d1 = desc(1);
    auto a = attach(0);
    a.minBatch = 4;
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    kvpos::LogCapture log;
    ASSERT_EQ(0, run({"pl", "en", "1"}));
    std::string plain;
    ASSERT_NO_FATAL_FAILURE(stampTables(ops, log, 4, &plain));
    // The algorithm's entry (index 1, after the frame's): channel, camera, index, name, then
    // recv .. pool out and the batch.
    const std::regex row(
        "\\|\\s*0x[0-9a-f]+\\|\\s*-?\\d+\\|\\s*1\\|[^|]*\\|(?:\\s*-?\\d+\\|){7}\\s*(-?\\d+)\\|");
    std::vector<int> batches;
    for (auto it = std::sregex_iterator(plain.begin(), plain.end(), row);
         it != std::sregex_iterator(); ++it)
        batches.push_back(std::stoi((*it)[1].str()));
    EXPECT_EQ((std::vector<int>{4, 4, 4, 4}), batches) << plain;
}

// A frame's frame-out stamp is taken once, by the first link that takes it from the input: the
// next link, which takes it after the first algorithm's 20 ms, leaves it as it was.
TEST_F(LinksTest, Console_Stamps_theFrameLeavesTheInputOnce) {
    auto* ops = make(initRecord("fo"));
    auto d1 = desc(1), d2 = desc(2);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}})));
    probe().slowMs = 20;
    kvpos::LogCapture log;
    ASSERT_EQ(0, run({"pl", "en", "1"}));
    std::string plain;
    ASSERT_NO_FATAL_FAILURE(stampTables(ops, log, 1, &plain));
    const std::vector<long> frameRow = stampsOf(plain, 0), first = stampsOf(plain, 1);
    ASSERT_EQ(13u, frameRow.size()) << plain;
    ASSERT_EQ(13u, first.size()) << plain;
    // Columns: recv, frame in, frame out, list in, list out, pool in, pool out, batch, batch
    // index, algorithm in, algorithm out, out in, out out.
    EXPECT_GE(first[10] - first[9], 20) << "the first algorithm took its 20 ms\n" << plain;
    EXPECT_LE(frameRow[2], first[9]) << "the frame left the input before the first algorithm\n"
                                     << plain;
}

// The channel printout names a handle's state; a value above the last state is "unknow".
TEST(BaseLinkStateName, namesEveryStateAndUnknowAbove) {
    const char* const names[] = {"idle", "schedule", "waiting", "running", "post_proc", "unknow"};
    for (uint32_t s = 0; s < 6; ++s)
        EXPECT_STREQ(names[s], zvivs::ZVIVS_BaseLink_StateName(s)) << s;
    EXPECT_STREQ("unknow", zvivs::ZVIVS_BaseLink_StateName(0xFFFFFFFFu));
}

// The container's stamp switch is on for any value that is not 0: a request of 5 stamps frames
// as 1 does.
TEST_F(LinksTest, Console_Stamps_anyValueButZeroSwitchesThemOn) {
    auto* ops = make(initRecord("sw"));
    auto d1 = desc(1);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    kvpos::LogCapture log;
    uint32_t v = 5;
    zvivs_sdk_debug_req_t req;
    memset(&req, 0, sizeof(req));
    req.cmd = 0;
    req.param = &v;
    req.paramLen = sizeof(v);
    req.module = 6;
    ASSERT_EQ(0, ZVIVS_SDK_Container_Debug_Wrap(&req));
    std::string plain;
    ASSERT_NO_FATAL_FAILURE(stampTables(ops, log, 1, &plain));
    // The algorithm's entry (index 1) carries the link's own stamps: pool in and algorithm in.
    const std::vector<long> v13 = stampsOf(plain, 1);
    ASSERT_EQ(13u, v13.size()) << "its row\n" << plain;
    EXPECT_NE(0, v13[5]) << "pool in\n" << plain;
    EXPECT_NE(0, v13[9]) << "algorithm in\n" << plain;
}

// On a synchronous link a disabled handle passes its frames on as bypassed, not as invalid.
TEST_F(LinksTest, Console_Sync_aDisabledHandleCountsItsFramesAsBypassed) {
    auto* ops = make(initRecord("sd"));
    auto d10 = desc(10);
    auto a = attach(0, ZVIVS_SDK_RUN_INOUT_DIFF);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d10, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{10, -1}})));
    zvivs_sdk_cfg_alg_en_t en;
    memset(&en, 0, sizeof(en));
    en.byteSize = sizeof(en);
    en.cmd = ZVIVS_SDK_CONTAINER_CMD_SET_ALG_EN;
    en.algId = 10;
    en.enable = 0;
    en.chnHandle = chn(1);
    ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&en)));
    std::vector<zvivs_sdk_frame_desc_t> f = {frame(0), frame(1), frame(2)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 3, f.data()));
    ASSERT_TRUE(waitFor([] { return outLog().total.load() == 3; }));
    EXPECT_EQ(0, probe().processCalls.load());
    const AlgCounters c = algCounters(10);
    EXPECT_EQ(3, c.linkRecv);
    EXPECT_EQ(0, c.linkInvalid);
    EXPECT_EQ(3, c.linkBypass);
}

namespace {

// The rows of "pl data" of the handles that links schedule by handle, in entry order: enabled,
// bypassed frames, run frames.
std::vector<std::vector<int>> handleRows() {
    kvpos::LogCapture log;
    run({"pl", "data"});
    const std::string text = std::regex_replace(log.text(), std::regex("\033\\[[0-9;]*m"), "");
    const std::regex row("\\|\\s*AlgHdl\\|\\s*(\\d+)\\|\\s*\\d+\\|\\s*(\\d+)\\|\\s*(\\d+)\\|");
    std::vector<std::vector<int>> rows;
    for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it)
        rows.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3])});
    return rows;
}

// The successful schedules of the "pl cmd" row of the first link; -1 without a row.
long successfulSchedules() {
    kvpos::LogCapture log;
    run({"pl", "cmd"});
    const std::string text = std::regex_replace(log.text(), std::regex("\033\\[[0-9;]*m"), "");
    std::smatch m;
    const std::regex row("\\|\\s*\\d+\\|\\s*\\d+%(?:\\|\\s*\\d+){7}\\|\\s*(\\d+)\\(");
    return std::regex_search(text, m, row) ? std::stol(m[1].str()) : -1;
}

void putFrames(zvivs_sdk_container_ops_t* ops, std::vector<zvivs_sdk_frame_desc_t> frames) {
    const int want = outLog().total.load() + (int)frames.size();
    ASSERT_EQ(0, ops->PutData(ops, chn(1), (uint32_t)frames.size(), frames.data()));
    ASSERT_TRUE(waitFor([&] { return outLog().total.load() == want; }));
}

}  // namespace

// Scheduled by handle, each handle counts the frames of a batch it ran and those it let pass; a
// disabled handle lets the whole batch pass.
TEST_F(LinksTest, Console_Handles_eachHandleCountsTheFramesItRanAndPassed) {
    auto* ops = makeDelayed(chn(1), desc(1), false, initRecord("hc"));
    ASSERT_NE(nullptr, ops);
    void* first = addCameraHandle(ops, chn(1), 1, {1});
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, addCameraHandle(ops, chn(1), 1, {2}));
    putFrames(ops, {frame(0, 1), frame(1, 2), frame(2, 1)});
    EXPECT_EQ(handleRows(), (std::vector<std::vector<int>>{{1, 1, 2}, {1, 2, 1}}));
    EXPECT_GE(successfulSchedules(), 1);
    zvivs_sdk_cfg_alg_en_t en;
    memset(&en, 0, sizeof(en));
    en.byteSize = sizeof(en);
    en.cmd = ZVIVS_SDK_CONTAINER_CMD_SET_ALG_EN;
    en.algId = 1;
    en.algHandle = first;
    en.enable = 0;
    en.chnHandle = chn(1);
    ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&en)));
    putFrames(ops, {frame(3, 1), frame(4, 2)});
    EXPECT_EQ(handleRows(), (std::vector<std::vector<int>>{{0, 3, 2}, {1, 3, 2}}));
}

// A batch that no handle matches passes the link unprocessed as the link's bypass; the handles
// count nothing of it, and the frames still come out.
TEST_F(LinksTest, Console_Handles_aBatchNoHandleMatchesIsTheLinksBypass) {
    auto* ops = makeDelayed(chn(1), desc(1), false, initRecord("hb"));
    ASSERT_NE(nullptr, ops);
    ASSERT_NE(nullptr, addCameraHandle(ops, chn(1), 1, {1}));
    ASSERT_NE(nullptr, addCameraHandle(ops, chn(1), 1, {2}));
    putFrames(ops, {frame(0, 3), frame(1, 3)});
    EXPECT_EQ(0, probe().processedBufs.load());
    EXPECT_EQ(handleRows(), (std::vector<std::vector<int>>{{1, 0, 0}, {1, 0, 0}}));
    kvpos::LogCapture log;
    run({"pl", "data"});
    const std::string text = std::regex_replace(log.text(), std::regex("\033\\[[0-9;]*m"), "");
    std::smatch m;
    const std::regex row(
        "Consume\\|\\n[^\\n]*\\n[^|\\n]*\\|\\s*(\\d+)\\|\\s*(\\d+)\\|\\s*(\\d+)\\|");
    ASSERT_TRUE(std::regex_search(text, m, row)) << text;
    EXPECT_EQ("2", m[3].str()) << "the link's bypassed frames";
    EXPECT_EQ(0, successfulSchedules()) << "a bypass is no schedule";
}

// On a multi-camera link scheduled by handle, each camera's handle runs that camera's frames.
TEST_F(LinksTest, Console_Handles_aMultiCameraHandleRunsItsOwnCamerasFrames) {
    auto* ops = make(initRecord("hm"));
    auto d10 = desc(10);
    auto multi = attach(0, ZVIVS_SDK_RUN_MULTI_CAMERA);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d10, &multi));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{10, 1}, {10, 2}})));
    scheduleByHandle(ops);
    putFrames(ops, {frame(0, 1), frame(1, 2), frame(2, 1)});
    EXPECT_EQ(3, probe().processedBufs.load());
    EXPECT_EQ(handleRows(), (std::vector<std::vector<int>>{{1, 1, 2}, {1, 2, 1}}));
}

namespace {

void closeGate() {
    Gate& g = gate();
    {
        std::lock_guard<std::mutex> l(g.m);
        g.open = false;
    }
    g.entered = 0;
}

void openGate() {
    Gate& g = gate();
    {
        std::lock_guard<std::mutex> l(g.m);
        g.open = true;
    }
    g.cv.notify_all();
}

// The frames each algorithm ran, in the order it ran them.
std::vector<uint32_t> ranBy(uint32_t algId) {
    std::lock_guard<std::mutex> g(probe().m);
    auto it = probe().order.find(algId);
    return it == probe().order.end() ? std::vector<uint32_t>{} : it->second;
}

// How a later link schedules its frames: by algorithm type, one job per camera run, or on its
// own task one frame at a time.
struct LinkKind {
    const char* name;
    int32_t runFlags;
    int32_t camera;  // the camera of the frames and of the link's handle; -1 for all
};

class ProcKinds : public LinksTest, public ::testing::WithParamInterface<LinkKind> {};

}  // namespace

// While a channel is flushed, its frames pass every link unprocessed and count as the link's
// bypass, whichever way the link schedules; once the flush has ended the links run them again.
TEST_P(ProcKinds, aFlushedChannelsFramesPassUnprocessedUntilTheFlushEnds) {
    const LinkKind& k = GetParam();
    closeGate();
    kvpos::LogCapture log;
    auto* ops = make(initRecord("drop"));
    auto d1 = desc(1), d2 = desc(2);
    d1.Process = gatedProcess;
    auto first = attach(0), later = attach(0, k.runFlags);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &first));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &later));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, k.camera}})));
    const uint32_t cam = k.camera < 0 ? 0u : (uint32_t)k.camera;
    auto f0 = frame(0, cam);
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &f0));
    ASSERT_TRUE(waitFor([] { return gate().entered.load() == 1; }));
    // Frames 1-7 wait in the first link's channel behind the frame that holds its algorithm.
    std::vector<zvivs_sdk_frame_desc_t> f;
    for (uint32_t i = 1; i < 8; ++i) f.push_back(frame(i, cam));
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 7, f.data()));
    int32_t flushed = -9;
    std::thread flusher([&] { flushed = ops->FlushChannel(ops, record(chn(1), {})); });
    // The flush has told every link and waits for the frames.
    const bool waiting = waitFor([&] { return log.has("chnFrameOutNum:0, chnFrameInNum:8"); });
    openGate();
    flusher.join();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(0, flushed);
    EXPECT_EQ(8, outLog().total.load());
    EXPECT_EQ(ranBy(1), (std::vector<uint32_t>{0})) << "frames 1-7 came during the flush";
    EXPECT_EQ(ranBy(2), (std::vector<uint32_t>{})) << "every frame came during the flush";
    EXPECT_EQ(7, algCounters(1).linkBypass);
    EXPECT_EQ(8, algCounters(2).linkBypass);
    auto f8 = frame(8, cam);
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &f8));
    ASSERT_TRUE(waitFor([] { return outLog().total.load() == 9; }));
    EXPECT_EQ(ranBy(1), (std::vector<uint32_t>{0, 8}));
    EXPECT_EQ(ranBy(2), (std::vector<uint32_t>{8}));
}

INSTANTIATE_TEST_SUITE_P(Proc_DropMode, ProcKinds,
                         ::testing::Values(LinkKind{"type", 0, -1},
                                           LinkKind{"multi", ZVIVS_SDK_RUN_MULTI_CAMERA, 1},
                                           LinkKind{"sync", ZVIVS_SDK_RUN_INOUT_DIFF, -1}),
                         [](const ::testing::TestParamInfo<LinkKind>& i) {
                             return std::string(i.param.name);
                         });

namespace {

// The handle that ran each frame, by algorithm.
std::map<std::pair<uint32_t, uint32_t>, void*> g_handleOf;

int32_t handleRecordingProcess(void* h, uint32_t startSlot, zvivs_sdk_metabuf_list_t* list,
                               void* ctx) {
    {
        std::lock_guard<std::mutex> g(probe().m);
        for (uint32_t i = 0; i < list->count; ++i)
            g_handleOf[{static_cast<TestHandle*>(h)->algId, list->bufs[i]->frameId}] = h;
    }
    return algProcess(h, startSlot, list, ctx);
}

void* handleThatRan(uint32_t algId, uint32_t frameId) {
    std::lock_guard<std::mutex> g(probe().m);
    auto it = g_handleOf.find({algId, frameId});
    return it == g_handleOf.end() ? nullptr : it->second;
}

}  // namespace

// A multi-camera link runs each camera's frames on that camera's handle and post-processes
// them; a camera without a handle on a later link passes it unprocessed as invalid, and frames
// that skip the link's algorithm pass as its bypass. With tracking by handle the same holds.
TEST_F(LinksTest, Proc_MultiCamera_countsRunInvalidAndBypassedFramesAndPostProcesses) {
    for (uint32_t tracking : {0u, 1u}) {
        SCOPED_TRACE(tracking);
        auto init = initRecord(tracking ? "mct" : "mc");
        init.perHandleTracking = tracking;
        auto* ops = make(init);
        auto d10 = desc(10), d11 = desc(11);
        d10.Process = d11.Process = handleRecordingProcess;
        d10.PostProcess = algPost;
        auto multi = attach(0, ZVIVS_SDK_RUN_MULTI_CAMERA);
        ASSERT_EQ(0, ops->AlgAttach(ops, &d10, &multi));
        ASSERT_EQ(0, ops->AlgAttach(ops, &d11, &multi));
        ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{10, 1}, {10, 2}, {11, 1}})));
        putFrames(ops, {frame(0, 1), frame(1, 1), frame(2, 2), frame(3, 1)});
        EXPECT_NE(nullptr, handleThatRan(10, 0));
        EXPECT_EQ(handleThatRan(10, 0), handleThatRan(10, 3));
        EXPECT_NE(handleThatRan(10, 0), handleThatRan(10, 2)) << "camera 2 has its own handle";
        EXPECT_EQ(nullptr, handleThatRan(11, 2));
        EXPECT_EQ(4, probe().postedBufs.load());
        putFrames(ops, {frame(4, 1, 1ull << 10), frame(5, 2, 1ull << 10)});
        // Runs of different cameras are jobs of their own: only the set is fixed.
        std::vector<uint32_t> ran11 = ranBy(11);
        std::sort(ran11.begin(), ran11.end());
        EXPECT_EQ(ran11, (std::vector<uint32_t>{0, 1, 3, 4})) << "only 10 was skipped";
        const AlgCounters c10 = algCounters(10), c11 = algCounters(11);
        EXPECT_EQ(3, c10.run) << "camera 1's handle ran frames 0, 1 and 3";
        EXPECT_EQ(2, c10.linkBypass);
        EXPECT_EQ(0, c10.linkInvalid);
        EXPECT_EQ(4, c11.run);
        EXPECT_EQ(2, c11.linkInvalid) << "frames 2 and 5 of camera 2";
        EXPECT_EQ(0, c11.linkBypass);
        EXPECT_EQ(4, probe().postedBufs.load()) << "skipped frames are not post-processed";
        TearDown();
        SetUp();
        g_handleOf.clear();
    }
}

// A synchronous link runs its own algorithm on each frame on its task and post-processes what it
// ran; frames that skip the algorithm pass it untouched. Forty frames at once are more than the
// link takes in one go: it wakes itself for the rest.
TEST_F(LinksTest, Proc_Sync_runsAndPostProcessesEachFrameAndPassesTheSkippedOnes) {
    auto* ops = make(initRecord("sy"));
    auto d1 = desc(1);
    d1.PostProcess = algPost;
    auto a = attach(0, ZVIVS_SDK_RUN_INOUT_DIFF);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    putFrames(ops, {frame(0), frame(1, 0, 1ull << 1), frame(2), frame(3, 0, 1ull << 1)});
    EXPECT_EQ(ranBy(1), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(2, probe().postedBufs.load());
    {
        std::lock_guard<std::mutex> g(probe().m);
        EXPECT_EQ(1u, probe().frameElems[0]) << "the frame it ran holds the algorithm's slot";
    }
    const AlgCounters c = algCounters(1);
    EXPECT_EQ(2, c.run);
    EXPECT_EQ(4, c.linkRecv);
    EXPECT_EQ(0, c.linkInvalid);
    EXPECT_EQ(0, c.linkBypass);
    std::vector<zvivs_sdk_frame_desc_t> many;
    for (uint32_t i = 4; i < 44; ++i) many.push_back(frame(i));
    putFrames(ops, many);
    EXPECT_EQ(42u, ranBy(1).size());
}

// A synchronous multi-camera link runs each frame on its camera's handle; a camera it has no
// handle for passes unprocessed and counts as invalid.
TEST_F(LinksTest, Proc_Sync_aMultiCameraLinkRunsEachCameraOnItsHandle) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord("sym"));
    auto d11 = desc(11), d12 = desc(12);
    d12.Process = handleRecordingProcess;
    auto multi = attach(0, ZVIVS_SDK_RUN_MULTI_CAMERA);
    auto syncMulti = attach(0, ZVIVS_SDK_RUN_MULTI_CAMERA | ZVIVS_SDK_RUN_INOUT_DIFF);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d11, &multi));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d12, &syncMulti));
    ASSERT_EQ(0,
              ops->AddChannel(ops, record(chn(1), {{11, 1}, {11, 2}, {11, 3}, {12, 1}, {12, 2}})));
    g_handleOf.clear();
    putFrames(ops, {frame(0, 1), frame(1, 2), frame(2, 3), frame(3, 1)});
    EXPECT_NE(nullptr, handleThatRan(12, 0));
    EXPECT_NE(nullptr, handleThatRan(12, 1));
    EXPECT_EQ(handleThatRan(12, 0), handleThatRan(12, 3));
    EXPECT_NE(handleThatRan(12, 0), handleThatRan(12, 1)) << "camera 2 has its own handle";
    EXPECT_EQ(nullptr, handleThatRan(12, 2));
    EXPECT_TRUE(log.has("Could not find algHdl for Frame 2 cameraId 3"));
    EXPECT_EQ(1, algCounters(12).linkInvalid);
    g_handleOf.clear();
}

// On a link without order that tracks handles, a frame whose handle is still at work waits in
// its channel too, counted as "Pend On orig", and goes once that work ends.
TEST_F(LinksTest, Proc_Tracking_aFrameOfALinkWithoutOrderWaitsForItsBusyHandle) {
    closeGate();
    auto init = initRecord("trkno");
    init.perHandleTracking = 1;
    auto* ops = make(init);
    auto d1 = desc(1);
    d1.Process = gatedProcess;
    auto a = attach(0, ZVIVS_SDK_RUN_NO_ORDER);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    auto f0 = frame(0), f1 = frame(1);
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &f0));
    ASSERT_TRUE(waitFor([] { return gate().entered.load() == 1; }));
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &f1));
    std::string row;
    EXPECT_TRUE(waitFor([&] { return !(row = skipRow()).empty(); }, 10000));
    EXPECT_NE(std::string::npos, row.find("|           0|           1|")) << row;
    EXPECT_EQ(1, gate().entered.load()) << "frame 1 waits while frame 0 holds the handle";
    EXPECT_EQ(1, algCounters(1).run) << "frame 1 is not scheduled behind the busy handle";
    openGate();
    EXPECT_TRUE(waitFor([] { return outLog().total.load() == 2; }));
    EXPECT_EQ(ranBy(1), (std::vector<uint32_t>{0, 1}));
}

namespace {

// The received, invalid and bypassed frames of the "pl data" row of the link whose name ends
// with `suffix`; empty without such a link.
std::vector<int> linkRow(const std::string& suffix) {
    kvpos::LogCapture log;
    run({"pl", "data"});
    const std::string text = std::regex_replace(log.text(), std::regex("\033\\[[0-9;]*m"), "");
    std::smatch m;
    const std::regex row("Link:\\S*" + suffix +
                         " [^\\n]*\\n[^\\n]*Consume\\|\\n[^\\n]*\\n[^|\\n]*\\|\\s*(\\d+)\\|\\s*("
                         "\\d+)\\|\\s*(\\d+)\\|");
    if (!std::regex_search(text, m, row)) return {};
    return {std::stoi(m[1].str()), std::stoi(m[2].str()), std::stoi(m[3].str())};
}

}  // namespace

// A link attached after the channel was added, asynchronous or synchronous, does not know the
// channel: its frames pass that link unprocessed, each counted as invalid and said, and still reach
// the end.
TEST_F(LinksTest, Proc_UnknownChannel_framesPassALinkThatDoesNotKnowTheirChannel) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord("uc"));
    auto d1 = desc(1), d2 = desc(2);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &a));
    auto d3 = desc(3);
    auto sync = attach(0, ZVIVS_SDK_RUN_INOUT_DIFF);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d3, &sync));
    putFrames(ops, {frame(0), frame(1), frame(2)});
    EXPECT_EQ(ranBy(1), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(ranBy(2), (std::vector<uint32_t>{}));
    EXPECT_EQ(ranBy(3), (std::vector<uint32_t>{}));
    EXPECT_TRUE(log.has("chnHandle 0x1000 could not found!!!"));
    EXPECT_EQ(linkRow("_alg_3"), (std::vector<int>{3, 3, 0}));
    EXPECT_TRUE(
        log.has("Wrong chn Handle 0x1000, No node found[0] LinkName Baselink[uc]_Single_alg_2"));
    EXPECT_EQ(linkRow("_alg_2"), (std::vector<int>{3, 3, 0}));
    EXPECT_EQ(linkRow("_alg_1"), (std::vector<int>{3, 0, 0}));
}
