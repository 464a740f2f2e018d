#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/business/traffic/RedundantInfo.h"
#include "app/business/traffic/TrafficNameTables.h"
#include "app/business/traffic/test/TrafficTestEnv.h"
#include "app/config/PlatformComponents.h"
#include "app/framework/Locales.h"
#include "app/infra/Md5.h"
#include "platform/components/StandInPlatform.h"
#include "shared/base/TextConvert.h"

using namespace Zorvan::Intelli;
using trtest::parse;

namespace {

uint32_t u32(const RedundantInfoBlock& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b.bytes[at + i]) << (8 * i);
    return v;
}
uint16_t u16(const RedundantInfoBlock& b, size_t at) {
    return static_cast<uint16_t>(b.bytes[at] | b.bytes[at + 1] << 8);
}
std::string field(const RedundantInfoBlock& b, size_t at, size_t width) {
    return std::string(reinterpret_cast<const char*>(b.bytes + at),
                       strnlen(reinterpret_cast<const char*>(b.bytes + at), width));
}

class RedundantInfoTest : public trtest::TrafficTest {
protected:
    void SetUp() override {
        trtest::TrafficTest::SetUp();
        writeScenario(R"({"configs": {
            "ChannelTitle": [{"Name": "Gate"}],
            "Encode": [{"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]}],
            "General": {"MachineName": "Cam", "MachineGroup": "North"},
            "NTP": {"TimeZone": 9},
            "Network": {"DefaultInterface": "eth0",
                        "eth0": {"IPAddress": "10.0.0.5", "SubnetMask": "255.255.255.0"},
                        "eth1": {"IPAddress": "192.168.1.5", "SubnetMask": "255.255.255.0"}}}})");
        m_task = std::make_shared<CSnapTask>(SnapContext(0, 1, "Traffic"), nullptr);
        m_task->setStopOnDestruction(false);
    }
    void TearDown() override {
        m_task.reset();
        trtest::TrafficTest::TearDown();
    }
    SnapTaskPtr m_task;
};

const char* const kEvent = R"({"Data": {
    "Code": "TrafficOverSpeed", "GroupID": 77, "IndexInGroup": 2, "CountInGroup": 3,
    "FrameSequence": 5, "UTC": 1700000000, "UTCMS": 120, "Lane": 0, "Speed": 201,
    "SpeedLimit": [60, 200],
    "GlobalLanes": [{"Number": 0, "RoadwayNumber": 3, "RoadwayDirection": 99}],
    "Object": {"ObjectType": "Plate", "Text": "京A12345", "Category": "PureNewEnergyLargeCar",
               "MainColor": [0, 0, 255, 0], "OriginalBoundingBox": [100, 200, 300, 500]},
    "Vehicle": {"ObjectType": "Vehicle", "Speed": 201, "Category": "Bus", "Text": "LandCruiser",
                "MainColor": [255, 0, 0, 0], "ObjectID": 42,
                "DriverFace": [[4096, 4096, 8192, 8192], [0, 0, 2048, 2048]]}},
  "ExtraData": {"Index": 0}})";

}  // namespace

