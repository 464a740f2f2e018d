// A camera of its own for each statistics case: a private root with a scenario (product items,
// configurations, channels), the stand-in platform's components and the request relay's socket,
// the database components, rows read and written straight through sqlite3, and a client that
// sends requests over the relay's socket as an outside client does.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "platform/path/TestRoot.h"

namespace stattest {

Json::Value parse(const std::string& text);

class StatTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the stand-in platform on a scenario: the product definition file, configurations by
    // name and the channel count.
    void platform(const Json::Value& pd, const Json::Value& configs = Json::Value(),
                  int videoChannels = 2);
    // A configuration change as the platform pushes it.
    void push(const std::string& name, const Json::Value& value);
    // One request over the relay's socket: {"result", "reply"}; null when no answer came in 20 s.
    Json::Value request(const std::string& service, const std::string& method,
                        const Json::Value& params, int channel = 0);

    std::string root() const { return m_root.path(); }
    // The file of a camera path under this case's root.
    std::string file(const std::string& cameraPath) const;
    // The overlay lines of one kind the stand-in platform was sent, in order.
    std::vector<Json::Value> overlayLines(int kind) const;
    // A directory of databases no other case of the process has used.
    static std::string uniqueDirectory();

    kv::test::ScopedCameraRoot m_root;
    bool m_started = false;
};

// The camera root's database folder ("/mnt/appdata/Database") as a small file system of this
// process's own mount namespace, filled up: the statistics stores find no room there to open
// their databases until makeRoom(). Made before the stand-in platform starts (a process with
// threads gets no user namespace), in a case that runs in a process of its own
// (kv::test::inOwnProcess): its mounts are the process's.
class FullFlash {
public:
    explicit FullFlash(const std::string& root);
    ~FullFlash();
    FullFlash(const FullFlash&) = delete;
    FullFlash& operator=(const FullFlash&) = delete;
    // Why the machine allows none (no mount namespace, no small file system); empty when made.
    const std::string& unavailable() const { return m_unavailable; }
    // Removes what fills it.
    void makeRoom();

private:
    std::string m_folder;
    std::string m_unavailable;
    bool m_mounted = false;
};

// sqlite3 on a database file: the one value of a query (-1 when it fails), or a statement run.
long long scalar(const std::string& file, const std::string& sql);
bool execute(const std::string& file, const std::string& sql);
// Sets (or clears) the flash-wear flag of the process.
void setEmmcDying(bool dying);
// Calendar seconds of "yyyy-MM-dd HH:mm:ss" (as the statistics rows store them).
long long seconds(const char* text);

}  // namespace stattest
