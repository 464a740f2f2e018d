// The concept detector's prompt table.
#include "plugins/common/zoo/PromptManager.h"
#include "plugins/common/os/zvivs_utils_log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/path/CameraPath.h"
#include "plugins/common/zoo/ZooStatus.h"

namespace {

using nlohmann::json;

// Marks content that is valid JSON but breaks a rule of the prompt table. Parse catches it apart
// from the library's exceptions and stores its text in error_ without a prefix.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Numbers of the prompt file are outside input: one that does not fit the field it is read into
// fails the load instead of being converted with undefined or wrapped results.
float featureValue(const json& x) {
    if (!x.is_number())
        throw json::type_error::create(
            302, std::string("type must be number, but is ") + x.type_name(), &x);
    const double d = x.get<double>();
    // The negated form also rejects NaN, which fails both comparisons. 1e39 fits a double but not
    // a float, so it throws; 1e-50 passes and becomes 0.
    if (!(d >= -static_cast<double>(FLT_MAX) && d <= static_cast<double>(FLT_MAX)))
        throw LoadError("Feature value out of the float range: " + x.dump());
    return static_cast<float>(d);
}

// The library keeps a non-negative integer as unsigned, a negative one as signed, and one with a
// fraction or exponent as floating point. Each branch tests the range in that type before casting;
// a number that fails its test drops to the final throw. The key only names the field in the
// message.
int32_t intValue(const json& x, const char* key) {
    // Must come before the is_number_integer() test, which is true for unsigned values too: read
    // as int64_t, 18446744073709551615 would wrap to -1 and be accepted.
    if (x.is_number_unsigned()) {
        const uint64_t u = x.get<uint64_t>();
        if (u <= static_cast<uint64_t>(INT32_MAX)) return static_cast<int32_t>(u);
    } else if (x.is_number_integer()) {
        const int64_t i = x.get<int64_t>();
        if (i >= INT32_MIN && i <= INT32_MAX) return static_cast<int32_t>(i);
    } else if (x.is_number_float()) {
        const double d = x.get<double>();
        // The cast cuts toward zero, so the bounds are open and lie one beyond the range:
        // 2147483647.9 gives 2147483647, while 2147483648.0 is refused.
        if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    } else {
        throw json::type_error::create(
            302, std::string(key) + ": type must be number, but is " + x.type_name(), &x);
    }
    throw LoadError(std::string(key) + " out of the 32-bit range: " + x.dump());
}

// As json::value(key, def) for a 32-bit field.
int32_t intMember(const json& obj, const char* key, int32_t def) {
    if (!obj.is_object())
        throw json::type_error::create(
            306, std::string("cannot use value() with ") + obj.type_name(), &obj);
    auto it = obj.find(key);
    // Only an absent key yields the default. A key that is present but null goes through intValue
    // and fails the load.
    return it == obj.end() ? def : intValue(*it, key);
}

// Appends one node's vectors and prompts. Vectors are stored end to end in base_features_, so row
// k there belongs to prompts_[k]; autoCheck depends on this pairing.
void addNode(PromptManager& m, const json& node, const std::string& label, const std::string& group,
             int32_t key, int32_t sub_key) {
    // A node lacking either list is skipped without error, so an entry can exist just to carry its
    // Attribute list.
    if (!node.is_object() || !node.contains("features") || !node.contains("prompts")) return;
    const json& f = node.at("features");
    const json& p = node.at("prompts");
    // Three vectors with two prompts would shift the pairing of each later row by one.
    if (f.size() != p.size()) throw LoadError("Mismatched feature/prompt count for node");
    // The storage keeps no row boundaries, so one vector of another length would misalign all rows
    // after it. The is_array() test is needed because size() also counts the members of an object.
    for (const json& v : f)
        if (static_cast<int64_t>(v.size()) != m.feature_dimension_ || !v.is_array())
            throw LoadError("Inconsistent feature dimension");
    for (const json& v : f)
        for (const json& x : v) m.base_features_.push_back(featureValue(x));
    for (const json& s : p)
        m.prompts_.push_back({s.get<std::string>(), label, group, key, sub_key, 0.0f});
}

}  // namespace

// Sums in double and divides the dot product by both lengths. For (3,4) and (4,3) the dot product
// is 24 and both squared lengths are 25, giving 24 / 25 = 0.96.
float cosine_similarity(const float* a, const float* b, int32_t n) {
    double dot = 0, na = 0, nb = 0;
    for (int32_t i = 0; i < n; ++i) {
        dot += static_cast<double>(a[i]) * b[i];
        na += static_cast<double>(a[i]) * a[i];
        nb += static_cast<double>(b[i]) * b[i];
    }
    // A vector of zeros, or n = 0, has no direction; returning 0 avoids dividing by zero.
    if (na == 0 || nb == 0) return 0.0f;
    return static_cast<float>(dot / (std::sqrt(na) * std::sqrt(nb)));
}

