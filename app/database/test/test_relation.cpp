#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "app/database/CfgManager.h"
#include "app/database/RelationHelper.h"
#include "app/database/Sqlite.h"
#include "app/database/TableManager.h"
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
    // A table to itself is a path of no steps; the caller's list stays as it was.
    std::list<std::string> kept{"kept"};
    EXPECT_EQ(rel->findPathBetweenTable("d", "d", kept), 0);
    EXPECT_EQ(kept, (std::list<std::string>{"kept"}));
    EXPECT_EQ(path.front(), "r");
    EXPECT_EQ(path.back(), "d");
    releaseRelationHelper("rel-order");

    // A table that also refers to itself (a parent row of its own) still takes its place.
    std::vector<dbtest::Table> tree = {
        {"r", {col("rid", 1, COL_ATTR_PRIMARY)}},
        {"p",
         {col("pid", 1, COL_ATTR_PRIMARY), col("p_r", 1), col("p_p", 1)},
         {},
         {key("p_r", "r", "rid"), key("p_p", "p", "pid")}},
    };
    auto treeCfg = dbtest::cfgs(tree);
    CRelationHelper* self = getRelationHelper("rel-self");
    ASSERT_EQ(self->updateTableCfg(treeCfg.data(), 2), 0);
    order.clear();
    ASSERT_EQ(self->getTableOrder(order, &roots), 0);
    EXPECT_EQ(order, (std::list<std::string>{"r", "p"}));
    releaseRelationHelper("rel-self");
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
        {"key naming a column of another table",
         {{"a", {col("id", 1)}},
          {"b",
           {col("bid", 1), col("x", 1), col("y", 1)},
           {},
           {key("x", "a", "id"), key("y", "b", "id")}}},
         0,
         -1},
        {"key from a column the table lacks",
         {{"a", {col("id", 1)}},
          {"b", {col("bid", 1), col("x", 1)}, {}, {key("x", "a", "id"), key("nox", "a", "id")}}},
         0,
         -1},
        {"unrelated tables", {{"a", {col("aid", 1)}}, {"b", {col("bid", 1)}}}, 0, -1},
        {"bad name", {{"a-b", {col("aid", 1)}}}, 0, -1},
        {"two tables of one name",
         {{"a", {col("aid", 1)}}, {"a", {col("bid", 1), col("x", 1)}, {}, {key("x", "a", "aid")}}},
         0,
         -1},
        {"an index named as a table",
         {{"a", {col("aid", 1)}},
          {"b",
           {col("bid", 1), col("x", 1)},
           {dbtest::index("a", {"bid"})},
           {key("x", "a", "aid")}}},
         0,
         -1},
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
        {"two hash columns",
         {{"a",
           {col("h", 32, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
            col("g", 33, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC), col("t", 4, COL_ATTR_UNIQUE)}}},
         0,
         -1},
        {"hash without autoincrement",
         {{"a", {col("h", 33, COL_ATTR_PRIMARY), col("t", 4, COL_ATTR_UNIQUE)}}},
         0,
         -1},
        {"unknown attribute bit", {{"a", {col("aid", 1, 64)}}}, 0, -1},
    };
    for (auto& c : cases) {
        auto cfg = dbtest::cfgs(c.tables);
        CRelationHelper* rel = getRelationHelper("rel-refuse");
        rel->setConstraint(c.constraintOff);
        EXPECT_EQ(rel->updateTableCfg(cfg.data(), static_cast<int>(cfg.size())), c.expected)
            << c.what;
        // A refused configuration leaves the helper empty: it has no table order to give.
        std::list<std::string> order{"kept"};
        EXPECT_EQ(rel->getTableOrder(order, nullptr), c.expected == 0 ? 0 : -1) << c.what;
        if (c.expected != 0) {
            EXPECT_EQ(order, (std::list<std::string>{"kept"})) << c.what;
        }
        releaseRelationHelper("rel-refuse");
    }
    // No array or no table at all is refused too, and empties what an earlier run kept.
    std::vector<dbtest::Table> one = {{"a", {col("aid", 1)}}};
    auto oneCfg = dbtest::cfgs(one);
    CRelationHelper* rel = getRelationHelper("rel-refuse");
    ASSERT_EQ(rel->updateTableCfg(oneCfg.data(), 1), 0);
    EXPECT_EQ(rel->updateTableCfg(nullptr, 1), -1);
    EXPECT_EQ(rel->updateTableCfg(oneCfg.data(), 0), -1);
    releaseRelationHelper("rel-refuse");
}

// The join path search gives up at queue position 999: a chain of 1001 tables has a path from
// its root to its 999th table but not to its 1000th.
TEST(Database_Relation, pathSearchStopsAtItsBound) {
    std::vector<dbtest::Table> chain;
    chain.reserve(1001);
    std::vector<std::string> names, ids, refs;
    for (int i = 0; i <= 1000; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof(buf), "%04d", i);
        names.push_back(std::string("t") + buf);
        ids.push_back(std::string("id") + buf);
        refs.push_back(std::string("up") + buf);
    }
    for (int i = 0; i <= 1000; ++i) {
        if (i == 0) {
            chain.push_back({names[0].c_str(), {col(ids[0].c_str(), 1, COL_ATTR_PRIMARY)}});
            continue;
        }
        chain.push_back({names[i].c_str(),
                         {col(ids[i].c_str(), 1, COL_ATTR_PRIMARY), col(refs[i].c_str(), 1)},
                         {},
                         {key(refs[i].c_str(), names[i - 1].c_str(), ids[i - 1].c_str())}});
    }
    auto cfg = dbtest::cfgs(chain);
    CRelationHelper* rel = getRelationHelper("rel-chain");
    ASSERT_EQ(rel->updateTableCfg(cfg.data(), static_cast<int>(cfg.size())), 0);
    std::list<std::string> path;
    EXPECT_EQ(rel->findPathBetweenTable("t0000", "t0999", path), 1000);
    EXPECT_EQ(path.back(), "t0999");
    EXPECT_EQ(rel->findPathBetweenTable("t0000", "t1000", path), -1);
    EXPECT_TRUE(path.empty());
    releaseRelationHelper("rel-chain");
}

TEST(Database_Relation, hashColumnStandsForTheUniqueText) {
    std::vector<dbtest::Table> tables = {
        {"a",
         {col("h", 32, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC), col("t", 4, COL_ATTR_UNIQUE),
          col("n", 4)}},
    };
    auto cfg = dbtest::cfgs(tables);
    CRelationHelper* rel = getRelationHelper("rel-hash");
    ASSERT_EQ(rel->updateTableCfg(cfg.data(), 1), 0);
    // Statements ask by the text column and get the column that holds its hash.
    ASSERT_NE(rel->getHashValueCol("t"), nullptr);
    EXPECT_STREQ(rel->getHashValueCol("t"), "h");
    EXPECT_EQ(rel->getHashValueCol("h"), nullptr);
    EXPECT_EQ(rel->getHashValueCol("n"), nullptr);

    // A second unique text leaves the hash without one column to stand for.
    tables[0].cols.push_back(col("u", 5, COL_ATTR_UNIQUE));
    auto twoCfg = dbtest::cfgs(tables);
    EXPECT_EQ(rel->updateTableCfg(twoCfg.data(), 1), -1);
    EXPECT_EQ(rel->getHashValueCol("t"), nullptr);
    releaseRelationHelper("rel-hash");
}

