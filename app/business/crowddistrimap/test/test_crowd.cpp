// The crowd distribution map on the stand-in platform: tables on real SQLCipher read back with
// sqlite3, the crowd data of analyser results, and the recording driven by a clock of the case.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/anls/VideoAnalysePacket.h"
#include "app/business/crowddistrimap/CrowdDistriDBOpt.h"
#include "app/business/crowddistrimap/CrowdDistriMapManager.h"
#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "platform/path/CameraPath.h"
#include "shared/base/LastError.h"

using namespace Zorvan::Intelli;
using stattest::parse;
using stattest::scalar;
using stattest::seconds;

namespace {

// An analyser result of the crowd scene: the 16-bit crowd words and, optionally, one crowd event.
struct CrowdResult {
    // Word 0 is the people count of the whole picture, word 1 the number of regions, and the words
    // after it are one count for each region: {9, 2, 4, 5} means 9 people and two regions with 4
    // and 5.
    std::vector<uint16_t> words;
    // The block, the event and the packet hold plain pointers into this same object. A copy or a
    // moved object would still point into the old one, so a result is built in place and has to
    // outlive the updateCrowdData() call that reads it.
    VideoAnalyseVarBlock block{};
    VideoAnalyseEvent event{};
    // Four bytes an entry: the region id in byte 0, the people count in bytes 2 and 3, and byte 1
    // left at zero. There is room for eight entries, so crowdEvent() must not be given more than
    // eight regions.
    uint8_t regionEntries[4 * 8] = {};
    VideoAnalysePacket packet{};

    // The pointer is taken from the member after the move, not from the parameter, whose buffer is
    // gone by then. The length counts bytes, so four words give 8.
    explicit CrowdResult(std::vector<uint16_t> w) : words(std::move(w)) {
        block.length = static_cast<uint32_t>(words.size() * 2);
        block.data = words.data();
        packet.varBlock = &block;
    }
    // Crowds of (x, y, radius) and region events of (id, people).
    void crowdEvent(const std::vector<std::array<int, 3>>& crowds,
                    const std::vector<std::array<int, 2>>& regions) {
        // The event is filled by byte offset: its type at 1, the two counts at 40 and 41, crowds
        // of 12 bytes each from 44, and a pointer to the region entries at 104. Five crowds end
        // exactly at 44 + 5 * 12 = 104; a sixth would be written over the place of the pointer.
        uint8_t* e = reinterpret_cast<uint8_t*>(&event);
        e[1] = 157;
        e[40] = static_cast<uint8_t>(crowds.size());
        e[41] = static_cast<uint8_t>(regions.size());
        for (size_t c = 0; c < crowds.size(); ++c) {
            int32_t x = crowds[c][0], y = crowds[c][1];
            uint32_t r = static_cast<uint32_t>(crowds[c][2]);
            std::memcpy(e + 44 + 12 * c, &x, 4);
            std::memcpy(e + 48 + 12 * c, &y, 4);
            std::memcpy(e + 52 + 12 * c, &r, 4);
        }
        for (size_t r = 0; r < regions.size(); ++r) {
            regionEntries[4 * r] = static_cast<uint8_t>(regions[r][0]);
            uint16_t people = static_cast<uint16_t>(regions[r][1]);
            std::memcpy(regionEntries + 4 * r + 2, &people, 2);
        }
        // What goes into the event is the address of regionEntries, not the entries themselves.
        // The memcpy copies the bytes of the pointer, so it needs the address of a pointer
        // variable.
        const uint8_t* entries = regionEntries;
        std::memcpy(e + 104, &entries, sizeof(entries));
        // Without this call the packet keeps zero events and a null event pointer, which is the
        // form of a result that carries counts only.
        packet.eventNum = 1;
        packet.events = &event;
    }
};

// A product on which every one of the channels lists the crowd scene and the crowd map stores its
// data locally. Both parts matter: the scene makes a channel accept crowd results, and local
// storage is what lets the recording timer start.
Json::Value crowdPd(int channels) {
    Json::Value pd(Json::objectValue);
    for (int i = 0; i < channels; ++i)
        pd["MultiVideoAnalyse"]["VideoAnalyse"][i]["SupportedScene"][0] = "CrowdDistriMap";
    pd["CrowdDistriMap"] =
        parse(R"({"SupportedRules": [{"CrowdDistriMap": {"SupportLocalDataStore": true}}]})");
    return pd;
}

// The rule configuration of `channels` channels, each with the regions' names.
Json::Value crowdRules(const std::vector<std::vector<std::string>>& names) {
    Json::Value all(Json::arrayValue);
    for (size_t ch = 0; ch < names.size(); ++ch) {
        Json::Value rule(Json::objectValue);
        rule["Type"] = "CrowdDistriMap";
        rule["Class"] = "CrowdDistriMap";
        // The list is set as an empty array first, so a channel without names still has a
        // "PeopleStatRegions" of the right type rather than none.
        rule["Config"]["PeopleStatRegions"] = Json::Value(Json::arrayValue);
        for (size_t j = 0; j < names[ch].size(); ++j) {
            Json::Value region(Json::objectValue);
            region["Name"] = names[ch][j];
            // The last corner depends on the region's place, (100, 100) for the first and (100,
            // 101) for the second, so a case can tell which outline a result was paired with.
            region["Region"] = parse("[[0, 0], [100, 0], [100, " + std::to_string(100 + j) + "]]");
            rule["Config"]["PeopleStatRegions"].append(region);
        }
        all[static_cast<Json::ArrayIndex>(ch)].append(rule);
    }
    return all;
}

// The scene configuration that turns the crowd map on for the channels. Pushed as
// "VideoAnalyseGlobal" it starts the recording timer; start() does not send it, so cases that call
// onTimer() themselves run without a timer beside them.
Json::Value crowdGlobal(int channels) {
    Json::Value global(Json::arrayValue);
    for (int i = 0; i < channels; ++i) global[i]["Scene"]["Type"] = "CrowdDistriMap";
    return global;
}

// Cases on recording and rule changes call start(), which gives them tables, a manager and a clock
// they set by hand. Cases on capabilities or on a special product definition call platform() and
// build a manager of their own.
class CrowdDistri : public stattest::StatTest {
protected:
    // The order counts: the platform has to hold the product and the rules before the manager is
    // made, and the manager is given a bare pointer to the tables, which must therefore exist
    // first. A fresh directory means that the row counts of a case start at zero.
    void start(int channels, const Json::Value& rules) {
        Json::Value configs(Json::objectValue);
        configs["VideoAnalyseRule"] = rules;
        platform(crowdPd(channels), configs, channels);
        m_dir = uniqueDirectory();
        m_tables.reset(new CCrowdDistriDBOpt(m_dir));
        m_manager.reset(
            new CCrowdDistriMapManager(m_tables.get(), [this] { return m_now.load(); }));
    }
    // The manager goes first because it holds a bare pointer to the tables, and both go before the
    // base class ends the environment. Left to the destructor of the fixture, they would outlive
    // that environment.
    void TearDown() override {
        m_manager.reset();
        m_tables.reset();
        StatTest::TearDown();
    }
    std::string db(const char* name) const { return kv::cameraPath(m_dir) + "/" + name; }
    // Sets the clock and runs one tick in the calling thread, so the rows and summaries of that
    // second can be checked as soon as it returns. The clock stands still until the next call;
    // times must be given in rising order to look like a running clock.
    void tickAt(const char* when) {
        m_now = seconds(when);
        m_manager->onTimer(0);
    }

