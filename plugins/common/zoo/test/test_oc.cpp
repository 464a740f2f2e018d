// The classification models and service: groups and best class, ties, the business exchange,
// the recurrent state's cycle, feature input, the attribute path over two models, the commands,
// the selection tables and the console.
#include <cmath>
#include <cstring>
#include <string>

#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/OcSelect.h"
#include "plugins/common/zoo/test/OcTest.h"
#include "plugins/common/zoo/zvivs_alg_cmd.h"

namespace {

using namespace zootest;

// Bright box of the 64 x 64 test picture; the crop means behind the networks' scores.
const Box kBright{8, 8, 24, 24};

// Runs the classification service against small test networks and checks codes, records, log lines
// and printed text. OcTest supplies the records, handles and frames; a test creates a handle, asks
// it for its output memory, and builds the frame from that answer, because the layer sizes are
// known only once the model is loaded.
class Zoo_Oc : public OcTest {
protected:
    // Sends one frame through the service and hands back its code unchanged, so refusals can be
    // checked as well as successes. Printed text is swallowed here. Gtest allows a single stdout
    // capture at a time, so never call this between a test's own CaptureStdout and
    // GetCapturedStdout; tests that want the text of a run call ZVIVS_BALG_OC_ProcessVx
    // themselves.
    int32_t run(void* h, OcFrame& f) {
        testing::internal::CaptureStdout();
        const int32_t r = ZVIVS_BALG_OC_ProcessVx(h, &f.in_wrapper, f.out);
        testing::internal::GetCapturedStdout();
        return r;
    }
};

// One model with two groups, of two and three classes, run over two objects in one call. The
// regions are chosen so that the objects end in different classes in both groups, which shows that
// results are kept apart per object as well as per group.
TEST_F(Zoo_Oc, commonClassifierWritesEveryGroupAndTheLastBestClass) {
    auto rec = ocRecord(8, 1);  // oc_normal_visible
    void* h = ocCreate(*rec);
    ASSERT_NE(nullptr, h);
    const balg_oc_output_mem_t mem = outputMem(h);
    EXPECT_EQ(2, mem.attr_num);
    zvivs_balg_oc_output_vx_mem_t stale;
    std::memset(&stale, 0x11, sizeof stale);  // the command clears the record first
    ASSERT_EQ(0, ZVIVS_BALG_OC_Control(h, ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, &stale));
    // memcmp covers the whole nested record, including entries beyond attr_num and feat_num, so a
    // byte still holding 0x11 shows up here although no check of the used fields would look at it.
    EXPECT_EQ(0, std::memcmp(&stale.mem, &mem, sizeof mem));
    EXPECT_EQ(0, mem.feat_num);
    auto pic = nv12(64, 64, {kBright});
    // The first region overlaps the bright box and the second shares no pixel with it. The order
    // matters below: object 0 is the bright one, object 1 the grey one.
    auto f = ocFrame(pic->pic, {rect(10, 10, 30, 30), rect(40, 40, 60, 60)}, mem);
    ASSERT_EQ(0, run(h, *f));
    const zvivs_alg_oc_output_obj_t* bright = f->object(0);
    const zvivs_alg_oc_output_obj_t* grey = f->object(1);
    for (const auto* o : {bright, grey}) {
        EXPECT_EQ(256, o->tag);
        EXPECT_EQ(2, o->attr_num);
        EXPECT_EQ(64, o->attr[0].attr_type);
        EXPECT_EQ(65, o->attr[1].attr_type);
        EXPECT_EQ(2, o->attr[0].class_num);
        EXPECT_EQ(3, o->attr[1].class_num);
        EXPECT_EQ(10, o->attr[1].out_type[0]);
        EXPECT_EQ(12, o->attr[1].out_type[2]);
        EXPECT_EQ(7, o->attr[1].out_sub_type[2]);
    }
    EXPECT_EQ(100, bright->id);
    EXPECT_EQ(1, bright->attr[0].bold_type);
    EXPECT_GT(bright->attr[0].conf, 1.0f);
    // In this group class i has type 10 + i and sub-type 5 + i. The bright object picks class 1,
    // hence 11 and 6; the grey one picks class 2, hence 12 and 7. Type and sub-type must therefore
    // be read at the same index.
    EXPECT_EQ(11, bright->attr[1].bold_type);
    EXPECT_EQ(6, bright->attr[1].sub_type);
    // The object's best class is the last group's.
    EXPECT_EQ(11, bright->bold_type);
    EXPECT_EQ(6, bright->sub_type);
    // The two scores of the first group are negatives of each other, so their sign decides the
    // class: a positive first score gives type 1 for the bright object, a negative one gives type
    // 2 for the grey one.
    EXPECT_FLOAT_EQ(bright->attr[0].out_conf[0], -bright->attr[0].out_conf[1]);
    EXPECT_EQ(2, grey->attr[0].bold_type);
    EXPECT_EQ(12, grey->bold_type);
    EXPECT_EQ(7, grey->sub_type);
    EXPECT_LT(grey->attr[0].out_conf[0], 0.0f);
}

// Scores are [1, 1, 3, 0.5, 3] and class i has type i + 1 and sub-type 10 * (i + 1). Classes 2 and
// 4 tie at 3, and the lower index gives type 3, sub-type 30. Entries 2 and 4 of the group then
// trade places, so type 5 stands at 2 and type 3 at 4. The best class must come from the order
// before the exchange: searched afterwards, the same tie rule would find type 5 first.
TEST_F(Zoo_Oc, tiesTakeTheLowerIndexAndTheBusinessExchangeMovesEntries) {
    auto rec = ocRecord(8, 1, 7);  // oc_indoor_visible: [1, 1, 3, 0.5, 3], business_resverd 1
    void* h = ocCreate(*rec);
    ASSERT_NE(nullptr, h);
    auto pic = nv12(64, 64, {});
    auto f = ocFrame(pic->pic, {rect(4, 4, 40, 40)}, outputMem(h));
    ASSERT_EQ(0, run(h, *f));
    const zvivs_alg_oc_output_obj_t* o = f->object(0);
    EXPECT_EQ(3, o->bold_type);  // class 2 before the equal class 4
    EXPECT_EQ(30, o->sub_type);
    EXPECT_FLOAT_EQ(3.0f, o->score);
    const zvivs_alg_oc_attr_t& g = o->attr[0];
    EXPECT_EQ(3, g.bold_type);
    EXPECT_EQ(5, g.out_type[2]);
    EXPECT_EQ(50, g.out_sub_type[2]);
    EXPECT_EQ(3, g.out_type[4]);
    EXPECT_EQ(30, g.out_sub_type[4]);
    EXPECT_EQ(1, g.out_type[0]);
    EXPECT_FLOAT_EQ(0.5f, g.out_conf[3]);
    // The frame still holds a single object, so the count has to be turned down before the objects
    // are walked.
    f->input.obj_num = 101;  // more objects than a call classifies
    EXPECT_EQ(-15, run(h, *f));
}

// Only business_resverd 1 exchanges entries 2 and 4: with 2 they stay in class order.
TEST_F(Zoo_Oc, otherBusinessValuesKeepTheClassOrder) {
    auto rec =
        ocRecord(8, 2, 7, 2);  // oc_indoor_infrared: as oc_indoor_visible, business_resverd 2
    void* h = ocCreate(*rec);
    ASSERT_NE(nullptr, h);
    auto pic = nv12(64, 64, {});
    auto f = ocFrame(pic->pic, {rect(4, 4, 40, 40)}, outputMem(h));
    ASSERT_EQ(0, run(h, *f));
    const zvivs_alg_oc_attr_t& g = f->object(0)->attr[0];
    // The same scores as in the exchanged case, with types 3 and 5 in their own places. The tied
    // scores are equal, so the types and sub-types, not the confidences, tell whether entries 2
    // and 4 have moved.
    EXPECT_EQ(3, g.out_type[2]);
    EXPECT_EQ(30, g.out_sub_type[2]);
    EXPECT_EQ(5, g.out_type[4]);
    EXPECT_FLOAT_EQ(3.0f, g.out_conf[4]);
}

// The network carries a state that grows by one per run, which makes the run count readable from
// the score. A run from a cleared state scores [-0.5, 0] and picks type 2; each later run has a
// positive first score and picks type 1. Type 2 is thus the sign that the state was cleared just
// before that run.
TEST_F(Zoo_Oc, recurrentStateLivesTwoThousandRunsAndResetsOnFlush) {
    auto rec = ocRecord(8, 2, 0, 3, 0, 1);  // oc_normal_thermal (OCRNN, batch 1)
    void* h = ocCreate(*rec);
    ASSERT_NE(nullptr, h);
    auto pic = nv12(64, 64, {});
    auto f = ocFrame(pic->pic, {rect(4, 4, 40, 40)}, outputMem(h));
    // cls = [hid - 0.5, 0]: class 1 (type 2) from cleared inputs, then class 0 scoring runs - 1.5.
    ASSERT_EQ(0, run(h, *f));
    EXPECT_EQ(2, f->object(0)->bold_type);
    for (int k = 2; k <= 2000; ++k) {
        ASSERT_EQ(0, run(h, *f)) << k;
        // The two ends of the cycle are enough. Run 2 scores 0.5 and run 2000 scores 1998.5; had
        // the state been cleared anywhere between them, the last score would be smaller.
        if (k == 2 || k == 2000) {
            EXPECT_EQ(1, f->object(0)->bold_type) << k;
            EXPECT_FLOAT_EQ(static_cast<float>(k) - 1.5f, f->object(0)->score) << k;
        }
    }
    ASSERT_EQ(0, run(h, *f));  // run 2001: a new cycle
    EXPECT_EQ(2, f->object(0)->bold_type);
    // Run 2002 builds the state up again. The flush checks below need this: from a cleared state
    // the next run would give type 2 whether or not the flush had done anything.
    ASSERT_EQ(0, run(h, *f));
    EXPECT_EQ(1, f->object(0)->bold_type);
    zvivs_alg_flush_t flush{};
    // Neither 1 nor -1 may touch the state, so the run after each flush must still give type 1.
    // The accepted code 0 alone would not tell this apart from a real flush.
    for (int32_t option : {1, -1}) {
        flush.option_type = option;
        EXPECT_EQ(0, ZVIVS_BALG_OC_Control(h, ZVIVS_ALG_CMD_FLUSH, &flush));  // does nothing
        ASSERT_EQ(0, run(h, *f));
        EXPECT_EQ(1, f->object(0)->bold_type) << option;
    }
    flush.option_type = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ZVIVS_BALG_OC_Control(h, ZVIVS_ALG_CMD_FLUSH, &flush));
    // The capture is closed here, before the next run opens its own.
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("hidx memset"));
    ASSERT_EQ(0, run(h, *f));
    EXPECT_EQ(2, f->object(0)->bold_type);
}

