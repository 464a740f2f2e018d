// The rule engine's alerts and heat maps in the result: copies into the frame's arena (the event
// record goes back to its pool while the host still holds the result).
#include <cstdio>
#include <cstring>

#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/IdsDetectResult.h"
#include "plugins/ids/business/IdsDetectResultAlert.h"
#include "plugins/ids/business/src/IdsDetectResultBytes.h"

using ids_result::ResultHndl;

namespace {

using zvai::result_bytes::rd;
using zvai::result_bytes::wr;
void* arenaAlloc(ResultHndl* h, int64_t bytes, const char* name) {
    return zvai::result_bytes::ArenaAlloc(h->arena, bytes, name);
}

constexpr int32_t kObjBytes = 216;

void copyObject(ResultHndl* h, const zvivs_detect_result_tag* r, const zvivs_pub_obj_info_t* s,
                zvivs_pub_obj_info_t* d, int32_t k, int32_t count) {
    std::memcpy(d, s, kObjBytes);
    d->attr_num = 0;
    std::memset(d->attr_data, 0, sizeof d->attr_data);
    if (h->RelCoordinate() == 0) {
        zvivs_rect_tag rect{{d->rect[0], d->rect[1]}, {d->rect[2], d->rect[3]}};
        zvai::Rect1024ConvertToImageRect(rect, h->Width(), h->Height());
        d->rect[0] = rect.ul.x;
        d->rect[1] = rect.ul.y;
        d->rect[2] = rect.lr.x;
        d->rect[3] = rect.lr.y;
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "Alert Get CID:%d, FID:%d, ObjNr=%d/%d, ID=%d, Type=%d, Rect=[[%d,%d],[%d,%d]], "
                  "Conf=%d, SubType=%d",
                  r->camera_id, r->frame_id, k + 1, count, d->id, d->type, d->rect[0], d->rect[1],
                  d->rect[2], d->rect[3], d->conf, d->sub_type);
    IDS_LOG(DEBUG) << line;
}

}  // namespace

