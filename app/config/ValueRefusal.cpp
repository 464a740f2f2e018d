#include "app/config/ValueRefusal.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

namespace {

// A long value (a list of thousands of points) is named by its start: the line stays readable.
constexpr size_t kValueTextLimit = 80;

std::string valueText(const Json::Value& v) {
    std::string text = jsonCompact(v);
    if (text.size() > kValueTextLimit) text = text.substr(0, kValueTextLimit) + "...";
    return text;
}

// A number JsonCpp holds as such; a text that reads as one ("NaN", "12") is no number.
bool finiteNumber(const Json::Value& v, double& out) {
    if (!v.isNumeric() || v.isBool()) return false;
    out = v.asDouble();
    return std::isfinite(out);
}

const char* const kGridPoint = "a point [x, y] of the 0..8191 grid";

// A bound as the reader types it: a whole number in all its digits (4294967295 / 100 is
// 42949672.95, not 4.29497e+07), any other in the fewest digits that read back as the same value
// (as the same float for a float's bound: FLT_MAX is 3.4028235e+38).
std::string numberText(double d) {
    char text[40];
    if (d == std::floor(d) && std::fabs(d) <= 9007199254740992.0) {
        std::snprintf(text, sizeof text, "%.0f", d);
        return text;
    }
    const bool isFloat = std::fabs(d) <= FLT_MAX && static_cast<double>(static_cast<float>(d)) == d;
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, d);
        if (isFloat ? std::strtof(text, nullptr) == static_cast<float>(d)
                    : std::strtod(text, nullptr) == d)
            break;
    }
    return text;
}

}  // namespace

std::string CValueRefusal::text() const {
    if (!refused()) return std::string();
    if (m_missing) return m_member + " is missing: " + m_mustBe;
    return m_member + " is " + m_value + ", not " + m_mustBe;
}

void CValueRefusal::refuse(const std::string& member, const Json::Value& value,
                           const std::string& mustBe) {
    if (refused()) return;
    m_member = member.empty() ? std::string("the value") : member;
    m_value = valueText(value);
    m_mustBe = mustBe;
}

void CValueRefusal::refuseMissing(const std::string& member, const std::string& why) {
    if (refused()) return;
    refuse(member, Json::Value(), why);
    m_missing = true;
}

void CValueRefusal::clear() {
    m_member.clear();
    m_value.clear();
    m_mustBe.clear();
    m_missing = false;
}

std::string memberPath(const std::string& path, const char* key) {
    if (path.empty()) return key;
    return path + "." + key;
}

std::string memberPath(const std::string& path, Json::ArrayIndex index) {
    return path + "[" + std::to_string(index) + "]";
}

std::string integerRange(int64_t min, int64_t max) {
    return "an integer from " + std::to_string(min) + " to " + std::to_string(max);
}

std::string oneOfNames(const Infra::NameValue* table) {
    std::string names;
    size_t count = 0;
    for (const Infra::NameValue* row = table; row != nullptr && row->name != nullptr; ++row)
        ++count;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) names += i + 1 == count ? " or " : ", ";
        names += table[i].name;
    }
    return "one of " + names;
}

bool checkInteger(const Json::Value& v, int64_t min, int64_t max, const std::string& member,
                  CValueRefusal& refusal) {
    if (v.isNull()) return true;
    double d = 0.0;
    bool ok = finiteNumber(v, d) && d == std::floor(d) && d >= static_cast<double>(min) &&
              d <= static_cast<double>(max);
    // Past 2^53 a double no longer tells neighbouring integers apart: the integer itself decides.
    if (ok && v.isInt64())
        ok = v.asInt64() >= min && v.asInt64() <= max;
    else if (ok && v.isUInt64())
        ok = max >= 0 && v.asUInt64() <= static_cast<uint64_t>(max);
    if (!ok) refusal.refuse(member, v, integerRange(min, max));
    return ok;
}

bool checkNumber(const Json::Value& v, double min, double max, const std::string& member,
                 CValueRefusal& refusal) {
    if (v.isNull()) return true;
    double d = 0.0;
    if (finiteNumber(v, d) && d >= min && d <= max) return true;
    refusal.refuse(member, v, "a number from " + numberText(min) + " to " + numberText(max));
    return false;
}

bool checkGridValue(const Json::Value& v, const std::string& member, CValueRefusal& refusal) {
    if (v.isNull()) return true;
    double d = 0.0;
    if (finiteNumber(v, d) && d >= 0.0 && d <= kConfigGridMax) return true;
    refusal.refuse(member, v, "a number from 0 to 8191 (the configuration grid)");
    return false;
}

bool checkGridPoint(const Json::Value& point, const std::string& member, CValueRefusal& refusal) {
    if (point.isNull()) return true;
    double x = 0.0, y = 0.0;
    if (point.isArray() && point.size() == 2 && finiteNumber(point[0u], x) &&
        finiteNumber(point[1u], y) && x >= 0.0 && x <= kConfigGridMax && y >= 0.0 &&
        y <= kConfigGridMax)
        return true;
    refusal.refuse(member, point, kGridPoint);
    return false;
}

