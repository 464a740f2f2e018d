// Plate tracks of the plate-reading kind: the plate history, the two-step association by text and
// by position, the lost-state updates and the ending of plates followed by the correlation tracker.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_matching.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_sot.h"

namespace zvmot {

// Appends a reading to the track's history, keeping the entries in order of arrival so that the
// last used slot is the newest one, which newestReading relies on. A detection without text
// changes nothing. Colour and type are overwritten with those of the reading just stored.
void mot_plate_history_add(mot_tracker_t* t, const mot_det_t* d) {
    if (!mot_det_has_text(d)) return;
    const mot_plate_info_t* p = d->plate_info;
    t->plate_seen = 1;
    t->plate_known = 1;
    // Confidence is kept as a truncated whole percentage, so 0.5 is stored as 50.
    const int32_t score = static_cast<int32_t>(p->conf * 100.0f);
    int32_t slot;
    if (t->plate_count < MOT_PLATE_HISTORY) {
        slot = t->plate_count++;
    } else {
        // A full history gives up its lowest score, and on a tie the oldest of the equals, since
        // the test is strict. With scores 90, 40, 70, 40 the first 40 goes, the rest move down one
        // slot and the new reading takes the last. The new reading goes in even if it scores below
        // the one dropped.
        int32_t low = 10000, at = -1;
        for (int32_t i = 0; i < MOT_PLATE_HISTORY; ++i)
            if (t->plate_score[i] < low) {
                low = t->plate_score[i];
                at = i;
            }
        if (at < 0) return;
        for (int32_t i = at; i + 1 < MOT_PLATE_HISTORY; ++i) {
            std::memcpy(t->plate_text[i], t->plate_text[i + 1], sizeof(t->plate_text[i]));
            t->plate_score[i] = t->plate_score[i + 1];
        }
        slot = MOT_PLATE_HISTORY - 1;
    }
    // Texts keep at most 20 bytes and always end in a NUL, whatever the reading holds.
    std::memset(t->plate_text[slot], 0, sizeof(t->plate_text[slot]));
    std::memcpy(t->plate_text[slot], p->str, strnlen(p->str, MOT_PLATE_TEXT));
    t->plate_score[slot] = score;
    t->plate_color = p->color;
    t->plate_type = p->type;
}

// Returns null for a track without readings; callers have to test for that before using the text.
static const char* newestReading(const mot_tracker_t* t) {
    return t->plate_count > 0 ? t->plate_text[t->plate_count - 1] : nullptr;
}

// Matches and errors of a detection's reading(s) against the track's newest reading.
static void compareReadings(const mot_tracker_t* t, const mot_det_t* d, int32_t* matches,
                            int32_t* errors) {
    const char* a = newestReading(t);
    *matches = 0;
    *errors = 4;
    // The defaults of 0 matches and 4 errors stay in place here. Step one of the association
    // tolerates at most 3 errors, so a track without a reading cannot pair by text.
    if (!a) return;
    auto one = [&](const char* b, int32_t* m, int32_t* e) {
        *m = mot_plate_text_match(a, b);
        // Errors are the longer length minus the matches, so missing or extra characters count as
        // errors too: lengths 7 and 8 with 6 matches give 2. The detection's length is bounded by
        // its buffer, which therefore need not end in a NUL.
        const int32_t la = static_cast<int32_t>(std::strlen(a));
        const int32_t lb = static_cast<int32_t>(strnlen(b, sizeof(d->plate_info->str)));
        *e = (la > lb ? la : lb) - *m;
    };
    const mot_plate_info_t* p = d->plate_info;
    const bool multi = p->cand_num > 0 || p->cands;
    // For these sub-types the candidate list stands in for the single reading. Other sub-types
    // compare the main text even when candidates exist.
    if (multi && (t->sub_type == 19 || t->sub_type == 8 || t->sub_type == 20)) {
        // A count without a list, or a list without a count, leaves the result at 0 matches and 4
        // errors.
        if (!p->cands || p->cand_num <= 0) return;
        int32_t best = 0, fewest = 1 << 30;
        for (int32_t i = 0; i < p->cand_num && i < 16; ++i) {
            int32_t m, e;
            one(p->cands[i].str, &m, &e);
            // The two bests are kept independently and may come from different candidates: one
            // with 6 matches and 2 errors and one with 5 matches and 1 error give 6 and 1.
            if (m > best) best = m;
            if (e < fewest) fewest = e;
        }
        *matches = best;
        *errors = fewest;
        return;
    }
    one(p->str, matches, errors);
}

// Stores the mean of the working image under each valid type 13 detection that has text. Step two
// of the association compares this value with the track's, so it has to run before that step.
// Without a tracker model or an image plane it returns early and the detections keep the
// plate_edge they had.
static void refreshEdges(mot_handle_t* h) {
    mot_sot_model_t* sot = h->sot;
    if (!sot) {
        MOT_LOGE("dec_sot is NULL! ret=%d\n", ZVIVS_ALG_RET_ERROR_INVALID_HANDLE);
        return;
    }
    const mot_enviro_t* env = h->enviro;
    const zvivs_pic_t& img = sot->cur_img_pic;
    const auto* plane = static_cast<const uint8_t*>(img.buffer_addr1.addr1);
    if (!plane) return;
    const int32_t iw = img.image_info.width, ih = img.image_info.height;
    int32_t stride = img.image_info.stride;
    const float fx = env->switch_image_resize ? env->its.x_resize_factor : 1.0f;
    const float fy = env->switch_image_resize ? env->its.y_resize_factor : 1.0f;
    // With resizing on, the pixel rows are spaced by the scaled stride instead of the one in the
    // picture header; the wrong one would read the region from shifted rows.
    if (env->switch_image_resize) stride = env->its.scaled_stride;
    for (int32_t j = 0; j < h->od_num; ++j) {
        mot_det_t* d = &h->od_dets[j];
        if (!d->valid || d->type != 13 || !mot_det_has_text(d)) continue;
        int16_t r[4];
        for (int i = 0; i < 4; ++i) {
            // Even entries are x values and odd ones y values, each divided by its own factor: x =
            // 300 with a factor of 2 becomes 150. A factor near zero leaves the coordinate
            // unscaled instead of dividing by it.
            const float f = (i % 2 == 0) ? fx : fy;
            r[i] = static_cast<int16_t>(f > 1e-6f ? d->rect[i] / f : d->rect[i]);
        }
        // Stay inside the working image.
        r[0] = r[0] < 0 ? 0 : (r[0] > iw ? static_cast<int16_t>(iw) : r[0]);
        r[2] = r[2] < 0 ? 0 : (r[2] > iw ? static_cast<int16_t>(iw) : r[2]);
        r[1] = r[1] < 0 ? 0 : (r[1] > ih ? static_cast<int16_t>(ih) : r[1]);
        r[3] = r[3] < 0 ? 0 : (r[3] > ih ? static_cast<int16_t>(ih) : r[3]);
        d->plate_edge = static_cast<int16_t>(MOT_Utils_RegionMean(r, plane, stride));
    }
}

// Advances the lost counters by one call, so matched must already be final for the frame. Both
// MotOPS_DJPlateLostStateUpdate and the text association end up here; running both on one frame
// counts it twice.
static void plateLostUpdate(mot_tracker_t* t, const char* fn) {
    if (t->matched) {
        t->plate_seen = 1;
        // The count only grows once something else has started it; a match does not start it from
        // zero.
        if (t->plate_match_cnt > 0) ++t->plate_match_cnt;
        return;
    }
    t->lostFrmNum = static_cast<uint16_t>(t->lostFrmNum + 1);
    t->plate_seen = 0;
    ++t->m_lost_frame_num;
    // Ending a plate here means status 32 and reason 0x4000, with a number in the first value
    // telling which rule fired: 8 for a broken run of matches, 12 for too long in status 16. The
    // track's state is not touched.
    auto end = [&](float v) {
        t->plate_status = 32;
        t->plate_reason_mask = 0x4000;
        t->plate_reason_value[0] = v;
        MOT_LOGI("[%s] plate match deleted : id:%d_%d, type %d_%d \n", fn, t->innerIndex,
                 mot_track_merge_id(t), t->type, t->sub_type);
    };
    if (t->plate_match_cnt > 0) {
        t->plate_match_cnt = 0;
        end(8.0f);
    }
    // In status 16 the counter has already gone up once above and goes up again here. Starting
    // from 0 it reads 2, 4, 6 over three unmatched calls, and the third passes the limit of 4. A
    // plate ended just above has status 32 by now and skips this.
    if (t->plate_status == 16) {
        ++t->m_lost_frame_num;
        if (t->m_lost_frame_num > 4) end(12.0f);
    }
}

// Applies the lost update to the live type 13 tracks and leaves other types alone. The function
// name is passed along for the log line only.
int32_t MotOPS_DJPlateLostStateUpdate(mot_handle_t* h) {
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED || t->type != 13) continue;
        plateLostUpdate(t, "MotOPS_DJPlateLostStateUpdate");
    }
    return 0;
}

