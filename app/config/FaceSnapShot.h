// "FaceSnapshot": per channel and per face or object scene class, how snapshots are taken. The
// shared configuration builds and registers its default, checks proposed configurations, and
// turns each channel's configuration into one strategy record per class, announced through the
// channel's strategy signal (interface number 10002).
#pragma once

#include "app/config/AlgRecords.h"
#include "app/config/ConfigSignal.h"
#include "app/config/NorShareCfg.h"
#include "platform/components/ExtConfigMgr.h"

#include <json/json.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zorvan {
namespace Intelli {

// The 256-byte strategy record the scenes copy as a whole.
struct FaceSnapStrategy {
    uint8_t reserved0;
    uint8_t snapMode;    // Realtime 0, Optimal 1, Quality 2, Recognition 3, TripLine 4
    uint8_t cutoutMode;  // Original 0, Half 1, Whole 2, Cephalothorax 3, Customize 4
    uint8_t reserved3;
    uint16_t optimalTime;
    uint8_t reserved6[2];
    uint16_t intervalFrameCount;
    uint8_t reserved10[9];
    uint8_t optimalType;
    float imageWidthTimes;
    float faceHeightTimes;
    float bodyHeightTimes;
    AlgPointArray* detectLine;  // TripLine only; owned by the stored record
    uint8_t direction;          // LeftToRight 0, RightToLeft 1, Both 2
    uint8_t reserved41[3];
    uint16_t faceSnapNumber;
    uint8_t reserved46[210];
};
static_assert(sizeof(FaceSnapStrategy) == 256, "strategy record layout");
static_assert(offsetof(FaceSnapStrategy, optimalType) == 19, "strategy record layout");
static_assert(offsetof(FaceSnapStrategy, detectLine) == 32, "strategy record layout");
static_assert(offsetof(FaceSnapStrategy, faceSnapNumber) == 44, "strategy record layout");

enum { snapModeTripLine = 4 };

class ISnapStrategySignal {
public:
    typedef TConfigSignal<const FaceSnapStrategy*> Signal;
    typedef Signal::Proc Proc;

    virtual ~ISnapStrategySignal() = default;
    virtual int attach(const std::string& className, const Proc& proc) = 0;
    // Removes the class's signal with every procedure attached for that class.
    virtual int detach(const std::string& className, const void* id) = 0;
    // Copies the class's record (or the only one, or the first by name); out untouched when none.
    virtual void getSnapStrategy(const std::string& className, FaceSnapStrategy* out) = 0;
};

class CSnapStrategySignal : public ISnapStrategySignal {
public:
    explicit CSnapStrategySignal(int channel) : m_channel(channel) {}
    ~CSnapStrategySignal() override;

    int attach(const std::string& className, const Proc& proc) override;
    int detach(const std::string& className, const void* id) override;
    void getSnapStrategy(const std::string& className, FaceSnapStrategy* out) override;
    // Stores the record (taking ownership of its polygon) and announces it.
    void setSnapStrategy(const std::string& className, const FaceSnapStrategy& record);

private:
    std::mutex m_signalsLock;
    std::map<std::string, std::unique_ptr<Signal>> m_signals;
    std::map<std::string, FaceSnapStrategy> m_strategies;
    std::mutex m_strategiesLock;
    int m_channel;
};

class CFaceSnapShot : public INorShareCfg {
public:
    CFaceSnapShot();
    ~CFaceSnapShot() override;

    void* getInterface(int id, unsigned index) override;
    void init() override;
    void start() override;
    void stop() override;

    void onConfigFaceSnapshot(std::shared_ptr<Json::Value> config);
    void onVerifyFaceSnapshot(const Json::Value& config, int& result);

    // The face and object classes a channel supports (computed once per channel).
    static const std::vector<std::string>& getFaceSnapClasses(int channel);
    // Tests only: the lists are computed again from the next product definition.
    static void forgetFaceSnapClasses();
    static void defaultItem(Json::Value& item);

    bool usable() const { return static_cast<bool>(m_configMgr); }

private:
    AppIntelli::IExtConfigMgr::Proc configProc();
    void onConfigChanged(const char* name, const std::shared_ptr<Json::Value>& config);
    int manageSnapStrategy();
    // False, with a line that names the member and the value, for an item (`where`:
    // "FaceSnapshot[0]", "FaceSnapshot[0].ExtraOther[1]") whose values the record cannot take.
    bool takesItem(const Json::Value& item, const std::string& where);
    void setSnapStrategyByCfg(const Json::Value& item, int channel, const std::string& className);

    std::shared_ptr<Json::Value> m_config;
    std::shared_ptr<IExtConfigMgr> m_configMgr;
    int m_channelCount;
    std::mutex m_lock;
    std::vector<CSnapStrategySignal*> m_signals;
};

INorShareCfg* createFaceSnapShot();

}  // namespace Intelli
}  // namespace Zorvan
