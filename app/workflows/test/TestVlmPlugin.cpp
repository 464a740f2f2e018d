// A second-stage (re-judging) plug-in for the workflow tests, on the stand-in plug-in kit. It
// keeps the alert set handed with the frame (the kind-7 record behind the kind-2 wrapper) and
// answers with that alert, whose objects carry a verdict attribute (type 152, value 4097):
// "verdict" "confirm" gives each object its own type as the class, "reject" an unknown class,
// "other" a known class that is not the object's own type (person for others, vehicle for a
// person), "class" that class whatever the object, "none" no alert at all; "subType" is the
// verdict's sub type. "delayMs" holds each answer back, so the stage stays busy.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"

#define KV_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::algkit {
namespace {

std::mutex g_lock;
uint32_t g_frames = 0;     // images submitted with an alert set
uint32_t g_objects = 0;    // objects of the last set
uint32_t g_functions = 0;  // functions of the last set's rule
uint32_t g_alertObjs = 0;  // the first alert's object count, and how many of those pointers are set
uint32_t g_alertObjsSet = 0;
std::vector<std::string> g_debugWords;  // the words of the last debug command

struct Captured {
    zvivs_alert_info_t alert{};
    zvivs_rule_cfg_t rule{};
    uint8_t func[320] = {};
    zvivs_iaa_func_head_t info{};
    std::vector<zvivs_pub_obj_info_t> objs;
};

template <typename T>
const T* ptrAt(const void* rec, size_t off) {
    const T* p;
    std::memcpy(&p, static_cast<const uint8_t*>(rec) + off, sizeof p);
    return p;
}
uint32_t u32At(const void* rec, size_t off) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(rec) + off, 4);
    return v;
}

class TestVlm : public KitPlugin {
public:
    explicit TestVlm(const cJSON* config)
        : m_verdict(kitText(config, "verdict", "confirm")),
          m_delay(static_cast<int>(kitInt(config, "delayMs", 0))),
          m_class(static_cast<uint32_t>(kitInt(config, "class", 99))),
          m_subType(static_cast<int32_t>(kitInt(config, "subType", 0))) {}

    void capture(KitHandle&, const zvivs_pic_v2_t& image, std::shared_ptr<void>& keep) override {
        const void* wrapper = image.per_frame_cfg;
        if (wrapper == nullptr || u32At(wrapper, 4) != ZVIVS_PFC_KIND_OBJECTS ||
            u32At(wrapper, 120) != 1)
            return;
        const void* const* list = ptrAt<const void*>(wrapper, 112);
        const void* k7 = list != nullptr ? list[0] : nullptr;
        if (k7 == nullptr || u32At(k7, 4) != ZVIVS_PFC_KIND_REJUDGE) return;
        const void* inner = ptrAt<void>(k7, 24);
        const auto* alerts = ptrAt<zvivs_alert_info_t>(inner, 8);
        uint32_t alertNum = u32At(inner, 16), objNum = u32At(inner, 20);
        const auto* objs = ptrAt<zvivs_pub_obj_info_t>(inner, 24);
        if (alerts == nullptr || alertNum == 0) return;
        auto c = std::make_shared<Captured>();
        c->alert = alerts[0];
        const auto* rule = static_cast<const zvivs_rule_cfg_t*>(alerts[0].rule);
        if (rule != nullptr) {
            c->rule = *rule;
            if (rule->function_nr > 0 && rule->function_info_ptr[0] != nullptr)
                std::memcpy(c->func, rule->function_info_ptr[0], 292);
        }
        if (alerts[0].function_nr > 0 && alerts[0].function_info_ptr[0] != nullptr)
            c->info = *static_cast<const zvivs_iaa_func_head_t*>(alerts[0].function_info_ptr[0]);
        for (uint32_t i = 0; i < objNum && objs != nullptr; ++i) c->objs.push_back(objs[i]);
        std::lock_guard<std::mutex> l(g_lock);
        g_frames++;
        g_objects = objNum;
        g_functions = rule != nullptr ? static_cast<uint32_t>(rule->function_nr) : 0;
        g_alertObjs = static_cast<uint32_t>(alerts[0].obj_nr);
        g_alertObjsSet = 0;
        for (int32_t i = 0; i < alerts[0].obj_nr && i < ZVIVS_ALERT_OBJ_MAX; ++i)
            if (alerts[0].obj_info[i] != nullptr) g_alertObjsSet++;
        keep = c;
    }

    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        if (m_delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_delay));
        const auto* c = static_cast<const Captured*>(frame.captured);
        if (c == nullptr || m_verdict == "none") return;
        out.reserveObjects(c->objs.size() + 1);
        zvivs_alert_info_t* a = out.addAlert();
        a->alarm = 1;
        auto* rule = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
        *rule = c->rule;
        rule->base_info = nullptr;
        rule->function_info_ptr[0] = nullptr;
        a->rule = rule;
        auto* info =
            static_cast<zvivs_iaa_func_head_t*>(out.addBlob(sizeof(zvivs_iaa_func_head_t)));
        *info = c->info;
        a->function_nr = 1;
        a->function_info_ptr[0] = info;
        for (const zvivs_pub_obj_info_t& src : c->objs) {
            zvivs_pub_obj_info_t* o = out.addObject(src.id, static_cast<uint32_t>(src.type),
                                                    src.rect, static_cast<uint32_t>(src.state));
            if (o == nullptr) break;
            auto* v = static_cast<zvivs_attr_verdict_t*>(
                out.addAttr(o, ZVIVS_OBJ_ATTR_VERDICT, sizeof(zvivs_attr_verdict_t)));
            auto* d = static_cast<zvivs_verdict_data_t*>(out.addBlob(sizeof(zvivs_verdict_data_t)));
            d->cls = m_verdict == "confirm" ? static_cast<uint32_t>(src.type)
                     : m_verdict == "other" ? (src.type == 1 ? 2u : 1u)
                     : m_verdict == "class" ? m_class
                                            : 99;
            d->conf = 87;
            d->sub_type = static_cast<uint32_t>(m_subType);
            v->value = 4097;
            v->data = d;
            v->count = 1;
            if (a->obj_nr < ZVIVS_ALERT_OBJ_MAX) a->obj_info[a->obj_nr++] = o;
        }
    }

    int debug(KitHandle&, int32_t argc, char** argv) override {
        std::lock_guard<std::mutex> l(g_lock);
        g_debugWords.clear();
        for (int32_t i = 0; i < argc; ++i) g_debugWords.emplace_back(argv[i] ? argv[i] : "");
        return 0;
    }

private:
    std::string m_verdict;
    int m_delay;
    uint32_t m_class;
    int32_t m_subType;
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle&, const cJSON* config) {
    return std::make_unique<TestVlm>(config);
}

}  // namespace kv::algkit

// {images submitted with an alert set, objects of the last set, functions of its rule, its first
// alert's object count, the object pointers of that alert that are set}.
KV_TEST_EXPORT void KVTEST_vlmSeen(uint32_t out[5]) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    out[0] = kv::algkit::g_frames, out[1] = kv::algkit::g_objects, out[2] = kv::algkit::g_functions;
    out[3] = kv::algkit::g_alertObjs, out[4] = kv::algkit::g_alertObjsSet;
}

// The words of the last debug command, joined by single spaces.
KV_TEST_EXPORT void KVTEST_vlmDebugWords(char* out, uint32_t size) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    std::string text;
    for (const std::string& w : kv::algkit::g_debugWords) text += (text.empty() ? "" : " ") + w;
    std::snprintf(out, size, "%s", text.c_str());
}