// The classifier scores the four floats that the object points to, not the picture: the largest,
// 0.9 at index 2, comes back as the score with type 3. The frame keeps just the address, so vec
// has to stay alive until the run is over. Without a vector the whole call is refused.
TEST_F(Zoo_Oc, featureInputClassifierNeedsItsVector) {
    auto rec = ocRecord(8, 7, 0, 1, 0, 1);  // oc_machineshop_visible (OcFeaCls)
    void* h = ocCreate(*rec);
    ASSERT_NE(nullptr, h);
    auto pic = nv12(64, 64, {});
    auto f = ocFrame(pic->pic, {rect(4, 4, 40, 40)}, outputMem(h));
    float vec[4] = {0.1f, 0.2f, 0.9f, 0.3f};
    f->objs[0].extinput = vec;
    ASSERT_EQ(0, run(h, *f));
    EXPECT_EQ(3, f->object(0)->bold_type);
    EXPECT_FLOAT_EQ(0.9f, f->object(0)->score);
    f->objs[0].extinput = nullptr;
    EXPECT_EQ(-15, run(h, *f));
}

// One handle holds two models that write to the same output objects. The first fills both
// attribute groups, the second adds the feature layer; the last part of the test shows this split
// by running the first model alone.
TEST_F(Zoo_Oc, attributePathRunsBothModelsIntoTheSameObjects) {
    auto rec = ocRecord(8, 132);  // oc_attr_ped + oc_attr_preid
    void* h = ocCreate(*rec);
    ASSERT_NE(nullptr, h);
    const balg_oc_output_mem_t mem = outputMem(h);
    EXPECT_EQ(2, mem.attr_num);
    zvivs_balg_oc_output_vx_mem_t stale;
    std::memset(&stale, 0x11, sizeof stale);  // the command clears the record first
    ASSERT_EQ(0, ZVIVS_BALG_OC_Control(h, ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, &stale));
    EXPECT_EQ(0, std::memcmp(&stale.mem, &mem, sizeof mem));
    ASSERT_EQ(1, mem.feat_num);
    // That is 2048 bytes: 4 items of 128 floats at 4 bytes each. One object's layer takes 512 of
    // them, so the reported size must not be read as the size per object.
    EXPECT_EQ(4 * 4 * 128, mem.feat_bytes[0]);  // the blob at the model's batch of 4
    zvivs_balg_oc_classify_layer_t layers{};
    ASSERT_EQ(0,
              ZVIVS_BALG_OC_Control(h, ZVIVS_BALG_OC_CMD_GET_OUTPUT_CLASSIFY_LAYER_INFO, &layers));
    EXPECT_EQ(2, layers.layer_num);
    EXPECT_EQ(7, layers.oc_type);
    // The caller owns the element and passes its address in versions.items; the command writes
    // into it, with the version text starting at byte 8.
    uint8_t item[128] = {};
    zvivs_feature_version_t versions{};
    versions.items = item;
    ASSERT_EQ(0,
              ZVIVS_BALG_OC_Control(h, ZVIVS_BALG_OC_CMD_GET_ATTRIBUTE_FEATURE_VERSION, &versions));
    EXPECT_STREQ("V1.2.3.240101", reinterpret_cast<const char*>(item + 8));
    std::memset(item, 'z', sizeof item);  // the command clears the caller's element first
    ASSERT_EQ(0,
              ZVIVS_BALG_OC_Control(h, ZVIVS_BALG_OC_CMD_GET_ATTRIBUTE_FEATURE_VERSION, &versions));
    // With the element filled with 'z' beforehand, this compare also needs a terminator from the
    // command: without one the text would run on into the z's. The first call started from a
    // zeroed element, which ends the string by itself.
    EXPECT_STREQ("V1.2.3.240101", reinterpret_cast<const char*>(item + 8));

    auto pic = nv12(64, 64, {kBright});
    auto f = ocFrame(pic->pic, {rect(10, 10, 30, 30), rect(40, 40, 60, 60)}, mem);
    ASSERT_EQ(0, run(h, *f));
    for (int i = 0; i < 2; ++i) {
        const zvivs_alg_oc_output_obj_t* o = f->object(i);
        ASSERT_EQ(2, o->attr_num);
        ASSERT_EQ(1, o->feat_num);
        EXPECT_EQ(1, o->bold_type);  // the attribute classes leave the detector's type
        // This score of the first model serves as the input of the formula for the second model's
        // features below, so the values agree only if both models saw the same crop of the same
        // object.
        const float m = o->attr[0].out_conf[0];
        EXPECT_EQ(i == 0 ? 0 : 1, o->attr[0].bold_type);
        EXPECT_EQ(4, o->attr[1].class_num);
        EXPECT_EQ(128, o->feat[0].channels);
        EXPECT_EQ(1, o->feat[0].width);
        // Channel c holds a slope times m plus an offset. Channel 0 gives -m + 0, channel 64 gives
        // -2/3 m + 0.1, channel 127 gives -2/3 m + 0.8. Channel 3 has slope 0 and is 0.4 for both
        // objects, so the other three are what tie a layer to its own object. Values arrive as
        // computed, with no normalisation.
        for (int c : {0, 3, 64, 127}) {
            const float want = ((c % 7) - 3) / 3.0f * m + ((c * 5) % 11) / 10.0f;
            EXPECT_NEAR(want, o->feat[0].data[c], 1e-4) << i << " " << c;
        }
    }

    // The inner path runs the handle's first model only: its groups, and no feature layer.
    auto g = ocFrame(pic->pic, {rect(10, 10, 30, 30)}, mem);
    // This entry takes the bare input record, where ZVIVS_BALG_OC_ProcessVx takes the wrapper
    // around it. The frame is built with the memory sizes of the whole handle, so room for a
    // feature layer exists and a count of 0 means that none was written.
    ASSERT_EQ(0, ZVIVS_BALG_OC_ProcessInner(h, &g->input, g->out));
    EXPECT_EQ(2, g->object(0)->attr_num);
    EXPECT_EQ(4, g->object(0)->attr[1].class_num);
    EXPECT_EQ(0, g->object(0)->feat_num) << "the feature model is the second one";
}

