// Stand-ins of the platform components around the record service: the file-find service
// ("IFileFind"), the record container converter ("FileToFile") and the PTZ manager of the
// intelligent applications ("IPtzIntelliAppMgr"). What they do is recorded in "platform.jsonl";
// the scenario's "fileToFile" and "ptz" members make them fail on request (README.md).
#pragma once

#include <json/json.h>

#include <string>

namespace kv {
namespace platform {

// Registers each of them unless the scenario lists it as missing (once per process).
void registerStandInRecordNeighbours(const Json::Value& scenario);

// Calls the find handler attached for the scene, as the platform's file search does; false when
// no handler serves the scene. The request relay reaches it as service "fileFind" with the
// methods "FindFile", "FindNextFile", "GetCount" and "SetOptions" and the scene in "Scene".
bool callStandInFileFind(const std::string& scene, const std::string& method,
                         const Json::Value& request, Json::Value& reply);

}  // namespace platform
}  // namespace kv
