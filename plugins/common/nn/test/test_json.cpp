// JSON documents read through the flat interface by JSON Pointer, the typed path readers of the
// node definitions, and the value reader with its type classification.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/nn/JsonUtils.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/nn/zvop_nnx.h"

using namespace ZVOP::NNX;

namespace {

class Nn_Json : public nntest::NnTest {
protected:
    zvop_nnx_json_t open(const std::string& text) {
        const std::string path = m_root.path() + "/doc.json";
        nntest::writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
        zvop_nnx_json_param_t param{};
        param.json_path = path.c_str();
        zvop_nnx_json_t h = nullptr;
        if (ZVOP_NNX_Utils_JsonCreate(&h, &param) != 0) return nullptr;
        return h;
    }
};

rapidjson::Document parse(const char* text) {
    rapidjson::Document d;
    d.Parse(text);
    return d;
}

}  // namespace

// RFC 6901, section 5: every pointer of the example document, in plain and fragment form.
TEST_F(Nn_Json, pointerExamplesOfRfc6901) {
    zvop_nnx_json_t h = open(
        R"({"foo": ["bar", "baz"], "": 0, "a/b": 1, "c%d": 2, "e^f": 3, "g|h": 4, "i\\j": 5,
            "k\"l": 6, " ": 7, "m~n": 8})");
    ASSERT_NE(h, nullptr);
    struct Row {
        const char* plain;
        const char* fragment;
        int32_t value;
    };
    for (const Row& r :
         {Row{"/", "#/", 0}, Row{"/a~1b", "#/a~1b", 1}, Row{"/c%d", "#/c%25d", 2},
          Row{"/e^f", "#/e%5Ef", 3}, Row{"/g|h", "#/g%7Ch", 4}, Row{"/i\\j", "#/i%5Cj", 5},
          Row{"/k\"l", "#/k%22l", 6}, Row{"/ ", "#/%20", 7}, Row{"/m~0n", "#/m~0n", 8}}) {
        for (const char* key : {r.plain, r.fragment}) {
            zvop_nnx_value_t v;
            ASSERT_EQ(0, ZVOP_NNX_Utils_JsonRead(h, key, &v)) << key;
            EXPECT_EQ(v.type, ZVOP_ValueInt) << key;
            EXPECT_EQ(v.value.s32, r.value) << key;
        }
    }
    zvop_nnx_value_t v;
    ASSERT_EQ(0, ZVOP_NNX_Utils_JsonRead(h, "/foo/0", &v));
    ASSERT_EQ(v.type, ZVOP_ValueString);
    EXPECT_STREQ(v.value.str, "bar");
    std::free(const_cast<char*>(v.value.str));
    ASSERT_EQ(0, ZVOP_NNX_Utils_JsonRead(h, "#/foo", &v));
    ASSERT_EQ(v.type, ZVOP_ValueArrayString);
    ASSERT_EQ(v.num, 2u);
    EXPECT_STREQ(v.value.str_array[1], "baz");
    for (uint32_t k = 0; k < v.num; ++k) std::free(v.value.str_array[k]);
    EXPECT_EQ(-1, ZVOP_NNX_Utils_JsonRead(h, "", &v)) << "the whole document is an object";
    EXPECT_TRUE(m_log.has("cat find mutch value type"));
    EXPECT_EQ(-1, ZVOP_NNX_Utils_JsonRead(h, "/nothing", &v));
    EXPECT_TRUE(m_log.has("get json value failed with key(/nothing)"));
    EXPECT_EQ(v.type, 0) << "a failed read leaves the record cleared";
    EXPECT_EQ(0, ZVOP_NNX_Utils_JsonDestroy(h));
}

