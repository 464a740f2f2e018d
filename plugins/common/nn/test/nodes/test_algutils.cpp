// The Algutils op's simple kinds (softmax, tile, weighted sum) against plain loops, their waiting
// rules and the refusals of model descriptions that would never finish or write past a block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/src/node/AlgutilsOp.h"
#include "plugins/common/nn/src/node/RegisterNode.h"
#include "plugins/common/nn/src/node/RegisterOpUtil.h"
#include "plugins/common/nn/test/nodes/NodeTestKit.h"
#include "plugins/common/os/zvivs_utils_mem.h"

using namespace ZVOP::NNX;

namespace {

// Copies v into the matrix as one packed run of floats from its first element, without looking at
// sizes or steps. The matrix must therefore be dense and hold at least v.size() floats; a shorter
// v leaves the tail of the matrix as it was.
void fill(zvop_matrix_t m, const std::vector<float>& v) {
    ZVOP_Matrix_Write(m);
    std::memcpy(ZVOP_Matrix_Ptr2(m, nullptr), v.data(), v.size() * sizeof(float));
}
// Returns a copy, so the values stay as they were when a later run rewrites the matrix. n counts
// floats, not bytes, and is not checked against the matrix. The active length plays no part here,
// so a test can also read rows beyond it.
std::vector<float> floats(zvop_matrix_t m, size_t n) {
    ZVOP_Matrix_Read(m);
    const float* p = static_cast<const float*>(ZVOP_Matrix_Ptr2(m, nullptr));
    return std::vector<float>(p, p + n);
}
// The fixed seed makes a failing comparison repeatable. Values lie in [-3, 3), small enough for
// the float sums and exponentials of these tests to stay far from overflow.
std::vector<float> randomValues(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-3.0f, 3.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

class Nn_Algutils : public nodetest::NodeTest {
protected:
    // Pastes its arguments into the JSON text of an Algutils node. name is put in quotes here,
    // while bottoms, tops and param go in as they are and must already be valid JSON: two lists of
    // blob names and one object. A description that is refused gives a null node, so callers check
    // the result before they use it.
    CRegisterNode* node(const std::string& name, const std::string& bottoms,
                        const std::string& tops, const std::string& param) {
        return make<CRegisterNode>(R"({"type": "Algutils", "name": ")" + name + R"(", "bottom": )" +
                                   bottoms + R"(, "top": )" + tops + R"(, "param": )" + param +
                                   "}");
    }
    // Looks the output up in the share at each call instead of keeping it, because creation sets
    // it and an input update can replace it. k is not checked against the number of outputs.
    zvop_matrix_t out(CRegisterNode* n, int k = 0) {
        return n->m_register_node_share->output_blob[k];
    }
};

}  // namespace

TEST_F(Nn_Algutils, softmaxAlongAnAxis) {
    const int rows = 4, cols = 7;
    const std::vector<float> v = randomValues(rows * cols, 162);
    fill(matrix({rows, cols}, ZVOP_MATRIX_32F, {}, "logits"), v);
    CRegisterNode* n =
        node("sm", R"(["logits"])", R"(["prob"])", R"({"alg_type": "softmax", "axis": 1})");
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(n->m_created, 1);
    ASSERT_EQ(0, n->run()) << m_log.text();
    const std::vector<float> got = floats(out(n), v.size());
    for (int r = 0; r < rows; ++r) {
        // The expected values subtract the row's largest value before the exponential. The
        // quotient is unchanged, since exp(a - m) / sum exp(b - m) equals exp(a) / sum exp(b), and
        // the largest exponent becomes 0. The start value -1e30 lies below anything randomValues
        // can give.
        double sum = 0, mx = -1e30;
        for (int c = 0; c < cols; ++c) mx = std::max<double>(mx, v[r * cols + c]);
        for (int c = 0; c < cols; ++c) sum += std::exp(v[r * cols + c] - mx);
        for (int c = 0; c < cols; ++c)
            EXPECT_NEAR(got[r * cols + c], std::exp(v[r * cols + c] - mx) / sum, 1e-6) << r << c;
    }
    // 4 * 7 floats of 4 bytes make 112. The logits matrix was supplied from outside the node and
    // is not counted.
    uint32_t mem[4] = {};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
    EXPECT_EQ(mem[0], static_cast<uint32_t>(rows * cols * 4)) << "the output it made";
    EXPECT_EQ(mem[1], 0u);
    // From axis 0 on: one softmax over the whole matrix.
    CRegisterNode* all =
        node("sm0", R"(["logits"])", R"(["prob0"])", R"({"alg_type": "softmax", "axis": 0})");
    ASSERT_NE(all, nullptr) << m_log.text();
    ASSERT_EQ(0, all->create()) << m_log.text();
    ASSERT_EQ(0, all->run()) << m_log.text();
    const std::vector<float> whole = floats(out(all), v.size());
    double sum = 0, mx = -1e30;
    for (float x : v) mx = std::max<double>(mx, x);
    for (float x : v) sum += std::exp(x - mx);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(whole[i], std::exp(v[i] - mx) / sum, 1e-6) << i;
    EXPECT_STREQ(n->m_registerNodeParam.name, "Algutils");
    EXPECT_EQ(0, n->m_registerNodeParam.dump_params(n->m_register_node_share)) << "dumps nothing";
    // A return value of 0 does not prove that a command was carried out: this kind answers 0x300
    // with 0 and tells of it in the log alone, while an input update fails with -1.
    int32_t word = 0;
    EXPECT_EQ(0, n->control(0x300, &word));
    EXPECT_TRUE(m_log.has("algHandle type softmax is not support control"));
    EXPECT_EQ(-1, n->control(NODE_CMD_UPDATE_INPUT, &word));
    EXPECT_TRUE(m_log.has("not support alg_type:softmax"));

    // Naming the same blob twice gives two inputs. The description is accepted and the node is
    // made; the number of inputs is checked at creation, so the failure comes from create() and
    // not as a null node.
    CRegisterNode* two = node("sm2", R"(["logits", "logits"])", R"(["p2"])",
                              R"({"alg_type": "softmax", "axis": 1})");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(-1, two->create());
    EXPECT_TRUE(m_log.has("p_shared->input_num == 1"));
}

TEST_F(Nn_Algutils, tileMakesItsInputAndRepeatsIt) {
    // The output exists before the node and the blob "rows" has no matrix yet. Creation therefore
    // works backwards from the output: 15 rows divided by 5 tiles give an input of 3 rows, and the
    // 4 columns stay.
    zvop_matrix_t o = matrix({15, 4}, ZVOP_MATRIX_32F, {}, "tiled", "consumer");
    CRegisterNode* n = node("tile", R"(["rows"])", R"(["tiled"])",
                            R"({"alg_type": "tile", "axis": 0, "tiles": 5})");
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(n->m_created, 1);
    EXPECT_EQ(out(n), o) << "the consumer's matrix";
    zvop_matrix_t in = n->m_register_node_share->input_blob[0];
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ZVOP_Matrix_Size(in, 0), 3) << "dimension 0 divided by the tiles";
    EXPECT_EQ(ZVOP_Matrix_Size(in, 1), 4);
    BufferInfo b;
    ASSERT_EQ(0, ws()->get_buffer_info("rows", &b));
    EXPECT_EQ(b.mats, (std::vector<zvop_matrix_t>{in})) << "published for the producer to fill";
    // Which word counts the input depends on whether the matrix has a hardware pointer. The sum
    // and the chosen word must both be 3 * 4 * 4 = 48, which forces the other word to be 0.
    uint32_t mem[4] = {};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
    EXPECT_EQ(mem[0] + mem[1], 3u * 4 * 4) << "the input it made";
    EXPECT_EQ(mem[ZVOP_Matrix_Has_Ptr_HW(in) ? 1 : 0], 3u * 4 * 4) << "by its view";
    const std::vector<float> v = randomValues(12, 3);
    fill(in, v);
    ASSERT_EQ(0, n->run()) << m_log.text();
    const std::vector<float> got = floats(o, 60);
    // The 12 floats of the 3 x 4 input come five times in a row, so element 13 of the output is
    // v[1]. Tiling copies without arithmetic, hence the exact comparison.
    for (int i = 0; i < 60; ++i) EXPECT_EQ(got[i], v[i % 12]) << i;

    // The axis is read with the description but judged at creation: the node is made, and create()
    // returns -1 although the output matrix is there.
    CRegisterNode* axis1 = node("tile1", R"(["r1"])", R"(["tiled"])",
                                R"({"alg_type": "tile", "axis": 1, "tiles": 5})");
    ASSERT_NE(axis1, nullptr);
    EXPECT_EQ(-1, axis1->create());
    EXPECT_TRUE(m_log.has("(tile_Handle->axis == 0)"));
    // Nobody has supplied a matrix for "nothing", so there is no size to derive an input from.
    // That is not an error: create() returns 0 and leaves m_created at 0, and the caller may try
    // again later.
    CRegisterNode* waiting = node("tile2", R"(["r2"])", R"(["nothing"])",
                                  R"({"alg_type": "tile", "axis": 0, "tiles": 2})");
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(0, waiting->create());
    EXPECT_EQ(waiting->m_created, 0) << "waits for its output";
}

