// The parking workflow's recognition at close range: the car and plate of each close view are
// stored and voted over, and the best view becomes the vehicle's report.
#include "app/workflows/workflow_park_steps.h"

#include <cstring>

namespace park {

// ---- recognition at close range -----------------------------------------------------------------
static bool completeTest(const Park* p, const Veh* v) {
    // Recognition ends early when both votes reach their thresholds. With thresholds 3 and 2,
    // three plate votes and one type vote are not enough. Otherwise it ends when anlzCnt reaches
    // the store size, and since views without a vehicle count too, a poor scene does not hold it
    // up for good.
    return v->anlzCnt == PDS_PLATE_STORE ||
           (v->plateVotes >= p->modeSw[0] && v->typeVotes >= p->modeSw[1]);
}

// With the extended print on, every close view also goes out with the vehicles the plug-in saw
// in it as a track list, so what the zoomed picture held can be followed beside the vote. False
// when no slot is free: the view is then left out of the vote as well.
static bool pickPicTrackList(Park* p, WKFL_SLOT* frame) {
    WKFL_SLOT* s = getQueBuffer(p, descOf(frame));
    if (s == nullptr) return false;
    uint32_t n = 0;
    // Bounded by the detections and by PDS_DET_OBJS, so further detections are left out of the
    // list.
    for (uint32_t i = 0; i < p->detNum && n < PDS_DET_OBJS; ++i) {
        const PDS_VEHICLE_REC& r = p->det[i];
        SOT_OUT_ITEM& e = p->sotOut[n++];
        // The output entries are reused from view to view, so each is cleared before its fields
        // are set.
        std::memset(&e, 0, sizeof e);
        e.objId = r.objId;
        e.box = SOT_RECT{r.box.left, r.box.top, r.box.right, r.box.bottom};
        e.state = static_cast<uint8_t>(r.objState);
        e.rgnCount = 1;
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] pickpic id %d, state %d\n", chnOf(p),
                static_cast<int>(e.objId), e.state);
    }
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] pickpic numOfVehicle %d\n", chnOf(p), static_cast<int>(n));
    fillTrackResult(p, n, s);
    putResult(p, s);
    return true;
}

