// The one path by which debug tables and statistics reach the pipeline log and dump files.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace zvpipe {

enum StreamOutputFlags : uint32_t {
    kStreamOutputNoTime = 1,    // no time-stamp block in the file
    kStreamOutputFileOnly = 2,  // no log line when a path is given
};

// Logs the text (level 6 always, other levels when on for "PIPE") and, with a path, writes it to
// the file; limit_kb 0 lets the file grow, otherwise the file restarts when it would reach the
// limit.
int StreamOutput(const std::string& text, const std::string& path, uint64_t limit_kb,
                 uint32_t flags, int level);
void StreamOutput(std::ostringstream& text, const std::string& path, uint64_t limit_kb,
                  uint32_t flags, int level);

int TextDumpToEndOfFile(const std::string& path, const std::string& text, bool with_time);
int TextDumpToFile(const std::string& path, const std::string& text, bool with_time);
int DumpWithSizeLimit(const std::string& path, const std::string& text, uint64_t limit_kb,
                      bool with_time);
uint64_t FileSizeOf(const std::string& path);
int AddTimeToFile(std::ofstream& out);

}  // namespace zvpipe
