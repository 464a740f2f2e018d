// The camera model's measurements and its fit to rectangles of a known height.
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>

#include <Eigen/Dense>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugins/ivs/behaviour/engine/base/base_calibrate.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

namespace {

const double kPi = 3.141592653589793;
base_calibrate_camera_t camera(double H, double f, double pitch) {
    base_calibrate_camera_t c{H, f, pitch, {1024, 1024}};
    return c;
}
zvivs_rect_t R(int l, int t, int r, int b) {
    return zvivs_rect_t{{static_cast<int16_t>(l), static_cast<int16_t>(t)},
                        {static_cast<int16_t>(r), static_cast<int16_t>(b)}};
}

// The top row of an object of real height h standing on row y2 for a camera.
int16_t topRow(const base_calibrate_camera_t& c, double h, int y2) {
    const double t2 = std::tan(c.camera_pitch - std::atan((y2 - 512) / c.camera_focus));
    const double t1 = c.camera_height * t2 / (c.camera_height - h);
    const double phi1 = std::atan(t1);
    return static_cast<int16_t>(
        std::lround(512 + c.camera_focus * std::tan(c.camera_pitch - phi1)));
}

// The peer: MINPACK's Levenberg-Marquardt (Eigen's port, with its own scaling and trust region)
// on the same residuals, written here from the height model with a forward-difference Jacobian,
// over (focal length, pitch, height).
struct HeightResiduals {
    using Scalar = double;
    enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
    using InputType = Eigen::VectorXd;
    using ValueType = Eigen::VectorXd;
    using JacobianType = Eigen::MatrixXd;
    std::vector<zvivs_rect_t> rects;
    double objHeight = 0;
    int inputs() const { return 3; }
    int values() const { return static_cast<int>(rects.size()); }
    int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& r) const {
        for (size_t k = 0; k < rects.size(); ++k) {
            const double t1 = std::tan(x[1] - std::atan((rects[k].ul.y - 512) / x[0]));
            const double t2 = std::tan(x[1] - std::atan((rects[k].lr.y - 512) / x[0]));
            r[static_cast<Eigen::Index>(k)] = x[2] * (t1 - t2) / t1 - objHeight;
        }
        return 0;
    }
};

struct PeerFit {
    int info;
    base_calibrate_camera_t camera;
};

PeerFit peerFit(const std::vector<zvivs_rect_t>& rects, double objHeight) {
    Eigen::NumericalDiff<HeightResiduals> functor;
    functor.rects = rects;
    functor.objHeight = objHeight;
    Eigen::LevenbergMarquardt<Eigen::NumericalDiff<HeightResiduals>> lm(functor);
    Eigen::VectorXd x(3);
    x << 400.0, kPi / 4, 3600.0;
    const int info = lm.minimize(x);
    return {info, camera(x[2], x[0], x[1])};
}

// Every foot on the ground in front of the camera: where the height model describes a camera.
bool seesTheFeet(const base_calibrate_camera_t& c, const std::vector<zvivs_rect_t>& rects) {
    if (!(c.camera_height > 0 && c.camera_focus > 0)) return false;
    for (const zvivs_rect_t& r : rects) {
        const double phi = c.camera_pitch - std::atan((r.lr.y - 512) / c.camera_focus);
        if (!(phi > 0 && phi < kPi / 2)) return false;
    }
    return true;
}

// Objects of height h standing on rows 300, 360, ..., 960, as far as the camera sees them.
std::vector<zvivs_rect_t> peopleSeenBy(const base_calibrate_camera_t& c, double h) {
    std::vector<zvivs_rect_t> rects;
    for (int y2 = 300; y2 <= 960; y2 += 60) {
        const double t2 = std::tan(c.camera_pitch - std::atan((y2 - 512) / c.camera_focus));
        if (t2 <= 0) continue;
        const int16_t top = topRow(c, h, y2);
        if (top < 0) continue;
        rects.push_back(R(500, top, 540, y2));
    }
    return rects;
}

