// The work-suit library's channels of the analysis stack, on doubles of the services.
#include "app/business/face/WorkSuitCompareServer.h"
#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "app/business/worksuit/WorkSuitCompDB.h"
#include "app/business/worksuit/WorkSuitFeatureChannels.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

struct CompareLog {
    std::vector<std::pair<uint32_t, uint32_t>> executes;  // operation, group
    std::vector<FeatureDbScene> scenes;
    size_t loaded = 0;
};
CompareLog* g_log = nullptr;
bool g_versionFails = false;
FeatureDesc g_features[FEATURE_SUIT_PERSONS];
uint32_t g_count = 0;

int execute(WsCompare*, uint32_t op, uint32_t group, const void*, int32_t count) {
    g_log->executes.emplace_back(op, group);
    if (op == 0) g_log->loaded += static_cast<size_t>(count);
    return 0;
}
int scenes(WsCompare*, const void* s, uint32_t count) {
    const auto* r = static_cast<const FeatureDbScene*>(s);
    g_log->scenes.assign(r, r + count);
    return 0;
}
int version(FeatureAnalyser*, void* out) {
    if (g_versionFails) return -1;
    auto* v = static_cast<FeatureVersion*>(out);
    std::memset(v, 0, sizeof *v);
    v->featureLen = 3180;
    v->vendor = 7;
    v->version = 9;
    return 0;
}
int ok(FeatureAnalyser*) { return 0; }
int okScene(FeatureAnalyser*, const void*) { return 0; }
int extract(FeatureAnalyser*, const void*, void* out) {
    auto* o = static_cast<FeatureSuitOutput*>(out);
    o->features = g_features;
    o->pictures = nullptr;
    o->count = g_count;
    o->status = 0;
    return 0;
}

class WorkSuitChannels : public FaceLibraryTest {
protected:
    void SetUp() override {
        FaceLibraryTest::SetUp();
        g_log = &m_log;
        g_versionFails = false;
        m_analyserTable.start = ok;
        m_analyserTable.stop = ok;
        m_analyserTable.setScene = okScene;
        m_analyserTable.getFeatureVersion = version;
        m_analyserTable.processImageAndExtract = extract;
        m_compareTable.executeFeaturedb = execute;
        m_compareTable.setFeaturedbScene = scenes;
    }
    void TearDown() override {
        m_server.reset();
        m_suitDb.reset();
        m_suitOpt.reset();
        m_channel.reset();
        m_compare.reset();
        g_log = nullptr;
        FaceLibraryTest::TearDown();
    }
    CWorkSuitCompareServer& start() {
        if (!m_started) platform(parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5}})"));
        if (!m_channel) m_channel.reset(new CWorkSuitFeatureAnalyser(&m_analyserTable));
        if (!m_compare) m_compare.reset(new CWorkSuitFeatureCompare(&m_compareTable));
        if (!m_suitOpt) {
            m_suitOpt.reset(new CWorkSuitCompDBOpt);
            m_suitOpt->init();
            m_suitDb.reset(new CWorkSuitCompDBServer(m_suitOpt.get()));
        }
        CWorkSuitCompareServer::Deps deps;
        deps.dbServer = m_suitDb.get();
        deps.dbOpt = m_suitOpt.get();
        deps.analyser = [this] { return m_channel.get(); };
        deps.compare = [this] { return m_compare.get(); };
        deps.registerService = false;
        m_server.reset(new CWorkSuitCompareServer(deps));
        return *m_server;
    }
    CompareLog m_log;
    FeatureAnalyser m_analyserTable{};
    WsCompare m_compareTable{};
    std::unique_ptr<CWorkSuitFeatureAnalyser> m_channel;
    std::unique_ptr<CWorkSuitFeatureCompare> m_compare;
    std::unique_ptr<CWorkSuitCompDBOpt> m_suitOpt;
    std::unique_ptr<CWorkSuitCompDBServer> m_suitDb;
    std::unique_ptr<CWorkSuitCompareServer> m_server;
};

