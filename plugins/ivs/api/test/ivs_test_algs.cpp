// Test link objects for the ids this build has no link object for yet (4 detector, 5 tracker,
// 6 detection with motion, 7 motion detection, 8 behaviour engine): they count what reaches them
// and, when the probe asks for it, publish results in the layouts the result packing reads.
#include "plugins/ivs/api/test/ivs_test_algs.h"

#include <cstdio>
#include <cstring>

#include "plugins/ivs/links/zvivs_sdk_alg_desc.h"
#include "plugins/ivs/links/zvivs_sdk_alg_records.h"
#include "shared/vds/zvivs_vds_api.h"

namespace {

// Static storage starts it at zero, so every switch is off until a test sets it, and failCreate 0
// matches none of the ids 4 to 8. The counters are never reset in this file: tests sharing the
// process have to compare differences or clear them.
IvsTestProbe g_probe;

// Each attribute block was allocated as a byte array, so it has to be deleted as one, whatever
// type its pointer has. Null is accepted because a group alert leaves obj_info[0] unset and
// release passes that entry on unchecked.
void freeEngineObject(zvivs_pub_obj_info_t* o) {
    if (!o) return;
    for (int32_t k = 0; k < o->attr_num; ++k) delete[] reinterpret_cast<uint8_t*>(o->attr_data[k]);
    delete o;
}

struct TestAlg {
    uint32_t id;
};

template <uint32_t Id>
int32_t algInit() {
    return 0;
}

template <uint32_t Id>
int32_t algCreate(void** h, void* info) {
    // The refusal comes before the allocation and the count: *h stays as it was, and creates[Id]
    // counts successful calls only, so it can be compared with deletes[Id].
    if ((int)Id == g_probe.failCreate) return -1;
    // Only id 6 receives a create record of this type; for another id the cast would read a
    // foreign layout.
    if (Id == 6 && info)
        g_probe.movThreshold = static_cast<zvivs_od_cnn_mov_create_t*>(info)->conf_threshold;
    *h = new TestAlg{Id};
    g_probe.creates[Id]++;
    return 0;
}

int32_t algDelete(void* h) {
    auto* a = static_cast<TestAlg*>(h);
    // The id is read from the object before the delete, as this function is shared by all ids and
    // has no template parameter to tell them apart.
    g_probe.deletes[a->id]++;
    delete a;
    return 0;
}

int32_t algControl(void* h, void* prm) {
    auto* a = static_cast<TestAlg*>(h);
    g_probe.controls[a->id]++;
    auto* c = static_cast<const zvivs_sdk_alg_od_control_t*>(prm);
    // The hook runs before the null check, so it also sees calls without a record. The pointer is
    // loaded once, so a test that clears the hook meanwhile cannot turn the call into one through
    // null.
    if (auto seen = g_probe.onControl.load()) seen(a->id, prm);
    if (!c) return 0;
    if (c->kind == ZVIVS_SDK_ALG_CTRL_SOLU_FUNC) {
        g_probe.soluControls[a->id]++;
        int32_t solu = 0;
        // The solution function lies 8 bytes into the parameter block and is copied out, which
        // needs no alignment. Without a block, 0 is recorded.
        if (c->param) memcpy(&solu, static_cast<const uint8_t*>(c->param) + 8, 4);
        g_probe.lastSoluFunc[a->id] = solu;
    } else if (c->kind == ZVIVS_SDK_ALG_CTRL_FLUSH) {
        g_probe.flushControls[a->id]++;
    } else if (c->kind == 0 && (c->cmd == 1025 || c->cmd == 5 || c->cmd == 14)) {
        g_probe.videoControls[a->id]++;
    }
    return 0;
}

void freeTrack(zvivs_ot_result_t* t) {
    delete[] t->obj_center;
    delete[] t->obj_size;
    delete[] t->createByOt;
    delete[] t->obj_motion_status;
    delete t;
}

// The counterpart of publish: the type chooses how the result is taken apart, so each case has to
// mirror the builder of that type (movResult for 81, trackResult for 62, tbaResult for 56). A
// field newly allocated in a builder needs its delete here.
int32_t release(uint32_t type, void* data, void*) {
    switch (type) {
        case 81:
            delete static_cast<zvivs_od_mov_result_t*>(data);
            break;
        case 62: {
            auto* r = static_cast<zvivs_ot_results_t*>(data);
            for (uint32_t i = 0; i < r->obj_nr; ++i) freeTrack(r->objs[i]);
            delete[] r->objs;
            delete r;
            break;
        }
        case 56: {
            auto* r = static_cast<zvivs_tba_frame_result_t*>(data);
            auto* alerts = static_cast<zvivs_alert_info_t*>(r->alerts);
            for (int32_t i = 0; i < r->alert_nr; ++i) {
                // Both alert forms pass through the same lines. A single-object alert has
                // obj_nr_ext 0 and a null obj_info_ext, a group alert has a null obj_info[0], and
                // deleting null does nothing.
                freeEngineObject(alerts[i].obj_info[0]);
                for (int32_t k = 0; k < alerts[i].obj_nr_ext; ++k)
                    freeEngineObject(alerts[i].obj_info_ext[k]);
                delete[] alerts[i].obj_info_ext;
                delete[] static_cast<uint8_t*>(alerts[i].rule->base_info);
                delete alerts[i].rule;
                delete[] static_cast<uint8_t*>(alerts[i].function_info_ptr[0]);
            }
            delete[] alerts;
            delete r;
            break;
        }
        default:
            break;
    }
    g_probe.liveResults--;
    return 0;
}

// Hands the ownership of data to the buffer element: borrowed is 0 and release is set, so whoever
// empties the buffer frees the result through it. liveResults rises here and falls in release, and
// is back at 0 once every published result has been returned.
void publish(zvivs_sdk_metabuf_t* b, uint32_t slot, uint32_t type, void* data) {
    zvivs_sdk_metabuf_elem_t& e = b->elems[slot];
    e.algType = type;
    e.borrowed = 0;
    e.data = data;
    e.user = nullptr;
    e.release = release;
    g_probe.liveResults++;
}

// The scan does not stop at the first hit, so the last element of the type that has data wins.
// Null means that no element carries such a result, and algProcess then publishes nothing that
// depends on it.
void* find(const zvivs_sdk_metabuf_t* b, uint32_t type) {
    void* d = nullptr;
    for (uint32_t i = 0; i < b->elemCount && i < ZVIVS_SDK_METABUF_MAX_ELEMS; ++i)
        if (b->elems[i].algType == type && b->elems[i].data) d = b->elems[i].data;
    return d;
}

zvivs_od_mov_result_t* movResult(const zvivs_sdk_metabuf_t* b) {
    auto* r = new zvivs_od_mov_result_t();
    int32_t n = g_probe.movObjects;
    r->obj_nr = n;
    for (int32_t i = 0; i < n && i < ZVIVS_OD_RESULT_OBJ_MAX; ++i) {
        zvivs_od_obj_t& o = r->objs[i];
        o.id = (uint32_t)i;
        // The boxes stand 10 apart and drift with the frame number, starting again every 50
        // frames. Object 2 of frame 53 gets x = 100 + 20 + 3 = 123 and so the box 123, 100, 183,
        // 300.
        int16_t x = (int16_t)(100 + 10 * i + (int)(b->frameId % 50));
        int16_t rect[4] = {x, 100, (int16_t)(x + 60), 300};
        memcpy(o.rect, rect, sizeof(rect));
        o.type = 1;
        o.conf = 0.0f;
    }
    return r;
}

zvivs_ot_results_t* trackResult(const zvivs_sdk_metabuf_t* b, const zvivs_od_mov_result_t* mov) {
    auto* r = new zvivs_ot_results_t();
    int32_t n = mov->obj_nr;
    r->frame_id = (int32_t)b->frameId;
    // At least one entry is allocated, so objs is not null even for a frame without detections.
    // obj_nr starts at 0 and grows as the tracks are stored.
    r->objs = new zvivs_ot_result_t*[n > 0 ? n : 1]();
    // A length of 0 or less becomes 1, so each track has at least one point in all four arrays,
    // which freeTrack deletes.
    int32_t len = g_probe.trajectoryLen > 0 ? g_probe.trajectoryLen.load() : 1;
    for (int32_t i = 0; i < n; ++i) {
        auto* t = new zvivs_ot_result_t();
        // Track ids start at 1 while the detection ids start at 0: detection 0 becomes track 1.
        t->trk_id = t->id = mov->objs[i].id + 1;
        t->trk_state = t->state = 2;
        memcpy(t->rect, mov->objs[i].rect, sizeof(t->rect));
        t->type = mov->objs[i].type;
        t->trk_conf = t->conf = 0.5f;
        t->traj_len = len;
        t->obj_center = new int16_t[len][2];
        t->obj_size = new int32_t[len][2];
        t->createByOt = new int32_t[len];
        t->obj_motion_status = new int32_t[len];
        for (int32_t k = 0; k < len; ++k) {
            t->obj_center[k][0] = (int16_t)(100 + k);
            t->obj_center[k][1] = (int16_t)(200 + k);
            t->obj_size[k][0] = 60 + k;
            t->obj_size[k][1] = 200 + k;
            t->createByOt[k] = 0;
            t->obj_motion_status[k] = 1;
        }
        r->objs[r->obj_nr++] = t;
    }
    return r;
}

// One single-object region alert per track, its object in the relative space.
zvivs_tba_frame_result_t* tbaResult(const zvivs_sdk_metabuf_t* b, const zvivs_ot_results_t* tr) {
    // Used below without a check: algProcess calls this function only after it has found a type 63
    // element in the same buffer.
    auto* pic = static_cast<const zvivs_pic_v2_t*>(find(b, 63));
    auto* r = new zvivs_tba_frame_result_t();
    r->frame_id = (int32_t)b->frameId;
    // tbaAlerts alerts per track, each with its own copy of the track's object.
    const int32_t per = g_probe.tbaAlerts > 1 ? g_probe.tbaAlerts.load() : 1;
    const bool group = g_probe.tbaGroupAlert != 0;
    // With 3 tracks and tbaAlerts 2 this makes 6 alerts, and i / per below gives alerts 0 and 1 to
    // track 0, 2 and 3 to track 1, 4 and 5 to track 2. A group alert is a single one, however many
    // tracks there are.
    const int32_t n = group ? 1 : (int32_t)tr->obj_nr * per;
    auto engineObject = [&](const zvivs_ot_result_t* t) {
        auto* o = new zvivs_pub_obj_info_t();
        o->byte_size = sizeof(*o);
        o->id = (uint32_t)t->trk_id;
        o->type = 1;
        o->state = 2;
        for (int k = 0; k < 4; ++k) {
            int32_t size = k % 2 == 0 ? pic->width : pic->height;
            // Scales pixels to a range of 1024 and rounds to the nearest: x = 100 in a width of
            // 1920 gives (102400 + 960) / 1920 = 53. Even entries are horizontal and divide by the
            // width, odd ones by the height.
            o->rect[k] = (int16_t)((1024 * t->rect[k] + size / 2) / size);
        }
        if (g_probe.tbaCargo) {
            auto* cargo = new uint8_t[128]();
            // The block begins with its own size, the attribute type and the state; the other
            // bytes stay zero.
            const uint32_t head[3] = {128, ZVIVS_OBJ_ATTR_VEHICLE_CARGO,
                                      (uint32_t)g_probe.tbaCargo.load()};
            memcpy(cargo, head, sizeof(head));
            o->attr_data[o->attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(cargo);
        }
        return o;
    };
    auto* alerts = new zvivs_alert_info_t[n > 0 ? n : 1]();
    for (int32_t i = 0; i < n; ++i) {
        zvivs_alert_info_t& a = alerts[i];
        a.alarm = 1;
        if (group) {
            a.obj_nr = 0;
            a.obj_nr_ext = (int32_t)tr->obj_nr;
            a.obj_info_ext = new zvivs_pub_obj_info_t*[tr->obj_nr > 0 ? tr->obj_nr : 1]();
            for (uint32_t k = 0; k < tr->obj_nr; ++k) a.obj_info_ext[k] = engineObject(tr->objs[k]);
        } else {
            a.obj_nr = 1;
            a.obj_info[0] = engineObject(tr->objs[i / per]);
        }
        a.rule = new zvivs_rule_cfg_t();
        a.rule->rule_id = (uint32_t)(i + 1);
        a.rule->base_type = 1;
        auto* base = new uint8_t[160]();
        int32_t points = 4;
        memcpy(base + 4, &points, 4);
        a.rule->base_info = base;
        a.function_nr = 1;
        auto* f = new uint8_t[308]();
        uint32_t head[2] = {308, 0x10002};
        memcpy(f, head, sizeof(head));
        a.function_info_ptr[0] = f;
    }
    r->alert_nr = n;
    r->alerts = alerts;
    return r;
}

// The results build on each other within one buffer: id 6 publishes type 81, id 5 turns that into
// type 62, and id 8 needs type 62 together with a picture of type 63 to publish type 56. An
// algorithm that runs before its source finds nothing and leaves the buffer as it is. The handle
// is unused, since the id comes from the template.
template <uint32_t Id>
int32_t algProcess(void*, uint32_t slot, zvivs_sdk_metabuf_list_t* list, void*) {
    g_probe.processed[Id] += (int)list->count;
    for (uint32_t i = 0; i < list->count; ++i) {
        zvivs_sdk_metabuf_t* b = list->bufs[i];
        if (Id == 6 && g_probe.movObjects > 0) publish(b, slot, 81, movResult(b));
        if (Id == 5 && g_probe.tracksFromMov) {
            auto* mov = static_cast<const zvivs_od_mov_result_t*>(find(b, 81));
            if (mov) publish(b, slot, 62, trackResult(b, mov));
        }
        if (Id == 8 && g_probe.tbaAlerts) {
            auto* tr = static_cast<const zvivs_ot_results_t*>(find(b, 62));
            if (tr && find(b, 63)) publish(b, slot, 56, tbaResult(b, tr));
        }
    }
    return 0;
}

template <uint32_t Id>
int32_t fill(zvivs_sdk_alg_desc_t* d, const char* name) {
    if (!d) return -1;
    snprintf(d->name, sizeof(d->name), "%s", name);
    d->resCount = 1;
    d->Init = algInit<Id>;
    // DeInit can share algInit because neither has anything to do beyond returning 0.
    d->DeInit = algInit<Id>;
    d->Create = algCreate<Id>;
    d->Delete = algDelete;
    d->Control = algControl;
    d->Process = algProcess<Id>;
    return 0;
}

}  // namespace

extern "C" {

int32_t ZVIVS_SDK_Init_OD_IVS_CNN_Desc(zvivs_sdk_alg_desc_t* d) {
    return fill<4>(d, "alg_od_cnn");
}
int32_t ZVIVS_SDK_Init_OT_IVS_CNN_Desc(zvivs_sdk_alg_desc_t* d) {
    return fill<5>(d, "alg_ot_cnn");
}
int32_t ZVIVS_SDK_Init_OD_CNN_MOV_Desc(zvivs_sdk_alg_desc_t* d) {
    return fill<6>(d, "alg_od_mov");
}
int32_t ZVIVS_SDK_Init_MD_Desc(zvivs_sdk_alg_desc_t* d) {
    return fill<7>(d, "alg_md");
}
int32_t ZVIVS_SDK_Init_TBA_Desc(zvivs_sdk_alg_desc_t* d) {
    return fill<8>(d, "alg_Article");
}

// The default visibility keeps the symbol exported when the library is built with hidden symbols,
// and the C linkage keeps its name plain, so a host can look it up by name.
__attribute__((visibility("default"))) IvsTestProbe* ZVIVS_TEST_Probe(void) {
    return &g_probe;
}

}  // extern "C"