TEST_F(RedundantInfoTest, theBlockAtItsOffsets) {
    CRedundantInfo info;
    Json::Value event = parse(kEvent);
    RedundantInfoBlock block;
    std::memset(&block, 0, sizeof block);
    info.fillVideoInfo(m_task, block, event["Data"], event["ExtraData"], 0, 0);
    info.getRedundantExternInfo(m_task, block, event, 0, 0);

    EXPECT_EQ(u32(block, 0), 0xfe07feffu);
    EXPECT_EQ(u32(block, 4), 0xee001001u);
    EXPECT_EQ(u32(block, 20), 3u);
    // The plate in the two-byte code page, as the foundation converts it.
    EXPECT_EQ(field(block, 24, 20), utf8ToGbk(std::string("京A12345")));
    EXPECT_EQ(u32(block, 44), 23u);  // PureNewEnergyLargeCar
    EXPECT_EQ(u32(block, 48), 7u);   // its colour whatever the RGB
    EXPECT_EQ(u32(block, 76), 201u);
    EXPECT_EQ(field(block, 184, 100), "Gate");
    EXPECT_EQ(field(block, 284, 20), "Just Go");  // a direction beyond the list
    EXPECT_EQ(u32(block, 308), 100u);
    EXPECT_EQ(u32(block, 312), 200u);
    EXPECT_EQ(u32(block, 316), 200u);
    EXPECT_EQ(u32(block, 320), 300u);
    EXPECT_EQ(u32(block, 408), 77u);
    EXPECT_EQ(field(block, 420, 64), "Cam");
    EXPECT_EQ(block.bytes[485], 2);
    EXPECT_EQ(block.bytes[505], 3);
    EXPECT_EQ(block.bytes[506], 2);  // red
    EXPECT_EQ(block.bytes[507], 1);
    // Driver faces in pixels of the encoded picture.
    EXPECT_EQ(u16(block, 516), 960);
    EXPECT_EQ(u16(block, 518), 540);
    EXPECT_EQ(u16(block, 520), 960);
    EXPECT_EQ(u16(block, 522), 540);
    EXPECT_EQ(u16(block, 528), 480);
    EXPECT_EQ(block.bytes[532], 1);
    EXPECT_EQ(block.bytes[533], 1);
    EXPECT_EQ(block.bytes[537], 1);  // one plate row
    EXPECT_EQ(block.bytes[546], 0x31);
    EXPECT_EQ(block.bytes[547] | block.bytes[558] << 8, 739);  // the brand's position
    EXPECT_EQ(u16(block, 552) & 0x0C, 0x04);
    EXPECT_EQ(u16(block, 554), 15);  // Bus
    EXPECT_EQ(block.bytes[1704], 9);
    EXPECT_EQ(u32(block, 1668), 42u);
    EXPECT_EQ(field(block, 1672, 32), "1.0.0");  // the platform's software version
    // The capture time: packed and as text.
    Zorvan::Infra::CTime t(1700000000ull);
    EXPECT_EQ(u32(block, 496), CRedundantInfo::packTime(t));
    EXPECT_EQ(u16(block, 500), 120);
    char when[24];
    std::snprintf(when, sizeof when, "20%02d-%02d-%02d %02d:%02d:%02d", t.year % 100, t.month,
                  t.day, t.hour, t.minute, t.second);
    EXPECT_EQ(field(block, 52, 20), when);

    // The extern part.
    EXPECT_EQ(u32(block, 2048), 0x5e0afeffu);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.bytes + 2052), 6), "ZV-QTX");
    EXPECT_EQ(field(block, 2092, 64), "North");
    EXPECT_EQ(field(block, 2157, 16), "Cam");
    EXPECT_EQ(u16(block, 2368), 1);  // 201 at 200: half a percent, at least 1
    EXPECT_EQ(block.bytes[2371], 4);
    // The record id: MD5 of group, capture second, milliseconds, index and kind.
    char source[32];
    std::snprintf(source, sizeof source, "%010u%02u%03u%u%u", 77u, static_cast<unsigned>(t.second),
                  120u, 2u, 1u);
    Zorvan::Utils::CMd5 md5;
    md5.init();
    md5.update(source, 17);
    char hex[33] = {};
    md5.hex(hex);
    std::string id(hex + 8, 16);
    for (char& c : id) c = static_cast<char>(toupper(c));
    EXPECT_EQ(info.externId(), id);
    // The id goes into the next block of the frame; a frame with the same sequence shares it.
    RedundantInfoBlock next;
    std::memset(&next, 0, sizeof next);
    info.fillVideoInfo(m_task, next, event["Data"], event["ExtraData"], 0, 0);
    EXPECT_EQ(field(next, 388, 16), id.substr(0, 15));
    event["Data"]["IndexInGroup"] = 3;
    info.getRedundantExternInfo(m_task, next, event, 0, 0);
    EXPECT_EQ(info.externId(), id);
    // A new frame makes a new id; its last digit is 1 for the kinds 0 and 4 only.
    auto idOf = [&](unsigned index, unsigned kind) {
        char text[32];
        std::snprintf(text, sizeof text, "%010u%02u%03u%u%u", 77u, static_cast<unsigned>(t.second),
                      120u, index, kind);
        Zorvan::Utils::CMd5 sum;
        sum.init();
        sum.update(text, 17);
        char digits[33] = {};
        sum.hex(digits);
        std::string upper(digits + 8, 16);
        for (char& c : upper) c = static_cast<char>(toupper(c));
        return upper;
    };
    const struct {
        unsigned sequence, type, kind;
    } kinds[] = {{6, 4, 1}, {7, 2, 0}, {8, 0, 1}, {9, 1, 0}};
    for (const auto& k : kinds) {
        event["Data"]["FrameSequence"] = k.sequence;
        info.getRedundantExternInfo(m_task, next, event, 0, k.type);
        EXPECT_EQ(info.externId(), idOf(3, k.kind)) << "type " << k.type;
    }
}

// The camera model that the platform names gets its code from our model table; a radar model
// also sets the radar word. Unknown names and a platform without a model give 0.
TEST_F(RedundantInfoTest, theDeviceCodeOfTheCameraModel) {
    const struct {
        const char* device;  // the product definition's "Device" item, JSON
        unsigned code;
        uint32_t radar;
    } cases[] = {
        {R"("KV-IPC")", 1, 0},
        {R"("KV-ITC")", 3, 0},
        {R"("KV-ITC-R")", 4, 0xfe4fe2ffu},
        {R"("XR-9000")", 0, 0xfe4fe2ffu},
        {nullptr, 0, 0},
    };
    Json::Value event = parse(kEvent);
    std::shared_ptr<IPdService> pd = Platform::pdService();
    ASSERT_TRUE(pd);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device ? c.device : "no model");
        pd->setProductDefinition("Device", c.device ? parse(c.device) : Json::Value());
        CRedundantInfo info;
        RedundantInfoBlock block;
        std::memset(&block, 0, sizeof block);
        info.fillVideoInfo(m_task, block, event["Data"], event["ExtraData"], 0, 0);
        EXPECT_EQ(block.bytes[366], c.code);
        EXPECT_EQ(u32(block, 368), c.radar);
    }
    pd->setProductDefinition("Device", Json::Value());
}

