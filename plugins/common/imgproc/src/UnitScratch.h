// Working memory of an operator body running on a unit of the operator framework: kernel tables in
// the unit's host scratch, temporary pictures in its work buffer. Both only grow.
#ifndef KV_PLUGIN_IMGPROC_UNIT_SCRATCH_H
#define KV_PLUGIN_IMGPROC_UNIT_SCRATCH_H

#include "plugins/common/data/AlgUtilsACCUnit.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/imgproc/src/ImgScratch.h"

namespace kvimg {

class UnitScratch : public ImgScratch {
public:
    explicit UnitScratch(AlgUtilsACCUnit* unit) : m_unit(unit) {}
    uint8_t* tables(size_t bytes) override { return m_unit->update_scratch(bytes); }
    uint8_t* picture(size_t bytes) override {
        zvop_buffer_t b = m_unit->update_zvop_buffer(bytes);
        if (!b) return nullptr;
        ZVOP_Buffer_Discard(b);
        ZVOP_Buffer_ReadWrite(b);
        return static_cast<uint8_t*>(ZVOP_Buffer_Ptr(b));
    }

private:
    AlgUtilsACCUnit* m_unit;
};

}  // namespace kvimg

#endif
