#include "plugins/ids/pipeline/StreamOutput.h"

#include <time.h>

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

int AddTimeToFile(std::ofstream& out) {
    if (!out.is_open()) {
        if (!IsLogLevelOff("PIPE", kLogError)) {
            LogMessage msg("IVS", "PIPE", kLogError, "table_util", "AddTimeToFile", __LINE__);
            msg << "file cannot be opened error: " << (int)out.rdstate();
            msg.Flush();
        }
        return -1;
    }
    out << '\n' << std::flush;
    const time_t now = time(nullptr);
    struct tm local;
    char buf[64];
    if (localtime_r(&now, &local) && asctime_r(&local, buf))
        out << buf;
    else
        out.setstate(std::ios::failbit);
    out << '\n' << std::flush;
    return 0;
}

static int TextDump(const std::string& path, const std::string& text, bool with_time, bool append,
                    const char* function) {
    std::ofstream out(path,
                      append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        if (!IsLogLevelOff("PIPE", kLogError)) {
            LogMessage msg("IVS", "PIPE", kLogError, "table_util", function, __LINE__);
            msg << "File cannot be created: " << path << " error: " << (int)out.rdstate();
            msg.Flush();
        }
        return -1;
    }
    if (with_time) AddTimeToFile(out);
    out << text << '\n' << std::flush;
    return 0;
}

int TextDumpToEndOfFile(const std::string& path, const std::string& text, bool with_time) {
    return TextDump(path, text, with_time, true, "TextDumpToEndOfFile");
}

int TextDumpToFile(const std::string& path, const std::string& text, bool with_time) {
    return TextDump(path, text, with_time, false, "TextDumpToFile");
}

uint64_t FileSizeOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in.is_open()) return 0;
    const std::streamoff end = in.tellg();
    return end > 0 ? (uint64_t)end : 0;
}

int DumpWithSizeLimit(const std::string& path, const std::string& text, uint64_t limit_kb,
                      bool with_time) {
    if (text.size() + FileSizeOf(path) >= limit_kb * 1024)
        return TextDumpToFile(path, text, with_time);
    return TextDumpToEndOfFile(path, text, with_time);
}

int StreamOutput(const std::string& text, const std::string& path, uint64_t limit_kb,
                 uint32_t flags, int level) {
    if (!((flags & kStreamOutputFileOnly) && !path.empty())) {
        if (level == 6 || !IsLogLevelOff("PIPE", level)) {
            LogMessage msg("IVS", "PIPE", level, "table_util", "StreamOutput", __LINE__);
            msg.stream() << '\n' << text << '\n';
            msg.Flush();
        }
        if (path.empty()) return 0;
    }
    const bool with_time = !(flags & kStreamOutputNoTime);
    if (limit_kb != 0) return DumpWithSizeLimit(path, text, limit_kb, with_time);
    return TextDumpToEndOfFile(path, text, with_time);
}

void StreamOutput(std::ostringstream& text, const std::string& path, uint64_t limit_kb,
                  uint32_t flags, int level) {
    StreamOutput(text.str(), path, limit_kb, flags, level);
}

}  // namespace zvpipe
