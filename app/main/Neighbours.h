// Entry points of other subsystems that the start-up calls, as their subsystems define them.
#pragma once

// The SD-card storage unit's mount checker: timer "mountcheck", first delay 60000 ms, period
// 10000 ms (analyser, snapshot and event framework).
void startSDMountCheck();
