// Fixed camera paths ("/mnt/appdata/...", "/libsoc/...", "./pd/...") resolved on this machine.
//
// On a camera the program runs from its application directory and the paths are used as they
// stand. Here every run (the demo, each test) lives in its own root, named by the environment
// variable KESTRAVO_ROOT:
//   - unset or empty: the path is returned unchanged, as on a camera;
//   - absolute: the root is put in front ("/mnt/appdata/x" -> "$ROOT/mnt/appdata/x");
//   - relative: resolved against the program's working directory "$ROOT/app"
//     ("./pd/x" -> "$ROOT/app/pd/x", "../data/ivfDebug" -> "$ROOT/data/ivfDebug");
//     ".." never climbs above the root;
//   - a path already inside the root is returned unchanged, so resolving twice is harmless.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
#include <string>
#include <string_view>

namespace kv {

std::string cameraPath(std::string_view path);

// The root itself ("" when unset): where a scenario or a test keeps its files.
std::string cameraRoot();

}  // namespace kv

extern "C" {
#endif

// C form for the procedural layers: writes the resolved path into out (NUL-terminated) and
// returns out, or returns NULL (out untouched) when cap is too small or an argument is NULL.
char* kv_camera_path(const char* path, char* out, size_t cap);

#ifdef __cplusplus
}
#endif
