// Printers of algorithm outputs and the switchboard that prints chosen outputs of every result
// handed out, one compact JSON line per result.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/OperatorIO.h"
#include "plugins/ids/pipeline/Status.h"

namespace zvai {

// A printer: writes the JSON text of one output record into text; false when it cannot.
using AlgOutStrFunc = bool (*)(std::string& text, const void* record);

// Files the printer of an output type for one service type (-1: any). Always true.
bool RegisterAlgOutStrFunc(const std::string& output_type, int32_t service_type,
                           AlgOutStrFunc func);
// The registration offered to business operators: the name must be "detect_result", "zvai_result"
// or a key of the output-name table, and the printer non-null; the service type is kept only for
// outputs whose record carries one (0 otherwise).
bool AlgOutRegFunc(const std::string& output_name, int32_t service_type, AlgOutStrFunc func);
// The seven built-in printers, for any service type.
zvpipe::Status RegisterDefaultAlgOutStrFunc();
// The printer of an output name ("alg.output" or "output") for this record, or null. The first
// lookup of a name decides, by its record's service type, for the life of the process.
AlgOutStrFunc GetAlgOutStrFunc(const std::string& output_name, const void* record);
// name_text: in the output name, out the record's compact JSON. Always true: an output without a
// printer, a failing printer and a text that is not JSON give {"error": ...}.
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
    zvpipe::Status Update(int32_t camera_id, int32_t frame_id,
                          const std::vector<zvpipe::MetaBufEntry>& outputs);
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
