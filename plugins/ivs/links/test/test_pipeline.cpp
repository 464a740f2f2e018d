// Pipeline reader, its heterogeneous section, the object-type map and the pipeline files of the
// tree.
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "plugins/ivs/links/test/links_test_util.h"
#include "plugins/ivs/links/zvivs_sdk_pipeline.h"

using namespace kvlinks;

namespace {

const std::map<std::string, uint32_t>& ids() {
    static const std::map<std::string, uint32_t> m = {
        {"A", 1},
        {"B", 2},
        {"C", 3},
        {"D", 4},
        {"FAR", 70},
        {"EDGE", 64},
        {"ZERO", 0},
        {"NULL_ALG_1", 21},
        {"NULL_ALG_2", 22},
        {"NULL_ALG_3", 23},
        {"ZVIVS_VDS_ALGID_OD_IVS_CNN", 4},
        {"ZVIVS_VDS_ALGID_OT_IVS_CNN", 5},
        {"ZVIVS_VDS_ALGID_OD_CNN_MOV", 6},
        {"ZVIVS_VDS_ALGID_MOTION_DETECTION", 7},
        {"ZVIVS_VDS_ALGID_TBA", 8},
    };
    return m;
}

int32_t getId(const char* name, uint32_t* id) {
    auto it = ids().find(name);
    if (it == ids().end()) return -1;
    *id = it->second;
    return 0;
}

int32_t initDesc(uint32_t id, zvivs_sdk_alg_desc_t* d) {
    zvivs_sdk_alg_desc_t t = desc(id);
    uint32_t res = d->resCount;
    memcpy(&d->resCount, &t.resCount, sizeof(*d) - offsetof(zvivs_sdk_alg_desc_t, resCount));
    if (res) d->resCount = res;
    return 0;
}

class Pipeline : public LinksTest {
protected:
    void SetUp() override {
        LinksTest::SetUp();
        make(initRecord("pl"));
        memset(m_link, 0, sizeof(m_link));
        memset(m_run, 0, sizeof(m_run));
        memset(m_parts, 0, sizeof(m_parts));
        m_partList = {0, m_parts, 4};
        m_info = {};
        m_info.pPipelineName = "VDS_Alert";
        m_info.Container = m_ops;
        m_info.InitAlgFunc = initDesc;
        m_info.GetAlgIDFunc = getId;
        m_info.AlgMsk = &m_mask;
        m_info.AlgMskExt = m_ext;
        m_info.linkCfg = m_link;
        m_info.runCfg = m_run;
        m_info.partList = &m_partList;
    }
    std::string file(const std::string& text, const char* name = "pl.json") {
        std::string path = m_root.path() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    int32_t build(const std::string& text) {
        return ZVIVS_SDK_CreatePipelineByCfg(file(text).c_str(), &m_info);
    }
    bool ready() {
        return m_ops->AddChannel(m_ops, record(reinterpret_cast<void*>(0x10), {{1, -1}})) == 0;
    }
    uint64_t m_mask = 0, m_ext[3] = {0, 0, 0};
    zvivs_sdk_alg_link_cfg_t m_link[256];
    zvivs_sdk_alg_run_cfg_t m_run[256];
    zvivs_sdk_alg_part_cfg_t m_parts[4];
    zvivs_sdk_alg_part_list_t m_partList;
    zvivs_sdk_pipeline_create_info_t m_info;
};

}  // namespace

TEST_F(Pipeline, Read_commentsAcceptedAndDepthsCountStagesFromTheEnd) {
    kvpos::LogCapture log;
    ASSERT_EQ(0, build(R"({ // a comment
        "pipeline": [{"pipelineName": "VDS_Alert", "alg": [
            {"algName": "A", "linkmode": 0, "skipFrames": 2, "maxObjNum": 50, "partModelPath": "/m/a"},
            /* beside A */ {"algName": "B", "linkmode": 1},
            {"algName": "D", "noAttach": 1},
            {"algName": "C", "linkmode": 0, "batchSize": 4, "minSize": 2, "instMode": 2,
             "skipFramesBegin": 3}]}]})"));
    EXPECT_EQ(3u, m_run[1].algDepth) << "four entries, one beside the first";
    EXPECT_EQ(3u, m_run[2].algDepth);
    EXPECT_EQ(2u, m_run[3].algDepth) << "noAttach does not lower the depth";
    EXPECT_EQ(2u, m_run[1].skipFrames);
    EXPECT_EQ(3u, m_run[3].skipFramesBegin) << "instance mode 2 is a whole instance too";
    EXPECT_EQ(50u, m_run[1].maxObjNum);
    EXPECT_STREQ("/m/a", m_run[1].partModelPath);
    EXPECT_EQ(4, m_link[3].maxBatch);
    EXPECT_EQ(2, m_link[3].minBatch);
    EXPECT_EQ(-1, m_link[1].cpuId);
    EXPECT_EQ(~0ull & ~(1ull << 1) & ~(1ull << 2) & ~(1ull << 3), m_mask)
        << "only attached ids are cleared";
    EXPECT_EQ(~0ull, m_ext[0]);
    EXPECT_TRUE(log.has("attach alg:03, resCount:1, linkmode:0"));
}

TEST_F(Pipeline, Read_threeEntriesGiveDepthsTwoTwoOne) {
    ASSERT_EQ(0, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
        {"algName": "A", "linkmode": 0}, {"algName": "B", "linkmode": 1}, {"algName": "C", "linkmode": 0}]}]})"));
    EXPECT_EQ(2u, m_run[1].algDepth);
    EXPECT_EQ(2u, m_run[2].algDepth);
    EXPECT_EQ(1u, m_run[3].algDepth);
    ASSERT_TRUE(ready());
}

