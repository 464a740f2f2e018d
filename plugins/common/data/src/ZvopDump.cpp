#include "plugins/common/data/zvop_dump.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/path/CameraPath.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

const char* baseTypeName(uint32_t type) {
    static const char* const names[8] = {"8U", "8S", "16U", "16S", "32S", "32F", "64F", "16F"};
    uint32_t b = type & 0xFu;
    return b < 8 ? names[b] : "NA";
}

const char* colorSpaceName(int cs) {
    static const char* const names[8] = {"YUV420", "Y",    "YUV420SP", "YUV420SP_VU",
                                         "RGB",    "RGBP", "BGR",      "BGRP"};
    return static_cast<unsigned>(cs) < 8 ? names[cs] : "UNKNOWN";
}

// Absolute, with "." and ".." folded, without following links.
std::string normalise(const std::string& path) {
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return "";
        full = std::string(cwd) + "/" + full;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        std::string part = full.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

// The file a dump name stands for, or "" when it would lie outside the directory (by default the
// dump directory). Dump names are built from blob and node names of model packages, so they are
// confined like outside input.
std::string confinedPath(const char* name, const char* dir = nullptr) {
    if (!dir) dir = std::getenv("ZVNNX_DUMP_PATH");
    std::string root = normalise(kv::cameraPath(dir && *dir ? dir : "./"));
    std::string path = normalise(kv::cameraPath(name));
    if (root.empty() || path.empty()) return "";
    if (root == "/") return path;
    if (path.compare(0, root.size(), root) != 0 || path.size() <= root.size() ||
        path[root.size()] != '/')
        return "";
    return path;
}

}  // namespace