TEST_F(Nn_Algutils, weightedSumWaitsThenMakesItsOutput) {
    // The same weights stand in the JSON below, where the 2 is written without a decimal point.
    // The two lists must be changed together.
    const std::vector<float> w = {0.5f, 2.0f, -1.0f};
    std::vector<std::vector<float>> in;
    for (int i = 0; i < 3; ++i) {
        in.push_back(randomValues(6, 20 + i));
        fill(matrix({2, 3}, ZVOP_MATRIX_32F, {}, "x" + std::to_string(i)), in.back());
    }
    CRegisterNode* n = node("ws", R"(["x0", "x1", "x2"])", R"(["sum"])",
                            R"({"alg_type": "weights_sum", "weights": [0.5, 2, -1.0]})");
    ASSERT_NE(n, nullptr) << m_log.text();
    // create() returns 0 both while it waits and when it is done, so m_created is what tells the
    // two apart. With the inputs present but no output matrix, the first two calls wait and the
    // third makes the output itself.
    ASSERT_EQ(0, n->create());
    EXPECT_EQ(n->m_created, 0);
    ASSERT_EQ(0, n->create());
    EXPECT_EQ(n->m_created, 0) << "two calls leave the workspace time to supply the output";
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(n->m_created, 1);
    // 256 bytes for the weights and 2 * 3 * 4 = 24 for the output give 280. The node further down,
    // whose output comes from a consumer, reports the 256 alone: a matrix the node did not make is
    // not counted.
    uint32_t own[4] = {};
    ASSERT_EQ(0, n->control(ZVOP_NNX_NODE_GET_MEMINFO, own));
    EXPECT_EQ(own[0], 256u + 2 * 3 * 4) << "the weights and the output it made: host memory";
    EXPECT_EQ(own[1], 0u) << "no device memory";
    ASSERT_EQ(0, n->run()) << m_log.text();
    const std::vector<float> got = floats(out(n), 6);
    for (int e = 0; e < 6; ++e)
        EXPECT_NEAR(got[e], w[0] * in[0][e] + w[1] * in[1][e] + w[2] * in[2][e], 1e-5f) << e;
    EXPECT_EQ(nodetest::activeLengthOf(out(n)), 2);

    zvop_matrix_t given = matrix({2, 3}, ZVOP_MATRIX_32F, {}, "sum2", "consumer");
    // Three weights for two inputs are accepted and the spare one is ignored: the expected value
    // is x0 + x1 with no trace of the 5.0. Fewer weights than inputs are refused when the
    // description is read.
    CRegisterNode* s = node("ws2", R"(["x0", "x1"])", R"(["sum2"])",
                            R"({"alg_type": "weights_sum", "weights": [1.0, 1.0, 5.0]})");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(0, s->create()) << m_log.text();
    ASSERT_EQ(s->m_created, 1) << "the output is there: no wait";
    EXPECT_EQ(out(s), given);
    uint32_t mem[4] = {};
    ASSERT_EQ(0, s->control(ZVOP_NNX_NODE_GET_MEMINFO, mem));
    EXPECT_EQ(mem[0], 256u);
    ASSERT_EQ(0, s->run());
    EXPECT_NEAR(floats(given, 1)[0], in[0][0] + in[1][0], 1e-5f);
}

// A weighted sum waits for every one of its inputs, and a run over inputs the operator cannot add
// (of different shapes) fails.
TEST_F(Nn_Algutils, weightedSumWaitsForEachInputAndFailsOnShapesItCannotAdd) {
    fill(matrix({2, 3}, ZVOP_MATRIX_32F, {}, "w0"), randomValues(6, 40));
    zvop_matrix_t given = matrix({2, 3}, ZVOP_MATRIX_32F, {}, "wout", "consumer");
    CRegisterNode* n = node("wsm", R"(["w0", "w_later"])", R"(["wout"])",
                            R"({"alg_type": "weights_sum", "weights": [1.0, 1.0]})");
    ASSERT_NE(n, nullptr) << m_log.text();
    // The output is supplied, so the missing "w_later" is the one thing that holds creation back.
    // Waiting must not look like a failure: the result is 0 and the log has no line about a null
    // input.
    ASSERT_EQ(0, n->create()) << m_log.text();
    EXPECT_EQ(n->m_created, 0) << "one input still missing";
    EXPECT_FALSE(m_log.has("input_blob[1] is NULL"));
    // Creation does not compare the shapes of the inputs, so a 2 x 3 and a 2 x 4 matrix get
    // through it. The mismatch shows when the operator is asked to add them.
    fill(matrix({2, 4}, ZVOP_MATRIX_32F, {}, "w_later"), randomValues(8, 41));
    CRegisterNode* m = node("wsm2", R"(["w0", "w_later"])", R"(["wout"])",
                            R"({"alg_type": "weights_sum", "weights": [1.0, 1.0]})");
    ASSERT_NE(m, nullptr) << m_log.text();
    ASSERT_EQ(0, m->create()) << m_log.text();
    ASSERT_EQ(m->m_created, 1);
    EXPECT_EQ(out(m), given);
    // Clearing the log here ties the expected line to the run, not to something logged while the
    // nodes were created.
    m_log.clear();
    EXPECT_EQ(-1, m->run());
    EXPECT_TRUE(m_log.has("ALG_Utils_WeightedSum failed!!!!")) << m_log.text();
}

// Tile takes one input, gives one output, along dimension 0 only, at least once.
TEST_F(Nn_Algutils, tileRefusesOtherShapesOfItsTask) {
    matrix({6, 2}, ZVOP_MATRIX_32F, {}, "t_out", "consumer");
    matrix({6, 2}, ZVOP_MATRIX_32F, {}, "t_out2", "consumer");
    // Every case passes the reading of the description and breaks one rule of creation. Each names
    // inputs of its own for which no matrix exists; only so can the last check, that input_blob[0]
    // is still null, show that the refusal came before an input was made.
    struct Case {
        const char *bottoms, *tops, *param, *text;
    } cases[] = {
        {R"(["t_a", "t_b"])", R"(["t_out"])", R"({"alg_type": "tile", "axis": 0, "tiles": 2})",
         "p_shared->input_num == 1"},
        {R"(["t_c"])", R"(["t_out", "t_out2"])", R"({"alg_type": "tile", "axis": 0, "tiles": 2})",
         "p_shared->output_num == 1"},
        {R"(["t_d"])", R"(["t_out"])", R"({"alg_type": "tile", "axis": 0, "tiles": 0})",
         "(tile_Handle->tiles > 0)"},
        // Six rows cannot be four tiles of one input.
        {R"(["t_e"])", R"(["t_out"])", R"({"alg_type": "tile", "axis": 0, "tiles": 4})",
         "output size 6 is no multiple of tiles 4"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CRegisterNode* n = node("tr" + std::to_string(i++), c.bottoms, c.tops, c.param);
        ASSERT_NE(n, nullptr) << m_log.text();
        m_log.clear();
        EXPECT_EQ(-1, n->create());
        EXPECT_TRUE(m_log.has(c.text)) << m_log.text();
        EXPECT_EQ(n->m_created, 0);
        EXPECT_EQ(n->m_register_node_share->input_blob[0], nullptr) << "no input was made";
    }
}

// An input that a producer supplied must fit the output: the same element type, the same number
// of dimensions, and exactly "tiles" times fewer bytes.
TEST_F(Nn_Algutils, tileRunsRefuseAnInputThatDoesNotFitTheOutput) {
    matrix({6, 2}, ZVOP_MATRIX_32F, {}, "tt_out", "consumer");
    // Each case breaks one rule and keeps the others. The output has 6 rows of 8 bytes, 48 in all,
    // so with 2 tiles the input must have 24. The first two inputs have 24 bytes but the wrong
    // type or one dimension too many. The third has the right type and dimensions, but 4 * 8 * 2 =
    // 64 is not 48.
    struct Case {
        const char* blob;
        std::vector<int32_t> sizes;
        uint32_t type;
        const char* text;
    } cases[] = {
        {"tt_type", {3, 2}, ZVOP_MATRIX_32S, "type_in == type_out"},
        {"tt_dims", {3, 2, 1}, ZVOP_MATRIX_32F, "ndims_in == ndims_out"},
        {"tt_rows",
         {4, 2},
         ZVOP_MATRIX_32F,
         "sizes_in[0] * steps_in[0] * tile_Handle->tiles == sizes_out[0] * steps_out[0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The input is published under its blob name before the node is created. Creation then
        // takes it instead of deriving one from the output, and so the check on it falls to the
        // run.
        matrix(c.sizes, c.type, {}, c.blob);
        CRegisterNode* n = node(std::string("n_") + c.blob, std::string("[\"") + c.blob + "\"]",
                                R"(["tt_out"])", R"({"alg_type": "tile", "axis": 0, "tiles": 2})");
        ASSERT_NE(n, nullptr) << m_log.text();
        ASSERT_EQ(0, n->create()) << m_log.text();
        ASSERT_EQ(n->m_created, 1) << "the producer's input is taken as it is";
        m_log.clear();
        EXPECT_EQ(-1, n->run());
        EXPECT_TRUE(m_log.has(c.text)) << m_log.text();
    }
}

// The batch of a run is the common active length of the inputs: an empty batch is a batch,
// inputs of different lengths fail the run.
TEST_F(Nn_Algutils, theRunsBatchIsTheInputsCommonActiveLength) {
    zvop_matrix_t x0 = matrix({2, 3}, ZVOP_MATRIX_32F, {}, "b0");
    zvop_matrix_t x1 = matrix({2, 3}, ZVOP_MATRIX_32F, {}, "b1");
    fill(x0, randomValues(6, 5));
    fill(x1, randomValues(6, 6));
    CRegisterNode* sum = node("wsb", R"(["b0", "b1"])", R"(["bsum"])",
                              R"({"alg_type": "weights_sum", "weights": [1.0, 1.0]})");
    CRegisterNode* sm =
        node("smb", R"(["b0"])", R"(["bprob"])", R"({"alg_type": "softmax", "axis": 1})");
    ASSERT_TRUE(sum && sm) << m_log.text();
    // The sum has no output matrix yet and needs more than one call. The loop stops as soon as
    // m_created is set; the bound of 4 keeps a node that would wait forever from hanging the test.
    for (int k = 0; k < 4 && sum->m_created == 0; ++k) ASSERT_EQ(0, sum->create());
    ASSERT_EQ(0, sm->create());
    ASSERT_TRUE(sum->m_created && sm->m_created) << m_log.text();
    // In the expected text preN is the length of the input before, the number in brackets is the
    // index of the input that differs, and the last number is its length. The pair 0 and 1 shows
    // that 0 is compared like any other length and is not taken as "not yet known".
    struct Case {
        int32_t len0, len1, ret;
        const char* text;
    } cases[] = {
        {2, 2, 0, ""},
        {1, 1, 0, ""},
        {2, 1, -1, "verify the ndim failed(preN:2, current bottom(1):1!!!"},
        {0, 1, -1, "verify the ndim failed(preN:0, current bottom(1):1!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.len0 << " " << c.len1);
        // An active range stays on the matrix until it is set again, so each case sets both inputs
        // and does not inherit a length from the case before.
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(x0, 0, 0, c.len0));
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(x1, 0, 0, c.len1));
        m_log.clear();
        EXPECT_EQ(sum->run(), c.ret) << m_log.text();
        if (c.ret == 0) {
            // The output was made for two rows, but its active length follows the run: with inputs
            // of length 1 it reports 1.
            EXPECT_EQ(nodetest::activeLengthOf(out(sum)), c.len0);
        } else {
            EXPECT_TRUE(m_log.has(c.text)) << m_log.text();
            EXPECT_TRUE(m_log.has("get_bottom_ndim Failed.")) << m_log.text();
        }
    }
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(x0, 0, 0, 0));
    m_log.clear();
    EXPECT_EQ(0, sm->run()) << "an empty batch is no failure" << m_log.text();
    EXPECT_FALSE(m_log.has("get_bottom_ndim Failed."));
}

