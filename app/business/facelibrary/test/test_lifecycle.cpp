// The face library across restarts and power losses, large group deletions and many clients
// at once.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <atomic>

#include <filesystem>
#include <thread>

#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"

extern char** environ;

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

class Lifecycle : public FaceLibraryTest {
protected:
    uint32_t addGroup(const char* name) {
        std::string id;
        EXPECT_TRUE(
            server().createGroup(parse(std::string(R"({"GroupName": ")") + name + "\"}"), id));
        return static_cast<uint32_t>(std::stoul(id));
    }
    void addRows(uint32_t group, int n) {
        for (int i = 0; i < n; ++i) {
            FacePersonInfo p{};
            p.GroupId = group;
            std::snprintf(p.Name, sizeof p.Name, "p%d", i);
            uint64_t id = 0;
            ASSERT_TRUE(m_dbServer->insertFace(p, id));
            FaceFeatureInfo f{};
            f.ObjectId = id;
            f.ObjectGroupId = group;
            f.FeatureStat = 2;
            uint64_t row = 0;
            ASSERT_TRUE(m_dbServer->insertFeatureValue(f, row));
        }
    }
    // Runs the camera process (which owns the platform and its relay socket until it dies) with
    // the arguments after the root until it is ready, then kills it: "" or what went wrong.
    std::string runAndKillChild(std::vector<std::string> arguments) {
        Json::Value scenario;
        scenario["productDefinition"] = defaultProduct();
        scenario["configs"] = Json::Value(Json::objectValue);
        writeFile("/scenario/platform.json", compact(scenario));
        writeFile("/app/pd/ProductDefinition", compact(defaultProduct()));
        std::filesystem::create_directories(real("/mnt/appdata/database"));
        const std::string ready = root() + "/child-ready";
        arguments.insert(arguments.begin(), {KV_FACELIBRARY_CHILD, root()});
        std::vector<char*> args;
        for (std::string& a : arguments) args.push_back(a.data());
        args.push_back(nullptr);
        pid_t child = 0;
        if (::posix_spawn(&child, KV_FACELIBRARY_CHILD, nullptr, nullptr, args.data(), environ) !=
            0)
            return "cannot start the child";
        int status = 0;
        bool ended = false;
        const bool started = waitFor(
                                 [&] {
                                     ended = ended || ::waitpid(child, &status, WNOHANG) == child;
                                     return ended || std::filesystem::exists(ready);
                                 },
                                 60000) &&
                             std::filesystem::exists(ready);
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        return started ? std::string() : "child status " + std::to_string(status);
    }
    std::string countOf(const char* table, const char* column, uint32_t group) {
        return scalar(std::string("select count(*) from ") + table + " where " + column + "=" +
                      std::to_string(group));
    }
};

TEST_F(Lifecycle, groupOf2500PersonsGoesInBatchesWithItsPictures) {
    const uint32_t group = addGroup("big");
    const uint32_t other = addGroup("other");
    addRows(group, 2500);
    addRows(other, 3);
    writeFile("/mnt/appdata/IPCPersonData/" + std::to_string(group) + "/a.jpg", "x");
    ASSERT_TRUE(server().deleteGroup(std::to_string(group)));
    EXPECT_FALSE(server().deleteGroup(std::to_string(group)));  // its row is gone at once
    settle();
    for (auto [table, column] :
         {std::pair<const char*, const char*>{"FaceInfoTable", "FaceGroupId"},
          {"FeatureValueTable", "ObjectGroupId"},
          {"FaceLikeInfoTable", "LikeGroupId"}}) {
        EXPECT_EQ("0", countOf(table, column, group)) << table;
        EXPECT_EQ("3", countOf(table, column, other)) << table;
    }
    EXPECT_FALSE(
        std::filesystem::exists(real("/mnt/appdata/IPCPersonData/" + std::to_string(group))));
    EXPECT_FALSE(std::filesystem::exists(real("/mnt/appdata/groupaddr")));
}

// A deletion asked for while the delete thread, having found nothing left, is on its way out is
// not left waiting for the next request: its group goes all the same.
TEST_F(Lifecycle, aDeletionWhileTheDeleteThreadEndsIsCarriedOut) {
    std::atomic<bool> held{false}, reached{false};
    std::string second;
    m_deps.deleteThreadLeaving = [&] {
        if (held.exchange(true)) return;
        reached = true;
        // Out once the second deletion is on file (and so in the list).
        waitFor([&] {
            return !second.empty() &&
                   readFile("/mnt/appdata/groupaddr").find(second + "\n") != std::string::npos;
        });
    };
    const uint32_t a = addGroup("a"), b = addGroup("b");
    addRows(a, 2);
    addRows(b, 3);
    second = std::to_string(b);
    ASSERT_TRUE(server().deleteGroup(std::to_string(a)));
    ASSERT_TRUE(waitFor([&] { return reached.load(); }));
    ASSERT_TRUE(server().deleteGroup(second));
    EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(real("/mnt/appdata/groupaddr")); }));
    settle();
    EXPECT_EQ("0", countOf("FaceInfoTable", "FaceGroupId", b));
    EXPECT_EQ("0", countOf("FeatureValueTable", "ObjectGroupId", b));
}

