// The NPU inference engine over the SoC layer's NPU engine, and the registry of engine factories.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "plugins/common/data/InferenceUtils.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/soc/zv_nn_engine.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace iat {

namespace {

// The map is a function-local static so that it exists before the first factory constructor
// finishes, whichever source file that factory lives in. It is therefore also destroyed after such
// a factory, whose destructor still looks itself up here. The stored pointers are not owned.
std::map<std::string, IInferenceFactory*>& registry() {
    static std::map<std::string, IInferenceFactory*> r;
    return r;
}

#define NPU_LOGE(fn, ...) ALG_LOG_AT_FN(1, "Error", fn, __VA_ARGS__)

// Snapshot of what the runtime reports for one blob, filled by describe() and turned into matrix
// dimensions by fill_dim(). Only inputs get their cs from the runtime. Outputs keep 190, which
// matches none of the values tested in fill_dim() or packed(), so they take the path chosen by
// layout alone.
struct BlobInfo {
    std::string name;
    int32_t layout = 0;
    int32_t dtype = 0;
    int32_t cs = 190;
    std::vector<int32_t> shape, stride;
    uintptr_t addr = 0, addr_hw = 0;
};

// Wraps one runtime engine. The constructor loads the model and records its blobs, matrices are
// made on first request by matrixFor(), and run_inference() hands the matrices to the runtime. A
// constructor cannot return an error, so failure is kept in create_status, which the other calls
// test before they touch the engine.
class NPUInference : public IInference, public InferenceUtils {
public:
    explicit NPUInference(const CreateArgs& args);
    ~NPUInference() override;

    int get_caps(void* out) override;
    int run_inference(int batch) override;
    int reserved4() override { return 0; }
    int reserved6() override { return 0; }
    int reserved7(const std::string&, std::vector<int32_t>&, int) override { return ZVOP_EFAIL; }
    int reserved8() override { return ZVOP_EFAIL; }
    int get_meminfo(int32_t* size, int kind) override;
    int get_create_status() override;
    zvop_matrix_t get_input_matrix(const std::string& name) override {
        return matrixFor(name, true);
    }
    zvop_matrix_t get_output_matrix(const std::string& name) override {
        return matrixFor(name, false);
    }
    int set_input_matrix(const std::string& name, zvop_matrix_t m) override {
        return bind_input(name, m);
    }
    int set_output_matrix(const std::string& name, zvop_matrix_t m) override {
        return bind_output(name, m);
    }

    // Converts a blob's shape and strides to batch, channel, height, width order, with sizes
    // holding the picture and extents the stored dimensions. Returns 0, or ZVOP_EFAIL for a form
    // it cannot express, in which case the content of dims must not be used.
    int fill_dim(const BlobInfo& blob, Dims* dims) const;

private:
    // These two cs values select one plane of interleaved three-byte pixels instead of separate
    // channel planes.
    static bool packed(int cs) { return cs == 8 || cs == 17; }
    static zvop_matrix_t packedMatrix(const Dims& dims, void* va, void* pa);
    zvop_matrix_t matrixFor(const std::string& name, bool input);
    bool describe(const std::string& name, bool input, BlobInfo* out);

