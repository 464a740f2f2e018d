// The detection input: the fill of the frame's three lists and the filters that drop or annotate
// detections before association.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {
namespace {

struct Box {
    int16_t x0, y0, x1, y1;
};

mot_det_item_t item(int32_t type, int32_t sub, Box b, int32_t id, float conf = 0.9f) {
    mot_det_item_t it;
    std::memset(&it, 0, sizeof(it));
    it.type = type;
    it.sub_type = sub;
    it.rect[0] = b.x0;
    it.rect[1] = b.y0;
    it.rect[2] = b.x1;
    it.rect[3] = b.y1;
    it.conf = conf;
    it.det_id = id;
    it.ud = reinterpret_cast<void*>(static_cast<uintptr_t>(id + 1));
    return it;
}

// One input module over its own pool and an environment of the given kind on a 1920 x 1080
// picture.
class Input {
public:
    explicit Input(int16_t alg_type, int32_t alg_sub_type, int16_t capacity = 20)
        : env_(new mot_enviro_t()) {
        env_->alg_type = alg_type;
        env_->alg_sub_type = alg_sub_type;
        env_->image_width = 1920;
        env_->image_height = 1080;
        env_->max_det_obj_num = capacity;
        env_->assoc_thr[9] = 0.8f;
        block_.assign(ZV_MOT_InputCalcMem(env_.get()) + 128, 0);
        MOT_MemPoolInit(&env_->env_pool, block_.data(), static_cast<int64_t>(block_.size()));
        m_ = ZV_MOT_InputCreate(env_.get());
        std::memset(&pic_, 0, sizeof(pic_));
        pic_.width = 1920;
        pic_.height = 1080;
        pic_.index = 7;
    }
    ~Input() { ZV_MOT_InputRelease(&m_); }
    mot_enviro_t* env() { return env_.get(); }
    mot_input_module_t* m() { return m_; }
    mot_det_t& det(int32_t i) { return m_->dets[i]; }

    std::vector<mot_det_item_t> plates, faces, objects;
    const void* od_metadata = nullptr;
    const void* picture() const { return &pic_; }
    int32_t fill(bool image = true) {
        mot_input_t in;
        std::memset(&in, 0, sizeof(in));
        in.image = image ? &pic_ : nullptr;
        in.plate_info = plates.data();
        in.plate_info_num = static_cast<int32_t>(plates.size());
        in.face_info = faces.data();
        in.face_info_num = static_cast<int32_t>(faces.size());
        in.obj_info = objects.data();
        in.obj_info_num = static_cast<int32_t>(objects.size());
        in.od_metadata = od_metadata;
        return MOT_InputFill(m_, &in);
    }
    // The object list enters from its last item: handing it reversed puts the i-th box given at
    // index i.
    void frame(const std::vector<mot_det_item_t>& dets) {
        objects.assign(dets.rbegin(), dets.rend());
        ASSERT_EQ(0, fill());
        ASSERT_EQ(static_cast<int32_t>(dets.size()), m_->count);
    }

private:
    std::unique_ptr<mot_enviro_t> env_;
    std::vector<uint8_t> block_;
    mot_input_module_t* m_ = nullptr;
    zvivs_pic_v2_t pic_;
};

namespace capture {
std::string text;
int write(void*, int, const char* format, va_list* args) {
    char buf[1024];
    va_list copy;
    va_copy(copy, *args);
    std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    text += buf;
    return 0;
}
}  // namespace capture

// The tracker's log lines at Info level while it lives.
class LogCapture {
public:
    LogCapture() : level_(alg_log_get_level("mot")) {
        alg_log_set_level("mot", 5);
        capture::text.clear();
        hook_ = {&capture::write, nullptr};
        alg_log_set_output(&hook_);
    }
    ~LogCapture() {
        alg_log_set_output(nullptr);
        alg_log_set_level("mot", level_);
    }
    const std::string& text() const { return capture::text; }

private:
    int32_t level_;
    alg_log_writer_t hook_;
};

std::vector<int32_t> ids(Input& in) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < in.m()->count; ++i) out.push_back(in.det(i).det_id);
    return out;
}

