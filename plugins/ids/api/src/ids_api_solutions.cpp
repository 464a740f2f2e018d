// The IDS plug-in's solution map: its one solution with the result operator and the event-plugin
// operator, the two libraries above the host that the plug-in assembles.
#include <cstdio>

#include "plugins/ids/api/zvivs_ids_api.h"
#include "plugins/ids/business/IdsDetectResult.h"
#include "plugins/ids/events/EventPluginOperator.h"

namespace ids_api {

SolutionOperators IdsSolutionOperators() {
    std::printf("solution compiled at %s %s\n", __DATE__, __TIME__);
    std::printf("solution %s\n", "integration_result_article");
    SolutionOperators map;
    map["integration_result_article"]["integration_result_article"] = GetIdsResultOperatorFunc();
    map["integration_result_article"]["pelk_rejudge"] = GetEventPluginOperatorFunc();
    return map;
}

}  // namespace ids_api
