// The plate-list object: whether the product has plate lists, the three configurations with
// their defaults, checks and changes, the position tables of the red list, and the object the
// program asks for.
#include "app/business/plateList/test/PlateListTestEnv.h"
#include "app/config/PlatformComponents.h"
#include "platform/components/StandInPlatform.h"
#include "platform/path/TestProcess.h"

using namespace platelist_test;
using Zorvan::Intelli::CTrafficBlackRedList;

namespace {

// Writes each vector of flags as a string of digits, so that {1, 1, 0} compares as "110" and a
// failure prints readably. Flags must be single digits.
std::vector<std::string> rows(const CTrafficBlackRedList::PositionTable& table) {
    std::vector<std::string> out;
    for (const auto& vector : table) {
        std::string row;
        for (uint32_t flag : vector) row += static_cast<char>('0' + flag);
        out.push_back(row);
    }
    return out;
}

// The argument is spliced in as JSON text, so it has to be a complete value, braces included.
Json::Value trustCar(const std::string& vague) {
    return parse(R"({"EnableRedList": true, "PlateVagueMatch": )" + vague + "}");
}

class PlateList_Lists : public PlateListTest {};

}  // namespace

// The expected rows fix the order as well as the content: the set flags start at the left, and the
// leftmost flag that can move right does so, as in 1100, 1010, 0110. Code that takes the first row
// of a table depends on this order.
TEST(PlateList_Combination, vectorsOfNFlagsWithMSet) {
    EXPECT_EQ(rows(CTrafficBlackRedList::getCombination(4, 2)),
              (std::vector<std::string>{"1100", "1010", "0110", "1001", "0101", "0011"}));
    EXPECT_EQ(rows(CTrafficBlackRedList::getCombination(3, 2)),
              (std::vector<std::string>{"110", "101", "011"}));
    EXPECT_EQ(rows(CTrafficBlackRedList::getCombination(3, 3)), (std::vector<std::string>{"111"}));
    // Choosing none is a valid choice and gives one vector of zeros, whereas asking for more flags
    // than there are positions gives no vector at all.
    EXPECT_EQ(rows(CTrafficBlackRedList::getCombination(3, 0)), (std::vector<std::string>{"000"}));
    EXPECT_TRUE(CTrafficBlackRedList::getCombination(3, 5).empty());
    EXPECT_EQ(CTrafficBlackRedList::getCombination(10, 8).size(), 45u);
    EXPECT_EQ(CTrafficBlackRedList::getCombination(16, 3).size(), 560u);
    // Tables a configuration could make without bound are refused.
    EXPECT_TRUE(CTrafficBlackRedList::getCombination(40, 20).empty());
    // One vector would be enough here, so the refusal shows that the length is bounded too, not
    // only the number of vectors.
    EXPECT_TRUE(CTrafficBlackRedList::getCombination(1000000, 0).empty());
    EXPECT_EQ(CTrafficBlackRedList::getCombination(13, 6).size(), 1716u);
    // Up to the bound of 4096 vectors a table is built whole; past it, refused.
    EXPECT_EQ(CTrafficBlackRedList::getCombination(14, 7).size(), 3432u);
    // 15 over 7 is 6435, past the bound, while 14 over 7 above is 3432 and fits.
    EXPECT_TRUE(CTrafficBlackRedList::getCombination(15, 7).empty());
}

