// The rule-module registry: one ordered map from name to a static module record, filled once on
// first use by the rule-module library and only read afterwards (tests may add records).
#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_status.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, const BalgTbaOperatorFunc*> records;
};

Registry& registry() {
    static Registry r;
    return r;
}

void ensureModules() {
    static std::once_flag once;
    std::call_once(once, [] { balg_rule_register_modules(); });
}

// The modules announce themselves while the library loads.
[[maybe_unused]] const bool g_registered = (ensureModules(), true);

}  // namespace

void RegisterOperatorFunc(const char* name, const BalgTbaOperatorFunc* record) {
    if (name == nullptr || record == nullptr) return;
    ZVIVS_SDK_Printf("\033[1;33mBalgTbaOperatorFunc:: support: %s\n\033[m", name);
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.records[name] = record;
}

void UnregisterOperatorFunc(const char* name) {
    if (name == nullptr) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.records.erase(name);
}

int32_t GetOperatorFunc(const char* name, BalgTbaOperatorFunc* out) {
    if (name == nullptr || out == nullptr) {
        ZVIVS_SDK_Printf(
            "\033[1;33m[Operator]WARNING func:%s, name or sub_balg_rule_module is null \n\n\033[m",
            "GetOperatorFunc");
        return BALG_TBA_EFAIL;
    }
    ensureModules();
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.records.find(name);
    if (it == r.records.end()) {
        ZVIVS_SDK_Printf("\033[1;33m[Operator]WARNING cant find %s module \n\033[m", name);
        return BALG_TBA_EFAIL;
    }
    *out = *it->second;
    return 0;
}

void balg_tba_operator_foreach(void (*fn)(const char* name, void* user), void* user) {
    if (fn == nullptr) return;
    ensureModules();
    std::vector<std::string> names;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        for (const auto& e : r.records) names.push_back(e.first);
    }
    for (const std::string& n : names) fn(n.c_str(), user);
}
