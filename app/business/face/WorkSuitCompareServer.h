// The process-wide work-suit comparison server: it keeps the library of registered work suits and
// compares the suits seen on people against it. The operate-monitor line only makes sure it
// exists before the line runs; its requests and comparison work are added with the server itself.
#pragma once

#include <mutex>

namespace Zorvan {
namespace Intelli {

class CWorkSuitCompareServer {
public:
    // Created under a mutex on first use; lives until the process ends.
    static CWorkSuitCompareServer* instance() {
        static std::mutex mutex;
        static CWorkSuitCompareServer* server = nullptr;
        std::lock_guard<std::mutex> lock(mutex);
        if (server == nullptr) server = new CWorkSuitCompareServer;
        return server;
    }

    CWorkSuitCompareServer(const CWorkSuitCompareServer&) = delete;
    CWorkSuitCompareServer& operator=(const CWorkSuitCompareServer&) = delete;

private:
    CWorkSuitCompareServer() = default;
    ~CWorkSuitCompareServer() = default;
};

}  // namespace Intelli
}  // namespace Zorvan
