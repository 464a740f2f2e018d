// The framework's name tables, the model-key decoding, the text splitter and the version checks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "plugins/common/data/alg_basefunc_version.h"
#include "plugins/common/nn/JsonUtils.h"
#include "plugins/common/nn/ModelParser.h"
#include "plugins/common/nn/NodeTypes.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/nn/zvop_nnx.h"

using namespace ZVOP::NNX;

// Calls the lookup, decoding, splitting and version functions with fixed inputs and compares the
// results with literal codes and texts, so a shifted table row or a changed fallback value shows
// up here. Refusals are checked by their return value and often by their message too. Those
// messages arrive by three routes: the framework log read through LogCapture, standard output for
// scale modes and colour-space codes, and standard error for the version table. The tests share no
// variables, but several clear the log between steps so that an earlier message cannot satisfy a
// later check.
TEST(Nn_Names, nodeTypes) {
    EXPECT_EQ(nodeTypeCount(), 24);
    EXPECT_EQ(convertStringToNodeType("Detr"), 23);
    EXPECT_EQ(convertStringToNodeType("RoiAlign"), NodeTypeROIAlign);
    EXPECT_EQ(findNodeType("ToolConfig"), 0);
    LogCapture log;
    nntest::ScopedZvnnxLevel level(4);
    EXPECT_EQ(convertStringToNodeType("detr"), NodeTypeInvaild);
    EXPECT_TRUE(log.has("this nodetype detr is no support now"));
    EXPECT_TRUE(log.has("zvnnx Warning")) << log.text();
    // Without this clear, the warning about "detr" would still be in the text and the silence
    // check on findNodeType would fail.
    log.clear();
    EXPECT_EQ(findNodeType("preproc"), NodeTypeInvaild);
    EXPECT_TRUE(log.text().empty()) << "the silent lookup logs nothing";
    // Whole names only: a table name with more after it, or a part of one, is no node type.
    for (const char* name : {"STNx", "Detr ", "Preproc2", "ST", "", " Yolo"})
        EXPECT_EQ(findNodeType(name), NodeTypeInvaild) << "'" << name << "'";
    // Valid codes run from 0 to 23, one below the count; a code on either side yields a null
    // pointer, which callers must test before using the name as text.
    EXPECT_STREQ(getNodeTypeName(23), "Detr");
    EXPECT_EQ(getNodeTypeName(24), nullptr);
    EXPECT_EQ(getNodeTypeName(-1), nullptr);
}

