// The two feature-database keepers through "ICRT"/"IDLT", each on its own service without video,
// with the stand-in comparison entries "ZVIVS_QBIC_*": databases per client and their delivery
// over the cascade to a node registered here, the limits on clients, databases and loads, the
// face keeper's chunked load and its configuration variable.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/dsp/utils_cascade.h"
#include "app/workflows/test/WkflTestSupport.h"
#include "platform/osa/osa.h"

namespace wkfltest {
namespace {

constexpr uint32_t kTagIsce = IVF_TAG('I', 'S', 'C', 'E'), kTagIscn = IVF_TAG('I', 'S', 'C', 'N');

struct Keeper {
    const char* pdScene;   // product configuration section
    const char* svcScene;  // the service's scene
    const char* service;
    uint32_t scene;  // scene code of "ICRT"
    const char* libKey;
    const char* cfgKey;
};
const Keeper kWsFc{"videoAnalyseSceneWorkSuitCompare",
                   "videoAnalyseSceneWorkSuitCompare",
                   "Wsfc",
                   100,
                   "pAlgLibPath",
                   "pCfgFilePath"};
const Keeper kFaceFc{"videoAnalyseSceneFaceAnalysis",
                     "videoAnalyseSceneFaceCompare",
                     "Fc",
                     35,
                     "algLibPath",
                     "cfgFilePath"};

// A cascade node of a client scene that keeps every database message it receives.
class ClientNode {
public:
    ClientNode(uint16_t chn, uint16_t scene) {
        UTILS_CASCADE_PARAM p{};
        p.name = UTILS_NODE_NAME{chn, scene};
        p.recvCb = &ClientNode::recv;
        p.recvUser = this;
        UTILS_CascadeCreate(&p, &node);
    }
    ~ClientNode() {
        if (node != nullptr) UTILS_CascadeDelete(node);
    }
    std::vector<std::vector<uint8_t>> messages() {
        std::lock_guard<std::mutex> l(m);
        return msgs;
    }
    // Asks the keeper at {0, scene} for this client's databases.
    int request(uint16_t keeperScene, uint16_t myChn, uint16_t myScene,
                uint32_t type = 0x80000001u) {
        uint8_t msg[24] = {};
        std::memcpy(msg, &myChn, 2);
        std::memcpy(msg + 2, &myScene, 2);
        std::memcpy(msg + 12, &type, 4);
        const UTILS_NODE_NAME to{0, keeperScene};
        return UTILS_CascadeTransmit(node, &to, msg);
    }
    UTILS_CASCADE_NODE* node = nullptr;

private:
    static int recv(void* user, void* data) {
        auto* self = static_cast<ClientNode*>(user);
        const auto* b = static_cast<const uint8_t*>(data);
        uint32_t len = 0;
        std::memcpy(&len, b + 16, 4);
        std::lock_guard<std::mutex> l(self->m);
        self->msgs.emplace_back(b, b + 24 + len);
        return 0;
    }
    std::mutex m;
    std::vector<std::vector<uint8_t>> msgs;
};

class FcEnv {
public:
    explicit FcEnv(const Keeper& k, const std::string& extra = "")
        : keeper(k),
          core(std::string(R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": ")") + k.pdScene +
                   "\", \"" + k.libKey + R"(": "./alg/libzvivs_sdk_qbic_debug.so", ")" + k.cfgKey +
                   R"(": "./alg/qbic/cfg.json")" + extra + "}]}]}",
               std::string(R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": ")") + k.svcScene +
                   R"(", "service": ")" + k.service + R"(", "cost": [1]}]}]})") {
        std::filesystem::copy_file(WKFL_TEST_QBIC_PLUGIN,
                                   core.root() + "/app/alg/libzvivs_sdk_qbic_debug.so",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    int create() {
        int rc = an.create(0, keeper.scene, 0);
        calls();  // forget what creation did
        return rc;
    }
    int send(uint32_t tag, std::vector<uint8_t> b) {
        return an.execute(tag, b.data(), static_cast<uint32_t>(b.size()));
    }
    // {what, a, b, count, firstId, firstLen} of the plug-in calls since the last look.
    std::vector<std::array<uint32_t, 6>> calls() {
        auto fn = reinterpret_cast<int (*)(uint32_t(*)[6], int)>(
            core.pluginSymbol("libzvivs_sdk_qbic_debug.so", "KVQBIC_calls"));
        std::vector<std::array<uint32_t, 6>> out(64);
        if (fn == nullptr) return {};
        const int n = fn(reinterpret_cast<uint32_t(*)[6]>(out.data()), 64);
        out.resize(static_cast<size_t>(std::min(n, 64)));
        return out;
    }
    std::string env() {
        auto fn = reinterpret_cast<int (*)(char*, int)>(
            core.pluginSymbol("libzvivs_sdk_qbic_debug.so", "KVQBIC_env"));
        char b[256] = {};
        if (fn != nullptr) fn(b, sizeof b);
        return b;
    }

    Keeper keeper;
    CoreFixture core;
    LogRecorder log;
    AnalyserNode an;
};