// Takes one analysed view into the vehicle's vote: choose the car, judge its plate, store the
// record in the ring, then recompute the best view and the vehicle type. The counters raised here
// are what recognition tests right after the call.
static void pickCarPlate(Park* p, Veh* v, WKFL_SLOT* frame) {
    const PDS_RULE* rule = v->cur != nullptr ? v->cur->rule : nullptr;
    int s = 10;
    if (p->mode != PDS_MODE_ONE_OFF) {
        // Without camera movement the picture may show several vehicles, so the one belonging to
        // the box from detection has to be found first.
        if (rule != nullptr && rule->noMove) {
            s = 10;
            int chosen = -1;
            int64_t bestD = -1;
            const int32_t cx = (v->box.left + v->box.right) / 2,
                          cy = (v->box.top + v->box.bottom) / 2;
            for (uint32_t i = 0; i < p->detNum; ++i) {
                const PDS_VEHICLE_REC& r = p->det[i];
                if (!(r.typeMask & 1u)) continue;
                const int32_t x = (r.box.left + r.box.right) / 2,
                              y = (r.box.top + r.box.bottom) / 2;
                // The comparisons are strict: a centre exactly on the edge of the box does not
                // count as inside.
                if (!(x > v->box.left && x < v->box.right && y > v->box.top && y < v->box.bottom))
                    continue;
                // Squared distances are enough for comparing and are formed in 64 bits. For a box
                // centre of (500,500), a car at (520,510) scores 400 + 100 = 500 and one at
                // (450,500) scores 2500, so the first is chosen.
                const int64_t d = static_cast<int64_t>(x - cx) * (x - cx) +
                                  static_cast<int64_t>(y - cy) * (y - cy);
                // -1 stands for no candidate yet, and at equal distance the earlier detection
                // stays.
                if (bestD < 0 || d < bestD) {
                    bestD = d, chosen = static_cast<int>(i);
                    PDS_LOG(OSA_LOG_DBG, "carCenter:(%d,%d),carIndex:%d.\n", x, y, chosen);
                }
            }
            if (chosen >= 0) {
                // The plate is matched while the whole detection list is still there; afterwards
                // the list is cut down to the chosen car.
                PDS_pickPlateForCar(p->det, p->detNum, static_cast<uint32_t>(chosen));
                p->det[0] = p->det[chosen];
                p->detNum = 1;
                p->detPlates = (p->det[0].typeMask & 2u) ? 1 : 0;
            } else {
                // With no car inside the box the view counts as empty: nothing is stored, and only
                // anlzCnt rises.
                p->detNum = p->detPlates = 0;
            }
        } else {
            s = PDS_ruleSensitivity(chnOf(p), rule != nullptr ? rule->sensitivity : 0);
        }
    }
    // For a noMove rule the detections have already been reduced to the chosen car, so the track
    // list shows that one at most.
    if (p->printResultEx && !pickPicTrackList(p, frame)) return;
    int idx = -1;
    bool accepted = false;
    if (p->detNum > 0 && p->detPlates > 0) {
        // The printed window lies around 512: a sensitivity of 10 gives 0 to 1024, a sensitivity
        // of 5 gives 256 to 768.
        PDS_LOG(OSA_LOG_DBG, "sensitivity %d offset %d %d %d %d %d\n", s, s * 512 / 10,
                512 - s * 512 / 10, 512 + s * 512 / 10, 512 - s * 512 / 10, 512 + s * 512 / 10);
        idx = PDS_pickCentred(p->det, p->detNum, s);
        if (idx >= 0) {
            PDS_pickPlateForCar(p->det, p->detNum, static_cast<uint32_t>(idx));
            const PDS_VEHICLE_REC& r = p->det[idx];
            // A plate counts only with its type bit set, a text that is not empty and an encoding
            // of 0 or 1. Otherwise the view can still serve the vehicle type vote.
            if ((r.typeMask & 2u) && r.plateText[0] != '\0' && r.plateEncoding <= 1) {
                PDS_LOG(OSA_LOG_DBG, "plateRect:ul(%d,%d), lr(%d, %d),plateIndex:%d.\n",
                        r.plateBox.left, r.plateBox.top, r.plateBox.right, r.plateBox.bottom, idx);
                accepted = true;
                v->validPlates++;
            } else {
                PDS_LOG(OSA_LOG_DBG,
                        !(r.typeMask & 2u)       ? "no plate\n"
                        : r.plateText[0] == '\0' ? "nul plate number\n"
                                                 : "plate encoding type %d is wrong\n",
                        r.plateEncoding);
            }
        }
        if (!accepted) {
            PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] no suitable plate and try to choose car\n", chnOf(p));
            // The car is picked anew with a sensitivity of 0, since a view without a usable plate
            // still tells something about the vehicle.
            idx = PDS_pickCentred(p->det, p->detNum, 0);
        }
    } else if (p->detNum > 0) {
        idx = PDS_pickCentred(p->det, p->detNum, 0);
    }
    if (idx >= 0 && static_cast<uint32_t>(idx) < PDS_MAX_RECORDS) {
        // Once the store is full, the new view replaces the oldest one.
        PDS_VEHICLE_REC& st = v->store[v->storeCount % PDS_PLATE_STORE];
        st = p->det[idx];
        // A plate that was not accepted is wiped from the stored copy, so its text cannot enter
        // the plate vote.
        if (!accepted) {
            st.plateBox = PDS_RECT{};
            std::memset(st.plateText, 0, sizeof st.plateText);
            st.typeMask &= ~2u;
        }
        // The number of valid entries including the one just written; storeCount itself is raised
        // further down. The first view gives 1, and the value stops at the store size.
        const uint32_t held =
            v->storeCount + 1 < PDS_PLATE_STORE ? v->storeCount + 1 : PDS_PLATE_STORE;
        int best = -1, moved = 0, votes = 0;
        PDS_updateBestPlate(v->store, held, &best, &moved, &votes);
        PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] old best %d cur best %d move %d plateMaxRefTimes %d\n",
                chnOf(p), static_cast<int>(v->best), best, moved, votes);
        // The held frame changes only when the vote names another best index and the present view
        // brought an accepted plate. The hold on the old frame is dropped before its pointer is
        // replaced.
        if (best != v->best && accepted) {
            if (v->bestFrame != nullptr) {
                PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] cur seq %d\n", chnOf(p),
                        static_cast<int>(descOf(frame)->frmSeq));
                unUseVideoData(p, v->bestFrame);
            }
            v->bestFrame = frame;
            // This hold keeps the picture available after the plug-in has given up its own, until
            // recogReset, vehFree or a better view returns it.
            extOf(frame)->useCnt++;
            v->best = best;
            v->moved = moved;
        }
        v->plateVotes = static_cast<uint16_t>(votes);
        v->storeCount++;
        uint32_t type = 0, tv = 0;
        PDS_voteVehicleType(v->store, held, &type, &tv);
        v->likelyType = type;
        v->typeVotes = static_cast<uint16_t>(tv);
    }
    // Counted even if no vehicle was stored, because completeTest relies on it as the upper limit
    // of the analysis.
    v->anlzCnt++;
    PDS_LOG(OSA_LOG_DBG, "PDS[chn:%d] sndAnlzCnt:%d\n", chnOf(p), static_cast<int>(v->anlzCnt));
}

