// The model parser: reads a model package (a 1792-byte plain header and at most 16 sections
// scrambled with the 64-byte model key), checks its header, positions and checksums, unscrambles
// its sections in place, and builds one node definition per node of its network configuration.
// A package is outside input: every position and size is checked in 64 bits against the package
// size, a JSON section is read only within its size, and nothing throws or aborts.
#ifndef KV_PLUGIN_NN_MODEL_PARSER_H
#define KV_PLUGIN_NN_MODEL_PARSER_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/common/nn/NodeDef.h"

namespace ZVOP {
namespace NNX {

struct JsonDoc;

constexpr uint32_t kModelMagic = 0x5A564E4Eu;  // "NNVZ"
constexpr uint32_t kModelHeaderSize = 1792;
constexpr uint32_t kModelMaxSections = 16;
constexpr uint32_t kModelMajor = 1;
constexpr uint32_t kModelMinor = 2;
constexpr size_t kModelKeySize = 64;
constexpr uint32_t kCnnGuard = 0x13245768u;

enum SectType : uint32_t { SectCnn = 0, SectVersion = 1, SectNetConfig = 2, SectExt = 4 };

class IParser {
public:
    virtual int32_t parse(std::vector<INodeDef*>& defs, const RegisteredOps& registered) = 0;
    virtual ~IParser() = default;
};

class ZVModelParser : public IParser {
public:
    ZVModelParser();
    ~ZVModelParser() override;
    ZVModelParser(const ZVModelParser&) = delete;
    ZVModelParser& operator=(const ZVModelParser&) = delete;

    // Reads the package from `path`, or from `mem` (`size` bytes) when the path is NULL.
    int32_t create(const char* path, const void* mem, uint64_t size, const char* key);
    // Appends one definition per node; the caller owns them, also after a failure.
    int32_t parse(std::vector<INodeDef*>& defs, const RegisteredOps& registered) override;
    int32_t releaseCnn();
    int32_t destroy();

    std::unordered_map<std::string, INodeDef*> nodeMap() const { return m_node_map; }
    std::vector<std::string> nodeNames() const { return m_node_names; }
    uint64_t modelSize() const { return m_model_size; }
    int32_t status() const { return m_status; }
    const std::string& cfgVersion() const { return m_cfg_version; }
    const std::vector<CnnSection>& cnnSections() const { return m_cnn_sections; }
    const EngineVersions& engineVersions() const { return m_engine_versions; }

    struct Section {
        void* buf = nullptr;
        uint64_t size = 0;
    };

private:
    int32_t fail(FILE* file, int32_t status = -1);
    int32_t readSections(FILE* file, const void* mem, const uint8_t* key);
    int32_t dumpSections() const;
    int32_t parseVersion(const Section& s);
    int32_t parseNetConfig(const Section& s, std::vector<INodeDef*>& defs,
                           const RegisteredOps& registered);

    std::unique_ptr<JsonDoc> m_version_doc;
    std::vector<std::unique_ptr<JsonDoc>> m_net_docs;
    std::string m_cfg_version;
    int32_t m_status = 0;
    uint64_t m_model_size = 0;
    void* m_crc_handle = nullptr;
    void* m_mem = nullptr;
    std::vector<Section> m_version_sections;
    std::vector<CnnSection> m_cnn_sections;
    std::vector<Section> m_net_sections;
    uint8_t* m_header = nullptr;
    uint32_t m_crc_en = 0;  // running checksum of the stored bytes
    uint32_t m_crc_or = 0;  // running checksum of the plain bytes
    uint64_t m_fed = 0;     // bytes fed into the checksums
    std::unordered_map<std::string, INodeDef*> m_node_map;
    EngineVersions m_engine_versions;
    std::vector<std::string> m_node_names;
};

int32_t readFileSize(FILE* file, const void* mem, uint64_t mem_size, uint64_t position,
                     uint64_t length, void* buffer);
void* alloc_mem_cnn(void* mem_handle, uint64_t size, uint32_t align);
int32_t free_mem_cnn(void* mem_handle, void* addr);
// stored[P] = plain[P] ^ key[P mod key_len] at package position P; in place when src == dst.
int32_t nnx_model_decrypt(const uint8_t* src, uint64_t src_size, const uint8_t* key,
                          uint32_t key_len, uint8_t* dst, uint64_t dst_size, int64_t position);
// Standard Base64 up to the first "=" or character outside the alphabet; writes at most `cap`
// bytes and returns the number of bytes the text decodes to.
size_t base64_decode(const char* text, uint8_t* out, size_t cap);
int32_t check_cfg_version(const std::string& text);
int32_t check_model_header(const uint8_t* header);
INodeDef* CreatNodeDef(ZVModelParser* parser, const std::string& type, const JsonValue* node,
                       const RegisteredOps& registered);

}  // namespace NNX
}  // namespace ZVOP

#endif
