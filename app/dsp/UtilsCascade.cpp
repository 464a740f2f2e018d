// The result cascade. The registry mutex guards the node list and the names and states; each
// node's result and bind mutexes guard its own lists.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <new>
#include <vector>

#include "app/dsp/dsp_log.h"
#include "app/dsp/utils_cascade.h"

namespace {
// Links nodes, named by channel and scene, so that one can pass packets to others and match its
// objects against their stored results. Nodes enter a global registry on creation; bind lists hold
// names rather than pointers, and each transmit or match looks them up again and drops those that
// are gone. Results are added to a node under a key and searched when another node bound to it
// asks for a match. Locks are nested in one order: bind mutex, registry mutex, result mutex.
// Callbacks run after the registry and result mutexes are released.
constexpr uint32_t kMagic = 0xdeadfeedu;

// The packet is an owned copy, so the caller's buffer may be reused once the result has been
// added.
struct Stored {
    uint64_t key;
    std::vector<uint8_t> packet;
};
}  // namespace

struct UTILS_CASCADE_NODE {
    // Holds kMagic while the node is in use and is cleared just before the memory is freed.
    uint32_t magic;
    UTILS_NODE_INFO info;
    UTILS_CASCADE_CB matchCb;
    void* matchUser;
    UTILS_CASCADE_CB recvCb;
    void* recvUser;
    std::mutex resultMutex;
    std::list<Stored> results;
    std::mutex bindMutex;
    // Names rather than pointers, so a deleted target leaves no dangling reference, and a target
    // may be bound before it exists.
    std::list<UTILS_NODE_NAME> binds;
};

namespace {

std::mutex g_regMutex;
std::list<UTILS_CASCADE_NODE*> g_nodes;  // newest first
std::atomic<uint32_t> g_seq{0};

// Reads through the pointer, so n must be null or point to readable memory. It does not check the
// registry; registered() does that.
bool valid(UTILS_CASCADE_NODE* n) {
    if (n != nullptr && n->magic == kMagic) return true;
    DSP_ASSERT_LOG(DSP_MOD_DSP);
    return false;
}

// Under the registry mutex.
UTILS_CASCADE_NODE* findLocked(uint16_t chn, uint16_t scene) {
    for (UTILS_CASCADE_NODE* n : g_nodes)
        if (n->info.chn == chn && n->info.scene == scene) return n;
    return nullptr;
}

// Compares addresses only and never reads through n.
bool registered(UTILS_CASCADE_NODE* n) {
    std::lock_guard<std::mutex> lock(g_regMutex);
    for (UTILS_CASCADE_NODE* x : g_nodes)
        if (x == n) return true;
    return false;
}

// The object count sits at byte 20 of a 24-byte header, and the objects follow. The copy works
// whatever the packet's alignment.
uint32_t objCount(const void* packet) {
    uint32_t n;
    std::memcpy(&n, static_cast<const uint8_t*>(packet) + 20, 4);
    return n;
}

const UTILS_CASCADE_OBJ* objs(const void* packet) {
    return reinterpret_cast<const UTILS_CASCADE_OBJ*>(static_cast<const uint8_t*>(packet) + 24);
}

// The score is the shared area divided by the query's area, so a query fully covered by an object
// scores 1. An object covering only half of the query scores 0.5.
float overlapScore(const UTILS_CASCADE_OBJ& o, const UTILS_CASCADE_QUERY& q) {
    int ix = std::min(o.x + o.w, q.x + q.w) - std::max<int>(o.x, q.x);
    int iy = std::min(o.y + o.h, q.y + q.h) - std::max<int>(o.y, q.y);
    if (ix <= 0 || iy <= 0) {
        DSP_LOG(OSA_LOG_DBG, "UTILS_NodeRectOverlap: No overlap!\n");
        return 0;
    }
    int ao = o.w * o.h, aq = q.w * q.h;
    if (aq <= 0) return 0;
    // Integer division makes this true once the object is at least twice the query's area: 20000
    // against 10000 gives 1 and is rejected, 15000 gives 0 and passes. Smaller objects are not
    // limited here.
    if (ao > aq && (ao - aq) / aq >= 1) {
        DSP_LOG(OSA_LOG_DBG, "UTILS_NodeRectOverlap: Large area diff!\n");
        return 0;
    }
    return static_cast<float>(ix * iy) / static_cast<float>(aq);
}

}  // namespace

