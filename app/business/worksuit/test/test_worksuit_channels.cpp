// The work-suit library's channels of the analysis stack, on doubles of the services.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/business/face/WorkSuitCompareServer.h"
#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "app/business/worksuit/WorkSuitCompDB.h"
#include "app/business/worksuit/WorkSuitFeatureChannels.h"
#include "app/config/PlatformComponents.h"
#include "platform/components/StandInPlatform.h"
#include "shared/base/LastError.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

struct CompareLog {
    std::vector<std::pair<uint32_t, uint32_t>> executes;  // operation, group
    std::vector<uint64_t> removed;                        // the ids of removals one by one
    std::vector<FeatureDbScene> scenes;
    size_t loaded = 0;
    std::vector<std::pair<uint64_t, std::string>> added;  // id and feature bytes of each add
    bool reservedSet = false;  // an added descriptor came with a reserved byte not zero
};
CompareLog* g_log = nullptr;
bool g_versionFails = false;
FeatureDesc g_features[FEATURE_SUIT_PERSONS];
uint32_t g_count = 0;

int executeFeatures(WsCompare*, uint32_t op, uint32_t group, const void* items, int32_t count) {
    g_log->executes.emplace_back(op, group);
    if (op == 2 && items != nullptr)
        for (int32_t i = 0; i < count; ++i)
            g_log->removed.push_back(static_cast<const FeatureDescriptor*>(items)[i].objectId);
    if (op == 0) g_log->loaded += static_cast<size_t>(count);
    if (op == 0 && items != nullptr)
        for (int32_t i = 0; i < count; ++i) {
            const auto& d = static_cast<const FeatureDescriptor*>(items)[i];
            for (uint8_t b : d.reserved) g_log->reservedSet = g_log->reservedSet || b != 0;
            g_log->added.emplace_back(
                d.objectId, d.feature == nullptr
                                ? std::string()
                                : std::string(reinterpret_cast<const char*>(d.feature), d.length));
        }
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
    v->zero = 0x0103;  // DbMaxSize 3, UsedFlag 1
    v->featureLen = 3180;
    v->vendor = 7;
    v->version = 9;
    return 0;
}
int ok(FeatureAnalyser*) {
    return 0;
}
int g_sceneType = -1;  // the scene type the extraction channel asked for last
int okScene(FeatureAnalyser*, const void* scene) {
    g_sceneType = static_cast<const FeatureAnalyseScene*>(scene)->type;
    return 0;
}
int extract(FeatureAnalyser*, const void*, void* out) {
    auto* o = static_cast<FeatureSuitOutput*>(out);
    o->features = g_features;
    o->pictures = nullptr;
    o->count = g_count;
    o->status = 0;
    return 0;
}

// A channel that answers what the case sets and counts what it is asked.
struct ChannelAnswers {
    int start = 0, stop = 0, extract = 0, execute = 0, scenes = 0;  // what each call returns
    int starts = 0, stops = 0;
    FeatureSuitRequest request{};  // the last extraction request
    uint32_t status = 0;           // the extraction's own error code
};
ChannelAnswers* g_answers = nullptr;
int answerStart(FeatureAnalyser*) {
    ++g_answers->starts;
    return g_answers->start;
}
int answerStop(FeatureAnalyser*) {
    ++g_answers->stops;
    return g_answers->stop;
}
int answerExtract(FeatureAnalyser*, const void* in, void* out) {
    g_answers->request = *static_cast<const FeatureSuitRequest*>(in);
    auto* o = static_cast<FeatureSuitOutput*>(out);
    o->count = 0;
    o->status = g_answers->status;
    return g_answers->extract;
}
int answerExecute(WsCompare*, uint32_t, uint32_t, const void*, int32_t) {
    return g_answers->execute;
}
int answerScenes(WsCompare*, const void*, uint32_t) {
    return g_answers->scenes;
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
        m_compareTable.executeFeaturedb = executeFeatures;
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
        deps.idlePause = 20;
        deps.idleRounds = m_idleRounds;
        m_server.reset(new CWorkSuitCompareServer(deps));
        return *m_server;
    }
    // A stored work suit of `group` at `path` with one extracted feature of `algorithm`; its id,
    // 0 when the database refused either row.
    uint64_t storeSuit(uint64_t group, const char* path, const char* algorithm) {
        WorkSuitInfo s{};
        s.GroupId = group;
        std::snprintf(s.ImagePath, sizeof s.ImagePath, "%s", path);
        uint64_t id = 0;
        if (!m_suitDb->insertWorkSuitData(s, id)) return 0;
        WorkSuitFeatureInfo f{};
        f.ObjectId = id;
        f.ObjectGroupId = group;
        f.FeatureStat = 2;
        std::snprintf(f.Algorithm, sizeof f.Algorithm, "%s", algorithm);
        uint64_t row = 0;
        return m_suitDb->insertFeatureData(f, row) ? id : 0;
    }
    // The work-suit store of five groups with one group "suits" (channel 1, similarity 60) in it.
    void storeSuitGroup(uint64_t* group) {
        platform(parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5}})"));
        m_suitOpt.reset(new CWorkSuitCompDBOpt);
        m_suitOpt->init();
        m_suitDb.reset(new CWorkSuitCompDBServer(m_suitOpt.get()));
        WorkSuitGroupInfo g{};
        std::snprintf(g.GroupName, sizeof g.GroupName, "suits");
        g.Channels = 1;
        g.Similarity = 60;
        ASSERT_TRUE(m_suitDb->insertGroupData(g, *group));
    }
    CompareLog m_log;
    unsigned m_idleRounds = 5;  // empty waits of the extraction before a run ends
    FeatureAnalyser m_analyserTable{};
    WsCompare m_compareTable{};
    std::unique_ptr<CWorkSuitFeatureAnalyser> m_channel;
    std::unique_ptr<CWorkSuitFeatureCompare> m_compare;
    std::unique_ptr<CWorkSuitCompDBOpt> m_suitOpt;
    std::unique_ptr<CWorkSuitCompDBServer> m_suitDb;
    std::unique_ptr<CWorkSuitCompareServer> m_server;
};

// The extraction channel is set to the work-suit scene when it is made.
TEST_F(WorkSuitChannels, theExtractionChannelAsksForTheWorkSuitScene) {
    g_sceneType = -1;
    start();
    EXPECT_EQ(53, g_sceneType);
}

