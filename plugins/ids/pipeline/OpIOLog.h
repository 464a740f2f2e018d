// What one operator node was given and returned, one JSON record per frame, written after each
// invocation to a file in the dump directory or to the log. Item data becomes text only through
// the host's converter; the log is off until switched on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/ZvPipe.h"

namespace zvpipe {

// Converter: on entry text holds the item name; on success the JSON text of the data.
using OpIOLogConvert = bool (*)(std::string& text, void* data);

struct OpIOLogCallback {
    OpIOLogConvert cb_func = nullptr;
};

struct IOLogParam {
    std::string op_name;
    bool en = false;
    std::string log_file;  // a dump-directory name; empty: the log
    int32_t log_file_size = 0;
    std::vector<std::string> output_name;  // empty or "all": every item
};

class OpIOLog {
public:
    explicit OpIOLog(const std::string& name);
    ~OpIOLog();

    Status SetLogCallback(const OpIOLogCallback& param);
    // A log file outside the dump directory is refused: the settings stay as they were.
    Status set(const IOLogParam& settings);
    bool IsItemEnabled(const std::string& item_name);
    Status Update(int32_t camera_id, int32_t frame_id, const OperatorFrame& frame, bool input);
    Status WriteRecords();
    bool active() const;

private:
    struct Records;

    std::string name_;
    mutable std::mutex log_mutex_;
    bool active_ = false;
    bool all_ = false;
    std::map<std::string, bool> out_switches_;
    std::map<std::string, std::set<std::string>> out_algs_;
    std::map<std::string, bool> decisions_;
    std::string log_file_;
    int32_t log_file_size_ = 0;
    OpIOLogConvert cb_fun_ = nullptr;
    std::unique_ptr<Records> records_;
};

}  // namespace zvpipe
