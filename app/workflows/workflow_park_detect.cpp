// The parking workflow's detection mode: the plug-in's vehicles through the tracker, then per
// tracked vehicle the parking, moving and lost judgement against the rules and snapshot plans,
// drive-in/out over the rules that link, the user targets, and the frame's analyse record.
#include "app/workflows/workflow_park_steps.h"

#include <cstring>

namespace park {

// Takes back what takeShotIfDue changed when the alarm entry could not be written. t is the
// interval start saved before the shot, so with shotIndex back from 1 to 0 the same shot is due
// again at the next judgement.
static void restoreAlarmState(Park* p, Veh* v, Alarm* r, uint32_t t) {
    v->driveState = 0;
    v->linkTrackState = 0;
    r->state = 0;
    // The test keeps the index from stepping below zero.
    if (r->shotIndex > 0) r->shotIndex--;
    r->intervalStart = t;
    // A shot that had put the vehicle on the location list must also take it off, or the list
    // would stay occupied and hold back the shots and drive alarms that wait for it to empty.
    if (locHeadVeh(p) == v) {
        PDS_LOG(OSA_LOG_WARN,
                "PDS[chn:%d] restore last alarm state, delete from loclist, objId:%d.\n", chnOf(p),
                static_cast<int>(v->id));
        listDel(&v->loc);
        setMode(p, PDS_MODE_DETECT);
    }
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] restore last alarm state done.\n", chnOf(p));
}

// The vehicle joins the location list: with PTZ control (or outside the cascade) it waits for
// the selection; a cascade master waits for the slave's answer instead.
static void joinLocList(Park* p, Veh* v, uint32_t ptzMode) {
    listAddTail(&p->locHead, &v->loc);
    if (p->ptzCtrl || p->cascade != 2) {
        setMode(p, ptzMode);
    } else {
        // linkCheck measures its timeout from this moment. State 4 is not one it acts on at once,
        // so the vehicle waits until its state changes or the time runs out.
        v->locEnterMs = nowMs();
        v->linkTrackState = 4;
    }
}

// ---- plug-in results --------------------------------------------------------------------------
static void copyPlate(PDS_PLATE_IN* in, const zvtrf_plate_attr_t* a) {
    in->box = PDS_RECT{a->rect[0], a->rect[1], a->rect[2], a->rect[3]};
    in->type = static_cast<uint16_t>(a->plate_type);
    in->color = static_cast<uint16_t>(a->plate_color);
    in->confidence = static_cast<uint16_t>(a->confidence);
    std::memcpy(in->country, a->country, 3);
    in->text16 = a->text;
    in->text64 = a->text_ext;
}

// A plate the plug-in gave, as it came (its texts ended within their room for the line).
static void logPlate(int kind, const PDS_PLATE_IN& in) {
    // Each buffer has one zeroed byte more than is copied into it, so a text that fills its whole
    // room still ends properly in the log line.
    char text[65] = {0}, country[4] = {in.country[0], in.country[1], in.country[2], 0};
    uint32_t longWord = 0;
    // The long text wins if any of its first four bytes is set; otherwise the 16-byte text is
    // used. With neither pointer given, the line shows an empty plate.
    if (in.text64 != nullptr) std::memcpy(&longWord, in.text64, 4);
    if (longWord != 0)
        std::memcpy(text, in.text64, 64);
    else if (in.text16 != nullptr)
        std::memcpy(text, in.text16, 16);
    PDS_LOG(OSA_LOG_DBG,
            kind == 53 ? "FillAlgResult(attr 53):plate Rect:ul(%d,%d),lr(%d,%d)color:%d, "
                         "plate_confidence:%d, plate_type:%d, plate:%s, country:%s\n"
                       : "FillAlgResult(attr 51):plate Rect:ul(%d,%d),lr(%d,%d)color:%d, "
                         "plate_confidence:%d, plate_type:%d, plate:%s, country:%s\n",
            in.box.left, in.box.top, in.box.right, in.box.bottom, in.color, in.confidence, in.type,
            text, country);
}

