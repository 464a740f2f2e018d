#include "plugins/common/zoo/YoloSeg.h"

#include "plugins/common/zoo/PolygonGeometry.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zvivs_vds_api.h"

#define BALG_OS_MODULE "balg_os"

int32_t elevator_segment_postprocess(zvivs_alg_os_output_t* output, const balg_ox_nnx_input_t* input, int32_t) {
    if (!output) {
        ZOO_LOGE(BALG_OS_MODULE, " %s failed. %s\n", "(output != NULL)", "elevator_segment_postprocess output is null");
        return -15;
    }
    if (!input || !input->pic_v2) {
        ZOO_LOGE(BALG_OS_MODULE, " %s failed. %s\n", "(input != NULL)", "elevator_segment_postprocess input is null");
        return -15;
    }
    if (output->num_instances > BALG_OD_MAX_DETECT_NUM) {
        ZOO_LOGE(BALG_OS_MODULE, " %s failed. %s\n", "(output->num_instances <= BALG_OD_MAX_DETECT_NUM)",
                 "elevator_segment_postprocess instances num is more than BALG_OD_MAX_DETECT_NUM\n");
        return -15;
    }
    const int32_t w = input->pic_v2->width, h = input->pic_v2->height;
    const zvivs_alg_polygon_t* region = nullptr;
    for (int32_t i = 0; output->instances && i < output->num_instances && !region; ++i)
        if (output->instances[i].bold_type == 0) region = output->instances[i].polygon;
    if (!region || region->point_num == 0) {
        ZOO_LOGW(BALG_OS_MODULE, "results have no rule region!");
        output->num_instances = 0;
        return 0;
    }
    zvivs_alg_polygon_t poly_tmp = *region;
    for (int32_t i = 0; i < output->num_instances; ++i) {
        const zvivs_alg_polygon_t* poly = output->instances[i].polygon;
        zvivs_alg_polygon_t poly_conver{};
        int32_t rc = poly ? utils_polygon2rectrotated(poly, &poly_conver, ZVIVS_AXIS_COORDINATE_NORM_NO, w, h) : -15;
        if (rc != 0) {
            ZOO_LOGE(BALG_OS_MODULE, "%s return error! code:%d\n",
                     "utils_polygon2rectrotated(poly, &poly_conver,3,input->pic_v2->image_info.width, "
                     "input->pic_v2->image_info.height)",
                     rc);
            return rc;
        }
        zvivs_alg_polygon_t poly_rule{};
        rc = utils_combine2polygon(&poly_conver, &poly_tmp, &poly_rule, ZVIVS_AXIS_COORDINATE_NORM_NO, w, h);
        if (rc != 0) {
            ZOO_LOGE(BALG_OS_MODULE, "%s return error! code:%d\n",
                     "utils_combine2polygon(&poly_conver, &poly_tmp, &poly_rule,3,input->pic_v2->image_info.width, "
                     "input->pic_v2->image_info.height)",
                     rc);
            return rc;
        }
        poly_tmp = poly_rule;
    }
    zvivs_alg_polygon_t poly_rule{};
    const int32_t rc = utils_polygon2rectrotated(&poly_tmp, &poly_rule, ZVIVS_AXIS_COORDINATE_NORM_NO, w, h);
    if (rc != 0) {
        ZOO_LOGE(BALG_OS_MODULE, "%s return error! code:%d\n",
                 "utils_polygon2rectrotated(&poly_tmp, &poly_rule,3,input->pic_v2->image_info.width, "
                 "input->pic_v2->image_info.height)",
                 rc);
        return rc;
    }
    output->num_instances = 1;
    output->instances[0].bold_type = 0;
    *output->instances[0].polygon = poly_rule;
    return 0;
}