// What the other parts of the library ask after a check: the owner and type of a column, the
// related tables and their existence; a full-text table takes only virtual keys and no index; the
// constraint value is 0 or 1, any other value leaves the flag as it was.
TEST(Database_Relation, lookupsFullTextTablesAndTheConstraintValue) {
    const char* path = "rel-lookups";
    const auto check = [path](std::vector<dbtest::Table>& tables) {
        auto cfg = dbtest::cfgs(tables);
        return getRelationHelper(path)->updateTableCfg(cfg.data(), static_cast<int>(cfg.size()));
    };
    std::vector<dbtest::Table> dup = {
        {"a", {col("id", 1), col("name", 4)}},
        {"b", {col("id", 3), col("x", 1)}, {}, {key("x", "a", "id")}},
        {"c", {col("cid", 1)}},
        {"d", {col("did", 1), col("y", 1)}, {}, {key("y", "c", "cid")}},
    };
    CRelationHelper* rel = getRelationHelper(path);
    rel->setConstraint(1);
    rel->setConstraint(2);  // leaves it cleared
    ASSERT_EQ(check(dup), 0);
    char type = 0;
    char owner[64] = "zzzz";
    ASSERT_EQ(rel->getTableNameByCol("id", type, owner, sizeof owner), 0);
    EXPECT_STREQ(owner, "a");  // the first table keeps the name
    EXPECT_EQ(type, 1);
    char shortName[2] = {'q', 'q'};
    ASSERT_EQ(rel->getTableNameByCol("x", type, shortName, 1), 0);
    EXPECT_EQ(shortName[0], '\0');
    EXPECT_EQ(type, 1);
    ASSERT_EQ(rel->getTableNameByCol("name", type, nullptr, 0), 0);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(rel->getTableNameByCol("nothing", type, owner, sizeof owner), -1);
    // The related set replaces what the caller's set held; relations go both ways.
    std::set<std::string> related{"stale"};
    ASSERT_EQ(rel->getRealtedTable("a", related), 0);
    EXPECT_EQ(related, (std::set<std::string>{"b"}));
    ASSERT_EQ(rel->getRealtedTable("b", related), 0);
    EXPECT_EQ(related, (std::set<std::string>{"a"}));
    EXPECT_EQ(rel->getRealtedTable("e", related), -1);
    EXPECT_EQ(rel->CheckTableExist("d"), 0);
    EXPECT_EQ(rel->CheckTableExist("e"), -1);
    EXPECT_EQ(rel->CheckTableExist(nullptr), -1);
    // Two groups of tables with no join between them.
    std::list<std::string> path2{"kept"};
    EXPECT_EQ(rel->findPathBetweenTable("a", "d", path2), -1);
    EXPECT_TRUE(path2.empty());
    EXPECT_EQ(rel->findPathBetweenTable("a", "b", path2), 2);
    EXPECT_EQ(path2, (std::list<std::string>{"a", "b"}));

    rel->setConstraint(0);
    rel->setConstraint(7);  // leaves it set
    EXPECT_EQ(check(dup), -1);
    std::list<std::string> order;
    EXPECT_EQ(rel->getTableOrder(order, nullptr), -1);

    // A full-text table joined by a virtual or withdrawn key is taken; a plain key or an index
    // on it is refused.
    struct Case {
        const char* what;
        int16_t keyKind;
        bool withIndex;
        int expected;
    } const cases[] = {
        {"virtual key", FK_VIRTUAL, false, 0},
        {"withdrawn key", FK_WITHDRAWN, false, 0},
        {"plain key", FK_PLAIN, false, -1},
        {"cascading key", FK_CASCADE, false, -1},
        {"virtual key and an index", FK_VIRTUAL, true, -1},
    };
    for (const Case& c : cases) {
        std::vector<dbtest::Table> ft = {
            {"doc", {col("docid", 1, COL_ATTR_PRIMARY)}},
            {"words",
             {col("body", 4), col("w_doc", 1)},
             c.withIndex ? std::vector<IndexCfg>{dbtest::index("words_body", {"body"})}
                         : std::vector<IndexCfg>{},
             {key("w_doc", "doc", "docid", c.keyKind)}},
        };
        ft[1].cfg.FTtable = 1;
        EXPECT_EQ(check(ft), c.expected) << c.what;
        EXPECT_EQ(rel->CheckTableExist("words"), c.expected) << c.what;
    }
    // A name that fills its whole field without an end is read as its first 63 characters.
    std::vector<dbtest::Table> full = {{"x", {col("fid", 1)}}};
    std::memset(full[0].cfg.name, 'n', sizeof full[0].cfg.name);
    ASSERT_EQ(check(full), 0);
    EXPECT_EQ(rel->CheckTableExist(std::string(63, 'n').c_str()), 0);
    ASSERT_EQ(rel->getTableOrder(order, nullptr), 0);
    EXPECT_EQ(order, (std::list<std::string>{std::string(63, 'n')}));
    releaseRelationHelper(path);
}