// The record keeps the vehicle but not its plate.
static void clearPlate(PDS_VEHICLE_REC* r) {
    r->plateBox = PDS_RECT{};
    std::memset(r->plateText, 0, sizeof r->plateText);
    // Clears the plate bit alone, so a mask of 3 becomes 1.
    r->typeMask &= ~2u;
}

// The voted view of a vehicle: the best stored record with its plate, or the newest without it,
// and the vehicle type the vote settled on.
static void votedRecord(const Park* p, const Veh* v, bool plateOk, uint32_t newest,
                        PDS_VEHICLE_REC* rec) {
    if (v->storeCount == 0) {
        PDS_LOG(OSA_LOG_WARN,
                "PDS[chn:%d] sorry, something error, do not recognize the plate number!\n",
                chnOf(p));
        // With no stored view the report gets a fixed box centred on 512 instead of an empty one.
        rec->box = PDS_RECT{256, 256, 768, 768};
    } else if (!plateOk) {
        PDS_LOG(OSA_LOG_INFO,
                "PDS[chn:%d] no plate result platecnt:%d doubleloc:%d move:%d plateRefTimes:%d\n",
                chnOf(p), static_cast<int>(v->validPlates), static_cast<int>(v->doubleLoc),
                v->moved, static_cast<int>(v->plateVotes));
        *rec = v->store[newest];
        clearPlate(rec);
    } else {
        *rec = v->store[v->best];
        PDS_LOG(OSA_LOG_INFO,
                "PDS[chn:%d] bestidx:%d plate:%s plateRefTimes:%d plateType:%d vehicleType:%d "
                "vehicleTypeRefTimes:%d\n",
                chnOf(p), static_cast<int>(v->best), rec->plateText,
                static_cast<int>(v->plateVotes), rec->plateType, static_cast<int>(v->likelyType),
                static_cast<int>(v->typeVotes));
    }
    // The voted type replaces the type of the chosen record. Below the threshold it is 0, even if
    // that single view had named one.
    rec->vehicleType = static_cast<uint16_t>(v->typeVotes >= p->modeSw[1] ? v->likelyType : 0);
}

// The report of a one-off analysis (a cascade slave): the voted view of the track object.
static void reportOneOff(const Park* p, const Veh* v, bool plateOk, uint32_t newest,
                         PDS_VEHICLE_REC* rec, PDS_ALARM_HEAD* head) {
    votedRecord(p, v, plateOk, newest, rec);
    // This check has to follow votedRecord, as it uses the vehicle type settled by the vote. The
    // rule about plate and vehicle type applies only while modeSw[2] is set.
    if (rec->plateType == 70 ||
        (p->modeSw[2] && PDS_isDropPlate(rec->plateType, rec->vehicleType))) {
        PDS_LOG(OSA_LOG_INFO, "small car with yellow plate or nonstandard plate\n");
        clearPlate(rec);
    }
    // Rule, index, uuid and object id come from the track object, so the answer carries the
    // identity given with the request and not that of the local vehicle object.
    head->ruleId = p->trackObj.ruleId, head->ruleType = p->trackObj.ruleType,
    head->index = p->trackObj.indexInGroup;
    head->word20 = 2;
    std::memcpy(head->uuid, p->trackObj.uuid, PDS_UUID_BYTES);
    rec->objId = p->trackObj.objId;
}