// The feature channels sit on the channel that the last "OperateMonitor" entry names; 0 without
// one.
TEST_F(WorkSuitChannels, theLastOperateMonitorEntryNamesTheAnalyserChannel) {
    platform(parse(R"({"OperateMonitor": [{"FeatureAnalyserChannel": 1}, null,
                                          {"FeatureAnalyserChannel": 2}, {"Other": 5},
                                          {"FeatureAnalyserChannel": 3.5},
                                          {"FeatureAnalyserChannel": "4"}]})"));
    EXPECT_EQ(2, workSuitAnalyserChannel(false));
    EXPECT_EQ(2, workSuitAnalyserChannel(true));
    platform(parse("{}"));
    EXPECT_EQ(0, workSuitAnalyserChannel(false));
}

TEST_F(WorkSuitChannels, versionFallsBackToKeptDefaults) {
    g_versionFails = true;
    CWorkSuitFeatureAnalyser analyser(&m_analyserTable);
    Json::Value v;
    ASSERT_TRUE(analyser.getFeatureVersion(v));
    EXPECT_EQ(R"({"Algorithm":"v3.1","DbMaxSize":1024,"FeatureSize":1024,"UsedFlag":1})",
              compact(v));
    g_versionFails = false;
    ASSERT_TRUE(analyser.getFeatureVersion(v));
    EXPECT_EQ(1024, v["FeatureSize"].asInt());
    CWorkSuitFeatureAnalyser fresh(&m_analyserTable);
    ASSERT_TRUE(fresh.getFeatureVersion(v));
    EXPECT_EQ(R"({"Algorithm":"7|9","DbMaxSize":3,"FeatureSize":3180,"UsedFlag":1})", compact(v));
    int flags = 0;
    fresh.verifyConfig(Json::Value(), flags);
    EXPECT_EQ(0, flags);
    EXPECT_TRUE(fresh.stop());
    ASSERT_TRUE(fresh.start());
    fresh.verifyConfig(Json::Value(), flags);
    EXPECT_EQ(0x20, flags);
}

// Start and stop ask the channel only when the state changes, keep the state the channel
// answered, and while started the video analysis configurations are refused.
TEST_F(WorkSuitChannels, startAndStopFollowTheChannelAndHoldTheAnalysisConfiguration) {
    platform(parse("{}"));
    ChannelAnswers answers;
    g_answers = &answers;
    FeatureAnalyser table{};
    table.start = answerStart;
    table.stop = answerStop;
    table.setScene = okScene;
    CWorkSuitFeatureAnalyser analyser(&table);
    const char* const names[] = {"VideoAnalyseGlobal", "VideoAnalyseModule", "VideoAnalyseRule"};
    auto taken = [&](const Json::Value& value) {
        std::vector<bool> kept;
        for (const char* name : names) {
            kv::platform::pushConfig(name, value);
            std::shared_ptr<Json::Value> now;
            kept.push_back(Zorvan::Intelli::Platform::configMgr()->get(name, now) && now &&
                           *now == value);
        }
        return kept;
    };
    const std::vector<bool> all(3, true), none(3, false);

    EXPECT_TRUE(analyser.stop());  // never started: the channel is not asked
    EXPECT_EQ(0, answers.stops);
    answers.start = -1;
    EXPECT_FALSE(analyser.start());
    EXPECT_FALSE(analyser.started());
    EXPECT_EQ(all, taken(parse(R"({"v": 1})")));
    answers.start = 0;
    ASSERT_TRUE(analyser.start());
    EXPECT_TRUE(analyser.start());  // already started: not asked again
    EXPECT_EQ(2, answers.starts);
    EXPECT_EQ(none, taken(parse(R"({"v": 2})")));

    answers.stop = -1;
    EXPECT_FALSE(analyser.stop());
    EXPECT_TRUE(analyser.started());
    EXPECT_EQ(none, taken(parse(R"({"v": 3})")));
    answers.stop = 0;
    EXPECT_TRUE(analyser.stop());
    EXPECT_FALSE(analyser.started());
    EXPECT_EQ(2, answers.stops);
    EXPECT_EQ(all, taken(parse(R"({"v": 4})")));
    g_answers = nullptr;
}

// The extraction request carries the picture of the kind the caller names, and a channel that
// refuses the picture or a call without a result answers false.
TEST_F(WorkSuitChannels, theExtractionRequestCarriesThePictureOfItsKind) {
    ChannelAnswers answers;
    g_answers = &answers;
    FeatureAnalyser table{};
    table.processImageAndExtract = answerExtract;
    CWorkSuitFeatureAnalyser analyser(&table);
    const uint8_t bytes[] = {0xFF, 0xD8, 0xFF, 0xD9};
    ImageInfo info{};
    info.objectId = 77;
    info.path = "/suits/1.jpg";
    info.picture = bytes;
    info.length = 4;
    info.cutoutPolicy = 2;
    ExtractResult result;
    for (uint8_t kind : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(kind));
        info.sourceKind = kind;
        answers.status = 9;
        ASSERT_TRUE(analyser.processImageAndExtract(&info, &result));
        EXPECT_EQ(77u, answers.request.requestId);
        EXPECT_EQ(kind == 1 ? info.path : nullptr, answers.request.path);
        EXPECT_EQ(kind == 0 ? static_cast<const void*>(bytes) : nullptr, answers.request.picture);
        EXPECT_EQ(4u, answers.request.pictureLen);
        EXPECT_EQ(2, answers.request.smallPicture);
        EXPECT_EQ(9, result.errorCode);  // the channel's own code reaches the caller
    }
    answers.extract = 1;
    EXPECT_FALSE(analyser.processImageAndExtract(&info, &result));
    answers.extract = 0;
    EXPECT_FALSE(analyser.processImageAndExtract(&info, nullptr));

    WsCompare compareTable{};
    compareTable.executeFeaturedb = answerExecute;
    compareTable.setFeaturedbScene = answerScenes;
    CWorkSuitFeatureCompare compare(&compareTable);
    FeatureDbScene scene{};
    EXPECT_TRUE(compare.executeFeaturedb(2, 5, nullptr, 0));
    EXPECT_TRUE(compare.setFeaturedbScene(&scene, 1));
    for (int refused : {1, -1}) {
        answers.execute = answers.scenes = refused;
        EXPECT_FALSE(compare.executeFeaturedb(2, 5, nullptr, 0)) << refused;
        EXPECT_FALSE(compare.setFeaturedbScene(&scene, 1)) << refused;
    }
    g_answers = nullptr;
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

int refuseScene(FeatureAnalyser*, const void*) {
    return -1;
}

