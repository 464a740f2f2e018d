// Feature-map export of the detection layers: sizes, the copy of a frame's tensor in both storage
// orders, the anchor record and the detector without detection layers.
#include <cstring>
#include <vector>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/zoo/OdBase.h"
#include "plugins/common/zoo/src/OdHandle.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

class Zoo_Feature : public ZooTest {};

// The buffers of one frame's feature record.
struct Feature {
    // The record only points into the vectors and the anchor data beside it. A copied Feature
    // would still point at the buffers of its source, and resizing a vector after construction
    // would leave the record with an old address.
    zvivs_od_feature_t rec{};
    std::vector<float> feat, data;
    zvivs_od_anchor_data_t anchors{};
    Feature(int32_t feat_len, int32_t data_len) : feat(feat_len), data(data_len) {
        // The pointers are taken in the constructor body, once every member exists, because rec is
        // declared ahead of the buffers it refers to.
        rec.feat = feat.data();
        rec.feat_len = feat_len;
        rec.feat_data = data.data();
        rec.feat_data_len = data_len;
        rec.anchors_data = &anchors;
    }
};

TEST_F(Zoo_Feature, aFrameOf3x20x20CopiesTo1200ElementsInEitherOrder) {
    const int32_t sizes[4] = {2, 3, 20, 20};
    // Steps are bytes per index, outermost first. A frame takes 3 * 20 * 20 * 4 = 4800 bytes in
    // either layout; here a channel plane is 1600 bytes and a row 80.
    const int32_t nchw_steps[4] = {3 * 20 * 20 * 4, 20 * 20 * 4, 20 * 4, 4};
    // The sizes stay in n, c, h, w order and only the steps change: channels lie 4 bytes apart,
    // pixels 12 and rows 240. The copy therefore has to tell the storage order from the steps.
    const int32_t nhwc_steps[4] = {3 * 20 * 20 * 4, 4, 20 * 3 * 4, 3 * 4};
    for (int order = 0; order < 2; ++order) {
        zvop_matrix_t m = nullptr;
        ASSERT_EQ(0, ZVOP_Matrix_Create2(&m, 4, sizes, order == 0 ? nchw_steps : nhwc_steps,
                                         ZVOP_MATRIX_32F, nullptr, nullptr, 0));
        ZVOP_Matrix_Write(m);
        for (int n = 0; n < 2; ++n)
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < 20; ++y)
                    for (int x = 0; x < 20; ++x) {
                        // Each element gets a value of its own: 20 * y + x stays below 400, the
                        // channel adds thousands and the frame ten thousands. A wrong frame,
                        // channel or position thus shows up as a wrong number.
                        const int32_t at[4] = {n, c, y, x};
                        *static_cast<float*>(ZVOP_Matrix_Ptr2(m, at)) =
                            10000.0f * n + 1000.0f * c + 20.0f * y + x;
                    }
        std::vector<float> dst(1200);
        // -1 is neither of the two orders, so the check below passes only if the call has set it.
        int32_t got_order = -1, written = 0;
        ASSERT_EQ(0, od_feat_copy_tensor(m, 1, dst.data(), 1200, &got_order, &written));
        EXPECT_EQ(written, 1200);
        EXPECT_EQ(got_order, order);
        // Element (c, y, x) of frame 1, packed (c, h, w) or (h, w, c).
        auto want = [](int c, int y, int x) { return 10000.0f + 1000.0f * c + 20.0f * y + x; };
        // Element (2, 5, 7) holds 12107. It lies at 2 * 400 + 107 = 907 when planes are packed and
        // at 107 * 3 + 2 = 323 when channels are interleaved.
        EXPECT_EQ(dst[order == 0 ? (2 * 400 + 5 * 20 + 7) : ((5 * 20 + 7) * 3 + 2)], want(2, 5, 7));
        EXPECT_EQ(dst[order == 0 ? 21 : 63], order == 0 ? want(0, 1, 1) : want(0, 1, 1));
        // One element too few for the 1200 of a frame is an error, not a shortened copy. The next
        // call has room enough but asks for frame 2 of a batch whose frames are 0 and 1.
        EXPECT_EQ(-15, od_feat_copy_tensor(m, 1, dst.data(), 1199, &got_order, &written));
        EXPECT_EQ(-15, od_feat_copy_tensor(m, 2, dst.data(), 1200, &got_order, &written));
        ZVOP_Matrix_Destroy(m);
    }
}