void Sub_UpdateDJTrackletsInfo(mot_handle_t*, mot_tracker_t* t) {
    // Looks for a plate that was seen, on an active track, while at least one tracker measurement
    // crosses its limit. The count of 1 set inside is picked up further down in the same call,
    // which ends the plate with value 8. The measurements are reset along with it.
    if (t->plate_seen && t->activeTrackFrmNum &&
        (t->sot_psr <= 6.9f || t->high_resp_cnt > 2 || (t->sot_cnt[2] >= 5 && t->sot_psr < 10) ||
         t->sot_cnt[0] > 4 || t->sot_cnt[1] >= 5)) {
        t->plate_match_cnt = 1;
        t->high_resp_cnt = 0;
        t->sot_cnt[0] = 0;
        t->sot_res = 0;
        t->sot_psr = 500.0f;
        t->sot_cnt[2] = 0;
    }
    // Cleared after the test above, which reads the flag from earlier work; the next call passes
    // that test only if a reading or a match sets the flag again.
    t->plate_seen = 0;
    ++t->m_lost_frame_num;
    if (t->plate_match_cnt > 0) {
        t->plate_match_cnt = 0;
        t->plate_status = 32;
        t->plate_reason_mask = 0x4000;
        t->plate_reason_value[0] = 8.0f;
        MOT_LOGI(
            "[DJ_PlateUpdateTrackInfo](1) Plate Match deleted MergeId: %d InnerIndex: %d type "
            "%d-%d\n",
            mot_track_merge_id(t), t->innerIndex, t->type, t->sub_type);
    }
    if (t->plate_status == 16) {
        // MovingPlate_MOSSE zeroes lostFrmNum when it puts a track in status 16. Counting from
        // there by this function alone, the fifth call reaches 5 and ends the plate with value 12.
        t->lostFrmNum = static_cast<uint16_t>(t->lostFrmNum + 1);
        if (t->lostFrmNum > 4) {
            t->plate_status = 32;
            t->plate_reason_mask = 0x4000;
            t->plate_reason_value[0] = 12.0f;
            MOT_LOGI(
                "[DJ_PlateUpdateTrackInfo](2) Plate Match deleted MergeId: %d InnerIndex: %d type "
                "%d-%d\n",
                mot_track_merge_id(t), t->innerIndex, t->type, t->sub_type);
        }
    }
}