// The scene answer of the channel is the caller's, and a channel answering the most cut-outs a
// picture can have hands every one of them over.
TEST_F(WorkSuitChannels, aRefusedSceneIsFalseAndTheMostCutoutsAreKept) {
    FeatureAnalyser table = m_analyserTable;
    table.setScene = refuseScene;
    CWorkSuitFeatureAnalyser analyser(&table);
    EXPECT_FALSE(analyser.setScene(53));
    table.setScene = okScene;
    EXPECT_TRUE(analyser.setScene(53));

    ImageInfo info{};
    info.sourceKind = 1;
    info.path = "/nowhere.jpg";
    ExtractResult result;
    g_count = FEATURE_SUIT_PERSONS;
    ASSERT_TRUE(analyser.processImageAndExtract(&info, &result));
    EXPECT_EQ(static_cast<size_t>(FEATURE_SUIT_PERSONS), result.features.size());
    EXPECT_EQ(static_cast<size_t>(FEATURE_SUIT_PERSONS), result.cutouts.size());
    g_count = FEATURE_SUIT_PERSONS + 1;
    ASSERT_TRUE(analyser.processImageAndExtract(&info, &result));
    EXPECT_TRUE(result.features.empty());
    g_count = 0;
}

TEST_F(WorkSuitChannels, storedFeaturesAndBindingsReachTheComparison) {
    uint64_t group = 0;
    ASSERT_NO_FATAL_FAILURE(storeSuitGroup(&group));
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
    EXPECT_FALSE(m_log.reservedSet);
    ASSERT_EQ(1u, m_log.scenes.size());
    EXPECT_EQ(group, m_log.scenes[0].groupId);
    EXPECT_EQ(53, m_log.scenes[0].sceneType);
    EXPECT_EQ(60, m_log.scenes[0].similarity);
    Json::Value del;
    del["GroupID"] = std::to_string(group);
    ASSERT_TRUE(m_server->deleteGroup(del));
    EXPECT_EQ((std::pair<uint32_t, uint32_t>(2, static_cast<uint32_t>(group))),
              m_log.executes.back());
    EXPECT_EQ(0, m_log.scenes[0].enable);
}

// A deleted work suit leaves the comparison at once: one removal of its own id in its group; the
// other work suit of the group stays.
TEST_F(WorkSuitChannels, aDeletedWorkSuitLeavesTheComparison) {
    uint64_t group = 0;
    ASSERT_NO_FATAL_FAILURE(storeSuitGroup(&group));
    ASSERT_NE(0u, storeSuit(group, "", "7|9"));
    const uint64_t gone = storeSuit(group, "", "7|9");
    ASSERT_NE(0u, gone);
    start();
    m_log.executes.clear();
    m_log.removed.clear();
    Json::Value del, reply;
    del["UID"].append(std::to_string(gone));
    ASSERT_TRUE(m_server->deleteByUID(del, reply));
    EXPECT_EQ("[0]", compact(reply["ErrCode"]));
    ASSERT_EQ(1u, m_log.executes.size());
    EXPECT_EQ((std::pair<uint32_t, uint32_t>(2, static_cast<uint32_t>(group))), m_log.executes[0]);
    EXPECT_EQ(std::vector<uint64_t>{gone}, m_log.removed);
}

// A library filled to exactly its work-suit limit is loaded whole at start-up; a group listed
// again with the similarity it has tells the comparison nothing, and 100 is a similarity a group
// takes.
TEST_F(WorkSuitChannels, aFullLibraryLoadsWholeAndUnchangedSimilaritiesTellNothing) {
    platform(parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5, "WorkSuitNumber": 2}})"));
    m_suitOpt.reset(new CWorkSuitCompDBOpt);
    m_suitOpt->init();
    m_suitDb.reset(new CWorkSuitCompDBServer(m_suitOpt.get()));
    WorkSuitGroupInfo g{};
    std::snprintf(g.GroupName, sizeof g.GroupName, "suits");
    g.Channels = 1;
    g.Similarity = 60;
    uint64_t group = 0;
    ASSERT_TRUE(m_suitDb->insertGroupData(g, group));
    ASSERT_NE(0u, storeSuit(group, "/a.jpg", "7|9"));
    ASSERT_NE(0u, storeSuit(group, "/b.jpg", "7|9"));
    start();
    EXPECT_EQ(2u, m_log.loaded);

    m_log.scenes.clear();
    const std::string id = std::to_string(group);
    Json::Value set;
    set["Channel"] = 0;
    set["GroupList"] = parse("[{\"GroupID\": \"" + id + "\", \"Similarity\": 60}]");
    ASSERT_TRUE(m_server->setGroup(set));
    EXPECT_TRUE(m_log.scenes.empty());

    Json::Value p;
    p["Group"] = parse("{\"GroupID\": \"" + id + "\", \"Similarity\": 100}");
    ASSERT_TRUE(m_server->modifyGroup(p));
    ASSERT_EQ(1u, m_log.scenes.size());
    EXPECT_EQ(100, m_log.scenes[0].similarity);
    EXPECT_EQ(0, m_log.scenes[0].channel);
}

// A deleted group takes no more imports.
TEST_F(WorkSuitChannels, aDeletedGroupTakesNoImport) {
    platform(
        parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5, "ImportBigNumber": 3, "StorageSpace": 64,
                                             "PictureSize": 200}})"));
    CWorkSuitCompareServer& server = start();
    Json::Value p, created;
    p["Group"]["GroupName"] = "suits";
    ASSERT_TRUE(server.createGroup(p, created));
    const std::string group = created["GroupID"].asString();
    Json::Value del;
    del["GroupID"] = group;
    ASSERT_TRUE(server.deleteGroup(del));
    Json::Value token;
    ASSERT_TRUE(server.getAppendToken(token));
    Json::Value req, reply;
    req["Info"]["Token"] = token["Token"];
    req["Info"]["State"] = true;
    req["WorkSuit"][0]["GroupID"] = group;
    req["WorkSuit"][0]["SourceUID"] = "src";
    req["WorkSuit"][0]["SourceFileName"] = "f.jpg";
    Zorvan::Memory::CPacket pk(4);
    pk.setLength(0);
    pk.putBuffer("pict", 4);
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server.multiAppend(req, {pk}, reply));
    EXPECT_EQ(0x11340402, Zorvan::Infra::getLastError());
    ASSERT_TRUE(waitFor([&] { return server.workersIdle(); }));
}

// Every stored feature of a group is handed over at start-up with its own id and bytes, not just
// the first of a page.
TEST_F(WorkSuitChannels, everyStoredFeatureOfAGroupIsLoadedWithItsOwnBytes) {
    uint64_t group = 0;
    ASSERT_NO_FATAL_FAILURE(storeSuitGroup(&group));
    std::vector<std::pair<uint64_t, std::string>> stored;
    for (const std::string bytes : {"first", "second!", "3rd"}) {
        WorkSuitInfo s{};
        s.GroupId = group;
        uint64_t id = 0;
        ASSERT_TRUE(m_suitDb->insertWorkSuitData(s, id));
        Zorvan::Memory::CPacket pk(bytes.size());
        pk.setLength(0);
        pk.putBuffer(bytes.data(), bytes.size());
        WorkSuitFeatureInfo f{};
        f.ObjectId = id;
        f.ObjectGroupId = group;
        f.FeatureStat = 2;
        f.Feature = &pk;
        std::snprintf(f.Algorithm, sizeof f.Algorithm, "%s", "7|9");
        uint64_t row = 0;
        ASSERT_TRUE(m_suitDb->insertFeatureData(f, row));
        stored.emplace_back(id, bytes);
    }
    start();
    std::vector<std::pair<uint64_t, std::string>> added = m_log.added;
    std::sort(added.begin(), added.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, added);
}

