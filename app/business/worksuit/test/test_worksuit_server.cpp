// The work-suit comparison server's frame and groups, called directly and over the relay.
#include <sqlcipher/sqlite3.h>

#include <filesystem>

#include "app/business/face/WorkSuitCompareServer.h"
#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "app/business/worksuit/WorkSuitCompDB.h"
#include "shared/base/LastError.h"
#include "shared/base/ScopedLogLevel.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

class WorkSuitServer : public FaceLibraryTest {
protected:
    CWorkSuitCompareServer& suits(
        const char* product = R"({"WorkSuitCompareDB": {"GroupNumber": 5}})") {
        if (!m_server) {
            if (!m_started) platform(parse(product));
            m_suitOpt.reset(new CWorkSuitCompDBOpt);
            m_suitOpt->init();
            m_suitDb.reset(new CWorkSuitCompDBServer(m_suitOpt.get()));
            CWorkSuitCompareServer::Deps deps;
            deps.dbServer = m_suitDb.get();
            deps.dbOpt = m_suitOpt.get();
            deps.deleteTimerDelay = 50;
            deps.batchPause = 1;
            m_server.reset(new CWorkSuitCompareServer(deps));
        }
        return *m_server;
    }
    void restart() {
        m_server.reset();
        m_suitDb.reset();
        m_suitOpt.reset();
    }
    void TearDown() override {
        restart();
        FaceLibraryTest::TearDown();
    }
    std::string create(const Json::Value& group) {
        Json::Value p, reply;
        p["Group"] = group;
        EXPECT_TRUE(suits().createGroup(p, reply)) << compact(group);
        return reply["GroupID"].asString();
    }
    // Takes the group table out of the library's database, so its group sizes cannot be summed.
    void dropGroupTable() {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK,
                  sqlite3_open(
                      real("/mnt/appdata/WorkSuitData/database/WorkSuitCompData.db").c_str(), &db));
        const int dropped =
            sqlite3_exec(db, "drop table GroupInfoTable", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(SQLITE_OK, dropped);
    }
    std::string suitScalar(const std::string& sql) {
        sqlite3* db = nullptr;
        std::string value;
        const std::string file = real("/mnt/appdata/WorkSuitData/database/WorkSuitCompData.db");
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW)
                value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return value;
    }
    // One stored work suit of the group with its feature: the group's size grows by one.
    void addSuit(const std::string& group) {
        WorkSuitInfo suit{};
        suit.GroupId = std::stoull(group);
        uint64_t suitId = 0;
        ASSERT_TRUE(m_suitDb->insertWorkSuitData(suit, suitId));
        WorkSuitFeatureInfo f{};
        f.ObjectId = suitId;
        f.ObjectGroupId = suit.GroupId;
        f.FeatureStat = 2;
        uint64_t id = 0;
        ASSERT_TRUE(m_suitDb->insertFeatureData(f, id));
    }
    // The error code of an import of one work suit of the group; the server has no extraction
    // channel, so a batch that passes the library's limits ends with 0x11340401.
    int importError(const std::string& group) {
        Json::Value p, reply;
        p["WorkSuit"][0]["GroupID"] = group;
        p["WorkSuit"][0]["SourceUID"] = "src";
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(suits().multiAppend(p, {}, reply));
        return Zorvan::Infra::getLastError();
    }
    std::unique_ptr<CWorkSuitCompDBOpt> m_suitOpt;
    std::unique_ptr<CWorkSuitCompDBServer> m_suitDb;
    std::unique_ptr<CWorkSuitCompareServer> m_server;
};

TEST_F(WorkSuitServer, createGroupValuesAndRefusals) {
    const struct {
        const char* group;
        const char* similarity;
        const char* policy;
    } created[] = {
        {R"({"GroupName": "a", "CutoutPolicy": 5})", "67", "0"},
        {R"({"GroupName": "b", "Similarity": 300, "CutoutPolicy": 1})", "44", "1"},
        {R"({"GroupName": "c", "Similarity": 80})", "80", "0"},
    };
    for (const auto& c : created) {
        const std::string id = create(parse(c.group));
        EXPECT_EQ(c.similarity,
                  suitScalar("select Similarity from GroupInfoTable where GroupId=" + id))
            << c.group;
        EXPECT_EQ(c.policy,
                  suitScalar("select cutoutPolicy from GroupInfoTable where GroupId=" + id))
            << c.group;
    }
    // A group detail holds at most 255 characters.
    const auto withDetail = [](const char* name, size_t length) {
        return std::string(R"({"GroupName": ")") + name + R"(", "GroupDetail": ")" +
               std::string(length, 'x') + "\"}";
    };
    const struct {
        std::string group;
        int error;
    } refused[] = {
        {R"({"GroupName": "x<y"})", 0x1134040B},
        {R"({"GroupName": "x>y"})", 0x1134040B},
        {R"({"GroupName": ""})", 0x1134040B},
        {R"({"GroupName": "n", "GroupType": "sixteen-chars-xx"})", 0x1134040B},
        {withDetail("n", 256), 0x1134040B},
        {R"({"GroupName": ")" + std::string(128, 'n') + "\"}", 0x1134040B},
    };
    for (const auto& r : refused) {
        Json::Value p, reply;
        p["Group"] = parse(r.group);
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(suits().createGroup(p, reply)) << r.group;
        EXPECT_EQ(r.error, Zorvan::Infra::getLastError()) << r.group;
    }
    const std::string d = create(parse(withDetail("d", 255)));
    EXPECT_EQ("255",
              suitScalar("select length(GroupDetail) from GroupInfoTable where GroupId=" + d));
    create(parse(R"({"GroupName": "e"})"));
    Json::Value p, reply;
    p["Group"]["GroupName"] = "sixth";
    EXPECT_FALSE(suits().createGroup(p, reply));
    EXPECT_EQ(0x11340400, Zorvan::Infra::getLastError());
}

