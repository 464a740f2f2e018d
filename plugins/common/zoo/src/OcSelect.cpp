// Classification model selection by scene.
#include "plugins/common/zoo/OcSelect.h"

#include <cstdio>
#include <cstdlib>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/OcBase.h"
#include "plugins/common/zoo/OdSelect.h"
#include "plugins/common/zoo/ZooLog.h"

namespace {

#define OC_REFUSE(code, ...)                   \
    do {                                       \
        ZOO_LOGE(BALG_OC_MODULE, __VA_ARGS__); \
        return code;                           \
    } while (0)

int32_t compose(const balg_ox_param_t* p, const char* name, balg_ox_models_t* models,
                int32_t index) {
    return balg_compose_model_path(p, name, models, index, BALG_OC_MODULE);
}

int32_t begin(const balg_ox_param_t* p, balg_ox_models_t* m, const char* fn,
              const char* null_models) {
    if (!m) {
        ZOO_LOGE(BALG_OC_MODULE, " %s failed. %s\n", "(nnx_models != NULL)", null_models);
        return BALG_OX_EINVAL;
    }
    if (!p) return BALG_OX_EINVAL;
    m->num = 1;
    base_io_nnx_param(p, 1, fn);
    return 0;
}

bool in(int32_t v, std::initializer_list<int32_t> set) {
    for (int32_t x : set)
        if (v == x) return true;
    return false;
}

// By image type: visible 0, thermal 1, infrared 2.
const char* byImage(int32_t img, const char* visible, const char* thermal, const char* infrared) {
    return img == 0 ? visible : img == 1 ? thermal : img == 2 ? infrared : nullptr;
}

// The panorama and shortcut rows of scene 23: by sub-scene (1, 2, 3) and image (visible, infrared).
int32_t highPosition(const balg_ox_param_t* p, balg_ox_models_t* m, const char* const names[3][2],
                     const char* zero) {
    const int32_t ss = p->sub_scene_type, img = p->image_type;
    if (ss == 0) OC_REFUSE(-2, "%s", zero);
    if (!in(ss, {1, 2, 3})) OC_REFUSE(-2, "please check subscene, %d is invalid \n", ss);
    if (img != 0 && img != 2)
        OC_REFUSE(-2, "Not supported image type, now only support visible and infrared\n");
    return compose(p, names[ss - 1][img == 2 ? 1 : 0], m, 0);
}

}  // namespace

