// The graph configuration file: every graph of the file, its models and its log settings, read
// under one process-wide lock; the file's log settings are applied once per process.
// GetGraphConfig (one graph by name) is declared in ZvPipe.h.
#pragma once

#include <string>

#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/Status.h"

namespace zvpipe {

// Replaces the content of pipelines with the file's records. A file that cannot be read, text that
// is no JSON, a missing key or a value of the wrong type gives an error status naming the file;
// pipelines is then left as it was.
Status GetPipelines(const std::string& proto_file, Config* pipelines);

namespace graph_file_internal {
// Forgets that a file's log settings were applied (a process applies them once).
void ResetLogSettingsApplied();
}  // namespace graph_file_internal

}  // namespace zvpipe
