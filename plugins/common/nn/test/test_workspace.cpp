// The workspace's blob records: registration per node, lookups, images, secondary and attribute
// matrices, and the batch of a node's inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugins/common/data/test/MemStats.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/nn/test/TestNodes.h"

using namespace ZVOP::NNX;

namespace {

// Checks how a CWorkspace keeps one record per named blob, where nodes register matrices, image
// lists and secondary matrices and read them back by node name. A record must exist through
// init_buffer before a node can register in it. A node's first registration fixes its position in
// the record, later ones replace what is stored there, and a lookup that finds nothing at its
// position takes the first entry. The batch and dump tests put nodes on top of the same records,
// which they reach through their own name and their bottoms and tops. Refusals are checked by the
// return value of -1 and mostly by the log text too, so the wording of those messages is part of
// what is tested.
class Nn_Workspace : public nntest::NnTest {
protected:
    // The base fixture is set up first, then the workspace, then the handles the tests register.
    // The matrices have 4 rows of 2 and the images are 4 wide and 2 high, which is why dumped
    // matrices carry 1_1_4_2 in their file names and dumped images 1_1_2_4.
    void SetUp() override {
        NnTest::SetUp();
        m_ws.reset(new CWorkspace("ws_test", &m_ctx));
        for (int k = 0; k < 3; ++k) {
            int32_t sizes[2] = {4, 2};
            ZVOP_Matrix_Create2(&m_mats[k], 2, sizes, nullptr, 5, nullptr, nullptr, 0);
            ZVOP_Image_Create(&m_images[k], 4, 2, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0);
        }
    }
    // The workspace goes first, so that its records are gone before the matrices and images they
    // name are destroyed. A test that has already reset m_ws is fine here, since resetting an
    // empty unique_ptr does nothing.
    void TearDown() override {
        m_ws.reset();
        for (int k = 0; k < 3; ++k) {
            ZVOP_Matrix_Destroy(m_mats[k]);
            ZVOP_Image_Destroy(m_images[k]);
        }
        NnTest::TearDown();
    }
    // The workspace is built with this object's address, so it is declared before m_ws and
    // therefore destroyed after it.
    sdxxDevice m_ctx;
    std::unique_ptr<CWorkspace> m_ws;
    zvop_matrix_t m_mats[3] = {};
    zvop_image_t m_images[3] = {};
};

}  // namespace

// memInUse tells a missing handle (-1) from an existing one (0 or more), so the check before the
// reset holds even if nothing has been allocated from the handle.
TEST_F(Nn_Workspace, construction) {
    EXPECT_EQ(m_ws->m_status, 0);
    EXPECT_NE(m_ws->memHandle(), nullptr);
    EXPECT_NE(m_ws->algUtils(), nullptr);
    EXPECT_GE(memInUse("##ws_test"), 0) << "the memory handle is named after the model";
    m_ws.reset();
    EXPECT_EQ(memInUse("##ws_test"), -1) << "the workspace deletes its memory handle";
}

// A name longer than the handle's room is cut to 127 characters ("##" included); without a
// context the operator framework cannot be made: the status says so, the object and its memory
// handle stay.
TEST_F(Nn_Workspace, longNamesAndAMissingContext) {
    // With "##" in front the name has 202 characters; the first 127 are the two signs and 125 of
    // the 200 letters, and that is the name the handle must be found under.
    const std::string longName(200, 'm');
    {
        CWorkspace ws(longName, &m_ctx);
        EXPECT_EQ(ws.m_status, 0);
        EXPECT_GE(memInUse(("##" + longName).substr(0, 127)), 0);
    }
    // Cleared so that the message looked for below can only come from the workspace built without
    // a context.
    m_log.clear();
    CWorkspace bare("bare", nullptr);
    EXPECT_EQ(bare.m_status, -1);
    EXPECT_TRUE(m_log.has("ALG_Utils_Create failed.")) << m_log.text();
    EXPECT_EQ(bare.algUtils(), nullptr);
    EXPECT_NE(bare.memHandle(), nullptr);
    EXPECT_EQ(0, bare.init_buffer("b")) << "the records work all the same";
}

