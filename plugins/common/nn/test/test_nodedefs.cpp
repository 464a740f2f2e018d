// The node definitions of every class: required and optional keys, defaults, broadcasts, the
// register-type binding and the graph print.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "plugins/common/nn/Engine.h"
#include "plugins/common/nn/ModelParser.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/test/NnTest.h"

using namespace ZVOP::NNX;

namespace {

// Fixture for the definition tests. def() turns a JSON text into a definition and hands out a raw
// pointer, while m_docs and m_defs own the objects behind it, so several definitions of one test
// can be compared side by side. Such a pointer stays good until the test ends or pops m_defs.
// Failures show in m_error_code, in the messages m_log has caught or, for some of the
// register-type ones, on stdout.
class Nn_NodeDefs : public testing::Test {
protected:
    // The call returns a level that is kept in m_level and handed back in TearDown, so the level
    // chosen for these tests does not carry over into the tests that run after them.
    void SetUp() override { m_level = alg_log_set_level("zvnnx", 4); }
    void TearDown() override { alg_log_set_level("zvnnx", m_level); }

    // The definition CreatNodeDef makes for the node object (kept alive with its document).
    template <class T = INodeDef>
    T* def(const std::string& json, const RegisteredOps& ops = {}) {
        // The document sits on the heap because the definition is made from a pointer to it: when
        // the vector grows it moves the unique_ptr, and the document keeps its address.
        m_docs.emplace_back(new rapidjson::Document);
        m_docs.back()->Parse(json.c_str());
        const rapidjson::Value& node = *m_docs.back();
        // The type is looked up here because CreatNodeDef takes it as a separate argument. A node
        // without a "type", or with one that is not a string, passes an empty text, since
        // rapidjson asserts when GetString is called on another kind of value. HasMember asserts
        // as well unless the value is an object, so the texts given to def() must parse to a JSON
        // object.
        std::string type =
            node.HasMember("type") && node["type"].IsString() ? node["type"].GetString() : "";
        // The result is stored even when it is null, so m_defs.back() belongs to the latest call
        // and a test can end that definition's life with m_defs.pop_back().
        m_defs.emplace_back(CreatNodeDef(&m_parser, type, &node, ops));
        // Null comes back in two cases: CreatNodeDef made nothing, or it made a definition of a
        // class other than T. Tests that go on to read fields therefore check the pointer first
        // where null is a possible outcome.
        return dynamic_cast<T*>(m_defs.back().get());
    }
    // Gives the common part from dump_params followed by the class's own print_params, as one
    // text. GoogleTest allows one stdout capture at a time, so this must not be called while a
    // test has its own capture open; tests that want the class part alone capture print_params
    // themselves.
    std::string printed(const INodeDef* d) {
        testing::internal::CaptureStdout();
        dump_params(d);
        d->print_params();
        return testing::internal::GetCapturedStdout();
    }

    LogCapture m_log;
    ZVModelParser m_parser;
    std::vector<std::unique_ptr<rapidjson::Document>> m_docs;
    // Declared after m_docs and m_log on purpose: members are destroyed in reverse order, so the
    // definitions go while their documents, the parser and the log capture still exist. Moving
    // this line up would leave definitions holding pointers into destroyed documents.
    std::vector<std::unique_ptr<INodeDef>> m_defs;
    int32_t m_level = 0;
};

// A printf format: the %s stands right after the last "param" value, so text put there has to
// start with a comma, and any other percent sign would have to be doubled. Tests edit the result
// by searching for exact pieces such as "640" or "[114]". If the spacing or values here change,
// find returns npos and std::string::replace throws.
const char kPreproc[] = R"({"name": "pre", "type": "Preproc", "bottom": ["data"], "top": ["out"],
    "param": {"resize_mode": "bilinear", "fixed_scale": 1, "fill_color": [114],
              "csc_mode": "bt601", "color_space": "rgbp", "resize_width": 640,
              "resize_height": 384%s}})";

// Builds a Preproc node with further "param" keys. Passing , "mean": [104] makes the object end in
// "resize_height": 384, "mean": [104]; the default adds nothing and leaves the required keys
// alone.
std::string preproc(const char* extra = "") {
    // snprintf cuts the text at 1023 characters, which would leave broken JSON, so a much longer
    // extra text needs a larger buffer.
    char buf[1024];
    std::snprintf(buf, sizeof buf, kPreproc, extra);
    return buf;
}

}  // namespace

// Separates the two ways a definition can fail. A node whose type is served but whose keys are bad
// yields an object with m_error_code -1, while a type that CreatNodeDef does not serve yields a
// null pointer.
TEST_F(Nn_NodeDefs, baseKeys) {
    INodeDef* d = def(R"({"name": "c", "type": "Constants"})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_error_code, 0);
    EXPECT_TRUE(d->m_bottom.empty());
    EXPECT_EQ(d->m_type, static_cast<uint32_t>(NodeTypeConstants));
    // The whole text is compared, so this also shows that a Constants node gets no blob lines and
    // that its class prints nothing of its own.
    EXPECT_EQ(printed(d), "****************c**************\nm_type\t\t:Constants\n");
    d = def(R"({"type": "Custom", "param": {"custom_type": "x"}})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_error_code, -1);
    // The log quotes the failed condition as source text, so renaming a variable or reordering
    // arguments in that condition changes the message and breaks checks like this one.
    EXPECT_TRUE(m_log.has("m_utilsFunc.get_value(CfgValue, \"name\", m_name) == ZVOP_NNX_SOK"));
    // Type names are matched with their case: "Preproc" makes a definition, "preproc" does not.
    EXPECT_EQ(def(R"({"name": "p", "type": "preproc"})"), nullptr);
    EXPECT_TRUE(m_log.has("this nodetype preproc is no support now"));
    // A known type is not enough: DataConvert has a type number and a printed name, yet no
    // definition is made from a node object of that type.
    EXPECT_EQ(def(R"({"name": "d", "type": "DataConvert"})"), nullptr);
}

// Goes through the steps that prepare the input image, mainly to fix the difference between
// required and optional keys. A bad required key stops the reading with -1, while a bad optional
// one is passed over and keeps its default.
TEST_F(Nn_NodeDefs, preprocessingSteps) {
    CPreprocNodeDef* p = def<CPreprocNodeDef>(preproc());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->m_error_code, 0);
    // A fill colour of one value sets the first channel and leaves the others at zero, so [114] is
    // stored as 114, 0, 0 and is not spread over the three channels.
    EXPECT_EQ(p->m_aFillColorRGB[0], 114);
    EXPECT_EQ(p->m_aFillColorRGB[1], 0);
    // Without "mean" and "norm" the lists still count three values, zeros for the mean and ones
    // for the norm, which is the identity for a step that subtracts and scales.
    EXPECT_EQ(p->m_iMeanSize, 3);
    EXPECT_FLOAT_EQ(p->m_pfNormalValue[2], 1.0f);
    const std::string text = printed(p);
    EXPECT_NE(text.find("mean value\t:0.00,0.00,0.00,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("norm value\t:1.000000,1.000000,1.000000,\n"), std::string::npos);
    EXPECT_EQ(p->m_is_cvt_first, 0);
    EXPECT_TRUE(p->m_preproc_top_data_type.empty());
    // The output type is read from the node object itself, not from "param".
    std::string typed = preproc(R"(, "is_cvt_first": 1, "top_data_type": ["int8"])");
    // Adds a second "top_data_type" beside "top", at the level of the node object. The one inside
    // "param" says int8 and the one added here says fp16, so the value found afterwards tells
    // which place was read.
    typed.replace(typed.find("\"top\": [\"out\"],"), std::strlen("\"top\": [\"out\"],"),
                  "\"top\": [\"out\"], \"top_data_type\": [\"fp16\"],");
    p = def<CPreprocNodeDef>(typed);
    ASSERT_EQ(p->m_error_code, 0);
    EXPECT_EQ(p->m_is_cvt_first, 1);
    EXPECT_EQ(p->m_preproc_top_data_type, std::vector<std::string>{"fp16"});
    p = def<CPreprocNodeDef>(preproc(R"(, "mean": [104])"));
    EXPECT_EQ(p->m_iMeanSize, 1);
    // An empty list is a successful read of zero values, unlike an absent key: the size becomes 0
    // instead of staying at 3, and the print has nothing after the colon.
    p = def<CPreprocNodeDef>(preproc(R"(, "mean": [])"));
    EXPECT_EQ(p->m_iMeanSize, 0);
    EXPECT_NE(printed(p).find("mean value\t:\n"), std::string::npos);
    // Four values do not fit the three places. The failed read must not leave 4 or 0 in the size,
    // because the print follows that size when it walks the list.
    p = def<CPreprocNodeDef>(preproc(R"(, "mean": [1, 2, 3, 4])"));
    EXPECT_EQ(p->m_error_code, 0) << "an optional key that fails keeps its default";
    EXPECT_EQ(p->m_iMeanSize, 3);
    // A failed mean of another kind keeps its size too, and a short mean does not shorten the norm.
    p = def<CPreprocNodeDef>(preproc(R"(, "mean": "104")"));
    EXPECT_EQ(p->m_error_code, 0);
    EXPECT_EQ(p->m_iMeanSize, 3);
    EXPECT_FLOAT_EQ(p->m_pfMean[0], 0.0f);
    // The mean and the norm carry their own sizes, here 1 and 3, so code that walks one list must
    // not use the length of the other.
    p = def<CPreprocNodeDef>(preproc(R"(, "mean": [104], "norm": [0.5, 0.25, 0.125])"));
    EXPECT_EQ(p->m_iMeanSize, 1);
    EXPECT_EQ(p->m_iNormalSize, 3);
    EXPECT_FLOAT_EQ(p->m_pfNormalValue[2], 0.125f);
    p = def<CPreprocNodeDef>(preproc(R"(, "norm": [0.5, 0.5, 0.5, 0.5])"));
    EXPECT_EQ(p->m_error_code, 0);
    EXPECT_EQ(p->m_iNormalSize, 3) << "a norm of four values fails and keeps its default";
    EXPECT_FLOAT_EQ(p->m_pfNormalValue[0], 1.0f);
    std::string no_fill = preproc();
    no_fill.replace(no_fill.find("\"fill_color\": [114],"), std::strlen("\"fill_color\": [114],"),
                    "");
    // The definition is still returned after the failure, and its later fields hold their initial
    // values: an empty colour conversion mode and a width of -1. A caller has to look at
    // m_error_code before using them.
    CPreprocNodeDef* stopped = def<CPreprocNodeDef>(no_fill);
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(stopped->m_error_code, -1);
    EXPECT_TRUE(m_log.has("m_aFillColorRGB, size) == ZVOP_NNX_SOK"));
    EXPECT_EQ(stopped->m_strCscMode, "") << "the keys after a failed one are not read";
    EXPECT_EQ(stopped->m_resize_width, -1);
    std::string float_width = preproc();
    // Swaps the three characters 640 for 640.0, which JSON reads as a floating-point number. The
    // sizes accept integers only, so the definition fails although the value is whole.
    float_width.replace(float_width.find("640"), 3, "640.0");
    EXPECT_EQ(def(float_width)->m_error_code, -1);

    CResizeNodeDef* r = def<CResizeNodeDef>(R"({"name": "r", "type": "Resize", "param": {
        "resize_mode": "area", "fixed_scale": 0, "resize_width": 8, "resize_height": 4}})");
    ASSERT_EQ(r->m_error_code, 0);
    EXPECT_EQ(printed(r).find("fill color"), std::string::npos);
    // Each size of a Resize step is required.
    for (const char* key : {"resize_width", "resize_height"}) {
        m_log.clear();
        std::string text = R"({"name": "r", "type": "Resize", "param": {"resize_mode": "area",
            "fixed_scale": 0, "resize_width": 8, "resize_height": 4}})";
        // Renaming the key leaves valid JSON in which the wanted key is absent. The log check then
        // ties the failure to that key, as the message quotes the path "param/resize_width" or
        // "param/resize_height".
        text.replace(text.find(key), std::strlen(key), "other");
        EXPECT_EQ(def(text)->m_error_code, -1) << key;
        EXPECT_TRUE(m_log.has(std::string("\"param/") + key + "\", m_i")) << m_log.text();
    }
    // The same four values that Preproc passes over are an error here, since the mean is a
    // required key of a Mean node.
    EXPECT_EQ(
        def(R"({"name": "m", "type": "Mean", "param": {"mean": [1, 2, 3, 4]}})")->m_error_code, -1);
    // A required list may be empty: the key is present and of the right kind, so the read succeeds
    // with a size of 0.
    CNormNodeDef* n = def<CNormNodeDef>(R"({"name": "n", "type": "Norm", "param": {"norm": []}})");
    EXPECT_EQ(n->m_error_code, 0);
    EXPECT_EQ(n->m_iNormalSize, 0);
    EXPECT_EQ(def(R"({"name": "c", "type": "Convert", "param": {"csc_mode": "x"}})")->m_error_code,
              -1);
}