TEST_F(WorkSuitServer, bindingsListingAndDeletion) {
    const std::string a = create(parse(R"({"GroupName": "a", "Similarity": 70})"));
    const std::string b = create(parse(R"({"GroupName": "b"})"));
    Json::Value set;
    set["Channel"] = 1;
    set["GroupList"] = parse("[{\"GroupID\": \"" + a + "\", \"Similarity\": 90}]");
    ASSERT_TRUE(suits().setGroup(set));
    set["Channel"] = 0;
    set["GroupList"] = parse("[{\"GroupID\": \"" + a + "\"}, {\"GroupID\": \"" + b + "\"}]");
    ASSERT_TRUE(suits().setGroup(set));
    Json::Value find, reply;
    find["GroupID"] = a;
    ASSERT_TRUE(suits().findGroup(find, reply));
    EXPECT_EQ("[0,1]", compact(reply["GroupList"][0]["Channels"]));
    EXPECT_EQ("[90,90]", compact(reply["GroupList"][0]["Similarity"]));
    // An empty list unbinds every group from channel 0 only.
    set["GroupList"] = Json::Value(Json::arrayValue);
    ASSERT_TRUE(suits().setGroup(set));
    reply = Json::Value();
    ASSERT_TRUE(suits().findGroup(Json::Value(Json::objectValue), reply));
    EXPECT_EQ("[1]", compact(reply["GroupList"][0]["Channels"]));
    EXPECT_EQ("[-1]", compact(reply["GroupList"][1]["Channels"]));
    // An unknown group is no failure: the list is only empty.
    Json::Value unknown, none;
    unknown["GroupID"] = "999";
    ASSERT_TRUE(suits().findGroup(unknown, none));
    EXPECT_EQ("[]", compact(none["GroupList"]));
    set["Channel"] = 2;
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(suits().setGroup(set));
    EXPECT_EQ(0x1134040B, Zorvan::Infra::getLastError());
    Json::Value get, listed;
    get["Channel"] = 2;  // the camera has 2 channels
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(suits().getGroup(get, listed));
    EXPECT_EQ(0x11340402, Zorvan::Infra::getLastError());
    get["Channel"] = 1;
    ASSERT_TRUE(suits().getGroup(get, listed));
    EXPECT_EQ(a, listed["GroupList"][0]["GroupID"].asString());
    // Similarity 101 is ignored.
    Json::Value modify;
    modify["Group"]["GroupID"] = a;
    modify["Group"]["Similarity"] = 101;
    ASSERT_TRUE(suits().modifyGroup(modify));
    EXPECT_EQ("90", suitScalar("select Similarity from GroupInfoTable where GroupId=" + a));
    Json::Value del;
    del["GroupID"] = "999";
    EXPECT_FALSE(suits().deleteGroup(del));
    EXPECT_EQ(0x11340402, Zorvan::Infra::getLastError());
    writeFile("/mnt/appdata/WorkSuitData/pic/" + a + "/p.jpg", "x");
    del["GroupID"] = a;
    ASSERT_TRUE(suits().deleteGroup(del));
    ASSERT_TRUE(waitFor([&] { return suits().workersIdle(); }));
    EXPECT_FALSE(std::filesystem::exists(real("/mnt/appdata/WorkSuitData/pic/" + a)));
    EXPECT_FALSE(std::filesystem::exists(real("/mnt/appdata/WorkSuitData/init/groupaddr")));
    EXPECT_EQ("1", suitScalar("select count(*) from GroupInfoTable"));
}

// The space that was already taken while the library was empty is measured then, kept in its
// file and read back by a start with work suits, whose free size it still corrects.
TEST_F(WorkSuitServer, spaceTakenBeforeTheLibraryIsKeptAcrossRestarts) {
    const std::string diffFile = "/mnt/appdata/WorkSuitData/init/init_dbSpaceDiff";
    suits(R"({"WorkSuitCompareDB": {"GroupNumber": 5, "WorkSuitNumber": 100,
              "StorageSpace": 512, "PictureSize": 100}})");
    const std::string group = create(parse(R"({"GroupName": "a"})"));
    EXPECT_TRUE(std::filesystem::exists(real(diffFile)));
    ASSERT_NO_FATAL_FAILURE(addSuit(group));
    ASSERT_EQ("1", suitScalar("select sum(GroupSize) from GroupInfoTable"));
    auto freeMiB = [&](const char* diff) {
        restart();
        writeFile(diffFile, diff);
        Json::Value reply;
        EXPECT_TRUE(suits().getGroupSpaceInfo(reply));
        EXPECT_EQ(diff, readFile(diffFile));  // read, not measured again
        return reply["freeSize"].asInt();
    };
    const int without = freeMiB("0\n");
    const int with = freeMiB("104857600\n");  // 100 MiB
    EXPECT_GT(with, without);
    EXPECT_LE(with - without, 100);
}

// Room for two suits of at most 32 MiB in 64 MiB: the counts and sizes of the reply, the share of
// the space taken before the library that a library half full still gets back, and the refusal of
// an import once the library holds as many suits as it may.
TEST_F(WorkSuitServer, groupSpaceAndTheCountLimitOfImports) {
    const std::string diffFile = "/mnt/appdata/WorkSuitData/init/init_dbSpaceDiff";
    const char* product = R"({"WorkSuitCompareDB": {"GroupNumber": 5, "WorkSuitNumber": 2,
                              "StorageSpace": 64, "PictureSize": 32768}})";
    suits(product);
    const std::string group = create(parse(R"({"GroupName": "a"})"));
    Json::Value reply;
    ASSERT_TRUE(suits().getGroupSpaceInfo(reply));
    EXPECT_EQ(2u, reply["totalCount"].asUInt());
    EXPECT_EQ(2u, reply["freeCount"].asUInt());
    EXPECT_EQ(64u, reply["totalSize"].asUInt());
    // Empty: what was taken before is all given back, so the whole grant is free.
    EXPECT_EQ(64u, reply["freeSize"].asUInt());
    EXPECT_EQ(0x11340401, importError(group));

    ASSERT_NO_FATAL_FAILURE(addSuit(group));
    restart();
    writeFile(diffFile, "33554432\n");  // 32 MiB taken before the library
    reply = Json::Value();
    ASSERT_TRUE(suits(product).getGroupSpaceInfo(reply));
    EXPECT_EQ(1u, reply["freeCount"].asUInt());
    // 64 MiB less what the library takes (under 1 MiB), and half of the 32 MiB back.
    EXPECT_GE(reply["freeSize"].asUInt(), 79u);
    EXPECT_LE(reply["freeSize"].asUInt(), 80u);
    EXPECT_EQ("33554432\n", readFile(diffFile));
    EXPECT_EQ(0x11340401, importError(group));

    ASSERT_NO_FATAL_FAILURE(addSuit(group));
    EXPECT_EQ(0x11340408, importError(group));
    reply = Json::Value();
    ASSERT_TRUE(suits().getGroupSpaceInfo(reply));
    EXPECT_EQ(0u, reply["freeCount"].asUInt());
    // Full: nothing of the space taken before comes back.
    EXPECT_GE(reply["freeSize"].asUInt(), 62u);
    EXPECT_LE(reply["freeSize"].asUInt(), 63u);
}

