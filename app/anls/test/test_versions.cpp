// The algorithm configuration files and the version comparison, on files in the test's camera root.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/anls/AlgVersions.h"
#include "app/anls/AnalyseManager.h"
#include "app/anls/test/AnlsTestSupport.h"

namespace anlstest {
namespace {

class Anls_Versions : public ::testing::Test {
protected:
    void files(const std::string& fw, const std::string& data) {
        if (!fw.empty()) writeFile(m_root.path() + ANLS_ALG_CFG_FIRMWARE, fw);
        if (!data.empty()) writeFile(m_root.path() + ANLS_ALG_CFG_DATA, data);
    }
    kv::test::ScopedCameraRoot m_root;
    LogRecorder m_log;
};

std::string config(const std::string& scene, uint32_t api, const std::string& sdk, int dsp,
                   const std::string& solution = "IVS_V1.2.3.4.B.20240101.7") {
    return R"({"version": "1.0", "algPartition": [{"name": "alg", "flashAddr": 4096, "flashSize": 8192}],
      "algVersion": [{"name": "ivs", "apiVersion": 1, "sdkVersion": "x", "solution": "s", "md5sum": "m", "size": 1}],
      "algConfig": [{"scene": ")" +
           scene + R"(", "subScene": "", "pAlg": [{"class": "ivs", "path": "/a", "lib": "l",
        "cfg": "c", "model": "m", "version": {"name": "ivsAlg", "apiVersion": )" +
           std::to_string(api) + R"(, "sdkVersion": ")" + sdk + R"(", "solution": ")" + solution +
           R"(", "md5sum": "0", "size": 5,
        "dspVersion": )" +
           std::to_string(dsp) + "}}]}]}";
}

struct Result {
    int rc;
    VideoAnalyseVersion rec;
    VideoAnalyseVersionEx ext;
};

Result run(uint16_t scene) {
    Result r{};
    r.rec.ext = &r.ext;
    std::snprintf(r.rec.text, sizeof r.rec.text, "%s", "stale");
    uint32_t count = 1;
    r.rc = Analyse_getVersions(&scene, &r.rec, &count);
    return r;
}

TEST_F(Anls_Versions, comparisonTable) {
    const std::string normal = "videoAnalyseSceneNormal";
    struct Case {
        uint32_t fwApi, dataApi;
        std::string fwSdk, dataSdk;
        int fwDsp, dataDsp;
        uint8_t mismatch;
    } cases[] = {
        {0x02020000, 0x02030000, "sdk1", "sdk2", 1, 9, 1},  // same major: the sdk texts decide
        {0x02000000, 0x03000000, "a", "a", 4, 4, 1},        // different major API
        {0x02020000, 0x02030000, "a", "a", 4, 4, 0},        // only the major API must agree
        {0x02000000, 0x02000000, "a", "b", 4, 4, 1},        // different sdk texts
        {0x02000000, 0x02000000, "sdk1", "sdk2", 4, 4, 1},  // texts differing at their end
        {0x02000000, 0x02000000, "a", "a", 3, 4, 1},        // firmware dsp version below
        {0x02000000, 0x02000000, "a", "a", 4, 3, 0},        // firmware dsp version above
        {0x02000000, 0x02000000, "a", "a", 4, 4, 0},        // equal dsp versions match
    };
    for (const Case& c : cases) {
        files(config(normal, c.fwApi, c.fwSdk, c.fwDsp),
              config(normal, c.dataApi, c.dataSdk, c.dataDsp));
        Result r = run(0);
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.rec.mismatch, c.mismatch) << c.fwSdk << c.fwDsp;
        EXPECT_STREQ(r.rec.name, "ivsAlg");
        // The firmware's sdk version is handed over only once the major API versions agree.
        EXPECT_STREQ(r.ext.sdkVersion, (c.fwApi >> 24) == (c.dataApi >> 24) ? c.fwSdk.c_str() : "")
            << c.fwSdk << c.fwDsp;
    }
    // The version text against Python: "V%01d.%03d.%07d.%d.%c.%8d.%d" % (1, 2, 3, 4, 'B', 20240101,
    // 7)
    files(config(normal, 1, "a", 1), config(normal, 1, "a", 1));
    Result r = run(0);
    EXPECT_STREQ(r.rec.version, "V1.002.0000003.4.B.20240101.7");
    EXPECT_STREQ(r.ext.version, "V1.002.0000003.4.B.20240101.7");
    EXPECT_STREQ(r.ext.sdkVersion, "a");
    EXPECT_EQ(r.rec.major, 1u);
    EXPECT_EQ(r.rec.minor, 2u);
    EXPECT_EQ(r.rec.build, 7u);
    EXPECT_STREQ(r.rec.text, "") << "the second text is cleared";
    // A version text beyond 63 characters and a name beyond 31 are cut to their fields.
    {
        std::string fwText =
            config(normal, 1, "a", 1, "_V-2147483648.-2147483648.1.-2147483648.B.1.-2147483648");
        const std::string name = "an-algorithm-name-of-forty-characters-xx";
        fwText.replace(fwText.find("ivsAlg"), 6, name);
        files(fwText, config(normal, 1, "a", 1));
        r = run(0);
        const std::string full =
            "V-2147483648.-2147483648.0000001.-2147483648.B.       1.-2147483648";
        ASSERT_GT(full.size(), 63u);
        EXPECT_EQ(std::string(r.rec.version), full.substr(0, 63));
        EXPECT_EQ(std::string(r.ext.version), full.substr(0, 63));
        EXPECT_EQ(std::string(r.rec.name), name.substr(0, 31));
        EXPECT_EQ(r.rec.build, 2147483648u);
    }
    // Six fields after "_V" are no version: no numbers, no text.
    files(config(normal, 1, "a", 1, "IVS_V1.2.3.4.B.20240101"), config(normal, 1, "a", 1));
    r = run(0);
    EXPECT_EQ(r.rec.major, 0u);
    EXPECT_STREQ(r.rec.version, "");
    // A solution without "_V": no numbers.
    files(config(normal, 1, "a", 1, "IVS-1.2"), config(normal, 1, "a", 1));
    r = run(0);
    EXPECT_EQ(r.rec.major, 0u);
    EXPECT_STREQ(r.rec.version, "");
    // A scene neither file lists leaves its record alone.
    r = run(31);
    EXPECT_EQ(r.rc, 0);
    EXPECT_STREQ(r.rec.name, "");
    EXPECT_STREQ(r.rec.text, "stale");
}

// Every firmware scene of the name meets every data-partition scene of the name, and each pair
// compares its first algorithms only; a scene without algorithms takes part in no pair. One
// mismatching pair marks the record.
TEST_F(Anls_Versions, firstAlgorithmsOfEveryPairOfScenesAreCompared) {
    auto alg = [](const std::string& name, const std::string& sdk) {
        return R"({"version": {"name": ")" + name +
               R"(", "apiVersion": 33554432, "sdkVersion": ")" + sdk + R"(", "dspVersion": 4}})";
    };
    auto scene = [](const std::string& algs) {
        return algs.empty() ? std::string(R"({"scene": "videoAnalyseSceneNormal"})")
                            : R"({"scene": "videoAnalyseSceneNormal", "pAlg": [)" + algs + "]}";
    };
    auto file = [](const std::string& scenes) {
        return R"({"version": "1", "algPartition": [], "algVersion": [], "algConfig": [)" + scenes +
               "]}";
    };
    const std::string good = alg("first", "a");
    struct Case {
        const char* what;
        std::string fw, data;
        uint8_t mismatch;
    } cases[] = {
        {"later algorithms differ", scene(good + "," + alg("second", "z")),
         scene(good + "," + alg("other", "y")), 0},
        {"a second data scene differs", scene(good), scene(good) + "," + scene(alg("d", "b")), 1},
        {"a second firmware scene differs", scene(good) + "," + scene(alg("first", "c")),
         scene(good), 1},
        {"scenes without algorithms", scene("") + "," + scene(good), scene("") + "," + scene(good),
         0},
        {"a mismatching pair before a matching one", scene(alg("first", "c")) + "," + scene(good),
         scene(good), 1},
    };
    for (const Case& c : cases) {
        files(file(c.fw), file(c.data));
        Result r = run(0);
        ASSERT_EQ(r.rc, 0) << c.what;
        EXPECT_EQ(r.rec.mismatch, c.mismatch) << c.what;
        EXPECT_STREQ(r.rec.name, "first") << c.what;
    }
    // A match leaves the flag as the record had it.
    files(file(scene(good)), file(scene(good)));
    {
        uint16_t type = 0;
        VideoAnalyseVersion rec{};
        rec.mismatch = 1;
        uint32_t count = 1;
        ASSERT_EQ(Analyse_getVersions(&type, &rec, &count), 0);
        EXPECT_EQ(rec.mismatch, 1);
        EXPECT_STREQ(rec.name, "first");
    }
    // The data partition's file must be there as well as the firmware's.
    std::remove((m_root.path() + ANLS_ALG_CFG_DATA).c_str());
    m_log.clear();
    EXPECT_EQ(run(0).rc, -1);
    EXPECT_EQ(m_log.count("ANLS_readJsonFile failed! fopen /usr/data/algConfig failed!\n"), 1);
    EXPECT_EQ(m_log.count("Analyse_getVersions failed! readJsonFile ret=-1\n"), 1);
}