zvivs_calirect_monocular_algorithm_info_t partStart(std::vector<zvivs_rect_t>& rects) {
    zvivs_calirect_monocular_algorithm_info_t info{};
    info.byte_size = 128;
    info.camera_height = 3600.0;
    info.camera_focus = 400.0;
    info.camera_pitch = kPi / 4;
    info.obj_height = 170.0;
    info.rects = rects.data();
    info.rect_num = static_cast<int32_t>(rects.size());
    info.image_width = info.image_height = 1024;
    return info;
}

}  // namespace

// From the engine's own start values (3600, 400, 45 degrees), on cameras whose people the
// reference Levenberg-Marquardt fits: the fit ends where the reference ends, near the true camera.
TEST(BalgCalibrate, fitConvergesWhereTheReferenceConverges) {
    struct Camera {
        double height, focus, pitchDeg;
        double truthTolerance;  // relative; small objects are a few rounded rows tall
    } cameras[] = {
        {300, 500, 60, 0.01}, {600, 800, 50, 0.01}, {1000, 1200, 70, 0.05}, {250, 350, 40, 0.01},
        {800, 600, 65, 0.01}, {400, 650, 50, 0.01}, {450, 900, 55, 0.01},   {500, 1000, 75, 0.01},
        {350, 450, 35, 0.01}, {3600, 400, 45, 0.1},
    };
    for (const Camera& t : cameras) {
        const base_calibrate_camera_t truth = camera(t.height, t.focus, t.pitchDeg * kPi / 180);
        std::vector<zvivs_rect_t> rects = peopleSeenBy(truth, 170.0);
        SCOPED_TRACE(testing::Message() << "camera " << t.height << "/" << t.focus << "/"
                                        << t.pitchDeg << " with " << rects.size() << " people");
        ASSERT_GE(rects.size(), 6u);
        const PeerFit peer = peerFit(rects, 170.0);
        ASSERT_TRUE(peer.info >= 1 && peer.info <= 4) << "the reference converges: " << peer.info;
        ASSERT_TRUE(seesTheFeet(peer.camera, rects));
        const zvivs_calirect_monocular_algorithm_info_t info = partStart(rects);
        base_calibrate_camera_t fitted{};
        balgtest::StdoutCapture out;
        const int32_t rc = base_calibrate_create(&fitted, &info, 200);
        const std::string text = out.take();
        ASSERT_EQ(0, rc) << text;
        EXPECT_NEAR(peer.camera.camera_height, fitted.camera_height, 1e-4 * t.height);
        EXPECT_NEAR(peer.camera.camera_focus, fitted.camera_focus, 1e-4 * t.focus);
        EXPECT_NEAR(peer.camera.camera_pitch, fitted.camera_pitch, 1e-5);
        EXPECT_NEAR(t.height, fitted.camera_height, t.truthTolerance * t.height);
        EXPECT_NEAR(t.focus, fitted.camera_focus, t.truthTolerance * t.focus);
        EXPECT_NEAR(truth.camera_pitch, fitted.camera_pitch, t.truthTolerance * truth.camera_pitch);
    }
}

// The gain ratio weighs the actual decrease against 1/2 d^T (mu D d + g): from the far start
// values the first step gains more than that (ratio above 1), so the damping falls to a third.
TEST(BalgCalibrate, aFirstStepThatGainsMoreThanPredictedCutsTheDampingToAThird) {
    std::vector<zvivs_rect_t> rects = peopleSeenBy(camera(300, 500, 60 * kPi / 180), 170.0);
    const zvivs_calirect_monocular_algorithm_info_t info = partStart(rects);
    base_calibrate_camera_t fitted{};
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, base_calibrate_create(&fitted, &info, 200));
    const std::string text = out.take();
    const size_t line = text.find("\n    1\tC\t");
    ASSERT_NE(std::string::npos, line) << text;
    // marker and count, state, dx_inf, f_inf, Min f_value, then u
    size_t at = line + 1;
    for (int field = 0; field < 5; ++field) at = text.find('\t', at) + 1;
    EXPECT_EQ("3.333e-01", text.substr(at, 9)) << text.substr(line, 120);
}

