// What a rule reads of one algorithm event (the event record and the analyser result it belongs
// to), and the event-document steps that the rule classes combine. Records come from the
// analysis service layer: every list is tested before it is walked, since a count may be set
// while its list is null.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/analyser/EventRef.h"
#include "app/config/AlgRecords.h"

namespace Zorvan {
namespace Intelli {

class IIntelliNormalRule;

// Per-vehicle details of a frame, listed in the result's source record (kind 2 = vehicle).
struct VehicleDetailEntry {
    uint32_t objectId;
    uint32_t kind;
    uint32_t beginSequence;
    uint32_t endSequence;
    uint8_t imageLightType;
    uint8_t qeScore;
    uint8_t completeScore;
    uint8_t clarity;
    uint8_t detectConf;
    uint8_t isRelatedPlate;
    uint8_t isLargeAngle;
    uint8_t specialVehConf;
    uint8_t vecColorConf;
    uint8_t vecPostureConf;
    uint8_t safeBeltConf[2];  // main seat, sub seat
    uint8_t phoneConf[2];
    uint8_t smokeConf[2];
    uint8_t plateRecogniseConf;
};

// The source record a result may carry: the packet's 256-byte extension block, which begins
// with the 22-character source id (the face service puts its identifier there). The service
// word after the event list is a plain value (the events' "Source"), never followed.
struct RuleSourceRecord {
    char sourceId[22];  // not necessarily terminated
    uint8_t reserved22[2];
    uint32_t vehicleDetailCount;
    const VehicleDetailEntry* vehicleDetails;
};
static_assert(sizeof(RuleSourceRecord) == 40, "source record layout");
static_assert(sizeof(RuleSourceRecord) <= ANLS_EXT_BLOCK_SIZE,
              "the source record lies in the extension block");
static_assert(offsetof(RuleSourceRecord, vehicleDetails) == 32, "source record layout");

class RuleEvent {
public:
    explicit RuleEvent(const CEventRef& ref);

    bool hasRecord() const { return m_record != nullptr; }
    bool hasResult() const { return m_result != nullptr; }

    // Event record (0 / null without one).
    int8_t groupIndex() const;
    uint8_t attribute() const;
    uint32_t objectId() const;
    uint16_t objectCount() const;
    const uint32_t* objectIds() const;
    uint32_t ctrlMask() const;
    // The rule-type part at the end of the record.
    uint8_t detailByte(unsigned offset) const;
    uint32_t detailWord(unsigned offset) const;
    // n bytes of the rule-type part; false (out zeroed) past its end or without a record.
    bool detailBytes(unsigned offset, void* out, unsigned n) const;
    template <class T>
    T detailAt(unsigned offset) const {
        T value;
        detailBytes(offset, &value, sizeof value);
        return value;
    }
    // The event's object references (parking events), or null.
    const AlgObjectRecord* const* objectRefs() const;

    // Analyser result.
    const AlgObjectRecord* objects() const;
    uint32_t objectNum() const;
    uint32_t frameSequence() const;
    const AlgObjectRecord* findObject(uint32_t id) const;
    // The source record (null when the result has none) and its id text: at most 22 bytes, up
    // to the first zero.
    const RuleSourceRecord* sourceRecord() const;
    bool sourceId(std::string& id) const;

private:
    const VideoAnalyseEvent* m_record;
    const VideoAnalysePacket* m_result;
};

// Steps E6-E8 for the objects of an event.
struct ObjectSteps {
    bool track = true;                        // "Track" / "Tracks" beside the objects
    bool speed = true;                        // "FusionInfo"."Speed" x 3.6
    IIntelliNormalRule* normalize = nullptr;  // object-type normalisation, or null
    bool singleAsList = false;                // a single object is written as "Objects"[0]
};

// E1-E4 of the perimeter rules: "Action" "Start", the geometry under key, "PresetID" and the
// event handler with "CountInGroup".
void writeEventHead(Json::Value& doc, const Json::Value& rule, const char* key);
// E2: "Data"[key] := the rule document's "Config"[key], as configured.
void copyRuleGeometry(Json::Value& data, const Json::Value& rule, const char* key);
// E4: "Paramter" := "EventHandler" when the rule has one, with "MailSendPolicy"; with
// countInGroup, "Data"."CountInGroup" := its "SnapshotTimes" when present.
void writeEventHandler(Json::Value& doc, const Json::Value& rule, bool countInGroup);
// E6 with E7 and E8: a single object by the event's object id ("Object", "Track"), several by
// the id list ("Objects"[i], "Tracks"[i], i counting found objects). Returns the number found.
unsigned writeEventObjects(const RuleEvent& e, Json::Value& data, const ObjectSteps& steps);
// E7: "FusionInfo"."Speed" (m/s) becomes km/h when it is a number.
void convertFusionSpeed(Json::Value& object);
// One object document: getJsonObject with E7 and E8 as the steps say.
Json::Value eventObject(const AlgObjectRecord& object, const ObjectSteps& steps);
// The object's track points as [x, y] pairs, unscaled.
Json::Value eventTrack(const AlgObjectRecord& object);
// E9: for a grouped event, "PresetID", "IndexInGroup" and a "GroupID" shared by the group's
// events (counter is the rule's event counter, already advanced).
void writeEventGroup(const RuleEvent& e, Json::Value& data, const Json::Value& rule,
                     uint32_t counter);

}  // namespace Intelli
}  // namespace Zorvan
