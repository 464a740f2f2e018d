// The body and vehicle detection workflow's object records: one per face, vehicle, non-motor
// vehicle, plate and human attribute of the plug-in, with the cut-out boxes.
#include "app/workflows/workflow_bmd_ctx.h"

namespace wkfl_bmd {

uint32_t plateRgb(uint32_t code, uint32_t plateType) {
    if (plateType == 42 || plateType == 43) return 0x90EE90;
    switch (code) {
        case 2:
            return 0x00FFFF;
        case 3:
            return 0xFFFFFF;
        case 4:
            return 0x00FF00;
        case 5:
            return 0x000000;
        case 6:
            return 0x90EE90;
        default:
            return 0xFF0000;
    }
}

int16_t mapPlateType(uint32_t t) {
    static const uint32_t kMap[][2] = {{17, 19},  {42, 44},  {43, 45},  {257, 20},  {258, 21},
                                       {259, 22}, {260, 23}, {261, 24}, {262, 25},  {513, 60},
                                       {514, 61}, {769, 50}, {770, 51}, {1025, 30}, {1026, 31}};
    for (const auto& m : kMap)
        if (m[0] == t) return static_cast<int16_t>(m[1]);
    return static_cast<int16_t>(t);
}

// The plate fields of a plate sub-record or attribute; false when an invalid plate is dropped.
void copyPlate(BMD_RZT_RECORD* r, const uint8_t* p, uint32_t psz, uint32_t textOff,
               uint32_t text2Off, uint32_t countryOff, uint32_t rectOff, uint32_t typeOff,
               uint32_t colorOff, uint32_t subOff, bool mapType) {
    for (int k = 0; k < 4; ++k) (&r->plateRect.left)[k] = zvbmd_i16(p, psz, rectOff + 2 * k);
    if (countryOff + 3 <= psz) std::memcpy(r->country, p + countryOff, 3);
    bool twoRow = text2Off != 0 && text2Off + 64 <= psz && zvbmd_u32(p, psz, text2Off) != 0;
    if (twoRow) {
        std::memcpy(r->plateText, p + text2Off, 64);
        r->plateText[63] = '\0';
        r->twoRow = 1;
    } else if (textOff + 16 <= psz) {
        std::memcpy(r->plateText, p + textOff, 16);
        r->plateText[15] = '\0';
    }
    uint32_t type = zvbmd_u32(p, psz, typeOff);
    r->plateColor = plateRgb(zvbmd_u32(p, psz, colorOff), type);
    r->plateType = mapType ? mapPlateType(type) : static_cast<int16_t>(type);
    r->plateSubType = static_cast<int16_t>(zvbmd_u32(p, psz, subOff));
}

bool plateInvalid(const BMD_RZT_RECORD* r) {
    return r->plateRect.right > r->plateRect.left && r->plateRect.bottom > r->plateRect.top &&
           r->plateText[0] == '\0';
}
bool plateMissing(const BMD_RZT_RECORD* r) {
    return r->plateRect.right == r->plateRect.left || r->plateRect.bottom == r->plateRect.top;
}

int clamp1023(double v) {
    return v < 0 ? 0 : (v > 1023 ? 1023 : static_cast<int>(v));
}

void cutFace(Bmd* b, BMD_RZT_RECORD* r, const int16_t fr[4]) {
    int x0 = fr[0], y0 = fr[1], x1 = fr[2], y1 = fr[3], w = x1 - x0, h = y1 - y0;
    double l = x0, t = y0, rr = x1, bb = y1;
    switch (b->cutMode) {
        case 0:
            break;
        case 1:
            l = x0 - 5 * w / 6, t = y0 - h / 2, rr = l + 8 * w / 3, bb = t + 4 * h;
            break;
        case 2:
            l = x0 - 9 * w / 10, t = y0 - h / 2, rr = l + 14 * w / 5, bb = t + 8 * h;
            break;
        case 4:
            l = x0 - (b->rw - 1) * w / 2, rr = x1 + (b->rw - 1) * w / 2;
            t = y0 - h * (b->rh - 1), bb = y1 + h * b->rb;
            l = static_cast<int>(l), rr = static_cast<int>(rr), t = static_cast<int>(t),
            bb = static_cast<int>(bb);
            break;
        default: {
            double H = b->height > 0 ? b->height : 1080, W = b->width > 0 ? b->width : 1920;
            double factor = 110.0 * H / (130.0 * W);
            double bh = 3.0 * h, minH = 133120.0 / H;
            if (bh < minH) bh = minH;
            double bw = bh * factor;
            if (bw < w) bw = w, bh = w / factor;
            l = x0 - static_cast<int>((bw - w) / 2), rr = l + static_cast<int>(bw);
            t = y0 - static_cast<int>((bh - h) / 2), bb = t + static_cast<int>(bh);
            break;
        }
    }
    r->rect =
        BMD_RZT_RECT{static_cast<int16_t>(clamp1023(l)), static_cast<int16_t>(clamp1023(t)),
                     static_cast<int16_t>(clamp1023(rr)), static_cast<int16_t>(clamp1023(bb))};
    std::memcpy(r->faceRect, &r->rect, 8);
    r->cutMode = static_cast<int16_t>(b->cutMode);
}

void bodyBox(Bmd* b, BMD_RZT_RECORD* r) {
    double W = b->width > 0 ? b->width : 1920, H = b->height > 0 ? b->height : 1080;
    double k = 3 * W / H;
    double l = r->rect.left, t = r->rect.top, rr = r->rect.right, bt = r->rect.bottom;
    double target = (rr - l) * k;
    if (bt - t < target) {
        double cy = (t + bt) / 2;
        t = cy - target / 2, bt = cy + target / 2;
    } else if (k > 0) {
        double cx = (l + rr) / 2, tw = (bt - t) / k;
        l = cx - tw / 2, rr = cx + tw / 2;
    }
    r->bodyRect =
        BMD_RZT_RECT{static_cast<int16_t>(clamp1023(l)), static_cast<int16_t>(clamp1023(t)),
                     static_cast<int16_t>(clamp1023(rr)), static_cast<int16_t>(clamp1023(bt))};
    r->rect = r->bodyRect;
}

bool bit(uint32_t flags, int n) {
    return (flags >> n) & 1u;
}

// The attribute steps of buildRecord: each fills its object's fields of the record (cleared, with
// the box, id and seconds set) from the plug-in's attribute record a of asz bytes with its valid
// bits `flags`; false when the object is skipped.
bool faceRecord(Bmd* b, const uint8_t* a, uint32_t asz, uint32_t flags, BMD_RZT_RECORD* r) {
    r->type = BMD_RZT_FACE;
    r->relativeFlag = zvbmd_u32(a, asz, ZVBMD_FACE_RELATIVE);
    const Rule* rule = ruleOf(b, r->relativeFlag == 2 ? BMD_RZT_NONMOTOR : BMD_RZT_HUMAN);
    if (rule == nullptr) {
        BMD_LOG(OSA_LOG_ERR, "bmd_vds_findRuleId failed!\n");
        return false;
    }
    int16_t fr[4];
    for (int k = 0; k < 4; ++k) fr[k] = zvbmd_i16(a, asz, ZVBMD_FACE_RECT + 2 * k);
    cutFace(b, r, fr);
    uint8_t* raw = reinterpret_cast<uint8_t*>(r);
    if (bit(flags, ZVBMD_FACE_F_AGE))
        raw[BMD_RZT_AGE] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_AGE));
    if (bit(flags, ZVBMD_FACE_F_GENDER))
        r->attrBits = static_cast<uint16_t>(
            r->attrBits | (wkfl::bmd::genderCode(zvbmd_u32(a, asz, ZVBMD_FACE_GENDER)) << 10));
    if (bit(flags, ZVBMD_FACE_F_SKIN))
        r->face[0] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_SKIN) + 1);
    if (bit(flags, ZVBMD_FACE_F_GLASSES))
        raw[BMD_RZT_GLASSES] = wkfl::bmd::glassesCode(zvbmd_u32(a, asz, ZVBMD_FACE_GLASSES));
    if (bit(flags, ZVBMD_FACE_F_EXPRESSION))
        raw[BMD_RZT_EXPRESSION] =
            static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_EXPRESSION) + 1);
    if (bit(flags, ZVBMD_FACE_F_EYE))
        r->face[1] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_EYE) + 1);
    if (bit(flags, ZVBMD_FACE_F_MOUTH))
        r->face[2] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_MOUTH) + 1);
    if (bit(flags, ZVBMD_FACE_F_BEAUTY))
        r->face[3] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_BEAUTY));
    if (bit(flags, ZVBMD_FACE_F_MASK))
        r->face[4] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_MASK) + 1);
    if (bit(flags, ZVBMD_FACE_F_BEARD))
        r->face[5] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_FACE_BEARD) + 1);
    r->ruleId = static_cast<int16_t>(rule->id);
    return true;
}

