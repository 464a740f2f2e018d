// What the framework core and the snapshot framework use of the traffic business lines (the
// event-record manager, the split groups, the snapshot database manager, the language walk),
// the plate lists and the camera linkage. Those subsystems define these.
#pragma once

#include "app/business/plateList/TrafficBlackRedList.h"
#include "app/business/traffic/DataBaseManager.h"
#include "app/business/traffic/RecordManager.h"
#include "app/business/traffic/SplitGroup.h"
#include "app/business/traffic/TrafficDefinitions.h"

namespace Zorvan {
namespace Intelli {

class CZvopLinkageMgr {
public:
    // Null unless the product asks for master/slave linkage.
    static CZvopLinkageMgr* instance();
};

}  // namespace Intelli
}  // namespace Zorvan