TEST_F(Nn_Json, valueTypesAndOwnership) {
    zvop_nnx_json_t h = open(R"({"param": {"classes": {"num": 3}, "f": 3.0, "mix": [1, 2.5],
        "ints": [1, 2], "empty": [], "bad": ["a", 1], "deep": [[1]], "big": 4294967296,
        "huge": 1e39, "flag": true, "name": "od"}})");
    ASSERT_NE(h, nullptr);
    zvop_nnx_value_t v;
    std::memset(&v, 0xA5, sizeof v);
    ASSERT_EQ(0, ZVOP_NNX_Utils_JsonRead(h, "/param/classes/num", &v));
    for (uint32_t word : v.reserved) EXPECT_EQ(word, 0u) << "the reserved space is cleared";
    EXPECT_EQ(v.type, ZVOP_ValueInt);
    EXPECT_EQ(v.num, 1u);
    EXPECT_EQ(v.value.s32, 3);
    ASSERT_EQ(0, ZVOP_NNX_Utils_JsonRead(h, "/param/f", &v));
    EXPECT_EQ(v.type, ZVOP_ValueFloat);
    EXPECT_FLOAT_EQ(v.value.f32, 3.0f);
    ASSERT_EQ(0, ZVOP_NNX_Utils_JsonRead(h, "/param/mix", &v));
    EXPECT_EQ(v.type, ZVOP_ValueArrayFloat);
    ASSERT_EQ(v.num, 2u);
    EXPECT_FLOAT_EQ(v.value.f32_array[0], 1.0f);
    EXPECT_FLOAT_EQ(v.value.f32_array[1], 2.5f);
    const float* first = v.value.f32_array;
    ASSERT_EQ(0, ZVOP_NNX_Utils_JsonRead(h, "/param/mix", &v));
    EXPECT_EQ(v.value.f32_array, first) << "array buffers are kept per key";
    ASSERT_EQ(0, ZVOP_NNX_Utils_JsonRead(h, "/param/ints", &v));
    EXPECT_EQ(v.type, ZVOP_ValueArrayInt);
    ASSERT_EQ(0, ZVOP_NNX_Utils_JsonRead(h, "/param/empty", &v));
    EXPECT_EQ(v.type, ZVOP_ValueArrayInt);
    EXPECT_EQ(v.num, 0u);
    m_log.clear();
    EXPECT_EQ(-1, ZVOP_NNX_Utils_JsonRead(h, "/param/bad", &v));
    EXPECT_TRUE(m_log.has("Elements inside the array must be the same type"));
    // The reader's own line is a fatal one, at the definitions' source.
    EXPECT_TRUE(m_log.has("Fatal][...src/core/NodeDef:")) << m_log.text();
    EXPECT_TRUE(m_log.has(" in get_nodedef_value] adaptive search type fail\n")) << m_log.text();
    EXPECT_EQ(-1, ZVOP_NNX_Utils_JsonRead(h, "/param/deep", &v));
    EXPECT_TRUE(m_log.has("unsupport type. only support one dim array."));
    for (const char* key : {"/param/big", "/param/huge", "/param/flag"})
        EXPECT_EQ(-1, ZVOP_NNX_Utils_JsonRead(h, key, &v)) << key;
    zvop_nnx_value_t a, b;
    ASSERT_EQ(0, ZVOP_NNX_Utils_JsonRead(h, "/param/name", &a));
    ASSERT_EQ(0, ZVOP_NNX_Utils_JsonRead(h, "/param/name", &b));
    EXPECT_NE(a.value.str, b.value.str) << "each read hands out a copy of its own";
    EXPECT_STREQ(a.value.str, "od");
    std::free(const_cast<char*>(a.value.str));
    std::free(const_cast<char*>(b.value.str));
    ZVOP_NNX_Utils_JsonDestroy(h);
}

