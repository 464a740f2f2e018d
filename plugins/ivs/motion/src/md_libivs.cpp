// The "libivs" method: no model of its own on this platform; every operation answers with a
// warning and success, so the result stays as create made it.
#include "plugins/ivs/motion/src/md_inner.h"

namespace kvmotion {

namespace {

const char kNotSupported[] = "please check alg type, this alg is not supported!! \n";

int libivs_calc_memory(void**, int64_t*, const md_bg_control_t*) {
    MD_LOGW("%s", kNotSupported);
    return 0;
}

int libivs_create(void**, uint8_t**, md_bg_control_t*) {
    MD_LOGW(" %s", kNotSupported);
    return 0;
}

int libivs_bg_process(void*, md_bg_input_t*, zvivs_bg_process_result_t*, md_bg_control_t*) {
    MD_LOGW(" %s", kNotSupported);
    return 0;
}

int libivs_release(void*) {
    MD_LOGW("%s", kNotSupported);
    return 0;
}

}  // namespace

const md_function_ptr libivs_function_ptr = {&libivs_calc_memory, &libivs_create,
                                             &libivs_bg_process, &libivs_release};

}  // namespace kvmotion
