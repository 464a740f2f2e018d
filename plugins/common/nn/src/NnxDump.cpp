/*
 * Writes tensors, images and profiling results to files in a dump directory. Blob dumps enter
 * through dump_blob, which builds the file stem, sets the thread's dump root and hands the handle
 * to dump_matrix or, for an image, to dump_image, which feeds its planes to dump_matrix one by
 * one. dump_matrix turns the format number into a file name and either a binary file, a text
 * listing or both. The two profile writers produce JSON from per-node vectors: one replaces the
 * file on each call, the other grows an array across calls and relies on the caller's run_counter
 * to know which call it is in.
 */
#include "plugins/common/nn/NnxDump.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_dump.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {

namespace {

// The dump directory that the current write is confined to (NULL: ZVNNX_DUMP_PATH).
thread_local const char* t_dump_root = nullptr;

// Sets the thread's dump root for one block and puts the previous one back on any exit, so scopes
// can nest. Only the pointer is kept, so the string behind root must outlive the scope.
struct RootScope {
    const char* saved;
    explicit RootScope(const char* root) : saved(t_dump_root) { t_dump_root = root; }
    ~RootScope() { t_dump_root = saved; }
};

// Only the low four bits choose the name; the bits above carry other fields. Type 0x15 has 5 in
// the low bits and gives "32F", while 8 to 15 give "None".
const char* typeSuffix(uint32_t type) {
    static const char* const kNames[8] = {"8U", "8S", "16U", "16S", "32S", "32F", "64F", "16F"};
    const uint32_t b = type & 0xFu;
    return b < 8 ? kNames[b] : "None";
}

// Copies element `index` out of a buffer of `bytes` bytes and leaves *out alone when it does not
// fit. With 4-byte elements and 10 bytes, index 1 reads bytes 4 to 7, but index 2 would need bytes
// 8 to 11 and returns false.
template <class T>
bool readValue(const uint8_t* base, uint64_t bytes, uint64_t index, T* out) {
    const uint64_t at = index * sizeof(T);
    // Dividing back shows whether index * sizeof(T) wrapped for the wider types; a wrapped product
    // could otherwise look like a small, valid offset.
    if (at + sizeof(T) > bytes || at / sizeof(T) != index) return false;
    // memcpy puts no alignment demand on base + at, which a cast to T* would.
    std::memcpy(out, base + at, sizeof(T));
    return true;
}

}  // namespace

// An explicit dir wins over the thread's root. The path is resolved before anything is opened, so
// a refused path creates no file. The caller must test for NULL and owns the returned FILE.
FILE* openDumpFile(const char* dir, const std::string& path, const char* mode) {
    char resolved[4096];
    if (ZVOP_Dump_ConfinedPath(dir ? dir : t_dump_root, path.c_str(), resolved, sizeof resolved) !=
        0) {
        NNX_LOGE_FN("openDumpFile", "dump file %s lies outside the dump directory\n", path.c_str());
        return nullptr;
    }
    return std::fopen(resolved, mode);
}

std::string jsonEscape(const std::string& text) {
    std::string out;
    // The unsigned type matters: as signed char, the bytes of UTF-8 sequences from 0x80 up would
    // be negative, pass the < 0x20 test and be escaped instead of copied.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int dump_bin(const std::string& path, const void* data, int bytes) {
    FILE* fp = openDumpFile(nullptr, path, "wb");
    if (!fp) {
        NNX_LOGE_FN("dump_bin", "%s\n", "(NULL != (fp))");
        return ZVOP_NNX_EFAIL;
    }
    // A zero or negative count, or null data, leaves an empty file and still returns 0.
    if (bytes > 0 && data) std::fwrite(data, 1, static_cast<size_t>(bytes), fp);
    std::fclose(fp);
    return 0;
}

