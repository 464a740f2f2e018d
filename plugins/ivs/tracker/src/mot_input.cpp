/*
 * Turns the plates, faces and objects handed in for one frame into an array of detection records,
 * then sorts them out by region, overlap, size and class. MOT_InputFill resets the records used
 * last time and lets convertItem reject or convert each item. A record once taken in keeps its
 * place in the array; the filters clear its valid flag or note how it is covered. They share
 * count, dets and valid, and several skip invalid records, so their results depend on what ran
 * before. The scan size filter also reads max_iou, which the overlap filter writes.
 */
#include <cmath>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {

// Has to cover what ZV_MOT_InputCreate takes from the pool: the module, one record per detection
// and for each a feature buffer of 1024 bytes, or 256 floats.
uint32_t ZV_MOT_InputCalcMem(const mot_enviro_t* env) {
    const uint32_t n = static_cast<uint32_t>(env->max_det_obj_num);
    return 1024u * n + align64(uint64_t(n) * sizeof(mot_det_t)) +
           align64(sizeof(mot_input_module_t));
}

mot_input_module_t* ZV_MOT_InputCreate(mot_enviro_t* env) {
    MOT_MemPool* pool = &env->env_pool;
    auto* m = static_cast<mot_input_module_t*>(
        MemAlloc(pool, sizeof(mot_input_module_t), "ZV_MOT_InputCreate", 2461));
    if (!m) return nullptr;
    std::memset(m, 0, sizeof(*m));
    m->env = env;
    m->capacity = env->max_det_obj_num;
    m->dets = static_cast<mot_det_t*>(
        MemAlloc(pool, uint64_t(m->capacity) * sizeof(mot_det_t), "ZV_MOT_InputCreate", 2466));
    if (!m->dets) return nullptr;
    std::memset(m->dets, 0, sizeof(mot_det_t) * static_cast<size_t>(m->capacity));
    for (int32_t i = 0; i < m->capacity; ++i) {
        m->dets[i].own_feature =
            static_cast<float*>(MemAlloc(pool, 1024, "ZV_MOT_InputCreate", 2469));
        if (!m->dets[i].own_feature) return nullptr;
        m->dets[i].feature = m->dets[i].own_feature;
    }
    // Treats all records as used, so the first MOT_InputFill runs clearRecord over the whole array
    // and sets the -1 defaults.
    m->dirty = m->capacity;
    return m;
}

void ZV_MOT_InputRelease(mot_input_module_t** pm) {
    if (!pm || !*pm) return;
    std::memset(*pm, 0, sizeof(**pm));
    *pm = nullptr;
}

// The filters read both rect, two corners, and box, with the size in elements 2 and 3. Change
// either one through this function or mot_det_set_box, so that the other follows.
void mot_det_set_rect(mot_det_t* d, const int16_t* rect) {
    std::memcpy(d->rect, rect, sizeof(d->rect));
    MOT_RectToBox(d->rect, d->box);
}

void mot_det_set_box(mot_det_t* d, const int16_t* box) {
    std::memcpy(d->box, box, sizeof(d->box));
    MOT_BoxToRect(d->box, d->rect);
}

// own_feature points to a buffer allocated once in ZV_MOT_InputCreate and would be lost in the
// wipe. Index fields such as best_cover_index get -1, because 0 would mean the first record.
static void clearRecord(mot_det_t* d) {
    float* own = d->own_feature;
    std::memset(d, 0, sizeof(*d));
    d->own_feature = own;
    d->feature = own;
    d->occluder_head = d->occluder_tail = d->occluder_body = d->occluder_window = -1;
    d->optimum_roof = -1;
    d->best_cover_index = -1;
    d->related_idx[0] = d->related_idx[1] = -1;
}

static int32_t frameIndex(const void* image) {
    return image ? static_cast<int32_t>(static_cast<const zvivs_pic_v2_t*>(image)->index) : 0;
}

