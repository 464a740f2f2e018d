// The interface shared by the operator handle (the platform) and its accelerator units. Each
// operator method calls the object's slot for that operator; the platform fills the slots of an
// operator, its own and its units', the first time the operator is called.
#ifndef KV_PLUGIN_DATA_IALG_UTILS_H
#define KV_PLUGIN_DATA_IALG_UTILS_H

#include <cstdint>
#include <string>

#include "plugins/common/data/AlgUtilsOps.h"

class IAlgUtils {
public:
    IAlgUtils();
    virtual ~IAlgUtils();
    IAlgUtils(const IAlgUtils&) = delete;
    IAlgUtils& operator=(const IAlgUtils&) = delete;

    virtual int get_capability_table(std::string& table) = 0;
    virtual int set_return_accunit(int value) = 0;
    virtual int test_algutils(int i) = 0;
    virtual int reserved_op() { return ZVOP_EFAIL; }

#define KV_ALG_METHOD(name, id, kind, params, args) int name params;
    KV_ALG_OPS(KV_ALG_METHOD)
#undef KV_ALG_METHOD

    uint8_t op_supported[kAlgOpCount];
    AlgUnitOps m_slots;

protected:
    // Fills the slots of operator `id`; only the platform does anything here.
    virtual void init_slot(int id) {
        (void)id;
    }
};

#endif
