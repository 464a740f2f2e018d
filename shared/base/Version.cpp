#include "shared/base/Version.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "shared/base/InfraLog.h"

namespace Zorvan {
namespace Infra {

namespace Detail {
int monthFromText(const char* text) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text == nullptr) return 13;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(text, months[i], 3) == 0) return i + 1;
    return 13;
}
}  // namespace Detail

CVersion::CVersion(const char* name_, int major_, int minor_, int revision_, const char* svnText,
                   const char* dateText)
    : major(major_), minor(minor_), revision(revision_), svn(0) {
    std::memset(name, 0, sizeof name);
    if (name_ != nullptr) std::strncpy(name, name_, sizeof name - 1);
    std::memset(&date, 0, sizeof date);

    if (svnText != nullptr) {
        if (std::isdigit(static_cast<unsigned char>(svnText[0]))) {
            std::sscanf(svnText, "%d", &svn);
        } else {
            svn = 0;
            std::sscanf(svnText, "%*[$a-zA-Z:]%d", &svn);
        }
    }
    if (dateText != nullptr) {
        date.month = Detail::monthFromText(dateText);
        if (std::strlen(dateText) > 3) std::sscanf(dateText + 3, "%d %d", &date.day, &date.year);
    } else {
        date.month = 13;
    }
}

void CVersion::print() const {
    INFRA_INFO("[*] %s %d.%d.%d.%d Built in %d/%2d/%2d [*]\n", name, major, minor, revision, svn,
               date.year, date.month, date.day);
}

const CVersion& infraVersion() {
    static const CVersion version("Infra", 3, 0, 0, Detail::infraRevision, __DATE__);
    return version;
}

}  // namespace Infra
}  // namespace Zorvan
