// Pieces of the object-merging tests: object records and lists, foreground masks and metadata,
// synthetic detector layers, and a fusion handle carved from a buffer of its own.
#pragma once

#include <cmath>
#include <vector>

#include "plugins/ivs/motion/src/od_mov_fusion.h"
#include "plugins/ivs/motion/src/od_mov_inner.h"
#include "plugins/ivs/motion/test/motion_test_util.h"

namespace kvmotion::test {

// Builds the inputs of object merging in memory and feeds them either to a whole merging handle
// (OdMov) or straight into the fusion stage's own input (FusionBox). Objects go into an ObjList,
// motion into an FgBg's masks and rectangles, and raw detector values into a Layer. OdMov::frame
// links these into its input record by pointer, without copying, so they have to stay alive and in
// place during the call. Rectangles are given in source-picture pixels and scaled down only when
// drawn on a mask. An OdMov needs a successful create before its first frame, while a FusionBox is
// ready once constructed.
inline zvivs_od_obj_info_v2_t makeObj(int16_t x0, int16_t y0, int16_t x1, int16_t y1, float conf,
                                      int32_t bold = 1, int32_t detmode = 0, int32_t sub = 0) {
    zvivs_od_obj_info_v2_t o;
    std::memset(&o, 0, sizeof o);
    o.size = sizeof o;
    o.ulx = x0;
    o.uly = y0;
    o.lrx = x1;
    o.lry = y1;
    o.conf = conf;
    o.bold_type = bold;
    o.detmode = detmode;
    o.sub_type = sub;
    o.layerId = -1;
    o.cellId = -1;
    return o;
}

// An object list over records of its own.
struct ObjList {
    std::vector<zvivs_od_obj_info_v2_t> objs;
    zvivs_od_frame_result_v2_t list{};
    // The list keeps the address of the vector's storage, so objs must not grow after
    // construction, and a copied ObjList would still point at the first one's records.
    explicit ObjList(size_t room = 100) : objs(room) {
        std::memset(&list, 0, sizeof list);
        list.size = sizeof list;
        list.objs = objs.data();
    }
    // Overwrites from the front, for at most `room` records; older records past the new count stay
    // in objs but fall outside the list.
    void set(std::initializer_list<zvivs_od_obj_info_v2_t> in) {
        size_t i = 0;
        for (const auto& o : in) objs[i++] = o;
        list.count = static_cast<int32_t>(i);
    }
};

// A byte mask of the motion size with rectangles of foreground, in source-picture pixels.
struct Mask {
    int w, h, src_w, src_h;
    std::vector<uint8_t> px;
    Mask(int width, int height, int sw, int sh)
        : w(width), h(height), src_w(sw), src_h(sh), px(static_cast<size_t>(width) * height, 0) {}
    void clear() { std::fill(px.begin(), px.end(), 0); }
    // The right and bottom edges are exclusive and the scaling truncates: on a 480-wide mask of a
    // 1920-wide picture, x 60 to 210 marks columns 15 to 51, and x 60 to 63 marks none. Parts
    // outside the mask are skipped, and earlier rectangles stay until clear().
    void fill(int x0, int y0, int x1, int y1) {
        const int mx0 = x0 * w / src_w, mx1 = x1 * w / src_w, my0 = y0 * h / src_h,
                  my1 = y1 * h / src_h;
        for (int y = my0; y < my1 && y < h; ++y)
            for (int x = mx0; x < mx1 && x < w; ++x)
                if (x >= 0 && y >= 0) px[static_cast<size_t>(y) * w + x] = 255;
    }
};

// Foreground/background metadata over a mask, with motion rectangles in source pixels.
struct FgBg {
    Mask fg, bg;
    std::vector<zvivs_md_rect_t> det, trk;
    zvivs_od_fg_bg_info_t info{};
    void* entries[1];
    // info and entries point into this object's own members, so it has to be used where it was
    // built. The rectangle arrays have a fixed room of 300 each.
    FgBg(int w, int h, int sw, int sh) : fg(w, h, sw, sh), bg(w, h, sw, sh), det(300), trk(300) {
        std::memset(&info, 0, sizeof info);
        info.type = ZVIVS_OD_FG_BG_INFO_TYPE;
        info.width = w;
        info.height = h;
        info.valid = 1;
        info.data_len = w * h;
        info.fg_image = fg.px.data();
        info.bg_image = bg.px.data();
        info.md_det = det.data();
        info.md_track = trk.data();
        entries[0] = &info;
    }
    // Tracks are written in either case, but their count stays 0 unless also_tracks is set, so
    // that a test can offer detections without tracks.
    void rects(std::initializer_list<zvivs_md_rect_t> r, bool also_tracks = false) {
        int n = 0;
        for (const auto& x : r) {
            det[n] = x;
            trk[n] = x;
            ++n;
        }
        info.md_det_num = n;
        info.md_track_num = also_tracks ? n : 0;
    }
};

// A detector layer: grid, anchors and classes, values the test plants, the 512-byte anchor block.
struct Layer {
    zvivs_od_feature_t rec{};
    zvivs_meta_anchor_data_t meta{};
    std::vector<float> data;
    Layer(int32_t w, int32_t h, int32_t anchors, int32_t classes, int32_t net = 640,
          bool nhwc = true, int32_t channels = 0) {
        std::memset(&rec, 0, sizeof rec);
        std::memset(&meta, 0, sizeof meta);
        rec.width = w;
        rec.height = h;
        rec.anchor_num = anchors;
        rec.class_num = classes;
        rec.coord_num = 4;
        rec.net_width = net;
        rec.net_height = net;
        rec.channel_num = channels ? channels : anchors * (5 + classes);
        // As a logit, -20 is a probability of about 2e-9, so a cell holds no object until plant()
        // writes one.
        data.assign(static_cast<size_t>(w) * h * rec.channel_num, -20.0f);
        rec.data = data.data();
        rec.data_len = static_cast<int32_t>(data.size());
        rec.meta_anchor_data = &meta;
        meta.magic = ZVIVS_META_ANCHOR_MAGIC;
        meta.version = ZVIVS_META_ANCHOR_VERSION;
        meta.anchor_num = anchors;
        meta.class_num = classes;
        for (int a = 0; a < anchors; ++a) {
            meta.anchors[a][0] = 64.0f;
            meta.anchors[a][1] = 64.0f;
        }
        for (int c = 0; c < classes; ++c) {
            // Class 0 maps to bold type 1, the same type makeObj gives by default.
            meta.bold_type[c] = c + 1;
            meta.sub_type[c] = 0;
        }
        // The flag changes only what the record declares; at() and plant() address the interleaved
        // order either way.
        meta.is_nhwc = nhwc ? 1 : 0;
        meta.width_stride = w;
    }
    // Interleaved value k of anchor a in cell (x, y).
    float& at(int x, int y, int a, int k) {
        // With width 80, 3 anchors and 2 classes, L is 7, and value 4 of anchor 1 in cell (2, 1)
        // is at (82 * 3 + 1) * 7 + 4 = 1733. The step from cell to cell is anchor_num * L, which
        // is the default channel_num.
        const int L = rec.coord_num + 1 + rec.class_num;
        return data[(static_cast<size_t>(x + y * rec.width) * rec.anchor_num + a) * L + k];
    }
    // An object in cell (x, y): centred in the cell, the anchor's size, objectness p.
    void plant(int x, int y, int a, float p, int cls = 0) {
        for (int k = 0; k < 4; ++k) at(x, y, a, k) = 0.0f;
        // The inverse of the sigmoid: p = 0.9 is stored as about 2.2. p must lie strictly between
        // 0 and 1, as either end gives an infinite value.
        at(x, y, a, 4) = std::log(p / (1.0f - p));
        for (int c = 0; c < rec.class_num; ++c) at(x, y, a, 5 + c) = c == cls ? 10.0f : -10.0f;
    }
};

// A fusion handle in a buffer of its own.
class FusionBox {
public:
    FusionBox(int32_t md_w, int32_t md_h, int32_t max) {
        // Creation advances the cursor past what it takes, which is then compared with the
        // computed size; the 64 spare bytes leave room for a small excess to show as a failed
        // expectation. The handle lives in m_block and is freed with it, without a destroy call.
        const int64_t need = zvivs_od_mov_fusion_calc_memsize(md_w, md_h, max);
        m_block.assign(static_cast<size_t>(need) + 64, 0);
        uint8_t* cursor = m_block.data();
        EXPECT_EQ(zvivs_od_mov_fusion_create(&m_handle, &cursor, md_w, md_h, max), 0);
        EXPECT_LE(cursor - m_block.data(), need);
    }
    od_mov_fusion_handle* h() { return m_handle; }
    od_mov_fusion_input* in() { return m_handle->pfusion_input_handle; }
    od_mov_fusion_control_param* c() { return m_handle->pfusion_control_handle; }
    od_mov_fusion_process_handle* p() { return m_handle->pFusionProcessHandle; }
    void setDets(std::initializer_list<zvivs_od_obj_info_v2_t> dets) {
        int n = 0;
        for (const auto& d : dets) in()->dets[n++] = d;
        in()->det_num = n;
    }
    void setMd(std::initializer_list<od_rect_t> rects) {
        int n = 0;
        for (const auto& r : rects) in()->md_rects[n++] = r;
        in()->md_num = n;
    }
    void clearFg() {
        std::memset(in()->fg, 0, static_cast<size_t>(in()->mask_width) * in()->mask_height);
    }
    // The source size divides here and is not among the constructor's arguments, so the control
    // record must hold a non-zero one first. Only the right and bottom are clipped, so x0 and y0
    // must not be negative.
    void fillFg(int x0, int y0, int x1, int y1) {
        const int w = in()->mask_width, hh = in()->mask_height;
        for (int y = y0 * hh / c()->src_height; y < y1 * hh / c()->src_height && y < hh; ++y)
            for (int x = x0 * w / c()->src_width; x < x1 * w / c()->src_width && x < w; ++x)
                in()->fg[static_cast<size_t>(y) * w + x] = 255;
    }

private:
    std::vector<uint8_t> m_block;
    od_mov_fusion_handle* m_handle = nullptr;
};

inline constexpr int kSrcW = 1920, kSrcH = 1080;

// An object-merging handle over 1080p pictures, with one frame's input built per call.
class OdMov {
public:
    OdMov() = default;
    OdMov(const OdMov&) = delete;
    ~OdMov() {
        if (m_handle) {
            EXPECT_EQ(ZV_OD_MOV_Destroy(m_handle), 0);
        }
    }
    // The creation record points at this object's copies of the platform and scene, so the
    // caller's scene may be a temporary. Call it once per object: another call would replace
    // m_handle without destroying the earlier handle.
    int create(const zvivs_alg_scene_info_t& scene, int32_t sensitivity = 50,
               int32_t max_rect = 50) {
        m_platform = makePlatform();
        m_scene = scene;
        std::memset(&m_prm, 0, sizeof m_prm);
        m_prm.size = sizeof m_prm;
        m_prm.platform_config = &m_platform;
        m_prm.scene = &m_scene;
        m_prm.sensitivity = sensitivity;
        m_prm.max_rect_num = max_rect;
        const int rc = ZV_OD_MOV_Create(&m_handle, &m_prm);
        // Keeps the destructor from destroying a handle that was not created.
        if (rc != 0) m_handle = nullptr;
        return rc;
    }
    zvivs_od_mov_handle_t* h() { return static_cast<zvivs_od_mov_handle_t*>(m_handle); }
    void* handle() { return m_handle; }
    zvivs_od_mov_create_prm_t& prm() { return m_prm; }

