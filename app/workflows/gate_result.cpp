// The result side of the gate and electronic-police workflows: the detection buffer and the list
// of objects seen, the alarm records, the lane flow, the track section, the second stage that
// confirms or cancels the recognition-dependent alarms, and the two result threads.
#include <cstdio>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/wkfl_comm.h"
#include "app/workflows/gate_ep.h"
#include "app/workflows/wkfl_bytes.h"

#define GLOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace gate {
namespace {

using namespace wkfl::bytes;

uint8_t* detEntry(const ResultCore* c, uint32_t i) {
    return c->det + kDetEntries + i * GATE_OBJ_BYTES;
}
uint32_t detCount(const ResultCore* c) {
    return rd32(c->det + 8);
}
uint8_t* alarmAt(uint8_t* rec, uint32_t i) {
    return rec + GATE_HEAD_BYTES + i * GATE_ALARM_BYTES;
}
bool isVehicle(uint32_t t) {
    return t == 2 || t == 5;
}
bool tracked(uint32_t t) {
    return t == 1 || t == 2 || t == 5 || t == 17;
}

// ---- object list ---------------------------------------------------------------------------
void unlink(DetectObj* d) {
    d->prev->next = d->next;
    d->next->prev = d->prev;
    d->prev = d->next = nullptr;
}

DetectObj* findObj(const ResultCore* c, uint32_t id) {
    for (DetectObj* d = c->head.next; d != &c->head; d = d->next)
        if (d->id == id) return d;
    return nullptr;
}

int dropObj(ResultCore* c, DetectObj* d) {
    unlink(d);
    return UTILS_memPoolPut(c->pool, d);
}

DetectObj* newObj(ResultCore* c, const uint8_t* e, uint32_t nowMs) {
    void* p = nullptr;
    if (UTILS_memPoolGet(c->pool, &p) != 0 || p == nullptr) {
        GLOG(OSA_LOG_ERR, "%s,failed to get Memory for DetectObj \n", c->v->Tag);
        GLOG(OSA_LOG_ERR, "%s,UTILS_memPoolGetCnt:%d.\n", c->v->tag, UTILS_memPoolGetCnt(c->pool));
        return nullptr;
    }
    auto* d = static_cast<DetectObj*>(p);
    std::memset(d, 0, sizeof *d);
    d->prev = c->head.prev;
    d->next = &c->head;
    c->head.prev->next = d;
    c->head.prev = d;
    d->id = rd32(e + GATE_OBJ_ID);
    d->type = rd32(e + GATE_OBJ_TYPE);
    d->state = rd32(e + GATE_OBJ_STATE);
    std::memcpy(d->rect, e + GATE_OBJ_RECT, 8);
    d->lastMs = nowMs;
    if (isVehicle(d->type)) std::memcpy(d->attr, e + 28, sizeof d->attr);
    return d;
}

int centreY(const int16_t* r) {
    return (r[1] + r[3]) / 2;
}

void updateObj(DetectObj* d, const uint8_t* e, bool kept, uint32_t nowMs) {
    d->id = rd32(e + GATE_OBJ_ID);
    d->type = rd32(e + GATE_OBJ_TYPE);
    d->state = rd32(e + GATE_OBJ_STATE);
    std::memcpy(d->rect, e + GATE_OBJ_RECT, 8);
    d->lastMs = nowMs;
    if (d->initialDirection == 0 && d->counted < 21) {
        d->counted++;
        if (centreY(d->rect) < centreY(d->prevRect))
            d->up++;
        else
            d->down++;
        if (d->counted >= 20) {
            d->initialDirection = d->down > d->up + 5 ? 2u : d->up > d->down + 5 ? 1u : 0u;
            GLOG(OSA_LOG_DBG,
                 "vehicleId:%d,directionDownCnt:%d,directionUpCnt:%d,initialDirection:%d.\n",
                 static_cast<int>(d->id), static_cast<int>(d->down), static_cast<int>(d->up),
                 static_cast<int>(d->initialDirection));
        }
    }
    std::memcpy(d->prevRect, d->rect, 8);
    if (!kept || !isVehicle(d->type)) return;
    uint8_t* a = d->attr;  // object part from byte 28
    std::memcpy(a + GATE_OBJ_VEHICLE_ID - 28, e + GATE_OBJ_VEHICLE_ID, 4);
    std::memcpy(a + 48 - 28, e + 48, 4);
    std::memcpy(a + GATE_OBJ_SPEED - 28, e + GATE_OBJ_SPEED, 4);
    std::memcpy(a + GATE_OBJ_VEHICLE_BOX - 28, e + GATE_OBJ_VEHICLE_BOX, 8);
    const uint8_t* pb = e + GATE_OBJ_PLATE_BOX;
    if (rd16s(pb + 4) > 0 && e[GATE_OBJ_PLATE_TEXT] != 0 && rd16s(pb + 2) < 1000) {
        wr32(a + GATE_OBJ_PLATE_STATE - 28, 3);
        std::memcpy(a + GATE_OBJ_PLATE_BOX - 28, pb, 8);
        if (a[GATE_OBJ_PLATE_TEXT - 28] == 0 || centreY(d->plateRect) < centreY(d->rect)) {
            std::memcpy(a + GATE_OBJ_PLATE_TEXT - 28, e + GATE_OBJ_PLATE_TEXT, 64);
            std::memcpy(a + GATE_OBJ_COUNTRY - 28, e + GATE_OBJ_COUNTRY, 12);
            std::memcpy(a + GATE_OBJ_PLATE_TYPE - 28, e + GATE_OBJ_PLATE_TYPE, 8);
            std::memcpy(d->plateRect, d->rect, 8);
            char text[65];
            std::memcpy(text, e + GATE_OBJ_PLATE_TEXT, 64);
            text[64] = '\0';
            GLOG(OSA_LOG_DBG, "update vehicle plateNum:%s, country:%.3s.\n", text,
                 reinterpret_cast<const char*>(e + GATE_OBJ_COUNTRY));
        }
    }
}

// ---- detection buffer ----------------------------------------------------------------------
// A plate text from the plug-in: at most its room, always ended within the 64 bytes.
void copyPlate(uint8_t* dst, const uint8_t* src, size_t room) {
    size_t n = 0;
    while (n < room && src[n] != 0) ++n;
    if (n == room) {
        GLOG(OSA_LOG_WARN, "plate text of %zu bytes not terminated, cut\n", room);
        n = room - 1;
    }
    std::memset(dst, 0, 64);
    std::memcpy(dst, src, n);
}

void readVehicleAttr(const ResultCore* c, uint8_t* e, const uint8_t* a) {
    wr32(e + GATE_OBJ_VEHICLE_ID, rd32(a + 12));
    wr16(e + GATE_OBJ_VEHICLE_TYPE, static_cast<uint16_t>(rd32(a + 148)));
    wr32(e + 48, rd32(a + 152));
    wr32(e + GATE_OBJ_SPEED, rd32(a + 136));
    for (int k = 0; k < 2; ++k)
        wr16(e + GATE_OBJ_VEHICLE_BOX + 2 * k, static_cast<uint16_t>(rd16s(a + 16 + 2 * k)));
    for (int k = 2; k < 4; ++k)
        wr16(e + GATE_OBJ_VEHICLE_BOX + 2 * k, static_cast<uint16_t>(2 * rd16s(a + 16 + 2 * k)));
    wr16(e + GATE_OBJ_PLATE_BOX, static_cast<uint16_t>(rd16s(a + 24)));
    wr16(e + GATE_OBJ_PLATE_BOX + 2, static_cast<uint16_t>(rd16s(a + 26)));
    wr16(e + GATE_OBJ_PLATE_BOX + 4, static_cast<uint16_t>(2 * rd16s(a + 28)));
    wr16(e + GATE_OBJ_PLATE_BOX + 6, static_cast<uint16_t>(2 * rd16s(a + 30)));
    wr16(e + GATE_OBJ_PLATE_TYPE, static_cast<uint16_t>(rd32(a + 32)));
    wr16(e + GATE_OBJ_PLATE_COLOUR, static_cast<uint16_t>(rd32(a + 36)));
    wr16(e + GATE_OBJ_PLATE_CONF, a[144]);
    const bool longForm = rd32(a + 56) != 0;
    wr16(e + GATE_OBJ_PLATE_LONG, longForm ? 1 : 0);
    copyPlate(e + GATE_OBJ_PLATE_TEXT, a + (longForm ? 56 : 40), longForm ? 64 : 16);
    std::memcpy(e + GATE_OBJ_COUNTRY, a + 145, 3);
    if (rd16s(a + 28) > 0 && rd16s(a + 30) > 0) wr32(e + GATE_OBJ_PLATE_STATE, 3);
    if (c->printObjAttr)
        GLOG(OSA_LOG_INFO,
             "%s FillAlgResult:vehicleId:%d, vehilceType:%d, centerX:%d, centerY:%d, sizeX:%d, "
             "sizeY:%d, "
             "carConfidence:%d, speed:%d.\n",
             c->v->tag, static_cast<int>(rd32(a + 12)), static_cast<int>(rd32(a + 148)),
             rd16s(a + 16), rd16s(a + 18), 2 * rd16s(a + 20), 2 * rd16s(a + 22),
             static_cast<int>(rd32(a + 152)), static_cast<int>(rd32(a + 136)));
}

const zvivs_obj_attr_t* attrOf(const zvivs_pub_obj_info_t& o, int32_t i) {
    return i < ZVIVS_OBJ_ATTR_MAX ? o.attr_data[i] : nullptr;
}

void laneFlow(ResultCore* c, const zvivs_pub_obj_info_t& o) {
    const uint32_t lanes = rd16(c->isce);
    if (lanes == 0) return;
    uint8_t* flow = c->det + kDetFlow;
    for (int32_t i = 0; i < WKFL_attrCount(&o); ++i) {
        const auto* a = reinterpret_cast<const uint8_t*>(attrOf(o, i));
        if (a == nullptr || rd32(a + 4) != 34) continue;
        uint32_t n = rd32(a + 8);
        if (n > GATE_LANES_MAX) {
            GLOG(OSA_LOG_WARN, "%s, lane flow of %u lanes, room for %d.\n", c->v->tag, n,
                 GATE_LANES_MAX);
            n = GATE_LANES_MAX;
        }
        wr32(flow, n);
        for (uint32_t j = 0; j < n; ++j) {
            const uint8_t* l = a + 12 + 168 * j;
            uint8_t* r = flow + 4 + 36 * j;
            const uint32_t vid = rd32(l + 20);
            wr32(r, c->isce[24 + GATE_LANE_BYTES * j]);
            wr32(r + 4, rd32(l + 28));
            wr32(r + 8, vid != 0 ? 1 : 0);
            wr32(r + 12, vid);
            wr32(r + 16, rd32(l));
            wr32(r + 20, rd32(l + 24));
            std::memcpy(r + 24, l + 40, 4);
            wr32(r + 28, rd32(l + 32));
            wr32(r + 32, rd32(l + 36));
            if (c->printVehicleFlow)
                GLOG(OSA_LOG_INFO,
                     "laneId:%d, isHaveVehicle:%d, vehicleNum:%d, vehicleId:%d, speed:%d, "
                     "timeDist:%d, \n"
                     "spaceDist:%f, spaceOccRatio:%d, queueLen:%d.\n",
                     static_cast<int>(rd32(r)), static_cast<int>(rd32(r + 4)),
                     static_cast<int>(rd32(r + 8)), static_cast<int>(vid),
                     static_cast<int>(rd32(r + 16)), static_cast<int>(rd32(r + 20)),
                     static_cast<double>(WKFL_rdf(r + 24)), static_cast<int>(rd32(r + 28)),
                     static_cast<int>(rd32(r + 32)));
        }
    }
}

void fillDetections(ResultCore* c, const zvivs_vds_result_t* item, uint32_t nowMs) {
    std::memset(c->det, 0, kDetBytes);
    for (DetectObj* d = c->head.next; d != &c->head;) {
        DetectObj* next = d->next;
        const uint32_t ahead = nowMs - d->lastMs, behind = d->lastMs - nowMs;
        if (ahead > GATE_OBJ_EXPIRY_MS && behind > GATE_OBJ_EXPIRY_MS && dropObj(c, d) != 0) {
            GLOG(OSA_LOG_ERR, "failed to free memory for detectObj.\n");
            GLOG(OSA_LOG_ERR, "%s,fill Vehicle Detect Result failed.\n", c->v->tag);
            break;
        }
        d = next;
    }
    const int32_t objs = item->obj_ptr != nullptr && item->obj_nr > 0 ? item->obj_nr : 0;
    uint32_t n = 0;
    for (int32_t i = 0; i < objs; ++i) {
        const zvivs_pub_obj_info_t& o = item->obj_ptr[i];
        const uint32_t type = static_cast<uint32_t>(o.type);
        if (type == 0) {
            laneFlow(c, o);
            continue;
        }
        if (n >= GATE_OBJS_MAX) {
            GLOG(OSA_LOG_WARN, "%s,Too Much Obj.\n", c->v->tag);
            continue;
        }
        uint8_t* e = detEntry(c, n);
        wr32(e + GATE_OBJ_ID, o.id);
        wr32(e + GATE_OBJ_TYPE, type);
        wr32(e + GATE_OBJ_STATE, static_cast<uint32_t>(o.state));
        std::memcpy(e + GATE_OBJ_RECT, o.rect, 8);
        bool kept = false;
        if (isVehicle(type)) {
            wr32(e + GATE_OBJ_PLATE_STATE, 1);
            for (int32_t k = 0; k < WKFL_attrCount(&o); ++k) {
                const auto* a = reinterpret_cast<const uint8_t*>(attrOf(o, k));
                if (a == nullptr) continue;
                const uint32_t at = rd32(a + 4);
                if (at == 53) {
                    kept = true;
                } else if (at == 58) {
                    kept = true;
                    const int16_t l = rd16s(a + 16), t = rd16s(a + 18), r = rd16s(a + 20),
                                  b = rd16s(a + 22);
                    wr16(e + GATE_OBJ_VEHICLE_BOX, static_cast<uint16_t>((l + r) / 2));
                    wr16(e + GATE_OBJ_VEHICLE_BOX + 2, static_cast<uint16_t>((t + b) / 2));
                    wr16(e + GATE_OBJ_VEHICLE_BOX + 4, static_cast<uint16_t>(r - l));
                    wr16(e + GATE_OBJ_VEHICLE_BOX + 6, static_cast<uint16_t>(b - t));
                } else if (at == 4) {
                    kept = true;
                    readVehicleAttr(c, e, a);
                }
            }
        } else if (type == 1) {
            kept = true;
        } else if (type == 17) {
            kept = true;
            for (int32_t k = 0; k < WKFL_attrCount(&o); ++k) {
                const auto* a = reinterpret_cast<const uint8_t*>(attrOf(o, k));
                if (a != nullptr && rd32(a + 4) == 4) wr32(e + GATE_OBJ_PLATE_STATE, rd32(a + 136));
            }
        }
        if (kept) wr32(c->det + 8, ++n);
        if (!tracked(type)) continue;
        DetectObj* d = findObj(c, o.id);
        if (o.state == 1) {
            if (d == nullptr)
                newObj(c, e, nowMs);
            else
                updateObj(d, e, kept, nowMs);
        } else if (o.state == 2) {
            if (d == nullptr) {
                GLOG(OSA_LOG_DBG, "%s:obj has not create,id:%d,type:%d.\n", c->v->tag,
                     static_cast<int>(o.id), static_cast<int>(type));
                newObj(c, e, nowMs);
            } else {
                updateObj(d, e, kept, nowMs);
            }
        } else if (o.state == 3 && d != nullptr) {
            dropObj(c, d);
        }
    }
    // lane occupancy: the first vehicle whose centre lies in a lane's polygon
    const uint32_t lanes = rd16(c->isce);
    uint8_t poly[sizeof(WKFL_POLYGON) + 4 * sizeof(WKFL_POINT)];
    auto* pg = reinterpret_cast<WKFL_POLYGON*>(poly);
    for (uint32_t j = 0; j < lanes && j < GATE_LANES_MAX; ++j) {
        const uint8_t* lane = c->isce + 24 + GATE_LANE_BYTES * j;
        pg->pointNum = 4;
        pg->points[0] = {rd16s(lane + 4), rd16s(lane + 6)};
        pg->points[1] = {rd16s(lane + 8), rd16s(lane + 10)};
        pg->points[2] = {rd16s(lane + 16), rd16s(lane + 18)};
        pg->points[3] = {rd16s(lane + 12), rd16s(lane + 14)};
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = detEntry(c, i);
            if (rd32(e + GATE_OBJ_TYPE) != 2) continue;
            const int16_t* r = reinterpret_cast<const int16_t*>(e + GATE_OBJ_RECT);
            int16_t rr[4];
            std::memcpy(rr, r, 8);
            WKFL_POINT pt{static_cast<int16_t>((rr[0] + rr[2]) >> 1),
                          static_cast<int16_t>((rr[1] + rr[3]) >> 1)};
            if (SDCom_isPointInRegion(&pt, pg) == 1) {
                wr32(c->det + kDetFlow + 4 + 36 * j + 4, 1);
                if (c->printVehicleFlow)
                    GLOG(OSA_LOG_INFO, "laneId:%d, isHaveVehicle:%d.\n", static_cast<int>(j), 1);
                break;
            }
        }
    }
}

