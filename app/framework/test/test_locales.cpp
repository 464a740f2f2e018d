#include "app/framework/Locales.h"

#include "app/config/AppDefinition.h"
#include "app/framework/test/FakeExtConfigMgr.h"
#include "platform/path/TestRoot.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using Zorvan::Manager::CLocales;

namespace {

const std::string kBom = "\xEF\xBB\xBF";

class LocalesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_fake = &kv::test::registerFakeExtConfigMgr();
        writeFile("app/pd/ProductDefinition", R"({"Languages":["English","SimpChinese","../x"]})");
        Zorvan::Intelli::CAppDefinition::destroyInstance();  // read this root's definition
        m_fake->preset("Language", Json::Value("English"));
    }
    void TearDown() override { Zorvan::Intelli::CAppDefinition::destroyInstance(); }

    void writeFile(const std::string& relative, const std::string& content) {
        const std::filesystem::path path = std::filesystem::path(m_root.path()) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    bool configure(const Json::Value& config = Json::Value()) {
        return CLocales::instance()->config(config);
    }

    kv::test::ScopedCameraRoot m_root;
    kv::test::FakeExtConfigMgr* m_fake = nullptr;
};

}  // namespace

TEST_F(LocalesTest, translatesKeysWithAndWithoutAmpersand) {
    writeFile("app/web/lang/English.txt",
              kBom + R"({"ivs.PlateColor":"Plate Color","ivs.CarColor":"Car Color"})");
    ASSERT_TRUE(configure());
    EXPECT_STREQ(CLocales::translate("ivs.PlateColor"), "Plate Color");
    EXPECT_STREQ(CLocales::translate("&ivs.PlateColor"), "Plate Color");
    EXPECT_STREQ(CLocales::translate("&ivs.Missing"), "&ivs.Missing");  // the key, "&" included
    EXPECT_STREQ(CLocales::loadString("ivs.PlateColor"), "Plate Color");
    EXPECT_STREQ(CLocales::loadString("&ivs.PlateColor"), "&ivs.PlateColor");  // no "&" rule
    // The copying forms (the overlay texts) answer the same.
    EXPECT_EQ(CLocales::translateText("&ivs.PlateColor"), "Plate Color");
    EXPECT_EQ(CLocales::loadText("ivs.PlateColor"), "Plate Color");
    EXPECT_EQ(CLocales::loadText("&ivs.PlateColor"), "&ivs.PlateColor");
    EXPECT_TRUE(CLocales::hasTranslation("&ivs.CarColor"));
    EXPECT_FALSE(CLocales::hasTranslation("w_carColor"));
    EXPECT_FALSE(CLocales::hasTranslation(""));
    EXPECT_FALSE(CLocales::hasTranslation(nullptr));
    EXPECT_STREQ(CLocales::preferKnownKey("w_carColor", "ivs.CarColor"), "ivs.CarColor");
    EXPECT_STREQ(CLocales::preferKnownKey("ivs.PlateColor", "ivs.CarColor"), "ivs.PlateColor");
}

TEST_F(LocalesTest, rejectsFilesWithoutByteOrderMarkOrValidJson) {
    writeFile("app/web/lang/English.txt", R"({"k":"v"})");
    configure();
    EXPECT_STREQ(CLocales::translate("k"), "k");
    EXPECT_FALSE(CLocales::instance()->SetLanguage("English"));
    for (const char* mark : {"\xEF\xBB\x20", "\xEF\x20\xBF", "\x20\xBB\xBF"}) {
        writeFile("app/web/lang/English.txt", mark + std::string(R"({"k":"v"})"));
        EXPECT_FALSE(CLocales::instance()->SetLanguage("English")) << mark;  // any byte wrong
        EXPECT_STREQ(CLocales::translate("k"), "k");
    }

    writeFile("app/web/lang/English.txt", kBom + R"({"k": )");
    EXPECT_TRUE(CLocales::instance()->SetLanguage("English"));  // parsed nothing: an empty table
    EXPECT_STREQ(CLocales::translate("k"), "k");
    writeFile("app/web/lang/English.txt",
              kBom + std::string(1001, '['));  // past the reader's depth
    EXPECT_TRUE(CLocales::instance()->SetLanguage("English"));
    EXPECT_STREQ(CLocales::translate("k"), "k");

    writeFile("app/web/lang/English.txt", kBom + R"(// comment
{"k":"v","n":5,"o":{"x":1}})");
    EXPECT_TRUE(CLocales::instance()->SetLanguage("English"));
    EXPECT_STREQ(CLocales::translate("k"), "v");
    EXPECT_STREQ(CLocales::translate("o"), "o");  // only strings are texts
}

