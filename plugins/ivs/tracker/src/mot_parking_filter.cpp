// Roadside-parking detection filter: duplicates and implausible parts are dropped, each car's roof
// window chosen, occluders recorded and the windows of the parking area marked.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"

namespace zvmot {

namespace {

// A positive sub_type excludes a type 2 detection, so tests on plain `type == 2` elsewhere take in
// more than this one.
bool isBody(const mot_det_t* d) {
    return d->type == 2 && d->sub_type <= 0;
}
bool isWindow(const mot_det_t* d) {
    return MOT_IsCarWindow(d);
}
bool isHead(const mot_det_t* d) {
    return MOT_IsCarHead(d);
}
bool isTail(const mot_det_t* d) {
    return MOT_IsCarTail(d);
}

// The one of the two whose bottom is higher.
mot_det_t* upper(mot_det_t* p, mot_det_t* q) {
    // Rows grow downwards, so the smaller rect[3] is the higher bottom. On equal bottoms the
    // result is q, which makes the argument order matter.
    return p->rect[3] < q->rect[3] ? p : q;
}

void ratios(const mot_det_t* p, const mot_det_t* q, int32_t* cP, int32_t* cQ, int32_t* iou) {
    // The three results are used below as percentages: the share for p, the share for q, and the
    // ratio for the pair.
    int16_t o[3];
    MOT_BoxOverlapRatios(p->box, q->box, o);
    *cP = o[0];
    *cQ = o[1];
    *iou = o[2];
}

int32_t hX(const mot_det_t* p, const mot_det_t* q, int32_t m) {
    return MOT_RectOverlap1D(p->rect, q->rect, m);
}

// P's box cut to its upper 48 %.
void upper48(const mot_det_t* p, int16_t* box) {
    // A box with top 100 and height 200 is cut at row 196.
    int16_t r[4] = {p->rect[0], p->rect[1], p->rect[2],
                    static_cast<int16_t>(p->rect[1] + 0.48 * p->box[3])};
    MOT_RectToBox(r, box);
}

void setY1(mot_det_t* d, int32_t y1) {
    int16_t r[4] = {d->rect[0], d->rect[1], d->rect[2], static_cast<int16_t>(y1)};
    mot_det_set_rect(d, r);
}

float xOnLine(const mot_line_t& l, int32_t y) {
    // Solves A*x + B*y + C = 0 for x. A line with A = 0 has no single x for a row, so 0 is
    // returned instead of dividing by zero. With A 2, B -1 and C -100, row 500 gives x = 300.
    if (l.A == 0.0f) return 0.0f;
    return -(l.B * y + l.C) / l.A;
}

// Compares the detections pairwise, drops duplicates, and links windows to the cars they sit on. A
// pair is met from both sides while both stay valid, so each rule names the role of P and of Q.
// The window lists, counts and chosen roofs gathered here are read again by step3.
void step1(mot_input_module_t* m, mot_enviro_t* env) {
    const int32_t n = m->count;
    mot_det_t* d = m->dets;
    for (int32_t i = 0; i < n; ++i) {
        mot_det_t* P = &d[i];
        if (!P->valid) continue;
        if ((isHead(P) || isTail(P)) && P->rect[1] <= 19 && P->conf < 0.5f) {
            P->valid = 0;
            MOT_LOGI("[SetRspDetsUnvalidProperty] TopHeadTail Invalid: %d \n", P->det_id);
            continue;
        }
        // -1 means that no roof is chosen yet. `window_count`, `car_count` and `best_cover` are
        // not reset here, so they build on the values they arrive with.
        P->optimum_roof = -1;
        P->window_overlap_count = 0;
        P->window_strong_count = 0;
        float bestRoof = 0.0f;
        for (int32_t j = 0; j < n; ++j) {
            mot_det_t* Q = &d[j];
            // P is tested again on each turn because a rule below may have dropped it during this
            // same loop.
            if (j == i || !Q->valid || !P->valid) continue;
            int32_t cP, cQ, iou;
            ratios(P, Q, &cP, &cQ, &iou);
            if (cP > 99 && cQ > 99) {
                // On equal confidence Q goes. The pass isn't left here, so the rules below still
                // look at this pair.
                mot_det_t* low = P->conf >= Q->conf ? Q : P;
                low->valid = 0;
                MOT_LOGI(
                    "[SetRspDetsUnvalidProperty] OccuBoth99 Invalid: (%d conf: %.3f valid: %d) (%d "
                    "conf: %.3f "
                    "valid: %d)\n",
                    P->det_id, P->conf, P->valid, Q->det_id, Q->conf, Q->valid);
            }
            if (isBody(P) && isBody(Q)) {
                mot_det_t* u = upper(P, Q);
                // Two bodies near the top of the picture are taken for one car when they cover
                // each other and their tops nearly agree. For an upper box 200 high the tops must
                // differ by less than 32. The one with the higher bottom is dropped.
                if ((cP > 90 || cQ > 90) && hX(P, Q, 2) > 90 && hX(P, Q, 3) > 90 &&
                    u->rect[1] <= 59 && std::abs(Q->rect[1] - P->rect[1]) < 0.16f * u->box[3]) {
                    u->valid = 0;
                    MOT_LOGI("[SetRspDetsUnvalidProperty] OccuBody90 Invalid: %d \n", u->det_id);
                }
            } else if (isBody(P) && MOT_IsBigCar(Q) && Q->sub_type == 0) {
                if ((cP > 90 || cQ > 90) && hX(P, Q, 0) > 95 && hX(P, Q, 1) > 95) {
                    // The car body stands for both boxes and remembers it through `special_car`,
                    // which step3 reads when it reshapes the roof. The added confidence helps the
                    // body in later comparisons and can lift it above 1: 0.9 becomes 1.1.
                    P->special_car = 1;
                    P->conf += 0.2f;
                    Q->valid = 0;
                    MOT_LOGI(
                        "[SetRspDetsUnvalidProperty] BigCarFilter Invalid: %d. Set SpecialCar: "
                        "%d\n",
                        Q->det_id, P->det_id);
                }
            } else if (isBody(P) && isWindow(Q)) {
                // No overlap is asked for here: with this setting, a window below 0.5 is dropped
                // as soon as it is paired with any valid car body.
                if (env->parking_rule.camera_height_fix_type == 1 && Q->conf < 0.5f) {
                    Q->valid = 0;
                    MOT_LOGI("[SetRspDetsUnvalidProperty] OccuBody-Window Invalid: %d \n",
                             Q->det_id);
                }
                // A window belongs to the car when most of it is covered, it lines up with the
                // body, and its top is within 20 % of the body's height from the body's top.
                if (cQ >= 69 && hX(Q, P, 2) > 80 && hX(Q, P, 3) > 80 &&
                    std::abs(Q->rect[1] - P->rect[1]) < 0.2f * P->box[3]) {
                    int16_t u48[4];
                    upper48(P, u48);
                    // The list keeps the first five windows, while the counter goes on past five.
                    // Code that walks the list must therefore clamp the count, and the best roof
                    // is picked from those five.
                    if (P->window_count < 5) {
                        P->window_list[P->window_count] = j;
                        float v = 0;
                        MOT_BoxIoU(u48, Q->box, &v);
                        if (v > bestRoof) {
                            bestRoof = v;
                            P->optimum_roof = j;
                        }
                    }
                    ++P->window_count;
                    int16_t o[3];
                    MOT_BoxOverlapRatios(Q->box, u48, o);
                    const int32_t u = o[0];
                    // Car and window each remember their best partner. The strict comparison keeps
                    // the first of equals. step3 uses the window's side to decide which car may
                    // reshape a shared window.
                    if (u > Q->best_cover) {
                        Q->best_cover = u;
                        Q->best_cover_index = i;
                    }
                    if (u > P->best_cover) {
                        P->best_cover = u;
                        P->best_cover_index = j;
                    }
                    ++Q->car_count;
                }
            } else if (isBody(P) && Q->type == 3) {
                // The type 3 box goes when it is almost wholly covered and ends higher than the
                // body, or when the two are practically the same box.
                if ((cQ > 98 && upper(P, Q) == Q) ||
                    (cP >= 98 && cP <= 102 && cQ >= 98 && cQ <= 102)) {
                    Q->valid = 0;
                    MOT_LOGI("[SetRspDetsUnvalidProperty] OccuBody-Nmv1 Invalid: %d \n", Q->det_id);
                } else if (!(cP <= 90 && cQ < 91) && iou >= 86) {
                    // This second rule needs one of the two covers above 90 together with a pair
                    // ratio of at least 86.
                    Q->valid = 0;
                    MOT_LOGI("[SetRspDetsUnvalidProperty] OccuBody-Nmv2 Invalid: %d \n", Q->det_id);
                }
            } else if (isWindow(P) && isWindow(Q) && cP >= 2) {
                // Every window that overlaps by 2 or more is counted, but only strongly aligned
                // ones are stored, up to the five entries the guard allows.
                ++P->window_overlap_count;
                if (hX(P, Q, 2) >= 61 && hX(P, Q, 3) >= 11 && P->window_strong_count < 5) {
                    int16_t* e = P->window_overlaps[P->window_strong_count++];
                    e[0] = static_cast<int16_t>(hX(P, Q, 2));
                    e[1] = static_cast<int16_t>(hX(P, Q, 3));
                    e[2] = static_cast<int16_t>(cP);
                    e[3] = static_cast<int16_t>(cQ);
                }
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        mot_det_t* B = &d[i];
        // This runs after the pair loop because `car_count` and `optimum_roof` are final only
        // then. Cars with one window, or with no chosen roof, have nothing to thin out.
        if (!B->valid || !isBody(B) || B->window_count < 2 || B->optimum_roof < 0) continue;
        const mot_det_t* roof = &d[B->optimum_roof];
        const int32_t k = B->window_count < 5 ? B->window_count : 5;
        for (int32_t w = 0; w < k; ++w) {
            const int32_t wi = B->window_list[w];
            if (wi == B->optimum_roof || wi < 0 || wi >= n) continue;
            mot_det_t* W = &d[wi];
            // A window that also belongs to a second car is kept, since it may be that car's roof.
            if (W->car_count < 2 && isWindow(W) &&
                MOT_RectMinAreaOverlap(roof->rect, W->rect) > 70) {
                W->valid = 0;
                MOT_LOGI(
                    "[SetRspDetsUnvalidProperty] OccuSingleWinFilter Invalid: %d | Car: %d "
                    "optimum_roof: %d \n",
                    W->det_id, B->det_id, roof->det_id);
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        mot_det_t* P = &d[i];
        if (!P->valid || P->type != 13) continue;
        int32_t best = 0;
        for (int32_t j = 0; j < n; ++j)
            if (d[j].valid && d[j].type == 3) {
                const int32_t o = MOT_RectMinAreaOverlap(P->rect, d[j].rect);
                if (o > best) best = o;
            }
        // Only a type 13 box lying almost fully on a type 3 box is examined further. It is dropped
        // if a car body, head or tail also overlaps it by 30 or more.
        if (best <= 98) continue;
        for (int32_t j = 0; j < n; ++j) {
            const mot_det_t* S = &d[j];
            if (!S->valid || !(isHead(S) || isTail(S) || isBody(S))) continue;
            if (MOT_RectMinAreaOverlap(P->rect, S->rect) > 29) {
                P->valid = 0;
                MOT_LOGI("[SetRspDetsUnvalidProperty] Nmv %d ContainPlate Invalid %d \n", S->det_id,
                         P->det_id);
                break;
            }
        }
    }
}

// Measures how far each car is hidden along its bottom edge and how well it fills the berth. It
// drops nothing and moves no box, so it works on whatever step1 left valid.
void step2(mot_input_module_t* m, mot_enviro_t* env) {
    const int32_t n = m->count;
    mot_det_t* d = m->dets;
    for (int32_t i = 0; i < n; ++i) {
        mot_det_t* R = &d[i];
        if (!R->valid) continue;
        if (isBody(R)) {
            int32_t best = 0;
            const int32_t w = R->rect[2] - R->rect[0];
            for (int32_t j = 0; j < n; ++j) {
                const mot_det_t* S = &d[j];
                // S counts as standing in front when R's bottom row falls strictly inside S's
                // height.
                if (j == i || !S->valid || !isBody(S) ||
                    !(S->rect[1] < R->rect[3] && R->rect[3] < S->rect[3]))
                    continue;
                const int32_t ov = (R->rect[2] < S->rect[2] ? R->rect[2] : S->rect[2]) -
                                   (R->rect[0] > S->rect[0] ? R->rect[0] : S->rect[0]);
                if (ov > 0 && w > 0) {
                    // For R from 100 to 300 and S from 200 to 400 the shared width is 100 of 200,
                    // so v is 50. The largest single value is kept; several neighbours are not
                    // added up.
                    const int32_t v = 100 * ov / w;
                    if (v > best) best = v;
                }
            }
            R->bottom_overlap = best;
        }
        if (R->type == 2) {
            const int32_t y1 = R->rect[3];
            // The berth's side lines are read at the row of the car's bottom edge, so the berth
            // width follows the slant of the lines.
            const int32_t xL = static_cast<int32_t>(xOnLine(env->berth_area.left, y1));
            const int32_t xR = static_cast<int32_t>(xOnLine(env->berth_area.right, y1));
            const int32_t lo = xL > R->rect[0] ? xL : R->rect[0],
                          hi = xR < R->rect[2] ? xR : R->rect[2];
            if (lo < hi) {
                const int32_t a = std::abs(R->rect[2] - R->rect[0]), b = std::abs(xR - xL);
                // With the berth at 100 to 500 and the car at 400 to 600, the shared 100 is 50 %
                // of the car and 25 % of the berth, so 50 is stored. Taking the larger lets a car
                // wider than the berth still reach 100.
                const int32_t v1 = a > 0 ? 100 * (hi - lo) / a : 0,
                              v2 = b > 0 ? 100 * (hi - lo) / b : 0;
                R->berth_overlap = v1 > v2 ? v1 : v2;
            } else {
                R->berth_overlap = 0;
            }
        }
    }
}

// Settles which window is each car's roof, removes overlapping heads, tails and windows, and
// finally drops plates that nothing carries. It needs the window counts and best covers from
// step1. Results depend on the order of detections, because a drop or a used window affects the
// pairs examined later.
void step3(mot_input_module_t* m, mot_enviro_t* env) {
    const int32_t n = m->count;
    mot_det_t* d = m->dets;
    const int32_t H = env->image_height;
    // The environment's `det_index` array serves as scratch space here, so its earlier contents
    // are lost. Entry i counts the detections that carry plate i, and the bound keeps writes
    // inside the array's configured size.
    int32_t* carriers = env->det_index;
    for (int32_t i = 0; i < n && i < env->max_det_obj_num; ++i) carriers[i] = 0;
    // With the setting off, roofs are still chosen and recorded, but their boxes aren't reshaped
    // and replaced or surplus windows stay valid.
    const bool adjust = env->premit_adjust_root != 0;
    for (int32_t i = 0; i < n; ++i) {
        mot_det_t* S = &d[i];
        if (!S->valid) continue;
        if (isBody(S) && S->rect[3] > 0.9f * H) S->conf += 0.2f;
        for (int32_t j = 0; j < n; ++j) {
            mot_det_t* Q = &d[j];
            if (j == i || !Q->valid || !S->valid) continue;
            int32_t cS, cQ, iou;
            ratios(S, Q, &cS, &cQ, &iou);
            const int32_t aF = hX(S, Q, 0), aV = hX(S, Q, 1);
            if (S->type == 3) {
                if (isBody(Q) && cQ >= 91 && aF >= 91 && aV >= 91 &&
                    std::abs(Q->rect[1] - S->rect[1]) < 0.16f * Q->box[3])
                    Q->conf += 0.2f;
                // A squat plate, less than twice as wide as high, that nearly fills a type 3 box
                // is marked here. The height test guards the division.
                if (Q->type == 13 && iou > 90 && Q->box[3] > 0 && float(Q->box[2]) / Q->box[3] < 2)
                    Q->on_nonmotor = 1;
            }
            bool skipRest = false;
            if (isBody(S) && isWindow(Q) && !Q->roof_used) {
                // A window nearly the body's own box is the body seen twice unless it reaches
                // the picture's bottom; such a pair is done with here.
                const bool twin = cS > 98 && cQ > 98;
                if (twin && Q->rect[3] < 0.9f * H) skipRest = true;
                const bool pass = !skipRest && (twin || cQ >= 69) && hX(Q, S, 2) >= 81 &&
                                  hX(Q, S, 3) >= 81 &&
                                  std::abs(Q->rect[1] - S->rect[1]) < 0.2f * S->box[3];
                if (pass) {
                    // Set before the tests below, so even a window that they turn down is not
                    // offered to another car. The first car that passes gets the window.
                    Q->roof_used = 1;
                    // Top plus bottom is twice the vertical centre, so the first test rejects a
                    // window whose centre is about 20 rows or more below the body's. Body 100 to
                    // 300 gives 439 against 450 for a window at 130 to 320. The second rejects a
                    // window that is wider than the car and reaches into its lower third.
                    skipRest = (S->rect[3] < H - 60 &&
                                S->rect[1] + S->rect[3] + 39 < Q->rect[1] + Q->rect[3]) ||
                               (S->rect[1] > 60 && S->rect[3] - Q->rect[3] < 0.33f * S->box[3] &&
                                Q->box[2] > 1.1f * S->box[2] && !S->special_car);
                    if (!skipRest) {
                        // A car counts as big by its own size, or when the window fills nearly all
                        // of its box in both directions.
                        const bool big = S->box[3] > 540 || S->box[2] > 620 ||
                                         (S->box[2] > 0 && S->box[3] > 0 &&
                                          float(Q->box[2]) / S->box[2] > 0.95f &&
                                          float(Q->box[3]) / S->box[3] > 0.9f);
                        // box[0] is the horizontal centre, so it splits the body into a left and a
                        // right half.
                        int16_t leftHalf[4] = {S->rect[0], S->rect[1], S->box[0], S->rect[3]};
                        int16_t rightHalf[4] = {S->box[0], S->rect[1], S->rect[2], S->rect[3]};
                        // A car's sole window that is narrow and sits almost wholly in one half is
                        // not accepted as a roof across the car.
                        if (S->box[2] > 0 && float(Q->box[2]) / S->box[2] < 0.68f &&
                            S->window_count == 1 &&
                            (MOT_RectCoverage(Q->rect, leftHalf) > 80 ||
                             MOT_RectCoverage(Q->rect, rightHalf) > 80)) {
                            Q->valid = 0;
                            MOT_LOGI("[FilterHighOverlapDets] propwidth_iou Invalid: %d \n",
                                     Q->det_id);
                        }
                        Q->special_car = S->special_car;
                        const int32_t newY1 = static_cast<int32_t>(S->rect[1] + 0.48 * S->box[3]);
                        // The car already has a roof, so Q has to compete with it. Cars ending in
                        // the top third of the picture skip the contest unless they count as big,
                        // and there the extra window is left as it is.
                        if (S->roof_count != 0) {
                            if (S->rect[3] > H / 3 || big) {
                                const int32_t ri = S->optimum_roof;
                                if (ri >= 0 && ri < n && ri != j) {
                                    mot_det_t* R = &d[ri];
                                    // The contest is judged on the upper half of the body, where a
                                    // roof window is expected.
                                    int16_t T[4] = {
                                        S->rect[0], S->rect[1], S->rect[2],
                                        static_cast<int16_t>(S->rect[1] + S->box[3] / 2)};
                                    const int32_t covQ = MOT_RectCoverage(Q->rect, T),
                                                  covR = MOT_RectCoverage(R->rect, T);
                                    const int32_t hq = MOT_RectOverlap1D(T, Q->rect, 2),
                                                  hr = MOT_RectOverlap1D(T, R->rect, 2);
                                    // Way 1 means Q is at least as good on both measures. Way 2
                                    // means Q is better placed on one of them and reaches lower
                                    // than the present roof's saved rectangle did. With 0 the
                                    // present roof stays.
                                    int way = 0;
                                    if (covQ >= covR && hq >= hr)
                                        way = 1;
                                    else if (R->rect_before_adjust[3] < Q->rect[3] &&
                                             (hq >= hr || covQ > covR))
                                        way = 2;
                                    if (way != 0) {
                                        // The rectangle is saved before setY1 changes it, because
                                        // a later contest compares with the saved bottom.
                                        std::memcpy(Q->rect_before_adjust, Q->rect,
                                                    sizeof(Q->rect));
                                        if (adjust) {
                                            R->valid = 0;
                                            if (way == 1)
                                                MOT_LOGI(
                                                    "[FilterHighOverlapDets] ReplaceBestRoof1 "
                                                    "Invalid: %d \n",
                                                    R->det_id);
                                            else
                                                MOT_LOGI(
                                                    "[FilterHighOverlapDets] ReplaceBestRoof2 "
                                                    "Invalid: %d \n",
                                                    R->det_id);
                                            Q->roof_adjusted = 1;
                                            setY1(Q, newY1);
                                        }
                                        // The index moves to Q even when boxes may not be
                                        // adjusted, so later contests are held against Q.
                                        S->optimum_roof = j;
                                    } else if (adjust) {
                                        Q->valid = 0;
                                        MOT_LOGI(
                                            "[FilterHighOverlapDets] SurplusRoof Invalid: %d \n",
                                            Q->det_id);
                                    }
                                } else if (adjust) {
                                    Q->valid = 0;
                                    MOT_LOGI("[FilterHighOverlapDets] SurplusRoof Invalid: %d \n",
                                             Q->det_id);
                                }
                            }
                        } else if (S->rect[3] <= H / 3) {
                            // A car this far up the picture takes its first window as it is,
                            // without reshaping.
                            S->optimum_roof = j;
                            S->roof_count = 1;
                        } else {
                            // When several cars share a window, only the one that covers it best
                            // may reshape it.
                            const bool solo = Q->car_count < 2 || Q->best_cover_index == i;
                            const float rh = S->box[3] > 0 ? float(Q->box[3]) / S->box[3] : 0.0f;
                            // The usual roof is cut at 48 % of the car's height, so 0.46 to 0.5
                            // needs no change. A window 80 high on a car 200 high gives 0.4 and is
                            // a candidate.
                            const bool odd = rh < 0.46f || rh > 0.5f;
                            bool unchanged;
                            if (!(odd && solo)) {
                                unchanged = true;
                            } else if (big) {
                                unchanged = !S->special_car;
                            } else {
                                // So for other cars the box is changed when the car has a single
                                // window, or when it has several and this window belongs to no
                                // other car.
                                unchanged = S->window_count != 1 &&
                                            (Q->car_count != 1 || S->window_count < 2);
                            }
                            if (!unchanged) {
                                std::memcpy(Q->rect_before_adjust, Q->rect, sizeof(Q->rect));
                                if (adjust) {
                                    Q->roof_adjusted = 1;
                                    // The sides stay and the bottom moves to the 48 % line. The
                                    // top is raised to the body's top only for big or special
                                    // cars. For a normal car at top 100, height 200, a window from
                                    // 110 to 170 becomes 110 to 196.
                                    int16_t r[4] = {
                                        Q->rect[0],
                                        (big || S->special_car) ? S->rect[1] : Q->rect[1],
                                        Q->rect[2], static_cast<int16_t>(newY1)};
                                    mot_det_set_rect(Q, r);
                                }
                            }
                            S->optimum_roof = j;
                            ++S->roof_count;
                        }
                    }
                }
            }
            if (skipRest) continue;
            // The flag is cleared at the end of this loop for the more covered box of a strongly
            // overlapping pair. Once both boxes have lost it, the remaining rules pass over them.
            if (!S->rsp_overlap_free && !Q->rsp_overlap_free) continue;
            // A plate counts as carried when at least 91 % of it lies on a head, tail, body or
            // type 3 box.
            if (S->type == 13 && (isHead(Q) || isTail(Q) || Q->type == 3 || isBody(Q)) &&
                cS >= 91 && i < env->max_det_obj_num)
                ++carriers[i];
            if (isWindow(S) && S->valid && isWindow(Q)) {
                if (iou > 98) {
                    // Of two nearly identical windows the smaller goes; on equal areas it is Q.
                    mot_det_t* small = MOT_BoxArea(S->box) < MOT_BoxArea(Q->box) ? S : Q;
                    small->valid = 0;
                    MOT_LOGI("[FilterHighOverlapDets] 99OcclusionRoof Invalid: %d \n",
                             small->det_id);
                }
                // Windows that overlap but both survive keep each other's rectangle, sorted by
                // their bottom edges. A later pair overwrites what an earlier one stored.
                if (iou > 0 && S->valid && Q->valid && (aF > 80 || (aF > 60 && aV > 90))) {
                    mot_det_t* lower = S->rect[3] > Q->rect[3] ? S : Q;
                    mot_det_t* up = lower == S ? Q : S;
                    std::memcpy(lower->upper_window_rect, up->rect, sizeof(up->rect));
                    std::memcpy(up->lower_window_rect, lower->rect, sizeof(lower->rect));
                }
            }
            if ((isHead(S) && isHead(Q)) || (isTail(S) && isTail(Q))) {
                // On equal tops both roles fall to the later-examined one, Q.
                mot_det_t* o = S->rect[1] > Q->rect[1] ? S : Q;
                mot_det_t* mm = S->rect[1] < Q->rect[1] ? S : Q;
                // Of two heads or two tails that nearly coincide, the one with the higher top is
                // dropped. Their bottoms must also agree to within half the height of the lower
                // one.
                if ((cS > 90 || cQ > 90) && aF >= 91 && aV > 90 &&
                    std::abs(Q->rect[3] - S->rect[3]) < 0.5f * o->box[3]) {
                    mm->valid = 0;
                    MOT_LOGI("[FilterHighOverlapDets] 90OcclusionHeadTail Invalid: %d \n",
                             mm->det_id);
                }
            }
            // Only the head's turn as S is handled, so a head and tail pair isn't judged twice.
            if (isHead(S) && isTail(Q)) {
                if (MOT_RectContains(S->rect, Q->rect)) {
                    S->valid = 0;
                    MOT_LOGI("[FilterHighOverlapDets] OcclusionHeadTail1 Invalid: %d \n",
                             S->det_id);
                } else if (MOT_RectContains(Q->rect, S->rect)) {
                    Q->valid = 0;
                    MOT_LOGI("[FilterHighOverlapDets] OcclusionHeadTail2 Invalid: %d \n",
                             Q->det_id);
                }
                // The validity tests matter: if the containment rule above has just dropped one
                // box, this rule must not drop the other as well.
                if ((cS > 80 || cQ > 80) && aF >= 91 && aV > 90 && S->valid && Q->valid) {
                    mot_det_t* low = S->conf < Q->conf ? S : Q;
                    low->valid = 0;
                    MOT_LOGI("[FilterHighOverlapDets] 80OcclusionHeadTail Invalid: %d \n",
                             low->det_id);
                }
            }
            if (iou >= 51) (cQ < cS ? S : Q)->rsp_overlap_free = 0;
        }
    }
    // This has to wait until all pairs are done, as a carrier may come at any index. Plates beyond
    // the counted range have no entry and are left alone.
    for (int32_t i = 0; i < n && i < env->max_det_obj_num; ++i) {
        mot_det_t* P = &d[i];
        if (P->valid && P->type == 13 && carriers[i] == 0) {
            P->valid = 0;
            MOT_LOGI("[FilterHighOverlapDets] Plate Invalid: %d \n", P->det_id);
        }
    }
}

// Records for each head, tail and body which detection hides it most. Heads and tails are compared
// among themselves, bodies with bodies. It comes after the dropping steps so that the stored
// indices refer to survivors of those steps.
void step4(mot_input_module_t* m) {
    const int32_t n = m->count;
    mot_det_t* d = m->dets;
    for (int32_t i = 0; i < n; ++i) {
        mot_det_t* R = &d[i];
        if (!R->valid) continue;
        const bool ht = isHead(R) || isTail(R);
        if (!ht && !isBody(R)) continue;
        int32_t best = 0, bi = -1;
        for (int32_t j = 0; j < n; ++j) {
            mot_det_t* S = &d[j];
            // The occluder must end strictly lower in the picture; with equal bottoms neither
            // hides the other.
            if (j == i || !S->valid || !(R->rect[3] < S->rect[3])) continue;
            if (ht ? !(isHead(S) || isTail(S)) : !isBody(S)) continue;
            int16_t o[3];
            MOT_BoxOverlapRatios(R->box, S->box, o);
            // Starting from 0, a candidate needs a positive share to count, and the first of
            // equals stays.
            if (o[0] > best) {
                best = o[0];
                bi = j;
                if (ht)
                    MOT_RectIntersect(R->rect, S->rect,
                                      isHead(S) ? R->head_overlap_rect : R->tail_overlap_rect);
            }
        }
        if (bi < 0) continue;
        const mot_det_t* S = &d[bi];
        // The rows of `occ_overlaps` are fixed by the occluder's kind: 0 for a head, 1 for a tail,
        // 2 for a body. The other rows are not touched here.
        int slot;
        if (isHead(S)) {
            R->occluder_head = bi;
            slot = 0;
        } else if (isTail(S)) {
            R->occluder_tail = bi;
            slot = 1;
        } else {
            R->occluder_body = bi;
            slot = 2;
        }
        R->occ_overlaps[slot][0] = static_cast<int16_t>(hX(R, S, 2));
        R->occ_overlaps[slot][1] = static_cast<int16_t>(hX(R, S, 3));
        R->occ_overlaps[slot][2] = static_cast<int16_t>(best);
    }
}

}  // namespace

// The order of the steps matters: step1 gathers the window data that step3 uses, and step4 looks
// for occluders among what is left. The detections are changed in place; a dropped one keeps its
// index and just loses `valid`, so stored indices still fit.
void MOT_InputRoadsideParkingFilter(mot_input_module_t* m, mot_enviro_t* env) {
    step1(m, env);
    step2(m, env);
    step3(m, env);
    step4(m);
    const mot_parking_store_t& rule = env->parking_rule;
    for (int32_t i = 0; i < m->count; ++i) {
        mot_det_t* w = &m->dets[i];
        if (rule.parking_area_type != 0 && w->valid && isWindow(w)) {
            // The middle of the window's bottom edge decides: a window from 100 to 200 with bottom
            // 300 is tested at (150, 300). This uses the bottom as step3 left it. Area type 0
            // turns the marking off.
            mot_point16_t p{static_cast<int16_t>((w->rect[0] + w->rect[2]) >> 1), w->rect[3]};
            if (MOT_PointInPolygon(p, rule.point_num, rule.points)) w->in_parking_area = 1;
        }
    }
    for (int32_t i = 0; i < m->count; ++i) {
        mot_det_t* b = &m->dets[i];
        // Big cars are dropped last because step1 needs them to mark matching bodies as special
        // cars.
        if (b->valid && MOT_IsBigCar(b)) {
            b->valid = 0;
            MOT_LOGI("[PostProcessRspInput] BigCar Invalid: %d \n", b->det_id);
        }
    }
}

}  // namespace zvmot
