// Stand-in of the body and vehicle detection plug-in "libzvivs_sdk_bmd_debug.so". Every bright
// box of the generated scene becomes an object of the configured type ("boxType", default 2
// vehicle; with "classifyByShape" the type its shape says) with its track element and its attribute
// record; the configuration's per-frame script adds objects or replaces them (README.md). For each
// live object the host's select-picture callback is asked, and its decisions are kept for the
// tests. Features are compared by ZVIVS_CBIR_FeatMatch: 10000 x the share of equal bytes.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"
#include "platform/algplugins/zvivs_bmd.h"

#define KV_BMD_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::algkit {
namespace {

struct Decision {
    uint32_t seq, id;
    uint64_t decision;
};
std::mutex g_decisionLock;
std::vector<Decision> g_decisions;
std::atomic<int32_t> g_lastRate{-1};  // the frame rate of the last image analysed
// The algorithm commands: {code, word at byte 12}, under g_decisionLock.
std::vector<std::pair<uint32_t, uint32_t>> g_commands;

void put32(void* rec, uint32_t off, uint32_t v) {
    zvbmd_put(rec, zvbmd_size(rec), off, &v, 4);
}
void putRect(void* rec, uint32_t off, const int16_t r[4]) {
    zvbmd_put(rec, zvbmd_size(rec), off, r, 8);
}
void putPtr(void* rec, uint32_t off, const void* p) {
    zvbmd_put(rec, zvbmd_size(rec), off, &p, sizeof p);
}

void* sub(KitResult& out, uint32_t bytes) {
    void* p = out.addBlob(bytes);
    std::memcpy(p, &bytes, 4);  // the size word, which the field writers check against
    return p;
}

// "set": [[offset, value], ...] writes 32-bit values into the attribute record.
void applySet(void* rec, const cJSON* obj) {
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(obj, "set");
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, list) {
        if (!cJSON_IsArray(e) || cJSON_GetArraySize(e) != 2) continue;
        const cJSON* off = cJSON_GetArrayItem(e, 0);
        const cJSON* val = cJSON_GetArrayItem(e, 1);
        if (!cJSON_IsNumber(off) || !cJSON_IsNumber(val) || off->valuedouble < 8) continue;
        put32(rec, static_cast<uint32_t>(off->valuedouble),
              static_cast<uint32_t>(static_cast<int64_t>(val->valuedouble)));
    }
}

void copyText(void* rec, uint32_t off, uint32_t cap, const std::string& text) {
    std::vector<char> buf(cap, 0);
    std::memcpy(buf.data(), text.data(), text.size() < cap ? text.size() : cap);
    zvbmd_put(rec, zvbmd_size(rec), off, buf.data(), cap);
}

// A named member of the object's entry, when present: its value goes to off and the flag bit
// that marks it valid is set.
void putNamed(void* rec, const cJSON* spec, const char* key, uint32_t off, uint32_t& flags,
              uint32_t bitNo) {
    if (cJSON_GetObjectItemCaseSensitive(spec, key) == nullptr) return;
    put32(rec, off, static_cast<uint32_t>(kitInt(spec, key, 0)));
    flags |= 1u << bitNo;
}

// A named member of three numbers: the three 32-bit words at off, off + 4 and off + 8; false when
// the member is not such a list.
bool putTriple(void* rec, const cJSON* spec, const char* key, uint32_t off) {
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(spec, key);
    if (!cJSON_IsArray(list) || cJSON_GetArraySize(list) != 3) return false;
    for (int i = 0; i < 3; ++i) {
        const cJSON* v = cJSON_GetArrayItem(list, i);
        if (!cJSON_IsNumber(v)) return false;
        put32(rec, off + 4u * static_cast<uint32_t>(i),
              static_cast<uint32_t>(static_cast<int32_t>(v->valuedouble)));
    }
    return true;
}

