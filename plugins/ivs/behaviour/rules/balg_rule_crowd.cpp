#include "plugins/ivs/behaviour/rules/balg_rule_crowd.h"

#include <algorithm>
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

size_t un(int32_t v) {
    return v > 0 ? static_cast<size_t>(v) : 0;
}

int64_t area(const int32_t b[4]) {
    return static_cast<int64_t>(b[2] - b[0]) * (b[3] - b[1]);
}

balg_crowd_record_t* rec(const rule_obj& o) {
    return static_cast<balg_crowd_record_t*>(o.p_rule_record);
}

}  // namespace

size_t balg_crowd_work_size(int32_t n) {
    size_t s = 0;
    s = balg_align_size(s + un(n) * sizeof(int32_t[4]));
    s = balg_align_size(s + un(n) * sizeof(int32_t));
    s = balg_align_size(s + un(n) * sizeof(int32_t));
    s = balg_align_size(s + un(n));
    s = balg_align_size(s + un(n) * sizeof(int32_t[2]));
    s = balg_align_size(s + un(n));
    s = balg_align_size(s + un(n) * sizeof(int32_t));
    s = balg_align_size(s + un(n) * sizeof(int32_t[2]));
    return s;
}

void balg_crowd_work_carve(balg_crowd_work_t* w, uint8_t* mem, int32_t n) {
    size_t s = 0;
    w->capacity = n;
    w->boxes = reinterpret_cast<int32_t(*)[4]>(mem + s);
    s = balg_align_size(s + un(n) * sizeof(int32_t[4]));
    w->box_obj = reinterpret_cast<int32_t*>(mem + s);
    s = balg_align_size(s + un(n) * sizeof(int32_t));
    w->group = reinterpret_cast<int32_t*>(mem + s);
    s = balg_align_size(s + un(n) * sizeof(int32_t));
    w->reached = mem + s;
    s = balg_align_size(s + un(n));
    w->centre = reinterpret_cast<int32_t(*)[2]>(mem + s);
    s = balg_align_size(s + un(n) * sizeof(int32_t[2]));
    w->linked = mem + s;
    s = balg_align_size(s + un(n));
    w->order = reinterpret_cast<int32_t*>(mem + s);
    s = balg_align_size(s + un(n) * sizeof(int32_t));
    w->limit = reinterpret_cast<int32_t(*)[2]>(mem + s);
}

namespace {

// The first box of b's group (halving the path on the way).
int32_t groupOf(int32_t* g, int32_t b) {
    while (g[b] != b) {
        g[b] = g[g[b]];
        b = g[b];
    }
    return b;
}

// One group of two; the lower index leads, so a group's lead is its first box.
void joinGroups(int32_t* g, int32_t a, int32_t b) {
    a = groupOf(g, a);
    b = groupOf(g, b);
    if (a < b) {
        g[b] = a;
    } else if (b < a) {
        g[a] = b;
    }
}

// Boxes whose pair tests are exact in floats: corners within -1024..2047 and sides of 1 to 1024,
// so that the moved boxes stay within 4096 and every area and sum of two is an integer below 2^24.
bool inPairDomain(const int32_t b[4]) {
    const auto in = [](int32_t v) { return v >= -1024 && v <= 2047; };
    const int32_t w = b[2] - b[0], h = b[3] - b[1];
    return in(b[0]) && in(b[1]) && in(b[2]) && in(b[3]) && w >= 1 && w <= 1024 && h >= 1 &&
           h <= 1024;
}

// The gap beyond which a pair fails a test. A box moved onto the other's centre along y keeps its
// x extent: with a gap g along x between the two, of widths w1, w2 and heights at most the
// enclosing height H, the overlap is -(C - U) / C with C = (w1 + w2 + g) H and U <= (w1 + w2) H,
// so (C - U) / C >= g / (w1 + w2 + g), which exceeds -r once g > K (w1 + w2), K = t / (1 - t) for
// t = -r. `sides` is w1 plus the widest box. t carries a margin of 2^-21 over -r: the double
// arithmetic's rounding is far below it, and the float quotient, exact in its terms in the
// domain, then rounds to above -r, so the overlap is below r. The same holds along y.
int32_t pairLimit(float r, int32_t sides) {
    const double t = -static_cast<double>(r) * (1.0 + 1.0 / 2097152.0);
    return static_cast<int32_t>(t / (1.0 - t) * static_cast<double>(sides));
}

}  // namespace

int32_t balg_crowd_threshold(const iaa_common* c) {
    return 33 - 3 * c->sensity;
}