TEST(Nn_Names, wholeTables) {
    // Every row of the node-type, data-type and colour-space tables, both ways.
    const char* const nodeTypes[24] = {
        "ToolConfig", "Preproc",     "Inference",    "Yolo",
        "Resize",     "Convert",     "Norm",         "Mean",
        "Constants",  "DataConvert", "TopN",         "Split",
        "Permute",    "Flatten",     "STN",          "ResultTransform",
        "Custom",     "Register",    "Transpose",    "Proposal",
        "RoiAlign",   "Algutils",    "VLFusionHead", "Detr"};
    // The array index is the expected code, so the order of the names matters: "Yolo" at index 3
    // must be found as 3, and 3 must give "Yolo" back.
    for (int32_t k = 0; k < 24; ++k) {
        EXPECT_EQ(findNodeType(nodeTypes[k]), k) << nodeTypes[k];
        EXPECT_STREQ(getNodeTypeName(k), nodeTypes[k]);
    }
    // One row ties both spellings of a type to its matrix code, its bytes per element and its
    // separate inference code. The inference code 7 is no type of its own: uint16 and fp64 both
    // get it because they have no inference counterpart.
    struct DataType {
        const char* lower;
        const char* upper;
        int32_t code, size, infer;
    } dataTypes[] = {
        {"uint8", "UINT8", 0, 1, 4},
        {"int8", "INT8", 1, 1, 2},
        {"uint16", "UINT16", 2, 2, 7},
        {"int16", "INT16", 3, 2, 6},
        {"int32", "INT32", 4, 4, 3},
        {"fp32", "FP32", 5, 4, 0},
        {"fp64", "FP64", 6, 8, 7},
        {"fp16", "FP16", 7, 2, 1},
        {"int32_q12", "INT32_Q12", 0xC004, 4, 5},
    };
    for (const DataType& d : dataTypes) {
        EXPECT_EQ(convertStrToMatDt(d.lower), d.code) << d.lower;
        EXPECT_EQ(convertStrToMatDt(d.upper), d.code) << d.upper;
        EXPECT_EQ(convertMatDtToStr(d.code), d.lower);
        EXPECT_EQ(GetMatDtSize(d.code), d.size) << d.lower;
        EXPECT_EQ(syncMatDtToInferDt(d.code), d.infer) << d.lower;
    }
    // Two numberings for the same colour space, which must not be mixed: nv12 is 12 in the
    // internal one and 2 in the ivs one.
    struct Cs {
        const char* lower;
        const char* upper;
        int32_t internal, ivs;
    } spaces[] = {
        {"i420", "I420", 0, 0},    {"y", "Y", 3, 1},          {"nv12", "NV12", 12, 2},
        {"nv21", "NV21", 15, 3},   {"rgb", "RGB", 8, 4},      {"rgbp", "RGBP", 16, 5},
        {"bgr", "BGR", 17, 6},     {"bgrp", "BGRP", 18, 7},   {"argb", "ARGB", 14, 101},
        {"rgba", "RGBA", 21, 102}, {"bgra", "BGRA", 23, 104},
    };
    for (const Cs& c : spaces) {
        EXPECT_EQ(convertStrToCs(c.lower), c.internal) << c.lower;
        EXPECT_EQ(convertStrToCs(c.upper), c.internal) << c.upper;
        EXPECT_EQ(convertIvsCsToImageCs(c.ivs), c.internal) << c.lower;
        // This takes the ivs code, although convertStrToCs returns the internal one, so the two
        // are not inverses: "nv12" becomes 12, but it is code 2 that turns back into "nv12".
        EXPECT_STREQ(convertCsToStr(c.ivs), c.lower);
    }
    // A second name for the code of "y"; the way back from that colour space gives "y", not
    // "gray".
    EXPECT_EQ(convertStrToCs("gray"), 3);
    struct Device {
        const char* name;
        int32_t code;
    } devices[] = {{"x86", 0}, {"X86", 0},  {"gpu", 1},     {"GPU", 1},     {"dsp", 4},
                   {"npu", 5}, {"npu1", 6}, {"default", 7}, {"DEFAULT", 7}, {"", 7}};
    // An empty name counts as "default" and gives 7, not an error.
    for (const Device& d : devices) EXPECT_EQ(convertStrToInferDevices(d.name), d.code) << d.name;
}

TEST(Nn_Names, dataTypes) {
    struct Row {
        const char* name;
        int32_t code;
    };
    // "mix" is another spelling of code 3, the int16 code. Names match in all lower or all upper
    // case, so "Int8" is refused with -1, as is the empty name.
    for (const Row& r : {Row{"uint8", 0}, Row{"INT8", 1}, Row{"uint16", 2}, Row{"mix", 3},
                         Row{"MIX", 3}, Row{"int32", 4}, Row{"fp32", 5}, Row{"FP64", 6},
                         Row{"fp16", 7}, Row{"int32_q12", 0xC004}, Row{"Int8", -1}, Row{"", -1}})
        EXPECT_EQ(convertStrToMatDt(r.name), r.code) << r.name;
    // The low four bits hold the base type and the next bits the channel count less one: 0x30 is
    // base 0 (uint8) with 3 + 1 = 4 channels, hence "8uc4".
    EXPECT_EQ(convertMatDtToStr(0x30), "8uc4");
    EXPECT_EQ(convertMatDtToStr(0xC004), "int32_q12");
    EXPECT_EQ(convertMatDtToStr(9), "");
    // The size is that of one channel: four uint8 channels still give 1, not 4.
    EXPECT_EQ(GetMatDtSize(0x30), 1);
    EXPECT_EQ(GetMatDtSize(0xC004), 4);
    EXPECT_EQ(GetMatDtSize(6), 8);
    EXPECT_EQ(GetMatDtSize(8), -1);
    // 0x13 is base type 3 with one extra channel. The int16 base is accepted whatever the channel
    // bits are, unlike the other bases.
    EXPECT_EQ(syncMatDtToInferDt(0x13), 6) << "int16 with two channels";
    EXPECT_EQ(syncMatDtToInferDt(5), 0);
    EXPECT_EQ(syncMatDtToInferDt(0xC004), 5);
    LogCapture log;
    nntest::ScopedZvnnxLevel level(4);
    EXPECT_EQ(syncMatDtToInferDt(2), 7);
    EXPECT_TRUE(log.has("Unsupported data type: 2."));
}