// The windows, phones, seat belt and smoking of a vehicle from its window record.
void vehicleWindows(const uint8_t* win, uint32_t flags, BMD_RZT_RECORD* r) {
    const uint32_t wsz = zvbmd_size(win);
    if (win == nullptr) return;
    uint8_t n = 0;
    if (bit(flags, ZVBMD_VEH_F_WINDOW1) && wsz >= ZVBMD_WIN_RECT + 8)
        std::memcpy(r->windows + 8 * n++, win + ZVBMD_WIN_RECT, 8);
    if (bit(flags, ZVBMD_VEH_F_WINDOW) && zvbmd_u32(win, wsz, ZVBMD_WIN_COUNT2) > 0 &&
        wsz >= ZVBMD_WIN_RECT2 + 8 && n < 2)
        std::memcpy(r->windows + 8 * n++, win + ZVBMD_WIN_RECT2, 8);
    r->windowNum = n;
    if (bit(flags, ZVBMD_VEH_F_DRIVER_PHONE))
        r->phone |= zvbmd_u32(win, wsz, ZVBMD_WIN_DRIVER_PHONE) ? 1 : 0, r->phoneMask |= 1;
    if (bit(flags, ZVBMD_VEH_F_PASSENGER_PHONE))
        r->phone |= zvbmd_u32(win, wsz, ZVBMD_WIN_PASSENGER_PHONE) ? 2 : 0, r->phoneMask |= 2;
    if (bit(flags, ZVBMD_VEH_F_BELT))
        r->belt = static_cast<uint8_t>(zvbmd_u32(win, wsz, ZVBMD_WIN_BELT)), r->beltMask = 1;
    if (bit(flags, ZVBMD_VEH_F_SMOKING))
        r->smoking = static_cast<uint8_t>(zvbmd_u32(win, wsz, ZVBMD_WIN_SMOKING)),
        r->smokingMask = 1;
}

