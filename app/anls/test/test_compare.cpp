// The feature compare and work-suit compare objects with their services on the real core; a
// scripted row answers as the feature-compare and work-suit compare workflows do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/anls/FeatureCompare.h"
#include "app/anls/FeatureService.h"
#include "app/anls/anls_services.h"
#include "app/anls/test/AnlsTestSupport.h"

namespace anlstest {
namespace {

constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

// The digest of a body with the 8 bytes at `off` (a pointer of this run) cleared.
uint64_t digestBut(std::vector<uint8_t> b, size_t off) {
    if (off + 8 <= b.size()) std::memset(b.data() + off, 0, 8);
    return digest(b);
}

// The comparison result: {0, 0, count, count x 64 bytes}.
std::vector<uint8_t> compareResult(uint32_t count, uint8_t mark) {
    std::vector<uint8_t> b(12 + 64ull * count, mark);
    uint32_t head[3] = {0, 0, count};
    std::memcpy(b.data(), head, sizeof head);
    return b;
}

class Anls_Compare : public AnlsCore {
protected:
    // Batched: the multi-instance flag set, so the libraries go out in batches.
    void startCompare(bool batched = true, uint32_t coprocFlag = 0) {
        setGeneralFlags(coprocFlag, batched ? 1 : 0);
        configure("{}", R"({"dspRunCfg": [{"chnId": 0, "run": [
                      {"sceneType": "videoAnalyseSceneFaceCompare", "service": "Fc", "cost": [1]},
                      {"sceneType": "videoAnalyseSceneWorkSuitCompare", "service": "Wsfc", "cost": [1]}]}]})");
        startServices({5, 17});
    }
    FeatureCompare* compare() {
        FeatureCompareDesc d{};
        FeatureCompare* c = nullptr;
        return createFeatureCompare(&d, &c) == 0 ? c : nullptr;
    }
    // The next comparison requests are answered by these results, one each (none left: silence).
    void answerCompares(std::vector<std::vector<std::vector<uint8_t>>> answers) {
        auto queue =
            std::make_shared<std::vector<std::vector<std::vector<uint8_t>>>>(std::move(answers));
        auto next = std::make_shared<size_t>(0);
        wf().answer(T('I', 'S', 'C', 'N'), 0, [queue, next](uint8_t* body, uint32_t len) {
            if (len < 4 || body[0] != 3 || *next >= queue->size()) return;
            for (auto& b : (*queue)[(*next)++]) Scripted::get().pushBlock(b);
        });
    }
    Scripted& wf() { return Scripted::get(); }
};

TEST_F(Anls_Compare, libraryInBatchesWithGlobalIndex) {
    startCompare();
    FeatureCompare* c = compare();
    ASSERT_NE(c, nullptr);
    std::vector<uint8_t> feature(1100, 0x5a);
    std::vector<FcFeatureRecord> recs(2500);
    for (uint32_t i = 0; i < recs.size(); ++i)
        recs[i] = FcFeatureRecord{1000 + i, 1100, 1, 0, feature.data(), {}};
    ASSERT_EQ(c->executeFeaturedb(c, 7, 8, recs.data(), 2500), 0);
    auto cmds = wf().commands(T('I', 'S', 'C', 'N'));
    ASSERT_EQ(cmds.size(), 4u);
    EXPECT_EQ(at<uint32_t>(cmds[0].body, 0), 4u);
    EXPECT_EQ(cmds[0].body.size(), 2056u);
    EXPECT_EQ(at<uint32_t>(cmds[0].body, 16), 2500u);
    const uint32_t want[3] = {1000, 1000, 500};
    for (int b = 0; b < 3; ++b) {
        const auto& body = cmds[1 + b].body;
        ASSERT_EQ(body.size(), 8u + want[b] * 1036u);
        EXPECT_EQ(at<uint32_t>(body, 0), 5u);
        EXPECT_EQ(at<uint32_t>(body, 4), want[b]);
        size_t last = 8 + (want[b] - 1) * 1036ull;
        EXPECT_EQ(at<uint32_t>(body, last), 1000u + b * 1000u + want[b] - 1);
        EXPECT_EQ(at<uint16_t>(body, last + 4), 1024);  // at most 1024 feature bytes
        EXPECT_EQ(at<uint32_t>(body, last + 1032), b * 1000u + want[b] - 1);
    }
    EXPECT_EQ(m_log.count("features longer than 1024 bytes cut"), 3);
    const uint64_t pinned[4] = {8332312780086862239ull, 11551668653584559203ull,
                                2115213682223322979ull,
                                8294168770162997869ull};  // taken before the bodies were shared
    for (int k = 0; k < 4; ++k) EXPECT_EQ(digest(cmds[k].body), pinned[k]) << k;
    // A batch the workflow refuses ends the load with its answer: the refused count message is
    // only logged, the first batch is sent and refused, and no later batch follows.
    wf().answer(T('I', 'S', 'C', 'N'), -1);
    EXPECT_EQ(c->executeFeaturedb(c, 7, 8, recs.data(), 2500), -1);
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'N')).size(), 6u);
    EXPECT_EQ(m_log.count("IVF_nodeExecute(ISCN) of 1000 records failed!\n"), 1);
    EXPECT_EQ(m_log.count("failed to executeFeaturedb (alg:35)\n"), 1);
}

