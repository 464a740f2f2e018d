// Model packages: the format's validity rules as one table of packages and mutations, the
// parser's sections and definitions, file and memory input, CNN blocks in media memory, and the
// model-section dump.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugins/common/data/IInference.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/ModelParser.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/os/zvivs_utils_mem.h"

using namespace ZVOP::NNX;
using nntest::packagePath;
using Bytes = std::vector<uint8_t>;

namespace {

uint32_t rd32(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void wr32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// Package position of the first table entry of a type.
size_t sectionOf(const Bytes& b, uint32_t type, uint32_t* size = nullptr) {
    for (uint32_t k = 0; k < rd32(b, 16); ++k) {
        const size_t e = 512 + 16 * k;
        if (rd32(b, e) != type) continue;
        if (size) *size = rd32(b, e + 8);
        return (static_cast<size_t>(rd32(b, e + 12)) << 31) | (rd32(b, e + 4) & 0x7FFFFFFFu);
    }
    return 0;
}

size_t entryOf(const Bytes& b, uint32_t type) {
    for (uint32_t k = 0; k < rd32(b, 16); ++k)
        if (rd32(b, 512 + 16 * k) == type) return 512 + 16 * k;
    return 0;
}

// The standard CRC-32, carried from one piece to the next.
uint32_t crc32Of(uint32_t crc, const uint8_t* p, size_t n) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes both checksums of a package edited in the test, the way a package writer computes them
// (header with the checksum fields zero, then each read section and CNN block in table order, as
// stored and unscrambled); gives the number of bytes the loader reads.
uint64_t reseal(Bytes& b) {
    uint8_t key[kModelKeySize];
    EXPECT_EQ(base64_decode(nntest::modelKey().c_str(), key, sizeof key), kModelKeySize);
    wr32(b, 20, 0);
    wr32(b, 24, 0);
    uint32_t en = crc32Of(0, b.data(), 1792), plain_crc = en;
    uint64_t fed = 1792;
    auto feed = [&](uint64_t at, uint64_t n, Bytes* plain) {
        en = crc32Of(en, b.data() + at, n);
        Bytes p(b.begin() + at, b.begin() + at + n);
        for (uint64_t i = 0; i < n; ++i) p[i] ^= key[(at + i) % kModelKeySize];
        plain_crc = crc32Of(plain_crc, p.data(), n);
        fed += n;
        if (plain) *plain = p;
    };
    for (uint32_t k = 0; k < rd32(b, 16); ++k) {
        const size_t e = 512 + 16 * k;
        if (rd32(b, e) == 4) continue;
        Bytes desc;
        const uint64_t at =
            (static_cast<uint64_t>(rd32(b, e + 12)) << 31) | (rd32(b, e + 4) & 0x7FFFFFFFu);
        feed(at, rd32(b, e + 8), &desc);
        if (rd32(b, e) != 0) continue;
        const uint64_t offset = (static_cast<uint64_t>(rd32(desc, 44)) << 32) | rd32(desc, 4);
        const uint64_t size = (static_cast<uint64_t>(rd32(desc, 48)) << 32) | rd32(desc, 8);
        feed(offset, size, nullptr);
    }
    wr32(b, 20, en);
    wr32(b, 24, plain_crc);
    return fed;
}

// Adds a second table entry for the version section, so that its bytes are read twice, and
// gives the package the length of what the loader then reads, plus extra (negative: fewer).
void readVersionTwice(Bytes& b, int extra) {
    const uint32_t n = rd32(b, 16);
    std::memcpy(b.data() + 512 + 16 * n, b.data() + entryOf(b, 1), 16);
    wr32(b, 16, n + 1);
    const uint64_t fed = reseal(b);
    ASSERT_GE(fed, b.size());
    b.resize(fed + extra, 0);
}

// Fills the rest of the section table with one-byte extension entries, up to the 16 a header
// may hold.
void fillTableWithExtensions(Bytes& b) {
    for (uint32_t k = rd32(b, 16); k < 16; ++k) {
        wr32(b, 512 + 16 * k, 4);
        wr32(b, 512 + 16 * k + 4, 0);
        wr32(b, 512 + 16 * k + 8, 1);
        wr32(b, 512 + 16 * k + 12, 0);
    }
    wr32(b, 16, 16);
    reseal(b);
}

// Makes the CNN descriptor's data size 0 once unscrambled (low and high words).
void zeroCnnDataSize(Bytes& b) {
    uint8_t key[kModelKeySize];
    ASSERT_EQ(base64_decode(nntest::modelKey().c_str(), key, sizeof key), kModelKeySize);
    const size_t d = sectionOf(b, 0);
    for (size_t at : {d + 8, d + 48})
        for (size_t k = at; k < at + 4; ++k) b[k] = key[k % kModelKeySize];
    reseal(b);
}

// Makes the CNN descriptor's data block end the given number of bytes past the package's end
// (its offset kept); the checksums are left alone, as the bounds are checked first.
void cnnDataEndsPast(Bytes& b, uint64_t past) {
    uint8_t key[kModelKeySize];
    ASSERT_EQ(base64_decode(nntest::modelKey().c_str(), key, sizeof key), kModelKeySize);
    const size_t d = sectionOf(b, 0);
    auto plain32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v |= static_cast<uint32_t>(b[at + k] ^ key[(at + k) % kModelKeySize]) << (8 * k);
        return v;
    };
    auto store32 = [&](size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k)
            b[at + k] = static_cast<uint8_t>((v >> (8 * k)) ^ key[(at + k) % kModelKeySize]);
    };
    const uint64_t offset = (static_cast<uint64_t>(plain32(d + 44)) << 32) | plain32(d + 4);
    ASSERT_LT(offset, b.size());
    const uint64_t size = b.size() - offset + past;
    store32(d + 8, static_cast<uint32_t>(size));
    store32(d + 48, static_cast<uint32_t>(size >> 32));
}

