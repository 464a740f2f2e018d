// Groups, dispositions and person documents of the face library server, called directly.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "shared/base/LastError.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

class Groups : public FaceLibraryTest {
protected:
    std::string create(const char* name, const char* type = nullptr) {
        Json::Value g;
        g["GroupName"] = name;
        if (type != nullptr) g["GroupType"] = type;
        std::string id;
        EXPECT_TRUE(server().createGroup(g, id)) << name;
        return id;
    }
    Json::Value listed(const std::string& id) {
        Json::Value list;
        EXPECT_TRUE(server().findGroup(id, list));
        return list[0];
    }
};

// The capabilities follow the library's limits and the passer-by library's own setting.
TEST_F(Groups, capsAnswerTheLimitsAndThePasserbyDeletion) {
    for (bool noAutoDelete : {false, true}) {
        Json::Value product = defaultProduct();
        product["FaceRecognitionDB"]["GroupNumber"] = 8;
        product["FaceRecognitionDB"]["PersonNumber"] = 300;
        product["FaceRecognitionDB"]["PictureSize"] = 200;
        product["PasserbyDB"]["NotSupportAutoDelete"] = noAutoDelete;
        platform(product);
        Json::Value caps;
        ASSERT_TRUE(server().getCaps(caps));
        EXPECT_EQ(8u, caps["MaxGroupNum"].asUInt());
        EXPECT_EQ(300u, caps["MaxPersonNum"].asUInt());
        EXPECT_EQ(200u, caps["SinglePicMaxLength"].asUInt());
        EXPECT_EQ(2000u, caps["MultiAppendPicLength"].asUInt());
        EXPECT_EQ(noAutoDelete, caps["StrangerCaps"]["NotSupportAutoDelete"].asBool());
        EXPECT_TRUE(caps["multiFind"].asBool());
        EXPECT_EQ(1, caps["reAbstract"].asInt());
    }
}

TEST_F(Groups, createRefusesBadNamesAndTheSixthGroup) {
    const struct {
        const char* doc;
        int error;
    } refused[] = {
        {R"({"GroupName": "a<b"})", 0x1134040B},
        {R"({"GroupName": "a>b"})", 0x1134040B},
        {R"({"GroupType": "x"})", 0x1134040B},
        {R"({"GroupName": 5})", 0x1134040B},
        {R"({"GroupName": "PasserbyDB kind", "GroupType": "PasserbyDB"})",
         0x1134040B},  // not supported
    };
    for (const auto& r : refused) {
        std::string id;
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(server().createGroup(parse(r.doc), id)) << r.doc;
        EXPECT_EQ(r.error, Zorvan::Infra::getLastError()) << r.doc;
    }
    Json::Value longName;
    longName["GroupName"] = std::string(128, 'n');
    std::string id;
    EXPECT_FALSE(server().createGroup(longName, id));
    EXPECT_EQ(0x11340005, Zorvan::Infra::getLastError());
    for (int i = 0; i < 5; ++i) create(("g" + std::to_string(i)).c_str());
    EXPECT_FALSE(server().createGroup(parse(R"({"GroupName": "sixth"})"), id));
    EXPECT_EQ(0x11340002, Zorvan::Infra::getLastError());
}

// The texts of a new group up to their limits: 127 name characters, 255 of type and detail.
TEST_F(Groups, createTakesTextsUpToTheirLimits) {
    const struct {
        size_t name, type, detail;
        bool taken;
    } cases[] = {{127, 255, 255, true}, {128, 1, 1, false}, {1, 256, 1, false}, {1, 1, 256, false}};
    for (const auto& c : cases) {
        Json::Value g;
        g["GroupName"] = std::string(c.name, 'n');
        g["GroupType"] = std::string(c.type, 't');
        g["GroupDetail"] = std::string(c.detail, 'd');
        std::string id;
        Zorvan::Infra::setLastError(0);
        EXPECT_EQ(c.taken, server().createGroup(g, id))
            << c.name << " " << c.type << " " << c.detail;
        EXPECT_EQ(c.taken ? 0 : 0x11340005, Zorvan::Infra::getLastError());
    }
    settle();
    EXPECT_EQ("127 15 255", scalar("select length(GroupName) || ' ' || length(GroupType) || ' ' || "
                                   "length(GroupDetail) from GroupInfoTable"));
}

// A change of the passer-by group renews its special entry (name, schedule) and its scene.
TEST_F(Groups, modifyingThePasserbyGroupRenewsItsSpecialEntryAndScene) {
    platform(parse(R"({"FaceRecognitionDB": {"GroupNumber": 5, "StorageSpace": 64},
                       "FaceAnalysis": {"Modes": ["Precise"]}})"));
    const std::string id = create("AllPeople", "PasserbyDB");
    m_double.scenes.clear();
    Json::Value change =
        parse(R"({"GroupType": "PasserbyDB", "GroupName": "Everyone", "Similarity": 70})");
    change["GroupID"] = id;
    ASSERT_TRUE(server().modifyGroup(change));
    const SpecialGroupInfo special = server().findSpecialGroup("PasserbyDB");
    EXPECT_EQ(std::stoi(id), special.GroupId);
    EXPECT_EQ("Everyone", special.GroupName);
    EXPECT_FALSE(special.armed);
    EXPECT_EQ(840u, special.TimeSection.size());
    ASSERT_FALSE(m_double.scenes.empty());
    EXPECT_EQ(70, m_double.scenes.back().similarity);
    EXPECT_EQ(0, m_double.scenes.back().armed);
    EXPECT_EQ(1, m_double.scenes.back().kind);
}

TEST_F(Groups, secondPasserbyGroupReplacesTheFirst) {
    platform(parse(R"({"FaceRecognitionDB": {"GroupNumber": 5, "StorageSpace": 64},
                       "FaceAnalysis": {"Modes": ["Precise"]}})"));
    const std::string first = create("AllPeople", "PasserbyDB");
    const std::string plain = create("staff");
    const std::string second = create("AllPeople2", "PasserbyDB");
    EXPECT_NE(first, second);
    settle();
    EXPECT_EQ("0", scalar("select count(*) from GroupInfoTable where GroupId=" + first));
    EXPECT_EQ("1", scalar("select count(*) from GroupInfoTable where GroupId=" + plain));
    EXPECT_EQ(std::stoi(second), server().findSpecialGroup("PasserbyDB").GroupId);
}

// What the comparison channel and the listing are told: a first arming without a similarity sends
// the group's own, the listing of a channel shows it, a change of the similarity to 1 is sent and
// one to 0 is not, and taking a group off a channel it is not armed on sends nothing.
TEST_F(Groups, scenesAndListingsCarryTheGroupsSimilarity) {
    const std::string id = create("staff");
    Json::Value put;
    put["groupID"] = id;
    put["list"] = parse(R"([{"channel": 0}])");
    Json::Value report;
    m_double.scenes.clear();
    ASSERT_TRUE(server().putDisposition(put, report));
    ASSERT_EQ(1u, m_double.scenes.size());
    EXPECT_EQ(82, m_double.scenes[0].similarity);
    EXPECT_EQ(1, m_double.scenes[0].armed);
    Json::Value get;
    get["channel"] = 0;
    ASSERT_TRUE(server().getGroup(get));
    EXPECT_EQ(R"([")" + id + R"("])", compact(get["groupID"]));
    EXPECT_EQ("[82]", compact(get["similary"]));
    for (const auto& [similarity, sent] : {std::pair<int, bool>{1, true}, {0, false}}) {
        const int calls = m_double.sceneCalls;
        Json::Value change;
        change["GroupID"] = id;
        change["Similarity"] = similarity;
        ASSERT_TRUE(server().modifyGroup(change));
        EXPECT_EQ(sent, m_double.sceneCalls > calls) << similarity;
        EXPECT_EQ(similarity, listed(id)["similarity"][0].asInt());
    }
    EXPECT_EQ(1, m_double.scenes.back().similarity);
    Json::Value del;
    del["groupID"] = id;
    del["channel"] = parse("[0]");
    ASSERT_TRUE(server().deleteDisposition(del, report));
    const int calls = m_double.sceneCalls;
    ASSERT_TRUE(server().deleteDisposition(del, report));
    EXPECT_EQ(calls, m_double.sceneCalls) << "not armed: nothing to send";
}

// A deleted group leaves the comparison at once: its features go (another group's stay) and its
// scene is closed.
TEST_F(Groups, deletingAGroupTakesItFromTheComparison) {
    const std::string id = create("staff");
    const uint32_t group = static_cast<uint32_t>(std::stoul(id));
    {
        std::lock_guard<std::mutex> lock(m_double.mutex);
        m_double.library[group] = {1, 2};
        m_double.library[group + 100] = {3};
        m_double.scenes.clear();
    }
    ASSERT_TRUE(server().deleteGroup(id));
    settle();
    std::lock_guard<std::mutex> lock(m_double.mutex);
    EXPECT_EQ(0u, m_double.library.count(group));
    EXPECT_EQ(1u, m_double.library.count(group + 100));
    ASSERT_EQ(1u, m_double.scenes.size());
    EXPECT_EQ(group, m_double.scenes[0].groupId);
    EXPECT_EQ(0, m_double.scenes[0].armed);
}