// Resize reads its fill colour only when it scales with a fixed ratio; every fill colour holds at
// most three values.
TEST_F(Nn_NodeDefs, fillColourOfTheResizeSteps) {
    // One Resize node per row. The param text is spliced between the resize mode and the two
    // sizes, and fill is compared in the rows expected to succeed. The rows cover a colour that is
    // not asked for, one that is given, one that is absent though needed, and one with too many
    // values.
    struct Case {
        const char* param;
        bool ok;
        int32_t fill[3];
        const char* text;  // printed on success, logged on failure
    } cases[] = {
        {R"("fixed_scale": 0)", true, {0, 0, 0}, "scale mode\t:0\n"},
        {R"("fixed_scale": 1, "fill_color": [1, 2, 3])",
         true,
         {1, 2, 3},
         "scale mode\t:1\nfill color: 1,2,3\n"},
        {R"("fixed_scale": 1)", false, {}, "\"param/fill_color\", m_aFillColorRGB, len) =="},
        {R"("fixed_scale": 1, "fill_color": [1, 2, 3, 4])",
         false,
         {},
         "param/fill_color has too many members(4) which is more given(3)"},
    };
    for (const Case& c : cases) {
        // Cleared for each row, since a message left from an earlier row could satisfy the check
        // of a later one.
        m_log.clear();
        CResizeNodeDef* r = def<CResizeNodeDef>(
            std::string(R"({"name": "r", "type": "Resize", "param": {"resize_mode": "area", )") +
            c.param + R"(, "resize_width": 8, "resize_height": 4}})");
        ASSERT_NE(r, nullptr) << c.param;
        EXPECT_EQ(r->m_error_code, c.ok ? 0 : -1) << c.param;
        if (!c.ok) {
            EXPECT_TRUE(m_log.has(c.text)) << c.param << "\n" << m_log.text();
            // The JSON does give a width of 8, so finding -1 shows that the fill colour is read
            // ahead of the sizes and that its failure ends the reading.
            EXPECT_EQ(r->m_iWidth, -1) << "the keys after the fill colour are not read";
            continue;
        }
        EXPECT_EQ(r->m_strResizeMode, "area");
        EXPECT_EQ(r->m_iWidth, 8);
        EXPECT_EQ(r->m_iHeight, 4);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(r->m_aFillColorRGB[k], c.fill[k]) << c.param;
        const std::string text = printed(r);
        EXPECT_NE(
            text.find(std::string("resize width\t:8\nresize height\t:4\nresize mode\t:area\n") +
                      c.text),
            std::string::npos)
            << text;
    }
    std::string four = preproc();
    four.replace(four.find("[114]"), 5, "[1, 2, 3, 4]");
    EXPECT_EQ(def(four)->m_error_code, -1) << "Preproc's fill colour holds three values too";
    EXPECT_TRUE(m_log.has("param/fill_color has too many members(4) which is more given(3)"));
}

