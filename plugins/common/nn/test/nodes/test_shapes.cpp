// The shape and conversion nodes: a net of split, permute, flatten and data-convert nodes around
// NPU stand-in networks against the arrays its package script computed with NumPy, and each
// node's own rules on matrices of the tests.
#include <gtest/gtest.h>

#include <cstring>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/src/node/DataConvertNode.h"
#include "plugins/common/nn/src/node/ShapeNodes.h"
#include "plugins/common/nn/test/nodes/NodeTestKit.h"

using namespace ZVOP::NNX;

namespace {

// The literal is also written out inside many JSON node names and expected messages below, so a
// change here has to be made in those strings too. Code that builds the name of the suffixed
// buffer appends this to the blob name, for example "u8" gives "u8_transpose89757".
const std::string kSuffix = "_transpose89757";

// The elements of a matrix (of its first `batch` entries, or all) in index order, read through
// its steps.
std::vector<float> values(zvop_matrix_t m, int32_t batch = -1) {
    // The active range plays no part here: the walk covers the full sizes of the matrix unless
    // batch replaces the first one. Nothing compares batch with the real first size, so a caller
    // has to keep it at or below that size.
    std::vector<float> out;
    int32_t sizes[5] = {0, 0, 0, 0, 0};
    const int32_t n = ZVOP_Matrix_Ndims(m);
    std::copy(ZVOP_Matrix_Sizes(m), ZVOP_Matrix_Sizes(m) + n, sizes);
    if (batch >= 0) sizes[0] = batch;
    const int32_t type = ZVOP_Matrix_Type(m);
    ZVOP_Matrix_Read(m);
    nodetest::forEachIndex(n, sizes, [&](const int32_t* idx) {
        const void* p = ZVOP_Matrix_Ptr2(m, idx);
        // The first three types are widened to float as they are. Anything else is taken as
        // int32_q12, where a raw 4096 reads back as 1.0 and a raw 6144 as 1.5.
        if (type == ZVOP_MATRIX_32F)
            out.push_back(*static_cast<const float*>(p));
        else if (type == ZVOP_MATRIX_8U)
            out.push_back(*static_cast<const uint8_t*>(p));
        else if (type == ZVOP_MATRIX_32S)
            out.push_back(static_cast<float>(*static_cast<const int32_t*>(p)));
        else
            out.push_back(static_cast<float>(*static_cast<const int32_t*>(p)) / 4096.0f);
    });
    return out;
}

// first, first + 1, ... in index order (int32_q12 matrices hold the values with 12 fraction bits).
void fill(zvop_matrix_t m, float first = 0.0f) {
    // Like values, this covers the full sizes and ignores the active range, so inactive batch
    // entries get data too. That lets tests tell a batch that was left alone from one that was
    // written. For byte matrices the running value has to stay within 0 to 255.
    const int32_t type = ZVOP_Matrix_Type(m);
    float v = first;
    ZVOP_Matrix_Write(m);
    nodetest::forEachIndex(ZVOP_Matrix_Ndims(m), ZVOP_Matrix_Sizes(m), [&](const int32_t* idx) {
        void* p = ZVOP_Matrix_Ptr2(m, idx);
        if (type == ZVOP_MATRIX_32F)
            *static_cast<float*>(p) = v;
        else if (type == ZVOP_MATRIX_8U)
            *static_cast<uint8_t*>(p) = static_cast<uint8_t>(v);
        else
            *static_cast<int32_t*>(p) = static_cast<int32_t>(v * 4096);
        v += 1.0f;
    });
}

// Adds one helper to the node fixture, which supplies the workspace, the matrix and node makers
// and the captured log used in every test below.
class Nn_Shapes : public nodetest::NodeTest {
protected:
    // The output transpose of one blob under the name a net gives it, the buffer of its dense copy
    // (the blob's suffixed name) made ready.
    CTransposeNode* outputTranspose(const std::string& blob) {
        // A transpose publishes into an existing buffer: without this call its create fails, as
        // the tests with an unprepared suffixed name show.
        ws()->init_buffer(blob + kSuffix);
        // For "c3" this builds a node named "c3_out_transpose89757" whose bottom and top are both
        // "c3"; the suffixed name comes from the node, not from the JSON. The node works as the
        // output side as made. Tests of the input side set m_is_output_transpose to 0 before
        // create.
        return make<CTransposeNode>(R"({"type": "Transpose", "name": ")" + blob + "_out" + kSuffix +
                                    R"(", "bottom": [")" + blob + R"("], "top": [")" + blob +
                                    R"("]})");
    }
};

// Runs a whole net through the public engine calls: fill the input, run, fetch results by blob
// name. It covers what single-node tests can't, namely the conversion node that the net itself
// inserts and the sharing of one matrix between networks.
TEST_F(Nn_Shapes, aNetOfShapeNodesGivesTheScriptsArrays) {
    nodetest::ScopedMissingBodies bodies;
    ASSERT_TRUE(open("shape_nodes.nnx")) << m_log.text();
    const std::vector<std::string>& names = net()->m_node_names;
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "feat_net");
    // A result of 0 from find means that the name starts with the prefix. The position matters
    // too: the conversion stands right behind feat_net, so q_net's copy of y is filled before a
    // consumer runs.
    EXPECT_EQ(names[1].find("dataConvert_"), 0u) << "q_net holds y in another element type";
    BufferInfo y;
    ASSERT_EQ(0, workspace()->get_buffer_info("y", &y));
    // A network that needs its own copy of y registers as a holder of it. The list therefore names
    // the producer and q_net, while r_net is absent because it shares the producer's matrix.
    EXPECT_EQ(y.node_names, (std::vector<std::string>{"feat_net", "q_net"}))
        << "r_net's engine reads feat_net's matrix itself";
    zvop_matrix_t feat = nullptr;
    ASSERT_EQ(0, ZVOP_NNX_Engine_GetInput(m_engine, "feat", &feat));
    const std::vector<float> input = nodetest::readFloats("shape_nodes.feat.f32");
    ASSERT_EQ(input.size(), 24u);
    ZVOP_Matrix_Write(feat);
    for (int32_t i = 0; i < 24; ++i) {
        // Turns the flat position into an index of a 1 x 2 x 3 x 4 matrix. For i = 17 that is {0,
        // 1, 1, 1}, since 12 + 4 + 1 = 17. Going through Ptr2 keeps the fill right when the
        // engine's input has padded steps.
        const int32_t at[4] = {0, i / 12, (i / 4) % 3, i % 4};
        *static_cast<float*>(ZVOP_Matrix_Ptr2(feat, at)) = input[static_cast<size_t>(i)];
    }
    // The second pass runs on outputs that exist already and has to give the same arrays, so state
    // left over from the first run would show up here.
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m_engine)) << m_log.text();
        for (const char* blob : {"p", "g", "s", "q", "r"}) {
            SCOPED_TRACE(blob);
            int32_t type = -1;
            zvop_matrix_t m = nullptr;
            ASSERT_EQ(0, ZVOP_NNX_Engine_GetResult(m_engine, blob, &type, &m));
            // The comparison is exact, with no tolerance, so the stored arrays have to match bit
            // for bit in value as well as in length.
            EXPECT_EQ(values(m), nodetest::readFloats(std::string("shape_nodes.") + blob + ".f32"));
        }
    }
    uint32_t mem[4] = {};
    // 24 floats of 4 bytes make 96. The query comes after two runs, so a permute that allocated
    // again in the second one would not be left with the size of a single output.
    ASSERT_EQ(0, ZVOP_NNX_Node_Control(m_engine, "perm", ZVOP_NNX_NODE_GET_MEMINFO, mem));
    EXPECT_EQ(mem[0], 96u) << "the permute output, made once";
    EXPECT_EQ(mem[1], 96u);
}

