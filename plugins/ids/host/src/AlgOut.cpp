// Algorithm output printers and the output switchboard.
#include "plugins/ids/host/AlgOut.h"

#include "plugins/ids/host/Zvai.h"
#include "plugins/ids/pipeline/StreamOutput.h"

namespace zvai {

namespace {

struct PrinterTable {
    std::mutex mutex;
    std::map<std::string, AlgOutPrinter> printers;
};
PrinterTable& printerTable() {
    static PrinterTable table;
    return table;
}

std::pair<std::string, std::string> splitLastDot(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {std::string(), name};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

bool RegisterAlgOutPrinter(const std::string& output, AlgOutPrinter printer) {
    if (output != "detect_result" && output != "zvai_result" && OutputStructName(output).empty()) {
        ZVAI_LOG(ERROR) << "alg out name: " << output << " is not an output name";
        return false;
    }
    PrinterTable& t = printerTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.printers[output] = std::move(printer);
    return true;
}

void UnregisterAlgOutPrinter(const std::string& output) {
    PrinterTable& t = printerTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.printers.erase(output);
}

bool AlgOutStructToString(std::string& name_text, const void* record) {
    const std::string output = splitLastDot(name_text).second;
    AlgOutPrinter printer;
    {
        PrinterTable& t = printerTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.printers.find(output);
        if (it != t.printers.end()) printer = it->second;
    }
    if (!printer || !record) return false;
    std::string text;
    if (!printer(record, text)) return false;
    // Printers are outside code: a text that is not JSON is marked, never thrown.
    if (!nlohmann::json::accept(text)) text = R"({"error":"InvalidJson"})";
    name_text = text;
    return true;
}

void AlgOutDebug::set(const AlgOutSetParam& p) {
    ZVAI_LOG(INFO) << "alg_out log_file :" << p.log_file;
    ZVAI_LOG(INFO) << "alg_out log_file_size :" << p.log_file_size;
    ZVAI_LOG(INFO) << "alg_out en :" << (p.en ? 1 : 0);
    std::lock_guard<std::mutex> lock(mutex_);
    log_file_ = p.log_file;
    log_file_size_ = p.log_file_size;
    cache_.clear();
    if (p.names.empty() || p.names[0] == "all") {
        ZVAI_LOG(INFO) << "alg_out all" << p.en;
        enabled_.store(p.en);
        all_ = p.en;
        out_enable_.clear();
        out_algs_.clear();
        return;
    }
    enabled_.store(true);
    all_ = false;
    for (const std::string& name : p.names) {
        const auto parts = splitLastDot(name);
        if (parts.first.empty()) {
            out_enable_[parts.second] = p.en;
            out_algs_[parts.second].clear();
            continue;
        }
        out_enable_.erase(parts.second);
        if (p.en) {
            out_algs_[parts.second].insert(parts.first);
        } else {
            auto it = out_algs_.find(parts.second);
            if (it != out_algs_.end()) it->second.erase(parts.first);
        }
    }
}

zvpipe::Status AlgOutDebug::SetCallback(Callback cb) {
    if (!cb) return zvpipe::Status(zvpipe::kInternal, "Check failed: param.cb_func");
    std::lock_guard<std::mutex> lock(mutex_);
    cb_ = cb;
    return zvpipe::OkStatus;
}

bool AlgOutDebug::IsEnabled(const std::string& full) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (all_) return true;
    auto c = cache_.find(full);
    if (c != cache_.end()) return c->second;
    const auto parts = splitLastDot(full);
    bool on = false;
    auto e = out_enable_.find(parts.second);
    if (e != out_enable_.end()) {
        on = e->second;
    } else {
        for (const std::string& alg : out_algs_[parts.second])
            if (parts.first.find(alg) != std::string::npos) on = true;
    }
    cache_[full] = on;
    return on;
}

zvpipe::Status AlgOutDebug::Update(int32_t camera_id, int32_t frame_id,
                                   const std::vector<zvpipe::MetaBufEntry>& outputs) {
    if (!Enabled()) return zvpipe::OkStatus;
    Callback cb;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cb = cb_;
    }
    if (!cb) {
        ZVAI_LOG(INFO) << "cb_fun_ is nullptr";
        return zvpipe::OkStatus;
    }
    doc_ = nlohmann::json::object();
    for (const zvpipe::MetaBufEntry& o : outputs) {
        if (!IsEnabled(o.name)) continue;
        std::string text = o.name;
        if (!cb(text, o.data.get())) {
            doc_["metabuf"][o.name] = "FailedStructToString";
            continue;
        }
        nlohmann::json v = nlohmann::json::parse(text, nullptr, false);
        doc_["metabuf"][o.name] = v.is_discarded() ? nlohmann::json("alg out json string error") : v;
    }
    doc_["camera_id"] = camera_id;
    doc_["frame_id"] = frame_id;
    return zvpipe::OkStatus;
}

zvpipe::Status AlgOutDebug::Output() {
    if (!Enabled()) return zvpipe::OkStatus;
    if (doc_.is_object() && doc_.contains("metabuf")) {
        const std::string text = doc_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::string file;
        int32_t size;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            file = log_file_;
            size = log_file_size_;
        }
        zvpipe::StreamOutput(text, file, static_cast<uint64_t>(std::max(0, size)), 3, 6);
    }
    doc_ = nlohmann::json();
    return zvpipe::OkStatus;
}

}  // namespace zvai