// Outside documents: a number beyond the double range refuses the document, nesting 1000 deep
// parses (iteratively) and reads of values that do not fit their types fail with a log line.
TEST_F(Nn_Json, outsideNumbersNestingAndTypes) {
    for (const char* text : {"1e999", R"({"a": -66e666})", R"({"a": [1, 2, 1e400]})"}) {
        m_log.clear();
        EXPECT_EQ(nullptr, open(text)) << text;
        EXPECT_TRUE(m_log.has("in Model node.json Parser error")) << text;
    }
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    std::string objects;
    for (int i = 0; i < 1000; ++i) objects += R"({"k": )";
    objects += "1" + std::string(1000, '}');
    zvop_nnx_json_t h = open(R"({"deep": )" + deep + R"(, "obj": )" + objects + R"(, "big": 1e300,
        "wide": 18446744073709551615, "low": -2147483649, "ok": 7, "text": {"a": 1},
        "list": [1, "a", null]})");
    ASSERT_NE(nullptr, h) << m_log.text();
    zvop_nnx_value_t v;
    for (const char* key : {"/deep", "/obj", "/big", "/wide", "/low", "/text", "/list", "/obj/k"}) {
        m_log.clear();
        EXPECT_EQ(-1, ZVOP_NNX_Utils_JsonRead(h, key, &v)) << key;
        EXPECT_FALSE(m_log.text().empty()) << key;
    }
    ASSERT_EQ(0, ZVOP_NNX_Utils_JsonRead(h, "/ok", &v));
    EXPECT_EQ(v.value.s32, 7);
    std::string pointer;
    for (int i = 0; i < 1000; ++i) pointer += "/k";
    ASSERT_EQ(0, ZVOP_NNX_Utils_JsonRead(h, ("/obj" + pointer).c_str(), &v));
    EXPECT_EQ(v.value.s32, 1);
    EXPECT_EQ(0, ZVOP_NNX_Utils_JsonDestroy(h));
}

TEST_F(Nn_Json, createRefusals) {
    zvop_nnx_json_param_t param{};
    zvop_nnx_json_t h = nullptr;
    EXPECT_EQ(-1, ZVOP_NNX_Utils_JsonCreate(nullptr, &param));
    EXPECT_TRUE(m_log.has("handle is null"));
    EXPECT_EQ(-1, ZVOP_NNX_Utils_JsonCreate(&h, nullptr));
    EXPECT_TRUE(m_log.has("param is null"));
    EXPECT_EQ(-1, ZVOP_NNX_Utils_JsonCreate(&h, &param));
    EXPECT_TRUE(m_log.has("param json_path is null"));
    const std::string path = m_root.path() + "/empty.json";
    nntest::writeFile(path, {});
    param.json_path = path.c_str();
    for (uint32_t word : {0u, 7u, 29u}) {
        param.reserved[word] = 1;
        EXPECT_EQ(-1, ZVOP_NNX_Utils_JsonCreate(&h, &param)) << word;
        EXPECT_TRUE(m_log.has("reserved size:30 [" + std::to_string(word) + "] != 0")) << word;
        param.reserved[word] = 0;
    }
    EXPECT_EQ(h, nullptr) << "a refused create stores no handle";
    EXPECT_EQ(-1, ZVOP_NNX_Utils_JsonCreate(&h, &param));
    EXPECT_TRUE(m_log.has("file size is null"));
    EXPECT_TRUE(m_log.has("create_jsonh failed"));
    EXPECT_EQ(nullptr, open(R"({"a": 1} trailing)"));
    EXPECT_TRUE(m_log.has("in Model node.json Parser error"));
    EXPECT_EQ(-1, ZVOP_NNX_Utils_JsonRead(nullptr, "/a", nullptr));
    EXPECT_TRUE(m_log.has("or key:/a or value:"));
    EXPECT_EQ(0, ZVOP_NNX_Utils_JsonDestroy(nullptr));
}