// Whether the close view is another vehicle than the one of the rule: its box mapped back to the
// preset's view must have its centre in the rule's region (and, with position compensation,
// overlap the vehicle's own box enough). 1 to drop its attributes.
static int distantViewDrop(Park* p, const Veh* v, const PDS_RULE* rule, const PDS_VEHICLE_REC& rec,
                           const LS_PTZ& ptz) {
    LS_RECT_PTZ src{
        {rec.box.left, rec.box.top, rec.box.right, rec.box.bottom}, ptz.pan, ptz.tilt, ptz.zoom};
    LS_RECT_PTZ dst{{}, p->preset.pan, p->preset.tilt, p->preset.zoom};
    // If the box cannot be mapped back, the match is unproven and the view is treated as another
    // vehicle.
    if (LS_remapRect(p->ls, p->view, &src, &dst) != 0) return 1;
    WKFL_POINT pt{static_cast<int16_t>((dst.box.left + dst.box.right) / 2),
                  static_cast<int16_t>((dst.box.top + dst.box.bottom) / 2)};
    // Raw, aligned storage for a polygon with its points behind it: 4 bytes of header and 4 for
    // each point, made of two 16-bit coordinates.
    alignas(4) uint8_t poly[4 + 4 * PDS_RULE_POINTS];
    auto* g = reinterpret_cast<WKFL_POLYGON*>(poly);
    g->pointNum = rule->pointNum;
    for (uint32_t i = 0; i < rule->pointNum && i < PDS_RULE_POINTS; ++i) {
        g->points[i] = WKFL_POINT{rule->pts[i][0], rule->pts[i][1]};
        PDS_LOG(OSA_LOG_DBG, "point[%d](%d,%d)\n", static_cast<int>(i), rule->pts[i][0],
                rule->pts[i][1]);
    }
    // Rule type 5 passes without a region test; for the others the mapped centre has to lie in the
    // region.
    const bool inside = rule->ruleType == 5 || SDCom_isPointInRegion(&pt, g) != 0;
    if (inside)
        PDS_LOG(OSA_LOG_INFO, "pt(%d,%d) is inside rule region, ruleId:%d, ruleType:%d\n", pt.x,
                pt.y, rule->ruleId, rule->ruleType);
    int drop = inside ? 0 : 1;
    if (p->f.pdCfg.u.park.enVehiclePosComp) {
        const int ov = PDS_rectOverlap(
            v->box, PDS_RECT{dst.box.left, dst.box.top, dst.box.right, dst.box.bottom}, 0);
        const int sens = PDS_ruleSensitivity(chnOf(p), rule->sensitivity);
        PDS_LOG(OSA_LOG_INFO,
                "distant view rect:ul(%d,%d)lr(%d,%d) and maprect overlap:%d, "
                "sensitivity:%d\n",
                v->box.left, v->box.top, v->box.right, v->box.bottom, ov, sens);
        // A higher sensitivity demands less overlap: 0 asks for 70, 5 for 35, and 10 for 0. A good
        // overlap does not undo a drop already decided by the region test.
        if (ov < 70 - 7 * sens)
            drop = 1;
        else
            PDS_LOG(OSA_LOG_INFO, "close view obj inside distant view rect\n");
    }
    return drop;
}