// Pairs type 13 tracks with plate detections, first by text and then by position, and finally
// updates the lost counters of those tracks. Without a matching matrix it returns 0 at once, and
// in that case no lost counter moves either.
int32_t MotOPS_PalteStrAssociation(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    mot_matching_matrix_t* m = h->ops ? h->ops->matrix : nullptr;
    if (!m) return 0;
    MOT_LOGI("%s:\n", "MotOPS_PalteStrAssociation");
    refreshEdges(h);
    const int32_t W = env->image_width, H = env->image_height;
    MatchingMatrixReset(m);
    const uint16_t ths = static_cast<uint16_t>(env->prRegMatchNumThs);
    // Error tolerance for step one: settings 0 to 3 are used as they are, and 4 or more falls back
    // to 2.
    const int32_t e = ths < 4 ? ths : 2;
    int32_t maxIdx = 0;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED || t->type != 13 || t->matched || t->sub_type == 0)
            continue;
        // innerIndex is used directly as the matrix column, so a track beyond the last column has
        // to be left out.
        if (t->innerIndex >= m->columns) continue;
        int32_t limit = 512;
        for (int32_t j = 0; j < h->od_num && j < m->rows; ++j) {
            mot_det_t* d = &h->od_dets[j];
            if (!d->valid || m->row_match[j] || d->matched || d->type != 13 || d->sub_type == 0 ||
                !mot_det_has_text(d))
                continue;
            int32_t matches, errors;
            compareReadings(t, d, &matches, &errors);
            if (errors > e) continue;
            // These plates have to lie closer to the track than the usual limit of 512. The limit
            // belongs to the track and is set afresh for the next one.
            if (t->plate_type == 43 || t->plate_color == 9) limit = 150;
            // Distances are measured in 1024ths of the image, so the limits hold for any
            // resolution: 192 pixels in a width of 1920 give 102. A missing image size counts as
            // distance 0.
            const int32_t C = W > 0 ? std::abs(d->box[0] - t->box[0]) * 1024 / W : 0;
            const int32_t D = H > 0 ? std::abs(d->box[1] - t->box[1]) * 1024 / H : 0;
            if (!((C < 100 && D < 100) || (C > D ? C : D) < limit)) continue;
            const int32_t dx = std::abs(d->box[0] - t->box[0]),
                          dy = std::abs(d->box[1] - t->box[1]);
            // Matches decide and distance mostly breaks ties: 7 matches at 120 pixels score 6.988,
            // ahead of 7 matches at 300 pixels with 6.97. One match more outweighs up to 10000
            // pixels.
            const float score = matches - 0.0001f * (dx > dy ? dx : dy);
            mm_cell(m, j, t->innerIndex) = score;
            if (t->innerIndex > maxIdx) maxIdx = t->innerIndex;
            MOT_LOGI(
                "[plate_str_match][step1] od %d update and matched with trk %6d(mergeId: %6d) "
                "score: %.4f "
                "(error_num: %d match_num: %d dist: %d) error_th: %d.\n",
                d->det_id, t->innerIndex, mot_track_merge_id(t), score, errors, matches,
                dx > dy ? dx : dy, e);
        }
    }
    // Only columns up to the highest one written take part in the solution; with no pair at all
    // that is still one column.
    MatchingMatrixWBSolved(m, h->od_num, maxIdx + 1, 0, env->system_running_mode, 4.0f);
    mot_apply_assignment(h);
    MatchingMatrixReset(m);
    // Step two: position, for misread plates of unconfirmed tracks.
    mot_trackerlets_t* c = h->trackerlets;
    const int32_t n = c->n;
    const int32_t ndet = h->od_num < env->max_det_obj_num ? h->od_num : env->max_det_obj_num;
    // Marks live in the matrix's vote table, cleared by the reset above.
    auto mark = [&](int32_t j, int32_t ti) -> uint8_t& { return m->marks[j][ti]; };
    MOT_FOR_EACH_TRACK(c, t) {
        if (t->state == MOT_STATE_DELETED || t->type != 13 || t->matched) continue;
        // Two ways to hold back an unconfirmed track: with frame skipping on, it may have been
        // lost for up to pr_skip_frame_num frames; otherwise it is held back at age 1. Whatever
        // the log says, the track is merely left out of the position step here, and the last loop
        // still counts it as lost.
        if (env->switch_pr_skip_frame == 1) {
            if (!t->is_reliable && t->lostFrmNum > env->pr_skip_frame_num) {
                MOT_LOGI(
                    "[PlateStrMatchProcessStepTwo] del by un_reliable plate tracker %d need "
                    "pr_match at least 2 "
                    "frame (2).\n",
                    t->innerIndex);
                continue;
            }
        } else if (!t->is_reliable && t->age == 1) {
            MOT_LOGI(
                "[PlateStrMatchProcessStepTwo] del by un_reliable plate tracker %d need pr_match "
                "at least 2 "
                "frame (1).\n",
                t->innerIndex);
            continue;
        }
        if (t->plate_count == 0 || t->innerIndex >= n || t->innerIndex >= m->columns) continue;
        float best = 0.01f;
        int32_t bestDet = -1;
        for (int32_t j = 0; j < ndet && j < m->rows; ++j) {
            mot_det_t* d = &h->od_dets[j];
            if (!d->valid || d->type != t->type || m->row_match[j] || d->matched ||
                !mot_det_has_text(d))
                continue;
            int32_t g, unused;
            compareReadings(t, d, &g, &unused);
            // A single matching character rules the pair out. Position is meant for readings that
            // share nothing with the track's newest one, and with a candidate list that has to
            // hold for the best candidate.
            if (g != 0) continue;
            int32_t dx, dy;
            // The position offset is added only while the track has no lost frames; after that the
            // plain box is compared.
            if (t->m_lost_frame_num < 1) {
                dx = std::abs(t->box[0] + t->pos_offset.x - d->box[0]);
                dy = std::abs(t->box[1] + t->pos_offset.y - d->box[1]);
            } else {
                dx = std::abs(t->box[0] - d->box[0]);
                dy = std::abs(t->box[1] - d->box[1]);
            }
            // Sizes agree while the track's side is between 5/6 and 5/4 of the detection's: for a
            // detection 120 wide, 100 to 150. Integer products avoid division. Outside that range
            // the pair survives only within two detection sizes in both directions.
            const int32_t wt = t->box[2], ht = t->box[3], wd = d->box[2], hd = d->box[3];
            const bool sizeOff =
                wt * 6 < wd * 5 || wd * 5 < wt * 4 || ht * 6 < hd * 5 || hd * 5 < ht * 4;
            if (sizeOff && (dx > 2 * wd || dy > 2 * hd)) continue;
            // The detection needs at least half the track's area. The allowed offset is far larger
            // vertically: a 120 by 40 detection may be off by less than 240 pixels in x and less
            // than 360 in y.
            bool ok = wd * hd * 2 >= wt * ht && dy < 9 * hd && dx < 2 * wd;
            if (ok && mot_kind(env, 3, 6)) {
                const int32_t et = t->plate_edge, ed = d->plate_edge;
                // Compares the region means taken for track and detection. With 40 and 65, twice
                // the difference is 50, which exceeds 40, so the pair is refused if it is also
                // more than two sizes apart.
                if (et < 2 * std::abs(et - ed) && (dx > 2 * wd || dy > 2 * hd)) ok = false;
            }
            if (!ok) continue;
            // An invalid detection is skipped by the tracks still to come in this loop and by the
            // loop over detections below.
            if (t->m_lost_frame_num == 0 && dy < 4 * hd) d->valid = 0;
            const int32_t cdx = std::abs(d->box[0] - t->box[0]),
                          cdy = std::abs(d->box[1] - t->box[1]);
            // Closeness is near 1 at the same position and falls to 0 at half an image away in
            // either axis. At 1920 by 1080, offsets of 96 and 54 give 864 * 486 / (960 * 540 + 1),
            // about 0.81. The added 1 keeps the divisor above zero.
            const float S =
                float((W / 2 - cdx) * (H / 2 - cdy)) / (float(W / 2) * float(H / 2) + 1);
            if (S > best) {
                best = S;
                bestDet = j;
                t->best_closeness = S;
            }
        }
        // Each track marks at most one detection, its closest, but several tracks may mark the
        // same one. The loop below settles that.
        if (best > 0.01f && bestDet >= 0) mark(bestDet, t->innerIndex) = 1;
    }
    for (int32_t j = 0; j < ndet && j < m->rows; ++j) {
        mot_det_t* d = &h->od_dets[j];
        if (!d->valid || m->row_match[j] || d->matched || !d->plate_info) continue;
        mot_tracker_t* chosen = nullptr;
        MOT_FOR_EACH_TRACK(c, t) {
            // Confirmed tracks may leave marks but are not given a detection by position alone.
            if (t->state == MOT_STATE_DELETED || t->type != d->type || t->matched || t->is_reliable)
                continue;
            if (t->innerIndex >= m->columns || !mark(j, t->innerIndex)) continue;
            if (!chosen) {
                // The first marked track holds the place until another is both closer and lost for
                // fewer frames. With equal lost counts the earlier track stays, however close the
                // other one is.
                chosen = t;
            } else if (t->best_closeness > chosen->best_closeness &&
                       t->m_lost_frame_num < chosen->m_lost_frame_num) {
                chosen = t;
            }
        }
        if (chosen) {
            // Set so that later detections pass this track over and the lost update at the end
            // counts it as seen.
            chosen->matched = 1;
            mot_track_update(h, chosen, d, 1.0f);
            MOT_LOGI(
                "[plate_str_match][step2] od %3d update and matched with trk %6d(mergeId: %6d)\n",
                d->det_id, chosen->innerIndex, mot_track_merge_id(chosen));
        }
    }
    // Step two borrowed the vote table, so its marks are wiped before the matrix is used again.
    for (int32_t j = 0; j < m->rows; ++j)
        std::memset(m->marks[j], 0, static_cast<size_t>(m->columns));
    // Runs after both steps because matched is only final now; earlier, a track still waiting for
    // step two would be counted as lost.
    MOT_FOR_EACH_TRACK(c, t) {
        if (t->state == MOT_STATE_DELETED || t->type != 13) continue;
        plateLostUpdate(t, "PlateStrMatchProcessStepTwo");
    }
    return 0;
}