// A first step that gains less than half of its prediction (ratio below 1/2) is still accepted,
// and the damping grows by 1 - (2 ratio - 1)^3, a factor above 1: it is not cut.
TEST(BalgCalibrate, aFirstStepThatGainsLessThanHalfItsPredictionKeepsTheDamping) {
    std::vector<zvivs_rect_t> rects = peopleSeenBy(camera(1000, 800, 70 * kPi / 180), 170.0);
    zvivs_calirect_monocular_algorithm_info_t info = partStart(rects);
    info.camera_height = 500;
    info.camera_focus = 800;
    info.camera_pitch = 70 * kPi / 180;
    base_calibrate_camera_t fitted{};
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, base_calibrate_create(&fitted, &info, 200));
    const std::string text = out.take();
    const size_t line = text.find("\n    1\tC\t");
    ASSERT_NE(std::string::npos, line) << text;
    size_t at = line + 1;
    for (int field = 0; field < 5; ++field) at = text.find('\t', at) + 1;
    const double mu = std::strtod(text.c_str() + at, nullptr);
    EXPECT_GT(mu, 1.0) << text.substr(line, 120);
    EXPECT_LT(mu, 2.0) << text.substr(line, 120);
}

// Where the reference does not reach a camera (it runs out of evaluations, or settles where some
// reference feet are not on the ground in view), the fit reports failure and leaves the camera.
TEST(BalgCalibrate, fitReportsFailureWhereTheReferenceFindsNoCamera) {
    struct Case {
        const char* what;
        std::vector<zvivs_rect_t> rects;
    } cases[] = {
        {"people seen from a camera at 2000, focus 700, 60 degrees: a local minimum off the ground",
         peopleSeenBy(camera(2000, 700, 60 * kPi / 180), 170.0)},
        // No camera makes these: the search drifts towards the horizon with a focal length that
        // grows without bound, so the set the iteration limit stops it at depends on the limit
        // (6743 px at 100 iterations, 10746 at 200, 17045 at 400, 32448 at 1000).
        {"objects that grow with distance", {}},
        {"objects taller than the picture", {}},
        // Tops below their feet: the heights match only with the camera under the ground.
        {"objects seen upside down", {}},
    };
    for (int i = 0; i < 10; ++i)
        cases[1].rects.push_back(R(500, 300 + 60 * i, 540, 300 + 60 * i + 80 - 6 * i));
    for (int i = 0; i < 6; ++i) cases[2].rects.push_back(R(500, i, 540, 1000 + i));
    for (const zvivs_rect_t& r : peopleSeenBy(camera(400, 650, 50 * kPi / 180), 170.0))
        cases[3].rects.push_back(R(r.ul.x, r.lr.y, r.lr.x, r.ul.y));
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PeerFit peer = peerFit(c.rects, 170.0);
        EXPECT_FALSE(peer.info >= 1 && peer.info <= 4 && seesTheFeet(peer.camera, c.rects))
            << "the reference finds a camera: " << peer.info;
        const zvivs_calirect_monocular_algorithm_info_t info = partStart(c.rects);
        base_calibrate_camera_t kept = camera(123, 456, 0.5);
        balgtest::StdoutCapture out;
        const int32_t rc = base_calibrate_create(&kept, &info, 200);
        const std::string text = out.take();
        EXPECT_EQ(-1, rc);
        EXPECT_NE(std::string::npos, text.find("calibration failed after")) << text;
        EXPECT_EQ(std::string::npos, text.find("[RESULT]"));
        EXPECT_EQ(123.0, kept.camera_height);
        EXPECT_EQ(456.0, kept.camera_focus);
        EXPECT_EQ(0.5, kept.camera_pitch);
    }
}