// Less than 1 MiB free refuses imports: a grant of 1 MiB that the library's own files already
// use, and a grant of none (whose reply gets nothing of the space taken before). A grant larger
// than the file system's room counts only that room.
TEST_F(WorkSuitServer, importsNeedOneMiBOfTheGrantAndTheFileSystem) {
    const struct {
        unsigned grantMiB;
        int error;  // of an import
    } cases[] = {{1, 0x11340409}, {0, 0x11340409}, {4000000000u, 0x11340401}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grantMiB);
        restart();
        platform(parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5, "StorageSpace": )" +
                       std::to_string(c.grantMiB) + "}}"));
        Json::Value name;
        name["GroupName"] = "g" + std::to_string(c.grantMiB);
        const std::string group = create(name);
        ASSERT_NO_FATAL_FAILURE(addSuit(group));
        restart();
        writeFile("/mnt/appdata/WorkSuitData/init/init_dbSpaceDiff", "33554432\n");
        EXPECT_EQ(c.error, importError(group));
        Json::Value reply;
        ASSERT_TRUE(suits().getGroupSpaceInfo(reply));
        EXPECT_EQ(c.grantMiB, reply["totalSize"].asUInt());
        if (c.grantMiB == 0) {
            EXPECT_EQ(0u, reply["freeSize"].asUInt());
        } else if (c.grantMiB > 1) {
            EXPECT_LT(reply["freeSize"].asUInt(), c.grantMiB / 2);
        }
    }
}

// More suits than maximum-size pictures fit in the grant: the space taken before the library is
// not taken off what is free, it is only given back while the library has room for more.
TEST_F(WorkSuitServer, aLibraryBeyondItsPictureRoomGetsNoShareOfTheSpaceTakenBefore) {
    const char* product = R"({"WorkSuitCompareDB": {"GroupNumber": 5, "WorkSuitNumber": 5,
                              "StorageSpace": 64, "PictureSize": 32768}})";
    suits(product);
    const std::string group = create(parse(R"({"GroupName": "a"})"));
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(addSuit(group));
    restart();
    writeFile("/mnt/appdata/WorkSuitData/init/init_dbSpaceDiff", "33554432\n");
    Json::Value reply;
    ASSERT_TRUE(suits(product).getGroupSpaceInfo(reply));
    EXPECT_EQ(2u, reply["freeCount"].asUInt());
    // 64 MiB less what the library takes (under 1 MiB).
    EXPECT_GE(reply["freeSize"].asUInt(), 62u);
    EXPECT_LE(reply["freeSize"].asUInt(), 63u);
}

// A library whose group sizes cannot be summed answers neither the space nor an import.
TEST_F(WorkSuitServer, withoutTheGroupSizesNoSpaceIsAnsweredAndNoImportTaken) {
    const std::string group = create(parse(R"({"GroupName": "a"})"));
    ASSERT_NO_FATAL_FAILURE(dropGroupTable());
    Json::Value reply;
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(suits().getGroupSpaceInfo(reply));
    EXPECT_EQ(0x11340403, Zorvan::Infra::getLastError());
    EXPECT_EQ(0x11340403, importError(group));
}

TEST_F(WorkSuitServer, interruptedDeletionResumesAfterRestart) {
    const std::string a = create(parse(R"({"GroupName": "a"})"));
    const std::string b = create(parse(R"({"GroupName": "b"})"));
    WorkSuitInfo s{};
    s.GroupId = std::stoull(a);
    uint64_t id = 0;
    ASSERT_TRUE(m_suitDb->insertWorkSuitData(s, id));
    s.GroupId = std::stoull(b);
    ASSERT_TRUE(m_suitDb->insertWorkSuitData(s, id));
    restart();
    writeFile("/mnt/appdata/WorkSuitData/init/groupaddr", a + "\nnot-a-number\n" + b + "\n");
    suits();
    ASSERT_TRUE(waitFor([&] {
        return !std::filesystem::exists(real("/mnt/appdata/WorkSuitData/init/groupaddr"));
    }));
    ASSERT_TRUE(waitFor([&] { return suits().workersIdle(); }));
    EXPECT_EQ("0", suitScalar("select count(*) from WorkSuitInfoTable"));
}

// A pending group number of ten digits, the widest the file holds, is still taken up and removed.
TEST_F(WorkSuitServer, aTenDigitPendingGroupIsRemovedAfterRestart) {
    suits();
    restart();
    writeFile("/mnt/appdata/WorkSuitData/pic/4294967295/p.jpg", "x");
    writeFile("/mnt/appdata/WorkSuitData/init/groupaddr", "4294967295\n");
    suits();
    ASSERT_TRUE(waitFor([&] {
        return !std::filesystem::exists(real("/mnt/appdata/WorkSuitData/init/groupaddr"));
    }));
    ASSERT_TRUE(waitFor([&] { return suits().workersIdle(); }));
    EXPECT_FALSE(std::filesystem::exists(real("/mnt/appdata/WorkSuitData/pic/4294967295")));
}