struct Parsed {
    int32_t create = -99;
    int32_t parse = -99;
    std::vector<INodeDef*> defs;
    std::unique_ptr<ZVModelParser> parser{new ZVModelParser};
    ~Parsed() {
        for (INodeDef* d : defs) delete d;
    }
};

class Nn_Package : public nntest::NnTest {
protected:
    void load(Parsed& p, const std::string& file, const std::string& key = nntest::modelKey()) {
        p.create = p.parser->create(file.c_str(), nullptr, 0, key.c_str());
        p.parse = p.parser->parse(p.defs, {});
    }
    std::string write(const Bytes& b) {
        const std::string path = m_root.path() + "/mutated.nnx";
        nntest::writeFile(path, b);
        return path;
    }
};

// A different key of the right length.
std::string otherKey() {
    std::string k = nntest::modelKey();
    k[10] = k[10] == 'A' ? 'B' : 'A';
    return k;
}

}  // namespace

TEST_F(Nn_Package, validityRules) {
    struct Row {
        const char* what;
        const char* package;
        std::function<void(Bytes&)> mutate;
        std::string key;
        bool accepted;
        const char* message;
    };
    const std::string key = nntest::modelKey();
    const std::vector<Row> rows = {
        {"no section", "empty.nnx", nullptr, key, true, nullptr},
        {"minor 2, bytes 4 and 7 hold anything", "chain_junk.nnx", nullptr, key, true, nullptr},
        {"minor 3", "chain.nnx",
         [](Bytes& b) {
             b[5] = 3;
             reseal(b);
         },
         key, false, "model minor: 3 should not be great than NNXframwork version minor: 2"},
        {"major 2", "chain.nnx", [](Bytes& b) { b[6] = 2; }, key, false,
         "nnx_packet major: 2, in nnx major: 1"},
        {"magic", "chain.nnx", [](Bytes& b) { b[0] = 'X'; }, key, false,
         "Eror: Model header Error"},
        {"17 sections", "chain.nnx", [](Bytes& b) { wr32(b, 16, 17); }, key, false,
         "section num(17) should not be over than 16"},
        {"extension of size 0", "chain_ext.nnx", [](Bytes& b) { wr32(b, entryOf(b, 4) + 8, 0); },
         key, false, "section size(0) is illegal for region 3"},
        {"extension of one byte", "chain_ext.nnx",
         [](Bytes& b) {
             wr32(b, entryOf(b, 4) + 8, 1);
             reseal(b);
         },
         key, true, "have ext message"},
        {"extension bytes are not read", "chain_ext.nnx",
         [](Bytes& b) { b[sectionOf(b, 4)] ^= 0xFF; }, key, true, "have ext message"},
        {"moved sections", "chain_moved.nnx", nullptr, key, true, nullptr},
        {"trailing bytes", "chain.nnx", [](Bytes& b) { b.resize(b.size() + 100, 0x5A); }, key, true,
         nullptr},
        {"total length past the end", "chain.nnx", [](Bytes& b) { b.pop_back(); }, key, false,
         "exceeds the package size"},
        {"encrypt mode 1", "chain.nnx", [](Bytes& b) { wr32(b, 28, 1); }, key, false,
         "only support encrypt mode: common type"},
        {"wrong key", "chain.nnx", nullptr, otherKey(), false, "Error: model Crc32_or check fail."},
        {"short key", "chain.nnx", nullptr, "Zm9vYmFy", false, "model key decodes to 6 bytes, 64"},
        {"flipped byte", "chain.nnx", [](Bytes& b) { b[sectionOf(b, 2) + 5] ^= 0x01; }, key, false,
         "Error: model Crc32_or check fail."},
        {"flipped header byte", "chain.nnx", [](Bytes& b) { b[40] ^= 0x01; }, key, false,
         "Error: model Crc32_or check fail."},
        {"unknown section type", "chain.nnx", [](Bytes& b) { wr32(b, entryOf(b, 2), 3); }, key,
         false, "moder parser not support this SectType data: 3"},
        {"negative position", "chain.nnx",
         [](Bytes& b) { wr32(b, entryOf(b, 2) + 12, 0xFFFFFFFF); }, key, false,
         "lies at a negative position"},
        {"section past the end", "chain.nnx",
         [](Bytes& b) { wr32(b, entryOf(b, 2) + 4, 0x7FFFFF00u); }, key, false,
         "is over than file size"},
        {"CNN data past the end", "chain.nnx", [](Bytes& b) { b[sectionOf(b, 0) + 48] ^= 0x01; },
         key, false, "cnn_data_size is invalid: 4294"},
        {"resealed as it was", "chain.nnx", [](Bytes& b) { reseal(b); }, key, true, nullptr},
        {"bytes read twice fill the package", "chain.nnx", [](Bytes& b) { readVersionTwice(b, 0); },
         key, true, nullptr},
        {"bytes read twice exceed the package", "chain.nnx",
         [](Bytes& b) { readVersionTwice(b, -1); }, key, false,
         "Error: model Crc32_or check fail."},
        {"CNN descriptor of 2047 bytes", "chain.nnx",
         [](Bytes& b) { wr32(b, entryOf(b, 0) + 8, 2047); }, key, false, "Cnn Sect size error"},
        {"CNN descriptor of 2049 bytes", "chain.nnx",
         [](Bytes& b) { wr32(b, entryOf(b, 0) + 8, 2049); }, key, false, "Cnn Sect size error"},
        {"first entry of size 0", "chain.nnx", [](Bytes& b) { wr32(b, 512 + 8, 0); }, key, false,
         "section size(0) is illegal for region 0"},
        {"header size 1791", "chain.nnx", [](Bytes& b) { wr32(b, 8, 1791); }, key, false,
         "Eror: Model header Error"},
        {"16 sections", "chain.nnx", fillTableWithExtensions, key, true, "have ext message"},
        {"bit 31 of the offset is ignored", "chain.nnx",
         [](Bytes& b) {
             wr32(b, entryOf(b, 2) + 4, rd32(b, entryOf(b, 2) + 4) | 0x80000000u);
             reseal(b);
         },
         key, true, nullptr},
        {"CNN data size 0", "chain.nnx", zeroCnnDataSize, key, false,
         "cnn_data_size is invalid: 0, or cnn_data_offset("},
        {"key of 63 bytes", "chain.nnx", nullptr, key.substr(0, 84), false,
         "model key decodes to 63 bytes, 64"},
        {"CNN data one byte past the end", "chain.nnx", [](Bytes& b) { cnnDataEndsPast(b, 1); },
         key, false, "cnn_data_size is invalid: "},
        {"stored-bytes checksum alone wrong", "chain.nnx", [](Bytes& b) { b[20] ^= 0x01; }, key,
         false, "Error: model Crc32_or check fail."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes b = nntest::readFile(packagePath(r.package));
        ASSERT_FALSE(b.empty());
        if (r.mutate) r.mutate(b);
        m_log.clear();
        Parsed p;
        const std::string file = write(b);
        load(p, file, r.key);
        EXPECT_EQ(p.create == 0, r.accepted) << m_log.text();
        if (r.message) {
            EXPECT_TRUE(m_log.has(r.message)) << m_log.text();
        }
        // A refusal for the package's own contents says which package is damaged; one for its
        // key's form or an unsupported mode does not call it damaged.
        const bool damaged = !r.accepted && r.what != std::string("short key") &&
                             r.what != std::string("key of 63 bytes") &&
                             r.what != std::string("encrypt mode 1");
        EXPECT_EQ(m_log.has("model package " + file + " is damaged: "), damaged) << m_log.text();
        if (r.accepted) {
            EXPECT_EQ(p.parse, 0) << m_log.text();
        } else {
            EXPECT_NE(p.parse, 0);
            EXPECT_TRUE(p.defs.empty()) << "no definition after a failed create";
            EXPECT_TRUE(m_log.has("load model fail"));
        }
    }
    EXPECT_FALSE(m_log.has(nntest::modelKey())) << "the key is never logged";
}

TEST_F(Nn_Package, versionConfigurations) {
    struct Row {
        const char* package;
        int32_t parse;
        const char* message;
    };
    for (const Row& r :
         {Row{"ver_1_48_0.nnx", 0, nullptr}, Row{"ver_1_2_3_4.nnx", 0, nullptr},
          Row{"ver_1_49_0.nnx", -1, "Cfg Version check fail"},
          Row{"ver_2_0_0.nnx", -1, "cfg major not match"},
          Row{"ver_1_0.nnx", -1, "cfg version format error"},
          Row{"engines_none.nnx", 0, "Warror: Have no 'version_engines' key"},
          Row{"engines_bad.nnx", -1, "Warror: 'version_engines' value error, have no version"}}) {
        SCOPED_TRACE(r.package);
        m_log.clear();
        Parsed p;
        load(p, packagePath(r.package));
        EXPECT_EQ(p.create, 0);
        EXPECT_EQ(p.parse, r.parse) << m_log.text();
        if (r.message) {
            EXPECT_TRUE(m_log.has(r.message)) << m_log.text();
        }
    }
    Parsed two;
    load(two, packagePath("chain.nnx"));
    ASSERT_EQ(two.parse, 0);
    EXPECT_EQ(two.parser->engineVersions().size(), 2u);
    EXPECT_EQ(two.parser->engineVersions().at("dsp"), "2.1");
    EXPECT_EQ(two.parser->cfgVersion(), "1.20.3");
    Parsed twice;
    load(twice, packagePath("engines_twice.nnx"));
    ASSERT_EQ(twice.parse, 0);
    EXPECT_EQ(twice.parser->engineVersions().size(), 2u);
    EXPECT_EQ(twice.parser->engineVersions().at("npu"), "2.0") << "a later element replaces";
    Parsed none;
    load(none, packagePath("no_version.nnx"));
    EXPECT_EQ(none.parse, 0);
    EXPECT_TRUE(none.parser->engineVersions().empty());
    EXPECT_TRUE(none.parser->cfgVersion().empty());
}

TEST_F(Nn_Package, sectionsAndDefinitions) {
    Parsed file;
    load(file, packagePath("chain.nnx"));
    ASSERT_EQ(file.parse, 0) << m_log.text();
    ASSERT_EQ(file.defs.size(), 5u);
    EXPECT_EQ(file.parser->nodeNames(),
              (std::vector<std::string>{"tool", "param_cfg", "pre", "net", "post"}));
    EXPECT_NE(dynamic_cast<CPreprocNodeDef*>(file.defs[2]), nullptr);
    const CInferenceNodeDef* net = dynamic_cast<CInferenceNodeDef*>(file.defs[3]);
    ASSERT_NE(net, nullptr);
    const Bytes gray = nntest::readFile(std::string(KV_NPU_TEST_MODELS_DIR) + "/gray_net.kvm");
    ASSERT_EQ(net->m_weight_size, gray.size());
    EXPECT_EQ(0, std::memcmp(net->m_weight_data, gray.data(), gray.size()))
        << "the CNN block is unscrambled in place";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(net->m_weight_data) % 64, 0u);
    EXPECT_EQ(net->m_infer_version, "1.0.2");

    Parsed moved;
    load(moved, packagePath("chain_moved.nnx"));
    ASSERT_EQ(moved.parse, 0);
    const CInferenceNodeDef* net2 = dynamic_cast<CInferenceNodeDef*>(moved.defs[3]);
    EXPECT_EQ(0, std::memcmp(net2->m_weight_data, gray.data(), gray.size()))
        << "moved sections have other stored bytes and the same plain bytes";

    const Bytes pkg = nntest::readFile(packagePath("chain.nnx"));
    Parsed mem;
    mem.create = mem.parser->create(nullptr, pkg.data(), pkg.size(), nntest::modelKey().c_str());
    mem.parse = mem.parser->parse(mem.defs, {});
    ASSERT_EQ(mem.parse, 0);
    EXPECT_EQ(mem.parser->nodeNames(), file.parser->nodeNames());
    EXPECT_EQ(mem.parser->modelSize(), pkg.size());
    EXPECT_EQ(0, std::memcmp(dynamic_cast<CInferenceNodeDef*>(mem.defs[3])->m_weight_data,
                             gray.data(), gray.size()));

    EXPECT_EQ(0, file.parser->releaseCnn());
    EXPECT_EQ(file.parser->cnnSections().front().cnn_desc, nullptr);
    EXPECT_EQ(file.parser->cnnSections().front().cnn_data, net->m_weight_data)
        << "the CNN data stays for the inference nodes";
    Parsed empty;
    load(empty, packagePath("empty.nnx"));
    m_log.clear();
    EXPECT_EQ(0, empty.parser->releaseCnn());
    EXPECT_TRUE(m_log.has("NNX Model parser already have been released"));
}