TEST_F(Anls_Compare, directFormAndScenes) {
    startCompare(false);
    FeatureCompare* c = compare();
    ASSERT_NE(c, nullptr);
    FcFeatureRecord r{1, 4, 0, 0, nullptr, {}};
    ASSERT_EQ(c->executeFeaturedb(c, 1, 2, &r, 1), 0);
    auto cmds = wf().commands(T('I', 'S', 'C', 'N'));
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(at<uint32_t>(cmds[0].body, 0), 2u);
    EXPECT_EQ(at<uint64_t>(cmds[0].body, 16), reinterpret_cast<uintptr_t>(&r));
    EXPECT_EQ(at<uint32_t>(cmds[0].body, 24), 1u);
    std::vector<FcSceneEntry> scenes(80);
    scenes[78].e[0] = 9;
    scenes[78].e[1] = 4;
    scenes[78].e[9] = 1;
    scenes[78].e12 = 777;
    scenes[78].e[4] = 50;
    EXPECT_EQ(c->setFeaturedbScene(c, scenes.data(), 80), -1);
    EXPECT_EQ(m_log.count("sceneNum(80) >= maxNum(80)"), 1);
    ASSERT_EQ(c->setFeaturedbScene(c, scenes.data(), 79), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 1));
    auto b = wf().commands(T('I', 'S', 'C', 'E'))[0].body;
    ASSERT_EQ(b.size(), 2564u);
    EXPECT_EQ(at<uint32_t>(b, 0), 79u);
    EXPECT_EQ(at<uint32_t>(b, 4 + 32 * 78), 9u);
    EXPECT_EQ(at<uint32_t>(b, 4 + 32 * 78 + 4), 777u);  // e9 set: e12 replaces e1
    EXPECT_FLOAT_EQ(at<float>(b, 4 + 32 * 78 + 16), 50.0f);
    // A null list or a negative count is a parameter error, told apart from a list too long.
    EXPECT_EQ(c->setFeaturedbScene(c, nullptr, 1), -1);
    EXPECT_EQ(c->setFeaturedbScene(c, scenes.data(), static_cast<uint32_t>(-1)), -1);
    EXPECT_EQ(m_log.count("param error sceneNum 1\n"), 1);
    EXPECT_EQ(m_log.count("param error sceneNum -1\n"), 1);
    EXPECT_EQ(m_log.count(">= maxNum("), 1);
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'E')).size(), 1u);
    // Whole bodies, pinned before they were shared: the direct load (its list pointer left out),
    // the scenes and a database setting.
    EXPECT_EQ(digestBut(cmds[0].body, 16), 1734994182625296323ull);
    for (uint8_t k = 0; k < 12; ++k) scenes[3].e[k] = static_cast<uint8_t>(10 + k);
    scenes[3].e12 = 4242;
    ASSERT_EQ(c->setFeaturedbScene(c, scenes.data(), 5), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 2));
    EXPECT_EQ(digest(wf().commands(T('I', 'S', 'C', 'E')).back().body), 12591655528341949858ull);
    ASSERT_EQ(c->setFeaturedb(c, reinterpret_cast<const void*>(uintptr_t{0x1122334455667788}), 6),
              0);
    auto db = wf().commands(T('I', 'S', 'C', 'N')).back().body;
    ASSERT_EQ(db.size(), 2088u);
    EXPECT_EQ(digest(db), 9138940027031711796ull);
}

