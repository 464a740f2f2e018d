// Spreads one stream over the instances of an expanded node: a named policy picks the outputs of
// each packet from its camera's inner slot ("ByCameraId": slot k to output k; "ByBalance": slots
// dealt to the instances in turn, each up to its configured number of cameras).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "plugins/ids/pipeline/CalculatorBase.h"

namespace zvpipe {

class ZvpipeUtil;

using DistributionPolicyFunc =
    std::function<Status(int32_t camera_index, std::set<int32_t>* outputs, void* arg)>;
using DistributionPolicyArgFunc = std::function<std::shared_ptr<void>(CalculatorContext* cc)>;

// Process-wide policy tables by name; a second registration of a name keeps the first.
class DistributionPolicyFuncRegistry {
public:
    static Status Register(const std::string& name, DistributionPolicyFunc func);
    static bool Find(const std::string& name, DistributionPolicyFunc* func);
};
class DistributionPolicyArgRegistry {
public:
    static Status Register(const std::string& name, DistributionPolicyArgFunc func);
    static bool Find(const std::string& name, DistributionPolicyArgFunc* func);
};

struct DistributionDefaultInfo {
    int32_t out_count = 0;
};
struct DistributionBalanceInfo {
    int32_t out_count = 0;
    std::map<int32_t, int32_t> out_map;  // inner camera slot -> output index
};

Status DistributionPolicyFuncDefault(int32_t camera_index, std::set<int32_t>* outputs, void* arg);
std::shared_ptr<void> DistributionPolicyArgDefault(CalculatorContext* cc);
// A slot the balance does not know is Not found, reported at fatal level; no output is chosen.
Status DistributionPolicyFuncByBalance(int32_t camera_index, std::set<int32_t>* outputs, void* arg);
std::shared_ptr<void> DistributionPolicyArgByBalance(CalculatorContext* cc);
// The balance of slots 0 .. sum(group_set) - 1 over expand_cnt instances.
std::map<int32_t, int32_t> BalanceCameraSlots(int32_t expand_cnt,
                                              const std::vector<int32_t>& group_set);

class DistributionCalculator : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc);
    Status Open(CalculatorContext* cc) override;
    Status Process(CalculatorContext* cc) override;
    // Command 5 hands over the pipeline's camera utility.
    Status Control(int command, void* param) override;
    Status Close(CalculatorContext* cc) override;

private:
    DistributionPolicyFunc policy_func_;
    std::shared_ptr<void> policy_arg_;
    std::string policy_;
    int32_t outputs_num_ = 0;
    ZvpipeUtil* pipe_util_ = nullptr;
    std::string node_name_;
};

}  // namespace zvpipe