TEST_F(Nn_Algutils, descriptionsThatCouldNotFinishAreRefused) {
    matrix({1, 2}, ZVOP_MATRIX_32F, {}, "a");
    // All of these are refused while the description is read, so the node is null and create() is
    // never reached. Weights written as [1, 2] are refused, although the list [0.5, 2, -1.0] of
    // the weighted sum test passes: a whole number is accepted there among decimals, but not a
    // list of whole numbers alone.
    struct Case {
        std::string bottoms, param, text;
    } cases[] = {
        {R"(["a"])", R"({"alg_type": "no_such_kind"})", "alg_type:no_such_kind is not supported"},
        {R"(["a"])", R"({"alg_type": 3})", ""},
        {R"(["a", "a", "a"])", R"({"alg_type": "weights_sum", "weights": [1.0, 2.0]})",
         "weights_sum has 3 inputs for 2 weights"},
        {R"(["a"])", R"({"alg_type": "weights_sum", "weights": "1"})",
         "get_param_value /weights failed"},
        {R"(["a"])", R"({"alg_type": "weights_sum", "weights": []})",
         "get_param_value /weights failed"},
        {R"(["a"])", R"({"alg_type": "weights_sum", "weights": [1, 2]})",
         "get_param_value /weights failed"},
        {R"(["a"])", R"({"alg_type": "softmax"})", "get_param_value /axis failed"},
        {R"(["a"])", R"({"alg_type": "tile", "axis": 0})", "get_param_value /tiles failed"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        EXPECT_EQ(nullptr, node("bad" + std::to_string(i++), c.bottoms, R"(["o"])", c.param));
        // An empty text marks a case where the null node is the whole expectation and no
        // particular log line is required.
        if (!c.text.empty()) {
            EXPECT_TRUE(m_log.has(c.text)) << m_log.text();
        }
    }
    // 65 inputs with 65 weights: the counts agree, so the refusal can come from the limit of 64
    // alone and not from a mismatch. Naming one matrix 65 times is enough, because the limit
    // counts entries of the list.
    std::string many = "[", weights = "[";
    for (int k = 0; k < 65; ++k) {
        many += std::string(k ? ", " : "") + "\"a\"";
        weights += std::string(k ? ", " : "") + "1.0";
    }
    EXPECT_EQ(nullptr, node("many", many + "]", R"(["o"])",
                            R"({"alg_type": "weights_sum", "weights": )" + weights + "]}"));
    EXPECT_TRUE(m_log.has("weights_sum has 65 inputs for 65 weights (at most 64)"));
    // A weighted sum of nothing waits like any other, then fails its creation.
    CRegisterNode* none =
        node("ws0", "[]", R"(["s0"])", R"({"alg_type": "weights_sum", "weights": [1.0]})");
    ASSERT_NE(none, nullptr) << m_log.text();
    // ret ends the loop at the first failure. It starts at 0, so a node that merely went on
    // waiting would leave it at 0 and fail the check after the loop.
    int32_t ret = 0;
    for (int k = 0; k < 4 && ret == 0 && none->m_created == 0; ++k) ret = none->create();
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(none->m_created, 0);
    EXPECT_TRUE(m_log.has("p_shared->input_num > 0"));
}

// ---- two-stage kinds ----

namespace {

// The counterpart of fill for 32-bit integer matrices, with the same demand for a dense matrix
// that is large enough. Going through fill would store the bit patterns of floats, which the
// operator would read as wrong indices.
void fillInts(zvop_matrix_t m, const std::vector<int32_t>& v) {
    ZVOP_Matrix_Write(m);
    std::memcpy(ZVOP_Matrix_Ptr2(m, nullptr), v.data(), v.size() * sizeof(int32_t));
}

// Splits the active part of a dense matrix into rows, which leaves out stale rows beyond the
// active length. width must be the matrix's real row length in floats, or the rows would be cut at
// the wrong places. An active length of 0 gives an empty list, which is how the tests recognise an
// empty level.
std::vector<std::vector<float>> rows(zvop_matrix_t m, int width) {
    const int32_t n = nodetest::activeLengthOf(m);
    const std::vector<float> v = floats(m, static_cast<size_t>(n) * width);
    std::vector<std::vector<float>> out;
    for (int32_t r = 0; r < n; ++r)
        out.emplace_back(v.begin() + r * width, v.begin() + (r + 1) * width);
    return out;
}

}  // namespace

TEST_F(Nn_Algutils, mapLevelPicksByScoreAndSpreadsOverLevels) {
    // Boxes: 224 x 224, 20 x 20, 10 x 10, 100 x 100 (score 0), 448 x 448.
    const std::vector<std::vector<float>> boxes = {{7, 0, 0, 223, 223},
                                                   {7, 0, 0, 19, 19},
                                                   {7, 5, 5, 14, 14},
                                                   {7, 0, 0, 99, 99},
                                                   {7, 10, 10, 457, 457}};
    // The boxes are laid end to end in the order of the list, so row i of the matrix is boxes[i]
    // and belongs to score i. The leading 7 of every box comes out unchanged in the level outputs.
    std::vector<float> flat;
    for (const auto& b : boxes) flat.insert(flat.end(), b.begin(), b.end());
    fill(matrix({5, 5}, ZVOP_MATRIX_32F, {}, "boxes"), flat);
    fill(matrix({5, 1}, ZVOP_MATRIX_32F, {}, "scores"), {0.9f, 0.2f, 0.9f, 0.0f, 0.5f});
    CRegisterNode* n = node("ml", R"(["boxes", "scores"])", R"(["l0", "l1", "l2", "l3", "idx"])",
                            R"({"alg_type": "proposal_map_level", "kmin": 2, "kmax": 5,
                                "s0": 224, "topN": 4})");
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(n->m_created, 1);
    ASSERT_EQ(0, n->run()) << m_log.text();
    // Picks: 0 (0.9), 2 (0.9, equal score: lower index first), 4 (0.5), 1 (0.2); never 3.
    using Rows = std::vector<std::vector<float>>;
    // Sizes count both end pixels: 10..457 is 448 wide. A box of 224 lands on level 2 and one of
    // 448, twice s0, on level 3. Boxes far below s0 end on level 0. Within a level the rows keep
    // the order of the picks, so box 2 (score 0.9) comes before box 1 (score 0.2).
    EXPECT_EQ(rows(out(n, 0), 5), (Rows{boxes[2], boxes[1]})) << "10 x 10 and 20 x 20: level 0";
    EXPECT_EQ(rows(out(n, 1), 5), Rows{}) << "an empty level";
    EXPECT_EQ(rows(out(n, 2), 5), Rows{boxes[0]}) << "224 x 224 with s0 224: level 2";
    EXPECT_EQ(rows(out(n, 3), 5), Rows{boxes[4]});
    // The picks are box 0, 2, 4 and 1 at positions 0 to 3. Read level by level, the rows hold box
    // 2 (position 1), box 1 (position 3), box 0 (position 0) and box 4 (position 2), hence 1, 3,
    // 0, 2. The feature concat kind takes such a list to put its blocks back in pick order.
    zvop_matrix_t idx = out(n, 4);
    ASSERT_EQ(nodetest::activeLengthOf(idx), 4);
    ZVOP_Matrix_Read(idx);
    const int32_t* p = static_cast<const int32_t*>(ZVOP_Matrix_Ptr2(idx, nullptr));
    EXPECT_EQ(std::vector<int32_t>(p, p + 4), (std::vector<int32_t>{1, 3, 0, 2}))
        << "pick positions in level order";

    // With room for every candidate the score-0 box is still left out, and a box above the
    // largest level is clamped onto it.
    // A box of 447 x 448 pixels stays just below the next level.
    std::vector<float> more = flat;
    // Two more rows of five values: a box of 1792 x 1792, eight times s0, with score 0.4, and the
    // one of 447 x 448 with score 0.3. Their scores place them behind the older boxes of their
    // levels.
    more.insert(more.end(), {7, 0, 0, 1791, 1791, 7, 10, 0, 456, 447});
    fill(matrix({7, 5}, ZVOP_MATRIX_32F, {}, "boxes6"), more);
    fill(matrix({7, 1}, ZVOP_MATRIX_32F, {}, "scores6"),
         {0.9f, 0.2f, 0.9f, 0.0f, 0.5f, 0.4f, 0.3f});
    CRegisterNode* roomy =
        node("ml6", R"(["boxes6", "scores6"])", R"(["m0", "m1", "m2", "m3", "midx"])",
             R"({"alg_type": "proposal_map_level", "kmin": 2, "kmax": 5, "s0": 224,
                 "topN": 7})");
    ASSERT_NE(roomy, nullptr) << m_log.text();
    ASSERT_EQ(0, roomy->create()) << m_log.text();
    // The second pass repeats the run on the same node with unchanged inputs. Counts or rows left
    // over from the first pass would show up as extra rows.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(0, roomy->run()) << m_log.text();
        EXPECT_EQ(nodetest::activeLengthOf(out(roomy, 4)), 6) << "never the score-0 box";
        EXPECT_EQ(rows(out(roomy, 3), 5), (Rows{boxes[4], {7, 0, 0, 1791, 1791}}));
        EXPECT_EQ(rows(out(roomy, 2), 5), (Rows{boxes[0], {7, 10, 0, 456, 447}}));
    }

    // kmin 2 to kmax 5 are four levels, and the index list needs a fifth output. Four names are
    // therefore one too few, which creation finds out, not the reading of the description.
    CRegisterNode* four = node("ml4", R"(["boxes", "scores"])", R"(["a", "b", "c", "d"])",
                               R"({"alg_type": "proposal_map_level", "kmin": 2, "kmax": 5,
                                   "s0": 224, "topN": 4})");
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(-1, four->create());
    EXPECT_TRUE(m_log.has("p_shared->output_num == 5"));
}