// Builds the inference definition directly, handing it the package's sections and engine versions,
// and checks how it finds its own section by name and how it splits the "key:value" items of its
// lists. The definitions are locals while their documents stay in m_docs, so the documents outlive
// them.
TEST_F(Nn_NodeDefs, inferenceBindsItsCnnSection) {
    // A section descriptor made by hand: the name starts at byte 12 and the size is split into a
    // low word at byte 8 and a high word at byte 48. Zeroing the array first ends the name and
    // clears the remaining bytes of both words.
    uint8_t desc[kCnnDescSize] = {};
    std::strcpy(reinterpret_cast<char*>(desc) + 12, "net");
    desc[8] = 0x10;   // low size word
    desc[48] = 0x01;  // high size word
    std::vector<CnnSection> cnn(1);
    cnn[0].cnn_data = desc;
    cnn[0].cnn_desc = desc;
    EngineVersions versions{{"npu", "1.0.2"}};
    m_docs.emplace_back(new rapidjson::Document);
    // The lists hold repeated keys, an item without a colon and an item with two colons, so one
    // node shows how each of these is split.
    m_docs.back()->Parse(R"({"name": "net", "type": "Inference", "param": {"cnn_engine": "npu",
        "dynamic_shape": [{"max": ["data:4,3,640,640"]}], "batchsize": 9,
        "map_input_name": ["images:data", "images:data2", "other", "in:pre:0"],
        "map_output_name": ["out1:prob", "out1:prob2"], "bottom_no_check": ["a:x", "a:y"],
        "top_mem_type": ["prob:device"],
        "blobname_dim0_diff": ["out1", "out9"]}})");
    CInferenceNodeDef d(m_docs.back().get(), cnn, versions);
    ASSERT_EQ(d.m_error_code, 0);
    EXPECT_EQ(d.m_weight_data, desc);
    // The two words join into one 64-bit size: the high word 1 shifted by 32 bits plus the low
    // word 0x10 gives 0x100000010. Dropping the high word would give a size of 16.
    EXPECT_EQ(d.m_weight_size, 0x100000010ull);
    EXPECT_EQ(d.m_infer_version, "1.0.2");
    EXPECT_EQ(d.m_batch, 4) << "the dynamic shape wins over batchsize";
    // The two name maps gather values: "images:data" and "images:data2" give the key images both
    // names in order. An item without a colon stands for itself, so "other" maps to "other".
    EXPECT_EQ(d.m_map_input_name["images"], (std::vector<std::string>{"data", "data2"}));
    EXPECT_EQ(d.m_map_input_name["other"], (std::vector<std::string>{"other"}));
    EXPECT_EQ(d.m_map_input_name["in"], (std::vector<std::string>{"pre:0"})) << "the first colon";
    EXPECT_EQ(d.m_map_output_name["out1"], (std::vector<std::string>{"prob", "prob2"}));
    // This map keeps one value for a key, so "a:y" replaces "a:x", whereas the name maps above
    // append.
    EXPECT_EQ(d.m_bottom_no_check["a"], "y");
    EXPECT_EQ(d.m_top_mem_type, (std::unordered_map<std::string, std::string>{{"prob", "device"}}))
        << "the memory types hold their own items only";
    const std::string& logged = m_log.text();
    const size_t item = logged.find("item a is already existed");
    ASSERT_NE(item, std::string::npos) << logged;
    // Finds the start of the log line that holds the message, so that the word Warning is looked
    // for in that line and not in an earlier one. With no line break before it, the search starts
    // at the beginning of the log.
    const size_t lineStart = logged.rfind('\n', item);
    EXPECT_NE(logged.substr(lineStart == std::string::npos ? 0 : lineStart, item - lineStart)
                  .find("Warning"),
              std::string::npos)
        << "a repeated key is a warning, not an error: " << logged;
    // Looking on from one character after the first hit shows that the two items with the key a
    // cause one message: the first of them is new, and the second is the repeat.
    EXPECT_EQ(logged.find("item a is already existed", item + 1), std::string::npos) << logged;
    // The listed names go through the output map. "out1" leads to prob and prob2, of which the
    // first is stored, and "out9" has no entry there and is dropped without failing the
    // definition.
    EXPECT_EQ(d.m_blobname_dim0_diff, (std::vector<std::string>{"prob"}));
    EXPECT_EQ(d.m_core_num, 1);
    EXPECT_EQ(d.m_model_priority, 0);

    // Two sections of the same name: the first one in the package's order is the node's.
    uint8_t second[kCnnDescSize] = {};
    std::strcpy(reinterpret_cast<char*>(second) + 12, "net");
    // A size of 0x20 tells the second section apart from the first, whose size is 0x100000010, so
    // the checks below show which one was taken.
    second[8] = 0x20;
    std::vector<CnnSection> twice(2);
    twice[0] = cnn[0];
    twice[1].cnn_data = second;
    twice[1].cnn_desc = second;
    // m_docs.back() is still the node named "net" from above. This check has to stay ahead of the
    // next document pushed onto m_docs.
    CInferenceNodeDef first(m_docs.back().get(), twice, versions);
    ASSERT_EQ(first.m_error_code, 0);
    EXPECT_EQ(first.m_weight_data, desc);
    EXPECT_EQ(first.m_weight_size, 0x100000010ull);

    m_docs.emplace_back(new rapidjson::Document);
    m_docs.back()->Parse(
        R"({"name": "other", "type": "Inference", "param": {"cnn_engine": "npu"}})");
    CInferenceNodeDef missing(m_docs.back().get(), cnn, versions);
    EXPECT_EQ(missing.m_error_code, -1);
    EXPECT_TRUE(m_log.has("can't find node other in json file!"));
    m_docs.emplace_back(new rapidjson::Document);
    m_docs.back()->Parse(R"({"name": "ne", "type": "Inference", "param": {"cnn_engine": "npu"}})");
    // "ne" is the beginning of the section name "net", so a comparison limited to the length of
    // the node's name would wrongly match here.
    CInferenceNodeDef prefix(m_docs.back().get(), cnn, versions);
    EXPECT_EQ(prefix.m_error_code, -1);
    EXPECT_TRUE(m_log.has("can't find node ne in json file!")) << "the whole name must match";
    m_docs.emplace_back(new rapidjson::Document);
    m_docs.back()->Parse(R"({"name": "net", "type": "Inference", "param": {"cnn_engine": "dsp",
        "map_input_name": ["a"], "map_output_name": ["b"]}})");
    // Neither "batchsize" nor "dynamic_shape" is given, so no batch can be found and the
    // definition fails. The engine "dsp" has no entry in versions, which is no failure by itself:
    // the version reads as an empty text and the message names the batch.
    CInferenceNodeDef no_batch(m_docs.back().get(), cnn, versions);
    EXPECT_EQ(no_batch.m_error_code, -1);
    EXPECT_EQ(no_batch.m_infer_version, "") << "an engine without a version reads empty";
    EXPECT_TRUE(m_log.has("\"param/batchsize\", batch) == ZVOP_NNX_SOK"));

    // The memory-type items do not count as output names: only the listed names are looked up.
    m_docs.emplace_back(new rapidjson::Document);
    m_docs.back()->Parse(R"({"name": "net", "type": "Inference", "param": {"cnn_engine": "npu",
        "batchsize": 1, "map_input_name": ["a"], "map_output_name": ["out1:prob"],
        "top_mem_type": ["out1"], "blobname_dim0_diff": ["out9"]}})");
    // An item without a colon is treated differently in the two kinds of list: in the name maps it
    // stands for itself, but in "top_mem_type" it is left out, so "out1" adds no entry here.
    CInferenceNodeDef own_list(m_docs.back().get(), cnn, versions);
    ASSERT_EQ(own_list.m_error_code, 0);
    EXPECT_TRUE(own_list.m_blobname_dim0_diff.empty());
    EXPECT_TRUE(own_list.m_top_mem_type.empty()) << "an item without a value names nothing";
}

// The batch of a dynamic shape is the first dimension of its first "max" text, taken as it stands;
// a text without an input name and dimensions, or with no number there, fails the definition.
TEST_F(Nn_NodeDefs, dynamicShapeGivesTheBatch) {
    uint8_t desc[kCnnDescSize] = {};
    std::strcpy(reinterpret_cast<char*>(desc) + 12, "net");
    std::vector<CnnSection> cnn(1);
    cnn[0].cnn_data = desc;
    cnn[0].cnn_desc = desc;
    // Each row puts one "max" list into the node. A batch of 0 or more is the expected result,
    // which leaves -1 free to mark the rows that must fail. In the first row "data:4,3,640,640"
    // gives 4 and the second text, "x:7", has no influence.
    struct Case {
        const char* max;
        int32_t batch;  // -1: the definition fails
    } cases[] = {{R"(["data:4,3,640,640", "x:7"])", 4},
                 {R"(["data::,2,3"])", 2},
                 {R"(["data:0,3"])", 0},
                 {R"(["data"])", -1},
                 {R"(["data:-1,3"])", -1},
                 {R"(["data:n,3"])", -1},
                 {R"([])", -1}};
    for (const Case& c : cases) {
        m_log.clear();
        m_docs.emplace_back(new rapidjson::Document);
        m_docs.back()->Parse((std::string(R"({"name": "net", "type": "Inference", "param": {
            "cnn_engine": "npu", "dynamic_shape": [{"max": )") +
                              c.max + R"(}], "map_input_name": ["a"], "map_output_name": ["b"]}})")
                                 .c_str());
        // No engine versions are handed over, and the rows with a usable batch still succeed, as a
        // missing version does not fail the definition.
        CInferenceNodeDef d(m_docs.back().get(), cnn, EngineVersions{});
        EXPECT_EQ(d.m_error_code, c.batch < 0 ? -1 : 0) << c.max;
        if (c.batch >= 0) {
            EXPECT_EQ(d.m_batch, c.batch) << c.max;
        }
    }
}

// The optional keys of an inference definition, and its print.
TEST_F(Nn_NodeDefs, inferenceOptionalKeysAndPrint) {
    uint8_t desc[kCnnDescSize] = {};
    std::strcpy(reinterpret_cast<char*>(desc) + 12, "net");
    desc[8] = 0x10;
    std::vector<CnnSection> cnn(1);
    cnn[0].cnn_data = desc;
    cnn[0].cnn_desc = desc;
    m_docs.emplace_back(new rapidjson::Document);
    // "top_mem_type" names out1 twice, with 1 and then 3, to show that the later value wins. The
    // other optional keys get values that differ from one another where they are numbers, so a
    // value stored in the wrong field would be noticed.
    m_docs.back()->Parse(R"({"name": "net", "type": "Inference", "param": {"cnn_engine": "npu",
        "batchsize": 2, "map_input_name": ["images:data"], "map_output_name": ["out1:prob"],
        "infer_type": "fp16", "recurrent_tmax": 5, "net_type": "rnn", "max_roi_frame_cnt": 6,
        "core_num": 2, "model_priority": 3, "top_mem_type": ["out1:1", "out1:3"],
        "top_origin": ["out1"], "attr": ["mask", "len"]}})");
    CInferenceNodeDef d(m_docs.back().get(), cnn, EngineVersions{{"npu", "1.0.2"}});
    ASSERT_EQ(d.m_error_code, 0);
    EXPECT_EQ(d.m_batch, 2);
    EXPECT_EQ(d.m_infer_type, "fp16");
    EXPECT_EQ(d.m_recurrent_tmax, 5);
    EXPECT_EQ(d.m_net_type, "rnn");
    EXPECT_EQ(d.m_max_roi_frame_cnt, 6);
    EXPECT_EQ(d.m_core_num, 2);
    EXPECT_EQ(d.m_model_priority, 3);
    EXPECT_EQ(d.m_top_mem_type.size(), 1u);
    EXPECT_EQ(d.m_top_mem_type["out1"], "3") << "a later item replaces the value";
    EXPECT_FALSE(m_log.has("is already existed")) << "silently";
    EXPECT_EQ(d.m_top_origin, std::vector<std::string>{"out1"});
    EXPECT_EQ(d.m_attr, (std::vector<std::string>{"mask", "len"}));
    testing::internal::CaptureStdout();
    d.print_params();
    const std::string text = testing::internal::GetCapturedStdout();
    char weights[64];
    // The text that %p produces depends on the platform's C library, so the expected address line
    // is made with the same conversion instead of being written out.
    std::snprintf(weights, sizeof weights, "weight data\t:%p\n", static_cast<void*>(desc));
    // The comparison covers the whole print, with labels, tabs and trailing blanks, so a change to
    // the print must be made here too. The size appears in hexadecimal, 16 bytes as 0x10, and keys
    // such as "core_num" and "net_type" are read but not printed.
    EXPECT_EQ(text, std::string("infer engine\t:npu\ninfer version\t:1.0.2\n") + weights +
                        "wetght size\t:0x10\nbatch size\t:2\ninfer datatype\t:fp16\n"
                        "map input name\t:images -> data,  \nmap output name\t:out1 -> prob,  \n"
                        "output mem type\t:out1 >> 3,  \n");
}