TEST_F(PlateList_Lists, configurationsRegisterTheirDefaultsAndFollowChanges) {
    // lists() comes before the manager is fetched: it restarts the platform and constructs the
    // object whose defaults are read below.
    CTrafficBlackRedList& object = lists();
    std::shared_ptr<Zorvan::Intelli::IExtConfigMgr> manager =
        Zorvan::Intelli::Platform::configMgr();
    ASSERT_TRUE(manager);
    Json::Value value;
    ASSERT_TRUE(manager->getConfigValue("TrafficTrustCar", value));
    EXPECT_EQ(value["PlateMatchPattern"]["MinLength"].asInt(), 4);
    EXPECT_EQ(value["TimeSchedule"].size(), 7u);
    EXPECT_EQ(value["TimeSchedule"][6][0].asString(), "1 00:00:00-23:59:59");
    EXPECT_EQ(value["PlateVagueMatch"]["EqualWordMode"]["EqualWordArry"].size(), 5u);
    ASSERT_TRUE(manager->getConfigValue("TrafficNotAllowlistCar", value));
    EXPECT_EQ(value["Attachment"][1].asString(), "SnapPic");
    ASSERT_TRUE(manager->getConfigValue("TrafficSuspiciousCar", value));
    EXPECT_FALSE(value["EnableBlackList"].asBool());
    // The defaults are in effect: five equal-word pairs each way.
    EXPECT_EQ(object.redListSettings().equalWords.size(), 10u);
    EXPECT_EQ(object.objectNames().size(), 2u);

    // The check reports through result, where 0 means accepted. The mask looks at one bit only and
    // lets others be set; result is cleared before the second check so that the first cannot leak
    // into it.
    int result = 0;
    object.onVerifyTrafficTrustCar(parse(R"({"EnableRedList": "true"})"), result);
    EXPECT_EQ(result & 0x20, 0x20);
    result = 0;
    object.onVerifyTrafficSuspiciousCar(parse(R"({"EnableBlackList": false})"), result);
    EXPECT_EQ(result, 0);

    kv::platform::pushConfig("TrafficSuspiciousCar", parse(R"({"EnableBlackList": true})"));
    EXPECT_TRUE(object.blackListEnable());
    // The number 1 is not taken for true. The list was already enabled, so the value staying true
    // fits a refusal but would also fit a conversion; the string case for the red list below shows
    // a refusal that changes nothing.
    kv::platform::pushConfig("TrafficSuspiciousCar",
                             parse(R"({"EnableBlackList": 1})"));  // refused
    EXPECT_TRUE(object.blackListEnable());

    // Three of the four care words are "*", and only these count as positions: with MinLength 2
    // the table holds the 3 ways to choose 2 of 3. The second equal-word pair has an empty side
    // and is there to be skipped.
    const Json::Value pattern =
        parse(R"({"EnableRedList": true, "PlateMatchPattern": {"Enable": true, "MinLength": 2,
                  "CareWord": ["*", "A", "*", "*"], "MatchingRules": ["r1"]},
                  "PlateVagueMatch": {"EqualWordMode": {"EqualWordArry": [{"EqualSrcWord": "1", "EqualDstWord": "I"},
                                                                           {"EqualSrcWord": "2", "EqualDstWord": ""}]}}})");
    kv::platform::pushConfig("TrafficTrustCar", pattern);
    CTrafficBlackRedList::RedListSettings red = object.redListSettings();
    EXPECT_TRUE(red.redListEnable);
    EXPECT_TRUE(red.patternEnable);
    EXPECT_EQ(red.careWords, (std::vector<std::string>{"*", "A", "*", "*"}));
    EXPECT_EQ(rows(red.patternTable), (std::vector<std::string>{"110", "101", "011"}));
    // The pairs of a document are added to the earlier ones, each way; one with an empty word
    // adds none.
    ASSERT_EQ(red.equalWords.size(), 12u);
    // The size is asserted first because end() - 2 needs at least two pairs. One pair of the
    // document gives two entries, the word and its reverse, so 10 becomes 12.
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>(red.equalWords.end() - 2,
                                                                red.equalWords.end())),
              (std::vector<std::pair<std::string, std::string>>{{"1", "I"}, {"I", "1"}}));
    EXPECT_EQ(red.equalWords[0], (std::pair<std::string, std::string>{"0", "D"}))
        << "the defaults' pairs stay";
    // Only MinLength differs, yet the whole document is applied again, so its one usable pair is
    // added a second time and 12 becomes 14.
    Json::Value changed = pattern;
    changed["PlateMatchPattern"]["MinLength"] = 5;
    kv::platform::pushConfig("TrafficTrustCar", changed);
    red = object.redListSettings();
    EXPECT_TRUE(red.patternTable.empty());  // 5 of 3 care positions
    EXPECT_EQ(red.equalWords.size(), 14u);
    // The number of tables is kept because tables pile up as the pairs do; a repeated document
    // must add neither.
    const size_t tables = red.vagueTables.size();
    kv::platform::pushConfig("TrafficTrustCar",
                             changed);  // the same document again changes nothing
    EXPECT_EQ(object.redListSettings().equalWords.size(), 14u);
    EXPECT_EQ(object.redListSettings().vagueTables.size(), tables);

    // A text in place of the pattern's own flag does not refuse the document: it is applied with
    // the pattern switched off and its length and words cleared. A wrong type in EnableRedList,
    // further down, refuses the whole document.
    changed["PlateMatchPattern"]["Enable"] = "true";
    kv::platform::pushConfig("TrafficTrustCar", changed);
    red = object.redListSettings();
    EXPECT_FALSE(red.patternEnable);
    EXPECT_EQ(red.minLength, 0u);
    EXPECT_TRUE(red.careWords.empty());

    kv::platform::pushConfig("TrafficTrustCar", parse(R"({"EnableRedList": "no"})"));  // refused
    EXPECT_TRUE(object.redListSettings().redListEnable);
}

