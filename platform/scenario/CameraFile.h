// What a scenario's "camera.json" says its camera is, put into a camera root: the "detector"
// package of "./alg/ivsCfg/model/detectors/" installed as "./od_ivs_cnn.model" (where the
// detector's model path points) and the "analysis" {width, height, fps} as "./pd/sys_ai_svc_cfg"'s
// one video format. The layout of a root applies it (camera/RootLayout.h), and the stand-in
// platform applies it at the program's start to a root that does not hold it yet: an installed
// root that a scenario was copied into is the camera the scenario describes, as a laid-out one is.
//
// A root that took a camera.json keeps, in "<root>/libsoc/camera/", what it held before
// ("staged/": the two files as staged) and which camera.json it took ("applied.json"): a later
// scenario with another camera.json, or with none, starts from the camera as staged.
#pragma once

#include <json/json.h>

#include <string>

namespace kv::scenario {

// A JSON file of a root or a scenario, outside input whose nesting or size never ends the reader;
// false with the reason (naming the file) when it cannot be read or does not parse.
bool readJsonFile(const std::string& path, Json::Value& out, std::string& error);
// Written whole or not at all (OutputFiles.h), indented.
bool writeJsonFile(const std::string& path, const Json::Value& doc, std::string& error);

// Puts the detector package "<root>/app/alg/ivsCfg/model/detectors/<name>" where the detector's
// model path points ("<root>/app/od_ivs_cnn.model"); false when there is no such package.
bool useDetector(const std::string& root, const std::string& name, std::string& error);
// Replaces "<root>/app/pd/sys_ai_svc_cfg"'s one video format (size and rate of the analysis).
bool setAnalysisFormat(const std::string& root, int width, int height, int fps, std::string& error);

enum class CameraChange {
    None,      // the root holds what the scenario's camera.json says (or both are as staged)
    Applied,   // the scenario's camera.json was put into the root
    Restored,  // the scenario has none: the root is as staged again
};

// Makes the root hold what "<scenario>/camera.json" says. False with the reason (one line per
// problem, each naming the file) when the file is refused or cannot be applied.
bool applyCameraFile(const std::string& scenario, const std::string& root, CameraChange& change,
                     std::string& error);

// What a camera.json says, for a line: "detector \"hog\", analysis 768 x 576 at 10 frames/s".
std::string describeCamera(const Json::Value& camera);

}  // namespace kv::scenario
