// The PTD workflow's object list: the type table that says which plug-in objects are PTD
// objects, and the list kept per frame or by the simple object tracker.
#include <cstring>

#include "app/workflows/workflow_ptd_steps.h"

namespace ptd {

// Each row pairs an application type and subtype with a plug-in type and subtype, then gives the
// label and colour for the overlay. The two numberings differ: plug-in (2, 40) is row 2, but
// application (2, 40) is row 4, so a pair must go to the lookup for its own side. A plug-in
// subtype of -1 matches every subtype.
const TypeRow kTypes[PTD_TYPE_ROWS] = {
    {0, 0, 0, -1, "未知", "AliceBlue"},     {1, 0, 1, -1, "人体", "Bisque"},
    {2, 39, 2, 40, "吊车", "Tomato"},       {2, 38, 2, 41, "推土车", "Tomato"},
    {2, 40, 2, 39, "泵车", "Tomato"},       {2, 37, 2, 42, "挖掘车", "Tomato"},
    {2, 216, 2, 21, "卡车", "Tomato"},      {2, 26, 2, 26, "汽车", "Tomato"},
    {2, 22, 2, 22, "搅拌车", "Tomato"},     {106, 0, 73, -1, "塔吊", "YellowGreen"},
    {3, 0, 3, -1, "火", "DarkRed"},         {4, 0, 4, -1, "烟", "DarkGray"},
    {44, 1, 54, 4, "塑料袋", "DodgerBlue"}, {44, 2, 54, 2, "风筝", "HoneyDew"},
};

// Falls back to row 0, the "unknown" row, so the result can index kTypes without a check. rowOfAlg
// differs: its -1 must be tested first.
int rowOfApp(uint32_t type, uint32_t sub) {
    for (int i = 0; i < PTD_TYPE_ROWS; ++i)
        if (kTypes[i].appType == type && kTypes[i].appSub == sub) return i;
    return 0;
}
// -1 when the plug-in object has no row (not a PTD object).
int rowOfAlg(uint32_t type, int32_t sub) {
    // Both parts must match unless the row holds -1: plug-in (1, 7) finds row 1, while (2, 5)
    // finds none because every row of type 2 names its subtype.
    for (int i = 0; i < PTD_TYPE_ROWS; ++i)
        if (kTypes[i].algType == type && (kTypes[i].algSub == -1 || kTypes[i].algSub == sub))
            return i;
    return -1;
}

namespace {

// ---- object manager -------------------------------------------------------------------------
void listAppend(Mgr* m, Node* n) {
    // The list is a ring through m->head, which holds no object. An empty list is the head linked
    // to itself, so neither append nor remove needs a special case.
    n->next = &m->head;
    n->prev = m->head.prev;
    m->head.prev->next = n;
    m->head.prev = n;
}
void listRemove(Node* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    // Linking the node to itself makes a second remove harmless, but it also means that n->next no
    // longer leads on through the list.
    n->next = n->prev = n;
}
// Does not wait: an empty queue gives nullptr. The node is cleared because it may still hold the
// values of its last object; it is on no list until listAppend.
Node* takeNode(Mgr* m) {
    void* e = nullptr;
    if (OSA_queGet(m->freeNodes, &e, OSA_TIMEOUT_NONE) != 0 || e == nullptr) return nullptr;
    auto* n = static_cast<Node*>(e);
    std::memset(n, 0, sizeof *n);
    return n;
}
// Walks the list from its oldest entry; nullptr means that no listed node has this id.
Node* nodeById(Mgr* m, uint32_t id) {
    for (Node* n = m->head.next; n != &m->head; n = n->next)
        if (n->id == id) return n;
    return nullptr;
}
// Copies only what comes from the plug-in in both modes. Id, state and box are set by the caller,
// since with the tracker on they come from the tracker.
void fillFromObj(Node* n, const zvivs_pub_obj_info_t* o) {
    n->type = static_cast<uint32_t>(o->type);
    n->sType = static_cast<uint32_t>(o->sub_type);
    n->conf = o->conf;
}

}  // namespace

void freeAllNodes(Ptd* p) {
    Mgr* m = p->mgr;
    if (m == nullptr) return;
    // Takes the first node until only the head is left. Each node is unlinked before it is queued,
    // so it is never both free and listed.
    while (m->head.next != &m->head) {
        Node* n = m->head.next;
        listRemove(n);
        if (OSA_quePut(m->freeNodes, n, OSA_TIMEOUT_NONE) != 0)
            PTD_LOG(OSA_LOG_ERR, "[chn:%u] OSA_quePut hMgrBuffer fail! ret:%d\n", p->chn, -1);
    }
}

// Also clears up after an mgrInit that stopped halfway, hence the tests on the queue and the
// tracker. Clearing p->mgr at the end turns a second call into a warning.
void mgrDeInit(Ptd* p) {
    Mgr* m = p->mgr;
    if (m == nullptr) {
        PTD_LOG(OSA_LOG_WARN, "pMgrHandle maybe already deinit\n");
        return;
    }
    if (m->freeNodes != nullptr) OSA_queDelete(m->freeNodes);
    if (m->tracker != nullptr) {
        int st = SOT_destroyHandle(m->tracker);
        if (st != 0) PTD_LOG(OSA_LOG_ERR, "SD_OT destroy fail! ret:%d\n", st);
    }
    OSA_memUFree(m->nodes);
    OSA_memUFree(m->in);
    OSA_memUFree(m->out.items);
    OSA_memUFree(m);
    p->mgr = nullptr;
}

// Builds the free-node queue, the nodes, the tracker's input and output arrays and the tracker,
// each sized for elemPerChn objects. On failure it returns -1 and frees nothing itself.
int mgrInit(Ptd* p) {
    auto* m = static_cast<Mgr*>(OSA_memUCallocAlign(sizeof(Mgr), 0));
    if (m == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "pMgrInfos calloc faild\n");
        return -1;
    }
    // Set before the other allocations so that mgrDeInit can find a partly built manager.
    p->mgr = m;
    m->head.next = m->head.prev = &m->head;
    const uint32_t n = p->elemPerChn;
    OSA_QueAttrs qa{};
    // As deep as there are nodes, so every node can be back in the queue at once.
    qa.maxElems = n;
    if (OSA_queCreate(&qa, &m->freeNodes) != 0) {
        m->freeNodes = nullptr;
        PTD_LOG(OSA_LOG_ERR, "OSA_queCreate faild\n");
        return -1;
    }
    m->nodes = static_cast<Node*>(OSA_memUCallocAlign(kNodeBytes * n, 0));
    if (m->nodes == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "pMgrInfos calloc faild\n");
        return -1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // Nodes lie kNodeBytes apart, the same step the allocation above was sized with, so the
        // address is computed in bytes instead of by indexing Node.
        Node* node = reinterpret_cast<Node*>(reinterpret_cast<uint8_t*>(m->nodes) + kNodeBytes * i);
        if (OSA_quePut(m->freeNodes, node, OSA_TIMEOUT_NONE) != 0) {
            PTD_LOG(OSA_LOG_ERR, "OSA_quePut fail!\n");
            return -1;
        }
    }
    m->in = static_cast<SOT_DETECTION*>(OSA_memUCallocAlign(sizeof(SOT_DETECTION) * n, 0));
    m->out.items = static_cast<SOT_OUT_ITEM*>(OSA_memUCallocAlign(sizeof(SOT_OUT_ITEM) * n, 0));
    if (m->in == nullptr || m->out.items == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "pOtObjsRzt calloc faild\n");
        return -1;
    }
    // The tracker's record: version, frame rate, the video-input group byte, the words 1 and
    // 999999, the time-out of two frames and the object count. The 1 is the confirmation time
    // (a track is confirmed on its second frame), the time-out the lose time.
    const uint16_t fps = p->f.svcCfg.viGrpCfg.fixedFps;
    SOT_TRACKER_PARAM tp{};
    tp.version = 0;
    tp.frameRate = fps;
    tp.trackerId = static_cast<uint16_t>(p->f.svcCfg.viGrpCfg.fmt[0].id);
    const uint32_t words[2] = {1, 999999};
    std::memcpy(tp.unused, words, sizeof words);
    tp.confirmMs = 1;
    // The division truncates: 25 frames per second give 2 x 40 = 80 ms, 30 give 2 x 33 = 66 ms. A
    // rate of 0 would divide by zero and takes 1000 ms instead.
    tp.loseMs = fps == 0 ? 1000 : 2 * (1000u / fps);
    tp.maxTracks = n;
    if (SOT_createHandle(&m->tracker, &tp) != 0) {
        m->tracker = nullptr;
        PTD_LOG(OSA_LOG_ERR, "SD_OT_Create failed\n");
        return -1;
    }
    return 0;
}

