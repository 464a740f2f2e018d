// A camera of its own for each face library case: a private root with a scenario (product
// items, configurations), the stand-in platform and its relay socket, the database components,
// and a double of the analysis stack's feature services (extraction reads the picture file and
// answers a vector derived from its bytes; comparison records what it is given).
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/business/facelibrary/FeatureChannels.h"
#include "app/business/facelibrary/ObjectCfDBOpt.h"
#include "app/business/facelibrary/ObjectCfDBServer.h"
#include "app/business/facelibrary/ObjectCompareRegData.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "platform/path/TestRoot.h"

namespace facelib_test {

Json::Value parse(const std::string& text);
std::string compact(const Json::Value& v);
// Local time (seconds since 1970) of a day of January 2025 (the 5th is a Sunday).
int64_t januaryTime(int day, int h, int m, int s);
// A JPEG of w x h from the project's encoder.
std::string jpeg(int w, int h, int seed = 0);

// The extraction and comparison doubles (one of each per case).
struct FeatureDouble {
    FeatureAnalyser analyser{};
    FeatureCompare compare{};
    std::mutex mutex;
    std::atomic<int> starts{0};
    std::atomic<int> extractions{0};
    std::atomic<int> thresholds{0};      // face parameters handed to the extraction
    std::atomic<int> lastFirstByte{-1};  // the first byte of the last face parameters handed over
    bool rawFormat = false;
    // The extraction cannot tell its version (its algorithm stays unknown) while set.
    std::atomic<bool> versionFails{false};
    // The vector length the extraction's version tells.
    uint16_t featureLen = 33;
    // Pictures whose file name contains this text fail with status -4.
    std::string failMarker = "fail";
    // Group -> person ids the comparison holds; scenes set.
    std::map<uint32_t, std::set<uint32_t>> library;
    // Person id -> the vector bytes the comparison was last handed for it.
    std::map<uint32_t, std::string> vectors;
    std::vector<Zorvan::Intelli::FeaturedbScene> scenes;
    int sceneCalls = 0;
    // Extraction runs that do not begin until released (the power-loss case), when set.
    std::atomic<bool> holdStart{false};
    // When not negative: extractions past this many wait until it changes (the power-loss case).
    std::atomic<int> holdAfter{-1};
};
FeatureDouble* currentDouble();
// Fills the double's service tables and makes it the current one (null: none).
void installFeatureDouble(FeatureDouble* d);
// The feature vector the double answers for a picture's bytes.
std::string featureOf(const std::string& bytes);

// One connection to the relay's socket.
class RelayClient {
public:
    explicit RelayClient(const std::string& socketPath);
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;
    bool connected() const { return m_fd >= 0; }
    // {"result", "reply", "data"}; null when nothing came within 30 s.
    Json::Value call(const std::string& method, const Json::Value& params,
                     const std::string& data = std::string());
    Json::Value callService(const std::string& service, const std::string& method,
                            const Json::Value& params, const std::string& data = std::string());

private:
    int m_fd = -1;
    std::string m_pending;
};

class FaceLibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the stand-in platform with the product items (default: a library of 5 groups).
    void platform(const Json::Value& productItems = Json::Value(),
                  const Json::Value& configs = Json::Value(), unsigned alarmOutputs = 0);
    // The server over a fresh table layer on this camera (platform() first, or it is started
    // with the defaults).
    Zorvan::Intelli::CObjectCompareServerJson& server();
    void dropServer();
    static Json::Value defaultProduct();
    // The two ways a server lacks a feature channel, and a fresh server made without the one the
    // case names.
    struct MissingChannel {
        const char* what;
        bool compare;
        bool analyser;
    };
    static const MissingChannel kMissingChannels[2];
    void withoutChannel(const MissingChannel& c);

    std::string root() const { return m_root.path(); }
    std::string socketPath() const { return m_root.path() + "/scenario/rpc.sock"; }
    std::string real(const std::string& cameraPath) const { return m_root.path() + cameraPath; }
    void writeFile(const std::string& cameraPath, const std::string& content);
    std::string readFile(const std::string& cameraPath);
    std::string dbPath() const { return real("/mnt/appdata/database/ObjCfData.db"); }
    // One value of a query run by the sqlcipher library on the file, without a key.
    std::string scalar(const std::string& sql);
    // Runs a changing statement on the file the same way (the server's workers settled first).
    bool execute(const std::string& sql);
    // Waits (at most timeoutMs) until pred holds.
    static bool waitFor(const std::function<bool()>& pred, int timeoutMs = 20000);
    // Waits until the server's workers are done: the file is then read without meeting a
    // writer (the library's connection has no busy wait).
    void settle() {
        ASSERT_TRUE(waitFor([this] { return !m_server || m_server->workersIdle(); }, 30000));
    }
    // Stores a person of the group straight in the tables, with one feature row of the given
    // state (and the algorithm and the picture path, when not empty); the feature row as stored
    // goes to *feature when asked for. Wrap in ASSERT_NO_FATAL_FAILURE.
    void storeFeaturedPerson(uint32_t group, uint8_t state, uint64_t& person,
                             const std::string& algorithm = std::string(),
                             const std::string& picture = std::string(),
                             Zorvan::Intelli::FaceFeatureInfo* feature = nullptr);
    // The alarm output switches the stand-in adapter was asked for so far: "0+ 1- ...".
    std::string outputSwitches();
    // Lines of out/events.jsonl.
    std::vector<Json::Value> events();

    kv::test::ScopedCameraRoot m_root;
    FeatureDouble m_double;
    std::unique_ptr<Zorvan::Intelli::CFeatureAnalyser> m_analyser;
    std::unique_ptr<Zorvan::Intelli::CFeatureCompare> m_compare;
    std::unique_ptr<Zorvan::Intelli::CObjectCfDBOpt> m_opt;
    std::unique_ptr<Zorvan::Intelli::CObjectCfDBServer> m_dbServer;
    std::unique_ptr<Zorvan::Intelli::CObjectCompareRegData> m_regData;
    std::unique_ptr<Zorvan::Intelli::CObjectCompareServerJson> m_server;
    Zorvan::Intelli::FaceLibraryDeps m_deps;
    unsigned m_deleteTimerDelay = 100;  // the server's wait before it reads pending deletions
    unsigned m_idleRounds = 10;  // idle rounds of 20 ms before an extraction run without work ends
    bool m_started = false;
    uint32_t m_capsMax = 0;
};

}  // namespace facelib_test