// Plates first, then faces, each in order, then the objects from the last to the first, until the
// array is full; the running mode keeps only faces (2) or only people (3) from every list; a
// rejected box takes no slot.
TEST(MotInputFill, listsEnterInTheirOrderUntilTheArrayIsFull) {
    const Box b{100, 100, 200, 300};
    const Box flat{100, 100, 100, 300};  // x0 = x1
    const struct {
        const char* what;
        uint8_t mode;
        int16_t capacity;
        std::vector<mot_det_item_t> plates, faces, objects;
        std::vector<int32_t> ids;
    } cases[] = {
        {"full after the plates and the last object",
         0,
         3,
         {item(13, 0, b, 1), item(13, 0, b, 2)},
         {},
         {item(2, 0, b, 11), item(2, 0, b, 12)},
         {1, 2, 12}},
        {"full after the plates",
         0,
         2,
         {item(13, 0, b, 1), item(13, 0, b, 2)},
         {item(6, 0, b, 5)},
         {},
         {1, 2}},
        {"every list in its order",
         0,
         10,
         {item(13, 0, b, 1)},
         {item(6, 0, b, 5), item(6, 0, b, 6)},
         {item(1, 0, b, 11), item(2, 0, b, 12), item(3, 0, b, 13)},
         {1, 5, 6, 13, 12, 11}},
        {"a rejected box takes no slot",
         0,
         3,
         {},
         {item(6, 0, flat, 5)},
         {item(1, 0, b, 11), item(1, 0, flat, 12), item(1, 0, b, 13), item(1, 0, b, 14)},
         {14, 13, 11}},
        {"boxes touching the picture's edges",
         0,
         10,
         {},
         {},
         {item(1, 0, {0, 0, 50, 100}, 11), item(1, 0, {1869, 979, 1919, 1079}, 12)},
         {12, 11}},
        {"boxes over the picture's edges",
         0,
         10,
         {},
         {},
         {item(1, 0, {-1, 0, 50, 100}, 11), item(1, 0, {0, -1, 50, 100}, 12),
          item(1, 0, {1869, 979, 1919, 1080}, 13), item(1, 0, {10, 10, 50, 100}, 14)},
         {14}},
        {"faces only",
         2,
         10,
         {item(13, 0, b, 1), item(6, 0, b, 2)},
         {item(6, 0, b, 5)},
         {item(1, 0, b, 11), item(6, 0, b, 12)},
         {2, 5, 12}},
        {"people only",
         3,
         10,
         {item(1, 0, b, 1)},
         {item(6, 0, b, 5)},
         {item(1, 1, b, 11), item(2, 0, b, 12)},
         {1, 11}},
    };
    for (const auto& c : cases) {
        Input in(1, 7, c.capacity);
        in.env()->system_running_mode = c.mode;
        in.plates = c.plates;
        in.faces = c.faces;
        in.objects = c.objects;
        EXPECT_EQ(0, in.fill()) << c.what;
        EXPECT_EQ(c.ids, ids(in)) << c.what;
        for (int32_t i = 0; i < in.m()->count; ++i) EXPECT_EQ(i, in.det(i).index) << c.what;
    }
}

// A frame without a picture is refused with its line, but its array is filled all the same; the
// next fill starts every record afresh.
TEST(MotInputFill, aFrameWithoutPictureIsFilledAndRefused) {
    Input in(1, 7);
    in.objects = {item(1, 0, {10, 10, 50, 110}, 3), item(1, 0, {60, 10, 100, 110}, 4)};
    {
        LogCapture log;
        EXPECT_EQ(-1, in.fill(false));
        EXPECT_NE(std::string::npos, log.text().find("ot_input->image is empty!\n"));
    }
    EXPECT_EQ((std::vector<int32_t>{4, 3}), ids(in));
    EXPECT_EQ(1, in.det(0).valid);
    in.det(1).valid = 0;
    in.det(1).max_iou = 40;
    in.objects = {item(1, 0, {10, 10, 50, 110}, 3)};
    in.faces = {item(6, 0, {10, 10, 50, 50}, 8)};
    const int relation = 0;
    in.od_metadata = &relation;
    ASSERT_EQ(0, in.fill());
    EXPECT_EQ(in.picture(), in.m()->image);  // the frame's picture and relations stay with it
    EXPECT_EQ(&relation, in.m()->od_metadata);
    EXPECT_EQ((std::vector<int32_t>{8, 3}), ids(in));
    EXPECT_EQ(1, in.det(1).valid);
    EXPECT_EQ(0, in.det(1).max_iou);
    EXPECT_EQ(-1, in.det(1).occluder_body);
}