extern "C" {

int UTILS_CascadeCreate(const UTILS_CASCADE_PARAM* param, UTILS_CASCADE_NODE** out) {
    if (param == nullptr || out == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "param err !!!\n");
        return -1;
    }
    auto* n = new (std::nothrow) UTILS_CASCADE_NODE();
    if (n == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "alloc err !!!\n");
        return -1;
    }
    n->magic = kMagic;
    // A new node starts with state 0, which UTILS_NodeCountActive does not count;
    // UTILS_NodeInfoUpdate changes it.
    n->info = UTILS_NODE_INFO{param->name.chn, param->name.scene, 0};
    n->matchCb = param->matchCb;
    n->matchUser = param->matchUser;
    n->recvCb = param->recvCb;
    n->recvUser = param->recvUser;
    {
        std::lock_guard<std::mutex> lock(g_regMutex);
        g_nodes.push_front(n);
    }
    DSP_LOG(OSA_LOG_INFO, "%s, init scene: %d, init chn: %d\n", "UTILS_CascadeCreate",
            n->info.scene, n->info.chn);
    *out = n;
    return 0;
}

int UTILS_CascadeDelete(UTILS_CASCADE_NODE* n) {
    if (n == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "hObj err !!!\n");
        return -1;
    }
    if (!valid(n)) return -1;
    {
        // The node leaves the registry before it is freed, so lookups by name can no longer find
        // it. Other nodes' binds keep its name until their next transmit or match removes it.
        std::lock_guard<std::mutex> lock(g_regMutex);
        bool found = false;
        for (auto it = g_nodes.begin(); it != g_nodes.end(); ++it)
            if (*it == n) {
                g_nodes.erase(it);
                found = true;
                break;
            }
        if (!found) return -1;
    }
    n->magic = 0;
    delete n;
    return 0;
}

// With a target, sends to that node alone, whether bound or not, and returns its callback's
// result. Without one, sends to each bound node in bind order and returns the outcome of the last;
// an empty list gives -1. A target without a callback counts as success.
int UTILS_CascadeTransmit(UTILS_CASCADE_NODE* n, const UTILS_NODE_NAME* target, void* packet) {
    if (!valid(n)) return -1;
    if (target != nullptr) {
        UTILS_CASCADE_CB cb;
        void* user;
        {
            std::lock_guard<std::mutex> lock(g_regMutex);
            UTILS_CASCADE_NODE* t = findLocked(target->chn, target->scene);
            if (t == nullptr) {
                DSP_LOG(OSA_LOG_WARN, "The node [chn: %d][sence:%d] is not exist!\n", target->chn,
                        target->scene);
                return -1;
            }
            // The callback and its argument are copied so the call can be made with no lock held,
            // which lets the callback use the registry functions.
            cb = t->recvCb;
            user = t->recvUser;
        }
        return cb != nullptr ? cb(user, packet) : 0;
    }
    // Stays locked while the callbacks run. The mutex is not recursive, so a callback must not
    // bind, unbind or match on this same node.
    std::lock_guard<std::mutex> bl(n->bindMutex);
    int rc = -1;
    for (auto it = n->binds.begin(); it != n->binds.end();) {
        UTILS_CASCADE_CB cb = nullptr;
        void* user = nullptr;
        bool present;
        {
            std::lock_guard<std::mutex> lock(g_regMutex);
            UTILS_CASCADE_NODE* t = findLocked(it->chn, it->scene);
            present = t != nullptr;
            if (present) cb = t->recvCb, user = t->recvUser;
        }
        if (!present) {
            DSP_LOG(OSA_LOG_WARN, "The node [chn: %d][sence:%d] is not exist!\n", it->chn,
                    it->scene);
            // erase returns the next element, so this path must not advance the iterator again.
            it = n->binds.erase(it);
            rc = -1;
            continue;
        }
        rc = cb != nullptr ? cb(user, packet) : 0;
        ++it;
    }
    return rc;
}

