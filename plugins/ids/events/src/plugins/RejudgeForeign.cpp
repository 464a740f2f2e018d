// Result memory of the peers' handles and the checked reading of their result lists.
#include "plugins/ids/events/RejudgeForeign.h"

#include <cstring>
#include <string>

#include "plugins/common/zoo/ZooIds.h"
#include "plugins/ids/events/EventPluginLog.h"

// Obtains result memory for a peer handle, then reads the lists found in such memory without
// stepping outside it. The peer reports the size it needs, the size is checked, and zeroed memory
// from hMem is stored in info. A negative word4 leaves the peer's own value in place.
// ForeignResult then follows raw byte offsets from list to group to item, and pointers stored in
// the memory are range-checked before they are followed.
int32_t foreign_calloc_result(ivs_handle_t* h, size_t entry, ZVIVS_SDK_Utils_MemHndl hMem,
                              ForeignMemInfo* info, int32_t word4, const char* who) {
    // The comparison handle's result memory (672) and the extraction or classifier handle's (688)
    // are named so in the lines.
    const bool qbic = entry == 672;
    EP_CHECK(h != nullptr, qbic ? "(p_qbic_hdl != NULL)" : "(p_fea_hdl != NULL)",
             qbic ? "p_qbic_hdl is null error" : "p_fea_hdl is null error", -15);
    const ForeignMemInfoFn get = foreign_entry<ForeignMemInfoFn>(h, entry);
    EP_CHECK(get != nullptr, "(GetResultMemInfo != NULL)", "handle without result-memory entry",
             -15);
    const int32_t r = get(h, info);
    if (r < 0) {
        EP_LOGE("%s return error! code:%d\n",
                qbic ? "p_qbic_hdl->GetResultMemInfo(p_qbic_hdl, mem_info)"
                     : "p_fea_hdl->GetFrameResultMemInfo(p_fea_hdl, mem_info)",
                r);
        return r;
    }
    ep_print(EP_YELLOW, "%s result_mem_size=%d.\n", who, info->result_mem_size);
    EP_CHECK(info->result_mem_size > 0, "(mem_info->result_mem_size > 0)", "memsize <=0 error",
             -15);
    // The peer's number decides an allocation: a size beyond any result list is refused.
    EP_CHECK(info->result_mem_size <= FOREIGN_RESULT_MEM_MAX,
             "(mem_info->result_mem_size <= FOREIGN_RESULT_MEM_MAX)", "memsize too large error",
             -15);
    info->byte_size = 128;
    if (word4 >= 0) info->word4 = word4;
    info->result_mem_ptr = balg_ox_calloc(hMem, info->result_mem_size);
    const std::string no_memory = std::string(who) + " result_mem_ptr error";
    EP_CHECK(info->result_mem_ptr != nullptr, "(mem_info->result_mem_ptr != NULL)",
             no_memory.c_str(), -15);
    return 0;
}

// The offset is compared with size minus bytes, so no sum can overflow. The test of bytes against
// size must come first, or the unsigned subtraction would wrap. With size 100 and bytes 48, offset
// 52 passes and 53 is refused.
bool ForeignResult::inside(const void* p, size_t bytes) const {
    const auto* q = static_cast<const uint8_t*>(p);
    if (!q || !base_ || size_ <= 0) return false;
    return q >= base_ && bytes <= static_cast<size_t>(size_) &&
           static_cast<size_t>(q - base_) <= static_cast<size_t>(size_) - bytes;
}

// Two checks are needed: the field holding the pointer must lie inside the memory, and so must the
// bytes it points to. Copying the pointer out with memcpy puts no alignment demand on the record.
const uint8_t* ForeignResult::pointer_at(const uint8_t* record, size_t at, size_t bytes) const {
    if (!inside(record, at + sizeof(void*))) return nullptr;
    const uint8_t* p = nullptr;
    std::memcpy(&p, record + at, sizeof p);
    return inside(p, bytes) ? p : nullptr;
}

// Returns the first item of the type, in group order, or null when there is none or the list fails
// a check.
const uint8_t* ForeignResult::find_item(const void* list, uint32_t type) const {
    const auto* l = static_cast<const uint8_t*>(list);
    if (!inside(l, 48)) return nullptr;
    int32_t groups = 0;
    std::memcpy(&groups, l + 32, 4);
    if (groups <= 0) return nullptr;
    // The whole group array is checked at once, so the loop needs no check per group. Three
    // groups, for example, need 648 bytes inside the memory.
    const uint8_t* g = pointer_at(l, 40, static_cast<size_t>(groups) * 216);
    for (int32_t k = 0; g && k < groups; ++k) {
        const uint8_t* group = g + static_cast<size_t>(k) * 216;
        int32_t items = 0;
        std::memcpy(&items, group + 80, 4);
        // Item pointers run from byte 88 to the group's end.
        const int32_t room = (216 - 88) / static_cast<int32_t>(sizeof(void*));
        // The item count is read from the memory, so the room in the group caps it. With 8-byte
        // pointers there is room for 16, and a count of 40 still reads only 16.
        for (int32_t i = 0; i < items && i < room; ++i) {
            const uint8_t* item =
                pointer_at(group, 88 + static_cast<size_t>(i) * sizeof(void*), 16);
            // A bad item pointer skips that item; later ones in the group can still match.
            if (!item) continue;
            uint32_t t = 0;
            std::memcpy(&t, item + 4, 4);
            if (t == type) return item;
        }
    }
    return nullptr;
}
