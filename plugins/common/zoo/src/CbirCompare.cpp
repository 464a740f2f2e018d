// Comparison of two image-retrieval feature records: the attribute agreement (penalised cosines
// of the class probabilities, weighted by attribute), the appearance cosine of persons, their
// combination, the record parser with the format's limits, the two file commands and the
// record printers.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/zvivs_alg_cbir.h"

// Serves as the log tag and as the name under which cbir_io_attr looks up the log level.
#define BALG_CBIR_MODULE "balg_cbir"

namespace {

// Fixed results for pairs that are not compared. They share the 0 to 100 scale of the computed
// scores, so 0.2 is almost nothing, and kNoMatch is a tiny value above zero.
constexpr float kNotHuman = 0.2f;
constexpr float kNoMatch = 0.000001f;

// Returns 100 times the cosine, so -100 to 100, and 0 for an empty or all-zero vector, where the
// angle is undefined. For (3, 4) and (4, 3) the sums are 25, 25 and 24, which gives 96.
float cal_cosine(const float* a, const float* b, int32_t n) {
    if (n <= 0) return 0.0f;
    double aa = 0.0, bb = 0.0, ab = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        aa += static_cast<double>(a[i] * a[i]);
        bb += static_cast<double>(b[i] * b[i]);
        ab += static_cast<double>(a[i] * b[i]);
    }
    const double d = std::sqrt(aa) * std::sqrt(bb);
    if (d == 0.0) return 0.0f;
    return static_cast<float>(ab / d) * 100.0f;
}

// Multiplies the cosine by a penalty of one minus half the summed absolute differences, so that
// distributions pointing the same way but differing in their values score lower. For {0.8, 0.2}
// and {0.6, 0.4} the differences sum to 0.4, the penalty is 0.8 and the cosine about 94.2, which
// gives about 75.3.
int32_t cal_consin(const float* vec1, const float* vec2, int32_t len, float* out) {
    ZOO_CHECK(BALG_CBIR_MODULE, (vec1 != NULL), "cal_consin vec1 is null", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_CBIR_MODULE, (vec2 != NULL), "cal_consin vec2 is null", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_CBIR_MODULE, (len > 0), "cal_consin len>0", BALG_OX_EINVAL);
    double s = 0.0;
    for (int32_t i = 0; i < len; ++i) s += std::fabs(static_cast<double>(vec2[i] - vec1[i]));
    double penalty = 1.0 - 0.5 * s;
    // Two distributions that each sum to 1 differ by at most 2, which keeps the penalty at 0 or
    // above. Nothing here ensures that the values sum to 1, and a sum of 3 would give -0.5 and
    // flip the sign of the score.
    if (penalty < 0.0) penalty = 0.0;
    const auto pf = static_cast<float>(penalty);
    *out = cal_cosine(vec1, vec2, len) * pf;
    ZOO_LOGI(BALG_CBIR_MODULE, "Total confidence:%.3f, penalty:%.3f\n", static_cast<double>(*out),
             static_cast<double>(pf));
    return 0;
}

// Brings two numberings of attribute types together so that records using either can be compared.
// Types above 63 pass unchanged; smaller ones are shifted by 64 for bold_type 1 and by 128 for
// bold_type 2. Type 2 of bold_type 1 becomes 66 and so equals a stored 66. An unsupported small
// type is logged and takes the first code of its range; an unsupported bold_type gives 0.
int32_t map_attr_type(int32_t t, int32_t b) {
    if (t > 63) return t;
    if (b == 1) {
        if (t >= 0 && t <= 6) return 64 + t;
        ZOO_LOGE("_common-od", "un support ped attr_type(%d)\n", t);
        return 64;
    }
    if (b == 2) {
        if (t == 0 || t == 1) return 128 + t;
        ZOO_LOGE("_common-od", "un support vcc attr_type(%d)\n", t);
        return 128;
    }
    ZOO_LOGE("_common-od", "unsupport bold_type(%d)\n", b);
    return 0;
}

