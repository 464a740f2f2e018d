// The NPU engine over the SVP ACL runtime: model life (load, buffers, datasets, teardown), blob
// answers, buffer redirection and inference.
#include "plugins/common/soc/zv_nn_engine.h"

#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>

#include "platform/npu/svp_acl.h"
#include "plugins/common/os/zvivs_sdk_debug.h"
#include "plugins/common/soc/src/zv_soc_print.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace SD_NPU {

namespace {

// Loads a model onto the NPU through the SVP ACL runtime, gives its inputs and outputs memory and
// runs it. NNEngine forwards its calls to an Impl_Pico_Lite made in init, whose create selects the
// device, loads the model, then builds the input and output datasets, which need the model's
// description. After that, callers look blobs up by name, may point them at their own memory, and
// run inference. Inputs and outputs share most code through a direction index, 0 for inputs and 1
// for outputs. Teardown undoes redirections first, then frees datasets, model and weights.
constexpr uint32_t kFrameworkMarker = 0x13245768;
// These names are compared with the ones stored in the model, so their spelling is fixed by the
// model format. Inputs called task_buf and work_buf get buffers made in loadModel and never appear
// in m_names.
constexpr const char* kTaskBuf = "task_buf";
constexpr const char* kWorkBuf = "work_buf";
// The next two inputs do appear in m_names, but get_input_name hides them because the engine
// serves them itself: this one in run_inference, the indicator in fillLstm.
constexpr const char* kBatchShape = "svp_acl_mbatch_shape_data";
constexpr const char* kLstm = "lstm_indicator";

// Rounds up to a multiple of 4096: 1 gives 4096, 4096 stays, 4097 gives 8192 and 0 stays 0.
size_t align4k(size_t v) {
    return (v + 4095) & ~size_t(4095);
}

// Size in bytes of one element. Types not listed give -1, which the stride code treats as a
// failure before it divides.
int elementSize(int type) {
    switch (type) {
        case SVP_ACL_FLOAT:
        case SVP_ACL_INT32:
            return 4;
        case SVP_ACL_FLOAT16:
        case SVP_ACL_INT16:
            return 2;
        case SVP_ACL_INT8:
        case SVP_ACL_UINT8:
        case SVP_ACL_BOOL:
            return 1;
        default:
            return -1;
    }
}

// Translates the image format reported for an input into the engine's colour-space code. Formats
// 260 and 261 both count as feature input, which later makes the shape and layout queries report
// the model's own dimensions. -1 marks an unsupported format.
int csOfFormat(int fmt) {
    switch (fmt) {
        case 1:
            return 12;
        case 3:
            return 8;
        case 4:
            return 3;
        case 260:
        case 261:
            return NN_CS_FEATURE;
        case 262:
            return 15;
        case 264:
            return 18;
        case 265:
            return 16;
        case 266:
            return 17;
        default:
            return -1;
    }
}

// Remembers the address a blob had before it was first redirected, so that the engine can put
// back, and later free, its own memory. There is at most one entry per direction and index.
struct Redirect {
    void* prev;
    size_t index;
    int dir;  // 0 inputs, 1 outputs
};

}  // namespace

// Holds one loaded model with its buffers. Members that come in pairs are indexed by direction. A
// blob's position in m_names doubles as its index in the dataset, which works because the two
// inputs missing from m_names come last in the model. The class takes no lock.
class Impl_Pico_Lite : public NNEngine::Impl {
public:
    Impl_Pico_Lite() {
        // m_param has no initialiser of its own, and without this its fields would hold garbage
        // until create copies the caller's values in.
        std::memset(&m_param, 0, sizeof(m_param));
        ZV_SOC_DBG("Impl_Pico_Lite!!!!!!!!!!!!!!!!!");
    }
    ~Impl_Pico_Lite() override {
        ZV_SOC_DBG("~Impl_Pico_Lite!!!!!!!!!!!!!!!!!");
        // m_created is set only at the end of a successful create. A failed one has already
        // released its parts, so nothing is destroyed twice.
        if (m_created) destroy();
    }

    int create(const NNEngineCreateParam* param) override;
    int destroy() override;
    int get_caps(void* caps) override;
    int get_input_name(std::vector<std::string>& names) override;
    int get_output_name(std::vector<std::string>& names) override;
    int set_input_data(const std::string& name, void* va) override { return setData(0, name, va); }
    int set_output_data(const std::string& name, void* va) override { return setData(1, name, va); }
    uintptr_t get_input_data(const std::string& name, int phys) override {
        return getData(0, name, phys);
    }
    uintptr_t get_output_data(const std::string& name, int phys) override {
        return getData(1, name, phys);
    }
    // Always fails. Callers write through the address from get_input_data or redirect the blob
    // instead.
    int fill_input_data(const std::string&, const void*, uint32_t) override {
        ZV_SOC_ERR("unsupported now");
        return ZVIVS_SDK_FAIL;
    }
    int get_blob_shape(const std::string& name, std::vector<int32_t>& shape) override;
    int get_blob_stride(const std::string& name, std::vector<int32_t>& stride) override;
    int get_blob_dtype(const std::string& name, int& dtype) override;
    int get_blob_layout(const std::string& name, int& layout) override;
    int get_blob_cs(const std::string& name, int& cs) override;
    int run_inference(int n) override;
    int get_meminfo(int32_t* size, int kind) override;

private:
    std::string modelName() const {
        // The length is bounded because the name may fill the whole array without a terminating
        // zero, as strncpy leaves it for a long name.
        return std::string(m_param.name, strnlen(m_param.name, sizeof(m_param.name)));
    }
    int initDevice();
    void releaseFailedCreate();
    int loadModel();
    int readModelFile(const char* path);
    int setAll(int dir);
    int tearDown(int dir);
    int unloadModel();
    int setData(int dir, const std::string& name, void* va);
    int restore(int dir, const std::string& name);
    uintptr_t getData(int dir, const std::string& name, int phys);
    int indexOf(int dir, const std::string& name) const;
    int netType() const;
    int maxBatch() const;
    void recurrentAdjust(const std::string& name, std::vector<int32_t>& v, bool padded);
    int fillLstm();
    void printInfo();

    int32_t m_created = 0;
    NNEngineCreateParam m_param;
    // -1 means no model is loaded. The type is wider than the runtime's 32-bit id, so that each
    // valid id stays distinct from it.
    int64_t m_modelId = -1;
    // data is the runtime's wrapper around va. The task buffer belongs to this engine; the work
    // buffer does so only with priority 1 and is otherwise the shared one.
    struct Buf {
        size_t size = 0;
        void* va = nullptr;
        uint64_t pa = 0;
        svp_acl_data_buffer* data = nullptr;
    } m_work, m_task;
    // Model size rounded up to 4096, kept for get_meminfo.
    size_t m_weightSize = 0;
    void* m_weightVa = nullptr;
    uint64_t m_weightPa = 0;
    // False when the weights lie in a block that belongs to the framework, which unloadModel must
    // not free.
    bool m_weightOwned = false;
    svp_acl_mdl_desc* m_desc = nullptr;
    int32_t m_count[2] = {0, 0};
    std::vector<std::string> m_names[2];
    svp_acl_mdl_dataset* m_dataset[2] = {nullptr, nullptr};
    // Bytes per direction, each buffer rounded up to 4096. The task buffer is counted under
    // inputs, the work buffer not at all.
    uint32_t m_statMem[2] = {0, 0};
    // Set as soon as setAll starts on a direction, not when it finishes, so setData tests the
    // dataset pointer too.
    bool m_set[2] = {false, false};
    std::vector<Redirect> m_redirects;
};

