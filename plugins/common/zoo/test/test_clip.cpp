// The WordPiece tokenizer and the CLIP encoders.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "plugins/common/zoo/Clip.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

// A vocabulary file of the given pieces, one a line, in its own directory.
class Vocab {
public:
    Vocab(const std::vector<std::string>& pieces, const char* eol = "\n") {
        dir = std::filesystem::path(::testing::TempDir()) /
              ("vocab_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        std::filesystem::create_directories(dir);
        std::ofstream f(dir / "vocab.txt", std::ios::binary);
        for (const std::string& p : pieces) f << p << eol;
    }
    ~Vocab() { std::filesystem::remove_all(dir); }
    std::string file() const { return (dir / "vocab.txt").string(); }
    std::filesystem::path dir;
    static int n;
};
int Vocab::n = 0;

// Ids 0..: [PAD] [UNK] [CLS] un ##aff ##able hello , world ! a - b cafe 中 文 Café ` ~ $ का ... and
// [SEP] at 102.
std::vector<std::string> basePieces() {
    std::vector<std::string> v = {
        "[PAD]", "[UNK]", "[CLS]", "un", "##aff", "##able", "hello",        ",",
        "world", "!",     "a",     "-",  "b",     "cafe",   "\xe4\xb8\xad", "\xe6\x96\x87",
        "Café",  "`",     "~",     "$"};
    v.push_back("\xe0\xa4\x95\xe0\xa4\xbe");  // a consonant with a spacing vowel sign
    while (v.size() < 102) v.push_back("filler" + std::to_string(v.size()));
    v.push_back("[SEP]");
    return v;
}

std::vector<int> ids(const wp::FullTokenizer& t, const char* text) {
    float out[MAX_TOKEN_NUM];
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, string_to_tokens(t, text, out));
    testing::internal::GetCapturedStderr();
    std::vector<int> v;
    for (float x : out) v.push_back(static_cast<int>(x));
    while (!v.empty() && v.back() == 0) v.pop_back();
    return v;
}

TEST(Zoo_Tokenizer, publishedExampleAndTheSequence) {
    Vocab v(basePieces());
    wp::FullTokenizer t(v.file(), true);
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 102}), ids(t, "unaffable"));
    EXPECT_EQ((std::vector<int>{2, 6, 7, 8, 9, 102}), ids(t, "Hello, World!"));
    EXPECT_EQ((std::vector<int>{2, 102}), ids(t, ""));
    EXPECT_EQ((std::vector<int>{2, 102}), ids(t, " \t\r\n\x01\x7f"));
    EXPECT_EQ((std::vector<int>{2, 10, 11, 12, 102}), ids(t, "a-b"));
    // ASCII symbols that Unicode does not call punctuation still stand alone.
    EXPECT_EQ((std::vector<int>{2, 10, 17, 12, 18, 10, 19, 12, 102}), ids(t, "a`b~a$b"));
    EXPECT_EQ((std::vector<int>{2, 14, 15, 102}),
              ids(t, "\xe4\xb8\xad\xe6\x96\x87"));                     // two CJK words
    EXPECT_EQ((std::vector<int>{2, 13, 102}), ids(t, "Caf\xc3\xa9"));  // lower case, accent gone
    // The last ideograph of the main CJK block stands alone too.
    EXPECT_EQ((std::vector<int>{2, 1, 1, 1, 102}), ids(t, "x\xe9\xbf\xbfy"));
    // Only nonspacing marks go: a spacing vowel sign stays in its word.
    EXPECT_EQ((std::vector<int>{2, 20, 102}), ids(t, "\xe0\xa4\x95\xe0\xa4\xbe"));
    // Ids after [SEP] are zero: the padding never reaches the output.
    float out[MAX_TOKEN_NUM];
    string_to_tokens(t, "hello", out);
    EXPECT_FLOAT_EQ(102.0f, out[2]);
    for (int i = 3; i < MAX_TOKEN_NUM; ++i) ASSERT_FLOAT_EQ(0.0f, out[i]) << i;
    // Also when "[PAD]" has an id of its own: the output stops at the first 102.
    std::vector<std::string> padded = basePieces();
    padded[0] = "zero";
    padded[50] = "[PAD]";
    Vocab pv(padded);
    wp::FullTokenizer pt(pv.file(), true);
    testing::internal::CaptureStderr();
    string_to_tokens(pt, "hello", out);
    testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(102.0f, out[2]);
    for (int i = 3; i < MAX_TOKEN_NUM; ++i) ASSERT_FLOAT_EQ(0.0f, out[i]) << i;
    // Without lower-casing the accent stays.
    wp::FullTokenizer keep(v.file(), false);
    EXPECT_EQ((std::vector<int>{2, 16, 102}), ids(keep, "Caf\xc3\xa9"));
}