// The weights of 64 to 70 add up to 1, and so do those of 128 and 129. Code 68 weighs nothing: it
// can still count as a match but does not move the score. Unknown codes, including the 0 from
// map_attr_type, print a message and also weigh nothing.
float attr_weight(int32_t code) {
    switch (code) {
        case 64:
            return 0.4f;
        case 65:
            return 0.2f;
        case 66:
            return 0.08f;
        case 67:
            return 0.12f;
        case 68:
            return 0.0f;
        case 69:
            return 0.1f;
        case 70:
            return 0.1f;
        case 128:
            return 0.67f;
        case 129:
            return 0.33f;
        default:
            std::printf("not support  attribute(%d)\n", code);
            return 0.0f;
    }
}

// The code depends on the record's own bold_type, so a group's raw type must not be compared
// across records. The index g has to be below groups_of(f).
int32_t code_of(const cbir_feat* f, int32_t g) {
    return map_attr_type(f->head_info.attr_type[g], f->head_info.bold_type);
}

// Groups that both records can hold (the parser keeps attr_group_num within 0..5).
int32_t groups_of(const cbir_feat* f) {
    // The cap protects the loops from records that were not filled by cbir_parse_feat, since
    // cbir_feat_match accepts any. A negative count passes through here, and check_pair rejects it
    // before the loops.
    return f->attr_group_num < CBIR_MAX_ATTR_GROUP ? f->attr_group_num : CBIR_MAX_ATTR_GROUP;
}

