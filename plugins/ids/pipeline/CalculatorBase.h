// The processing object of a graph node, created by registered name for every run. A calculator
// also registers its contract function, which declares the packet types of its streams.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/ids/pipeline/CalculatorContext.h"
#include "plugins/ids/pipeline/CalculatorContract.h"
#include "plugins/ids/pipeline/FunctionRegistry.h"
#include "plugins/ids/pipeline/Status.h"

namespace zvpipe {

class CalculatorBase {
public:
    virtual ~CalculatorBase() = default;
    virtual Status Open(CalculatorContext*) { return Status(); }
    virtual Status Process(CalculatorContext* cc) = 0;
    // A calculator that takes no commands answers each with Unimplemented.
    virtual Status Control(int, void*) { return Status(kUnimplemented, ""); }
    virtual Status Close(CalculatorContext*) { return Status(); }
    // Orders source invocations: the earliest next bound of the outputs.
    virtual Timestamp SourceProcessOrder(CalculatorContext* cc) const;
};

// What an operator node needs of the calculator that runs its operator ("CustomizeOp"): its
// operator's life, control and diagnostics.
class OperatorCalculator {
public:
    virtual ~OperatorCalculator() = default;
    virtual Status Create(void* param) = 0;
    virtual Status Bypass() = 0;
    virtual Status Destroy() = 0;
    virtual Status OpControl(int32_t command, void* param) = 0;
    // True when the packet was passed around the operator (its bypass outputs filled).
    virtual bool CheckPacket(const Packet& packet) = 0;
    virtual Status FillBypassOutputs(const Packet& packet) = 0;
    virtual Status EnableProfiler(int32_t on, int32_t epoch, bool print_each_epoch,
                                  const std::string& file, int32_t size) = 0;
    virtual Status PrintCallAlgApiCnt(const std::string& file, int32_t size) = 0;
    virtual void* Handle() const = 0;
    // Diagnostics for the front end's reports; an operator without them answers Unavailable.
    virtual Status GetProfilerData(std::vector<int64_t>* out) const;
    virtual Status GetAlgCreateInfo(std::vector<int64_t>* out) const;
    virtual Status GetInputCheckFailInfo(std::unordered_map<std::string, int32_t>* out) const;
};

using CalculatorRegistry = FunctionRegistry<std::shared_ptr<CalculatorBase>>;

// Registers T (with its static GetContract) under the name; keep the token for the registration's
// lifetime.
template <typename T>
struct CalculatorRegistration {
    explicit CalculatorRegistration(const std::string& name)
        : contract(StaticAccessToCalculatorRegistry::Global()->Register(
              name,
              [] {
                  return std::shared_ptr<internal::StaticAccessToCalculatorBase>(
                      new internal::StaticAccessToCalculatorBaseTyped<T>());
              })),
          factory(CalculatorRegistry::Global()->Register(
              name, [] { return std::shared_ptr<CalculatorBase>(new T()); })) {}
    ~CalculatorRegistration() {
        factory();
        contract();
    }
    StaticAccessToCalculatorRegistry::UnregisterAction contract;
    CalculatorRegistry::UnregisterAction factory;
};

}  // namespace zvpipe