TEST_F(Nn_Algutils, proposalKindsRefuseWhatTheirBlocksCannotHold) {
    // 2101 candidates are one more than the work blocks hold. Creation accepts the matrices and
    // the run refuses them, so a node that was created can still fail for the size of its input.
    fill(matrix({2101, 5}, ZVOP_MATRIX_32F, {}, "many"), std::vector<float>(2101 * 5, 1.0f));
    fill(matrix({2101, 1}, ZVOP_MATRIX_32F, {}, "many_s"), std::vector<float>(2101, 0.5f));
    CRegisterNode* n = node("bt", R"(["many", "many_s"])", R"(["best"])",
                            R"({"alg_type": "proposal_box_topN", "topN": 10})");
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    EXPECT_EQ(-1, n->run());
    EXPECT_TRUE(m_log.has("2101 candidates exceed the 2100 the work blocks hold"));
    // Even places name the boxes and odd places the scores, which makes six well-formed pairs. The
    // number of pairs is thus the one thing wrong with this list, and it is refused before there
    // is a node.
    std::string twelve = "[";
    for (int k = 0; k < 12; ++k)
        twelve += std::string(k ? ", " : "") + (k % 2 ? "\"many_s\"" : "\"many\"");
    EXPECT_EQ(nullptr, node("bt6", twelve + "]", R"(["best"])",
                            R"({"alg_type": "proposal_box_topN", "topN": 10})"));
    EXPECT_TRUE(m_log.has("takes up to 5 pairs of boxes and scores, not 12 inputs"));
    // Level outputs take their width from the boxes' second dimension: boxes without one are
    // refused at creation, before any output is made.
    fill(matrix({5}, ZVOP_MATRIX_32F, {}, "flat"), std::vector<float>(5, 1.0f));
    CRegisterNode* flat = node("mlf", R"(["flat", "many_s"])", R"(["f0", "f1", "f2", "f3", "fi"])",
                               R"({"alg_type": "proposal_map_level", "kmin": 2, "kmax": 5,
                                   "s0": 224, "topN": 4})");
    ASSERT_NE(flat, nullptr) << m_log.text();
    EXPECT_EQ(-1, flat->create());
    EXPECT_EQ(nullptr, flat->m_register_node_share->output_blob[0]);
}

TEST_F(Nn_Algutils, boxTopNOverTwoSets) {
    fill(matrix({2, 5}, ZVOP_MATRIX_32F, {}, "b0"), {0, 1, 2, 3, 4, 0, 5, 6, 7, 8});
    fill(matrix({2, 1}, ZVOP_MATRIX_32F, {}, "s0"), {0.3f, 0.8f});
    fill(matrix({1, 5}, ZVOP_MATRIX_32F, {}, "b1"), {0, 9, 10, 11, 12});
    fill(matrix({1, 1}, ZVOP_MATRIX_32F, {}, "s1"), {0.5f});
    CRegisterNode* n = node("bt", R"(["b0", "s0", "b1", "s1"])", R"(["best"])",
                            R"({"alg_type": "proposal_box_topN", "topN": 2})");
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(0, n->run()) << m_log.text();
    EXPECT_EQ(rows(out(n), 4), (std::vector<std::vector<float>>{{5, 6, 7, 8}, {9, 10, 11, 12}}));
}

namespace {

// Blocks taken from and given back to the unit workspace's memory handle so far.
std::pair<uint32_t, uint32_t> unitBlocks() {
    uint32_t n = 0;
    // The first call, without a buffer, gives the number of entries; the second fills the vector
    // made to that size.
    ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
    std::vector<ZVIVS_SDK_Utils_MemStat> v(n);
    ZVIVS_SDK_Utils_Mem_GetDebugStats(v.data(), &n);
    std::pair<uint32_t, uint32_t> taken{0, 0};
    // Several entries may carry the same name, so they are added up. The name is tested for null
    // first, since building a std::string from a null pointer is undefined. The counts run on over
    // the life of the program, so callers compare the difference between two calls and not the
    // value itself.
    for (uint32_t i = 0; i < n; ++i)
        if (v[i].name && std::string(v[i].name) == "##unit") {
            taken.first += v[i].allocCnt;
            taken.second += v[i].freeCnt;
        }
    return taken;
}

}  // namespace

// The proposal kinds' work blocks are CPU blocks of the workspace's memory handle, taken at
// creation (seven for the level map, four for the box top-N) and given back by the destroy; a
// handle without CPU memory refuses the first block, and creation fails with its line.
TEST_F(Nn_Algutils, proposalBlocksComeFromTheMemoryHandle) {
    fill(matrix({2, 5}, ZVOP_MATRIX_32F, {}, "pb"), {7, 0, 0, 9, 9, 7, 0, 0, 19, 19});
    fill(matrix({2, 1}, ZVOP_MATRIX_32F, {}, "ps"), {0.5f, 0.6f});
    // first is the log line of the first block a kind asks for. It is what creation must report
    // when the handle cannot supply CPU memory.
    const struct {
        const char* what;
        const char* tops;
        const char* param;
        uint32_t blocks;
        const char* first;
    } kinds[] = {
        {"level map", R"(["l0", "l1", "l2", "l3", "idx"])",
         R"({"alg_type": "proposal_map_level", "kmin": 2, "kmax": 5, "s0": 224, "topN": 2})", 7,
         "Alloc mem for s_dst failed"},
        {"box top-N", R"(["best"])", R"({"alg_type": "proposal_box_topN", "topN": 2})", 4,
         "Alloc mem for temp_fs failed"},
    };
    int k = 0;
    for (const auto& c : kinds) {
        SCOPED_TRACE(c.what);
        const std::string name = "pk" + std::to_string(k++);
        CRegisterNode* n = node(name, R"(["pb", "ps"])", c.tops, c.param);
        ASSERT_NE(n, nullptr) << m_log.text();
        // Taken after the node is made and before it is created, so the difference counts the
        // blocks of create() alone.
        const auto before = unitBlocks();
        ASSERT_EQ(0, n->create()) << m_log.text();
        const auto made = unitBlocks();
        EXPECT_EQ(made.first - before.first, c.blocks);
        ASSERT_EQ(0, n->run()) << m_log.text();
        EXPECT_EQ(unitBlocks().first, made.first) << "a run takes no block";
        ASSERT_EQ(0, n->destroy());
        // The count of returned blocks is compared with its value right after creation. It covers
        // the run as well, so a block given back early would not be missed.
        EXPECT_EQ(unitBlocks().second - made.second, c.blocks);

        zvivs_mem_cfg_t cfg{};
        std::snprintf(cfg.name, sizeof cfg.name, "nocpu");
        cfg.memType = ZVIVS_SDK_MEMORY_TYPE_HW_HOST;
        ZVIVS_SDK_Utils_MemHndl hw = nullptr;
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Create(&hw, &cfg));
        CRegisterNode* refused = node(name + "x", R"(["pb", "ps"])", c.tops, c.param);
        ASSERT_NE(refused, nullptr) << m_log.text();
        // The handle is exchanged between making the node and creating it, because create() is
        // what takes the blocks. Later would be too late for the refusal to happen.
        refused->m_register_node_share->memory_handle = hw;
        EXPECT_EQ(-1, refused->create());
        EXPECT_TRUE(m_log.has(c.first)) << m_log.text();
        // The node is destroyed while hw still exists, since its share points at that handle; the
        // handle is deleted after it. The destroy must also cope with a creation that stopped at
        // its first block.
        EXPECT_EQ(0, refused->destroy()) << "nothing taken, nothing to give back";
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Delete(hw));
    }
}