// A first entry has no link before it: its link mode never lowers the depth.
TEST_F(Pipeline, Read_theFirstEntrysLinkModeDoesNotLowerTheDepth) {
    ASSERT_EQ(0, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
        {"algName": "A", "linkmode": 1}, {"algName": "C", "linkmode": 0}]}]})"));
    EXPECT_EQ(2u, m_run[1].algDepth);
    EXPECT_EQ(1u, m_run[3].algDepth);
}

// Without the extended mask the ids end at 63: id 64 is not attached and its bit nowhere.
TEST_F(Pipeline, Read_idSixtyFourNeedsTheExtendedMask) {
    kvpos::LogCapture log;
    m_info.AlgMskExt = nullptr;
    build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
        {"algName": "A"}, {"algName": "EDGE"}]}]})");
    EXPECT_TRUE(log.has("get algID(64) failed, with algName(EDGE)")) << log.text();
    EXPECT_EQ(~0ull & ~(1ull << 1), m_mask) << "only id 1 attached";
    ASSERT_EQ(0, ZVIVS_SDK_Container_DetachAll(m_ops));
    m_info.AlgMskExt = m_ext;
    ASSERT_EQ(0, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
        {"algName": "EDGE"}]}]})"));
    EXPECT_EQ(~0ull, m_mask) << "with it, id 64 is bit 0 of the first extended word";
    EXPECT_EQ(~0ull & ~1ull, m_ext[0]);
}

TEST_F(Pipeline, Read_absentBatchSizeKeepsTheLinkSettingsAndAnUnknownPrevNameGivesNoId) {
    m_link[1].maxBatch = 8;
    m_link[3].maxBatch = 5;
    ASSERT_EQ(0, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
        {"algName": "A", "instMode": 1, "prevAlgName": "NOPE"},
        {"algName": "B", "linkmode": 0, "batchSize": 0},
        {"algName": "C", "batchSize": 0}]}]})"));
    EXPECT_EQ(8, m_link[1].maxBatch) << "handed to the container and stored back";
    EXPECT_EQ(5, m_link[3].maxBatch) << "a batch size of 0 counts as absent";
    EXPECT_EQ(0, m_parts[0].batchSize) << "the part record takes the entry's own batch size";
    EXPECT_EQ(0, m_link[2].maxBatch) << "0 with nothing stored for the id";
    EXPECT_EQ(0, m_link[1].prevAlgId) << "an unknown previous name";
}

TEST_F(Pipeline, Read_secondPipelineOfTheNameIsBuiltWhenTheFirstAttachesNothing) {
    kvpos::LogCapture log;
    ASSERT_EQ(0, build(R"({"pipeline": [
        {"pipelineName": "VDS_Alert", "alg": [{"linkmode": 0}, {"algName": ""}, {"algName": "NOPE"}]},
        {"pipelineName": "VDS_Alert", "alg": [{"algName": "FAR"}, {"algName": "C"}]}]})"));
    EXPECT_TRUE(log.has("without algName"));
    EXPECT_TRUE(log.has("get algName failed"));
    EXPECT_TRUE(log.has("with algName(NOPE)"));
    EXPECT_EQ(~0ull & ~(1ull << 6), m_ext[0]) << "id 70: bit 6 of the first extended word";
    m_info.AlgMskExt = nullptr;
    m_info.pPipelineName = "Other";
    EXPECT_EQ(-1, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": []}]})"));
    EXPECT_TRUE(log.has("Get pipeline cfg failed"));
}