// The caller's plate text, terminated whatever its 32 bytes hold.
static void plateText(const mot_plate_info_t* p, char (&out)[sizeof(mot_plate_info_t::str) + 1]) {
    out[0] = '\0';
    if (!p) return;
    std::memcpy(out, p->str, sizeof(p->str));
    out[sizeof(p->str)] = '\0';
}

// One caller item into the next record; false when the item is rejected.
static bool convertItem(mot_input_module_t* m, const mot_det_item_t& it, const void* image) {
    const mot_enviro_t* env = m->env;
    const int32_t W = env->image_width, H = env->image_height;
    const int16_t x0 = it.rect[0], y0 = it.rect[1], x1 = it.rect[2], y1 = it.rect[3];
    // Boxes must lie inside the picture with the right corner right of and below the left one, and
    // carry a real confidence.
    if (!(x0 >= 0 && x0 < W && y0 >= 0 && y0 < H && x1 >= 0 && x1 < W && y1 >= 0 && y1 < H &&
          x0 < x1 && y0 < y1) ||
        !std::isfinite(it.conf)) {
        MOT_LOGI(
            "[CMOT_DEBUG_INPUT_INFO][Frame_idx:%d]:det_id:%d, rect[%d, %d, %d, %d] type:%d, "
            "sub_type:%d, "
            "conf:%.3f, width:%d, height:%d\n",
            frameIndex(image), it.det_id, x0, y0, x1, y1, it.type, it.sub_type, it.conf, W, H);
        return false;
    }
    const bool plate = it.type == 13;
    bool hasText = it.plate_info && it.plate_info->str[0] != '\0';
    // Each rejection returns before a record is touched, so the slot at count stays free for the
    // next item. In this kind a plate must come with text.
    if (mot_kind(env, 3, 6)) {
        if (plate && !hasText) {
            // sizeof does not evaluate plate_info, so a null pointer is allowed here, and
            // plateText then gives an empty string.
            char text[sizeof(it.plate_info->str) + 1];
            plateText(it.plate_info, text);
            MOT_LOGI(
                "[CMOT_DEBUG_INPUT_INFO][DJKK][FilterNoPlateStr][Frame_idx:%d]:det_id:%d, rect[%d, "
                "%d, %d, %d] type:%d, plate_info_str:%s, conf:%.3f.\n",
                frameIndex(image), it.det_id, x0, y0, x1, y1, it.type, text, it.conf);
            return false;
        }
    } else if (mot_kind(env, 1, 6)) {
        if (env->is_filter_unkown_plate && plate && it.sub_type == 0) {
            MOT_LOGI(
                "[CMOT_DEBUG_INPUT_INFO][DJKK][FilterUnkownPlate][Frame_idx:%d]:det_id:%d, "
                "rect[%d, %d, %d, %d] "
                "type:%d, subtype:%d, conf:%.3f.\n",
                frameIndex(image), it.det_id, x0, y0, x1, y1, it.type, it.sub_type, it.conf);
            return false;
        }
    }
    // The caller makes sure that count is below capacity. The slot was reset by clearRecord, so
    // fields not set below keep their defaults.
    mot_det_t* d = &m->dets[m->count];
    d->index = m->count;
    if (!mot_kind(env, 3, 6) && !mot_kind(env, 1, 6) && env->alg_sub_type == 100 &&
        it.conf < env->assoc_thr[9])
        d->low_conf_mark = 255;
    d->det_id = it.det_id;
    d->type = it.type;
    d->sub_type = it.sub_type;
    d->det_type = it.det_type;
    mot_det_set_rect(d, it.rect);
    d->conf = it.conf;
    d->userdata = it.ud;
    d->metadata = it.md;
    // Only the low byte counts, so 1 gives 1 and 256 gives 0.
    d->is_out_region = static_cast<uint8_t>(it.is_out_region & 0xff);
    d->valid = 1;
    d->overlap_free = 1;
    // The pointer is kept, not the data, so the caller's plate must outlive the use of this
    // record. Its type replaces the sub-type given in the item.
    if (it.plate_info) {
        d->plate_info = it.plate_info;
        d->sub_type = it.plate_info->type;
    }
    if (env->alg_sub_type == 5) {
        // Unlike the rejections above, a plate that fails here keeps its record and only loses
        // valid. The id is shifted as well: 3 becomes 203.
        if (plate) {
            d->det_id += 200;
            if (it.conf < 0.0001f || !it.ud || !it.plate_info) d->valid = 0;
        }
        if (d->sub_type == 4098 || d->sub_type == 4099) {
            d->sub_type = 4098;
            std::memcpy(d->rect_before_adjust, d->rect, sizeof(d->rect));
        }
        d->rsp_overlap_free = 1;
        d->occluder_head = d->occluder_tail = d->occluder_body = d->occluder_window = 0;
    }
    // kind tells which structure md points to, so it is tested before the cast. has_attr is set
    // first and taken back for types that have no attributes to copy.
    if (it.md && it.md->kind == MOT_MD_KIND_ATTR) {
        const auto* a = reinterpret_cast<const mot_md_attr_t*>(it.md);
        d->has_attr = 1;
        if (d->type == 6) {
            std::memcpy(d->face_attr, a->face_attr, sizeof(d->face_attr));
        } else if (d->type == 1 && (it.sub_type == 0 || it.sub_type == 5)) {
            // The item's sub-type decides here, as d->sub_type may already have been replaced
            // above.
            std::memcpy(d->body_attr, a->body_attr, sizeof(d->body_attr));
        } else if (d->type == 2) {
            d->vehicle_attr = a->vehicle_attr;
            std::memcpy(d->body_attr, a->body_attr, sizeof(d->body_attr));
        } else {
            d->has_attr = 0;
        }
    }
    if (env->enable_reid && env->enable_load_det_reid && it.md &&
        it.md->kind == MOT_MD_KIND_FEATURE) {
        const auto* f = reinterpret_cast<const mot_md_feature_t*>(it.md);
        d->has_feature = 1;
        // The size is in bytes: 1024 of them are the 256 floats that own_feature can hold. The
        // data is copied, so the record does not depend on the caller's buffer. Any other size is
        // logged and leaves the item accepted but without a feature.
        if (f->feature_size == 1024 && f->feature) {
            std::memcpy(d->own_feature, f->feature, 1024);
            d->feature = d->own_feature;
            d->feature_length = 256;
        } else {
            d->has_feature = 0;
            MOT_LOGE("Input od feature_size: %d != Inner feature_length: %d\n", f->feature_size,
                     256);
        }
    }
    ++m->count;
    return true;
}

