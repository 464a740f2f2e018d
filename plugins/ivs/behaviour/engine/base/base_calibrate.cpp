#include "plugins/ivs/behaviour/engine/base/base_calibrate.h"

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <limits>

#include "plugins/ivs/behaviour/engine/base/base_status.h"

namespace {

constexpr double kPi = 3.141592653589793;
double deg(double rad) {
    return rad * 180.0 / kPi;
}

struct Model {
    double H, f, theta;
    int32_t cx, cy;
    double alpha(double y) const { return std::atan((y - cy) / f); }
    double phi(double y) const { return theta - alpha(y); }
};

Model modelOf(const base_calibrate_camera_t& c) {
    return Model{c.camera_height, c.camera_focus, c.camera_pitch, c.cali_image_size.width / 2,
                 c.cali_image_size.height / 2};
}

double ratioOf(balg_image_size_t frame) {
    return frame.height != 0 ? static_cast<double>(frame.width) / static_cast<double>(frame.height)
                             : 1.0;
}

// Residuals and Jacobian of the height model at p = (H, f, theta). The first column is taken
// with respect to log f, which is how the step applies it (f * e^delta).
struct Fit {
    const zvivs_calirect_monocular_algorithm_info_t& info;
    int32_t n;
    int32_t cy;

    void eval(double H, double f, double theta, Eigen::VectorXd& r, Eigen::MatrixXd* J) const {
        for (int32_t k = 0; k < n; ++k) {
            const zvivs_rect_t& rc = info.rects[k];
            const double y[2] = {static_cast<double>(rc.ul.y), static_cast<double>(rc.lr.y)};
            double t[2], s[2], dt[2];
            for (int i = 0; i < 2; ++i) {
                const double d = y[i] - cy;
                const double ph = theta - std::atan(d / f);
                const double c = std::cos(ph);
                t[i] = std::tan(ph);
                s[i] = 1.0 / (c * c);
                dt[i] = s[i] * d / (f * f * (1.0 + (d / f) * (d / f)));
            }
            r[k] = H * (t[0] - t[1]) / t[0] - info.obj_height;
            if (J != nullptr) {
                const double t12 = t[0] * t[0];
                (*J)(k, 0) = f * H * (t[1] * dt[0] - t[0] * dt[1]) / t12;
                (*J)(k, 1) = H * (t[1] * s[0] - t[0] * s[1]) / t12;
                (*J)(k, 2) = (t[0] - t[1]) / t[0];
            }
        }
    }
};

// Why the fit's end point is not a calibration, or null when it is one. The best set found is
// the answer, also when the iteration limit ended the search, unless it is wrong: it must
// describe a camera over the ground (finite, positive height and focal length, every reference
// foot seen on the ground in front of the camera, 0 < phi < pi/2, where the height model holds),
// and, unless the residuals vanished, lie at a stationary point (the cosine between the residual
// vector and every Jacobian column is small, MINPACK's gradient test). A search still descending
// when the limit stops it (the set then depends on the limit: a focal length that grows without
// bound towards the horizon) or one whose step vanished away from a minimum gives no camera.
const char* verdict(const Fit& fit, double H, double f, double theta, bool residualsVanished,
                    bool stepVanished) {
    if (!std::isfinite(H) || !std::isfinite(f) || !std::isfinite(theta))
        return "the parameters are not finite";
    if (!(H > 0.0) || !(f > 0.0)) return "height and focal length must be positive";
    for (int32_t k = 0; k < fit.n; ++k) {
        const double phi = theta - std::atan((fit.info.rects[k].lr.y - fit.cy) / f);
        if (!(phi > 0.0 && phi < kPi / 2)) return "a reference foot is not on the ground in view";
    }
    if (residualsVanished) return nullptr;
    Eigen::VectorXd r(fit.n);
    Eigen::MatrixXd J(fit.n, 3);
    fit.eval(H, f, theta, r, &J);
    const double rn = r.norm();
    if (!std::isfinite(rn)) return "the residuals are not finite";
    for (int i = 0; i < 3 && rn > 0.0; ++i) {
        const double cn = J.col(i).norm();
        if (cn > 0.0 && std::abs(J.col(i).dot(r)) / (cn * rn) > 1e-4)
            return stepVanished ? "the search stalled away from a minimum"
                                : "the iteration limit was reached away from a minimum";
    }
    return nullptr;
}

void printLine(char marker, int32_t k, char state, double dx, double fi, double F, double mu,
               double f, double th, double H) {
    std::printf("%c%4d\t%c\t%.3e\t%.3e\t%.3e\t%.3e\t[%.2f, %.2f, %.2f]\n", marker, k, state, dx, fi,
                F, mu, f, deg(th), H);
}

}  // namespace

