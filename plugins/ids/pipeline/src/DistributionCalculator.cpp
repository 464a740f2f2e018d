/*
 * Routes each incoming packet to one or more outputs, chosen by a named policy from the packet's
 * camera index. A policy is a function plus an optional argument builder, held in two process-wide
 * tables under the same name. Open looks up both, checks the balance configuration and builds the
 * argument once; Process then calls the function for every packet with that shared argument.
 * Control has to supply the utility that translates camera ids before the first packet is
 * processed, and Close drops the policy state.
 */
#include "plugins/ids/pipeline/DistributionCalculator.h"

#include <mutex>

#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/ZvpipeUtil.h"

namespace zvpipe {

namespace {

// Name-to-function table guarded by its own mutex, used for both policy functions and argument
// builders. The first registration of a name wins: a second one is logged and still returns an OK
// status, so callers can't tell from the result that their function was not stored.
template <typename Func>
struct PolicyTable {
    std::mutex mutex;
    std::map<std::string, Func> table;

    Status Register(const std::string& name, Func func) {
        bool inserted = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            inserted = table.emplace(name, std::move(func)).second;
        }
        if (!inserted) ZVPIPE_LOG(INFO) << "operator type :" << name << " has been registered!";
        return Status();
    }
    bool Find(const std::string& name, Func* func) {
        // The function is copied out under the lock, so the caller can run it later without
        // holding the mutex. On a miss *func is left untouched.
        std::lock_guard<std::mutex> lock(mutex);
        auto it = table.find(name);
        if (it == table.end()) return false;
        *func = it->second;
        return true;
    }
};

// Filled by the first registrations and read when a node opens; they go with the library.
PolicyTable<DistributionPolicyFunc>& Funcs() {
    // Built on the first call, so a registration made during static initialisation of another
    // source file finds a ready table whatever the initialisation order.
    static PolicyTable<DistributionPolicyFunc> table;
    return table;
}
PolicyTable<DistributionPolicyArgFunc>& Args() {
    static PolicyTable<DistributionPolicyArgFunc> table;
    return table;
}

// The node's own operator options (a context's record carries only the frame sizes).
std::shared_ptr<OperatorOptions> NodeOperatorOptions(CalculatorContext* cc) {
    // A context without state yields null, which both callers treat the same as a node without
    // operator options.
    return cc->State() ? cc->State()->NodeConfig().operator_options : nullptr;
}

const std::string& PolicyName(CalculatorContext* cc) {
    return cc->Options().GetExtensionDis(kDistributionOptionsExt).policy;
}

}  // namespace

Status DistributionPolicyFuncRegistry::Register(const std::string& name, DistributionPolicyFunc f) {
    return Funcs().Register(name, std::move(f));
}
bool DistributionPolicyFuncRegistry::Find(const std::string& name, DistributionPolicyFunc* f) {
    return Funcs().Find(name, f);
}
Status DistributionPolicyArgRegistry::Register(const std::string& name,
                                               DistributionPolicyArgFunc f) {
    return Args().Register(name, std::move(f));
}
bool DistributionPolicyArgRegistry::Find(const std::string& name, DistributionPolicyArgFunc* f) {
    return Args().Find(name, f);
}

// Sends camera n to output n: with 3 outputs, index 2 goes to output 2 and index 3 is refused. The
// index must not be negative, which Process checks before the call. The argument must be the
// record made by DistributionPolicyArgDefault, since the cast from void* is unchecked.
Status DistributionPolicyFuncDefault(int32_t camera_index, std::set<int32_t>* outputs, void* arg) {
    const auto* distribution = static_cast<const DistributionDefaultInfo*>(arg);
    ZVPIPE_RET_CHECK(distribution != nullptr) << " no distribution record";
    if (camera_index >= distribution->out_count)
        return RetCheckFailSlowPath(__LINE__, __FILE__, "camera_id < distribution->out_count")
               << " Invalid camera_id:" << camera_index << ", must < " << distribution->out_count;
    *outputs = {camera_index};
    ZVPIPE_LOG(INFO) << "default distribution policy camera_id: " << camera_index
                     << " out_index: " << camera_index;
    return Status();
}

