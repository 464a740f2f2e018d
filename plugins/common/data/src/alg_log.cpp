/*
 * Formats the algorithm libraries' log lines and hands each finished line to a replaceable writer,
 * standard output by default. One registry, made on first use, holds the base level, the writer
 * and a linked list of per-module levels; a module without an entry follows the base level.
 * Printing applies no level itself: it builds prefix and message in one buffer, drops colour when
 * the console has none and passes the text on.
 */
#include "plugins/common/data/alg_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "plugins/common/os/zvivs_utils_log.h"

namespace {

struct Entry {
    char* name;
    volatile int32_t level;
    Entry* volatile next;
};

int defaultWrite(void*, int, const char* format, va_list* args) {
    return std::vfprintf(stdout, format, *args);
}

struct Registry {
    volatile int32_t baseLevel = 3;
    // Entries are appended and stay linked until the registry is destroyed, which lets
    // alg_log_get_level walk the list without the lock.
    Entry* volatile head = nullptr;
    Entry* tail = nullptr;
    std::mutex lock;
    alg_log_write_fn write = defaultWrite;
    void* user = nullptr;

    ~Registry() {
        Entry* e = head;
        while (e) {
            Entry* n = e->next;
            std::free(e->name);
            delete e;
            e = n;
        }
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

const char kBase[] = "AlgBaseFunc";

// Letters number 0 to 51, lower case first; letterAt is the inverse.
int letterIndex(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return 26 + (c - 'A');
    return -1;
}

char letterAt(int n) {
    return n < 26 ? static_cast<char>('a' + n) : static_cast<char>('A' + n - 26);
}

}  // namespace

// Shifts the letters from the "..." to the end of the prefix by the module name's characters.
extern "C" void alg_log_scramble_prefix(char* buf, const char* module) {
    if (!buf || !module) return;
    char* dots = std::strstr(buf, "...");
    size_t keyLen = std::strlen(module);
    if (!dots || keyLen == 0) return;
    size_t key = 0;
    for (char* p = dots; *p; ++p) {
        int n = letterIndex(*p);
        if (n >= 0) {
            unsigned k = static_cast<unsigned char>(module[key]);
            *p = letterAt(static_cast<int>((n + k) % 52));
        }
        // The key moves on for digits and punctuation too, so a letter's shift depends on its
        // distance from the dots.
        key = (key + 1) % keyLen;
    }
    // Overwrites the three dots in place, so the prefix keeps its length.
    std::memcpy(dots, "@%&", 3);
}

namespace {

int emit(const char* format, ...) {
    Registry& r = registry();
    va_list args;
    va_start(args, format);
    int rc = r.write(r.user, 0, format, &args);
    va_end(args);
    return rc;
}

}  // namespace

extern "C" {

int32_t alg_log_set_level(const char* module, int32_t level) {
    Registry& r = registry();
    if (!module) return r.baseLevel;
    if (std::strcmp(module, kBase) == 0) {
        int32_t old = r.baseLevel;
        r.baseLevel = level;
        return old;
    }
    int32_t base = r.baseLevel;
    std::lock_guard<std::mutex> guard(r.lock);
    for (Entry* e = r.head; e; e = e->next) {
        if (std::strcmp(e->name, module) == 0) {
            int32_t old = e->level;
            e->level = level;
            return old;
        }
    }
    // A new module's previous level is answered as the base level it followed until now. The fence
    // orders the entry's fields before the link that makes it reachable for readers without the
    // lock.
    Entry* e = new Entry{strdup(module), level, nullptr};
    __atomic_thread_fence(__ATOMIC_RELEASE);
    if (r.tail)
        r.tail->next = e;
    else
        r.head = e;
    r.tail = e;
    return base;
}

int32_t alg_log_get_level(const char* module) {
    Registry& r = registry();
    if (!module || std::strcmp(module, kBase) == 0) return r.baseLevel;
    for (Entry* e = r.head; e; e = e->next) {
        if (std::strcmp(e->name, module) == 0) return e->level;
    }
    return r.baseLevel;
}

int32_t alg_log_get_base_level(void) {
    return registry().baseLevel;
}

int32_t alg_log_print(const char* module, const char* level_name, const char* file, int line,
                      const char* function, const char* format, ...) {
    char buf[4096];
    if (!module) module = "";
    if (!level_name) level_name = "";
    if (!file) file = "";
    if (!function) function = "";
    bool rewrite = false;
    if (level_name[0] == '_') {
        rewrite = true;
        ++level_name;
    }
    const char* prefix;
    if (std::strcmp(level_name, "Fatal") == 0 || std::strcmp(level_name, "Error") == 0)
        prefix = "[\033[1;31m%s %7s\033[0m][...%s:%d in %s] ";
    else if (std::strcmp(level_name, "Warning") == 0)
        prefix = "[\033[1;33m%s %7s\033[0m][...%s:%d in %s] ";
    else
        prefix = "[\033[1;32m%s %7s\033[0m][...%s:%d in %s] ";
    size_t flen = std::strlen(file);
    const char* cut = flen > 50 ? file + (flen - 50) : file;
    int n = std::snprintf(buf, sizeof buf, prefix, module, level_name, cut, line, function);
    if (n < 0) return 0;
    // snprintf returns the length it wanted. A longer prefix is clamped to 4095, which leaves the
    // message one byte, the terminator.
    size_t used = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    if (rewrite) alg_log_scramble_prefix(buf, module);
    va_list args;
    va_start(args, format);
    int m = std::vsnprintf(buf + used, sizeof buf - used, format ? format : "", args);
    va_end(args);
    // Colour, the prefix's and any the message brings, only on a terminal.
    if (m > 0 && !ZVIVS_SDK_ConsoleColour()) ZVIVS_SDK_StripColour(buf);
    // The line goes as the argument of "%s", so percent signs in it are not read as conversions.
    // An empty message prints nothing, not even its prefix.
    if (m > 0) emit("%s", buf);
    return 0;
}

// Answers the writer now in force, not the one replaced.
alg_log_write_fn alg_log_set_output(const alg_log_writer_t* hook) {
    Registry& r = registry();
    if (!hook) {
        r.write = defaultWrite;
        r.user = nullptr;
    } else {
        r.write = hook->write ? hook->write : defaultWrite;
        r.user = hook->user;
    }
    return r.write;
}

}  // extern "C"
