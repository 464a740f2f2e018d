// Detector model selection by scene.
#include "plugins/common/zoo/OdSelect.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/ZooLog.h"

namespace {

// A refusal: the table's message, and -2.
#define REFUSE(...)                            \
    do {                                       \
        ZOO_LOGE(BALG_OD_MODULE, __VA_ARGS__); \
        return BALG_OX_EUNSUPPORTED;           \
    } while (0)

int32_t compose(const balg_ox_param_t* p, const char* name, balg_ox_models_t* models,
                int32_t index) {
    return balg_compose_model_path(p, name, models, index, BALG_OD_MODULE);
}

// Steps 1 to 3 of every selection function.
int32_t begin(const balg_ox_param_t* p, balg_ox_models_t* m, int32_t func, const char* fn,
              const char* cond) {
    if (!p) {
        ZOO_LOGE(BALG_OD_MODULE, " %s failed. %s\n", "(p_nnx_param != NULL)",
                 (std::string(fn) + " p_nnx_param is null").c_str());
        return BALG_OX_EINVAL;
    }
    if (!m) {
        ZOO_LOGE(BALG_OD_MODULE, " %s failed. %s\n", "(nnx_models != NULL)",
                 (std::string(fn) + " nnx_models is null").c_str());
        return BALG_OX_EINVAL;
    }
    if (p->func_type != func) {
        ZOO_LOGE(BALG_OD_MODULE, " %s failed. %s\n", cond,
                 (std::string(fn) + " func_type is not right").c_str());
        return BALG_OX_EINVAL;
    }
    m->num = 1;
    base_io_nnx_param(p, 1, fn);
    return 0;
}

bool in(int32_t v, std::initializer_list<int32_t> set) {
    for (int32_t x : set)
        if (v == x) return true;
    return false;
}

// The panorama-traffic rows shared by the IVS and PTZ tables.
int32_t pano(const balg_ox_param_t* p, balg_ox_models_t* m) {
    const int32_t sub = p->sub_scene_type, img = p->image_type;
    if (p->scene_type != 23) return compose(p, "od-visible-smart_panotraffic_normal", m, 0);
    if (sub == 0) REFUSE("please check subscene, default 0 is not allowed\n");
    if (!in(sub, {1, 2, 3})) REFUSE("please check subscene, %d is invalid \n", sub);
    if (img != 0 && img != 2)
        REFUSE("Not supported image type, now only support visible and infrared\n");
    static const char* const names[2][3] = {
        {"od-visible-smart_panotraffic_normal", "od-visible-smart_panotraffic_high",
         "od-visible-smart_panotraffic_near"},
        {"od-infrared-smart_panotraffic_normal", "od-infrared-smart_panotraffic_high",
         "od-infrared-smart_panotraffic_near"}};
    return compose(p, names[img == 2 ? 1 : 0][sub - 1], m, 0);
}

const char* byImage(int32_t img, const char* visible, const char* thermal, const char* infrared) {
    return img == 0 ? visible : img == 1 ? thermal : img == 2 ? infrared : nullptr;
}

}  // namespace