TEST_F(Anls_Compare, synchronousComparisons) {
    startCompare();
    FeatureCompare* c = compare();
    ASSERT_NE(c, nullptr);
    std::vector<FcResultEntry> out(8);
    uint32_t n = 8;
    // No entries; three entries for a caller that asked for two; silence; a late answer before
    // the next request's own; the most results the service keeps (127), and one more.
    answerCompares({{compareResult(0, 0)},
                    {compareResult(3, 0x33)},
                    {},
                    {compareResult(1, 0xEE), compareResult(2, 0x22)},
                    {compareResult(127, 0x7F)},
                    {compareResult(128, 1)}});
    ASSERT_EQ(c->featureCompareSyncOnce(c, nullptr, &n, out.data()), 0);
    EXPECT_EQ(n, 0u);
    n = 2;
    ASSERT_EQ(c->featureCompareSyncOnce(c, nullptr, &n, out.data()), 0);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(out[1].bytes[63], 0x33);
    EXPECT_EQ(out[2].bytes[0], 0);  // nothing past the caller's count
    n = 8;
    anls::setFeatureWaitMs(300);  // for the request that gets no answer
    EXPECT_EQ(c->featureCompareSyncOnce(c, nullptr, &n, out.data()),
              -1);  // the workflow never answers
    EXPECT_EQ(m_log.count("OSA_semPend failed !!!"), 1);
    anls::setFeatureWaitMs(0);  // answers that do come get the service's own wait, however loaded
    n = 8;
    ASSERT_EQ(c->featureCompareSyncOnce(c, nullptr, &n, out.data()), 0);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(out[0].bytes[20], 0x22);
    EXPECT_EQ(m_log.count("late answer dropped"), 1);
    n = 8;
    ASSERT_EQ(c->featureCompareSyncOnce(c, nullptr, &n, out.data()), 0);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(out[7].bytes[63], 0x7F);
    n = 8;
    EXPECT_EQ(c->featureCompareSyncOnce(c, nullptr, &n, out.data()), -1);
    EXPECT_EQ(n, 0u);
    // Every comparison is bracketed by enable and disable.
    auto iven = wf().commands(T('I', 'V', 'E', 'N'));
    ASSERT_EQ(iven.size(), 12u);
    EXPECT_EQ(iven[0].body[0], 1);
    EXPECT_EQ(iven[1].body[0], 0);
    // The comparison command's bytes but its answer buffer, pinned before they were shared.
    auto cmp = wf().commands(T('I', 'S', 'C', 'N'));
    ASSERT_FALSE(cmp.empty());
    EXPECT_EQ(at<uint64_t>(cmp[0].body, 24), reinterpret_cast<uintptr_t>(out.data()));
    EXPECT_EQ(digestBut(cmp[0].body, 24), 18026356658715395720ull);
}