TEST(Database_CfgManager, checksNormalisesAndIsIdempotent) {
    EXPECT_EQ(getCfgManager(nullptr), nullptr);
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
    // A repetition that differs in a table's row limit or in a fixed text's default is refused.
    auto changed = right;
    changed[0].cfg.rowLimit = 7;
    auto changedCfg = dbtest::cfgs(changed);
    EXPECT_EQ(m->setTableCfg(changedCfg.data(), 1), -1);
    auto more = right;  // one table more than was kept
    more.push_back({"w", {col("wid", 1)}});
    auto moreCfg = dbtest::cfgs(more);
    EXPECT_EQ(m->setTableCfg(moreCfg.data(), 2), -1);
    EXPECT_EQ(m->getTableCfgNum(), 1);
    right[0].cols[1].type = 2;
    rightCfg = dbtest::cfgs(right);
    EXPECT_EQ(m->setTableCfg(rightCfg.data(), 1), -1);
    m->release();
    releaseRelationHelper("/db/cfg.db");
    {
        CfgManager* f = getCfgManager("/db/fixed.db");
        DBCfg d = dbtest::dbCfg("/db/fixed.db", "f");
        ASSERT_EQ(f->setDBCfg(&d), 0);
        std::vector<dbtest::Table> fixed = {{"f", {col("fid", 1), col("code", 24, 0, 4)}}};
        fixed[0].cols[1].defaultColValue.s = "ab";
        auto fixedCfg = dbtest::cfgs(fixed);
        EXPECT_EQ(f->setTableCfg(fixedCfg.data(), 1), 0);
        fixed[0].cols[1].defaultColValue.s = "cd";
        fixedCfg = dbtest::cfgs(fixed);
        EXPECT_EQ(f->setTableCfg(fixedCfg.data(), 1), -1);
        f->release();
        releaseRelationHelper("/db/fixed.db");
    }
    // Page sizes: 512 is the least; 1 stands for 65536.
    for (const auto& [size, result] : {std::pair<uint32_t, int>{512, 0}, {256, -1}, {1, 0}}) {
        CfgManager* p = getCfgManager("/db/page.db");
        DBCfg d = dbtest::dbCfg("/db/page.db", "t");
        d.pageSize = size;
        EXPECT_EQ(p->setDBCfg(&d), result) << size;
        p->release();
    }

    // A table of one column is copied with that column, and a repetition compares against it.
    {
        CfgManager* one = getCfgManager("/db/one.db");
        DBCfg d = dbtest::dbCfg("/db/one.db", "t");
        EXPECT_EQ(one->setDBCfg(&d), 0);
        std::vector<dbtest::Table> single = {{"t", {col("tid", 1)}}};
        auto singleCfg = dbtest::cfgs(single);
        // Released on every outcome: a failed check must not leave the path's manager behind.
        if (one->setTableCfg(singleCfg.data(), 1) == 0 && one->getTableCfg()[0].cols != nullptr) {
            EXPECT_STREQ(one->getTableCfg()[0].cols[0].name, "tid");
            EXPECT_EQ(one->setTableCfg(singleCfg.data(), 1), 0);
        } else {
            ADD_FAILURE() << "the one-column table was not kept with its column";
        }
        one->release();
        releaseRelationHelper("/db/one.db");
    }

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
        {"in memory, back in memory too", ":memory:",
         [](DBCfg& d) {
             std::strcpy(d.mainPath, ":memory:");
             std::strcpy(d.backPath, ":memory:");
         },
         -1, nullptr},
        {"in memory without a back path", "",
         [](DBCfg& d) {
             std::strcpy(d.mainPath, ":memory:");
             d.backPath[0] = '\0';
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
        {"wal with a zipped main", "/db/walmain.db",
         [](DBCfg& d) {
             d.jourMode = 4;
             d.mainZip = 1;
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
        {"zipped back with a name one short of the cut", "/db/longvfs2.db",
         [&vfs60](DBCfg& d) {
             std::strcpy(d.backPath, "/db/longvfs2.bak");
             d.backZip = 1;
             d.backZipMode = 1;
             std::memcpy(d.backVfs, vfs60.data(), 59);
         },
         0,
         [&vfs60](const DBCfg& k) {
             EXPECT_EQ(std::string(k.backVfs), "ZIP_" + vfs60.substr(0, 58));
         }},
        {"back size limit without a back path", "/db/backsize.db",
         [](DBCfg& d) { d.backDbSize = 1; }, 0,
         [](const DBCfg& k) { EXPECT_EQ(k.backDbSize, 0u); }},
        {"back size limit of a plain back file", "/db/backsize3.db",
         [](DBCfg& d) {
             std::strcpy(d.backPath, "/db/backsize3.bak");
             d.backDbSize = 100;
             d.backZip = 0;
         },
         0, [](const DBCfg& k) { EXPECT_EQ(k.backDbSize, 0u); }},
        {"back size limit of a back opened through the zip files", "/db/backsize4.db",
         [](DBCfg& d) {
             std::strcpy(d.backPath, "/db/backsize4.bak");
             d.backDbSize = 100;
             d.backZip = 1;
             d.backZipMode = 1;
         },
         0, [](const DBCfg& k) { EXPECT_EQ(k.backDbSize, 0u); }},
        {"no main path, a back path", "",
         [](DBCfg& d) {
             d.mainPath[0] = '\0';
             std::strcpy(d.backPath, "/db/nomainpath.bak");
         },
         -1, nullptr},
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
    EXPECT_EQ(m->setTableCfg(cfg.data(), 0), -1);  // no tables: refused, nothing kept
    EXPECT_EQ(m->getTableCfg(), nullptr);
    ASSERT_EQ(m->setTableCfg(cfg.data(), 1), 0);
    std::string sameText = "abc";  // another buffer with the same text
    tables[0].cols[1].defaultColValue.s = sameText.c_str();
    cfg = dbtest::cfgs(tables);
    EXPECT_EQ(m->setTableCfg(cfg.data(), 1), 0);
    tables[0].cols[1].defaultColValue.s = "abd";
    cfg = dbtest::cfgs(tables);
    EXPECT_EQ(m->setTableCfg(cfg.data(), 1), -1);
    EXPECT_EQ(m->setTableCfg(nullptr, 1), -1);
    EXPECT_EQ(m->setTableCfg(cfg.data(), 0), -1);
    EXPECT_EQ(m->setDBCfg(nullptr), -1);
    m->release();
    releaseRelationHelper("/db/textdef.db");

    // The overwrite column must be one of the main table's.
    std::vector<dbtest::Table> family = {
        {"t", {col("tid", 1, COL_ATTR_PRIMARY)}},
        {"u", {col("uid", 1), col("u_t", 1)}, {}, {key("u_t", "t", "tid")}},
    };
    auto familyCfg = dbtest::cfgs(family);
    struct Owner {
        const char* column;
        int expected;
    } owners[] = {{"uid", -101}, {"tid", 0}};
    for (const Owner& o : owners) {
        CfgManager* f = getCfgManager("/db/owner.db");
        DBCfg fd = dbtest::dbCfg("/db/owner.db", "t");
        copyText(fd.overWriteCol, o.column, sizeof(fd.overWriteCol));
        ASSERT_EQ(f->setDBCfg(&fd), 0);
        EXPECT_EQ(f->setTableCfg(familyCfg.data(), 2), o.expected) << o.column;
        EXPECT_EQ(f->getTableCfg() != nullptr, o.expected == 0) << o.column;
        f->release();
        releaseRelationHelper("/db/owner.db");
    }
}

// A repeated table setting is compared with the kept copy in every part the copy holds: the
// indexes and foreign keys byte for byte, each column's reserved bytes and a blob default over
// its length; the full-text bits are not compared. One fresh manager per case.
TEST(Database_CfgManager, aRepeatedTableSettingIsComparedPartByPart) {
    static const uint8_t kBlob[4] = {1, 2, 3, 4};
    auto family = [] {
        std::vector<dbtest::Table> f = {
            {"t",
             {col("tid", 1, COL_ATTR_PRIMARY), col("pic", 5, 0, 4), col("n", 1, 0, 4),
              col("note", 4, 0, 8)},
             {dbtest::index("t_pic", {"pic"})}},
            {"u", {col("uid", 1), col("u_t", 1)}, {}, {key("u_t", "t", "tid")}},
        };
        f[0].cols[1].defaultColValue.b = kBlob;
        f[0].cols[2].defaultColValue.i = 7;
        return f;
    };
    const uint8_t sameBlob[4] = {1, 2, 3, 4}, otherBlob[4] = {1, 2, 3, 5};
    struct Case {
        const char* what;
        std::function<void(std::vector<dbtest::Table>&)> edit;
        int expected;
        std::function<void(std::vector<TableCfg>&)> raw = nullptr;  // on the array handed in
        int count = 2;                                              // tables handed in
    };
    const Case cases[] = {
        {"the same blob default in another buffer",
         [&](auto& f) { f[0].cols[1].defaultColValue.b = sameBlob; }, 0},
        {"another integer default", [](auto& f) { f[0].cols[2].defaultColValue.i = 9; }, 0},
        {"a text default where none was kept",
         [](auto& f) { f[0].cols[3].defaultColValue.s = "abc"; }, 0},
        {"the full-text bits", [](auto& f) { f[0].cfg.FTtable = 1; }, 0},
        {"another blob default", [&](auto& f) { f[0].cols[1].defaultColValue.b = otherBlob; }, -1},
        {"another index column", [](auto& f) { copyText(f[0].indexes[0].colNames[0], "tid", 64); },
         -1},
        {"another foreign key action", [](auto& f) { f[1].keys[0].attr = FK_CASCADE; }, -1},
        {"a reserved byte of a column", [](auto& f) { f[1].cols[0].reserved[3] = 1; }, -1},
        {"a table without its column array", [](auto&) {}, -1,
         [](std::vector<TableCfg>& t) { t[1].cols = nullptr; }},
        {"the first table only", [](auto&) {}, -1, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfgManager* m = getCfgManager("/db/repeat.db");
        DBCfg d = dbtest::dbCfg("/db/repeat.db", "t");
        ASSERT_EQ(m->setDBCfg(&d), 0);
        auto first = family();
        auto firstCfg = dbtest::cfgs(first);
        ASSERT_EQ(m->setTableCfg(firstCfg.data(), 2), 0);
        auto again = family();
        c.edit(again);
        auto againCfg = dbtest::cfgs(again);
        if (c.raw) c.raw(againCfg);
        EXPECT_EQ(m->setTableCfg(againCfg.data(), c.count), c.expected);
        ASSERT_EQ(m->getTableCfgNum(), 2);
        const ColCfg& kept = m->getTableCfg()[0].cols[1];
        EXPECT_NE(kept.defaultColValue.b, static_cast<const void*>(kBlob)) << "a copy is kept";
        EXPECT_EQ(std::memcmp(kept.defaultColValue.b, kBlob, 4), 0);
        m->release();
        releaseRelationHelper("/db/repeat.db");
    }
    // An array the relation helper refuses is refused with its result and nothing is kept; the
    // corrected array is then taken.
    CfgManager* m = getCfgManager("/db/refused.db");
    DBCfg d = dbtest::dbCfg("/db/refused.db", "a");
    ASSERT_EQ(m->setDBCfg(&d), 0);
    std::vector<dbtest::Table> twoTexts = {
        {"a",
         {col("h", 32, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC), col("t", 4, COL_ATTR_UNIQUE),
          col("u", 5, COL_ATTR_UNIQUE)}}};
    auto twoTextsCfg = dbtest::cfgs(twoTexts);
    EXPECT_LT(m->setTableCfg(twoTextsCfg.data(), 1), 0);
    EXPECT_EQ(m->getTableCfg(), nullptr);
    EXPECT_EQ(m->getTableCfgNum(), 0);
    twoTexts[0].cols.pop_back();
    twoTextsCfg = dbtest::cfgs(twoTexts);
    EXPECT_EQ(m->setTableCfg(twoTextsCfg.data(), 1), 0);
    EXPECT_EQ(m->getTableCfgNum(), 1);
    m->release();
    releaseRelationHelper("/db/refused.db");
}

namespace {

// An in-memory file and the table manager of a path of its own, released after the case.
struct SchemaFile {
    explicit SchemaFile(const char* p) : path(p) { sqlite3_open(":memory:", &db); }
    ~SchemaFile() {
        sqlite3_close(db);
        releaseRelationHelper(path);
    }
    std::string sql(const std::string& name) const {
        return dbtest::scalarOf(db, "select sql from sqlite_master where name = '" + name + "'");
    }
    std::string names(const char* type) const {
        return dbtest::scalarOf(db, std::string("select group_concat(name, ',') from (select "
                                                "name from sqlite_master where type = '") +
                                        type + "' order by name)");
    }
    const char* path;
    sqlite3* db = nullptr;
};

}  // namespace

// A table manager without a connection refuses every operation on the file.
TEST(Database_TableManager, withoutAConnectionEveryFileOperationIsRefused) {
    std::vector<dbtest::Table> tables = {{"a", {col("aid", 1)}, {dbtest::index("a_aid", {"aid"})}}};
    auto cfg = dbtest::cfgs(tables);
    // The manager takes the path's relation helper from the registry; it goes when the case ends.
    struct Release {
        ~Release() { releaseRelationHelper("tm-none"); }
    } release;
    CTableManager m(nullptr, "tm-none");
    TrigCfg trig{};
    copyText(trig.name, "a_trig", 64);
    trig.when = 2;
    trig.action = 2;
    copyText(trig.table, "a", 64);
    copyText(trig.todo, "select 1", 512);
    std::set<std::string> names{"kept"};
    const std::vector<std::pair<const char*, std::function<int()>>> refused = {
        {"checkTableCfg", [&] { return m.checkTableCfg(); }},
        {"createTable", [&] { return m.createTable(cfg[0]); }},
        {"createIndex", [&] { return m.createIndex(cfg[0], cfg[0].colindex[0]); }},
        {"createCol", [&] { return m.createCol("a", cfg[0].cols[0]); }},
        {"addTrigger", [&] { return m.addTrigger(trig); }},
        {"deleteTrigger", [&] { return m.deleteTrigger("a_trig"); }},
        {"getTrigger", [&] { return m.getTrigger(names); }},
        {"createVirtualForeignKey",
         [&] { return m.createVirtualForeignKey(cfg[0], key("aid", "a", "aid")); }},
    };
    for (const auto& [what, call] : refused) EXPECT_EQ(call(), -101) << what;
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(m.delNoUseTable(), 0);  // no file, no table to drop
}

// The statements a new schema is written with: column clauses, keys, indexes and virtual keys.
TEST(Database_TableManager, createsTablesIndexesAndVirtualKeys) {
    SchemaFile f("tm-create");
    std::vector<dbtest::Table> tables = {
        {"a",
         {col("id", COL_TYPE_INTEGER, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
          col("n", COL_TYPE_DOUBLE),
          col("t", COL_TYPE_VARCHAR, COL_ATTR_UNIQUE | COL_ATTR_NOT_NULL, 16)},
         {dbtest::index("a_t", {"t", "n"})}},
        {"b",
         {col("k1", 18, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC), col("k2", 18, COL_ATTR_PRIMARY),
          col("b_a", 1)},
         {},
         {key("b_a", "a", "id", FK_WITHDRAWN), key("b_a", "a", "id", FK_CASCADE)}},
        {"c",
         {col("cid", 1, COL_ATTR_PRIMARY), col("c_a", 1)},
         {},
         {key("c_a", "a", "id", FK_VIRTUAL)}},
    };
    tables[0].cols[2].defaultColValue.s = "x";
    auto cfg = dbtest::cfgs(tables);
    {
        CTableManager m(f.db, f.path);
        ASSERT_EQ(m.setTableCfg(cfg.data(), 3), 1);
        ASSERT_EQ(m.checkTableCfg(), 0);
    }
    EXPECT_EQ(f.sql("a"),
              "CREATE TABLE a(id INTEGER DEFAULT 0 PRIMARY KEY  AUTOINCREMENT ,n DOUBLE DEFAULT "
              "0.000000,t VARCHAR(16) DEFAULT 'x' UNIQUE  NOT NULL )");
    // Two key columns: the table constraint, no AUTOINCREMENT; a withdrawn key keeps the keys
    // after it out.
    EXPECT_EQ(f.sql("b"),
              "CREATE TABLE b(k1 INT DEFAULT 0,k2 INT DEFAULT 0,b_a INTEGER DEFAULT 0, PRIMARY "
              "KEY (k1,k2) )");
    EXPECT_EQ(f.sql("c"),
              "CREATE TABLE c(cid INTEGER DEFAULT 0 PRIMARY KEY ,c_a INTEGER DEFAULT 0,FOREIGN "
              "KEY(c_a) REFERENCES a(id))");
    EXPECT_EQ(f.sql("a_t"), "CREATE INDEX a_t ON a(t,n)");
    EXPECT_EQ(f.names("trigger"), "_virtualFK_FOR_c_ON_a");
    // Deleting a referenced row deletes the rows that refer to it.
    ASSERT_EQ(sqlite3_exec(f.db,
                           "insert into a(id, t) values (1, 'p'); insert into c values (7, 1);"
                           "delete from a where id = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(dbtest::scalarOf(f.db, "select count(*) from c"), "0");

    // A reference to a table or column that is not configured is refused before anything runs.
    SchemaFile g("tm-refuse");
    std::vector<dbtest::Table> good = {{"d", {col("did", 1), col("d_x", 1)}}};
    auto goodCfg = dbtest::cfgs(good);
    CTableManager m(g.db, g.path);
    ASSERT_EQ(m.setTableCfg(goodCfg.data(), 1), 1);
    for (ForeignKeyCfg k : {key("d_x", "nope", "did"), key("d_x", "d", "nope")}) {
        TableCfg t = goodCfg[0];
        t.foreignKey = &k;
        t.foreignKeyNum = 1;
        EXPECT_EQ(m.createTable(t), -101) << k.orgTable << "." << k.orgColName;
    }
    EXPECT_EQ(g.names("table"), "");
}

// An existing file brought in line: columns added, kept and never dropped; indexes re-created
// when changed and dropped when no longer named; tables no configuration names dropped, except
// recovery, SQLite and full-text shadow tables.
TEST(Database_TableManager, upgradesAnExistingFile) {
    SchemaFile f("tm-upgrade");
    ASSERT_EQ(sqlite3_exec(f.db,
                           "create table a(id integer primary key, z integer);"
                           "insert into a values (1, 5);"
                           "create index a_t on a(z); create index a_old on a(id, z);"
                           "create index a_same on a(z);"
                           "create table gone(x); create table _CORRUPT_1_(x);"
                           "create table stat_sqlite_copy(x);"
                           "create table docs_content(x);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::vector<dbtest::Table> tables = {
        {"a",
         {col("id", 1, COL_ATTR_PRIMARY), col("n", 2), col("t", 4)},
         {dbtest::index("a_t", {"t"}), dbtest::index("a_same", {"z"})}},
    };
    auto cfg = dbtest::cfgs(tables);
    CTableManager m(f.db, f.path);
    ASSERT_EQ(m.setTableCfg(cfg.data(), 1), 1);
    ASSERT_EQ(m.checkTableCfg(), 0);
    ASSERT_EQ(m.delNoUseTable(), 0);
    EXPECT_EQ(dbtest::scalarOf(f.db, "select group_concat(name, ',') from pragma_table_info('a')"),
              "id,z,n,t");
    EXPECT_EQ(dbtest::scalarOf(f.db, "select z || ':' || n from a"), "5:0");
    EXPECT_EQ(f.sql("a_t"), "CREATE INDEX a_t ON a(t)");
    EXPECT_EQ(f.sql("a_same"), "CREATE INDEX a_same ON a(z)");
    EXPECT_EQ(f.sql("a_old"), "");
    const std::string names = f.names("table");
    EXPECT_EQ(names.find("gone"), std::string::npos) << names;
    EXPECT_NE(names.find("_CORRUPT_1_"), std::string::npos) << names;
    EXPECT_NE(names.find("stat_sqlite_copy"), std::string::npos) << names;
    EXPECT_EQ(names.find("docs_content"), std::string::npos) << names;

    // With a configured full-text table, the tables its name occurs in (its shadow tables) stay.
    SchemaFile g("tm-fulltext");
    std::vector<dbtest::Table> docs = {{"docs", {col("body", 4)}}};
    auto docsCfg = dbtest::cfgs(docs);
    docsCfg[0].FTtable = 1;
    {
        CTableManager d(g.db, g.path);
        ASSERT_EQ(d.setTableCfg(docsCfg.data(), 1), 1);
        ASSERT_EQ(d.checkTableCfg(), 0);
    }
    EXPECT_EQ(g.sql("docs"), "CREATE VIRTUAL TABLE docs using fts3(body VARCHAR)");
    ASSERT_EQ(sqlite3_exec(g.db, "create table other(x);", nullptr, nullptr, nullptr), SQLITE_OK);
    CTableManager d(g.db, g.path);
    ASSERT_EQ(d.setTableCfg(docsCfg.data(), 1), 1);
    ASSERT_EQ(d.checkTableCfg(), 0);  // a full-text table already there is checked again cleanly
    ASSERT_EQ(d.delNoUseTable(), 0);
    EXPECT_NE(g.names("table").find("docs_segments"), std::string::npos) << g.names("table");
    EXPECT_EQ(g.names("table").find("other"), std::string::npos) << g.names("table");
}

// The words of a column clause that depend on the table: a hash column is the table's key without
// AUTOINCREMENT and the unique text it hashes loses its UNIQUE; an autoincrement column outside a
// key of two columns asks for AUTOINCREMENT, which SQLite refuses, so that table is not made; a
// cascading key deletes the rows that refer to a deleted row.
TEST(Database_TableManager, keyHashAndCascadeWordsOfTheTables) {
    SchemaFile f("tm-words");
    std::vector<dbtest::Table> tables = {
        {"p", {col("pid", 1, COL_ATTR_PRIMARY)}},
        {"h",
         {col("hid", 32, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
          col("word", COL_TYPE_VARCHAR, COL_ATTR_UNIQUE, 32), col("h_p", 1)},
         {},
         {key("h_p", "p", "pid", FK_VIRTUAL)}},
        {"e",
         {col("eid", 1, COL_ATTR_PRIMARY), col("e_p", 1)},
         {},
         {key("e_p", "p", "pid", FK_CASCADE)}},
        {"k",
         {col("k1", 1, COL_ATTR_PRIMARY), col("k2", 1, COL_ATTR_PRIMARY),
          col("seq", 1, COL_ATTR_AUTOINC), col("k_p", 1)},
         {},
         {key("k_p", "p", "pid", FK_VIRTUAL)}},
    };
    auto cfg = dbtest::cfgs(tables);
    CTableManager m(f.db, f.path);
    ASSERT_EQ(m.setTableCfg(cfg.data(), 4), 1);
    EXPECT_LT(m.checkTableCfg(), 0);  // table k
    EXPECT_EQ(f.sql("h"),
              "CREATE TABLE h(hid INTEGER PRIMARY KEY ,word VARCHAR(32),h_p INTEGER DEFAULT "
              "0,FOREIGN KEY(h_p) REFERENCES p(pid))");
    EXPECT_EQ(f.sql("e"),
              "CREATE TABLE e(eid INTEGER DEFAULT 0 PRIMARY KEY ,e_p INTEGER DEFAULT 0,FOREIGN "
              "KEY(e_p) REFERENCES p(pid)on delete cascade)");
    EXPECT_EQ(f.names("table"), "e,h,p");
    ASSERT_EQ(sqlite3_exec(f.db,
                           "pragma foreign_keys = on; insert into p values (1), (2);"
                           "insert into e values (7, 1), (8, 2); delete from p where pid = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(dbtest::scalarOf(f.db, "select group_concat(eid) from e"), "8");
}

// Triggers made what the configuration names: missing ones added, unnamed ones dropped, existing
// ones and virtual keys kept; texts that do not fit are refused.
// Column types the file cannot hold and nameless triggers are refused and change nothing.
TEST(Database_TableManager, refusesUnknownTypesAndNamelessTriggers) {
    SchemaFile f("tm-types");
    std::vector<dbtest::Table> bad = {{"a", {col("aid", 1), col("odd", 6)}}};
    auto cfg = dbtest::cfgs(bad);
    CTableManager m(f.db, f.path);
    EXPECT_EQ(m.createTable(cfg[0]), -101);
    EXPECT_EQ(f.names("table"), "");
    ASSERT_EQ(sqlite3_exec(f.db, "create table a(aid);", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(m.createCol("a", cfg[0].cols[1]), -101);
    EXPECT_EQ(f.sql("a"), "CREATE TABLE a(aid)");
    EXPECT_EQ(m.deleteTrigger(""), -1);
    EXPECT_EQ(m.deleteTrigger(nullptr), -1);
}

TEST(Database_TableManager, triggersFollowTheConfiguration) {
    SchemaFile f("tm-trigger");
    ASSERT_EQ(sqlite3_exec(f.db,
                           "create table t(a, b, c); create table log(x);"
                           "create trigger old_one after insert on t begin delete from log; end;"
                           "create trigger kept after delete on t begin delete from log; end;"
                           "create trigger _virtualFK_FOR_x_ON_t before delete on t begin "
                           "delete from log; end;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto trig = [](const char* name, int when, int action, const char* todo) {
        TrigCfg g{};
        copyText(g.name, name, sizeof(g.name));
        g.when = when;
        g.action = action;
        g.forEach = 1;
        copyText(g.table, "t", sizeof(g.table));
        copyText(g.todo, todo, sizeof(g.todo));
        return g;
    };
    std::vector<TrigCfg> cfg = {trig("kept", 1, 2, "insert into log values (0)"),
                                trig("on_update", 2, 3, "insert into log values (new.a)"),
                                trig("on_delete", 2, 1, "insert into log values (old.b)")};
    copyText(cfg[1].colName[0], "a", 64);
    copyText(cfg[1].colName[1], "b", 64);
    copyText(cfg[2].colName[0], "a", 64);  // columns only narrow an update
    copyText(cfg[1].cond, "new.a > 0", sizeof(cfg[1].cond));
    CTableManager m(f.db, f.path);
    ASSERT_EQ(m.adjustTrigger(cfg.data(), 3), 0);
    EXPECT_EQ(f.names("trigger"), "_virtualFK_FOR_x_ON_t,kept,on_delete,on_update");
    EXPECT_EQ(f.sql("on_delete"),
              "CREATE TRIGGER on_delete after delete  on t for each row  begin insert into log "
              "values (old.b); end");
    EXPECT_EQ(f.sql("kept"), "CREATE TRIGGER kept after delete on t begin delete from log; end");
    EXPECT_EQ(f.sql("on_update"),
              "CREATE TRIGGER on_update after update of a,b on t for each row when new.a > 0 "
              "begin insert into log values (new.a); end");

    TrigCfg bad = trig("bad_time", 4, 1, "delete from log");
    EXPECT_EQ(m.addTrigger(bad), -1);
    bad = trig("bad_action", 1, 0, "delete from log");
    EXPECT_EQ(m.addTrigger(bad), -1);
    TrigCfg big = trig("too_long", 2, 2, "");
    std::string body = "delete from log where x in (" + std::string(450, '1') + ")";
    copyText(big.todo, body.c_str(), sizeof(big.todo));
    copyText(big.cond, std::string(250, ' ').append("1").c_str(), sizeof(big.cond));
    for (int i = 0; i < 8; ++i) copyText(big.colName[i], std::string(60, 'c').c_str(), 64);
    big.action = 3;
    EXPECT_EQ(m.addTrigger(big), -1);
    EXPECT_EQ(f.names("trigger").find("too_long"), std::string::npos);

    // A configured trigger that cannot be added ends the walk with -1: the ones after it are not
    // added and the file's triggers are not dropped.
    std::vector<TrigCfg> broken = {trig("later_one", 2, 2, "delete from log"),
                                   trig("bad_time", 4, 1, "delete from log"),
                                   trig("after_bad", 2, 2, "delete from log")};
    CTableManager again(f.db, f.path);
    EXPECT_EQ(again.adjustTrigger(broken.data(), 3), -1);
    EXPECT_EQ(f.names("trigger"), "_virtualFK_FOR_x_ON_t,kept,later_one,on_delete,on_update");
}

// The column clause of every type code: the SQL type name, the length suffix and the DEFAULT
// clause, numeric types with theirs even when no default was given.
TEST(Database_TableManager, columnClauseOfEveryType) {
    static const uint8_t bytes[2] = {0xAB, 0x01};
    struct Case {
        uint16_t type;
        uint32_t length;
        void (*fill)(ColDefault*);
        const char* clause;  // after the column's name
    } cases[] = {
        {1, 0, [](ColDefault* d) { d->i = 7; }, "INTEGER DEFAULT 7"},
        {2, 0, [](ColDefault* d) { d->l = 5000000000LL; }, "BIGINT DEFAULT 5000000000"},
        {3, 0, [](ColDefault* d) { d->d = 1.5; }, "DOUBLE DEFAULT 1.500000"},
        {4, 8, [](ColDefault* d) { d->s = "hi"; }, "VARCHAR(8) DEFAULT 'hi'"},
        {4, 0, nullptr, "VARCHAR"},
        {5, 2, [](ColDefault* d) { d->b = bytes; }, "BLOB(2) DEFAULT x'ab01'"},
        {5, 2, nullptr, "BLOB(2)"},
        {5, 0, [](ColDefault* d) { d->b = bytes; }, "BLOB"},
        {16, 0, [](ColDefault* d) { d->i = -3; }, "TINYINT DEFAULT -3"},
        {17, 0, [](ColDefault* d) { d->i = 4; }, "SMALLINT DEFAULT 4"},
        {18, 0, nullptr, "INT DEFAULT 0"},
        {24, 4, [](ColDefault* d) { d->s = "z"; }, "CHAR(4) DEFAULT 'z'"},
    };
    SchemaFile f("tm-clauses");
    std::vector<ColCfg> cols;
    std::string want = "CREATE TABLE t(";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "c" + std::to_string(i);
        ColCfg c = col(name.c_str(), cases[i].type, 0, cases[i].length);
        if (cases[i].fill) cases[i].fill(&c.defaultColValue);
        cols.push_back(c);
        want += (i > 0 ? "," : "") + name + " " + cases[i].clause;
    }
    std::vector<dbtest::Table> tables = {{"t", cols}};
    auto cfg = dbtest::cfgs(tables);
    CTableManager m(f.db, f.path);
    ASSERT_EQ(m.setTableCfg(cfg.data(), 1), 1);
    ASSERT_EQ(m.checkTableCfg(), 0);
    EXPECT_EQ(f.sql("t"), want + ")");
}

// A unique BLOB that a type-33 column hashes loses its UNIQUE; neither the hash column nor the
// hashed text takes AUTOINCREMENT (SQLite would refuse the table); a full-text table of kind 2
// is fts4, and kind 3 fails at CREATE TABLE with this SQLite build.
TEST(Database_TableManager, hashedBlobsAndFullTextKinds) {
    SchemaFile f("tm-blobhash");
    std::vector<dbtest::Table> tables = {
        {"h",
         {col("hid", 33, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
          col("data", COL_TYPE_BLOB, COL_ATTR_UNIQUE | COL_ATTR_AUTOINC, 4)}}};
    auto cfg = dbtest::cfgs(tables);
    CTableManager m(f.db, f.path);
    ASSERT_EQ(m.setTableCfg(cfg.data(), 1), 1);
    ASSERT_EQ(m.checkTableCfg(), 0);
    EXPECT_EQ(f.sql("h"), "CREATE TABLE h(hid INTEGER PRIMARY KEY ,data BLOB(4))");
    for (int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        SchemaFile g("tm-fulltext-kind");
        std::vector<dbtest::Table> docs = {{"docs", {col("body", 4)}}};
        auto docsCfg = dbtest::cfgs(docs);
        docsCfg[0].FTtable = static_cast<uint8_t>(kind);
        CTableManager n(g.db, g.path);
        ASSERT_EQ(n.setTableCfg(docsCfg.data(), 1), 1);
        if (kind == 2) {
            EXPECT_EQ(n.checkTableCfg(), 0);
            EXPECT_EQ(g.sql("docs"), "CREATE VIRTUAL TABLE docs using fts4(body VARCHAR)");
        } else {
            EXPECT_LT(n.checkTableCfg(), 0);
            EXPECT_EQ(g.names("table"), "");
        }
    }
}

// An index of eight columns names all eight.
TEST(Database_TableManager, indexOfEightColumns) {
    SchemaFile f("tm-index8");
    std::vector<ColCfg> cols;
    const char* names[8] = {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"};
    for (const char* n : names) cols.push_back(col(n, 1));
    std::vector<dbtest::Table> tables = {
        {"w", cols, {dbtest::index("w_all", {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"})}}};
    auto cfg = dbtest::cfgs(tables);
    CTableManager m(f.db, f.path);
    ASSERT_EQ(m.setTableCfg(cfg.data(), 1), 1);
    ASSERT_EQ(m.checkTableCfg(), 0);
    EXPECT_EQ(f.sql("w_all"), "CREATE INDEX w_all ON w(c1,c2,c3,c4,c5,c6,c7,c8)");
}

// The first failing statement ends the check with its negated code and nothing after it runs:
// an index of a new table, a new or changed index of an existing table, a column SQLite cannot
// add.
TEST(Database_TableManager, firstFailingStatementEndsTheCheck) {
    struct Case {
        const char* name;
        const char* file;  // what the file holds before
        std::vector<ColCfg> cols;
        std::vector<IndexCfg> indexes;
    };
    std::vector<Case> cases = {
        {"index of a new table",
         "",
         {col("x", 1)},
         {dbtest::index("a_bad", {"nope"}), dbtest::index("a_later", {"x"})}},
        {"new index of an existing table",
         "create table a(x INTEGER);",
         {col("x", 1)},
         {dbtest::index("a_bad", {"nope"}), dbtest::index("a_later", {"x"})}},
        {"changed index of an existing table",
         "create table a(x INTEGER); create index a_i on a(x);",
         {col("x", 1)},
         {dbtest::index("a_i", {"nope"}), dbtest::index("a_later", {"x"})}},
        {"a column that cannot be added",
         "create table a(x INTEGER);",
         {col("x", 1), col("u", 1, COL_ATTR_UNIQUE)},
         {dbtest::index("a_later", {"x"})}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemaFile f("tm-fail");
        ASSERT_EQ(sqlite3_exec(f.db, c.file, nullptr, nullptr, nullptr), SQLITE_OK);
        std::vector<dbtest::Table> tables = {{"a", c.cols, c.indexes}};
        auto cfg = dbtest::cfgs(tables);
        CTableManager m(f.db, f.path);
        ASSERT_EQ(m.setTableCfg(cfg.data(), 1), 1);
        EXPECT_EQ(m.checkTableCfg(), -SQLITE_ERROR);
        EXPECT_EQ(f.sql("a_later"), "");
    }
}

// Index texts are compared within 126 characters: an index of a 126-character text stays, one
// of 127 characters is dropped and made again at every upgrade; automatic indexes (of UNIQUE
// columns) are no file indexes and are left alone.
TEST(Database_TableManager, indexComparisonBoundAndAutomaticIndexes) {
    for (int length : {126, 127}) {
        SCOPED_TRACE(length);
        SchemaFile f("tm-index126");
        // "CREATE INDEX " + name + " ON a(" + column + ")": 20 characters besides the two names.
        const std::string name = "i" + std::string(62, 'x');
        const std::string column = "c" + std::string(length - 20 - name.size() - 1, 'y');
        const std::string text = "CREATE INDEX " + name + " ON a(" + column + ")";
        ASSERT_EQ(text.size(), static_cast<size_t>(length));
        ASSERT_EQ(sqlite3_exec(f.db,
                               ("create table a(" + column + " INTEGER, u VARCHAR UNIQUE); " +
                                text + "; create table later(x);")
                                   .c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        auto rowid = [&] {
            return dbtest::scalarOf(f.db,
                                    "select rowid from sqlite_master where name = '" + name + "'");
        };
        const std::string before = rowid();
        ASSERT_FALSE(before.empty());
        std::vector<dbtest::Table> tables = {
            {"a",
             {col(column.c_str(), 1), col("u", 4, COL_ATTR_UNIQUE)},
             {dbtest::index(name.c_str(), {column.c_str()})}}};
        auto cfg = dbtest::cfgs(tables);
        CTableManager m(f.db, f.path);
        ASSERT_EQ(m.setTableCfg(cfg.data(), 1), 1);
        ASSERT_EQ(m.checkTableCfg(), 0);
        EXPECT_EQ(f.sql(name), text);
        const std::string after = rowid();
        EXPECT_EQ(after == before, length == 126) << before << " -> " << after;
    }
}

// Tables no configuration names are dropped unless their name holds "_CORRUPT_" or "sqlite"
// anywhere; only a full-text table's name keeps the tables it occurs in; a drop that SQLite
// refuses ends the operation with its code.
TEST(Database_TableManager, droppingTablesNoLongerConfigured) {
    SchemaFile f("tm-drop");
    ASSERT_EQ(sqlite3_exec(f.db,
                           "create table a(x); create table a_extra(x);"
                           "create table t_CORRUPT_2(x); create table my_sqlite_copy(x);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::vector<dbtest::Table> tables = {{"a", {col("x", 1)}}};
    auto cfg = dbtest::cfgs(tables);
    {
        CTableManager m(f.db, f.path);
        ASSERT_EQ(m.setTableCfg(cfg.data(), 1), 1);
        ASSERT_EQ(m.delNoUseTable(), 0);
    }
    EXPECT_EQ(f.names("table"), "a,my_sqlite_copy,t_CORRUPT_2");
    ASSERT_EQ(sqlite3_exec(f.db, "create table busy(x); insert into busy values (1), (2);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    CTableManager m(f.db, f.path);
    ASSERT_EQ(m.setTableCfg(cfg.data(), 1), 1);
    sqlite3_stmt* reading = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(f.db, "select x from busy", -1, &reading, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
    const int rc = m.delNoUseTable();
    sqlite3_finalize(reading);
    EXPECT_LT(rc, 0);
    EXPECT_NE(f.names("table").find("busy"), std::string::npos);
}

// An existing table with a withdrawn key loses that key's virtual trigger at the upgrade; a
// configuration the relation helper refuses leaves the manager without tables.
TEST(Database_TableManager, withdrawnKeysAndRefusedConfigurations) {
    SchemaFile f("tm-withdrawn");
    ASSERT_EQ(sqlite3_exec(f.db,
                           "create table a(id INTEGER); create table c(c_a INTEGER);"
                           "create trigger _virtualFK_FOR_c_ON_a before delete on a begin "
                           "delete from c where c_a = old.id; end;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::vector<dbtest::Table> tables = {{"a", {col("id", 1)}},
                                         {"c", {col("c_a", 1)}, {}, {key("c_a", "a", "id", 64)}}};
    auto cfg = dbtest::cfgs(tables);
    {
        CTableManager m(f.db, f.path);
        ASSERT_EQ(m.setTableCfg(cfg.data(), 2), 1);
        ASSERT_EQ(m.checkTableCfg(), 0);
    }
    EXPECT_EQ(f.names("trigger"), "");
    SchemaFile g("tm-refused");
    std::vector<dbtest::Table> bad = {
        {"u", {col("u1", 4, COL_ATTR_UNIQUE), col("u2", 4, COL_ATTR_UNIQUE), col("uh", 32)}}};
    auto badCfg = dbtest::cfgs(bad);
    CTableManager m(g.db, g.path);
    EXPECT_EQ(m.setTableCfg(badCfg.data(), 1), 0);
    EXPECT_EQ(m.setTableCfg(badCfg.data(), 0), 0);
    EXPECT_EQ(m.checkTableCfg(), 0);
    EXPECT_EQ(g.names("table"), "");
    // A refusal after an accepted configuration drops that one too: nothing is made.
    std::vector<dbtest::Table> good = {{"g", {col("gid", 1)}}};
    auto goodCfg = dbtest::cfgs(good);
    CTableManager later(g.db, g.path);
    ASSERT_EQ(later.setTableCfg(goodCfg.data(), 1), 1);
    EXPECT_EQ(later.setTableCfg(badCfg.data(), 1), 0);
    EXPECT_EQ(later.checkTableCfg(), 0);
    EXPECT_EQ(g.names("table"), "");
}

// Trigger texts: each time and action word, an update of eight columns, a condition without
// "for each row", a body with its own ";", the 1023-character bound, the virtual key's trigger;
// a statement SQLite refuses and a drop of a missing trigger answer their negated codes; the
// walk stops at the first nameless record.
TEST(Database_TableManager, triggerTextsAndAnswers) {
    SchemaFile f("tm-trigtext");
    std::string cols;
    std::vector<std::string> longCols;
    for (int i = 0; i < 8; ++i) {
        longCols.push_back(std::string(62, static_cast<char>('a' + i)) + "0");
        cols += (i > 0 ? "," : "") + longCols.back();
    }
    ASSERT_EQ(sqlite3_exec(f.db,
                           ("create table t(" + cols + "); create view v as select 1 as x;" +
                            "create table log(x);")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto trig = [](const char* name, int when, int action, const char* table, const char* todo) {
        TrigCfg g{};
        copyText(g.name, name, sizeof(g.name));
        g.when = when;
        g.action = action;
        copyText(g.table, table, sizeof(g.table));
        copyText(g.todo, todo, sizeof(g.todo));
        return g;
    };
    CTableManager m(f.db, f.path);
    TrigCfg instead = trig("on_view", 3, 2, "v", "insert into log values (new.x)");
    instead.forEach = 1;
    EXPECT_EQ(m.addTrigger(instead), 0);
    EXPECT_EQ(f.sql("on_view"),
              "CREATE TRIGGER on_view instead of insert  on v for each row  begin insert into log "
              "values (new.x); end");
    TrigCfg when = trig("when_only", 1, 1, "t", "delete from log; select 1;");
    copyText(when.cond, "old.rowid > 0", sizeof(when.cond));
    EXPECT_EQ(m.addTrigger(when), 0);
    EXPECT_EQ(f.sql("when_only"),
              "CREATE TRIGGER when_only before delete  on t when old.rowid > 0 begin delete from "
              "log; select 1; end");
    // 581 characters besides the condition, the body and its ";".
    auto fits = [&](const char* name, size_t total) {
        TrigCfg g = trig(name, 2, 3, "t", "");
        for (int i = 0; i < 8; ++i) copyText(g.colName[i], longCols[i].c_str(), 64);
        g.forEach = 1;
        copyText(g.cond, "1", sizeof(g.cond));
        std::string body = "select 1" + std::string(total - 583 - 8, ' ');
        copyText(g.todo, body.c_str(), sizeof(g.todo));
        return m.addTrigger(g);
    };
    EXPECT_EQ(fits("up", 1023), 0);
    EXPECT_NE(f.sql("up").find("update of " + cols + " on t"), std::string::npos) << f.sql("up");
    EXPECT_EQ(fits("uq", 1024), -1);
    EXPECT_EQ(f.sql("uq"), "");
    EXPECT_EQ(m.addTrigger(trig("no_table", 2, 2, "missing", "select 1")), -SQLITE_ERROR);
    EXPECT_EQ(m.deleteTrigger("never_made"), -SQLITE_ERROR);
    std::set<std::string> names;
    EXPECT_EQ(m.getTrigger(names), 3);
    EXPECT_EQ(names, (std::set<std::string>{"on_view", "up", "when_only"}));
    // The walk ends at the nameless record: the one after it is not added, the file's triggers
    // that were not walked go.
    std::vector<TrigCfg> cfg = {trig("q", 2, 2, "log", "select 1"),
                                trig("first", 2, 2, "log", "select 1"), TrigCfg{},
                                trig("after_gap", 2, 2, "log", "select 1")};
    EXPECT_EQ(m.adjustTrigger(cfg.data(), 4), 0);
    EXPECT_EQ(f.names("trigger"), "first,q");
}

// The virtual key's trigger: deleting the referenced row deletes the referencing rows, under the
// " 1=1 " condition.
TEST(Database_TableManager, virtualKeyTriggerText) {
    SchemaFile f("tm-vfk");
    std::vector<dbtest::Table> tables = {{"a", {col("id", 1)}},
                                         {"c", {col("c_a", 1)}, {}, {key("c_a", "a", "id", 128)}}};
    auto cfg = dbtest::cfgs(tables);
    CTableManager m(f.db, f.path);
    ASSERT_EQ(m.setTableCfg(cfg.data(), 2), 1);
    ASSERT_EQ(m.checkTableCfg(), 0);
    EXPECT_EQ(f.sql("_virtualFK_FOR_c_ON_a"),
              "CREATE TRIGGER _virtualFK_FOR_c_ON_a before delete  on a for each row when  1=1  "
              "begin delete from c where c_a = old.id; end");
}

// An existing table without any index of its own gains every configured index, in order, and keeps
// its rows.
TEST(Database_TableManager, existingTableWithoutIndexesGainsThem) {
    SchemaFile f("tm-noindex");
    ASSERT_EQ(
        sqlite3_exec(f.db, "create table a(x INTEGER, y INTEGER); insert into a values (1, 2);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    std::vector<dbtest::Table> tables = {
        {"a",
         {col("x", 1), col("y", 1)},
         {dbtest::index("a_x", {"x"}), dbtest::index("a_xy", {"x", "y"})}}};
    auto cfg = dbtest::cfgs(tables);
    CTableManager m(f.db, f.path);
    ASSERT_EQ(m.setTableCfg(cfg.data(), 1), 1);
    ASSERT_EQ(m.checkTableCfg(), 0);
    EXPECT_EQ(f.sql("a_x"), "CREATE INDEX a_x ON a(x)");
    EXPECT_EQ(f.sql("a_xy"), "CREATE INDEX a_xy ON a(x,y)");
    EXPECT_EQ(dbtest::scalarOf(f.db, "select x || ':' || y from a"), "1:2");
}

// What an upgrade leaves of a file the configuration reshaped: a key column gained later is
// added as a plain column (SQLite cannot add a PRIMARY KEY column); an ordinary file table now
// configured as full text keeps its indexes; a trigger that merely contains the virtual-key
// prefix is an ordinary trigger, dropped when no longer configured.
TEST(Database_TableManager, upgradeOfAReshapedFile) {
    SchemaFile f("tm-reshaped");
    ASSERT_EQ(sqlite3_exec(f.db,
                           "create table a(x INTEGER); insert into a values (3);"
                           "create table docs(body); create index docs_i on docs(body);"
                           "create trigger my_virtualFK_FOR_a after insert on a begin select 1; "
                           "end;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Each table is its own configuration: the relation helper accepts only related tables.
    std::vector<dbtest::Table> keyed = {{"a", {col("x", 1), col("k", 1, COL_ATTR_PRIMARY)}}};
    auto keyedCfg = dbtest::cfgs(keyed);
    {
        CTableManager m(f.db, f.path);
        ASSERT_EQ(m.setTableCfg(keyedCfg.data(), 1), 1);
        ASSERT_EQ(m.checkTableCfg(), 0);
    }
    EXPECT_EQ(f.sql("a"), "CREATE TABLE a(x INTEGER, k INTEGER DEFAULT 0)");
    EXPECT_EQ(dbtest::scalarOf(f.db, "select x || ':' || k from a"), "3:0");
    std::vector<dbtest::Table> docs = {{"docs", {col("body", 4)}}};
    auto docsCfg = dbtest::cfgs(docs);
    docsCfg[0].FTtable = 1;
    CTableManager m(f.db, f.path);
    ASSERT_EQ(m.setTableCfg(docsCfg.data(), 1), 1);
    ASSERT_EQ(m.checkTableCfg(), 0);
    EXPECT_EQ(f.sql("docs_i"), "CREATE INDEX docs_i on docs(body)");
    std::set<std::string> names;
    EXPECT_EQ(m.getTrigger(names), 1);
    EXPECT_EQ(names, std::set<std::string>{"my_virtualFK_FOR_a"});
    EXPECT_EQ(m.adjustTrigger(nullptr, 0), 0);
    EXPECT_EQ(f.names("trigger"), "");
}

// A drop of an index that SQLite refuses (the file is being read) ends the check with its code:
// the index stays and the tables configured after it are not made. Both drops are covered: of a
// changed index and of one the configuration no longer names.
TEST(Database_TableManager, refusedIndexDropEndsTheCheck) {
    struct Case {
        const char* name;
        std::vector<IndexCfg> indexes;
    };
    const std::vector<Case> cases = {
        {"changed index", {dbtest::index("a_i", {"y"})}},
        {"index no longer named", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemaFile f("tm-busy");
        ASSERT_EQ(sqlite3_exec(f.db,
                               "create table a(x INTEGER, y INTEGER); create index a_i on a(x);"
                               "insert into a values (1, 1), (2, 2);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        std::vector<dbtest::Table> tables = {{"a", {col("x", 1), col("y", 1)}, c.indexes},
                                             {"later", {col("z", 1)}, {}, {key("z", "a", "x")}}};
        auto cfg = dbtest::cfgs(tables);
        CTableManager m(f.db, f.path);
        ASSERT_EQ(m.setTableCfg(cfg.data(), 2), 1);
        sqlite3_stmt* reading = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(f.db, "select y from a", -1, &reading, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
        const int rc = m.checkTableCfg();
        sqlite3_finalize(reading);
        EXPECT_LT(rc, 0);
        EXPECT_EQ(f.sql("a_i"), "CREATE INDEX a_i on a(x)");
        EXPECT_EQ(f.sql("later"), "");
    }
}

// An unchanged index of several columns compares equal and stays as it is; a trigger name that
// fills its whole record is read within its 63 characters.
TEST(Database_TableManager, unchangedIndexOfColumnsStaysAndTriggerNameBound) {
    SchemaFile f("tm-samecols");
    ASSERT_EQ(sqlite3_exec(f.db,
                           "create table a(x INTEGER, y INTEGER, z INTEGER);"
                           "CREATE INDEX a_xyz ON a(x,y,z);"
                           "create table later(x);",  // a re-made index would take a new rowid
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto rowid = [&] {
        return dbtest::scalarOf(f.db, "select rowid from sqlite_master where name = 'a_xyz'");
    };
    const std::string before = rowid();
    std::vector<dbtest::Table> tables = {
        {"a", {col("x", 1), col("y", 1), col("z", 1)}, {dbtest::index("a_xyz", {"x", "y", "z"})}}};
    auto cfg = dbtest::cfgs(tables);
    CTableManager m(f.db, f.path);
    ASSERT_EQ(m.setTableCfg(cfg.data(), 1), 1);
    ASSERT_EQ(m.checkTableCfg(), 0);
    EXPECT_EQ(rowid(), before);

    TrigCfg full{};
    std::memset(full.name, 'n', sizeof(full.name));  // no terminator
    full.when = 2;
    full.action = 2;
    copyText(full.table, "a", sizeof(full.table));
    copyText(full.todo, "select 1", sizeof(full.todo));
    EXPECT_EQ(m.addTrigger(full), 0);
    EXPECT_EQ(f.names("trigger"), std::string(63, 'n'));
}