int32_t select_ivs_od_model(balg_ox_param_t* p, balg_ox_models_t* m) {
    const int32_t r0 = begin(p, m, ZVIVS_ALG_FUNC_TYPE_IVS, "select_ivs_od_model",
                             "(ZVIVS_ALG_FUNC_TYPE_IVS == p_nnx_param->func_type)");
    if (r0 != 0) return r0;
    const int32_t sub = p->sub_func_type, scene = p->scene_type, ss = p->sub_scene_type,
                  img = p->image_type;
    if (in(sub, {1, 17, 18, 20})) {
        if (scene == 0) {
            const char* n = byImage(img, "od-visible-universal", "od-thermal-universal",
                                    "od-infrared-universal");
            if (!n) REFUSE("IVS NORMAL scene_type(%d) image_type:%d unsupported!\n", scene, img);
            return compose(p, n, m, 0);
        }
        if (scene == ZVIVS_SCENE_TYPE_WATER)
            REFUSE("un support scene_type(ZVIVS_SCENE_TYPE_WATER) please use ivea sub_func\n");
        if (scene == 7) return compose(p, "od-visible-indoor", m, 0);
        if (scene == 24) return compose(p, "od-visible-animal", m, 0);
        REFUSE("IVS NORMAL scene_type(%d) image_type:%d unsupported!\n", scene, img);
    }
    switch (sub) {
        case 2: {
            struct Row {
                int32_t scene, img;
                const char* name;
            };
            static const Row rows[] = {
                {0, 1, "od-thermal-universal"},  {0, 0, "od-visible-universal"},
                {0, 2, "od-infrared-universal"}, {7, 1, "od-thermal-indoor"},
                {7, 0, "od-visible-indoor"},     {14, 1, "od-thermal-personcount"},
                {15, 1, "od-thermal-hand"},      {17, 1, "od-thermal-water"}};
            for (const Row& r : rows)
                if (r.scene == scene && r.img == img) return compose(p, r.name, m, 0);
            REFUSE("IVS THERMAL scene_type (%d) image_type(%d) unsupported!\n", scene, img);
        }
        case 3:
            return compose(p, "od-visible-indoor", m, 0);
        case 4: {
            const char* n =
                scene == 0 ? byImage(img, "od-climb-visible-universal",
                                     "od-climb-thermal-universal", "od-climb-infrared-universal")
                           : nullptr;
            if (!n) REFUSE("IVS NORMAL scene_type(%d) image_type:%d unsupported!\n", scene, img);
            return compose(p, n, m, 0);
        }
        case 6:
            if (scene == 0) return compose(p, "od-visible-coal-normal", m, 0);
            if (scene == 7) return compose(p, "od-visible-coal-indoor", m, 0);
            return BALG_OX_EUNSUPPORTED;
        case 7:
            return compose(p, img == 1 ? "od-thermal-machineshop" : "od-visible-machineshop", m, 0);
        case 12:
            if (scene != 24)
                REFUSE("IVS ANIMAL scene_type (%d) image_type(%d) not match!\n", scene, img);
            if (ss == 0) return compose(p, "od-universal-animal", m, 0);
            if (ss == 1) return compose(p, "od-bird-animal", m, 0);
            REFUSE("IVS ANIMAL sub_scene_type (%d) image_type(%d) not match!\n", ss, img);
        case 13:
            if (scene == 0) {
                if (img == 0) return compose(p, "od-visible-airportuniversal", m, 0);
                if (img == 1) return compose(p, "od-thermal-airportuniversal", m, 0);
                REFUSE("IVS AIRPORT sub_scene_type (%d) image_type(%d) not match!\n", ss, img);
            }
            if (scene == 23 && img == 0) return compose(p, "od-visible-airportHD", m, 0);
            REFUSE("IVS AIRPORT scene_type (%d) image_type(%d) not match!\n", scene, img);
        case 14:
            if (scene == 1) return compose(p, "od-shortcut-traffic", m, 0);
            if (scene != 23) return compose(p, "od-shortcut", m, 0);
            if (ss == 0) REFUSE("please check subscene, default 0(UNKOWN) is not allowed\n");
            if (!in(ss, {1, 2, 3})) REFUSE("please check subscene, %d is invalid \n", ss);
            if (img != 0 && img != 2)
                REFUSE("Not supported image type, now only support visible and infrared\n");
            if (ss == 3)
                return compose(p,
                               img == 2 ? "od-infrared-near_target_position"
                                        : "od-visible-near_target_position",
                               m, 0);
            return compose(
                p, img == 2 ? "od-infrared-super_high_position" : "od-visible-super_high_position",
                m, 0);
        case 15:
            return pano(p, m);
        case 16: {
            const char* n = img == 1   ? "od-thermal-universal"
                            : img == 0 ? "od-visible-universal"
                                       : nullptr;
            if (!n) REFUSE("IVS_THERMAL_FUSION dosen't support image_type: %d\n", img);
            return compose(p, n, m, 0);
        }
        case 19:
            return compose(p, "od-visible-ivstrovix", m, 0);
        default:
            REFUSE("IVS NORMAL func_type(%d)  unsupported!\n", sub);
    }
}

int32_t select_smd_od_model(balg_ox_param_t* p, balg_ox_models_t* m) {
    const int32_t r0 = begin(p, m, ZVIVS_ALG_FUNC_TYPE_SMD, "select_smd_od_model",
                             "(ZVIVS_ALG_FUNC_TYPE_SMD == p_nnx_param->func_type)");
    if (r0 != 0) return r0;
    if (p->sub_func_type == 1) return compose(p, "smd-visible-normal", m, 0);
    if (p->sub_func_type == 2)
        return compose(p, p->scene_type == 7 ? "smd-visible-urvapet" : "smd-visible-onlyod", m, 0);
    REFUSE("func:ZVIVS_ALG_FUNC_TYPE_SMD sub_func:%d unsupported!\n", p->sub_func_type);
}