// The red light's time, the single-picture mark, the picture kinds of the upload word and the
// preset's name: each from its own member, each with its default when the member says nothing.
TEST_F(RedundantInfoTest, redLightSinglePicturePictureKindsAndPresetName) {
    writeScenario(R"({"configs": {"PtzPreset": [[{"Name": "Gate A"}, {"Name": "Gate B"}]]}})");
    Json::Value event = parse(kEvent);
    event["Data"]["RedLightUTC"] = 1700000100;
    event["Data"]["RedLightUTCMS"] = 345;
    for (unsigned type : {0u, 4u}) {
        SCOPED_TRACE(type);
        CRedundantInfo info;
        RedundantInfoBlock block;
        std::memset(&block, 0, sizeof block);
        info.fillVideoInfo(m_task, block, event["Data"], event["ExtraData"], 0, type);
        EXPECT_EQ(u32(block, 488), CRedundantInfo::packTime(Zorvan::Infra::CTime(1700000100ull)));
        EXPECT_EQ(u16(block, 492), 345);
        EXPECT_EQ(block.bytes[559] & 3, type == 4 ? 1 : 0);
    }
    // Without "RedLightUTC" the extra "RedTime" (seconds) gives it, rounded to whole
    // milliseconds: .9996 is the next second, not 999 ms of this one.
    // A "RedLightUTC" of 0 says nothing either.
    for (const auto& red :
         {std::make_pair(1700000200.25, 250), std::make_pair(1700000200.9996, 0)}) {
        Json::Value data = parse(kEvent)["Data"];
        data["RedLightUTC"] = 0;
        data["RedLightUTCMS"] = 7;
        Json::Value extra;
        extra["RedTime"] = red.first;
        CRedundantInfo info;
        RedundantInfoBlock block;
        std::memset(&block, 0, sizeof block);
        info.fillVideoInfo(m_task, block, data, extra, 0, 0);
        const uint64_t second = red.second == 0 ? 1700000201ull : 1700000200ull;
        EXPECT_EQ(u32(block, 488), CRedundantInfo::packTime(Zorvan::Infra::CTime(second)));
        EXPECT_EQ(u16(block, 492), red.second);
    }

    const struct {
        unsigned merge, normal;
        uint16_t word;
    } kinds[] = {{0, 0, 0}, {0, 3, 1}, {2, 0, 2}, {2, 3, 2}};
    for (const auto& k : kinds) {
        event["Data"]["Picture"]["MergeSequence"] = k.merge;
        event["Data"]["Picture"]["NormalSequence"] = k.normal;
        CRedundantInfo info;
        RedundantInfoBlock block;
        std::memset(&block, 0, sizeof block);
        info.getRedundantExternInfo(m_task, block, event, 0, 0);
        EXPECT_EQ(u16(block, 2450), k.word) << k.merge << " " << k.normal;
    }

    // The preset's name (in the block's code page) from the configuration of the channel index.
    const std::string unknown = Zorvan::Manager::CLocales::translate("&Unknown");
    const struct {
        const char* event;
        std::string name;
    } presets[] = {{R"({"Data": {"PtzID": 1}, "ExtraData": {"Index": 0}})", "Gate A"},
                   {R"({"Data": {"PtzID": 2}, "ExtraData": {"Index": 0}})", "Gate B"},
                   {R"({"Data": {}, "ExtraData": {"Index": 0, "PtzPresetId": 2}})", "Gate B"},
                   {R"({"Data": {}, "ExtraData": {"Index": 0, "PtzPresetId": 2.5}})", unknown},
                   {R"({"Data": {"PtzID": 0}, "ExtraData": {"Index": 0}})", unknown},
                   {R"({"Data": {"PtzID": 3}, "ExtraData": {"Index": 0}})", unknown}};
    for (const auto& p : presets) {
        CRedundantInfo info;
        RedundantInfoBlock block;
        std::memset(&block, 0, sizeof block);
        info.getRedundantExternInfo(m_task, block, parse(p.event), 0, 0);
        EXPECT_EQ(field(block, 4117, 99), utf8ToGbk(p.name)) << p.event;
    }
}

TEST_F(RedundantInfoTest, missingMembersAndLimits) {
    CRedundantInfo info;
    RedundantInfoBlock block;
    std::memset(&block, 0, sizeof block);
    // No vehicle, no index in the group.
    Json::Value event = parse(R"({"Data": {"Object": {"ObjectType": "Plate", "Text": ""}}})");
    info.fillVideoInfo(m_task, block, event["Data"], Json::Value(), 0, 0);
    info.getRedundantExternInfo(m_task, block, event, 0, 0);
    EXPECT_EQ(block.bytes[506], 1);
    EXPECT_EQ(block.bytes[507], 1);
    EXPECT_EQ(u16(block, 554), 0);
    EXPECT_EQ(block.bytes[485], 1);
    EXPECT_EQ(field(block, 84, 100), "");
    EXPECT_EQ(field(block, 2173, 16), "");
    EXPECT_EQ(u32(block, 48), 255u);  // an empty plate text
    EXPECT_EQ(u32(block, 408), 0u);   // the first group of the counter
    EXPECT_EQ(u32(block, 20), 1u);    // no lane: the roadway number is at least 1
    EXPECT_EQ(block.bytes[1464], 0);  // no electronic tag
    // Neither "CapTime" nor "UTCMS": no capture time, packed or as text.
    EXPECT_EQ(u32(block, 496), 0u);
    EXPECT_EQ(field(block, 52, 20), "");

    // A title of 99 converted bytes stays whole; with 100 the last goes to "wfdd2".
    for (size_t length : {99u, 100u}) {
        writeScenario(R"({"configs": {"ChannelTitle": [{"Name": ")" + std::string(length, 't') +
                      R"("}]}})");
        std::memset(&block, 0, sizeof block);
        info.fillVideoInfo(m_task, block, event["Data"], Json::Value(), 0, 0);
        EXPECT_EQ(field(block, 184, 100), std::string(99, 't'));
        EXPECT_EQ(m_task->getContainerString("wfdd2"), length == 100 ? "t" : "");
    }
}

