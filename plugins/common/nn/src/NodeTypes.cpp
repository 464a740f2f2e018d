#define KV_SOURCE_NAME "src/utils/Datatype"

#include "plugins/common/nn/NodeTypes.h"

#include <cstdio>
#include <cstring>

#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {

namespace {

const char* const kNodeTypeNames[] = {
    "ToolConfig", "Preproc",         "Inference",   "Yolo",     "Resize",    "Convert",  "Norm",
    "Mean",       "Constants",       "DataConvert", "TopN",     "Split",     "Permute",  "Flatten",
    "STN",        "ResultTransform", "Custom",      "Register", "Transpose", "Proposal", "RoiAlign",
    "Algutils",   "VLFusionHead",
#ifndef KV_NNX_NODE_TYPES_WITHOUT_DETR
    "Detr",
#endif
};
constexpr int32_t kNodeTypeCount = sizeof kNodeTypeNames / sizeof kNodeTypeNames[0];

struct DataTypeRow {
    const char* lower;
    const char* upper;
    int32_t code;
};

const DataTypeRow kDataTypes[] = {
    {"uint8", "UINT8", 0},   {"int8", "INT8", 1},
    {"uint16", "UINT16", 2}, {"int16", "INT16", 3},
    {"mix", "MIX", 3},       {"int32", "INT32", 4},
    {"fp32", "FP32", 5},     {"fp64", "FP64", 6},
    {"fp16", "FP16", 7},     {"int32_q12", "INT32_Q12", 0xC004},
};

struct CsRow {
    const char* names[4];
    int32_t internal;
    int32_t ivs;
};

const CsRow kColourSpaces[] = {
    {{"i420", "I420", nullptr, nullptr}, 0, 0},    {{"y", "Y", "gray", "GRAY"}, 3, 1},
    {{"nv12", "NV12", nullptr, nullptr}, 12, 2},   {{"nv21", "NV21", nullptr, nullptr}, 15, 3},
    {{"rgb", "RGB", nullptr, nullptr}, 8, 4},      {{"rgbp", "RGBP", nullptr, nullptr}, 16, 5},
    {{"bgr", "BGR", nullptr, nullptr}, 17, 6},     {{"bgrp", "BGRP", nullptr, nullptr}, 18, 7},
    {{"argb", "ARGB", nullptr, nullptr}, 14, 101}, {{"rgba", "RGBA", nullptr, nullptr}, 21, 102},
    {{"bgra", "BGRA", nullptr, nullptr}, 23, 104},
};

}  // namespace

int32_t nodeTypeCount() {
    return kNodeTypeCount;
}

int32_t findNodeType(const std::string& name) {
    for (int32_t i = 0; i < kNodeTypeCount; ++i)
        if (name == kNodeTypeNames[i]) return i;
    return NodeTypeInvaild;
}

int32_t convertStringToNodeType(const std::string& name) {
    int32_t type = findNodeType(name);
    if (type == NodeTypeInvaild) NNX_LOGW("this nodetype %s is no support now \n", name.c_str());
    return type;
}

const char* getNodeTypeName(int32_t type) {
    return type >= 0 && type < kNodeTypeCount ? kNodeTypeNames[type] : nullptr;
}

int32_t convertStrToMatDt(const std::string& name) {
    for (const DataTypeRow& row : kDataTypes)
        if (name == row.lower || name == row.upper) return row.code;
    NNX_LOGE("Invalid datatype: %s\n", name.c_str());
    return ZVOP_NNX_EFAIL;
}

std::string convertMatDtToStr(int32_t type) {
    switch (type) {
        case 0:
            return "uint8";
        case 1:
            return "int8";
        case 2:
            return "uint16";
        case 3:
            return "int16";
        case 4:
            return "int32";
        case 5:
            return "fp32";
        case 6:
            return "fp64";
        case 7:
            return "fp16";
        case 0xC004:
            return "int32_q12";
        case 0x30:
            return "8uc4";
        default:
            break;
    }
    NNX_LOGE("Invalid datatype: %d\n", type);
    return "";
}

int32_t GetMatDtSize(int32_t type) {
    static const int32_t kSizes[8] = {1, 1, 2, 2, 4, 4, 8, 2};
    const uint32_t base = static_cast<uint32_t>(type) & 0xFu;
    if (base >= 8) {
        NNX_LOGE("Unsupported data type: %d\n", type);
        return ZVOP_NNX_EFAIL;
    }
    return kSizes[base];
}

int32_t syncMatDtToInferDt(int32_t type) {
    switch (type) {
        case 0:
            return 4;
        case 1:
            return 2;
        case 3:
            return 6;
        case 4:
            return 3;
        case 5:
            return 0;
        case 7:
            return 1;
        case 0xC004:
            return 5;
        default:
            break;
    }
    if ((static_cast<uint32_t>(type) & 0xFu) == 3) return 6;
    NNX_LOGE("Unsupported data type: %d.\n", type);
    return 7;
}

int32_t convertStrToCs(const std::string& name) {
    for (const CsRow& row : kColourSpaces)
        for (const char* n : row.names)
            if (n && name == n) return row.internal;
    NNX_LOGE("Invalid cs string:%s\n", name.c_str());
    return kCsInternalUnknown;
}

const char* convertCsToStr(int32_t ivs_cs) {
    for (const CsRow& row : kColourSpaces)
        if (row.ivs == ivs_cs) return row.names[0];
    NNX_LOGE("Invalid cs string:%d\n", ivs_cs);
    return "unknown";
}

int32_t convertIvsCsToImageCs(int32_t ivs_cs) {
    for (const CsRow& row : kColourSpaces)
        if (row.ivs == ivs_cs) return row.internal;
    std::printf("ERROR: invalid color space %d.\n", ivs_cs);
    return kCsInternalUnknown;
}

int32_t convertImageCsToIvsCs(int32_t image_cs) {
    for (const CsRow& row : kColourSpaces)
        if (row.internal == image_cs) return row.ivs;
    std::printf("ERROR: invalid color space %d.\n", image_cs);
    return kCsIvsUnknown;
}

int32_t convertStrToMemType(const std::string& name) {
    if (name == "host" || name == "HOST") return 0;
    if (name == "device" || name == "DEVICE") return 1;
    return 2;
}

int32_t convertStrToInferDevices(const std::string& name) {
    if (name == "x86" || name == "X86") return 0;
    if (name == "gpu" || name == "GPU") return 1;
    if (name == "dsp") return 4;
    if (name == "npu") return 5;
    if (name == "npu1") return 6;
    if (name.empty() || name == "default" || name == "DEFAULT") return 7;
    NNX_LOGW("Invalid run_device: %s\n", name.c_str());
    return 0;
}

int32_t convertScaleModeToNode(int32_t mode) {
    if (mode >= 0 && mode <= 3) return mode;
    std::printf("ERROR: invalid scale %d.\n", mode);
    return ZVOP_NNX_EFAIL;
}

int32_t convertScaleModeFromNode(int32_t mode) {
    if (mode >= 0 && mode <= 3) return mode;
    std::printf("ERROR: invalid scale %d.\n", mode);
    return 4;
}

const char* base64Alphabet() {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return kAlphabet;
}

}  // namespace NNX
}  // namespace ZVOP
