/*
 * Supplies the operations that callers reach through the function slots of a
 * zvivs_multicam_handle_t, with the Install functions at the end choosing which ones a handle
 * gets. For two cameras the usual path is to set the camera models, collect or set point pairs,
 * compute the calibration, then convert boxes, pixels or world points with the fitted models and
 * rotation. The single-ball operations work on a locator instead, writing the current pose into it
 * and reading the target pose back. Zoom models form a side path: scale steps between image pairs
 * are estimated, accumulated into quadratics and then used to rescale coordinates. State lives in
 * the objects behind the handle, so the outcome of one call depends on the calls made before it.
 */
#include "app/calibration/MultiCamOperations.h"

#include <Eigen/Dense>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/calibration/CalibSupport.h"
#include "app/calibration/Homography.h"
#include "app/calibration/PtzPointing.h"
#include "app/calibration/Surf.h"
#include "app/calibration/TwoCameraCalibration.h"

namespace Calib {

// Drops every pair that shares an end point with another pair, in either image, and keeps no
// representative of the group. Given (1,1)-(5,5), (1,1)-(6,6) and (2,2)-(7,7), only the last
// survives, because nothing tells which of the first two is right. Coordinates are compared for
// exact equality, and the survivors stay in their input order.
std::vector<MatchedPair> UniquePairs(const std::vector<MatchedPair>& all) {
    const size_t n = all.size();
    std::vector<uint8_t> marked(n, 0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            bool sameMain = all[i].x1 == all[j].x1 && all[i].y1 == all[j].y1;
            bool sameBall = all[i].x2 == all[j].x2 && all[i].y2 == all[j].y2;
            // Marking instead of erasing lets an already rejected pair still disqualify others. In
            // a chain where A shares its main point with B, and B its ball point with C, all three
            // go.
            if (sameMain || sameBall) marked[i] = marked[j] = 1;
        }
    std::vector<MatchedPair> kept;
    for (size_t i = 0; i < n; ++i)
        if (!marked[i]) kept.push_back(all[i]);
    return kept;
}

// Cuts the list to capacity by drawing without replacement; a list that already fits comes back in
// its own order. Each draw indexes only the first L entries and L shrinks with the list, so for
// non-negative random numbers the result is the first capacity pairs in shuffled order. A capacity
// of zero or less gives an empty list.
std::vector<MatchedPair> TakePairs(std::vector<MatchedPair> kept, int32_t capacity) {
    if (capacity >= static_cast<int32_t>(kept.size())) return kept;
    std::vector<MatchedPair> taken;
    for (int32_t L = capacity > 0 ? capacity : 0; L > 0; --L) {
        // Seeding from the remaining count makes the draw repeatable: a capacity of 3 uses the
        // seeds 30, 20 and 10 on each call, so equal matches give equal points.
        CalibRandom rng(static_cast<unsigned>(L * 10));
        int32_t m = rng.next() % L;
        taken.push_back(kept[m]);
        kept.erase(kept.begin() + m);
    }
    return taken;
}

// Decides how many of the taken pairs are reported to the caller. Fewer than 11 unique pairs are
// all handed on, 11 or more give 4, and the number taken caps both: right 8 with 8 taken gives 8,
// right 30 with 20 taken gives 4, right 10 with 6 taken gives 6.
int32_t HandedOnPairs(int32_t right, size_t taken) {
    int32_t n = right < 11 ? right : 4;
    return std::min<int32_t>(n, static_cast<int32_t>(taken));
}

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarth = 6357000;  // metres
// 2^-52, about 2.2e-16, the spacing of doubles at 1. inverseScale treats magnitudes up to this as
// zero.
const double kTinyScale = std::ldexp(1.0, -52);

// The cast is not checked at run time, so the handle's calibration pointer must be null or refer
// to a TwoCameraCalibration. A non-null result also proves that h is not null, which lets callers
// read h afterwards without another test.
TwoCameraCalibration* calibrationOf(zvivs_multicam_handle_t* h) {
    return h == nullptr ? nullptr : static_cast<TwoCameraCalibration*>(h->calibration);
}

// Returns null for a calibration of another kind too, so an operation written for one camera
// pairing refuses the other one's data with the same error as a missing calibration.
TwoCameraCalibration* calibrationOf(zvivs_multicam_handle_t* h, CalibrationKind kind) {
    TwoCameraCalibration* cal = calibrationOf(h);
    return cal != nullptr && cal->kind == kind ? cal : nullptr;
}

SingleBallLocator* locatorOf(zvivs_multicam_handle_t* h) {
    return h == nullptr ? nullptr : static_cast<SingleBallLocator*>(h->single_ball);
}

// Must hold before screens[0] is touched. The calibration itself has to be non-null here.
bool hasScreen(const TwoCameraCalibration* cal) {
    return cal->screens != nullptr && cal->count >= 1;
}

// The number is a plain argument that identifies the failed check in the log; it does not follow
// the position of the call in this source. The constant -1 result lets a caller log and return in
// one statement.
int32_t nullParam(int line) {
    CalibPrintf("line:%d.The memory of the param is NULL!\n", line);
    return -1;
}

ImagePoint pixelPoint(double u, double v) {
    ImagePoint p = {};
    p.u = u;
    p.v = v;
    return p;
}

double quadratic(double a, double b, double c, double z) {
    return a * z * z + b * z + c;
}

// A vanishing scale yields 0 rather than infinity, so a coordinate scaled about a centre collapses
// onto that centre and stays finite. A q of 2 gives 0.5, a q of 0 gives 0.
double inverseScale(double q) {
    return std::fabs(q) > kTinyScale ? 1 / q : 0;
}

// Without a screen the capacity is 0, which makes TakePairs return nothing and the collectors
// report zero points.
int32_t firstCapacity(const TwoCameraCalibration* cal) {
    return hasScreen(cal) ? cal->screens[0].capacity : 0;
}

// Matches one main/ball image pair and returns the points in model coordinates without storing
// them in a screen; the caller passes them on. got works in both directions: for view 0 it brings
// in the number of views per location, and on return it holds the number of usable points. The
// unnamed doubles are there because the slot's signature is shared with collectGunBall, which uses
// them.
int32_t collectMainSub(zvivs_multicam_handle_t* h, const uint8_t* mainImage,
                       const uint8_t* ballImage, int32_t viewIndex,
                       const zvivs_multicam_image_pair_t* pair, int32_t* x, int32_t* y, int32_t* u,
                       double, double, int32_t* v, int32_t* got) {
    TwoCameraCalibration* cal = calibrationOf(h, kSphereBall);
    if (cal == nullptr) return nullParam(954);
    if (mainImage == nullptr) return nullParam(955);
    if (ballImage == nullptr) return nullParam(956);
    if (got == nullptr || pair == nullptr) return -1;
    CalibPrintf("sphere_ball\n");
    CalibPrintf("got=%d\n", *got);
    CalibPrintf("viewindex=%d\n", viewIndex);
    // Has to be read before got is cleared. Only view 0 sets the value and later views reuse it,
    // so a series must start with view 0.
    if (viewIndex == 0) cal->locationsPerScreen = *got;
    *got = 0;
    // Also protects the integer division by this value that computes the shift below.
    if (cal->locationsPerScreen == 0) {
        CalibPrintf("Please initialize 【got】 to a non-zero value\n");
        return -2;
    }
    CalibPrintf("location_per_view=%d\n", cal->locationsPerScreen);
    if (x == nullptr || y == nullptr || u == nullptr || v == nullptr) return -1;
    if (pair->main_width <= 0 || pair->main_height <= 0 || pair->ball_width <= 0 ||
        pair->ball_height <= 0)
        return -2;
    std::vector<MatchedPair> matched;
    GrayImage a{mainImage, pair->main_width, pair->main_height},
        b{ballImage, pair->ball_width, pair->ball_height};
    // Only a result of 1 counts as a match. A failed match returns 2 here, which callers can tell
    // apart from the negative codes for bad arguments.
    if (MatchImagePair(a, b, matched, 2) != 1) {
        CalibPrintf("line:%d match failed\n", 1012);
        return 2;
    }
    std::vector<MatchedPair> kept = UniquePairs(matched);
    const int32_t right = static_cast<int32_t>(kept.size());
    // At least four unambiguous pairs are required, and the test runs on the count before the
    // capacity cut.
    if (right <= 3) {
        CalibPrintf("right point num are %d right_num<4\n", right);
        return -1;
    }
    std::vector<MatchedPair> taken = TakePairs(kept, firstCapacity(cal));
    // Each camera gets one factor, the ratio of model height to image height, and it serves both
    // axes. A model 1080 high matched on images 540 high gives 2.
    const double gm = static_cast<double>(cal->main.height) / pair->main_height;
    const double gb = static_cast<double>(cal->ball.height) / pair->ball_height;
    // The main images of one location lie side by side, one image width apart.
    const int32_t shift = (viewIndex / cal->locationsPerScreen) * pair->main_width;
    // Writes every taken pair although got may report fewer, so the four output arrays need room
    // for the capacity of the first screen, not just for the reported count.
    for (size_t k = 0; k < taken.size(); ++k) {
        // The shift is in image pixels like x1, so it is added before scaling. With 3 views per
        // location, view 7 lies in location 7 / 3 = 2; at a width of 640 the shift is 1280, and x1
        // = 10 with gm = 2 becomes 2580.
        float sum = static_cast<float>(shift) + taken[k].x1;
        x[k] = TruncToInt32(sum * gm);
        y[k] = TruncToInt32(taken[k].y1 * gm);
        u[k] = TruncToInt32(taken[k].x2 * gb);
        v[k] = TruncToInt32(taken[k].y2 * gb);
    }
    int32_t n = HandedOnPairs(right, taken.size());
    for (int32_t k = 0; k < n; ++k) CalibPrintf("%d %d %d %d %d:\n", x[k], y[k], u[k], v[k], n);
    *got = n;
    return 0;
}

// Unlike collectMainSub, this also stores the reported points in the calibration under viewIndex,
// together with alpha and beta, so no separate SetViewPoints call is needed. It sets no minimum
// number of pairs, and got keeps the caller's value when the call fails.
int32_t collectGunBall(zvivs_multicam_handle_t* h, const uint8_t* mainImage,
                       const uint8_t* ballImage, int32_t viewIndex,
                       const zvivs_multicam_image_pair_t* pair, int32_t* x, int32_t* y, int32_t* u,
                       double alpha, double beta, int32_t* v, int32_t* got) {
    TwoCameraCalibration* cal = calibrationOf(h, kGunBall);
    if (cal == nullptr) return nullParam(1202);
    if (mainImage == nullptr) return nullParam(1203);
    if (ballImage == nullptr) return nullParam(1204);
    if (got == nullptr || pair == nullptr) return -1;
    CalibPrintf("main_sub\n");
    CalibPrintf("got=%d\n", *got);
    CalibPrintf("viewindex=%d\n", viewIndex);
    // From here on inversePointTransfer ignores the main zoom model until fitMainZoomModel
    // succeeds again, so the zoom model has to be fitted after the last collection. The flag is
    // cleared even when a later check in this call fails.
    cal->mainZoom.valid = 0;
    if (x == nullptr || y == nullptr || u == nullptr || v == nullptr) {
        CalibPrintf("line:%d return. no memory.\n", 1224);
        return -1;
    }
    if (pair->main_width <= 0 || pair->main_height <= 0 || pair->ball_width <= 0 ||
        pair->ball_height <= 0)
        return -2;
    std::vector<MatchedPair> matched;
    GrayImage a{mainImage, pair->main_width, pair->main_height},
        b{ballImage, pair->ball_width, pair->ball_height};
    if (MatchImagePair(a, b, matched, 1) != 1) {
        CalibPrintf("line:%d return. no memory.\n", 1241);
        return -1;
    }
    std::vector<MatchedPair> kept = UniquePairs(matched);
    const int32_t right = static_cast<int32_t>(kept.size());
    std::vector<MatchedPair> taken = TakePairs(kept, firstCapacity(cal));
    const double g = static_cast<double>(cal->main.height) / pair->main_height;
    for (size_t k = 0; k < taken.size(); ++k) {
        x[k] = TruncToInt32(taken[k].x1 * g);
        y[k] = TruncToInt32(taken[k].y1 * g);
        u[k] = TruncToInt32(taken[k].x2 * g);
        v[k] = TruncToInt32(taken[k].y2 * g);
    }
    int32_t n = HandedOnPairs(right, taken.size());
    // Only the first n of the written points are stored, the same ones that got reports.
    ScreenSetPointsGunBall(cal, x, y, u, v, viewIndex, n, alpha, beta);
    *got = n;
    return 0;
}

// --- set points, compute, box location ----------------------------------------------------------

void printValues(const char* name, const int32_t* values, int32_t count) {
    CalibPrintf("input data %s: {", name);
    // A null array prints as an empty list, whatever the count.
    for (int32_t i = 0; values != nullptr && i < count; ++i) CalibPrintf(" %d,", values[i]);
    CalibPrintf("}\n");
}

// Logs the complete input before storing it, so the log can reproduce a calibration. A result of 0
// says only that the handle holds a calibration of the right kind.
int32_t setViewPointsGunBall(zvivs_multicam_handle_t* h, const int32_t* x, const int32_t* y,
                             const int32_t* u, const int32_t* v, int32_t viewIndex, int32_t num,
                             double alpha, double beta, double, double) {
    TwoCameraCalibration* cal = calibrationOf(h, kGunBall);
    if (cal == nullptr) return -1;
    CalibPrintf("input data: viewIndex: %d, alpha: %f, beta: %f, point number: %d\n", viewIndex,
                alpha, beta, num);
    printValues("x", x, num);
    printValues("y", y, num);
    printValues("u", u, num);
    printValues("v", v, num);
    ScreenSetPointsGunBall(cal, x, y, u, v, viewIndex, num, alpha, beta);
    return 0;
}

// Same contract as setViewPointsGunBall, for the other calibration kind and without the log.
int32_t setViewPointsMainSub(zvivs_multicam_handle_t* h, const int32_t* x, const int32_t* y,
                             const int32_t* u, const int32_t* v, int32_t viewIndex, int32_t num,
                             double alpha, double beta, double, double) {
    TwoCameraCalibration* cal = calibrationOf(h, kSphereBall);
    if (cal == nullptr) return -1;
    ScreenSetPoints(cal, x, y, u, v, viewIndex, num, alpha, beta);
    return 0;
}

void printParameters(const TwoCameraCalibration* cal) {
    const CameraModel& g = cal->main;
    const CameraModel& b = cal->ball;
    CalibPrintf("gun: %f,%f,%f,%f,%f\n", g.f, g.cx, g.cy, g.c[0], g.c[1]);
    CalibPrintf("ball: %f,%f,%f,%f,%f\n", b.f, b.cx, b.cy, b.c[0], b.c[1]);
}

// Runs the fit in place: the models and rotation in the calibration are its input as well as its
// output, and they are logged before and after. The 0 returned does not report how well the fit
// converged.
int32_t computeGunBall(zvivs_multicam_handle_t* h, int32_t iterations) {
    TwoCameraCalibration* cal = calibrationOf(h, kGunBall);
    if (cal == nullptr) return -1;
    CalibPrintf("\n parameters before computing=================\n");
    printParameters(cal);
    GunBallCalibrationCompute(cal, iterations, h->calib_flags);
    CalibPrintf("\n parameters after computing=================\n");
    printParameters(cal);
    CalibPrintf("rotation: %f,%f,%f,%f\n", cal->R.qx, cal->R.qy, cal->R.qz, cal->R.qw);
    // R.R is stored row by row as nine values, so row r starts at index 3 * r.
    for (int r = 0; r < 3; ++r)
        CalibPrintf("cal->R.R[%d][0] = %f, cal->R.R[%d][1] = %f, cal->R.R[%d][2] = %f\n", r,
                    cal->R.R[3 * r], r, cal->R.R[3 * r + 1], r, cal->R.R[3 * r + 2]);
    CalibPrintf("=================\n");
    return 0;
}

int32_t computeMainSub(zvivs_multicam_handle_t* h, int32_t iterations) {
    TwoCameraCalibration* cal = calibrationOf(h, kSphereBall);
    if (cal == nullptr) return -1;
    ZVIVS_MultiCam_Sphere_Ball_Calibration_Compute(cal, iterations, h->calib_flags);
    return 0;
}

int32_t boxToPtzGunBall(zvivs_multicam_handle_t* h, const int32_t x[2], const int32_t y[2],
                        double* pan, double* tilt, double* zoom, double fill) {
    TwoCameraCalibration* cal = calibrationOf(h, kGunBall);
    if (cal == nullptr) return -1;
    return GunBallBoxToPtz(cal, x, y, pan, tilt, zoom, fill);
}

// tilt is both input and output: the value passed in may be added to the computed one. That is why
// it is checked for null here and must be set by the caller before the call.
int32_t boxToPtzMainSub(zvivs_multicam_handle_t* h, const int32_t x[2], const int32_t y[2],
                        double* pan, double* tilt, double* zoom, double fill) {
    TwoCameraCalibration* cal = calibrationOf(h, kSphereBall);
    if (cal == nullptr || tilt == nullptr) return -1;
    // Saved first because SphereBallBoxToPtz writes its result through the same pointer.
    double given = *tilt;
    int32_t rc = SphereBallBoxToPtz(cal, x, y, pan, tilt, zoom, fill);
    if (rc != 0) return rc;
    auto* priv = static_cast<MultiCamPrivate*>(h->priv);
    // Stays 0 when there is no private block, which leaves the computed tilt as it is.
    int32_t addBack = 0;
    if (priv != nullptr && priv->algBlock != nullptr)
        std::memcpy(&addBack, priv->algBlock + kAddBackOffset, 4);
    // Only the exact value 1 adds the tilt back: given 0.1 and a computed 0.5, the caller receives
    // 0.6. Any other value keeps 0.5.
    if (addBack == 1) *tilt += given;
    return 0;
}

// --- ball locator ------------------------------------------------------------------------------

void prepareLocator(SingleBallLocator* loc, double fov, double pan, double tilt) {
    // Puts the current pose into the locator, where BallBoxToPtz finds it. The values persist
    // after the call, and pixelGroundDistance later reads the zoom left here.
    loc->roll = 0;
    loc->zoom = fov;
    loc->pan = pan;
    loc->tilt = tilt;
}

int32_t singleBallLocate(zvivs_multicam_handle_t* h, const int32_t u[2], const int32_t v[2],
                         double* pan, double* tilt, double* zoom, double fov, double curPan,
                         double curTilt, double fill) {
    SingleBallLocator* loc = locatorOf(h);
    if (loc == nullptr) {
        CalibPrintf("line[%d] failed\n", 1624);
        return -1;
    }
    if (u == nullptr || v == nullptr || pan == nullptr || tilt == nullptr || zoom == nullptr)
        return -1;
    // Pose and result both travel through loc, so the order is fixed: set the pose, run
    // BallBoxToPtz, copy the target fields. The next call on the same handle overwrites them.
    prepareLocator(loc, fov, curPan, curTilt);
    BallBoxToPtz(loc, u, v, fill);
    *pan = loc->targetPan;
    *tilt = loc->targetTilt;
    *zoom = loc->targetZoom;
    return 0;
}

// Angles between two pixels of one view, found by aiming at each in turn. The signs differ: pan is
// the first point minus the second, tilt the second minus the first.
int32_t pointPairAngles(zvivs_multicam_handle_t* h, const int32_t x[2], const int32_t y[2],
                        double* panDiff, double* tiltDiff, double fov, double pan, double tilt) {
    SingleBallLocator* loc = locatorOf(h);
    if (loc == nullptr || x == nullptr || y == nullptr || panDiff == nullptr || tiltDiff == nullptr)
        return -1;
    prepareLocator(loc, fov, pan, tilt);
    // Each point becomes a box whose two corners coincide, so the box operation aims at exactly
    // that pixel.
    const int32_t x0[2] = {x[0], x[0]}, y0[2] = {y[0], y[0]}, x1[2] = {x[1], x[1]},
                  y1[2] = {y[1], y[1]};
    BallBoxToPtz(loc, x0, y0, 1);
    // Copied out before the second call replaces the target fields.
    double pan0 = loc->targetPan, tilt0 = loc->targetTilt;
    BallBoxToPtz(loc, x1, y1, 1);
    // The pan difference is wrapped upwards by one turn unless the first pan is larger, so for
    // pans within one turn it lies above 0 and up to 2 pi. Pans of 0.1 and 6.2 give 0.1 + 6.283 -
    // 6.2 = 0.183.
    double pan1 = loc->targetPan, tilt1 = loc->targetTilt;
    *panDiff = (pan0 > pan1 ? pan0 : pan0 + 2 * kPi) - pan1;
    *tiltDiff = tilt1 - tilt0;
    return 0;
}

int32_t pixelGroundDistance(zvivs_multicam_handle_t* h, int32_t u, int32_t v, double* distance,
                            double pan, double tilt, double height) {
    SingleBallLocator* loc = locatorOf(h);
    if (loc == nullptr || distance == nullptr) return -1;
    // Pan and tilt come from the arguments but the zoom comes from the locator, so an earlier
    // locate call on the handle influences the result.
    Ray r = PixelToPtzRay(loc->width, loc->height, u, v, pan, tilt, ZoomToFov(loc, loc->zoom));
    // Below this tilt, in radians, both the distance and the return value are -1. Otherwise the
    // distance is tan(tilt) times height, so a tilt of pi/4 at height 5 gives 5.
    if (r.tilt < 0.01) {
        *distance = -1;
        return -1;
    }
    *distance = std::tan(r.tilt) * height;
    return 0;
}

// Carries every point of the batch's groups to the target view; points behind it go to the far
// side of their group's mean.
void transferBatch(SingleBallLocator* loc, zvivs_multicam_ptz_batch_t* b, bool print) {
    if (b->group_num <= 0 || b->point_num < 1) return;
    // The per-group arrays of the batch have a fixed size, so a larger group_num is cut to it and
    // the surplus groups are ignored.
    const int32_t groups = std::min(b->group_num, static_cast<int32_t>(ZVIVS_MULTICAM_MAX_GROUPS));
    const int32_t n = b->point_num;
    for (int32_t i = 0; i < groups; ++i) {
        // Groups are read through pointers to point_num values here, while privacyMask reads the
        // same entries as coordinate pairs. A batch must be filled in the form that the called
        // operation reads.
        const int32_t* xs = b->x[i].values;
        const int32_t* ys = b->y[i].values;
        int32_t* ox = b->out_x[i].values;
        int32_t* oy = b->out_y[i].values;
        int32_t* st = b->status[i];
        // A group lacking one of its arrays is skipped on its own; the remaining groups are still
        // processed.
        if (xs == nullptr || ys == nullptr || ox == nullptr || oy == nullptr || st == nullptr)
            continue;
        double sumX = 0, sumY = 0;
        for (int32_t j = 0; j < n; ++j) {
            // Working copies, because the transfer replaces u and v in place while the inputs are
            // needed again for the mean.
            double u = xs[j], v = ys[j];
            st[j] = BallPixelTransfer(loc, b->pan[i], b->target_pan, b->tilt[i], b->target_tilt,
                                      b->zoom[i], b->target_zoom, &u, &v);
            ox[j] = TruncToInt32(u);
            oy[j] = TruncToInt32(v);
            if (print) CalibPrintf("%d %d %d %d\n", xs[j], ys[j], ox[j], oy[j]);
            sumX += xs[j];
            sumY += ys[j];
        }
        // The mean covers all input points of the group, including those whose transfer failed, so
        // it is known only after the first pass. This is the reason for the second loop.
        double meanX = sumX / n, meanY = sumY / n;
        for (int32_t j = 0; j < n; ++j) {
            // Only status -1 is replaced by an extreme value; points with another status keep what
            // the transfer left in them.
            if (st[j] != -1) continue;
            // For inputs 100, 200 and 300 the mean is 200, so a failed point at 100 goes to
            // INT32_MIN and one at 200 or 300 to INT32_MAX. This keeps a polygon that is partly
            // out of view stretched towards the correct side.
            ox[j] = xs[j] < meanX ? INT32_MIN : INT32_MAX;
            oy[j] = ys[j] < meanY ? INT32_MIN : INT32_MAX;
        }
    }
}

// Returns 0 even when single points failed; the outcome of each point is in the batch's status
// arrays.
int32_t ballToPixelBatch(zvivs_multicam_handle_t* h, zvivs_multicam_ptz_batch_t* batch) {
    SingleBallLocator* loc = locatorOf(h);
    if (loc == nullptr || batch == nullptr) return -1;
    transferBatch(loc, batch, false);
    return 0;
}

// The same transfer as ballToPixelBatch, but with the locator in main_sensor instead of
// single_ball, and with every point logged.
int32_t gunPointTrans(zvivs_multicam_handle_t* h, zvivs_multicam_ptz_batch_t* batch) {
    auto* loc = h == nullptr ? nullptr : static_cast<SingleBallLocator*>(h->main_sensor);
    if (loc == nullptr || batch == nullptr) return -1;
    CalibPrintf("Gun_Point_Trans\n");
    transferBatch(loc, batch, true);
    return 0;
}

// Carries rectangles to the target view and returns the axis-parallel box around their four moved
// corners. For input, x[i] holds the whole first corner and y[i] the whole opposite one; out_x[i]
// and out_y[i] use the same layout for the low and high corner.
int32_t privacyMask(zvivs_multicam_handle_t* h, zvivs_multicam_ptz_batch_t* b) {
    SingleBallLocator* loc = locatorOf(h);
    if (loc == nullptr || b == nullptr) return -1;
    if (b->group_num <= 0) return 0;
    const int32_t boxes = std::min(b->group_num, static_cast<int32_t>(ZVIVS_MULTICAM_MAX_GROUPS));
    for (int32_t i = 0; i < boxes; ++i) {
        const int32_t x0 = b->x[i].pair[0], y0 = b->x[i].pair[1], x1 = b->y[i].pair[0],
                      y1 = b->y[i].pair[1];
        // The order matters: corners 0 and 1 lie on the x0 side, 2 and 3 on the x1 side, and the
        // failure test below relies on these indices.
        const double corners[4][2] = {{double(x0), double(y0)},
                                      {double(x0), double(y1)},
                                      {double(x1), double(y1)},
                                      {double(x1), double(y0)}};
        // The start values act as limits too: the minima never exceed 10000 and the maxima never
        // drop below -10000.
        double minX = 10000, minY = 10000, maxX = -10000, maxY = -10000;
        bool failed[4];
        for (int c = 0; c < 4; ++c) {
            double u = corners[c][0], v = corners[c][1];
            failed[c] = BallPixelTransfer(loc, b->pan[i], b->target_pan, b->tilt[i], b->target_tilt,
                                          b->zoom[i], b->target_zoom, &u, &v) != 0;
            minX = std::min(minX, u), minY = std::min(minY, v);
            maxX = std::max(maxX, u), maxY = std::max(maxY, v);
        }
        int32_t out[4] = {TruncToInt32(minX), TruncToInt32(minY), TruncToInt32(maxX),
                          TruncToInt32(maxY)};
        // A failure on one side opens the box in that direction: if only corner 0 fails, the low
        // corner becomes INT32_MIN in both coordinates and the high corner keeps its computed
        // place. Failures on both sides leave nothing to anchor the box, so all four values become
        // -1.
        bool lowSide = failed[0] || failed[1], highSide = failed[2] || failed[3];
        if (lowSide && highSide) {
            out[0] = out[1] = out[2] = out[3] = -1;
        } else if (lowSide) {
            out[0] = out[1] = INT32_MIN;
        } else if (highSide) {
            out[2] = out[3] = INT32_MAX;
        }
        b->out_x[i].pair[0] = out[0];
        b->out_x[i].pair[1] = out[1];
        b->out_y[i].pair[0] = out[2];
        b->out_y[i].pair[1] = out[3];
    }
    return 0;
}

// --- camera models and conversions -------------------------------------------------------------

int32_t setSphereMainCamera(zvivs_multicam_handle_t* h, int32_t width, int32_t height, double r) {
    // Replaces the whole main model, including parameters fitted earlier, so it belongs before the
    // points are collected and the calibration is computed. Both calibration kinds are accepted.
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr) return -1;
    CalibPrintf("cast for sphere camera: width: %d, height: %d, R: %f\n", width, height, r);
    cal->main = CreateSphereCamera(width, height, r);
    return 0;
}

