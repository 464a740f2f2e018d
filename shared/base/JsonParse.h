// The one parse of JSON text that comes from outside (files, requests, records of a peer).
// JsonCpp throws Json::RuntimeError past its nesting limit (1000 levels) and can throw
// std::bad_alloc or std::length_error on hostile input; here every one of them is a failed parse
// with its message, so a malformed document never ends the program. Inline, so that the platform's
// shared libraries use it without linking the foundation library.
#pragma once

#include <json/json.h>

#include <exception>
#include <memory>
#include <string>

namespace Zorvan {
namespace Infra {

// Parses [begin, end) into out. On failure out is null and `errors` (when given) holds the
// reader's messages. `keepComments` attaches comments to the values, for documents written back.
inline bool parseJson(const char* begin, const char* end, Json::Value& out, std::string* errors,
                      bool keepComments = true) {
    std::string messages;
    bool ok = false;
    try {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = keepComments;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        ok = reader->parse(begin, end, &out, &messages);
    } catch (const std::exception& e) {
        messages = e.what();
        ok = false;
    }
    if (!ok) out = Json::Value();
    if (errors != nullptr) *errors = messages;
    return ok;
}

inline bool parseJson(const std::string& text, Json::Value& out, std::string* errors,
                      bool keepComments = true) {
    return parseJson(text.data(), text.data() + text.size(), out, errors, keepComments);
}

}  // namespace Infra
}  // namespace Zorvan