// Brings the node list up to date with one plug-in result. Without the tracker the list is rebuilt
// on each call; with it, nodes live across calls and follow the tracker's states. False means that
// the nodes ran out or the tracker failed, and the list may then be only partly updated.
bool objectManage(Ptd* p, const zvivs_vds_result_t* res) {
    Mgr* m = p->mgr;
    // A negative count or a missing array is treated as no objects. The cap below keeps the count
    // within the node pool and the tracker's arrays.
    uint32_t count = res->obj_nr > 0 ? static_cast<uint32_t>(res->obj_nr) : 0;
    if (res->obj_ptr == nullptr) count = 0;
    if (count > p->elemPerChn) count = p->elemPerChn;
    if (!p->sotEn) {
        freeAllNodes(p);
        for (uint32_t i = 0; i < count; ++i) {
            const zvivs_pub_obj_info_t* o = &res->obj_ptr[i];
            if (rowOfAlg(static_cast<uint32_t>(o->type), o->sub_type) < 0) continue;
            Node* n = takeNode(m);
            if (n == nullptr) {
                PTD_LOG(OSA_LOG_ERR, "OSA_queGet hMgrBuffer faild!\n");
                PTD_LOG(OSA_LOG_ERR, "ptd_addList faild\n");
                return false;
            }
            // The id is the position in the plug-in's array, skipped objects included: if the
            // second of three has no row, the ids are 0 and 2.
            n->id = i;
            n->algId = o->id;
            fillFromObj(n, o);
            n->state = static_cast<uint8_t>(o->state);
            n->x0 = o->rect[0], n->y0 = o->rect[1], n->x1 = o->rect[2], n->y1 = o->rect[3];
            listAppend(m, n);
            PTD_LOG(OSA_LOG_TRACE, "%s, algOd[%d] id:%d, type:%d sub_type:%d state:%d conf:%d\n",
                    "ptd_addList", static_cast<int>(i), static_cast<int>(o->id), o->type,
                    o->sub_type, o->state, o->conf);
        }
        return true;
    }
    for (Node* n = m->head.next; n != &m->head;) {
        // Saved first, because listRemove links the node to itself and the loop would never get
        // past it.
        Node* next = n->next;
        // A lost node stays listed for the rest of the call that marked it and is recycled on the
        // next one, so its final state can still be read in between.
        if (n->state == SOT_ST_LOST) {
            listRemove(n);
            if (OSA_quePut(m->freeNodes, n, OSA_TIMEOUT_NONE) != 0)
                PTD_LOG(OSA_LOG_ERR, "[chn:%u] OSA_quePut hMgrBuffer fail! ret:%d\n", p->chn, -1);
        }
        n = next;
    }
    SOT_DETECTIONS in{0, m->in};
    for (uint32_t i = 0; i < count; ++i) {
        const zvivs_pub_obj_info_t* o = &res->obj_ptr[i];
        if (rowOfAlg(static_cast<uint32_t>(o->type), o->sub_type) < 0) continue;
        SOT_DETECTION& det = m->in[in.count++];
        std::memset(&det, 0, sizeof det);
        det.box = SOT_RECT{o->rect[0], o->rect[1], o->rect[2], o->rect[3]};
        // Copies the pointer, not the object it points to. It is read back from the tracker's
        // output below, so res->obj_ptr must stay valid until this call ends.
        std::memcpy(det.payload, &o, sizeof o);
    }
    m->out.count = 0;
    int st = SOT_process(m->tracker, &in, &m->out);
    if (st != 0) {
        PTD_LOG(OSA_LOG_ERR, "getObjIdProcess fail, status %d\n", st);
        PTD_LOG(OSA_LOG_ERR, "ptd_sotOption faild\n");
        return false;
    }
    for (uint32_t i = 0; i < m->out.count && i < p->elemPerChn; ++i) {
        const SOT_OUT_ITEM& e = m->out.items[i];
        const zvivs_pub_obj_info_t* o = nullptr;
        if (e.payload != nullptr) std::memcpy(&o, e.payload, sizeof o);
        // Without a payload the node keeps the type, confidence and plug-in id it had, and only
        // its id, state and box follow the tracker.
        auto fill = [&](Node* n) {
            n->id = e.objId;
            n->state = e.state;
            n->x0 = e.box.left, n->y0 = e.box.top, n->x1 = e.box.right, n->y1 = e.box.bottom;
            if (o != nullptr) {
                n->algId = o->id;
                fillFromObj(n, o);
            } else {
                PTD_LOG(OSA_LOG_DBG, "id:%u, state:%u (%d,%d)(%d,%d) lost priv.\n", e.objId,
                        e.state, e.box.left, e.box.top, e.box.right, e.box.bottom);
            }
        };
        switch (e.state) {
            // The only state that creates a node, so a track enters the list once it is confirmed.
            case SOT_ST_CONFIRMED: {
                Node* n = takeNode(m);
                if (n == nullptr) {
                    PTD_LOG(OSA_LOG_ERR, "[chn:%u] OSA_queGet hMgrBuffer faild!\n", p->chn);
                    PTD_LOG(OSA_LOG_ERR, "ptd_sotListUpdate faild\n");
                    return false;
                }
                fill(n);
                listAppend(m, n);
                break;
            }
            case SOT_ST_NEW:
            case SOT_ST_TRACKED:
            case SOT_ST_CONFIRMING:
                // A track without a node, such as one not yet confirmed, is passed over.
                if (Node* n = nodeById(m, e.objId)) fill(n);
                break;
            case SOT_ST_LOST:
            case SOT_ST_MISSING:
                // Only the state changes; the node keeps its last box and type.
                if (Node* n = nodeById(m, e.objId)) n->state = e.state;
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace ptd