// ACL ties the chosen device to the calling thread. That is why destroy and setData select it
// again before using the runtime, as they may run on another thread than create did.
int Impl_Pico_Lite::initDevice() {
    svp_acl_error r = svp_acl_rt_set_device(m_param.device_id);
    if (r != 0) {
        if (r < 0) ZV_SOC_ERR("set device id:%d failed", m_param.device_id);
        ZV_SOC_ERR("init_device failed");
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}

// The steps depend on each other: the datasets need the description read by loadModel, and the
// inputs reuse the task and work buffers made there. A failure in loadModel or setAll goes through
// releaseFailedCreate, which copes with a half-built state.
int Impl_Pico_Lite::create(const NNEngineCreateParam* param) {
    if (!param) {
        ZV_SOC_ERR("NNEngineCreateParam is NULL !!");
        return ZVIVS_SDK_FAIL;
    }
    // Copies the structure but not what its pointers lead to, so path and data must stay valid
    // during this call. loadModel may later replace model_data with its own copy.
    m_param = *param;
    if (initDevice() != 0) return ZVIVS_SDK_FAIL;
    ZV_SOC_DBG("init_device finished!!!");
    if (loadModel() != 0) {
        ZV_SOC_ERR("load_model failed");
        releaseFailedCreate();
        return ZVIVS_SDK_FAIL;
    }
    ZV_SOC_DBG("load_model finished!!!");
    if (setAll(0) != 0) {
        ZV_SOC_ERR("set inputs databuff failed");
        releaseFailedCreate();
        return ZVIVS_SDK_FAIL;
    }
    ZV_SOC_DBG("set inputs databuff finished!!!");
    if (setAll(1) != 0) {
        ZV_SOC_ERR("set outputs databuff failed");
        releaseFailedCreate();
        return ZVIVS_SDK_FAIL;
    }
    ZV_SOC_DBG("set outputs databuff finished!!!");
    // Has to follow setAll(0), since it writes into the buffer allocated there.
    fillLstm();
    ZV_SOC_DBG("create Model Done.");
    m_created = 1;
    printInfo();
    return 0;
}

// A failed create gives back what it had set up (datasets, buffers, model), so nothing leaks.
void Impl_Pico_Lite::releaseFailedCreate() {
    // Datasets go before the model, because tearDown recognises the task and work buffers by the
    // pointers that unloadModel clears. Parts that were never made are skipped.
    tearDown(1);
    tearDown(0);
    unloadModel();
    m_set[0] = m_set[1] = false;
}

// Reads the whole file into one block of media memory and makes it the model data. result starts
// as a failure and changes only after the last step, so each branch can simply fall through to the
// single fclose.
int Impl_Pico_Lite::readModelFile(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        ZV_SOC_ERR("open model file failed, model file is %s!", path);
        return ZVIVS_SDK_FAIL;
    }
    int result = ZVIVS_SDK_FAIL;
    long len = 0;
    std::string blockName = modelName() + "_weight";
    if (std::fseek(f, 0, SEEK_END) != 0) {
        ZV_SOC_ERR("fseek failed!");
    } else if ((len = std::ftell(f)) <= 0 || len > long(UINT32_MAX)) {
        ZV_SOC_ERR("ftell failed!");
    } else if (std::fseek(f, 0, SEEK_SET) != 0) {
        ZV_SOC_ERR("fseek failed!");
    } else {
        int r = ZV_SDK_memAlloc(&m_weightPa, &m_weightVa, uint32_t(len), 1, blockName.c_str());
        if (r != 0) {
            ZV_SOC_ERR("malloc %s mem from file failed, error code %d!", blockName.c_str(), r);
        } else {
            // From here on the block belongs to the engine and unloadModel will free it.
            m_weightOwned = true;
            m_param.model_data = m_weightVa;
            m_param.model_size = uint32_t(len);
            if (std::fread(m_weightVa, 1, size_t(len), f) != size_t(len)) {
                ZV_SOC_ERR("read model file failed!");
            } else if ((r = ZV_SDK_memFlush(m_weightPa, m_weightVa, uint32_t(len))) != 0) {
                ZV_SOC_ERR("flush %s mem from file failed, error code %d!", blockName.c_str(), r);
            } else {
                result = 0;
            }
            // Clearing the pointers along with the free keeps the later cleanup from freeing the
            // block a second time.
            if (result != 0) {
                ZV_SDK_memFree(m_weightPa, m_weightVa);
                m_weightVa = nullptr;
                m_weightPa = 0;
                m_weightOwned = false;
                m_param.model_data = nullptr;
            }
        }
    }
    std::fclose(f);
    return result;
}