// The decorations of a vehicle (at most 8 kept); a sun visor only marks which half of the window
// it lies on.
void vehicleDecorations(const uint8_t* a, uint32_t asz, uint32_t flags, BMD_RZT_RECORD* r) {
    const auto* deco = static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_VEH_DECO));
    uint32_t decoN = zvbmd_u32(a, asz, ZVBMD_VEH_DECO_NUM), stored = 0;
    const auto* winRect = static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_VEH_WINRECT));
    uint8_t* raw = reinterpret_cast<uint8_t*>(r);
    for (uint32_t i = 0; deco != nullptr && i < decoN && i < 64; ++i) {
        const uint8_t* d = deco + ZVBMD_DECO_BYTES * i;
        uint32_t type = zvbmd_u32(d, ZVBMD_DECO_BYTES, ZVBMD_DECO_TYPE);
        int16_t dr[4];
        std::memcpy(dr, d + ZVBMD_DECO_RECT, 8);
        if (type == 6) {
            if (winRect == nullptr || !bit(flags, ZVBMD_VEH_F_SUN_WINDOW)) {
                BMD_LOG(OSA_LOG_DBG, "drop widget sun when dont have window rect\n");
                continue;
            }
            int32_t wl =
                static_cast<int32_t>(zvbmd_u32(winRect, zvbmd_size(winRect), ZVBMD_WINRECT_LEFT));
            int32_t wr =
                static_cast<int32_t>(zvbmd_u32(winRect, zvbmd_size(winRect), ZVBMD_WINRECT_RIGHT));
            raw[156] |= (dr[0] + dr[2]) / 2 < (wl + wr) / 2 ? 2 : 1;
            raw[157] = 3;
            continue;
        }
        if (stored >= 8) {
            BMD_LOG(OSA_LOG_DBG, "car's decoration is over the maximal value!\n");
            continue;
        }
        r->decoType[stored] = static_cast<uint8_t>(type);
        std::memcpy(&r->decoRect[stored], dr, 8);
        r->decoScore[stored] =
            static_cast<uint8_t>(zvbmd_u32(d, ZVBMD_DECO_BYTES, ZVBMD_DECO_SCORE));
        stored++;
    }
    std::memcpy(raw + BMD_RZT_DECO_NUM, &stored, sizeof stored);
}

