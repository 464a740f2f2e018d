// A value of a document from outside (a rule, a scene, a module, the product definition) that its
// reader cannot take: a text where a number goes, a point off the 0..8191 grid, a number the
// field cannot hold, a name no table knows. Reading such a value as 0 would run the analysis on
// something the user never configured and report it as clean; the reader records it here instead,
// and the configuration that holds it is refused with a line that names the member and the value.
// A member that is absent (or null) is no refusal: it keeps its default.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <limits>
#include <string>

#include "app/infra/NameValue.h"

namespace Zorvan {
namespace Intelli {

// The configuration grid: coordinates and pixel sizes run from 0 to 8191 on each axis.
constexpr int kConfigGridMax = 8191;

class CValueRefusal {
public:
    bool refused() const { return !m_member.empty(); }
    // "<member> is <value>, not <what it must be>", e.g. `Sensitivity is "NaN", not an integer
    // from 0 to 255`; empty when nothing was refused.
    std::string text() const;
    const std::string& member() const { return m_member; }
    // Records the first refusal only: the line names what must be mended first.
    void refuse(const std::string& member, const Json::Value& value, const std::string& mustBe);
    // A member left out that the reader cannot do without: "<member> is missing: <why>".
    void refuseMissing(const std::string& member, const std::string& why);
    void clear();

private:
    std::string m_member;
    std::string m_value;
    std::string m_mustBe;
    bool m_missing = false;
};

// Member paths as the line names them: "SizeFilter" + "MinSize" = "SizeFilter.MinSize",
// "DetectLine" + 2 = "DetectLine[2]".
std::string memberPath(const std::string& path, const char* key);
std::string memberPath(const std::string& path, Json::ArrayIndex index);

// "an integer from <min> to <max>".
std::string integerRange(int64_t min, int64_t max);
// "one of A, B or C" from a name/value table.
std::string oneOfNames(const Infra::NameValue* table);

// Each check passes a null value (the member is left out) and a value the member takes; any other
// value is recorded in the refusal and answers false.
// An integer (a JSON number without a fraction) from min to max.
bool checkInteger(const Json::Value& v, int64_t min, int64_t max, const std::string& member,
                  CValueRefusal& refusal);
// The same with the range of the field type T the value is stored in.
template <class T>
bool checkFits(const Json::Value& v, const std::string& member, CValueRefusal& refusal) {
    return checkInteger(v, static_cast<int64_t>(std::numeric_limits<T>::min()),
                        static_cast<int64_t>(std::numeric_limits<T>::max()), member, refusal);
}
// A finite number from min to max.
bool checkNumber(const Json::Value& v, double min, double max, const std::string& member,
                 CValueRefusal& refusal);
// One coordinate or pixel size of the grid: a number from 0 to 8191.
bool checkGridValue(const Json::Value& v, const std::string& member, CValueRefusal& refusal);
// A point (or a width and height) [x, y] of the grid.
bool checkGridPoint(const Json::Value& point, const std::string& member, CValueRefusal& refusal);
// A list of grid points [[x, y], ...].
bool checkGridPoints(const Json::Value& list, const std::string& member, CValueRefusal& refusal);
// A list of at least `min` points, as a `shape` ("line", "region") needs them: the analysis
// takes no line of one point or region of two, and refuses the whole rule table for it. A list
// that is no list is not looked at (checkGridPoints names it).
bool checkPointCount(const Json::Value& list, Json::ArrayIndex min, const char* shape,
                     const std::string& member, CValueRefusal& refusal);
// A text the table knows.
bool checkName(const Json::Value& v, const Infra::NameValue* table, const std::string& member,
               CValueRefusal& refusal);

// What a list of points draws.
enum class DrawnShape { line, region };
// A list of points that draws its shape: a line of at least two points that are not all one
// point, a region of at least three that do not all lie on one line. The analysis takes a line of
// no length or a region of no area and never fires on it, in a run that looks clean; such a list
// is refused as one of too few points is. A list that is no list, or holds an element that is no
// point [x, y] of numbers, is not looked at (checkGridPoints names it).
bool checkShape(const Json::Value& list, DrawnShape shape, const std::string& member,
                CValueRefusal& refusal);

// A measuring staff of a calibration, {"Start": [x, y], "End": [x, y], "Length": metres, "Type":
// name} at `member`: its ends on the grid and apart, its length from 0 to maxLength, its type one
// of the table's. A staff with neither end is one not drawn (the default calibration's staffs
// hold only a length) and only its values are looked at; a drawn staff needs both ends and its
// length, which the analysis would take as 0 (a length left out) or as the picture's corner.
bool checkStaff(const Json::Value& staff, double maxLength, const Infra::NameValue* types,
                const std::string& member, CValueRefusal& refusal);

}  // namespace Intelli
}  // namespace Zorvan
