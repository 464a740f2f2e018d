// Counts the operator-new allocations of the thread that asks for it, while a counter lives (or
// until it stops): through the sanitizer's allocator hooks in a checking build (which brings its
// own operator new), else by replacing operator new in the test binary (AllocationCount.cpp).
#ifndef KV_PLUGIN_NN_TEST_ALLOCATION_COUNT_H
#define KV_PLUGIN_NN_TEST_ALLOCATION_COUNT_H

namespace nntest {

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    // Stops counting; the allocations counted.
    long stop();
};

}  // namespace nntest

#endif
