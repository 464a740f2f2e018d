// The plug-ins that read their configuration path from the process environment
// ("IVS_CFG_FILE") all share one variable: a workflow sets it and runs the plug-in's Init under
// one process-wide lock, so no Init reads the value another workflow set in between.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Sets "IVS_CFG_FILE" to path (overwriting) and calls init, both under the lock. Returns 0 with
 * init's code in *initRc, or -1 when the variable could not be set (init is not called). */
int WKFL_cfgEnvInit(const char* path, int (*init)(void), int* initRc);

/* The same for a plug-in that reads the variable again after Init (at CreateHandle): sets it and
 * runs run(user) - open, Init, GetCap and CreateHandle - under the lock. 0 with run's code in
 * *runRc, or -1 when the variable could not be set (run is not called). */
int WKFL_cfgEnvRun(const char* path, int (*run)(void* user), void* user, int* runRc);

#ifdef __cplusplus
}
#endif
