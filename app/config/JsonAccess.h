// Guarded access to JSON documents that come from outside (product definition, default files,
// platform configurations). JsonCpp throws on a member look-up or a conversion that does not fit
// the value's type; these helpers answer a null value, 0, false or the empty text instead, so a
// malformed document can never end the program.
#pragma once

#include <json/json.h>

#include <string>

namespace Zorvan {
namespace Intelli {

// The member `name` of an object; a shared null value when v is not an object or lacks it.
const Json::Value& jsonMember(const Json::Value& v, const char* name);
const Json::Value& jsonMember(const Json::Value& v, const std::string& name);
// Element i of an array; a shared null value when v is not an array or is shorter.
const Json::Value& jsonElement(const Json::Value& v, Json::ArrayIndex i);
// True when v is an object that has the member.
bool jsonHas(const Json::Value& v, const char* name);
bool jsonHas(const Json::Value& v, const std::string& name);

// The member `name` of v for writing: a null v becomes an object first. Null when v holds
// another type (the caller then leaves the document alone).
Json::Value* jsonMakeMember(Json::Value& v, const char* name);
Json::Value* jsonMakeMember(Json::Value& v, const std::string& name);
// Element i of v for writing: a null v becomes an array, shorter arrays grow. Null when v holds
// another type.
Json::Value* jsonMakeElement(Json::Value& v, Json::ArrayIndex i);

// Member names of an object in the reader's order; empty for anything else.
Json::Value::Members jsonMemberNames(const Json::Value& v);

// Conversions that never throw: the value when it converts, else the fallback.
std::string jsonText(const Json::Value& v, const std::string& fallback = std::string());
int jsonInt(const Json::Value& v, int fallback = 0);
unsigned jsonUInt(const Json::Value& v, unsigned fallback = 0);
int64_t jsonInt64(const Json::Value& v, int64_t fallback = 0);
double jsonReal(const Json::Value& v, double fallback = 0.0);
bool jsonBool(const Json::Value& v, bool fallback = false);

// Parses text (comments kept) through the foundation's guarded parse: a document past the
// reader's limits fails like any malformed one. On failure `errors` holds the reader's messages.
bool jsonParse(const char* begin, const char* end, Json::Value& out, std::string* errors);
bool jsonParse(const std::string& text, Json::Value& out, std::string* errors);
// Styled (indented) and compact text of a document.
std::string jsonStyled(const Json::Value& v);
std::string jsonCompact(const Json::Value& v);

}  // namespace Intelli
}  // namespace Zorvan