TEST(Nn_JsonPaths, typedReaders) {
    rapidjson::Document d = parse(R"({"name": "n", "param": {"order": [0, 2, 3, 1], "empty": [],
        "f": 2, "big": 4294967296, "huge": 1e39, "abyss": -1e39, "lists": [[1, 2.5], [3]], "holes": [[1], []],
        "a": {"b": {"c": {"d": {"e": 1}}}}}})");
    UtilsFunc u;
    std::vector<int32_t> order{9};
    EXPECT_EQ(0, u.get_value(d, "param/order", order));
    EXPECT_EQ(order, (std::vector<int32_t>{9, 0, 2, 3, 1})) << "lists are appended to";
    for (const char* key : {"/param/order", "param/order/", "param//order"}) {
        std::vector<int32_t> again;
        EXPECT_EQ(0, u.get_value(d, key, again)) << key;
        EXPECT_EQ(again.size(), 4u);
    }
    std::vector<int32_t> none;
    EXPECT_EQ(-1, u.get_value(d, "param/empty", none));
    EXPECT_EQ(-1, u.get_value(d, "nothing/order", none));
    float f = 0;
    EXPECT_EQ(0, u.get_value(d, "param/f", f));
    EXPECT_FLOAT_EQ(f, 2.0f);
    EXPECT_EQ(-1, u.get_value(d, "param/big", f));
    EXPECT_EQ(-1, u.get_value(d, "param/huge", f));
    EXPECT_EQ(-1, u.get_value(d, "param/abyss", f));
    std::vector<std::vector<float>> lists;
    EXPECT_EQ(0, u.get_value(d, "param/lists", lists));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_FLOAT_EQ(lists[0][1], 2.5f);
    lists.clear();
    EXPECT_EQ(-1, u.get_value(d, "param/holes", lists));
    EXPECT_EQ(lists.size(), 1u) << "lists read before the empty one stay";
    LogCapture log;
    nntest::ScopedZvnnxLevel level(4);
    int32_t counted[8] = {};
    int32_t count = 3;
    EXPECT_EQ(-1, u.get_value(d, "param/order", counted, count));
    EXPECT_TRUE(log.has("param/order has too many members(4) which is more given(3)"));
    EXPECT_EQ(count, 3);
    count = 8;
    EXPECT_EQ(0, u.get_value(d, "param/order", counted, count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(counted[1], 2);
    // Counted arrays take only elements of their own kind.
    rapidjson::Document mixed =
        parse(R"({"ints": [1, "2"], "floats": [1.5, 1e39], "fine": [1, 2.5]})");
    count = 8;
    EXPECT_EQ(-1, u.get_value(mixed, "ints", counted, count));
    float floats[8] = {};
    count = 8;
    EXPECT_EQ(-1, u.get_value(mixed, "floats", floats, count)) << "beyond the float range";
    count = 8;
    EXPECT_EQ(0, u.get_value(mixed, "fine", floats, count));
    EXPECT_FLOAT_EQ(floats[1], 2.5f);
    int32_t e = 0;
    EXPECT_EQ(-1, u.get_value(d, "param/a/b/c/d", e)) << "an object is not an int";
    log.clear();
    EXPECT_EQ(-1, u.get_value(d, "param/a/b/c/d/e", e));
    EXPECT_TRUE(log.has("Unsupported parse depth(6) more than 5"));
    log.clear();
    EXPECT_EQ(-1, u.get_value(d, "param/a/b/c/d/x", e));
    EXPECT_TRUE(log.text().empty()) << "a path that does not exist fails silently";
    EXPECT_EQ(1, u.has_member(d, "param/a/b"));
    EXPECT_EQ(0, u.has_member(d, "param/a/x"));
    EXPECT_EQ(0, u.has_member(d, std::vector<std::string>{}));
    EXPECT_TRUE(log.has("keys size is 0."));
}

TEST(Nn_JsonPaths, nodeValueReader) {
    rapidjson::Document d = parse(R"({"name": "k", "type": "Constants", "param": {
        "top_num": 5, "ratio": 1.5, "list": [1, 2.5], "names": ["x", "y"]}})");
    CConstantsNodeDef def(&d);
    ASSERT_EQ(def.m_error_code, 0);
    NodeParamValue v{};
    ASSERT_EQ(0, get_nodedef_param(&def, "/top_num", &v));
    EXPECT_EQ(v.type, ZVOP_ValueInt);
    EXPECT_EQ(v.value.s32, 5);
    ASSERT_EQ(0, get_nodedef_value(&def, d, "/ratio", &v, 0));
    EXPECT_EQ(v.type, ZVOP_ValueFloat);
    EXPECT_EQ(v.num, 1u);
    EXPECT_FLOAT_EQ(v.value.f32, 1.5f);
    ASSERT_EQ(0, get_nodedef_value(&def, d, "/list", &v, 0));
    const void* buf = v.value.ptr;
    ASSERT_EQ(0, get_nodedef_value(&def, d, "/list", &v, 0));
    EXPECT_EQ(v.value.ptr, buf);
    ASSERT_EQ(0, get_nodedef_value(&def, d, "/names", &v, 0));
    EXPECT_EQ(v.type, ZVOP_ValueArrayString);
    EXPECT_STREQ(v.value.str_array[1], "y");
    EXPECT_EQ(-1, get_nodedef_value(&def, d, "/name", &v, 0)) << "outside param";
    ASSERT_EQ(0, get_nodedef_value(&def, d, "/name", &v, 1)) << "whole-object scope";
    EXPECT_EQ(v.type, ZVOP_ValueString);
    EXPECT_EQ(v.num, 1u);
    EXPECT_STREQ(v.value.str, "k");
}