    // The manager reads this through the clock function given in start(). It is atomic so that a
    // read from a thread other than the case's is well defined.
    std::atomic<long long> m_now{0};
    std::string m_dir;
    std::unique_ptr<CCrowdDistriDBOpt> m_tables;
    std::unique_ptr<CCrowdDistriMapManager> m_manager;
};

// Collects what a channel signal delivers. Both procedures fill the same list, so a case that
// attaches both to one object sees real-time data and summaries mixed in the order of arrival.
// There is no lock: the cases read the list right after the call that causes the delivery.
struct Received {
    std::vector<Json::Value> docs;
    void onCrowd(int, const Json::Value& doc) { docs.push_back(doc); }
    void onSummary(const Json::Value& doc) { docs.push_back(doc); }
};

}  // namespace

// Works on the tables directly, without a manager. The names carry a quote and a piece of SQL, to
// show that they reach the database as values and not as part of the statement text.
TEST_F(CrowdDistri, tablesBindNamesCutLongNamesAndRefuseWritesOnWornFlash) {
    platform(Json::Value(Json::objectValue));
    const std::string dir = uniqueDirectory();
    CCrowdDistriDBOpt tables(dir);
    ASSERT_TRUE(tables.is5MOpen() && tables.is1HOpen());
    int64_t id = 0;
    const char* names[] = {"A'B", "A", "A' OR '1'='1"};
    // Name i % 3 and channel i % 2 together give each of the six pairs once in rows 0 to 5; rows
    // 6, 7 and 8 repeat three of them. That is why a delete by channel and name can hit two rows
    // and still leave the same name on the other channel.
    for (int i = 0; i < 9; ++i) {
        CrowdDistriRow row{};
        row.UTC = 1000 + i;
        row.Channel = i % 2;
        row.PeopleNum = i;
        std::strcpy(row.RegionName, names[i % 3]);
        ASSERT_TRUE(tables.insert5M(row, id));
    }
    CrowdDistriRow longName{};
    // Sixty-three characters must come back in full, with none lost at the end of the field. The
    // row was zeroed before, so the name is terminated by what follows it.
    std::memset(longName.RegionName, 'x', 63);
    ASSERT_TRUE(tables.insert1H(longName, id));
    const std::string file5m = kv::cameraPath(dir) + "/CrowdDistri5M.db";
    EXPECT_EQ(scalar(kv::cameraPath(dir) + "/CrowdDistri1H.db",
                     "SELECT length(RegionName) FROM CrowdDistriMin"),
              63);

    // The count starts at -1, so the 0 expected below can only have been written by the query. The
    // rows carry times 1000 to 1008: a condition that matches nothing is a success with count 0,
    // not a failure.
    int64_t count = -1;
    ASSERT_TRUE(tables.queryCount5M("Count(UTC)", "UTC > 5000", count));
    EXPECT_EQ(count, 0);
    // Channel 0 holds rows 0, 2, 4, 6, 8; of them "A'B" are rows 0 and 6.
    EXPECT_EQ(tables.delete5M(0, "A'B"), 2);
    // Nine rows less rows 0 and 6 leave seven. The "A'B" that remains is row 3, which belongs to
    // channel 1.
    EXPECT_EQ(scalar(file5m, "SELECT count(*) FROM CrowdDistriMin"), 7);
    EXPECT_EQ(scalar(file5m, "SELECT count(*) FROM CrowdDistriMin WHERE RegionName='A''B'"), 1);
    // A name that reads as SQL is one literal name: its two rows of channel 0 go, nothing else.
    EXPECT_EQ(tables.delete5M(0, "A' OR '1'='1"), 2);
    // Rows 2 and 8 went with the second delete, so rows 1, 3, 4, 5 and 7 remain, and "A" is the
    // name of 1, 4 and 7. Pasted into the statement text, the OR part of the name would have
    // matched these as well.
    EXPECT_EQ(scalar(file5m, "SELECT count(*) FROM CrowdDistriMin WHERE RegionName='A'"), 3);

    // Five rows are stored at this point. Room for two stops the read at two, and room for ten
    // returns the five there are.
    std::vector<CrowdDistriRow> rows(10);
    EXPECT_EQ(tables.query5M("1=1", rows.data(), 2), 2);
    EXPECT_EQ(tables.query5M("1=1", rows.data(), 10), 5);

    // The flag belongs to the whole process, so it is cleared again at once; left set, it would
    // make the inserts of later cases fail. The count afterwards shows that the refused row was
    // not stored.
    stattest::setEmmcDying(true);
    EXPECT_FALSE(tables.insert5M(rows[0], id));
    stattest::setEmmcDying(false);
    EXPECT_EQ(scalar(file5m, "SELECT count(*) FROM CrowdDistriMin"), 5);
}

// Each insert answers the row id the table gave its row; a database whose full path would not
// fit the library's 127 characters stays unopened and refuses every operation.
TEST_F(CrowdDistri, insertsAnswerTheirRowIdAndTooLongAPathOpensNothing) {
    platform(Json::Value(Json::objectValue));
    {
        CCrowdDistriDBOpt tables(uniqueDirectory());
        CrowdDistriRow row{};
        // A new table numbers its rows from 1. The hour table counts on its own, so its first row
        // is 1 as well, although three five-minute rows came before it.
        for (int64_t want = 1; want <= 3; ++want) {
            int64_t id = 0;
            ASSERT_TRUE(tables.insert5M(row, id));
            EXPECT_EQ(id, want);
        }
        int64_t id = 0;
        ASSERT_TRUE(tables.insert1H(row, id));
        EXPECT_EQ(id, 1);
    }
    std::string base = uniqueDirectory();
    base.pop_back();  // no trailing separator: the file follows after one "/"
    // The length of the full path before any padding. Both database files have names of the same
    // length, so one figure serves for both tables.
    const size_t fixed = kv::cameraPath(base).size() + std::strlen("/CrowdDistri5M.db");
    // Keeps the unsigned subtraction below from wrapping round and leaves at least two characters
    // of padding for a path of 127.
    ASSERT_LT(fixed, 126u);
    for (const size_t length : {size_t{127}, size_t{128}}) {
        // Pads the folder name until the full path has exactly the wanted length: with a fixed
        // part of 60, 67 letters give 127 and 68 give 128. The two rounds differ by a single
        // character, so they test the limit itself.
        const std::string dir = base + std::string(length - fixed, 'p');
        CCrowdDistriDBOpt tables(dir);
        EXPECT_EQ(tables.is5MOpen(), length == 127) << length;
        EXPECT_EQ(tables.is1HOpen(), length == 127) << length;
        CrowdDistriRow row{};
        int64_t id = 0;
        EXPECT_EQ(tables.insert5M(row, id), length == 127) << length;
    }
}

