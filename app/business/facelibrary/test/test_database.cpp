// The face library database: its file as other tools read it, the table layer's conditions,
// group sizes and limits, the registration list and the disk usage measure.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "shared/base/LastError.h"
#include "shared/base/Packet.h"
#include "shared/base/test/Capture.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

// Everything but the name and the similarity stays zero. A name longer than the field is cut by
// snprintf, so two long names could end up equal.
FaceGroupInfo group(const char* name) {
    FaceGroupInfo g{};
    std::snprintf(g.GroupName, sizeof g.GroupName, "%s", name);
    g.Similarity = 80;
    return g;
}

// FaceId stays 0, and the stored id comes back through insertFace. The image path is text for the
// row; no picture is written at that place.
FacePersonInfo person(uint32_t groupId, const char* name) {
    FacePersonInfo p{};
    p.GroupId = groupId;
    std::snprintf(p.Name, sizeof p.Name, "%s", name);
    std::snprintf(p.ImagePath, sizeof p.ImagePath, "/mnt/appdata/IPCPersonData/%u/x.jpg", groupId);
    return p;
}

// The layers are built on first use: db() calls opt(), which starts the platform if the case has
// not. A case that needs its own product definition therefore calls platform(...) before the first
// opt() or db().
class Database : public FaceLibraryTest {
protected:
    // The result of init() is dropped here, so a case that depends on an open database checks
    // isInit() itself. Once built, the layer is kept, even if platform() is called again with
    // another product.
    CObjectCfDBOpt& opt() {
        if (!m_started) platform();
        if (!m_opt) {
            m_opt.reset(new CObjectCfDBOpt);
            m_opt->init();
        }
        return *m_opt;
    }
    // The callback stands for the analysis stack's person limit. It writes 0 and returns true,
    // which sets no limit: the product's own person number then holds. The server keeps a pointer
    // to the layer from opt(), so the layer has to outlive it.
    CObjectCfDBServer& db() {
        if (!m_dbServer)
            m_dbServer.reset(
                new CObjectCfDBServer(&opt(), [](uint32_t& m) { return m = 0, true; }));
        return *m_dbServer;
    }
    // A refused insert is reported but does not end the case. The row id comes back in 64 bits and
    // is narrowed to the 32 bits that the rows use for a group id.
    uint32_t addGroup(const char* name) {
        uint64_t id = 0;
        EXPECT_TRUE(db().insertGroup(group(name), id));
        return static_cast<uint32_t>(id);
    }
    // With feature set, the person also gets a feature row in state 2, without algorithm or vector
    // bytes. That row is what makes the person count in its group's GroupSize; a person without it
    // leaves the size alone.
    uint64_t addPerson(uint32_t groupId, const char* name, bool feature) {
        uint64_t id = 0;
        EXPECT_TRUE(db().insertFace(person(groupId, name), id));
        if (feature) {
            FaceFeatureInfo f{};
            f.ObjectId = id;
            f.ObjectGroupId = groupId;
            f.FeatureStat = 2;
            uint64_t row = 0;
            EXPECT_TRUE(db().insertFeatureValue(f, row));
        }
        return id;
    }
    // The statement stands between double quotes on the command line, so single quotes pass
    // through, while a double quote, a dollar sign or a backtick in it would be taken by the
    // shell. Error output is merged into the answer, so a failed open shows up in the
    // expectation's message.
    std::string shell(const std::string& sql) {
        const std::string command = "sqlcipher '" + dbPath() + "' \"" + sql + "\" 2>&1";
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
            ::pclose(p);
        }
        return out;
    }
};