// The iteration limit ends the search with the best set found: a fit stopped one iteration
// before its own end, next to the minimum, answers with that set as the whole fit does.
TEST(BalgCalibrate, theIterationLimitAnswersWithTheBestSetAtAMinimum) {
    std::vector<zvivs_rect_t> rects = peopleSeenBy(camera(400, 650, 50 * kPi / 180), 170.0);
    const zvivs_calirect_monocular_algorithm_info_t info = partStart(rects);
    base_calibrate_camera_t best{};
    int whole = 0;
    {
        balgtest::StdoutCapture out;
        ASSERT_EQ(0, base_calibrate_create(&best, &info, 200));
        const std::string text = out.take();
        const size_t at = text.find("[RESULT] Calibration completed in ");
        ASSERT_NE(std::string::npos, at) << text;
        whole = std::atoi(text.c_str() + at + 34);
    }
    ASSERT_GT(whole, 2);
    const int limit = whole - 1;
    base_calibrate_camera_t fitted = camera(123, 456, 0.5);
    balgtest::StdoutCapture out;
    const int32_t rc = base_calibrate_create(&fitted, &info, limit);
    const std::string text = out.take();
    ASSERT_EQ(0, rc) << text;
    EXPECT_NE(std::string::npos, text.find("[RESULT] Calibration completed in " +
                                           std::to_string(limit) + " iterations"))
        << text;
    EXPECT_NEAR(best.camera_height, fitted.camera_height, 1e-3 * best.camera_height);
    EXPECT_NEAR(best.camera_focus, fitted.camera_focus, 1e-3 * best.camera_focus);
    EXPECT_NEAR(best.camera_pitch, fitted.camera_pitch, 1e-4);
}

// A fit cut short by its iteration limit gives a camera only once it has reached the minimum: every
// limit it answers gives the whole fit's camera, and a limit that stops it still descending is
// refused with the camera kept.
TEST(BalgCalibrate, aLimitedFitAnswersOnlyAtTheWholeFitsCamera) {
    for (const base_calibrate_camera_t& truth :
         {camera(400, 650, 50 * kPi / 180), camera(300, 500, 40 * kPi / 180),
          camera(800, 900, 65 * kPi / 180)}) {
        SCOPED_TRACE(truth.camera_height);
        std::vector<zvivs_rect_t> rects = peopleSeenBy(truth, 170.0);
        const zvivs_calirect_monocular_algorithm_info_t info = partStart(rects);
        base_calibrate_camera_t best{};
        {
            balgtest::StdoutCapture out;
            ASSERT_EQ(0, base_calibrate_create(&best, &info, 200));
        }
        int answered = 0, refused = 0;
        for (int limit = 1; limit <= 20; ++limit) {
            SCOPED_TRACE(limit);
            base_calibrate_camera_t fitted = camera(123, 456, 0.5);
            int32_t rc = 0;
            {
                balgtest::StdoutCapture out;
                rc = base_calibrate_create(&fitted, &info, limit);
            }
            if (rc == 0) {
                ++answered;
                EXPECT_NEAR(best.camera_height, fitted.camera_height, 1e-4 * best.camera_height);
                EXPECT_NEAR(best.camera_focus, fitted.camera_focus, 1e-4 * best.camera_focus);
                EXPECT_NEAR(best.camera_pitch, fitted.camera_pitch, 1e-5);
            } else {
                ++refused;
                EXPECT_EQ(-1, rc);
                EXPECT_EQ(123.0, fitted.camera_height);
                EXPECT_EQ(456.0, fitted.camera_focus);
            }
        }
        EXPECT_GT(answered, 0);
        EXPECT_GT(refused, 0);
    }
}