void fillPlate(void* rec, const cJSON* plate, uint32_t textOff, uint32_t countryOff,
               uint32_t rectOff, uint32_t typeOff, uint32_t colorOff, uint32_t subOff,
               uint32_t confOff) {
    copyText(rec, textOff, 16, kitText(plate, "text", ""));
    // "text2": the two-row text of 64 bytes, right behind the one-row text.
    if (cJSON_GetObjectItemCaseSensitive(plate, "text2") != nullptr)
        copyText(rec, textOff + 16, 64, kitText(plate, "text2", ""));
    put32(rec, confOff, static_cast<uint32_t>(kitInt(plate, "conf", 0)));
    copyText(rec, countryOff, 3, kitText(plate, "country", ""));
    int16_t r[4] = {0, 0, 0, 0};
    kitRect(cJSON_GetObjectItemCaseSensitive(plate, "rect"), r);
    putRect(rec, rectOff, r);
    put32(rec, typeOff, static_cast<uint32_t>(kitInt(plate, "type", 0)));
    put32(rec, colorOff, static_cast<uint32_t>(kitInt(plate, "color", 0)));
    put32(rec, subOff, static_cast<uint32_t>(kitInt(plate, "subType", 0)));
}

// The entry's "plate" as a plate sub-record that the record's pointer at off leads to; false
// without one.
bool plateSub(KitResult& out, const cJSON* spec, void* rec, uint32_t off) {
    const cJSON* plate = cJSON_GetObjectItemCaseSensitive(spec, "plate");
    if (!cJSON_IsObject(plate)) return false;
    void* p = sub(out, ZVBMD_VPLATE_BYTES);
    fillPlate(p, plate, ZVBMD_VPLATE_TEXT, ZVBMD_VPLATE_COUNTRY, ZVBMD_VPLATE_RECT,
              ZVBMD_VPLATE_TYPE, ZVBMD_VPLATE_COLOR, ZVBMD_VPLATE_SUBTYPE, ZVBMD_VPLATE_CONF);
    putPtr(rec, off, p);
    return true;
}

// The track element of the object's type, with the entry's "skip" counts.
void addTrackAttr(KitResult& out, zvivs_pub_obj_info_t* o, uint32_t type, const int16_t rect[4],
                  const cJSON* spec) {
    const cJSON* skip = cJSON_GetObjectItemCaseSensitive(spec, "skip");
    auto skipAt = [&](int i) -> uint32_t {
        const cJSON* v = cJSON_IsArray(skip) ? cJSON_GetArrayItem(skip, i) : nullptr;
        return cJSON_IsNumber(v) ? static_cast<uint32_t>(v->valueint) : 0;
    };
    uint32_t skipA = skipAt(0), skipB = skipAt(1);
    switch (type) {
        case ZVBMD_OBJ_HUMAN:
        case ZVBMD_OBJ_VEHICLE:
        case ZVBMD_OBJ_NONMOTOR: {
            uint32_t kind = type == ZVBMD_OBJ_HUMAN ? 59 : (type == ZVBMD_OBJ_VEHICLE ? 58 : 61);
            void* t = out.addAttr(o, kind, ZVBMD_TRACK_BYTES);
            putRect(t, ZVBMD_TRACK_RECT, rect);
            put32(t, ZVBMD_TRACK_SKIP_A, skipA);
            put32(t, kind == 59 ? ZVBMD_TRACK59_SKIP_B : ZVBMD_TRACK_SKIP_B, skipB);
            break;
        }
        case ZVBMD_OBJ_PLATE: {
            void* t = out.addAttr(o, 68, ZVBMD_PTRACK_BYTES);
            putRect(t, ZVBMD_PTRACK_RECT, rect);
            put32(t, ZVBMD_PTRACK_SKIP_A, skipA);
            put32(t, ZVBMD_PTRACK_SKIP_B, skipB);
            break;
        }
        case ZVBMD_OBJ_FACE: {
            void* t = out.addAttr(o, 49, ZVBMD_FACEBOX_BYTES);
            putRect(t, ZVBMD_FACEBOX_RECT, rect);
            put32(t, ZVBMD_FACEBOX_SKIP_A, skipA);
            put32(t, ZVBMD_FACEBOX_SKIP_B, skipB);
            break;
        }
        default:
            break;
    }
}