// Mode 2 takes only type 6 and mode 3 only type 1, whichever list the item came in.
static bool modeTakes(const mot_enviro_t* env, int32_t type) {
    if (env->system_running_mode == 2) return type == 6;
    if (env->system_running_mode == 3) return type == 1;
    return true;
}

static void printList(const char* label, int32_t fi, int32_t num, const mot_det_item_t* items,
                      int32_t which) {
    (void)label;
    if (!items) return;
    for (int32_t i = 0; i < num; ++i) {
        const mot_det_item_t& d = items[i];
        MOT_LOGI(
            "[DEBUG_INPUT_DET][Frame_Index:%4d]:[%03d] det_id:%3d type:%2d sub_type:%4d rect:[%4d "
            "%4d %4d %4d] "
            "conf:%.2f det_type:%d is_out_region:%d - ud:%p, md:%p\n",
            fi, i + 1, d.det_id, d.type, d.sub_type, d.rect[0], d.rect[1], d.rect[2], d.rect[3],
            d.conf, d.det_type, static_cast<int>(d.is_out_region & 0xff), d.ud,
            static_cast<const void*>(d.md));
        if (!d.plate_info) continue;
        char text[sizeof(d.plate_info->str) + 1];
        plateText(d.plate_info, text);
        if (which == 2) {
            MOT_LOGI(
                "[DEBUG_INPUT_DET][Frame_Index:%4d]:[ 2 ] [Plate] color:%2d type:%2d conf:%.2f "
                "str:%s.\n",
                fi, d.plate_info->color, d.plate_info->type, d.plate_info->conf, text);
        } else if (d.type == 13) {
            MOT_LOGI(
                "[DEBUG_INPUT_DET][Frame_Index:%4d]:[ 1 ] [Plate] color:%2d type:%2d conf:%.2f "
                "str:%s.\n",
                fi, d.plate_info->color, d.plate_info->type, d.plate_info->conf, text);
        }
    }
}

