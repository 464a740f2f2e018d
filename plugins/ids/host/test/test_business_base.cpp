// Default bodies of the business-operator interface and the pipeline version check.
#include <regex>

#include "plugins/common/os/zvivs_utils_mem.h"

#include "plugins/ids/host/test/HostTest.h"

namespace {

using namespace hosttest;

class Host_BusinessBase : public HostTest {};

TEST_F(Host_BusinessBase, defaultsAnswerNotSupported) {
    RecordingBusiness b;
    std::vector<zvai::BusinessOpOption> options;
    std::vector<zvai::BusinessOpActive> actives;
    std::vector<zvai::BusinessOpCtrl> ctrls;
    zvai::BusinessOpActive one;
    zvai::BusinessOpInput input;
    std::vector<zvai::BusinessOpInput> inputs;
    int data_rec = 0;
    const auto* data = reinterpret_cast<const zvivs_input_tag*>(&data_rec);
    const auto* pic = reinterpret_cast<const zvvis_pic_v2_tag*>(&data_rec);
    const std::vector<const zvivs_input_tag*> datas{data};
    const std::vector<const zvvis_pic_v2_tag*> pics{pic};
    // V2 forms: supported false, OK, the list left alone.
    const std::vector<std::pair<const char*, std::function<zvpipe::Status(bool&)>>> v2 = {
        {"CreateV2", [&](bool& s) { return b.CreateV2(nullptr, options, s); }},
        {"CheckInputV2", [&](bool& s) { return b.CheckInputV2(data, options, s); }},
        {"CheckInputV2", [&](bool& s) { return b.CheckInputV2(datas, options, s); }},
        {"CheckInputV2", [&](bool& s) { return b.CheckInputV2(pic, options, s); }},
        {"CheckInputV2", [&](bool& s) { return b.CheckInputV2(pics, options, s); }},
        {"PostCreateV2", [&](bool& s) { return b.PostCreateV2(one, options, s); }},
        {"DistributeCtrlV2", [&](bool& s) { return b.DistributeCtrlV2(5, nullptr, options, s); }},
    };
    for (const auto& c : v2) {
        bool supported = true;
        m_log.reset();  // one capture at a time: a dropped one removes the writer
        m_log = std::make_unique<zvpipe::test::LogCapture>(0x7f);  // TRACE on
        EXPECT_TRUE(c.second(supported).ok()) << c.first;
        EXPECT_FALSE(supported) << c.first;
        EXPECT_TRUE(m_log->Contains(std::string(c.first) + "  not supported!")) << c.first;
        m_log.reset();
        m_log = std::make_unique<zvpipe::test::LogCapture>(0x07);  // TRACE off: nothing logged
        supported = true;
        EXPECT_TRUE(c.second(supported).ok());
        EXPECT_FALSE(supported);
        EXPECT_EQ("", m_log->text()) << c.first;
    }
    EXPECT_TRUE(options.empty());
    // Follow-ups: OK, their names at TRACE; older forms: Unimplemented naming the operation.
    m_log.reset();
    m_log = std::make_unique<zvpipe::test::LogCapture>(0x7f);
    EXPECT_TRUE(b.PostCreate(one, ctrls).ok());
    EXPECT_TRUE(b.PostCreateList(actives, options).ok());
    EXPECT_TRUE(b.PostDestroy(one, options).ok());
    EXPECT_TRUE(b.PostDestroyList(actives, options).ok());
    for (const char* name : {"PostCreate ", "PostCreateList ", "PostDestroy ", "PostDestroyList "})
        EXPECT_TRUE(m_log->Contains(std::string(" ") + name + " not supported!")) << name;
    const std::vector<std::pair<const char*, zvpipe::Status>> v1 = {
        {"Create", b.Create(nullptr, actives)},
        {"CheckInput", b.CheckInput(data, actives)},
        {"CheckInput", b.CheckInput(datas, actives)},
        {"CheckInput", b.CheckInput(pic, actives)},
        {"CheckInput", b.CheckInput(pics, actives)},
        {"DistributeInput", b.DistributeInput(data, input)},
        {"DistributeInput", b.DistributeInput(datas, inputs)},
        {"DistributeInput", b.DistributeInput(pic, input)},
        {"DistributeInput", b.DistributeInput(pics, inputs)},
        {"DistributeCtrl", b.DistributeCtrl(1, nullptr, ctrls)},
    };
    for (const auto& c : v1) {
        EXPECT_EQ(zvpipe::kUnimplemented, c.second.code()) << c.first;
        EXPECT_EQ(0u, c.second.message().find(std::string("not supported! at ") + c.first + ":"))
            << c.second.message();
    }
    EXPECT_TRUE(actives.empty());
    EXPECT_TRUE(inputs.empty());
    EXPECT_EQ(nullptr, input.io);
    // The two callback getters a business class may leave alone install nothing.
    EXPECT_TRUE(b.GetOpApiCallbacks().empty());
    EXPECT_TRUE(b.GetPreProcessCallbacks().empty());
    EXPECT_EQ(0, b.SetContext(nullptr));
    EXPECT_EQ(-1, b.CallContext(nullptr));
}

// Every business operator has a memory handle of its own, tracked, that goes with the operator.
TEST_F(Host_BusinessBase, eachOperatorHasItsOwnTrackedMemoryHandle) {
    const auto handles = [] {
        uint32_t n = 0;
        ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
        std::vector<ZVIVS_SDK_Utils_MemStat> v(n);
        ZVIVS_SDK_Utils_Mem_GetDebugStats(v.data(), &n);
        v.resize(n);
        std::vector<ZVIVS_SDK_Utils_MemStat> ours;
        for (const auto& s : v)
            if (s.name && std::string(s.name) == "BusinessBase_Impl_mem") ours.push_back(s);
        return ours;
    };
    const size_t before = handles().size();
    {
        RecordingBusiness a, b;
        ASSERT_NE(nullptr, a.MemHandle());
        EXPECT_NE(a.MemHandle(), b.MemHandle());
        const auto ours = handles();
        ASSERT_EQ(before + 2, ours.size());
        for (const auto& s : ours) EXPECT_EQ(1u, s.track);
    }
    EXPECT_EQ(before, handles().size());
}

TEST_F(Host_BusinessBase, pipelineVersionCheckOnlyReports) {
    MakeInstance();
    struct Case {
        uint32_t version;
        bool match;
    } cases[] = {{0x09000000u, true},
                 {0x09ABCDEFu, true},
                 {0x08000000u, false},
                 {0x0A010203u, false},
                 {0x89000000u, false},  // the whole top byte is the major number
                 {0, false}};
    for (const Case& c : cases) {
        m_log.reset();
        m_log = std::make_unique<zvpipe::test::LogCapture>(0x7f);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(m_ai->CheckZvpipeVersionOfBusiness(c.version).ok());
        const std::string tables = testing::internal::GetCapturedStderr() + m_log->text();
        EXPECT_EQ(c.match, m_log->Contains("zvpipe version check success!"))
            << std::hex << c.version;
        EXPECT_EQ(!c.match, m_log->Contains("zvpipe version check failed!"))
            << std::hex << c.version;
        EXPECT_EQ(!c.match, tables.find("AlgCategory") != std::string::npos)
            << std::hex << c.version;
        // The fault table's layout: the category in 15 characters, the participant after "| ".
        EXPECT_EQ(!c.match, m_log->Contains("|zvpipe         | business")) << m_log->text();
        EXPECT_EQ(!c.match, m_log->Contains("|zvpipe         | zvai")) << m_log->text();
        if (!c.match) {  // separators as long as the header line
            std::smatch header, sep, business, zvai;
            const std::string text = m_log->text();
            // each row carries its side's major number: the declared one, and this pipeline's
            ASSERT_TRUE(
                std::regex_search(text, business, std::regex("\\| business +\\|([^|]*)\\|")));
            EXPECT_EQ(std::to_string(c.version >> 24),
                      std::regex_replace(business.str(1), std::regex(" +"), ""));
            ASSERT_TRUE(std::regex_search(text, zvai, std::regex("\\| zvai +\\|([^|]*)\\|")));
            EXPECT_EQ("9", std::regex_replace(zvai.str(1), std::regex(" +"), ""));
            ASSERT_TRUE(std::regex_search(text, header, std::regex("\\|AlgCategory[^\n]*\\|")));
            ASSERT_TRUE(std::regex_search(text, sep, std::regex("-{20,}")));
            EXPECT_EQ(header.length(0), sep.length(0)) << text;
        }
    }
}

}  // namespace