int32_t select_ivs_oc_model(balg_ox_param_t* p, balg_ox_models_t* m) {
    const int32_t r0 = begin(p, m, "select_ivs_oc_model", "select_ivs_oc_model nnx_models is null");
    if (r0 != 0) return r0;
    const int32_t sub = p->sub_func_type, scene = p->scene_type, ss = p->sub_scene_type,
                  img = p->image_type;
    if (in(sub, {1, 17, 18, 19})) {
        if (scene == 0) {
            const char* n =
                byImage(img, "oc_normal_visible", "oc_normal_thermal", "oc_normal_infrared");
            if (!n)
                OC_REFUSE(-2, "IVS NORMAL scene_type(%d) image_type:%d unsupported!\n", scene, img);
            return compose(p, n, m, 0);
        }
        if (scene == ZVIVS_SCENE_TYPE_WATER)
            OC_REFUSE(-2,
                      "un support scene_type(ZVIVS_SCENE_TYPE_WATER) please use ivea sub_func\n");
        if (scene == 7) return compose(p, "oc_indoor_visible", m, 0);
        OC_REFUSE(-2, "IVS NORMAL scene_type(%d) image_type:%d unsupported!\n", scene, img);
    }
    switch (sub) {
        case 2: {
            struct Row {
                int32_t scene, img;
                const char* name;
            };
            static const Row rows[] = {
                {0, 1, "oc_normal_thermal"},       {0, 0, "oc_normal_visible"},
                {0, 2, "oc_normal_infrared"},      {7, 1, "oc_indoor_thermal"},
                {7, 0, "oc_indoor_visible"},       {7, 2, "oc_indoor_infrared"},
                {14, 1, "oc_personcount_thermal"}, {15, 1, "oc_hand_thermal"},
                {17, 1, "oc_water_thermal"}};
            for (const Row& r : rows)
                if (r.scene == scene && r.img == img) return compose(p, r.name, m, 0);
            OC_REFUSE(-2, "IVS THERMAL scene_type (%d) image_type(%d) unsupported!\n", scene, img);
        }
        case 3:
            return compose(p, "oc_normal_visible", m, 0);
        case 4:
            if (scene == 0 && img == 0) return compose(p, "oc_climb_visible", m, 0);
            if (scene == 0 && img == 2) return compose(p, "oc_climb_infrared", m, 0);
            OC_REFUSE(-1, "IVS NORMAL scene_type(%d) image_type:%d unsupported!\n", scene, img);
        case 5:
            return compose(p, "oc_wupin_visible", m, 0);
        case 6:
            if (scene == 0) return compose(p, "oc_coal_normal", m, 0);
            if (scene == 7) return compose(p, "oc_coal_indoor", m, 0);
            OC_REFUSE(-2, "IVS COAL scene_type(%d) image_type:%d unsupported!\n", scene, img);
        case 7:
            return compose(p, "oc_machineshop_visible", m, 0);
        case 12:
            if (scene != 24)
                OC_REFUSE(-2, "IVS ANIMAL scene_type (%d) image_type(%d) not match!\n", scene, img);
            if (ss == 0) return compose(p, "oc_animal_universal", m, 0);
            if (ss == 1) return compose(p, "oc_animal_bird", m, 0);
            OC_REFUSE(-2, "IVS ANIMAL sub_scene_type (%d) image_type(%d) not match!\n", ss, img);
        case 13:
            if (scene == 0 && img == 0) return compose(p, "oc_airportuniversal_visible", m, 0);
            if (scene == 23 && img == 0) return compose(p, "oc_airportHD_visible", m, 0);
            OC_REFUSE(-2, "IVS AIRPORT scene_type (%d) image_type(%d) not match!\n", scene, img);
        case 14: {
            if (scene == 1) return compose(p, "oc_shortcut_traffic", m, 0);
            if (scene != 23) return compose(p, "oc_shortcut", m, 0);
            static const char* const names[3][2] = {
                {"oc_super_high_position_visible", "oc_super_high_position_infrared"},
                {"oc_super_high_position_visible", "oc_super_high_position_infrared"},
                {"oc_near_target_position_visible", "oc_near_target_position_infrared"}};
            return highPosition(p, m, names,
                                "please check subscene, default 0(UNKOWN) is not allowed\n");
        }
        case 15: {
            if (scene != 23) return compose(p, "oc_smart_panotraffic_normal_visible", m, 0);
            static const char* const names[3][2] = {
                {"oc_smart_panotraffic_normal_visible", "oc_smart_panotraffic_normal_infrared"},
                {"oc_smart_panotraffic_high_visible", "oc_smart_panotraffic_high_infrared"},
                {"oc_smart_panotraffic_near_visible", "oc_smart_panotraffic_near_infrared"}};
            return highPosition(p, m, names, "please check subscene, default 0 is not allowed\n");
        }
        case 128:
            return compose(p, "oc_attr_ped", m, 0);
        case 129:
            return compose(p, "oc_attr_vcc", m, 0);
        case 130:
            return compose(p, "oc_attr_preid", m, 0);
        case 131:
            return compose(p, "oc_attr_vreid", m, 0);
        case 132:
        case 133: {
            m->num = 2;
            const int32_t r = compose(p, sub == 132 ? "oc_attr_ped" : "oc_attr_vcc", m, 0);
            if (r != 0) return r;
            return compose(p, sub == 132 ? "oc_attr_preid" : "oc_attr_vreid", m, 1);
        }
        default:
            OC_REFUSE(-2, "alg_scene_params with alg_func: %d, alg_sub_func: %d unsupported!\n",
                      p->func_type, sub);
    }
}