// Walks one record from empty to two nodes. Making a record that already exists is no error: it
// returns 0, logs a line and keeps the entries, which the init_buffer call near the end checks on
// a filled record.
TEST_F(Nn_Workspace, matricesPerNode) {
    EXPECT_EQ(0, m_ws->init_buffer("b"));
    EXPECT_EQ(0, m_ws->init_buffer("b"));
    EXPECT_TRUE(m_log.has("Buffer for b is already exist."));
    EXPECT_EQ(-1, m_ws->set_buffer_matrix("b", "n1", nullptr)) << "an invalid matrix";
    EXPECT_EQ(-1, m_ws->set_buffer_matrix("none", "n1", m_mats[0]));
    EXPECT_TRUE(m_log.has("Buffer for none does not exist."));
    EXPECT_TRUE(m_log.has("(NULL != (buf))"));
    zvop_matrix_t got = nullptr;
    // The refused null matrix must have left no entry for n1, so the record still counts as empty
    // and the lookup has no first entry to fall back on.
    EXPECT_EQ(-1, m_ws->get_buffer_matrix("b", "n1", &got));
    EXPECT_TRUE(m_log.has("m_mats is empty, please call set_matrix first (node_name:n1)"));
    ASSERT_EQ(0, m_ws->set_buffer_matrix("b", "n1", m_mats[0]));
    ASSERT_EQ(0, m_ws->set_buffer_matrix("b", "n2", m_mats[1]));
    // The second registration of n1 overwrites position 0 instead of adding a third entry: the
    // list goes from {0, 1} to {2, 1} by matrix index, and the names stay n1, n2.
    ASSERT_EQ(0, m_ws->set_buffer_matrix("b", "n1", m_mats[2]));
    BufferInfo info;
    ASSERT_EQ(0, m_ws->get_buffer_info("b", &info));
    EXPECT_EQ(info.node_names, (std::vector<std::string>{"n1", "n2"}));
    EXPECT_EQ(info.mats, (std::vector<zvop_matrix_t>{m_mats[2], m_mats[1]}));
    ASSERT_EQ(0, m_ws->get_buffer_matrix("b", "n2", &got));
    EXPECT_EQ(got, m_mats[1]);
    ASSERT_EQ(0, m_ws->get_buffer_matrix("b", "stranger", &got));
    EXPECT_EQ(got, m_mats[2]) << "a node that never registered gets the first";
    EXPECT_EQ(0, m_ws->init_buffer("b"));
    ASSERT_EQ(0, m_ws->get_buffer_info("b", &info));
    EXPECT_EQ(info.node_names, (std::vector<std::string>{"n1", "n2"})) << "the first record stays";
    EXPECT_EQ(info.mats, (std::vector<zvop_matrix_t>{m_mats[2], m_mats[1]}));
    EXPECT_EQ(-1, m_ws->get_buffer_info("none", &info));
    EXPECT_TRUE(m_log.has("get_buffer_info none 's buff is null"));
    EXPECT_EQ(-1, m_ws->get_buffer_info("b", nullptr));
    EXPECT_TRUE(m_log.has("get_buffer_info param error pInfois null"));
}

