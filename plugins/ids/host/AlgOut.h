// Printers of algorithm outputs and the switchboard that prints chosen outputs of every result
// handed out, one compact JSON line per result.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/OperatorIO.h"
#include "plugins/ids/pipeline/Status.h"

namespace zvai {

// Writes the JSON text of one output record; false when it cannot.
using AlgOutPrinter = std::function<bool(const void* record, std::string& text)>;
// Files the printer of an output key ("detect_result", "zvai_result" or a key of the output-name
// table); false for any other name.
bool RegisterAlgOutPrinter(const std::string& output, AlgOutPrinter printer);
void UnregisterAlgOutPrinter(const std::string& output);
// name_text: in the full output name ("alg.output"), out the printed JSON. A printer's text that
// is not JSON becomes {"error":"InvalidJson"}.
bool AlgOutStructToString(std::string& name_text, const void* record);

struct AlgOutSetParam {
    std::vector<std::string> names;
    bool en = false;
    std::string log_file;
    int32_t log_file_size = 0;
};

class AlgOutDebug {
public:
    using Callback = bool (*)(std::string& name_text, const void* record);
    void set(const AlgOutSetParam& param);
    zvpipe::Status SetCallback(Callback cb);
    bool IsEnabled(const std::string& full_name);
    // Off costs this one test.
    bool Enabled() const { return enabled_.load(std::memory_order_relaxed); }
    zvpipe::Status Update(int32_t camera_id, int32_t frame_id, const std::vector<zvpipe::MetaBufEntry>& outputs);
    zvpipe::Status Output();

private:
    std::mutex mutex_;
    std::atomic<bool> enabled_{false};
    bool all_ = false;
    std::map<std::string, bool> out_enable_;
    std::map<std::string, std::set<std::string>> out_algs_;
    std::map<std::string, bool> cache_;
    std::string log_file_;
    int32_t log_file_size_ = 0;
    Callback cb_ = nullptr;
    nlohmann::json doc_;
};

}  // namespace zvai
