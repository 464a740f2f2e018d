// The version record every component reports.
#pragma once

namespace Zorvan {
namespace Infra {

class CVersion {
public:
    // svn: "1234", "$Rev: 1234 $" or empty (0). date: the compiler's build-date form
    // ("May 22 2026"); an unknown month text gives month 13.
    CVersion(const char* name, int major, int minor, int revision, const char* svn,
             const char* date);

    // "[*] name major.minor.revision.svn Built in year/month/day [*]" at information level.
    void print() const;

    char name[32];
    int major;
    int minor;
    int revision;
    int svn;
    struct {
        int year;
        int month;
        int day;
        int reserved[5];
    } date;
};

// The foundation library's own record ("Infra" 3.0.0), which the thread manager logs when it is
// created.
const CVersion& infraVersion();

namespace Detail {
// Month 1-12 of a three-letter English month text, 13 when none matches.
int monthFromText(const char* text);
}  // namespace Detail

}  // namespace Infra
}  // namespace Zorvan
