// The feature analyser and the picture feature services on the real core: pictures encoded by the
// program's JPEG encoder are poured with "SFEP", decoded by the core and handed to a scripted
// workflow that answers as the face and work-suit feature workflows do.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/anls/FeatureAnalyse.h"
#include "app/anls/FeatureService.h"
#include "app/anls/anls_services.h"
#include "app/anls/test/AnlsTestSupport.h"
#include "app/dsp/ivf_debug.h"

namespace anlstest {
namespace {

constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

// The face feature workflow's answer: {frame sequence, face id, feature length, status, 28 zero}.
std::vector<uint8_t> faceAnswer(int32_t status, const std::vector<uint8_t>& feature,
                                uint32_t faceId = 7) {
    uint32_t len = static_cast<uint32_t>(feature.size());
    std::vector<uint8_t> b(44 + feature.size(), 0);
    std::memcpy(&b[4], &faceId, 4);
    std::memcpy(&b[8], &len, 4);
    std::memcpy(&b[12], &status, 4);
    b[16] = 0x5a;  // reserved bytes travel to the output
    for (size_t i = 0; i < feature.size(); ++i) b[44 + i] = feature[i];
    return b;
}

// The work-suit result: head of 132 bytes, then per person its feature and picture.
std::vector<uint8_t> suitAnswer(uint32_t persons,
                                const std::vector<std::pair<uint32_t, uint32_t>>& lens,
                                uint32_t announcedExtra = 0) {
    std::vector<uint8_t> b(132, 0);
    std::memcpy(&b[4], &persons, 4);
    uint8_t v = 1;
    for (size_t i = 0; i < lens.size() && i < 5; ++i) {
        std::memcpy(&b[12 + 24 * i + 16], &lens[i].first, 4);
        std::memcpy(&b[12 + 24 * i + 20], &lens[i].second, 4);
    }
    for (auto& l : lens) {
        b.insert(b.end(), l.first, v++);
        b.insert(b.end(), l.second, v++);
    }
    uint32_t total = static_cast<uint32_t>(b.size()) + announcedExtra;
    std::memcpy(&b[8], &total, 4);
    return b;
}

class Anls_Feature : public AnlsCore {
protected:
    void startFeature(uint8_t format = 1, uint8_t pause = 0, bool withVideo = false) {
        configure(R"({"supWorkImgDec": 1, "supportScene": ["videoAnalyseSceneNormal"]})",
                  R"({"dspRunCfg": [
                      {"chnId": 100, "run": [
                        {"sceneType": "videoAnalyseSceneFaceAnalysis", "service": "Fe", "cost": [1], "vigrp": "jpeg"},
                        {"sceneType": "videoAnalyseSceneOperateMonitor", "service": "Wsfe", "cost": [1], "vigrp": "jpeg"}]},
                      {"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneNormal", "service": "Ivs", "cost": [1]}]}],
                    "videoCfg": [{"tag": "jpeg", "video": {"mode": "pour", "media": "shm", "fps": 25}}]})");
        wf().answer(T('s', 'e', 'v', 'x'), 0, [format, pause](uint8_t* b, uint32_t len) {
            if (len >= 2) {
                b[0] = format;
                b[1] = pause;
            }
        });
        wf().answer(T('v', 'e', 'v', 'x'), 0, [pause](uint8_t* b, uint32_t len) {
            if (len >= 2) {
                b[0] = 1;
                b[1] = pause;
            }
        });
        wf().answer(T('r', 'e', 'v', 'x'), 0, [](uint8_t* b, uint32_t len) {
            if (len >= 12) {
                FeatureVersion v{0, 1024, 1, 3, {}};
                std::memcpy(b, &v, 12);
            }
        });
        WkfBox row = wf().row();
        ANLS_wkfTableSet(6, &row);
        ANLS_wkfTableSet(18, &row);
        for (uint32_t i = 0; i < ANLS_ifRowNum; ++i)
            ANLS_ifTableSet(ANLS_ifRows[i].slot, ANLS_ifRows[i].creator);
        if (withVideo) {
            ANLS_wkfTableSet(1, &row);
            ANLS_ifTableSet(1, fakeCreate);
        }
        m_ownTables = true;
        start();
    }
    FeatureAnalyser* analyser(uint8_t sceneType, uint32_t key = 0) {
        FeatureAnalyseDesc d{};
        d.key = key;
        FeatureAnalyser* a = nullptr;
        if (createFeatureAnalyser(&d, &a) != 0) return nullptr;
        FeatureAnalyseScene s{sceneType, 2, {}};
        return a->setScene(a, &s) == 0 ? a : nullptr;
    }
    // Every poured picture is answered by the next of these blocks (none left: no answer).
    void answerFrames(std::vector<std::vector<std::vector<uint8_t>>> perFrame) {
        auto queue =
            std::make_shared<std::vector<std::vector<std::vector<uint8_t>>>>(std::move(perFrame));
        auto next = std::make_shared<size_t>(0);
        wf().onFrame([queue, next](const ZVOP_YUV_FRAME*) {
            if (*next >= queue->size()) return;
            for (auto& b : (*queue)[(*next)++]) Scripted::get().pushBlock(b);
        });
    }
    // The pour channel holds one decoded picture: a request that comes while the previous picture
    // is still on its way back from the workflow is refused before anything is poured, so it is
    // asked again.
    template <class Call>
    int whenChannelFree(Call call) {
        for (int i = 0; i < 500; ++i) {
            const int busy = m_log.count("get pYuvMemObj fail");
            const int rc = call();
            if (rc == 0 || m_log.count("get pYuvMemObj fail") == busy) return rc;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    int process(FeatureAnalyser* a, FeatureFaceRequest* rq, FeatureFaceOutput* out) {
        return whenChannelFree([&] { return a->processImage(a, rq, out); });
    }
    int extract(FeatureAnalyser* a, FeatureSuitRequest* rq, FeatureSuitOutput* out) {
        return whenChannelFree([&] { return a->processImageAndExtract(a, rq, out); });
    }
    Scripted& wf() { return Scripted::get(); }
    std::vector<uint8_t> m_jpeg = encodeJpeg(320, 240);
};

TEST_F(Anls_Feature, sharedAndKeyedInstances) {
    startFeature();
    FeatureAnalyseDesc d{};
    FeatureAnalyser *s1 = nullptr, *s2 = nullptr, *k1 = nullptr, *k2 = nullptr, *k3 = nullptr;
    ASSERT_EQ(createFeatureAnalyser(&d, &s1), 0);
    ASSERT_EQ(createFeatureAnalyser(&d, &s2), 0);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(*static_cast<uint32_t*>(s1->priv), 2u);  // the reference count leads the private part
    d.key = 5;
    ASSERT_EQ(createFeatureAnalyser(&d, &k1), 0);
    ASSERT_EQ(createFeatureAnalyser(&d, &k2), 0);
    EXPECT_NE(k1, k2);
    EXPECT_NE(k1, s1);
    EXPECT_EQ(createFeatureAnalyser(&d, &k3), -1);  // a third keyed one, even with an earlier key
    EXPECT_EQ(m_log.count("The number of handle created is out of the maximum range"), 1);
    EXPECT_EQ(createFeatureAnalyser(nullptr, &k3), -1);
    // No scene: processing is refused, sendImage answers 0, the version query logs.
    FeatureFaceRequest rq{};
    FeatureFaceOutput out{};
    EXPECT_EQ(s1->processImage(s1, &rq, &out), -1);
    EXPECT_EQ(s1->sendImage(s1, nullptr), 0);
    FeatureVersion v{};
    EXPECT_EQ(s1->getFeatureVersion(s1, &v), -1);
    EXPECT_EQ(m_log.count("pPriv->pAnalyser->getFeatureVersion is NULL"), 1);
    // Each instance has its console entry: the shared one by its channel, a keyed one with the key.
    char shared[] = "featureAnalyse_100 print 2";
    EXPECT_EQ(IVF_debugDealCmd(shared), 0);
    EXPECT_EQ(m_log.count("set print level (2)!!!\n"), 1);
    char keyed[] = "featureAnalyse_100_5 print 3";
    EXPECT_EQ(IVF_debugDealCmd(keyed), 0);
    EXPECT_EQ(m_log.count("set print level (3)!!!\n"), 1);
}

// The work-suit service has no feature-information, picture-sending or threshold word: the first
// two answer 0, the threshold is refused. A scene the core refuses is answered 0 and leaves the
// analyser without a service.
TEST_F(Anls_Feature, wordsTheServiceLacksAndARefusedScene) {
    startFeature();
    FeatureAnalyser* a = analyser(53);
    ASSERT_NE(a, nullptr);
    uint32_t word = 0;
    EXPECT_EQ(a->getFeatureInfo(a, &word), 0);
    EXPECT_EQ(a->sendImage(a, &word), 0);
    EXPECT_EQ(a->setThreshold(a, &word), -1);
    EXPECT_EQ(m_log.count("pPriv->pAnalyser->setThreshold is NULL\n"), 1);
    EXPECT_EQ(a->start(nullptr), -1);  // no object: nothing to start or stop
    EXPECT_EQ(a->stop(nullptr), -1);
    // Its version is its own query's answer.
    wf().answer(T('u', 'e', 'v', 'x'), 0, [](uint8_t* b, uint32_t len) {
        if (len >= 12) {
            FeatureVersion v{0, 3180, 1, 7, {}};
            std::memcpy(b, &v, 12);
        }
    });
    FeatureVersion v{};
    ASSERT_EQ(a->getFeatureVersion(a, &v), 0);
    EXPECT_EQ(v.featureLen, 3180);
    EXPECT_EQ(v.version, 7u);
    EXPECT_EQ(m_log.count("WSFE_getFeatureVersion, [vender 1][version 7]\n"), 1);

    wf().failCreate = 1;
    FeatureAnalyseDesc d{};
    d.key = 1;
    FeatureAnalyser* b = nullptr;
    ASSERT_EQ(createFeatureAnalyser(&d, &b), 0);
    FeatureAnalyseScene s{31, 2, {}};
    EXPECT_EQ(b->setScene(b, &s), 0);
    EXPECT_EQ(m_log.count("Create feature extract scene failed !!!\n"), 1);
    FeatureFaceRequest rq{};
    FeatureFaceOutput out{};
    EXPECT_EQ(b->processImage(b, &rq, &out), -1);
}

// Scene 255 deletes the scene in the core and leaves no service: the words that need one answer
// as an analyser that never had a scene does, start and stop included.
TEST_F(Anls_Feature, noSceneLeavesTheWordsWithoutAService) {
    startFeature();
    FeatureAnalyser* a = analyser(31);
    ASSERT_NE(a, nullptr);
    FeatureAnalyseScene none{ANLS_SCENE_NONE, 2, {}};
    ASSERT_EQ(a->setScene(a, &none), 0);
    EXPECT_EQ(wf().created.load(), 1);
    EXPECT_EQ(wf().deleted.load(), 1);
    FeatureFaceRequest rq{};
    FeatureFaceOutput out{};
    EXPECT_EQ(a->processImage(a, &rq, &out), -1);
    FeatureSuitRequest srq{};
    FeatureSuitOutput sout{};
    EXPECT_EQ(a->processImageAndExtract(a, &srq, &sout), -1);
    FeatureCaps caps{};
    EXPECT_EQ(a->getCaps(a, &caps), -1);
    EXPECT_EQ(m_log.count("pPriv->pAnalyser->getFeatureVersion is NULL\n"), 1);
    EXPECT_EQ(a->start(a), -1);
    EXPECT_EQ(m_log.count("pPriv->pAnalyser->start is NULL\n"), 1);
    EXPECT_EQ(a->stop(a), -1);
    EXPECT_EQ(m_log.count("pPriv->pAnalyser->stop is NULL\n"), 1);
    uint32_t word = 0;
    EXPECT_EQ(a->sendImage(a, &word), 0);
    EXPECT_EQ(a->getFeatureInfo(a, &word), 0);
}

// Every word refuses a table without its private part, before it looks for a service.
TEST_F(Anls_Feature, everyWordRefusesATableWithoutItsPrivatePart) {
    startFeature();
    FeatureAnalyser* a = analyser(31);
    ASSERT_NE(a, nullptr);
    FeatureAnalyser bare = *a;
    bare.priv = nullptr;
    FeatureFaceRequest rq{};
    FeatureFaceOutput out{};
    FeatureSuitRequest srq{};
    FeatureSuitOutput sout{};
    FeatureCaps caps{};
    FeatureVersion v{};
    uint32_t word = 0;
    FeatureAnalyseScene s{31, 2, {}};
    const int results[] = {bare.processImage(&bare, &rq, &out),
                           bare.processImageAndExtract(&bare, &srq, &sout),
                           bare.sendImage(&bare, &word),
                           bare.getFeatureInfo(&bare, &word),
                           bare.getFeatureVersion(&bare, &v),
                           bare.setThreshold(&bare, &word),
                           bare.getCaps(&bare, &caps),
                           bare.start(&bare),
                           bare.stop(&bare),
                           bare.setScene(&bare, &s)};
    for (int r : results) EXPECT_EQ(r, -1);
    EXPECT_EQ(m_log.count("input invalid!\n"), 9);
    EXPECT_EQ(m_log.count("thiz->priv is NULL!\n"), 1);
}

// Another scene deletes the one before in the core and puts its own service behind the words.
TEST_F(Anls_Feature, aSceneChangeReplacesTheService) {
    startFeature();
    FeatureAnalyser* a = analyser(31);
    ASSERT_NE(a, nullptr);
    FeatureVersion v{};
    ASSERT_EQ(a->getFeatureVersion(a, &v), 0);
    EXPECT_EQ(v.featureLen, 1024);  // the face service's answer
    wf().answer(T('u', 'e', 'v', 'x'), 0, [](uint8_t* b, uint32_t len) {
        if (len >= 12) {
            FeatureVersion w{0, 3180, 1, 7, {}};
            std::memcpy(b, &w, 12);
        }
    });
    FeatureAnalyseScene s{53, 2, {}};
    ASSERT_EQ(a->setScene(a, &s), 0);
    EXPECT_EQ(wf().created.load(), 2);
    EXPECT_EQ(wf().deleted.load(), 1);
    ASSERT_EQ(a->getFeatureVersion(a, &v), 0);
    EXPECT_EQ(v.featureLen, 3180);  // the work-suit service's answer
    // The same scene again creates nothing.
    ASSERT_EQ(a->setScene(a, &s), 0);
    EXPECT_EQ(wf().created.load(), 2);
    EXPECT_EQ(wf().deleted.load(), 1);
}

// A capability query that fails ends start and stop with its code and leaves the video alone.
TEST_F(Anls_Feature, aFailedCapabilityQueryEndsStartAndStop) {
    startFeature(1, 1, true);
    VideoAnalyser* v = create(0);
    ASSERT_NE(v, nullptr);
    auto s = scene(0);
    ASSERT_EQ(v->setScene(v, s.data()), 0);
    ASSERT_EQ(v->start(v), 0);
    FeatureAnalyser* a = analyser(31);
    ASSERT_NE(a, nullptr);
    wf().answer(T('s', 'e', 'v', 'x'), 7, [](uint8_t* b, uint32_t len) {
        if (len >= 2) b[1] = 1;  // asks for the pause, but the query fails
    });
    EXPECT_NE(a->start(a), 0);
    EXPECT_NE(a->stop(a), 0);
    EXPECT_EQ(m_log.count("failed to getFeatureInfo (alg:31)\n"), 2);
    // The video service's start and the feature service's start and stop: no pause, no resume.
    size_t iven = wf().commands(T('I', 'V', 'E', 'N')).size();
    EXPECT_EQ(iven, 3u);
}

TEST_F(Anls_Feature, aCoprocessorThatIsNotReadyRefusesTheScene) {
    setGeneralFlags(1, 0);
    startFeature();
    FeatureAnalyseDesc d{};
    FeatureAnalyser* a = nullptr;
    ASSERT_EQ(createFeatureAnalyser(&d, &a), 0);
    FeatureAnalyseScene s{31, 2, {}};
    EXPECT_EQ(a->setScene(a, &s), -1);
    EXPECT_EQ(m_log.count("FTAL_setScene fail: please check coprocessor!\n"), 1);
    EXPECT_EQ(wf().created.load(), 0);
}

TEST_F(Anls_Feature, faceFeatureRawHexAndStatus) {
    startFeature(1);
    FeatureAnalyser* a = analyser(31);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(m_log.count("ff create success!"), 1);
    std::vector<uint8_t> feature(1024);
    for (size_t i = 0; i < feature.size(); ++i) feature[i] = static_cast<uint8_t>(i * 7);
    answerFrames({{faceAnswer(0, feature)}, {faceAnswer(-2, {})}});
    std::vector<uint8_t> buf(4096, 0);
    FeatureFaceRequest rq{11, 0, m_jpeg.data(), nullptr, static_cast<uint32_t>(m_jpeg.size()), 0};
    FeatureFaceOutput out{};
    out.buffer = buf.data();
    out.length = 1024;
    ASSERT_EQ(process(a, &rq, &out), 0);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.requestId, 11u);
    EXPECT_EQ(out.length, 1024u);
    EXPECT_EQ(out.reserved[0], 0x5a);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 1024), feature);
    // A picture without a face: the workflow's -2 reaches the caller, the call fails.
    out.length = 1024;
    EXPECT_EQ(process(a, &rq, &out), -1);
    EXPECT_EQ(out.status, -2);
    EXPECT_EQ(m_log.count("resultInfo->status -2 return EFAIL"), 1);
    // The version and the threshold bodies.
    FeatureVersion v{};
    ASSERT_EQ(a->getFeatureVersion(a, &v), 0);
    EXPECT_EQ(v.featureLen, 1024);
    FeatureFaceThreshold th{{10, -20, 30}, 40, 50, {}, 60, {1, 2, 3, 4, 5, 6, 7, 8},
                            0x1234,        9,  0,  77};
    EXPECT_EQ(a->setThreshold(a, nullptr), -1);
    ASSERT_EQ(a->setThreshold(a, &th), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto set = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    ASSERT_EQ(set.size(), 48u);
    EXPECT_EQ(static_cast<int8_t>(set[1]), -20);
    EXPECT_EQ(set[4], 40);
    EXPECT_EQ(set[8], 50);
    EXPECT_EQ(set[12], 60);
    EXPECT_EQ(set[16], 1);
    EXPECT_EQ(set[24], 0x34);
    EXPECT_EQ(set[26], 9);
    EXPECT_EQ(set[28], 77);
    // The unread version query still gives the workflow room for its answer.
    EXPECT_EQ(a->getFeatureInfo(a, nullptr), 0);
    ASSERT_TRUE(wf().waitCommand(T('r', 'e', 'v', 'x'), 2));
    EXPECT_EQ(wf().commands(T('r', 'e', 'v', 'x'))[1].body.size(), 64u);
    // A version query the workflow refuses is a failure, its answer not copied.
    wf().answer(T('r', 'e', 'v', 'x'), 3);
    FeatureVersion refused{};
    refused.featureLen = 7;
    EXPECT_EQ(a->getFeatureVersion(a, &refused), -1);
    EXPECT_EQ(refused.featureLen, 7);
    EXPECT_EQ(m_log.count("IVF_nodeExecute(revx) failed!"), 1);
}