// Writes the elements one at a time by index vector, so padding between rows never reaches the
// file. The file is opened before the matrix is checked, which is why each error path has to close
// it; an error midway leaves the elements written so far.
int dump_bin_nostride(const std::string& path, zvop_matrix_t matrix) {
    const char* fn = "dump_bin_nostride";
    FILE* fp = openDumpFile(nullptr, path, "wb");
    if (!fp) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (fp))");
        return ZVOP_NNX_EFAIL;
    }
    const int element_size = ZVOP_Matrix_ElementSize(matrix);
    if (element_size < 1) {
        std::fclose(fp);
        NNX_LOGE_FN(fn, "element_size:%d <=0\n", element_size);
        return ZVOP_NNX_EFAIL;
    }
    const int ndim = ZVOP_Matrix_Ndims(matrix);
    // The upper limit is the capacity of the index array below.
    if (ndim <= 0 || ndim > 8) {
        std::fclose(fp);
        NNX_LOGE_FN(fn, "ndim:%d <=0 || >8\n", ndim);
        return ZVOP_NNX_EFAIL;
    }
    const int32_t* sizes = ZVOP_Matrix_Sizes(matrix);
    if (!sizes) {
        std::fclose(fp);
        NNX_LOGE_FN(fn, "sizes is null\n");
        return ZVOP_NNX_EFAIL;
    }
    int32_t index[8] = {0};
    while (true) {
        const void* cur_ptr = ZVOP_Matrix_Ptr2(matrix, index);
        if (!cur_ptr) {
            std::fclose(fp);
            NNX_LOGE_FN(fn, "cur_ptr is null\n");
            return ZVOP_NNX_EFAIL;
        }
        if (std::fwrite(cur_ptr, static_cast<size_t>(element_size), 1, fp) != 1) {
            std::fclose(fp);
            NNX_LOGE_FN(fn, "fwrite failed with element_size=%d\n", element_size);
            return ZVOP_NNX_EFAIL;
        }
        // Next index vector in row-major order; done when the first index runs out.
        int d = ndim - 1;
        // Works like an odometer. For sizes {2, 3} the last index runs 0, 1, 2, then resets and
        // carries into the first; after (1, 2) the carry reaches d == 0 and overflows there, so
        // the walk ends with 6 elements written.
        while (++index[d] >= sizes[d]) {
            index[d] = 0;
            if (d == 0) {
                std::fclose(fp);
                return 0;
            }
            --d;
        }
    }
}

