// What the snapshot framework and the framework core ask of the business lines that keep the
// snapshot records (the traffic lines): the video recordings of a channel's snapshot groups, the
// snapshot database, the split groups, the timely snapshots and the translation of the overlay
// texts. Those lines sit above both and register their services here at start-up; until they do
// (a program or a test without them) there is none, and the callers skip what they would ask.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Zorvan {
namespace AppIntelli {
class ISnapCallBackPrototype;
}

namespace Intelli {

struct SnapContext;

// A member whose text is re-translated: its name equals `name` (or contains it with
// `partialMatch`); the translation is put between prefix and suffix.
struct LanguageTextField {
    std::string name;
    std::string prefix;
    std::string suffix;
    bool partialMatch = false;
};

class IRecordServices {
public:
    virtual ~IRecordServices() {}

    // The channel's recordings: made for a business when it is made.
    virtual void openRecords(int channel) = 0;
    // Ends the recording tasks of one business (context), or all of the channel's.
    virtual void cleanRecordTasks(int channel, const SnapContext& context) = 0;
    virtual void cleanAllRecordTasks(int channel) = 0;
    // Stops the recording of a snapshot group, removes its files and forgets it.
    virtual void dropGroupRecord(int channel, uint32_t group) = 0;

    // The snapshot database, which also serves the platform's snapshot results; made on first use.
    virtual AppIntelli::ISnapCallBackPrototype* snapDatabase() = 0;
    virtual void removeGroupInfo(uint32_t group) = 0;
    virtual void insertRecord(const std::string& ruleType, const Json::Value& result) = 0;

    // Forgets the pending split snapshot groups.
    virtual void clearSplitGroups() = 0;
    // True when the rule type's events of the channel are timely parking snapshots.
    virtual bool isTimelySnapRule(int channel, const std::string& ruleType) = 0;
    // Walks the document depth first (members in name order) and re-translates every text member
    // that a field matches (later fields see the new text).
    virtual void translateTexts(Json::Value& document,
                                const std::vector<LanguageTextField>& fields) = 0;
};

// Registers the services (null takes them away); the services live until the process ends.
void setRecordServices(IRecordServices* services);
// The registered services, or null.
IRecordServices* recordServices();

}  // namespace Intelli
}  // namespace Zorvan