TEST_F(Anls_Feature, faceFeatureHexTextNeedsTwiceTheLength) {
    startFeature(0);
    FeatureAnalyser* a = analyser(31);
    ASSERT_NE(a, nullptr);
    std::vector<uint8_t> feature(1024, 0);
    feature[0] = 0xAB;
    feature[1023] = 0x0F;
    answerFrames({{faceAnswer(0, feature)}, {faceAnswer(0, feature)}});
    std::vector<uint8_t> buf(4096, 0);
    FeatureFaceRequest rq{1, 0, m_jpeg.data(), nullptr, static_cast<uint32_t>(m_jpeg.size()), 0};
    FeatureFaceOutput out{};
    out.buffer = buf.data();
    out.length = 2047;
    EXPECT_EQ(process(a, &rq, &out), -1);
    EXPECT_EQ(m_log.count("stringLen 2047 need 2048"), 1);
    out.length = 2048;
    ASSERT_EQ(process(a, &rq, &out), 0);
    EXPECT_EQ(out.length, 2048u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), 4), "AB00");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()) + 2046, 2), "0F");
}

// Catches the size of the next poured picture and answers it with the given block. The hook
// shares the sizes, so a case that ends early leaves it nothing dangling.
struct PouredSize {
    struct Sizes {
        std::atomic<int> width{0}, height{0};
    };
    std::shared_ptr<Sizes> sizes = std::make_shared<Sizes>();
    void answerWith(std::vector<uint8_t> block) {
        Scripted::get().onFrame([s = sizes, block](const ZVOP_YUV_FRAME* f) {
            s->width = f->width;
            s->height = f->height;
            Scripted::get().pushBlock(block);
        });
    }
    int width() const { return sizes->width.load(); }
    int height() const { return sizes->height.load(); }
};