// Walks the split through its three outcomes for a pair: the input matrix itself is published, a
// converted copy owned by the node is published, or create refuses. It then checks that a rebuilt
// input leads to a rebuilt copy.
TEST_F(Nn_Shapes, splitPublishesItsInputsOrConvertedCopies) {
    nodetest::ScopedMissingBodies bodies;
    zvop_matrix_t a = matrix({2, 3}, ZVOP_MATRIX_32F, {}, "a");
    matrix({2, 3}, ZVOP_MATRIX_32F, {}, "c");
    // Without top_data_type the split has nothing to convert. The pair a to b publishes the very
    // handle of a, and the pair c to c is skipped, so c keeps a single matrix instead of gaining a
    // second entry.
    CSplitNode* plain = make<CSplitNode>(
        R"({"type": "Split", "name": "s", "bottom": ["a", "c"], "top": ["b", "c"]})");
    ASSERT_EQ(0, plain->create());
    EXPECT_EQ(plain->m_created, 1);
    BufferInfo b;
    ASSERT_EQ(0, ws()->get_buffer_info("b", &b));
    EXPECT_EQ(b.mats, (std::vector<zvop_matrix_t>{a}));
    ASSERT_EQ(0, ws()->get_buffer_info("c", &b));
    EXPECT_EQ(b.mats.size(), 1u) << "the same name on both sides: nothing";
    EXPECT_EQ(0, plain->run());

    // The same name on both sides is accepted above, where no types are given, but refused once a
    // type list is present: a converted copy would have to live in the same blob as its source.
    CSplitNode* same = make<CSplitNode>(
        R"({"type": "Split", "name": "s2", "bottom": ["a"], "top": ["a"],
            "param": {"top_data_type": ["fp32"]}})");
    EXPECT_EQ(-1, same->create());
    EXPECT_TRUE(m_log.has("[0] m_bottom_name:a can't == m_top_name"));
    // Three pairs with two types. The mismatch is noticed while the node is constructed and kept
    // in m_construct_ret; the caller still gets a node and learns of the failure from create.
    CSplitNode* counts = make<CSplitNode>(
        R"({"type": "Split", "name": "s3", "bottom": ["a", "a", "a"], "top": ["x", "y", "z"],
            "param": {"top_data_type": ["fp32", "int8"]}})");
    EXPECT_EQ(-1, counts->create());
    EXPECT_TRUE(m_log.has("ZVOP_NNX_SOK == m_construct_ret"));
    CSplitNode* uneven =
        make<CSplitNode>(R"({"type": "Split", "name": "s6", "bottom": ["a", "c"], "top": ["x6"]})");
    ASSERT_NE(uneven, nullptr);
    EXPECT_EQ(-1, uneven->create());
    EXPECT_TRUE(m_log.has("m_bottom_name.size() == m_top_name.size()"));

    // A return of 0 from create does not mean that the node is ready. While its input has no
    // matrix, create succeeds with m_created at 0, and the caller has to call it again once the
    // producer has published.
    CSplitNode* waiting = make<CSplitNode>(
        R"({"type": "Split", "name": "s4", "bottom": ["later"], "top": ["out"],
            "param": {"top_data_type": ["fp32"]}})");
    EXPECT_EQ(0, waiting->create());
    EXPECT_EQ(waiting->m_created, 0) << "waits for its producer";
    zvop_matrix_t q12 = matrix({4, 2}, ZVOP_MATRIX_32S_Q12, {}, "later");
    fill(q12, 1.0f);
    // Just the first of four rows is active. Filled from 1, that row holds the raw values 4096 and
    // 8192, which the run has to turn into 1.0 and 2.0.
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(q12, 0, 0, 1));
    ASSERT_EQ(0, waiting->create());
    EXPECT_EQ(waiting->m_created, 1);
    zvop_matrix_t out = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("out", "s4", &out));
    EXPECT_NE(out, q12);
    EXPECT_EQ(ZVOP_Matrix_Type(out), ZVOP_MATRIX_32F);
    // Converted copies are listed in m_own_matrices because the node has to free them; a matrix
    // that is merely passed through belongs to its producer.
    EXPECT_EQ(waiting->m_own_matrices, (std::vector<zvop_matrix_t>{out})) << "the node's own";
    ASSERT_EQ(0, waiting->run());
    EXPECT_EQ(nodetest::activeLengthOf(out), 1) << "the input's active batch";
    EXPECT_EQ(values(out, 1), (std::vector<float>{1.0f, 2.0f}));

    // The producer rebuilt its matrix with other sizes.
    zvop_matrix_t bigger = matrix({4, 5}, ZVOP_MATRIX_32S_Q12, {}, "later");
    ASSERT_EQ(0, ws()->set_buffer_matrix("later", "producer", bigger));
    char top[] = "later";
    // The parameter is the name of the blob that was rebuilt. The node fetches that input again,
    // makes a copy with the new sizes and publishes it under the same top.
    ASSERT_EQ(0, waiting->control(NODE_CMD_UPDATE_INPUT, top));
    zvop_matrix_t rebuilt = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("out", "s4", &rebuilt));
    EXPECT_EQ(ZVOP_Matrix_Size(rebuilt, 1), 5);
    // The new copy takes the slot of the old one, so the destroy that follows frees the matrix now
    // in use.
    EXPECT_EQ(waiting->m_own_matrices[0], rebuilt);
    ASSERT_EQ(0, waiting->destroy());
    EXPECT_FALSE(ZVOP_Matrix_Is_Valid(rebuilt));

    CSplitNode* keep = make<CSplitNode>(
        R"({"type": "Split", "name": "s5", "bottom": ["later"], "top": ["kept"],
            "param": {"top_data_type": ["int32_q12"]}})");
    ASSERT_EQ(0, keep->create());
    ASSERT_EQ(0, ws()->get_buffer_matrix("kept", "s5", &out));
    EXPECT_EQ(out, bigger) << "already of that type: the matrix itself";
    CSplitNode* toQ12 = make<CSplitNode>(
        R"({"type": "Split", "name": "s7", "bottom": ["a"], "top": ["q"],
            "param": {"top_data_type": ["int32_q12"]}})");
    // fp32 to int32_q12, the reverse of the waiting node's conversion. It pins down that the copy
    // takes its type from top_data_type.
    ASSERT_EQ(0, toQ12->create());
    ASSERT_EQ(0, ws()->get_buffer_matrix("q", "s7", &out));
    EXPECT_NE(out, a);
    EXPECT_EQ(ZVOP_Matrix_Type(out), ZVOP_MATRIX_32S_Q12) << "the type it names, not fp32";
    // The producer rebuilt its input: the new copy is of the named type too.
    zvop_matrix_t wider = matrix({2, 4}, ZVOP_MATRIX_32F);
    ASSERT_EQ(0, ws()->set_buffer_matrix("a", "producer", wider));
    char from[] = "a";
    ASSERT_EQ(0, toQ12->control(NODE_CMD_UPDATE_INPUT, from));
    ASSERT_EQ(0, ws()->get_buffer_matrix("q", "s7", &out));
    EXPECT_EQ(ZVOP_Matrix_Size(out, 1), 4);
    EXPECT_EQ(ZVOP_Matrix_Type(out), ZVOP_MATRIX_32S_Q12);
    ASSERT_EQ(0, ws()->set_buffer_matrix("a", "producer", a));
    // Starting from ones shows that the zeros come from the node and that all four words are
    // written. The sum of unsigned words can stand for four checks here, because small counters
    // can't cancel out.
    uint32_t mem[4] = {1, 1, 1, 1};
    EXPECT_EQ(-1, keep->control(ZVOP_NNX_NODE_GET_MEMINFO, nullptr));
    ASSERT_EQ(0, keep->control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
    EXPECT_EQ(mem[0] + mem[1] + mem[2] + mem[3], 0u);
}

// A producer that rebuilt its outputs: a pair passed through publishes the new matrix, a pair
// with one name on both sides stays untouched.
TEST_F(Nn_Shapes, splitPassesOnTheProducersNewMatrices) {
    matrix({2, 3}, ZVOP_MATRIX_32F, {}, "a");
    zvop_matrix_t c = matrix({2, 3}, ZVOP_MATRIX_32F, {}, "c");
    CSplitNode* s = make<CSplitNode>(
        R"({"type": "Split", "name": "s", "bottom": ["a", "c"], "top": ["b", "c"]})");
    ASSERT_EQ(0, s->create());
    // Made without a blob name, so the workspace learns of it through set_buffer_matrix below. The
    // 7 columns set it apart from the 2 x 3 matrix it replaces.
    zvop_matrix_t rebuilt = matrix({2, 7}, ZVOP_MATRIX_32F);
    ASSERT_EQ(0, ws()->set_buffer_matrix("a", "producer", rebuilt));
    char top[] = "a";
    ASSERT_EQ(0, s->control(NODE_CMD_UPDATE_INPUT, top));
    BufferInfo b;
    ASSERT_EQ(0, ws()->get_buffer_info("b", &b));
    // Comparing the whole list shows that the new handle replaced the old one; a split that
    // appended it would leave the outdated matrix in b as well.
    EXPECT_EQ(b.mats, (std::vector<zvop_matrix_t>{rebuilt}));
    ASSERT_EQ(0, ws()->get_buffer_info("c", &b));
    EXPECT_EQ(b.mats, (std::vector<zvop_matrix_t>{c})) << "nothing published under c";
    // Without a parameter the command is refused before anything is fetched again.
    zvop_matrix_t later = matrix({2, 5}, ZVOP_MATRIX_32F);
    ASSERT_EQ(0, ws()->set_buffer_matrix("a", "producer", later));
    m_log.clear();
    EXPECT_EQ(-1, s->control(NODE_CMD_UPDATE_INPUT, nullptr));
    EXPECT_TRUE(m_log.has("(NULL != (param))")) << m_log.text();
    // Blob a already holds the 2 x 5 matrix, while b still has the 2 x 7 one. That difference
    // shows that the refused command did not touch the published output.
    ASSERT_EQ(0, ws()->get_buffer_info("b", &b));
    EXPECT_EQ(b.mats, (std::vector<zvop_matrix_t>{rebuilt}));
}