int32_t setFisheyeMainCamera(zvivs_multicam_handle_t* h, int32_t width, int32_t height,
                             double factor) {
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr) return -1;
    cal->main = CreateFisheyeCamera(width, height, factor);
    return 0;
}

// Mode 1 pairs a point camera at the scene position with a panoramic ball model, mode 2 pairs the
// point camera with a perspective ball model, and other modes use panoramic models for both. Both
// models are replaced whole, so earlier fit results in them are lost.
int32_t setCameraModels(zvivs_multicam_handle_t* h, const zvivs_multicam_scene_t* s) {
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr || s == nullptr) return -1;
    if (s->mode == 1 || s->mode == 2)
        cal->main = CreatePointCamera(s->longitude, s->latitude, s->height);
    else
        cal->main = CreatePanoramaCamera(10000);
    cal->ball = s->mode == 2 ? CreatePerspectiveCamera(s->ball_width, s->ball_height, s->ball_focal)
                             : CreatePanoramaCamera(s->radius);
    return 0;
}

Ray geographicRay(const zvivs_multicam_scene_t* s, double longitude, double latitude) {
    double east = (longitude - s->longitude) * kPi * kEarth / 180;
    double north = (latitude - s->latitude) * kPi * kEarth / 180;
    return GetUnitRay(MakeRay(east, s->height, north));
}