TEST(Zoo_Tokenizer, wordLimitsUnknownsAndFiles) {
    std::vector<std::string> pieces = basePieces();
    pieces.push_back("x");
    pieces.push_back("##x");
    pieces.push_back("");  // an empty line is the empty piece, never a match of no bytes
    Vocab v(pieces);
    wp::FullTokenizer t(v.file(), true);
    const int x = 103, xx = 104;
    const std::string w200(200, 'x'), w201(201, 'x');
    std::vector<int> want200 = {2, x};
    want200.insert(want200.end(), 199, xx);
    want200.push_back(102);
    EXPECT_EQ(want200, ids(t, w200.c_str()));
    EXPECT_EQ((std::vector<int>{2, 1, 102}), ids(t, w201.c_str()));
    EXPECT_EQ((std::vector<int>{2, 1, 102}), ids(t, "unaffz"));  // a matched prefix gives one [UNK]
    // The first character of each CJK block is a word of its own.
    for (const char* cjk : {"\xe4\xb8\x80", "\xe3\x90\x80", "\xf0\xa0\x80\x80", "\xf0\xaa\x9c\x80",
                            "\xef\xa4\x80", "\xf0\xaf\xa0\x80"})
        EXPECT_EQ((std::vector<int>{2, 10, 1, 10, 102}),
                  ids(t, (std::string("a") + cjk + "a").c_str()))
            << cjk;
    // Invalid UTF-8 bytes are skipped, always with the same ids.
    EXPECT_EQ((std::vector<int>{2, 6, 102}), ids(t, "hel\xfflo"));
    EXPECT_EQ(ids(t, "hel\xfflo"), ids(t, "hel\xfflo"));
    // CRLF files read as LF files; a later line wins.
    Vocab crlf(pieces, "\r\n");
    wp::FullTokenizer t2(crlf.file(), true);
    EXPECT_EQ(ids(t, "unaffable hello"), ids(t2, "unaffable hello"));
    std::vector<std::string> twice = basePieces();
    twice[9] = "hello";  // "hello" on lines 6 and 9
    Vocab dup(twice);
    wp::FullTokenizer t3(dup.file(), true);
    EXPECT_EQ(9, t3.vocab.at("hello"));
    EXPECT_THROW(wp::FullTokenizer("/nonexistent/vocab.txt", true), std::invalid_argument);
}

