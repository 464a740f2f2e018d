/*
 * Builds a temporary camera root in which the face library runs over function tables that do
 * almost nothing. The constructor writes the product definition, fills the tables and opens the
 * database layer; a caller can then add rows to the database file before startServer() puts the
 * library server on top. The server works through raw pointers into this object, so the destructor
 * takes it down first.
 */
#include "app/business/facelibrary/bench/LibraryBenchCamera.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/config/AppDefinition.h"
#include "app/database/CompatDataBase.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"
#include "shared/base/Log.h"

namespace facelib_bench {

using namespace Zorvan::Intelli;

namespace {

int version(FeatureAnalyser*, void* out) {
    auto* v = static_cast<FeatureVersion*>(out);
    std::memset(v, 0, sizeof *v);
    v->featureLen = 1024;
    v->vendor = 1;
    v->version = 2;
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

}  // namespace

LibraryBenchCamera::LibraryBenchCamera(const std::string& product) {
    Zorvan::Infra::setLogLevel(1);
    Zorvan::Database::registerCompatDatabaseComponents();
    std::filesystem::create_directories(root.path() + "/scenario");
    std::filesystem::create_directories(root.path() + "/app/pd");
    std::filesystem::create_directories(root.path() + "/mnt/appdata/database");
    // The text goes in unescaped, so product has to be valid JSON: {"A":1} becomes
    // {"productDefinition": {"A":1}}.
    std::ofstream(root.path() + "/scenario/platform.json")
        << R"({"productDefinition": )" << product << "}";
    std::ofstream(root.path() + "/app/pd/ProductDefinition") << product;
    initBCPClientComponentLibrary();
    analyserTable.start = ok;
    analyserTable.stop = ok;
    analyserTable.getFeatureVersion = version;
    analyserTable.setScene = okScene;
    compareTable.executeFeaturedb = execute;
    compareTable.setFeaturedbScene = scenes;
    analyser.reset(new CFeatureAnalyser(&analyserTable));
    compare.reset(new CFeatureCompare(&compareTable, 0));
    opt.reset(new CObjectCfDBOpt);
    opt->init();
    // The comma expression sets m to 0 and then returns true, so the callback reports success with
    // a maximum of 0.
    db.reset(new CObjectCfDBServer(opt.get(), [](uint32_t& m) { return m = 0, true; }));
    file = root.path() + "/mnt/appdata/database/ObjCfData.db";
}

void LibraryBenchCamera::startServer() {
    reg.reset(new CObjectCompareRegData);
    FaceLibraryDeps deps;
    deps.dbOpt = opt.get();
    deps.dbServer = db.get();
    deps.regData = reg.get();
    // Both lambdas look the channel up through this at call time, so the object must stay at its
    // address while the server lives.
    deps.analyser = [this] { return analyser.get(); };
    deps.compare = [this](int) { return compare.get(); };
    deps.registerService = false;
    server.reset(new CObjectCompareServerJson(deps));
}

LibraryBenchCamera::~LibraryBenchCamera() {
    // The server goes before db and opt, whose raw pointers it was given, and db goes before the
    // opt it was built on.
    server.reset();
    db.reset();
    opt.reset();
    kv::platform::resetStandInPlatform();
    CAppDefinition::destroyInstance();
}

}  // namespace facelib_bench
