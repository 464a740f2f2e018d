// Red-black tree against std::map on random operations, ordering and edge cases.
#include <map>
#include <random>

#include "plugins/common/os/src/zvu_rbtree_check.h"
#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"

using namespace kvpos;

namespace {

// Runs the tree beside a std::map under random inserts and erases, then checks fixed cases for
// order, duplicates, null handles and a caller's own comparison. The fixture starts the mutex
// module before the tree module, gives each case an empty tree and shuts down in reverse order.
// Nodes found by key or by walking are handed back to Erase as pointers, so none is read after its
// erase. The death test stays off the fixture because it needs the tree module not started.
class RbTree_Map : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, ZVIVS_SDK_Osa_MutexInit());
        ASSERT_EQ(0, ZVIVS_SDK_Utils_RbTreeInit());
        ZVIVS_SDK_Utils_RbTreePrm p{};
        p.flag = 1;
        snprintf(p.name, sizeof(p.name), "map");
        ASSERT_EQ(0, ZVIVS_SDK_Utils_RbTreeCreate(&m_tree, &p));
    }
    void TearDown() override {
        EXPECT_EQ(0, ZVIVS_SDK_Utils_RbTreeDelete(m_tree));
        EXPECT_EQ(0, ZVIVS_SDK_Utils_RbTreeDeInit());
        EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDeInit());
    }
    ZVIVS_SDK_Utils_RbTreeHndl m_tree = nullptr;
};

}  // namespace

TEST_F(RbTree_Map, randomOperationsMatchStdMap) {
    std::mt19937_64 rng(12345);
    std::map<int64_t, uintptr_t> ref;
    for (int step = 0; step < 20000; ++step) {
        // The remainder is taken unsigned and then shifted, so keys run from -1000 to 999: 0 gives
        // -1000, 1999 gives 999. So few keys over 20000 steps make duplicates and hits frequent.
        int64_t key = (int64_t)(rng() % 2000) - 1000;
        int op = (int)(rng() % 3);
        if (op < 2) {
            uintptr_t v = rng();
            int r = ZVIVS_SDK_Utils_RbTreeInsert(m_tree, (uintptr_t)key, v);
            // emplace keeps the old value on a duplicate, so a refused insert that still overwrote
            // the tree's value would show up at a later Find.
            bool fresh = ref.emplace(key, v).second;
            ASSERT_EQ(fresh ? 0 : -1, r) << key;
        } else {
            ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFind(m_tree, (uintptr_t)key);
            auto it = ref.find(key);
            ASSERT_EQ(it != ref.end(), n != nullptr);
            if (n) {
                ASSERT_EQ(it->second, n->value);
                ASSERT_EQ(0, ZVIVS_SDK_Utils_RbTreeErase(m_tree, n));
                ref.erase(it);
            }
        }
        ASSERT_EQ((int32_t)ref.size(), ZVIVS_SDK_Utils_RbTreeGetCount(m_tree));
        if (step % 97 == 0) {
            ASSERT_GE(zvu_rbtree_check(m_tree), 1) << "step " << step;
        }
    }
    // The last periodic check falls on step 19982, so the final 17 steps need this one.
    ASSERT_GE(zvu_rbtree_check(m_tree), 1);
    auto it = ref.begin();
    for (ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFirst(m_tree); n;
         n = ZVIVS_SDK_Utils_RbTreeNext(m_tree, n), ++it) {
        // Stops before `it` is dereferenced at the end if the tree yields more nodes than the map;
        // the check after the loop catches too few.
        ASSERT_NE(ref.end(), it);
        EXPECT_EQ(it->first, (int64_t)n->key);
    }
    EXPECT_EQ(ref.end(), it);
}

TEST_F(RbTree_Map, signedOrderDuplicatesAndEmptying) {
    // As a signed 64-bit key this is the smallest value, while unsigned it would sort after 0.
    uintptr_t high = (uintptr_t)1 << 63;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_RbTreeInsert(m_tree, 0, 1));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_RbTreeInsert(m_tree, high, 2));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_RbTreeInsert(m_tree, 0, 3));
    EXPECT_EQ(2, ZVIVS_SDK_Utils_RbTreeGetCount(m_tree));
    ZVIVS_SDK_Utils_RbTreeNode* first = ZVIVS_SDK_Utils_RbTreeFirst(m_tree);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(high, first->key) << "the top bit set sorts before 0";
    // Still 1, not 3: the refused duplicate left the first value in place.
    EXPECT_EQ(1u, ZVIVS_SDK_Utils_RbTreeFind(m_tree, 0)->value);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_RbTreeErase(m_tree, first));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_RbTreeErase(m_tree, ZVIVS_SDK_Utils_RbTreeFirst(m_tree)));
    EXPECT_EQ(nullptr, ZVIVS_SDK_Utils_RbTreeFirst(m_tree));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_RbTreeGetCount(m_tree));
    // -1 tells a null handle from an empty tree, which counts 0.
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_RbTreeGetCount(nullptr));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_RbTreeErase(m_tree, nullptr));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_RbTreeInsert(nullptr, 1, 1));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_RbTreeDelete(nullptr));
    EXPECT_EQ(nullptr, ZVIVS_SDK_Utils_RbTreeFind(nullptr, 0));
}

TEST_F(RbTree_Map, customComparisonOrdersByValue) {
    ZVIVS_SDK_Utils_RbTreePrm p{};
    snprintf(p.name, sizeof(p.name), "names");
    // Keys are string addresses here, so each string must outlive its node; the literals do.
    p.compare = [](uintptr_t a, uintptr_t b) -> int32_t {
        return strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
    };
    ZVIVS_SDK_Utils_RbTreeHndl t = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_RbTreeCreate(&t, &p));
    const char* words[] = {"pear", "apple", "fig", "kiwi"};
    for (const char* w : words) ZVIVS_SDK_Utils_RbTreeInsert(t, (uintptr_t)w, 0);
    std::string order;
    for (auto* n = ZVIVS_SDK_Utils_RbTreeFirst(t); n; n = ZVIVS_SDK_Utils_RbTreeNext(t, n))
        order += std::string(reinterpret_cast<const char*>(n->key)) + " ";
    EXPECT_EQ("apple fig kiwi pear ", order);
    // A copy at another address, so only comparing the characters can find it.
    std::string key = "fig";
    EXPECT_NE(nullptr, ZVIVS_SDK_Utils_RbTreeFind(t, (uintptr_t)key.c_str()));

    EXPECT_EQ(0, ZVIVS_SDK_Utils_RbTreeDelete(t));
}

// A tree made before the module is up is a fatal error of the caller.
TEST(RbTree_ModuleDeath, createBeforeStartIsFatal) {
    // The flag is process-wide, so the old style is put back for later tests.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ZVIVS_SDK_Utils_RbTreePrm p{};
    p.flag = 1;
    ZVIVS_SDK_Utils_RbTreeHndl t = nullptr;
    // Logging is redirected first because the death test matches its pattern against the child's
    // stderr.
    EXPECT_DEATH((logToStderr(), ZVIVS_SDK_Utils_RbTreeCreate(&t, &p)),
                 "Call ZVIVS_SDK_Init First");
    GTEST_FLAG_SET(death_test_style, style);
}
