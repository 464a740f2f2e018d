/*
 * Exercises the conversions between configuration JSON and the plain records that the analysis
 * side uses: size filters and point lists on the way in, object tracks and calibrated sizes on the
 * way out, plus the search for overlong point lists. Input is mostly JSON text turned into a value
 * by parse, and the resulting fields are compared one by one. Coordinates on the 0..8191 grid are
 * expected divided by 8 with the remainder dropped, so 8191 becomes 1023. Filters and point arrays
 * built here belong to the test, which hands them back to the matching free function; that call
 * also nulls the pointer.
 */
#include "app/config/JsonAccess.h"
#include "app/config/SizeFilter.h"
#include "app/config/test/FakePlatform.h"

#include <gtest/gtest.h>

using namespace Zorvan::Intelli;
using configtest::parse;

// Each row pairs a filter text with its whole expected record. Metric sizes are metres stored as
// centimetres (2.5 gives 250), while both pixel modes divide by 8 (80 gives 10).
TEST(Config_SizeFilter, buildsRecordsByMode) {
    struct Case {
        const char* json;
        // The flags are bits: BySize sets 1, ByArea 2 and ByRatio 4. A number or a boolean may
        // switch one on, and the 3 given for ByRatio still sets only its own bit.
        uint8_t type, mode, flags;
        int32_t minW, minH, maxW, maxH;
    } cases[] = {
        {R"({"Type":"ByLength","MeasureMode":"Metric","MaxSize":[2.5,1.8],"BySize":1})", 0, 1, 1, 0,
         0, 250, 180},
        // Centimetres are truncated, not rounded.
        {R"({"Type":"ByLength","MeasureMode":"Metric","MinSize":[0.019,1.257]})", 0, 1, 0, 1, 125,
         0, 0},
        {R"({"Type":"ByLength","MeasureMode":"Pixel","MinSize":[80,160],"ByArea":true})", 0, 0, 2,
         10, 20, 0, 0},
        {R"({"Type":"ByWidthHeight","MeasureMode":"CalibratedPixel","MinSize":[0,8191],
             "MaxSize":[8191,8191],"ByRatio":3})",
         1, 2, 4, 0, 1023, 1023, 1023},
    };
    for (const Case& c : cases) {
        AlgSizeFilter* filter = nullptr;
        ASSERT_EQ(GetSizeFilterNew(&filter, parse(c.json)), 1) << c.json;
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->type, c.type);
        EXPECT_EQ(filter->measureMode, c.mode);
        EXPECT_EQ(filter->flags, c.flags);
        EXPECT_EQ(filter->minWidth, c.minW);
        EXPECT_EQ(filter->minHeight, c.minH);
        EXPECT_EQ(filter->maxWidth, c.maxW);
        EXPECT_EQ(filter->maxHeight, c.maxH);
        EXPECT_EQ(filter->minArea, 0.0f);  // absent reads as 0
        freeSizeFilter(&filter);
        EXPECT_EQ(filter, nullptr);
    }
}

// Covers the optional members. Sizes below one step of 8 vanish, so MinRatioSize [7,8] becomes 0
// and 1, and a box list can be absent, empty or filled, each with its own outcome.
TEST(Config_SizeFilter, areaRatioAndCalibrationBoxes) {
    AlgSizeFilter* filter = nullptr;
    ASSERT_EQ(GetSizeFilterNew(&filter, parse(R"({"Type":"ByLength","MeasureMode":"Pixel",
        "MinArea":1.5,"MaxRatio":2,"MaxAreaSize":[8191,16],"MinRatioSize":[7,8],
        "CalibrateBoxs":[{"CenterPoint":[8191,0],"Ratio":0.5},{"CenterPoint":[16,24]}],
        "RatioCalibrateBoxs":[]})")),
              1);
    EXPECT_FLOAT_EQ(filter->minArea, 1.5f);
    EXPECT_FLOAT_EQ(filter->maxRatio, 2.0f);
    EXPECT_EQ(filter->maxAreaWidth, 1023);
    EXPECT_EQ(filter->maxAreaHeight, 2);
    EXPECT_EQ(filter->minRatioWidth, 0);
    EXPECT_EQ(filter->minRatioHeight, 1);
    // ASSERT rather than EXPECT, because the following lines dereference the pointer and index the
    // boxes; a failure has to end the test before that.
    ASSERT_NE(filter->calibrateBoxes, nullptr);
    ASSERT_EQ(filter->calibrateBoxes->count, 2u);
    EXPECT_EQ(filter->calibrateBoxes->boxes[0].centerX, 1023);
    EXPECT_EQ(filter->calibrateBoxes->boxes[0].centerY, 0);
    EXPECT_FLOAT_EQ(filter->calibrateBoxes->boxes[0].ratio, 0.5f);
    EXPECT_EQ(filter->calibrateBoxes->boxes[1].centerX, 2);
    // An absent list leaves the pointer null, whereas the empty list given for the ratio boxes
    // yields a record with count 0. Code that walks the boxes has to cope with both.
    EXPECT_EQ(filter->areaCalibrateBoxes, nullptr);
    ASSERT_NE(filter->ratioCalibrateBoxes, nullptr);
    EXPECT_EQ(filter->ratioCalibrateBoxes->count, 0u);
    freeSizeFilter(&filter);
    freeSizeFilter(&filter);  // null holder: nothing happens

    // A box list that is not a list holds no box.
    ASSERT_EQ(GetSizeFilterNew(&filter, parse(R"({"Type":"ByLength","MeasureMode":"Pixel",
        "CalibrateBoxs":{"CenterPoint":[8,8],"Ratio":1},"AreaCalibrateBoxs":5})")),
              1);
    // Neither the lone box object nor the number 5 makes the build fail: the member is present, so
    // a record exists, but its count is 0.
    ASSERT_NE(filter->calibrateBoxes, nullptr);
    EXPECT_EQ(filter->calibrateBoxes->count, 0u);
    ASSERT_NE(filter->areaCalibrateBoxes, nullptr);
    EXPECT_EQ(filter->areaCalibrateBoxes->count, 0u);
    freeSizeFilter(&filter);
}

