// The NPU engine: one neural-network model on the chip's NPU through its runtime. The facade
// SD_NPU::NNEngine owns an implementation (SD_NPU::Impl_Pico_Lite) that loads the model into
// media memory and the runtime, binds the work and task buffers, builds the input and output
// datasets, answers blob questions and runs inference.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace SD_NPU {

// Built by NNEngine::init, copied whole into the implementation by create.
struct NNEngineCreateParam {
    int32_t batch;
    char name[32];  // zero-padded; a 32-character name has no terminator
    const char* model_path;
    void* model_data;
    uint32_t model_size;
    int32_t engine_type;
    int32_t device_id;
    int32_t total_t;
    int32_t priority;  // 1: a low-priority model with a work buffer of its own
    int32_t reserved[4];
};

// What the caller tells init about the model beside its bytes.
struct NNEngineCreateInfo {
    const char* model_name;  // null: "unkonwn"
    int32_t total_t;
    int32_t engine_type;
    int32_t priority;
};

// Blob element types, layouts and colour spaces answered by the engine.
enum {
    NN_DTYPE_FP32 = 0,
    NN_DTYPE_FP16 = 1,
    NN_DTYPE_I8 = 2,
    NN_DTYPE_I32 = 3,
    NN_DTYPE_U8 = 4,
    NN_DTYPE_I16 = 6,
    NN_DTYPE_NONE = 7
};
enum { NN_LAYOUT_NCHW = 0, NN_LAYOUT_NHWC = 1, NN_LAYOUT_OTHER = 2 };
enum { NN_CS_FEATURE = 188 };

class NNEngine {
public:
    class Impl {
    public:
        virtual ~Impl() = default;
        virtual int create(const NNEngineCreateParam* param) = 0;
        virtual int destroy() = 0;
        virtual int get_caps(void* caps) = 0;
        virtual int get_input_name(std::vector<std::string>& names) = 0;
        virtual int get_output_name(std::vector<std::string>& names) = 0;
        virtual int set_input_data(const std::string& name, void* va) = 0;
        virtual int set_output_data(const std::string& name, void* va) = 0;
        virtual uintptr_t get_input_data(const std::string& name, int phys) = 0;
        virtual uintptr_t get_output_data(const std::string& name, int phys) = 0;
        virtual int fill_input_data(const std::string& name, const void* data, uint32_t size) = 0;
        virtual int get_blob_shape(const std::string& name, std::vector<int32_t>& shape) = 0;
        virtual int get_blob_stride(const std::string& name, std::vector<int32_t>& stride) = 0;
        virtual int get_blob_dtype(const std::string& name, int& dtype) = 0;
        virtual int get_blob_layout(const std::string& name, int& layout) = 0;
        virtual int get_blob_cs(const std::string& name, int& cs) = 0;
        virtual int run_inference(int n) = 0;
        virtual int get_meminfo(int32_t* size, int kind) = 0;
    };

    NNEngine() = default;
    ~NNEngine();
    NNEngine(const NNEngine&) = delete;
    NNEngine& operator=(const NNEngine&) = delete;

    // Creates the implementation (kept even when create fails) and runs create; 0 or -1.
    int init(int32_t deviceId, int32_t batch, const char* modelPath, void* modelData,
             uint32_t modelSize, const NNEngineCreateInfo* info);
    int get_caps(void* caps);
    int get_input_name(std::vector<std::string>& names);
    int get_output_name(std::vector<std::string>& names);
    // phys non-zero: a physical address, which the engine cannot take (the implementation
    // receives a null virtual address and refuses).
    int set_input_data(const std::string& name, void* addr, int phys);
    int set_output_data(const std::string& name, void* addr, int phys);
    uintptr_t get_input_data(const std::string& name, int phys);
    uintptr_t get_output_data(const std::string& name, int phys);
    int get_blob_shape(const std::string& name, std::vector<int32_t>& shape);
    int get_blob_stride(const std::string& name, std::vector<int32_t>& stride);
    int get_blob_dtype(const std::string& name, int& dtype);
    int get_blob_cs(const std::string& name, int& cs);
    int run_inference(int n);
    int get_meminfo(int32_t* size, int kind);

private:
    Impl* m_impl = nullptr;
};

}  // namespace SD_NPU
