/*
 * Keeps one PipeLog per pipe address for the whole process; LogOf makes an empty one on first use,
 * and ForgetPipe drops it so that a later pipe at the same address starts anew.
 */
#include "plugins/ids/host/test/PipeLog.h"

#include <map>
#include <mutex>

namespace hosttest {

namespace {
std::mutex g_pipes_mutex;
std::map<const zvpipe::ZvPipe*, PipeLog> g_pipes;
}  // namespace

PipeLog& LogOf(const zvpipe::ZvPipe* pipe) {
    std::lock_guard<std::mutex> lock(g_pipes_mutex);
    // The lock covers the lookup only, not the use of the returned entry.
    return g_pipes[pipe];
}

void ForgetPipe(const zvpipe::ZvPipe* pipe) {
    std::lock_guard<std::mutex> lock(g_pipes_mutex);
    g_pipes.erase(pipe);
}

std::string GraphDir() {
    return KV_HOST_TEST_DIR "/graphs";
}

}  // namespace hosttest