// 1: go on; 0: `fixed` holds the similarity; negative: failure.
int32_t check_pair(const cbir_feat* q, const cbir_feat* g, float* fixed) {
    const int32_t qb = q->head_info.bold_type, gb = g->head_info.bold_type;
    // Testing the query alone is enough: the next check requires the gallery to have the same
    // type.
    if (qb != 1 && qb != 2) {
        ZOO_LOGW(BALG_CBIR_MODULE, "bold_type(%d) is NOT HUMAN or VEHICLE, similarity set to 0.2\n",
                 qb);
        // The code -25536 goes to the log only. The caller gets 0, a normal result, with the
        // similarity fixed at 0.2; a type mismatch below is handled the same way with kNoMatch.
        ZOO_LOG_RET(BALG_CBIR_MODULE, "check_head(query, gallery)", -25536);
        *fixed = kNotHuman;
        return 0;
    }
    if (qb != gb) {
        ZOO_LOGW(BALG_CBIR_MODULE, "query bold_type(%d)!= gallery bold_type(%d)\n", qb, gb);
        ZOO_LOG_RET(BALG_CBIR_MODULE, "check_head(query, gallery)", -25535);
        *fixed = kNoMatch;
        return 0;
    }
    // Unlike a mismatch of types, a negative count is a real failure: the negative code reaches
    // the caller and no similarity is set.
    if (q->attr_group_num < 0) {
        ZOO_LOGE(BALG_CBIR_MODULE, " %s failed. %s\n", "(query->attr_group_num >= 0)",
                 "query->attr_group_num should > 0");
        ZOO_LOG_RET(BALG_CBIR_MODULE, "check_group(query, gallery, &attr_match_flag)",
                    BALG_OX_EINVAL);
        return BALG_OX_EINVAL;
    }
    if (g->attr_group_num < 0) {
        ZOO_LOGE(BALG_CBIR_MODULE, " %s failed. %s\n", "(gallery->attr_group_num >= 0)",
                 "gallery.attr_group_num should > 0");
        ZOO_LOG_RET(BALG_CBIR_MODULE, "check_group(query, gallery, &attr_match_flag)",
                    BALG_OX_EINVAL);
        return BALG_OX_EINVAL;
    }
    // Different counts are logged but do not stop the comparison, because groups are paired by
    // their code and not by their position.
    if (q->attr_group_num != g->attr_group_num) {
        ZOO_LOGI(BALG_CBIR_MODULE,
                 "[cbir] query->attr_group_num(%d) != gallery->attr_group_num(%d), please check\n",
                 q->attr_group_num, g->attr_group_num);
        ZOO_CALL(BALG_CBIR_MODULE, "cbir_io_head(\"cbir_query\", &query->head_info, 0)",
                 cbir_io_head("cbir_query", &q->head_info, 0));
        ZOO_CALL(BALG_CBIR_MODULE, "cbir_io_head(\"cbir_gallery\", &gallery->head_info, 0)",
                 cbir_io_head("cbir_gallery", &g->head_info, 0));
    }
    // Each group of one record is tried against each of the other, so their order does not matter.
    // One pair with equal code and equal class count is enough; equal codes with different counts
    // are only warned about, as their vectors cannot be compared element by element.
    bool attr = false;
    for (int32_t i = 0; i < groups_of(q); ++i)
        for (int32_t j = 0; j < groups_of(g); ++j) {
            if (code_of(q, i) != code_of(g, j)) continue;
            if (q->attr_group[i].num == g->attr_group[j].num)
                attr = true;
            else
                ZOO_LOGW(BALG_CBIR_MODULE,
                         "[cbir] Though the same attribute(%d), the length of feat1(%d) and "
                         "feat2(%d) is different, please check version\n",
                         code_of(q, i), q->attr_group[i].num, g->attr_group[j].num);
        }
    // Requiring positive values keeps two records without a feature from matching: in zeroed
    // records version and channel are both 0 and therefore equal.
    const bool feat = q->feat_version == g->feat_version && q->feat_version > 0 &&
                      q->feat_channel == g->feat_channel && q->feat_channel > 0;
    // Either kind of match is enough to go on; the branches differ in what they log. Only when
    // both are missing is the similarity fixed.
    if (attr && feat) {
        ZOO_LOGI(BALG_CBIR_MODULE, "[cbir] attr_match_flag is %d and feat_match_flag is %d\n", 1,
                 1);
    } else if (feat) {
        ZOO_LOGI(BALG_CBIR_MODULE,
                 "[cbir] attr_match_flag is 0 but feat_match_flag is 1, please check\n");
        ZOO_CALL(BALG_CBIR_MODULE, "cbir_io_head(\"cbir_query\", &query->head_info, 0)",
                 cbir_io_head("cbir_query", &q->head_info, 0));
        ZOO_CALL(BALG_CBIR_MODULE, "cbir_io_head(\"cbir_gallery\", &gallery->head_info, 0)",
                 cbir_io_head("cbir_gallery", &g->head_info, 0));
    } else if (attr) {
        ZOO_LOGI(BALG_CBIR_MODULE,
                 "[cbir] attr_match_flag is 1 but feat_match_flag is 0, please check "
                 "feat_version(fea1:%d gallery:%d) and feat_channel(feat1:%d feat2:%d)\n",
                 q->feat_version, g->feat_version, q->feat_channel, g->feat_channel);
    } else {
        ZOO_LOGE(
            BALG_CBIR_MODULE,
            "[cbir] query->attr_type do not match gallery->attr_type, query feat_version(%d) or "
            "feat_channel(%d) != feat2 feat_version(%d) or feat_channel(%d), please check\n",
            q->feat_version, q->feat_channel, g->feat_version, g->feat_channel);
        // Passing 1 sends both heads to standard output, while the branches above pass 0 and leave
        // them to the log.
        ZOO_CALL(BALG_CBIR_MODULE, "cbir_io_head(\"cbir_query\", &query->head_info, 1)",
                 cbir_io_head("cbir_query", &q->head_info, 1));
        ZOO_CALL(BALG_CBIR_MODULE, "cbir_io_head(\"cbir_gallery\", &gallery->head_info, 1)",
                 cbir_io_head("cbir_gallery", &g->head_info, 1));
        *fixed = kNoMatch;
        return 0;
    }
    return 1;
}

// Weighted mean of the penalised cosines over the groups both records share. Dividing by the
// weights actually matched means that a missing attribute does not lower the score. With 90 for
// code 64 and 60 for code 65 the result is (90 * 0.4 + 60 * 0.2) / 0.6 = 80.
int32_t cal_attr_similarity(const cbir_feat* q, const cbir_feat* g, float* sim, int32_t* flag) {
    float similarity = 0.0f, weights = 0.0f;
    *flag = 0;
    for (int32_t i = 0; i < groups_of(q); ++i)
        for (int32_t j = 0; j < groups_of(g); ++j) {
            const int32_t c = code_of(q, i);
            // Pairs groups under the same condition as check_pair, so the two agree on whether the
            // attributes match.
            if (c != code_of(g, j) || q->attr_group[i].num != g->attr_group[j].num) continue;
            float v = 0.0f;
            ZOO_CALL(
                BALG_CBIR_MODULE,
                "cal_consin(query->attr_group[qi].confidence, gallery->attr_group[gj].confidence, "
                "query->attr_group[qi].num, &result[match_nr])",
                cal_consin(q->attr_group[i].confidence, g->attr_group[j].confidence,
                           q->attr_group[i].num, &v));
            const float w = attr_weight(c);
            *flag = 1;
            // The sum can stay 0 although a pair matched, namely when code 68 is the only one
            // shared. The guard on the division below then gives a similarity of 0 while the flag
            // is still 1.
            weights += w;
            similarity = std::fma(v, w, similarity);
        }
    *sim = weights > 0.0f ? similarity / weights : 0.0f;
    return 0;
}

