// Values from outside that a reader cannot take are named, never read as 0: the checks every
// reader of a rule, a scene or a module goes through, and the line they give.
#include "app/config/SizeFilter.h"
#include "app/config/ValueRefusal.h"
#include "app/config/test/FakePlatform.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>

using namespace Zorvan::Intelli;
using configtest::parse;

namespace {

// The refusal of one check, as its line says it ("" when the value was taken).
template <class Check>
std::string refusalOf(Check check) {
    CValueRefusal refusal;
    const bool taken = check(refusal);
    EXPECT_EQ(taken, !refusal.refused());
    return refusal.text();
}

}  // namespace

TEST(Config_ValueRefusal, pointsOffTheGridOrNotNumbersAreNamed) {
    struct Case {
        const char* points;
        const char* refusal;
    } cases[] = {
        {"[[0, 0], [8191, 8191], [4096.5, 12]]", ""},
        {"null", ""},
        {"[]", ""},
        {"[[10, 20], [1e308, -1e308]]",
         "DetectLine[1] is [1e+308,-1e+308], not a point [x, y] of the 0..8191 grid"},
        {R"([["NaN", "Infinity"], [1, 2]])",
         R"(DetectLine[0] is ["NaN","Infinity"], not a point [x, y] of the 0..8191 grid)"},
        {"[[0, 0], [8192, 0]]",
         "DetectLine[1] is [8192,0], not a point [x, y] of the 0..8191 grid"},
        {"[[-8, 800]]", "DetectLine[0] is [-8,800], not a point [x, y] of the 0..8191 grid"},
        {"[[1, 2], null]", "DetectLine[1] is null, not a point [x, y] of the 0..8191 grid"},
        {"[[1, 2, 3]]", "DetectLine[0] is [1,2,3], not a point [x, y] of the 0..8191 grid"},
        {"[[true, 2]]", "DetectLine[0] is [true,2], not a point [x, y] of the 0..8191 grid"},
        {R"("[[1, 2]]")",
         R"(DetectLine is "[[1, 2]]", not a list of points [[x, y], ...] of the 0..8191 grid)"},
    };
    for (const Case& c : cases) {
        const Json::Value points = parse(c.points);
        EXPECT_EQ(
            refusalOf([&](CValueRefusal& r) { return checkGridPoints(points, "DetectLine", r); }),
            c.refusal)
            << c.points;
    }
}

// A line or region needs its points: a shorter list is named with the shape; what is no list is
// left to the point checks.
TEST(Config_ValueRefusal, listsOfTooFewPointsAreNamedWithTheirShape) {
    struct Case {
        const char* points;
        Json::ArrayIndex min;
        const char* shape;
        const char* refusal;
    } cases[] = {
        {"[[1, 2]]", 2, "line",
         "DetectLine is [[1,2]], not a line of at least 2 points [x, y] of the 0..8191 grid"},
        {"[]", 2, "line",
         "DetectLine is [], not a line of at least 2 points [x, y] of the 0..8191 grid"},
        {"[[1, 2], [3, 4]]", 2, "line", ""},
        {"[[1, 2], [3, 4]]", 3, "region",
         "DetectLine is [[1,2],[3,4]], not a region of at least 3 points [x, y] of the 0..8191 "
         "grid"},
        {"[[1, 2], [3, 4], [5, 6]]", 3, "region", ""},
        {"null", 3, "region", ""},
        {R"("[[1, 2]]")", 3, "region", ""},
    };
    for (const Case& c : cases) {
        const Json::Value points = parse(c.points);
        EXPECT_EQ(refusalOf([&](CValueRefusal& r) {
                      return checkPointCount(points, c.min, c.shape, "DetectLine", r);
                  }),
                  c.refusal)
            << c.points;
    }
}