// Brings the model into media memory, loads it, reads its description and prepares the two
// internal buffers. A path takes precedence over data in memory. It stops at the first failed step
// without cleaning up and leaves that to create.
int Impl_Pico_Lite::loadModel() {
    if (m_param.model_path) {
        char real[PATH_MAX];
        // Resolves links and relative parts, and also fails when the file does not exist.
        if (!realpath(m_param.model_path, real)) {
            ZV_SOC_ERR("get realpath of %s failed", m_param.model_path);
            return ZVIVS_SDK_FAIL;
        }
        if (readModelFile(real) != 0) {
            ZV_SOC_ERR("query model failed");
            return ZVIVS_SDK_FAIL;
        }
    } else if (!m_param.model_data || m_param.model_size == 0) {
        ZV_SOC_ERR("The model is empty !!");
        return ZVIVS_SDK_FAIL;
    }
    // Dumping is switched on from the environment. unloadModel reads the same variable to decide
    // whether to finish the dump, so its setting should not change while the engine lives.
    const char* dump = getenv("ACL_CONFIG_FILE");
    if (dump && dump[0]) {
        if (svp_acl_mdl_init_dump() != 0) {
            ZV_SOC_ERR("get svp_acl_mdl_init_dumpailed");
            return ZVIVS_SDK_FAIL;
        }
        svp_acl_mdl_set_dump(dump);
        ZV_SOC_INFO("@@@@@@@@@@@@@@@svp_acl_mdl_set_dump send acl_config file %s@@@@@@@@@@@@@@@@@",
                    dump);
    }
    if (!m_param.model_path) {
        const uint8_t* data = static_cast<const uint8_t*>(m_param.model_data);
        // The framework's header is only looked for in media memory, so the engine never reads
        // before the start of an ordinary caller buffer.
        uint32_t marker = 0;
        uint64_t headPa = 0;
        int32_t cached = 0;
        // Looks up the address 64 bytes ahead of the data. Only if the media memory knows it is
        // the marker read, 16 bytes into that header; otherwise marker stays 0 and the data is
        // copied as an ordinary buffer.
        if (ZV_SDK_memGetVirtInfo(const_cast<uint8_t*>(data) - 64, &headPa, &cached) == 0)
            std::memcpy(&marker, data - 48, sizeof(marker));
        // A framework block already lies in media memory, so it is used in place without a copy.
        // Its header starts with the virtual and then the physical address, 8 bytes each. The
        // flush is 64 bytes longer than the model to make room for the header.
        if (marker == kFrameworkMarker) {
            const uint8_t* head = data - 64;
            uint64_t va = 0, pa = 0;
            std::memcpy(&va, head, 8);
            std::memcpy(&pa, head + 8, 8);
            m_weightVa = reinterpret_cast<void*>(uintptr_t(va));
            m_weightPa = pa;
            m_weightOwned = false;
            int r = ZV_SDK_memFlush(pa, m_weightVa, m_param.model_size + 64);
            if (r != 0) {
                ZV_SOC_ERR("flush xxx_nnx_cnn mem failed, error code %d!", r);
                return ZVIVS_SDK_FAIL;
            }
        } else {
            std::string blockName = modelName() + "_weight";
            int r =
                ZV_SDK_memAlloc(&m_weightPa, &m_weightVa, m_param.model_size, 1, blockName.c_str());
            if (r != 0) {
                ZV_SOC_ERR("malloc %s mem failed, error code %d!", blockName.c_str(), r);
                return ZVIVS_SDK_FAIL;
            }
            // Set before the copy and the flush, so that a failed flush still gets the block
            // released by the cleanup in create.
            m_weightOwned = true;
            std::memcpy(m_weightVa, data, m_param.model_size);
            r = ZV_SDK_memFlush(m_weightPa, m_weightVa, m_param.model_size);
            if (r != 0) {
                ZV_SOC_ERR("flush %s mem failed, error code %d!", blockName.c_str(), r);
                return ZVIVS_SDK_FAIL;
            }
            // The load below reads the engine's copy from now on, and the caller's buffer is no
            // longer needed.
            m_param.model_data = m_weightVa;
        }
    }
    m_weightSize = align4k(m_param.model_size);
    ZV_SOC_DBG("~~~~~~~~weight buffer size = %d align %d~~~~~~~~", int(m_param.model_size),
               int(m_weightSize));

    uint32_t id = 0;
    // Priority 1 needs the configured load, since the plain one has no way to pass a priority. The
    // options are handed over by address with explicit sizes, and the 8s assume a 64-bit size_t
    // and pointer.
    if (m_param.priority == 1) {
        svp_acl_mdl_config_handle* h = svp_acl_mdl_create_config_handle();
        size_t loadType = SVP_ACL_MDL_LOAD_FROM_MEM, size = m_param.model_size;
        const void* addr = m_param.model_data;
        int32_t prio = 5;
        svp_acl_mdl_set_config_opt(h, SVP_ACL_MDL_LOAD_TYPE_SIZET, &loadType, 8);
        svp_acl_mdl_set_config_opt(h, SVP_ACL_MDL_MEM_ADDR_PTR, &addr, 8);
        svp_acl_mdl_set_config_opt(h, SVP_ACL_MDL_MEM_SIZET, &size, 8);
        svp_acl_mdl_set_config_opt(h, SVP_ACL_MDL_PRIORITY_INT32, &prio, 4);
        svp_acl_error r = svp_acl_mdl_load_with_config(h, &id);
        // Destroyed before the result is checked, so success and failure both release the handle.
        svp_acl_mdl_destroy_config_handle(h);
        if (r != 0) {
            ZV_SOC_ERR("query model failed");
            return ZVIVS_SDK_FAIL;
        }
        m_modelId = id;
    } else if (svp_acl_mdl_load_from_mem(m_param.model_data, m_param.model_size, &id) == 0) {
        m_modelId = id;  // a failed load shows in the description step below
    }
    uint32_t aicpu = 0;
    // Tasks that fall to the AI CPU cause only a warning and do not stop the load.
    if (m_modelId >= 0 && svp_acl_ext_get_mdl_aicpu_task_num(uint32_t(m_modelId), &aicpu) == 0 &&
        aicpu != 0)
        ZV_SOC_WARN("xxxxxxxxxxxxxxxx model_id %d aicpu num %d xxxxxxxxxxxxxxxx", int(m_modelId),
                    int(aicpu));
    svp_acl_rt_set_op_wait_timeout(0);
    m_desc = svp_acl_mdl_create_desc();
    if (!m_desc) {
        ZV_SOC_ERR("create model description failed !!");
        return ZVIVS_SDK_FAIL;
    }
    if (m_modelId < 0 || svp_acl_mdl_get_desc(m_desc, uint32_t(m_modelId)) != 0) {
        ZV_SOC_ERR("get model(id:%d) description failed", int(m_modelId));
        return ZVIVS_SDK_FAIL;
    }
    // The last two inputs are the runtime's own: n - 2 is the task buffer and n - 1 the work
    // buffer. A model with four inputs thus has blobs at 0 and 1, the task buffer at 2 and the
    // work buffer at 3. Fewer than two inputs would make these indices wrap.
    size_t n = svp_acl_mdl_get_num_inputs(m_desc);
    if (n < 2) {
        ZV_SOC_ERR("Get task buffer size failed, idx: %d", int(n) - 2);
        return ZVIVS_SDK_FAIL;
    }
    m_work.size = svp_acl_mdl_get_input_size_by_index(m_desc, n - 1);
    size_t workStride = svp_acl_mdl_get_input_default_stride(m_desc, n - 1);
    // A priority 1 model gets a work buffer of its own, freed in unloadModel. Other models borrow
    // the global one, which has to be set up before the engine is created.
    if (m_param.priority == 1) {
        int r = ZV_SDK_memAlloc(&m_work.pa, &m_work.va, uint32_t(m_work.size), 0, "work_buffer");
        if (r != 0) {
            ZV_SOC_ERR("low priority model malloc work buffer (size:0x%llx) failed with ret(%d)",
                       (unsigned long long)m_work.size, r);
            return ZVIVS_SDK_FAIL;
        }
    } else if (ZVACL_getGlobalWorkBuf(&m_work.pa, &m_work.va, uint32_t(m_work.size), 0) != 0) {
        ZV_SOC_ERR("get global work buffer failed, please check ZV_SDK_Init");
        return ZVIVS_SDK_FAIL;
    }
    m_work.data = svp_acl_create_data_buffer(m_work.va, m_work.size, workStride);
    if (!m_work.data) {
        ZV_SOC_ERR("create work buf failed!");
        return ZVIVS_SDK_FAIL;
    }
    // The task buffer; its result does not stop the load (a model without one fails later).
    size_t ti = n - 2;
    m_task.size = svp_acl_mdl_get_input_size_by_index(m_desc, ti);
    const char* tname = svp_acl_mdl_get_input_name_by_index(m_desc, ti);
    if (m_task.size == 0) {
        ZV_SOC_ERR("Get task buffer size failed, idx: %d", int(ti));
    } else if (!tname || std::strcmp(tname, kTaskBuf) != 0) {
        ZV_SOC_ERR("Get task_buffer failed name %s is not task_buf", tname ? tname : "(null)");
    } else {
        std::string blockName = modelName() + kTaskBuf;
        if (ZV_SDK_memAlloc(&m_task.pa, &m_task.va, uint32_t(m_task.size), 0, blockName.c_str()) !=
            0) {
            ZV_SOC_ERR("Alloc task buffer(size:%llu) for %s failed",
                       (unsigned long long)m_task.size, blockName.c_str());
        } else {
            m_task.data = svp_acl_create_data_buffer(
                m_task.va, m_task.size, svp_acl_mdl_get_input_default_stride(m_desc, ti));
            if (!m_task.data)
                ZV_SOC_ERR("create taskbuf databuf(va:%p, size:%llu) failed", m_task.va,
                           (unsigned long long)m_task.size);
        }
    }
    return 0;
}