// Each requested scene type is looked up by its name and fills its own record, in the order asked.
TEST_F(Anls_Versions, eachSceneTypeFillsItsOwnRecord) {
    const std::pair<uint16_t, std::string> scenes[] = {
        {75, "videoAnalyseSceneAnatomyTemp"},    {68, "videoAnalyseSceneIntelliBarCode"},
        {37, "videoAnalyseSceneCrowdDistriMap"}, {31, "videoAnalyseSceneFaceAnalysis"},
        {29, "videoAnalyseSceneObjectDetect"},   {0, "videoAnalyseSceneNormal"},
    };
    std::string list;
    for (const auto& s : scenes) {
        if (!list.empty()) list += ", ";
        list += R"({"scene": ")" + s.second + R"(", "pAlg": [{"version": {"name": "alg)" +
                std::to_string(s.first) + R"(", "apiVersion": 1, "sdkVersion": "a"}}]})";
    }
    const std::string text =
        R"({"version": "1", "algPartition": [], "algVersion": [], "algConfig": [)" + list + "]}";
    files(text, text);
    const uint16_t asked[] = {0, 29, 31, 37, 68, 75, 5};
    VideoAnalyseVersion recs[7] = {};
    uint32_t count = 7;
    ASSERT_EQ(Analyse_getVersions(asked, recs, &count), 0);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(std::string(recs[i].name), "alg" + std::to_string(asked[i])) << asked[i];
    EXPECT_STREQ(recs[6].name, "");  // a type without a name of its own: "UNKNOWN", listed nowhere
}