// The exclusion group is the other special kind: a second one replaces the first and leaves the
// passer-by group alone, and its scenes carry the exclusion kind.
TEST_F(Groups, secondExclusionGroupReplacesTheFirstOnly) {
    platform(parse(R"({"FaceRecognitionDB": {"GroupNumber": 5, "StorageSpace": 64},
                       "FaceAnalysis": {"Modes": ["Precise"]}})"));
    const std::string passerby = create("AllPeople", "PasserbyDB");
    const std::string first = create("Blocked", "ExcludeDB");
    const std::string second = create("Blocked2", "ExcludeDB");
    settle();
    EXPECT_EQ("0", scalar("select count(*) from GroupInfoTable where GroupId=" + first));
    EXPECT_EQ("1", scalar("select count(*) from GroupInfoTable where GroupId=" + passerby));
    EXPECT_EQ(std::stoi(second), server().findSpecialGroup("ExcludeDB").GroupId);
    EXPECT_EQ(std::stoi(passerby), server().findSpecialGroup("PasserbyDB").GroupId);
    Json::Value params;
    params["groupID"] = second;
    params["list"] = parse(R"([{"channel": 0, "similary": 60}])");
    Json::Value report;
    m_double.scenes.clear();
    ASSERT_TRUE(server().putDisposition(params, report));
    ASSERT_FALSE(m_double.scenes.empty());
    EXPECT_EQ(2, m_double.scenes.back().kind);
    EXPECT_TRUE(server().findSpecialGroup("ExcludeDB").armed);
}

// The special-group list follows the arming of setGroup: a passer-by group listed is armed, one
// left out is not.
TEST_F(Groups, setGroupKeepsTheSpecialGroupsArmingCurrent) {
    platform(parse(R"({"FaceRecognitionDB": {"GroupNumber": 5, "StorageSpace": 64},
                       "FaceAnalysis": {"Modes": ["Precise"]}})"));
    const std::string passerby = create("AllPeople", "PasserbyDB");
    const std::string plain = create("staff");
    for (const auto& listedIds :
         {std::vector<std::string>{passerby, plain}, std::vector<std::string>{plain}}) {
        Json::Value params;
        params["channel"] = 0;
        params["groupID"] = Json::Value(Json::arrayValue);
        for (const std::string& id : listedIds) params["groupID"].append(id);
        ASSERT_TRUE(server().setGroup(params));
        const SpecialGroupInfo special = server().findSpecialGroup("PasserbyDB");
        EXPECT_EQ(std::stoi(passerby), special.GroupId);
        EXPECT_EQ(listedIds.size() == 2, special.armed) << listedIds.size();
    }
}

TEST_F(Groups, dispositionsArmOnlyChannelZero) {
    const std::string id = create("staff");
    const struct {
        const char* list;
        const char* report;
        int channels;
        int similarity;
        bool sent;  // a scene reached the comparison channel
    } cases[] = {
        {R"([{"channel": 1}])", "[false]", -1, 82, false},
        {R"([{"channel": -1}])", "[false]", -1, 82, false},
        {R"([{"channel": 0, "similary": 90}, {"channel": 3}])", "[true,false]", 0, 90, true},
        // Armed again without a similarity: the group keeps its own, and nothing changes.
        {R"([{"channel": 0}])", "[true]", 0, 90, false},
        // Armed already, with a new similarity: that is stored and sent.
        {R"([{"channel": 0, "similary": 70}])", "[true]", 0, 70, true},
    };
    for (const auto& c : cases) {
        Json::Value params;
        params["groupID"] = id;
        params["list"] = parse(c.list);
        Json::Value report;
        const int calls = m_double.sceneCalls;
        ASSERT_TRUE(server().putDisposition(params, report));
        EXPECT_EQ(c.report, compact(report));
        EXPECT_EQ(c.sent, m_double.sceneCalls > calls) << c.list;
        const Json::Value g = listed(id);
        EXPECT_EQ(c.channels, g["channels"][0].asInt());
        EXPECT_EQ(c.similarity, g["similarity"][0].asInt());
    }
    // A similarity above 100 is no similarity: the stored one stays.
    EXPECT_TRUE(server().modifyGroup(
        parse(R"({"GroupID": ")" + id + R"(", "GroupDetail": "d", "Similarity": 101})")));
    EXPECT_EQ(70, listed(id)["similarity"][0].asInt());
    EXPECT_EQ(1u, m_double.scenes.size());
    EXPECT_EQ(1, m_double.scenes[0].armed);
    Json::Value params;
    params["groupID"] = id;
    params["channel"] = parse("[1]");
    Json::Value report;
    EXPECT_TRUE(server().deleteDisposition(params, report));
    EXPECT_EQ("[1]", compact(report));
    EXPECT_EQ(0, listed(id)["channels"][0].asInt());
    params["channel"] = parse("[0]");
    EXPECT_TRUE(server().deleteDisposition(params, report));
    EXPECT_EQ(-1, listed(id)["channels"][0].asInt());
    EXPECT_EQ(0, m_double.scenes[0].armed);
    Json::Value get;
    get["channel"] = 2;
    EXPECT_TRUE(server().getGroup(get));
    EXPECT_FALSE(get.isMember("groupID"));
}

// Refusals keep the stored masks; each answers its own code. An id that is not a number names
// no group, but only once a channel-0 item makes the group worth reading.
TEST_F(Groups, dispositionRefusalsAnswerTheirCodesAndWriteNothing) {
    const std::string id = create("staff");
    Json::Value onOne;
    onOne["channel"] = 1;
    onOne["groupID"] = Json::Value(Json::arrayValue);
    onOne["groupID"].append(id);
    ASSERT_TRUE(server().setGroup(onOne));
    const struct {
        const char* params;
        bool put;
        bool result;
        int error;  // 0: none set
        const char* report;
    } cases[] = {
        {R"({"groupID": "999", "list": [{"channel": 0}]})", true, false, 0x11340003, "[true]"},
        {R"({"groupID": "1 or 1=1", "list": [{"channel": 0}]})", true, false, 0x11340003, "[true]"},
        {R"({"groupID": "x", "list": [{"channel": 2}]})", true, true, 0, "[false]"},
        {R"({"groupID": "GID", "list": [{"channel": 0, "similary": 101}]})", true, false,
         0x1134040B, "[]"},
        {R"({"groupID": "GID", "list": [{"similary": 50}]})", true, false, 0x1134040B, "[]"},
        {R"({"groupID": "GID", "list": []})", true, false, 0x1134040B, "[]"},
        {R"({"list": [{"channel": 0}]})", true, false, 0x1134040B, "[]"},
        {R"({"groupID": "999", "channel": [0]})", false, false, 0x11340003, "[1]"},
        {R"({"groupID": "GID", "channel": 0})", false, false, 0x11340003, "[]"},
        {R"({"channel": [0]})", false, false, 0x11340003, "[]"},
        {R"({"groupID": "GID", "channel": [2, 3]})", false, true, 0, "[1,1]"},
        // Not armed on channel 0: nothing to clear, nothing written.
        {R"({"groupID": "GID", "channel": [0]})", false, true, 0, "[1]"},
    };
    for (const auto& c : cases) {
        std::string text = c.params;
        const size_t at = text.find("GID");
        if (at != std::string::npos) text.replace(at, 3, id);
        Json::Value report(Json::arrayValue);
        Zorvan::Infra::setLastError(0);
        const bool result = c.put ? server().putDisposition(parse(text), report)
                                  : server().deleteDisposition(parse(text), report);
        EXPECT_EQ(c.result, result) << text;
        EXPECT_EQ(c.error, Zorvan::Infra::getLastError()) << text;
        EXPECT_EQ(c.report, compact(report)) << text;
        EXPECT_EQ("[1]", compact(listed(id)["channels"])) << text;
    }
    Json::Value report;
    Json::Value overflow;
    overflow["groupID"] = std::string(64, '1');
    overflow["channel"] = parse("[0]");
    EXPECT_FALSE(server().deleteDisposition(overflow, report));
    EXPECT_EQ(0x11340002, Zorvan::Infra::getLastError());
    overflow["groupID"] = id;
    overflow["channel"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 1025; ++i) overflow["channel"].append(0);
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server().deleteDisposition(overflow, report));
    EXPECT_EQ(0x11340002, Zorvan::Infra::getLastError());
}

