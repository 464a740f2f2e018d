/*
 * Drives a single event plugin directly, without a host: it creates the plugin by class name,
 * feeds it built frames, detections and rules, and decodes the verdict it attaches. Standard
 * output is captured around each plugin call, and either kept for the test or dropped. Attributes
 * in the output are owned by the caller, who releases them with freeAttrs.
 */
#include "plugins/ids/events/test/plugins/PluginRun.h"

#include <cstring>

#include "plugins/common/os/zvivs_mem_alloc.h"

namespace rjtest {

// When no instance comes back for the class name, Create is skipped and plugin stays null; check
// it before calling run, which dereferences it.
PluginRun::PluginRun(const std::string& cls, const nlohmann::json& content,
                     ZVIVS_SDK_Utils_MemHndl hMem, const std::string& model_dir) {
    RegisterBuiltinEventPlugins();
    plugin.reset(InstanceFactory::CreateInstance(cls));
    rec = tbaRecord(model_dir);
    if (plugin) {
        // Googletest allows one stdout capture at a time, so each is closed before the next starts
        // and a test must not hold its own around these calls.
        testing::internal::CaptureStdout();
        created = plugin->Create(&rec->tba, hMem, content);
        create_stdout = testing::internal::GetCapturedStdout();
    }
}

// Destroy is called whatever Create returned, and before the object is deleted.
PluginRun::~PluginRun() {
    if (!plugin) return;
    testing::internal::CaptureStdout();
    plugin->Destroy();
    plugin.reset();
    testing::internal::GetCapturedStdout();
}

int32_t PluginRun::run(const std::vector<GreyBox>& boxes, const std::vector<int>& types,
                       EventPluginOutput& out, int rule_count) {
    auto f = frame(boxes);
    auto d = detections(boxes, types);
    auto r = rules(rule_count);
    EventPluginDebugParam debug{};
    EventPluginInput in{&f->v2, &d->od, &r->set, &debug};
    // Only an empty output is sized, one row per rule and one column per box: 2 rules and 3 boxes
    // give 6 entries. A prepared or reused output goes to the plugin as it is.
    if (out.output.empty()) {
        out.rows = rule_count;
        out.cols = static_cast<int32_t>(boxes.size());
        out.output.assign(static_cast<size_t>(out.rows * out.cols), EventPluginResult{});
    }
    testing::internal::CaptureStdout();
    const int32_t rc = plugin->Process(in, out);
    testing::internal::GetCapturedStdout();
    return rc;
}

int32_t PluginRun::runShowing(const Frame& f, const Detections& d, const Rules& r,
                              EventPluginOutput& out, std::string& shown) {
    EventPluginDebugParam debug{};
    debug.param_e = 3;
    const EventPluginInput in{&f.v2, &d.od, &r.set, &debug};
    out.rows = 1;
    out.cols = d.od.num;
    // The old entries are overwritten along with their attribute pointers, so call freeAttrs
    // before reusing an output here.
    out.output.assign(static_cast<size_t>(out.cols), EventPluginResult{});
    testing::internal::CaptureStdout();
    const int32_t rc = plugin->Process(in, out);
    shown = testing::internal::GetCapturedStdout();
    return rc;
}

void freeAttrs(EventPluginOutput& out) {
    for (EventPluginResult& r : out.output) {
        for (int32_t a = 0; a < r.attr_num && a < EVENT_PLUGIN_ATTR_MAX; ++a)
            ZVIVS_SDK_MemFree(r.attr[a]);
        // With the count at zero a second call frees nothing twice.
        r.attr_num = 0;
    }
}

// Looks only at the first attribute and writes the three results only when it returns true.
bool verdictOf(const EventPluginResult& r, int32_t* type, int32_t* sub_type, int32_t* conf) {
    if (r.attr_num < 1 || !r.attr[0]) return false;
    const auto* base = reinterpret_cast<const uint8_t*>(r.attr[0]);
    uint32_t size = 0, attr = 0, data_type = 0;
    int32_t count = 0;
    const zvivs_pub_obj_info_t* nested = nullptr;
    std::memcpy(&size, base, 4);
    std::memcpy(&attr, base + 4, 4);
    std::memcpy(&data_type, base + 12, 4);
    std::memcpy(&nested, base + 16, sizeof nested);
    std::memcpy(&count, base + 24, 4);
    if (size != 128 || attr != 152 || data_type != 4097 || count != 1 || !nested) return false;
    // The nested object lies inside the 376-byte block.
    const auto* n = reinterpret_cast<const uint8_t*>(nested);
    // The nested object must lie wholly within bytes 128 to 375, behind the 128-byte header; it is
    // dereferenced only after this check.
    if (n < base + 128 || n + sizeof(zvivs_pub_obj_info_t) > base + 376) return false;
    *type = nested->type;
    *sub_type = nested->sub_type;
    *conf = nested->conf;
    return true;
}

}  // namespace rjtest