// The refusals at the tables' edges: every base type past fp16 has no size, a code outside the
// inference table is unsupported unless its base type is int16, and only the modes 0 to 3 pass.
TEST(Nn_Names, edgesOfTheTables) {
    // Only the low four bits decide: 0x1F and 0xC00F both have base 15, which is refused like a
    // plain 15.
    for (int32_t type : {8, 15, 0x1F, 0xC00F}) EXPECT_EQ(GetMatDtSize(type), -1) << type;
    EXPECT_EQ(GetMatDtSize(0x17), 2) << "fp16 with two channels";
    LogCapture log;
    nntest::ScopedZvnnxLevel level(4);
    // 0x15 has the fp32 base, yet it gives 7 while a plain 5 gives 0; for bases other than int16
    // the whole code has to match.
    for (int32_t type : {0x30, 0x10, 0x15, 6, 0xC005})
        EXPECT_EQ(syncMatDtToInferDt(type), 7) << type;
    EXPECT_EQ(syncMatDtToInferDt(0xC003), 6);
    EXPECT_EQ(GetMatDtSize(12), -1);
    // No earlier call in this test uses 12, so this message must come from the size lookup just
    // above. The newline in the pattern makes sure that the number ends there.
    EXPECT_TRUE(log.has("Unsupported data type: 12\n")) << log.text();
    EXPECT_EQ(convertStrToMatDt("fp32 "), -1);
    EXPECT_TRUE(log.has("Invalid datatype: fp32 \n"));
    log.clear();
    EXPECT_EQ(convertMatDtToStr(0x31), "");
    // The message prints the code in decimal: 0x31 is 3 * 16 + 1 = 49.
    EXPECT_TRUE(log.has("Invalid datatype: 49\n"));
    EXPECT_TRUE(log.has("zvnnx   Error")) << log.text();
    log.clear();
    // Upper case is accepted for x86, gpu and default, but not for dsp or the npu names. The
    // fallback 0 is also the code of x86, so only the warning tells a refused name from a real x86
    // request.
    for (const char* upper : {"DSP", "NPU1", "Npu"}) {
        EXPECT_EQ(convertStrToInferDevices(upper), 0) << upper;
        EXPECT_TRUE(log.has(std::string("Invalid run_device: ") + upper));
    }
    EXPECT_TRUE(log.has("zvnnx Warning")) << log.text();
    EXPECT_EQ(convertStrToCs("yuv"), 188);
    EXPECT_TRUE(log.has("Invalid cs string:yuv\n"));
    EXPECT_STREQ(convertCsToStr(9), "unknown");
    EXPECT_TRUE(log.has("Invalid cs string:9\n"));
    // These conversions print their errors to standard output, so LogCapture would not show them.
    // The capture has to be closed by GetCapturedStdout before the text can be checked.
    testing::internal::CaptureStdout();
    for (int32_t mode = 0; mode <= 3; ++mode) {
        EXPECT_EQ(convertScaleModeToNode(mode), mode);
        EXPECT_EQ(convertScaleModeFromNode(mode), mode);
    }
    // Here the fallback equals the refused input in both directions, -1 and 4, so the printed
    // lines below are what shows that the values were refused.
    EXPECT_EQ(convertScaleModeToNode(-1), -1);
    EXPECT_EQ(convertScaleModeFromNode(4), 4);
    EXPECT_EQ(convertImageCsToIvsCs(1), 9) << "1 is no internal code of the table";
    EXPECT_EQ(convertIvsCsToImageCs(103), 188);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("ERROR: invalid scale -1.\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ERROR: invalid scale 4.\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ERROR: invalid color space 1.\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ERROR: invalid color space 103.\n"), std::string::npos) << printed;
}