// Projects a base direction into the ball camera; false when it has no projection or the ray
// does not image.
bool ballPixel(TwoCameraCalibration* cal, const Ray& base, const zvivs_multicam_scene_t* s,
               int32_t* u, int32_t* v) {
    if (cal->ball.rayToPixel == nullptr) return false;
    // cal->R turns base directions into the ball camera's frame; groundOfRay uses its transpose
    // for the way back. The offsets du and dv subtracted below are those that setGeoViewPoints
    // adds: with du = 10 a given u of 500 is stored as 510, and a projection of 510 is returned as
    // 500.
    Ray r = RotationApply(cal->R, base);
    ImagePoint p = cal->ball.rayToPixel(&cal->ball, &r);
    *u = TruncToInt32(p.u - s->du);
    *v = TruncToInt32(p.v - s->dv);
    return true;
}

// Fills screen 0 from geographic positions and their ball pixels, replacing the pairs stored
// there. There is no main image here, so the main point is made by projecting the direction
// through the panoramic model.
int32_t setGeoViewPoints(zvivs_multicam_handle_t* h, const double* lon, const double* lat,
                         const int32_t* u, const int32_t* v, int32_t count,
                         const zvivs_multicam_scene_t* s) {
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr || s == nullptr || !hasScreen(cal) || lon == nullptr || lat == nullptr ||
        u == nullptr || v == nullptr)
        return -1;
    Screen& screen = cal->screens[0];
    // Positions beyond the screen's capacity are dropped without an error. A negative count
    // becomes 0, which empties the screen through storedPairs.
    int32_t n = std::max(0, std::min(count, screen.capacity));
    for (int32_t i = 0; i < n; ++i) {
        Ray r = geographicRay(s, lon[i], lat[i]);
        ImagePoint m = PanoramaRayToPixel(&cal->main, &r);
        screen.mainPoints[i] = m;
        // The copy carries the remaining fields of the main point over to the ball point; only u
        // and v are replaced.
        ImagePoint b = m;
        b.u = u[i] + s->du;
        b.v = v[i] + s->dv;
        screen.ballPoints[i] = b;
    }
    screen.storedPairs = n;
    return 0;
}