// Every column comes back as it was written, in both tables; a read asks for room for n rows
// and gets at most n; an hour read without room is refused, a five-minute one reads nothing.
TEST_F(CrowdDistri, rowsReadBackColumnByColumnAndReadsStopAtTheirRoom) {
    platform(Json::Value(Json::objectValue));
    CCrowdDistriDBOpt tables(uniqueDirectory());
    int64_t id = 0;
    for (int i = 0; i < 200; ++i) {
        CrowdDistriRow row{};
        // The time does not fit in 32 bits, so a column or a read that cut it short would show.
        // Channel, preset and rule have different values for the same kind of reason: two columns
        // swapped on the way would not go unnoticed.
        row.UTC = 5000000000LL + i;
        row.Channel = 3;
        row.PresetId = 7;
        row.RuleId = 11;
        row.PeopleNum = 40 + i;
        std::snprintf(row.RegionName, sizeof(row.RegionName), "R%d", i);
        row.Save = 1;
        ASSERT_TRUE(tables.insert5M(row, id));
        // The hour table gets only the first two rows, so a read of it with room for five has to
        // stop at what is stored.
        if (i < 2) {
            ASSERT_TRUE(tables.insert1H(row, id));
        }
    }
    // The room offered is n and the expected answer is read. An answer of -1 is a refusal, while 0
    // is a read that worked and found nothing; with n = 0 the two tables differ in just this.
    struct Case {
        bool hour;
        int n;
        int read;
        const char* condition;
    } cases[] = {{false, 96, 96, "1=1"},   {false, 200, 200, "1=1"}, {true, 5, 2, "1=1"},
                 {false, 0, 0, "1=1"},     {true, 0, -1, "1=1"},     {false, 5, 0, "Channel=4"},
                 {true, 5, 0, "Channel=4"}};
    for (const Case& c : cases) {
        // At least one element is allocated, so even the cases with n = 0 pass the address of a
        // real row and are judged by n alone.
        std::vector<CrowdDistriRow> rows(static_cast<size_t>(std::max(c.n, 1)));
        const int read = c.hour ? tables.query1H(c.condition, rows.data(), c.n)
                                : tables.query5M(c.condition, rows.data(), c.n);
        ASSERT_EQ(read, c.read) << (c.hour ? "1H n=" : "5M n=") << c.n << " " << c.condition;
        // The cases that go on have read two rows or more, so rows[1] exists. It is the row
        // written with i = 1, hence id 2, 41 people and the name "R1".
        if (read < 1) continue;
        const CrowdDistriRow& r = rows[1];
        EXPECT_EQ(r.Id, 2);
        EXPECT_EQ(r.UTC, 5000000001LL);
        EXPECT_EQ(r.Channel, 3);
        EXPECT_EQ(r.PresetId, 7);
        EXPECT_EQ(r.RuleId, 11);
        EXPECT_EQ(r.PeopleNum, 41);
        EXPECT_STREQ(r.RegionName, "R1");
        EXPECT_EQ(r.Save, 1);
    }
    int64_t count = -1;
    ASSERT_TRUE(tables.queryCount1H("Count(UTC)", "Channel=3", count));
    EXPECT_EQ(count, 2);
}

// A product without video analysis has no crowd capability list and no crowd channel.
// No analysis, or a single analysis that is switched off, even one listing the scene.
TEST_F(CrowdDistri, productWithoutVideoAnalysisHasNoCrowdCaps) {
    for (const char* product :
         {"{}", R"({"VideoAnalyse": {"Support": false, "SupportedScene": ["CrowdDistriMap"]}})"}) {
        platform(parse(product), Json::Value(), 1);
        // No tables and no clock: the case asks only for capabilities and live data, and nothing
        // here starts the recording or ticks it.
        CCrowdDistriMapManager manager(nullptr, nullptr);
        Json::Value caps;
        ASSERT_TRUE(manager.getCrowdCaps(caps));
        EXPECT_TRUE(caps.isObject());
        // The call succeeds and gives an object; it is the missing list that tells a client there
        // is no crowd map. A list with unsupported channels would be a different answer.
        EXPECT_FALSE(caps.isMember("CrowdCapsList")) << product << caps.toStyledString();
        Received got;
        EXPECT_FALSE(manager.attach(0, ICrowdDistriMap::CrowdProc(&Received::onCrowd, &got)))
            << product;
        Json::Value out;
        EXPECT_FALSE(manager.getCrowdStatData(0, out)) << product;
    }
}

// Four channels, of which only channel 2 lists the scene. The capability list still has an element
// for each of the four, so its index is the channel number, and "Support" tells them apart.
TEST_F(CrowdDistri, onlyChannelsThatListTheSceneGetCrowdData) {
    Json::Value pd(Json::objectValue);
    for (int i = 0; i < 4; ++i)
        pd["MultiVideoAnalyse"]["VideoAnalyse"][i]["SupportedScene"][0] =
            i == 2 ? "CrowdDistriMap" : "Normal";
    platform(pd, Json::Value(), 4);
    CCrowdDistriMapManager manager(nullptr, nullptr);
    Json::Value caps;
    ASSERT_TRUE(manager.getCrowdCaps(caps));
    ASSERT_EQ(caps["CrowdCapsList"].size(), 4u);
    EXPECT_TRUE(caps["CrowdCapsList"][2]["Support"].asBool());
    EXPECT_FALSE(caps["CrowdCapsList"][1]["Support"].asBool());

    Received got;
    // The same two procedures are used for attaching and detaching, because a procedure is
    // recognised by its object and method. That is also how the second attach to channel 2 is seen
    // as a repeat and refused.
    const ICrowdDistriMap::CrowdProc proc(&Received::onCrowd, &got);
    const ICrowdDistriMap::SummaryProc summary(&Received::onSummary, &got);
    EXPECT_FALSE(manager.attach(1, proc));
    EXPECT_TRUE(manager.attach(2, proc));
    EXPECT_FALSE(manager.attach(2, proc));
    EXPECT_FALSE(manager.attachSummaryProc(1, summary));
    EXPECT_FALSE(manager.attachSummaryProc(16, summary));
    EXPECT_TRUE(manager.attachSummaryProc(2, summary));
    Json::Value out;
    // A channel that cannot have crowd data answers false. Channel 2 can, but has had no result
    // yet, so it answers true with a null value; callers have to check both.
    EXPECT_FALSE(manager.getCrowdStatData(16, out));
    EXPECT_TRUE(manager.getCrowdStatData(2, out));
    EXPECT_TRUE(out.isNull());
    EXPECT_TRUE(manager.detach(2, proc));
    EXPECT_FALSE(manager.detach(2, proc));
    EXPECT_FALSE(manager.detach(1, proc)) << "a channel without the scene";
    EXPECT_FALSE(manager.detach(99, proc));
    EXPECT_FALSE(manager.detachSummaryProc(1, summary)) << "a channel without the scene";
    EXPECT_FALSE(manager.detachSummaryProc(16, summary));
    EXPECT_TRUE(manager.detachSummaryProc(2, summary));
    EXPECT_FALSE(manager.detachSummaryProc(2, summary)) << "no longer attached";
    EXPECT_TRUE(manager.attachSummaryProc(2, summary)) << "its place is free again";
    const Zorvan::Infra::CVersion version = manager.getVersion();
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 0);
    EXPECT_EQ(version.revision, 0);
}

