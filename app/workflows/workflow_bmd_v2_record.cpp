// The object-detection workflow (Bmd_V2): the snapshot record of an RS result, with the attributes
// of its human, vehicle, plate, face or non-motor vehicle.

#include "app/dsp/unicode.h"
#include "app/dsp/utils_conv.h"
#include "app/workflows/workflow_bmd_v2_ctx.h"

namespace wkfl_bmdv2 {

uint32_t plateRgb(uint32_t color, uint32_t algType) {
    if (algType == 42 || algType == 43) return 0x90EE90u;
    uint8_t rgb[3] = {0, 0, 0};
    if (UTILS_plateColorToRgb(color, rgb) != 0) return 0;
    return static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
}

void setRule(Ctx* c, BMDV2_RZT_RECORD* rec, uint32_t which) {
    if (which > 2) return;
    const BMDV2_CFG_RULE r = ruleAt(c, which);
    rec->ruleId = r.id, rec->ruleType = r.type;
}

namespace {

// A sub-record the plug-in points to from offset `off` of an attribute of `size` bytes, when it
// holds at least `least` bytes (sub-records start with their byte size); null otherwise.
const uint8_t* subRecord(const uint8_t* a, uint32_t size, uint32_t off, uint32_t least) {
    const auto* p = static_cast<const uint8_t*>(zvbmd_ptr(a, size, off));
    return p != nullptr && zvbmd_size(p) >= least ? p : nullptr;
}

// The person attributes of a human record or a rider record: bits, age, hat type, clothes and
// colours, each only when its valid bit is set. A rider has no umbrella or carried object.
void humanAttrs(const uint8_t* hm, uint32_t size, BMDV2_RZT_PERSON* p, bool rider) {
    if (hm == nullptr || size < ZVBMD_HUMAN_BYTES) return;
    const uint32_t fl = zvbmd_u32(hm, size, ZVBMD_FLAGS);
    auto on = [&](uint32_t bitNo) { return (fl >> bitNo) & 1u; };
    auto val = [&](uint32_t off) { return zvbmd_u32(hm, size, off); };
    uint16_t bits = 0;
    if (on(ZVBMD_HUMAN_F_GENDER)) bits |= wkfl::bmd::genderCode(val(ZVBMD_HUMAN_GENDER));
    if (on(ZVBMD_HUMAN_F_BAG))
        bits |= static_cast<uint16_t>(((val(ZVBMD_HUMAN_BAG) + 1) & 3u) << 2);
    if (!rider && on(ZVBMD_HUMAN_F_UMBRELLA))
        bits |= static_cast<uint16_t>(((val(ZVBMD_HUMAN_UMBRELLA) + 1) & 3u) << 4);
    if (!rider && on(ZVBMD_HUMAN_F_CARRIER))
        bits |= static_cast<uint16_t>(((val(ZVBMD_HUMAN_CARRIER) + 1) & 3u) << 6);
    if (on(ZVBMD_HUMAN_F_HAT)) {
        const int32_t h = static_cast<int32_t>(val(ZVBMD_HUMAN_HAT));
        bits |= static_cast<uint16_t>(wkfl::bmd::hatBits(static_cast<uint32_t>(h)) << 8);
        if (h >= -1 && h <= 3)
            p->hatType = wkfl::bmd::hatType(static_cast<uint32_t>(h));
        else
            OD_LOG(OSA_LOG_WARN, "not support hat state %u\n", static_cast<unsigned>(h));
    }
    if (on(ZVBMD_HUMAN_F_AGE)) p->age = wkfl::bmd::ageOfClass(val(ZVBMD_HUMAN_AGE));
    // A rider's bits have no orientation: the non-motor vehicle carries its own.
    if (!rider && on(ZVBMD_HUMAN_F_ORIENTATION))
        bits |= static_cast<uint16_t>((val(ZVBMD_HUMAN_ORIENTATION) & 3u) << 10);
    p->bits = bits;
    if (on(ZVBMD_HUMAN_F_UPPER)) p->upper = static_cast<uint8_t>(val(ZVBMD_HUMAN_UPPER));
    if (on(ZVBMD_HUMAN_F_LOWER)) p->lower = static_cast<uint8_t>(val(ZVBMD_HUMAN_LOWER));
    if (on(ZVBMD_HUMAN_F_HAIR)) {
        static const uint8_t kHair[8] = {0, 2, 1, 3, 4, 5, 6, 7};
        const uint32_t cls = val(ZVBMD_HUMAN_HAIR);
        p->hair = cls < 8 ? kHair[cls] : 0;
    }
    if (on(ZVBMD_HUMAN_F_UPPER_COLOR)) p->upperColor = val(ZVBMD_HUMAN_UPPER_COLOR);
    if (on(ZVBMD_HUMAN_F_LOWER_COLOR)) p->lowerColor = val(ZVBMD_HUMAN_LOWER_COLOR);
}

// The vehicle's windows and the driver's and passenger's phone, seat belt and smoking, from the
// window record (72 bytes) as the flag word marks them valid.
void vehicleWindows(const uint8_t* win, uint32_t flags, BMDV2_RZT_VEHICLE_ATTR* v) {
    const uint32_t wsz = zvbmd_size(win);
    if (win == nullptr) return;
    auto on = [flags](uint32_t bitNo) { return ((flags >> bitNo) & 1u) != 0; };
    uint8_t n = 0;
    if (on(ZVBMD_VEH_F_WINDOW1) && wsz >= ZVBMD_WIN_RECT + 8)
        std::memcpy(&v->windows[n++], win + ZVBMD_WIN_RECT, 8);
    if (on(ZVBMD_VEH_F_WINDOW) && zvbmd_u32(win, wsz, ZVBMD_WIN_COUNT2) > 0 &&
        wsz >= ZVBMD_WIN_RECT2 + 8 && n < 2)
        std::memcpy(&v->windows[n++], win + ZVBMD_WIN_RECT2, 8);
    v->windowNum = n;
    // valid bits (which seats were judged) and mask bits (which were found so): bit 0 the
    // front seat, bit 1 the second.
    auto judge = [&](uint32_t flag, uint32_t off, uint8_t seat, uint8_t& valid, uint8_t& mask) {
        if (!on(flag)) return;
        valid |= seat;
        if (zvbmd_u32(win, wsz, off) != 0) mask |= seat;
    };
    judge(ZVBMD_VEH_F_BELT, ZVBMD_WIN_BELT, 1, v->beltValid, v->beltMask);
    judge(ZVBMD_VEH_F_BELT2, ZVBMD_WIN_BELT2, 2, v->beltValid, v->beltMask);
    judge(ZVBMD_VEH_F_DRIVER_PHONE, ZVBMD_WIN_DRIVER_PHONE, 1, v->phoneValid, v->phoneMask);
    judge(ZVBMD_VEH_F_PASSENGER_PHONE, ZVBMD_WIN_PASSENGER_PHONE, 2, v->phoneValid, v->phoneMask);
    judge(ZVBMD_VEH_F_SMOKING, ZVBMD_WIN_SMOKING, 1, v->smokeValid, v->smokeMask);
}

// The vehicle's widgets: at most 8, kinds mapped; a kind-6 widget only marks the side it lies on
// (bit 0 right of the reference box's horizontal centre, bit 1 left).
void vehicleWidgets(const zvivs_obj_attr_t* va, uint32_t vflags, BMDV2_RZT_VEHICLE_ATTR* v) {
    const auto* vb = reinterpret_cast<const uint8_t*>(va);
    const auto* ref = static_cast<const uint8_t*>(zvbmd_ptr(va, va->byte_size, ZVBMD_VEH_WINRECT));
    const bool hasRef = ref != nullptr && ((vflags >> ZVBMD_VEH_F_SUN_WINDOW) & 1u) != 0 &&
                        zvbmd_size(ref) >= ZVBMD_WINRECT_BYTES;
    int64_t refCentre = 0;
    if (hasRef) {
        const auto left = static_cast<int32_t>(zvbmd_u32(ref, zvbmd_size(ref), ZVBMD_WINRECT_LEFT));
        const auto right =
            static_cast<int32_t>(zvbmd_u32(ref, zvbmd_size(ref), ZVBMD_WINRECT_RIGHT));
        refCentre = (static_cast<int64_t>(left) + right) / 2;
    }
    const auto* deco = static_cast<const uint8_t*>(zvbmd_ptr(vb, va->byte_size, ZVBMD_VEH_DECO));
    const uint32_t dn = relWord(va, ZVBMD_VEH_DECO_NUM);
    uint8_t count = 0;
    for (uint32_t i = 0; deco != nullptr && i < dn && i < 64; ++i) {
        const uint8_t* d = deco + static_cast<size_t>(ZVBMD_DECO_BYTES) * i;
        if (zvbmd_size(d) < ZVBMD_DECO_BYTES) break;
        const uint32_t kind = zvbmd_u32(d, ZVBMD_DECO_BYTES, ZVBMD_DECO_TYPE);
        if (kind == 6) {
            if (hasRef) {
                int16_t r[4];
                std::memcpy(r, d + ZVBMD_DECO_RECT, 8);
                v->sideBits |= (r[0] + r[2]) / 2 > refCentre ? 1 : 2;
            }
            continue;
        }
        if (count >= 8) continue;
        const uint8_t code = kind == 1    ? 0
                             : kind == 3  ? 4
                             : kind == 4  ? 2
                             : kind == 5  ? 3
                             : kind == 7  ? 5
                             : kind == 11 ? 1
                                          : 6;
        if (code == 6) OD_LOG(OSA_LOG_WARN, "not support widget type %u\n", kind);
        v->widgetKinds[count] = code;
        v->widgetConf[count] =
            static_cast<uint8_t>(zvbmd_u32(d, ZVBMD_DECO_BYTES, ZVBMD_DECO_SCORE));
        std::memcpy(&v->widgetBoxes[count], d + ZVBMD_DECO_RECT, 8);
        count++;
    }
    v->widgetNum = count;
}

}  // namespace

// The plate text of a plate sub-record or plate attribute (both keep the one-row text at 8 and
// the two-row text at 24): the two-row text of 64 bytes when the plug-in gives one,
// else the one-row text of 16 bytes.
bool plateText(const uint8_t* plate, uint8_t out[64]) {
    std::memset(out, 0, 64);
    const uint32_t size = zvbmd_size(plate);
    if (size >= ZVBMD_VPLATE_TEXT2 + 64 && zvbmd_u32(plate, size, ZVBMD_VPLATE_TEXT2) != 0) {
        std::memcpy(out, plate + ZVBMD_VPLATE_TEXT2, 64);
        return true;
    }
    if (size >= ZVBMD_VPLATE_TEXT + 16) std::memcpy(out, plate + ZVBMD_VPLATE_TEXT, 16);
    return false;
}

namespace {

// The plate of a vehicle's plate sub-record.
void vehiclePlate(const zvivs_pub_obj_info_t& o, const uint8_t* plate, BMDV2_RZT_VEHICLE_ATTR* v) {
    const uint32_t size = zvbmd_size(plate);
    auto word = [&](uint32_t off) { return zvbmd_u32(plate, size, off); };
    v->plateId = o.id + 200000;
    std::memcpy(&v->plateBox, plate + ZVBMD_VPLATE_RECT, 8);
    const bool twoRows = plateText(plate, reinterpret_cast<uint8_t*>(v->plate.text));
    v->plate.encoding = twoRows ? 1 : 0, v->plate.textLen = twoRows ? 64 : 16;
    v->plate.color = plateRgb(word(ZVBMD_VPLATE_COLOR), word(ZVBMD_VPLATE_TYPE));
    std::memcpy(v->plate.country, plate + ZVBMD_VPLATE_COUNTRY, 3);
    v->plate.conf = static_cast<uint8_t>(word(ZVBMD_VPLATE_CONF));
    v->plate.type = static_cast<uint16_t>(UTILS_convObjType(word(ZVBMD_VPLATE_TYPE)));
}

// Type, brand, colour, windows, widgets and plate of the vehicle relation (51).
void vehicleAttrs(Ctx* c, const zvivs_pub_obj_info_t& o, BMDV2_RZT_RECORD* rec) {
    setRule(c, rec, RULE_VEHICLE);
    const zvivs_obj_attr_t* va = relation(o, 51);
    if (va == nullptr || va->byte_size < ZVBMD_VEH_BYTES) return;
    const auto* vb = reinterpret_cast<const uint8_t*>(va);
    const uint32_t vs = va->byte_size;
    BMDV2_RZT_VEHICLE_ATTR* v = &rec->vehicle;
    if (const uint8_t* brand = subRecord(vb, vs, ZVBMD_VEH_BRAND, ZVBMD_BRAND_BYTES)) {
        auto word = [&](uint32_t off) { return zvbmd_u32(brand, ZVBMD_BRAND_BYTES, off); };
        v->type = static_cast<uint16_t>(UTILS_convVehicleType(word(ZVBMD_BRAND_TYPE)));
        v->logo = static_cast<uint16_t>(word(ZVBMD_BRAND_LOGO));
        v->series = static_cast<uint16_t>(word(ZVBMD_BRAND_SERIES));
        v->year = static_cast<uint16_t>(word(ZVBMD_BRAND_YEAR));
    }
    if (const uint8_t* color = subRecord(vb, vs, ZVBMD_VEH_COLOR, ZVBMD_COLOR_BYTES))
        v->color = zvbmd_u32(color, ZVBMD_COLOR_BYTES, ZVBMD_COLOR_VALUE);
    v->byte84 = 3;
    const uint32_t vflags = relWord(va, ZVBMD_FLAGS);
    vehicleWindows(static_cast<const uint8_t*>(zvbmd_ptr(va, vs, ZVBMD_VEH_WINDOW)), vflags, v);
    vehicleWidgets(va, vflags, v);
    if (const uint8_t* plate = subRecord(vb, vs, ZVBMD_VEH_PLATE, ZVBMD_VPLATE_BYTES))
        vehiclePlate(o, plate, v);
}

// The plate relation (53): text, car box, colour, country, confidence and type; its own box.
void plateAttrs(Ctx* c, const zvivs_pub_obj_info_t& o, BMDV2_RZT_RECORD* rec) {
    const zvivs_obj_attr_t* p = relation(o, 53);
    const uint32_t owner = relWord(p, ZVBMD_PLATE_RELATIVE);
    setRule(c, rec, owner == 3 ? RULE_NONMOTOR : RULE_VEHICLE);
    if (p == nullptr || p->byte_size < ZVBMD_PLATE_BYTES) return;
    const auto* pb = reinterpret_cast<const uint8_t*>(p);
    BMDV2_RZT_PLATE_INFO* pl = &rec->plate.plate;
    const bool twoRows = plateText(pb, reinterpret_cast<uint8_t*>(pl->text));
    pl->encoding = twoRows ? 1 : 0, pl->textLen = twoRows ? 64 : 16;
    std::memcpy(&pl->carBox, pb + ZVBMD_PLATE_CAR_RECT, 8);
    pl->color = plateRgb(relWord(p, ZVBMD_PLATE_COLOR), relWord(p, ZVBMD_PLATE_TYPE));
    std::memcpy(pl->country, pb + ZVBMD_PLATE_COUNTRY, 3);
    pl->conf = static_cast<uint8_t>(relWord(p, ZVBMD_PLATE_CONF));
    pl->type = static_cast<uint16_t>(UTILS_convObjType(relWord(p, ZVBMD_PLATE_TYPE)));
    std::memcpy(&rec->box, pb + ZVBMD_PLATE_RECT, 8);
}

// The face relation (50) and its angles (the pose relation 67 wins), the clarity (103).
void faceAttrs(Ctx* c, const zvivs_pub_obj_info_t& o, BMDV2_RZT_RECORD* rec) {
    const zvivs_obj_attr_t* f = relation(o, 50);
    const uint32_t owner = relWord(f, ZVBMD_FACE_RELATIVE);
    if (owner == 2)
        setRule(c, rec, RULE_NONMOTOR);
    else if (owner == 1 || ruleOn(c, RULE_HUMAN))
        setRule(c, rec, RULE_HUMAN);
    else if (ruleOn(c, RULE_NONMOTOR))
        setRule(c, rec, RULE_NONMOTOR);
    BMDV2_RZT_FACE_ATTR* a = &rec->face;
    auto angles = [&](const zvivs_obj_attr_t* from, uint32_t pitch, uint32_t yaw, uint32_t roll) {
        a->angles[0] = static_cast<int8_t>(relWord(from, pitch));
        a->angles[1] = static_cast<int8_t>(relWord(from, yaw));
        a->angles[2] = static_cast<int8_t>(relWord(from, roll));
    };
    if (f != nullptr && f->byte_size >= ZVBMD_FACE_BYTES) {
        a->gender = wkfl::bmd::genderCode(relWord(f, ZVBMD_FACE_GENDER));
        a->age = static_cast<uint8_t>(relWord(f, ZVBMD_FACE_AGE));
        a->skin = static_cast<uint8_t>(relWord(f, ZVBMD_FACE_SKIN) + 1);
        a->glasses = wkfl::bmd::glassesCode(relWord(f, ZVBMD_FACE_GLASSES));
        a->expression = static_cast<uint8_t>(relWord(f, ZVBMD_FACE_EXPRESSION) + 1);
        a->attractive = static_cast<uint8_t>(relWord(f, ZVBMD_FACE_BEAUTY));
        auto two = [&](uint32_t off) { return (relWord(f, off) + 1) & 3u; };
        a->bits = static_cast<uint8_t>(two(ZVBMD_FACE_EYE) | two(ZVBMD_FACE_MOUTH) << 2 |
                                       two(ZVBMD_FACE_MASK) << 4 | two(ZVBMD_FACE_BEARD) << 6);
        angles(f, ZVBMD_FACE_PITCH, ZVBMD_FACE_YAW, ZVBMD_FACE_ROLL);
    }
    // The pose relation measures the angles on their own: its values win.
    const zvivs_obj_attr_t* pose = relation(o, 67);
    if (pose != nullptr && pose->byte_size >= ZVBMD_POSE_ROLL + 4)
        angles(pose, ZVBMD_POSE_PITCH, ZVBMD_POSE_YAW, ZVBMD_POSE_ROLL);
    if (const zvivs_obj_attr_t* q = relation(o, 103))
        a->clarity = zvbmd_f32(q, q->byte_size, ZVBMD_QUALITY_CLARITY);
}

// The non-motor vehicle relation (52): colour, type, riders, orientation, the first rider's person
// attributes and the plate; the head and shoulders from the part relation (92) of sub-kind 2.
void nonMotorAttrs(Ctx* c, const zvivs_pub_obj_info_t& o, BMDV2_RZT_RECORD* rec) {
    setRule(c, rec, RULE_NONMOTOR);
    BMDV2_RZT_NONMOTOR_ATTR* a = &rec->nonMotor;
    const int na = WKFL_attrCount(&o);
    for (int i = 0; i < na; ++i) {
        const zvivs_obj_attr_t* pr = o.attr_data[i];
        if (pr == nullptr || pr->attrType != 92 || relWord(pr, ZVBMD_PART_KIND) != 2) continue;
        if (relBox(pr, ZVBMD_PART_RECT, &a->headBox.x1)) a->headState = 3;
        break;
    }
    const zvivs_obj_attr_t* m = relation(o, 52);
    if (m == nullptr || m->byte_size < ZVBMD_NMV_BYTES) return;
    const auto* riders = static_cast<const uint8_t*>(zvbmd_ptr(m, m->byte_size, ZVBMD_NMV_RIDERS));
    const auto* first =
        static_cast<const uint8_t*>(zvbmd_ptr(riders, zvbmd_size(riders), ZVBMD_RIDERS_FIRST));
    if (first != nullptr) humanAttrs(first, zvbmd_size(first), &a->rider, true);
    a->color = relWord(m, ZVBMD_NMV_COLOR);
    a->type = static_cast<uint16_t>(UTILS_convVehicleType(relWord(m, ZVBMD_NMV_TYPE)));
    a->riders = static_cast<uint8_t>(relWord(m, ZVBMD_NMV_RIDER_NUM));
    static const uint8_t kSide[5] = {0, 1, 3, 2, 2};  // 3: seen from behind
    const uint32_t side = relWord(m, ZVBMD_NMV_ORIENTATION);
    a->orientation = side < 5 ? kSide[side] : 0;
    const auto* plate = static_cast<const uint8_t*>(zvbmd_ptr(m, m->byte_size, ZVBMD_NMV_PLATE));
    if (plate == nullptr || zvbmd_size(plate) < ZVBMD_VPLATE_BYTES) return;
    a->plateId = o.id + 200000;
    std::memcpy(&a->plateBox, plate + ZVBMD_VPLATE_RECT, 8);
    a->plateCode = 0x4001;
    // At most 16 UTF-16 code units of the plug-in's UTF-8 text.
    uint8_t text[65] = {0};
    plateText(plate, text);
    uint16_t units[65] = {0};
    const int n = Unicode_utf8ToUcs2(units, reinterpret_cast<const char*>(text), 64);
    std::memcpy(a->plateText, units, 2u * static_cast<unsigned>(n < 16 ? n : 16));
}

// The common part of a snapshot record: identity, box (the type's own relation's, when it has
// one), state, time, frame and the count of related objects.
void recordHead(const Blk* b, const zvivs_pub_obj_info_t& o, uint32_t t, BMDV2_RZT_RECORD* rec) {
    std::memset(rec, 0, sizeof *rec);
    rec->id = o.id, rec->type = t;
    std::memcpy(&rec->box, o.rect, 8);
    rec->state = static_cast<uint8_t>(o.state), rec->word24 = static_cast<uint8_t>(o.conf);
    rec->todSeconds = b->sec, rec->todMicroseconds = b->usec;
    rec->frmSeq = seqOf(b);
    const uint32_t cnt = relWord(relation(o, 115), ZVBMD_SELECT_COUNT);
    rec->relationNum = static_cast<uint8_t>(cnt > 0 ? cnt - 1 : 0);
    const uint32_t boxKind = t == T_HUMAN     ? 59
                             : t == T_VEHICLE ? 58
                             : t == T_PLATE   ? 68
                             : t == T_FACE    ? 49
                                              : 61;
    const uint32_t boxOff = t == T_PLATE  ? ZVBMD_PTRACK_RECT
                            : t == T_FACE ? ZVBMD_FACEBOX_RECT
                                          : ZVBMD_TRACK_RECT;
    int16_t box[4];
    if (relBox(relation(o, boxKind), boxOff, box)) std::memcpy(&rec->box, box, 8);
}

}  // namespace

// The record of the first object of a known type; false when there is none.
bool Bmd_resolveAttrAlgResult(Ctx* c, const Blk* b, const zvivs_vds_result_t* r,
                              BMDV2_RZT_RECORD* rec) {
    const int32_t n = r->obj_ptr != nullptr ? r->obj_nr : 0;
    for (int32_t k = 0; k < n; ++k) {
        const zvivs_pub_obj_info_t& o = r->obj_ptr[k];
        const uint32_t t = static_cast<uint32_t>(o.type);
        if (t != T_HUMAN && t != T_VEHICLE && t != T_PLATE && t != T_FACE && t != T_NONMOTOR) {
            OD_LOG(OSA_LOG_WARN, "[%d] not support obj type %d\n", chnOf(c), o.type);
            continue;
        }
        recordHead(b, o, t, rec);
        switch (t) {
            case T_HUMAN: {
                setRule(c, rec, RULE_HUMAN);
                const zvivs_obj_attr_t* hm = relation(o, 60);
                if (hm != nullptr)
                    humanAttrs(reinterpret_cast<const uint8_t*>(hm), hm->byte_size,
                               &rec->human.person, false);
                break;
            }
            case T_VEHICLE:
                vehicleAttrs(c, o, rec);
                break;
            case T_PLATE:
                plateAttrs(c, o, rec);
                break;
            case T_FACE:
                faceAttrs(c, o, rec);
                break;
            default:
                nonMotorAttrs(c, o, rec);
                break;
        }
        if (c->printResult) {
            const char* step = t == T_HUMAN     ? "Bmd_resolveHumanInfo"
                               : t == T_VEHICLE ? "Bmd_resolveVehicleInfo"
                               : t == T_PLATE   ? "Bmd_resolvePlateInfo"
                               : t == T_FACE    ? "Bmd_resolveHumanFaceInfo"
                                                : "Bmd_resolveNonmotorInfo";
            OD_LOG(OSA_LOG_INFO, "[%d] %s objId:%u type:%d state:%d rect:%d,%d,%d,%d\n", chnOf(c),
                   step, o.id, o.type, o.state, o.rect[0], o.rect[1], o.rect[2], o.rect[3]);
            OD_LOG(OSA_LOG_INFO, "[%d] %s relNum:%d\n", chnOf(c), step,
                   static_cast<int>(rec->relationNum));
        }
        return true;
    }
    return false;
}

}  // namespace wkfl_bmdv2
