// The base feature set's files, its query and the last-feature comparison.
#include "plugins/ids/events/BaseFeatureSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <regex>

#include "platform/path/CameraPath.h"
#include "plugins/ids/events/EventPluginLog.h"

// Scores an object's feature against a small set of stored base features by cosine similarity and
// ranks the text labels that belong to them. The constructor reads the feature rows and the quoted
// labels from two files with a shared prefix; row i and label i belong together by position. A
// query then fills the scores in row order and hands them to the ranking, which reorders scores
// and labels in step. A separate debugging path compares each feature with the one stored by the
// call before it.
float clip_cosine_similarity(const float* a, const float* b, int32_t n) {
    if (n <= 0 || !a || !b) return 0.0f;
    float dot = 0.0f, na = 0.0f, nb = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        dot += a[i] * b[i];
        na += a[i] * a[i];
        nb += b[i] * b[i];
    }
    // A zero vector has no direction; returning 0 here avoids a division by zero that would give
    // NaN.
    if (na == 0.0f || nb == 0.0f) return 0.0f;
    return dot / (std::sqrt(na) * std::sqrt(nb));
}

void clip_compare_last_feature(const float* feature, int32_t n) {
    // An empty feature is compared (similarity 0) and stored like any other; a negative length
    // is no feature at all.
    if (!std::getenv("FEAT_COMPARE") || !feature || n < 0) return;
    // One file for every plugin instance of the process: its readers and writers take turns.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const std::string path = kv::cameraPath("last_feat.bin");  // in the working directory
    // Sized from the current feature, so a longer stored file is compared on its leading n values
    // only, while a shorter one gives a short read and no comparison.
    std::vector<float> last(static_cast<size_t>(n));
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        const size_t got = std::fread(last.data(), sizeof(float), last.size(), f);
        std::fclose(f);
        if (got == last.size()) {
            ep_print(EP_YELLOW, "compare last feat:%f\n",
                     static_cast<double>(clip_cosine_similarity(last.data(), feature, n)));
        } else {
            std::printf("读取数据失败，只读取了 %d 个元素\n", static_cast<int>(got));
            ep_print(EP_YELLOW, "first nothing to compare\n");
        }
    } else {
        std::printf("无法打开文件\n");
        ep_print(EP_YELLOW, "first nothing to compare\n");
    }
    // Opening for writing empties the file, so this must come after the read above. The next call
    // then finds this feature as its predecessor.
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        ep_print(EP_RED, "无法打开文件\n");
        return;
    }
    std::fwrite(feature, sizeof(float), static_cast<size_t>(n), out);
    std::fclose(out);
}

BaseFeatureSet::BaseFeatureSet(const std::string& prefix)
    : features(new float[static_cast<size_t>(BASE_FEATURE_MAX_ROWS) * 768]()) {
    const std::string array = prefix + "_array.bin";
    std::ifstream in(array, std::ios::binary);
    if (!in) {
        std::cerr << "Error: Unable to open file " << array << std::endl;
    } else {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        // Bytes per row at four bytes a float: with dim 768 a row takes 3072 bytes, so a file of
        // 6144 bytes holds 2 rows.
        const std::streamoff row = static_cast<std::streamoff>(dim) * 4;
        if (size < 0 || size % row != 0) {
            std::cerr << "Error: File size is not a multiple of the expected row size" << std::endl;
        } else if (size / row > BASE_FEATURE_MAX_ROWS) {
            // The set holds 100 rows; a longer array is refused rather than cut.
            std::cerr << "Error: File holds " << size / row << " rows, more than "
                      << BASE_FEATURE_MAX_ROWS << std::endl;
        } else {
            const int32_t rows = static_cast<int32_t>(size / row);
            in.read(reinterpret_cast<char*>(features.get()), size);
            // The count is set only after a complete read, so a partly filled buffer is never
            // scored.
            if (in.gcount() != size)
                std::cerr << "Error: Failed to read the expected num_ber of bytes from file "
                          << array << std::endl;
            else
                count = rows;
        }
    }
    const std::string text = prefix + "_text.txt";
    std::ifstream labels(text);
    if (!labels) {
        std::cerr << "Error: Unable to open file " << text << std::endl;
    } else {
        std::string line;
        std::getline(labels, line);
        // Takes the text between single quotes on the first line: ['cat', 'dog'] yields cat and
        // dog.
        static const std::regex quoted("'([^']+)'", std::regex::ECMAScript);
        for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it)
            names.push_back((*it)[1]);
    }
    ranked_names = names;
    if (count != static_cast<int32_t>(names.size())) std::printf("error\n");
}

void BaseFeatureSet::query(const float* feature) {
    scores.clear();
    for (int32_t j = 0; j < count; ++j)
        scores.push_back(
            clip_cosine_similarity(feature, features.get() + static_cast<size_t>(j) * dim, dim));
    rank_labels();
}

void BaseFeatureSet::rank_labels() {
    // Pairs only positions that have both a score and a name. Scores must be in file order on
    // entry, because index i is used for both lists.
    const size_t n = std::min(scores.size(), names.size());
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    // Sorts indices instead of values so one order serves both lists; stability keeps file order
    // among ties. Scores 0.2, 0.9, 0.9 for a, b, c give b, c, a.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return scores[a] > scores[b]; });
    std::vector<float> s(n);
    ranked_names = names;
    for (size_t i = 0; i < n; ++i) {
        s[i] = scores[order[i]];
        ranked_names[i] = names[order[i]];
    }
    scores = std::move(s);
}
