// The analyser's result record and its event records as the framework reads them, and the pair
// handed to a rule and its task handler for one event. The records are produced by the analysis
// service layer; their layout is the algorithm's.
#pragma once

#include <cstdint>

namespace Zorvan {
namespace Intelli {

struct AnalyseEventRecord {
    uint8_t ruleId;     // the scene's rule ids 1..N
    uint8_t ruleType;   // algorithm rule type, low byte
    uint8_t attribute;  // 0, 1 or 2; attribute 1 only on the non-real-time path
    uint8_t reserved[5];
    const uint8_t* extension;  // may be null; first byte: the rule type's high byte
};

struct AnalyseResult {
    uint64_t pts;
    uint32_t frameSequence;
    uint32_t utc;
    uint8_t index;
    uint8_t mark;
    uint16_t utcMs;
    uint32_t eventCount;
    const AnalyseEventRecord* events;
    uint64_t source;
    const uint8_t* raw;
    uint32_t rawLength;
};

class CEventRef {
public:
    CEventRef(const AnalyseEventRecord* event, const AnalyseResult* result)
        : m_event(event), m_result(result) {}
    const AnalyseEventRecord* getEvent() const { return m_event; }
    const AnalyseResult* getAnalyseResult() const { return m_result; }

private:
    const AnalyseEventRecord* m_event;
    const AnalyseResult* m_result;
};

}  // namespace Intelli
}  // namespace Zorvan