// The reader's buffers are kept per key text: a later read under the same key reuses and refills
// the buffer, growing it when it needs more room; a failed read leaves the record and the
// definition as they were.
TEST(Nn_JsonPaths, nodeValueBuffersPerKey) {
    rapidjson::Document a = parse(R"({"name": "k", "type": "Constants", "param": {"v": [1, 2]}})");
    rapidjson::Document b = parse(R"({"param": {"v": [3.5, 4, 5, 6, 7]}})");
    rapidjson::Document c = parse(R"({"param": {"v": ["p", "q", "r", "s", "t", "u"]}})");
    CConstantsNodeDef def(&a);
    ASSERT_EQ(def.m_error_code, 0);
    NodeParamValue v{};
    ASSERT_EQ(0, get_nodedef_value(&def, b, "/v", &v, 0));
    ASSERT_EQ(v.type, ZVOP_ValueArrayFloat);
    ASSERT_EQ(v.num, 5u);
    EXPECT_EQ((std::vector<float>(v.value.f32_array, v.value.f32_array + 5)),
              (std::vector<float>{3.5f, 4, 5, 6, 7}));
    const void* grown = v.value.ptr;
    ASSERT_EQ(0, get_nodedef_value(&def, a, "/v", &v, 0));
    ASSERT_EQ(v.type, ZVOP_ValueArrayInt);
    ASSERT_EQ(v.num, 2u);
    EXPECT_EQ(v.value.ptr, grown) << "a buffer large enough is reused";
    EXPECT_EQ(v.value.s32_array[0], 1);
    EXPECT_EQ(v.value.s32_array[1], 2);
    ASSERT_EQ(0, get_nodedef_value(&def, c, "/v", &v, 0));
    ASSERT_EQ(v.type, ZVOP_ValueArrayString);
    ASSERT_EQ(v.num, 6u);
    for (uint32_t i = 0; i < v.num; ++i)
        EXPECT_EQ(v.value.str_array[i], c["param"]["v"][i].GetString()) << "texts stay in place";
    EXPECT_EQ(def.m_param_buffers.size(), 1u);

    LogCapture log;
    nntest::ScopedZvnnxLevel level(4);
    // Without "param" nothing is found, not even in the object's first member.
    rapidjson::Document none = parse(R"({"x": {"v": [2]}, "name": "k", "v": [1]})");
    rapidjson::Document bad = parse(R"({"param": {"v": [1, "a"], "o": {}, "h": [1.5, 1e39]}})");
    const NodeParamValue before = v;
    struct Row {
        const rapidjson::Value* scope;
        const char* key;
        int32_t flag;
        bool logged;
    };
    for (const Row& r :
         {Row{&none, "/v", 0, false}, Row{&a, "/w", 0, false}, Row{&a, "v", 0, false},
          Row{&bad, "/v", 0, true}, Row{&bad["param"]["v"], "/0", 0, false},
          Row{&bad, "/param/o", 1, true}, Row{&bad, "", 1, true}, Row{&bad, "/h", 0, true}}) {
        log.clear();
        EXPECT_EQ(-1, get_nodedef_value(&def, *r.scope, r.key, &v, r.flag)) << r.key;
        EXPECT_EQ(log.has("adaptive search type fail"), r.logged) << r.key << log.text();
        EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0) << r.key;
    }
    EXPECT_EQ(def.m_param_buffers.size(), 1u) << "failed reads add no buffer";
    EXPECT_EQ(-1, get_nodedef_value(nullptr, a, "/v", &v, 0));
    EXPECT_EQ(-1, get_nodedef_value(&def, a, nullptr, &v, 0));
    EXPECT_EQ(-1, get_nodedef_value(&def, a, "/v", nullptr, 0));
    EXPECT_EQ(-1, get_nodedef_param(nullptr, "/v", &v));
    EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0);
    ASSERT_EQ(0, get_nodedef_value(&def, none, "/v", &v, 1));
    EXPECT_EQ(v.num, 1u);
    EXPECT_EQ(def.m_param_buffers.size(), 1u) << "the same key text shares its buffer";
}

