// The base of the perimeter rules of the normal business line: slave tracking from the product
// definition, the object-type filter of the event documents, patrol-linkage support and the
// e-mail send policy of events.
#pragma once

#include <json/json.h>

#include <string>

#include "app/framework/IntelliRule.h"

namespace Zorvan {
namespace Intelli {

class IIntelliNormalRule : public IIntelliRule {
public:
    IIntelliNormalRule();
    ~IIntelliNormalRule() override;

    bool isSupportTrack() override;
    void reloadObjectTypes(const Json::Value& config) override;
    bool hasObjectTypeFilter() override;

    bool isSupportPatrolLinkage();
    // "NonMotor" becomes "Human"; without an object-type filter the type (and a "Category")
    // become "Unknown".
    void normalizeEventObjectType(Json::Value& object);
    // "custom" when the product lists the event code for several e-mail pictures and the
    // "EmailAttachment" configuration asks for more than one at an interval, else "default".
    static std::string getEmailSendPolicy(const std::string& code);

protected:
    // The patrol-linkage byte of the block (last step of the fill): 1 when supported and the
    // rule's "PatrolLinkage" is enabled with a preset list or an auto-scan index.
    uint8_t patrolLinkageFlag(const Json::Value& config);

    bool m_objectTypeFilter;
    Json::Value m_pdNormal;
    Json::Value m_pdTracker;
    Json::Value m_pdTrackerMulti;
};

}  // namespace Intelli
}  // namespace Zorvan
