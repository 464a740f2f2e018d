// The capability registry of each unit kind, once every unit's operators are registered: the
// whole key list and exactly the keys each kind implements itself.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plugins/common/data/AlgUtilsACCUnit.h"
#include "plugins/common/data/AlgUtilsOps.h"
#include "plugins/common/units/test/CapabilityKeys.h"

// Builds the capability map of four unit types and compares it with expectations written out by
// hand. The shared key list says which entries a map must have, and the per-kind sets say which of
// those entries must be true. A key that a kind doesn't implement must still be present, with the
// value false.
TEST(UnitsRegistry, eachKindMarksExactlyWhatItImplements) {
    const std::set<std::string>& keys = kvtest::capabilityKeys();
    const std::set<std::string> arm = {
        "calc_hist",
        "OpticalFlowPyrLK",
        "Laplacian",
        "VibeSeq_Segmentation",
        "DilateErode",
        "Arithmetic",
        "img_thresh_base",
        "Blur",
        "MedianBlur",
        "CCL",
        "Sobel",
        "Canny",
        "ImageFlip",
        "BilinearResize",
        "MatrixResize",
        "MatrixResizeWithLut",
        "LinearMapping",
        "LutMapping",
        "MaskHideOut",
        "CLAHE",
        "ClipRectangle",
        "Integral",
        "DataTypeConvert",
        "FeatureMatch_Cosdist",
        "FeatureMatch_CosdistWithTopN",
        "FeatureMatch_Euclid",
        "MatrixMultiply",
        "WarpAffine",
        "WarpPerspective",
        "LoG",
        "LineDetect",
        "CnnPreProcess",
        "Approximate_SoftMax",
        "RoiAlign",
        "InterPolate",
        "Transpose",
        "ArgMax",
        "Reduce",
        "PlateGrayEdge",
        "FeatureDetect",
        "CRC32",
        "GridSample",
        "RayIntersect_AccelBuild",
    };
    // "ImageCopy" is listed here but not for ARM, so the same key must read true in this map and
    // false in the ARM one.
    const std::set<std::string> ive = {
        "calc_hist",
        "OpticalFlowPyrLK",
        "DilateErode",
        "Arithmetic",
        "img_thresh_base",
        "Blur",
        "CCL",
        "Sobel",
        "Canny",
        "BilinearResize",
        "LutMapping",
        "Integral",
        "WarpAffine",
        "CnnPreProcess",
        "ImageCopy",
        "MatrixCopy",
        "MagAndAng",
        "GMM2_IVE",
        "Bit16ToBit8",
        "CCL2",
    };
    const std::set<std::string> vgs = {
        "BilinearResize",
        "MatrixResize",
        "CnnPreProcess",
    };
    // The loop below compares maps only with this list, so the fixed count is what notices a key
    // added to or dropped from the list itself.
    ASSERT_EQ(keys.size(), 83u);
    struct Case {
        uint32_t type;
        // Null means that every key is expected to be false.
        const std::set<std::string>* own;
    } cases[] = {
        {kAccUnitC, nullptr}, {kAccUnitARM, &arm}, {kAccUnitSDIVE, &ive}, {kAccUnitSDVGS, &vgs}};
    for (const Case& c : cases) {
        AlgCapabilityMap map = AlgUtils_BuildCapabilityMap(c.type);
        // Equal sizes, together with finding each key below, rule out extra entries in the map.
        EXPECT_EQ(map.size(), keys.size()) << "unit type " << c.type;
        for (const std::string& k : keys) {
            auto it = map.find(k);
            // Fatal, because the iterator is dereferenced below; a missing key also ends the test
            // for the remaining kinds.
            ASSERT_NE(it, map.end()) << k;
            // The null test must come first, since kAccUnitC has no set to search.
            const bool expected = c.own && c.own->count(k) != 0;
            EXPECT_EQ(it->second, expected) << "unit type " << c.type << " key " << k;
        }
    }
}