// The face service always asks the core for the picture cut to whole 16-pixel blocks; the
// work-suit service only with its small-picture flag, else the core keeps the picture's even size.
// The face scene also tells its workflow that a scene was set.
TEST_F(Anls_Feature, theFacePictureIsCutToWholeBlocks) {
    startFeature(1);
    FeatureAnalyser* face = analyser(31);
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 1));
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'E'))[0].body, std::vector<uint8_t>(4, 0));
    const std::vector<uint8_t> jpeg = encodeJpeg(320, 248);
    PouredSize size;
    size.answerWith(faceAnswer(0, std::vector<uint8_t>(16, 1)));
    std::vector<uint8_t> buf(64, 0);
    FeatureFaceRequest rq{1, 0, jpeg.data(), nullptr, static_cast<uint32_t>(jpeg.size()), 0};
    FeatureFaceOutput out{};
    out.buffer = buf.data();
    out.length = 64;
    ASSERT_EQ(process(face, &rq, &out), 0);
    EXPECT_EQ(size.width(), 320);
    EXPECT_EQ(size.height(), 240);
    wf().onFrame(nullptr);
}

TEST_F(Anls_Feature, theWorkSuitPictureIsCutOnlyWhenSmall) {
    startFeature();
    FeatureAnalyser* suit = analyser(53);
    ASSERT_NE(suit, nullptr);
    const std::vector<uint8_t> jpeg = encodeJpeg(320, 248);
    PouredSize size;
    for (uint8_t small : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(small));
        size.answerWith(suitAnswer(1, {{8, 4}}));
        FeatureSuitRequest rq{2,     nullptr, jpeg.data(), static_cast<uint32_t>(jpeg.size()),
                              small, 1,       {}};
        FeatureSuitOutput out{};
        ASSERT_EQ(extract(suit, &rq, &out), 0);
        EXPECT_EQ(size.width(), 320);
        EXPECT_EQ(size.height(), small ? 240 : 248);
        // The workflow is told the person kind and the small-picture flag first.
        auto iset = wf().commands(T('I', 'S', 'E', 'T'));
        ASSERT_FALSE(iset.empty());
        ASSERT_EQ(iset.back().body.size(), 8u);
        EXPECT_EQ(iset.back().body[0], 3);
        EXPECT_EQ(iset.back().body[4], small);
    }
    wf().onFrame(nullptr);
}