namespace {
// The copy itself, under the name its log lines carry.
int32_t IDS_Inner_SaveOneAlertObjAttr(ResultHndl* h, const zvivs_pub_obj_info_t& s,
                                      zvivs_pub_obj_info_t& d) {
    char line[256];
    std::snprintf(line, sizeof line, "Obj id:%d attr_num:%d", s.id, s.attr_num);
    IDS_LOG(INFO) << line;
    for (int32_t i = 0; i < s.attr_num && i < ZVIVS_OBJ_ATTR_MAX; ++i) {
        if (d.attr_num >= ZVIVS_OBJ_ATTR_MAX) return 0;
        const zvivs_obj_attr_t* a = s.attr_data[i];
        if (a == nullptr) {
            IDS_LOG(ERROR) << "rSrcAlertObj.attr_data[attrNum]"
                           << " is nullptr!!!";
            return IDS_EPARAM;
        }
        switch (a->attrType) {
            case 46: {
                auto* attr = static_cast<uint8_t*>(arenaAlloc(h, 16, "pQbicAttr"));
                if (attr == nullptr) break;
                auto* block = static_cast<uint8_t*>(arenaAlloc(h, 64, "pQbicAttr->result"));
                if (block == nullptr) break;
                const void* src_block = rd<const void*>(a, 8);
                if (src_block != nullptr) std::memcpy(block, src_block, 64);
                const int32_t n = src_block != nullptr ? rd<int32_t>(block, 16) : 0;
                const void* src_entries =
                    src_block != nullptr ? rd<const void*>(block, 8) : nullptr;
                wr<void*>(block, 8, nullptr);
                if (n > 0 && src_entries != nullptr) {
                    auto* entries = static_cast<uint8_t*>(
                        arenaAlloc(h, static_cast<int64_t>(n) * 64,
                                   "pQbicAttr->result->pstFeatureCompareResult"));
                    if (entries == nullptr) break;
                    std::memcpy(entries, src_entries, static_cast<size_t>(n) * 64);
                    wr<void*>(block, 8, entries);
                } else {
                    wr<int32_t>(block, 16, 0);
                }
                wr<uint32_t>(attr, 0, 16);
                wr<uint32_t>(attr, 4, 46);
                wr<void*>(attr, 8, block);
                std::snprintf(line, sizeof line, "Add QBIC attr to obj_id:%d feat_number:%d", d.id,
                              n);
                IDS_LOG(INFO) << line;
                const uint8_t* entries = rd<const uint8_t*>(block, 8);
                for (int32_t k = 0; entries != nullptr && k < n; ++k) {
                    const uint8_t* e = entries + k * 64;
                    std::snprintf(line, sizeof line,
                                  "FeaCmpObj[%d/%d] id:%u dbId:%u similarity:%.4f type:%d "
                                  "subtype:%d aux_similarity:%.4f",
                                  k + 1, n, rd<uint32_t>(e, 0), rd<uint32_t>(e, 4), rd<float>(e, 8),
                                  rd<int32_t>(e, 12), rd<int32_t>(e, 16), rd<float>(e, 32));
                    IDS_LOG(INFO) << line;
                }
                zvai::AddObjAttr(&d, reinterpret_cast<zvivs_obj_attr_t*>(attr));
                break;
            }
            case 137: {
                const void* centers = rd<const void*>(a, 8);
                const void* sizes = rd<const void*>(a, 16);
                const int32_t n = rd<int32_t>(a, 24);
                if (centers == nullptr || sizes == nullptr || n <= 0) {
                    IDS_LOG(ERROR)
                        << "Trajeinfo center_point size is nullptr or Trajeinfo num is 0";
                    break;
                }
                auto* t = static_cast<uint8_t*>(arenaAlloc(h, 128, "pTemp"));
                if (t == nullptr) return IDS_EFAIL;
                void* c = arenaAlloc(h, static_cast<int64_t>(n) * 4, "pTemp->center_point");
                if (c == nullptr) return IDS_EFAIL;
                void* z = arenaAlloc(h, static_cast<int64_t>(n) * 8, "pTemp->size");
                if (z == nullptr) return IDS_EFAIL;
                std::memcpy(t, a, 128);
                std::memcpy(c, centers, static_cast<size_t>(n) * 4);
                std::memcpy(z, sizes, static_cast<size_t>(n) * 8);
                wr<void*>(t, 8, c);
                wr<void*>(t, 16, z);
                zvai::AddObjAttr(&d, reinterpret_cast<zvivs_obj_attr_t*>(t));
                break;
            }
            case 152: {
                auto* c = static_cast<uint8_t*>(arenaAlloc(h, 128, "pCustomAttr"));
                if (c == nullptr) break;
                wr<uint32_t>(c, 0, 128);
                wr<uint32_t>(c, 4, 152);
                wr<uint32_t>(c, 8, rd<uint32_t>(a, 8));
                const int32_t kind = rd<int32_t>(a, 12);
                const int32_t n = rd<int32_t>(a, 24);
                wr<int32_t>(c, 12, kind);
                wr<int32_t>(c, 24, n);
                if (kind != 4097) break;
                const void* objs = rd<const void*>(a, 16);
                // An empty list has no objects to copy: like a failed copy, it is left out.
                if (objs == nullptr && n > 0) break;
                auto* copy = static_cast<uint8_t*>(
                    arenaAlloc(h, static_cast<int64_t>(n) * kObjBytes, "pCustomAttr->data_ptr"));
                if (copy == nullptr) break;
                std::memcpy(copy, objs, static_cast<size_t>(n) * kObjBytes);
                wr<void*>(c, 16, copy);
                std::snprintf(line, sizeof line, "Add Custom attr to obj_id:%d", d.id);
                IDS_LOG(INFO) << line;
                for (int32_t k = 0; k < n; ++k) {
                    const auto* o =
                        reinterpret_cast<const zvivs_pub_obj_info_t*>(copy + k * kObjBytes);
                    std::snprintf(line, sizeof line, "obj_info id:%d, type:%d, sub_type:%d", o->id,
                                  o->type, o->sub_type);
                    IDS_LOG(INFO) << line;
                }
                zvai::AddObjAttr(&d, reinterpret_cast<zvivs_obj_attr_t*>(c));
                break;
            }
            case 171: {
                auto* f = static_cast<uint8_t*>(arenaAlloc(h, 128, "dstAlarmFilterInfo"));
                if (f == nullptr) return IDS_EFAIL;
                std::memcpy(f, a, 128);
                zvai::AddObjAttr(&d, reinterpret_cast<zvivs_obj_attr_t*>(f));
                std::snprintf(line, sizeof line,
                              "Add alarm filter attr to obj_id:%d status:%d similarity:%.6f "
                              "db_id:%u id:%u obj_type:%d "
                              "sub_type:%d",
                              d.id, rd<int32_t>(f, 8), rd<float>(f, 20), rd<uint32_t>(f, 16),
                              rd<uint32_t>(f, 12), rd<int32_t>(f, 24), rd<int32_t>(f, 28));
                IDS_LOG(INFO) << line;
                break;
            }
            default:
                break;
        }
    }
    return 0;
}
}  // namespace