// What the event's kind, the remote group, a single picture and the lane change in the block.
TEST_F(RedundantInfoTest, eventKindsGroupsAndLanes) {
    auto fill = [this](const Json::Value& event, unsigned type, CRedundantInfo& info) {
        RedundantInfoBlock block;
        std::memset(&block, 0, sizeof block);
        info.fillVideoInfo(m_task, block, event["Data"], event["ExtraData"], 0, type);
        return block;
    };
    CRedundantInfo info;
    Json::Value event = parse(kEvent);
    event["Data"]["Vehicle"]["carLength"] = 450;
    RedundantInfoBlock block = fill(event, 0, info);
    EXPECT_EQ(u32(block, 80), 0u);  // a large vehicle
    EXPECT_EQ(u32(block, 380), 450u);
    event["Data"]["Object"]["Category"] = "Blue";
    EXPECT_EQ(u32(fill(event, 0, info), 80), 1u);  // a small one

    // A pedestrian event carries no plate and no speed; a jam no plate colour and size 2.
    event["Data"]["Code"] = "TrafficPedestrain";
    block = fill(event, 0, info);
    EXPECT_EQ(field(block, 24, 20), "");
    EXPECT_EQ(u32(block, 76), 0u);
    event["Data"]["Code"] = "TrafficJam";
    block = fill(event, 0, info);
    EXPECT_EQ(u32(block, 48), 255u);
    EXPECT_EQ(u32(block, 80), 2u);
    EXPECT_EQ(u32(block, 76), 201u);

    // The remote group's place wins when both remote members are there; one alone is not used.
    event["Data"]["RemoteIndexInGroup"] = 4;
    block = fill(event, 0, info);
    EXPECT_EQ(block.bytes[485], 2);
    EXPECT_EQ(block.bytes[505], 3);
    event["Data"].removeMember("RemoteIndexInGroup");
    event["Data"]["RemoteCountInGroup"] = 5;
    block = fill(event, 0, info);
    EXPECT_EQ(block.bytes[485], 2);
    EXPECT_EQ(block.bytes[505], 3);
    event["Data"]["RemoteIndexInGroup"] = 4;
    block = fill(event, 0, info);
    EXPECT_EQ(block.bytes[485], 4);
    EXPECT_EQ(block.bytes[505], 5);
    // A single picture takes its code and group from the task's "SinglePic" and stands alone.
    m_task->taskInfoAt("SinglePic") = parse(R"({"CodeNum": "1345", "GroupID": 99})");
    block = fill(event, 4, info);
    EXPECT_EQ(u32(block, 404), 1345u);
    EXPECT_EQ(u32(block, 408), 99u);
    EXPECT_EQ(block.bytes[485], 1);
    EXPECT_EQ(block.bytes[505], 1);
    // Events without a group id take the next of the counter.
    event["Data"].removeMember("GroupID");
    EXPECT_EQ(u32(fill(event, 0, info), 408), 0u);
    EXPECT_EQ(u32(fill(event, 0, info), 408), 1u);

    // Direction 9 is the lane's own text.
    event["Data"]["GlobalLanes"][0]["RoadwayDirection"] = 9;
    event["Data"]["GlobalLanes"][0]["CustomRoadwayDirection"] = "Northbound";
    EXPECT_EQ(field(fill(event, 0, info), 284, 20), "Northbound");
    // A longer lane text is cut to 19 bytes and a 0; the bytes up to the box at 308 stay 0.
    event["Data"]["GlobalLanes"][0]["CustomRoadwayDirection"] = std::string(30, 'n');
    block = fill(event, 0, info);
    EXPECT_EQ(field(block, 284, 20), std::string(19, 'n'));
    for (size_t at = 304; at < 308; ++at) EXPECT_EQ(block.bytes[at], 0) << at;
}

// The upload path of each picture kind, the size flag from the plate's colour, the flow direction
// of the driving direction, the brand's high byte and a pedestrian's own id.
TEST_F(RedundantInfoTest, uploadPathSizeFlowBrandAndPedestrianId) {
    CRedundantInfo info;
    kv::platform::pushConfig("NAS", parse(R"([{"Protocol": "FTP", "Enable": true,
                                               "Address": "10.0.0.9", "Directory": "up"}])"));
    m_task->taskInfoAt("FTPPath") = parse(R"({"NormalPicture": ["n1.jpg", "n2.jpg"],
        "CombinePicture": ["c1.jpg", "c2.jpg"], "SinglePic": ["s1.jpg", "s2.jpg"]})");
    auto fill = [&](const Json::Value& data, unsigned type) {
        RedundantInfoBlock block;
        std::memset(&block, 0, sizeof block);
        info.fillVideoInfo(m_task, block, data, Json::Value(), 0, type);
        return block;
    };
    const struct {
        unsigned type;
        int index;
        const char* path;
    } paths[] = {{0, 2, "ftp://10.0.0.9/up/n2.jpg"},
                 {3, 1, "ftp://10.0.0.9/up/n1.jpg"},
                 {1, 2, "ftp://10.0.0.9/up/c2.jpg"},
                 {4, 1, "ftp://10.0.0.9/up/s1.jpg"},
                 {0, 3, ""},
                 {0, 0, ""}};
    for (const auto& p : paths) {
        Json::Value data = parse(kEvent)["Data"];
        data["IndexInGroup"] = p.index;
        EXPECT_EQ(field(fill(data, p.type), 84, 100), p.path) << p.type << " " << p.index;
    }

    // The size class counts only when the plate has a colour; the vehicle's does not stand in.
    Json::Value data = parse(kEvent)["Data"];
    data["Object"]["Category"] = "Yellow";
    EXPECT_EQ(u32(fill(data, 0), 80), 0u);
    data["Object"].removeMember("MainColor");
    EXPECT_EQ(u32(fill(data, 0), 80), 1u);

    // The flow direction of the driving direction: "directionRun" 1 gives 2, the second entry.
    data["GlobalLanes"][0]["CustomFlowDirection"] = parse(R"(["East", "West", "South"])");
    data["Vehicle"]["Extra"]["directionRun"] = 1;
    RedundantInfoBlock block = fill(data, 0);
    EXPECT_EQ(block.bytes[694], 2);
    EXPECT_EQ(field(block, 695, 64), "West");

    // Brand position 256 needs the high byte.
    data["Vehicle"]["Text"] = "Plymouth";
    block = fill(data, 0);
    EXPECT_EQ(block.bytes[547], 0);
    EXPECT_EQ(block.bytes[558], 1);

    // A pedestrian's id is that of its body.
    data["Vehicle"]["Category"] = "Passerby";
    data["HumanBody"] = parse(R"([{"ObjectID": 77}])");
    EXPECT_EQ(u32(fill(data, 0), 1668), 77u);
}

