// Requests to a scenario's running program through the request client of scripts/ (scripts/rpc
// over "<root>/scenario/rpc.sock"), as a user of scripts/demo --keep sends them: for the
// scenarios' tests that check what the request services answer about a line's results.
#pragma once

#include <json/json.h>

#include <string>

#include "camera/test/ScenarioRun.h"

namespace kv::e2e {

// The relay's whole answer document to one request (its "result", "params", ...); false with
// the client's message in `error` when no answer came or it was not JSON.
bool scenarioRequest(const ScenarioRun& s, const std::string& service, const std::string& method,
                     const Json::Value& params, Json::Value& answer, std::string& error);

}  // namespace kv::e2e
