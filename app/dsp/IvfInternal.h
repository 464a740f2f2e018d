// Start and stop of the parts of libivf, called by IVF_init and IVF_deInit only.
#pragma once

#include <stdint.h>

#include "app/dsp/ivf.h"

int IVF_memStart();
int IVF_memStop();
int IVF_nodeStart(uint8_t a, uint8_t b, uint8_t c, uint32_t maxNodes);
int IVF_nodeStop();

// What a size class holds (for checks of the pool policy): -1 when no class has that size.
int IVF_memClassInfo(uint32_t size, uint32_t* blkSize, uint32_t* sysCnt, uint32_t* freeCnt);

// How long the node's commands wait for their answers (ms, not 0), for tests of a handler that
// does not answer.
extern "C" int IVF_nodeSetAnswerWait(IVF_NODE* node, uint32_t ms);

// How long a handler may stay in one call once a stop was requested before it is taken as stuck
// (ms; 0 gives back the default of 4 s), for tests of a handler that does not return.
extern "C" void IVF_setStuckAfter(uint32_t ms);
// Whether IVF_requestStop was called, and how long a handler may stay in one call after it.
extern "C" bool IVF_stopRequested();
extern "C" uint32_t IVF_stuckAfterMs();