struct DbEntry {
    uint32_t enable, db, scene, chn;
    float sim;
    uint8_t flag;
};

std::vector<uint8_t> wsScene(const std::vector<DbEntry>& e) {
    std::vector<uint8_t> b(4 + 28 * e.size(), 0);
    const uint32_t n = static_cast<uint32_t>(e.size());
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 0; i < e.size(); ++i) {
        uint8_t* p = b.data() + 4 + 28 * i;
        const uint32_t w[5] = {e[i].enable, e[i].db, e[i].scene, e[i].chn, e[i].flag};
        std::memcpy(p, w, sizeof w);
        std::memcpy(p + 20, &e[i].sim, 4);
    }
    return b;
}
std::vector<uint8_t> faceScene(const std::vector<DbEntry>& e) {
    std::vector<uint8_t> b(4 + 32 * e.size(), 0);
    const uint32_t n = static_cast<uint32_t>(e.size());
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 0; i < e.size(); ++i) {
        uint8_t* p = b.data() + 4 + 32 * i;
        const uint32_t w[4] = {e[i].enable, e[i].db, e[i].scene, e[i].chn};
        std::memcpy(p, w, sizeof w);
        std::memcpy(p + 16, &e[i].sim, 4);
        p[29] = e[i].flag;
    }
    return b;
}

struct DbMsg {
    uint32_t type = 0, num = 0;
    std::vector<std::pair<uint32_t, float>> dbs;
    std::vector<uint8_t> flags;
};
DbMsg readMsg(const std::vector<uint8_t>& m, bool face) {
    DbMsg r;
    r.type = u32(m.data() + 12);
    const uint8_t* p = m.data() + 24;
    const uint32_t eb = face ? 12 : 16;
    r.num = face ? u32(p + 960) : u32(p + 1288);
    for (uint32_t i = 0; i < r.num && i < 80; ++i) {
        float s;
        std::memcpy(&s, p + eb * i + 4, 4);
        r.dbs.push_back({u32(p + eb * i), s});
        r.flags.push_back(p[eb * i + (face ? 8 : 9)]);
    }
    return r;
}

TEST(WsFc, databasesPerClientAndTheirLimits) {
    FcEnv env(kWsFc);
    ClientNode client(0, 53);
    ASSERT_EQ(env.create(), 0);
    // A client that asks before any "ISCE" named it is ignored, without a failure.
    EXPECT_EQ(client.request(100, 0, 53), 0);
    OSA_msleep(100);
    EXPECT_TRUE(client.messages().empty());
    EXPECT_EQ(env.send(kTagIsce, wsScene({{1, 7, 53, 0, 50.0f, 1}, {1, 7, 53, 0, 60.0f, 2}})), 0);
    auto msgs = client.messages();
    ASSERT_EQ(msgs.size(), 1u);
    DbMsg m = readMsg(msgs[0], false);
    EXPECT_EQ(m.type, 0x80000000u);
    ASSERT_EQ(m.num, 1u);  // one node, the second similarity
    EXPECT_FLOAT_EQ(m.dbs[0].second, 60.0f);
    EXPECT_EQ(m.flags[0], 2);
    std::vector<DbEntry> six;
    for (uint32_t d = 10; d < 15; ++d) six.push_back({1, d, 53, 0, 40.0f, 0});
    EXPECT_EQ(env.send(kTagIsce, wsScene(six)), 0);  // 6 in all
    m = readMsg(client.messages().back(), false);
    ASSERT_EQ(m.num, 5u);
    EXPECT_EQ(m.dbs[0].first, 7u);
    EXPECT_EQ(m.dbs[4].first, 13u);
    EXPECT_EQ(env.send(kTagIsce, wsScene({{0, 99, 53, 0, 0, 0}})), 0);  // not there: logged
    EXPECT_EQ(env.log.count("can not find db(99) scene 53"), 1);
    EXPECT_EQ(env.send(kTagIsce, wsScene({{1, 1, 60, 0, 1, 0}})), 0);   // second client
    EXPECT_EQ(env.send(kTagIsce, wsScene({{1, 1, 61, 0, 1, 0}})), -1);  // a third is refused
    // A request is answered by the database thread.
    const size_t before = client.messages().size();
    ASSERT_EQ(client.request(100, 0, 53), 0);
    waitUntil([&] { return client.messages().size() != before; });
    EXPECT_EQ(client.messages().size(), before + 1);
}

