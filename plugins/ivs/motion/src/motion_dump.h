// Raw picture dumps of the motion libraries. Paths are camera paths; directories are made for the
// owner only, and neither a directory nor a file that is a symbolic link is followed.
#ifndef KV_IVS_MOTION_SRC_MOTION_DUMP_H
#define KV_IVS_MOTION_SRC_MOTION_DUMP_H

#include <cstdint>

namespace kvmotion {

// 0 when the directory exists (made here when missing) and is a real directory; -1 otherwise.
int dumpMakeDir(const char* path);

// Writes height rows of width bytes (rows `stride` apart) to the file; -1 for a picture without
// data or a file that cannot be opened ("cannot open bin file").
int dumpGrey(const char* path, const void* data, int32_t width, int32_t height, int32_t stride);

}  // namespace kvmotion

#endif
