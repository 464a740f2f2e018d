#include "app/framework/test/NeighbourDoubles.h"

#include <string>

#include "app/framework/RecordServices.h"

namespace fwtest {

Neighbours& neighbours() {
    static Neighbours* n = new Neighbours;
    return *n;
}

}  // namespace fwtest

using fwtest::neighbours;

namespace Zorvan {
namespace Intelli {

// ---- record services, plate lists, linkage ----
// Every member of the record manager, the split groups and the database manager is served here,
// so that no object of the real classes is linked beside them.

CRecordManager* CRecordManager::getInstance(int) {
    // Lives until the process ends, as the real one does: the stand-in platform stops its
    // businesses from an exit handler, after the function statics are gone.
    static CRecordManager* manager = new CRecordManager(0);
    return manager;
}

CRecordManager::CRecordManager(int channel) : m_channel(channel) {}
CRecordManager::~CRecordManager() {}

bool CRecordManager::updateRecordCfg(uint32_t group, const SnapTaskPtr&, const RecordParam&) {
    neighbours().recordCalls.push_back("start " + std::to_string(group));
    return true;
}

bool CRecordManager::uploadRecord(const Json::Value&) {
    return true;
}

void CRecordManager::cleanRecordTask(const SnapContext& context) {
    neighbours().cleanedRecordContexts.push_back(context);
}

void CRecordManager::cleanRecordTask(bool all) {
    neighbours().cleanedRecordFlags.push_back(all);
}

void CRecordManager::stopGroupRecord(uint32_t group) {
    neighbours().recordCalls.push_back("stop " + std::to_string(group));
}

bool CRecordManager::removeRecodeFile(uint32_t group) {
    neighbours().recordCalls.push_back("remove " + std::to_string(group));
    return true;
}

bool CRecordManager::removeRecodeFile(const std::string& directory) {
    neighbours().recordCalls.push_back("remove " + directory);
    return true;
}

void CRecordManager::eraseRecordTask(uint32_t group) {
    neighbours().recordCalls.push_back("erase " + std::to_string(group));
}

void CRecordManager::stopAllRecord() {
    neighbours().recordCalls.push_back("stop all");
}

bool CRecordManager::isRecording(uint32_t) {
    return false;
}

bool CRecordManager::isCompleteRecord(uint32_t) {
    return false;
}

void CRecordManager::setCompleteTask(uint32_t) {}
void CRecordManager::endRecord(const Json::Value&) {}

size_t CRecordManager::taskCount() {
    return 0;
}

CSplitGroup* CSplitGroup::instance() {
    static CSplitGroup group;
    return &group;
}

CSplitGroup::CSplitGroup() : m_timer("SplitGroupTimer") {}
CSplitGroup::~CSplitGroup() {}
void CSplitGroup::updateTimer(size_t) {}

void CSplitGroup::clear() {
    ++neighbours().droppedServiceTasks;
}

void CSplitGroup::addTask(int32_t, const SnapTaskPtr&) {}
void CSplitGroup::onTimer(unsigned long) {}
void CSplitGroup::expire(uint64_t) {}

size_t CSplitGroup::groupCount() {
    return 0;
}

size_t CSplitGroup::taskCount(int32_t) {
    return 0;
}

CDataBaseManager::CDataBaseManager() : m_convertTimeoutMs(0) {}
CDataBaseManager::~CDataBaseManager() {}
void CDataBaseManager::destroy() {}

Infra::CVersion CDataBaseManager::getVersion() {
    return Infra::CVersion("DataBaseManager", 1, 0, 0, "", __DATE__);
}

bool CDataBaseManager::isReady() {
    return true;
}

int CDataBaseManager::reservedOperation() {
    return 0;
}

CDataBaseManager* CDataBaseManager::instance() {
    static CDataBaseManager manager;
    ++neighbours().dataBaseManagerCalls;
    return &manager;
}

bool CDataBaseManager::setGroupInfo(uint32_t, const Json::Value&, const std::string&) {
    return true;
}

void CDataBaseManager::getGroupInfo(uint32_t, Json::Value&) {}

bool CDataBaseManager::removeGroupInfo(uint32_t group) {
    neighbours().releasedGroups.push_back(group);
    return true;
}

void CDataBaseManager::onDatabaseCreate(const std::string&) {}
void CDataBaseManager::dbFind(const std::string&, const std::string&, const Json::Value&,
                              Json::Value&) {}

bool CDataBaseManager::onInsertDataBase(const std::string&, const Json::Value&) {
    return true;
}

bool CDataBaseManager::onInsertRecordDataBase(const std::string& ruleType,
                                              const Json::Value& result) {
    neighbours().insertedRecords.emplace_back(ruleType, result);
    return true;
}

bool CDataBaseManager::convertToSpecify(unsigned, const std::string&, const std::string&) {
    return true;
}

size_t CDataBaseManager::groupCount() {
    return 0;
}

bool translateJsonTexts(Json::Value&, const std::vector<LanguageTextField>& fields) {
    std::string names;
    for (const LanguageTextField& f : fields) names += (names.empty() ? "" : ",") + f.name;
    neighbours().languageFields.push_back(names);
    return true;
}

CTrafficBlackRedList* CTrafficBlackRedList::instance() {
    ++neighbours().blackRedListCalls;
    return nullptr;
}

CZvopLinkageMgr* CZvopLinkageMgr::instance() {
    ++neighbours().linkageCalls;
    return nullptr;
}

}  // namespace Intelli
}  // namespace Zorvan
