// The simple object tracker. Every buffer is allocated at creation; a frame allocates nothing.
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "app/dsp/dsp_log.h"
#include "app/dsp/sot_tracker.h"
#include "app/dsp/wkfl_comm.h"

static_assert(sizeof(SOT_DETECTION) == 16, "detection is 16 bytes");
static_assert(sizeof(SOT_REGION) == 128, "region is 128 bytes");
static_assert(sizeof(SOT_OUT_ITEM) == 160, "output item is 160 bytes");

namespace {

constexpr uint32_t kFirstId = 1, kLastId = 0x7fffffffu;

struct Track {
    Track* next;
    Track* prev;
    uint32_t id;
    SOT_RECT box;
    SOT_RECT box2;
    uint8_t state;
    uint32_t timer;
    const SOT_DETECTION* match;
};

struct Element {
    uint32_t row, col;
    uint8_t sim;
};

struct Tracker {
    SOT_TRACKER_PARAM p;
    uint32_t period;
    uint8_t debug = 0;
    uint32_t nextId = kFirstId;
    std::vector<Track> nodes;
    Track freeHead, activeHead;
    uint32_t rgnNum = 0;
    std::vector<SOT_REGION> rgns;
    std::vector<SOT_DETECTION> filtered;
    std::vector<Track*> rows;
    std::vector<const SOT_DETECTION*> cols;
    std::vector<Element> sorted;  // highest similarity first, capacity N x N
    std::vector<uint8_t> rowUsed, colUsed;
};

void unlinkT(Track* t) {
    t->prev->next = t->next;
    t->next->prev = t->prev;
}
void pushFront(Track& head, Track* t) {
    t->next = head.next;
    t->prev = &head;
    head.next->prev = t;
    head.next = t;
}

Tracker* of(SOT_TRACKER_IF* t) {
    return t != nullptr ? static_cast<Tracker*>(t->priv) : nullptr;
}

bool centreIn(const SOT_RECT& r, int cx, int cy) {
    return cx >= r.left && cx <= r.right && cy >= r.top && cy <= r.bottom;
}

bool inRegion(const SOT_REGION& rg, int x, int y) {
    WKFL_POINT pt{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    return SDCom_isPointInRegion(&pt, reinterpret_cast<const WKFL_POLYGON*>(&rg.pointNum)) == 1;
}

void resetLocked(Tracker* k) {
    k->freeHead.next = k->freeHead.prev = &k->freeHead;
    k->activeHead.next = k->activeHead.prev = &k->activeHead;
    for (auto& n : k->nodes) pushFront(k->freeHead, &n);
    k->nextId = kFirstId;
}

}  // namespace

extern "C" {

int SOT_reset(SOT_TRACKER_IF* t) {
    Tracker* k = of(t);
    if (k == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args\n");
        return -1;
    }
    resetLocked(k);
    return 0;
}

int SOT_setRegions(SOT_TRACKER_IF* t, uint32_t count, const SOT_REGION* regions) {
    Tracker* k = of(t);
    if (k == nullptr) return -1;
    if (count > 32) {
        DSP_LOG(OSA_LOG_WARN, "rgnNum %u is bigger than %u\n", count, 32u);
        return -1;
    }
    if (count > 0 && regions == nullptr) {
        DSP_LOG(OSA_LOG_WARN, "rgnNum is %u and pRgnInfo is NULL\n", count);
        return -1;
    }
    if (count > 0) std::memcpy(k->rgns.data(), regions, count * sizeof(SOT_REGION));
    for (uint32_t i = 0; i < count; ++i)
        if (k->rgns[i].pointNum > 30) k->rgns[i].pointNum = 30;  // a region holds 30 points
    k->rgnNum = count;
    return 0;
}

int SOT_control(SOT_TRACKER_IF* t, uint32_t code, const void* value) {
    Tracker* k = of(t);
    if (k == nullptr || value == nullptr) return -1;
    switch (code) {
        case 0:
            k->debug = *static_cast<const uint8_t*>(value);
            break;
        case 1:
            std::memcpy(&k->p.loseMs, value, 4);
            break;
        case 2:
            std::memcpy(&k->p.frameRate, value, 2);
            break;
        default:
            DSP_LOG(OSA_LOG_WARN, "unsupported ctrl %u\n", code);
            break;
    }
    return 0;
}

int SOT_process(SOT_TRACKER_IF* t, const SOT_DETECTIONS* in, SOT_OUTPUT* out) {
    Tracker* k = of(t);
    if (out != nullptr) out->count = 0;
    if (k == nullptr || in == nullptr || out == nullptr ||
        (in->count > 0 && in->items == nullptr)) {
        DSP_LOG(OSA_LOG_ERR, "invalid args\n");
        return -1;
    }
    const uint32_t N = k->p.maxTracks;
    const SOT_DETECTION* dets = in->items;
    uint32_t nd = in->count < N ? in->count : N;
    if (k->rgnNum > 0) {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < nd; ++i) {
            int cx = (dets[i].box.left + dets[i].box.right) / 2,
                cy = (dets[i].box.top + dets[i].box.bottom) / 2;
            for (uint32_t r = 0; r < k->rgnNum; ++r)
                if (inRegion(k->rgns[r], cx, cy)) {
                    k->filtered[kept++] = dets[i];
                    break;
                }
        }
        dets = k->filtered.data();
        nd = kept;
    }
    for (Track* a = k->activeHead.next; a != &k->activeHead; a = a->next) a->match = nullptr;
    if (k->p.version != 0) {
        DSP_LOG(OSA_LOG_ERR, "alg version %u not supported\n", k->p.version);
        return -1;
    }
    // Similarity table and its sorted elements.
    uint32_t nr = 0;
    for (Track* a = k->activeHead.next; a != &k->activeHead && nr < N; a = a->next)
        k->rows[nr++] = a;
    for (uint32_t c = 0; c < nd; ++c) k->cols[c] = &dets[c];
    size_t ne = 0;
    for (uint32_t r = 0; r < nr; ++r)
        for (uint32_t c = 0; c < nd; ++c) {
            const SOT_RECT& tb = k->rows[r]->box;
            const SOT_RECT& t2 = k->rows[r]->box2;
            const SOT_RECT& db = dets[c].box;
            int cx = (db.left + db.right) / 2, cy = (db.top + db.bottom) / 2;
            if (!centreIn(tb, cx, cy)) continue;
            int iw = std::min<int>(db.right, t2.right) - std::max<int>(db.left, t2.left);
            int ih = std::min<int>(db.bottom, t2.bottom) - std::max<int>(db.top, t2.top);
            if (iw <= 0 || ih <= 0) continue;
            double at = static_cast<double>(t2.right - t2.left) * (t2.bottom - t2.top);
            double ad = static_cast<double>(db.right - db.left) * (db.bottom - db.top);
            if (at <= 0 || ad <= 0) continue;
            auto sim = static_cast<uint32_t>(std::floor(100.0 * iw * ih / std::sqrt(at * ad)));
            if (sim > 100) sim = 100;
            if (sim < k->p.similarity) continue;
            if (ne >= k->sorted.size()) {
                DSP_LOG(OSA_LOG_WARN, "no more element\n");
                DSP_LOG(OSA_LOG_ERR, "SOT_buildSimilarTable fail, status:%d\n", -1);
                return -1;
            }
            size_t pos = ne;
            while (pos > 0 && k->sorted[pos - 1].sim < sim)
                --pos;  // after the last one at least as similar
            std::memmove(&k->sorted[pos + 1], &k->sorted[pos], (ne - pos) * sizeof(Element));
            k->sorted[pos] = Element{r, c, static_cast<uint8_t>(sim)};
            ++ne;
        }
    std::fill(k->rowUsed.begin(), k->rowUsed.begin() + nr, 0);
    std::fill(k->colUsed.begin(), k->colUsed.begin() + nd, 0);
    for (size_t i = 0; i < ne; ++i) {
        const Element& e = k->sorted[i];
        if (k->rowUsed[e.row] || k->colUsed[e.col]) continue;
        k->rowUsed[e.row] = k->colUsed[e.col] = 1;
        k->rows[e.row]->match = k->cols[e.col];
        if (k->debug)
            DSP_LOG(OSA_LOG_INFO, "[%u] match objId:%u similar:%u\n", k->p.trackerId,
                    k->rows[e.row]->id, e.sim);
    }
    for (uint32_t c = 0; c < nd; ++c) {
        if (k->colUsed[c]) continue;
        Track* n = k->freeHead.next;
        if (n == &k->freeHead) {
            DSP_LOG(OSA_LOG_WARN, "no free node any more\n");
            break;
        }
        unlinkT(n);
        std::memset(static_cast<void*>(n), 0, sizeof *n);
        n->id = k->nextId;
        k->nextId = k->nextId >= kLastId ? kFirstId : k->nextId + 1;
        n->state = SOT_ST_NEW;
        n->match = k->cols[c];
        pushFront(k->activeHead, n);
    }
    // States.
    for (Track* a = k->activeHead.next; a != &k->activeHead;) {
        Track* next = a->next;
        if (a->match != nullptr) {
            switch (a->state) {
                case SOT_ST_NEW:
                    a->state = k->p.confirmMs == 0 ? SOT_ST_CONFIRMED : SOT_ST_CONFIRMING;
                    a->timer = 0;
                    break;
                case SOT_ST_CONFIRMING:
                    a->timer += k->period;
                    if (a->timer >= k->p.confirmMs) a->state = SOT_ST_CONFIRMED;
                    break;
                case SOT_ST_TRACKED:
                    break;
                case SOT_ST_MISSING:
                    a->state = SOT_ST_TRACKED;
                    break;
                default:
                    DSP_LOG(OSA_LOG_WARN, "not support state %u\n", a->state);
                    break;
            }
            if (a->state != SOT_ST_LOST) a->box = a->box2 = a->match->box;
        } else {
            switch (a->state) {
                case SOT_ST_CONFIRMING:
                    unlinkT(a);
                    pushFront(k->freeHead, a);
                    break;
                case SOT_ST_TRACKED:
                    a->state = k->p.loseMs == 0 ? SOT_ST_LOST : SOT_ST_MISSING;
                    a->timer = 0;
                    break;
                case SOT_ST_MISSING:
                    a->timer += k->period;
                    if (a->timer >= k->p.loseMs) a->state = SOT_ST_LOST;
                    break;
                default:
                    DSP_LOG(OSA_LOG_WARN, "not supported state %u\n", a->state);
                    break;
            }
        }
        a = next;
    }
    // Output.
    for (Track* a = k->activeHead.next; a != &k->activeHead;) {
        Track* next = a->next;
        if (k->debug)
            DSP_LOG(OSA_LOG_INFO,
                    "[%u] objId:%u state:%u rect:(%d,%d)(%d,%d) nextrect:(%d,%d)(%d,%d)\n",
                    k->p.trackerId, a->id, a->state, a->box.left, a->box.top, a->box.right,
                    a->box.bottom, a->box2.left, a->box2.top, a->box2.right, a->box2.bottom);
        if (a->state >= SOT_ST_CONFIRMED && a->state <= SOT_ST_MISSING && out->count < N) {
            SOT_OUT_ITEM& o = out->items[out->count++];
            std::memset(&o, 0, sizeof o);
            o.objId = a->id;
            o.box = a->box;
            o.state = a->state;
            o.payload = a->match != nullptr ? a->match->payload : nullptr;
            int cx = (a->box.left + a->box.right) / 2, cy = (a->box.top + a->box.bottom) / 2;
            for (uint32_t r = 0; r < k->rgnNum && o.rgnCount < 32; ++r)
                if (inRegion(k->rgns[r], cx, cy)) o.rgnIds[o.rgnCount++] = k->rgns[r].id;
        }
        if (a->state == SOT_ST_CONFIRMED) {
            a->state = SOT_ST_TRACKED;
        } else if (a->state == SOT_ST_LOST) {
            unlinkT(a);
            pushFront(k->freeHead, a);
        }
        a = next;
    }
    return 0;
}

int SOT_createHandle(SOT_TRACKER_IF** out, const SOT_TRACKER_PARAM* param) {
    if (out == nullptr || param == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args, ppInterface:%p pParam:%p\n", static_cast<void*>(out),
                static_cast<const void*>(param));
        return -1;
    }
    *out = nullptr;
    if (param->version != 0) {
        DSP_LOG(OSA_LOG_ERR, "unsupported version %u\n", param->version);
        return -1;
    }
    auto* t = new (std::nothrow) SOT_TRACKER_IF();
    auto* k = new (std::nothrow) Tracker();
    if (t == nullptr || k == nullptr) {
        DSP_LOG(OSA_LOG_ERR, t == nullptr ? "alloc pInterface fail\n" : "alloc hndl fail\n");
        delete t;
        delete k;
        return -1;
    }
    k->p = *param;
    if (k->p.confirmMs == 0) k->p.confirmMs = 1000;
    if (k->p.loseMs == 0) k->p.loseMs = 5000;
    if (k->p.maxTracks == 0) k->p.maxTracks = 100;
    if (k->p.similarity == 0) k->p.similarity = 50;
    k->period = k->p.frameRate == 0 ? 0 : 1000u / k->p.frameRate;
    const uint32_t N = k->p.maxTracks;
    // Every buffer is taken here; one that cannot be had fails the creation with its name.
    auto take = [](auto& buffer, size_t n, const char* failure) {
        try {
            buffer.resize(n);
            return true;
        } catch (const std::exception&) {  // bad_alloc, or a length beyond the vector's
            DSP_LOG(OSA_LOG_ERR, "%s", failure);
            return false;
        }
    };
    bool ok = take(k->rgns, 32, "alloc hndl->pRgnBuf fail\n") &&
              take(k->nodes, N, "alloc hndl->pTrkObjBuf fail\n") &&
              take(k->filtered, N, "alloc hndl->pDectObjBuf fail\n");
    if (ok) {
        const bool sort =
            take(k->rows, N, "alloc hndl->simSort.pRowBuf fail\n") &&
            take(k->cols, N, "alloc hndl->simSort.pColBuf fail\n") &&
            take(k->sorted, static_cast<size_t>(N) * N, "alloc hndl->simSort.pEleBuf fail\n") &&
            take(k->rowUsed, N, "alloc hndl->simSort.pRowBuf fail\n") &&
            take(k->colUsed, N, "alloc hndl->simSort.pColBuf fail\n");
        if (!sort) DSP_LOG(OSA_LOG_ERR, "SOT_initSimilarSort fail, status:%d\n", -1);
        ok = sort;
    }
    if (!ok) {
        delete t;
        delete k;
        return -1;
    }
    t->priv = k;
    t->process = SOT_process;
    t->reset = SOT_reset;
    t->setRegions = SOT_setRegions;
    t->control = SOT_control;
    resetLocked(k);
    *out = t;
    return 0;
}

int SOT_destroyHandle(SOT_TRACKER_IF* t) {
    if (t == nullptr) return -1;
    delete of(t);
    delete t;
    return 0;
}

}  // extern "C"