// Sets the flag only for two records of bold_type 1 whose feature version and channel agree. In
// other cases it returns 0 with the flag at 0, so a missing comparison is not an error and the
// caller leaves it out of the total.
int32_t cal_feat_similarity(const cbir_feat* q, const cbir_feat* g, float* sim, int32_t* flag) {
    *sim = 0.0f;
    *flag = 0;
    // Tested again because check_pair also lets a pair through on its attributes alone.
    if (!(q->feat_version == g->feat_version && q->feat_version > 0) ||
        !(q->feat_channel == g->feat_channel && q->feat_channel > 0))
        return 0;
    if (q->head_info.bold_type == 1 && g->head_info.bold_type == 1) {
        // At most 256 values are read, whatever channel count the record claims.
        const int32_t n = q->feat_channel < 256 ? q->feat_channel : 256;
        float s = cal_cosine(q->feat, g->feat, n);
        *flag = 1;
        // Versions above 10 get a curve that lifts middle scores and keeps the ends: 2s - s * s /
        // 100 maps 0 to 0, 60 to 84 and 100 to 100. Both records have the same version here, so
        // testing the query's is enough.
        if (q->feat_version > 10) {
            const float twice = 2.0f * s;
            s = static_cast<float>(static_cast<double>(twice) -
                                   0.01 * static_cast<double>(s) * static_cast<double>(s));
            ZOO_LOGI(BALG_CBIR_MODULE,
                     "[CBIR] do sim mapping, feat version: %d, similarity: %.3f\n", q->feat_version,
                     static_cast<double>(s));
        }
        *sim = s;
    } else {
        ZOO_LOGI(BALG_CBIR_MODULE,
                 "[CBIR] query type(%d) and gallery type(%d) should NOT do feature similarity, "
                 "please check\n",
                 q->head_info.bold_type, g->head_info.bold_type);
    }
    // Opposed vectors have a negative cosine, which counts as no similarity; the upper bound
    // catches rounding just above 100.
    if (*sim < 0.0f) *sim = 0.0f;
    if (*sim > 100.0f) *sim = 100.0f;
    return 0;
}

}  // namespace

