// The pre-processing and YOLO nodes on their own: parameter modes, regions, commands, the
// geometry they exchange and the mapping of boxes back into the images.
#include <gtest/gtest.h>

#include <cstring>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/src/node/PreprocNode.h"
#include "plugins/common/nn/src/node/YoloPostprocNode.h"
#include "plugins/common/nn/test/nodes/NodeTestKit.h"

using namespace ZVOP::NNX;

namespace {

// A node that records the commands it is sent.
class Listener : public INode {
public:
    // The base class gets four null pointers, so a listener can live on a test's stack without a
    // definition, context or workspace. create, destroy and run report success and do nothing; the
    // class matters through control alone.
    Listener() : INode(nullptr, nullptr, nullptr, nullptr) {}
    int32_t create() override { return 0; }
    int32_t destroy() override { return 0; }
    int32_t run() override { return 0; }
    // What param points to depends on the code. 0 and 0x500 are the sub-codes under which a
    // pre-processing node announces its images, and param is then a yolo_rectify_param;
    // NODE_CMD_UPDATE_INPUT brings the name of a blob as a C string. For these codes param is read
    // unchecked and must not be null. Any other code is recorded without touching param.
    int32_t control(uint32_t cmd, void* param) override {
        commands.push_back(cmd);
        if (cmd == 0 || cmd == 0x500) rectify = *static_cast<const yolo_rectify_param*>(param);
        if (cmd == NODE_CMD_UPDATE_INPUT) text = static_cast<const char*>(param);
        if (order) order->push_back(this);
        // The answer is settable so that a test can make a listener refuse and watch what the
        // notifying node returns. The command is recorded before the answer is given, so a refused
        // notification still shows up in the list.
        return result;
    }
    std::vector<uint32_t> commands;
    // Every listener that shares one list appends itself when it is told something.
    std::vector<const Listener*>* order = nullptr;
    // A copy of the last record received, so it can be examined after the sender's own record is
    // gone. The copy is shallow: pImage still points at the sender's array, which lets a test
    // compare it with the node's slots by address.
    yolo_rectify_param rectify{};
    // Copied out of the sender's C string, so it stays valid after the command returns.
    std::string text;
    int32_t result = 0;
};

// Builds the JSON of one gray 16 x 8 node. `param` is appended inside "param" behind a comma, and
// left out with its comma when empty, so the text stays valid JSON. Tests alter the other keys by
// searching for their exact spelling, such as the 16 characters of "fixed_scale": 0, and replacing
// them. A change of spacing or wording here makes find return npos, and replace then throws
// std::out_of_range.
std::string preproc(const std::string& param, const char* top = "out") {
    return std::string(R"({"type": "Preproc", "name": "pre", "bottom": ["data"], "top": [")") +
           top +
           R"("], "param": {"resize_mode": "billier", "fixed_scale": 0, "fill_color": [0, 0, 0],
              "csc_mode": "default", "color_space": "y", "resize_width": 16,
              "resize_height": 8)" +
           (param.empty() ? "" : ", " + param) + "}}";
}

// Builds a one-class v5 node whose inputs are named l0, l1 and so on, with one 32 x 32 anchor per
// layer. For two layers the lists read "l0", "l1" and [32, 32], [32, 32], which is the text the
// anchor tests search for and replace. The limit of 4 objects and the single threshold pair are
// what the expected sizes and messages of the later tests are computed from.
std::string yolo(const std::string& param, int layers = 1) {
    std::string bottoms, anchors;
    for (int i = 0; i < layers; ++i) {
        // The separator goes before the second and later entries, so the list has neither a
        // leading nor a trailing comma.
        bottoms += std::string(i ? ", " : "") + "\"l" + std::to_string(i) + "\"";
        anchors += std::string(i ? ", " : "") + "[32, 32]";
    }
    return R"({"type": "Yolo", "name": "yolo", "bottom": [)" + bottoms +
           R"(], "top": ["dets"], "param": {"yolo_type": "v5", "activate_type": "default",
              "nms": 0.45, "multi_objects": 0, "batch_group_size": 1, "max_object_num": 4,
              "classes": {"num": 1, "activation_thresh": [0.5], "nms_thresh": [0.45]},
              "anchors": {"num": 1, "boxes": [)" +
           anchors + "]}" + (param.empty() ? "" : ", " + param) + "}}";
}

// The floats of a matrix in index order.
std::vector<float> values(zvop_matrix_t m) {
    // The file keeps one order throughout: ZVOP_Matrix_Read before elements are read through a
    // pointer, ZVOP_Matrix_Write before they are written. A new helper should do the same. The
    // elements are taken as floats with no check of the type, so the matrix must be a 32F one.
    std::vector<float> out;
    ZVOP_Matrix_Read(m);
    nodetest::forEachIndex(ZVOP_Matrix_Ndims(m), ZVOP_Matrix_Sizes(m), [&](const int32_t* idx) {
        out.push_back(*static_cast<const float*>(ZVOP_Matrix_Ptr2(m, idx)));
    });
    return out;
}

// Shared set-up for the tests of the pre-processing node. The base fixture supplies the workspace,
// the log and the helpers that build nodes and matrices; this class adds a node with its blobs
// filled and a short way to send destination regions.
class Nn_Preproc : public nodetest::NodeTest {
protected:
    // Gray 32 x 16 pictures in the input blob and a 16 x 8 network input for `batch` images.
    CPreprocNode* ready(const std::string& param, int images, int batch = 4) {
        // The node is created before its blobs hold anything, which works because create looks at
        // the definition while the run looks at the output and the pictures. A null return covers
        // both a failed construction and a refused definition, so callers check the pointer before
        // they go on.
        CPreprocNode* p = make<CPreprocNode>(preproc(param), batch);
        if (!p || p->create() != 0) return nullptr;
        // The sizes repeat the definition's resize_height 8 and resize_width 16 behind one gray
        // channel. A run compares the two, so a different shape here would be refused before any
        // picture is handled.
        matrix({batch, 1, 8, 16}, ZVOP_MATRIX_8U, {}, "out", "net");
        std::vector<zvop_image_t> list;
        for (int i = 0; i < images; ++i) {
            zvop_image_t im = nullptr;
            // 32 x 16 is exactly twice the network input in both directions, so a whole picture
            // fits 16 x 8 without a change of proportions.
            ZVOP_Image_Create(&im, 32, 16, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0);
            m_images.push_back(im);
            list.push_back(im);
        }
        // The number of pictures may be below or above `batch`; tests use the first to look at the
        // active length and the second to provoke a refusal.
        ws()->set_buffer_image("data", "pre", list);
        return p;
    }
    // `num` is passed apart from the list so that a test can send a count that disagrees with it,
    // or a negative one. An empty list becomes a null pointer. `rects` is a by-value argument that
    // dies when this returns, so the node must have copied the rectangles by then; the later runs
    // depend on that copy.
    int32_t setRegions(CPreprocNode* p, std::vector<ZVOP_Rect_t> rects, int32_t num, int32_t fill) {
        zvop_nnx_dst_roi_t r{rects.empty() ? nullptr : rects.data(), num, fill};
        return p->control(ZVOP_NNX_NODE_PREPROC_SET_DST_ROI, &r);
    }
};

TEST_F(Nn_Preproc, meanNormalisationAndFillFollowTheDefinition) {
    // Mean mode 0 stands for all zeros, 1 for one common value, 2 for values that differ. Norm
    // mode 1 is met by 1/255 (0.00392...), 2 by 1/128 (0.0078125), 3 by another single value and 4
    // by three different ones. A norm of 1.0 needs no scaling and gives 0, and so does a list of
    // two values.
    struct Case {
        const char* param;
        int32_t mean_mode, norm_mode;
    } cases[] = {
        {R"("mean": [0, 0, 0])", 0, 0},
        {R"("mean": [0.5, 0.5, 0.5])", 1, 0},
        {R"("mean": [0.5, 0.4, 0.5])", 2, 0},
        // Each value within 2^-23 of the first, the last two 2^-23 apart.
        {R"("mean": [0.75, 0.7499999403953552, 0.7500000596046448])", 2, 0},
        {R"("mean": [0.5])", 1, 0},
        {R"("norm": [0.00392156862745098, 0.00392156862745098, 0.00392156862745098])", 0, 1},
        {R"("norm": [1.0])", 0, 0},
        {R"("norm": [0.5])", 0, 3},
        {R"("norm": [0.0078125, 0.0078125, 0.0078125])", 0, 2},
        {R"("norm": [0.5, 0.5])", 0, 0},
        {R"("norm": [0.1, 0.2, 0.3])", 0, 4},
    };
    // A fresh node is made for each row, so no mode can be left over from the row before. The last
    // two expectations do not vary with the row: neither mean nor norm touches the destination
    // type or the record size.
    for (const Case& c : cases) {
        CPreprocNode* p = make<CPreprocNode>(preproc(c.param));
        ASSERT_NE(p, nullptr) << c.param;
        ASSERT_EQ(0, p->create()) << c.param;
        EXPECT_EQ(p->m_param.mean_mode, c.mean_mode) << c.param;
        EXPECT_EQ(p->m_param.norm_mode, c.norm_mode) << c.param;
        EXPECT_EQ(p->m_param.dest_data_type, 2u);
        EXPECT_EQ(p->m_param.size, 128u);
    }
    // The first [0, 0, 0] in the text is the fill colour, as no mean is given. The position is
    // found in a second, identical string and is therefore valid in the first.
    CPreprocNode* fill =
        make<CPreprocNode>(preproc("").replace(preproc("").find("[0, 0, 0]"), 9, "[1, 2, 3]"));
    ASSERT_EQ(0, fill->create());
    // The first component goes into the lowest byte: 1 + (2 << 8) + (3 << 16) = 0x030201. Unequal
    // components are needed here, since a gray fill would look the same in either byte order.
    EXPECT_EQ(fill->m_csc.fill_color, 0x030201u);
    EXPECT_EQ(fill->m_colorSpace, 3);

    // The name the node accepts is "billier"; the usual spelling "bilinear" is refused. Existing
    // definitions depend on the accepted word, so the two cannot be swapped freely. The node
    // object is still built from a bad definition, and it is create that returns -1.
    std::string bilinear = preproc("");
    bilinear.replace(bilinear.find("billier"), 7, "bilinear");
    EXPECT_EQ(-1, make<CPreprocNode>(bilinear)->create());
    EXPECT_TRUE(m_log.has("unSupport ResizeMode bilinear "));
    std::string csc = preproc("");
    csc.replace(csc.find("\"default\""), 9, "\"bt2020\"");
    EXPECT_EQ(-1, make<CPreprocNode>(csc)->create());
    EXPECT_TRUE(m_log.has("unSupport CscParm bt2020 "));
    // Everything but the count of inputs is valid here, so the refusal can only come from the
    // check of one input and one output.
    CPreprocNode* two = make<CPreprocNode>(
        R"({"type": "Preproc", "name": "p2", "bottom": ["a", "b"], "top": ["c"],
            "param": {"resize_mode": "area", "fixed_scale": 0, "fill_color": [0, 0, 0],
                      "csc_mode": "jpeg", "color_space": "y", "resize_width": 1,
                      "resize_height": 1}})");
    EXPECT_EQ(-1, two->create());
    EXPECT_TRUE(m_log.has("preproc node(input:2 & output:1) only support one input & one output"));
}