// A converted pair whose input its producer destroyed fails the run; a command the split does
// not answer is named in decimal.
TEST_F(Nn_Shapes, splitRefusesADestroyedInputAndUnknownCommands) {
    zvop_matrix_t gone = nullptr;
    const int32_t sizes[2] = {2, 3};
    ASSERT_EQ(0,
              ZVOP_Matrix_Create2(&gone, 2, sizes, nullptr, ZVOP_MATRIX_32F, nullptr, nullptr, 0));
    ws()->init_buffer("src");
    // The workspace goes on holding this handle after the matrix is destroyed below. Publication
    // gives no guarantee that a matrix is still alive, which is why run has to check it again.
    ASSERT_EQ(0, ws()->set_buffer_matrix("src", "producer", gone));
    CSplitNode* s = make<CSplitNode>(
        R"({"type": "Split", "name": "sd", "bottom": ["src"], "top": ["dst"],
            "param": {"top_data_type": ["uint8"]}})");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(0, s->create()) << m_log.text();
    // One flag per pair: fp32 to uint8 needs a conversion. The check also makes sure that the
    // failing run below really goes through the conversion path.
    ASSERT_EQ(s->m_need_convert, (std::vector<int32_t>{1}));
    ASSERT_EQ(0, ZVOP_Matrix_Destroy(gone));
    m_log.clear();
    EXPECT_EQ(-1, s->run());
    EXPECT_TRUE(m_log.has("ZVOP_Matrix_Is_Valid(matrixBottom)")) << m_log.text();
    uint32_t word = 0;
    m_log.clear();
    // 0x12 is 18 in decimal, the form this node prints. The transpose node prints unknown commands
    // in hexadecimal instead.
    EXPECT_EQ(-1, s->control(0x12, &word));
    EXPECT_TRUE(m_log.has("unsupport cmd : 18")) << m_log.text();
}

// A workspace whose operator framework could not be opened gives the shape nodes nothing to
// convert with: their creation stops there and publishes nothing.
TEST_F(Nn_Shapes, shapeNodesNeedTheOperatorHandle) {
    CWorkspace bare("bare", nullptr);
    ASSERT_EQ(bare.algUtils(), nullptr);
    zvop_matrix_t a = matrix({2, 3}, ZVOP_MATRIX_32F);
    // The buffers that the nodes would publish into exist beforehand, so a missing buffer can't be
    // the cause of the failures below, and the later queries by name succeed.
    for (const char* blob : {"a", "b", "a_transpose89757"}) bare.init_buffer(blob);
    ASSERT_EQ(0, bare.set_buffer_matrix("a", "producer", a));
    INodeDef* defs[] = {
        def(R"({"type": "Split", "name": "s", "bottom": ["a"], "top": ["b"]})"),
        def(R"({"type": "Transpose", "name": "a_out_transpose89757", "bottom": ["a"],
                "top": ["a"]})"),
        def(R"({"type": "Permute", "name": "p", "bottom": ["a"], "top": ["b"],
                "param": {"order": [0, 1, 2, 3]}})"),
    };
    // Construction works without the operator handle and create is where it is needed. Each node
    // lives for one pass of the loop and is gone before the workspace, which was declared earlier.
    for (INodeDef* d : defs) {
        ASSERT_NE(d, nullptr);
        SCOPED_TRACE(d->m_name);
        std::unique_ptr<INode> n(ConstructNode(d, nullptr, static_cast<Context*>(m_ctx), &bare));
        ASSERT_NE(n, nullptr);
        m_log.clear();
        EXPECT_EQ(-1, n->create());
        EXPECT_TRUE(m_log.has("Please create algtuils handle first")) << m_log.text();
        EXPECT_EQ(n->m_created, 0);
        // The buffers of both possible targets have to be empty after each attempt, so a node that
        // published before it checked the handle would be caught.
        for (const char* blob : {"b", "a_transpose89757"}) {
            BufferInfo info;
            ASSERT_EQ(0, bare.get_buffer_info(blob, &info));
            EXPECT_TRUE(info.mats.empty()) << blob;
        }
    }
    // The data-convert node the net inserts needs it too.
    CInsertedNodeDef convert("dataConvert_1", NodeTypeDataConvert, {"a"}, {"a"});
    std::unique_ptr<INode> dc(
        ConstructNode(&convert, nullptr, static_cast<Context*>(m_ctx), &bare));
    ASSERT_NE(dc, nullptr);
    m_log.clear();
    EXPECT_EQ(-1, dc->create());
    EXPECT_TRUE(m_log.has("Please create algtuils handle first")) << m_log.text();
}

// Covers the refusals on both sides of a transpose: malformed name lists, a target buffer that
// does not exist and a source matrix that is gone. After each one the test checks that no
// half-finished state is left behind.
TEST_F(Nn_Shapes, transposeRefusesWhatItCannotReadOrPublish) {
    matrix({1, 2}, ZVOP_MATRIX_32F, {}, "o", "infer");
    CTransposeNode* t = make<CTransposeNode>(
        R"({"type": "Transpose", "name": "o_out_transpose89757", "bottom": ["o"], "top": ["o"]})");
    ASSERT_NE(t, nullptr);
    const uint32_t sets[] = {NODE_CMD_INFER_SET_BOTTOM_DATA_NAME_AND_TYPE,
                             NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE,
                             NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_TOP_DATA_TYPE};
    for (uint32_t cmd : sets) {
        // The count decides whether the items pointer matters. Zero items with a null pointer is a
        // valid empty list, while one item with a null pointer is refused before anything is read.
        NameValueList none{nullptr, 0};
        EXPECT_EQ(0, t->control(cmd, &none)) << std::hex << cmd << ": nothing to set";
        NameValueList missing{nullptr, 1};
        m_log.clear();
        EXPECT_EQ(-1, t->control(cmd, &missing)) << std::hex << cmd;
        EXPECT_TRUE(m_log.has("(NULL != (pParam->items))")) << m_log.text();
    }
    // The suffixed blob has no buffer yet: the publication fails, and so does create.
    m_log.clear();
    EXPECT_EQ(-1, t->create());
    EXPECT_TRUE(m_log.has("s32Ret == ZVOP_NNX_SOK")) << m_log.text();
    EXPECT_EQ(t->m_created, 0);
    BlobRenameRecord r{};
    std::snprintf(r.name, sizeof r.name, "%s", "o");
    // The record serves both ways: the caller puts in the plain name, and the node sets found and
    // replaces the name when callers have to use another blob. After a failed create it must not
    // send them to a blob that was not published.
    ASSERT_EQ(0, t->control(NODE_CMD_TRANSPOSE_GET_BLOB_NAME, &r));
    EXPECT_EQ(r.found, 0) << "no new name was handed out";

    // A blob whose matrix its producer has destroyed, read from either side.
    zvop_matrix_t gone = nullptr;
    const int32_t sizes[2] = {1, 2};
    ASSERT_EQ(0,
              ZVOP_Matrix_Create2(&gone, 2, sizes, nullptr, ZVOP_MATRIX_32F, nullptr, nullptr, 0));
    ws()->init_buffer("g");
    ws()->init_buffer("g" + kSuffix);
    ASSERT_EQ(0, ws()->set_buffer_matrix("g", "infer", gone));
    ASSERT_EQ(0, ZVOP_Matrix_Destroy(gone));
    for (int32_t output_side : {1, 0}) {
        CTransposeNode* side = make<CTransposeNode>(
            R"({"type": "Transpose", "name": "g_transpose89757", "bottom": ["g"], "top": ["g"]})");
        ASSERT_NE(side, nullptr);
        // Has to be set before create, which picks its path by it. Both paths check the source
        // matrix first, so either value gives the same message and records no conversion mode.
        side->m_is_output_transpose = output_side;
        m_log.clear();
        EXPECT_EQ(-1, side->create()) << output_side;
        EXPECT_TRUE(m_log.has("ZVOP_Matrix_Is_Valid(matrix1)")) << output_side << m_log.text();
        EXPECT_TRUE(side->m_convert_modes.empty()) << output_side;
    }
}