// Without either feature channel no group operation runs; the capabilities still answer.
TEST_F(Groups, groupOperationsNeedBothFeatureChannels) {
    const std::string id = create("staff");
    for (const MissingChannel& c : kMissingChannels) {
        SCOPED_TRACE(c.what);
        withoutChannel(c);
        Json::Value report, get = parse(R"({"channel": 0})");
        std::string made;
        const std::string put = R"({"groupID": ")" + id + R"(", "list": [{"channel": 0}]})";
        const std::string del = R"({"groupID": ")" + id + R"(", "channel": [0]})";
        const std::string set = R"({"channel": 0, "groupID": [")" + id + R"("]})";
        const std::string modify = R"({"GroupID": ")" + id + R"(", "Similarity": 50})";
        const struct {
            const char* op;
            std::function<bool()> run;
        } ops[] = {
            {"createGroup",
             [&] { return server().createGroup(parse(R"({"GroupName": "b"})"), made); }},
            {"modifyGroup", [&] { return server().modifyGroup(parse(modify)); }},
            {"getGroup", [&] { return server().getGroup(get); }},
            {"setGroup", [&] { return server().setGroup(parse(set)); }},
            {"putDisposition", [&] { return server().putDisposition(parse(put), report); }},
            {"deleteDisposition", [&] { return server().deleteDisposition(parse(del), report); }},
            {"deleteGroup", [&] { return server().deleteGroup(id); }},
            {"downloadPiece",
             [&] {
                 uint64_t length = 0;
                 Zorvan::Memory::CPacket piece;
                 return server().downloadPiece("/mnt/appdata/IPCPersonData/" + id + "/a.jpg", 0, 10,
                                               length, piece);
             }},
        };
        for (const auto& op : ops) {
            Zorvan::Infra::setLastError(0);
            EXPECT_FALSE(op.run()) << op.op;
            EXPECT_EQ(0x11340014, Zorvan::Infra::getLastError()) << op.op;
        }
        Json::Value caps;
        EXPECT_TRUE(server().getCaps(caps));
        EXPECT_EQ(5u, caps["MaxGroupNum"].asUInt());
        settle();
        EXPECT_EQ("1", scalar("select count(*) from GroupInfoTable"));
        EXPECT_EQ("0", scalar("select Channels from GroupInfoTable"));
    }
}

// Channel 33 has no bit of its own in the mask: taking a group off it leaves channel 1 armed.
TEST_F(Groups, deleteDispositionClearsOnlyTheChannelsItNames) {
    const std::string id = create("staff");
    Json::Value put;
    put["groupID"] = id;
    put["list"] = parse(R"([{"channel": 0}])");
    Json::Value report;
    ASSERT_TRUE(server().putDisposition(put, report));
    Json::Value onOne;
    onOne["channel"] = 1;
    onOne["groupID"] = Json::Value(Json::arrayValue);
    onOne["groupID"].append(id);
    ASSERT_TRUE(server().setGroup(onOne));
    ASSERT_EQ("[0,1]", compact(listed(id)["channels"]));
    Json::Value del;
    del["groupID"] = id;
    del["channel"] = parse("[0, 33, -1]");
    ASSERT_TRUE(server().deleteDisposition(del, report));
    EXPECT_EQ("[1,1,1]", compact(report));
    EXPECT_EQ("[1]", compact(listed(id)["channels"]));
}

TEST_F(Groups, timeSectionsOfTodayIncludeTheirEndsAndSkipDisabledOnes) {
    static const char kOnlySaturday[] =
        R"([["0 00:00:00-23:59:59"], ["0 00:00:00-23:59:59"], ["0 00:00:00-23:59:59"],
            ["0 00:00:00-23:59:59"], ["0 00:00:00-23:59:59"], ["0 00:00:00-23:59:59"],
            ["1 00:00:00-23:59:59"]])";
    auto now = std::make_shared<int64_t>(0);
    m_deps.now = [now] { return *now; };
    // 5 January 2025 is a Sunday, the schedule's first day.
    const struct {
        const char* schedule;
        int day, h, m, s;
        bool inside;
    } cases[] = {
        {R"([["1 00:00:00-23:59:59"]])", 5, 23, 59, 59, true},
        {R"([["1 00:00:00-23:59:59"]])", 5, 0, 0, 0, true},
        {R"([["0 00:00:00-23:59:59", "1 13:00:00-14:00:00"]])", 5, 12, 0, 0, false},
        {R"([["0 00:00:00-23:59:59", "1 13:00:00-14:00:00"]])", 5, 14, 0, 0, true},
        {R"([["0 00:00:00-23:59:59", "1 13:00:00-14:00:00"]])", 5, 14, 0, 1, false},
        // Minutes and seconds of both ends count.
        {R"([["1 13:30:15-14:20:30"]])", 5, 13, 30, 15, true},
        {R"([["1 13:30:15-14:20:30"]])", 5, 13, 30, 14, false},
        {R"([["1 13:30:15-14:20:30"]])", 5, 14, 20, 30, true},
        {R"([["1 13:30:15-14:20:30"]])", 5, 14, 20, 31, false},
        {R"([["1 00:00:00-23:59:59"], ["0 00:00:00-23:59:59"]])", 6, 9, 0, 0, false},
        {R"([["1 00:00:00-23:59:59"]])", 6, 9, 0, 0, false},  // no Monday
        // Today is the weekday's own element, Saturday the seventh.
        {kOnlySaturday, 11, 9, 0, 0, true},
        {kOnlySaturday, 5, 9, 0, 0, false},
        {kOnlySaturday, 10, 9, 0, 0, false},
    };
    for (const auto& c : cases) {
        *now = januaryTime(c.day, c.h, c.m, c.s);
        EXPECT_EQ(c.inside, server().isInTimeSection(parse(c.schedule)))
            << c.schedule << " " << c.day << " " << c.h << ":" << c.m << ":" << c.s;
    }
}

TEST_F(Groups, loadingTakesOnlyValidVectorsOfTheCurrentAlgorithm) {
    const std::string id = create("staff");
    const uint32_t g = static_cast<uint32_t>(std::stoul(id));
    const struct {
        const char* algorithm;
        uint8_t state;
        bool loaded;
    } rows[] = {{"1|2", 2, true}, {"9|9", 2, false}, {"1|2", 1, false}, {"1|2", 2, true}};
    std::set<uint32_t> expected;
    std::vector<FaceFeatureInfo> stored;
    for (const auto& r : rows) {
        FacePersonInfo p{};
        p.GroupId = g;
        std::snprintf(p.Name, sizeof p.Name, "p%zu", stored.size());
        uint64_t person = 0;
        ASSERT_TRUE(m_dbServer->insertFace(p, person));
        FaceFeatureInfo f{};
        f.ObjectId = person;
        f.ObjectGroupId = g;
        f.FeatureStat = r.state;
        std::snprintf(f.Algorithm, sizeof f.Algorithm, "%s", r.algorithm);
        uint32_t replaced = 0;
        ASSERT_TRUE(server().optFeatureDataBase(&replaced, f));
        EXPECT_EQ(0u, replaced);
        if (r.loaded) expected.insert(static_cast<uint32_t>(person));
        stored.push_back(f);
    }
    // Storing again over a valid vector reports the replacement; over a failed one it does not.
    const struct {
        size_t row;
        uint32_t replaced;
    } again[] = {{0, 1}, {2, 0}};
    for (const auto& a : again) {
        uint32_t replaced = 0;
        ASSERT_TRUE(server().optFeatureDataBase(&replaced, stored[a.row]));
        EXPECT_EQ(a.replaced, replaced) << a.row;
    }
    FaceFeatureInfo noGroup = stored[0];
    noGroup.ObjectGroupId = 0;
    EXPECT_FALSE(server().optFeatureDataBase(nullptr, noGroup));
    settle();
    m_double.library.clear();
    m_double.scenes.clear();
    server().setFeaturedbScene();
    EXPECT_EQ(expected, m_double.library[g]);
    // Not armed on any channel: loaded, but with its scene off.
    ASSERT_FALSE(m_double.scenes.empty());
    EXPECT_EQ(0, m_double.scenes.back().armed);
    EXPECT_EQ(g, m_double.scenes.back().groupId);
}

// The loader hands each stored vector's own bytes to the comparison, and each group's scene
// carries its similarity and its kind.
TEST_F(Groups, loadingHandsTheStoredBytesAndEachGroupsSimilarityAndKind) {
    const struct {
        const char* name;
        const char* type;
        const char* bytes;
    } groups[] = {{"staff", "", "vector-a"}, {"Blocked", "ExcludeDB", "vector-bb"}};
    std::map<uint32_t, std::pair<uint32_t, std::string>> expected;  // group -> person, bytes
    for (const auto& g : groups) {
        const uint32_t id = static_cast<uint32_t>(std::stoul(create(g.name)));
        FacePersonInfo p{};
        p.GroupId = id;
        uint64_t person = 0;
        ASSERT_TRUE(m_dbServer->insertFace(p, person));
        const std::string bytes = g.bytes;
        Zorvan::Memory::CPacket packet(bytes.size());
        packet.setLength(0);
        packet.putBuffer(bytes.data(), bytes.size());
        FaceFeatureInfo f{};
        f.ObjectId = person;
        f.ObjectGroupId = id;
        f.FeatureStat = 2;
        f.Feature = &packet;
        std::snprintf(f.Algorithm, sizeof f.Algorithm, "1|2");
        ASSERT_TRUE(server().optFeatureDataBase(nullptr, f));
        // The stored row decides, as it does for a group changed behind the server.
        if (*g.type != '\0') {
            ASSERT_TRUE(execute(std::string("update GroupInfoTable set GroupType='") + g.type +
                                "' where GroupId=" + std::to_string(id)));
        }
        ASSERT_TRUE(execute("update GroupInfoTable set GroupSize=1, Similarity=" +
                            std::to_string(60 + id) + " where GroupId=" + std::to_string(id)));
        expected[id] = {static_cast<uint32_t>(person), bytes};
    }
    settle();
    m_double.library.clear();
    m_double.vectors.clear();
    m_double.scenes.clear();
    server().setFeaturedbScene();
    for (const auto& [group, held] : expected) {
        SCOPED_TRACE(group);
        EXPECT_EQ(std::set<uint32_t>{held.first}, m_double.library[group]);
        EXPECT_EQ(held.second, m_double.vectors[held.first]);
        bool found = false;
        for (const FeaturedbScene& scene : m_double.scenes) {
            if (scene.groupId != group) continue;
            found = true;
            EXPECT_EQ(60 + group, scene.similarity);
            EXPECT_EQ(group == expected.rbegin()->first ? groupKindExclude : groupKindOrdinary,
                      scene.kind);
        }
        EXPECT_TRUE(found);
    }
}