void* addFaceAttr(KitResult& out, zvivs_pub_obj_info_t* o, const int16_t rect[4],
                  const cJSON* spec) {
    void* a = out.addAttr(o, 50, ZVBMD_FACE_BYTES);
    putRect(a, ZVBMD_FACE_RECT, rect);
    put32(a, ZVBMD_FACE_RELATIVE, static_cast<uint32_t>(kitInt(spec, "relative", 0)));
    putTriple(a, spec, "angles", ZVBMD_FACE_PITCH);
    // "pose": the angles of a pose relation of their own.
    if (cJSON_IsArray(cJSON_GetObjectItemCaseSensitive(spec, "pose"))) {
        void* pose = out.addAttr(o, 67, ZVBMD_POSE_BYTES);
        putTriple(pose, spec, "pose", ZVBMD_POSE_PITCH);
    }
    return a;
}

void* addHumanAttr(KitResult& out, zvivs_pub_obj_info_t* o, const cJSON* spec, uint32_t& flags) {
    void* a = out.addAttr(o, 60, ZVBMD_HUMAN_BYTES);
    put32(a, ZVBMD_HUMAN_RELATIVE, static_cast<uint32_t>(kitInt(spec, "relative", 0)));
    putNamed(a, spec, "hair", ZVBMD_HUMAN_HAIR, flags, ZVBMD_HUMAN_F_HAIR);
    putNamed(a, spec, "orientation", ZVBMD_HUMAN_ORIENTATION, flags, ZVBMD_HUMAN_F_ORIENTATION);
    return a;
}

// "window": the windows and the driver's and passenger's findings.
void addVehicleWindow(KitResult& out, void* a, const cJSON* spec, uint32_t& flags) {
    const cJSON* window = cJSON_GetObjectItemCaseSensitive(spec, "window");
    if (!cJSON_IsObject(window)) return;
    void* w = sub(out, ZVBMD_WIN_BYTES);
    int16_t r[4];
    if (kitRect(cJSON_GetObjectItemCaseSensitive(window, "rect"), r)) {
        putRect(w, ZVBMD_WIN_RECT, r);
        flags |= 1u << ZVBMD_VEH_F_WINDOW1;
    }
    if (kitRect(cJSON_GetObjectItemCaseSensitive(window, "rect2"), r)) {
        putRect(w, ZVBMD_WIN_RECT2, r);
        put32(w, ZVBMD_WIN_COUNT2, 1);
        flags |= 1u << ZVBMD_VEH_F_WINDOW;
    }
    putNamed(w, window, "belt", ZVBMD_WIN_BELT, flags, ZVBMD_VEH_F_BELT);
    putNamed(w, window, "belt2", ZVBMD_WIN_BELT2, flags, ZVBMD_VEH_F_BELT2);
    putNamed(w, window, "driverPhone", ZVBMD_WIN_DRIVER_PHONE, flags, ZVBMD_VEH_F_DRIVER_PHONE);
    putNamed(w, window, "passengerPhone", ZVBMD_WIN_PASSENGER_PHONE, flags,
             ZVBMD_VEH_F_PASSENGER_PHONE);
    putNamed(w, window, "smoking", ZVBMD_WIN_SMOKING, flags, ZVBMD_VEH_F_SMOKING);
    putPtr(a, ZVBMD_VEH_WINDOW, w);
}

// "reference": [left, right], the box the side markers (widget kind 6) are told by.
void addVehicleReference(KitResult& out, void* a, const cJSON* spec, uint32_t& flags) {
    const cJSON* reference = cJSON_GetObjectItemCaseSensitive(spec, "reference");
    if (!cJSON_IsArray(reference) || cJSON_GetArraySize(reference) != 2) return;
    void* ref = sub(out, ZVBMD_WINRECT_BYTES);
    put32(ref, ZVBMD_WINRECT_LEFT,
          static_cast<uint32_t>(cJSON_GetArrayItem(reference, 0)->valueint));
    put32(ref, ZVBMD_WINRECT_RIGHT,
          static_cast<uint32_t>(cJSON_GetArrayItem(reference, 1)->valueint));
    putPtr(a, ZVBMD_VEH_WINRECT, ref);
    flags |= 1u << ZVBMD_VEH_F_SUN_WINDOW;
}