TEST_F(Nn_Package, cnnBlockRunsOnTheNpu) {
    Parsed p;
    load(p, packagePath("chain.nnx"));
    ASSERT_EQ(p.parse, 0);
    CInferenceNodeDef* net = dynamic_cast<CInferenceNodeDef*>(p.defs[3]);
    ASSERT_NE(net, nullptr);
    iat::ModelDesc desc{};
    iat::CreateInfo info{};
    info.model_desc = &desc;
    iat::IInference* e =
        iat::createInfernceEngine_u64("npu", 0, 0, 1, nullptr, nullptr, nullptr, net->m_weight_data,
                                      net->m_weight_size, 4, 0, &info);
    ASSERT_NE(e, nullptr) << m_log.text();
    zvop_matrix_t data = e->get_input_matrix("data");
    zvop_matrix_t avg = e->get_output_matrix("avg");
    ASSERT_NE(data, nullptr);
    ASSERT_NE(avg, nullptr);
    ZVOP_Matrix_Write(data);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 16; ++c) {
            const int32_t at[4] = {0, 0, r, c};
            *static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(data, at)) = 29;
        }
    ASSERT_EQ(0, e->run_inference(1));
    ZVOP_Matrix_Read(avg);
    EXPECT_FLOAT_EQ(*static_cast<float*>(ZVOP_Matrix_Ptr2(avg, nullptr)), 20.0f) << "x - 9";
    iat::releaseInferEngine(e);
}

