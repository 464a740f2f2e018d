#include "app/framework/test/NeighbourDoubles.h"

#include <string>

#include "app/analyser/RecordServices.h"
#include "app/business/linkage/ZvopLinkageMgr.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Version.h"

namespace fwtest {

Neighbours& neighbours() {
    static Neighbours* n = new Neighbours;
    return *n;
}

}  // namespace fwtest

using fwtest::neighbours;

namespace {

using Zorvan::Intelli::IRecordServices;
using Zorvan::Intelli::LanguageTextField;
using Zorvan::Intelli::SnapContext;

// The snapshot database handed to the platform: only what the registry needs of a component.
class FakeSnapDatabase : public Zorvan::AppIntelli::ISnapCallBackPrototype {
public:
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("DataBaseManager", 1, 0, 0, "", __DATE__);
    }
};

// The record services of the traffic lines, which are built elsewhere.
class FakeRecordServices : public IRecordServices {
public:
    void openRecords(int) override {}
    void cleanRecordTasks(int, const SnapContext& context) override {
        neighbours().cleanedRecordContexts.push_back(context);
    }
    void cleanAllRecordTasks(int) override { neighbours().cleanedRecordFlags.push_back(true); }
    void dropGroupRecord(int channel, uint32_t group) override {
        // Called on the task manager's timer thread as well.
        std::lock_guard<std::mutex> lock(neighbours().mutex);
        for (const char* step : {"stop ", "remove ", "erase "})
            neighbours().recordCalls.push_back(step + std::to_string(group) + " on " +
                                               std::to_string(channel));
    }
    Zorvan::AppIntelli::ISnapCallBackPrototype* snapDatabase() override {
        static FakeSnapDatabase* database = new FakeSnapDatabase;
        return database;
    }
    void removeGroupInfo(uint32_t group) override { neighbours().releasedGroups.push_back(group); }
    void insertRecord(const std::string& ruleType, const Json::Value& result) override {
        neighbours().insertedRecords.emplace_back(ruleType, result);
    }
    void clearSplitGroups() override { ++neighbours().droppedServiceTasks; }
    bool isTimelySnapRule(int channel, const std::string& ruleType) override {
        const auto& answer = neighbours().timelySnapRule;
        return answer && answer(channel, ruleType);
    }
    void translateTexts(Json::Value&, const std::vector<LanguageTextField>& fields) override {
        std::string names;
        // Each field as name, then [prefix|suffix] when it adds text, then * for a partial match.
        for (const LanguageTextField& f : fields) {
            names += (names.empty() ? "" : ",") + f.name;
            if (!f.prefix.empty() || !f.suffix.empty())
                names += "[" + f.prefix + "|" + f.suffix + "]";
            if (f.partialMatch) names += "*";
        }
        neighbours().languageFields.push_back(names);
    }
};

// Registered when the test binary loads, as the program registers the real ones before it
// starts. Lives until the process ends: the stand-in platform stops its businesses from an exit
// handler, after the function statics are gone.
const bool registered = [] {
    Zorvan::Intelli::setRecordServices(new FakeRecordServices);
    return true;
}();

}  // namespace

namespace Zorvan {
namespace Intelli {

// The business lines that ask for the camera linkage: a product without it unless a test sets one.
CZvopLinkageMgr* CZvopLinkageMgr::instance() {
    std::lock_guard<std::mutex> lock(neighbours().mutex);
    return neighbours().linkageManager;
}

}  // namespace Intelli
}  // namespace Zorvan