// Builds the dataset of one direction, with a buffer for each blob in the model's order. On a
// failure the buffers added so far stay in the dataset, where tearDown finds and frees them.
int Impl_Pico_Lite::setAll(int dir) {
    const char* what = dir == 0 ? "inputs" : "outputs";
    if (m_set[dir]) {
        ZV_SOC_WARN("%s is already set!!", what);
        return 0;
    }
    size_t num =
        dir == 0 ? svp_acl_mdl_get_num_inputs(m_desc) : svp_acl_mdl_get_num_outputs(m_desc);
    if (num == 0) {
        ZV_SOC_ERR("%s num is 0", what);
        return ZVIVS_SDK_FAIL;
    }
    m_set[dir] = true;
    if (m_dataset[dir]) {
        ZV_SOC_ERR("%s dataset is already created !!", what);
        return ZVIVS_SDK_FAIL;
    }
    m_dataset[dir] = svp_acl_mdl_create_dataset();
    if (!m_dataset[dir]) {
        ZV_SOC_ERR("create %s dataset failed !!", what);
        return ZVIVS_SDK_FAIL;
    }
    // A batch of zero or less counts as one. The buffer size is the model's size times this, so a
    // blob of 602112 bytes with batch 4 gets 2408448.
    const size_t batch = size_t(m_param.batch > 0 ? m_param.batch : 1);
    for (size_t i = 0; i < num; i++) {
        size_t one = dir == 0 ? svp_acl_mdl_get_input_size_by_index(m_desc, i)
                              : svp_acl_mdl_get_output_size_by_index(m_desc, i);
        size_t size = one * batch;
        if (size == 0) {
            ZV_SOC_ERR("Get %s size failed, idx: %d", what, int(i));
            return ZVIVS_SDK_FAIL;
        }
        size_t stride = dir == 0 ? svp_acl_mdl_get_input_default_stride(m_desc, i)
                                 : svp_acl_mdl_get_output_default_stride(m_desc, i);
        const char* nm = dir == 0 ? svp_acl_mdl_get_input_name_by_index(m_desc, i)
                                  : svp_acl_mdl_get_output_name_by_index(m_desc, i);
        std::string name = nm ? nm : "";
        svp_acl_data_buffer* db = nullptr;
        // The two internal buffers go into the dataset but not into m_names. Since they are the
        // last inputs, the indices of the named blobs still agree with the dataset.
        if (dir == 0 && name == kTaskBuf) {
            m_statMem[0] += uint32_t(align4k(size));
            db = m_task.data;
        } else if (dir == 0 && name == kWorkBuf) {
            db = m_work.data;
        } else {
            m_names[dir].push_back(name);
            m_statMem[dir] += uint32_t(align4k(size));
            std::string blockName = modelName() + name;
            uint64_t pa = 0;
            void* va = nullptr;
            // The batch-shape input is the one blob in uncached memory. The others are cached, so
            // whatever the CPU writes there needs a flush before the hardware reads it.
            int cached = !(dir == 0 && name == kBatchShape);
            if (ZV_SDK_memAlloc(&pa, &va, uint32_t(size), uint32_t(cached), blockName.c_str()) !=
                0) {
                ZV_SOC_ERR("Alloc %s buffer(size:%zu) for %s failed", what, size,
                           blockName.c_str());
                return ZVIVS_SDK_FAIL;
            }
            db = svp_acl_create_data_buffer(va, size, stride);
            if (!db) {
                ZV_SOC_ERR("create %s databuf(va:%p, size:%zu) failed", what, va, size);
                // The block is not in the dataset yet, so tearDown could not find it and it must
                // be freed here.
                ZV_SDK_memFree(pa, va);
                return ZVIVS_SDK_FAIL;
            }
        }
        // Also catches a task buffer that loadModel could not make: its pointer is still null, and
        // the load that went on without it ends here.
        if (!db || svp_acl_mdl_add_dataset_buffer(m_dataset[dir], db) != 0) {
            ZV_SOC_ERR("add %s dataset buf(dataset:%p, databuf:%p) failed", what,
                       (void*)m_dataset[dir], (void*)db);
            return ZVIVS_SDK_FAIL;
        }
    }
    m_count[dir] = dir == 0 ? int32_t(num) - 2 : int32_t(num);
    return 0;
}

// Frees one direction's buffers and then its dataset. Without a dataset it only warns and reports
// success, so it can be called again after an earlier teardown or for a direction that was never
// built.
int Impl_Pico_Lite::tearDown(int dir) {
    const char* what = dir == 0 ? "inputs" : "outputs";
    if (!m_dataset[dir]) {
        ZV_SOC_WARN("%s has already been destroyed", what);
        return 0;
    }
    // Redirected blobs must first point back at the engine's own memory. Otherwise the loop below
    // would free the caller's buffers and lose the engine's.
    if (restore(dir, "") != 0) {
        ZV_SOC_ERR("resume %s io mem failed !!", what);
        return ZVIVS_SDK_FAIL;
    }
    size_t n = svp_acl_mdl_get_dataset_num_buffers(m_dataset[dir]);
    for (size_t i = 0; i < n; i++) {
        const char* name = i < m_names[dir].size() ? m_names[dir][i].c_str() : "";
        svp_acl_data_buffer* db = svp_acl_mdl_get_dataset_buffer(m_dataset[dir], i);
        // The task and work buffers (the last two inputs) go with the model.
        if (dir == 0 && db && (db == m_task.data || db == m_work.data)) continue;
        if (!db) {
            ZV_SOC_ERR("aclmdlGetDatasetBuffer(name:%s) failed", name);
            return ZVIVS_SDK_FAIL;
        }
        // The address has to be read before the wrapper is destroyed, because for blobs it is
        // stored nowhere else.
        void* va = svp_acl_get_data_buffer_addr(db);
        if (!va) {
            ZV_SOC_ERR("aclGetDataBufferAddr(databufSet:%p, name:%s) failed", (void*)m_dataset[dir],
                       name);
            return ZVIVS_SDK_FAIL;
        }
        if (ZV_SDK_memFreeVa(va) != 0) {
            ZV_SOC_ERR("free output(va:%p, name:%s) failed", va, name);
            return ZVIVS_SDK_FAIL;
        }
        svp_acl_error r = svp_acl_destroy_data_buffer(db);
        if (r != 0) {
            ZV_SOC_ERR("destroy output data buffer(pvDataBuffer:%p, name:%s) failed with ret(%d)",
                       (void*)db, name, r);
            return ZVIVS_SDK_FAIL;
        }
    }
    svp_acl_error r = svp_acl_mdl_destroy_dataset(m_dataset[dir]);
    if (r != 0) {
        ZV_SOC_ERR("destroy %s dataset(%p) failed with ret(%d)", what, (void*)m_dataset[dir], r);
        return ZVIVS_SDK_FAIL;
    }
    m_dataset[dir] = nullptr;
    m_count[dir] = 0;
    m_names[dir].clear();
    ZV_SOC_DBG("destory model %s success", what);
    return 0;
}

// Releases what loadModel made, skipping what is not there, so a half-loaded model is handled too.
// The weights are freed only after the model loaded from them has been unloaded. Errors with the
// task buffer are just logged, while later errors end the call and leave the remaining parts in
// place.
int Impl_Pico_Lite::unloadModel() {
    const char* dump = getenv("ACL_CONFIG_FILE");
    if (dump && dump[0] && svp_acl_mdl_finalize_dump() != 0) {
        ZV_SOC_ERR("svp_acl_mdl_finalize_dump failed");
        return ZVIVS_SDK_FAIL;
    }
    if (m_task.data) {
        void* va = svp_acl_get_data_buffer_addr(m_task.data);
        if (!va)
            ZV_SOC_ERR("aclGetDataBufferAddr(databufSet:%p, name:task_buf) failed",
                       (void*)m_task.data);
        else if (ZV_SDK_memFreeVa(va) != 0)
            ZV_SOC_ERR("free output(va:%p, name:task_buf) failed", va);
        svp_acl_error r = svp_acl_destroy_data_buffer(m_task.data);
        if (r != 0)
            ZV_SOC_ERR(
                "destroy taskbuf data buffer(pvDataBuffer:%p, name:task_buf) failed with ret(%d)",
                (void*)m_task.data, r);
        m_task = Buf();
    }
    if (m_desc) {
        if (svp_acl_mdl_destroy_desc(m_desc) != 0) {
            ZV_SOC_ERR("aclmdlDestroyDesc failed");
            return ZVIVS_SDK_FAIL;
        }
        m_desc = nullptr;
    }
    if (m_modelId >= 0) {
        if (svp_acl_mdl_unload(uint32_t(m_modelId)) != 0) {
            ZV_SOC_ERR("unload model failed, modelId is %d", int(m_modelId));
            return ZVIVS_SDK_FAIL;
        }
        m_modelId = -1;
    }
    if (m_weightVa && m_weightOwned) {
        if (ZV_SDK_memFree(m_weightPa, m_weightVa) != 0) {
            ZV_SOC_ERR("ZV_SDK_memFree weight buf(pa:0x%llx, va:%llx) failed",
                       (unsigned long long)m_weightPa, (unsigned long long)uintptr_t(m_weightVa));
            return ZVIVS_SDK_FAIL;
        }
    }
    m_weightVa = nullptr;
    m_weightPa = 0;
    m_weightOwned = false;
    if (m_work.data) {
        svp_acl_error r = svp_acl_destroy_data_buffer(m_work.data);
        if (r != 0) {
            ZV_SOC_ERR(
                "destroy workbuf data buffer(pvDataBuffer:%p, name:work_buf) failed with ret(%d)",
                (void*)m_work.data, r);
            return ZVIVS_SDK_FAIL;
        }
        m_work.data = nullptr;
    }
    // Only priority 1 allocated this memory itself. Without the test, an ordinary engine would
    // free the buffer that the others share.
    if (m_param.priority == 1 && m_work.va) {
        if (ZV_SDK_memFree(m_work.pa, m_work.va) != 0) {
            ZV_SOC_ERR("ZV_SDK_memFree work buf(pa:0x%llx, va:%llx) failed",
                       (unsigned long long)m_work.pa, (unsigned long long)uintptr_t(m_work.va));
            return ZVIVS_SDK_FAIL;
        }
    }
    m_work = Buf();  // the shared work buffer is never freed here
    return 0;
}