// Brings the matrix to five axes, so that one loop nest serves 1 to 5 dimensions, and reads
// straight from the buffer using the byte steps. Failures are logged or simply end the dump, since
// the function has no result to report them with.
void dump_matrix(const std::string& path, zvop_matrix_t matrix, int format) {
    const char* fn = "dump_matrix";
    ZVOP_Matrix_Read(matrix);
    const int n = ZVOP_Matrix_Ndims(matrix);
    const int32_t* msizes = ZVOP_Matrix_Sizes(matrix);
    const int32_t* msteps = ZVOP_Matrix_Steps(matrix);
    const uint32_t type = static_cast<uint32_t>(ZVOP_Matrix_Type(matrix));
    zvop_buffer_t buffer = ZVOP_Matrix_GetBuffer(matrix);
    const uint8_t* base = static_cast<const uint8_t*>(ZVOP_Buffer_Ptr(buffer));
    const uint64_t bytes = ZVOP_Buffer_Size(buffer);
    if (n < 1 || n > 5 || !msizes || !msteps) {
        NNX_LOGE_FN(fn,
                    "currnt only support ndims greater than 0 and less than %d; but now ndims = "
                    "%d\n",
                    5, n);
        return;
    }
    int64_t size[5], step[5], from[5], to[5];
    // Real axes are right-aligned and the leading ones padded with size 1. A matrix of sizes {3,
    // 4} has first = 3 and becomes {1, 1, 1, 3, 4}; the padded axes run only over index 0, so
    // their step adds nothing to the offset.
    const int first = 5 - n;
    for (int k = 0; k < 5; ++k) {
        if (k < first) {
            size[k] = 1;
            step[k] = msteps[0];
            from[k] = 0;
            to[k] = 1;
        } else {
            size[k] = msizes[k - first];
            step[k] = msteps[k - first];
            from[k] = 0;
            to[k] = size[k];
        }
    }
    int32_t start = 0, length = 0;
    int ret = ZVOP_Matrix_GetActiveRange(matrix, 0, &start, &length);
    if (ret != 0) {
        NNX_LOGE_FN(fn, "dump data(%s), get active range fail!!! ret:%d \n", path.c_str(), ret);
        return;
    }
    if (length <= 0) {
        NNX_LOGW_FN(fn, "dump data(%s), get active range fail!!! start:%d length:%d\n",
                    path.c_str(), start, length);
        return;
    }
    // Only the outermost real axis is narrowed to the active range: start 2 and length 3 print
    // entries 2, 3 and 4. The file name still carries the full size. Widening before the addition
    // keeps the sum from overflowing 32 bits.
    from[first] = start;
    to[first] = static_cast<int64_t>(start) + length;
    // The stride format divides by these steps, so a zero step has to stop the dump before that
    // point.
    for (int k = 0; k < 5; ++k)
        if (step[k] == 0) return;
    // The name holds four sizes, or five for a 5-D matrix. Sizes {3, 4} of type 32F give
    // "<path>.1_1_3_4.32F", followed by the ending for the format.
    std::string name = path + ".";
    for (int k = n == 5 ? 0 : 1; k < 5; ++k)
        name += (k > (n == 5 ? 0 : 1) ? "_" : "") + std::to_string(size[k]);
    name += ".";
    name += typeSuffix(type);
    switch (format) {
        case 1:
            name += "_stride";
            // Replaces the two innermost sizes by what the steps leave room for, so row padding is
            // printed too. In a 4-D matrix with 4-byte elements, a 128-byte row step and a
            // 4096-byte plane step, this gives 32 rows of 32 values even if the width is 28.
            to[3] = step[2] / step[3];
            to[4] = step[3] / step[4];
            break;
        case 2:
            // Writes the buffer from its first byte, padding included and without regard to the
            // active range. dump_bin takes an int count, hence the cap at INT_MAX.
            dump_bin(name + ".bin", base, bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes));
            return;
        case 3:
            dump_bin_nostride(name + "_nostride.bin", matrix);
            return;
        case 4:
            name += "_col";
            break;
        case 5:
            // Unlike format 3 this does not return, so the text listing is written as well.
            dump_bin_nostride(name + "_nostride.bin", matrix);
            break;
        default:
            break;
    }
    const std::string file = name + ".txt";
    FILE* fp = openDumpFile(nullptr, file, "w");
    if (!fp) {
        NNX_LOGE_FN(fn, "Failed to open file:%s\n", file.c_str());
        return;
    }
    const uint32_t btype = type & 0xFu;
    int base_size = 0;
    switch (btype) {
        case 0:
        case 1:
            base_size = 1;
            break;
        case 3:
            base_size = 2;
            break;
        case 4:
        case 5:
            base_size = 4;
            break;
        case 6:
            base_size = 8;
            break;
        // 16U, 16F and codes from 8 up have no text form here. The file is already open by now and
        // must be closed before leaving.
        default:
            NNX_LOGE_FN(fn, "Unsupported save datatype %d\n", static_cast<int>(type));
            std::fclose(fp);
            return;
    }
    // The channel field stores the count minus one: type 0x15 has 1 there and so two channels.
    const int channels = static_cast<int>((type >> 4) & 0xFFu) + 1;
    // The field is a signed count of fractional bits, and the int8_t cast restores the sign. With
    // 8 the scale is 1/256 and a stored 384 prints as 1.500000; with 0xFF, q is -1 and the scale
    // is 2. Only the 16S and 32S branches apply it.
    const int q = static_cast<int8_t>((type >> 12) & 0xFFu);
    const float scale = static_cast<float>(std::pow(2.0, -q));
    std::ostringstream os;
    // Cleared by the first read that falls outside the buffer. Each loop tests it, so the whole
    // nest ends there, and the text collected up to that point is still written.
    bool inside = true;
    for (int64_t i0 = from[0]; inside && i0 < to[0]; ++i0)
        for (int64_t i1 = from[1]; inside && i1 < to[1]; ++i1)
            for (int64_t i2 = from[2]; inside && i2 < to[2]; ++i2)
                for (int64_t i3 = from[3]; inside && i3 < to[3]; ++i3) {
                    for (int64_t i4 = from[4]; inside && i4 < to[4]; ++i4) {
                        const int64_t at = i0 * step[0] + i1 * step[1] + i2 * step[2] +
                                           i3 * step[3] + i4 * step[4];
                        for (int c = 0; c < channels; ++c) {
                            // Turns the byte offset into an element index, with a position's
                            // channels lying next to each other. For 4-byte elements, offset 32
                            // and channel 1 give index 9, that is bytes 36 to 39.
                            const uint64_t index = static_cast<uint64_t>(at / base_size + c);
                            os << std::left;
                            if (btype == 0) {
                                uint8_t v;
                                if (!(inside = readValue(base, bytes, index, &v))) break;
                                os << std::setw(3) << static_cast<unsigned>(v);
                            } else if (btype == 1) {
                                int8_t v;
                                if (!(inside = readValue(base, bytes, index, &v))) break;
                                os << std::setw(4) << static_cast<int>(v);
                            } else if (btype == 3) {
                                int16_t v;
                                if (!(inside = readValue(base, bytes, index, &v))) break;
                                os << std::fixed << std::setprecision(6) << std::setw(12)
                                   << static_cast<float>(v) * scale;
                            } else if (btype == 4) {
                                int32_t v;
                                if (!(inside = readValue(base, bytes, index, &v))) break;
                                os << std::fixed << std::setprecision(6) << std::setw(12)
                                   << static_cast<float>(v) * scale;
                            } else if (btype == 5) {
                                float v;
                                if (!(inside = readValue(base, bytes, index, &v))) break;
                                os << std::fixed << std::setprecision(6) << std::setw(12) << v;
                            } else {
                                double v;
                                if (!(inside = readValue(base, bytes, index, &v))) break;
                                os << std::fixed << std::setprecision(6) << std::setw(12) << v;
                            }
                            os << " ";
                            // In the column format each value ends its own line, and the newline
                            // after the innermost loop then leaves a blank line between rows.
                            if (format == 4) os << "\n";
                        }
                    }
                    os << "\n";
                }
    const std::string text = os.str();
    std::fwrite(text.data(), 1, text.size(), fp);
    std::fclose(fp);
}

