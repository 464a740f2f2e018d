// A camera process for the power-loss case: it opens the face library on the root given as its
// argument, stores a batch of persons whose extraction never finishes, tells the parent and
// waits to be killed.
//   face_library_child <root> <persons> [<token> <extracted> <failed downloads>]
// With a token the batch carries it and the first <extracted> persons are extracted (and
// counted) before extraction stops; first another group gets persons named by URLs that cannot
// be fetched, and the parent is told once their downloads have been given up.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <list>

#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "app/database/CompatDataBase.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"
#include "shared/base/Log.h"

using namespace Zorvan::Intelli;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string root = argv[1];
    const int persons = std::atoi(argv[2]);
    const int token = argc >= 6 ? std::atoi(argv[3]) : 0;
    const int extracted = argc >= 6 ? std::atoi(argv[4]) : 0;
    const int failedDownloads = argc >= 6 ? std::atoi(argv[5]) : 0;
    ::setenv("KESTRAVO_ROOT", root.c_str(), 1);
    Zorvan::Infra::setLogLevel(1);
    Zorvan::Database::registerCompatDatabaseComponents();
    static facelib_test::FeatureDouble features;
    features.holdStart = token == 0;
    features.holdAfter = token != 0 ? extracted : -1;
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
    if (failedDownloads > 0) {
        std::string remote;
        if (!server.createGroup(facelib_test::parse(R"({"GroupName": "remote"})"), remote))
            return 4;
        Json::Value list(Json::arrayValue);
        std::list<Zorvan::Memory::CPacket> none(static_cast<size_t>(failedDownloads));
        for (int i = 0; i < failedDownloads; ++i) {
            Json::Value person;
            person["GroupID"] = remote;
            person["Name"] = "r" + std::to_string(i);
            person["picUrl"] = "http://127.0.0.1:1/r.jpg";
            list.append(person);
        }
        Json::Value reply;
        if (!server.multiAppend(list, Json::Value(), none, reply)) return 5;
    }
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
    Json::Value info;
    if (token != 0) info["Token"] = token;
    Json::Value reply;
    if (!server.multiAppend(list, info, pictures, reply)) return 5;
    // With a token: ready once the extracted persons are counted (in the status file) and no
    // download is left.
    const std::string counted = std::to_string(token) + " " + std::to_string(extracted) + " 0\n";
    for (int waited = 0; token != 0; waited += 10) {
        std::ifstream file(root + "/mnt/appdata/power_off");
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        Zorvan::Intelli::RegDataItem probe{};
        if (text == counted && reg.findNextDownloadItem(probe) != 0) break;
        if (waited > 30000) return 6;
        ::usleep(10000);
    }
    std::ofstream(root + "/child-ready") << "ready\n";
    for (;;) ::pause();
}