    // One frame: the detections (or no list), optional metadata, optional layers.
    int frame(ObjList& dets, ObjList& out, FgBg* md = nullptr, Layer* layer = nullptr,
              bool noList = false) {
        std::memset(&m_in, 0, sizeof m_in);
        m_in.size = sizeof m_in;
        // The picture carries only its size and stride; its plane addresses stay null.
        std::memset(&m_pic, 0, sizeof m_pic);
        m_pic.width = kSrcW;
        m_pic.height = kSrcH;
        m_pic.stride = kSrcW;
        m_in.pic = &m_pic;
        // A null result is a different case from a list whose count is 0.
        m_in.result = noList ? nullptr : &dets.list;
        if (md) {
            m_in.metadata = md->entries;
            m_in.metadata_num = 1;
        }
        if (layer) {
            m_in.pfeature = &layer->rec;
            m_in.det_layer_num = 1;
        }
        // No real list has this count, so a test can tell whether the call wrote one.
        out.list.count = -1;
        return ZV_OD_MOV_Process(m_handle, &m_in, &out.list, 1);
    }

private:
    void* m_handle = nullptr;
    zvivs_platform_config_t m_platform{};
    zvivs_alg_scene_info_t m_scene{};
    zvivs_od_mov_create_prm_t m_prm{};
    zvivs_od_mov_input_t m_in{};
    zvivs_pic_v2_t m_pic{};
};

}  // namespace kvmotion::test
