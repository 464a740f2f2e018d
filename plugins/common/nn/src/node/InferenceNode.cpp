// Runs a neural network engine as one node of a graph. The constructor copies the node definition
// and records problems in m_status; create then checks the model version, settles defaults, builds
// the engine and ties its matrices to the workspace buffers of the node's bottoms and tops. A run
// takes the batch size from the bottoms, runs the engine on it and sets the valid length of the
// tops. Colour spaces given through control have to arrive before create, which derives the input
// resolution from them. The engine stays in m_inferEngine until destroy.
#define KV_SOURCE_NAME "src/node/InferenceNode"

#include "plugins/common/nn/src/node/InferenceNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/NodeTypes.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/src/node/NodeUtil.h"
#include "plugins/common/os/zvivs_utils_mem.h"

namespace ZVOP {
namespace NNX {

namespace {

constexpr int32_t kCsI420 = 0, kCsY = 3, kCsNv12 = 12, kCsNv21 = 15;
// Bits of the masks that say where a matrix must have memory. kMemNotGiven is a marker that
// init_platform_params replaces with kPtrCpu before the masks are used.
constexpr uint32_t kPtrCpu = 1u, kPtrHw = 2u, kMemNotGiven = 4u;
constexpr int32_t kDevCpu = 0, kDevNpu = 5, kDevNpu1 = 6, kDevDefault = 7;
constexpr int32_t kDtNotGiven = 7;
// Byte offset of the data order in the block filled by get_caps. It has to stay in step with the
// engine's layout of that block.
constexpr size_t kCapsDataOrder = 2068;
// An answer of the engine's version query that lets the model through without a comparison. It is
// compared as unsigned because the value does not fit a positive int32_t.
constexpr uint32_t kVersionNotChecked = 0xAAAAAAAAu;

const int32_t kNchw[4] = {0, 1, 2, 3};
// Dimension indices from the outermost stored to the innermost. Sizes and steps are still indexed
// as n, c, h, w, so the width is size 3 in both layouts.
const int32_t kNhwc[4] = {0, 2, 3, 1};

bool oneOf(int32_t v, std::initializer_list<int32_t> list) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Pieces between the dots; an empty piece counts, except one after a final dot.
std::vector<std::string> versionParts(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        const size_t dot = text.find('.', from);
        if (dot == std::string::npos) {
            // A final dot leaves nothing behind it: "1.2." gives two parts, which check_version
            // refuses, while "1..3" gives three with an empty one in the middle.
            if (from < text.size()) parts.push_back(text.substr(from));
            return parts;
        }
        parts.push_back(text.substr(from, dot - from));
        from = dot + 1;
    }
}

// Reads digits up to the first other character: "12b" gives 12, and a text without a leading digit
// gives 0. The 64-bit sum is tested after each digit, so it is capped at INT32_MAX before it could
// overflow itself.
int32_t leadingNumber(const std::string& s) {
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        if (v > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(v);
}

// Writes the entries (name, value) of a table into a caller's list.
template <class Map, class Fill>
int32_t answerList(void* param, const Map& map, const char* what, Fill fill) {
    // On entry num is the capacity of the list, on return the number of entries written. The test
    // comes before the first write, so a refused call leaves the caller's list unchanged. A
    // capacity equal to the map size is enough, and an empty map succeeds even with null items.
    NameValueList* list = static_cast<NameValueList*>(param);
    if (list->num < map.size() || (map.size() > 0 && !list->items)) {
        NNX_LOGE_FN("control", "%s failed pParam->num:%d should more than  netinput_num:%lu\n",
                    what, static_cast<int>(list->num), static_cast<unsigned long>(map.size()));
        return ZVOP_NNX_EFAIL;
    }
    uint32_t k = 0;
    for (const auto& e : map) {
        nodeutil::copyText(list->items[k].name, sizeof list->items[k].name, e.first);
        fill(list->items[k], e.second);
        ++k;
    }
    list->num = k;
    return 0;
}

}  // namespace

// A constructor cannot return a code, so a wrong definition type or an unknown blob data type is
// kept in m_status, and create refuses such a node. It returns at the first problem and leaves the
// later members unfilled. The config is zeroed first, so fields that nobody sets hold zero rather
// than stray bytes.
CInferenceNode::CInferenceNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INode(def, graph, ctx, ws) {
    const char* fn = "CInferenceNode";
    std::memset(&m_stInferCfg, 0, sizeof m_stInferCfg);
    // Points into the context instead of copying, so the context has to outlive the use of this
    // config.
    if (ctx) m_stInferCfg.platform_cfg = &ctx->platform_config;
    const CInferenceNodeDef* d = dynamic_cast<const CInferenceNodeDef*>(def);
    if (!d) {
        m_status = ZVOP_NNX_EFAIL;
        return;
    }
    m_map_input_name = d->m_map_input_name;
    m_map_output_name = d->m_map_output_name;
    m_inferName = d->m_cnn_engin;
    m_devType = convertStrToInferDevices(d->m_run_device);
    if (!d->m_infer_type.empty()) {
        const int32_t t = convertStrToMatDt(d->m_infer_type);
        // A type text that does not convert leaves m_inferDataType as it was and does not fail the
        // node, unlike the blob type lists further down.
        if (t >= 0) m_inferDataType = syncMatDtToInferDt(t);
    }
    m_infer_type = d->m_infer_type;
    m_weight_data = d->m_weight_data;
    m_weight_size = d->m_weight_size;
    m_net_type = d->m_net_type;
    m_attr = d->m_attr;
    // The net type picks the name handed to the engine and the extra setting that goes with it;
    // "roi" becomes "frcnn". Other net types leave m_netTypeName at its initial value. A count
    // below 1 is replaced by the default with a warning, so a time step of 0 does not stop the
    // node.
    if (m_net_type == "lstm") {
        m_netTypeName = "lstm";
        m_stInferCfg.time_step = d->m_recurrent_tmax;
        if (d->m_recurrent_tmax < 1) {
            NNX_LOGW_FN(fn, "when m_net_type is lstm, TimeStep:%d should be > 0, use default %d\n",
                        d->m_recurrent_tmax, kDefaultTimeStep);
            m_stInferCfg.time_step = kDefaultTimeStep;
        }
    } else if (m_net_type == "roi") {
        m_netTypeName = "frcnn";
        m_stInferCfg.max_roi_frame_cnt = d->m_max_roi_frame_cnt;
        if (d->m_max_roi_frame_cnt < 1) {
            NNX_LOGW_FN(fn,
                        "when m_net_type is roi, max_roi_frame_cnt:%d should be > 0, use default "
                        "%d\n",
                        d->m_max_roi_frame_cnt, kDefaultMaxRoiFrames);
            m_stInferCfg.max_roi_frame_cnt = kDefaultMaxRoiFrames;
        }
    } else if (m_net_type == "llm") {
        m_netTypeName = "llm";
        m_stInferCfg.is_llm = 1;
    }
    // Entry i of a type list belongs to blob i; entries beyond the names are passed over.
    for (size_t i = 0; i < d->m_bottom_data_type.size() && i < m_bottom_name.size(); ++i) {
        const int32_t dt = convertStrToMatDt(d->m_bottom_data_type[i]);
        if (dt < 0) {
            NNX_LOGE_FN(fn, "%s\n", "dt >= 0");
            m_status = ZVOP_NNX_EFAIL;
            return;
        }
        set_input_data_type(m_bottom_name[i], dt);
    }
    for (size_t i = 0; i < d->m_top_data_type.size() && i < m_top_name.size(); ++i) {
        const int32_t dt = convertStrToMatDt(d->m_top_data_type[i]);
        if (dt < 0) {
            NNX_LOGE_FN(fn, "%s\n", "dt >= 0");
            m_status = ZVOP_NNX_EFAIL;
            return;
        }
        set_output_data_type(m_top_name[i], dt);
    }
    for (const std::string& b : m_bottom_name) {
        // Stays unknown until a control command sets it. Giving each bottom an entry here is what
        // lets NNX_NODE_SET_INPUT_CS_BY_NAME tell real input names from wrong ones.
        m_map_input_cs[b] = kCsInternalUnknown;
        m_map_input_reso[b] = InputReso{0, 0};
    }
    for (const std::string& t : m_top_name) {
        auto it = d->m_top_mem_type.find(t);
        // The memory type is turned into a mask bit: type 0 gives 1, which is kPtrCpu, and type 1
        // gives 2, which is kPtrHw.
        m_map_top_mem_type[t] =
            it == d->m_top_mem_type.end() ? kMemNotGiven : 1u << convertStrToMemType(it->second);
    }
    m_bottom_no_check = d->m_bottom_no_check;
    m_blobname_dim0_diff = d->m_blobname_dim0_diff;
    m_top_origin = d->m_top_origin;
}

// Releases what an explicit destroy has not released yet. The result is dropped, and inside a
// destructor the call binds to this class's destroy even if a derived class has its own.
CInferenceNode::~CInferenceNode() {
    destroy();
}

// Compares the model's version with the engine library's. Majors must be equal, and the library's
// minor must be at least the model's. With a library word of 0x02050000, which is 2.5, a model
// "2.3.1" passes, while "2.6.0" and "1.5.0" fail. The third part must be present but is not
// compared.
int32_t CInferenceNode::check_version() {
    const char* fn = "check_version";
    iat::EngineVersion version{};
    const int32_t answer = iat::getInferEngineVersion(m_inferName, &version);
    // These two markers are tested ahead of the engine's answer, so such a model passes even where
    // the version query failed.
    if (startsWith(m_infer_version, "latest") || startsWith(m_infer_version, "0.0.0")) return 0;
    if (static_cast<uint32_t>(answer) == kVersionNotChecked) return 0;
    if (answer != 0) {
        NNX_LOGE_FN(fn, "Get platform Version fail.\n");
        return ZVOP_NNX_EFAIL;
    }
    const std::vector<std::string> parts = versionParts(m_infer_version);
    if (parts.size() < 3) {
        NNX_LOGE_FN(fn, "cfg version format error. must major.minor.patch,only has size %ld \n",
                    static_cast<long>(parts.size()));
        return ZVOP_NNX_EFAIL;
    }
    const int32_t major = leadingNumber(parts[0]), minor = leadingNumber(parts[1]);
    const uint32_t word = static_cast<uint32_t>(version.version);
    const int32_t libMajor = static_cast<int32_t>((word >> 24) & 0xFFu);
    const int32_t libMinor = static_cast<int32_t>((word >> 16) & 0xFFu);
    if (major != libMajor) {
        NNX_LOGE_FN(fn, "nnx model major version (%d) != lib major version (%d)!\n", major,
                    libMajor);
        return ZVOP_NNX_EFAIL;
    }
    if (libMinor < minor) {
        NNX_LOGE_FN(fn,
                    "nnx model inference node model(%s) minor version (%d) should not be greater "
                    "than lib minor version (%d)!\n",
                    m_inferName.c_str(), minor, libMinor);
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// Runs after check_version, which therefore asks with the engine name as configured, and before
// the engine is built from the settled values. Defaults replace the "not given" markers before the
// tests, so kDevDefault passes the device test as CPU and "npu1" passes the name test as "npu".
int32_t CInferenceNode::init_platform_params() {
    const char* fn = "init_platform_params";
    // Without a context the node counts as platform 0, which then steers the platform rules in
    // create and update_output.
    m_platformId = m_context ? static_cast<int32_t>(m_context->platform_config.platform_type) : 0;
    if (m_devType == kDevDefault) m_devType = kDevCpu;
    if (m_inferName == "npu1") m_inferName = "npu";
    if (!(m_inferName == "npu" || m_inferName == "zvcnn")) {
        NNX_LOGE_FN(fn, "%s\n",
                    "(((0 == m_inferName.compare(\"npu\")) || (0 == "
                    "m_inferName.compare(\"zvcnn\"))) == (1))");
        return ZVOP_NNX_EFAIL;
    }
    if (!(m_devType == kDevNpu || m_devType == kDevCpu || m_devType == kDevNpu1)) {
        NNX_LOGE_FN(fn, "%s\n",
                    "(((m_devType == ZVIVS_ALG_DEV_TYPE_NPU) || (m_devType == "
                    "ZVIVS_ALG_DEV_TYPE_CPU) || (m_devType == ZVIVS_ALG_DEV_TYPE_NPU1)) == (1))");
        return ZVOP_NNX_EFAIL;
    }
    if (m_inferDataType == kDtNotGiven) m_inferDataType = 2;
    // Tells which pointers an input matrix must have: 1 asks for the CPU pointer alone, 3 for the
    // CPU and the hardware pointer.
    m_inputPtrMask = m_inferName == "zvcnn" ? 1 : 3;
    for (auto& e : m_map_top_mem_type)
        if (e.second & kMemNotGiven) e.second = kPtrCpu;
    return 0;
}

// The steps build on each other: the version check reads m_infer_version, the engine takes the
// settled names and config, and init_workspace gets its matrices from the engine. A failure
// returns at once and leaves what was built, the engine included, for destroy to release.
int32_t CInferenceNode::create() {
    const char* fn = "create";
    const CInferenceNodeDef* d = dynamic_cast<const CInferenceNodeDef*>(m_node_def);
    if (m_status != 0 || !d) {
        NNX_LOGE_FN(fn, "%s\n", "0 == m_status");
        return ZVOP_NNX_EFAIL;
    }
    // The output type rule reads the first top; a node without outputs runs nothing.
    if (m_top_name.empty()) {
        NNX_LOGE_FN(fn, "%s\n", "m_top_name.size() > 0");
        return ZVOP_NNX_EFAIL;
    }
    m_infer_version = d->m_infer_version;
    if (check_version() != ZVOP_NNX_SOK) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
        return ZVOP_NNX_EFAIL;
    }
    if (init_platform_params() != ZVOP_NNX_SOK) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
        return ZVOP_NNX_EFAIL;
    }
    auto first = m_top_data_type.find(m_top_name[0]);
    // The flag needs both a first top of type ZVOP_MATRIX_32S_Q12 and a platform from the list;
    // the types of later tops do not count. It has to be in the config before the engine is
    // created from it.
    m_stInferCfg.q12_output = first != m_top_data_type.end() &&
                                      first->second == static_cast<int32_t>(ZVOP_MATRIX_32S_Q12) &&
                                      oneOf(m_platformId, {6, 8, 9, 22, 23, 26})
                                  ? 1
                                  : 0;
    m_stInferCfg.model_priority = d->m_model_priority;
    m_stInferCfg.algutils_handle = m_workspace ? m_workspace->algUtils() : nullptr;
    // With m_batchFromNet at 1 the present m_batch_size stays in force and the batch of the
    // definition is ignored.
    if (m_batchFromNet != 1) m_batch_size = d->m_batch;
    int32_t dev_id = m_context ? static_cast<int32_t>(m_context->platform_config.device[0]) : 0;
    if (m_platformId == 33 && d->m_core_num == 2) dev_id = 2;

    // An engine from an earlier call is kept, so repeating create links the matrices again but
    // does not hand changed settings to a new engine. m_netTypeName travels as an integer that
    // holds the address of the text; the names set in the constructor are string literals, which
    // live until the process ends.
    if (!m_inferEngine)
        m_inferEngine = iat::createInfernceEngine_u64(
            m_inferName, static_cast<uint32_t>(m_devType), dev_id, m_batch_size, nullptr, nullptr,
            nullptr, m_weight_data, m_weight_size, m_inferDataType,
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_netTypeName)),
            reinterpret_cast<const iat::CreateInfo*>(&m_stInferCfg));
    if (!m_inferEngine) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (m_inferEngine))");
        return ZVOP_NNX_EFAIL;
    }
    // Outputs whose dimension 0 is not the batch; an engine without the registration refuses,
    // which changes nothing here.
    for (const std::string& name : m_blobname_dim0_diff)
        (void)m_inferEngine->set_blob_dim0_diff(name);

    // get_caps is told no length, so the buffer needs the full kCapsSize although one field is
    // used. memcpy takes that field out of the bytes without relying on alignment. A data order
    // above 1 brings a warning and creation goes on.
    std::vector<uint8_t> caps(iat::kCapsSize, 0);
    m_inferEngine->get_caps(caps.data());
    std::memcpy(&m_dataOrder, caps.data() + kCapsDataOrder, sizeof m_dataOrder);
    if (m_dataOrder > 1)
        NNX_LOGW_FN(fn,
                    "platform don't support this data order:%d! Please check IAT_GetCaps() func \n",
                    static_cast<int>(m_dataOrder));

    if (init_workspace() != ZVOP_NNX_SOK) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
        return ZVOP_NNX_EFAIL;
    }

    // The 64-bit memory record first; an engine without it gives the 32-bit report.
    const int32_t q0 = m_inferEngine->get_mem_record(&m_host_mem_size, 0, nullptr);
    const int32_t q1 = m_inferEngine->get_mem_record(&m_dev_mem_size, 1, nullptr);
    // The AND can be nonzero only if both queries answered nonzero, so one answered record is
    // enough to skip the 32-bit report. Failing to learn the sizes does not fail the node; it ends
    // in a warning.
    if ((q0 & q1) == 0) return 0;
    int32_t host = 0, dev = 0;
    const int32_t r0 = m_inferEngine->get_meminfo(&host, 0);
    const int32_t r1 = m_inferEngine->get_meminfo(&dev, 1);
    m_host_mem_size = static_cast<uint32_t>(host);
    m_dev_mem_size = static_cast<uint32_t>(dev);
    if ((r0 & r1) != 0) NNX_LOGW_FN(fn, "IAT_get_meminfo INFERENCE_MEM failed!!!\n");
    return 0;
}

