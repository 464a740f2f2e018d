#include "app/config/CountryInfo.h"
#include "app/config/PictureFiles.h"
#include "app/config/TimeSections.h"
#include "app/config/test/FakePlatform.h"
#include "platform/path/TestRoot.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <set>

using namespace Zorvan::Intelli;

TEST(Config_TimeSections, textForms) {
    std::string week;
    getDefaultTimeSections(week);
    EXPECT_EQ(week.size(), 840u);

    // A week holds 42 sections: a longer text and a larger buffer read no more.
    TimeSectionItem more[43] = {};
    more[42].enable = 7;
    textToTimeSections((week + "1 01:02:03-04:05:06#").c_str(), more, 43);
    EXPECT_EQ(more[42].enable, 7);
    EXPECT_EQ(more[42].beginHour, 0);

    TimeSectionItem sections[42];
    textToTimeSections(week.c_str(), sections, 42);
    for (int i = 0; i < 42; ++i) {
        EXPECT_EQ(sections[i].enable, i % 6 == 0 ? 1 : 0) << i;
        EXPECT_EQ(sections[i].endHour, 23);
        EXPECT_EQ(sections[i].endMinute, 59);
        EXPECT_EQ(sections[i].endSecond, 59);
        EXPECT_EQ(sections[i].beginHour, 0);
    }

    struct Case {
        int count;
        size_t length;
    } cases[] = {{42, 840}, {0, 840}, {6, 840 + 6 * 20}, {43, 840 + 43 * 20}};
    TimeSectionItem item = {1, 8, 5, 0, 17, 30, 9};
    TimeSectionItem many[43];
    for (TimeSectionItem& s : many) s = item;
    for (const Case& c : cases) {
        std::string text;
        timeSectionsToText(many, c.count, text);
        EXPECT_EQ(text.size(), c.length) << c.count;
    }
    std::string one;
    timeSectionsToText(&item, 1, one);
    EXPECT_EQ(one.substr(840), "1 08:05:00-17:30:09#");
    TimeSectionItem back[2] = {};
    textToTimeSections(one.c_str() + 840, back, 2);
    EXPECT_EQ(back[0].beginMinute, 5);
    EXPECT_EQ(back[0].endSecond, 9);
    EXPECT_EQ(back[1].enable, 0);  // only one section in the text
}

TEST(Config_TimeSections, terminatedText) {
    EXPECT_TRUE(isTextTerminated("ab", 3));
    EXPECT_FALSE(isTextTerminated("ab", 2));
    EXPECT_FALSE(isTextTerminated("", 4));
    EXPECT_FALSE(isTextTerminated(nullptr, 4));
}

TEST(Config_PictureFiles, writeDeleteAndRemove) {
    kv::test::ScopedCameraRoot root;
    const std::string base = root.path() + "/pics/";
    std::filesystem::create_directories(base);
    const char data[] = "\xFF\xD8jpeg";
    std::string first, second;
    ASSERT_TRUE(writeJPG(data, sizeof(data), "face", first, base.c_str()));
    ASSERT_TRUE(writeJPG(data, sizeof(data), "face", second, base.c_str()));
    EXPECT_EQ(first.rfind(base + "face/", 0), 0u);
    EXPECT_EQ(first.size(), base.size() + 5 + 7 + 4);
    EXPECT_EQ(std::filesystem::file_size(first), sizeof(data));
    EXPECT_FALSE(writeJPG(data, sizeof(data), "face", first, nullptr));
    EXPECT_EQ(makeJpgPath("x", nullptr), "");
    // Pictures stored one right after the other (within one millisecond) never share a name.
    std::set<std::string> names{first, second};
    for (int i = 0; i < 8; ++i) {
        std::string path;
        ASSERT_TRUE(writeJPG(data, sizeof(data), "burst", path, base.c_str()));
        EXPECT_TRUE(names.insert(path).second) << path;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base + "burst"),
                            std::filesystem::directory_iterator()),
              8);

    // A picture that cannot be written whole (a full card, here a file size limit) is not
    // answered as stored and leaves no file.
    rlimit before{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &before));
    void (*const sigxfsz)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    std::string cut;
    const bool stored = writeJPG(data, sizeof(data), "full", cut, base.c_str());
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, sigxfsz);
    EXPECT_FALSE(stored);
    EXPECT_FALSE(std::filesystem::exists(cut)) << cut;

    EXPECT_TRUE(deletePic((base + "missing.jpg").c_str()));
    EXPECT_TRUE(deletePic(first.c_str()));
    EXPECT_FALSE(std::filesystem::exists(first));

    EXPECT_EQ(removeDir((base + "face").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(base + "face"));
    EXPECT_EQ(removeDir((base + "face").c_str()), 0);  // gone already
}

