#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/database/CfgManager.h"
#include "app/database/RelationHelper.h"
#include "app/database/test/TestSchema.h"

using namespace Zorvan::Database;
using dbtest::col;
using dbtest::key;

TEST(Database_Relation, dependencyOrderAndJoins) {
    std::vector<dbtest::Table> tables = {
        {"r", {col("rid", 1, COL_ATTR_PRIMARY)}},
        {"b", {col("bid", 1, COL_ATTR_PRIMARY), col("b_r", 1)}, {}, {key("b_r", "r", "rid")}},
        {"e", {col("eid", 1, COL_ATTR_PRIMARY), col("e_b", 1)}, {}, {key("e_b", "b", "bid")}},
        {"d", {col("did", 1), col("d_e", 1)}, {}, {key("d_e", "e", "eid")}},
    };
    auto cfg = dbtest::cfgs(tables);
    CRelationHelper* rel = getRelationHelper("rel-order");
    ASSERT_EQ(rel->updateTableCfg(cfg.data(), 4), 0);
    std::list<std::string> order;
    uint32_t roots = 0;
    ASSERT_EQ(rel->getTableOrder(order, &roots), 0);
    EXPECT_EQ(order, (std::list<std::string>{"r", "b", "e", "d"}));
    EXPECT_EQ(roots, 1u);
    char c1[64], c2[64];
    int flag = -1;
    ASSERT_EQ(rel->getForeignColBetweenTable("r", "b", c1, c2, 64, flag), 0);
    EXPECT_STREQ(c1, "rid");
    EXPECT_STREQ(c2, "b_r");
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(rel->getForeignColBetweenTable("b", "r", c1, c2, 64, flag), 0);
    EXPECT_STREQ(c1, "b_r");
    EXPECT_EQ(flag, 1);
    std::list<std::string> path;
    EXPECT_EQ(rel->findPathBetweenTable("r", "d", path), 4);
    EXPECT_EQ(path.front(), "r");
    EXPECT_EQ(path.back(), "d");
    releaseRelationHelper("rel-order");
}

TEST(Database_Relation, refusesBadConfigurations) {
    struct Case {
        const char* what;
        std::vector<dbtest::Table> tables;
        uint8_t constraintOff;
        int expected;
    };
    std::vector<Case> cases = {
        {"duplicate column names",
         {{"a", {col("id", 1)}}, {"b", {col("id", 1), col("x", 1)}, {}, {key("x", "a", "id")}}},
         0,
         -1},
        {"duplicates allowed",
         {{"a", {col("id", 1)}}, {"b", {col("id", 1), col("x", 1)}, {}, {key("x", "a", "id")}}},
         1,
         0},
        {"key to a later table",
         {{"b", {col("x", 1)}, {}, {key("x", "a", "id")}}, {"a", {col("id", 1)}}},
         0,
         -1},
        {"unrelated tables", {{"a", {col("aid", 1)}}, {"b", {col("bid", 1)}}}, 0, -1},
        {"bad name", {{"a-b", {col("aid", 1)}}}, 0, -1},
        {"index", {{"a", {col("aid", 1)}, {dbtest::index("a_aid", {"aid"})}}}, 0, 0},
        {"statement in an index name",
         {{"a", {col("aid", 1)}, {dbtest::index("i on a(aid); drop table a; --", {"aid"})}}},
         0,
         -1},
        {"statement in an index column",
         {{"a", {col("aid", 1)}, {dbtest::index("a_aid", {"aid); drop table a; --"})}}},
         0,
         -1},
        {"bad type", {{"a", {col("aid", 6)}}}, 0, -1},
        {"hash without unique text",
         {{"a", {col("h", 32, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC)}}},
         0,
         -1},
        {"hash with unique text",
         {{"a", {col("h", 32, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC), col("t", 4, COL_ATTR_UNIQUE)}}},
         0,
         0},
    };
    for (auto& c : cases) {
        auto cfg = dbtest::cfgs(c.tables);
        CRelationHelper* rel = getRelationHelper("rel-refuse");
        rel->setConstraint(c.constraintOff);
        EXPECT_EQ(rel->updateTableCfg(cfg.data(), static_cast<int>(cfg.size())), c.expected)
            << c.what;
        releaseRelationHelper("rel-refuse");
    }
}

TEST(Database_CfgManager, checksNormalisesAndIsIdempotent) {
    CfgManager* m = getCfgManager("/db/cfg.db");
    DBCfg c = dbtest::dbCfg("/db/cfg.db", "t");
    c.mainZip = 1;
    ASSERT_EQ(m->setDBCfg(&c), 0);
    EXPECT_STREQ(m->getDBCfg()->mainVfs, "ZIP");
    EXPECT_STREQ(m->getDBCfg()->overWriteCol, "rowid");
    DBCfg same = c;
    EXPECT_EQ(m->setDBCfg(&same), 0);
    DBCfg other = c;
    other.rowLimit = 5;
    EXPECT_EQ(m->setDBCfg(&other), -1);
    std::vector<dbtest::Table> wrong = {{"u", {col("uid", 1)}}};
    auto wrongCfg = dbtest::cfgs(wrong);
    EXPECT_EQ(m->setTableCfg(wrongCfg.data(), 1), -101);
    std::vector<dbtest::Table> right = {{"t", {col("tid", 1), col("v", 4)}}};
    right[0].cols[1].defaultColValue.s = "x";
    auto rightCfg = dbtest::cfgs(right);
    EXPECT_EQ(m->setTableCfg(rightCfg.data(), 1), 0);
    right[0].cols[0].defaultColValue.i = 9;  // another integer default still matches
    rightCfg = dbtest::cfgs(right);
    EXPECT_EQ(m->setTableCfg(rightCfg.data(), 1), 0);
    right[0].cols[1].type = 2;
    rightCfg = dbtest::cfgs(right);
    EXPECT_EQ(m->setTableCfg(rightCfg.data(), 1), -1);
    m->release();
    releaseRelationHelper("/db/cfg.db");

    struct Check {
        uint16_t pageSize;
        int expected;
    } pages[] = {{1, 0}, {256, -1}, {768, -1}, {4096, 0}};
    for (const auto& p : pages) {
        CfgManager* k = getCfgManager("/db/page.db");
        DBCfg d = dbtest::dbCfg("/db/page.db", "t");
        d.pageSize = p.pageSize;
        EXPECT_EQ(k->setDBCfg(&d), p.expected) << p.pageSize;
        k->release();
        releaseRelationHelper("/db/page.db");
    }
}