TEST_F(Database, fileHasTheFiveTablesSevenIndexesAndNoKey) {
    opt();
    ASSERT_TRUE(opt().isInit());
    // The sqlcipher shell opens it without a key: the pages are not encrypted.
    const std::string tables =
        shell("select name from sqlite_master where type='table' order by name;");
    // The names are searched for in the listing instead of comparing the whole text, because
    // SQLite adds a table of its own, sqlite_sequence, when a table uses AUTOINCREMENT.
    for (const char* t : {"FaceInfoTable", "FaceLikeInfoTable", "FeatureValueTable",
                          "FrequencyValueTable", "GroupInfoTable"})
        EXPECT_NE(std::string::npos, tables.find(t)) << tables;
    // The indexes SQLite makes for unique constraints are called sqlite_autoindex_ plus table and
    // number, so they do not end in "Index" and stay out of the seven.
    EXPECT_EQ(
        "7",
        scalar("select count(*) from sqlite_master where type='index' and name like '%_Index'"));
    const std::string schema =
        scalar("select sql from sqlite_master where name='FeatureValueTable'");
    EXPECT_NE(std::string::npos, schema.find("REFERENCES FaceInfoTable(FaceId)")) << schema;
    // Every reference of the schema, each removing its rows with the row it points to (only in
    // the schema text: enforcement stays off).
    const struct {
        const char* table;
        // Written as column>table.column:action, joined by commas in alphabetical order; an empty
        // text means the table refers to nothing.
        const char* references;
    } references[] = {
        {"GroupInfoTable", ""},
        {"FaceInfoTable", "FaceGroupId>GroupInfoTable.GroupId:CASCADE"},
        {"FaceLikeInfoTable",
         "LikeFaceId>FaceInfoTable.FaceId:CASCADE,LikeGroupId>GroupInfoTable.GroupId:CASCADE"},
        {"FeatureValueTable",
         "ObjectGroupId>GroupInfoTable.GroupId:CASCADE,ObjectId>FaceInfoTable.FaceId:CASCADE"},
        {"FrequencyValueTable",
         "FrequencyFaceId>FaceInfoTable.FaceId:CASCADE,"
         "FrequencyGroupId>GroupInfoTable.GroupId:CASCADE"},
    };
    // The inner query sorts the references so that the order in which SQLite lists them does not
    // matter. group_concat over no rows gives NULL, which ifnull turns into the empty text
    // expected for GroupInfoTable. The words from, table and to are quoted because they are SQL
    // keywords.
    for (const auto& r : references)
        EXPECT_EQ(r.references,
                  scalar(std::string("select ifnull(group_concat(x, ','), '') from (select "
                                     "\"from\" || '>' || \"table\" || '.' || \"to\" || ':' || "
                                     "on_delete as x from pragma_foreign_key_list('") +
                         r.table + "') order by x)"))
            << r.table;
    EXPECT_NE(
        std::string::npos,
        scalar("select sql from sqlite_master where name='GroupInfoTable'").find("VARCHAR(898)"));
    // Every table with its number of columns, and the declared types that carry a size.
    const struct {
        const char* table;
        const char* columns;
    } counts[] = {{"GroupInfoTable", "13"},
                  {"FaceInfoTable", "21"},
                  {"FaceLikeInfoTable", "7"},
                  {"FeatureValueTable", "10"},
                  {"FrequencyValueTable", "10"}};
    for (const auto& c : counts)
        EXPECT_EQ(c.columns,
                  scalar(std::string("select count(*) from pragma_table_info('") + c.table + "')"))
            << c.table;
    // SQLite does not enforce the sizes in these types, so no insert would show a changed one.
    // Comparing the declared text is what pins them down.
    const struct {
        const char* table;
        const char* column;
        const char* type;
    } types[] = {
        {"GroupInfoTable", "GroupName", "VARCHAR(64)"},
        {"GroupInfoTable", "GroupType", "VARCHAR(16)"},
        {"GroupInfoTable", "GroupDetail", "VARCHAR(128)"},
        {"GroupInfoTable", "GroupSize", "BIGINT"},
        {"FaceInfoTable", "IdNum", "CHAR(32)"},
        {"FaceInfoTable", "Brithday", "BIGINT"},
        {"FaceInfoTable", "Country", "VARCHAR(4)"},
        {"FaceInfoTable", "Province", "VARCHAR(64)"},
        {"FaceInfoTable", "City", "VARCHAR(64)"},
        {"FaceInfoTable", "ImagePath", "VARCHAR(128)"},
        {"FaceInfoTable", "Comment", "VARCHAR(102)"},
        {"FaceInfoTable", "Important", "TINYINT"},
        {"FaceLikeInfoTable", "LikeFaceId", "BIGINT"},
        {"FeatureValueTable", "Algorithm", "VARCHAR(32)"},
        {"FeatureValueTable", "FeatureValue", "BLOB"},
        {"FrequencyValueTable", "FrequencyEndTime", "INTEGER"},
    };
    for (const auto& t : types)
        EXPECT_EQ(t.type, scalar(std::string("select type from pragma_table_info('") + t.table +
                                 "') where name='" + t.column + "'"))
            << t.table << "." << t.column;
}

// A fresh camera has no library directory yet: it is made, and the file carries the library's
// page size, its kept journal and the key, not-null and unique columns of its tables.
TEST_F(Database, aFreshCameraGetsTheDirectoryAndTheFilesSettings) {
    // The platform is started first, because opt() would otherwise start it after the directory is
    // removed. The removal must in turn come before opt(), which opens the database file.
    platform();
    std::filesystem::remove_all(real("/mnt/appdata/database"));
    ASSERT_TRUE(opt().isInit());
    // A committed insert, so that the journal looked at below has been through at least one
    // finished transaction.
    addGroup("g");
    EXPECT_EQ("1024", scalar("pragma page_size"));
    // The journal is kept between transactions ("persist"), not deleted or cut to nothing.
    const std::string journal = dbPath() + "-journal";
    // Asserted before the size is read, since file_size throws when the file is missing. A journal
    // in "delete" mode would fail here, and one in "truncate" mode would fail the size check after
    // it.
    ASSERT_TRUE(std::filesystem::is_regular_file(journal));
    EXPECT_GT(std::filesystem::file_size(journal), 0u);
    EXPECT_EQ("1", scalar("select \"notnull\" from pragma_table_info('GroupInfoTable') where "
                          "name='GroupName'"));
    EXPECT_EQ("1", scalar("select \"notnull\" from pragma_table_info('FaceLikeInfoTable') where "
                          "name='Name'"));
    const struct {
        const char* table;
        const char* key;
        // The column with a unique constraint, or null where the table has none. LikeFaceId,
        // ObjectId and FrequencyFaceId are unique, so a person has at most one row in each of
        // those three tables.
        const char* unique;
    } tables[] = {{"GroupInfoTable", "GroupId", nullptr},
                  {"FaceInfoTable", "FaceId", nullptr},
                  {"FaceLikeInfoTable", "LikeId", "LikeFaceId"},
                  {"FeatureValueTable", "ID", "ObjectId"},
                  {"FrequencyValueTable", "FrequencyId", "FrequencyFaceId"}};
    for (const auto& t : tables) {
        const std::string table = t.table;
        EXPECT_EQ(t.key, scalar("select name from pragma_table_info('" + table + "') where pk=1"))
            << table;
        EXPECT_NE(std::string::npos,
                  scalar("select sql from sqlite_master where name='" + table + "'")
                      .find("AUTOINCREMENT"))
            << table;
        // The columns a unique constraint covers, one name per constraint.
        const std::string unique =
            scalar("select group_concat(c.name) from pragma_index_list('" + table +
                   "') l join pragma_index_info(l.name) c where l.\"unique\"=1 and l.origin='u'");
        // Origin 'u' keeps the indexes made by CREATE INDEX out of the list, so a unique index
        // alone would not satisfy this.
        EXPECT_EQ(t.unique != nullptr ? t.unique : "", unique) << table;
    }
}