// The first pipeline of the name that attaches something ends the reading; an id of 0 is no
// algorithm; values an entry leaves out keep their defaults (or, for a PART record's function
// values, what the record held); a heterogeneous record is read only on the request word 1.
TEST_F(Pipeline, Read_theFirstBuiltPipelineEndsTheReadingAndAbsentValuesKeepTheirDefaults) {
    kvpos::LogCapture log;
    m_parts[0].funcType = 9;
    m_run[3].maxObjNum = 5;
    auto* h = new zvivs_sdk_heterogenous_cfg_t;
    memset(h, 0, sizeof(*h));
    h->request = 2;
    m_info.heteroCfg = h;
    ASSERT_EQ(0, build(R"({"pipeline": [
        {"pipelineName": "VDS_Alert", "alg": [{"algName": "ZERO"},
            {"algName": "A", "instMode": 1, "hardwareDevice": [[4, 1]]}, {"algName": "C"}],
         "heterogenous": [{"algBindDev": [{"algName": "A", "deviceType": 0, "deviceId": 0}]}]},
        {"pipelineName": "VDS_Alert", "alg": [{"algName": "B"}]}]})"));
    EXPECT_EQ(~0ull & ~(1ull << 1) & ~(1ull << 3), m_mask) << "B of the second is not attached";
    EXPECT_TRUE(log.has("get algID(0) failed, with algName(ZERO)"));
    ASSERT_EQ(1u, m_partList.count);
    EXPECT_EQ(9, m_parts[0].funcType) << "absent: left as it was";
    ASSERT_EQ(1, m_parts[0].deviceCount);
    EXPECT_EQ(1, m_parts[0].devices[0].valid);
    EXPECT_EQ(0u, m_run[3].maxObjNum) << "absent: 0";
    EXPECT_EQ(0u, h->cameraNum) << "request word 2: the section is not read";
    delete h;
    m_info.heteroCfg = nullptr;
}

TEST_F(Pipeline, Result_isTheStatusOfTheLastLookUpOrAttachment) {
    m_info.AlgMskExt = nullptr;
    struct {
        const char* algs;
        int32_t result;
    } cases[] = {
        {R"({"algName": "A"}, {"algName": "NOPE"})", -1},
        {R"({"algName": "NOPE"}, {"algName": "A"})", 0},
        {R"({"algName": "A"}, {"algName": "FAR"})", 0},
        {R"({"algName": "A"}, {"algName": "NOPE", "noAttach": 1})", -1},
    };
    for (auto& c : cases) {
        ASSERT_EQ(0, ZVIVS_SDK_Container_DetachAll(m_ops));
        EXPECT_EQ(c.result,
                  build(std::string(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [)") +
                        c.algs + "]}]}"))
            << c.algs;
        EXPECT_EQ(~0ull & ~(1ull << 1), m_mask) << c.algs << ": A is attached all the same";
    }
}

TEST_F(Pipeline, Attach_aRefusedAttachmentIsABrokenInvariantAndLeavesNoLinks) {
    kvpos::LogCapture log;
    zvivs_sdk_container_ops_t ops = *m_ops;
    zvivs_sdk_container_ops_t* real = m_ops;
    ASSERT_EQ(0,
              build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [{"algName": "A"}]}]})"));
    ASSERT_EQ(0, ZVIVS_SDK_Container_DetachAll(m_ops));
    // The first entry goes to the container; the second one is refused by it.
    static zvivs_sdk_container_ops_t* s_real;
    s_real = real;
    ops.AlgAttach = [](zvivs_sdk_container_ops_t*, const zvivs_sdk_alg_desc_t* d,
                       const zvivs_sdk_alg_attach_prm_t* prm) -> int32_t {
        if (d->algId == 1) return s_real->AlgAttach(s_real, d, prm);
        return -1;
    };
    m_info.Container = &ops;
    log.clear();
    EXPECT_EQ(-1, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
        {"algName": "A"}, {"algName": "C"}]}]})"));
    EXPECT_TRUE(log.has("[ZVIVS_IDS] ASSERT (attachPipeline|")) << log.text();
    EXPECT_FALSE(log.has("attach alg:03")) << "nothing is read past the refused entry";
    EXPECT_FALSE(ready()) << "the entry attached before it is detached again";
}