// The memory a proposal kind reports is its outputs plus its work blocks: for the level map
// 32 bytes a proposal plus 58800 for the candidates, for the box top-N 84000.
TEST_F(Nn_Algutils, proposalKindsCountTheirWorkBlocks) {
    fill(matrix({2, 5}, ZVOP_MATRIX_32F, {}, "cb"), {7, 0, 0, 9, 9, 7, 0, 0, 19, 19});
    fill(matrix({2, 1}, ZVOP_MATRIX_32F, {}, "cs"), {0.5f, 0.6f});
    // For the level map the figure grows with topN: 64 + 58800 = 58864 bytes for 2 proposals and
    // 288 + 58800 = 59088 for 9. The box top-N needs the same 84000 for both, which is 40 bytes
    // for each of its 2100 candidates.
    const struct {
        const char* tops;
        const char* param;
        uint64_t blocks;
    } kinds[] = {
        {R"(["a0", "a1", "a2", "a3", "ai"])",
         R"({"alg_type": "proposal_map_level", "kmin": 2, "kmax": 5, "s0": 224, "topN": 2})",
         32 * 2 + 58800},
        {R"(["b0", "b1", "b2", "b3", "bi"])",
         R"({"alg_type": "proposal_map_level", "kmin": 2, "kmax": 5, "s0": 224, "topN": 9})",
         32 * 9 + 58800},
        {R"(["c0"])", R"({"alg_type": "proposal_box_topN", "topN": 2})", 84000},
        {R"(["d0"])", R"({"alg_type": "proposal_box_topN", "topN": 9})", 84000},
    };
    int k = 0;
    for (const auto& c : kinds) {
        SCOPED_TRACE(c.param);
        CRegisterNode* n = node("mem" + std::to_string(k++), R"(["cb", "cs"])", c.tops, c.param);
        ASSERT_NE(n, nullptr) << m_log.text();
        ASSERT_EQ(0, n->create()) << m_log.text();
        // Host and device bytes are added before the comparison, so the test holds wherever the
        // outputs live. Taking away the size of every output leaves the work blocks.
        RegisterNodeShare* s = n->m_register_node_share;
        uint64_t outputs = 0;
        for (int32_t o = 0; o < s->output_num; ++o)
            outputs += oputil::matrixBytes(s->output_blob[o]);
        EXPECT_EQ(oputil::hostBytes(s) + oputil::devBytes(s) - outputs, c.blocks);
    }
}

TEST_F(Nn_Algutils, featureConcatPutsBlocksBackInProposalOrder) {
    std::vector<float> f(12);
    for (int i = 0; i < 12; ++i) f[i] = static_cast<float>(i);
    fill(matrix({3, 1, 2, 2}, ZVOP_MATRIX_32F, {}, "pooled"), f);
    fillInts(matrix({3, 1, 1, 1}, ZVOP_MATRIX_32S, {}, "order"), {2, 0, 1});
    CRegisterNode* n = node("fc", R"(["pooled", "order"])", R"(["feat"])",
                            R"({"alg_type": "roialign_feature_concat_with_level"})");
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(0, n->run()) << m_log.text();
    EXPECT_EQ(floats(out(n), 12), (std::vector<float>{4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3}));
    EXPECT_EQ(nodetest::activeLengthOf(out(n)), 3);
    // A run of two active blocks into a result made for three: it holds the two copied blocks.
    zvop_matrix_t part = matrix({3, 1, 2, 2}, ZVOP_MATRIX_32F, {}, "pooled_part");
    fill(part, f);
    fillInts(matrix({3, 1, 1, 1}, ZVOP_MATRIX_32S, {}, "order_part"), {1, 0, 2});
    CRegisterNode* two = node("fc_part", R"(["pooled_part", "order_part"])", R"(["feat_part"])",
                              R"({"alg_type": "roialign_feature_concat_with_level"})");
    ASSERT_NE(two, nullptr) << m_log.text();
    ASSERT_EQ(0, two->create()) << m_log.text();
    // The range is narrowed after creation, so the result has room for three blocks while the run
    // copies two. Of the order 1, 0, 2 the first two entries count: block 0 goes to place 1 and
    // block 1 to place 0.
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(part, 0, 0, 2));
    ASSERT_EQ(0, two->run()) << m_log.text();
    EXPECT_EQ(floats(out(two), 8), (std::vector<float>{4, 5, 6, 7, 0, 1, 2, 3}));
    EXPECT_EQ(nodetest::activeLengthOf(out(two)), 2) << "the blocks copied, not the room";
    // Places 0 to 2 exist, so the 3 for block 1 is the first value past the end. Creation does not
    // look at the values of the order list; the run checks them, because they may change between
    // runs.
    fillInts(matrix({3, 1, 1, 1}, ZVOP_MATRIX_32S, {}, "bad_order"), {2, 3, 1});
    CRegisterNode* bad = node("fc2", R"(["pooled", "bad_order"])", R"(["feat2"])",
                              R"({"alg_type": "roialign_feature_concat_with_level"})");
    ASSERT_NE(bad, nullptr);
    ASSERT_EQ(0, bad->create());
    EXPECT_EQ(-1, bad->run());
    EXPECT_TRUE(m_log.has("index 3 of block 1 is outside the 3 result blocks"));
}

// ---- YOLO segmentation ----

namespace {

// The field order is the byte layout the operator reads, because setDets copies the struct as it
// is: nine fields of 4 bytes, 36 of the 76 bytes in a row. cx, cy, w and h give the centre and
// size as fractions of the picture before padding. image, map and pos choose the image, the
// coefficient map and the position in it.
struct SegDet {
    float cx, cy, w, h, score;
    int32_t cls, image, map, pos;
};

// Publishes one set of inputs that the tests share: C prototype maps of 16 x 16, C coefficients at
// each position of a 4 x 4 map, and a byte matrix with room for 40 detection records. proto and
// coef keep the same numbers on the host, so that mask() can work out what the operator should
// give.
class Nn_AlgutilsSeg : public Nn_Algutils {
protected:
    static constexpr int C = 4, Hp = 16, Wp = 16;
    // An override replaces the base set-up instead of adding to it, so the base version has to be
    // called, and before the matrices are made.
    void SetUp() override {
        Nn_Algutils::SetUp();
        proto = randomValues(C * Hp * Wp, 164);
        coef = randomValues(C * 4 * 4, 165);
        fill(matrix({1, C, Hp, Wp}, ZVOP_MATRIX_32F, {}, "proto"), proto);
        fill(matrix({1, C, 4, 4}, ZVOP_MATRIX_32F, {}, "coef"), coef);
        dets = matrix({40, 76}, ZVOP_MATRIX_8U, {}, "dets");
    }
    // Writes one record at the start of each row and sets the active length to the number of
    // records. Older records beyond it stay in memory but are out of range. The list must not be
    // longer than the matrix has rows. Writes go to whatever dets points at, so a test that swaps
    // the matrix has to set dets too.
    void setDets(const std::vector<SegDet>& list) {
        ZVOP_Matrix_Write(dets);
        for (size_t i = 0; i < list.size(); ++i) {
            const int32_t at[2] = {static_cast<int32_t>(i), 0};
            std::memcpy(ZVOP_Matrix_Ptr2(dets, at), &list[i], sizeof(SegDet));
        }
        ZVOP_Matrix_SetActiveRange(dets, 0, 0, static_cast<int32_t>(list.size()));
    }
    // The output blob is named after the node: seg("s") writes to "masks_s". extra is JSON text
    // that continues the parameter object and so has to begin with a comma.
    CRegisterNode* seg(const std::string& name, const std::string& extra = "") {
        return node(name, R"(["dets", "proto", "coef"])", R"(["masks_)" + name + R"("])",
                    R"({"alg_type": "matmul_with_yoloseg")" + extra + "}");
    }
    // Hands the picture sizes to the operator with command 0. The vector is gone when this
    // returns, so later runs cannot lean on pImage. num is passed separately so that a test can
    // give a count of its own, and an empty list becomes a null pointer.
    int32_t setSizes(CRegisterNode* n, std::vector<zvop_image_t> images, uint32_t num) {
        yolo_rectify_param p{};
        p.imgNum = num;
        p.pImage = images.empty() ? nullptr : images.data();
        return n->control(0, &p);
    }
    // Coefficients of detection at position `pos` of the 4 x 4 map times the prototypes.
    float mask(int32_t pos, int cell) const {
        // Both arrays are laid out channel by channel: channel k of the coefficients starts at k *
        // 16 and channel k of the prototypes at k * 256. The result is the sum over the four
        // channels for one cell. It covers the first image only; the test with two images has a
        // lambda of its own.
        float acc = 0;
        for (int k = 0; k < C; ++k)
            acc = std::fma(coef[k * 16 + pos], proto[k * Hp * Wp + cell], acc);
        return acc;
    }
    std::vector<float> proto, coef;
    zvop_matrix_t dets = nullptr;
};

}  // namespace