// The extern part from the task's configurations and the frame, per picture kind.
TEST_F(RedundantInfoTest, theExternPartFromTheTaskAndTheFrame) {
    writeScenario(R"({"configs": {"General": {"MachineName": "Cam", "MachineName1": "Cam1"}}})");
    m_task->taskInfoAt("NormalMD5") = parse(R"(["n0", "n1", "0123456789abcdefXYZ"])");
    m_task->taskInfoAt("CombineMD5") = parse(R"(["c0", "c1", "c2"])");
    m_task->getContainerValue("ViolationCodeCfg") =
        parse(R"({"ShowName": "Over", "Desc": "Too fast", "Code": "1603"})");
    m_task->getContainerValue("OSDCfg") = parse(R"({
        "OSD": {"OSDOrder": {"RouteCode": "R7"}, "DeviceAddress": "x",
                "OSDBlackRegion": {"Height": 64, "OSDPosition": "TOP"}},
        "MergeOSD": {"OSDBlackRegion": {"Height": 32, "OSDPosition": "BOTTOM"}}})");
    m_task->getContainerString("fAddrGB2312") = "Main Road 5";
    Json::Value event = parse(kEvent);
    event["Data"]["Code"] = "Retrograde";
    event["Data"]["RedLightPeriod"] = 12345;
    event["Data"]["Vehicle"]["Attachment"] = 1;
    event["Data"]["Vehicle"]["Extra"]["directionRun"] = 2;
    event["Data"]["GlobalLanes"][0]["CustomFlowDirection"] = parse(R"(["East", "West"])");
    event["Data"]["GlobalLanes"][0]["LeftLine"] = parse("[[0, 10], [0, 20]]");
    auto fill = [this](const Json::Value& e, unsigned type) {
        CRedundantInfo info;
        RedundantInfoBlock block;
        std::memset(&block, 0, sizeof block);
        info.getRedundantExternInfo(m_task, block, e, 0, type);
        return block;
    };
    RedundantInfoBlock block = fill(event, 3);
    EXPECT_EQ(field(block, 2157, 16), "Cam1");
    // A record takes the normal picture's code; sixteen characters fill the field without an
    // end.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.bytes + 2173), 16),
              "0123456789abcdef");
    EXPECT_EQ(field(block, 2189, 16), "R7");
    EXPECT_EQ(field(block, 2221, 30), "Over");
    EXPECT_EQ(field(block, 2316, 32), "Too fast");
    EXPECT_EQ(field(block, 2348, 16), "1603");
    EXPECT_EQ(block.bytes[2370], 1);
    EXPECT_EQ(block.bytes[2371], 8);
    EXPECT_EQ(field(block, 2377, 16), "East");
    EXPECT_EQ(field(block, 2393, 16), "West");
    EXPECT_EQ(u16(block, 2484), 64);
    EXPECT_EQ(block.bytes[2486], 0);  // a record has no position of the black region
    EXPECT_EQ(u16(block, 2492), 345);
    EXPECT_EQ(block.bytes[2494], 2u | 1u << 2 | 2u << 4 | 2u << 6);
    EXPECT_EQ(field(block, 4217, 100), "Main Road 5");

    event["Data"]["IndexInGroup"] = 1;
    block = fill(event, 0);
    EXPECT_EQ(field(block, 2173, 16), "n1");
    EXPECT_EQ(block.bytes[2486], 1);  // "TOP"
    event["Data"]["Vehicle"]["Extra"]["directionRun"] = 1;
    block = fill(event, 1);
    EXPECT_EQ(field(block, 2173, 16), "c1");
    EXPECT_EQ(block.bytes[2370], 0);
    EXPECT_EQ(u16(block, 2484), 32);
    EXPECT_EQ(block.bytes[2486], 2);
    EXPECT_EQ(field(block, 4217, 100), "");  // the merged picture's OSD names no address
    // Without a run direction the lane's left line tells it.
    event["Data"]["Vehicle"]["Extra"].removeMember("directionRun");
    EXPECT_EQ(fill(event, 0).bytes[2370], 1);

    // A violation name longer than its field is cut to 29 bytes and a 0; the bytes after it stay 0.
    m_task->getContainerValue("ViolationCodeCfg")["ShowName"] = std::string(40, 'v');
    block = fill(event, 0);
    EXPECT_EQ(field(block, 2221, 30), std::string(29, 'v'));
    EXPECT_EQ(block.bytes[2251], 0);
}

// The electronic tag, the people and the driver's habits of the video part.
TEST_F(RedundantInfoTest, theTagPeopleAndHabitRows) {
    Json::Value data = parse(R"({
        "CommInfo": {"RFIDEleTagInfo": {"TID": "T1", "CarColor": 6, "StCCRQ": "2019-07",
                                        "ThroughTime": "2026-03-05 12:34:56"},
                     "Seat": [{"Type": "Main", "Status": ["DoCalling", "DonotSmoking"],
                               "CallingType": "CallHandHold"}],
                     "StandardVehicleType": "Bus"},
        "HumanFace": [{"Gender": 1}, {"Age": 30, "Gender": 2, "Mask": 1, "Glass": 3,
                                      "ArgFS": 5, "Beard": 2, "Express": 4}],
        "HumanBody": [{"Age": 3, "Gender": 1, "UpClothes": 5, "DownClothes": 9,
                       "UpperBodyColor": [1, 2, 3]}, {}]})");
    CRedundantInfo info;
    RedundantInfoBlock block;
    std::memset(&block, 0, sizeof block);
    info.fillVideoInfo(m_task, block, data, Json::Value(), 0, 4);
    EXPECT_EQ(field(block, 1164, 64), "T1");
    EXPECT_EQ(u32(block, 1260), 2019u);
    EXPECT_EQ(u32(block, 1264), 7u);
    EXPECT_EQ(u32(block, 1316), 6u);
    Zorvan::Infra::CTime through;
    ASSERT_TRUE(through.parse("2026-03-05 12:34:56", "yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(u32(block, 1328),
              (CRedundantInfo::packTime(through) & 0x03FFFFFFu) | ((2026u + 48) % 64) << 26);
    EXPECT_EQ(block.bytes[1464], 1);
    // The face without an age is left out, and its place with it.
    EXPECT_EQ(u32(block, 1520), 0u);
    EXPECT_EQ(block.bytes[1536], 2u | 1u << 2 | 3u << 4);
    EXPECT_EQ(block.bytes[1537], 30);
    EXPECT_EQ(block.bytes[1538], 5u | 2u << 3);
    EXPECT_EQ(block.bytes[1539], 4);
    EXPECT_EQ(u32(block, 1584), 1u | 3u << 2 | 5u << 24 | 9u << 28);
    EXPECT_EQ(block.bytes[1588 + 2], 3);
    // Smoking 2, calling 1, calling kind 2; one face, two bodies.
    EXPECT_EQ(u16(block, 1616), 2u | 1u << 2 | 2u << 4 | 1u << 8 | 2u << 11);
    EXPECT_EQ(block.bytes[1618], 15);
    // A single picture's kind is cleared from 367.
    EXPECT_EQ(block.bytes[367] & 0x0F, 0);

    // The first face has an age of its own; a body's colours are three bytes each.
    data["HumanFace"] = parse(R"([{"Age": 20, "Express": 3}])");
    data["HumanBody"][0]["UpperBodyColor"] = parse("[1, 2, 3, 4]");
    data["HumanBody"][0]["LowerBodyColor"] = parse("[5, 6, 7, 8]");
    std::memset(&block, 0, sizeof block);
    info.fillVideoInfo(m_task, block, data, Json::Value(), 0, 4);
    EXPECT_EQ(block.bytes[1521], 20);
    EXPECT_EQ(block.bytes[1523], 3);
    EXPECT_EQ((u16(block, 1616) >> 8) & 7, 1);
    EXPECT_EQ(std::vector<int>(block.bytes + 1588, block.bytes + 1596),
              std::vector<int>({1, 2, 3, 0, 5, 6, 7, 0}));
}

