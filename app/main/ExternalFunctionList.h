// The business-line hooks: optional functions that the common core calls at fixed places of the
// start-up, the loading of the business lines and the stop paths. Each has a weak default in
// ExternalFunctionList.cpp that logs one error line naming the hook; a business line built into
// the program defines the hook itself and its definition replaces the default at link time.
//
// Linking: a strong definition only replaces the default when its object file is part of the
// link, so libraries that define hooks are linked whole into the program; their CMake file adds
// them with set_property(GLOBAL APPEND PROPERTY KV_HOOK_LIBRARIES kv_<name>).
#pragma once

// One entry a line, as the list grows.
// clang-format off
#define KV_HOOK_LIST(X)                            \
    X(initZV3ComponentLibrary)                     \
    X(loadTraffic)                                 \
    X(loadElecPolice)                              \
    X(loadTrafficIllegal)                          \
    X(loadTrafficThrow)                            \
    X(loadRoadEvent)                               \
    X(loadHighWay)                                 \
    X(loadTrafficDefaultConfig)                    \
    X(loadNormal)                                  \
    X(loadNormalDefaultConfig)                     \
    X(loadFaceDetection)                           \
    X(loadFaceDetectionDefaultConfig)              \
    X(loadObjectDetect)                            \
    X(loadObjectDetectDefaultConfig)               \
    X(loadBreakRuleBuilding)                       \
    X(loadShopTruckDetect)                         \
    X(loadForeignDetection)                        \
    X(loadSmokeDetect)                             \
    X(loadSmokeFire)                               \
    X(loadOperateMonitor)                          \
    X(loadFaceAnalysis)                            \
    X(loadMonitorDefaultConfig)                    \
    X(loadCrowdDistriMap)                          \
    X(loadVehiclesDistribution)                    \
    X(loadPowerDetection)                          \
    X(loadTrafficFacility)                         \
    X(loadParkingSpace)                            \
    X(loadZVOPDefaultConfig)                       \
    X(loadNumberStat)                              \
    X(loadGZVOPDefaultConfig)                      \
    X(stopIntelliApp)                              \
    X(initFlowStatForJunctionCompontentLibrary)    \
    X(initFaceFlowStatComponentLibrary)            \
    X(initObjectFlowStatComponentLibrary)          \
    X(initIntelliBusinessStoreLibrary)             \
    X(initCObjectCompareServerJsonFactory)         \
    X(initCrowdDistriMapComponentForCGI)           \
    X(initVehiclesDistriComponentLibrary)          \
    X(initVideoStatisticsServiceComponentLibrary)  \
    X(initVideoStatServerComponentLibrary)         \
    X(initCWorkSuitCompareServerFactory)           \
    X(initFlowStatComponentLibrary)                \
    X(initCRecordUpdaterFactoryV2)                 \
    X(loadNormalAov)                               \
    X(loadWaterMonitor)                            \
    X(loadWaterDefaultConfig)                      \
    X(loadWarnEventNotifier)                       \
    X(initAIPreEventManagerComponentLibrary)       \
    X(loadRoadDamage)                              \
    X(loadObjectMonitor)                           \
    X(initTrafficParkingICPComponentLibrary)       \
    X(loadSmartMotion)
// clang-format on

#define KV_DECLARE_HOOK(name) void name();
KV_HOOK_LIST(KV_DECLARE_HOOK)
#undef KV_DECLARE_HOOK

// The two hooks with a result (0 by default).
int sysInitHandle();
int sysUninitHandle();

// The stop paths end the warn-event notifier's threads with it before the platform and the
// program's statics go; the default (no notifier linked) does nothing.
void stopWarnEventNotifier();

namespace Zorvan {
namespace Intelli {
// The error line of a default hook; exposed for the hooks' own tests.
void logMissingHook(const char* name);
}  // namespace Intelli
}  // namespace Zorvan