// Every list reader: a non-empty array of its kind is appended; an empty array, a missing key, a
// value that is no array and (left to us) an element of another kind fail and append nothing.
TEST(Nn_JsonPaths, listReadersRefuseWhatIsNoListOfTheirKind) {
    rapidjson::Document d = parse(R"({"p": {"texts": ["a", "b"], "floats": [1, 2.5],
        "ints": [3, 4], "nested": [[1], [2, 3]], "objects": [{"max": 1}, 2], "empty": [],
        "scalar": 5, "mixed": ["a", 1]}})");
    UtilsFunc u;
    using Reader = int32_t (*)(const UtilsFunc&, const rapidjson::Value&, const char*, size_t*);
    struct Row {
        const char* name;
        const char* good;
        size_t count;
        Reader read;
    };
    auto texts = [](const UtilsFunc& f, const rapidjson::Value& v, const char* k, size_t* n) {
        std::vector<std::string> out;
        const int32_t r = f.get_value(v, k, out);
        *n = out.size();
        return r;
    };
    auto floats = [](const UtilsFunc& f, const rapidjson::Value& v, const char* k, size_t* n) {
        std::vector<float> out;
        const int32_t r = f.get_value(v, k, out);
        *n = out.size();
        return r;
    };
    auto ints = [](const UtilsFunc& f, const rapidjson::Value& v, const char* k, size_t* n) {
        std::vector<int32_t> out;
        const int32_t r = f.get_value(v, k, out);
        *n = out.size();
        return r;
    };
    auto nested = [](const UtilsFunc& f, const rapidjson::Value& v, const char* k, size_t* n) {
        std::vector<std::vector<float>> out;
        const int32_t r = f.get_value(v, k, out);
        *n = out.size();
        return r;
    };
    auto values = [](const UtilsFunc& f, const rapidjson::Value& v, const char* k, size_t* n) {
        std::vector<const rapidjson::Value*> out;
        const int32_t r = f.get_value(v, k, out);
        *n = out.size();
        return r;
    };
    for (const Row& r : {Row{"texts", "p/texts", 2, texts}, Row{"floats", "p/floats", 2, floats},
                         Row{"ints", "p/ints", 2, ints}, Row{"nested", "p/nested", 2, nested},
                         Row{"values", "p/objects", 2, values}}) {
        size_t n = 0;
        EXPECT_EQ(0, r.read(u, d, r.good, &n)) << r.name;
        EXPECT_EQ(n, r.count) << r.name;
        for (const char* bad : {"p/empty", "p/missing", "p/scalar"}) {
            n = 9;
            EXPECT_EQ(-1, r.read(u, d, bad, &n)) << r.name << " " << bad;
            EXPECT_EQ(n, 0u) << r.name << " " << bad;
        }
        if (std::strcmp(r.name, "values") != 0) {  // any element is a value
            n = 9;
            EXPECT_EQ(-1, r.read(u, d, "p/mixed", &n)) << r.name;
            EXPECT_EQ(n, 0u) << r.name;
        }
    }
}