TEST_F(Anls_Versions, refusedInputs) {
    uint16_t scene = 0;
    VideoAnalyseVersion rec{};
    uint32_t count = 0;
    EXPECT_EQ(Analyse_getVersions(nullptr, &rec, &count), -1);
    EXPECT_EQ(Analyse_getVersions(&scene, &rec, &count), -1);
    EXPECT_EQ(m_log.count("count is zero!\n"), 1);
    {
        // Each missing argument is refused before the files are read.
        files(config("videoAnalyseSceneNormal", 1, "a", 1),
              config("videoAnalyseSceneNormal", 1, "a", 1));
        uint32_t one = 1;
        m_log.clear();
        EXPECT_EQ(Analyse_getVersions(&scene, nullptr, &one), -1);
        EXPECT_EQ(Analyse_getVersions(&scene, &rec, nullptr), -1);
        EXPECT_EQ(m_log.count("Input Params is NULL!\n"), 2);
        EXPECT_EQ(m_log.count("Manager_getJson...\n"), 0);
        std::remove((m_root.path() + ANLS_ALG_CFG_FIRMWARE).c_str());
        std::remove((m_root.path() + ANLS_ALG_CFG_DATA).c_str());
    }
    count = 1;
    EXPECT_EQ(Analyse_getVersions(&scene, &rec, &count), -1);  // no files
    EXPECT_EQ(
        m_log.count("ANLS_readJsonFile failed! fopen /mnt/firmware/algCfg/algConfig failed!\n"), 1);
    // A file that is there but does not parse fails the call too.
    files("not json", config("videoAnalyseSceneNormal", 1, "a", 1));
    EXPECT_EQ(Analyse_getVersions(&scene, &rec, &count), -1);
    EXPECT_EQ(m_log.count("Analyse_getVersions failed! Manager_getJson ret=-1\n"), 1);
    // Missing members fail the parse; members of the wrong type read as absent.
    struct Case {
        std::string text;
        int rc;
        const char* log;
    } cases[] = {
        {R"({"algPartition": [], "algVersion": [], "algConfig": []})", -1,
         "find pJsonVersion error\n"},
        {R"({"version": "1", "algVersion": [], "algConfig": []})", -1, "find algPartition error\n"},
        {R"({"version": "1", "algPartition": [], "algConfig": []})", -1, "find algVersion error\n"},
        {R"({"version": "1", "algPartition": [], "algVersion": []})", -1, "find algConfig error\n"},
        {"not json", -1, "root error"},
        {"[1]", -1, "root error"},  // a document that is not an object
        {R"({"version": "1", "algPartition": [{"name": 5, "flashAddr": "x"}], "algVersion": [],
             "algConfig": [{"scene": "videoAnalyseSceneNormal", "pAlg": [{"version": {"apiVersion": "2",
               "dspVersion": 1e30}}, {"class": "no version"}]}]})",
         0, "Manager_getJson...OK\n"},
    };
    for (const Case& c : cases) {
        m_log.clear();
        ANLS_ALG_JSON json;
        EXPECT_EQ(Manager_getJson(c.text.c_str(), &json), c.rc) << c.log;
        EXPECT_EQ(m_log.count(c.log), 1) << c.log;
        if (c.rc == 0) {
            EXPECT_EQ(json.partitionNum, 1u);
            EXPECT_STREQ(json.partition[0].name, "");
            EXPECT_EQ(json.scenes[0].alg[0].version.apiVersion, 0u);
            EXPECT_EQ(json.scenes[0].alg[0].version.dspVersion, 0);
            ASSERT_EQ(json.scenes[0].algNum, 2u);
            EXPECT_STREQ(json.scenes[0].alg[1].cls, "no version");
            EXPECT_EQ(json.scenes[0].alg[1].version.dspVersion, 0);  // an empty version
            EXPECT_EQ(json.scenes[0].alg[1].version.apiVersion, 0u);
        } else {
            EXPECT_EQ(json.sceneNum, 0u);
            EXPECT_STREQ(json.version, "") << "a failed parse keeps nothing it read";
        }
    }
}