// Apart from format 2, which saves the image as a whole, each plane becomes a dump of its own with
// the plane number appended to the path, such as "<path>.0".
void dump_image(const std::string& path, zvop_image_t image, int format) {
    if (format == 2) {
        ZVOP_Image_SaveBinary(image, path.c_str());
        return;
    }
    const int planes = ZVOP_Image_MatrixNumber(image);
    for (int i = 0; i < planes; ++i) {
        char name[1024];
        std::snprintf(name, sizeof name, "%s.%d", path.c_str(), i);
        dump_matrix(name, ZVOP_Image_GetMatrix(image, i), format);
    }
}

// Builds names such as "<dir>/net.Output_2.conv1" from prefix "net", index 2 and blob "conv1"; an
// empty prefix drops out along with its dot. A handle that is neither a valid matrix nor a valid
// image writes nothing.
void dump_blob(const std::string& dir, int index, const std::string& blob, void* handle, int format,
               bool output, const std::string& prefix) {
    std::string path = dir + "/";
    if (!prefix.empty()) path += prefix + ".";
    path += output ? "Output_" : "Input_";
    path += std::to_string(index) + "." + blob;
    // Has to be in place before the dump calls below, because they open their files with a null
    // dir and thus fall back to this root. dir outlives the scope, as the stored pointer requires.
    RootScope scope(dir.c_str());
    if (ZVOP_Matrix_Is_Valid(handle)) {
        if (ZVOP_Matrix_Has_Ptr_HW(handle))
            ZVOP_Matrix_Write_HW(handle);
        else
            ZVOP_Matrix_Write(handle);
        dump_matrix(path, handle, format);
    } else if (ZVOP_Image_Is_Valid(handle)) {
        dump_image(path, handle, format);
    }
}