TEST_F(WorkSuitServer, overTheRelayCapsTokensAndUnbuiltMethods) {
    platform(parse(
        R"({"WorkSuitCompareDB": {"GroupNumber": 5, "ImportBigNumber": 7, "WorkSuitNumber": 900}})"));
    suits();
    ASSERT_TRUE(suits().ready());
    RelayClient client(socketPath());
    Json::Value caps =
        client.callService("WorkSuitCompareServer", "getCaps", Json::Value(Json::objectValue));
    ASSERT_TRUE(caps["result"].asBool()) << compact(caps);
    EXPECT_EQ(2u, caps["reply"]["SinglePicMaxLength"].asUInt());
    EXPECT_EQ(10u, caps["reply"]["MultiAppendPicLength"].asUInt());
    EXPECT_EQ(75u, caps["reply"]["WorkSuitSimilarity"].asUInt());
    EXPECT_EQ(5u, caps["reply"]["MaxGroupNum"].asUInt());
    EXPECT_EQ(7u, caps["reply"]["ImportBigNumber"].asUInt());
    EXPECT_EQ(900u, caps["reply"]["MaxWorkSuitNum"].asUInt());
    // The two flags are plain ints of 1: a client reads re-extraction support and one group a link.
    EXPECT_TRUE(caps["reply"]["ReAbstract"].isInt());
    EXPECT_EQ(1, caps["reply"]["ReAbstract"].asInt());
    EXPECT_EQ(1, caps["reply"]["SingleLinkGroupNum"].asInt());
    const uint32_t first = client
                               .callService("WorkSuitCompareServer", "getAppendToken",
                                            Json::Value(Json::objectValue))["reply"]["Token"]
                               .asUInt();
    const uint32_t second = client
                                .callService("WorkSuitCompareServer", "getAppendToken",
                                             Json::Value(Json::objectValue))["reply"]["Token"]
                                .asUInt();
    EXPECT_EQ(first + 1, second);
    // The reason of the refusal is the warning it logs: warnings are shown from here on.
    const kv::test::ScopedLogLevel shown(Zorvan::Infra::logLevelWarn);
    const Json::Value prefixed =
        client.callService("WorkSuitCompareServer", "WorkSuitCompareServer.createGroup",
                           Json::Value(Json::objectValue));
    EXPECT_FALSE(prefixed["result"].asBool());
    EXPECT_EQ(prefixed["reason"].asString(),
              "WorkSuitCompareServer does not serve \"WorkSuitCompareServer.createGroup\"")
        << compact(prefixed);
    EXPECT_FALSE(client
                     .callService("WorkSuitCompareServer", "multiAppend",
                                  Json::Value(Json::objectValue))["result"]
                     .asBool());
}

// Every method name reaches its own operation through the request handler; the operations
// without a reply leave the relay's reply document as it came, and "doFind" hands back no
// binary data.
TEST_F(WorkSuitServer, theHandlerServesEveryMethodByItsName) {
    suits();
    ASSERT_TRUE(suits().ready());
    const Json::Value untouched = parse(R"({"Relay": "as given"})");
    Json::Value reply;
    BPTool::CBinaryData replyData;
    // The reply of the call (the relay's untouched document before it) and its result.
    auto call = [&](const char* method, const char* params) {
        Json::Value request;
        request["params"] = parse(params);
        reply = untouched;
        replyData = BPTool::CBinaryData();
        Zorvan::Infra::setLastError(0);
        const BPTool::CBinaryData none;
        return suits().workSuitCompareServerFunc(0, "WorkSuitCompareServer", method, request, none,
                                                 reply, replyData);
    };
    auto groups = [&](const char* method, const std::string& params) {
        EXPECT_TRUE(call(method, params.c_str())) << method;
        return reply["GroupList"].size();
    };

    ASSERT_TRUE(call("createGroup", R"({"Group": {"GroupName": "coats"}})"));
    const std::string g = reply["GroupID"].asString();
    ASSERT_FALSE(g.empty());
    ASSERT_TRUE(call("createGroup", R"({"Group": {"GroupName": "vests"}})"));
    const std::string other = reply["GroupID"].asString();

    // getGroup lists the groups of one channel, findGroup the groups asked for (all: none named).
    EXPECT_EQ(0u, groups("getGroup", R"({"Channel": 0})"));
    EXPECT_EQ(2u, groups("findGroup", "{}"));
    EXPECT_EQ(1u, groups("findGroup", R"({"GroupID": ")" + g + "\"}"));
    EXPECT_TRUE(
        call("setGroup", (R"({"Channel": 0, "GroupList": [{"GroupID": ")" + g + "\"}]}").c_str()));
    EXPECT_EQ(untouched, reply);
    EXPECT_EQ(1u, groups("getGroup", R"({"Channel": 0})"));
    EXPECT_EQ(g, reply["GroupList"][0]["GroupID"].asString());
    EXPECT_TRUE(
        call("modifyGroup",
             (R"({"Group": {"GroupID": ")" + g + R"(", "GroupName": "jackets"}})").c_str()));
    EXPECT_EQ(untouched, reply);
    EXPECT_EQ(1u, groups("findGroup", R"({"GroupID": ")" + g + "\"}"));
    EXPECT_EQ("jackets", reply["GroupList"][0]["GroupName"].asString());

    EXPECT_TRUE(call("getGroupSpaceInfo", "{}"));
    EXPECT_TRUE(reply.isMember("totalCount") && reply.isMember("freeSize")) << compact(reply);
    EXPECT_TRUE(call("getAppendToken", "{}"));
    EXPECT_TRUE(reply["Token"].isUInt());

    // A search: its token, a page beyond its (empty) total, its end; then the token is gone.
    ASSERT_TRUE(
        call("startFind", (R"({"Condition": {}, "WorkSuit": {"GroupID": ")" + g + "\"}}").c_str()));
    const Json::UInt token = reply["Token"].asUInt();
    EXPECT_EQ(0, reply["TotalCount"].asInt());
    const std::string page = R"({"Condition": {"Token": )" + std::to_string(token) +
                             R"(, "BeginNumber": 0, "Count": 5}})";
    EXPECT_FALSE(call("doFind", page.c_str()));
    EXPECT_EQ(0x11340405, Zorvan::Infra::getLastError());
    EXPECT_EQ(0u, replyData.len());
    const std::string stop = R"({"Token": )" + std::to_string(token) + "}";
    EXPECT_TRUE(call("stopFind", stop.c_str()));
    EXPECT_EQ(untouched, reply);
    EXPECT_FALSE(call("stopFind", stop.c_str()));
    EXPECT_EQ(0x11340404, Zorvan::Infra::getLastError());
    EXPECT_FALSE(call("doFind", page.c_str()));
    EXPECT_EQ(0x11340404, Zorvan::Infra::getLastError());

    // Re-extraction: nothing named is nothing to do; a named work suit that is not stored leaves
    // nothing to re-extract; a group re-extraction needs the extraction channel.
    EXPECT_TRUE(call("reAbstract", R"({"WorkSuit": []})"));
    EXPECT_EQ(untouched, reply);
    EXPECT_FALSE(call("reAbstract", R"({"WorkSuit": [{"UID": "77"}]})"));
    EXPECT_EQ(0x1134040A, Zorvan::Infra::getLastError());
    EXPECT_EQ(untouched, reply);
    EXPECT_FALSE(call("groupReAbstract", (R"({"GroupIDs": [")" + g + "\"]}").c_str()));
    EXPECT_EQ(0x11340401, Zorvan::Infra::getLastError());
    EXPECT_TRUE(call("stopReAbstract", "{}"));

    // Deletion by work-suit id answers per id; by source id needs an existing group.
    EXPECT_TRUE(call("deleteByUID", R"({"UID": ["5", "6"]})"));
    EXPECT_EQ(2u, reply["ErrCode"].size()) << compact(reply);
    EXPECT_FALSE(call("deleteBySourceUID", R"({"GroupID": "123456", "SourceUID": ["s"]})"));
    EXPECT_EQ(0x11340402, Zorvan::Infra::getLastError());
    EXPECT_TRUE(call("deleteBySourceUID",
                     (R"({"GroupID": ")" + other + R"(", "SourceUID": ["s"]})").c_str()));
    EXPECT_EQ(1u, reply["ErrCode"].size()) << compact(reply);

    // Binary data of no bytes is no picture data: refused before the import looks at it.
    {
        const uint8_t byte = 0;
        const BPTool::CBinaryData empty(&byte, 0);
        Json::Value request;
        request["params"] =
            parse(R"({"WorkSuit": [{"GroupID": ")" + g + R"(", "SourceUID": "s"}]})");
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(suits().workSuitCompareServerFunc(0, "WorkSuitCompareServer", "multiAppend",
                                                       request, empty, reply, replyData));
        EXPECT_EQ(0, Zorvan::Infra::getLastError());
    }

    EXPECT_TRUE(call("deleteGroup", (R"({"GroupID": ")" + other + "\"}").c_str()));
    EXPECT_EQ(untouched, reply);
    EXPECT_EQ(0u, groups("findGroup", R"({"GroupID": ")" + other + "\"}"));
    ASSERT_TRUE(waitFor([&] { return suits().workersIdle(); }));
}

