/* The OS abstraction of the plug-ins' utility library, all modules. */
#ifndef ZVIVS_OSA_H
#define ZVIVS_OSA_H

#include "plugins/common/os/zvivs_osa_atomic.h"
#include "plugins/common/os/zvivs_osa_msgq.h"
#include "plugins/common/os/zvivs_osa_mutex.h"
#include "plugins/common/os/zvivs_osa_que.h"
#include "plugins/common/os/zvivs_osa_sem.h"
#include "plugins/common/os/zvivs_osa_system.h"
#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_osa_tsk.h"

#endif
