// The body and vehicle detection workflow's select-picture callback: vehicles on the snap line in
// its crossing direction, plates by their vehicle rule, faces by quality or yaw.
#include <cmath>
#include <cstdlib>

#include "app/workflows/workflow_bmd_ctx.h"

namespace wkfl_bmd {

// ---- select picture -------------------------------------------------------------------------
uint64_t bmd_vds_objSnapLineFilter(Bmd* b, const Rule& r, const zvivs_select_pic_info_t& in) {
    if (in.state == 4) return 0;
    OSA_mutexLock(b->snapLock);
    SnapEntry* e = nullptr;
    SnapEntry* freeE = nullptr;
    for (uint32_t i = 0; i < kSnapEntries; ++i) {
        if (b->snaps[i].inUse && b->snaps[i].id == in.obj_id)
            e = &b->snaps[i];
        else if (!b->snaps[i].inUse && freeE == nullptr)
            freeE = &b->snaps[i];
    }
    uint64_t d = 0;
    do {
        if (in.state == 3) {
            if (e != nullptr)
                std::memset(e, 0, sizeof *e);
            else
                BMD_LOG(OSA_LOG_DBG, "Invalid target, Discard\n");
            break;
        }
        if (e != nullptr && e->snapped) break;
        if (e == nullptr) {
            if (freeE == nullptr) {
                BMD_LOG(OSA_LOG_ERR, "pSnapInfo has no idle buffer!\n");
                break;
            }
            e = freeE;
            std::memset(e, 0, sizeof *e);
            e->inUse = 1;
            e->id = in.obj_id;
        }
        int32_t cx = (in.rect[0] + in.rect[2]) / 2, cy = (in.rect[1] + in.rect[3]) / 2;
        if (e->seen > 0 && std::abs(cx - e->lastX) < 16 && std::abs(cy - e->lastY) < 16) {
            BMD_LOG(OSA_LOG_DBG, "drop new position when obj is static,[%d,%d][%d,%d]\n", e->lastX,
                    e->lastY, cx, cy);
            break;
        }
        e->lastX = cx, e->lastY = cy;
        e->pos[e->wr][0] = cx, e->pos[e->wr][1] = cy;
        e->wr = (e->wr + 1) % 10;
        e->seen++;
        // The snap line in pixels must cross the box's left or right edge.
        double lx0 = r.line[0] * static_cast<double>(b->width) / 1024,
               ly0 = r.line[1] * static_cast<double>(b->height) / 1024;
        double lx1 = r.line[2] * static_cast<double>(b->width) / 1024,
               ly1 = r.line[3] * static_cast<double>(b->height) / 1024;
        auto yAt = [&](double x) {
            return lx1 == lx0 ? ly0 : ly0 + (ly1 - ly0) * (x - lx0) / (lx1 - lx0);
        };
        auto crosses = [&](double x) {
            double y = yAt(x);
            return y >= in.rect[1] && y <= in.rect[3];
        };
        if (!crosses(in.rect[0]) && !crosses(in.rect[2])) break;
        if (r.snapDir != 2) {
            uint32_t newest = (e->wr + 9) % 10;
            uint32_t older = e->seen < 8 ? (e->seen >= 10 ? e->wr : 0) : (newest + 10 - 7) % 10;
            int32_t dx = e->pos[newest][0] - e->pos[older][0],
                    dy = e->pos[newest][1] - e->pos[older][1];
            if (static_cast<int64_t>(dx) * r.nx + static_cast<int64_t>(dy) * r.ny <= 0) break;
        }
        e->snapped = 1;
        d = 12;
    } while (false);
    OSA_mutexUnlock(b->snapLock);
    return d;
}

int bmd_vds_selectPicCallback(void* user, zvivs_select_pic_info_t* info, void*,
                              uint64_t* decision) {
    auto* b = static_cast<Bmd*>(user);
    if (b == nullptr || info == nullptr || decision == nullptr || b->f.magic != kMagic) return -1;
    uint64_t d = 1;
    OSA_mutexLock(b->f.lock);
    switch (info->type) {
        case ZVBMD_OBJ_VEHICLE: {
            const Rule* r = ruleOf(b, BMD_RZT_VEHICLE);
            if (r == nullptr)
                d = 0;
            else if (r->integrity == 1 && info->incomplete)
                d = 0;
            else if (b->dirModel || r->snapMode != 4)
                d = 1;
            else
                d = bmd_vds_objSnapLineFilter(b, *r, *info);
            break;
        }
        case ZVBMD_OBJ_PLATE: {
            const Rule* r = ruleOf(b, BMD_RZT_VEHICLE);
            d = r == nullptr || (r->snapMode == 4 && !b->dirModel) ? 0 : 1;
            break;
        }
        case ZVBMD_OBJ_FACE:
            if (b->angleEnable && b->angle != 0) {
                float yaw = std::fabs(info->yaw);
                d = info->yaw != 0 && yaw <= static_cast<float>(b->angle) ? 1 : 0;
            } else {
                d = info->quality_summary * 100 >= static_cast<float>(b->faceSnapThr) ? 1 : 0;
            }
            break;
        default:
            break;
    }
    OSA_mutexUnlock(b->f.lock);
    *decision = d;
    return 0;
}

}  // namespace wkfl_bmd