TEST(WorkSuitProgress, percentOfTheRunBelowItsEnd) {
    const struct {
        uint32_t done, queued;
        bool sent;
        int percent;
    } cases[] = {
        {5, 10, true, 50}, {0, 3, true, 0}, {2, 3, true, 66}, {10, 10, false, 0}, {0, 0, false, 0}};
    for (const auto& c : cases) {
        Json::Value data;
        EXPECT_EQ(c.sent, CWorkSuitCompareServer::progressData(c.done, c.queued, 42, "SN1", data))
            << c.done << "/" << c.queued;
        if (!c.sent) continue;
        const Json::Value& info = data["Infos"][0];
        EXPECT_EQ(c.percent, info["Process"].asInt());
        EXPECT_TRUE(info["GroupID"].isUInt64());
        EXPECT_EQ(42u, info["GroupID"].asUInt64());
        EXPECT_EQ("SN1", info["SN"].asString());
    }
}

TEST(WorkSuitDocument, parsingAndWildcards) {
    CWorkSuitCompareServer::WorkSuitRecord record;
    EXPECT_EQ(-1, CWorkSuitCompareServer::parseWorkSuit(
                      parse(R"({"UID": "12345678901234567890123456789012"})"), record));
    EXPECT_EQ(0, CWorkSuitCompareServer::parseWorkSuit(
                     parse(R"({"UID": "1234567890123456789012345678901"})"), record));
    EXPECT_EQ(0, CWorkSuitCompareServer::parseWorkSuit(
                     parse(R"({"UID": "0x10", "GroupID": "*7*"})"), record));
    EXPECT_EQ(16u, record.UID);
    EXPECT_STREQ("7", record.GroupID);
    // "FeatureState" when the document has one, else the caller's default (0 unless given).
    EXPECT_EQ(0, record.FeatureState);
    ASSERT_EQ(0, CWorkSuitCompareServer::parseWorkSuit(parse("{}"), record, 100));
    EXPECT_EQ(100, record.FeatureState);
    ASSERT_EQ(0,
              CWorkSuitCompareServer::parseWorkSuit(parse(R"({"FeatureState": 3})"), record, 100));
    EXPECT_EQ(3, record.FeatureState);
    // Each text is refused at the length its field cannot hold with its end, never cut.
    const struct {
        const char* key;
        size_t field;
    } bounds[] = {{"GroupID", 64}, {"GroupName", 128}, {"SourceUID", 64}, {"SourceFileName", 64}};
    for (const auto& b : bounds) {
        Json::Value doc;
        doc[b.key] = std::string(b.field - 1, 'x');
        EXPECT_EQ(0, CWorkSuitCompareServer::parseWorkSuit(doc, record)) << b.key;
        doc[b.key] = std::string(b.field, 'x');
        EXPECT_EQ(-1, CWorkSuitCompareServer::parseWorkSuit(doc, record)) << b.key;
    }
    Json::Value image;
    image["Image"]["FilePath"] = std::string(255, 'u');
    EXPECT_EQ(0, CWorkSuitCompareServer::parseWorkSuit(image, record));
    EXPECT_EQ(std::string(255, 'u'), record.FilePath);
    image["Image"]["FilePath"] = std::string(256, 'u');
    EXPECT_EQ(-1, CWorkSuitCompareServer::parseWorkSuit(image, record));
    // A star at position 1 takes the letter before it along, also when it is the last letter.
    const struct {
        const char* in;
        const char* out;
    } trims[] = {{"ab*cd", "ab*cd"}, {"a*b", "b"},  {"*a", "a"},
                 {"a*", ""},         {"ab*", "ab"}, {"*ab*", "ab"}};
    for (const auto& t : trims)
        EXPECT_EQ(t.out, CWorkSuitCompareServer::trimWildcard(t.in)) << t.in;
}

}  // namespace
}  // namespace facelib_test