TEST_F(Nn_AlgutilsSeg, masksAreCoefficientsTimesPrototypes) {
    CRegisterNode* n = seg("s");
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(n->m_created, 1);
    // Windows are worked out from the picture sizes, so these have to be given before the run. A
    // detection of an image without a size gets no window.
    ASSERT_EQ(0, setSizes(n, {picture(320, 320, {})}, 1));
    // A small box (window only), a large one (matrix product), an image out of range, a map
    // number out of range, and one whose window is exactly half the map wide (pixels 100..220:
    // cells 4..12), which counts as large.
    setDets({{0.3f, 0.3f, 0.2f, 0.2f, 0.9f, 0, 0, 0, 5},
             {0.5f, 0.5f, 0.8f, 0.8f, 0.9f, 0, 0, 0, 10},
             {0.5f, 0.5f, 0.2f, 0.2f, 0.9f, 0, 3, 0, 1},
             {0.5f, 0.5f, 0.2f, 0.2f, 0.9f, 0, 0, 4, 1},
             {0.5f, 0.3f, 0.375f, 0.2f, 0.9f, 0, 0, 0, 7}});
    // Records with a bad image or map number do not fail the run. They keep their row in the
    // result, so row i still belongs to record i and the active length is 5, not 3.
    ASSERT_EQ(0, n->run()) << m_log.text();
    zvop_matrix_t m = out(n);
    EXPECT_EQ(nodetest::activeLengthOf(m), 5);
    const std::vector<float> got = floats(m, 5 * Hp * Wp);
    auto* h = static_cast<algutils::Handle*>(n->m_register_node_share->handle);
    const algutils::SegRectInfo w = h->seg_rect_info[0];
    EXPECT_EQ(w.flag, 1);
    // Pixels 64..128 of 320 on a 16-cell map (cells 3..6), one cell of margin.
    EXPECT_EQ(w.x1, 2);
    // The left edge is 64 * 16 / 320 = 3.2, cell 3, less one cell of margin. The right edge is 128
    // * 16 / 320 = 6.4, cell 6, plus one. x2 is an exclusive end, as the loops below use it.
    EXPECT_EQ(w.x2, 7);
    for (int y = w.y1; y < w.y2; ++y)
        for (int x = w.x1; x < w.x2; ++x)
            EXPECT_NEAR(got[y * Wp + x], mask(5, y * Wp + x), 1e-5f) << y << "," << x;
    EXPECT_EQ(h->seg_rect_info[1].flag, 0) << "large: over the whole map";
    for (int c = 0; c < Hp * Wp; ++c) EXPECT_NEAR(got[Hp * Wp + c], mask(10, c), 1e-4f) << c;
    for (int c = 0; c < Hp * Wp; ++c) {
        EXPECT_EQ(got[2 * Hp * Wp + c], 0.0f) << "image out of range: skipped";
        EXPECT_EQ(got[3 * Hp * Wp + c], 0.0f) << "map out of range: skipped";
    }
    // 100 * 16 / 320 = 5 and 220 * 16 / 320 = 11 give a window from 4 to 12, which is 8 of the 16
    // cells. It is only 5 cells high, so the width alone makes it large: a window must stay below
    // half the map to be worked out on its own.
    const algutils::SegRectInfo half = h->seg_rect_info[4];
    EXPECT_EQ(half.x2 - half.x1, Wp / 2);
    EXPECT_EQ(half.flag, 0) << "half the map wide: over the whole map";
    for (int c = 0; c < Hp * Wp; ++c) EXPECT_NEAR(got[4 * Hp * Wp + c], mask(7, c), 1e-4f) << c;
}

TEST_F(Nn_AlgutilsSeg, theWindowStartsAtTheCellOfTheBoxEdge) {
    CRegisterNode* n = seg("s");
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(0, setSizes(n, {picture(320, 320, {})}, 1));
    // Pixels 110..210 of 320 on a 16-cell map: cells 5..10, one cell of margin each side.
    setDets({{0.5f, 0.5f, 0.3125f, 0.3125f, 0.9f, 0, 0, 0, 6}});
    // The edges fall in the middle of a cell, 110 * 16 / 320 = 5.5 and 210 * 16 / 320 = 10.5.
    // Cutting off the fraction gives 5 and 10; rounding up would give 6 and 11 and shift the
    // window. Seven cells are below half the map, so flag is 1.
    ASSERT_EQ(0, n->run()) << m_log.text();
    auto* h = static_cast<algutils::Handle*>(n->m_register_node_share->handle);
    const algutils::SegRectInfo w = h->seg_rect_info[0];
    EXPECT_EQ(std::vector<int>({w.x1, w.y1, w.x2, w.y2, w.flag}),
              std::vector<int>({4, 4, 11, 11, 1}));
    const std::vector<float> got = floats(out(n), Hp * Wp);
    EXPECT_NEAR(got[4 * Wp + 4], mask(6, 4 * Wp + 4), 1e-5f);
    EXPECT_NEAR(got[10 * Wp + 10], mask(6, 10 * Wp + 10), 1e-5f);
}

TEST_F(Nn_AlgutilsSeg, everyRecordOfALongListGetsItsMask) {
    // More records than a record has bytes: the row count, not the row width, bounds the run.
    dets = matrix({80, 76}, ZVOP_MATRIX_8U, {}, "dets80");
    CRegisterNode* n = node("s", R"(["dets80", "proto", "coef"])", R"(["masks_s"])",
                            R"({"alg_type": "matmul_with_yoloseg"})");
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(0, setSizes(n, {picture(320, 320, {})}, 1));
    // Identical records keep the expected value simple, and the last one, row 79, is what the test
    // looks at. Its box covers pixels 80..112 of 320, so the window runs from 3 to 6 and cell (5,
    // 5) lies inside it.
    setDets(std::vector<SegDet>(80, SegDet{0.3f, 0.3f, 0.1f, 0.1f, 0.9f, 0, 0, 0, 5}));
    ASSERT_EQ(0, n->run()) << m_log.text();
    EXPECT_EQ(nodetest::activeLengthOf(out(n)), 80);
    auto* h = static_cast<algutils::Handle*>(n->m_register_node_share->handle);
    EXPECT_EQ(h->seg_rect_info[79].flag, 1);
    const std::vector<float> got = floats(out(n), 80 * Hp * Wp);
    const int cell = 5 * Wp + 5;
    EXPECT_NEAR(got[79 * Hp * Wp + cell], mask(5, cell), 1e-5f);
}

TEST_F(Nn_AlgutilsSeg, labelsSkipSwitchAndSizes) {
    CRegisterNode* n = seg("s", R"(, "class_label": [1])");
    ASSERT_NE(n, nullptr) << m_log.text();
    ASSERT_EQ(0, n->create()) << m_log.text();
    // Pictures are padded to a square of their longer side. 1920 x 1080 lacks 1920 - 1080 = 840
    // rows, half of them, 420, on each side.
    ASSERT_EQ(0, setSizes(n, {picture(1920, 1080, {})}, 1));
    setDets(
        {{0.3f, 0.3f, 0.1f, 0.1f, 0.9f, 0, 0, 0, 5}, {0.3f, 0.3f, 0.1f, 0.1f, 0.9f, 1, 0, 0, 5}});
    ASSERT_EQ(0, n->run()) << m_log.text();
    auto* h = static_cast<algutils::Handle*>(n->m_register_node_share->handle);
    EXPECT_EQ(h->pad_y[0], 420);
    EXPECT_EQ(h->pad_x[0], 0);
    // A picture higher than wide is padded at the sides.
    ASSERT_EQ(0, setSizes(n, {picture(1080, 1920, {})}, 1));
    ASSERT_EQ(0, n->run()) << m_log.text();
    EXPECT_EQ(h->pad_x[0], 420);
    EXPECT_EQ(h->pad_y[0], 0);
    // The wide picture is set again and run once more, so the flags and masks checked below belong
    // to these sizes and not to the run with the tall picture.
    ASSERT_EQ(0, setSizes(n, {picture(1920, 1080, {})}, 1));
    ASSERT_EQ(0, n->run()) << m_log.text();
    EXPECT_EQ(h->seg_rect_info[0].flag, 0) << "class 0 is not in the list";
    EXPECT_EQ(h->seg_rect_info[1].flag, 1);
    const std::vector<float> got = floats(out(n), Hp * Wp);
    for (float v : got) EXPECT_EQ(v, 0.0f);

    // Command 1024 with a value of 1 turns the work off. A run then still returns 0 but leaves an
    // active length of 0, so a consumer sees no masks rather than old ones. The command needs its
    // argument: a null pointer is refused.
    int32_t on = 1;
    ASSERT_EQ(0, n->control(1024, &on));
    ASSERT_EQ(0, n->run());
    EXPECT_EQ(nodetest::activeLengthOf(out(n)), 0) << "skipped";
    EXPECT_EQ(-1, n->control(1024, nullptr));
    EXPECT_EQ(-1, setSizes(n, {picture(64, 64, {}), picture(64, 64, {})}, 2)) << "batch 1";
    EXPECT_TRUE(m_log.has("error pParam->imgNum : 2  should be less than batch_size: 1"));
    EXPECT_EQ(-1, setSizes(n, {}, 0));
    EXPECT_TRUE(m_log.has("error pParam->pImage is null"));
    int32_t word = 0;
    // Unlike the softmax kind, which answers 0x300 with 0, this kind fails on a command it does
    // not know.
    EXPECT_EQ(-1, n->control(0x77, &word));
    EXPECT_TRUE(m_log.has("unsupport cmd : 0x77"));
}