// A line whose points are all one point has no length, a region whose points all lie on one line
// no area: the analysis takes either and never fires. Each is named with its shape; a shape of too
// few points keeps its own line, and a list holding what is no point is left to the point checks.
TEST(Config_ValueRefusal, linesOfNoLengthAndRegionsOfNoAreaAreNamed) {
    const std::string line =
        ", not a line of at least 2 points [x, y] of the 0..8191 grid that are not all one point";
    const std::string region =
        ", not a region of at least 3 points [x, y] of the 0..8191 grid "
        "that do not all lie on one line";
    struct Case {
        const char* points;
        DrawnShape shape;
        std::string refusal;
    } cases[] = {
        {"[[2560, 500], [2560, 500]]", DrawnShape::line,
         "DetectLine is [[2560,500],[2560,500]]" + line},
        {"[[7, 7], [7, 7], [7.0, 7]]", DrawnShape::line,
         "DetectLine is [[7,7],[7,7],[7.0,7]]" + line},
        {"[[2560, 500], [2560, 501]]", DrawnShape::line, ""},
        {"[[1, 1], [1, 1], [2, 1]]", DrawnShape::line, ""},  // a polyline with one step
        {"[[1000, 1000], [2000, 2000], [3000, 3000]]", DrawnShape::region,
         "DetectLine is [[1000,1000],[2000,2000],[3000,3000]]" + region},
        {"[[5, 5], [5, 5], [5, 5]]", DrawnShape::region,
         "DetectLine is [[5,5],[5,5],[5,5]]" + region},
        {"[[0, 0], [0, 0], [8191, 0], [4096, 0]]", DrawnShape::region,
         "DetectLine is [[0,0],[0,0],[8191,0],[4096,0]]" + region},
        {"[[1000, 1000], [2000, 2000], [3000, 3001]]", DrawnShape::region, ""},
        {"[[0, 0], [0, 0], [8191, 0], [8191, 0.5]]", DrawnShape::region, ""},
        {"[[0, 0], [2, 2], [2, 0], [0, 2]]", DrawnShape::region, ""},  // a bow-tie spans a surface
        {"[[1, 2]]", DrawnShape::line,
         "DetectLine is [[1,2]], not a line of at least 2 points [x, y] of the 0..8191 grid"},
        {"[[1, 2], [1, 2]]", DrawnShape::region,
         "DetectLine is [[1,2],[1,2]], not a region of at least 3 points [x, y] of the 0..8191 "
         "grid"},
        {R"([[1, 1], [1, 1], ["a", 1]])", DrawnShape::region, ""},
        {"null", DrawnShape::line, ""},
        {R"("[[1, 1], [1, 1]]")", DrawnShape::line, ""},
    };
    for (const Case& c : cases) {
        const Json::Value points = parse(c.points);
        EXPECT_EQ(refusalOf([&](CValueRefusal& r) {
                      return checkShape(points, c.shape, "DetectLine", r);
                  }),
                  c.refusal)
            << c.points;
    }
}

// A calibration staff drawn with its ends needs both ends apart, its length and a type of its
// table (left out, a length or the ends stay as the analysis took them: 0, the picture's corner);
// a staff with neither end is one not drawn and only its values are looked at.
TEST(Config_ValueRefusal, aDrawnStaffNeedsItsEndsApartItsLengthAndAKnownType) {
    static const Zorvan::Infra::NameValue types[] = {
        {"Horizontal", 0}, {"Vertical", 1}, {"Any", 2}, {"Cross", 3}, {nullptr, 0}};
    const std::string needs = R"(: a staff needs its "Start", "End" and "Length")";
    struct Case {
        const char* staff;
        std::string refusal;
    } cases[] = {
        {R"({"Start": [1000, 2000], "End": [1000, 3400], "Length": 1.7, "Type": "Vertical"})", ""},
        {R"({"Start": [1000, 2000], "End": [1000, 3400], "Length": 0})", ""},
        {R"({"Length": 1})", ""},  // not drawn: the default calibration's staff
        {"{}", ""},
        {"null", ""},
        {R"({"Start": [1000, 2000], "End": [1000, 3400], "Lenght": 1.7, "Type": "Vertical"})",
         "S.Length is missing" + needs},
        {R"({"Start": [1000, 2000], "Length": 1.7})", "S.End is missing" + needs},
        {R"({"End": [1000, 2000], "Length": 1.7})", "S.Start is missing" + needs},
        {R"({"Start": [1000, 2000], "End": [1000, 3400], "Length": 1.7, "Type": "Diagonal"})",
         R"(S.Type is "Diagonal", not one of Horizontal, Vertical, Any or Cross)"},
        {R"({"Length": 1, "Type": 1})",
         "S.Type is 1, not one of Horizontal, Vertical, Any or Cross"},
        {R"({"Start": [1000, 2000], "End": [1000.0, 2000], "Length": 1.7})",
         R"(S.End is [1000.0,2000], not a point [x, y] of the 0..8191 grid other than "Start" )"
         "(a staff of some length)"},
        {R"({"Start": [1000, 2000], "End": [1000, 8192], "Length": 1.7})",
         "S.End is [1000,8192], not a point [x, y] of the 0..8191 grid"},
        {"[1, 2]", R"(S is [1,2], not a staff {"Start": [x, y], "End": [x, y], "Length": metres})"},
    };
    for (const Case& c : cases) {
        const Json::Value staff = parse(c.staff);
        EXPECT_EQ(
            refusalOf([&](CValueRefusal& r) { return checkStaff(staff, 100.0, types, "S", r); }),
            c.refusal)
            << c.staff;
    }
    // A missing member is named once, after what was there: the first refusal wins.
    CValueRefusal refusal;
    refusal.refuseMissing("A", "why");
    refusal.refuse("B", Json::Value(1), "2");
    EXPECT_EQ(refusal.text(), "A is missing: why");
    refusal.clear();
    refusal.refuse("B", Json::Value(1), "2");
    EXPECT_EQ(refusal.text(), "B is 1, not 2");
}

