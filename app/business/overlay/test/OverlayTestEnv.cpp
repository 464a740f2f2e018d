/*
 * Builds the overlay tests' camera on disk and gives the fixture through which the test cases ask
 * for item texts. An environment object registered during static initialization writes a process
 * root, then starts the platform, the database components and the singletons that read its files.
 * OverlayTest::SetUp writes the same set of files into a root of the case's own and clears the
 * state that outlives a case: layout flags, pushed configurations and the language. Item checks
 * run through text() to the manager of channel 0. Files must be written before the push or reset
 * that makes the code read them, so the helpers here do both in that order.
 */
#include "app/business/overlay/test/OverlayTestEnv.h"

#include <iconv.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/business/overlay/CarIndexInfoDataBase.h"
#include "app/business/overlay/OSDBase.h"
#include "app/business/overlay/OSDManager.h"
#include "app/config/AppDefinition.h"
#include "app/database/CompatDataBase.h"
#include "app/framework/Locales.h"
#include "app/rules/ColorTable.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"
#include "platform/path/CameraPath.h"

using Zorvan::Intelli::COSDBase;
using Zorvan::Intelli::COSDManager;

namespace ovtest {

namespace {

// UTF-8 byte order mark. writeLanguage puts it ahead of the JSON, so the language files begin with
// three bytes that are not JSON.
const std::string kBom = "\xEF\xBB\xBF";

}  // namespace

// The test language: short words, lists that number their fields.
Json::Value englishTexts() {
    // List entries carry their own index, so an expected text shows which entry an item picked:
    // direction 3 gives "dir3".
    Json::Value t(Json::objectValue);
    t["traffic_title.unknown"] = "unknown";
    // Three nearly equal keys have different spellings, so a test can tell which one an item
    // reads; the call type item, for one, shows "n.a.".
    t["Unknown"] = "N/A";
    t["Unknow"] = "n/a";
    t["com.Unknow"] = "n.a.";
    t["Glasses_Y"] = "Yes";
    t["Glasses_N"] = "No";
    t["traffic_title.clothes"] = listText("clothes", 9);
    t["traffic_title.gender"] = "g0|male|female";
    t["traffic_title.NoneOrHave"] = "unsure|none|have";
    t["traffic_title.age"] = listText("age", 5);
    t["traffic_title.HairStyle"] = listText("hair", 5);
    t["traffic_title.Expression"] = listText("expr", 5);
    t["traffic_title.Glass"] = listText("glass", 5);
    t["traffic_title.SkinColor"] = listText("skin", 5);
    t["traffic_title.plate_color_type"] = listText("pc", 29);
    t["traffic_title.car_color"] = listText("cc", 29);
    // The last index is inclusive: 216 makes 217 entries, numbered from 0.
    t["traffic_title.vehicle_type"] = listText("vt", 216);
    t["traffic_title.plate_sign"] = listText("ps", 10037);
    t["traffic_title.direction_type"] = listText("dir", 8);
    t["traffic_title.junction_dir_type"] = "obverse|reverse";
    t["traffic_title.trigger_source_type"] = listText("src", 6);
    t["traffic_title.week_time"] = "Sun|Mon|Tue|Wed|Thu|Fri|Sat";
    t["traffic_title.timeUint"] = "Y|M|D";
    t["conf_tim.weekday"] = "Sunday|Monday|Tuesday|Wednesday|Thursday|Friday|Saturday";
    t["traffic_title.lightColor"] = "light";
    t["traffic_title.deepColor"] = "deep";
    t["traffic_title.limit_none"] = "nolimit";
    // The blanks belong to the texts. With " s" below, a value of 12.5 becomes "red 12.5 s".
    t["traffic_title.red_light_persist"] = "red ";
    t["w_Second"] = " s";
    t["traffic_title.radarHead"] = "head";
    t["traffic_title.radarTail"] = "tail";
    t["traffic_title.radarBoth"] = "both";
    t["traffic_title.ignore"] = "ignore";
    t["traffic_title.no_car_length"] = "nolength";
    t["traffic_title.Have"] = "Have";
    t["ivs.UpperBodyColor"] = "Upper";
    t["ivs.Hat"] = "Hat";
    t["Gender"] = "Gender";
    t["Male"] = "M";
    t["Female"] = "F";
    t["Age"] = "Age";
    t["com.Hour"] = "h";
    t["com.Minute"] = "m";
    t["com.Second"] = "s";
    t["com.Place"] = "Place";
    t["com.Time"] = "Time";
    t["itc.CarColor"] = "CarColor";
    t["itc.PlateNo"] = "Plate";
    t["ivs.SafetyBelt"] = "Belt";
    t["trafficOSDMainSeat"] = "Driver";
    t["ivs.CoSeat"] = "CoDriver";
    t["traffic_title.safeBeltYes"] = "belted";
    t["com.No"] = "no";
    t["com.Yes"] = "yes";
    t["Light-duty"] = "small";
    t["Oversize"] = "large";
    return t;
}

namespace {

// The same keys in Chinese (multi-byte texts), where a cut can split a character.
Json::Value chineseTexts() {
    // Starts from the English table, so a key that is not replaced below keeps its English text.
    Json::Value t = englishTexts();
    const std::string han = "\xE7\x94\xB7";  // one three-byte character
    // Each entry is two three-byte characters and its number, so list(2) has three entries of
    // seven bytes. A cut after byte 1, 2, 4 or 5 of an entry splits a character.
    auto list = [&](int last) {
        std::string text;
        for (int i = 0; i <= last; ++i) text += (i ? "|" : "") + han + han + std::to_string(i);
        return text;
    };
    // These lists all run to index 29, even where the English one is shorter: direction 9 is past
    // the end in English but has an entry here.
    for (const char* key :
         {"traffic_title.clothes", "traffic_title.age", "traffic_title.HairStyle",
          "traffic_title.Expression", "traffic_title.Glass", "traffic_title.SkinColor",
          "traffic_title.plate_color_type", "traffic_title.car_color",
          "traffic_title.direction_type", "traffic_title.trigger_source_type"})
        t[key] = list(29);
    t["traffic_title.gender"] = list(2);
    t["traffic_title.NoneOrHave"] = list(2);
    t["traffic_title.vehicle_type"] = list(216);
    t["traffic_title.unknown"] = "\xE6\x9C\xAA\xE7\x9F\xA5";
    t["Unknown"] = "\xE6\x9C\xAA\xE7\x9F\xA5";
    t["conf_tim.weekday"] = list(6);
    return t;
}

// Replaces the whole file. setEnglish pushes the language after this call so that the new texts
// are taken over.
void writeLanguage(const std::string& root, const std::string& name, const Json::Value& texts) {
    writeFile(root + "/app/web/lang/" + name + ".txt", kBom + Json::FastWriter().write(texts));
}

// The name in the file is the same one that is passed to initIntelliAppDevInfo.
void writePlatformFile(const std::string& root, int channels) {
    writeFile(root + "/scenario/platform.json",
              "{\"appName\": \"Kestravo\", \"videoChannels\": " + std::to_string(channels) + "}");
}

// Serves both the process root and the root of each case. The product definition names exactly the
// two languages whose files are written here.
void writeCamera(const std::string& root) {
    writePlatformFile(root, kDeviceChannels);
    writeFile(root + "/app/pd/ProductDefinition", R"({"Languages": ["English", "SimpChinese"]})");
    writeLanguage(root, "English", englishTexts());
    writeLanguage(root, "SimpChinese", chineseTexts());
}

// The platform, the language tables and the car index table, made once per process in a root
// of their own that lives as long as the process.
class OverlayEnvironment : public ::testing::Environment {
public:
    // The order matters: the root comes first, its files next, and then the components that read
    // them.
    void SetUp() override {
        m_root = std::make_unique<kv::test::ScopedCameraRoot>();
        writeCamera(m_root->path());
        // Must come before the first CCarIndexInfoDataBase::instance() below: a table made without
        // its file does not open one that appears later.
        writeCarIndexFixture(kv::cameraPath("./data/carIndexInfo_db"));
        initBCPClientComponentLibrary();
        initIntelliAppDevInfo("Kestravo");
        Zorvan::Database::registerCompatDatabaseComponents();
        Zorvan::Manager::CLocales::instance()->config(Json::Value());
        Zorvan::Intelli::CCarIndexInfoDataBase::instance();
        // Drops the product definition object, so that the next use makes one from the root in
        // force then.
        Zorvan::Intelli::CAppDefinition::destroyInstance();
    }
    void TearDown() override { m_root.reset(); }

private:
    // A pointer, because this object is constructed during static initialization while the root is
    // to be made in SetUp.
    std::unique_ptr<kv::test::ScopedCameraRoot> m_root;
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new OverlayEnvironment);

}  // namespace

// Takes the expected code from RGB2Color itself and prints it in decimal, so the tests hold no
// colour numbers of their own.
std::string colorCode(const char* rgba) {
    return std::to_string(Zorvan::Intelli::RGB2Color(parse(rgba)));
}

// Text that does not parse raises no failure here; it shows in the check that uses the value.
Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// Creates missing directories and replaces an existing file. Binary mode keeps the bytes as given,
// and the temporary stream closes at the end of its statement, so the file is complete on return.
void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// listText("g", 2) gives "g0|g1|g2"; a negative last gives an empty text.
std::string listText(const std::string& prefix, int last) {
    std::string text;
    for (int i = 0; i <= last; ++i) text += (i ? "|" : "") + prefix + std::to_string(i);
    return text;
}

// Returns an empty text when the converter can't be opened or the input is not valid GBK, so a
// caller comparing names should also expect a non-empty result.
std::string iconvGbkToUtf8(const std::string& gbk) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    std::string in = gbk;
    // A two-byte GBK character takes at most three UTF-8 bytes and an ASCII byte stays one, so
    // three times the input size leaves room to spare.
    std::string out(gbk.size() * 3 + 4, '\0');
    char* inPtr = &in[0];
    char* outPtr = &out[0];
    size_t inLeft = in.size();
    size_t outLeft = out.size();
    // iconv moves the pointers and lowers the counts as it goes. The descriptor is closed before
    // the result is tested, so both ways out release it.
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1)) return std::string();
    // What is left of the output room is cut off; the rest is the converted text.
    out.resize(out.size() - outLeft);
    return out;
}

