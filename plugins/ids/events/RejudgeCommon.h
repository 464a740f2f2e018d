// What the re-judging plugins share: the console listing of their document and parameters, the
// configuration's numbers read only when present with the right type, and the custom verdict
// attribute (type 152 with one nested public object) they attach to a kept object.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/ids/events/EventPlugin.h"
#include "plugins/ids/pipeline/JsonNumber.h"

// param_e bit 2: the document (indent 4) or "content_ is empty"; bit 1: func_type_ and the size
// filter.
void rejudge_show(const nlohmann::json& content, int32_t param_e, const char* show_param_title,
                  int32_t func_type, const EventPluginSizeFilter& size_filter);

// "param"."<key>" when the document's "param" is an object holding a number there that fits the
// field (an integer field takes it cut toward zero); otherwise the field keeps its value.
template <typename T>
bool rejudge_param_number(const nlohmann::json& content, const char* key, T* value) {
    if (!content.is_object()) return false;
    const auto param = content.find("param");
    if (param == content.end() || !param->is_object()) return false;
    const auto v = param->find(key);
    if (v == param->end() || !v->is_number()) return false;
    try {
        *value = zvpipe::JsonNumber<T>(*v);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    return true;
}

// The 376-byte verdict attribute: record {128, 152, 0, 4097, nested object, 1} and the nested
// public object (type, sub type) 128 bytes after the block's first 32-byte boundary. Appended to
// the result's list unless its 16 slots are full (-2, nothing allocated); -1 when the block cannot
// be allocated; 0 when appended.
int32_t rejudge_append_bold_type_attr(EventPluginResult& result, int32_t pub_type,
                                      int32_t sub_type);
