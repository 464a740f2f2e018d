/*
 * Gives tests a complete face library server in a temporary camera root, with one FeatureDouble
 * standing behind the extraction and comparison function tables. SetUp() installs the double,
 * platform() writes the scenario files and restarts the process-wide platform state, and server()
 * builds the database layer and the server on first use, calling platform() itself if the test has
 * not. The table functions reach the double through a single global pointer, so one double is
 * active at a time. Tests can drive the server through RelayClient's line-based JSON socket and
 * check the outcome through SQL, output files and the recorded events.
 */
#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/config/AppDefinition.h"
#include "app/config/IntelliConfigTool.h"
#include "app/database/CompatDataBase.h"
#include "app/jpeg/JpegEncoder.h"
#include "platform/components/RpcServerRelay.h"
#include "platform/components/StandInPlatform.h"
#include "platform/components/test/RelaySocket.h"
#include "shared/base/JsonParse.h"
#include "shared/base/Log.h"

namespace facelib_test {

using namespace Zorvan::Intelli;

namespace {
// The variable exists for its initializer: the log level is set during static initialization, and
// the comma expression then yields 0.
const int quietLog = (Zorvan::Infra::setLogLevel(2), 0);
// Every row change is written through to its file: the cases' roots go to memory when the
// machine has it and no other place is asked for.
const int memoryRoots =
    (std::filesystem::is_directory("/dev/shm") ? ::setenv("TMPDIR", "/dev/shm", 0) : 0);
// Set by installFeatureDouble() and cleared in TearDown(). The table functions that use it check
// for null, so a call with no double installed gets a plain answer or -1.
FeatureDouble* g_double = nullptr;

FeatureDouble* of(void*) {
    return g_double;
}

// Blocks while holdStart is set, which lets a test keep a start in progress for as long as it
// needs. The start is counted only after the hold is released, and the caller stays blocked until
// then.
int fakeStart(FeatureAnalyser*) {
    FeatureDouble* d = g_double;
    if (d == nullptr) return 0;
    while (d->holdStart.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++d->starts;
    return 0;
}
int fakeStop(FeatureAnalyser*) {
    return 0;
}
int fakeScene(FeatureAnalyser*, const void*) {
    return 0;
}
int fakeThreshold(FeatureAnalyser*, const void* record) {
    if (FeatureDouble* d = g_double) {
        // Keeps only the first byte of the record; -1 marks a null record and cannot be confused
        // with a byte value of 0 to 255.
        d->lastFirstByte = record ? *static_cast<const uint8_t*>(record) : -1;
        ++d->thresholds;
    }
    return 0;
}
int fakeCaps(FeatureAnalyser*, void* caps) {
    FeatureDouble* d = g_double;
    static_cast<FeatureCaps*>(caps)->format = d != nullptr && d->rawFormat ? 1 : 0;
    return 0;
}
int fakeVersion(FeatureAnalyser*, void* out) {
    auto* v = static_cast<FeatureVersion*>(out);
    std::memset(v, 0, sizeof *v);
    // The record is zeroed before this check, so a failed query leaves zeros behind and not stale
    // values.
    if (g_double != nullptr && g_double->versionFails.load()) return -1;
    // The fallback of 33 is the size of what featureOf() makes: 32 hex digits and the terminator.
    v->featureLen = g_double != nullptr ? g_double->featureLen : 33;
    v->vendor = 1;
    v->version = 2;
    return 0;
}
// Turns the picture file named in the request into a feature by hashing its bytes, so equal
// pictures give equal features and no real model is needed.
int fakeProcess(FeatureAnalyser*, const void* request, void* output) {
    FeatureDouble* d = g_double;
    const auto* in = static_cast<const FeatureFaceRequest*>(request);
    auto* out = static_cast<FeatureFaceOutput*>(output);
    // Copied before the first return, so that failed answers carry their request id too.
    out->requestId = in->requestId;
    if (d == nullptr || in->path == nullptr) return -1;
    // A negative holdAfter lets everything through. With holdAfter at 3 and calls made one after
    // another, the first three pass and the fourth waits until the test raises the limit or makes
    // it negative.
    while (d->holdAfter.load() >= 0 && d->extractions.load() >= d->holdAfter.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++d->extractions;
    std::ifstream file(in->path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // Fails on a file that could not be opened or on a path containing failMarker. The request was
    // counted above, so extractions includes failed ones.
    if (!file || std::string(in->path).find(d->failMarker) != std::string::npos) {
        out->status = -4;
        out->length = 0;
        return -1;
    }
    const std::string feature = featureOf(bytes.str());
    // On entry length is the capacity of the buffer, on success it becomes the bytes written,
    // terminator included. A 32-digit feature needs 33, so a capacity of 32 is refused.
    if (out->length < feature.size() + 1) return -1;
    std::memcpy(out->buffer, feature.c_str(), feature.size() + 1);
    out->length = static_cast<uint32_t>(feature.size() + 1);
    out->status = 0;
    return 0;
}
// Keeps an in-memory picture of the comparison library: ids by group, and the latest feature by
// id. Operation 2 removes and any other value inserts. The lock covers the whole batch, so a
// reader holding the same mutex sees it entirely or not at all.
int fakeExecute(FeatureCompare*, uint32_t op, uint32_t group, const void* records, uint32_t count) {
    FeatureDouble* d = g_double;
    if (d == nullptr) return -1;
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto* r = static_cast<const FcFeatureRecord*>(records);
    // A removal without records means the entire group, not an empty list of ids.
    if (op == 2 && (r == nullptr || count == 0)) {
        d->library.erase(group);
        return 0;
    }
    for (uint32_t i = 0; i < count && r != nullptr; ++i) {
        if (op == 2)
            d->library[group].erase(r[i].id);
        else {
            d->library[group].insert(r[i].id);
            // A record without a feature still registers its id but leaves an earlier vector in
            // place. Removing an id does not drop its vector either, so membership must be read
            // from library.
            if (r[i].feature != nullptr)
                d->vectors[r[i].id].assign(reinterpret_cast<const char*>(r[i].feature),
                                           r[i].length);
        }
    }
    return 0;
}
int fakeScenes(FeatureCompare*, const void* scenes, uint32_t count) {
    FeatureDouble* d = g_double;
    if (d == nullptr) return -1;
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto* s = static_cast<const FeaturedbScene*>(scenes);
    // Each call replaces the whole list, so scenes holds the latest configuration, and a count of
    // 0 empties it.
    d->scenes.assign(s, s + count);
    ++d->sceneCalls;
    return 0;
}
}  // namespace

FeatureDouble* currentDouble() {
    return of(nullptr);
}

// Hashes the bytes by xor and multiply, modulo 2^64, and prints two groups of 16 hex digits: the
// hash, then the hash xored with the input's length. Empty input has length 0, so both halves come
// out equal. The result depends on the bytes alone, which lets a test work out the feature it
// expects.
std::string featureOf(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char text[40];
    std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(h ^ bytes.size()));
    return text;
}

// Reports no error; the value starts as null and the caller gets whatever the parser left in it.
Json::Value parse(const std::string& text) {
    Json::Value v;
    Zorvan::Infra::parseJson(text, v, nullptr);
    return v;
}

// An empty indentation puts the whole value on one line. RelayClient depends on that, since a
// newline ends a request.
std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, v);
}

// Encodes a synthetic gradient whose brightness depends on seed: pixel (10, 5) with seed 1 gets 30
// + 5 + 37 = 72. Another seed shifts the pattern, which gives pictures with different content. The
// result is empty when the encoder gives no handle or no bytes.
std::string jpeg(int w, int h, int seed) {
    // Planar 4:2:0 needs w * h brightness bytes and two colour planes of a quarter of that, so
    // width and height should be even. At 64 x 32 that is 2048 + 512 + 512 = 3072 bytes. The value
    // 128 is neutral, which leaves the picture grey.
    std::vector<uint8_t> yuv(static_cast<size_t>(w) * h * 3 / 2, 128);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            yuv[static_cast<size_t>(y) * w + x] =
                static_cast<uint8_t>((x * 3 + y + seed * 37) & 0xff);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 2 + 4096);
    jpegenc_param_t prm{};
    prm.y_stride = w;
    prm.format = JPEGENC_FMT_I420;
    prm.width = w;
    prm.height = h;
    prm.quality = 80;
    prm.out_size = static_cast<int32_t>(out.size());
    jpegenc_handle_t* hd = Zorvan_jpeg_get_handle(&prm, out.data());
    if (hd == nullptr) return std::string();
    const uint8_t* y0 = yuv.data();
    // The colour planes follow the brightness plane directly; at 64 x 32 they start at offsets
    // 2048 and 2560.
    const int32_t n = Zorvan_jpeg_enc_frame(hd, y0, y0 + w * h, y0 + w * h + w * h / 4);
    Zorvan_jpeg_release_handle(hd);
    return n > 0 ? std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n))
                 : std::string();
}

