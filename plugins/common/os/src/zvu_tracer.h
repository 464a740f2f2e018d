/* Test view of the thread tracer. Never installed for callers. */
#ifndef ZVU_TRACER_H
#define ZVU_TRACER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Frees every buffer and forgets every signed-in thread, so that a test case starts with an
 * empty thread table whatever cases ran before it in the process. */
void zvu_tracer_forget_threads(void);

#ifdef __cplusplus
}
#endif

#endif
