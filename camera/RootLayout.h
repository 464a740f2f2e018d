// Lays out a camera root for one run of the simulated camera, the same way for scripts/demo
// (through the kv_lay_out_root tool) and for the end-to-end tests (CameraRun):
//
// 1. the staged camera-root image is copied into the root;
// 2. the scenario folder goes to "<root>/scenario" (without an "out/" left from an earlier run);
// 3. the scenario's "camera/" folder, when it has one, is laid over the root: each of its files
//    replaces or adds the file of the same path (a platform AI configuration with the line's
//    plug-in, resource costs, a plug-in's configuration file, a behaviour scene file);
// 4. the items of the scenario's "platform.json" "productDefinition" (what the platform's
//    product-definition service serves) replace the top-level items of the same name in the
//    root's "./pd/ProductDefinition", the file the program reads the product's offer from, so that
//    both say the same;
// 5. the scenario's "camera.json", when it has one, is applied: its "detector" package of
//    "./alg/ivsCfg/model/detectors/" is installed as "./od_ivs_cnn.model" and its "analysis"
//    {width, height, fps} becomes "./pd/sys_ai_svc_cfg"'s one video format
//    (platform/scenario/CameraFile.h, which the stand-in platform also applies at the program's
//    start to a root that does not hold it yet).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::camera {

// False with a reason in `error` when a file cannot be read, parsed or written; the root is then
// incomplete and not to be run. A symbolic link that leads to nothing (its target gone) is left
// out and the rest laid out: `notes` gets a line that names it.
bool layOutRoot(const std::string& image, const std::string& scenario, const std::string& root,
                std::string& error, std::vector<std::string>& notes);

// The camera's clock of a laid-out scenario: "clock"."start" of "<root>/scenario/platform.json",
// "HH:MM:SS" (today) or "YYYY-MM-DD HH:MM:SS", the machine's local time, as seconds since the
// epoch; 0 when the scenario leaves the clock alone (or its platform.json does not parse: the
// platform refuses it and the run fails there). The launchers then start the program with the
// clock stand-in "<root>/libsoc/libkv_clock_standin.so" loaded ahead of the C library
// (LD_PRELOAD) and KESTRAVO_CLOCK_START set to those seconds: its wall clock starts there and runs
// at the real pace. False (with the reason) for a start that names no moment.
bool clockStart(const std::string& root, int64_t& seconds, std::string& error);

}  // namespace kv::camera