TEST(BalgCalibrate, measurementsOfAKnownCamera) {
    const base_calibrate_camera_t c = camera(300, 500, kPi / 3);
    const balg_image_size_t frame{1024, 1024};
    double w = 0, h = 0, d = 0;
    ASSERT_EQ(0, base_calibrate_get_obj_size(&c, R(462, 412, 562, 512), frame, &w, &h));
    EXPECT_NEAR(120.0, w, 1e-9);
    EXPECT_NEAR(124.22, h, 0.01);
    ASSERT_EQ(0, base_calibrate_get_distance(&c, zvivs_point_t{512, 512}, zvivs_point_t{612, 512},
                                             frame, &d));
    EXPECT_NEAR(120.0, d, 1e-9);
    double x = 0, depth = 0;
    ASSERT_EQ(0, base_calibrate_image_to_ground(&c, frame, 512, 512, &x, &depth));
    EXPECT_NEAR(519.62, depth, 0.01);
    ASSERT_EQ(0, base_calibrate_get_distance(&c, zvivs_point_t{300, 700}, zvivs_point_t{300, 700},
                                             frame, &d));
    EXPECT_EQ(0.0, d);
    // a rectangle whose height is 0 / 0 measures 0, not NaN
    const base_calibrate_camera_t flat = camera(300, 500, 0);
    ASSERT_EQ(0, base_calibrate_get_obj_size(&flat, R(500, 512, 520, 512), frame, &w, &h));
    EXPECT_EQ(0.0, h);
    // a camera without height or focal length measures widths as 0 / 0: 0, not NaN
    const base_calibrate_camera_t none = camera(0, 0, 0);
    w = h = -1;
    ASSERT_EQ(0, base_calibrate_get_obj_size(&none, R(500, 400, 520, 600), frame, &w, &h));
    EXPECT_EQ(0.0, w);
    EXPECT_FALSE(std::isnan(h));
    // nowhere to put a result: refused
    EXPECT_EQ(-1, base_calibrate_get_obj_size(nullptr, R(0, 0, 1, 1), frame, &w, &h));
    EXPECT_EQ(-1, base_calibrate_get_obj_size(&c, R(0, 0, 1, 1), frame, nullptr, &h));
    EXPECT_EQ(-1, base_calibrate_get_obj_size(&c, R(0, 0, 1, 1), frame, &w, nullptr));
    EXPECT_EQ(-1, base_calibrate_get_distance(nullptr, zvivs_point_t{0, 0}, zvivs_point_t{1, 1},
                                              frame, &d));
    EXPECT_EQ(-1, base_calibrate_get_distance(&c, zvivs_point_t{0, 0}, zvivs_point_t{1, 1}, frame,
                                              nullptr));
}

// One rectangle fits many cameras: the search stops once its residual vanishes, while its step
// is still above the step bound, and answers a camera that measures the object at its height.
TEST(BalgCalibrate, aVanishingResidualEndsTheFitWithACamera) {
    const base_calibrate_camera_t start = camera(300, 500, kPi / 3);
    zvivs_rect_t one = R(462, 412, 562, 512);
    double w = 0, h = 0;
    base_calibrate_get_obj_size(&start, one, balg_image_size_t{1024, 1024}, &w, &h);
    for (double scale : {1.3, 0.8, 1.05}) {
        SCOPED_TRACE(scale);
        zvivs_calirect_monocular_algorithm_info_t info{};
        info.camera_height = 300;
        info.camera_focus = 500;
        info.camera_pitch = kPi / 3;
        info.obj_height = h * scale;
        info.rects = &one;
        info.rect_num = 1;
        info.image_width = info.image_height = 1024;
        base_calibrate_camera_t c{};
        balgtest::StdoutCapture out;
        const int32_t rc = base_calibrate_create(&c, &info, 200);
        const std::string text = out.take();
        ASSERT_EQ(0, rc) << text;
        const size_t last = text.find("\n*");
        ASSERT_NE(std::string::npos, last) << text;
        // "*%4d\t%c\t" then dx_inf and f_inf
        const char* fields = text.c_str() + last + 1 + 8;
        char* end = nullptr;
        const double dx = std::strtod(fields, &end);
        const double fi = std::strtod(end, nullptr);
        EXPECT_GE(dx, 1e-7) << text;
        EXPECT_LT(fi, 1e-7) << text;
        double cw = 0, ch = 0;
        ASSERT_EQ(0, base_calibrate_get_obj_size(&c, one, balg_image_size_t{1024, 1024}, &cw, &ch));
        EXPECT_NEAR(info.obj_height, ch, 1e-6);
    }
}