TEST_F(Lifecycle, interruptedDeletionsResumeAfterRestart) {
    const uint32_t a = addGroup("a"), b = addGroup("b"), keep = addGroup("keep");
    addRows(a, 3);
    addRows(b, 2);
    addRows(keep, 1);
    dropServer();
    // As a power loss leaves it: rows still there, the pending ids in the file (one line is
    // not a group number and is skipped).
    writeFile(
        "/mnt/appdata/groupaddr",
        std::to_string(a) + "\nfoo\n000" + std::to_string(b) + "\n");  // a number all the same
    server();
    ASSERT_TRUE(waitFor([&] { return !std::filesystem::exists(real("/mnt/appdata/groupaddr")); }));
    settle();
    EXPECT_EQ("0", countOf("FaceInfoTable", "FaceGroupId", a));
    EXPECT_EQ("0", countOf("FaceInfoTable", "FaceGroupId", b));
    EXPECT_EQ("1", countOf("FaceInfoTable", "FaceGroupId", keep));
}

// A group deleted before the delete timer has read the deletions a power loss interrupted: they
// are not lost with the file written again, and all three groups go.
TEST_F(Lifecycle, aDeletionBeforeTheTimerKeepsThoseAPowerLossInterrupted) {
    const uint32_t a = addGroup("a"), b = addGroup("b"), keep = addGroup("keep");
    addRows(a, 3);
    addRows(b, 2);
    addRows(keep, 1);
    dropServer();
    writeFile("/mnt/appdata/groupaddr", std::to_string(a) + "\n");
    m_deleteTimerDelay = 600000;  // not within the test
    ASSERT_TRUE(server().deleteGroup(std::to_string(b)));
    ASSERT_TRUE(waitFor([&] { return !std::filesystem::exists(real("/mnt/appdata/groupaddr")); }));
    settle();
    EXPECT_EQ("0", countOf("FaceInfoTable", "FaceGroupId", a));
    EXPECT_EQ("0", countOf("FaceInfoTable", "FaceGroupId", b));
    EXPECT_EQ("1", countOf("FaceInfoTable", "FaceGroupId", keep));
}

TEST_F(Lifecycle, personsLeftWithoutFeatureByAKilledProcessAreCompleted) {
    ASSERT_EQ("", runAndKillChild({"4"}));
    platform();
    EXPECT_EQ("4", scalar("select count(*) from FaceInfoTable"));
    EXPECT_EQ("0", scalar("select count(*) from FeatureValueTable"));
    server();
    ASSERT_TRUE(waitFor([&] { return m_double.extractions.load() >= 4; }));
    settle();
    EXPECT_EQ("4", scalar("select count(*) from FeatureValueTable where FeatureStat=2"));
    EXPECT_EQ("4", scalar("select GroupSize from GroupInfoTable"));
}

// A batch with a token is cut by a power loss after two of its five persons were counted, while
// another group holds persons whose downloads were given up: after the restart the token's one
// report counts its five persons, each once, and nothing of the other group.
TEST_F(Lifecycle, aRunCutByAPowerLossReportsItsTokensPersonsOnce) {
    ASSERT_EQ("", runAndKillChild({"5", "9", "2", "3"}));  // persons, token, extracted, downloads
    EXPECT_EQ("9 2 0\n", readFile("/mnt/appdata/power_off"));
    platform();
    server();
    ASSERT_TRUE(waitFor([&] {
        for (const Json::Value& e : events())
            if (e.toStyledString().find("\"Token\"") != std::string::npos) return true;
        return false;
    }));
    settle();
    std::vector<std::string> reports;
    for (const Json::Value& e : events())
        for (const Json::Value& info : e["doc"]["Event"][0]["Data"]["Infos"])
            if (info.isMember("Token"))
                reports.push_back(info["Token"].asString() + ":" + info["SucceedCnt"].asString() +
                                  "/" + info["FailedCnt"].asString());
    EXPECT_EQ(reports, std::vector<std::string>{"9:5/0"});
    EXPECT_EQ("5", scalar("select count(*) from FeatureValueTable where FeatureStat=2"));
    EXPECT_FALSE(std::filesystem::exists(real("/mnt/appdata/power_off")));
}

TEST_F(Lifecycle, eightClientsAtOnce) {
    server();
    std::string group;
    ASSERT_TRUE(server().createGroup(parse(R"({"GroupName": "staff"})"), group));
    std::vector<std::thread> clients;
    std::atomic<int> stored{0}, listed{0};
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&, c] {
            RelayClient client(socketPath());
            for (int i = 0; i < 3; ++i) {
                Json::Value params;
                Json::Value person;
                person["GroupID"] = group;
                person["Name"] = "c" + std::to_string(c) + "-" + std::to_string(i);
                const std::string picture = jpeg(48, 48, c * 3 + i);
                person["Image"][0]["Offset"] = 0;
                person["Image"][0]["Length"] = static_cast<Json::UInt>(picture.size());
                params["person"].append(person);
                if (client.call("multiAppend", params, picture)["result"].asBool()) ++stored;
                Json::Value find;
                find["groupID"] = group;
                if (client.call("findGroup", find)["result"].asBool()) ++listed;
            }
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(24, stored.load());
    EXPECT_EQ(24, listed.load());
    settle();
    EXPECT_EQ("24", scalar("select count(*) from FaceInfoTable"));
    EXPECT_EQ("24", scalar("select count(*) from FeatureValueTable where FeatureStat=2"));
}

}  // namespace
}  // namespace facelib_test
