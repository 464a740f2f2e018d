// Multi-camera expansion: rewrites a graph written for one camera into the configuration that
// runs, with operator instances per camera or camera group and distribution and merge nodes
// around them. A pure function of records: the source is not changed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/Status.h"

namespace zvpipe {

// Values from the host's expand file that override the graph's.
struct CustomParam {
    int32_t max_camera_count = 0;
    int32_t async_depth = 0;
    std::map<std::string, int32_t> op_instance_cnt;
};

// Fills dest (empty on entry) from src; on failure dest is incomplete and must be discarded.
Status ExpandCalculatorNode(const GraphConfig& src, const CustomParam& custom, GraphConfig* dest);

namespace expansion {
Status AdjustOrigin(GraphConfig& config, const CustomParam& custom);
Status GetAssignCameraId(int32_t camera_cnt, const GraphConfig_Node& node,
                         std::vector<std::vector<int32_t>>* groups);
Status MergeOperatorNodeOutPutStream(GraphConfig& config);
Status CheckCustomizeOpNode(const GraphConfig_Node* node);
}  // namespace expansion

// Rewrites the alias spellings of option extensions in a graph file text; returns 0.
int ReplaceStringUtil(std::string& text);

}  // namespace zvpipe