// ---- angles -------------------------------------------------------------------------------------
static float angleEntry(int32_t k) {
    // 64 entries: 16 cosines from 1 to cos 30, 32 from cos 30 to -cos 30, 16 from -cos 30 to -1.
    const double c30 = 0.8660254;
    // The segments meet at equal values: entries 15 and 16 are both 30 degrees, 47 and 48 both
    // 150. The cosine steps are finer near the ends, where the angle changes fastest with the
    // cosine.
    double c;
    if (k < 16) {
        c = 1.0 - (1.0 - c30) * k / 15.0;
    } else if (k < 48) {
        c = c30 - 2 * c30 * (k - 16) / 31.0;
    } else {
        c = -c30 - (1.0 - c30) * (k - 48) / 15.0;
    }
    // Rounding can push the end entries slightly past 1 or -1, where acos would return NaN.
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    return static_cast<float>(std::acos(c));
}

// Turns a cosine into radians by rounding it to the nearest table entry; the extra 0.5 in the
// constants does the rounding. The result is coarse: a cosine of 0 selects entry 32 and gives
// about 91.6 degrees, and the smallest angle above zero is about 7.7 degrees. Cosines beyond 1 or
// -1 give 0 or pi.
float mot_angle_table(float c) {
    if (c > 1.0f) return 0.0f;
    if (c < -1.0f) return 3.1415925f;
    int32_t k;
    if (c >= 0.8660254f) {
        k = static_cast<int32_t>(112.461525f - 111.961525f * c);
    } else if (c >= -0.8660254f) {
        k = 16 + static_cast<int32_t>(16.0f - 17.897858f * c);
    } else {
        k = 48 + static_cast<int32_t>(-96.461525f - 111.961525f * c);
    }
    k = k < 0 ? 0 : (k > 63 ? 63 : k);
    return angleEntry(k);
}

