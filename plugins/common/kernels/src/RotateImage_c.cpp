// The rotation operator's parameter check, the whole of the portable unit's rotation code: it has
// no rotation kernel.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/RotateImage_c"

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/kernels/AlgCheckRegistry.h"
#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/src/KernelRows.h"

// Accepts 1 to 1024 image pairs with a mode below the mode count, valid images, and a destination
// as wide and high as its source. Each rule goes to one AlgRuleText as text plus a test, and that
// object's result is returned.
int rotate_image_constraints(std::string* text, int describe, zvop_image_t* src, uint32_t num,
                             zvop_image_t* dst,
                             const zvivs_alg_utils_rotate_image_param_tag* ctrl) {
    AlgRuleText r(text, (describe & 0xFF) != 0);
    r.rule("num > 0 && num <= 1024", [&] { return num > 0 && num <= 1024; });
    r.rule("ctrl->mode >= 0 && ctrl->mode < ZVIVS_ALG_UTILS_ROTATE_MODE_NUM",
           [&] { return ctrl->mode < ZVIVS_ALG_UTILS_ROTATE_MODE_NUM; });
    r.each(num, [&](uint32_t i) {
        r.rule("ZVOP_Image_Is_Valid(src[i])", [&] { return ZVOP_Image_Is_Valid(src[i]) != 0; });
        r.rule("ZVOP_Image_Is_Valid(dst[i])", [&] { return ZVOP_Image_Is_Valid(dst[i]) != 0; });
        r.rule("ZVOP_Image_Width(src[i]) == ZVOP_Image_Width(dst[i])",
               [&] { return ZVOP_Image_Width(src[i]) == ZVOP_Image_Width(dst[i]); });
        r.rule("ZVOP_Image_Height(src[i]) == ZVOP_Image_Height(dst[i])",
               [&] { return ZVOP_Image_Height(src[i]) == ZVOP_Image_Height(dst[i]); });
    });
    return r.result();
}

namespace {

// Constructed during static initialisation, which passes the check to the registry under its
// operator name.
const AlgCheckRegistrar kRegistrar(&AlgUtils_CCheckRegistry, "RotateImage",
                                   &rotate_image_constraints);

}  // namespace

// A reference to this function makes the linker take this object file from a static library;
// without one, the file and its registrar could be left out.
void kvkern::keepRotateImageCheck() {
    (void)&kRegistrar;
}