// An entry that is skipped (a database or a client that is not there) lets the entries behind it
// through; one that needs a third client ends the command with -1 and tells nobody, and the next
// request delivers what was applied before it.
TEST(WsFc, skippedEntriesGoOnARefusedOneTellsNobody) {
    FcEnv env(kWsFc);
    ClientNode client(0, 53);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsce, wsScene({{1, 8, 53, 0, 30.0f, 0},
                                          {0, 99, 53, 0, 0, 0},  // no database 99
                                          {0, 5, 70, 0, 0, 0},   // no client 70
                                          {1, 9, 53, 0, 35.0f, 0}})),
              0);
    ASSERT_EQ(client.messages().size(), 1u);
    DbMsg m = readMsg(client.messages().back(), false);
    ASSERT_EQ(m.num, 2u);
    EXPECT_EQ(m.dbs[1].first, 9u);
    EXPECT_EQ(env.log.count("can not find db(99) scene 53"), 1);

    ASSERT_EQ(env.send(kTagIsce, wsScene({{1, 1, 60, 0, 1, 0}})), 0);  // the second client
    EXPECT_EQ(env.send(kTagIsce, wsScene({{1, 20, 53, 0, 45.0f, 0}, {1, 2, 61, 0, 1, 0}})), -1);
    EXPECT_EQ(client.messages().size(), 1u) << "a refused command notifies no client";
    ASSERT_EQ(client.request(100, 0, 53), 0);
    ASSERT_TRUE(waitUntil([&] { return client.messages().size() == 2; }, 5000));
    m = readMsg(client.messages().back(), false);
    ASSERT_EQ(m.num, 3u);
    EXPECT_EQ(m.dbs[2].first, 20u);
    EXPECT_FLOAT_EQ(m.dbs[2].second, 45.0f);
}

// A client is found again by its scene and channel whatever its scene number: a second command
// for scene 1 adds to the same list.
TEST(WsFc, aClientOfSceneOneKeepsOneList) {
    FcEnv env(kWsFc);
    ClientNode client(0, 1);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsce, wsScene({{1, 7, 1, 0, 50.0f, 0}})), 0);
    ASSERT_EQ(env.send(kTagIsce, wsScene({{1, 8, 1, 0, 60.0f, 0}})), 0);
    ASSERT_EQ(client.messages().size(), 2u);
    DbMsg m = readMsg(client.messages().back(), false);
    ASSERT_EQ(m.num, 2u);
    EXPECT_EQ(m.dbs[0].first, 7u);
    EXPECT_EQ(m.dbs[1].first, 8u);
}

// Clients of one scene on two channels keep lists of their own; a message of another type than
// the request is not answered.
TEST(WsFc, clientsAreTheirSceneAndChannelAndOnlyARequestIsAnswered) {
    FcEnv env(kWsFc);
    ClientNode first(0, 53), second(1, 53);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsce, wsScene({{1, 7, 53, 0, 50.0f, 0}, {1, 8, 53, 1, 60.0f, 0}})), 0);
    for (ClientNode* c : {&first, &second}) {
        ASSERT_EQ(c->messages().size(), 1u);
        DbMsg m = readMsg(c->messages().back(), false);
        ASSERT_EQ(m.num, 1u);
        EXPECT_EQ(m.dbs[0].first, c == &first ? 7u : 8u);
    }
    EXPECT_EQ(second.request(100, 1, 53, 5), 0);
    ASSERT_EQ(second.request(100, 1, 53), 0);
    ASSERT_TRUE(waitUntil([&] { return second.messages().size() >= 2; }, 5000));
    OSA_msleep(100);
    EXPECT_EQ(second.messages().size(), 2u) << "the message of type 5 is not answered";
    EXPECT_EQ(env.log.count("invalid msgType 5"), 1);
}

