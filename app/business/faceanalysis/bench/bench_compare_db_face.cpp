// The library comparison of one face with 10 results (person and group of each, the groups'
// time sections, the candidates) against raw sqlite3 reading the same rows.
#include <benchmark/benchmark.h>

#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "app/business/faceanalysis/FaceAnalysisSnapRule.h"
#include "app/business/facelibrary/bench/LibraryBenchCamera.h"

namespace {

using namespace Zorvan::Intelli;

constexpr int kPersons = 1000;
constexpr int kResults = 10;

// Raw feature bytes: the rule looks the matched persons up.
int rawCaps(FeatureAnalyser*, void* caps) {
    static_cast<FeatureCaps*>(caps)->format = 1;
    return 0;
}

// One camera root with kPersons persons (and their feature rows) in one group armed all week.
struct Library : facelib_bench::LibraryBenchCamera {
    std::unique_ptr<CFaceAnalysisSnapRule> rule;
    uint32_t group = 0;

    Library()
        : LibraryBenchCamera(
              R"({"FaceRecognitionDB": {"GroupNumber": 5, "PersonNumber": 2000, "StorageSpace": 64}})") {
        analyserTable.getCaps = rawCaps;
        FaceGroupInfo g{};
        std::snprintf(g.GroupName, sizeof g.GroupName, "staff");
        std::string week;
        for (int s = 0; s < 42; ++s)
            week += s % 6 == 0 ? "1 00:00:00-23:59:59#" : "0 00:00:00-00:00:00#";
        std::snprintf(g.TimeSection, sizeof g.TimeSection, "%s", week.c_str());
        uint64_t id = 0;
        db->insertGroup(g, id);
        group = static_cast<uint32_t>(id);
        fill();
        startServer();
        FaceAnalysisSnapDeps ruleDeps;
        ruleDeps.library = [this] { return server.get(); };
        ruleDeps.passerby = [](uint32_t) -> CFacePasserbyHelper* { return nullptr; };
        ruleDeps.alarms = []() -> CObjectAnalysisEventHandler* { return nullptr; };
        ruleDeps.analyser = [this] { return analyser.get(); };
        ruleDeps.now = [] {
            std::tm t{};
            t.tm_year = 125, t.tm_mon = 0, t.tm_mday = 5, t.tm_hour = 12,
            t.tm_isdst = -1;  // a Sunday noon
            return static_cast<int64_t>(std::mktime(&t));
        };
        rule.reset(new CFaceAnalysisSnapRule("FaceAnalysis", ruleDeps));
    }
    ~Library() { rule.reset(); }
    // The persons in one statement each: ids 1..kPersons.
    void fill() {
        sqlite3* s = nullptr;
        sqlite3_open(file.c_str(), &s);
        const std::string persons =
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
            std::to_string(kPersons) + ") ";
        const std::string g = std::to_string(group);
        const std::string sql =
            "begin; insert into FaceInfoTable (FaceId, FaceGroupId, UID, ImagePath) " + persons +
            "select i, " + g + ", 0, '/mnt/appdata/IPCPersonData/" + g +
            "/p' || i || '.jpg' from n; " +
            "insert into FaceLikeInfoTable (LikeFaceId, LikeGroupId, Name) " + persons +
            "select i, " + g + ", 'person' || i from n; " +
            "insert into FeatureValueTable (ObjectId, ObjectGroupId, Algorithm, ErrorCode, "
            "FeatureStat, FeatureValue) " +
            persons + "select i, " + g + ", '1|2', 0, 2, zeroblob(1024) from n; commit;";
        if (sqlite3_exec(s, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "fill: %s\n", sqlite3_errmsg(s));
        sqlite3_close(s);
    }
};

Library& library() {
    static Library* made = new Library;
    return *made;
}

// The person ids of the face's results, spread over the library.
int resultId(int k) {
    return 1 + k * (kPersons / kResults);
}

void BM_CompareDBFace_Rule(benchmark::State& state) {
    Library& lib = library();
    Json::Value event;
    Json::Value& object = event["Data"]["Objects"][0];
    object["ObjectID"] = 7;
    object["Recnum"] = kResults;
    for (int k = 0; k < kResults; ++k) {
        object["Recresult"][k]["FeatureId"] = resultId(k);
        object["Recresult"][k]["Similarity"] = 90 - k;
    }
    event["Data"]["Faces"][0]["ObjectID"] = 7;
    event["Data"]["Faces"][0]["Age"] = 30;
    for (auto _ : state) {
        auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "FaceAnalysis"), lib.rule.get());
        Json::Value scene(Json::objectValue);
        lib.rule->compareDBFace(task, event, scene);
        if (scene["ExtraPicture"].size() != static_cast<Json::ArrayIndex>(kResults))
            state.SkipWithError("candidates missing");
    }
    state.SetItemsProcessed(state.iterations() * kResults);
}
BENCHMARK(BM_CompareDBFace_Rule)->Unit(benchmark::kMicrosecond);

void BM_CompareDBFace_RawSqlite(benchmark::State& state) {
    Library& lib = library();
    sqlite3* s = nullptr;
    sqlite3_open_v2(lib.file.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* person = nullptr;
        sqlite3_prepare_v2(
            s,
            "select FaceId, FaceGroupId, Name, ImagePath, Algorithm from FaceInfoTable inner join "
            "FaceLikeInfoTable on FaceId=LikeFaceId inner join FeatureValueTable on "
            "FaceId=ObjectId "
            "where FaceId=? limit 1",
            -1, &person, nullptr);
        sqlite3_stmt* group = nullptr;
        sqlite3_prepare_v2(
            s,
            "select GroupName, GroupType, TimeSection from GroupInfoTable where GroupId=? limit 1",
            -1, &group, nullptr);
        int found = 0;
        std::string text;
        for (int k = 0; k < kResults; ++k) {
            sqlite3_bind_int(person, 1, resultId(k));
            if (sqlite3_step(person) == SQLITE_ROW) {
                text.assign(reinterpret_cast<const char*>(sqlite3_column_text(person, 3)));
                sqlite3_bind_int(group, 1, sqlite3_column_int(person, 1));
                if (sqlite3_step(group) == SQLITE_ROW) {
                    text += reinterpret_cast<const char*>(sqlite3_column_text(group, 2));
                    ++found;
                }
                sqlite3_reset(group);
            }
            sqlite3_reset(person);
        }
        sqlite3_finalize(group);
        sqlite3_finalize(person);
        if (found != kResults) state.SkipWithError("rows missing");
    }
    sqlite3_close(s);
    state.SetItemsProcessed(state.iterations() * kResults);
}
BENCHMARK(BM_CompareDBFace_RawSqlite)->Unit(benchmark::kMicrosecond);

}  // namespace
