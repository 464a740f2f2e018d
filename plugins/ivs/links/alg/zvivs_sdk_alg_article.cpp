// The behaviour link object "alg_Article": the tracked and detected objects, the motion result and
// the picture of each frame through the behaviour bridge, and the engine's frame result (alerts
// with their objects) as a type-56 entry. All per-frame memory is made at Create and circulates
// through queues: frame results, the extension objects the alerts reference, and attribute data.
#include <cstdio>

#include "plugins/ivs/links/alg/zvivs_alg_article.h"
#include "plugins/ivs/links/alg/zvivs_alg_inner.h"
#include "plugins/ivs/links/zvivs_sdk_alg_records.h"

using namespace zvivs_alg;

namespace {

enum : uint32_t {
    kTypeFrame = 1,
    kTypeOdOld = 15,
    kTypeOtOld = 17,
    kTypeRegion = 55,
    kTypeTba = 56,
    kTypeOd = 61,
    kTypeOt = 62,
    kTypeFrameV2 = 63,
    kTypeOdMov = 81,
    kTypeMd = 127,
    kTypeCommon = 131,
};

constexpr int32_t kAlertSize = 312, kRuleSize = 224, kObjSize = 216, kDetSize = 116, kTrkSize = 256;
constexpr int32_t kHeatHeader = 128, kHeatMap = 0x18C00;

Module g_module;

const char* objName(zvivs_sdk_list_node_t*) {
    return "alg_Article";
}

void* memCalloc(size_t size) {
    return ZVIVS_SDK_Utils_Mem_CallocCpu(g_module.mem, size);
}

template <typename T>
void memFree(T*& p) {
    if (p) ZVIVS_SDK_Utils_Mem_FreeCpu(g_module.mem, (void*)p);
    p = nullptr;
}

int32_t elemSize(int32_t type) {
    switch (type) {
        case 44:
        case 171:
        case 190:
        case 196:
            return 128;
        case 46:
            return 16;
        case 137:
            return 1328;
        default:
            return 0;
    }
}

bool validSlot(const zvivs_tba_attr_que_t& s) {
    return s.type >= 1 && s.type <= 212 && s.que;
}

zvivs_tba_attr_que_t* slotOf(zvivs_sdk_article_obj_t* o, int32_t type) {
    for (auto& s : o->attrQue)
        if (s.type == type && (type == 0 || s.que)) return &s;
    return nullptr;
}

// Motion wrapper of the behaviour input from a type-127 result: the foreground plane at 32 and the
// background plane at 40 (the layout object merging reads too).
void mdWrapper(uint8_t* w, const zvivs_sdk_md_result_t* md) {
    memset(w, 0, 128);
    wr32(w, 0, 128);
    const zvivs_pic_v2_t* fg = reinterpret_cast<const zvivs_pic_v2_t*>(md->fg);
    const zvivs_pic_v2_t* bg = reinterpret_cast<const zvivs_pic_v2_t*>(md->bg);
    if (fg->buffer_addr1.addr1 && fg->width && fg->height) {
        wr32(w, 8, fg->height);
        wr32(w, 12, fg->width);
    } else if (bg->buffer_addr1.addr1 && bg->width && bg->height) {
        wr32(w, 8, bg->height);
        wr32(w, 12, bg->width);
    }
    wr32(w, 16, 1);
    wr32(w, 20, md->det_num);
    wr32(w, 24, md->trk_num);
    wr32(w, 28, rd32(w, 8) * rd32(w, 12));
    wrPtr(w, 32, fg->buffer_addr1.addr1);
    wrPtr(w, 40, bg->buffer_addr1.addr1);
    wrPtr(w, 48, md->det);
    wrPtr(w, 56, md->trk);
    wr32(w, 64, md->invalid_flag);
}

// A detection into the engine's 116-byte record; only a detector object carries its index.
void putDet(uint8_t* t, const zvivs_od_obj_t& s, bool withIndex) {
    wr32(t, 0, kDetSize);
    memcpy(t + 4, s.rect, 8);
    wr32(t, 12, s.type);
    memcpy(t + 16, &s.conf, 4);
    wr32(t, 20, s.sub_type);
    if (withIndex) wr32(t, 24, (int32_t)s.id);
}

void freeFrameResult(zvivs_tba_frame_result_t* r, const zvivs_tba_create_t& rec) {
    memFree(r->obj_info);
    memFree(r->obj_inout_region);
    memFree(r->obj_fitSize);
    memFree(r->obj_inoutRegion);
    if (r->alerts) {
        uint8_t* a = static_cast<uint8_t*>(r->alerts);
        for (int32_t i = 0; i < rec.max_alert_nr; ++i) {
            void* objs = rdPtr(a + kAlertSize * i, 192);
            void* rule = rdPtr(a + kAlertSize * i, 96);
            memFree(objs);
            memFree(rule);
        }
        memFree(r->alerts);
    }
    if (r->heatmap) {
        void* map = rdPtr(r->heatmap, 16);
        memFree(map);
        memFree(r->heatmap);
    }
}

}  // namespace

