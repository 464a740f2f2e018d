// What the framework core and the snapshot framework use of the traffic business lines, the
// event-record manager, the plate lists and the camera linkage (its own header). Those
// subsystems define these.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/analyser/IntelliSnap.h"
#include "app/business/linkage/ZvopLinkageMgr.h"
#include "platform/components/PlatformInterfaces.h"

namespace Zorvan {
namespace Intelli {

class CRecordManager {
public:
    static CRecordManager* getInstance(int channel);
    void cleanRecordTask(const SnapContext& context);
    // true: every record task; false: the tasks marked for ending.
    void cleanRecordTask(bool all);
    // The recording of an event group: stop it, remove its file, forget it.
    void stopRecord(uint32_t group);
    bool removeRecodeFile(uint32_t group);
    void eraseRecordTask(uint32_t group);
};

class CSplitGroup {
public:
    static CSplitGroup* instance();
    void dropServiceTasks();
};

// The snapshot-callback database offered to the platform as "ISnapCallBackPrototype".
class CDataBaseManager : public AppIntelli::ISnapCallBackPrototype {
public:
    static CDataBaseManager* instance();
    // Forgets a pending snapshot group; true.
    bool releaseGroup(uint32_t group);
};

// A member of a configuration whose text is translated: its name equals `name` (or contains it
// with `partialMatch`); the translation is put between prefix and suffix.
struct LanguageTextField {
    std::string name;
    std::string prefix;
    std::string suffix;
    bool partialMatch;
};

// Translates the selected members of value into the current language, recursively; true.
bool replaceLanguageTexts(Json::Value& value, const std::vector<LanguageTextField>& fields);

// Stores the event-record entry that the record service reported for a rule type.
void onInsertRecordDataBase(CDataBaseManager* manager, const std::string& ruleType,
                            const Json::Value& result);

class CTrafficBlackRedList {
public:
    // Null unless the product supports traffic lists.
    static CTrafficBlackRedList* instance();
};

}  // namespace Intelli
}  // namespace Zorvan