TEST(Config_PictureFiles, namesFailuresAndDirectoryRemoval) {
    kv::test::ScopedCameraRoot root;
    const std::string base = root.path() + "/pics/";
    std::filesystem::create_directories(base);
    const char data[] = "\xFF\xD8jpeg";

    // Names are 7 characters of the picture alphabet and ".jpg"; the whole alphabet is drawn on.
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-@~";
    bool beyondCapitals = false;
    for (int i = 0; i < 12; ++i) {
        std::string path;
        ASSERT_TRUE(writeJPG(data, sizeof(data), "names", path, base.c_str()));
        const std::string name = path.substr(base.size() + 6);
        ASSERT_EQ(name.size(), 11u) << path;
        EXPECT_EQ(name.substr(7), ".jpg");
        for (char c : name.substr(0, 7)) {
            EXPECT_NE(alphabet.find(c), std::string::npos) << name;
            beyondCapitals = beyondCapitals || c < 'A' || c > 'Z';
        }
    }
    EXPECT_TRUE(beyondCapitals);

    // Only one directory level is made: a picture whose directory cannot be made is not stored.
    std::string lost;
    EXPECT_FALSE(writeJPG(data, sizeof(data), "deep/er", lost, base.c_str()));
    EXPECT_EQ(lost.rfind(base + "deep/er/", 0), 0u) << lost;
    EXPECT_FALSE(std::filesystem::exists(base + "deep"));

    // A plain file handed to the directory removal goes as a file.
    const std::string single = base + "single.jpg";
    std::ofstream(single) << "x";
    EXPECT_EQ(removeDir(single.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(single));

    // Sub-directories are not descended into: the files go, the directories that hold one stay.
    std::filesystem::create_directories(base + "album/inner");
    std::ofstream(base + "album/a.jpg") << "a";
    std::ofstream(base + "album/inner/b.jpg") << "b";
    EXPECT_EQ(removeDir((base + "album").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(base + "album/a.jpg"));
    EXPECT_TRUE(std::filesystem::exists(base + "album/inner/b.jpg"));

    // A removal that fails is answered as failed (a directory that still holds files).
    EXPECT_FALSE(deletePic((base + "album").c_str()));
    EXPECT_TRUE(std::filesystem::exists(base + "album/inner"));
}

TEST(Config_CountryInfo, checksTheCountryList) {
    kv::test::ScopedCameraRoot root;
    EXPECT_FALSE(isCountryValid("France"));  // no list yet
    std::filesystem::create_directories(root.path() + "/app/data/Nation2Language");
    std::ofstream(root.path() + "/app/data/Nation2Language/countryList")
        << R"({"FR": ["France", "fr"], "DE": ["Germany"], "bad": 5})";
    EXPECT_TRUE(isCountryValid("France"));
    EXPECT_TRUE(isCountryValid("Germany"));
    EXPECT_FALSE(isCountryValid("fr"));
    EXPECT_FALSE(isCountryValid("Spain"));
    EXPECT_EQ(getCountry(), "");  // no configuration component

    auto manager = std::make_shared<configtest::FakeConfigMgr>();
    configtest::provide<IExtConfigMgr>(manager);
    EXPECT_EQ(getCountry(), "");  // the component has no "Country"
    manager->configs["Country"] = configtest::parse(R"({"Country": "France"})");
    EXPECT_EQ(getCountry(), "France");
    configtest::provide<IExtConfigMgr>(nullptr);
}