// A refused enable sends no comparison but still the disable; a refused disable fails a
// comparison that itself went well.
TEST_F(Anls_Compare, aRefusedEnableOrDisableFailsTheComparison) {
    startCompare();
    FeatureCompare* c = compare();
    ASSERT_NE(c, nullptr);
    std::vector<FcResultEntry> out(2);
    uint32_t n = 2;
    wf().answer(T('I', 'V', 'E', 'N'), -1);
    EXPECT_EQ(c->featureCompareSyncOnce(c, nullptr, &n, out.data()), -1);
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'N')).size(), 0u);
    EXPECT_EQ(wf().commands(T('I', 'V', 'E', 'N')).size(), 2u);
    EXPECT_EQ(m_log.count("FTCMP_start error\n"), 1);
    // The comparison answers, then the workflow refuses the disable that follows it.
    wf().answer(T('I', 'V', 'E', 'N'), 0);
    wf().answer(T('I', 'S', 'C', 'N'), 0, [](uint8_t* body, uint32_t len) {
        if (len < 4 || body[0] != 3) return;
        Scripted::get().answer(T('I', 'V', 'E', 'N'), -1);
        Scripted::get().pushBlock(compareResult(1, 0x11));
    });
    EXPECT_EQ(c->featureCompareSyncOnce(c, nullptr, &n, out.data()), -1);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(wf().commands(T('I', 'V', 'E', 'N')).size(), 4u);
    EXPECT_EQ(m_log.count("FTCMP_start error\n"), 2);
}

TEST_F(Anls_Compare, instancesAndRefusedScene) {
    startCompare();
    FeatureCompare* a = compare();
    FeatureCompare* b = compare();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(*static_cast<uint32_t*>(a->priv), 2u);
    // A service entry that is empty answers 0 without a call.
    EXPECT_EQ(a->getChipInfo(a, nullptr), 0);
    // The work-suit object's scene is the caller's: one the core does not run fails the creation
    // and keeps no object.
    WsCompare *w1 = nullptr, *w2 = nullptr;
    WsCompareDesc unknown{0, 3, {}};
    EXPECT_EQ(createFeatureCompare_Ex(&unknown, &w1), -1);
    EXPECT_EQ(m_log.count("WSCMP_SetScene error\n"), 1);
    WsCompareDesc wd{0, 100, {}};
    ASSERT_EQ(createFeatureCompare_Ex(&wd, &w1), 0);
    wd.sceneType = 3;  // ignored by the second call
    ASSERT_EQ(createFeatureCompare_Ex(&wd, &w2), 0);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(*static_cast<uint32_t*>(w1->priv), 2u);
    EXPECT_EQ(FTCMP_releaseAll(), 0);
    m_log.clear();
    wf().failCreate = 1;
    FeatureCompare* c = nullptr;
    FeatureCompareDesc d{};
    EXPECT_EQ(createFeatureCompare(&d, &c), -1);
    EXPECT_EQ(m_log.count("FTCMP_setScene error"), 1);
    EXPECT_EQ(m_log.count("do_createFeatureCompare error chn[0]"), 1);
}

