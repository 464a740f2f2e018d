#include <gtest/gtest.h>

#include "app/database/Table.h"
#include "app/database/test/TestSchema.h"
#include "shared/base/LastError.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Database;
using dbtest::col;

TEST(Database_Table, shapeIsSetOnceAndRefusesBadTypes) {
    ITable* t = createTable();
    std::vector<ColCfg> bad = {col("a", 18), col("b", 4), col("c", 6)};
    std::vector<ColCfg> good = {col("a", 18), col("b", 4)};
    // No columns, no rows, no column list, more rows than a column holds, an unknown type: no
    // shape, so the table can still be given a good one.
    EXPECT_FALSE(t->setTableAttr(TableAttr{3, 0, bad.data()}));
    EXPECT_FALSE(t->setTableAttr(TableAttr{0, 2, good.data()}));
    EXPECT_FALSE(t->setTableAttr(TableAttr{3, 2, nullptr}));
    EXPECT_FALSE(t->setTableAttr(TableAttr{65536, 2, good.data()}));
    EXPECT_FALSE(t->setTableAttr(TableAttr{3, 3, bad.data()}));
    EXPECT_EQ(t->getColNum(), -1);
    EXPECT_EQ(t->getRowNum(), -1);
    EXPECT_TRUE(t->setTableAttr(TableAttr{3, 2, good.data()}));
    std::string said = kv::test::captured([&] {
        EXPECT_FALSE(t->setTableAttr(TableAttr{3, 2, good.data()}));
    });
    // The refusal is logged at the table's source, shown by its base name.
    EXPECT_NE(said.find(" Table:"), std::string::npos) << said;
    EXPECT_NE(said.find("]setTableAttr can only be call once\n"), std::string::npos) << said;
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
    EXPECT_TRUE(t->appendData(1, true));  // stored as 1
    EXPECT_TRUE(t->getData(1, 2, l));
    EXPECT_EQ(l, 1);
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

TEST(Database_Table, readsPastTheFilledRowsAndFullBlobsFail) {
    std::vector<ColCfg> cols = {col("i", 18), col("l", 2), col("d", 3), col("s", 4), col("b", 5)};
    ITable* t = dbtest::makeTable(cols, 2);
    CPacket blob = makePacket("xy", 2);
    ASSERT_TRUE(t->appendData(0, 1));
    ASSERT_TRUE(t->appendData(1, int64_t{2}));
    ASSERT_TRUE(t->appendData(2, 3.0));
    ASSERT_TRUE(t->appendData(3, "t"));
    ASSERT_TRUE(t->appendData(4, blob));
    // Row 1 is not filled in any column: every read fails and leaves its output as it was,
    // but an int read of an int64 column answers 0.
    int i = 9;
    EXPECT_FALSE(t->getData(0, 1, i));
    EXPECT_EQ(i, 9);
    EXPECT_FALSE(t->getData(1, 1, i));
    EXPECT_EQ(i, 0);
    int64_t l = 9;
    EXPECT_FALSE(t->getData(1, 1, l));
    EXPECT_EQ(l, 9);
    double d = 9;
    EXPECT_FALSE(t->getData(2, 1, d));
    EXPECT_EQ(d, 9);
    const char* text = "kept";
    EXPECT_FALSE(t->getData(3, 1, text));
    EXPECT_STREQ(text, "kept");
    CPacket out = makePacket("k", 1);
    EXPECT_FALSE(t->getData(4, 1, out));
    EXPECT_EQ(out.getLength(), 1u);
    // A blob column is full at its capacity like every other kind.
    EXPECT_TRUE(t->appendData(4, blob));
    EXPECT_FALSE(t->appendData(4, blob));
    EXPECT_FALSE(t->getData(4, 2, out));
    EXPECT_EQ(t->getDataRowNum(), -1);  // the blob column holds 2 rows, the others 1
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
    // All rows into a table with less room: as many as fit, from the first.
    ITable* room = dbtest::makeTable(cols, 4);
    room->appendData(0, 99);
    room->appendData(1, "y");
    EXPECT_TRUE(src->subTable({0, 1}, room, 0, 0, 0));
    EXPECT_EQ(room->getDataRowNum(), 4);
    EXPECT_TRUE(room->getData(0, 3, v));
    EXPECT_EQ(v, 2);
    destroyTable(room);
    // A table without a shape has nothing to copy and makes no copy.
    ITable* shapeless = createTable();
    ITable* none = nullptr;
    EXPECT_FALSE(shapeless->subTable({0}, none, 0, 0, 0));
    EXPECT_EQ(none, nullptr);
    destroyTable(shapeless);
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

TEST(Database_Table, buffersDefaultsAndResets) {
    std::vector<ColCfg> cols = {col("i", 18), col("l", 2), col("d", 3), col("s", 4), col("b", 5)};
    cols[1].defaultColValue.l = -7;
    cols[4].defaultColValue.b = "xyz";
    cols[4].length = 3;
    ITable* t = dbtest::makeTable(cols, 4);
    EXPECT_TRUE(t->appendData(0, true));
    EXPECT_TRUE(t->appendData(2, 1.5f));
    EXPECT_TRUE(t->appendData(3, "abc"));
    EXPECT_TRUE(t->finishOneLine());  // int64 and blob columns take their defaults
    EXPECT_EQ(t->getDataRowNum(), 1);
    struct Case {
        uint32_t col;
        int bytes;
    } cases[] = {{0, 4}, {1, 8}, {2, 8}, {3, 3}, {4, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.col);
        const void* data = nullptr;
        EXPECT_EQ(t->getDataBuffer(k.col, 0, data), k.bytes);
        EXPECT_NE(data, nullptr);
        EXPECT_EQ(t->getDataBuffer(k.col, 1, data), 0);  // no second row
    }
    const void* data = nullptr;
    EXPECT_EQ(t->getDataBuffer(7, 0, data), 0);  // no such column
    ASSERT_EQ(t->getDataBuffer(4, 0, data), 3);
    EXPECT_EQ(std::string(static_cast<const char*>(data), 3), "xyz");
    int64_t l = 0;
    EXPECT_TRUE(t->getData(1, 0, l));
    EXPECT_EQ(l, -7);
    bool flag = false;
    float f = 0;
    EXPECT_TRUE(t->getData(0, 0, flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(t->getData(2, 0, f));
    EXPECT_FLOAT_EQ(f, 1.5f);
    ColDefault d{};
    t->getColDefaultValue(1, d);
    EXPECT_EQ(d.l, -7);
    char name[64] = {0};
    EXPECT_TRUE(t->getColName(3, name));
    EXPECT_STREQ(name, "s");
    EXPECT_FALSE(t->getColName(5, name));
    EXPECT_EQ(t->getColType(5), -1);

    EXPECT_TRUE(t->resetCol(3));
    EXPECT_EQ(t->getDataRowNum(), -1);  // one column emptied, the others hold a row
    EXPECT_FALSE(t->resetCol(9));
    EXPECT_TRUE(t->reset());
    EXPECT_EQ(t->getDataRowNum(), 0);
    destroyTable(t);

    ITable* bare = createTable();
    EXPECT_FALSE(bare->reset());
    EXPECT_FALSE(bare->resetCol(0));
    EXPECT_EQ(bare->getRowNum(), -1);
    EXPECT_EQ(bare->getDataRowNum(), -1);
    EXPECT_FALSE(bare->finishOneLine());
    EXPECT_FALSE(bare->appendData(0, 1));
    // The kept slots answer 0 and leave the reserved-operation error, each of them.
    int (ITable::*slots[])() = {&ITable::reserved1, &ITable::reserved2, &ITable::reserved3,
                                &ITable::reserved4};
    for (auto slot : slots) {
        Zorvan::Infra::setLastError(0);
        EXPECT_EQ((bare->*slot)(), 0);
        EXPECT_EQ(Zorvan::Infra::getLastError(), 0x10030010);
    }
    destroyTable(bare);
}

TEST(Database_Table, wholeCopiesRefusalsAndTheLargestShape) {
    std::vector<ColCfg> cols = {col("a", 18), col("b", 2), col("s", 4)};
    ITable* src = dbtest::makeTable(cols, 6);
    for (int i = 0; i < 4; ++i) {
        src->appendData(0, i);
        src->appendData(1, int64_t{100} + i);
        src->appendData(2, std::to_string(i).c_str());
    }
    // All rows into a new table: the source's capacity, the rows it holds.
    ITable* whole = nullptr;
    ASSERT_TRUE(src->subTable({2, 1}, whole, 0, 0, 0));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getRowNum(), 6);
    EXPECT_EQ(whole->getDataRowNum(), 4);
    EXPECT_EQ(whole->getColType(0), COL_KIND_STRING);
    char name[64] = {0};
    EXPECT_TRUE(whole->getColName(1, name));
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(whole->getColType(1), COL_KIND_INT64);
    int64_t l = 0;
    EXPECT_TRUE(whole->getData(1, 3, l));
    EXPECT_EQ(l, 103);
    destroyTable(whole);

    ITable* dst = dbtest::makeTable({col("s", 4), col("a", 18), col("b", 2)}, 6);
    ITable* unshaped = createTable();
    struct Case {
        const char* what;
        std::vector<int> cols;
        ITable* into;
        int rowBegin, rowEnd, dstColBegin;
    } refused[] = {
        {"no columns", {}, nullptr, 0, 0, 0},
        {"begin after end", {0}, nullptr, 2, 1, 0},
        {"negative begin", {0}, nullptr, -1, 1, 0},
        {"negative destination column", {0}, nullptr, 0, 1, -1},
        {"column outside the table", {0, 3}, nullptr, 0, 1, 0},
        {"end at the capacity", {0}, nullptr, 0, 6, 0},
        {"destination not shaped", {0}, unshaped, 0, 1, 0},
        {"destination columns run out", {0, 1}, dst, 0, 1, 2},
    };
    for (const Case& k : refused) {
        SCOPED_TRACE(k.what);
        ITable* into = k.into;
        EXPECT_FALSE(src->subTable(k.cols, into, k.rowBegin, k.rowEnd, k.dstColBegin));
        EXPECT_EQ(into, k.into);
    }
    EXPECT_EQ(dst->getDataRowNum(), 0);
    // The last destination columns, from the column given.
    EXPECT_TRUE(src->subTable({0, 1}, dst, 1, 2, 1));
    int v = 0;
    EXPECT_FALSE(dst->getData(0, 0, v));
    EXPECT_TRUE(dst->getData(1, 1, v));
    EXPECT_EQ(v, 2);
    int64_t l2 = 0;
    EXPECT_TRUE(dst->getData(2, 0, l2));
    EXPECT_EQ(l2, 101);
    // Columns of another kind take no block: an int column's values are no int64 values.
    ITable* wide = dbtest::makeTable({col("b", 2)}, 6);
    EXPECT_TRUE(src->subTable({0}, wide, 0, 3, 0));
    EXPECT_EQ(wide->getDataRowNum(), 0);
    destroyTable(wide);
    destroyTable(unshaped);
    destroyTable(dst);
    destroyTable(src);

    ITable* big = dbtest::makeTable({col("a", 18)}, 65535);
    std::vector<int> values(65535, 1);
    EXPECT_TRUE(big->appendDatas(0, values.data(), 65535));
    EXPECT_EQ(big->getDataRowNum(), 65535);
    EXPECT_FALSE(big->appendData(0, 1));
    destroyTable(big);
}

TEST(Database_Table, oneColumnRowsBoolsNullBlocksAndDefaultsOutOfRange) {
    std::vector<ColCfg> cols = {col("i", 18), col("l", 2)};
    cols[0].defaultColValue.i = 4;
    ITable* t = dbtest::makeTable(cols, 3);
    // A bool lands in an int column as 0 or 1, whatever reads it.
    ASSERT_TRUE(t->appendData(0, true));
    ASSERT_TRUE(t->appendData(0, false));
    int v = -1;
    EXPECT_TRUE(t->getData(0, 0, v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(t->getData(0, 1, v));
    EXPECT_EQ(v, 0);
    // A block without values is refused and stores nothing.
    EXPECT_FALSE(t->appendDatas(1, nullptr, 2));
    EXPECT_FALSE(t->getData(1, 0, v));
    // A column index past the last leaves the caller's value as it was.
    ColDefault d{};
    d.l = 0x5A5A5A5A5A5ALL;
    t->getColDefaultValue(2, d);
    EXPECT_EQ(d.l, 0x5A5A5A5A5A5ALL);
    t->getColDefaultValue(0, d);
    EXPECT_EQ(d.i, 4);
    destroyTable(t);

    // A table of one column has every row it holds complete.
    ITable* one = dbtest::makeTable({col("s", 4)}, 2);
    ASSERT_TRUE(one->appendData(0, "a"));
    EXPECT_TRUE(one->finishOneLine());
    EXPECT_EQ(one->getDataRowNum(), 1);
    destroyTable(one);
}
