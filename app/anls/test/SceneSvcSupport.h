// Test support of the scene and traffic services: a service started on the real core with the
// scripted workflow on its row, its intake fed directly, bodies read by offset.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/anls/VideoAnalyser.h"
#include "app/anls/test/AnlsTestSupport.h"

namespace anlstest {

constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}
template <typename V>
void put(std::vector<uint8_t>& b, size_t off, V v) {
    if (off + sizeof v > b.size()) b.resize(off + sizeof v);
    std::memcpy(b.data() + off, &v, sizeof v);
}

// A raw "IRST" body: {total, offset 0, data}.
std::vector<uint8_t> rawBody(const std::vector<uint8_t>& data);
// An fmm "IRST" body: {total, offset 0, block of the sections}.
std::vector<uint8_t> fmmBody(
    const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& sections);

// n rule blocks of 512 bytes, rule k with id k + 1, enabled, of the type.
std::vector<uint8_t> ruleBlocks(size_t n, uint32_t type);

class SceneSvc : public AnlsCore {
protected:
    // Starts the service of the scene on channel 0 with the scripted row on workflow row; the scene
    // record is the given one (216 bytes) or an empty one of the code.
    VideoAnalyser* startScene(const char* sceneName, uint8_t code, const char* service,
                              uint32_t row, const std::string& pdExtra = "",
                              const void* sceneRecord = nullptr);
    VideoAnalyser* service(VideoAnalyser* a) { return anls::CVideoAnalyser::of(a)->service; }
    int feed(VideoAnalyser* a, std::vector<uint8_t> body) {
        VideoAnalyser* s = service(a);
        return anls::svcHead(s)->onResult(s, body.data());
    }
    uint32_t& flags(VideoAnalyser* a) { return anls::svcHead(service(a))->packetFlags; }
    Scripted& wf() { return Scripted::get(); }
    // The body of the last command of the tag, after waiting for n of them.
    std::vector<uint8_t> last(uint32_t tag, size_t n = 1);
};

}  // namespace anlstest
