// A JSON document loaded from a file, answering typed reads addressed by JSON Pointer: the object
// behind zvop_nnx_json_t.
#ifndef KV_PLUGIN_NN_JSON_PARSER_H
#define KV_PLUGIN_NN_JSON_PARSER_H

#include <cstdint>
#include <memory>

#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {

struct JsonDoc;

class JsonParser {
public:
    explicit JsonParser(const zvop_nnx_json_param_t& param);
    virtual ~JsonParser();
    JsonParser(const JsonParser&) = delete;
    JsonParser& operator=(const JsonParser&) = delete;

    // The whole file, NUL-terminated, from the reader's memory handle; NULL on failure.
    char* parseJsonPtr(const char* path);
    int32_t create_json(const char* path);
    int32_t destroy();
    // Reads the value at a JSON Pointer of the whole document; texts become heap copies.
    int32_t json_read_copy(const char* key, zvop_nnx_value_t* value);

    zvop_nnx_json_param_t m_param;
    INodeDef m_def;  // context of the value reads: holds the per-key array buffers
    char* m_text = nullptr;
    void* m_mem = nullptr;
    std::unique_ptr<JsonDoc> m_doc;
    int32_t m_parse_error = 0;
};

}  // namespace NNX
}  // namespace ZVOP

#endif