int32_t geoToPixel(zvivs_multicam_handle_t* h, int32_t* u, int32_t* v,
                   const zvivs_multicam_scene_t* s, double lon, double lat) {
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr || s == nullptr || u == nullptr || v == nullptr) return -1;
    return ballPixel(cal, geographicRay(s, lon, lat), s, u, v) ? 0 : -1;
}

int32_t setViewPixelPoints(zvivs_multicam_handle_t* h, const double* X, const double* Y,
                           const double* Z, const int32_t* u, const int32_t* v, int32_t count,
                           const zvivs_multicam_scene_t* s) {
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr || s == nullptr) return -1;
    // -19 marks a scene whose mode has no point camera, separate from the -1 for missing
    // arguments.
    if (s->mode != 1 && s->mode != 2) return -19;
    if (!hasScreen(cal) || X == nullptr || Y == nullptr || Z == nullptr || u == nullptr ||
        v == nullptr)
        return -1;
    Screen& screen = cal->screens[0];
    int32_t n = std::max(0, std::min(count, screen.capacity));
    for (int32_t i = 0; i < n; ++i) {
        // World coordinates travel in ex, ey and ez while the pixel fields stay 0. The ball point
        // copied from it below keeps them next to its own pixel.
        ImagePoint m = {};
        m.ex = X[i], m.ey = Y[i], m.ez = Z[i];
        screen.mainPoints[i] = m;
        ImagePoint b = m;
        // Only mode 1 shifts the ball pixels by du and dv; mode 2 stores them as given.
        b.u = u[i] + (s->mode == 1 ? s->du : 0);
        b.v = v[i] + (s->mode == 1 ? s->dv : 0);
        screen.ballPoints[i] = b;
    }
    screen.storedPairs = n;
    return 0;
}