TEST_F(WorkSuitChannels, channelSettingsReachTheComparisonInOneCall) {
    start();
    Json::Value p, reply;
    p["Group"] = parse(R"({"GroupName": "a", "Similarity": 70})");
    ASSERT_TRUE(m_server->createGroup(p, reply));
    const std::string a = reply["GroupID"].asString();
    p["Group"] = parse(R"({"GroupName": "b", "Similarity": 50})");
    ASSERT_TRUE(m_server->createGroup(p, reply));
    const std::string b = reply["GroupID"].asString();
    Json::Value set;
    set["Channel"] = 1;
    set["GroupList"] = parse("[{\"GroupID\": \"" + a + "\"}]");
    ASSERT_TRUE(m_server->setGroup(set));
    ASSERT_EQ(1u, m_log.scenes.size());
    EXPECT_EQ(1, m_log.scenes[0].channel);

    // On channel 0: "a" is bound anew and "b" too, in one call with both records.
    set["Channel"] = 0;
    set["GroupList"] = parse("[{\"GroupID\": \"" + a + "\"}, {\"GroupID\": \"" + b + "\"}]");
    ASSERT_TRUE(m_server->setGroup(set));
    ASSERT_EQ(2u, m_log.scenes.size());
    EXPECT_EQ(std::to_string(m_log.scenes[0].groupId), a);
    EXPECT_EQ(std::to_string(m_log.scenes[1].groupId), b);
    for (const FeatureDbScene& s : m_log.scenes) {
        EXPECT_EQ(1, s.enable);
        EXPECT_EQ(0, s.channel);
        EXPECT_EQ(53, s.sceneType);
    }

    // A new similarity of "a" through channel 0 holds on both of its channels; dropping "b"
    // from channel 0 disables it there, all in the same call.
    set["GroupList"] = parse("[{\"GroupID\": \"" + a + "\", \"Similarity\": 90}]");
    ASSERT_TRUE(m_server->setGroup(set));
    ASSERT_EQ(3u, m_log.scenes.size());
    const struct {
        const std::string& group;
        int channel, enable, similarity;
    } expected[] = {{a, 0, 1, 90}, {a, 1, 1, 90}, {b, 0, 0, 50}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::to_string(m_log.scenes[i].groupId), expected[i].group) << i;
        EXPECT_EQ(expected[i].channel, m_log.scenes[i].channel) << i;
        EXPECT_EQ(expected[i].enable, m_log.scenes[i].enable) << i;
        EXPECT_EQ(expected[i].similarity, m_log.scenes[i].similarity) << i;
    }

    // A new similarity through the group itself: one record per call, the last channel last.
    p = Json::Value();
    p["Group"] = parse("{\"GroupID\": \"" + a + "\", \"Similarity\": 40}");
    ASSERT_TRUE(m_server->modifyGroup(p));
    ASSERT_EQ(1u, m_log.scenes.size());
    EXPECT_EQ(1, m_log.scenes[0].channel);
    EXPECT_EQ(40, m_log.scenes[0].similarity);
}

}  // namespace
}  // namespace facelib_test

namespace facelib_test {
namespace {

std::string g_cutout;
// The picture the extraction was last handed, written on the extraction thread.
std::mutex g_seenLock;
std::string g_seenPicture;
uint8_t g_vector[64];
FeaturePictureDesc g_pictures[FEATURE_SUIT_PERSONS];

int extractSuits(FeatureAnalyser*, const void* request, void* out) {
    const auto* in = static_cast<const FeatureSuitRequest*>(request);
    auto* o = static_cast<FeatureSuitOutput*>(out);
    *o = FeatureSuitOutput{};
    o->requestId = in->requestId;
    {
        std::lock_guard<std::mutex> lock(g_seenLock);
        g_seenPicture.clear();
        if (in->picture != nullptr)
            g_seenPicture.assign(reinterpret_cast<const char*>(in->picture), in->pictureLen);
    }
    // Three suits in one picture; a picture of 10 bytes or less has none.
    if (in->picture == nullptr || in->pictureLen <= 10) {
        o->status = -4;
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        g_features[i] = FeatureDesc{0, sizeof g_vector, g_vector};
        g_pictures[i] = FeaturePictureDesc{reinterpret_cast<const uint8_t*>(g_cutout.data()),
                                           static_cast<uint32_t>(g_cutout.size()),
                                           {}};
    }
    o->features = g_features;
    o->pictures = g_pictures;
    o->count = 3;
    return 0;
}

// A picture of exactly the size limit is queued; one byte more is refused with "ErrCode" 3, and so
// is a packet that holds no bytes at all.
TEST_F(WorkSuitChannels, aPictureOfExactlyTheLimitIsQueued) {
    platform(parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5, "ImportBigNumber": 3,
                                              "StorageSpace": 64, "PictureSize": 200}})"));
    g_cutout = jpeg(32, 48, 4);
    m_analyserTable.processImageAndExtract = extractSuits;
    CWorkSuitCompareServer& server = start();
    Json::Value created, p;
    p["Group"]["GroupName"] = "suits";
    ASSERT_TRUE(server.createGroup(p, created));
    Json::Value req;
    for (int i = 0; i < 3; ++i) {
        Json::Value suit;
        suit["GroupID"] = created["GroupID"].asString();
        suit["SourceUID"] = "src" + std::to_string(i);
        suit["SourceFileName"] = "f" + std::to_string(i) + ".jpg";
        req["WorkSuit"].append(suit);
    }
    std::string exact = jpeg(96, 96, 1), over = exact;
    exact.resize(200 * 1024, '\0');
    over.resize(200 * 1024 + 1, '\0');
    auto packet = [](const std::string& bytes) {
        Zorvan::Memory::CPacket pk(bytes.size());
        pk.setLength(0);
        pk.putBuffer(bytes.data(), bytes.size());
        return pk;
    };
    Zorvan::Memory::CPacket none(64);  // a buffer, but no picture in it
    none.setLength(0);
    ASSERT_TRUE(none.valid());
    Json::Value reply;
    ASSERT_TRUE(server.multiAppend(req, {packet(exact), packet(over), none}, reply));
    EXPECT_EQ("[0,3,3]", compact(reply["ErrCode"]));
    ASSERT_TRUE(waitFor([&] { return server.workersIdle(); }));