// The colour-conversion record and the destination type as the definition words them.
TEST_F(Nn_Preproc, theConversionRecordFollowsTheDefinition) {
    // Each row changes one or two words of the definition and names the whole record that must
    // follow, so a key that leaks into a neighbouring field is caught. A lone "fp16" as top type
    // gives destination type 4, while the pair "int8", "fp16" leaves it at 2.
    struct Case {
        const char *csc, *resize, *extra, *topType;
        uint32_t cscMode, resizeMode, cvtFirst, fixed, destType;
    } cases[] = {
        {"bt601", "billier", "", "", 1, 0, 0, 0, 2},
        {"jpeg", "area", "", "", 2, 1, 0, 0, 2},
        {"bt709", "billier", "", "", 3, 0, 0, 0, 2},
        {"default", "area", R"("is_cvt_first": 1)", "", 0, 1, 1, 0, 2},
        {"default", "billier", "", R"("fp16")", 0, 0, 0, 0, 4},
        {"default", "billier", "", R"("int8", "fp16")", 0, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.csc) + " " + c.resize + " " + c.extra + " " + c.topType);
        std::string text = preproc(c.extra);
        text.replace(text.find("\"default\""), 9, std::string("\"") + c.csc + "\"");
        text.replace(text.find("billier"), 7, c.resize);
        // top_data_type belongs to the node itself and not to its parameters, so it is inserted in
        // front of the "param" key. An empty text leaves the key out, which tests the default.
        if (*c.topType)
            text.replace(text.find("\"param\""), 0,
                         std::string("\"top_data_type\": [") + c.topType + "], ");
        CPreprocNode* p = make<CPreprocNode>(text);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(0, p->create()) << m_log.text();
        EXPECT_EQ(p->m_csc.size, 128u);
        EXPECT_EQ(p->m_csc.csc_mode, c.cscMode);
        EXPECT_EQ(p->m_csc.resize_mode, c.resizeMode);
        EXPECT_EQ(p->m_csc.is_cvt_first, c.cvtFirst);
        // The parameter record refers to the conversion record inside the same node. A copy of
        // m_param therefore still points into the original node and must not outlive it.
        EXPECT_EQ(p->m_param.csc_param, &p->m_csc);
        EXPECT_EQ(p->m_param.dest_data_type, c.destType);
    }
    // The scale mode goes into both records.
    std::string fixed = preproc("");
    fixed.replace(fixed.find("\"fixed_scale\": 0"), 16, "\"fixed_scale\": 2");
    CPreprocNode* p = make<CPreprocNode>(fixed);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(0, p->create());
    EXPECT_EQ(p->m_csc.is_fixed_scale, 2u);
    EXPECT_EQ(p->m_param.fixed_scale, 2u);
}

// One pass through the commands of the node: the parameter query, the output colour query, the
// scale query, two setters and the destination regions. Node `p` is used from start to end, so the
// later steps work on what the earlier ones stored.
TEST_F(Nn_Preproc, commandsReportAndSetItsParameters) {
    CPreprocNode* p = make<CPreprocNode>(preproc(R"("mean": [1, 2, 3], "norm": [0.5])"));
    ASSERT_EQ(0, p->create());
    // The norm array starts at 9 so that an entry the query does not write can be told from one it
    // sets to zero.
    float mean[3] = {}, norm[3] = {9, 9, 9};
    zvivs_csc_param_t csc{};
    CNNPreProcessParam rec{};
    rec.mean_value = mean;
    rec.csc_param = &csc;
    int32_t spare = 0;
    rec.reserved_ptr = &spare;
    rec.reserved_int = 5;
    // mean_value and csc_param are set but norm_value is still null, so this first query must
    // fail. The second one differs in that pointer and in fixed_scale.
    EXPECT_EQ(-1, p->control(ZVOP_NNX_NODE_PREPROC_GET_PARAMS, &rec));
    EXPECT_TRUE(m_log.has("CNNPreProcess Param normalize_value can't be empty!!!"));
    EXPECT_EQ(rec.size, 0u) << "the caller's record is left as it was";
    rec.norm_value = norm;
    // An arbitrary mark: the query fills most of the record but must not touch this field. In
    // contrast, the two reserved fields were set to non-zero values above and have to come back as
    // null and 0.
    rec.fixed_scale = 77;
    ASSERT_EQ(0, p->control(ZVOP_NNX_NODE_PREPROC_GET_PARAMS, &rec));
    EXPECT_EQ(rec.size, 128u);
    // 1, 2, 3 differ, which is mode 2; the single 0.5 is neither 1/255 nor 1/128, which is mode 3.
    EXPECT_EQ(rec.mean_mode, 2);
    EXPECT_EQ(rec.norm_mode, 3);
    EXPECT_EQ(mean[2], 3.0f);
    EXPECT_EQ(norm[0], 0.5f);
    EXPECT_EQ(norm[1], 9.0f) << "one value was given";
    EXPECT_EQ(csc.size, 128);
    EXPECT_EQ(rec.fixed_scale, 77) << "left as it was";
    EXPECT_EQ(rec.reserved_ptr, nullptr);
    EXPECT_EQ(rec.reserved_int, 0);

    // The name of the output blob is cut at 127 characters and stays terminated. The comparison
    // builds a std::string from cs.name, so a missing terminator would read on past the name.
    // Other code that looks up a blob by this name gets the shortened form for longer ones.
    std::string longName(200, 'n');
    CPreprocNode* named = make<CPreprocNode>(preproc("", longName.c_str()));
    ASSERT_EQ(0, named->create());
    InputCsParam cs{};
    ASSERT_EQ(0, named->control(NNX_NODE_PREPROC_GET_OUTPUT_CS, &cs));
    EXPECT_EQ(std::string(cs.name), longName.substr(0, 127));
    EXPECT_EQ(cs.cs, ZVOP_IVS_COLORSPACE_Y);

    // A fixed_scale of 5 passes create and is noticed when the scale mode is asked for. The query
    // then prints an error, answers 4 and still returns 0, so a caller cannot tell from the return
    // value that the mode was replaced.
    std::string five = preproc("");
    five.replace(five.find("\"fixed_scale\": 0"), 16, "\"fixed_scale\": 5");
    CPreprocNode* scale = make<CPreprocNode>(five);
    ASSERT_EQ(0, scale->create());
    uint32_t mode = 0;
    // This message goes to standard output and not to the log, hence the capture, which has to
    // begin before the command is sent.
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, scale->control(ZVOP_NNX_NODE_PREPROC_GET_SCALE_MODE, &mode));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR: invalid scale 5."),
              std::string::npos);
    EXPECT_EQ(mode, 4u);

    int32_t depth = 2;
    ASSERT_EQ(0, p->control(NNX_NODE_PREPROC_SET_INFER_FEEDBACK, &depth));
    EXPECT_EQ(p->m_depth, 2);
    char engine[64] = "nnie";
    ASSERT_EQ(0, p->control(NODE_CMD_PREPROC_SET_INFER_ENGINE, engine));
    EXPECT_EQ(p->m_infer_engine, "nnie");
    // An unknown code sent with a null parameter: the message that must appear is the one of the
    // null check.
    EXPECT_EQ(-1, p->control(0x333, nullptr));
    EXPECT_TRUE(m_log.has("(NULL != (param))"));

    // Destination regions: a fill flag of 2 stores {0, 0, 1, 1} whatever else comes.
    ASSERT_EQ(0, setRegions(p, {{{2, 2}, {5, 5}}}, 7, 2));
    ASSERT_EQ(p->m_dst_rects.size(), 1u);
    EXPECT_EQ(p->m_dst_rects[0].lr.x, 1);
    EXPECT_EQ(p->m_dst_roi_num, 1);
    EXPECT_EQ(p->m_dst_fill_flag, 2);
    // A count of 3 with a null pointer is accepted and acts as a reset. The fill flag drops to 0
    // although 1 was passed, because there is no region left to fill around.
    ASSERT_EQ(0, setRegions(p, {}, 3, 1));
    EXPECT_TRUE(p->m_dst_rects.empty()) << "no rectangles: the store is emptied";
    EXPECT_EQ(p->m_dst_fill_flag, 0);
}

// The network size comes as width, then height; the parameter query refuses each missing caller
// array in its turn and then writes nothing.
TEST_F(Nn_Preproc, theSizeQueryAndTheRefusalsOfTheParameterQuery) {
    CPreprocNode* p = make<CPreprocNode>(preproc(R"("mean": [1, 2, 3])"));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(0, p->create());
    // The query writes two 16-bit values. Width 16 and height 8 differ, so a swapped order cannot
    // pass.
    int16_t size[2] = {0, 0};
    ASSERT_EQ(0, p->control(ZVOP_NNX_NODE_PREPROC_GET_RESO, size));
    EXPECT_EQ(size[0], 16);
    EXPECT_EQ(size[1], 8);

    float mean[3] = {7, 7, 7}, norm[3] = {7, 7, 7};
    zvivs_csc_param_t csc{};
    // The checks run in the order mean, norm, conversion record. The second row leaves out all
    // three and must name the mean, the third leaves out the last two and must name the norm.
    struct Case {
        bool mean, norm, csc;
        const char* text;
    } cases[] = {
        {false, true, true, "CNNPreProcess Param mean can't be empty!!!"},
        {false, false, false, "CNNPreProcess Param mean can't be empty!!!"},
        {true, false, false, "CNNPreProcess Param normalize_value can't be empty!!!"},
        {true, true, false, "CNNPreProcess Param csc_param can't be empty!!!"},
    };
    // The log is cleared for each row, since a message left from an earlier one would satisfy the
    // search. The arrays start at 7 and the record at 0 or 5, so a partial write before the
    // refusal would show in whichever field it hit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CNNPreProcessParam rec{};
        rec.mean_value = c.mean ? mean : nullptr;
        rec.norm_value = c.norm ? norm : nullptr;
        rec.csc_param = c.csc ? &csc : nullptr;
        rec.reserved_int = 5;
        m_log.clear();
        EXPECT_EQ(-1, p->control(ZVOP_NNX_NODE_PREPROC_GET_PARAMS, &rec));
        EXPECT_TRUE(m_log.has(c.text)) << m_log.text();
        EXPECT_EQ(rec.size, 0u);
        EXPECT_EQ(rec.mean_mode, 0);
        EXPECT_EQ(rec.reserved_int, 5);
        EXPECT_EQ(mean[0], 7.0f);
        EXPECT_EQ(norm[0], 7.0f);
        EXPECT_EQ(csc.size, 0);
    }
}

// With one destination region per image each image lands in its own region of its batch item;
// with one region for all, every image lands there. The rest is filled.
TEST_F(Nn_Preproc, eachImageGoesIntoItsOwnDestinationRegion) {
    // Two pictures in an output of four items. They are taken back out of the input blob because
    // `ready` leaves them unpainted, and the test needs a value it can recognise in the output.
    CPreprocNode* p = ready("", 2);
    ASSERT_NE(p, nullptr);
    std::vector<zvop_image_t> images;
    ASSERT_EQ(0, ws()->get_buffer_image("data", "pre", &images));
    for (zvop_image_t im : images) {
        zvop_matrix_t plane = ZVOP_Image_GetMatrix(im, 0);
        ZVOP_Matrix_Write(plane);
        // Rows are painted one at a time through their own pointers, so nothing is assumed about
        // the distance between rows. Each gray row has 32 bytes, one per pixel.
        for (int32_t r = 0; r < 16; ++r) std::memset(ZVOP_Matrix_Ptr(plane, r, 0), 200, 32);
    }
    zvop_matrix_t out = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("out", "pre", &out));
    // Reads one pixel of item n in row 4, which lies well inside the 8 rows, so edges play no
    // part. Column 3 is in the left half and column 12 in the right half of the 16 columns.
    auto at = [&](int32_t n, int32_t col) {
        ZVOP_Matrix_Read(out);
        const int32_t idx[4] = {n, 0, 4, col};
        return static_cast<int>(*static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(out, idx)));
    };
    // Corners are inclusive: {0, 0}, {7, 7} covers columns 0 to 7, and {8, 0}, {15, 7} covers 8 to
    // 15. Together they split the output with no gap and no overlap.
    const std::vector<ZVOP_Rect_t> own = {{{0, 0}, {7, 7}}, {{8, 0}, {15, 7}}};
    ASSERT_EQ(0, setRegions(p, own, 2, 1));
    ASSERT_EQ(0, p->run()) << m_log.text();
    EXPECT_EQ(at(0, 3), 200);
    EXPECT_NE(at(0, 12), 200) << "filled outside image 0's region";
    EXPECT_NE(at(1, 3), 200) << "filled outside image 1's region";
    EXPECT_EQ(at(1, 12), 200);
    // The count drops to 1 while there are still two pictures, so the right half serves both. The
    // new regions replace the old ones, and the left half of item 0, which held 200 after the
    // first run, must be filled again.
    ASSERT_EQ(0, setRegions(p, {{{8, 0}, {15, 7}}}, 1, 1));
    ASSERT_EQ(0, p->run()) << m_log.text();
    for (int32_t n : {0, 1}) {
        EXPECT_NE(at(n, 3), 200) << n;
        EXPECT_EQ(at(n, 12), 200) << n;
    }
}