// Turns one plug-in object into a vehicle record, returning 1 when bit 2 of the type mask is set
// and 0 otherwise. The record is zeroed first, so attributes the object lacks read as zero.
int fillAlgResult(PDS_VEHICLE_REC* r, const zvivs_pub_obj_info_t* o) {
    std::memset(r, 0, sizeof *r);
    r->objId = o->id;
    r->objState = static_cast<uint32_t>(o->state);
    r->box = PDS_RECT{o->rect[0], o->rect[1], o->rect[2], o->rect[3]};
    // A negative confidence would become a large number in 16 bits, -1 turning into 65535, so it
    // is held at 0.
    r->confidence = static_cast<uint16_t>(o->conf < 0 ? 0 : o->conf);
    r->typeMask = PDS_typeMaskOf(static_cast<uint32_t>(o->sub_type));
    const int32_t na = WKFL_attrCount(o);
    for (int32_t i = 0; i < na; ++i) {
        const zvivs_obj_attr_t* a = o->attr_data[i];
        if (a == nullptr) continue;
        PDS_PLATE_IN in{};
        bool havePlate = false;
        // The attribute header is widened to the full plate type only after its byte size shows
        // that much is there; a shorter attribute is passed over. The vehicle attribute below is
        // guarded the same way.
        if (a->attrType == ZVIVS_OBJ_ATTR_PLATE && a->byte_size >= sizeof(zvtrf_plate_attr_t)) {
            copyPlate(&in, reinterpret_cast<const zvtrf_plate_attr_t*>(a));
            havePlate = true;
        } else if (a->attrType == ZVIVS_OBJ_ATTR_VEHICLE_TRACK) {
            PDS_LOG(OSA_LOG_DBG, "PDS FillAlgResult:vehicle Rect:ul(%d,%d),lr(%d,%d).\n",
                    o->rect[0], o->rect[1], o->rect[2], o->rect[3]);
        } else if (a->attrType == ZVIVS_OBJ_ATTR_VEHICLE &&
                   a->byte_size >= sizeof(zvtrf_vehicle_attr_t)) {
            const auto* va = reinterpret_cast<const zvtrf_vehicle_attr_t*>(a);
            r->vehicleType = static_cast<uint16_t>(va->vehicle_type);
            r->logo = static_cast<uint16_t>(va->logo);
            r->series = static_cast<uint16_t>(va->series);
            r->year = static_cast<uint16_t>(va->year);
            r->color = va->color;
            PDS_LOG(OSA_LOG_DBG,
                    "park vehicle Attr:color:%d, Type:%d, logo:%d, Series:%d, year:%d\n",
                    static_cast<int>(va->color), static_cast<int>(va->vehicle_type),
                    static_cast<int>(va->logo), static_cast<int>(va->series),
                    static_cast<int>(va->year));
            // A plate can come by itself or inside the vehicle attribute. Both ways end in the
            // same PDS_attachPlate call, made in the order the plug-in lists its attributes.
            if (va->has_plate) {
                copyPlate(&in, &va->plate);
                havePlate = true;
            }
        }
        if (havePlate) {
            logPlate(a->attrType == ZVIVS_OBJ_ATTR_PLATE ? 53 : 51, in);
            PDS_attachPlate(r, &in);
        }
    }
    PDS_LOG(OSA_LOG_DBG, "PDS,VehicleID:%d, state:%d, typeMask:%d.\n", static_cast<int>(r->objId),
            static_cast<int>(r->objState), static_cast<int>(r->typeMask));
    return (r->typeMask & 2u) ? 1 : 0;
}

// ---- detection: tracking, parking, drive-in/out -------------------------------------------------
static int32_t PDS_updateTracePoint(Park* p, Veh* v, const SOT_OUT_ITEM& e) {
    v->id = e.objId;
    v->box = PDS_RECT{e.box.left, e.box.top, e.box.right, e.box.bottom};
    v->trackState = e.state;
    // The copy stops at 32 regions, so an item with 40 keeps its first 32. The ids are stored as
    // single bytes.
    v->ruleNum = e.rgnCount > 32 ? 32 : e.rgnCount;
    for (uint32_t i = 0; i < v->ruleNum; ++i) v->rules[i] = static_cast<uint8_t>(e.rgnIds[i]);
    v->time = nowMs();
    if (e.payload != nullptr) {
        const PDS_VEHICLE_REC* r;
        // The payload holds the address of a detection record, put there by detection(), and is
        // copied out bytewise. Without a payload or record the vehicle keeps the type it had.
        std::memcpy(&r, e.payload, sizeof r);
        if (r != nullptr) v->vehicleType = r->vehicleType;
    }
    PDS_centrePush(&v->ring, v->box);
    if (p->partFlag) {
        int i4096, o4096, i4097, o4097;
        PDS_findPartBoxes(p->det, p->detNum, v->box, &i4096, &o4096, &i4097, &o4097);
        // The flags are rebuilt on every update while the part boxes are written only when found,
        // so a part box belongs to the current frame only if its flag is set: 4 for part4096, 8
        // for part4097.
        v->partFlags = 0;
        if (i4096 >= 0) v->partFlags |= 4u, v->part4096 = p->det[i4096].box;
        if (i4097 >= 0) v->partFlags |= 8u, v->part4097 = p->det[i4097].box;
    }
    return 0;
}

