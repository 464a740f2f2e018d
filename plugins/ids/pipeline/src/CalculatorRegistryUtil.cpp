#include "plugins/ids/pipeline/CalculatorRegistryUtil.h"

namespace zvpipe {

StatusOr<std::shared_ptr<CalculatorBase>> CreateCalculator(
    const std::shared_ptr<tool::TagMap>& /*inputs*/,
    const std::shared_ptr<tool::TagMap>& /*outputs*/, const std::string& ns, CalculatorState* state,
    CalculatorContext* /*context*/) {
    auto* registry = CalculatorRegistry::Global();
    return registry->CreateByName(registry->ResolveName(ns, state->CalculatorType()));
}

Status FillCalculatorContract(const std::string& ns, const std::string& name,
                              CalculatorContract* contract) {
    auto* registry = StaticAccessToCalculatorRegistry::Global();
    auto made = registry->CreateByName(registry->ResolveName(ns, name));
    if (!made.ok())
        return StatusBuilder(made.status(), __FILE__, __LINE__)
               << "Unable to find Calculator \"" << name << "\"";
    if (!made.value()) return Status(kNotFound, "Unable to find Calculator \"" + name + "\"");
    const Status st = made.value()->GetContract(contract);
    if (st.ok()) return st;
    return StatusBuilder(st, __FILE__, __LINE__).SetPrepend() << name << ": ";
}

}  // namespace zvpipe
