// The algorithm output printers: registration by output type and service type, the lookup and
// its cache, the print entry's error objects and the built-in printers over their records. The
// registry and cache live for the process, so every case looks up output names of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/ids/host/AlgOut.h"
#include "plugins/ids/host/test/HostTest.h"
#include "shared/vds/zvivs_vds_api.h"

namespace {

std::atomic<int> g_name{0};
// An output name no earlier lookup has seen: "<unique>.<type>".
std::string Fresh(const std::string& type) {
    return "n" + std::to_string(g_name++) + ".alg." + type;
}

std::string Print(const std::string& name, const void* record) {
    std::string text = name;
    EXPECT_TRUE(zvai::AlgOutStructToString(text, record));
    return text;
}

bool printSeven(std::string& t, const void*) {
    t = R"({"printer": 7})";
    return true;
}
bool printAny(std::string& t, const void*) {
    t = R"({"printer": "any"})";
    return true;
}
bool printZero(std::string& t, const void*) {
    t = R"({"printer": 0})";
    return true;
}
bool printText(std::string& t, const void*) {
    t = "{\"b\": 2, \"a\": [1, 2], \"c\": \"\xC3\xBC\"}";
    return true;
}

// A classification record: objects at 8, count at 16, service type at 20.
struct OcRecord {
    uint8_t bytes[128] = {};
    uint8_t objects[2][128] = {};
    OcRecord(int32_t service, int32_t count) {
        const void* p = objects;
        std::memcpy(bytes + 8, &p, sizeof p);
        std::memcpy(bytes + 16, &count, 4);
        std::memcpy(bytes + 20, &service, 4);
        const int16_t rect[4] = {1, 2, 30, 40};
        const int32_t attrs = 3;
        std::memcpy(objects[0] + 8, rect, sizeof rect);
        std::memcpy(objects[0] + 32, &attrs, 4);
        const int16_t second[4] = {5, 6, 7, 8};  // read only when the count says two
        const int32_t second_attrs = 9;
        std::memcpy(objects[1] + 8, second, sizeof second);
        std::memcpy(objects[1] + 32, &second_attrs, 4);
    }
};

class Host_AlgOut : public hosttest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_TRUE(zvai::RegisterDefaultAlgOutStrFunc().ok());
    }
};

TEST_F(Host_AlgOut, serviceTypesChooseThePrinterAndTheFirstLookupFixesIt) {
    zvai::RegisterAlgOutStrFunc("oc_out", 7, &printSeven);
    OcRecord seven(7, 0), other(3, 0);
    // The last part after the dots names the type.
    EXPECT_EQ(R"({"printer":7})", Print(Fresh("oc_out"), &seven.bytes));
    // Another service type takes the printer for any service type, here the built-in one.
    EXPECT_EQ(R"({"obj_num":0,"service_type":3})", Print(Fresh("oc_out"), &other.bytes));
    // A name keeps what its first record chose.
    const std::string name = Fresh("oc_out");
    EXPECT_EQ(R"({"printer":7})", Print(name, &seven.bytes));
    EXPECT_EQ(R"({"printer":7})", Print(name, &other.bytes));
    // A name without dots is its own type.
    std::string bare = "oc_out";
    zvai::AlgOutStructToString(bare, &seven.bytes);
    EXPECT_NE(std::string::npos, bare.find("printer"));
    zvai::RegisterDefaultAlgOutStrFunc();
    zvai::RegisterAlgOutStrFunc("oc_out", 7, nullptr);  // takes the service-7 printer away
}

TEST_F(Host_AlgOut, aLookupBeforeTheRegistrationStaysWithoutPrinter) {
    const std::string type = "late" + std::to_string(g_name++) + "_out";
    const std::string name = "a." + type;
    int record = 0;
    EXPECT_EQ(R"({"error":"UnSupportedStructToString"})", Print(name, &record));
    zvai::RegisterAlgOutStrFunc(type, -1, &printAny);
    EXPECT_EQ(R"({"error":"UnSupportedStructToString"})", Print(name, &record));
    EXPECT_EQ(R"({"printer":"any"})", Print("b." + type, &record));
}