// Checks the byte pattern: a lead byte sets the length and the bytes after it must have the form
// 10xxxxxx. It finds a text cut inside a character.
bool validUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the length: 0xE7 >> 4 is 14, so three bytes. A
        // continuation byte in this place matches no row and gives 0.
        const size_t length = c < 0x80         ? 1
                              : (c >> 5) == 6  ? 2
                              : (c >> 4) == 14 ? 3
                              : (c >> 3) == 30 ? 4
                                               : 0;
        // Tested before the inner loop, which would otherwise read past the end when the last
        // character is incomplete.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// Needs a file that does not hold the table yet, since CREATE TABLE fails on an existing one. A
// failed open records a fatal failure and leaves this function, but the calling test goes on.
void writeCarIndexFixture(const std::string& file) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The first two rows share the numbers 1, 2, 3 and differ in their names, which shows the row
    // a lookup prefers. The third has zeros and empty names as real values.
    const char* sql =
        "CREATE TABLE carIndexInfo (Id integer primary key autoincrement, CarLogoName varchar,"
        " CarLogoIndex integer, SubBrandName varchar, SubBrand integer, BrandYearName varchar,"
        " BrandYear integer, VehicleTypeName varchar, VehicleType integer);"
        "INSERT INTO carIndexInfo (CarLogoName, CarLogoIndex, SubBrandName, SubBrand,"
        " BrandYearName, BrandYear, VehicleTypeName, VehicleType) VALUES"
        " ('Audi', 1, 'A4', 2, '2019', 3, 'Car', 4),"
        " ('AudiSecond', 1, 'A4b', 2, '2019b', 3, 'Car', 4),"
        " ('Peugeot', 7, '', 0, '', 0, '', 0);";
    char* error = nullptr;
    // EXPECT and not ASSERT, so that the message is freed and the database closed after a failure
    // too.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Captures can't be nested, so fn must not call captureLog. A check that fails inside fn still
