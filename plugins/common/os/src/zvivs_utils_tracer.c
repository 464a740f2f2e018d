/* Thread tracer: per-thread preallocated sample buffers written without locks, reported as
 * trace-event JSON; and timing statistics over cycles of frames. */
#include "plugins/common/os/zvivs_utils_tracer.h"

#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/src/zvu_tracer.h"

#define TRACER_MAX_THREADS (128)
#define TRACER_MAX_SAMPLES (65536)

typedef struct {
    const char* cat;
    const char* name;
    const char* ph;
    int64_t tsNs;
    int64_t ttsNs;
    int64_t preempted;
    int64_t voluntary;
    int32_t cpuId;
    int32_t batchSize;
    int32_t frameId;
    void* algHandle;
    int32_t cameraId;
} TracerSample;

typedef struct {
    char name[128]; /* a copy: the signing thread's own name may not outlive the tracer */
    unsigned long tid;
    int32_t count;
    TracerSample* samples;
} TracerThread;

static TracerThread s_threads[TRACER_MAX_THREADS];
static int32_t s_threadCnt;
static int64_t s_baseNs;
static int64_t s_cutoffNs;
static pthread_mutex_t s_signLock = PTHREAD_MUTEX_INITIALIZER;

static int64_t ns_of(clockid_t clk) {
    struct timespec ts;
    clock_gettime(clk, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int32_t ZVIVS_SDK_Utils_ThrTracer_SignIn(void* thread, const char* name) {
    (void)thread;
    pthread_mutex_lock(&s_signLock);
    if (s_threadCnt == 0) {
        s_baseNs = ns_of(CLOCK_MONOTONIC);
        struct timespec res;
        clock_getres(CLOCK_THREAD_CPUTIME_ID, &res);
        ZVU_INFO("ThreadTracer: clock resolution: %ld nsec.\n", (long)res.tv_nsec);
        s_cutoffNs = s_baseNs;
        const char* skip = getenv("THREADTRACERSKIP");
        if (skip) {
            long secs = strtol(skip, NULL, 10);
            s_cutoffNs += (int64_t)secs * 1000000000LL;
            ZVU_INFO("ThreadTracer: skipping the first %d seconds before recording.\n", (int)secs);
        }
    }
    if (s_threadCnt >= TRACER_MAX_THREADS) {
        pthread_mutex_unlock(&s_signLock);
        return ZVIVS_SDK_FAIL;
    }
    TracerThread* t = &s_threads[s_threadCnt];
    zvu_copy_name(t->name, name);
    t->tid = (unsigned long)pthread_self();
    t->count = 0;
    __atomic_store_n(&s_threadCnt, s_threadCnt + 1, __ATOMIC_RELEASE);
    ZVU_INFO("ThreadTracer:thread id: %lu, thread name: %s..\n", t->tid, t->name);
    pthread_mutex_unlock(&s_signLock);
    return 0;
}

int32_t ZVIVS_SDK_Utils_ThrTracer_Stamp(const char* cat, const char* ph,
                                        const ZVIVS_SDK_Utils_ThrTracerInfo* info) {
    int64_t wall = ns_of(CLOCK_MONOTONIC);
    int64_t cpu = ns_of(CLOCK_THREAD_CPUTIME_ID);
    struct rusage ru;
    if (getrusage(RUSAGE_THREAD, &ru) != 0) {
        ZVU_ERR("ThreadTracer: rusage() failed. Stopped Recording.\n");
        return ZVIVS_SDK_FAIL;
    }
    if (wall < s_cutoffNs) {
        ZVU_ERR("ThreadTracer: wall_nsec smaller than wallcutoff. Stopped Recording.\n");
        return ZVIVS_SDK_FAIL;
    }
    unsigned long self = (unsigned long)pthread_self();
    int32_t n = __atomic_load_n(&s_threadCnt, __ATOMIC_ACQUIRE);
    TracerThread* t = NULL;
    for (int32_t i = 0; i < n; ++i)
        if (s_threads[i].tid == self) {
            t = &s_threads[i];
            break;
        }
    if (!t) {
        ZVU_ERR(
            "ThreadTracer: Thread(%lu) was not signed in before recording the first time stamp.\n",
            self);
        ZVU_ERR("ThreadTracer: Recording has stopped due to sign-in error.\n");
        return ZVIVS_SDK_FAIL;
    }
    if (t->count >= TRACER_MAX_SAMPLES) {
        ZVU_ERR("ThreadTracer: can not recording samples. Limit(%d) reached.Thread id is:%lu\n",
                TRACER_MAX_SAMPLES, self);
        if (t->samples) memset(t->samples, 0, sizeof(TracerSample) * TRACER_MAX_SAMPLES);
        t->count = 0;
    }
    if (!t->samples) {
        ZVU_ERR("ThreadTracer:stamp sample ptr is null.\n");
        return ZVIVS_SDK_FAIL;
    }
    TracerSample* s = &t->samples[t->count];
    s->cat = cat;
    s->name = info ? info->name : NULL;
    s->ph = ph;
    s->tsNs = wall - s_baseNs;
    s->ttsNs = cpu;
    s->preempted = ru.ru_nivcsw;
    s->voluntary = ru.ru_nvcsw;
    s->cpuId = sched_getcpu();
    s->batchSize = info ? info->batchSize : 0;
    s->frameId = info ? info->frameId : 0;
    s->algHandle = info ? info->algHandle : NULL;
    s->cameraId = info ? info->cameraId : 0;
    t->count++;
    return 0;
}

int32_t ZVIVS_SDK_Utils_ThrTracer_Init(void) {
    ZVU_REPORT("ThreadTracer: iThreadCnt:%d\n", s_threadCnt);
    for (int32_t i = 0; i < s_threadCnt; ++i) {
        TracerSample* buf = ZVIVS_SDK_MemCalloc(sizeof(TracerSample) * TRACER_MAX_SAMPLES);
        ZVU_ASSERT(buf != NULL);
        if (s_threads[i].samples) ZVIVS_SDK_MemFree(s_threads[i].samples);
        s_threads[i].samples = buf;
        s_threads[i].count = 0;
    }
    return s_threadCnt;
}

int32_t ZVIVS_SDK_Utils_ThrTracer_Reset(void) {
    for (int32_t i = 0; i < s_threadCnt; ++i) {
        if (s_threads[i].samples)
            memset(s_threads[i].samples, 0, sizeof(TracerSample) * TRACER_MAX_SAMPLES);
        s_threads[i].count = 0;
    }
    return 0;
}

int32_t ZVIVS_SDK_Utils_ThrTracer_DeInit(void) {
    for (int32_t i = 0; i < s_threadCnt; ++i) {
        if (s_threads[i].samples) ZVIVS_SDK_MemFree(s_threads[i].samples);
        s_threads[i].samples = NULL;
        s_threads[i].count = 0;
    }
    return 0;
}

void zvu_tracer_forget_threads(void) {
    pthread_mutex_lock(&s_signLock);
    ZVIVS_SDK_Utils_ThrTracer_DeInit();
    memset(s_threads, 0, sizeof(s_threads));
    __atomic_store_n(&s_threadCnt, 0, __ATOMIC_RELEASE);
    pthread_mutex_unlock(&s_signLock);
}

static int same_name(const char* a, const char* b) {
    if (!a || !b) return a == b;
    return strcmp(a, b) == 0;
}

int32_t ZVIVS_SDK_Utils_ThrTracer_Report(const char* path) {
    if (s_threadCnt == 0) {
        ZVU_ERR("ThreadTracer: Nothing to report, 0 threads signed in.\n");
        return ZVIVS_SDK_FAIL;
    }
    FILE* f = path ? fopen(path, "w") : NULL;
    if (!f) return ZVIVS_SDK_FAIL;
    fputs("{\"traceEvents\":[\n", f);
    ZVU_REPORT("ThreadTracer:thread number: %d.\n", s_threadCnt);
    int written = 0, discarded = 0;
    for (int32_t i = 0; i < s_threadCnt; ++i) {
        TracerThread* t = &s_threads[i];
        if (t->count == 0) continue;
        if (!t->samples) {
            ZVU_ERR("ThreadTracer:report sample ptr is null.\n");
            fclose(f);
            return ZVIVS_SDK_FAIL;
        }
        for (int32_t k = 0; k < t->count; ++k) {
            TracerSample* s = &t->samples[k];
            char args[512];
            if (s->ph && s->ph[0] == 'E') {
                TracerSample* b = NULL;
                for (int32_t j = k - 1; j >= 0; --j)
                    if (same_name(t->samples[j].name, s->name) && t->samples[j].ph &&
                        t->samples[j].ph[0] == 'B') {
                        b = &t->samples[j];
                        break;
                    }
                if (!b) {
                    discarded++;
                    continue;
                }
                int64_t wallDiff = s->tsNs - b->tsNs;
                int64_t duty = wallDiff ? (s->ttsNs - b->ttsNs) * 100 / wallDiff : 0;
                snprintf(
                    args, sizeof(args),
                    "{\"preempted\":%lld,\"voluntary\":%lld,\"dutycycle(%%)\":%lld, \"cpuID\":%d, "
                    "\"batchSize\":%d, \"algHandle\":\"%p\", \"frameId\":%d, \"cameraId\":%d}",
                    (long long)(s->preempted - b->preempted),
                    (long long)(s->voluntary - b->voluntary), (long long)duty, s->cpuId,
                    s->batchSize, s->algHandle, s->frameId, s->cameraId);
            } else {
                snprintf(args, sizeof(args), "{}");
            }
            if (written > 0) fputs(",\n", f);
            fprintf(
                f,
                "{\"cat\":\"%s\",\"pid\":%lu,\"tid\":%lu,\"ts\":%lld,\"tts\":%lld,\"ph\":\"%s\","
                "\"name\":\"%s\",\"args\":%s}",
                s->cat ? s->cat : "", 0ul, t->tid, (long long)(s->tsNs / 1000),
                (long long)(s->ttsNs / 1000), s->ph ? s->ph : "", s->name ? s->name : "", args);
            written++;
        }
    }
    for (int32_t i = 0; i < s_threadCnt; ++i) {
        if (written > 0 || i > 0) fputs(",\n", f);
        fprintf(f,
                "{\"name\": \"thread_name\", \"ph\": \"M\", \"pid\":%ld, \"tid\":%lu, \"args\": { "
                "\"name\" : "
                "\"%s\" } }",
                0l, s_threads[i].tid, s_threads[i].name);
    }
    fputs("\n]}\n", f);
    fclose(f);
    ZVU_ERR("ThreadTracer: Wrote %d events (%d discarded) to %s\n", written, discarded, path);
    return 0;
}

int32_t ZVIVS_SDK_Utils_Time_Create(ZVIVS_SDK_Utils_TimeHndl* out,
                                    const ZVIVS_SDK_Utils_TimePrm* prm) {
    if (!prm || !out || prm->cycles == 0) {
        ZVU_ERR("zvivs_sdk_utils_Time_Create input param NULL\n");
        return ZVIVS_SDK_FAIL;
    }
    ZVIVS_SDK_Utils_TimeHndl h = ZVIVS_SDK_MemCalloc(sizeof(*h));
    if (!h) return ZVIVS_SDK_FAIL;
    h->results = ZVIVS_SDK_MemCalloc(sizeof(ZVIVS_SDK_Utils_TimeResult) * prm->cycles);
    h->top = ZVIVS_SDK_MemCalloc(sizeof(uint64_t) * 5);
    h->tails = ZVIVS_SDK_MemCalloc(sizeof(uint64_t) * 5);
    if (!h->results || !h->top || !h->tails) {
        ZVIVS_SDK_Utils_Time_Delete(h);
        return ZVIVS_SDK_FAIL;
    }
    h->cycles = prm->cycles;
    h->framesPerCycle = prm->framesPerCycle;
    h->print = prm->print;
    zvu_copy_name(h->name, prm->name);
    for (int i = 0; i < 5; ++i) h->tails[i] = UINT64_MAX;
    *out = h;
    return 0;
}

static void shift_in(uint64_t* list, int i, uint64_t v) {
    memmove(&list[i + 1], &list[i], sizeof(uint64_t) * (size_t)(4 - i));
    list[i] = v;
}

int32_t ZVIVS_SDK_Utils_Times_Process(ZVIVS_SDK_Utils_TimeHndl h, uint64_t value) {
    if (!h) {
        ZVU_ERR("zvivs_sdk_utils_Times_Process input param NULL\n");
        return ZVIVS_SDK_FAIL;
    }
    if (!h->results) {
        ZVU_ERR("zvivs_sdk_utils_Times_Process result param NULL\n");
        return ZVIVS_SDK_FAIL;
    }
    if (h->count == 0) {
        h->max = 0;
        h->min = value;
        h->sum = 0;
        h->avg = 0;
    } else if (value < h->min) {
        h->min = value;
    }
    h->sum += value;
    if (value > h->max) h->max = value;
    for (int i = 0; i < 5; ++i) {
        if (h->top[i] < value) {
            shift_in(h->top, i, value);
            break;
        }
        if (value < h->tails[i]) {
            shift_in(h->tails, i, value);
            break;
        }
    }
    h->count++;
    h->curFrames = h->count;
    if (h->count >= h->framesPerCycle) {
        h->avg = (float)h->sum / (float)h->count;
        h->count = 0;
        h->results[h->curCycle].min = h->min;
        h->results[h->curCycle].max = h->max;
        h->results[h->curCycle].avg = h->avg;
        if (h->print == 1)
            ZVU_INFO("%s time cost(us):[cycle/avg/max/min/cur_cost][%5d/%6.2f/%lld/%lld/%lld]\n",
                     h->name, (int)h->curCycle, h->avg, (long long)h->max, (long long)h->min,
                     (long long)value);
        h->curCycle = (h->curCycle + 1) % h->cycles;
        h->curFrames = 0;
        h->done = 1;
    }
    return 0;
}

int32_t ZVIVS_SDK_Utils_Time_Print(ZVIVS_SDK_Utils_TimeHndl h) {
    if (!h) {
        ZVU_ERR("zvivs_sdk_utils_Time_Print input param NULL\n");
        return ZVIVS_SDK_FAIL;
    }
    if (!h->results) {
        ZVU_ERR("zvivs_sdk_utils_Time_Print result param NULL\n");
        return ZVIVS_SDK_FAIL;
    }
    ZVU_REPORT("%s time cost(ms):\n", h->name);
    ZVU_REPORT("current cycle: %d, current frameId:%d %d frame per cycle\n", (int)h->curCycle,
               (int)h->curFrames, (int)h->framesPerCycle);
    ZVU_REPORT("|cycle       avg       max       min                        |\n");
    for (uint32_t i = 0; i < h->cycles; ++i) {
        ZVIVS_SDK_Utils_TimeResult* r = &h->results[i];
        if (r->min == 0 && r->max == 0 && r->avg == 0) continue;
        ZVU_REPORT("|%5d  [%6.2f]  [%6lld]  [%6lld]                        |\n", (int)i, r->avg,
                   (long long)r->max, (long long)r->min);
    }
    float cur = h->count ? (float)h->sum / (float)h->count : 0.0f;
    ZVU_REPORT("|curr     [%6.2f]  [%6lld]  [%6lld]                      |\n", cur,
               (long long)h->max, (long long)h->min);
    ZVU_REPORT("|Top-%d    ", 5);
    for (int i = 0; i < 5; ++i) printf("[%6lld]  ", (long long)h->top[i]);
    printf("|\n");
    ZVU_REPORT("|Tails-%d  ", 5);
    for (int i = 0; i < 5; ++i) printf("[%6lld]  ", (long long)h->tails[i]);
    printf("|\n");
    return 0;
}

int32_t ZVIVS_SDK_Utils_Time_Delete(ZVIVS_SDK_Utils_TimeHndl h) {
    if (!h) {
        ZVU_ERR("zvivs_sdk_utils_Time_Delete input param NULL\n");
        return ZVIVS_SDK_FAIL;
    }
    if (h->results) ZVIVS_SDK_MemFree(h->results);
    if (h->top) ZVIVS_SDK_MemFree(h->top);
    if (h->tails) ZVIVS_SDK_MemFree(h->tails);
    ZVIVS_SDK_MemFree(h);
    return 0;
}
