/*
 * Turns language keys, list numbers and JSON values into the words that overlay items print. The
 * words come from tr, and list lookups run through appendField, which adds to its output string,
 * so a caller that reuses a string has to clear it first. The person texts are then assembled with
 * format and shortened with cutUtf8. Nothing here keeps state between calls.
 */
#include "app/business/overlay/OSDText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/business/overlay/TrafficDefinitions.h"
#include "app/config/JsonAccess.h"
#include "app/framework/Locales.h"

namespace Zorvan {
namespace Intelli {
namespace OSDText {

std::string tr(const char* key) {
    return Manager::CLocales::translateText(key);
}

std::string trOr(const char* key, const char* fallback) {
    // A lookup that returns the key itself counts as no text, so a translation spelled exactly
    // like its key would also select the fallback.
    std::string text = tr(key);
    return text == key ? tr(fallback) : text;
}

std::string load(const char* key) {
    return Manager::CLocales::loadText(key);
}

bool appendField(const std::string& list, int n, std::string& out) {
    return getSeparatedField(list.c_str(), n, out) == 0;
}

bool appendListField(const char* listKey, int n, std::string& out) {
    return appendField(tr(listKey), n, out);
}

bool appendColorName(int code, std::string& out) {
    return appendField(trOr("&traffic_title.plate_color_type", "&traffic_title.car_color"), code,
                       out);
}

const char* presenceKey(const Json::Value& value) {
    switch (jsonUInt(value)) {
        case 2:
            return "&Glasses_Y";
        case 1:
            return "&Glasses_N";
        default:
            return "&Unknown";
    }
}

void cutUtf8(std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return;
    // text[end] is the first byte to be dropped. With "aé" (3 bytes) and a limit of 2 it is a
    // continuation byte, so end moves to 1 and only "a" stays.
    size_t end = maxBytes;
    // Back over continuation bytes to the start of the character that the cut would split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string out;
    if (length > 0) {
        // The extra byte takes the terminating null of vsnprintf; the second resize removes it
        // again. A length of 0 or an error (negative) leaves the string empty.
        out.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&out[0], out.size(), pattern, again);
        out.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return out;
}

std::string unknownWord() {
    return tr("&traffic_title.unknown");
}

std::string numbered(const std::vector<std::string>& pieces) {
    std::string text;
    if (pieces.size() == 1) {
        text = pieces[0];
        cutUtf8(text, 63);
    } else {
        for (size_t i = 0; i < pieces.size(); ++i)
            text += format(i + 1 < pieces.size() ? "[%d]%s " : "[%d]%s", static_cast<int>(i + 1),
                           pieces[i].c_str());
        cutUtf8(text, 62);
    }
    return text.empty() ? unknownWord() : text;
}

const Json::Value& describedObject(const Json::Value& data) {
    const Json::Value& nonMotor = jsonMember(data, "NonMotor");
    // An array decides the choice even when it is empty; "Objects" is then not consulted.
    if (nonMotor.isArray()) return jsonElement(nonMotor, 0);
    return jsonElement(jsonMember(data, "Objects"), 0);
}

bool isClass(const Json::Value& data, std::initializer_list<const char*> names) {
    const Json::Value& value = jsonMember(data, "Class");
    if (!value.isString()) return false;
    for (const char* name : names)
        if (std::strcmp(value.asCString(), name) == 0) return true;
    return false;
}

Component::TComPtr<AppIntelli::IExtConfigMgr> configManager() {
    return AppIntelli::getExtConfigMgr();
}

Json::Value currentConfig(const Component::TComPtr<AppIntelli::IExtConfigMgr>& manager,
                          const char* name) {
    std::shared_ptr<Json::Value> value = AppIntelli::getCurrentConfig(manager, name);
    return value ? *value : Json::Value();
}

std::string presetName(const Component::TComPtr<AppIntelli::IExtConfigMgr>& manager, int index,
                       int64_t preset) {
    if (preset <= 0) return tr("&Unknown");
    const Json::Value presets = currentConfig(manager, "PtzPreset");
    if (presets.isNull()) return tr("&Unknown");
    std::string name;
    // Both limits are checked before the casts, because a negative index or a number beyond 32
    // bits would wrap to another element. Preset 1 reads element 0.
    if (index >= 0 && preset <= 0xFFFFFFFFLL) {
        const Json::Value& group = jsonElement(presets, static_cast<Json::ArrayIndex>(index));
        name = jsonText(
            jsonMember(jsonElement(group, static_cast<Json::ArrayIndex>(preset - 1)), "Name"));
    }
    return name.empty() ? tr("&Unknown") : name;
}

}  // namespace OSDText
}  // namespace Intelli
}  // namespace Zorvan