// Plates go in first, then faces, then objects, until the array is full. With capacity 100, 10
// plates, 20 faces and 80 objects, none refused, 70 slots are left for objects; these are taken
// from the end of their list, so objects 79 to 10 get in and 9 to 0 do not.
int32_t MOT_InputFill(mot_input_module_t* m, const mot_input_t* in) {
    // Only the records filled last time are reset, which relies on nobody writing to records at or
    // beyond count.
    const int32_t dirty = m->dirty < m->capacity ? m->dirty : m->capacity;
    for (int32_t i = 0; i < dirty; ++i) clearRecord(&m->dets[i]);
    m->count = 0;
    const mot_enviro_t* env = m->env;
    const void* image = in ? in->image : nullptr;
    // A null array or a negative count becomes 0, so neither the loops nor printList read from it.
    auto num = [](int32_t n, const void* p) { return p && n > 0 ? n : 0; };
    int32_t np = in ? num(in->plate_info_num, in->plate_info) : 0;
    int32_t nf = in ? num(in->face_info_num, in->face_info) : 0;
    int32_t no = in ? num(in->obj_info_num, in->obj_info) : 0;
    for (int32_t i = 0; i < np && m->count < m->capacity; ++i)
        if (modeTakes(env, in->plate_info[i].type)) convertItem(m, in->plate_info[i], image);
    for (int32_t i = 0; i < nf && m->count < m->capacity; ++i)
        if (modeTakes(env, in->face_info[i].type)) convertItem(m, in->face_info[i], image);
    for (int32_t i = no - 1; i >= 0 && m->count < m->capacity; --i)
        if (modeTakes(env, in->obj_info[i].type)) convertItem(m, in->obj_info[i], image);
    m->dirty = m->count;
    m->image = image;
    m->od_metadata = in ? in->od_metadata : nullptr;
    // The failure is reported only after the records and metadata are set, so the module can hold
    // detections when MOT_RET_FAIL is returned. A null in ends here too, with count 0.
    if (!image) {
        MOT_LOGE("ot_input->image is empty!\n");
        return MOT_RET_FAIL;
    }
    if (MOT_LOG_ON(3)) {
        const auto* p = static_cast<const zvivs_pic_v2_t*>(image);
        int32_t fi = frameIndex(image);
        MOT_LOGI("INPUT_DET Frame_Index: %4d\n", fi);
        MOT_LOGI("INPUT_IMAGE: Width: %4d Height: %4d Stride: %4d pAddr: %p\n", p->width, p->height,
                 p->stride, p->buffer_addr1.addr1);
        MOT_LOGI("INPUT_METADATA: %p \n", m->od_metadata);
        MOT_LOGI("INPUT_TOTAL_NUM: %3d | obj_num: %3d face_num: %3d plate_num: %3d\n", m->count, no,
                 nf, np);
        printList("obj", fi, no, in->obj_info, 1);
        printList("face", fi, nf, in->face_info, 1);
        printList("plate", fi, np, in->plate_info, 2);
    }
    return 0;
}