// Offset 538: the parking time of a combined picture, else the seconds since the group's
// previous stored frame.
TEST_F(RedundantInfoTest, theTimeValueOfAPicture) {
    for (unsigned utc : {1000u, 1007u, 1020u}) {
        int index = 0;
        auto frame = std::make_shared<Json::Value>(Json::objectValue);
        (*frame)["Data"]["UTC"] = utc;
        m_task->addFrame(frame, m_task->getSnapContext(), index);
    }
    const struct {
        unsigned type;
        int indexInGroup;  // 0: none
        unsigned expected;
    } cases[] = {{0, 2, 7}, {0, 3, 13}, {0, 1, 0}, {0, 4, 0}, {0, 0, 0}, {4, 2, 0}, {1, 2, 55}};
    CRedundantInfo info;
    for (const auto& c : cases) {
        Json::Value data = parse(R"({"ParkingTime": 55})");
        if (c.indexInGroup != 0) data["IndexInGroup"] = c.indexInGroup;
        RedundantInfoBlock block;
        std::memset(&block, 0, sizeof block);
        info.fillVideoInfo(m_task, block, data, Json::Value(), 0, c.type);
        EXPECT_EQ(u16(block, 538), c.expected) << "type " << c.type << " index " << c.indexInGroup;
    }
}

TEST_F(RedundantInfoTest, conversions) {
    Json::Value lanes = parse(R"([{"Number": 0}, {"Number": 3, "Enable": true},
                                  {"Number": 2, "Enable": false}, {"Number": 7}])");
    EXPECT_EQ(CRedundantInfo::getActiveLanesNumber(lanes), 4);
    // Only the first five lanes count.
    lanes = parse(R"([{"Number": 1}, {"Number": 0}, {"Number": 0}, {"Number": 0}, {"Number": 0},
                      {"Number": 4}])");
    EXPECT_EQ(CRedundantInfo::getActiveLanesNumber(lanes), 2);
    EXPECT_EQ(CRedundantInfo::getActiveLanesNumber(parse(R"([{"Number": 2, "Enable": false}])")),
              0);
    EXPECT_EQ(CRedundantInfo::getActiveLanesNumber(Json::Value()), 0);
    EXPECT_EQ(CRedundantInfo::getActiveLanesNumber(parse(R"([{"Number": 0}])")), 1);
    EXPECT_EQ(CRedundantInfo::getPlateColor(parse(R"({"ObjectType": "Plate",
        "Category": "MixedNewEnergyMicroCar", "MainColor": [1, 2, 3, 0]})")),
              6);
    // The category of an object that is no plate does not count: its colour decides.
    EXPECT_EQ(CRedundantInfo::getPlateColor(parse(R"({"ObjectType": "Vehicle",
        "Category": "PureNewEnergyLargeCar", "MainColor": [0, 0, 0, 0]})")),
              3);
    const struct {
        const char* color;
        int code;
    } plateColors[] = {{"[0, 0, 255, 0]", 0}, {"[255, 255, 0, 0]", 1},   {"[255, 255, 255, 0]", 2},
                       {"[0, 0, 0, 0]", 3},   {"[144, 238, 144, 0]", 6}, {"[127, 255, 0, 0]", 7},
                       {"[0, 255, 0, 0]", 8}, {"[1, 1, 1, 0]", 0}};
    for (const auto& c : plateColors) {
        Json::Value plate;
        plate["MainColor"] = parse(c.color);
        EXPECT_EQ(CRedundantInfo::getPlateColor(plate), c.code) << c.color;
    }
    EXPECT_EQ(CRedundantInfo::getPlateInfo(parse(R"({"ObjectType": "Plate",
        "Category": "DoubleYellow"})")),
              std::make_pair(2, 11));
    EXPECT_EQ(CRedundantInfo::getPlateInfo(parse(R"({"ObjectType": "Plate"})")),
              std::make_pair(1, 2));
    EXPECT_EQ(CRedundantInfo::getPlateInfo(parse(R"({"ObjectType": "Plate",
        "Category": "DoubleMilitary"})"))
                  .first,
              2);
    int darkness = 0;
    EXPECT_EQ(CRedundantInfo::getVehicleColor(parse(R"({"Vehicle": {"Category": "Passerby"}})"),
                                              darkness),
              39);
    EXPECT_EQ(darkness, -1);
    EXPECT_EQ(CRedundantInfo::getVehicleColor(parse(R"({"Vehicle": {"Category": "Bicycle"},
                            "NonMotorFeature": {"MainColor": [255, 255, 255, 0]}})"),
                                              darkness),
              0);
    EXPECT_EQ(darkness, 0);
    // The light colours are 0, 3, 4, 7 and 12; every other is dark.
    const struct {
        const char* color;
        int code, darkness;
    } vehicleColors[] = {{"[192, 192, 192, 0]", 12, 0},
                         {"[255, 192, 203, 0]", 7, 0},
                         {"[255, 0, 0, 0]", 2, 1},
                         {"[245, 245, 245, 0]", 14, 1}};
    for (const auto& c : vehicleColors) {
        Json::Value data;
        data["Vehicle"]["Category"] = "Bus";
        data["Vehicle"]["MainColor"] = parse(c.color);
        EXPECT_EQ(CRedundantInfo::getVehicleColor(data, darkness), c.code) << c.color;
        EXPECT_EQ(darkness, c.darkness) << c.color;
    }
    // Speed percents: margins count for "TrafficGate" only.
    auto percents = [](const char* data) { return CRedundantInfo::speedPercents(parse(data)); };
    EXPECT_EQ(percents(R"({"Vehicle": {"Speed": 1}, "Speed": 230, "SpeedLimit": [60, 200]})"),
              std::make_pair(15, 0));
    EXPECT_EQ(percents(R"({"Vehicle": {"Speed": 1}, "Speed": 30, "SpeedLimit": [60, 200]})"),
              std::make_pair(0, 50));
    EXPECT_EQ(percents(R"({"Code": "TrafficGate", "Vehicle": {"Speed": 1}, "Speed": 205,
                           "SpeedLimit": [60, 200], "OverSpeedMargin": 10})"),
              std::make_pair(0, 0));
    EXPECT_EQ(percents(R"({"Vehicle": {"Speed": 1}, "Speed": 205, "SpeedLimit": [60, 200],
                           "OverSpeedMargin": 10})"),
              std::make_pair(0, 0))
        << "an event without a code keeps its margins";
    EXPECT_EQ(percents(R"({"Vehicle": {"Speed": 1}, "Speed": 45, "SpeedLimit": [60, 200],
                           "UnderSpeedMargin": 20})"),
              std::make_pair(0, 0));
    EXPECT_EQ(percents(R"({"Code": "TrafficJam", "Vehicle": {"Speed": 1}, "Speed": 205,
                           "SpeedLimit": [60, 200], "OverSpeedMargin": 10})"),
              std::make_pair(2, 0));
    EXPECT_EQ(percents(R"({"Code": "TrafficGate", "Vehicle": {"Speed": 1}, "Speed": 55,
                           "SpeedLimit": [60, 200], "UnderSpeedMargin": 10})"),
              std::make_pair(0, 0));
    EXPECT_EQ(percents(R"({"Speed": 230, "SpeedLimit": [60, 200]})"), std::make_pair(0, 0));
    // A sixth of a percent below the lower limit still counts 1.
    EXPECT_EQ(percents(R"({"Vehicle": {"Speed": 1}, "Speed": 59.9, "SpeedLimit": [60, 200]})"),
              std::make_pair(0, 1));
    // File bits of a violation.
    EXPECT_EQ(CRedundantInfo::fileBits(parse(R"({"Types": ["jpg"], "Flags": ["Cutout"]})")),
              0x107c);
    EXPECT_EQ(CRedundantInfo::fileBits(parse(R"({"Types": ["jpg", "dav", "TextInfo"],
        "Flags": ["Event", "Cutout"], "CutoutTypes": ["Plate", "VehicleBodyFeature"]})")),
              1u | 1u << 2 | 1u << 7 | 1u << 8 | 1u << 12);
    EXPECT_EQ(CRedundantInfo::fileBits(parse(R"({"Types": "jpg", "Flags": ["Event"]})")), 0);
}