// A missing FaceRecognitionDB object and a group number of 0 have the same effect: init() fails
// and no file is made.
TEST_F(Database, missingGroupNumberLeavesTheLibraryWithoutDatabase) {
    for (const char* product : {R"({})", R"({"FaceRecognitionDB": {"GroupNumber": 0}})"}) {
        platform(parse(product));
        // A layer local to the round, made after platform(), so that it meets the product
        // definition of this round and not one kept by opt().
        CObjectCfDBOpt layer;
        EXPECT_FALSE(layer.init());
        EXPECT_FALSE(std::filesystem::exists(dbPath()));
        FaceGroupInfo g = group("a");
        uint64_t id = 0;
        EXPECT_FALSE(layer.insertGroupData(g, id));
        EXPECT_EQ(-1, layer.queryGroupData(nullptr, 0, &g, 1));
        // Every other row operation refuses too, writing nothing.
        FacePersonInfo p = person(1, "a");
        FaceFeatureInfo f{};
        f.ObjectId = 1;
        f.ObjectGroupId = 1;
        int64_t count = 7;
        EXPECT_FALSE(layer.insertFaceData(p, id));
        EXPECT_FALSE(layer.insertFeatureData(f, id));
        // Asked with both values of the last argument, since each of them must refuse with -1. A 0
        // would read as an empty library.
        EXPECT_EQ(-1, layer.queryFaceData(nullptr, 0, &p, 1, true));
        EXPECT_EQ(-1, layer.queryFaceData(nullptr, 0, &p, 1, false));
        EXPECT_EQ(-1, layer.queryFeatureData(nullptr, 0, &f, 1));
        EXPECT_FALSE(layer.queryCountOpt("count(GroupId)", nullptr, 0, "GroupInfoTable", count));
        EXPECT_GT(0, layer.removeTableData("GroupInfoTable", "GroupId=1"));
        EXPECT_FALSE(layer.modifyTableData("GroupInfoTable", "GroupId=1",
                                           {LibraryTables::intItem("GroupSize", 1, 2)}));
        EXPECT_FALSE(std::filesystem::exists(dbPath()));
    }
}

// The default product allows 5 groups. addGroup expects its insert to succeed, so the refusal is
// known to begin at the sixth and not earlier.
TEST_F(Database, sixthGroupIsRefusedByTheRowLimit) {
    for (int i = 0; i < 5; ++i) addGroup(("g" + std::to_string(i)).c_str());
    uint64_t id = 0;
    EXPECT_FALSE(db().insertGroup(group("sixth"), id));
    EXPECT_EQ("5", scalar("select count(*) from GroupInfoTable"));
}

// The size runs 1 with a, still 1 with b, who has no feature row, then 2 with c and 1 again once c
// is removed.
TEST_F(Database, groupSizeFollowsFeatureRowsAndDeletions) {
    const uint32_t g = addGroup("staff");
    const uint64_t a = addPerson(g, "a", true);
    addPerson(g, "b", false);
    EXPECT_EQ("1", scalar("select GroupSize from GroupInfoTable"));
    // Group id 0: rows go, sizes stay.
    EXPECT_TRUE(db().removeFaceData(a, 0));
    EXPECT_EQ("1", scalar("select GroupSize from GroupInfoTable"));
    // The feature row of a is still there although its person row went above, so the first removal
    // finds it and the second reports false. GroupSize is not lowered here: adding c takes it to
    // 2, and removing c gives the 1 checked at the end.
    EXPECT_TRUE(db().removeFeatureData(a, g));
    EXPECT_FALSE(db().removeFeatureData(a, g));
    const uint64_t c = addPerson(g, "c", true);
    EXPECT_TRUE(db().removeFaceData(c, g));
    EXPECT_EQ("1", scalar("select GroupSize from GroupInfoTable"));
}

// The stored group of a person decides whose size shrinks, not the group the caller names; the
// person's rows go in two steps, each reported.
TEST_F(Database, removingAPersonShrinksItsStoredGroupAndReportsEachTable) {
    const uint32_t staff = addGroup("staff");
    const uint32_t guests = addGroup("guests");
    addPerson(guests, "g", true);
    const uint64_t a = addPerson(staff, "a", true);
    addPerson(staff, "b", true);
    // Gives the sizes as "staff,guests", in the order the groups were added.
    auto sizes = [this] {
        return scalar("select group_concat(GroupSize, ',') from GroupInfoTable");
    };
    ASSERT_EQ("2,1", sizes());
    // The caller names guests while a is stored in staff: staff goes from 2 to 1 and guests keeps
    // its 1. Trusting the caller's group would have given "2,0".
    EXPECT_TRUE(db().removeFaceData(a, guests));
    EXPECT_EQ("1,1", sizes()) << "the person's own group shrinks";
    // Frequency rows: none is no failure.
    EXPECT_TRUE(db().removeFrequencyData(a, staff));
    // A person row without its name-and-address row: the row goes, the call reports false.
    ASSERT_TRUE(execute("insert into FaceInfoTable (FaceGroupId, ImagePath) values (" +
                        std::to_string(staff) + ", 'x')"));
    // The row was written past the server, so its id has to be read back. Ids grow with
    // AUTOINCREMENT, which makes the highest one the newest.
    const uint64_t bare = std::stoull(scalar("select max(FaceId) from FaceInfoTable"));
    // The false here tells about the name-and-address row that was not found, not about the person
    // row. A caller must not take it to mean that nothing was removed.
    EXPECT_FALSE(db().removeFaceData(bare, staff));
    EXPECT_EQ("0",
              scalar("select count(*) from FaceInfoTable where FaceId=" + std::to_string(bare)));
    // Before the call, staff stood at 1 for b. The bare person had no feature row and had not been
    // counted, yet its removal takes the size down to 0.
    EXPECT_EQ("0,1", sizes()) << "a removed person row counts off its group";
}

// A person whose name-and-address row cannot be written is reported as not added, and its own
// row stays: the two inserts are not one transaction.
TEST_F(Database, aPersonWithoutItsNameRowIsNotAddedButItsRowStays) {
    const uint32_t g = addGroup("staff");
    // The trigger is part of the database file, so the server's own connection meets it too.
    // raise(abort) undoes the statement that fired it and leaves what earlier statements have
    // committed, here the row in FaceInfoTable.
    ASSERT_TRUE(
        execute("create trigger refuse before insert on FaceLikeInfoTable begin select "
                "raise(abort, 'refused'); end"));
    uint64_t id = 0;
    EXPECT_FALSE(db().insertFace(person(g, "a"), id));
    EXPECT_EQ("1", scalar("select count(*) from FaceInfoTable"));
    EXPECT_EQ("0", scalar("select count(*) from FaceLikeInfoTable"));
}