    SD_NPU::NNEngine* engine = nullptr;
    std::vector<BlobInfo> inputs, outputs;
    // Position of each name in inputs or outputs. If the runtime listed a name twice, the later
    // entry would win.
    std::map<std::string, size_t> input_index, output_index;
    // Raw capability record of the runtime. get_caps() copies it out whole, and describe() reads
    // the layout from it.
    uint8_t caps[kCapsSize] = {};
    // create_status is 0 for a usable engine and -1 after any failed creation step.
    int32_t dev_id = 0, batch = 1, create_status = 0;
    // Used in log messages only. Longer model names are cut to 15 characters, and the zero
    // initialisation supplies the terminator.
    char name[16] = {};
};

NPUInference::NPUInference(const CreateArgs& args) {
    const char* fn = "NPUInference";
    // The caller's record is read by copy: it is the caller's own type, of which only the head
    // has the engine's layout.
    CreateInfo head{};
    const CreateInfo* info = args.info ? &head : nullptr;
    if (args.info) std::memcpy(&head, static_cast<const void*>(args.info), sizeof head);
    if (info && info->model_desc)
        std::memcpy(&model_desc, static_cast<const void*>(info->model_desc), sizeof model_desc);
    if (info) algutils_handle = info->algutils_handle;
    zero_copy_in = zero_copy_out = true;
    // The name may fill its array without a terminating zero, so its length is bounded by the
    // array size.
    const std::string model(model_desc.model_name,
                            strnlen(model_desc.model_name, sizeof model_desc.model_name));
    const int32_t outputDatatype = info ? info->output_dtype : 0;
    // Checked before the runtime engine is allocated, so a refused type leaves engine null and the
    // destructor has nothing to release. A missing info record counts as type 0.
    if (outputDatatype != 0 && outputDatatype != 1) {
        NPU_LOGE(fn, "outputDatatype is %d not support!\n", outputDatatype);
        create_status = -1;
        return;
    }
    engine = new SD_NPU::NNEngine();
    // What the runtime reads of the record: the model name, the time steps of a recurrent model,
    // the output form as its engine type and the model's priority (1: a work buffer of its own).
    SD_NPU::NNEngineCreateInfo ci{model.empty() ? nullptr : model.c_str(), info ? info->option1 : 0,
                                  outputDatatype, info ? info->option2 : 0};
    // The size is narrowed to 32 bits here, which loses nothing because the factory has already
    // refused larger models. The name pointer in ci refers to the local string model and is valid
    // only until this constructor returns.
    if (engine->init(args.dev_id, args.batch, nullptr, args.weights,
                     static_cast<uint32_t>(args.weights_size), &ci) < 0) {
        NPU_LOGE(fn, "%s net->init failed\n", model.c_str());
        create_status = -1;
        return;
    }
    if (alg_log_get_base_level() > 2)
        alg_log_print(
            "AlgBaseFunc", "Warning", __FILE__, __LINE__, fn,
            "model(%s) weights_data:%p, weights_size:%d  batch size %d, name:%s, dev_id:%d, "
            "algutils_handle:%p\n",
            model.c_str(), args.weights, static_cast<int>(args.weights_size), args.batch,
            model.c_str(), args.dev_id, algutils_handle);
    std::strncpy(name, model.c_str(), 15);
    // Must come before the blobs are described, because describe() takes their layout from this
    // record.
    if (engine->get_caps(caps) != 0) {
        NPU_LOGE(fn, "%s net->get_caps failed\n", name);
        create_status = -1;
        return;
    }
    std::vector<std::string> inNames, outNames;
    if (engine->get_input_name(inNames) < 0) {
        NPU_LOGE(fn, "%s net->get_input_name failed\n", name);
        create_status = -1;
        return;
    }
    if (engine->get_output_name(outNames) < 0) {
        NPU_LOGE(fn, "%s net->get_output_name failed\n", name);
        create_status = -1;
        return;
    }
    for (const std::string& n : inNames) {
        BlobInfo b;
        if (!describe(n, true, &b)) {
            create_status = -1;
            return;
        }
        // The index is taken before the push, so it equals the position the blob is about to get.
        // Both lists are filled in the runtime's own order.
        input_index[n] = inputs.size();
        inputs.push_back(b);
    }
    for (const std::string& n : outNames) {
        BlobInfo b;
        if (!describe(n, false, &b)) {
            create_status = -1;
            return;
        }
        output_index[n] = outputs.size();
        outputs.push_back(b);
    }
    batch = args.batch;
    dev_id = args.dev_id;
}

// Collects everything known about one blob. Returns false at the first query that fails, after
// logging which one, and the constructor then marks the whole engine as failed.
bool NPUInference::describe(const std::string& n, bool input, BlobInfo* b) {
    const char* fn = "NPUInference";
    b->name = n;
    // The last argument selects the address: 0 gives the one later used as the matrix's virtual
    // address, 1 the one used as its physical address. A zero address is not an error here;
    // matrixFor() rejects a blob only when both are zero.
    b->addr = input ? engine->get_input_data(n, 0) : engine->get_output_data(n, 0);
    b->addr_hw = input ? engine->get_input_data(n, 1) : engine->get_output_data(n, 1);
    // The layout belongs to the model, not to the blob, so every blob gets the same value. It is
    // copied bytewise because caps is a plain byte array with no alignment promise.
    std::memcpy(&b->layout, caps + 2068, sizeof b->layout);
    if (engine->get_blob_shape(n, b->shape) < 0) {
        NPU_LOGE(fn, "%s net->get_blob_shape %s failed\n", name, n.c_str());
        return false;
    }
    if (engine->get_blob_stride(n, b->stride) < 0) {
        NPU_LOGE(fn, "%s net->get_blob_stride %s failed\n", name, n.c_str());
        return false;
    }
    int dtype = 0;
    if (engine->get_blob_dtype(n, dtype) < 0) {
        NPU_LOGE(fn, "%s net->get_blob_dtype %s failed\n", name, n.c_str());
        return false;
    }
    b->dtype = dtype;
    if (input) {
        int cs = 0;
        if (engine->get_blob_cs(n, cs) < 0) {
            NPU_LOGE(fn, "%s net->get_blob_cs %s failed\n", name, n.c_str());
            return false;
        }
        b->cs = cs;
    }
    return true;
}

NPUInference::~NPUInference() {
    // After a failed creation matrixFor() returned only null, so it has put no internal matrix in
    // the maps and only the failure is logged. Otherwise the internal matrices go first, since
    // they lie over buffers of the engine deleted below. Matrices bound by the caller are left to
    // the caller.
    if (create_status != 0) {
        get_create_status();
    } else {
        for (auto* map : {&in_matrix_map, &out_matrix_map})
            for (auto& e : *map)
                if (e.second.internal) ZVOP_Matrix_Destroy(e.second.internal);
    }
    // The runtime engine is released also after a failed creation step, so nothing of it is left.
    delete engine;
}

// Logs on each call while the status is non-zero, so the methods that use it as their guard need
// no message of their own.
int NPUInference::get_create_status() {
    if (create_status != 0)
        NPU_LOGE("get_create_status",
                 "??????????? %s cnn_create_handle failed check create info or check bin exist!\n",
                 name);
    return create_status;
}

// The caller must supply room for kCapsSize bytes; the whole record is copied regardless of how
// much of it the caller needs.
int NPUInference::get_caps(void* out) {
    if (create_status != 0) {
        NPU_LOGE("get_caps", "??????????? %s cnn_create_handle failed\n", name);
        NPU_LOGE("get_caps", "??????????? check create info or check bin exist!\n");
        return ZVOP_EFAIL;
    }
    std::memcpy(out, caps, sizeof caps);
    return 0;
}

int NPUInference::get_meminfo(int32_t* size, int kind) {
    // A failed engine has its own code here and in run_inference(), so callers can tell it from a
    // bad argument or a failed run, which give ZVOP_EFAIL.
    if (get_create_status() != 0) return kEngineNotCreated;
    if (!size) {
        NPU_LOGE("get_meminfo", "???? get_meminfo mem_size is null\n");
        return ZVOP_EFAIL;
    }
    return engine->get_meminfo(size, kind);
}

int NPUInference::fill_dim(const BlobInfo& blob, Dims* dims) const {
    *dims = Dims();
    dims->ndims = static_cast<int32_t>(blob.shape.size());
    // At least the batch dimension is needed and five is the limit. There must be a stride for
    // each dimension, since the branches below index both vectors alike.
    if (dims->ndims < 1 || dims->ndims > 5 || blob.stride.size() < blob.shape.size())
        return ZVOP_EFAIL;
    dims->sizes[0] = blob.shape[0];
    dims->dtype = blob.dtype;
    const int cs = blob.cs;
    const bool yuv = cs == 0 || cs == 1 || cs == 12 || cs == 15 || cs == 19;
    // Such pictures are described as a single plane whatever channel count the runtime reports,
    // and before the layout is looked at. A shape of {1, 3, 480, 640} gives sizes {1, 1, 480,
    // 640}, and the extents of height and width come from the strides.
    if (yuv && dims->ndims == 4) {
        dims->sizes[1] = 1, dims->sizes[2] = blob.shape[2], dims->sizes[3] = blob.shape[3];
        dims->extents[1] = 1, dims->extents[2] = blob.stride[2], dims->extents[3] = blob.stride[3];
        return 0;
    }
    // Layout 1 stores channels last, so the dimensions are reordered: shape {1, 480, 640, 3}
    // becomes sizes {1, 3, 480, 640}. The strides are permuted in the same way to stay paired with
    // their sizes.
    if (blob.layout == 1 && dims->ndims == 4) {
        dims->sizes[1] = blob.shape[3], dims->sizes[2] = blob.shape[1],
        dims->sizes[3] = blob.shape[2];
        dims->extents[1] = blob.stride[3], dims->extents[2] = blob.stride[1],
        dims->extents[3] = blob.stride[2];
        return 0;
    }
    // This also refuses layout 1 with a dimension count other than four, for which no reordering
    // is defined.
    if (blob.layout != 0) return ZVOP_EFAIL;
    for (int i = 1; i < dims->ndims; ++i) {
        dims->sizes[i] = blob.shape[i];
        dims->extents[i] = blob.stride[i];
    }
    if (packed(cs) && dims->ndims == 4) {
        // One plane of H rows of W three-channel pixels; the width's extent is the row pitch in
        // bytes. The runtime gives the pitch as the last stride of a planar-ordered blob, or
        // first after the batch of an interleaved one: either way the larger of the two, since
        // a row holds at least 3 x W bytes.
        const int32_t pitch = std::max(blob.stride[1], blob.stride[3]);
        // Dividing the pitch avoids overflow in 3 x W: for W = 640 a pitch of 1920 passes (1920 /
        // 3 = 640) and 1919 fails (639). The product is limited to INT32_MAX because
        // packedMatrix() computes pitch times height in 32 bits.
        if (blob.shape[2] < 1 || blob.shape[3] < 1 || pitch / 3 < blob.shape[3] ||
            static_cast<int64_t>(pitch) * blob.shape[2] > INT32_MAX)
            return ZVOP_EFAIL;
        dims->sizes[1] = 1, dims->sizes[2] = blob.shape[2], dims->sizes[3] = blob.shape[3];
        dims->extents[1] = 1, dims->extents[2] = blob.shape[2], dims->extents[3] = pitch;
    }
    return 0;
}

// A packed picture over the runtime's buffer: three-channel pixels at the runtime's row pitch, so
// that the matrix covers the buffer exactly.
zvop_matrix_t NPUInference::packedMatrix(const Dims& dims, void* va, void* pa) {
    // Serves only as a check that the element type has a matrix equivalent. The matrix itself is
    // created as 8UC3 in any case.
    if (dt_infer2matrix(dims.dtype, dims.qvalue) < 0) return nullptr;
    const int32_t pitch = dims.extents[3], h = dims.sizes[2];
    const int32_t sizes[4] = {dims.sizes[0], 1, h, dims.sizes[3]};
    // Bytes per picture, plane, row and pixel. With a pitch of 1920 and 480 rows this is {921600,
    // 921600, 1920, 3}; the first two agree because there is one plane.
    const int32_t steps[4] = {pitch * h, pitch * h, pitch, 3};
    zvop_matrix_t m = nullptr;
    if (ZVOP_Matrix_Create2(&m, 4, sizes, steps, ZVOP_MATRIX_8UC3, va, pa, 32) != 0) return nullptr;
    return m;
}

// Returns the matrix for a blob, creating it on the first request and keeping it in the map for
// later ones. Null means a failed engine, an unknown name, an unsupported shape or no buffer.
// Failures are not stored, so a later call tries again.
zvop_matrix_t NPUInference::matrixFor(const std::string& n, bool input) {
    if (create_status != 0) return nullptr;
    MatrixMap& map = input ? in_matrix_map : out_matrix_map;
    auto found = map.find(n);
    // A matrix bound by the caller takes precedence over the internal one for the same name.
    if (found != map.end())
        return found->second.caller ? found->second.caller : found->second.internal;
    const auto& index = input ? input_index : output_index;
    auto it = index.find(n);
    if (it == index.end()) {
        NPU_LOGE(input ? "get_input_matrix" : "get_output_matrix",
                 input ? "%s is not the input name, name list :\n"
                       : "%s is not the output name, name list :\n",
                 n.c_str());
        for (const auto& e : index) std::printf("  %s\n", e.first.c_str());
        return nullptr;
    }
    const BlobInfo& blob = (input ? inputs : outputs)[it->second];
    Dims dims;
    if (fill_dim(blob, &dims) != 0) {
        NPU_LOGE(input ? "get_input_matrix" : "get_output_matrix", "fill_dim %s failed!!!!\n",
                 n.c_str());
        return nullptr;
    }
    if (!blob.addr && !blob.addr_hw) return nullptr;
    void* va = reinterpret_cast<void*>(blob.addr);
    void* pa = reinterpret_cast<void*>(blob.addr_hw);
    // Outputs are built from their dimensions alone. Inputs also need their cs, except packed
    // ones, whose rows need the explicit pitch worked out by fill_dim(). The four-dimension test
    // matters because fill_dim() computes that pitch for four dimensions only.
    zvop_matrix_t m = !input ? create_matrix_from_dims(dims, va, pa)
                      : packed(blob.cs) && dims.ndims == 4
                          ? packedMatrix(dims, va, pa)
                          : create_matrix_from_dims_cs_ext(dims, va, pa, blob.cs);
    if (!m) return nullptr;
    // From here on the map owns the matrix, and the destructor destroys it. The caller of this
    // method only borrows it.
    map[n] = MatrixPair{m, nullptr};
    return m;
}

// Runs one batch in a fixed order: input matrices are handed to the runtime, then output matrices,
// then the network runs, then the outputs are post-processed. The first failing step ends the
// call, so outputs must not be used unless 0 is returned.
int NPUInference::run_inference(int runBatch) {
    const char* fn = "run_inference";
    if (get_create_status() != 0) return kEngineNotCreated;
    auto in = [this](const std::string& n, void* addr, int kind) {
        return engine->set_input_data(n, addr, kind);
    };
    auto out = [this](const std::string& n, void* addr, int kind) {
        return engine->set_output_data(n, addr, kind);
    };
    // The callbacks let the inherited map code pass addresses to this engine without knowing its
    // type. Inputs are synchronised for a hardware read, outputs for a hardware write.
    if (set_in_matrix_map(runBatch, in_matrix_map, &ZVOP_Matrix_Read_HW, "npu", in) < 0) {
        NPU_LOGE(fn, "???? :  set_in_matrix_map(in matrix) failed!!!!\n");
        return ZVOP_EFAIL;
    }
    if (set_out_matrix_map(runBatch, out_matrix_map, &ZVOP_Matrix_Write_HW, "npu", out) < 0) {
        NPU_LOGE(fn, "???? :  set_out_matrix_map(in matrix) failed!!!!\n");
        return ZVOP_EFAIL;
    }
    if (engine->run_inference(runBatch) < 0) {
        NPU_LOGE(fn, "???? cnn_process failed\n");
        return ZVOP_EFAIL;
    }
    if (out_matrix_map_post_proc(runBatch, out_matrix_map) < 0) {
        NPU_LOGE(fn, "???? :  out_matrix_map_post_proc(in matrix) failed!!!!\n");
        return ZVOP_EFAIL;
    }
    return 0;
}

class NPUInferenceFactory : public IInferenceFactory {
public:
    NPUInferenceFactory() : IInferenceFactory("npu") {}
    IInference* create(const CreateArgs& args) override {
        // The runtime takes the size as 32 bits. 4294967295 still fits, while 4294967296 would
        // arrive there as 0.
        if (args.weights_size > 0xFFFFFFFFull) {
            std::printf("IInference: %s not support weights_size: %llu.\n", "npu",
                        static_cast<unsigned long long>(args.weights_size));
            return nullptr;
        }
        // The object is returned even if its creation failed; createInfernceEngine_u64() checks
        // the status and deletes it.
        return new NPUInference(args);
    }
};

// Constructing this object at program start is what registers the name "npu".
NPUInferenceFactory g_npuFactory;

}  // namespace

