// The face library's two heavy reads against raw sqlite3 on the same rows: loading 100,000
// feature vectors into the comparison channel, and one search page of 100 persons.
#include <benchmark/benchmark.h>

#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/business/facelibrary/bench/LibraryBenchCamera.h"

namespace {

using namespace Zorvan::Intelli;

constexpr int kPersons = 100000;
size_t g_loaded = 0;

// Counts the records handed over and ignores the operation and group. The counter keeps growing
// across calls, so a load split into batches still adds up to one total.
int execute(FeatureCompare*, uint32_t, uint32_t, const void*, uint32_t count) {
    g_loaded += count;
    return 0;
}

// One camera root with a library of kPersons persons in one group, written in one transaction.
struct Library : facelib_bench::LibraryBenchCamera {
    uint32_t group = 0;

    Library()
        : LibraryBenchCamera(
              R"({"FaceRecognitionDB": {"GroupNumber": 5, "PersonNumber": 200000, "StorageSpace": 64}})") {
        // Replaces the do-nothing function set by the base constructor. This happens before
        // startServer(), so the server is built with the table already in its final form.
        compareTable.executeFeaturedb = execute;
        FaceGroupInfo g{};
        std::snprintf(g.GroupName, sizeof g.GroupName, "staff");
        uint64_t id = 0;
        db->insertGroup(g, id);
        group = static_cast<uint32_t>(id);
        fill();
        startServer();
    }
    // Writes the rows over its own sqlite connection instead of through db. Each person takes
    // three inserts, so without the surrounding transaction the 100,000 persons would cost 300,000
    // separate commits.
    void fill() {
        sqlite3* s = nullptr;
        sqlite3_open(file.c_str(), &s);
        sqlite3_exec(s, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt *face = nullptr, *like = nullptr, *feature = nullptr;
        sqlite3_prepare_v2(
            s,
            "insert into FaceInfoTable (FaceId, FaceGroupId, UID, ImagePath) values (?, ?, 0, ?)",
            -1, &face, nullptr);
        sqlite3_prepare_v2(
            s, "insert into FaceLikeInfoTable (LikeFaceId, LikeGroupId, Name) values (?, ?, ?)", -1,
            &like, nullptr);
        // The algorithm text has to agree with the vendor 1 and version 2 reported by the analyser
        // double, and the raw query filters on the same '1|2' and state 2. Only three columns are
        // bound; the third placeholder is the vector itself.
        sqlite3_prepare_v2(s,
                           "insert into FeatureValueTable (ObjectId, ObjectGroupId, Algorithm, "
                           "ErrorCode, FeatureStat, FeatureValue) values (?, ?, '1|2', 0, 2, ?)",
                           -1, &feature, nullptr);
        std::vector<uint8_t> vector(1024);
        for (int i = 1; i <= kPersons; ++i) {
            // The bytes count upwards from i * 31 and wrap at 256: person 1 starts at 31, person 2
            // at 62 and person 9 at 23 (279 - 256). Persons whose numbers differ by a multiple of
            // 256 therefore share a vector.
            for (size_t k = 0; k < vector.size(); ++k) vector[k] = static_cast<uint8_t>(i * 31 + k);
            const std::string name = "person" + std::to_string(i),
                              path = "/mnt/appdata/IPCPersonData/1/" + name + ".jpg";
            sqlite3_bind_int(face, 1, i);
            sqlite3_bind_int(face, 2, static_cast<int>(group));
            // SQLITE_TRANSIENT makes sqlite take its own copy. The binding outlives the reset
            // below, while path is gone at the end of this pass.
            sqlite3_bind_text(face, 3, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(face);
            // A statement that has been stepped must be reset before new values can be bound to it
            // on the next pass.
            sqlite3_reset(face);
            sqlite3_bind_int(like, 1, i);
            sqlite3_bind_int(like, 2, static_cast<int>(group));
            sqlite3_bind_text(like, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(like);
            sqlite3_reset(like);
            sqlite3_bind_int(feature, 1, i);
            sqlite3_bind_int(feature, 2, static_cast<int>(group));
            sqlite3_bind_blob(feature, 3, vector.data(), static_cast<int>(vector.size()),
                              SQLITE_TRANSIENT);
            sqlite3_step(feature);
            sqlite3_reset(feature);
        }
        // All three statements are finalized before the close, because sqlite3_close refuses a
        // connection that still has open statements.
        sqlite3_finalize(face);
        sqlite3_finalize(like);
        sqlite3_finalize(feature);
        char sql[128];
        // The rows did not go through db, so the group's size is written by hand to agree with
        // them. There is no where clause: the update reaches every group row.
        std::snprintf(sql, sizeof sql, "update GroupInfoTable set GroupSize=%d", kPersons);
        sqlite3_exec(s, sql, nullptr, nullptr, nullptr);
        sqlite3_exec(s, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(s);
    }
};

// Built on the first call and then shared by all four benchmarks. Each of them calls this ahead of
// its timed loop, which keeps the fill out of the measurement. The object is not deleted, so its
// destructor does not run at exit.
Library& library() {
    static Library* made = new Library;
    return *made;
}

void BM_LoadVectors_Library(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        // Starting from zero on each pass keeps records counted at server start or in an earlier
        // pass out of the check below.
        g_loaded = 0;
        lib.server->setFeaturedbScene();
        if (g_loaded != static_cast<size_t>(kPersons))
            state.SkipWithError("not every vector was loaded");
    }
    // Three passes of 100,000 give 300,000 items, so the report shows vectors per second for both
    // loaders on the same scale.
    state.SetItemsProcessed(state.iterations() * kPersons);
}
// The pass count is fixed because one pass already moves 100,000 vectors of 1,024 bytes, about 102
// MB.
BENCHMARK(BM_LoadVectors_Library)->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline opens its connection outside the timed loop but prepares the query inside it, so
// each pass pays for compiling the statement as well as for reading the rows.
void BM_LoadVectors_RawSqlite(benchmark::State& state) {
    Library& lib = library();
    sqlite3* s = nullptr;
    sqlite3_open_v2(lib.file.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(s,
                           "select ObjectId, FeatureValue from FeatureValueTable where "
                           "ObjectGroupId=? and Algorithm=? and FeatureStat=2",
                           -1, &q, nullptr);
        sqlite3_bind_int(q, 1, static_cast<int>(lib.group));
        sqlite3_bind_text(q, 2, "1|2", -1, SQLITE_STATIC);
        std::vector<std::vector<uint8_t>> vectors;
        vectors.reserve(kPersons);
        while (sqlite3_step(q) == SQLITE_ROW) {
            const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(q, 1));
            // The blob pointer is good only until the next step, so each vector is copied out
            // before the loop moves on.
            vectors.emplace_back(b, b + sqlite3_column_bytes(q, 1));
        }
        sqlite3_finalize(q);
        if (vectors.size() != static_cast<size_t>(kPersons)) state.SkipWithError("rows missing");
    }
    sqlite3_close(s);
    state.SetItemsProcessed(state.iterations() * kPersons);
}
BENCHMARK(BM_LoadVectors_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

// The search is started once, untimed; the loop measures only doFind() fetching the same page
// again and again under one token.
void BM_DoFindPage_Library(benchmark::State& state) {
    Library& lib = library();
    Json::Value params;
    params["person"]["Name"] = "person";
    params["options"] = Json::Value(Json::objectValue);
    params["condition"] = Json::Value(Json::objectValue);
    uint32_t token = 0;
    int total = 0;
    if (!lib.server->startFind(params, token, total)) state.SkipWithError("startFind failed");
    Json::Value page;
    page["token"] = static_cast<int>(token);
    // Start and count correspond to "limit 100 offset 5000" in the raw query, so both sides return
    // a page of the same size from the same depth.
    page["beginNumber"] = 5000;
    page["count"] = 100;
    for (auto _ : state) {
        Json::Value results, pictures;
        std::list<Zorvan::Memory::CPacket> packets;
        if (!lib.server->doFind(page, results, pictures, packets) ||
            results["found"].asInt() != 100)
            state.SkipWithError("doFind failed");
    }
}
BENCHMARK(BM_DoFindPage_Library)->Unit(benchmark::kMillisecond);

// Fetches a page with one joined query plus a group name lookup for each row, so 100 rows cost 100
// extra lookups. fill() gives each person one row in each joined table, so a joined row stands for
// one person.
void BM_DoFindPage_RawSqlite(benchmark::State& state) {
    Library& lib = library();
    sqlite3* s = nullptr;
    sqlite3_open_v2(lib.file.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(
            s,
            "select FaceId, FaceGroupId, UID, Sex, Age, ArgFS, CertType, IdNum, Brithday, "
            "FaceType, "
            "Country, Province, City, CustomType, Important, ImagePath, Comment, Name, Address, "
            "Algorithm, ErrorCode, FeatureStat from FaceInfoTable inner join FaceLikeInfoTable on "
            "FaceId=LikeFaceId inner join FeatureValueTable on FaceId=ObjectId where Name glob ? "
            "limit 100 offset 5000",
            -1, &q, nullptr);
        sqlite3_bind_text(q, 1, "*person*", -1, SQLITE_STATIC);
        sqlite3_stmt* g = nullptr;
        sqlite3_prepare_v2(s, "select GroupName from GroupInfoTable where GroupId=?", -1, &g,
                           nullptr);
        int rows = 0;
        std::string names;
        while (sqlite3_step(q) == SQLITE_ROW) {
            ++rows;
            // Column 17 is Name and column 1 is FaceGroupId, counted from zero in the select list;
            // adding or moving a column there shifts these indexes.
            names.assign(reinterpret_cast<const char*>(sqlite3_column_text(q, 17)));
            sqlite3_bind_int(g, 1, sqlite3_column_int(q, 1));
            if (sqlite3_step(g) == SQLITE_ROW)
                names += reinterpret_cast<const char*>(sqlite3_column_text(g, 0));
            // The lookup statement is reused for the next row and cannot take a new group id until
            // it is reset.
            sqlite3_reset(g);
        }
        sqlite3_finalize(g);
        sqlite3_finalize(q);
        if (rows != 100) state.SkipWithError("page short");
    }
    sqlite3_close(s);
}
BENCHMARK(BM_DoFindPage_RawSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