// Image lists follow the same rules as matrices: a repeated registration replaces the whole list,
// here two images by one, and the unregistered node "other" is given the first entry.
TEST_F(Nn_Workspace, imagesSecondaryAndAttributes) {
    m_ws->init_buffer("data");
    EXPECT_EQ(-1, m_ws->set_buffer_image("data", "pre", {}));
    EXPECT_TRUE(m_log.has("image.size() > 0"));
    ASSERT_EQ(0, m_ws->set_buffer_image("data", "pre", {m_images[0], m_images[1]}));
    ASSERT_EQ(0, m_ws->set_buffer_image("data", "pre", {m_images[2]}));
    std::vector<zvop_image_t> list;
    ASSERT_EQ(0, m_ws->get_buffer_image("data", "other", &list));
    EXPECT_EQ(list, std::vector<zvop_image_t>{m_images[2]});
    m_ws->init_buffer("x");
    ASSERT_EQ(0, m_ws->set_buffer_matrix("x", "pre", m_mats[0]));
    // "pre" already has a position in x through its matrix, but x holds no image lists at all, so
    // there is nothing to replace at that position and the call fails. A node new to a record can
    // still add images beside another node's matrix, or a matrix beside its images.
    EXPECT_EQ(-1, m_ws->set_buffer_image("x", "pre", {m_images[0]}));
    EXPECT_TRUE(m_log.has("error: set_image fail; m_images size is 0!"));
    EXPECT_EQ(-1, m_ws->get_buffer_image("x", "pre", &list));
    EXPECT_TRUE(m_log.has("m_images is empty, please call set_image first"));

    zvop_matrix_t got = nullptr;
    EXPECT_EQ(-1, m_ws->get_buffer_secondary_matrix("x", "pre", &got));
    // A secondary matrix does not register a node: the name given must already have an entry in
    // the record, otherwise the producer is reported as not found.
    EXPECT_EQ(-1, m_ws->set_buffer_secondary_matrix("x", "nobody", m_mats[1]));
    EXPECT_TRUE(m_log.has("can't find producer nobody"));
    ASSERT_EQ(0, m_ws->set_buffer_secondary_matrix("x", "", m_mats[1]));
    ASSERT_EQ(0, m_ws->get_buffer_secondary_matrix("x", "pre", &got));
    EXPECT_EQ(got, m_mats[1]);

    EXPECT_EQ(-1, m_ws->get_attr_matrix("rpn_data", &got));
    EXPECT_TRUE(m_log.has("get_attr_matrix rpn_data failed"));
    // Attribute matrices are kept by name alone, with neither an init_buffer call nor a node name,
    // so setting one is enough to make the lookup that failed above succeed.
    m_ws->set_attr_matrix("rpn_data", m_mats[2]);
    ASSERT_EQ(0, m_ws->get_attr_matrix("rpn_data", &got));
    EXPECT_EQ(got, m_mats[2]);
}

// The batch is the count on which all of a node's bottoms must agree: the active range for a
// matrix, the number of images for an image list.
TEST_F(Nn_Workspace, bottomBatch) {
    CInsertedNodeDef def("n", NodeTypeCustom, {"m", "i1", "i2"}, {});
    nntest::TestNode node(&def, nullptr, &m_ctx, m_ws.get());
    for (const char* b : {"m", "i1", "i2"}) m_ws->init_buffer(b);
    // Narrows the active range to 3 of the 4 rows. The batch has to come from this range, since
    // the full 4 rows would not match the three images of i1.
    ZVOP_Matrix_SetActiveRange(m_mats[0], 0, 0, 3);
    m_ws->set_buffer_matrix("m", "n", m_mats[0]);
    m_ws->set_buffer_image("i1", "n", {m_images[0], m_images[1], m_images[2]});
    m_ws->set_buffer_image("i2", "n", {m_images[0], m_images[1]});
    EXPECT_EQ(node.get_bottom_batch(), -1);
    EXPECT_TRUE(m_log.has("verify the ndim failed(preN:3, current bottom(i2):2!!!"));
    // A bottom named in this map is left out of the comparison. Without i2 and its two images, m
    // and i1 both give 3 and the call succeeds.
    const std::unordered_map<std::string, std::string> exempt{{"i2", "1"}};
    EXPECT_EQ(node.get_bottom_batch(&exempt), 3);
    // The first bottom sets the count that later ones are held to. With i2 in front that count is
    // 2 and i1 fails with 3, so a mismatch is caught in both directions.
    CInsertedNodeDef fewer_first("f", NodeTypeCustom, {"i2", "i1"}, {});
    nntest::TestNode reversed(&fewer_first, nullptr, &m_ctx, m_ws.get());
    m_ws->set_buffer_image("i1", "f", {m_images[0], m_images[1], m_images[2]});
    m_ws->set_buffer_image("i2", "f", {m_images[0], m_images[1]});
    EXPECT_EQ(reversed.get_bottom_batch(), -1) << "a later bottom with more images";
    EXPECT_TRUE(m_log.has("verify the ndim failed(preN:2, current bottom(i1):3!!!"));
    // Without bottoms there is nothing to take a count from, and the result is -1 rather than 0.
    CInsertedNodeDef lone("l", NodeTypeCustom, {}, {});
    nntest::TestNode none(&lone, nullptr, &m_ctx, m_ws.get());
    EXPECT_EQ(none.get_bottom_batch(), -1);
}