int32_t select_om_od_model(balg_ox_param_t* p, balg_ox_models_t* m) {
    const int32_t r0 = begin(p, m, ZVIVS_ALG_FUNC_TYPE_OM, "select_om_od_model",
                             "(ZVIVS_ALG_FUNC_TYPE_OM == p_nnx_param->func_type)");
    if (r0 != 0) return r0;
    const int32_t sub = p->sub_func_type, scene = p->scene_type, ss = p->sub_scene_type;
    int32_t r = BALG_OX_EUNSUPPORTED;
    if (in(sub, {1, 2}) && scene == 0) {
        r = compose(p, "od-visible-elevator-normal", m, 0);
        if (r == 0) r = compose(p, "od-visible-elevator-corridor", m, 1);
        if (r != 0) return r;
        m->num = 2;
        ZOO_LOGW(BALG_OD_MODULE, "choose  model1:%s model2:%s\n", m->pp_model_path[0],
                 m->pp_model_path[1]);
        ZVIVS_SDK_Printf("\033[1m\033[40;33m [om] choose model:%s\033[0m\n\n", m->pp_model_path[0]);
        return 0;
    }
    struct Row {
        int32_t sub, scene, ss;  // -1: any
        const char* name;
    };
    static const Row rows[] = {{3, 0, -1, "od-visible-elevator-gasjar"},
                               {3, 7, -1, "od-visible-elevator-shortcut"},
                               {4, 0, -1, "od-visible-article-normal"},
                               {4, 8, -1, "od-visible-article-atm"},
                               {5, 0, -1, "od-visible-article-traffic"},
                               {6, 0, -1, "od-visible-article-dangerous"},
                               {8, 0, -1, "od-visible-article-emergemcy"},
                               {8, 23, -1, "od-visible-article-parking"},
                               {8, 28, 1, "od-visible-article-gasstation"},
                               {8, 28, 5, "od-visible-article-barrel"},
                               {8, 28, 6, "od-visible-article-fuelinggun"},
                               {9, 0, -1, "od-visible-article-shortcut"},
                               {9, 1, -1, "od-visible-article-shortcut-parking"},
                               {9, 26, 1, "od-visible-article-shortcut-carrybag"},
                               {9, 29, -1, "od-visible-article-shortcut-vehicle-mounted"}};
    for (const Row& row : rows) {
        if (row.sub != sub || row.scene != scene || (row.ss >= 0 && row.ss != ss)) continue;
        r = compose(p, row.name, m, 0);
        if (r != 0) return r;
        ZVIVS_SDK_Printf("\033[1m\033[40;33m [om] choose model:%s\033[0m\n\n", m->pp_model_path[0]);
        return 0;
    }
    REFUSE("func:ZVIVS_ALG_FUNC_TYPE_OM sub_func:%d unsupported!\n", sub);
}

int32_t select_ptzt_od_model(balg_ox_param_t* p, balg_ox_models_t* m) {
    const int32_t r0 = begin(p, m, ZVIVS_ALG_FUNC_TYPE_PTZT, "select_ptzt_od_model",
                             "(ZVIVS_ALG_FUNC_TYPE_PTZT == p_nnx_param->func_type)");
    if (r0 != 0) return r0;
    const int32_t sub = p->sub_func_type, scene = p->scene_type, ss = p->sub_scene_type,
                  img = p->image_type;
    switch (sub) {
        case 1:
        case 2: {
            const char* n = nullptr;
            if (scene == 0)
                n = byImage(img, "ptzt-od-visible-universal", "ptzt-od-thermal-universal",
                            "ptzt-od-infrared-universal");
            else if (scene == 17 && img == 0)
                n = "ptzt-od-visible-water";
            else if (scene == 17 && img == 1)
                n = "ptzt-od-thermal-water";
            else if (scene == 21 && ss == 3 && (img == 0 || img == 1))
                n = "ptzt-od-thermal-uav";
            if (n) return compose(p, n, m, 0);
            if (sub == 1)
                REFUSE(
                    "PTZT NORMAL scene_type(%d) sub_scene_type(%d) image_type(%d) unsupported!\n",
                    scene, ss, img);
            REFUSE("PTZT THERMAL scene_type(%d) sub_scene_type(%d) image_type(%d) unsupported!\n",
                   scene, ss, img);
        }
        case 3:
            return compose(p, "ptzt-od-visible-indoor", m, 0);
        case 4:
            if (scene == 24 && ss == 0) return compose(p, "ptzt-od-universal-animal", m, 0);
            if (scene == 24 && ss == 1) return compose(p, "ptzt-od-universal-bird", m, 0);
            REFUSE("PTZT ANIMAL scene_type (%d) sub_scene_type(%d) image_type(%d) unsupported!\n",
                   scene, ss, img);
        case 5:
            if (scene == 0 && (img == 0 || img == 1))
                return compose(p, "ptzt-od-universal-airportuniversal", m, 0);
            REFUSE("PTZT AIRPORT scene_type (%d) sub_scene_type(%d) image_type(%d) unsupported!\n",
                   scene, ss, img);
        case 6:
            return compose(p, "ptzt-od-shortcut", m, 0);
        case 7:
            return pano(p, m);
        default:
            REFUSE("PTZT NORMAL func_type(%d)  unsupported!\n", sub);
    }
}