const uint8_t* findDet(const ResultCore* c, uint32_t id) {
    for (uint32_t i = 0; i < detCount(c); ++i)
        if (rd32(detEntry(c, i)) == id) return detEntry(c, i);
    return nullptr;
}

// ---- alarm records --------------------------------------------------------------------------
void setPicture(uint8_t* r, int32_t idx, uint32_t total) {
    const uint32_t group = idx != 0 ? total - static_cast<uint32_t>(idx) + 1 : 0;
    wr32(r + 12, group);
    wr32(r + 16, static_cast<uint32_t>(idx));
    wr32(r + 24 + GATE_OBJ_ALARM_STATE, idx != 0 ? 1 : 2);
}

bool dropped(const ResultCore* c, uint32_t ruleType, uint32_t objType) {
    const bool noMotor = (rd16(c->module + 162) & 0x8) != 0;
    if (noMotor && objType == 17) {
        GLOG(OSA_LOG_WARN, "%s, nonMotor disabled, cancel alarm.\n", c->v->tag);
        return true;
    }
    bool drop = (ruleType == 5 && objType == 1);
    if (!noMotor && objType == 17 && (ruleType == 9 || ruleType == 11 || ruleType == 19))
        drop = true;
    if (drop)
        GLOG(OSA_LOG_WARN, "%s, Cancle Alarm,ruleType: %d, objType:%d.\n", c->v->tag,
             static_cast<int>(ruleType), static_cast<int>(objType));
    return drop;
}

