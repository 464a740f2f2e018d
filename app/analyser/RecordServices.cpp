/*
 * Keeps one process-wide pointer in an atomic, so registering and reading need no lock; it starts
 * null.
 */
#include "app/analyser/RecordServices.h"

#include <atomic>

namespace Zorvan {
namespace Intelli {

namespace {

std::atomic<IRecordServices*> g_services{nullptr};

}  // namespace

void setRecordServices(IRecordServices* services) {
    g_services.store(services);
}

IRecordServices* recordServices() {
    return g_services.load();
}

}  // namespace Intelli
}  // namespace Zorvan