// Every input is a different value, so two swapped fields cannot go unnoticed. The coordinates are
// successive multiples of 8, which come out as 1 to 14 after the division.
TEST(Config_SizeFilter, everyAreaAndRatioPairLandsInItsOwnField) {
    AlgSizeFilter* filter = nullptr;
    ASSERT_EQ(GetSizeFilterNew(&filter, parse(R"({"Type":"ByLength","MeasureMode":"Pixel",
        "MinAreaSize":[8,16],"MaxAreaSize":[24,32],"MinRatioSize":[40,48],
        "MaxRatioSize":[56,64],"MinArea":0.25,"MaxArea":9,"MinRatio":0.5,"MaxRatio":4,
        "AreaCalibrateBoxs":[{"CenterPoint":[72,80],"Ratio":3}],
        "RatioCalibrateBoxs":[{"CenterPoint":[88,96],"Ratio":5},{"CenterPoint":[104,112]}]})")),
              1);
    EXPECT_EQ(filter->calibrateBoxes, nullptr);
    ASSERT_NE(filter->areaCalibrateBoxes, nullptr);
    ASSERT_EQ(filter->areaCalibrateBoxes->count, 1u);
    EXPECT_EQ(filter->areaCalibrateBoxes->boxes[0].centerX, 9);
    EXPECT_EQ(filter->areaCalibrateBoxes->boxes[0].centerY, 10);
    EXPECT_FLOAT_EQ(filter->areaCalibrateBoxes->boxes[0].ratio, 3.0f);
    ASSERT_NE(filter->ratioCalibrateBoxes, nullptr);
    ASSERT_EQ(filter->ratioCalibrateBoxes->count, 2u);
    EXPECT_EQ(filter->ratioCalibrateBoxes->boxes[0].centerX, 11);
    EXPECT_FLOAT_EQ(filter->ratioCalibrateBoxes->boxes[0].ratio, 5.0f);
    EXPECT_EQ(filter->ratioCalibrateBoxes->boxes[1].centerY, 14);
    // The order matters: it follows the sizes 8, 16, ... 64 in the text, so the element at index i
    // must equal i + 1. MaxRatioSize [56,64], for example, fills the last two places with 7 and 8.
    const int32_t got[] = {filter->minAreaWidth,  filter->minAreaHeight, filter->maxAreaWidth,
                           filter->maxAreaHeight, filter->minRatioWidth, filter->minRatioHeight,
                           filter->maxRatioWidth, filter->maxRatioHeight};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], i + 1) << "field " << i;
    EXPECT_FLOAT_EQ(filter->minArea, 0.25f);
    EXPECT_FLOAT_EQ(filter->maxArea, 9.0f);
    EXPECT_FLOAT_EQ(filter->minRatio, 0.5f);
    EXPECT_FLOAT_EQ(filter->maxRatio, 4.0f);
    freeSizeFilter(&filter);
}