TEST_F(PlateList_Lists, vaguePositionTables) {
    CTrafficBlackRedList& object = lists();
    struct Case {
        const char* vague;
        size_t vectors;
        size_t length;
        const char* first;
    } cases[] = {
        {R"({"Enable": true, "ErrorWordMode": 2, "ProvErrorEnable": false})", 45, 10, "1111111100"},
        {R"({"Enable": true, "ErrorWordMode": 2, "ProvErrorEnable": true})", 36, 10, "1111111100"},
        {R"({"Enable": true, "ErrorWordMode": 12, "ProvErrorEnable": false})", 1, 10, "0000000000"},
        {R"({"Enable": true, "ErrorWordMode": 0})", 1, 10, "1111111111"},
    };
    // The cases run on one object and build on each other: the last one names no ProvErrorEnable
    // and relies on the false left by the one before it.
    for (const Case& c : cases) {
        const size_t before = object.redListSettings().vagueTables.size();
        kv::platform::pushConfig("TrafficTrustCar", trustCar(c.vague));
        CTrafficBlackRedList::RedListSettings red = object.redListSettings();
        // Each change adds its table after those of the changes before.
        ASSERT_EQ(red.vagueTables.size(), before + 1) << c.vague;
        // A set flag marks a position that must match. With 10 positions and 2 errors allowed, 8
        // are set, giving 45 vectors; with the first position fixed, 7 of the other 9 are chosen,
        // giving 36. More errors than positions, 12 here, leave one vector of zeros, and no errors
        // leave one of ones.
        const auto& table = red.vagueTables.back();
        ASSERT_EQ(table.size(), c.vectors) << c.vague;
        for (const auto& vector : table) {
            EXPECT_EQ(vector.size(), c.length) << c.vague;
            // With this setting on, the first position may not be among the errors, so its flag is
            // set in every vector.
            if (red.provErrorEnable) {
                EXPECT_EQ(vector[0], 1u);
            }
        }
        EXPECT_EQ(rows(table)[0], c.first) << c.vague;
    }
    CTrafficBlackRedList::RedListSettings red = object.redListSettings();
    EXPECT_EQ(red.vaguePositionCount, 10u);
    EXPECT_FALSE(red.provErrorEnable);  // a document without it keeps the earlier value

    // With vague match off the table has the care count's positions and the count of before.
    const auto vagueOff = [](const char* errorWords) {
        // Three "*" words give three care positions. The number of errors is passed as text so
        // that it can be spliced into the document.
        return parse(R"({"EnableRedList": true, "PlateMatchPattern": {"Enable": true,
                         "MinLength": 1, "CareWord": ["*", "*", "*"]},
                         "PlateVagueMatch": {"Enable": false, "ErrorWordMode": )" +
                     std::string(errorWords) + "}}");
    };
    // The error count is taken over as 7, but the position count stays at the 10 left by the last
    // case above. Choosing 10 of 3 positions gives an empty table.
    kv::platform::pushConfig("TrafficTrustCar", vagueOff("7"));
    red = object.redListSettings();
    EXPECT_EQ(red.errorWordCount, 7u);
    EXPECT_EQ(red.vaguePositionCount, 10u);
    EXPECT_TRUE(red.vagueTables.back().empty());  // 10 of 3 positions
    // Vague match is switched on once more only to bring the position count to 0, since 12 errors
    // exceed the 10 positions. The next document, with it off, then chooses 0 of 3 and gets the
    // single vector "000".
    kv::platform::pushConfig("TrafficTrustCar",
                             trustCar(R"({"Enable": true, "ErrorWordMode": 12})"));
    kv::platform::pushConfig("TrafficTrustCar", vagueOff("4"));
    red = object.redListSettings();
    EXPECT_EQ(red.vaguePositionCount, 0u);
    EXPECT_EQ(rows(red.vagueTables.back()), (std::vector<std::string>{"000"}));

    // A word mode that is there gives both its numbers; one that is not keeps the earlier ones.
    kv::platform::pushConfig("TrafficTrustCar",
                             trustCar(R"({"ReduceWordMode": {"ReduceAtHead": 2, "ReduceAtTail": 1},
                                          "AddWordMode": {"AddAtHead": 3, "AddAtTail": 4}})"));
    // The mode is present without its head number, so that becomes 0 instead of keeping the
    // earlier 2. AddWordMode is absent, and its 3 and 4 stay.
    kv::platform::pushConfig("TrafficTrustCar",
                             trustCar(R"({"ReduceWordMode": {"ReduceAtTail": 5}})"));
    red = object.redListSettings();
    EXPECT_EQ(red.reduceAtHead, 0u);
    EXPECT_EQ(red.reduceAtTail, 5u);
    EXPECT_EQ(red.addAtHead, 3u);
    EXPECT_EQ(red.addAtTail, 4u);
}