// Angle between two steps in degrees. With rule64 a step shorter than 8 units, a squared length
// under 64, counts as no turn, so jitter of a nearly still plate does not look like turning.
// Zero-length steps also give 0, which avoids the division by zero.
static float vecAngle(float ax, float ay, float bx, float by, bool rule64) {
    const float la = ax * ax + ay * ay, lb = bx * bx + by * by;
    if (rule64 && (la < 64 || lb < 64)) return 0.0f;
    if (la <= 0 || lb <= 0) return 0.0f;
    return mot_angle_table((ax * bx + ay * by) / std::sqrt(la * lb)) * 57.2959f;
}

static void meanSpread(const float* v, int32_t n, float* mean, float* spread) {
    *mean = *spread = 0.0f;
    if (n <= 0) return;
    float s = 0, q = 0;
    for (int32_t i = 0; i < n; ++i) {
        s += v[i];
        q += v[i] * v[i];
    }
    *mean = s / n;
    // Mean of squares minus squared mean: angles 0 and 60 give 1800 - 900 = 900, so a spread of
    // 30. Rounding can make this slightly negative for equal values, hence the test before the
    // root.
    const float var = q / n - *mean * *mean;
    *spread = var > 0 ? std::sqrt(var) : 0.0f;
}

// Spread of the turning angles over the last ten points, all of which must be marked lost.
// Otherwise mean and spread stay 0, which the caller reads as a normal path.
static void mot_angle_stats_lost(const mot_tracker_t* t, const mot_its_cfg_t& its, float* mean,
                                 float* spread) {
    *mean = *spread = 0;
    const int32_t n = t->traj_cnt;
    if (n < 10) return;
    for (int32_t i = n - 10; i < n; ++i)
        if (!t->traj_lost[i]) return;
    const float fx = its.x_resize_factor > 1e-6f ? its.x_resize_factor : 1.0f;
    const float fy = its.y_resize_factor > 1e-6f ? its.y_resize_factor : 1.0f;
    float a[8];
    for (int32_t k = 0; k < 8; ++k) {
        // Each angle needs three successive points, so ten points give eight angles, and the
        // oldest index used is n - 10.
        const int32_t i = n - 1 - k;
        const float v1x = std::trunc((t->traj_points[i - 1][0] - t->traj_points[i - 2][0]) / fx);
        const float v1y = std::trunc((t->traj_points[i - 1][1] - t->traj_points[i - 2][1]) / fy);
        const float v2x = std::trunc((t->traj_points[i][0] - t->traj_points[i - 1][0]) / fx);
        const float v2y = std::trunc((t->traj_points[i][1] - t->traj_points[i - 1][1]) / fy);
        a[k] = vecAngle(v1x, v1y, v2x, v2y, true);
    }
    meanSpread(a, 8, mean, spread);
}