TEST_F(Anls_Feature, pictureLimitsAndFiles) {
    startFeature(1);
    FeatureAnalyser* a = analyser(31);
    ASSERT_NE(a, nullptr);
    std::vector<uint8_t> buf(2048);
    FeatureFaceOutput out{};
    out.buffer = buf.data();
    out.length = 2048;
    // Exactly 1 MiB goes to the core (which cannot decode these bytes); one more is refused here.
    std::vector<uint8_t> big(FEATURE_PICTURE_MAX + 1, 0);
    FeatureFaceRequest rq{1, 0, big.data(), nullptr, FEATURE_PICTURE_MAX, 0};
    EXPECT_EQ(process(a, &rq, &out), -1);
    EXPECT_EQ(out.status, -4);
    EXPECT_EQ(m_log.count("Image is too large"), 0);
    rq.pictureLen = FEATURE_PICTURE_MAX + 1;
    EXPECT_EQ(process(a, &rq, &out), -1);
    EXPECT_EQ(out.status, -1);
    EXPECT_EQ(m_log.count("Image is too large to set to alg, drop!!!"), 1);
    // Files: read whole; too long; not a readable file; none given.
    std::string dir = m_root.path() + "/pics";
    writeFile(dir + "/face.jpg", std::string(m_jpeg.begin(), m_jpeg.end()));
    writeFile(dir + "/big.jpg", std::string(FEATURE_PICTURE_MAX + 1, 'x'));
    answerFrames({{faceAnswer(0, {1, 2, 3})}});
    std::string face = dir + "/face.jpg", bigFile = dir + "/big.jpg";
    FeatureFaceRequest fr{2, 0, nullptr, face.c_str(), 0, 0};
    ASSERT_EQ(process(a, &fr, &out), 0);
    EXPECT_EQ(out.length, 3u);
    fr.path = bigFile.c_str();
    EXPECT_EQ(process(a, &fr, &out), -1);
    EXPECT_EQ(m_log.count("cache overflow"), 1);
    fr.path = dir.c_str();  // a directory: the read comes back short
    EXPECT_EQ(process(a, &fr, &out), -1);
    fr.path = nullptr;
    EXPECT_EQ(process(a, &fr, &out), -1);
    EXPECT_EQ(m_log.count("input image info invalid!"), 1);
}

