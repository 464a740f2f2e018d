/*
 * Runs the business side of the IDS plug-in: it registers the operator when the plug-in loads,
 * reads its configuration, and tells the pipeline which algorithm operators to create and which
 * control records to send them. CreateV2 comes first and sets up the members the later calls lean
 * on, among them the memory handle behind Calloc and Free. The host's per-camera records sit in
 * camera_cache under m_camera_cache_mutex. PostCreateV2 replays them to an operator that has just
 * been created, and PostDestroy drops them again. Destroy undoes the platform start, while
 * whatever is still cached goes in the destructor.
 */
#include "plugins/ids/business/BusinessIDS.h"

#include <cstddef>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/IdsCtrlOption.h"
#include "plugins/ids/business/src/IdsBytes.h"
#include "plugins/ids/host/HostUtils.h"

#ifndef KV_IDS_BUSINESS_REVISION
#define KV_IDS_BUSINESS_REVISION 1
#endif

namespace zvai {

namespace {

// Pairs of an id and a version word, 14 in all. GetIDSStaticInfo and BusinessCtrl hand out a
// pointer to this table rather than a copy, so it has to stay in static storage.
const DependEntry kIdsDepends[] = {
    {1, 0x09010000u},  {2, 0x09030000u},  {3, 0x08030000u},  {4, 0x07050000u},  {5, 0x09000000u},
    {6, 0x0A000000u},  {7, 0x08000000u},  {10, 0x07020000u}, {11, 0x03000000u}, {12, 0x07020000u},
    {16, 0x07000000u}, {17, 0x06000000u}, {21, 0x08000000u}, {52, 0x02000000u},
};

zvpipe::Status Internal(const std::string& what) {
    return zvpipe::Status(zvpipe::kInternal, what);
}

// The adapter's block behind the host creation record: its second word is the custom creation
// record (1024 bytes and the maximum object number after them).
struct AdapterCreateBlock {
    uint64_t word0;
    const uint8_t* cus_create;
};

// Registered while the plug-in is loaded.
struct Registration {
    Registration() {
        business = BusinessOpRegistry::Global()->Register(
            "BusinessIDS", [] { return std::unique_ptr<BusinessBase>(new BusinessIDS); });
        info = BusinessStaticInfoRegistry::Global()->Register("BusinessIDS", &GetIDSStaticInfo);
    }
    BusinessOpRegistry::UnregisterAction business;
    BusinessStaticInfoRegistry::UnregisterAction info;
};
// Nothing uses this object by name. Its constructor running at load is its whole purpose, so it
// must not be dropped as unused.
const Registration kRegistration;

}  // namespace

// Works from constants alone, so it needs no operator instance. BusinessCtrl reports the same id
// 8, version and table, and the two have to stay in step.
int GetIDSStaticInfo(BusinessStaticInfo* info) {
    if (!info) return IDS_EFAIL;
    info->business_version = kIdsBusinessVersion;
    info->pipeline_version = kIdsPipelineVersion;
    info->depend.own_id = 8;
    info->depend.own_version = kIdsBusinessVersion;
    info->depend.entries = kIdsDepends;
    info->depend.count = static_cast<int32_t>(sizeof kIdsDepends / sizeof kIdsDepends[0]);
    info->revision = KV_IDS_BUSINESS_REVISION;
    return 0;
}

BusinessIDS::BusinessIDS() = default;

// The body runs before any member is destroyed, so the deleters of the cached records still find
// m_mem_hndl and its owner alive, whatever order the members are declared in.
BusinessIDS::~BusinessIDS() {
    // Saved records free into the memory handle, so they go first.
    std::lock_guard<std::mutex> lock(m_camera_cache_mutex);
    camera_cache.clear();
}

// Gives null until CreateMemHandle has run. The methods that save records treat that like an
// exhausted heap and refuse the record.
void* BusinessIDS::Calloc(size_t bytes) const {
    return m_mem_hndl ? ZVIVS_SDK_Utils_Mem_CallocCpu(m_mem_hndl, bytes) : nullptr;
}

// Accepts null, which lets the deleters of half-built records pass each part without checking it
// first.
void BusinessIDS::Free(void* block) const {
    if (block && m_mem_hndl) ZVIVS_SDK_Utils_Mem_FreeCpu(m_mem_hndl, block);
}

void* BusinessIDS::CallocCopy(const void* src, size_t bytes) const {
    void* d = Calloc(bytes);
    if (d && src) std::memcpy(d, src, bytes);
    return d;
}

// Copies a counted array and stores its address and count at byte offsets of dst, which must be
// zeroed beforehand. With nothing to copy it returns true and leaves dst alone, so the record
// reads as empty; false means the allocation failed, again with dst untouched. For a line record
// with n = 3 and elem = 8 it copies 24 bytes, then writes the address at byte 16 and the 3 at byte
// 12.
bool BusinessIDS::CopyCounted(void* dst, size_t ptr_at, size_t count_at, const void* src, int32_t n,
                              size_t elem) const {
    if (n <= 0 || !src) return true;
    void* c = CallocCopy(src, static_cast<size_t>(n) * elem);
    if (!c) return false;
    ids_bytes::Put<void*>(dst, ptr_at, c);
    ids_bytes::Put<int32_t>(dst, count_at, n);
    return true;
}

bool BusinessIDS::CopySizeFilter(const IdsSizeFilter& src, IdsSizeFilter& dst) const {
    dst.byte_size = src.byte_size;
    dst.cmd = src.cmd;
    dst.camera_id = src.camera_id;
    // A negative count has no boxes: it is kept as none rather than read as a huge one.
    return CopyCounted(&dst, offsetof(IdsSizeFilter, bbox_filter),
                       offsetof(IdsSizeFilter, bbox_num), src.bbox_filter, src.bbox_num, 128);
}

// Takes a copy, so later readers such as CreateHost don't depend on the adapter's memory. A
// missing link on the way to the record is not an error: the members keep the values they had.
zvpipe::Status BusinessIDS::GetCusCreate(const BusinessOpCreate* create) {
    IDS_LOG(INFO) << "Enter to get cus create info from adapter level";
    std::lock_guard<std::mutex> lock(m_cus_mutex);
    if (!create || !create->create) return zvpipe::OkStatus;
    const auto* block = static_cast<const AdapterCreateBlock*>(create->create->business_cfg);
    if (!block || !block->cus_create) return zvpipe::OkStatus;
    std::memcpy(&m_cus_create, block->cus_create, sizeof m_cus_create);
    std::memcpy(&m_cus_max_obj_num, block->cus_create + sizeof m_cus_create,
                sizeof m_cus_max_obj_num);
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::RegFillAlgCreateFunc() {
    IdsFillerTable();
    IDS_LOG(INFO) << "FillAlgCreateParamInit success.";
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::CreateMemHandle() {
    zvivs_mem_cfg_t cfg{};
    cfg.track = 1;
    std::snprintf(cfg.name, sizeof cfg.name, "%s", "business_ids");
    // The records are taken with CallocCpu from the heap part; the memory manager's pool type
    // carves from a region its creator must supply, and this operator has none to give.
    cfg.memType = 0;
    m_mem_owner = CommCreateMemHndl(cfg);
    m_mem_hndl = m_mem_owner.get();
    if (!m_mem_hndl) return Internal("Failed to create men handle!!!");
    return zvpipe::OkStatus;
}

// Needs a non-null create, which CreateV2 has checked. It loads what the pipeline knows about its
// operators, then the configuration file. A file that can't be opened is passed over, but one that
// opens and isn't valid JSON, or that ReadIdsBusinessCfg rejects, ends the creation.
zvpipe::Status BusinessIDS::Initialize(const BusinessOpCreate* create) {
    m_pipe_info = create->pipe_info;
    if (create->create) m_image_mode = create->create->image_mode;
    // Without pipe information there is nothing to ask; missing parts of it (the pipe information
    // logs them) leave their members empty and creation goes on.
    if (!m_pipe_info) return Internal("no pipe information");
    (void)m_pipe_info->GetOpList(m_op_list);
    (void)m_pipe_info->GetGraphInfo(&m_graph_info);
    (void)m_pipe_info->GetBusinessOpInfo(&m_business_op_info);
    for (const std::string& name : m_op_list) {
        if (m_op_info.count(name)) continue;
        OpInfo info;
        m_pipe_info->GetOpInfo(name, &info);
        m_op_info.emplace(name, info);
    }
    m_utils = std::make_shared<BusinessUtils>();
    m_utils->Init(m_pipe_info);
    const BusinessOpInfo& b = m_business_op_info;
    if (!b.business_op_conf_dir.empty() && !b.business_op_conf_file.empty()) {
        const std::string path = b.business_op_conf_dir + "/" + b.business_op_conf_file;
        IDS_LOG(INFO) << "Try to open file:" << path;
        std::ifstream in(path);
        if (in) {
            IDS_LOG(INFO) << "Try to Parse the ids business cfg info";
            nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
            if (j.is_discarded()) return Internal("business cfg file is not JSON: " + path);
            IDS_LOG(WARN) << "Parse business cfg file:" << b.business_op_conf_file << "\n"
                          << j.dump(2);
            if (ReadIdsBusinessCfg(j, m_cfg) != 0)
                return Internal("bad business cfg file: " + path);
            // Only a file that was read gets the default limit: without one the configuration
            // keeps its zero state.
            if (m_cfg.max_obj_num == 0) {
                IDS_LOG(WARN) << "Using ids defult max_obj_num:" << 100;
                m_cfg.max_obj_num = 100;
            }
        }
    }
    RepairIdsBusinessCfgForCreate(m_cfg);
    m_skip.Init(m_cfg);
    return zvpipe::OkStatus;
}

// Gathers the limits from the graph information and the custom creation record, so it is
// meaningful only after GetCusCreate and Initialize. host_create points into this object and is
// valid only as long as the object lives.
IdsCreateHost BusinessIDS::CreateHost() const {
    IdsCreateHost h;
    h.async_depth = m_graph_info.async_depth;
    h.max_channel_nr = m_cus_create.max_channel_nr;
    h.source_mode = m_cus_create.source_mode;
    h.sub_solu_type = static_cast<int32_t>(m_cus_create.sub_solu_type);
    h.chip_id = static_cast<uint32_t>(m_cus_create.chip_id);
    h.max_obj_num = m_cus_max_obj_num;
    h.max_rule_nr = m_cus_create.max_rule_nr;
    h.max_alert_nr = m_cus_create.max_alert_nr;
    h.schedule_mode = m_cus_create.schedule_mode;
    h.batch_size = m_cus_create.batch_size;
    h.scene_mask = static_cast<int32_t>(m_cus_create.scene_mask);
    h.host_create = &m_cus_create;
    return h;
}

// Finds the member function registered for the operator's category and calls it. A null result can
// mean two things, no filler or a filler that produced nothing; has_filler tells them apart.
std::shared_ptr<void> BusinessIDS::FillAlgCreate(const OpInfo& op, const std::string& op_name,
                                                 const void* picture, bool* has_filler) {
    IdsFillerEntry entry;
    const bool found = GetFillAlgCreateFunc(op.op_category, entry);
    if (has_filler) *has_filler = found;
    if (!found) return nullptr;
    return (this->*FillerOf(entry))(picture, op_name);
}

// Returns false and adds nothing when the category has no filler. When a filler gives no record,
// the option is still added, with a null op_param, and the result is true.
bool BusinessIDS::AppendCreateOption(const OpInfo& op, const std::string& op_name,
                                     const void* picture, int32_t camera_id, int32_t cmd,
                                     std::vector<BusinessOpOption>& options) {
    bool has_filler = false;
    std::shared_ptr<void> record = FillAlgCreate(op, op_name, picture, &has_filler);
    if (!has_filler) return false;
    if (!record)
        IDS_LOG(ERROR) << "Failed to fill create param, opName:" << op_name
                       << "camera_id:" << camera_id;
    BusinessOpOption o;
    o.type = 1;
    o.active.op_name = op_name;
    o.active.op_param = std::move(record);
    o.active.camera_id = camera_id;
    o.active.cmd = cmd;
    options.push_back(std::move(o));
    return true;
}

zvpipe::Status BusinessIDS::PreCreateHndl(std::vector<BusinessOpOption>& options) {
    options.clear();
    for (const std::string& name : m_op_list) {
        auto it = m_op_info.find(name);
        const OpInfo op = it == m_op_info.end() ? OpInfo{} : it->second;
        // Only operators that serve several cameras are prepared here. They belong to no single
        // one, hence the null picture and camera -1 below.
        if (!op.support_multicam) continue;
        if (AppendCreateOption(op, name, nullptr, -1, 1, options))
            IDS_LOG(DEBUG) << "Prepare create param ok, opName:" << name;
    }
    return zvpipe::OkStatus;
}

// The order of the steps matters. The custom record and the configuration come first, because the
// prompt file, log levels and platform start are read from m_cfg. The memory handle has to exist
// before PreCreateHndl runs the fillers, since Calloc gives null without it. Failures in the
// prompt and platform steps are only logged; a failure in another step ends the creation with
// kInternal.
zvpipe::Status BusinessIDS::CreateV2(const BusinessOpCreate* create,
                                     std::vector<BusinessOpOption>& options, bool& supported) {
    supported = true;
    IDS_LOG(INFO) << "BUSINESS IDS SVN version:" << KV_IDS_BUSINESS_REVISION
                  << ", build date:" << __DATE__ << ", build time:" << __TIME__;
    options.clear();
    if (!create) return Internal("no create parameter");
    if (!GetCusCreate(create).ok()) {
        IDS_LOG(ERROR) << "Failed to get custom create param from adapter!!!";
        return Internal("Failed to get custom create param from adapter!!!");
    }
    const zvpipe::Status init = Initialize(create);
    if (!init.ok()) {
        IDS_LOG(ERROR) << init.ToString();
        IDS_LOG(ERROR) << "Failed to initialize!!!";
        return Internal("Failed to initialize!!!");
    }
    if (!m_cfg.attrJsonPath.empty()) {
        const std::string path = m_business_op_info.business_op_conf_dir + "/" + m_cfg.attrJsonPath;
        IDS_LOG(WARN) << "attrJsonPath: " << path;
        if (std::ifstream(path).good()) {
            if (m_prompt_manager.init(path) == 0) {
                IDS_LOG(INFO) << "Success to init prompt manager";
                m_prompt_ready = true;
            } else {
                IDS_LOG(WARN) << "Failed to init prompt manager!";
            }
        }
    }
    ApplyIdsLogLevelEnv(m_cfg);
    IDS_LOG(INFO) << "Set loglevel to:" << m_cfg.loglevel;
    zvpipe::SetDefaultLogLevel(m_cfg.loglevel);
    if (m_cfg.algloglevel >= 0 && m_cfg.algloglevel <= 6) {
        IDS_LOG(INFO) << "Set algloglevel to:" << m_cfg.algloglevel;
        alg_log_set_level("AlgBaseFunc", m_cfg.algloglevel);
    }
    if (m_cfg.platform_init_cfg_file.empty()) {
        IDS_LOG(INFO) << "Not call ZVIVS_SDK_PlatformInit.";
    } else {
        IDS_LOG(INFO) << "Try to call ZVIVS_SDK_PlatformInit routine";
        int32_t r = 0;
        // The setting has three forms: empty skips the platform start, the text NULL starts it
        // without a file, and anything else is a file name looked up in the integration_io model
        // directory.
        if (m_cfg.platform_init_cfg_file != "NULL") {
            std::string dir;
            m_pipe_info->GetModelDir("integration_io", &dir);
            const std::string path = dir + "/" + m_cfg.platform_init_cfg_file;
            IDS_LOG(WARN) << "Platform init cfg path:" << path;
            r = ZVIVS_SDK_PlatformInit(path.c_str());
        } else {
            r = ZVIVS_SDK_PlatformInit(nullptr);
        }
        if (r != 0)
            IDS_LOG(ERROR) << "Failed to Call ZVIVS_SDK_PlatformInit!";
        else
            IDS_LOG(INFO) << "Call ZVIVS_SDK_PlatformInit OK.";
    }
    if (!RegFillAlgCreateFunc().ok()) {
        IDS_LOG(ERROR) << "Failed to register fillAlgCreateParamFunc!!!";
        return Internal("Failed to register fillAlgCreateParamFunc!!!");
    }
    if (!CreateMemHandle().ok()) {
        IDS_LOG(ERROR) << "Failed to create men handle!!!";
        return Internal("Failed to create men handle!!!");
    }
    if (!PreCreateHndl(options).ok()) {
        IDS_LOG(ERROR) << "Failed to create channel unrelate alg!!!";
        return Internal("Failed to create channel unrelate alg!!!");
    }
    IDS_LOG(INFO) << "Create BusinessIDS Ok!";
    return zvpipe::OkStatus;
}

// Copies the callbacks and the user pointer, so the record itself can go after the call, though
// not what user points to. A null record is refused and leaves the earlier callbacks in place.
zvpipe::Status BusinessIDS::SetReleaseFrameCallBack(const zvai_release_cb_t* record) {
    if (!record) return zvpipe::Status(zvpipe::kInvalidArgument, "no release callbacks");
    m_release_frame = record->release_frame;
    m_release_user = record->user;
    m_release_input = record->release_input;
    return zvpipe::OkStatus;
}

void BusinessIDS::FillCtrlOpOption(BusinessOpOption& option, int32_t cmd,
                                   const std::string& op_name, std::shared_ptr<void> payload) {
    IDS_LOG(INFO) << "Fill ctrl option, opName:" << op_name << ", cmd:" << cmd;
    BusinessOpCtrl c;
    c.op_name = op_name;
    c.cmd = cmd;
    c.op_param = std::move(payload);
    option.ctrl = std::move(c);
    option.type = 2;
}

// Copies the entry under the lock. The copied shared pointers keep their records alive even if
// another thread replaces or clears the entry right after, but they must be released before this
// object, whose memory handle the deleters use.
CameraCacheConf BusinessIDS::CameraCacheSnapshot(int32_t camera_id, bool* found) const {
    std::lock_guard<std::mutex> lock(m_camera_cache_mutex);
    auto it = camera_cache.find(camera_id);
    if (found) *found = it != camera_cache.end();
    return it == camera_cache.end() ? CameraCacheConf{} : it->second;
}

// The change function runs with the mutex held, and the mutex is not recursive, so it must not
// call CameraCacheSnapshot or UpdateCameraCache. A camera seen for the first time gets a new entry
// to fill.
void BusinessIDS::UpdateCameraCache(int32_t camera_id,
                                    const std::function<void(CameraCacheConf&)>& change) {
    std::lock_guard<std::mutex> lock(m_camera_cache_mutex);
    change(camera_cache[camera_id]);
}

// Gives 1 after PostCreateV2, 0 after PostDestroy and -1 for a name that has been through neither.
int32_t BusinessIDS::OpExistState(const std::string& op_name) const {
    auto it = m_op_exist.find(op_name);
    return it == m_op_exist.end() ? -1 : it->second;
}

// Settings the host sent before this operator existed are replayed from the cache as control
// options, appended to options. A camera without a cache entry gets none, and neither does a
// category whose record was never saved. The cached blocks are shared with the options, not
// copied.
zvpipe::Status BusinessIDS::PostCreateV2(const BusinessOpActive& active,
                                         std::vector<BusinessOpOption>& options, bool& supported) {
    supported = true;
    IDS_LOG(INFO) << "Update the op_name:" << active.op_name << "to [EXIST]";
    m_op_exist[active.op_name] = 1;
    auto it = m_op_info.find(active.op_name);
    const OpInfo op = it == m_op_info.end() ? OpInfo{} : it->second;
    bool found = false;
    const CameraCacheConf cache = CameraCacheSnapshot(active.camera_id, &found);
    if (!found) return zvpipe::OkStatus;
    auto add = [&](int32_t cmd, const std::shared_ptr<void>& record) {
        BusinessOpOption o;
        FillCtrlOpOption(o, cmd, active.op_name, record);
        options.push_back(std::move(o));
    };
    const std::string& cat = op.op_category;
    if (cat == "ot" && cache.sensitivity) {
        IDS_LOG(INFO) << "Using the saved alg sensity param to config the ot";
        if (!IdsCtrl(*this).FillOtSensityCfg(cache.sensitivity.get(), active.op_name, options).ok())
            IDS_LOG(ERROR) << "Failed to config the ot alg sensity setting!";
    } else if (cat == "tba" && cache.heat_map) {
        IDS_LOG(INFO) << "Using the saved heatmap param to config the tba";
        add(6012, cache.heat_map);
    } else if (cat == "md" && cache.roi) {
        IDS_LOG(INFO) << "Use the saved region of interest to config the md";
        add(9, cache.roi);
    } else if (cat == "oc" && !op.support_multicam && cache.roi) {
        IDS_LOG(INFO) << "Use the saved region of interest to config the oc";
        add(9, cache.roi);
    } else if (cat == "func_ocr") {
        if (cache.roi) {
            IDS_LOG(INFO) << "Use the saved region of interest to config the func_ocr";
            add(9, cache.roi);
        }
        if (cache.cali_line) {
            IDS_LOG(INFO) << "Use the saved cali_line to config the func_ocr";
            add(4005, cache.cali_line);
        }
    }
    return zvpipe::OkStatus;
}

// Drops the records that belonged to the operator, so that one created later doesn't start with
// its predecessor's settings. The branches mirror those of PostCreateV2: a record replayed there
// has to be reset here too.
zvpipe::Status BusinessIDS::PostDestroy(const BusinessOpActive& active,
                                        std::vector<BusinessOpOption>&) {
    IDS_LOG(INFO) << "Update the opname:" << active.op_name << "to [NOT_EXIST]";
    m_op_exist[active.op_name] = 0;
    auto it = m_op_info.find(active.op_name);
    const std::string cat = it == m_op_info.end() ? std::string() : it->second.op_category;
    // Held to the end, because conf refers into the map.
    std::lock_guard<std::mutex> lock(m_camera_cache_mutex);
    auto c = camera_cache.find(active.camera_id);
    if (c == camera_cache.end()) return zvpipe::OkStatus;
    CameraCacheConf& conf = c->second;
    auto log = [&](const char* what) {
        IDS_LOG(INFO) << "Clear the camera" << active.camera_id << what;
    };
    if (cat == "ot") {
        log("'s ot cache conf info");
        conf.sensitivity.reset();
    } else if (cat == "adapter_pelk") {
        log("'s adapter_pelk cache conf info");
        conf.sensitivity.reset();
        conf.region_filters.clear();
        conf.rect_filter.reset();
    } else if (cat == "tba") {
        log("'s tba cache conf info");
        conf.heat_map.reset();
    } else if (cat == "md") {
        log("'s md cache conf info");
        conf.roi.reset();
    } else if (cat == "oc") {
        log("'s oc cache conf info");
        conf.roi.reset();
    } else if (cat == "func_ocr") {
        log("'s func_ocr cache conf info");
        conf.roi.reset();
        conf.cali_line.reset();
    }
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::PostDistributeCtrl(const std::vector<BusinessOpCtrl>&, int32_t, void*) {
    return zvpipe::OkStatus;
}

// Returns success for each code, even an unknown one, so the caller can tell only from the filled
// record whether a query was answered.
zvpipe::Status BusinessIDS::BusinessCtrl(int32_t type, void* record) {
    // The query record: u32 (code 4), u32, u32 and the version word (code 1), the dependency
    // table and its count (code 1).
    struct Query {
        // Laid over the caller's memory, so the order and widths are fixed. On a 64-bit build the
        // table pointer is at byte 16 and the count at byte 24.
        uint32_t pipeline_version;
        uint32_t word4;
        uint32_t own_id;
        uint32_t version;
        const DependEntry* entries;
        uint32_t count;
    };
    auto* q = static_cast<Query*>(record);
    switch (type) {
        case 1:
            if (!q) break;
            q->own_id = 8;
            q->version = kIdsBusinessVersion;
            q->entries = kIdsDepends;
            q->count = static_cast<uint32_t>(sizeof kIdsDepends / sizeof kIdsDepends[0]);
            break;
        case 4:
            if (q) q->pipeline_version = kIdsPipelineVersion;
            break;
        case 3:
        case 5:
            IDS_LOG(WARN) << "Not support this zvai cmd:" << type;
            break;
        default:
            IDS_LOG(ERROR) << "Invalid cmd:" << type;
            break;
    }
    return zvpipe::OkStatus;
}

// Stops the platform on the same condition under which CreateV2 started it, a non-empty file name;
// the two checks have to stay alike. The memory handle and the cache are left to the destructor.
zvpipe::Status BusinessIDS::Destroy() {
    IDS_LOG(WARN) << "Destroy op, opName : business ids.";
    if (!m_cfg.platform_init_cfg_file.empty()) {
        if (ZVIVS_SDK_PlatformDeinit() == 0)
            IDS_LOG(INFO) << "Call ZVIVS_SDK_PlatformDeinit OK.";
        else
            IDS_LOG(ERROR) << "Failed to Call ZVIVS_SDK_PlatformDeinit!";
    }
    return zvpipe::OkStatus;
}

}  // namespace zvai