uint32_t fillAlarms(ResultCore* c, const zvivs_vds_result_t* item, uint8_t* rec) {
    uint32_t mark = 0, count = 0;
    const int32_t alerts =
        item->alert_info_ptr != nullptr && item->alert_nr > 0 ? item->alert_nr : 0;
    for (int32_t i = 0; i < alerts; ++i) {
        const zvivs_alert_info_t& al = item->alert_info_ptr[i];
        GLOG(OSA_LOG_DBG, "pAlertInfo->alarm:%d.\n", static_cast<int>(al.alarm));
        if (al.alarm == 0) continue;
        if (count >= GATE_ALARMS_MAX) {
            GLOG(OSA_LOG_WARN, "there is no enough memory to save %s alarm event!\n", c->v->tag);
            break;
        }
        const uint32_t ruleId =
            al.rule != nullptr ? rd32(reinterpret_cast<const uint8_t*>(al.rule) + 4) : 0;
        const uint8_t* rule = al.rule != nullptr ? coreRule(c, ruleId) : nullptr;
        if (rule == nullptr) {
            GLOG(OSA_LOG_WARN, "%s,Fill alg result, Can't find match rule,ruleId:%d.\n", c->v->tag,
                 static_cast<int>(ruleId));
            continue;
        }
        const uint32_t ruleType = rule[2];
        const uint8_t* shot = coreShot(c, ruleType);
        if (shot == nullptr) {
            GLOG(OSA_LOG_WARN, "%s,Fill alg result, Can't find snap param,ruleId:%d.\n", c->v->tag,
                 static_cast<int>(ruleId));
            continue;
        }
        const uint32_t total = rd32(shot);
        const auto idx0 = static_cast<int32_t>(al.word176);
        if (idx0 < 0 || static_cast<uint32_t>(idx0) > total) {
            GLOG(OSA_LOG_WARN, "pAlertInfo->alarm_index wrong, alarmIndex:%d, total:%d.\n", idx0,
                 static_cast<int>(total));
            continue;
        }
        if (ruleType == 23) {
            uint8_t* r = alarmAt(rec, count++);
            wr32(r, ruleId);
            wr32(r + 4, 23);
            setPicture(r, idx0, total);
            wr32(r + 20, GATE_STATE_ALARM);
            GLOG(OSA_LOG_INFO,
                 "%s,Traffic Jam,ruleId:%d, ruleType:%d, indexInGroup:%d, state:%d.\n", c->v->tag,
                 static_cast<int>(ruleId), 23, static_cast<int>(rd32(r + 12)), 1);
            if (idx0 != 0) mark = 2;
            continue;
        }
        const int32_t objs =
            al.obj_nr < 0 ? 0 : (al.obj_nr > ZVIVS_ALERT_OBJ_MAX ? ZVIVS_ALERT_OBJ_MAX : al.obj_nr);
        for (int32_t k = 0; k < objs && count < GATE_ALARMS_MAX; ++k) {
            const zvivs_pub_obj_info_t* o = al.obj_info[k];
            if (o == nullptr) continue;
            const auto otype = static_cast<uint32_t>(o->type);
            GLOG(OSA_LOG_DBG,
                 "AlertObjInfo: id:%d, type:%d, attrnum:%d, Rect(%d,%d),(%d,%d),state:%d.\n",
                 static_cast<int>(o->id), static_cast<int>(otype), static_cast<int>(o->attr_num),
                 o->rect[0], o->rect[1], o->rect[2], o->rect[3], static_cast<int>(o->state));
            if (dropped(c, ruleType, otype)) continue;
            int32_t idx = idx0;
            DetectObj* d = idx > 0 ? findObj(c, o->id) : nullptr;
            const uint8_t* e = idx > 0 ? findDet(c, o->id) : nullptr;
            uint8_t* r = alarmAt(rec, count);
            uint8_t* part = r + 24;
            if (d != nullptr) {
                wr32(part + GATE_OBJ_ID, d->id);
                wr32(part + GATE_OBJ_TYPE, d->type);
                wr32(part + GATE_OBJ_STATE, d->state);
                std::memcpy(part + GATE_OBJ_RECT, d->rect, 8);
                wr32(part + GATE_OBJ_DIRECTION, d->initialDirection);
                if (isVehicle(d->type)) {
                    std::memcpy(part + 28, d->attr, sizeof d->attr);
                    if (e == nullptr || rd32(e + GATE_OBJ_PLATE_STATE) == 1) {
                        std::memset(part + GATE_OBJ_PLATE_BOX, 0, 8);
                        GLOG(OSA_LOG_DBG, "%s, No Plate objId:%d.\n", c->v->tag,
                             static_cast<int>(d->id));
                    }
                } else if (d->type == 17) {
                    wr32(part + GATE_OBJ_PLATE_STATE,
                         e != nullptr ? rd32(e + GATE_OBJ_PLATE_STATE) : 0);
                }
            } else if (e != nullptr) {
                GLOG(OSA_LOG_DBG, "Warning:No Matched Obj found in objlist.\n");
                std::memcpy(part, e, GATE_OBJ_BYTES);
            } else {
                if (idx > 0)
                    GLOG(OSA_LOG_DBG, "Warning:No Matched Obj found in pVehicleDetResult.\n");
                wr32(part + GATE_OBJ_ID, o->id);
                wr32(part + GATE_OBJ_TYPE, otype);
                wr32(part + GATE_OBJ_STATE, static_cast<uint32_t>(o->state));
                std::memcpy(part + GATE_OBJ_RECT, o->rect, 8);
                wr16(part + GATE_OBJ_VEHICLE_BOX,
                     static_cast<uint16_t>((o->rect[0] + o->rect[2]) / 2));
                wr16(part + GATE_OBJ_VEHICLE_BOX + 2,
                     static_cast<uint16_t>((o->rect[1] + o->rect[3]) / 2));
                wr16(part + GATE_OBJ_VEHICLE_BOX + 4,
                     static_cast<uint16_t>(o->rect[2] - o->rect[0]));
                wr16(part + GATE_OBJ_VEHICLE_BOX + 6,
                     static_cast<uint16_t>(o->rect[3] - o->rect[1]));
                wr32(part + GATE_OBJ_PLATE_STATE, 1);
            }
            if (rd16(part + GATE_OBJ_PLATE_TYPE) == GATE_PLATE_NONSTANDARD) {
                GLOG(OSA_LOG_INFO, "nonstandard plate:%.64s\n",
                     reinterpret_cast<const char*>(part + GATE_OBJ_PLATE_TEXT));
                std::memset(part + GATE_OBJ_PLATE_BOX, 0, 72);
            }
            wr32(r, ruleId);
            wr32(r + 4, ruleType);
            wr32(r + 8, 1);
            if (otype == 5) {
                GLOG(OSA_LOG_DBG, "only license plate exist\n");
                idx = 0;
                wr32(part + GATE_OBJ_PLATE_STATE, 3);
                wr32(part + GATE_OBJ_TYPE, 2);
                wr16(part + GATE_OBJ_PLATE_BOX,
                     static_cast<uint16_t>((o->rect[0] + o->rect[2]) / 2));
                wr16(part + GATE_OBJ_PLATE_BOX + 2,
                     static_cast<uint16_t>((o->rect[1] + o->rect[3]) / 2));
                wr16(part + GATE_OBJ_PLATE_BOX + 4, static_cast<uint16_t>(o->rect[2] - o->rect[0]));
                wr16(part + GATE_OBJ_PLATE_BOX + 6, static_cast<uint16_t>(o->rect[3] - o->rect[1]));
                std::memset(part + GATE_OBJ_RECT, 0, 8);
                std::memset(part + GATE_OBJ_VEHICLE_BOX, 0, 8);
            } else if (idx != 0 && ruleType < kRuleTypes &&
                       ((c->v->recogTypes >> ruleType) & 1u) != 0 && d != nullptr &&
                       d->slots[ruleType].ruleId == ruleId && d->slots[ruleType].cancelled) {
                idx = 0;  // cancelled by recognition: no further pictures of this alarm
            }
            const bool speedRule = ruleType == 15 || (ruleType == 16 && c->v->underSpeed);
            if (speedRule && d != nullptr && idx != 0) {
                const auto speed = static_cast<int32_t>(rd32(part + GATE_OBJ_SPEED));
                GLOG(OSA_LOG_DBG, "indexReverse:%d, ruleType:%d, vehicleSpeed:%d\n", idx,
                     static_cast<int>(ruleType), speed);
                if (static_cast<uint32_t>(idx) == total) {
                    d->maxSpeed = d->minSpeed = speed;
                } else {
                    if (speed > d->maxSpeed) d->maxSpeed = speed;
                    if (speed < d->minSpeed) d->minSpeed = speed;
                }
                if (idx == 1)
                    wr32(part + GATE_OBJ_SPEED,
                         static_cast<uint32_t>(ruleType == 15 ? d->maxSpeed : d->minSpeed));
            }
            setPicture(r, idx, total);
            if (idx != 0) mark = 2;
            wr32(r + 20, GATE_STATE_ALARM);
            GLOG(OSA_LOG_INFO, "%s,Get alarm,ruleId:%d, ruleType:%d, indexInGroup:%d, state:%d.\n",
                 c->v->tag, static_cast<int>(ruleId), static_cast<int>(ruleType),
                 static_cast<int>(rd32(r + 12)), 1);
            ++count;
        }
    }
    wr32(rec, count * GATE_ALARM_BYTES);
    wr32(rec + 4, 0);
    wr32(rec + 8, count);
    return mark;
}