int32_t select_ivea_od_model(balg_ox_param_t* p, balg_ox_models_t* m) {
    const int32_t r0 = begin(p, m, ZVIVS_ALG_FUNC_TYPE_IVEA, "select_ivea_od_model",
                             "(ZVIVS_ALG_FUNC_TYPE_IVEA == p_nnx_param->func_type)");
    if (r0 != 0) return r0;
    const int32_t img = p->image_type;
    if (p->sub_func_type == 1) {
        if (img == 0 || img == 2) return compose(p, "od-ivea-normal-visible", m, 0);
        if (img == 1) return compose(p, "od-ivea-normal-thermal", m, 0);
        REFUSE("ZVIVS_ALG_SUB_FUNC_IVEA_NORMAL: image_type (%d) not match! \n", img);
    }
    if (p->sub_func_type == 2) {
        if (img == 0) return compose(p, "od-ivea-pano-visible", m, 0);
        if (img == 2) return compose(p, "od-ivea-pano-infrared", m, 0);
        REFUSE("ZVIVS_ALG_SUB_FUNC_IVEA_PANO: image_type (%d) not match! \n", img);
    }
    REFUSE("func:ZVIVS_ALG_FUNC_TYPE_IVEA sub_func:%d unsupported!\n", p->sub_func_type);
}

int32_t select_tids_od_model(balg_ox_param_t* p, balg_ox_models_t* m) {
    const int32_t r0 = begin(p, m, ZVIVS_ALG_FUNC_TYPE_TIDS, "select_tids_od_model",
                             "(ZVIVS_ALG_FUNC_TYPE_TIDS == p_nnx_param->func_type)");
    if (r0 != 0) return r0;
    static const char* const kinds[] = {"normal", "highsense",   "fusion",  "animal",
                                        "climb",  "machineshop", "airport", "uav"};
    static const char* const words[] = {"NORMAL", "HIGHSENSE",   "THERMAL_FUSION", "ANIMAL",
                                        "CLIMB",  "MACHINESHOP", "AIRPORT",        "UAV"};
    const int32_t sub = p->sub_func_type, img = p->image_type;
    if (sub < 1 || sub > 8)
        REFUSE("func:ZVIVS_ALG_FUNC_TYPE_TIDS, sub_func:%d unsupported!\n", sub);
    static const char* const lights[] = {"visible", "thermal", "infrared"};
    if (img < 0 || img > 2)
        REFUSE("ZVIVS_ALG_SUB_FUNC_TIDS_%s: image_type (%d) not match! \n", words[sub - 1], img);
    const std::string name = std::string("od-tids-") + kinds[sub - 1] + "-" + lights[img];
    const int32_t r = compose(p, name.c_str(), m, 0);
    if (r != 0) return r;
    ZVIVS_SDK_Printf("\033[1m\033[40;33m [TIDS] choose model:%s\033[0m\n\n", m->pp_model_path[0]);
    return 0;
}