// Matches the user's filter targets against the tracked vehicles. An overlap of 70 or more marks
// the vehicle as filtered, which makes judgePresent skip its rules, and uses the target up; 69 is
// not enough. A target that finds no vehicle is freed once it is older than kFilterLifeMs.
static void filterTargets(Park* p, uint32_t now) {
    for (Link* l = p->userHead.next; l != &p->userHead;) {
        // Read before the body because u may be freed at its end.
        Link* next = l->next;
        Veh* u = vehOfLk(l);
        bool matched = false;
        for (Link* d = p->detHead.next; d != &p->detHead; d = d->next) {
            Veh* v = vehOfLk(d);
            // The detection list also holds user-made targets, told apart by their high ids; a
            // filter must not hit those.
            if (v->id >= PDS_USER_ID_FIRST) continue;
            const int ov = PDS_rectOverlap(u->box, v->box, 80);
            if (p->printResult)
                PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] %s overlap %d\n", chnOf(p), "PDS_objFiltRect",
                        ov);
            if (ov > 69) {
                v->filtered = 1;
                PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] %s ID %d, overlap %d\n", chnOf(p),
                        "PDS_objFiltRect", static_cast<int>(v->id), ov);
                matched = true;
                break;
            }
        }
        if (matched || now - u->time > kFilterLifeMs) {
            if (vehFree(p, u) != 0) PDS_LOG(OSA_LOG_ERR, "PDS free Vehicle Obj failed.\n");
        }
        l = next;
    }
}

// Handles the vehicle at the head of the location list on a cascade master without PTZ control.
// State 3 ends the wait normally; states 6, 7 and 9, or the timeout, end it by withdrawing the
// alarm that was announced; otherwise the vehicle goes on waiting.
static void linkCheck(Park* p, WKFL_SLOT* s, uint32_t now) {
    Veh* h = locHeadVeh(p);
    if (h == nullptr) return;
    // Taking the head off is what lets the next vehicle in, since drive alarms and shots of types
    // 1 and 3 start only on an empty list.
    const auto done = [&]() {
        h->driveState = 0;
        h->linkTrackState = 0;
        listDel(&h->loc);
    };
    const auto failed = [&]() {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_linkTrackStateCheck failed,please check.\n",
                chnOf(p));
    };
    if (h->linkTrackState == 3) {
        if (h->driveState == 1) {
            if (h->cur == nullptr) {
                PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] pAlarmInfo is Null, objId:%d.\n", chnOf(p),
                        static_cast<int>(h->id));
                return failed();
            }
            if (h->cur->shotIndex >= h->cur->plan.shotCount) h->cur->lastShot = 1;
            // A zero start makes judgePresent begin the interval anew, so the time to the next
            // shot counts from the end of this wait and not from the shot before it.
            h->cur->intervalStart = 0;
        }
        return done();
    }
    const uint32_t st = h->linkTrackState;
    // A vehicle that has waited exactly kLinkTimeoutMs still waits; one millisecond more ends it.
    if (st != 6 && st != 7 && st != 9 && now - h->locEnterMs <= kLinkTimeoutMs) return;
    PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] current obj recognize time out or failed,objId:%d.\n",
            chnOf(p), static_cast<int>(h->id));
    if (h->driveState == 2 || h->driveState == 3) {
        const bool in = h->driveState == 2;
        // The drive state must agree with the kind and the mark set when the alarm was raised: 2
        // with kind 3 and driveIn, 3 with kind 4 and driveOut. Only then is there an alarm to
        // withdraw, which driveAlarm 2 says.
        if ((in && h->driveKind == 3 && h->driveIn) || (!in && h->driveKind == 4 && h->driveOut)) {
            h->driveAlarm = 2;
            if (fillDriveAlarm(p, h, s) != 0) {
                PDS_LOG(OSA_LOG_ERR, "PDS_fillDriveInOutAlarmResult failed.\n");
                return failed();
            }
        } else {
            PDS_LOG(OSA_LOG_WARN,
                    in ? "PDS[chn:%d] no drive in alarm.\n" : "PDS[chn:%d] no drive out alarm.\n",
                    chnOf(p));
        }
    } else if (h->driveState == 1) {
        if (h->cur == nullptr) {
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] pAlarmInfo is Null.\n", chnOf(p));
            return failed();
        }
        h->cur->state = 2;
        // The alarm is wiped only after its closing entry is written. On failure the vehicle stays
        // at the head with its alarm, so the next frame tries again.
        if (fillParkAlarm(p, h, h->cur, s) != 0) {
            PDS_LOG(OSA_LOG_ERR, "PDS_fillParkAlarmResult failed.\n");
            return failed();
        }
        // This clears the plan copy as well, so a later alarm in this place fetches its plan again
        // and starts at shot 0.
        std::memset(h->cur, 0, sizeof *h->cur);
        h->cur = nullptr;
    }
    done();
}