// Runs check_pair first and computes scores only if it returns 1. The result is 0 on success,
// including the fixed similarities, and negative on failure, in which case *confidence is not
// written. The similarity is on a scale of 0 to 100.
extern "C" int32_t cbir_feat_match(const cbir_feat* query, cbir_feat* gallery, float* confidence,
                                   int32_t print_flag) {
    ZOO_CHECK(BALG_CBIR_MODULE, (query != NULL && gallery != NULL && confidence != NULL),
              "cbir_feat_match argument is null", BALG_OX_EINVAL);
    // Version 10000 is treated as version 1, so such a gallery can match a query of version 1. The
    // change is made in the caller's record and stays there, which is why gallery is not const;
    // the query's version is left as it is. It has to come before check_pair, which compares the
    // versions.
    if (gallery->feat_version == 10000) gallery->feat_version = 1;
    float fixed = 0.0f;
    const int32_t c = check_pair(query, gallery, &fixed);
    if (c < 0) return c;
    if (c == 0) {
        *confidence = fixed;
        return 0;
    }
    float sa = 0.0f, sf = 0.0f;
    int32_t fa = 0, ff = 0;
    int32_t r = cal_attr_similarity(query, gallery, &sa, &fa);
    if (r < 0) {
        ZOO_LOG_RET(BALG_CBIR_MODULE,
                    "cal_attr_similarity(query, gallery, &similarity_attr, &attr_match_flag)", r);
        ZOO_LOG_RET(BALG_CBIR_MODULE, "cal_similarity(query, gallery, confidence, print_flag)", r);
        return r;
    }
    r = cal_feat_similarity(query, gallery, &sf, &ff);
    if (r < 0) {
        ZOO_LOG_RET(BALG_CBIR_MODULE,
                    "cal_feat_similarity(query, gallery, &similarity_feat, &feat_match_flag)", r);
        ZOO_LOG_RET(BALG_CBIR_MODULE, "cal_similarity(query, gallery, confidence, print_flag)", r);
        return r;
    }
    float total = 0.0f;
    // With both parts the total is their plain mean: 80 and 90 give 85. A single part counts in
    // full and is not halved. Neither part is left when bold_type 2 records agree in their feature
    // but share no comparable attribute, and the total then stays 0.
    if (fa && ff)
        total = static_cast<float>(0.5 * static_cast<double>(sa) + 0.5 * static_cast<double>(sf));
    else if (fa)
        total = sa;
    else if (ff)
        total = sf;
    else
        ZOO_LOGW(
            BALG_CBIR_MODULE,
            "[CBIR] attr_match_flag(%d) and feat_match_flag(%d) not valid, set similarity to 0\n",
            fa, ff);
    *confidence = total;
    // The flag only chooses between standard output and the log; the result is the same.
    if (print_flag)
        std::printf(
            "[CBIR] attr similarity: %.3f, real feature similarity: %.3f, total similarity: "
            "%.3f\n\n",
            static_cast<double>(sa), static_cast<double>(sf), static_cast<double>(total));
    else
        ZOO_LOGI(BALG_CBIR_MODULE,
                 "[CBIR] attr similarity: %.3f, real feature similarity: %.3f, total similarity: "
                 "%.3f\n\n",
                 static_cast<double>(sa), static_cast<double>(sf), static_cast<double>(total));
    return 0;
}

// Unpacks a fixed-size record into f, checking counts before they are used as sizes or indexes.
// The buffer must hold a whole cbir_feat_record_t, as no length is passed. Parts that the record
// lacks are left untouched in f, so callers clear f first. After a failure f may be partly filled
// and should not be used.
extern "C" int32_t cbir_parse_feat(const uint8_t* record, cbir_feat* f, int32_t print_switch) {
    ZOO_CHECK(BALG_CBIR_MODULE, (record != NULL && f != NULL), "cbir_parse_feat argument is null",
              BALG_OX_EINVAL);
    cbir_feat_record_t rec;
    // Copying into a local struct avoids reading it through a byte pointer that may not be aligned
    // for it.
    std::memcpy(&rec, record, sizeof rec);
    // A record comes from a file or a peer: everything it claims is checked before it is used.
    ZOO_CHECK_T(BALG_CBIR_MODULE,
                rec.head.attr_num >= 0 && rec.head.attr_num <= CBIR_MAX_ATTR_GROUP,
                "(attr_num <= 5)", "more attribute groups than a record holds", BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_CBIR_MODULE, rec.feat_channel <= CBIR_MAX_FEAT, "(feat_channel <= 128)",
                "more feature values than a record holds", BALG_OX_EINVAL);
    std::memcpy(&f->head_info, &rec.head, sizeof f->head_info);
    ZOO_CALL(BALG_CBIR_MODULE,
             "cbir_io_head(\"cbir\", &cbir_feat->head_info, global_data->print_flag)",
             cbir_io_head("cbir", &f->head_info, print_switch));
    f->attr_group_num = rec.head.attr_num;
    // The groups lie one after another in a flat float array: class count, softmax flag, then a
    // class and confidence pair per class. A group of three classes takes 2 + 6 = 8 values, so the
    // next one starts at p + 8.
    int32_t p = 0;
    for (int32_t g = 0; g < f->attr_group_num; ++g) {
        // Makes sure the two leading values are inside the array before the count is read from it.
        ZOO_CHECK_T(BALG_CBIR_MODULE, p + 2 <= CBIR_MAX_ATTR_VALUES, "(attr data < 480)",
                    "attribute data past offset 480", BALG_OX_EINVAL);
        // The range is checked while the count is still a float, because converting a value that
        // does not fit an int32_t is undefined. NaN fails both comparisons and is rejected too.
        const float nv = rec.attr[p];
        ZOO_CHECK_T(BALG_CBIR_MODULE, nv >= 0.0f && nv <= static_cast<float>(CBIR_MAX_ATTR_CLASS),
                    "(num <= 20)", "more classes in a group than a record holds", BALG_OX_EINVAL);
        const auto num = static_cast<int32_t>(nv);
        // Now that the count is known, the whole group with its pairs must fit as well, which
        // covers all reads in the loop below.
        ZOO_CHECK_T(BALG_CBIR_MODULE, p + 2 + 2 * num <= CBIR_MAX_ATTR_VALUES, "(attr data < 480)",
                    "attribute data past offset 480", BALG_OX_EINVAL);
        cbir_attr_group_t& a = f->attr_group[g];
        a.num = num;
        a.softmax_flag = static_cast<int32_t>(rec.attr[p + 1]);
        for (int32_t k = 0; k < num; ++k) {
            a.class_id[k] = static_cast<int32_t>(rec.attr[p + 2 + 2 * k]);
            a.confidence[k] = rec.attr[p + 3 + 2 * k];
        }
        p += 2 + 2 * num;
    }
    ZOO_CALL(BALG_CBIR_MODULE,
             "cbir_io_attr(\"cbir\", cbir_feat->attr_group, cbir_feat->attr_group_num, "
             "global_data->print_flag)",
             cbir_io_attr("cbir", f->attr_group, f->attr_group_num, print_switch));
    // The earlier check sets only an upper limit, so a negative channel count gets this far.
    // Skipping it here matters, since it would turn into a huge size in the copy. Without a
    // feature the feature fields of f keep their former values.
    if (rec.feat_channel > 0) {
        f->feat_type = rec.feat_type;
        f->feat_channel = rec.feat_channel;
        f->feat_version = rec.feat_version;
        std::memcpy(f->feat, rec.feat, static_cast<size_t>(rec.feat_channel) * sizeof(float));
        ZOO_LOGI(BALG_CBIR_MODULE, "[cbir] real feature version: %d, channel: %d, type: %d\n",
                 f->feat_version, f->feat_channel, f->feat_type);
    }
    return 0;
}

