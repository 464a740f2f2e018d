#include "plugins/common/data/alg_basefunc_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/common/data/zvop_types.h"
#include "plugins/common/os/zvivs_osa_system.h"

// The NPU layer's getter lives in the SoC layer, which is not linked into every program.
extern "C" int32_t npu_get_version(const char** text) __attribute__((weak));

namespace {

struct Version {
    std::string name;
    long n[4];
};

// The decimal digits from `at` on; no sign or blank is skipped, and reading stops at the first
// non-digit (no digit reads 0).
long digitsAt(const std::string& line, size_t at) {
    long v = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at)
        if (v < 100000000000L) v = v * 10 + (line[at] - '0');
    return v;
}

bool parse(const std::string& line, Version* v) {
    size_t open = line.find('[');
    if (open == std::string::npos) return false;
    size_t close = line.find(']', open + 1);
    if (close == std::string::npos) return false;
    size_t mark = line.find(" V", close + 1);
    if (mark == std::string::npos) return false;
    size_t pos[4] = {mark + 2, 0, 0, 0};
    for (int k = 1; k < 4; ++k) {
        size_t dot = line.find('.', pos[k - 1]);
        if (dot == std::string::npos) return false;
        pos[k] = dot + 1;
    }
    v->name = line.substr(open + 1, close - open - 1);
    for (int k = 0; k < 4; ++k) v->n[k] = digitsAt(line, pos[k]);
    return true;
}

bool rowPasses(const std::string& required, const std::string& actual) {
    Version r, a;
    if (!parse(required, &r)) {
        std::fprintf(stderr, "Invalid required string: %s\n", required.c_str());
        return false;
    }
    if (!parse(actual, &a)) {
        std::fprintf(stderr, "Invalid version string: %s\n", actual.c_str());
        return false;
    }
    bool fail = r.name != a.name || r.n[0] != a.n[0] || a.n[1] < r.n[1] || a.n[3] < r.n[3] ||
                (a.n[1] == r.n[1] && a.n[2] < r.n[2]);
    if (fail)
        std::fprintf(stderr, "Check version failed.\nRequired: %s\nActual:   %s\n",
                     required.c_str(), actual.c_str());
    return !fail;
}

// Drops, from the last line backwards, every line whose text already occurs earlier.
std::string dropRepeats(const std::string& text) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (true) {
        size_t j = text.find('\n', i);
        lines.push_back(text.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    for (size_t k = lines.size(); k-- > 1;) {
        std::string before;
        for (size_t m = 0; m < k; ++m) before += (m ? "\n" : "") + lines[m];
        if (before.find(lines[k]) != std::string::npos)
            lines.erase(lines.begin() + static_cast<long>(k));
    }
    std::string out;
    for (size_t m = 0; m < lines.size(); ++m) out += (m ? "\n" : "") + lines[m];
    return out;
}

int32_t missingNpu(const char** text) {
    *text = "";
    return ZVOP_EFAIL;
}

struct Stored {
    int32_t status = 0;
    char* text = nullptr;
    ~Stored() { std::free(text); }
};

}  // namespace

extern "C" int32_t alg_version_check(const char* own, const alg_version_row_t* rows, int count,
                                     char** text) {
    std::string out = own;
    int32_t status = 0;
    for (int i = 0; i < count; ++i) {
        const char* got = "";
        int32_t rc = rows[i].getter(&got);
        if (!got) got = "";
        std::string actual(got);
        std::string first = actual.substr(0, actual.find('\n'));
        bool ok = rowPasses(rows[i].required, first);
        status |= rc | (ok ? 0 : -1);
        out += "\n" + actual;
    }
    out = dropRepeats(out);
    *text = strdup(out.c_str());
    return status;
}

extern "C" int32_t alg_basefunc_get_version(const char** text) {
    static Stored stored;
    static std::once_flag once;
    std::call_once(once, [] {
        const alg_version_row_t rows[2] = {
            {"[zvivs_utils] V2.0.0.523811", &zvivs_utils_get_version},
            {"[npu] V2.1.0.1466778", npu_get_version ? &npu_get_version : &missingNpu},
        };
        stored.status = alg_version_check("[alg_basefunc] V1.0.0.1539024", rows, 2, &stored.text);
    });
    if (text) *text = stored.text;
    return stored.status;
}