// "decos": [[kind, score, l, t, r, b], ...]: the widget records.
void addVehicleDecos(KitResult& out, void* a, const cJSON* spec) {
    const cJSON* decos = cJSON_GetObjectItemCaseSensitive(spec, "decos");
    const int nd = cJSON_IsArray(decos) ? cJSON_GetArraySize(decos) : 0;
    if (nd <= 0) return;
    auto* list = static_cast<uint8_t*>(out.addBlob(static_cast<size_t>(ZVBMD_DECO_BYTES) * nd));
    for (int i = 0; i < nd; ++i) {
        uint8_t* d = list + static_cast<size_t>(ZVBMD_DECO_BYTES) * i;
        uint32_t size = ZVBMD_DECO_BYTES;
        std::memcpy(d, &size, 4);
        const cJSON* e = cJSON_GetArrayItem(decos, i);
        auto at = [&](int k) {
            const cJSON* x = cJSON_GetArrayItem(e, k);
            return cJSON_IsNumber(x) ? static_cast<int>(x->valuedouble) : 0;
        };
        put32(d, ZVBMD_DECO_TYPE, static_cast<uint32_t>(at(0)));
        put32(d, ZVBMD_DECO_SCORE, static_cast<uint32_t>(at(1)));
        int16_t r[4] = {static_cast<int16_t>(at(2)), static_cast<int16_t>(at(3)),
                        static_cast<int16_t>(at(4)), static_cast<int16_t>(at(5))};
        putRect(d, ZVBMD_DECO_RECT, r);
    }
    putPtr(a, ZVBMD_VEH_DECO, list);
    put32(a, ZVBMD_VEH_DECO_NUM, static_cast<uint32_t>(nd));
}

// The vehicle record with its brand, window, reference box, colour, plate and widgets.
void* addVehicleAttr(KitResult& out, zvivs_pub_obj_info_t* o, const cJSON* spec, uint32_t& flags) {
    void* a = out.addAttr(o, 51, ZVBMD_VEH_BYTES);
    put32(a, ZVBMD_VEH_RELATIVE, static_cast<uint32_t>(kitInt(spec, "relative", 0)));
    void* brand = sub(out, ZVBMD_BRAND_BYTES);
    put32(brand, ZVBMD_BRAND_LOGO, static_cast<uint32_t>(kitInt(spec, "logo", 0)));
    put32(brand, ZVBMD_BRAND_TYPE, static_cast<uint32_t>(kitInt(spec, "vehicleType", 0)));
    put32(brand, ZVBMD_BRAND_SERIES, static_cast<uint32_t>(kitInt(spec, "series", 0)));
    put32(brand, ZVBMD_BRAND_YEAR, static_cast<uint32_t>(kitInt(spec, "year", 0)));
    putPtr(a, ZVBMD_VEH_BRAND, brand);
    addVehicleWindow(out, a, spec, flags);
    addVehicleReference(out, a, spec, flags);
    void* color = sub(out, ZVBMD_COLOR_BYTES);
    put32(color, ZVBMD_COLOR_VALUE, static_cast<uint32_t>(kitInt(spec, "color", 0)));
    putPtr(a, ZVBMD_VEH_COLOR, color);
    if (plateSub(out, spec, a, ZVBMD_VEH_PLATE)) put32(a, ZVBMD_VEH_PLATE_NUM, 1);
    addVehicleDecos(out, a, spec);
    return a;
}

// The non-motor vehicle record with its plate and its first rider.
void* addNonMotorAttr(KitResult& out, zvivs_pub_obj_info_t* o, const cJSON* spec) {
    void* a = out.addAttr(o, 52, ZVBMD_NMV_BYTES);
    put32(a, ZVBMD_NMV_COLOR, static_cast<uint32_t>(kitInt(spec, "color", 0)));
    put32(a, ZVBMD_NMV_TYPE, static_cast<uint32_t>(kitInt(spec, "nonMotorType", 0)));
    put32(a, ZVBMD_NMV_ORIENTATION, static_cast<uint32_t>(kitInt(spec, "orientation", 0)));
    plateSub(out, spec, a, ZVBMD_NMV_PLATE);
    void* riders = sub(out, ZVBMD_RIDERS_BYTES);
    void* rider = sub(out, ZVBMD_HUMAN_BYTES);
    uint32_t riderFlags = static_cast<uint32_t>(kitInt(spec, "riderFlags", 0));
    putNamed(rider, spec, "riderHair", ZVBMD_HUMAN_HAIR, riderFlags, ZVBMD_HUMAN_F_HAIR);
    put32(rider, ZVBMD_FLAGS, riderFlags);
    put32(rider, ZVBMD_HUMAN_RELATIVE, static_cast<uint32_t>(kitInt(spec, "relative", 0)));
    putPtr(riders, ZVBMD_RIDERS_FIRST, rider);
    putPtr(a, ZVBMD_NMV_RIDERS, riders);
    put32(a, ZVBMD_NMV_RIDER_NUM, static_cast<uint32_t>(kitInt(spec, "riders", 1)));
    return a;
}

