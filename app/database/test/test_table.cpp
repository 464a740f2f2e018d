#include <gtest/gtest.h>

#include "app/database/Table.h"
#include "app/database/test/TestSchema.h"

using namespace Zorvan::Database;
using dbtest::col;

TEST(Database_Table, shapeIsSetOnceAndRefusesBadTypes) {
    ITable* t = createTable();
    std::vector<ColCfg> bad = {col("a", 18), col("b", 4), col("c", 6)};
    EXPECT_FALSE(t->setTableAttr(TableAttr{3, 0, bad.data()}));
    EXPECT_FALSE(t->setTableAttr(TableAttr{3, 3, bad.data()}));
    EXPECT_EQ(t->getColNum(), -1);
    std::vector<ColCfg> good = {col("a", 18), col("b", 4)};
    EXPECT_TRUE(t->setTableAttr(TableAttr{3, 2, good.data()}));
    EXPECT_FALSE(t->setTableAttr(TableAttr{3, 2, good.data()}));
    EXPECT_EQ(t->getColType(0), COL_KIND_INT);
    EXPECT_EQ(t->getColType(1), COL_KIND_STRING);
    destroyTable(t);
}

TEST(Database_Table, appendsReadsAndRefusesMismatches) {
    std::vector<ColCfg> cols = {col("i", 18), col("l", 2), col("d", 3), col("s", 4), col("b", 5)};
    ITable* t = dbtest::makeTable(cols, 3);
    EXPECT_FALSE(t->appendData(0, int64_t{5}));  // an int column takes no int64
    EXPECT_TRUE(t->appendData(1, -5));           // an int64 column takes an int
    int64_t l = 0;
    EXPECT_TRUE(t->getData(1, 0, l));
    EXPECT_EQ(l, -5);
    EXPECT_TRUE(t->appendData(1, int64_t{3000000000LL}));
    int narrowed = 0;
    EXPECT_TRUE(t->getData(1, 1, narrowed));
    EXPECT_EQ(narrowed, static_cast<int>(static_cast<uint32_t>(3000000000LL)));
    EXPECT_FALSE(t->appendData(2, 1));  // a double column never takes integers
    EXPECT_TRUE(t->appendData(3, static_cast<const char*>(nullptr)));
    const void* data = nullptr;
    EXPECT_EQ(t->getDataBuffer(3, 0, data), 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(t->appendData(0, i));
    EXPECT_FALSE(t->appendData(0, 4));  // full at capacity 3
    CPacket blob = makePacket("a\0b", 4);
    EXPECT_TRUE(t->appendData(4, blob));
    CPacket back;
    EXPECT_TRUE(t->getData(4, 0, back));
    EXPECT_EQ(back.getLength(), 4u);
    EXPECT_EQ(back.getBuffer(), blob.getBuffer());  // shared, not copied
    destroyTable(t);
}

TEST(Database_Table, finishOneLinePadsWithDefaults) {
    std::vector<ColCfg> cols = {col("a", 18), col("b", 18), col("c", 4)};
    cols[1].defaultColValue.i = 7;
    cols[2].defaultColValue.s = "dflt";
    struct Case {
        int a, b, c;
        bool ok;
        int rows;
    } cases[] = {{5, 5, 4, true, 5}, {4, 5, 4, true, 5}, {4, 6, 4, false, -1}};
    for (const auto& k : cases) {
        ITable* t = dbtest::makeTable(cols, 10);
        for (int i = 0; i < k.a; ++i) t->appendData(0, i);
        for (int i = 0; i < k.b; ++i) t->appendData(1, i);
        for (int i = 0; i < k.c; ++i) t->appendData(2, "x");
        EXPECT_EQ(t->finishOneLine(), k.ok);
        EXPECT_EQ(t->getDataRowNum(), k.rows);
        if (k.ok) {
            const char* text = nullptr;
            EXPECT_TRUE(t->getData(2, 4, text));
            EXPECT_STREQ(text, "dflt");
        }
        destroyTable(t);
    }
}

TEST(Database_Table, subTableCopiesBlocksAndChecksRoom) {
    std::vector<ColCfg> cols = {col("a", 18), col("s", 4)};
    ITable* src = dbtest::makeTable(cols, 10);
    for (int i = 0; i < 10; ++i) {
        src->appendData(0, i);
        src->appendData(1, std::to_string(i).c_str());
    }
    ITable* part = nullptr;
    ASSERT_TRUE(src->subTable({1, 0}, part, 1, 2, 0));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getRowNum(), 2);
    const char* text = nullptr;
    int v = 0;
    EXPECT_TRUE(part->getData(0, 1, text));
    EXPECT_STREQ(text, "2");
    EXPECT_TRUE(part->getData(1, 0, v));
    EXPECT_EQ(v, 1);
    ITable* dst = dbtest::makeTable(cols, 10);
    for (int i = 0; i < 7; ++i) {
        dst->appendData(0, i);
        dst->appendData(1, "x");
    }
    // Seven of ten rows filled: four rows do not fit and nothing is copied, three do.
    EXPECT_FALSE(src->subTable({0, 1}, dst, 0, 3, 0));
    EXPECT_EQ(dst->getDataRowNum(), 7);
    EXPECT_TRUE(src->subTable({0, 1}, dst, 0, 2, 0));
    EXPECT_EQ(dst->getDataRowNum(), 10);
    EXPECT_FALSE(src->subTable({0, 1}, dst, 0, 1, 0));  // full
    destroyTable(part);
    destroyTable(dst);
    destroyTable(src);
}

TEST(Database_Table, uniqueIdsAreDistinctAndReleased) {
    size_t before = liveTableCount();
    ITable* a = createTable();
    ITable* b = createTable();
    EXPECT_NE(a->getUniqueId(), 0u);
    EXPECT_NE(a->getUniqueId(), b->getUniqueId());
    EXPECT_EQ(liveTableCount(), before + 2);
    destroyTable(a);
    destroyTable(b);
    EXPECT_EQ(liveTableCount(), before);
}