// What one record takes from its item, by kind: a plate reading's type becomes the sub-type; the
// roadside-parking kind (sub-type 5) moves plate identities up by 200, drops plates without a
// usable reading, folds both window classes into 4098 and starts the occluders at 0; the
// plate-reading kinds refuse plates without text (3, 6) or, when asked, of unknown type (1, 6);
// sub-type 100 marks detections below the birth score.
TEST(MotInputFill, eachKindTakesItsRecordsFromTheItems) {
    mot_plate_info_t read, blank;
    std::memset(&read, 0, sizeof(read));
    std::memset(&blank, 0, sizeof(blank));
    read.type = 19;
    read.conf = 0.9f;
    std::strcpy(read.str, "AB123");
    blank.type = 3;
    mot_md_attr_t other;  // metadata of a kind the fill only carries along
    std::memset(&other, 0, sizeof(other));
    other.head.kind = 7;
    const Box b{100, 100, 180, 140};
    struct Row {
        const char* what;
        int16_t alg_type;
        int32_t alg_sub_type;
        bool unknown_filter;
        mot_det_item_t it;
        const mot_plate_info_t* plate;
        bool kept;
        int32_t det_id, sub_type;
        uint8_t valid, low_conf;
        int32_t occluder;
    };
    auto conf = [&](mot_det_item_t it, float c) {
        it.conf = c;
        return it;
    };
    auto noUd = [&](mot_det_item_t it) {
        it.ud = nullptr;
        return it;
    };
    const Row rows[] = {
        {"plate reading", 1, 7, false, item(13, 0, b, 4), &read, true, 4, 19, 1, 0, -1},
        {"parking plate", 2, 5, false, item(13, 0, b, 4), &read, true, 204, 19, 1, 0, 0},
        {"parking plate below 0.0001", 2, 5, false, item(13, 0, b, 4, 0.00005f), &read, true, 204,
         19, 0, 0, 0},
        {"parking plate without user data", 2, 5, false, noUd(item(13, 0, b, 4)), &read, true, 204,
         19, 0, 0, 0},
        {"parking plate without reading", 2, 5, false, item(13, 7, b, 4), nullptr, true, 204, 7, 0,
         0, 0},
        {"parking window", 2, 5, false, item(2, 4099, b, 4), nullptr, true, 4, 4098, 1, 0, 0},
        {"window elsewhere", 2, 1, false, item(2, 4099, b, 4), nullptr, true, 4, 4099, 1, 0, -1},
        {"plate without text (3, 6)", 3, 6, false, item(13, 0, b, 4), &blank, false, 0, 0, 0, 0, 0},
        {"plate with text (3, 6)", 3, 6, false, item(13, 0, b, 4), &read, true, 4, 19, 1, 0, -1},
        {"plate without text (1, 6)", 1, 6, false, item(13, 0, b, 4), &blank, true, 4, 3, 1, 0, -1},
        {"unknown plate, filter on", 1, 6, true, item(13, 0, b, 4), &read, false, 0, 0, 0, 0, 0},
        {"known plate, filter on", 1, 6, true, item(13, 2, b, 4), &read, true, 4, 19, 1, 0, -1},
        {"unknown plate, filter off", 1, 6, false, item(13, 0, b, 4), &read, true, 4, 19, 1, 0, -1},
        {"below the birth score (100)", 2, 100, false, conf(item(2, 0, b, 4), 0.79f), nullptr, true,
         4, 0, 1, 255, -1},
        {"at the birth score (100)", 2, 100, false, conf(item(2, 0, b, 4), 0.8f), nullptr, true, 4,
         0, 1, 0, -1},
        {"low elsewhere", 2, 1, false, conf(item(2, 0, b, 4), 0.5f), nullptr, true, 4, 0, 1, 0, -1},
    };
    for (const Row& r : rows) {
        Input in(r.alg_type, r.alg_sub_type);
        in.env()->is_filter_unkown_plate = r.unknown_filter;
        mot_det_item_t it = r.it;
        it.plate_info = r.plate;
        it.det_type = 3;
        it.md = &other.head;
        (it.type == 13 ? in.plates : in.objects).push_back(it);
        ASSERT_EQ(0, in.fill()) << r.what;
        ASSERT_EQ(r.kept ? 1 : 0, in.m()->count) << r.what;
        if (!r.kept) continue;
        const mot_det_t& d = in.det(0);
        EXPECT_EQ(r.det_id, d.det_id) << r.what;
        EXPECT_EQ(r.sub_type, d.sub_type) << r.what;
        EXPECT_EQ(r.valid, d.valid) << r.what;
        EXPECT_EQ(r.low_conf, d.low_conf_mark) << r.what;
        EXPECT_EQ(r.occluder, d.occluder_head) << r.what;
        EXPECT_EQ(r.occluder, d.occluder_window) << r.what;
        EXPECT_EQ(r.plate, d.plate_info) << r.what;
        EXPECT_EQ(it.ud, d.userdata) << r.what;
        EXPECT_EQ(3, d.det_type) << r.what;
        EXPECT_EQ(&other.head, d.metadata) << r.what;
        EXPECT_EQ(r.alg_sub_type == 5 ? 1 : 0, d.rsp_overlap_free) << r.what;
        EXPECT_EQ((std::vector<int16_t>{140, 120, 80, 40}),
                  (std::vector<int16_t>{d.box, d.box + 4}))
            << r.what;
        const bool folded = r.alg_sub_type == 5 && r.sub_type == 4098;
        EXPECT_EQ(folded ? 100 : 0, d.rect_before_adjust[0]) << r.what;
        EXPECT_EQ(folded ? 140 : 0, d.rect_before_adjust[3]) << r.what;
    }
}