void* addPlateAttr(KitResult& out, zvivs_pub_obj_info_t* o, const int16_t rect[4],
                   const cJSON* spec) {
    void* a = out.addAttr(o, 53, ZVBMD_PLATE_BYTES);
    const cJSON* plate = cJSON_GetObjectItemCaseSensitive(spec, "plate");
    fillPlate(a, plate, ZVBMD_PLATE_TEXT, ZVBMD_PLATE_COUNTRY, ZVBMD_PLATE_RECT, ZVBMD_PLATE_TYPE,
              ZVBMD_PLATE_COLOR, ZVBMD_PLATE_SUBTYPE, ZVBMD_PLATE_CONF);
    int16_t car[4];
    if (!kitRect(cJSON_GetObjectItemCaseSensitive(plate, "carRect"), car))
        std::memcpy(car, rect, sizeof car);
    putRect(a, ZVBMD_PLATE_CAR_RECT, car);
    put32(a, ZVBMD_PLATE_RELATIVE, static_cast<uint32_t>(kitInt(spec, "relative", 0)));
    return a;
}

// The attribute record of the object's type; null for a type without one.
void* addTypeAttr(KitResult& out, zvivs_pub_obj_info_t* o, uint32_t type, const int16_t rect[4],
                  const cJSON* spec, uint32_t& flags) {
    switch (type) {
        case ZVBMD_OBJ_FACE:
            return addFaceAttr(out, o, rect, spec);
        case ZVBMD_OBJ_HUMAN:
            return addHumanAttr(out, o, spec, flags);
        case ZVBMD_OBJ_VEHICLE:
            return addVehicleAttr(out, o, spec, flags);
        case ZVBMD_OBJ_NONMOTOR:
            return addNonMotorAttr(out, o, spec);
        case ZVBMD_OBJ_PLATE:
            return addPlateAttr(out, o, rect, spec);
        default:
            return nullptr;
    }
}

// "feature": a feature of "len" bytes "fill", "fill" + "step", ... of its "kind".
void addFeatureAttr(KitResult& out, zvivs_pub_obj_info_t* o, const cJSON* spec) {
    const cJSON* feat = cJSON_GetObjectItemCaseSensitive(spec, "feature");
    if (!cJSON_IsObject(feat)) return;
    void* f = out.addAttr(o, 44, ZVBMD_FEAT_BYTES);
    uint32_t len = static_cast<uint32_t>(kitInt(feat, "len", 64));
    if (len > 65536) len = 65536;
    auto* data = static_cast<uint8_t*>(out.addBlob(len));
    uint32_t fill = static_cast<uint32_t>(kitInt(feat, "fill", 1));
    for (uint32_t i = 0; i < len; ++i)
        data[i] = static_cast<uint8_t>(fill + i * static_cast<uint32_t>(kitInt(feat, "step", 0)));
    put32(f, ZVBMD_FEAT_KIND, static_cast<uint32_t>(kitInt(feat, "kind", ZVBMD_FEAT_KIND_FACE)));
    putPtr(f, ZVBMD_FEAT_DATA, data);
    put32(f, ZVBMD_FEAT_LEN, static_cast<uint32_t>(kitInt(feat, "reportLen", len)));
}