TEST_F(Nn_Preproc, aRunChecksTheRegionsAndTellsTheDetectorHeads) {
    CPreprocNode* p = ready("", 3);
    ASSERT_NE(p, nullptr);
    Listener yolo, detr, other;
    // A record pairs a sub-code with a node. The pre-processing node sends the sub-code itself as
    // the command, so 0 and 0x500 are called with exactly those numbers, while the listener under
    // 0x15 hears nothing.
    RegisterNodeRecord r0{0, &yolo}, r5{0x500, &detr}, r9{0x15, &other};
    for (RegisterNodeRecord* r : {&r0, &r5, &r9})
        ASSERT_EQ(0, p->control(NODE_CMD_REGISTER_NODE, r));
    ASSERT_EQ(0, p->run()) << m_log.text();
    zvop_matrix_t out = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("out", "pre", &out));
    // The output has room for four items but three pictures came in; the active length tells the
    // following nodes how many items are valid.
    EXPECT_EQ(nodetest::activeLengthOf(out), 3);
    EXPECT_EQ(p->m_ctrl.dst_rect_flag, 0u);
    EXPECT_EQ(p->m_ctrl.dst_cs, static_cast<uint32_t>(ZVOP_IVS_COLORSPACE_Y));
    EXPECT_EQ(yolo.commands, (std::vector<uint32_t>{0}));
    EXPECT_EQ(detr.commands, (std::vector<uint32_t>{0x500}));
    EXPECT_TRUE(other.commands.empty()) << "other sub-codes are kept, not called";
    EXPECT_EQ(yolo.rectify.imgNum, 3u);
    // The listeners get the address of the node's own slot array. The pointer therefore holds only
    // until the node is destroyed, and a listener that needs the images later has to take what it
    // wants during the command.
    EXPECT_EQ(yolo.rectify.pImage, p->m_pInput);
    // The slots are counted by the batch of 4, not by the three pictures of this run, so later
    // runs with more pictures need no new memory.
    EXPECT_EQ(p->m_host_mem_size, 4 * sizeof(zvop_image_t));

    // The count has to be 0, 1 or the number of pictures, which is 3: five and two are refused,
    // each with its own message. Corners are inclusive, so in a 16 x 8 output the last allowed
    // column is 15 and the last row 7; 16 and 8 are one too far. Regions may overlap, as in the
    // fifth row.
    struct Case {
        std::vector<ZVOP_Rect_t> rects;
        int32_t num;
        int32_t ret;
        const char* text;
    } cases[] = {
        {std::vector<ZVOP_Rect_t>(5, ZVOP_Rect_t{{0, 0}, {15, 7}}), 5, -1,
         "input dst_roi_num[5] must be equal inputNum[3]"},
        {{{{0, 0}, {7, 7}}, {{8, 0}, {15, 7}}},
         2,
         -1,
         "input dst_roi_num[2] is not 0 or 1, must be greater thane or equal current batch[3]"},
        {{{{0, 0}, {7, 7}}, {{8, 0}, {15, 7}}, {{8, 0}, {16, 7}}},
         3,
         -1,
         "2 dst roi[8 0 16 7] not in dst width height[16 8]"},
        {{{{0, 0}, {15, 8}}}, 1, -1, "0 dst roi[0 0 15 8] not in dst width height[16 8]"},
        {{{{0, 0}, {7, 7}}, {{8, 0}, {15, 7}}, {{4, 0}, {11, 7}}}, 3, 0, ""},
        {{{{0, 0}, {7, 7}}}, 1, 0, ""},
    };
    for (const Case& c : cases) {
        m_log.clear();
        // Setting the regions succeeds even for the bad rows. Their number and place are checked
        // by the run, since only then are the number of pictures and the output known. The regions
        // stay set between runs, so each row replaces those of the one before.
        ASSERT_EQ(0, setRegions(p, c.rects, c.num, 1));
        EXPECT_EQ(p->run(), c.ret) << c.num << " " << m_log.text();
        if (*c.text) {
            EXPECT_TRUE(m_log.has(c.text)) << m_log.text();
        } else {
            EXPECT_EQ(p->m_ctrl.dst_rect_flag, 2u);
            EXPECT_EQ(p->m_ctrl.dst_fill_flag, 1u);
        }
    }
    // A count of 0 takes the regions away again, and both flags of the operator's control record
    // must return to 0 and not keep the values of the last good row.
    ASSERT_EQ(0, setRegions(p, {}, 0, 0));
    ASSERT_EQ(0, p->run());
    EXPECT_EQ(p->m_ctrl.dst_rect_flag, 0u);
    EXPECT_EQ(p->m_ctrl.dst_fill_flag, 0u);
    // A negative count stores its fill flag but no rectangle: the run fills nothing.
    ASSERT_EQ(0, setRegions(p, {{{0, 0}, {7, 7}}}, -1, 1));
    ASSERT_EQ(0, p->run()) << m_log.text();
    EXPECT_EQ(p->m_ctrl.dst_rect_flag, 0u);
    EXPECT_EQ(p->m_ctrl.dst_fill_flag, 0u);
    // The listener has been called successfully in the runs before, so the -1 here can come from
    // nothing but its answer. Whoever registers a node thus gives it the power to stop the
    // pre-processing.
    yolo.result = -1;
    EXPECT_EQ(-1, p->run()) << "a refused notification fails the run";
}

// Rectangles on 4:2:0 pictures are put on the chroma grid (even upper-left, odd lower-right)
// in the mode's direction, up to the picture's last column and row; other pictures and gray
// networks take them as they are.
TEST_F(Nn_Preproc, rectanglesAreAlignedToTheChromaGrid) {
    // Two nodes are compared: an RGB one, for which 4:2:0 pictures must be aligned, and the gray
    // one, which reads luma alone and has no chroma grid to respect.
    std::string rgbJson = preproc("");
    const std::string gray = "\"color_space\": \"y\"";
    rgbJson.replace(rgbJson.find(gray), gray.size(), "\"color_space\": \"rgb\"");
    CPreprocNode* rgb = make<CPreprocNode>(rgbJson);
    CPreprocNode* grayNode = make<CPreprocNode>(preproc(""));
    ASSERT_EQ(0, rgb->create());
    ASSERT_EQ(0, grayNode->create());
    auto pic = [&](int w, int h, int32_t cs) {
        zvop_image_t im = nullptr;
        ZVOP_Image_Create(&im, w, h, cs, 0, nullptr, 0, 0);
        m_images.push_back(im);
        return im;
    };
    // 102 x 62 makes 101 the last column and 61 the last row. Both are odd, so an aligned
    // lower-right corner can reach them.
    zvop_image_t nv12 = pic(102, 62, ZVOP_IVS_COLORSPACE_YUV420SP);
    zvop_image_t nv21 = pic(102, 62, ZVOP_IVS_COLORSPACE_YUV420SP_VU);
    zvop_image_t planar = pic(102, 62, ZVOP_IVS_COLORSPACE_RGB);
    ASSERT_TRUE(nv12 && nv21 && planar);
    // From {3, 3}, {98, 58}: mode 0 moves both corners down to 2 and 97, mode 1 both up to 4 and
    // 99. Mode 2 shrinks the rectangle, 4 and 97; mode 3 grows it, 2 and 99. An upper-left value
    // ends even and a lower-right one odd, so width and height become even: mode 2 gives 97 - 4 +
    // 1 = 94. Rounding 100 up gives 101, the last column.
    struct Case {
        CPreprocNode* node;
        zvop_image_t image;
        uint32_t mode;
        ZVOP_Rect_t in, out;
    } cases[] = {
        {rgb, nv12, 0, {{3, 3}, {98, 58}}, {{2, 2}, {97, 57}}},
        {rgb, nv12, 1, {{3, 3}, {98, 58}}, {{4, 4}, {99, 59}}},
        {rgb, nv21, 2, {{3, 3}, {98, 58}}, {{4, 4}, {97, 57}}},
        {rgb, nv12, 3, {{3, 3}, {98, 58}}, {{2, 2}, {99, 59}}},
        {rgb, nv12, 1, {{3, 3}, {100, 60}}, {{4, 4}, {101, 61}}},
        {rgb, nv12, 3, {{0, 0}, {100, 60}}, {{0, 0}, {101, 61}}},
        {rgb, planar, 2, {{3, 3}, {98, 58}}, {{3, 3}, {98, 58}}},
        {grayNode, nv12, 2, {{3, 3}, {98, 58}}, {{3, 3}, {98, 58}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.in.ul.x << " " << c.in.lr.x
                                        << " on " << ZVOP_Image_Width(c.image));
        // The result is written to a rectangle apart from the input, and the command takes
        // pointers to arrays, here of one entry each.
        ZVOP_Rect_t out{};
        zvop_nnx_align_rect_t a{1, c.mode, &c.image, &c.in, &out};
        ASSERT_EQ(0, c.node->control(ZVOP_NNX_NODE_PREPROC_ALIGN_RECT, &a)) << m_log.text();
        EXPECT_EQ(out.ul.x, c.out.ul.x);
        EXPECT_EQ(out.ul.y, c.out.ul.y);
        EXPECT_EQ(out.lr.x, c.out.lr.x);
        EXPECT_EQ(out.lr.y, c.out.lr.y);
    }
    // Refusals: an unknown mode, an empty or outside rectangle, no entries; the entries before a
    // refused one are written.
    const ZVOP_Rect_t ok = {{3, 3}, {98, 58}};
    const ZVOP_Rect_t flat = {{3, 3}, {3, 58}};
    const ZVOP_Rect_t low = {{3, 3}, {98, 62}};
    struct Refusal {
        int32_t num;
        uint32_t mode;
        ZVOP_Rect_t second;
        const char* text;
    } refusals[] = {
        {2, 4, ok, "Invalid align mode:4"},
        {2, 2, flat, "Invalid rect[ul(3,3), lr(3,58)] with image wxh(102_62)"},
        {2, 2, low, "Invalid rect[ul(3,3), lr(98,62)] with image wxh(102_62)"},
        {0, 2, ok, "((pAligns->num) > (0))"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.text);
        const zvop_image_t images[2] = {nv12, nv12};
        const ZVOP_Rect_t in[2] = {ok, r.second};
        // Zeroed so that an unwritten entry reads 0; no aligned lower-right corner could be 0, as
        // those are odd.
        ZVOP_Rect_t out[2] = {};
        zvop_nnx_align_rect_t a{r.num, r.mode, images, in, out};
        m_log.clear();
        EXPECT_EQ(-1, rgb->control(ZVOP_NNX_NODE_PREPROC_ALIGN_RECT, &a));
        EXPECT_TRUE(m_log.has(r.text)) << m_log.text();
        EXPECT_EQ(out[1].lr.x, 0) << "nothing written for the refused entry";
        // The caller cannot rely on all or nothing: after a failure in the second entry the first
        // holds its mode 2 result, 98 taken down to 97. The row with the unknown mode and the one
        // with no entries are left out of this check.
        if (r.mode == 2 && r.num == 2) {
            EXPECT_EQ(out[0].lr.x, 97) << "the first entry is aligned";
        }
    }
}

// The image slots are made by the first run and released by destroy; a run after destroy makes
// them again.
TEST_F(Nn_Preproc, destroyReleasesTheSlotsAndARunMakesThemAgain) {
    CPreprocNode* p = ready("", 2);
    ASSERT_NE(p, nullptr);
    // destroy has to cope with a node that has been created but never run, where the slot pointer
    // is still null.
    EXPECT_EQ(0, p->destroy()) << "nothing made yet";
    EXPECT_EQ(p->m_pInput, nullptr);
    // The second round shows that destroy puts the node back into the state before its first run:
    // the flag and the pointer must both be cleared, or the next run would use released slots.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(0, p->run()) << m_log.text();
        EXPECT_EQ(p->m_initialised, 1);
        ASSERT_NE(p->m_pInput, nullptr);
        EXPECT_EQ(0, p->destroy());
        EXPECT_EQ(p->m_initialised, 0);
        EXPECT_EQ(p->m_pInput, nullptr);
        EXPECT_EQ(0, p->destroy()) << "a second destroy has nothing to do";
    }
}

// The operator crops only when some image has a region smaller than itself.
TEST_F(Nn_Preproc, regionsSmallerThanTheirImageTurnTheCropOn) {
    CPreprocNode* p = ready("", 2);
    ASSERT_NE(p, nullptr);
    // Corners are inclusive, so {0, 0, 31, 15} is the whole 32 x 16 picture. The first picture is
    // whole in each row and the second varies, which shows that one smaller region is enough.
    // disable_roi is 0 when both are whole and 1 when one is smaller; go by these values when
    // using the field.
    struct Case {
        const char* what;
        int32_t second[4];
        uint32_t disable_roi;
    } cases[] = {
        {"both whole", {0, 0, 31, 15}, 0},
        {"one column less", {0, 0, 30, 15}, 1},
        {"one row less", {0, 1, 31, 15}, 1},
        {"two rows less, below the top", {0, 1, 31, 14}, 1},
    };
    for (const Case& c : cases) {
        std::vector<zvop_image_t> list;
        for (int i = 0; i < 2; ++i) {
            zvop_image_t im = nullptr;
            ASSERT_EQ(0, ZVOP_Image_Create(&im, 32, 16, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0));
            m_images.push_back(im);
            const int32_t whole[4] = {0, 0, 31, 15};
            ASSERT_EQ(0, ZVOP_Image_SetROI(im, i == 0 ? whole : c.second));
            list.push_back(im);
        }
        // A new list replaces the one put in by `ready`, and the flag must be worked out afresh by
        // each run: the first row gives 0 and the later ones 1 on the same node.
        ASSERT_EQ(0, ws()->set_buffer_image("data", "pre", list));
        ASSERT_EQ(0, p->run()) << c.what << m_log.text();
        EXPECT_EQ(p->m_ctrl.disable_roi, c.disable_roi) << c.what;
    }
}