int32_t balg_select_model(const balg_select_frame_t* f, const balg_ox_param_t* p_nnx_param,
                          balg_ox_models_t* nnx_models) {
    if (!p_nnx_param) {
        ZOO_LOGE_AT_SITE(f->module, f->file, f->line, f->function, " %s failed. %s\n",
                         "(p_nnx_param != NULL)", f->null_text);
        return BALG_OX_EINVAL;
    }
    if (!nnx_models) return BALG_OX_EINVAL;
    if (use_direct_model_path(p_nnx_param, nnx_models) != 0) {
        if (const char* model_prefix_name = f->prefix_name) {
            ZVIVS_SDK_Printf(f->prefix_line, model_prefix_name);
            const int32_t r = ZVOP_NNX_Utils_GetModelPath(
                p_nnx_param->p_model_path, model_prefix_name, nnx_models->pp_model_path[0],
                static_cast<int32_t>(sizeof nnx_models->pp_model_path[0]),
                &p_nnx_param->plat_config);
            if (r != 0) {
                // The variable's value is the name: the log shows the call, not the value.
                ZOO_LOGE_AT_SITE(f->module, f->file, f->line, f->function,
                                 "[BALG_OX]FUNC CALL %s return error code:%d\n",
                                 "ZVOP_NNX_Utils_GetModelPath((zvop_char_t*)p_nnx_param->"
                                 "p_model_path, model_prefix_name, nnx_models->pp_model_path[0], "
                                 "sizeof(nnx_models->pp_model_path[0]), pplatform_config)",
                                 r);
                return r;
            }
            nnx_models->num = 1;
        } else {
            auto* p = const_cast<balg_ox_param_t*>(p_nnx_param);
            const balg_select_row_t* row = nullptr;
            for (int32_t i = 0; i < f->row_count && !row; ++i)
                if (f->rows[i].func_type == p->func_type) row = &f->rows[i];
            if (!row) {
                ZOO_LOGE_AT_SITE(f->module, f->file, f->line, f->function, f->unsupported,
                                 p->func_type);
                return BALG_OX_EUNSUPPORTED;
            }
            const int32_t r = row->select(p, nnx_models);
            if (r != 0) {
                ZOO_LOGE_AT_SITE(f->module, f->file, f->line, f->function,
                                 "%s return error! code:%d\n", row->call, r);
                return r;
            }
        }
    }
    balg_print_chosen_models(nnx_models);
    return 0;
}

int32_t od_select_model(const balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models) {
    static const balg_select_row_t rows[] = {
        {ZVIVS_ALG_FUNC_TYPE_IVS, select_ivs_od_model,
         "select_ivs_od_model(const_cast<balg_ox_param_t*>(p_nnx_param), nnx_models)"},
        {ZVIVS_ALG_FUNC_TYPE_SMD, select_smd_od_model,
         "select_smd_od_model(const_cast<balg_ox_param_t*>(p_nnx_param), nnx_models)"},
        {ZVIVS_ALG_FUNC_TYPE_OM, select_om_od_model,
         "select_om_od_model(const_cast<balg_ox_param_t*>(p_nnx_param), nnx_models)"},
        {ZVIVS_ALG_FUNC_TYPE_PTZT, select_ptzt_od_model,
         "select_ptzt_od_model(const_cast<balg_ox_param_t*>(p_nnx_param), nnx_models)"},
        {ZVIVS_ALG_FUNC_TYPE_IVEA, select_ivea_od_model,
         "select_ivea_od_model(const_cast<balg_ox_param_t*>(p_nnx_param), nnx_models)"},
        {ZVIVS_ALG_FUNC_TYPE_TIDS, select_tids_od_model,
         "select_tids_od_model(const_cast<balg_ox_param_t*>(p_nnx_param), nnx_models)"}};
    const balg_select_frame_t frame = {
        BALG_OD_MODULE,
        "od_select_model  p_nnx_param is null",
        std::getenv("BLAG_OD_MODEL_PREFIX_NAME"),
        "\033[1;33m[param]\t[ivs_od]model_prefix_name            |\t       %s\n\033[m",
        rows,
        static_cast<int32_t>(sizeof rows / sizeof rows[0]),
        "balg_nnx_select_od_model func_type:%d unsupported!\n",
        __FILE__,
        __LINE__,
        __func__};
    return balg_select_model(&frame, p_nnx_param, nnx_models);
}

int32_t balg_compose_model_path(const balg_ox_param_t* p, const char* name,
                                balg_ox_models_t* models, int32_t index, const char* module) {
    const int32_t r = ZVOP_NNX_Utils_GetModelPath(
        p->p_model_path, name, models->pp_model_path[index],
        static_cast<int32_t>(sizeof models->pp_model_path[index]), &p->plat_config);
    if (r != 0) {
        const std::string call =
            std::string(
                "ZVOP_NNX_Utils_GetModelPath((zvop_char_t*)p_nnx_param->p_model_path, "
                "(zvop_char_t*)\"") +
            name + "\", model_path, len, pplatform_config)";
        ZOO_LOGE(module, "[BALG_OX]FUNC CALL %s return error code:%d\n", call.c_str(), r);
        return r;
    }
    return 0;
}

void balg_print_chosen_models(const balg_ox_models_t* nnx_models) {
    zoo_print(ZOO_YELLOW,
              "********************************chioce model(%d)*******************************\n",
              nnx_models->num);
    for (int32_t i = 0; i < nnx_models->num; ++i)
        zoo_print(ZOO_YELLOW, "model_name(%d):%s\n", i, nnx_models->pp_model_path[i]);
    zoo_print(ZOO_YELLOW,
              "*********************************chioce model*********************************\n\n");
}