int32_t balg_crowd_find(rule_input_t* in, const iaa_common* c, balg_crowd_own_t* own,
                        const char* module) {
    balg_crowd_work_t& w = own->work;
    const int32_t s = c->sensity, M = c->min_object_num;
    int32_t N;
    float r;
    if (M != 0) {
        N = M;
        r = static_cast<float>(-static_cast<double>(s) / 10.0);
    } else {
        N = balg_crowd_threshold(c);
        r = -0.3f;
        BALG_RULE_LOGW(module, "Please config min_object_num\n");
    }
    BALG_RULE_LOGI(module, "num_thresh = %d, max_ratio = %f\n", N, static_cast<double>(r));
    if (in->rule_obj_nr < N) {
        own->mini_rect_num = 0;
        return 0;
    }
    const auto* region =
        &static_cast<const zvivs_alert_region_info_t*>(c->p_base_info)->alert_region;
    int32_t n = 0;
    balg_region_box_t box;
    balg_region_box(region, &box);
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        balg_crowd_record_t* r0 = rec(o);
        r0->crowd_member_flag = 0;
        r0->in_region_flag = balg_region_box_inside(&box, &o.traj_position_size[BALG_POS_CURRENT]);
    }
    for (int32_t i = 0; i < in->rule_obj_nr && n < w.capacity; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        if (!rec(o)->in_region_flag || o.filter[BALG_FILTER_TYPE] || o.filter[BALG_FILTER_SIZE])
            continue;
        const point_size_t& p = o.traj_position_size[BALG_POS_CURRENT];
        const int32_t hw = static_cast<int32_t>(p.width * 0.5),
                      hh = static_cast<int32_t>(p.height * 0.5);
        w.boxes[n][0] = p.x - hw;
        w.boxes[n][1] = p.y - hh;
        w.boxes[n][2] = p.x + hw;
        w.boxes[n][3] = p.y + hh;
        w.box_obj[n] = i;
        ++n;
    }
    own->valid_box_num = n;
    // The link test is quadratic: the log level is looked up once, not per pair.
    const bool info = balg_rule_log_get_level(module) > 3;
    std::memset(w.linked, 0, un(n));
    for (int32_t k = 0; k < n; ++k) w.group[k] = k;
    // The centre of a box is the same for every pair it is tested in.
    for (int32_t j = 0; j < n; ++j) {
        const int32_t* bj = w.boxes[j];
        w.centre[j][0] = static_cast<int32_t>((bj[0] + bj[2]) * 0.5);
        w.centre[j][1] = static_cast<int32_t>((bj[1] + bj[3]) * 0.5);
    }
    // Most pairs lie far apart; whether a pair does is no pattern a branch predictor learns, and
    // its two overlaps cost four divisions. A pair apart along x by more than a bound fails the y
    // test, one apart along y the x test (pairLimit), found with two compares.
    int32_t wmax = 0, hmax = 0;
    bool bounded = !info && r < 0.0f && r > -0.99f;
    for (int32_t k = 0; k < n && bounded; ++k) {
        const int32_t* b = w.boxes[k];
        bounded = inPairDomain(b);
        if (b[2] - b[0] > wmax) wmax = b[2] - b[0];
        if (b[3] - b[1] > hmax) hmax = b[3] - b[1];
    }
    // The link test of boxes i < j, with i's gap limits (made in place in both searches).
    const auto testPair = [&](int32_t i, int32_t j, int32_t gxLimit, int32_t gyLimit)
        __attribute__((always_inline)) {
        const int32_t* bi = w.boxes[i];
        const int32_t* bj = w.boxes[j];
        const int32_t gx = bj[0] - bi[2] > bi[0] - bj[2] ? bj[0] - bi[2] : bi[0] - bj[2];
        const int32_t gy = bj[1] - bi[3] > bi[1] - bj[3] ? bj[1] - bi[3] : bi[1] - bj[3];
        if ((gx > gxLimit) | (gy > gyLimit)) return;
        const int32_t wi = bi[2] > bi[0] ? bi[2] - bi[0] : bi[0] - bi[2];
        const int32_t hi = bi[3] > bi[1] ? bi[3] - bi[1] : bi[1] - bi[3];
        const float halfW = static_cast<float>(wi) * 0.5f, halfH = static_cast<float>(hi) * 0.5f;
        const float cx = static_cast<float>(w.centre[j][0]);
        const int32_t X[4] = {static_cast<int32_t>(cx - halfW), bi[1],
                              static_cast<int32_t>(cx + halfW), bi[3]};
        const float rx = balg_crowd_giou(X, bj);
        // Without the line, a pair already too far apart in x needs no y test.
        if (!info && !(rx >= r)) return;
        const float cy = static_cast<float>(w.centre[j][1]);
        const int32_t Y[4] = {bi[0], static_cast<int32_t>(cy - halfH), bi[2],
                              static_cast<int32_t>(cy + halfH)};
        const float ry = balg_crowd_giou(Y, bj);
        if (info)
            BALG_RULE_LOGI(module, "ratio_x = %f, ratio_y = %f, max_ratio=%f\n",
                           static_cast<double>(rx), static_cast<double>(ry),
                           static_cast<double>(r));
        if (rx >= r && ry >= r) {
            joinGroups(w.group, i, j);
            w.linked[i] = w.linked[j] = 1;
        }
    };
    if (bounded) {
        // A pair within its gap limit along x has left edges at most the widest box and the
        // largest limit apart: with the boxes by their left edge, each meets only the boxes that
        // follow it within that reach. The groups do not depend on the order the links are
        // found in (a group's lead is its lowest box), so they are the same as the full search's.
        for (int32_t k = 0; k < n; ++k) {
            const int32_t* b = w.boxes[k];
            w.order[k] = k;
            w.limit[k][0] = pairLimit(r, b[2] - b[0] + wmax);
            w.limit[k][1] = pairLimit(r, b[3] - b[1] + hmax);
        }
        const int32_t reach = wmax + pairLimit(r, wmax + wmax);
        std::sort(w.order, w.order + n, [&w](int32_t a, int32_t b) {
            return w.boxes[a][0] < w.boxes[b][0] || (w.boxes[a][0] == w.boxes[b][0] && a < b);
        });
        for (int32_t a = 0; a < n; ++a) {
            const int32_t p = w.order[a], left = w.boxes[p][0];
            for (int32_t b = a + 1; b < n && w.boxes[w.order[b]][0] - left <= reach; ++b) {
                const int32_t q = w.order[b];
                const int32_t i = p < q ? p : q, j = p < q ? q : p;
                testPair(i, j, w.limit[i][0], w.limit[i][1]);
            }
        }
    } else {
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i + 1; j < n; ++j) testPair(i, j, 2147483647, 2147483647);
    }
    const int64_t a_min =
        static_cast<int64_t>(c->min_detect_region.lr.x - c->min_detect_region.ul.x) *
        (c->min_detect_region.lr.y - c->min_detect_region.ul.y);
    int32_t kept = 0;
    // The groups in the order of their first box, as a walk over the links from each box not yet
    // reached finds them; a group's members are the boxes whose lead is its first box.
    for (int32_t seed = 0; seed < n; ++seed) {
        if (!w.linked[seed] || groupOf(w.group, seed) != seed) continue;
        int32_t tail = 0;
        int32_t box[4] = {2147483647, 2147483647, -2147483647, -2147483647};
        for (int32_t k = seed; k < n; ++k) {
            w.reached[k] = groupOf(w.group, k) == seed;
            if (!w.reached[k]) continue;
            ++tail;
            const int32_t* bk = w.boxes[k];
            if (bk[0] < box[0]) box[0] = bk[0];
            if (bk[1] < box[1]) box[1] = bk[1];
            if (bk[2] > box[2]) box[2] = bk[2];
            if (bk[3] > box[3]) box[3] = bk[3];
        }
        if (tail < N) {
            BALG_RULE_LOGI(module, "min_object_num filter, current num : %d, min_object_num: %d\n",
                           tail, M);
            continue;
        }
        for (int32_t k = seed; k < n; ++k)
            if (w.reached[k]) rec(in->p_rule_obj[w.box_obj[k]])->crowd_member_flag = 1;
        const int64_t A = area(box);
        if (a_min > 0 && A >= a_min) {
            BALG_RULE_LOGI(module, "min_detect_area filter, target_area = %d, current_area = %d\n",
                           static_cast<int>(a_min), static_cast<int>(A));
            continue;
        }
        if (kept >= BALG_CROWD_MAX) break;
        zvivs_pub_obj_info_t& f = own->fusion_obj_info[kept];
        std::memset(&f, 0, sizeof f);
        f.byte_size = sizeof f;
        f.id = static_cast<uint32_t>(BALG_CROWD_ID_BASE + kept);
        for (int k = 0; k < 4; ++k) f.rect[k] = static_cast<int16_t>(box[k]);
        f.type = BALG_CROWD_PUB_TYPE;
        f.state = 2;
        ++kept;
    }
    own->mini_rect_num = kept;
    return 0;
}