TEST_F(Anls_Feature, lateAnswerDoesNotReachTheNextRequest) {
    startFeature(1);
    anls::setFeatureWaitMs(300);  // for the picture that gets no answer
    FeatureAnalyser* a = analyser(31);
    ASSERT_NE(a, nullptr);
    // The first picture gets no answer in time; its answer comes with the second picture's.
    answerFrames({{}, {faceAnswer(0, {0xEE, 0xEE}), faceAnswer(0, {0x22, 0x22, 0x22})}});
    std::vector<uint8_t> buf(64);
    FeatureFaceRequest rq{1, 0, m_jpeg.data(), nullptr, static_cast<uint32_t>(m_jpeg.size()), 0};
    FeatureFaceOutput out{};
    out.buffer = buf.data();
    out.length = 64;
    EXPECT_EQ(process(a, &rq, &out), -1);
    EXPECT_EQ(m_log.count("OSA_semPend failed !!!"), 1);
    anls::setFeatureWaitMs(0);  // answers that do come get the service's own wait, however loaded
    out.length = 64;
    rq.requestId = 2;
    ASSERT_EQ(process(a, &rq, &out), 0);
    EXPECT_EQ(out.length, 3u);
    EXPECT_EQ(buf[0], 0x22);
    EXPECT_EQ(m_log.count("late answer dropped"), 1);
    // An answer longer than the result copy is refused as a failure.
    answerFrames({{faceAnswer(0, std::vector<uint8_t>(8149, 1))}});
    EXPECT_EQ(process(a, &rq, &out), -1);
    EXPECT_EQ(out.status, -1);
    EXPECT_EQ(m_log.count("feture result is longger than 8192"), 1);
}