// Puts the world point into the same fields that setViewPixelPoints fills and lets the main model
// turn it into a ray, so the main model must be one that reads ex, ey and ez.
int32_t worldToPixel(zvivs_multicam_handle_t* h, int32_t* u, int32_t* v,
                     const zvivs_multicam_scene_t* s, double X, double Y, double Z) {
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr || s == nullptr || u == nullptr || v == nullptr ||
        cal->main.pixelToRay == nullptr)
        return -1;
    ImagePoint p = {};
    p.ex = X, p.ey = Y, p.ez = Z;
    return ballPixel(cal, cal->main.pixelToRay(&cal->main, &p), s, u, v) ? 0 : -1;
}

// The ground point of a ball ray: the main-camera frame ray through R^T, met with the plane of
// the given height. -1 (outputs untouched) for a ray parallel to the plane.
int32_t groundOfRay(TwoCameraCalibration* cal, const Ray& ballRay, double* first, double* second,
                    double planeHeight) {
    Rotation t;
    // The inverse of a rotation is its transpose, so this turns ball-frame rays back into the main
    // frame.
    RotationTranspose(cal->R.R, &t);
    Ray r = GetUnitRay(RotationApply(t, ballRay));
    // Both cases would make the division below meaningless, and returning here leaves the outputs
    // unwritten.
    if (r.degenerate || std::fabs(r.z) < 1e-12) return -1;
    // The main model's f, cx and cy serve here as the x, y and z of the ray's origin. With cy =
    // 10, plane height 0 and r.z = -0.5, k is 20, so r.x = 0.6 lands 12 beyond main.f.
    double k = (planeHeight - cal->main.cy) / r.z;
    *first = r.x * k + cal->main.f;
    *second = r.y * k + cal->main.cx;
    return 0;
}

