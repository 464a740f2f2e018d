// The extraction and comparison channels: when the service is called, what is cached, and which
// channels get a comparison object.
#include <cstring>

#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

// A service whose answers each case sets; it counts the calls that reach it.
struct Service {
    FeatureAnalyser table{};
    int starts = 0, stops = 0, versions = 0;
    int startResult = 0, versionResult = 0, processResult = 0;
    uint32_t answeredId = 0;

    Service() {
        table.priv = this;
        table.start = [](FeatureAnalyser* t) {
            Service* s = self(t);
            ++s->starts;
            return s->startResult;
        };
        table.stop = [](FeatureAnalyser* t) {
            ++self(t)->stops;
            return 0;
        };
        table.getFeatureVersion = [](FeatureAnalyser* t, void* out) {
            Service* s = self(t);
            ++s->versions;
            auto* v = static_cast<FeatureVersion*>(out);
            std::memset(v, 0, sizeof *v);
            v->zero = 0x0203;  // byte 0: 3, byte 1: 2
            v->featureLen = 512;
            v->vendor = 7;
            v->version = 11;
            return s->versionResult;
        };
        table.processImage = [](FeatureAnalyser* t, const void*, void* output) {
            Service* s = self(t);
            static_cast<FeatureFaceOutput*>(output)->requestId = s->answeredId;
            return s->processResult;
        };
    }
    static Service* self(FeatureAnalyser* t) { return static_cast<Service*>(t->priv); }
};

TEST(FeatureAnalyser, startAndStopReachTheServiceOnlyWhenTheStateChanges) {
    Service service;
    CFeatureAnalyser analyser(&service.table);
    EXPECT_TRUE(analyser.stop());  // not started: no call
    EXPECT_EQ(0, service.stops);
    service.startResult = -1;
    EXPECT_FALSE(analyser.start());
    service.startResult = 0;
    EXPECT_TRUE(analyser.start());  // a failed start is tried again
    EXPECT_TRUE(analyser.start());
    EXPECT_EQ(2, service.starts);
    EXPECT_TRUE(analyser.stop());
    EXPECT_TRUE(analyser.stop());
    EXPECT_EQ(1, service.stops);

    CFeatureAnalyser without(nullptr);
    EXPECT_FALSE(without.start());
    EXPECT_TRUE(without.stop());
    Json::Value version;
    EXPECT_FALSE(without.getFeatureVersion(version));
}

TEST(FeatureAnalyser, versionIsCachedAfterItsFirstSuccessOnly) {
    Service service;
    CFeatureAnalyser analyser(&service.table);
    Json::Value version;
    service.versionResult = -1;
    EXPECT_FALSE(analyser.getFeatureVersion(version));
    service.versionResult = 0;
    ASSERT_TRUE(analyser.getFeatureVersion(version));
    EXPECT_EQ(2, service.versions);
    EXPECT_EQ(3, version["DbMaxSize"].asInt());
    EXPECT_EQ(2, version["UsedFlag"].asInt());
    EXPECT_EQ(512, version["FeatureSize"].asInt());
    EXPECT_EQ("7|11", version["Algorithm"].asString());
    // Cached: a service that would fail now is not asked.
    service.versionResult = -1;
    Json::Value again;
    ASSERT_TRUE(analyser.getFeatureVersion(again));
    EXPECT_EQ(version, again);
    EXPECT_EQ(2, service.versions);
}

TEST(FeatureAnalyser, processImageAnswersTheServicesResultEvenForAnotherId) {
    const struct {
        int result;
        uint32_t answeredId;
        bool ok;
    } cases[] = {{0, 42, true}, {0, 43, true}, {-4, 42, false}};
    for (const auto& c : cases) {
        Service service;
        service.processResult = c.result;
        service.answeredId = c.answeredId;
        CFeatureAnalyser analyser(&service.table);
        FeatureFaceRequest image{};
        image.requestId = 42;
        image.path = "/mnt/appdata/IPCPersonData/1/a.jpg";
        FeatureFaceOutput result{};
        EXPECT_EQ(c.ok, analyser.processImage(&image, &result)) << c.answeredId;
        EXPECT_FALSE(analyser.processImage(nullptr, &result));
        EXPECT_FALSE(analyser.processImage(&image, nullptr));
    }
}

class FeatureCompareChannels : public FaceLibraryTest {};

TEST_F(FeatureCompareChannels, channelsOutsideTheDeviceGetNoObject) {
    platform();  // two video channels
    for (int channel : {-1, 2, 16, 17}) EXPECT_EQ(nullptr, CFeatureCompare::instance(channel));
}

}  // namespace
}  // namespace facelib_test