// counts, but its message lands in the returned text.
std::string captureLog(const std::function<void()>& fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

void OverlayTest::SetUp() {
    writeCamera(m_root.path());
    // The layout flags are process state, so a flag set by an earlier case would carry over.
    // Channels 0 and 1 are the ones the items are asked on.
    for (unsigned channel = 0; channel < 2; ++channel) COSDBase::setChannelFlag(channel, 0);
    // Null values clear what an earlier case pushed under these names.
    for (const char* name :
         {"PtzPreset", "ChannelTitle", "General", "Radar", "TrafficViolationCode"})
        push(name, Json::Value());
    // Comes after writeCamera, so the language is taken from this case's files.
    setLanguage("English");
}

void OverlayTest::TearDown() {
    Zorvan::Intelli::CAppDefinition::destroyInstance();
}

void OverlayTest::deviceChannels(int channels) {
    // The new file is read only after the reset and the second start, so the three steps keep this
    // order.
    writePlatformFile(m_root.path(), channels);
    kv::platform::resetStandInPlatform();
    initIntelliAppDevInfo("Kestravo");
}

void OverlayTest::push(const std::string& name, const Json::Value& value) {
    kv::platform::pushConfig(name, value);
}

void OverlayTest::setLanguage(const std::string& language) {
    push("Language", Json::Value(language));
}

// The change stays in this case's root; the next case writes the standard texts again in SetUp.
void OverlayTest::setEnglish(const Json::Value& texts) {
    writeLanguage(m_root.path(), "English", texts);
    setLanguage("English");
}

void OverlayTest::layout(int flag) {
    COSDBase::setChannelFlag(0, flag);
}

COSDManager& OverlayTest::manager(int channel) {
    COSDManager* m = COSDManager::instance(channel);
    if (m == nullptr) ADD_FAILURE() << "no overlay manager for channel " << channel;
    return *m;
}

// section is last here but second in the manager's call.
std::string OverlayTest::text(int type, const Json::Value& data, const Json::Value& extra,
                              uint32_t pictureKind, const Json::Value& section) {
    return manager().getOneOSDInfoByType(type, section, data, extra, pictureKind);
}

std::string OverlayTest::textOf(int type, const std::string& dataJson, const std::string& extraJson,
                                uint32_t pictureKind) {
    return text(type, parse(dataJson), parse(extraJson), pictureKind);
}

// Each case is checked even after one fails, and the message names its type and document.
void OverlayTest::checkItems(const std::vector<ItemCase>& cases) {
    for (const ItemCase& c : cases)
        EXPECT_EQ(textOf(c.type, c.data), c.expected) << c.type << " " << c.data;
}

void OverlayTest::writeProductDefinition(const std::string& json) {
    writeFile(m_root.path() + "/app/pd/ProductDefinition", json);
    Zorvan::Intelli::CAppDefinition::destroyInstance();
}

}  // namespace ovtest