void fillTrack(ResultCore* c, uint8_t* rec) {
    const uint32_t data = rd32(rec);
    uint8_t* t = rec + GATE_HEAD_BYTES + data;
    const uint32_t n = detCount(c) > GATE_OBJS_MAX ? GATE_OBJS_MAX : detCount(c);
    const uint32_t len = GATE_TRACK_HEAD + GATE_TRACK_ENTRY * n;
    std::memset(t, 0, len);
    t[0] = c->v->trackTag;
    wr16(t + 2, static_cast<uint16_t>(len));
    t[4] = static_cast<uint8_t>(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = detEntry(c, i);
        uint8_t* x = t + GATE_TRACK_HEAD + GATE_TRACK_ENTRY * i;
        const uint32_t type = rd32(e + GATE_OBJ_TYPE);
        x[4] = 1;
        x[8] = static_cast<uint8_t>(type == 2 ? 16 : type);
        wr16(x + 10, 28);
        wr32(x + 12, rd32(e + GATE_OBJ_ID));
        x[16] = static_cast<uint8_t>(rd32(e + GATE_OBJ_STATE));
        x[20] = 0x84, x[21] = 0x10, x[22] = 0, x[23] = 1, x[24] = 0;
        const int l = rd16s(e + 12), tp = rd16s(e + 14), r = rd16s(e + 16), b = rd16s(e + 18);
        const int v[4] = {(l + r) / 2, (tp + b) / 2, (r - l) / 2, (b - tp) / 2};
        for (int k = 0; k < 4; ++k)
            wr16(x + 28 + 2 * k,
                 static_cast<uint16_t>((static_cast<unsigned>(v[k]) & 0x1fffu) << 3));
    }
    wr32(rec, data + len);
    wr32(rec + 4, len);
}

// ---- recognition ---------------------------------------------------------------------------
void cancel(uint8_t* r) {
    wr32(r + 12, 0);
    wr32(r + 16, 0);
    wr32(r + 24 + GATE_OBJ_ALARM_STATE, 2);
}

// The number that decides a recognition-dependent alarm: 1 is its first picture.
uint32_t decisive(const uint8_t* r) {
    const uint32_t dir = rd32(r + 24 + GATE_OBJ_DIRECTION);
    return dir == 2 ? rd32(r + 16) : (dir <= 1 ? rd32(r + 12) : 0u);
}

bool near5(const int16_t* a, const uint8_t* b) {
    for (int k = 0; k < 4; ++k) {
        const int d = a[k] - rd16s(b + 2 * k);
        if (d > 5 || d < -5) return false;
    }
    return true;
}

void vehicleRecog(const ResultCore* c, uint8_t* part, const uint8_t* a) {
    const uint32_t flags = rd32(a + 8);
    const uint8_t* colour = rdPtr(a + 48);
    const uint8_t* make = rdPtr(a + 24);
    if (colour != nullptr) wr32(part + GATE_OBJ_COLOUR, rd32(colour + 8));
    if (make != nullptr) {
        wr16(part + GATE_OBJ_LOGO, static_cast<uint16_t>(rd32(make + 12)));
        wr16(part + GATE_OBJ_LOGO + 2, static_cast<uint16_t>(rd32(make + 36)));
        wr16(part + GATE_OBJ_LOGO + 4, static_cast<uint16_t>(rd32(make + 60)));
        wr16(part + GATE_OBJ_VEHICLE_TYPE, static_cast<uint16_t>(rd32(make + 84)));
        wr16(part + GATE_OBJ_SPECIAL_TYPE, static_cast<uint16_t>(rd32(make + 132)));
    }
    bool widgets = true;
    int32_t refX = 0;
    bool haveRef = false;
    if (c->v->driverAttrs) {
        const uint8_t* drv = rdPtr(a + 40);
        if ((flags & 0x20) != 0 && drv != nullptr) {
            std::memcpy(part + 176, drv + 8, 8);
            uint8_t valid = (flags & 0x100) ? 1 : 0, belt = rd32(drv + 16) != 0 ? 1 : 0;
            part[210] = (flags & 0x80) ? 1 : 0;
            part[211] = rd32(drv + 24) != 0 ? 1 : 0;
            part[212] = (flags & 0x1000) ? 1 : 0;
            part[213] = rd32(drv + 32) != 0 ? 1 : 0;
            uint32_t persons = 1;
            GLOG(OSA_LOG_DBG, "driver:SafeBeltConf:%d, phoneConf:%d, somkeConf:%d.\n",
                 static_cast<int>(rd32(drv + 20)), static_cast<int>(rd32(drv + 28)),
                 static_cast<int>(rd32(drv + 36)));
            uint32_t co = rd32(drv + 40);
            if (co > 3) co = 3;
            for (uint32_t k = 1; k <= co; ++k) {
                std::memcpy(part + 184 + 8 * (k - 1), drv + 44 + 8 * (k - 1), 8);
                if (rd32(drv + 80 + 4 * (k - 1)) > 50) valid |= static_cast<uint8_t>(1u << k);
                if (rd32(drv + 68 + 4 * (k - 1)) != 0) belt |= static_cast<uint8_t>(1u << k);
                ++persons;
                GLOG(OSA_LOG_DBG, "assist driver:SafeBeltConf:%d. safeBelt:%u.\n",
                     static_cast<int>(rd32(drv + 80 + 4 * (k - 1))), rd32(drv + 68 + 4 * (k - 1)));
            }
            part[GATE_OBJ_BELT_VALID] = valid;
            part[GATE_OBJ_BELT] = belt;
            wr32(part + GATE_OBJ_CAB_PERSONS, persons);
        }
        const uint8_t* ref = rdPtr(a + 56);
        if ((flags & 0x8) != 0 && ref != nullptr) {
            refX = (static_cast<int32_t>(rd32(ref + 8)) + static_cast<int32_t>(rd32(ref + 12))) / 2;
            haveRef = true;
        }
        part[GATE_OBJ_ATTR_MARK] = 3;
    } else {
        wr32(part + GATE_OBJ_POSTURE, rd32(a + 76));
        widgets = (flags & 0x20) != 0;
    }
    if (!widgets) return;
    uint32_t n = rd32(a + 12);
    const uint8_t* w = rdPtr(a + 16);
    if (n > 8) n = 8;
    if (w == nullptr) n = 0;
    wr32(part + GATE_OBJ_WIDGETS, n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* x = w + 128 * i;
        uint8_t* o = part + 76 + 12 * i;
        const uint32_t wt = rd32(x + 16);
        wr32(o, wt);
        std::memcpy(o + 4, x + 8, 8);
        GLOG(OSA_LOG_DBG, "vehicleWidget: objType:%d, rect(%d,%d) (%d,%d).\n", static_cast<int>(wt),
             rd16s(x + 8), rd16s(x + 10), rd16s(x + 12), rd16s(x + 14));
        if (wt == 6 && haveRef) part[215] |= rd16s(x + 8) > refX ? 1 : 2;
    }
}