// An unknown name or an empty list gives null, which callers have to test. With several engine
// names the first is used. The pointer refers into the name map, so it is good until that entry
// changes.
const std::string* CInferenceNode::engineBlob(const std::string& name, bool input) const {
    const auto& map = input ? m_map_input_name : m_map_output_name;
    auto it = map.find(name);
    if (it == map.end() || it->second.empty()) return nullptr;
    return &it->second.front();
}

// Stops at the first blob that fails. Links made before it stay in the workspace, since nothing
// here undoes them.
int32_t CInferenceNode::init_workspace() {
    const char* fn = "init_workspace";
    for (const std::string& b : m_bottom_name) {
        if (create_intput_matrixs(b) != ZVOP_NNX_SOK) {
            NNX_LOGE_FN(fn, "%s\n", "ret == ZVOP_NNX_SOK");
            return ZVOP_NNX_EFAIL;
        }
    }
    for (const std::string& a : m_attr) {
        if (create_attr_matrixs(a) != ZVOP_NNX_SOK) {
            NNX_LOGE_FN(fn, "%s\n", "ret == ZVOP_NNX_SOK");
            return ZVOP_NNX_EFAIL;
        }
    }
    for (const std::string& t : m_top_name) {
        if (create_output_matrixs(t) != ZVOP_NNX_SOK) {
            NNX_LOGE_FN(fn, "%s\n", "ret == ZVOP_NNX_SOK");
            return ZVOP_NNX_EFAIL;
        }
    }
    return 0;
}