// Sets the three detector heads side by side. They share keys such as "nms" and "classes" but
// differ in how they treat the threshold lists, above all a list with one value for several
// classes.
TEST_F(Nn_NodeDefs, detectorHeads) {
    CYoloPostNodeDef* y = def<CYoloPostNodeDef>(R"({"name": "y", "type": "Yolo", "param": {
        "yolo_type": "v5_rot180", "nms": 0.45, "activate_type": "default", "multi_objects": 0,
        "batch_group_size": 0, "max_object_num": 100,
        "classes": {"num": 3, "activation_thresh": [0.5]},
        "anchors": {"num": 2, "boxes": [[10, 13], [16, 30.5]]}}})");
    ASSERT_EQ(y->m_error_code, 0);
    // The variant v5_rot180 gets smooth_logistic as its default, unlike v5_rot, for which the test
    // of the defaults expects logistic.
    EXPECT_EQ(y->m_str_activate_type, "smooth_logistic");
    // With three classes and one threshold the list keeps its single value, so code that serves a
    // Yolo node cannot index m_thresh by class without looking at its length.
    EXPECT_EQ(y->m_thresh.size(), 1u) << "no broadcast for Yolo";
    EXPECT_TRUE(y->m_nms_class_thresh.empty());
    EXPECT_FLOAT_EQ(y->m_anchors[1][1], 30.5f);
    CVLFusionHeadNodeDef* v = def<CVLFusionHeadNodeDef>(R"({"name": "v", "type": "VLFusionHead",
        "param": {"nms": 0.5, "batch_group_size": 0, "max_object_num": 10, "pre_nms_top_n": 100,
        "classes": {"num": 3, "activation_thresh": [0.5], "nms_thresh": [0.4, 0.6]},
        "disable_minus_one": 0, "score_agg": "MAX"}})");
    ASSERT_EQ(v->m_error_code, 0);
    // One threshold and three classes give three equal thresholds. The NMS list has two values,
    // which is neither one nor the class count; it is kept as it is and does not fail the
    // definition.
    EXPECT_EQ(v->m_thresh, (std::vector<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(v->m_nms_class_thresh.size(), 2u);
    EXPECT_EQ(printed(v).find("minimum_attr_thresh"), std::string::npos);
    CDetrNodeDef* d = def<CDetrNodeDef>(R"({"name": "d", "type": "Detr", "param": {"nms": 0.5,
        "batch_group_size": 0, "max_object_num": 10,
        "classes": {"num": 0, "activation_thresh": [0.5]}}})");
    ASSERT_EQ(d->m_error_code, 0);
    // Growing a one-value list to a class count of 0 gives an empty list, so the threshold from
    // the JSON is gone although the definition succeeded.
    EXPECT_TRUE(d->m_thresh.empty());
    EXPECT_NE(printed(d).find("m_type\t\t:Detr\n"), std::string::npos) << "the last type prints";
    EXPECT_EQ(def(R"({"name": "y", "type": "Yolo", "param": {"yolo_type": "v3", "nms": 0.4,
        "activate_type": "x", "multi_objects": 0, "batch_group_size": 0, "max_object_num": 1,
        "classes": {"num": 1, "activation_thresh": [0.5]}, "anchors": {"num": 1}}})")
                  ->m_error_code,
              -1);
    // "anchors" is present with its count but without "boxes", and the message names the inner
    // path, which shows that nested keys are required one by one.
    EXPECT_TRUE(m_log.has("\"param/anchors/boxes\", m_anchors) == ZVOP_NNX_SOK"));
}

// The default activation of each YOLO variant; any other activation text stays as it is.
TEST_F(Nn_NodeDefs, yoloDefaultActivation) {
    struct Case {
        const char* variant;
        const char* activation;
        const char* stored;
    } cases[] = {{"v4", "default", "smooth_logistic"},        {"v5", "default", "smooth_logistic"},
                 {"v7", "default", "smooth_logistic"},        {"v3_softmax", "default", "logistic"},
                 {"v5_rot", "default", "logistic"},           {"v5", "Default", "Default"},
                 {"v3", "smooth_logistic", "smooth_logistic"}};
    for (const Case& c : cases) {
        // Opened before the definition is made, because the notice about the default activation is
        // written while the constructor reads the keys. It is closed again ahead of the ASSERT
        // lines, which leave the test on failure and would otherwise leave the capture open.
        testing::internal::CaptureStdout();
        CYoloPostNodeDef* y = def<CYoloPostNodeDef>(
            std::string(R"({"name": "y", "type": "Yolo", "param": {"yolo_type": ")") + c.variant +
            R"(", "nms": 0.45, "activate_type": ")" + c.activation +
            R"(", "multi_objects": 0, "batch_group_size": 0, "max_object_num": 100,
            "classes": {"num": 1, "activation_thresh": [0.5]},
            "anchors": {"num": 1, "boxes": [[10, 13]]}}})");
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(y, nullptr);
        ASSERT_EQ(y->m_error_code, 0) << c.variant;
        EXPECT_EQ(y->m_str_activate_type, c.stored) << c.variant << " " << c.activation;
        const std::string notice = std::string("yolo node param/activate_type is default , ") +
                                   c.variant + " use default activate_type:" + c.stored + "\n";
        // Compares two truth values: the exact notice must appear when the JSON says "default" and
        // must not appear otherwise. "Default" with a capital letter is ordinary text, so it is
        // stored unchanged and brings no notice.
        EXPECT_EQ(out == notice, std::string(c.activation) == "default") << out;
    }
}

// The optional keys of the YOLO head and its print.
TEST_F(Nn_NodeDefs, yoloOptionalKeysAndPrint) {
    // The two rows of anchors have different lengths, two and three numbers, to show that the rows
    // are read and printed by their own length.
    CYoloPostNodeDef* y = def<CYoloPostNodeDef>(R"({"name": "y", "type": "Yolo", "param": {
        "yolo_type": "v8", "nms": 0.45, "activate_type": "none", "multi_objects": 1,
        "batch_group_size": 2, "max_object_num": 100, "net_w": 640, "net_h": 384,
        "user_data_chn_num": 4, "input_protocol": "nchw", "opt_mode": "fast",
        "classes": {"num": 2, "activation_thresh": [0.5, 0.25], "nms_thresh": [0.4]},
        "anchors": {"num": 2, "boxes": [[10, 13], [16, 30.5, 33]]}}})");
    ASSERT_NE(y, nullptr);
    ASSERT_EQ(y->m_error_code, 0);
    EXPECT_EQ(y->m_net_w, 640);
    EXPECT_EQ(y->m_net_h, 384);
    EXPECT_EQ(y->m_user_data_chn_num, 4);
    EXPECT_EQ(y->m_input_protocol, "nchw");
    EXPECT_EQ(y->m_opt_mode, "fast");
    EXPECT_EQ(y->m_nms_class_thresh, std::vector<float>{0.4f});
    testing::internal::CaptureStdout();
    y->print_params();
    // With two classes the single NMS threshold stays single here too. The network size, input
    // protocol and option mode are stored but have no line in this print.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "yolo type\t:v8\nactiva type\t:none\nmulti objs\t:1\nnms all\t\t:0.45\n"
              "class num\t:2\nmax obj num\t:100\nbatch group size:2\nlayer num\t:2\n"
              "thresh\t\t:0.50,0.25,\nnms class\t:0.40, \n"
              "anchors\t\t:10.00, 13.00, \n\t\t 16.00, 30.50, 33.00, \n");
}

