// The IDS plug-in's build of the operator framework's tables: the operator-id table ends before
// "PolygonCalcIOU" and the capability maps lack the feature-match library and the three late
// operators; everything else stands as in the IVS build.
#include <gtest/gtest.h>

#include "plugins/common/data/AlgUtilsACCUnit.h"
#include "plugins/common/data/AlgUtilsOperatorTable.h"

namespace {

TEST(Data_IdsTables, operatorIdsEndBeforeTheLateOperators) {
    for (const char* name : {"PolygonCalcIOU", "FacesInterpolation", "FeatureMatchCreate",
                             "FeatureMatchDestroy", "FeatureMatchAddBase", "FeatureMatchSearch",
                             "FeatureMatchUpdate", "FeatureMatchGetFeatures", "Detr", "FitEllipse"})
        EXPECT_EQ(-1, AlgUtils_OperatorId(name)) << name;
    const struct {
        const char* name;
        int id;
    } kept[] = {
        {"Preprocess", 0}, {"MatrixMultiply", 40}, {"MatrixLutResize", 29}, {"SuperPixel", 88}};
    for (const auto& k : kept) EXPECT_EQ(k.id, AlgUtils_OperatorId(k.name)) << k.name;
    EXPECT_EQ(nullptr, AlgUtils_OperatorName(97));
    EXPECT_EQ(90u, AlgUtils_OperatorTable().size());  // 89 operators and one second spelling
}

TEST(Data_IdsTables, capabilityMapsLackNineOperatorsOnEveryUnit) {
    for (uint32_t unit : {kAccUnitC, kAccUnitARM, kAccUnitSDVGS, kAccUnitSDIVE}) {
        const AlgCapabilityMap map = AlgUtils_BuildCapabilityMap(unit);
        EXPECT_EQ(74u, map.size()) << unit;
        for (const char* name :
             {"FeatureMatch_Create", "FeatureMatch_Destroy", "FeatureMatch_AddBase",
              "FeatureMatch_Search", "FeatureMatch_Update", "FeatureMatch_GetFeatures",
              "PolygonCalcIOU", "FacesInterpolation", "FitEllipse"})
            EXPECT_EQ(0u, map.count(name)) << unit << " " << name;
        EXPECT_EQ(1u, map.count("FeatureMatch_Hamming")) << unit;
        EXPECT_EQ(1u, map.count("RayIntersect_AccelBuild")) << unit;
    }
}

}  // namespace