// Like mot_angle_stats_lost, but it needs at least 20 lost points at the end of the path and
// measures between points that really moved apart, so a slow plate still yields usable directions.
static void mot_angle_stats_moves(const mot_tracker_t* t, const mot_its_cfg_t& its, float* mean,
                                  float* spread) {
    *mean = *spread = 0;
    const int32_t n = t->traj_cnt;
    int32_t k = 0;
    for (int32_t i = n - 1; i >= 0 && t->traj_lost[i]; --i) ++k;
    if (k < 20) return;
    const float fx = its.x_resize_factor > 1e-6f ? its.x_resize_factor : 1.0f;
    const float fy = its.y_resize_factor > 1e-6f ? its.y_resize_factor : 1.0f;
    const int32_t b = k - 19 > 0 ? k - 19 : 0;
    auto dist = [&](int32_t i, int32_t j) {
        return std::trunc(std::abs(t->traj_points[i][0] - t->traj_points[j][0]) / fx) +
               std::trunc(std::abs(t->traj_points[i][1] - t->traj_points[j][1]) / fy);
    };
    float angles[64];
    int32_t na = 0;
    const int32_t total = (n - 2 - b) / 2 + 1;
    int32_t r = n - 1;
    // From the point r it walks back to the nearest point more than 5 units away, then from there
    // to the next such point, and takes the angle between the two moves. When either is missing
    // the search ends, as the plate has hardly moved. The limit of 64 guards the array.
    for (int32_t step = 0; step < total && na < 64 && r > b; ++step, r -= 2) {
        int32_t p1 = -1, p2 = -1;
        for (int32_t i = r - 1; i >= b; --i)
            if (dist(i, r) > 5) {
                p1 = i;
                break;
            }
        if (p1 < 0) break;
        for (int32_t i = p1 - 1; i >= b; --i)
            if (dist(i, p1) > 5) {
                p2 = i;
                break;
            }
        if (p2 < 0) break;
        const float ax = std::trunc((t->traj_points[p1][0] - t->traj_points[p2][0]) / fx);
        const float ay = std::trunc((t->traj_points[p1][1] - t->traj_points[p2][1]) / fy);
        const float bx = std::trunc((t->traj_points[r][0] - t->traj_points[p1][0]) / fx);
        const float by = std::trunc((t->traj_points[r][1] - t->traj_points[p1][1]) / fy);
        // No minimum length is asked for here, since the chosen points are already more than 5
        // units apart.
        angles[na++] = vecAngle(ax, ay, bx, by, false);
    }
    meanSpread(angles, na, mean, spread);
}

