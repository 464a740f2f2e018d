// How pre-events are told apart from confirmed alarms ("AIPre_" in front of the event code), and
// which linkage actions a pre-event may trigger per channel, event code and event class, from the
// product definition item "Private.AIPreEventLinkageControl" read once at creation. Registered as
// the component "Intelli::AIPreEventManager".
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shared/base/Component.h"

namespace Zorvan {
namespace Intelli {

// The eight linkage flags, in the configuration's order.
enum LinkageFlag {
    linkRecord = 0,   // "RecordEn"
    linkSnapshot,     // "SnapshotEn"
    linkEmail,        // "EmailEn"
    linkAlarm,        // "AlarmEn"
    linkAudio,        // "AudioEn"
    linkLighting,     // "LightingEn"
    linkSendCommand,  // "SendCommandEn"
    linkLog,          // "LogEn"
    linkFlagCount
};
extern const char* const g_linkageFlagNames[linkFlagCount];

// Which linkage actions an event may run, indexed by LinkageFlag.
struct LinkageControl {
    bool values[linkFlagCount];
};

class CAIPreEventManager : public Component::IUnknown {
public:
    static const char* const preEventPrefix;  // "AIPre_"

    // The singleton, created on first use.
    static CAIPreEventManager* instance();

    // A table per channel, read from the product definition.
    explicit CAIPreEventManager(uint32_t channels);
    ~CAIPreEventManager() override;

    void destroy() override;
    Infra::CVersion getVersion() override;
    // The name without its first six characters (the "AIPre_" prefix); false for a name that is
    // no pre-event name or is only the prefix.
    virtual bool getOriginalCode(const std::string& name, std::string& out);
    virtual bool makePreEventCode(const std::string& name, std::string& out);
    // True when "AIPre_" occurs anywhere in the name.
    virtual bool isPreEventCode(const std::string& name);

    // The flags of (channel, name without prefix, event's "Class"); false when none are
    // configured.
    bool getLightControl(int channel, const std::string& name, const Json::Value* event,
                         LinkageControl& out);

    // Fills the tables from the item's JSON value (an array per channel).
    void loadLinkageControl(const Json::Value& config);

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual CAIPreEventManager* create() = 0;
        static const char* iid() { return "Intelli::AIPreEventManager"; }
    };

private:
    typedef std::map<std::pair<std::string, std::string>, LinkageControl> Table;

    uint32_t m_channels;
    std::vector<Table> m_linkageControl;
};

}  // namespace Intelli
}  // namespace Zorvan

// Registers the manager's factory under "Intelli::AIPreEventManager" (once per process).
void registerAIPreEventManager();
// The start-up's hook for the manager: the same registration.
void initAIPreEventManagerComponentLibrary();