namespace facelib_test {
namespace {

class WorkSuitSearch : public WorkSuitServer {
protected:
    // Group g gets n work suits with feature rows (state, algorithm) and pictures on flash.
    void add(const std::string& group, const char* source, int state, const char* algorithm) {
        WorkSuitInfo s{};
        s.GroupId = std::stoull(group);
        std::snprintf(s.SourceUID, sizeof s.SourceUID, "%s", source);
        const std::string picture =
            "/mnt/appdata/WorkSuitData/pic/" + group + "/" + source + ".jpg";
        std::snprintf(s.ImagePath, sizeof s.ImagePath, "%s", picture.c_str());
        writeFile(picture, "jpeg");
        uint64_t id = 0;
        ASSERT_TRUE(m_suitDb->insertWorkSuitData(s, id));
        WorkSuitFeatureInfo f{};
        f.ObjectId = id;
        f.ObjectGroupId = s.GroupId;
        f.FeatureStat = static_cast<uint8_t>(state);
        std::snprintf(f.Algorithm, sizeof f.Algorithm, "%s", algorithm);
        uint64_t row = 0;
        ASSERT_TRUE(m_suitDb->insertFeatureData(f, row));
    }
    int total(const char* condition, const char* suit) {
        Json::Value p, reply;
        p["Condition"] = parse(condition);
        p["WorkSuit"] = parse(suit);
        EXPECT_TRUE(suits().startFind(p, reply)) << condition << suit;
        return reply["TotalCount"].asInt();
    }
};

TEST_F(WorkSuitSearch, filtersPagesTokensAndDeletions) {
    const std::string a = create(parse(R"({"GroupName": "a"})"));
    const std::string b = create(parse(R"({"GroupName": "b"})"));
    suits().setAlgorithm("ws|2");
    for (int i = 0; i < 6; ++i) add(a, ("a" + std::to_string(i)).c_str(), 2, "ws|2");
    add(a, "old", 2, "ws|1");
    add(a, "bad", 1, "ws|2");
    add(b, "b0", 2, "ws|2");
    add(b, "dup", 2, "ws|2");
    add(b, "dup", 2, "ws|2");
    add(b, "dup", 2, "ws|2");
    const struct {
        std::string condition;
        const char* suit;
        int total;
    } filters[] = {
        {"{}", "{}", 12},
        {"{}", R"({"FeatureState": 2})", 10},
        {"{\"GroupID\": [\"" + a + "\"]}", R"({"FeatureState": 1})", 2},
        {"{\"GroupID\": [\"" + a + "\", \"" + b + "\"]}", R"({"FeatureState": 2})", 10},
    };
    for (const auto& f : filters)
        EXPECT_EQ(f.total, total(f.condition.c_str(), f.suit)) << f.condition << f.suit;
    Json::Value p, reply;
    p["Condition"] = parse("{\"GroupID\": [\"" + a + "\"]}");
    p["WorkSuit"] = Json::Value(Json::objectValue);
    ASSERT_TRUE(suits().startFind(p, reply));
    const uint32_t token = reply["Token"].asUInt();
    EXPECT_EQ(8, reply["TotalCount"].asInt());
    const struct {
        uint32_t begin, count;
        bool ok;
        uint32_t found;
    } pages[] = {{6, 5, true, 2}, {8, 1, false, 0}, {0, 0, true, 0}};
    for (const auto& pg : pages) {
        Json::Value q, page;
        q["Condition"]["Token"] = static_cast<int>(token);
        q["Condition"]["BeginNumber"] = pg.begin;
        q["Condition"]["Count"] = pg.count;
        Zorvan::Memory::CPacket packet;
        EXPECT_EQ(pg.ok, suits().doFind(q, page, packet)) << pg.begin;
        if (pg.ok) {
            EXPECT_EQ(pg.found, page["Results"]["Found"].asUInt()) << pg.begin;
        }
    }
    Json::Value q, page;
    q["Condition"]["Token"] = static_cast<int>(token);
    q["Condition"]["Count"] = 8u;
    Zorvan::Memory::CPacket packet;
    ASSERT_TRUE(suits().doFind(q, page, packet));
    int oldModel = 0;
    for (const Json::Value& c : page["Results"]["Candidates"])
        oldModel += c["WorkSuit"]["FeatureState"].asInt() == 3;
    EXPECT_EQ(1, oldModel);
    EXPECT_EQ("a", page["Results"]["Candidates"][0]["WorkSuit"]["GroupName"].asString());
    Json::Value stop;
    stop["Token"] = std::to_string(token);
    EXPECT_FALSE(suits().stopFind(stop));
    stop["Token"] = token;
    EXPECT_TRUE(suits().stopFind(stop));
    EXPECT_FALSE(suits().stopFind(stop));
    // Deletions: by UID (one unknown, one not a number) and by source (three at once).
    Json::Value del, codes;
    del["UID"] = parse(R"(["1", "999", "x1"])");
    ASSERT_TRUE(suits().deleteByUID(del, codes));
    EXPECT_EQ("[0,1,1]", compact(codes["ErrCode"]));
    EXPECT_FALSE(std::filesystem::exists(real("/mnt/appdata/WorkSuitData/pic/" + a + "/a0.jpg")));
    Json::Value bySource, sourceCodes;
    bySource["GroupID"] = b;
    bySource["SourceUID"] = parse(R"(["dup", "none"])");
    ASSERT_TRUE(suits().deleteBySourceUID(bySource, sourceCodes));
    EXPECT_EQ("[0,1]", compact(sourceCodes["ErrCode"]));
    EXPECT_EQ("1", suitScalar("select count(*) from WorkSuitInfoTable where WorkSuitGroupId=" + b));
    Json::Value tooMany;
    for (int i = 0; i < 65; ++i) tooMany["UID"].append(std::to_string(i));
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(suits().deleteByUID(tooMany, codes));
    EXPECT_EQ(0x1134040B, Zorvan::Infra::getLastError());
}

TEST_F(WorkSuitSearch, stateThreeFilterPushedOutTokensAndRefusals) {
    const std::string a = create(parse(R"({"GroupName": "a"})"));
    suits().setAlgorithm("ws|2");
    add(a, "s0", 3, "ws|2");
    add(a, "s1", 3, "ws|2");
    add(a, "ok", 2, "ws|2");
    EXPECT_EQ(2, total("{}", R"({"FeatureState": 3})"));
    // The first search is pushed out by the 1024 searches opened after it.
    Json::Value p, reply;
    p["Condition"] = Json::Value(Json::objectValue);
    p["WorkSuit"] = Json::Value(Json::objectValue);
    ASSERT_TRUE(suits().startFind(p, reply));
    const uint32_t first = reply["Token"].asUInt();
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(suits().startFind(p, reply));
    const uint32_t last = reply["Token"].asUInt();
    EXPECT_EQ(3, reply["TotalCount"].asInt());
    const auto find = [&](const Json::Value& condition, Json::Value& page) {
        Json::Value q;
        q["Condition"] = condition;
        Zorvan::Memory::CPacket packet;
        Zorvan::Infra::setLastError(0);
        return suits().doFind(q, page, packet);
    };
    const struct {
        Json::Value token;
        int begin;  // -1: omitted
        bool ok;
        unsigned error;
    } finds[] = {
        {static_cast<int>(first), -1, false, 0x11340404},
        {std::to_string(last), -1, false, 0x11340404},
        {static_cast<int>(last), 3, false, 0x11340405},
        {static_cast<int>(last), 2, true, 0},
        {static_cast<int>(last), -1, true, 0},
    };
    for (const auto& f : finds) {
        Json::Value condition, page;
        condition["Token"] = f.token;
        if (f.begin >= 0) condition["BeginNumber"] = f.begin;
        EXPECT_EQ(f.ok, find(condition, page)) << compact(condition);
        EXPECT_EQ(f.error, Zorvan::Infra::getLastError()) << compact(condition);
        // "Count" omitted reads no rows.
        if (f.ok) {
            EXPECT_EQ(0u, page["Results"]["Found"].asUInt()) << compact(condition);
        }
    }
    Json::Value stop;
    stop["Token"] = first;
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(suits().stopFind(stop));
    EXPECT_EQ(0x11340404, Zorvan::Infra::getLastError());
    // 1024 searches stay open: the second one still answers.
    stop["Token"] = first + 1;
    EXPECT_TRUE(suits().stopFind(stop));
    stop["Token"] = 0xFFFFFFFFu;
    EXPECT_FALSE(suits().stopFind(stop));
    EXPECT_EQ(0x1134040B, Zorvan::Infra::getLastError());
    // A picture that cannot be removed keeps the whole work suit: rows and feature row.
    add(a, "stuck", 2, "ws|2");
    const std::string stuck = "/mnt/appdata/WorkSuitData/pic/" + a + "/stuck.jpg";
    std::filesystem::remove(real(stuck));
    writeFile(stuck + "/inner", "x");
    Json::Value del, codes;
    del["UID"] = parse(R"(["4", "1"])");
    while (del["UID"].size() < 64) del["UID"].append(std::to_string(900 + del["UID"].size()));
    ASSERT_TRUE(suits().deleteByUID(del, codes));
    ASSERT_EQ(64u, codes["ErrCode"].size());
    EXPECT_EQ(2, codes["ErrCode"][0].asInt());
    EXPECT_EQ(0, codes["ErrCode"][1].asInt());
    EXPECT_EQ(1, codes["ErrCode"][63].asInt());
    EXPECT_EQ("3", suitScalar("select count(*) from WorkSuitInfoTable"));
    EXPECT_EQ("3", suitScalar("select count(*) from FeatureValueTable"));
    EXPECT_EQ("1", suitScalar("select count(*) from FeatureValueTable where ObjectId=4"));
    EXPECT_EQ("0", suitScalar("select count(*) from FeatureValueTable where ObjectId=1"));
    // Refused requests of the deletion by source.
    const struct {
        Json::Value group;
        unsigned error;
    } refusals[] = {
        {"", 0x1134040B}, {std::string(64, '1'), 0x1134040B}, {7, 0x1134040B}, {"77", 0x11340402}};
    for (const auto& r : refusals) {
        Json::Value q, out;
        q["GroupID"] = r.group;
        q["SourceUID"] = parse(R"(["s0"])");
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(suits().deleteBySourceUID(q, out)) << compact(r.group);
        EXPECT_EQ(r.error, Zorvan::Infra::getLastError()) << compact(r.group);
    }
}

// A SourceUID deletes at most 64 work suits per request. A feature row that cannot be removed
// answers 2 for its work suit, whose own row is gone by then; a search of a library whose
// feature table is gone answers the database error.
TEST_F(WorkSuitSearch, sixtyFourPerSourceAndTheDatabasesFailures) {
    const std::string a = create(parse(R"({"GroupName": "a"})"));
    for (int i = 0; i < 65; ++i) add(a, "same", 2, "ws|2");
    Json::Value bySource, codes;
    bySource["GroupID"] = a;
    bySource["SourceUID"] = parse(R"(["same"])");
    ASSERT_TRUE(suits().deleteBySourceUID(bySource, codes));
    EXPECT_EQ("[0]", compact(codes["ErrCode"]));
    EXPECT_EQ("1", suitScalar("select count(*) from WorkSuitInfoTable"));
    const std::string left = suitScalar("select WorkSuitId from WorkSuitInfoTable");

    const auto exec = [this](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK,
                  sqlite3_open(
                      real("/mnt/appdata/WorkSuitData/database/WorkSuitCompData.db").c_str(), &db));
        const int done = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(SQLITE_OK, done) << sql;
    };
    exec(
        "create trigger keep before delete on FeatureValueTable begin select raise(abort, 'kept'); "
        "end");
    Json::Value del, out;
    del["UID"].append(left);
    ASSERT_TRUE(suits().deleteByUID(del, out));
    EXPECT_EQ("[2]", compact(out["ErrCode"]));
    EXPECT_EQ("0", suitScalar("select count(*) from WorkSuitInfoTable"));
    EXPECT_EQ("1", suitScalar("select count(*) from FeatureValueTable"));

