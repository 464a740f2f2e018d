#include "plugins/ids/host/SolutionOperatorMap.h"

#include <atomic>

namespace {

std::atomic<SolutionOperators (*)()> g_maker{nullptr};

}  // namespace

void SetSolutionOperatorMaker(SolutionOperators (*maker)()) {
    g_maker.store(maker);
}

SolutionOperators GetSolutionOperatorMap() {
    SolutionOperators (*maker)() = g_maker.load();
    return maker != nullptr ? maker() : SolutionOperators();
}