int32_t pixelToGround(zvivs_multicam_handle_t* h, int32_t u, int32_t v, int32_t, double* first,
                      double* second, double planeHeight) {
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr || first == nullptr || second == nullptr || cal->ball.pixelToRay == nullptr)
        return -1;
    ImagePoint p = pixelPoint(u, v);
    return groundOfRay(cal, cal->ball.pixelToRay(&cal->ball, &p), first, second, planeHeight);
}

// Differs from pixelToGround in two ways: the scene's du and dv are added to the pixel first, and
// the ray comes from the panoramic model whatever model the ball camera has.
int32_t pixelToGroundOffset(zvivs_multicam_handle_t* h, double* first, double* second, int32_t u,
                            int32_t v, const zvivs_multicam_scene_t* s, double planeHeight) {
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr || s == nullptr || first == nullptr || second == nullptr) return -1;
    ImagePoint p = pixelPoint(u + s->du, v + s->dv);
    return groundOfRay(cal, PanoramaPixelToRay(&cal->ball, &p), first, second, planeHeight);
}

// Needs no state, so the handle is ignored and may be null; it is a parameter only to match the
// slot.
int32_t homographyEstimate(zvivs_multicam_handle_t*, const double* x, const double* y,
                           const double* xp, const double* yp, int32_t count, double H[9]) {
    return HomographyEstimate(x, y, xp, yp, count, H);
}

int32_t homographyApply(zvivs_multicam_handle_t*, const double H[9], double* u, double* v, double x,
                        double y) {
    return HomographyApply(H, u, v, x, y);
}

// --- zoom models -------------------------------------------------------------------------------

// Gauss-Newton fit of x2 = k (x1 - c) + c; stops at the first iteration that raises the cost.
void fitScale(const std::vector<double>& x1, const std::vector<double>& x2, double* k, double* c,
              const char* label) {
    double lastCost = 0;
    for (int it = 0; it < 100; ++it) {
        Eigen::Matrix2d N = Eigen::Matrix2d::Zero();
        Eigen::Vector2d g = Eigen::Vector2d::Zero();
        double cost = 0;
        for (size_t j = 0; j < x1.size(); ++j) {
            double r = x2[j] - (*k * (x1[j] - *c) + *c);
            cost += r * r;
            // Derivatives of the residual r by k and by c. The second one vanishes at k = 1, where
            // the centre has no effect on the model, so the start value of k must differ from 1.
            Eigen::Vector2d J(*c - x1[j], *k - 1);
            N += J * J.transpose();
            // Accumulates minus J times r, so solving N * delta = g gives the step to add to k and
            // c.
            g -= J * r;
        }
        Eigen::Vector2d delta = N.ldlt().solve(g);
        // The cost belongs to the parameters as they entered this iteration, so a rise means that
        // the previous step was worse. The loop stops there and keeps that step. The first
        // iteration has no earlier cost to compare with.
        if (it > 0 && lastCost < cost) {
            CalibPrintf("cost: %g, last cost: %g\n", cost, lastCost);
            break;
        }
        CalibPrintf("total cost: %g\n", cost);
        *k += delta(0);
        *c += delta(1);
        lastCost = cost;
    }
    CalibPrintf("%s%g, %g, \n", label, *k, *c);
}