int UTILS_CascadeBind(UTILS_CASCADE_NODE* n, const UTILS_NODE_INFO* t) {
    if (!valid(n) || t == nullptr) return -1;
    // Refused only when channel, scene and state all equal the node's own.
    if (t->chn == n->info.chn && t->scene == n->info.scene && t->state == n->info.state) {
        DSP_LOG(OSA_LOG_ERR, "info err !!!\n");
        return -1;
    }
    std::lock_guard<std::mutex> bl(n->bindMutex);
    for (auto& b : n->binds)
        if (b.chn == t->chn && b.scene == t->scene) {
            DSP_LOG(OSA_LOG_WARN, "The alg is already in bind list!\n");
            // Binding twice is a success and adds nothing, so a target receives each packet once.
            return 0;
        }
    try {
        n->binds.push_back(UTILS_NODE_NAME{t->chn, t->scene});
    } catch (const std::bad_alloc&) {
        DSP_LOG(OSA_LOG_ERR, "OSA_memAlloc err !!!\n");
        return -1;
    }
    return 0;
}

// Takes the same arguments and applies the same own-name check as the bind, but a name that is not
// in the list is an error here.
int UTILS_CascadeUnBind(UTILS_CASCADE_NODE* n, const UTILS_NODE_INFO* t) {
    if (!valid(n) || t == nullptr) return -1;
    if (t->chn == n->info.chn && t->scene == n->info.scene && t->state == n->info.state) {
        DSP_LOG(OSA_LOG_ERR, "info err !!!\n");
        return -1;
    }
    std::lock_guard<std::mutex> bl(n->bindMutex);
    for (auto it = n->binds.begin(); it != n->binds.end(); ++it)
        if (it->chn == t->chn && it->scene == t->scene) {
            n->binds.erase(it);
            return 0;
        }
    return -1;
}

// An empty list is only logged and still returns 0, unlike UTILS_CascadeResultCheck, which returns
// -1 when there is nothing.
int UTILS_CascadeCheckBind(UTILS_CASCADE_NODE* n) {
    if (!valid(n)) return -1;
    std::lock_guard<std::mutex> bl(n->bindMutex);
    if (n->binds.empty()) DSP_LOG(OSA_LOG_WARN, "Bind list is null\n");
    return 0;
}

int UTILS_CascadeResultAdd(UTILS_CASCADE_NODE* n, uint64_t key, const void* packet) {
    if (!valid(n) || packet == nullptr || !registered(n)) return -1;
    // The packet's own count sets how much is read: 3 objects mean 24 + 48 = 72 bytes, and the
    // caller's buffer must hold them all.
    size_t len = 24 + 16 * static_cast<size_t>(objCount(packet));
    Stored s{key, {}};
    try {
        // The copy is made before the result mutex is taken, so a large packet does not hold up
        // readers.
        s.packet.assign(static_cast<const uint8_t*>(packet),
                        static_cast<const uint8_t*>(packet) + len);
    } catch (...) {
        DSP_LOG(OSA_LOG_ERR, "OSA_memAlloc err !!!\n");
        return -1;
    }
    std::lock_guard<std::mutex> rl(n->resultMutex);
    try {
        // Keys are not checked for duplicates. Results stay in order of arrival until
        // UTILS_CascadeResultDel removes them or the node is deleted.
        n->results.push_back(std::move(s));
    } catch (const std::bad_alloc&) {
        DSP_LOG(OSA_LOG_ERR, "OSA_memAlloc err !!!\n");
        return -1;
    }
    return 0;
}

int UTILS_CascadeResultCheck(UTILS_CASCADE_NODE* n) {
    if (!valid(n)) return -1;
    std::lock_guard<std::mutex> rl(n->resultMutex);
    if (n->results.empty()) {
        DSP_LOG(OSA_LOG_WARN, "can not find any result....!\n");
        return -1;
    }
    return 0;
}