// The product decides whether the program has plate lists at all.
TEST_F(PlateList_Lists, productsWithAndWithoutPlateLists) {
    // No product item and an empty product definition: no lists are offered, and the program's
    // object is null.
    platform(Json::Value(Json::objectValue));
    EXPECT_FALSE(CTrafficBlackRedList::supportTrafficList());
    EXPECT_EQ(CTrafficBlackRedList::instance(), nullptr);
    // One plate list among the offered types is enough, even beside a type of another kind.
    platform(
        parse(R"({"Private": {"Traffic": {"DataBase": {"Type": ["Other", "TrafficRedList"]}}}})"));
    EXPECT_TRUE(CTrafficBlackRedList::supportTrafficList());
    // A gate product has plate lists without naming them in its product items. The null entry and
    // the numeric alias must be passed over for the search to reach "Gate".
    platform(Json::Value(Json::objectValue), Json::Value(),
             parse(R"({"MultiTraffic": [null, {"ClassAlias": 5}, {"ClassAlias": "Gate"}]})"));
    EXPECT_TRUE(CTrafficBlackRedList::supportTrafficList());
    // Having a MultiTraffic entry is not enough; its alias decides.
    platform(Json::Value(Json::objectValue), Json::Value(),
             parse(R"({"MultiTraffic": [{"ClassAlias": "Park"}]})"));
    EXPECT_FALSE(CTrafficBlackRedList::supportTrafficList());
}

TEST_F(PlateList_Lists, theProgramsObjectOffersTheServices) {
    // instance() hands out one object for the whole program, and TearDown() does not reset it, so
    // the case goes on only in a process of its own.
    if (!kv::test::inOwnProcess()) return;
    platform(
        bothLists(),
        parse(R"({"TrafficTrustCar": {"EnableRedList": true, "PlateMatchPattern": {"Enable": true,
                                      "MinLength": 1, "CareWord": ["*", "*"]}},
                                    "TrafficSuspiciousCar": {"EnableBlackList": "on"}})"));
    // The documents are in the scenario before the first call, because the object takes on the
    // current configurations when it is made.
    CTrafficBlackRedList* object = CTrafficBlackRedList::instance();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(CTrafficBlackRedList::instance(), object);
    // The current documents: the valid one is applied, the other is not.
    EXPECT_EQ(rows(object->redListSettings().patternTable), (std::vector<std::string>{"10", "01"}));
    // "on" is a text, not a boolean, so this document is refused and the enable stays at its
    // default, although the other document is applied.
    EXPECT_FALSE(object->blackListEnable());
    // Goes through the socket to show that making the object also registered its record services
    // with the relay.
    RelayClient client(socketPath());
    Json::Value answer =
        client.call("RecordFinder", "factory.create", parse(R"({"name": "TrafficBlackList"})"));
    EXPECT_TRUE(answer["result"].asBool());
}