// Follows one result from its raw words and event bytes to the document that the attached
// procedure receives, then results without an event on the same channel, and last a change of
// scene that clears the data.
TEST_F(CrowdDistri, resultsBecomeCrowdStatDataWithRegionsAndEvents) {
    start(1, crowdRules({{"Door", "Hall"}}));
    Received got;
    ASSERT_TRUE(m_manager->attach(0, ICrowdDistriMap::CrowdProc(&Received::onCrowd, &got)));

    CrowdResult result({9, 2, 4, 5});
    // Two crowds, one with a negative coordinate to show that the centre is read as signed, and
    // one region event for region 1 with 4 people.
    result.crowdEvent({{{100, 200, 30}}, {{-5, 7, 2}}}, {{{1, 4}}});
    m_manager->updateCrowdData(0, &result.packet);
    // Delivery takes place inside updateCrowdData(), once for the one result. The document is an
    // array, and its first element describes the channel.
    ASSERT_EQ(got.docs.size(), 1u);
    const Json::Value& item = got.docs[0][0];
    EXPECT_EQ(item["Channel"].asUInt(), 0u);
    EXPECT_EQ(item["GloabalPeopleNum"].asUInt(), 9u);
    EXPECT_EQ(item["RegionNum"].asUInt(), 2u);
    ASSERT_EQ(item["RegionPeopleList"].size(), 2u);
    EXPECT_EQ(item["RegionPeopleList"][1]["RegionPeopleNum"].asUInt(), 5u);
    // Outlines are joined to counts by position. The second region, "Hall", was made with the
    // corner (100, 101), so 101 here shows that count 5 got the right outline.
    EXPECT_EQ(item["RegionPeopleList"][1]["Region"][2][1].asInt(), 101);
    EXPECT_EQ(item["CrowdEventNum"].asInt(), 2);
    EXPECT_EQ(item["CrowdList"][1]["Center"][0].asInt(), -5);
    EXPECT_EQ(item["CrowdList"][1]["Center"][1].asInt(), 7);
    EXPECT_EQ(item["CrowdList"][0]["Radius"].asUInt(), 30u);
    EXPECT_EQ(item["RegionEventNum"].asInt(), 1);
    ASSERT_EQ(item["RegionList"].size(), 1u);
    EXPECT_EQ(item["RegionList"][0]["RegionID"].asInt(), 1);
    EXPECT_EQ(item["RegionList"][0]["PeopleNum"].asInt(), 4);

    // Without event: the counts only. A buffer shorter than its region count reads what it has.
    struct {
        // The words, the region count expected and the people count expected. {3, 5, 1} claims
        // five regions but holds one count, so one region is reported; {7} has no region word at
        // all, so it gives 7 people and no regions.
        std::vector<uint16_t> words;
        unsigned regions;
        unsigned global;
    } cases[] = {{{3, 0}, 0, 3}, {{3, 5, 1}, 1, 3}, {{}, 0, 0}, {{7}, 0, 7}};
    for (const auto& c : cases) {
        // These results go to the channel that has just held an event. Each one replaces the data
        // as a whole, so nothing of the earlier crowd event may remain in the answer.
        CrowdResult plain(c.words);
        m_manager->updateCrowdData(0, &plain.packet);
        Json::Value out;
        ASSERT_TRUE(m_manager->getCrowdStatData(0, out));
        EXPECT_EQ(out[0]["RegionNum"].asUInt(), c.regions);
        EXPECT_EQ(out[0]["GloabalPeopleNum"].asUInt(), c.global);
        // Without regions the list is null, not an empty array.
        EXPECT_EQ(out[0]["RegionPeopleList"].isNull(), c.regions == 0);
        EXPECT_FALSE(out[0].isMember("CrowdEventNum"));
    }

    // Another scene on the channel forgets the data until the next result.
    Json::Value global = crowdGlobal(1);
    global[0]["Scene"]["Type"] = "Normal";
    push("VideoAnalyseGlobal", global);
    Json::Value out;
    // The call still succeeds, as it does on a crowd channel before its first result; only the
    // value is null.
    ASSERT_TRUE(m_manager->getCrowdStatData(0, out));
    EXPECT_TRUE(out.isNull());
}

