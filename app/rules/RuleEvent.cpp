/*
 * Gives the rule classes guarded reads of an algorithm event and the shared steps that build its
 * JSON document. RuleEvent holds two pointers, the event record and the analyser result, and
 * either may be null; its getters then answer 0 or null. The record names objects by id, and
 * findObject looks those ids up in the result's list. The free functions write the rule's
 * geometry, event handler, objects and group numbers into the document.
 */
#include "app/rules/RuleEvent.h"

#include <cstddef>
#include <cstring>

#include "app/config/EventObject.h"
#include "app/config/JsonAccess.h"
#include "app/config/SizeFilter.h"
#include "app/rules/IntelliNormalRule.h"

namespace Zorvan {
namespace Intelli {

// The lists below are cast from one record type to the other, so equal size keeps array steps
// aligned and the attributes offset guards the inner layout. Change both structures together.
static_assert(sizeof(AlgObjectRecord) == sizeof(VideoAnalyseObject), "one object record");
static_assert(offsetof(AlgObjectRecord, attributes) == offsetof(VideoAnalyseObject, attr),
              "one object record");

// The pointers are borrowed and not freed here, so a RuleEvent must not outlive the data behind
// the CEventRef.
RuleEvent::RuleEvent(const CEventRef& ref)
    : m_record(ref.getEvent()), m_result(ref.getAnalyseResult()) {}

int8_t RuleEvent::groupIndex() const {
    return m_record != nullptr ? m_record->indexInGroup : 0;
}
uint8_t RuleEvent::attribute() const {
    return m_record != nullptr ? m_record->attribute : 0;
}
uint32_t RuleEvent::objectId() const {
    return m_record != nullptr ? m_record->objectId : 0;
}
uint16_t RuleEvent::objectCount() const {
    return m_record != nullptr ? m_record->objNumOfEvent : 0;
}
const uint32_t* RuleEvent::objectIds() const {
    // May be null although objectCount is above 0, so callers test it before walking.
    return m_record != nullptr ? m_record->objIds : nullptr;
}
uint32_t RuleEvent::ctrlMask() const {
    return m_record != nullptr ? m_record->snapMark : 0;
}

// The rule-type part runs from the action word to the extra pointer.
bool RuleEvent::detailBytes(unsigned offset, void* out, unsigned n) const {
    const unsigned begin = offsetof(VideoAnalyseEvent, action);
    const unsigned end = offsetof(VideoAnalyseEvent, extra);
    // The offset is compared first so that the unsigned subtraction after it cannot wrap. In a
    // part of 16 bytes, offset 12 with n 8 fails because 8 > 4.
    if (m_record == nullptr || offset > end - begin || n > end - begin - offset) {
        // Zeroing the output matters to detailAt, which returns its local value without looking at
        // the result of this call.
        std::memset(out, 0, n);
        return false;
    }
    // memcpy lets a value be read from an offset that is not aligned for its type.
    std::memcpy(out, reinterpret_cast<const uint8_t*>(m_record) + begin + offset, n);
    return true;
}
uint8_t RuleEvent::detailByte(unsigned offset) const {
    return detailAt<uint8_t>(offset);
}
uint32_t RuleEvent::detailWord(unsigned offset) const {
    return detailAt<uint32_t>(offset);
}
const AlgObjectRecord* const* RuleEvent::objectRefs() const {
    if (m_record == nullptr) return nullptr;
    return reinterpret_cast<const AlgObjectRecord* const*>(m_record->objects);
}
const AlgObjectRecord* RuleEvent::objects() const {
    if (m_result == nullptr) return nullptr;
    return reinterpret_cast<const AlgObjectRecord*>(m_result->objects);
}
uint32_t RuleEvent::objectNum() const {
    // A null list counts as 0 objects whatever objectNum says, so a loop bounded by this doesn't
    // touch the list.
    return m_result != nullptr && m_result->objects != nullptr ? m_result->objectNum : 0;
}
uint32_t RuleEvent::frameSequence() const {
    return m_result != nullptr ? static_cast<uint32_t>(m_result->frameSeq) : 0;
}
const RuleSourceRecord* RuleEvent::sourceRecord() const {
    if (m_result == nullptr) return nullptr;
    return static_cast<const RuleSourceRecord*>(m_result->extBlock);
}

const AlgObjectRecord* RuleEvent::findObject(uint32_t id) const {
    const AlgObjectRecord* list = objects();
    if (list == nullptr) return nullptr;
    // The lookup takes an int, so a larger unsigned count is capped at the highest int and cannot
    // turn negative.
    return findObjectById(
        list, static_cast<int>(objectNum() > 0x7fffffffu ? 0x7fffffffu : objectNum()), id);
}

bool RuleEvent::sourceId(std::string& id) const {
    const RuleSourceRecord* record = sourceRecord();
    if (record == nullptr) return false;
    const char* source = record->sourceId;
    size_t length = 0;
    while (length < 22 && source[length] != '\0') ++length;
    // An id that fills all 22 characters has no terminator, hence the explicit length. A record
    // with an empty id still returns true, with an empty string.
    id.assign(source, length);
    return true;
}

void writeEventHead(Json::Value& doc, const Json::Value& rule, const char* key) {
    doc["Action"] = "Start";
    copyRuleGeometry(doc["Data"], rule, key);
    doc["Data"]["PresetID"] = jsonMember(rule, "PtzPresetId");
    // "Code" should already be in doc, since the mail policy is looked up from it.
    writeEventHandler(doc, rule, true);
}

void copyRuleGeometry(Json::Value& data, const Json::Value& rule, const char* key) {
    data[key] = jsonMember(jsonMember(rule, "Config"), key);
}

void writeEventHandler(Json::Value& doc, const Json::Value& rule, bool countInGroup) {
    if (!jsonHas(rule, "EventHandler")) return;
    const Json::Value& handler = jsonMember(rule, "EventHandler");
    doc["Paramter"] = handler;
    if (countInGroup && jsonHas(handler, "SnapshotTimes"))
        doc["Data"]["CountInGroup"] = jsonMember(handler, "SnapshotTimes");
    Json::Value* parameter = jsonMakeMember(doc, "Paramter");
    // Adding a named member to a JSON value that is neither object nor null is an error in
    // JsonCpp, so a handler of another kind is passed on without the policy.
    if (parameter != nullptr && (parameter->isObject() || parameter->isNull()))
        (*parameter)["MailSendPolicy"] =
            IIntelliNormalRule::getEmailSendPolicy(jsonText(jsonMember(doc, "Code")));
}

Json::Value eventTrack(const AlgObjectRecord& object) {
    Json::Value track(Json::arrayValue);
    fillObjectTrack(track, object);
    return track;
}

void convertFusionSpeed(Json::Value& object) {
    const Json::Value& fusion = jsonMember(object, "FusionInfo");
    const Json::Value& speed = jsonMember(fusion, "Speed");
    if (fusion.isObject() && speed.isNumeric())
        object["FusionInfo"]["Speed"] = speed.asDouble() * 3.6;
}

Json::Value eventObject(const AlgObjectRecord& object, const ObjectSteps& steps) {
    Json::Value doc(Json::objectValue);
    getJsonObject(nullptr, doc, object);
    if (steps.speed) convertFusionSpeed(doc);
    // Normalisation works on the finished document and so comes last.
    if (steps.normalize != nullptr) steps.normalize->normalizeEventObjectType(doc);
    return doc;
}

unsigned writeEventObjects(const RuleEvent& e, Json::Value& data, const ObjectSteps& steps) {
    if (e.objectCount() == 1) {
        // A single object is found through the record's own objectId, and the id list isn't
        // consulted.
        const AlgObjectRecord* object = e.findObject(e.objectId());
        if (object == nullptr) return 0;
        if (steps.singleAsList) {
            data["Objects"][0] = eventObject(*object, steps);
            if (steps.track) data["Tracks"][0] = eventTrack(*object);
        } else {
            data["Object"] = eventObject(*object, steps);
            if (steps.track) data["Track"] = eventTrack(*object);
        }
        return 1;
    }
    const uint32_t* ids = e.objectIds();
    if (ids == nullptr) return 0;
    unsigned found = 0;
    for (uint16_t k = 0; k < e.objectCount(); ++k) {
        const AlgObjectRecord* object = e.findObject(ids[k]);
        // Ids without an object leave no gap: found moves on just for written objects, so
        // "Objects" and "Tracks" keep matching indexes.
        if (object == nullptr) continue;
        data["Objects"][found] = eventObject(*object, steps);
        if (steps.track) data["Tracks"][found] = eventTrack(*object);
        ++found;
    }
    return found;
}

void writeEventGroup(const RuleEvent& e, Json::Value& data, const Json::Value& rule,
                     uint32_t counter) {
    const int index = e.groupIndex();
    if (index == 0) return;
    data["PresetID"] = jsonMember(rule, "PtzPresetId");
    data["IndexInGroup"] = index;
    // Cancels the position in the group: events 1, 2, 3 with counters 41, 42, 43 all get 41. The
    // signed 64-bit cast keeps the subtraction from wrapping for small counters.
    data["GroupID"] = static_cast<Json::Int64>(counter) + 1 - index;
}

}  // namespace Intelli
}  // namespace Zorvan