TEST_F(Host_AlgOut,
       businessRegistrationChecksNameAndPrinterAndKeepsServiceTypesWhereRecordsHaveThem) {
    EXPECT_FALSE(zvai::AlgOutRegFunc("nosuch_out", 0, &printAny));
    EXPECT_TRUE(m_log->Contains("nosuch_out is invalid out name"));
    EXPECT_FALSE(zvai::AlgOutRegFunc("od_out", 0, nullptr));
    EXPECT_TRUE(m_log->Contains("od_out print func is nullptr"));
    // "oc_out" carries a service type: filed under 7, found for records of 7 only.
    ASSERT_TRUE(zvai::AlgOutRegFunc("oc_out", 7, &printSeven));
    OcRecord seven(7, 0), zero(0, 0);
    EXPECT_EQ(R"({"printer":7})", Print(Fresh("oc_out"), &seven.bytes));
    EXPECT_NE(std::string::npos, Print(Fresh("oc_out"), &zero.bytes).find("obj_num"));
    zvai::RegisterAlgOutStrFunc("oc_out", 7, nullptr);
    // "frame" and "detect_result" carry none: filed under 0, which every lookup of them uses
    // before the printer for any service type.
    ASSERT_TRUE(zvai::AlgOutRegFunc("frame", 7, &printZero));
    zvivs_pic_v2_t pic{};
    EXPECT_EQ(R"({"printer":0})", Print(Fresh("frame"), &pic));
    ASSERT_TRUE(zvai::AlgOutRegFunc("detect_result", 3, &printZero));
    zvivs_vds_result_t result{};
    EXPECT_EQ(R"({"printer":0})", Print(Fresh("detect_result"), &result));
    zvai::RegisterAlgOutStrFunc("frame", 0, nullptr);
    zvai::RegisterAlgOutStrFunc("detect_result", 0, nullptr);
    EXPECT_TRUE(m_log->Contains("register output print func"));
}

TEST_F(Host_AlgOut, theEntryRewritesPrintersTextsCompactlyWithSortedKeys) {
    const std::string type = "text" + std::to_string(g_name++) + "_out";
    zvai::RegisterAlgOutStrFunc(type, -1, &printText);
    int record = 0;
    EXPECT_EQ("{\"a\":[1,2],\"b\":2,\"c\":\"\xC3\xBC\"}", Print("x." + type, &record));
    EXPECT_EQ(R"({"error":"FailedStructToString"})", Print("y." + type, nullptr));
}

TEST_F(Host_AlgOut, builtInPrintersOfThePictureAndTheDetectionAndClassificationLists) {
    zvivs_pic_v2_t pic{};
    pic.width = 1920;
    pic.height = 1080;
    pic.stride = 2048;
    pic.color_space = 12;
    pic.uv_stride = 2048;
    pic.camera_id = 3;
    pic.rotate_flags = 1;
    pic.start_x = -2;
    pic.start_y = 4;
    pic.timestamp_low = 77;
    pic.timestamp_hight = 1;
    pic.fps = 2500;
    pic.light = -1;
    pic.index = 42;
    EXPECT_EQ(
        R"({"image_info":{"camera_id":3,"color_space":12,"fps":2500,"height":1080,"light":-1,)"
        R"("rotate_flags":1,"start_x":-2,"start_y":4,"stride":2048,"timestamp_hight":1,)"
        R"("timestamp_low":77,"uv_stride":2048,"width":1920},"index":42})",
        Print(Fresh("frame"), &pic));

    uint8_t od[128] = {};
    uint8_t objects[2][256] = {};
    const void* list = objects;
    std::memcpy(od + 8, &list, sizeof list);
    // The detector's words: name code, service type, metadata kind, feature count.
    const int32_t header[4] = {3, 4, 5, 6};
    std::memcpy(od + 16, header, sizeof header);
    EXPECT_EQ(R"({"alg_name":3,"feat_num":6,"metadata_type":5,"num":0,"service_type":4})",
              Print(Fresh("od_out"), od));  // no objects key without objects
    const int32_t two = 2;
    std::memcpy(od + 40, &two, 4);
    for (int i = 0; i < 2; ++i) {
        const int16_t rect[4] = {static_cast<int16_t>(10 * i), 20, 30, 40};
        const float conf = 0.5f;
        const int32_t type = 7 + i, sub = -1;
        std::memcpy(objects[i] + 8, rect, sizeof rect);
        std::memcpy(objects[i] + 48, &conf, 4);
        std::memcpy(objects[i] + 56, &type, 4);
        std::memcpy(objects[i] + 60, &sub, 4);
    }
    EXPECT_EQ(
        R"({"alg_name":3,"feat_num":6,"metadata_type":5,"num":2,"objects":[{"coarse_type":7,"confidence":0.5,)"
        R"("rect":[[0,20],[30,40]],"sub_type":-1},{"coarse_type":8,"confidence":0.5,"rect":[[10,20],[30,40]],)"
        R"("sub_type":-1}],"service_type":4})",
        Print(Fresh("od_out"), od));
    const int32_t one_object = 1;  // a list of one is a list as well
    std::memcpy(od + 40, &one_object, 4);
    EXPECT_EQ(
        R"({"alg_name":3,"feat_num":6,"metadata_type":5,"num":1,"objects":[{"coarse_type":7,"confidence":0.5,)"
        R"("rect":[[0,20],[30,40]],"sub_type":-1}],"service_type":4})",
        Print(Fresh("od_out"), od));

    OcRecord none(5, 0), one(5, 1), pair(5, 2);
    EXPECT_EQ(R"({"obj_num":0,"service_type":5})", Print(Fresh("oc_out"), &none.bytes));
    EXPECT_EQ(
        R"({"meta_attr":[{"attr_num":3,"rect":[[1,2],[30,40]]}],"obj_num":1,"service_type":5})",
        Print(Fresh("oc_out"), &one.bytes));
    EXPECT_EQ(R"({"meta_attr":[{"attr_num":3,"rect":[[1,2],[30,40]]},)"
              R"({"attr_num":9,"rect":[[5,6],[7,8]]}],"obj_num":2,"service_type":5})",
              Print(Fresh("oc_out"), &pair.bytes));
}

