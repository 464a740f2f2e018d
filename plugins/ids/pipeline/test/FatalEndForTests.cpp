// The pipeline's fatal end parks the failing thread for good; a death test needs the process to
// end, so the test binaries end it after the first fatal line.
#include <cstdlib>

#include "plugins/ids/pipeline/Log.h"

namespace {
const bool kFatalEndsTheProcess = [] {
    zvpipe::internal::SetFatalEndForTest(&std::abort);
    return true;
}();
}  // namespace