// The dumps of a node's blobs: its tops' matrices (a secondary one written last, under the same
// name), its bottoms' images one file each, the suffixed buffers when the selector says so, and
// nothing with a negative selector.
TEST_F(Nn_Workspace, nodeBlobDumps) {
    const std::string dir = this->dir("ws");
    CInsertedNodeDef def("n", NodeTypeCustom, {"in"}, {"t"});
    nntest::TestNode node(&def, nullptr, &m_ctx, m_ws.get());
    for (const char* b : {"in", "in_s", "t", "t_s"}) m_ws->init_buffer(b);
    // Matrix 0 is filled with 1.0 and matrix 1 with 2.0 in all 8 elements, so the first number of
    // a dumped text file tells which of the two was written.
    for (int k = 0; k < 2; ++k) {
        ZVOP_Matrix_Write(m_mats[k]);
        float* p = static_cast<float*>(ZVOP_Matrix_Ptr2(m_mats[k], nullptr));
        for (int e = 0; e < 8; ++e) p[e] = static_cast<float>(k + 1);
    }
    m_ws->set_buffer_matrix("t", "n", m_mats[0]);
    m_ws->set_buffer_secondary_matrix("t", "n", m_mats[1]);
    m_ws->set_buffer_matrix("t_s", "n", m_mats[0]);
    m_ws->set_buffer_image("in", "n", {m_images[0], m_images[1]});
    m_ws->set_buffer_image("in_s", "n", {m_images[0]});
    auto text = [&](const std::string& file) {
        const std::vector<uint8_t> b = nntest::readFile(dir + "/" + file);
        return std::string(b.begin(), b.end());
    };
    m_ws->dump_top(&node, dir, 5, 0, "_s", "p");
    EXPECT_EQ(text("p.Output_5.t.1_1_4_2.32F.txt").substr(0, 9), "2.000000 ")
        << "the secondary matrix is written last";
    // The image's place in the list goes into the index from bit 4 up: image 0 keeps 5, and image
    // 1 gets 5 + 16 = 21.
    m_ws->dump_bottom(&node, dir, 5, 0, "_s", "p");
    EXPECT_FALSE(text("p.Input_5.in.0.1_1_2_4.8U.txt").empty());
    EXPECT_FALSE(text("p.Input_21.in.0.1_1_2_4.8U.txt").empty()) << "image 1 at index 5 | 1 << 4";
    // Selector 1 makes the dump take the buffer whose name has the suffix added, t_s instead of t.
    // It holds matrix 0 and no secondary one, so the file starts with 1.0.
    node.m_dump_name_mode = 1;
    m_ws->dump_top(&node, dir, 6, 0, "_s", "p");
    EXPECT_EQ(text("p.Output_6.t_s.1_1_4_2.32F.txt").substr(0, 9), "1.000000 ");
    // Tops and bottoms have a selector each, so both are made negative before both dumps are
    // called. Index 7 was not used before, so a file name containing "_7." could only come from
    // these two calls.
    node.m_dump_name_mode = -1;
    node.m_bottom_dump_name_mode = -1;
    m_ws->dump_top(&node, dir, 7, 0, "_s", "p");
    m_ws->dump_bottom(&node, dir, 7, 0, "_s", "p");
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("_7."), std::string::npos)
            << "nothing is written with a negative selector: " << e.path();
}

