#include "app/dsp/dsp_log.h"
#include "app/dsp/utils_conv.h"

namespace {

struct Pair {
    uint32_t from, to;
};

const Pair kObjTypes[] = {
    {0, 0},     {16, 18},   {17, 19},   {18, 26},   {19, 28},   {20, 29},   {41, 130},  {42, 44},
    {43, 45},   {46, 131},  {47, 49},   {50, 132},  {60, 133},  {61, 134},  {62, 48},   {70, 120},
    {80, 135},  {128, 128}, {129, 129}, {257, 20},  {258, 21},  {259, 22},  {260, 23},  {261, 24},
    {262, 25},  {263, 0},   {264, 0},   {265, 0},   {266, 0},   {513, 60},  {514, 61},  {769, 50},
    {770, 51},  {1025, 30}, {1026, 31}, {1537, 76}, {1538, 77}, {1539, 78}, {1540, 83}, {1541, 84},
    {1793, 80}, {1794, 81}, {1795, 82},
};

const Pair kVehicles[] = {
    {0, 0},   {28, 12}, {35, 36}, {36, 41}, {37, 53}, {38, 200}, {39, 40}, {40, 39}, {41, 38},
    {42, 37}, {53, 20}, {58, 0},  {59, 0},  {60, 0},  {61, 0},   {62, 0},  {63, 0},  {64, 0},
    {65, 0},  {66, 0},  {208, 0}, {209, 0}, {210, 0}, {211, 0},  {214, 0}, {0, 35},  {0, 42},
    {0, 58},  {0, 59},  {0, 60},  {0, 214}, {0, 215}, {0, 216},
};

}  // namespace

extern "C" {

uint32_t UTILS_convObjType(uint32_t t) {
    if (t <= 15) return t;
    for (const Pair& p : kObjTypes)
        if (p.from == t) return p.to;
    if (t >= 2049 && t <= 2077) return 89 + (t - 2048);
    return t;
}

uint32_t UTILS_convAlgObjType(uint32_t t) {
    switch (t) {
        case 1:
        case 2:
        case 5:
        case 17:
            return t;
        case 27:
        case 80:
            return 56;
        case 28:
        case 178:
            return 0;
        default:
            DSP_LOG(OSA_LOG_INFO, "unknown algObjType:%u ?\n", t);
            return 0;
    }
}

uint32_t UTILS_convAlgSubType(uint32_t t) {
    switch (t) {
        case 1:
            return 153;
        case 2:
            return 154;
        case 6:
            return 155;
        case 7:
            return 156;
        default:
            DSP_LOG(OSA_LOG_INFO, "unknown algSubType:%u ?\n", t);
            return 0;
    }
}

uint32_t UTILS_convVehicleType(uint32_t t) {
    for (const Pair& p : kVehicles)
        if (p.from == t) return p.to;
    return t;
}

uint32_t UTILS_convVehicleTypeBack(uint32_t t) {
    for (const Pair& p : kVehicles)
        if (p.to == t) return p.from;
    return t;
}

int UTILS_plateColorToRgb(uint32_t color, uint8_t rgb[3]) {
    if (rgb == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "plate color to RGB, rgbColor is NULL.\n");
        return -1;
    }
    DSP_LOG(OSA_LOG_DBG, "plate color(%u).\n", color);
    static const uint8_t kRgb[][3] = {{255, 255, 0}, {255, 255, 255}, {0, 255, 0},
                                      {0, 0, 0},     {144, 238, 144}, {255, 0, 0},
                                      {255, 69, 0},  {127, 255, 0}};
    const uint8_t* c = (color >= 2 && color <= 9) ? kRgb[color - 2] : nullptr;
    rgb[0] = c ? c[0] : 0;
    rgb[1] = c ? c[1] : 0;
    rgb[2] = c ? c[2] : 255;
    return 0;
}

int UTILS_setNonMotorHat(uint32_t hat, UTILS_NONMOTOR_HAT* info) {
    if (info == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "get nonMotor hat info, pNonMotorInfo is NULL.\n");
        return -1;
    }
    uint16_t field = 0;
    uint8_t type = 0;
    switch (hat) {
        case 0:
            field = 5, type = 0;
            break;
        case 1:
            field = 6, type = 1;
            break;
        case 2:
            field = 6, type = 3;
            break;
        case 3:
            field = 10, type = 2;
            break;
        case 4:
        case 5:
        case 6:
            field = 6, type = static_cast<uint8_t>(hat);
            break;
        default:
            break;
    }
    info->attr = static_cast<uint16_t>((info->attr & ~(0xfu << 6)) | (field << 6));
    info->hatType = type;
    return 0;
}

uint32_t UTILS_convPosType(uint32_t pos) {
    static const uint32_t kPos[] = {0, 0, 4, 2, 3, 6, 5};
    return (pos >= 1 && pos <= 7) ? kPos[pos - 1] : 6;
}

int UTILS_copyPolygon(UTILS_POLYGON16* out, const UTILS_POLYGON32_REF* src) {
    if (out == nullptr || src == nullptr) return -1;
    uint32_t n = src->pointNum >= 31 ? 30 : src->pointNum;
    if (src->points == nullptr) n = 0;
    out->pointNum = n;
    for (uint32_t i = 0; i < n; ++i) {
        out->points[i].x = static_cast<int16_t>(src->points[i].x);
        out->points[i].y = static_cast<int16_t>(src->points[i].y);
    }
    return 0;
}

}  // extern "C"
