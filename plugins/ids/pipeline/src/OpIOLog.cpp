/*
 * Collects the inputs and outputs of an operator as JSON, one record per frame id, and writes them
 * to a file on request. The set call picks the items and the file, and SetLogCallback supplies the
 * function that turns an item into text. Update then fills the records and WriteRecords dumps and
 * empties them; both do nothing while logging is inactive. The switches, the callback and the file
 * settings share log_mutex_.
 */
#include "plugins/ids/pipeline/OpIOLog.h"

#include <unordered_map>

#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/ConsoleFile.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/StreamOutput.h"

namespace zvpipe {

struct OpIOLog::Records {
    std::unordered_map<int32_t, nlohmann::json> by_frame;
};

namespace {
// "od.result" -> ("od", "result"); a name without "." is wholly the output part.
void SplitItemName(const std::string& name, std::string* alg, std::string* out) {
    // The last dot splits the name, so "a.b.result" gives "a.b" and "result".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        alg->clear();
        *out = name;
        return;
    }
    *alg = name.substr(0, dot);
    *out = name.substr(dot + 1);
}
}  // namespace

OpIOLog::OpIOLog(const std::string& name) : name_(name), records_(new Records) {}
OpIOLog::~OpIOLog() = default;

bool OpIOLog::active() const {
    std::lock_guard<std::mutex> lock(log_mutex_);
    return active_;
}

Status OpIOLog::SetLogCallback(const OpIOLogCallback& param) {
    ZVPIPE_RET_CHECK(param.cb_func);
    std::lock_guard<std::mutex> lock(log_mutex_);
    cb_fun_ = param.cb_func;
    return Status();
}

Status OpIOLog::set(const IOLogParam& s) {
    ZVPIPE_LOG(DEBUG2) << "alg_io op_name :" << s.op_name;
    ZVPIPE_LOG(DEBUG2) << "alg_io log_file :" << s.log_file;
    ZVPIPE_LOG(DEBUG2) << "alg_io log_file_size :" << s.log_file_size;
    ZVPIPE_LOG(DEBUG2) << "alg_io en :" << s.en;
    std::string file;
    if (!ConsoleDumpFile(s.log_file, &file))
        return Status(kInvalidArgument,
                      "alg_io log_file outside the dump directory: " + s.log_file);
    std::lock_guard<std::mutex> lock(log_mutex_);
    log_file_ = file;
    log_file_size_ = s.log_file_size;
    // IsItemEnabled caches its answers per item name, so they must be dropped whenever the
    // switches change.
    decisions_.clear();
    // An empty list means the same as "all". Either one also forgets the choices made by name
    // earlier, whether it turns logging on or off.
    if (s.output_name.empty() || s.output_name[0] == "all") {
        ZVPIPE_LOG(DEBUG2) << "alg_io all" << s.en;
        active_ = s.en;
        all_ = s.en;
        out_algs_.clear();
        out_switches_.clear();
        return Status();
    }
    active_ = true;
    all_ = false;
    // Named choices add to those of earlier calls. A bare output name sets one switch for that
    // output and drops its algorithm list, while "od.result" adds or removes just "od" for
    // "result".
    for (const std::string& n : s.output_name) {
        std::string alg, out;
        SplitItemName(n, &alg, &out);
        if (alg.empty()) {
            out_switches_[out] = s.en;
            out_algs_[out].clear();
            continue;
        }
        ZVPIPE_LOG(DEBUG2) << "alg_io output_name:" << n << "alg_name:" << alg << "out_name:" << out
                           << "en:" << s.en;
        if (s.en) {
            out_algs_[out].insert(alg);
        } else {
            auto it = out_algs_.find(out);
            if (it != out_algs_.end()) it->second.erase(alg);
        }
    }
    for (const auto& o : out_algs_)
        for (const std::string& a : o.second)
            ZVPIPE_LOG(DEBUG2) << "alg_io set out_name:" << o.first << "alg_name:" << a;
    return Status();
}

// Decides in order: the global switch, the cached answer, the switch for the bare output name,
// then the algorithm names. The last test is a substring match, so choosing "od.result" also
// enables "od_front.result".
bool OpIOLog::IsItemEnabled(const std::string& item_name) {
    std::lock_guard<std::mutex> lock(log_mutex_);
    if (all_) return true;
    auto cached = decisions_.find(item_name);
    if (cached != decisions_.end()) return cached->second;
    std::string alg, out;
    SplitItemName(item_name, &alg, &out);
    auto sw = out_switches_.find(out);
    if (sw != out_switches_.end()) return decisions_[item_name] = sw->second;
    for (const std::string& a : out_algs_[out])
        if (alg.find(a) != std::string::npos) return decisions_[item_name] = true;
    return decisions_[item_name] = false;
}

Status OpIOLog::Update(int32_t camera_id, int32_t frame_id, const OperatorFrame& frame,
                       bool input) {
    OpIOLogConvert convert = nullptr;
    {
        // The callback is copied and the lock released before the loop, because IsItemEnabled
        // takes the same non-recursive mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> lock(log_mutex_);
        if (!active_) return Status();
        convert = cb_fun_;
    }
    if (!convert) {
        ZVPIPE_LOG(INFO) << "cb_fun_ is nullptr";
        return Status();
    }
    const char* key = input ? "input" : "output";
    for (const auto& item : frame) {
        if (!IsItemEnabled(item.first)) continue;
        nlohmann::json& r = records_->by_frame[frame_id];
        // The text goes into the converter as the item name and is read back as JSON.
        std::string text = item.first;
        if (!convert(text, item.second.get())) {
            r[key][item.first] = "FailedStructToString";
        } else {
            // With exceptions off, bad JSON gives a discarded value, so one broken item is
            // recorded as an error string and the others still get logged.
            nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
            if (value.is_discarded())
                r[key][item.first] = "alg out json string error";
            else
                r[key][item.first] = std::move(value);
        }
        // Written once per record, with the first enabled item; a frame with no enabled item
        // leaves no record.
        if (!r.is_object() || !r.contains("frame_id")) {
            r["node_name"] = name_;
            r["camera_id"] = camera_id;
            r["frame_id"] = frame_id;
        }
    }
    return Status();
}

Status OpIOLog::WriteRecords() {
    std::string file;
    int32_t size = 0;
    {
        std::lock_guard<std::mutex> lock(log_mutex_);
        if (!active_) return Status();
        file = log_file_;
        size = log_file_size_;
    }
    // The map is unordered, so records are not written in frame order.
    for (const auto& record : records_->by_frame)
        StreamOutput(record.second.dump(), file, static_cast<uint64_t>(size), 3, kLogDebug2);
    records_->by_frame.clear();
    return Status();
}

}  // namespace zvpipe
