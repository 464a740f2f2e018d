// The data model's door to the plug-in's memory manager: every view, check block and work buffer
// is taken from a named memory handle (the global one when the owner has none).
#ifndef KV_PLUGIN_DATA_DATA_MEM_H
#define KV_PLUGIN_DATA_DATA_MEM_H

#include <cstddef>

namespace kvdata {

// The process-wide memory handle, or null when the memory module is not set up.
void* globalMemHandle();
void* allocCpu(void* memHandle, size_t size);
int freeCpu(void* memHandle, void* ptr);

// Named memory handles for the operator handles that bring none of their own (any memory type).
void* createMemHandle(const char* name);
int deleteMemHandle(void* handle);

}  // namespace kvdata

#endif
