// A camera for the rule tests: a fresh camera root per case with its own product definition,
// the stand-in platform's configuration component and product-definition service started as in
// a scenario run, and builders for the analysis service layer's event records.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/anls/VideoAnalysePacket.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/framework/IntelliRule.h"
#include "platform/path/TestRoot.h"

namespace rulestest {

Json::Value parse(const std::string& text);
std::string compact(const Json::Value& v);

class RuleCamera : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces "./pd/ProductDefinition" and drops the cached product definition.
    void setProductDefinition(const std::string& text);
    // An item of the platform's product-definition service (null forgets it).
    void setRemoteItem(const std::string& name, const Json::Value& value);
    // A configuration pushed by the platform (procedures attached to it are called).
    void pushConfig(const std::string& name, const Json::Value& value);

    std::unique_ptr<kv::test::ScopedCameraRoot> m_root;
};

// Registers every rule class of the family with the rule manager, as the business lines do.
void registerAllRules();

// The rule's block as the service layer reads it.
inline const Zorvan::Intelli::VideoAnalyseRuleConfig& blockOf(Zorvan::Intelli::IIntelliRule& r) {
    return *reinterpret_cast<const Zorvan::Intelli::VideoAnalyseRuleConfig*>(r.getRuleBlock());
}
// A byte of the block / a little-endian value at an offset.
template <class T>
T blockAt(Zorvan::Intelli::IIntelliRule& r, size_t offset) {
    T value;
    std::memcpy(&value, r.getRuleBlock() + offset, sizeof value);
    return value;
}

// Creates the rule by its type through the rule manager and configures it with the document.
std::unique_ptr<Zorvan::Intelli::IIntelliRule> makeRule(const Json::Value& doc, unsigned index = 1,
                                                        unsigned channel = 0);

// One event of one result, with the objects the result carries.
struct EventBuilder {
    EventBuilder();
    // Adds an object record (kind 1 human unless said) and returns its index.
    size_t addObject(uint32_t id, uint8_t kind = 1);
    // The event names these objects: one id as the object id, several through the id list.
    void eventObjects(const std::vector<uint32_t>& ids, bool withList = true);
    VideoAnalyseObject& object(size_t i) { return objects[i]; }
    Zorvan::Intelli::CEventRef ref();
    // The document the rule writes for this event.
    Json::Value pack(Zorvan::Intelli::IIntelliRule& rule);
    // The document without an event record.
    Json::Value packWithoutRecord(Zorvan::Intelli::IIntelliRule& rule);

    std::vector<VideoAnalyseObject> objects;
    std::vector<uint32_t> ids;
    std::vector<VideoAnalyseObject*> refs;
    VideoAnalyseEvent event;
    VideoAnalysePacket packet;
};

}  // namespace rulestest