// Stops at the first stage that fails and leaves m_created set, so the destructor tries again.
// Stages already finished have cleared their pointers and pass straight through. The device is
// reset last, after everything that was made on it has been released.
int Impl_Pico_Lite::destroy() {
    if (initDevice() != 0) return ZVIVS_SDK_FAIL;
    if (tearDown(1) != 0) {
        ZV_SOC_ERR("destroy outputs databuff failed");
        return ZVIVS_SDK_FAIL;
    }
    if (tearDown(0) != 0) {
        ZV_SOC_ERR("destroy inputs databuf failed");
        return ZVIVS_SDK_FAIL;
    }
    if (unloadModel() != 0) {
        ZV_SOC_ERR("unload_model failed");
        return ZVIVS_SDK_FAIL;
    }
    svp_acl_error r = svp_acl_rt_reset_device(m_param.device_id);
    if (r != 0) {
        if (r < 0) ZV_SOC_ERR("reset device id:%d failed", m_param.device_id);
        ZV_SOC_ERR("reset_device failed");
        return ZVIVS_SDK_FAIL;
    }
    m_created = 0;
    return 0;
}

// Writes 32-bit words up to index 519, so the caller's block must hold at least 520 of them, 2080
// bytes. Words 4 to 515 are left as they were.
int Impl_Pico_Lite::get_caps(void* caps) {
    int32_t* w = static_cast<int32_t*>(caps);
    if (!w) return ZVIVS_SDK_FAIL;
    w[0] = 2;
    w[1] = 1;
    w[2] = 0;
    w[3] = 32;
    w[516] = 32;
    w[517] = 0;
    w[518] = 0;
    w[519] = 12;
    return 0;
}

// Leaves out the two inputs the engine looks after itself. They stay in m_names, so the calls that
// take a name can still reach them.
int Impl_Pico_Lite::get_input_name(std::vector<std::string>& names) {
    names.clear();
    for (const auto& n : m_names[0])
        if (n != kLstm && n != kBatchShape) names.push_back(n);
    return 0;
}

int Impl_Pico_Lite::get_output_name(std::vector<std::string>& names) {
    names = m_names[1];
    return 0;
}

// Gives a position that is valid in both m_names and the dataset, or -1. If a name occurs twice,
// the first one is found.
int Impl_Pico_Lite::indexOf(int dir, const std::string& name) const {
    for (size_t i = 0; i < m_names[dir].size(); i++)
        if (m_names[dir][i] == name) return int(i);
    return -1;
}

// Returns the blob's current address, which is the caller's if the blob has been redirected, and 0
// on any failure. After a teardown the name list is empty, so the call ends before it touches the
// missing dataset.
uintptr_t Impl_Pico_Lite::getData(int dir, const std::string& name, int phys) {
    const char* what = dir == 0 ? "input" : "output";
    int idx = indexOf(dir, name);
    if (idx < 0) {
        ZV_SOC_ERR("get %s index by name %s failed", what, name.c_str());
        return 0;
    }
    svp_acl_data_buffer* db = svp_acl_mdl_get_dataset_buffer(m_dataset[dir], size_t(idx));
    void* va = svp_acl_get_data_buffer_addr(db);
    if (!va) {
        ZV_SOC_ERR("get %s va from dataset(name:%s, set:%p, index:%d, buf:%p) failed", what,
                   name.c_str(), (void*)m_dataset[dir], idx, (void*)db);
        return 0;
    }
    if (!phys) return uintptr_t(va);
    uint64_t pa = 0;
    int32_t cached = 0;
    // The physical address is looked up from the virtual one, so a redirected blob has one only if
    // its memory is known to the media memory.
    if (ZV_SDK_memGetVirtInfo(va, &pa, &cached) != 0) {
        ZV_SOC_ERR("get %s pa from va(name:%s, va:%p) failed", what, name.c_str(), va);
        return 0;
    }
    return uintptr_t(pa);
}

// Falls back to 0 without a description or when the query fails, so such a model takes the
// ordinary path. The code here treats type 2 as recurrent.
int Impl_Pico_Lite::netType() const {
    int32_t t = 0;
    return m_desc && svp_acl_ext_get_mdl_net_type(m_desc, &t) == 0 ? t : 0;
}

// Largest batch the model offers: 8 for a list of 1, 4 and 8, and 1 when there is no list. The
// result starts at 1 because callers divide by it.
int Impl_Pico_Lite::maxBatch() const {
    svp_acl_mdl_batch b;
    uint64_t m = 1;
    if (m_desc && svp_acl_mdl_get_dynamic_batch(m_desc, &b) == 0)
        for (size_t i = 0; i < b.batch_count && i < SVP_ACL_MAX_BATCH_NUM; i++)
            m = b.batch[i] > m ? b.batch[i] : m;
    return int(m);
}

// A mismatch is an error for the shape and only a warning for the padded shape.
void Impl_Pico_Lite::recurrentAdjust(const std::string& name, std::vector<int32_t>& v,
                                     bool padded) {
    // Splits the combined first dimension of a recurrent blob into sequences and time steps. With
    // batch 2, largest batch 4 and T 16, a first value of 128 gives modelT = 128 / 2 / 4 = 16, and
    // the blob becomes {128 / 16 / 4, 16, ...} = {2, 16, ...}. The indicator input keeps its raw
    // shape, which fillLstm relies on.
    if (netType() != 2 || name == kLstm || v.size() < 2) return;
    const int T = m_param.total_t, B = maxBatch();
    const int batch = m_param.batch > 0 ? m_param.batch : 1;
    const int modelT = v[0] / batch / B;
    if (modelT != T && padded)
        ZV_SOC_WARN("Blob %s :Josn total T (%d) and model get total T %d is not equal",
                    name.c_str(), T, modelT);
    else if (modelT != T)
        ZV_SOC_ERR("Blob %s : Josn total T (%d) and model get total T %d is not equal",
                   name.c_str(), T, modelT);
    // A T of 0 gives 0 here instead of a division by zero.
    v[0] = T ? v[0] / T / B : 0;
    v[1] = T;
}

// Works for inputs only, as it reads the image preprocessing information of the model. cs is
// written on success alone, so callers can set a default beforehand.
int Impl_Pico_Lite::get_blob_cs(const std::string& name, int& cs) {
    int idx = indexOf(0, name);
    if (idx < 0) {
        ZV_SOC_ERR("get input index by name %s failed", name.c_str());
        return ZVIVS_SDK_FAIL;
    }
    svp_acl_mdl_aipp_info info;
    if (m_modelId < 0 ||
        svp_acl_mdl_get_first_aipp_info(uint32_t(m_modelId), size_t(idx), &info) != 0) {
        ZV_SOC_ERR("svp_acl_mdl_get_first_aipp_info(name:%s, index:%zd) failed", name.c_str(),
                   ssize_t(idx));
        return ZVIVS_SDK_FAIL;
    }
    int c = csOfFormat(info.input_format);
    if (c < 0) {
        ZV_SOC_ERR("dont support input image format %d ", info.input_format);
        return ZVIVS_SDK_FAIL;
    }
    cs = c;
    return 0;
}

