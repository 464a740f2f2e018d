// Library-level exports: version banner and runtime bring-up, the version record, the graph file
// path and its choice, the unsupported exports; the module state and the engine seam.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "plugins/ids/api/zvivs_ids_api.h"
#include "plugins/ids/business/IdsDetectResult.h"

namespace ids_api {

namespace {
constexpr uint32_t kRevision = 1489471;
constexpr int32_t kPlatformType = 74;
constexpr const char* kDefaultGraph = "../pipeline/graph.proto";
}  // namespace

IdsModule& Module() {
    static IdsModule module;
    return module;
}

ZvaiOps& Zvai() {
    // The host builds its graphs from the operators of this plug-in's solutions.
    static ZvaiOps ops = [] {
        SetSolutionOperatorMaker(&IdsSolutionOperators);
        return ZvaiOps();
    }();
    return ops;
}

zvai_interface_tag* InstanceOf(const ivs_handle_t* h) {
    IdsModule& m = Module();
    std::lock_guard<std::mutex> lock(m.lock);
    auto it = m.aiHndlMap.find(h);
    return it == m.aiHndlMap.end() ? nullptr : it->second;
}
void SetInstance(const ivs_handle_t* h, zvai_interface_tag* instance) {
    IdsModule& m = Module();
    std::lock_guard<std::mutex> lock(m.lock);
    m.aiHndlMap[h] = instance;
}
void EraseInstance(const ivs_handle_t* h) {
    IdsModule& m = Module();
    std::lock_guard<std::mutex> lock(m.lock);
    m.aiHndlMap.erase(h);
}

void Logf(int level, const char* func, int line, const char* format, ...) {
    if (zvpipe::IsLogLevelOff("IDS", level)) return;
    char buf[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    ::zvpipe::internal::LogLine("IDS", level, IDS_API_LOG_FILE, func, line).msg << buf;
}

int32_t Init() {
    IDS_API_LOG(WARN) << "IDS adapter revision " << kRevision << ", built " << __DATE__ << " "
                      << __TIME__ << ", platform " << kPlatformType;
    const char* solution = nullptr;
    if (GetSolutionVersion(&solution) == 0 && solution && *solution)
        IDS_API_LOG(WARN) << "Init VDS, solution version:" << solution;
    int32_t status = Zvai().init();
    if (status != 0) {
        Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__, "zvai init failed, status:%d", status);
        return status;
    }
    std::lock_guard<std::mutex> lock(Module().lock);
    ++Module().initCount;
    return 0;
}

int32_t UnInit() {
    IDS_API_LOG(WARN) << "UnInit VDS";
    // Handles still open on the last UnInit would keep engine threads running in code that is
    // about to be unloaded: they are destroyed here.
    std::vector<ivs_handle_t*> open;
    {
        IdsModule& m = Module();
        std::lock_guard<std::mutex> lock(m.lock);
        if (m.initCount > 0) --m.initCount;
        if (m.initCount == 0) open.assign(m.handles.begin(), m.handles.end());
    }
    for (ivs_handle_t* h : open) {
        IDS_API_LOG(WARN) << "UnInit with an open handle " << static_cast<void*>(h)
                          << ", destroying it";
        if (DestroyHandle(h) != 0) {
            // No instance: nothing runs in it, only its memory is left to free.
            FreeHandle(h);
        }
    }
    int32_t status = Zvai().deinit();
    if (status != 0)
        Logf(zvpipe::LogLevelOf::ERROR, __func__, __LINE__, "zvai deinit failed, status:%d",
             status);
    return status;
}

int32_t GetVersion(zvivs_lib_version_info_t* version) {
    if (!version) {
        IDS_API_LOG(ERROR) << "version"
                           << " is nullptr!!!";
        return ZVIVS_VDS_EPARAM;
    }
    if (version->byte_size != sizeof(zvivs_lib_version_info_t)) {
        IDS_API_LOG(ERROR) << "Invalid zvivs_lib_version_info_t::byte_size=" << version->byte_size;
        return ZVIVS_VDS_EPARAM;
    }
    std::memset(version, 0, sizeof *version);
    version->byte_size = sizeof(zvivs_lib_version_info_t);
    version->revision = kRevision;
    std::snprintf(version->version, sizeof version->version, "%s", "1.0.0");
    std::snprintf(version->build_date, sizeof version->build_date, "%s", __DATE__);
    // The build time has 64 bytes from offset 72.
    char* time_text = reinterpret_cast<char*>(version) + 72;
    std::snprintf(time_text, 64, "%s", __TIME__);
    const char* solution = nullptr;
    if (GetSolutionVersion(&solution) == 0 && solution)
        std::snprintf(version->lib_version, sizeof version->lib_version, "%s", solution);
    return 0;
}

int32_t SetCfgFile(const char* path) {
    IDS_API_LOG(WARN) << "SetCfgFile, cfg file is:" << (path ? path : "nullptr");
    IdsModule& m = Module();
    if (!path) {
        std::lock_guard<std::mutex> lock(m.lock);
        m.cfgFilePath.clear();
        return 0;
    }
    size_t len = std::strlen(path);
    if (len == 0 || len >= 1024) {
        IDS_API_LOG(ERROR) << "cfg file ptah len:" << len << " is outof range!\n";
        return ZVIVS_VDS_EPARAM;
    }
    std::lock_guard<std::mutex> lock(m.lock);
    m.cfgFilePath.assign(path, len);
    return 0;
}

int32_t ZVIVS_IDS_GetCfgFilePath(const char* caller, std::string& out) {
    std::string chosen;
    if (caller) {
        chosen = caller;
        IDS_API_LOG(WARN) << "Get cfg file path from cap:" << chosen;
    } else {
        {
            IdsModule& m = Module();
            std::lock_guard<std::mutex> lock(m.lock);
            chosen = m.cfgFilePath;
        }
        if (!chosen.empty()) {
            IDS_API_LOG(WARN) << "Get ids module cfg file path from SetCfgFile:" << chosen;
        } else {
            const char* env = std::getenv("graph_proto");
            if (env) {
                chosen = env;
            } else {
                chosen = kDefaultGraph;
                IDS_API_LOG(WARN) << "No setting pipeline cfg and env graph_proto, set to default: "
                                     "../pipeline/graph.proto";
            }
            IDS_API_LOG(WARN) << "Get ids module cfg file path from env:" << chosen;
        }
    }
    if (chosen.empty()) {
        IDS_API_LOG(ERROR) << "Get cfg file path is null!";
        return ZVIVS_VDS_EPARAM;
    }
    out = chosen;
    return 0;
}

int32_t NotSupported() {
    IDS_API_LOG(ERROR) << "This function is not supported!!!";
    return 0;
}

std::string DirPrefix(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool DirAboveFileDir(const std::string& path, std::string& out) {
    size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0) return false;
    size_t second = path.rfind('/', last - 1);
    if (second == std::string::npos) return false;
    out = path.substr(0, second + 1);
    return true;
}

std::string BusinessConfPath(const std::string& base, const std::string& dir,
                             const std::string& file) {
    std::string path = dir + "/" + file;
    if (dir.empty() || dir[0] != '/') path = base + path;
    return path;
}

}  // namespace ids_api
