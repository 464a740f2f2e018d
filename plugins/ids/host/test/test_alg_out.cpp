// The algorithm output printers: registration by output type and service type, the lookup and
// its cache, the print entry's error objects and the built-in printers over their records. The
// registry and cache live for the process, so every case looks up output names of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/common/zvivs_vds_api.h"
#include "plugins/ids/host/AlgOut.h"
#include "plugins/ids/host/test/HostTest.h"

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
    EXPECT_EQ(R"({"num":0})", Print(Fresh("od_out"), od));  // no objects key without objects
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
        R"({"num":2,"objects":[{"coarse_type":7,"confidence":0.5,"rect":[[0,20],[30,40]],"sub_type":-1},)"
        R"({"coarse_type":8,"confidence":0.5,"rect":[[10,20],[30,40]],"sub_type":-1}]})",
        Print(Fresh("od_out"), od));

    OcRecord none(5, 0), one(5, 1);
    EXPECT_EQ(R"({"obj_num":0,"service_type":5})", Print(Fresh("oc_out"), &none.bytes));
    EXPECT_EQ(
        R"({"meta_attr":[{"attr_num":3,"rect":[[1,2],[30,40]]}],"obj_num":1,"service_type":5})",
        Print(Fresh("oc_out"), &one.bytes));
}

TEST_F(Host_AlgOut, builtInPrintersOfTracksEventsAndResults) {
    // Tracking output: count at 8, elements at 16; a track record behind an element's word 8.
    uint8_t ot[128] = {};
    uint8_t elements[2][128] = {};
    uint8_t track[128] = {};
    const int16_t rect[4] = {5, 6, 7, 8};
    const void* rect_ptr = rect;
    const uint32_t id = 11;
    const int32_t state = 2, cls = 1, sub = 0;
    const float conf = 0.25f;
    std::memcpy(track + 12, &id, 4);
    std::memcpy(track + 16, &state, 4);
    std::memcpy(track + 20, &rect_ptr, sizeof rect_ptr);
    std::memcpy(track + 28, &cls, 4);
    std::memcpy(track + 32, &sub, 4);
    std::memcpy(track + 44, &conf, 4);
    const void* track_ptr = track;
    std::memcpy(elements[0] + 8, &track_ptr, sizeof track_ptr);
    const void* elements_ptr = elements;
    const int32_t two = 2;
    std::memcpy(ot + 8, &two, 4);
    std::memcpy(ot + 16, &elements_ptr, sizeof elements_ptr);
    EXPECT_EQ(
        R"({"num":2,"objects":[{"class":1,"confidence":0.25,"id":11,"rect":[[5,6],[7,8]],"state":2,)"
        R"("sub_type":0},null]})",
        Print(Fresh("ot_out"), ot));

    // An alert with its rule and one object, in the event output and in the result record.
    zvivs_pub_obj_info_t obj{};
    obj.byte_size = 216;
    obj.id = 9;
    obj.rect[0] = 1, obj.rect[1] = 2, obj.rect[2] = 3, obj.rect[3] = 4;
    obj.type = 1;
    obj.state = 1;
    obj.conf = 87;
    zvivs_rule_cfg_t rule{};
    rule.rule_id = 4;
    zvivs_alert_info_t alert{};
    alert.alarm = 1;
    alert.obj_nr = 1;
    alert.obj_info[0] = &obj;
    alert.rule = &rule;
    const std::string alert_text =
        R"({"alarm":1,"obj_nr":1,"objects":[{"attr_num":0,"confidence":87,"id":9,"rect":[[1,2],[3,4]],)"
        R"("state":1,"sub_type":0,"type":1}],"rule_id":4})";
    uint8_t event[128] = {};
    const int32_t kind = 5, alerts = 1;
    const void* alert_ptr = &alert;
    std::memcpy(event + 4, &kind, 4);
    std::memcpy(event + 8, &alert_ptr, sizeof alert_ptr);
    std::memcpy(event + 16, &alerts, 4);
    EXPECT_EQ(R"({"alert_nr":1,"alerts":[)" + alert_text + R"(],"kind":5})",
              Print(Fresh("tba_out"), event));

    zvivs_vds_result_t result{};
    result.byte_size = 176;
    result.camera_id = 2;
    result.frame_index = 30;
    result.obj_nr = 1;
    result.obj_ptr = &obj;
    result.alert_nr = 1;
    result.alert_info_ptr = &alert;
    EXPECT_EQ(
        R"({"alert_nr":1,"alerts":[)" + alert_text +
            R"(],"camera_id":2,"frame_index":30,"obj_nr":1,"objects":[{"attr_num":0,"confidence":87,"id":9,)"
            R"("rect":[[1,2],[3,4]],"state":1,"sub_type":0,"type":1}],"timestamp_hight":0,"timestamp_low":0})",
        Print(Fresh("detect_result"), &result));
    // The host's own result record has no layout the printers know.
    int record = 0;
    EXPECT_EQ(R"({"error":"UnSupportedStructToString"})", Print(Fresh("zvai_result"), &record));
}

}  // namespace