// Looks among the outputs first and then the inputs, so a name used by both means the output. Only
// the first dimension is multiplied by the batch. The vector is cleared at the start and stays
// empty on failure.
int Impl_Pico_Lite::get_blob_shape(const std::string& name, std::vector<int32_t>& shape) {
    const int batch = m_param.batch > 0 ? m_param.batch : 1;
    svp_acl_mdl_io_dims d;
    int idx = indexOf(1, name);
    shape.clear();
    if (idx >= 0) {
        svp_acl_error r = svp_acl_mdl_get_output_dims(m_desc, size_t(idx), &d);
        if (r != 0) {
            ZV_SOC_ERR("get output dims by index(%d) and name %s failed with ret(%d)", idx,
                       name.c_str(), r);
            return ZVIVS_SDK_FAIL;
        }
        for (size_t i = 0; i < d.dim_count; i++)
            shape.push_back(int32_t(i == 0 ? batch * d.dims[0] : d.dims[i]));
    } else if ((idx = indexOf(0, name)) >= 0) {
        int cs = 0;
        if (get_blob_cs(name, cs) != 0) {
            ZV_SOC_ERR("get_blob_cs by name and name %s failed with ret(%d)", name.c_str(), -1);
            return ZVIVS_SDK_FAIL;
        }
        svp_acl_error r = svp_acl_mdl_get_input_dims(m_desc, size_t(idx), &d);
        if (r != 0) {
            ZV_SOC_ERR("get input dims by index(%d) and name %s failed with ret(%d)", idx,
                       name.c_str(), r);
            return ZVIVS_SDK_FAIL;
        }
        // Feature inputs, and inputs without four dimensions, are reported as the model states
        // them.
        if (cs == NN_CS_FEATURE || d.dim_count != 4) {
            for (size_t i = 0; i < d.dim_count; i++)
                shape.push_back(int32_t(i == 0 ? batch * d.dims[0] : d.dims[i]));
        } else {
            // Height and width are dims 2 and 3 of an NCHW input; an NHWC input has them at 1
            // and 2.
            const bool nhwc =
                svp_acl_mdl_get_input_format(m_desc, size_t(idx)) == SVP_ACL_FORMAT_NHWC;
            // An image input is always reported in the order batch, channels, height, width.
            // Channels come from the colour space, 1 for code 3 and otherwise 3, not from the
            // model. An NHWC input of {1, 480, 640, 3} with batch 2 and a three-channel code gives
            // {2, 3, 480, 640}.
            shape = {int32_t(batch * d.dims[0]), cs == 3 ? 1 : 3, int32_t(d.dims[nhwc ? 1 : 2]),
                     int32_t(d.dims[nhwc ? 2 : 3])};
        }
    } else {
        ZV_SOC_ERR("can't find index by name %s failed", name.c_str());
        return ZVIVS_SDK_FAIL;
    }
    recurrentAdjust(name, shape, false);
    return 0;
}

// Like the shape, but the last dimension is the padded row length in elements. Dimensions {1, 3,
// 60, 100} of 2-byte elements with a default stride of 256 bytes give {1, 3, 60, 128}. An empty
// dimension list is refused, since the code changes the last entry.
int Impl_Pico_Lite::get_blob_stride(const std::string& name, std::vector<int32_t>& stride) {
    const int batch = m_param.batch > 0 ? m_param.batch : 1;
    svp_acl_mdl_io_dims d;
    stride.clear();
    int idx = indexOf(1, name);
    if (idx >= 0) {
        svp_acl_error r = svp_acl_mdl_get_output_dims(m_desc, size_t(idx), &d);
        if (r != 0 || d.dim_count == 0) {
            ZV_SOC_ERR("get output dims by index(%d) and name %s failed with ret(%d)", idx,
                       name.c_str(), r);
            return ZVIVS_SDK_FAIL;
        }
        size_t def = svp_acl_mdl_get_output_default_stride(m_desc, size_t(idx));
        int type = svp_acl_mdl_get_output_data_type(m_desc, size_t(idx));
        int es = elementSize(type);
        if (es <= 0) {
            ZV_SOC_ERR("DataTpyeToElementSizePico output %d failed ret(%zd)", type, ssize_t(es));
            return ZVIVS_SDK_FAIL;
        }
        ZV_SOC_DBG("default stride %zu, dtype %d, element size %d, row %zu", def, type, es,
                   def / size_t(es));
        for (size_t i = 0; i < d.dim_count; i++)
            stride.push_back(int32_t(i == 0 ? batch * d.dims[0] : d.dims[i]));
        stride.back() = int32_t(def / size_t(es));
        if (d.dim_count == 1) stride[0] = int32_t(def / size_t(es));
    } else if ((idx = indexOf(0, name)) >= 0) {
        svp_acl_error r = svp_acl_mdl_get_input_dims(m_desc, size_t(idx), &d);
        if (r != 0 || d.dim_count == 0) {
            ZV_SOC_ERR("get input dims by index(%d) and name %s failed with ret(%d)", idx,
                       name.c_str(), r);
            return ZVIVS_SDK_FAIL;
        }
        int cs = 0;
        if (get_blob_cs(name, cs) != 0) {
            ZV_SOC_ERR("get_blob_cs by name and name %s failed with ret(%d)", name.c_str(), -1);
            return ZVIVS_SDK_FAIL;
        }
        size_t def = svp_acl_mdl_get_input_default_stride(m_desc, size_t(idx));
        int type = svp_acl_mdl_get_input_data_type(m_desc, size_t(idx));
        int es = elementSize(type);
        if (es <= 0) {
            ZV_SOC_ERR("DataTpyeToElementSizePico input %d failed ret(%zd)", type, ssize_t(es));
            return ZVIVS_SDK_FAIL;
        }
        ZV_SOC_DBG("default stride %zu, dtype %d, element size %d, row %zu", def, type, es,
                   def / size_t(es));
        std::vector<int64_t> dims(d.dims, d.dims + d.dim_count);
        dims.back() = int64_t(def / size_t(es));
        // Moves an image input to the channel-first order that get_blob_shape reports, so that the
        // two vectors can be read side by side.
        if (cs != NN_CS_FEATURE && dims.size() == 4 &&
            svp_acl_mdl_get_input_format(m_desc, size_t(idx)) == SVP_ACL_FORMAT_NHWC)
            dims = {dims[0], dims[3], dims[1], dims[2]};
        for (size_t i = 0; i < dims.size(); i++)
            stride.push_back(int32_t(i == 0 ? batch * dims[0] : dims[i]));
    } else {
        ZV_SOC_ERR("can't find index by name %s failed", name.c_str());
        return ZVIVS_SDK_FAIL;
    }
    recurrentAdjust(name, stride, true);
    return 0;
}

// The listed codes mean the same in the runtime and in the engine and pass unchanged. Booleans
// take one byte and are reported as U8; everything else becomes NN_DTYPE_NONE.
static int mapDtype(int t) {
    switch (t) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 6:
            return t;
        case SVP_ACL_BOOL:
            return NN_DTYPE_U8;
        default:
            return NN_DTYPE_NONE;
    }
}

int Impl_Pico_Lite::get_blob_dtype(const std::string& name, int& dtype) {
    int idx = indexOf(1, name);
    if (idx >= 0) {
        dtype = mapDtype(svp_acl_mdl_get_output_data_type(m_desc, size_t(idx)));
        return 0;
    }
    if ((idx = indexOf(0, name)) >= 0) {
        dtype = mapDtype(svp_acl_mdl_get_input_data_type(m_desc, size_t(idx)));
        return 0;
    }
    ZV_SOC_ERR("can't find index by name %s failed", name.c_str());
    return ZVIVS_SDK_FAIL;
}

// Only formats 0 and 1 have a counterpart in the engine.
static int mapLayout(int f) {
    return f == 0 ? NN_LAYOUT_NCHW : f == 1 ? NN_LAYOUT_NHWC : NN_LAYOUT_OTHER;
}

// Searches the outputs first, as the shape query does. An image input counts as NCHW even if the
// model stores it as NHWC, which matches the order get_blob_shape gives.
int Impl_Pico_Lite::get_blob_layout(const std::string& name, int& layout) {
    int idx = indexOf(1, name);
    if (idx >= 0) {
        layout = mapLayout(svp_acl_mdl_get_output_format(m_desc, size_t(idx)));
        return 0;
    }
    if ((idx = indexOf(0, name)) >= 0) {
        int cs = 0;
        if (get_blob_cs(name, cs) != 0) {
            ZV_SOC_ERR("get_blob_cs by name and name %s failed", name.c_str());
            return ZVIVS_SDK_FAIL;
        }
        layout = cs != NN_CS_FEATURE ? NN_LAYOUT_NCHW
                                     : mapLayout(svp_acl_mdl_get_input_format(m_desc, size_t(idx)));
        return 0;
    }
    ZV_SOC_ERR("can't find index by name %s failed", name.c_str());
    return ZVIVS_SDK_FAIL;
}