// Fills a separate object and moves it into this one as the last step, so a failed load changes
// nothing here but error_ and the table loaded before stays usable.
int32_t PromptManager::Parse(const std::string& text) {
    PromptManager fresh;
    json root;
    try {
        root = json::parse(text, nullptr, true, false);
    } catch (const std::exception& e) {
        // A syntax error, or a number beyond the double range (1e999).
        error_ = std::string("JSON parse error: ") + e.what();
        return BALG_OX_EFAIL;
    }
    try {
        fresh.version_ = root.value("Version", std::string("V0.0.0"));
        fresh.solution_ = root.value("Solution", std::string("default"));
        // Has to be read before ObjTypeMap, because addNode checks the length of each vector
        // against it.
        fresh.feature_dimension_ = intMember(root, "FeatureDim", 768);
        // A negative value would turn into a huge divisor in the size_t arithmetic below. Zero is
        // let through, and the divisions below guard against it.
        if (fresh.feature_dimension_ < 0) throw LoadError("FeatureDim must not be negative");
        if (root.contains("ObjTypeMap")) {
            for (const json& e : root.at("ObjTypeMap")) {
                // Required keys: at() fails the load when one is missing.
                const int32_t key = intValue(e.at("Key"), "Key");
                const std::string label = e.at("Label").get<std::string>();
                // The entry's own rows precede those of its attributes, and rows follow the file
                // order. They carry sub_key 0 and the group "rejudge".
                addNode(fresh, e, label, "rejudge", key, 0);
                if (!e.contains("Attribute")) continue;
                for (const json& a : e.at("Attribute")) {
                    const std::string name = a.at("AttrName").get<std::string>();
                    for (const json& el : a.at("AttrMap")) {
                        if (!el.is_object())
                            throw json::type_error::create(302, "AttrMap element must be an object",
                                                           &el);
                        // Attribute rows keep the key of the enclosing entry and use their own Key
                        // as sub_key: element 2 under entry 3 is stored as (3, 2), next to the
                        // entry's own (3, 0).
                        addNode(fresh, el, label, name, key, intValue(el.at("Key"), "Key"));
                    }
                }
            }
        }
        if (root.contains("FeaturePadding")) {
            const json& p = root.at("FeaturePadding");
            // The mode is stored without checking that it is a known one; CopyFeatures refuses an
            // unknown mode when there are padding vectors.
            fresh.padding_mode_ = intMember(p, "Mode", 0);
            fresh.paddings_ = intMember(p, "Paddings", 0);
            // Features is one flat list of numbers that is cut into rows by the feature dimension.
            // A nested array would fail in featureValue.
            if (p.contains("Features"))
                for (const json& x : p.at("Features"))
                    fresh.padding_features_.push_back(featureValue(x));
        }
        const int32_t D = fresh.feature_dimension_;
        if (!fresh.padding_features_.empty()) {
            // D == 0 is tested first to keep the modulo from dividing by zero. With D = 768, 1536
            // values make two rows and 1000 values fail.
            if (D == 0 || fresh.padding_features_.size() % static_cast<size_t>(D) != 0)
                throw LoadError("FeaturePadding features length " +
                                std::to_string(fresh.padding_features_.size()) +
                                " is not divisible by feature_dimension " + std::to_string(D));
            const size_t N = fresh.padding_features_.size() / static_cast<size_t>(D);
            // APPEND copies the stored rows as they are, so their number must agree with Paddings.
            // A negative Paddings becomes a huge size_t and fails here as well.
            if (fresh.padding_mode_ == PROMPT_PAD_APPEND &&
                N != static_cast<size_t>(fresh.paddings_))
                throw LoadError("FeaturePadding APPEND mode: N=" + std::to_string(N) +
                                " must equal paddings=" + std::to_string(fresh.paddings_));
            // Extra vectors are only warned about, since CopyFeatures repeats the first and
            // ignores the others.
            if (fresh.padding_mode_ == PROMPT_PAD_REPEAT && N != 1)
                ZVIVS_SDK_Printf(
                    "\033[1;33mFeaturePadding REPEAT mode warning: N=%zu should be 1 for optimal "
                    "memory usage\n\033[m",
                    N);
            ZVIVS_SDK_Printf(
                "\033[0;32mFeaturePadding: mode=%d, paddings=%d, features_dim=%zux%d\n\033[m",
                fresh.padding_mode_, fresh.paddings_, N, D);
        }
        fresh.base_feature_count_ =
            D > 0 ? static_cast<int32_t>(fresh.base_features_.size() / static_cast<size_t>(D)) : 0;
        // Until autoCheck runs, ranked_ is the load order with scores of 0.
        fresh.ranked_ = fresh.prompts_;
    } catch (const LoadError& e) {
        // The two specific handlers must stay ahead of the std::exception one, which would
        // otherwise catch their types too.
        error_ = e.what();
        return BALG_OX_EFAIL;
    } catch (const json::type_error& e) {
        error_ = std::string("JSON type error: ") + e.what();
        return BALG_OX_EFAIL;
    } catch (const std::exception& e) {
        // Also receives the library's out_of_range error, which at() throws for a missing required
        // key.
        error_ = std::string("JSON type error: ") + e.what();
        return BALG_OX_EFAIL;
    }
    // The move replaces error_ as well, so the message of an earlier failed load does not outlive
    // a successful one.
    fresh.error_.clear();
    *this = std::move(fresh);
    return 0;
}