namespace zvivs_alg {

int32_t ZVIVS_SDK_ALG_Article_ReleaseObjAttrResult(zvivs_sdk_article_obj_t* o, uint8_t* rec) {
    if (!o || !rec) {
        ZVIVS_IDS_ERR("parameter pObj(%p) or pAlertObj(%p) is invalid\n", (void*)o, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t n = rd32(rec, 80);
    if (n > ZVIVS_OBJ_ATTR_MAX) n = ZVIVS_OBJ_ATTR_MAX;
    for (int32_t i = 0; i < n; ++i) {
        void* d = rdPtr(rec, 88 + 8 * (size_t)i);
        if (!d) {
            ZVIVS_IDS_ERR("pAlertObj attr_data[%d/%d]==NULL\n", i, n);
            continue;
        }
        int32_t type = rd32(d, 4);
        zvivs_tba_attr_que_t* s = slotOf(o, type);
        if (!s || !s->que) {
            ZVIVS_IDS_ERR("tba output attribute que(%d) not found, status:%d, tbaAttrQue:%p\n",
                          type, 0, (void*)s);
            continue;
        }
        if (elemSize(type) == 0) {
            ZVIVS_IDS_WARN("attr type %d is unsupport\n", type);
            continue;
        }
        ZVIVS_IDS_INFO("Article put iAttrNum: %d/%d attr_type:%d into queArticleAttrQue \n", i, n,
                       type);
        ZVIVS_SDK_Osa_QuePut(s->que, d, 0);
        wrPtr(rec, 88 + 8 * (size_t)i, nullptr);
    }
    wr32(rec, 80, 0);
    return 0;
}

}  // namespace zvivs_alg

extern "C" {

int32_t ZVIVS_SDK_ALG_Article_Release(uint32_t type, void* data, void* owner);

int32_t ZVIVS_SDK_ALG_Article_PrintObjName(void) {
    printObjNames(&g_module, objName);
    return 0;
}

int32_t ZVIVS_SDK_ALG_Article_ModuleInit(void) {
    if (!g_module.inited) {
        memset(&g_module, 0, sizeof(g_module));
        listInit(&g_module.list);
        int32_t rc = mutexCreate(&g_module.mutex, "Module_Alg_Article");
        if (rc != 0 || !g_module.mutex) {
            ZVIVS_IDS_ERR("Create lock for article module failed. status:%d\n", rc);
            return rc ? rc : ZVIVS_VDS_EFAIL;
        }
        rc = ZVIVS_SDK_Utils_CpuMem_Create(&g_module.mem, "ArticleModule");
        if (rc != 0) {
            ZVIVS_IDS_ERR("Create mem handle for article module failed. status:%d\n", rc);
            ZVIVS_SDK_Osa_MutexDelete(g_module.mutex);
            memset(&g_module, 0, sizeof(g_module));
            return rc;
        }
        ZVIVS_IDS_WARN("Article module: memhandle:%p lock:%p\n", (void*)g_module.mem,
                       (void*)g_module.mutex);
        const zvivs_sdk_alg_ops_t* ops = &ARTICLE_V1;
        if (!ops->Create || !ops->Process || !ops->Control || !ops->Delete || !ops->Init ||
            !ops->DeInit) {
            ZVIVS_IDS_ERR("something wrong in function table\n");
            ZVIVS_SDK_Osa_MutexDelete(g_module.mutex);
            ZVIVS_SDK_Utils_Mem_Delete(g_module.mem);
            memset(&g_module, 0, sizeof(g_module));
            return ZVIVS_VDS_EPARAM;
        }
        rc = ops->Init();
        if (rc != 0) {
            ZVIVS_IDS_ERR("function init failed, status:%d\n", rc);
            ZVIVS_SDK_Osa_MutexDelete(g_module.mutex);
            ZVIVS_SDK_Utils_Mem_Delete(g_module.mem);
            memset(&g_module, 0, sizeof(g_module));
            return rc;
        }
        g_module.ops = ops;
        g_module.inited = 1;
        ZVIVS_IDS_INFO("Moduel inited!\n");
    }
    __atomic_add_fetch(&g_module.refCnt, 1, __ATOMIC_SEQ_CST);
    return 0;
}

int32_t ZVIVS_SDK_ALG_Article_Init(void) {
    int32_t rc = ZVIVS_SDK_ALG_Article_ModuleInit();
    if (rc != 0) ZVIVS_IDS_ERR("Article init failed, status:%d\n", rc);
    return rc;
}

int32_t ZVIVS_SDK_ALG_Article_DeInit(void) {
    return moduleDeInit(&g_module, objName);
}

int32_t ZVIVS_SDK_ALG_Article_ModuleDeInit(void) {
    int32_t rc = ZVIVS_SDK_ALG_Article_DeInit();
    if (rc != 0) ZVIVS_IDS_ERR("Article module deinit failed, status:%d\n", rc);
    return rc;
}

int32_t ZVIVS_SDK_ALG_Article_GetTBAAttrInfoQue(void* obj, int32_t type, void** out) {
    zvivs_sdk_article_obj_t* o = static_cast<zvivs_sdk_article_obj_t*>(obj);
    if (!o) {
        ZVIVS_IDS_INFO("pObj(%p) is nullptr!\n", obj);
        if (out) *out = nullptr;
        return ZVIVS_VDS_EPARAM;
    }
    if (out) *out = slotOf(o, type);
    return 0;
}

int32_t ZVIVS_SDK_ALG_Article_GetValidAttrQueNum(void* obj, int32_t* num) {
    zvivs_sdk_article_obj_t* o = static_cast<zvivs_sdk_article_obj_t*>(obj);
    if (!o || !num) {
        ZVIVS_IDS_ERR("pObj(%p) or validNum(%p) is nullptr!\n", obj, (void*)num);
        return ZVIVS_VDS_EPARAM;
    }
    *num = 0;
    for (auto& s : o->attrQue) *num += validSlot(s) ? 1 : 0;
    return 0;
}

int32_t ZVIVS_SDK_ALG_Article_CreateTBAAttrInfoQueByAttrType(void* obj, int32_t type,
                                                             uint32_t count) {
    zvivs_sdk_article_obj_t* o = static_cast<zvivs_sdk_article_obj_t*>(obj);
    if (!o) return ZVIVS_VDS_EPARAM;
    for (auto& s : o->attrQue)
        if (s.type == type && s.que) {
            ZVIVS_IDS_WARN("article output attr que(%d) hsa been created.\n", type);
            return 0;
        }
    zvivs_tba_attr_que_t* s = slotOf(o, 0);
    if (!s) {
        ZVIVS_IDS_ERR("article output attribute que have no idle node for type(%d)\n", type);
        return 0;
    }
    int32_t size = elemSize(type);
    if (size == 0) {
        ZVIVS_IDS_ERR("tba output attribute type(%d) is invalid\n", type);
        return 0;
    }
    char name[ZVIVS_SDK_NAME_LEN];
    snprintf(name, sizeof(name), "%s_%d", "ArticleAttrInfoQue", type);
    int32_t rc = queCreate(&s->que, name, count);
    if (rc != 0) {
        ZVIVS_IDS_ERR("create custom attr queue failed, status:%d\n", rc);
        s->que = nullptr;
        return rc;
    }
    s->elems = static_cast<uint8_t*>(memCalloc((size_t)size * count));
    if (!s->elems) {
        ZVIVS_IDS_ERR("malloc for tba output attr info failed\n");
        ZVIVS_SDK_Osa_QueDelete(s->que);
        s->que = nullptr;
        return ZVIVS_VDS_EFAIL;
    }
    s->count = count;
    for (uint32_t i = 0; i < count; ++i) {
        rc = ZVIVS_SDK_Osa_QuePut(s->que, s->elems + (size_t)size * i, 0);
        if (rc != 0) {
            ZVIVS_IDS_ERR("put custom attr info queue failed, status:%d\n", rc);
            return rc;
        }
    }
    s->type = type;
    ZVIVS_IDS_WARN("create article output attr que(%d) sucessfully\n", type);
    return 0;
}

int32_t ZVIVS_SDK_ALG_Article_CreateTBAAttrInfoQue(void* obj) {
    zvivs_sdk_article_obj_t* o = static_cast<zvivs_sdk_article_obj_t*>(obj);
    int32_t status = 0;
    for (int32_t t : o->rec.attr_types) {
        if (t < 1 || t > 212) {
            ZVIVS_IDS_INFO(
                "tba output attribute type(%d) is invalid, should be in rnage (%d, %d)\n", t, 0,
                213);
            continue;
        }
        if (t == 44 && o->rec.attr_feature_disabled == 1) {
            ZVIVS_IDS_INFO("attr_feature_disabled(%d), que(%d) cannot be created.\n",
                           o->rec.attr_feature_disabled, t);
            continue;
        }
        status = ZVIVS_SDK_ALG_Article_CreateTBAAttrInfoQueByAttrType(
            o, t, (uint32_t)o->rec.objs_per_alert);
        if (status != 0)
            ZVIVS_IDS_ERR("create tba output attribute que (%d:%d) faild, iRet: %d\n", t, 0,
                          status);
    }
    return status;
}

int32_t ZVIVS_SDK_ALG_Article_FreeOneTBAAttrInfoQue(void* obj, void* slot) {
    zvivs_sdk_article_obj_t* o = static_cast<zvivs_sdk_article_obj_t*>(obj);
    zvivs_tba_attr_que_t* s = static_cast<zvivs_tba_attr_que_t*>(slot);
    if (!o || !s || !s->elems) {
        ZVIVS_IDS_ERR(
            "pObj(%p) or articleAttrQue(%p) or articleAttrQue->pArticleAttrInfo is nullptr!\n", obj,
            slot);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t size = elemSize(s->type);
    for (uint32_t i = 0; i < s->count && size; ++i) {
        uint8_t* e = s->elems + (size_t)size * i;
        if (s->type == 44) {
            void* a = rdPtr(e, 16);
            void* b = rdPtr(e, 32);
            memFree(a);
            memFree(b);
        } else if (s->type == 46) {
            uint8_t* r = static_cast<uint8_t*>(rdPtr(e, 8));
            if (r) {
                void* buf = rdPtr(r, 8);
                memFree(buf);
                memFree(r);
            }
        }
    }
    memFree(s->elems);
    if (s->que) ZVIVS_SDK_Osa_QueDelete(s->que);
    s->que = nullptr;
    ZVIVS_IDS_INFO("free article attr que(%d) sucessfully.\n", s->type);
    s->type = 0;
    s->count = 0;
    return 0;
}

int32_t ZVIVS_SDK_ALG_Article_FreeAllTBAAttrInfoQues(void* obj) {
    zvivs_sdk_article_obj_t* o = static_cast<zvivs_sdk_article_obj_t*>(obj);
    int32_t status = 0;
    for (auto& s : o->attrQue) {
        if (s.type < 1 || s.type > 212) {
            ZVIVS_IDS_INFO(
                "article output attribute type(%d) is invalid, not in rnage (%d, %d), skipped!\n",
                s.type, 0, 213);
            continue;
        }
        status = ZVIVS_SDK_ALG_Article_FreeOneTBAAttrInfoQue(o, &s);
    }
    return status;
}

int32_t ZVIVS_SDK_ALG_Article_FreeTBAAttrInfoQueByAttrType(void* obj, int32_t type) {
    zvivs_sdk_article_obj_t* o = static_cast<zvivs_sdk_article_obj_t*>(obj);
    if (!o) {
        ZVIVS_IDS_ERR("pObj(%p)  is nullptr!\n", obj);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_tba_attr_que_t* s = type ? slotOf(o, type) : nullptr;
    if (!s) {
        ZVIVS_IDS_WARN("article output attribute que(%d) not found!\n", type);
        return 0;
    }
    return ZVIVS_SDK_ALG_Article_FreeOneTBAAttrInfoQue(o, s);
}

int32_t ZVIVS_SDK_ALG_Article_ConfigSoluFunc(void* obj, const void* rec) {
    zvivs_sdk_article_obj_t* o = static_cast<zvivs_sdk_article_obj_t*>(obj);
    if (!o || !rec) return 0;
    int32_t func = rd32(rec, 12), enable = rd32(rec, 16);
    uint32_t n = (uint32_t)o->rec.objs_per_alert;
    if (func == 1) {
        if (enable == 0)
            ZVIVS_SDK_ALG_Article_FreeTBAAttrInfoQueByAttrType(o, 44);
        else if (enable == 1)
            ZVIVS_SDK_ALG_Article_CreateTBAAttrInfoQueByAttrType(o, 44, n);
        else
            ZVIVS_IDS_ERR("Unsupport smd feature function_enable: %d\n", enable);
    } else if (func == 4) {
        if (enable == 0)
            ZVIVS_SDK_ALG_Article_CreateTBAAttrInfoQueByAttrType(o, 171, n);
        else if (enable == 1)
            ZVIVS_SDK_ALG_Article_FreeTBAAttrInfoQueByAttrType(o, 171);
        else
            ZVIVS_IDS_ERR("Unsupport db compare function_enable: %d\n", enable);
    }
    return 0;
}

int32_t ZVIVS_SDK_ALG_Article_FreeMemory(void* obj, void*) {
    zvivs_sdk_article_obj_t* o = static_cast<zvivs_sdk_article_obj_t*>(obj);
    ZVIVS_IDS_WARN("Article module: memhandle:%p lock:%p\n", (void*)g_module.mem,
                   (void*)g_module.mutex);
    if (!o) return 0;
    if (o->resultQue) ZVIVS_SDK_Osa_QueDelete(o->resultQue);
    if (o->results) {
        for (int32_t i = 0; i < o->depth; ++i) freeFrameResult(&o->results[i], o->rec);
        memFree(o->results);
    }
    if (o->extQue) ZVIVS_SDK_Osa_QueDelete(o->extQue);
    memFree(o->extObjs);
    ZVIVS_SDK_ALG_Article_FreeAllTBAAttrInfoQues(o);
    memFree(o->detIn);
    memFree(o->trkIn);
    if (o->lock) ZVIVS_SDK_Osa_MutexDelete(o->lock);
    memFree(o);
    return 0;
}

int32_t ZVIVS_SDK_ALG_Article_Create(void** out, void* record) {
    if (!out || !record || !g_module.inited) {
        ZVIVS_IDS_ERR("Parameter hndl(%p) or prm(%p) or pModule(%p) is invalid\n", (void*)out,
                      record, (void*)&g_module);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_sdk_article_obj_t* o =
        static_cast<zvivs_sdk_article_obj_t*>(memCalloc(sizeof(zvivs_sdk_article_obj_t)));
    if (!o) {
        ZVIVS_IDS_ERR("malloc for image info failed\n");
        return ZVIVS_VDS_EFAIL;
    }
    auto fail = [&](int32_t st) {
        ZVIVS_SDK_ALG_Article_FreeMemory(o, &g_module);
        return st;
    };
    char name[ZVIVS_SDK_NAME_LEN];
    snprintf(name, sizeof(name), "Module_Alg_Article_%p", (void*)o);
    int32_t rc = mutexCreate(&o->lock, name);
    if (rc != 0) {
        ZVIVS_IDS_ERR("Create obj lock failed, status:%d\n", rc);
        o->lock = nullptr;
        return fail(rc);
    }
    o->mem = g_module.mem;
    memcpy(&o->rec, record, sizeof(o->rec));
    zvivs_tba_create_t& r = o->rec;
    if (r.max_alert_nr < 1 || r.max_alert_nr > 100) {
        ZVIVS_IDS_WARN("max alerts per frame wrong (%d), use default %d\n", r.max_alert_nr, 100);
        r.max_alert_nr = 100;
    }
    if (r.max_rule_nr < 1 || r.max_rule_nr > 64) {
        ZVIVS_IDS_WARN("max rules wrong (%d), use default %d\n", r.max_rule_nr, 64);
        r.max_rule_nr = 64;
    }
    if (r.objs_per_alert < 1 || r.objs_per_alert > 128) {
        ZVIVS_IDS_WARN("max objects per alert wrong (%d), use default %d\n", r.objs_per_alert, 128);
        r.objs_per_alert = 128;
    }
    if (r.det_capacity < 0) r.det_capacity = 0;
    if (r.trk_capacity < 0) r.trk_capacity = 0;
    o->depth = r.result_depth > 0 ? r.result_depth : 16;
    snprintf(name, sizeof(name), "Alg_Article_Result_%d", g_module.serial);
    rc = queCreate(&o->resultQue, name, (uint32_t)o->depth);
    if (rc != 0) {
        ZVIVS_IDS_ERR("Create Result queue failed, status:%d\n", rc);
        o->resultQue = nullptr;
        return fail(rc);
    }
    o->results = static_cast<zvivs_tba_frame_result_t*>(
        memCalloc(sizeof(zvivs_tba_frame_result_t) * (size_t)o->depth));
    if (!o->results) {
        ZVIVS_IDS_ERR("malloc for frame result failed\n");
        return fail(ZVIVS_VDS_EFAIL);
    }
    for (int32_t i = 0; i < o->depth; ++i) {
        zvivs_tba_frame_result_t& fr = o->results[i];
        uint8_t* alerts =
            static_cast<uint8_t*>(memCalloc((size_t)kAlertSize * (size_t)r.max_alert_nr));
        fr.alerts = alerts;
        if (!alerts) {
            ZVIVS_IDS_ERR("malloc for frame result failed\n");
            return fail(ZVIVS_VDS_EFAIL);
        }
        for (int32_t a = 0; a < r.max_alert_nr; ++a) {
            void* objs = memCalloc(sizeof(void*) * (size_t)r.objs_per_alert);
            void* rule = memCalloc(kRuleSize);
            wrPtr(alerts + kAlertSize * a, 192, objs);
            wrPtr(alerts + kAlertSize * a, 96, rule);
            if (!objs || !rule) {
                ZVIVS_IDS_ERR("malloc for alert result rule failed\n");
                return fail(ZVIVS_VDS_EFAIL);
            }
        }
        if (r.heatmap == 1) {
            fr.heatmap = memCalloc(kHeatHeader);
            void* map = fr.heatmap ? memCalloc(kHeatMap) : nullptr;
            if (!map) {
                ZVIVS_IDS_ERR("malloc for frame heat map failed\n");
                return fail(ZVIVS_VDS_EFAIL);
            }
            wrPtr(fr.heatmap, 16, map);
        }
        rc = ZVIVS_SDK_Osa_QuePut(o->resultQue, &fr, ZVIVS_SDK_WAIT_FOREVER);
        if (rc != 0) {
            ZVIVS_IDS_ERR("put result mem(%p) into queue(%p) failed, status:%d\n", (void*)&fr,
                          (void*)o->resultQue, rc);
            return fail(rc);
        }
    }
    o->extNum = r.objs_per_alert * o->depth;
    snprintf(name, sizeof(name), "Alg_Article_ExtObj_%d", g_module.serial);
    rc = queCreate(&o->extQue, name, (uint32_t)o->extNum);
    if (rc != 0) {
        ZVIVS_IDS_ERR("Create Result queue failed, status:%d\n", rc);
        o->extQue = nullptr;
        return fail(rc);
    }
    o->extObjs = static_cast<uint8_t*>(memCalloc((size_t)kObjSize * (size_t)o->extNum));
    if (!o->extObjs) {
        ZVIVS_IDS_ERR("malloc for frame ext result failed\n");
        return fail(ZVIVS_VDS_EFAIL);
    }
    for (int32_t i = 0; i < o->extNum; ++i) {
        rc = ZVIVS_SDK_Osa_QuePut(o->extQue, o->extObjs + (size_t)kObjSize * i, 0);
        if (rc != 0) {
            ZVIVS_IDS_ERR("put result mem(%p) into queue(%p) failed, status:%d\n",
                          (void*)o->extObjs, (void*)o->extQue, rc);
            return fail(rc);
        }
    }
    if (r.mode == 8) ZVIVS_SDK_ALG_Article_CreateTBAAttrInfoQue(o);
    o->detIn = static_cast<uint8_t*>(
        memCalloc((size_t)kDetSize * (size_t)(r.det_capacity > 0 ? r.det_capacity : 1)));
    o->trkIn = static_cast<uint8_t*>(
        memCalloc((size_t)kTrkSize * (size_t)(r.trk_capacity > 0 ? r.trk_capacity : 1)));
    if (!o->detIn || !o->trkIn) {
        if (!o->trkIn)
            ZVIVS_IDS_ERR("malloc for frame input data failed\n");
        else
            ZVIVS_IDS_ERR("malloc for frame input od data failed\n");
        return fail(ZVIVS_VDS_EFAIL);
    }
    uint8_t block[48];
    memset(block, 0, sizeof(block));
    wrPtr(block, 0, o->extQue);
    wrPtr(block, 40, o->attrQue);
    r.bridge_block = block;
    r.mem = g_module.mem;
    rc = g_module.ops->Create(&o->engine, &r);
    r.bridge_block = nullptr;
    if (rc != 0) {
        ZVIVS_IDS_ERR("Create Article failed, status:%d\n", rc);
        o->engine = nullptr;
        return fail(rc);
    }
    int32_t policy = 0;
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    c.cmd = 1041;
    c.param = &policy;
    rc = g_module.ops->Control(o->engine, &c);
    if (rc != 0) {
        ZVIVS_IDS_ERR("Create Article failed, status:%d\n", rc);
        g_module.ops->Delete(o->engine);
        o->engine = nullptr;
        return fail(rc);
    }
    if (r.obj_info && policy) {
        ZVIVS_SDK_ALG_Article_CreateTBAAttrInfoQueByAttrType(
            o, 137, (uint32_t)(o->depth * (r.trk_capacity > 0 ? r.trk_capacity : 1)));
        for (int32_t i = 0; i < o->depth; ++i) {
            zvivs_tba_frame_result_t& fr = o->results[i];
            size_t n = (size_t)(r.trk_capacity > 0 ? r.trk_capacity : 1);
            const char* failed = nullptr;
            if (!(fr.obj_info = memCalloc(kObjSize * n)))
                failed = "malloc for frame obj_info failed\n";
            else if (!(fr.obj_inout_region = static_cast<int32_t*>(memCalloc(4 * n))))
                failed = "malloc for frame obj_inout_region failed\n";
            else if (!(fr.obj_fitSize = static_cast<int32_t*>(memCalloc(4 * n))))
                failed = "malloc for frame obj_fitSize failed\n";
            else if (!(fr.obj_inoutRegion = static_cast<int32_t*>(memCalloc(4 * n))))
                failed = "malloc for frame obj_inoutRegion failed\n";
            if (failed) {
                ZVIVS_IDS_ERR("%s", failed);
                g_module.ops->Delete(o->engine);
                o->engine = nullptr;
                return fail(ZVIVS_VDS_EFAIL);
            }
        }
    }
    moduleAdd(&g_module, &o->node, nullptr);
    *out = o;
    return 0;
}

int32_t ZVIVS_SDK_ALG_Article_Process(void* handle, uint32_t slot, zvivs_sdk_metabuf_list_t* list,
                                      void*) {
    zvivs_sdk_article_obj_t* o = static_cast<zvivs_sdk_article_obj_t*>(handle);
    if (!o || !list || slot >= 32) {
        ZVIVS_IDS_ERR("Parameter handle(%p) or startIdx(%d) or pAlgDataList(%p) is invalid\n",
                      handle, (int)slot, (void*)list);
        return ZVIVS_VDS_EPARAM;
    }
    const int32_t detCap = o->rec.det_capacity, trkCap = o->rec.trk_capacity;
    int32_t status = 0;
    zvivs_tba_input_t in;
    uint8_t motion[128];
    for (uint32_t k = 0; k < list->count && k < ZVIVS_SDK_METABUF_MAX_BUFS; ++k) {
        zvivs_sdk_metabuf_t* b = list->bufs[k];
        if (!b) {
            ZVIVS_IDS_WARN("Frame %d is metabuf is null\n", (int)k);
            continue;
        }
        memset(&in, 0, sizeof(in));
        // The engine's input arrays start zeroed for every frame: clearing what the last frame
        // wrote is enough, not the whole capacity.
        memset(o->detIn, 0, (size_t)kDetSize * (size_t)o->detUsed);
        memset(o->trkIn, 0, (size_t)kTrkSize * (size_t)o->trkUsed);
        o->detUsed = o->trkUsed = 0;
        in.det = o->detIn;
        in.trk = o->trkIn;
        const uint8_t *ot17 = nullptr, *ot62 = nullptr, *mov81 = nullptr, *md127 = nullptr;
        bool od15 = false, od61 = false;
        uint32_t n =
            b->elemCount < ZVIVS_SDK_METABUF_MAX_ELEMS ? b->elemCount : ZVIVS_SDK_METABUF_MAX_ELEMS;
        for (uint32_t e = 0; e < n; ++e) {
            const uint8_t* d = static_cast<const uint8_t*>(b->elems[e].data);
            switch (b->elems[e].algType) {
                case kTypeFrame:
                    in.pic = reinterpret_cast<const zvivs_pic_t*>(d);
                    break;
                case kTypeOdOld:
                    od15 = od15 || d;
                    break;
                case kTypeOtOld:
                    if (d) ot17 = d;
                    break;
                case kTypeRegion:
                    in.region = d;
                    break;
                case kTypeOd: {
                    if (!d) {
                        ZVIVS_IDS_ERR("od ivs cnn result is null\n");
                        break;
                    }
                    od61 = true;
                    const zvivs_od_result_t* r = reinterpret_cast<const zvivs_od_result_t*>(d);
                    if (in.detNum >= detCap) {
                        ZVIVS_IDS_WARN("od obj full(%d)\n", detCap);
                        break;
                    }
                    for (int32_t i = 0; i < r->obj_nr && i < ZVIVS_OD_RESULT_OBJ_MAX; ++i) {
                        if (in.detNum >= detCap) {
                            ZVIVS_IDS_WARN("od obj full(%d)\n", detCap);
                            break;
                        }
                        putDet(in.det + (size_t)kDetSize * (size_t)in.detNum++, r->objs[i], true);
                    }
                    break;
                }
                case kTypeOt:
                    if (d) ot62 = d;
                    break;
                case kTypeFrameV2:
                    in.picV2 = reinterpret_cast<const zvivs_pic_v2_t*>(d);
                    break;
                case kTypeOdMov:
                    if (d) mov81 = d;
                    break;
                case kTypeMd:
                    if (d) md127 = d;
                    break;
                case kTypeCommon:
                    in.common = d;
                    break;
                default:
                    break;
            }
        }
        o->detUsed = in.detNum;
        if (!ot17 && !ot62 && !od15 && !od61) continue;
        if (ot17 && ot62) ZVIVS_IDS_WARN("ot_result and ot_ivs_cnn_result are both not NULL!\n");
        if (ot17) {
            in.frameId = rd32(ot17, 0);
            int32_t cnt = rd32(ot17, 4);
            void* const* objs = static_cast<void* const*>(rdPtr(ot17, 8));
            if (cnt > trkCap) {
                ZVIVS_IDS_WARN("tracked objects(%d) cut to the input capacity %d\n", cnt, trkCap);
                cnt = trkCap;
            }
            o->trkUsed = cnt < 0 ? 0 : cnt;
            for (int32_t i = 0; i < cnt && objs; ++i) {
                const uint8_t* s = static_cast<const uint8_t*>(objs[i]);
                uint8_t* t = in.trk + (size_t)kTrkSize * (size_t)i;
                if (s && rd32(s, 20))
                    memcpy(t, s + 24, kTrkSize);
                else if (s && rd32(s, 356))
                    memcpy(t, s + 360, kTrkSize);
                else
                    ZVIVS_IDS_ERR("other obj or part is detected\n");
            }
            in.trkNum = cnt;
        } else if (ot62) {
            const zvivs_ot_results_t* r = reinterpret_cast<const zvivs_ot_results_t*>(ot62);
            in.frameId = r->frame_id;
            int32_t cnt = (int32_t)r->obj_nr;
            if (cnt > trkCap) {
                ZVIVS_IDS_WARN("tracked objects(%d) cut to the input capacity %d\n", cnt, trkCap);
                cnt = trkCap;
            }
            o->trkUsed = cnt < 0 ? 0 : cnt;
            for (int32_t i = 0; i < cnt; ++i)
                memcpy(in.trk + (size_t)kTrkSize * (size_t)i,
                       reinterpret_cast<const uint8_t*>(r->objs[i]) + 24, kTrkSize);
            in.trkNum = cnt;
        }
        if (!od15 && !od61 && mov81) {
            const zvivs_od_mov_result_t* r = reinterpret_cast<const zvivs_od_mov_result_t*>(mov81);
            for (int32_t i = 0; i < r->obj_nr && i < ZVIVS_OD_RESULT_OBJ_MAX; ++i) {
                if (in.detNum >= detCap) {
                    ZVIVS_IDS_WARN("od mov obj full(%d)\n", detCap);
                    break;
                }
                putDet(in.det + (size_t)kDetSize * (size_t)in.detNum++, r->objs[i], false);
            }
            o->detUsed = in.detNum;
        }
        if (md127) {
            mdWrapper(motion, reinterpret_cast<const zvivs_sdk_md_result_t*>(md127));
            in.motion = motion;
        } else if (mov81) {
            in.motion = mov81 + offsetof(zvivs_od_mov_result_t, motion);
        }
        if (ZVIVS_SDK_Osa_QueIsEmpty(o->resultQue))
            ZVIVS_IDS_INFO("No element in queue(%p) now!\n", (void*)o->resultQue);
        void* e = nullptr;
        int32_t rc = ZVIVS_SDK_Osa_QueGet(o->resultQue, &e, ZVIVS_SDK_WAIT_FOREVER);
        if (rc != 0 || !e) {
            ZVIVS_IDS_ERR("Get element from queue(%p) failed, status:%d\n", (void*)o->resultQue,
                          rc);
            status = rc ? rc : ZVIVS_VDS_EFAIL;
            continue;
        }
        auto* fr = static_cast<zvivs_tba_frame_result_t*>(e);
        zvivs_sdk_alg_time_report_t report = timeReportOf(b);
        ZVIVS_SDK_Osa_MutexLock(o->lock);
        rc = g_module.ops->Process(o->engine, &in, fr, &report);
        ZVIVS_SDK_Osa_MutexUnlock(o->lock);
        addTime(b, slot, report);
        if (rc != 0) {
            // Whatever the engine packed already goes back with the record.
            ZVIVS_SDK_ALG_Article_Release(kTypeTba, fr, o);
            ZVIVS_IDS_ERR("Article process failed, status:%d\n", rc);
            return rc;
        }
        fr->frame_id = (int32_t)b->frameId;
        publish(b, slot, kTypeTba, fr, o, ZVIVS_SDK_ALG_Article_Release);
        status = 0;
    }
    return status;
}

int32_t ZVIVS_SDK_ALG_Article_Release(uint32_t type, void* data, void* owner) {
    zvivs_sdk_article_obj_t* o = static_cast<zvivs_sdk_article_obj_t*>(owner);
    if (type != kTypeTba || !data || !o) {
        ZVIVS_IDS_ERR("parameter data type(%d) or algData(%p) or cbArgs(%p) is invalid\n",
                      (int)type, data, owner);
        return ZVIVS_VDS_EFAIL;
    }
    auto* fr = static_cast<zvivs_tba_frame_result_t*>(data);
    uint8_t* alerts = static_cast<uint8_t*>(fr->alerts);
    int32_t alertNr = fr->alert_nr > o->rec.max_alert_nr ? o->rec.max_alert_nr : fr->alert_nr;
    for (int32_t a = 0; a < alertNr; ++a) {
        uint8_t* al = alerts + (size_t)kAlertSize * (size_t)a;
        int32_t fn = rd32(al, 104);
        for (int32_t f = 0; f < fn && f < ZVIVS_RULE_FUNC_MAX; ++f) {
            uint8_t* info = static_cast<uint8_t*>(rdPtr(al, 112 + 8 * (size_t)f));
            if (!info) continue;
            int32_t rc = 0;
            if (rd32(info, 4) == 65687) {
                void* table = rdPtr(info, 176);
                if (table) rc = ZVIVS_SDK_Utils_Mem_FreeCpu(g_module.mem, table);
                wrPtr(info, 176, nullptr);
            }
            if (rc == 0) rc = ZVIVS_SDK_Utils_Mem_FreeCpu(g_module.mem, info);
            if (rc != 0)
                ZVIVS_IDS_ERR("Release iAlert:%d iFunc:%d funtion_info_ptr failed, status=%d\n", a,
                              f, rc);
            wrPtr(al, 112 + 8 * (size_t)f, nullptr);
        }
        wr32(al, 104, 0);
        uint8_t* rule = static_cast<uint8_t*>(rdPtr(al, 96));
        if (rule) {
            void* base = rdPtr(rule, 16);
            memFree(base);
            wrPtr(rule, 16, nullptr);
        }
    }
    fr->alert_nr = 0;
    int32_t validQues = 0;
    ZVIVS_SDK_ALG_Article_GetValidAttrQueNum(o, &validQues);
    for (int32_t i = 0; i < fr->ext_obj_nr && i < 128; ++i) {
        uint8_t* ob = static_cast<uint8_t*>(fr->obj_ptr[i]);
        if (!ob) continue;
        if (validQues > 0 && rd32(ob, 80) > 0) {
            const int32_t attrs =
                rd32(ob, 80) < ZVIVS_OBJ_ATTR_MAX ? rd32(ob, 80) : ZVIVS_OBJ_ATTR_MAX;
            for (int32_t k = 0; k < attrs; ++k)
                if (!rdPtr(ob, 88 + 8 * (size_t)k))
                    ZVIVS_IDS_INFO("pResult->obj_ptr[%d].attr_data[%d]==NULL\n", i, k);
            int32_t rc = ZVIVS_SDK_ALG_Article_ReleaseObjAttrResult(o, ob);
            if (rc != 0)
                ZVIVS_IDS_ERR("Release obj_info_ext[%d/%d] attr failed, status=%d\n", i,
                              fr->ext_obj_nr, rc);
        }
        memset(ob, 0, kObjSize);
        int32_t rc = ZVIVS_SDK_Osa_QuePut(o->extQue, ob, 0);
        if (rc != 0)
            ZVIVS_IDS_ERR("Put memory(%p) back to pObj->articleExtObjResultQue failed, status:%d\n",
                          (void*)ob, rc);
        fr->obj_ptr[i] = nullptr;
    }
    fr->ext_obj_nr = 0;
    if (o->rec.obj_info == 1 && fr->obj_info) {
        for (int32_t i = 0; i < fr->obj_info_nr; ++i) {
            ZVIVS_IDS_INFO("Release obj_info[%d/%d] attr\n", i, fr->obj_info_nr);
            int32_t rc = ZVIVS_SDK_ALG_Article_ReleaseObjAttrResult(
                o, static_cast<uint8_t*>(fr->obj_info) + (size_t)kObjSize * i);
            if (rc != 0)
                ZVIVS_IDS_ERR("Release obj_info[%d/%d] attr failed, status=%d\n", i,
                              fr->obj_info_nr, rc);
        }
        fr->obj_info_nr = 0;
    }
    int32_t rc = ZVIVS_SDK_Osa_QuePut(o->resultQue, fr, 0);
    if (rc != 0)
        ZVIVS_IDS_ERR("Put memory(%p) back to pObj->articleResultQue failed, status:%d\n",
                      (void*)fr, rc);
    return 0;
}

int32_t ZVIVS_SDK_ALG_Article_Control(void* handle, void* prm) {
    zvivs_sdk_article_obj_t* o = static_cast<zvivs_sdk_article_obj_t*>(handle);
    if (!o || !prm || !g_module.inited) {
        ZVIVS_IDS_ERR("Parameter hndl(%p) or prm(%p) or pModule(%p) is invalid\n", handle, prm,
                      (void*)&g_module);
        return ZVIVS_VDS_EPARAM;
    }
    if (!g_module.ops->Control) return 0;
    const zvivs_sdk_alg_od_control_t* c = static_cast<const zvivs_sdk_alg_od_control_t*>(prm);
    ZVIVS_SDK_Osa_MutexLock(o->lock);
    if (c->kind == ZVIVS_SDK_ALG_CTRL_SOLU_FUNC) ZVIVS_SDK_ALG_Article_ConfigSoluFunc(o, c->param);
    int32_t rc = g_module.ops->Control(o->engine, prm);
    ZVIVS_SDK_Osa_MutexUnlock(o->lock);
    if (rc != 0) ZVIVS_IDS_ERR("Article Control failed, status:%d\n", rc);
    return rc;
}

int32_t ZVIVS_SDK_ALG_Article_Delete(void* handle) {
    zvivs_sdk_article_obj_t* o = static_cast<zvivs_sdk_article_obj_t*>(handle);
    if (!o) {
        ZVIVS_IDS_ERR("parameter data hndl(%p) is invalid\n", handle);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t status = 0;
    if (o->engine) {
        status = g_module.ops->Delete(o->engine);
        if (status != 0) ZVIVS_IDS_ERR("Destory alg handle failed, status:%d\n", status);
        o->engine = nullptr;
    }
    moduleRemove(&g_module, &o->node);
    ZVIVS_SDK_ALG_Article_FreeMemory(o, &g_module);
    return status;
}

int32_t ZVIVS_SDK_Init_TBA_Desc(zvivs_sdk_alg_desc_t* desc) {
    if (!desc) {
        ZVIVS_IDS_ERR("Paramerter algDesc(%p) is invalid\n", (void*)desc);
        return ZVIVS_VDS_EPARAM;
    }
    snprintf(desc->name, sizeof(desc->name), "alg_Article");
    desc->resCount = 1;
    desc->Init = ZVIVS_SDK_ALG_Article_Init;
    desc->Process = ZVIVS_SDK_ALG_Article_Process;
    desc->Control = ZVIVS_SDK_ALG_Article_Control;
    desc->Create = ZVIVS_SDK_ALG_Article_Create;
    desc->Delete = ZVIVS_SDK_ALG_Article_Delete;
    desc->DeInit = ZVIVS_SDK_ALG_Article_ModuleDeInit;
    return 0;
}

}  // extern "C"
