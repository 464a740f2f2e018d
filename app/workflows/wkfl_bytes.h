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
static inline void WKFL_wr64(void* p, uint64_t v) {
    memcpy(p, &v, 8);
}
static inline void WKFL_wrf(void* p, float v) {
    memcpy(p, &v, 4);
}
/* A pointer stored in a record. */
static inline const uint8_t* WKFL_rdPtr(const void* p) {
    const uint8_t* v;
    memcpy(&v, p, sizeof v);
    return v;
}

#ifdef __cplusplus
// Short names for the C++ workflows: `using namespace wkfl::bytes;` where a file reads many fields.
namespace wkfl {
namespace bytes {
inline uint32_t rd32(const void* p) {
    return WKFL_rd32(p);
}
inline uint16_t rd16(const void* p) {
    return WKFL_rd16(p);
}
inline int16_t rd16s(const void* p) {
    return WKFL_rd16s(p);
}
inline float rdf(const void* p) {
    return WKFL_rdf(p);
}
inline void wr32(void* p, uint32_t v) {
    WKFL_wr32(p, v);
}
inline void wr16(void* p, uint16_t v) {
    WKFL_wr16(p, v);
}
inline void wrPtr(void* p, const void* v) {
    WKFL_wrPtr(p, v);
}
inline void wr64(void* p, uint64_t v) {
    WKFL_wr64(p, v);
}
inline void wrf(void* p, float v) {
    WKFL_wrf(p, v);
}
inline const uint8_t* rdPtr(const void* p) {
    return WKFL_rdPtr(p);
}
}  // namespace bytes
}  // namespace wkfl
#endif
