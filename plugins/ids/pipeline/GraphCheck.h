// Checks of a graph configuration before it is built, and the fitting of operator batch sizes to
// the graph's asynchronous depth.
#pragma once

#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/Status.h"

namespace zvpipe {

// The first problem found, naming the node; may add empty camera id sets, changes nothing else.
Status CheckGraphConfig(GraphConfig& config);
// Clamps min_frame_size to async_depth and raises frame_size to it; always OK.
Status AdjustFrameSize(GraphConfig& config);

}  // namespace zvpipe
