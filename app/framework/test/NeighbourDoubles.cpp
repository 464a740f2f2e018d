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

CRecordManager* CRecordManager::getInstance(int) {
    static CRecordManager manager;
    return &manager;
}

void CRecordManager::cleanRecordTask(const SnapContext& context) {
    neighbours().cleanedRecordContexts.push_back(context);
}

void CRecordManager::cleanRecordTask(bool all) {
    neighbours().cleanedRecordFlags.push_back(all);
}

void CRecordManager::stopRecord(uint32_t group) {
    neighbours().recordCalls.push_back("stop " + std::to_string(group));
}

bool CRecordManager::removeRecodeFile(uint32_t group) {
    neighbours().recordCalls.push_back("remove " + std::to_string(group));
    return true;
}

void CRecordManager::eraseRecordTask(uint32_t group) {
    neighbours().recordCalls.push_back("erase " + std::to_string(group));
}

CSplitGroup* CSplitGroup::instance() {
    static CSplitGroup group;
    return &group;
}

void CSplitGroup::dropServiceTasks() {
    ++neighbours().droppedServiceTasks;
}

namespace {
class CFakeDataBaseManager : public CDataBaseManager {
public:
    void destroy() override {}
    Infra::CVersion getVersion() override {
        return Infra::CVersion("DataBaseManager", 1, 0, 0, "", __DATE__);
    }
};
}  // namespace

CDataBaseManager* CDataBaseManager::instance() {
    static CFakeDataBaseManager manager;
    ++neighbours().dataBaseManagerCalls;
    return &manager;
}

bool CDataBaseManager::releaseGroup(uint32_t group) {
    neighbours().releasedGroups.push_back(group);
    return true;
}

void onInsertRecordDataBase(CDataBaseManager*, const std::string& ruleType,
                            const Json::Value& result) {
    neighbours().insertedRecords.emplace_back(ruleType, result);
}

bool replaceLanguageTexts(Json::Value&, const std::vector<LanguageTextField>& fields) {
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