// Feature data reaches the caller without row padding, whatever layout the network's blob has. The
// first model checks the order inside one object, the second the step from one object of a batch
// to the next.
TEST_F(Zoo_Oc, featureLayersArePackedChannelByChannelRowByRow) {
    auto rec = ocRecord(8, 1);
    rec->path = modelPath("oc_spatial_feature");  // value (c, r, x) = 100 c + 10 r + x
    rec->rec.model_path = rec->path.c_str();
    void* h = ocCreate(*rec);
    ASSERT_NE(nullptr, h) << m_log.text();
    const balg_oc_output_mem_t mem = outputMem(h);
    ASSERT_EQ(1, mem.feat_num);
    EXPECT_EQ(4 * 4 * 2 * 3 * 5, mem.feat_bytes[0]);  // the blob at the model's batch of 4
    auto pic = nv12(64, 64, {});
    auto f = ocFrame(pic->pic, {rect(4, 4, 40, 40)}, mem);
    ASSERT_EQ(0, run(h, *f)) << m_log.text();
    for (int i = 0; i < 1; ++i) {
        const zvivs_alg_oc_output_obj_t* o = f->object(i);
        ASSERT_EQ(1, o->feat_num);
        // Value (c, r, x) is expected at index (c * 3 + r) * 5 + x. For c = 1, r = 2, x = 4 that
        // is index 29, the last of the 30 floats, with value 124. Each digit of the value names
        // its own coordinate, so a swapped pair of axes cannot go unnoticed.
        const zvivs_alg_oc_feature_t& layer = o->feat[0];
        EXPECT_EQ(128, layer.tag);
        EXPECT_EQ(2, layer.channels);
        EXPECT_EQ(3, layer.height);
        EXPECT_EQ(5, layer.width);
        EXPECT_EQ(0, layer.feature_type);
        EXPECT_EQ(0, layer.feature_norm);
        // The padding at the end of each row is left out.
        for (int c = 0; c < 2; ++c)
            for (int r = 0; r < 3; ++r)
                for (int x = 0; x < 5; ++x)
                    EXPECT_FLOAT_EQ(100.0f * c + 10.0f * r + x, layer.data[(c * 3 + r) * 5 + x])
                        << "object " << i << ": " << c << " " << r << " " << x;
    }

    // With padded rows a batch's items lie one padded item apart, not one packed slice: every
    // object of the batch gets its own values.
    auto padded = ocRecord(8, 1);
    padded->path = modelPath("oc_padded_feature");  // [0, 10, 20, 30], rows of 4 floats
    padded->rec.model_path = padded->path.c_str();
    void* p = ocCreate(*padded);
    ASSERT_NE(nullptr, p) << m_log.text();
    // Several objects are needed here: the first item of a batch starts at offset 0 whichever step
    // is used, so a wrong step shows from the second object on.
    auto g = ocFrame(pic->pic, {rect(4, 4, 40, 40), rect(20, 20, 60, 60), rect(1, 1, 9, 9)},
                     outputMem(p));
    ASSERT_EQ(0, run(p, *g)) << m_log.text();
    for (int i = 0; i < 3; ++i) {
        // The expected row [0, 10, 20, 30] is the same for every object. One value per row of 4
        // floats makes an item 16 floats long; with the packed step of 4, object 1 would start on
        // its neighbour's channel 1 and read 10 where 0 belongs.
        const zvivs_alg_oc_feature_t& layer = g->object(i)->feat[0];
        ASSERT_EQ(4, layer.channels);
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(10.0f * c, layer.data[c]) << i << " " << c;
    }
}

// The winning class is the last of the 32, index 31, with type 100 + 31 and sub-type 31. Both the
// copy into the record and the search for the best class therefore have to reach the final slot.
TEST_F(Zoo_Oc, aGroupOfThirtyTwoClassesFillsItsRecord) {
    auto rec = ocRecord(8, 1);
    rec->path = modelPath("oc_attr_full");
    rec->rec.model_path = rec->path.c_str();
    void* h = ocCreate(*rec);
    ASSERT_NE(nullptr, h) << m_log.text();
    auto pic = nv12(64, 64, {});
    auto f = ocFrame(pic->pic, {rect(4, 4, 40, 40)}, outputMem(h));
    ASSERT_EQ(0, run(h, *f)) << m_log.text();
    const zvivs_alg_oc_attr_t& g = f->object(0)->attr[0];
    EXPECT_EQ(32, g.class_num);
    EXPECT_EQ(66, g.attr_type);
    EXPECT_EQ(131, g.bold_type);
    EXPECT_EQ(31, g.sub_type);
    EXPECT_EQ(130, g.out_type[30]);
    EXPECT_FLOAT_EQ(1.0f, g.out_conf[31]);
    EXPECT_EQ(1, f->object(0)->bold_type) << "an attribute model leaves the object's class";
}

