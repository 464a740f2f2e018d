// Value getters shared by every reader of the graph file.
#pragma once

#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/Status.h"

namespace zvpipe {
namespace config_internal {

// A copy target's sub-record, created with its defaults when missing: a copy cannot go on without
// it, so a failed creation stops with the check's words.
template <typename T>
T& ObtainForCopy(std::shared_ptr<T>& record, const char* check) {
    if (!record) record = std::shared_ptr<T>(new (std::nothrow) T());
    if (!record) ZVPIPE_LOG_FATAL() << check;
    return *record;
}

// Carries a failed required read out of the readers to Config::Initialize.
struct RequiredValueMissing : std::runtime_error {
    explicit RequiredValueMissing(const std::string& key) : std::runtime_error(key) {}
};

// A text needs a string, a boolean a boolean; an integer takes any number (cut toward zero) or a
// boolean.
void Convert(const nlohmann::json& v, std::string* out);
void Convert(const nlohmann::json& v, bool* out);
void Convert(const nlohmann::json& v, int32_t* out);

void RequiredFailed(const std::string& key, const char* function);

template <typename T>
void getValueFromJson(const nlohmann::json& j, const char* key, T* out, bool required) {
    if (required) {
        try {
            Convert(j.at(key), out);
        } catch (const nlohmann::json::exception&) {
            RequiredFailed(key, "getValueFromJson");
        }
        return;
    }
    if (j.is_object() && j.contains(key)) Convert(j[key], out);
}

// Walks a value as the JSON library iterates it: an array's elements, an object's member values,
// nothing for null, any other value as a one-element list.
template <typename T>
void AppendWalked(const nlohmann::json& v, std::vector<T>* out) {
    for (const auto& e : v) {
        T item{};
        Convert(e, &item);
        out->push_back(item);
    }
}

inline void getArrayVlaueFromJson(const nlohmann::json& j, const char* key,
                                  std::vector<std::string>* out, bool required) {
    if (required) {
        try {
            AppendWalked(j.at(key), out);
        } catch (const nlohmann::json::exception&) {
            RequiredFailed(key, "getArrayVlaueFromJson");
        }
        return;
    }
    if (j.is_object() && j.contains(key)) AppendWalked(j[key], out);
}

// The two TRACE dumps a reader ends with: the JSON it was given and the print of what it built;
// built only when TRACE is on for "AI".
bool TraceOn();
void TraceDump(const char* function, const char* in_label, const nlohmann::json& in,
               const char* out_label, const nlohmann::json& out);

inline bool Holds(const nlohmann::json& j, const char* key) {
    return j.is_object() && j.contains(key);
}

}  // namespace config_internal
}  // namespace zvpipe