int32_t base_calibrate_image_to_ground(const base_calibrate_camera_t* camera,
                                       balg_image_size_t frame, double x, double y, double* lateral,
                                       double* depth) {
    if (camera == nullptr || lateral == nullptr || depth == nullptr) return BALG_TBA_EFAIL;
    const Model m = modelOf(*camera);
    const double a = m.alpha(y), ph = m.phi(y);
    *depth = m.H * std::tan(ph);
    *lateral = ratioOf(frame) * (x - m.cx) * (m.H / std::cos(ph)) / (m.f / std::cos(a));
    return 0;
}

int32_t base_calibrate_get_obj_size(const base_calibrate_camera_t* camera, zvivs_rect_t rect,
                                    balg_image_size_t frame, double* width, double* height) {
    if (camera == nullptr || width == nullptr || height == nullptr) return BALG_TBA_EFAIL;
    const Model m = modelOf(*camera);
    const double y1 = rect.ul.y, y2 = rect.lr.y;
    const double t1 = std::tan(m.phi(y1)), t2 = std::tan(m.phi(y2));
    double h = m.H * (t1 - t2) / t1;
    double w = (rect.lr.x - rect.ul.x) * ratioOf(frame) * (m.H / std::cos(m.phi(y2))) /
               (m.f / std::cos(m.alpha(y2)));
    *height = std::isnan(h) ? 0.0 : h;
    *width = std::isnan(w) ? 0.0 : w;
    return 0;
}

int32_t base_calibrate_get_distance(const base_calibrate_camera_t* camera, zvivs_point_t p1,
                                    zvivs_point_t p2, balg_image_size_t frame, double* distance) {
    if (camera == nullptr || distance == nullptr) return BALG_TBA_EFAIL;
    double x1, d1, x2, d2;
    base_calibrate_image_to_ground(camera, frame, p1.x, p1.y, &x1, &d1);
    base_calibrate_image_to_ground(camera, frame, p2.x, p2.y, &x2, &d2);
    *distance = std::sqrt((x2 - x1) * (x2 - x1) + (d2 - d1) * (d2 - d1));
    return 0;
}

