// The extraction and comparison channels: when the service is called, what is cached, and which
// channels get a comparison object.
#include <cstring>
#include <vector>

#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "shared/base/LastError.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

// A service whose answers each case sets; it counts the calls that reach it.
struct Service {
    FeatureAnalyser table{};
    int starts = 0, stops = 0, versions = 0;
    int startResult = 0, versionResult = 0, processResult = 0, thresholdResult = 0;
    uint32_t answeredId = 0;
    FeatureFaceThreshold threshold{};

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
        table.setThreshold = [](FeatureAnalyser* t, const void* record) {
            Service* s = self(t);
            std::memcpy(&s->threshold, record, sizeof s->threshold);
            return s->thresholdResult;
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

// The library's thresholds reach the service in its own record; its answer decides.
TEST(FeatureAnalyser, thresholdsReachTheServiceInItsRecord) {
    Service service;
    CFeatureAnalyser analyser(&service.table);
    FeatureThreshold t{};
    t.RegMinQuality = 70;
    t.Confidence = 40;
    t.AlignScore = 50;
    t.MinFaceSize = 60;
    t.Pitch = 10;
    t.Yaw = -20;
    t.Roll = 30;
    EXPECT_TRUE(analyser.setThreshold(&t));
    EXPECT_EQ(10, service.threshold.angle[0]);
    EXPECT_EQ(-20, service.threshold.angle[1]);
    EXPECT_EQ(30, service.threshold.angle[2]);
    EXPECT_EQ(40, service.threshold.minConfidence);
    EXPECT_EQ(50, service.threshold.minAlignScore);
    EXPECT_EQ(60, service.threshold.minFaceSize);
    EXPECT_EQ(70, service.threshold.bytes[0]);
    service.thresholdResult = -1;
    EXPECT_FALSE(analyser.setThreshold(&t));
    EXPECT_FALSE(analyser.setThreshold(nullptr));
}

class FeatureCompareChannels : public FaceLibraryTest {};

// A comparison service whose answer each case sets; it keeps what the last call handed it.
struct CompareService {
    FeatureCompare table{};
    int answer = 0;
    uint32_t operation = 0, group = 0, count = 0;
    std::vector<FcFeatureRecord> records;
    bool nullRecords = false;

    CompareService() {
        table.priv = this;
        table.executeFeaturedb = [](FeatureCompare* t, uint32_t op, uint32_t group,
                                    const void* records, uint32_t count) {
            auto* s = static_cast<CompareService*>(t->priv);
            s->operation = op;
            s->group = group;
            s->count = count;
            s->nullRecords = records == nullptr;
            const auto* r = static_cast<const FcFeatureRecord*>(records);
            s->records.assign(r, r + (records != nullptr ? count : 0));
            return s->answer;
        };
        table.setFeaturedbScene = [](FeatureCompare* t, const void*, uint32_t count) {
            auto* s = static_cast<CompareService*>(t->priv);
            s->count = count;
            return s->answer;
        };
    }
};

TEST(FeatureCompare, theServicesAnswerDecidesAndItemsReachItAsItsRecords) {
    for (int answer : {0, 1, -1}) {
        SCOPED_TRACE(answer);
        CompareService service;
        service.answer = answer;
        CFeatureCompare compare(&service.table, 0);
        const uint8_t bytes[3] = {1, 2, 3};
        FeaturedbItem item{};
        item.personId = 42;
        item.length = sizeof bytes;
        item.feature = bytes;
        EXPECT_EQ(answer == 0, compare.executeFeaturedb(1, 7, &item, 1));
        EXPECT_EQ(1u, service.operation);
        EXPECT_EQ(7u, service.group);
        ASSERT_EQ(1u, service.records.size());
        EXPECT_EQ(42u, service.records[0].id);
        EXPECT_EQ(3u, service.records[0].length);
        EXPECT_EQ(bytes, service.records[0].feature);
        // No items: the whole group, as no records.
        EXPECT_EQ(answer == 0, compare.executeFeaturedb(2, 7, nullptr, 0));
        EXPECT_TRUE(service.nullRecords);
        EXPECT_EQ(0u, service.count);
        FeaturedbScene scene{};
        EXPECT_EQ(answer == 0, compare.setFeaturedbScene(&scene, 1));
        EXPECT_EQ(1u, service.count);
    }
    CFeatureCompare none(nullptr, 0);
    EXPECT_FALSE(none.executeFeaturedb(2, 7, nullptr, 0));
    FeaturedbScene scene{};
    EXPECT_FALSE(none.setFeaturedbScene(&scene, 1));
}

// Stopping a run needs both channels; a group run is stopped only by its own token.
TEST_F(FeatureCompareChannels, stopsNeedBothChannelsAndAGroupRunsOwnToken) {
    platform();
    Zorvan::Infra::setLastError(0);
    EXPECT_FALSE(server().stopGroupReAbstract(5));  // no run: the token is 0
    EXPECT_EQ(0x11340011, Zorvan::Infra::getLastError());
    EXPECT_TRUE(server().stopGroupReAbstract(0));
    EXPECT_TRUE(server().stopReAbstract());
    for (const MissingChannel& c : kMissingChannels) {
        SCOPED_TRACE(c.what);
        withoutChannel(c);
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(server().stopReAbstract());
        EXPECT_EQ(0x11340014, Zorvan::Infra::getLastError());
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE(server().stopGroupReAbstract(0));
        EXPECT_EQ(0x11340014, Zorvan::Infra::getLastError());
    }
}

TEST_F(FeatureCompareChannels, channelsOutsideTheDeviceGetNoObject) {
    platform();  // two video channels
    for (int channel : {-1, 2, 16, 17}) EXPECT_EQ(nullptr, CFeatureCompare::instance(channel));
}

}  // namespace
}  // namespace facelib_test