// Estimates how much the image grows or shrinks about a fixed centre from the first picture to the
// second, with x and y fitted independently. The step it returns is the kind of sample that
// fitZoomModel accumulates.
int32_t estimateZoomStep(zvivs_multicam_handle_t* h, const uint8_t* first, const uint8_t* second,
                         int32_t width, int32_t height, zvivs_multicam_zoom_step_t* out) {
    if (h == nullptr) return nullParam(312);
    if (first == nullptr) return nullParam(313);
    if (second == nullptr) return nullParam(314);
    if (width < 1) {
        CalibPrintf("line:%d.The param is equal to zero!\n", 315);
        return -2;
    }
    if (height < 1) {
        CalibPrintf("line:%d.The param is equal to zero!\n", 316);
        return -2;
    }
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr || out == nullptr) return -1;
    // The zooming camera, whose model size the coordinates are scaled to, is the ball for a
    // sphere-ball calibration and the main camera otherwise.
    const CameraModel& model = cal->kind == kSphereBall ? cal->ball : cal->main;
    const double W = model.width, H = model.height;
    std::vector<MatchedPair> pairs;
    if (MatchImagePair(GrayImage{first, width, height}, GrayImage{second, width, height}, pairs,
                       1) != 1 ||
        pairs.empty()) {
        CalibPrintf("match failed!\n");
        return -1;
    }
    // At most the first 200 matches are used, which also bounds the cost of erasing from the
    // vector in the loop below.
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(pairs.size()), 200);
    std::vector<MatchedPair> remaining(pairs.begin(), pairs.begin() + count);
    std::vector<double> x1, x2, y1, y2;
    for (int32_t k = 0; k < count; ++k) {
        int32_t left = count - k;
        // The seed depends only on the number left, so the order is the same on every run. All
        // count pairs are used in the end; the order affects only the rounding of the sums.
        CalibRandom rng(static_cast<unsigned>(left * 10));
        int32_t m = rng.next() % left;
        const MatchedPair p = remaining[m];
        remaining.erase(remaining.begin() + m);
        x1.push_back(p.x1 * W / width);
        y1.push_back(p.y1 * H / height);
        x2.push_back(p.x2 * W / width);
        y2.push_back(p.y2 * H / height);
    }
    CalibPrintf("got=%d\n", count);
    double kx = 0.6, u0 = width * 0.5, ky = 0.6, v0 = height * 0.5;
    fitScale(x1, x2, &kx, &u0, "estimated kx_u0 = ");
    fitScale(y1, y2, &ky, &v0, "estimated ky_v0 = ");
    *out = zvivs_multicam_zoom_step_t{kx, ky, u0, v0};
    return 0;
}

// Cumulative image scales against zoom, fitted by quadratics; false (model untouched) when the
// samples give no finite fit.
bool fitZoomModel(const zvivs_multicam_zoom_step_t* samples, const double* zoom, int32_t count,
                  int32_t coefficients, ZoomModel* model) {
    if (samples == nullptr || zoom == nullptr || count < 1) return false;
    std::vector<double> rx(count), ry(count);
    // The first zoom is the reference with scale 1, and samples[i - 1] is the step from zoom[i -
    // 1] to zoom[i]. Steps with kx 0.5 and 0.8 give the scales 1, 2 and 2.5.
    rx[0] = ry[0] = 1;
    for (int32_t i = 1; i < count; ++i) {
        rx[i] = rx[i - 1] / samples[i - 1].kx;
        ry[i] = ry[i - 1] / samples[i - 1].ky;
        // A step scale of 0 makes the quotient infinite; the test stops it before it reaches the
        // fit.
        if (!std::isfinite(rx[i]) || !std::isfinite(ry[i])) return false;
    }
    // Lowest power first, with room for three coefficients. Starting from zero means that a fit
    // with two coefficients leaves the quadratic term at 0 and the model linear.
    double cx[3] = {}, cy[3] = {};
    if (PolynomialFit(zoom, rx.data(), count, coefficients, cx) != 0 ||
        PolynomialFit(zoom, ry.data(), count, coefficients, cy) != 0)
        return false;
    // Written only after both fits succeeded, so a failure never leaves a half-updated model.
    model->cx = cx[0], model->bx = cx[1], model->ax = cx[2];
    model->cy = cy[0], model->by = cy[1], model->ay = cy[2];
    // The centre is taken from the first step alone, so samples must have at least one entry even
    // when count is 1.
    model->u0 = samples[0].u0;
    model->v0 = samples[0].v0;
    return true;
}

int32_t fitBallZoomModel(zvivs_multicam_handle_t* h, const zvivs_multicam_zoom_step_t* samples,
                         const double* zoom, int32_t count, int32_t coefficients) {
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr || !fitZoomModel(samples, zoom, count, coefficients, &cal->ballZoom))
        return -1;
    cal->ballZoom.valid = 1;
    CalibPrintf("cal->u0_ball= %gcal->v0_ball= %g\n", cal->ballZoom.u0, cal->ballZoom.v0);
    CalibPrintf("cal->ax_ball= %gcal->bx_ball= %g\n", cal->ballZoom.ax, cal->ballZoom.bx);
    return 0;
}

int32_t fitMainZoomModel(zvivs_multicam_handle_t* h, const zvivs_multicam_zoom_step_t* samples,
                         const double* zoom, int32_t count, int32_t coefficients) {
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr || !fitZoomModel(samples, zoom, count, coefficients, &cal->mainZoom))
        return -1;
    // For other kinds the model is filled but not marked valid. scaleBoxMainZoom does not look at
    // the flag and uses the coefficients either way.
    if (cal->kind == kGunBall) cal->mainZoom.valid = 1;
    return 0;
}

void scaleBox(const ZoomModel& m, int32_t x[2], int32_t y[2], double zoom) {
    double sx = inverseScale(quadratic(m.ax, m.bx, m.cx, zoom));
    double sy = inverseScale(quadratic(m.ay, m.by, m.cy, zoom));
    for (int k = 0; k < 2; ++k) {
        x[k] = TruncToInt32((x[k] - m.u0) * sx + m.u0);
        y[k] = TruncToInt32((y[k] - m.v0) * sy + m.v0);
    }
}

int32_t scaleBoxBallZoom(zvivs_multicam_handle_t* h, int32_t x[2], int32_t y[2], double zoom) {
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr || x == nullptr || y == nullptr) return -1;
    scaleBox(cal->ballZoom, x, y, zoom);
    return 0;
}

int32_t scaleBoxMainZoom(zvivs_multicam_handle_t* h, int32_t x[2], int32_t y[2], double zoom) {
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr || x == nullptr || y == nullptr) return -1;
    scaleBox(cal->mainZoom, x, y, zoom);
    return 0;
}

// The ball pose as seen from the base: tilt applied after pan.
Ray intoBall(const Ray& base, double pan, double tilt) {
    // The negative angles undo the camera's pose: the pan about y first, then the tilt about x.
    // Swapping the two would give a different direction unless one of them is zero.
    return RotationApply(RotationAboutX(-tilt), RotationApply(RotationAboutY(-pan), base));
}

// Requires r.z to be non-zero for a finite pixel. If the result is NaN, the tolerance test in
// inversePointTransfer fails and the search does not take it for a hit.
void pinhole(const CameraModel& ball, const Ray& r, double* U, double* V) {
    *U = ball.f * r.x / r.z + ball.cx;
    *V = ball.f * r.y / r.z + ball.cy;
}