void balg_crowd_alerts(const rule_input_t* in, const balg_crowd_own_t* own, rule_output_t* out,
                       int32_t tracked) {
    out->alert_nr = 0;
    const auto add = [&](int32_t id) {
        if (tracked) {
            // The tracked rule writes its last slot again once the list is full; the fill takes a
            // crowd's alert from the crowd record, so only a member's id can be replaced.
            if (out->alert_nr >= in->max_obj_num) return;
            if (out->max_alarm_num < 1) return;
            const int32_t at =
                out->alert_nr < out->max_alarm_num ? out->alert_nr++ : out->max_alarm_num - 1;
            out->p_alert_id[at] = id;
            out->p_alert_status[at] = static_cast<int32_t>(ZVIVS_IAA_ALARM_STATUS_RIOTER);
            return;
        }
        if (out->alert_nr >= out->max_alarm_num) return;
        out->p_alert_id[out->alert_nr] = id;
        out->p_alert_status[out->alert_nr] = static_cast<int32_t>(ZVIVS_IAA_ALARM_STATUS_RIOTER);
        out->alert_nr += 1;
    };
    for (int32_t j = 0; j < own->mini_rect_num; ++j)
        add(static_cast<int32_t>(own->fusion_obj_info[j].id));
    for (int32_t i = 0; i < in->rule_obj_nr; ++i)
        if (rec(in->p_rule_obj[i])->crowd_member_flag) add(in->p_rule_obj[i].id);
}

