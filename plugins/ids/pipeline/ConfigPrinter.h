// Debug printers of the configuration records: each record back to a JSON value (null when empty).
// The printed form differs from the file in a few keys ("type_", "num_thread", "level_", ...).
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "plugins/ids/pipeline/Config.h"

namespace zvpipe {

nlohmann::json ConfigToJson(const Config& c);
nlohmann::json GraphConfigToJson(const GraphConfig& g);
nlohmann::json NodeToJson(const GraphConfig_Node& n);
nlohmann::json ExecutorConfigToJson(const ExecutorConfig& e);
nlohmann::json OperatorOptionsToJson(const OperatorOptions& o);
nlohmann::json ExtractFrameConfigToJson(const ExtractFrameConfig& e);
nlohmann::json InputStreamHandlerConfigToJson(const InputStreamHandlerConfig& h);
nlohmann::json ZvPipeOptionsToJson(const ZvPipeOptions& o);
nlohmann::json ThreadPoolExecutorOptionsToJson(const ThreadPoolExecutorOptions& t);
nlohmann::json SyncSetOptionsToJson(const SyncSetInputStreamHandlerDefaultOptions& s);
nlohmann::json LogPrefixConfigToJson(const LogPrefixConfig& p);

// Four-blank indent, non-ASCII passed through.
std::string DumpConfigJson(const nlohmann::json& j);

}  // namespace zvpipe
