// A RapidJSON document with the framework's allocators: a memory pool of 8192-byte chunks and a
// parse stack of 1024 bytes. Texts are parsed iteratively, so the nesting depth of a document
// from a model package cannot exhaust the stack.
#ifndef KV_PLUGIN_NN_SRC_JSON_DOC_H
#define KV_PLUGIN_NN_SRC_JSON_DOC_H

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstddef>

namespace ZVOP {
namespace NNX {

struct JsonDoc {
    static constexpr size_t kChunk = 8192;
    static constexpr size_t kStack = 1024;
    static constexpr unsigned kFlags = rapidjson::kParseIterativeFlag;

    rapidjson::MemoryPoolAllocator<> pool{kChunk};
    rapidjson::Document doc{&pool, kStack};

    // Parses exactly `length` bytes (no NUL needed); the error code, 0 on success.
    int parse(const char* text, size_t length) {
        doc.Parse<kFlags>(text, length);
        return doc.HasParseError() ? static_cast<int>(doc.GetParseError()) : 0;
    }
};

}  // namespace NNX
}  // namespace ZVOP

#endif
