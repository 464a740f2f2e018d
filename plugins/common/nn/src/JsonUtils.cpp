#define KV_SOURCE_NAME "src/utils/Utils"

#include "plugins/common/nn/JsonUtils.h"

#include <rapidjson/document.h>

#include <cfloat>

#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {

namespace {

constexpr size_t kMaxDepth = 5;

bool inFloatRange(double d) {
    return d >= -static_cast<double>(FLT_MAX) && d <= static_cast<double>(FLT_MAX);
}

const JsonValue* memberOf(const JsonValue& v, const std::string& name) {
    if (!v.IsObject()) return nullptr;
    auto it = v.FindMember(
        rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size())));
    return it == v.MemberEnd() ? nullptr : &it->value;
}

// The value at the path, or NULL (with the depth message when the path exists but is too deep).
const JsonValue* resolve(const UtilsFunc& u, const JsonValue& cfg, const std::string& key) {
    std::vector<std::string> parts;
    split_string_nonempty(key, "/", parts);
    if (!u.has_member(cfg, parts)) return nullptr;
    if (parts.size() > kMaxDepth) {
        NNX_LOGE_FN("get_value", "Unsupported parse depth(%d) more than 5\n",
                    static_cast<int>(parts.size()));
        return nullptr;
    }
    const JsonValue* v = &cfg;
    for (const std::string& p : parts) {
        v = memberOf(*v, p);
        if (!v) return nullptr;
    }
    return v;
}

const JsonValue* resolveArray(const UtilsFunc& u, const JsonValue& cfg, const std::string& key,
                              bool non_empty) {
    const JsonValue* v = resolve(u, cfg, key);
    if (!v || !v->IsArray()) return nullptr;
    if (non_empty && v->Empty()) return nullptr;
    return v;
}

}  // namespace

bool jsonFloat(const JsonValue& v, float* out) {
    if (v.IsInt()) {
        *out = static_cast<float>(v.GetInt());
        return true;
    }
    if (v.IsDouble() && inFloatRange(v.GetDouble())) {
        *out = static_cast<float>(v.GetDouble());
        return true;
    }
    return false;
}

bool jsonNumberAsFloat(const JsonValue& v, float* out) {
    if (!v.IsNumber()) return false;
    const double d = v.GetDouble();
    if (!inFloatRange(d)) return false;
    *out = static_cast<float>(d);
    return true;
}

void split_string(const std::string& text, const std::string& sep, std::vector<std::string>& out) {
    if (text.empty()) return;
    if (sep.empty()) {
        out.push_back(text);
        return;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, at - start));
        start = at + sep.size();
    }
}

void split_string_nonempty(const std::string& text, const std::string& sep,
                           std::vector<std::string>& out) {
    std::vector<std::string> pieces;
    split_string(text, sep, pieces);
    for (std::string& p : pieces)
        if (!p.empty()) out.push_back(std::move(p));
}

int32_t UtilsFunc::has_member(const JsonValue& cfg, const std::vector<std::string>& keys) const {
    if (keys.empty()) {
        NNX_LOGE_FN("has_member", "keys size is 0.\n");
        return 0;
    }
    // Walked, not recursed: a path of any length cannot deepen the stack.
    const JsonValue* v = &cfg;
    for (const std::string& k : keys) {
        v = memberOf(*v, k);
        if (!v) return 0;
    }
    return 1;
}

int32_t UtilsFunc::has_member(const JsonValue& cfg, const std::string& key) const {
    std::vector<std::string> parts;
    split_string_nonempty(key, "/", parts);
    return has_member(cfg, parts);
}

int32_t UtilsFunc::get_value(const JsonValue& cfg, const std::string& key, std::string& out) const {
    const JsonValue* v = resolve(*this, cfg, key);
    if (!v || !v->IsString()) return ZVOP_NNX_EFAIL;
    out.assign(v->GetString(), v->GetStringLength());
    return 0;
}

int32_t UtilsFunc::get_value(const JsonValue& cfg, const std::string& key, float& out) const {
    const JsonValue* v = resolve(*this, cfg, key);
    float f = 0.0f;
    if (!v || !jsonFloat(*v, &f)) return ZVOP_NNX_EFAIL;
    out = f;
    return 0;
}

int32_t UtilsFunc::get_value(const JsonValue& cfg, const std::string& key, int32_t& out) const {
    const JsonValue* v = resolve(*this, cfg, key);
    if (!v || !v->IsInt()) return ZVOP_NNX_EFAIL;
    out = v->GetInt();
    return 0;
}