bool vehicleRecord(Bmd* b, const zvivs_pub_obj_info_t* o, const uint8_t* a, uint32_t asz,
                   uint32_t flags, BMD_RZT_RECORD* r) {
    r->type = BMD_RZT_VEHICLE;
    r->relativeFlag = zvbmd_u32(a, asz, ZVBMD_VEH_RELATIVE);
    r->plateId = o->id;
    const Rule* rule = ruleOf(b, BMD_RZT_VEHICLE);
    if (rule == nullptr) return false;
    uint32_t plates = zvbmd_u32(a, asz, ZVBMD_VEH_PLATE_NUM);
    if (rule->vehWithPlate && r->relativeFlag == 0 && plates == 0) {
        BMD_LOG(OSA_LOG_INFO, "vehc(id=%d)drop which has no plateNum\n", static_cast<int>(o->id));
        return false;
    }
    r->ruleId = static_cast<int16_t>(rule->id);
    const auto* color = static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_VEH_COLOR));
    r->color = zvbmd_u32(color, zvbmd_size(color), ZVBMD_COLOR_VALUE);
    const auto* brand = static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_VEH_BRAND));
    int16_t info[4] = {
        static_cast<int16_t>(zvbmd_u32(brand, zvbmd_size(brand), ZVBMD_BRAND_LOGO)),
        static_cast<int16_t>(zvbmd_u32(brand, zvbmd_size(brand), ZVBMD_BRAND_SERIES)),
        static_cast<int16_t>(zvbmd_u32(brand, zvbmd_size(brand), ZVBMD_BRAND_YEAR)),
        static_cast<int16_t>(zvbmd_u32(brand, zvbmd_size(brand), ZVBMD_BRAND_TYPE))};
    std::memcpy(r->typeInfo, info, sizeof info);
    const auto* plate = static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_VEH_PLATE));
    if (plate != nullptr) {
        copyPlate(r, plate, zvbmd_size(plate), ZVBMD_VPLATE_TEXT, ZVBMD_VPLATE_TEXT2,
                  ZVBMD_VPLATE_COUNTRY, ZVBMD_VPLATE_RECT, ZVBMD_VPLATE_TYPE, ZVBMD_VPLATE_COLOR,
                  ZVBMD_VPLATE_SUBTYPE, true);
        if (rule->invalidPlate && plateInvalid(r)) {
            BMD_LOG(OSA_LOG_INFO, "save vehicle, vehicle id:%d, drop invalid plate\n",
                    static_cast<int>(o->id));
            return false;
        }
    }
    vehicleWindows(static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_VEH_WINDOW)), flags, r);
    vehicleDecorations(a, asz, flags, r);
    return true;
}

