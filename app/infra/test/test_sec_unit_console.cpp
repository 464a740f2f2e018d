/*
 * Prints one fixed message through secUnitPrint under different colour modes and alarm flags, and
 * compares the captured text with the expected line, escape codes and newline included.
 */
#include <gtest/gtest.h>

#include "app/infra/SecUnitConsole.h"
#include "shared/base/Log.h"
#include "shared/base/test/Capture.h"

using kv::test::captured;
using namespace Zorvan::Infra;

namespace {

// The colour mode is the log's, process-wide: each case puts it back.
class SecUnitConsole : public testing::Test {
protected:
    void TearDown() override { setLogColour(LogColour::terminal); }
};

}  // namespace

TEST_F(SecUnitConsole, linesColourAsTheLogDoes) {
    struct Case {
        LogColour mode;
        bool alarm;
        const char* expected;
    } cases[] = {{LogColour::always, false, "\033[1;33;40m|SecurityUnit|m 7|F.cpp:9\033[0m\n"},
                 {LogColour::always, true, "\033[1;31;40m|SecurityUnit|m 7|F.cpp:9\033[0m\n"},
                 {LogColour::terminal, true, "|SecurityUnit|m 7|F.cpp:9\n"},  // a file: plain
                 {LogColour::never, false, "|SecurityUnit|m 7|F.cpp:9\n"}};
    for (const Case& c : cases) {
        setLogColour(c.mode);
        // The format and its argument give "m 7", and "F.cpp" with 9 gives the tail; alarm changes
        // just the colour code, from 1;33 to 1;31.
        EXPECT_EQ(captured([&] { Detail::secUnitPrint(c.alarm, "F.cpp", 9, "m %d", 7); }),
                  c.expected);
    }
}