TEST_F(Nn_AlgutilsSeg, recreatedForANewDetectionMatrix) {
    CRegisterNode* n = seg("s");
    ASSERT_NE(n, nullptr);
    const auto before = unitBlocks();
    ASSERT_EQ(0, n->create()) << m_log.text();
    const auto made = unitBlocks();
    EXPECT_EQ(made.first - before.first, 1u) << "the window records: a block of the handle";
    zvop_matrix_t old = out(n);
    EXPECT_EQ(ZVOP_Matrix_Size(old, 0), 40);
    // The YOLO node made its output anew, with room for more records.
    zvop_matrix_t bigger = matrix({80, 76}, ZVOP_MATRIX_8U, {}, "dets", "yolo2");
    // The list of matrices and the list of producers are both cut to one entry, so that they name
    // the same single matrix and its maker. The node is not told of this by itself; it goes on
    // with its old input until the update command below.
    ws()->get_buffer("dets")->mats.assign(1, bigger);
    ws()->get_buffer("dets")->node_names.assign(1, "yolo2");
    int32_t word = 0;
    // The update looks the input up in the workspace again and makes what depends on its number of
    // rows anew. An output pointer taken before this call must not be used after it, which is why
    // the checks call out(n) again.
    ASSERT_EQ(0, n->control(NODE_CMD_UPDATE_INPUT, &word)) << m_log.text();
    EXPECT_EQ(n->m_register_node_share->input_blob[0], bigger);
    EXPECT_EQ(ZVOP_Matrix_Size(out(n), 0), 80);
    EXPECT_EQ(unitBlocks().first - made.first, 1u) << "the records made anew";
    EXPECT_EQ(unitBlocks().second - made.second, 1u) << "and the old ones given back";
    BufferInfo b;
    ASSERT_EQ(0, ws()->get_buffer_info("masks_s", &b));
    EXPECT_EQ(b.mats, (std::vector<zvop_matrix_t>{out(n)})) << "the new output is published";
    dets = bigger;
    ASSERT_EQ(0, setSizes(n, {picture(320, 320, {})}, 1));
    // The box covers nine tenths of the picture and so goes over the whole map. With a small
    // window cell 0, which is read below, could lie outside it and be 0.
    setDets({{0.5f, 0.5f, 0.9f, 0.9f, 0.9f, 0, 0, 0, 3}});
    ASSERT_EQ(0, n->run()) << m_log.text();
    EXPECT_NEAR(floats(out(n), 1)[0], mask(3, 0), 1e-4f);
    ASSERT_EQ(0, n->destroy());
    // Taken minus returned is the number of blocks still held. It has to be back at its value
    // before the creation, although the records were made twice.
    const auto left = unitBlocks();
    EXPECT_EQ(left.first - left.second, before.first - before.second)
        << "the destroy gives the records back with the bound matrices";
}

TEST_F(Nn_AlgutilsSeg, creationRefusesInputsItCannotRead) {
    matrix({2, C, 4, 4}, ZVOP_MATRIX_32F, {}, "coef_b2");
    matrix({1, C + 1, 4, 4}, ZVOP_MATRIX_32F, {}, "coef_c5");
    matrix({1, C, 16}, ZVOP_MATRIX_32F, {}, "coef_3d");
    // Channels innermost: the same sizes, not in NCHW order.
    matrix({1, C, 4, 4}, ZVOP_MATRIX_32F, {256, 4, 64, 16}, "coef_nhwc");
    const std::string seg_param = R"({"alg_type": "matmul_with_yoloseg"})";
    // The descriptions are all accepted and creation refuses them. The first three break the
    // counts: one output, and three to seven inputs. The others differ from the prototypes in
    // batch or channels, lack a dimension, or have another order: "coef_nhwc" steps 4 bytes from
    // channel to channel and 16 from column to column, where NCHW would have the channels furthest
    // apart.
    struct Case {
        std::string bottoms, tops, text;
    } cases[] = {
        {R"(["dets", "proto", "coef"])", R"(["m1", "m2"])", "p_shared->output_num == 1"},
        {R"(["dets", "proto"])", R"(["m"])", "((p_shared->input_num > 2)"},
        {R"(["dets", "proto", "coef", "coef", "coef", "coef", "coef", "coef"])", R"(["m"])",
         "((p_shared->input_num > 2)"},
        {R"(["dets", "proto", "coef_b2"])", R"(["m"])",
         "ZVOP_Matrix_Size(p_shared->input_blob[i], 0) == batch_size"},
        {R"(["dets", "proto", "coef_c5"])", R"(["m"])",
         "feature_sizes[1] == ZVOP_Matrix_Size(p_shared->input_blob[i], 1)"},
        {R"(["dets", "proto", "coef_3d"])", R"(["m"])", "feature_dims == 4"},
        {R"(["dets", "proto", "coef_nhwc"])", R"(["m"])",
         "ZVOP_Matrix_CheckStorageOrder(p_shared->input_blob[i], order_NCHW) == 1"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bottoms + " -> " + c.tops);
        m_log.clear();
        CRegisterNode* n = node("bad" + std::to_string(i++), c.bottoms, c.tops, seg_param);
        ASSERT_NE(n, nullptr) << m_log.text();
        EXPECT_EQ(-1, n->create());
        EXPECT_EQ(n->m_created, 0);
        EXPECT_TRUE(m_log.has(c.text)) << m_log.text();
    }
    // Seven inputs are the most: four more coefficient maps are accepted.
    CRegisterNode* seven =
        node("seven", R"(["dets", "proto", "coef", "coef", "coef", "coef", "coef"])", R"(["m7"])",
             seg_param);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(0, seven->create()) << m_log.text();
}

TEST_F(Nn_AlgutilsSeg, largeBoxesGoThroughTheProductInChunksOf32) {
    CRegisterNode* n = seg("s", R"(, "class_label": [1])");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    ASSERT_EQ(0, setSizes(n, {picture(320, 320, {})}, 1));
    // The handle is read after creation. Its records show which way a box went: flag 1 for a
    // window of its own, 0 for the whole map or for a record that was skipped.
    auto* h = static_cast<algutils::Handle*>(n->m_register_node_share->handle);
    // 33 boxes of half the map's height (pixels 100..220: cells 4..12) but narrow.
    std::vector<SegDet> list(33, SegDet{0.2f, 0.5f, 0.05f, 0.375f, 0.9f, 1, 0, 0, 0});
    // The 4 x 4 map has positions 0 to 15, so the position wraps around. Neighbouring boxes get
    // different masks, and a row written to the wrong place would be noticed.
    for (int i = 0; i < 33; ++i) list[static_cast<size_t>(i)].pos = i % 16;
    // And a box that reaches past the bottom right corner of the picture.
    list.push_back(SegDet{0.95f, 0.95f, 0.2f, 0.2f, 0.9f, 1, 0, 0, 2});
    // And one whose position is just past the 4 x 4 coefficient map.
    list.push_back(SegDet{0.3f, 0.3f, 0.1f, 0.1f, 0.9f, 1, 0, 0, 16});
    // Rows 0 to 32 are the large boxes, row 33 the corner box and row 34 the one without
    // coefficients. The checks below address them by these numbers.
    setDets(list);
    ASSERT_EQ(0, n->run()) << m_log.text();
    EXPECT_EQ(nodetest::activeLengthOf(out(n)), 35);
    EXPECT_EQ(h->seg_rect_info[34].flag, 0) << "no coefficients at that position";
    int32_t start = -1, len = -1;
    // The matrix that gathers the coefficient rows keeps the active length of its last use. 33
    // rows in chunks of 32 leave 1, which shows the split from outside.
    ASSERT_EQ(0, ZVOP_Matrix_GetActiveRange(h->max_rect_mat, 0, &start, &len));
    EXPECT_EQ(len, 1) << "33 rows: a product of 32, then one of 1";
    EXPECT_TRUE(m_log.has("batchId:0 alg_batch_num:33"));
    const std::vector<float> got = floats(out(n), 34 * Hp * Wp);
    for (int i = 0; i < 33; ++i) {
        EXPECT_EQ(h->seg_rect_info[i].y2 - h->seg_rect_info[i].y1, Hp / 2);
        EXPECT_EQ(h->seg_rect_info[i].flag, 0) << i;
        // A step of 37 tests seven cells of each mask, from 0 to 222. It is no multiple of the map
        // width, so the cells lie in different columns.
        for (int c = 0; c < Hp * Wp; c += 37)
            EXPECT_NEAR(got[i * Hp * Wp + c], mask(i % 16, c), 1e-4f) << i << " cell " << c;
    }
    const algutils::SegRectInfo corner = h->seg_rect_info[33];
    EXPECT_EQ(corner.flag, 1);
    // The right edge is cut to pixel 319, which is cell 15; the margin would give 16 and is held
    // at 15.
    EXPECT_EQ(corner.x2, Wp - 1) << "the window stops at the last cell";
    EXPECT_EQ(corner.y2, Hp - 1);

    // The first box's class leaves the list: its row from the run before is cleared.
    list[0].cls = 0;
    // The list is written again without its first class, while the output matrix still holds the
    // mask of the run before. A row that is skipped has to be zeroed, or the consumer would take
    // the old mask for a new one.
    setDets(list);
    ASSERT_EQ(0, n->run()) << m_log.text();
    const std::vector<float> again = floats(out(n), Hp * Wp);
    for (float v : again) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(h->seg_rect_info[0].flag, 0);
}