TEST_F(PlateList_Lists, withoutTheRelayTheListsStillWork) {
    if (!kv::test::inOwnProcess()) return;
    // platform() has no way to name missing components, so the scenario is written by hand and the
    // components are started again in the same order: file, reset, start.
    Json::Value scenario = parse(R"({"missingComponents": ["IRPCServerRelay"]})");
    scenario["productDefinition"] = bothLists();
    writeFile("/scenario/platform.json", compact(scenario));
    kv::platform::resetStandInPlatform();
    initBCPClientComponentLibrary();
    CTrafficBlackRedList object;
    EXPECT_EQ(object.objectNames().size(), 2u);
    // The object is constructed without the relay, and records must still be taken directly
    // through the updater.
    uint32_t n = 0;
    EXPECT_TRUE(black().insert(parse(R"({"PlateNumber": "N1"})"), n));
}

// A current document the check refuses is not applied at the start; the default stays in effect.
TEST_F(PlateList_Lists, refusedCurrentDocumentsAreNotApplied) {
    platform(
        bothLists(),
        parse(R"({"TrafficTrustCar": {"EnableRedList": "on", "PlateMatchPattern": {"Enable": true,
                                           "MinLength": 1, "CareWord": ["*", "*"]}}})"));
    // lists() would put the default scenario in place of this one, so the object is made here,
    // after platform(), which clears m_lists.
    m_lists.reset(new CTrafficBlackRedList);
    CTrafficBlackRedList::RedListSettings red = m_lists->redListSettings();
    // The pattern in the document is valid; only EnableRedList has the wrong type. Words or a
    // table showing up here would mean that parts of a refused document had been applied.
    EXPECT_FALSE(red.patternEnable);
    EXPECT_TRUE(red.careWords.empty());
    EXPECT_TRUE(red.patternTable.empty());
}

// Each red-list change gives the care words and matching rules of its own document only, and a
// document without a pattern leaves none.
TEST_F(PlateList_Lists, aChangeReplacesTheWordsAndRules) {
    CTrafficBlackRedList& object = lists();
    kv::platform::pushConfig("TrafficTrustCar", parse(R"({"EnableRedList": true,
        "PlateMatchPattern": {"Enable": true, "MinLength": 1, "CareWord": ["*", "A"],
                              "MatchingRules": ["r1", "r2"]}})"));
    CTrafficBlackRedList::RedListSettings red = object.redListSettings();
    EXPECT_EQ(red.careWords, (std::vector<std::string>{"*", "A"}));
    EXPECT_EQ(red.matchingRules, (std::vector<std::string>{"r1", "r2"}));
    // Fewer words and rules than before, so leftovers such as "A" or "r2" would show. They are
    // taken over although the pattern is not enabled.
    kv::platform::pushConfig("TrafficTrustCar", parse(R"({"EnableRedList": true,
        "PlateMatchPattern": {"Enable": false, "MinLength": 0, "CareWord": ["B"],
                              "MatchingRules": ["r3"]}})"));
    red = object.redListSettings();
    EXPECT_EQ(red.careWords, (std::vector<std::string>{"B"}));
    EXPECT_EQ(red.matchingRules, (std::vector<std::string>{"r3"}));
    // No pattern at all clears both lists, unlike the equal-word pairs, which stay from one
    // document to the next.
    kv::platform::pushConfig("TrafficTrustCar", parse(R"({"EnableRedList": false})"));
    red = object.redListSettings();
    EXPECT_TRUE(red.careWords.empty());
    EXPECT_TRUE(red.matchingRules.empty());
    EXPECT_FALSE(red.redListEnable);
}

// The black list's enable: from the current document at the start and from every change after.
TEST_F(PlateList_Lists, blackListEnableFollowsItsDocument) {
    // Starts from true, which is not the default, so the first check shows that the current
    // document was read when the object was made.
    platform(bothLists(), parse(R"({"TrafficSuspiciousCar": {"EnableBlackList": true}})"));
    m_lists.reset(new CTrafficBlackRedList);
    EXPECT_TRUE(m_lists->blackListEnable());
    kv::platform::pushConfig("TrafficSuspiciousCar", parse(R"({"EnableBlackList": false})"));
    EXPECT_FALSE(m_lists->blackListEnable());
    // A further member beside the enable does not get the document refused.
    kv::platform::pushConfig("TrafficSuspiciousCar",
                             parse(R"({"EnableBlackList": true, "EventHandler": {}})"));
    EXPECT_TRUE(m_lists->blackListEnable());
}
