// Language changes on the configuration thread while snapshot threads format texts.
#include <atomic>
#include <set>
#include <thread>

#include "app/business/overlay/OSDManager.h"
#include "app/business/overlay/TrafficDefinitions.h"
#include "app/business/overlay/test/OverlayTestEnv.h"

using namespace Zorvan::Intelli;
using ovtest::OverlayTest;
using ovtest::parse;

namespace {

// Items that cache translated texts (limits, trigger sources, seats, attachments) and items
// that translate at each request.
const char* const kOrder = "%37%38%56|%69%70%72%73%108%183%116%12";

}  // namespace

TEST_F(OverlayTest, Language_changesWhileFormattingAreSafe) {
    COSDManager& m = manager();
    Json::Value config;
    config["OSD"]["OSDCustomizeSort"] = parse(R"([{"Element": []}])");
    config["OSD"]["OSDOrder"] = kOrder;
    config["OSD"]["Seperater"] = " ";
    m.updateOsdParm(config);
    const Json::Value data = parse(R"({"Class": "Traffic", "ViolationSnapSource": 1,
        "Vehicle": {"MainColor": [255, 0, 0, 0], "MainSeat": {"SafeBelt": "WithSafeBelt"}},
        "HumanBody": [{"UpClothes": 1}, {"UpClothes": 2}],
        "CommInfo": {"Seat": [{"Type": "Main", "Status": ["Calling"], "CallingType": "CallByEar"}]}})");

    std::set<std::string> english, chinese;
    auto format = [&]() {
        std::vector<std::string> pieces;
        auto event = std::make_shared<Json::Value>();
        (*event)["Data"] = data;
        m.getEventOSDStrVec(pieces, event, 0);
        std::string whole;
        for (const std::string& piece : pieces) whole += piece + "|";
        return whole + m.getOneOSDInfoByType(42, Json::Value(), data, Json::Value(), 0);
    };
    english.insert(format());
    setLanguage("SimpChinese");
    chinese.insert(format());
    setLanguage("English");
    ASSERT_NE(*english.begin(), *chinese.begin());

    std::atomic<bool> done(false);
    std::atomic<int> started(0);
    std::atomic<int> formatted(0);
    std::atomic<int> invalid(0);
    std::vector<std::thread> formatters;
    for (int t = 0; t < 2; ++t)
        formatters.emplace_back([&] {
            ++started;
            while (!done) {
                if (!ovtest::validUtf8(format())) ++invalid;
                ++formatted;
            }
        });
    while (started < 2) std::this_thread::yield();
    for (int i = 0; i < 40; ++i) setLanguage(i % 2 ? "English" : "SimpChinese");
    done = true;
    for (std::thread& f : formatters) f.join();
    EXPECT_GT(formatted.load(), 0);
    EXPECT_EQ(invalid.load(), 0);
    // Settled on English again: the cached texts are English ones.
    EXPECT_EQ(format(), *english.begin());
}

// The language walk puts each matching text through the language table; a second item that
// matches the same member translates the text the first one left.
TEST_F(OverlayTest, Language_walkTranslatesMatchingTextsInTurn) {
    setEnglish(parse(R"({"first": "second", "second": "third"})"));
    Json::Value doc =
        parse(R"({"Codes": [{"Desc": "&first", "Name": "&first"}], "Desc": "first"})");
    EXPECT_TRUE(translateJsonTexts(doc, {{"Desc", "", "", false}, {"es", "<", ">", true}}));
    EXPECT_EQ(doc["Codes"][0]["Desc"].asString(), "<third>");
    EXPECT_EQ(doc["Desc"].asString(), "<third>");
    EXPECT_EQ(doc["Codes"][0]["Name"].asString(), "&first");  // no item names it
}
