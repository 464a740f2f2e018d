#include "plugins/ids/pipeline/CalculatorBase.h"

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

Timestamp CalculatorBase::SourceProcessOrder(CalculatorContext* cc) const {
    Timestamp result(Timestamp::Max().Value(), Timestamp::CurrentEpoch());
    for (auto& shard : cc->Outputs()) {
        const Timestamp bound = shard.NextTimestampBound();
        ZVPIPE_LOG(INFO) << " " << 0 << ": timestamp: " << TimestampText(bound);
        if (TimestampOrder()(bound, result)) result = bound;
    }
    return result;
}

namespace {
Status NoReport() {
    return Status(kUnavailable, "operator keeps no report records");
}
}  // namespace

Status OperatorCalculator::GetProfilerData(std::vector<int64_t>*) const {
    return NoReport();
}
Status OperatorCalculator::GetAlgCreateInfo(std::vector<int64_t>*) const {
    return NoReport();
}
Status OperatorCalculator::GetInputCheckFailInfo(std::unordered_map<std::string, int32_t>*) const {
    return NoReport();
}

}  // namespace zvpipe