int UTILS_CascadeResultDel(UTILS_CASCADE_NODE* n, uint64_t key) {
    if (!valid(n)) return -1;
    std::lock_guard<std::mutex> rl(n->resultMutex);
    // Compares all 64 bits of the key and removes the oldest match only; a second result with the
    // same key needs another call.
    for (auto it = n->results.begin(); it != n->results.end(); ++it)
        if (it->key == key) {
            n->results.erase(it);
            return 0;
        }
    DSP_LOG(OSA_LOG_INFO, "UTILS_CascadeResultDel: Can not find target result!\n");
    return -1;
}

// For each bound node, finds the stored object that best covers the query's rectangle and reports
// it to that node's match callback. The return value is the outcome of the last bound node, so an
// earlier failure can be hidden by a later success.
int UTILS_CascadeMatchTarget(UTILS_CASCADE_NODE* n, const UTILS_CASCADE_QUERY* q) {
    if (!valid(n) || q == nullptr) return -1;
    std::lock_guard<std::mutex> bl(n->bindMutex);
    int rc = -1;
    for (auto it = n->binds.begin(); it != n->binds.end();) {
        UTILS_CASCADE_MATCH report{};
        float best = 0;
        bool haveResult = false;
        UTILS_CASCADE_CB cb = nullptr;
        void* user = nullptr;
        {
            // Held until the bound node's results are read: a node deleted meanwhile is not used.
            std::lock_guard<std::mutex> lock(g_regMutex);
            UTILS_CASCADE_NODE* t = findLocked(it->chn, it->scene);
            if (t == nullptr) {
                DSP_LOG(OSA_LOG_WARN, "The node [chn: %d][sence:%d] is not exist!\n", it->chn,
                        it->scene);
                it = n->binds.erase(it);
                rc = -1;  // a target that left answers nothing, as with the transmit
                continue;
            }
            // Advances here because every path below goes on to the next bind, while the erase
            // above has already moved the iterator.
            ++it;
            cb = t->matchCb;
            user = t->matchUser;
            std::lock_guard<std::mutex> rl(t->resultMutex);
            for (const Stored& s : t->results) {
                // Only the low 32 bits count, so keys 0x100000005 and 0x200000005 both match a
                // query key of 5.
                if (static_cast<uint32_t>(s.key) != static_cast<uint32_t>(q->key)) continue;
                haveResult = true;
                uint32_t cnt = objCount(s.packet.data());
                const UTILS_CASCADE_OBJ* o = objs(s.packet.data());
                for (uint32_t i = 0; i < cnt; ++i) {
                    float sc = overlapScore(o[i], *q);
                    if (sc < 0 || sc > 1) continue;
                    // The comparison is strict, so the earlier object wins a tie, and with best
                    // starting at 0 an object without overlap is never reported.
                    if (sc > best) {
                        best = sc;
                        report = UTILS_CASCADE_MATCH{o[i].objId, q->objId, o[i].x,
                                                     o[i].y,     o[i].w,   o[i].h};
                    }
                }
                // Only the oldest packet with a matching key is searched, even if later ones match
                // too.
                break;
            }
        }
        if (!haveResult) {
            DSP_LOG(OSA_LOG_WARN, "Can not find target result packet!\n");
            rc = -1;
            continue;
        }
        if (best <= 0) {
            DSP_LOG(OSA_LOG_WARN, "No target found!\n");
            rc = -1;
            continue;
        }
        // The report lives on this stack frame, so the callback must copy what it wants to keep.
        // The bind mutex is still held, as in the transmit.
        rc = cb != nullptr ? cb(user, &report) : 0;
    }
    return rc;
}

// The lock ends on return, so the caller must make sure the node is not deleted while the pointer
// is in use.
int UTILS_NodeFind(const UTILS_NODE_NAME* name, UTILS_CASCADE_NODE** node) {
    if (name == nullptr || node == nullptr) return -1;
    std::lock_guard<std::mutex> lock(g_regMutex);
    UTILS_CASCADE_NODE* n = findLocked(name->chn, name->scene);
    if (n == nullptr) return -1;
    *node = n;
    return 0;
}