// A disabled database's node goes back to the pool: more enables and disables than the pool has
// nodes still find one.
TEST(WsFc, disabledDatabasesGiveTheirNodesBack) {
    FcEnv env(kWsFc);
    ClientNode client(0, 53);
    ASSERT_EQ(env.create(), 0);
    for (uint32_t i = 0; i < 1200; ++i)
        ASSERT_EQ(env.send(kTagIsce, wsScene({{1, 7, 53, 0, 50.0f, 0}, {0, 7, 53, 0, 0, 0}})), 0)
            << i;
    ASSERT_EQ(env.send(kTagIsce, wsScene({{1, 9, 53, 0, 70.0f, 0}})), 0);
    DbMsg m = readMsg(client.messages().back(), false);
    ASSERT_EQ(m.num, 1u);
    EXPECT_EQ(m.dbs[0].first, 9u);
}

// Creation sets the handle's compare parameters; a tag the keeper does not know is refused.
TEST(WsFc, compareParametersAndAnUnknownCommand) {
    FcEnv env(kWsFc);
    ASSERT_EQ(env.an.create(0, kWsFc.scene, 0), 0);
    auto c = env.calls();
    auto params = std::find_if(c.begin(), c.end(), [](const auto& e) { return e[0] == 1; });
    ASSERT_NE(params, c.end());
    EXPECT_EQ((*params)[1], 5u);
    EXPECT_EQ(env.send(IVF_TAG('I', 'X', 'Y', 'Z'), std::vector<uint8_t>(8, 0)), -1);
    EXPECT_EQ(env.send(IVF_TAG('I', 'V', 'E', 'N'), std::vector<uint8_t>{1, 0, 0, 0}), 0);
    // A request from a scene beyond the scene numbers is refused; the last one is only unknown.
    for (uint16_t scene : {235, 234}) {
        ClientNode asker(0, scene);
        EXPECT_EQ(asker.request(100, 0, scene), scene == 235 ? -1 : 0) << scene;
    }
    EXPECT_EQ(env.log.count("scene error 235"), 1);
}

// The comparison handle is made with the two zero numbers and the configured file.
TEST(WsFc, theHandleIsMadeWithTheConfiguredFile) {
    FcEnv env(kWsFc);
    ASSERT_EQ(env.create(), 0);
    auto args = reinterpret_cast<void (*)(int32_t*, int32_t*, char*, int)>(
        env.core.pluginSymbol("libzvivs_sdk_qbic_debug.so", "KVQBIC_createArgs"));
    ASSERT_NE(args, nullptr);
    int32_t a = -1, b = -1;
    char cfg[256] = {};
    args(&a, &b, cfg, sizeof cfg);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_STREQ(cfg, "./alg/qbic/cfg.json");
}

// The face keeper makes its comparison handle from a record of 924 bytes with word 12 at 1 and the
// product's object maximum, allocation size and feature type, and sets the compare parameter 1.
TEST(FaceFc, theHandleIsMadeFromTheProductsNumbers) {
    FcEnv env(kFaceFc,
              R"(, "dlopenAlgLibEn": 1, "maxObjNum": 300, "mallocSize": 8, "featureType": 2)");
    ASSERT_EQ(env.an.create(0, env.keeper.scene, 0), 0);  // the calls of the creation are kept
    const auto calls = env.calls();
    auto rec = reinterpret_cast<void (*)(uint32_t*)>(
        env.core.pluginSymbol("libzvivs_sdk_qbic_debug.so", "KVQBIC_createRecord"));
    ASSERT_NE(rec, nullptr);
    std::vector<uint32_t> words(7, 0xdeadu);
    rec(words.data());
    EXPECT_EQ(words, (std::vector<uint32_t>{924, 0, 0, 1, 300, 8, 2}));
    bool compared = false;
    for (const auto& c : calls)
        if (c[0] == 1) {
            compared = true;
            EXPECT_EQ(c[1], 1u) << "the compare parameter";
        }
    EXPECT_TRUE(compared);
}