void nonMotorRecog(uint8_t* part, const uint8_t* a) {
    wr16(part + 32, static_cast<uint16_t>(rd32(a + 64)));
    uint32_t persons = rd32(a + 112);
    if (persons > 4) persons = 4;
    wr16(part + 34, static_cast<uint16_t>(persons));
    GLOG(OSA_LOG_DBG, "NonMotorAttr: vehicleTypeNums:%d, person_nums:%d, person_attr_nums:%d.\n",
         static_cast<int>(rd32(a + 60)), static_cast<int>(rd32(a + 112)),
         static_cast<int>(rd32(a + 116)));
    const uint8_t* arr = rdPtr(a + 120);
    for (uint32_t i = 0; arr != nullptr && i < persons; ++i) {
        const uint8_t* p = arr + 128 * i;
        uint8_t* r = part + 36 + 20 * i;
        GLOG(OSA_LOG_DBG, "person_valid:%d, face_valid:%d.\n", static_cast<int>(rd32(p + 8)),
             static_cast<int>(rd32(p + 12)));
        wr32(r + 8, 0xffffffffu);
        if (rd32(p + 8) == 0) continue;
        std::memcpy(r, p + 16, 8);
        const uint8_t* at = rdPtr(p + 24);
        if (at == nullptr) continue;
        const uint32_t fl = rd32(at + 8);
        if (fl & 0x80) wr32(r + 8, rd32(at + 168));
        if (fl & 0x200) wr32(r + 12, rd32(at + 220));
        if (fl & 0x8) wr32(r + 16, rd32(at + 324));
        GLOG(OSA_LOG_DBG,
             "driverRect:ul(%d,%d),lr(%d,%d), hatType:%d, coatType:%d, coatColor:%d.\n", rd16s(r),
             rd16s(r + 2), rd16s(r + 4), rd16s(r + 6), static_cast<int>(rd32(r + 8)),
             static_cast<int>(rd32(r + 12)), static_cast<int>(rd32(r + 16)));
    }
}

}  // namespace

// ---- the core ---------------------------------------------------------------------------------
int coreInit(ResultCore* c, const GateVariant* v, uint16_t chn) {
    c->v = v;
    c->chn = chn;
    c->head.prev = c->head.next = &c->head;
    defaultModule(v, c->module);
    c->det = static_cast<uint8_t*>(OSA_memUCallocAlign(kDetBytes, 0));
    if (c->det == nullptr) {
        GLOG(OSA_LOG_ERR, "%s,VehicleDetResult memalloc failed.\n", v->tag);
        return -1;
    }
    UTILS_MEMPOOL_PARAM pp{};
    pp.elemSize = sizeof(DetectObj);
    pp.elemCnt = kPoolObjs;
    if (UTILS_memPoolCreate(&pp, &c->pool) != 0) {
        c->pool = nullptr;
        GLOG(OSA_LOG_ERR, "%s,create memPool failed.\n", v->tag);
        return -1;
    }
    return 0;
}

void coreFree(ResultCore* c) {
    if (c->pool != nullptr) {
        coreFlush(c);
        if (UTILS_memPoolDel(c->pool) != 0) GLOG(OSA_LOG_ERR, "memPool deletel fail.\n");
        c->pool = nullptr;
    }
    if (c->det != nullptr) OSA_memUFree(c->det);
    c->det = nullptr;
}

int coreFlush(ResultCore* c) {
    while (c->head.next != &c->head)
        if (dropObj(c, c->head.next) != 0) return -1;
    return 0;
}

int coreObjects(const ResultCore* c) {
    int n = 0;
    for (const DetectObj* d = c->head.next; d != &c->head; d = d->next) ++n;
    return n;
}

const uint8_t* coreRule(const ResultCore* c, uint32_t ruleId) {
    uint32_t n = rd32(c->iset);
    if (n > GATE_RULES_MAX) n = GATE_RULES_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = c->iset + 4 + GATE_RULE_BYTES * i;
        if (e[1] == ruleId) return e;
    }
    return nullptr;
}

const uint8_t* coreShot(ResultCore* c, uint32_t ruleType) {
    uint32_t n = rd32(c->shot);
    if (n == 0 && c->v->defaultShot) {
        uint8_t* e = c->shot + 4;
        std::memset(e, 0, GATE_SHOT_ENTRY_BYTES);
        wr32(c->shot, 1);
        wr32(e, 1);
        e[57] = 1;
        e[58] = 5;
        n = 1;
    }
    if (n > GATE_RULES_MAX) n = GATE_RULES_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = c->shot + 4 + GATE_SHOT_ENTRY_BYTES * i;
        if (e[58] == ruleType) return e;
    }
    return nullptr;
}

uint32_t coreLane(const ResultCore* c, uint32_t laneNumber) {
    uint32_t n = rd16(c->isce);
    if (n > GATE_LANES_MAX) n = GATE_LANES_MAX;
    for (uint32_t j = 0; j < n; ++j)
        if (c->isce[24 + GATE_LANE_BYTES * j] == laneNumber) return j;
    return 255;
}

uint32_t coreConvert(ResultCore* c, const zvivs_vds_result_t* item, uint32_t frmSeq, uint32_t nowMs,
                     uint8_t* rec) {
    fillDetections(c, item, nowMs);
    const uint32_t mark = fillAlarms(c, item, rec);
    if (rd32(rec + 8) == 0 && detCount(c) == 0) {
        uint8_t* r = alarmAt(rec, 0);
        std::memset(r, 0, GATE_ALARM_BYTES);
        wr32(r, c->iset[4 + 1]);
        wr32(r + 4, c->iset[4 + 2]);
        wr32(r + 20, GATE_STATE_IDLE);
        wr32(rec + 8, 1);
        wr32(rec, GATE_ALARM_BYTES);
    }
    if (rd32(c->det + kDetFlow) != 0)
        std::memcpy(rec + GATE_FLOW_OFFSET, c->det + kDetFlow, GATE_FLOW_BYTES);
    fillTrack(c, rec);
    wr32(rec + 12, nowMs);
    wr32(rec + 16, frmSeq);
    wr32(rec + 20, 1);
    return mark;
}

const uint8_t* coreRecogTarget(const ResultCore*, const uint8_t* rec) {
    uint32_t n = rd32(rec + 8);
    if (n > GATE_ALARMS_MAX) n = GATE_ALARMS_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = rec + GATE_HEAD_BYTES + i * GATE_ALARM_BYTES;
        const uint8_t* part = r + 24;
        const uint32_t ot = rd32(part + GATE_OBJ_TYPE);
        if (ot != 2 && ot != 17) continue;
        const uint32_t rt = rd32(r + 4);
        GLOG(OSA_LOG_DBG, "pUploadRztInfo->ruleType :%d.\n", static_cast<int>(rt));
        if (rt < 5 || rt > 22 || rd32(r + 12) == 0 || rd32(part + GATE_OBJ_ALARM_STATE) != 1)
            continue;
        if (rd16s(part + 16) > rd16s(part + 12) && rd16s(part + 18) > rd16s(part + 14)) return r;
    }
    return nullptr;
}

void coreUnrecognised(ResultCore* c, uint8_t* rec) {
    uint32_t n = rd32(rec + 8);
    if (n > GATE_ALARMS_MAX) n = GATE_ALARMS_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* r = alarmAt(rec, i);
        const uint32_t rt = rd32(r + 4), id = rd32(r + 24);
        if (c->v->backingCheck && rt == 14 && rd32(r + 16) == 1) {
            GLOG(OSA_LOG_WARN, "objId:%d unknown obj attr, cancel alarm\n", static_cast<int>(id));
            cancel(r);
            continue;
        }
        if (rt >= kRuleTypes || ((c->v->recogTypes >> rt) & 1u) == 0 || rd32(r + 12) == 0) continue;
        if (decisive(r) != 1) continue;
        GLOG(OSA_LOG_WARN, "objId:%d, ruleType:%d, unknown obj attr, cancel alarm.\n",
             static_cast<int>(id), static_cast<int>(rt));
        cancel(r);
        if (DetectObj* d = findObj(c, id)) d->slots[rt] = AlarmSlot{rd32(r), rt, 0, 1};
    }
}