// Works in three passes: it judges how present vehicles cover each other and notes candidates,
// announces at most one drive-in or drive-out, then compares earlier drive-ins with the parking
// alarm the vehicle has since got.
static void driveCheck(Park* p, WKFL_SLOT* s) {
    Veh* inCand = nullptr;
    Veh* outCand = nullptr;
    for (Link* l = p->detHead.next; l != &p->detHead; l = l->next) {
        Veh* a = vehOfLk(l);
        if (a->trackState != 2) continue;
        int occ = 1;
        for (Link* m = p->detHead.next; m != &p->detHead; m = m->next) {
            Veh* b = vehOfLk(m);
            if (b == a || (b->trackState != 1 && b->trackState != 2)) continue;
            if (PDS_occludeBy(a->box, b->box) != 2) continue;
            // One covering pair is enough for 2, whatever the remaining vehicles show. The
            // drive-in link below further needs this vehicle not parked and the other one parked.
            occ = 2;
            if (a->park.parked || !b->park.parked) continue;
            // The other vehicle's first linking rule decides, and the break ends the search even
            // if this vehicle lacks that rule. With rule 3 not linking and rule 5 linking on the
            // parked one, a vehicle that is also in rule 5 gets linkedRule 5 and kind 3.
            for (uint32_t k = 0; k < b->ruleNum; ++k) {
                if (b->rules[k] == PDS_LINK_RULE_ID) continue;
                const int ri = ruleIndex(p, b->rules[k]);
                if (ri < 0) {
                    PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] can't find match rule, ruleId:%d.\n",
                            chnOf(p), static_cast<int>(b->rules[k]));
                    PDS_LOG(OSA_LOG_ERR,
                            "PDS[chn:%d] PDS_vehicleDriveInOutCheck failed,please check.\n",
                            chnOf(p));
                    return;
                }
                if (!p->cfg.rules[ri].link) continue;
                for (uint32_t q = 0; q < a->ruleNum; ++q)
                    if (a->rules[q] == b->rules[k]) {
                        a->linkedRule = b->rules[k];
                        a->driveKind = 3;
                    }
                break;
            }
        }
        // Done before the list test, so the covering history goes on for every present vehicle
        // even while another one occupies the location list.
        PDS_occludeUpdate(&a->occ, occ, chnOf(p), a->id);
        if (!listEmpty(&p->locHead)) continue;
        // A vehicle with a parking alarm of its own is no longer driving in, and the driveIn mark
        // keeps the same vehicle from being announced twice.
        if (inCand == nullptr && a->cur == nullptr && a->driveKind == 3 && !a->driveIn) {
            inCand = a;
            a->driveIn = 1;
            a->driveAlarm = 1;
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] Vehicle drive In alarm, vehicleId:%d.\n", chnOf(p),
                    static_cast<int>(a->id));
        }
        const Alarm* c = a->cur;
        // A drive-out needs a linking rule whose shots are all taken and not yet confirmed, a
        // covering verdict that is 1 and did not just change, and a box of fitting shape. Taking
        // the shots first keeps the drive-out from cutting into a running series.
        if (outCand == nullptr && c != nullptr && c->rule != nullptr && c->rule->link &&
            c->shotIndex >= c->plan.shotCount && !c->linkConfirmed && !a->driveOut &&
            !a->occ.changed && a->occ.verdict == 1 && PDS_driveOutAspectOk(a->box)) {
            outCand = a;
            a->linkedRule = c->rule->ruleId;
            a->driveKind = 4;
            a->driveOut = 1;
            a->driveAlarm = 1;
            // The logged ratio is width by height times 1.77, so a box 200 wide and 100 high shows
            // 3.54. A box without height shows 0 instead of dividing by zero.
            PDS_LOG(OSA_LOG_INFO,
                    "PDS[chn:%d] Vehicle plate appear alarm, id:%d, aspectRatio:%f.\n", chnOf(p),
                    static_cast<int>(a->id),
                    a->box.bottom > a->box.top ? static_cast<double>(a->box.right - a->box.left) /
                                                     (a->box.bottom - a->box.top) * 1.77
                                               : 0.0);
        }
    }
    // A drive-in goes ahead of a drive-out found in the same frame, as the list takes one vehicle
    // at a time here.
    Veh* c = inCand != nullptr ? inCand : outCand;
    if (c != nullptr) {
        c->driveState = inCand != nullptr ? 2 : 3;
        listAddTail(&p->locHead, &c->loc);
        c->locEnterMs = nowMs();
        c->linkTrackState = 4;
        // The vehicle is already on the list with its state set when the entry is written. If that
        // fails, both are taken back so that the list is free again.
        if (fillDriveAlarm(p, c, s) != 0) {
            c->driveState = 0;
            c->linkTrackState = 0;
            listDel(&c->loc);
            PDS_LOG(OSA_LOG_ERR, "PDS_fillDriveInOutAlarmResult fail.\n");
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_vehicleDriveInOutCheck failed,please check.\n",
                    chnOf(p));
        }
    }
    for (Link* l = p->detHead.next; l != &p->detHead; l = l->next) {
        Veh* a = vehOfLk(l);
        if (!a->driveIn || a->cur == nullptr || a->cur->rule == nullptr) continue;
        // A drive-in was announced for the neighbour's rule. If the vehicle then parks under
        // another rule, the announcement is withdrawn; if the rule is the same and the drive-in
        // was confirmed, linkConfirmed is set, and the drive-out test above no longer picks this
        // vehicle.
        if (a->linkedRule != a->cur->rule->ruleId) {
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] alarm ruleId is different, cancel drive in alarm.\n",
                    chnOf(p));
            a->driveAlarm = 2;
            if (fillDriveAlarm(p, a, s) != 0) {
                PDS_LOG(OSA_LOG_ERR, "PDS_fillDriveInOutAlarmResult fail.\n");
                return;
            }
        } else if (a->driveConfirmed) {
            a->cur->linkConfirmed = 1;
        }
    }
}