// A scene body whose count promises more entries than it holds keeps the entries it holds.
TEST(WsFc, aSceneBodyShorterThanItsCountKeepsTheEntriesItHolds) {
    FcEnv env(kWsFc);
    ClientNode client(0, 53);
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> body = wsScene({{1, 7, 53, 0, 50.0f, 0}, {1, 8, 53, 0, 60.0f, 0}});
    const uint32_t promised = 3;
    std::memcpy(body.data(), &promised, 4);
    EXPECT_EQ(env.send(kTagIsce, body), 0);
    ASSERT_FALSE(client.messages().empty());
    DbMsg m = readMsg(client.messages().back(), false);
    ASSERT_EQ(m.num, 2u);
    EXPECT_EQ(m.dbs[0].first, 7u);
    EXPECT_EQ(m.dbs[1].first, 8u);
}

// Disabling a database the client has takes it out of its list, tells the client at once, and
// gives the node back for the next database.
TEST(WsFc, aDisabledDatabaseLeavesTheClientsList) {
    FcEnv env(kWsFc);
    ClientNode client(0, 53);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsce, wsScene({{1, 7, 53, 0, 50.0f, 0}, {1, 8, 53, 0, 60.0f, 0}})), 0);
    ASSERT_EQ(readMsg(client.messages().back(), false).num, 2u);
    const size_t before = client.messages().size();
    ASSERT_EQ(env.send(kTagIsce, wsScene({{0, 7, 53, 0, 0, 0}})), 0);
    ASSERT_EQ(client.messages().size(), before + 1);
    DbMsg m = readMsg(client.messages().back(), false);
    ASSERT_EQ(m.num, 1u);
    EXPECT_EQ(m.dbs[0].first, 8u);
    ASSERT_EQ(env.send(kTagIsce, wsScene({{1, 9, 53, 0, 70.0f, 0}})), 0);
    m = readMsg(client.messages().back(), false);
    ASSERT_EQ(m.num, 2u);
    EXPECT_EQ(m.dbs[1].first, 9u);
    EXPECT_FLOAT_EQ(m.dbs[1].second, 70.0f);
}

TEST(WsFc, featureLoadsOfAtMostOneHundredObjects) {
    FcEnv env(kWsFc);
    ASSERT_EQ(env.create(), 0);
    auto load = [&](uint32_t sub, uint32_t n, uint16_t len) {
        std::vector<uint8_t> b(24 + 3192 * static_cast<size_t>(n), 0);
        const uint32_t w[5] = {sub, 0, 3, 9, n};
        std::memcpy(b.data(), w, sizeof w);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t* r = b.data() + 24 + 3192 * i;
            const uint64_t id = 500 + i;
            std::memcpy(r, &id, 8);
            std::memcpy(r + 3188, &len, 2);
        }
        return env.send(kTagIscn, b);
    };
    EXPECT_EQ(load(2, 1, 64), 0);  // a single object goes out as an entry too
    auto single = env.calls();
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0][3], 1u);
    EXPECT_EQ(single[0][4], 500u);
    EXPECT_EQ(single[0][5], 64u);
    EXPECT_EQ(load(2, 101, 3180), 0);  // one past the feature entries
    auto one = env.calls();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0][3], 100u);
    EXPECT_EQ(load(2, 150, 3180), 0);
    auto c = env.calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0][0], 3u);
    EXPECT_EQ(c[0][1], 3u);  // operation type
    EXPECT_EQ(c[0][2], 9u);  // database
    EXPECT_EQ(c[0][3], 100u);
    EXPECT_EQ(c[0][4], 500u);
    EXPECT_EQ(c[0][5], 3180u);
    EXPECT_EQ(load(1, 3, 100), 0);  // sub-command 1 changes nothing
    EXPECT_TRUE(env.calls().empty());
    EXPECT_EQ(load(2, 2, 3181), 0);  // a feature longer than its record is left out
    c = env.calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0][3], 0u);
}