// A three-dimensional output stored channels-last (order 0, 2, 1) gets a dense fp32 copy whose
// elements follow their indices; every item of a type list is stored, not only the first.
TEST_F(Nn_Shapes, transposeTurnsAThreeDimensionalChannelsLastOutputDense) {
    // The steps put the channel innermost: 4 bytes from channel to channel, 3 * 4 = 12 from column
    // to column. Element (0, 2, 1) lies at byte 2 * 4 + 1 * 12 = 20 here, and at 2 * 16 + 1 * 4 =
    // 36 in the dense copy. A plain copy of the bytes would therefore mix up the elements.
    zvop_matrix_t in = matrix({1, 3, 4}, ZVOP_MATRIX_32F, {48, 4, 12}, "c3", "infer");
    ZVOP_Matrix_Write(in);
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t w = 0; w < 4; ++w) {
            // 10 * c + w is different for each element because w stays below 10, so a swapped pair
            // of indices can't go unnoticed.
            const int32_t at[3] = {0, c, w};
            *static_cast<float*>(ZVOP_Matrix_Ptr2(in, at)) = static_cast<float>(10 * c + w);
        }
    CTransposeNode* t = outputTranspose("c3");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(0, t->create()) << m_log.text();
    zvop_matrix_t out = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("c3" + kSuffix, t->m_name, &out));
    ASSERT_NE(out, in);
    // Four floats per row give a channel step of 16 bytes and a column step of 4.
    EXPECT_EQ(ZVOP_Matrix_Stepi(out, 1), 16) << "dense";
    EXPECT_EQ(ZVOP_Matrix_Stepi(out, 2), 4);
    ASSERT_EQ(0, t->run()) << m_log.text();
    ZVOP_Matrix_Read(out);
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t w = 0; w < 4; ++w) {
            const int32_t at[3] = {0, c, w};
            EXPECT_FLOAT_EQ(*static_cast<float*>(ZVOP_Matrix_Ptr2(out, at)),
                            static_cast<float>(10 * c + w))
                << c << " " << w;
        }

    CTransposeNode* two = make<CTransposeNode>(
        R"({"type": "Transpose", "name": "pq_in_transpose89757", "bottom": ["p", "q"],
            "top": ["p", "q"]})");
    ASSERT_NE(two, nullptr);
    // This node is not created; the test uses just its control call, which works on the node's
    // names without matrices behind them.
    two->m_is_output_transpose = 0;
    NameValueItem items[2] = {};
    std::snprintf(items[0].name, sizeof items[0].name, "%s", "p");
    std::snprintf(items[1].name, sizeof items[1].name, "%s", "q");
    items[0].value = ZVOP_MATRIX_8U;
    items[1].value = ZVOP_MATRIX_32F;
    NameValueList list{items, 2};
    ASSERT_EQ(0, two->control(NODE_CMD_INFER_SET_BOTTOM_DATA_NAME_AND_TYPE, &list));
    EXPECT_EQ(two->m_map_infer_bottom_matrix_type.at("p"), ZVOP_MATRIX_8U);
    EXPECT_EQ(two->m_map_infer_bottom_matrix_type.at("q"), ZVOP_MATRIX_32F);
}

// A channels-last output of another element type gets a dense fp32 copy that is dumped under the
// suffixed name; a layout that is neither plain nor channels-last, or pairs that do not match,
// are refused.
TEST_F(Nn_Shapes, transposeConvertsChannelsLastToFp32AndRefusesOtherLayouts) {
    // 1 x 3 x 4 x 5 bytes stored with the channel innermost.
    zvop_matrix_t in = matrix({1, 3, 4, 5}, ZVOP_MATRIX_8U, {60, 1, 15, 3}, "u8", "infer");
    ZVOP_Matrix_Write(in);
    // The steps 60, 1, 15, 3 put element (0, 2, 3, 4) at byte 2 + 45 + 12 = 59, the last of the
    // 60. Its value, 200 + 30 + 4 = 234, is the largest one and still fits a byte.
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t h = 0; h < 4; ++h)
            for (int32_t w = 0; w < 5; ++w) {
                const int32_t at[4] = {0, c, h, w};
                *static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(in, at)) =
                    static_cast<uint8_t>(100 * c + 10 * h + w);
            }
    CTransposeNode* t = outputTranspose("u8");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(0, t->create()) << m_log.text();
    // The modes seen in these tests are 1, where the matrix itself is published, and 3, where the
    // node makes a converted copy. This pair needs a change of both type and layout and takes 3.
    EXPECT_EQ(t->m_convert_modes, (std::vector<int32_t>{3}));
    EXPECT_EQ(t->m_dump_name_mode, 1) << "dumped under the suffixed name";
    zvop_matrix_t out = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("u8" + kSuffix, t->m_name, &out));
    ASSERT_NE(out, in);
    EXPECT_EQ(ZVOP_Matrix_Type(out), static_cast<int32_t>(ZVOP_MATRIX_32F));
    EXPECT_EQ(ZVOP_Matrix_Stepi(out, 1), 80) << "dense";
    ASSERT_EQ(0, t->run()) << m_log.text();
    const std::vector<float> v = values(out);
    ASSERT_EQ(v.size(), 60u);
    // Counting the mismatches gives one failure line instead of up to 60. In the dense result
    // element (2, 3, 4) stands at (2 * 4 + 3) * 5 + 4 = 59.
    int wrong = 0;
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t h = 0; h < 4; ++h)
            for (int32_t w = 0; w < 5; ++w)
                wrong += v[static_cast<size_t>((c * 4 + h) * 5 + w)] != 100 * c + 10 * h + w;
    EXPECT_EQ(wrong, 0);

    // The height innermost, then the channel, then the width: neither order the node knows.
    matrix({1, 2, 3, 4}, ZVOP_MATRIX_32F, {96, 12, 4, 24}, "odd", "infer");
    // Sorted from largest to smallest, the steps 96, 24, 12, 4 belong to batch, width, channel and
    // height. The node derives the order from the steps alone, so this is refused at create
    // although sizes and type are ordinary.
    CTransposeNode* odd = outputTranspose("odd");
    ASSERT_NE(odd, nullptr);
    m_log.clear();
    EXPECT_EQ(-1, odd->create());
    EXPECT_TRUE(m_log.has("transpose bottom matrix order only support n c h w    or    n h w c"))
        << m_log.text();
    EXPECT_EQ(odd->m_created, 0);
    BufferInfo info;
    ASSERT_EQ(0, ws()->get_buffer_info("odd" + kSuffix, &info));
    EXPECT_TRUE(info.mats.empty()) << "nothing published";

    // Two dimensions are published as they are, whatever their steps: a matrix stored column
    // by column is not refused.
    zvop_matrix_t columns = matrix({3, 2}, ZVOP_MATRIX_32F, {4, 12}, "col", "infer");
    // A row-by-row 3 x 2 float matrix would have the steps 8 and 4; this one has 4 and 12. The
    // handle is passed on unchanged, so readers of the suffixed blob have to go by the steps.
    CTransposeNode* col = outputTranspose("col");
    ASSERT_NE(col, nullptr);
    ASSERT_EQ(0, col->create()) << m_log.text();
    EXPECT_EQ(col->m_convert_modes, (std::vector<int32_t>{1}));
    EXPECT_EQ(col->m_dump_name_mode, -1);
    zvop_matrix_t same = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("col" + kSuffix, col->m_name, &same));
    EXPECT_EQ(same, columns);
    EXPECT_EQ(col->m_created, 1);

    struct Pairs {
        const char* json;
        const char* text;
    } pairs[] = {
        {R"({"type": "Transpose", "name": "ab_out_transpose89757", "bottom": ["u8", "odd"],
             "top": ["u8"]})",
         " m_top_name.size():1 can't != m_bottom_name.size():2"},
        {R"({"type": "Transpose", "name": "ba_out_transpose89757", "bottom": ["u8"],
             "top": ["u8", "odd"]})",
         " m_top_name.size():2 can't != m_bottom_name.size():1"},
    };
    // Both blobs named here exist, so the differing counts are what create refuses. It does so
    // before looking at any pair, hence the empty mode list, even though u8 on its own would be
    // accepted.
    for (const Pairs& p : pairs) {
        CTransposeNode* n = make<CTransposeNode>(p.json);
        ASSERT_NE(n, nullptr) << p.json;
        m_log.clear();
        EXPECT_EQ(-1, n->create()) << p.json;
        EXPECT_TRUE(m_log.has(p.text)) << m_log.text();
        EXPECT_TRUE(n->m_convert_modes.empty()) << p.json;
    }

    // The caller's matrix for a blob the node does not carry is refused and changes nothing.
    InputMatrixParam stranger{};
    // The node keeps a flag for each blob it carries, starting at 0. A strange name must not be
    // added to that map by the lookup, and the flag of u8 must stay as it was.
    std::snprintf(stranger.blob_name, sizeof stranger.blob_name, "%s", "other");
    m_log.clear();
    EXPECT_EQ(-1, t->control(NODE_CMD_INFER_SET_INPUT_MATRIX, &stranger));
    EXPECT_TRUE(
        m_log.has("transpose node control NODE_CMD_INFER_SET_INPUT_MATRIX failed, "
                  "pParam->blob_name:other is not in the map"))
        << m_log.text();
    EXPECT_EQ(t->m_map_input_matrix_set.count("other"), 0u);
    EXPECT_EQ(t->m_map_input_matrix_set.at("u8"), 0);
}