// ---- filters ------------------------------------------------------------------------------------
void MOT_InputRegionFilter(mot_input_module_t* m, mot_enviro_t* env) {
    // The mark is set region by region and not taken back. With two enabled regions of type 1 a
    // box must therefore pass both to stay valid.
    const mot_region_cfg_t& cfg = env->region_cfg;
    // In scan mode a region of type 1 must hold both the top-left and the bottom-right corner;
    // otherwise the centre of the box decides.
    const bool scan = (env->scene_info.func == 8 && env->scene_info.sub_func == 20) ||
                      env->scan_mode == 1 || env->alg_sub_type == 13;
    if (cfg.regions)
        for (int32_t r = 0; r < cfg.region_num && r < 10; ++r) {
            const mot_region_rec_t& reg = cfg.regions[r];
            if (reg.enable != 1) continue;
            for (int32_t i = 0; i < m->count; ++i) {
                mot_det_t* d = &m->dets[i];
                if (scan) {
                    if (reg.region_type != 1) continue;
                    mot_point16_t a{d->rect[0], d->rect[1]}, b{d->rect[2], d->rect[3]};
                    if (!MOT_PointInPolygon(a, reg.point_num, reg.points) ||
                        !MOT_PointInPolygon(b, reg.point_num, reg.points))
                        d->is_out_region = 1;
                } else {
                    // The centre is cut to whole pixels: rect [10, 20, 31, 60] gives (20, 40).
                    mot_point16_t c{static_cast<int16_t>((d->rect[0] + d->rect[2]) * 0.5),
                                    static_cast<int16_t>((d->rect[1] + d->rect[3]) * 0.5)};
                    int32_t inside = MOT_PointInPolygon(c, reg.point_num, reg.points);
                    if ((reg.region_type == 1 && !inside) || (reg.region_type == 2 && inside))
                        d->is_out_region = 1;
                }
            }
        }
    // Marks that came with the caller's item count as well, so this runs even without regions.
    for (int32_t i = 0; i < m->count; ++i)
        if (m->dets[i].is_out_region) m->dets[i].valid = 0;
}

// Compares boxes that meet and drops or marks one of two that compete, which as a rule takes the
// same type and sub-type. The result depends on array order, because a record already dropped
// neither acts as P nor is looked at as Q.
void MOT_InputOverlapFilter(mot_input_module_t* m, mot_enviro_t* env) {
    const bool anyVehicle = (env->alg_type == 1 || env->alg_type == 3) && env->alg_sub_type == 6;
    // One pair of boxes that meet (pairs of boxes apart change nothing).
    auto pair = [&](mot_det_t* P, mot_det_t* Q) {
        int16_t ov[3];
        MOT_BoxOverlapRatios(P->box, Q->box, ov);
        const int32_t cP = ov[0], cQ = ov[1], iou = ov[2];
        const bool vehNmv = (P->type == 2 && P->sub_type <= 4095 && Q->type == 3) ||
                            (P->type == 3 && Q->type == 2 && Q->sub_type < 4096);
        // A vehicle and a type 3 box in nearly the same place: the vehicle gives way, but only if
        // all three ratios exceed 85. Such a pair is not compared any further.
        if (vehNmv) {
            if (cP > 85 && cQ > 85 && iou > 85) {
                if (P->type == 2) {
                    P->valid = 0;
                } else {
                    Q->valid = 0;
                }
            }
            return;
        }
        bool same = P->type == Q->type && P->sub_type == Q->sub_type;
        if (anyVehicle && P->type == 2 && Q->type == 2) same = true;
        if (!same) return;
        if (cP <= 19 && cQ <= 19) return;
        bool generic = false;
        // For type 6 the enclosing box is dropped and the inner one kept; heads and head-shoulders
        // below do the opposite.
        if (P->type == 6) {
            if (MOT_RectContains(P->rect, Q->rect)) {
                P->valid = 0;
            } else if (MOT_RectContains(Q->rect, P->rect)) {
                Q->valid = 0;
            } else {
                generic = true;
            }
        } else if (MOT_IsHead(P)) {
            if (MOT_RectContains(P->rect, Q->rect)) {
                Q->valid = 0;
            } else if (MOT_RectContains(Q->rect, P->rect)) {
                P->valid = 0;
            } else {
                generic = true;
            }
        } else if (MOT_IsHeadShoulder(P)) {
            if (MOT_RectContains(P->rect, Q->rect)) {
                Q->valid = 0;
            } else if (MOT_RectContains(Q->rect, P->rect) || cP > 90) {
                P->valid = 0;
            } else if (cQ > 90) {
                Q->valid = 0;
            }
        } else {
            // The remaining types lose no record here; the pair only leaves its largest ratios,
            // seen from each side, for later steps.
            if (cP > P->max_cover_self) P->max_cover_self = static_cast<int16_t>(cP);
            if (cQ > P->max_cover_other) P->max_cover_other = static_cast<int16_t>(cQ);
            if (iou > P->max_iou) P->max_iou = static_cast<int16_t>(iou);
            if (cP > Q->max_cover_other) Q->max_cover_other = static_cast<int16_t>(cP);
            if (cQ > Q->max_cover_self) Q->max_cover_self = static_cast<int16_t>(cQ);
            if (iou > Q->max_iou) Q->max_iou = static_cast<int16_t>(iou);
            // The box that is covered more loses overlap_free: covers of 80 for P and 60 for Q
            // mark P. On a tie Q is marked.
            if (iou > 50) (cQ < cP ? P : Q)->overlap_free = 0;
        }
        if (generic) {
            if (cP > 90) {
                P->valid = 0;
            } else if (cQ > 90) {
                Q->valid = 0;
            }
        }
    };
    mot_edges_t edges[MOT_MAX_PAIR_BOXES];
    // With more boxes than edges can hold, no edges are built. When meets is not usable, the loop
    // over all pairs does the work with MOT_BoxesMeet.
    const int32_t n = m->count <= MOT_MAX_PAIR_BOXES ? m->count : 0;
    for (int32_t i = 0; i < n; ++i) edges[i] = MOT_BoxEdges(m->dets[i].box);
    const MOT_MeetingPairs meets(edges, n);
    for (int32_t i = 0; i < m->count; ++i) {
        mot_det_t* P = &m->dets[i];
        if (meets.ok()) {
            // valid is tested again on each step, since pair may drop P itself.
            for (const int16_t* j = meets.begin(i); j != meets.end(i) && P->valid; ++j)
                if (m->dets[*j].valid) pair(P, &m->dets[*j]);
            continue;
        }
        for (int32_t j = 0; j < m->count && P->valid; ++j) {
            mot_det_t* Q = &m->dets[j];
            if (j == i || !Q->valid || !MOT_BoxesMeet(P->box, Q->box)) continue;
            pair(P, Q);
        }
    }
}