// The entry's "quality", "select" and "headShoulder" relations.
void addEntryAttrs(KitResult& out, zvivs_pub_obj_info_t* o, const cJSON* spec) {
    if (cJSON_GetObjectItemCaseSensitive(spec, "quality") != nullptr) {
        void* q = out.addAttr(o, 103, ZVBMD_QUALITY_BYTES);
        float c = static_cast<float>(kitNum(spec, "quality", 0));
        zvbmd_put(q, ZVBMD_QUALITY_BYTES, ZVBMD_QUALITY_CLARITY, &c, 4);
    }
    if (kitInt(spec, "select", 0) != 0) out.addAttr(o, 115, ZVBMD_SELECT_BYTES);
    int16_t hs[4];
    if (kitRect(cJSON_GetObjectItemCaseSensitive(spec, "headShoulder"), hs)) {
        void* part = out.addAttr(o, 92, 128);
        put32(part, ZVBMD_PART_KIND, 2);
        putRect(part, ZVBMD_PART_RECT, hs);
    }
}

class BmdPlugin : public KitPlugin {
public:
    explicit BmdPlugin(const cJSON* config)
        : m_boxType(static_cast<uint32_t>(kitInt(config, "boxType", 2))),
          m_byShape(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(config, "classifyByShape"))),
          m_config(cJSON_Duplicate(config, 1)) {}
    ~BmdPlugin() override { cJSON_Delete(const_cast<cJSON*>(m_config)); }

    // Kept for the tests: the command code and the word at byte 12 (a channel value's value).
    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& rec) override {
        uint32_t value = 0;
        if (rec.head.byte_size >= 16)
            std::memcpy(&value, reinterpret_cast<const uint8_t*>(&rec) + 12, 4);
        std::lock_guard<std::mutex> l(g_decisionLock);
        if (g_commands.size() < 65536) g_commands.emplace_back(rec.head.type, value);
        return 0;
    }

    // The attribute stage (pipeline kind 64) keeps the one input object of each image.
    void capture(KitHandle& h, const zvivs_pic_v2_t& img, std::shared_ptr<void>& keep) override {
        if (h.caps.scene_mask != 64 || img.per_frame_cfg == nullptr) return;
        const auto* cfg = static_cast<const uint8_t*>(img.per_frame_cfg);
        const uint8_t* objs = nullptr;
        std::memcpy(&objs, cfg + 24, sizeof objs);
        uint32_t n = 0;
        std::memcpy(&n, cfg + 32, 4);
        if (objs == nullptr || n == 0) return;
        auto in = std::make_shared<InputObject>();
        std::memcpy(&in->type, objs + 8, 4);
        std::memcpy(in->rect, objs + 12, 8);
        std::memcpy(&in->id, objs + 1052, 4);
        std::memcpy(&in->state, objs + 1056, 4);
        keep = in;
    }

    void analyse(KitHandle& h, const KitFrame& frame, KitResult& out) override {
        out.reserveObjects(512);
        if (frame.image != nullptr) g_lastRate = frame.image->fps;
        if (h.caps.scene_mask == 64) {
            attributes(frame, out);
            return;
        }
        if (h.caps.scene_mask == 32 && !m_selected.empty()) {
            // A selection output: the exported object alone, with its selection relation.
            Selected s = m_selected.front();
            m_selected.erase(m_selected.begin());
            const cJSON* spec = specOf(frame.script, s.id);
            addObject(out, s.id, s.type, s.rect, s.state, spec);
            zvivs_pub_obj_info_t& o = out.objects().back();
            if (s.type == ZVBMD_OBJ_HUMAN) o.sub_type = 5;
            void* sel = out.addAttr(&o, 115, ZVBMD_SELECT_BYTES);
            put32(sel, ZVBMD_SELECT_COUNT,
                  static_cast<uint32_t>(
                      kitInt(spec, "selCount", kitInt(frame.script, "selCount", s.count))));
            put32(&out.rec, 52, static_cast<uint32_t>(frame.image->index));
            return;
        }
        const cJSON* script = frame.script;
        bool replace = kitInt(script, "replace", 0) != 0;
        if (!replace) {
            for (const KitBox& b : frame.boxes)
                addObject(out, b.id, typeOf(b, *frame.image), b.rect, b.state, nullptr);
        }
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(script, "objects")) {
            int16_t r[4] = {100, 100, 200, 200};
            kitRect(cJSON_GetObjectItemCaseSensitive(e, "rect"), r);
            addObject(out, static_cast<uint32_t>(kitInt(e, "id", 1)),
                      static_cast<uint32_t>(kitInt(e, "type", m_boxType)), r,
                      static_cast<uint32_t>(kitInt(e, "state", 2)), e);
        }
        put32(&out.rec, 52,
              static_cast<uint32_t>(frame.index));  // the frame counter the host copies
        if (h.caps.scene_mask == 32)
            for (zvivs_pub_obj_info_t& o : out.objects())
                if (o.type == ZVBMD_OBJ_HUMAN) o.sub_type = 5;
        ask(h, frame, out, script);
    }