// The client owns the descriptor and closes it in the destructor. A negative one means there is no
// connection, and calls then return null at once.
RelayClient::RelayClient(const std::string& socketPath)
    : m_fd(kv::test::connectToRelay(socketPath)) {}

RelayClient::~RelayClient() {
    if (m_fd >= 0) ::close(m_fd);
}

Json::Value RelayClient::call(const std::string& method, const Json::Value& params,
                              const std::string& data) {
    return callService("faceRecognitionServer", method, params, data);
}

// Sends one request line and waits for one answer line. Answers are taken in order of arrival,
// with no id to match them, so calls on one client must not overlap. A null value stands for no
// connection, a failed send, a closed peer or a timeout.
Json::Value RelayClient::callService(const std::string& service, const std::string& method,
                                     const Json::Value& params, const std::string& data) {
    if (m_fd < 0) return Json::Value();
    Json::Value request(Json::objectValue);
    request["service"] = service;
    request["method"] = method;
    request["params"] = params;
    if (!data.empty())
        request["data"] =
            kv::platform::base64Encode(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    std::string line = compact(request) + "\n";
    for (size_t done = 0; done < line.size();) {
        // send() may accept only part of the line, so the loop continues from what was taken.
        // MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would end the test
        // process.
        const ssize_t n = ::send(m_fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return Json::Value();
        done += static_cast<size_t>(n);
    }
    // One deadline covers the whole answer, so data that trickles in cannot extend the wait beyond
    // 30 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        // Looks at kept bytes before reading more, because one read can bring in more than one
        // line. Whatever follows the newline stays in m_pending for the next call.
        const size_t eol = m_pending.find('\n');
        if (eol != std::string::npos) {
            Json::Value answer = parse(m_pending.substr(0, eol));
            m_pending.erase(0, eol + 1);
            return answer;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return Json::Value();
        pollfd p{m_fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the time left is worked out
        // again and ends the wait once it reaches zero.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Json::Value();
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

// Gives a local time in January 2025, since tm_year counts from 1900. The -1 leaves daylight
// saving to mktime, which also carries overflow: day 32 becomes 1 February.
int64_t januaryTime(int day, int h, int m, int s) {
    std::tm t{};
    t.tm_year = 125;
    t.tm_mon = 0;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

// Condenses the recorded deviceControl calls into one string, in log order. Output 0 switched on
// and then off reads "0+ 0- ", with the trailing space, and calls of other kinds are passed over.
std::string FaceLibraryTest::outputSwitches() {
    std::istringstream lines(readFile("/scenario/out/platform.jsonl"));
    std::string line, out;
    while (std::getline(lines, line)) {
        Json::Value l = parse(line);
        if (l["call"].asString() != "deviceControl") continue;
        out += std::to_string(l["output"].asUInt()) + (l["on"].asBool() ? "+" : "-") + " ";
    }
    return out;
}

Json::Value FaceLibraryTest::defaultProduct() {
    return parse(
        R"({"FaceRecognitionDB": {"GroupNumber": 5, "PersonNumber": 10000, "StorageSpace": 64,
                     "PictureSize": 150}})");
}

// Passing null only detaches the double and leaves its tables as they were.
void installFeatureDouble(FeatureDouble* d) {
    g_double = d;
    if (d == nullptr) return;
    FeatureAnalyser& a = d->analyser;
    a.start = fakeStart;
    a.stop = fakeStop;
    a.processImage = fakeProcess;
    a.getCaps = fakeCaps;  // the capability record (feature format)
    a.getFeatureVersion = fakeVersion;
    a.setScene = fakeScene;
    a.setThreshold = fakeThreshold;
    FeatureCompare& c = d->compare;
    c.executeFeaturedb = fakeExecute;
    c.setFeaturedbScene = fakeScenes;
}

void FaceLibraryTest::SetUp() {
    Zorvan::Database::registerCompatDatabaseComponents();
    installFeatureDouble(&m_double);
}

// The server goes first because it was given raw pointers to the others, and the database server
// goes before the layer it was built on. The two channels stay, so the next server() call can use
// them again over the same database file.
void FaceLibraryTest::dropServer() {
    m_server.reset();
    m_dbServer.reset();
    m_opt.reset();
    m_regData.reset();
}

void FaceLibraryTest::TearDown() {
    dropServer();
    m_analyser.reset();
    m_compare.reset();
    kv::platform::resetStandInPlatform();
    CAppDefinition::destroyInstance();
    Zorvan::CIntelliConfigTool::destroyInstance();
    // Cleared after the server and channels are gone, so a table call made during their teardown
    // still finds the double.
    g_double = nullptr;
}

// Null arguments select the default product and an empty configuration. A running server is
// dropped, so references from an earlier server() call are no longer valid afterwards.
void FaceLibraryTest::platform(const Json::Value& productItems, const Json::Value& configs,
                               unsigned alarmOutputs) {
    Json::Value scenario(Json::objectValue);
    const Json::Value product = productItems.isNull() ? defaultProduct() : productItems;
    scenario["productDefinition"] = product;
    scenario["configs"] = configs.isNull() ? Json::Value(Json::objectValue) : configs;
    scenario["videoChannels"] = 2u;
    scenario["alarmOutputs"] = alarmOutputs;
    // Both files are in place before the singletons are reset and the components initialised, so
    // start-up takes place with this test's definition on disk.
    writeFile("/scenario/platform.json", compact(scenario));
    writeFile("/app/pd/ProductDefinition", compact(product));
    dropServer();
    kv::platform::resetStandInPlatform();
    CAppDefinition::destroyInstance();
    Zorvan::CIntelliConfigTool::destroyInstance();
    initBCPClientComponentLibrary();
    initIntelliAppAdapterFactory();
    initIntelliAppDevInfo("Kestravo");
    std::filesystem::create_directories(real("/mnt/appdata/database"));
    m_started = true;
}

// Returns the running server or builds one. Settings such as m_capsMax must be changed before the
// build; while a server exists, calling this again changes nothing.
CObjectCompareServerJson& FaceLibraryTest::server() {
    if (m_server) return *m_server;
    if (!m_started) platform();
    if (!m_analyser) m_analyser.reset(new CFeatureAnalyser(&m_double.analyser));
    if (!m_compare) m_compare.reset(new CFeatureCompare(&m_double.compare, 0));
    m_opt.reset(new CObjectCfDBOpt);
    m_opt->init();
    // Copied into a local so that the callback keeps the value from build time; a later change to
    // m_capsMax takes effect with the next server.
    const uint32_t capsMax = m_capsMax;
    m_dbServer.reset(new CObjectCfDBServer(m_opt.get(), [capsMax](uint32_t& max) {
        max = capsMax;
        return true;
    }));
    m_regData.reset(new CObjectCompareRegData);
    m_deps.dbOpt = m_opt.get();
    m_deps.dbServer = m_dbServer.get();
    m_deps.regData = m_regData.get();
    CFeatureAnalyser* analyser = m_analyser.get();
    CFeatureCompare* compare = m_compare.get();
    // Filled only when empty, so functions placed by a test or by withoutChannel() survive a
    // rebuild. The captured pointers stay valid because dropServer() keeps the channels.
    if (!m_deps.analyser) m_deps.analyser = [analyser] { return analyser; };
    if (!m_deps.compare) m_deps.compare = [compare](int) { return compare; };
    // These timings are assigned on every build and overwrite values a test put into m_deps
    // directly. Only the delete delay and the idle rounds come from fixture members.
    m_deps.deleteTimerDelay = m_deleteTimerDelay;
    m_deps.recoveryWait = 300;
    m_deps.downloadRetryPause = 200;
    m_deps.idlePause = 20;
    m_deps.idleRounds = m_idleRounds;
    m_deps.batchPause = 1;
    m_deps.progressPeriod = 50;
    m_server.reset(new CObjectCompareServerJson(m_deps));
    return *m_server;
}

void FaceLibraryTest::writeFile(const std::string& cameraPath, const std::string& content) {
    const std::string file = real(cameraPath);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // The temporary stream closes at the end of the statement, so the content is written out
    // before the function returns.
    std::ofstream(file, std::ios::binary) << content;
}

// A file that does not exist reads as an empty string, so events() and outputSwitches() come back
// empty when nothing has been recorded.
std::string FaceLibraryTest::readFile(const std::string& cameraPath) {
    std::ifstream in(real(cameraPath), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads the first column of the first row over a separate read-only connection. SQL NULL, no row
// and a failed query all give an empty string, so a test that must tell them apart needs a query
// such as count(*).
std::string FaceLibraryTest::scalar(const std::string& sql) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(stmt);
    }
    // Runs even after a failed open, because sqlite normally hands back a handle in that case too.
    sqlite3_close(db);
    return value;
}

bool FaceLibraryTest::execute(const std::string& sql) {
    sqlite3* db = nullptr;
    // Without the create flag a missing database file makes the open fail, where it would
    // otherwise leave a new empty database behind.
    bool ok = sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Needs a server built beforehand, since it writes through m_dbServer. ASSERT_TRUE can only be
// used in a function returning void, so results come back through person and feature. A failed
// assertion leaves this function alone, not the test that called it, and feature stays unset.
void FaceLibraryTest::storeFeaturedPerson(uint32_t group, uint8_t state, uint64_t& person,
                                          const std::string& algorithm, const std::string& picture,
                                          Zorvan::Intelli::FaceFeatureInfo* feature) {
    Zorvan::Intelli::FacePersonInfo p{};
    p.GroupId = group;
    if (!picture.empty()) std::snprintf(p.ImagePath, sizeof p.ImagePath, "%s", picture.c_str());
    uint64_t row = 0;
    ASSERT_TRUE(m_dbServer->insertFace(p, person));
    Zorvan::Intelli::FaceFeatureInfo f{};
    f.ObjectId = person;
    f.ObjectGroupId = group;
    f.FeatureStat = state;
    if (!algorithm.empty()) std::snprintf(f.Algorithm, sizeof f.Algorithm, "%s", algorithm.c_str());
    ASSERT_TRUE(m_dbServer->insertFeatureValue(f, row));
    if (feature != nullptr) *feature = f;
}

bool FaceLibraryTest::waitFor(const std::function<bool()>& pred, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the deadline catches a condition that came true during the final sleep,
    // and gives a timeout of 0 a single check.
    return pred();
}

// Reads the log from its beginning on each call, so the list also holds events from before the
// step under test.
std::vector<Json::Value> FaceLibraryTest::events() {
    std::vector<Json::Value> out;
    std::istringstream lines(readFile("/scenario/out/events.jsonl"));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) out.push_back(parse(line));
    return out;
}

const FaceLibraryTest::MissingChannel FaceLibraryTest::kMissingChannels[2] = {
    {"no comparison channel", false, true}, {"no extraction channel", true, false}};

// Replaces the channel functions so that the next server() call builds a server lacking the chosen
// channel. The channels are created by server(), so it has to run once before this; otherwise the
// channel meant to stay would be null too.
void FaceLibraryTest::withoutChannel(const MissingChannel& c) {
    CFeatureAnalyser* analyser = c.analyser ? m_analyser.get() : nullptr;
    CFeatureCompare* compare = c.compare ? m_compare.get() : nullptr;
    dropServer();
    m_deps.analyser = [analyser] { return analyser; };
    m_deps.compare = [compare](int) { return compare; };
}

}  // namespace facelib_test