// What separates words besides the plain space: tab, a no-break space (a space separator) and
// punctuation outside ASCII; a replacement character is dropped like a control character.
TEST(Zoo_Tokenizer, separatorsAndDroppedCharacters) {
    Vocab v(basePieces());
    wp::FullTokenizer t(v.file(), true);
    const struct {
        const char* text;
        std::vector<int> ids;
    } cases[] = {
        {"hello\tworld", {2, 6, 8, 102}},
        {"hello\xc2\xa0world", {2, 6, 8, 102}},
        {"a\xe2\x80\x94"
         "b",
         {2, 10, 1, 12, 102}},  // an em dash is a word of its own
        {"a\xef\xbc\x8c"
         "b",
         {2, 10, 1, 12, 102}},  // so is a fullwidth comma
        {"hel\xef\xbf\xbdlo", {2, 6, 102}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ids, ids(t, c.text)) << c.text;
}

// The limits of a split: the words stop at the limit, the last one cut after its first
// character; the pieces stop taking words once they reach the limit, the first word always whole.
TEST(Zoo_Tokenizer, splitLimitsCountWordsThenPieces) {
    Vocab v(basePieces());
    wp::FullTokenizer t(v.file(), true);
    std::vector<std::string> pieces;
    t.split("hello world again", pieces, 2);
    EXPECT_EQ((std::vector<std::string>{"hello", "[UNK]"}), pieces) << "the second word is 'w'";
    pieces.clear();
    t.split("unaffable unaffable", pieces, 3);
    EXPECT_EQ((std::vector<std::string>{"un", "##aff", "##able"}), pieces);
    pieces.clear();
    t.split("unaffable hello", pieces, 2);
    EXPECT_EQ((std::vector<std::string>{"un", "##aff", "##able"}), pieces) << "past the limit";
}

// A piece the vocabulary lacks is looked up as 0 with its line on the error stream; without a
// 102 the padding ids fill the whole sequence, and a sequence longer than 512 entries is cut at
// the caller's array.
TEST(Zoo_Tokenizer, missingPiecesPaddingAndTheEndOfTheArray) {
    std::vector<std::string> pieces = basePieces();
    pieces[1] = "unknown";  // no "[UNK]"
    pieces[0] = "zero";
    pieces[50] = "[PAD]";
    pieces[102] = "[SEP]x";
    pieces[30] = "[SEP]";  // [SEP] is 30: no id ends the output early
    Vocab v(pieces);
    wp::FullTokenizer t(v.file(), true);
    float out[MAX_TOKEN_NUM + 1];
    out[MAX_TOKEN_NUM] = -7.0f;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, string_to_tokens(t, "hello qq", out));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("vocab missing key: [UNK]\n")) << err;
    EXPECT_FLOAT_EQ(6.0f, out[1]);
    EXPECT_FLOAT_EQ(0.0f, out[2]) << "the missing [UNK]";
    EXPECT_FLOAT_EQ(30.0f, out[3]);
    for (int i = 4; i < MAX_TOKEN_NUM; ++i) ASSERT_FLOAT_EQ(50.0f, out[i]) << i;
    EXPECT_FLOAT_EQ(-7.0f, out[MAX_TOKEN_NUM]);
    // Six hundred words: the pieces fill the sequence and nothing is written past it.
    std::string many;
    for (int i = 0; i < 600; ++i) many += "hello ";
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, string_to_tokens(t, many.c_str(), out));
    testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(6.0f, out[MAX_TOKEN_NUM - 1]);
    EXPECT_FLOAT_EQ(-7.0f, out[MAX_TOKEN_NUM]);
}

class Zoo_Clip : public ZooTest {
protected:
    void SetUp() override {
        ZooTest::SetUp();
        param.plat_config.platform_type = 75;
        param.plat_config.device[1] = 2;
        param.batch_size = 2;
    }
    void TearDown() override {
        release();
        ZooTest::TearDown();
    }
    void release() {
        testing::internal::CaptureStdout();
        balg_ox_models_destroy(&models);
        testing::internal::GetCapturedStdout();
        models.num = 0;
    }
    // Creates the package `name` (linked into dir) with the test key.
    int32_t create(const std::string& name, const std::filesystem::path& dir) {
        std::snprintf(param.p_model_path, sizeof param.p_model_path, "%s", dir.c_str());
        const std::string file = (dir / (name + "_3516dv500_npu.nnx")).string();
        if (!std::filesystem::exists(file)) std::filesystem::create_symlink(modelPath(name), file);
        testing::internal::CaptureStdout();
        models.num = 1;
        const int32_t r =
            balg_ox_model_create(&model, file.c_str(), nntest::modelKey().c_str(), &param);
        testing::internal::GetCapturedStdout();
        return r;
    }
    balg_ox_param_t param{};
    balg_ox_models_t models;
    balg_ox_model_t& model = models.p_model[0];
};