// Loads one record from the start of a file, parses it into f and prints it; bytes after the first
// record are ignored. The file is closed right after reading, and the buffer is released on the
// paths that follow its allocation.
extern "C" int32_t cbir_control_print_attr_inner(const char* file_name, cbir_feat* f) {
    ZOO_CHECK(BALG_CBIR_MODULE, (file_name != NULL), "cbir_control_print_attr file_name is null",
              BALG_OX_EINVAL);
    FILE* fp = std::fopen(file_name, "rb");
    ZOO_CHECK(BALG_CBIR_MODULE, (fp != NULL), "fp is null", BALG_OX_EINVAL);
    auto* feat = static_cast<uint8_t*>(std::malloc(CBIR_FEAT_RECORD_SIZE));
    if (!feat) {
        ZOO_LOGE(BALG_CBIR_MODULE, "feat is null\n");
        std::fclose(fp);
        return BALG_OX_EFAIL;
    }
    const size_t got = std::fread(feat, 1, CBIR_FEAT_RECORD_SIZE, fp);
    std::fclose(fp);
    // The parser reads a full record and cannot tell how much was filled in, so a short file has
    // to be refused here.
    if (got < CBIR_FEAT_RECORD_SIZE) {
        ZOO_LOGE(BALG_CBIR_MODULE, "Read error: expected %d bytes, got %d bytes\n",
                 CBIR_FEAT_RECORD_SIZE, static_cast<int32_t>(got));
        std::free(feat);
        return BALG_OX_EFAIL;
    }
    const int32_t r = cbir_parse_feat(feat, f, 1);
    // The buffer can go whatever the result, because the parser copies values into f and keeps no
    // pointer to it.
    std::free(feat);
    return r;
}

extern "C" int32_t cbir_control_print_attr(const char* file_name) {
    cbir_feat feat_info;
    // Cleared because the parser does not touch the fields of an absent feature.
    std::memset(&feat_info, 0, sizeof feat_info);
    ZOO_CALL(BALG_CBIR_MODULE, "cbir_control_print_attr_inner(file_name, &feat_info)",
             cbir_control_print_attr_inner(file_name, &feat_info));
    return 0;
}

