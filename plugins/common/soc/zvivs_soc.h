/*
 * Declares one argument-free function with C linkage, so C and C++ callers link to the same
 * symbol.
 */
#ifndef ZVIVS_SOC_H
#define ZVIVS_SOC_H
#ifdef __cplusplus
extern "C" {
#endif
int ZV_SOC_placeholder(void);
#ifdef __cplusplus
}
#endif
#endif