private:
    // A box's kind: the configured one, or with "classifyByShape" what its shape in the picture
    // says, as a detector tells people from vehicles by how they look: a box at least 1.5 times
    // as tall as wide is a person, one at least 1.3 times as wide as tall a vehicle, one in
    // between a non-motor vehicle (a rider on a bicycle).
    uint32_t typeOf(const KitBox& b, const zvivs_pic_v2_t& img) const {
        if (!m_byShape) return m_boxType;
        const double w = (b.rect[2] - b.rect[0]) * static_cast<double>(img.width) / 1024.0,
                     h = (b.rect[3] - b.rect[1]) * static_cast<double>(img.height) / 1024.0;
        if (h >= 1.5 * w) return ZVBMD_OBJ_HUMAN;
        if (w >= 1.3 * h) return ZVBMD_OBJ_VEHICLE;
        return ZVBMD_OBJ_NONMOTOR;
    }

    void ask(KitHandle& h, const KitFrame& frame, KitResult& out, const cJSON* script) {
        const zvivs_pic_v2_t& img = *frame.image;
        for (zvivs_pub_obj_info_t& o : out.objects()) {
            if (o.state == 3) continue;
            zvivs_select_pic_info_t info{};
            info.size = sizeof info;
            for (int i = 0; i < 4; ++i)
                info.rect[i] = static_cast<int16_t>(
                    o.rect[i] * static_cast<int>(i % 2 == 0 ? img.width : img.height) / 1024);
            info.obj_id = o.id;
            info.type = o.type;
            info.state = o.state;
            info.frame_id = img.index;
            const cJSON* spec = specOf(script, o.id);
            info.incomplete = static_cast<uint32_t>(kitInt(spec, "incomplete", 0));
            info.yaw = static_cast<float>(kitNum(spec, "yaw", 0));
            info.quality_summary = static_cast<float>(kitNum(spec, "quality", 0.9));
            info.camera_id = img.camera_id;
            info.is_updated = static_cast<uint32_t>(kitInt(spec, "updated", 1));
            info.obj_relate = static_cast<uint32_t>(kitInt(spec, "relate", 0));
            info.best = static_cast<uint32_t>(kitInt(spec, "best", 1));
            uint64_t d = h.selectPicture(info);
            if (h.caps.scene_mask == 32 && (d & 4) != 0) {
                // An export of all related objects brings every live object of the same id.
                std::vector<const zvivs_pub_obj_info_t*> group{&o};
                if (info.out_all_relate_obj != 0)
                    for (const zvivs_pub_obj_info_t& x : out.objects())
                        if (&x != &o && x.id == o.id && x.type != o.type && x.state != 3)
                            group.push_back(&x);
                for (const zvivs_pub_obj_info_t* x : group)
                    if (m_selected.size() < 64)
                        m_selected.push_back(
                            Selected{x->id,
                                     static_cast<uint32_t>(x->type),
                                     {x->rect[0], x->rect[1], x->rect[2], x->rect[3]},
                                     static_cast<uint32_t>(x->state),
                                     static_cast<uint32_t>(group.size())});
            }
            std::lock_guard<std::mutex> l(g_decisionLock);
            if (g_decisions.size() < 65536) g_decisions.push_back(Decision{img.index, o.id, d});
        }
    }

    static const cJSON* specOf(const cJSON* script, uint32_t id) {
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(script, "objects")) {
            if (static_cast<uint32_t>(kitInt(e, "id", 1)) == id) return e;
        }
        return nullptr;
    }

    // The object with its track element, its type's attribute record and what the entry adds.
    void addObject(KitResult& out, uint32_t id, uint32_t type, const int16_t rect[4],
                   uint32_t state, const cJSON* spec) {
        zvivs_pub_obj_info_t* o = out.addObject(id, type, rect, state);
        if (o == nullptr) return;
        if (kitInt(spec, "noTrack", 0) == 0) addTrackAttr(out, o, type, rect, spec);
        uint32_t flags = static_cast<uint32_t>(kitInt(spec, "flags", 0));
        void* a = addTypeAttr(out, o, type, rect, spec, flags);
        if (a != nullptr) {
            if (type != ZVBMD_OBJ_PLATE)
                put32(a, ZVBMD_FLAGS, flags);  // a plate has its text there
            applySet(a, spec);
        }
        addFeatureAttr(out, o, spec);
        addEntryAttrs(out, o, spec);
    }

    // The RS's answer: the input object under its snapshot id, with its type's attributes and,
    // with "rsFeature", a feature.
    void attributes(const KitFrame& frame, KitResult& out) {
        const auto* in = static_cast<const InputObject*>(frame.captured);
        if (in == nullptr) return;
        const cJSON* spec = cJSON_GetObjectItemCaseSensitive(m_config, "rs");
        addObject(out, in->id, in->type, in->rect, in->state, spec);
        put32(&out.rec, 52, static_cast<uint32_t>(frame.image->index));
    }

    struct InputObject {
        uint32_t type = 0, id = 0, state = 0;
        int16_t rect[4] = {0, 0, 0, 0};
    };
    struct Selected {
        uint32_t id, type;
        int16_t rect[4];
        uint32_t state;
        uint32_t count;  // objects of the export (the selection relation's count)
    };
    uint32_t m_boxType;
    bool m_byShape;
    const cJSON* m_config = nullptr;
    std::vector<Selected> m_selected;  // worker thread only
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle&, const cJSON* config) {
    return std::make_unique<BmdPlugin>(config);
}

}  // namespace kv::algkit