// Expects an array of at least two file names. Each record is printed as it is loaded, and then
// the score.
extern "C" int32_t cbir_control_calc_consin(const char* const* names) {
    ZOO_CHECK_T(BALG_CBIR_MODULE, names != NULL && names[0] != NULL, "(file_name1 != NULL)",
                "cbir_control_print_attr file_name1 is null", BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_CBIR_MODULE, names[1] != NULL, "(file_name2 != NULL)",
                "cbir_control_print_attr file_name2 is null", BALG_OX_EINVAL);
    cbir_feat feat1, feat2;
    // With both records cleared, a file without a feature has version and channel 0, and
    // check_pair takes that as no feature match.
    std::memset(&feat1, 0, sizeof feat1);
    std::memset(&feat2, 0, sizeof feat2);
    ZOO_CALL(BALG_CBIR_MODULE, "cbir_control_print_attr_inner(file_name1, &feat1)",
             cbir_control_print_attr_inner(names[0], &feat1));
    ZOO_CALL(BALG_CBIR_MODULE, "cbir_control_print_attr_inner(file_name2, &feat2)",
             cbir_control_print_attr_inner(names[1], &feat2));
    float score = 0.0f;
    // The last argument prints the similarities to standard output. The score itself is not handed
    // back, so the return value tells only whether the steps succeeded.
    ZOO_CALL(BALG_CBIR_MODULE, "cbir_feat_match(&feat1, &feat2, &score, 1)",
             cbir_feat_match(&feat1, &feat2, &score, 1));
    return 0;
}

// The value of s selects the form: 0 writes a summary to the log, 1 the same summary to standard
// output, and anything larger a table with one field per line. A negative value prints nothing and
// still returns 0.
extern "C" int32_t cbir_io_head(const char* module, const cbir_head_info_t* h, int32_t s) {
    ZOO_CHECK(BALG_CBIR_MODULE, (module != NULL), "please check cbir_io_head module",
              BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_CBIR_MODULE, h != NULL, "(head_info != NULL)",
                "please check cbir_io_head head_info", BALG_OX_EINVAL);
    // The stored version may fill all 16 bytes without a terminator; the zeroed seventeenth byte
    // ends the string for %s.
    char version[17] = {};
    std::memcpy(version, h->version, 16);
    if (s == 0) {
        ZOO_LOGI(BALG_CBIR_MODULE, "[head]---------------%s_%s-----------------\n", module,
                 "cbir_io_head");
        ZOO_LOGI(BALG_CBIR_MODULE,
                 "[head] id: %d, rect(%d,%d, %d,%d), version: %s, bold_type: %d, sub_type: %d, "
                 "mode: %d, attr_num: %d\n",
                 h->id, h->rect[0], h->rect[1], h->rect[2], h->rect[3], version, h->bold_type,
                 h->sub_type, h->mode, h->attr_num);
        ZOO_LOGI(BALG_CBIR_MODULE, "[head]---------------%s_%s_end-------------\n", module,
                 "cbir_io_head");
    } else if (s == 1) {
        std::printf("\n[head]---------------%s_%s-----------------\n", module, "cbir_io_head");
        std::printf(
            "[head] id: %d, rect(%d,%d, %d,%d), version: %s, bold_type: %d, sub_type: %d, mode: "
            "%d, attr_num: %d\n",
            h->id, h->rect[0], h->rect[1], h->rect[2], h->rect[3], version, h->bold_type,
            h->sub_type, h->mode, h->attr_num);
        std::printf("[head]---------------%s_%s_end---------------\n", module, "cbir_io_head");
    } else if (s > 1) {
        zoo_print(ZOO_YELLOW, "[head]---------------%s_%s-----------------\n", module,
                  "cbir_io_head");
        zoo_print(ZOO_YELLOW, "[head]\tbyte_size             |\t       %d|\n", h->byte_size);
        zoo_print(ZOO_YELLOW, "[head]\ttype                  |\t       %d|\n", h->type);
        zoo_print(ZOO_YELLOW, "[head]\tversion               |\t       %s|\n", version);
        zoo_print(ZOO_YELLOW, "[head]\tbold_type             |\t       %d|\n", h->bold_type);
        zoo_print(ZOO_YELLOW, "[head]\tconfidence            |\t       %f|\n",
                  static_cast<double>(h->confidence));
        zoo_print(ZOO_YELLOW, "[head]\trect                  |\t       (%d,%d),(%d,%d)|\n",
                  h->rect[0], h->rect[1], h->rect[2], h->rect[3]);
        zoo_print(ZOO_YELLOW, "[head]\tmode                  |\t       %d|\n", h->mode);
        zoo_print(ZOO_YELLOW, "[head]\tid                    |\t       %d|\n", h->id);
        zoo_print(ZOO_YELLOW, "[head]\tsub_type              |\t       %d|\n", h->sub_type);
        zoo_print(ZOO_YELLOW, "[head]\tattr_num              |\t       %d|\n", h->attr_num);
        zoo_print(ZOO_YELLOW, "[head]\tattr_id\t      attr_type\t    attr_type_num\t\t\n");
        // Bounded by the array size as well, since a head can be passed in without having gone
        // through the parser's check.
        for (int32_t i = 0; i < h->attr_num && i < CBIR_MAX_ATTR_GROUP; ++i)
            zoo_print(ZOO_YELLOW, "[head]\t    %d\t\t        %d\t       %d\t\t\n", i,
                      h->attr_type[i], h->attr_type_num[i]);
    }
    return 0;
}

