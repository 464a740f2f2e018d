/*
 * Switches plates between the two plate lists by an insert into one and a removal from the other,
 * both done by the lists' own updaters. The single object holds both updaters from its
 * construction on. A request is checked as a whole before its first element changes a list.
 */
#include "app/business/plateList/RecordUpdaterComprehensive.h"

#include <mutex>

#include "app/business/plateList/RecordUpdaterV2.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

using namespace Manager;

CRecordUpdaterComprehensive* CRecordUpdaterComprehensive::instance() {
    // Never destroyed: request threads may call it until the process ends.
    static CRecordUpdaterComprehensive* made = new CRecordUpdaterComprehensive;
    return made;
}

CRecordUpdaterComprehensive::CRecordUpdaterComprehensive()
    : m_blackList(CRecordUpdaterV2::getInstance("TrafficBlackList")),
      m_redList(CRecordUpdaterV2::getInstance("TrafficRedList")) {}

Infra::CVersion CRecordUpdaterComprehensive::getVersion() {
    return Infra::CVersion("Intelli::RecordUpdaterComprehensive", 1, 0, 0, "", __DATE__);
}

bool CRecordUpdaterComprehensive::blockAllowRoleSwitch(const Json::Value& recordList,
                                                       Json::Value& result) {
    auto refuse = [&result](int code) {
        // The whole request is refused with one code, however many elements it has: {"FailCodes":
        // [code], "FailCount": 1}.
        Infra::setLastError(code);
        result = Json::Value(Json::objectValue);
        result["FailCodes"].append(code);
        result["FailCount"] = 1;
        return false;
    };
    bool valid = recordList.isArray();
    // Checked ahead of the writes, so that a malformed third element cannot leave the first two
    // already moved.
    for (const Json::Value& e : recordList) {
        const Json::Value& action = jsonMember(e, "Action");
        valid = valid && jsonMember(e, "PlateNumber").isString() && action.isUInt() &&
                action.asUInt() <= 1;
    }
    if (!valid) return refuse(managerErrorRecordsForm);
    if (m_blackList == nullptr || m_redList == nullptr)
        return refuse(managerErrorUpdaterDataBaseNotExist);

    result = Json::Value(Json::objectValue);
    result["FailCodes"] = Json::Value(Json::arrayValue);
    uint32_t failed = 0;
    for (const Json::Value& e : recordList) {
        const bool allow = e["Action"].asUInt() == 0;
        CRecordUpdaterV2* target = allow ? m_redList : m_blackList;
        CRecordUpdaterV2* source = allow ? m_blackList : m_redList;
        Json::Value records(Json::arrayValue);
        records[0]["PlateNumber"] = e["PlateNumber"];
        Json::Value inserted;
        Json::Value condition(Json::objectValue);
        condition["PlateNumber"] = e["PlateNumber"];
        // The insert comes first and && stops at its failure: a plate already on the target list
        // is refused there as a duplicate and stays on its source list. import2 takes a batch,
        // hence the array of one, and fills in the BeginTime and CancelTime that the request does
        // not carry.
        const bool ok = target->import2(records, inserted) && source->removeByCondition(condition);
        const int code = ok ? 0 : Infra::getLastError();
        if (!ok) ++failed;
        result["FailCodes"].append(code);
    }
    result["FailCount"] = failed;
    if (failed != 0) return false;
    result = Json::Value();
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
