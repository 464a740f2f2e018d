#include "app/config/JsonAccess.h"

#include <sstream>

#include "shared/base/JsonParse.h"

namespace Zorvan {
namespace Intelli {

namespace {
const Json::Value& nullValue() {
    static const Json::Value value;
    return value;
}
}  // namespace

const Json::Value& jsonMember(const Json::Value& v, const char* name) {
    if (name == nullptr || !v.isObject()) return nullValue();
    const Json::Value* found = v.find(name, name + std::char_traits<char>::length(name));
    return found != nullptr ? *found : nullValue();
}

const Json::Value& jsonMember(const Json::Value& v, const std::string& name) {
    if (!v.isObject()) return nullValue();
    const Json::Value* found = v.find(name.data(), name.data() + name.size());
    return found != nullptr ? *found : nullValue();
}

const Json::Value& jsonElement(const Json::Value& v, Json::ArrayIndex i) {
    if (!v.isArray() || i >= v.size()) return nullValue();
    return v[i];
}

bool jsonHas(const Json::Value& v, const char* name) {
    return name != nullptr && v.isObject() && v.isMember(name);
}

bool jsonHas(const Json::Value& v, const std::string& name) {
    return v.isObject() && v.isMember(name);
}

Json::Value* jsonMakeMember(Json::Value& v, const char* name) {
    if (name == nullptr) return nullptr;
    if (v.isNull()) v = Json::Value(Json::objectValue);
    if (!v.isObject()) return nullptr;
    return &v[name];
}

Json::Value* jsonMakeMember(Json::Value& v, const std::string& name) {
    return jsonMakeMember(v, name.c_str());
}

Json::Value* jsonMakeElement(Json::Value& v, Json::ArrayIndex i) {
    if (v.isNull()) v = Json::Value(Json::arrayValue);
    if (!v.isArray()) return nullptr;
    return &v[i];
}

Json::Value::Members jsonMemberNames(const Json::Value& v) {
    if (!v.isObject()) return {};
    return v.getMemberNames();
}

std::string jsonText(const Json::Value& v, const std::string& fallback) {
    return v.isString() ? v.asString() : fallback;
}

int jsonInt(const Json::Value& v, int fallback) {
    if (v.isNull() || !v.isConvertibleTo(Json::intValue)) return fallback;
    if (v.isString()) return fallback;
    return v.asInt();
}

unsigned jsonUInt(const Json::Value& v, unsigned fallback) {
    if (v.isNull() || v.isString() || !v.isConvertibleTo(Json::uintValue)) return fallback;
    return v.asUInt();
}

int64_t jsonInt64(const Json::Value& v, int64_t fallback) {
    if (v.isInt64()) return v.asInt64();
    if (v.isBool()) return v.asBool() ? 1 : 0;
    if (v.isDouble() && v.asDouble() >= -9.2e18 && v.asDouble() <= 9.2e18)
        return static_cast<int64_t>(v.asDouble());
    return fallback;
}

double jsonReal(const Json::Value& v, double fallback) {
    return v.isNumeric() ? v.asDouble() : fallback;
}

bool jsonBool(const Json::Value& v, bool fallback) {
    return v.isBool() ? v.asBool() : fallback;
}

bool jsonParse(const char* begin, const char* end, Json::Value& out, std::string* errors) {
    return Infra::parseJson(begin, end, out, errors);
}

bool jsonParse(const std::string& text, Json::Value& out, std::string* errors) {
    return jsonParse(text.data(), text.data() + text.size(), out, errors);
}

std::string jsonStyled(const Json::Value& v) {
    return v.toStyledString();
}

std::string jsonCompact(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, v);
}

}  // namespace Intelli
}  // namespace Zorvan