// The names come from the first crowd rule that has a "Config" object; a configuration without
// one keeps the names; the crowd event is looked for past the other events of the result.
TEST_F(CrowdDistri, regionsComeFromTheFirstCrowdRuleAndEventsAreFoundByType) {
    // The corner given to each rule's region, 11, 22, 33 or 44, marks where an outline came from.
    // The answer must be 22: 11 and 44 sit in rules of another type, the first crowd rule has a
    // null "Config", and 33 comes after a usable rule.
    start(1, crowdRules({{"Door"}}));
    auto regionOf = [](const std::string& name, int corner) {
        Json::Value region(Json::objectValue);
        region["Name"] = name;
        region["Region"] = parse("[[0, 0], [" + std::to_string(corner) + ", 0], [1, 1]]");
        return region;
    };
    auto ruleOf = [&](const char* type, const Json::Value& config) {
        Json::Value rule(Json::objectValue);
        rule["Type"] = type;
        rule["Config"] = config;
        return rule;
    };
    auto configWith = [&](int corner) {
        Json::Value config(Json::objectValue);
        config["PeopleStatRegions"].append(regionOf("R", corner));
        return config;
    };
    Json::Value rules(Json::arrayValue);
    rules[0].append(ruleOf("Normal", configWith(11)));
    rules[0].append(ruleOf("CrowdDistriMap", Json::Value(Json::nullValue)));
    rules[0].append(ruleOf("CrowdDistriMap", configWith(22)));
    rules[0].append(ruleOf("CrowdDistriMap", configWith(33)));
    push("VideoAnalyseRule", rules);
    Json::Value none(Json::arrayValue);
    none[0].append(ruleOf("Normal", configWith(44)));
    push("VideoAnalyseRule", none);

    // Two regions are counted but the configuration names one, so the second has a count and no
    // outline.
    CrowdResult result({6, 2, 1, 2});
    result.crowdEvent({{{1, 2, 3}}}, {{{0, 1}}});
    VideoAnalyseEvent events[2] = {};
    uint8_t* other = reinterpret_cast<uint8_t*>(&events[0]);
    // An event of another type in front of the crowd event. Its counts, 4 and 3, would turn up in
    // the answer if the first event were taken without a look at its type.
    other[1] = 12;
    other[40] = 4;
    other[41] = 3;
    // The copy carries the same pointer to the region entries as the original. It stays valid
    // because result lives until the end of the case.
    events[1] = result.event;
    result.packet.events = events;
    result.packet.eventNum = 2;
    m_manager->updateCrowdData(0, &result.packet);
    Json::Value out;
    ASSERT_TRUE(m_manager->getCrowdStatData(0, out));
    const Json::Value& item = out[0];
    ASSERT_EQ(item["RegionPeopleList"].size(), 2u);
    EXPECT_EQ(item["RegionPeopleList"][0]["Region"][1][0].asInt(), 22);
    EXPECT_TRUE(item["RegionPeopleList"][1]["Region"].isNull()) << "more regions than names";
    EXPECT_EQ(item["CrowdEventNum"].asInt(), 1);
    EXPECT_EQ(item["RegionEventNum"].asInt(), 1);
    EXPECT_EQ(item["CrowdList"][0]["Radius"].asUInt(), 3u);
}

// Two channels with eight regions each give 16 rows for every five-minute step. Both channels have
// a region "Door", so a roll-up by name alone would mix them.
TEST_F(CrowdDistri, fiveMinuteTicksWriteOnceAndTheHourKeepsChannelsApart) {
    start(2, crowdRules({{"Door", "A", "B", "C", "D", "E", "F", "G"},
                         {"Door", "H", "I", "J", "K", "L", "M", "N"}}));
    Received summaries;
    // Only channel 1 is listened to. Rows are written for both channels, yet exactly one summary
    // is expected, so a channel's summary goes to its own listeners only.
    ASSERT_TRUE(m_manager->attachSummaryProc(
        1, ICrowdDistriMap::SummaryProc(&Received::onSummary, &summaries)));
    for (int ch = 0; ch < 2; ++ch) {
        // The last region has 8 people on channel 0 and 9 on channel 1, which is the 9 looked for
        // in the summary of region "N".
        CrowdResult result({40, 8, 1, 2, 3, 4, 5, 6, 7, static_cast<uint16_t>(8 + ch)});
        m_manager->updateCrowdData(ch, &result.packet);
    }
    // The second before the step writes nothing, 10:05:00 writes the 16 rows, and 10:05:01 falls
    // in the same minute and must not write them again.
    tickAt("2026-05-22 10:04:59");
    tickAt("2026-05-22 10:05:00");
    tickAt("2026-05-22 10:05:01");
    const std::string five = db("CrowdDistri5M.db");
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM CrowdDistriMin"), 16);
    EXPECT_EQ(scalar(five, "SELECT count(DISTINCT UTC) FROM CrowdDistriMin"), 1);
    EXPECT_EQ(scalar(five, "SELECT UTC FROM CrowdDistriMin LIMIT 1"),
              seconds("2026-05-22 10:05:00"));
    ASSERT_EQ(summaries.docs.size(), 1u);
    const Json::Value& s = summaries.docs[0];
    EXPECT_EQ(s["Type"].asInt(), 1);
    EXPECT_EQ(s["VideoStatSummary"]["Channel"].asInt(), 1);
    EXPECT_EQ(s["VideoStatSummary"]["RegionNum"].asUInt(), 8u);
    EXPECT_EQ(s["VideoStatSummary"]["PresetId"].asInt(), 0);
    EXPECT_EQ(s["VideoStatSummary"]["UTC"].asUInt64(),
              static_cast<Json::UInt64>(seconds("2026-05-22 10:05:00")));
    EXPECT_EQ(s["VideoStatSummary"]["RegionList"][7]["RegionName"].asString(), "N");
    EXPECT_EQ(s["VideoStatSummary"]["RegionList"][7]["RegionPeopleNum"].asInt(), 9);

    // Twelve steps up to 11:00:00 give 192 rows; the hour rolls all of them up, by channel and
    // name.
    tickAt("2026-05-22 10:06:00");
    // Each round ticks on a step and then in the minute after it, so every step is reached from a
    // minute that is not one. With 10:05 before the loop and 11:00 after it this makes 1 + 10 + 1
    // = 12 steps of 16 rows, or 192.
    for (int m = 10; m <= 55; m += 5) {
        char when[32];
        std::snprintf(when, sizeof when, "2026-05-22 10:%02d:00", m);
        tickAt(when);
        std::snprintf(when, sizeof when, "2026-05-22 10:%02d:01", m + 1);
        tickAt(when);
    }
    // "Door" of channel 0 has 1 person in eleven steps and 11 in the last one. The hour row must
    // show 11, neither the sum of 22 nor an average, while "Door" of channel 1 stays at 1. The
    // second tick after the hour adds no further rows.
    CrowdResult busier({40, 8, 11, 2, 3, 4, 5, 6, 7, 8});
    m_manager->updateCrowdData(0, &busier.packet);
    tickAt("2026-05-22 11:00:00");
    tickAt("2026-05-22 11:00:01");
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM CrowdDistriMin"), 192);
    const std::string hour = db("CrowdDistri1H.db");
    EXPECT_EQ(scalar(hour, "SELECT count(*) FROM CrowdDistriMin"), 16);
    EXPECT_EQ(
        scalar(hour, "SELECT PeopleNum FROM CrowdDistriMin WHERE Channel=0 AND RegionName='Door'"),
        11);
    EXPECT_EQ(
        scalar(hour, "SELECT PeopleNum FROM CrowdDistriMin WHERE Channel=1 AND RegionName='Door'"),
        1);
    EXPECT_EQ(scalar(hour, "SELECT count(*) FROM CrowdDistriMin WHERE UTC=" +
                               std::to_string(seconds("2026-05-22 11:00:00"))),
              16);
}