// Points a blob at the caller's memory without copying or freeing anything. Size and stride stay
// as they were, so the new memory must hold at least as much as the old. The caller keeps
// ownership, and the memory has to stay valid until the blob is redirected again or the engine is
// destroyed.
int Impl_Pico_Lite::setData(int dir, const std::string& name, void* va) {
    const char* what = dir == 0 ? "input" : "output";
    if (!m_set[dir] || !m_dataset[dir]) {
        ZV_SOC_WARN("cannot set %s data before engine init !!", what);
        return ZVIVS_SDK_FAIL;
    }
    if (initDevice() != 0) return ZVIVS_SDK_FAIL;
    // A null address is refused. NNEngine relies on this to reject physical addresses, for which
    // it passes null.
    if (name.empty() || !va) {
        ZV_SOC_ERR("set %s failed, name: %s, va: %zu", what, name.c_str(), size_t(uintptr_t(va)));
        return ZVIVS_SDK_FAIL;
    }
    int idx = indexOf(dir, name);
    if (idx < 0) {
        ZV_SOC_ERR("get %s index by name %s failed", what, name.c_str());
        return ZVIVS_SDK_FAIL;
    }
    svp_acl_data_buffer* db = svp_acl_mdl_get_dataset_buffer(m_dataset[dir], size_t(idx));
    // Has to be read before the update below, which replaces it.
    void* cur = svp_acl_get_data_buffer_addr(db);
    if (!cur) {
        ZV_SOC_ERR("get %s va by name %s failed", what, name.c_str());
        return ZVIVS_SDK_FAIL;
    }
    auto it = m_redirects.begin();
    for (; it != m_redirects.end(); ++it)
        if (it->dir == dir && it->index == size_t(idx)) break;
    if (svp_acl_update_data_buffer(db, va, svp_acl_get_data_buffer_size(db),
                                   svp_acl_get_data_buffer_stride(db)) != 0) {
        ZV_SOC_ERR("aclUpdateDataBuffer for %s failed !!", what);
        return ZVIVS_SDK_FAIL;
    }
    // Only the first redirection records the old address. Starting from A, setting B stores A,
    // setting C leaves A stored, and setting A again removes the entry because the blob is back on
    // its own memory.
    if (it == m_redirects.end())
        m_redirects.push_back({cur, size_t(idx), dir});
    else if (it->prev == va)
        m_redirects.erase(it);
    return 0;
}

// With an empty name it puts back all redirected blobs of one direction, which is how tearDown
// uses it. The work goes through setData, so the dataset must still exist.
int Impl_Pico_Lite::restore(int dir, const std::string& name) {
    if (name.empty()) {
        // Works on a copy because setData erases entries from m_redirects, which would invalidate
        // an iterator over it.
        std::vector<Redirect> mine;
        for (const auto& r : m_redirects)
            if (r.dir == dir) mine.push_back(r);
        for (const auto& r : mine) {
            if (r.index >= m_names[dir].size()) {
                ZV_SOC_ERR("error backup io mem - dir: %d, io_index: %d", dir, int(r.index));
                return ZVIVS_SDK_FAIL;
            }
            if (setData(dir, m_names[dir][r.index], r.prev) != 0) return ZVIVS_SDK_FAIL;
        }
        return 0;
    }
    int idx = indexOf(dir, name);
    if (idx < 0) {
        ZV_SOC_ERR("blob: %s not found !!", name.c_str());
        return ZVIVS_SDK_FAIL;
    }
    void* prev = nullptr;
    for (const auto& r : m_redirects)
        if (r.dir == dir && r.index == size_t(idx)) prev = r.prev;
    setData(dir, name, prev);
    return 0;
}

// Runs the model for n batches on the buffers now in the datasets and returns when the results are
// there. The size settings are written into the input dataset, so they must come before the
// execute. Input blobs are not flushed here; a caller who fills cached memory does that first.
int Impl_Pico_Lite::run_inference(int n) {
    svp_acl_error r = svp_acl_rt_set_device(m_param.device_id);
    if (r < 0) ZV_SOC_ERR("set device id:%d failed", m_param.device_id);
    size_t idx = 0;
    // Needed on both paths below: a model without the batch-shape input fails here even if it is
    // recurrent.
    r = svp_acl_mdl_get_input_index_by_name(m_desc, kBatchShape, &idx);
    if (r != 0) {
        ZV_SOC_ERR("svp_acl_mdl_get_input_index_by_name failed, error code: , ret =%d", r);
        return ZVIVS_SDK_FAIL;
    }
    // A recurrent model is sized by its total number of time steps instead of by batch: n = 4 with
    // total_t 16 sets 64. A total_t of 0 falls back to the batch size.
    if (netType() == 2 && m_param.total_t != 0) {
        ZV_SOC_DBG("set total_t t = %d batch size = %d", n * m_param.total_t, n);
        r = svp_acl_mdl_set_total_t(uint32_t(m_modelId), m_dataset[0],
                                    uint64_t(n) * uint64_t(m_param.total_t));
        if (r != 0) {
            ZV_SOC_ERR("svp_acl_mdl_set_total_t failed, error code: , ret =%d", r);
            return ZVIVS_SDK_FAIL;
        }
    } else {
        r = svp_acl_mdl_set_dynamic_batch_size(uint32_t(m_modelId), m_dataset[0], idx, uint64_t(n));
        if (r != 0) {
            ZV_SOC_ERR("svp_acl_mdl_set_dynamic_batch_size failed, error code: , ret =%d", r);
            return ZVIVS_SDK_FAIL;
        }
    }
    r = svp_acl_mdl_execute(uint32_t(m_modelId), m_dataset[0], m_dataset[1]);
    if (r != 0) {
        ZV_SOC_ERR("aclmdlExecute failed, error code:, ret = %d", r);
        return ZVIVS_SDK_FAIL;
    }
    ZV_SOC_DBG("end of svp_acl_mdl_execute");
    return 0;
}

// Kind 0 always gives 0; printInfo shows it as host memory. Any other kind gives the bytes of
// blobs, task buffer and weights, each rounded up to 4096. The work buffer is left out.
int Impl_Pico_Lite::get_meminfo(int32_t* size, int kind) {
    if (!size) {
        ZV_SOC_ERR("input param mem_size is null!!!!!");
        return ZVIVS_SDK_FAIL;
    }
    if (kind == 0) {
        *size = 0;
        return 0;
    }
    *size = int32_t(m_statMem[0] + m_statMem[1] + m_weightSize);
    ZV_SOC_DBG(
        "~~~~~~~~mem_size = %d = stat_mem_input_ %f + stat_mem_output_ %f + weight_size_ "
        "%f~~~~~~~~",
        *size, m_statMem[0] / 1024.0, m_statMem[1] / 1024.0, m_weightSize / 1024.0);
    return 0;
}