TEST_F(Pipeline, Read_missingFileAndVariableAreRefused) {
    kvpos::LogCapture log;
    unsetenv("IVS_PIPELINE_CFG_FILE");
    EXPECT_EQ(-1, ZVIVS_SDK_CreatePipelineByCfg(nullptr, &m_info));
    EXPECT_TRUE(log.has("Can't getenv:IVS_PIPELINE_CFG_FILE"));
    EXPECT_EQ(-1, ZVIVS_SDK_CreatePipelineByCfg("/no/such/file", &m_info));
    EXPECT_TRUE(log.has("Open cfg file failed"));
    EXPECT_EQ(-1, build("{ not json"));
    EXPECT_TRUE(log.has("is not a valid json file"));
    EXPECT_EQ(-1, build(R"({"other": 1})"));
    EXPECT_TRUE(log.has("No elements named pipeline"));
    EXPECT_EQ(-1, build(R"({"pipeline": []})"));
    EXPECT_TRUE(log.has("Find none pipeline nodes"));
    setenv(
        "IVS_PIPELINE_CFG_FILE",
        file(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [{"algName": "A"}]}]})").c_str(),
        1);
    EXPECT_EQ(0, ZVIVS_SDK_CreatePipelineByCfg(nullptr, &m_info));
    unsetenv("IVS_PIPELINE_CFG_FILE");
    EXPECT_EQ(-1, ZVIVS_SDK_CreatePipelineByCfg(nullptr, nullptr));
}

TEST_F(Pipeline, Refuse_valuesTheFrameworkCannotHonourDetachWhatWasAttached) {
    kvpos::LogCapture log;
    const char* head = R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [{"algName": "A"}, )";
    struct {
        const char* entry;
        const char* text;
    } cases[] = {
        {R"({"algName": "B", "linkmode": "1"})", "\"linkmode\" must be an integer"},
        {R"({"algName": "B", "cpuId": 99})", "cpuId(99) must be -1..15"},
        {R"({"algName": "B", "cpuId": 16})", "cpuId(16) must be -1..15"},
        {R"({"algName": "B", "cpuId": -2})", "cpuId(-2) must be -1..15"},
        {R"({"algName": "B", "linkmode": 2})", "linkmode(2) must be 0 or 1"},
        {R"({"algName": "B", "cpuId": 4294967296})", "out of the 32-bit range"},
        {R"({"algName": "B", "instMode": 1, "hardwareDevice": [[1,0],[1,1],[1,2],[1,0],[1,1],[1,2]]})",
         "at most 5"},
        {R"({"algName": "B", "resCount": 40})", "resCount(40) must be 0..32"},
        {R"({"algName": "B", "hardwareDevice": [[1]]})", "two-integer arrays"},
        {R"({"algName": 5})", "\"algName\" must be a string"},
        {R"({"algName": "B", "cpuId": 1e300})", "\"cpuId\" must be an integer"},
        {R"({"algName": "B", "skipFrames": -2147483649})", "out of the 32-bit range"},
        {R"({"algName": "B", "hardwareDevice": [[1, 4294967296]]})", "out of the 32-bit range"},
        {R"({"algName": "B", "hardwareDevice": [[1, 18446744073709551615]]})",
         "out of the 32-bit range"},
        {R"({"algName": "B", "hardwareDevice": [[1, "2"]]})",
         "\"hardwareDevice\" must be an integer"},
        {R"({"algName": "B", "hardwareDevice": {"a": 1}})", "\"hardwareDevice\" must be an array"},
    };
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    const std::string deepEntry = R"({"algName": "B", "minSize": )" + deep + "}";
    for (auto& c : cases) {
        log.clear();
        EXPECT_EQ(-2, build(std::string(head) + c.entry + "]}]}")) << c.entry;
        EXPECT_TRUE(log.has(c.text)) << c.entry << "\n" << log.text();
        EXPECT_FALSE(ready()) << "the container has no links left: " << c.entry;
    }
    log.clear();
    EXPECT_EQ(-2, build(std::string(head) + deepEntry + "]}]}")) << "a value nested 1000 deep";
    EXPECT_TRUE(log.has("\"minSize\" must be an integer")) << log.text();
    // A number beyond the double range or a document nested 1000 deep is not a pipeline file.
    for (const std::string& text :
         {std::string("1e999"), std::string(R"({"pipeline": [-1e999]})"), deep}) {
        log.clear();
        EXPECT_EQ(-1, build(text)) << text.substr(0, 40);
        EXPECT_TRUE(log.has("No elements named pipeline")) << log.text();
    }
}