// At start the sizes of the first 10 groups are counted again from their persons with a
// feature row; later groups keep what is stored.
TEST_F(Database, startRecountsTheSizesOfTheFirstTenGroups) {
    // Fifteen groups put five beyond the ten that are counted again. Group 0 gets two persons, one
    // of them with a feature row, and group 12 gets one with a feature row.
    platform(parse(R"({"FaceRecognitionDB": {"GroupNumber": 15}})"));
    std::vector<uint32_t> ids;
    for (int i = 0; i < 15; ++i) ids.push_back(addGroup(("g" + std::to_string(i)).c_str()));
    addPerson(ids[0], "with", true);
    addPerson(ids[0], "without", false);
    addPerson(ids[12], "late", true);
    // The server goes before the layer it points to. With both gone, the file can be changed from
    // outside and then opened as at a start.
    m_dbServer.reset();
    m_opt.reset();
    // No group has 9 persons, so a 9 that remains afterwards was left alone and another value was
    // counted.
    ASSERT_TRUE(execute("update GroupInfoTable set GroupSize=9"));
    CObjectCfDBOpt reopened;
    ASSERT_TRUE(reopened.init());
    // Group 0 comes to 1 because its person without a feature row does not count. Group 12 also
    // has one countable person but lies beyond the tenth and keeps the 9.
    EXPECT_EQ("1,0,0,0,0,0,0,0,0,0,9,9,9,9,9",
              scalar("select group_concat(GroupSize, ',') from GroupInfoTable"));
}

TEST_F(Database, aVolumeThatCannotBeReadLeavesNoSpace) {
    CObjectCfDBServer server(
        &opt(), [](uint32_t& m) { return m = 0, true; }, {}, "/mnt/appdata/absent");
    // Starts at 1 so that the 0 checked below must have been written by the failing call.
    uint64_t bytes = 1;
    EXPECT_FALSE(server.getFreeStorageSpace(bytes));
    EXPECT_EQ(0u, bytes);
}

// Ordinary predicates are joined with " and ", while "limit" and "offset" are attached with a
// blank, as SQL takes no "and" before them. Without an ordinary predicate "1=1 " leads, so the
// text after "where" is not empty. The last case shows two blanks, since "limit 10 " keeps its
// own.
TEST_F(Database, conditionsJoinAndRefuseWhatDoesNotFit) {
    const struct {
        std::vector<const char*> predicates;
        const char* where;
    } cases[] = {
        {{}, "1=1 "},
        {{"GroupId=3", "limit 2"}, "GroupId=3 limit 2"},
        {{"GroupId=3", "Similarity=80"}, "GroupId=3 and Similarity=80"},
        {{"GroupId=3", "offset 4"}, "GroupId=3 offset 4"},
        {{"limit 10 ", "offset 20 "}, "1=1 limit 10  offset 20 "},
    };
    for (const auto& c : cases) {
        std::vector<FaceQueryCondition> conds(c.predicates.size());
        for (size_t i = 0; i < conds.size(); ++i)
            ASSERT_TRUE(makeFaceCondition(conds[i], c.predicates[i]));
        std::string where;
        std::vector<std::string> bound;
        ASSERT_TRUE(CObjectCfDBOpt::assembleWhere(conds.empty() ? nullptr : conds.data(),
                                                  static_cast<int>(conds.size()), where, bound));
        EXPECT_EQ(c.where, where);
    }
    // Five conditions of 250 characters exceed the 1023 of the where buffer: refused, not cut.
    std::vector<FaceQueryCondition> many(5);
    // 7 + 240 + 1 gives 248 characters, so five come to 1240 before any joining. Four with their
    // three " and " come to 1007, which is below 1023; that is why the case needs five.
    const std::string longOne = "Name<>'" + std::string(240, 'x') + "'";
    for (auto& c : many) ASSERT_TRUE(makeFaceCondition(c, longOne.c_str()));
    std::string where;
    std::vector<std::string> bound;
    EXPECT_FALSE(CObjectCfDBOpt::assembleWhere(many.data(), 5, where, bound));
    FaceGroupInfo out[1];
    // Cleared first, so the code read below can only come from the query that follows.
    Zorvan::Infra::setLastError(0);
    EXPECT_EQ(-1, opt().queryGroupData(many.data(), 5, out, 1));
    EXPECT_EQ(0x1134040B, Zorvan::Infra::getLastError());
    // A text as long as the whole array leaves no room for the terminating zero, so the longest
    // predicate that fits is one character shorter.
    FaceQueryCondition tooLong{};
    EXPECT_FALSE(makeFaceCondition(tooLong, std::string(sizeof tooLong.predicate, 'a').c_str()));
}