static void userTargetsType2(Park* p, WKFL_SLOT* s) {
    for (Link* l = p->detHead.next; l != &p->detHead; l = l->next) {
        Veh* v = vehOfLk(l);
        if (v->id < PDS_USER_ID_FIRST || v->userType != 2) continue;
        // While another vehicle is on the location list nothing happens, and the target stays in
        // the detection list for a later frame.
        if (listEmpty(&p->locHead) && v->cur != nullptr) {
            listAddTail(&p->locHead, &v->loc);
            if (fillParkAlarm(p, v, v->cur, s) != 0)
                PDS_LOG(OSA_LOG_ERR, "PDS_fillParkAlarmResult failed.\n");
            setMode(p, PDS_MODE_WAIT_SELECT);
        }
        return;  // only the first such target per frame
    }
}

// Gives the alarm its own copy of the rule's plan, fetched once. judgePresent can therefore change
// an interval for one vehicle without touching the configuration. The rule pointer is renewed on
// every call; false means the rule has no plan and no shot can be taken.
static bool ensurePlan(Park* p, Alarm* r, const PDS_RULE* rule) {
    r->rule = rule;
    if (r->hasPlan) return true;
    const PDS_PLAN* plan = PDS_cfgPlan(&p->cfg, rule->ruleId);
    if (plan == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Get Shot Param failed.\n", chnOf(p));
        return false;
    }
    r->plan = *plan;
    r->hasPlan = true;
    return true;
}

// Takes the due shot of r when its interval passed and the location list lets it; false when the
// alarm entry could not be written (the shot is undone).
static void takeShotIfDue(Park* p, Veh* v, Alarm* r, WKFL_SLOT* s, uint32_t now, uint32_t interval,
                          uint32_t locMode) {
    // The interval must be exceeded, not just reached: with a start of 5000 and an interval of
    // 1000 the shot is due from 6001.
    if (r->shotIndex >= r->plan.shotCount || now - r->intervalStart <= interval) return;
    const uint32_t t = r->plan.shotType[r->shotIndex < PDS_PLAN_SHOTS ? r->shotIndex : 0];
    // Types 1 and 3 go through the location list and wait until it is empty. The interval start is
    // left alone, so the shot follows as soon as the list allows it.
    if ((t == 1 || t == 3) && !listEmpty(&p->locHead)) return;
    // Type 2 does not need the list, but it does not overtake an earlier shot for which this same
    // vehicle is still at the head.
    if (t == 2 && locHeadVeh(p) == v) return;
    // Kept for restoreAlarmState, because the next line sets the start to zero so that the
    // following judgement opens a new interval.
    const uint32_t before = r->intervalStart;
    r->intervalStart = 0;
    r->snapType = t;
    PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] objId:%d, shotCnt %d, type %d\n", chnOf(p),
            static_cast<int>(v->id), static_cast<int>(r->shotIndex), static_cast<int>(t));
    r->state = 1;
    // Made at the first shot only, so the later shots of the series carry the same id.
    if (r->shotIndex == 0) PDS_makeUuid(chnOf(p), v->id, now, v->uuid);
    r->shotIndex++;
    v->driveState = 1;
    v->cur = r;
    // A type 2 shot is complete here, so the last one of the plan marks the alarm at once. The
    // other types first go to the location list; for the cascade wait, linkCheck sets that mark
    // when it ends.
    if (t != 2)
        joinLocList(p, v, locMode);
    else if (r->shotIndex >= r->plan.shotCount)
        r->lastShot = 1;
    if (fillParkAlarm(p, v, r, s) != 0) {
        PDS_LOG(OSA_LOG_WARN, "PDS_fillParkAlarmResult failed.\n");
        restoreAlarmState(p, v, r, before);
    }
}