// The settings printed at create are the evidence here: the number in brackets is the length of a
// list, followed by its entries. Create is called directly so that this text can be captured, and
// each handle is then put into the fixture's list.
TEST_F(Zoo_Oc, oneBottomLeavesTheGroupListsAtTheirDefault) {
    auto rec = ocRecord(8, 1, 7);  // oc_indoor_visible: OcCommon with one bottom, no group keys
    void* h = nullptr;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, ZVIVS_BALG_OC_Create(&h, &rec->rec)) << m_log.text();
    const std::string shown = testing::internal::GetCapturedStdout();
    m_oc.push_back(h);
    EXPECT_NE(std::string::npos, shown.find("pre_class_num(1)")) << shown;
    EXPECT_NE(std::string::npos, shown.find("attr_type(1)")) << shown;
    EXPECT_EQ(std::string::npos, shown.find("attr_type(2)"));

    // The printed lists, colours left out: one-entry defaults [0] unless the class reads its keys
    // for one bottom (the attribute classifier does).
    const struct {
        const char* model;
        std::vector<const char*> lines;
    } cases[] = {
        {"oc_indoor_visible", {"\tpre_class_num(1)\t 0\n", "\tattr_type(1)\t 0\n"}},
        {"oc_attr_vcc", {"\tpre_class_num(1)\t 0\n", "\tattr_type(1)\t 128\n"}},
        {"oc_attr_preid", {"\tpad_mode:0\n", "\tnormalize(1)\t 0\n"}},
    };
    for (const auto& c : cases) {
        auto one = ocRecord(8, 1);
        one->path = modelPath(c.model);
        one->rec.model_path = one->path.c_str();
        void* m = nullptr;
        testing::internal::CaptureStdout();
        ASSERT_EQ(0, ZVIVS_BALG_OC_Create(&m, &one->rec)) << c.model << m_log.text();
        std::string text = testing::internal::GetCapturedStdout();
        m_oc.push_back(m);
        // Colour codes would split the lines searched for, so each one is cut from its escape
        // character through the closing 'm'. With the escape at 10 and the 'm' at 14, 14 - 10 + 1
        // = 5 characters go. The search resumes at the same index because the rest of the text has
        // moved up to it.
        for (size_t at = text.find('\033'); at != std::string::npos; at = text.find('\033', at))
            text.erase(at, text.find('m', at) - at + 1);
        for (const char* line : c.lines)
            EXPECT_NE(std::string::npos, text.find(line)) << c.model << text;
    }
}

// The recurrent classifier's own commands, on the model itself.
TEST_F(Zoo_Oc, recurrentModelCommands) {
    // The model is created without the service around it, so the commands go straight to its
    // Control method. The set of models has to be filled by hand: the count is set to 1 and the
    // first slot is created, so that balg_ox_models_destroy can take the set at the end.
    balg_ox_param_t param{};
    param.plat_config.platform_type = 75;
    param.plat_config.device[1] = 1;
    param.batch_size = 1;
    balg_ox_models_t models;
    models.num = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, balg_ox_model_create(&models.p_model[0], modelPath("oc_normal_thermal").c_str(),
                                      nntest::modelKey().c_str(), &param))
        << m_log.text();
    testing::internal::GetCapturedStdout();
    AlgBase* alg = models.p_model[0].alg;
    int32_t heads = 0;
    EXPECT_EQ(0, alg->Control(ZVOP_CMD_GET_MULTI_DET_NUM, &heads));
    EXPECT_EQ(1, heads);
    EXPECT_EQ(-15, alg->Control(ZVOP_CMD_GET_MULTI_DET_NUM, nullptr));
    // The model has two classes. The third entry keeps its -1, which shows that the command writes
    // no further than the class count; the caller has to provide room for that many entries.
    int32_t types[3] = {-1, -1, -1};
    EXPECT_EQ(0, alg->Control(ZVOP_CMD_GET_OBJ_TYPE, types));
    EXPECT_EQ(1, types[0]);
    EXPECT_EQ(2, types[1]);
    EXPECT_EQ(-1, types[2]);
    // A non-zero counter is planted so that the reset has something to clear. The cast is
    // unchecked and holds because the model loaded above is the recurrent one; another model path
    // would need another class here.
    static_cast<OCRNN*>(alg)->hidx_ = 5;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, alg->Control(ZVOP_CMD_HIDX_RESET, nullptr));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("[balg_oc][Control]hidx memset"));
    EXPECT_EQ(0, static_cast<OCRNN*>(alg)->hidx_);
    yolo_det_params det[1]{};
    balg_od_thresh_param_t thresh[1]{};
    // The detection-parameter commands reach the engine's nodes of the bottoms; a classifier's
    // bottoms are no detection nodes, so both pass the engine's failure on.
    const struct {
        int32_t cmd;
        void* prm;
        int32_t code;
        const char* text;
    } det_cases[] = {
        {ZVOP_CMD_GET_MODEL_DET_PARAMS, det, -1,
         "ZVOP_CMD_GET_MODEL_DET_PARAMS, params) return error! code:-1"},
        {ZVOP_CMD_SET_MODEL_THRESH, thresh, -1,
         "ZVOP_CMD_SET_MODEL_THRESH, params) return error! code:-1"},
        {ZVOP_CMD_GET_MODEL_DET_PARAMS, nullptr, -15,
         "ZVOP_CMD_GET_MODEL_DET_PARAMS, params) return error! code:-15"},
    };
    // The log is emptied before each case: two of them send the same command and differ in their
    // code alone, so a line left from an earlier case could be taken for the current one. The
    // table holds the end of each message, and the shared beginning is put in front below.
    for (const auto& c : det_cases) {
        m_log.clear();
        EXPECT_EQ(c.code, alg->Control(c.cmd, c.prm)) << c.text;
        EXPECT_TRUE(m_log.has(std::string("zvop_yolo_det_params_operator(nnx_model_->hEngine, "
                                          "bottom_names_, ") +
                              c.text))
            << m_log.text();
    }
    m_log.clear();
    // An unsupported command still returns 0, so the log line is the only sign that nothing was
    // done.
    EXPECT_EQ(0, alg->Control(ZVIVS_BALG_OC_CMD_GET_ATTRIBUTE_FEATURE_VERSION, nullptr));
    EXPECT_TRUE(m_log.has("Control unsupport cmd(1287)")) << m_log.text();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, balg_ox_models_destroy(&models));
    testing::internal::GetCapturedStdout();
}

