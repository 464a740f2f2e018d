#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/business/traffic/TrafficNameTables.h"

using namespace Zorvan::Intelli;

namespace {

int rows(const NameValue* table) {
    int n = 0;
    while (table[n].name != nullptr) ++n;
    return n;
}

// FNV-1a of the rows as "name=value" lines, in table order.
uint64_t digest(const NameValue* table) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; table[i].name != nullptr; ++i)
        for (char c : std::string(table[i].name) + "=" + std::to_string(table[i].value) + "\n") {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001b3ull;
        }
    return h;
}

}  // namespace

// Every row of each table, in order (the first match wins): a changed, moved or dropped row of
// what the records, overlays and upload settings are read with changes its digest.
TEST(TrafficNameTables, everyRowInItsPlace) {
    const struct {
        const char* name;
        const NameValue* table;
        int rows;
        uint64_t digest;
    } tables[] = {
        {"violation index", sg_cfgViolationIndex, 166, 0xf2ae96d5d19d90daull},
        {"traffic event", sg_cfgTrafficEventType, 67, 0x3f8ed7cd04632432ull},
        {"plate type", sg_cfgTrafficPlateType, 22, 0x112b305f4f9ca8f5ull},
        {"vehicle type", sg_cfgVideoAnalyseVehicleType, 74, 0x90fbaa761d237713ull},
        {"brand", sg_cfgCarLogo, 787, 0x271596995555df93ull},
    };
    for (const auto& t : tables) {
        EXPECT_EQ(rows(t.table), t.rows) << t.name;
        EXPECT_EQ(digest(t.table), t.digest) << t.name;
    }
}

TEST(TrafficNameTables, rowsValuesAndFirstMatches) {
    EXPECT_EQ(rows(sg_cfgViolationIndex), 166);
    EXPECT_EQ(rows(sg_cfgTrafficEventType), 67);
    EXPECT_EQ(rows(sg_cfgTrafficPlateType), 22);
    EXPECT_EQ(nameTableValue(sg_cfgViolationIndex, "TrafficGate", -1), 0);
    EXPECT_EQ(nameTableValue(sg_cfgViolationIndex, "TrafficJunction", -1), 0);
    EXPECT_EQ(nameTableValue(sg_cfgViolationIndex, "Overspeed", -1), 1);
    EXPECT_EQ(nameTableValue(sg_cfgViolationIndex, "TrafficOverSpeed", -1), 1);
    EXPECT_EQ(nameTableValue(sg_cfgViolationIndex, "TrafficOverTakeDuringMeeting", -1), 165);
    EXPECT_EQ(nameTableValue(sg_cfgViolationIndex, "trafficgate", -1), -1);  // case matters
    EXPECT_EQ(nameTableValue(sg_cfgTrafficEventType, "TrafficVisibilityDetect", -1), 139);
    EXPECT_EQ(nameTableValue(sg_cfgTrafficPlateType, "Civilaviation", -1), 27);
    EXPECT_EQ(nameTableValue(sg_cfgVideoAnalyseVehicleType, "SUV-MPV", -1), 10);
    EXPECT_EQ(nameTableValue(sg_cfgVideoAnalyseVehicleType, "SuvMpv", -1), 10);
    EXPECT_EQ(nameTableValue(sg_cfgVideoAnalyseVehicleType, "FireEngine", -1), 29);
    EXPECT_EQ(getIndex(sg_cfgCarLogo, "LandCruiser"), 739);
    EXPECT_EQ(sg_cfgCarLogo[739].value, 1001);
    EXPECT_EQ(nameTableValue(sg_cfgUploadFlag, "Mosaic", -1), 1);
    EXPECT_EQ(rows(sg_cfgTrafficDeviceCode), 4);
    EXPECT_EQ(nameTableValue(sg_cfgTrafficDeviceCode, "KV-PTZ", -1), 2);
}