    exec("drop table FeatureValueTable");
    Json::Value p, reply;
    p["Condition"] = Json::Value(Json::objectValue);
    p["WorkSuit"] = Json::Value(Json::objectValue);
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(suits().startFind(p, reply));
    EXPECT_EQ(0x11340403, Zorvan::Infra::getLastError());
}

// A page names every field of its work suits, and never holds more than the search counted when
// it started: a work suit stored since then is not on it. A page request without a condition is
// malformed, not a search that is missing.
TEST_F(WorkSuitSearch, aPageAnswersEveryFieldAndNoMoreThanTheSearchCounted) {
    const std::string a = create(parse(R"({"GroupName": "a"})"));
    suits().setAlgorithm("ws|2");
    WorkSuitInfo s{};
    s.GroupId = std::stoull(a);
    std::snprintf(s.SourceUID, sizeof s.SourceUID, "%s", "src");
    std::snprintf(s.SourceFileName, sizeof s.SourceFileName, "%s", "shirt.jpg");
    std::snprintf(s.ImagePath, sizeof s.ImagePath, "%s", "/mnt/appdata/WorkSuitData/pic/s.jpg");
    uint64_t id = 0;
    ASSERT_TRUE(m_suitDb->insertWorkSuitData(s, id));
    WorkSuitFeatureInfo f{};
    f.ObjectId = id;
    f.ObjectGroupId = s.GroupId;
    f.FeatureStat = 1;
    f.ErrorCode = 7;
    std::snprintf(f.Algorithm, sizeof f.Algorithm, "%s", "ws|2");
    uint64_t row = 0;
    ASSERT_TRUE(m_suitDb->insertFeatureData(f, row));
    Json::Value p, reply;
    p["Condition"] = Json::Value(Json::objectValue);
    p["WorkSuit"] = Json::Value(Json::objectValue);
    ASSERT_TRUE(suits().startFind(p, reply));
    ASSERT_EQ(1, reply["TotalCount"].asInt());
    add(a, "later", 2, "ws|2");

    Json::Value q, page;
    q["Condition"]["Token"] = reply["Token"].asInt();
    q["Condition"]["Count"] = 5u;
    Zorvan::Memory::CPacket packet;
    ASSERT_TRUE(suits().doFind(q, page, packet));
    EXPECT_EQ(1u, page["Results"]["Found"].asUInt());
    ASSERT_EQ(1u, page["Results"]["Candidates"].size());
    Json::Value expected;
    expected["UID"] = std::to_string(id);
    expected["GroupID"] = a;
    expected["GroupName"] = "a";
    expected["FeatureState"] = 1;
    expected["FeatureErrCode"] = 7;
    expected["Imagepath"] = "/mnt/appdata/WorkSuitData/pic/s.jpg";
    expected["SourceUID"] = "src";
    expected["SourceFileName"] = "shirt.jpg";
    EXPECT_EQ(compact(expected), compact(page["Results"]["Candidates"][0]["WorkSuit"]));

    Json::Value empty, none;
    empty["Condition"] = Json::Value(Json::objectValue);
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(suits().doFind(empty, none, packet));
    EXPECT_EQ(0x1134040B, Zorvan::Infra::getLastError());
}

}  // namespace
}  // namespace facelib_test