TEST_F(Zoo_Oc, onlyThePictureClassifiersEnlargeTheirRegions) {
    auto pic = nv12(64, 64, {});
    for (const auto& c : {std::make_pair(ocRecord(8, 2, 0, 3, 0, 1), false),  // OCRNN
                          std::make_pair(ocRecord(8, 1), true)}) {            // OcCommon
        void* h = ocCreate(*c.first);
        ASSERT_NE(nullptr, h);
        auto f = ocFrame(pic->pic, {rect(4, 4, 40, 40)}, outputMem(h));
        // Emptied after create, so that the lines found below come from this run. The picture
        // classifier prints both lines even when the region does not grow, which is why the two
        // rectangles are equal here; the recurrent one prints neither.
        m_log.clear();
        ASSERT_EQ(0, run(h, *f));
        EXPECT_EQ(c.second, m_log.has("ori rect[(4,4),(40,40)]")) << m_log.text();
        EXPECT_EQ(c.second, m_log.has("pad rect[(4,4),(40,40)]"));
    }

    // A model with pad mode 1 grows each region about its centre by its two scales, within the
    // picture.
    auto rec = ocRecord(8, 1);
    rec->path = modelPath("oc_pad_visible");
    rec->rec.model_path = rec->path.c_str();
    void* h = ocCreate(*rec);
    ASSERT_NE(nullptr, h) << m_log.text();
    // Counting both ends, the first region grows from 11 to 22 columns and from 11 to 16 rows. The
    // second grows about column 7 to -4..17: the left side is cut to 0 while the right stays at
    // 17, so cutting does not shift the region. Its bottom stops at 63, the last row of the
    // picture.
    const struct {
        zvivs_rect_tag roi;
        const char* ori;
        const char* pad;
    } cases[] = {
        {rect(20, 20, 30, 30), "ori rect[(20,20),(30,30)]", "pad rect[(14,17),(35,32)]"},
        // Cut at the left and bottom edges of the 64 x 64 picture.
        {rect(2, 50, 12, 62), "ori rect[(2,50),(12,62)]", "pad rect[(0,46),(17,63)]"},
    };
    for (const auto& c : cases) {
        auto f = ocFrame(pic->pic, {c.roi}, outputMem(h));
        m_log.clear();
        ASSERT_EQ(0, run(h, *f));
        EXPECT_TRUE(m_log.has(c.ori)) << m_log.text();
        EXPECT_TRUE(m_log.has(c.pad)) << m_log.text();
    }
}

TEST_F(Zoo_Oc, refusalsAndPlainCommands) {
    // Models whose classes do not fit the records are refused at create.
    int32_t status = 0;
    auto wide = ocRecord(8, 1);
    // The environment's model name wins over the selection tables, so one ordinary record can be
    // used to load each of the unsuitable models in turn.
    setenv("BLAG_OC_MODEL_PREFIX_NAME", "oc_wide", 1);
    EXPECT_EQ(nullptr, ocCreate(*wide, &status));
    EXPECT_LT(status, 0);
    setenv("BLAG_OC_MODEL_PREFIX_NAME", "oc_short_types", 1);
    EXPECT_EQ(nullptr, ocCreate(*wide, &status));
    EXPECT_LT(status, 0);
    for (const char* name : {"oc_short_groups", "oc_short_attr"}) {
        setenv("BLAG_OC_MODEL_PREFIX_NAME", name, 1);
        // Both names must produce the same message, so the log is emptied to keep the first from
        // answering for the second.
        m_log.clear();
        EXPECT_EQ(nullptr, ocCreate(*wide, &status));
        EXPECT_LT(status, 0);
        EXPECT_TRUE(m_log.has("pre_class_num or attr_type shorter than the bottoms"))
            << name << m_log.text();
    }
    // The variable has to go before the next create. The tables answer -2 for function 8,
    // sub-function 1, scene 17, but they would not be asked while a name is set, and the live
    // handle further down would get the wrong model too.
    unsetenv("BLAG_OC_MODEL_PREFIX_NAME");
    auto water = ocRecord(8, 1, 17);
    void* out = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(-2, ZVIVS_ALG_OC_Create(&out, &water->rec));
    EXPECT_EQ(-15, ZVIVS_BALG_OC_Create(&out, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nullptr, out);

    // Commands without a handle.
    EXPECT_EQ(0, ZVIVS_BALG_OC_Control(nullptr, ZVIVS_BALG_OC_CMD_SET_CLASSIFY_DISABLE, nullptr));
    EXPECT_EQ(-15, ZVIVS_BALG_OC_Control(nullptr, ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, nullptr));
    EXPECT_EQ(-3, ZVIVS_BALG_OC_Control(nullptr, 4242, nullptr));
    EXPECT_EQ(0, ZVIVS_ALG_OC_Control(nullptr, 110119, nullptr));
    // Non-zero values, so that a command that wrote nothing would leave a sum of 24.
    int32_t mem[3] = {7, 8, 9};
    EXPECT_EQ(0, ZVIVS_BALG_OC_Control(nullptr, ZVIVS_ALG_CMD_MEM, mem));
    EXPECT_EQ(0, mem[0] + mem[1] + mem[2]);
    zvivs_alg_version_s version{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ZVIVS_BALG_OC_Control(nullptr, ZVIVS_ALG_CMD_GET_VERSION, &version));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, version.version);

    // A live handle: the inner path refuses the attribute entry, counts over 100, and a trampled
    // handle is refused everywhere.
    auto rec = ocRecord(8, 1);
    void* h = ocCreate(*rec);
    ASSERT_NE(nullptr, h);
    auto pic = nv12(64, 64, {});
    auto f = ocFrame(pic->pic, {}, outputMem(h));
    // A frame with no objects is valid and returns 0. The same frame is then refused by the
    // attribute entry, so that -15 is due to the kind of handle and not to the empty frame.
    f->input.obj_num = 0;
    EXPECT_EQ(0, ZVIVS_BALG_OC_ProcessVx(h, &f->in_wrapper, f->out));
    EXPECT_EQ(-15, ZVIVS_BALG_OC_ProcessAttr(h, &f->input, f->out));
    EXPECT_EQ(-15, ZVIVS_BALG_OC_ProcessVx(h, nullptr, f->out));
    f->input.obj_num = 101;
    EXPECT_EQ(-15, ZVIVS_BALG_OC_ProcessVx(h, &f->in_wrapper, f->out));
    // Back to a count that is accepted, so that the refusal with the trampled handle below cannot
    // come from the 101 objects.
    f->input.obj_num = 0;
    auto full =
        ocFrame(pic->pic, std::vector<zvivs_rect_tag>(100, rect(4, 4, 40, 40)), outputMem(h));
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ZVIVS_BALG_OC_ProcessVx(h, &full->in_wrapper, full->out)) << "100 objects at most";
    testing::internal::GetCapturedStdout();
    // The last of the 100 slots carries the tag, so the run went through all its batches.
    EXPECT_EQ(256, full->object(99)->tag);
    // The first 32-bit word of a handle marks it as live, and every entry called below refuses the
    // handle while the word is wrong. The saved value must be put back at the end: with 7 in place
    // even the release answers -15, and the handle could no longer be given back.
    uint32_t* magic = static_cast<uint32_t*>(h);
    const uint32_t saved = *magic;
    *magic = 7;
    EXPECT_EQ(-15, ZVIVS_BALG_OC_ProcessVx(h, &f->in_wrapper, f->out));
    EXPECT_EQ(-15, ZVIVS_BALG_OC_Control(h, ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, mem));
    EXPECT_EQ(-15, ZVIVS_BALG_OC_Release(h));
    *magic = saved;
    EXPECT_EQ(-15, ZVIVS_BALG_OC_Release(nullptr));
}