// The group's size bounds its pages: a group whose size says it is empty is not read, whatever
// rows it has.
TEST_F(Groups, loadingReadsNoPageOfAGroupWhoseSizeIsZero) {
    const std::string id = create("staff");
    ASSERT_TRUE(
        execute("insert into FeatureValueTable (ObjectId, ObjectGroupId, FeatureStat, Algorithm) "
                "values (5001, " +
                id + ", 2, '1|2')"));
    ASSERT_TRUE(execute("update GroupInfoTable set GroupSize=0 where GroupId=" + id));
    m_double.library.clear();
    server().setFeaturedbScene();
    EXPECT_EQ(0u, m_double.library.count(static_cast<uint32_t>(std::stoul(id))));
    ASSERT_TRUE(execute("update GroupInfoTable set GroupSize=1 where GroupId=" + id));
    server().setFeaturedbScene();
    EXPECT_EQ(std::set<uint32_t>{5001}, m_double.library[static_cast<uint32_t>(std::stoul(id))]);
}

// A page of vectors that cannot be read ends the group's loading as an overflow does.
TEST_F(Groups, loadingAGroupWhoseVectorsCannotBeReadReportsItAndLoadsNothing) {
    const std::string id = create("staff");
    ASSERT_TRUE(execute("update GroupInfoTable set GroupSize=1 where GroupId=" + id));
    settle();
    ASSERT_TRUE(execute("alter table FeatureValueTable rename to FeatureValueKept"));
    m_double.library.clear();
    m_double.scenes.clear();
    Zorvan::Infra::setLastError(0);
    server().setFeaturedbScene();
    EXPECT_EQ(0x1134002A, Zorvan::Infra::getLastError());
    EXPECT_TRUE(m_double.library.empty());
    // The group is still known to the comparison, without vectors.
    ASSERT_FALSE(m_double.scenes.empty());
    EXPECT_EQ(std::stoul(id), m_double.scenes.back().groupId);
    ASSERT_TRUE(execute("alter table FeatureValueKept rename to FeatureValueTable"));
}

// Each group is loaded on its own up to the library's person number: a group whose page holds
// more vectors than that is left out (and reported), the groups before and after it are loaded.
TEST_F(Groups, loadingLeavesOutAGroupWithMoreVectorsThanTheLibraryHolds) {
    Json::Value product = defaultProduct();
    product["FaceRecognitionDB"]["PersonNumber"] = 2;
    platform(product);
    const struct {
        const char* name;
        int vectors;
        bool loaded;
    } groups[] = {{"one", 1, true}, {"three", 3, false}, {"two", 2, true}};
    std::map<uint32_t, std::set<uint32_t>> expected;
    uint64_t person = 1000;
    for (const auto& g : groups) {
        const uint32_t id = static_cast<uint32_t>(std::stoul(create(g.name)));
        for (int i = 0; i < g.vectors; ++i) {
            ++person;
            ASSERT_TRUE(
                execute("insert into FeatureValueTable (ObjectId, ObjectGroupId, "
                        "FeatureStat, Algorithm) values (" +
                        std::to_string(person) + ", " + std::to_string(id) + ", 2, '1|2')"))
                << g.name;
            if (g.loaded) expected[id].insert(static_cast<uint32_t>(person));
        }
        ASSERT_TRUE(execute("update GroupInfoTable set GroupSize=" + std::to_string(g.vectors) +
                            " where GroupId=" + std::to_string(id)));
    }
    m_double.library.clear();
    Zorvan::Infra::setLastError(0);
    server().setFeaturedbScene();
    EXPECT_EQ(0x1134002A, Zorvan::Infra::getLastError());
    EXPECT_EQ(expected, m_double.library);
}

// The face parameters start at their registered defaults; a new set is kept by the
// configuration.
TEST_F(Groups, faceParametersStartAtTheirDefaultsAndFollowAChange) {
    FeatureThreshold t{};
    std::memset(&t, 0xEE, sizeof t);
    ASSERT_TRUE(server().getFaceParam("any", t));
    const struct {
        const char* what;
        int got, want;
    } defaults[] = {{"RegMinQuality", t.RegMinQuality, 70},
                    {"Confidence", t.Confidence, 55},
                    {"AlignScore", t.AlignScore, 50},
                    {"MinFaceSize", static_cast<int>(t.MinFaceSize), 40},
                    {"Pitch", t.Pitch, 45},
                    {"Yaw", t.Yaw, 45},
                    {"Roll", t.Roll, 75}};
    for (const auto& d : defaults) EXPECT_EQ(d.want, d.got) << d.what;
    FeatureThreshold change = t;
    change.Confidence = 80;
    change.Pitch = -30;
    change.MinFaceSize = 64;
    change.AlignScore = 51;
    change.Yaw = -12;
    change.Roll = 33;
    ASSERT_TRUE(server().setFaceParam("any", change));
    FeatureThreshold read{};
    ASSERT_TRUE(server().getFaceParam("any", read));
    EXPECT_EQ(80, read.Confidence);
    EXPECT_EQ(-30, read.Pitch);
    EXPECT_EQ(70, read.RegMinQuality);
    EXPECT_EQ(64u, read.MinFaceSize);
    EXPECT_EQ(51, read.AlignScore);
    EXPECT_EQ(-12, read.Yaw);
    EXPECT_EQ(33, read.Roll);
}

// Keys the configuration does not hold leave the caller's bytes as they were.
TEST_F(Groups, faceParametersOfAPartialConfigurationLeaveTheOtherBytesUnchanged) {
    Json::Value configs(Json::objectValue);
    configs["FaceRecognitionParam"] = parse(R"({"Confidence": 60, "Roll": -5})");
    platform(defaultProduct(), configs);
    FeatureThreshold t{};
    std::memset(&t, 0xEE, sizeof t);
    ASSERT_TRUE(server().getFaceParam("any", t));
    const struct {
        const char* what;
        long long got, want;
    } keys[] = {{"Confidence", t.Confidence, 60},
                {"Roll", t.Roll, -5},
                {"RegMinQuality", t.RegMinQuality, 0xEE},
                {"AlignScore", t.AlignScore, 0xEE},
                {"MinFaceSize", t.MinFaceSize, 0xEEEEEEEEll},
                {"Pitch", t.Pitch, static_cast<int8_t>(0xEE)},
                {"Yaw", t.Yaw, static_cast<int8_t>(0xEE)}};
    for (const auto& k : keys) EXPECT_EQ(k.want, k.got) << k.what;
}

// A search needs the algorithm the vectors were made with: while the extraction cannot tell it,
// the search is refused with the channel code; once it can, the algorithm is learnt and kept.
TEST_F(Groups, aSearchWithAnUnknownAlgorithmIsRefusedUntilTheExtractionTellsIt) {
    m_double.versionFails = true;
    ASSERT_EQ("", server().algorithm());
    const Json::Value params = parse(R"({"person": {}, "options": {}, "condition": {}})");
    uint32_t token = 0;
    int total = 0;
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server().startFind(params, token, total));
    EXPECT_EQ(0x11340014, Zorvan::Infra::getLastError());
    EXPECT_EQ("", server().algorithm());
    // a page is refused the same way: no empty page answered as found
    Json::Value results, pictures;
    std::list<Zorvan::Memory::CPacket> packets;
    EXPECT_FALSE(server().doFind(parse(R"({"token": 1, "beginNumber": 0, "count": 1})"), results,
                                 pictures, packets));
    EXPECT_FALSE(results.isMember("found")) << results;
    m_double.versionFails = false;
    Zorvan::Infra::setLastError(0);
    server().startFind(Json::Value(), token, total);
    EXPECT_NE(0x11340014, Zorvan::Infra::getLastError());
    EXPECT_EQ("1|2", server().algorithm());
}