// The destination type follows the output's element type, and on some platforms the element
// type is taken as it is; create's choice stays otherwise.
TEST_F(Nn_Preproc, theDestinationTypeFollowsTheOutputAndThePlatform) {
    Context* ctx = static_cast<Context*>(m_ctx);
    // The context is shared by the nodes of the test, so the platform is put back at the end. Each
    // loop pass sets it before the node is constructed and created.
    const uint32_t was = ctx->platform_config.platform_type;
    // Q12 and 32F outputs have destination types of their own. For the rest the platform decides:
    // 46 and 25 take a 16S element as it is, 78 does so for 8U. The last rows cross these pairs,
    // 46 with 8U and 78 with 16S, to show that the platform and the element must match together;
    // otherwise the INT8 chosen at create stays.
    struct Row {
        uint32_t platform;
        uint32_t element;
        uint32_t dest;
    } rows[] = {
        {75, ZVOP_MATRIX_32S_Q12, CNN_PREPROCESS_DEST_Q12},
        {75, ZVOP_MATRIX_32F, CNN_PREPROCESS_DEST_FLOAT32},
        {46, ZVOP_MATRIX_16S, CNN_PREPROCESS_DEST_FOLLOW},
        {25, ZVOP_MATRIX_16S, CNN_PREPROCESS_DEST_FOLLOW},
        {78, ZVOP_MATRIX_8U, CNN_PREPROCESS_DEST_FOLLOW},
        {75, ZVOP_MATRIX_16S, CNN_PREPROCESS_DEST_INT8},
        {46, ZVOP_MATRIX_8U, CNN_PREPROCESS_DEST_INT8},
        {78, ZVOP_MATRIX_16S, CNN_PREPROCESS_DEST_INT8},
    };
    // The nodes here are built from one definition by ConstructNode and not by the fixture's make,
    // so the test does itself what it otherwise leaves to the fixture: it initialises the two
    // blobs and sets the batch size before create.
    INodeDef* d = def(preproc(""));
    ASSERT_NE(d, nullptr);
    ws()->init_buffer("data");
    ws()->init_buffer("out");
    std::vector<zvop_image_t> images{picture(32, 16, {})};
    ASSERT_EQ(0, ws()->set_buffer_image("data", "pre", images));
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.platform << " " << r.element);
        matrix({1, 1, 8, 16}, r.element, {}, "out", "net");
        ctx->platform_config.platform_type = r.platform;
        // The unique_ptr owns the node and ends it with the loop pass, so each platform gets a
        // node with no state from the last one.
        std::unique_ptr<INode> n(ConstructNode(d, nullptr, ctx, ws()));
        CPreprocNode* p = dynamic_cast<CPreprocNode*>(n.get());
        ASSERT_NE(p, nullptr);
        p->m_batch_size = 1;
        ASSERT_EQ(0, p->create());
        p->run();  // the operator may refuse a type; the node has chosen before it
        EXPECT_EQ(p->m_param.dest_data_type, r.dest);
        float mean[3] = {}, norm[3] = {};
        zvivs_csc_param_t csc{};
        CNNPreProcessParam rec{};
        rec.mean_value = mean;
        rec.norm_value = norm;
        rec.csc_param = &csc;
        // The run has changed m_param by now, yet the query still gives the type chosen at create.
        // A caller that needs the type of the last run cannot get it from this command.
        ASSERT_EQ(0, p->control(ZVOP_NNX_NODE_PREPROC_GET_PARAMS, &rec));
        EXPECT_EQ(rec.dest_data_type, static_cast<uint32_t>(CNN_PREPROCESS_DEST_INT8))
            << "the query answers create's choice";
    }
    ctx->platform_config.platform_type = was;
}

TEST_F(Nn_Preproc, aRunRefusesWhatItsOutputCannotHold) {
    // The node has slots for two pictures and its output two items, but three pictures are set.
    // The check against the output is the one that answers.
    CPreprocNode* p = ready("", 3, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(-1, p->run()) << "three images, an output of two";
    EXPECT_TRUE(m_log.has("((num) <= (batch * d))"));
    // An output 20 columns wide against the 16 of the definition, while the number of pictures
    // would fit. This separates the check of the size from the check of the count. Colour space 3
    // in the message is gray.
    CPreprocNode* wide = make<CPreprocNode>(preproc("", "wide"), 4);
    ASSERT_EQ(0, wide->create());
    matrix({4, 1, 8, 20}, ZVOP_MATRIX_8U, {}, "wide", "net");
    EXPECT_EQ(-1, wide->run());
    EXPECT_TRUE(m_log.has("m_colorSpace:3  m_resize_width:16(json) != new_w:20(prototxt)"));
    EXPECT_TRUE(m_log.has("please check model json Preproc node resize_width and resize_height"));
    // More images than the node's slots, on an output that would take them.
    CPreprocNode* slots = make<CPreprocNode>(preproc("", "big"), 2);
    ASSERT_EQ(0, slots->create());
    matrix({4, 1, 8, 16}, ZVOP_MATRIX_8U, {}, "big", "net");
    EXPECT_EQ(-1, slots->run());
    EXPECT_TRUE(m_log.has("imageNum:3 > batch:2 * depth:1"));
    CPreprocNode* same = make<CPreprocNode>(
        R"({"type": "Preproc", "name": "same", "bottom": ["data"], "top": ["data"],
            "param": {"resize_mode": "billier", "fixed_scale": 0, "fill_color": [0, 0, 0],
                      "csc_mode": "default", "color_space": "y", "resize_width": 16,
                      "resize_height": 8}})");
    ASSERT_EQ(0, same->create());
    // The run returns before the slots are made, which the flag below shows. It also means that
    // neither sizes nor pictures are looked at in this case.
    EXPECT_EQ(0, same->run()) << "input and output are one blob: nothing to do";
    EXPECT_EQ(same->m_initialised, 0);
}

TEST_F(Nn_Preproc, platformsOfYuvNetworksChangeTheColourFormat) {
    // Platform 32 takes NV21 whatever the model says (but gray), and checks 2/3 of the rows.
    Context* ctx = static_cast<Context*>(m_ctx);
    // The platform is 32 while the node is constructed and created, and is put back to 75 before
    // the run. The run still ends with the format of platform 32, so the node goes by the platform
    // it was made under and not by the current one.
    ctx->platform_config.platform_type = 32;
    std::string rgb = preproc("");
    const std::string gray = "\"color_space\": \"y\"";
    rgb.replace(rgb.find(gray), gray.size(), "\"color_space\": \"rgb\"");
    INodeDef* d = def(rgb);
    ASSERT_NE(d, nullptr);
    ws()->init_buffer("data");
    ws()->init_buffer("out");
    std::unique_ptr<INode> n(ConstructNode(d, nullptr, ctx, ws()));
    CPreprocNode* p = dynamic_cast<CPreprocNode*>(n.get());
    ASSERT_NE(p, nullptr);
    p->m_batch_size = 1;
    ASSERT_EQ(0, p->create());
    ctx->platform_config.platform_type = 75;
    EXPECT_EQ(p->m_colorSpace, 8) << "the definition's value until a run";
    // A 4:2:0 picture of 8 rows needs 8 rows of luma and 4 of interleaved chroma, 12 in one
    // matrix. The size check takes two thirds, 12 * 2 / 3 = 8, which equals resize_height.
    matrix({1, 1, 12, 16}, ZVOP_MATRIX_8U, {}, "out", "net");
    std::vector<zvop_image_t> images{picture(32, 16, {})};
    ASSERT_EQ(0, ws()->set_buffer_image("data", "pre", images));
    // The picture library converts no NV12 into NV21; the node's own checks come first.
    p->run();
    EXPECT_FALSE(m_log.has("please check prototxt input layer w and h")) << "12 rows hold 8";
    // The run turns the 8 of the definition into 15 and hands the matching NV21 code to the
    // operator.
    EXPECT_EQ(p->m_colorSpace, 15);
    EXPECT_EQ(p->m_ctrl.dst_cs, static_cast<uint32_t>(ZVOP_IVS_COLORSPACE_YUV420SP_VU));
}

// An "nnie" engine takes planar RGB as planar BGR, or as the YUV format of the platforms that
// take one; other engines keep planar RGB where the platform has no YUV format of its own.
TEST_F(Nn_Preproc, anNnieEngineTakesPlanarRgbAsItsOwnFormat) {
    Context* ctx = static_cast<Context*>(m_ctx);
    const uint32_t was = ctx->platform_config.platform_type;
    // Colour 16 is planar RGB as the definition gives it, kept for "npu" on platform 75. With
    // "nnie" the same platform gives 18, planar BGR, while 32 and 37 give 15 and 12, their YUV
    // formats, whatever the output has as channels.
    struct Row {
        const char* engine;
        uint32_t platform;
        int32_t colour;
    } rows[] = {{"nnie", 75, 18}, {"nnie", 32, 15}, {"nnie", 37, 12}, {"npu", 75, 16}};
    std::string rgbp = preproc("");
    const std::string gray = "\"color_space\": \"y\"";
    rgbp.replace(rgbp.find(gray), gray.size(), "\"color_space\": \"rgbp\"");
    INodeDef* d = def(rgbp);
    ASSERT_NE(d, nullptr);
    ws()->init_buffer("data");
    ws()->init_buffer("out");
    matrix({1, 3, 8, 16}, ZVOP_MATRIX_8U, {}, "out", "net");
    std::vector<zvop_image_t> images{picture(32, 16, {})};
    ASSERT_EQ(0, ws()->set_buffer_image("data", "pre", images));
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.engine) + " " + std::to_string(r.platform));
        ctx->platform_config.platform_type = r.platform;
        std::unique_ptr<INode> n(ConstructNode(d, nullptr, ctx, ws()));
        CPreprocNode* p = dynamic_cast<CPreprocNode*>(n.get());
        ASSERT_NE(p, nullptr);
        p->m_batch_size = 1;
        ASSERT_EQ(0, p->create());
        char engine[64] = {0};
        // The array is zeroed and one byte is held back, so the name stays terminated even if it
        // filled the buffer. The command reads the name from a writable array, as its parameter is
        // a void pointer without const.
        std::strncpy(engine, r.engine, sizeof engine - 1);
        // The engine is told after create and before the run. The format is worked out by the run,
        // so this order is enough; a name sent after the run would come too late for it.
        ASSERT_EQ(0, p->control(NODE_CMD_PREPROC_SET_INFER_ENGINE, engine));
        p->run();  // the picture library may refuse the conversion; the node has chosen before
        EXPECT_EQ(p->m_colorSpace, r.colour);
    }
    ctx->platform_config.platform_type = was;
}