TEST_F(RedundantInfoTest, uploadServersPerViolation) {
    CRedundantInfo info;
    const char* nas = R"([{"Protocol": "FTP", "Enable": true, "Address": "192.168.1.20",
        "UserName": "u", "Password": "secret", "Directory": "d", "SubDirectory": ""}])";
    kv::platform::pushConfig("Network", parse(R"({"DefaultInterface": "eth0",
        "eth0": {"IPAddress": "10.0.0.5", "SubnetMask": "255.255.255.0"},
        "eth1": {"IPAddress": "192.168.1.5", "SubnetMask": "255.255.255.0"},
        "bond0": {"IPAddress": "192.168.1.9", "SubnetMask": "255.255.255.0"}})"));
    kv::platform::pushConfig("TrafficNAS", parse(R"([{"TrafficFiles": [{"Violations": [
        {"Event": "All", "Flags": ["Mosaic"], "Types": ["jpg"]}]}]}])"));
    kv::platform::pushConfig("NAS", parse(nas));
    for (int v : {0, 165}) {
        FtpEntry e = info.ftpEntry(v);
        EXPECT_EQ(e.address, "192.168.1.20");
        EXPECT_EQ(e.password, "secret");
        EXPECT_EQ(e.fileBits, 2);
    }
    EXPECT_EQ(info.ftpUrl(), "ftp://192.168.1.20/d/");
    // The Ethernet interface of the server's subnet.
    EXPECT_EQ(info.ipAddress(), "192.168.1.5");
    EXPECT_TRUE(info.ftpServerMap(0)[std::make_pair(7, 1)]);
    EXPECT_FALSE(info.ftpServerMap(0)[std::make_pair(7, 0)]);

    // "All" without flags leaves every record empty.
    kv::platform::pushConfig("TrafficNAS", parse(R"([{"TrafficFiles": [{"Violations": [
        {"Event": "All", "Flags": []}, {"Event": "TrafficGate", "Flags": ["Event"]}]}]}])"));
    EXPECT_EQ(info.ftpEntry(0).address, "");
    // Named violations get their own record.
    kv::platform::pushConfig("TrafficNAS", parse(R"([{"TrafficFiles": [{"Violations": [
        {"Event": "Overspeed", "Flags": ["Event"]}]}]}])"));
    EXPECT_EQ(info.ftpEntry(1).fileBits, 1);
    EXPECT_EQ(info.ftpEntry(0).address, "");
    // Index 0 is a violation like the others.
    kv::platform::pushConfig("TrafficNAS", parse(R"([{"TrafficFiles": [{"Violations": [
        {"Event": "TrafficGate", "Flags": ["Mosaic"]}]}]}])"));
    EXPECT_EQ(info.ftpEntry(0).fileBits, 2);
    EXPECT_EQ(info.ftpEntry(0).address, "192.168.1.20");
    kv::platform::pushConfig("SFTP", parse(R"([{"Protocol": "SFTP", "Enable": true,
                                               "Address": "s.example"}])"));
    EXPECT_EQ(info.ftpUrl(), "ftps://s.example/");

    // Up to three FTP or SFTP servers each get a map, a disabled one an empty map; others are
    // not servers.
    kv::platform::pushConfig("TrafficNAS", parse(R"([
        {"TrafficFiles": [{"Violations": [{"Event": "Overspeed", "Flags": [], "Types": ["dav"]}]}]},
        {"TrafficFiles": [{"Violations": [{"Event": "Overspeed", "Flags": [], "Types": ["dav"]}]}]},
        {"TrafficFiles": [{"Violations": [{"Event": "Overspeed", "Flags": [], "Types": ["dav"]}]}]},
        {"TrafficFiles": [{"Violations": [{"Event": "Overspeed", "Flags": [], "Types": ["dav"]}]}]},
        {"TrafficFiles": [{"Violations": [{"Event": "Overspeed", "Flags": [], "Types": ["dav"]}]}]}])"));
    kv::platform::pushConfig("NAS", parse(R"([{"Protocol": "SMB", "Enable": true},
        {"Protocol": "SFTP", "Enable": true}, {"Protocol": "FTP", "Enable": true},
        {"Protocol": "FTP", "Enable": true}, {"Protocol": "FTP", "Enable": true}])"));
    EXPECT_TRUE(info.ftpServerMap(1)[std::make_pair(1, 7)]);
    kv::platform::pushConfig("NAS", parse(R"([{"Protocol": "SMB", "Enable": true},
        {"Protocol": "SFTP", "Enable": true}, {"Protocol": "FTP", "Enable": false},
        {"Protocol": "FTP", "Enable": true}, {"Protocol": "FTP", "Enable": true}])"));
    EXPECT_TRUE(info.ftpServerMap(0)[std::make_pair(1, 7)]);
    EXPECT_TRUE(info.ftpServerMap(1).empty());
    EXPECT_TRUE(info.ftpServerMap(2)[std::make_pair(1, 7)]);
    EXPECT_FALSE(info.ftpServerMap(2)[std::make_pair(1, 8)]);
}