TEST(Config_ValueRefusal, numbersMustBeNumbersTheFieldHolds) {
    struct Case {
        const char* value;
        int64_t min, max;
        const char* refusal;
    } cases[] = {
        {"5", 0, 255, ""},
        {"255", 0, 255, ""},
        {"null", 0, 255, ""},
        {"5.0", 0, 255, ""},
        {R"("NaN")", 0, 255, R"(Sensitivity is "NaN", not an integer from 0 to 255)"},
        {R"("5")", 0, 255, R"(Sensitivity is "5", not an integer from 0 to 255)"},
        {"256", 0, 255, "Sensitivity is 256, not an integer from 0 to 255"},
        {"-1", 0, 255, "Sensitivity is -1, not an integer from 0 to 255"},
        {"5.5", 0, 255, "Sensitivity is 5.5, not an integer from 0 to 255"},
        {"true", 0, 255, "Sensitivity is true, not an integer from 0 to 255"},
        {"1e308", 0, 255, "Sensitivity is 1e+308, not an integer from 0 to 255"},
        {"[5]", 0, 255, "Sensitivity is [5], not an integer from 0 to 255"},
        // Past 2^53 the integer itself is compared, not its nearest double.
        {"9223372036854775807", INT64_MIN, INT64_MAX, ""},
        {"18446744073709551615", 0, INT64_MAX,
         "Sensitivity is 18446744073709551615, not an integer from 0 to 9223372036854775807"},
        {"4294967296", 0, 4294967295,
         "Sensitivity is 4294967296, not an integer from 0 to 4294967295"},
    };
    for (const Case& c : cases) {
        const Json::Value v = parse(c.value);
        EXPECT_EQ(refusalOf([&](CValueRefusal& r) {
                      return checkInteger(v, c.min, c.max, "Sensitivity", r);
                  }),
                  c.refusal)
            << c.value;
    }
    EXPECT_EQ(refusalOf([](CValueRefusal& r) {
                  return checkFits<uint16_t>(Json::Value(70000), "TrackDuration", r);
              }),
              "TrackDuration is 70000, not an integer from 0 to 65535");
    EXPECT_EQ(refusalOf([](CValueRefusal& r) {
                  return checkNumber(parse(R"("Infinity")"), 0, 1, "Ratio", r);
              }),
              R"(Ratio is "Infinity", not a number from 0 to 1)");
}

// A range is written as the reader would type it: a whole bound in all its digits, any other in
// the fewest digits that read back as it (a float's as the float), never rounded to six digits.
TEST(Config_ValueRefusal, rangesAreWrittenWithTheDigitsOfTheirBounds) {
    struct Case {
        double min, max;
        const char* range;
    } cases[] = {
        {0.0, UINT32_MAX / 100.0, "0 to 42949672.95"},
        {0.0, INT32_MAX / 100.0, "0 to 21474836.47"},
        {0.0, 21474836.0, "0 to 21474836"},
        {INT32_MIN, INT32_MAX, "-2147483648 to 2147483647"},
        {-FLT_MAX, FLT_MAX, "-3.4028235e+38 to 3.4028235e+38"},
        {0.0, 3.4e38, "0 to 3.4e+38"},
        {0.5, 0.1, "0.5 to 0.1"},
        {0.0, 9007199254740993.0, "0 to 9007199254740992"},
        {0.0, 1e300, "0 to 1e+300"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusalOf([&](CValueRefusal& r) {
                      return checkNumber(Json::Value("x"), c.min, c.max, "Length", r);
                  }),
                  std::string(R"(Length is "x", not a number from )") + c.range);
    }
}