std::shared_ptr<void> DistributionPolicyArgDefault(CalculatorContext* cc) {
    auto info = std::make_shared<DistributionDefaultInfo>();
    info->out_count = cc->Outputs().NumEntries();
    ZVPIPE_LOG(INFO) << cc->NodeName() << "default distribution policy by: " << PolicyName(cc)
                     << ", outputs num:" << info->out_count;
    return info;
}

// Deals camera slots to the groups in turn, skipping groups that are full, and returns slot to
// group index. For expand_cnt 2 and group_set {3, 1}, slots 0 and 1 open groups 0 and 1, slot 2
// goes to group 0, group 1 is full, and slot 3 goes to group 0 again: {0:0, 1:1, 2:0, 3:0}. A
// count mismatch or an entry below 1 gives an empty map.
std::map<int32_t, int32_t> BalanceCameraSlots(int32_t expand_cnt,
                                              const std::vector<int32_t>& group_set) {
    std::map<int32_t, int32_t> out_map;
    if (expand_cnt < 1 || group_set.size() != static_cast<size_t>(expand_cnt)) return out_map;
    int32_t total = 0;
    for (int32_t n : group_set) {
        if (n < 1) return out_map;
        total += n;
    }
    std::vector<std::set<int32_t>> groups;
    int32_t d = -1;
    // The slot number advances only when a slot is placed. Because total is the sum of all group
    // sizes, some group still has room while c < total, so the skipping always ends.
    for (int32_t c = 0; c < total;) {
        d = d + 1 < expand_cnt ? d + 1 : 0;
        if (static_cast<size_t>(d) < groups.size()) {
            if (groups[static_cast<size_t>(d)].size() >=
                static_cast<size_t>(group_set[static_cast<size_t>(d)]))
                continue;
            groups[static_cast<size_t>(d)].insert(c++);
        } else {
            // Reached only in the first round, when d equals the number of groups made so far. No
            // size check is needed, as every group holds at least one slot.
            groups.push_back({c++});
        }
    }
    for (size_t g = 0; g < groups.size(); ++g)
        for (int32_t s : groups[g]) out_map[s] = static_cast<int32_t>(g);
    return out_map;
}

std::shared_ptr<void> DistributionPolicyArgByBalance(CalculatorContext* cc) {
    auto info = std::make_shared<DistributionBalanceInfo>();
    info->out_count = cc->Outputs().NumEntries();
    const auto options = NodeOperatorOptions(cc);
    const auto expand = options ? options->camera_expand_set : nullptr;
    // Gives the reference below something to bind to when there is no expand set. Missing options,
    // a missing set and an empty group_set then all leave through the empty check, and expand is
    // known to be non-null after it.
    const std::vector<int32_t> none;
    const std::vector<int32_t>& groups = expand ? expand->group_set : none;
    ZVPIPE_LOG(INFO) << cc->NodeName() << "balance distribution policy by:" << PolicyName(cc)
                     << ", outputs num:" << info->out_count;
    ZVPIPE_LOG(INFO) << cc->NodeName() << "balance camera_expand group_set_size:" << groups.size();
    if (groups.empty()) {
        ZVPIPE_LOG(WARN) << cc->NodeName() << "balance camera_expand group_set_size is 0";
        return info;
    }
    for (int32_t n : groups) ZVPIPE_LOG(INFO) << "camera expand group_set instance_camera_nr:" << n;
    info->out_map = BalanceCameraSlots(expand->expand_cnt, groups);
    // The per-group counts serve the log alone, so this work is skipped when the level is off.
    // Group sizes {3, 1} are counted back from the map as 3 slots for output 0 and 1 for output 1.
    if (!IsLogLevelOff("PIPE", kLogInfo)) {
        std::map<int32_t, int32_t> sizes;
        for (const auto& slot : info->out_map) ++sizes[slot.second];
        for (const auto& group : sizes) {
            ZVPIPE_LOG(INFO) << cc->NodeName()
                             << "balance camera_expand group_set camera_nr:" << group.second;
            for (const auto& slot : info->out_map)
                if (slot.second == group.first)
                    ZVPIPE_LOG(INFO) << cc->NodeName() << "balance camera_index:" << slot.first
                                     << "out_index:" << slot.second;
        }
    }
    return info;
}

