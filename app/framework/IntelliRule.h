// The base of every rule class: one configured rule of one scene. It reads the rule's common
// configuration keys into the common head of its 512-byte algorithm rule block, and writes the
// common part of every event document the rule produces.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "app/analyser/EventRef.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/ValueRefusal.h"
#include "app/infra/NameValue.h"

namespace Zorvan {
namespace Intelli {

// The rule's links to other channels' scenes ("LinkClassType"); 272 bytes.
struct LinkClassEntry {
    int32_t channel;
    int32_t sceneCode;
    uint8_t reserved[16];
};
static_assert(sizeof(LinkClassEntry) == 24, "algorithm record layout");

struct LinkClassRecord {
    uint32_t count;
    LinkClassEntry* entries;
    uint8_t reserved[256];
};
static_assert(sizeof(LinkClassRecord) == 272, "algorithm record layout");

// Common head of the rule block (the rest belongs to the rule class).
enum RuleBlockOffset {
    ruleBlockId = 0,
    ruleBlockEnable = 1,
    ruleBlockType = 2,
    ruleBlockObjectTypeMask = 4,
    ruleBlockPriority = 12,
    ruleBlockTrackEnable = 13,
    ruleBlockSnapEnable = 16,
    ruleBlockTypeHigh = 17,
    ruleBlockLinkClass = 24,
};
static_assert(sizeof(VideoAnalyseRuleConfig) == ruleBlockSize, "one rule block");

// Event code names by algorithm rule type (looked up by number: the first row wins).
extern const Infra::NameValue g_eventCodeTable[];

class IIntelliRule {
public:
    IIntelliRule();
    virtual ~IIntelliRule();
    IIntelliRule(const IIntelliRule&) = delete;
    IIntelliRule& operator=(const IIntelliRule&) = delete;

    // The block as bytes (the scene gathers and dumps them); null keeps the rule's block out.
    virtual uint8_t* getRuleBlock();
    // A false rule stays configured but is not given to the algorithm.
    virtual bool isValidRuleFrame();
    virtual int getAlgRuleType() = 0;
    virtual bool setObjectTypeMask(const Json::Value& objectTypes);
    virtual bool fillDetailRuleStruct(const Json::Value& config, VideoAnalyseRuleConfig& ruleBlock);
    virtual void packetDetailInfo(const CEventRef& event, Json::Value& doc);
    virtual void packCommData(const CEventRef& event, Json::Value& doc);
    virtual bool isSupportTrack();
    virtual void reloadObjectTypes(const Json::Value& config);
    virtual bool hasObjectTypeFilter();

    // Reads the rule's configuration (once, right after creation) and fills the block's head.
    void updateConfig(const Json::Value& config);
    // Writes one event document: the common part, the class's part, then the event handler.
    void packetEvent(const CEventRef& event, Json::Value& doc);

    VideoAnalyseRuleConfig& getRuleStruct() { return m_ruleBlock; }
    const std::string& getRuleName() const { return m_name; }
    uint16_t getRuleId() const { return m_ruleId; }
    void setRuleIndex(unsigned index) { m_ruleIndex = index & 0xffff; }
    unsigned getRuleIndex() const { return m_ruleIndex; }
    void setChannel(unsigned channel) { m_channel = channel; }
    unsigned getChannel() const { return m_channel; }
    uint32_t getObjectTypeMask() const { return m_objectTypeMask; }
    const Json::Value& getConfig() const { return m_config; }
    const std::string& getType() const { return m_type; }
    uint16_t getEventRuleType() const { return m_eventRuleType; }
    // The first value of the rule document that the rule could not take (a text where a number
    // goes, a point off the grid, an unknown name); nothing refused when it took them all. A rule
    // that holds one is refused with the configuration it came in.
    const CValueRefusal& refusal() const { return m_refusal; }
    // Why isValidRuleFrame answered false, naming the member ("DetectLine is [[0,0],[0,0]], the
    // default of a rule not drawn"); empty when the rule gives no reason.
    const std::string& notAnalysedReason() const { return m_notAnalysed; }

    static void fillDefaultSizeFilter(Json::Value& v);
    static void fillDefaultEventHandler(Json::Value& v);

protected:
    VideoAnalyseRuleConfig m_ruleBlock;
    uint32_t m_ruleIndex;
    uint16_t m_ruleId;
    bool m_enable;
    uint32_t m_objectTypeMask;
    int32_t m_priority;
    bool m_trackEnable;
    std::atomic<uint32_t> m_groupCounter;  // the real-time and the other result thread count
    bool m_zoomOff;
    std::string m_name;
    std::string m_class;
    std::string m_type;
    Json::Value m_config;
    unsigned m_channel;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
    std::atomic<uint16_t> m_eventRuleType;
    CValueRefusal m_refusal;
    std::string m_notAnalysed;

private:
    void freeLinkClass();
    LinkClassRecord* m_linkClass;
};

}  // namespace Intelli
}  // namespace Zorvan