// Writes the closing entry of the running alarm, with state 2. The caller must still have v->cur
// set and clears the alarm afterwards; a failed write is only logged.
static void endRunningAlarm(Park* p, Veh* v, WKFL_SLOT* s) {
    Alarm* r = v->cur;
    r->state = 2;
    r->snapType = 2;
    if (fillParkAlarm(p, v, r, s) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_fillParkAlarmResult failed.\n", chnOf(p));
}

// Goes through the rules the vehicle stands in until one can be judged, then returns. Rules that
// are disabled, of another type, without a plan or with nothing left to do are stepped over.
static void judgePresent(Park* p, Veh* v, WKFL_SLOT* s, uint32_t now) {
    PDS_snapCtrlExpire(&p->snap, now);
    for (uint32_t k = 0; k < v->ruleNum; ++k) {
        const uint32_t rid = v->rules[k];
        if (rid == PDS_LINK_RULE_ID) continue;
        const PDS_RULE* rule = PDS_cfgRule(&p->cfg, rid);
        if (rule == nullptr || !rule->enable) {
            PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] Obj doesn't in rule region.\n", chnOf(p));
            continue;
        }
        // While an alarm runs, only its own rule counts, so one vehicle does not run two series
        // side by side.
        if (v->cur != nullptr && v->cur->rule != nullptr && v->cur->rule->ruleId != rid) {
            PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] Current Obj has a alarm.\n", chnOf(p));
            continue;
        }
        if (rule->ruleType < 1 || rule->ruleType > 4 || v->filtered) continue;
        // There is one alarm record per rule type, not per rule; the range test above keeps the
        // index between 1 and 4.
        Alarm* r = &v->alarms[rule->ruleType];
        r->curTime = now;
        if (r->intervalStart == 0) r->intervalStart = now;
        if (!ensurePlan(p, r, rule)) continue;
        uint32_t adjusted = 0;
        int hasAdjusted = 0;
        // A snapshot control acts on the running alarm. It may replace the current interval, or
        // stop the series by moving shotIndex to the end of the plan, which makes shotsDue below
        // false for that alarm.
        if (v->cur != nullptr && p->snap.active > 0) {
            Alarm* c = v->cur;
            const uint32_t idx = c->shotIndex < PDS_PLAN_SHOTS ? c->shotIndex : PDS_PLAN_SHOTS - 1;
            // The difference is taken from the larger side so that it cannot go negative: 7000 and
            // 4000 give 3000 in either order.
            const uint32_t elapsed = c->curTime > c->intervalStart ? c->curTime - c->intervalStart
                                                                   : c->intervalStart - c->curTime;
            int stop = 0;
            PDS_snapCtrlApply(&p->snap, v->id, c->plan.shotType[idx], c->plan.interval[idx],
                              elapsed, &stop, &hasAdjusted, &adjusted);
            if (stop) c->shotIndex = c->plan.shotCount;  // the control logged it
        }
        const bool shotsDue = r->shotIndex < r->plan.shotCount;
        // On a cascade master without PTZ control a vehicle under a linking rule is still watched
        // after its last shot, so that its leaving can be announced as a drive-out. That needs an
        // empty location list.
        const bool cascadeOut = p->cascade == 2 && !p->ptzCtrl && rule->link && !v->driveOut &&
                                listEmpty(&p->locHead) && (!r->lastShot || !r->linkConfirmed);
        // The judgement needs a full ring of centres; until then the vehicle is neither parked nor
        // moving.
        if (!(shotsDue || cascadeOut) || v->ring.num < PDS_CENTRE_RING) continue;
        // Read before PDS_parkJudge, so that the change to parked can be noticed below.
        const bool wasParked = v->park.parked;
        const int pj = PDS_parkJudge(&v->park, &v->ring);
        if (pj == PDS_PARK_MOVING) {
            PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] Vehicle move id:%d\n", chnOf(p),
                     static_cast<int>(v->id));
            // Movement has three outcomes. A series with shots taken is closed and the vehicle's
            // state reset; a finished series, which gets here only through cascadeOut, becomes a
            // drive-out; an alarm without a running series is forgotten without an entry.
            if (shotsDue && r->shotIndex > 0 && v->cur == r) {
                // The closing entry reads v->cur and r, so it has to be written before either is
                // cleared.
                endRunningAlarm(p, v, s);
                std::memset(v->locb, 0, sizeof v->locb);
                std::memset(&v->occ, 0, sizeof v->occ);
                v->driveKind = v->driveIn = v->driveOut = 0;
                v->cur = nullptr;
                v->driveState = v->linkTrackState = 0;
                if (locHeadVeh(p) == v) {
                    PDS_LOG(OSA_LOG_WARN,
                            "PDS[chn:%d] vehicle is moving,delete from loclist, objId:%d.\n",
                            chnOf(p), static_cast<int>(v->id));
                    listDel(&v->loc);
                }
                std::memset(r, 0, sizeof *r);
            } else if (!shotsDue) {
                v->driveKind = 4;
                v->linkedRule = rid;
                v->driveAlarm = 1;
                v->driveOut = 1;
                // cascadeOut has just found the list empty, so the vehicle becomes its head, and
                // linkCheck handles it on later frames. If the entry cannot be written, all marks
                // are taken back and the drive-out can be tried again.
                listAddTail(&p->locHead, &v->loc);
                v->locEnterMs = now;
                v->linkTrackState = 4;
                v->driveState = 3;
                if (fillDriveAlarm(p, v, s) != 0) {
                    v->driveKind = 0, v->driveAlarm = 0, v->driveOut = 0;
                    v->linkTrackState = 0, v->driveState = 0;
                    listDel(&v->loc);
                    PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_fillDriveInOutAlarmResult failed.\n",
                            chnOf(p));
                }
            } else {
                std::memset(r, 0, sizeof *r);
            }
            return;
        }
        if (!shotsDue) return;
        if (!wasParked && v->park.parked) {
            // The first interval counts from the moment the vehicle stands still, not from when it
            // entered the region.
            r->intervalStart = now;
            PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] Vehicle park id:%d ruleId:%d center:(%d,%d)\n",
                     chnOf(p), static_cast<int>(v->id), static_cast<int>(rid),
                     static_cast<int>(v->park.parkX), static_cast<int>(v->park.parkY));
        }
        if (!v->park.parked) return;
        // Held at the last place of the plan, so an index beyond its room does not read past the
        // array.
        const uint32_t idx = r->shotIndex < PDS_PLAN_SHOTS ? r->shotIndex : PDS_PLAN_SHOTS - 1;
        if (hasAdjusted) {
            // Written into the vehicle's own plan copy, so the changed interval stays in force for
            // this shot on later frames too.
            r->plan.interval[idx] = adjusted;
            if (p->printResultEx)
                PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] parkingDetect adjustmentTime = interval = %d\n",
                        chnOf(p), static_cast<int>(adjusted));
        } else if (p->printResultEx) {
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] parkingDetect adjustmentTime 0, interval %d\n",
                    chnOf(p), static_cast<int>(r->plan.interval[idx]));
        }
        takeShotIfDue(p, v, r, s, now, r->plan.interval[idx], PDS_MODE_WAIT_SELECT);
        return;
    }
}

