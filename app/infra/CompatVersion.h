// Global-namespace version record, the build date of the start-up, the include-version check,
// and the global forms of the text conversions and the shell command.
#pragma once

struct CVersion {
    // revision: the number after the first ':' of the text (or at its start); a text with 'M'
    // (locally modified files) is logged. date: the compiler's build-date form.
    CVersion(const char* name, int major, int minor, int build, const char* revision,
             const char* date);

    char name[32];
    int major;
    int minor;
    int build;
    int revision;
    int buildYear;
    int buildMonth;  // 13 when the month text is not recognised
    int buildDay;
};

namespace Zorvan {
namespace Infra {
struct BuildDate {
    int year;
    int month;
    int day;
};
// Reads "May 22 2026" into the process-wide build-date record.
void getBuildDateFromText(const char* date);
BuildDate getBuildDate();
}  // namespace Infra
}  // namespace Zorvan

struct IncludeVersionEntry {
    const char* name;
    const char* revision;
};

// Registers a library's table of header sets and revisions; false (and a log line) when a
// header set was seen before with another revision or a revision is not a number.
bool checkIncludeVersion(const void* owner, const char* library, const IncludeVersionEntry* table,
                         int count);

// Global form of the shell command (the GBK conversions are global in TextConvert.h).
int systemCall(const char* command);