TEST(BalgCalibrate, fitRecoversACameraFromTwelveRectangles) {
    const base_calibrate_camera_t truth = camera(400, 650, 50.0 * kPi / 180.0);
    std::vector<zvivs_rect_t> rects;
    for (int i = 0; i < 12; ++i) {
        const int y2 = 420 + i * 50;
        rects.push_back(R(400, topRow(truth, 170.0, y2), 440, y2));
    }
    zvivs_calirect_monocular_algorithm_info_t info{};
    info.byte_size = 128;
    info.camera_height = 3600.0;
    info.camera_focus = 400.0;
    info.camera_pitch = kPi / 4;
    info.obj_height = 170.0;
    info.rects = rects.data();
    info.rect_num = 12;
    info.image_width = info.image_height = 1024;
    base_calibrate_camera_t fitted{};
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, base_calibrate_create(&fitted, &info, 200));
    const std::string text = out.take();
    EXPECT_NE(std::string::npos, text.find("[RESULT] Calibration completed in"));
    EXPECT_NEAR(truth.camera_height, fitted.camera_height, truth.camera_height * 0.01);
    EXPECT_NEAR(truth.camera_focus, fitted.camera_focus, truth.camera_focus * 0.01);
    EXPECT_NEAR(truth.camera_pitch, fitted.camera_pitch, truth.camera_pitch * 0.01);
    EXPECT_EQ(1024, fitted.cali_image_size.width);
}

TEST(BalgCalibrate, startValuesAndBadInput) {
    const base_calibrate_camera_t start = camera(300, 500, kPi / 3);
    double w = 0, h = 0;
    base_calibrate_get_obj_size(&start, R(462, 412, 562, 512), balg_image_size_t{1024, 1024}, &w,
                                &h);
    zvivs_rect_t one = R(462, 412, 562, 512);
    zvivs_calirect_monocular_algorithm_info_t info{};
    info.camera_height = 300;
    info.camera_focus = 500;
    info.camera_pitch = kPi / 3;
    info.obj_height = h;
    info.rects = &one;
    info.rect_num = 1;
    info.image_width = info.image_height = 1024;
    base_calibrate_camera_t c{};
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, base_calibrate_create(&c, &info, 200));
    EXPECT_NEAR(300, c.camera_height, 1e-7);
    EXPECT_NEAR(500, c.camera_focus, 1e-7);
    ASSERT_EQ(0, base_calibrate_create(&c, &info, 0));
    ASSERT_EQ(0, base_calibrate_create(&c, &info, -5));
    base_calibrate_camera_t untouched = camera(1, 2, 3);
    info.rect_num = 0;
    EXPECT_EQ(-1, base_calibrate_create(&untouched, &info, 200));
    EXPECT_EQ(1.0, untouched.camera_height);
    info.rect_num = 1;
    info.rects = nullptr;
    EXPECT_EQ(-1, base_calibrate_create(&untouched, &info, 200));
    EXPECT_EQ(-1, base_calibrate_create(nullptr, &info, 200));
    const std::string text = out.take();
    EXPECT_NE(std::string::npos, text.find("completed in 0 iterations"));
    EXPECT_NE(std::string::npos, text.find("max_iter=200"));
    EXPECT_NE(std::string::npos, text.find("invalid rect count: 0"));
}

