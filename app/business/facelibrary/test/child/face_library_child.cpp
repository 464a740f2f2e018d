// A camera process for the power-loss case: it opens the face library on the root given as its
// argument, stores a batch of persons whose extraction never finishes, tells the parent and
// waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "app/database/CompatDataBase.h"
#include "app/infra/Log.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"

using namespace Zorvan::Intelli;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string root = argv[1];
    const int persons = std::atoi(argv[2]);
    ::setenv("KESTRAVO_ROOT", root.c_str(), 1);
    Zorvan::Infra::setLogLevel(1);
    Zorvan::Database::registerCompatDatabaseComponents();
    static facelib_test::FeatureDouble features;
    features.holdStart = true;
    facelib_test::installFeatureDouble(&features);
    initBCPClientComponentLibrary();
    initIntelliAppAdapterFactory();
    CFeatureAnalyser analyser(&features.analyser);
    CFeatureCompare compare(&features.compare, 0);
    CObjectCfDBOpt opt;
    if (!opt.init()) return 3;
    CObjectCfDBServer db(&opt, [](uint32_t& m) { return m = 0, true; });
    CObjectCompareRegData reg;
    FaceLibraryDeps deps;
    deps.dbOpt = &opt;
    deps.dbServer = &db;
    deps.regData = &reg;
    deps.analyser = [&] { return &analyser; };
    deps.compare = [&](int) { return &compare; };
    deps.registerService = false;
    CObjectCompareServerJson server(deps);
    std::string group;
    if (!server.createGroup(facelib_test::parse(R"({"GroupName": "staff"})"), group)) return 4;
    Json::Value list(Json::arrayValue);
    std::list<Zorvan::Memory::CPacket> pictures;
    for (int i = 0; i < persons; ++i) {
        Json::Value person;
        person["GroupID"] = group;
        person["Name"] = "p" + std::to_string(i);
        list.append(person);
        const std::string bytes = facelib_test::jpeg(64, 64, i);
        Zorvan::Memory::CPacket packet(bytes.size());
        packet.setLength(0);
        packet.putBuffer(bytes.data(), bytes.size());
        pictures.push_back(packet);
    }
    Json::Value reply;
    if (!server.multiAppend(list, Json::Value(), pictures, reply)) return 5;
    std::ofstream(root + "/child-ready") << "ready\n";
    for (;;) ::pause();
}