// Goes through the input side of the transpose, where data flows from the suffixed blob, written
// by callers, into the engine's own matrix. The last part returns to the output side, where the
// flow is the other way round.
TEST_F(Nn_Shapes, transposeNodesOnlyComeFromTheNet) {
    ASSERT_TRUE(open("declared_transpose.nnx", false)) << m_log.text();
    // The file with a declared transpose opens as a graph; the refusal comes when an engine is
    // created from it.
    EXPECT_NE(0, ZVOP_NNX_Engine_Create(&m_engine, m_graph, m_ctx));
    EXPECT_TRUE(m_log.has("transpose node can't support admin set"));

    // An input-side node whose declared and engine types agree keeps the plain name.
    matrix({1, 2}, ZVOP_MATRIX_32F, {}, "in", "infer");
    ws()->init_buffer("in" + kSuffix);
    CTransposeNode* t = make<CTransposeNode>(
        R"({"type": "Transpose", "name": "in_in_transpose89757", "bottom": ["in"], "top": ["in"]})");
    t->m_is_output_transpose = 0;
    NameValueItem items[2] = {};
    std::snprintf(items[0].name, sizeof items[0].name, "%s", "in");
    items[0].value = ZVOP_MATRIX_32F;
    std::snprintf(items[1].name, sizeof items[1].name, "%s", "other");
    // The items are applied in order and nothing is rolled back: "in" is stored although the call
    // fails at "other". The steps below rely on that, because the engine's type for "in" is not
    // sent a second time.
    NameValueList list{items, 2};
    EXPECT_EQ(-1, t->control(NODE_CMD_INFER_SET_BOTTOM_DATA_NAME_AND_TYPE, &list));
    EXPECT_TRUE(
        m_log.has("[in_in_transpose89757] NODE_CMD_INFER_SET_BOTTOM_DATA_NAME_AND_TYPE "
                  "failed can't match other in m_map_infer_bottom_matrix_type"));
    EXPECT_EQ(t->m_map_infer_bottom_matrix_type.at("in"), ZVOP_MATRIX_32F) << "the first applied";
    // Cuts the same list down to the first item. The declared type of "in" becomes fp32 like the
    // engine's type, so no conversion is needed and the node hands out no new name.
    list.num = 1;
    ASSERT_EQ(0, t->control(NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE, &list));
    ASSERT_EQ(0, t->create());
    EXPECT_EQ(t->m_created, 1) << "the net waits for the node to mark itself";
    BlobRenameRecord r{};
    std::snprintf(r.name, sizeof r.name, "%s", "in");
    ASSERT_EQ(0, t->control(NODE_CMD_TRANSPOSE_GET_BLOB_NAME, &r));
    EXPECT_EQ(r.found, 0);
    EXPECT_EQ(t->m_bottom_dump_name_mode, -1);
    // An input side that was given no types at all: both are "not given", so they agree.
    zvop_matrix_t untyped_in = matrix({1, 2}, ZVOP_MATRIX_32F, {}, "in5", "infer");
    ws()->init_buffer("in5" + kSuffix);
    CTransposeNode* untyped = make<CTransposeNode>(
        R"({"type": "Transpose", "name": "in5_in_transpose89757", "bottom": ["in5"],
            "top": ["in5"]})");
    untyped->m_is_output_transpose = 0;
    ASSERT_EQ(0, untyped->create()) << m_log.text();
    EXPECT_EQ(untyped->m_convert_modes, (std::vector<int32_t>{1}));
    zvop_matrix_t plain = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("in5" + kSuffix, untyped->m_name, &plain));
    EXPECT_EQ(plain, untyped_in);
    // Without a buffer for the suffixed name the node cannot publish, and create fails.
    matrix({1, 2}, ZVOP_MATRIX_32F, {}, "in3", "infer");
    CTransposeNode* unpublished = make<CTransposeNode>(
        R"({"type": "Transpose", "name": "in3_in_transpose89757", "bottom": ["in3"],
            "top": ["in3"]})");
    unpublished->m_is_output_transpose = 0;
    EXPECT_EQ(-1, unpublished->create());
    EXPECT_EQ(unpublished->m_created, 0);
    EXPECT_TRUE(m_log.has("s32Ret == ZVOP_NNX_SOK")) << m_log.text();
    uint32_t any = 0;
    EXPECT_EQ(-1, t->control(NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_TYPE, &any));
    EXPECT_TRUE(m_log.has("unsupport cmd : 0xf0000004"));
    InputMatrixParam p{};
    std::snprintf(p.blob_name, sizeof p.blob_name, "%s", "in");
    // From here on the engine reads a matrix of the caller. The flag makes run skip the pair,
    // since writing into the engine's former input would serve no one.
    ASSERT_EQ(0, t->control(NODE_CMD_INFER_SET_INPUT_MATRIX, &p));
    EXPECT_EQ(t->m_map_input_matrix_set.at("in"), 1);
    EXPECT_EQ(0, t->run()) << "the engine holds the caller's matrix: nothing to do";

    // An input-side node that converts: a run fills the engine's input, until the engine is
    // handed the caller's matrix for it.
    zvop_matrix_t engine_in = matrix({2, 3}, ZVOP_MATRIX_32F, {}, "in2", "infer");
    ws()->init_buffer("in2" + kSuffix);
    CTransposeNode* conv = make<CTransposeNode>(
        R"({"type": "Transpose", "name": "in2_in_transpose89757", "bottom": ["in2"],
            "top": ["in2"]})");
    conv->m_is_output_transpose = 0;
    NameValueItem item{};
    std::snprintf(item.name, sizeof item.name, "%s", "in2");
    // The list points at item, so each change of item.value or item.name alters what the next
    // control call passes. The order of assignments and calls below therefore matters: first the
    // declared type, then the engine's.
    NameValueList one{&item, 1};
    item.value = ZVOP_MATRIX_8U;
    ASSERT_EQ(0, conv->control(NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE, &one));
    item.value = ZVOP_MATRIX_32F;
    ASSERT_EQ(0, conv->control(NODE_CMD_INFER_SET_BOTTOM_DATA_NAME_AND_TYPE, &one));
    ASSERT_EQ(0, conv->create()) << m_log.text();
    ASSERT_EQ(conv->m_convert_modes, (std::vector<int32_t>{3}));
    zvop_matrix_t declared = nullptr;
    // The suffixed blob now holds a uint8 matrix for callers, while the plain blob keeps the
    // engine's fp32 one. The rename record below is how callers find out which of them to write.
    ASSERT_EQ(0, ws()->get_buffer_matrix("in2" + kSuffix, conv->m_name, &declared));
    EXPECT_EQ(ZVOP_Matrix_Type(declared), static_cast<int32_t>(ZVOP_MATRIX_8U))
        << "callers write the declared type";
    EXPECT_EQ(conv->m_bottom_dump_name_mode, 1);
    BlobRenameRecord renamed{};
    std::snprintf(renamed.name, sizeof renamed.name, "%s", "in2");
    ASSERT_EQ(0, conv->control(NODE_CMD_TRANSPOSE_GET_BLOB_NAME, &renamed));
    EXPECT_EQ(renamed.found, 1);
    EXPECT_EQ(std::string(renamed.name), "in2" + kSuffix) << "callers write the suffixed blob";
    // The range is cut to 1 so that the run leaves a trace: the declared input has both rows
    // active, and a conversion sets the length back to 2. With the caller's matrix set, the same
    // preparation stays at 1, which shows that the pair was skipped.
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(engine_in, 0, 0, 1));
    ASSERT_EQ(0, conv->run()) << m_log.text();
    EXPECT_EQ(nodetest::activeLengthOf(engine_in), 2) << "converted from the declared input";
    std::snprintf(p.blob_name, sizeof p.blob_name, "%s", "in2");
    ASSERT_EQ(0, conv->control(NODE_CMD_INFER_SET_INPUT_MATRIX, &p));
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(engine_in, 0, 0, 1));
    ASSERT_EQ(0, conv->run());
    EXPECT_EQ(nodetest::activeLengthOf(engine_in), 1) << "the pair is left alone";

    // An output side whose declared type differs from the engine's: a converted copy under the
    // suffixed name, its input dumped under the suffixed name too.
    matrix({2, 3}, ZVOP_MATRIX_32F, {}, "od", "infer");
    CTransposeNode* typed = outputTranspose("od");
    std::snprintf(item.name, sizeof item.name, "%s", "od");
    item.value = static_cast<int32_t>(ZVOP_MATRIX_32S_Q12);
    ASSERT_EQ(0, typed->control(NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_TOP_DATA_TYPE, &one));
    ASSERT_EQ(0, typed->create()) << m_log.text();
    EXPECT_EQ(typed->m_convert_modes, (std::vector<int32_t>{3}));
    EXPECT_EQ(typed->m_bottom_dump_name_mode, 1);
    EXPECT_EQ(typed->m_dump_name_mode, 0) << "unchanged";
    zvop_matrix_t copy = nullptr;
    // "x" is not a node of this test; asking under a name that did not publish still gives the
    // matrix of the blob.
    ASSERT_EQ(0, ws()->get_buffer_matrix("od" + kSuffix, "x", &copy));
    EXPECT_EQ(ZVOP_Matrix_Type(copy), static_cast<int32_t>(ZVOP_MATRIX_32S_Q12));
}

