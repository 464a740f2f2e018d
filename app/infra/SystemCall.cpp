#include "app/infra/SystemCall.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/path/CameraPath.h"
#include "shared/base/Guard.h"
#include "shared/base/InfraLog.h"

namespace Zorvan {
namespace Infra {

namespace {

CMutex& launcherLock() {
    static CMutex lock;
    return lock;
}

std::string& launcherSetting() {
    static std::string path = "/usr/bin/ZorvanExec";
    return path;
}

std::string launcherPath() {
    CGuard guard(launcherLock());
    return kv::cameraPath(launcherSetting());
}

// In the child: close every inherited descriptor from 3 on, so the command gets none of ours.
void closeAllDescriptors() {
    char dirPath[64];
    std::snprintf(dirPath, sizeof dirPath, "/proc/%d/fd/", static_cast<int>(getpid()));
    DIR* dir = opendir(dirPath);
    if (dir == nullptr) {
        INFRA_ERROR("close_all_fd open dir:%s fail\n", dirPath);
        return;
    }
    int own = dirfd(dir);
    std::vector<int> fds;
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (!std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        int fd = std::atoi(name);
        if (fd >= 3) fds.push_back(fd);
    }
    closedir(dir);
    for (int fd : fds) {
        if (fd == own) continue;
        if (close(fd) != 0)
            INFRA_ERROR("close_all_fd close fd:%d fail, errno:%d, errmsg:%s\n", fd, errno,
                        std::strerror(errno));
    }
}

}  // namespace

void setLauncherPath(const char* path) {
    CGuard guard(launcherLock());
    launcherSetting() = path != nullptr ? path : "";
}

int systemCall(const char* command) {
    if (command == nullptr) return 1;
    std::string launcher = launcherPath();
    bool useLauncher = !launcher.empty() && access(launcher.c_str(), F_OK) == 0;
    if (!useLauncher) INFRA_INFO("linux_systemcall use Infra implement.\n");

    // Built before the fork: the child only executes.
    char shell[] = "/bin/sh";
    char sh[] = "sh";
    char dashC[] = "-c";
    std::string commandCopy = command;
    char* launcherArgs[] = {shell, sh, dashC, &commandCopy[0], nullptr};
    char* shellArgs[] = {sh, dashC, &commandCopy[0], nullptr};

    pid_t child = fork();
    if (child < 0) {
        INFRA_ERROR("vfork() failed>>>>\n");
        return -1;
    }
    if (child == 0) {
        if (useLauncher) {
            execv(launcher.c_str(), launcherArgs);
        } else {
            closeAllDescriptors();
            execv(shell, shellArgs);
        }
        _exit(127);
    }
    int status = 0;
    for (;;) {
        pid_t done = waitpid(child, &status, 0);
        if (done == child) return status;
        if (done < 0 && errno == EINTR) continue;
        return -1;
    }
}

int getProcessId() {
    return static_cast<int>(getpid());
}

}  // namespace Infra
}  // namespace Zorvan