// Ties one bottom to its engine input, for which the name map must hold exactly one engine name.
// The colour space read here fixes the resolution that control reports, so setting another one
// afterwards does not change that resolution.
int32_t CInferenceNode::create_intput_matrixs(const std::string& b) {
    const char* fn = "create_intput_matrixs";
    auto names = m_map_input_name.find(b);
    if (names == m_map_input_name.end()) {
        NNX_LOGE_FN(fn, "Can't found blob name:%s! Please check config!\n", b.c_str());
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    if (names->second.size() != 1) {
        NNX_LOGE_FN(fn, "%s\n", "blobNameVec.size() == 1");
        return ZVOP_NNX_EFAIL;
    }
    const std::string& blob = names->second.front();
    const int32_t cs = m_map_input_cs[b];
    zvop_matrix_t m = m_inferEngine->get_input_matrix(blob);
    if (!m) {
        NNX_LOGE_FN(fn, "%s\n", "syncMatrix != NULL");
        return ZVOP_NNX_EFAIL;
    }
    if (ZVOP_Matrix_AddMemHandle(m, m_hMem) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    // A pointer is asked for on each side the mask names, so an input without memory there fails
    // creation instead of a later run.
    if ((m_inputPtrMask & kPtrCpu) && !ZVOP_Matrix_Ptr2(m, nullptr)) {
        NNX_LOGE_FN(fn, "%s\n", "pDataPtr != NULL");
        return ZVOP_NNX_EFAIL;
    }
    if ((m_inputPtrMask & kPtrHw) && !ZVOP_Matrix_Ptr2_HW(m, nullptr)) {
        NNX_LOGE_FN(fn, "%s\n", "pDataPtr_HW != NULL");
        return ZVOP_NNX_EFAIL;
    }
    int32_t w = 0, h = 0;
    // Inputs with another number of dimensions or another storage order keep a width and height of
    // 0.
    if (ZVOP_Matrix_Ndims(m) == 4 &&
        (ZVOP_Matrix_CheckStorageOrder(m, kNchw) || ZVOP_Matrix_CheckStorageOrder(m, kNhwc))) {
        w = ZVOP_Matrix_Size(m, 3);
        h = ZVOP_Matrix_Size(m, 2);
    }
    const int32_t type = ZVOP_Matrix_Type(m);
    const bool yuv420 = cs == kCsI420 || cs == kCsNv12 || cs == kCsNv21 ||
                        (cs == kCsY && oneOf(m_platformId, {12, 24, 29, 36, 38, 39, 40, 57, 68}));
    // YUV 4:2:0 stores the luma rows followed by half as many rows of chroma, so the matrix is one
    // and a half times as high as the picture: 1620 rows give 2 * 1620 / 3 = 1080. On the listed
    // platforms a Y input is counted the same way.
    const int32_t imageHeight = yuv420 ? 2 * h / 3 : h;
    // The first bottom stands for the whole node in NNX_NODE_INFER_GET_INPUT_RESO. It is recorded
    // even while its colour space is unknown, whereas the map by name is filled only with a known
    // one.
    if (b == m_bottom_name.front()) {
        m_inputWidth = static_cast<uint16_t>(w);
        m_inputHeight = static_cast<uint16_t>(imageHeight);
    }
    if (cs != kCsInternalUnknown)
        m_map_input_reso[b] =
            InputReso{static_cast<uint16_t>(w), static_cast<uint16_t>(imageHeight)};

    BufferInfo* buf = m_workspace->get_buffer(b);
    if (!buf) {
        NNX_LOGE_FN(fn, "get_buffer_info %s 's buff is null\n", b.c_str());
        NNX_LOGE_FN(fn, "%s\n", "0 == s32Ret");
        return ZVOP_NNX_EFAIL;
    }
    // An upstream matrix that is the engine's input in every respect is read by the engine
    // itself: the node before writes the network input without a copy.
    bool reused = false;
    zvop_matrix_t u = nullptr;
    for (zvop_matrix_t e : buf->mats)
        if (e && !u) u = e;
    // Sizes and steps must agree in all four dimensions, because the engine would read the
    // upstream memory with its own layout in mind. Rows of 896 bytes padded to 1024, for example,
    // have equal sizes but another step and rule out sharing. The upstream matrix also needs the
    // same pointers as the engine's own input.
    if (u && ZVOP_Matrix_Type(u) == type && ZVOP_Matrix_Ndims(u) == 4 &&
        ZVOP_Matrix_Ndims(m) == 4) {
        bool same = true;
        for (int32_t i = 0; i < 4 && same; ++i)
            same = ZVOP_Matrix_Size(u, i) == ZVOP_Matrix_Size(m, i) &&
                   ZVOP_Matrix_Stepi(u, i) == ZVOP_Matrix_Stepi(m, i);
        if (same && (m_inputPtrMask & kPtrCpu)) same = ZVOP_Matrix_Has_Ptr(u) != 0;
        if (same && (m_inputPtrMask & kPtrHw)) same = ZVOP_Matrix_Has_Ptr_HW(u) != 0;
        // An answer of zero or more means the engine took the matrix. Otherwise the engine's own
        // input goes into the workspace buffer below.
        if (same) reused = m_inferEngine->set_input_matrix(blob, u) >= 0;
    }
    if (!reused && m_workspace->set_buffer_matrix(b, m_name, m) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == ZVOP_NNX_SOK");
        return ZVOP_NNX_EFAIL;
    }
    m_map_input_dtype[b] = type;
    m_map_input_matrix[b] = m;
    return 0;
}

// Attributes are looked up in the same name map as the bottoms, but their matrices go to the
// workspace as attributes. They take part in neither the batch check nor the resolution reports.
int32_t CInferenceNode::create_attr_matrixs(const std::string& a) {
    const char* fn = "create_attr_matrixs";
    auto names = m_map_input_name.find(a);
    if (names == m_map_input_name.end()) {
        NNX_LOGE_FN(fn, "Can't found blob name:%s! Please check config!\n", a.c_str());
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    if (names->second.size() != 1) {
        NNX_LOGE_FN(fn, "%s\n", "blobNameVec.size() == 1");
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t m = m_inferEngine->get_input_matrix(names->second.front());
    if (!m) {
        NNX_LOGE_FN(fn, "%s\n", "syncMatrix != NULL");
        return ZVOP_NNX_EFAIL;
    }
    if (!ZVOP_Matrix_Is_Valid(m)) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == ZVOP_NNX_SOK");
        return ZVOP_NNX_EFAIL;
    }
    m_workspace->set_attr_matrix(a, m);
    return 0;
}

// Ties one top to its engine output. The entry in m_map_output_matrix is made last, so control
// lists an output only after it has passed the checks here.
int32_t CInferenceNode::create_output_matrixs(const std::string& t) {
    const char* fn = "create_output_matrixs";
    const std::string* blob = engineBlob(t, false);
    if (!blob) {
        NNX_LOGE_FN(fn, "Can't found blob name! Please check config!\n");
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t q = m_inferEngine->get_output_matrix(*blob);
    if (!q) {
        NNX_LOGE_FN(fn, "%s\n", "syncMatrix != NULL");
        return ZVOP_NNX_EFAIL;
    }
    if (ZVOP_Matrix_AddMemHandle(q, m_hMem) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    // init_platform_params has settled this mask for each top, so a side is tested only if the
    // definition asked for it or the CPU default applies.
    const uint32_t mem = m_map_top_mem_type[t];
    if ((mem & kPtrCpu) && !ZVOP_Matrix_Ptr2(q, nullptr)) {
        NNX_LOGE_FN(fn, "%s\n", "pDataPtr != NULL");
        return ZVOP_NNX_EFAIL;
    }
    if ((mem & kPtrHw) && !ZVOP_Matrix_Ptr2_HW(q, nullptr)) {
        NNX_LOGE_FN(fn, "%s\n", "pDataPtr_HW != NULL");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t n = ZVOP_Matrix_Ndims(q);
    const int32_t dtType = ZVOP_Matrix_Type(q);
    const int32_t* s = ZVOP_Matrix_Sizes(q);
    // Divides two steps to get a stride in elements, with 0 in place of a division by zero. A row
    // step of 896 over an element step of 4 gives a width stride of 224.
    auto ratio = [&](int32_t a, int32_t b) {
        const int32_t den = ZVOP_Matrix_Stepi(q, b);
        return den != 0 ? ZVOP_Matrix_Stepi(q, a) / den : 0;
    };
    if (n == 4) {
        const bool nchw = ZVOP_Matrix_CheckStorageOrder(q, kNchw) != 0;
        const bool nhwc = !nchw && ZVOP_Matrix_CheckStorageOrder(q, kNhwc) != 0;
        if (dtType < 0) {
            NNX_LOGE_FN(fn, "%s\n", "dtType >= 0");
            return ZVOP_NNX_EFAIL;
        }
        if (GetMatDtSize(dtType) < 1) {
            NNX_LOGE_FN(fn, "%s\n", "dtSize >= 1");
            return ZVOP_NNX_EFAIL;
        }
        // Each stride is the step of one dimension over that of the next one inward, so the pairs
        // follow the storage order: the channel stride is step n over step c in nchw, but step w
        // over step c in nhwc. The results go into the log line and nowhere else.
        const int32_t ws = nchw ? ratio(2, 3) : nhwc ? ratio(2, 3) : 0;
        const int32_t hs = nchw ? ratio(1, 2) : nhwc ? ratio(0, 2) : 0;
        const int32_t cs = nchw ? ratio(0, 1) : nhwc ? ratio(3, 1) : 0;
        NNX_LOGI_FN(fn,
                    "create_output_matrixs blobName :%s dimmm n:%d c:%d h:%d w:%d w_stride:%d "
                    "h_stride:%d c_stride:%d layout:%s dataType:%d\n",
                    blob->c_str(), (nchw || nhwc) ? s[0] : 0, (nchw || nhwc) ? s[1] : 0,
                    (nchw || nhwc) ? s[2] : 0, (nchw || nhwc) ? s[3] : 0, ws, hs, cs,
                    nchw   ? "nchw"
                    : nhwc ? "nhwc"
                           : "",
                    dtType);
    } else if (n == 2 || n == 3) {
        if (dtType < 0) {
            NNX_LOGE_FN(fn, "%s\n", "dtType >= 0");
            return ZVOP_NNX_EFAIL;
        }
        if (n == 2)
            NNX_LOGI_FN(fn, "create_output_matrixs blobName :%s dimmm n:%d c:%d dataType:%d\n",
                        blob->c_str(), s[0], s[1], dtType);
        else
            NNX_LOGI_FN(fn, "create_output_matrixs blobName :%s dimmm n:%d c:%d h:%d dataType:%d\n",
                        blob->c_str(), s[0], s[1], s[2], dtType);
    }
    if (m_workspace->set_buffer_matrix(t, m_name, q) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "s32Ret == ZVOP_NNX_SOK");
        return ZVOP_NNX_EFAIL;
    }
    // The matrix must fill its buffer exactly: 4 items with a step of 1000 need a buffer of 4000.
    // A buffer with spare room at the end is refused. The factors are widened before the product,
    // so a large one does not overflow 32 bits.
    const uint64_t bufferSize = ZVOP_Buffer_Size(ZVOP_Matrix_GetBuffer(q));
    const uint64_t extent = static_cast<uint64_t>(ZVOP_Matrix_Size(q, 0)) *
                            static_cast<uint64_t>(ZVOP_Matrix_Stepi(q, 0));
    if (bufferSize != extent) {
        NNX_LOGE_FN(
            fn, "%s\n",
            "((bufferSize) == (ZVOP_Matrix_Size(syncMatrix, 0) * ZVOP_Matrix_Stepi(syncMatrix, "
            "0)))");
        return ZVOP_NNX_EFAIL;
    }
    m_map_output_matrix[t] = q;
    return 0;
}

// Finds the batch on which the bottoms agree. Those marked "1" in no_check are not compared:
// lengths of 4, 4 and an exempt 1 give 4, while the same lengths without the exemption fail. If
// all are exempt, the length of the last one is used. Since -1 means that none was seen yet, a
// length of 0 counts as a real value.
int32_t CInferenceNode::get_bottom_batch(
    const std::unordered_map<std::string, std::string>& no_check) {
    const char* fn = "get_bottom_batch";
    if (m_bottom_name.empty()) return ZVOP_NNX_EFAIL;
    int32_t result = -1, spare = -1;
    for (const std::string& b : m_bottom_name) {
        BufferInfo* buf = m_workspace->get_buffer(b);
        if (!buf) {
            NNX_LOGE_FN(fn, "%s\n", "((s32Ret) == (0))");
            return ZVOP_NNX_EFAIL;
        }
        int32_t n = 0;
        bool matrices = false;
        // One matrix that is not null makes this a matrix buffer; images are considered only when
        // there is none.
        for (zvop_matrix_t e : buf->mats) matrices = matrices || e;
        if (matrices) {
            zvop_matrix_t m = nullptr;
            m_workspace->get_buffer_matrix(b, m_name, &m);
            if (!ZVOP_Matrix_Is_Valid(m)) {
                NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Is_Valid(syncMatrix)");
                return ZVOP_NNX_EFAIL;
            }
            n = nodeutil::activeLength(m);
            if (n < 0) {
                NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
                return ZVOP_NNX_EFAIL;
            }
        } else {
            const std::vector<zvop_image_t>* images = nullptr;
            // The image list at this node's own position is preferred, then the first list that is
            // not empty. The position is tested against the size before use, so one out of range
            // also ends in the fallback.
            const size_t k = bufferPosition(*buf, m_name);
            if (k < buf->images.size() && !buf->images[k].empty()) images = &buf->images[k];
            for (size_t j = 0; !images && j < buf->images.size(); ++j)
                if (!buf->images[j].empty()) images = &buf->images[j];
            if (!images) {
                NNX_LOGE_FN("get_buffer_image", "m_images is empty, please call set_image first\n");
                NNX_LOGE_FN(fn, "%s\n", "((s32Ret) == (0))");
                return ZVOP_NNX_EFAIL;
            }
            for (zvop_image_t im : *images) {
                if (!ZVOP_Image_Is_Valid(im)) {
                    NNX_LOGE_FN(fn, "%s\n", "ZVOP_Image_Is_Valid(syncImages[j])");
                    return ZVOP_NNX_EFAIL;
                }
            }
            // With images, the batch is their number, counted after each has been found valid.
            n = static_cast<int32_t>(images->size());
        }
        auto nc = no_check.find(b);
        if (!no_check.empty() && nc != no_check.end() && nc->second == "1") {
            spare = n;
        } else if (result < 0) {
            result = n;
        } else if (result != n) {
            NNX_LOGE_FN(fn,
                        "verify the ndim failed(preN:%d, current bottom(%s):%d!!! please make sure "
                        "bottom 's ndim is equal\n",
                        result, b.c_str(), n);
            return ZVOP_NNX_EFAIL;
        }
    }
    return result >= 0 ? result : spare;
}

// Sets the valid length of the workspace matrices behind the tops. Where forwardBatch holds, each
// top gets the batch of this pass: 3 items sent through a network built for 8 give outputs of
// length 3. Elsewhere the length is read from the engine's own output matrix and can differ
// between tops.
int32_t CInferenceNode::update_output(int32_t batch) {
    const char* fn = "update_output";
    // On platforms 0 and 1 the engine name decides too: with zvcnn the length comes from the
    // engine there.
    const bool forwardBatch =
        ((m_platformId == 0 || m_platformId == 1) && m_inferName != "zvcnn") ||
        oneOf(m_platformId, {24, 32, 36, 37, 38, 39, 40, 47, 49, 54, 61, 69, 72, 80});
    for (const std::string& t : m_top_name) {
        zvop_matrix_t e = nullptr;
        if (m_workspace->get_buffer_matrix(t, m_name, &e) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        const std::string* blob = engineBlob(t, false);
        if (!blob) {
            NNX_LOGE_FN(fn, "Can't found blob name! Please check config!\n");
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        int32_t length = batch;
        if (!forwardBatch) {
            zvop_matrix_t g = m_inferEngine->get_output_matrix(*blob);
            if (!g) {
                NNX_LOGE_FN(fn, "%s\n", "syncMatrix != NULL");
                return ZVOP_NNX_EFAIL;
            }
            length = nodeutil::activeLength(g);
            if (length < 0) {
                NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
                return ZVOP_NNX_EFAIL;
            }
        }
        if (nodeutil::setBatch(e, length) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "s32Ret == 0");
            return ZVOP_NNX_EFAIL;
        }
    }
    return 0;
}

int32_t CInferenceNode::run() {
    const char* fn = "run";
    if (!m_inferEngine) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (m_inferEngine))");
        return ZVOP_NNX_EFAIL;
    }
    // The batch is settled before the engine starts, so bottoms that disagree fail the pass
    // without running the network.
    const int32_t batch = get_bottom_batch(m_bottom_no_check);
    if (batch < 0) {
        NNX_LOGE_FN(fn, "get_bottom_ndim Failed.\n");
        return ZVOP_NNX_EFAIL;
    }
    // Only a negative answer is a failure here; a positive one counts as success.
    if (m_inferEngine->run_inference(batch) < 0) {
        NNX_LOGE_FN(fn, "Run inference Failed.\n");
        return ZVOP_NNX_EFAIL;
    }
    // Consumers read the outputs' batch extent: a pass that could not set it has failed.
    if (update_output(batch) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// The engine goes first, as it was created with the config that holds plat_priv. Each pointer is
// cleared after its release, so a second call finds nothing left to do. If freeing plat_priv
// fails, the pointer is kept and a later call tries again.
int32_t CInferenceNode::destroy() {
    const char* fn = "destroy";
    if (m_inferEngine) {
        iat::releaseInferEngine(m_inferEngine);
        m_inferEngine = nullptr;
    }
    if (m_stInferCfg.plat_priv) {
        if (ZVIVS_SDK_Utils_Mem_FreeCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(m_hMem),
                                        m_stInferCfg.plat_priv) != 0) {
            NNX_LOGE_FN(fn, "%s\n",
                        "0 == ZVIVS_SDK_Utils_Mem_FreeCpu(m_hMem, (void *)m_stInferCfg.plat_priv)");
            return ZVOP_NNX_EFAIL;
        }
        m_stInferCfg.plat_priv = nullptr;
    }
    return 0;
}

// Answers the commands that fill a NameValueList; control deals with a null param beforehand. The
// default case stands for the output matrices, so a new list command added to control needs its
// own case here, or it would be answered with them.
int32_t CInferenceNode::controlList(uint32_t cmd, void* param) {
    switch (cmd) {
        case NNX_NODE_INFER_GET_INPUTS_NAME_AND_RESO: {
            NameValueList* list = static_cast<NameValueList*>(param);
            if (list->num < m_map_input_reso.size() ||
                (!m_map_input_reso.empty() && !list->items)) {
                NNX_LOGE(
                    "NNX_NODE_INFER_GET_INPUTS_NAME_AND_RESO failed pParam->num:%d should more "
                    "than  netinput_num:%lu\n",
                    static_cast<int>(list->num),
                    static_cast<unsigned long>(m_map_input_reso.size()));
                return ZVOP_NNX_EFAIL;
            }
            uint32_t k = 0;
            for (const auto& e : m_map_input_reso) {
                // Inputs without a recorded resolution are passed over and use up no slot. The
                // reply can therefore be shorter than the map, although the capacity has to cover
                // the whole map.
                if (e.second.width == 0 && e.second.height == 0) continue;
                // The width takes the low 16 bits and the height the high 16: 1920 by 1080 gives
                // 1080 * 65536 + 1920 = 70780800.
                list->items[k].value =
                    static_cast<int32_t>(static_cast<uint32_t>(e.second.width) |
                                         (static_cast<uint32_t>(e.second.height) << 16));
                ++k;
            }
            list->num = k;
            return 0;
        }
        case NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_TYPE:
            return answerList(param, m_map_input_dtype,
                              "NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_TYPE",
                              [](NameValueItem& i, int32_t v) { i.value = v; });
        case NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE:
            return answerList(param, m_bottom_data_type,
                              "NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE",
                              [](NameValueItem& i, int32_t v) { i.value = v; });
        case NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_TOP_DATA_TYPE:
            return answerList(param, m_top_data_type,
                              "NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_TOP_DATA_TYPE",
                              [](NameValueItem& i, int32_t v) { i.value = v; });
        case NODE_CMD_INFER_GET_INPUT_CS_BY_NAME:
            // The value is a flag and not a colour code: 1 while the colour space of the input is
            // unknown, 0 once one is set.
            return answerList(
                param, m_map_input_cs, "NODE_CMD_INFER_GET_INPUT_CS_BY_NAME",
                [](NameValueItem& i, int32_t v) { i.value = v == kCsInternalUnknown ? 1 : 0; });
        case NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_MARTIX:
            return answerList(param, m_map_input_matrix,
                              "NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_MARTIX",
                              [](NameValueItem& i, zvop_matrix_t m) { i.matrix = m; });
        default:
            return answerList(param, m_map_output_matrix,
                              "NODE_CMD_INFER_GET_TOP_DATA_NAME_AND_MARTIX",
                              [](NameValueItem& i, zvop_matrix_t m) { i.matrix = m; });
    }
}

// A null param goes straight to the shared handler, so the cases below can use param without
// testing it. The command alone determines the type behind param, and the caller must supply the
// room for it. Single values are moved with memcpy, which does not depend on the caller's
// alignment.
int32_t CInferenceNode::control(uint32_t cmd, void* param) {
    if (!param) return nodeutil::answerCommon(*this, cmd, param, true);
    switch (cmd) {
        case NNX_NODE_INFER_GET_INPUT_RESO: {
            uint16_t reso[2] = {m_inputWidth, m_inputHeight};
            std::memcpy(param, reso, sizeof reso);
            return 0;
        }
        case NNX_NODE_INFER_GET_INPUT_CS: {
            const int32_t cs = m_bottom_name.empty()
                                   ? kCsIvsUnknown
                                   : convertImageCsToIvsCs(m_map_input_cs[m_bottom_name[0]]);
            std::memcpy(param, &cs, sizeof cs);
            return 0;
        }
        case NNX_NODE_INFER_SET_INPUT_CS: {
            int32_t code = 0;
            std::memcpy(&code, param, sizeof code);
            const int32_t cs = convertIvsCsToImageCs(code);
            // A code that cannot be converted is refused and the earlier setting stays. An
            // accepted one applies to the first bottom and takes effect when create links the
            // inputs.
            if (cs == kCsInternalUnknown || m_bottom_name.empty()) {
                NNX_LOGE("%s\n", "zvivs_cs != ZVIVS_COLORSPACE_NR");
                return ZVOP_NNX_EFAIL;
            }
            m_map_input_cs[m_bottom_name[0]] = cs;
            return 0;
        }
        case NNX_NODE_INFER_GET_CUDA_STREAM:
            NNX_LOGW("unsupport get cuda stream, cmd : 0x%x\n", cmd);
            return ZVOP_NNX_EFAIL;
        case NNX_NODE_INFER_GET_INPUTS_NAME_AND_RESO:
        case NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_TYPE:
        case NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE:
        case NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_TOP_DATA_TYPE:
        case NODE_CMD_INFER_GET_INPUT_CS_BY_NAME:
        case NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_MARTIX:
        case NODE_CMD_INFER_GET_TOP_DATA_NAME_AND_MARTIX:
            return controlList(cmd, param);
        case NNX_NODE_INFER_GET_5D_INPUT_DIM2: {
            if (!m_inferEngine) {
                NNX_LOGE("%s\n", "(NULL != (m_inferEngine))");
                return ZVOP_NNX_EFAIL;
            }
            // Stays 1 when no input has five dimensions. The search ends at the first that has, so
            // a missing matrix fails the call only if it comes earlier in the list.
            int32_t depth = 1;
            for (const std::string& b : m_bottom_name) {
                const std::string* blob = engineBlob(b, true);
                zvop_matrix_t m = blob ? m_inferEngine->get_input_matrix(*blob) : nullptr;
                if (!m) {
                    NNX_LOGE("%s\n", "(NULL != (syncMatrix))");
                    return ZVOP_NNX_EFAIL;
                }
                if (ZVOP_Matrix_Ndims(m) == 5) {
                    depth = ZVOP_Matrix_Size(m, 2);
                    break;
                }
            }
            std::memcpy(param, &depth, sizeof depth);
            return 0;
        }
        case ZVOP_NNX_NODE_INFER_SET_INPUT_SHAPE: {
            const InputShapeList* list = static_cast<const InputShapeList*>(param);
            if (!m_inferEngine) {
                NNX_LOGE("%s\n", "(NULL != (m_inferEngine))");
                return ZVOP_NNX_EFAIL;
            }
            if (list->num == 0 || !list->shape) {
                NNX_LOGE(
                    "inference node control ZVOP_NNX_NODE_INFER_SET_INPUT_SHAPE failed, "
                    "pParam->num == 0");
                return ZVOP_NNX_EFAIL;
            }
            // Shapes are applied one at a time: if entry 2 is refused, entries 0 and 1 are already
            // set in the engine. A null name is replaced before the lookup, because building a
            // std::string from null is undefined.
            for (uint32_t i = 0; i < list->num; ++i) {
                const char* name = list->shape[i].name ? list->shape[i].name : "";
                if (!m_map_input_name.count(name)) {
                    NNX_LOGE(
                        "inference node control ZVOP_NNX_NODE_INFER_SET_INPUT_SHAPE failed, "
                        "pParam->shape[%d].name:%s is not in the map\n",
                        static_cast<int>(i), name);
                    return ZVOP_NNX_EFAIL;
                }
                const std::string* blob = engineBlob(name, true);
                const int32_t ret = blob ? m_inferEngine->set_input_shape(
                                               *blob, list->shape[i].shape, list->shape[i].value)
                                         : ZVOP_NNX_EFAIL;
                if (ret != 0) {
                    NNX_LOGE("IAT_SetInputShape failed, ret:0x%0x\n", static_cast<uint32_t>(ret));
                    return ZVOP_NNX_EFAIL;
                }
            }
            return 0;
        }
        case NODE_CMD_INFER_GET_ENGINE_NAME:
            // The 32 is the room the caller has to provide, as param carries no length of its own;
            // the model version further down needs 128.
            nodeutil::copyText(static_cast<char*>(param), 32, m_inferName);
            return 0;
        // Points the engine at the caller's matrix. The workspace buffer is not touched, so
        // get_bottom_batch goes on taking the batch from what the workspace holds.
        case NODE_CMD_INFER_SET_INPUT_MATRIX: {
            const InputMatrixParam* p = static_cast<const InputMatrixParam*>(param);
            const std::string name = nodeutil::fieldText(p->blob_name, sizeof p->blob_name);
            const std::string* blob = engineBlob(name, true);
            if (!blob) {
                NNX_LOGE(
                    "inference node control NODE_CMD_INFER_SET_INPUT_MATRIX failed, "
                    "pParam->blob_name:%s is not in the map\n",
                    name.c_str());
                return ZVOP_NNX_EFAIL;
            }
            if (!m_inferEngine) {
                NNX_LOGE("%s\n", "(NULL != (m_inferEngine))");
                return ZVOP_NNX_EFAIL;
            }
            const int32_t ret = m_inferEngine->set_input_matrix(*blob, p->matrix);
            if (ret != 0) {
                NNX_LOGE("IAT_SetInputMatrix failed, ret:0x%0x\n", static_cast<uint32_t>(ret));
                return ZVOP_NNX_EFAIL;
            }
            return 0;
        }
        case NODE_CMD_INFER_GET_INFER_TYPE:
            nodeutil::copyText(static_cast<char*>(param), 32, m_infer_type);
            return 0;
        case NODE_CMD_INFER_GET_MODEL_SIZE:
            std::memcpy(param, &m_weight_size, sizeof m_weight_size);
            return 0;
        case NODE_CMD_INFER_GET_BATCH:
            std::memcpy(param, &m_batch_size, sizeof m_batch_size);
            return 0;
        case NODE_CMD_INFER_GET_MODEL_VERSION:
            // create copies this text from the definition, so the version is there to be read only
            // once create has got that far.
            nodeutil::copyText(static_cast<char*>(param), 128, m_infer_version);
            return 0;
        case NNX_NODE_SET_INPUT_CS_BY_NAME: {
            const InputCsParam* p = static_cast<const InputCsParam*>(param);
            // Two separate ranges are accepted, so 9 and 100 pass while 50 is refused.
            if (!((p->cs >= 0 && p->cs <= 9) || (p->cs >= 100 && p->cs <= 125))) {
                NNX_LOGE("NNX_NODE_SET_INPUT_CS_BY_NAME failed cs :%d >= %d\n", p->cs, 9);
                return ZVOP_NNX_EFAIL;
            }
            const std::string name = nodeutil::fieldText(p->name, sizeof p->name);
            // Uses find, since operator[] would add an entry for a mistyped name and that entry
            // would then show up in the colour space list.
            auto it = m_map_input_cs.find(name);
            if (it == m_map_input_cs.end()) {
                NNX_LOGE(
                    "[%s] NNX_NODE_SET_INPUT_CS_BY_NAME failed can't match %s in "
                    "m_map_input_cs\n",
                    m_name.c_str(), name.c_str());
                return ZVOP_NNX_EFAIL;
            }
            it->second = convertIvsCsToImageCs(p->cs);
            return 0;
        }
        default:
            return nodeutil::answerCommon(*this, cmd, param, true);
    }
}

}  // namespace NNX
}  // namespace ZVOP

KV_NNX_NODE_ROW(NodeTypeInference, CInferenceNode)
