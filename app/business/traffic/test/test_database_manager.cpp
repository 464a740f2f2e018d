/*
 * Checks how the database manager turns group documents and the results that refer to them into
 * database rows. A test puts files on the card, hands over a group document under an id and then
 * reports a snapshot or record result with that id; the manager looks the document up, writes the
 * rows and drops the document unless a record is still to come. What was stored is read back
 * through a separate sqlite connection after a flush. Other cases cover record conversion and
 * upload, file-find requests and the component's basic answers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/business/traffic/DataBaseManager.h"
#include "app/business/traffic/TrafficDataBase.h"
#include "app/business/traffic/test/TrafficTestEnv.h"
#include "platform/components/StandInRecords.h"
#include "shared/base/LastError.h"

using namespace Zorvan::Intelli;
using trtest::parse;

namespace {

class DataBaseManagerTest : public trtest::TrafficTest {
protected:
    // Made once the platform is there: the manager takes the file-find service when it is made.
    void SetUp() override {
        trtest::TrafficTest::SetUp();
        m_manager.reset(new CDataBaseManager);
    }
    // Reverse order of SetUp: the manager goes before the base resets the platform and releases
    // the databases it works with.
    void TearDown() override {
        m_manager.reset();
        trtest::TrafficTest::TearDown();
    }
    // A group document with pictures named as the snapshot rules name them.
    static Json::Value group(const std::string& dir, const std::string& code,
                             const std::string& date, int pictures) {
        Json::Value doc(Json::objectValue);
        // Names and indexes start at 1: two pictures give "/1.jpg" and "/2.jpg" with
        // "IndexInGroup" 1 and 2. The files are not made here; a test that needs them calls
        // picture().
        for (int i = 1; i <= pictures; ++i) {
            Json::Value row(Json::objectValue);
            row["FilePath"] = dir + "/" + std::to_string(i) + ".jpg";
            row["Type"] = 0;
            row["IndexInGroup"] = i;
            row["TaskType"] = 0;
            doc["NormalData"].append(row);
        }
        doc["StorageEvent"]["Code"] = code;
        doc["StorageEvent"]["Date"] = date;
        return doc;
    }
    // With split set the manager keeps the group after the snapshot, so that a later record result
    // still finds it. Without it the member is absent, not false.
    static Json::Value snapResult(uint32_t group, bool split = false) {
        Json::Value r;
        r["Data"]["GroupID"] = group;
        if (split) r["Data"]["SplitRecord"] = true;
        return r;
    }
    // The upload path is filled in whether or not an upload is asked for; "SendFtp" decides. The
    // tests give the format as a file name ("x.AVI"), as a bare "avi" or empty for no conversion.
    static Json::Value recordResult(uint32_t group, const std::string& path,
                                    const std::string& format, bool ftp = false) {
        Json::Value r;
        r["Data"]["GroupID"] = group;
        r["Data"]["RecordPath"] = path;
        r["Data"]["Channel"] = 0;
        r["Data"]["Format"] = format;
        r["Data"]["SendFtp"] = ftp;
        r["Data"]["FtpRecordPath"] = "ftp/dir/record.avi";
        return r;
    }
    // The flush brings rows still in memory to the file before it is read. Ordering by Id gives
    // the order of insertion, which lets tests take back() as the row just written. Values come
    // back as text, numbers too.
    std::vector<Json::Value> rows(const std::string& columns) {
        flushDatabases();
        return trtest::sqlRows("/mnt/appdata/Traffic.db",
                               "select " + columns + " from Traffic_TrafficCar order by Id");
    }
    std::vector<Json::Value> storageRows() {
        flushDatabases();
        return trtest::sqlRows("/mnt/appdata/TrafficRecord/EventList.db",
                               "select FilePath from TrafficStorage order by Id");
    }
    // A picture (or record) file of size bytes on the card.
    void picture(const std::string& cameraPath, size_t size) {
        // The size matters more than the content: it is what the tests expect to find in the
        // "Length" column.
        trtest::writeFile(local(cameraPath), std::string(size, 'p'));
    }

    // Held by pointer so that a test can destroy the manager halfway; the reset in TearDown then
    // does nothing.
    std::unique_ptr<CDataBaseManager> m_manager;
};

// The last component is the directory of one group; its parent is the day's directory, the path
// the storage row is expected to hold.
const char* const kDir = "/mnt/sd/card/Traffic/TrafficGate/20260305/120000_A1";

}  // namespace

TEST_F(DataBaseManagerTest, picturesRowsAndOneStorageRowPerCodeAndDay) {
    picture(std::string(kDir) + "/1.jpg", 100);
    picture(std::string(kDir) + "/2.jpg", 250);
    ASSERT_TRUE(m_manager->setGroupInfo(7, group(kDir, "TrafficGate", "20260305", 2), "Traffic"));
    Json::Value stored;
    m_manager->getGroupInfo(7, stored);
    EXPECT_EQ(stored["ClassName"].asString(), "Traffic");
    EXPECT_TRUE(m_manager->onInsertDataBase("Traffic", snapResult(7)));
    EXPECT_EQ(m_manager->groupCount(), 0u);
    EXPECT_FALSE(m_manager->onInsertDataBase("Traffic", snapResult(7)));  // consumed

    // A second group of the same code and day adds its pictures but no storage row; a row
    // without a file is no picture.
    Json::Value second = group(kDir, "TrafficGate", "20260305", 1);
    second["NormalData"].append(parse(R"({"Type": 0, "IndexInGroup": 2, "TaskType": 0})"));
    m_manager->setGroupInfo(8, second, "Traffic");
    EXPECT_TRUE(m_manager->onInsertDataBase("Traffic", snapResult(8)));
    auto pictures = rows("FilePath, Length");
    // Two rows from group 7 and one from group 8; the row without "FilePath" would have made it
    // four.
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0]["Length"].asString(), "100");
    EXPECT_EQ(pictures[1]["Length"].asString(), "250");
    auto storage = storageRows();
    ASSERT_EQ(storage.size(), 1u);
    EXPECT_EQ(storage[0]["FilePath"].asString(), "/mnt/sd/card/Traffic/TrafficGate/20260305");

    // Pictures that cannot be read: rows with length 0, no storage row, the day not recorded.
    m_manager->setGroupInfo(9, group("/mnt/sd/card/x/20260306/1_B", "TrafficGate", "20260306", 1),
                            "Traffic");
    // The result is still true: an unreadable picture costs the storage row, not the picture's own
    // row.
    EXPECT_TRUE(m_manager->onInsertDataBase("Traffic", snapResult(9)));
    EXPECT_EQ(rows("Length").back()["Length"].asString(), "0");
    EXPECT_EQ(storageRows().size(), 1u);
    // The next day with a readable picture gets its row.
    picture("/mnt/sd/card/x/20260306/1_B/1.jpg", 5);
    // Same code and day as group 9. Had that attempt marked the day as recorded, no row would be
    // added here and the count would stay at 1.
    m_manager->setGroupInfo(10, group("/mnt/sd/card/x/20260306/1_B", "TrafficGate", "20260306", 1),
                            "Traffic");
    EXPECT_TRUE(m_manager->onInsertDataBase("Traffic", snapResult(10)));
    EXPECT_EQ(storageRows().size(), 2u);

    // An unknown scene consumes the group and stores nothing.
    m_manager->setGroupInfo(11, group(kDir, "TrafficGate", "20260305", 1), "Traffic");
    // The false answer is for the scene name; the group is dropped all the same, as the count of 0
    // below shows.
    EXPECT_FALSE(m_manager->onInsertDataBase("../x", snapResult(11)));
    EXPECT_EQ(m_manager->groupCount(), 0u);
}

TEST_F(DataBaseManagerTest, splitSnapshotThenItsConvertedAndUploadedRecord) {
    const std::string dir = kDir;
    picture(dir + "/1.jpg", 10);
    picture(dir + "/record.DAV", 4000);
    m_manager->setGroupInfo(20, group(dir, "TrafficGate", "20260305", 1), "Traffic");
    // The split flag announces a record, so this call writes the picture's row and leaves the
    // group in place.
    EXPECT_TRUE(m_manager->onInsertDataBase("Traffic", snapResult(20, true)));
    EXPECT_EQ(m_manager->groupCount(), 1u);  // kept for the record
    EXPECT_TRUE(m_manager->onInsertRecordDataBase(
        "Traffic", recordResult(20, dir + "/record.DAV", "x.AVI", true)));
    EXPECT_EQ(m_manager->groupCount(), 0u);
    // Upper case in both the record's ".DAV" and the wanted "x.AVI" still leads to a lower-case
    // ".avi" beside the source, which is removed once converted.
    EXPECT_TRUE(trtest::exists(local(dir + "/record.avi")));
    EXPECT_FALSE(trtest::exists(local(dir + "/record.DAV")));
    auto stored = rows("FilePath, Type, Length");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1]["FilePath"].asString(), dir + "/record.avi");
    // 3 is snapRecordAvi among the snapshot item kinds, so the type follows the converted file,
    // not the one reported.
    EXPECT_EQ(stored[1]["Type"].asString(), "3");
    EXPECT_EQ(stored[1]["Length"].asString(), "4000");
    // The flag keeps the checks in the loop from passing unseen when no upload line was written at
    // all.
    bool uploaded = false;
    for (const Json::Value& line : outputLines("platform.jsonl"))
        if (line["event"] == "recordUpload") {
            uploaded = true;
            EXPECT_EQ(line["doc"]["LocalPath"].asString(), dir + "/record.avi");
            EXPECT_EQ(line["doc"]["FtpPath"].asString(), "ftp/dir/record.avi");
            EXPECT_EQ(line["doc"]["Channel"], Json::Value(0));
        }
    EXPECT_TRUE(uploaded);
    // The record's row is made from the group's first combined picture when there is one.
    Json::Value combined = group(dir, "TrafficGate", "20260305", 1);
    combined["CombineData"].append(
        parse(R"({"FilePath": "/x/c.jpg", "Type": 1, "IndexInGroup": 9, "TaskType": 0})"));
    m_manager->setGroupInfo(21, combined, "Traffic");
    // No snapshot result came for group 21: the stored document is enough for the record. The row
    // takes index 9 from the combined picture, not 1 from the single one, and the record's path
    // replaces "/x/c.jpg".
    EXPECT_TRUE(
        m_manager->onInsertRecordDataBase("Traffic", recordResult(21, dir + "/record.avi", "")));
    auto last = rows("FilePath, IndexInGroup").back();
    EXPECT_EQ(last["FilePath"].asString(), dir + "/record.avi");
    EXPECT_EQ(last["IndexInGroup"].asString(), "9");
    // Group 20 was consumed by its first record, so a second one finds no document.
    EXPECT_FALSE(
        m_manager->onInsertRecordDataBase("Traffic", recordResult(20, dir + "/r.dav", "")));
}

// Combined pictures get their rows after the single ones; a record converted to MP4 is stored as
// the MP4 file with its type and length, and the native file is gone.
TEST_F(DataBaseManagerTest, combinedPicturesAndARecordConvertedToMp4) {
    const std::string dir = kDir;
    picture(dir + "/1.jpg", 10);
    picture(dir + "/c.jpg", 30);
    Json::Value doc = group(dir, "TrafficGate", "20260305", 1);
    // Index 9 does not occur among the single pictures, so the combined row can be told apart. The
    // path is added in the next statement because it is put together from dir.
    doc["CombineData"].append(parse(R"({"Type": 1, "IndexInGroup": 9, "TaskType": 0})"));
    doc["CombineData"][0]["FilePath"] = dir + "/c.jpg";
    m_manager->setGroupInfo(70, doc, "Traffic");
    // Split again, so that group 70 is still there for the record further down.
    ASSERT_TRUE(m_manager->onInsertDataBase("Traffic", snapResult(70, true)));
    auto stored = rows("FilePath, Length, IndexInGroup");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1]["FilePath"].asString(), dir + "/c.jpg");
    EXPECT_EQ(stored[1]["Length"].asString(), "30");
    EXPECT_EQ(stored[1]["IndexInGroup"].asString(), "9");

    picture(dir + "/r.dav", 500);
    ASSERT_TRUE(
        m_manager->onInsertRecordDataBase("Traffic", recordResult(70, dir + "/r.dav", "x.MP4")));
    auto record = rows("FilePath, Type, Length").back();
    EXPECT_EQ(record["FilePath"].asString(), dir + "/r.mp4");
    // 4 is snapPreAlarm, the kind that also stands for an ".mp4" record in the database.
    EXPECT_EQ(record["Type"].asString(), "4");
    EXPECT_EQ(record["Length"].asString(), "500");
    EXPECT_FALSE(trtest::exists(local(dir + "/r.dav")));
}

TEST_F(DataBaseManagerTest, recordsThatAreNotConvertedKeepTheirOwnFile) {
    const std::string dir = kDir;
    // The record and stored names are relative to dir. The scenario text becomes the value of
    // "fileToFile" in the platform's configuration, so {"stuck": true} makes a converter that does
    // not finish.
    struct Case {
        const char* record;
        const char* format;
        const char* scenario;  // the converter's behaviour
        const char* stored;
        const char* type;
    } cases[] = {
        // No conversion asked: the record itself, not a ".dav" never written.
        {"/a.avi", "", "{}", "/a.avi", "3"},
        {"/b.mp4", "x.dav", "{}", "/b.mp4", "4"},
        // Already in the wanted container.
        {"/c.avi", "x.avi", "{}", "/c.avi", "3"},
        // A container the converter does not know.
        {"/d.ts", "x.mp4", "{}", "/d.ts", "2"},
        // The converter fails, or never finishes: the record stays and is stored.
        {"/e.dav", "x.mp4", R"({"fail": "progress"})", "/e.dav", "2"},
        {"/f.dav", "x.avi", R"({"fail": "open"})", "/f.dav", "2"},
        {"/h.dav", "x.mp4", R"({"fail": "start"})", "/h.dav", "2"},
        {"/g.dav", "x.avi", R"({"stuck": true})", "/g.dav", "2"},
    };
    // Bounds the wait for the stuck converter; the limit is short to keep the test quick.
    m_manager->setConvertTimeoutMs(300);
    uint32_t id = 30;
    for (const Case& c : cases) {
        // Written anew for each case, which also clears the failure set by the case before.
        writeScenario(std::string(R"({"fileToFile": )") + c.scenario + "}");
        picture(dir + c.record, 64);
        m_manager->setGroupInfo(id, group(dir, "TrafficGate", "20260305", 1), "Traffic");
        // The id moves on only here, after setGroupInfo used it, so document and result of a case
        // share one id: 30 for the first case, 37 for the eighth.
        EXPECT_TRUE(m_manager->onInsertRecordDataBase("Traffic",
                                                      recordResult(id++, dir + c.record, c.format)))
            << c.record;
        // One record row is added per case, so the last row belongs to the case at hand.
        auto stored = rows("FilePath, Type, Length").back();
        EXPECT_EQ(stored["FilePath"].asString(), dir + c.stored) << c.record;
        EXPECT_EQ(stored["Type"].asString(), c.type) << c.record;
        EXPECT_EQ(stored["Length"].asString(), "64") << c.record;
        EXPECT_TRUE(trtest::exists(local(dir + c.record))) << c.record;
    }
    // No half-written destination.
    EXPECT_FALSE(trtest::exists(local(dir + "/e.mp4")));
    EXPECT_FALSE(trtest::exists(local(dir + "/g.avi")));

    // A record the service names outside the card is neither converted nor removed.
    picture("/mnt/appdata/outside.dav", 8);
    m_manager->setGroupInfo(50, group(dir, "TrafficGate", "20260305", 1), "Traffic");
    writeScenario("{}");
    // The path starts with the card's mount path, but its two ".." steps lead from /mnt/sd/card to
    // /mnt and so to /mnt/appdata/outside.dav. A comparison of the leading text alone would take
    // it for a file on the card.
    EXPECT_TRUE(m_manager->onInsertRecordDataBase(
        "Traffic", recordResult(50, "/mnt/sd/card/../../appdata/outside.dav", "avi")));
    EXPECT_TRUE(trtest::exists(local("/mnt/appdata/outside.dav")));
    EXPECT_FALSE(trtest::exists(local("/mnt/appdata/outside.avi")));
}

TEST_F(DataBaseManagerTest, groupDocumentsUntilTheyAreRemoved) {
    m_manager->setGroupInfo(40, group(kDir, "TrafficGate", "20260305", 1), "Traffic");
    m_manager->setGroupInfo(40, group(kDir, "TrafficGate", "20260305", 2), "Gate");  // replaces
    Json::Value out = parse(R"({"before": true})");
    // The stored document replaces the caller's as a whole, so "before" is gone; for an absent id
    // further down it stays untouched.
    m_manager->getGroupInfo(40, out);
    EXPECT_EQ(out["NormalData"].size(), 2u);
    EXPECT_EQ(out["ClassName"].asString(), "Gate");
    EXPECT_FALSE(out.isMember("before"));
    EXPECT_TRUE(m_manager->removeGroupInfo(40));
    EXPECT_TRUE(m_manager->removeGroupInfo(40));  // absent: still true
    out = parse(R"({"before": true})");
    m_manager->getGroupInfo(40, out);
    EXPECT_EQ(out, parse(R"({"before": true})")) << "an absent group leaves the caller's document";
    EXPECT_FALSE(m_manager->onInsertDataBase("Traffic", snapResult(40)));
    // sqlRows also gives an empty list when the database file was never made, so this holds either
    // way.
    EXPECT_EQ(rows("Id").size(), 0u);
}

TEST_F(DataBaseManagerTest, fileFindRequestsReachTheScenesDatabase) {
    picture(std::string(kDir) + "/1.jpg", 10);
    picture(std::string(kDir) + "/2.jpg", 10);
    m_manager->setGroupInfo(60, group(kDir, "TrafficGate", "20260305", 2), "Traffic");
    ASSERT_TRUE(m_manager->onInsertDataBase("Traffic", snapResult(60)));
    flushDatabases();

    m_manager->onDatabaseCreate("Traffic");
    m_manager->onDatabaseCreate("Traffic");  // attached once
    Json::Value reply;
    // Starts the query that the later requests work on, so it has to come first. The condition
    // picks one of the group's two pictures, which is why the count below is 1.
    ASSERT_TRUE(kv::platform::callStandInFileFind(
        "Traffic", "FindFile", parse(R"({"Traffic": {"IndexInGroup": [2]}})"), reply));
    EXPECT_TRUE(reply["Result"].asBool());
    // The reply is emptied between requests, so that a member left from one answer cannot pass for
    // part of the next.
    reply = Json::Value();
    kv::platform::callStandInFileFind("Traffic", "GetCount", parse("{}"), reply);
    EXPECT_EQ(reply["Count"].asUInt(), 1u);
    reply = Json::Value();
    // Five items are asked for and one matches: "Found" tells how many came, not how many were
    // wanted.
    kv::platform::callStandInFileFind("Traffic", "FindNextFile", parse(R"({"Count": 5})"), reply);
    EXPECT_EQ(reply["Found"].asUInt(), 1u);
    EXPECT_EQ(reply["Items"][0]["FilePath"].asString(), std::string(kDir) + "/2.jpg");
    reply = parse(R"({"keep": 1})");
    // An operation the manager does not know leaves the reply as it was.
    kv::platform::callStandInFileFind("Traffic", "Unknown", parse("{}"), reply);
    EXPECT_EQ(reply, parse(R"({"keep": 1})"));
    // Result options reach the started query; options it cannot take are refused.
    reply = Json::Value();
    kv::platform::callStandInFileFind("Traffic", "SetOptions", parse(R"({"offset": 1})"), reply);
    EXPECT_TRUE(reply["Result"].asBool());
    reply = Json::Value();
    kv::platform::callStandInFileFind("Traffic", "SetOptions", parse(R"({"offset": -1})"), reply);
    EXPECT_FALSE(reply["Result"].asBool());
    // A scene without a database answers failures.
    m_manager->dbFind("..", "GetCount", parse("{}"), reply);
    EXPECT_FALSE(reply["Result"].asBool());
    EXPECT_EQ(reply["Count"].asUInt(), 0u);
    // Once the manager is gone no request reaches it.
    m_manager.reset();
    reply = Json::Value();
    // Destroying the manager also takes its handler off the file-find service, so the call itself
    // fails and no reply is made.
    EXPECT_FALSE(kv::platform::callStandInFileFind("Traffic", "GetCount", parse("{}"), reply));
}

// The component's version, readiness and reserved operations.
TEST_F(DataBaseManagerTest, versionReadinessAndReservedOperations) {
    const Zorvan::Infra::CVersion v = m_manager->getVersion();
    EXPECT_STREQ(v.name, "CDataBaseManager");
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 0);
    EXPECT_EQ(v.revision, 0);
    EXPECT_TRUE(m_manager->isReady());
    // Clears the thread's last error first, so that the code read below comes from
    // reservedOperation. That call returns 0 and reports through the last error instead.
    Zorvan::Infra::setLastError(0);
    EXPECT_EQ(m_manager->reservedOperation(), 0);
    EXPECT_EQ(Zorvan::Infra::getLastError(), 0x10030010u);
}
