#include "plugins/common/nn/JsonParser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/src/JsonDoc.h"
#include "plugins/common/nn/src/NnxMem.h"
#include "plugins/common/os/zvivs_utils_mem.h"

namespace ZVOP {
namespace NNX {

JsonParser::JsonParser(const zvop_nnx_json_param_t& param)
    : m_param(param), m_def(nullptr, INodeDef::NoRead{}), m_doc(new JsonDoc) {
    m_def.m_type = NodeTypeInvaild;
}

JsonParser::~JsonParser() {
    destroy();
}

char* JsonParser::parseJsonPtr(const char* path) {
    const char* fn = "parseJsonPtr";
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        NNX_LOGE_FN(fn, "open model file fail : %s\n", path);
        return nullptr;
    }
    long long size = -1;
    if (fseeko(f, 0, SEEK_END) == 0) size = static_cast<long long>(ftello(f));
    if (size < 1) {
        NNX_LOGE_FN(fn, "file size is null\n");
        std::fclose(f);
        return nullptr;
    }
    std::rewind(f);
    char* text = static_cast<char*>(ZVIVS_SDK_Utils_Mem_CallocAllignCpu(
        static_cast<ZVIVS_SDK_Utils_MemHndl>(m_mem), static_cast<size_t>(size) + 1, 8));
    if (!text) {
        NNX_LOGE_FN(fn, "malloc json memory fail\n");
        std::fclose(f);
        return nullptr;
    }
    size_t got = std::fread(text, 1, static_cast<size_t>(size), f);
    std::fclose(f);
    if (got != static_cast<size_t>(size)) {
        NNX_LOGE_FN(fn, "fread json size error. need:%llu, actual:%lld\n",
                    static_cast<unsigned long long>(size), static_cast<long long>(got));
        ZVIVS_SDK_Utils_Mem_FreeCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(m_mem), text);
        return nullptr;
    }
    text[size] = '\0';
    return text;
}

int32_t JsonParser::create_json(const char* path) {
    const int32_t ret = ensureGlobalMem(&m_mem, "create_json");
    if (ret != 0) return ret;
    m_text = parseJsonPtr(path);
    if (!m_text) return ZVOP_NNX_EFAIL;
    m_parse_error = m_doc->parse(m_text, std::strlen(m_text));
    if (m_parse_error != 0) {
        NNX_LOGE_FN("create_json", "in Model node.json Parser error : %d\n", m_parse_error);
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

int32_t JsonParser::destroy() {
    if (m_text && m_mem)
        ZVIVS_SDK_Utils_Mem_FreeCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(m_mem), m_text);
    m_text = nullptr;
    return 0;
}

namespace {

char* heapCopy(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::calloc(n + 1, 1));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

int32_t JsonParser::json_read_copy(const char* key, zvop_nnx_value_t* value) {
    if (m_parse_error != 0 || !m_text) return ZVOP_NNX_EFAIL;
    int32_t ret = get_nodedef_value(&m_def, m_doc->doc, key, value, 1);
    if (ret != 0) return ret;
    if (value->type == ZVOP_ValueString) {
        value->value.str = heapCopy(value->value.str);
    } else if (value->type == ZVOP_ValueArrayString) {
        for (uint32_t i = 0; i < value->num; ++i)
            value->value.str_array[i] = heapCopy(value->value.str_array[i]);
    }
    return 0;
}

}  // namespace NNX
}  // namespace ZVOP

using ZVOP::NNX::JsonParser;

extern "C" int32_t ZVOP_NNX_Utils_JsonCreate(zvop_nnx_json_t* handle,
                                             const zvop_nnx_json_param_t* param) {
    const char* fn = "ZVOP_NNX_Utils_JsonCreate";
    if (!handle) {
        NNX_LOGE_FN(fn, "handle is null\n");
        return ZVOP_NNX_EFAIL;
    }
    if (!param) {
        NNX_LOGE_FN(fn, "param is null\n");
        return ZVOP_NNX_EFAIL;
    }
    if (!param->json_path) {
        NNX_LOGE_FN(fn, "param json_path is null\n");
        return ZVOP_NNX_EFAIL;
    }
    const uint32_t count = sizeof param->reserved / sizeof param->reserved[0];
    for (uint32_t i = 0; i < count; ++i) {
        if (param->reserved[i] != 0) {
            NNX_LOGE_FN(fn, "reserved size:%d [%u] != 0\n", static_cast<int>(count), i);
            return ZVOP_NNX_EFAIL;
        }
    }
    JsonParser* parser = nullptr;
    int32_t ret = ZVOP_NNX_EFAIL;
    try {
        parser = new JsonParser(*param);
        ret = parser->create_json(param->json_path);
    } catch (const std::exception& e) {
        NNX_LOGE_FN(fn, "reading %s failed: %s\n", param->json_path, e.what());
        ret = ZVOP_NNX_EFAIL;
    }
    if (ret < 0) {
        NNX_LOGE_FN(fn, "create_jsonh failed\n");
        delete parser;
        return ZVOP_NNX_EFAIL;
    }
    *handle = parser;
    return 0;
}

extern "C" int32_t ZVOP_NNX_Utils_JsonRead(zvop_nnx_json_t handle, const char* key,
                                           zvop_nnx_value_t* value) {
    const char* fn = "ZVOP_NNX_Utils_JsonRead";
    if (!handle || !key || !value) {
        NNX_LOGE_FN(fn, "handle:%p or key:%s or value:%p is null\n", handle, key ? key : "(null)",
                    static_cast<void*>(value));
        return ZVOP_NNX_EFAIL;
    }
    std::memset(value, 0, sizeof *value);
    if (static_cast<JsonParser*>(handle)->json_read_copy(key, value) != 0) {
        std::memset(value, 0, sizeof *value);
        NNX_LOGE_FN(fn, "get json value failed with key(%s)\n", key);
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

extern "C" int32_t ZVOP_NNX_Utils_JsonDestroy(zvop_nnx_json_t handle) {
    delete static_cast<JsonParser*>(handle);
    return 0;
}