// Writes the indicator that tells a recurrent model where sequences begin: 0 on the first step and
// 1 on the following ones. Models without such an input pass through unchanged and give 0.
int Impl_Pico_Lite::fillLstm() {
    for (const auto& name : m_names[0]) {
        if (name != kLstm) continue;
        float* va = reinterpret_cast<float*>(getData(0, name, 0));
        int dtype = 0;
        std::vector<int32_t> shape, stride;
        if (!va || get_blob_dtype(name, dtype) != 0 || get_blob_shape(name, shape) != 0 ||
            get_blob_stride(name, stride) != 0)
            return ZVIVS_SDK_FAIL;
        if (dtype != 0) {
            ZV_SOC_ERR("current only support feature input with float type(real:%d)", dtype);
            return ZVIVS_SDK_FAIL;
        }
        if (shape.size() != 2 || stride.size() != 2) {
            ZV_SOC_ERR("fill_input_data_of_lstm dont support shape size %d", int(shape.size()));
            for (size_t i = 0; i < shape.size(); i++)
                ZV_SOC_ERR("shape[%d] = %d", int(i), shape[i]);
            return ZVIVS_SDK_FAIL;
        }
        // Rows are padded, so step j starts at element j times this stride and not directly behind
        // the step before.
        const int s = stride[1];
        if (netType() == 2) {
            va[0] = 0.0f;
            for (int j = 1; j < shape[0]; j++) va[size_t(j) * size_t(s)] = 1.0f;
        } else {
            // The rows are shared out among the largest batch, and each share starts a sequence of
            // its own. With 32 rows, B = 4 and s = 4, count is 8, and the zeros land at elements
            // 0, 32, 64 and 96.
            const int B = maxBatch(), count = shape[0] / B;
            for (int b = 0; b < B; b++) {
                float* blk = va + size_t(b) * size_t(count) * size_t(s);
                if (count > 0) blk[0] = 0.0f;
                for (int j = 1; j < count; j++) blk[size_t(j) * size_t(s)] = 1.0f;
            }
        }
        int idx = indexOf(0, name);
        size_t bytes = svp_acl_mdl_get_input_size_by_index(m_desc, size_t(idx));
        if (bytes < 1) {
            ZV_SOC_ERR("Get inputs size failed, name:%s", name.c_str());
            return ZVIVS_SDK_FAIL;
        }
        uint64_t pa = 0;
        int32_t cached = 0;
        // The values were written to cached memory. The flush wants the physical address as well,
        // so that is looked up first.
        ZV_SDK_memGetVirtInfo(va, &pa, &cached);
        ZV_SDK_memFlush(pa, va, uint32_t(bytes));
    }
    return 0;
}

// Prints a summary of the new engine at the end of create. It goes through the public queries, so
// it also shows what callers will get from them.
void Impl_Pico_Lite::printInfo() {
    static const char* kLayouts[] = {"NCHW", "NHWC", "UNKNOWN"};
    static const char* kTypes[] = {"FP32", "FP16", "I8", "I32", "U8"};
    const std::string dashes(43, '-');
    std::printf("\n%s\n-------------------%s-------------------\n%s\n", dashes.c_str(),
                modelName().c_str(), dashes.c_str());
    auto blobLines = [&](const std::string& n, const char* label, int dir) {
        // The queries' results are not checked. These defaults remain when one fails and print as
        // UNKNOWN and NONE. Type code 6 also prints as NONE, as the table ends at 4.
        int layout = 2, dtype = 7;
        std::vector<int32_t> shape, stride;
        get_blob_layout(n, layout);
        get_blob_shape(n, shape);
        get_blob_stride(n, stride);
        get_blob_dtype(n, dtype);
        std::printf("[%s][%s] layout: %s\n", label, n.c_str(),
                    kLayouts[layout >= 0 && layout <= 2 ? layout : 2]);
        std::printf("[%s][%s] shape[%zu]:", label, n.c_str(), shape.size());
        for (int v : shape) std::printf("%d ", v);
        std::printf("\n[%s][%s] stride[%zu]:", label, n.c_str(), stride.size());
        for (int v : stride) std::printf("%d ", v);
        std::printf("\n[%s][%s] va:%p, pa:%p, dtype:%s\n", label, n.c_str(),
                    reinterpret_cast<void*>(getData(dir, n, 0)),
                    reinterpret_cast<void*>(getData(dir, n, 1)),
                    dtype >= 0 && dtype <= 4 ? kTypes[dtype] : "NONE");
    };
    std::vector<std::string> names;
    get_input_name(names);
    for (const auto& n : names) {
        int cs = 0;
        get_blob_cs(n, cs);
        if (cs == NN_CS_FEATURE)
            std::printf("[%s][%s] input mode: feature\n", "in", n.c_str());
        else
            std::printf("[%s][%s] input mode: JPG, cs:%d\n", "in", n.c_str(), cs);
        blobLines(n, "in", 0);
    }
    get_output_name(names);
    for (const auto& n : names) blobLines(n, "out", 1);
    int32_t host = 0, dev = 0;
    get_meminfo(&host, 0);
    get_meminfo(&dev, 1);
    std::printf("[mem statistics] host:0x%x, dev:0x%x\n%s\n%s\n%s\n", unsigned(host), unsigned(dev),
                dashes.c_str(), dashes.c_str(), dashes.c_str());
}

// Deleting the implementation also destroys a model that is still loaded.
NNEngine::~NNEngine() {
    delete m_impl;
}

// Can be called again: the old engine is deleted first, which releases its model and buffers
// before the new one loads. The parameter block is a local, which works because create copies it.
int NNEngine::init(int32_t deviceId, int32_t batch, const char* modelPath, void* modelData,
                   uint32_t modelSize, const NNEngineCreateInfo* info) {
    delete m_impl;
    m_impl = new Impl_Pico_Lite;
    NNEngineCreateParam p;
    std::memset(&p, 0, sizeof(p));
    p.batch = batch;
    const char* name = info && info->model_name ? info->model_name : "unkonwn";
    // A name as long as the array or longer is cut and has no terminating zero, which modelName
    // allows for. Shorter ones are padded with zeros.
    std::strncpy(p.name, name, sizeof(p.name));
    p.model_path = modelPath;
    p.model_data = modelData;
    p.model_size = modelSize;
    p.device_id = deviceId;
    // Without info these fields stay 0, which means the plain load, the shared work buffer and no
    // time steps.
    if (info) {
        p.engine_type = info->engine_type;
        p.total_t = info->total_t;
        p.priority = info->priority;
    }
    return m_impl->create(&p);
}

// This and the forwarding methods below fail until init has created an implementation; the two
// that return an address give 0 instead.
int NNEngine::get_caps(void* caps) {
    return m_impl ? m_impl->get_caps(caps) : ZVIVS_SDK_FAIL;
}
int NNEngine::get_input_name(std::vector<std::string>& n) {
    return m_impl ? m_impl->get_input_name(n) : ZVIVS_SDK_FAIL;
}
int NNEngine::get_output_name(std::vector<std::string>& n) {
    return m_impl ? m_impl->get_output_name(n) : ZVIVS_SDK_FAIL;
}
int NNEngine::set_input_data(const std::string& name, void* addr, int phys) {
    // Only virtual addresses can be set. With phys non-zero the address is replaced by null, and
    // setData then refuses the call.
    return m_impl ? m_impl->set_input_data(name, phys ? nullptr : addr) : ZVIVS_SDK_FAIL;
}
int NNEngine::set_output_data(const std::string& name, void* addr, int phys) {
    return m_impl ? m_impl->set_output_data(name, phys ? nullptr : addr) : ZVIVS_SDK_FAIL;
}
uintptr_t NNEngine::get_input_data(const std::string& name, int phys) {
    return m_impl ? m_impl->get_input_data(name, phys) : 0;
}
uintptr_t NNEngine::get_output_data(const std::string& name, int phys) {
    return m_impl ? m_impl->get_output_data(name, phys) : 0;
}
int NNEngine::get_blob_shape(const std::string& name, std::vector<int32_t>& s) {
    return m_impl ? m_impl->get_blob_shape(name, s) : ZVIVS_SDK_FAIL;
}
int NNEngine::get_blob_stride(const std::string& name, std::vector<int32_t>& s) {
    return m_impl ? m_impl->get_blob_stride(name, s) : ZVIVS_SDK_FAIL;
}
int NNEngine::get_blob_dtype(const std::string& name, int& d) {
    return m_impl ? m_impl->get_blob_dtype(name, d) : ZVIVS_SDK_FAIL;
}
int NNEngine::get_blob_cs(const std::string& name, int& cs) {
    return m_impl ? m_impl->get_blob_cs(name, cs) : ZVIVS_SDK_FAIL;
}
int NNEngine::run_inference(int n) {
    return m_impl ? m_impl->run_inference(n) : ZVIVS_SDK_FAIL;
}
int NNEngine::get_meminfo(int32_t* size, int kind) {
    return m_impl ? m_impl->get_meminfo(size, kind) : ZVIVS_SDK_FAIL;
}

}  // namespace SD_NPU
