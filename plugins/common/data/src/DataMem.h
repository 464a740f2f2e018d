// Allocation of the data model's own memory. Every view and check block goes through here, so that the
// memory manager's named handles can take over in one place.
#ifndef KV_PLUGIN_DATA_DATA_MEM_H
#define KV_PLUGIN_DATA_DATA_MEM_H

#include <cstddef>

namespace kvdata {

// The process-wide memory handle (never null here; an opaque token of the memory manager).
void* globalMemHandle();
void* allocCpu(void* memHandle, size_t size);
int freeCpu(void* memHandle, void* ptr);
// Outstanding blocks, for the tests' leak checks.
long liveBlocks();

} // namespace kvdata

#endif

namespace kvdata {

// Named memory handles for the operator handles that bring none of their own.
void* createMemHandle(const char* name);
int deleteMemHandle(void* handle);
const char* memHandleName(const void* handle);

} // namespace kvdata