namespace {

// Joins the split 64-bit sizes: words 0 and 2 are the low and high half for the host, 1 and 3 for
// the device, the order nodeMemInfo writes. {5, 7, 1, 0} means 4294967301 host bytes and 7 device
// bytes. The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
uint64_t words64(const MemWords& w, bool device) {
    return device ? (static_cast<uint64_t>(w[3]) << 32) | w[1]
                  : (static_cast<uint64_t>(w[2]) << 32) | w[0];
}

std::string profilePath(const std::string& dir, const std::string& alg_name) {
    return dir + "/profile." + alg_name + ".json";
}

}  // namespace

// Replaces the profile with the figures of this call. CPU latency, run_batch and run_counter
// matter only when not_cover hands the work to the appending writer; here the counter stays as it
// is.
int dump_profile_result(const std::string& dir, const std::string& alg_name,
                        const std::vector<std::string>& node_names,
                        const std::vector<uint64_t>& latency_us,
                        const std::vector<uint64_t>& cpu_latency_ns,
                        const std::vector<MemWords>& mem, bool not_cover, int& run_counter,
                        uint32_t run_batch) {
    if (not_cover)
        return dump_profile_result_not_cover(dir, alg_name, node_names, latency_us, cpu_latency_ns,
                                             mem, run_counter, run_batch);
    FILE* hOut = openDumpFile(dir.c_str(), profilePath(dir, alg_name), "w");
    if (!hOut) {
        NNX_LOGE_FN("dump_profile_result", "%s\n", "(NULL != (hOut))");
        return ZVOP_NNX_EFAIL;
    }
    std::fputs("{\n    \"profile\": {\n", hOut);
    uint64_t sum_lat = 0, sum_host = 0, sum_dev = 0;
    const char* entry =
        "        \"%s\":{\n            \"latency\"      : \"%f ms\",\n            "
        "\"host_mem_size\": \"%llu KB\",\n            \"dev_mem_size\" : \"%llu KB\"\n        "
        "}%s\n";
    for (size_t i = 0; i < node_names.size(); ++i) {
        // node_names sets the number of entries; a node without a figure in one of the other
        // vectors counts as 0. Latency arrives in microseconds, so 2500 prints as 2.500000 ms.
        const uint64_t lat = i < latency_us.size() ? latency_us[i] : 0;
        const uint64_t host = i < mem.size() ? words64(mem[i], false) : 0;
        const uint64_t dev = i < mem.size() ? words64(mem[i], true) : 0;
        char buf[512];
        std::snprintf(buf, sizeof buf, entry, jsonEscape(node_names[i]).c_str(),
                      static_cast<double>(lat) / 1000.0,
                      static_cast<unsigned long long>(host >> 10),
                      static_cast<unsigned long long>(dev >> 10), ",");
        std::fputs(buf, hOut);
        sum_lat += lat;
        // Totals are kept in bytes and rounded to KB only when printed, so they can exceed the sum
        // of the printed entries: two nodes of 1536 bytes show 1 KB each, but the sum shows 3 KB.
        sum_host += host;
        sum_dev += dev;
    }
    char buf[512];
    // The sum goes last with an empty ending in place of the comma, which keeps the object valid
    // JSON even when there are no nodes.
    std::snprintf(buf, sizeof buf, entry, "sum", static_cast<double>(sum_lat) / 1000.0,
                  static_cast<unsigned long long>(sum_host >> 10),
                  static_cast<unsigned long long>(sum_dev >> 10), "");
    std::fputs(buf, hOut);
    std::fputs("    }\n}", hOut);
    std::fclose(hOut);
    return 0;
}

