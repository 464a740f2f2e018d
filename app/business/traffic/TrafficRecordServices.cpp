#include "app/business/traffic/TrafficRecordServices.h"

#include "app/analyser/RecordServices.h"
#include "app/business/overlay/TrafficDefinitions.h"
#include "app/business/traffic/DataBaseManager.h"
#include "app/business/traffic/RecordManager.h"
#include "app/business/traffic/SplitGroup.h"
#include "app/business/traffic/TimelySnap.h"

namespace Zorvan {
namespace Intelli {

namespace {

class CTrafficRecordServices : public IRecordServices {
public:
    void openRecords(int channel) override { CRecordManager::getInstance(channel); }

    void cleanRecordTasks(int channel, const SnapContext& context) override {
        if (CRecordManager* records = CRecordManager::getInstance(channel))
            records->cleanRecordTask(context);
    }

    void cleanAllRecordTasks(int channel) override {
        if (CRecordManager* records = CRecordManager::getInstance(channel))
            records->cleanRecordTask(true);
    }

    void dropGroupRecord(int channel, uint32_t group) override {
        CRecordManager* records = CRecordManager::getInstance(channel);
        if (records == nullptr) return;
        records->stopGroupRecord(group);
        records->removeRecodeFile(group);
        records->eraseRecordTask(group);
    }

    AppIntelli::ISnapCallBackPrototype* snapDatabase() override {
        return CDataBaseManager::instance();
    }

    void removeGroupInfo(uint32_t group) override {
        if (CDataBaseManager* db = CDataBaseManager::instance()) db->removeGroupInfo(group);
    }

    void insertRecord(const std::string& ruleType, const Json::Value& result) override {
        if (CDataBaseManager* db = CDataBaseManager::instance())
            db->onInsertRecordDataBase(ruleType, result);
    }

    void clearSplitGroups() override { CSplitGroup::instance()->clear(); }

    bool isTimelySnapRule(int channel, const std::string& ruleType) override {
        CTimelySnap* timely = CTimelySnap::instance();
        return timely != nullptr && timely->isTimelySnapRule(channel, ruleType);
    }

    void translateTexts(Json::Value& document,
                        const std::vector<LanguageTextField>& fields) override {
        translateJsonTexts(document, fields);
    }
};

}  // namespace

void registerTrafficRecordServices() {
    // Never destroyed: the platform's threads may still ask for them while the process exits.
    static CTrafficRecordServices* services = new CTrafficRecordServices;
    setRecordServices(services);
}

}  // namespace Intelli
}  // namespace Zorvan
