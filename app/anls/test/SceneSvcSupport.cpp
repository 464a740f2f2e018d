#include "app/anls/test/SceneSvcSupport.h"

namespace anlstest {

std::vector<uint8_t> rawBody(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b(8 + data.size());
    uint32_t head[2] = {static_cast<uint32_t>(b.size()), 0};
    std::memcpy(b.data(), head, 8);
    if (!data.empty()) std::memcpy(b.data() + 8, data.data(), data.size());
    return b;
}

std::vector<uint8_t> fmmBody(
    const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& sections) {
    return rawBody(makeBlock(sections));
}

std::vector<uint8_t> ruleBlocks(size_t n, uint32_t type) {
    std::vector<uint8_t> r(512 * n, 0);
    for (size_t k = 0; k < n; ++k) {
        r[512 * k] = static_cast<uint8_t>(k + 1);
        r[512 * k + 1] = 1;
        r[512 * k + 2] = static_cast<uint8_t>(type & 0xff);
        r[512 * k + 17] = static_cast<uint8_t>(type >> 8);
    }
    return r;
}

VideoAnalyser* SceneSvc::startScene(const char* sceneName, uint8_t code, const char* svc,
                                    uint32_t row, const std::string& pdExtra,
                                    const void* sceneRecord) {
    configure(std::string(R"({"supportScene": [")") + sceneName + "\"]" + pdExtra + "}",
              std::string(R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": ")") + sceneName +
                  R"(", "service": ")" + svc + R"(", "cost": [1]}]}]})");
    startServices({row});
    VideoAnalyser* a = create();
    if (a == nullptr) return nullptr;
    std::vector<uint8_t> s = scene(code);
    if (sceneRecord != nullptr) std::memcpy(s.data(), sceneRecord, s.size());
    return a->setScene(a, s.data()) == 0 ? a : nullptr;
}

std::vector<uint8_t> SceneSvc::last(uint32_t tag, size_t n) {
    if (!wf().waitCommand(tag, n)) return {};
    auto c = wf().commands(tag);
    return c.empty() ? std::vector<uint8_t>() : c.back().body;
}

}  // namespace anlstest