TEST(Config_SizeFilter, refusesUnknownCodesAndNonObjects) {
    const char* bad[] = {R"({"Type":"ByArea","MeasureMode":"Pixel"})",
                         R"({"Type":"ByLength","MeasureMode":"Inch"})", "[1,2]", "\"text\"",
                         R"({"Type":5,"MeasureMode":"Pixel"})"};
    for (const char* json : bad) {
        // A marker that is never dereferenced, only compared. Starting from null could not show
        // whether a refused build leaves the caller's pointer alone or clears it.
        AlgSizeFilter* filter = reinterpret_cast<AlgSizeFilter*>(0x1);
        EXPECT_EQ(GetSizeFilterNew(&filter, parse(json)), 0) << json;
        EXPECT_EQ(filter, reinterpret_cast<AlgSizeFilter*>(0x1));  // untouched
    }
    // A valid filter with nowhere to put the record is not built either.
    EXPECT_EQ(GetSizeFilterNew(nullptr, parse(R"({"Type":"ByLength","MeasureMode":"Pixel"})")), 0);
}

TEST(Config_Geometry, pointListsAtGridEdges) {
    AlgPointArray points{};
    // Entries that are not points still take a place, so the count is 5 and later points keep
    // their index. The 23 shows the truncation: 23 / 8 is 2.875 and is stored as 2.
    ASSERT_TRUE(getPolygonPoints(&points, parse("[[8191, 0], null, [16, 23], 5, [0, 8191]]")));
    ASSERT_EQ(points.count, 5u);
    EXPECT_EQ(points.points[0].x, 1023);
    EXPECT_EQ(points.points[0].y, 0);
    EXPECT_EQ(points.points[1].x, 0);
    EXPECT_EQ(points.points[2].x, 2);
    EXPECT_EQ(points.points[2].y, 2);
    EXPECT_EQ(points.points[3].x, 0);  // not an array: stays (0, 0)
    EXPECT_EQ(points.points[4].y, 1023);
    freePolygonPoints(&points);
    EXPECT_EQ(points.points, nullptr);

    // The raw variant takes coordinates as they stand: 1023 stays 1023, where the scaling one
    // would give 127.
    AlgPointArray raw{};
    ASSERT_TRUE(getPolygonPointsRaw(&raw, parse("[[1023, 7]]")));
    EXPECT_EQ(raw.points[0].x, 1023);
    EXPECT_EQ(raw.points[0].y, 7);
    freePolygonPoints(&raw);

    AlgPointArray untouched{};
    // A preset count reveals whether the record is written. Empty and null lists both succeed
    // without touching it, so a caller must initialise the record itself to read "no points" from
    // it.
    untouched.count = 9;
    EXPECT_TRUE(getPolygonPoints(&untouched, parse("[]")));
    EXPECT_TRUE(getPolygonPoints(&untouched, Json::Value()));
    EXPECT_EQ(untouched.count, 9u);
}

TEST(Config_Geometry, objectSearchTrackAndCalibration) {
    EXPECT_EQ(findObjectById(nullptr, 0, 1), nullptr);
    AlgObjectRecord objects[3] = {};
    objects[0].objectId = 4;
    objects[1].objectId = 9;
    objects[2].objectId = 9;
    // Object 0 does have id 4, but a count of 0 means that no element may be looked at.
    EXPECT_EQ(findObjectById(objects, 0, 4), nullptr);
    // Ids 9 and 9 are duplicates; the first match in array order is returned.
    EXPECT_EQ(findObjectById(objects, 3, 9), &objects[1]);
    EXPECT_EQ(findObjectById(objects, 3, 5), nullptr);

    AlgPoint trackPoints[2] = {{1, 2}, {1023, 0}};
    // The track only points at the local array, so nothing here is freed.
    AlgTrack track{2, trackPoints};
    objects[0].track = &track;
    Json::Value out;
    fillObjectTrack(out, objects[0]);
    Json::Value pairs(Json::arrayValue);
    for (const auto& xy : {std::make_pair(1, 2), std::make_pair(1023, 0)}) {  // not scaled
        Json::Value p(Json::arrayValue);
        p.append(xy.first);
        p.append(xy.second);
        pairs.append(p);
    }
    // Equality in jsoncpp also compares the value types, so the coordinates must be written as
    // signed integers, like the ones appended above.
    EXPECT_EQ(out, pairs);

    float sizes[3] = {1.5f, 2.5f, 3.75f};
    objects[1].type = 155;
    objects[1].attributes = sizes;
    Json::Value calibrated;
    fillCalibrateResult(calibrated, objects[1]);
    EXPECT_EQ(calibrated["ObjectID"].asUInt(), 9u);
    EXPECT_DOUBLE_EQ(calibrated["CalibrateResult"]["Area"].asDouble(), 3.75);
    // The attribute block stays attached while the type changes, which shows that the type alone
    // can suppress the result.
    objects[1].type = 2;
    Json::Value vehicle;
    fillCalibrateResult(vehicle, objects[1]);
    EXPECT_FALSE(vehicle.isMember("CalibrateResult"));
}