// A camera 300 high with a focal length of 300 at 45 degrees: row 512 sees the ground 300 away,
// row 812 straight below the camera (the ray 45 degrees off the axis), and an object standing on
// row 512 whose top is on row 412 is half the camera's height. Lateral lengths stretch with the
// frame's proportions; depths and heights do not. An odd calibration size keeps the truncated
// centre (1025 has the same centre as 1024).
TEST(BalgCalibrate, measurementsOverFrameShapesAndRows) {
    const double s2 = std::sqrt(2.0);
    for (int32_t cali : {1024, 1025}) {
        base_calibrate_camera_t c = camera(300, 300, kPi / 4);
        c.cali_image_size = {cali, cali};
        const struct {
            balg_image_size_t frame;
            double stretch;
        } frames[] = {{{1024, 1024}, 1.0}, {{1920, 1080}, 16.0 / 9.0}, {{2048, 1024}, 2.0}};
        for (const auto& fr : frames) {
            SCOPED_TRACE(testing::Message()
                         << cali << " " << fr.frame.width << "x" << fr.frame.height);
            double w = 0, h = 0;
            ASSERT_EQ(0, base_calibrate_get_obj_size(&c, R(462, 412, 562, 512), fr.frame, &w, &h));
            EXPECT_NEAR(150.0, h, 1e-9);
            EXPECT_NEAR(100 * s2 * fr.stretch, w, 1e-9);  // measured on the bottom row
            ASSERT_EQ(0, base_calibrate_get_obj_size(&c, R(412, 712, 612, 812), fr.frame, &w, &h));
            EXPECT_NEAR(300.0, h, 1e-9);
            EXPECT_NEAR(200 / s2 * fr.stretch, w, 1e-9);
            const struct {
                zvivs_point_t a, b;
                double lateral, depth;  // the two sides of the distance
            } pairs[] = {
                {{512, 512}, {512, 812}, 0, 300},
                {{512, 812}, {512, 512}, 0, 300},
                {{412, 812}, {612, 812}, 200 / s2, 0},
                {{412, 812}, {512, 512}, 100 / s2, 300},
                {{612, 512}, {412, 812}, 100 * s2 + 100 / s2, 300},
            };
            for (const auto& p : pairs) {
                double d = -1;
                ASSERT_EQ(0, base_calibrate_get_distance(&c, p.a, p.b, fr.frame, &d));
                EXPECT_NEAR(std::hypot(p.lateral * fr.stretch, p.depth), d, 1e-9)
                    << p.a.x << "," << p.a.y << " " << p.b.x << "," << p.b.y;
            }
            double x = 0, depth = -1;
            ASSERT_EQ(0, base_calibrate_image_to_ground(&c, fr.frame, 412, 812, &x, &depth));
            EXPECT_NEAR(-100 / s2 * fr.stretch, x, 1e-9);
            EXPECT_NEAR(0.0, depth, 1e-9);
        }
    }
}

// The fit measures rows from the centre of its own calibration image and hands that image's size
// on with the camera: people standing in a picture 768 rows high give the camera they were seen
// by, and the fitted camera measures each of them at their real height again.
TEST(BalgCalibrate, aFitOnAShortPictureKeepsItsCentreAndSize) {
    const base_calibrate_camera_t truth = camera(400, 650, 50 * kPi / 180);
    std::vector<zvivs_rect_t> rects;
    for (zvivs_rect_t r : peopleSeenBy(truth, 170.0)) {
        if (r.ul.y < 128) continue;
        r.ul.y = static_cast<int16_t>(r.ul.y - 128);
        r.lr.y = static_cast<int16_t>(r.lr.y - 128);
        rects.push_back(r);
    }
    ASSERT_GE(rects.size(), 6u);
    zvivs_calirect_monocular_algorithm_info_t info = partStart(rects);
    info.image_height = 768;
    base_calibrate_camera_t fitted{};
    balgtest::StdoutCapture out;
    const int32_t rc = base_calibrate_create(&fitted, &info, 200);
    const std::string text = out.take();
    ASSERT_EQ(0, rc) << text;
    EXPECT_EQ(1024, fitted.cali_image_size.width);
    EXPECT_EQ(768, fitted.cali_image_size.height);
    EXPECT_NEAR(truth.camera_height, fitted.camera_height, truth.camera_height * 0.01);
    EXPECT_NEAR(truth.camera_focus, fitted.camera_focus, truth.camera_focus * 0.01);
    EXPECT_NEAR(truth.camera_pitch, fitted.camera_pitch, truth.camera_pitch * 0.01);
    for (const zvivs_rect_t& r : rects) {
        double w = 0, h = 0;
        ASSERT_EQ(0, base_calibrate_get_obj_size(&fitted, r, balg_image_size_t{1024, 768}, &w, &h));
        EXPECT_NEAR(170.0, h, 2.0) << r.ul.y << "-" << r.lr.y;
    }
}