// A network input of several pictures per batch item: its batch times the depth must hold the
// pictures, and the active length counts batch items.
TEST_F(Nn_Preproc, aFiveDimensionalOutputCountsBatchItemsOfItsDepth) {
    CPreprocNode* p = make<CPreprocNode>(preproc(""), 8);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(0, p->create());
    // The depth is the number of pictures in one batch item. It is set by command, since the
    // definition has no key for it here, and it has to be known before the run compares it with
    // the output.
    int32_t depth = 2;
    ASSERT_EQ(0, p->control(NNX_NODE_PREPROC_SET_INFER_FEEDBACK, &depth));
    std::vector<zvop_image_t> list;
    for (int i = 0; i < 8; ++i) {
        zvop_image_t im = nullptr;
        ZVOP_Image_Create(&im, 32, 16, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0);
        m_images.push_back(im);
        list.push_back(im);
    }
    ws()->set_buffer_image("data", "pre", list);
    // In this five-dimensional shape the batch comes first, then the channel, the depth, the
    // height and the width. The batch of 3 times the depth of 2 gives 6 places for 8 pictures.
    matrix({3, 1, 2, 8, 16}, ZVOP_MATRIX_8U, {}, "out", "net");
    EXPECT_EQ(-1, p->run()) << "three items of two hold six pictures";
    EXPECT_TRUE(m_log.has("((num) <= (batch * d))"));
    ws()->init_buffer("out4");
    CPreprocNode* q = make<CPreprocNode>(preproc("", "out4"), 8);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(0, q->create());
    ASSERT_EQ(0, q->control(NNX_NODE_PREPROC_SET_INFER_FEEDBACK, &depth));
    // Five items of two hold ten pictures, more than the eight that come. The active length is 8 /
    // 2 = 4 items; counting pictures instead would give 8, beyond the batch of 5.
    zvop_matrix_t out = matrix({5, 1, 2, 8, 16}, ZVOP_MATRIX_8U, {}, "out4", "net");
    ASSERT_EQ(0, q->run()) << m_log.text();
    EXPECT_EQ(nodetest::activeLengthOf(out), 4);
    // An output whose depth is not the node's is refused, whatever its batch.
    ws()->init_buffer("out3");
    CPreprocNode* r = make<CPreprocNode>(preproc("", "out3"), 8);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(0, r->create());
    ASSERT_EQ(0, r->control(NNX_NODE_PREPROC_SET_INFER_FEEDBACK, &depth));
    // The total of 8 * 3 = 24 places would be ample, so it is the comparison of the depths, 3 in
    // the output against 2 in the node, that refuses.
    matrix({8, 1, 3, 8, 16}, ZVOP_MATRIX_8U, {}, "out3", "net");
    m_log.clear();
    EXPECT_EQ(-1, r->run());
    EXPECT_TRUE(m_log.has("((d) == (m_depth))")) << m_log.text();
}

// A gray network input holds 2/3 picture rows on the platforms of the YUV list, and all of them
// elsewhere (also on the platforms that hand the chroma plane apart).
TEST_F(Nn_Preproc, grayRowsSeenByTheSizeCheckFollowThePlatform) {
    Context* ctx = static_cast<Context*>(m_ctx);
    const uint32_t was = ctx->platform_config.platform_type;
    // The output has 12 rows and the definition says 8. The sizes agree if two thirds are counted,
    // 12 * 2 / 3 = 8; if the rows are counted in full, 12 differs from 8 and the message appears.
    // The log thus tells which rule was used.
    struct Row {
        uint32_t platform;
        bool two_thirds;
    } rows[] = {{12, true},  {24, true}, {29, true}, {36, true},  {38, true},
                {39, true},  {40, true}, {68, true}, {11, false}, {37, false},
                {75, false}, {32, false}};  // 32 and 37 keep a gray input gray
    INodeDef* d = def(preproc(""));
    ASSERT_NE(d, nullptr);
    ws()->init_buffer("data");
    ws()->init_buffer("out");
    matrix({1, 1, 12, 16}, ZVOP_MATRIX_8U, {}, "out", "net");
    std::vector<zvop_image_t> images{picture(32, 16, {})};
    ASSERT_EQ(0, ws()->set_buffer_image("data", "pre", images));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.platform);
        ctx->platform_config.platform_type = r.platform;
        std::unique_ptr<INode> n(ConstructNode(d, nullptr, ctx, ws()));
        CPreprocNode* p = dynamic_cast<CPreprocNode*>(n.get());
        ASSERT_NE(p, nullptr);
        p->m_batch_size = 1;
        ASSERT_EQ(0, p->create());
        m_log.clear();
        // The return value is not looked at, as the operator may have its own reasons to fail; the
        // message of the size check is what matters.
        p->run();
        EXPECT_EQ(m_log.has("please check prototxt input layer w and h"), !r.two_thirds);
    }
    // A 4:2:0 output counts two thirds of its rows, except on the platforms that keep its chroma
    // in a plane of its own.
    std::string nv12 = preproc("");
    nv12.replace(nv12.find("\"y\""), 3, "\"nv12\"");
    INodeDef* d12 = def(nv12);
    ASSERT_NE(d12, nullptr);
    const Row yuv[] = {{75, true}, {12, true}, {11, false}, {58, false}, {88, false}, {102, false}};
    for (const Row& r : yuv) {
        SCOPED_TRACE(r.platform);
        ctx->platform_config.platform_type = r.platform;
        std::unique_ptr<INode> n(ConstructNode(d12, nullptr, ctx, ws()));
        CPreprocNode* p = dynamic_cast<CPreprocNode*>(n.get());
        ASSERT_NE(p, nullptr);
        p->m_batch_size = 1;
        ASSERT_EQ(0, p->create());
        m_log.clear();
        p->run();
        EXPECT_EQ(m_log.has("please check prototxt input layer w and h"), !r.two_thirds);
    }
    // There an NV12 output is two matrices, luma and the secondary chroma plane, both written.
    std::string two = preproc("", "planes");
    two.replace(two.find("\"y\""), 3, "\"nv12\"");
    INodeDef* d2 = def(two);
    ASSERT_NE(d2, nullptr);
    // Luma now has the 8 rows of the definition, and the chroma plane half as many at the full
    // width of 16 bytes, because NV12 keeps its U and V samples side by side in one row.
    matrix({1, 1, 8, 16}, ZVOP_MATRIX_8U, {}, "planes", "net");
    zvop_matrix_t chroma = matrix({1, 1, 4, 16}, ZVOP_MATRIX_8U);
    // The second matrix is attached to the same blob, and the run has to find it there;
    // dst_matrix_num 2 shows that both were passed on to the operator.
    ASSERT_EQ(0, ws()->set_buffer_secondary_matrix("planes", "net", chroma));
    for (uint32_t platform : {11u, 102u}) {
        SCOPED_TRACE(platform);
        ctx->platform_config.platform_type = platform;
        std::unique_ptr<INode> n(ConstructNode(d2, nullptr, ctx, ws()));
        CPreprocNode* p = dynamic_cast<CPreprocNode*>(n.get());
        ASSERT_NE(p, nullptr);
        p->m_batch_size = 1;
        ASSERT_EQ(0, p->create());
        EXPECT_EQ(0, p->run()) << m_log.text();
        EXPECT_EQ(p->m_ctrl.dst_matrix_num, 2u);
    }
    ctx->platform_config.platform_type = was;
}

TEST_F(Nn_Preproc, theParameterPrintsOfTheRuns) {
    // The switch is set before the node is built, so the test holds no matter whether the node
    // reads it when it is made or at each run.
    m_env.set("ZVNNX_NODE_PRINT_PARAMS_SWITCH", "1");
    CPreprocNode* p = ready(R"("mean": [1, 2, 3], "norm": [0.5, 0.25, 0.125])", 1);
    ASSERT_NE(p, nullptr);
    // The print goes to standard output. Only the run stands between the start of the capture and
    // its end, so the text found must come from it. The three norm values differ, which shows that
    // each is printed and in its order.
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, p->run());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("***************preproc(pre) runtime params**************"),
              std::string::npos);
    EXPECT_NE(printed.find("mean_value:1.000000,2.000000,3.000000"), std::string::npos);
    EXPECT_NE(printed.find("norm_value:0.500000,0.250000,0.125000\n"), std::string::npos);
    EXPECT_NE(printed.find("fill_color:0x0"), std::string::npos);
}

// Shared set-up for the tests of the YOLO node. They feed it a small hand-written layer in which
// one cell is strong, so each image yields exactly one detection and its record can be compared
// between runs with different regions.
class Nn_Yolo : public nodetest::NodeTest {
protected:
    // A v5 layer of one anchor and one class for `batch` images: all cells silent but (1, 2).
    zvop_matrix_t layer(int batch, const char* blob = "l0") {
        // Six channels are four box values, the objectness (4) and one class (5), on a 4 x 4 grid.
        // With the sigmoid known from YOLOv5, -10 gives about 0.00005 and 5 about 0.993. The
        // strong cell scores about 0.993 * 0.993 = 0.987, far above the threshold of 0.5, and the
        // others are far below it.
        zvop_matrix_t m = matrix({batch, 6, 4, 4}, ZVOP_MATRIX_32F, {}, blob);
        ZVOP_Matrix_Write(m);
        for (int n = 0; n < batch; ++n)
            for (int c = 0; c < 6; ++c)
                for (int r = 0; r < 4; ++r)
                    for (int x = 0; x < 4; ++x) {
                        const int32_t at[4] = {n, c, r, x};
                        float v = c == 4 ? -10.0f : 0.0f;
                        if (r == 1 && x == 2 && (c == 4 || c == 5)) v = 5.0f;
                        *static_cast<float*>(ZVOP_Matrix_Ptr2(m, at)) = v;
                    }
        return m;
    }
    CYoloPostProcNode* ready(const std::string& param = "", int batch = 2) {
        // The order is the one the tests rely on: the layer in its blob, then the node, its
        // network size, and create. A command can thus be sent before create. 64 x 64 over a 4 x 4
        // grid makes each cell 16 pixels wide.
        layer(batch);
        CYoloPostProcNode* y = make<CYoloPostProcNode>(yolo(param), batch);
        if (!y) return nullptr;
        uint16_t size[2] = {64, 64};
        y->control(ZVOP_NNX_NODE_SET_NET_SIZE, size);
        return y->create() == 0 ? y : nullptr;
    }
    // A created node of the yolo `version` in place of v5 for `batch` images of a 64 x 64 network.
    CYoloPostProcNode* variant(const std::string& version, int batch) {
        std::string param = yolo("");
        param.replace(param.find("\"v5\""), 4, "\"" + version + "\"");
        CYoloPostProcNode* y = make<CYoloPostProcNode>(param, batch);
        if (!y) return nullptr;
        uint16_t size[2] = {64, 64};
        y->control(ZVOP_NNX_NODE_SET_NET_SIZE, size);
        return y->create() == 0 ? y : nullptr;
    }
    // Runs `y` on one whole 64 x 64 image at a fixed scale; `angle` gets the angle of the one
    // detection it must find.
    void angleOfTheOneDetection(CYoloPostProcNode* y, float* angle) {
        // The fixed scale is required here, as the v5_rot180 variant refuses to run without it.
        // The region covers the whole image, so the mapping into the image changes nothing.
        ASSERT_EQ(0, rectify(y, {image(64, 64, 0, 0, 63, 63)}, 1));
        ASSERT_EQ(0, y->run()) << m_log.text();
        zvop_matrix_t out = nullptr;
        ws()->get_buffer_matrix("dets", "yolo", &out);
        ASSERT_EQ(nodetest::activeLengthOf(out), 1);
        ZVOP_Matrix_Read(out);
        const int32_t at[2] = {0, 0};
        // The angle is the float at byte 40 of the record. It is copied out with memcpy, which
        // needs no assumption about alignment. A change of the record layout must be followed
        // here.
        std::memcpy(angle, static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(out, at)) + 40, 4);
    }
    // x1 and y1 are the last column and row inside the region, so a whole 64 x 64 image is 0, 0,
    // 63, 63 and the width is x1 - x0 + 1.
    zvop_image_t image(int w, int h, int x0, int y0, int x1, int y1) {
        zvop_image_t im = nullptr;
        ZVOP_Image_Create(&im, w, h, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0);
        const int32_t roi[4] = {x0, y0, x1, y1};
        ZVOP_Image_SetROI(im, roi);
        m_images.push_back(im);
        return im;
    }
    // `fix` is the placement mode, 0 for a stretched picture, and `align` goes into
    // correct_align_size. The list of images is a by-value argument and ends with this call, so
    // the node must take the geometry it needs during the command and cannot come back to the
    // array in a run.
    int32_t rectify(CYoloPostProcNode* y, std::vector<zvop_image_t> images, uint32_t fix = 1,
                    int32_t align = 0) {
        yolo_rectify_param p{static_cast<uint32_t>(images.size()), fix, images.data(), align, 0};
        return y->control(ZVOP_NNX_NODE_YOLO_SET_RECTIFY_PARAMS, &p);
    }
    std::vector<nodetest::Detection> result() {
        zvop_matrix_t m = nullptr;
        ws()->get_buffer_matrix("dets", "yolo", &m);
        return nodetest::detections(m);
    }
};

