// The per-frame records of the picture path: frame information, rule set and detections, each a
// deep copy from the business operator's memory handle, and their release.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "plugins/ids/business/BusinessIDS.h"
#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/IdsDetectResultAlert.h"
#include "plugins/ids/business/src/IdsBytes.h"

namespace zvai {

using ids_bytes::At;
using ids_bytes::Fail;
using ids_bytes::Put;

namespace {

// The fields of a function information that its deep copy reads, by type: the record must hold
// them.
size_t FuncInfoNeeds(int32_t type) {
    // Each number is the end of the last field the copy reads. For 65674 the pointer fills bytes
    // 16 to 23 and the count 24 to 27, which gives 28; for 65697 the count at 56 gives 60. The
    // default of 8 covers just the size and type words. A copy that starts to read a later field
    // needs a larger number here.
    switch (type) {
        case 65674:
            return 28;
        case 65682:
            return 192;
        case 65687:
            return 184;
        case 65688:
            return 200;
        case 65697:
            return 60;
        default:
            return 8;
    }
}

// Byte offsets of the pointers inside a function information, by type. A raw copy carries the
// host's addresses at these places, so the rule copy nulls them before any step that can fail. The
// list has to agree with ReleaseRuleSetMem, which frees the same offsets.
std::vector<size_t> OwnedPointers(int32_t type) {
    switch (type) {
        case 65674:
            return {16};
        case 65682:
            return {184};
        case 65687:
            return {176};
        case 65688:
            return {176, 184, 192};
        case 65697:
            return {32, 48};
        default:
            return {};
    }
}

// The answer only picks the log line in the copy and in the release. A listed type is otherwise
// handled like any other type without a case of its own.
bool NotSupportedYet(int32_t type) {
    static const int32_t kTypes[] = {65591, 65592, 65607, 65608, 65612, 65618, 65619,
                                     65636, 65657, 65665, 65666, 65669, 65676, 65683,
                                     65686, 65689, 65690, 65694, 65695, 65696, 65698};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

}  // namespace

// ---- release --------------------------------------------------------------------------------

void BusinessIDS::ReleaseLabelValueMem(void* attr) const {
    // The value block hangs at offset 16 of the attribute and its label sits at offset 12. The
    // blocks under the value go first, because their addresses are stored inside it.
    void* value = At<void*>(attr, 16);
    if (!value) return;
    const uint32_t label = At<uint32_t>(attr, 12);
    // The label decides the shape of the value: 125 owns two blocks, at 16 and 32, while 165 owns
    // one outline at 8 that in turn owns a block at its own offset 8. A further label with nested
    // blocks needs its own branch.
    if (label == 125) {
        for (size_t at : {16, 32}) {
            Free(At<void*>(value, at));
            Put<void*>(value, at, nullptr);
        }
    } else if (label == 165) {
        if (void* outline = At<void*>(value, 8)) {
            Free(At<void*>(outline, 8));
            Put<void*>(outline, 8, nullptr);
            Free(outline);
            Put<void*>(value, 8, nullptr);
        }
    } else {
        IDS_LOG(WARN) << "Unknown label_type:" << label;
    }
    Free(value);
    // With the pointer cleared, a second call on the same attribute returns at the first test.
    Put<void*>(attr, 16, nullptr);
}

// Frees the attributes of one object, then the array that holds them. Null entries are skipped, so
// a partly filled array is fine, but attr_num must not exceed the slots the array was allocated
// with.
void BusinessIDS::ReleaseObjAttrArrayMem(IdsOdObj& object) const {
    if (!object.attr_array) return;
    for (int32_t a = 0; a < object.attr_num; ++a) {
        void* attr = object.attr_array[a];
        IDS_LOG(WARN) << "attrIdx =" << a << ", attr_array[attrIdx] =" << attr;
        if (!attr) continue;
        const uint32_t attr_type = At<uint32_t>(attr, 4);
        IDS_LOG(WARN) << "attrType =" << attr_type;
        // Only type 6 has its value block followed. For other types just the attribute block
        // itself is freed.
        if (attr_type == 6)
            ReleaseLabelValueMem(attr);
        else
            IDS_LOG(WARN) << "Unknown attr_type:" << attr_type;
        Free(attr);
        object.attr_array[a] = nullptr;
    }
    Free(object.attr_array);
    object.attr_array = nullptr;
}

// Full release of a detection record, used as the deleter by WrapOdOut. It works from the inside
// out, attributes, then objects, then the record, since each level holds the addresses of the
// next. Only the first num objects are searched for attributes.
void BusinessIDS::ReleaseOdOutMem(IdsOdOut* record) const {
    if (!record) return;
    if (record->objects) {
        for (int32_t i = 0; i < record->num; ++i) ReleaseObjAttrArrayMem(record->objects[i]);
        Free(record->objects);
        record->objects = nullptr;
    }
    Free(record);
}

// Release for records whose objects carry no attributes, as those of FillIoUsingTbaObj and
// FillIoUsingXrayOdFrameCfg. It does not look at attr_array, so a record with attributes belongs
// to ReleaseOdOutMem instead.
void BusinessIDS::ReleaseOdOutObjects(IdsOdOut* record) const {
    if (!record) return;
    if (record->objects) {
        Free(record->objects);
        record->objects = nullptr;
    }
    Free(record);
}

// Mirror of the deep copy in FillIoRuleCfgUsingFrameCfgRule, and also its cleanup after a failed
// allocation. Slots within num may therefore be half built, with null where a block was never
// taken. Every block the copy adds for a type must be freed in the matching case.
void BusinessIDS::ReleaseRuleSetMem(IdsRuleSet* record) const {
    if (!record) return;
    for (int32_t i = 0; record->rule && i < record->num; ++i) {
        zvivs_rule_cfg_t& r = record->rule[i];
        void* f = r.function_info_ptr[0];
        if (f) {
            // The type is read from the copied block, so it must still be the host's value when
            // the record is released.
            const int32_t type = At<int32_t>(f, 4);
            switch (type) {
                case 65674:
                    Free(At<void*>(f, 16));
                    break;
                // Two levels: n elements of 64 bytes, each owning a block at 16 and up to two
                // descriptors at 32 and 40. The descriptor count at 28 was limited to 0 to 2 by
                // the copy, which is what the two tests rely on.
                case 65682: {
                    auto* e = At<uint8_t*>(f, 184);
                    const int32_t n = At<int32_t>(f, 180);
                    for (int32_t k = 0; e && k < n; ++k) {
                        uint8_t* el = e + 64 * k;
                        Free(At<void*>(el, 16));
                        const int32_t d = At<int32_t>(el, 28);
                        if (d > 0) Free(At<void*>(el, 32));
                        if (d > 1) Free(At<void*>(el, 40));
                    }
                    Free(e);
                    break;
                }
                case 65687:
                    Free(At<void*>(f, 176));
                    break;
                case 65688: {
                    Free(At<void*>(f, 176));
                    Free(At<void*>(f, 184));
                    // An array of separately allocated blocks. Entries that the copy passed over
                    // are null, and the array goes after its entries.
                    auto** rel = At<void**>(f, 192);
                    const int32_t n = At<int32_t>(f, 172);
                    for (int32_t k = 0; rel && k < n; ++k) Free(rel[k]);
                    Free(rel);
                    break;
                }
                case 65697:
                    Free(At<void*>(f, 32));
                    Free(At<void*>(f, 48));
                    break;
                default:
                    if (NotSupportedYet(type))
                        IDS_LOG(ERROR) << "Release rule : rule [" << i << "] func_type =" << type
                                       << "is not support yet!";
                    else
                        IDS_LOG(INFO) << "Release rule : rule [" << i << "] func_type =" << type
                                      << "has no pointer.";
                    break;
            }
            Free(f);
            r.function_info_ptr[0] = nullptr;
        }
        Free(r.base_info);
        r.base_info = nullptr;
        // The extension owns two arrays, at offsets 8 and 24, which have to go before the block
        // that holds their addresses.
        if (r.function_info_ext) {
            Free(At<void*>(r.function_info_ext, 8));
            Free(At<void*>(r.function_info_ext, 24));
            Free(r.function_info_ext);
            r.function_info_ext = nullptr;
        }
    }
    Free(record->rule);
    Free(record);
}

// Deleter of the per-frame information. Each part is optional, because the fill can stop at a
// failed allocation and leave the rest of the record zero.
void BusinessIDS::ReleasePerFrameInfoMem(IdsPerFrameInfo* record) const {
    if (!record) return;
    if (record->region_filter) {
        auto* f = static_cast<zvivs_region_filter_s*>(record->region_filter);
        // The fill sets region_filter_num before it copies the region blocks, so this loop also
        // passes filters that never got theirs and hold nulls.
        for (int32_t i = 0; i < record->region_filter_num; ++i) {
            Free(f[i].region_detect);
            Free(f[i].region_mask);
            Free(f[i].region_snap);
            Free(f[i].region_snap_mask);
        }
        Free(f);
        record->region_filter = nullptr;
    }
    if (record->pSizeFilter) {
        Free(static_cast<IdsSizeFilter*>(record->pSizeFilter)->bbox_filter);
        Free(record->pSizeFilter);
        record->pSizeFilter = nullptr;
    }
    Free(record->pSceneType);
    Free(record->pAlgSensitivity);
    // The block at offset 32 belongs to pPtztCfg, so it is freed while that pointer can still be
    // read.
    if (record->pPtztCfg) Free(At<void*>(record->pPtztCfg, 32));
    Free(record->pPtztCfg);
    // The ext slots keep block addresses as 64-bit integers. Slots 1, 2 and 3 lead to blocks with
    // blocks of their own, so freeing the ext array alone would lose them. A newly used slot that
    // owns memory needs its release here.
    if (record->ext) {
        if (void* db = reinterpret_cast<void*>(record->ext[1])) {
            Free(At<void*>(db, 8));
            Free(db);
        }
        if (void* cmp = reinterpret_cast<void*>(record->ext[2])) {
            for (size_t at : {16, 24, 32, 48}) Free(At<void*>(cmp, at));
            Free(cmp);
        }
        // Slot 3 is the block written by FillVlmPerframe: the text record hangs at its offset 8,
        // and the characters at offset 8 of the text. Any of these may be null if that fill
        // stopped early.
        if (void* vlm = reinterpret_cast<void*>(record->ext[3])) {
            if (void* text = At<void*>(vlm, 8)) {
                Free(At<void*>(text, 8));
                Free(text);
            }
            Free(vlm);
        }
        Free(record->ext);
    }
    Free(record);
}

void BusinessIDS::ReleaseVideoInfoMem(void* record) const {
    if (!record) return;
    IDS_LOG(INFO) << "Release videoInfo mem";
    Free(record);
}

void BusinessIDS::ReleaseIgOutMem(zvpipe_output_ig_t* record) const {
    if (!record) return;
    Free(record->data);
    record->data = nullptr;
    Free(record);
}

// Ties a raw record to its release. The deleter captures this, so the operator has to outlive
// every copy of the pointer, including those placed in the inputs of an OperatorIO. It also cleans
// up when a fill returns early.
std::shared_ptr<void> BusinessIDS::WrapOdOut(IdsOdOut* record) {
    return std::shared_ptr<void>(record,
                                 [this](void* p) { ReleaseOdOutMem(static_cast<IdsOdOut*>(p)); });
}

std::shared_ptr<void> BusinessIDS::WrapOdOutObjects(IdsOdOut* record) {
    return std::shared_ptr<void>(
        record, [this](void* p) { ReleaseOdOutObjects(static_cast<IdsOdOut*>(p)); });
}

// ---- detections -----------------------------------------------------------------------------

bool BusinessIDS::FillOdObj(IdsOdObj& dst, const int16_t rect[4], int32_t conf, int32_t type,
                            int32_t sub_type, int32_t detect_id, const zvivs_pic_v2_t* picture,
                            bool map_type, bool convert, const OdObjFill& how) {
    // Common writer for one detection, whatever its source. It assumes a non-null picture, and a
    // destination that was zeroed when allocated, since fields such as attr_num and attr_array are
    // not touched here. It returns true on every path.
    dst.byte_size = sizeof(IdsOdObj);
    dst.word4 = 6;
    dst.rect = {{rect[0], rect[1]}, {rect[2], rect[3]}};
    // The check receives the rectangle as the host gave it, along with the coordinate mode, so it
    // has to run before the conversion below rewrites the corners.
    if (how.check_rect) {
        const int32_t size[2] = {picture->width, picture->height};
        const int32_t mode = m_cus_create.support_rel_coordinate;
        CheckRect(dst.rect, size, &mode);
    }
    if (convert) Rect1024ConvertToImageRect(dst.rect, picture->width, picture->height);
    // The host gives confidence in hundredths: 87 becomes 0.87.
    dst.conf = static_cast<float>(conf) / 100.0f;
    dst.type = map_type ? HostToCoarseType(type) : type;
    dst.sub_type = sub_type;
    dst.detect_id = detect_id;
    dst.camera_id = static_cast<int32_t>(picture->camera_id);
    dst.frame_id = picture->index;
    dst.word104 = 0;
    IDS_LOG(INFO) << (how.rule_object ? "Fill od_out : obj[" : "Fill od_out : obj [") << how.index
                  << "] detect_id =" << dst.detect_id << ", coarse_type =" << dst.type
                  << ", sub_type =" << dst.sub_type << ", conf =" << dst.conf
                  << ", rect =" << dst.rect.ul.x << dst.rect.ul.y << dst.rect.lr.x << dst.rect.lr.y;
    return true;
}

// Builds the detections from the rule objects cached for the camera instead of the frame's own
// configuration. With no cached objects a record is still pushed, all zero and with num 0.
zvpipe::Status BusinessIDS::FillIoUsingTbaObj(zvpipe::OperatorIO* io,
                                              const zvivs_pic_v2_t* picture) {
    std::vector<std::shared_ptr<void>> objects;
    // Copying the shared pointers inside the callback keeps the objects alive for the loop below,
    // even if the cache drops them in the meantime.
    UpdateCameraCache(static_cast<int32_t>(picture->camera_id),
                      [&](CameraCacheConf& c) { objects = c.rule_objects; });
    auto* rec = static_cast<IdsOdOut*>(Calloc(sizeof(IdsOdOut)));
    if (!rec) return Fail("Failed to malloc pOdResult!!!");
    std::shared_ptr<void> shared = WrapOdOutObjects(rec);
    if (!objects.empty()) {
        rec->byte_size = sizeof(IdsOdOut);
        rec->word4 = 2;
        rec->objects = static_cast<IdsOdObj*>(Calloc(objects.size() * sizeof(IdsOdObj)));
        if (!rec->objects) return Fail("Failed to malloc pOdRst->objects!!!");
        IDS_LOG(INFO) << "tba detect obj : detect_num =" << objects.size()
                      << ", frame_idx =" << picture->index << ", camera_id =" << picture->camera_id
                      << ", width =" << picture->width << ", height =" << picture->height;
        const bool convert = m_cus_create.support_rel_coordinate == 1;
        for (size_t i = 0; i < objects.size(); ++i) {
            const auto* d = static_cast<const zvivs_vds_per_frame_cfg_detect_t*>(objects[i].get());
            // These objects get a fixed type, with mapping turned off so that it goes out
            // unchanged. Their detect_id is the position counted from 1, so the third object gets
            // 3.
            FillOdObj(rec->objects[i], d->rect, d->conf, 65537, d->sub_type,
                      static_cast<int32_t>(i + 1), picture, false, convert,
                      {static_cast<int32_t>(i), false, true});
            rec->num = static_cast<int32_t>(i + 1);
        }
        rec->word44 = 18;
    }
    // The move hands ownership to the inputs. On the failure returns above, the pointer goes out
    // of scope instead and its deleter frees what was built.
    io->inputs.push_back({"integration_io_article.od_out", std::move(shared)});
    IDS_LOG(INFO) << "Construct a od result and push it into the metabuf";
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::FillIoOdOutUsingFrameCfgDetect(zvpipe::OperatorIO* io,
                                                           zvivs_vds_per_frame_cfg_t* cfg,
                                                           const zvivs_pic_v2_t* picture) {
    // Turns the detections of the frame configuration into an od_out input. The caller has already
    // checked that ext_objs is set. Since objects may get attributes here, the record uses the
    // full release of WrapOdOut.
    auto* rec = static_cast<IdsOdOut*>(Calloc(sizeof(IdsOdOut)));
    if (!rec) return Fail("Failed to malloc pOdResult!!!");
    std::shared_ptr<void> shared = WrapOdOut(rec);
    // A count above the limit is cut, so the detections past it are dropped. The cut is also
    // written back into the host's configuration, where later readers see the smaller number.
    if (cfg->ext_obj_nr > m_cfg.max_obj_num) {
        IDS_LOG(ERROR) << "error per_frame_cfg detect_num:" << cfg->ext_obj_nr;
        cfg->ext_obj_nr = m_cfg.max_obj_num;
    }
    // A negative count is treated as zero. The allocation still asks for at least one slot, so a
    // null result can only mean that it failed.
    const int32_t n = std::max(cfg->ext_obj_nr, 0);
    rec->byte_size = sizeof(IdsOdOut);
    rec->word4 = 2;
    rec->word44 = 18;
    rec->objects = static_cast<IdsOdObj*>(Calloc(std::max<size_t>(n, 1) * sizeof(IdsOdObj)));
    if (!rec->objects) return Fail("Failed to malloc pOdRst->objects!!!");
    IDS_LOG(INFO) << "Per frame cfg detect obj : detect_num =" << n
                  << ", frame_id =" << picture->index << ", camera_id =" << picture->camera_id
                  << ", width =" << picture->width << ", height =" << picture->height;
    const auto* det = static_cast<const zvivs_vds_per_frame_cfg_detect_t*>(cfg->ext_objs);
    // With the train name "imgtag" the host's type is kept as it is; otherwise it goes through
    // HostToCoarseType.
    const bool map_type = m_cfg.train_name != "imgtag";
    for (int32_t i = 0; i < n; ++i) {
        const zvivs_vds_per_frame_cfg_detect_t& d = det[i];
        // The coordinate choice is made for each detection. Type 0 follows the operator-wide
        // setting, 1 forces the conversion to pixels even when that setting is off, and 2 or an
        // unknown value turns it off even when the setting is on.
        bool convert = m_cus_create.support_rel_coordinate == 1;
        if (d.coord_norm_type == 1) {
            IDS_LOG(INFO) << "Convert rect to real, coord_norm_type =" << d.coord_norm_type
                          << ", support_rel_coordinate =" << m_cus_create.support_rel_coordinate;
            convert = true;
        } else if (d.coord_norm_type == 2) {
            IDS_LOG(WARN) << "Not support coord_norm_type: ZVIVS_AXIS_COORDINATE_NORM_8192 yet.";
            convert = false;
        } else if (d.coord_norm_type != 0) {
            convert = false;
        }
        FillOdObj(rec->objects[i], d.rect, d.conf, d.type, d.sub_type, d.id, picture, map_type,
                  convert, {i, true, false});
        // The object is counted before its attributes are taken, so a failure below still leads
        // the release to this object.
        rec->num = i + 1;
        if (d.attrs && d.attr_num > 0) {
            IDS_LOG(INFO) << "Per frame cfg detect obj : attr_num =" << d.attr_num;
            rec->objects[i].attr_num = 0;
            // 128 bytes give sixteen 8-byte pointers, zeroed, so slots left unfilled are null and
            // the release passes over them.
            rec->objects[i].attr_array = static_cast<void**>(Calloc(128));
            if (!rec->objects[i].attr_array)
                return Fail("Failed to malloc pOdRst->objects->attr_array!!!");
            // A failure to fill attributes does not drop the detection or end the loop.
            FillOdObjAttrUsingDetectObjAttr(&rec->objects[i], &d, picture).IgnoreError();
        }
    }
    io->inputs.push_back({"integration_io_article.od_out", std::move(shared)});
    IDS_LOG(INFO) << "Construct a od_out and push it into the metabuf, obj num:" << rec->num;
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::FillIoUsingXrayOdFrameCfg(zvpipe::OperatorIO* io,
                                                      const zvivs_pic_v2_t* picture) {
    // This configuration is read by byte offset: the object pointer at 16 and the count at 24. If
    // either is missing, the record is still pushed with its header fields set and num 0.
    auto* cfg = static_cast<uint8_t*>(picture->per_frame_cfg);
    auto* rec = static_cast<IdsOdOut*>(Calloc(sizeof(IdsOdOut)));
    if (!rec) return Fail("Failed to malloc pOdResult!!!");
    std::shared_ptr<void> shared = WrapOdOutObjects(rec);
    rec->byte_size = sizeof(IdsOdOut);
    rec->word4 = 2;
    rec->word44 = 18;
    const auto* det = At<const uint8_t*>(cfg, 16);
    int32_t n = At<int32_t>(cfg, 24);
    if (det && n > 0) {
        if (n > m_cfg.max_obj_num) {
            IDS_LOG(WARN) << "error per_frame_cfg detect_num:" << n;
            n = m_cfg.max_obj_num;
            // The reduced count goes back into the host's configuration, as in the fill from frame
            // detections.
            Put<int32_t>(cfg, 24, n);
        }
        rec->objects = static_cast<IdsOdObj*>(Calloc(std::max<size_t>(n, 1) * sizeof(IdsOdObj)));
        if (!rec->objects) return Fail("Failed to malloc pOdRst->objects!!!");
        IDS_LOG(INFO) << "Per frame cfg detect obj : detect_num =" << n
                      << ", frame_id =" << picture->index << ", camera_id =" << picture->camera_id
                      << ", width =" << picture->width << ", height =" << picture->height;
        for (int32_t i = 0; i < n; ++i) {
            // Host objects lie 216 bytes apart, so the third one starts at byte 432.
            const auto* o = reinterpret_cast<const zvivs_pub_obj_info_t*>(det + 216 * i);
            FillOdObj(rec->objects[i], o->rect, o->conf, o->type, o->sub_type,
                      static_cast<int32_t>(o->id), picture, true,
                      m_cus_create.support_rel_coordinate == 1, {i, false, false});
            rec->num = i + 1;
        }
    }
    io->inputs.push_back({"integration_io_article.od_out", std::move(shared)});
    IDS_LOG(INFO) << "Using Xrayod perframe info to construct a od result and push it into the "
                     "metabuf, obj num:"
                  << rec->num;
    return zvpipe::OkStatus;
}

// ---- rules ----------------------------------------------------------------------------------

zvpipe::Status BusinessIDS::FillIoRuleCfgUsingFrameCfgRule(zvpipe::OperatorIO* io,
                                                           const IdsRuleSet* rules) {
    // Deep-copies the usable rules into a set of its own. A missing array or a bad count returns
    // success with nothing pushed, a single unusable rule is skipped, and only a failed allocation
    // gives an error.
    IDS_LOG(INFO) << "Per frame cfg rule : rule num =" << rules->num;
    if (!rules->rule) {
        IDS_LOG(ERROR) << "invalid rule cfg ptr";
        return zvpipe::OkStatus;
    }
    const int32_t limit = m_cus_create.max_alert_nr;
    // Too many rules reject the whole set instead of cutting it: with max_alert_nr at 20, a set of
    // 21 rules sends none on.
    if (rules->num < 0 || rules->num > limit) {
        IDS_LOG(ERROR) << "rule cfg num:" << rules->num << "> max_alert_nr:" << limit;
        return zvpipe::OkStatus;
    }
    auto* set = static_cast<IdsRuleSet*>(Calloc(sizeof(IdsRuleSet)));
    if (!set) return Fail("Failed to malloc pRuleData!!!");
    // The deleter is attached before any further allocation, so every failure return below
    // releases the partly built set.
    std::shared_ptr<void> shared(
        set, [this](void* p) { ReleaseRuleSetMem(static_cast<IdsRuleSet*>(p)); });
    set->byte_size = sizeof(IdsRuleSet);
    set->word4 = 42;
    if (rules->num > 0) {
        set->rule = static_cast<zvivs_rule_cfg_t*>(Calloc(rules->num * sizeof(zvivs_rule_cfg_t)));
        if (!set->rule) return Fail("Failed to malloc zvivs_rule_cfg_info_t!!!");
    }
    for (int32_t i = 0; i < rules->num; ++i) {
        const zvivs_rule_cfg_t& in = rules->rule[i];
        // The rule index is an item of its own in every line about the rule.
        constexpr const char* head = "Per frame cfg rule : rule [";
        // The block starts with its own size and type. Both are read before the checks because the
        // checks and the log lines use them; a null block yields zeros and is skipped below.
        const void* f = in.function_info_ptr[0];
        const int32_t fsize = f ? At<int32_t>(f, 0) : 0;
        const int32_t ftype = f ? At<int32_t>(f, 4) : 0;
        if (in.base_type != 0 && in.base_type != 1 && in.base_type != 3) {
            IDS_LOG(ERROR) << head << i << "] type =" << static_cast<int32_t>(in.base_type)
                           << "is unsupport, skipped!";
            continue;
        }
        // Only slot 0 of function_info_ptr is copied, so a rule with any other number of functions
        // could not be carried over completely.
        if (in.function_nr != 1) {
            IDS_LOG(ERROR) << head << i << "] function_nr =" << in.function_nr
                           << "is unsupport, skipped!";
            continue;
        }
        if (!f) {
            IDS_LOG(ERROR) << head << i << "] function_info_ptr[0] is null, skipped!";
            continue;
        }
        if (!in.base_info) {
            IDS_LOG(ERROR) << head << i << "] base info is null, skipped!";
            continue;
        }
        // A record shorter than the fields its copy reads would be read past its end.
        if (fsize <= 0 || static_cast<size_t>(fsize) < FuncInfoNeeds(ftype)) {
            IDS_LOG(ERROR) << head << i << "] function_info_ptr byte_size is error, skipped!";
            continue;
        }
        // Types from 65536 to 131071 go on. One in this range without a case below is still
        // copied, as a flat block.
        if (ftype < 65536 || ftype > 131071) {
            IDS_LOG(ERROR) << head << i << "] func_type =" << ftype
                           << "is not support yet, skipped!";
            continue;
        }
        // Accepted rules are packed together. If the second of three is skipped, the third lands
        // in slot 1, while the log lines keep the host's index.
        zvivs_rule_cfg_t& out = set->rule[set->num];
        // The slot counts as soon as it holds a block, so a failure frees what it took.
        ++set->num;
        out.byte_size = sizeof(zvivs_rule_cfg_t);
        out.rule_id = in.rule_id;
        out.base_type = in.base_type;
        out.rule_en = in.rule_en;
        out.function_nr = 1;
        out.alarm_pos = in.alarm_pos;
        out.camera_id = in.camera_id;
        out.word104 = in.word104;
        void* fc = CallocCopy(f, static_cast<size_t>(fsize));
        if (!fc) return Fail("Failed to malloc pFuncInfo!!!");
        out.function_info_ptr[0] = fc;
        // The copy owns only copies: what it would point into host memory is cleared first.
        for (size_t at : OwnedPointers(ftype)) Put<void*>(fc, at, nullptr);
        // Pointers of the copy lead only to copies: each is cleared before its array is taken.
        auto array = [&](size_t cnt_at, size_t ptr_at, size_t elem) -> bool {
            // Count and address come from the host block f, because the pointer in the copy is
            // already null. An empty or missing array counts as success and leaves null; only a
            // failed allocation returns false. For 65674, a count of 3 copies 3 * 64 = 192 bytes.
            const int32_t n = At<int32_t>(f, cnt_at);
            const void* src = At<const void*>(f, ptr_at);
            Put<void*>(fc, ptr_at, nullptr);
            if (n <= 0 || !src) return true;
            void* d = CallocCopy(src, static_cast<size_t>(n) * elem);
            Put<void*>(fc, ptr_at, d);
            return d != nullptr;
        };
        bool ok = true;
        switch (ftype) {
            case 65674:
                ok = array(24, 16, 64);
                break;
            case 65687:
                ok = array(172, 176, 256);
                break;
            case 65682: {
                ok = array(180, 184, 64);
                auto* el = At<uint8_t*>(fc, 184);
                const auto* src_el = At<const uint8_t*>(f, 184);
                const int32_t n = el ? At<int32_t>(f, 180) : 0;
                // The raw element copies still hold host addresses at 16, 32 and 40. All elements
                // are cleared before the first nested allocation; otherwise a failure at element 0
                // would make the release free host memory through element 1.
                for (int32_t k = 0; k < n; ++k) {  // the copied elements lead nowhere yet
                    uint8_t* e = el + 64 * k;
                    Put<void*>(e, 16, nullptr);
                    Put<void*>(e, 32, nullptr);
                    Put<void*>(e, 40, nullptr);
                    // There are just two descriptor slots, so a count of 5 becomes 2 and a count
                    // of -1 becomes 0. The release reads this same limited count.
                    Put<int32_t>(e, 28, std::max(std::min(At<int32_t>(e, 28), 2), 0));
                }
                for (int32_t k = 0; ok && k < n; ++k) {
                    uint8_t* e = el + 64 * k;
                    const uint8_t* se = src_el + 64 * k;
                    const void* sub = At<const void*>(se, 16);
                    const int32_t subn = At<int32_t>(se, 12);
                    if (subn > 0 && sub) {
                        Put<void*>(e, 16, CallocCopy(sub, static_cast<size_t>(subn) * 64));
                        ok = At<void*>(e, 16) != nullptr;
                    }
                    const int32_t dn = At<int32_t>(e, 28);
                    for (int32_t q = 0; ok && q < dn; ++q) {
                        // Slot 0 lies at offset 32 and slot 1 at offset 40. A null slot, or one
                        // with an unknown descriptor type, stays null in the copy and does not
                        // reject the rule.
                        const void* d = At<const void*>(se, 32 + 8 * q);
                        if (!d) continue;
                        const int32_t dt = At<int32_t>(d, 4);
                        if (dt != 1 && dt != 2) {
                            IDS_LOG(ERROR) << "obj_descriptor_type:" << dt << "is error!";
                            continue;
                        }
                        // The descriptor type fixes the size of the block: 128 bytes for type 1,
                        // 64 bytes for type 2.
                        void* c = CallocCopy(d, dt == 1 ? 128 : 64);
                        Put<void*>(e, 32 + 8 * q, c);
                        ok = c != nullptr;
                    }
                }
                break;
            }
            case 65688: {
                // Three arrays share the count at 172: entries of 64 bytes, entries of 124 bytes,
                // and pointers to separate relation blocks.
                const int32_t n = At<int32_t>(f, 172);
                const void* a = At<const void*>(f, 176);
                const void* b = At<const void*>(f, 184);
                auto* const* rel = At<void* const*>(f, 192);
                Put<void*>(fc, 176, nullptr);
                Put<void*>(fc, 184, nullptr);
                Put<void*>(fc, 192, nullptr);
                if (n >= 1) {
                    Put<void*>(fc, 176, a ? CallocCopy(a, static_cast<size_t>(n) * 64) : nullptr);
                    Put<void*>(fc, 184, b ? CallocCopy(b, static_cast<size_t>(n) * 124) : nullptr);
                    auto** r = static_cast<void**>(Calloc(static_cast<size_t>(n) * sizeof(void*)));
                    Put<void**>(fc, 192, r);
                    // An array the host left null is no failure, but a copy that could not be made
                    // is. The pointer array has to exist even when the host gave no relations; its
                    // entries then stay null.
                    ok = (!a || At<void*>(fc, 176)) && (!b || At<void*>(fc, 184)) && r;
                    for (int32_t k = 0; ok && rel && k < n; ++k) {
                        if (!rel[k]) continue;
                        const int32_t t = At<int32_t>(rel[k], 4);
                        if (t < 1 || t > 5) {
                            IDS_LOG(INFO)
                                << head << i << "] relationType =" << t << "is not support yet!";
                            continue;
                        }
                        r[k] = CallocCopy(rel[k], 64);
                        ok = r[k] != nullptr;
                    }
                } else {
                    // A negative count becomes zero in the copy, matching the three null pointers.
                    Put<int32_t>(fc, 172, 0);
                }
                break;
            }
            case 65697: {
                const int32_t len = At<int32_t>(f, 28);
                const char* text = At<const char*>(f, 32);
                Put<void*>(fc, 32, nullptr);
                if (len > 0 && text) {
                    // One byte more than the text is taken, and as the block is zeroed that byte
                    // ends the string: a length of 5 takes 6 bytes.
                    char* t = static_cast<char*>(Calloc(static_cast<size_t>(len) + 1));
                    if (!t) return Fail("Failed to malloc vlm_common alarm_rule!!!");
                    std::memcpy(t, text, static_cast<size_t>(len));
                    Put<void*>(fc, 32, t);
                }
                if (!array(56, 48, 64)) return Fail("Failed to malloc vlm_common ext_handle!!!");
                break;
            }
            default:
                if (NotSupportedYet(ftype))
                    IDS_LOG(ERROR)
                        << head << i << "] func_type =" << ftype << "is not support yet!";
                else
                    IDS_LOG(INFO) << head << i << "] func_type =" << ftype << "has no pointer.";
                break;
        }
        // Common exit for the cases that report through ok. The slot is already counted, so the
        // deleter frees whatever this rule had taken.
        if (!ok) return Fail("Failed to malloc pFuncInfo!!!");
        // The size of the base information follows from the base type: 268 bytes for 3, 160 bytes
        // for 0 and 1. The host block must be at least that long, as no size is read from it here.
        out.base_info = CallocCopy(in.base_info, in.base_type == 3 ? 268 : 160);
        if (!out.base_info) return Fail("Failed to malloc base info!!!");
        if (in.function_info_ext) {
            const void* x = in.function_info_ext;
            // The extension is rebuilt in a fresh block of 256 bytes instead of being copied
            // whole. Only the two counted arrays come across, and the size word is set to 256
            // whatever the host wrote.
            void* xc = Calloc(256);
            if (!xc) return Fail("Failed to malloc function_info_ext!!!");
            out.function_info_ext = static_cast<zvivs_rule_func_ext_info_t*>(xc);
            Put<uint32_t>(xc, 0, 256);
            if (!CopyCounted(xc, 8, 16, At<const void*>(x, 8), At<int32_t>(x, 16), 256))
                return Fail("Failed to malloc db_info!!!");
            if (!CopyCounted(xc, 24, 20, At<const void*>(x, 24), At<int32_t>(x, 20), 64))
                return Fail("Failed to malloc ext_handle!!!");
        }
        IDS_LOG(INFO) << head << i << "] type =" << static_cast<int32_t>(in.base_type)
                      << ", funcType =" << ftype
                      << ", enable =" << static_cast<int32_t>(in.rule_en);
    }
    // The set is pushed even if every rule was skipped, so a reader has to expect num 0.
    io->inputs.push_back({"integration_io_article.rule_cfg", std::move(shared)});
    IDS_LOG(INFO) << "Construct a rule_cfg and push it into the metabuf";
    return zvpipe::OkStatus;
}

// ---- vision-language input ------------------------------------------------------------------

zvpipe::Status BusinessIDS::FillVlmRejudgeInfo(zvpipe::OperatorIO* io,
                                               zvivs_vlm_rejudge_info_t* info,
                                               const zvivs_pic_v2_t* picture) {
    // Turns the alerts to be judged again into two inputs: one od_out with the objects of the
    // alerts, and one rule_cfg with their rules. An unusable alert list returns success and pushes
    // neither.
    IDS_LOG(INFO) << "Per frame cfg vlm : rejudge_info : rejudge_mode =" << info->rejudge_mode
                  << ", alert_nr =" << info->alert_nr;
    // More than 20 alerts drop the whole request; the first 20 are not kept.
    if (info->alert_nr > 20) {
        IDS_LOG(WARN) << "Per frame cfg vlm : rejudge_info : alert_nr =" << info->alert_nr;
        return zvpipe::OkStatus;
    }
    if (!info->alert_info_ptr || info->alert_nr <= 0) {
        IDS_LOG(WARN)
            << "Per frame cfg vlm : rejudge_info : alert_info_ptr is nullptr or alert_nr is error";
        return zvpipe::OkStatus;
    }
    constexpr int32_t kRoom = 100;
    auto* rules = static_cast<zvivs_rule_cfg_t*>(Calloc(info->alert_nr * sizeof(zvivs_rule_cfg_t)));
    if (!rules) return Fail("Failed to malloc pRule!!!");
    auto* rec = static_cast<IdsOdOut*>(Calloc(sizeof(IdsOdOut)));
    if (!rec) {
        Free(rules);
        return Fail("Failed to malloc pOdResult!!!");
    }
    std::shared_ptr<void> shared = WrapOdOut(rec);
    rec->byte_size = sizeof(IdsOdOut);
    rec->word4 = 2;
    rec->word44 = 18;
    rec->objects = static_cast<IdsOdObj*>(Calloc(kRoom * sizeof(IdsOdObj)));
    if (!rec->objects) {
        Free(rules);
        return Fail("Failed to malloc pOdOut->objects!!!");
    }
    // The object limit is the custom maximum where one is set, but never more than the 100 slots
    // allocated above: 0 gives 100, 50 gives 50 and 300 gives 100.
    const int32_t limit = std::min(m_cus_max_obj_num > 0 ? m_cus_max_obj_num : kRoom, kRoom);
    int32_t nrules = 0;
    bool stop = false;
    for (int32_t a = 0; a < info->alert_nr && !stop; ++a) {
        const zvivs_alert_info_t& alarm = info->alert_info_ptr[a];
        // A full record or an alert without a rule ends the collection, but the objects and rules
        // gathered up to then are still pushed below.
        if (rec->num >= limit) {
            IDS_LOG(ERROR) << "Per frame cfg vlm : rejudge_info : too many obj!!!";
            break;
        }
        if (!alarm.rule) {
            IDS_LOG(ERROR) << "Per frame cfg vlm : rejudge_info : rule if nullptr!!!";
            break;
        }
        // This is a shallow copy whose inner pointers still lead into host memory. The rule fill
        // below makes the deep copies, which is why only the array itself is freed afterwards.
        std::memcpy(&rules[nrules++], alarm.rule, sizeof(zvivs_rule_cfg_t));
        // The direct list holds at most its ten slots, whatever count the host wrote.
        const bool direct = alarm.obj_nr != 0;
        const int32_t n = direct ? std::min(alarm.obj_nr, ZVIVS_ALERT_OBJ_MAX) : alarm.obj_nr_ext;
        for (int32_t k = 0; k < n; ++k) {
            // The extended list is read only when obj_nr is zero. A null entry, or a missing
            // extended list, adds no object.
            const zvivs_pub_obj_info_t* o =
                direct ? alarm.obj_info[k] : (alarm.obj_info_ext ? alarm.obj_info_ext[k] : nullptr);
            if (!o) continue;
            if (rec->num >= limit) {
                IDS_LOG(ERROR) << "Per frame cfg vlm : rejudge_info : too many obj!!!";
                // This leaves only the loop over objects. The test at the head of the outer loop
                // then ends the collection before another rule is taken.
                break;
            }
            FillOdOutUsingObjInfo(rec, o, picture).IgnoreError();
        }
    }
    io->inputs.push_back({"integration_io_article.od_out", std::move(shared)});
    IDS_LOG(INFO) << "Construct a od_out and push it into the metabuf, obj num:" << rec->num;
    // A temporary set on the stack that gives the rule fill the two fields it reads, the array and
    // the count.
    IdsRuleSet set{};
    set.rule = rules;
    set.num = nrules;
    // This must come before the array is freed. The rule fill applies its own limit, so with more
    // rules than max_alert_nr no rule_cfg is pushed although the od_out already was.
    FillIoRuleCfgUsingFrameCfgRule(io, &set).IgnoreError();
    Free(rules);
    if (info->rejudge_mode == 1)
        IDS_LOG(INFO) << "Per frame cfg vlm : rejudge_info : rejudge_mode is filter.";
    else if (info->rejudge_mode == 2)
        IDS_LOG(INFO) << "Per frame cfg vlm : rejudge_info : rejudge_mode is complement.";
    else
        IDS_LOG(WARN) << "Per frame cfg vlm : rejudge_info : not supported rejudge_mode ="
                      << info->rejudge_mode;
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::FillOdOutUsingObjInfo(IdsOdOut* record,
                                                  const zvivs_pub_obj_info_t* object,
                                                  const zvivs_pic_v2_t* picture) {
    // Appends one object at index num and then raises num. There is no bounds check here: the
    // caller makes sure a slot is free.
    const bool convert = m_cus_create.support_rel_coordinate == 1;
    FillOdObj(record->objects[record->num], object->rect, object->conf, object->type,
              object->sub_type, static_cast<int32_t>(object->id), picture, true, convert,
              {record->num, true, false});
    ++record->num;
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::FillVlmPerframe(zvpipe::OperatorIO* io, const IdsVlmItem* item,
                                            const zvivs_pic_v2_t* picture, IdsPerFrameInfo* info) {
    // The re-judging and the prompt text are independent: a failure in the first is ignored, and
    // the text is still filled. For the text, info->ext must already be allocated, since slot 3 is
    // written below.
    if (item->rejudge_info) FillVlmRejudgeInfo(io, item->rejudge_info, picture).IgnoreError();
    if (!item->text) return zvpipe::OkStatus;
    IDS_LOG(WARN) << "Fill the prompt to perframe info";
    void* block = Calloc(128);
    if (!block) return Fail("Failed to malloc pVlmDst!!!");
    // Each block is linked to its owner as soon as it exists, so a later failure leaves it where
    // ReleasePerFrameInfoMem finds it.
    info->ext[3] = reinterpret_cast<uint64_t>(block);
    auto* text = static_cast<IdsVlmText*>(Calloc(sizeof(IdsVlmText)));
    if (!text) return Fail("Failed to malloc pVlmDst->text!!!");
    Put<void*>(block, 8, text);
    text->byte_size = sizeof(IdsVlmText);
    text->word4 = item->text->word4;
    text->word16 = item->text->word16;
    text->word24 = item->text->word24;
    text->len = item->text->len;
    if (item->text->len > 0 && item->text->value) {
        // The copy holds exactly len bytes and no terminator is added, unlike the alarm rule text
        // of a rule.
        text->value = static_cast<char*>(Calloc(static_cast<size_t>(item->text->len)));
        if (!text->value) return Fail("Failed to malloc pVlmDst->text->value!!!");
        std::memcpy(text->value, item->text->value, static_cast<size_t>(item->text->len));
    }
    return zvpipe::OkStatus;
}

// ---- frame information ----------------------------------------------------------------------

namespace {

void ScaleRegionBlock(void* block, int32_t width, int32_t height) {
    // A region block is the region list of the per-frame configuration.
    ScaleRegionListToFrame(*static_cast<IdsRegionList*>(block), width, height);
}

// One line per region block of a frame's own filter: its region count, then each region's point
// count and points (in pixels); counts beyond the block are not read.
void LogRegionBlock(const char* name, const void* block) {
    const auto& list = *static_cast<const IdsRegionList*>(block);
    std::ostringstream line;
    line << "Construct region filter : " << name << " region_nr" << list.region_num;
    // The counts come from the host, so they are held to the size of the block before they drive
    // the loops. The line still prints the count as written, which can exceed the regions that
    // follow it.
    const int32_t regions =
        std::min<int32_t>(std::max<int32_t>(list.region_num, 0), kIdsMaxRegions);
    for (int32_t r = 0; r < regions; ++r) {
        const IdsRegion& g = list.regions[r];
        line << " region[" << r << "] point_num" << g.point_num;
        const uint32_t points = std::min<uint32_t>(g.point_num, kIdsMaxRegionPoints);
        for (uint32_t k = 0; k < points; ++k)
            line << " (" << g.points[k][0] << "," << g.points[k][1] << ")";
    }
    IDS_LOG(INFO) << line.str();
}

}  // namespace

zvpipe::Status BusinessIDS::FillAlgPerFrameCfgUsingExportCfg(zvpipe::OperatorIO* io,
                                                             const zvivs_pic_v2_t* picture) {
    // Region blocks are copied as kIdsRegionBlockBytes raw bytes and then read as an
    // IdsRegionList, so the two sizes have to stay equal.
    static_assert(sizeof(IdsRegionList) == kIdsRegionBlockBytes, "region block is a region list");
    auto* info = static_cast<IdsPerFrameInfo*>(Calloc(sizeof(IdsPerFrameInfo)));
    if (!info) return Fail("Failed to malloc pPerFrameInfo!!!");
    info->byte_size = sizeof(IdsPerFrameInfo);
    std::shared_ptr<void> shared(
        info, [this](void* p) { ReleasePerFrameInfoMem(static_cast<IdsPerFrameInfo*>(p)); });
    const auto* cfg = static_cast<const zvivs_vds_per_frame_cfg_t*>(picture->per_frame_cfg);
    // Without a frame configuration of this type, only the data cached for the camera fills the
    // record, and ext stays null.
    const bool frame_case = cfg && cfg->type == ZVIVS_PER_FRAME_CFG_TYPE;
    // Indexed by item type. Only the four types tested below are stored, so their values have to
    // stay under 10. If a type occurs twice, the later entry wins.
    const void* items[10] = {};
    // Copies one region block and scales the copy to the frame, leaving the source unscaled for
    // the next picture. A null source is a success and leaves the destination null.
    auto copy_region = [&](void* src, void** dst, const char* fail) -> bool {
        if (!src) return true;
        *dst = Calloc(kIdsRegionBlockBytes);
        if (!*dst) {
            IDS_LOG(ERROR) << fail;
            return false;
        }
        std::memcpy(*dst, src, kIdsRegionBlockBytes);
        ScaleRegionBlock(*dst, picture->width, picture->height);
        return true;
    };
    bool own_filter = false;
    if (frame_case) {
        info->word44 = cfg->last_frame;
        auto* const* list = cfg->in_alg_results;
        for (int32_t i = 0; list && i < cfg->in_alg_result_nr; ++i) {
            if (!list[i]) continue;
            const int32_t type = At<int32_t>(list[i], 4);
            if (type == kIdsItemActiveDb || type == kIdsItemSceneType || type == kIdsItemVlm ||
                type == kIdsItemSensitivity)
                items[type] = list[i];
        }
        if (cfg->region_filter) {
            const auto* src = static_cast<const zvivs_region_filter_s*>(cfg->region_filter);
            auto* f = static_cast<zvivs_region_filter_s*>(Calloc(sizeof(zvivs_region_filter_s)));
            if (!f) return Fail("Failed to malloc pPerFrameInfo->region_filter!!!");
            info->region_filter = f;
            // The count is set before the blocks are copied, so that the release walks this filter
            // if one of them fails.
            info->region_filter_num = 1;
            // A filter of the frame itself replaces the filters cached for the camera; the two are
            // not merged.
            own_filter = true;
            f->byte_size = sizeof(zvivs_region_filter_s);
            f->cmd = src->cmd;
            f->camera_id = src->camera_id;
            f->filter_id = src->filter_id;
            f->word28 = src->word28;
            f->word44 = src->word44;
            if (!copy_region(src->region_detect, &f->region_detect,
                             "Failed to malloc pPerFrameInfo->region_filter->region_detect!!!") ||
                !copy_region(src->region_mask, &f->region_mask,
                             "Failed to malloc pPerFrameInfo->region_filter->region_mask!!!") ||
                !copy_region(src->region_snap, &f->region_snap,
                             "Failed to malloc pPerFrameInfo->region_filter->region_snap!!!") ||
                !copy_region(src->region_snap_mask, &f->region_snap_mask,
                             "Failed to malloc pPerFrameInfo->region_filter->region_snap_mask!!!"))
                return zvpipe::Status(zvpipe::kInternal, "Failed to malloc region block");
            const std::pair<const char*, const void*> blocks[] = {
                {"region_detect", f->region_detect},
                {"region_mask", f->region_mask},
                {"region_snap", f->region_snap},
                {"region_snap_mask", f->region_snap_mask}};
            // The copies were scaled above, so the points are logged in pixels of this picture.
            for (const auto& [name, block] : blocks)
                if (block) LogRegionBlock(name, block);
        }
        if (items[kIdsItemSceneType])
            FillAlgPerFrameCfgSceneType(items[kIdsItemSceneType], info).IgnoreError();
    }
    bool found = false;
    // Works on a snapshot of the camera's cache held in a local, so the code below needs no
    // further access to the cache itself.
    const CameraCacheConf cache =
        CameraCacheSnapshot(static_cast<int32_t>(picture->camera_id), &found);
    if (found) {
        if (cache.rect_filter) {
            IDS_LOG(INFO) << "Start to fill the size filter content";
            IDS_LOG(INFO) << "spRectFiltInfo = " << cache.rect_filter.get();
            const auto* src = static_cast<const IdsSizeFilter*>(cache.rect_filter.get());
            auto* s = static_cast<IdsSizeFilter*>(Calloc(sizeof(IdsSizeFilter)));
            if (!s) return Fail("Failed to malloc pPerFrameInfo->pSizeFilter!!!");
            info->pSizeFilter = s;
            if (!CopySizeFilter(*src, *s))
                return Fail("Failed to malloc pPerFrameInfo->pSizeFilter->bbox_filter!!!");
            for (int32_t b = 0; b < s->bbox_num; ++b) {
                uint8_t* box = s->bbox_filter + 128 * b;
                // The four values of a box start at offset 4: the first two scale with the width,
                // the last two with the height.
                const int32_t dims[4] = {picture->width, picture->width, picture->height,
                                         picture->height};
                for (int q = 0; q < 4; ++q) {
                    const int64_t v = At<int32_t>(box, 4 + 4 * q);
                    // Scales from 1024ths to pixels, where adding 512 rounds to the nearest: at
                    // width 1920 a value of 100 gives (192000 + 512) / 1024 = 188. The product is
                    // taken in 64 bits, so it cannot overflow a 32-bit integer.
                    Put<int32_t>(box, 4 + 4 * q, static_cast<int32_t>((dims[q] * v + 512) / 1024));
                }
            }
        }
        if (!own_filter && !cache.region_filters.empty()) {
            IDS_LOG(INFO) << "Start to fill the region filter content";
            IDS_LOG(INFO) << "regFiltInfos.size() = " << cache.region_filters.size();
            auto* f = static_cast<zvivs_region_filter_s*>(
                Calloc(cache.region_filters.size() * sizeof(zvivs_region_filter_s)));
            if (!f) return Fail("Failed to malloc pPerFrameInfo->region_filter!!!");
            info->region_filter = f;
            info->region_filter_num = static_cast<int32_t>(cache.region_filters.size());
            for (size_t i = 0; i < cache.region_filters.size(); ++i) {
                const auto* src =
                    static_cast<const zvivs_region_filter_s*>(cache.region_filters[i].get());
                // An empty cache entry leaves a zeroed filter that is still counted, so the later
                // filters keep their positions.
                if (!src) continue;
                f[i].byte_size = src->byte_size;
                f[i].cmd = src->cmd;
                f[i].camera_id = src->camera_id;
                f[i].filter_id = src->filter_id;
                if (!copy_region(src->region_detect, &f[i].region_detect,
                                 "Failed to malloc region_detect!!!") ||
                    !copy_region(src->region_mask, &f[i].region_mask,
                                 "Failed to malloc region_mask!!!") ||
                    !copy_region(src->region_snap, &f[i].region_snap,
                                 "Failed to malloc region_snap!!!") ||
                    !copy_region(src->region_snap_mask, &f[i].region_snap_mask,
                                 "Failed to malloc region_snap_mask!!!"))
                    return zvpipe::Status(zvpipe::kInternal, "Failed to malloc region block");
            }
        }
        // The cached scene is only a fallback for a frame that brought no scene item.
        if (!items[kIdsItemSceneType] && cache.scene)
            FillAlgPerFrameCfgSceneType(cache.scene.get(), info).IgnoreError();
    }
    if (frame_case) {
        // 256 bytes give 32 slots of 8 bytes. They have to exist before the fills below, because
        // FillVlmPerframe writes slot 3 without testing for the array.
        info->ext = static_cast<uint64_t*>(Calloc(256));
        if (!info->ext) return Fail("Failed to malloc pPerFrameInfo->ext!!!");
        if (cfg->image_ext) FillAlgPerFrameCfgPtzt(cfg->image_ext, info).IgnoreError();
        if (items[kIdsItemSensitivity])
            FillAlgPerFrameCfgSensitivity(items[kIdsItemSensitivity], info).IgnoreError();
        if (items[kIdsItemActiveDb])
            FillAlgPerFrameCfgDb(items[kIdsItemActiveDb], info).IgnoreError();
        if (const auto* vlm = static_cast<const IdsVlmItem*>(items[kIdsItemVlm])) {
            // The frame's own rules or detections alongside alerts to re-judge are logged as
            // errors, but the re-judging input is filled all the same.
            if (vlm->rejudge_info && vlm->rejudge_info->alert_nr) {
                if (cfg->rules)
                    IDS_LOG(ERROR)
                        << "nullptr != pFrameCfg->rule_cfg && pVlmInput->rejudge_info->alert_nr!!!";
                if (cfg->ext_obj_nr)
                    IDS_LOG(ERROR)
                        << "pFrameCfg->detect_num && pVlmInput->rejudge_info->alert_nr!!!";
            }
            // Any od_out and rule_cfg from the re-judging enter the inputs here, ahead of the
            // per_frame_info pushed below.
            FillVlmPerframe(io, vlm, picture, info).IgnoreError();
        }
    }
    io->inputs.push_back({"integration_io_article.per_frame_info", std::move(shared)});
    IDS_LOG(INFO) << "Construct a per_frame_info and push it into the metabuf";
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::FillIoUsingFrameCfg(zvpipe::OperatorIO* io,
                                                const zvivs_pic_v2_t* picture) {
    // Picks the fill by the type of the configuration. The picture must carry one, since the
    // pointer is read without a test. Failures of the single fills do not reach the caller: the
    // method returns success on every path.
    auto* cfg = static_cast<zvivs_vds_per_frame_cfg_t*>(picture->per_frame_cfg);
    if (cfg->type == ZVIVS_PER_FRAME_CFG_TYPE) {
        // Detections are taken from the configuration only if the rule objects are not in use as
        // their source and the conversion is turned on. The rules below do not depend on either
        // setting.
        if (m_cfg.use_obj_info_from_tba == 0 && m_cfg.convert_per_frame_obj && cfg->ext_objs &&
            cfg->ext_obj_nr)
            FillIoOdOutUsingFrameCfgDetect(io, cfg, picture).IgnoreError();
        if (cfg->rules)
            FillIoRuleCfgUsingFrameCfgRule(io, static_cast<const IdsRuleSet*>(cfg->rules))
                .IgnoreError();
    } else if (cfg->type == 8) {
        if (!FillIoUsingXrayOdFrameCfg(io, picture).ok())
            IDS_LOG(ERROR) << "Failed to fill Io using XrayOD perframe info!!!";
    } else {
        IDS_LOG(WARN) << "Not support per frame cfg, struct type:" << cfg->type;
    }
    return zvpipe::OkStatus;
}

}  // namespace zvai