TEST_F(Zoo_Clip, twoTextsLandInTheirOwnSlots) {
    Vocab v(basePieces());
    ASSERT_EQ(0, create("clip_text", v.dir));
    float emb0[4] = {}, emb1[4] = {};
    zvivs_alg_oc_feature_t f0{}, f1{};
    f0.data = emb0;
    f1.data = emb1;
    f0.capacity = f1.capacity = sizeof emb0;
    f1.feature_type = f1.feature_norm = 7;  // what the record held before
    const char* t0 = "unaffable";
    const char* t1 = "hello, world";
    model.input[0].extinput = const_cast<char*>(t0);
    model.input[1].extinput = const_cast<char*>(t1);
    model.output[0].result = &f0;
    model.output[1].result = &f1;
    ASSERT_EQ(0, balg_ox_model_forward(model.alg, model.input, model.output, 2));
    EXPECT_EQ((std::vector<float>{2, 3, 4, 5}), std::vector<float>(emb0, emb0 + 4));
    EXPECT_EQ((std::vector<float>{2, 6, 7, 8}), std::vector<float>(emb1, emb1 + 4));
    EXPECT_EQ(128, f1.tag);
    EXPECT_EQ(4, f1.channels);
    EXPECT_EQ(0, f1.feature_type);
    EXPECT_EQ(0, f1.feature_norm);
    zvivs_balg_oc_output_vx_mem_t mem{};
    EXPECT_EQ(0, model.alg->Control(ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, &mem));
    EXPECT_EQ(1, mem.mem.feat_num);
    EXPECT_EQ(32, mem.mem.feat_bytes[0]) << "4 bytes for each value of the 2 x 4 blob";
    EXPECT_EQ(0, model.alg->Control(4242, nullptr));
    // More texts than the batch are refused before any is written.
    balg_ox_nnx_input_t three[3] = {};
    for (auto& in : three) in.extinput = const_cast<char*>(t0);
    EXPECT_EQ(-15, model.alg->PreProcess(three, 3));
    // A null text fails before the engine runs.
    model.input[1].extinput = nullptr;
    EXPECT_EQ(-15, balg_ox_model_forward(model.alg, model.input, model.output, 2));
    // Destroy is the encoder's own step (its module) and ends the tokenizer.
    m_log.clear();
    testing::internal::CaptureStdout();
    balg_ox_models_destroy(&models);
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("FullTokenizer delete"));
    models.num = 0;
    EXPECT_TRUE(m_log.has("[balg_clip Warning]")) << m_log.text();
    EXPECT_TRUE(m_log.has("[Destroy]")) << m_log.text();
}

TEST_F(Zoo_Clip, missingVocabularyAndTheImageEncoder) {
    const auto dir =
        std::filesystem::path(::testing::TempDir()) / ("clip_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    EXPECT_EQ(-1, create("clip_text", dir));
    EXPECT_TRUE(m_log.has("vocab.txt not exists"));
    release();
    Vocab v(basePieces());
    EXPECT_EQ(-15, create("clip_text_u8", v.dir)) << "a text input that does not hold float ids";
    EXPECT_TRUE(m_log.has("input type must be ZVOP_MATRIX_32F"));
    release();
    ASSERT_EQ(0, create("clip_image", dir));
    auto pic = nv12(64, 64, {Box{8, 8, 24, 24}});
    float emb[2][4] = {};
    zvivs_alg_oc_feature_t f[2]{};
    for (int j = 0; j < 2; ++j) {
        base_conver_picv1tov2(&pic->pic, model.input[j].pic_v2, 1);
        model.input[j].roi_rect[0] = {
            {static_cast<int16_t>(j ? 40 : 10), static_cast<int16_t>(j ? 40 : 10)},
            {static_cast<int16_t>(j ? 60 : 30), static_cast<int16_t>(j ? 60 : 30)}};
        model.input[j].roi_nr = 1;
        f[j].data = emb[j];
        model.output[j].result = &f[j];
    }
    ASSERT_EQ(0, balg_ox_model_forward(model.alg, model.input, model.output, 2));
    // Record j holds element j: the bright region's mean is positive, the grey one's negative.
    // The map of 2 x 1 x 2 comes without the engine's row padding: [m, 2m, -m, 1].
    for (int j = 0; j < 2; ++j) {
        EXPECT_FLOAT_EQ(2.0f * emb[j][0], emb[j][1]) << j;
        EXPECT_FLOAT_EQ(-emb[j][0], emb[j][2]) << j;
        EXPECT_FLOAT_EQ(1.0f, emb[j][3]) << j;
        EXPECT_EQ(2, f[j].channels);
        EXPECT_EQ(1, f[j].height);
        EXPECT_EQ(2, f[j].width);
    }
    EXPECT_GT(emb[0][0], 1.0f);
    EXPECT_LT(emb[1][0], 0.0f);
    std::filesystem::remove_all(dir);
}

}  // namespace
