// The start-up hooks of the crowd distribution map.
#include "app/analyser/FrameworkLog.h"
#include "app/business/crowddistrimap/CrowdDistriMapManager.h"

void initCrowdDistriMapComponentForCGI() {
    APP_INFO("initCrowdDistriMapComponentForCGI\n");
    Zorvan::Intelli::registerCrowdDistriMapFactory();
}
