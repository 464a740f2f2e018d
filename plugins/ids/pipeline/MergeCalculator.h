// Joins the per-instance output streams of an expanded node back into one stream: every packet
// waiting at an input leaves unchanged, input after input.
#pragma once

#include "plugins/ids/pipeline/CalculatorBase.h"

namespace zvpipe {

class MergeCalculator : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc);
    Status Open(CalculatorContext* cc) override;
    Status Process(CalculatorContext* cc) override;
    Status Close(CalculatorContext*) override { return Status(); }
};

}  // namespace zvpipe