TEST_F(Nn_Yolo, recordsAreMappedFromTheRegionIntoTheImage) {
    CYoloPostProcNode* y = ready();
    ASSERT_NE(y, nullptr) << m_log.text();
    // A created node without registered regions does not know where its boxes belong and refuses
    // to run.
    EXPECT_EQ(-1, y->run());
    EXPECT_TRUE(m_log.has("please call control api with cmd yolo_set_rectify_params first"));
    // 8 is the full length of the output, 2 images times 4 objects. Since the refusal does not set
    // it to 0, a reader must go by the return value and not by the length.
    EXPECT_EQ(nodetest::activeLengthOf(y->m_out_matrix), 8) << "the output is left as it was";

    // A region that covers its image is mapped onto itself, so these records serve as the
    // reference for the two smaller regions that follow.
    zvop_image_t whole = image(1920, 1080, 0, 0, 1919, 1079);
    ASSERT_EQ(0, rectify(y, {whole}, 0));
    ASSERT_EQ(0, y->run()) << m_log.text();
    const std::vector<nodetest::Detection> plain = result();
    ASSERT_EQ(plain.size(), 2u) << "one record per image of the batch";
    // The region starts at 960 of 1920 and 540 of 1080 and is 960 x 540 large. Offset and scale
    // are both 0.5 in each direction: a centre at 0.6 of the region lies at 0.5 * 0.6 + 0.5 = 0.8
    // of the image. Widths and heights are scaled but not shifted.
    zvop_image_t quarter = image(1920, 1080, 960, 540, 1919, 1079);
    ASSERT_EQ(0, rectify(y, {quarter}, 0));
    ASSERT_EQ(0, y->run());
    const std::vector<nodetest::Detection> mapped = result();
    ASSERT_EQ(mapped.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(mapped[i].x, 0.5f * plain[i].x + 0.5f) << "one image serves every record";
        EXPECT_FLOAT_EQ(mapped[i].y, 0.5f * plain[i].y + 0.5f);
        EXPECT_FLOAT_EQ(mapped[i].w, 0.5f * plain[i].w);
        EXPECT_FLOAT_EQ(mapped[i].h, 0.5f * plain[i].h);
        EXPECT_EQ(mapped[i].image, static_cast<int32_t>(i));
    }
    // The left half of the image: the widths halve, the heights stay.
    ASSERT_EQ(0, rectify(y, {image(1920, 1080, 0, 0, 959, 1079)}, 0));
    ASSERT_EQ(0, y->run());
    const std::vector<nodetest::Detection> left = result();
    ASSERT_EQ(left.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(left[i].x, 0.5f * plain[i].x);
        EXPECT_FLOAT_EQ(left[i].y, plain[i].y);
        EXPECT_FLOAT_EQ(left[i].w, 0.5f * plain[i].w);
        EXPECT_FLOAT_EQ(left[i].h, plain[i].h);
    }
    EXPECT_EQ(y->m_stParam.alg_utils_yolo_cfg.batch_current, 2) << "one call for the batch";

    // Regions of different sizes with a fixed-scale placement: one call per image.
    ASSERT_EQ(0, rectify(y, {image(200, 100, 0, 0, 99, 49), image(200, 100, 0, 0, 99, 50)}, 2));
    EXPECT_EQ(y->m_same_roi, 0);
    ASSERT_EQ(0, y->run());
    EXPECT_EQ(y->m_stParam.alg_utils_yolo_cfg.batch_start, 1);
    EXPECT_EQ(y->m_stParam.alg_utils_yolo_cfg.batch_current, 1);
    EXPECT_EQ(y->m_stParam.alg_utils_yolo_cfg.orig_height, 51) << "the second image's region";
    EXPECT_EQ(y->m_stParam.alg_utils_yolo_cfg.fixed_scale, 2) << "the operator is told the mode";
    EXPECT_EQ(result().size(), 2u);
}

// A polygon's four corners go from the region into the image as a box centre does.
// With two registered images each record is mapped by the region of its own image: the first
// image's whole-picture region leaves its record as decoded, the second's lower-right quarter
// moves its record there.
TEST_F(Nn_Yolo, eachRecordIsMappedByItsOwnImagesRegion) {
    CYoloPostProcNode* y = ready();
    ASSERT_NE(y, nullptr) << m_log.text();
    // The reference is taken with one whole image for both records. The two records can then be
    // compared with the second run by index.
    ASSERT_EQ(0, rectify(y, {image(1920, 1080, 0, 0, 1919, 1079)}, 0));
    ASSERT_EQ(0, y->run()) << m_log.text();
    const std::vector<nodetest::Detection> plain = result();
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(
        0,
        rectify(y, {image(1920, 1080, 0, 0, 1919, 1079), image(1920, 1080, 960, 540, 1919, 1079)},
                0));
    ASSERT_EQ(0, y->run()) << m_log.text();
    const std::vector<nodetest::Detection> mapped = result();
    ASSERT_EQ(mapped.size(), 2u);
    // The image number in the record selects the region, so it is checked before the values. The
    // factors for the second record are those of the lower-right quarter, 0.5 and 0.5.
    ASSERT_EQ(mapped[0].image, 0);
    ASSERT_EQ(mapped[1].image, 1);
    EXPECT_FLOAT_EQ(mapped[0].x, plain[0].x);
    EXPECT_FLOAT_EQ(mapped[0].w, plain[0].w);
    EXPECT_FLOAT_EQ(mapped[1].x, 0.5f * plain[1].x + 0.5f);
    EXPECT_FLOAT_EQ(mapped[1].y, 0.5f * plain[1].y + 0.5f);
    EXPECT_FLOAT_EQ(mapped[1].w, 0.5f * plain[1].w);
    EXPECT_FLOAT_EQ(mapped[1].h, 0.5f * plain[1].h);
}

TEST_F(Nn_Yolo, polygonCornersAreMappedFromTheRegionIntoTheImage) {
    // Ten channels: eight corner coordinates, then the objectness (8) and the class (9). Each
    // coordinate channel holds a value of its own, 0.0 to 0.7, so corners that were swapped or
    // mapped twice would not match.
    zvop_matrix_t in = matrix({1, 10, 4, 4}, ZVOP_MATRIX_32F, {}, "l0");
    ZVOP_Matrix_Write(in);
    nodetest::forEachIndex(4, ZVOP_Matrix_Sizes(in), [&](const int32_t* at) {
        const bool cell = at[2] == 1 && at[3] == 2;
        float v = at[1] == 8 ? -10.0f : 0.1f * static_cast<float>(at[1]);
        if (cell && at[1] >= 8) v = 5.0f;
        *static_cast<float*>(ZVOP_Matrix_Ptr2(in, at)) = v;
    });
    CYoloPostProcNode* y =
        make<CYoloPostProcNode>(yolo("").replace(yolo("").find("\"v5\""), 4, "\"poly\""), 1);
    ASSERT_NE(y, nullptr);
    // A network of 64 x 48 is used so that width and height cannot be confused in the
    // configuration checked below.
    uint16_t size[2] = {64, 48};
    y->control(ZVOP_NNX_NODE_SET_NET_SIZE, size);
    ASSERT_EQ(0, y->create()) << m_log.text();
    // Eight times -1 stands for "not exactly one polygon", which the test checks on the first
    // value before it compares. The corners are the first 32 bytes of the record, eight floats.
    auto corners = [&]() {
        std::vector<float> c(8, -1.0f);
        zvop_matrix_t out = nullptr;
        ws()->get_buffer_matrix("dets", "yolo", &out);
        if (nodetest::activeLengthOf(out) != 1) return c;
        ZVOP_Matrix_Read(out);
        const int32_t at[2] = {0, 0};
        std::memcpy(c.data(), ZVOP_Matrix_Ptr2(out, at), 32);
        return c;
    };
    ASSERT_EQ(0, rectify(y, {image(1920, 1080, 0, 0, 1919, 1079)}, 0));
    ASSERT_EQ(0, y->run()) << m_log.text();
    const std::vector<float> plain = corners();
    ASSERT_NE(plain[0], -1.0f) << "one polygon";
    // Without a fixed scale the operator is told the network size as the region's size.
    const zvivs_alg_utils_yolopost_config_tag& cfg = y->m_stParam.alg_utils_yolo_cfg;
    EXPECT_EQ(cfg.net_width, 64);
    EXPECT_EQ(cfg.net_height, 48);
    EXPECT_EQ(cfg.orig_width, 64);
    EXPECT_EQ(cfg.orig_height, 48);
    ASSERT_EQ(0, rectify(y, {image(1920, 1080, 960, 540, 1919, 1079)}, 0));
    ASSERT_EQ(0, y->run());
    const std::vector<float> mapped = corners();
    // One formula serves x and y alike, because the region starts at half the image and spans half
    // of it in both directions. A corner is shifted and scaled like a point, unlike the width of a
    // box.
    for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(mapped[k], 0.5f * plain[k] + 0.5f) << k;
}

// A rotated-box variant keeps the angle the operator decodes (its best angle bin): the node
// clears the angle of the upright variants only.
TEST_F(Nn_Yolo, aRotatedVariantKeepsItsAngle) {
    // One anchor of 4 coordinates, the objectness, one class and 180 angle bins: bin 30 wins.
    zvop_matrix_t in = matrix({1, 186, 4, 4}, ZVOP_MATRIX_32F, {}, "l0");
    ZVOP_Matrix_Write(in);
    nodetest::forEachIndex(4, ZVOP_Matrix_Sizes(in), [&](const int32_t* at) {
        const bool cell = at[2] == 1 && at[3] == 2;
        float v = at[1] == 4 ? -10.0f : 0.0f;
        if (cell && (at[1] == 4 || at[1] == 5 || at[1] == 6 + 30)) v = 5.0f;
        *static_cast<float*>(ZVOP_Matrix_Ptr2(in, at)) = v;
    });
    CYoloPostProcNode* y = variant("v5_rot180", 1);
    ASSERT_NE(y, nullptr) << m_log.text();
    float angle = -1.0f;
    ASSERT_NO_FATAL_FAILURE(angleOfTheOneDetection(y, &angle));
    // Bin 30 reads as 30 degrees. An angle cleared by the node would be 0, which is why the
    // winning bin is not bin 0.
    EXPECT_FLOAT_EQ(angle, 30.0f);
}

// The anchor-free rotated variant keeps its angle too: one cell of four unit distances, one class
// and its angle channel of 0.5, which the operator turns into a quarter turn of pi, 45 degrees.
TEST_F(Nn_Yolo, theRotatedAnchorFreeVariantKeepsItsAngle) {
    // There are six channels as in the v5 layer, but without an objectness: four distances, the
    // class (4) and the angle (5). The strong cell gets distances of 1 so that its box has an
    // area.
    zvop_matrix_t in = matrix({1, 6, 4, 4}, ZVOP_MATRIX_32F, {}, "l0");
    ZVOP_Matrix_Write(in);
    nodetest::forEachIndex(4, ZVOP_Matrix_Sizes(in), [&](const int32_t* at) {
        const bool cell = at[2] == 1 && at[3] == 2;
        float v = at[1] == 4 ? -10.0f : 0.0f;
        if (cell) v = at[1] == 4 ? 5.0f : at[1] == 5 ? 0.5f : 1.0f;
        *static_cast<float*>(ZVOP_Matrix_Ptr2(in, at)) = v;
    });
    CYoloPostProcNode* y = variant("v8_obb", 1);
    ASSERT_NE(y, nullptr) << m_log.text();
    float angle = -1.0f;
    ASSERT_NO_FATAL_FAILURE(angleOfTheOneDetection(y, &angle));
    EXPECT_NEAR(angle, 45.0f, 1e-3f);
}

// Walks through the limits of the rectification command on a node for two images. One image or two
// are accepted, although the message about the count says "less than 2".
TEST_F(Nn_Yolo, theRectificationIsChecked) {
    CYoloPostProcNode* y = ready();
    ASSERT_NE(y, nullptr) << m_log.text();
    zvop_image_t a = image(64, 64, 0, 0, 63, 63);
    EXPECT_EQ(0, rectify(y, {a, a}));
    EXPECT_EQ(-1, rectify(y, {a, a, a}));
    EXPECT_TRUE(m_log.has("error pParam->imgNum : 3  shold less than 2 and more than zero"));
    // The alignment must be below 3, with no lower bound: 2 and -1 are both taken and stored as
    // given.
    EXPECT_EQ(-1, rectify(y, {a}, 1, 3));
    EXPECT_TRUE(m_log.has("correct_align_size(3) should be less than 3"));
    EXPECT_EQ(0, rectify(y, {a}, 1, 2));
    EXPECT_EQ(y->m_stParam.alg_utils_yolo_cfg.correct_align_size, 2);
    EXPECT_EQ(0, rectify(y, {a}, 1, -1)) << "a signed comparison";
    EXPECT_EQ(y->m_stParam.alg_utils_yolo_cfg.correct_align_size, -1);
    EXPECT_EQ(-1, rectify(y, {a}, 4));
    EXPECT_TRUE(m_log.has("unsupport pParam->fix_mode : 4"));
    // The fields are the image count, the placement mode, the image array, the alignment and a
    // last value that is 0 throughout this test file. This record claims one image but has no
    // array; the next one has an array but claims none.
    yolo_rectify_param none{1, 0, nullptr, 0, 0};
    EXPECT_EQ(-1, y->control(ZVOP_NNX_NODE_YOLO_SET_RECTIFY_PARAMS, &none));
    EXPECT_TRUE(m_log.has("error pParam->pImage is null"));
    yolo_rectify_param no_image{0, 0, &a, 0, 0};
    EXPECT_EQ(-1, y->control(ZVOP_NNX_NODE_YOLO_SET_RECTIFY_PARAMS, &no_image));
    EXPECT_TRUE(m_log.has("error pParam->imgNum : 0  shold less than 2 and more than zero"));

    CYoloPostProcNode* rot = variant("v5_rot180", 2);
    ASSERT_NE(rot, nullptr) << m_log.text();
    // The command accepts placement mode 0 for this variant, and the run is what refuses it. A
    // successful rectification is therefore no proof that the mode suits the variant.
    ASSERT_EQ(0, rectify(rot, {a}, 0));
    EXPECT_EQ(-1, rot->run());
    EXPECT_TRUE(m_log.has("YoloV5_Rot180 only support fix_scale!!!!!!"));
}