TEST_F(Database, queriesRespectTheCountAndModifyWritesOnlyGivenFields) {
    {  // nothing stored yet: no rows, which is no failure
        FaceGroupInfo groups[3];
        FacePersonInfo persons[3];
        FaceFeatureInfo features[3];
        // The queries return the number of rows written to the array: 0 means none matched, -1
        // means the query was refused. Callers have to keep the two apart.
        EXPECT_EQ(0, db().queryGroupData(nullptr, 0, groups, 3));
        EXPECT_EQ(0, db().queryFaceData(nullptr, 0, persons, 3, true));
        EXPECT_EQ(0, db().queryFeatureData(nullptr, 0, features, 3));
    }
    std::vector<uint32_t> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(addGroup(("g" + std::to_string(i)).c_str()));
    FaceGroupInfo out[3];
    // Five groups are stored but the array holds three, and the count passed in is what keeps the
    // query from writing past its end.
    EXPECT_EQ(3, db().queryGroupData(nullptr, 0, out, 3));
    {  // no room asked for: refused, not an empty answer
        FaceGroupInfo noRoom[1];
        EXPECT_EQ(-1, db().queryGroupData(nullptr, 0, noRoom, 0));
    }
    // An empty name already counts as not given, but 0 is a possible value for the channels and
    // the similarity, so these need their own marks. With them set nothing is left to write, and
    // the change is refused instead of reported as done.
    FaceGroupInfo none{};
    none.GroupId = ids[0];
    none.Channels = faceChannelsNotGiven;
    none.Similarity = faceValueNotGiven;
    const std::string said = kv::test::captured([&] { EXPECT_FALSE(db().modifyGroupData(none)); });
    EXPECT_NE(said.find("modifyTableData modInfo or modNum is NULL,table is : GroupInfoTable"),
              std::string::npos)
        << said;
    EXPECT_EQ("g0", scalar("select GroupName from GroupInfoTable where GroupId=" +
                           std::to_string(ids[0])));
    // The apostrophe would end a text literal if the name were pasted into the SQL as it is, so
    // reading it back whole shows that the name is passed on properly.
    const uint64_t p = addPerson(ids[0], "Name'Quote", false);
    // Name is empty in this item, yet the stored one survives: modifyFaceData changes the picture
    // path and leaves the name row alone.
    FacePersonInfo change{};
    change.FaceId = p;
    std::snprintf(change.ImagePath, sizeof change.ImagePath,
                  "/mnt/appdata/IPCPersonData/1/new.jpg");
    EXPECT_TRUE(db().modifyFaceData(change));
    EXPECT_EQ("Name'Quote", scalar("select Name from FaceLikeInfoTable"));
    EXPECT_EQ("/mnt/appdata/IPCPersonData/1/new.jpg",
              scalar("select ImagePath from FaceInfoTable"));
    // No path: refused, the stored one stays.
    change.ImagePath[0] = '\0';
    EXPECT_FALSE(db().modifyFaceData(change));
    EXPECT_EQ("/mnt/appdata/IPCPersonData/1/new.jpg",
              scalar("select ImagePath from FaceInfoTable"));
    // A change that gives none of the optional items keeps them; the texts written with every
    // change (address, certificate number, comment) take the new, empty, values.
    {
        FacePersonInfo stored = person(ids[1], "Ann");
        std::snprintf(stored.Address, sizeof stored.Address, "Old street");
        std::snprintf(stored.IdNum, sizeof stored.IdNum, "A123");
        std::snprintf(stored.Comment, sizeof stored.Comment, "remark");
        stored.Age = 30;
        stored.Packed = personPacked(1, 2, 0, 0);
        uint64_t id = 0;
        ASSERT_TRUE(db().insertFace(stored, id));
        // The expected rows follow from this item: the empty Name keeps "Ann", the marked Age
        // keeps 30, and the 15s in Packed keep Sex 1 and CertType 2. Address, IdNum and Comment
        // have no such mark, so "Old street", "A123" and "remark" are overwritten with empty
        // texts.
        FacePersonInfo bare{};
        bare.FaceId = id;
        bare.Age = faceValueNotGiven;
        bare.ArgFS = faceValueNotGiven;
        bare.FaceType = faceValueNotGiven;
        bare.Packed = personPacked(15, 15, 15, 15);
        EXPECT_TRUE(db().modifyFaceInfo(bare));
        const std::string where = " where FaceId=" + std::to_string(id);
        // ifnull is needed because || with a NULL operand gives NULL for the whole text, which
        // would hide the name as well.
        EXPECT_EQ("Ann|", scalar("select Name || '|' || ifnull(Address, '') from "
                                 "FaceLikeInfoTable where LikeFaceId=" +
                                 std::to_string(id)));
        EXPECT_EQ("30|1|2||", scalar("select Age || '|' || Sex || '|' || CertType || '|' || "
                                     "ifnull(IdNum, '') || '|' || ifnull(Comment, '') from "
                                     "FaceInfoTable" +
                                     where));
        // An empty path keeps the stored one here, whereas modifyFaceData refuses the same input.
        EXPECT_NE("", scalar("select ImagePath from FaceInfoTable" + where));
    }
    // A person whose own row is gone: its update fails, and its name row is left as it was.
    ASSERT_TRUE(execute("delete from FaceInfoTable where FaceId=" + std::to_string(p)));
    // The statement above took away the row in FaceInfoTable only. Foreign keys are not enforced,
    // so the name row stays behind without its person. The update stops at the missing person row,
    // and "Renamed" does not reach the name row.
    FacePersonInfo renamed = person(ids[0], "Renamed");
    renamed.FaceId = p;
    EXPECT_FALSE(db().modifyFaceInfo(renamed));
    EXPECT_EQ("Name'Quote", scalar("select Name from FaceLikeInfoTable"));
    // Removing a group that is not there is no failure; the stored ones stay.
    EXPECT_TRUE(db().removeGroupData(ids[4] + 100));
    EXPECT_EQ("5", scalar("select count(*) from GroupInfoTable"));
}

TEST_F(Database, modifyingAFeatureWritesItsBytesAndOnlyTheGivenValues) {
    const uint32_t g = addGroup("g");
    const uint64_t p = addPerson(g, "a", true);
    // The zero in the middle and the 7 after it show that the vector is stored by its length.
    // Handled as a C string it would end after 6B763031.
    const uint8_t bytes[] = {'k', 'v', '0', '1', 0, 7};
    Zorvan::Memory::CPacket packet(sizeof bytes);
    packet.setLength(0);
    packet.putBuffer(bytes, sizeof bytes);
    FaceFeatureInfo f{};
    f.ObjectId = p;
    f.ObjectGroupId = g;
    std::snprintf(f.Algorithm, sizeof f.Algorithm, "alg2");
    f.ErrorCode = faceValueNotGiven;
    f.FeatureStat = 3;
    // The item only points to the packet, which therefore has to live until modifyFeatureValue
    // returns.
    f.Feature = &packet;
    ASSERT_TRUE(db().modifyFeatureValue(f));
    EXPECT_EQ("6B7630310007", scalar("select hex(FeatureValue) from FeatureValueTable"));
    EXPECT_EQ("alg2", scalar("select Algorithm from FeatureValueTable"));
    EXPECT_EQ("3", scalar("select FeatureStat from FeatureValueTable"));
    EXPECT_EQ("0", scalar("select ErrorCode from FeatureValueTable"));  // not given: kept
    // A state not given keeps the stored one as well.
    f.ErrorCode = 4;
    f.FeatureStat = faceValueNotGiven;
    // A null packet means the vector is not given: the stored bytes are kept and not cleared, as
    // the last check shows.
    f.Feature = nullptr;
    ASSERT_TRUE(db().modifyFeatureValue(f));
    EXPECT_EQ("4|3", scalar("select ErrorCode || '|' || FeatureStat from FeatureValueTable"));
    EXPECT_EQ("6B7630310007", scalar("select hex(FeatureValue) from FeatureValueTable"));
}