int32_t balg_crowd_fill(rule_output_t* out, const rule_input_t* in, const balg_crowd_own_t* own,
                        balg_crowd_member_fn member, void* user) {
    int32_t filled = 0;
    for (int32_t i = 0; i < out->alert_nr; ++i) {
        zvivs_pub_obj_info_t* slot = nullptr;
        BALG_CALL_T(balg_rule_alert_head(out, filled, i,
                                         static_cast<uint32_t>(out->p_alert_status[i]), 1, &slot),
                    "fill_alert_out_info(p_rule_output, p_rule_input, image_size, "
                    "p_rule_own_record->fusion_obj_info, p_rule_own_record->mini_rect_num)");
        if (i < own->mini_rect_num) {
            *slot = own->fusion_obj_info[i];
            ++filled;
            continue;
        }
        const rule_obj* found = nullptr;
        for (int32_t k = 0; k < in->rule_obj_nr && found == nullptr; ++k)
            if (in->p_rule_obj[k].id == out->p_alert_id[i]) found = &in->p_rule_obj[k];
        if (found == nullptr) {
            BALG_REPORT_CALL(
                "find_obj_by_id(p_rule_input->p_rule_obj, p_rule_input->rule_obj_nr, "
                "p_rule_output->p_alert_id[i], &obj_index)",
                BALG_TBA_EFAIL);
            return BALG_TBA_EFAIL;
        }
        BALG_CALL(member(found, slot, user));
        ++filled;
    }
    out->alert_nr = filled;
    return 0;
}

int32_t balg_fuse_inside(const rule_input_t* in, balg_image_size_t img, int32_t id,
                         int32_t pub_type, zvivs_pub_obj_info_t* f) {
    bool first = true;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        const rule_obj& o = in->p_rule_obj[i];
        const auto* r = static_cast<const balg_count_record_t*>(o.p_rule_record);
        if (!r->in_region_flag || o.filter[BALG_FILTER_TYPE] || o.p_tba_obj == nullptr) continue;
        zvivs_rect_t b;
        BALG_CALL_T(
            convert_image_rect_to_pub(&o.p_tba_obj->base_info.rect, img.width, img.height, &b),
            "convert_image_rect_to_pub(&p_target_info->rect, image_size->width, "
            "image_size->height, "
            "&rect1024)");
        if (first || b.ul.x < f->rect[0]) f->rect[0] = b.ul.x;
        if (first || b.ul.y < f->rect[1]) f->rect[1] = b.ul.y;
        if (first || b.lr.x > f->rect[2]) f->rect[2] = b.lr.x;
        if (first || b.lr.y > f->rect[3]) f->rect[3] = b.lr.y;
        first = false;
        f->byte_size = sizeof *f;
        f->id = static_cast<uint32_t>(id);
        f->type = pub_type;
        f->state = 2;
        f->attr_num = 0;
    }
    return 0;
}