int32_t IDS_Inner_Result_FillAttr_QBIC(ResultHndl* h, const zvivs_pub_obj_info_t& s,
                                       zvivs_pub_obj_info_t& d) {
    return IDS_Inner_SaveOneAlertObjAttr(h, s, d);
}

namespace {
// The attributes of an alert's objects, then of its extra objects; the first failure ends the
// copying for this alert.
void IDS_Inner_SaveAlertObjAttr(ResultHndl* h, const zvivs_alert_info_t& s, zvivs_alert_info_t& d) {
    bool ok = true;
    for (int32_t k = 0; ok && k < d.obj_nr; ++k) {
        if (s.obj_info[k] == nullptr) {
            IDS_LOG(ERROR) << "src alert obj_info is nullptr!!!";
            ok = false;
        } else if (d.obj_info[k] == nullptr) {
            IDS_LOG(ERROR) << "dst alert obj_info is nullptr!!!";
            ok = false;
        } else if (IDS_Inner_Result_FillAttr_QBIC(h, *s.obj_info[k], *d.obj_info[k]) != 0) {
            IDS_LOG(ERROR) << "failed to save obj_info attr";
            ok = false;
        }
    }
    for (int32_t k = 0; ok && k < d.obj_nr_ext; ++k) {
        if (s.obj_info_ext[k] == nullptr) {
            IDS_LOG(ERROR) << "src alert obj_info_ext is nullptr!!!";
            ok = false;
        } else if (d.obj_info_ext[k] == nullptr) {
            IDS_LOG(ERROR) << "dst alert obj_info_ext is nullptr!!!";
            ok = false;
        } else if (IDS_Inner_Result_FillAttr_QBIC(h, *s.obj_info_ext[k], *d.obj_info_ext[k]) != 0) {
            IDS_LOG(ERROR) << "failed to save obj_info_ext attr";
            ok = false;
        }
    }
}
}  // namespace

int32_t IDS_Inner_FillResult_Tba(ResultHndl* h, const zvpipe_event_t* ev,
                                 zvivs_detect_result_tag* r) {
    if (h == nullptr || ev == nullptr || r == nullptr) {
        IDS_LOG(ERROR) << (h == nullptr    ? "pRstHndl"
                           : ev == nullptr ? "pEvent"
                                           : "pDetRst")
                       << " is nullptr!!!";
        return IDS_EPARAM;
    }
    IDS_LOG(DEBUG) << "Get event result, alert_nr=" << ev->alert_nr;
    const int32_t st = zvai::AllocArenaAlertResultMem(h->arena, r, ev);
    if (st != 0) {
        IDS_LOG(ERROR) << "Failed to malloc event memory!!!";
        // A half-laid-out alert list is not followed by the later steps.
        r->alert_nr = 0;
        return st;
    }
    if (r->alert_nr < 1) return 0;
    for (int32_t i = 0; i < r->alert_nr; ++i) {
        const zvivs_alert_info_t& s = ev->alert_info_ptr[i];
        zvivs_alert_info_t& d = r->alert_info_ptr[i];
        d.alarm = s.alarm;
        d.reserved2 = s.reserved2;
        d.word176 = s.word176;
        d.word180 = s.word180;
        std::memcpy(d.reserved3, s.reserved3, 4);
        char line[160];
        std::snprintf(line, sizeof line,
                      "Event result: alert[%d]: alarm=%d, obj_nr=%d, obj_nr_ext=%d, function_nr=%d",
                      i, static_cast<int32_t>(s.alarm), s.obj_nr, s.obj_nr_ext, s.function_nr);
        IDS_LOG(DEBUG) << line;
        for (int32_t k = 0; k < d.obj_nr; ++k)
            if (s.obj_info[k] != nullptr)
                copyObject(h, r, s.obj_info[k], d.obj_info[k], k, d.obj_nr);
        for (int32_t k = 0; k < d.obj_nr_ext; ++k)
            if (s.obj_info_ext[k] != nullptr)
                copyObject(h, r, s.obj_info_ext[k], d.obj_info_ext[k], k, d.obj_nr_ext);
        IDS_Inner_SaveAlertObjAttr(h, s, d);
        zvai::CopyAlertFunction(h->arena, s, d);
        zvai::CopyAlertRule(s, d);
    }
    return 0;
}