// One-value lists of the VL fusion and DETR heads grow to the class count; the others keep their
// length. The prints show the lists as they ended.
TEST_F(Nn_NodeDefs, headListsBroadcastToTheClassCount) {
    // All three per-class lists come with one value and two classes, so each of them has to end
    // with two equal values. Leaving out any of the three from the growing step would show in the
    // checks or in the print.
    CVLFusionHeadNodeDef* v = def<CVLFusionHeadNodeDef>(R"({"name": "v", "type": "VLFusionHead",
        "param": {"nms": 0.5, "batch_group_size": 1, "max_object_num": 10, "pre_nms_top_n": 100,
        "classes": {"num": 2, "activation_thresh": [0.5], "nms_thresh": [0.4],
                    "minimum_attr_thresh": [0.1]},
        "disable_minus_one": 1, "score_agg": "MAX", "enable_centerness": 1}})");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->m_error_code, 0);
    EXPECT_EQ(v->m_nms_class_thresh, (std::vector<float>{0.4f, 0.4f}));
    EXPECT_EQ(v->m_min_attr_thresh, (std::vector<float>{0.1f, 0.1f}));
    EXPECT_EQ(v->m_enable_centerness, 1);
    testing::internal::CaptureStdout();
    v->print_params();
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "score_agg\t:MAX\ndisable_minus_one\t:1\nnms all\t\t:0.50\nclass num\t:2\n"
        "max obj num\t:10\nbatch group size:1\npre_nms_top_n\t:100\n"
        "thresh\t\t:0.50,0.50,\nnms class\t:0.40, 0.40, \nminimum_attr_thresh\t:0.10, 0.10, \n");

    // A negative class count in a model broadcasts nothing.
    CDetrNodeDef* negative = def<CDetrNodeDef>(R"({"name": "n", "type": "Detr", "param": {
        "nms": 0.5, "batch_group_size": 1, "max_object_num": 10,
        "classes": {"num": -1, "activation_thresh": [0.4]}}})");
    // A count of -1 converted to an unsigned size would ask for an enormous list, so the count has
    // to be tested while it is still signed. The list keeps its one value, in contrast to a count
    // of 0, which empties it.
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->m_thresh, (std::vector<float>{0.4f}));

    // Both rules in one node: two thresholds for three classes stay two, while the single NMS
    // value becomes three. The lengths of the lists can therefore differ within one definition.
    CDetrNodeDef* d = def<CDetrNodeDef>(R"({"name": "d", "type": "Detr", "param": {"nms": 0.5,
        "batch_group_size": 1, "max_object_num": 10,
        "classes": {"num": 3, "activation_thresh": [0.4, 0.6], "nms_thresh": [0.3]}}})");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->m_error_code, 0);
    EXPECT_EQ(d->m_thresh, (std::vector<float>{0.4f, 0.6f}));
    EXPECT_EQ(d->m_nms_class_thresh, (std::vector<float>{0.3f, 0.3f, 0.3f}));
    testing::internal::CaptureStdout();
    d->print_params();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "nms all\t\t:0.50\nclass num\t:3\nmax obj num\t:10\nbatch group size:1\n"
              "thresh\t\t:0.40,0.60,\nnms class\t:0.30, 0.30, 0.30, \n");
}

TEST_F(Nn_NodeDefs, shapesAndOthers) {
    // Lists one shorter and one longer than four, so that both a lower and an upper limit on the
    // length are needed to pass.
    for (const char* order : {"[0, 1, 2]", "[0, 1, 2, 3, 0]"}) {
        m_log.clear();
        std::string json =
            std::string(R"({"name": "p", "type": "Permute", "param": {"order": )") + order + "}}";
        EXPECT_EQ(def(json)->m_error_code, -1) << order;
        EXPECT_TRUE(m_log.has("m_order.size() == 4")) << order;
    }
    // The order is checked for its length and not for its values: 9, 8, 7, 6 are no axes of a
    // four-dimensional blob and are still accepted. The print writes the numbers without
    // separators, hence 9876.
    CPermuteNodeDef* p = def<CPermuteNodeDef>(
        R"({"name": "p", "type": "Permute", "param": {"order": [9, 8, 7, 6]}})");
    EXPECT_EQ(p->m_error_code, 0);
    EXPECT_NE(printed(p).find("order nums\t: 4\norder\t\t:9876\n"), std::string::npos);
    // STN has no required key, so even a node without "param" succeeds, and a theta that is not
    // given reads -1.
    CSTNNodeDef* s = def<CSTNNodeDef>(R"({"name": "s", "type": "STN"})");
    EXPECT_EQ(s->m_error_code, 0);
    EXPECT_FLOAT_EQ(s->m_theta_2_3, -1.0f);
    // "theta_2_3" is written as the integer 2 and lands in a float, so the theta keys accept whole
    // numbers, whereas the resize sizes refuse 640.0.
    s = def<CSTNNodeDef>(
        R"({"name": "s", "type": "STN", "param": {"theta_1_2": 0.5, "theta_2_3": 2}})");
    ASSERT_EQ(s->m_error_code, 0);
    EXPECT_FLOAT_EQ(s->m_theta_1_1, -1.0f);
    EXPECT_FLOAT_EQ(s->m_theta_1_2, 0.5f);
    EXPECT_FLOAT_EQ(s->m_theta_2_3, 2.0f);
    EXPECT_NE(printed(s).find("theta_1_1\t: -1.000000\ntheta_1_2\t: 0.500000\ntheta_1_3\t: "
                              "-1.000000\ntheta_2_1\t: -1.000000\ntheta_2_2\t: -1.000000\n"
                              "theta_2_3\t: 2.000000\n\n"),
              std::string::npos)
        << printed(s);
    // Each of these nodes lacks one required key. Flatten has its first axis but no end axis,
    // ToolConfig has a name but no version, and Custom has no "param" at all.
    EXPECT_EQ(def(R"({"name": "f", "type": "Flatten", "param": {"axis": 1}})")->m_error_code, -1);
    EXPECT_TRUE(m_log.has("\"param/end_axis\", m_end_axis) == ZVOP_NNX_SOK"));
    EXPECT_EQ(
        def(R"({"name": "t", "type": "ToolConfig", "param": {"alg_name": "a"}})")->m_error_code,
        -1);
    EXPECT_TRUE(m_log.has("ret == ZVOP_NNX_SOK"));
    EXPECT_EQ(def(R"({"name": "c", "type": "Custom"})")->m_error_code, -1);
    auto* r = def<CResultTransformNodeDef>(
        R"({"name": "r", "type": "ResultTransform", "param": {"trans_type": "x"}})");
    EXPECT_EQ(r->m_error_code, 0);
    EXPECT_EQ(r->m_trans_type, "x");
}

namespace {

// The op callbacks are plain function pointers and cannot carry state of their own, so they count
// in variables of this namespace. The variables live across tests, so a test sets them to 0 before
// it relies on them.
int32_t parsed = 0;
int32_t opParse(RegisterNodeShare* s) {
    ++parsed;
    // Succeeds only for three inputs and one output, so a binding that called the parse before
    // filling these counts from "bottom" and "top" would fail the definition.
    return s->input_num == 3 && s->output_num == 1 ? 0 : -1;
}
int32_t opNoop(RegisterNodeShare*) {
    return 0;
}
// An op whose parse makes a handle and whose destroy gives it back, counting both.
int32_t handles = 0, destroyed = 0;
int32_t opParseHandle(RegisterNodeShare* s) {
    // The handle is a heap integer owned through the shared record; opDestroyHandle is its
    // counterpart and frees it. Its value is the running count of handles made.
    s->handle = new int32_t(++handles);
    return 0;
}
int32_t opDestroyHandle(RegisterNodeShare* s) {
    ++destroyed;
    delete static_cast<int32_t*>(s->handle);
    // Clearing the handle is the sign that it has been given back. The definition's own clean-up
    // relies on it to avoid calling destroy a second time.
    s->handle = nullptr;
    return 0;
}
// A filler writes an op's callbacks into the table it is given. This one supplies create, destroy
// and process but does not touch node_parse or the shared record.
int32_t fillTopN(RegisterNodeShare*, RegisterNodeParam* p) {
    std::strcpy(p->name, "TopN");
    p->create = p->destroy = p->process = &opNoop;
    return 0;
}

}  // namespace

TEST_F(Nn_NodeDefs, registerTypeBinding) {
    // The braces zero the table, so a callback that a test does not set is a null pointer and not
    // a stray value.
    graph_register_node_param_t table{};
    std::strcpy(table.name, "myop");
    table.node_parse = &opParse;
    table.create = table.destroy = table.process = &opNoop;
    RegisteredOps ops{{"myop", table}};
    parsed = 0;
    // Three bottoms and one top are what opParse asks for. "register_name" is looked up in ops,
    // and the entry found there supplies the callbacks.
    CRegisterNodeDef* r = def<CRegisterNodeDef>(
        R"({"name": "r", "type": "Register", "bottom": ["a", "b", "c"], "top": ["d"],
            "param": {"register_name": "myop"}})",
        ops);
    ASSERT_EQ(r->m_error_code, 0);
    EXPECT_EQ(parsed, 1);
    EXPECT_STREQ(r->m_registerNodeParam.name, "myop");
    // The shared record points back at the definition that contains it, so the definition has to
    // stay at its address as long as an op may use the record.
    EXPECT_EQ(r->m_register_node_share.param_ctx, r);
    ops["myop"].node_parse = nullptr;
    EXPECT_EQ(r->m_registerNodeParam.node_parse, &opParse) << "the definition keeps its own copy";
    // This failure is reported on stdout and not through the log, so it needs a capture and m_log
    // would not show it.
    testing::internal::CaptureStdout();
    INodeDef* missing =
        def(R"({"name": "r", "type": "Register", "param": {"register_name": "other"}})", ops);
    EXPECT_EQ(missing->m_error_code, -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "error : register_name:other is not in register_node_param"),
              std::string::npos);
    // A node object without a name fails its base read before its type is known; the binding
    // still reports the type it cannot bind.
    testing::internal::CaptureStdout();
    EXPECT_EQ(def(R"({"type": "TopN", "param": {"top_num": 1}})")->m_error_code, -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "m_type:61439 is not NodeTypeTopN or NodeTypeRegister or NodeTypeProposal or "
                  "NodeTypeROIAlign\n"),
              std::string::npos);
    EXPECT_EQ(def(R"({"name": "t", "type": "TopN"})")->m_error_code, -1)
        << "the built-in TopN op needs its top numbers";
    EXPECT_TRUE(m_log.has("get_param_value /top_num failed"));
    // From here the table for TopN comes from fillTopN instead of the built-in op. The same node
    // without "top_num" now succeeds, which shows that the demand for that key came from the op's
    // parse and not from the definition class.
    ScopedRegisterOpRow row(NodeTypeTopN, &fillTopN);
    CRegisterNodeDef* t = def<CRegisterNodeDef>(R"({"name": "t", "type": "TopN"})", ops);
    ASSERT_EQ(t->m_error_code, 0);
    EXPECT_STREQ(t->m_registerNodeParam.name, "TopN");
}