int32_t select_ptzt_oc_model(balg_ox_param_t* p, balg_ox_models_t* m) {
    const int32_t r0 =
        begin(p, m, "select_ptzt_oc_model", "select_ptzt_oc_model nnx_models is null");
    if (r0 != 0) return r0;
    const int32_t sub = p->sub_func_type, scene = p->scene_type, ss = p->sub_scene_type,
                  img = p->image_type;
    switch (sub) {
        case 1: {
            if (scene == 0) {
                const char* n = byImage(img, "ptzt_oc_normal_visible", "ptzt_oc_normal_thermal",
                                        "ptzt_oc_normal_infrared");
                if (n) return compose(p, n, m, 0);
            }
            if (scene == ZVIVS_SCENE_TYPE_WATER) return compose(p, "ptzt_oc_water_visible", m, 0);
            if (scene == 7) return compose(p, "ptzt_oc_indoor_visible", m, 0);
            OC_REFUSE(-2, "PTZT NORMAL scene_type(%d) image_type:%d unsupported!\n", scene, img);
        }
        case 2: {
            const char* n = nullptr;
            if (scene == 0)
                n = byImage(img, "ptzt_oc_normal_visible", "ptzt_oc_normal_thermal",
                            "ptzt_oc_normal_infrared");
            if (scene == 7)
                n = byImage(img, "ptzt_oc_indoor_visible", "ptzt_oc_indoor_thermal",
                            "ptzt_oc_indoor_infrared");
            if (scene == ZVIVS_SCENE_TYPE_WATER && img == 1) n = "ptzt_oc_water_thermal";
            if (!n)
                OC_REFUSE(-2, "PTZT THERMAL scene_type (%d) image_type(%d) unsupported!\n", scene,
                          img);
            return compose(p, n, m, 0);
        }
        case 3:
            return compose(p, "ptzt_oc_normal_visible", m, 0);
        case 4:
            if (scene != 24)
                OC_REFUSE(-2, "PTZT ANIMAL scene_type (%d) image_type(%d) not match!\n", scene,
                          img);
            if (ss == 0) return compose(p, "ptzt_oc_animal_universal", m, 0);
            if (ss == 1) return compose(p, "ptzt_oc_animal_bird", m, 0);
            OC_REFUSE(-2, "PTZT ANIMAL sub_scene_type (%d) image_type(%d) not match!\n", ss, img);
        case 5:
            if (scene == 0 && img == 0) return compose(p, "ptzt_oc_airportuniversal_visible", m, 0);
            if (scene == 23 && img == 0) return compose(p, "ptzt_oc_airportHD_visible", m, 0);
            OC_REFUSE(-2, "PTZT AIRPORT scene_type (%d) image_type(%d) not match!\n", scene, img);
        case 6:
            return compose(p, "ptzt_oc_shortcut", m, 0);
        case 130:
            return compose(p, "ptzt_oc_attr_preid", m, 0);
        default:
            OC_REFUSE(-2, "alg_scene_params with alg_func: %d, alg_sub_func: %d unsupported!\n",
                      p->func_type, sub);
    }
}