TEST_F(LocalesTest, searchesDirectoriesInOrder) {
    writeFile("app/second/English.txt", kBom + R"({"k":"second"})");
    Json::Value config;
    config["StringDir"] = "./first;./second";
    ASSERT_TRUE(configure(config));
    EXPECT_STREQ(CLocales::translate("k"), "second");
    writeFile("app/first/English.txt", kBom + R"({"k":"first"})");
    EXPECT_TRUE(CLocales::instance()->SetLanguage("English"));
    EXPECT_STREQ(CLocales::translate("k"), "first");
    // No file anywhere: false and an empty table.
    EXPECT_FALSE(CLocales::instance()->SetLanguage("SimpChinese"));
    EXPECT_STREQ(CLocales::translate("k"), "k");
}

TEST_F(LocalesTest, followsLanguageChangesOfSupportedLanguagesOnly) {
    writeFile("app/web/lang/English.txt", kBom + R"({"k":"English"})");
    writeFile("app/web/lang/SimpChinese.txt", kBom + "{\"k\":\"\xE4\xB8\xAD\xE6\x96\x87\"}");
    // A configured language the definition supports is kept, though it is not the first one.
    m_fake->preset("Language", Json::Value("SimpChinese"));
    ASSERT_TRUE(configure());
    EXPECT_STREQ(CLocales::translate("k"), "\xE4\xB8\xAD\xE6\x96\x87");
    m_fake->preset("Language", Json::Value("English"));
    ASSERT_TRUE(configure());
    EXPECT_STREQ(CLocales::translate("k"), "English");
    EXPECT_GE(m_fake->attachedCount("Language"), 1u);
    EXPECT_GE(m_fake->attachedCount("Country"), 1u);
    m_fake->change("Language", Json::Value("SimpChinese"));
    EXPECT_STREQ(CLocales::translate("k"), "\xE4\xB8\xAD\xE6\x96\x87");
    m_fake->change("Language", Json::Value("French"));  // refused: the table stays
    EXPECT_STREQ(CLocales::translate("k"), "\xE4\xB8\xAD\xE6\x96\x87");
    m_fake->change("Language", Json::Value(5));
    m_fake->deliver("Language", nullptr);
    m_fake->change("Language", Json::Value());
    EXPECT_STREQ(CLocales::translate("k"), "\xE4\xB8\xAD\xE6\x96\x87");
    m_fake->change("Country", Json::Value("CN"));
    m_fake->deliver("Country", nullptr);
    // Listed in the definition but not a plain file name: never becomes a path (the file is
    // where the name would lead from the language directory).
    writeFile("app/web/x.txt", kBom + R"({"k":"escaped"})");
    EXPECT_FALSE(CLocales::instance()->SetLanguage("../x"));
    EXPECT_STREQ(CLocales::translate("k"), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_FALSE(CLocales::instance()->SetLanguage(nullptr));
}

// A language the definition lacks does not end the program: the first supported one serves.
TEST_F(LocalesTest, unsupportedLanguageFallsBackToDefault) {
    writeFile("app/web/lang/English.txt", kBom + R"({"k":"English"})");
    m_fake->preset("Language", Json::Value("Klingon"));
    ASSERT_TRUE(configure());
    EXPECT_STREQ(CLocales::translate("k"), "English");

    m_fake->forget("Language");
    ASSERT_TRUE(configure());
    EXPECT_STREQ(CLocales::translate("k"), "English");

    writeFile("app/pd/ProductDefinition", R"({"Languages":[]})");
    Zorvan::Intelli::CAppDefinition::destroyInstance();
    m_fake->preset("Language", Json::Value("English"));
    ASSERT_TRUE(configure());  // nothing to fall back to: logged, and the program goes on
    EXPECT_FALSE(CLocales::instance()->SetLanguage("English"));

    // A list that is no list (a single text) supports nothing and offers no fallback.
    writeFile("app/pd/ProductDefinition", R"({"Languages":"English"})");
    Zorvan::Intelli::CAppDefinition::destroyInstance();
    ASSERT_TRUE(configure());
    EXPECT_FALSE(CLocales::instance()->SetLanguage("English"));
}

// A string directory too long for a path is refused with a log line; the default directory serves.
TEST_F(LocalesTest, tooLongStringDirFallsBackToDefault) {
    writeFile("app/web/lang/English.txt", kBom + R"({"k":"default"})");
    Json::Value config;
    config["StringDir"] = "./" + std::string(400, 'd');
    ASSERT_TRUE(configure(config));
    EXPECT_STREQ(CLocales::translate("k"), "default");

    // Fits alone, but not with the language file name appended: skipped, the next one serves.
    config["StringDir"] = "./" + std::string(250, 'd') + ";./web/lang";
    ASSERT_TRUE(configure(config));
    EXPECT_STREQ(CLocales::translate("k"), "default");
}
