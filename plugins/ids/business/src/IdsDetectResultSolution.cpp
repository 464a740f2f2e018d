// The IDS plug-in's solution map: its one solution with the result operator and the event-plugin
// operator. Kept in a file of its own so that test programs with a map of their own can link the
// library without it.
#include <cstdio>

#include "plugins/ids/business/IdsDetectResult.h"
#include "plugins/ids/business/SolutionOperatorMap.h"
#include "plugins/ids/events/EventPluginOperator.h"

std::map<std::string, std::map<std::string, zvpipe::OperatorFunc>> GetSolutionOperatorMap() {
    std::printf("solution compiled at %s %s\n", __DATE__, __TIME__);
    std::printf("solution %s\n", "integration_result_article");
    std::map<std::string, std::map<std::string, zvpipe::OperatorFunc>> map;
    map["integration_result_article"]["integration_result_article"] = GetIdsResultOperatorFunc();
    map["integration_result_article"]["pelk_rejudge"] = GetEventPluginOperatorFunc();
    return map;
}
