// Algorithm information commands: 0x2000 builds the engine instance with its pools, queues and
// callbacks; the other codes are forwarded to the instance, three of them translated.
#include <cstdlib>
#include <fstream>

#include "platform/path/CameraPath.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/api/zvivs_ids_api.h"
#include "plugins/ids/business/IdsPipeInfo.h"
#include "plugins/ids/host/PipeInfo.h"

namespace ids_api {

namespace {

// One command handed on unchanged: the code, the line logged before the call, and the text logged
// with the status appended when the call fails. A null failure text is allowed only for a code
// whose failure line RunCommand writes itself, because streaming a null char pointer is undefined.
struct Forward {
    int32_t code;
    const char* start;
    const char* failure;
};
// RunCommand scans this table from the top and stops at the first matching code. A new command
// whose record needs no translation only needs a row here. Codes that RunCommand handles before
// the scan, such as 0x2003 or 0x200f, do not belong in it, since a row for them would not be
// reached.
const Forward kForwards[] = {
    {0x2001, "Start to set the size filter param", "Set Size filter parameters failed, status:"},
    {0x2002, "Start to set the region filter param",
     "Set Region filter parameters failed, status:"},
    {0x2004, "Start to set the scene param", "UpdateAlgSence failed, status:"},
    {0x200a, "config the heatmap setting", "Failed to config heatmap setting, status:"},
    {0x200c, "update the image type", nullptr},  // its failure line names camera and type
    {0x200d, "config the alg sensity", "Failed to config the alg sensity, status:"},
    {0x200e, "set active db", "Failed to set active db, status:"},
    {0x2012, "set qbic_alg_handle", "Failed to set qbic_alg_handle, status:"},
    {0x2018, "set base map info", "Failed to set base map info, status:"},
    {0x2019, "set camera info", "Failed to set camera info, status:"},
    {0x201c, "set region of interest", "Failed to set region of interest, status:"},
    {0x201d, "config the alg trackId info", "Failed to config the alg trackId info, status:"},
    {0x201f, "set the image info", "Failed to set the image info, status:"},
    {0x2027, "set the country code", "Failed to set country code, status:"},
    {0x202d, "set compare line", "Failed to set compare line, status:"},
    {0x203d, "set obj compare cfg info", "Failed to set fmoc obj compare cfg info, status:"},
    {0x2069, "set dialrec cali param", "Failed to set dialrec cali param, status:"},
    {0x206c, "set feature_extract_alg_handle", "Failed to set feature_extract_alg_handle, status:"},
    {0x207b, "set vqa func param", "Failed to set vqa func param, status:"},
    {0x207d, "set vqa func enable", "Failed to set vqa func enable, status:"},
    {0x207e, "set calibrate param", "Failed to set calibrate param, status:"},
    {0x208b, "set vlm config", "Failed to set vlm config, status:"},
    {0x2094, "set region cfg", "Failed to set region cfg, status:"},
    {0x209b, "set medical teaching", "Failed to set medical teaching, status:"},
    {0x40c9, "set animal breeding param", "Failed to set animal breeding param, status:"},
};

// Reads a T at a byte offset of an untyped record. The copy avoids the alignment and aliasing
// trouble of a pointer cast, so T must be trivially copyable. There is no length check: the caller
// must know that the record reaches off + sizeof(T).
template <typename T>
T Field(const void* rec, size_t off) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(rec) + off, sizeof v);
    return v;
}

// Control record for one camera. The camera id lands at byte 12 (8 + 4) and everything else stays
// zero. The size is 8 + 4 + 4 + 48 = 64, so a new field has to be taken out of rest.
struct CameraCtrl {
    uint64_t word0 = 0;
    uint32_t word8 = 0;
    int32_t camera_id = 0;
    uint8_t rest[48] = {};
};
static_assert(sizeof(CameraCtrl) == 64, "camera control record");