// Every value of the file reaches the parsed form, and arrays longer than its limits (4
// partitions, 8 packages, 16 scenes of 8 algorithms) are cut there.
TEST_F(Anls_Versions, parsedFormKeepsEveryValueWithinItsLimits) {
    auto list = [](int n, const std::string& item) {
        std::string s = "[";
        for (int i = 0; i < n; ++i) s += (i ? "," : "") + item;
        return s + "]";
    };
    const std::string version = R"({"name": "pkg", "apiVersion": 16909060, "sdkVersion": "sdk",
        "solution": "S_V1", "md5sum": "md5", "size": 77, "dspVersion": -3})";
    const std::string alg = R"({"class": "c", "path": "p", "lib": "l", "cfg": "g", "model": "m",
        "version": )" + version +
                            "}";
    const std::string text =
        R"({"version": "2.5", "algPartition": )" +
        list(5, R"({"name": "flash0", "flashAddr": 4096, "flashSize": 8192})") +
        R"(, "algVersion": )" + list(9, version) + R"(, "algConfig": )" +
        list(17, R"({"scene": "videoAnalyseSceneNormal", "subScene": "sub", "pAlg": )" +
                     list(9, alg) + "}") +
        "}";
    static ANLS_ALG_JSON json;
    ASSERT_EQ(Manager_getJson(text.c_str(), &json), 0);
    EXPECT_STREQ(json.version, "2.5");
    ASSERT_EQ(json.partitionNum, 4u);
    EXPECT_STREQ(json.partition[3].name, "flash0");
    EXPECT_EQ(json.partition[3].flashAddr, 4096u);
    EXPECT_EQ(json.partition[3].flashSize, 8192u);
    ASSERT_EQ(json.versionNum, 8u);
    ASSERT_EQ(json.sceneNum, 16u);
    ANLS_ALG_SCENE& sc = json.scenes[15];
    EXPECT_STREQ(sc.subScene, "sub");
    ASSERT_EQ(sc.algNum, 8u);
    const ANLS_ALG_ITEM& it = sc.alg[7];
    EXPECT_EQ(std::string(it.cls) + it.path + it.lib + it.cfg + it.model, "cplgm");
    for (const ANLS_ALG_VERSION* v : {&json.versions[7], &sc.alg[7].version}) {
        EXPECT_STREQ(v->name, "pkg");
        EXPECT_EQ(v->apiVersion, 16909060u);
        EXPECT_STREQ(v->sdkVersion, "sdk");
        EXPECT_STREQ(v->solution, "S_V1");
        EXPECT_STREQ(v->md5sum, "md5");
        EXPECT_EQ(v->size, 77u);
        EXPECT_EQ(v->dspVersion, -3);
    }
    EXPECT_EQ(ANLS_readJsonFile(nullptr, nullptr), -1);
}

