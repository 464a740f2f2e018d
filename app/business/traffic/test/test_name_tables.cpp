#include <gtest/gtest.h>

#include "app/business/traffic/TrafficNameTables.h"

using namespace Zorvan::Intelli;

namespace {

int rows(const NameValue* table) {
    int n = 0;
    while (table[n].name != nullptr) ++n;
    return n;
}

}  // namespace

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