// Deletion works by comparing the rules just received with those of the notification before. The
// configuration shrinks step by step, from a region to a channel to nothing, and the rows left are
// counted after each push.
TEST_F(CrowdDistri, ruleChangesDeleteTheRowsOfVanishedRegionsAndChannels) {
    start(2, crowdRules({{"A'B", "C"}, {"A'B"}}));
    const Json::Value first = crowdRules({{"A'B", "C"}, {"A'B"}});
    // The same rules that start() has already set are pushed once more, because the manager
    // compares only against rules it was notified of. Without this push the next one would have
    // nothing to compare with and would delete nothing.
    push("VideoAnalyseRule", first);
    CrowdResult zero({4, 2, 1, 2});
    CrowdResult one({4, 1, 3});
    m_manager->updateCrowdData(0, &zero.packet);
    m_manager->updateCrowdData(1, &one.packet);
    // One tick on the full hour is enough to fill both tables: it writes the three five-minute
    // rows and rolls them up into three hour rows.
    tickAt("2026-05-22 11:00:00");
    const std::string five = db("CrowdDistri5M.db");
    const std::string hour = db("CrowdDistri1H.db");
    ASSERT_EQ(scalar(five, "SELECT count(*) FROM CrowdDistriMin"), 3);
    ASSERT_EQ(scalar(hour, "SELECT count(*) FROM CrowdDistriMin"), 3);

    // Channel 0 drops "A'B" from its crowd rule: only its rows of channel 0 go, in both tables;
    // the same name in a rule of another class keeps nothing.
    Json::Value dropped = crowdRules({{"C"}, {"A'B"}});
    // A copy of a crowd rule with the region "A'B", turned into a rule of another class on the
    // same channel. If region names were gathered from all rules, it would keep the rows that have
    // to go.
    Json::Value otherClass = crowdRules({{"A'B"}})[0][0];
    otherClass["Type"] = otherClass["Class"] = "Normal";
    dropped[0].append(otherClass);
    push("VideoAnalyseRule", dropped);
    // Of the three rows, "C" of channel 0 and "A'B" of channel 1 are left.
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM CrowdDistriMin"), 2);
    EXPECT_EQ(
        scalar(hour, "SELECT count(*) FROM CrowdDistriMin WHERE Channel=1 AND RegionName='A''B'"),
        1);
    EXPECT_EQ(
        scalar(hour, "SELECT count(*) FROM CrowdDistriMin WHERE Channel=0 AND RegionName='A''B'"),
        0);
    // One channel left: channel 1 goes; none left: everything goes.
    push("VideoAnalyseRule", crowdRules({{"C"}}));
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM CrowdDistriMin WHERE Channel=1"), 0);
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM CrowdDistriMin"), 1);
    push("VideoAnalyseRule", Json::Value(Json::arrayValue));
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM CrowdDistriMin"), 0);
    EXPECT_EQ(scalar(hour, "SELECT count(*) FROM CrowdDistriMin"), 0);
    // The empty configuration is kept: sending it again deletes none of the rows written since.
    tickAt("2026-05-22 11:01:00");
    // 11:01:00 is not a five-minute step and writes nothing. 11:05:00 writes two rows for channel
    // 0 and one for channel 1 from the results still held, even though the rules are empty by now.
    tickAt("2026-05-22 11:05:00");
    ASSERT_EQ(scalar(five, "SELECT count(*) FROM CrowdDistriMin"), 3);
    push("VideoAnalyseRule", Json::Value(Json::arrayValue));
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM CrowdDistriMin"), 3);
}

// A row keeps the seconds of the tick that wrote it; the hour ends at its top minute, so the rows
// of a first tick at 11:00:01 belong to the next hour, and the hour row carries 11:00:00.
TEST_F(CrowdDistri, aLateFirstTickKeepsItsSecondsAndItsRowsForTheNextHour) {
    start(1, crowdRules({{"A"}}));
    CrowdResult early({4, 1, 3});
    m_manager->updateCrowdData(0, &early.packet);
    tickAt("2026-05-22 10:04:59");
    tickAt("2026-05-22 10:05:01");
    // Leaves the minute of the first step, so that the tick after it begins a new one.
    tickAt("2026-05-22 10:06:00");
    CrowdResult late({4, 1, 9});
    m_manager->updateCrowdData(0, &late.packet);
    // This one tick does two things: it writes the row with 9 people and closes the hour. The new
    // row's time lies one second past 11:00:00, so the hour row is made from the earlier row alone
    // and shows 3.
    tickAt("2026-05-22 11:00:01");
    const std::string five = db("CrowdDistri5M.db");
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM CrowdDistriMin"), 2);
    EXPECT_EQ(scalar(five, "SELECT UTC FROM CrowdDistriMin WHERE PeopleNum=3"),
              seconds("2026-05-22 10:05:01"));
    EXPECT_EQ(scalar(five, "SELECT UTC FROM CrowdDistriMin WHERE PeopleNum=9"),
              seconds("2026-05-22 11:00:01"));
    const std::string hour = db("CrowdDistri1H.db");
    EXPECT_EQ(scalar(hour, "SELECT count(*) FROM CrowdDistriMin"), 1);
    EXPECT_EQ(scalar(hour, "SELECT PeopleNum FROM CrowdDistriMin"), 3);
    EXPECT_EQ(scalar(hour, "SELECT UTC FROM CrowdDistriMin"), seconds("2026-05-22 11:00:00"));
}

// Only the regions of the old crowd rules are looked for in the new configuration: a rule of
// another class that goes takes no stored rows with it.
TEST_F(CrowdDistri, aVanishedRuleOfAnotherClassDeletesNoRows) {
    start(1, crowdRules({{"A"}}));
    int64_t id = 0;
    // The rows are put into the tables directly, so "B" has stored data although no crowd rule
    // ever named it.
    for (const char* name : {"A", "B"}) {
        CrowdDistriRow row{};
        row.UTC = seconds("2026-05-22 10:05:00");
        std::strcpy(row.RegionName, name);
        ASSERT_TRUE(m_tables->insert5M(row, id));
        ASSERT_TRUE(m_tables->insert1H(row, id));
    }
    Json::Value withOther = crowdRules({{"A"}});
    Json::Value other = crowdRules({{"B"}})[0][0];
    other["Type"] = other["Class"] = "Normal";
    withOther[0].append(other);
    // The first push makes the configuration with both rules the old one; the second takes the
    // other rule away. Only the pair of them tests the comparison, since a first push deletes
    // nothing.
    push("VideoAnalyseRule", withOther);
    push("VideoAnalyseRule", crowdRules({{"A"}}));
    for (const std::string& file : {db("CrowdDistri5M.db"), db("CrowdDistri1H.db")})
        EXPECT_EQ(scalar(file, "SELECT count(*) FROM CrowdDistriMin WHERE RegionName='B'"), 1)
            << file;
}

