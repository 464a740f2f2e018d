#include <gtest/gtest.h>

#include "plugins/ids/business/IdsNameTables.h"

using namespace zvids;

TEST(IdsNameTables, ObjectTypeMap) {
    const auto& m = IdsObjTypeMap();
    EXPECT_EQ(m.size(), 162u);
    EXPECT_EQ(m.at(5), 161);
    EXPECT_EQ(m.at(184), 70);
    EXPECT_EQ(m.at(198), 204);
    for (int absent : {44,  71,  73,  77,  78,  79,  83,  85,  87,  89,  115, 117, 139,
                       140, 144, 146, 151, 154, 165, 166, 185, 193, 195, 197, 199, -1})
        EXPECT_EQ(m.count(absent), 0u) << absent;
    // Every row, in key order: a changed value anywhere changes this digest of the table.
    int64_t digest = 0;
    for (const auto& row : m) digest = (digest * 31 + row.first * 1000 + row.second) % 1000000007;
    EXPECT_EQ(digest, 658251365);
}

TEST(IdsNameTables, TrackingMaps) {
    EXPECT_EQ(IdsOtCodeMap(), (std::map<int32_t, int32_t>{{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 3}}));
    const auto& attr = IdsOtAttrMap();
    EXPECT_EQ(attr.at(-1), 0);
    EXPECT_EQ(attr.at(0), 1);
    EXPECT_EQ(attr.at(1), 2);
    EXPECT_EQ(attr.count(2), 0u);
}
