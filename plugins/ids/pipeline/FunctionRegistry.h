// Creation by registered name: one process-wide registry per factory signature.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/StatusOr.h"

namespace zvpipe {

namespace registration_internal {
// Lets code create an object from its name alone by keeping factory functions in a map. The
// helpers take names apart, join them and normalize them; FunctionRegistry stores factories under
// "::" names. Register adds an entry and returns the action that removes it, ResolveName turns a
// dotted name into a key, and CreateByName calls the factory stored under a key. All of them share
// one map behind one mutex.
std::vector<std::string> SplitOn(const std::string& text, const std::string& sep);
std::string Join(const std::vector<std::string>& parts, size_t count, const std::string& sep);
// Drops a leading "::"; a name qualified without it is a broken registration.
std::string GetNormalizedName(const std::string& name);
// zvpipe::Foo -> Foo; names of other namespaces stay as they are.
std::string StripRegistryNamespace(const std::string& name);
}  // namespace registration_internal

template <typename R, typename... Args>
class FunctionRegistry {
public:
    using Function = std::function<R(Args...)>;
    using UnregisterAction = std::function<void()>;

    // The function-local static is built on the first call, so registrations made during static
    // initialization find a live registry whatever the order of the source files.
    static FunctionRegistry* Global() {
        static const std::shared_ptr<FunctionRegistry> instance =
            std::make_shared<FunctionRegistry>();
        return instance.get();
    }

    UnregisterAction Register(const std::string& name, Function func) {
        using namespace registration_internal;
        const std::string normalized = GetNormalizedName(name);
        {
            std::lock_guard<std::mutex> lock(lock_);
            const std::string stripped = StripRegistryNamespace(normalized);
            // zvpipe::Foo also becomes reachable as Foo. emplace keeps an existing short key and
            // its result is ignored, so only the full name must be unique. func is copied here
            // because the next statement moves it.
            if (stripped != normalized) functions_.emplace(stripped, func);
            if (!functions_.emplace(normalized, std::move(func)).second)
                ZVPIPE_LOG_FATAL() << "Function with name " << name << " already registered.";
        }
        // The action holds a plain this pointer, so it may run only while the registry exists.
        return [this, normalized] {
            std::lock_guard<std::mutex> lock(lock_);
            const std::string stripped = StripRegistryNamespace(normalized);
            if (stripped != normalized) functions_.erase(stripped);
            functions_.erase(normalized);
        };
    }

    // Searches from the innermost namespace outwards: ns "a.b" with name "C" tries a::b::C, then
    // a::C, and finally returns C without checking that it is registered.
    std::string ResolveName(const std::string& ns, const std::string& name) const {
        using namespace registration_internal;
        std::vector<std::string> names = SplitOn(name, ".");
        // A leading dot marks an absolute name: ".a.C" gives a::C and ns is ignored.
        if (!names.empty() && names[0].empty()) {
            names.erase(names.begin());
            return Join(names, names.size(), "::");
        }
        const std::string qualified = Join(names, names.size(), "::");
        if (ns.empty()) return qualified;
        const std::vector<std::string> spaces = SplitOn(ns, ".");
        std::lock_guard<std::mutex> lock(lock_);
        for (size_t n = spaces.size(); n > 0; --n) {
            const std::string candidate = Join(spaces, n, "::") + "::" + qualified;
            if (functions_.count(candidate)) return candidate;
        }
        return qualified;
    }

    StatusOr<R> CreateByName(const std::string& name, Args... args) const {
        Function func;
        {
            // The factory is copied under the lock but called after its release, so it may itself
            // use this registry without deadlocking on the non-recursive mutex.
            std::lock_guard<std::mutex> lock(lock_);
            auto it = functions_.find(name);
            if (it != functions_.end()) func = it->second;
        }
        // An empty std::function that was registered ends here too, just like an unknown name.
        if (!func) return Status(StatusBuilder(kNotFound, 207, "registration") << "name:" << name);
        return StatusOr<R>(func(std::forward<Args>(args)...));
    }

    bool IsRegistered(const std::string& name) const {
        std::lock_guard<std::mutex> lock(lock_);
        return functions_.count(name) != 0;
    }

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, Function> functions_;
};

}  // namespace zvpipe