// The report of a vehicle of this camera: the best voted view, its vehicle type by the vote, the
// plate and attributes dropped where they cannot be trusted.
static void reportVoted(Park* p, const Veh* v, bool plateOk, uint32_t newest, bool havePtz,
                        const LS_PTZ& ptz, PDS_VEHICLE_REC* rec, PDS_ALARM_HEAD* head) {
    const PDS_RULE* rule = v->cur != nullptr ? v->cur->rule : nullptr;
    if (havePtz)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] get ptz(%d,%d,%d)\n", chnOf(p), ptz.pan, ptz.tilt,
                ptz.zoom);
    votedRecord(p, v, plateOk, newest, rec);
    int drop = 0;
    // The comparison needs a plate that won its vote, a rule with its region and the location
    // service. Without one of them, or for another user type, the attributes are kept.
    if (v->storeCount > 0 && plateOk && (v->userType == 1 || v->userType == 3) && rule != nullptr &&
        p->ls != nullptr)
        drop = distantViewDrop(p, v, rule, *rec, ptz);
    // Any one of four grounds removes the plate. For vehicle type 206 the vote also has to be
    // above 8, so 8 equal views are not yet enough.
    const bool dropPlate = rec->plateType == 70 || (rec->vehicleType == 206 && v->typeVotes > 8) ||
                           drop ||
                           (p->modeSw[2] && PDS_isDropPlate(rec->plateType, rec->vehicleType));
    if (dropPlate) {
        PDS_LOG(OSA_LOG_INFO,
                "small car with yellow plate or nonstandard plate or need dropPlate:%d\n", drop);
        clearPlate(rec);
    }
    if (drop) {
        PDS_LOG(OSA_LOG_INFO, "drop other vehicle attributes\n");
        // clearPlate empties only the plate's box, text and type bit, so the plate type and colour
        // are reset here along with the vehicle's attributes.
        rec->vehicleType = rec->logo = 0, rec->color = 0, rec->series = rec->year = 0;
        rec->plateType = rec->plateColor = 0;
        std::memset(rec->country, 0, sizeof rec->country);
    }
    head->ruleId = rule != nullptr ? rule->ruleId : 0,
    head->ruleType = rule != nullptr ? rule->ruleType : 0;
    head->index = v->cur != nullptr ? v->cur->shotIndex : 0;
    std::memcpy(head->uuid, v->uuid, PDS_UUID_BYTES);
    // The stored record carries the object id of the close view's detection; the report needs the
    // id the vehicle was first tracked under.
    rec->objId = v->id;
}