// A group larger than one page of the loader is read page after page; the library's person
// number bounds the running total of the group, so a group past it keeps its full first page.
TEST_F(Groups, loadingReadsAGroupPastItsFirstPage) {
    const int vectors = 10002;
    const struct {
        unsigned personNumber;
        size_t loaded;
        bool overflow;
    } cases[] = {{20000, 10002, false}, {10001, 10000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.personNumber);
        Json::Value product = defaultProduct();
        product["FaceRecognitionDB"]["PersonNumber"] = c.personNumber;
        platform(product);
        const std::string id = create("large");
        // The camera's library outlives a new start: the case before left its rows.
        ASSERT_TRUE(execute("delete from FeatureValueTable"));
        // In runs of 1000 rows: one statement text of the whole group would pass the
        // library's bound on a statement's length.
        for (int from = 1; from <= vectors; from += 1000) {
            std::string rows = "begin;";
            for (int i = from; i < from + 1000 && i <= vectors; ++i)
                rows +=
                    "insert into FeatureValueTable (ObjectId, ObjectGroupId, FeatureStat, "
                    "Algorithm) values (" +
                    std::to_string(100000 + i) + ", " + id + ", 2, '1|2');";
            ASSERT_TRUE(execute(rows + "commit;")) << from;
        }
        ASSERT_TRUE(execute("update GroupInfoTable set GroupSize=" + std::to_string(vectors) +
                            " where GroupId=" + id));
        m_double.library.clear();
        Zorvan::Infra::setLastError(0);
        server().setFeaturedbScene();
        const std::set<uint32_t>& held = m_double.library[static_cast<uint32_t>(std::stoul(id))];
        EXPECT_EQ(c.loaded, held.size());
        EXPECT_EQ(100001u, *held.begin());
        EXPECT_EQ(100000u + c.loaded, *held.rbegin());
        EXPECT_EQ(c.overflow ? 0x1134002A : 0, Zorvan::Infra::getLastError());
    }
}

// The loader renews the special groups from the stored rows: a row changed behind the server
// is known once the library is loaded again.
TEST_F(Groups, loadingRenewsTheSpecialGroupsFromTheStoredRows) {
    const std::string id = create("gate");
    ASSERT_EQ(0, server().findSpecialGroup("ExcludeDB").GroupId);
    ASSERT_TRUE(
        execute("update GroupInfoTable set GroupType='ExcludeDB', GroupName='stored gate', "
                "Channels=2, TimeSection='[]' where GroupId=" +
                id));
    server().setFeaturedbScene();
    const SpecialGroupInfo special = server().findSpecialGroup("ExcludeDB");
    EXPECT_EQ(std::stoi(id), special.GroupId);
    EXPECT_EQ("stored gate", special.GroupName);
    EXPECT_EQ("[]", special.TimeSection);
    EXPECT_TRUE(special.armed);
}

TEST(FaceAnalysisSwitch, aTypeOrATypeListNamingFaceAnalysisCountsAsOn) {
    const struct {
        const char* global;
        bool on;
    } cases[] = {
        {R"([{"Scene": {"Type": "FaceAnalysis"}}])", true},
        {R"([{"Scene": {"Type": "Other"}}, {"Scene": {"Type": "x", "TypeList": ["y", "FaceAnalysis"]}}])",
         true},
        {R"([{"Scene": {"Type": "Other", "TypeList": null}}])", false},
        {R"([{"Scene": {"TypeList": ["Other"]}}])", false},
        {R"({})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.on, CObjectCompareServerJson::checkFaceAnalysisEnable(parse(c.global)))
            << c.global;
}

TEST_F(Groups, setGroupArmsTheListedGroupsAndDisarmsTheRest) {
    const std::string a = create("a"), b = create("b");
    Json::Value params;
    params["channel"] = 0;
    params["groupID"] = Json::Value(Json::arrayValue);
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server().setGroup(params));
    EXPECT_EQ(0x11340002, Zorvan::Infra::getLastError());
    params["groupID"].append(a);
    params["groupID"].append(b);
    // A null similarity keeps the group's own; a given one replaces it.
    params["similary"] = parse("[null, 70]");
    ASSERT_TRUE(server().setGroup(params));
    EXPECT_EQ(82, listed(a)["similarity"][0].asInt());
    EXPECT_EQ(70, listed(b)["similarity"][0].asInt());
    params.removeMember("similary");
    params["groupID"] = Json::Value(Json::arrayValue);
    params["groupID"].append(b);
    m_double.scenes.clear();
    ASSERT_TRUE(server().setGroup(params));
    EXPECT_EQ(-1, listed(a)["channels"][0].asInt());
    EXPECT_EQ(0, listed(b)["channels"][0].asInt());
    // the comparison is told of the group left out too: it stops comparing against it
    int armedA = -1, armedB = -1;
    for (const auto& scene : m_double.scenes) {
        if (scene.groupId == std::stoul(a)) armedA = scene.armed;
        if (scene.groupId == std::stoul(b)) armedB = scene.armed;
    }
    EXPECT_EQ(0, armedA);
    EXPECT_EQ(1, armedB);
    Json::Value get;
    get["channel"] = 0;
    ASSERT_TRUE(server().getGroup(get));
    EXPECT_EQ("[\"" + b + "\"]", compact(get["groupID"]));
}

// The channel's bit wraps at the mask's 32 bits; the answer of getGroup no longer holds the
// channel it was asked for; a change renames the group and may set the threshold to 100 but not
// above.
TEST_F(Groups, channelBitsWrapTheAnswerDropsItsChannelAndTheThresholdEndsAtHundred) {
    const std::string a = create("a");
    ASSERT_TRUE(server().setGroup(parse(R"({"channel": 32, "groupID": [")" + a + "\"]}")));
    EXPECT_EQ("[0]", compact(listed(a)["channels"]));
    Json::Value get;
    get["channel"] = 0;
    ASSERT_TRUE(server().getGroup(get));
    EXPECT_FALSE(get.isMember("channel"));
    EXPECT_EQ("[\"" + a + "\"]", compact(get["groupID"]));
    Json::Value change;
    change["GroupID"] = a;
    change["Similarity"] = 100;
    change["GroupName"] = "renamed";
    ASSERT_TRUE(server().modifyGroup(change));
    EXPECT_EQ(100, listed(a)["similarity"][0].asInt());
    EXPECT_EQ("renamed", listed(a)["groupName"].asString());
    change.removeMember("GroupName");
    change["Similarity"] = 101;
    change["GroupDetail"] = "d";  // something to write besides the refused threshold
    ASSERT_TRUE(server().modifyGroup(change));
    EXPECT_EQ(100, listed(a)["similarity"][0].asInt()) << "above 100 is not taken";
}

// Parameters that name no channel or no group are refused with the parameter code, and no
// group's arming changes.
TEST_F(Groups, setGroupRefusesParametersWithoutChannelOrGroups) {
    const std::string a = create("a");
    const std::string listA = "[\"" + a + "\"]";
    const std::string cases[] = {
        R"({"channel": -1, "groupID": )" + listA + "}",
        R"({"channel": "0", "groupID": )" + listA + "}",
        R"({"groupID": )" + listA + "}",
        R"({"channel": 0})",
        R"({"channel": 0, "groupID": ")" + a + "\"}",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        m_double.scenes.clear();
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(server().setGroup(parse(c)));
        EXPECT_EQ(0x11340002, Zorvan::Infra::getLastError());
        EXPECT_EQ(-1, listed(a)["channels"][0].asInt());
        EXPECT_TRUE(m_double.scenes.empty());
    }
}

// A library without groups has nothing to arm: the call succeeds and sends nothing. A library
// whose groups cannot be read answers the database code.
TEST_F(Groups, setGroupOnAnEmptyOrUnreadableLibrary) {
    const Json::Value params = parse(R"({"channel": 0, "groupID": ["1"]})");
    m_double.scenes.clear();
    EXPECT_TRUE(server().setGroup(params));
    EXPECT_TRUE(m_double.scenes.empty());
    create("a");
    settle();
    ASSERT_TRUE(execute("alter table GroupInfoTable rename to GroupInfoTableAway"));
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server().setGroup(params));
    EXPECT_EQ(0x1134000D, Zorvan::Infra::getLastError());
    ASSERT_TRUE(execute("alter table GroupInfoTableAway rename to GroupInfoTable"));
}

// A group whose row refuses the write keeps its stored arming and threshold, and the comparison
// is not told of a setting the library does not hold; the other listed groups still go through.
TEST_F(Groups, setGroupSendsNoSceneForAGroupWhoseRowCannotBeWritten) {
    const std::string a = create("a"), b = create("b");
    settle();
    ASSERT_TRUE(execute("create trigger refuse before update on GroupInfoTable when old.GroupId=" +
                        a + " begin select raise(abort, 'refused'); end"));
    Json::Value params;
    params["channel"] = 0;
    params["groupID"] = parse("[\"" + a + "\", \"" + b + "\"]");
    params["similary"] = parse("[60, 70]");
    m_double.scenes.clear();
    ASSERT_TRUE(server().setGroup(params));
    ASSERT_EQ(1u, m_double.scenes.size());
    EXPECT_EQ(std::stoul(b), m_double.scenes[0].groupId);
    EXPECT_EQ(70, m_double.scenes[0].similarity);
    EXPECT_EQ(1, m_double.scenes[0].armed);
    EXPECT_EQ(-1, listed(a)["channels"][0].asInt());
    EXPECT_EQ(82, listed(a)["similarity"][0].asInt());
    EXPECT_EQ(0, listed(b)["channels"][0].asInt());
    EXPECT_EQ(70, listed(b)["similarity"][0].asInt());
}

