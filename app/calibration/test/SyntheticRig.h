// A synthetic gun-ball rig: a perspective main camera and a ball camera of known focal lengths,
// the rotation R between them, and the pixel pairs both see with the ball at a given pose.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "app/calibration/CameraGeometry.h"

namespace calibtest {

struct Rig {
    Calib::Rotation R;  // main-camera rays -> ball base
    double mainFocal, ballFocal;
};

inline Rig trueRig() {
    using namespace Calib;
    return Rig{RotationCompose(RotationCompose(RotationAboutY(0.15), RotationAboutX(-0.1)),
                               RotationAboutZ(0.04)),
               1200, 1500};
}

struct PixelPairs {
    std::vector<int32_t> x, y, u, v;  // main, ball (1920 x 1080 both)
};

// The screen poses the tests use (alpha, beta).
constexpr double kPoses[4][2] = {{-0.08, 0.03}, {0.0, -0.04}, {0.07, 0.0}, {0.03, 0.06}};

inline PixelPairs rigPairs(const Rig& rig, double alpha, double beta, unsigned seed, size_t n) {
    using namespace Calib;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> px(200, 1720), py(150, 930);
    Rotation Rk = RotationCompose(RotationAboutY(alpha), RotationAboutX(beta));
    Rotation inverse = Rk;
    RotationTranspose(Rk.R, &inverse);
    PixelPairs p;
    while (p.x.size() < n) {
        double mx = px(rng), my = py(rng);
        Ray m = GetUnitRay(MakeRay(mx - 960, my - 540, rig.mainFocal));
        Ray b = RotationApply(inverse, RotationApply(rig.R, m));
        if (b.z <= 0) continue;
        double bu = rig.ballFocal * b.x / b.z + 960, bv = rig.ballFocal * b.y / b.z + 540;
        if (bu < 0 || bu >= 1920 || bv < 0 || bv >= 1080) continue;
        p.x.push_back(static_cast<int32_t>(std::lround(mx)));
        p.y.push_back(static_cast<int32_t>(std::lround(my)));
        p.u.push_back(static_cast<int32_t>(std::lround(bu)));
        p.v.push_back(static_cast<int32_t>(std::lround(bv)));
    }
    return p;
}

}  // namespace calibtest
