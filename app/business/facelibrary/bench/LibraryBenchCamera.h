// A camera root for the face library benches: the product definition, the stand-in platform,
// the library's table layer and database server over doubles of the analysis stack's feature
// services (version "1|2", 1024-byte vectors), and the library server once the rows are in.
#pragma once

#include <memory>
#include <string>

#include "app/anls/FeatureAnalyse.h"
#include "app/anls/FeatureCompare.h"
#include "app/business/facelibrary/FeatureChannels.h"
#include "app/business/facelibrary/ObjectCfDBOpt.h"
#include "app/business/facelibrary/ObjectCfDBServer.h"
#include "app/business/facelibrary/ObjectCompareRegData.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "platform/path/TestRoot.h"

namespace facelib_bench {

struct LibraryBenchCamera {
    // product: the product definition's JSON text.
    explicit LibraryBenchCamera(const std::string& product);
    ~LibraryBenchCamera();
    LibraryBenchCamera(const LibraryBenchCamera&) = delete;
    LibraryBenchCamera& operator=(const LibraryBenchCamera&) = delete;

    // The library server over the rows written so far.
    void startServer();

    kv::test::ScopedCameraRoot root;
    FeatureAnalyser analyserTable{};
    FeatureCompare compareTable{};
    std::unique_ptr<Zorvan::Intelli::CFeatureAnalyser> analyser;
    std::unique_ptr<Zorvan::Intelli::CFeatureCompare> compare;
    std::unique_ptr<Zorvan::Intelli::CObjectCfDBOpt> opt;
    std::unique_ptr<Zorvan::Intelli::CObjectCfDBServer> db;
    std::unique_ptr<Zorvan::Intelli::CObjectCompareRegData> reg;
    std::unique_ptr<Zorvan::Intelli::CObjectCompareServerJson> server;
    std::string file;  // the database file
};

}  // namespace facelib_bench