TEST_F(Database, analysisStackLimitBelowPersonNumberForcesZero) {
    // A stack limit below the product's 10000 gives 0 persons and not the smaller number, so 5000
    // yields 0. An equal limit of 10000 is enough, and a limit of 0 counts as none.
    platform(parse(R"({"FaceRecognitionDB": {"GroupNumber": 5, "PersonNumber": 10000}})"));
    const struct {
        uint32_t caps;
        // Whether the callback returns true. With false the number it wrote is ignored, so the
        // last case keeps 10000 although 5000 is below it.
        bool answers;
        uint32_t persons;
    } cases[] = {{5000, true, 0},
                 {20000, true, 10000},
                 {10000, true, 10000},
                 {0, true, 10000},
                 {5000, false, 10000}};
    for (const auto& c : cases) {
        CObjectCfDBServer server(&opt(), [c](uint32_t& m) { return m = c.caps, c.answers; });
        EXPECT_EQ(c.persons, server.getMaxPersonNum()) << c.caps;
    }
}

// Each limit of the product definition in its own unit; absent keys keep their defaults.
TEST_F(Database, limitsComeFromTheProductDefinitionInTheirUnits) {
    // PictureSize is in KiB and StorageSpace in MiB: 200 becomes 204800 bytes and 3 becomes
    // 3145728. The default picture size of 153600 bytes is 150 KiB, and an absent StorageSpace
    // gives 0.
    const struct {
        const char* product;
        uint32_t groups, persons;
        uint64_t picture, storage;
        bool memFree;
    } cases[] = {
        {R"({"GroupNumber": 5})", 5, 10000, 153600, 0, false},
        {R"({"GroupNumber": 8, "PersonNumber": 300, "PictureSize": 200, "StorageSpace": 3,
             "SupportFaceMemFree": true})",
         8, 300, 200u * 1024, 3u * 1048576, true},
    };
    for (const auto& c : cases) {
        Json::Value product(Json::objectValue);
        product["FaceRecognitionDB"] = parse(c.product);
        platform(product);
        // Made anew after platform() so that it takes the limits of this round, while opt() goes
        // on using the layer built in the first round.
        CObjectCfDBServer server(&opt(), [](uint32_t& m) { return m = 0, true; });
        EXPECT_EQ(c.groups, server.getMaxGroupNum()) << c.product;
        EXPECT_EQ(c.persons, server.getMaxPersonNum()) << c.product;
        EXPECT_EQ(c.picture, server.getMaxPictureSize()) << c.product;
        EXPECT_EQ(c.storage, server.getMaxStorageSpace()) << c.product;
        EXPECT_EQ(c.memFree, server.isSupportFaceMemFree()) << c.product;
    }
}

// The face library may use its share of the volume: what is free plus what the program's other
// directories take, less the part of the volume that is not the library's. The other directories
// are measured again only once the refresh time has passed.
TEST_F(Database, freeSpaceCountsTheOtherDirectoriesAndRefreshesThemAfterTheGap) {
    platform();
    struct statvfs vfs {};
    ASSERT_EQ(0, ::statvfs(real("/mnt/appdata").c_str(), &vfs));
    const uint64_t total = static_cast<uint64_t>(vfs.f_bsize) * vfs.f_blocks;
    const uint64_t mib = 1048576;
    // The whole volume, in whole MiB, is the library's: what is not its own is below 1 MiB.
    Json::Value product = parse(R"({"FaceRecognitionDB": {"GroupNumber": 5}})");
    product["FaceRecognitionDB"]["StorageSpace"] = static_cast<Json::UInt>(total / mib);
    platform(product);
    // Integer division drops the part below a whole MiB. A volume of 10.5 MiB, for example, gives
    // the library 10 MiB and leaves 0.5 MiB here.
    const uint64_t notLibrary = total - total / mib * mib;
    // The server's clock reads this variable by reference, so the case moves time forward by
    // adding to it, without waiting.
    int64_t now = 1000;
    CObjectCfDBServer server(
        &opt(), [](uint32_t& m) { return m = 0, true; }, [&now] { return now; });
    // Four times the 8 MiB margin used below, so that counting the file or leaving it out cannot
    // be hidden by the margin.
    const uint64_t big = 32 * mib;
    writeFile("/mnt/appdata/other/big.bin", std::string(big, 'o'));
    // Other programs share the volume: the free bytes are read around the call, with a margin.
    auto expectFree = [&](uint64_t other, const char* what) {
        uint64_t bytes = 0;
        struct statvfs before {
        }, after{};
        ::statvfs(real("/mnt/appdata").c_str(), &before);
        // A failed ASSERT leaves only this lambda, not the whole case, and it requires a function
        // that returns nothing.
        ASSERT_TRUE(server.getFreeStorageSpace(bytes)) << what;
        ::statvfs(real("/mnt/appdata").c_str(), &after);
        const uint64_t a = static_cast<uint64_t>(before.f_bsize) * before.f_bavail;
        const uint64_t b = static_cast<uint64_t>(after.f_bsize) * after.f_bavail;
        const uint64_t margin = 8 * mib;
        // The margin is added to the measured side instead of being subtracted from the other,
        // because these are unsigned numbers and a small result would wrap round.
        EXPECT_GE(bytes + margin, std::min(a, b) + other - notLibrary) << what;
        EXPECT_LE(bytes, std::max(a, b) + other - notLibrary + margin) << what;
    };
    uint64_t other = 0;
    ASSERT_TRUE(server.getOtherUsedBytes("/mnt/appdata", other));
    ASSERT_GE(other, big);
    expectFree(other, "first call: measured");
    std::filesystem::remove(real("/mnt/appdata/other/big.bin"));
    // The clock now stands at exactly 60 past the first measure. Removing the file raised the free
    // bytes by 32 MiB, but the earlier measure still counts it, so the expected sum is the new
    // free space plus the old value of other.
    now += 60;
    expectFree(other, "within the refresh time: the earlier measure holds");
    // One more makes 61, and the measure is taken again: the refresh comes after more than 60, not
    // at 60.
    now += 1;
    ASSERT_TRUE(server.getOtherUsedBytes("/mnt/appdata", other));
    ASSERT_LT(other, big);
    expectFree(other, "after the refresh time: measured again");
    // 64 MiB of the volume are not the library's: they come off what it may use.
    product["FaceRecognitionDB"]["StorageSpace"] = static_cast<Json::UInt>(total / mib - 64);
    platform(product);
    // A server of its own, which takes the smaller share from the restarted platform and has no
    // earlier measure to reuse.
    CObjectCfDBServer smaller(
        &opt(), [](uint32_t& m) { return m = 0, true; }, [&now] { return now; });
    const uint64_t notSmaller = total - (total / mib - 64) * mib;
    uint64_t bytes = 0;
    struct statvfs before {
    }, after{};
    ::statvfs(real("/mnt/appdata").c_str(), &before);
    ASSERT_TRUE(smaller.getFreeStorageSpace(bytes));
    ::statvfs(real("/mnt/appdata").c_str(), &after);
    const uint64_t a = static_cast<uint64_t>(before.f_bsize) * before.f_bavail;
    const uint64_t b = static_cast<uint64_t>(after.f_bsize) * after.f_bavail;
    // Checked first because the differences below are unsigned and would wrap if the volume had
    // less room than the part kept from the library.
    ASSERT_GT(std::min(a, b) + other, notSmaller + 8 * mib) << "a volume with room to show it";
    EXPECT_GE(bytes + 8 * mib, std::min(a, b) + other - notSmaller);
    EXPECT_LE(bytes, std::max(a, b) + other - notSmaller + 8 * mib);
}