// Only the size of the regions decides whether the batch can be decoded in one call; where
// they lie in their images does not.
// An image whose region cannot be read ends the command before the node counts as rectified:
// the runs still ask for the rectification.
TEST_F(Nn_Yolo, anUnreadableRegionLeavesTheNodeUnrectified) {
    CYoloPostProcNode* y = ready();
    ASSERT_NE(y, nullptr) << m_log.text();
    zvop_image_t a = image(64, 48, 0, 0, 31, 23);
    // The second image is null, so reading its region fails after the first image has been dealt
    // with. The values below show the order inside the command: the count is stored first, then
    // the geometry image by image, and the alignment last, which is why it is still 0 although 1
    // was passed.
    EXPECT_EQ(-1, rectify(y, {a, nullptr}, 2, 1));
    EXPECT_TRUE(m_log.has("((ret) == (0))"));
    EXPECT_EQ(y->m_img_num, 2) << "the registered count of the command";
    EXPECT_EQ(y->m_pOrignInput[0], 64) << "the first image's geometry stays";
    EXPECT_EQ(y->m_pOrignRoi[2], 31);
    EXPECT_EQ(y->m_stParam.alg_utils_yolo_cfg.correct_align_size, 0);
    EXPECT_EQ(-1, y->run());
    EXPECT_TRUE(m_log.has("please call control api with cmd yolo_set_rectify_params first"));
}

TEST_F(Nn_Yolo, regionsOfOneSizeAnywhereShareOneCall) {
    CYoloPostProcNode* y = ready("", 3);
    ASSERT_NE(y, nullptr) << m_log.text();
    // The first region is 100 x 50. The second is 109 - 10 + 1 = 100 by 69 - 20 + 1 = 50 in the
    // first row, then 101 x 50 and 100 x 51. The last, 50 x 100, has the same area, so a
    // comparison of areas would wrongly call it equal.
    struct Case {
        const char* what;
        int32_t second[4];
        int32_t same;
    } cases[] = {
        {"same size elsewhere", {10, 20, 109, 69}, 1},
        {"one column wider", {10, 20, 110, 69}, 0},
        {"one row taller", {10, 20, 109, 70}, 0},
        {"both sizes swapped", {0, 0, 49, 99}, 0},
    };
    for (const Case& c : cases) {
        zvop_image_t first = image(200, 200, 0, 0, 99, 49);
        zvop_image_t second = image(200, 200, c.second[0], c.second[1], c.second[2], c.second[3]);
        // Two equal regions come first and the odd one last, so the comparison has to go on to the
        // end of the list. A fixed-scale mode is used because the stretched mode shares one call
        // regardless.
        ASSERT_EQ(0, rectify(y, {first, first, second}, 2)) << c.what;
        EXPECT_EQ(y->m_same_roi, c.same) << c.what;
        ASSERT_EQ(0, y->run()) << c.what << m_log.text();
        const zvivs_alg_utils_yolopost_config_tag& cfg = y->m_stParam.alg_utils_yolo_cfg;
        // With equal sizes the single call covers images 0 to 2. Otherwise there is a call per
        // image and the configuration keeps the last one, which starts at image 2 and holds the
        // width of that region: 101, 100 and 50 for the three rows.
        EXPECT_EQ(cfg.batch_start, c.same ? 0 : 2) << c.what << ": the last call";
        EXPECT_EQ(cfg.batch_current, c.same ? 3 : 1) << c.what;
        EXPECT_EQ(cfg.orig_width, c.same ? 100 : c.second[2] - c.second[0] + 1) << c.what;
        EXPECT_EQ(result().size(), 3u) << c.what;
    }
}

// Pictures stretched over the network input (placement mode 0) are decoded in one call whatever
// their regions, at the network size; a size forced by the definition (both sides given) stands
// in for the net's. A group size of -1 is one image.
TEST_F(Nn_Yolo, stretchedPicturesShareOneCallAtTheNetworkSize) {
    CYoloPostProcNode* y = ready("", 3);
    ASSERT_NE(y, nullptr) << m_log.text();
    zvop_image_t first = image(200, 200, 0, 0, 99, 49);
    zvop_image_t second = image(200, 200, 10, 20, 110, 69);
    // The regions are 100 x 50 and 101 x 50, so they count as different, yet one call is enough:
    // stretching always fills the network input, and each record is mapped back by its own region
    // afterwards.
    ASSERT_EQ(0, rectify(y, {first, first, second}, 0));
    EXPECT_EQ(y->m_same_roi, 0);
    ASSERT_EQ(0, y->run()) << m_log.text();
    const zvivs_alg_utils_yolopost_config_tag& cfg = y->m_stParam.alg_utils_yolo_cfg;
    EXPECT_EQ(cfg.batch_start, 0);
    EXPECT_EQ(cfg.batch_current, 3);
    EXPECT_EQ(cfg.orig_width, 64);
    EXPECT_EQ(cfg.orig_height, 64);
    EXPECT_EQ(result().size(), 3u);

    // The first row gives both sides and replaces the network's 64 x 64. The second gives the
    // width alone, is ignored as a whole and leaves 64 x 64, not 32 x 64.
    struct Row {
        const char* param;
        int32_t net_w, net_h, group;
    } rows[] = {{R"("net_w": 32, "net_h": 48)", 32, 48, 1},
                {R"("net_w": 32, "net_h": 0)", 64, 64, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.param);
        std::string json = yolo(r.param);
        const std::string group = "\"batch_group_size\": 1";
        json.replace(json.find(group), group.size(), "\"batch_group_size\": -1");
        // The output blob is set up anew for each further node, as the nodes of this test share
        // the name "dets" and each makes its own output at create.
        ws()->init_buffer("dets");
        CYoloPostProcNode* f = make<CYoloPostProcNode>(json, 3);
        ASSERT_NE(f, nullptr);
        uint16_t size[2] = {64, 64};
        // The network size is told here as well, so the forced size has to win over a value that
        // is really present.
        f->control(ZVOP_NNX_NODE_SET_NET_SIZE, size);
        ASSERT_EQ(0, f->create()) << m_log.text();
        EXPECT_EQ(f->m_stParam.alg_utils_yolo_cfg.batch_group_size, r.group);
        ASSERT_EQ(0, rectify(f, {first}, 0));
        f->run();  // the decoder may find the layer the wrong size for a forced network
        EXPECT_EQ(f->m_stParam.alg_utils_yolo_cfg.net_width, r.net_w);
        EXPECT_EQ(f->m_stParam.alg_utils_yolo_cfg.net_height, r.net_h);
    }
}

TEST_F(Nn_Yolo, theObjectLimitRebuildsTheOutputAndTellsTheListeners) {
    CYoloPostProcNode* y = ready();
    ASSERT_NE(y, nullptr) << m_log.text();
    EXPECT_EQ(ZVOP_Matrix_Size(y->m_out_matrix, 0), 8);
    // The listener under code 7 is registered between the two that ask for the update, so a loop
    // that stopped at the first foreign code would miss the third.
    Listener split, other, later;
    RegisterNodeRecord r1{static_cast<int32_t>(NODE_CMD_UPDATE_INPUT), &split}, r2{7, &other},
        r3{static_cast<int32_t>(NODE_CMD_UPDATE_INPUT), &later};
    ASSERT_EQ(0, y->control(NODE_CMD_REGISTER_NODE, &r1));
    ASSERT_EQ(0, y->control(NODE_CMD_REGISTER_NODE, &r2));
    ASSERT_EQ(0, y->control(NODE_CMD_REGISTER_NODE, &r3));
    // The start value is kept so that the growth can be checked without knowing the total.
    const uint64_t before = y->m_dev_mem_size;
    uint32_t n = 5;
    ASSERT_EQ(0, y->control(ZVOP_NNX_NODE_YOLO_UPDATE_MAX_DET_NUM, &n));
    zvop_matrix_t out = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("dets", "yolo", &out));
    // The rebuild replaces the matrix, so a pointer fetched from the blob earlier must be fetched
    // again. This is why the listeners are told. The new one has 2 * 5 = 10 rows of 76 bytes.
    EXPECT_EQ(out, y->m_out_matrix);
    EXPECT_EQ(ZVOP_Matrix_Size(out, 0), 10);
    EXPECT_EQ(ZVOP_Matrix_Size(out, 1), 76);
    EXPECT_EQ(y->m_stParam.alg_utils_yolo_cfg.maxObjectNum, 5);
    // One more object for each of two images, at 76 bytes a record and in three allocations, is 3
    // * 2 * 76 * 1 = 456 bytes more.
    EXPECT_EQ(y->m_dev_mem_size, before + 3 * 2 * 76 * 1) << "two buffers and the scratch";
    EXPECT_EQ(split.commands, (std::vector<uint32_t>{NODE_CMD_UPDATE_INPUT}));
    EXPECT_EQ(split.text, "dets");
    EXPECT_TRUE(other.commands.empty());
    EXPECT_EQ(later.commands, (std::vector<uint32_t>{NODE_CMD_UPDATE_INPUT}))
        << "past a listener of another code";
    n = 0;
    EXPECT_EQ(-1, y->control(ZVOP_NNX_NODE_YOLO_UPDATE_MAX_DET_NUM, &n));
    EXPECT_TRUE(m_log.has("yolo max detect obj num must be over than 0"));
    // A refusing listener makes the command fail, but the node is not left unusable: it can still
    // be rectified and run afterwards. The caller has to treat the -1 as "a listener did not
    // follow", not as "the old limit stands".
    split.result = -1;
    n = 6;
    EXPECT_EQ(-1, y->control(ZVOP_NNX_NODE_YOLO_UPDATE_MAX_DET_NUM, &n));
    zvop_image_t a = image(64, 64, 0, 0, 63, 63);
    ASSERT_EQ(0, rectify(y, {a}, 0));
    EXPECT_EQ(0, y->run()) << "the rebuilt output serves the runs" << m_log.text();
    EXPECT_EQ(result().size(), 2u);
}

// The rebuild tells the listeners in the order they registered.
TEST_F(Nn_Yolo, listenersAreToldInTheOrderTheyRegistered) {
    CYoloPostProcNode* y = ready();
    ASSERT_NE(y, nullptr) << m_log.text();
    // The three listeners share this list, and each adds itself when told. Separate records of
    // commands could not show the order between them.
    std::vector<const Listener*> order;
    Listener first, second, third;
    for (Listener* l : {&first, &second, &third}) {
        l->order = &order;
        // The record is a local of the loop body and ends with each pass, so the node must copy
        // the sub-code and the node pointer when it registers them.
        RegisterNodeRecord r{static_cast<int32_t>(NODE_CMD_UPDATE_INPUT), l};
        ASSERT_EQ(0, y->control(NODE_CMD_REGISTER_NODE, &r));
    }
    uint32_t n = 6;
    ASSERT_EQ(0, y->control(ZVOP_NNX_NODE_YOLO_UPDATE_MAX_DET_NUM, &n)) << m_log.text();
    EXPECT_EQ(order, (std::vector<const Listener*>{&first, &second, &third}));
}