// Decides which plates followed by the correlation tracker should end or become lost. The first
// loop collects reasons into a bit mask per track and acts on it; the second ends plates lost for
// too long or with an empty box. Matched tracks and those in status 16 or 32 are passed over by
// the first loop but not all by the second.
int32_t MovingPlate_MOSSE(mot_handle_t* h) {
    mot_enviro_t* env = h->enviro;
    const mot_its_cfg_t& its = env->its;
    const int32_t W = env->image_width, H = env->image_height;
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED || t->type != 13) continue;
        if (t->plate_status == 16 || t->plate_status == 32 || t->plate_match_cnt >= 1 ||
            t->matched || t->moss_pro_num == 0)
            continue;
        // A reason of 0x4000 left by an earlier update on a plate not yet in status 32 deletes the
        // track before any new reason is computed.
        if (t->plate_reason_mask == 0x4000) {
            t->state = MOT_STATE_DELETED;
            t->plate_status = 32;
            MOT_LOGI(
                "[MovingPlate_MOSSE] its_plate del by preautodel. tracker idx: %d merge_id:%d.\n",
                t->innerIndex, mot_track_merge_id(t));
            continue;
        }
        // The smaller the ratio, the higher the response has to be before it counts against the
        // plate. The gap between hi and lo keeps the count steady when the response hovers around
        // one limit.
        const float q = t->sot_ratio;
        float hi, lo;
        if (q < 0.11f) {
            hi = 200;
            lo = 180;
        } else if (q < 0.2f) {
            hi = 75;
            lo = 70;
        } else {
            hi = 50;
            lo = 45;
        }
        bool r8 = false;
        // With a ratio of 0.15, responses of 80, 72, 80, 80 raise the reason on the last one: 72
        // lies between 70 and 75, so it neither adds nor clears. A 65 would have cleared the
        // count. Only boxes below the top 40 percent of the image add to it.
        if (t->sot_box[1] > static_cast<int32_t>(0.4 * H) && t->sot_res > hi) {
            if (++t->high_resp_cnt >= 3) {
                t->high_resp_cnt = 0;
                r8 = true;
            }
        } else if (t->high_resp_cnt > 0 && t->sot_res < lo) {
            t->high_resp_cnt = 0;
        }
        int16_t tr[4];
        mot_track_corners(t, tr);
        const bool r2a = t->box[0] < its.g_left_limit || t->box[0] > its.g_right_limit;
        bool r2b = false;
        int32_t N = 449;
        // This mode also checks the plate's corners and the bottom limit, and it shortens the
        // allowed run from 449 processed frames to 49.
        if (its.headMode == 1) {
            r2b =
                tr[0] < its.g_left_limit || tr[2] > its.g_right_limit || tr[3] > its.g_bottom_limit;
            N = 49;
        }
        // The correlation tracker's shift against its own box.
        const bool r16 = std::abs(t->sot_shift[0]) * 5 >= t->sot_box[2] * 4 ||
                         std::abs(t->sot_shift[1]) * 5 >= t->sot_box[3] * 4;
        const bool r256 = t->moss_pro_num > N;
        bool abnormal = false;
        int32_t abnormalKind = 0;
        float meanA = 0, spreadA = 0;
        // Path checks apply only outside the detection region. The second runs only if the first
        // found nothing, and it replaces mean and spread, so the values reported come from the
        // last check made.
        if (t->in_det_region == 0) {
            mot_angle_stats_lost(t, its, &meanA, &spreadA);
            if (spreadA > 35) {
                abnormal = true;
                abnormalKind = 1;
            } else {
                mot_angle_stats_moves(t, its, &meanA, &spreadA);
                if (spreadA > 35) {
                    abnormal = true;
                    abnormalKind = 2;
                }
            }
            MOT_LOGI(
                "[MovingPlate_MOSSE] abnormalDeltAng: merge_id:%d idx:%d deltTheStd:%.3f "
                "deltThetaAvg:%.3f "
                "bTrajAbnormal:%d trajAbnormalType:%d.\n",
                mot_track_merge_id(t), t->innerIndex, spreadA, meanA, abnormal, abnormalKind);
        }
        // A count past its limit is cleared here without raising a reason.
        if (t->sot_cnt[2] > 4 && t->sot_psr < 10) t->sot_cnt[2] = 0;
        bool r1024 = false;
        // Clearing the count makes the run start over; a response above 99 raises the flag
        // whatever the count.
        if ((t->sot_cnt[0] > 4 && t->sot_res > 3.69f) || t->sot_res > 99) {
            r1024 = true;
            t->sot_cnt[0] = 0;
        }
        if (t->sot_cnt[1] > 4 && t->sot_res > 3.69f) t->sot_cnt[1] = 0;
        // Maps pixels to a 0 to 1024 grid, the scale in which the turn polygons are tested: x =
        // 960 in a width of 1920 becomes 512. Points outside the image are clamped to its border.
        auto grid = [&](int32_t x, int32_t y) {
            int32_t gx = W > 0 ? x * 1024 / W : 0, gy = H > 0 ? y * 1024 / H : 0;
            gx = gx < 0 ? 0 : (gx > 1024 ? 1024 : gx);
            gy = gy < 0 ? 0 : (gy > 1024 ? 1024 : gy);
            return mot_point16_t{static_cast<int16_t>(gx), static_cast<int16_t>(gy)};
        };
        const mot_point16_t rb = grid(tr[2], tr[3]), rt = grid(tr[2], tr[1]),
                            lb = grid(tr[0], tr[3]), lt = grid(tr[0], tr[1]);
        auto inPoly = [](mot_point16_t p, int32_t n, const mot_point16_t* poly) {
            return MOT_PointInPolygon(p, n, poly) != 0;
        };
        const bool rightInLeft = its.left_poly_enable && inPoly(rb, 4, its.left_turn_poly) &&
                                 inPoly(rt, 4, its.left_turn_poly);
        const bool leftInRight = its.right_poly_enalbe && inPoly(lb, 4, its.right_turn_poly) &&
                                 inPoly(lt, 4, its.right_turn_poly);
        const mot_point16_t start = grid(t->birth_box[0], t->birth_box[1]);
        // When both sides apply, only the second count goes up. Leaving both regions zeroes both
        // counts, so a brief crossing is forgotten; a count has to reach 11 to become a reason.
        if (rightInLeft) {
            if (leftInRight) {
                ++t->cross_cnt2;
            } else {
                ++t->cross_cnt1;
            }
        } else if (leftInRight) {
            ++t->cross_cnt2;
        } else {
            t->cross_cnt1 = t->cross_cnt2 = 0;
        }
        if (rightInLeft || leftInRight)
            MOT_LOGI(
                "vehicle_plate mcvd_dir_1:%d, mcvd_dir_2:%d, (tracker_idx:%d, merge_id:%d) "
                "(start:(%d,%d) "
                "right_bot:(%d,%d), right_top:(%d,%d), left_bot:(%d,%d) left_top:(%d,%d), ) cross "
                "region! \n",
                rightInLeft ? 1 : 0, leftInRight ? 1 : 0, t->innerIndex, mot_track_merge_id(t),
                start.x, start.y, rb.x, rb.y, rt.x, rt.y, lb.x, lb.y, lt.x, lt.y);
        const bool r2 = t->cross_cnt1 > 10 || t->cross_cnt2 > 10;
        // Each reason raised leaves its values; a later one writes over an earlier one's.
        uint16_t mask = 0;
        // Points straight into the track, so the values outlive this call. Passing value[1] back
        // in as the second value keeps what is already there.
        float* value = t->plate_reason_value;
        auto reason = [&](uint16_t bits, float v0, float v1) {
            mask |= bits;
            value[0] = v0;
            value[1] = v1;
        };
        if (t->sot_box[1] <= its.line_far_y) reason(0x1, t->box[0], t->box[1]);
        if (r2a || r2b || r2) reason(0x2, t->box[0], t->box[1]);
        if (r8) reason(0x8, t->sot_res, value[1]);
        // A plate that has just been read is not judged by the tracker's drift or by its path.
        if (!t->plate_seen) {
            if (r16) reason(0x10, t->sot_shift[0], t->sot_shift[1]);
            // The codes 0x12 and 0x18 each set two bits, so neither can be taken for the lone 0x10
            // tested below.
            if (t->sot_further[0] > 1)
                reason(0x12, static_cast<float>(t->sot_further[0]), value[1]);
            if (t->sot_further[1] > 2)
                reason(0x18, static_cast<float>(t->sot_further[1]), value[1]);
            if (abnormal) {
                reason(0x20, static_cast<float>(abnormalKind), meanA);
                value[2] = spreadA;
            }
        }
        // Adds its bit without touching the values, which stay those of the reason before it.
        if (r256) mask |= 0x100;
        if (its.m_restrain == 1 && its.occl_restrain_level > 1 && r1024)
            reason(0x400, t->sot_res, value[1]);
        t->plate_reason_mask = mask;
        // Drift as the sole reason deletes the track at once, even inside the detection region.
        // Otherwise an active track there becomes lost if a bit of 0x1e3e is set. The bits 0x1 and
        // 0x100 are not in that set, so on their own they delete.
        if (mask == 0x10) {
            MOT_LOGI(
                "[MovingPlate_MOSSE] autoDel. id:%d delState:%d res:%f psr:%f in_det_region:%d.\n",
                t->innerIndex, mask, t->sot_res, t->sot_psr, t->in_det_region);
            t->prev_state = t->state;
            t->state = MOT_STATE_DELETED;
            t->plate_status = 32;
        } else if (t->in_det_region == 1 && t->activeTrackFrmNum != 0 && (mask & 0x1e3e)) {
            MOT_LOGI("[MovingPlate_MOSSE] autoLost. id:%d, delState:%d, res:%f, psr:%f.\n",
                     t->innerIndex, mask, t->sot_res, t->sot_psr);
            t->prev_state = t->state;
            t->state = MOT_STATE_LOST;
            // Starts the grace period of status 16 from zero. The mask is cleared because the
            // plate has not ended; its old value is logged first.
            t->lostFrmNum = 0;
            t->plate_status = 16;
            t->plate_reason_mask = 0;
        } else if (mask != 0) {
            MOT_LOGI(
                "[MovingPlate_MOSSE] autoDel. id:%d delState:%d res:%f psr:%f in_det_region:%d.\n",
                t->innerIndex, mask, t->sot_res, t->sot_psr, t->in_det_region);
            t->prev_state = t->state;
            t->state = MOT_STATE_DELETED;
            t->plate_status = 32;
        }
    }
    MOT_FOR_EACH_TRACK(h->trackerlets, t) {
        if (t->state == MOT_STATE_DELETED || t->type != 13 || t->plate_status == 32) continue;
        // Only status 1 is ended here, on reaching 9 lost frames; status 16 has its own limit in
        // the lost updates.
        if (t->m_lost_frame_num > 8 && t->plate_status == 1) {
            t->plate_seen = 0;
            t->plate_status = 32;
            t->plate_reason_mask = 0x4000;
            t->plate_reason_value[0] = 6.0f;
            MOT_LOGI(
                "[MovingPlate_MOSSE] Plate Lost and deleted. tracker idx:%d merge_id:%d "
                "preState:%d "
                "m_lost_frame_num:%d lostFrm_thresh:%d.\n",
                t->innerIndex, mot_track_merge_id(t), t->prev_state, t->m_lost_frame_num, 8);
        }
        // Also reached by a plate ended just above, in which case 0x80 replaces the reason 0x4000.
        if (t->box[2] < 1 || t->box[3] < 1) {
            MOT_LOGE("[MovingPlate_MOSSE][TRACK INFO] track rect error. id: %d\n", t->innerIndex);
            t->plate_status = 32;
            t->plate_reason_mask = 0x80;
        }
    }
    return 0;
}

}  // namespace zvmot