// A definition whose op made a handle at its parse gives it back when it goes without a node
// (a package refused after its parse); once the op has given it back, it is not destroyed again.
TEST_F(Nn_NodeDefs, aDefinitionGivesBackTheHandleItsParseMade) {
    graph_register_node_param_t table{};
    std::strcpy(table.name, "handled");
    table.node_parse = &opParseHandle;
    table.create = table.process = &opNoop;
    // The op needs a destroy of its own here, because giving back the handle is what the test
    // counts; opNoop would leave the handle in place.
    table.destroy = &opDestroyHandle;
    const RegisteredOps ops{{"handled", table}};
    const char json[] =
        R"({"name": "r", "type": "Register", "bottom": ["a"], "top": ["b"],
            "param": {"register_name": "handled"}})";
    handles = destroyed = 0;
    // The returned pointer is not needed, since m_defs holds the definition; popping it below runs
    // the destructor at a known moment.
    def<CRegisterNodeDef>(json, ops);
    ASSERT_EQ(handles, 1);
    m_defs.pop_back();
    EXPECT_EQ(destroyed, 1) << "the parse's handle is given back with the definition";

    // A second handle is made. The op's destroy called by hand brings the count from 1 to 2 and
    // clears the handle, so the destructor that follows must leave it at 2. Another call would
    // make it 3.
    CRegisterNodeDef* given = def<CRegisterNodeDef>(json, ops);
    ASSERT_NE(given->m_register_node_share.handle, nullptr);
    given->m_registerNodeParam.destroy(&given->m_register_node_share);  // as a node's teardown
    m_defs.pop_back();
    EXPECT_EQ(destroyed, 2) << "a handle the op gave back is not destroyed again";
}

namespace {

// Stands for an op that cannot fill its table; the binding has to pass this on as a failed
// definition.
int32_t failingFill(RegisterNodeShare*, RegisterNodeParam*) {
    return -1;
}
int32_t dumped = 0;
int32_t opDump(RegisterNodeShare* s) {
    // Adds the number of inputs instead of 1, so the sum shows both that the dump ran and that it
    // was given a record with the counts filled in.
    dumped += s->input_num;
    return 0;
}

}  // namespace

// Each way the binding of a register-type definition fails leaves the definition failed, and the
// print of a bound one is its op's own.
TEST_F(Nn_NodeDefs, registerTypeBindingFailuresAndPrint) {
    const RegisteredOps none;
    const char topn[] = R"({"name": "t", "type": "TopN", "param": {"top_num": 1}})";
    {
        // Each replacement of the TopN filler sits in its own block, so the first one has ended
        // before the next begins. The JSON gives "top_num", which rules out the missing key as the
        // cause of the failure.
        ScopedRegisterOpRow row(NodeTypeTopN, &failingFill);
        EXPECT_EQ(def(topn, none)->m_error_code, -1) << "a filler that fails";
        EXPECT_TRUE(m_log.has("ret == ZVOP_NNX_SOK"));
    }
    {
        ScopedRegisterOpRow row(NodeTypeTopN, nullptr);
        EXPECT_EQ(def(topn, none)->m_error_code, -1) << "a type without a filler";
    }
    // The constructor given a node object of a type it does not serve refuses it.
    rapidjson::Document flatten;
    // The Flatten node is complete, so the base keys read without error and the refusal comes from
    // the type alone. CreatNodeDef would pick another class for it, which is why the constructor
    // is called directly.
    flatten.Parse(R"({"name": "f", "type": "Flatten", "param": {"axis": 1, "end_axis": 3}})");
    testing::internal::CaptureStdout();
    CRegisterNodeDef other(&flatten, none);
    EXPECT_EQ(other.m_error_code, -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "is not NodeTypeTopN or NodeTypeRegister or NodeTypeProposal or "
                  "NodeTypeROIAlign\n"),
              std::string::npos);

    graph_register_node_param_t table{};
    std::strcpy(table.name, "dumping");
    // node_parse stays null in this table and the binding still succeeds, so the parse is an
    // optional callback.
    table.create = table.destroy = table.process = &opNoop;
    table.dump_params = &opDump;
    dumped = 0;
    CRegisterNodeDef* r = def<CRegisterNodeDef>(
        R"({"name": "r", "type": "Register", "bottom": ["a", "b"], "top": ["c"],
            "param": {"register_name": "dumping"}})",
        RegisteredOps{{"dumping", table}});
    ASSERT_EQ(r->m_error_code, 0);
    r->print_params();
    // The node has two bottoms, so one call of opDump gives 2, and a second call would give 4.
    EXPECT_EQ(dumped, 2) << "the op's dump, handed the definition's shared record";
}

// The output element types of a split are its own list; without it the list stays empty.
TEST_F(Nn_NodeDefs, splitKeepsItsOutputTypes) {
    // Here the types sit inside "param", whereas a Preproc node takes its output type from the
    // node object itself. The two places must not be mixed up when a model is written.
    auto* s = def<CSplitNodeDef>(
        R"({"name": "s", "type": "Split", "top": ["a", "b"],
            "param": {"top_data_type": ["fp16", "int8"]}})");
    ASSERT_EQ(s->m_error_code, 0);
    EXPECT_EQ(s->m_split_top_data_type, (std::vector<std::string>{"fp16", "int8"}));
    s = def<CSplitNodeDef>(R"({"name": "s", "type": "Split", "top": ["a"]})");
    ASSERT_EQ(s->m_error_code, 0);
    EXPECT_TRUE(s->m_split_top_data_type.empty());
}

// Shows that the result kind depends on the node type, and for Yolo on the variant text too.
// Several nodes below lack their required keys and so have failed definitions, but their type has
// been read by then, which is enough for resultKind.
TEST_F(Nn_NodeDefs, resultKindFollowsTheProducingNode) {
    const std::string yolo = R"({"name": "y", "type": "Yolo", "param": {
        "yolo_type": "%s", "nms": 0.45, "activate_type": "default", "multi_objects": 0,
        "batch_group_size": 0, "max_object_num": 100,
        "classes": {"num": 3, "activation_thresh": [0.5]},
        "anchors": {"num": 2, "boxes": [[10, 13], [16, 30.5]]}}})";
    // Puts the variant in place of the two characters %s. The text goes through replace and not
    // through printf, so other percent signs in it would do no harm.
    auto yoloOf = [&](const char* kind) {
        std::string json = yolo;
        json.replace(json.find("%s"), 2, kind);
        return def(json);
    };
    struct Case {
        INodeDef* def;
        int32_t kind;
    } cases[] = {
        {yoloOf("v5"), ZVOP_NNX_RESULT_YOLO},
        {yoloOf("poly"), ZVOP_NNX_RESULT_YOLO_POLY},
        {def(R"({"name": "t", "type": "TopN"})"), ZVOP_NNX_RESULT_TOPN},
        {def(R"({"name": "r", "type": "ResultTransform"})"), ZVOP_NNX_RESULT_TRANSFORM},
        {def(R"({"name": "v", "type": "VLFusionHead"})"), ZVOP_NNX_RESULT_VL_FUSION},
        {def(R"({"name": "d", "type": "Detr"})"), ZVOP_NNX_RESULT_DETR},
        {def(R"({"name": "s", "type": "Split"})"), ZVOP_NNX_RESULT_TENSOR},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.def, nullptr) << c.kind;
        EXPECT_EQ(resultKind(c.def), c.kind) << "node type " << c.def->m_type;
    }
    // The numbers are part of the interface.
    static_assert(ZVOP_NNX_RESULT_TENSOR == 0 && ZVOP_NNX_RESULT_YOLO == 1 &&
                      ZVOP_NNX_RESULT_TOPN == 2 && ZVOP_NNX_RESULT_TRANSFORM == 3 &&
                      ZVOP_NNX_RESULT_YOLO_POLY == 4 && ZVOP_NNX_RESULT_VL_FUSION == 5 &&
                      ZVOP_NNX_RESULT_DETR == 6,
                  "result kinds");
}