TEST_F(WorkSuitChannels, versionFallsBackToKeptDefaults) {
    g_versionFails = true;
    CWorkSuitFeatureAnalyser analyser(&m_analyserTable);
    Json::Value v;
    ASSERT_TRUE(analyser.getFeatureVersion(v));
    EXPECT_EQ("v3.1", v["Algorithm"].asString());
    g_versionFails = false;
    ASSERT_TRUE(analyser.getFeatureVersion(v));
    EXPECT_EQ(1024, v["FeatureSize"].asInt());
    CWorkSuitFeatureAnalyser fresh(&m_analyserTable);
    ASSERT_TRUE(fresh.getFeatureVersion(v));
    EXPECT_EQ("7|9", v["Algorithm"].asString());
    int flags = 0;
    fresh.verifyConfig(Json::Value(), flags);
    EXPECT_EQ(0, flags);
    EXPECT_TRUE(fresh.stop());
    ASSERT_TRUE(fresh.start());
    fresh.verifyConfig(Json::Value(), flags);
    EXPECT_EQ(0x20, flags);
}

TEST_F(WorkSuitChannels, cutoutCountFromTheChannelIsChecked) {
    CWorkSuitFeatureAnalyser analyser(&m_analyserTable);
    ImageInfo info{};
    info.sourceKind = 1;
    info.path = "/nowhere.jpg";
    ExtractResult result;
    g_count = 3;
    ASSERT_TRUE(analyser.processImageAndExtract(&info, &result));
    EXPECT_EQ(3u, result.features.size());
    EXPECT_EQ(nullptr, result.cutouts[0].data);  // no picture list: no cut-out bytes
    g_count = 1000;
    ASSERT_TRUE(analyser.processImageAndExtract(&info, &result));
    EXPECT_TRUE(result.features.empty());
    EXPECT_FALSE(analyser.processImageAndExtract(nullptr, &result));
}

TEST_F(WorkSuitChannels, storedFeaturesAndBindingsReachTheComparison) {
    platform(parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5}})"));
    m_suitOpt.reset(new CWorkSuitCompDBOpt);
    m_suitOpt->init();
    m_suitDb.reset(new CWorkSuitCompDBServer(m_suitOpt.get()));
    WorkSuitGroupInfo g{};
    std::snprintf(g.GroupName, sizeof g.GroupName, "suits");
    g.Channels = 1;
    g.Similarity = 60;
    uint64_t group = 0;
    ASSERT_TRUE(m_suitDb->insertGroupData(g, group));
    for (int i = 0; i < 3; ++i) {
        WorkSuitInfo s{};
        s.GroupId = group;
        uint64_t id = 0;
        ASSERT_TRUE(m_suitDb->insertWorkSuitData(s, id));
        WorkSuitFeatureInfo f{};
        f.ObjectId = id;
        f.ObjectGroupId = group;
        f.FeatureStat = 2;
        std::snprintf(f.Algorithm, sizeof f.Algorithm, "%s", i < 2 ? "7|9" : "old");
        uint64_t row = 0;
        ASSERT_TRUE(m_suitDb->insertFeatureData(f, row));
    }
    start();
    EXPECT_EQ(2u, m_log.loaded);  // the current model's valid features only
    ASSERT_EQ(1u, m_log.scenes.size());
    EXPECT_EQ(group, m_log.scenes[0].groupId);
    EXPECT_EQ(53, m_log.scenes[0].sceneType);
    EXPECT_EQ(60, m_log.scenes[0].similarity);
    Json::Value del;
    del["GroupID"] = std::to_string(group);
    ASSERT_TRUE(m_server->deleteGroup(del));
    EXPECT_EQ((std::pair<uint32_t, uint32_t>(2, static_cast<uint32_t>(group))), m_log.executes.back());
    EXPECT_EQ(0, m_log.scenes[0].enable);
}

}  // namespace
}  // namespace facelib_test
