// Object-type maps through the 0x2026 command: strict files, conversion both ways, the plug-in-wide
// tables shared by every handle, and loads swapping them while other threads convert.
#include <atomic>
#include <fstream>
#include <thread>

#include "plugins/ivs/api/test/cmd_fixture.h"

namespace ivstest {
namespace {

typedef int32_t (*Converter)(void*, int32_t);

std::string writeMap(const std::string& dir, const std::string& name, int appKey, int key,
                     const char* extra = "") {
    std::string path = dir + "/" + name;
    std::ofstream(path)
        << "{ " << extra << "\"ObjTypeMap\": [ { \"Key\": " << key
        << ", \"Type\": \"human\", \"Label\": \"person\", \"Alias\": [ { \"AppType\": \"ivs\", "
           "\"AppKey\": "
        << appKey << ", \"AppLabel\": \"walker\" } ] } ] }";
    return path;
}

struct Loaded {
    int32_t status;
    Converter toAlg, toApp;
};

class IvsObjectMap : public IvsCommands {
protected:
    Loaded load(const char* path) {
        Record r(128, 0x2026);
        r.at<const char*>(8, "ivs").at<const char*>(16, path);
        r.at<void*>(24, reinterpret_cast<void*>(1)).at<void*>(32, reinterpret_cast<void*>(1));
        int32_t st = send(r);
        return {st, r.get<Converter>(24), r.get<Converter>(32)};
    }
};

TEST_F(IvsObjectMap, ConvertsBothWaysFromAStrictFile) {
    handle(2, false);
    // Nothing loaded yet: the converter answers 0 and says why.
    EXPECT_EQ(ZVIVS_IDS_UpdateAlgorithm_ObjTypeProAppToAlg(nullptr, 5), 0);
    EXPECT_TRUE(m_log.has("Please check if get convert func correctly"));
    Loaded none = load(nullptr);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.toAlg, nullptr);
    EXPECT_EQ(none.toApp, nullptr);
    std::string commented = writeMap(m_root.path(), "commented.json", 5, 1);
    { std::ofstream(commented) << "// map\n{ \"ObjTypeMap\": [] }"; }
    Loaded refused = load(commented.c_str());
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.toAlg, nullptr);
    EXPECT_TRUE(m_log.has("No valid obj map in json " + commented));
    Loaded ok = load(writeMap(m_root.path(), "map.json", 5, 1).c_str());
    ASSERT_EQ(ok.status, 0);
    ASSERT_NE(ok.toAlg, nullptr);
    ASSERT_NE(ok.toApp, nullptr);
    EXPECT_EQ(ok.toAlg(nullptr, 5), 1);
    EXPECT_EQ(ok.toAlg(nullptr, 6), 0);
    EXPECT_EQ(ok.toApp(nullptr, 1), 5);
    EXPECT_EQ(ok.toAlg(nullptr, 70000), 70000);
    EXPECT_EQ(ok.toAlg(nullptr, 65535), 0) << "the last type of the table";
    EXPECT_EQ(ok.toApp(nullptr, 65536), 65536) << "the first type beyond it";
    EXPECT_EQ(ok.toApp(nullptr, -3), -3);
    // A key outside 0..65535 is refused by the reader; the tables stay as they were.
    Loaded big = load(writeMap(m_root.path(), "big.json", 5, 70000).c_str());
    EXPECT_EQ(big.toAlg, nullptr);
    EXPECT_EQ(ok.toAlg(nullptr, 5), 1);
    // Type 0 is the table's first entry, not a type outside it.
    ASSERT_EQ(load(writeMap(m_root.path(), "zero.json", 0, 4).c_str()).status, 0);
    EXPECT_EQ(ok.toAlg(nullptr, 0), 4);
    EXPECT_EQ(ok.toApp(nullptr, 4), 0);
}

// The command without its object or its record is refused; nothing is written.
TEST_F(IvsObjectMap, AMissingObjectOrRecordIsRefused) {
    handle(2, false);
    Record r(128, 0x2026);
    r.at<void*>(24, reinterpret_cast<void*>(1));
    EXPECT_EQ(ZVIVS_IDS_UpdateAlgorithm_GetAppObjConvertFunc(nullptr, r.head()), -2);
    EXPECT_TRUE(m_log.has("is null!"));
    EXPECT_EQ(r.get<void*>(24), reinterpret_cast<void*>(1));
    EXPECT_EQ(ZVIVS_IDS_UpdateAlgorithm_GetAppObjConvertFunc(obj(), nullptr), -2);
}

// Only the aliases of the application type the record names count.
TEST_F(IvsObjectMap, TheRecordsApplicationTypeSelectsTheAliases) {
    handle(2, false);
    const std::string map = writeMap(m_root.path(), "map.json", 5, 1);
    Record r(128, 0x2026);
    r.at<const char*>(8, "other").at<const char*>(16, map.c_str());
    ASSERT_EQ(send(r), 0);
    Converter other = r.get<Converter>(24);
    if (other) {
        EXPECT_EQ(other(nullptr, 5), 0) << "the alias is of the application type \"ivs\"";
    }
    Loaded ivs = load(map.c_str());
    ASSERT_NE(ivs.toAlg, nullptr);
    EXPECT_EQ(ivs.toAlg(nullptr, 5), 1);
}

TEST_F(IvsObjectMap, LoadsSwapWholeTablesWhileOtherThreadsConvert) {
    handle(2, false);
    std::string a = writeMap(m_root.path(), "a.json", 5, 1),
                b = writeMap(m_root.path(), "b.json", 5, 2);
    Loaded first = load(a.c_str());
    ASSERT_NE(first.toAlg, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, calls{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (!stop) {
                // A table cleared or half written in place would answer 0 here.
                int32_t v = first.toAlg(nullptr, 5);
                if (v != 1 && v != 2) ++wrong;
                ++calls;
            }
        });
    for (int i = 0; i < 40; ++i) EXPECT_EQ(load(i % 2 ? a.c_str() : b.c_str()).status, 0);
    EXPECT_TRUE(waitFor([&] { return calls.load() > 1000; }, 10000));
    stop = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(first.toAlg(nullptr, 5), 1) << "the last load (a) wins";
}

}  // namespace
}  // namespace ivstest