void coreRecognised(ResultCore* c, const zvivs_vds_result_t* item, uint8_t* rec) {
    uint32_t n = rd32(rec + 8);
    if (n > GATE_ALARMS_MAX) n = GATE_ALARMS_MAX;
    bool trucksIn = false;
    const int32_t objs = item->obj_ptr != nullptr && item->obj_nr > 0 ? item->obj_nr : 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* r = alarmAt(rec, i);
        uint8_t* part = r + 24;
        const uint8_t* rr = part + GATE_OBJ_RECT;
        GLOG(OSA_LOG_DBG, "UploadObjRect(%d,%d),(%d,%d).\n", rd16s(rr), rd16s(rr + 2),
             rd16s(rr + 4), rd16s(rr + 6));
        for (int32_t k = 0; k < objs; ++k) {
            const zvivs_pub_obj_info_t& o = item->obj_ptr[k];
            if (o.type != 2 && o.type != 17) continue;
            GLOG(OSA_LOG_DBG, "IVSObj Rect(%d,%d),(%d,%d).\n", o.rect[0], o.rect[1], o.rect[2],
                 o.rect[3]);
            if (!near5(o.rect, rr)) continue;
            GLOG(OSA_LOG_DBG, "find Recognition obj.\n");
            for (int32_t a = 0; a < WKFL_attrCount(&o); ++a) {
                const auto* at = reinterpret_cast<const uint8_t*>(attrOf(o, a));
                if (at == nullptr) {
                    GLOG(OSA_LOG_ERR, "%s,Get Obj Extend attr fail.\n", c->v->tag);
                    break;
                }
                GLOG(OSA_LOG_DBG, "%s ,Extend attrType:%d.\n", c->v->tag,
                     static_cast<int>(rd32(at + 4)));
                if (rd32(at + 4) == 51)
                    vehicleRecog(c, part, at);
                else if (rd32(at + 4) == 52)
                    nonMotorRecog(part, at);
            }
            break;
        }
        const uint32_t rt = rd32(r + 4), id = rd32(part + GATE_OBJ_ID);
        if (c->v->backingCheck && rt == 14) {
            if (rd32(r + 16) == 1 && rd32(part + GATE_OBJ_POSTURE) != 2) {
                GLOG(OSA_LOG_WARN, "objId:%d, vehicle backwards, cancel alarm\n",
                     static_cast<int>(id));
                cancel(r);
            }
            continue;
        }
        if (rt >= kRuleTypes || ((c->v->recogTypes >> rt) & 1u) == 0) continue;
        GLOG(OSA_LOG_DBG, "Alarm objInfo: initialDirection:%d,indexReverse:%d,index:%d.\n",
             static_cast<int>(rd32(part + GATE_OBJ_DIRECTION)), static_cast<int>(rd32(r + 16)),
             static_cast<int>(rd32(r + 12)));
        if (decisive(r) != 1) continue;
        DetectObj* d = findObj(c, id);
        if (d == nullptr) {
            GLOG(OSA_LOG_WARN, "can not find alarm objInfo ,cancel alarm.\n");
            cancel(r);
            continue;
        }
        d->slots[rt] = AlarmSlot{rd32(r), rt, rd32(r + 12), 0};
        const uint16_t vt = rd16(part + GATE_OBJ_VEHICLE_TYPE),
                       st = rd16(part + GATE_OBJ_SPECIAL_TYPE);
        if (rt == 21) {
            const bool unbelted =
                (part[GATE_OBJ_BELT_VALID] & 1) != 0 && (part[GATE_OBJ_BELT] & 1) == 0;
            if (!unbelted) {
                GLOG(OSA_LOG_WARN, "objId:%d, without selfbelt cancel alarm.\n",
                     static_cast<int>(id));
                cancel(r);
            } else {
                GLOG(OSA_LOG_INFO, "objId:%d, Alarm,driver without safeBelt .\n",
                     static_cast<int>(id));
            }
        } else if (rt == 11) {
            if (vt == 0 || vt == 15) {
                GLOG(OSA_LOG_WARN, "objId:%d, Vehicle[%d] is Bus or unknown, cancel alarm.\n",
                     static_cast<int>(id), vt);
                cancel(r);
            }
        } else if (rt == 22) {
            const uint8_t* rule = coreRule(c, rd32(r));
            if (rule == nullptr) {
                GLOG(OSA_LOG_ERR, "%s,Fill Vehicle Attr Info failed.\n", c->v->tag);
                break;
            }
            uint32_t cnt = rd16(rule + 10);
            if (cnt > (GATE_RULE_BYTES - 12) / 2) cnt = (GATE_RULE_BYTES - 12) / 2;
            bool match = false;
            for (uint32_t k = 0; k < cnt; ++k) {
                const uint16_t tt = rd16(rule + 12 + 2 * k);
                if (tt == vt || tt == st) match = true;
            }
            if (match) {
                GLOG(OSA_LOG_INFO, "objId:%d, Alarm, Trucks In.\n", static_cast<int>(id));
                trucksIn = true;
            } else if (!trucksIn) {
                GLOG(OSA_LOG_WARN, "objId:%d, Trucks allowed, cancel alarm.\n",
                     static_cast<int>(id));
                cancel(r);
            }
        }
        if (rd32(r + 12) == 0) d->slots[rt].cancelled = 1;
    }
}

// ---- frames and results ---------------------------------------------------------------------
int releaseVideo(Gate* g, const WKFL_FRAME_REC& d) {
    if (g->printAlgCost)
        GLOG(OSA_LOG_INFO, "%s_releaseVideoData frmSeq:%d, Process pts:%llu ms\n", g->v->fnTag,
             static_cast<int>(d.frmSeq),
             static_cast<unsigned long long>(OSA_getTimeOfJiffies() - d.timeStamp));
    const SubIliParam& sp = g->f.param;
    if (sp.OpReleaseData == nullptr || sp.OpReleaseData(sp.service, d.frmSeq) != 0) {
        GLOG(OSA_LOG_ERR, "OpReleaseData err !!!\n");
        return -1;
    }
    return 0;
}

int fillImage(Gate* g, Slot* s, int32_t objType, const int16_t* rect) {
    const WKFL_FRAME_REC& d = s->desc;
    const GateVariant* v = g->v;
    if (d.width == 0 || d.height == 0) {
        GLOG(OSA_LOG_WARN, "%s,Invalid Img, width:%d, height:%d.\n", v->tag, d.width, d.height);
        return -1;
    }
    uint64_t y = 0, uv = 0, py = 0, puv = 0;
    uint32_t colour = 0;
    if (d.format == 3 || d.format == 4) {
        colour = d.format == 3 ? 12u : 15u;
        const uint64_t plane = static_cast<uint64_t>(d.height) * d.stride;
        y = d.virAddr, uv = d.virAddr != 0 ? d.virAddr + plane : 0;
        py = d.phyAddr, puv = d.phyAddr != 0 ? d.phyAddr + plane : 0;
    } else {
        GLOG(OSA_LOG_WARN, "%s:nonSupport img format.\n", v->tag);
    }
    if (y == 0 || uv == 0) {
        GLOG(OSA_LOG_ERR, "%s:YUV data Wrong,yaddr:%p, uAddr:%p.\n", v->tag,
             reinterpret_cast<void*>(y), reinterpret_cast<void*>(uv));
        return -1;
    }
    uint8_t* cfg = s->frameCfg;
    std::memset(cfg, 0, kFrameCfgBytes);
    wr32(cfg, 128);
    wr32(cfg + 4, 2);
    WKFL_wrPtr(cfg + 16, cfg + 128);
    WKFL_wrPtr(cfg + 24, cfg + 192);
    wr32(cfg + 32, objType >= 0 ? 1 : 0);
    wr32(cfg + 128, 64);
    wr32(cfg + 128 + v->modeWordAt, 6);
    wr32(cfg + 128 + 16, static_cast<uint32_t>(OSA_getTimeOfJiffies()));
    wr32(cfg + 128 + 20, objType >= 0 ? 15u : v->detectMode);
    if (objType >= 0) {
        wr32(cfg + 192, 1152);
        wr32(cfg + 192 + 8, static_cast<uint32_t>(objType));
        std::memcpy(cfg + 192 + 12, rect, 8);
    }
    uint8_t* img = s->image;
    std::memset(img, 0, kImageBytes);
    wr32(img, d.width);
    wr32(img + 4, d.height);
    wr32(img + 8, d.stride);
    wr32(img + 12, 2);
    wr32(img + 16, colour);
    wr32(img + 20, d.stride);
    wr32(img + 44, static_cast<uint32_t>(g->f.svcCfg.viGrpCfg.fixedFps) * 100u);
    std::memcpy(img + 128, &y, 8);
    std::memcpy(img + 136, &uv, 8);
    std::memcpy(img + 256, &py, 8);
    std::memcpy(img + 264, &puv, 8);
    WKFL_wrPtr(img + 384, s);
    WKFL_wrPtr(img + 400, cfg);
    wr32(img + 408, kImageBytes);
    wr32(img + 412, d.frmSeq);
    if (g->printYuv)
        GLOG(OSA_LOG_INFO,
             "%s,ImgInfo: "
             "width=%u,height=%u,stride=%u,frmSeq=%u,color_space=%u,yAddrV=%p,uAddrV=%p,vAddrV=%p,"
             "yAddrP=%p,uAddrP=%p,vAddrP=%p.\n",
             v->tag, d.width, d.height, d.stride, d.frmSeq, colour, reinterpret_cast<void*>(y),
             reinterpret_cast<void*>(uv), nullptr, reinterpret_cast<void*>(py),
             reinterpret_cast<void*>(puv), nullptr);
    return 0;
}