// The common print and the base keys: optional keys that are malformed stay empty, the short
// prints of the types without blob lines, and numbers outside the type table.
TEST_F(Nn_NodeDefs, commonPrintAndOptionalBaseKeys) {
    INodeDef* t = def(R"({"name": "t", "type": "Transpose", "bottom": ["a", "b"], "top": ["c"],
        "bottom_data_type": ["uint8", "fp16"], "top_data_type": ["fp32"], "run_device": "npu1"})");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->m_error_code, 0);
    EXPECT_EQ(t->m_bottom_data_type, (std::vector<std::string>{"uint8", "fp16"}));
    EXPECT_EQ(printed(t),
              "****************t**************\nm_type\t\t:Transpose\nbottom blobs\t:a,b,\n"
              "top blobs\t:c,\nbottom datatype\t:uint8,fp16,\ntop datatype\t:fp32,\n"
              "run device\t:npu1\n");
    // A list with one item of the wrong kind is dropped as a whole: ["a", 3] leaves the bottom
    // list empty and does not keep the a. The nested list, the plain string and the number give
    // empty fields in the same way.
    INodeDef* bad = def(R"({"name": "u", "type": "Transpose", "bottom": ["a", 3], "top": [],
        "bottom_data_type": "uint8", "top_data_type": [["fp32"]], "run_device": 7})");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->m_error_code, 0) << "malformed optional keys are no failure";
    EXPECT_EQ(printed(bad),
              "****************u**************\nm_type\t\t:Transpose\nbottom blobs\t:\n"
              "top blobs\t:\nbottom datatype\t:\ntop datatype\t:\nrun device\t:\n");

    struct Row {
        uint32_t type;
        const char* text;
    };
    // The rows are built from a type number without any JSON. The inserted node has a bottom and a
    // top, so the short rows for ToolConfig and DataConvert show that their blob lines are left
    // out on purpose, not for want of blobs.
    for (const Row& r : {Row{NodeTypeToolConfig, "m_type\t\t:ToolConfig\n"},
                         Row{NodeTypeDataConvert, "m_type\t\t:DataConvert\n"},
                         Row{NodeTypeTopN,
                             "m_type\t\t:TopN\nbottom blobs\t:a,\ntop blobs\t:b,\n"
                             "bottom datatype\t:\ntop datatype\t:\nrun device\t:\n"},
                         Row{24, ""}, Row{NodeTypeInvaild, ""}}) {
        m_log.clear();
        CInsertedNodeDef d("x", r.type, {"a"}, {"b"});
        testing::internal::CaptureStdout();
        dump_params(&d);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("****************x**************\n") + r.text)
            << r.type;
        // An empty expected text marks a number without a name in the table: the name line is
        // printed, the type line is not, and the log has to say so. For the other rows the same
        // comparison demands that the message is absent.
        EXPECT_EQ(m_log.has("Can't dump node params with type:" + std::to_string(r.type)),
                  *r.text == '\0')
            << r.type;
    }
}

// The base steps that the parser's own checks keep from it, seen by building a class directly:
// each failure stops the reading, so the optional keys after it stay empty.
TEST_F(Nn_NodeDefs, baseRefusalsStopTheReading) {
    struct Row {
        const char* json;
        const char* message;
        uint32_t type;
    };
    // The last row is the control: a null message marks success, and its "bottom" is read. That
    // makes the empty bottom list of the three failing rows a result of the early stop and not of
    // the JSON.
    for (const Row& r : {
             Row{R"({"name": 5, "type": "Constants", "bottom": ["a"]})",
                 "m_utilsFunc.get_value(CfgValue, \"name\", m_name) == ZVOP_NNX_SOK",
                 NodeTypeInvaild},
             Row{R"({"name": "n", "bottom": ["a"]})",
                 "m_utilsFunc.get_value(CfgValue, \"type\", NodeTypeStr) == ZVOP_NNX_SOK",
                 NodeTypeInvaild},
             Row{R"({"name": "n", "type": "constants", "bottom": ["a"]})",
                 "m_type != NodeTypeInvaild", NodeTypeInvaild},
             Row{R"({"name": "n", "type": "Constants", "bottom": ["a"]})", nullptr,
                 NodeTypeConstants},
         }) {
        m_log.clear();
        rapidjson::Document doc;
        doc.Parse(r.json);
        // Calling the constructor directly goes past CreatNodeDef, which would return null for an
        // unknown type, so the base class's own checks can be reached. With a bad name the type is
        // not read either, and m_type stays NodeTypeInvaild although the JSON says Constants.
        CConstantsNodeDef d(&doc);
        EXPECT_EQ(d.m_type, r.type) << r.json;
        if (r.message) {
            EXPECT_EQ(d.m_error_code, -1) << r.json;
            EXPECT_TRUE(m_log.has(r.message)) << r.json << "\n" << m_log.text();
            // Logged at the definitions' source, under the base's name.
            EXPECT_TRUE(m_log.has(std::string("[...src/core/NodeDef:"))) << r.json << "\n"
                                                                         << m_log.text();
            EXPECT_TRUE(m_log.has(std::string(" in INodeDef] ") + r.message)) << m_log.text();
            EXPECT_TRUE(d.m_bottom.empty()) << r.json;
        } else {
            EXPECT_EQ(d.m_error_code, 0) << m_log.text();
            EXPECT_EQ(d.m_bottom, (std::vector<std::string>{"a"}));
        }
    }
}

namespace {

// A node object of `type` whose "param" holds `keys` (paths of one or two levels, values as JSON
// texts), leaving out the key `without`.
std::string nodeWith(const char* type, const std::vector<std::pair<std::string, std::string>>& keys,
                     const std::string& without = "") {
    // Each group is one key directly under "param" with the items found for it. A vector is used
    // instead of a map so that the keys come out in the order they were given.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;  // in first-seen order
    for (const auto& k : keys) {
        if (k.first == without) continue;
        // For a key without a slash find gives npos, and substr(0, npos) is then the whole key, so
        // both kinds of path take their top name from the same line.
        const size_t slash = k.first.find('/');
        const std::string top = k.first.substr(0, slash);
        const std::string item = slash == std::string::npos
                                     ? k.second
                                     : "\"" + k.first.substr(slash + 1) + "\": " + k.second;
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g.first == top; });
        if (it == groups.end()) {
            groups.push_back({top, {}});
            // push_back may move the vector's storage and make the old iterator invalid, so it is
            // fetched anew before it is used below.
            it = groups.end() - 1;
        }
        it->second.push_back(item);
        // The leading = marks a plain value, while items of an inner object start with a quotation
        // mark, so the two cannot be confused later. A one-level key must be given once: a second
        // one would make two items, and the marks would end up in the JSON text.
        if (slash == std::string::npos) it->second.back() = "=" + k.second;
    }
    std::string param;
    for (const auto& g : groups) {
        param += param.empty() ? "" : ", ";
        param += "\"" + g.first + "\": ";
        // A single marked item is written as the value itself, without the mark; anything else
        // becomes an object. "classes/num" 2 and "classes/activation_thresh" [0.5] give "classes":
        // {"num": 2, "activation_thresh": [0.5]}. If the one item of a group is left out, the
        // group is not written at all.
        if (g.second.size() == 1 && g.second[0][0] == '=') {
            param += g.second[0].substr(1);
            continue;
        }
        param += "{";
        for (size_t i = 0; i < g.second.size(); ++i) param += (i ? ", " : "") + g.second[i];
        param += "}";
    }
    return std::string(R"({"name": "n", "type": ")") + type + R"(", "param": {)" + param + "}}";
}

}  // namespace