// Fills dst, which must hold R rows of D floats, according to the padding mode. Rows beyond those
// the mode writes keep their former contents. Failures are printed and not stored in error_.
int32_t PromptManager::CopyFeatures(float* dst, int32_t R, int32_t D) const {
    auto fail = [](const char* fmt, auto... args) {
        ZVIVS_SDK_Printf("\033[1;31m");
        std::printf(fmt, args...);
        ZVIVS_SDK_Printf("\033[m");
        return BALG_OX_EFAIL;
    };
    if (!dst) return fail("nnx_input_ptr is nullptr.\n");
    if (D != feature_dimension_)
        return fail("Feature dimension mismatch: nnx_input_ptr has %d, but expected %d.\n", D,
                    feature_dimension_);
    if (R < 0) return fail("Invalid feature_num: %d.\n", R);
    // Also stops a feature dimension of 0, for which no floats are ever stored, so the modulo and
    // division by row below never see zero.
    if (base_features_.empty()) return fail("Feature data is not initialized.\n");
    // Comes before the mode is looked at, so it binds FULL too: with 10 base rows and 4 padding
    // rows, R = 4 fails even though FULL writes just 4.
    if (R < base_feature_count_)
        return fail("Insufficient space: need %d features, but only %d available.\n",
                    base_feature_count_, R);
    const size_t row = static_cast<size_t>(D);
    // The base rows are known to fit by now. APPEND and REPEAT call this ahead of their own room
    // check, so dst already holds the base rows if that check fails.
    auto copyBase = [&]() {
        std::copy(base_features_.begin(),
                  base_features_.begin() + static_cast<std::ptrdiff_t>(row * base_feature_count_),
                  dst);
        ZVIVS_SDK_Printf("\033[0;32mCopied %d base features.\n\033[m", base_feature_count_);
    };
    // Without padding vectors the mode has no effect, and the plain copy at the end runs.
    if (!padding_features_.empty() && padding_mode_ != PROMPT_PAD_DEFAULT) {
        if (padding_features_.size() % row != 0)
            return fail(
                "Internal error: FeaturePadding features size is not multiple of "
                "feature_dimension.\n");
        const size_t N = padding_features_.size() / row;
        switch (padding_mode_) {
            // FULL sends the padding vectors in place of the base vectors, from the first row of
            // dst.
            case PROMPT_PAD_FULL:
                if (static_cast<size_t>(R) < N)
                    return fail(
                        "Insufficient space for FULL mode: need %zu, but only %d available.\n", N,
                        R);
                std::copy(padding_features_.begin(), padding_features_.end(), dst);
                ZVIVS_SDK_Printf("\033[0;32mCopied %zu features in FULL mode.\n\033[m", N);
                return 0;
            case PROMPT_PAD_APPEND:
                copyBase();
                // With 10 base rows, 4 padding rows and D = 768, R must be at least 14 and the
                // padding starts at float 7680.
                if (static_cast<size_t>(R) < base_feature_count_ + N)
                    return fail(
                        "Insufficient space for APPEND mode: need %zu, but only %d available.\n",
                        base_feature_count_ + N, R);
                std::copy(padding_features_.begin(), padding_features_.end(),
                          dst + row * base_feature_count_);
                ZVIVS_SDK_Printf(
                    "\033[0;32mAppended %zu features after base features in APPEND mode.\n\033[m",
                    N);
                return 0;
            case PROMPT_PAD_REPEAT: {
                copyBase();
                if (N != 1)
                    ZVIVS_SDK_Printf(
                        "\033[1;33mREPEAT mode expects one feature vector, but got %zu. Using the "
                        "first one.\n\033[m",
                        N);
                // A negative Paddings counts as 0, so the sum cannot wrap, and the loop below then
                // runs zero times. With 10 base rows and Paddings 6, 16 rows are needed and rows
                // 10 to 15 receive the same vector.
                const size_t need = static_cast<size_t>(base_feature_count_) +
                                    static_cast<size_t>(paddings_ > 0 ? paddings_ : 0);
                if (static_cast<size_t>(R) < need)
                    return fail(
                        "Insufficient space for REPEAT mode: need %zu, but only %d available.\n",
                        need, R);
                for (int32_t k = 0; k < paddings_; ++k)
                    std::copy(padding_features_.begin(),
                              padding_features_.begin() + static_cast<std::ptrdiff_t>(row),
                              dst + row * (base_feature_count_ + k));
                ZVIVS_SDK_Printf(
                    "\033[0;32mRepeated padding feature %d times after base features in REPEAT "
                    "mode.\n\033[m",
                    paddings_);
                return 0;
            }
            default:
                return fail("Unsupported FeaturePadding mode: %d\n", padding_mode_);
        }
    }
    std::copy(base_features_.begin(),
              base_features_.begin() + static_cast<std::ptrdiff_t>(row * base_feature_count_), dst);
    ZVIVS_SDK_Printf("\033[0;32mCopied %d base features in DEFAULT mode.\n\033[m",
                     base_feature_count_);
    return 0;
}