// A bottom the batch cannot be read from fails the count, and the log says which step failed.
TEST_F(Nn_Workspace, bottomBatchFailures) {
    // Registration refuses a handle that is not live, so the image is registered while it exists
    // and destroyed afterwards. The record then holds a stale handle, which only the check made
    // while counting can notice.
    zvop_image_t dead = nullptr;
    ASSERT_EQ(0, ZVOP_Image_Create(&dead, 4, 2, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0));
    m_ws->init_buffer("empty");
    m_ws->init_buffer("stale");
    ASSERT_EQ(0, m_ws->set_buffer_image("stale", "n", {m_images[0], dead}));
    ZVOP_Image_Destroy(dead);
    // The absent text separates two failures that otherwise end in the same line: for a missing
    // record the null check must be logged, for a record without entries it must not be.
    struct Case {
        const char* bottom;
        std::vector<const char*> lines;  // in this order
        const char* absent;
    } cases[] = {
        {"missing",
         {"Buffer for missing does not exist.", "(NULL != (buf))", "((s32Ret) == (0))"},
         nullptr},
        {"empty",
         {"m_images is empty, please call set_image first", "((s32Ret) == (0))"},
         "(NULL != (buf))"},
        {"stale", {"ZVOP_Image_Is_Valid(syncImages[j])"}, nullptr},
    };
    for (const Case& c : cases) {
        CInsertedNodeDef def("n", NodeTypeCustom, {c.bottom}, {});
        nntest::TestNode node(&def, nullptr, &m_ctx, m_ws.get());
        m_log.clear();
        EXPECT_EQ(node.get_bottom_batch(), -1) << c.bottom;
        const std::string text = m_log.text();
        // Each search starts just behind the previous match, so the lines must appear in the
        // listed order and not merely somewhere in the log.
        size_t from = 0;
        for (const char* line : c.lines) {
            const size_t at = text.find(line, from);
            ASSERT_NE(at, std::string::npos) << c.bottom << ": " << line << "\n" << text;
            from = at + 1;
        }
        if (c.absent) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << c.bottom << "\n" << text;
        }
    }
}