TEST(FaceFc, tenClientsChunkedLoadAndTheConfigurationVariable) {
    FcEnv env(kFaceFc,
              R"(, "dlopenAlgLibEn": 1, "maxObjNum": 300, "mallocSize": 8, "featureType": 2)");
    ASSERT_EQ(env.create(), 0);
    EXPECT_NE(env.env().find("qbic/cfg.json"), std::string::npos);
    ClientNode client(0, 8);
    std::vector<DbEntry> ten;
    for (uint32_t s = 1; s <= 10; ++s)
        ten.push_back({1, 100 + s, s == 1 ? 8 : 100 + s, 0, 70.0f, 1});
    EXPECT_EQ(env.send(kTagIsce, faceScene(ten)), 0);
    EXPECT_EQ(env.send(kTagIsce, faceScene({{1, 200, 150, 0, 1.0f, 0}})), -1);  // the eleventh
    EXPECT_EQ(env.send(kTagIsce, faceScene({{1, 101, 8, 0, 80.0f, 9}})),
              0);  // new similarity, old flag
    DbMsg m = readMsg(client.messages().back(), true);
    ASSERT_EQ(m.num, 1u);
    EXPECT_FLOAT_EQ(m.dbs[0].second, 80.0f);
    EXPECT_EQ(m.flags[0], 1);
    // A load of 3 features in two chunks, out of order, with entries out of range left out.
    auto chunk = [&](std::vector<std::pair<uint32_t, uint16_t>> entries) {  // index, length
        std::vector<uint8_t> b(8 + 1036 * entries.size(), 0);
        const uint32_t w[2] = {5, static_cast<uint32_t>(entries.size())};
        std::memcpy(b.data(), w, 8);
        for (size_t i = 0; i < entries.size(); ++i) {
            uint8_t* e = b.data() + 8 + 1036 * i;
            const uint32_t id = 900 + entries[i].first;
            std::memcpy(e, &id, 4);
            std::memcpy(e + 4, &entries[i].second, 2);
            std::memcpy(e + 1032, &entries[i].first, 4);
        }
        return env.send(kTagIscn, b);
    };
    EXPECT_EQ(chunk({{0, 16}}), 0);  // before its begin: refused
    EXPECT_EQ(env.log.count("chunk without a begun load refused"), 1);
    std::vector<uint8_t> begin(20, 0);
    // More features than the library holds (maxObjNum 300) begin nothing; 300 do.
    for (uint32_t n : {0xffffffffu, 301u, 300u}) {
        const uint32_t bw[5] = {4, 0, 2, 17, n};
        std::memcpy(begin.data(), bw, sizeof bw);
        ASSERT_EQ(env.send(kTagIscn, begin), 0);
        EXPECT_EQ(chunk({{0, 16}}), 0);
    }
    EXPECT_EQ(env.log.count("chunked load of 4294967295 features refused"), 1);
    EXPECT_EQ(env.log.count("chunked load of 301 features refused"), 1);
    EXPECT_EQ(env.log.count("chunk without a begun load refused"), 3);
    const uint32_t bw[5] = {4, 0, 2, 17, 3};
    std::memcpy(begin.data(), bw, sizeof bw);
    ASSERT_EQ(env.send(kTagIscn, begin), 0);
    EXPECT_EQ(chunk({{1, 16}, {0, 16}, {7, 16}, {1, 1025}}), 0);
    EXPECT_TRUE(env.calls().empty());
    EXPECT_EQ(env.log.count("chunk entry index 7 (of 3)"), 1);
    EXPECT_EQ(env.log.count("length 1025 refused"), 1);
    EXPECT_EQ(chunk({{2, 20}}), 0);
    auto c = env.calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0][2], 17u);
    EXPECT_EQ(c[0][3], 3u);
    EXPECT_EQ(c[0][4], 900u);  // record 0 first
    // In order, indexes 0 and 1 then 2: a bar of 1 * 50 / 3 and one of 2 * 50 / 3 characters.
    ASSERT_EQ(env.send(kTagIscn, begin), 0);
    testing::internal::CaptureStdout();
    const int first = chunk({{0, 16}, {1, 16}});
    const int second = chunk({{2, 16}});
    const std::string bars = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(bars, std::string(16, '#') + "\n" + std::string(33, '#') + "\n");
    EXPECT_EQ(env.calls().size(), 1u);  // one load, after the last index
    EXPECT_EQ(chunk({{2, 16}}), 0);     // the load is over: the next one begins anew
    EXPECT_TRUE(env.calls().empty());
    EXPECT_EQ(env.log.count("chunk without a begun load refused"), 4);
    // A load begun and never finished is freed with the keeper.
    ASSERT_EQ(env.send(kTagIscn, begin), 0);
    EXPECT_EQ(chunk({{0, 16}}), 0);
    EXPECT_EQ(env.an.destroy(0, 35), 0);
}

