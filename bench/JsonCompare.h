// A document built with JsonCpp against the same document a benchmark's RapidJSON peer builds:
// the same members (in any order), the same array elements and the same values, numbers by value.
// Header-only, for the benchmarks that link both libraries.
#pragma once

#include <json/json.h>
#include <rapidjson/document.h>

#include <set>
#include <string>

namespace kvbench {

// Empty when the two agree, else the path of the first difference. Members named in `skip`
// (counters that differ between the two runs) are left out at any depth.
inline std::string jsonDifference(const Json::Value& a, const rapidjson::Value& b,
                                  const std::set<std::string>& skip = {},
                                  const std::string& at = "") {
    const std::string here = at.empty() ? "/" : at;
    if (b.IsNull()) return a.isNull() ? "" : here;
    if (b.IsBool()) return a.isBool() && a.asBool() == b.GetBool() ? "" : here;
    if (b.IsString()) return a.isString() && a.asString() == b.GetString() ? "" : here;
    if (b.IsNumber()) {
        if (!a.isNumeric() || a.isBool()) return here;
        if (b.IsInt64() && a.isInt64()) return a.asInt64() == b.GetInt64() ? "" : here;
        if (b.IsUint64() && a.isUInt64()) return a.asUInt64() == b.GetUint64() ? "" : here;
        return a.asDouble() == b.GetDouble() ? "" : here;
    }
    if (b.IsArray()) {
        if (!a.isArray() || a.size() != b.Size()) return here;
        for (rapidjson::SizeType i = 0; i < b.Size(); ++i) {
            const std::string d = jsonDifference(a[static_cast<Json::ArrayIndex>(i)], b[i], skip,
                                                 at + "/" + std::to_string(i));
            if (!d.empty()) return d;
        }
        return "";
    }
    if (!a.isObject()) return here;
    std::set<std::string> names;
    for (auto m = b.MemberBegin(); m != b.MemberEnd(); ++m) {
        const std::string name = m->name.GetString();
        if (skip.count(name)) continue;
        names.insert(name);
        if (!a.isMember(name)) return at + "/" + name + " (missing)";
        const std::string d = jsonDifference(a[name], m->value, skip, at + "/" + name);
        if (!d.empty()) return d;
    }
    for (const std::string& name : a.getMemberNames())
        if (!skip.count(name) && !names.count(name)) return at + "/" + name + " (extra)";
    return "";
}

// The last document a business line's real-time proc received, and how many it received.
struct DocumentSink {
    Json::Value last;
    int documents = 0;
    void onDocument(int, const Json::Value& doc) {
        last = doc;
        ++documents;
    }
};

}  // namespace kvbench
