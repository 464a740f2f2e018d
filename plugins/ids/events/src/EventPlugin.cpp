// The plugin base's parameter readers, the class registry and the colour console line.
#include "plugins/ids/events/EventPlugin.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ids/events/EventPluginLog.h"
#include "plugins/ids/pipeline/JsonNumber.h"

// Gives event plugins their shared base: coloured console output, readers for the common
// parameters, and a registry that creates plugins by name. Taking over a JSON document stores a
// copy, from which the size filter and function type are parsed with defaults for whatever is
// missing or unusable. The registry maps names to creator functions under one mutex, and creating
// an instance looks the creator up and then calls it.
void ep_print(const char* colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Colour only on a terminal: the console print leaves the sequences out anywhere else.
    ZVIVS_SDK_Printf("%s", colour);
    ZVIVS_SDK_VPrintf(format, args);
    ZVIVS_SDK_Printf("%s", EP_RESET);
    va_end(args);
}

namespace {
// Both readers stop at an empty document after one console line (under the size filter's name).
bool emptyDocument(const nlohmann::json& content) {
    // Only a JSON null counts as empty. An empty object passes on, finds no parameters and ends
    // with the defaults and the usual printed line.
    if (!content.is_null()) return false;
    ep_print(EP_RED, "parse_size_filter: content_ is nullptr\n");
    return true;
}

// "param"."<key>" of the document, or null.
const nlohmann::json* findParam(const nlohmann::json& content, const char* key) {
    // The type checks come first so that odd documents read as a missing parameter instead of
    // throwing. The returned pointer refers into content and is valid only while that document is
    // unchanged.
    if (!content.is_object()) return nullptr;
    const auto param = content.find("param");
    if (param == content.end() || !param->is_object()) return nullptr;
    const auto entry = param->find(key);
    return entry == param->end() ? nullptr : &*entry;
}

// A number that fits a 32-bit field (cut toward zero); anything else leaves the field as it is.
bool readInt(const nlohmann::json& v, int32_t* out) {
    // Strings and booleans are refused here, even "1" or true.
    if (!v.is_number()) return false;
    try {
        *out = zvpipe::JsonNumber<int32_t>(v);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    return true;
}

bool readIntPair(const nlohmann::json& v, int32_t* a, int32_t* b) {
    // Reads into temporaries so that a bad second number leaves both destinations untouched.
    // Elements after the second are ignored.
    int32_t x = 0, y = 0;
    if (!v.is_array() || v.size() < 2 || !readInt(v[0], &x) || !readInt(v[1], &y)) return false;
    *a = x;
    *b = y;
    return true;
}
}  // namespace

// The default of 1 is stored before anything is read, so it stands when the document is null or
// the value is absent or unusable. Only a null destination is an error.
int32_t EventPlugin::parse_func_type(int32_t* func_type) const {
    if (func_type == nullptr) return EVENT_PLUGIN_ECHECK;
    *func_type = 1;
    if (emptyDocument(content_)) return 0;
    const nlohmann::json* ft = findParam(content_, "func_type");
    if (ft) readInt(*ft, func_type);
    ep_print(EP_YELLOW, "[event_plugin]func_type: %d\n", *func_type);
    return 0;
}

// Starts from the default filter and overrides mode and method independently, so one bad entry
// doesn't discard the other.
int32_t EventPlugin::parse_size_filter(EventPluginSizeFilter* sf) const {
    if (sf == nullptr) return EVENT_PLUGIN_ECHECK;
    *sf = EventPluginSizeFilter{};
    if (emptyDocument(content_)) return 0;
    const nlohmann::json* f = findParam(content_, "size_filter");
    if (f && f->is_object()) {
        const auto mode = f->find("filter_mode");
        if (mode != f->end()) readInt(*mode, &sf->mode);
        const auto method = f->find("filter_method");
        if (method != f->end()) readInt(*method, &sf->method);
        const auto rect = f->find("filter_rect");
        if (rect != f->end() && rect->is_array() && rect->size() >= 2) {
            // The rectangle is taken whole or not at all, through a copy that carries the mode and
            // method already read. [[10,20],[300,400]] gives a minimum of 10 by 20 and a maximum
            // of 300 by 400.
            EventPluginSizeFilter t = *sf;
            if (readIntPair((*rect)[0], &t.min_w, &t.min_h) &&
                readIntPair((*rect)[1], &t.max_w, &t.max_h))
                *sf = t;
        }
    }
    ep_print(EP_YELLOW, "[size_filter]mode:%d method:%d min_size(%d,%d) max_size(%d,%d)\n",
             sf->mode, sf->method, sf->min_w, sf->min_h, sf->max_w, sf->max_h);
    return 0;
}

void EventPlugin::take_content(const nlohmann::json& content) {
    // Must be stored first, because both readers parse the member and not the argument.
    content_ = content;
    // Both readers refuse only a null destination.
    parse_size_filter(&size_filter_);
    parse_func_type(&func_type_);
}

namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::string, InstanceFactory::Creator> creators;
};
// Built on first use, so plugins can register from static initialisers in other source files
// whatever order those run in.
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

// Replaces an existing entry of the same name and returns the creator it displaced, or null for a
// new name, so a caller can put the old one back.
InstanceFactory::Creator InstanceFactory::Register(const std::string& name, Creator creator) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Creator previous = nullptr;
    auto it = r.creators.find(name);
    if (it != r.creators.end()) previous = it->second;
    r.creators[name] = creator;
    if (alg_log_get_level("balg_od") >= 3)
        alg_log_print("balg_od", "Warning", "File", __LINE__, "function",
                      "registere name= %s func:%p\n", name.c_str(),
                      reinterpret_cast<void*>(creator));
    return previous;
}

void InstanceFactory::Unregister(const std::string& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Erasing an unknown name does nothing.
    r.creators.erase(name);
}

EventPlugin* InstanceFactory::CreateInstance(const std::string& name) {
    Creator creator = nullptr;
    {
        // The lock covers only the lookup. The creator runs after its release, so it may use the
        // factory itself without deadlocking on this non-recursive mutex.
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.creators.find(name);
        if (it != r.creators.end()) creator = it->second;
    }
    if (creator == nullptr) {
        EP_LOGW_M("pelk_rejudge", "%s can not find instance for name %s\n", "factory.cpp",
                  name.c_str());
        return nullptr;
    }
    return creator();
}

std::vector<std::string> InstanceFactory::Names() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<std::string> names;
    // Names come out in the map's sorted order, as a copy that later registrations don't affect.
    for (const auto& kv : r.creators) names.push_back(kv.first);
    return names;
}