// Splits the text at semicolons into commands and each command at blanks into words, then calls
// Debug once per command in argc/argv style. For "a 1;;b" it makes two calls, {"a", "1"} and
// {"b"}. A failing command is logged and the next one still runs.
void ZVIVS_IDS_Debug_UpdatePreDebugCmd(zvai_interface_tag* ai, const std::string& pre) {
    // The literal text NULL counts as no command, just like an empty setting.
    if (pre.empty() || pre == "NULL" || !ai->Debug) return;
    // Only the first 1023 characters are used, so a longer setting may lose the end of its last
    // command.
    std::string text = pre.substr(0, 1023);
    std::vector<std::string> cmds;
    size_t start = 0;
    // The bound includes text.size() on purpose: after a trailing semicolon start equals the size,
    // substr gives an empty piece that is dropped, and the loop ends. A start beyond the size
    // would make substr throw.
    while (start <= text.size()) {
        size_t semi = text.find(';', start);
        std::string one =
            text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        if (!one.empty()) cmds.push_back(one);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    if (cmds.empty()) return;
    IDS_API_LOG(WARN) << "Get pre debug cmd:" << cmds[0];
    for (const std::string& c : cmds) {
        std::vector<std::string> words;
        size_t s = 0;
        // Words after the eighth are dropped. Repeated blanks give empty pieces, which are skipped
        // and do not count towards the eight.
        while (s < c.size() && words.size() < 8) {
            size_t sp = c.find(' ', s);
            std::string w = c.substr(s, sp == std::string::npos ? std::string::npos : sp - s);
            if (!w.empty()) words.push_back(w);
            if (sp == std::string::npos) break;
            s = sp + 1;
        }
        // A command made only of blanks has no words and is not passed on.
        if (words.empty()) continue;
        std::vector<char*> argv;
        // The pointers lead into the strings of words, so words must be complete before this loop
        // and must not change until Debug has returned.
        for (std::string& w : words) argv.push_back(&w[0]);
        if (ai->Debug(ai, static_cast<int32_t>(argv.size()), argv.data()) != 0)
            IDS_API_LOG(ERROR) << "Failed to set pre debug cmd!";
    }
}

// Loads the business operator's configuration into obj->idsConf. Each failure just returns and
// leaves idsConf as it was, so InitAlgorithm can call this last without risking its own result.
void ZVIVS_IDS_GetIdsConf(IdsObj* obj, const std::string& file, const std::string& name) {
    zvai::PipeInfo info;
    zvai::BusinessOpInfo bi;
    if (info.Initialize(kv::cameraPath(file), name) != 0 || info.GetBusinessOpInfo(&bi) != 0)
        return;
    if (bi.business_op_conf_dir.empty()) return;
    std::string conf =
        BusinessConfPath(DirPrefix(file), bi.business_op_conf_dir, bi.business_op_conf_file);
    IDS_API_LOG(INFO) << "try to open busiOpConfPath:" << conf;
    std::ifstream in(kv::cameraPath(conf));
    if (!in) return;
    // With exceptions switched off, bad JSON comes back as a discarded value, which the next line
    // tests.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded()) return;
    IDS_API_LOG(INFO) << doc.dump(2);
    // Read into a local first, so that values of the wrong kind cannot leave idsConf half
    // overwritten.
    zvai::IdsBusinessCfg cfg;
    if (zvai::ReadIdsBusinessCfg(doc, cfg) == 0) obj->idsConf = cfg;
}

// The algorithm base library hands its writer the argument list by address; the host's writer
// takes it by value.
int WriteThroughHost(void* user, int level, const char* format, va_list* args) {
    // The user pointer is the address of the object's logWriteCb, as registered at the end of
    // InitAlgorithm, so that object must live as long as the base library logs through it.
    const auto* host = static_cast<const zvpipe::LogWriter*>(user);
    if (!host || !host->write || !args) return 0;
    va_list copy;
    // Reading a va_list that was passed by value leaves the original in an indeterminate state.
    // The host therefore gets a copy, the library's own list stays usable, and the copy needs its
    // own va_end.
    va_copy(copy, *args);
    const int rc = host->write(host->user, level, format, copy);
    va_end(copy);
    return rc;
}

// Works in a fixed order: copy the module settings, parse the graph, choose model directory and
// object limit, create the instance, add queues and callbacks, and only then mark the pipeline as
// created. From the record it reads the object list at byte 24, its count at 32 and the model path
// at 40.
int32_t InitAlgorithm(ivs_handle_t* h, IdsObj* obj, const zvivs_vds_algorithm_t* rec) {
    // Held for the whole set-up, so two threads cannot build the same object at once.
    // Module().lock is taken several times below while this one is held; code that takes both must
    // keep that order or risk a deadlock.
    std::lock_guard<std::mutex> lock(obj->mutex);
    // A repeated init is answered with success and its record is ignored, even when it differs
    // from the first one.
    if (obj->pipelineCreated == 1) {
        IDS_API_LOG(WARN)
            << "pipeline has already created, no effective updatation of Algorithm info.";
        return 0;
    }
    std::string file, expandDir;
    nlohmann::json expand;
    int32_t platRoot = 0;
    std::string pre;
    {
        // The settings are copied in a short scope so that parsing and engine creation run without
        // the module lock. It must be free again by then, because it is locked anew further down.
        std::lock_guard<std::mutex> mlock(Module().lock);
        file = Module().cfgFilePath;
        expandDir = Module().expandDir;
        expand = Module().expandJson;
        platRoot = Module().set_plat_conf_root;
        pre = Module().pre_debug_cmd;
    }
    if (file.empty()) {
        // The environment variable is only a fallback for when no path has been configured.
        const char* env = std::getenv("graph_proto");
        if (env) file = env;
    }
    if (file.empty()) {
        IDS_API_LOG(ERROR) << "No setting pipeline cfg and env graph_proto!!!";
        return ZVIVS_VDS_EPARAM;
    }
    IDS_API_LOG(INFO) << "protoFilePath:" << file;
    zvai::IdsPipelineInfo ids_info;
    // Starts as failed, so an exception in ParsePipeline ends in the same error branch as a bad
    // return value.
    int32_t parsed = -1;
    try {
        parsed = zvai::ParsePipeline(kv::cameraPath(file), ids_info);
    } catch (const std::exception& e) {
        IDS_API_LOG(ERROR) << "graph file: " << e.what();
    }
    if (parsed != 0) {
        IDS_API_LOG(ERROR) << "ParsePipeline failed";
        return ZVIVS_VDS_EPARAM;
    }
    std::string name = IntegrationResultName(obj->caps.scene_mask);
    IDS_API_LOG(WARN) << "Get scene_mask:" << obj->caps.scene_mask << ", pipeline_file:" << file
                      << ", pipeline_name:" << name;
    // An expansion document is optional, but if one was set it must pass validation before an
    // engine exists, so a refusal here leaves nothing to undo.
    if (!expand.is_null() && !expand.empty()) {
        int32_t s = ZVIVS_IDS_Validate_ExpandJson(expand);
        if (s != 0) {
            Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
                 "Json format is illegal, failed to parse it, status:%d", s);
            return s;
        }
    }
    std::string model_dir;
    bool has_model = false;
    // Order of preference: the expansion directory, then the model path from the record, then the
    // directory derived from the graph file. If none of them applies, has_model stays false and
    // the engine gets a null model_dir.
    if (!expandDir.empty()) {
        model_dir = expandDir;
        has_model = true;
        IDS_API_LOG(INFO) << "using expand file dir to fill create.model_dir:" << model_dir;
    } else {
        if (DirAboveFileDir(file, model_dir)) {
            has_model = true;
            IDS_API_LOG(WARN) << "Using pipeline model file dir to fill create.model_dir:"
                              << model_dir;
        }
        const char* pmodel = Field<const char*>(rec, 40);
        if (pmodel) {
            model_dir = pmodel;
            has_model = true;
            IDS_API_LOG(WARN) << "Using pmodel file dir to fill create.model_dir:" << model_dir;
        }
    }
    zvivs_caps_t caps_copy = obj->caps;
    // Set before create() so that the root is already in place when the instance is built.
    if (has_model && platRoot) {
        IDS_API_LOG(WARN) << "Set plat conf root:" << model_dir;
        ZVIVS_SDK_PlatformSetCfgRoot(model_dir.c_str());
    }
    void* list = Field<void*>(rec, 24);
    int32_t count = Field<int32_t>(rec, 32);
    int32_t maxObj = 0;
    {
        // The stored limit applies unless the record's list supplies another one.
        std::lock_guard<std::mutex> mlock(Module().lock);
        maxObj = Module().maxObj;
    }
    if (list && count != 0) {
        // Counts from 1 to 207 are accepted. Outside that range the list is logged and ignored,
        // the stored limit stays, and the set-up goes on.
        if (count > 207 || count < 0) {
            IDS_API_LOG(ERROR) << "max_obj_num nums:" << count << " is over " << 208;
        } else {
            // Entries are 64 bytes apart, and the first one whose word at byte 4 is zero supplies
            // the limit from its byte 8. For i = 2 the entry starts at byte 128, so the word is
            // read at 132 and the limit at 136. Without such an entry maxObj keeps its value.
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* e = static_cast<const uint8_t*>(list) + 64 * i;
                if (Field<uint32_t>(e, 4) == 0) {
                    maxObj = Field<int32_t>(e, 8);
                    break;
                }
            }
            // The limit is kept for the module, not for this object, so a later init without a
            // list starts from it.
            std::lock_guard<std::mutex> mlock(Module().lock);
            Module().maxObj = maxObj;
        }
    }
    // create holds raw pointers into file_path, model_path and name, so these strings must stay
    // alive and unchanged until create() has returned.
    std::string file_path = kv::cameraPath(file);
    std::string model_path = has_model ? kv::cameraPath(model_dir) : std::string();
    // Puts back a closing slash that the path conversion may have removed, so the engine sees the
    // same form as the configured directory.
    if (has_model && !model_dir.empty() && model_dir.back() == '/' && model_path.back() != '/')
        model_path += '/';
    // The business operator reads the capability record with the object limit right after it.
    struct {
        zvivs_caps_t caps;
        int32_t max_obj;
        uint8_t reserved[60];
    } custom{caps_copy, maxObj, {}};
    void* ext[16] = {};
    // The record travels in slot 1 of the pointer array; the other fifteen slots stay null.
    ext[1] = &custom;
    zvai_create_t create{};
    create.pipeline_file = file_path.c_str();
    create.pipeline_name = name.c_str();
    create.image_mode = 1;
    create.schedule_mode = obj->caps.schedule_mode;
    create.business_cfg = ext;
    create.model_dir = has_model ? model_path.c_str() : nullptr;
    create.max_camera_count = obj->caps.batch_size;
    IDS_API_LOG(WARN) << "\n[vds init alg info]: pipeline_file " << file << ", pipeline_name "
                      << name << ", model_dir " << (has_model ? model_dir : std::string("nullptr"))
                      << ", image_mode 1, max_camera_count " << create.max_camera_count
                      << ", schedule_mode " << create.schedule_mode
                      << ", async_depth 0, parallel_create 0, nums(obj_type) " << count
                      << ", max_obj_num " << maxObj;
    // An instance left by an earlier failed set-up still runs its threads: it goes first, with
    // the pools it was given.
    if (zvai_interface_tag* old = InstanceOf(h)) {
        // The order matters: destroy first, as the threads may still be using the pools, then
        // forget the instance, then release the pools.
        Zvai().destroy(old);
        EraseInstance(h);
        ReleasePools(obj);
    }
    zvai_interface_tag* ai = nullptr;
    int32_t status = Zvai().create(&ai, &create);
    if (status != 0 || !ai) {
        Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
             "Failed to create zvai handle, stauts:%d", status);
        // Success without an instance is turned into -2, so the caller does not see 0 for a set-up
        // that produced nothing.
        return status != 0 ? status : -2;
    }
    // Stored before the remaining steps because the queue functions get only the handle. From here
    // on an error return leaves the instance attached with pipelineCreated unset, and the next
    // 0x2000 command removes it before building a new one.
    SetInstance(h, ai);
    ZVIVS_IDS_Debug_UpdatePreDebugCmd(ai, pre);
    if ((status = ZVIVS_IDS_CreateFrameInQue(h)) != 0) {
        Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__, "failed to CreateFrameInQue, status:%d",
             status);
        return status;
    }
    if ((status = ZVIVS_IDS_CreateMultiDataQue(h)) != 0) {
        Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
             "failed to ZVIVS_IDS_CreateMultiDataQue, status:%d", status);
        return status;
    }
    zvai_release_cb_t rel{};
    rel.release_frame = ZVIVS_IDS_ReleaseImage;
    // The object itself is the context of both release callbacks and of the result callback, so it
    // has to outlive the instance.
    rel.user = obj;
    rel.release_input = ZVIVS_IDS_ReleaseInput;
    // This registration is mandatory: a missing entry point counts as failure -2. The exception
    // and log callbacks further down are optional and are skipped when either side lacks them.
    status = ai->RegReleaseFrameCallBack ? ai->RegReleaseFrameCallBack(ai, &rel) : -2;
    if (status != 0) {
        Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
             "Failed to call RegReleaseFrameCallBack, status:%d", status);
        return status;
    }
    IDS_API_LOG(INFO) << "register releaseFrameCallBack success.";
    zvai_result_cb_t res{};
    res.size = 64;
    res.callback = ZVIVS_IDS_ProcessDone;
    res.user = obj;
    status = ai->RegResultCallBack ? ai->RegResultCallBack(ai, &res) : -2;
    if (status != 0) {
        Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
             "Failed to Register ResultCallBack, status:%d", status);
        return status;
    }
    IDS_API_LOG(INFO) << "register resultCallBack success.";
    if (obj->pExceptCb && ai->RegisterExceptionCb) {
        status = ai->RegisterExceptionCb(ai, &obj->pExceptCb);
        if (status != 0) {
            Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
                 "failed to register ExceptionCallBack, status:%d", status);
            return status;
        }
        IDS_API_LOG(INFO) << "register ExceptionCallBack success.";
    }
    if (obj->logWriteCb.user && ai->RegisterLogWriteCb) {
        status = ai->RegisterLogWriteCb(ai, &obj->logWriteCb);
        if (status != 0) {
            Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
                 "failed to register LogWriterCallBack, status:%d", status);
            return status;
        }
        IDS_API_LOG(INFO) << "register LogWriterCallBack success.";
        const alg_log_writer_t base{&WriteThroughHost, &obj->logWriteCb};
        {
            // The library's output and the note of which object it belongs to change under one
            // lock, so the two stay in step. With only one such note, the object set up last
            // replaces the earlier one.
            std::lock_guard<std::mutex> lock(Module().lock);
            alg_log_set_output(&base);
            Module().algBaseLogObj = obj;
        }
        IDS_API_LOG(INFO) << "register algBaseLog success.";
    }
    // Set only after every required step has worked; until then a failed init can simply be
    // repeated.
    obj->pipelineCreated = 1;
    ZVIVS_IDS_GetIdsConf(obj, file, name);
    IDS_API_LOG(INFO) << "Init alg static param success.";
    return 0;
}