// Gives each valid vehicle a code for how the vehicle that covers it most lies across it. Only a Q
// whose bottom edge is lower in the picture than P's counts, and an equal cover does not replace
// an earlier one.
void MOT_InputVehicleOcclusion(mot_input_module_t* m, mot_enviro_t*) {
    for (int32_t i = 0; i < m->count; ++i) {
        mot_det_t* P = &m->dets[i];
        if (!P->valid || P->type != 2 || P->sub_type > 4095) continue;
        P->occlusion_code = 0;
        int32_t best = 0;
        for (int32_t j = 0; j < m->count; ++j) {
            mot_det_t* Q = &m->dets[j];
            if (j == i || !Q->valid || Q->type != 2 || Q->sub_type > 4095) continue;
            // Vehicles of sub-type 0 are measured like every other vehicle.
            int16_t ov[3];
            MOT_BoxOverlapRatios(P->box, Q->box, ov);
            int32_t c = ov[0];
            if (!(c > best && Q->rect[3] > P->rect[3])) continue;
            best = c;
            if (c >= 100) {
                P->occlusion_code = 1;
                continue;
            }
            // With P [100, 100, 200, 200] and Q [50, 150, 150, 250] the cover is 25; Q spans the
            // left edge of P and its top lies inside P, so the code is 7. Q [150, 50, 250, 250]
            // crosses the right edge from above and gives 5. The comparisons are strict, so equal
            // left edges match no branch and leave the code as it was.
            const int16_t *p = P->rect, *q = Q->rect;
            const bool topAbove = q[1] < p[1], topInside = p[1] < q[1] && q[1] < p[3];
            if (q[0] < p[0] && p[0] < q[2] && q[2] < p[2]) {
                if (topAbove)
                    P->occlusion_code = 4;
                else if (topInside)
                    P->occlusion_code = 7;
            } else if (p[0] < q[0] && q[0] < p[2] && p[2] < q[2]) {
                if (topAbove)
                    P->occlusion_code = 5;
                else if (topInside)
                    P->occlusion_code = 9;
            } else if (q[0] < p[0] && p[2] < q[2]) {
                if (topInside) P->occlusion_code = 3;
            } else if (p[0] < q[0] && q[2] < p[2]) {
                if (topInside) P->occlusion_code = 10;
            }
        }
    }
}