// The record's checks and normalisation, one fresh manager per case: which records are kept, and
// what the kept copy holds.
TEST(Database_CfgManager, recordChecksAndNormalisation) {
    const std::string vfs60(60, 'v');
    struct Case {
        const char* what;
        const char* managerPath;
        std::function<void(DBCfg&)> edit;
        int expected;
        std::function<void(const DBCfg&)> kept;
    };
    const Case cases[] = {
        {"in memory, back path names the manager", "/db/mem-back.db",
         [](DBCfg& d) {
             std::strcpy(d.mainPath, ":memory:");
             std::strcpy(d.backPath, "/db/mem-back.db");
         },
         0, nullptr},
        {"in memory, manager of the memory name", ":memory:",
         [](DBCfg& d) {
             std::strcpy(d.mainPath, ":memory:");
             std::strcpy(d.backPath, "/db/mem-back.db");
         },
         -1, nullptr},
        {"main path of another file", "/db/one.db",
         [](DBCfg& d) { std::strcpy(d.mainPath, "/db/two.db"); }, -1, nullptr},
        {"main and back the same file", "/db/same.db",
         [](DBCfg& d) { std::strcpy(d.backPath, "/db/same.db"); }, -1, nullptr},
        {"vacuum through a missing back path", "/db/vac.db", [](DBCfg& d) { d.vacuumMode = 1; }, -1,
         nullptr},
        {"no main table", "/db/nomain.db", [](DBCfg& d) { d.mainTable[0] = '\0'; }, -1, nullptr},
        {"wal with a zipped back written by the backup", "/db/walzip.db",
         [](DBCfg& d) {
             std::strcpy(d.backPath, "/db/walzip.bak");
             d.jourMode = 4;
             d.backZip = 1;
             d.backZipMode = 0;
         },
         -1, nullptr},
        {"wal with a zipped back opened through the zip files", "/db/walzip2.db",
         [](DBCfg& d) {
             std::strcpy(d.backPath, "/db/walzip2.bak");
             d.jourMode = 4;
             d.backZip = 1;
             d.backZipMode = 1;
         },
         0, [](const DBCfg& k) { EXPECT_STREQ(k.backVfs, "ZIP"); }},
        {"zipped main with a long file system name", "/db/longvfs.db",
         [&vfs60](DBCfg& d) {
             d.mainZip = 1;
             std::memcpy(d.mainVfs, vfs60.data(), vfs60.size());
         },
         0,
         [&vfs60](const DBCfg& k) {
             EXPECT_EQ(std::string(k.mainVfs), "ZIP_" + vfs60.substr(0, 58));
         }},
        {"back size limit without a back path", "/db/backsize.db",
         [](DBCfg& d) { d.backDbSize = 100; }, 0,
         [](const DBCfg& k) { EXPECT_EQ(k.backDbSize, 0u); }},
        {"back size limit of a back written by the backup", "/db/backsize2.db",
         [](DBCfg& d) {
             std::strcpy(d.backPath, "/db/backsize2.bak");
             d.backDbSize = 100;
             d.backZip = 1;
         },
         0, [](const DBCfg& k) { EXPECT_EQ(k.backDbSize, 100u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfgManager* m = getCfgManager(c.managerPath);
        DBCfg d = dbtest::dbCfg(c.managerPath, "t");
        c.edit(d);
        EXPECT_EQ(m->setDBCfg(&d), c.expected);
        if (c.expected == 0) {
            ASSERT_NE(m->getDBCfg(), nullptr);
            if (c.kept) c.kept(*m->getDBCfg());
        } else {
            EXPECT_EQ(m->getDBCfg(), nullptr);
        }
        m->release();
        releaseRelationHelper(c.managerPath);
    }

    // Tables before the record are refused; a text default is compared on a later setting.
    CfgManager* m = getCfgManager("/db/textdef.db");
    std::vector<dbtest::Table> tables = {{"t", {col("tid", 1), col("v", 4, 0, 8)}}};
    tables[0].cols[1].defaultColValue.s = "abc";
    auto cfg = dbtest::cfgs(tables);
    EXPECT_EQ(m->setTableCfg(cfg.data(), 1), -1);
    DBCfg d = dbtest::dbCfg("/db/textdef.db", "t");
    ASSERT_EQ(m->setDBCfg(&d), 0);
    ASSERT_EQ(m->setTableCfg(cfg.data(), 1), 0);
    std::string sameText = "abc";  // another buffer with the same text
    tables[0].cols[1].defaultColValue.s = sameText.c_str();
    cfg = dbtest::cfgs(tables);
    EXPECT_EQ(m->setTableCfg(cfg.data(), 1), 0);
    tables[0].cols[1].defaultColValue.s = "abd";
    cfg = dbtest::cfgs(tables);
    EXPECT_EQ(m->setTableCfg(cfg.data(), 1), -1);
    m->release();
    releaseRelationHelper("/db/textdef.db");
}
