// The program's entry on the camera platform.
#include <cstdio>

#include "app/analyser/TaskMgr.h"
#include "app/business/linkage/ZvopLinkageMgr.h"
#include "app/business/plateList/TrafficBlackRedList.h"
#include "app/business/traffic/TrafficRecordServices.h"
#include "app/framework/IntelliManager.h"
#include "app/main/StartUp.h"

namespace {

// The snapshot task manager is built while the program loads, as on the camera: its timer brings
// up the foundation library's timer thread, and the thread manager's version line, before the
// entry runs. Only the program does this; the test programs keep their first use.
Zorvan::Intelli::CTaskMgr* const g_snapTaskMgr = Zorvan::Intelli::CTaskMgr::instance();

// The business lines' services that the snapshot framework and the framework core below them
// reach through the interfaces they declare: the traffic lines' record services, and the camera
// linkage and the plate lists that the manager makes when it starts.
void registerLineServices() {
    using namespace Zorvan::Intelli;
    registerTrafficRecordServices();
    addManagerStartHook([] { CZvopLinkageMgr::instance(); });
    addManagerStartHook([] { CTrafficBlackRedList::instance(); });
}

}  // namespace

int main() {
    // The log (standard output) and the error stream often share one file: whole lines, so that
    // neither cuts into the other's lines where a full buffer happens to end.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    registerLineServices();
    // The sequence returns only when the start failed (the analysis core or a platform component
    // the program needs): the process says so with its status, as the log's error line does,
    // instead of the 0 of a clean run.
    Zorvan::Intelli::runStartUp();
    return 1;
}