TEST_F(Anls_Feature, workSuitPersonsCutToFive) {
    startFeature();
    FeatureAnalyser* a = analyser(53);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(m_log.count("FTAL_WorksuitFeatureCreate accomplish"), 1);
    // Seven persons announced, five entries; the fifth feature claims more than the result holds.
    std::vector<std::pair<uint32_t, uint32_t>> lens = {{8, 4}, {8, 4}, {8, 4}, {8, 4}, {8, 4}};
    auto block = suitAnswer(7, lens);
    uint32_t huge = 100000;
    std::memcpy(&block[12 + 24 * 4 + 16], &huge, 4);
    answerFrames({{block}, {suitAnswer(0, {})}});
    FeatureSuitRequest rq{99, nullptr, m_jpeg.data(), static_cast<uint32_t>(m_jpeg.size()), 0,
                          1,  {}};
    FeatureSuitOutput out{};
    ASSERT_EQ(extract(a, &rq, &out), 0);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.count, 5u);
    EXPECT_EQ(out.requestId, 99u);
    EXPECT_EQ(out.picturesPresent, 1u);
    ASSERT_NE(out.features, nullptr);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(out.features[i].length, 8u);
        EXPECT_EQ(out.features[i].data[0], 2 * i + 1);
        EXPECT_EQ(out.pictures[i].length, 4u);
        EXPECT_EQ(out.pictures[i].data[3], 2 * i + 2);
    }
    EXPECT_EQ(out.features[4].length, 12u);  // cut to the bytes the result holds
    EXPECT_EQ(out.pictures[4].length, 0u);
    EXPECT_EQ(m_log.count("feature of person 4: 100000 bytes announced, 12 stored"), 1);
    auto iset = wf().commands(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(iset.size(), 1u);
    EXPECT_EQ(iset[0].body[0], 3);  // person kind given: object type 3
    // No person: status -2.
    EXPECT_EQ(extract(a, &rq, &out), -1);
    EXPECT_EQ(out.status, -2);
    EXPECT_EQ(m_log.count("No valid feature"), 1);
}