// One link holds the result slots of at most 32 results: entries sharing a link fill them up to
// that count; one slot more refuses the file.
TEST_F(Pipeline, Refuse_oneLinkHoldsThirtyTwoResultSlots) {
    kvpos::LogCapture log;
    const struct {
        int second;
        int32_t result;
    } cases[] = {{16, 0}, {17, -2}};
    for (const auto& c : cases) {
        ASSERT_EQ(0, ZVIVS_SDK_Container_DetachAll(m_ops));
        log.clear();
        EXPECT_EQ(c.result, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
            {"algName": "A", "resCount": 16},
            {"algName": "B", "linkmode": 1, "resCount": )" +
                                  std::to_string(c.second) + "}]}]}"))
            << c.second;
        EXPECT_EQ(c.result != 0, log.has("needs more than 32 result slots on one link"))
            << log.text();
    }
}

TEST_F(Pipeline, Part_recordsFillUpToTheCallersArray) {
    kvpos::LogCapture log;
    m_partList.capacity = 1;
    m_parts[0].localFeat = 7;
    ASSERT_EQ(0, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
        {"algName": "A", "instMode": 1, "funcType": 3, "batchSize": 2, "partModelPath": "/p",
         "hardwareDevice": [[4, 1], [3, 2]]},
        {"algName": "B", "instMode": 1, "runmode": 2}]}]})"));
    ASSERT_EQ(1u, m_partList.count);
    EXPECT_EQ(1, m_parts[0].algId);
    EXPECT_EQ(3, m_parts[0].funcType);
    EXPECT_EQ(2, m_parts[0].batchSize);
    EXPECT_EQ(-1, m_parts[0].sceneType);
    EXPECT_EQ(-1, m_parts[0].imageType);
    EXPECT_EQ(-1, m_parts[0].subSceneType);
    EXPECT_EQ(7, m_parts[0].localFeat) << "absent: left as it was";
    EXPECT_EQ(2, m_parts[0].deviceCount);
    EXPECT_EQ(2, m_parts[0].devices[1].second);
    EXPECT_STREQ("/p", m_parts[0].partModelPath);
    EXPECT_TRUE(log.has("can't support PART instMode")) << "attached, but no part record";
    ASSERT_EQ(0, ZVIVS_SDK_Container_DetachAll(m_ops));
    ASSERT_EQ(0, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
        {"algName": "C", "instMode": 1}]}]})"))
        << "a new reading fills the list from its start";
    EXPECT_EQ(1u, m_partList.count);
    EXPECT_EQ(3, m_parts[0].algId);
    ASSERT_EQ(0, ZVIVS_SDK_Container_DetachAll(m_ops));
    log.clear();
    EXPECT_EQ(-2, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
        {"algName": "C", "instMode": 1}, {"algName": "D", "instMode": 1}]}]})"));
    EXPECT_TRUE(log.has("does not fit the caller's 1"));
}

// A PART record read again (the plug-in reads the file once more after a refused set-up) holds
// the devices of this reading only: they do not pile up past the record's five into the values
// behind them, nor does an entry without devices keep those of the entry read before.
TEST_F(Pipeline, Part_aRecordReadAgainHoldsTheDevicesOfThisReadingOnly) {
    const std::string twoDevices = R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
        {"algName": "A", "instMode": 1, "hardwareDevice": [[4, 1], [3, 2]]}]}]})";
    for (int reading = 0; reading < 4; ++reading) {
        SCOPED_TRACE(reading);
        ASSERT_EQ(0, ZVIVS_SDK_Container_DetachAll(m_ops));
        ASSERT_EQ(0, build(twoDevices));
        ASSERT_EQ(1u, m_partList.count);
        EXPECT_EQ(2, m_parts[0].deviceCount);
        EXPECT_EQ((std::vector<int32_t>{1, 3, 2}),
                  (std::vector<int32_t>{m_parts[0].devices[1].valid, m_parts[0].devices[1].first,
                                        m_parts[0].devices[1].second}));
        EXPECT_EQ(-1, m_parts[0].sceneType);
        EXPECT_EQ(-1, m_parts[0].subSceneType);
        EXPECT_EQ(1, m_parts[0].algDepth);
    }
    ASSERT_EQ(0, ZVIVS_SDK_Container_DetachAll(m_ops));
    ASSERT_EQ(0, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
        {"algName": "C", "instMode": 1}]}]})"));
    EXPECT_EQ(3, m_parts[0].algId);
    EXPECT_EQ(0, m_parts[0].deviceCount) << "C names no device";
    EXPECT_EQ(0, m_parts[0].devices[0].valid) << "the earlier reading's devices are gone";
    EXPECT_EQ(0, m_parts[0].devices[1].first);
}

