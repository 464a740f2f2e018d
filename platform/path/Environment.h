// The process environment, changed while other threads read it.
//
// glibc's setenv moves the variable table to a bigger block when it adds a name and frees the
// old block, while a getenv in another thread (ours, the C library's, a plug-in's) may still be
// walking it. Changes that can happen while other threads run - a workflow handing its plug-in
// the configuration file, a test setting its camera root - go through setEnvironment, which adds
// names without freeing any table a reader may hold; code that reads a variable on any thread
// reads it through environmentValue, which sees each change whole.
#pragma once

#ifdef __cplusplus
#include <string>

namespace kv {

// The value of name, copied; false (value untouched) when it is not set.
bool environmentValue(const char* name, std::string* value);

// Sets name to value (overwriting), or removes it when value is null. 0, or -1 on a bad name or
// no memory.
int setEnvironment(const char* name, const char* value);

}  // namespace kv

extern "C" {
#endif

/* C form of kv::setEnvironment for the procedural layers. */
int kv_set_environment(const char* name, const char* value);

#ifdef __cplusplus
}
#endif