// A configuration that serves no output for the camera is reported at fatal level and fails the
// packet's Process: the run then ends with the error instead of losing that camera's packets.
Status DistributionPolicyFuncByBalance(int32_t camera_index, std::set<int32_t>* outputs,
                                       void* arg) {
    // Must be the record from DistributionPolicyArgByBalance. Its map is empty when the
    // configuration was missing or rejected by BalanceCameraSlots, and that is reported apart from
    // a camera index that lies outside the dealt slots.
    const auto* balance = static_cast<const DistributionBalanceInfo*>(arg);
    if (!balance || balance->out_map.empty()) {
        ZVPIPE_LOG_MOD("PIPE", kLogFatal)
            << "not find distribution out_map, please check camera_group_set!";
        return Status(kNotFound, "not find distribution out_map, please check camera_group_set!");
    }
    auto it = balance->out_map.find(camera_index);
    if (it == balance->out_map.end()) {
        ZVPIPE_LOG_MOD("PIPE", kLogFatal) << "not find distribution camera_id:" << camera_index
                                          << ", please check camera_expand_set!";
        return Status(kNotFound, StrCat("not find distribution camera_id:", camera_index,
                                        ", please check camera_expand_set!"));
    }
    *outputs = {it->second};
    ZVPIPE_LOG(INFO) << "balance distribution policy camera_id: " << camera_index
                     << " out_index: " << it->second;
    return Status();
}

Status DistributionCalculator::GetContract(CalculatorContract* cc) {
    // Untagged positions, as the merge contract looks them up.
    for (int32_t i = 0; i < cc->Inputs().NumEntries(); ++i) cc->Inputs().Tag("", i).SetAny();
    for (int32_t i = 0; i < cc->Outputs().NumEntries(); ++i) cc->Outputs().Tag("", i).SetAny();
    // Fewer than two outputs only draws a warning; the contract is still accepted.
    if (cc->Outputs().NumEntries() < 2)
        ZVPIPE_LOG(WARN) << "Disptacher Calculator expects input to multi output but is receiving "
                            "only one. Make sure the calculator is configured correctly or "
                            "consider removing this calculator to reduce unnecessary overhead.";
    return Status();
}

Status DistributionCalculator::Open(CalculatorContext* cc) {
    policy_ = PolicyName(cc);
    outputs_num_ = cc->Outputs().NumEntries();
    node_name_ = cc->NodeName();
    DistributionPolicyFunc cb;
    if (!DistributionPolicyFuncRegistry::Find(policy_, &cb))
        return RetCheckFailSlowPath(__LINE__, __FILE__, "cb") << " Invalid policy: " << policy_;
    if (policy_ == "ByBalance") {
        // The balance comes from the graph file: a bad one fails the run's start.
        const auto options = NodeOperatorOptions(cc);
        const auto expand = options ? options->camera_expand_set : nullptr;
        if (!expand) {
            ZVPIPE_LOG_MOD("PIPE", kLogFatal) << "Check failed: camera_expand_set_ ";
            return StatusBuilder(kInvalidArgument, __LINE__, __FILE__)
                   << node_name_ << " Check failed: camera_expand_set_ ";
        }
        // Same conditions as in BalanceCameraSlots, which can only answer with an empty map.
        // Testing them here turns a bad configuration into an error at open instead of one at the
        // first packet.
        bool valid = expand->expand_cnt >= 1 &&
                     expand->group_set.size() == static_cast<size_t>(expand->expand_cnt);
        for (int32_t n : expand->group_set) valid = valid && n >= 1;
        if (!valid)
            return StatusBuilder(kInvalidArgument, __LINE__, __FILE__)
                   << node_name_ << " camera_expand_set needs expand_cnt >= 1 and a group_set of "
                   << "expand_cnt entries above 0";
        // Group numbers are used directly as output indexes, so there may not be more groups than
        // outputs. With 3 groups and 2 outputs, g = 2 fails; spare outputs are allowed and simply
        // get no packets.
        for (int32_t g = 0; g < expand->expand_cnt; ++g)
            if (g >= outputs_num_)
                return StatusBuilder(kInvalidArgument, __LINE__, __FILE__)
                       << node_name_ << " camera_expand_set has " << expand->expand_cnt
                       << " instances for " << outputs_num_ << " outputs";
    }
    policy_func_ = cb;
    DistributionPolicyArgFunc make_arg;
    // The builder is optional. Without one policy_arg_ keeps its value, and the policy function
    // receives whatever pointer that holds, so a policy that needs a record must register its
    // builder under the same name before the node opens.
    if (DistributionPolicyArgRegistry::Find(policy_, &make_arg)) policy_arg_ = make_arg(cc);
    ZVPIPE_LOG(INFO) << node_name_ << " distribution policy by: " << policy_ << "["
                     << reinterpret_cast<const void*>(&policy_func_) << "]"
                     << " to " << outputs_num_ << " output";
    return Status();
}