// What ocRegister received last, and the code it is to answer with. They stand at file level
// because ocRegister is a plain function with no fixture to write to. They outlive a test, so a
// test sets both before it relies on them.
ZVIVS_SDK_DebugCmd g_oc_registered{};
int32_t g_oc_register_result = 0;
int32_t ocRegister(const ZVIVS_SDK_DebugCmd* cmd) {
    // The record is copied, not its address, since the test reads it after the call that delivered
    // it has returned.
    g_oc_registered = *cmd;
    return g_oc_register_result;
}

TEST_F(Zoo_Oc, consoleRegistrationHandsTheDispatcherUnderItsName) {
    zvivs_alg_debugcmd_reg_t reg{};
    reg.byte_size = 128;
    reg.cbFunc = ocRegister;
    g_oc_registered = ZVIVS_SDK_DebugCmd{};
    g_oc_register_result = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ZVIVS_BALG_OC_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ("balg_oc", g_oc_registered.name);
    EXPECT_EQ(&oc_debug_callback, g_oc_registered.func);
    EXPECT_NE(std::string::npos, out.find("oc got alg param!"));
    // Any non-zero code from the registration function has to come back unchanged and be logged;
    // -9 is unlike the codes the service itself gives in these tests.
    g_oc_register_result = -9;
    testing::internal::CaptureStdout();
    EXPECT_EQ(-9, ZVIVS_BALG_OC_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m_log.has("debug_reg->cbFunc(&oc_debug_callback) return error! code:-9"));
    EXPECT_EQ(-15, ZVIVS_BALG_OC_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, nullptr));
    EXPECT_TRUE(
        m_log.has("(debug_reg != NULL) failed. oc_control_cmd_debug_regfunc debug_reg is  null"));
    g_oc_register_result = 0;
}

TEST_F(Zoo_Oc, consoleSwitches) {
    // Plays the console: builds the argument list, module name first, and returns the code
    // together with the printed text. The words are string constants behind a const_cast, so the
    // dispatcher may read them but must not write to them.
    auto call = [](std::initializer_list<const char*> words) {
        std::vector<char*> argv;
        for (const char* w : words) argv.push_back(const_cast<char*>(w));
        testing::internal::CaptureStdout();
        const int32_t r = oc_debug_callback(static_cast<int32_t>(argv.size()), argv.data());
        const std::string out = testing::internal::GetCapturedStdout();
        return std::make_pair(r, out);
    };
    // The level belongs to the module and not to a handle, so it is saved here and put back below;
    // otherwise later tests would run with a different log. Level 7 is tried first and refused, 6
    // is accepted and read back.
    const int32_t level = alg_log_get_level(BALG_OC_MODULE);
    EXPECT_EQ(-2, call({"balg_oc", "loglevel", "7"}).first);
    EXPECT_EQ(0, call({"balg_oc", "loglevel", "6"}).first);
    EXPECT_EQ(6, alg_log_get_level(BALG_OC_MODULE));
    alg_log_set_level(BALG_OC_MODULE, level);
    // A command with too few words is refused: first no switch at all, then a switch without its
    // value.
    EXPECT_EQ(-2, call({"balg_oc"}).first);
    EXPECT_EQ(-2, call({"balg_oc", "time"}).first);
    EXPECT_NE(std::string::npos, call({"balg_oc", "time", "1"}).second.find("time_e:1"));
    EXPECT_EQ(0, call({"balg_oc", "cmd", "1"}).first);
    EXPECT_EQ(-2, call({"balg_oc", "model", "thresh", "1"}).first);
    EXPECT_NE(std::string::npos,
              call({"balg_oc", "model", "profile", "1"}).second.find("profile:1"));
    // The setting line stands between two banner lines of its word, then the summary.
    const std::string shown = call({"balg_oc", "model", "show", "1"}).second;
    const std::string stars = "[show]******************************\n";
    // The second search starts one character after the first banner, or it would find the same one
    // again. The positions are then compared to check the order of the printed lines.
    const size_t first = shown.find(stars), line = shown.find("[show][balg_oc]show_e:1\n"),
                 second = shown.find(stars, first + 1), summary = shown.find("[model][balg_oc]");
    ASSERT_NE(std::string::npos, first) << shown;
    EXPECT_LT(first, line) << shown;
    EXPECT_LT(line, second) << shown;
    // npos is the largest size_t, so an absent second banner would satisfy the comparison just
    // above; this check rules that out.
    EXPECT_NE(std::string::npos, second) << shown;
    EXPECT_LT(second, summary) << shown;
    EXPECT_EQ(0, call({"balg_oc", "model", "show", "0"}).first);
    EXPECT_EQ(0, call({"balg_oc", "cmd", "0"}).first);
    // Profile was switched on above and not switched off by its own word. Setting mem prints the
    // summary, and profile:0 in it shows that "cmd 0" has cleared it. The switches are shared by
    // all handles, so they are also left off for the tests that follow.
    EXPECT_NE(std::string::npos, call({"balg_oc", "model", "mem", "0"}).second.find("profile:0"));
    EXPECT_EQ(-2, call({"balg_oc", "nosuch"}).first);
    EXPECT_EQ(0, call({"balg_oc", "env"}).first);
}

// "cmd 0" switches every switch off: a handle prints no more cost lines after it.
TEST_F(Zoo_Oc, cmdZeroStopsTheCostLines) {
    auto rec = ocRecord(8, 1);
    void* h = ocCreate(*rec);
    ASSERT_NE(nullptr, h);
    auto pic = nv12(64, 64, {kBright});
    auto f = ocFrame(pic->pic, {rect(10, 10, 30, 30)}, outputMem(h));
    const auto console = [](const char* word, const char* value) {
        char* argv[] = {const_cast<char*>("balg_oc"), const_cast<char*>(word),
                        const_cast<char*>(value)};
        testing::internal::CaptureStdout();
        const int32_t r = oc_debug_callback(3, argv);
        testing::internal::GetCapturedStdout();
        return r;
    };
    // Runs the frame and returns what was printed. The fixture's run would throw that text away.
    const auto printed = [&] {
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, ZVIVS_BALG_OC_ProcessVx(h, &f->in_wrapper, f->out));
        return testing::internal::GetCapturedStdout();
    };
    // The handle already exists at this point, so the switch has to be looked up at each run and
    // not once at create. Seeing the cost line first gives the later absence its meaning.
    ASSERT_EQ(0, console("time", "1"));
    EXPECT_NE(std::string::npos, printed().find("[OC-TIME]"));
    ASSERT_EQ(0, console("cmd", "0"));
    EXPECT_EQ(std::string::npos, printed().find("[OC-TIME]"));
}

