// The instance console: the dispatcher and its rewrites for the pipeline and SDK consoles, the
// result counters, operator versions, the memory report and the output switchboard's command.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/path/CameraPath.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_osa_system.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/host/AlgOut.h"
#include "plugins/ids/host/Zvai.h"
#include "plugins/ids/pipeline/StreamOutput.h"
#include "plugins/ids/pipeline/TableUtil.h"

namespace zvai {

namespace {

constexpr int kConsoleLevel = 11;

// A file word of the console is written where it says, a full path included (writing there is
// the engineer's command); a relative one lies below the working directory.
std::string consoleFile(const char* word) {
    return kv::cameraPath(word);
}

// Sets the pipeline log to the console level and puts the caller's mask back on every path.
class ConsoleLevel {
public:
    explicit ConsoleLevel(int saved) : saved_(saved) { zvpipe::SetDefaultLogLevel(kConsoleLevel); }
    ~ConsoleLevel() { zvpipe::SetDefaultLogLevel(saved_); }

private:
    int saved_;
};

zvpipe::Status invalid(const std::string& text) {
    ZVAI_LOG(ERROR) << text;
    return zvpipe::Status(zvpipe::kInvalidArgument, text);
}

int32_t sdkConsole(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    return ZVIVS_SDK_DebugRt(static_cast<int32_t>(argv.size()), argv.data());
}

zvpipe::Status pipeConsole(zvpipe::ZvPipe& pipe, std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    return pipe.Debug(static_cast<int>(argv.size()), argv.data());
}

zvpipe::Status setUtilsLogLevel(int level) {
    const int32_t r = sdkConsole({"loglevel", std::to_string(level)});
    if (r != 0) return zvpipe::Status(zvpipe::kInvalidArgument, zvpipe::StrCat("ret ", r));
    return zvpipe::OkStatus;
}

zvpipe::Status PrintAllDebugUtlOption(int argc, char** argv) {
    if (argc <= 0) return invalid(zvpipe::StrCat("debug argc is", argc, " invalid"));
    const int saved = zvpipe::GetDefaultLogLevel();
    int32_t r = sdkConsole({"loglevel", "11"});
    if (r != 0) return zvpipe::Status(zvpipe::kInvalidArgument, zvpipe::StrCat("ret ", r));
    if (std::strcmp(argv[0], "all") != 0) {
        std::vector<std::string> words(argv, argv + argc);
        r = sdkConsole(words);
        setUtilsLogLevel(saved).IgnoreError();
        if (r != 0) return zvpipe::Status(zvpipe::kInvalidArgument, zvpipe::StrCat("ret ", r));
        return zvpipe::OkStatus;
    }
    r = sdkConsole({"loglevel", "11"});
    if (r != 0) return zvpipe::Status(zvpipe::kInvalidArgument, zvpipe::StrCat("ret ", r));
    for (const char* option : {"sys", "thread", "que", "mutex", "mem"}) {
        std::vector<std::string> words{option};
        std::string rest;
        for (int i = 1; i < argc; ++i) {
            words.push_back(argv[i]);
            rest += argv[i];
        }
        ZVAI_LOG(WARN) << "utils debug option:" << option << " " << rest;
        r = sdkConsole(words);
        if (r != 0) {
            setUtilsLogLevel(saved).IgnoreError();
            return zvpipe::Status(zvpipe::kInvalidArgument, zvpipe::StrCat("ret ", r));
        }
    }
    setUtilsLogLevel(saved).IgnoreError();
    return zvpipe::OkStatus;
}

const char kAlgOutUsage[] =
    "\n  alg_out:          print alg output;\n                    usage: <alg_out> [output_name "
    "...] <0/1> "
    "[full_path_log_file]\n                    \"output_name\":if \"output_name\" is all,means "
    "print all alg "
    "output;if not, means print output, \"output_name\" must in file \"graph.proto\"\n             "
    "       example: "
    "alg_out all 1 ./all.txt\n  ";
const char kAlgVersionUsage[] =
    "\n  alg_version:      print alg version;\n                    usage: <alg_version> <op_name> "
    "[full_path_log_file]\n                    example: alg_version all ./log.txt\n  ";
const char kResultUsage[] =
    "\n  result:      print ai result;\n                    usage: <result> [full_path_log_file]\n "
    "            "
    "       example: result ./log.txt\n  ";

}  // namespace

zvpipe::Status ZVAI::SetAlgOutRegFunc() {
    // Every node gets the print entry for its own output prints; a node that refuses is logged.
    static const AlgOutDebug::Callback kEntry = &AlgOutStructToString;
    for (const zvpipe::GraphConfig_Node& node : graph_config_->node) {
        ZVAI_LOG(INFO) << "ctrl.op_name:" << node.name << "cmd:" << 1;
        zvpipe::NodeCtrlParam p{node.name, 1, const_cast<AlgOutDebug::Callback*>(&kEntry)};
        const zvpipe::Status st = pipe_->Control(zvpipe::ZVPIPE_CTRL_NODE, &p);
        if (!st.ok()) ZVAI_LOG(WARN) << st.ToString();
    }
    struct {
        uint32_t size;
        uint32_t reserved0;
        bool (*reg)(const std::string&, int32_t, AlgOutStrFunc);
        uint8_t reserved[48];
    } reg_record{64, 0, &AlgOutRegFunc, {}};
    static_assert(sizeof reg_record == 64, "the printer registration record is 64 bytes");
    const zvpipe::Status st = business_op_->BusinessCtrl(3, &reg_record);
    if (!st.ok()) ZVAI_LOG(WARN) << st.ToString();
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::DebugInit() {
    alg_out_ = std::make_shared<AlgOutDebug>();
    ZVAI* self = this;
    ZVPIPE_RETURN_IF_ERROR(pipe_->DebugRegister(
        "alg_out", [self](int argc, char** argv) { return self->DebugAlgOut(argc, argv); },
        kAlgOutUsage, true));
    ZVPIPE_RETURN_IF_ERROR(RegisterDefaultAlgOutStrFunc());
    ZVPIPE_RETURN_IF_ERROR(SetAlgOutRegFunc());
    ZVPIPE_RETURN_IF_ERROR(pipe_->DebugRegister(
        "alg_version", [self](int argc, char** argv) { return self->DebugAlgVersion(argc, argv); },
        kAlgVersionUsage, true));
    return pipe_->DebugRegister(
        "result", [self](int argc, char** argv) { return self->PrintResultInfo(argc, argv); },
        kResultUsage, true);
}

zvpipe::Status ZVAI::Debug(int argc, char** argv) {
    ActiveCallGuard guard(this);
    const int saved = zvpipe::GetDefaultLogLevel();
    if (argc <= 0 || argc > 32 || !argv)
        return invalid(
            zvpipe::StrCat(" invalid argc:", argc, ",should be [0,32], please check it!"));
    if (!pipe_) return zvpipe::Status(zvpipe::kFailedPrecondition, "the instance has no pipe");
    const std::string cmd = argv[0];
    std::vector<std::string> words(argv, argv + argc);
    if (cmd == "utils") {
        if (argc == 1)
            return invalid(zvpipe::StrCat(" argc[", 1, "] must be >= 2, use <utils xxx...>"));
        return PrintAllDebugUtlOption(argc - 1, argv + 1);
    }
    if (cmd == "loglevel") {
        if (argc == 1)
            return invalid(zvpipe::StrCat(
                " argc[", 1, "] must be >= 2, use <loglevel xxx xxx> or <loglevel xxx>"));
        const std::string what = argv[1];
        if (argc == 2) {
            if (what == "alg" || what == "fw")
                return invalid(
                    " debug param error, need add number of loglevel,such as <loglevel fw 15>");
            sdkConsole({"loglevel", what});
            return pipeConsole(*pipe_, {"loglevel", what});
        }
        if (what == "fw") {
            if (std::isdigit(static_cast<unsigned char>(argv[2][0])))
                sdkConsole({"loglevel", argv[2]});
            return pipeConsole(*pipe_, {"loglevel", argv[2]});
        }
        if (what == "alg" && argc == 4) {
            // The algorithm libraries' log modules ("AlgBaseFunc", "zvnnx", "balg_od",
            // "event_plugin", ...) share one registry in the plug-in; a level that is not a number
            // changes nothing.
            char* end = nullptr;
            errno = 0;
            const long level = std::strtol(argv[3], &end, 10);
            if (end == argv[3] || *end != '\0' || errno != 0 || level < INT32_MIN ||
                level > INT32_MAX)
                return invalid(
                    zvpipe::StrCat(" alg loglevel \"", argv[3], "\" is not a decimal number"));
            alg_log_set_level(argv[2], static_cast<int32_t>(level));
        }
        return zvpipe::OkStatus;
    }
    if (cmd == "perf_rep") {
        ConsoleLevel level(saved);
        SavePerformanceReport(graph_config_ ? graph_config_->graph_name : "", argc, argv);
        return pipeConsole(*pipe_, words);
    }
    if (cmd == "version") {
        ConsoleLevel level(saved);
        PrintVersion(argc, argv).IgnoreError();
        return pipeConsole(*pipe_, words);
    }
    if (cmd == "pl") {
        if (argc < 2)
            return invalid(
                zvpipe::StrCat(" argc[", argc, "] must be >= 2, use <pl data or pl time ..>"));
        std::vector<std::string> fwd;
        const std::string what = argv[1];
        if (what == "time") {
            fwd = {"time_print", "1", "100"};
            if (argc >= 3) fwd.push_back(argv[2]);
        } else if (what == "time_inval") {
            fwd = {"time_print", "1"};
            for (int i = 2; i < argc && i < 4; ++i) fwd.push_back(argv[i]);
        } else {
            fwd = {"pl " + what};
            if (argc >= 3) fwd.push_back(argv[2]);
        }
        ConsoleLevel level(saved);
        return pipeConsole(*pipe_, fwd);
    }
    if (cmd == "alg") {
        if (argc < 3)
            return invalid(
                zvpipe::StrCat(" argc[", argc, "] must be >= 3, use <alg 0/1 nframe ..>"));
        std::vector<std::string> fwd{"profiler_en", "all", argv[1], argv[2], "1"};
        if (argc >= 4) fwd.push_back(argv[3]);
        ConsoleLevel level(saved);
        return pipeConsole(*pipe_, fwd);
    }
    if (cmd == "tracer") return DebugPrintTrancerInfo(argc, argv, saved);
    if (pipe_->HasDebugCmd(cmd)) {
        if (cmd == "all" || cmd == "help" || cmd == "thread")
            PrintAllDebugUtlOption(argc, argv).IgnoreError();
        ConsoleLevel level(saved);
        if (cmd == "all") PrintResultInfo(argc, argv).IgnoreError();
        return pipeConsole(*pipe_, words);
    }
    if (!PrintAllDebugUtlOption(argc, argv).ok()) {
        ConsoleLevel level(saved);
        return pipeConsole(*pipe_, {"help"});
    }
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::DebugPrintTrancerInfo(int argc, char** argv, int saved_mask) {
    std::vector<std::string> fwd;
    if (argc == 3 && std::strcmp(argv[1], "en") == 0) {
        fwd = {"tracer en", argv[2]};
    } else if (argc == 2) {
        fwd = {"tracer", argv[1]};
    } else {
        ZVAI_LOG(ERROR) << "cmd format error, use <tracer en 0/1> or <tracer log_name>";
        fwd = {"help"};
    }
    ConsoleLevel level(saved_mask);
    return pipeConsole(*pipe_, fwd);
}

zvpipe::Status ZVAI::PrintResultInfo(int argc, char** argv) {
    const std::string file = argc >= 2 && argv[1] ? consoleFile(argv[1]) : "";
    const int limit = argc >= 3 && argv[2] ? std::max(0, std::atoi(argv[2])) : 0;
    std::ostringstream text;
    text << "result_que: " << QueuedResults() << "\n"
         << "result_packet_map: " << LentResults() << "\n"
         << "result_from_pipe: " << counters_.result_from_pipe.load() << "\n"
         << "result_to_app: " << counters_.result_to_app.load() << "\n"
         << "release_from_app: " << counters_.release_from_app.load() << "\n"
         << "callback_to_app: " << callback_to_app_.load() << "\n"
         << "result_from_pipe_skip: " << counters_.result_from_pipe_skip.load() << "\n"
         << "result_release_invalid: " << counters_.result_release_invalid.load() << "\n";
    zvpipe::StreamOutput(text.str(), file, static_cast<uint64_t>(limit), 0, 3);
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::PrintVersion(int argc, char** argv) {
    const std::string file = argc >= 2 && argv[1] ? consoleFile(argv[1]) : "";
    const int limit = argc >= 3 && argv[2] ? std::max(0, std::atoi(argv[2])) : 0;
    std::ostringstream text;
    text << "zvai Compiled @" << __DATE__ << " " << __TIME__ << "\n"
         << "version: " << 18 << "." << 0 << "." << 0 << "."
         << "kestravo"
         << "\n";
    zvpipe::StreamOutput(text.str(), file, static_cast<uint64_t>(limit), 0, 6);
    return zvpipe::OkStatus;
}

namespace {

std::string padded(const std::string& t, size_t n) {
    return t.size() >= n ? t : t + std::string(n - t.size(), ' ');
}
// The version tables' lines; w: the longest participant name.
std::string versionHeader(size_t w) {
    return "|" + padded("AlgCategory", 15) + padded("| NodeName", w + 4) + " |" +
           padded("AlgVersion", 14) + "|";
}
std::string versionRow(const std::string& category, const std::string& participant,
                       const std::string& version, size_t w) {
    return "|" + padded(category, 15) + "| " + padded(participant, w + 4) + " |" +
           padded(version, 14) + "|";
}

}  // namespace

zvpipe::Status PrintAlgDependVersionInfo(
    const std::map<int32_t, std::map<std::string, uint32_t>>& faults, int32_t width) {
    const size_t w = static_cast<size_t>(std::max(0, width));
    const std::string sep(w + 37, '-');
    ZVAI_LOG(WARN) << "Print Alg Depend Version Info Start";
    AddOperatorIoRow();
    ZVAI_LOG(WARN) << "AlgVersion Information:";
    ZVAI_LOG(WARN) << sep;
    ZVAI_LOG(WARN) << versionHeader(w);
    ZVAI_LOG(WARN) << sep;
    for (const auto& id : faults) {
        std::string name = OpTypeName(id.first);
        if (name.empty()) name = "UNKNOW";
        for (const auto& who : id.second)
            ZVAI_LOG(WARN) << versionRow(name, who.first, std::to_string(who.second), w);
        ZVAI_LOG(WARN) << sep;
    }
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::PrintVersionInfo(const std::string& header, const std::string& participant,
                                      uint32_t version) {
    const size_t w = std::max(static_cast<size_t>(std::max(0, max_name_len_)), participant.size());
    const std::string sep(w + 37, '-');
    ZVAI_LOG(DEBUG) << sep;
    ZVAI_LOG(DEBUG) << versionHeader(w);
    ZVAI_LOG(DEBUG) << sep;
    ZVAI_LOG(DEBUG) << versionRow(header, participant, std::to_string(version), w);
    ZVAI_LOG(DEBUG) << sep;
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::DebugAlgVersion(int argc, char** argv) {
    if (argc < 2)
        return invalid(
            "usage: <print_alg_version> <op_name:op_name of op,all for all op> "
            "[full_path_log_file]");
    const std::string file = argc >= 3 && argv[2] ? consoleFile(argv[2]) : "";
    const int limit = argc >= 4 && argv[3] ? std::atoi(argv[3]) : 0;
    std::lock_guard<std::mutex> lock(result_mutex_);
    PrintAlgVersion(argv[1], file, limit);
    return zvpipe::OkStatus;
}

void ZVAI::PrintAlgVersion(const std::string& op_name, const std::string& log_file,
                           int size_limit) {
    if (business_version_.size() == 1) CollectOperatorVersions().IgnoreError();
    zvpipe::TableUtil table(log_file, size_limit);
    table.SetTitle("alg version info");
    table.SetHeader("id", "Op Name", "Version", "Sdk Version");
    int id = 0;
    for (const auto& row : business_version_)
        if (op_name == "all" || row.first == op_name)
            table.AddRow(id++, row.first, row.second.first, row.second.second);
    if (op_name != "all" && id == 0) ZVAI_LOG(ERROR) << "Not find the op name!!!";
    table.Print(6);
}

zvpipe::Status ZVAI::DebugAlgOut(int argc, char** argv) {
    ZVAI_LOG_ALWAYS() << "alg_out argc:" << argc;
    if (argc < 2)
        return invalid(
            "usage: <print_alg_out> <output_name:name of alg output,all for all alg output> "
            "<en:0/1>[full_path_log_file]");
    AlgOutSetParam p;
    bool seen_digit = false;
    for (int i = 1; i < argc; ++i) {
        const std::string w = argv[i];
        ZVAI_LOG_ALWAYS() << "alg_out argc index:" << i << "argv:" << w;
        const bool digit = !w.empty() && std::isdigit(static_cast<unsigned char>(w[0]));
        if (!seen_digit) {
            if (digit) {
                p.en = std::atoi(w.c_str()) != 0;
                seen_digit = true;
            } else {
                p.names.push_back(w);
            }
        } else if (!digit) {
            p.log_file = consoleFile(w.c_str());
        } else {
            p.log_file_size = std::atoi(w.c_str());
            break;
        }
    }
    std::lock_guard<std::mutex> lock(result_mutex_);
    alg_out_->set(p);
    return alg_out_->SetCallback(&AlgOutStructToString);
}

zvpipe::Status ZVAI::PrintResultAlgOut(const zvpipe::OperatorIO& io) {
    alg_out_->Update(io.camera_id, io.frame_id, io.outputs).IgnoreError();
    return alg_out_->Output();
}

// Adds the bytes to the sum of their memory type and to the total (key 100); -1 for a type the
// sums do not hold. The total's key is not a memory type: bytes under it would count twice.
int32_t AddAlgMem(std::map<int32_t, int32_t>& sums, int32_t type, int32_t bytes) {
    auto it = sums.find(type);
    if (it == sums.end() || type == 100) return -1;
    it->second += bytes;
    sums[100] += bytes;
    return 0;
}

int32_t FillAlgMem(AlgMemReport& report, const std::string& container,
                   const ZVIVS_SDK_Utils_MemStat* entries, uint32_t count) {
    report.container = container;
    std::map<int32_t, int32_t> sums{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {100, 0}};
    for (uint32_t i = 0; i < count; ++i) {
        const ZVIVS_SDK_Utils_MemStat& e = entries[i];
        if (!e.name || !e.name[0]) continue;
        const int32_t type = static_cast<int32_t>(e.memType);
        const int32_t bytes = static_cast<int32_t>(e.usingBytes);
        if (AddAlgMem(sums, type, bytes) != 0)
            ZVAI_LOG(ERROR) << "alg_name:" << e.name << "Alg type func:" << type
                            << "can not been found!";
        report.items.push_back({e.name, type, bytes});
    }
    report.total = sums[100];
    report.cpu = sums[0];
    report.pool = sums[1];
    report.host_hw = sums[2];
    report.slave_hw = sums[3];
    return 0;
}

namespace {

nlohmann::json ToJson(const AlgMemReport& r) {
    nlohmann::json items = nlohmann::json::array();
    for (const AlgMemItem& item : r.items)
        items.push_back(
            {{"AlgName", item.name}, {"AlgType", item.type}, {"AlgUsingMem", item.using_mem}});
    return {{"pstContainerObj", r.container},  {"Alg_Values", items},
            {"AlgTotalUsingMem", r.total},     {"AlgCpuUsingMem", r.cpu},
            {"AlgPoolUsingMem", r.pool},       {"AlgHostHwUsingMem", r.host_hw},
            {"AlgSalveHwUsingMem", r.slave_hw}};
}

}  // namespace

int32_t ZVAI::SavePerformanceReport(const std::string& graph_name, int argc, char** argv) {
    uint32_t count = 0;
    int32_t r = ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &count);
    if (r != 0) {
        ZVAI_LOG(ERROR) << "ZVIVS_SDK_Utils_Mem_GetDebugStats: getting length error:" << r;
        return ZVAI_EFAIL;
    }
    std::shared_ptr<ZVIVS_SDK_Utils_MemStat> buffer(
        static_cast<ZVIVS_SDK_Utils_MemStat*>(
            ZVIVS_SDK_MemCalloc(sizeof(ZVIVS_SDK_Utils_MemStat) * (count ? count : 1))),
        [](ZVIVS_SDK_Utils_MemStat* p) {
            if (p) ZVIVS_SDK_MemFree(p);
        });
    if (!buffer) {
        ZVAI_LOG(ERROR) << "alloc mem failed!";
        return ZVAI_EFAIL;
    }
    r = ZVIVS_SDK_Utils_Mem_GetDebugStats(buffer.get(), &count);
    if (r != 0) {
        ZVAI_LOG(ERROR) << "ZVIVS_SDK_Utils_Mem_GetDebugStats:getting meminfo error:" << r;
        return ZVAI_EFAIL;
    }
    std::string word = "PerformanceDataResult";
    int limit = 0;
    if (argc >= 2) {
        word = argv[1];
        if (argc >= 3 && argv[2]) limit = std::max(0, std::atoi(argv[2]));
    }
    // The report goes where the command says, an absolute directory included; a relative one
    // lies below the working directory.
    const std::string dir = kv::cameraPath(word);
    if (ZVIVS_SDK_Osa_File_access(dir.c_str(), F_OK) != 0 &&
        ZVIVS_SDK_Osa_Dir_Mkdir(dir.c_str()) != 0) {
        ZVAI_LOG(ERROR) << "Create dir:" << dir << " failed!";
        return ZVAI_EFAIL;
    }
    AlgMemReport report;
    FillAlgMem(report, graph_name, buffer.get(), count);
    // One line per report: the writer ends the text with its line break.
    const std::string text =
        ToJson(report).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string path = dir + "/Alg_mem.json";
    if (limit > 0)
        zvpipe::DumpWithSizeLimit(path, text, static_cast<uint64_t>(limit), false);
    else
        zvpipe::TextDumpToEndOfFile(path, text, false);
    return 0;
}

}  // namespace zvai