// Chooses the handling by code: set-up, commands that need a translated argument, then the table.
// Engine statuses are returned unchanged. ai may be null only for 0x2000, which the caller
// ensures.
int32_t RunCommand(ivs_handle_t* h, IdsObj* obj, zvai_interface_tag* ai, zvivs_vds_algorithm_t* rec,
                   int32_t code) {
    if (code == 0x2000) {
        int32_t s = InitAlgorithm(h, obj, rec);
        if (s != 0)
            Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__,
                 "Initial Alg static parameter failed, status:%d", s);
        return s;
    }
    if (code == 0x2003) {
        IDS_API_LOG(INFO) << "set the calibrate param(old strategy)";
        // The engine gets the pointer stored at byte 8 of the record, not the record itself, so it
        // is checked for null first.
        void* line = Field<void*>(rec, 8);
        if (!line) {
            IDS_API_LOG(ERROR) << "CaliLine algorithm info is empty!!!";
            return ZVIVS_VDS_EPARAM;
        }
        int32_t s = Zvai().control(ai, 0x2003, line);
        if (s != 0)
            IDS_API_LOG(ERROR) << "Failed to set the calibrate param(old strategy), status:" << s;
        return s;
    }
    if (code == 0x2005) {
        IDS_API_LOG(INFO) << "test the calibrate param(old strategy)";
        // Read as unsigned, so one comparison also refuses negative values: -1 reads as
        // 4294967295.
        uint32_t type = Field<uint32_t>(rec, 16);
        if (type > 1) {
            IDS_API_LOG(ERROR) << "pCaliLineTest.test_type is illegal, value must be 0 or 1!!!";
            return ZVIVS_VDS_EPARAM;
        }
        // The engine's test record is laid out by hand: its size at 0, the type at 4, the line
        // pointer at 8, the result at 16 and an input word at 20. The caller's record has these
        // last two the other way round, result at 20 and input at 24, so the offsets must not be
        // merged.
        uint8_t test[128] = {};
        uint32_t size = 128;
        std::memcpy(test, &size, 4);
        std::memcpy(test + 4, &type, 4);
        void* line = Field<void*>(rec, 8);
        std::memcpy(test + 8, &line, 8);
        std::memcpy(test + 20, reinterpret_cast<uint8_t*>(rec) + 24, 4);
        int32_t s = Zvai().control(ai, 0x2005, test);
        if (s != 0) {
            IDS_API_LOG(ERROR) << "Failed to test the calibrate param(old strategy), status:" << s;
            return s;
        }
        // The result is copied back only on success; after a failure the caller's record is
        // unchanged.
        std::memcpy(reinterpret_cast<uint8_t*>(rec) + 20, test + 16, 4);
        return 0;
    }
    if (code == 0x2006) {
        int32_t camera = Field<int32_t>(rec, 12);
        int32_t disable = Field<int32_t>(rec, 16);
        IDS_API_LOG(WARN) << "Enable camera, disable:" << disable << ", camera_id:" << camera;
        // Only the value 1 does any work. Other values succeed without reaching the engine.
        if (disable != 1) return 0;
        CameraCtrl ctrl;
        ctrl.camera_id = camera;
        int32_t s = Zvai().control(ai, 0x8014, &ctrl);
        {
            // The mutex guards the camera set and is taken only after the engine call. The camera
            // is removed whatever the engine answered, while the returned status still reports a
            // failure.
            std::lock_guard<std::mutex> lock(obj->mutex);
            obj->extractFrameCameras.erase(camera);
        }
        IDS_API_LOG(WARN) << "Clear the cameraIds's data for camera " << camera;
        return s;
    }
    if (code == 0x200f) {
        // The camera id is at byte 8 in this record, not at 12 as for 0x2006. A flush leaves
        // extractFrameCameras alone.
        int32_t camera = Field<int32_t>(rec, 8);
        IDS_API_LOG(WARN) << "Flush camera, camera_id:" << camera;
        CameraCtrl ctrl;
        ctrl.camera_id = camera;
        int32_t s = Zvai().control(ai, zvai::ZVAI_CTRL_SET_FLUSH, &ctrl);
        if (s != 0) IDS_API_LOG(ERROR) << "Failed to flush data, status:" << s;
        return s;
    }
    for (const Forward& f : kForwards) {
        if (f.code != code) continue;
        IDS_API_LOG(INFO) << f.start;
        int32_t s = Zvai().control(ai, code, rec);
        if (s != 0) {
            // This row has no failure text, so it must stay out of the general branch below. The
            // camera is read from byte 8 and the type from byte 12.
            if (code == 0x200c)
                IDS_API_LOG(ERROR)
                    << "Failed to update the camera:" << Field<int32_t>(rec, 8)
                    << " to imagetype:" << Field<int32_t>(rec, 12) << ", status:" << s;
            else
                IDS_API_LOG(ERROR) << f.failure << s;
        }
        return s;
    }
    // An unlisted code reaches no engine call and returns 0, so this log line is its only trace.
    Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__, "Invalid alg type: %d(0x%x), please check!",
         code, code);
    return 0;
}

}  // namespace