namespace {

// Prints just the confidences, one line per group, and leaves out class ids and flags. Both loops
// stop at the array limits even if the counts are larger.
int32_t cbir_io_attr_simple(const char* module, const cbir_attr_group_t* groups, int32_t count) {
    zoo_print(ZOO_YELLOW, "[attr]---------------%s_%s-----------------\n", module,
              "cbir_io_attr_simple");
    for (int32_t g = 0; g < count && g < CBIR_MAX_ATTR_GROUP; ++g) {
        std::printf("attr%d: ", g);
        for (int32_t k = 0; k < groups[g].num && k < CBIR_MAX_ATTR_CLASS; ++k)
            std::printf("%.3f,", static_cast<double>(groups[g].confidence[k]));
        std::printf("\n");
    }
    zoo_print(ZOO_YELLOW, "[attr]---------------%s end -----------------\n", "cbir_io_attr_simple");
    return 0;
}

}  // namespace

// Differs from cbir_io_head in how it treats s = 0: the short form is printed only if the module's
// log level is at least 4, and it uses the same print calls as s = 1 instead of the log. Larger
// values print the full table, negative ones nothing.
extern "C" int32_t cbir_io_attr(const char* module, const cbir_attr_group_t* groups, int32_t count,
                                int32_t s) {
    ZOO_CHECK(BALG_CBIR_MODULE, (module != NULL), "please check cbir_io_attr module",
              BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_CBIR_MODULE, groups != NULL, "(attr_group != NULL)",
                "please check cbir_io_attr attr_group", BALG_OX_EINVAL);
    if ((s == 0 && alg_log_get_level(BALG_CBIR_MODULE) >= 4) || s == 1) {
        ZOO_CALL(BALG_CBIR_MODULE, "cbir_io_attr_simple(module, attr_group, attr_group_num)",
                 cbir_io_attr_simple(module, groups, count));
    } else if (s > 1) {
        zoo_print(ZOO_YELLOW, "[attr]---------------%s_%s-----------------\n", module,
                  "cbir_io_attr");
        // The same double bounds as in the short form, because count and num come from the caller.
        for (int32_t g = 0; g < count && g < CBIR_MAX_ATTR_GROUP; ++g) {
            zoo_print(ZOO_YELLOW, "[attr]---------------%s-----------------\n", "cbir_io_attr");
            zoo_print(ZOO_YELLOW, "[attr]\tsoftmax_flag          |\t       %d|\n",
                      groups[g].softmax_flag);
            zoo_print(ZOO_YELLOW, "[attr]\treal_feat_channel     |\t       %d|\n", groups[g].num);
            zoo_print(ZOO_YELLOW, "[attr]\t index\t      bold_type\t    confidence\t\t\n");
            for (int32_t k = 0; k < groups[g].num && k < CBIR_MAX_ATTR_CLASS; ++k)
                zoo_print(ZOO_YELLOW, "[attr]\t    %d\t\t        %d\t       %f\t\t\n", k,
                          groups[g].class_id[k], static_cast<double>(groups[g].confidence[k]));
            zoo_print(ZOO_YELLOW, "[attr]---------------%s end -----------------\n",
                      "cbir_io_attr");
        }
    }
    return 0;
}
