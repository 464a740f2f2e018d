// The camera's SD cards through the platform's storage interface: the cards present at start are
// mounted, the platform's status notices (card inserted, removed) are followed, and callers learn
// the mount path to store on and its capacity. SDMountCheckHelper watches cameras whose
// application storage is an NFS mount of the SD directory and remounts it on a stale handle.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>

#include "shared/base/Mutex.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

class CSDStorage {
public:
    // Created on first use (mounting the cards present then).
    static CSDStorage* instance();

    CSDStorage();
    virtual ~CSDStorage();
    CSDStorage(const CSDStorage&) = delete;
    CSDStorage& operator=(const CSDStorage&) = delete;

    // The mount path of the first card in name order; false without a card.
    bool getSDcard(std::string& path);
    // Total and remaining capacity of the card mounted at path, as the platform reports them.
    bool getCapability(const std::string& path, int32_t& total, int32_t& remaining);
    // The platform's status notice (status at byte 4, device name at byte 8).
    void onStatusNotify(const void* notice);

    // Test view.
    std::map<std::string, std::string> devices();

private:
    // Mounts the device and records its path when it has a partition.
    void mountAndRecord(const char* name, const char* mountFailedFormat);

    Infra::CMutex m_mutex;
    std::map<std::string, std::string> m_devMap;
};

class SDMountCheckHelper {
public:
    // Created on the first call; later calls return it unchanged.
    static SDMountCheckHelper* instance(unsigned firstDelayMs, unsigned periodMs);

    SDMountCheckHelper(unsigned firstDelayMs, unsigned periodMs);
    virtual ~SDMountCheckHelper();
    SDMountCheckHelper(const SDMountCheckHelper&) = delete;
    SDMountCheckHelper& operator=(const SDMountCheckHelper&) = delete;

    // Starts the "mountcheck" timer.
    void startSDMountCheck();
    // One run of the check.
    void MountcheckProc(unsigned long param);
    // 1: the df output names a stale "Kestravo" handle; 0: it does not; -1: df could not run.
    int checkStaleHandle();

    unsigned getFirstDelay() const { return m_firstDelay; }
    unsigned getPeriod() const { return m_period; }
    bool isStarted() const { return m_timer.isStarted(); }

protected:
    // The product definition item "IPXCaps" (null when the service gives none).
    virtual Json::Value askIpxCaps();
    // Runs a shell command line and waits for it.
    virtual void runCommand(const std::string& command);
    // Opens a pipe reading the command's output; null when it cannot.
    virtual FILE* openPipe(const std::string& command);
    virtual void closePipe(FILE* pipe);
    virtual void sleepMs(int ms);

private:
    unsigned m_firstDelay;
    unsigned m_period;
    Infra::CTimer m_timer;
    Json::Value m_ipxCaps;
    int m_ipxAsks;
};

}  // namespace Intelli
}  // namespace Zorvan

// The start-up's mount check: first run after 60 s, then every 10 s.
void startSDMountCheck();