int sendResult(Gate* g, Slot* s) {
    const uint8_t* rec = s->result;
    uint32_t n = rd32(rec + 8);
    if (n > GATE_ALARMS_MAX) n = GATE_ALARMS_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = rec + GATE_HEAD_BYTES + i * GATE_ALARM_BYTES;
        const uint32_t st = rd32(r + 20);
        if ((st != 1 && st != 6) || rd32(r + 24 + GATE_OBJ_ALARM_STATE) != 1) continue;
        const SubIliParam& sp = g->f.param;
        if (sp.OpNonRtResultHook != nullptr &&
            sp.OpNonRtResultHook(sp.service, s->desc.frmSeq) == 0) {
            s->snapRef = 1;
            GLOG(OSA_LOG_INFO, "%s Send Snap, frmSeq:%d.\n", g->v->tag,
                 static_cast<int>(s->desc.frmSeq));
        } else {
            GLOG(OSA_LOG_WARN, "%s, OpNonRtResultHook failed.\n", g->v->tag);
            GLOG(OSA_LOG_WARN, "%s, Send Snap failed.\n", g->v->tag);
        }
        break;
    }
    if (OSA_quePut(g->hQueResult, s, OSA_TIMEOUT_NONE) != 0) {
        GLOG(OSA_LOG_ERR, "[OSA_quePut]:fail!\n");
        OSA_quePut(g->hQueBuffer, s, OSA_TIMEOUT_NONE);  // the slot is not lost
        return -1;
    }
    return 0;
}

namespace {

Slot* slotOf(const Gate* g, const void* priv) {
    auto p = reinterpret_cast<uintptr_t>(priv), base = reinterpret_cast<uintptr_t>(g->slots);
    if (priv == nullptr || g->slots == nullptr || p < base || p >= base + sizeof(Slot) * kSlots ||
        (p - base) % sizeof(Slot) != 0)
        return nullptr;
    return static_cast<Slot*>(const_cast<void*>(priv));
}

Slot* takeSlot(Gate* g, const Slot* from, uint32_t kind) {
    void* v = nullptr;
    if (OSA_queGet(g->hQueBuffer, &v, OSA_TIMEOUT_NONE) != 0 || v == nullptr) return nullptr;
    auto* s = static_cast<Slot*>(v);
    s->kind = kind;
    s->mark = 0;
    s->snapRef = 0;
    s->desc = from->desc;
    s->resultLen = GATE_RESULT_BYTES;
    std::memset(s->result, 0, GATE_RESULT_BYTES);
    return s;
}

// The second stage for a result slot: 0 when its frame went to the extension handle, -1 when
// the record was finished without it (and its frame released).
int recognition(Gate* g, Slot* r) {
    const GateVariant* v = g->v;
    Slot* b = takeSlot(g, r, 0);
    if (b == nullptr) {
        GLOG(OSA_LOG_ERR, "%s,get free framebuffer failed.\n", v->tag);
    } else {
        const uint8_t* target = coreRecogTarget(&g->rc, r->result);
        if (target == nullptr) {
            GLOG(OSA_LOG_WARN, "%s, No obj need to recognition.\n", v->tag);
        } else {
            const uint8_t* part = target + 24;
            int16_t rect[4];
            std::memcpy(rect, part + GATE_OBJ_RECT, 8);
            const auto ot = static_cast<int32_t>(rd32(part + GATE_OBJ_TYPE));
            GLOG(OSA_LOG_DBG, "Detect Frame Cfg: obj_type:%d, rect(%d,%d),(%d,%d).\n", ot, rect[0],
                 rect[1], rect[2], rect[3]);
            if (fillImage(g, b, ot, rect) != 0) {
                GLOG(OSA_LOG_ERR, "%s_fillRecognitionFrame failed.\n", v->fnTag);
            } else {
                GLOG(OSA_LOG_DBG, "%s,RecognitionProcess Input Img Num:%d.\n", v->tag, 1);
                zvivs_pic_v2_t* l[1] = {reinterpret_cast<zvivs_pic_v2_t*>(b->image)};
                const int st = g->ext->ProcessImageMulti(g->ext, 1, l, nullptr);
                if (st == 0) return 0;
                GLOG(OSA_LOG_ERR, "%s: hVdsExthandle ProcessImg failed,ErrCode:%d.\n", v->tag, st);
            }
        }
        if (OSA_quePut(g->hQueBuffer, b, OSA_TIMEOUT_NONE) != 0)
            GLOG(OSA_LOG_ERR, "[OSA_quePut]:fail!\n");
    }
    OSA_mutexLock(g->f.lock);
    coreUnrecognised(&g->rc, r->result);
    OSA_mutexUnlock(g->f.lock);
    const WKFL_FRAME_REC d = r->desc;
    if (sendResult(g, r) != 0) GLOG(OSA_LOG_ERR, "%s_sendAnalyseResult failed.\n", v->fnTag);
    if (releaseVideo(g, d) != 0) GLOG(OSA_LOG_ERR, "Release video failed.\n");
    return -1;
}

bool quitting(const Task& t) {
    return __atomic_load_n(&t.exitRequest, __ATOMIC_ACQUIRE) != 0;
}

}  // namespace

// ---- callbacks ------------------------------------------------------------------------------
int32_t releaseImgCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* g = static_cast<Gate*>(user);
    if (g == nullptr || images == nullptr) {
        GLOG(OSA_LOG_ERR, "%s,ReleaseImgCallBack, pObj is NULL.\n",
             g != nullptr ? g->v->tag : "gate");
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        Slot* s = images[i] != nullptr ? slotOf(g, images[i]->priv) : nullptr;
        if (s == nullptr) return -1;
        if (__atomic_load_n(&s->mark, __ATOMIC_ACQUIRE) == 0 && releaseVideo(g, s->desc) != 0)
            GLOG(OSA_LOG_ERR, "Release video failed.\n");
        if (OSA_quePut(g->hQueBuffer, s, OSA_TIMEOUT_NONE) != 0) {
            GLOG(OSA_LOG_ERR, "%s,ReleaseImgCallBack, put Result failed.\n", g->v->tag);
            return -1;
        }
    }
    return 0;
}

static int32_t postDone(Gate* g, Task& t, const char* nullText, const char* noSem) {
    if (g == nullptr) {
        GLOG(OSA_LOG_ERR, "%s", nullText);
        return -1;
    }
    if (t.sem == nullptr) {
        GLOG(OSA_LOG_ERR, "%s", noSem);
        return -1;
    }
    if (OSA_semPost(t.sem) != 0) {
        GLOG(OSA_LOG_ERR, "OSA_semPost failed !!!\n");
        return -1;
    }
    return 0;
}

int32_t mainDoneCb(void* user) {
    auto* g = static_cast<Gate*>(user);
    if (g == nullptr) {
        GLOG(OSA_LOG_ERR, "ReleaseImgCallBack, pObj is NULL.\n");
        return -1;
    }
    return postDone(g, g->mainTask, "", "getMainResultTask.hGetResultSem is NULL.\n");
}

int32_t extDoneCb(void* user) {
    auto* g = static_cast<Gate*>(user);
    if (g == nullptr) {
        GLOG(OSA_LOG_ERR, "Ext ReleaseImgCallBack, pObj is NULL.\n");
        return -1;
    }
    return postDone(g, g->extTask, "", "getExtResultTask.hGetResultSem is NULL.\n");
}