TEST_F(Groups, modifyGroupTimeSectionsAndSurplusSections) {
    const std::string id = create("staff");
    auto week = [](int perDay, int extraOnDay2) {
        Json::Value days(Json::arrayValue);
        for (int d = 0; d < 7; ++d) {
            Json::Value day(Json::arrayValue);
            for (int s = 0; s < perDay + (d == 2 ? extraOnDay2 : 0); ++s)
                day.append(s == 0 ? "1 08:00:00-12:00:00" : "0 00:00:00-23:59:59");
            days.append(day);
        }
        return days;
    };
    Json::Value change;
    change["GroupID"] = id;
    change["TimeSection"] = week(6, 0);
    ASSERT_TRUE(server().modifyGroup(change));
    EXPECT_EQ("1 08:00:00-12:00:00", listed(id)["TimeSection"][3][0].asString());
    change["TimeSection"] = week(5, 0);
    ASSERT_TRUE(server().modifyGroup(change));
    EXPECT_EQ("1 00:00:00-23:59:59", listed(id)["TimeSection"][3][0].asString());
    change["TimeSection"] = week(6, 2);
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server().modifyGroup(change));
    EXPECT_EQ(0x11340006, Zorvan::Infra::getLastError());
    change["TimeSection"] = parse(R"(["1 00:00:00-23:59:59"])");
    EXPECT_FALSE(server().modifyGroup(change));
    change["TimeSection"] = Json::Value();
    change["GroupID"] = "999";
    EXPECT_FALSE(server().modifyGroup(change));
    EXPECT_EQ(0x11340003, Zorvan::Infra::getLastError());
    // A refusal always names its own code, never one an earlier call left.
    change["GroupID"] = "";
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server().modifyGroup(change));
    EXPECT_EQ(0x11340003, Zorvan::Infra::getLastError());
}

// Refused changes answer their own code and leave the stored group as it was: an id past 127
// characters, a name with a forbidden character, and a schedule without a first day.
TEST_F(Groups, modifyGroupRefusalsAnswerTheirCodesAndKeepTheGroup) {
    const std::string id = create("staff");
    const Json::Value before = listed(id);
    struct Case {
        const char* what;
        std::function<void(Json::Value&)> edit;
        int32_t code;
    } cases[] = {
        {"an id of 128 characters", [](Json::Value& c) { c["GroupID"] = std::string(128, '1'); },
         0x11340005},
        {"a name with <", [](Json::Value& c) { c["GroupName"] = "a<b"; }, 0x1134040B},
        {"an empty schedule",
         [](Json::Value& c) { c["TimeSection"] = Json::Value(Json::arrayValue); }, 0x11340006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value change;
        change["GroupID"] = id;
        change["Similarity"] = 40;
        c.edit(change);
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(server().modifyGroup(change));
        EXPECT_EQ(c.code, Zorvan::Infra::getLastError());
        EXPECT_EQ(compact(before), compact(listed(id)));
    }
}

// A group table that cannot be written refuses a new group with the database's code, and a
// change of a group with it too.
TEST_F(Groups, aGroupTableThatFailsRefusesWithTheDatabaseCode) {
    const std::string id = create("staff");
    settle();
    ASSERT_TRUE(
        execute("create trigger refuse_groups before insert on GroupInfoTable "
                "begin select raise(abort, 'refused'); end"));
    ASSERT_TRUE(
        execute("create trigger refuse_changes before update on GroupInfoTable "
                "begin select raise(abort, 'refused'); end"));
    std::string made;
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server().createGroup(parse(R"({"GroupName": "other"})"), made));
    EXPECT_EQ(0x1134000D, Zorvan::Infra::getLastError());
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server().modifyGroup(parse(R"({"GroupID": ")" + id + R"(", "GroupName": "x"})")));
    EXPECT_EQ(0x1134000D, Zorvan::Infra::getLastError());
    Json::Value report;
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server().putDisposition(
        parse(R"({"groupID": ")" + id + R"(", "list": [{"channel": 0}]})"), report));
    EXPECT_EQ(0x1134000D, Zorvan::Infra::getLastError());
    settle();
    ASSERT_TRUE(execute("drop trigger refuse_groups"));
    ASSERT_TRUE(execute("drop trigger refuse_changes"));
    EXPECT_EQ("staff", scalar("select group_concat(GroupName) from GroupInfoTable"));
    EXPECT_EQ("0", scalar("select Channels from GroupInfoTable"));
}

TEST_F(Groups, listingFoldsTheCountersAndShowsUnsetMasks) {
    const std::string id = create("staff");
    Json::Value first = listed(id), second = listed(id);
    EXPECT_EQ(first["FeatureState"], second["FeatureState"]);
    EXPECT_EQ(-1, first["channels"][0].asInt());
    ASSERT_EQ(1u, first["similarity"].size());
}

