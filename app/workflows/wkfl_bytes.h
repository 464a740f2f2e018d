// Little-endian fields of the records and bodies the workflows read and write, at a byte offset,
// without alignment assumptions.
#pragma once

#include <stdint.h>
#include <string.h>

static inline uint32_t WKFL_rd32(const void* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
static inline uint16_t WKFL_rd16(const void* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
static inline int16_t WKFL_rd16s(const void* p) {
    int16_t v;
    memcpy(&v, p, 2);
    return v;
}
static inline float WKFL_rdf(const void* p) {
    float v;
    memcpy(&v, p, 4);
    return v;
}
static inline void WKFL_wr32(void* p, uint32_t v) {
    memcpy(p, &v, 4);
}
static inline void WKFL_wr16(void* p, uint16_t v) {
    memcpy(p, &v, 2);
}
static inline void WKFL_wrPtr(void* p, const void* v) {
    memcpy(p, &v, sizeof v);
}
