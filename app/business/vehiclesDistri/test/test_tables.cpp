/*
 * Checks the five-minute and one-hour tables of CVehiclesDistriDBOpt against real database files:
 * inserting, counting, reading, deleting, refused writes and refused opening. The fixture gives
 * each test its own directory and a store opened on it, so ids and row counts start from nothing.
 * Results are read through the store's own queries and, in several tests, also through
 * vdtest::countRows, which is given the path of the database file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/business/vehiclesDistri/VehiclesDistriDBOpt.h"
#include "app/business/vehiclesDistri/test/VdTestEnv.h"
#include "platform/path/CameraPath.h"

using Zorvan::Intelli::CVehiclesDistriDBOpt;
using Zorvan::Intelli::VehiclesDistriInfo;
using Zorvan::Intelli::VehiclesDistriRequest;

namespace {

// Both texts are cut to their fields by snprintf, so a condition must fit or its end is lost
// without a sign.
VehiclesDistriRequest request(const char* condition) {
    VehiclesDistriRequest r{};
    std::snprintf(r.tableName, sizeof(r.tableName), "VehiclesDistriInfo");
    std::snprintf(r.condition, sizeof(r.condition), "%s", condition);
    return r;
}

// Members are destroyed in reverse order, so m_db goes first and the store still has its camera
// root while it is being destroyed.
class VehiclesDistri_Tables : public vdtest::WithProcessCamera, public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = vdtest::uniqueDirectory();
        m_db = std::make_unique<CVehiclesDistriDBOpt>(m_dir);
    }
    // The flag lives outside the fixture. Clearing it here also covers a test that an ASSERT ends
    // early; left set, it would make the inserts of later tests fail.
    void TearDown() override { vdtest::setEmmcDying(false); }
    std::string file(const char* name) const { return kv::cameraPath(m_dir) + "/" + name; }

    kv::test::ScopedCameraRoot m_root;
    std::string m_dir;
    std::unique_ptr<CVehiclesDistriDBOpt> m_db;
};

}  // namespace

TEST_F(VehiclesDistri_Tables, insertsCountsAndPagesOfReads) {
    ASSERT_TRUE(m_db->is5MOpen());
    ASSERT_TRUE(m_db->is1HOpen());
    int64_t id = 0;
    // Row i gets channel i % 2, VehiclesNum i and UTC 1000 + i, so the times run from 1000 to
    // 1024.
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(m_db->insert5M(vdtest::row(i % 2, "lane", i, 1000 + i), id));
    EXPECT_EQ(id, 25);
    int64_t count = -7;
    // The lower bound is open and the upper one closed: 1001 to 1010 match, which makes 10.
    ASSERT_TRUE(m_db->queryCount5M("Count(UTC)", "1000 < UTC and UTC <= 1010", count));
    EXPECT_EQ(count, 10);
    EXPECT_EQ(vdtest::countRows(file("VehiclesDistri5M.db")), 25);

    // Reads of 10 of 25 and 120 of 3 rows.
    std::vector<VehiclesDistriInfo> rows(120);
    EXPECT_EQ(m_db->query5M(request("1=1"), rows.data(), 10), 10);
    EXPECT_EQ(rows[3].UTC, 1003);
    EXPECT_EQ(rows[3].Channel, 1);
    EXPECT_STREQ(rows[3].RuleName, "lane");
    EXPECT_EQ(rows[3].VehiclesNum, 3);
    EXPECT_EQ(m_db->query5M(request("UTC >= 1022"), rows.data(), 120), 3);
    EXPECT_EQ(rows[2].UTC, 1024);

    VehiclesDistriInfo hour = vdtest::row(0, "hour", 8, 5000, 7, 9);
    hour.PresetId = 4;
    hour.Save = 1;
    ASSERT_TRUE(m_db->insert1H(hour, id));
    EXPECT_EQ(m_db->query1H(request("1=1"), rows.data(), 5), 1);
    // Every column is stored and read back.
    EXPECT_EQ(vdtest::countRows(file("VehiclesDistri1H.db"),
                                "PresetId = 4 and RuleId = 7 and RuleType = 9 and Save = 1"),
              1);
    EXPECT_EQ(rows[0].PresetId, 4);
    EXPECT_EQ(rows[0].RuleId, 7);
    EXPECT_EQ(rows[0].RuleType, 9);
    EXPECT_EQ(rows[0].Save, 1);
    EXPECT_EQ(m_db->query1H(request("UTC = 1"), rows.data(), 5), 0);
}

TEST_F(VehiclesDistri_Tables, deletionsBindTheRuleName) {
    int64_t id = 0;
    // An apostrophe would end a quoted text early, and the third name would make a joined
    // condition true for every row. Deleting exactly one row for each shows that names are
    // compared as plain values.
    const char* names[] = {"it's", "its", "x' OR '1'='1"};
    for (int ch = 0; ch < 2; ++ch)
        for (const char* name : names) ASSERT_TRUE(m_db->insert5M(vdtest::row(ch, name, 1, 1), id));
    EXPECT_EQ(m_db->delete5MByRule(0, "it's"), 1);
    EXPECT_EQ(m_db->delete5MByRule(0, "x' OR '1'='1"), 1);
    // Six rows less two leave "its" on channel 0 and all three names on channel 1.
    EXPECT_EQ(vdtest::countRows(file("VehiclesDistri5M.db")), 4);
    EXPECT_EQ(m_db->delete5MByRule(0, "missing"), 0);
    EXPECT_EQ(m_db->delete5MByChannel(1), 3);
    EXPECT_EQ(m_db->delete5MAll(), 1);
    EXPECT_EQ(m_db->delete1HAll(), 0);
}

// A channel's deletion takes its rows only, in both tables.
TEST_F(VehiclesDistri_Tables, deletionByChannelKeepsTheOthers) {
    int64_t id = 0;
    for (int ch = 0; ch < 3; ++ch) {
        ASSERT_TRUE(m_db->insert5M(vdtest::row(ch, "lane", 1, 1), id));
        ASSERT_TRUE(m_db->insert1H(vdtest::row(ch, "lane", 1, 1), id));
    }
    EXPECT_EQ(m_db->delete5MByChannel(1), 1);
    EXPECT_EQ(m_db->delete1HByChannel(1), 1);
    std::vector<VehiclesDistriInfo> rows(10);
    for (int table = 0; table < 2; ++table) {
        const int n = table == 0 ? m_db->query5M(request("1=1"), rows.data(), 10)
                                 : m_db->query1H(request("1=1"), rows.data(), 10);
        ASSERT_EQ(n, 2) << table;
        EXPECT_EQ(rows[0].Channel + rows[1].Channel, 2) << table;  // channels 0 and 2
        // A sum of 2 would also fit two rows of channel 1; this line rules that out.
        EXPECT_NE(rows[0].Channel, 1) << table;
    }
}

TEST_F(VehiclesDistri_Tables, flashWearFlagStopsInserts) {
    vdtest::setEmmcDying(true);
    int64_t id = -1;
    EXPECT_FALSE(m_db->insert5M(vdtest::row(0, "a", 1, 1), id));
    EXPECT_FALSE(m_db->insert1H(vdtest::row(0, "a", 1, 1), id));
    // A refused insert must leave the caller's id as it was.
    EXPECT_EQ(id, -1);
    vdtest::setEmmcDying(false);
    EXPECT_TRUE(m_db->insert5M(vdtest::row(0, "a", 1, 1), id));
    EXPECT_EQ(vdtest::countRows(file("VehiclesDistri1H.db")), 0);
}

TEST_F(VehiclesDistri_Tables, folderThatCannotBeWrittenReportsFailures) {
    // A file where the folder should be: neither root nor anyone else can make the databases.
    const std::string dir = vdtest::uniqueDirectory();
    std::string folder = kv::cameraPath(dir);
    // Without the trailing slash, parent_path gives the folder above, so the folder's own name
    // stays free for the plain file.
    folder.pop_back();
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
    std::ofstream(folder) << "not a folder";
    CVehiclesDistriDBOpt db(dir);
    EXPECT_FALSE(db.is5MOpen());
    EXPECT_FALSE(db.is1HOpen());
    int64_t id = -1, count = 42;
    EXPECT_FALSE(db.insert5M(vdtest::row(0, "a", 1, 1), id));  // not stored: not a success
    EXPECT_FALSE(db.queryCount1H("Count(UTC)", "1=1", count));
    EXPECT_EQ(count, 42);
    VehiclesDistriInfo rows[4];
    EXPECT_EQ(db.query5M(request("1=1"), rows, 4), 0);
    // A closed table answers -1, which differs from the 0 of a deletion that finds no rows.
    EXPECT_EQ(db.delete5MAll(), -1);
}

// The database library takes a path of at most 127 characters: a longer one keeps the store
// closed instead of opening a database under a cut name.
TEST_F(VehiclesDistri_Tables, databasePathsLongerThanTheLibraryTakesStayClosed) {
    for (size_t length : {127u, 128u}) {
        std::string base = vdtest::uniqueDirectory();
        base.pop_back();
        // The 2 counts the slash that ends dir and the one before the file name. With a base of 20
        // characters fixed is 41, so length 127 needs 86 fill characters. A base longer than 106
        // would make the unsigned subtraction wrap.
        const size_t fixed = base.size() + 2 + std::strlen("VehiclesDistri5M.db");
        const std::string dir = base + std::string(length - fixed, 'x') + "/";
        ASSERT_EQ((dir + "/VehiclesDistri1H.db").size(), length);
        CVehiclesDistriDBOpt db(dir);
        const bool opens = length <= 127;
        EXPECT_EQ(db.is5MOpen(), opens) << length;
        EXPECT_EQ(db.is1HOpen(), opens) << length;
        int64_t id = 0;
        EXPECT_EQ(db.insert5M(vdtest::row(0, "a", 1, 1), id), opens) << length;
        EXPECT_EQ(std::filesystem::exists(kv::cameraPath(dir) + "/VehiclesDistri5M.db"), opens);
    }
}