// Every required key of the pre-processing steps and the detector heads: without it the
// definition fails and names the key.
TEST_F(Nn_NodeDefs, eachRequiredKeyFailsTheDefinition) {
    using Keys = std::vector<std::pair<std::string, std::string>>;
    // The order of the keys in these lists matters: it has to be the order in which the definition
    // reads them, because the test of neighbouring keys below expects the earlier one to be named.
    // A new required key belongs at its place in the reading order.
    const Keys preproc = {{"resize_mode", "\"bilinear\""}, {"fixed_scale", "0"},
                          {"fill_color", "[1, 2, 3]"},     {"csc_mode", "\"bt601\""},
                          {"color_space", "\"rgbp\""},     {"resize_width", "64"},
                          {"resize_height", "32"}};
    // The scale mode is 1 here because Resize reads its fill colour only then; with 0, leaving out
    // "fill_color" would be no failure. Preproc above needs the colour even with a scale mode of
    // 0.
    const Keys resize = {{"resize_mode", "\"area\""},
                         {"fixed_scale", "1"},
                         {"fill_color", "[1]"},
                         {"resize_width", "8"},
                         {"resize_height", "4"}};
    const Keys yolo = {{"yolo_type", "\"v5\""},       {"nms", "0.45"},
                       {"activate_type", "\"none\""}, {"multi_objects", "0"},
                       {"batch_group_size", "1"},     {"max_object_num", "10"},
                       {"classes/num", "2"},          {"classes/activation_thresh", "[0.5]"},
                       {"anchors/num", "1"},          {"anchors/boxes", "[[10, 13]]"}};
    const Keys vl = {{"nms", "0.5"},
                     {"batch_group_size", "1"},
                     {"max_object_num", "10"},
                     {"pre_nms_top_n", "100"},
                     {"classes/num", "2"},
                     {"classes/activation_thresh", "[0.5]"},
                     {"disable_minus_one", "0"},
                     {"score_agg", "\"MEAN\""}};
    const Keys detr = {{"nms", "0.5"},
                       {"batch_group_size", "1"},
                       {"max_object_num", "10"},
                       {"classes/num", "2"},
                       {"classes/activation_thresh", "[0.5]"}};
    const struct {
        const char* type;
        Keys keys;
    } cases[] = {{"Preproc", preproc},
                 {"Resize", resize},
                 {"Convert", {{"csc_mode", "\"bt601\""}, {"color_space", "\"nv12\""}}},
                 {"Mean", {{"mean", "[1, 2]"}}},
                 {"Norm", {{"norm", "[0.5]"}}},
                 {"Yolo", yolo},
                 {"VLFusionHead", vl},
                 {"Detr", detr},
                 {"Permute", {{"order", "[0, 1, 2, 3]"}}},
                 {"Flatten", {{"axis", "1"}, {"end_axis", "3"}}},
                 {"ResultTransform", {{"trans_type", "\"x\""}}},
                 {"Custom", {{"custom_type", "\"y\""}}}};
    for (const auto& c : cases) {
        // The complete node has to succeed first. Otherwise a failure after a key is removed could
        // have another cause than that key.
        INodeDef* whole = def(nodeWith(c.type, c.keys));
        ASSERT_NE(whole, nullptr) << c.type;
        EXPECT_EQ(whole->m_error_code, 0) << nodeWith(c.type, c.keys) << "\n" << m_log.text();
        for (const auto& k : c.keys) {
            m_log.clear();
            const std::string json = nodeWith(c.type, c.keys, k.first);
            INodeDef* d = def(json);
            ASSERT_NE(d, nullptr) << json;
            EXPECT_EQ(d->m_error_code, -1) << json;
            // The expected text stops after the key and the comma, since the variable that follows
            // in the quoted condition differs from key to key.
            EXPECT_TRUE(m_log.has("m_utilsFunc.get_value(CfgValue, \"param/" + k.first + "\", "))
                << json << "\n"
                << m_log.text();
        }
        // Reading stops at the first missing key: a second missing key after it goes unnamed.
        for (size_t i = 0; i + 1 < c.keys.size(); ++i) {
            m_log.clear();
            Keys fewer = c.keys;
            // Removes the later key of the pair from the copy; the earlier one is left out by
            // nodeWith through its third argument.
            fewer.erase(fewer.begin() + static_cast<long>(i) + 1);
            const std::string json = nodeWith(c.type, fewer, c.keys[i].first);
            ASSERT_NE(def(json), nullptr) << json;
            EXPECT_TRUE(m_log.has("\"param/" + c.keys[i].first + "\", ")) << json;
            EXPECT_FALSE(m_log.has("\"param/" + c.keys[i + 1].first + "\", ")) << json;
        }
    }
    // A missing last key ends the reading too: the optional keys after it are not read.
    Keys no_height = preproc;
    no_height.push_back({"mean", "[1]"});
    // The node does carry a mean of one value. A size of 3 is the default, so it shows that the
    // reading ended at the missing height and never came to the mean.
    CPreprocNodeDef* p = def<CPreprocNodeDef>(nodeWith("Preproc", no_height, "resize_height"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_iMeanSize, 3);
    CResizeNodeDef* r = def<CResizeNodeDef>(nodeWith("Resize", resize, "fixed_scale"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_iWidth, -1) << "nor the keys after a missing scale mode";
    // The YOLO print shows the layer count apart from the class count.
    const std::string yolo_text = printed(def(nodeWith("Yolo", yolo)));
    // The node has two classes and one anchor layer. With equal numbers, a print that took the
    // layer count from the class count would go unnoticed.
    EXPECT_NE(yolo_text.find("class num\t:2\n"), std::string::npos) << yolo_text;
    EXPECT_NE(yolo_text.find("layer num\t:1\n"), std::string::npos) << yolo_text;
}

// Each theta key fills its own place of the affine matrix; the shape and type definitions print
// what they read, and a tool configuration without its name stops before the version.
TEST_F(Nn_NodeDefs, shapeAndOtherDefinitionsKeepAndPrintTheirOwnKeys) {
    // Six different values in reading order, so a key stored in a neighbour's place, or a
    // transposed matrix, fails the comparison with i + 1 below.
    CSTNNodeDef* s = def<CSTNNodeDef>(
        R"({"name": "s", "type": "STN", "param": {"theta_1_1": 1, "theta_1_2": 2, "theta_1_3": 3,
            "theta_2_1": 4, "theta_2_2": 5, "theta_2_3": 6}})");
    ASSERT_EQ(s->m_error_code, 0);
    const float thetas[] = {s->m_theta_1_1, s->m_theta_1_2, s->m_theta_1_3,
                            s->m_theta_2_1, s->m_theta_2_2, s->m_theta_2_3};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(thetas[i], static_cast<float>(i + 1)) << i;

    struct Row {
        const char* json;
        const char* print;
    };
    for (const Row& r : {
             Row{R"({"name": "f", "type": "Flatten", "param": {"axis": 1, "end_axis": 3}})",
                 "axis\t\t: 1\nend_axis\t: 3\n"},
             Row{R"({"name": "r", "type": "ResultTransform", "param": {"trans_type": "x"}})",
                 "trans_type\t: x\n\n"},
             Row{R"({"name": "c", "type": "Custom", "param": {"custom_type": "y"}})",
                 "custom_type\t: y\n\n"},
             Row{R"({"name": "t", "type": "ToolConfig",
                     "param": {"alg_name": "ids", "alg_version": "1.2"}})",
                 "algName\t\t:ids\n"},
         }) {
        INodeDef* d = def(r.json);
        ASSERT_NE(d, nullptr) << r.json;
        EXPECT_EQ(d->m_error_code, 0) << r.json;
        const std::string text = printed(d);
        // The common header comes first in this text, so the class's own lines are searched for
        // within it rather than compared as a whole.
        EXPECT_NE(text.find(r.print), std::string::npos) << text;
    }
    auto* tool = def<CCnnProfileNodeDef>(
        R"({"name": "t", "type": "ToolConfig", "param": {"alg_name": "ids", "alg_version": "1.2"}})");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->m_alg_version, "1.2");
    tool = def<CCnnProfileNodeDef>(
        R"({"name": "t", "type": "ToolConfig", "param": {"alg_version": "1.2"}})");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->m_error_code, -1);
    // The JSON gives version 1.2, but the name is read before it and is required, so the version
    // keeps its initial empty text.
    EXPECT_EQ(tool->m_alg_version, "") << "the reading ends at the missing name";
}

// The prints of the pre-processing steps, with lists shorter than three values.
TEST_F(Nn_NodeDefs, preprocessingPrints) {
    // The mean has two values and the norm one, so the prints below must follow each list's own
    // size: 104.00,117.00 and 0.500000. The fill colour is different, as all three channels are
    // printed whatever the JSON gave, hence 114,0,0.
    CPreprocNodeDef* p = def<CPreprocNodeDef>(preproc(R"(, "mean": [104, 117], "norm": [0.5])"));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->m_error_code, 0);
    EXPECT_EQ(p->m_iMeanSize, 2);
    EXPECT_EQ(p->m_iNormalSize, 1);
    std::string full = preproc(R"(, "norm": [0.5, 0.25, 2])");
    full.replace(full.find("[114]"), 5, "[7, 8, 9]");
    CPreprocNodeDef* three = def<CPreprocNodeDef>(full);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->m_iNormalSize, 3);
    // The three norm values end with the integer 2, which shows that whole numbers are accepted
    // among the floating-point ones.
    EXPECT_FLOAT_EQ(three->m_pfNormalValue[2], 2.0f);
    EXPECT_NE(printed(three).find("fill color\t:7,8,9\n"), std::string::npos);
    testing::internal::CaptureStdout();
    p->print_params();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "resize mode\t:bilinear\nscale mode\t:1\nfill color\t:114,0,0\ncsc mode\t:bt601\n"
              "is_cvt_first\t:0\nmean value\t:104.00,117.00,\nnorm value\t:0.500000,\n"
              "colorspace\t:rgbp\nresize width\t:640\nresize height\t:384\n");
    struct Case {
        const char* json;
        const char* text;
    } cases[] = {
        {R"({"name": "c", "type": "Convert", "param": {"csc_mode": "bt709", "color_space": "nv21"}})",
         "cscMode\t\t:bt709\ncolorspace\t:nv21\n"},
        {R"({"name": "m", "type": "Mean", "param": {"mean": [1, 2.5]}})",
         "mean value\t:1.00,2.50,\n"},
        {R"({"name": "n", "type": "Norm", "param": {"norm": [0.25, 2]}})",
         "norm value\t:0.250000,2.000000,\n"},
    };
    for (const Case& c : cases) {
        INodeDef* d = def(c.json);
        ASSERT_NE(d, nullptr) << c.json;
        ASSERT_EQ(d->m_error_code, 0) << c.json;
        // Captures print_params alone, so the expected texts hold no name or type line and can be
        // compared in full. The mean is printed with two decimals and the norm with six.
        testing::internal::CaptureStdout();
        d->print_params();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text) << c.json;
    }
}