// Each operation reaches the service's own word: the capabilities request goes out to the
// workflow; the words the service leaves empty answer 0 and send nothing.
TEST_F(Anls_Compare, operationsReachTheServicesOwnWords) {
    startCompare();
    FeatureCompare* c = compare();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getCompareCaps(c, nullptr), 0);
    EXPECT_TRUE(wf().waitCommand(0x00100001u, 1));
    const size_t sent = wf().commands().size();
    EXPECT_EQ(c->setCompareParams(c, nullptr), 0);
    EXPECT_EQ(c->featureCompare(c, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(c->stopCompare(c, nullptr, 0), 0);
    EXPECT_EQ(c->featureCompareSync(c, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(wf().commands().size(), sent);
    FeatureCompare bare{};
    EXPECT_EQ(c->getCompareCaps(&bare, nullptr), -1);
    EXPECT_EQ(c->getCompareCaps(nullptr, nullptr), -1);
    EXPECT_EQ(m_log.count("input invalid!\n"), 2);
}

// The compare scene runs on the channel of the creation parameters: one the camera does not have
// fails the creation.
TEST_F(Anls_Compare, compareSceneRunsOnTheCallersChannel) {
    startCompare();
    FeatureCompareDesc d{};
    d.channel = 1;
    FeatureCompare* c = nullptr;
    EXPECT_EQ(createFeatureCompare(&d, &c), -1);
    EXPECT_EQ(m_log.count("do_createFeatureCompare error chn[1]\n"), 1);
    EXPECT_EQ(wf().created.load(), 0);
    d.channel = 0;
    ASSERT_EQ(createFeatureCompare(&d, &c), 0);
    EXPECT_EQ(*static_cast<uint32_t*>(c->priv), 1u);  // the refused creation kept nothing
}

TEST_F(Anls_Compare, aCoprocessorThatIsNotReadyRefusesBothCompareScenes) {
    startCompare(true, 1);
    FeatureCompare* c = nullptr;
    FeatureCompareDesc d{};
    EXPECT_EQ(createFeatureCompare(&d, &c), -1);
    EXPECT_EQ(m_log.count("FTCMP_setScene fail: please check coprocessor!\n"), 1);
    EXPECT_EQ(m_log.count("FTCMP_setScene error\n"), 1);
    WsCompareDesc wd{0, 100, {}};
    WsCompare* w = nullptr;
    EXPECT_EQ(createFeatureCompare_Ex(&wd, &w), -1);
    EXPECT_EQ(m_log.count("WSCMP_setScene fail: please check coprocessor!\n"), 1);
    EXPECT_EQ(m_log.count("WSCMP_SetScene error\n"), 1);
    EXPECT_EQ(m_log.count("ASSERT"), 0);
    EXPECT_EQ(wf().created.load(), 0);
}

// The work-suit scene is not bound to a chip, even where its service's configuration names one;
// scene type 255 (none) makes an object without a scene, whose calls send nothing.
TEST_F(Anls_Compare, workSuitSceneHasNoChipBinding) {
    setGeneralFlags(0, 1);
    configure("{}", R"({"dspRunCfg": [{"chnId": 0, "run": [
                  {"sceneType": "videoAnalyseSceneWorkSuitCompare", "service": "Wsfc", "cost": [1],
                   "chip": 3}]}]})");
    startServices({5, 17});
    WsCompareDesc none{0, 255, {}};
    WsCompare* w = nullptr;
    ASSERT_EQ(createFeatureCompare_Ex(&none, &w), 0);
    EXPECT_EQ(wf().created.load(), 0);
    WsFeatureRecord rec{};
    std::vector<uint8_t> feature(16, 1);
    rec.id = 1;
    rec.feature = feature.data();
    rec.length = 16;
    EXPECT_EQ(w->executeFeaturedb(w, 1, 2, &rec, 1), 0);
    EXPECT_TRUE(wf().commands(T('I', 'S', 'C', 'N')).empty());
    std::vector<uint8_t> scenes(168, 0);
    EXPECT_EQ(w->setFeaturedbScene(w, scenes.data(), 1), 0);
    EXPECT_TRUE(wf().commands(T('I', 'S', 'C', 'E')).empty());
    EXPECT_EQ(FTCMP_releaseAll(), 0);
    // Releasing an object without a scene takes nothing down.
    EXPECT_TRUE(wf().commands(T('I', 'D', 'L', 'T')).empty());
    EXPECT_EQ(m_log.count("ASSERT"), 0);

    WsCompareDesc wd{0, 100, {}};
    ASSERT_EQ(createFeatureCompare_Ex(&wd, &w), 0);
    EXPECT_EQ(wf().created.load(), 1);
    ASSERT_EQ(w->executeFeaturedb(w, 1, 2, &rec, 1), 0);
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'N')).size(), 1u);
}

// The object's scene runs on the channel of the creation parameters: one the camera does not
// have fails the creation, even where channel 0 could run the scene.
TEST_F(Anls_Compare, workSuitSceneRunsOnTheCallersChannel) {
    startCompare();
    WsCompareDesc wd{1, 100, {}};
    WsCompare* w = nullptr;
    EXPECT_EQ(createFeatureCompare_Ex(&wd, &w), -1);
    EXPECT_EQ(m_log.count("do_createFeatureCompare error chn[1]\n"), 1);
    EXPECT_EQ(wf().created.load(), 0);
    wd.channel = 0;
    ASSERT_EQ(createFeatureCompare_Ex(&wd, &w), 0);
    EXPECT_EQ(*static_cast<uint32_t*>(w->priv), 1u);  // the refused creation kept nothing
}

