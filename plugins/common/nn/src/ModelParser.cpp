// Reading, checking and unscrambling model packages, and building the node definitions.
#include "plugins/common/nn/ModelParser.h"

#include <strings.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/NnxDump.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/Switches.h"
#include "plugins/common/nn/src/JsonDoc.h"
#include "plugins/common/nn/src/NnxMem.h"
#include "plugins/common/nn/zvop_nnx_ids.h"
#include "plugins/common/os/zvivs_utils_mem.h"

namespace ZVOP {
namespace NNX {

namespace {

constexpr uint64_t kEntryTable = 512;
constexpr uint32_t kCnnPrefix = 64;

uint32_t rd32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void wr32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

ZVIVS_SDK_Utils_MemHndl memOf(void* h) {
    return static_cast<ZVIVS_SDK_Utils_MemHndl>(h);
}

// The model key, wiped when it goes out of scope.
struct KeyBytes {
    uint8_t bytes[kModelKeySize] = {};
    ~KeyBytes() { explicit_bzero(bytes, sizeof bytes); }
};

}  // namespace

// ---- package format ----

int32_t nnx_model_decrypt(const uint8_t* src, uint64_t src_size, const uint8_t* key,
                          uint32_t key_len, uint8_t* dst, uint64_t dst_size, int64_t position) {
    if (position < 0 || src_size != dst_size || !src || !dst || !key || key_len == 0) return 0;
    const uint64_t p = static_cast<uint64_t>(position);
    const uint64_t n = src_size;
    uint64_t i = 0;
    if (key_len == kModelKeySize && n >= 128) {
        // Bytes up to the first aligned destination word, then 64-byte stretches against the key
        // rotated to their phase (the same for every stretch), then the tail.
        while ((reinterpret_cast<uintptr_t>(dst + i) & 7u) != 0) {
            dst[i] = src[i] ^ key[(p + i) & 63u];
            ++i;
        }
        uint8_t rotated[kModelKeySize];
        for (uint32_t k = 0; k < kModelKeySize; ++k) rotated[k] = key[(p + i + k) & 63u];
        uint64_t words[8];
        std::memcpy(words, rotated, sizeof words);
        for (; i + 64 <= n; i += 64) {
            uint64_t v[8];
            std::memcpy(v, src + i, sizeof v);
            for (int k = 0; k < 8; ++k) v[k] ^= words[k];
            std::memcpy(dst + i, v, sizeof v);
        }
        explicit_bzero(rotated, sizeof rotated);
        explicit_bzero(words, sizeof words);
    }
    for (; i < n; ++i) dst[i] = src[i] ^ key[(p + i) % key_len];
    return 0;
}

size_t base64_decode(const char* text, uint8_t* out, size_t cap) {
    int8_t value[256];
    std::memset(value, -1, sizeof value);
    const char* alphabet = base64Alphabet();
    for (int k = 0; k < 64; ++k) value[static_cast<uint8_t>(alphabet[k])] = static_cast<int8_t>(k);
    size_t n = 0;
    uint32_t acc = 0;
    int bits = 0;
    for (const char* c = text; c && *c; ++c) {
        const int8_t v = value[static_cast<uint8_t>(*c)];
        if (v < 0) break;  // "=" or outside the alphabet
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (n < cap) out[n] = static_cast<uint8_t>(acc >> bits);
            ++n;
            acc &= (1u << bits) - 1u;
        }
    }
    acc = 0;
    return n;
}

int32_t check_model_header(const uint8_t* h) {
    const char* fn = "check_model_header";
    if (rd32(h) != kModelMagic || rd32(h + 8) != kModelHeaderSize) {
        NNX_LOGE_FN(fn, "Eror: Model header Error \n");
        return ZVOP_NNX_EFAIL;
    }
    const uint32_t minor = h[5], major = h[6];
    if (major != kModelMajor) {
        NNX_LOGE_FN(fn,
                    "Error: Model Header Versiion check fail. nnx_packet major: %d, in nnx major: "
                    "%d\n ",
                    static_cast<int>(major), static_cast<int>(kModelMajor));
        return ZVOP_NNX_EFAIL;
    }
    if (minor > kModelMinor) {
        NNX_LOGE_FN(fn,
                    "Error: Model Header Version check fail. model minor: %d should not be great "
                    "than NNXframwork version minor: %d\n ",
                    static_cast<int>(minor), static_cast<int>(kModelMinor));
        return ZVOP_NNX_EFAIL;
    }
    const uint32_t count = rd32(h + 16);
    if (count > kModelMaxSections) {
        NNX_LOGE_FN(fn,
                    "Error: Model Header Version check fail. section num(%d) should not be over "
                    "than %d\n ",
                    static_cast<int>(count), static_cast<int>(kModelMaxSections));
        return ZVOP_NNX_EFAIL;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t size = static_cast<int32_t>(rd32(h + kEntryTable + 16 * i + 8));
        if (size <= 0) {
            NNX_LOGE_FN(fn,
                        "Error: Model Header Version check fail. section size(%d) is illegal for "
                        "region %d\n ",
                        size, static_cast<int>(i));
            return ZVOP_NNX_EFAIL;
        }
    }
    return 0;
}

int32_t check_cfg_version(const std::string& text) {
    const char* fn = "check_cfg_version";
    std::vector<std::string> parts;
    split_string(text, ".", parts);
    if (parts.size() < 3) {
        NNX_LOGE_FN(fn, "cfg version format error. must major.minor.patch \n");
        return ZVOP_NNX_EFAIL;
    }
    const long major = std::strtol(parts[0].c_str(), nullptr, 10);
    const long minor = std::strtol(parts[1].c_str(), nullptr, 10);
    if (major != 1) {
        NNX_LOGE_FN(fn, "Error: cfg major not match. in model cfg major : %d, in nnx major : %d\n",
                    static_cast<int>(major), 1);
        return ZVOP_NNX_EFAIL;
    }
    if (minor > 48) {
        NNX_LOGE_FN(fn,
                    "Error: cfg minor version is too high. in model cfg minor: %d, in nnx minor: "
                    "%d\n",
                    static_cast<int>(minor), 48);
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

int32_t readFileSize(FILE* file, const void* mem, uint64_t mem_size, uint64_t position,
                     uint64_t length, void* buffer) {
    const char* fn = "readFileSize";
    if (!file && !mem) {
        NNX_LOGE_FN(fn, "input file handle is NULL  and  mem is NULL\n");
        return ZVOP_NNX_EFAIL;
    }
    if (!buffer) {
        NNX_LOGE_FN(fn, "input pBuffer is NULL with offset %llu\n",
                    static_cast<unsigned long long>(position));
        return ZVOP_NNX_EFAIL;
    }
    uint64_t size = mem_size;
    if (file) {
        if (fseeko(file, 0, SEEK_END) != 0) {
            NNX_LOGE_FN(fn, "fseek end failed\n");
            return ZVOP_NNX_EFAIL;
        }
        const off_t end = ftello(file);
        if (end < 1) {
            NNX_LOGE_FN(fn, "file size is illegal\n");
            return ZVOP_NNX_EFAIL;
        }
        size = static_cast<uint64_t>(end);
    }
    if (position > size || length > size - position) {
        NNX_LOGE_FN(fn,
                    "offset(%llu) + size(%llu) is over than file size(%lld), suggestion:1.you can "
                    "try to check whether the key file is right!2.check whether has bound "
                    "violation problems\n",
                    static_cast<unsigned long long>(position),
                    static_cast<unsigned long long>(length), static_cast<long long>(size));
        return ZVOP_NNX_EFAIL;
    }
    if (!file) {
        std::memcpy(buffer, static_cast<const uint8_t*>(mem) + position, length);
        return 0;
    }
    if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) {
        NNX_LOGE_FN(fn, "offset(%llu) is out of file size\n",
                    static_cast<unsigned long long>(position));
        return ZVOP_NNX_EFAIL;
    }
    const size_t got = std::fread(buffer, 1, length, file);
    if (got != length) {
        NNX_LOGE_FN(fn, "Read %lld bytes which is expected %llu bytes \n",
                    static_cast<long long>(got), static_cast<unsigned long long>(length));
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

namespace {

// A new 64-byte-aligned buffer of the parser's memory holding the package's bytes at position;
// null after the error lines (*no_memory tells a refused allocation). The IDS build takes and
// reads in one step, after the bounds check.
uint8_t* takeAndRead(void* mem_handle, FILE* file, const void* mem, uint64_t mem_size,
                     uint64_t position, uint64_t size, bool* no_memory) {
#ifdef KV_NNX_IDS_CONTEXT
    void* buf = nullptr;
    if (allocAndReadFile(memOf(mem_handle), file, mem, mem_size, position, size, &buf) != 0)
        return nullptr;
    (void)no_memory;
    return static_cast<uint8_t*>(buf);
#else
    auto* buf = static_cast<uint8_t*>(
        ZVIVS_SDK_Utils_Mem_CallocAllignCpu(memOf(mem_handle), static_cast<size_t>(size), 64));
    if (!buf) {
        NNX_LOGE_FN("allocAndReadFile", "alloc bytes(%llu) failed\n",
                    static_cast<unsigned long long>(size));
        *no_memory = true;
        return nullptr;
    }
    if (readFileSize(file, mem, mem_size, position, size, buf) != 0) {
        ZVIVS_SDK_Utils_Mem_FreeCpu(memOf(mem_handle), buf);
        return nullptr;
    }
    return buf;
#endif
}

}  // namespace

void* alloc_mem_cnn(void* mem_handle, uint64_t size, uint32_t align) {
    if (!mem_handle) return nullptr;
    if (size > UINT64_MAX - kCnnPrefix) return nullptr;
    const uint64_t total = size + kCnnPrefix;
    ZVIVS_SDK_Utils_MemAllocPrm prm;
    std::memset(&prm, 0, sizeof prm);
    if (total <= static_cast<uint64_t>(INT32_MAX))
        prm.size = static_cast<int32_t>(total);
    else
        prm.size64 = total;
    prm.align = align;
    prm.cacheEn = 1;
    std::strncpy(prm.name, "nnx_cnn", sizeof prm.name - 1);
    prm.memType = ZVIVS_SDK_MEMORY_TYPE_HW_HOST;
    if (ZVIVS_SDK_Utils_Mem_Alloc(memOf(mem_handle), &prm) < 0 || !prm.virt) {
        NNX_LOGE_FN("alloc_mem_cnn", "alloc mem(size:%d) for cnn is failed\n",
                    static_cast<int>(size));
        return nullptr;
    }
    uint8_t* block = static_cast<uint8_t*>(prm.virt);
    std::memset(block, 0, kCnnPrefix);
    const uint64_t virt = reinterpret_cast<uintptr_t>(prm.virt);
    std::memcpy(block, &virt, 8);
    std::memcpy(block + 8, &prm.phys, 8);
    wr32(block + 16, kCnnGuard);
    return block + kCnnPrefix;
}

int32_t free_mem_cnn(void* mem_handle, void* addr) {
    if (!addr) {
        NNX_LOGE_FN("free_mem_cnn", "free cnn addr is NULL\n");
        return ZVOP_NNX_EFAIL;
    }
    uint8_t* block = static_cast<uint8_t*>(addr) - kCnnPrefix;
    if (rd32(block + 16) != kCnnGuard) {
        NNX_LOGE_FN("free_mem_cnn", "free cnn addr is polluted\n");
        return ZVOP_NNX_EFAIL;
    }
    uint64_t virt = 0, phys = 0;
    std::memcpy(&virt, block, 8);
    std::memcpy(&phys, block + 8, 8);
    return ZVIVS_SDK_Utils_Mem_FreeExt(memOf(mem_handle), reinterpret_cast<void*>(virt), phys,
                                       ZVIVS_SDK_MEMORY_TYPE_HW_HOST);
}

INodeDef* CreatNodeDef(ZVModelParser* parser, const std::string& type, const JsonValue* node,
                       const RegisteredOps& registered) {
    // Dispatched through the node-type table, so a build whose table lacks a name refuses it.
    switch (findNodeType(type)) {
        case NodeTypeTopN:
        case NodeTypeRegister:
        case NodeTypeROIAlign:
        case NodeTypeProposal:
        case NodeTypeAlgutils:
            return new (std::nothrow) CRegisterNodeDef(node, registered);
        case NodeTypeToolConfig:
            return new (std::nothrow) CCnnProfileNodeDef(node);
        case NodeTypePreproc:
            return new (std::nothrow) CPreprocNodeDef(node);
        case NodeTypeInference:
            return new (std::nothrow)
                CInferenceNodeDef(node, parser->cnnSections(), parser->engineVersions());
        case NodeTypeYolo:
            return new (std::nothrow) CYoloPostNodeDef(node);
        case NodeTypeConstants:
            return new (std::nothrow) CConstantsNodeDef(node);
        case NodeTypeResize:
            return new (std::nothrow) CResizeNodeDef(node);
        case NodeTypeConvert:
            return new (std::nothrow) CConvertNodeDef(node);
        case NodeTypeMean:
            return new (std::nothrow) CMeanNodeDef(node);
        case NodeTypeNorm:
            return new (std::nothrow) CNormNodeDef(node);
        case NodeTypeSplit:
            return new (std::nothrow) CSplitNodeDef(node);
        case NodeTypePermute:
            return new (std::nothrow) CPermuteNodeDef(node);
        case NodeTypeFlatten:
            return new (std::nothrow) CFlattenNodeDef(node);
        case NodeTypeSTN:
            return new (std::nothrow) CSTNNodeDef(node);
        case NodeTypeResultTransform:
            return new (std::nothrow) CResultTransformNodeDef(node);
        case NodeTypeTranspose:
            return new (std::nothrow) CTransposeNodeDef(node);
        case NodeTypeCustom:
            return new (std::nothrow) CCustomNodeDef(node);
        case NodeTypeVLFusionHead:
            return new (std::nothrow) CVLFusionHeadNodeDef(node);
        case NodeTypeDetr:
            return new (std::nothrow) CDetrNodeDef(node);
        default:
            break;
    }
    NNX_LOGE_FN("CreatNodeDef", "this nodetype %s is no support now\n", type.c_str());
    return nullptr;
}

// ---- parser ----

namespace {

// readSections: the package's own contents do not hold together (not a shortage of memory).
constexpr int32_t kSectionsDamaged = -2;

// The one line that says which package cannot be used and why, beside the checks' own lines.
void logDamaged(const char* path, const char* why) {
    NNX_LOGE_FN("create", "model package %s is damaged: %s; it is not loaded\n",
                path != nullptr ? path : "(given in memory)", why);
}

}  // namespace

ZVModelParser::ZVModelParser() = default;

ZVModelParser::~ZVModelParser() {
    destroy();
}

int32_t ZVModelParser::fail(FILE* file, int32_t status) {
    m_status = status;
    if (file) std::fclose(file);
    destroy();
    return m_status;
}

int32_t ZVModelParser::create(const char* path, const void* mem, uint64_t size, const char* key) {
    const char* fn = "create";
    m_status = 0;
    const int32_t got = ensureGlobalMem(&m_mem, fn);
    if (got != 0) {
        m_status = got < 0 ? got : ZVOP_NNX_EFAIL;
        return m_status;
    }
    zvivs_platform_config_t crc_cfg;
    std::memset(&crc_cfg, 0, sizeof crc_cfg);
    crc_cfg.platform_type = ZVOP::NNX::kPlatformType;
    ZVIVS_ALG_Utils_CreatePrm prm;
    std::memset(&prm, 0, sizeof prm);
    prm.platform_config = &crc_cfg;
    prm.handle_name = "tmp_crc";
    prm.mem_handle = m_mem;
    if (ZVIVS_ALG_Utils_Create(&m_crc_handle, &prm) != 0 || !m_crc_handle) {
        m_crc_handle = nullptr;
        NNX_LOGE_FN(fn, "ALG_Utils_Create failed.\n");
        return fail(nullptr);
    }

    FILE* file = nullptr;
    if (path) {
        file = std::fopen(path, "rb");
        if (!file) {
            NNX_LOGE_FN("openFile", "open model file fail : %s\n", path);
            NNX_LOGE_FN(fn, "open model file(%s) fail\n", path);
            return fail(nullptr);
        }
        if (fseeko(file, 0, SEEK_END) != 0) {
            NNX_LOGE_FN("openFile", "fseek end failed\n");
            NNX_LOGE_FN(fn, "open model file(%s) fail\n", path);
            return fail(file);
        }
        const off_t end = ftello(file);
        if (end < 1) {
            NNX_LOGE_FN("openFile", "file size is illegal\n");
            NNX_LOGE_FN(fn, "open model file(%s) fail\n", path);
            return fail(file);
        }
        std::rewind(file);
        m_model_size = static_cast<uint64_t>(end);
    } else {
        m_model_size = size;
    }

    bool no_memory = false;
    m_header = takeAndRead(m_mem, file, mem, m_model_size, 0, kModelHeaderSize, &no_memory);
    if (!m_header) {
        if (no_memory) NNX_LOGE_FN(fn, "read head failed\n");
        return fail(file);
    }
    if (check_model_header(m_header) != 0) {
        logDamaged(path, "its header is broken or of a version this framework does not read");
        return fail(file);
    }
    const uint64_t total = (static_cast<uint64_t>(rd32(m_header + 36)) << 32) | rd32(m_header + 12);
    if (total > m_model_size) {
        NNX_LOGE_FN(fn, "model total length(%llu) exceeds the package size(%llu)\n",
                    static_cast<unsigned long long>(total),
                    static_cast<unsigned long long>(m_model_size));
        logDamaged(path, "it is shorter than its header says");
        return fail(file);
    }

    // Both running checksums start over the header with its two checksum fields taken as zero.
    const uint32_t crc_en = rd32(m_header + 20), crc_or = rd32(m_header + 24);
    wr32(m_header + 20, 0);
    wr32(m_header + 24, 0);
    m_crc_en = m_crc_or = 0;
    const int crc1 = ZVIVS_ALG_Utils_CRC32_u64(m_crc_handle, m_header, kModelHeaderSize, &m_crc_en);
    const int crc2 = ZVIVS_ALG_Utils_CRC32_u64(m_crc_handle, m_header, kModelHeaderSize, &m_crc_or);
    wr32(m_header + 20, crc_en);
    wr32(m_header + 24, crc_or);
    if (crc1 != 0 || crc2 != 0) {
        NNX_LOGE_FN(fn, "nnx_crc32_calc_sec  iSize(%lu) failed\n",
                    static_cast<unsigned long>(kModelHeaderSize));
        return fail(file);
    }
    if (rd32(m_header + 28) != 0) {
        NNX_LOGE_FN(fn, "only support encrypt mode: common type\n");
        return fail(file);
    }
    KeyBytes key_bytes;
    const size_t decoded = base64_decode(key, key_bytes.bytes, sizeof key_bytes.bytes);
    if (decoded < kModelKeySize) {
        NNX_LOGE_FN(fn, "model key decodes to %d bytes, %d needed\n", static_cast<int>(decoded),
                    static_cast<int>(kModelKeySize));
        return fail(file);
    }
    const int32_t sections = readSections(file, mem, key_bytes.bytes);
    if (sections != 0) {
        if (sections == kSectionsDamaged) logDamaged(path, "its sections do not fit the package");
        return fail(file);
    }
    if (m_crc_or != crc_or || m_crc_en != crc_en || m_fed > m_model_size) {
        NNX_LOGE_FN(fn,
                    "Error: model Crc32_or check fail. crc_or: %x, now: %x, crc_en: %x, now: %x, "
                    "modelLen:%lld, now:%lld\n",
                    crc_or, m_crc_or, crc_en, m_crc_en, static_cast<long long>(m_model_size),
                    static_cast<long long>(m_fed));
        NNX_LOGE_FN(fn, "model total size:0x%x\n", rd32(m_header + 12));
        logDamaged(path,
                   "its checksum does not match its contents (or its key is not this package's)");
        return fail(file);
    }
    if (file) std::fclose(file);
    return 0;
}

int32_t ZVModelParser::readSections(FILE* file, const void* mem, const uint8_t* key) {
    const char* fn = "create";
    m_fed = kModelHeaderSize;
    const uint32_t count = rd32(m_header + 16);
    for (uint32_t i = 0; i < count && i < kModelMaxSections; ++i) {
        const uint8_t* entry = m_header + kEntryTable + 16 * i;
        const uint32_t type = rd32(entry);
        const uint64_t size = static_cast<uint32_t>(rd32(entry + 8));  // positive: header check
        const int32_t high = static_cast<int32_t>(rd32(entry + 12));
        if (type == SectExt) {
            NNX_LOGI_FN(fn, "have ext message\n");
            continue;
        }
        if (high < 0) {
            NNX_LOGE_FN(fn, "section %u lies at a negative position (high part %d)\n", i, high);
            return kSectionsDamaged;
        }
        const uint64_t position =
            (static_cast<uint64_t>(high) << 31) | (rd32(entry + 4) & 0x7FFFFFFFu);
        bool no_memory = false;
        uint8_t* buf = takeAndRead(m_mem, file, mem, m_model_size, position, size, &no_memory);
        if (!buf) {
            if (no_memory)
                NNX_LOGE_FN(fn, "read file 0x%x bytes from offset(0x%x) failed\n",
                            static_cast<unsigned>(size), static_cast<unsigned>(position));
            return no_memory ? ZVOP_NNX_EFAIL : kSectionsDamaged;
        }
        auto drop = [&] { ZVIVS_SDK_Utils_Mem_FreeCpu(memOf(m_mem), buf); };
        m_fed += size;
        if (ZVIVS_ALG_Utils_CRC32_u64(m_crc_handle, buf, size, &m_crc_en) != 0) {
            NNX_LOGE_FN(fn, "nnx_crc32_calc_sec  iSize(%lld) failed\n",
                        static_cast<long long>(size));
            drop();
            return ZVOP_NNX_EFAIL;
        }
        nnx_model_decrypt(buf, size, key, kModelKeySize, buf, size, static_cast<int64_t>(position));
        if (ZVIVS_ALG_Utils_CRC32_u64(m_crc_handle, buf, size, &m_crc_or) != 0) {
            NNX_LOGE_FN(fn, "nnx_model_decrypt  iSize(%lld) failed\n",
                        static_cast<long long>(size));
            drop();
            return ZVOP_NNX_EFAIL;
        }
        if (type == SectVersion) {
            m_version_sections.push_back({buf, size});
        } else if (type == SectNetConfig) {
            m_net_sections.push_back({buf, size});
        } else if (type == SectCnn) {
            if (size != kCnnDescSize) {
                NNX_LOGE_FN(fn, "Cnn Sect size error\n");
                drop();
                return kSectionsDamaged;
            }
            CnnSection probe;
            probe.cnn_desc = buf;
            const uint64_t data_size = cnnSectionSize(probe);
            const uint64_t data_offset = cnnSectionOffset(probe);
            if (data_size == 0 || data_offset > m_model_size ||
                m_model_size - data_offset < data_size) {
                NNX_LOGE_FN(fn,
                            "cnn_data_size is invalid: %llu, or cnn_data_offset(%llu) + "
                            "cnn_data_size(%llu) exceeds file size(%llu)\n",
                            static_cast<unsigned long long>(data_size),
                            static_cast<unsigned long long>(data_offset),
                            static_cast<unsigned long long>(data_size),
                            static_cast<unsigned long long>(m_model_size));
                drop();
                return kSectionsDamaged;
            }
            // One block of media memory with a 32-bit size, as the memory manager hands it out.
            if (data_size > UINT32_MAX - kCnnPrefix) {
                NNX_LOGE_FN(fn, "cnn_data_size(%llu) is too big for one block\n",
                            static_cast<unsigned long long>(data_size));
                drop();
                return ZVOP_NNX_EFAIL;
            }
            uint8_t* data = static_cast<uint8_t*>(alloc_mem_cnn(m_mem, data_size, 64));
            if (!data || readFileSize(file, mem, m_model_size, data_offset, data_size, data) != 0) {
                NNX_LOGE_FN(fn, "read file 0x%x bytes from offset(0x%x) failed\n",
                            static_cast<unsigned>(data_size), static_cast<unsigned>(data_offset));
                const bool read = data != nullptr;
                if (data) free_mem_cnn(m_mem, data);
                drop();
                return read ? kSectionsDamaged : ZVOP_NNX_EFAIL;
            }
            m_fed += data_size;
            const int c1 = ZVIVS_ALG_Utils_CRC32_u64(m_crc_handle, data, data_size, &m_crc_en);
            if (c1 == 0)
                nnx_model_decrypt(data, data_size, key, kModelKeySize, data, data_size,
                                  static_cast<int64_t>(data_offset));
            const int c2 = c1 == 0
                               ? ZVIVS_ALG_Utils_CRC32_u64(m_crc_handle, data, data_size, &m_crc_or)
                               : ZVOP_NNX_EFAIL;
            if (c1 != 0 || c2 != 0) {
                NNX_LOGE_FN(fn,
                            c1 != 0 ? "nnx_crc32_calc_sec iSize(%llu) failed\n"
                                    : "nnx_crc32_calc_sec  iSize(%llu) failed\n",
                            static_cast<unsigned long long>(data_size));
                free_mem_cnn(m_mem, data);
                drop();
                return ZVOP_NNX_EFAIL;
            }
            CnnSection s;
            s.cnn_data = data;
            s.cnn_desc = buf;
            m_cnn_sections.push_back(s);
        } else {
            NNX_LOGW_FN(fn, "moder parser not support this SectType data: %d\n",
                        static_cast<int>(type));
            drop();
            return kSectionsDamaged;
        }
    }
    return 0;
}

int32_t ZVModelParser::releaseCnn() {
    if (!m_mem || m_cnn_sections.empty()) {
        NNX_LOGW_FN("releaseCnn", "NNX Model parser already have been released\n");
        return 0;
    }
    for (CnnSection& s : m_cnn_sections) {
        if (s.cnn_desc) ZVIVS_SDK_Utils_Mem_FreeCpu(memOf(m_mem), const_cast<uint8_t*>(s.cnn_desc));
        s.cnn_desc = nullptr;
    }
    return 0;
}

int32_t ZVModelParser::destroy() {
    const int32_t got = ensureGlobalMem(&m_mem, "destroy");
    if (got != 0) return got;
    if (m_header) ZVIVS_SDK_Utils_Mem_FreeCpu(memOf(m_mem), m_header);
    m_header = nullptr;
    for (Section& s : m_version_sections) ZVIVS_SDK_Utils_Mem_FreeCpu(memOf(m_mem), s.buf);
    m_version_sections.clear();
    for (Section& s : m_net_sections) ZVIVS_SDK_Utils_Mem_FreeCpu(memOf(m_mem), s.buf);
    m_net_sections.clear();
    for (CnnSection& s : m_cnn_sections) {
        free_mem_cnn(m_mem, s.cnn_data);
        // Descriptors that no engine released (a graph destroyed without one) go back too.
        if (s.cnn_desc) ZVIVS_SDK_Utils_Mem_FreeCpu(memOf(m_mem), const_cast<uint8_t*>(s.cnn_desc));
    }
    if (m_crc_handle) ZVIVS_ALG_Utils_Destroy(m_crc_handle);
    m_crc_handle = nullptr;
    m_cnn_sections.clear();
    return 0;
}

int32_t ZVModelParser::dumpSections() const {
    const char* fn = "parse";
    const std::string dir = get_dump_path();
    auto pathOf = [&](const char* format, const char* name, unsigned long long size) {
        char buf[128];
        std::snprintf(buf, sizeof buf, format, dir.c_str(), name, size);
        return std::string(buf);
    };
    auto textLength = [](const Section& s) {
        const uint8_t* b = static_cast<const uint8_t*>(s.buf);
        return s.size > 0 && b[s.size - 1] == '\0' ? s.size - 1 : s.size;
    };
    for (const Section& s : m_version_sections) {
        FILE* f = openDumpFile(dir.c_str(), pathOf("%s/model_version.json", "", 0), "wb");
        if (!f) {
            NNX_LOGE_FN(fn, "open file fail\n");
            return ZVOP_NNX_EFAIL;
        }
        std::fwrite(s.buf, 1, textLength(s), f);
        std::fclose(f);
    }
    for (const Section& s : m_net_sections) {
        FILE* f = openDumpFile(dir.c_str(), pathOf("%s/net_config.json", "", 0), "wb");
        if (!f) {
            std::printf("open file fail");
            return ZVOP_NNX_EFAIL;
        }
        std::fwrite(s.buf, 1, textLength(s), f);
        std::fclose(f);
    }
    for (const CnnSection& s : m_cnn_sections) {
        // The name comes from the package: it must name a file, not a path.
        const std::string name = cnnSectionName(s);
        const uint64_t size = cnnSectionSize(s);
        FILE* f = nullptr;
        if (name.find('/') == std::string::npos && name.find("..") == std::string::npos)
            f = openDumpFile(dir.c_str(), pathOf("%s/model_%s_%llu.bin", name.c_str(), size), "wb");
        else
            NNX_LOGE_FN(fn, "model section name %s is not a file name\n", name.c_str());
        if (!f) {
            std::printf("open file fail");
            return ZVOP_NNX_EFAIL;
        }
        std::fwrite(s.cnn_data, 1, static_cast<size_t>(size), f);
        std::fclose(f);
    }
    return 0;
}

int32_t ZVModelParser::parseVersion(const Section& s) {
    const char* fn = "parse";
    std::unique_ptr<JsonDoc> doc(new JsonDoc);
    const char* text = static_cast<const char*>(s.buf);
    const int err = doc->parse(text, strnlen(text, static_cast<size_t>(s.size)));
    m_version_doc = std::move(doc);
    if (err != 0) {
        NNX_LOGE_FN(fn, "in Model Version.json Parser error : %d\n", err);
        return ZVOP_NNX_EFAIL;
    }
    const rapidjson::Value& root = m_version_doc->doc;
    const rapidjson::Value* cfg = nullptr;
    const rapidjson::Value* engines = nullptr;
    if (root.IsObject()) {
        auto it = root.FindMember("version_cfg_file");
        if (it != root.MemberEnd()) cfg = &it->value;
        it = root.FindMember("version_engines");
        if (it != root.MemberEnd()) engines = &it->value;
    }
    if (cfg && cfg->IsString()) {
        m_cfg_version.assign(cfg->GetString(), cfg->GetStringLength());
        if (check_cfg_version(m_cfg_version) != 0) {
            NNX_LOGE_FN(fn, "Cfg Version check fail\n");
            return ZVOP_NNX_EFAIL;
        }
    } else {
        NNX_LOGE_FN(fn, "Warror: Have no 'version_cfg_file' key \n");
    }
    if (!engines) {
        NNX_LOGE_FN(fn, "Warror: Have no 'version_engines' key \n");
        return 0;
    }
    const char* bad = "Warror: 'version_engines' value error, have no version \n";
    if (!engines->IsArray()) {
        NNX_LOGE_FN(fn, "%s", bad);
        return ZVOP_NNX_EFAIL;
    }
    for (const rapidjson::Value& e : engines->GetArray()) {
        std::vector<std::string> pieces;
        if (e.IsString())
            split_string(std::string(e.GetString(), e.GetStringLength()), ":", pieces);
        if (pieces.size() != 2) {
            NNX_LOGE_FN(fn, "%s", bad);
            return ZVOP_NNX_EFAIL;
        }
        m_engine_versions[pieces[0]] = pieces[1];
    }
    return 0;
}

int32_t ZVModelParser::parseNetConfig(const Section& s, std::vector<INodeDef*>& defs,
                                      const RegisteredOps& registered) {
    const char* fn = "parse";
    m_net_docs.emplace_back(new JsonDoc);
    JsonDoc& doc = *m_net_docs.back();
    const char* text = static_cast<const char*>(s.buf);
    const int err = doc.parse(text, strnlen(text, static_cast<size_t>(s.size)));
    if (err != 0) {
        NNX_LOGE_FN(fn, "in Model Config.json Parser error :%d, size:%lld\n", err,
                    static_cast<long long>(s.size));
        return ZVOP_NNX_EFAIL;
    }
    if (!doc.doc.IsArray()) {
        NNX_LOGE_FN(fn, "in Model Config.json the nodes are not an array\n");
        return ZVOP_NNX_EFAIL;
    }
    int i = 0;
    for (const rapidjson::Value& node : doc.doc.GetArray()) {
        const rapidjson::Value* type = nullptr;
        const rapidjson::Value* name = nullptr;
        if (node.IsObject()) {
            auto it = node.FindMember("type");
            if (it != node.MemberEnd()) type = &it->value;
            it = node.FindMember("name");
            if (it != node.MemberEnd()) name = &it->value;
        }
        const bool has_type = type && type->IsString();
        NNX_LOGI_FN(fn, "IN ModeParser parse: %s \n", has_type ? type->GetString() : "");
        if (!has_type) {
            NNX_LOGE_FN(fn, "in Model Config.json have no type, node id:%d\n", i);
            return ZVOP_NNX_EFAIL;
        }
        INodeDef* def = CreatNodeDef(this, std::string(type->GetString(), type->GetStringLength()),
                                     &node, registered);
        if (!def) {
            NNX_LOGE_FN(fn, "creat NodeDef fail\n");
            return ZVOP_NNX_EFAIL;
        }
        if (def->m_error_code < 0) {
            NNX_LOGE_FN(fn, "creat NodeDef fail m_error_code:%d\n", def->m_error_code);
            delete def;
            return ZVOP_NNX_EFAIL;
        }
        defs.push_back(def);
        if (!name || !name->IsString()) {
            NNX_LOGE_FN(fn, "in Model Cofig.json have no name, node id:%d\n", i);
            return ZVOP_NNX_EFAIL;
        }
        std::string n(name->GetString(), name->GetStringLength());
        m_node_names.push_back(n);
        m_node_map.emplace(n, def);
        ++i;
    }
    return 0;
}

int32_t ZVModelParser::parse(std::vector<INodeDef*>& defs, const RegisteredOps& registered) {
    const char* fn = "parse";
    if (m_status != 0) {
        NNX_LOGE_FN(fn, "load model fail : %d\n", m_status);
        return m_status;
    }
    if (get_env_int("ZVNNX_ENV") != 0) {
        std::printf("\n\n\n");
        std::printf("%s\n", std::string(69, '#').c_str());
        print_env_switches();
        std::printf("%s\n\n", std::string(69, '#').c_str());
    }
    if (get_graph_dump_model_switch() > 0 && dumpSections() != 0) return ZVOP_NNX_EFAIL;
    for (const Section& s : m_version_sections)
        if (parseVersion(s) != 0) return ZVOP_NNX_EFAIL;
    for (const Section& s : m_net_sections)
        if (parseNetConfig(s, defs, registered) != 0) return ZVOP_NNX_EFAIL;
    return 0;
}

}  // namespace NNX
}  // namespace ZVOP