// One extracted vector is stored as an update of the person's row when there is one (and said
// to replace a valid vector in the comparison channel only when the row held one), else as a
// new row; a vector without its person or group is refused.
TEST_F(Groups, storingAVectorUpdatesOrInsertsAndTellsWhenItReplacesAValidOne) {
    const uint32_t g = static_cast<uint32_t>(std::stoul(create("staff")));
    const struct {
        int stored;  // FeatureStat of the existing row; -1: no row
        uint32_t groupId;
        uint32_t noPerson;  // 1: the vector names no person (object ID 0)
        bool ok;
        uint32_t replaced;
    } cases[] = {{2, g, 0, true, 1},
                 {1, g, 0, true, 0},
                 {-1, g, 0, true, 0},
                 {-1, 0, 0, false, 0},
                 {-1, g, 1, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        FacePersonInfo p{};
        p.GroupId = g;
        uint64_t person = 0;
        ASSERT_TRUE(m_dbServer->insertFace(p, person));
        if (c.stored >= 0) {
            FaceFeatureInfo old{};
            old.ObjectId = person;
            old.ObjectGroupId = g;
            old.FeatureStat = static_cast<uint8_t>(c.stored);
            uint64_t row = 0;
            ASSERT_TRUE(m_dbServer->insertFeatureValue(old, row));
        }
        FaceFeatureInfo f{};
        f.ObjectId = c.noPerson != 0 ? 0 : person;
        f.ObjectGroupId = c.groupId;
        f.FeatureStat = 2;
        f.ErrorCode = 0;
        std::snprintf(f.Algorithm, sizeof f.Algorithm, "1|2");
        uint32_t replaced = 0;
        EXPECT_EQ(c.ok, server().optFeatureDataBase(&replaced, f));
        EXPECT_EQ(c.replaced, replaced);
        const std::string where =
            " from FeatureValueTable where ObjectId=" + std::to_string(person);
        EXPECT_EQ(c.ok || c.stored >= 0 ? "1" : "0", scalar("select count(*)" + where));
        if (c.ok) {
            EXPECT_EQ("2 1|2", scalar("select FeatureStat || ' ' || Algorithm" + where));
        }
    }
    // A stored row that cannot be rewritten fails the store.
    uint64_t person = 0;
    FaceFeatureInfo f{};
    ASSERT_NO_FATAL_FAILURE(storeFeaturedPerson(g, 1, person, "", "", &f));
    ASSERT_TRUE(
        execute("create trigger kept before update on FeatureValueTable "
                "begin select raise(abort, 'kept'); end"));
    f.FeatureStat = 2;
    EXPECT_FALSE(server().optFeatureDataBase(nullptr, f));
    EXPECT_TRUE(execute("drop trigger kept"));
    EXPECT_EQ("1", scalar("select FeatureStat from FeatureValueTable where ObjectId=" +
                          std::to_string(person)));
    // A row is the person's in its group: a vector stored under another group does not take
    // over the row of the first (the person's row is there already, so none is added either).
    const uint32_t other = static_cast<uint32_t>(std::stoul(create("other")));
    ASSERT_TRUE(execute("update FeatureValueTable set FeatureStat=2 where ObjectId=" +
                        std::to_string(person)));
    FaceFeatureInfo moved = f;
    moved.ObjectGroupId = other;
    moved.FeatureStat = 4;
    uint32_t movedReplaced = 0;
    EXPECT_FALSE(server().optFeatureDataBase(&movedReplaced, moved));
    EXPECT_EQ(0u, movedReplaced);
    EXPECT_EQ(std::to_string(g) + " 2",
              scalar("select ObjectGroupId || ' ' || FeatureStat from FeatureValueTable where "
                     "ObjectId=" +
                     std::to_string(person)));
    // A new row that cannot be written fails the store too.
    FacePersonInfo p{};
    p.GroupId = g;
    uint64_t newcomer = 0;
    ASSERT_TRUE(m_dbServer->insertFace(p, newcomer));
    ASSERT_TRUE(
        execute("create trigger refused before insert on FeatureValueTable "
                "begin select raise(abort, 'refused'); end"));
    f.ObjectId = newcomer;
    uint32_t replaced = 0;
    EXPECT_FALSE(server().optFeatureDataBase(&replaced, f));
    EXPECT_EQ(0u, replaced);
    EXPECT_TRUE(execute("drop trigger refused"));
    EXPECT_EQ("0", scalar("select count(*) from FeatureValueTable where ObjectId=" +
                          std::to_string(newcomer)));
}

// A group's feature counts: failed (1), extracted (2) and unavailable (4) rows of that group.
TEST_F(Groups, featureStateCountsTakeTheRowsOfTheirGroupByState) {
    const uint32_t g = static_cast<uint32_t>(std::stoul(create("staff")));
    const uint32_t other = static_cast<uint32_t>(std::stoul(create("other")));
    const struct {
        uint32_t group;
        uint8_t state;
    } rows[] = {{g, 1}, {g, 2}, {g, 2}, {g, 4}, {g, 4}, {g, 4}, {g, 3}, {other, 2}};
    for (const auto& r : rows) {
        uint64_t person = 0;
        ASSERT_NO_FATAL_FAILURE(storeFeaturedPerson(r.group, r.state, person));
    }
    std::array<int32_t, 4> counts = {7, 7, 7, 7};
    ASSERT_TRUE(server().queryGroupFeatureState(std::to_string(g).c_str(), counts));
    EXPECT_EQ((std::array<int32_t, 4>{0, 1, 2, 3}), counts);
    // Counts that cannot be had are 0; no group ID text is refused.
    settle();
    ASSERT_TRUE(execute("alter table FeatureValueTable rename to FeatureValueKept"));
    counts = {7, 7, 7, 7};
    EXPECT_TRUE(server().queryGroupFeatureState(std::to_string(g).c_str(), counts));
    EXPECT_TRUE(execute("alter table FeatureValueKept rename to FeatureValueTable"));
    EXPECT_EQ((std::array<int32_t, 4>{0, 0, 0, 0}), counts);
    counts = {7, 7, 7, 7};
    EXPECT_FALSE(server().queryGroupFeatureState(nullptr, counts));
    EXPECT_EQ((std::array<int32_t, 4>{7, 7, 7, 7}), counts);
}

TEST(PersonDocument, conversionLimitsAndStars) {
    const struct {
        const char* doc;
        int result;
        const char* name;
        uint64_t uid;
    } cases[] = {
        {R"({"UID": "0x1F", "Name": "*Ann*"})", 0, "Ann", 31},
        {R"({"UID": "017", "Name": "**Bo"})", 0, "Bo", 15},
        {R"({"Name": "Jo*hn"})", 0, "Jo*hn", 0},
        {R"({"UID": "12345678901234567890123456789012", "Birthday": "123456789012"})", -1, "", 0},
        {R"({"Birthday": "123456789012"})", -2, "", 0},
        {R"({"Country": "ABC"})", -3, "", 0},
        {R"({"Comment": "x"})", 0, "", 0},
    };
    for (const auto& c : cases) {
        PersonDocInfo doc{};
        EXPECT_EQ(c.result, CObjectCompareServerJson::transferJson2Person(parse(c.doc), doc))
            << c.doc;
        if (c.result != 0) continue;
        EXPECT_STREQ(c.name, doc.Name) << c.doc;
        EXPECT_EQ(c.uid, doc.UID) << c.doc;
    }
    PersonDocInfo doc{};
    Json::Value longComment;
    longComment["Comment"] = std::string(100, 'c');
    EXPECT_EQ(-3, CObjectCompareServerJson::transferJson2Person(longComment, doc));
    // Each certificate type has its code; any other text is 15.
    const struct {
        const char* type;
        int code;
    } certificates[] = {{"Unknown", 0}, {"IC", 1}, {"Passport", 2}, {"Military", 3}, {"ID", 15}};
    for (const auto& c : certificates) {
        Json::Value person;
        person["CertificateType"] = c.type;
        PersonDocInfo converted{};
        ASSERT_EQ(0, CObjectCompareServerJson::transferJson2Person(person, converted));
        EXPECT_EQ(c.code, converted.CertType) << c.type;
    }
}

TEST(PersonDocument, calendarDays) {
    const struct {
        const char* text;
        const char* format;
        bool ok;
        int y, m, d;
    } cases[] = {
        {"2024-02-30", "yyyy-MM-dd", true, 2024, 2, 29},
        {"1850-13-01", "yyyy-MM-dd", true, 1900, 12, 1},
        {"2023-02-29", "yyyy-MM-dd", true, 2023, 2, 28},
        // Century years leap only when divisible by 400.
        {"2000-02-29", "yyyy-MM-dd", true, 2000, 2, 29},
        {"1900-02-29", "yyyy-MM-dd", true, 1900, 2, 28},
        {"2024-02", "yyyy-MM-dd", false, 0, 0, 0},
        // Each character that is not a digit starts the next number, even after another one.
        {"2024-02-", "yyyy-MM-dd", true, 2024, 2, 1},
        {"2024--7", "yyyy-MM-dd", true, 2024, 1, 7},
        {"-1980-05", "yyyy-MM-dd", true, 1900, 12, 5},
        {"12/25/2020", "MM/dd/yyyy", true, 2020, 12, 25},
        {"25.12.2020", "dd.MM.yyyy", true, 2020, 12, 25},
    };
    for (const auto& c : cases) {
        CDay day;
        EXPECT_EQ(c.ok, day.parse(c.text, c.format)) << c.text;
        EXPECT_EQ(c.y, day.year) << c.text;
        EXPECT_EQ(c.m, day.month) << c.text;
        EXPECT_EQ(c.d, day.day) << c.text;
    }
    CDay first;
    first.parse("1900-01-01", "yyyy-MM-dd");
    EXPECT_EQ(1, first.dayNumber());
    CDay march;
    march.parse("1904-03-01", "yyyy-MM-dd");
    EXPECT_EQ(1521, march.dayNumber());
    CDay leapCentury;
    leapCentury.parse("2000-02-15", "yyyy-MM-dd");
    EXPECT_EQ(36570, leapCentury.dayNumber());
    for (const char* text :
         {"1900-01-01", "1980-02-29", "2000-01-01", "2024-12-31", "2025-01-01", "2037-06-15"}) {
        CDay d;
        d.parse(text, "yyyy-MM-dd");
        EXPECT_EQ(text, CDay::format(d.dayNumber()));
    }
}

// A group deletion names what it could not delete: no ID, an ID of no group (also one being
// deleted already), or a text that is no group number (no code of its own).
TEST_F(Groups, deletingAGroupThatIsNotThereAnswersItsCode) {
    const std::string id = create("staff"), kept = create("visitors");
    const int untouched = 0x7e57;
    ASSERT_TRUE(server().deleteGroup(id));
    const struct {
        std::string id;
        int code;
    } cases[] = {{"", CObjectCompareServerJson::errParam},
                 {id, CObjectCompareServerJson::errNoGroup},
                 {"999", CObjectCompareServerJson::errNoGroup},
                 {id + " or 1=1", untouched},
                 {"-1", untouched},
                 {"+" + kept, untouched},
                 {" " + kept, untouched}};
    for (const auto& c : cases) {
        Zorvan::Infra::setLastError(untouched);
        EXPECT_FALSE(server().deleteGroup(c.id)) << c.id;
        EXPECT_EQ(c.code, Zorvan::Infra::getLastError()) << c.id;
    }
    EXPECT_TRUE(server().deleteGroup(kept));  // a number only in decimal digits deletes nothing
}

// An empty library has all its room free: the share of the budget that other data takes is
// counted as free in full while no person is stored, and that share is written down.
TEST_F(Groups, anEmptyLibraryAnswersAllItsRoomFree) {
    create("staff");
    std::remove(real("/mnt/appdata/init_dbSpaceDiff").c_str());
    Json::Value reply;
    ASSERT_TRUE(server().getGroupSpaceInfo(reply));
    EXPECT_EQ(10000u, reply["totalCount"].asUInt());
    EXPECT_EQ(10000u, reply["freeCount"].asUInt());
    EXPECT_EQ(64u, reply["totalSize"].asUInt());
    EXPECT_EQ(64u, reply["freeSize"].asUInt());
    const long diff = std::strtol(readFile("/mnt/appdata/init_dbSpaceDiff").c_str(), nullptr, 10);
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, 64L << 20);
}

// With persons in the library, the space others use stays as it was measured: only an empty
// library measures it again.
TEST_F(Groups, aLibraryWithPersonsKeepsTheMeasuredShareOfOtherData) {
    const uint32_t g = static_cast<uint32_t>(std::stoul(create("staff")));
    uint64_t person = 0;
    ASSERT_NO_FATAL_FAILURE(storeFeaturedPerson(g, 2, person));
    writeFile("/mnt/appdata/init_dbSpaceDiff", "7\n");
    Json::Value reply;
    ASSERT_TRUE(server().getGroupSpaceInfo(reply));
    EXPECT_EQ(9999u, reply["freeCount"].asUInt());
    EXPECT_EQ("7\n", readFile("/mnt/appdata/init_dbSpaceDiff"));
}

