// The scene of the people-counting line, one per channel and business. Besides the stereo base
// it keeps the head counts of its queue and area rules (by plan and area, kept current by the
// task handlers), sends every 500 ms the scene data packet with those counts and the counting
// lines' section counters into the video stream, and starts the channel's statistics timer when
// the channel has a counting line.
//
// Threads: events and the task handlers on the analyser's result thread; the send timer on the
// foundation's timer workers; start and stop on the business's caller. m_countMutex guards the
// three maps.
#pragma once

#include <json/json.h>

#include <cstdint>

#include "app/business/numberstat/NumberStatScenePacket.h"
#include "app/business/stereo/StereoBaseScene.h"
#include "shared/base/Mutex.h"
#include "shared/base/Packet.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

namespace Frame {
class IIntelliFrameHandler;
}

enum {
    numberStatRuleType = 14,
    manNumRuleType = 142,
    queueRuleType = 29,
};

class CNumberStatScene : public CStereoBaseScene {
public:
    explicit CNumberStatScene(IIntelliComponent* owner);
    ~CNumberStatScene() override;

    bool fillDetailSceneStruct(const Json::Value& scene) override;
    // False: events are handled on the non-real-time pass only.
    bool isRealTimeEnabled() override;
    void proccessEventPacket(const AnalyseResultItem* item, Json::Value& eventList,
                             CallbackDocs& docs, Json::Value& extraList, bool realTime) override;
    void splitNotifyEvents(const Json::Value& eventList, Json::Value& notifyList,
                           Json::Value& frameDoc) override;
    void beforeStartSettingInter() override;
    // The scene holds no calibration observers of its own (see the note in the source).
    void afterStartSettingInter() override;
    void deinitInter() override;
    // Camera height and angle, and the height-suitable switch, from a calibration element.
    void fillDetailSceneStereoAnalyse(const Json::Value& element) override;

    // Starts the channel's statistics timer when rules has a "NumberStat" rule, else stops it.
    // Nothing when the product has no people counting.
    static void startNumberStat(CNumberStatScene* scene, const Json::Value& rules,
                                unsigned channel);
    // Whether the product counts people: asked once per process, on first use, and kept (the
    // product definition does not change while the program runs).
    static bool numberStatSupport();
    // Drops the kept answer, so that the next use asks again (tests that change the product).
    static void forgetNumberStatSupport();
    // The head count of a queue (29) or area (142) rule; other types are ignored.
    void setAreaCount(int ruleType, uint32_t count, uint32_t plan, uint32_t area);
    // The scene data packet of the moment; false when no map has an entry or it cannot be made.
    bool constructScenePacket(Memory::CPacket& packet);
    // The send timer's work: build the packet and send it.
    void sendNumtrackFrame();
    // Each frame of the packet to the platform's frame insertion; nothing without a frame writer.
    void sendNumberStateFrame(const Memory::CPacket& packet);
    // The (plan, area) of every rule of the scene into its kind's map; existing counts kept.
    void initAreaMaps();

    bool isHeightSuitable() const { return m_heightSuitable; }
    // Test views, copied under the lock.
    AreaCountMap queueCounts();
    AreaCountMap manNumCounts();
    AreaCountMap numberStatAreas();
    bool isSendTimerRunning() const { return m_sendTimer.isStarted(); }

private:
    void onSendTimer(unsigned long);

    AreaCountMap m_queueCountMap;
    AreaCountMap m_manNumCountMap;
    AreaCountMap m_numberStatAreaMap;
    Infra::CMutex m_countMutex;
    Frame::IIntelliFrameHandler* m_frameHandler;
    bool m_heightSuitable;
    // Last of the members: its destructor waits for a running send before the maps go.
    Infra::CTimer m_sendTimer;
};

}  // namespace Intelli
}  // namespace Zorvan