TEST_F(Zoo_Feature, theDetectionLayersOfTheBrightSquareDetector) {
    auto rec = odRecord(modelDir());
    void* h = create(*rec);
    ASSERT_NE(h, nullptr) << m_log.text();
    zvivs_od_get_feature_size_t size{};
    size.byte_size = 128;
    ASSERT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_GET_FEATURE_SIZE, &size));
    EXPECT_EQ(size.block[0].layer_num, 3);
    EXPECT_EQ(size.block[0].total, 6 * 80 * 80);
    EXPECT_EQ(size.block[0].width, 80);
    EXPECT_EQ(size.block[1].total, 6 * 80 * 80);
    EXPECT_EQ(
        (std::vector<int32_t>{80, 80, 6}),
        (std::vector<int32_t>{size.block[1].width, size.block[1].height, size.block[1].channels}));
    EXPECT_EQ(size.block[2].total, 128);
    EXPECT_EQ(
        (std::vector<int32_t>{1, 1, 128}),
        (std::vector<int32_t>{size.block[2].width, size.block[2].height, size.block[2].channels}));
    // The first query ran with layer 0 from the zeroed struct. Layer 2 has 6 * 20 * 20 = 2400
    // elements, which is the buffer size used for the export further down.
    size.layer_id = 2;
    ASSERT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_GET_FEATURE_SIZE, &size));
    EXPECT_EQ(size.block[0].total, 6 * 20 * 20);
    // A region of (160, 90)-(480, 270) on 640 x 360 pictures.
    zvivs_rect_tag region{{160, 90}, {480, 270}};
    zvivs_od_roi_rect_t entry{};
    entry.num = 1;
    entry.rect = &region;
    entry.camera_id = -1;
    entry.axis_type = 3;
    ASSERT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_SET_RECT, &entry));
    auto a = nv12(640, 360, {{300, 150, 40, 40}}), b = nv12(640, 360, {});
    zvivs_pic_t pics[2] = {a->pic, b->pic};
    zvivs_od_result_v1_t results[2];
    // The export below reads the layers that this run leaves behind, so the pictures have to be
    // processed first; record i then belongs to picture i.
    ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, pics, results, 2)) << m_log.text();
    // A data buffer larger than the layer: the length says what was written.
    Feature f0(2400, 3000), f1(2400, 2400);
    // What a caller's record held before is not left in it.
    std::memset(&f0.anchors, 0x5A, sizeof f0.anchors);
    zvivs_od_feature_t* feats[2] = {&f0.rec, &f1.rec};
    ASSERT_EQ(0, ZV_OD_IVS_CNN_GetFeatureByLayerid(h, 2, feats, 2)) << m_log.text();
    EXPECT_EQ(f0.rec.c, 6);
    EXPECT_EQ(f0.rec.h, 20);
    // The length works both ways: it goes in as the capacity, 3000, and comes back as the number
    // of elements written, 2400.
    EXPECT_EQ(f0.rec.feat_data_len, 2400);
    EXPECT_EQ(f0.rec.net_width, 640);
    EXPECT_EQ(f0.rec.anchor_num, 1);
    EXPECT_EQ(f0.rec.layer_num, 3);
    EXPECT_EQ(f0.rec.class_num, 1);
    EXPECT_EQ(f0.rec.thresh, 50);
    EXPECT_EQ(f0.rec.anchors_len, 128);
    EXPECT_EQ(f0.rec.det_word3, 4) << "the node's third word";
    EXPECT_EQ(f0.anchors.det_word11, 1) << "the node's eleventh word";
    EXPECT_EQ(f0.anchors.anchor_num, 1);
    EXPECT_EQ(f0.anchors.class_num, 1);
    EXPECT_EQ(f0.anchors.row_step, 20) << "a row of the 20-wide layer";
    EXPECT_EQ(f0.anchors.byte_size, 512);
    EXPECT_EQ(f0.anchors.type, 519);
    EXPECT_EQ(f0.anchors.order, 0);
    EXPECT_FLOAT_EQ(f0.anchors.anchors[0][0], 32.0f);
    EXPECT_EQ(f0.anchors.obj_type[0], 1);
    EXPECT_EQ(f0.anchors.scale_mode, 1);
    EXPECT_EQ(f0.anchors.roi_enable, 1);
    // Slots after the single anchor and the single class must be zero. Feature starts out zeroed,
    // so only the 0x5A fill above makes these checks prove that the export clears them.
    EXPECT_EQ(f0.anchors.anchors[1][0], 0.0f);
    EXPECT_EQ(f0.anchors.obj_type[1], 0);
    EXPECT_EQ(f0.anchors.sub_type[31], 0);
    // The region comes back scaled to 1024 units on each axis: 160 * 1024 / 640 = 256 and 90 *
    // 1024 / 360 = 256, and likewise 768 for 480 and 270.
    EXPECT_EQ(std::vector<int16_t>(f0.anchors.roi_rect, f0.anchors.roi_rect + 4),
              (std::vector<int16_t>{256, 256, 768, 768}));
    // The layers differ per frame: a square in one, grey in the other.
    EXPECT_NE(f0.data, f1.data);
    // Layer 0 has 38400 elements, far more than either of these buffers can take.
    Feature small(1200, 100);
    zvivs_od_feature_t* one[1] = {&small.rec};
    EXPECT_EQ(-15, ZV_OD_IVS_CNN_GetFeatureByLayerid(h, 0, one, 1));
    EXPECT_EQ(-15, ZV_OD_IVS_CNN_GetFeatureByLayerid(h, 3, one, 1));
    // Layers outside the detector's own are refused before anything is copied.
    zvivs_od_feature_t* big[1] = {&f0.rec};
    for (int32_t layer : {3, -1}) {
        // A buffer that is too small also gives -15, so the log line identifies the refusal.
        // Clearing the log first keeps the message of the previous layer from satisfying the
        // check.
        m_log.clear();
        EXPECT_EQ(-15, ZV_OD_IVS_CNN_GetFeatureByLayerid(h, layer, big, 1)) << layer;
        EXPECT_TRUE(m_log.has("layer_id >= det_names_.size()")) << layer;
    }
    // Two records were accepted above and five exceed the batch. The entries may share one record
    // because the call is refused, and the log again tells this -15 from the others.
    zvivs_od_feature_t* five[5] = {&f0.rec, &f0.rec, &f0.rec, &f0.rec, &f0.rec};
    EXPECT_EQ(-15, ZV_OD_IVS_CNN_GetFeatureByLayerid(h, 0, five, 5));
    EXPECT_TRUE(m_log.has("get feature num must be <= model->batch_szie"));
}

