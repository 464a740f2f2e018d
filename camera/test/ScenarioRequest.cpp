/*
 * Runs the Python request client as a child process for one request and turns its output into a
 * JSON answer. The parameters go out as a command-line argument, the client's output lands in
 * "request.json" under the run's root, and that file is parsed once the child has ended. The file
 * name is fixed, so two requests to the same run must not overlap.
 */
#include "camera/test/ScenarioRequest.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace kv::e2e {

bool scenarioRequest(const ScenarioRun& s, const std::string& service, const std::string& method,
                     const Json::Value& params, Json::Value& answer, std::string& error) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    const std::string outPath = s.run().root() + "/request.json";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in the order they were added, so stderr joins the file opened just before
    // and a failing client's message ends up in `error`.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = {"python3",
                                     s.dir() + "/../../scripts/rpc",
                                     "--timeout",
                                     "10",
                                     "--socket",
                                     s.run().root() + "/scenario/rpc.sock",
                                     service,
                                     method,
                                     Json::writeString(w, params)};
    std::vector<char*> argv;
    // Pointers are taken only once args is complete: a later push_back could move the strings and
    // leave argv dangling.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start the request client";
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::ifstream in(outPath);
    std::stringstream text;
    text << in.rdbuf();
    Json::CharReaderBuilder builder;
    std::istringstream doc(text.str());
    std::string errors;
    if (!Json::parseFromStream(builder, doc, &answer, &errors) || !answer.isObject()) {
        error = "rpc " + service + " " + method + ": " + text.str();
        return false;
    }
    return true;
}

}  // namespace kv::e2e