// Finds the main pixel that the ball camera sees at (t->u, t->v) in the given pose. The chain is
// not inverted; a trial pixel is projected forward and moved until it lands within 2 pixels of the
// target. When the limit is reached first, the last position is returned, also with 0.
int32_t inversePointTransfer(zvivs_multicam_handle_t* h, const zvivs_multicam_transfer_t* t,
                             int32_t* outX, int32_t* outY) {
    if (t == nullptr) return nullParam(650);
    TwoCameraCalibration* cal = calibrationOf(h);
    if (cal == nullptr || outX == nullptr || outY == nullptr) return -1;
    RotationUpdateMatrix(&cal->R);
    const double targetU = t->u, targetV = t->v;
    const bool gunBall = cal->kind == kGunBall;
    // The gun-ball search starts at the target's own coordinates, the other at the middle of the
    // main image.
    double x = gunBall ? t->u : cal->main.width / 2, y = gunBall ? t->v : cal->main.height / 2;
    if (!gunBall && cal->main.pixelToRay == nullptr) return -1;
    // Halving steps cover up to 2047 pixels per axis in 11 passes; after that the search moves one
    // pixel per pass. The other kind uses single pixels throughout, hence its larger limit.
    static const int kSteps[11] = {1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1};
    const int limit = gunBall ? 1000 : 8000;
    for (int it = 1; it <= limit; ++it) {
        Ray ray;
        if (gunBall) {
            const CameraModel& m = cal->main;
            double px = x, py = y;
            // Undoes the main camera's zoom first, because centre, focal length and distortion
            // describe the image at the reference zoom. The caller's x and y stay in zoomed
            // coordinates.
            if (cal->mainZoom.valid) {
                const ZoomModel& z = cal->mainZoom;
                px = (px - z.u0) * inverseScale(quadratic(z.ax, z.bx, z.cx, t->zoom)) + z.u0;
                py = (py - z.v0) * inverseScale(quadratic(z.ay, z.by, z.cy, t->zoom)) + z.v0;
            }
            double dx = px - m.cx, dy = py - m.cy;
            double r = std::sqrt(dx * dx + dy * dy);
            // Radial correction growing with the distance from the centre: with f = 1000, c[0] =
            // 0.1, c[1] = 0 and r = 500, k is 1.05. A non-finite value, as a zero f would give,
            // falls back to no correction.
            double k = 1 + (m.c[0] / m.f) * r + (m.c[1] / (m.f * m.f)) * r * r;
            if (!std::isfinite(k)) k = 1;
            ray = GetUnitRay(MakeRay(dx * k, dy * k, m.f));
            // Turns the ray about the x axis by t->roll; x is unchanged.
            double cr = std::cos(t->roll), sr = std::sin(t->roll);
            ray = MakeRay(ray.x, cr * ray.y + sr * ray.z, cr * ray.z - sr * ray.y);
        } else {
            ImagePoint p = pixelPoint(x, y);
            ray = cal->main.pixelToRay(&cal->main, &p);
        }
        // The forward chain in order: main ray, calibrated rotation into the ball's base frame,
        // the current pan and tilt, then the pinhole projection.
        Ray b = intoBall(RotationApply(cal->R, ray), t->pan, t->tilt);
        double U, V;
        pinhole(cal->ball, b, &U, &V);
        if (std::fabs(U - targetU) < 2 && std::fabs(V - targetV) < 2) {
            if (gunBall) CalibPrintf("iter = %d\n", it);
            break;
        }
        int step = gunBall && it <= 11 ? kSteps[it - 1] : 1;
        // Each axis moves by the sign of its own error, which relies on U growing with x and V
        // with y around the solution. An axis that matches exactly stays put.
        if (targetU > U) x += step;
        if (targetU < U) x -= step;
        if (targetV > V) y += step;
        if (targetV < V) y -= step;
    }
    *outX = TruncToInt32(x);
    *outY = TruncToInt32(y);
    return 0;
}

// These slots are installed for every handle type, including operations that need a locator or a
// calibration the handle may not have. Those check for their object and return -1 without it.
void installCommon(zvivs_multicam_handle_t* h) {
    h->SetGeoViewPoints = setGeoViewPoints;
    h->GeoToPixel = geoToPixel;
    h->PointPairAngles = pointPairAngles;
    h->PixelGroundDistance = pixelGroundDistance;
    h->SetViewPixelPoints = setViewPixelPoints;
    h->WorldToPixel = worldToPixel;
    h->PixelToGroundOffset = pixelToGroundOffset;
    h->PixelToGround = pixelToGround;
    h->HomographyEstimate = homographyEstimate;
    h->HomographyApply = homographyApply;
    h->EstimateZoomStep = estimateZoomStep;
    h->FitMainZoomModel = fitMainZoomModel;
    h->ScaleBoxMainZoom = scaleBoxMainZoom;
}

void installTwoCamera(zvivs_multicam_handle_t* h) {
    installCommon(h);
    h->SetSphereMainCamera = setSphereMainCamera;
    h->SetCameraModels = setCameraModels;
    h->SetFisheyeMainCamera = setFisheyeMainCamera;
    h->InversePointTransfer = inversePointTransfer;
    h->FitBallZoomModel = fitBallZoomModel;
    h->ScaleBoxBallZoom = scaleBoxBallZoom;
}

}  // namespace

// The installed functions accept only a kGunBall calibration, so the handle's calibration must be
// of that kind or they return -1.
void InstallGunBallSlots(zvivs_multicam_handle_t* h) {
    installTwoCamera(h);
    h->SetViewPoints = setViewPointsGunBall;
    h->CollectViewPoints = collectGunBall;
    h->ComputeCalibration = computeGunBall;
    h->BoxToPtz = boxToPtzGunBall;
}

// The counterpart for kSphereBall calibrations; mixing these slots with a gun-ball calibration
// makes them return -1.
void InstallMainSubSlots(zvivs_multicam_handle_t* h) {
    installTwoCamera(h);
    h->SetViewPoints = setViewPointsMainSub;
    h->CollectViewPoints = collectMainSub;
    h->ComputeCalibration = computeMainSub;
    h->BoxToPtz = boxToPtzMainSub;
}

// Variant 2 also gets the gun-ball collector, which works only if the handle holds a kGunBall
// calibration besides its locator. For other variants the CollectViewPoints slot is left
// untouched.
void InstallSingleBallSlots(zvivs_multicam_handle_t* h, int32_t variant) {
    installCommon(h);
    h->single_ball_locate = singleBallLocate;
    h->privacy_mask = privacyMask;
    h->BallToPixelBatch = ballToPixelBatch;
    if (variant == 2) h->CollectViewPoints = collectGunBall;
}

// Sets a single slot and leaves the others alone, so it can be combined with the installers above.
// The operation needs the locator in h->main_sensor.
void InstallMainSensorSlot(zvivs_multicam_handle_t* h) {
    h->Gun_Point_Trans = gunPointTrans;
}

}  // namespace Calib