void IDS_Inner_RectTypeAndSubType(zvivs_pub_obj_info_t& obj,
                                  const zvivs_pub_obj_info_t& alert_obj) {
    if (obj.type == alert_obj.type && obj.sub_type == alert_obj.sub_type) return;
    char line[128];
    std::snprintf(line, sizeof line, "Change ID:%d's type(%d) to %d, sub_type(%d) to %d", obj.id,
                  obj.type, alert_obj.type, obj.sub_type, alert_obj.sub_type);
    IDS_LOG(INFO) << line;
    obj.type = alert_obj.type;
    obj.sub_type = alert_obj.sub_type;
}

int32_t IDS_Inner_FillAttr_AlertObject(ResultHndl* h, zvivs_detect_result_tag* r) {
    if (h == nullptr || r == nullptr || r->obj_ptr == nullptr || r->alert_info_ptr == nullptr)
        return 0;
    bool matched = false;
    for (int32_t m = 0; m < r->obj_nr; ++m) {
        zvivs_pub_obj_info_t& obj = r->obj_ptr[m];
        for (int32_t j = 0; j < r->alert_nr; ++j) {
            zvivs_alert_info_t& a = r->alert_info_ptr[j];
            auto mount = [&](zvivs_pub_obj_info_t* ao) {
                if (ao == nullptr || ao->id != obj.id) return;
                matched = true;
                for (int32_t k = 0; k < obj.attr_num && k < ZVIVS_OBJ_ATTR_MAX; ++k)
                    zvai::AddObjAttr(ao, obj.attr_data[k]);
                if (h->is_modify_type != 0) IDS_Inner_RectTypeAndSubType(obj, *ao);
            };
            for (int32_t k = 0; k < a.obj_nr && k < ZVIVS_ALERT_OBJ_MAX; ++k) mount(a.obj_info[k]);
            for (int32_t k = 0; a.obj_info_ext != nullptr && k < a.obj_nr_ext; ++k)
                mount(a.obj_info_ext[k]);
        }
    }
    IDS_LOG(DEBUG) << "Alert Target mounted Properties" << (matched ? "success!" : "fail!");
    return 0;
}

int32_t IDS_Inner_FillHeatMapResult(ResultHndl* h, const zvpipe_meta_list_t* meta,
                                    zvivs_detect_result_tag* r) {
    if (h == nullptr || meta == nullptr || r == nullptr || r->scene_info_ptr == nullptr) {
        IDS_LOG(ERROR) << (h == nullptr      ? "pRstHndl"
                           : meta == nullptr ? "pTbaMetaData"
                                             : "pDetRst")
                       << " is nullptr!!!";
        return IDS_EPARAM;
    }
    const int32_t n = meta->num < ZVPIPE_META_MAX ? meta->num : ZVPIPE_META_MAX;
    for (int32_t i = 0; i < n; ++i) {
        const zvpipe_meta_entry_t* e = meta->entry[i];
        if (e == nullptr || e->type != ZVPIPE_META_HEATMAP) continue;
        zvivs_scene_info_t* scene = r->scene_info_ptr;
        if (scene->entry_nr >= ZVIVS_SCENE_ENTRY_MAX) break;
        IDS_LOG(DEBUG) << "Start to fill the heatmap data";
        auto* d = static_cast<zvivs_scene_heatmap_t*>(arenaAlloc(h, 128, "pDstHeatMap"));
        if (d == nullptr) return IDS_EFAIL;
        const int64_t bytes = static_cast<int64_t>(e->word8) * e->word12;
        auto* data = static_cast<uint8_t*>(arenaAlloc(h, bytes, "pDstHeatMap->image_ptr"));
        if (data == nullptr) return IDS_EFAIL;
        if (e->data != nullptr) std::memcpy(data, e->data, static_cast<size_t>(bytes));
        d->byte_size = 128;
        d->type = ZVIVS_SCENE_ENTRY_HEATMAP;
        d->width = static_cast<int32_t>(e->word12);
        d->height = static_cast<int32_t>(e->word8);
        d->image_ptr = data;
        scene->entries[scene->entry_nr++] = d;
    }
    return 0;
}