// Checks the flatten in two stages: create judges the axes alone, and run looks up the matrices,
// compares their sizes and copies. Several nodes below are run without create, and f8 and fp
// succeed that way.
TEST_F(Nn_Shapes, flattenCopiesDimensionsTwoAndThreeIntoOne) {
    struct CreateCase {
        int axis, end;
        bool ok;
    } creates[] = {{1, 2, true},  {1, 3, true},  {2, 3, true},
                   {2, 2, false}, {0, 3, false}, {3, 3, false}};
    for (const CreateCase& c : creates) {
        char json[256];
        std::snprintf(json, sizeof json,
                      R"({"type": "Flatten", "name": "f%d%d", "bottom": ["in"], "top": ["out"],
                          "param": {"axis": %d, "end_axis": %d}})",
                      c.axis, c.end, c.axis, c.end);
        // No matrix stands behind "in" or "out" yet, and the valid axes pass all the same, so
        // create doesn't depend on them. Of the refused pairs, 0 to 3 fails on the start axis, and
        // 2 to 2 and 3 to 3 fail because the end must lie behind the start.
        EXPECT_EQ(make<CFlattenNode>(json)->create() == 0, c.ok) << c.axis << " " << c.end;
    }
    EXPECT_TRUE(m_log.has("(m_end_axis > m_axis) && (m_end_axis <= 3)"));
    EXPECT_TRUE(m_log.has("(m_axis > 0) && (m_axis < 3)"));

    zvop_matrix_t in = matrix({2, 16, 4, 8}, ZVOP_MATRIX_32F, {}, "in");
    fill(in);
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(in, 0, 0, 1));
    CFlattenNode* f = make<CFlattenNode>(
        R"({"type": "Flatten", "name": "f", "bottom": ["in"], "top": ["out"],
            "param": {"axis": 2, "end_axis": 3}})");
    ASSERT_EQ(0, f->create());
    // The same node succeeds a few lines on, once "out" has a matrix, so the output is looked up
    // at each run and not kept from create.
    EXPECT_EQ(-1, f->run()) << "no output matrix yet";
    EXPECT_TRUE(m_log.has("ZVOP_Matrix_Is_Valid(topMatrix)"));
    zvop_matrix_t out = matrix({2, 16, 32}, ZVOP_MATRIX_32F, {}, "out");
    // Marks the output so that untouched elements can be told apart. One batch is 16 * 32 = 512
    // elements, so the first element of batch 1 holds -1000 + 512 = -488 and has to keep it.
    fill(out, -1000.0f);
    ASSERT_EQ(0, f->run());
    EXPECT_EQ(nodetest::activeLengthOf(out), 1);
    const std::vector<float> v = values(out);
    EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 512), values(in, 1));
    EXPECT_EQ(v[512], -1000.0f + 512) << "batch 1 keeps its data";

    // The axes 1 to 3 pass create but are refused by run, so a successful create is no promise
    // that the flatten can be carried out.
    CFlattenNode* wide = make<CFlattenNode>(
        R"({"type": "Flatten", "name": "f13", "bottom": ["in"], "top": ["wide"],
            "param": {"axis": 1, "end_axis": 3}})");
    matrix({2, 16, 32}, ZVOP_MATRIX_32F, {}, "wide");
    ASSERT_EQ(0, wide->create());
    EXPECT_EQ(-1, wide->run());
    EXPECT_TRUE(m_log.has("not support m_axis:1 m_end_axis:3"));
    CFlattenNode* odd = make<CFlattenNode>(
        R"({"type": "Flatten", "name": "f33", "bottom": ["in"], "top": ["odd"],
            "param": {"axis": 2, "end_axis": 3}})");
    // The input's last two sizes give 4 * 8 = 32, one less than the 33 here. The product has to
    // match exactly; a larger output is refused as well.
    zvop_matrix_t oddOut = matrix({2, 16, 33}, ZVOP_MATRIX_32F, {}, "odd");
    fill(oddOut);
    EXPECT_EQ(-1, odd->run());
    EXPECT_TRUE(
        m_log.has("bottom_size1(16) != top_size1(16)    bottom_size2(4) * "
                  "bottom_size3(8) != top_size2:33"));
    EXPECT_EQ(values(oddOut)[0], 0.0f) << "nothing written";
    // An output of fewer batch items than the input's active batch cannot hold the copy.
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(in, 0, 0, 2));
    zvop_matrix_t small = matrix({1, 16, 32}, ZVOP_MATRIX_32F, {}, "small");
    // The input starts with 0, so a 7 that is still in the first place shows that the size check
    // came before the copy.
    fill(small, 7.0f);
    CFlattenNode* fs = make<CFlattenNode>(
        R"({"type": "Flatten", "name": "fs", "bottom": ["in"], "top": ["small"],
            "param": {"axis": 2, "end_axis": 3}})");
    m_log.clear();
    EXPECT_EQ(-1, fs->run());
    EXPECT_TRUE(m_log.has("does not fit top <1 16 32>")) << m_log.text();
    EXPECT_EQ(values(small)[0], 7.0f) << "nothing written";
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(in, 0, 0, 1));

    // Elements of one byte, rows padded: each row moves with its own size.
    zvop_matrix_t bytes = matrix({1, 2, 3, 5}, ZVOP_MATRIX_8U, {48, 24, 8, 1}, "b8");
    // Rows of 5 bytes lie 8 apart and planes 24 apart. Element (0, 1, 2, 3) is read at byte 24 +
    // 16 + 3 = 43 and holds 28, and it goes to position 2 * 5 + 3 = 13 of its output plane. A
    // single copy of the whole block would carry the padding along.
    fill(bytes);
    zvop_matrix_t out4 = matrix({1, 2, 15, 1}, ZVOP_MATRIX_8U, {}, "o8");
    CFlattenNode* f8 = make<CFlattenNode>(
        R"({"type": "Flatten", "name": "f8", "bottom": ["b8"], "top": ["o8"],
            "param": {"axis": 2, "end_axis": 3}})");
    ASSERT_EQ(0, f8->run());
    EXPECT_EQ(values(out4), values(bytes));
    // An output whose planes are padded: each plane starts at its own step.
    zvop_matrix_t padded = matrix({1, 2, 15}, ZVOP_MATRIX_8U, {40, 20, 1}, "p8");
    CFlattenNode* fp = make<CFlattenNode>(
        R"({"type": "Flatten", "name": "fp", "bottom": ["b8"], "top": ["p8"],
            "param": {"axis": 2, "end_axis": 3}})");
    // Here the output planes are 20 bytes apart but 15 long. The element followed above now lands
    // at byte 20 + 13 = 33 instead of 28, so the copy has to use the output's step and not the
    // product of its sizes.
    ASSERT_EQ(0, fp->run()) << m_log.text();
    EXPECT_EQ(values(padded), values(bytes));
}