int32_t signalCb(void*) {
    return 0;
}

// ---- threads --------------------------------------------------------------------------------
int mainResultThread(void* arg) {
    auto* g = static_cast<Gate*>(arg);
    const GateVariant* v = g->v;
    ivs_handle_t* h = g->f.handle;
    int rc = 0;
    while (!quitting(g->mainTask)) {
        if (OSA_semPend(g->mainTask.sem, OSA_TIMEOUT_FOREVER) != 0) {
            GLOG(OSA_LOG_ERR, "OSA_semPend failed, Errcode:%d.\n", -1);
            continue;
        }
        if (quitting(g->mainTask)) {
            GLOG(OSA_LOG_INFO, "%s_getMainResultFunc is already exit.\n", v->fnTag);
            break;
        }
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        const int st = h->GetResults(h, &nums, &items);
        if (st != 0) {
            GLOG(OSA_LOG_ERR, "%s,GetResults failed, ErrorCode:%d.\n", v->tag, st);
            continue;
        }
        OSA_mutexLock(g->f.lock);
        for (int32_t i = 0; items != nullptr && i < nums; ++i) {
            const zvivs_vds_result_t* it = items[i];
            g->algOutputCnt++;
            if (g->printAlgCost)
                GLOG(OSA_LOG_INFO,
                     "%s,GetResults: OutputframeSeq:%d, ObjNum:%d,CurTime:%llu, "
                     "pObj->algOutputCnt:%u.\n",
                     v->tag, it != nullptr ? static_cast<int>(it->frame_index) : -1,
                     it != nullptr ? static_cast<int>(it->obj_nr) : 0,
                     static_cast<unsigned long long>(OSA_getTimeOfJiffies()), g->algOutputCnt);
            if (it == nullptr || it->image == nullptr) {
                GLOG(OSA_LOG_ERR, "%s,pImg is null!\n", v->tag);
                break;
            }
            Slot* in = slotOf(g, it->image->priv);
            if (in == nullptr) {
                GLOG(OSA_LOG_ERR, "%s,pPrivData is null!\n", v->tag);
                break;
            }
            Slot* r = takeSlot(g, in, 2);
            if (r == nullptr) {
                GLOG(OSA_LOG_ERR, "%s,Get frame buffer failed, status:%d.\n", v->tag, -1);
                break;
            }
            r->mark = coreConvert(&g->rc, it, in->desc.frmSeq, OSA_getCurTimeInMsec(), r->result);
            if (r->mark == 2) {
                __atomic_store_n(&in->mark, 2u, __ATOMIC_RELEASE);
                if (OSA_quePut(g->hQueRecognition, r, OSA_TIMEOUT_NONE) != 0) {
                    GLOG(OSA_LOG_ERR, "[OSA_quePut]:fail!\n");
                    __atomic_store_n(&in->mark, 0u, __ATOMIC_RELEASE);
                    coreUnrecognised(&g->rc, r->result);
                    sendResult(g, r);
                }
            } else if (sendResult(g, r) != 0) {
                GLOG(OSA_LOG_ERR, "%s_sendAnalyseResult failed.\n", v->fnTag);
            }
        }
        OSA_mutexUnlock(g->f.lock);
        if (nums > 0 && h->ReleaseResults(h, nums, items) != 0) {
            GLOG(OSA_LOG_ERR, "%s,ReleaseResults fail!\n", v->tag);
            rc = -1;
            break;
        }
    }
    __atomic_store_n(&g->mainTask.exitDone, 1u, __ATOMIC_RELEASE);
    return rc;
}

int extResultThread(void* arg) {
    auto* g = static_cast<Gate*>(arg);
    const GateVariant* v = g->v;
    ivs_handle_t* h = g->ext;
    int rc = 0;
    while (!quitting(g->extTask)) {
        void* e = nullptr;
        if (OSA_queGet(g->hQueRecognition, &e, OSA_TIMEOUT_FOREVER) != 0 || e == nullptr) continue;
        auto* r = static_cast<Slot*>(e);
        if (recognition(g, r) != 0) continue;
        if (OSA_semPend(g->extTask.sem, OSA_TIMEOUT_FOREVER) != 0) {
            GLOG(OSA_LOG_ERR, "OSA_semPend failed, Errcode:%d.\n", -1);
            sendResult(g, r);  // unrecognised, but not lost
            continue;
        }
        if (quitting(g->extTask)) {
            GLOG(OSA_LOG_INFO, "%s_getExtResultFunc exit.\n", v->fnTag);
            break;  // the frame is with the extension handle, which gives it back when destroyed
        }
        int32_t nums = 0;
        zvivs_vds_result_t** items = nullptr;
        const int st = h->GetResults(h, &nums, &items);
        if (st != 0) {
            GLOG(OSA_LOG_ERR, "%s,GetResults failed, ErrorCode:%d.\n", v->tag, st);
            sendResult(g, r);
            continue;
        }
        OSA_mutexLock(g->f.lock);
        for (int32_t i = 0; items != nullptr && i < nums; ++i) {
            const zvivs_vds_result_t* it = items[i];
            if (it == nullptr || it->image == nullptr) {
                GLOG(OSA_LOG_ERR, "%s,pImg is null!\n", v->tag);
                break;
            }
            if (slotOf(g, it->image->priv) == nullptr) {
                GLOG(OSA_LOG_ERR, "%s,pFrameInfo is null!\n", v->tag);
                break;
            }
            coreRecognised(&g->rc, it, r->result);
        }
        if (sendResult(g, r) != 0) GLOG(OSA_LOG_ERR, "%s_sendAnalyseResult failed.\n", v->fnTag);
        OSA_mutexUnlock(g->f.lock);
        if (nums > 0 && h->ReleaseResults(h, nums, items) != 0) {
            GLOG(OSA_LOG_ERR, "%s,ReleaseResults fail!\n", v->tag);
            rc = -1;
            break;
        }
    }
    __atomic_store_n(&g->extTask.exitDone, 1u, __ATOMIC_RELEASE);
    GLOG(OSA_LOG_INFO, "%s_getExtResultFunc has exited.\n", v->fnTag);
    return rc;
}

}  // namespace gate

// ---- the converter on its own ------------------------------------------------------------------
struct GATE_CONV {
    gate::ResultCore core;
};

extern "C" {

GATE_CONV* GATE_convCreate(int ep) {
    auto* c = static_cast<GATE_CONV*>(OSA_memUCallocAlign(sizeof(GATE_CONV), 0));
    if (c == nullptr) return nullptr;
    if (gate::coreInit(&c->core, ep ? &gate::kEpVariant : &gate::kGateVariant, 0) != 0) {
        gate::coreFree(&c->core);
        OSA_memUFree(c);
        return nullptr;
    }
    return c;
}

void GATE_convDestroy(GATE_CONV* c) {
    if (c == nullptr) return;
    gate::coreFree(&c->core);
    OSA_memUFree(c);
}

int GATE_convSetTables(GATE_CONV* c, const void* isce, const void* iset, const void* shot,
                       uint16_t moduleFlags) {
    if (c == nullptr) return -1;
    if (isce != nullptr) std::memcpy(c->core.isce, isce, GATE_ISCE_BYTES);
    if (iset != nullptr) std::memcpy(c->core.iset, iset, GATE_ISET_BYTES);
    if (shot != nullptr) std::memcpy(c->core.shot, shot, GATE_SHOT_BYTES);
    WKFL_wr16(c->core.module + 162, moduleFlags);
    return 0;
}

int GATE_convRun(GATE_CONV* c, const void* item, uint32_t frmSeq, uint32_t nowMs, uint8_t* record) {
    if (c == nullptr || item == nullptr || record == nullptr) return -1;
    std::memset(record, 0, GATE_RESULT_BYTES);
    return gate::coreConvert(&c->core, static_cast<const zvivs_vds_result_t*>(item), frmSeq, nowMs,
                             record) == 2;
}

int GATE_convRecognised(GATE_CONV* c, const void* item, uint8_t* record) {
    if (c == nullptr || item == nullptr || record == nullptr) return -1;
    gate::coreRecognised(&c->core, static_cast<const zvivs_vds_result_t*>(item), record);
    return 0;
}

int GATE_convUnrecognised(GATE_CONV* c, uint8_t* record) {
    if (c == nullptr || record == nullptr) return -1;
    gate::coreUnrecognised(&c->core, record);
    return 0;
}

int GATE_convObjects(const GATE_CONV* c) {
    return c != nullptr ? gate::coreObjects(&c->core) : -1;
}

}  // extern "C"