// Compares each base vector with all of them, itself included, and prints the two best matches. A
// nonzero vector scores about 1 against itself, so, duplicates aside, the second line shows its
// nearest neighbour. The work grows with the square of the row count, and ranked_ ends up holding
// the ranking for the last row.
int32_t PromptManager::autoCheck() {
    const int32_t D = feature_dimension_;
    for (int32_t i = 0; i < base_feature_count_; ++i) {
        const PromptRecord& me = prompts_[static_cast<size_t>(i)];
        ZVIVS_SDK_Printf(
            "\033[0;32m-------------Prompt: %s-------Label: %d---SubLabel: "
            "%d---------------------\n\033[m",
            me.prompt.c_str(), me.key, me.sub_key);
        // The previous pass sorted ranked_, so it is restored to load order; otherwise index j
        // would no longer mean row j when the scores are written.
        ranked_ = prompts_;
        for (int32_t j = 0; j < base_feature_count_; ++j)
            ranked_[static_cast<size_t>(j)].score =
                cosine_similarity(&base_features_[static_cast<size_t>(i) * D],
                                  &base_features_[static_cast<size_t>(j) * D], D);
        // Best score first. std::sort keeps no order among equal scores, so duplicates may print
        // either way round.
        std::sort(ranked_.begin(), ranked_.end(),
                  [](const PromptRecord& a, const PromptRecord& b) { return a.score > b.score; });
        for (size_t r = 0; r < ranked_.size() && r < 2; ++r) {
            const PromptRecord& e = ranked_[r];
            ZVIVS_SDK_Printf("\033[0;32m----------------------------------------\n\033[m");
            ZVIVS_SDK_Printf(
                "\033[0;32m第%2d个 分数：Score: %.4f | |  MainType: %d  | SubType: %d | Label: %s "
                "| Attr: %s | Prompt: %s\n\033[m",
                static_cast<int>(r), static_cast<double>(e.score), e.key, e.sub_key,
                e.label.c_str(), e.group.c_str(), e.prompt.c_str());
        }
        // Setting the variable to any value turns this on. Each row is compared with the file and
        // then overwrites it, so only row 0 meets the vector left by an earlier run: with three
        // rows, row 1 is compared with row 0, row 2 with row 1, and row 2 stays in the file.
        if (std::getenv("FEAT_COMPARE")) {
            // The debug comparison file lives under the camera root like every fixed path.
            const std::string file = kv::cameraPath("last_feat.bin");
            std::vector<float> last(static_cast<size_t>(D));
            if (FILE* f = std::fopen(file.c_str(), "rb")) {
                const size_t got = std::fread(last.data(), sizeof(float), last.size(), f);
                std::fclose(f);
                // A file holding fewer than D floats, as after a change to a larger dimension, is
                // reported and not compared.
                if (got == last.size())
                    ZVIVS_SDK_Printf(
                        "\033[1;33mcompare last feat:%f\n\033[m",
                        static_cast<double>(cosine_similarity(
                            last.data(), &base_features_[static_cast<size_t>(i) * D], D)));
                else
                    ZVIVS_SDK_Printf(
                        "读取数据失败，只读取了 %d 个元素\n\033[1;33mfirst nothing to "
                        "compare\n\033[m",
                        static_cast<int>(got));
            } else {
                ZVIVS_SDK_Printf("无法打开文件\n\033[1;33mfirst nothing to compare\n\033[m");
            }
            if (FILE* f = std::fopen(file.c_str(), "wb")) {
                std::fwrite(&base_features_[static_cast<size_t>(i) * D], sizeof(float),
                            static_cast<size_t>(D), f);
                std::fclose(f);
            } else {
                ZVIVS_SDK_Printf("\033[1;31m无法打开文件\n\033[m");
            }
        }
        ZVIVS_SDK_Printf("\033[0;32m----------------------------------------\n\033[m");
    }
    return 0;
}