// The permute differs from the split in when it works: create checks the order, and the output
// matrix is made during the first run, when the input's sizes are known. Most refusals below
// therefore come from run after a successful create.
TEST_F(Nn_Shapes, permuteReordersFourDimensions) {
    nodetest::ScopedMissingBodies bodies;
    zvop_matrix_t in = matrix({1, 3, 4, 5}, ZVOP_MATRIX_32F, {}, "in");
    fill(in);
    CPermuteNode* p = make<CPermuteNode>(
        R"({"type": "Permute", "name": "p", "bottom": ["in"], "top": ["out"],
            "param": {"order": [0, 2, 3, 1]}})");
    ASSERT_EQ(0, p->create());
    ASSERT_EQ(0, p->run());
    zvop_matrix_t out = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("out", "p", &out));
    // Output dimension i takes its size from input dimension order[i], so the order 0, 2, 3, 1
    // turns 1 x 3 x 4 x 5 into 1 x 4 x 5 x 3.
    EXPECT_EQ(std::vector<int32_t>(ZVOP_Matrix_Sizes(out), ZVOP_Matrix_Sizes(out) + 4),
              (std::vector<int32_t>{1, 4, 5, 3}));
    const std::vector<float> v = values(out);
    // For h = 1, w = 2, c = 2 the output position is (1 * 5 + 2) * 3 + 2 = 23, and the value there
    // has to be the input position (2 * 4 + 1) * 5 + 2 = 47.
    int wrong = 0;
    for (int h = 0; h < 4; ++h)
        for (int w = 0; w < 5; ++w)
            for (int c = 0; c < 3; ++c) wrong += v[(h * 5 + w) * 3 + c] != (c * 4 + h) * 5 + w;
    EXPECT_EQ(wrong, 0);
    // 60 floats of 4 bytes. The counters stay at one output after the second run.
    EXPECT_EQ(p->m_host_mem_size, 240u);
    ASSERT_EQ(0, p->run());
    EXPECT_EQ(p->m_own_matrices.size(), 1u) << "a second run makes nothing";
    EXPECT_EQ(p->m_dev_mem_size, 240u);

    // One case for each way to break the order: an index past 3, an index used twice and a
    // negative index.
    for (const char* order : {"[0, 1, 2, 4]", "[0, 1, 1, 2]", "[-1, 0, 1, 2]"}) {
        const std::string json =
            std::string(R"({"type": "Permute", "name": "bad", "bottom": ["in"], "top": ["x"],
                            "param": {"order": )") +
            order + "}}";
        EXPECT_EQ(-1, make<CPermuteNode>(json)->create()) << order;
    }
    EXPECT_TRUE(m_log.has("is not a permutation of 0 1 2 3"));

    zvop_matrix_t big = matrix({4, 3, 8, 8}, ZVOP_MATRIX_32F, {}, "big");
    // Two of four batch entries are active. With the order 1, 0, 2, 3 the batch becomes the second
    // dimension, where a range on the first dimension of the output could not express that half of
    // it is valid, so run asks for a fully active batch.
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(big, 0, 0, 2));
    CPermuteNode* swap = make<CPermuteNode>(
        R"({"type": "Permute", "name": "swap", "bottom": ["big"], "top": ["sw"],
            "param": {"order": [1, 0, 2, 3]}})");
    ASSERT_EQ(0, swap->create());
    EXPECT_EQ(-1, swap->run());
    EXPECT_TRUE(m_log.has("when m_axis[0]:1 != 0    size[0]:4 need = active size[0]:2"));
    // With the whole batch active the swap runs; the output's extent is its own first size.
    zvop_matrix_t whole = matrix({2, 3, 2, 2}, ZVOP_MATRIX_32F, {}, "whole");
    fill(whole);
    CPermuteNode* swapped = make<CPermuteNode>(
        R"({"type": "Permute", "name": "swapped", "bottom": ["whole"], "top": ["sw2"],
            "param": {"order": [1, 0, 2, 3]}})");
    ASSERT_EQ(0, swapped->create());
    ASSERT_EQ(0, swapped->run()) << m_log.text();
    zvop_matrix_t sw2 = nullptr;
    ASSERT_EQ(0, ws()->get_buffer_matrix("sw2", "swapped", &sw2));
    EXPECT_EQ(ZVOP_Matrix_Size(sw2, 0), 3);
    // The active length must not be copied from the input here: the batch of 2 moved to the second
    // place, and 3 is the new first size.
    EXPECT_EQ(nodetest::activeLengthOf(sw2), 3) << "three channels became the first dimension";
    // With dimension 0 kept in place a partly active batch is no obstacle.
    CPermuteNode* kept = make<CPermuteNode>(
        R"({"type": "Permute", "name": "kept", "bottom": ["big"], "top": ["kp"],
            "param": {"order": [0, 2, 3, 1]}})");
    ASSERT_EQ(0, kept->create());
    EXPECT_EQ(0, kept->run()) << m_log.text();

    // The memory query answers both counters; other commands are refused with their code.
    uint32_t words[4] = {7, 7, 7, 7};
    ASSERT_EQ(0, p->control(ZVOP_NNX_NODE_GET_MEMINFO, words));
    EXPECT_EQ(std::vector<uint32_t>(words, words + 4), (std::vector<uint32_t>{240, 240, 0, 0}));
    m_log.clear();
    EXPECT_EQ(-1, p->control(ZVOP_NNX_NODE_SET_NET_SIZE, words));
    // Unknown commands are printed as signed decimals here, so a code with its top bit set shows
    // up as a negative number.
    EXPECT_TRUE(m_log.has("unsupport cmd : -61439")) << m_log.text();
    EXPECT_EQ(-1, p->control(ZVOP_NNX_NODE_GET_MEMINFO, nullptr));
    // A destroyed node has given up the operator handle: it transposes nothing into an output
    // that is already there.
    matrix({1, 4, 5, 3}, ZVOP_MATRIX_32F, {}, "given");
    CPermuteNode* gone = make<CPermuteNode>(
        R"({"type": "Permute", "name": "gone", "bottom": ["in"], "top": ["given"],
            "param": {"order": [0, 2, 3, 1]}})");
    // The output "given" has the right sizes and type, so the run gets past the checks on it and
    // fails at the transposition itself.
    ASSERT_EQ(0, gone->create());
    ASSERT_EQ(0, gone->destroy());
    m_log.clear();
    EXPECT_EQ(-1, gone->run());
    EXPECT_TRUE(m_log.has("ALG_Utils_TransPose error")) << m_log.text();

    matrix({1, 3, 4, 5}, ZVOP_MATRIX_8U, {}, "u8");
    CPermuteNode* bytes = make<CPermuteNode>(
        R"({"type": "Permute", "name": "bytes", "bottom": ["u8"], "top": ["u8out"],
            "param": {"order": [0, 1, 2, 3]}})");
    ASSERT_EQ(0, bytes->create());
    // Even an order that moves nothing goes through the operator, which refuses bytes. The output
    // is made and listed as owned before that call, so a failed run leaves it with the node, which
    // has to free it later.
    EXPECT_EQ(-1, bytes->run());
    EXPECT_TRUE(m_log.has("ALG_Utils_TransPose error"));
    EXPECT_EQ(bytes->m_own_matrices.size(), 1u) << "the output stays made";

    matrix({1, 4, 5, 3}, ZVOP_MATRIX_32S, {}, "typed");
    CPermuteNode* typed = make<CPermuteNode>(
        R"({"type": "Permute", "name": "typed", "bottom": ["in"], "top": ["typed"],
            "param": {"order": [0, 2, 3, 1]}})");
    ASSERT_EQ(0, typed->create());
    // An output that exists already is used as it is. A different element type fails the run; the
    // node does not replace the matrix with one of its own.
    EXPECT_EQ(-1, typed->run());
    EXPECT_TRUE(m_log.has("bottomMatrixType:5 !=  topMatrixType:4"));
    EXPECT_TRUE(typed->m_own_matrices.empty());

    // A three-dimensional input: its fourth output size is 0, which the matrix interface refuses.
    matrix({3, 4, 5}, ZVOP_MATRIX_32F, {}, "flat");
    CPermuteNode* flat = make<CPermuteNode>(
        R"({"type": "Permute", "name": "flat", "bottom": ["flat"], "top": ["flatout"],
            "param": {"order": [0, 1, 2, 3]}})");
    ASSERT_EQ(0, flat->create());
    // Create accepts the order without knowing how many dimensions the input has, so the mismatch
    // shows up at run. The memory counter must not grow for an output that could not be made.
    EXPECT_EQ(-1, flat->run());
    EXPECT_TRUE(flat->m_own_matrices.empty());
    EXPECT_EQ(flat->m_host_mem_size, 0u);
    // An input blob that holds nothing has no batch.
    CPermuteNode* none = make<CPermuteNode>(
        R"({"type": "Permute", "name": "none", "bottom": ["nothing"], "top": ["noneout"],
            "param": {"order": [0, 1, 2, 3]}})");
    ASSERT_EQ(0, none->create());
    m_log.clear();
    EXPECT_EQ(-1, none->run());
    EXPECT_TRUE(m_log.has("get_bottom_ndim Failed.")) << m_log.text();
}