Status DistributionCalculator::Process(CalculatorContext* cc) {
    InputStreamShardSet& inputs = cc->Inputs();
    std::set<int32_t> outputs;
    for (int32_t i = 0; i < inputs.NumEntries(); ++i) {
        InputStreamShard& input = inputs.Get(i);
        // Empties each input completely before the next one, so a single call can handle several
        // queued packets. Clearing the front packet at the end is what moves the loop on.
        while (input.Value().HasPayload()) {
            const Packet& p = input.Value();
            int32_t k = -1;
            if (pipe_util_) pipe_util_->GetInnerCameraId(p.camera_id(), &k);
            ZVPIPE_LOG(INFO) << node_name_ << " distribution policy by: " << policy_
                             << ", camera_id:" << k << ", outputs num:" << outputs_num_;
            // A camera without a slot (or a node without the utility) fails the invocation with
            // the packet still at the head of its input: the graph's run ends with the error,
            // and every waiter of the pipeline is told (its error callback).
            const int32_t camera_id = k;
            ZVPIPE_RET_CHECK(camera_id > -1);
            // The set is reused across packets, so it is cleared to keep the previous packet's
            // outputs from leaking into this one when a policy only inserts.
            outputs.clear();
            const Status st = policy_func_(k, &outputs, policy_arg_.get());
            if (!st.ok()) return st;
            for (int32_t j : outputs) {
                // Policies can be registered from elsewhere, so their indexes are checked before
                // they select an output.
                ZVPIPE_RET_CHECK(j >= 0 && j < cc->Outputs().NumEntries())
                    << " output index " << j << " of " << cc->Outputs().NumEntries();
                cc->Outputs().Get(j).AddPacket(p);
                ZVPIPE_LOG(TRACE) << node_name_ << " add value: " << p.DebugString()
                                  << " to output: " << cc->Outputs().Get(j).Spec()->name;
            }
            // p refers to the packet at the head of the input, so it may be cleared only after the
            // last output has been served.
            input.ClearFrontPacket();
        }
    }
    return Status();
}

// Command 5 hands over the ZvpipeUtil used to turn camera ids into indexes. The pointer is kept as
// given, without taking ownership, so the object has to outlive the Process calls, and param must
// really point to a ZvpipeUtil because the cast can't check it. Other commands are logged and
// answered with OK.
Status DistributionCalculator::Control(int command, void* param) {
    ZVPIPE_LOG(INFO) << "DistributionCalculator Control:" << command;
    if (command == 5) {
        ZVPIPE_RET_CHECK(param);
        pipe_util_ = static_cast<ZvpipeUtil*>(param);
        return Status();
    }
    ZVPIPE_LOG(INFO) << "DistributionCalculator :" << node_name_
                     << " CMD_PIPE_CTRL_OP invalid:" << command;
    return Status();
}

// Undoes what Open set up for the policy, so Process needs a new Open first. pipe_util_ is left in
// place, which means a reopened node still has the utility from the earlier Control call.
Status DistributionCalculator::Close(CalculatorContext*) {
    policy_func_ = nullptr;
    policy_arg_.reset();
    policy_.clear();
    outputs_num_ = 0;
    return Status();
}

}  // namespace zvpipe