// A PART entry of a caller that gave no part list, or a list without its array, is attached as
// any other and stores no record.
TEST_F(Pipeline, Part_withoutTheCallersListOrArrayTheEntryIsStillAttached) {
    zvivs_sdk_alg_part_list_t noArray = {0, nullptr, 4};
    for (zvivs_sdk_alg_part_list_t* list :
         {static_cast<zvivs_sdk_alg_part_list_t*>(nullptr), &noArray}) {
        SCOPED_TRACE(list ? "no array" : "no list");
        ASSERT_EQ(0, ZVIVS_SDK_Container_DetachAll(m_ops));
        m_info.partList = list;
        ASSERT_EQ(0, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [
            {"algName": "A", "instMode": 1, "hardwareDevice": [[4, 1]]}]}]})"));
        EXPECT_EQ(~0ull & ~(1ull << 1), m_mask);
        EXPECT_EQ(0u, noArray.count);
    }
    EXPECT_EQ(0u, m_partList.count);
    EXPECT_EQ(0, m_parts[0].algId);
}

TEST_F(Pipeline, Hetero_sectionBindsDevicesPerCamera) {
    kvpos::LogCapture log;
    auto* h = new zvivs_sdk_heterogenous_cfg_t;
    memset(h, 0, sizeof(*h));
    h->request = 1;
    m_info.heteroCfg = h;
    ASSERT_EQ(
        0,
        build(
            R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [{"algName": "A"}, {"algName": "C"}],
        "heterogenous": [
            {"algBindDev": [{"algName": "A", "deviceType": 1, "deviceId": 2}, {"algName": "C", "deviceType": 1, "deviceId": 3}]},
            {"algBindDev": [{"algName": "A", "deviceType": 9, "deviceId": 0}]},
            {"algBindDev": [{"algName": "C", "deviceType": 4, "deviceId": 1}, {"algName": "A"}]}]}]})"));
    EXPECT_EQ(2u, h->cameraNum) << "an element without valid bindings takes no slot";
    EXPECT_EQ(1u, h->cameras[0].binds[1].valid);
    EXPECT_EQ(0u, h->cameras[0].binds[3].valid) << "device id 3 of type 1 is refused";
    EXPECT_EQ(4u, h->cameras[1].binds[3].deviceType);
    // Each accepted binding counts once for its algorithm, at its type's range of ids.
    EXPECT_EQ(1u, h->devUse[1].counters[9]) << "type 1 id 2";
    EXPECT_EQ(1u, h->devUse[3].counters[2]) << "type 4 id 1";
    uint32_t usesOfC = 0;
    for (uint32_t n : h->devUse[3].counters) usesOfC += n;
    EXPECT_EQ(1u, usesOfC) << "its type 1 id 3 binding was refused and counts nowhere";
    EXPECT_EQ(~0ull & ~(1ull << 1) & ~(1ull << 3), h->commonMask[0]);
    EXPECT_TRUE(log.has("without algName or deviceType or deviceId"));
    EXPECT_FALSE(log.has("Have no heterogenous cfg!"));
    ASSERT_EQ(0, ZVIVS_SDK_Container_DetachAll(m_ops));
    ASSERT_EQ(0,
              build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [{"algName": "A"}]}]})"));
    EXPECT_TRUE(log.has("Have no heterogenous cfg!")) << "a pipeline without the section";
    EXPECT_EQ(2u, h->cameraNum) << "and the record keeps what it held";
    // Device types and the ids each takes: 0 any, 1 up to 2, 2 and 3 up to 3, 4 up to 1. A valid
    // pair counts in its own counter of the algorithm's record: type 0 first, then type 4's two,
    // type 3's four, type 1's three and type 2's four.
    const int32_t lastId[6] = {99, 2, 3, 3, 1, -1};
    const int32_t firstCounter[5] = {0, 7, 10, 3, 1};
    for (int32_t type = 0; type < 6; ++type)
        for (int32_t id = -1; id <= 4; ++id) {
            const bool valid = type == 0 || (id >= 0 && id <= lastId[type]);
            uint32_t before[14];
            memcpy(before, h->devUse[200].counters, sizeof(before));
            EXPECT_EQ(valid ? 0 : -1, ZVIVS_SDK_CheckHeterogenousDevice(type, id, 200, h))
                << "type " << type << " id " << id;
            for (int32_t k = 0; k < 14; ++k) {
                const bool counted = valid && k == firstCounter[type] + (type ? id : 0);
                EXPECT_EQ(before[k] + (counted ? 1u : 0u), h->devUse[200].counters[k])
                    << "type " << type << " id " << id << " counter " << k;
            }
        }
    EXPECT_EQ(0, ZVIVS_SDK_CheckHeterogenousDevice(0, 77, 1, h));
    // More cameras than the record holds: the first 256 are read.
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += std::string(i ? "," : "") +
                R"({"algBindDev": [{"algName": "A", "deviceType": 0, "deviceId": 0}]})";
    log.clear();
    ASSERT_EQ(0, ZVIVS_SDK_Container_DetachAll(m_ops));
    ASSERT_EQ(0, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [{"algName": "A"}],
        "heterogenous": [)" +
                       many + "]}]}"));
    EXPECT_EQ(256u, h->cameraNum);
    EXPECT_EQ(1u, h->cameras[255].binds[1].valid);
    EXPECT_TRUE(log.has("cameraNum(300) if outof range!"));
    // The section's reader answers 0 whatever it finds.
    for (const char* section : {"[]", R"([{"algBindDev": [{"algName": "NOPE", "deviceType": 0,
            "deviceId": 0}]}])"})
        EXPECT_EQ(0, ZVIVS_SDK_GetStaticHeterogenousCfg(nlohmann::json::parse(section), getId, h))
            << section;
    // A single camera is a camera count of one, and its mask is the common one.
    ASSERT_EQ(0, ZVIVS_SDK_Container_DetachAll(m_ops));
    ASSERT_EQ(0, build(R"({"pipeline": [{"pipelineName": "VDS_Alert", "alg": [{"algName": "A"}],
        "heterogenous": [{"algBindDev": [{"algName": "C", "deviceType": 2, "deviceId": 3}]}]}]})"));
    EXPECT_EQ(1u, h->cameraNum);
    EXPECT_EQ(~0ull & ~(1ull << 3), h->commonMask[0]);
    delete h;
}