extern "C" {

int ZVOP_Dump_ConfinedPath(const char* root, const char* name, char* out, size_t cap) {
    if (!name || !out || cap == 0) return ZVOP_EFAIL;
    std::string path = confinedPath(name, root);
    if (path.empty() || path.size() >= cap) return ZVOP_EFAIL;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 0;
}

void save_matrix_info(zvop_matrix_t matrix, FILE* file) {
    if (!file || !ZVOP_Matrix_Is_Valid(matrix)) return;
    const int n = ZVOP_Matrix_Ndims(matrix);
    const int32_t* sizes = ZVOP_Matrix_Sizes(matrix);
    const int32_t* steps = ZVOP_Matrix_Steps(matrix);
    std::fprintf(file, "Matrix sizes = [");
    for (int i = 0; i < n; ++i) {
        int32_t start = 0, length = 0;
        ZVOP_Matrix_GetActiveRange(matrix, i, &start, &length);
        std::fprintf(file, i + 1 < n ? "%d(start:%d,end:%d), " : "%d(start:%d,end:%d)]\n", sizes[i],
                     start, start + length - 1);
    }
    std::fprintf(file, "Step sizes = [");
    for (int i = 0; i < n; ++i) std::fprintf(file, i + 1 < n ? "%d, " : "%d ]\n", steps[i]);
    const uint32_t type = static_cast<uint32_t>(ZVOP_Matrix_Type(matrix));
    std::fprintf(file, "data_type = 0x%x ", type);
    std::fprintf(file, "(base_type = %s, q_value = %d, channel = %d)\n", baseTypeName(type),
                 static_cast<int>(static_cast<int8_t>((type >> 12) & 0xFFu)),
                 static_cast<int>(static_cast<uint8_t>((type >> 4) & 0xFFu)) + 1);
}

int save_matrix_bin(zvop_matrix_t matrix, const char* file_path) {
    const int element_size = ZVOP_Matrix_Is_Valid(matrix) ? ZVOP_Matrix_ElementSize(matrix) : 0;
    if (element_size <= 0) {
        ALG_LOG_AT_FN(1, "Error", "save_matrix_bin", "check parameter \"%s\" failed!\n",
                      "element_size > 0");
        return ZVOP_EPARAM;
    }
    const int ndim = ZVOP_Matrix_Ndims(matrix);
    if (!(ndim > 0 && ndim <= 8)) {
        ALG_LOG_AT_FN(1, "Error", "save_matrix_bin", "check parameter \"%s\" failed!\n",
                      "ndim > 0 && ndim <= 8");
        return ZVOP_EPARAM;
    }
    std::string path = file_path ? confinedPath(file_path) : "";
    if (path.empty()) {
        ALG_LOG_AT_FN(1, "Error", "save_matrix_bin",
                      "dump file %s lies outside the dump directory\n",
                      file_path ? file_path : "(null)");
        return ZVOP_EFAIL;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        ALG_LOG_AT_FN(1, "Error", "save_matrix_bin", "Failed to open file %s\n", path.c_str());
        return ZVOP_EFAIL;
    }
    ZVOP_Matrix_Read(matrix);
    const int32_t* sizes = ZVOP_Matrix_Sizes(matrix);
    int32_t index[8] = {};
    while (index[0] < sizes[0]) {
        const void* p = ZVOP_Matrix_Ptr2(matrix, index);
        if (!p || std::fwrite(p, static_cast<size_t>(element_size), 1, f) != 1) {
            ALG_LOG_AT_FN(1, "Error", "save_matrix_bin", "fwrite failed with element_size=%d\n",
                          element_size);
            std::fclose(f);
            return ZVOP_EFAIL;
        }
        ++index[ndim - 1];
        for (int d = ndim - 1; d >= 1 && index[d] >= sizes[d]; --d) {
            index[d] = 0;
            ++index[d - 1];
        }
    }
    std::fclose(f);
    return 0;
}

int ZVOP_Image_SaveBinary(zvop_image_t image, const char* file_name) {
    if (!ZVOP_Image_Is_Valid(image) || !file_name) {
        ALG_LOG_AT_FN(1, "Error", "ZVOP_Image_SaveBinary", "check parameter \"%s\" failed!\n",
                      "ZVOP_Image_Is_Valid(image) != 0 && file_name != NULL");
        return ZVOP_EFAIL;
    }
    char name[1024];
    int n = std::snprintf(name, sizeof name, "%s.info", file_name);
    if (n < 0 || n > 1022) {
        ALG_LOG_AT_FN(2, "Warning", "ZVOP_Image_SaveBinary",
                      "File name is too long to generate info file.\n");
        return ZVOP_EFAIL;
    }
    std::string infoPath = confinedPath(name);
    if (infoPath.empty()) {
        ALG_LOG_AT_FN(1, "Error", "ZVOP_Image_SaveBinary",
                      "dump file %s lies outside the dump directory\n", name);
        return ZVOP_EFAIL;
    }
    FILE* f = std::fopen(infoPath.c_str(), "w");
    if (!f) {
        ALG_LOG_AT_FN(1, "Error", "ZVOP_Image_SaveBinary", "Failed to open file %s\n",
                      infoPath.c_str());
        return ZVOP_EFAIL;
    }
    const int count = ZVOP_Image_MatrixNumber(image);
    const int cs = ZVOP_Image_ColorSpace(image);
    const int w = ZVOP_Image_Width(image), h = ZVOP_Image_Height(image);
    int32_t roi[4] = {0, 0, w - 1, h - 1};
    if (ZVOP_Image_HasValidROI(image)) ZVOP_Image_GetROI(image, roi);
    std::fprintf(f,
                 "width = %d, height = %d, roi ul.x = %d, ul.y = %d, lr.x = %d, lr.y = %d, "
                 "color_space = %s(%d), "
                 "matrix_number = %d\n",
                 w, h, roi[0], roi[1], roi[2], roi[3], colorSpaceName(cs), cs, count);
    for (int i = 0; i < count; ++i) {
        zvop_matrix_t m = ZVOP_Image_GetMatrix(image, i);
        save_matrix_info(m, f);
        n = std::snprintf(name, sizeof name, "%s.m%d", file_name, i);
        if (n < 0 || n > 1022) {
            ALG_LOG_AT_FN(2, "Warning", "ZVOP_Image_SaveBinary",
                          "file name is too long to generate mat file.\n");
            break;
        }
        save_matrix_bin(m, name);
    }
    std::fclose(f);
    return 0;
}

}  // extern "C"
