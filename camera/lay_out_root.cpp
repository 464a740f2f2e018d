// kv_lay_out_root IMAGE SCENARIO ROOT: lays out a camera root for a run (camera/RootLayout.h).
// kv_lay_out_root --clock-start ROOT: prints the laid-out scenario's clock start (seconds since
// the epoch; nothing when it leaves the clock alone).
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "camera/RootLayout.h"

namespace {

// One line per problem, each saying which tool it comes from.
void say(const std::string& error) {
    std::istringstream lines(error);
    for (std::string line; std::getline(lines, line);)
        std::fprintf(stderr, "kv_lay_out_root: %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (argc == 3 && std::string(argv[1]) == "--clock-start") {
        int64_t seconds = 0;
        if (!kv::camera::clockStart(argv[2], seconds, error)) {
            say(error);
            return 1;
        }
        if (seconds != 0) std::printf("%lld\n", static_cast<long long>(seconds));
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IMAGE SCENARIO ROOT | --clock-start ROOT\n", argv[0]);
        return 2;
    }
    std::vector<std::string> notes;
    const bool laidOut = kv::camera::layOutRoot(argv[1], argv[2], argv[3], error, notes);
    for (const std::string& note : notes) say(note);
    if (!laidOut) {
        say(error);
        return 1;
    }
    return 0;
}
