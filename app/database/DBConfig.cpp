/*
 * Fills the fixed text arrays and column records of a configuration and picks names out of paths
 * and mode numbers.
 */
#include "app/database/DBConfig.h"

#include <cstring>

namespace Zorvan::Database {

static_assert(sizeof(DBCfg) == 128 * 2 + 64 * 5 + 8 + 2 * 4 + 4 * 2 + 2 + 2 + 2 + 4 + 14,
              "DBCfg is packed");

void copyText(char* dst, const char* src, unsigned capacity) {
    if (dst == nullptr || capacity == 0) return;
    if (src == nullptr) {
        dst[0] = '\0';
        return;
    }
    // Stops one short of the capacity so the terminator fits: a 70-character name in a 64-byte
    // array keeps its first 63 characters.
    size_t n = strnlen(src, capacity - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

ColCfg columnCfg(const char* name, uint16_t type, uint16_t attr, uint32_t length) {
    // Zero-filled first, so the default value and the reserved bytes read as not set.
    ColCfg c{};
    copyText(c.name, name, sizeof(c.name));
    c.type = type;
    c.attr = attr;
    c.length = length;
    return c;
}

const char* fileNameOf(const char* path) {
    if (path == nullptr) return "";
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

const char* journalModeName(unsigned mode) {
    static const char* const names[] = {"delete", "truncate", "persist", "memory", "wal", "off"};
    return mode < 6 ? names[mode] : "truncate";
}

}  // namespace Zorvan::Database
