#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "app/dsp/dsp_log.h"
#include "app/dsp/em_store.h"
#include "app/dsp/sot_trace.h"

static_assert(sizeof(SOT_TRACE_OBJ) == 20, "object list element is 20 bytes");

namespace {

struct TraceHead {
    uint32_t objId;
    uint8_t head, count, cap, pad;
    int32_t state;
    int32_t stateCnt;
    int32_t motion;
    SOT_BOX ref;
    int32_t stillCnt;
};
static_assert(sizeof(TraceHead) == 32, "trace record head is 32 bytes");

SOT_BOX* ringOf(TraceHead* t) {
    return reinterpret_cast<SOT_BOX*>(t + 1);
}

bool near(const SOT_BOX& a, const SOT_BOX& b) {
    bool tl = std::abs(a.left - b.left) <= 29 && std::abs(a.top - b.top) <= 29;
    bool br = std::abs(a.right - b.right) <= 29 && std::abs(a.bottom - b.bottom) <= 29;
    return tl || br;
}

void push(TraceHead* t, const SOT_BOX& b) {
    if (t->count < t->cap) {
        ringOf(t)[(t->head + t->count) % t->cap] = b;
        t->count++;
    } else {
        ringOf(t)[t->head] = b;
        t->head = static_cast<uint8_t>((t->head + 1) % t->cap);
    }
}

}  // namespace

struct SOT_TRACE {
    uint8_t traceLen;
    uint16_t hysteresis;
    std::vector<uint8_t> scratch;
    EM_STORE* store;
};

extern "C" {

int SOT_traceCreate(const SOT_TRACE_PARAM* param, SOT_TRACE** handle) {
    if (param == nullptr || handle == nullptr) return -1;
    if (param->traceLen == 0) {
        DSP_LOG(OSA_LOG_ERR, "traceLen is zero\n");
        return -1;
    }
    auto* h = new (std::nothrow) SOT_TRACE();
    if (h == nullptr) return -1;
    h->traceLen = param->traceLen;
    h->hysteresis = param->hysteresis;
    h->scratch.assign(32 + 8u * param->traceLen, 0);
    EM_PARAM ep{param->objCapacity, (param->traceLen + 4) * 8, param->expiryMs, 0};
    h->store = em_create(&ep);
    if (h->store == nullptr) {
        delete h;
        return -1;
    }
    *handle = h;
    return 0;
}

int SOT_traceUpdate(SOT_TRACE* h, const SOT_TRACE_OBJ* objs, uint32_t count) {
    if (h == nullptr || objs == nullptr) return -1;
    const int32_t hyst = h->hysteresis;
    for (uint32_t i = 0; i < count; ++i) {
        const SOT_TRACE_OBJ& o = objs[i];
        int32_t key = static_cast<int32_t>(o.objId);
        if (o.action == SOT_ACTION_GONE) {
            if (em_take(h->store, key, nullptr) != 0)
                DSP_LOG(OSA_LOG_WARN, "delete from rbtree fail, objId:%u\n", o.objId);
            continue;
        }
        if (o.action != SOT_ACTION_NEW && o.action != SOT_ACTION_UPDATE) continue;
        auto* t = static_cast<TraceHead*>(em_find(h->store, key));
        if (t != nullptr) {
            if (o.state == 1 && t->state != 1) {
                if (++t->stateCnt > hyst) {
                    t->state = 1;
                    t->stateCnt = hyst;
                }
            } else if (o.state == 2 && t->state != 2) {
                if (--t->stateCnt < 0) {
                    t->state = 2;
                    t->stateCnt = 0;
                }
            }
            if (!near(o.box, t->ref)) {
                t->ref = o.box;
                t->motion = 2;
                t->stillCnt = 0;
            } else if (t->motion == 1) {
                t->stillCnt = 0;
            } else if (++t->stillCnt > hyst) {
                t->motion = 1;
                t->stillCnt = 0;
            }
            push(t, o.box);
            continue;
        }
        std::fill(h->scratch.begin(), h->scratch.end(), 0);
        auto* n = reinterpret_cast<TraceHead*>(h->scratch.data());
        n->objId = o.objId;
        n->cap = h->traceLen;
        n->stateCnt = hyst;
        n->ref = o.box;
        push(n, o.box);
        if (em_insert(h->store, key, n) != 0)
            DSP_LOG(OSA_LOG_WARN, "insert rbtree fail, objId:%u\n", o.objId);
    }
    return 0;
}

int SOT_traceReset(SOT_TRACE* h) {
    return h == nullptr ? -1 : em_clear(h->store);
}

int SOT_traceGetSpeed(SOT_TRACE* h, uint32_t objId, SOT_SPEED* speed) {
    if (h == nullptr || speed == nullptr) return -1;
    auto* t = static_cast<TraceHead*>(em_find(h->store, static_cast<int32_t>(objId)));
    if (t == nullptr || t->count < 2) {
        DSP_LOG(OSA_LOG_WARN, "no trace info, objId:%d\n", static_cast<int>(objId));
        return -1;
    }
    const SOT_BOX& a = ringOf(t)[t->head];
    const SOT_BOX& b = ringOf(t)[(t->head + t->count - 1) % t->cap];
    int n = t->count - 1;
    speed->x = static_cast<int16_t>(((b.left + b.right) - (a.right + a.left)) / 2 / n);
    speed->y = static_cast<int16_t>(((b.top + b.bottom) - (a.bottom + a.top)) / 2 / n);
    return 0;
}

int SOT_traceGetState(SOT_TRACE* h, uint32_t objId, int32_t* state) {
    if (h == nullptr || state == nullptr) return -1;
    auto* t = static_cast<TraceHead*>(em_find(h->store, static_cast<int32_t>(objId)));
    if (t == nullptr || t->count == 0) {
        DSP_LOG(OSA_LOG_DBG, "no trace info, objId:%d\n", static_cast<int>(objId));
        *state = 0;
        return 0;
    }
    *state = t->state;
    return 0;
}

int SOT_traceGetMotion(SOT_TRACE* h, uint32_t objId, int32_t* status) {
    if (h == nullptr || status == nullptr) return -1;
    auto* t = static_cast<TraceHead*>(em_find(h->store, static_cast<int32_t>(objId)));
    if (t == nullptr) {
        DSP_LOG(OSA_LOG_DBG, "no trace for objId:%d\n", static_cast<int>(objId));
        return -1;
    }
    *status = t->motion;
    return 0;
}

int SOT_traceDestroy(SOT_TRACE* h) {
    if (h == nullptr) return -1;
    em_destroy(h->store);
    delete h;
    return 0;
}

}  // extern "C"
