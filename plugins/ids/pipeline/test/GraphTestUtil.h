// Graph files and test calculators of the graph tests: contracts registered once per process under
// the names the expansion writes.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/CalculatorContract.h"
#include "plugins/ids/pipeline/Config.h"

namespace zvpipe {
namespace test {

inline std::string ReadTestFile(const std::string& name) {
    std::ifstream in(std::string(KV_PIPELINE_TEST_DIR) + "/graphs/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The first graph of a graph file text.
inline GraphConfig GraphFromText(const std::string& text) {
    Config config;
    const Status st = config.Initialize(nlohmann::json::parse(text));
    if (!st.ok() || config.graph.empty()) return GraphConfig();
    GraphConfig g;
    g.CopyFrom(config.graph[0]);
    return g;
}

inline Status TypedSides(CalculatorContract* cc) {
    for (int32_t i = 0; i < cc->Inputs().NumEntries(); ++i) cc->Inputs().Get(i).SetPayloadType();
    for (int32_t i = 0; i < cc->Outputs().NumEntries(); ++i) cc->Outputs().Get(i).SetPayloadType();
    return Status();
}
inline Status AnySides(CalculatorContract* cc) {
    for (int32_t i = 0; i < cc->Inputs().NumEntries(); ++i) cc->Inputs().Get(i).SetAny();
    for (int32_t i = 0; i < cc->Outputs().NumEntries(); ++i) cc->Outputs().Get(i).SetAny();
    return Status();
}
// Leaves the undefined types as they are: "rejects everything".
inline Status UndefinedOutputs(CalculatorContract* cc) {
    for (int32_t i = 0; i < cc->Inputs().NumEntries(); ++i) cc->Inputs().Get(i).SetAny();
    return Status();
}

inline Status RefusedContract(CalculatorContract*) {
    return Status(kInvalidArgument, "no such stream layout");
}

// A contract function as the static side of a calculator.
template <Status (*F)(CalculatorContract*)>
struct ContractOnly {
    static Status GetContract(CalculatorContract* cc) { return F(cc); }
};
template <Status (*F)(CalculatorContract*)>
void RegisterContract(const char* name) {
    StaticAccessToCalculatorRegistry::Global()->Register(name, [] {
        return std::shared_ptr<internal::StaticAccessToCalculatorBase>(
            new internal::StaticAccessToCalculatorBaseTyped<ContractOnly<F>>());
    });
}

inline void RegisterTestCalculators() {
    static const bool once = [] {
        RegisterContract<&TypedSides>("CustomizeOp");
        RegisterContract<&AnySides>("DistributionCalculator");
        RegisterContract<&AnySides>("MergeCalculator");
        RegisterContract<&AnySides>("TestAny");
        RegisterContract<&TypedSides>("TestTyped");
        RegisterContract<&UndefinedOutputs>("TestUndefinedOut");
        RegisterContract<&RefusedContract>("TestRefusedContract");
        return true;
    }();
    (void)once;
}

}  // namespace test
}  // namespace zvpipe