// The timer follows the scene configuration as it is pushed: it starts when a channel runs the
// crowd scene, by type or by list, and stops when none does.
TEST_F(CrowdDistri, theTimerRunsOnlyWhileAChannelRunsTheCrowdScene) {
    start(1, crowdRules({{"A"}}));
    // start() has set rules but no scene, so there is no reason for the timer to run yet.
    EXPECT_FALSE(m_manager->isTimerRunning());
    push("VideoAnalyseGlobal", crowdGlobal(1));
    EXPECT_TRUE(m_manager->isTimerRunning());
    // The scene may be named in the list of types, and by any channel.
    for (const char* global :
         {R"([{"Scene": {"Type": "Normal", "TypeList": ["Normal", "CrowdDistriMap"]}}])",
          R"([{"Scene": {"Type": "Normal", "TypeList": ["CrowdDistriMap", "Normal"]}}])",
          R"([{"Scene": {"Type": "Normal"}}, {"Scene": {"Type": "CrowdDistriMap"}}])"}) {
        // Goes back to a configuration without the crowd scene before each variant. Otherwise a
        // timer still running from the variant before would pass for one started by this one.
        push("VideoAnalyseGlobal", parse(R"([{"Scene": {"Type": "Normal"}}])"));
        ASSERT_FALSE(m_manager->isTimerRunning());
        push("VideoAnalyseGlobal", parse(global));
        EXPECT_TRUE(m_manager->isTimerRunning()) << global;
    }
    Json::Value other = crowdGlobal(1);
    other[0]["Scene"]["Type"] = "Normal";
    push("VideoAnalyseGlobal", other);
    EXPECT_FALSE(m_manager->isTimerRunning());
}

// The recording keeps rows only on products whose crowd map stores data locally; the list of
// several crowd maps, when there is one, decides alone.
TEST_F(CrowdDistri, localStorageFollowsTheProductDefinition) {
    const char* const on =
        R"({"SupportedRules": [{"CrowdDistriMap": {"SupportLocalDataStore": true}}]})";
    const char* const off =
        R"({"SupportedRules": [{"CrowdDistriMap": {"SupportLocalDataStore": false}}]})";
    // In a single map only the first element of "SupportedRules" counts: the fourth case allows
    // storage in the second and still stores nothing. In the list of several maps one entry that
    // stores is enough, and when the list exists a single map that allows storage is ignored.
    const struct {
        const char* single;              // "CrowdDistriMap", or null
        std::vector<const char*> multi;  // "CrowdDistriMapMult", absent when empty
        bool stores;
    } cases[] = {
        {on, {}, true},
        {off, {}, false},
        {R"({"SupportedRules": []})", {}, false},
        {R"({"SupportedRules": [{}, {"CrowdDistriMap": {"SupportLocalDataStore": true}}]})",
         {},
         false},
        {nullptr, {}, false},
        {nullptr, {off, on}, true},
        {on, {off}, false},
        {on, {R"({"SupportedRules": []})", "null"}, false},
    };
    for (const auto& c : cases) {
        Json::Value pd(Json::objectValue);
        if (c.single != nullptr) pd["CrowdDistriMap"] = parse(c.single);
        // An empty multi adds nothing, so the key stays absent. That matters because the mere
        // presence of the list takes the decision away from the single map.
        for (const char* entry : c.multi) pd["CrowdDistriMapMult"].append(parse(entry));
        platform(pd);
        EXPECT_EQ(CCrowdDistriMapManager::isSupportLocalDataStore(), c.stores)
            << pd.toStyledString();
        // Without local storage the timer is refused; with it, a running timer is no error.
        CCrowdDistriMapManager manager(nullptr, [] { return std::time_t(0); });
        EXPECT_EQ(manager.start(), c.stores);
        EXPECT_EQ(manager.isTimerRunning(), c.stores);
        EXPECT_EQ(manager.start(), c.stores);
        // Also runs where start() was refused, so stopping a timer that never ran has to be
        // harmless.
        manager.stop();
        EXPECT_FALSE(manager.isTimerRunning());
    }
}

// The stored rule configuration starts empty: the first notification deletes nothing, even
// without channels, so the rows of the previous run stay. Later, every channel that is gone
// loses its rows and no other channel does.
TEST_F(CrowdDistri, onlyTheChannelsThatAreGoneLoseTheirRows) {
    // The rows are inserted directly and stand for what an earlier run left behind: one row for
    // each of four channels, in both tables.
    start(4, crowdRules({{"A"}, {"A"}, {"A"}, {"A"}}));
    int64_t id = 0;
    for (int channel = 0; channel < 4; ++channel) {
        CrowdDistriRow row{};
        row.UTC = seconds("2026-05-22 10:05:00");
        row.Channel = channel;
        std::strcpy(row.RegionName, "A");
        ASSERT_TRUE(m_tables->insert5M(row, id));
        ASSERT_TRUE(m_tables->insert1H(row, id));
    }
    const std::string five = db("CrowdDistri5M.db");
    const std::string hour = db("CrowdDistri1H.db");
    push("VideoAnalyseRule", Json::Value(Json::arrayValue));
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM CrowdDistriMin"), 4);
    EXPECT_EQ(scalar(hour, "SELECT count(*) FROM CrowdDistriMin"), 4);

    // Still nothing goes, not even the row of channel 3: the configuration before this one was
    // empty, so no channel counts as gone.
    push("VideoAnalyseRule", crowdRules({{"A"}, {"A"}, {"A"}}));
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM CrowdDistriMin"), 4);
    // Going from three channels to one removes channels 1 and 2, both in a single push. Channel 3
    // was in neither of the two configurations compared, so its row stays next to that of channel
    // 0.
    push("VideoAnalyseRule", crowdRules({{"A"}}));
    for (const std::string& file : {five, hour}) {
        EXPECT_EQ(scalar(file, "SELECT count(*) FROM CrowdDistriMin WHERE Channel IN (1, 2)"), 0)
            << file;
        EXPECT_EQ(scalar(file, "SELECT count(*) FROM CrowdDistriMin WHERE Channel IN (0, 3)"), 2)
            << file;
    }
}

