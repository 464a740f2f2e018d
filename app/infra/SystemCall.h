// Shell commands and the process id.
#pragma once

namespace Zorvan {
namespace Infra {

// Runs the command with "/bin/sh -c" and waits for it. 1 for a null command, -1 when no child
// could be made or waited for, else the raw wait status (exit code in the second byte).
//
// When the launcher "ZorvanExec" is installed, the command runs through it. The launcher's
// location is a setting: setLauncherPath (default "/usr/bin/ZorvanExec", resolved as a camera
// path); the program never runs a launcher found relative to its working directory.
int systemCall(const char* command);
void setLauncherPath(const char* path);

int getProcessId();

}  // namespace Infra
}  // namespace Zorvan
