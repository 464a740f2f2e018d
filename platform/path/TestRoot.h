// A private camera root for one test: made fresh, set as KESTRAVO_ROOT, removed afterwards.
// Cases run one after the other in one process as well: each makes its own root, and code
// resolves camera paths at each use, so no case sees another's root.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/path/Environment.h"

namespace kv::test {

class ScopedCameraRoot {
public:
    ScopedCameraRoot() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestravo-root-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        m_root = made != nullptr ? made : "";
        kv::setEnvironment("KESTRAVO_ROOT", m_root.c_str());
        std::filesystem::create_directories(m_root + "/app");
    }
    ~ScopedCameraRoot() {
        kv::setEnvironment("KESTRAVO_ROOT", nullptr);
        std::error_code ec;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
    }
    ScopedCameraRoot(const ScopedCameraRoot&) = delete;
    ScopedCameraRoot& operator=(const ScopedCameraRoot&) = delete;

    const std::string& path() const { return m_root; }

private:
    std::string m_root;
};

// A root that singletons keep paths into lives until the process ends, so it is never destroyed;
// it is removed when the process exits normally, or every test process would leave one behind.
inline void removeAtExit(const std::string& path) {
    static std::mutex lock;
    static std::vector<std::string>* paths = new std::vector<std::string>;
    std::lock_guard<std::mutex> held(lock);
    if (paths->empty()) {
        std::atexit([] {
            std::error_code ec;
            for (const std::string& p : *paths) std::filesystem::remove_all(p, ec);
        });
    }
    paths->push_back(path);
}

}  // namespace kv::test