KV_BMD_EXPORT int ZVIVS_CBIR_FeatMatch(const void* a, const void* b, void*) {
    if (a == nullptr || b == nullptr) return -2;
    const auto* fa = static_cast<const zvivs_feat_match_t*>(a);
    const auto* fb = static_cast<const zvivs_feat_match_t*>(b);
    if (fa->data == nullptr || fb->data == nullptr) return -2;
    uint32_t n = fa->length > fb->length ? fa->length : fb->length;
    uint32_t m = fa->length < fb->length ? fa->length : fb->length;
    if (n == 0) return 0;
    uint32_t same = 0;
    for (uint32_t i = 0; i < m; ++i)
        same +=
            static_cast<const uint8_t*>(fa->data)[i] == static_cast<const uint8_t*>(fb->data)[i];
    return static_cast<int>(static_cast<uint64_t>(same) * 10000u / n);
}

// The frame rate the last analysed image carried (-1 before any).
KV_BMD_EXPORT int32_t KVALG_bmdImageRate() {
    return kv::algkit::g_lastRate.load();
}

// The select-picture decisions so far: {frame sequence, object id, decision} triples.
KV_BMD_EXPORT int KVALG_bmdDecisions(uint32_t* seqs, uint32_t* ids, uint64_t* decisions, int max) {
    std::lock_guard<std::mutex> l(kv::algkit::g_decisionLock);
    int n = 0;
    for (const auto& d : kv::algkit::g_decisions) {
        if (n >= max) break;
        seqs[n] = d.seq, ids[n] = d.id, decisions[n] = d.decision;
        ++n;
    }
    return n;
}

// The algorithm commands of every handle so far: {code, word at byte 12} pairs (at most max);
// the total.
KV_BMD_EXPORT int KVALG_bmdCommands(uint32_t (*out)[2], int max) {
    std::lock_guard<std::mutex> l(kv::algkit::g_decisionLock);
    int n = 0;
    for (const auto& c : kv::algkit::g_commands) {
        if (n < max) out[n][0] = c.first, out[n][1] = c.second;
        ++n;
    }
    return n;
}