// The selection tables: (function, sub-function, scene, sub-scene, image) -> models or a code.
struct Pick {
    int func, sub, scene, subscene, image;
    // The exact code expected from oc_select_model. With a code other than 0 the names are not
    // compared.
    int32_t code;
    // File name without directory and platform ending. An empty second name means that one model
    // is expected.
    const char* first;
    const char* second;
};

TEST_F(Zoo_Oc, selectionTables) {
    // Rows of function 8 are answered by the IVS table, 17 by the PTZT one and 26 by the TIDS one.
    // Sub-functions 128 to 131 of function 8 each name one attribute model; 132 pairs the models
    // of 128 and 130, and 133 those of 129 and 131. Refusals are told apart: sub-function 4 with
    // image 1 gives -1, the other refused rows -2. A new table entry needs its row here.
    const Pick picks[] = {
        {8, 1, 0, 0, 0, 0, "oc_normal_visible", ""},
        {8, 1, 0, 0, 2, 0, "oc_normal_infrared", ""},
        {8, 1, 17, 0, 1, -2, "", ""},
        {8, 2, 17, 0, 1, 0, "oc_water_thermal", ""},
        {8, 2, 17, 0, 0, -2, "", ""},
        {8, 4, 0, 0, 1, -1, "", ""},
        {8, 6, 3, 0, 0, -2, "", ""},
        {8, 12, 24, 1, 0, 0, "oc_animal_bird", ""},
        {8, 14, 23, 0, 0, -2, "", ""},
        {8, 14, 23, 2, 0, 0, "oc_super_high_position_visible", ""},
        {8, 14, 23, 3, 2, 0, "oc_near_target_position_infrared", ""},
        {8, 14, 23, 3, 1, -2, "", ""},
        {8, 14, 5, 0, 0, 0, "oc_shortcut", ""},
        {8, 14, 0, 0, 0, 0, "oc_shortcut", ""},
        {8, 15, 23, 2, 2, 0, "oc_smart_panotraffic_high_infrared", ""},
        {8, 132, 0, 0, 0, 0, "oc_attr_ped", "oc_attr_preid"},
        {8, 133, 0, 0, 0, 0, "oc_attr_vcc", "oc_attr_vreid"},
        {8, 99, 0, 0, 0, -2, "", ""},
        {17, 1, 17, 0, 1, 0, "ptzt_oc_water_visible", ""},
        {17, 130, 0, 0, 0, 0, "ptzt_oc_attr_preid", ""},
        {17, 5, 23, 0, 1, -2, "", ""},
        {26, 4, 0, 0, 2, 0, "oc-tids-animal-visible", ""},
        {26, 8, 0, 0, 1, 0, "oc-tids-uav-thermal", ""},
        {26, 8, 0, 0, 5, -2, "", ""},
        {26, 9, 0, 0, 0, -2, "", ""},
        {11, 1, 0, 0, 0, -2, "", ""},
        // Every other row of the three tables.
        {8, 17, 0, 0, 1, 0, "oc_normal_thermal", ""},
        {8, 18, 0, 0, 3, -2, "", ""},
        {8, 18, 0, 0, 2, 0, "oc_normal_infrared", ""},
        {8, 19, 7, 0, 2, 0, "oc_indoor_visible", ""},
        {8, 1, 5, 0, 0, -2, "", ""},
        {8, 2, 0, 0, 1, 0, "oc_normal_thermal", ""},
        {8, 2, 0, 0, 0, 0, "oc_normal_visible", ""},
        {8, 2, 0, 0, 2, 0, "oc_normal_infrared", ""},
        {8, 2, 7, 0, 1, 0, "oc_indoor_thermal", ""},
        {8, 2, 7, 0, 0, 0, "oc_indoor_visible", ""},
        {8, 2, 7, 0, 2, 0, "oc_indoor_infrared", ""},
        {8, 2, 14, 0, 1, 0, "oc_personcount_thermal", ""},
        {8, 2, 15, 0, 1, 0, "oc_hand_thermal", ""},
        {8, 2, 14, 0, 0, -2, "", ""},
        {8, 3, 9, 4, 5, 0, "oc_normal_visible", ""},
        {8, 4, 0, 0, 0, 0, "oc_climb_visible", ""},
        {8, 4, 0, 0, 2, 0, "oc_climb_infrared", ""},
        {8, 5, 9, 0, 1, 0, "oc_wupin_visible", ""},
        {8, 6, 0, 0, 1, 0, "oc_coal_normal", ""},
        {8, 6, 7, 0, 2, 0, "oc_coal_indoor", ""},
        {8, 7, 3, 0, 1, 0, "oc_machineshop_visible", ""},
        {8, 12, 24, 0, 1, 0, "oc_animal_universal", ""},
        {8, 12, 24, 2, 0, -2, "", ""},
        {8, 12, 5, 0, 0, -2, "", ""},
        {8, 13, 0, 0, 0, 0, "oc_airportuniversal_visible", ""},
        {8, 13, 23, 0, 0, 0, "oc_airportHD_visible", ""},
        {8, 13, 0, 0, 1, -2, "", ""},
        {8, 14, 1, 0, 1, 0, "oc_shortcut_traffic", ""},
        {8, 14, 23, 1, 0, 0, "oc_super_high_position_visible", ""},
        {8, 14, 23, 1, 2, 0, "oc_super_high_position_infrared", ""},
        {8, 14, 23, 3, 0, 0, "oc_near_target_position_visible", ""},
        {8, 14, 23, 5, 0, -2, "", ""},
        {8, 15, 0, 0, 1, 0, "oc_smart_panotraffic_normal_visible", ""},
        {8, 15, 23, 0, 0, -2, "", ""},
        {8, 15, 23, 3, 2, 0, "oc_smart_panotraffic_near_infrared", ""},
        {8, 15, 23, 3, 0, 0, "oc_smart_panotraffic_near_visible", ""},
        {8, 15, 23, 1, 2, 0, "oc_smart_panotraffic_normal_infrared", ""},
        {8, 15, 23, 1, 0, 0, "oc_smart_panotraffic_normal_visible", ""},
        {8, 15, 23, 2, 0, 0, "oc_smart_panotraffic_high_visible", ""},
        {8, 15, 23, 1, 1, -2, "", ""},
        {8, 15, 23, 4, 0, -2, "", ""},
        {8, 128, 0, 0, 0, 0, "oc_attr_ped", ""},
        {8, 129, 0, 0, 0, 0, "oc_attr_vcc", ""},
        {8, 130, 0, 0, 0, 0, "oc_attr_preid", ""},
        {8, 131, 0, 0, 0, 0, "oc_attr_vreid", ""},
        {17, 1, 0, 0, 0, 0, "ptzt_oc_normal_visible", ""},
        {17, 1, 0, 0, 2, 0, "ptzt_oc_normal_infrared", ""},
        {17, 1, 0, 0, 1, 0, "ptzt_oc_normal_thermal", ""},
        {17, 1, 7, 0, 2, 0, "ptzt_oc_indoor_visible", ""},
        {17, 1, 5, 0, 0, -2, "", ""},
        {17, 2, 0, 0, 1, 0, "ptzt_oc_normal_thermal", ""},
        {17, 2, 0, 0, 0, 0, "ptzt_oc_normal_visible", ""},
        {17, 2, 0, 0, 2, 0, "ptzt_oc_normal_infrared", ""},
        {17, 2, 7, 0, 1, 0, "ptzt_oc_indoor_thermal", ""},
        {17, 2, 7, 0, 0, 0, "ptzt_oc_indoor_visible", ""},
        {17, 2, 7, 0, 2, 0, "ptzt_oc_indoor_infrared", ""},
        {17, 2, 17, 0, 1, 0, "ptzt_oc_water_thermal", ""},
        {17, 2, 17, 0, 0, -2, "", ""},
        {17, 3, 9, 0, 1, 0, "ptzt_oc_normal_visible", ""},
        {17, 4, 24, 0, 1, 0, "ptzt_oc_animal_universal", ""},
        {17, 4, 24, 1, 1, 0, "ptzt_oc_animal_bird", ""},
        {17, 4, 24, 2, 0, -2, "", ""},
        {17, 4, 5, 0, 0, -2, "", ""},
        {17, 5, 0, 0, 0, 0, "ptzt_oc_airportuniversal_visible", ""},
        {17, 5, 23, 0, 0, 0, "ptzt_oc_airportHD_visible", ""},
        {17, 6, 9, 0, 2, 0, "ptzt_oc_shortcut", ""},
        {17, 99, 0, 0, 0, -2, "", ""},
        {26, 1, 0, 0, 0, 0, "oc-tids-normal-visible", ""},
        {26, 2, 0, 0, 1, 0, "oc-tids-normal-thermal", ""},
        {26, 3, 0, 0, 2, 0, "oc-tids-normal-visible", ""},
        {26, 5, 0, 0, 1, 0, "oc-tids-normal-thermal", ""},
        {26, 4, 0, 0, 1, 0, "oc-tids-animal-thermal", ""},
        {26, 6, 0, 0, 0, 0, "oc-tids-machineshop-visible", ""},
        {26, 6, 0, 0, 1, 0, "oc-tids-machineshop-thermal", ""},
        {26, 7, 0, 0, 2, 0, "oc-tids-airport-visible", ""},
        {26, 7, 0, 0, 1, 0, "oc-tids-airport-thermal", ""},
        {26, 8, 0, 0, 0, 0, "oc-tids-uav-visible", ""},
        {26, 2, 0, 0, 3, -2, "", ""},
        {8, 6, 1, 0, 0, -2, "", ""},
        {8, 6, 17, 0, 0, -2, "", ""},
    };
    for (const Pick& c : picks) {
        balg_ox_param_t p{};
        p.func_type = c.func;
        p.sub_func_type = c.sub;
        p.scene_type = c.scene;
        p.sub_scene_type = c.subscene;
        p.image_type = c.image;
        p.plat_config.platform_type = 75;
        // A directory, so the selection has to build the full path from it, the chosen name and
        // the platform's ending.
        std::snprintf(p.p_model_path, sizeof p.p_model_path, "/m");
        balg_ox_models_t m;
        testing::internal::CaptureStdout();
        const int32_t r = oc_select_model(&p, &m);
        testing::internal::GetCapturedStdout();
        const std::string tail = "_3516dv500_npu.nnx";
        // Cuts "/m/" and the ending off by length. For oc_normal_visible the path has 38
        // characters, and 38 - 3 - 18 leaves the 17 of the name. A string too short for that is
        // returned whole, which keeps the subtraction from wrapping and shows the odd path in the
        // failure message.
        auto name = [&](int i) {
            std::string s = m.pp_model_path[i];
            return s.size() > 3 + tail.size() ? s.substr(3, s.size() - 3 - tail.size()) : s;
        };
        EXPECT_EQ(c.code, r) << c.func << "/" << c.sub << "/" << c.scene << "/" << c.subscene << "/"
                             << c.image;
        if (r != 0) continue;
        EXPECT_EQ(c.first, name(0)) << c.sub;
        EXPECT_EQ(*c.second ? 2 : 1, m.num) << c.sub;
        if (*c.second) {
            EXPECT_EQ(c.second, name(1));
        }
    }
    // A file path wins over everything, the environment's model name over the tables.
    balg_ox_param_t p{};
    // This function has no table, so the 0 expected below can come only from the file path and,
    // later, from the environment's name.
    p.func_type = 99;
    p.plat_config.platform_type = 75;
    std::snprintf(p.p_model_path, sizeof p.p_model_path, "/x/own.nnx");
    balg_ox_models_t m;
    m.num = 2;  // as a two-model choice left it
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, oc_select_model(&p, &m));
    EXPECT_STREQ("/x/own.nnx", m.pp_model_path[0]);
    EXPECT_EQ(1, m.num) << "the named file is the only model";
    std::snprintf(p.p_model_path, sizeof p.p_model_path, "/m");
    setenv("BLAG_OC_MODEL_PREFIX_NAME", "mine", 1);
    EXPECT_EQ(0, oc_select_model(&p, &m));
    // Removed right after the call, since the variable holds for the whole process and would
    // decide the model of each handle created later. The result is checked afterwards from m.
    unsetenv("BLAG_OC_MODEL_PREFIX_NAME");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, m.num);
    EXPECT_STREQ("/m/mine_3516dv500_npu.nnx", m.pp_model_path[0]);
    EXPECT_EQ(-15, oc_select_model(nullptr, &m));
}