    // The same limit where the request handler cuts the pictures out of its binary data.
    const std::string bytes = exact + over;
    Json::Value request;
    request["params"] = req;
    Json::Value& suits = request["params"]["WorkSuit"];
    suits.resize(2);  // the picture at the limit and the one past it
    for (Json::ArrayIndex i = 0; i < 2; ++i) suits[i]["SourceUID"] = "relayed" + std::to_string(i);
    suits[0]["Image"]["Offset"] = 0u;
    suits[0]["Image"]["Length"] = static_cast<Json::UInt>(exact.size());
    suits[1]["Image"]["Offset"] = static_cast<Json::UInt>(exact.size());
    suits[1]["Image"]["Length"] = static_cast<Json::UInt>(over.size());
    const BPTool::CBinaryData data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    BPTool::CBinaryData replyData;
    reply = Json::Value();
    ASSERT_TRUE(server.workSuitCompareServerFunc(0, "WorkSuitCompareServer", "multiAppend", request,
                                                 data, reply, replyData));
    EXPECT_EQ("[0,3]", compact(reply["ErrCode"]));
    ASSERT_TRUE(waitFor([&] { return server.workersIdle(); }));
}

// A refused element refuses the whole batch before anything is queued, the elements before it
// answered 0; an empty list is accepted; of "PicFlag" only the low byte skips the import; and a
// batch that says it is the last ends the run at once, the extraction waiting for no more.
TEST_F(WorkSuitChannels, refusedBatchesEmptyListsFlagsAndTheLastBatch) {
    platform(parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5, "StorageSpace": 64}})"));
    m_analyserTable.processImageAndExtract = extractSuits;
    g_cutout = jpeg(32, 48, 4);
    m_idleRounds = 1000000;  // only the last batch ends a run
    CWorkSuitCompareServer& server = start();
    Json::Value created, p;
    p["Group"]["GroupName"] = "suits";
    ASSERT_TRUE(server.createGroup(p, created));
    const std::string picture = jpeg(96, 96, 1);
    Zorvan::Memory::CPacket pk(picture.size());
    pk.setLength(0);
    pk.putBuffer(picture.data(), picture.size());
    auto suit = [&](const std::string& source) {
        Json::Value s;
        s["GroupID"] = created["GroupID"];
        s["SourceUID"] = source;
        return s;
    };
    Json::Value req, reply;
    req["WorkSuit"].append(suit("a"));
    req["WorkSuit"].append(suit(std::string(64, 'u')));  // a source UID of 64 characters
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server.multiAppend(req, {pk, pk}, reply));
    EXPECT_EQ(0x1134040B, Zorvan::Infra::getLastError());
    EXPECT_EQ("[0]", compact(reply["ErrCode"]));
    EXPECT_TRUE(server.workersIdle());

    Json::Value notList;
    notList["WorkSuit"] = "suit";
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server.multiAppend(notList, {}, reply));
    EXPECT_EQ(0x1134040B, Zorvan::Infra::getLastError());

    Json::Value empty;
    empty["WorkSuit"] = Json::Value(Json::arrayValue);
    EXPECT_TRUE(server.multiAppend(empty, {}, reply));

    Json::Value flagged;
    flagged["WorkSuit"].append(suit("b"));
    flagged["Info"]["PicFlag"] = 256;
    flagged["Info"]["State"] = true;
    reply = Json::Value();
    ASSERT_TRUE(server.multiAppend(flagged, {pk}, reply));
    EXPECT_EQ("[0]", compact(reply["ErrCode"]));
    ASSERT_TRUE(waitFor([&] { return server.workersIdle(); }));
    WorkSuitInfo rows[4];
    std::memset(rows, 0, sizeof rows);
    EXPECT_EQ(3, m_suitDb->queryWorkSuitPage(WorkSuitWhere(), 4, 0, rows, 4));
}