// The vehicle's report from its best frame: one alarm entry with detection state 6 in a record of
// its own, with the snapshot asked for.
static int pickPicReport(Park* p, Veh* v) {
    // recognition calls keepBest before this method, so a frame is normally held even when no
    // plate was accepted.
    if (v->bestFrame == nullptr) {
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] pickPicReport: bestFram is NULL\n", chnOf(p));
        return -1;
    }
    // The slot is built from the best frame's descriptor and not the current one, so the report
    // and its snapshot refer to the picture that won the vote.
    WKFL_SLOT* s = getQueBuffer(p, descOf(v->bestFrame));
    if (s == nullptr) return -1;
    PDS_RZT z = rztOf(p, s);
    PDS_rztInit(&z, nowMs(), descOf(v->bestFrame)->frmSeq);
    PDS_VEHICLE_REC rec{};
    const uint32_t newest = v->storeCount > 0 ? (v->storeCount - 1) % PDS_PLATE_STORE : 0;
    LS_PTZ ptz{};
    const bool havePtz = readPtz(p, &ptz);
    // The plate is reported only with enough votes and no movement flagged. The test for best >= 0
    // also protects the store index used in votedRecord.
    const bool plateOk = v->plateVotes >= p->modeSw[0] && !v->moved && v->best >= 0;
    PDS_ALARM_HEAD head{};
    if (p->mode == PDS_MODE_ONE_OFF)
        reportOneOff(p, v, plateOk, newest, &rec, &head);
    else
        reportVoted(p, v, plateOk, newest, havePtz, ptz, &rec, &head);
    head.detectState = 6;
    rec.alarmState = 1;
    // Evaluated after the report methods, which may have removed the plate. Only the vehicle and
    // plate bits remain: 7 becomes 3, and 5 becomes 1.
    rec.typeMask = (rec.typeMask & 2u) ? 3u : 1u;
    rec.taskType = v->taskType;
    if (havePtz)
        rec.pan = static_cast<uint32_t>(ptz.pan), rec.tilt = static_cast<uint32_t>(ptz.tilt),
        rec.zoom = static_cast<uint32_t>(ptz.zoom);
    PDS_rztAddAlarm(&z, &head, &rec);
    PDS_recHead(z.buf)->timeMs = nowMs();
    // The plate text may fill its array without a terminator, so a copy one byte longer is made
    // for printing.
    char plate[sizeof rec.plateText + 1];
    std::memcpy(plate, rec.plateText, sizeof rec.plateText);
    plate[sizeof rec.plateText] = '\0';
    if (p->mode == PDS_MODE_ONE_OFF) {
        char uuid[PDS_UUID_BYTES + 1];
        std::memcpy(uuid, head.uuid, PDS_UUID_BYTES);
        uuid[PDS_UUID_BYTES] = '\0';
        PDS_LLOG(p, OSA_LOG_INFO,
                 "PDS[chn:%d] OneOffAnalyse Alarm id:%d state:%d ruleId:%d index:%d plateType:%d "
                 "plateNum:%s uuid:%s carRect:(%d,%d,%d,%d) plateRect:(%d,%d,%d,%d)\n",
                 chnOf(p), static_cast<int>(rec.objId), 1, static_cast<int>(head.ruleId),
                 static_cast<int>(head.index), rec.plateType, plate, uuid, rec.box.left,
                 rec.box.top, rec.box.right, rec.box.bottom, rec.plateBox.left, rec.plateBox.top,
                 rec.plateBox.right, rec.plateBox.bottom);
    } else {
        PDS_LLOG(p, OSA_LOG_INFO,
                 "PDS[chn:%d] Alarm id:%d, state:%d, ruleId:%d, index:%d, plateType:%d, "
                 "plateNum:%s, vehicleRect:(%d,%d,%d,%d), plateRect(%d,%d,%d,%d)\n",
                 chnOf(p), static_cast<int>(rec.objId), 1, static_cast<int>(head.ruleId),
                 static_cast<int>(head.index), rec.plateType, plate, rec.box.left, rec.box.top,
                 rec.box.right, rec.box.bottom, rec.plateBox.left, rec.plateBox.top,
                 rec.plateBox.right, rec.plateBox.bottom);
    }
    s->rztFlags = 2;
    sendSnap(p, s);
    if (OSA_quePut(p->f.comm.hFrameQueFull, s, 1000) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d], OSA_quePut failed, status:%d.\n", chnOf(p), -1);
        OSA_quePut(p->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE);
        // On failure recognition returns before recogReset, so the vehicle keeps its views and its
        // best frame.
        return -1;
    }
    return 0;
}

// Closes a report according to the user type. Type 2 is used once and freed, so the caller must
// not touch v afterwards; types 1 and 3 stay and start the interval of the current alarm.
void afterReport(Park* p, Veh* v) {
    if (v->userType == 2) {
        if (vehFree(p, v) != 0) PDS_LOG(OSA_LOG_ERR, "PDS_vehicleDetObjFree failed.\n");
    } else if ((v->userType == 1 || v->userType == 3) && v->cur != nullptr) {
        v->cur->intervalStart = nowMs();
    }
}