TEST_F(Pipeline, ObjMap_mapsByAppTypePrefixAndRefusesBadKeysAndComments) {
    kvpos::LogCapture log;
    std::vector<int32_t> a2g(65536, 0), g2a(65536, 0);
    int32_t n = -1;
    std::string ok = file(R"({"ObjTypeMap": [
        {"Key": 1, "Type": "person", "Label": "p", "Alias": [{"AppType": "Other", "AppKey": 9, "AppLabel": "x"},
                                                              {"AppType": "IPC_A", "AppKey": 11, "AppLabel": "y"}]},
        {"Key": 70000, "Type": "t", "Label": "l", "Alias": [{"AppType": "IPC", "AppKey": 70000, "AppLabel": "z"}]},
        {"Key": 3, "Type": "t", "Label": "l", "Alias": [{"AppType": "IPC", "AppKey": -4, "AppLabel": "neg"}]},
        {"Key": 5, "Type": "t", "Label": "l", "Alias": [{"AppType": "IPC", "AppKey": 70001, "AppLabel": "big"}]},
        {"Key": 4, "Type": "t", "Label": "l", "Alias": []}]})",
                          "map.json");
    EXPECT_EQ(0, ZVIVS_SDK_ParseAppObjMapJson(ok.c_str(), a2g.data(), g2a.data(), &n, "IPC"));
    EXPECT_EQ(2, n) << "person and the equal keys above 65535, not a key above with another";
    EXPECT_EQ(1, a2g[11]);
    EXPECT_EQ(11, g2a[1]);
    EXPECT_EQ(0, a2g[9]);
    EXPECT_TRUE(log.has("must not be negative"));
    // The first alias of the type is the one taken; a map whose aliases all belong to other
    // types maps nothing and answers -2.
    std::string twice = file(R"({"ObjTypeMap": [{"Key": 2, "Type": "t", "Label": "l", "Alias": [
        {"AppType": "IPC", "AppKey": 21, "AppLabel": "a"}, {"AppType": "IPC", "AppKey": 22, "AppLabel": "b"}]}]})",
                             "twice.json");
    EXPECT_EQ(0, ZVIVS_SDK_ParseAppObjMapJson(twice.c_str(), a2g.data(), g2a.data(), &n, "IPC"));
    EXPECT_EQ(21, g2a[2]);
    EXPECT_EQ(0, a2g[22]);
    std::string others = file(R"({"ObjTypeMap": [{"Key": 2, "Type": "t", "Label": "l", "Alias": [
        {"AppType": "NVR", "AppKey": 21, "AppLabel": "a"}]}]})",
                              "others.json");
    n = -1;
    EXPECT_EQ(-2, ZVIVS_SDK_ParseAppObjMapJson(others.c_str(), a2g.data(), g2a.data(), &n, "IPC"));
    EXPECT_EQ(0, n);
    std::string commented = file("// no\n{\"ObjTypeMap\": []}", "c.json");
    EXPECT_EQ(-2,
              ZVIVS_SDK_ParseAppObjMapJson(commented.c_str(), a2g.data(), g2a.data(), &n, "IPC"));
    EXPECT_TRUE(log.has("is not a valid json file"));
    std::string wrong = file(R"({"ObjTypeMap": [{"Key": "1"}]})", "w.json");
    EXPECT_EQ(-2, ZVIVS_SDK_ParseAppObjMapJson(wrong.c_str(), a2g.data(), g2a.data(), &n, "IPC"));
    std::string none = file(R"({"Other": 1})", "n.json");
    EXPECT_EQ(-1, ZVIVS_SDK_ParseAppObjMapJson(none.c_str(), a2g.data(), g2a.data(), &n, "IPC"));
    EXPECT_EQ(-2, ZVIVS_SDK_ParseAppObjMapJson(nullptr, a2g.data(), g2a.data(), &n, "IPC"));
    EXPECT_EQ(-2, ZVIVS_SDK_ParseAppObjMapJson("/no/file", a2g.data(), g2a.data(), &n, "IPC"));
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    const std::string outside[] = {
        "1e999",
        R"({"ObjTypeMap": [{"Key": 66e666}]})",
        R"({"ObjTypeMap": [{"Key": 1e300, "Alias": [{"AppType": "IPC", "AppKey": 1}]}]})",
        R"({"ObjTypeMap": [{"Key": 1, "Alias": [{"AppType": "IPC", "AppKey": 4294967296}]}]})",
        R"({"ObjTypeMap": [{"Key": 1, "Alias": [{"AppType": "IPC", "AppKey": )" + deep + "}]}]}",
        R"({"ObjTypeMap": )" + deep + "}",
        deep,
    };
    for (const std::string& text : outside) {
        std::string path = file(text, "o.json");
        n = -1;
        EXPECT_NE(0, ZVIVS_SDK_ParseAppObjMapJson(path.c_str(), a2g.data(), g2a.data(), &n, "IPC"))
            << text.substr(0, 60);
        EXPECT_EQ(-1, n) << "nothing is counted from a refused file";
    }
}