// A layer of the second detection node: its classes follow the first node's in the type lists.
TEST_F(Zoo_Feature, aLaterNodesClassesFollowTheEarlierNodes) {
    auto rec = odRecord(modelPath("two_node_features"));
    void* h = create(*rec);
    ASSERT_NE(h, nullptr) << m_log.text();
    auto pic = nv12(64, 64, {});
    zvivs_od_result_v1_t result;
    ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, &result, 1)) << m_log.text();
    Feature first(2400, 2400), second(2400, 2400);
    zvivs_od_feature_t* one[1] = {&first.rec};
    ASSERT_EQ(0, ZV_OD_IVS_CNN_GetFeatureByLayerid(h, 0, one, 1)) << m_log.text();
    // Layer ids run on across the nodes, so id 1 is the first layer of the second node, while
    // layer_num counts the layers of that node alone.
    one[0] = &second.rec;
    ASSERT_EQ(0, ZV_OD_IVS_CNN_GetFeatureByLayerid(h, 1, one, 1)) << m_log.text();
    EXPECT_EQ(first.anchors.class_num, 2);
    EXPECT_EQ(std::vector<int32_t>(first.anchors.obj_type, first.anchors.obj_type + 2),
              (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(second.anchors.class_num, 2);
    // The first node has two classes, so this node's entries start at index 2 of the type lists.
    // Without that offset the record would repeat 1 and 2.
    EXPECT_EQ(std::vector<int32_t>(second.anchors.obj_type, second.anchors.obj_type + 2),
              (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(std::vector<int32_t>(second.anchors.sub_type, second.anchors.sub_type + 2),
              (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(second.rec.layer_num, 1);
    EXPECT_EQ(first.rec.thresh, 50);
    EXPECT_EQ(second.rec.thresh, 45) << "0.456 is truncated to a percent";
    EXPECT_FLOAT_EQ(second.anchors.anchors[0][0], 32.0f);
    // No region on the input: the whole picture, switched off.
    EXPECT_EQ(std::vector<int16_t>(second.anchors.roi_rect, second.anchors.roi_rect + 4),
              (std::vector<int16_t>{0, 0, 1023, 1023}));
    EXPECT_EQ(second.anchors.roi_enable, 0);
}

// The business flags reach the anchor record: bit 0 as its own word and as class type 3 exported
// as 1; with bit 1 too, type 3 of sub type 0 becomes a person of sub type 10000.
TEST_F(Zoo_Feature, theBusinessFlagsReachTheAnchorRecord) {
    auto rec = odRecord(modelDir());
    void* h = create(*rec);
    ASSERT_NE(h, nullptr) << m_log.text();
    // The flags and type lists are members of the detector behind the opaque handle. The cast
    // gives null if the algorithm is not an OdBase, which the next check catches.
    auto* od = dynamic_cast<OdBase*>(static_cast<p_od_handle*>(h)->p_models->p_model[0].alg);
    ASSERT_NE(od, nullptr);
    ASSERT_EQ(od->obj_type_.size(), 1u);
    od->obj_type_[0] = 3;
    // Assigning makes the list exactly one entry long, in step with the single class in obj_type_,
    // whatever it held before.
    od->sub_type_.assign(1, 0);
    auto pic = nv12(640, 360, {});
    zvivs_od_result_v1_t result;
    ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, &result, 1)) << m_log.text();
    struct Case {
        int32_t flags, bit, type, sub;
    } cases[] = {{0, 0, 3, 0}, {1, 1, 1, 0}, {2, 0, 3, 0}, {3, 1, 1, 10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The flags change after the only run, so the export has to apply them at the time of its
        // own call.
        od->business_logic_ = c.flags;
        Feature f(2400, 2400);
        zvivs_od_feature_t* one[1] = {&f.rec};
        ASSERT_EQ(0, ZV_OD_IVS_CNN_GetFeatureByLayerid(h, 2, one, 1)) << m_log.text();
        EXPECT_EQ(f.anchors.business_bit, c.bit);
        EXPECT_EQ(f.anchors.obj_type[0], c.type);
        EXPECT_EQ(f.anchors.sub_type[0], c.sub);
    }
}

TEST_F(Zoo_Feature, aDetectorWithoutDetectionLayersExportsTheDefaultRecord) {
    auto rec = odRecord(modelPath("od-visible-indoor"));
    void* h = create(*rec);
    ASSERT_NE(h, nullptr) << m_log.text();
    zvivs_od_get_feature_size_t size{};
    ASSERT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_GET_FEATURE_SIZE, &size));
    EXPECT_EQ(size.block[0].layer_num, 0);
    EXPECT_EQ(size.block[0].total, 16);
    auto pic = nv12(640, 360, {});
    zvivs_od_result_v1_t r;
    ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, &r, 1));
    Feature f(16, 16);
    // The non-zero fill makes the later check of data[15] show that the export wrote zeros over
    // it.
    std::fill(f.data.begin(), f.data.end(), 5.0f);
    zvivs_od_feature_t* feats[1] = {&f.rec};
    // Layer 0 is accepted here even though the detector reports no layers; the call then delivers
    // the 16 element default.
    ASSERT_EQ(0, ZV_OD_IVS_CNN_GetFeatureByLayerid(h, 0, feats, 1));
    EXPECT_EQ(f.rec.c, 16);
    EXPECT_EQ(f.rec.thresh, 35);
    EXPECT_EQ(f.rec.anchors_len, 128);
    EXPECT_EQ(f.rec.net_width, 640);
    EXPECT_EQ(f.rec.net_height, 640);
    EXPECT_EQ(f.anchors.type, 110);
    EXPECT_EQ(f.data[15], 0.0f);
    // Either buffer below 16 elements is refused.
    for (const std::pair<int32_t, int32_t>& lens :
         {std::make_pair(16, 15), std::make_pair(15, 16)}) {
        Feature shortOne(lens.first, lens.second);
        feats[0] = &shortOne.rec;
        m_log.clear();
        EXPECT_EQ(-1, ZV_OD_IVS_CNN_GetFeatureByLayerid(h, 0, feats, 1));
        // Both pairs expect the same line with 15, although in the second pair it is feat_len that
        // is short and feat_data_len is 16.
        EXPECT_TRUE(m_log.has("INOUT[feat_data_len(15)] < OD[w_s(1)_w(1)*h(1)*c_s(16)_c(16)]"));
    }
}