TEST_F(WorkSuitChannels, importCutsOutStoresAndReports) {
    platform(
        parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5, "ImportBigNumber": 3, "StorageSpace": 64,
                                             "PictureSize": 200}})"),
        parse(R"({"VSP_PaaS": {"SN": "CAM-7"}})"));
    g_cutout = jpeg(32, 48, 4);
    for (size_t i = 0; i < sizeof g_vector; ++i) g_vector[i] = static_cast<uint8_t>(i);
    m_analyserTable.processImageAndExtract = extractSuits;
    CWorkSuitCompareServer& server = start();
    Json::Value created;
    Json::Value p;
    p["Group"]["GroupName"] = "suits";
    ASSERT_TRUE(server.createGroup(p, created));
    const std::string group = created["GroupID"].asString();
    Json::Value token;
    ASSERT_TRUE(server.getAppendToken(token));
    auto batch = [&](int n, const char* groupId) {
        Json::Value req;
        req["Info"]["Token"] = token["Token"];
        req["Info"]["State"] = true;
        for (int i = 0; i < n; ++i) {
            Json::Value suit;
            suit["GroupID"] = groupId;
            suit["SourceUID"] = "src" + std::to_string(i);
            suit["SourceFileName"] = "f" + std::to_string(i) + ".jpg";
            req["WorkSuit"].append(suit);
        }
        return req;
    };
    const std::string picture = jpeg(96, 96, 1);
    auto packet = [](const std::string& bytes) {
        Zorvan::Memory::CPacket pk(bytes.size());
        pk.setLength(0);
        pk.putBuffer(bytes.data(), bytes.size());
        return pk;
    };
    Json::Value reply;
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server.multiAppend(batch(4, group.c_str()), {}, reply));
    EXPECT_EQ(0x11340407, Zorvan::Infra::getLastError());
    Json::Value unknown = batch(3, group.c_str());
    unknown["WorkSuit"][2]["GroupID"] = "77";
    EXPECT_FALSE(
        server.multiAppend(unknown, {packet(picture), packet(picture), packet(picture)}, reply));
    EXPECT_EQ(0x11340402, Zorvan::Infra::getLastError());
    Json::Value flagged = batch(1, group.c_str());
    flagged["Info"]["PicFlag"] = 1;
    EXPECT_TRUE(server.multiAppend(flagged, {packet(picture)}, reply));
    EXPECT_TRUE(m_server->workersIdle());
    // One picture that gives no suit (the run goes on after it), one over the limit, one with
    // three suits.
    std::string big = picture;
    big.resize(200 * 1024 + 1, '\0');
    reply = Json::Value();
    ASSERT_TRUE(server.multiAppend(batch(3, group.c_str()),
                                   {packet("tiny"), packet(big), packet(picture)}, reply));
    EXPECT_EQ("[0,3,0]", compact(reply["ErrCode"]));
    ASSERT_TRUE(waitFor([&] { return server.workersIdle(); }));
    WorkSuitInfo rows[10];
    std::memset(rows, 0, sizeof rows);
    ASSERT_EQ(3, m_suitDb->queryWorkSuitPage(WorkSuitWhere(), 10, 0, rows, 10));
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ("src2", rows[i].SourceUID);
        EXPECT_EQ(2, rows[i].FeatureStat);
        EXPECT_STREQ("7|9", rows[i].Algorithm);
        EXPECT_EQ(g_cutout, readFile(rows[i].ImagePath));
    }
    EXPECT_EQ(3u, m_log.loaded);
    // The final report of the token.
    Json::Value report;
    for (const Json::Value& e : events())
        if (e.toStyledString().find("WorkSuitFeatureAbstract") != std::string::npos) report = e;
    ASSERT_FALSE(report.isNull());
    const Json::Value& info = report["doc"]["Event"][0]["Data"]["Infos"][0];
    EXPECT_EQ(token["Token"].asUInt(), info["Token"].asUInt());
    EXPECT_EQ("CAM-7", info["SN"].asString());  // the device's serial number
    EXPECT_EQ(1, info["SucceedCnt"].asInt());
    EXPECT_EQ(1, info["FailedCnt"].asInt());
    EXPECT_EQ("[6]", compact(info["Errcodes"]));
    EXPECT_EQ("[\"src0\"]", compact(info["FailedSourceUID"]));

    // Through the request handler: the binary data cut into its pictures, the one over the
    // limit refused alone (keeping its place, so the next picture stays with its work suit), a
    // slice beyond the data refusing the request.
    const std::string bytes = big + picture;
    Json::Value request;
    request["params"] = batch(2, group.c_str());
    Json::Value& suits = request["params"]["WorkSuit"];
    suits[0]["Image"]["Offset"] = 0u;
    suits[0]["Image"]["Length"] = static_cast<Json::UInt>(big.size());
    suits[1]["Image"]["Offset"] = static_cast<Json::UInt>(big.size());
    suits[1]["Image"]["Length"] = static_cast<Json::UInt>(picture.size());
    const auto call = [&](const Json::Value& r, Json::Value& out) {
        BPTool::CBinaryData data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        BPTool::CBinaryData replyData;
        return server.workSuitCompareServerFunc(0, "WorkSuitCompareServer", "multiAppend", r, data,
                                                out, replyData);
    };
    reply = Json::Value();
    ASSERT_TRUE(call(request, reply));
    EXPECT_EQ("[3,0]", compact(reply["ErrCode"]));
    ASSERT_TRUE(waitFor([&] { return server.workersIdle(); }));
    {
        std::lock_guard<std::mutex> lock(g_seenLock);
        EXPECT_EQ(picture, g_seenPicture);  // its slice of the data, byte for byte
    }
    suits[1]["Image"]["Length"] = static_cast<Json::UInt>(picture.size() + 1);
    reply = Json::Value();
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(call(request, reply));
    EXPECT_EQ(0x1134040B, Zorvan::Infra::getLastError());

    // A slice that starts after another picture: its own bytes, not the start of the data. An
    // empty slice at the very end lies within the data: only its work suit is refused.
    const std::string shifted = jpeg(64, 64, 2) + picture;
    const Json::UInt lead = static_cast<Json::UInt>(shifted.size() - picture.size());
    Json::Value one;
    one["params"] = batch(2, group.c_str());
    one["params"]["WorkSuit"][0]["Image"]["Offset"] = lead;
    one["params"]["WorkSuit"][0]["Image"]["Length"] = static_cast<Json::UInt>(picture.size());
    one["params"]["WorkSuit"][1]["Image"]["Offset"] = static_cast<Json::UInt>(shifted.size());
    one["params"]["WorkSuit"][1]["Image"]["Length"] = 0u;
    {
        std::lock_guard<std::mutex> lock(g_seenLock);
        g_seenPicture.clear();
    }
    const BPTool::CBinaryData shiftedData(reinterpret_cast<const uint8_t*>(shifted.data()),
                                          shifted.size());
    BPTool::CBinaryData replyData;
    reply = Json::Value();
    ASSERT_TRUE(server.workSuitCompareServerFunc(0, "WorkSuitCompareServer", "multiAppend", one,
                                                 shiftedData, reply, replyData));
    EXPECT_EQ("[0,3]", compact(reply["ErrCode"]));
    ASSERT_TRUE(waitFor([&] { return server.workersIdle(); }));
    std::lock_guard<std::mutex> lock(g_seenLock);
    EXPECT_EQ(picture, g_seenPicture);
}

// An extraction that holds its picture until the test lets it go, so that a run stays open.
std::mutex g_holdLock;
std::condition_variable g_holdChanged;
bool g_holding = false, g_released = false;

int extractHeld(FeatureAnalyser*, const void* request, void* out) {
    auto* o = static_cast<FeatureSuitOutput*>(out);
    *o = FeatureSuitOutput{};
    o->requestId = static_cast<const FeatureSuitRequest*>(request)->requestId;
    o->status = -4;  // no suit in the picture
    std::unique_lock<std::mutex> lock(g_holdLock);
    g_holding = true;
    g_holdChanged.notify_all();
    g_holdChanged.wait_for(lock, std::chrono::seconds(20), [] { return g_released; });
    return 0;
}