bool nonMotorRecord(Bmd* b, const uint8_t* a, uint32_t asz, BMD_RZT_RECORD* r) {
    r->type = BMD_RZT_NONMOTOR;
    const auto* riders = static_cast<const uint8_t*>(zvbmd_ptr(a, asz, ZVBMD_NMV_RIDERS));
    const auto* rider =
        static_cast<const uint8_t*>(zvbmd_ptr(riders, zvbmd_size(riders), ZVBMD_RIDERS_FIRST));
    uint32_t rsz = zvbmd_size(rider);
    r->relativeFlag = zvbmd_u32(rider, rsz, ZVBMD_HUMAN_RELATIVE);
    const Rule* rule = ruleOf(b, BMD_RZT_NONMOTOR);
    if (rule == nullptr) return false;
    r->ruleId = static_cast<int16_t>(rule->id);
    uint32_t count = zvbmd_u32(a, asz, ZVBMD_NMV_RIDER_NUM);
    uint32_t info[2] = {zvbmd_u32(a, asz, ZVBMD_NMV_TYPE), count >= 1 ? 1u : 0u};
    std::memcpy(r->typeInfo, info, sizeof info);
    r->color = zvbmd_u32(a, asz, ZVBMD_NMV_COLOR);
    if (count >= 1 && rider != nullptr) {
        uint32_t rf = zvbmd_u32(rider, rsz, ZVBMD_FLAGS);
        uint8_t* raw = reinterpret_cast<uint8_t*>(r);
        if (bit(rf, ZVBMD_HUMAN_F_UPPER))
            raw[BMD_RZT_UPPER] = static_cast<uint8_t>(zvbmd_u32(rider, rsz, ZVBMD_HUMAN_UPPER) + 1);
        if (bit(rf, ZVBMD_HUMAN_F_UPPER_COLOR))
            r->upperColor = zvbmd_u32(rider, rsz, ZVBMD_HUMAN_UPPER_COLOR);
        if (bit(rf, ZVBMD_HUMAN_F_HAT)) {
            uint32_t h = zvbmd_u32(rider, rsz, ZVBMD_HUMAN_HAT);
            r->attrBits = static_cast<uint16_t>(r->attrBits | (wkfl::bmd::hatBits(h) << 6));
            r->hatType = wkfl::bmd::hatType(h);
        }
    }
    return true;
}

bool plateRecord(Bmd* b, const zvivs_pub_obj_info_t* o, const uint8_t* a, uint32_t asz,
                 BMD_RZT_RECORD* r) {
    const Rule* rule = ruleOf(b, BMD_RZT_VEHICLE);
    if (rule == nullptr) return false;
    r->type = 16;
    r->relativeFlag = zvbmd_u32(a, asz, ZVBMD_PLATE_RELATIVE);
    copyPlate(r, a, asz, ZVBMD_PLATE_TEXT, 0, ZVBMD_PLATE_COUNTRY, ZVBMD_PLATE_RECT,
              ZVBMD_PLATE_TYPE, ZVBMD_PLATE_COLOR, ZVBMD_PLATE_SUBTYPE, false);
    if (rule->vehWithPlate && plateMissing(r)) {
        BMD_LOG(OSA_LOG_INFO, "save plate, vehicle id:%d, no plate\n", static_cast<int>(o->id));
        return false;
    }
    if (rule->invalidPlate && plateInvalid(r)) {
        BMD_LOG(OSA_LOG_INFO, "save plate, vehicle id:%d, drop invalid plate\n",
                static_cast<int>(o->id));
        return false;
    }
    int16_t car[4];
    for (int k = 0; k < 4; ++k) car[k] = zvbmd_i16(a, asz, ZVBMD_PLATE_CAR_RECT + 2 * k);
    if (rule->filterType == 0) {
        int cw = car[2] - car[0], ch = car[3] - car[1];
        if (cw < static_cast<int>(rule->minW) || ch < static_cast<int>(rule->minH) ||
            (ch > static_cast<int>(rule->maxH) && ch > static_cast<int>(rule->maxW))) {
            BMD_LOG(OSA_LOG_INFO,
                    "drop plate when car rect is not match sizeFilter[%d,%d][%d,%d]\n",
                    static_cast<int>(rule->minW), static_cast<int>(rule->minH),
                    static_cast<int>(rule->maxW), static_cast<int>(rule->maxH));
            return false;
        }
    }
    r->rect = BMD_RZT_RECT{car[0], car[1], car[2], car[3]};
    r->ruleId = static_cast<int16_t>(rule->id);
    r->plateId = o->id;
    return true;
}