// The maximum as the caller gives it: negative means 200, 0 takes the start values as they are
// (only their cost is evaluated), and a fit that starts at its solution stops after one step.
TEST(BalgCalibrate, iterationMaximum) {
    const base_calibrate_camera_t start = camera(300, 500, kPi / 3);
    zvivs_rect_t one = R(462, 412, 562, 512);
    double w = 0, h = 0;
    base_calibrate_get_obj_size(&start, one, balg_image_size_t{1024, 1024}, &w, &h);
    std::vector<zvivs_rect_t> people = peopleSeenBy(camera(400, 650, 50 * kPi / 180), 170.0);
    const struct {
        int32_t max;
        bool atSolution;
        const char* maxText;
        const char* done;
    } cases[] = {
        {-5, true, "max_iter=200,", "completed in 1 iterations"},
        {-1, true, "max_iter=200,", "completed in 1 iterations"},
        {0, true, "max_iter=0,", "completed in 0 iterations"},
        {0, false, "max_iter=0,", "completed in 0 iterations"},
        {7, true, "max_iter=7,", "completed in 1 iterations"},
        {1, true, "max_iter=1,", "completed in 1 iterations"},  // one step is a step
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.max << (k.atSolution ? " at the solution" : ""));
        zvivs_calirect_monocular_algorithm_info_t info = partStart(people);
        if (k.atSolution) {
            info.camera_height = 300;
            info.camera_focus = 500;
            info.camera_pitch = kPi / 3;
            info.obj_height = h;
            info.rects = &one;
            info.rect_num = 1;
        }
        info.image_width = 800;
        base_calibrate_camera_t c{};
        balgtest::StdoutCapture out;
        const int32_t rc = base_calibrate_create(&c, &info, k.max);
        const std::string text = out.take();
        ASSERT_EQ(0, rc) << text;
        EXPECT_NE(std::string::npos, text.find(k.maxText)) << text;
        EXPECT_NE(std::string::npos, text.find(k.done)) << text;
        EXPECT_NE(std::string::npos, text.find("[INIT] f_value=")) << text;
        EXPECT_NEAR(info.camera_height, c.camera_height, 1e-7);
        EXPECT_NEAR(info.camera_focus, c.camera_focus, 1e-7);
        EXPECT_NEAR(info.camera_pitch, c.camera_pitch, 1e-9);
        EXPECT_EQ(800, c.cali_image_size.width);
        EXPECT_EQ(1024, c.cali_image_size.height);
        if (k.max == 0) {
            EXPECT_EQ(std::string::npos, text.find("\n*")) << "no step was taken";
        }
    }
}

// The progress lines: the first iteration and every tenth with a blank marker, and the last one
// with "*", whatever ended the search.
TEST(BalgCalibrate, progressLinesOfALongFit) {
    for (int32_t max : {200, 12}) {
        std::vector<zvivs_rect_t> rects = peopleSeenBy(camera(1000, 1200, 70 * kPi / 180), 170.0);
        const zvivs_calirect_monocular_algorithm_info_t info = partStart(rects);
        base_calibrate_camera_t c{};
        balgtest::StdoutCapture out;
        ASSERT_EQ(0, base_calibrate_create(&c, &info, max));
        const std::string text = out.take();
        const size_t at = text.find("[RESULT] Calibration completed in ");
        ASSERT_NE(std::string::npos, at) << text;
        const int iterations = std::atoi(text.c_str() + at + 34);
        ASSERT_GT(iterations, 11) << text;
        std::string expected;
        for (int k = 1; k < iterations; ++k)
            if (k == 1 || k % 10 == 0) expected += " " + std::to_string(k) + " ";
        expected += "*" + std::to_string(iterations) + " ";
        std::string printed;
        for (size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 1)) {
            const char marker = text[p + 1];
            if ((marker == ' ' || marker == '*') && text.compare(p + 6, 1, "\t") == 0 &&
                std::isdigit(static_cast<unsigned char>(text[p + 5])))
                printed += marker + std::to_string(std::atoi(text.c_str() + p + 2)) + " ";
        }
        EXPECT_EQ(expected, printed) << text;
    }
}
