/*
 * Runs CSDStorage and the mount check against a platform whose cards come from a JSON scenario and
 * whose calls are logged. The storage tests write scenario/storage.json, reset the platform so
 * that it takes the new text, then construct a CSDStorage or hand an existing one notices, and
 * read back its card map. A CSDStorage keeps its map across a platform reset, which lets a test
 * change the platform underneath it. The mount check needs no cards: a subclass replaces its
 * product definition, shell and df output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/analyser/SDStorage.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "platform/path/CameraPath.h"
#include "platform/sdk/zvop_storage.h"

using namespace Zorvan::Intelli;
using antest::parse;

namespace {

class StorageTest : public antest::AnalyserTest {
protected:
    void SetUp() override {
        AnalyserTest::SetUp();
        // "b" is listed before "a" so that picking the first card by name differs from picking the
        // first one listed.
        antest::writeUnder(m_root.path(), "scenario/storage.json", R"({"cards": [
            {"name": "b", "mountPath": "/mnt/sd/b", "total": 900, "remain": 100},
            {"name": "a", "mountPath": "/mnt/sd/a", "total": 1000, "remain": 500},
            {"name": "c", "state": 1, "mountPath": "/mnt/sd/c"},
            {"name": "d", "umountFails": true, "mountPath": "/mnt/sd/d"}]})");
        ZVOP_STORAGE_reset();
    }
    void TearDown() override {
        ZVOP_STORAGE_reset();
        AnalyserTest::TearDown();
    }
    static ZVOP_STORAGE_STATUS_NOTICE notice(const char* name, uint16_t status) {
        ZVOP_STORAGE_STATUS_NOTICE n;
        // Zeroing first leaves no stray bytes in the fields not set below; snprintf then cuts an
        // overlong name to the array and still terminates it.
        std::memset(&n, 0, sizeof n);
        n.statusType = status;
        std::snprintf(n.name, sizeof n.name, "%s", name);
        return n;
    }
};

// A mount check whose product definition, shell and df are the test's.
class TestMountCheck : public SDMountCheckHelper {
public:
    TestMountCheck() : SDMountCheckHelper(60000, 10000) {}
    Json::Value caps;
    std::string df;
    bool pipeFails = false;
    int asks = 0;
    std::vector<std::string> commands;

protected:
    Json::Value askIpxCaps() override {
        ++asks;
        return caps;
    }
    void runCommand(const std::string& command) override { commands.push_back(command); }
    FILE* openPipe(const std::string&) override {
        // Each call opens a fresh stream at the start of df, so repeated checks read the same
        // text. The stream works on the string's own buffer, so df must not change while it is
        // open.
        return pipeFails ? nullptr : fmemopen(df.data(), df.size(), "r");
    }
    // fclose matches fmemopen; pclose is only for streams made by popen.
    void closePipe(FILE* pipe) override { std::fclose(pipe); }
    // Returning at once keeps the repeated runs from really waiting.
    void sleepMs(int) override {}
};

}  // namespace

TEST_F(StorageTest, cardsAtStartNoticesAndCapacity) {
    CSDStorage storage;
    // "a" and "b" mounted; "c" (not mountable) left; the first in name order is the card.
    auto devices = storage.devices();
    // These are "a", "b" and "d": the umountFails mark of "d" does not hinder mounting.
    EXPECT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices.count("c"), 0u);
    std::string path;
    ASSERT_TRUE(storage.getSDcard(path));
    EXPECT_EQ(path, "/mnt/sd/a");
    int32_t total = 0, remaining = 0;
    EXPECT_TRUE(storage.getCapability("/mnt/sd/b", total, remaining));
    EXPECT_EQ(total, 900);
    EXPECT_EQ(remaining, 100);
    EXPECT_FALSE(storage.getCapability("/mnt/sd/none", total, remaining));

    // A notice 1 mounts and records a card whatever its state.
    ZVOP_STORAGE_STATUS_NOTICE n = notice("c", 1);
    storage.onStatusNotify(&n);
    EXPECT_EQ(storage.devices().count("c"), 1u);
    // A notice 2 forgets a card also when unmounting it fails; other notices only forget.
    n = notice("d", 2);
    storage.onStatusNotify(&n);
    EXPECT_EQ(storage.devices().count("d"), 0u);
    n = notice("a", 7);
    storage.onStatusNotify(&n);
    ASSERT_TRUE(storage.getSDcard(path));
    // With "a" forgotten, "b" is next in name order, ahead of the "c" recorded above.
    EXPECT_EQ(path, "/mnt/sd/b");
    n = notice("zz", 1);  // unknown card: nothing recorded
    storage.onStatusNotify(&n);
    EXPECT_EQ(storage.devices().count("zz"), 0u);
    auto calls = outputLines("storage.jsonl");
    ASSERT_FALSE(calls.empty());
    // Listening is the first platform call logged, so it starts before the cards are listed and
    // mounted.
    EXPECT_EQ(calls[0]["call"].asString(), "startListenStatus");
}

// Only a card that mounts and reports a partition is recorded; a card mounted again takes its
// new mount path.
TEST_F(StorageTest, onlyMountedCardsWithPartitionsAreRecorded) {
    antest::writeUnder(m_root.path(), "scenario/storage.json", R"({"cards": [
        {"name": "e", "mountFails": true, "mountPath": "/mnt/sd/e"},
        {"name": "f", "partitions": 0, "mountPath": "/mnt/sd/f"},
        {"name": "g", "mountPath": "/mnt/sd/g"}]})");
    ZVOP_STORAGE_reset();
    CSDStorage storage;
    auto devices = storage.devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices["g"], "/mnt/sd/g");
    // The constructor has already passed over both cards; a notice 1 must apply the same two
    // conditions.
    for (const char* name : {"e", "f"}) {
        ZVOP_STORAGE_STATUS_NOTICE n = notice(name, 1);
        storage.onStatusNotify(&n);
        EXPECT_EQ(storage.devices().count(name), 0u) << name;
    }
    antest::writeUnder(m_root.path(), "scenario/storage.json", R"({"cards": [
        {"name": "g", "mountPath": "/mnt/sd/g2"}]})");
    // The storage object is not rebuilt, so it still maps "g" to the old path until the notice
    // arrives.
    ZVOP_STORAGE_reset();
    ZVOP_STORAGE_STATUS_NOTICE n = notice("g", 1);
    storage.onStatusNotify(&n);
    EXPECT_EQ(storage.devices()["g"], "/mnt/sd/g2");
}

TEST_F(StorageTest, noCardsWhenThePlatformFails) {
    antest::writeUnder(m_root.path(), "scenario/storage.json", R"({"listFails": true,
        "listenFails": true, "cards": [{"name": "a"}]})");
    ZVOP_STORAGE_reset();
    CSDStorage storage;
    std::string path = "kept";
    EXPECT_FALSE(storage.getSDcard(path));
    // A failed look-up leaves the caller's string untouched.
    EXPECT_EQ(path, "kept");
}

TEST_F(StorageTest, aStorageFileNestedPastTheParserLimitIsIgnored) {
    // 1001 opening brackets exceed the JSON parser's nesting limit; the outcome must be a storage
    // without cards, not an exception out of the constructor.
    antest::writeUnder(m_root.path(), "scenario/storage.json", std::string(1001, '['));
    ZVOP_STORAGE_reset();
    CSDStorage storage;
    std::string path = "kept";
    EXPECT_FALSE(storage.getSDcard(path));
    EXPECT_EQ(path, "kept");
}

TEST_F(StorageTest, mountCheckRemountsAStaleNfsHandle) {
    TestMountCheck check;
    check.MountcheckProc(0);  // no product definition item yet
    EXPECT_TRUE(check.commands.empty());
    for (int i = 0; i < 40; ++i) check.MountcheckProc(0);
    // 41 runs give 31 questions: after that the check stops asking, even though no definition ever
    // came.
    EXPECT_EQ(check.asks, 31);  // asked at most 31 times

    TestMountCheck nfs;
    nfs.caps = parse(R"({"DeviceType": 2, "StorageType": "NFS"})");
    nfs.df = "df: /mnt/sd/Kestravo: Stale file handle\nFilesystem 1K-blocks\n";
    nfs.MountcheckProc(0);
    nfs.MountcheckProc(0);
    std::string dir = "'" + kv::cameraPath("/mnt/sd/Kestravo") + "'";
    // Two runs give two commands each, the umount before the mount because the stale mount still
    // holds the directory.
    ASSERT_EQ(nfs.commands.size(), 4u);  // once per run while the handle is stale
    EXPECT_EQ(nfs.commands[0], "umount " + dir);
    EXPECT_EQ(nfs.commands[1], "mount  -t nfs -o nolock,tcp,hard 127.0.0.1:" + dir + " " + dir);
    // Once a definition has been obtained it is kept, so the second run does not ask again.
    EXPECT_EQ(nfs.asks, 1);

    struct Case {
        const char* caps;
        const char* df;
        bool pipeFails;
        // Expected checkStaleHandle answer: 1 for a stale handle, 0 for none, -1 when the pipe
        // cannot be opened.
        int check;
    } cases[] = {
        {R"({"DeviceType": 2, "StorageType": "NFS"})", "Filesystem 1K-blocks\n", false, 0},
        {R"({"DeviceType": 2, "StorageType": "NFS"})", "", true, -1},
        {R"({"DeviceType": 2, "StorageType": "EMMC"})", "Kestravo: Stale file handle\n", false, 1},
        {R"({"DeviceType": 0, "StorageType": "NFS"})", "Kestravo: Stale file handle\n", false, 1},
        {R"({"DeviceType": "2", "StorageType": "NFS"})", "Kestravo: Stale file handle\n", false, 1},
    };
    // The last three cases answer 1 and still run no command: the stale check ignores the product
    // definition, and MountcheckProc acts only for "NFS" with a DeviceType that is the number 2,
    // not the text "2".
    for (const Case& c : cases) {
        TestMountCheck other;
        other.caps = parse(c.caps);
        other.df = c.df;
        other.pipeFails = c.pipeFails;
        other.MountcheckProc(0);
        EXPECT_TRUE(other.commands.empty()) << c.caps << c.df;
        EXPECT_EQ(other.checkStaleHandle(), c.check) << c.caps << c.df;
    }
    EXPECT_EQ(check.getFirstDelay(), 60000u);
    EXPECT_EQ(check.getPeriod(), 10000u);
}

// Only a removal notice unmounts; any notice but an insertion forgets the card. A recorded card
// whose information the platform no longer gives has no capacity.
TEST_F(StorageTest, removalUnmountsAndCapacityNeedsTheDeviceInformation) {
    CSDStorage storage;
    const struct {
        const char* name;
        uint16_t status;
        int unmounts;
    } cases[] = {{"b", 2, 1}, {"a", 7, 0}, {"d", 0, 0}};
    for (const auto& c : cases) {
        ZVOP_STORAGE_STATUS_NOTICE n = notice(c.name, c.status);
        storage.onStatusNotify(&n);
        EXPECT_EQ(storage.devices().count(c.name), 0u) << c.name;
        int unmounts = 0;
        // The log covers the whole test, so the count is filtered by card name to keep the unmount
        // of "b" out of the later cases.
        for (const Json::Value& l : outputLines("storage.jsonl"))
            if (l["call"].asString() == "umount" && l["name"].asString() == c.name) ++unmounts;
        EXPECT_EQ(unmounts, c.unmounts) << c.name;
    }
    EXPECT_TRUE(storage.devices().empty());

    // Card "a" again, then the platform stops describing it.
    ZVOP_STORAGE_STATUS_NOTICE n = notice("a", 1);
    storage.onStatusNotify(&n);
    // -1 cannot be mistaken for a reported capacity, so it shows below whether a failed call wrote
    // to its outputs.
    int32_t total = -1, remaining = -1;
    ASSERT_TRUE(storage.getCapability("/mnt/sd/a", total, remaining));
    EXPECT_EQ(total, 1000);
    antest::writeUnder(
        m_root.path(), "scenario/storage.json",
        R"({"cards": [{"name": "a", "infoFails": true, "mountPath": "/mnt/sd/a"}]})");
    // The storage still has "a" on record after the reset, so the failure comes from the missing
    // device information and not from an unknown path.
    ZVOP_STORAGE_reset();
    total = remaining = -1;
    EXPECT_FALSE(storage.getCapability("/mnt/sd/a", total, remaining));
    EXPECT_EQ(total, -1);
    EXPECT_EQ(remaining, -1);
    // Described again, but no longer mounted: it shows no partition, so no capacity either.
    antest::writeUnder(m_root.path(), "scenario/storage.json",
                       R"({"cards": [{"name": "a", "mountPath": "/mnt/sd/a", "total": 1000}]})");
    // The reset also drops the platform's mounts, and no notice follows to mount "a" again.
    ZVOP_STORAGE_reset();
    EXPECT_FALSE(storage.getCapability("/mnt/sd/a", total, remaining));
    EXPECT_EQ(total, -1);
    EXPECT_EQ(remaining, -1);
}