TEST_F(Groups, deleteByUidAnswersPerElement) {
    const std::string id = create("staff");
    FacePersonInfo p{};
    p.GroupId = static_cast<uint32_t>(std::stoul(id));
    std::snprintf(p.Name, sizeof p.Name, "x");
    uint64_t uid = 0;
    ASSERT_TRUE(m_dbServer->insertFace(p, uid));
    Json::Value uids(Json::arrayValue), reply;
    uids.append("777");
    uids.append(std::to_string(uid));
    uids.append("12abc");
    ASSERT_TRUE(server().deleteByUID(uids, reply));
    EXPECT_EQ("[1,0,1]", compact(reply));
    EXPECT_EQ("0", scalar("select count(*) from FaceInfoTable"));
    uint32_t token = 0;
    ASSERT_TRUE(server().getAppendToken(token));
    EXPECT_EQ(1u, token);
}

// ---- channels made when face analysis is switched on -------------------------------------------

class DelayedChannels : public FaceLibraryTest {
protected:
    // The channels the server asked for, counted; face analysis on or off in the configuration.
    void start(const char* delays, bool memFree, bool faceAnalysisOn) {
        Json::Value product = defaultProduct();
        if (delays != nullptr) product["FaceAnalysis"] = parse(delays);
        if (memFree) product["FaceRecognitionDB"]["SupportFaceMemFree"] = true;
        Json::Value configs(Json::objectValue);
        configs["VideoAnalyseGlobal"] = global(faceAnalysisOn);
        platform(product, configs);
        m_deps.analyser = [this] {
            ++m_analysers;
            return m_analyser.get();
        };
        m_deps.compare = [this](int) {
            ++m_compares;
            return m_compare.get();
        };
        m_analyser.reset(new CFeatureAnalyser(&m_double.analyser));
        m_compare.reset(new CFeatureCompare(&m_double.compare, 0));
        server();
    }
    static Json::Value global(bool on) {
        return parse(on ? R"([{"Scene": {"Type": "Other"}}, {"Scene": {"Type": "FaceAnalysis"}}])"
                        : R"([{"Scene": {"Type": "Other"}}, {"Scene": {"Type": "Other"}}])");
    }
    int m_analysers = 0, m_compares = 0;
};

TEST_F(DelayedChannels, constructionMakesTheChannelsNotDelayedOrAllWhenFaceAnalysisRuns) {
    const struct {
        const char* delays;  // the "FaceAnalysis" object; null: none
        bool on;
        bool analyser, compare;
    } cases[] = {
        {nullptr, false, true, true},
        {R"({"DealyFeatureCompareCreater": true, "DealyFeatureAnalyseCreater": true})", false,
         false, false},
        {R"({"DealyFeatureCompareCreater": true, "DealyFeatureAnalyseCreater": 1})", false, true,
         false},
        {R"({"DealyFeatureAnalyseCreater": true})", false, false, true},
        {R"({"DealyFeatureCompareCreater": true, "DealyFeatureAnalyseCreater": true})", true, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.delays != nullptr ? c.delays : "none") + (c.on ? " on" : ""));
        m_analysers = m_compares = 0;
        start(c.delays, false, c.on);
        EXPECT_EQ(c.analyser, server().featureAnalyser() != nullptr);
        EXPECT_EQ(c.compare, server().featureCompare() != nullptr);
        EXPECT_EQ(c.analyser ? 1 : 0, m_analysers);
        EXPECT_EQ(c.compare ? 1 : 0, m_compares);
        EXPECT_EQ(c.analyser ? "1|2" : "", server().algorithm());
    }
}

// Without delayed channels the channels and the library are there from construction: switching
// face analysis on neither loads the library again nor applies the face parameters again.
TEST_F(DelayedChannels, switchingOnWithoutDelaysLoadsNothingMore) {
    start(nullptr, false, false);
    std::string id;
    ASSERT_TRUE(server().createGroup(parse(R"({"GroupName": "kept"})"), id));
    const uint32_t g = static_cast<uint32_t>(std::stoul(id));
    uint64_t person = 0;
    ASSERT_NO_FATAL_FAILURE(storeFeaturedPerson(g, 2, person, "1|2"));
    ASSERT_TRUE(execute("update GroupInfoTable set GroupSize=1 where GroupId=" + id));
    m_double.library.clear();
    const int thresholds = m_double.thresholds.load();
    server().onVideoAnalyseGlobal("VideoAnalyseGlobal",
                                  std::make_shared<Json::Value>(global(true)));
    EXPECT_TRUE(m_double.library.empty());
    EXPECT_EQ(thresholds, m_double.thresholds.load());
    EXPECT_EQ(1, m_analysers);
    EXPECT_EQ(1, m_compares);
}

// Face thresholds have nowhere to go before the extraction channel is made: their listener says
// so; once face analysis is switched on they reach the channel.
TEST_F(DelayedChannels, faceThresholdsNeedTheExtractionChannel) {
    start(R"({"DealyFeatureCompareCreater": true, "DealyFeatureAnalyseCreater": true})", false,
          false);
    const auto params = std::make_shared<Json::Value>(parse(R"({"Confidence": 60})"));
    const int before = m_double.thresholds.load();
    EXPECT_FALSE(server().onFaceRecognitionParam("FaceRecognitionParam", params));
    EXPECT_EQ(before, m_double.thresholds.load());
    server().onVideoAnalyseGlobal("VideoAnalyseGlobal",
                                  std::make_shared<Json::Value>(global(true)));
    const int applied = m_double.thresholds.load();
    EXPECT_TRUE(server().onFaceRecognitionParam("FaceRecognitionParam", params));
    EXPECT_EQ(applied + 1, m_double.thresholds.load());
}

// Both channels delayed: the first switch-on makes them, loads the library and applies the face
// parameters once; with memory given back while face analysis is off, every switch-on loads it
// and every switch-off closes it instead.
TEST_F(DelayedChannels, switchingFaceAnalysisLoadsTheLibraryOnceOrEveryTimeWithMemoryFree) {
    enum Content { untouched, loaded, closed };
    const struct {
        bool memFree;
        std::vector<std::pair<bool, Content>> switches;  // face analysis on, what the channel holds
        int thresholds;                                  // face parameters applied in the end
    } cases[] = {
        {false, {{true, loaded}, {true, untouched}, {false, untouched}, {true, untouched}}, 1},
        {true, {{false, untouched}, {true, loaded}, {true, loaded}, {false, closed}}, 0},
    };
    const uint32_t sentinel = 999999;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memFree ? "memory free" : "kept");
        // The group is made by a server with its channels; the one under test starts after it.
        start(nullptr, false, false);
        std::string id;
        ASSERT_TRUE(server().createGroup(
            parse(c.memFree ? R"({"GroupName": "freed"})" : R"({"GroupName": "kept"})"), id));
        const uint32_t g = static_cast<uint32_t>(std::stoul(id));
        std::set<uint32_t> persons;
        for (int i = 0; i < 3; ++i) {
            uint64_t person = 0;
            ASSERT_NO_FATAL_FAILURE(storeFeaturedPerson(g, 2, person, "1|2"));
            persons.insert(static_cast<uint32_t>(person));
        }
        start(R"({"DealyFeatureCompareCreater": true, "DealyFeatureAnalyseCreater": true})",
              c.memFree, false);
        ASSERT_EQ(nullptr, server().featureCompare());
        m_analysers = m_compares = 0;
        const int thresholds = m_double.thresholds.load();
        bool made = false;
        for (size_t i = 0; i < c.switches.size(); ++i) {
            SCOPED_TRACE(i);
            const bool on = c.switches[i].first;
            m_double.library.clear();
            m_double.scenes.clear();
            m_double.sceneCalls = 0;
            m_double.library[g] = {sentinel};
            server().onVideoAnalyseGlobal("VideoAnalyseGlobal",
                                          std::make_shared<Json::Value>(global(on)));
            made = made || on;
            EXPECT_EQ(made, server().featureCompare() != nullptr);
            EXPECT_EQ(made, server().featureAnalyser() != nullptr);
            std::set<uint32_t> expected = {sentinel};
            if (c.switches[i].second == loaded) expected.insert(persons.begin(), persons.end());
            if (c.switches[i].second == closed)
                EXPECT_EQ(0u, m_double.library.count(g));
            else
                EXPECT_EQ(expected, m_double.library[g]);
            if (c.switches[i].second == closed && made) {
                ASSERT_FALSE(m_double.scenes.empty());
                EXPECT_EQ(0, m_double.scenes.back().armed);
                EXPECT_EQ(g, m_double.scenes.back().groupId);
                // One closing record for each group on each of the two video channels, the
                // last for channel 1.
                EXPECT_EQ(2 * std::stoi(scalar("select count(*) from GroupInfoTable")),
                          m_double.sceneCalls);
                EXPECT_EQ(1, m_double.scenes.back().channel);
                EXPECT_EQ(31, m_double.scenes.back().sceneType);
            }
        }
        EXPECT_EQ(1, m_analysers);
        EXPECT_EQ(1, m_compares);
        EXPECT_EQ(thresholds + c.thresholds, m_double.thresholds.load());
        // What was applied at the first switch-on is the configured set (its default here), not
        // an empty one.
        if (c.thresholds > 0) {
            EXPECT_NE(0, m_double.lastFirstByte.load());
        }
    }
}

}  // namespace
}  // namespace facelib_test
