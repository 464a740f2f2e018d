// The finder of a record list: one open search per list, shared by every requester of the list.
#include <climits>

#include "app/analyser/FrameworkLog.h"
#include "app/business/plateList/RecordFileLayout.h"
#include "app/business/plateList/RecordUpdaterInternal.h"
#include "app/business/plateList/RecordUpdaterV2.h"
#include "app/config/JsonAccess.h"
#include "app/database/CompatDataBase.h"

namespace Zorvan {
namespace Intelli {

using namespace Manager;
using RecordDetail::styled;

namespace {

// Rows asked for at once; the query reads at most this many in one call.
int rowCount(uint32_t count) {
    return count > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

}  // namespace

void CRecordUpdaterV2::readRows(uint32_t count, uint32_t& found, Json::Value& records) {
    Json::Value rows(Json::arrayValue);
    if (count == 0 || !m_query->getNext(rows, rowCount(count))) return;
    for (Json::Value& row : rows) CRecordFileLayout::decodeAuthority(row);
    found = rows.size();
    records = rows;
}

bool CRecordUpdaterV2::startFind(const Json::Value& condition) {
    auto helper = getDatabaseHelper();
    if (!helper) {
        Infra::setLastError(managerErrorUpdaterDataBaseNotExist);
        return false;
    }
    if (importing()) {
        Infra::setLastError(managerErrorFileImporting);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_finderMutex);
    APP_LOG(4, "CRecordFinder::startFind, condition:%s\n", styled(condition).c_str());
    Json::Value query = condition;
    const Json::Value& vague = jsonMember(condition, "PlateNumberVague");
    if (vague.isString()) {
        // Rows whose plate contains the text; the other members do not take part.
        query = Json::Value(Json::objectValue);
        query["PlateNumber"].append("==");
        query["PlateNumber"].append("*" + vague.asString() + "*");
    }
    Component::TComPtr<Database::IQueryHelper> made;
    bool ok = helper->query(query, made) && made;
    m_query = made;
    return ok;
}

bool CRecordUpdaterV2::doFind(uint32_t count, uint32_t& found, Json::Value& records) {
    found = 0;
    records = Json::Value(Json::arrayValue);
    std::lock_guard<std::mutex> lock(m_finderMutex);
    if (!m_query) {
        APP_LOG(3, "CRecordFinder::doFind m_query=NULL\n");
        return false;
    }
    if (importing()) {
        Infra::setLastError(managerErrorFileImporting);
        APP_LOG(3, "CRecordFinder::doFind state is started\n");
        return false;
    }
    readRows(count, found, records);
    return true;
}

bool CRecordUpdaterV2::doSeekFind(uint32_t offset, uint32_t count, uint32_t& found,
                                  Json::Value& records) {
    found = 0;
    bool ok = true;
    if (importing()) {
        Infra::setLastError(managerErrorFileImporting);
        ok = false;
    }
    std::lock_guard<std::mutex> lock(m_finderMutex);
    if (!m_query) {
        APP_LOG(3, "CRecordFinder::doSeekFind m_query=NULL\n");
        return false;
    }
    Json::Value options(Json::objectValue);
    options["offset"] = offset;
    if (!m_query->setQueryResultOptions(options)) {
        APP_LOG(3, "CRecordFinder::doSeekFind m_query setQueryResultOptions fail !\n");
        return false;
    }
    readRows(count, found, records);
    return ok;
}

bool CRecordUpdaterV2::getQuerySize(uint64_t& count) {
    count = 0;
    if (importing()) {
        Infra::setLastError(managerErrorFileImporting);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_finderMutex);
    if (!m_query) {
        APP_LOG(3, "CRecordFinder::getQuerySize m_query=NULL\n");
        return false;
    }
    if (!m_query->getCount(count)) {
        APP_LOG(3, "CRecordFinder::getQuerySize m_query size fail !\n");
        return false;
    }
    return true;
}

bool CRecordUpdaterV2::stopFind() {
    // The search stays until the next start; the list lets go of its helper, which the next
    // use makes again.
    getDatabaseHelper();
    releaseDatabaseHelper();
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
