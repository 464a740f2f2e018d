// The framework's version line and its once-per-process check of the operator library and the
// OS utility layer it builds on.
#include <cstdlib>
#include <mutex>

#include "plugins/common/data/alg_basefunc_version.h"
#include "plugins/common/nn/zvop_nnx.h"
#include "plugins/common/os/zvivs_osa_system.h"

namespace {

struct Kept {
    int32_t status = 0;
    char* text = nullptr;
    ~Kept() { std::free(text); }
};

}  // namespace

extern "C" int32_t nnx_get_version(const char** text) {
    static Kept kept;
    static std::once_flag once;
    std::call_once(once, [] {
        const alg_version_row_t rows[2] = {
            {"[alg_basefunc] V1.0.0.1533138", &alg_basefunc_get_version},
            {"[zvivs_utils] V2.0.0.398040", &zvivs_utils_get_version},
        };
        kept.status = alg_version_check("[zvnnx] V2.2.0.1538781", rows, 2, &kept.text);
    });
    if (text) *text = kept.text;
    return kept.status;
}

extern "C" int32_t nnx_mem_type_query(void) {
    return 1;
}
