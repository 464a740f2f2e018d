// What the framework core uses of the traffic business lines, the event-record manager, the plate
// lists and the camera linkage. Those subsystems define these.
#pragma once

#include "app/analyser/IntelliSnap.h"
#include "platform/components/PlatformInterfaces.h"

namespace Zorvan {
namespace Intelli {

class CRecordManager {
public:
    static CRecordManager* getInstance(int channel);
    void cleanRecordTask(const SnapContext& context);
    // true: every record task; false: the tasks marked for ending.
    void cleanRecordTask(bool all);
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
};

class CTrafficBlackRedList {
public:
    // Null unless the product supports traffic lists.
    static CTrafficBlackRedList* instance();
};

class CZvopLinkageMgr {
public:
    // Null unless the product asks for master/slave linkage.
    static CZvopLinkageMgr* instance();
};

}  // namespace Intelli
}  // namespace Zorvan
