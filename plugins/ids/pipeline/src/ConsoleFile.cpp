/*
 * Turns a file word into a path through cameraPath, refusing absolute words and those with a ".."
 * component; an empty word succeeds with an empty path.
 */
#include "plugins/ids/pipeline/ConsoleFile.h"

#include "platform/path/CameraPath.h"
#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

bool ConsoleDumpFile(const std::string& word, std::string* out) {
    out->clear();
    if (word.empty()) return true;
    // Only whole components count: "a/../b" and "a/.." are refused, "a..b" passes.
    const bool outside = word[0] == '/' || word == ".." || word.rfind("../", 0) == 0 ||
                         word.find("/../") != std::string::npos ||
                         (word.size() >= 3 && word.compare(word.size() - 3, 3, "/..") == 0);
    if (outside) {
        ZVPIPE_LOG(WARN) << "refused file outside the dump directory:" << word;
        return false;
    }
    *out = kv::cameraPath("./" + word);
    return true;
}

}  // namespace zvpipe
