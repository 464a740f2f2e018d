// Member look-up on the documents the stand-in components are handed or read: a null value for a
// missing member or a value that is no object, where JsonCpp's operator[] would add or throw.
#pragma once

#include <json/json.h>

namespace kv {
namespace platform {

inline const Json::Value& memberOf(const Json::Value& v, const char* name) {
    static const Json::Value null;
    const Json::Value* found =
        v.isObject() ? v.find(name, name + std::char_traits<char>::length(name)) : nullptr;
    return found != nullptr ? *found : null;
}

}  // namespace platform
}  // namespace kv
