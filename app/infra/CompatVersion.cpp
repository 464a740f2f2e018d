#include "app/infra/CompatVersion.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/infra/CompatMutex.h"
#include "app/infra/SystemCall.h"
#include "shared/base/InfraLog.h"
#include "shared/base/Version.h"

CVersion::CVersion(const char* name_, int major_, int minor_, int build_, const char* revisionText,
                   const char* date)
    : major(major_),
      minor(minor_),
      build(build_),
      revision(0),
      buildYear(0),
      buildMonth(13),
      buildDay(0) {
    std::memset(name, 0, sizeof name);
    if (name_ != nullptr) std::strncpy(name, name_, sizeof name - 1);
    if (revisionText != nullptr) {
        const char* colon = std::strchr(revisionText, ':');
        std::sscanf(colon != nullptr ? colon + 1 : revisionText, "%d", &revision);
        if (std::strchr(revisionText, 'M') != nullptr && Zorvan::Infra::getLogLevel() >= 4)
            Zorvan::Infra::logFilter(4, "Infra", "Src/Version", "CVersion", 122,
                                     Zorvan::Infra::Detail::infraRevision,
                                     "Some [%s] files are not commit to SVN server. It compied "
                                     "wtih local modified files.\n",
                                     name);
    }
    if (date != nullptr) {
        buildMonth = Zorvan::Infra::Detail::monthFromText(date);
        if (std::strlen(date) > 3) std::sscanf(date + 3, "%d %d", &buildDay, &buildYear);
    }
}

namespace Zorvan {
namespace Infra {

namespace {
BuildDate g_buildDate = {0, 0, 0};
}

void getBuildDateFromText(const char* date) {
    BuildDate d = {0, 13, 0};
    if (date != nullptr) {
        d.month = Detail::monthFromText(date);
        if (std::strlen(date) > 3) std::sscanf(date + 3, "%d %d", &d.day, &d.year);
    }
    g_buildDate = d;
}

BuildDate getBuildDate() {
    return g_buildDate;
}

}  // namespace Infra
}  // namespace Zorvan

namespace {

struct VersionTable {
    std::string library;
    std::vector<std::pair<std::string, std::string>> entries;
};

class CCheckIncludeVersionInter {
public:
    static CCheckIncludeVersionInter& instance() {
        static CCheckIncludeVersionInter* checker = new CCheckIncludeVersionInter();
        return *checker;
    }

    bool check(const char* library, const IncludeVersionEntry* table, int count) {
        CMutexGuard guard(m_mutex);
        VersionTable incoming;
        incoming.library = library != nullptr ? library : "";
        logLibName(4, "Infra", "check include version:%s\n", incoming.library.c_str());
        std::vector<size_t> notNumeric;
        for (int i = 0; i < count; ++i) {
            std::string name = table[i].name != nullptr ? table[i].name : "";
            std::string revision = table[i].revision != nullptr ? table[i].revision : "";
            logLibName(4, "Infra", "%s %s\n", name.c_str(), revision.c_str());
            bool numeric = !revision.empty();
            for (char c : revision)
                if (!std::isdigit(static_cast<unsigned char>(c))) numeric = false;
            if (!numeric) {
                notNumeric.push_back(incoming.entries.size());
                m_allNumeric = false;
            }
            incoming.entries.emplace_back(name, revision);
        }
        bool ok = true;
        if (notNumeric.empty()) {
            for (const VersionTable& earlier : m_tables) {
                bool mismatch = false;
                for (const auto& a : earlier.entries)
                    for (const auto& b : incoming.entries)
                        if (a.first == b.first && a.second != b.second) {
                            if (!mismatch)
                                INFRA_ERROR("this:%p check include version failed\n",
                                            static_cast<void*>(this));
                            mismatch = true;
                            INFRA_ERROR("this:%p %s %s %s\n", static_cast<void*>(this),
                                        earlier.library.c_str(), a.first.c_str(), a.second.c_str());
                            INFRA_ERROR("this:%p %s %s %s\n", static_cast<void*>(this),
                                        incoming.library.c_str(), b.first.c_str(),
                                        b.second.c_str());
                        }
                if (mismatch) {
                    ok = false;
                    break;
                }
            }
        } else {
            INFRA_ERROR("this:%p %s version error\n", static_cast<void*>(this),
                        incoming.library.c_str());
            for (size_t i : notNumeric)
                INFRA_ERROR("this:%p %s %s\n", static_cast<void*>(this),
                            incoming.entries[i].first.c_str(), incoming.entries[i].second.c_str());
            ok = false;
        }
        m_tables.push_back(incoming);
        if (!ok) m_allConsistent = false;
        return ok;
    }

private:
    struct CMutexGuard {
        explicit CMutexGuard(CMutex& m) : mutex(m) { mutex.Enter(); }
        ~CMutexGuard() { mutex.Leave(); }
        CMutex& mutex;
    };

    CCheckIncludeVersionInter() : m_mutex(CMutex::mutexFast) {}

    std::vector<VersionTable> m_tables;
    CMutex m_mutex;
    bool m_allConsistent = true;
    bool m_allNumeric = true;
};

}  // namespace

bool checkIncludeVersion(const void* owner, const char* library, const IncludeVersionEntry* table,
                         int count) {
    if (CCheckIncludeVersionInter::instance().check(library, table, count)) return true;
    INFRA_ERROR("this:%p check include version failed, assert\n", owner);
    return false;
}

namespace {

// The library registers the header sets it was built with at load time, before the entry runs:
// the one registration of the program's static initialisation.
class CInfraIncludeVersion {
public:
    CInfraIncludeVersion() {
        static const IncludeVersionEntry own[] = {
            {"app/infra/Infra", "1"},     {"app/infra/Memory", "1"},    {"app/infra/Utils", "1"},
            {"app/infra/MiniInfra", "1"}, {"app/infra/Component", "1"},
        };
        checkIncludeVersion(this, "Infra", own, 5);
    }
};

const CInfraIncludeVersion g_infraIncludeVersion;

}  // namespace

int systemCall(const char* command) {
    return Zorvan::Infra::systemCall(command);
}
