// Shared pieces of the re-judging plugins.
#include "plugins/ids/events/RejudgeCommon.h"

#include <cstring>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/ids/events/EventPluginLog.h"

namespace {

// Prints a plugin's settings on request and appends a type verdict to a result's attribute list.
// The appended attribute is one zeroed block that holds both the custom record and the object its
// data pointer leads to, so a single list entry carries the whole verdict.
constexpr int32_t kAttrBlockBytes = 376;
constexpr uint32_t kCustomAttr = 152;
constexpr uint32_t kNestedObject = 4097;

// The custom attribute record: size word, type, a zero word, data type, data, data count.
struct CustomAttrRecord {
    uint32_t byte_size;
    uint32_t attrType;
    uint32_t reserved0;
    uint32_t dataType;
    void* data;
    int32_t dataNr;
    uint8_t reserved1[100];
};
static_assert(sizeof(CustomAttrRecord) == 128, "custom attribute record is 128 bytes");

}  // namespace

// The two bits of param_e work independently: 2 dumps the JSON, 1 prints the title and filter
// fields, and 3 does both. Null content and an empty object or array get a notice instead of a
// dump.
void rejudge_show(const nlohmann::json& content, int32_t param_e, const char* title,
                  int32_t func_type, const EventPluginSizeFilter& sf) {
    if (param_e & 2) {
        if (content.is_null() || ((content.is_object() || content.is_array()) && content.empty())) {
            ep_print(EP_RED, "show_json_content: content_ is empty\n");
        } else {
            ep_print(EP_YELLOW, "[event_plugin]-------------Show JSON content---------------:\n");
            ep_print(EP_YELLOW, "%s\n", content.dump(4).c_str());
        }
    }
    if (param_e & 1) {
        ep_print(EP_YELLOW, "%s\n", title);
        ep_print(EP_YELLOW, "func_type_:%d\n", func_type);
        ep_print(EP_YELLOW, "[size_filter]mode:%d method:%d min_size(%d,%d) max_size(%d,%d)\n",
                 sf.mode, sf.method, sf.min_w, sf.min_h, sf.max_w, sf.max_h);
    }
}

int32_t rejudge_append_bold_type_attr(EventPluginResult& result, int32_t pub_type,
                                      int32_t sub_type) {
    // A full list is left as it is: writing a seventeenth pointer would run past the result.
    if (result.attr_num < 0 || result.attr_num >= EVENT_PLUGIN_ATTR_MAX) return EVENT_PLUGIN_EPARAM;
    auto* block = static_cast<uint8_t*>(ZVIVS_SDK_MemCalloc(kAttrBlockBytes));
    if (!block) return EVENT_PLUGIN_EFAIL;
    const uintptr_t base = reinterpret_cast<uintptr_t>(block);
    // The record takes the first 128 bytes and the object starts 128 bytes past the next 32-byte
    // boundary, so they cannot overlap. With a block address ending in 0x10, the boundary is at
    // byte 16 and the object at byte 144.
    auto* object = reinterpret_cast<zvivs_pub_obj_info_t*>(((base + 31) & ~uintptr_t(31)) + 128);
    object->type = pub_type;
    object->conf = 0;
    object->sub_type = sub_type;
    auto* record = reinterpret_cast<CustomAttrRecord*>(block);
    record->byte_size = 128;
    record->attrType = kCustomAttr;
    record->dataType = kNestedObject;
    record->data = object;
    record->dataNr = 1;
    // The count grows only after the block is filled, so a failed allocation leaves the list
    // unchanged.
    result.attr[result.attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(block);
    return 0;
}
