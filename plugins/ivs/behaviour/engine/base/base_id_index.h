/* Object identity -> position among a frame's objects, for the per-frame passes that pair two lists
 * of the same objects: an open-addressing table on the stack instead of comparing every pair. It
 * keeps the first or the last position of an identity that occurs twice, as the pass it replaces
 * did; a list too long for it says so (ok() false) and the caller compares every pair. */
#ifndef KV_IVS_BEHAVIOUR_BASE_ID_INDEX_H
#define KV_IVS_BEHAVIOUR_BASE_ID_INDEX_H

#include <stdint.h>

class BalgIdIndex {
public:
    static constexpr int32_t kMaxIds = 512;
    enum Keep { kFirst, kLast };

    // ids(i) is the identity of entry i of n.
    template <typename IdOf>
    BalgIdIndex(int32_t n, Keep keep, IdOf ids) {
        if (n < 0 || n > kMaxIds) return;
        for (uint8_t& u : used_) u = 0;
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t id = static_cast<uint32_t>(ids(i));
            const uint32_t h = slot(id);
            if (used_[h] && keep == kFirst) continue;
            used_[h] = 1;
            keys_[h] = id;
            vals_[h] = static_cast<int16_t>(i);
        }
        ok_ = true;
    }
    bool ok() const { return ok_; }
    // The kept position of the identity, -1 when it is not listed.
    int32_t find(uint32_t id) const {
        const uint32_t h = slot(id);
        return used_[h] ? vals_[h] : -1;
    }

private:
    static constexpr int32_t kSlots = 2 * kMaxIds;
    uint32_t slot(uint32_t id) const {
        uint32_t h = (id * 2654435761u) >> 22;  // 10 bits: kSlots
        while (used_[h] && keys_[h] != id) h = (h + 1) & (kSlots - 1);
        return h;
    }
    bool ok_ = false;
    uint8_t used_[kSlots];
    uint32_t keys_[kSlots];
    int16_t vals_[kSlots];
};

#endif