TEST_F(Database, storageLargerThanTheVolumeReportsNoSpace) {
    // The number still fits into 32 unsigned bits, but in bytes it needs 64, about 4.2 * 10^15. A
    // product cut to 32 bits could look like a size the volume has.
    platform(parse(R"({"FaceRecognitionDB": {"GroupNumber": 5, "StorageSpace": 4000000000}})"));
    CObjectCfDBServer server(&opt(), [](uint32_t& m) { return m = 0, true; });
    uint64_t bytes = 1;
    EXPECT_FALSE(server.getFreeStorageSpace(bytes));
    EXPECT_EQ(0u, bytes);
}

TEST_F(Database, otherUsedBytesLeaveOutTheLibrarysOwnDirectories) {
    // Starts the platform and opens the database before files are written, so the library's
    // database directory also exists while the sum is taken.
    db();
    // The library's own directories and a file of another part of the program.
    writeFile("/mnt/appdata/IPCPersonData/1/a.jpg", std::string(64 * 1024, 'p'));
    writeFile("/mnt/appdata/Info/i.bin", std::string(32 * 1024, 'i'));
    writeFile("/mnt/appdata/other/o.bin", std::string(16 * 1024, 'o'));
    writeFile("/mnt/appdata/loose.bin", std::string(8 * 1024, 'l'));
    uint64_t other = 0, loose = 0, expected = 0, sum = 7;
    // A directory and a single file are measured by the same call, both by their path on the
    // camera and not by the path under the test root.
    ASSERT_TRUE(db().getUsedBytes("/mnt/appdata/other", other));
    ASSERT_TRUE(db().getUsedBytes("/mnt/appdata/loose.bin", loose));
    expected = other + loose;
    ASSERT_TRUE(db().getOtherUsedBytes("/mnt/appdata", sum));
    // Equality means that the 64 KiB of pictures, the 32 KiB under Info and the database directory
    // add nothing, and neither does the entry of the base directory itself.
    EXPECT_EQ(expected, sum);
    // Keeps the comparison from holding merely because both measures are 0.
    EXPECT_GE(other, 16u * 1024);
    // A base directory that cannot be listed still answers, with nothing counted.
    EXPECT_TRUE(db().getOtherUsedBytes("/mnt/appdata/absent", sum));
    EXPECT_EQ(0u, sum);
}

