// Running one event plugin as the operator does: created by class name with a document, one
// frame of grey boxes through Process into a one-rule result matrix, and Destroy.
#pragma once

#include <memory>
#include <string>

#include "plugins/ids/events/test/plugins/RejudgeTest.h"

namespace rjtest {

struct PluginRun {
    std::unique_ptr<EventPlugin> plugin;
    std::unique_ptr<TbaRecord> rec;
    int32_t created = -99;
    std::string create_stdout;  // what Create printed

    PluginRun(const std::string& cls, const nlohmann::json& content, ZVIVS_SDK_Utils_MemHndl hMem,
              const std::string& model_dir = modelDir());
    ~PluginRun();
    // One frame; the matrix comes back in out (1 row). Attributes the plugin attached are freed
    // by the caller through freeAttrs.
    int32_t run(const std::vector<GreyBox>& boxes, const std::vector<int>& types,
                EventPluginOutput& out, int rule_count = 1);
    // One frame with the debug record asking for the parameters to be shown (param_e 3), into a
    // fresh one-row matrix of a column a detection; what Process printed comes back in `shown`.
    // The frame, detections and rules stay the caller's so that it can run them again.
    int32_t runShowing(const Frame& f, const Detections& d, const Rules& r, EventPluginOutput& out,
                       std::string& shown);
};

void freeAttrs(EventPluginOutput& out);

// The verdict attribute's nested object of a result: (type, sub type, conf), or false without one.
bool verdictOf(const EventPluginResult& r, int32_t* type, int32_t* sub_type, int32_t* conf);

}  // namespace rjtest
