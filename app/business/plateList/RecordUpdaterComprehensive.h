// The comprehensive updater: moves plates between the black list "TrafficBlackList" and the red
// list "TrafficRedList" in one request.
#pragma once

#include <json/json.h>

#include "app/business/plateList/RecordUpdater.h"

namespace Zorvan {
namespace Intelli {

class CRecordUpdaterV2;

class CRecordUpdaterComprehensive : public Manager::IRecordUpdaterComprehensive {
public:
    // Made on first use; lives as long as the process.
    static CRecordUpdaterComprehensive* instance();

    void destroy() override {}
    Infra::CVersion getVersion() override;

    // Each plate goes into the red list (Action 0) or the black list (Action 1) and out of the
    // other; result {"FailCodes", "FailCount"}, emptied when every element succeeded.
    bool blockAllowRoleSwitch(const Json::Value& recordList, Json::Value& result) override;

private:
    CRecordUpdaterComprehensive();
    ~CRecordUpdaterComprehensive() override = default;

    CRecordUpdaterV2* m_blackList;
    CRecordUpdaterV2* m_redList;
};

}  // namespace Intelli
}  // namespace Zorvan
