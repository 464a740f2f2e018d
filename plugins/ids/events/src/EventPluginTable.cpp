// The built-in event-plugin classes, entered into the registry once per process. Each plugin file
// defines its registration with EVENT_PLUGIN_REGISTER(Class) and gets one X(Class) entry below.
#include <mutex>
#include <string>
#include <vector>

#include "plugins/ids/events/EventPlugin.h"

// One entry a line, as the list grows.
// clang-format off
#define EVENT_PLUGIN_CLASSES(X)  \
    X(RejudgeClip)               \
    X(RejudgeClipV2)             \
    X(RejudgeOcClip)             \
    X(RejudgeDoubleOcClip)       \
    X(RejudgeOd)                 \
    X(RejudgeOdClip)             \
    X(RejudgeOc)                 \
    X(TextAlarm)                 \
    X(MoreAccu)                  \
    X(MoreAccuTest)
// clang-format on

#define EVENT_PLUGIN_DECLARE(Class) void EventPluginRegister_##Class();
EVENT_PLUGIN_CLASSES(EVENT_PLUGIN_DECLARE)

void RegisterBuiltinEventPlugins() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A class a caller entered before the first creation keeps its entry (tests put scripted
        // classes under built-in names).
        const std::vector<std::string> present = InstanceFactory::Names();
        auto absent = [&](const char* name) {
            for (const std::string& n : present)
                if (n == name) return false;
            return true;
        };
#define EVENT_PLUGIN_CALL(Class) \
    if (absent(#Class)) EventPluginRegister_##Class();
        EVENT_PLUGIN_CLASSES(EVENT_PLUGIN_CALL)
    });
}

namespace {
// The classes are there from the library's load on, not only after a first operator creation.
[[maybe_unused]] const bool kBuiltinsEntered = (RegisterBuiltinEventPlugins(), true);
}  // namespace