// The face keeper's sub-command 1 hands the plug-in a feature database and its value; a null
// database reaches no plug-in. Sub-command 2 without feature records loads only for operation 2.
TEST(FaceFc, setDatabaseAndLoadsWithoutRecords) {
    FcEnv env(kFaceFc, R"(, "dlopenAlgLibEn": 1, "maxObjNum": 300, "mallocSize": 8)");
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> b(28, 0);
    auto setDb = [&](uint64_t db, uint32_t value) {
        const uint32_t sub = 1;
        std::memcpy(b.data(), &sub, 4);
        std::memcpy(b.data() + 8, &db, 8);
        std::memcpy(b.data() + 16, &value, 4);
        return env.send(kTagIscn, b);
    };
    uint8_t database[64] = {};
    EXPECT_EQ(setDb(reinterpret_cast<uintptr_t>(database), 12), 0);
    auto c = env.calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0][0], 2u);  // set database
    EXPECT_EQ(c[0][1], 12u);
    EXPECT_EQ(setDb(0, 12), 0);
    EXPECT_TRUE(env.calls().empty());
    EXPECT_EQ(env.log.count("face_fc_setFeaturedb param error"), 1);
    auto load = [&](uint32_t op) {
        std::vector<uint8_t> l(28, 0);
        const uint32_t w[4] = {2, 0, op, 17};
        std::memcpy(l.data(), w, sizeof w);
        return env.send(kTagIscn, l);
    };
    EXPECT_EQ(load(3), 0);
    EXPECT_TRUE(env.calls().empty());
    EXPECT_EQ(env.log.count("obj is NULL"), 1);
    EXPECT_EQ(load(2), 0);
    c = env.calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0][0], 3u);
    EXPECT_EQ(c[0][1], 2u);
    EXPECT_EQ(c[0][2], 17u);
}

// Each keeper's database thread carries its name (the kernel keeps 15 characters of it).
TEST(WsFc, databaseThreadsAreNamed) {
    for (int face = 0; face < 2; ++face) {
        SCOPED_TRACE(face);
        FcEnv env(face ? kFaceFc : kWsFc, face ? R"(, "dlopenAlgLibEn": 1)" : "");
        ASSERT_EQ(env.create(), 0);
        const std::string want = face ? "face_fc_dbProce" : "WKFL_WsFcDbProc";
        auto named = [&] {
            for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
                std::ifstream comm(t.path() / "comm");
                std::string name;
                if (std::getline(comm, name) && name == want) return true;
            }
            return false;
        };
        EXPECT_TRUE(waitUntil(named, 5000));
    }
}

// The whole database message of each keeper, byte for byte (the clients read it at fixed
// places): the work-suit one with its comparison handle blanked, which differs per run.
TEST(WsFc, databaseMessagesKeepTheirBytes) {
    uint64_t got[2] = {};
    for (int face = 0; face < 2; ++face) {
        FcEnv env(face ? kFaceFc : kWsFc, face ? R"(, "dlopenAlgLibEn": 1)" : "");
        ClientNode client(3, 53);
        ASSERT_EQ(env.create(), 0);
        const std::vector<DbEntry> dbs{{1, 7, 53, 3, 50.5f, 2}, {1, 0x01020304u, 53, 3, 99.0f, 1}};
        ASSERT_EQ(env.send(kTagIsce, face ? faceScene(dbs) : wsScene(dbs)), 0);
        auto msgs = client.messages();
        ASSERT_EQ(msgs.size(), 1u);
        std::vector<uint8_t> m = msgs[0];
        ASSERT_EQ(m.size(), face ? 24u + 964u : 24u + 1296u);
        if (!face) {
            uint64_t handle = 0;
            std::memcpy(&handle, m.data() + 24 + 1280, 8);
            EXPECT_NE(handle, 0u);
            std::memset(m.data() + 24 + 1280, 0, 8);
        }
        got[face] = digest(m.data(), m.size());
    }
    EXPECT_EQ(got[0], 0xe5d969414142053aull);
    EXPECT_EQ(got[1], 0x9b2d26b03492a9f9ull);
}

TEST(FaceFc, withoutTheLibraryCreationFails) {
    FcEnv env(kFaceFc, R"(, "dlopenAlgLibEn": 0)");
    EXPECT_NE(env.create(), 0);
    EXPECT_GE(env.log.count("ZVIVS_QBIC_Init error"), 1);
}

}  // namespace
}  // namespace wkfltest