// The tracking and event outputs and the result record have no built-in printer of their own:
// their prints say so, whatever the record holds.
TEST_F(Host_AlgOut, tracksEventsAndResultsPrintAsUnsupported) {
    uint8_t ot[128] = {}, event[128] = {};
    const int32_t two = 2;
    std::memcpy(ot + 8, &two, 4);
    std::memcpy(event + 16, &two, 4);
    zvivs_vds_result_t result{};
    result.obj_nr = 0;
    for (const auto& c : std::vector<std::pair<std::string, const void*>>{
             {"ot_out", ot}, {"tba_out", event}, {"detect_result", &result}, {"zvai_result", ot}})
        EXPECT_EQ(R"({"error":"UnSupportedStructToString"})", Print(Fresh(c.first), c.second))
            << c.first;
}

// Each output whose record carries a service type reads it at its own place, so a printer filed
// for one service type reaches the records of that type only.
TEST_F(Host_AlgOut, everyRecordWithAServiceTypeChoosesItsPrinterByIt) {
    const struct {
        const char* type;
        size_t at;
    } rows[] = {
        {"od_out", 20}, {"oc_out", 20}, {"os_out", 20}, {"ot_out", 12}, {"keypoint_out", 20}};
    for (const auto& row : rows) {
        ASSERT_TRUE(zvai::AlgOutRegFunc(row.type, 7, &printSeven)) << row.type;
        uint8_t seven[128] = {}, other[128] = {};
        const int32_t st = 7, three = 3;
        std::memcpy(seven + row.at, &st, 4);
        std::memcpy(other + row.at, &three, 4);
        EXPECT_EQ(R"({"printer":7})", Print(Fresh(row.type), seven)) << row.type;
        EXPECT_NE(R"({"printer":7})", Print(Fresh(row.type), other)) << row.type;
        zvai::RegisterAlgOutStrFunc(row.type, 7, nullptr);
    }
}

// Only the seven built-in types have printers: the rule set and the business operator's other
// records print as unsupported until a printer is registered for them.
TEST_F(Host_AlgOut, outputsWithoutABuiltInPrinterPrintAsUnsupported) {
    uint8_t record[256] = {};
    for (const char* type :
         {"rule_cfg", "per_frame_info", "multidata_out", "frame_ir", "audio", "frame_signal"})
        EXPECT_EQ(R"({"error":"UnSupportedStructToString"})", Print(Fresh(type), record)) << type;
}

}  // namespace