// While a run is open, a batch of another token is refused and one of the run's token joins it;
// markup in the work suits refuses a batch whatever its token.
TEST_F(WorkSuitChannels, anOpenRunTakesOnlyItsOwnTokenAndNoMarkup) {
    platform(parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5, "StorageSpace": 64}})"));
    g_holding = g_released = false;
    m_analyserTable.processImageAndExtract = extractHeld;
    CWorkSuitCompareServer& server = start();
    struct Release {
        ~Release() {
            std::lock_guard<std::mutex> lock(g_holdLock);
            g_released = true;
            g_holdChanged.notify_all();
        }
    } release;
    Json::Value created, p;
    p["Group"]["GroupName"] = "suits";
    ASSERT_TRUE(server.createGroup(p, created));
    Json::Value token;
    ASSERT_TRUE(server.getAppendToken(token));
    const std::string picture = jpeg(96, 96, 1);
    Zorvan::Memory::CPacket pk(picture.size());
    pk.setLength(0);
    pk.putBuffer(picture.data(), picture.size());
    auto batch = [&](uint32_t t, const char* file) {
        Json::Value req;
        req["Info"]["Token"] = t;
        req["WorkSuit"][0]["GroupID"] = created["GroupID"];
        req["WorkSuit"][0]["SourceUID"] = file;
        req["WorkSuit"][0]["SourceFileName"] = file;
        return req;
    };
    const uint32_t t = token["Token"].asUInt();
    Json::Value reply;
    ASSERT_TRUE(server.multiAppend(batch(t, "a.jpg"), {pk}, reply));
    {
        std::unique_lock<std::mutex> lock(g_holdLock);
        ASSERT_TRUE(
            g_holdChanged.wait_for(lock, std::chrono::seconds(20), [] { return g_holding; }));
    }
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server.multiAppend(batch(t + 1, "b.jpg"), {pk}, reply));
    EXPECT_EQ(0x11340406, Zorvan::Infra::getLastError());
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server.multiAppend(batch(t, "<b>.jpg"), {pk}, reply));
    EXPECT_EQ(0x1134040B, Zorvan::Infra::getLastError());
    Json::Value last = batch(t, "c.jpg");
    last["Info"]["State"] = true;
    EXPECT_TRUE(server.multiAppend(last, {pk}, reply));
    {
        std::lock_guard<std::mutex> lock(g_holdLock);
        g_released = true;
        g_holdChanged.notify_all();
    }
    ASSERT_TRUE(waitFor([&] { return server.workersIdle(); }));
    Json::Value report;
    for (const Json::Value& e : events())
        if (e.toStyledString().find("WorkSuitFeatureAbstract") != std::string::npos) report = e;
    ASSERT_FALSE(report.isNull());
    const Json::Value& infos = report["doc"]["Event"][0]["Data"]["Infos"];
    ASSERT_EQ(1u, infos.size()) << compact(infos);
    EXPECT_EQ(t, infos[0]["Token"].asUInt());
    EXPECT_EQ("[\"a.jpg\",\"c.jpg\"]", compact(infos[0]["FailedSourceUID"]));
    EXPECT_EQ("NoSerial", infos[0]["SN"].asString());  // no "VSP_PaaS" configuration
}

// One last batch of work suits, each given by URL, appended to a new group "suits".
void appendByUrl(CWorkSuitCompareServer& server, const std::vector<std::string>& urls) {
    Json::Value created, p;
    p["Group"]["GroupName"] = "suits";
    ASSERT_TRUE(server.createGroup(p, created));
    Json::Value token;
    ASSERT_TRUE(server.getAppendToken(token));
    Json::Value req, reply;
    req["Info"]["Token"] = token["Token"];
    req["Info"]["State"] = true;
    for (const std::string& url : urls) {
        Json::Value suit;
        suit["GroupID"] = created["GroupID"];
        suit["SourceUID"] = url;
        suit["SourceFileName"] = url.substr(url.rfind('/') + 1);
        suit["Image"]["FilePath"] = url;
        req["WorkSuit"].append(suit);
    }
    ASSERT_TRUE(server.multiAppend(req, {}, reply));
}

std::vector<Json::Value> abstractReports(const std::vector<Json::Value>& events) {
    std::vector<Json::Value> out;
    for (const Json::Value& e : events)
        if (e.toStyledString().find("WorkSuitFeatureAbstract") != std::string::npos)
            out.push_back(e);
    return out;
}

TEST_F(WorkSuitChannels, downloadsOtherThanPlainHttpAreGivenUp) {
    platform(parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5, "StorageSpace": 64}})"));
    m_analyserTable.processImageAndExtract = extractSuits;
    CWorkSuitCompareServer& server = start();
    ASSERT_NO_FATAL_FAILURE(appendByUrl(
        server,
        {"https://127.0.0.1:1/a.jpg", "ftp://127.0.0.1:1/b.jpg", "http://127.0.0.1:1/c.jpg"}));
    ASSERT_TRUE(waitFor([&] { return server.workersIdle(); }));
    const std::vector<Json::Value> reports = abstractReports(events());
    ASSERT_EQ(1u, reports.size());
    const Json::Value& info = reports[0]["doc"]["Event"][0]["Data"]["Infos"][0];
    EXPECT_EQ("[11,11,10]", compact(info["Errcodes"]));
    EXPECT_EQ(R"(["a.jpg","b.jpg","c.jpg"])", compact(info["FailedSourceFileNames"]));
}

// A local HTTP server on 127.0.0.1 that holds its one answer (404) until released.
class HeldHttpServer {
public:
    HeldHttpServer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::listen(m_fd, 8);
        m_thread = std::thread([this] { run(); });
    }
    ~HeldHttpServer() {
        release();
        m_thread.join();
        ::close(m_fd);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    bool asked() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asked;
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

private:
    void run() {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_released && m_done) return;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_released) return;
                continue;
            }
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0) continue;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_asked = true;
            m_cv.wait_for(lock, std::chrono::seconds(20), [this] { return m_released; });
            m_done = true;
            lock.unlock();
            const std::string answer =
                "HTTP/1.1 404 X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_asked = false, m_released = false, m_done = false;
    std::thread m_thread;
};

// The extraction run of a last batch lasts while a picture of it is still being fetched: the one
// report of the run holds every work suit of the batch, the slow download's failure too.
TEST_F(WorkSuitChannels, aSlowDownloadIsInTheRunsOneReport) {
    platform(parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5, "StorageSpace": 64}})"));
    m_analyserTable.processImageAndExtract = extractSuits;
    CWorkSuitCompareServer& server = start();
    HeldHttpServer held;
    ASSERT_NO_FATAL_FAILURE(appendByUrl(server, {"https://127.0.0.1:1/a.jpg", held.url("/c.jpg")}));
    ASSERT_TRUE(waitFor([&] { return held.asked(); }));
    // While the download is held no run may end; a run that ended would have reported by now.
    EXPECT_FALSE(waitFor([&] { return !abstractReports(events()).empty(); }, 1500));
    held.release();
    ASSERT_TRUE(waitFor([&] { return server.workersIdle(); }));
    const std::vector<Json::Value> reports = abstractReports(events());
    ASSERT_EQ(1u, reports.size());
    const Json::Value& info = reports[0]["doc"]["Event"][0]["Data"]["Infos"][0];
    EXPECT_EQ("[11,10]", compact(info["Errcodes"]));
    EXPECT_EQ(R"(["a.jpg","c.jpg"])", compact(info["FailedSourceFileNames"]));
}

}  // namespace
}  // namespace facelib_test