IInferenceFactory::IInferenceFactory(const std::string& n) : m_name(n) {
    auto& r = registry();
    // The first factory of a name stays registered. A later one remains a valid object but cannot
    // be reached through the registry.
    if (r.count(n)) {
        std::printf("IInferenceFactory: inference %s is Existed Already\n", n.c_str());
        return;
    }
    std::printf("IInference::IInferenceFactory support inference %s.\n", n.c_str());
    r[n] = this;
}

IInferenceFactory::~IInferenceFactory() {
    auto& r = registry();
    auto it = r.find(m_name);
    // The identity test keeps a refused duplicate from removing the entry of the factory that
    // holds the name.
    if (it != r.end() && it->second == this) r.erase(it);
}

// Looks up the factory by name and returns a working engine or null, never one whose creation
// failed. The caller owns the result and gives it back through releaseInferEngine().
IInference* createInfernceEngine_u64(const std::string& key, uint32_t a, int32_t dev_id,
                                     int32_t batch, void* p1, void* p2, void* p3, void* weights,
                                     uint64_t weights_size, int32_t b, uint64_t model_kind,
                                     const CreateInfo* info) {
    const char* fn = "createInfernceEngine_u64";
    auto it = registry().find(key);
    IInference* engine = nullptr;
    if (it != registry().end() && it->second) {
        CreateArgs args{a, dev_id, batch, p1, p2, p3, weights, weights_size, b, model_kind, info};
        engine = it->second->create(args);
        if (engine && engine->get_create_status() != 0) {
            NPU_LOGE(fn, "createInfernceEngine failed!!!!!!\n");
            delete engine;
            return nullptr;
        }
    }
    if (!engine) {
        NPU_LOGE(fn, "createInfernceEngine failed!!!!!!\n");
        NPU_LOGE(fn, "pInference is null~~~~~~~~~~~~~!!!\n");
    }
    return engine;
}

