// The people-counting business: the global analysis setting goes to the running analyser on
// start and every configuration change (11) and before stop (255), and nowhere without one.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/business/numberstat/NumberStatBusiness.h"
#include "app/business/numberstat/NumberStatComponent.h"
#include "app/framework/AnalyserAdapter.h"
#include "app/framework/test/SceneDoubles.h"

using namespace Zorvan::Intelli;

namespace {

// Records the global settings it is given.
class SettingAnalyser : public fwtest::RecordingAnalyser {
public:
    std::vector<std::vector<uint8_t>> settings;
    bool setVideoAnalyseGlobal(const void* global) override {
        const uint8_t* p = static_cast<const uint8_t*>(global);
        settings.emplace_back(p, p + numberStatGlobalSize);
        return fwtest::RecordingAnalyser::setVideoAnalyseGlobal(global);
    }
};

// An adapter whose analyser runs between start and stop.
class TestAdapter : public CAnalyserAdapter {
public:
    TestAdapter(SettingAnalyser* analyser, std::vector<std::string>* calls)
        : CAnalyserAdapter(0), m_analyser(analyser), m_calls(calls) {}
    void updateConfig(const CBusinessConfig&) override { m_calls->push_back("updateConfig"); }
    bool start() override {
        m_calls->push_back("start");
        m_running = m_canRun;
        return true;
    }
    bool stop() override {
        m_calls->push_back("stop");
        m_running = false;
        return true;
    }
    void notifyVideoAnalyseModule(bool) override {}
    IAnalyser* getAnalyser() override {
        if (!m_running) return nullptr;
        m_analyser->addRef();
        ++m_handedOut;
        return m_analyser;
    }
    void releaseAnalyser(IAnalyser* analyser) override {
        if (analyser == nullptr) return;
        --m_handedOut;
        analyser->release();
    }
    int handedOut() const { return m_handedOut; }
    bool m_canRun = true;

private:
    SettingAnalyser* m_analyser;
    std::vector<std::string>* m_calls;
    bool m_running = false;
    int m_handedOut = 0;
};

class TestBusiness : public CNumberStatBusiness {
public:
    TestBusiness(SettingAnalyser* analyser, std::vector<std::string>* calls)
        : CNumberStatBusiness(0, "NumberStat") {
        m_adapter->release();
        m_adapter = m_test = new TestAdapter(analyser, calls);
    }
    TestAdapter* m_test;
};

class NumberStat_Business : public ::testing::Test {
protected:
    void SetUp() override { m_analyser = new SettingAnalyser; }
    void TearDown() override { m_analyser->release(); }
    SettingAnalyser* m_analyser = nullptr;
    std::vector<std::string> m_calls;
};

std::vector<uint8_t> firstBytes(const std::vector<std::vector<uint8_t>>& settings) {
    std::vector<uint8_t> out;
    for (const auto& s : settings) {
        out.push_back(s[0]);
        for (size_t i = 1; i < s.size(); ++i) EXPECT_EQ(s[i], 0u) << "byte " << i;
    }
    return out;
}

}  // namespace

TEST_F(NumberStat_Business, settingFollowsStartConfigurationChangesAndStop) {
    {
        TestBusiness business(m_analyser, &m_calls);
        EXPECT_TRUE(business.start());
        business.updateConfig(Json::Value(Json::objectValue));
        business.updateConfig(Json::Value(Json::objectValue));
        business.stop();
        EXPECT_EQ(business.m_test->handedOut(), 0);
        // Stop sends the setting while the analyser still runs, then stops it.
        ASSERT_FALSE(m_calls.empty());
        EXPECT_EQ(m_calls.back(), "stop");
    }
    EXPECT_EQ(firstBytes(m_analyser->settings), (std::vector<uint8_t>{11, 11, 11, 255}));
}

TEST_F(NumberStat_Business, withoutARunningAnalyserNothingIsSentAndStartStillSucceeds) {
    TestBusiness business(m_analyser, &m_calls);
    business.m_test->m_canRun = false;
    EXPECT_TRUE(business.start());
    business.updateConfig(Json::Value(Json::objectValue));
    business.stop();
    EXPECT_TRUE(m_analyser->settings.empty());
    EXPECT_EQ(m_calls.back(), "stop");
}

TEST(NumberStat_BusinessCreation, theComponentMakesPeopleCountingBusinesses) {
    CNumberStatComponent component("NumberStat");
    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> business(
        component.createBusiness(2));
    auto* line = dynamic_cast<CNumberStatBusiness*>(business.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->getChannel(), 2u);
    EXPECT_EQ(line->getSceneTypeName(), "NumberStat");
}
