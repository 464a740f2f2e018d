// The work-suit library database: the file as other tools read it, limits, rows and counts.
#include <filesystem>

#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "app/business/worksuit/WorkSuitCompDB.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

// Exercises the work-suit database through its C++ operations and, beside them, through the
// sqlcipher command line, which sees only what reached the file. A test calls open() first, since
// that sets the product configuration and builds the settings object and the server that works on
// it. group() and suit() then store rows and hand back their ids, and the tests compare group
// sizes, query results and raw row counts after inserts and deletions. The server is built on a
// raw pointer to the settings object, so it has to be destroyed first.
class WorkSuitDB : public FaceLibraryTest {
protected:
    // The configuration goes in first because the limits and the decision to have a database
    // follow from it, and init() runs before the server is built. A second call in one test needs
    // both objects reset beforehand: replacing m_suitOpt alone would leave the old server with a
    // dangling pointer.
    void open(const char* product = R"({"WorkSuitCompareDB": {"GroupNumber": 5}})") {
        platform(parse(product));
        m_suitOpt.reset(new CWorkSuitCompDBOpt);
        m_suitOpt->init();
        m_suitDb.reset(new CWorkSuitCompDBServer(m_suitOpt.get()));
    }
    void TearDown() override {
        m_suitDb.reset();
        m_suitOpt.reset();
        FaceLibraryTest::TearDown();
    }
    std::string file() const {
        return real("/mnt/appdata/WorkSuitData/database/WorkSuitCompData.db");
    }
    // Runs one statement without passing a key and returns everything printed, including the
    // trailing newline. Error output is merged in, so a failure shows up as a mismatch in the
    // caller's comparison. The statement sits in double quotes on the command line: SQL with
    // single quotes passes unchanged, but a double quote, dollar sign or backtick would be
    // interpreted by the command shell.
    std::string shell(const std::string& sql) {
        std::string out;
        if (FILE* p = ::popen(("sqlcipher '" + file() + "' \"" + sql + "\" 2>&1").c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
            ::pclose(p);
        }
        return out;
    }
    uint64_t group(const char* name) {
        WorkSuitGroupInfo g{};
        std::snprintf(g.GroupName, sizeof g.GroupName, "%s", name);
        g.Similarity = 75;
        uint64_t id = 0;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; the test goes on after a failed insert.
        EXPECT_TRUE(m_suitDb->insertGroupData(g, id));
        return id;
    }
    uint64_t suit(uint64_t groupId, const char* source, bool feature = true) {
        WorkSuitInfo s{};
        s.GroupId = groupId;
        std::snprintf(s.SourceUID, sizeof s.SourceUID, "%s", source);
        uint64_t id = 0;
        EXPECT_TRUE(m_suitDb->insertWorkSuitData(s, id));
        if (feature) {
            WorkSuitFeatureInfo f{};
            f.ObjectId = id;
            f.ObjectGroupId = groupId;
            // State 2 and algorithm "ws|1" are the values the feature page queries below filter
            // by.
            f.FeatureStat = 2;
            std::snprintf(f.Algorithm, sizeof f.Algorithm, "ws|1");
            uint64_t row = 0;
            EXPECT_TRUE(m_suitDb->insertFeatureData(f, row));
        }
        return id;
    }
    std::unique_ptr<CWorkSuitCompDBOpt> m_suitOpt;
    // Declared after m_suitOpt, so the server is also destroyed first when the members go in
    // reverse order.
    std::unique_ptr<CWorkSuitCompDBServer> m_suitDb;
};

TEST_F(WorkSuitDB, schemaReadByTheShellWithoutKey) {
    open();
    ASSERT_TRUE(m_suitOpt->isInit());
    // The name filter keeps SQLite's own tables, such as sqlite_sequence, out of the list.
    const std::string tables = shell(
        "select name from sqlite_master where type='table' and name like '%Table' order by name;");
    EXPECT_EQ("FeatureValueTable\nGroupInfoTable\nWorkSuitInfoTable\n", tables);
    const std::string indexes =
        shell("select count(*) from sqlite_master where type='index' and name like '%_Index';");
    EXPECT_EQ("3\n", indexes);
    EXPECT_NE(std::string::npos, shell(".schema WorkSuitInfoTable").find("VARCHAR(64)"));
    const struct {
        const char* table;
        const char* columns;
    } layouts[] = {
        {"GroupInfoTable",
         "GroupId INTEGER,GroupName VARCHAR(128),cutoutPolicy INTEGER,GroupType VARCHAR(16),"
         "GroupSize BIGINT,Channels INTEGER,Similarity INTEGER,GroupDetail VARCHAR(128)"},
        {"WorkSuitInfoTable",
         "WorkSuitId INTEGER,WorkSuitGroupId INTEGER,UID INTEGER,ImagePath VARCHAR(128),"
         "SourceUID VARCHAR(64),SourceFileName VARCHAR(64)"},
        {"FeatureValueTable",
         "FeatureId INTEGER,ObjectId INTEGER,ObjectGroupId BIGINT,Algorithm VARCHAR(32),"
         "ErrorCode TINYINT,FeatureStat TINYINT,FeatureValue BLOB"},
    };
    for (const auto& l : layouts)
        EXPECT_EQ(std::string(l.columns) + "\n",
                  shell(std::string("select group_concat(name || ' ' || type, ',') from "
                                    "pragma_table_info('") +
                        l.table + "');"))
            << l.table;
}

TEST_F(WorkSuitDB, limitsAndTheirDefaults) {
    // PictureSize is multiplied by 1024 (200 gives 204800), while PicBufferSize is returned as
    // given and counts as 0 when it is text ("9"). Without a GroupNumber the group limit still
    // reads 5, yet no database is opened.
    const struct {
        const char* product;
        bool database;
        uint32_t picture, buffer, groups;
    } cases[] = {
        {R"({})", false, 3068, 0, 5},
        {R"({"WorkSuitCompareDB": {"GroupNumber": 0}})", false, 3068, 0, 0},
        {R"({"WorkSuitCompareDB": {"GroupNumber": 3, "PictureSize": 200, "PicBufferSize": "9"}})",
         true, 204800, 0, 3},
        {R"({"WorkSuitCompareDB": {"GroupNumber": 4, "PicBufferSize": 4096}})", true, 3068, 4096,
         4},
    };
    for (const auto& c : cases) {
        open(c.product);
        EXPECT_EQ(c.database, m_suitOpt->isInit()) << c.product;
        EXPECT_EQ(c.picture, m_suitDb->getMaxPictureSize()) << c.product;
        EXPECT_EQ(c.buffer, m_suitDb->getMaxPicBufferSize()) << c.product;
        EXPECT_EQ(c.groups, m_suitDb->getMaxGroupNum()) << c.product;
        if (!c.database) {
            // Without a database every row operation fails.
            WorkSuitGroupInfo g{};
            WorkSuitInfo s{};
            WorkSuitFeatureInfo f{};
            uint64_t id = 0;
            EXPECT_FALSE(m_suitDb->insertGroupData(g, id)) << c.product;
            EXPECT_FALSE(m_suitDb->insertWorkSuitData(s, id)) << c.product;
            EXPECT_FALSE(m_suitDb->insertFeatureData(f, id)) << c.product;
            // A failed query answers -1, which keeps it apart from 0, a query that found no rows.
            EXPECT_EQ(-1, m_suitDb->queryAllGroups(&g, 1)) << c.product;
            EXPECT_EQ(-1, m_suitDb->queryWorkSuitById(1, &s, 1)) << c.product;
        }
        m_suitDb.reset();
        m_suitOpt.reset();
    }
}

TEST_F(WorkSuitDB, rowsSizesAndSourceLookups) {
    open();
    // Uses up the GroupNumber of 5 from open(), so the next insert is refused.
    for (int i = 0; i < 5; ++i) group(("g" + std::to_string(i)).c_str());
    WorkSuitGroupInfo sixth{};
    std::snprintf(sixth.GroupName, sizeof sixth.GroupName, "sixth");
    uint64_t id = 0;
    EXPECT_FALSE(m_suitDb->insertGroupData(sixth, id));
    // Relies on ids starting at 1 in a new library: this is one of the groups just made.
    const uint64_t g = 1;
    for (const char* source : {"a", "b", "O'Hara", "d", "x' OR '1'='1"}) suit(g, source);
    WorkSuitGroupInfo stored[1];
    ASSERT_EQ(1, m_suitDb->queryGroupById(g, stored, 1));
    EXPECT_EQ(5u, stored[0].GroupSize);
    WorkSuitInfo found[5];
    EXPECT_EQ(1, m_suitDb->queryWorkSuitBySource(g, "O'Hara", found, 5));
    EXPECT_STREQ("O'Hara", found[0].SourceUID);
    // The quotes are matched as plain text: one row is found, not the group's five.
    EXPECT_EQ(1, m_suitDb->queryWorkSuitBySource(g, "x' OR '1'='1", found, 5));
    EXPECT_EQ(0, m_suitDb->queryWorkSuitBySource(g, "' OR 1=1 --", found, 5));
    ASSERT_TRUE(m_suitDb->removeGroupWorkSuits(g, 3));
    ASSERT_EQ(1, m_suitDb->queryGroupById(g, stored, 1));
    EXPECT_EQ(2u, stored[0].GroupSize);
    const uint64_t bare = suit(g, "nofeature", false);
    // No feature row belongs to this work suit, and removing none still succeeds.
    EXPECT_TRUE(m_suitDb->removeFeatureData(bare));
    // A request for 150 raises the page capacity for later calls.
    std::vector<WorkSuitInfo> many(150);
    m_suitDb->queryWorkSuitPage(WorkSuitWhere(), 150, 0, many.data(), 150);
    EXPECT_EQ(150u, CWorkSuitCompDBOpt::workSuitCapacity());
    WorkSuitFeatureInfo features[10] = {};  // no packets: the bytes are not read
    // The work-suit rows went, their feature rows stay until removed themselves.
    EXPECT_EQ(5, m_suitDb->queryFeaturePage(g, "ws|1", 2, 10, 0, features, 10));
    EXPECT_EQ(0, m_suitDb->queryFeaturePage(g, "ws|1' or '1'='1", 2, 10, 0, features, 10));
}

TEST_F(WorkSuitDB, deletesLowerTheSizeOfTheirOwnGroupOnly) {
    open();
    const uint64_t g = group("staff"), other = group("guests");
    std::vector<uint64_t> ids;
    for (const char* source : {"a", "b", "c", "d"}) ids.push_back(suit(g, source));
    suit(other, "e");
    // 99 stands for a failed lookup; no group here holds more than four work suits, so it cannot
    // match an expected size.
    auto size = [&](uint64_t id) {
        WorkSuitGroupInfo stored[1];
        return m_suitDb->queryGroupById(id, stored, 1) == 1 ? stored[0].GroupSize : 99u;
    };
    ASSERT_EQ(4u, size(g));
    ASSERT_TRUE(m_suitDb->removeWorkSuitData(g, ids[0]));
    EXPECT_EQ(3u, size(g));
    // An absent work suit removes nothing and still succeeds; the size stays.
    EXPECT_TRUE(m_suitDb->removeWorkSuitData(g, ids[0]));
    EXPECT_EQ(3u, size(g));
    EXPECT_EQ(1u, size(other));
    // The group's first row alone: its size drops by one; a group without rows removes none.
    ASSERT_TRUE(m_suitDb->removeGroupWorkSuits(g, 1));
    EXPECT_EQ(2u, size(g));
    EXPECT_EQ(1u, size(other));
    EXPECT_TRUE(m_suitDb->removeGroupWorkSuits(group("empty"), 2));
    // Two of the group's four feature rows go; the other group's row stays.
    ASSERT_TRUE(m_suitDb->removeGroupFeatures(g, 2));
    // Taking the first character drops the newline, which is enough only while the counts have one
    // digit. All four feature rows were still there before this removal, because deleting work
    // suits leaves them in place.
    EXPECT_EQ("2", shell("select count(*) from FeatureValueTable where ObjectGroupId=" +
                         std::to_string(g) + ";")
                       .substr(0, 1));
    EXPECT_EQ("1", shell("select count(*) from FeatureValueTable where ObjectGroupId=" +
                         std::to_string(other) + ";")
                       .substr(0, 1));
}

}  // namespace
}  // namespace facelib_test