TEST_F(Nn_AlgutilsSeg, memoryWordsFollowTheRowsOfTheDetections) {
    CRegisterNode* n = seg("s");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    RegisterNodeShare* s = n->m_register_node_share;
    // Both words are added, so the test does not depend on where a matrix is kept. The growth for
    // 40 more rows is 40 * (16 + 20 + 1024) = 42400 bytes. Old blocks still counted after the
    // update would make it larger.
    const uint64_t before = oputil::hostBytes(s) + oputil::devBytes(s);
    zvop_matrix_t bigger = matrix({80, 76}, ZVOP_MATRIX_8U, {}, "dets", "yolo2");
    ws()->get_buffer("dets")->mats.assign(1, bigger);
    ws()->get_buffer("dets")->node_names.assign(1, "yolo2");
    int32_t word = 0;
    ASSERT_EQ(0, n->control(NODE_CMD_UPDATE_INPUT, &word)) << m_log.text();
    // 40 more rows of coefficients (C floats), window records (20 bytes) and masks.
    EXPECT_EQ(oputil::hostBytes(s) + oputil::devBytes(s) - before,
              40u * (C * 4 + 20 + Hp * Wp * 4));
}

TEST_F(Nn_AlgutilsSeg, prototypesMustStartAtTheFirstImage) {
    zvop_matrix_t proto2 = matrix({2, C, Hp, Wp}, ZVOP_MATRIX_32F, {}, "proto2");
    matrix({2, C, 4, 4}, ZVOP_MATRIX_32F, {}, "coef2");
    CRegisterNode* n = node("s2", R"(["dets", "proto2", "coef2"])", R"(["masks_s2"])",
                            R"({"alg_type": "matmul_with_yoloseg"})");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    setDets({{0.3f, 0.3f, 0.2f, 0.2f, 0.9f, 0, 1, 0, 5}});
    // Only the second image is active here, and the detection does ask for that image. The run
    // refuses it all the same: prototypes are taken from the start of the batch, so an active
    // range has to begin at 0.
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(proto2, 0, 1, 1));
    EXPECT_EQ(-1, n->run());
    EXPECT_TRUE(m_log.has("act_start == 0")) << m_log.text();
}

TEST_F(Nn_AlgutilsSeg, eachImageHasItsOwnPadsPrototypesAndProducts) {
    const std::vector<float> p2 = randomValues(2 * C * Hp * Wp, 166);
    const std::vector<float> c2 = randomValues(2 * C * 16, 167);
    fill(matrix({2, C, Hp, Wp}, ZVOP_MATRIX_32F, {}, "proto2"), p2);
    fill(matrix({2, C, 4, 4}, ZVOP_MATRIX_32F, {}, "coef2"), c2);
    CRegisterNode* n = node("s2", R"(["dets", "proto2", "coef2"])", R"(["masks_s2"])",
                            R"({"alg_type": "matmul_with_yoloseg"})");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(0, n->create()) << m_log.text();
    auto* h = static_cast<algutils::Handle*>(n->m_register_node_share->handle);
    // The two-image version of mask(): each image adds C * 16 coefficients and C * 256 prototype
    // values to the offsets. Using the data of the wrong image gives other numbers, because the
    // two halves are random.
    auto want = [&](int b, int pos, int cell) {
        float acc = 0;
        for (int k = 0; k < C; ++k)
            acc = std::fma(c2[static_cast<size_t>(b * C * 16 + k * 16 + pos)],
                           p2[static_cast<size_t>(b * C * Hp * Wp + k * Hp * Wp + cell)], acc);
        return acc;
    };
    // A box past the bottom right corner of the second image, whose size is not given yet: it
    // addresses no window.
    const SegDet corner1{0.95f, 0.95f, 0.2f, 0.2f, 0.9f, 0, 1, 0, 6};
    // One size for a batch of two is accepted. The second image then has none, and its detection
    // gives a row of zeros without failing the run.
    ASSERT_EQ(0, setSizes(n, {picture(320, 640, {})}, 1));
    setDets({corner1});
    ASSERT_EQ(0, n->run()) << m_log.text();
    EXPECT_EQ(h->seg_rect_info[0].flag, 0);
    for (float v : floats(out(n), Hp * Wp)) ASSERT_EQ(v, 0.0f);

    // A picture higher than wide, then one wider than high: padded at the sides, then above.
    ASSERT_EQ(0, setSizes(n, {picture(320, 640, {}), picture(640, 320, {})}, 2));
    // The two large boxes stand with image 1 before image 0, the reverse of the batch order.
    // Products are made per image, so each mask has to find its way back to the row of its record.
    setDets({{0.95f, 0.95f, 0.2f, 0.2f, 0.9f, 0, 0, 0, 5},
             corner1,
             {0.5f, 0.5f, 0.8f, 0.8f, 0.9f, 0, 1, 0, 9},
             {0.5f, 0.5f, 0.8f, 0.8f, 0.9f, 0, 0, 0, 10},
             {0.5f, 0.5f, 0.2f, 0.2f, 0.9f, 0, 2, 0, 1},
             {0.5f, 0.5f, 0.2f, 0.2f, 0.9f, 0, 0, 1, 1}});
    ASSERT_EQ(0, n->run()) << m_log.text();
    // The longer side is 640 in both pictures, so the shorter one gets (640 - 320) / 2 = 160 on
    // each side.
    EXPECT_EQ(h->pad_x[0], 160);
    EXPECT_EQ(h->pad_y[0], 0);
    EXPECT_EQ(h->pad_x[1], 0);
    EXPECT_EQ(h->pad_y[1], 160);
    struct Window {
        int x1, y1, x2, y2;
    };
    // Pixels 272..319 of 320 (160 padded each side: 432..479 of 640) are cells 10..11 of 16;
    // the last pixel, not one past it, bounds the window.
    const Window w0{9, 12, 12, 15}, w1{12, 9, 15, 12};
    // Along the longer side there is no padding: 0.85 * 640 = 544 lies in cell 13, which the
    // margin moves to 12, and the last pixel 639 lies in cell 15, where the window is held. The
    // second picture has the same figures with x and y exchanged.
    const Window got_w0{h->seg_rect_info[0].x1, h->seg_rect_info[0].y1, h->seg_rect_info[0].x2,
                        h->seg_rect_info[0].y2};
    const Window got_w1{h->seg_rect_info[1].x1, h->seg_rect_info[1].y1, h->seg_rect_info[1].x2,
                        h->seg_rect_info[1].y2};
    EXPECT_EQ(std::vector<int>({got_w0.x1, got_w0.y1, got_w0.x2, got_w0.y2}),
              std::vector<int>({w0.x1, w0.y1, w0.x2, w0.y2}));
    EXPECT_EQ(std::vector<int>({got_w1.x1, got_w1.y1, got_w1.x2, got_w1.y2}),
              std::vector<int>({w1.x1, w1.y1, w1.x2, w1.y2}));
    EXPECT_EQ(h->seg_rect_info[0].flag, 1);
    EXPECT_EQ(h->seg_rect_info[1].flag, 1);
    const std::vector<float> got = floats(out(n), 6 * Hp * Wp);
    const struct {
        int row, image, pos;
        Window w;
    } small[] = {{0, 0, 5, w0}, {1, 1, 6, w1}};
    // All 256 cells of both rows are compared. The cells outside the window must be exactly 0,
    // which shows that the operator wrote nothing there and that nothing was left from the run
    // before.
    for (const auto& s : small)
        for (int y = 0; y < Hp; ++y)
            for (int x = 0; x < Wp; ++x) {
                const int cell = y * Wp + x;
                const float v = got[static_cast<size_t>(s.row * Hp * Wp + cell)];
                if (y >= s.w.y1 && y < s.w.y2 && x >= s.w.x1 && x < s.w.x2)
                    EXPECT_NEAR(v, want(s.image, s.pos, cell), 1e-5f) << s.row << " " << cell;
                else
                    EXPECT_EQ(v, 0.0f) << "outside the window: " << s.row << " " << cell;
            }
    // Large boxes of each image go through a product with that image's prototypes.
    for (int c = 0; c < Hp * Wp; ++c) {
        EXPECT_NEAR(got[static_cast<size_t>(2 * Hp * Wp + c)], want(1, 9, c), 1e-4f) << c;
        EXPECT_NEAR(got[static_cast<size_t>(3 * Hp * Wp + c)], want(0, 10, c), 1e-4f) << c;
    }
    EXPECT_TRUE(m_log.has("batchId:0 alg_batch_num:1"));
    EXPECT_TRUE(m_log.has("batchId:1 alg_batch_num:1"));
    // Image 2 of two images, and coefficient map 1 of one map, address no data.
    for (int row : {4, 5}) {
        EXPECT_EQ(h->seg_rect_info[row].flag, 0) << row;
        for (int c = 0; c < Hp * Wp; ++c)
            ASSERT_EQ(got[static_cast<size_t>(row * Hp * Wp + c)], 0.0f) << row << " " << c;
    }
    // 52 x 100, padded by 24 at each side: the last pixel 51 lies in cell (51 + 24) * 16 / 100 =
    // 12, its right margin at 13; pixel 50 would lie in cell 11.
    ASSERT_EQ(0, setSizes(n, {picture(52, 100, {}), picture(640, 320, {})}, 2));
    // The right edge of the box, 1.05 * 52 = 54.6, lies past the picture and is cut to its last
    // pixel, 51.
    setDets({{0.95f, 0.5f, 0.2f, 0.1f, 0.9f, 0, 0, 0, 5}});
    ASSERT_EQ(0, n->run()) << m_log.text();
    EXPECT_EQ(h->pad_x[0], 24);
    EXPECT_EQ(h->seg_rect_info[0].x2, 13);
}