// Attributes come from a metadata record of kind 100 by class; a feature of kind 44 is loaded
// only when both re-identification switches are on and it has exactly 256 floats.
TEST(MotInputFill, attributesByClassAndFeaturesOfTheRightSize) {
    mot_md_attr_t attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.head.kind = MOT_MD_KIND_ATTR;
    std::memset(attr.face_attr, 0x11, sizeof(attr.face_attr));
    std::memset(attr.body_attr, 0x22, sizeof(attr.body_attr));
    attr.vehicle_attr = 0x33;
    const Box b{100, 100, 180, 300};
    const struct {
        int32_t type, sub;
        uint8_t has, face, body;
        uint32_t vehicle;
    } rows[] = {
        {6, 0, 1, 0x11, 0, 0}, {1, 0, 1, 0, 0x22, 0},    {1, 5, 1, 0, 0x22, 0},
        {1, 1, 0, 0, 0, 0},    {2, 7, 1, 0, 0x22, 0x33}, {3, 0, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        Input in(1, 7);
        mot_det_item_t it = item(r.type, r.sub, b, 1);
        it.md = &attr.head;
        in.objects = {it};
        ASSERT_EQ(0, in.fill());
        const mot_det_t& d = in.det(0);
        EXPECT_EQ(r.has, d.has_attr) << r.type << "/" << r.sub;
        EXPECT_EQ(r.face, d.face_attr[11]) << r.type << "/" << r.sub;
        EXPECT_EQ(r.body, d.body_attr[15]) << r.type << "/" << r.sub;
        EXPECT_EQ(r.vehicle, d.vehicle_attr) << r.type << "/" << r.sub;
    }

    std::vector<float> values(256);
    for (int i = 0; i < 256; ++i) values[i] = 0.5f + i;
    mot_md_feature_t feat;
    std::memset(&feat, 0, sizeof(feat));
    feat.head.kind = MOT_MD_KIND_FEATURE;
    feat.feature = values.data();
    const struct {
        uint8_t reid, load;
        int32_t size;
        uint8_t has;
        bool error;
    } feats[] = {{1, 1, 1024, 1, false},
                 {1, 1, 1020, 0, true},
                 {1, 1, 2048, 0, true},
                 {0, 1, 1024, 0, false},
                 {1, 0, 1024, 0, false}};
    for (const auto& f : feats) {
        Input in(1, 7);
        in.env()->enable_reid = f.reid;
        in.env()->enable_load_det_reid = f.load;
        feat.feature_size = f.size;
        mot_det_item_t it = item(1, 0, b, 1);
        it.md = &feat.head;
        in.objects = {it};
        LogCapture log;
        ASSERT_EQ(0, in.fill());
        const mot_det_t& d = in.det(0);
        EXPECT_EQ(f.has, d.has_feature) << f.size;
        EXPECT_EQ(f.has ? 256 : 0, d.feature_length) << f.size;
        if (f.has) {
            EXPECT_EQ(0, std::memcmp(values.data(), d.feature, 1024));
            EXPECT_NE(static_cast<const void*>(values.data()), d.feature);
        }
        EXPECT_EQ(f.error, log.text().find("Input od feature_size: " + std::to_string(f.size) +
                                           " != Inner feature_length: 256\n") != std::string::npos);
    }
    // A record the re-identification stage pointed at its own slot gets its own buffer back at the
    // next fill: a loaded feature never lands in another module's memory.
    Input in(1, 7);
    in.env()->enable_reid = in.env()->enable_load_det_reid = 1;
    feat.feature_size = 1024;
    mot_det_item_t it = item(1, 0, b, 1);
    it.md = &feat.head;
    in.objects = {it};
    ASSERT_EQ(0, in.fill());
    float* own = in.det(0).feature;
    std::vector<float> slot(256, 0.0f);
    in.det(0).feature = slot.data();
    ASSERT_EQ(0, in.fill());
    EXPECT_EQ(own, in.det(0).feature);
    EXPECT_EQ(0, std::memcmp(values.data(), own, 1024));
    EXPECT_EQ(std::vector<float>(256, 0.0f), slot);
}

// One pair of detections through the overlap filter: the class decides which of two overlapping
// boxes goes (the larger face, the smaller head, a head-shoulder mostly covered, the car body a
// non-motor vehicle all but covers); other classes only note their largest overlaps and mark the
// smaller box of a heavy overlap.
TEST(MotInputOverlap, theClassDecidesWhichOfTwoBoxesGoes) {
    const Box big{100, 100, 200, 200}, inner{120, 120, 180, 180}, shifted{105, 100, 205, 200},
        tenth{110, 100, 210, 200}, lower{100, 100, 200, 180}, edge{190, 100, 290, 200},
        wide{100, 100, 300, 200}, low{150, 95, 250, 195}, around{90, 90, 210, 210},
        nearly{102, 100, 202, 200}, over86{100, 100, 200, 186}, over85{100, 100, 200, 185},
        iou85{108, 100, 208, 200}, fifth{180, 100, 280, 200}, underFifth{181, 100, 281, 200};
    const struct {
        const char* what;
        int16_t alg_type;
        int32_t alg_sub_type;
        int32_t pt, ps;
        Box p;
        int32_t qt, qs;
        Box q;
        uint8_t vp, vq, fp, fq;
        int16_t iou;
    } rows[] = {
        {"face holding a face", 1, 7, 6, 0, big, 6, 0, inner, 0, 1, 1, 1, 0},
        {"face inside a face", 1, 7, 6, 0, inner, 6, 0, big, 1, 0, 1, 1, 0},
        {"faces over 90 per cent", 1, 7, 6, 0, shifted, 6, 0, big, 0, 1, 1, 1, 0},
        {"faces at 90 per cent", 1, 7, 6, 0, tenth, 6, 0, big, 1, 1, 1, 1, 0},
        {"faces at 91 per cent", 1, 7, 6, 0, {109, 100, 209, 200}, 6, 0, big, 0, 1, 1, 1, 0},
        {"head holding a head", 1, 7, 1, 1, big, 1, 1, inner, 1, 0, 1, 1, 0},
        {"head inside a head", 1, 7, 1, 1, inner, 1, 1, big, 0, 1, 1, 1, 0},
        {"heads over 90 per cent", 1, 7, 1, 1, big, 1, 1, shifted, 0, 1, 1, 1, 0},
        {"head-shoulder holding one", 1, 7, 1, 2, big, 1, 2, inner, 1, 0, 1, 1, 0},
        {"head-shoulder inside one", 1, 7, 1, 2, inner, 1, 2, big, 0, 1, 1, 1, 0},
        {"head-shoulder mostly covered", 1, 7, 1, 2, big, 1, 2, shifted, 0, 1, 1, 1, 0},
        {"head-shoulder mostly covering", 1, 7, 1, 2, wide, 1, 2, low, 1, 0, 1, 1, 0},
        {"head-shoulders at 90 per cent", 1, 7, 1, 2, big, 1, 2, tenth, 1, 1, 1, 1, 0},
        {"car body under a non-motor", 1, 7, 2, 0, big, 3, 0, nearly, 0, 1, 1, 1, 0},
        {"non-motor over a car body", 1, 7, 3, 0, nearly, 2, 4095, big, 1, 0, 1, 1, 0},
        {"car body and non-motor apart by a tenth", 1, 7, 2, 0, big, 3, 0, tenth, 1, 1, 1, 1, 0},
        {"car body inside a non-motor", 1, 7, 2, 0, big, 3, 0, around, 1, 1, 1, 1, 0},
        {"car head and non-motor", 1, 7, 2, 4096, big, 3, 0, nearly, 1, 1, 1, 1, 0},
        {"bodies, the second smaller", 1, 7, 1, 0, big, 1, 0, lower, 1, 1, 1, 0, 80},
        {"bodies, the first smaller", 1, 7, 1, 0, lower, 1, 0, big, 1, 1, 0, 1, 80},
        {"bodies at IoU 50", 1, 7, 1, 0, big, 1, 0, {100, 100, 200, 150}, 1, 1, 1, 1, 50},
        {"bodies at IoU 54", 1, 7, 1, 0, big, 1, 0, {100, 100, 200, 155}, 1, 1, 1, 0, 54},
        {"body holding a small body", 1, 7, 1, 0, big, 1, 0, {150, 150, 170, 170}, 1, 1, 1, 1, 4},
        {"car body over a non-motor at 86", 1, 7, 2, 0, big, 3, 0, over86, 0, 1, 1, 1, 0},
        {"car body over a non-motor at 85", 1, 7, 2, 0, big, 3, 0, over85, 1, 1, 1, 1, 0},
        {"car body and non-motor at IoU 85", 1, 7, 2, 0, big, 3, 0, iou85, 1, 1, 1, 1, 0},
        {"bodies barely touching", 1, 7, 1, 0, big, 1, 0, edge, 1, 1, 1, 1, 0},
        {"bodies a fifth over each other", 1, 7, 1, 0, big, 1, 0, fifth, 1, 1, 1, 1, 11},
        {"bodies under a fifth over each other", 1, 7, 1, 0, big, 1, 0, underFifth, 1, 1, 1, 1, 0},
        {"body and head", 1, 7, 1, 0, big, 1, 1, lower, 1, 1, 1, 1, 0},
        {"two non-motors", 1, 7, 3, 0, big, 3, 0, lower, 1, 1, 1, 0, 80},
        {"vehicle classes apart", 1, 7, 2, 0, big, 2, 1, lower, 1, 1, 1, 1, 0},
        {"vehicle classes together (1, 6)", 1, 6, 2, 0, big, 2, 1, lower, 1, 1, 1, 0, 80},
        {"vehicle classes together (3, 6)", 3, 6, 2, 0, big, 2, 4096, lower, 1, 1, 1, 0, 80},
        {"vehicle classes apart (2, 6)", 2, 6, 2, 0, big, 2, 1, lower, 1, 1, 1, 1, 0},
    };
    for (const auto& r : rows) {
        Input in(r.alg_type, r.alg_sub_type);
        in.frame({item(r.pt, r.ps, r.p, 1), item(r.qt, r.qs, r.q, 2)});
        MOT_InputOverlapFilter(in.m(), in.env());
        EXPECT_EQ(r.vp, in.det(0).valid) << r.what;
        EXPECT_EQ(r.vq, in.det(1).valid) << r.what;
        EXPECT_EQ(r.fp, in.det(0).overlap_free) << r.what;
        EXPECT_EQ(r.fq, in.det(1).overlap_free) << r.what;
        EXPECT_EQ(r.iou, in.det(0).max_iou) << r.what;
        EXPECT_EQ(r.iou, in.det(1).max_iou) << r.what;
    }
}

// The largest overlaps a detection meets, each from its own side of the pair; a dropped detection
// is compared no more.
TEST(MotInputOverlap, largestOverlapsFromEitherSideAndDroppedBoxesLeave) {
    Input in(1, 7);
    in.frame({item(1, 0, {100, 100, 200, 200}, 1), item(1, 0, {100, 100, 200, 180}, 2),
              item(1, 0, {150, 100, 250, 200}, 3)});
    MOT_InputOverlapFilter(in.m(), in.env());
    const mot_det_t &a = in.det(0), &b = in.det(1), &c = in.det(2);
    EXPECT_EQ(80, a.max_cover_self);  // b covers 80 per cent of a
    EXPECT_EQ(100, a.max_cover_other);
    EXPECT_EQ(80, a.max_iou);
    EXPECT_EQ(100, b.max_cover_self);
    EXPECT_EQ(80, b.max_cover_other);
    EXPECT_EQ(80, b.max_iou);
    EXPECT_EQ(50, c.max_cover_self);
    EXPECT_EQ(50, c.max_cover_other);
    EXPECT_EQ(33, c.max_iou);

    // Three heads: the first, 95 per cent under the second, goes and so never meets the third,
    // which lies inside it but apart from the second.
    Input heads(1, 7);
    heads.frame({item(1, 1, {100, 100, 200, 200}, 1), item(1, 1, {105, 100, 205, 200}, 2),
                 item(1, 1, {100, 120, 104, 180}, 3)});
    MOT_InputOverlapFilter(heads.m(), heads.env());
    EXPECT_EQ(0, heads.det(0).valid);
    EXPECT_EQ(1, heads.det(1).valid);
    EXPECT_EQ(1, heads.det(2).valid);
}

// A box that a first one drops stays dropped when that first one is dropped by a third box later
// in its own scan; and the largest overlaps a box got from a first one stay when the first one
// goes before the box's own scan comes to it.
// A crowd whose overlapping pairs outnumber the list of meeting pairs is compared pair by pair
// all the same: eighty bodies a pixel apart each find their neighbours.
TEST(MotInputOverlap, aCrowdBeyondThePairListIsComparedAllTheSame) {
    Input in(1, 7, 100);
    std::vector<mot_det_item_t> crowd;
    for (int i = 0; i < 80; ++i)
        crowd.push_back(item(
            1, 0, {static_cast<int16_t>(100 + i), 100, static_cast<int16_t>(300 + i), 500}, i + 1));
    in.frame(crowd);
    MOT_InputOverlapFilter(in.m(), in.env());
    for (int i = 0; i < 80; ++i) {
        EXPECT_EQ(1, in.det(i).valid) << i;
        EXPECT_EQ(99, in.det(i).max_iou) << i;  // the neighbour a pixel away
    }
}

TEST(MotInputOverlap, whatAFirstBoxDidStaysWhenItGoesLater) {
    const Box first{100, 100, 200, 200}, small{97, 120, 137, 160}, third{109, 100, 209, 200};
    const struct {
        const char* what;
        int32_t type, sub_type;
    } kinds[] = {{"heads", 1, 1}, {"head-shoulders", 1, 2}, {"faces", 6, 0}};
    for (const auto& k : kinds) {
        Input in(1, 7);
        in.frame({item(k.type, k.sub_type, first, 1), item(k.type, k.sub_type, small, 2),
                  item(k.type, k.sub_type, third, 3)});
        MOT_InputOverlapFilter(in.m(), in.env());
        EXPECT_EQ(0, in.det(0).valid) << k.what;  // over 90 per cent under the third
        EXPECT_EQ(0, in.det(1).valid) << k.what;  // over 90 per cent under the first
        EXPECT_EQ(1, in.det(2).valid) << k.what;
    }
    // A car body meets a lower car body, then goes under a non-motor vehicle.
    Input in(1, 7);
    in.frame({item(2, 0, first, 1), item(2, 0, {100, 100, 200, 180}, 2),
              item(3, 0, {102, 100, 202, 200}, 3)});
    MOT_InputOverlapFilter(in.m(), in.env());
    EXPECT_EQ(0, in.det(0).valid);
    const mot_det_t& lower = in.det(1);
    EXPECT_EQ(1, lower.valid);
    EXPECT_EQ(100, lower.max_cover_self);
    EXPECT_EQ(80, lower.max_cover_other);
    EXPECT_EQ(80, lower.max_iou);
}

// How a car body is covered by the car bodies in front of it (bottoms lower): fully (1), over its
// left or right side from above (4, 5) or from inside (7, 9), across it (3) or within it (10); the
// code is that of the last car that raised the coverage.
TEST(MotInputOcclusion, theCarsInFrontGiveTheCode) {
    const Box p{200, 200, 380, 400};  // taller than wide: sides and heights do not stand in
    const struct {
        const char* what;
        std::vector<std::pair<int32_t, Box>> front;
        int32_t code;
    } rows[] = {
        {"covered whole", {{1, {150, 150, 450, 450}}}, 1},
        {"left side from above", {{1, {100, 100, 300, 450}}}, 4},
        {"left side from inside", {{0, {100, 300, 300, 450}}}, 7},
        {"left side level with the top", {{1, {100, 200, 300, 450}}}, 0},
        {"right side from above", {{1, {300, 100, 500, 450}}}, 5},
        {"right side from inside", {{1, {300, 300, 500, 450}}}, 9},
        {"across from inside", {{1, {100, 300, 500, 450}}}, 3},
        {"across from just inside the top", {{1, {100, 202, 500, 450}}}, 3},
        {"within from inside", {{1, {250, 300, 350, 450}}}, 10},
        {"within from above", {{1, {250, 100, 350, 450}}}, 0},
        {"within up to its right side", {{1, {250, 300, 380, 450}}}, 0},
        {"behind it", {{1, {100, 100, 300, 400}}}, 0},
        {"a car head", {{4096, {100, 100, 300, 450}}}, 0},
        {"apart", {{1, {500, 300, 700, 450}}}, 0},
        {"more cover without a code keeps the code",
         {{1, {250, 350, 350, 450}}, {1, {100, 200, 300, 450}}, {1, {100, 300, 300, 450}}},
         10},
        {"more cover with a code takes it",
         {{1, {250, 350, 350, 450}}, {1, {100, 300, 300, 450}}},
         7},
        {"less cover leaves the code", {{1, {100, 300, 300, 450}}, {1, {250, 350, 350, 450}}}, 7},
    };
    for (const auto& r : rows) {
        Input in(1, 1);
        std::vector<mot_det_item_t> dets{item(2, 0, p, 1)};
        for (const auto& q : r.front)
            dets.push_back(item(2, q.first, q.second, static_cast<int32_t>(dets.size() + 1)));
        in.frame(dets);
        in.det(0).occlusion_code = 66;
        MOT_InputVehicleOcclusion(in.m(), in.env());
        EXPECT_EQ(r.code, in.det(0).occlusion_code) << r.what;
    }
    // Dropped cars neither give a code nor get one.
    Input in(1, 1);
    in.frame({item(2, 0, p, 1), item(2, 0, {150, 150, 450, 450}, 2)});
    in.det(0).occlusion_code = 66;
    in.det(1).valid = 0;
    MOT_InputVehicleOcclusion(in.m(), in.env());
    EXPECT_EQ(0, in.det(0).occlusion_code);
    in.det(0).valid = 0;
    in.det(0).occlusion_code = 66;
    MOT_InputVehicleOcclusion(in.m(), in.env());
    EXPECT_EQ(66, in.det(0).occlusion_code);
    // Heads, tails and windows get no code.
    for (const int32_t part : {4096, 4097, 4098}) {
        Input parts(1, 1);
        parts.frame({item(2, part, p, 1), item(2, 0, {150, 150, 450, 450}, 2)});
        parts.det(0).occlusion_code = 66;
        MOT_InputVehicleOcclusion(parts.m(), parts.env());
        EXPECT_EQ(66, parts.det(0).occlusion_code) << part;
    }
}

// Of two plates covering each other, the smaller goes, in either order, with a line naming both;
// a plate that goes still takes out the smaller plates it covers.
TEST(MotInputPlates, theSmallerOfTwoOverlappingPlatesGoes) {
    const Box small{100, 100, 200, 140}, large{95, 95, 205, 145};
    for (const bool smallFirst : {true, false}) {
        Input in(2, 11);
        in.plates = {item(13, 0, smallFirst ? small : large, 1),
                     item(13, 0, smallFirst ? large : small, 2)};
        ASSERT_EQ(0, in.fill());
        LogCapture log;
        Filter_Overlap_Plate(in.m(), in.env());
        EXPECT_EQ(smallFirst ? 0 : 1, in.det(0).valid);
        EXPECT_EQ(smallFirst ? 1 : 0, in.det(1).valid);
        EXPECT_NE(
            std::string::npos,
            log.text().find(smallFirst ? "[Filter_Overlap_Plate] Plate: 1 set to invalid by Plate: "
                                         "2 IOU: 100 \n"
                                       : "[Filter_Overlap_Plate] Plate: 2 set to invalid by Plate: "
                                         "1 IOU: 100 \n"))
            << log.text();
    }
    Input in(2, 11);
    in.plates = {item(13, 0, {100, 100, 200, 140}, 1), item(13, 0, {110, 96, 220, 144}, 2),
                 item(13, 0, {100, 104, 108, 136}, 3), item(13, 0, {300, 100, 400, 140}, 4),
                 item(13, 0, {300, 100, 400, 140}, 5)};
    ASSERT_EQ(0, in.fill());
    Filter_Overlap_Plate(in.m(), in.env());
    EXPECT_EQ(0, in.det(0).valid);  // 90 per cent under the second
    EXPECT_EQ(1, in.det(1).valid);
    EXPECT_EQ(0, in.det(2).valid);  // inside the first only
    EXPECT_EQ(1, in.det(3).valid);  // equal plates both stay
    EXPECT_EQ(1, in.det(4).valid);

    // A plate goes once more than 85 per cent of it lies under a larger one, in either order.
    for (const int16_t left : {114, 115})
        for (const bool smallFirst : {true, false}) {
            Input pair(2, 11);
            const mot_det_item_t small = item(13, 0, {100, 100, 200, 140}, 1),
                                 large = item(13, 0, {left, 90, 300, 150}, 2);
            pair.plates = smallFirst ? std::vector<mot_det_item_t>{small, large}
                                     : std::vector<mot_det_item_t>{large, small};
            ASSERT_EQ(0, pair.fill());
            Filter_Overlap_Plate(pair.m(), pair.env());
            EXPECT_EQ(left == 114 ? 0 : 1, pair.det(smallFirst ? 0 : 1).valid)
                << left << " " << smallFirst;
            EXPECT_EQ(1, pair.det(smallFirst ? 1 : 0).valid) << left << " " << smallFirst;
        }

    // A small plate 90 per cent under a middle one goes in its own scan, although the middle one
    // goes too (86 per cent under the large one) before its own scan could take the small one.
    Input three(2, 11);
    three.plates = {item(13, 0, {97, 140, 127, 160}, 1), item(13, 0, {114, 90, 230, 210}, 2),
                    item(13, 0, {100, 100, 200, 200}, 3)};
    ASSERT_EQ(0, three.fill());
    Filter_Overlap_Plate(three.m(), three.env());
    EXPECT_EQ(0, three.det(0).valid);
    EXPECT_EQ(1, three.det(1).valid);
    EXPECT_EQ(0, three.det(2).valid);
}

// Regions: in the scanning scenes a detection must have both its top-left and bottom-right corners
// inside every enabled include region, and exclude regions do not count; elsewhere its centre
// decides, outside an include region or inside an exclude region. Whatever the regions, a
// detection the caller marked out of region goes.
TEST(MotInputRegion, cornersInScanningScenesAndTheCentreElsewhere) {
    mot_region_rec_t regions[2];
    std::memset(regions, 0, sizeof(regions));
    const mot_point16_t include[4] = {{0, 0}, {600, 0}, {600, 600}, {0, 600}};
    const mot_point16_t exclude[4] = {{0, 0}, {300, 0}, {300, 300}, {0, 300}};
    regions[0].enable = 1;
    regions[0].region_type = 1;
    regions[0].point_num = 4;
    std::memcpy(regions[0].points, include, sizeof(include));
    regions[1].enable = 1;
    regions[1].region_type = 2;
    regions[1].point_num = 4;
    std::memcpy(regions[1].points, exclude, sizeof(exclude));
    const Box inside{400, 400, 500, 500}, across{500, 400, 700, 500}, excluded{100, 100, 200, 200};
    const struct {
        const char* what;
        int32_t sub;
        int32_t scan_mode;
        Box b;
        uint32_t caller;
        uint8_t valid;
    } rows[] = {
        {"scan, inside", 13, 0, inside, 0, 1},
        {"scan, across the edge", 13, 0, across, 0, 0},
        {"scan, in an exclude region", 13, 0, excluded, 0, 1},
        {"scan mode 1, across the edge", 4, 1, across, 0, 0},
        {"scan, marked by the caller", 13, 0, inside, 1, 0},
        {"centre, inside", 4, 0, inside, 0, 1},
        {"centre, across the edge with the centre in", 4, 0, {500, 400, 690, 500}, 0, 1},
        {"centre, across the edge with the centre out", 4, 0, {500, 400, 710, 500}, 0, 0},
        {"centre, in an exclude region", 4, 0, excluded, 0, 0},
        {"centre, marked by the caller", 4, 0, inside, 0x101, 0},
        {"centre, only a high byte from the caller", 4, 0, inside, 0x100, 1},
    };
    // The scanning scene 8 with parameter 20 judges by the corners too; its neighbours do not.
    const struct {
        int32_t func, sub_func;
        uint8_t valid;
    } scenes[] = {{8, 20, 0}, {8, 19, 1}, {9, 20, 1}};
    for (const auto& sc : scenes) {
        Input in(1, 4);
        in.env()->scene_info.func = sc.func;
        in.env()->scene_info.sub_func = sc.sub_func;
        in.env()->region_cfg.regions = regions;
        in.env()->region_cfg.region_num = 2;
        in.frame({item(1, 0, {500, 400, 690, 500}, 1)});
        MOT_InputRegionFilter(in.m(), in.env());
        EXPECT_EQ(sc.valid, in.det(0).valid) << sc.func << "/" << sc.sub_func;
    }
    for (const auto& r : rows) {
        Input in(1, r.sub);
        in.env()->scan_mode = r.scan_mode;
        in.env()->region_cfg.regions = regions;
        in.env()->region_cfg.region_num = 2;
        mot_det_item_t it = item(1, 0, r.b, 1);
        it.is_out_region = r.caller;
        in.frame({it});
        MOT_InputRegionFilter(in.m(), in.env());
        EXPECT_EQ(r.valid, in.det(0).valid) << r.what;
        EXPECT_EQ(r.valid ? 0 : 1, in.det(0).is_out_region) << r.what;
    }
}

// The scanning scene keeps vehicles of at least 100 x 80 and people of at least 40 x 80 that
// overlap their own class little and have a confidence of 0.3 or more; another class is held to
// the last minimum met before it.
TEST(MotInputScanSize, smallOverlappedOrUnsureDetectionsGo) {
    const struct {
        const char* what;
        std::vector<mot_det_item_t> dets;
        int16_t max_iou;
        std::vector<uint8_t> valid;
    } rows[] = {
        {"vehicle 100 x 80", {item(2, 0, {0, 0, 100, 80}, 1)}, 0, {1}},
        {"vehicle 99 wide", {item(2, 0, {0, 0, 99, 80}, 1)}, 0, {0}},
        {"vehicle 79 high", {item(2, 0, {0, 0, 100, 79}, 1)}, 0, {0}},
        {"person 40 x 80 at 0.3", {item(1, 0, {0, 0, 40, 80}, 1, 0.3f)}, 0, {1}},
        {"person 39 wide", {item(1, 0, {0, 0, 39, 80}, 1)}, 0, {0}},
        {"person 79 high", {item(1, 0, {0, 0, 40, 79}, 1)}, 0, {0}},
        {"person below 0.3", {item(1, 0, {0, 0, 40, 80}, 1, 0.29f)}, 0, {0}},
        {"person overlapped at 20", {item(1, 0, {0, 0, 40, 80}, 1)}, 20, {1}},
        {"person overlapped at 21", {item(1, 0, {0, 0, 40, 80}, 1)}, 21, {0}},
        {"small face first", {item(6, 0, {0, 0, 60, 60}, 1)}, 0, {1}},
        {"small face after a vehicle",
         {item(2, 0, {0, 0, 100, 80}, 1), item(6, 0, {200, 0, 260, 60}, 2)},
         0,
         {1, 0}},
        {"face after a person",
         {item(1, 0, {0, 0, 40, 80}, 1), item(6, 0, {200, 0, 260, 80}, 2)},
         0,
         {1, 1}},
    };
    for (const auto& r : rows) {
        Input in(1, 13);
        in.frame(r.dets);
        for (int32_t i = 0; i < in.m()->count; ++i) in.det(i).max_iou = r.max_iou;
        MOT_InputScanSizeFilter(in.m(), in.env());
        for (size_t i = 0; i < r.valid.size(); ++i)
            EXPECT_EQ(r.valid[i], in.det(static_cast<int32_t>(i)).valid) << r.what << " " << i;
    }
}

// A car body that is all but the box of a class-48 vehicle goes (IoU above 0.9), as does a body
// that is most of a class-10000 person (above 0.7), whether or not the other is still valid.
TEST(MotInputContain, aBodyDoubledByItsFinerClassGoes) {
    const Box b{100, 100, 200, 300};
    const struct {
        const char* what;
        int32_t type, sub, otherSub;
        Box other;
        uint8_t valid;
    } rows[] = {
        {"car at IoU 0.95", 2, 0, 48, {100, 100, 200, 290}, 0},
        {"car at IoU 0.85", 2, 0, 48, {100, 100, 200, 270}, 1},
        {"car beside another class", 2, 0, 47, {100, 100, 200, 300}, 1},
        {"class 48 beside a car", 2, 48, 0, {100, 100, 200, 300}, 1},
        {"person at IoU 0.75", 1, 0, 10000, {100, 100, 200, 250}, 0},
        {"person at IoU 0.65", 1, 0, 10000, {100, 100, 200, 230}, 1},
        {"person beside a head", 1, 0, 1, {100, 100, 200, 300}, 1},
        {"car beside a class-10000 vehicle", 2, 0, 10000, {100, 100, 200, 300}, 1},
    };
    for (const auto& r : rows) {
        Input in(2, 8);
        in.frame({item(r.type, r.sub, b, 1), item(r.type, r.otherSub, r.other, 2)});
        in.det(1).valid = 0;  // not consulted
        MOT_InputContainFilter(in.m(), in.env());
        EXPECT_EQ(r.valid, in.det(0).valid) << r.what;
        // The other way round: the first record is compared too.
        Input swapped(2, 8);
        swapped.frame({item(r.type, r.otherSub, r.other, 2), item(r.type, r.sub, b, 1)});
        swapped.det(0).valid = 0;
        MOT_InputContainFilter(swapped.m(), swapped.env());
        EXPECT_EQ(r.valid, swapped.det(1).valid) << r.what << ", swapped";
    }
}

}  // namespace
}  // namespace zvmot
