/*
 * Converts between image points and rays for five camera models and computes the derivatives of
 * the rays with respect to the camera parameters. A Create function fills a CameraModel with its
 * parameters and the functions of its model, which are then called through the pointers.
 * pixelToRay leaves intermediate values in the ImagePoint, and the perspective, fisheye and sphere
 * Jacobians read them back and finish in chainJacobian. P and J are written into the camera
 * itself, so threads computing Jacobians need a CameraModel each. The rotation functions keep
 * quaternion and matrix in step only where they write both.
 */
#include "app/calibration/CameraGeometry.h"

#include <cmath>
#include <cstring>

#include "app/calibration/CalibSupport.h"

namespace Calib {

namespace {

constexpr double kPi = 3.14159265358979323846;

double clampUnit(double v) {
    return v > 1 ? 1 : (v < -1 ? -1 : v);
}

// a*b + c*d with one rounding less.
double fma2(double a, double b, double c, double d) {
    return std::fma(a, b, c * d);
}

double squaredLength(double x, double y, double z) {
    return std::fma(z, z, std::fma(y, y, x * x));
}

// All-zero bytes mean no distortion and null function pointers until a Create function sets them.
CameraModel zeroCamera() {
    CameraModel c;
    std::memset(&c, 0, sizeof c);
    return c;
}

// Image point -> undistorted offsets of the three polynomial models. Coefficients that are zero
// add nothing, also when the focal length is not set yet.
void Undistort(const CameraModel* cam, ImagePoint* p) {
    p->du = p->u - cam->cx;
    p->dv = p->v - cam->cy;
    p->r = std::sqrt(fma2(p->du, p->du, p->dv, p->dv));
    // s = 1 + c1 (r/f) + ... + c7 (r/f)^7. With f = 100, c1 = 0.1 and offsets (30, 40), r is 50, s
    // is 1.05 and (ex, ey) is (31.5, 42).
    double s = 1;
    for (int k = 0; k < 7; ++k)
        if (cam->c[k] != 0) s = std::fma(cam->c[k], std::pow(p->r / cam->f, k + 1), s);
    p->s = s;
    p->sr = s * p->r;
    p->ex = p->du * s;
    p->ey = p->dv * s;
}

// Ideal offsets (gx, gy) -> pixel, with the distortion polynomial.
ImagePoint Distort(const CameraModel* cam, double gx, double gy) {
    ImagePoint p;
    std::memset(&p, 0, sizeof p);
    double rho = std::sqrt(fma2(gx, gx, gy, gy));
    p.sr = rho;
    double t = rho / cam->f;
    // The sum starts at t, and d1 multiplies t^2. With f = 100, d1 = 0.1 and ideal offsets (30,
    // 40), t = 0.5, poly = 0.525, rd = 52.5 and the pixel offset is (31.5, 42). With f = 0, rd is
    // not finite and the result is the principal point.
    double poly = t;
    for (int k = 0; k < 6; ++k)
        if (cam->d[k] != 0) poly = std::fma(cam->d[k], std::pow(t, k + 2), poly);
    double rd = cam->f * poly;
    p.r = rd;
    // On the optical axis the offsets vanish: the pixel is the principal point.
    if (rho > 0 && std::isfinite(rd)) {
        p.du = gx * rd / rho;
        p.dv = gy * rd / rho;
        // Same meaning as in Undistort: the factor from the pixel's radius to the ideal radius.
        p.s = rd != 0 ? rho / rd : 1;
    } else {
        p.s = 1;
    }
    p.u = cam->cx + p.du;
    p.v = cam->cy + p.dv;
    return p;
}

ImagePoint notImaged() {
    ImagePoint p;
    std::memset(&p, 0, sizeof p);
    p.u = p.v = -1;
    return p;
}

// d(ex, ey) / d(c1..c7, du, dv) of the polynomial models.
void UndistortPartials(CameraModel* cam, const ImagePoint* p) {
    std::memset(cam->P, 0, sizeof cam->P);
    double sPrime = 0;
    for (int k = 1; k <= 7; ++k) {
        double q = std::pow(p->r / cam->f, k);
        // With f = 0 the power is infinite or NaN; zero keeps it out of the columns.
        if (!std::isfinite(q)) q = 0;
        // s is linear in every coefficient, so the column of ck is the offset times (r/f)^k.
        cam->P[0][k - 1] = p->du * q;
        cam->P[1][k - 1] = p->dv * q;
        // sPrime collects ds/dr, the sum of k ck r^(k-1) / f^k.
        if (cam->c[k - 1] != 0)
            sPrime =
                std::fma(k * cam->c[k - 1], std::pow(p->r, k - 1) / std::pow(cam->f, k), sPrime);
    }
    // At the principal point the radial terms vanish with the radius.
    double byR = p->r > 0 ? sPrime / p->r : 0;
    // s depends on du through r, and dr/d(du) = du / r, which gives s + s' du^2 / r here and the
    // same cross term s' du dv / r in both rows.
    cam->P[0][9] = p->s + byR * p->du * p->du;
    cam->P[0][10] = byR * p->du * p->dv;
    cam->P[1][9] = cam->P[0][10];
    cam->P[1][10] = p->s + byR * p->dv * p->dv;
}

// J from d(ray)/d(ex), d(ray)/d(ey) and the focal column, through P.
void chainJacobian(CameraModel* cam, const ImagePoint* p, const double a[3], const double b[3],
                   const double colF[3]) {
    // P belongs to one point, so it is refilled before use. The point must carry the values of
    // Undistort; one made by Distort has ex = ey = 0.
    UndistortPartials(cam, p);
    std::memset(cam->J, 0, sizeof cam->J);
    for (int i = 0; i < 3; ++i) {
        // colF is the derivative by f with ex and ey held fixed, so it does not go through P.
        cam->J[i][0] = colF[i];
        // du = u - cx, so shifting the principal point shifts the offset the other way; hence the
        // minus sign here and for cy.
        cam->J[i][1] = -fma2(a[i], cam->P[0][9], b[i], cam->P[1][9]);
        cam->J[i][2] = -fma2(a[i], cam->P[0][10], b[i], cam->P[1][10]);
        for (int k = 0; k < 7; ++k) cam->J[i][3 + k] = fma2(a[i], cam->P[0][k], b[i], cam->P[1][k]);
    }
}

// The derivative of a normalised vector n = V / |V| is (I - n n^T) / |V| times that of V.
void normalisedDerivative(const double n[3], double len, const double dV[3], double out[3]) {
    // Subtracting n times dot removes the part of dV along n, which changes only the length. n
    // must be V / len for the same V, with len not zero.
    double dot = std::fma(n[2], dV[2], fma2(n[0], dV[0], n[1], dV[1]));
    for (int i = 0; i < 3; ++i) out[i] = (dV[i] - n[i] * dot) / len;
}

// --- perspective --------------------------------------------------------------------------------

Ray perspectivePixelToRay(CameraModel* cam, ImagePoint* p) {
    Undistort(cam, p);
    return GetUnitRay(MakeRay(p->ex, p->ey, cam->f));
}

ImagePoint perspectiveRayToPixel(CameraModel* cam, Ray* ray) {
    // Drops directions behind the camera or nearly in its image plane, before the division by z. z
    // is compared as passed, not per unit length.
    if (ray->z < 0.001) return notImaged();
    return Distort(cam, cam->f * ray->x / ray->z, cam->f * ray->y / ray->z);
}

void perspectiveJacobian(CameraModel* cam, const ImagePoint* p) {
    double X = p->ex, Y = p->ey, Z = cam->f;
    double L2 = squaredLength(X, Y, Z), L = std::sqrt(L2), L3 = L2 * L;
    // Written as a negation so that NaN also ends with a zero J.
    if (!(L3 > 0)) {
        std::memset(cam->J, 0, sizeof cam->J);
        return;
    }
    // The ray is V / |V| with V = (ex, ey, f); a, b and colF are its derivatives by the three
    // components of V.
    const double a[3] = {fma2(Y, Y, Z, Z) / L3, -X * Y / L3, -X * Z / L3};
    const double b[3] = {-X * Y / L3, fma2(X, X, Z, Z) / L3, -Y * Z / L3};
    const double colF[3] = {-X * Z / L3, -Y * Z / L3, fma2(X, X, Y, Y) / L3};
    chainJacobian(cam, p, a, b, colF);
}

// --- fisheye (equidistant) ----------------------------------------------------------------------

Ray fisheyePixelToRay(CameraModel* cam, ImagePoint* p) {
    Undistort(cam, p);
    // The undistorted radius is proportional to the angle from the axis: rho = 100 with f = 200
    // gives 0.5 rad.
    double rho = p->s * p->r, theta = rho / cam->f;
    // The principal point looks along the optical axis.
    if (rho == 0) return GetUnitRay(MakeRay(0, 0, 1));
    double st = std::sin(theta);
    return GetUnitRay(MakeRay(p->ex * st, p->ey * st, rho * std::cos(theta)));
}

ImagePoint fisheyeRayToPixel(CameraModel* cam, Ray* ray) {
    // Measuring a copy leaves the length and degenerate fields of the caller's ray alone.
    Ray copy = *ray;
    RayMeasure(&copy);
    double q = std::sqrt(fma2(copy.x, copy.x, copy.y, copy.y));
    // Avoids dividing by a vanishing q. As this test comes first, a zero ray also gives the
    // principal point, and the degenerate test below only sees short rays with q of at least 1e-7.
    if (q < 1e-7) {
        ImagePoint p;
        std::memset(&p, 0, sizeof p);
        p.u = cam->cx;
        p.v = cam->cy;
        return p;
    }
    if (copy.degenerate) return notImaged();
    // theta runs up to pi, so unlike the perspective model this one also images rays that point
    // sideways or backwards off the axis.
    double theta = std::acos(clampUnit(copy.z / copy.length));
    return Distort(cam, cam->f * theta * copy.x / q, cam->f * theta * copy.y / q);
}

void fisheyeJacobian(CameraModel* cam, const ImagePoint* p) {
    double ex = p->ex, ey = p->ey, f = cam->f;
    double rho = std::sqrt(fma2(ex, ex, ey, ey));
    double a[3], b[3], colF[3] = {0, 0, 0};
    if (rho < 1e-12 || f == 0) {
        // Near the axis the model is the pinhole one.
        a[0] = 1 / f, a[1] = 0, a[2] = 0;
        b[0] = 0, b[1] = 1 / f, b[2] = 0;
        // 1 / f is infinite for f = 0; the derivatives then become zero.
        if (!std::isfinite(a[0])) a[0] = b[1] = 0;
    } else {
        double th = rho / f, st = std::sin(th), ct = std::cos(th);
        // V = (ex sin th, ey sin th, rho cos th) has length rho, so rho is the length to pass to
        // normalisedDerivative.
        const double n[3] = {ex * st / rho, ey * st / rho, ct};
        const double dVx[3] = {st + ex * ex * ct / (rho * f), ex * ey * ct / (rho * f),
                               ex * ct / rho - ex * st / f};
        const double dVy[3] = {ex * ey * ct / (rho * f), st + ey * ey * ct / (rho * f),
                               ey * ct / rho - ey * st / f};
        // k is d(th)/d(f), from th = rho / f.
        const double k = -rho / (f * f);
        const double dVf[3] = {k * ex * ct, k * ey * ct, -k * rho * st};
        normalisedDerivative(n, rho, dVx, a);
        normalisedDerivative(n, rho, dVy, b);
        normalisedDerivative(n, rho, dVf, colF);
    }
    chainJacobian(cam, p, a, b, colF);
}

// --- sphere -------------------------------------------------------------------------------------

void panTiltDerivatives(double pan, double tilt, double dPan[3], double dTilt[3]) {
    // Differentiates the direction formula of RayFromAngles, so the two must change together.
    double sp = std::sin(pan), cp = std::cos(pan), st = std::sin(tilt), ct = std::cos(tilt);
    dPan[0] = st * sp, dPan[1] = 0, dPan[2] = cp * st;
    dTilt[0] = -ct * cp, dTilt[1] = -st, dTilt[2] = sp * ct;
}

Ray spherePixelToRay(CameraModel* cam, ImagePoint* p) {
    Undistort(cam, p);
    double R = cam->f;
    // The principal point gives pan = tilt = pi/2, which is +z. Going right raises pan and going
    // down lowers tilt, by one radian per R pixels.
    return GetUnitRay(RayFromAngles(p->ex / R + kPi / 2, kPi / 2 - p->ey / R));
}

ImagePoint sphereRayToPixel(CameraModel* cam, Ray* ray) {
    // This also stores pan and tilt in the caller's ray.
    RaySetAngle(ray);
    ImagePoint p;
    std::memset(&p, 0, sizeof p);
    p.u = (ray->pan - kPi / 2) * cam->f + cam->cx;
    p.v = (kPi / 2 - ray->tilt) * cam->f + cam->cy;
    return p;
}

void sphereJacobian(CameraModel* cam, const ImagePoint* p) {
    double R = cam->f;
    double dPan[3], dTilt[3];
    panTiltDerivatives(p->ex / R + kPi / 2, kPi / 2 - p->ey / R, dPan, dTilt);
    double a[3], b[3], colF[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = dPan[i] / R;
        b[i] = -dTilt[i] / R;
        // pan contains ex / R and tilt contains -ey / R, so their derivatives by R are -ex / R^2
        // and +ey / R^2.
        colF[i] = fma2(dPan[i], -p->ex / (R * R), dTilt[i], p->ey / (R * R));
    }
    chainJacobian(cam, p, a, b, colF);
}

// --- panorama -----------------------------------------------------------------------------------

void panoramaJacobian(CameraModel* cam, const ImagePoint* p) {
    std::memset(cam->J, 0, sizeof cam->J);
    double R = cam->f;
    double dPan[3], dTilt[3];
    // These are the angles of PanoramaPixelToRay. Only the radius column is filled, because that
    // mapping uses no principal point and no coefficients.
    panTiltDerivatives(p->u / R, kPi - p->v / R, dPan, dTilt);
    for (int i = 0; i < 3; ++i)
        cam->J[i][0] = fma2(dPan[i], -p->u / (R * R), dTilt[i], p->v / (R * R));
}

// --- point --------------------------------------------------------------------------------------

Ray pointPixelToRay(CameraModel* cam, ImagePoint* p) {
    // ex, ey and ez are inputs here and must be set before the call; the ray runs from the camera
    // position to that point.
    return GetUnitRay(MakeRay(p->ex - cam->f, p->ey - cam->cx, p->ez - cam->cy));
}

void pointJacobian(CameraModel* cam, const ImagePoint* p) {
    std::memset(cam->J, 0, sizeof cam->J);
    double d[3] = {p->ex - cam->f, p->ey - cam->cx, p->ez - cam->cy};
    double len = std::sqrt(squaredLength(d[0], d[1], d[2]));
    // Same limit as GetUnitRay; a shorter or NaN distance leaves J zero.
    if (!(len >= 1e-6)) return;
    double n[3] = {d[0] / len, d[1] / len, d[2] / len};
    // The direction is point minus position, hence the minus sign in the derivative by position.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) cam->J[i][j] = -((i == j ? 1.0 : 0.0) - n[i] * n[j]) / len;
}

}  // namespace

Ray MakeRay(double x, double y, double z) {
    Ray r;
    std::memset(&r, 0, sizeof r);
    r.x = x;
    r.y = y;
    r.z = z;
    return r;
}

Ray GetUnitRay(const Ray& in) {
    Ray r = MakeRay(0, 0, 0);
    double L = std::sqrt(squaredLength(in.x, in.y, in.z));
    // The negated comparison catches NaN too. The returned direction is then zero, and degenerate
    // tells it apart from a real one.
    if (!(L >= 1e-6)) {
        CalibDiagnostic("get unit ray: 0 ray length");
        r.length = L;
        r.degenerate = 1;
        return r;
    }
    r.x = in.x / L;
    r.y = in.y / L;
    r.z = in.z / L;
    // (3, 0, 4) becomes (0.6, 0, 0.8). The angles of the input are not carried over.
    r.length = 1;
    return r;
}

void RaySetAngle(Ray* ray) {
    double L = std::sqrt(squaredLength(ray->x, ray->y, ray->z));
    if (!(L >= 1e-6)) {
        CalibDiagnostic("get unit ray: 0 ray length");
        CalibDiagnostic("ray set angle:too ivs_sint32_t ray");
        ray->pan = ray->tilt = 0;
        return;
    }
    // Rounding can push the ratio slightly past 1, where acos would return NaN; the clamp prevents
    // that.
    ray->tilt = std::acos(clampUnit(ray->y / L));
    double st = std::sin(ray->tilt);
    // Close to the y axis pan has no meaning and the division below would fail, so it is fixed at
    // 0.
    if (st > -1e-7 && st < 1e-7) {
        ray->pan = 0;
        return;
    }
    ray->pan = std::acos(clampUnit(-(ray->x / L) / st));
    // acos only covers 0 to pi, the half with z >= 0. For (0, 0, -1) it gives pi/2, which becomes
    // 3 pi/2.
    if (ray->z < 0) ray->pan = 2 * kPi - ray->pan;
}

// Inverse of RaySetAngle, but the pan and tilt fields of the result stay 0.
Ray RayFromAngles(double pan, double tilt) {
    Ray r =
        MakeRay(-std::sin(tilt) * std::cos(pan), std::cos(tilt), std::sin(pan) * std::sin(tilt));
    r.length = 1;
    return r;
}

void RayMeasure(Ray* ray) {
    ray->length = std::sqrt(squaredLength(ray->x, ray->y, ray->z));
    ray->degenerate = ray->length < 1e-6 ? 1 : 0;
}

void RotationUpdateMatrix(Rotation* r) {
    double x = r->qx, y = r->qy, z = r->qz, w = r->qw;
    double n = std::sqrt(std::fma(w, w, squaredLength(x, y, z)));
    // Only the local copies are normalised; the stored quaternion keeps its length. A zero
    // quaternion skips the division and yields the identity matrix.
    if (n > 0) x /= n, y /= n, z /= n, w /= n;
    double* R = r->R;
    R[0] = 1 - 2 * fma2(y, y, z, z);
    R[1] = 2 * (x * y - z * w);
    R[2] = 2 * (x * z + y * w);
    R[3] = 2 * (x * y + z * w);
    R[4] = 1 - 2 * fma2(x, x, z, z);
    R[5] = 2 * (y * z - x * w);
    R[6] = 2 * (x * z - y * w);
    R[7] = 2 * (y * z + x * w);
    R[8] = 1 - 2 * fma2(x, x, y, y);
}

Rotation RotationCompose(const Rotation& a, const Rotation& b) {
    Rotation r;
    // Only R is computed. The quaternion stays zero, so calling RotationUpdateMatrix on the result
    // would replace the product with the identity.
    std::memset(&r, 0, sizeof r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s = std::fma(a.R[3 * i + k], b.R[3 * k + j], s);
            r.R[3 * i + j] = s;
        }
    return r;
}

Ray RotationApply(const Rotation& r, const Ray& ray) {
    const double* R = r.R;
    return MakeRay(std::fma(R[2], ray.z, fma2(R[0], ray.x, R[1], ray.y)),
                   std::fma(R[5], ray.z, fma2(R[3], ray.x, R[4], ray.y)),
                   std::fma(R[8], ray.z, fma2(R[6], ray.x, R[7], ray.y)));
}

// d[3 * j + i] is the derivative of component i of R v by quaternion component j, in the order x,
// y, z, w. The entries of R are differentiated as plain polynomials, so the quaternion is taken to
// have unit length.
void RotationDerivative(Rotation* r, const Ray& v) {
    double x = r->qx, y = r->qy, z = r->qz, w = r->qw;
    double vx = v.x, vy = v.y, vz = v.z;
    double* d = r->dRv;
    d[0] = 2 * y * vy + 2 * z * vz;
    d[1] = 2 * y * vx - 4 * x * vy - 2 * w * vz;
    d[2] = 2 * z * vx + 2 * w * vy - 4 * x * vz;
    d[3] = -4 * y * vx + 2 * x * vy + 2 * w * vz;
    d[4] = 2 * x * vx + 2 * z * vz;
    d[5] = -2 * w * vx + 2 * z * vy - 4 * y * vz;
    d[6] = -4 * z * vx - 2 * w * vy + 2 * x * vz;
    d[7] = 2 * w * vx - 4 * z * vy + 2 * y * vz;
    d[8] = 2 * x * vx + 2 * y * vy;
    d[9] = -2 * z * vy + 2 * y * vz;
    d[10] = 2 * z * vx - 2 * x * vz;
    d[11] = -2 * y * vx + 2 * x * vy;
}

void RotationTranspose(const double source[9], Rotation* r) {
    // The temporary allows source to be r->R itself. The quaternion of r is not changed.
    double t[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[3 * j + i] = source[3 * i + j];
    std::memcpy(r->R, t, sizeof t);
}

void QuaternionFromMatrix(const Rotation& r, double out[4]) {
    const double* R = r.R;
    double w = 1, x = 0, y = 0, z = 0;
    double trace = R[0] + R[4] + R[8];
    // A positive trace makes w greater than 0.5, so the divisions by 4 w are well conditioned.
    if (trace > 0) {
        double S = std::sqrt(trace + 1);
        w = S / 2;
        x = (R[7] - R[5]) / (4 * w);
        y = (R[2] - R[6]) / (4 * w);
        z = (R[3] - R[1]) / (4 * w);
    } else {
        // Otherwise w may be zero, so the largest diagonal entry picks the component to divide by.
        // A half turn about z has the diagonal (-1, -1, 1): S = 2, z = 1 and w = 0. On a tie the
        // later block overwrites all four values.
        double d = std::max(R[0], std::max(R[4], R[8]));
        if (R[0] == d) {
            double S = std::sqrt(1 + R[0] - R[4] - R[8]);
            x = S / 2;
            w = (R[7] - R[5]) / (4 * x);
            y = (R[1] + R[3]) / (4 * x);
            z = (R[2] + R[6]) / (4 * x);
        }
        if (R[4] == d) {
            double S = std::sqrt(1 + R[4] - R[0] - R[8]);
            y = S / 2;
            w = (R[2] - R[6]) / (4 * y);
            x = (R[1] + R[3]) / (4 * y);
            z = (R[5] + R[7]) / (4 * y);
        }
        if (R[8] == d) {
            double S = std::sqrt(1 + R[8] - R[0] - R[4]);
            z = S / 2;
            w = (R[3] - R[1]) / (4 * z);
            x = (R[2] + R[6]) / (4 * z);
            y = (R[5] + R[7]) / (4 * z);
        }
    }
    out[0] = w;
    out[1] = x;
    out[2] = y;
    out[3] = z;
}

Rotation RotationIdentity() {
    Rotation r;
    std::memset(&r, 0, sizeof r);
    r.qw = 1;
    r.R[0] = r.R[4] = r.R[8] = 1;
    return r;
}

// Positive a turns +y towards -z: pi/2 takes (0, 1, 0) to (0, 0, -1). The minus sign in qx makes
// RotationUpdateMatrix reproduce this matrix, as R[5] = -2 x w = sin a.
Rotation RotationAboutX(double a) {
    Rotation r = RotationIdentity();
    r.qx = -std::sin(a / 2);
    r.qw = std::cos(a / 2);
    double c = std::cos(a), s = std::sin(a);
    r.R[4] = c, r.R[5] = s, r.R[7] = -s, r.R[8] = c;
    return r;
}

// Positive a turns +x towards +z, again with quaternion and matrix in agreement.
Rotation RotationAboutY(double a) {
    Rotation r = RotationIdentity();
    r.qy = -std::sin(a / 2);
    r.qw = std::cos(a / 2);
    double c = std::cos(a), s = std::sin(a);
    r.R[0] = c, r.R[2] = -s, r.R[6] = s, r.R[8] = c;
    return r;
}

// Positive a turns +x towards -y.
Rotation RotationAboutZ(double a) {
    Rotation r = RotationIdentity();
    r.qz = -std::sin(a / 2);
    r.qw = std::cos(a / 2);
    double c = std::cos(a), s = std::sin(a);
    r.R[0] = c, r.R[1] = s, r.R[3] = -s, r.R[4] = c;
    return r;
}

Ray PanoramaPixelToRay(CameraModel* cam, ImagePoint* p) {
    p->du = p->ex = p->u;
    p->dv = p->ey = p->v;
    double R = cam->f;
    return GetUnitRay(RayFromAngles(p->u / R, kPi - p->v / R));
}

ImagePoint PanoramaRayToPixel(CameraModel* cam, Ray* ray) {
    RaySetAngle(ray);
    ImagePoint p;
    std::memset(&p, 0, sizeof p);
    p.u = ray->pan * cam->f;
    p.v = (kPi - ray->tilt) * cam->f;
    return p;
}

bool IsPerspectiveCamera(const CameraModel& camera) {
    // The model is recognised by its function pointer, so replacing pixelToRay changes the answer.
    return camera.pixelToRay == perspectivePixelToRay;
}

CameraModel CreatePerspectiveCamera(int32_t width, int32_t height, double f) {
    CameraModel c = zeroCamera();
    c.f = f;
    // Integer division: a width of 641 puts cx at 320.
    c.cx = width / 2;
    c.cy = height / 2;
    c.width = width;
    c.height = height;
    c.pixelToRay = perspectivePixelToRay;
    c.rayToPixel = perspectiveRayToPixel;
    c.jacobian = perspectiveJacobian;
    return c;
}

CameraModel CreateFisheyeCamera(int32_t width, int32_t height, double f) {
    CameraModel c = CreatePerspectiveCamera(width, height, f);
    c.pixelToRay = fisheyePixelToRay;
    c.rayToPixel = fisheyeRayToPixel;
    c.jacobian = fisheyeJacobian;
    return c;
}

CameraModel CreateSphereCamera(int32_t width, int32_t height, double R) {
    // Small values are only reported; the camera is still built.
    if (R < 10) CalibDiagnostic("create sphere camera: R<10");
    if (width < 10 || height < 10) CalibDiagnostic("create sphere camera: width or height<10");
    CameraModel c = CreatePerspectiveCamera(width, height, R);
    c.pixelToRay = spherePixelToRay;
    c.rayToPixel = sphereRayToPixel;
    c.jacobian = sphereJacobian;
    return c;
}

CameraModel CreatePanoramaCamera(double R) {
    CameraModel c = zeroCamera();
    // Unlike the sphere camera, a small or NaN radius returns an all-zero record whose function
    // pointers are null.
    if (!(R >= 10)) {
        CalibDiagnostic("create sphere camera: R<10");
        return c;
    }
    // a is a quarter of the circumference in whole pixels. R = 100 gives 314 / 2 = 157, hence 628
    // x 314 pixels with the centre at (314, 157).
    int32_t a = TruncToInt32(R * kPi) / 2;
    c.f = R;
    c.width = TruncToInt32(4.0 * a);
    c.height = TruncToInt32(2.0 * a);
    c.cx = 2.0 * a;
    c.cy = a;
    c.pixelToRay = PanoramaPixelToRay;
    c.rayToPixel = PanoramaRayToPixel;
    c.jacobian = panoramaJacobian;
    return c;
}

CameraModel CreatePointCamera(double a, double b, double c) {
    CameraModel m = zeroCamera();
    m.f = a;
    m.cx = b;
    m.cy = c;
    m.width = TruncToInt32(2 * a);
    m.height = TruncToInt32(2 * b);
    // rayToPixel stays null for this model, so check it before calling through it.
    m.pixelToRay = pointPixelToRay;
    m.jacobian = pointJacobian;
    return m;
}

}  // namespace Calib