TEST(Config_Geometry, aRecordWithoutTrackPointsWritesNoTrack) {
    AlgTrack empty{3, nullptr};
    // The cast gives both list elements one type, without which the list's type could not be
    // deduced. The second track claims 3 points but has no array, so the count must not be trusted
    // on its own.
    for (AlgTrack* track : {static_cast<AlgTrack*>(nullptr), &empty}) {
        AlgObjectRecord object{};
        object.track = track;
        Json::Value out;
        fillObjectTrack(out, object);
        EXPECT_TRUE(out.isNull()) << (track ? "track without points" : "no track");
    }
}

// Types 153 to 156 carry a calibrated size; 152 and 157 check both edges of that range. The object
// id is expected for every type.
TEST(Config_Geometry, calibratedSizeOnlyForRoadDamage) {
    float sizes[3] = {1.5f, 2.5f, 3.75f};
    const struct {
        // Kept as int so that a failure message prints the number; a uint8_t would be streamed as
        // a character.
        int type;
        bool calibrated;
    } cases[] = {{152, false}, {153, true}, {154, true}, {155, true}, {156, true}, {157, false}};
    for (const auto& c : cases) {
        AlgObjectRecord object{};
        object.objectId = 7;
        object.type = static_cast<uint8_t>(c.type);
        object.attributes = sizes;
        Json::Value out;
        fillCalibrateResult(out, object);
        EXPECT_EQ(out["ObjectID"].asUInt(), 7u) << c.type;
        ASSERT_EQ(out.isMember("CalibrateResult"), c.calibrated) << c.type;
        // Indexing a non-const Json::Value creates a missing member, so the sizes are read only
        // where the result is expected.
        if (!c.calibrated) continue;
        EXPECT_DOUBLE_EQ(out["CalibrateResult"]["Width"].asDouble(), 1.5) << c.type;
        EXPECT_DOUBLE_EQ(out["CalibrateResult"]["Height"].asDouble(), 2.5) << c.type;
        EXPECT_DOUBLE_EQ(out["CalibrateResult"]["Area"].asDouble(), 3.75) << c.type;
    }
    AlgObjectRecord bare{};
    bare.type = 154;
    Json::Value out;
    fillCalibrateResult(out, bare);  // no attribute block: the id only
    EXPECT_FALSE(out.isMember("CalibrateResult"));
}

namespace {

// Builds n points [x, 100]. The modulo keeps x on the grid in long lists: point 8192 starts again
// at x = 0.
Json::Value pointList(unsigned n) {
    Json::Value list(Json::arrayValue);
    for (unsigned i = 0; i < n; ++i) {
        Json::Value p(Json::arrayValue);
        p.append(i % 8192);
        p.append(100);
        list.append(p);
    }
    return list;
}

}  // namespace

TEST(Config_SizeFilter, longPointListsAreFoundAtAnyDepth) {
    struct Case {
        const char* what;
        Json::Value doc;
        bool found;
        const char* member;
        unsigned points;
    };
    Json::Value flat(Json::objectValue), edge(Json::objectValue), nested(Json::objectValue),
        numbers(Json::objectValue), deep(Json::objectValue);
    flat["DetectRegion"] = pointList(10000);
    flat["Sensitivity"] = 5;
    // Exactly the limit is still accepted; only a list with more points counts as long, as the
    // limit + 1 list below shows.
    edge["DetectRegion"] = pointList(kPointListLimit);
    nested["ExcludeRegion"].append(pointList(3));
    // The long list is the second element of an array, yet the name expected back is that of the
    // enclosing member, without an index.
    nested["ExcludeRegion"].append(pointList(kPointListLimit + 1));
    nested["DetectLine"] = pointList(2);
    numbers["Values"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 5000; ++i) numbers["Values"].append(i);  // not a point list
    Json::Value* at = &deep;
    // Each step creates an "Inner" object inside the previous one and moves the pointer into it,
    // so the list ends up 40 levels down.
    for (int i = 0; i < 40; ++i) at = &(*at)["Inner"];
    (*at)["DetectRegion"] = pointList(2000);  // past the depth that is walked
    // The rows copy the documents, so all of them must be complete before this table is built.
    const Case cases[] = {
        {"flat", flat, true, "DetectRegion", 10000},
        {"at the limit", edge, false, "", 0},
        {"a list of lists", nested, true, "ExcludeRegion", kPointListLimit + 1},
        {"plain numbers", numbers, false, "", 0},
        {"too deep", deep, false, "", 0},
        {"no document", Json::Value(), false, "", 0},
    };
    for (const Case& c : cases) {
        // Both outputs start fresh in each round, so a search that finds nothing must leave or set
        // them to an empty name and 0.
        std::string member;
        unsigned points = 0;
        EXPECT_EQ(findLongPointList(c.doc, kPointListLimit, member, points), c.found) << c.what;
        EXPECT_EQ(member, c.member) << c.what;
        EXPECT_EQ(points, c.points) << c.what;
    }
}