// Every operation on a blob without a record fails and says so twice: the lookup's own line
// first, then the operation's.
TEST_F(Nn_Workspace, missingBlobsAndDeadHandlesAreRefused) {
    zvop_matrix_t m = nullptr;
    std::vector<zvop_image_t> list;
    CWorkspace* ws = m_ws.get();
    zvop_matrix_t mat = m_mats[0];
    zvop_image_t image = m_images[0];
    // The name is more than a label for failures: it is also searched for in the log as "in
    // <name>]", so it must be spelled exactly like the method called.
    struct Case {
        const char* what;
        std::function<int32_t()> call;
    } cases[] = {
        {"set_buffer_matrix", [&] { return ws->set_buffer_matrix("gone", "n", mat); }},
        {"set_buffer_image", [&] { return ws->set_buffer_image("gone", "n", {image}); }},
        {"set_buffer_secondary_matrix",
         [&] { return ws->set_buffer_secondary_matrix("gone", "n", mat); }},
        {"get_buffer_matrix", [&] { return ws->get_buffer_matrix("gone", "n", &m); }},
        {"get_buffer_secondary_matrix",
         [&] { return ws->get_buffer_secondary_matrix("gone", "n", &m); }},
        {"get_buffer_image", [&] { return ws->get_buffer_image("gone", "n", &list); }},
    };
    for (const Case& c : cases) {
        // Cleared for each operation, because all six log the same lookup line and an earlier
        // one's output would satisfy the search.
        m_log.clear();
        EXPECT_EQ(c.call(), -1) << c.what;
        const std::string text = m_log.text();
        const size_t lookup = text.find("Buffer for gone does not exist.");
        const size_t own = text.find("(NULL != (buf))");
        ASSERT_NE(lookup, std::string::npos) << c.what << "\n" << text;
        ASSERT_NE(own, std::string::npos) << c.what << "\n" << text;
        EXPECT_LT(lookup, own) << c.what;
        EXPECT_NE(text.find(std::string("in ") + c.what + "]"), std::string::npos) << c.what << "\n"
                                                                                   << text;
    }
    m_ws->init_buffer("gone");
    BufferInfo info;
    ASSERT_EQ(0, m_ws->get_buffer_info("gone", &info));
    EXPECT_TRUE(info.node_names.empty()) << "the failed registrations left nothing behind";

    // Handles that are not live matrices or images are refused too, and register nothing.
    ASSERT_EQ(0, m_ws->set_buffer_matrix("gone", "n", mat));
    // Node n is registered by now, so it is the null matrix that gets refused here. The lookup
    // that follows shows that nothing was stored for n.
    EXPECT_EQ(-1, m_ws->set_buffer_secondary_matrix("gone", "n", nullptr));
    EXPECT_EQ(-1, m_ws->get_buffer_secondary_matrix("gone", "n", &m));
    // One null handle rejects the whole list, although its first image is live, and node m gets no
    // entry.
    EXPECT_EQ(-1, m_ws->set_buffer_image("gone", "m", {image, nullptr}));
    ASSERT_EQ(0, m_ws->get_buffer_info("gone", &info));
    EXPECT_EQ(info.node_names, std::vector<std::string>{"n"});

    // Handles that were live once and are destroyed now, and an empty list behind a pointer.
    int32_t sizes[2] = {4, 2};
    // These handles are not null but no longer live, so a plain null check would let them through.
    // Both are created successfully first, to be sure they once named real objects.
    zvop_matrix_t deadMatrix = nullptr;
    zvop_image_t deadImage = nullptr;
    ASSERT_EQ(0, ZVOP_Matrix_Create2(&deadMatrix, 2, sizes, nullptr, 5, nullptr, nullptr, 0));
    ASSERT_EQ(0, ZVOP_Image_Create(&deadImage, 4, 2, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0));
    ZVOP_Matrix_Destroy(deadMatrix);
    ZVOP_Image_Destroy(deadImage);
    EXPECT_EQ(-1, m_ws->set_buffer_matrix("gone", "d", deadMatrix));
    EXPECT_EQ(-1, m_ws->set_buffer_image("gone", "d", {deadImage}));
    // The image itself is live here, so the count of 0 is the only reason for the refusal.
    EXPECT_EQ(-1, m_ws->set_buffer_image("gone", "d", &image, 0));
    ASSERT_EQ(0, m_ws->get_buffer_info("gone", &info));
    EXPECT_EQ(info.node_names, std::vector<std::string>{"n"});
}