// Ends a vehicle the tracker gave up. A series with shots still open gets a closing entry; a
// finished one needs none. A drive-in that never got a parking alarm is withdrawn. The vehicle is
// freed at the end, so the caller must not use it afterwards.
static void judgeLost(Park* p, Veh* v, WKFL_SLOT* s) {
    PDS_LLOG(p, OSA_LOG_INFO, "PDS[chn:%d] Vehicle lost id:%d\n", chnOf(p),
             static_cast<int>(v->id));
    Alarm* c = v->cur;
    if (c != nullptr && c->state == 1 && c->rule != nullptr && c->rule->ruleType >= 1 &&
        c->rule->ruleType <= 4 && c->shotIndex < c->plan.shotCount) {
        c->state = 2;
        c->snapType = 2;
        if (fillParkAlarm(p, v, c, s) != 0)
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Fill Detect Result failed.\n", chnOf(p));
    } else if (c == nullptr && v->driveIn) {
        v->driveAlarm = 2;
        fillDriveAlarm(p, v, s);
    }
    // Has to happen before the vehicle is freed, or the location list would keep a link into a
    // released object.
    if (locHeadVeh(p) == v) {
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] Recognizing obj lost, objId:%d.\n", chnOf(p),
                static_cast<int>(v->id));
        listDel(&v->loc);
    }
    if (vehFree(p, v) != 0) PDS_LOG(OSA_LOG_ERR, "PDS free Vehicle Obj failed.\n");
}

// Takes the shots of user targets of type 3 by time alone, with no tracking or parking judgement.
// The first rule gives the plan, and the target is freed on the frame after its last shot is found
// taken. That frame ends there, and further targets get their turn on the next one.
static void userTargetsType3(Park* p, WKFL_SLOT* s, uint32_t now) {
    for (Link* l = p->detHead.next; l != &p->detHead;) {
        Link* next = l->next;
        Veh* v = vehOfLk(l);
        if (v->id < PDS_USER_ID_FIRST || v->userType != 3) {
            l = next;
            continue;
        }
        const PDS_RULE* rule = v->ruleNum > 0 ? PDS_cfgRule(&p->cfg, v->rules[0]) : nullptr;
        if (rule == nullptr) return;
        // Types from 10 up share place 0, which keeps the index inside the alarm records.
        Alarm* r = &v->alarms[rule->ruleType < 10 ? rule->ruleType : 0];
        if (!ensurePlan(p, r, rule)) return;
        if (r->shotIndex >= r->plan.shotCount) {
            if (vehFree(p, v) != 0) PDS_LOG(OSA_LOG_ERR, "PDS free Vehicle Obj failed.\n");
            return;
        }
        r->curTime = now;
        if (r->intervalStart == 0) r->intervalStart = now;
        const uint32_t idx = r->shotIndex < PDS_PLAN_SHOTS ? r->shotIndex : PDS_PLAN_SHOTS - 1;
        takeShotIfDue(p, v, r, s, now, r->plan.interval[idx], PDS_MODE_LOC_CAR);
        l = next;
    }
}