TEST_F(Anls_Feature, workSuitAnnouncedLengthCutToTheBlock) {
    startFeature();
    FeatureAnalyser* a = analyser(53);
    ASSERT_NE(a, nullptr);
    answerFrames({{suitAnswer(1, {{16, 0}}, 3000000)}});
    FeatureSuitRequest rq{1, nullptr, m_jpeg.data(), static_cast<uint32_t>(m_jpeg.size()), 1,
                          0, {}};
    FeatureSuitOutput out{};
    ASSERT_EQ(extract(a, &rq, &out), 0);
    EXPECT_EQ(out.count, 1u);
    EXPECT_EQ(out.features[0].length, 16u);
    EXPECT_EQ(m_log.count("work-suit result of 3000148 bytes announced, 148 kept"), 1);
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T'))[0].body[0], 5);
}

TEST_F(Anls_Feature, pauseVideoBetweenStartAndStop) {
    startFeature(1, 1, true);
    VideoAnalyser* v = create(0);
    ASSERT_NE(v, nullptr);
    auto s = scene(0);
    ASSERT_EQ(v->setScene(v, s.data()), 0);
    ASSERT_EQ(v->start(v), 0);
    FeatureAnalyser* a = analyser(31);
    ASSERT_NE(a, nullptr);
    auto ivenBodies = [&] {
        std::vector<uint32_t> out;
        for (auto& c : wf().commands(T('I', 'V', 'E', 'N')))
            out.push_back(c.body.empty() ? 99 : c.body[0]);
        return out;
    };
    ASSERT_EQ(a->start(a), 0);
    // The video service's start, the feature service's start, then the video service paused.
    EXPECT_EQ(ivenBodies(), (std::vector<uint32_t>{1, 1, 0}));
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(ivenBodies(), (std::vector<uint32_t>{1, 1, 0, 0, 1}));
}

