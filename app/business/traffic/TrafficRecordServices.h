// The traffic lines' record services (app/analyser/RecordServices.h): their record managers,
// snapshot database, split groups, timely snapshots and text translation, offered to the snapshot
// framework and the framework core below them.
#pragma once

namespace Zorvan {
namespace Intelli {

// Registers the services once per process; the program does at start-up.
void registerTrafficRecordServices();

}  // namespace Intelli
}  // namespace Zorvan