// With both business bits a non-motor class of sub type 0 is exported as a fused person; one bit,
// another sub type or another type leave the record as the frame copy wrote it.
TEST_F(Zoo_Feature, theFusedNonMotorClassIsExportedAsAPerson) {
    // Only class 0 has both type 3 and sub type 0. Class 1 fails on its sub type and class 2 on
    // its type, so with flags 3 just the first slot changes.
    const std::vector<int32_t> types = {3, 3, 1}, subs = {0, 5, 0};
    struct Case {
        int32_t flags;
        std::vector<int32_t> type, sub;
    };
    const Case cases[] = {
        {3, {1, 7, 7}, {10000, 7, 7}},
        {1, {7, 7, 7}, {7, 7, 7}},
        {2, {7, 7, 7}, {7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Feature f(16, 16);
        f.anchors.class_num = 3;
        // 7 occurs in neither list, so a slot that still holds it was left alone and not rewritten
        // from the lists. With flags 1 all of them keep it: the change of type 3 to 1 seen in the
        // full export is not made by this function.
        for (int k = 0; k < 3; ++k) f.anchors.obj_type[k] = f.anchors.sub_type[k] = 7;
        ASSERT_EQ(0, od_feat_reset_bold_sub_type(&f.rec, types, subs, c.flags));
        EXPECT_EQ(std::vector<int32_t>(f.anchors.obj_type, f.anchors.obj_type + 3), c.type);
        EXPECT_EQ(std::vector<int32_t>(f.anchors.sub_type, f.anchors.sub_type + 3), c.sub);
    }
    Feature none(16, 16);
    // The constructor always links the anchor data, so the link is cut by hand to reach the
    // refusal of a record without it.
    none.rec.anchors_data = nullptr;
    EXPECT_EQ(-15, od_feat_reset_bold_sub_type(&none.rec, types, subs, 3));
    EXPECT_EQ(-15, od_feat_reset_bold_sub_type(nullptr, types, subs, 3));
}

}  // namespace