bool humanRecord(Bmd* b, const zvivs_pub_obj_info_t* o, const uint8_t* a, uint32_t asz,
                 uint32_t flags, BMD_RZT_RECORD* r) {
    r->type = BMD_RZT_HUMAN;
    r->relativeFlag = zvbmd_u32(a, asz, ZVBMD_HUMAN_RELATIVE);
    const Rule* rule = ruleOf(b, BMD_RZT_HUMAN);
    if (rule == nullptr) return false;
    if (b->humanFilter && r->relativeFlag == 0) {
        BMD_LOG(OSA_LOG_INFO, "bmd_vds_saveHumansInfo human id = %u, no face filter\n", o->id);
        return false;
    }
    r->ruleId = static_cast<int16_t>(rule->id);
    uint8_t* raw = reinterpret_cast<uint8_t*>(r);
    uint32_t one = 1;
    std::memcpy(r->typeInfo + 4, &one, 4);
    if (bit(flags, ZVBMD_HUMAN_F_AGE))
        raw[BMD_RZT_AGE] = wkfl::bmd::ageOfClass(zvbmd_u32(a, asz, ZVBMD_HUMAN_AGE));
    uint16_t bits = 0;
    if (bit(flags, ZVBMD_HUMAN_F_GENDER))
        bits |= static_cast<uint16_t>(wkfl::bmd::genderCode(zvbmd_u32(a, asz, ZVBMD_HUMAN_GENDER))
                                      << 10);
    if (bit(flags, ZVBMD_HUMAN_F_BAG))
        bits |= static_cast<uint16_t>(((zvbmd_u32(a, asz, ZVBMD_HUMAN_BAG) + 1) & 3u) << 0);
    if (bit(flags, ZVBMD_HUMAN_F_UMBRELLA))
        bits |= static_cast<uint16_t>(((zvbmd_u32(a, asz, ZVBMD_HUMAN_UMBRELLA) + 1) & 3u) << 2);
    if (bit(flags, ZVBMD_HUMAN_F_CARRIER))
        bits |= static_cast<uint16_t>(((zvbmd_u32(a, asz, ZVBMD_HUMAN_CARRIER) + 1) & 3u) << 4);
    if (bit(flags, ZVBMD_HUMAN_F_HAT)) {
        uint32_t h = zvbmd_u32(a, asz, ZVBMD_HUMAN_HAT);
        bits |= static_cast<uint16_t>(wkfl::bmd::hatBits(h) << 6);
        r->hatType = wkfl::bmd::hatType(h);
    }
    r->attrBits = bits;
    if (bit(flags, ZVBMD_HUMAN_F_UPPER))
        raw[BMD_RZT_UPPER] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_HUMAN_UPPER) + 1);
    if (bit(flags, ZVBMD_HUMAN_F_LOWER))
        raw[BMD_RZT_LOWER] = static_cast<uint8_t>(zvbmd_u32(a, asz, ZVBMD_HUMAN_LOWER) + 1);
    if (bit(flags, ZVBMD_HUMAN_F_UPPER_COLOR))
        r->upperColor = zvbmd_u32(a, asz, ZVBMD_HUMAN_UPPER_COLOR);
    if (bit(flags, ZVBMD_HUMAN_F_LOWER_COLOR))
        r->lowerColor = zvbmd_u32(a, asz, ZVBMD_HUMAN_LOWER_COLOR);
    bodyBox(b, r);
    return true;
}

// Builds the record of one attribute; false when it is skipped.
bool buildRecord(Fill& f, const zvivs_pub_obj_info_t* o, uint32_t kind, const uint8_t* a,
                 uint32_t asz, BMD_RZT_RECORD* r) {
    Bmd* b = f.b;
    std::memset(r, 0, sizeof *r);
    r->rect = BMD_RZT_RECT{o->rect[0], o->rect[1], o->rect[2], o->rect[3]};
    r->id = o->id;
    r->seconds = static_cast<uint32_t>(f.seconds);
    const uint32_t flags = zvbmd_u32(a, asz, ZVBMD_FLAGS);
    switch (kind) {
        case ZVIVS_OBJ_ATTR_FACE:
            return faceRecord(b, a, asz, flags, r);
        case ZVIVS_OBJ_ATTR_VEHICLE:
            return vehicleRecord(b, o, a, asz, flags, r);
        case ZVIVS_OBJ_ATTR_NONMOTOR:
            return nonMotorRecord(b, a, asz, r);
        case ZVIVS_OBJ_ATTR_PLATE:
            return plateRecord(b, o, a, asz, r);
        case ZVIVS_OBJ_ATTR_HUMAN:
            return humanRecord(b, o, a, asz, flags, r);
        default:
            return false;
    }
}

}  // namespace wkfl_bmd