bool checkGridPoints(const Json::Value& list, const std::string& member, CValueRefusal& refusal) {
    if (list.isNull()) return true;
    if (!list.isArray()) {
        refusal.refuse(member, list, "a list of points [[x, y], ...] of the 0..8191 grid");
        return false;
    }
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        // An element left null is no point either: the line would run through (0, 0).
        if (list[i].isNull()) {
            refusal.refuse(memberPath(member, i), list[i], kGridPoint);
            return false;
        }
        if (!checkGridPoint(list[i], memberPath(member, i), refusal)) return false;
    }
    return true;
}

bool checkPointCount(const Json::Value& list, Json::ArrayIndex min, const char* shape,
                     const std::string& member, CValueRefusal& refusal) {
    if (!list.isArray() || list.size() >= min) return true;
    refusal.refuse(member, list,
                   std::string("a ") + shape + " of at least " + std::to_string(min) +
                       " points [x, y] of the 0..8191 grid");
    return false;
}

bool checkName(const Json::Value& v, const Infra::NameValue* table, const std::string& member,
               CValueRefusal& refusal) {
    if (v.isNull()) return true;
    if (v.isString() && Infra::getIndex(table, v.asCString()) >= 0) return true;
    refusal.refuse(member, v, oneOfNames(table));
    return false;
}

namespace {

struct GridXY {
    double x, y;
};

// The points of a list of points [x, y] of numbers; false when an element is none.
bool pointsOf(const Json::Value& list, std::vector<GridXY>& points) {
    for (const Json::Value& p : list) {
        GridXY xy{0.0, 0.0};
        if (!p.isArray() || p.size() != 2 || !finiteNumber(p[0u], xy.x) ||
            !finiteNumber(p[1u], xy.y))
            return false;
        points.push_back(xy);
    }
    return true;
}

bool samePoint(const GridXY& a, const GridXY& b) {
    return a.x == b.x && a.y == b.y;
}

// Whether the points span a line of some length (not all one point) or, for a region, a
// surface (not all on one line).
bool spans(const std::vector<GridXY>& points, DrawnShape shape) {
    size_t other = 1;
    while (other < points.size() && samePoint(points[other], points[0])) ++other;
    if (other == points.size()) return false;
    if (shape == DrawnShape::line) return true;
    const GridXY& a = points[0];
    const GridXY& b = points[other];
    for (const GridXY& c : points)
        if ((b.x - a.x) * (c.y - a.y) != (b.y - a.y) * (c.x - a.x)) return true;
    return false;
}

}  // namespace

bool checkShape(const Json::Value& list, DrawnShape shape, const std::string& member,
                CValueRefusal& refusal) {
    const bool line = shape == DrawnShape::line;
    const char* name = line ? "line" : "region";
    if (!checkPointCount(list, line ? 2 : 3, name, member, refusal)) return false;
    std::vector<GridXY> points;
    if (!list.isArray() || !pointsOf(list, points) || spans(points, shape)) return true;
    refusal.refuse(member, list,
                   line ? "a line of at least 2 points [x, y] of the 0..8191 grid that are not "
                          "all one point"
                        : "a region of at least 3 points [x, y] of the 0..8191 grid that do not "
                          "all lie on one line");
    return false;
}

bool checkStaff(const Json::Value& staff, double maxLength, const Infra::NameValue* types,
                const std::string& member, CValueRefusal& refusal) {
    if (!staff.isNull() && !staff.isObject()) {
        refusal.refuse(member, staff,
                       "a staff {\"Start\": [x, y], \"End\": [x, y], \"Length\": metres}");
        return false;
    }
    const Json::Value& start = jsonMember(staff, "Start");
    const Json::Value& end = jsonMember(staff, "End");
    const Json::Value& length = jsonMember(staff, "Length");
    bool ok = checkGridPoint(start, memberPath(member, "Start"), refusal);
    ok = checkGridPoint(end, memberPath(member, "End"), refusal) && ok;
    ok = checkNumber(length, 0.0, maxLength, memberPath(member, "Length"), refusal) && ok;
    ok = checkName(jsonMember(staff, "Type"), types, memberPath(member, "Type"), refusal) && ok;
    if (!ok || (start.isNull() && end.isNull())) return ok;
    static const char* const kNeeds = "a staff needs its \"Start\", \"End\" and \"Length\"";
    for (const char* key : {"Start", "End", "Length"})
        if (jsonMember(staff, key).isNull()) {
            refusal.refuseMissing(memberPath(member, key), kNeeds);
            return false;
        }
    if (start[0u].asDouble() == end[0u].asDouble() && start[1u].asDouble() == end[1u].asDouble()) {
        refusal.refuse(memberPath(member, "End"), end,
                       "a point [x, y] of the 0..8191 grid other than \"Start\" (a staff of "
                       "some length)");
        return false;
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