TEST_F(Anls_Versions, fileSizeLimit) {
    static char buf[ANLS_JSON_FILE_MAX + 1];
    std::string exact(ANLS_JSON_FILE_MAX, ' ');
    exact.front() = '{';
    exact.back() = '}';
    writeFile(m_root.path() + "/f1", exact);
    ASSERT_EQ(ANLS_readJsonFile((m_root.path() + "/f1").c_str(), buf), 0);
    EXPECT_EQ(buf[ANLS_JSON_FILE_MAX], '\0');  // a full file still ends with a zero
    EXPECT_EQ(buf[ANLS_JSON_FILE_MAX - 1], '}');
    writeFile(m_root.path() + "/f2", exact + " ");
    EXPECT_EQ(ANLS_readJsonFile((m_root.path() + "/f2").c_str(), buf), -1);
    EXPECT_EQ(m_log.count("ANLS_readJsonFile failed! bufsize=65536 too small!\n"), 1);
    EXPECT_EQ(ANLS_readJsonFile(nullptr, buf), -1) << "no path is refused, not opened";
    // A shorter file read into the same buffer leaves nothing of the longer one behind it.
    ASSERT_EQ(ANLS_readJsonFile((m_root.path() + "/f1").c_str(), buf), 0);
    writeFile(m_root.path() + "/f3", "{}");
    ASSERT_EQ(ANLS_readJsonFile((m_root.path() + "/f3").c_str(), buf), 0);
    EXPECT_STREQ(buf, "{}");
    EXPECT_EQ(buf[ANLS_JSON_FILE_MAX - 1], '\0');
}

}  // namespace
}  // namespace anlstest
