// The start-up hooks of the crowd distribution map.
#include "app/business/crowddistrimap/CrowdDistriMapManager.h"
#include "app/framework/FrameworkLog.h"

void initCrowdDistriMapComponentForCGI() {
    APP_INFO("initCrowdDistriMapComponentForCGI\n");
    Zorvan::Intelli::registerCrowdDistriMapFactory();
}