TEST_F(Nn_Package, parserRefusalsAndNames) {
    struct Row {
        const char* package;
        int32_t defs;
        const char* message;
    };
    for (const Row& r : {Row{"empty_net.nnx", 0, nullptr},
                         Row{"dataconvert.nnx", 0, "this nodetype DataConvert is no support now"},
                         Row{"missing_cnn.nnx", 3, "can't find node net in json file!"},
                         Row{"nameless.nnx", 1, "creat NodeDef fail m_error_code:-1"}}) {
        SCOPED_TRACE(r.package);
        m_log.clear();
        Parsed p;
        load(p, packagePath(r.package));
        EXPECT_EQ(p.create, 0);
        EXPECT_EQ(p.parse == 0, r.message == nullptr);
        EXPECT_EQ(static_cast<int32_t>(p.defs.size()), r.defs);
        if (r.message) {
            EXPECT_TRUE(m_log.has(r.message)) << m_log.text();
            EXPECT_TRUE(m_log.has("creat NodeDef fail"));
        }
    }
    Parsed dup;
    load(dup, packagePath("dup_names.nnx"));
    ASSERT_EQ(dup.parse, 0);
    EXPECT_EQ(dup.defs.size(), 3u);
    EXPECT_EQ(dup.parser->nodeNames(), (std::vector<std::string>{"tool", "same", "same"}));
    EXPECT_EQ(dup.parser->nodeMap().at("same"), dup.defs[1]) << "the map keeps the first";

    Parsed bad;
    bad.create = bad.parser->create(packagePath("nothing.nnx").c_str(), nullptr, 0,
                                    nntest::modelKey().c_str());
    EXPECT_EQ(bad.create, -1);
    EXPECT_TRUE(m_log.has("open model file fail"));
    EXPECT_EQ(bad.parser->parse(bad.defs, {}), -1);
    EXPECT_TRUE(m_log.has("load model fail : -1"));
}

