// Loading of the business lines that the product definition names: each supported scene selects
// a loader hook; then the "Intelli" component starts and the services the product asks for are
// created.
#pragma once

#include <json/json.h>

#include <functional>
#include <map>
#include <string>

namespace Zorvan {
namespace Intelli {

// Reads and parses a JSON file (comments kept); false when unreadable or invalid.
bool readPdFile2Json(const char* path, Json::Value& value);

// The scene names of a product definition: "VideoAnalyse"."SupportedScene" as it stands, else
// the union of "MultiVideoAnalyse"."VideoAnalyse"[*]."SupportedScene" in byte order.
Json::Value getSupportedSceneList(const Json::Value& productDefinition);

// The fixed map of the ten scene names to their loaders.
std::map<std::string, std::function<void()>> makeSceneLoaderMap();

// Runs the loaders of the scene names in list order (a name without a loader is only logged);
// true when "FaceAnalysis" was among the names loaded.
bool runSceneLoaders(const Json::Value& scenes,
                     const std::map<std::string, std::function<void()>>& loaders);

// The statistics, comparison and warn-event services the product definition asks for (after
// "Intelli" has started).
void createProductServices(const Json::Value& productDefinition, bool faceAnalysis);

// The parking-space line's loading entry: its loader, then the flow statistics library (its
// parking overlay). Run by loadIntelliComponent before "Intelli" starts.
void loadParkingSpaceEntry();

// False only when "Intelli" could not start for lack of a required platform component.
bool loadIntelliComponent();

}  // namespace Intelli
}  // namespace Zorvan
