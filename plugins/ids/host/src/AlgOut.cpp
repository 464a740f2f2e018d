// Algorithm output printers and the output switchboard.
#include "plugins/ids/host/AlgOut.h"

#include <cstddef>
#include <cstring>
#include <unordered_map>

#include "plugins/ids/host/Zvai.h"
#include "plugins/ids/host/ZvpipeRecords.h"
#include "plugins/ids/pipeline/StreamOutput.h"

namespace zvai {

namespace {

// One registry and one cache per process, under one lock: output type -> service type -> printer;
// output name -> the printer its first lookup found (null: none).
struct PrinterTable {
    std::mutex mutex;
    std::unordered_map<std::string, std::unordered_map<int32_t, AlgOutStrFunc>> printers;
    std::unordered_map<std::string, AlgOutStrFunc> cache;
};
PrinterTable& printerTable() {
    static PrinterTable table;
    return table;
}

// Outputs whose record carries a service type (signed 32-bit), and where. The detection and
// classification lists keep it at 20 (zvpipe_output_od_t, and the operators' classification
// record); so do the segmentation and key-point records, which begin like them (size, kind, an
// array at 8). The tracking record has its count at 8 and its elements at 16, so its service type
// is the word at 12.
const std::unordered_map<std::string, size_t>& serviceTypeFields() {
    static const std::unordered_map<std::string, size_t> fields = {
        {"od_out", offsetof(zvpipe_output_od_t, service_type)},
        {"oc_out", 20},
        {"os_out", 20},
        {"ot_out", 12},
        {"keypoint_out", 20}};
    return fields;
}

std::pair<std::string, std::string> splitLastDot(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {std::string(), name};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

bool RegisterAlgOutStrFunc(const std::string& output_type, int32_t service_type,
                           AlgOutStrFunc func) {
    ZVAI_LOG(INFO) << "operator_type:" << output_type << " service_type:" << service_type
                   << " func:" << reinterpret_cast<const void*>(func);
    PrinterTable& t = printerTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.printers[output_type][service_type] = func;
    return true;
}

bool AlgOutRegFunc(const std::string& output_name, int32_t service_type, AlgOutStrFunc func) {
    if (output_name != "detect_result" && output_name != "zvai_result" &&
        OutputStructName(output_name).empty()) {
        ZVAI_LOG(WARN) << output_name << "is invalid out name";
        return false;
    }
    if (!func) {
        ZVAI_LOG(WARN) << output_name << "print func is nullptr";
        return false;
    }
    ZVAI_LOG(INFO) << output_name << "register output print func";
    const bool carries = serviceTypeFields().count(output_name) != 0;
    return RegisterAlgOutStrFunc(output_name, carries ? service_type : 0, func);
}

AlgOutStrFunc GetAlgOutStrFunc(const std::string& output_name, const void* record) {
    PrinterTable& t = printerTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto cached = t.cache.find(output_name);
    if (cached != t.cache.end()) return cached->second;
    const std::string type = splitLastDot(output_name).second;
    int32_t service_type = 0;
    auto field = serviceTypeFields().find(type);
    if (field != serviceTypeFields().end() && record)
        std::memcpy(&service_type, static_cast<const uint8_t*>(record) + field->second,
                    sizeof service_type);
    AlgOutStrFunc found = nullptr;
    auto it = t.printers.find(type);
    if (it != t.printers.end()) {
        // A null printer filed under a service type counts as none there.
        auto exact = it->second.find(service_type);
        auto any = it->second.find(-1);
        if (exact != it->second.end() && exact->second)
            found = exact->second;
        else if (any != it->second.end())
            found = any->second;
    }
    ZVAI_LOG(INFO) << "get print output_name:" << output_name
                   << "func:" << reinterpret_cast<const void*>(found);
    t.cache.emplace(output_name, found);
    return found;
}

bool AlgOutStructToString(std::string& name_text, const void* record) {
    const std::string output = name_text;
    nlohmann::json value;
    const AlgOutStrFunc printer = GetAlgOutStrFunc(output, record);
    std::string text;
    if (!printer) {
        value = {{"error", "UnSupportedStructToString"}};
    } else if (!record || !printer(text, record)) {
        value = {{"error", "FailedStructToString"}};
    } else {
        // Printers are outside code: a text that is not JSON is marked, never thrown.
        value = nlohmann::json::parse(text, nullptr, false);
        if (value.is_discarded()) value = {{"error", "InvalidJson"}};
    }
    name_text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return true;
}

void AlgOutDebug::set(const AlgOutSetParam& p) {
    ZVAI_LOG_ALWAYS() << "alg_out log_file :" << p.log_file;
    ZVAI_LOG_ALWAYS() << "alg_out log_file_size :" << p.log_file_size;
    ZVAI_LOG_ALWAYS() << "alg_out en :" << (p.en ? 1 : 0);
    std::lock_guard<std::mutex> lock(mutex_);
    log_file_ = p.log_file;
    log_file_size_ = p.log_file_size;
    cache_.clear();
    if (p.names.empty() || p.names[0] == "all") {
        ZVAI_LOG_ALWAYS() << "alg_out all" << p.en;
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
        ZVAI_LOG_ALWAYS() << "alg_out output_name:" << name << "alg_name:" << parts.first
                          << "out_name:" << parts.second << "en:" << p.en;
        out_enable_.erase(parts.second);
        if (p.en) {
            out_algs_[parts.second].insert(parts.first);
        } else {
            auto it = out_algs_.find(parts.second);
            if (it != out_algs_.end()) it->second.erase(parts.first);
        }
        for (const auto& out : out_algs_)
            for (const std::string& alg : out.second)
                ZVAI_LOG_ALWAYS() << "alg_out set out_name:" << out.first << "alg_name:" << alg;
    }
}

zvpipe::Status AlgOutDebug::SetCallback(Callback cb) {
    if (!cb) return zvpipe::RetCheckFailSlowPath(__LINE__, __FILE__, "param.cb_func");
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
        doc_["metabuf"][o.name] =
            v.is_discarded() ? nlohmann::json("alg out json string error") : v;
    }
    doc_["camera_id"] = camera_id;
    doc_["frame_id"] = frame_id;
    return zvpipe::OkStatus;
}

zvpipe::Status AlgOutDebug::Output() {
    if (!Enabled()) return zvpipe::OkStatus;
    if (doc_.is_object() && doc_.contains("metabuf")) {
        const std::string text =
            doc_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
