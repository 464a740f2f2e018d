// Stand-in of ZVOP_INTER_AI_pushResult: every push becomes one JSON line in
// "<scenario>/out/inter_ai.jsonl" (the scenario folder of platform/sdk/README.md):
//   {"chn":0,"seq":12,"blocks":[{"kind":131136,"flag":1,"entries":[{"objKind":2,"id":7,
//    "rect":[800,400,1800,2800],"featureSize":0}]}]}
#include "platform/sdk/zvop_inter_ai.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/path/CameraPath.h"
#include "platform/scenario/OutputFiles.h"

namespace {

constexpr uint16_t kMaxBlocks = 16;

std::string outFile() {
    const char* env = std::getenv("KESTRAVO_SCENARIO");
    std::string dir = env != nullptr && *env != '\0' ? std::string(env) : kv::cameraRoot();
    if (dir.empty()) return std::string();
    if (env == nullptr || *env == '\0') {
        dir += "/scenario";
        ::mkdir(dir.c_str(), 0755);
    }
    dir += "/out";
    ::mkdir(dir.c_str(), 0755);
    return dir + "/inter_ai.jsonl";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int ZVOP_INTER_AI_pushResult(
    const ZVOP_INTER_AI_RESULT* r) {
    if (r == nullptr || r->size != sizeof *r || r->blockNum > kMaxBlocks ||
        (r->blockNum > 0 && r->blocks == nullptr))
        return -1;
    std::string line = "{\"chn\":" + std::to_string(r->chn) +
                       ",\"seq\":" + std::to_string(r->frmSeq) + ",\"blocks\":[";
    for (uint16_t b = 0; b < r->blockNum; ++b) {
        const ZVOP_INTER_AI_BLOCK& blk = r->blocks[b];
        if (blk.entryNum > 0 && blk.entries == nullptr) return -1;
        line += (b ? ",{\"kind\":" : "{\"kind\":") + std::to_string(blk.kind) +
                ",\"flag\":" + std::to_string(blk.flag) + ",\"entries\":[";
        for (uint16_t i = 0; i < blk.entryNum; ++i) {
            const ZVOP_INTER_AI_ENTRY& e = blk.entries[i];
            char text[160];
            std::snprintf(text, sizeof text,
                          "%s{\"objKind\":%u,\"id\":%u,\"rect\":[%d,%d,%d,%d],\"featureSize\":%d}",
                          i ? "," : "", e.objKind, e.objId, e.x1, e.y1, e.x2, e.y2, e.featureSize);
            line += text;
        }
        line += "]}";
    }
    line += "]}\n";
    std::string path = outFile();
    if (path.empty()) return 0;  // no scenario: the platform takes it and keeps nothing
    static std::mutex lock;
    std::lock_guard<std::mutex> l(lock);
    return kv::scenario::appendLineOrSay("zvop", path, line) ? 0 : -1;
}
