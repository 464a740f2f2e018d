#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

#include <cstdlib>
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"

int32_t balg_region_point_inside(const zvivs_polyline_t* region, const point_size_t* p) {
    const int32_t n = static_cast<int32_t>(region->point_num > ZVIVS_POLYLINE_MAX_POINTS
                                               ? ZVIVS_POLYLINE_MAX_POINTS
                                               : region->point_num);
    return math_point_in_polygon(p->x, p->y, region->points, n) ? 1 : 0;
}

int32_t balg_region_keep_away(const rule_obj* o, const zvivs_polyline_t* region, int32_t* dis_out) {
    const point_size_t& alarm = o->traj_position_size[BALG_POS_ALARM];
    const point_size_t& cur = o->traj_position_size[BALG_POS_CURRENT];
    const int32_t dis = std::abs(alarm.x - cur.x) + std::abs(alarm.y - cur.y);
    const int32_t big = alarm.width > alarm.height ? alarm.width : alarm.height;
    if (dis_out) *dis_out = dis;
    if (!(dis > 67 || 3 * dis > big)) return 0;
    return math_rect_in_polygon(region, &cur) == 1 ? 1 : 0;
}

int32_t balg_region_rearm(rule_obj* o) {
    o->traj_position_size[BALG_POS_START] = o->traj_position_size[BALG_POS_CURRENT];
    BALG_CALL_T(loop_queue_set_front_index(o->p_rule_traj_que, 1),
                "loop_queue_set_front_index(p_rule_obj->p_rule_traj_que)");
    std::memset(&o->traj_position_size[BALG_POS_ALARM], 0, sizeof(point_size_t));
    return 0;
}