TEST(Nn_Names, colourSpacesDevicesAndModes) {
    // Goes from ivs code to internal code and back, for example 2 to 12 to 2. 103 is left out
    // because it has no row, although 102 and 104 do.
    for (int32_t k : {0, 1, 2, 3, 4, 5, 6, 7, 101, 102, 104})
        EXPECT_EQ(convertImageCsToIvsCs(convertIvsCsToImageCs(k)), k) << k;
    testing::internal::CaptureStdout();
    EXPECT_EQ(convertIvsCsToImageCs(8), 188);
    EXPECT_EQ(convertImageCsToIvsCs(999), 9);
    // The two directions have different fallbacks, -1 towards the node and 4 from it. Each is
    // tried with the other's value, so a function that merely returned its input would fail.
    EXPECT_EQ(convertScaleModeToNode(4), -1);
    EXPECT_EQ(convertScaleModeFromNode(-1), 4);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("ERROR: invalid color space 8.\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ERROR: invalid scale 4.\n"), std::string::npos) << printed;
    EXPECT_EQ(convertStrToCs("GRAY"), 3);
    EXPECT_EQ(convertStrToCs("nv21"), 15);
    EXPECT_EQ(convertStrToCs("Nv21"), 188);
    EXPECT_STREQ(convertCsToStr(104), "bgra");
    EXPECT_STREQ(convertCsToStr(103), "unknown");
    EXPECT_EQ(convertScaleModeToNode(3), 3);
    for (const auto& [name, kind] : std::vector<std::pair<std::string, int32_t>>{
             {"host", 0}, {"HOST", 0}, {"device", 1}, {"DEVICE", 1}, {"Host", 2}, {"Device", 2}})
        EXPECT_EQ(convertStrToMemType(name), kind) << name;
    LogCapture log;
    nntest::ScopedZvnnxLevel level(4);
    EXPECT_EQ(convertStrToInferDevices(""), 7);
    EXPECT_EQ(convertStrToInferDevices("npu1"), 6);
    EXPECT_EQ(convertStrToInferDevices("dsp"), 4);
    EXPECT_EQ(convertStrToInferDevices("x86"), 0);
    // Must stand before the "NPU" call, which logs a warning; it shows that the four accepted
    // names, the empty one included, are silent.
    EXPECT_TRUE(log.text().empty());
    EXPECT_EQ(convertStrToInferDevices("NPU"), 0);
    EXPECT_TRUE(log.has("Invalid run_device: NPU"));
}

// RFC 4648, section 10.
TEST(Nn_Names, base64TestVectors) {
    struct Row {
        const char* text;
        const char* bytes;
    };
    for (const Row& r :
         {Row{"", ""}, Row{"Zg==", "f"}, Row{"Zm8=", "fo"}, Row{"Zm9v", "foo"},
          Row{"Zm9vYg==", "foob"}, Row{"Zm9vYmE=", "fooba"}, Row{"Zm9vYmFy", "foobar"}}) {
        uint8_t out[16] = {};
        const size_t n = base64_decode(r.text, out, sizeof out);
        EXPECT_EQ(n, std::strlen(r.bytes)) << r.text;
        // The text is built from the returned length, so the check does not rely on a terminating
        // zero after the decoded bytes.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), r.bytes) << r.text;
    }
    uint8_t out[4] = {};
    EXPECT_EQ(base64_decode("Zm9v!Zm9v", out, sizeof out), 3u) << "stops outside the alphabet";
    // The first four characters give three bytes; the fifth carries only six bits, too few for
    // another byte.
    EXPECT_EQ(base64_decode("Zm9vY", out, sizeof out), 3u) << "a last single character is no byte";
    // The return value is the full decoded length, not the number of bytes stored: 6 for a
    // capacity of 2. A caller has to compare it with the capacity before reading that many bytes.
    EXPECT_EQ(base64_decode("Zm9vYmFy", out, 2), 6u) << "counts beyond the capacity";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "fo");
}

