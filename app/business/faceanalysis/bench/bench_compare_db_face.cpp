// The library comparison of one face with 10 results (person and group of each, the groups'
// time sections, the candidates) against raw sqlite3 reading the same rows.
#include <benchmark/benchmark.h>

#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/anls/FeatureAnalyse.h"
#include "app/anls/FeatureCompare.h"
#include "app/business/faceanalysis/FaceAnalysisSnapRule.h"
#include "app/business/facelibrary/FeatureChannels.h"
#include "app/business/facelibrary/ObjectCfDBOpt.h"
#include "app/business/facelibrary/ObjectCfDBServer.h"
#include "app/business/facelibrary/ObjectCompareRegData.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "app/config/AppDefinition.h"
#include "app/database/CompatDataBase.h"
#include "app/infra/Log.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"
#include "platform/path/TestRoot.h"

namespace {

using namespace Zorvan::Intelli;

constexpr int kPersons = 1000;
constexpr int kResults = 10;

int version(FeatureAnalyser*, void* out) {
    auto* v = static_cast<FeatureVersion*>(out);
    std::memset(v, 0, sizeof *v);
    v->featureLen = 1024;
    v->vendor = 1;
    v->version = 2;
    return 0;
}
// Raw feature bytes: the rule looks the matched persons up.
int rawCaps(FeatureAnalyser*, void* caps) {
    static_cast<FeatureCaps*>(caps)->format = 1;
    return 0;
}
int ok(FeatureAnalyser*) {
    return 0;
}
int okScene(FeatureAnalyser*, const void*) {
    return 0;
}
int execute(FeatureCompare*, uint32_t, uint32_t, const void*, uint32_t) {
    return 0;
}
int scenes(FeatureCompare*, const void*, uint32_t) {
    return 0;
}

// One camera root with kPersons persons (and their feature rows) in one group armed all week.
struct Library {
    kv::test::ScopedCameraRoot root;
    FeatureAnalyser analyserTable{};
    FeatureCompare compareTable{};
    std::unique_ptr<CFeatureAnalyser> analyser;
    std::unique_ptr<CFeatureCompare> compare;
    std::unique_ptr<CObjectCfDBOpt> opt;
    std::unique_ptr<CObjectCfDBServer> db;
    std::unique_ptr<CObjectCompareRegData> reg;
    std::unique_ptr<CObjectCompareServerJson> server;
    std::unique_ptr<CFaceAnalysisSnapRule> rule;
    std::string file;
    uint32_t group = 0;

    Library() {
        Zorvan::Infra::setLogLevel(1);
        Zorvan::Database::registerCompatDatabaseComponents();
        const std::string product =
            R"({"FaceRecognitionDB": {"GroupNumber": 5, "PersonNumber": 2000, "StorageSpace": 64}})";
        std::filesystem::create_directories(root.path() + "/scenario");
        std::filesystem::create_directories(root.path() + "/app/pd");
        std::filesystem::create_directories(root.path() + "/mnt/appdata/database");
        std::ofstream(root.path() + "/scenario/platform.json")
            << R"({"productDefinition": )" << product << "}";
        std::ofstream(root.path() + "/app/pd/ProductDefinition") << product;
        initBCPClientComponentLibrary();
        analyserTable.start = ok;
        analyserTable.stop = ok;
        analyserTable.getFeatureVersion = version;
        analyserTable.getFeatureInfo = rawCaps;
        analyserTable.setScene = okScene;
        compareTable.executeFeaturedb = execute;
        compareTable.setFeaturedbScene = scenes;
        analyser.reset(new CFeatureAnalyser(&analyserTable));
        compare.reset(new CFeatureCompare(&compareTable, 0));
        opt.reset(new CObjectCfDBOpt);
        opt->init();
        db.reset(new CObjectCfDBServer(opt.get(), [](uint32_t& m) { return m = 0, true; }));
        FaceGroupInfo g{};
        std::snprintf(g.GroupName, sizeof g.GroupName, "staff");
        std::string week;
        for (int s = 0; s < 42; ++s)
            week += s % 6 == 0 ? "1 00:00:00-23:59:59#" : "0 00:00:00-00:00:00#";
        std::snprintf(g.TimeSection, sizeof g.TimeSection, "%s", week.c_str());
        uint64_t id = 0;
        db->insertGroup(g, id);
        group = static_cast<uint32_t>(id);
        file = root.path() + "/mnt/appdata/database/ObjCfData.db";
        fill();
        reg.reset(new CObjectCompareRegData);
        FaceLibraryDeps deps;
        deps.dbOpt = opt.get();
        deps.dbServer = db.get();
        deps.regData = reg.get();
        deps.analyser = [this] { return analyser.get(); };
        deps.compare = [this](int) { return compare.get(); };
        deps.registerService = false;
        server.reset(new CObjectCompareServerJson(deps));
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
    ~Library() {
        rule.reset();
        server.reset();
        db.reset();
        opt.reset();
        kv::platform::resetStandInPlatform();
        CAppDefinition::destroyInstance();
    }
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