// Runs for each analysed close view: adds it to the vote, then either asks for a closer zoom,
// waits for more views, or reports the vehicle and leaves the mode.
void recognition(Park* p, WKFL_SLOT* frame) {
    Veh* v = locHeadVeh(p);
    if (v == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] loclist is Empty\n", chnOf(p));
        PDS_LOG(OSA_LOG_ERR,
                p->mode == PDS_MODE_ONE_OFF ? "PDS[chn:%d] get one off anlyse result failed.\n"
                : p->mode == PDS_MODE_RECOG_PLATE ? "PDS[chn:%d] get double anlyse result failed.\n"
                                                  : "PDS[chn:%d] get anlyse result failed.\n",
                chnOf(p));
        setMode(p, PDS_MODE_DETECT);
        return;
    }
    pickCarPlate(p, v, frame);
    const PDS_RULE* rule = v->cur != nullptr ? v->cur->rule : nullptr;
    const uint32_t snapType = v->cur != nullptr ? v->cur->snapType : 1;
    const PDS_PLAN* plan = v->cur != nullptr ? &v->cur->plan : nullptr;
    const bool noMove = rule != nullptr && rule->noMove;
    // If no plate was accepted there is no best frame yet, so the current one takes its place and
    // is held in the same way.
    const auto keepBest = [&]() {
        if (v->bestFrame == nullptr) {
            v->bestFrame = frame;
            extOf(frame)->useCnt++;
        }
    };
    // Snap type 3 wants a medium shot, so this first close view serves only to work out a zoom
    // between the car and plate views.
    if (p->mode == PDS_MODE_RECOG_CAR && snapType == 3) {
        LocBlock& b = v->locb[3];
        int32_t zoom = b.firstZoom;
        if (v->validPlates > 0 && v->storeCount > 0) {
            const PDS_VEHICLE_REC& r = v->store[(v->storeCount - 1) % PDS_PLATE_STORE];
            if (p->printResult)
                PDS_LOG(OSA_LOG_INFO,
                        "PDS[chn:%d] double zoom and plate reset x %d y %d w %d h %d\n", chnOf(p),
                        r.plateBox.left, r.plateBox.top, r.plateBox.right, r.plateBox.bottom);
            LS_INPUT in{{r.plateBox.left, r.plateBox.top, r.plateBox.right, r.plateBox.bottom},
                        p->view,
                        1,
                        static_cast<uint32_t>(b.firstZoom),
                        0};
            int st = p->ls != nullptr ? LS_LocPlateProcess(p->ls, &in, &b.res) : -1;
            if (st != 0) {
                PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] locPlateProcess fail, status %d\n", chnOf(p), st);
                setMode(p, PDS_MODE_DETECT);
                PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] get anlyse result failed.\n", chnOf(p));
                return;
            }
            const int32_t m = plan != nullptr ? plan->mediumZoom : 10;
            // The medium zoom lies mediumZoom tenths of the way from the first zoom to the plate
            // zoom: from 10 to 30 with a value of 5 it is 10 + 5 * 20 / 10 = 20. A plate zoom
            // below the first one is ignored.
            if (b.res.target.zoom >= b.firstZoom)
                zoom = b.firstZoom + m * (b.res.target.zoom - b.firstZoom) / 10;
            if (p->printResult)
                PDS_LOG(OSA_LOG_INFO,
                        "PDS[chn:%d] mid cam_zoom_mul %d, lastZoom %d, mediumMultiply %d\n",
                        chnOf(p), zoom, b.res.target.zoom, m);
        }
        // Without a usable plate the target is the first zoom, so modeLocPlate still has a value
        // to approach.
        b.res.target.zoom = zoom;
        b.res.target.zoomType = 1;
        setMode(p, PDS_MODE_LOC_PLATE);
        return;
    }
    // The first valid plate is enough to aim at, so the camera goes closer at once and the vote
    // starts again there. Medium-scale plans and noMove rules stay at this view and collect votes
    // instead.
    if (p->mode == PDS_MODE_RECOG_CAR && !(plan != nullptr && plan->middleScale) && !noMove &&
        v->validPlates == 1) {
        setMode(p, PDS_MODE_LOC_PLATE);
        return;
    }
    // Until the vote is complete the mode stays the same and the next analysed frame adds its
    // view.
    if (!completeTest(p, v)) return;
    keepBest();
    if (pickPicReport(p, v) != 0) {
        if (p->mode == PDS_MODE_ONE_OFF)
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_pickPicReport failed.\n", chnOf(p));
        return;
    }
    // Kept because setMode below changes p->mode before the last test needs the old value.
    const uint32_t mode = p->mode;
    // Only now may the votes go, as the report was built from them.
    recogReset(p, v);
    // A one-off vehicle has no further use after its report, so it is freed, and the workflow
    // returns to waiting if it is configured as a slave.
    if (mode == PDS_MODE_ONE_OFF) {
        if (vehFree(p, v) != 0) PDS_LOG(OSA_LOG_ERR, "PDS_vehicleDetObjFree failed.\n");
        setMode(p, p->slaveWait ? PDS_MODE_SLAVE_WAIT : PDS_MODE_DETECT);
        return;
    }
    setMode(p, PDS_MODE_DETECT);
    if (mode == PDS_MODE_RECOG_PLATE || !noMove) p->enable = 0;
    // Comes last because it may free the vehicle.
    afterReport(p, v);
}

}  // namespace park