// Entry point for algorithm commands: checks the pointers, finds the object and the instance
// behind the interface, runs the command and logs how long it took.
int32_t ZVIVS_IDS_UpdateAlgorithmInfo(zvivs_common_interface_t* itf, zvivs_vds_algorithm_t* rec) {
    if (!itf) {
        IDS_API_LOG(ERROR) << "pItf"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    if (!rec) {
        IDS_API_LOG(ERROR) << "pAlgorithm"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    ivs_handle_t* h = BlockOf(itf);
    IdsObj* obj = ObjOf(h);
    if (!obj) {
        IDS_API_LOG(ERROR) << "pIdsObj is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    // Taken before the command runs, so during 0x2000 it may be null or an instance about to be
    // destroyed. That branch does not use it and stores the new one on the handle.
    zvai_interface_tag* ai = InstanceOf(h);
    int64_t start = ZVIVS_SDK_Osa_GetCurUsTime();
    int32_t code = static_cast<int32_t>(rec->type);
    Logf(zvpipe::LogLevelOf::WARN, __func__, __LINE__, "UpdateAlgorithmInfo, alg type: %d(0x%x)",
         code, code);
    // Every command except 0x2000 needs an instance, so RunCommand can use ai without testing it
    // again.
    if (code != 0x2000 && !ai) {
        IDS_API_LOG(ERROR) << "You must using aiHndl after calling "
                              "ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT successful!";
        return ZVIVS_VDS_EPARAM;
    }
    int32_t status = RunCommand(h, obj, ai, rec, code);
    int64_t end = ZVIVS_SDK_Osa_GetCurUsTime();
    // Both times are cut to whole milliseconds before subtracting, so the figure can be off by
    // nearly one: 1999 to 2001 microseconds shows 1 ms, 2000 to 2999 shows 0.
    Logf(zvpipe::LogLevelOf::WARN, __func__, __LINE__,
         "UpdateAlgorithmInfo, alg type: %d(0x%x), cost time ms: %d", code, code,
         static_cast<int32_t>(end / 1000 - start / 1000));
    return status;
}

}  // namespace ids_api
