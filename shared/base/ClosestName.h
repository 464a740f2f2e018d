// The known name closest to one that is not known, to say what a misspelt key most likely meant
// ("busineses" is "businesses", "DetectLnie" is "DetectLine"). Inline, so that the platform's
// shared libraries use it without linking the foundation library.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace Zorvan {
namespace Infra {

// The edit distance of two names (Levenshtein), letters compared without case ("Paced" is
// "paced").
inline size_t nameDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first of the names nearest to `unknown`; empty when there are none.
inline std::string closestName(const std::vector<std::string>& names, const std::string& unknown) {
    std::string best;
    size_t bestDistance = static_cast<size_t>(-1);
    for (const std::string& name : names) {
        const size_t d = nameDistance(unknown, name);
        if (d < bestDistance) bestDistance = d, best = name;
    }
    return best;
}

}  // namespace Infra
}  // namespace Zorvan