int32_t base_calibrate_create(base_calibrate_camera_t* camera,
                              const zvivs_calirect_monocular_algorithm_info_t* info,
                              int32_t max_iter) {
    const char* fn = "base_calibrate_create";
    if (camera == nullptr || info == nullptr) {
        std::printf("[ERROR] %s: null input parameters\n", fn);
        return BALG_TBA_EFAIL;
    }
    if (info->rect_num < 1) {
        std::printf("[ERROR] %s: invalid rect count: %d\n", fn, info->rect_num);
        return BALG_TBA_EFAIL;
    }
    if (info->rects == nullptr) {
        std::printf("[ERROR] %s: rect array is null\n", fn);
        return BALG_TBA_EFAIL;
    }
    const int32_t n = info->rect_num;
    std::printf("[INFO] %s: starting calibration with parameters:\n", fn);
    std::printf("  - Image: %dx%d\n", info->image_width, info->image_height);
    std::printf("  - Camera: height=%.2fcm, focus=%.2f, pitch=%.2fdeg\n", info->camera_height,
                info->camera_focus, deg(info->camera_pitch));
    std::printf("  - Object height: %.2f\n", info->obj_height);
    std::printf("  - Rect count: %d\n", n);
    for (int32_t i = 0; i < n; ++i)
        std::printf("    [%d] UL(%d, %d) LR(%d, %d)\n", i, info->rects[i].ul.x, info->rects[i].ul.y,
                    info->rects[i].lr.x, info->rects[i].lr.y);
    if (max_iter < 0) max_iter = 200;
    std::printf("\n[LM Optimization] max_iter=%d, eps_dx=%.1e, eps_f=%.1e\n", max_iter, 1e-7, 1e-7);
    const char* rule =
        "====================================================================================";
    std::printf(
        "%s\nIter\tState\tdx_inf\t\tf_inf\t\tMin f_value\tu\t\tParams(fy,pitch,height)\n%s\n", rule,
        rule);

    const Fit fit{*info, n, info->image_height / 2};
    double H = info->camera_height, f = info->camera_focus, th = info->camera_pitch;
    double mu = 1.0, nu = 2.0;
    Eigen::VectorXd r(n), rt(n);
    Eigen::MatrixXd J(n, 3);
    fit.eval(H, f, th, r, &J);
    double F = r.squaredNorm();
    std::printf("[INIT] f_value=%.6e\n", F);

    // The three parameters live on scales far apart (centimetres, log pixels, radians), so the
    // damping is Marquardt's: mu times the diagonal of J^T J, which makes the step independent of
    // the units. With mu times the identity the search runs off to a camera looking at the
    // horizon with a focal length of millions of pixels, or out of iterations, on people that
    // the reference fits. The gain ratio's predicted decrease is 1/2 d^T (mu D d + g).
    int32_t k = 0;
    const char* failure = nullptr;
    if (max_iter > 0) {
        Eigen::Matrix3d A;
        Eigen::Vector3d g, D;
        bool rejected = false;
        enum { kLimit, kStep, kResidual } stop = kLimit;
        for (;;) {
            if (!rejected) {
                A = J.transpose() * J;
                g = -(J.transpose() * r);
                D = A.diagonal().cwiseMax(1e-12 * A.diagonal().maxCoeff()).cwiseMax(1e-300);
            }
            Eigen::Matrix3d M = A;
            M.diagonal() += mu * D;
            const Eigen::Vector3d d = M.partialPivLu().solve(g);
            const double f2 = f * std::exp(d[0]), th2 = th + d[1], H2 = H + d[2];
            fit.eval(H2, f2, th2, rt, nullptr);
            double F2 = rt.squaredNorm();
            if (!std::isfinite(F2)) F2 = std::numeric_limits<double>::infinity();
            r = rt;
            const double L = 0.5 * d.dot(mu * D.cwiseProduct(d) + g);
            const double rho = (F - F2) / (L + 1e-9);
            if (rho > 0) {
                const double q = 2 * rho - 1;
                const double factor = 1 - q * q * q;
                mu *= factor > 1.0 / 3.0 ? factor : 1.0 / 3.0;
                nu = 2;
            } else {
                mu *= nu;
                nu *= 2;
            }
            char state = 'F';
            if (F2 < F) {
                H = H2;
                f = f2;
                th = th2;
                F = F2;
                state = 'C';
                rejected = false;
                fit.eval(H, f, th, r, &J);
            } else {
                rejected = true;
            }
            ++k;
            const double dx = d.cwiseAbs().maxCoeff();
            const double fi = r.cwiseAbs().maxCoeff();
            if (fi < 1e-7)
                stop = kResidual;
            else if (dx < 1e-7)
                stop = kStep;
            if (k >= max_iter || stop != kLimit) {
                printLine('*', k, state, dx, fi, F, mu, f, th, H);
                break;
            }
            if (k == 1 || k % 10 == 0) printLine(' ', k, state, dx, fi, F, mu, f, th, H);
        }
        failure = verdict(fit, H, f, th, stop == kResidual, stop == kStep);
    }
    if (failure != nullptr) {
        // The previous camera stays in use: a fit that did not converge describes no camera.
        std::printf("[ERROR] %s: calibration failed after %d iterations: %s\n", fn, k, failure);
        std::printf("  Initial: fy=%.6f, pitch=%.6f°, height=%.6f\n", info->camera_focus,
                    deg(info->camera_pitch), info->camera_height);
        std::printf("  Reached: fy=%.6f, pitch=%.6f°, height=%.6f\n", f, deg(th), H);
        return BALG_TBA_EFAIL;
    }
    camera->camera_height = H;
    camera->camera_focus = f;
    camera->camera_pitch = th;
    camera->cali_image_size.width = info->image_width;
    camera->cali_image_size.height = info->image_height;
    std::printf("\n[RESULT] Calibration completed in %d iterations\n", k);
    std::printf("  Initial: fy=%.6f, pitch=%.6f°, height=%.6f\n", info->camera_focus,
                deg(info->camera_pitch), info->camera_height);
    std::printf("  Refined: fy=%.6f, pitch=%.6f°, height=%.6f\n", f, deg(th), H);
    return 0;
}