TEST(Config_ValueRefusal, namesTheFirstRefusalOnlyAndListsTheNames) {
    static const Zorvan::Infra::NameValue directions[] = {
        {"LeftToRight", 0}, {"RightToLeft", 1}, {"Both", 2}, {nullptr, 0}};
    CValueRefusal refusal;
    EXPECT_TRUE(checkName(Json::Value("Both"), directions, "Direction", refusal));
    EXPECT_FALSE(checkName(Json::Value("Bothh"), directions, "Direction", refusal));
    EXPECT_FALSE(checkName(Json::Value(2), directions, "Other", refusal));
    EXPECT_EQ(refusal.member(), "Direction");
    EXPECT_EQ(refusal.text(),
              R"(Direction is "Bothh", not one of LeftToRight, RightToLeft or Both)");
    refusal.clear();
    EXPECT_FALSE(refusal.refused());
    EXPECT_EQ(refusal.text(), "");
    // A long value is named by its start.
    Json::Value points(Json::arrayValue);
    for (int i = 0; i < 100; ++i) points.append(i);
    refusal.refuse("DetectRegion", points, "a list");
    EXPECT_LT(refusal.text().size(), 140u) << refusal.text();
    EXPECT_NE(refusal.text().find("...,"), std::string::npos) << refusal.text();
}

TEST(Config_ValueRefusal, sizeFiltersAreCheckedAsTheirModeReadsThem) {
    struct Case {
        const char* filter;
        const char* refusal;
    } cases[] = {
        {R"({"Type": "ByLength", "MaxSize": [8191, 8191], "MinSize": [0, 0],
             "CalibrateBoxs": [{"Ratio": 1.0, "CenterPoint": [4096, 4096]}]})",
         ""},
        {R"({"MeasureMode": "Metric", "MaxSize": [2.5, 1.8], "BySize": true, "ByArea": 0})", ""},
        {"null", ""},
        {R"({"MinSize": ["a", 1]})",
         R"(SizeFilter.MinSize is ["a",1], not a point [x, y] of the 0..8191 grid)"},
        {R"({"MeasureMode": "Metric", "MaxSize": [2.5, "NaN"]})",
         R"(SizeFilter.MaxSize[1] is "NaN", not a number from 0 to 21474836)"},
        {R"({"MeasureMode": "Metrik"})",
         R"(SizeFilter.MeasureMode is "Metrik", not one of Pixel, Metric or CalibratedPixel)"},
        {R"({"MaxAreaSize": [9000, 1]})",
         "SizeFilter.MaxAreaSize is [9000,1], not a point [x, y] of the 0..8191 grid"},
        {R"({"MinArea": "big"})", R"(SizeFilter.MinArea is "big", not a number from 0 to 3.4e+38)"},
        {R"({"ByRatio": 3})", "SizeFilter.ByRatio is 3, not an integer from 0 to 1"},
        {R"({"CalibrateBoxs": [{"CenterPoint": [1, 1]}, {"CenterPoint": [1, -1]}]})",
         "SizeFilter.CalibrateBoxs[1].CenterPoint is [1,-1], not a point [x, y] of the 0..8191 "
         "grid"},
        {R"({"AreaCalibrateBoxs": [5]})",
         R"(SizeFilter.AreaCalibrateBoxs[0] is 5, not a box {"CenterPoint": [x, y], "Ratio": r})"},
        {"[1]", "SizeFilter is [1], not a size filter object"},
    };
    for (const Case& c : cases) {
        const Json::Value filter = parse(c.filter);
        EXPECT_EQ(
            refusalOf([&](CValueRefusal& r) { return checkSizeFilter(filter, "SizeFilter", r); }),
            c.refusal)
            << c.filter;
    }
}
