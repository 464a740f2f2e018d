// Overlap suppression of the detection decoders over one group of centre-size boxes.
#ifndef KV_PLUGIN_KERNELS_OVERLAP_SUPPRESS_H
#define KV_PLUGIN_KERNELS_OVERLAP_SUPPRESS_H

#include <cmath>
#include <cstdint>

namespace kvkern {

// Which box of a pair whose scores do not compare (a NaN score) is cleared: each decoder keeps
// the rule it has always had.
enum class UnorderedScores { ClearLater, ClearEarlier };

// Of two boxes overlapping past `overall`, or past their class's `classLimit(cls)` when `byClass`,
// the weaker is cleared (score 0), pairs taken in the group's order; a cleared box is passed over.
// Box has cx, cy, w, h, score and cls.
template <class Box, class ClassLimit>
void suppressOverlaps(Box* boxes, int64_t n, float overall, bool byClass,
                      const ClassLimit& classLimit, UnorderedScores unordered) {
    for (int64_t i = 0; i < n; ++i) {
        if (boxes[i].score == 0) continue;
        for (int64_t j = i + 1; j < n; ++j) {
            Box& a = boxes[i];
            Box& b = boxes[j];
            if (b.score == 0) continue;
            float ow = (a.w + b.w) / 2 - std::fabs(a.cx - b.cx);
            float oh = (a.h + b.h) / 2 - std::fabs(a.cy - b.cy);
            if (!(ow > 0 && oh > 0)) continue;
            ow = std::fmin(ow, std::fmin(a.w, b.w));
            oh = std::fmin(oh, std::fmin(a.h, b.h));
            const float inter = ow * oh;
            const float iou = inter / (a.w * a.h + b.w * b.h - inter);
            if (iou == 0) continue;
            if (!(iou > overall || (byClass && a.cls == b.cls && iou > classLimit(a.cls))))
                continue;
            const bool clearEarlier = unordered == UnorderedScores::ClearEarlier
                                          ? !(b.score <= a.score)
                                          : b.score > a.score;
            if (clearEarlier) {
                a.score = 0;
                break;
            }
            b.score = 0;
        }
    }
}

}  // namespace kvkern

#endif
