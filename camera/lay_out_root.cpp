// kv_lay_out_root IMAGE SCENARIO ROOT: lays out a camera root for a run (camera/RootLayout.h).
#include <cstdio>
#include <string>

#include "camera/RootLayout.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IMAGE SCENARIO ROOT\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!kv::camera::layOutRoot(argv[1], argv[2], argv[3], error)) {
        std::fprintf(stderr, "kv_lay_out_root: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
