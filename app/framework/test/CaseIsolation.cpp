// Every case of this binary starts with the neighbours' doubles as a fresh process has them: a
// case run again, or after another, finds no analysers or records it did not make.
#include <gtest/gtest.h>

#include "app/framework/test/NeighbourDoubles.h"

namespace {

struct ResetNeighbours : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { fwtest::neighbours().reset(); }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetNeighbours);
    return true;
}();

}  // namespace