TEST(Nn_Names, splitString) {
    struct Row {
        const char* text;
        std::vector<std::string> pieces;
    };
    for (const Row& r : {Row{"", {}}, Row{"abc", {"abc"}}, Row{"npu:1.0.2", {"npu", "1.0.2"}},
                         Row{"npu:", {"npu"}}, Row{":a", {"", "a"}}, Row{"a::b", {"a", "", "b"}},
                         Row{"1.2.3.4", {"1", "2", "3", "4"}}}) {
        std::vector<std::string> out;
        split_string(r.text, r.text[0] == '1' ? "." : ":", out);
        EXPECT_EQ(out, r.pieces) << r.text;
    }
    std::vector<std::string> kept{"x"};
    // Appends to what the vector already holds, so "x" stays first, and drops the empty pieces
    // between and around the slashes.
    split_string_nonempty("/param//order/", "/", kept);
    EXPECT_EQ(kept, (std::vector<std::string>{"x", "param", "order"}));
}

TEST(Nn_Names, cfgVersion) {
    LogCapture log;
    nntest::ScopedZvnnxLevel level(4);
    // A null message marks an accepted text. The major number must be 1 and the minor at most 48;
    // a fourth part is tolerated, and "1a" still counts as major 1.
    struct Row {
        const char* text;
        int32_t result;
        const char* message;
    };
    for (const Row& r :
         {Row{"1.48.0", 0, nullptr}, Row{"1.2.3.4", 0, nullptr},
          Row{"1.49.0", -1, "cfg minor version is too high. in model cfg minor: 49"},
          Row{"2.0.0", -1, "cfg major not match. in model cfg major : 2, in nnx major : 1"},
          Row{"1a.2.0", 0, nullptr},
          Row{"0.9.0", -1, "cfg major not match. in model cfg major : 0"},
          Row{"1.0", -1, "cfg version format error. must major.minor.patch"}}) {
        log.clear();
        EXPECT_EQ(check_cfg_version(r.text), r.result) << r.text;
        if (r.message) {
            EXPECT_TRUE(log.has(r.message)) << r.text << ": " << log.text();
        }
    }
}

TEST(Nn_Names, pictureMemoryKind) {
    EXPECT_EQ(nnx_mem_type_query(), 1);
}

TEST(Nn_Version, textAndStatusFromEightThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    const char* seen[8] = {};
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([&, k] {
            // Each thread writes only its own slot of the array, so only the shared failure
            // counter has to be atomic.
            if (nnx_get_version(&seen[k]) != 0) ++bad;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    // Compares the pointers, not the characters: each thread must get the same address, not just
    // equal text.
    for (const char* s : seen) EXPECT_EQ(s, seen[0]) << "one text for the process";
    const std::string text = seen[0];
    EXPECT_EQ(text.rfind("[zvnnx] V2.2.0.1538781\n[alg_basefunc] V1.0.0.1539024", 0), 0u) << text;
    EXPECT_NE(text.find("[zvivs_utils] V2.0.0."), std::string::npos) << text;
    size_t lines = 0;
    // Moving one character on after a match keeps find from returning the same place again; the
    // loop ends at npos.
    for (size_t at = 0; (at = text.find("[alg_basefunc]", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 1u) << "repeated lines are kept once";
}

namespace {

int32_t oneBelow(const char** text) {
    *text = "[alg_basefunc] V1.0.0.1533137";
    return 0;
}

}  // namespace

TEST(Nn_Version, buildNumberOneBelowFailsTheRow) {
    const alg_version_row_t rows[1] = {{"[alg_basefunc] V1.0.0.1533138", &oneBelow}};
    char* text = nullptr;
    // The failure is reported on standard error, so neither LogCapture nor a standard output
    // capture would serve here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(alg_version_check("[zvnnx] V2.2.0.1538781", rows, 1, &text), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Check version failed."), std::string::npos) << err;
    // The caller releases the text with free; as the pointer starts out null, this also holds if
    // the check stored nothing.
    std::free(text);
}
