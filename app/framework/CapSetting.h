// Capacity settings: 128 yes/no switches with which a business line tells the framework how to
// treat one of its scenes or one of its rule types.
//
// Rule bits: 0 the events join the notification list, 1 they join the frame-event "Event" list,
// 2 set by default, 3 the handler adds the algorithm event id.
// Scene bits: 0 results without "AnalyseEvents" are still handled, 1 calibrate areas are pushed,
// 2 the real-time path is off, 3 the analyser may start without rules, 4 set by default,
// 6 the business reports a null analyse configuration, 7 the video analyse format is pushed.
#pragma once

#include <bitset>
#include <cstddef>

namespace Zorvan {
namespace Intelli {

enum RULE_CAPACITY {
    ruleCapNotify = 0,
    ruleCapFrameEvent = 1,
    ruleCapDefault = 2,
    ruleCapEventId = 3,
};

enum scene_capacity {
    sceneCapNoEventsHandled = 0,
    sceneCapCalibrateArea = 1,
    sceneCapNoRealTime = 2,
    sceneCapEmptyRules = 3,
    sceneCapDefault = 4,
    sceneCapNullAnalyseConfig = 6,
    sceneCapVideoFormat = 7,
};

template <class T>
class CCapSetting {
public:
    enum { bitCount = 128 };

    CCapSetting() = default;
    virtual ~CCapSetting() = default;

    // Bit numbers of 128 or more are ignored.
    void set(unsigned bit, bool value) {
        if (bit < bitCount) m_bits.set(bit, value);
    }
    // Each of the first min(count, 128) bits of the list.
    void set(const T* bits, size_t count, bool value) {
        if (bits == nullptr) return;
        if (count > bitCount) count = bitCount;
        for (size_t i = 0; i < count; ++i) set(static_cast<unsigned>(bits[i]), value);
    }
    bool test(unsigned bit) const { return bit < bitCount && m_bits.test(bit); }

    const std::bitset<bitCount>& bits() const { return m_bits; }

protected:
    std::bitset<bitCount> m_bits;
};

class CRuleCapSetting : public CCapSetting<RULE_CAPACITY> {
public:
    // Bits 1 and 2.
    CRuleCapSetting();
    explicit CRuleCapSetting(const CCapSetting<RULE_CAPACITY>& other);
};

class CSceneCapSetting : public CCapSetting<scene_capacity> {
public:
    // Bit 4.
    CSceneCapSetting();
};

}  // namespace Intelli
}  // namespace Zorvan
