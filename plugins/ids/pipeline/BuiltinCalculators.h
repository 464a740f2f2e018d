// The calculators, stream policies and distribution policies every graph finds by name.
#pragma once

namespace zvpipe {

// Registers, once per process, "CustomizeOp", "MergeCalculator", the "ByCameraId" and "ByBalance"
// distribution policies, "DistributionCalculator", "ImmediateInputStreamHandler",
// "DefaultInputStreamHandler", "InOrderOutputStreamHandler" and "IntraFrameSyncSet". Call it before
// the first graph is built; later calls do nothing. The names stay registered for the process.
void RegisterBuiltinCalculators();

}  // namespace zvpipe