namespace facelib_test {
namespace {

int extractStored(FeatureAnalyser*, const void* request, void* out) {
    const auto* in = static_cast<const FeatureSuitRequest*>(request);
    auto* o = static_cast<FeatureSuitOutput*>(out);
    *o = FeatureSuitOutput{};
    o->requestId = in->requestId;
    // A stored picture whose path names "broken" fails with -20.
    if (in->path == nullptr || std::strstr(in->path, "broken") != nullptr) {
        o->status = -20;
        return 0;
    }
    g_features[0] = FeatureDesc{0, sizeof g_vector, g_vector};
    o->features = g_features;
    o->count = 1;
    return 0;
}

TEST_F(WorkSuitChannels, groupReExtractionRenewsOldFeatures) {
    platform(parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5, "StorageSpace": 64}})"));
    m_analyserTable.processImageAndExtract = extractStored;
    CWorkSuitCompareServer& server = start();
    Json::Value created, p;
    p["Group"]["GroupName"] = "suits";
    ASSERT_TRUE(server.createGroup(p, created));
    const uint64_t group = std::stoull(created["GroupID"].asString());
    uint64_t broken = 0;
    for (const char* path :
         {"/mnt/appdata/WorkSuitData/pic/1/a.jpg", "/mnt/appdata/WorkSuitData/pic/1/broken.jpg"}) {
        broken = storeSuit(group, path, "old");
        ASSERT_NE(0u, broken);
    }
    // A second group with one old feature, run after the first.
    Json::Value second;
    p["Group"]["GroupName"] = "coats";
    ASSERT_TRUE(server.createGroup(p, second));
    const uint64_t other = std::stoull(second["GroupID"].asString());
    ASSERT_NE(0u, storeSuit(other, "/mnt/appdata/WorkSuitData/pic/2/c.jpg", "old"));
    Json::Value req, reply;
    req["GroupIDs"].append(created["GroupID"]);
    req["GroupIDs"].append("99");
    req["GroupIDs"].append(second["GroupID"]);
    ASSERT_TRUE(server.groupReAbstract(req, reply));
    ASSERT_TRUE(waitFor([&] { return server.workersIdle(); }));
    WorkSuitFeatureInfo features[4] = {};
    ASSERT_EQ(1, m_suitDb->queryFeaturePage(group, "7|9", 2, 4, 0, features, 4));
    ASSERT_EQ(1, m_suitDb->queryFeaturePage(other, "7|9", 2, 4, 0, features, 4));
    // The token's result comes with the first group; the later group tells each stored picture
    // as done.
    std::vector<Json::Value> reports, done;
    for (const Json::Value& e : events()) {
        const Json::Value& i = e["doc"]["Event"][0]["Data"]["Infos"][0];
        if (i.isMember("SucceedCnt")) reports.push_back(i);
        if (!i.isMember("SucceedCnt") && i["Process"].asInt() == 100) done.push_back(i);
    }
    ASSERT_EQ(1u, reports.size());
    const Json::Value& info = reports[0];
    EXPECT_EQ(reply["Token"].asUInt(), info["Token"].asUInt());
    EXPECT_TRUE(info["GroupID"].isUInt64());
    EXPECT_EQ(group, info["GroupID"].asUInt64());
    EXPECT_EQ(1, info["SucceedCnt"].asInt());
    EXPECT_EQ(1, info["FailedCnt"].asInt());
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(std::to_string(other), done[0]["GroupID"].asString());
    // The suit whose extraction failed leaves the comparison, by its own id; a renewed valid
    // feature replaces the one stored before.
    EXPECT_EQ(std::vector<uint64_t>{broken}, m_log.removed);
    const std::pair<uint32_t, uint32_t> replaced(1, static_cast<uint32_t>(other));
    EXPECT_EQ(1, std::count(m_log.executes.begin(), m_log.executes.end(), replaced));
    Json::Value none;
    none["GroupIDs"].append("99");
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server.groupReAbstract(none, reply));
    EXPECT_EQ(0x1134040A, Zorvan::Infra::getLastError());
    // At most eight group IDs: eight unknown ones leave nothing to do, nine are refused.
    for (const unsigned count : {8u, 9u}) {
        Json::Value many;
        for (unsigned i = 0; i < count; ++i) many["GroupIDs"].append(std::to_string(90 + i));
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(server.groupReAbstract(many, reply)) << count;
        EXPECT_EQ(count == 8 ? 0x1134040A : 0x1134040B, Zorvan::Infra::getLastError()) << count;
    }
}

// Single re-extraction takes only the named work suits whose feature is not a valid one of the
// current model, and refuses a request that leaves nothing to do.
TEST_F(WorkSuitChannels, reExtractionOfNamedSuitsSkipsCurrentFeatures) {
    platform(parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5, "StorageSpace": 64}})"));
    m_analyserTable.processImageAndExtract = extractStored;
    CWorkSuitCompareServer& server = start();
    Json::Value created, p;
    p["Group"]["GroupName"] = "suits";
    ASSERT_TRUE(server.createGroup(p, created));
    const uint64_t group = std::stoull(created["GroupID"].asString());
    auto stored = [&](const char* algorithm) {
        const uint64_t id = storeSuit(group, "/mnt/appdata/WorkSuitData/pic/1/a.jpg", algorithm);
        EXPECT_NE(0u, id);
        return std::to_string(id);
    };
    const std::string current = stored("7|9"), old = stored("old");
    const struct {
        const char* what;
        Json::Value suits;
        bool result;
        int error;
    } cases[] = {
        {"no list", Json::Value("x"), false, 0x1134040B},
        {"an empty list", Json::Value(Json::arrayValue), true, 0},
        {"a current feature only", parse("[{\"UID\": \"" + current + "\"}]"), false, 0x1134040A},
        {"an unknown suit", parse(R"([{"UID": "999"}])"), false, 0x1134040A},
        {"an old and a current feature",
         parse("[{\"UID\": \"" + old + "\"}, {\"UID\": \"" + current + "\"}]"), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value req;
        req["WorkSuit"] = c.suits;
        req["Token"] = 12;
        Zorvan::Infra::setLastError(0);
        EXPECT_EQ(c.result, server.reAbstract(req));
        EXPECT_EQ(c.error, Zorvan::Infra::getLastError());
        ASSERT_TRUE(waitFor([&] { return server.workersIdle(); }));
    }
    WorkSuitFeatureInfo features[4] = {};
    EXPECT_EQ(2, m_suitDb->queryFeaturePage(group, "7|9", 2, 4, 0, features, 4));
    // The run's result: the one suit it took, extracted.
    Json::Value report;
    for (const Json::Value& e : events())
        if (e.toStyledString().find("SucceedCnt") != std::string::npos) report = e;
    const Json::Value& info = report["doc"]["Event"][0]["Data"]["Infos"][0];
    EXPECT_EQ(12u, info["Token"].asUInt());
    EXPECT_EQ(1, info["SucceedCnt"].asInt());
    EXPECT_EQ(0, info["FailedCnt"].asInt());
}

}  // namespace
}  // namespace facelib_test