// A feature service's start pauses the video only when its capabilities ask for it, and then only
// the video analysers that run: a stopped one is neither paused nor resumed. Refused "IVEN"s (the
// feature service's own and the pause) are only logged: start and stop go on and succeed.
struct PauseCase {
    const char* name;
    uint8_t pause;
    bool videoRuns;
    int refused;  // the answer to every "IVEN" after the video started (0: taken)
    std::vector<uint32_t> afterStart, afterStop;  // the "IVEN" bodies so far, in order
};
void PrintTo(const PauseCase& c, std::ostream* os) {
    *os << c.name;
}
class Anls_FeaturePause : public Anls_Feature, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(Anls_FeaturePause, onlyRunningVideoIsPausedAndOnlyWhenAsked) {
    const PauseCase& c = GetParam();
    startFeature(1, c.pause, true);
    VideoAnalyser* v = create(0);
    ASSERT_NE(v, nullptr);
    auto s = scene(0);
    ASSERT_EQ(v->setScene(v, s.data()), 0);
    ASSERT_EQ(v->start(v), 0);
    if (!c.videoRuns) {
        ASSERT_EQ(v->stop(v), 0);
    }
    FeatureAnalyser* a = analyser(31);
    ASSERT_NE(a, nullptr);
    wf().answer(T('I', 'V', 'E', 'N'), c.refused);
    auto ivenBodies = [&] {
        std::vector<uint32_t> out;
        for (auto& cmd : wf().commands(T('I', 'V', 'E', 'N')))
            out.push_back(cmd.body.empty() ? 99 : cmd.body[0]);
        return out;
    };
    ASSERT_EQ(a->start(a), 0);
    EXPECT_EQ(ivenBodies(), c.afterStart);
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(ivenBodies(), c.afterStop);
    const int refusals = c.refused != 0 ? 2 : 0;
    EXPECT_EQ(m_log.count("fail to nodeExecute for error ack status -5\n"), refusals);
    EXPECT_EQ(m_log.count("fail to nodeExecute for error ack status"), refusals);
    EXPECT_EQ(m_log.count("IVF_nodeExecute(IVEN) failed!\n"), refusals);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Anls_FeaturePause,
    ::testing::Values(PauseCase{"notAsked", 0, true, 0, {1, 1}, {1, 1, 0}},
                      PauseCase{"refused", 1, true, -5, {1, 1, 0}, {1, 1, 0, 0, 1}},
                      PauseCase{"videoStopped", 1, false, 0, {1, 0, 1}, {1, 0, 1, 0}}),
    [](const ::testing::TestParamInfo<PauseCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace anlstest