// The upload address is chosen again whenever "NAS" arrives, also unchanged: the records that a
// later "TrafficNAS" filled then pick the interface; the first interface of the server's subnet
// wins.
TEST_F(RedundantInfoTest, theUploadAddressFollowsTheServers) {
    CRedundantInfo info;
    kv::platform::pushConfig("Network", parse(R"({"DefaultInterface": "eth0",
        "eth0": {"IPAddress": "10.0.0.5", "SubnetMask": "255.255.255.0"},
        "eth1": {"IPAddress": "192.168.1.5", "SubnetMask": "255.255.255.0"},
        "eth2": {"IPAddress": "192.168.1.6", "SubnetMask": "255.255.0.0"}})"));
    const Json::Value nas = parse(R"([{"Protocol": "FTP", "Enable": true,
                                       "Address": "192.168.1.20"}])");
    kv::platform::pushConfig("NAS", nas);
    EXPECT_EQ(info.ipAddress(), "10.0.0.5");  // no server record yet
    kv::platform::pushConfig("TrafficNAS", parse(R"([{"TrafficFiles": [{"Violations": [
        {"Event": "All", "Flags": ["Event"]}]}]}])"));
    EXPECT_EQ(info.ftpEntry(3).address, "192.168.1.20");
    EXPECT_EQ(info.ipAddress(), "10.0.0.5");
    kv::platform::pushConfig("NAS", nas);
    EXPECT_EQ(info.ipAddress(), "192.168.1.5");
}

// An "All" violation ends the update of the per-violation servers: later servers are not looked
// at, whether its flags name files or none.
TEST_F(RedundantInfoTest, anAllViolationEndsTheServerUpdate) {
    CRedundantInfo info;
    kv::platform::pushConfig("NAS", parse(R"([
        {"Protocol": "FTP", "Enable": true, "Address": "192.168.1.20"},
        {"Protocol": "FTP", "Enable": true, "Address": "192.168.1.30"}])"));
    const struct {
        const char* flags;
        const char* address;
        int fileBits;
    } cases[] = {{R"(["Event"])", "192.168.1.20", 1}, {"[]", "", 0}};
    for (const auto& c : cases) {
        kv::platform::pushConfig("TrafficNAS", parse(std::string(R"([
            {"TrafficFiles": [{"Violations": [{"Event": "All", "Flags": )") +
                                                     c.flags +
                                                     R"(}]}]},
            {"TrafficFiles": [{"Violations": [{"Event": "Overspeed", "Flags": ["Mosaic"]}]}]}])"));
        EXPECT_EQ(info.ftpEntry(1).address, c.address) << c.flags;
        EXPECT_EQ(info.ftpEntry(1).fileBits, c.fileBits) << c.flags;
    }
}

// A new instance takes the configurations as they stand, in the order it attaches to them:
// "TrafficNAS" after "NAS" fills the records, and the address was chosen before they were.
TEST_F(RedundantInfoTest, aNewInstanceReadsTheCurrentConfigurations) {
    kv::platform::pushConfig("NAS", parse(R"([{"Protocol": "FTP", "Enable": true,
                                               "Address": "192.168.1.20"}])"));
    kv::platform::pushConfig("TrafficNAS", parse(R"([{"TrafficFiles": [{"Violations": [
        {"Event": "All", "Flags": ["Mosaic"]}]}]}])"));
    CRedundantInfo info;
    EXPECT_EQ(info.ftpEntry(7).address, "192.168.1.20");
    EXPECT_EQ(info.ftpEntry(7).fileBits, 2);
    EXPECT_EQ(info.ftpUrl(), "ftp://192.168.1.20/");
    EXPECT_EQ(info.ipAddress(), "10.0.0.5");
}
