// The inference engines of the neural-network framework, created by name from a registry of
// factories. The engine of this build is the NPU one ("npu"); its input and output blobs are
// matrices over the runtime's buffers, to which callers can bind their own matrices.
#ifndef KV_PLUGIN_DATA_IINFERENCE_H
#define KV_PLUGIN_DATA_IINFERENCE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plugins/common/data/zvop_types.h"

namespace iat {

// The caller's model descriptor: only its name is read here.
struct ModelDesc {
    char model_name[32];
};

// The head of the caller's create-info record, as the engine reads it. The caller's record may
// be longer and holds its own fields in the bytes the engine does not read; engines read it by
// copy, never through a pointer of this type, so any record of this head is fit.
struct CreateInfo {
    const ModelDesc* model_desc;  // may be null
    uint8_t caller0[32];          // the caller's
    int32_t option1;              // runtime option: the time steps of a recurrent model
    int32_t output_dtype;         // 0 or 1; also the runtime's engine type
    int32_t unused;
    int32_t option2;        // runtime option: the model's priority
    void* algutils_handle;  // operator handle for conversions, may be null
};
static_assert(offsetof(CreateInfo, option1) == 40 && offsetof(CreateInfo, output_dtype) == 44 &&
                  offsetof(CreateInfo, option2) == 52 &&
                  offsetof(CreateInfo, algutils_handle) == 56 && sizeof(CreateInfo) == 64,
              "the engine's view of the create-info record");

struct EngineVersion {
    int32_t reserved;
    int32_t version;
    const char* text;
};

constexpr int kCapsSize = 2560;

// The answer of run_inference and get_meminfo on an engine whose creation failed.
constexpr int kEngineNotCreated = -6;

// The engine interface. The virtual operations keep the slot order of the engines' table (the
// destructor pair first): slots without a name are there for other engines; this build's callers
// use the named ones and accept -1 (not supported) from some unnamed ones.
class IInference {
public:
    virtual ~IInference() = default;                // slots 0 and 1
    virtual int get_caps(void* caps) = 0;           // 2
    virtual int run_inference(int batch) = 0;       // 3
    virtual int reserved4() = 0;                    // 4
    virtual int reserved5() { return ZVOP_EFAIL; }  // 5
    virtual int reserved6() = 0;                    // 6
    virtual int reserved7(const std::string& name, std::vector<int32_t>& values,
                          int count) = 0;               // 7
    virtual int reserved8() = 0;                        // 8
    virtual int reserved9() { return 0; }               // 9
    virtual int reserved10() { return ZVOP_EFAIL; }     // 10
    virtual int reserved11() { return 0; }              // 11
    virtual void reserved12() {}                        // 12
    virtual int reserved13() { return 0; }              // 13
    virtual int reserved14() { return ZVOP_EFAIL; }     // 14
    virtual int get_meminfo(int32_t* size, int kind) {  // 15
        (void)size, (void)kind;
        return ZVOP_EFAIL;
    }
    virtual int get_create_status() { return 0; }                      // 16
    virtual int reserved17() { return 0; }                             // 17
    virtual int reserved18() { return ZVOP_EFAIL; }                    // 18
    virtual int reserved19() { return ZVOP_EFAIL; }                    // 19
    virtual int reserved20() { return ZVOP_EFAIL; }                    // 20
    virtual zvop_matrix_t get_input_matrix(const std::string& name) {  // 21
        (void)name;
        return nullptr;
    }
    virtual zvop_matrix_t get_output_matrix(const std::string& name) {  // 22
        (void)name;
        return nullptr;
    }
    virtual int set_input_matrix(const std::string& name, zvop_matrix_t m) {  // 23
        (void)name, (void)m;
        return ZVOP_EFAIL;
    }
    virtual int set_output_matrix(const std::string& name, zvop_matrix_t m) {  // 24
        (void)name, (void)m;
        return ZVOP_EFAIL;
    }
    virtual int reserved25() { return ZVOP_EFAIL; }  // 25
    virtual int reserved26() { return ZVOP_EFAIL; }  // 26
    virtual int reserved27() { return ZVOP_EFAIL; }  // 27
    // 28: the 64-bit memory record of a kind (0 host, 1 device), with an optional callback; an
    // engine without it answers -1 and writes nothing.
    virtual int get_mem_record(uint64_t* size, int kind, void* callback) {
        (void)size, (void)kind, (void)callback;
        return ZVOP_EFAIL;
    }
    // 29: marks an output blob whose dimension 0 differs from the batch; -1 when not offered.
    virtual int set_blob_dim0_diff(const std::string& name) {
        (void)name;
        return ZVOP_EFAIL;
    }
    // 30: sets the shape of an input blob from an 8-byte and a 32-bit value; -1 when not offered.
    virtual int set_input_shape(const std::string& name, int64_t shape, int32_t value) {
        (void)name, (void)shape, (void)value;
        return ZVOP_EFAIL;
    }

    // The same operations by a plain character array.
    int reserved7(const char* name, std::vector<int32_t>& values, int count) {
        return reserved7(std::string(name ? name : ""), values, count);
    }
    zvop_matrix_t get_input_matrix(const char* name) {
        return get_input_matrix(std::string(name ? name : ""));
    }
    zvop_matrix_t get_output_matrix(const char* name) {
        return get_output_matrix(std::string(name ? name : ""));
    }
    int set_input_matrix(const char* name, zvop_matrix_t m) {
        return set_input_matrix(std::string(name ? name : ""), m);
    }
    int set_output_matrix(const char* name, zvop_matrix_t m) {
        return set_output_matrix(std::string(name ? name : ""), m);
    }
    int set_blob_dim0_diff(const char* name) {
        return set_blob_dim0_diff(std::string(name ? name : ""));
    }
    int set_input_shape(const char* name, int64_t shape, int32_t value) {
        return set_input_shape(std::string(name ? name : ""), shape, value);
    }
};

struct CreateArgs {
    uint32_t a;
    int32_t dev_id;
    int32_t batch;
    void* p1;
    void* p2;
    void* p3;
    void* weights;
    uint64_t weights_size;
    int32_t b;
    uint64_t model_kind;
    const CreateInfo* info;
};

class IInferenceFactory {
public:
    explicit IInferenceFactory(const std::string& name);
    virtual ~IInferenceFactory();
    virtual IInference* create(const CreateArgs& args) = 0;
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

IInference* createInfernceEngine_u64(const std::string& key, uint32_t a, int32_t dev_id,
                                     int32_t batch, void* p1, void* p2, void* p3, void* weights,
                                     uint64_t weights_size, int32_t b, uint64_t model_kind,
                                     const CreateInfo* info);
IInference* createInfernceEngine_u64(const char* key, uint32_t a, int32_t dev_id, int32_t batch,
                                     void* p1, void* p2, void* p3, void* weights,
                                     uint64_t weights_size, int32_t b, uint64_t model_kind,
                                     const CreateInfo* info);
int32_t getInferEngineVersion(const std::string& engine, EngineVersion* out);
int32_t getInferEngineNames(const char** names, int32_t max_count);
void releaseInferEngine(IInference* engine);

}  // namespace iat

#endif