// The JSON sections of a package are outside input: a number beyond the double range, nesting
// 1000 deep and values of the wrong type refuse the package with a log line, or are ignored where
// the reader does not look.
TEST_F(Nn_Package, outsideJsonInItsSections) {
    struct Row {
        const char* package;
        int32_t parse;
        const char* message;
    };
    for (const Row& r : {Row{"json_net_overflow.nnx", -1, "in Model Config.json Parser error"},
                         Row{"json_version_overflow.nnx", -1, "in Model Version.json Parser error"},
                         Row{"json_net_deep_value.nnx", 0, nullptr},
                         Row{"json_net_deep.nnx", -1, "in Model Config.json have no type"},
                         Row{"json_version_deep.nnx", -1, "'version_engines' value error"},
                         Row{"json_net_wrong_type.nnx", -1, "creat NodeDef fail"}}) {
        SCOPED_TRACE(r.package);
        m_log.clear();
        Parsed p;
        load(p, packagePath(r.package));
        EXPECT_EQ(p.create, 0);
        EXPECT_EQ(p.parse, r.parse) << m_log.text();
        if (r.message) {
            EXPECT_TRUE(m_log.has(r.message)) << m_log.text();
        }
    }
}

TEST_F(Nn_Package, mediaMemoryBlocks) {
    ZVIVS_SDK_Utils_MemHndl mem = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&mem));
    uint8_t* block = static_cast<uint8_t*>(alloc_mem_cnn(mem, 1000, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    uint32_t guard = 0;
    std::memcpy(&guard, block - 48, 4);
    EXPECT_EQ(guard, 0x13245768u);
    block[-48] ^= 1;
    EXPECT_EQ(-1, free_mem_cnn(mem, block));
    EXPECT_TRUE(m_log.has("free cnn addr is polluted"));
    block[-48] ^= 1;
    EXPECT_EQ(0, free_mem_cnn(mem, block));
    EXPECT_EQ(-1, free_mem_cnn(mem, nullptr));
    EXPECT_EQ(nullptr, alloc_mem_cnn(nullptr, 16, 64));
}

TEST_F(Nn_Package, unscramblingMatchesTheByteRule) {
    uint8_t key[64];
    for (int k = 0; k < 64; ++k) key[k] = static_cast<uint8_t>(k * 37 + 11);
    Bytes plain(1000);
    for (size_t k = 0; k < plain.size(); ++k) plain[k] = static_cast<uint8_t>(k * 7);
    for (size_t offset : {0u, 1u, 3u, 7u}) {
        for (size_t length : {5u, 127u, 128u, 200u, 991u}) {
            for (int64_t position : {0LL, 13LL, 64LL, 4294967341LL}) {
                Bytes buf(plain.begin(), plain.end());
                uint8_t* p = buf.data() + offset;
                nnx_model_decrypt(p, length, key, 64, p, length, position);
                for (size_t k = 0; k < length; ++k)
                    ASSERT_EQ(p[k], plain[offset + k] ^ key[(position + k) % 64])
                        << offset << " " << length << " " << position << " " << k;
                nnx_model_decrypt(p, length, key, 64, p, length, position);
                ASSERT_EQ(0, std::memcmp(p, plain.data() + offset, length));
            }
        }
    }
    Bytes buf(plain);
    nnx_model_decrypt(buf.data(), 10, key, 64, buf.data(), 10, -1);
    EXPECT_EQ(buf, plain) << "a negative position changes nothing";
}

TEST_F(Nn_Package, modelSectionDump) {
    const std::string dir = this->dir("dump");
    m_env.set("ZVNNX_DUMP_PATH", dir);
    m_env.set("ZVNNX_GRAPH_DUMP_MODLE_SWITCH", "1");
    Parsed p;
    load(p, packagePath("chain.nnx"));
    ASSERT_EQ(p.parse, 0) << m_log.text();
    const std::string net = nntest::readText(dir + "/net_config.json");
    EXPECT_EQ(net.find('\0'), std::string::npos);
    EXPECT_NE(net.find("\"Inference\""), std::string::npos);
    EXPECT_NE(nntest::readText(dir + "/model_version.json").find("version_engines"),
              std::string::npos);
    const Bytes gray = nntest::readFile(std::string(KV_NPU_TEST_MODELS_DIR) + "/gray_net.kvm");
    EXPECT_EQ(nntest::readFile(dir + "/model_net_" + std::to_string(gray.size()) + ".bin"), gray);

    Parsed escape;
    load(escape, packagePath("cnn_escape.nnx"));
    EXPECT_EQ(escape.create, 0);
    EXPECT_EQ(escape.parse, -1) << "a section name that is a path is not dumped";
    EXPECT_TRUE(m_log.has("model section name ../../escape is not a file name"));
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_root.path()))
        EXPECT_EQ(e.path().filename().string().find("escape"), std::string::npos) << e.path();
}
