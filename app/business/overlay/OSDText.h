// What every overlay item family shares: translated words, "|"-separated value lists, colour
// names, presence values, numbered lists of persons, the described object of the
// object-detection layout and texts cut on a character boundary.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/components/ExtConfigMgr.h"
#include "shared/base/ComPtr.h"

namespace Zorvan {
namespace Intelli {
namespace OSDText {

// The translation of a language key ("&" first); the key itself when there is none.
std::string tr(const char* key);
// The translation of key, or of fallback when key has no text.
std::string trOr(const char* key, const char* fallback);
// The language table's text of the whole key, the key itself when there is none.
std::string load(const char* key);

// Appends field n (from 0) of the "|"-separated list; false (nothing appended) when the list is
// shorter or n is negative.
bool appendField(const std::string& list, int n, std::string& out);
// The same on the translation of a list key.
bool appendListField(const char* listKey, int n, std::string& out);
// The colour name of a colour code: the plate colour list, or the car colour list when the
// plate colour list has no text.
bool appendColorName(int code, std::string& out);

// Presence value: 2 "&Glasses_Y", 1 "&Glasses_N", anything else (or nothing) "&Unknown".
const char* presenceKey(const Json::Value& value);

// Cuts text to at most maxBytes bytes without splitting a UTF-8 character.
void cutUtf8(std::string& text, size_t maxBytes);
// printf into a string of any length.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// Persons of the traffic layout: one piece alone (at most 63 bytes), several numbered
// "[1]a [2]b" (at most 62 bytes); an empty list or result gives the unknown word.
std::string numbered(const std::vector<std::string>& pieces);
// The unknown word of the person items: the translation of "&traffic_title.unknown".
std::string unknownWord();

// The object the object-detection layout describes: the first element of "NonMotor" when that is
// an array, else the first element of "Objects" (a null value when neither has one).
const Json::Value& describedObject(const Json::Value& data);

// data."Class" is a text equal to one of the names.
bool isClass(const Json::Value& data, std::initializer_list<const char*> names);
// The member exists and is not the JSON null.
inline bool present(const Json::Value& value) {
    return !value.isNull();
}

// The platform's configuration manager (empty when the platform has none).
Component::TComPtr<AppIntelli::IExtConfigMgr> configManager();
// The current configuration of name (null when the manager or the configuration is missing).
Json::Value currentConfig(const Component::TComPtr<AppIntelli::IExtConfigMgr>& manager,
                          const char* name);

// The "Name" of preset number (from 1) in the preset group at index of the configuration
// "PtzPreset"; the translation of "&Unknown" for an empty name, a number of 0 or below, or no
// configuration.
std::string presetName(const Component::TComPtr<AppIntelli::IExtConfigMgr>& manager, int index,
                       int64_t preset);

}  // namespace OSDText
}  // namespace Intelli
}  // namespace Zorvan