TEST_F(Zoo_Oc, selectionBranchesCheckTheirRecordsAndThePathBuild) {
    balg_ox_param_t p{};
    p.func_type = 8;
    // A valid choice in the IVS table, so the refusal from select_ivs_oc_model below is due to the
    // null model set.
    p.sub_func_type = 3;
    p.plat_config.platform_type = 75;
    std::snprintf(p.p_model_path, sizeof p.p_model_path, "/m");
    testing::internal::CaptureStdout();
    EXPECT_EQ(-15, select_ivs_oc_model(&p, nullptr));
    EXPECT_EQ(-15, select_ptzt_oc_model(&p, nullptr));
    EXPECT_EQ(-15, select_tids_oc_model(&p, nullptr));
    balg_ox_models_t m{};
    EXPECT_EQ(-15, select_tids_oc_model(nullptr, &m));
    EXPECT_EQ(-15, select_tids_oc_model(&p, &m)) << "an IVS record";
    // The same record with the function changed to 26 is now accepted, which shows that the
    // function type was the reason for the -15 before it.
    p.func_type = 26;
    p.sub_func_type = 1;
    EXPECT_EQ(0, select_tids_oc_model(&p, &m));
    // A platform the path builder does not know: its code comes back, for any function.
    p.plat_config.platform_type = 9999;
    const int32_t tids = oc_select_model(&p, &m);
    p.func_type = 8;
    // This sub-function selects two models, so the failed path build is met in the branch for
    // pairs as well as in the single-model one above.
    p.sub_func_type = 133;
    const int32_t ivs = oc_select_model(&p, &m);
    testing::internal::GetCapturedStdout();
    EXPECT_LT(tids, 0);
    // Equal codes show that both branches pass on the path builder's own code instead of putting
    // one of theirs in its place.
    EXPECT_EQ(ivs, tids);
}

}  // namespace
