// The PTD workflow's rules: the "ISET" records stored with their filters in the plug-in's
// numbering, their dump, and the evaluation at most once a second that makes the alarm records.
#include <cstring>

#include "app/workflows/workflow_ptd_steps.h"

namespace ptd {
namespace {

// Turns stored rule records into alarm records, using the object list that the result callback has
// just updated. saveRule replaces the rules, translates their filters and resets their times;
// evaluate then walks the rules one by one, with checkNodes setting each node's check flags,
// decide combining them into the alarm flag and writeAlarm copying the flagged nodes out. The
// flags live in the nodes and are shared by all rules, so they are cleared before each rule. Alarm
// times per rule and the rule ids kept in each node carry over between evaluations and hold back
// repeats.
bool inAnyRegion(const WKFL_REGION30* regions, uint32_t count, int cx, int cy) {
    const uint32_t n = count > PTD_REGIONS ? PTD_REGIONS : count;
    for (uint32_t i = 0; i < n; ++i)
        if (inPolygon(regions[i], cx, cy)) return true;
    return false;
}

// saveRule stores filterNum as received, so loops over the filters take their bound from here: a
// count of 25 gives 20.
uint32_t filtersOf(const PtdRuleBody& r) {
    return r.filterNum > PTD_FILTERS ? PTD_FILTERS : r.filterNum;
}

bool typeMatches(const PtdRuleBody& rule, const Node* n) {
    const int row = rowOfAlg(n->type, static_cast<int32_t>(n->sType));
    // A row with algSub -1 covers every subtype. saveRule stores that -1 as 0xFFFFFFFF in the
    // filter, which would not equal the node's real subtype, so the subtype comparison is waived
    // for such rows.
    const bool anySub = row >= 0 && kTypes[row].algSub == -1;
    for (uint32_t i = 0; i < filtersOf(rule); ++i) {
        const PtdFilterBody& f = rule.filters[i];
        if (f.enable == 0 || f.type != n->type) continue;
        if (f.subtype != n->sType && !anySub) continue;
        // The confidence must exceed the threshold: with 60, a node at 60 fails and one at 61
        // matches. One matching filter is enough.
        if (static_cast<int32_t>(f.threshold) < n->conf) return true;
    }
    return false;
}

// Subtracts the smaller from the larger, so a clock that stepped back gives a plain distance
// instead of a wrapped unsigned value.
int64_t absDiff(uint64_t a, uint64_t b) {
    return a > b ? static_cast<int64_t>(a - b) : static_cast<int64_t>(b - a);
}

// The check table of one rule for every node: one evaluation's alarms all see the rule's times
// as they were when it began.
void checkNodes(Ptd* p, int ri, uint64_t now) {
    const PtdRuleBody& r = p->rules[ri];
    const uint64_t detMs = 1000ull * r.detectInterval, rptMs = 1000ull * r.reportInterval;
    for (Node* n = p->mgr->head.next; n != &p->mgr->head; n = n->next) {
        n->inType = typeMatches(r, n);
        // A node is placed by the centre of its box alone; a box that overlaps a region with its
        // centre outside does not count as inside.
        const int cx = n->x0 + (n->x1 - n->x0) / 2, cy = n->y0 + (n->y1 - n->y0) / 2;
        n->inMsk = inAnyRegion(r.exclude, r.excludeNum, cx, cy);
        n->inDet = inAnyRegion(r.detect, r.detectNum, cx, cy);
        // Both times at 0 mean the rule has not alarmed since it was stored, so its first alarm
        // waits for no interval.
        if (p->lastAlarm[ri] != 0 || p->lastReport[ri] != 0) {
            // The interval must be exceeded: at 10 s, 10000 ms is too early and 10001 ms passes.
            // decide sets both times to the same value, so the longer of the two intervals is the
            // one that counts.
            n->inDetTime = absDiff(now, p->lastAlarm[ri]) > static_cast<int64_t>(detMs);
            n->inRptTime = absDiff(now, p->lastReport[ri]) > static_cast<int64_t>(rptMs);
        } else {
            n->inDetTime = n->inRptTime = 1;
        }
        // A node that already carries this rule's id is kept from alarming for it again. Entries
        // of 0 are free places, not ids.
        if (r.dupFilter != 0)
            for (uint8_t id : n->ruleIdList)
                if (id != 0 && id == r.ruleId) n->inRptFilt = 1;
    }
}

// The decision of one rule: the nodes that alarm get their flag; returns how many did.
uint32_t decide(Ptd* p, int ri, uint64_t now, bool verbose) {
    const uint8_t ruleId = p->rules[ri].ruleId;
    uint32_t alarmed = 0;
    for (Node* n = p->mgr->head.next; n != &p->mgr->head; n = n->next) {
        if (n->inType && n->inDet && !n->inMsk && !n->inRptFilt && n->inDetTime && n->inRptTime) {
            n->iter = 1;
            ++alarmed;
            // Changing the times inside the loop does not affect the nodes still to come, as their
            // time flags were set by checkNodes.
            p->lastAlarm[ri] = p->lastReport[ri] = now;
            bool put = false;
            // The id goes into the first free entry. When all 32 are taken the alarm still stands,
            // only the id is not recorded.
            for (uint8_t& id : n->ruleIdList)
                if (id == 0) {
                    id = ruleId;
                    put = true;
                    break;
                }
            if (!put) PTD_LOG(OSA_LOG_WARN, "ruleIdList is Full.\n");
        }
        if (verbose)
            PTD_LOG(OSA_LOG_INFO,
                    "[PTD] id:%u type:%d sType:%d conf:%d [inType:%u inDet:%u inMsk:%u "
                    "inRptFilt:%u inDetTime:%u "
                    "inRptTime:%u] iter:%u (%d,%d)(%d,%d) algId:%u\n",
                    n->id, n->type, n->sType, n->conf, n->inType, n->inDet, n->inMsk, n->inRptFilt,
                    n->inDetTime, n->inRptTime, n->iter, n->x0, n->y0, n->x1, n->y1, n->algId);
    }
    return alarmed;
}

// The alarm record of one rule: its head and one object per node with the alarm flag.
void writeAlarm(Ptd* p, const PtdRuleBody& r, uint32_t alarmed, uint32_t seq, uint8_t* at) {
    // alarmed must equal the number of nodes with iter set: it is the count a reader steps by, and
    // evaluate sized the record from it.
    const PtdAlarmHead h{r.ruleId, r.drawRect, r.ruleType, alarmed, 0};
    std::memcpy(at, &h, sizeof h);
    uint8_t* o = at + sizeof h;
    for (Node* n = p->mgr->head.next; n != &p->mgr->head; n = n->next) {
        if (!n->iter) continue;
        int row = rowOfAlg(n->type, static_cast<int32_t>(n->sType));
        if (row < 0) row = 0;
        int32_t conf = n->conf;
        // Only the copy in the record is raised, the node keeps its own confidence: 55 goes out as
        // 81, while 70 stays 70.
        if (p->adjConfEn && conf <= 69) {
            conf = 81;
            PTD_LOG(OSA_LOG_TRACE, "[%u] adjust conf id:%u\n", p->chn, n->id);
        }
        PtdAlarmObject a{};
        a.id = n->id;
        a.type = kTypes[row].appType;
        a.subtype = kTypes[row].appSub;
        a.state = n->state;
        a.confidence = static_cast<uint32_t>(conf);
        a.box[0] = n->x0, a.box[1] = n->y0, a.box[2] = n->x1, a.box[3] = n->y1;
        a.frameSeq = seq;
        a.name = kTypes[row].name;
        a.colour = kTypes[row].colour;
        std::memcpy(o, &a, sizeof a);
        o += sizeof a;
    }
}

}  // namespace

// Counts the edges crossed by a ray running right from the point; an odd count means inside. In
// the square (0,0) (100,0) (100,100) (0,100), the point (50,50) crosses only the edge at x = 100
// and is inside. A region with no points contains nothing, and the modulo is then never reached.
bool inPolygon(const WKFL_REGION30& region, int cx, int cy) {
    const uint32_t n = region.num > PTD_REGION_POINTS ? PTD_REGION_POINTS : region.num;
    bool in = false;
    for (uint32_t i = 0; i < n; ++i) {
        const WKFL_POINT16& a = region.pts[i];
        const WKFL_POINT16& b = region.pts[(i + 1) % n];
        // Horizontal edges are skipped, which also keeps the division below from dividing by zero.
        if (a.y == b.y) continue;
        const int ymin = a.y < b.y ? a.y : b.y, ymax = a.y < b.y ? b.y : a.y;
        // The upper end is excluded, so a ray through a corner shared by a rising pair of edges
        // counts it once, not twice.
        if (cy < ymin || cy >= ymax) continue;
        const double x = a.x + static_cast<double>(cy - a.y) * (b.x - a.x) / (b.y - a.y);
        if (cx < x) in = !in;
    }
    return in;
}

// Adds to *records without resetting it, so the caller must start it at 0. One clock reading
// serves all the rules.
uint32_t evaluate(Ptd* p, uint8_t* area, uint32_t room, uint32_t seq, uint32_t* records) {
    const uint64_t now = WKFL_frameNowMs();
    const bool verbose = (p->print.load() & 4u) != 0;
    uint32_t used = 0;
    for (int ri = 0; ri < p->ruleNum; ++ri) {
        const PtdRuleBody& r = p->rules[ri];
        // Runs even for rules skipped just below; a leftover iter would otherwise put the previous
        // rule's nodes into this rule's record.
        for (Node* n = p->mgr->head.next; n != &p->mgr->head; n = n->next)
            n->inType = n->inDet = n->inMsk = n->inRptFilt = n->inDetTime = n->inRptTime = n->iter =
                0;
        if (r.enable == 0 || r.ruleType != PTD_RULE_TYPE) continue;
        if (verbose) PTD_LOG(OSA_LOG_INFO, "[PTD]=> ruleId:%u decide start\n", r.ruleId);
        checkNodes(p, ri, now);
        const uint32_t alarmed = decide(p, ri, now, verbose);
        if (verbose)
            PTD_LOG(OSA_LOG_INFO, "[PTD]=> ruleId:%u alarmFlag:%u\n", r.ruleId, alarmed ? 1u : 0u);
        if (alarmed == 0) continue;
        const uint32_t bytes = PTD_ALARM_HEAD_BYTES + PTD_ALARM_OBJ_BYTES * alarmed;
        // Checked before anything is written, so a record goes in whole or not at all; three
        // objects need 16 + 3 x 48 = 160 bytes. A later, smaller record may still fit.
        if (used + bytes > room) {
            PTD_LOG(OSA_LOG_ERR, "[%u] alarm area full, rule %u left out\n", p->chn, r.ruleId);
            continue;
        }
        writeAlarm(p, r, alarmed, seq, area + used);
        used += bytes;
        ++*records;
        PTD_LOG(OSA_LOG_INFO,
                "[%u] IVE AlertInfo: { seq:%u ruleId:%u ruleType:%u objNum:%u drawRect:%u }\n",
                p->chn, seq, r.ruleId, r.ruleType, alarmed, r.drawRect);
    }
    return used;
}

// The tracker and the object list are reset before the body is checked, so a refused body leaves
// the old rules in place but an empty list.
int saveRule(Ptd* p, const uint8_t* body, uint32_t len) {
    if (p->mgr->tracker != nullptr && SOT_reset(p->mgr->tracker) != 0) {
        PTD_LOG(OSA_LOG_ERR, "[%u] failed to resetScene\n", p->chn);
        PTD_LOG(OSA_LOG_ERR, "[%u]ptd_sotReset clear faild.\n", p->chn);
    }
    freeAllNodes(p);
    if (len < 2) {
        PTD_LOG(OSA_LOG_ERR, "[%u] ISET body too short (%u)\n", p->chn, len);
        return -1;
    }
    const uint32_t n = body[offsetof(PtdRuleBody, count)], i = body[offsetof(PtdRuleBody, index)];
    // i >= n also refuses a count of 0. The limit pdRuleMaxNum is the size of the rules array, so
    // the copy below cannot run past it.
    if (i >= n || static_cast<int64_t>(n) > p->maxRuleNr || n > p->pdRuleMaxNum) {
        PTD_LOG(OSA_LOG_ERR, "Invalid parameters(%u,%u) > (%d,%u)!\n", i, n, p->maxRuleNr,
                p->pdRuleMaxNum);
        return 0;
    }
    // n comes from one byte, so the product stays far below the 32-bit limit. Two rules need 5832
    // bytes.
    if (len < n * PTD_RULE_BYTES) {
        PTD_LOG(OSA_LOG_ERR, "[%u] ISET body of %u bytes holds fewer than %u rules\n", p->chn, len,
                n);
        return -1;
    }
    std::memset(p->rules, 0, static_cast<size_t>(p->pdRuleMaxNum) * sizeof(PtdRuleBody));
    std::memcpy(p->rules, body, static_cast<size_t>(n) * sizeof(PtdRuleBody));
    p->ruleNum = static_cast<int32_t>(n);
    for (uint32_t k = 0; k < n; ++k) {
        // Zero times let checkNodes pass the new rule's first alarm without waiting.
        p->lastAlarm[k] = p->lastReport[k] = 0;
        PtdRuleBody& r = p->rules[k];
        if (r.filterNum > PTD_FILTERS)
            PTD_LOG(OSA_LOG_WARN, "[%u] rule %u has %u filters, the first %u used\n", p->chn,
                    r.ruleId, r.filterNum, PTD_FILTERS);
        for (uint32_t j = 0; j < filtersOf(r); ++j) {
            PtdFilterBody& f = r.filters[j];
            // rowOfApp gives row 0 for an unknown pair, so the index is valid but such a filter
            // then matches row 0's type. The pair is overwritten in place, and typeMatches can
            // compare it directly with the nodes.
            const TypeRow& row = kTypes[rowOfApp(f.type, f.subtype)];
            f.type = row.algType;
            f.subtype = static_cast<uint32_t>(row.algSub);
            PTD_LOG(OSA_LOG_INFO,
                    "[%u] saveRule ruleId:%u objType:%u objSubType:%u en:%u threshold:%u\n", p->chn,
                    r.ruleId, f.type, f.subtype, f.enable, f.threshold);
        }
    }
    PTD_LOG(OSA_LOG_INFO, "[%u] ptd_saveRule total ruleNum:%d\n", p->chn, p->ruleNum);
    return 0;
}

// Filters show the plug-in's numbering, as saveRule has already translated them. The rule line
// prints the counts as received, while the loops below stay within the arrays.
void dumpRules(Ptd* p) {
    PTD_LOG(OSA_LOG_INFO, "[ptd] dumpRule total ruleNum:%d\n", p->ruleNum);
    for (int i = 0; i < p->ruleNum; ++i) {
        const PtdRuleBody& r = p->rules[i];
        PTD_LOG(OSA_LOG_INFO,
                "[PTD] index:%u ruleId:%u ruleType:%u detInter:%u repInter:%u drawRect:%u "
                "duplicatFilt:%u, objNum:%u, "
                "detReg:%d mskReg:%d\n",
                r.index, r.ruleId, r.ruleType, r.detectInterval, r.reportInterval, r.drawRect,
                r.dupFilter, r.filterNum, static_cast<int>(r.detectNum),
                static_cast<int>(r.excludeNum));
        for (uint32_t j = 0; j < filtersOf(r); ++j) {
            const PtdFilterBody& f = r.filters[j];
            PTD_LOG(OSA_LOG_INFO, "[PTD] objType:%u objSubType:%u en:%u threshold:%u\n", f.type,
                    f.subtype, f.enable, f.threshold);
        }
        const struct {
            const WKFL_REGION30* regions;
            uint32_t count;
            const char* line;
        } lists[] = {{r.detect, r.detectNum, "[PTD] detRegion:[%d] pointNum:%u\n"},
                     {r.exclude, r.excludeNum, "[PTD] maskRegion:[%d] pointNum:%u\n"}};
        for (const auto& l : lists) {
            const uint32_t rn = l.count > PTD_REGIONS ? PTD_REGIONS : l.count;
            for (uint32_t k = 0; k < rn; ++k) {
                const WKFL_REGION30& g = l.regions[k];
                const uint32_t pn = g.num > PTD_REGION_POINTS ? PTD_REGION_POINTS : g.num;
                PTD_LOG(OSA_LOG_INFO, l.line, static_cast<int>(k), pn);
                for (uint32_t q = 0; q < pn; ++q)
                    PTD_LOG(OSA_LOG_INFO, "[PTD] (%d,%d)\n", g.pts[q].x, g.pts[q].y);
            }
        }
    }
}

}  // namespace ptd

extern "C" {

// A null region counts as not containing the point.
int WKFL_ptdInRegion(const WKFL_REGION30* region, int x, int y) {
    return region != nullptr && ptd::inPolygon(*region, x, y) ? 1 : 0;
}

// Adding 1087 = 64 + 1023 makes room for the block head and rounds up to whole KiB: 64 elements
// and 8 rules give (6144 + 16) x 8 = 49280, and the result is 50176.
uint32_t WKFL_ptdCapacity(uint32_t elemPerChn, uint32_t ruleMax) {
    return ((elemPerChn * ptd::kNodeBytes + 16) * ruleMax + 1087) / 1024 * 1024;
}

}  // extern "C"