// A product of one analysis gives channel 0 the crowd map; empty procedures are refused; results
// of a channel without the map are dropped; a buffer without words holds no count, whatever
// lies behind it; the scene named by "Type" or by "TypeList" keeps the data.
TEST_F(CrowdDistri, singleAnalysisProductsAndWhatTheHoldersRefuse) {
    Json::Value pd(Json::objectValue);
    pd["VideoAnalyse"] =
        parse(R"({"Support": true, "SupportedScene": ["Normal", "CrowdDistriMap"]})");
    platform(pd, Json::Value(), 2);
    CCrowdDistriMapManager manager(nullptr, nullptr);
    Json::Value caps;
    ASSERT_TRUE(manager.getCrowdCaps(caps));
    // The whole document is compared, so an element for the platform's second channel would fail
    // the case as well.
    EXPECT_EQ(caps.toStyledString(),
              parse(R"({"CrowdCapsList": [{"channel": 0, "Support": true}]})").toStyledString());

    const ICrowdDistriMap::CrowdProc none;
    const ICrowdDistriMap::SummaryProc noSummary;
    EXPECT_FALSE(manager.attach(0, none));
    EXPECT_FALSE(manager.detach(0, none));
    EXPECT_FALSE(manager.attachSummaryProc(0, noSummary));
    EXPECT_FALSE(manager.detachSummaryProc(0, noSummary));

    // Neither channel 1 nor the out-of-range 16 has a crowd map. Both results must be dropped
    // without harm, and the query afterwards still answers false for channel 1.
    CrowdResult other({4, 0});
    manager.updateCrowdData(1, &other.packet);
    manager.updateCrowdData(16, &other.packet);
    Json::Value out;
    EXPECT_FALSE(manager.getCrowdStatData(1, out));

    // The words 7, 1, 2 are still in memory behind the block, but its length says zero bytes.
    // Reading by the pointer alone would report 7 people in place of 0.
    CrowdResult empty({7, 1, 2});
    empty.block.length = 0;
    manager.updateCrowdData(0, &empty.packet);
    ASSERT_TRUE(manager.getCrowdStatData(0, out));
    EXPECT_EQ(out[0]["GloabalPeopleNum"].asUInt(), 0u);
    EXPECT_EQ(out[0]["RegionNum"].asUInt(), 0u);

    for (const char* scene : {R"({"Type": "CrowdDistriMap"})",
                              R"({"Type": "Normal", "TypeList": ["Normal", "CrowdDistriMap"]})"}) {
        // A new result comes before each scene change, so the 5 read back was there when the
        // configuration arrived and was not cleared by it.
        CrowdResult counted({5, 0});
        manager.updateCrowdData(0, &counted.packet);
        Json::Value global(Json::arrayValue);
        global[0]["Scene"] = parse(scene);
        push("VideoAnalyseGlobal", global);
        ASSERT_TRUE(manager.getCrowdStatData(0, out));
        EXPECT_EQ(out[0]["GloabalPeopleNum"].asUInt(), 5u) << scene;
    }
}

// Each channel signal has 16 places: the 17th procedure is refused, real-time and summary alike,
// and the refused one is not called. The reserved operations answer 0 with the registry's error.
TEST_F(CrowdDistri, sixteenProceduresFillAChannelAndReservedOperationsRefuse) {
    start(1, crowdRules({{"Door"}}));
    Received got[17];
    // Real-time and summary procedures are attached side by side, 16 of each. That both fit shows
    // that the two signals do not share their places.
    for (int k = 0; k < 16; ++k) {
        EXPECT_TRUE(m_manager->attach(0, ICrowdDistriMap::CrowdProc(&Received::onCrowd, &got[k])))
            << k;
        EXPECT_TRUE(m_manager->attachSummaryProc(
            0, ICrowdDistriMap::SummaryProc(&Received::onSummary, &got[k])))
            << k;
    }
    EXPECT_FALSE(m_manager->attach(0, ICrowdDistriMap::CrowdProc(&Received::onCrowd, &got[16])));
    EXPECT_FALSE(m_manager->attachSummaryProc(
        0, ICrowdDistriMap::SummaryProc(&Received::onSummary, &got[16])));
    EXPECT_FALSE(m_manager->attachSummaryProc(
        0, ICrowdDistriMap::SummaryProc(&Received::onSummary, &got[3])))
        << "already attached";
    CrowdResult result({2, 0});
    m_manager->updateCrowdData(0, &result.packet);
    // One document only: a crowd result reaches the real-time procedures, while the summary
    // procedure of the same receiver waits for a tick.
    EXPECT_EQ(got[15].docs.size(), 1u);
    EXPECT_TRUE(got[16].docs.empty());

    // Cleared first, so the code read afterwards must have been set by the call itself.
    Zorvan::Infra::setLastError(0);
    EXPECT_EQ(0, m_manager->reservedOperation());
    EXPECT_EQ(0x10030010, Zorvan::Infra::getLastError());
}

// A crowd event that counts more crowds than its record holds gives the five it holds; one
// without region entries has its region count but no "RegionList".
TEST_F(CrowdDistri, crowdEventsReadNoMoreThanTheirRecordHolds) {
    start(1, crowdRules({{"Door"}}));
    CrowdResult result({8, 0});
    // Five crowds fill the record up to the pointer. The counts are raised afterwards by hand,
    // because crowdEvent() takes them from the lists it is given.
    result.crowdEvent({{{1, 1, 1}}, {{2, 2, 2}}, {{3, 3, 3}}, {{4, 4, 4}}, {{5, 5, 5}}}, {});
    uint8_t* e = reinterpret_cast<uint8_t*>(&result.event);
    // Nine crowds are claimed. A reader that believed this would take the bytes from offset 104
    // on, where the pointer to the region entries lies, for a sixth crowd.
    e[40] = 9;
    e[41] = 2;
    const uint8_t* none = nullptr;
    // Has to come after crowdEvent(), which stores the address of the real entries. The region
    // count of 2 now stands beside a null pointer, so the count is reported but no entry can be
    // read.
    std::memcpy(e + 104, &none, sizeof(none));
    m_manager->updateCrowdData(0, &result.packet);
    Json::Value out;
    ASSERT_TRUE(m_manager->getCrowdStatData(0, out));
    const Json::Value& item = out[0];
    EXPECT_EQ(item["CrowdEventNum"].asInt(), 5);
    ASSERT_EQ(item["CrowdList"].size(), 5u);
    EXPECT_EQ(item["CrowdList"][4]["Radius"].asUInt(), 5u);
    EXPECT_EQ(item["RegionEventNum"].asInt(), 2);
    EXPECT_FALSE(item.isMember("RegionList")) << item.toStyledString();
}

// Only the analyses that name their scenes get an element of the capability list.
TEST_F(CrowdDistri, analysesWithoutSceneListHaveNoCapsElement) {
    Json::Value pd(Json::objectValue);
    // The first analysis is supported but lists no scenes.
    pd["MultiVideoAnalyse"]["VideoAnalyse"][0]["Support"] = true;
    pd["MultiVideoAnalyse"]["VideoAnalyse"][1]["SupportedScene"][0] = "CrowdDistriMap";
    platform(pd, Json::Value(), 2);
    CCrowdDistriMapManager manager(nullptr, nullptr);
    Json::Value caps;
    ASSERT_TRUE(manager.getCrowdCaps(caps));
    // The list has two elements because setting element 1 of a JSON array leaves a null element 0
    // in front of it. The place in the list therefore still equals the channel number.
    ASSERT_EQ(caps["CrowdCapsList"].size(), 2u);
    EXPECT_FALSE(caps["CrowdCapsList"][0].isMember("channel")) << caps.toStyledString();
    EXPECT_EQ(caps["CrowdCapsList"][1]["channel"].asInt(), 1);
    EXPECT_TRUE(caps["CrowdCapsList"][1]["Support"].asBool());
}