// The detection query copies every layer's own anchors, layer after layer; commands without
// their parameter, or a threshold update without thresholds, are refused.
TEST_F(Nn_Yolo, theDetectionQueryCopiesEveryLayersAnchors) {
    layer(2);
    // The second layer has two anchors of six channels each, hence 12 channels against the 6 of
    // the first layer.
    matrix({2, 12, 4, 4}, ZVOP_MATRIX_32F, {}, "l1");
    std::string json = yolo("", 2);
    // The layers now have one and two anchor pairs. The copy is packed without gaps, so layer 1
    // starts at float 2, after the single pair of layer 0, and six floats are filled. A fixed
    // stride per layer would put its values elsewhere.
    json.replace(json.find("[32, 32], [32, 32]"), 18, "[32, 32], [8, 9, 16, 17]");
    CYoloPostProcNode* y = make<CYoloPostProcNode>(json, 2);
    ASSERT_NE(y, nullptr);
    uint16_t size[2] = {64, 64};
    y->control(ZVOP_NNX_NODE_SET_NET_SIZE, size);
    ASSERT_EQ(0, y->create()) << m_log.text();
    yolo_det_params p{};
    ASSERT_EQ(0, y->control(ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS, &p));
    ASSERT_EQ(p.layer_num, 2);
    EXPECT_EQ(std::vector<int32_t>(p.numboxes, p.numboxes + 2), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(std::vector<float>(p.anchors, p.anchors + 6),
              (std::vector<float>{32, 32, 8, 9, 16, 17}));

    const float before = p.thresh[0];
    // The record itself is present but its threshold pointer is null, which needs a check of its
    // own beyond that of the command parameter. The threshold is read again afterwards to show
    // that nothing was changed.
    yolo_thresh_param none{1, nullptr};
    EXPECT_EQ(-1, y->control(ZVOP_NNX_NODE_YOLO_UPDATE_THRESH, &none));
    EXPECT_TRUE(m_log.has("(NULL != (pParam->thresh))"));
    ASSERT_EQ(0, y->control(ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS, &p));
    EXPECT_FLOAT_EQ(p.thresh[0], before);
    const uint32_t commands[] = {ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS, ZVOP_NNX_NODE_YOLO_SET_OPT_MODE,
                                 ZVOP_NNX_NODE_SET_NET_SIZE};
    // The log is cleared for each command, since the commands share one message and an earlier one
    // would hide a missing check.
    for (uint32_t cmd : commands) {
        m_log.clear();
        EXPECT_EQ(-1, y->control(cmd, nullptr)) << cmd;
        EXPECT_TRUE(m_log.has("(NULL != (param))")) << cmd;
    }
}

TEST_F(Nn_Yolo, classAndModeCommandsAndTheirChecks) {
    CYoloPostProcNode* y = ready();
    ASSERT_NE(y, nullptr) << m_log.text();
    uint32_t v = 1;
    ASSERT_EQ(0, y->control(ZVOP_NNX_NODE_YOLO_SET_ACTIVE_CLASS_NUM, &v));
    EXPECT_EQ(y->m_stParam.alg_utils_yolo_cfg.active_class_num, 1);
    // The limit is inclusive: with one class 1 is accepted and 2 refused.
    v = 2;
    EXPECT_EQ(-1, y->control(ZVOP_NNX_NODE_YOLO_SET_ACTIVE_CLASS_NUM, &v));
    EXPECT_TRUE(m_log.has("yolo max detect obj num must be over than 0  &&  <= max_class_num:1"));
    {
        // The bound is the count of per-class overlap thresholds, not the class count.
        std::string json = yolo("");
        const std::string nms = ", \"nms_thresh\": [0.45]";
        // The per-class list is taken out and the general "nms" value stays. The definition still
        // passes create, but the bound is now 0, so even one active class is refused and the
        // stored number remains 0.
        json.erase(json.find(nms), nms.size());
        CYoloPostProcNode* no_nms = make<CYoloPostProcNode>(json, 2);
        ASSERT_NE(no_nms, nullptr);
        ASSERT_EQ(0, no_nms->create()) << m_log.text();
        v = 1;
        EXPECT_EQ(-1, no_nms->control(ZVOP_NNX_NODE_YOLO_SET_ACTIVE_CLASS_NUM, &v));
        EXPECT_TRUE(
            m_log.has("yolo max detect obj num must be over than 0  &&  <= max_class_num:0"));
        EXPECT_EQ(no_nms->m_stParam.alg_utils_yolo_cfg.active_class_num, 0);
    }
    v = 1;
    ASSERT_EQ(0, y->control(ZVOP_NNX_NODE_YOLO_SET_OPT_MODE, &v));
    EXPECT_EQ(y->m_stParam.alg_utils_yolo_cfg.opt_mode, 1u);
    v = 2;
    EXPECT_EQ(-1, y->control(ZVOP_NNX_NODE_YOLO_SET_OPT_MODE, &v));
    EXPECT_TRUE(m_log.has("not support opt_mode:2"));
    EXPECT_EQ(y->m_stParam.alg_utils_yolo_cfg.opt_mode, 1u) << "a refused mode changes nothing";
    v = 0;
    ASSERT_EQ(0, y->control(ZVOP_NNX_NODE_YOLO_SET_OPT_MODE, &v));
    EXPECT_EQ(y->m_stParam.alg_utils_yolo_cfg.opt_mode, 0u);
    uint32_t mem[4] = {};
    ASSERT_EQ(0, y->control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
    // The first figure adds up to 80 bytes. The second starts with the three allocations that the
    // object limit resizes, 3 * 2 images * 4 objects * 76 bytes = 1824, and comes to 1836 in
    // total.
    EXPECT_EQ(mem[0], 2 * 20 + 8 + 3 * 4 + 8 + 4 + 8u);
    EXPECT_EQ(mem[1], 3 * 2 * 4 * 76 + 12u);

    // Constructed but not created. The size command is accepted in this state, while this query
    // needs what create fills in.
    CYoloPostProcNode* early = make<CYoloPostProcNode>(yolo(""), 2);
    yolo_det_params params{};
    EXPECT_EQ(-1, early->control(ZVOP_NNX_NODE_YOLO_GET_DET_PARAMS, &params))
        << "refused before create";
}

TEST_F(Nn_Yolo, theDefinitionIsCheckedAtCreate) {
    // Both layers are provided so that a row with two inputs does not fail for a missing blob
    // instead of the fault it is meant to show.
    layer(2);
    layer(2, "l1");
    // Each row breaks one thing in a valid definition. The anchor row has one list for two layers.
    // The class row asks for two classes with one threshold of each kind; its search text includes
    // the next key, because "num": 1 also occurs under "anchors".
    struct Case {
        std::string json;
        const char* text;
    } cases[] = {
        {yolo("").replace(yolo("").find("\"v5\""), 4, "\"v6\""), "Unknown proc_type (v6)"},
        {yolo(R"("input_protocol": "fancy")"), "Unknown input_protocol (fancy)"},
        {yolo(R"("opt_mode": "fast")"), "Unknown opt_mode (fast)"},
        {yolo("", 2).replace(yolo("", 2).find("[32, 32], [32, 32]"), 18, "[32, 32]"),
         "anchors/boxes has 1 lists, fewer than the 2 layers"},
        {yolo("").replace(yolo("").find("\"num\": 1, \"activation"), 8, "\"num\": 2"),
         "classes num:2 needs as many activation_thresh(1) and nms_thresh(1)"},
    };
    for (const Case& c : cases) {
        CYoloPostProcNode* y = make<CYoloPostProcNode>(c.json, 2);
        ASSERT_NE(y, nullptr) << c.json;
        EXPECT_EQ(-1, y->create()) << c.json;
        EXPECT_TRUE(m_log.has(c.text)) << c.text << "\n" << m_log.text();
    }
    // An empty text counts as "common" and gives mode 0; it is not treated as an unknown name.
    for (const auto& m : {std::pair<const char*, int>{"common", 0}, {"nms-near", 1}, {"", 0}}) {
        CYoloPostProcNode* mode =
            make<CYoloPostProcNode>(yolo(std::string(R"("opt_mode": ")") + m.first + "\""), 2);
        ASSERT_EQ(0, mode->create()) << m.first << m_log.text();
        EXPECT_EQ(mode->m_stParam.alg_utils_yolo_cfg.opt_mode, m.second) << m.first;
    }
    CYoloPostProcNode* half = make<CYoloPostProcNode>(yolo(R"("net_w": 640, "net_h": 0)"), 2);
    ASSERT_EQ(0, half->create());
    EXPECT_EQ(half->m_force_net_w, 0) << "both sizes or none";
    // Each user data channel adds 4 bytes to a record: 76 + 2 * 4 = 84. The second dimension of
    // the output is the record size in bytes, so readers should take the stride from there and not
    // assume 76.
    CYoloPostProcNode* user = make<CYoloPostProcNode>(yolo(R"("user_data_chn_num": 2)"), 2);
    ASSERT_EQ(0, user->create());
    EXPECT_EQ(user->m_record_size, 84);
    EXPECT_EQ(ZVOP_Matrix_Size(user->m_out_matrix, 1), 84);
    // The position comes from the shorter text but fits the longer one as well, because extra
    // parameters are appended after the place where "v5" stands. With the same two channels a
    // polygon record has 100 bytes, 16 more than a box record.
    CYoloPostProcNode* poly = make<CYoloPostProcNode>(
        yolo(R"("user_data_chn_num": 2)").replace(yolo("").find("\"v5\""), 4, "\"poly\""), 2);
    ASSERT_EQ(0, poly->create());
    EXPECT_EQ(poly->m_record_size, 100);
}

TEST_F(Nn_Yolo, thePicoProtocolKeepsItsParametersInTheAttributeMatrix) {
    layer(2);
    // Four values per image in one column per class: 4 * 2 images = 8 rows and 1 column. The
    // matrix has to be attached before create, which writes the overlap threshold 0.45 first and
    // the score threshold 0.5 second for each image.
    zvop_matrix_t rpn = matrix({8, 1}, ZVOP_MATRIX_32F);
    ws()->set_attr_matrix("rpn_data", rpn);
    CYoloPostProcNode* y = make<CYoloPostProcNode>(yolo(R"("input_protocol": "pico")"), 2);
    ASSERT_EQ(0, y->create()) << m_log.text();
    EXPECT_EQ(values(rpn), (std::vector<float>{0.45f, 0.5f, 1, 1, 0.45f, 0.5f, 1, 1}));
    const float t = 0.7f;
    yolo_thresh_param p{1, &t};
    // The update has to reach the attached matrix as well as the node, since the values are read
    // from there under this protocol. The change is logged as a warning with the old and the new
    // value.
    ASSERT_EQ(0, y->control(ZVOP_NNX_NODE_YOLO_UPDATE_THRESH, &p));
    EXPECT_TRUE(nodetest::lineHas(m_log.text(), "Warning", "Update thresh(0.500000-->0.700000)"));
    EXPECT_FLOAT_EQ(values(rpn)[1], 0.7f);
    // Under this protocol the limit of objects and the number of active classes cannot be changed
    // after create, so valid values are refused just like bad ones.
    uint32_t n = 9;
    EXPECT_EQ(-1, y->control(ZVOP_NNX_NODE_YOLO_UPDATE_MAX_DET_NUM, &n));
    EXPECT_TRUE(m_log.has("pico yolo not support set max_obj_num:9"));
    n = 1;
    EXPECT_EQ(-1, y->control(ZVOP_NNX_NODE_YOLO_SET_ACTIVE_CLASS_NUM, &n));
    EXPECT_TRUE(m_log.has("pico yolo not support set active_class_num:1"));

    // Two columns mean two classes, while the definition has one. create compares them and refuses
    // before it could write thresholds for a class the definition does not know.
    zvop_matrix_t twoClasses = matrix({4, 2}, ZVOP_MATRIX_32F);
    ws()->set_attr_matrix("rpn_data", twoClasses);
    EXPECT_EQ(-1, make<CYoloPostProcNode>(yolo(R"("input_protocol": "pico")"), 2)->create());
    EXPECT_TRUE(m_log.has("rpn data input class num 2 must be same as net config class num 1"));
}

TEST_F(Nn_Yolo, theParameterPrintOfTheRuns) {
    m_env.set("ZVNNX_NODE_PRINT_PARAMS_SWITCH", "1");
    // The print has a part for the configuration and one line per layer, which names the input
    // blob and lists its anchors. The node must be rectified first, otherwise the run would end
    // before printing.
    CYoloPostProcNode* y = ready();
    ASSERT_NE(y, nullptr) << m_log.text();
    ASSERT_EQ(0, rectify(y, {image(64, 64, 0, 0, 63, 63)}, 0));
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, y->run());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("***************yolopost(yolo) runtime params**************"),
              std::string::npos);
    EXPECT_NE(printed.find("yolo config : proc_type:7 obj thresh[0]:0.500000"), std::string::npos);
    EXPECT_NE(printed.find(" nms[0]:0.450000\n"), std::string::npos);
    EXPECT_NE(printed.find("yolo layer[0] : classes:1 numboxes:1 l0 (32.000000,32.000000)\n"),
              std::string::npos);
}

}  // namespace
