// Frame skipping of the IDS business operator: which operator types a camera's frame bypasses.
// Per-type skipping lets every N-th frame of a camera reach a type; frame-extraction policy 1 lets,
// on every in_cnt-th multi-picture call, the frames of the out_cnt cameras that waited longest
// reach a type. Both mark a frame by adding the type to its OperatorIO's bypass set.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/ids/business/IdsBusinessCfg.h"
#include "plugins/ids/pipeline/OperatorIO.h"

namespace zvai {

class IdsFrameSkip {
public:
    // Takes the intervals and the policy-1 entries of the configuration and empties the counters
    // of the configured types. The policy is 1 only when asked for with at least one entry; entry
    // counts below 1 become 1.
    void Init(const IdsBusinessCfg& cfg);

    // Per-type skipping is in force: some interval is configured and policy 1 is not.
    bool PerTypeActive() const { return !m_skip_op_conf.empty() && m_extract_policy == 0; }
    int32_t ExtractPolicy() const { return m_extract_policy; }

    // Per-type skipping of one frame.
    void SetTheSkipOpType(zvpipe::OperatorIO& io);
    // A multi-picture call begins: its number advances (wrapping at 2^32).
    void BeginDistribution();
    // Policy 1: counts one frame of a call for every type of every entry.
    void UpdateSkipFrameCount(int32_t camera_id);
    // Policy 1 on the frames of one call, after each was counted.
    void SkipFramePolicy1Impl(const std::vector<zvpipe::OperatorIO*>& ios);

    uint32_t DistributeInputCount() const;
    // The frame count of a type and camera (0 when none); for the console and tests.
    uint32_t FrameCount(const std::string& op_type, int32_t camera_id) const;
    // Number of (type, camera) counters kept.
    size_t CounterCount() const;

private:
    void LogFrame(const char* what, const std::string& type, const zvpipe::OperatorIO& io,
                  uint32_t count) const;

    // One host mode distributes without the instance lock, so the counters have a guard of their
    // own.
    mutable std::mutex m_mutex;
    std::map<std::string, int32_t> m_skip_op_conf;
    std::vector<ExtractCfg> m_extract_frame;
    int32_t m_extract_policy = 0;
    std::map<std::string, std::map<int32_t, uint32_t>> m_frame_count;
    uint32_t m_distribute_input_count = 0;
};

}  // namespace zvai
