// The two ways the graph reaches a calculator by its registered name: its static side, for the
// node's contract, and a new calculator object for a run.
#pragma once

#include <memory>
#include <string>

#include "plugins/ids/pipeline/CalculatorBase.h"
#include "plugins/ids/pipeline/CalculatorContext.h"
#include "plugins/ids/pipeline/CalculatorContract.h"
#include "plugins/ids/pipeline/CalculatorState.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/TagMap.h"

namespace zvpipe {

// A new calculator of the state's calculator name; the registry's failure unchanged when the
// name is unknown. The creators take no arguments: the tag maps and the context are not theirs.
StatusOr<std::shared_ptr<CalculatorBase>> CreateCalculator(
    const std::shared_ptr<tool::TagMap>& inputs, const std::shared_ptr<tool::TagMap>& outputs,
    const std::string& ns, CalculatorState* state, CalculatorContext* context);

// Runs the static side's GetContract of the named calculator: "Unable to find Calculator \"X\""
// when no calculator of that name is registered; a contract failure carries "X: " in front.
Status FillCalculatorContract(const std::string& ns, const std::string& name,
                              CalculatorContract* contract);

}  // namespace zvpipe