TEST(DiskUsage, matchesDuInKibibytes) {
    kv::test::ScopedCameraRoot root;
    const std::string dir = root.path() + "/tree";
    std::filesystem::create_directories(dir + "/a/b");
    // The sizes are 13, 1013, 4013, 9013 and 16013 bytes, none a whole number of blocks, so adding
    // up file lengths would differ from the allocated space that du reports.
    for (int i = 0; i < 5; ++i) {
        std::FILE* f = std::fopen((dir + "/a/f" + std::to_string(i)).c_str(), "wb");
        std::string bytes(static_cast<size_t>(1000 * i * i + 13), 'x');
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ::link((dir + "/a/f4").c_str(), (dir + "/a/b/hard").c_str());
    ::symlink("/etc", (dir + "/a/b/out").c_str());
    uint64_t bytes = 0;
    // To agree with du, the file with two hard links has to be counted once, and the symbolic link
    // as itself, without following it to /etc.
    ASSERT_TRUE(diskUsageBytes(dir, bytes));
    std::string out;
    if (FILE* p = ::popen(("du -sk '" + dir + "'").c_str(), "r")) {
        char buffer[256] = {};
        std::fgets(buffer, sizeof buffer, p);
        out = buffer;
        ::pclose(p);
    }
    // du prints the number, a tab and the path, and strtoull stops at the tab. If du could not be
    // run the text is empty, which gives 0 and fails the comparison.
    EXPECT_EQ(std::strtoull(out.c_str(), nullptr, 10) * 1024, bytes);
    EXPECT_FALSE(diskUsageBytes(dir + "/missing", bytes));
}

// The list holds one item per objectId, so inserting an id that is already there replaces its
// item, status and URL included.
void putRegItem(CObjectCompareRegData& list, uint64_t id, uint8_t status) {
    RegDataItem i{};
    i.objectId = id;
    i.status = status;
    list.insert(i);
}

TEST(RegistrationList, searchesWalkUpwardAndDropFinishedItems) {
    CObjectCompareRegData list;
    RegDataItem item{};
    EXPECT_EQ(-1, list.findNextDownloadItem(item));
    EXPECT_EQ(-1, list.findNextFeatureItem(item));
    EXPECT_EQ(0u, list.size());
    auto put = [&](uint64_t id, uint8_t status) {
        RegDataItem i{};
        i.objectId = id;
        i.status = status;
        list.insert(i);
    };
    put(5, 2);
    put(9, 3);
    put(12, 2);
    // The item passed in gives the id to start from and receives the one found. From 9, which is
    // listed, the walk goes up to 12. Neither 13 nor 10 is listed, so both start again at the
    // first item and find 5, even though 12 lies above 10.
    const struct {
        uint64_t from;
        int result;
        uint64_t found;
    } downloads[] = {
        {0, 0, 5}, {9, 0, 12}, {13, 0, 5}, {10, 0, 5}};  // an id not listed: from the first
    for (const auto& d : downloads) {
        RegDataItem q{};
        q.objectId = d.from;
        EXPECT_EQ(d.result, list.findNextDownloadItem(q));
        EXPECT_EQ(d.found, q.objectId);
    }
    // Item 12 is replaced by one that no longer waits for a download. Starting at 12 then finds
    // nothing, although 5 still waits: the walk does not wrap round, so a caller who wants the
    // lower ids has to start over.
    put(12, 3);
    RegDataItem q{};
    q.objectId = 12;
    EXPECT_EQ(-1, list.findNextDownloadItem(q));

    CObjectCompareRegData features;
    // Statuses 0 and 1 both count as finished, so the search drops 3 and 4 on its way to 7 and one
    // item is left. Searching thus changes the list, and size() before and after it can differ.
    for (auto [id, status] : {std::pair<uint64_t, uint8_t>{3, 0}, {4, 1}, {7, 3}}) {
        RegDataItem i{};
        i.objectId = id;
        i.status = status;
        features.insert(i);
    }
    RegDataItem f{};
    EXPECT_EQ(0, features.findNextFeatureItem(f));
    EXPECT_EQ(7u, f.objectId);
    EXPECT_EQ(1u, features.size());
    // The item found is put back under the same id as a waiting download with a URL, and the
    // download search then returns that URL.
    f.status = 2;
    std::snprintf(f.picUrl, sizeof f.picUrl, "replaced");
    features.insert(f);
    RegDataItem again{};
    again.objectId = 7;
    EXPECT_EQ(0, features.findNextDownloadItem(again));
    EXPECT_STREQ("replaced", again.picUrl);
}

// The feature walk starts at the given id, drops only finished items, and leaves the caller's
// item alone when nothing is left to extract; update replaces an item as insert does.
TEST(RegistrationList, featureWalkFromAnIdKeepsPendingDownloads) {
    CObjectCompareRegData list;
    putRegItem(list, 2, regToExtract);
    putRegItem(list, 4, regToDownload);
    putRegItem(list, 6, regExtracted);
    putRegItem(list, 8, regToExtract);
    RegDataItem f{};
    f.objectId = 4;
    EXPECT_EQ(0, list.findNextFeatureItem(f));
    EXPECT_EQ(8u, f.objectId) << "from 4 upwards, item 2 lies behind";
    EXPECT_EQ(3u, list.size()) << "the finished item 6 is dropped, the download 4 is not";
    // Starts at id 0, which is not listed, so from the first item. Item 2 waits for extraction and
    // is passed over without being dropped.
    RegDataItem d{};
    EXPECT_EQ(0, list.findNextDownloadItem(d));
    EXPECT_EQ(4u, d.objectId);

    // Given up counts as finished as well: the next feature walk removes item 8 as it removed item
    // 6.
    RegDataItem done{};
    done.objectId = 8;
    done.status = regGivenUp;
    EXPECT_EQ(0, list.update(done));
    RegDataItem last{};
    last.objectId = 8;
    std::snprintf(last.picUrl, sizeof last.picUrl, "kept");
    // The walk starts at 8, drops it and finds nothing above. Item 2 still waits for extraction
    // but lies below the start, so the result is -1 and the list keeps 2 and 4.
    EXPECT_EQ(-1, list.findNextFeatureItem(last));
    EXPECT_EQ(8u, last.objectId);
    EXPECT_STREQ("kept", last.picUrl) << "a failed walk leaves the caller's item";
    EXPECT_EQ(2u, list.size());

    // Item 4 moves from waiting for download to waiting for extraction. From then on the download
    // search passes it over and the feature search returns it, with the URL text written here.
    d.status = regToExtract;
    std::snprintf(d.picUrl, sizeof d.picUrl, "fetched");
    EXPECT_EQ(0, list.update(d));
    RegDataItem none{};
    none.objectId = 4;
    std::snprintf(none.picUrl, sizeof none.picUrl, "kept");
    EXPECT_EQ(-1, list.findNextDownloadItem(none));
    EXPECT_STREQ("kept", none.picUrl);
    RegDataItem next{};
    // The start itself is included in the walk: asked from 4, the search answers with 4.
    next.objectId = 4;
    EXPECT_EQ(0, list.findNextFeatureItem(next));
    EXPECT_EQ(4u, next.objectId);
    EXPECT_STREQ("fetched", next.picUrl) << "update replaced the stored item";
}

}  // namespace
}  // namespace facelib_test