namespace facelib_test {
namespace {

// Every text of the document loses its wildcards, not only the group's; without "FeatureState"
// the caller's default is taken as given.
TEST(WorkSuitDocument, everyTextIsTrimmedAndTheStateIsTheCallersDefault) {
    CWorkSuitCompareServer::WorkSuitRecord record;
    ASSERT_EQ(
        0, CWorkSuitCompareServer::parseWorkSuit(
               parse(R"({"GroupName": "*coats*", "SourceUID": "a*s", "SourceFileName": "file*"})"),
               record, 7));
    EXPECT_STREQ("coats", record.GroupName);
    EXPECT_STREQ("s", record.SourceUID);
    EXPECT_STREQ("file", record.SourceFileName);
    EXPECT_EQ(7, record.FeatureState);
}

// A server without its database operations, or whose group sizes cannot be summed, is not ready
// and serves no request.
TEST_F(WorkSuitServer, withoutItsPartsOrTheGroupSizesTheServerIsNotReady) {
    ASSERT_TRUE(suits().ready());
    CWorkSuitCompareServer::Deps noOpt;
    noOpt.dbServer = m_suitDb.get();
    {
        CWorkSuitCompareServer partial(noOpt);
        EXPECT_FALSE(partial.ready());
    }
    // The tables are made when the database operations start: the group table goes after that.
    restart();
    m_suitOpt.reset(new CWorkSuitCompDBOpt);
    m_suitOpt->init();
    ASSERT_NO_FATAL_FAILURE(dropGroupTable());
    m_suitDb.reset(new CWorkSuitCompDBServer(m_suitOpt.get()));
    CWorkSuitCompareServer::Deps deps;
    deps.dbServer = m_suitDb.get();
    deps.dbOpt = m_suitOpt.get();
    m_server.reset(new CWorkSuitCompareServer(deps));
    EXPECT_FALSE(m_server->ready());
    RelayClient client(socketPath());
    EXPECT_FALSE(client
                     .callService("WorkSuitCompareServer", "getCaps",
                                  Json::Value(Json::objectValue))["result"]
                     .asBool());
}

}  // namespace
}  // namespace facelib_test

namespace facelib_test {
namespace {

// A product whose picture size limit is 0 leaves the server unready.
TEST_F(WorkSuitServer, aZeroPictureSizeLeavesTheServerUnready) {
    EXPECT_FALSE(suits(R"({"WorkSuitCompareDB": {"GroupNumber": 5, "PictureSize": 0}})").ready());
}

}  // namespace
}  // namespace facelib_test