// Returns 0 when the node exists and -1 when it does not, so the result must not be used as a
// boolean.
int UTILS_NodeExist(const UTILS_NODE_NAME* name) {
    if (name == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "input param err !!!\n");
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_regMutex);
    return findLocked(name->chn, name->scene) != nullptr ? 0 : -1;
}

int UTILS_NodeInfoUpdate(const UTILS_NODE_INFO* info) {
    if (info == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "pInfo is Null\n");
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_regMutex);
    UTILS_CASCADE_NODE* n = findLocked(info->chn, info->scene);
    if (n == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s UTILS_NodeFind: Can not find target Node!\n",
                "UTILS_NodeInfoUpdate");
        return -1;
    }
    // Channel and scene serve as the search key, so the state is all that changes.
    n->info.state = info->state;
    return 0;
}

int UTILS_NodeCountActive(uint16_t chn, uint32_t* count) {
    if (count == nullptr) return -1;
    std::lock_guard<std::mutex> lock(g_regMutex);
    uint32_t c = 0;
    for (UTILS_CASCADE_NODE* n : g_nodes)
        if (n->info.chn == chn && n->info.state != 0) ++c;
    *count = c;
    return 0;
}

// Picks the object whose centre is nearest to the frame's centre. It returns 0 even if none
// qualifies and then leaves objId untouched, so the caller should set a recognisable value first.
int UTILS_NodeCenterMatch(const void* packet, const uint16_t frameSize[2], uint32_t* objId) {
    if (packet == nullptr || frameSize == nullptr || objId == nullptr) return -1;
    int fw = frameSize[0], fh = frameSize[1];
    int fcx = fw / 2, fcy = fh / 2;
    int64_t best = -1;
    uint32_t cnt = objCount(packet);
    const UTILS_CASCADE_OBJ* o = objs(packet);
    for (uint32_t i = 0; i < cnt; ++i) {
        int cx = o[i].x + o[i].w / 2, cy = o[i].y + o[i].h / 2;
        // Only the middle of the frame counts. In a 1920 by 1080 frame the centre is (960, 540),
        // and an object may lie up to 480 across and 270 down from it.
        if (std::abs(cx - fcx) > fw / 4 || std::abs(cy - fcy) > fh / 4) continue;
        int64_t d = static_cast<int64_t>(cx - fcx) * (cx - fcx) +
                    static_cast<int64_t>(cy - fcy) * (cy - fcy);
        // Squared distances are enough for ranking, and -1 marks that nothing has been found yet.
        // Equal distances keep the earlier object.
        if (best < 0 || d < best) {
            best = d;
            *objId = o[i].objId;
        }
    }
    return 0;
}

// Builds 21 digits: the prefix 02, 14 digits of local time and a five-digit number, so 42 ends in
// 00042. The buffer must hold 22 bytes.
int UTILS_makeObjUuid(void*, uint32_t number, char* out) {
    if (out == nullptr) return -1;
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    // Keeps the last field at five digits, since a longer number would break the fixed length;
    // 99999 itself also becomes 0.
    if (number >= 99999) number = 0;
    char text[64];
    std::snprintf(text, sizeof text, "02%04d%02d%02d%02d%02d%02d%05d", (t.tm_year + 1900) % 10000,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(number));
    std::memcpy(out, text, 21);  // 21 characters and the terminator
    out[21] = '\0';
    return 0;
}

int UTILS_makeSeqUuid(char* out) {
    // The atomic counter gives concurrent callers different numbers, from 0 to 32767, so ids from
    // one process can repeat within a second only after 32768 calls. The counter's 32-bit range is
    // a multiple of 32768, so its wrap leaves no jump in the sequence.
    return UTILS_makeObjUuid(nullptr, g_seq.fetch_add(1) % 32768, out);
}

}  // extern "C"
