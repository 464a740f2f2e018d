// The overlay tests' camera: the stand-in platform with 34 video channels and the database
// components, started once per process with the language tables and the car index table; a
// fixture that gives each case a root of its own with the test language files, the traffic
// layout on every channel, the English language and no platform configuration of the items.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/path/TestRoot.h"

namespace Zorvan {
namespace Intelli {
class COSDManager;
}
}  // namespace Zorvan

namespace ovtest {

enum { kDeviceChannels = 34 };

Json::Value parse(const std::string& text);
void writeFile(const std::string& path, const std::string& text);

// The texts of the test language "English".
Json::Value englishTexts();

// The test language's list "<prefix>0|<prefix>1|...|<prefix><last>".
std::string listText(const std::string& prefix, int last);
// The UTF-8 of a GBK text through the C library's iconv.
std::string iconvGbkToUtf8(const std::string& gbk);
bool validUtf8(const std::string& text);

// Car index rows of the process table: logo 1, sub-brand 2, year 3 -> "Audi", "A4", "2019";
// logo 1, sub-brand 2, year 3 again -> "AudiSecond" (a later row); logo 7, 0, 0 -> "Peugeot", "",
// "".
void writeCarIndexFixture(const std::string& file);

// What fn printed on standard output (the log).
std::string captureLog(const std::function<void()>& fn);

// The colour code of an RGBA array given as a JSON text, as the items print it.
std::string colorCode(const char* rgba);

// One item on channel 0: its type, the data document as a JSON text and the text it gives.
struct ItemCase {
    int type;
    const char* data;
    std::string expected;
};

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The device's video channel count as the platform reads it again from this root's platform
    // file (kDeviceChannels unless a case changes it, and then sets it back).
    void deviceChannels(int channels);
    // Pushes a configuration as the platform does.
    void push(const std::string& name, const Json::Value& value);
    void setLanguage(const std::string& language);
    // Replaces the English file of this root by texts and takes it over.
    void setEnglish(const Json::Value& texts);
    // The layout flag of channel 0.
    void layout(int flag);
    Zorvan::Intelli::COSDManager& manager(int channel = 0);
    // The text of the item of type on channel 0.
    std::string text(int type, const Json::Value& data, const Json::Value& extra = Json::Value(),
                     uint32_t pictureKind = 0, const Json::Value& section = Json::Value());
    // The same on documents given as JSON texts.
    std::string textOf(int type, const std::string& dataJson, const std::string& extraJson = "{}",
                       uint32_t pictureKind = 0);
    // Each case's item text on its data document (no extra document, picture kind 0).
    void checkItems(const std::vector<ItemCase>& cases);
    // The product definition of this root (read again at once).
    void writeProductDefinition(const std::string& json);

    kv::test::ScopedCameraRoot m_root;
};

}  // namespace ovtest
