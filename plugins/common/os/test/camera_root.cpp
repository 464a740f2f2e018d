// The run's root for the whole binary, set before any thread starts: the report files of the cases
// live in their own folders under /tmp, and a console file word is taken only inside the root.
#include <stdlib.h>

namespace {

[[maybe_unused]] const int g_root = setenv("KESTRAVO_ROOT", "/tmp", 1);

}  // namespace