TEST_F(Anls_Compare, workSuitLibraryAndScenes) {
    startCompare();
    WsCompareDesc wd{0, 100, {}};
    WsCompare* w = nullptr;
    ASSERT_EQ(createFeatureCompare_Ex(&wd, &w), 0);
    // A missing object or private part is refused before anything is sent.
    WsCompare bare{};
    for (WsCompare* wrong : {static_cast<WsCompare*>(nullptr), &bare}) {
        m_log.clear();
        EXPECT_EQ(w->executeFeaturedb(wrong, 1, 2, nullptr, 0), -1);
        EXPECT_EQ(w->setFeaturedbScene(wrong, nullptr, 0), -1);
        EXPECT_EQ(m_log.count("input invalid!\n"), 2);
    }
    EXPECT_EQ(createFeatureCompare_Ex(nullptr, &w), -1);
    EXPECT_EQ(createFeatureCompare_Ex(&wd, nullptr), -1);
    EXPECT_EQ(*static_cast<uint32_t*>(w->priv), 1u);  // refused calls take no reference
    EXPECT_EQ(w->executeFeaturedb(w, 1, 2, nullptr, 0), 0);
    EXPECT_TRUE(wf().commands(T('I', 'S', 'C', 'N')).empty());
    std::vector<uint8_t> feature(4000, 0x44);
    std::vector<WsFeatureRecord> recs(250);
    for (uint32_t i = 0; i < recs.size(); ++i) {
        recs[i] = WsFeatureRecord{};
        recs[i].id = 5000 + i;
        recs[i].feature = feature.data();
        recs[i].length = i == 249 ? 4000 : 3000;
    }
    ASSERT_EQ(w->executeFeaturedb(w, 1, 2, recs.data(), 250), 0);
    auto cmds = wf().commands(T('I', 'S', 'C', 'N'));
    ASSERT_EQ(cmds.size(), 3u);
    const uint32_t want[3] = {100, 100, 50};
    for (int b = 0; b < 3; ++b) {
        ASSERT_EQ(cmds[b].body.size(), 319240u);
        EXPECT_EQ(at<uint32_t>(cmds[b].body, 0), 2u);
        EXPECT_EQ(at<uint32_t>(cmds[b].body, 16), want[b]);
        EXPECT_EQ(at<uint64_t>(cmds[b].body, 24), 5000u + 100u * b);
    }
    EXPECT_EQ(at<uint16_t>(cmds[2].body, 24 + 3192 * 49 + 8 + 3180), 3180);  // cut to the record
    // A batch the workflow refuses ends the load with its answer: no later batch is sent.
    wf().answer(T('I', 'S', 'C', 'N'), -1);
    m_log.clear();
    EXPECT_EQ(w->executeFeaturedb(w, 1, 2, recs.data(), 250), -1);
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'N')).size(), 4u);
    EXPECT_EQ(m_log.count("IVF_nodeTransmit: Fail [-1], return\n"), 1);
    EXPECT_EQ(m_log.count("failed to executeFeaturedb (alg:100)\n"), 1);
    wf().answer(T('I', 'S', 'C', 'N'), 0);
    // A negative count sends nothing either; a single record goes out as a batch of one.
    EXPECT_EQ(w->executeFeaturedb(w, 1, 2, recs.data(), -5), 0);
    ASSERT_EQ(w->executeFeaturedb(w, 3, 4, recs.data(), 1), 0);
    cmds = wf().commands(T('I', 'S', 'C', 'N'));
    ASSERT_EQ(cmds.size(), 5u);
    EXPECT_EQ(at<uint32_t>(cmds[4].body, 8), 3u);
    EXPECT_EQ(at<uint32_t>(cmds[4].body, 12), 4u);
    EXPECT_EQ(at<uint32_t>(cmds[4].body, 16), 1u);
    EXPECT_EQ(at<uint64_t>(cmds[4].body, 24), 5000u);
    EXPECT_EQ(at<uint32_t>(cmds[2].body, 24 + 3192 * 50), 0u);
    std::vector<uint8_t> scenes(168 * 6, 0);
    anls::writeAt<uint32_t>(scenes.data(), 168 * 4, 41);
    anls::writeAt<uint32_t>(scenes.data(), 168 * 4 + 8, 42);
    scenes[168 * 4 + 12] = 1;
    scenes[168 * 4 + 14] = 60;
    EXPECT_EQ(w->setFeaturedbScene(w, nullptr, 1), -1);
    EXPECT_EQ(m_log.count("Parameter [scene] is Null, return\n"), 1);
    EXPECT_EQ(w->setFeaturedbScene(w, scenes.data(), 6), -1);
    EXPECT_EQ(m_log.count("sceneNum: 6, error"), 1);
    ASSERT_EQ(w->setFeaturedbScene(w, scenes.data(), 5), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 1));
    auto b = wf().commands(T('I', 'S', 'C', 'E'))[0].body;
    ASSERT_EQ(b.size(), 284u);
    EXPECT_EQ(at<uint32_t>(b, 0), 5u);
    EXPECT_EQ(at<uint32_t>(b, 4 + 28 * 4), 1u);
    EXPECT_EQ(at<uint32_t>(b, 4 + 28 * 4 + 4), 41u);
    EXPECT_EQ(at<uint32_t>(b, 4 + 28 * 4 + 16), 42u);
    EXPECT_FLOAT_EQ(at<float>(b, 4 + 28 * 4 + 20), 60.0f);
    const uint64_t pinned[4] = {2351927420309245462ull, 11221844946269147734ull,
                                8974010073602943976ull,
                                5216071115568553642ull};  // taken before the bodies were shared
    for (int k = 0; k < 3; ++k) EXPECT_EQ(digest(cmds[k].body), pinned[k]) << k;
    EXPECT_EQ(digest(b), pinned[3]);
    for (int k = 0; k < 16; ++k) scenes[168 * 2 + k] = static_cast<uint8_t>(20 + k);
    ASSERT_EQ(w->setFeaturedbScene(w, scenes.data(), 3), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 2));
    EXPECT_EQ(digest(wf().commands(T('I', 'S', 'C', 'E')).back().body), 10190808820493684620ull);
    // The first scene is sent too.
    anls::writeAt<uint32_t>(scenes.data(), 0, 31);
    ASSERT_EQ(w->setFeaturedbScene(w, scenes.data(), 1), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 3));
    auto one = wf().commands(T('I', 'S', 'C', 'E')).back().body;
    EXPECT_EQ(at<uint32_t>(one, 0), 1u);
    EXPECT_EQ(at<uint32_t>(one, 4 + 4), 31u);
    // The record's whole 64-bit id goes out, its high half too.
    recs[0].id = 0x0000000700001234ull;
    ASSERT_EQ(w->executeFeaturedb(w, 3, 4, recs.data(), 1), 0);
    cmds = wf().commands(T('I', 'S', 'C', 'N'));
    ASSERT_EQ(cmds.size(), 6u);
    EXPECT_EQ(at<uint64_t>(cmds[5].body, 24), 0x0000000700001234ull);
    EXPECT_EQ(m_log.count("features longer than 3180 bytes cut\n"), 0);
    recs[0].length = 4000;
    ASSERT_EQ(w->executeFeaturedb(w, 3, 4, recs.data(), 2), 0);
    EXPECT_EQ(m_log.count("1 features longer than 3180 bytes cut\n"), 1);
    cmds = wf().commands(T('I', 'S', 'C', 'N'));
    EXPECT_EQ(at<uint16_t>(cmds[6].body, 24 + 3188), 3180);
    EXPECT_EQ(at<uint64_t>(cmds[6].body, 24 + 3192), 5001u);  // the next record is whole
    EXPECT_EQ(at<uint16_t>(cmds[6].body, 24 + 3192 + 3188), 3000);
}

}  // namespace
}  // namespace anlstest