void Filter_Overlap_Plate(mot_input_module_t* m, mot_enviro_t*) {
    // A plate that another plate covers goes on comparing: it still takes out the smaller plates
    // it covers itself.
    for (int32_t i = 0; i < m->count; ++i) {
        mot_det_t* P = &m->dets[i];
        if (!P->valid || P->type != 13) continue;
        for (int32_t j = 0; j < m->count; ++j) {
            mot_det_t* Q = &m->dets[j];
            if (j == i || !Q->valid || Q->type != 13) continue;
            int16_t ov[3];
            MOT_BoxOverlapRatios(P->box, Q->box, ov);
            int32_t aP = int32_t(P->box[2]) * P->box[3], aQ = int32_t(Q->box[2]) * Q->box[3];
            // Only the strictly smaller plate can go: 40 x 20 = 800 loses against 50 x 20 = 1000
            // once more than 85 percent of it is covered. Plates of equal area both stay. The
            // number logged as IOU is this cover ratio.
            if (ov[0] > 85 && aP < aQ) {
                P->valid = 0;
                MOT_LOGI("[Filter_Overlap_Plate] Plate: %d set to invalid by Plate: %d IOU: %d \n",
                         P->det_id, Q->det_id, ov[0]);
            }
            if (ov[1] > 85 && aQ < aP) {
                Q->valid = 0;
                MOT_LOGI("[Filter_Overlap_Plate] Plate: %d set to invalid by Plate: %d IOU: %d \n",
                         Q->det_id, P->det_id, ov[1]);
            }
        }
    }
}

// Must run after MOT_InputOverlapFilter, which fills max_iou; before that the field is 0 from
// clearRecord and the test against 20 cannot hold.
void MOT_InputScanSizeFilter(mot_input_module_t* m, mot_enviro_t*) {
    int32_t minW = 0, minH = 0;
    for (int32_t i = 0; i < m->count; ++i) {
        mot_det_t* d = &m->dets[i];
        // The limits themselves are allowed: a type 2 box of 100 x 80 meets them and one of 99 x
        // 200 does not.
        if (d->type == 2) {
            minW = 100;
            minH = 80;
        } else if (d->type == 1) {
            minW = 40;
            minH = 80;
        }
        if (d->box[2] < minW || d->box[3] < minH) {
            d->valid = 0;
        } else if (d->max_iou > 20 || d->conf < 0.3f) {
            d->valid = 0;
        }
    }
}

// A sub-type 0 record gives way to one in nearly the same place: for type 2 to sub-type 48 at an
// IoU over 0.9, for type 1 to sub-type 10000 at over 0.7. The other record is left untouched.
void MOT_InputContainFilter(mot_input_module_t* m, mot_enviro_t*) {
    for (int32_t i = 0; i < m->count; ++i) {
        mot_det_t* P = &m->dets[i];
        for (int32_t j = 0; j < m->count; ++j) {
            if (j == i) continue;
            const mot_det_t* Q = &m->dets[j];
            float iou = 0.0f;
            if (P->type == 2 && P->sub_type == 0 && Q->type == 2 && Q->sub_type == 48) {
                MOT_BoxIoU(P->box, Q->box, &iou);
                if (iou > 0.9f) P->valid = 0;
            } else if (P->type == 1 && P->sub_type == 0 && Q->type == 1 && Q->sub_type == 10000) {
                MOT_BoxIoU(P->box, Q->box, &iou);
                if (iou > 0.7f) P->valid = 0;
            }
        }
    }
}

}  // namespace zvmot