namespace {

bool elementInt(const JsonValue& e, int32_t* out) {
    if (!e.IsInt()) return false;
    *out = e.GetInt();
    return true;
}

// A counted array: at most `count` elements, each read by `read`; nothing is stored on failure.
template <class T>
int32_t countedArray(const UtilsFunc& u, const JsonValue& cfg, const std::string& key, T* out,
                     int32_t& count, bool (*read)(const JsonValue&, T*)) {
    const JsonValue* v = resolveArray(u, cfg, key, false);
    if (!v || !out) return ZVOP_NNX_EFAIL;
    const int32_t n = static_cast<int32_t>(v->Size());
    if (n > count) {
        NNX_LOGE_FN("get_value", "%s has too many members(%d) which is more given(%d)\n",
                    key.c_str(), n, count);
        return ZVOP_NNX_EFAIL;
    }
    std::vector<T> values(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        if (!read((*v)[static_cast<rapidjson::SizeType>(i)], &values[static_cast<size_t>(i)]))
            return ZVOP_NNX_EFAIL;
    for (int32_t i = 0; i < n; ++i) out[i] = values[static_cast<size_t>(i)];
    count = n;
    return 0;
}

}  // namespace

int32_t UtilsFunc::get_value(const JsonValue& cfg, const std::string& key, int32_t* out,
                             int32_t& count) const {
    return countedArray(*this, cfg, key, out, count, &elementInt);
}

int32_t UtilsFunc::get_value(const JsonValue& cfg, const std::string& key, float* out,
                             int32_t& count) const {
    return countedArray(*this, cfg, key, out, count, &jsonNumberAsFloat);
}

int32_t UtilsFunc::get_value(const JsonValue& cfg, const std::string& key,
                             std::vector<std::string>& out) const {
    const JsonValue* v = resolveArray(*this, cfg, key, true);
    if (!v) return ZVOP_NNX_EFAIL;
    for (const JsonValue& e : v->GetArray())
        if (!e.IsString()) return ZVOP_NNX_EFAIL;
    for (const JsonValue& e : v->GetArray()) out.emplace_back(e.GetString(), e.GetStringLength());
    return 0;
}

int32_t UtilsFunc::get_value(const JsonValue& cfg, const std::string& key,
                             std::vector<float>& out) const {
    const JsonValue* v = resolveArray(*this, cfg, key, true);
    if (!v) return ZVOP_NNX_EFAIL;
    std::vector<float> values;
    for (const JsonValue& e : v->GetArray()) {
        float f = 0.0f;
        if (!jsonNumberAsFloat(e, &f)) return ZVOP_NNX_EFAIL;
        values.push_back(f);
    }
    out.insert(out.end(), values.begin(), values.end());
    return 0;
}

int32_t UtilsFunc::get_value(const JsonValue& cfg, const std::string& key,
                             std::vector<int32_t>& out) const {
    const JsonValue* v = resolveArray(*this, cfg, key, true);
    if (!v) return ZVOP_NNX_EFAIL;
    for (const JsonValue& e : v->GetArray())
        if (!e.IsInt()) return ZVOP_NNX_EFAIL;
    for (const JsonValue& e : v->GetArray()) out.push_back(e.GetInt());
    return 0;
}

int32_t UtilsFunc::get_value(const JsonValue& cfg, const std::string& key,
                             std::vector<std::vector<float>>& out) const {
    const JsonValue* v = resolveArray(*this, cfg, key, true);
    if (!v) return ZVOP_NNX_EFAIL;
    for (const JsonValue& inner : v->GetArray()) {
        if (!inner.IsArray() || inner.Empty()) return ZVOP_NNX_EFAIL;
        std::vector<float> values;
        for (const JsonValue& e : inner.GetArray()) {
            float f = 0.0f;
            if (!jsonNumberAsFloat(e, &f)) return ZVOP_NNX_EFAIL;
            values.push_back(f);
        }
        out.push_back(std::move(values));
    }
    return 0;
}

int32_t UtilsFunc::get_value(const JsonValue& cfg, const std::string& key,
                             std::vector<const JsonValue*>& out) const {
    const JsonValue* v = resolveArray(*this, cfg, key, true);
    if (!v) return ZVOP_NNX_EFAIL;
    for (const JsonValue& e : v->GetArray()) out.push_back(&e);
    return 0;
}

}  // namespace NNX
}  // namespace ZVOP