// The first matrix of a blob is the source and each further one is a target. The test goes from a
// blob with a source alone to a real conversion, and then to targets and sources that can't be
// used.
TEST_F(Nn_Shapes, dataConvertFillsTheConsumersMatrices) {
    zvop_matrix_t producer = matrix({8, 2}, ZVOP_MATRIX_32F, {}, "x", "p");
    CDataConvertNode* dc = makeInserted<CDataConvertNode>("dc", NodeTypeDataConvert, {"x"});
    ASSERT_NE(dc, nullptr);
    ASSERT_EQ(0, dc->create());
    EXPECT_EQ(0, dc->run()) << "only the producer's matrix: no conversion";
    int32_t cmd = 0;
    EXPECT_EQ(-1, dc->control(ZVOP_NNX_NODE_SET_NET_SIZE, &cmd));
    EXPECT_TRUE(m_log.has("unsupport cmd : -61439"));
    {
        nodetest::ScopedMissingBodies bodies;
        CDataConvertNode* conv = makeInserted<CDataConvertNode>("dc2", NodeTypeDataConvert, {"x"});
        ASSERT_EQ(0, conv->create());
        // Added after create and still filled, so the node reads the blob's list of matrices at
        // each run.
        zvop_matrix_t consumer = matrix({8, 2}, ZVOP_MATRIX_32S, {}, "x", "c");
        fill(producer, 10.0f);
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(producer, 0, 0, 3));
        ASSERT_EQ(0, conv->run()) << m_log.text();
        EXPECT_EQ(nodetest::activeLengthOf(consumer), 3);
        // Three rows of two columns, counted up from 10. The converted values are plain int32,
        // without fraction bits.
        EXPECT_EQ(values(consumer, 3), (std::vector<float>{10, 11, 12, 13, 14, 15}));
        // An active range that does not start at row 0 is refused, although the consumer has
        // enough rows for it.
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(producer, 0, 1, 3));
        EXPECT_EQ(-1, conv->run());
        EXPECT_TRUE(m_log.has("data Convert error"));
    }
    // A consumer's matrix with fewer rows than the producer's active batch cannot take it.
    zvop_matrix_t wide = matrix({8, 2}, ZVOP_MATRIX_32F, {}, "z", "p");
    matrix({2, 2}, ZVOP_MATRIX_32S, {}, "z", "c");
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(wide, 0, 0, 3));
    CDataConvertNode* narrow = makeInserted<CDataConvertNode>("dc4", NodeTypeDataConvert, {"z"});
    ASSERT_EQ(0, narrow->create());
    m_log.clear();
    EXPECT_EQ(-1, narrow->run());
    EXPECT_TRUE(m_log.has("s32Ret == 0")) << m_log.text();
    // A producer whose matrix is gone fails the run.
    zvop_matrix_t gone = nullptr;
    const int32_t sizes[2] = {8, 2};
    ASSERT_EQ(0,
              ZVOP_Matrix_Create2(&gone, 2, sizes, nullptr, ZVOP_MATRIX_32F, nullptr, nullptr, 0));
    ws()->init_buffer("y");
    ASSERT_EQ(0, ws()->set_buffer_matrix("y", "p", gone));
    ASSERT_EQ(0, ZVOP_Matrix_Destroy(gone));
    CDataConvertNode* lost = makeInserted<CDataConvertNode>("dc3", NodeTypeDataConvert, {"y"});
    // This blob has no consumer, and the run fails even so: the source is checked before the node
    // finds out whether there is anything to convert.
    ASSERT_EQ(0, lost->create());
    m_log.clear();
    EXPECT_EQ(-1, lost->run());
    EXPECT_TRUE(m_log.has("ZVOP_Matrix_Is_Valid(matrix1)")) << m_log.text();
}

// Every blob of the node and every further matrix of each is filled from its producer's active
// batch; a failure ends the run there: what was converted before stays, what follows is not
// converted in that run.
TEST_F(Nn_Shapes, dataConvertFillsEveryBlobAndStopsAtTheFirstFailure) {
    nodetest::ScopedMissingBodies bodies;
    zvop_matrix_t s = matrix({8, 2}, ZVOP_MATRIX_32F, {}, "s", "p");
    zvop_matrix_t s1 = matrix({8, 2}, ZVOP_MATRIX_32S, {}, "s", "c1");
    zvop_matrix_t s2 = matrix({8, 2}, ZVOP_MATRIX_32S, {}, "s", "c2");
    zvop_matrix_t t = matrix({8, 2}, ZVOP_MATRIX_32F, {}, "t", "p");
    zvop_matrix_t t1 = matrix({8, 2}, ZVOP_MATRIX_32S, {}, "t", "c1");
    // The blobs are worked through in the order given, s before t. The failure cases below use t
    // as a witness: its copy t1 changes when the run gets past the first blob.
    CDataConvertNode* dc = makeInserted<CDataConvertNode>("dcs", NodeTypeDataConvert, {"s", "t"});
    ASSERT_NE(dc, nullptr);
    ASSERT_EQ(0, dc->create());
    fill(s, 10.0f);
    fill(t, 50.0f);
    // Different active lengths for the two blobs show that each target follows its own source and
    // not a length shared by the whole node.
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(s, 0, 0, 2));
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(t, 0, 0, 1));
    ASSERT_EQ(0, dc->run()) << m_log.text();
    for (zvop_matrix_t m : {s1, s2}) {
        EXPECT_EQ(nodetest::activeLengthOf(m), 2);
        EXPECT_EQ(values(m, 2), (std::vector<float>{10, 11, 12, 13}));
    }
    EXPECT_EQ(nodetest::activeLengthOf(t1), 1);
    EXPECT_EQ(values(t1, 1), (std::vector<float>{50, 51}));

    // A third consumer of "s" too short for a batch of 3 fails the run after the first two.
    matrix({2, 2}, ZVOP_MATRIX_32S, {}, "s", "c3");
    // New values make it visible how far the run gets: s1 and s2 have to show numbers from 20 on,
    // while t1 keeps 50 and 51 instead of taking 70 and 71.
    fill(s, 20.0f);
    fill(t, 70.0f);
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(s, 0, 0, 3));
    m_log.clear();
    EXPECT_EQ(-1, dc->run());
    EXPECT_TRUE(m_log.has("s32Ret == 0")) << m_log.text();
    EXPECT_EQ(values(s1, 3), (std::vector<float>{20, 21, 22, 23, 24, 25}));
    EXPECT_EQ(values(s2, 3), (std::vector<float>{20, 21, 22, 23, 24, 25}));
    EXPECT_EQ(values(t1, 1), (std::vector<float>{50, 51})) << "not converted in this run";

    // A blob that holds no matrix at all fails the run before the blobs after it.
    CDataConvertNode* empty =
        makeInserted<CDataConvertNode>("dce", NodeTypeDataConvert, {"nothing", "t"});
    ASSERT_EQ(0, empty->create());
    // Filled anew before the run, so that a conversion of t would put 90 and 91 into t1. The same
    // source values serve the two failures that follow.
    fill(t, 90.0f);
    m_log.clear();
    EXPECT_EQ(-1, empty->run());
    EXPECT_TRUE(m_log.has("ZVOP_Matrix_Is_Valid(matrix1)")) << m_log.text();
    EXPECT_EQ(values(t1, 1), (std::vector<float>{50, 51}));

    // A consumer's matrix that is gone fails the run too.
    matrix({8, 2}, ZVOP_MATRIX_32F, {}, "u", "p");
    zvop_matrix_t gone = nullptr;
    const int32_t sizes[2] = {8, 2};
    ASSERT_EQ(0,
              ZVOP_Matrix_Create2(&gone, 2, sizes, nullptr, ZVOP_MATRIX_32S, nullptr, nullptr, 0));
    ws()->init_buffer("u");
    // The source of u is alive and its target is destroyed, so the check that fails is the one on
    // the second matrix.
    ASSERT_EQ(0, ws()->set_buffer_matrix("u", "c", gone));
    ASSERT_EQ(0, ZVOP_Matrix_Destroy(gone));
    CDataConvertNode* lost = makeInserted<CDataConvertNode>("dcl", NodeTypeDataConvert, {"u", "t"});
    ASSERT_EQ(0, lost->create());
    m_log.clear();
    EXPECT_EQ(-1, lost->run());
    EXPECT_TRUE(m_log.has("ZVOP_Matrix_Is_Valid(matrix2)")) << m_log.text();
    EXPECT_EQ(values(t1, 1), (std::vector<float>{50, 51}));

    // A blob the workspace does not know fails the run before the blobs after it.
    CInsertedNodeDef unknownDef("dcx", NodeTypeDataConvert, {"nosuch", "t"}, {"nosuch", "t"});
    IGraph graph;
    // Built directly instead of through makeInserted. Here the lookup of the blob itself fails,
    // unlike "nothing" above, which is looked up without error but gives no valid matrix. Both end
    // the run before t.
    std::unique_ptr<INode> unknown(ConstructNode(&unknownDef, &graph, nullptr, ws()));
    ASSERT_NE(unknown, nullptr);
    ASSERT_EQ(0, unknown->create());
    m_log.clear();
    EXPECT_EQ(-1, unknown->run());
    EXPECT_TRUE(m_log.has("Buffer for nosuch does not exist.")) << m_log.text();
    EXPECT_TRUE(m_log.has("0 == ret")) << m_log.text();
    EXPECT_EQ(values(t1, 1), (std::vector<float>{50, 51}));
}

}  // namespace