IInference* createInfernceEngine_u64(const char* key, uint32_t a, int32_t dev_id, int32_t batch,
                                     void* p1, void* p2, void* p3, void* weights,
                                     uint64_t weights_size, int32_t b, uint64_t model_kind,
                                     const CreateInfo* info) {
    // A std::string must not be built from a null pointer, so a null key becomes an empty one and
    // goes through the ordinary lookup.
    return createInfernceEngine_u64(std::string(key ? key : ""), a, dev_id, batch, p1, p2, p3,
                                    weights, weights_size, b, model_kind, info);
}

// Apart from the one refused name, the engine name does not affect the result: the version is that
// of the platform SDK.
int32_t getInferEngineVersion(const std::string& engine, EngineVersion* out) {
    if (!out) return ZVOP_EFAIL;
    if (engine == "zvcnn") {
        NPU_LOGE("getInferEngineVersion", "getInferEngineVersion(%s) failed!!!!\n", engine.c_str());
        return ZVOP_EFAIL;
    }
    int32_t version = 0, inner = 0;
    const char* text = nullptr;
    zvop_get_platform_sdk_version(&version, &text, &inner);
    if (!text) {
        NPU_LOGE("getInferEngineVersion", "getInferEngineVersion(%s) failed!!!!\n", engine.c_str());
        return ZVOP_EFAIL;
    }
    out->version = version;
    out->text = text;
    // The result can be non-zero although out has been filled: an inner value of 1 gives
    // 0xAAAAAAAA, which is -1431655766 as a signed number. Callers must not treat that as a plain
    // failure.
    return inner == 1 ? static_cast<int32_t>(0xAAAAAAAAu) : 0;
}

// Writes at most max_count names in the map's sorted order and returns how many were written. The
// pointers refer to the registry's own keys, so they stay valid only while the factory is
// registered.
int32_t getInferEngineNames(const char** names, int32_t max_count) {
    if (!names || max_count < 1) return 0;
    int32_t n = 0;
    for (const auto& e : registry()) {
        if (n >= max_count) break;
        names[n++] = e.first.c_str();
    }
    return n;
}

// Deleting null does nothing, so the result of a failed creation may be passed here.
void releaseInferEngine(IInference* engine) {
    delete engine;
}

}  // namespace iat