// Runs one frame. The tracker's output first updates the vehicle list, then the waiting and user
// targets are served, then each vehicle is judged, and the result goes out last. Without a result
// buffer the frame is given up before anything changes.
void detection(Park* p, WKFL_SLOT* frame) {
    WKFL_SLOT* s = getQueBuffer(p, descOf(frame));
    if (s == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] dectProcess failed.\n", chnOf(p));
        return;
    }
    const uint32_t now = nowMs();
    PDS_RZT z = rztOf(p, s);
    PDS_rztInit(&z, now, descOf(s)->frmSeq);
    uint32_t nin = 0;
    for (uint32_t i = 0; i < p->detNum && nin < PDS_DET_OBJS; ++i) {
        // Detections the tracker cannot use are left out, so places in sotIn do not match those in
        // p->det; the payload below provides the way back.
        if (!PDS_trackerEligible(&p->det[i])) continue;
        SOT_DETECTION& d = p->sotIn[nin++];
        std::memset(&d, 0, sizeof d);
        d.box = SOT_RECT{p->det[i].box.left, p->det[i].box.top, p->det[i].box.right,
                         p->det[i].box.bottom};
        const PDS_VEHICLE_REC* r = &p->det[i];
        // The payload carries the record's address, not the record, so p->det must stay unchanged
        // until PDS_updateTracePoint has read it.
        std::memcpy(d.payload, &r, sizeof r);
    }
    SOT_DETECTIONS in{nin, p->sotIn};
    SOT_OUTPUT out{0, p->sotOut};
    // A missing tracker counts as a failure. n then stays 0 and no vehicle is judged, but the
    // timeouts, user targets and result below are still dealt with.
    int st = p->sot != nullptr ? SOT_process(p->sot, &in, &out) : -1;
    uint32_t n = 0;
    if (st != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] getObjIdProcess fail, status %d\n", chnOf(p), st);
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Track Obj Alloc failed.\n", chnOf(p));
    } else {
        n = out.count;
        for (uint32_t i = 0; i < n; ++i) {
            const SOT_OUT_ITEM& e = p->sotOut[i];
            if (p->printResultEx)
                PDS_LOG(OSA_LOG_INFO,
                        "PDS[chn:%d] rzt id %d ruleId %d pos (%d,%d,%d,%d) state %d rgnNum %d\n",
                        chnOf(p), static_cast<int>(e.objId), e.rgnCount > 0 ? e.rgnIds[0] : 0,
                        e.box.left, e.box.top, e.box.right, e.box.bottom, e.state,
                        static_cast<int>(e.rgnCount));
            if (e.objId == 0) continue;
            Veh* v = findVeh(p, e.objId);
            // A vehicle is created only while newVec is set and the item is in state 1 or 2. A
            // known vehicle in state 1 is left as it is.
            if (v == nullptr && p->newVec && (e.state == 1 || e.state == 2)) {
                if (e.state == 2) PDS_LOG(OSA_LOG_WARN, "PDS,new vehicle.\n");
                v = vehAlloc(p);
                if (v == nullptr) {
                    PDS_LOG(OSA_LOG_ERR, "PDS VehicleDetObjAlloc Failed.\n");
                    PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Track Point Process failed.\n", chnOf(p));
                    // The remaining items are not taken in on this frame, but n is unchanged, so
                    // vehicles known already are still judged below.
                    break;
                }
                v->userType = 1;
                listAddTail(&p->detHead, &v->lk);
                if (PDS_updateTracePoint(p, v, e) != 0) {
                    PDS_LOG(OSA_LOG_ERR, "PDS Update Trace Point failed.\n");
                    PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Track Point Process failed.\n", chnOf(p));
                    break;
                }
                PDS_LLOG(p, OSA_LOG_INFO,
                         "PDS[chn:%d] New Vehicle id:%d ruleId:%d rect:(%d,%d,%d,%d)\n", chnOf(p),
                         static_cast<int>(v->id), v->ruleNum > 0 ? v->rules[0] : 0, v->box.left,
                         v->box.top, v->box.right, v->box.bottom);
            } else if (v != nullptr && e.state == 2) {
                if (PDS_updateTracePoint(p, v, e) != 0) {
                    PDS_LOG(OSA_LOG_ERR, "PDS Update Trace Point failed.\n");
                    PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Track Point Process failed.\n", chnOf(p));
                    break;
                }
            } else if (v != nullptr && e.state == 3) {
                // Only marked here, so driveCheck ignores it; the second loop closes its alarms
                // and frees it.
                v->trackState = 3;
            }
        }
    }
    // The order matters: filtering comes before judgePresent reads the mark, and linkCheck comes
    // before driveCheck, so a place it frees on the location list can be taken in the same frame.
    filterTargets(p, now);
    if (p->cascade == 2 && !p->ptzCtrl) linkCheck(p, s, now);
    driveCheck(p, s);
    userTargetsType2(p, s);
    for (uint32_t i = 0; i < n; ++i) {
        const SOT_OUT_ITEM& e = p->sotOut[i];
        if (e.objId == 0) continue;
        Veh* v = findVeh(p, e.objId);
        if (v == nullptr) {
            PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] can't find obj, objId:%d.\n", chnOf(p),
                    static_cast<int>(e.objId));
            continue;
        }
        // User targets are served by their own two steps; only vehicles made from tracker items
        // are judged here.
        if (v->userType != 1) continue;
        if (e.state > 4)
            PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] invalid state:%d id:%d\n", chnOf(p), e.state,
                    static_cast<int>(e.objId));
        if (e.state == 3)
            judgeLost(p, v, s);
        else if (e.state == 2)
            judgePresent(p, v, s, now);
    }
    userTargetsType3(p, s, now);
    // These run after all judgements, so that the frame's alarms are already written, and
    // putResult comes last because it hands the buffer on.
    fillIdle(p, s);
    fillTrackResult(p, n, s);
    putResult(p, s);
}

}  // namespace park