// Keeps one JSON array with one object per recorded run. The first call only counts and writes
// nothing, the second starts the file, and later ones append, so the caller has to pass the same
// counter each time.
int dump_profile_result_not_cover(const std::string& dir, const std::string& alg_name,
                                  const std::vector<std::string>& node_names,
                                  const std::vector<uint64_t>& latency_us,
                                  const std::vector<uint64_t>& cpu_latency_ns,
                                  const std::vector<MemWords>& mem, int& run_counter,
                                  uint32_t run_batch) {
    const char* fn = "dump_profile_result_not_cover";
    ++run_counter;
    if (run_counter == 1) return 0;
    const std::string path = profilePath(dir, alg_name);
    FILE* hOut = nullptr;
    if (run_counter == 2) {
        hOut = openDumpFile(dir.c_str(), path, "w");
        if (!hOut) {
            NNX_LOGE_FN(fn, "%s\n", "(NULL != (hOut))");
            return ZVOP_NNX_EFAIL;
        }
        std::fputs("[\n{", hOut);
    } else {
        // "r+" keeps the old content and allows overwriting inside it; "w" would empty the file,
        // and "a" would force writes to the end whatever the seek position.
        hOut = openDumpFile(dir.c_str(), path, "r+");
        if (!hOut) {
            NNX_LOGE_FN(fn, "%s\n", "(NULL != (hOut))");
            return ZVOP_NNX_EFAIL;
        }
        std::fseek(hOut, 0, SEEK_END);
        const long length = std::ftell(hOut);
        // Too short to hold the "}\n]" that ends a finished array, so the run is skipped without
        // an error.
        if (length < 3) {
            std::fclose(hOut);
            return 0;
        }
        // Steps back over the closing newline and bracket. Writing ",\n{" there turns the tail
        // "}\n]" into "},\n{", and the end of this function closes the array again, so the file is
        // complete after each call.
        std::fseek(hOut, -2, SEEK_END);
        std::fputs(",\n{", hOut);
    }
    std::fprintf(hOut, "\"run_batch\":%u,", run_batch);
    uint64_t sum_lat = 0, sum_cpu = 0, sum_host = 0, sum_dev = 0;
    for (size_t i = 0; i < node_names.size(); ++i) {
        const uint64_t lat = i < latency_us.size() ? latency_us[i] : 0;
        const uint64_t cpu = i < cpu_latency_ns.size() ? cpu_latency_ns[i] : 0;
        const uint64_t host = i < mem.size() ? words64(mem[i], false) : 0;
        const uint64_t dev = i < mem.size() ? words64(mem[i], true) : 0;
        // Each node entry can end in a comma because the sum entry always follows. CPU time is in
        // nanoseconds, hence the division by 1000000 where device latency takes 1000.
        std::fprintf(hOut,
                     "\"%s\":{\"latency\":\"%f ms\",\"latency(CPU)\":\"%f ms\",\"host_mem_size\":"
                     "\"%llu KB\",\"dev_mem_size\":\"%llu KB\"},",
                     jsonEscape(node_names[i]).c_str(), static_cast<double>(lat) / 1000.0,
                     static_cast<double>(cpu) / 1000000.0,
                     static_cast<unsigned long long>(host >> 10),
                     static_cast<unsigned long long>(dev >> 10));
        sum_lat += lat;
        sum_cpu += cpu;
        sum_host += host;
        sum_dev += dev;
    }
    std::fprintf(hOut,
                 "  \"%s\":{\"latency\":\"%f ms\",\"latency(CPU)\":\"%f ms\",\"host_mem_size\":"
                 "\"%llu KB\",\"dev_mem_size\":\"%llu KB\"}",
                 "sum", static_cast<double>(sum_lat) / 1000.0,
                 static_cast<double>(sum_cpu) / 1000000.0,
                 static_cast<unsigned long long>(sum_host >> 10),
                 static_cast<unsigned long long>(sum_dev >> 10));
    std::fputs("}\n]", hOut);
    std::fclose(hOut);
    return 0;
}

}  // namespace NNX
}  // namespace ZVOP