int32_t select_tids_oc_model(balg_ox_param_t* p, balg_ox_models_t* m) {
    if (!m) {
        ZOO_LOGE(BALG_OC_MODULE, " %s failed. %s\n", "(nnx_models != NULL)",
                 "select_tids_oc_model nnx_models is null");
        return BALG_OX_EINVAL;
    }
    ZOO_CHECK_T(BALG_OC_MODULE, p != NULL, "(p_nnx_param != NULL)",
                "select_tids_oc_model p_nnx_param is null", BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_OC_MODULE, p->func_type == ZVIVS_ALG_FUNC_TYPE_TIDS,
                "(ZVIVS_ALG_FUNC_TYPE_TIDS == p_nnx_param->func_type)",
                "select_tids_oc_model p_nnx_param->func_type not ZVIVS_ALG_FUNC_TYPE_TIDS",
                BALG_OX_EINVAL);
    m->num = 1;
    base_io_nnx_param(p, 1, "select_tids_oc_model");
    struct Row {
        int32_t sub;
        const char* visible;
        const char* thermal;
        const char* message;
    };
    static const Row rows[] = {
        {ZVIVS_ALG_SUB_FUNC_TIDS_NORMAL, "oc-tids-normal-visible", "oc-tids-normal-thermal",
         "ZVIVS_ALG_SUB_FUNC_TIDS_NORMAL: image_type (%d) not match! \n"},
        {ZVIVS_ALG_SUB_FUNC_TIDS_HIGHSENSE, "oc-tids-normal-visible", "oc-tids-normal-thermal",
         "ZVIVS_ALG_SUB_FUNC_TIDS_NORMAL: image_type (%d) not match! \n"},
        {ZVIVS_ALG_SUB_FUNC_TIDS_THERMAL_FUSION, "oc-tids-normal-visible", "oc-tids-normal-thermal",
         "ZVIVS_ALG_SUB_FUNC_TIDS_NORMAL: image_type (%d) not match! \n"},
        {ZVIVS_ALG_SUB_FUNC_TIDS_CLIMB, "oc-tids-normal-visible", "oc-tids-normal-thermal",
         "ZVIVS_ALG_SUB_FUNC_TIDS_NORMAL: image_type (%d) not match! \n"},
        {ZVIVS_ALG_SUB_FUNC_TIDS_ANIMAL, "oc-tids-animal-visible", "oc-tids-animal-thermal",
         "ZVIVS_ALG_SUB_FUNC_TIDS_ANIMAL: image_type (%d) not match! \n"},
        {ZVIVS_ALG_SUB_FUNC_TIDS_MACHINESHOP, "oc-tids-machineshop-visible",
         "oc-tids-machineshop-thermal",
         "ZVIVS_ALG_SUB_FUNC_TIDS_MACHINESHOP: image_type (%d) not match! \n"},
        {ZVIVS_ALG_SUB_FUNC_TIDS_AIRPORT, "oc-tids-airport-visible", "oc-tids-airport-thermal",
         "ZVIVS_ALG_SUB_FUNC_TIDS_AIRPORT: image_type (%d) not match! \n"},
        {ZVIVS_ALG_SUB_FUNC_TIDS_UAV, "oc-tids-uav-visible", "oc-tids-uav-thermal",
         "ZVIVS_ALG_SUB_FUNC_TIDS_UAV: image_type (%d) not match! \n"}};
    for (const Row& r : rows) {
        if (r.sub != p->sub_func_type) continue;
        const int32_t img = p->image_type;
        if (img != 0 && img != 1 && img != 2) OC_REFUSE(-2, r.message, img);
        const char* name = img == 1 ? r.thermal : r.visible;
        ZVIVS_SDK_Printf("\033[1;33;40m [TIDS] choose model:%s\033[m\n", name);
        return compose(p, name, m, 0);
    }
    OC_REFUSE(-2, "func:ZVIVS_ALG_FUNC_TYPE_TIDS, sub_func:%d unsupported!\n", p->sub_func_type);
}

int32_t oc_select_model(const balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models) {
    static const balg_select_row_t rows[] = {
        {ZVIVS_ALG_FUNC_TYPE_PTZT, select_ptzt_oc_model,
         "select_ptzt_oc_model(const_cast<balg_ox_param_t*>(p_nnx_param), nnx_models)"},
        {ZVIVS_ALG_FUNC_TYPE_TIDS, select_tids_oc_model,
         "select_tids_oc_model(const_cast<balg_ox_param_t*>(p_nnx_param), nnx_models)"},
        {ZVIVS_ALG_FUNC_TYPE_IVS, select_ivs_oc_model,
         "select_ivs_oc_model(const_cast<balg_ox_param_t*>(p_nnx_param), nnx_models)"}};
    const balg_select_frame_t frame = {
        BALG_OC_MODULE,
        "oc_select_model  p_nnx_param is null",
        std::getenv("BLAG_OC_MODEL_PREFIX_NAME"),
        "\033[1;33m[param]\t[ivs_oc]model_prefix_name            |\t       %s\n\033[m",
        rows,
        static_cast<int32_t>(sizeof rows / sizeof rows[0]),
        "[OC]balg_nnx_select_oc_model func_type:%d unsupported!\n",
        __FILE__,
        __LINE__,
        __func__};
    return balg_select_model(&frame, p_nnx_param, nnx_models);
}