TEST_F(Pipeline, TreeFiles_alertRoadAndNullPipelinesBuild) {
    // Configured paths are camera paths: the files are read from inside the camera root.
    std::string dir = m_root.path();
    for (const char* f : {"ivs_pipeline.json", "ivs_pipeline_null.json"}) {
        std::ifstream in(std::string(KV_IVS_CFG_DIR) + "/" + f);
        std::ofstream(dir + "/" + f) << in.rdbuf();
    }
    ASSERT_EQ(0, ZVIVS_SDK_CreatePipelineByCfg((dir + "/ivs_pipeline.json").c_str(), &m_info));
    EXPECT_EQ(4u, m_run[4].algDepth) << "detector and motion share the first of four stages";
    EXPECT_EQ(4u, m_run[7].algDepth);
    EXPECT_EQ(3u, m_run[6].algDepth);
    EXPECT_EQ(2u, m_run[5].algDepth);
    EXPECT_EQ(1u, m_run[8].algDepth);
    EXPECT_EQ(~0ull & ~0x1F0ull, m_mask);
    for (const char* name : {"Null_Serial", "Null_Parallel", "Null_Chain"}) {
        ASSERT_EQ(0, ZVIVS_SDK_Container_DetachAll(m_ops));
        m_info.pPipelineName = name;
        EXPECT_EQ(0,
                  ZVIVS_SDK_CreatePipelineByCfg((dir + "/ivs_pipeline_null.json").c_str(), &m_info))
            << name;
    }
}