// Secondary matrices sit at their node's position whatever the order they come in; a lookup at
// a position whose list holds nothing there takes the first entry registered.
TEST_F(Nn_Workspace, positionsOfSecondaryMatricesAndShortLists) {
    // n1 takes position 0 and n2 position 1. The secondary matrices then arrive in the opposite
    // order; if they were simply appended, n2 would read matrix 2 from position 1 instead of its
    // own matrix 1.
    m_ws->init_buffer("t");
    ASSERT_EQ(0, m_ws->set_buffer_matrix("t", "n1", m_mats[0]));
    ASSERT_EQ(0, m_ws->set_buffer_matrix("t", "n2", m_mats[0]));
    ASSERT_EQ(0, m_ws->set_buffer_secondary_matrix("t", "n2", m_mats[1]));
    ASSERT_EQ(0, m_ws->set_buffer_secondary_matrix("t", "n1", m_mats[2]));
    zvop_matrix_t got = nullptr;
    ASSERT_EQ(0, m_ws->get_buffer_secondary_matrix("t", "n2", &got));
    EXPECT_EQ(got, m_mats[1]);
    ASSERT_EQ(0, m_ws->get_buffer_secondary_matrix("t", "n1", &got));
    EXPECT_EQ(got, m_mats[2]);

    // A consumer's images at position 0, the producer's matrix at position 1.
    m_ws->init_buffer("x");
    ASSERT_EQ(0, m_ws->set_buffer_image("x", "pre", {m_images[0]}));
    ASSERT_EQ(0, m_ws->set_buffer_matrix("x", "conv", m_mats[1]));
    // "pre" is at position 0, where only images were registered, so its matrix lookup falls back
    // to the one matrix present, that of conv. The image lookup for conv below works the other way
    // round and returns the list of pre.
    ASSERT_EQ(0, m_ws->get_buffer_matrix("x", "pre", &got));
    EXPECT_EQ(got, m_mats[1]);
    std::vector<zvop_image_t> list;
    ASSERT_EQ(0, m_ws->get_buffer_image("x", "conv", &list));
    EXPECT_EQ(list, std::vector<zvop_image_t>{m_images[0]});
}

// Each node's entry is its own: a second node's image list is replaced at its position, the
// batch of a node's inputs is read from its own matrix, and a bottom that holds matrices is
// dumped from the node's matrix.
TEST_F(Nn_Workspace, eachNodeReadsAndReplacesItsOwnEntry) {
    // Node b sits at position 1, so replacing its list must leave the two images of a at position
    // 0 untouched.
    m_ws->init_buffer("data");
    ASSERT_EQ(0, m_ws->set_buffer_image("data", "a", {m_images[0], m_images[1]}));
    ASSERT_EQ(0, m_ws->set_buffer_image("data", "b", {m_images[2]}));
    ASSERT_EQ(0, m_ws->set_buffer_image("data", "b", {m_images[1]}));
    std::vector<zvop_image_t> list;
    ASSERT_EQ(0, m_ws->get_buffer_image("data", "a", &list));
    EXPECT_EQ(list, (std::vector<zvop_image_t>{m_images[0], m_images[1]}));
    ASSERT_EQ(0, m_ws->get_buffer_image("data", "b", &list));
    EXPECT_EQ(list, std::vector<zvop_image_t>{m_images[1]});

    m_ws->init_buffer("m");
    // The two ranges differ so that the batch shows whose matrix was read: node y must report its
    // own 2, while falling back to the first entry would give 3.
    ZVOP_Matrix_SetActiveRange(m_mats[0], 0, 0, 3);
    ZVOP_Matrix_SetActiveRange(m_mats[1], 0, 0, 2);
    ASSERT_EQ(0, m_ws->set_buffer_matrix("m", "x", m_mats[0]));
    ASSERT_EQ(0, m_ws->set_buffer_matrix("m", "y", m_mats[1]));
    CInsertedNodeDef def("y", NodeTypeCustom, {"m"}, {});
    nntest::TestNode node(&def, nullptr, &m_ctx, m_ws.get());
    EXPECT_EQ(node.get_bottom_batch(), 2);

    const std::string dir = this->dir("ws_bottom");
    // The file name carries the 4 rows the matrix was created with, not the active range of 2 set
    // above.
    m_ws->dump_bottom(&node, dir, 3, 0, "_s", "p");
    EXPECT_TRUE(std::filesystem::exists(dir + "/p.Input_3.m.1_1_4_2.32F.txt"))
        << "the bottom's matrix is written";
}
