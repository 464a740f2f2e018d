// Deep copies of graph configurations: the target's sub-records are its own, absent ones stay
// absent, and a sub-record created on the way starts with its defaults.
#pragma once

#include "plugins/ids/pipeline/Config.h"

namespace zvpipe {

// Node by node with the node copy (calculator options included, as copies of their own).
void DeepCopyGraphConfig(const GraphConfig& src, GraphConfig* dst);
// A fresh node holding deep copies of the source's records.
GraphConfig_Node CopyNodeFresh(const GraphConfig_Node& src);

}  // namespace zvpipe
