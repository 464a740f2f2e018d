// File names given on the debug console stay inside the program's dump directory.
#pragma once

#include <string>

namespace zvpipe {

// A plain relative name (no "..", nothing absolute) becomes its camera path in the dump
// directory; an empty word gives an empty path (log only). Others are refused with a log line.
bool ConsoleDumpFile(const std::string& word, std::string* out);

}  // namespace zvpipe
