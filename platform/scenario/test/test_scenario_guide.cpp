// docs/scenarios.md, the guide to writing a scenario, gives every key of every file as the tables
// the readers go through have it: the same keys, what each holds and its default.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/scenario/ScenarioKeys.h"

namespace {

using kv::scenario::File;
using kv::scenario::Key;
using kv::scenario::Kind;
using kv::scenario::Members;

// Both fields hold the text just as the guide prints it, so a table's row and a guide's row are
// compared as plain strings.
struct Row {
    std::string holds, dflt;
};
using Rows = std::map<std::string, Row>;  // by key path ("channels[].objects[].x")

// Going through a whole number keeps large limits readable: a stream would print the double
// 2147483647 as 2.14748e+09, which no row of the guide would match.
std::string number(double v) {
    std::ostringstream out;
    out << static_cast<long long>(std::llround(v));
    return out.str();
}

// What a key holds, in the guide's words.
std::string holds(const Key& k) {
    switch (k.kind) {
        case Kind::Bool:
            return "true or false";
        case Kind::Int:
            return "number " + number(k.min) + ".." + number(k.max);
        case Kind::Text: {
            if (!k.choices) return "text";
            // For "a|b|c" the loop cuts at 1 and 3 and adds "a" and "b", each with a comma; the
            // rest from 4 on is the last choice, which has no bar after it. A single choice skips
            // the loop.
            std::string out = "one of ", choices = k.choices;
            size_t from = 0, bar;
            while ((bar = choices.find('|', from)) != std::string::npos) {
                out += "\"" + choices.substr(from, bar - from) + "\", ";
                from = bar + 1;
            }
            return out + "\"" + choices.substr(from) + "\"";
        }
        case Kind::Texts:
            return "list of texts";
        case Kind::Object:
            return "object";
        case Kind::Objects:
            return "list of objects";
        case Kind::ObjectOrObjects:
            return "object, or list of objects";
        case Kind::NamedObjects:
            return "object of named lists";
        case Kind::Any:
            return "any JSON value";
    }
    return "?";
}

// Adds a row for the key itself and then goes down into its members with the longer path:
// "channels", then "channels[].objects", then "channels[].objects[].x". It ends because a key
// without members stops the descent, so a table must not lead back to itself.
void walk(const Members& members, const std::string& prefix, Rows& rows) {
    for (const Key& k : members) {
        const std::string path = prefix + k.name;
        // A key without a default gets a dash, and the guide's cell must hold the same character.
        rows[path] = {holds(k), k.dflt && *k.dflt ? k.dflt : "—"};
        if (!k.members) continue;
        // The last branch serves both Objects and ObjectOrObjects: a key that also takes a single
        // object is still written with "[]" in the guide.
        const char* below = k.kind == Kind::Object         ? "."
                            : k.kind == Kind::NamedObjects ? ".<name>[]."
                                                           : "[].";
        walk(*k.members, path + below, rows);
    }
}

// Only spaces are trimmed, and a cell of nothing but spaces becomes empty.
std::string cell(std::string s) {
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The guide's rows of each file's section ("## video.json"): | `path` | holds | default | ... |
std::map<std::string, Rows> guideRows(std::string& why) {
    std::map<std::string, Rows> out;
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/docs/scenarios.md");
    if (!in) {
        why = "docs/scenarios.md cannot be read";
        return out;
    }
    std::string line, section;
    while (std::getline(in, line)) {
        // A "### " heading does not match, so its rows still belong to the file above it. The text
        // after "## " must be exactly the file's name, as the test looks the section up by it.
        if (line.rfind("## ", 0) == 0) section = line.substr(3);
        if (line.rfind("| `", 0) != 0 || section.find(".json") == std::string::npos) continue;
        std::vector<std::string> cells;
        // In "| `fps` | number ..." the search starts after the first bar and finds " |" at 7,
        // which gives the cell `fps`; the next starts at 9. A cell whose own text holds " |" would
        // be split there.
        size_t from = 1, bar;
        while ((bar = line.find(" |", from)) != std::string::npos && cells.size() < 4) {
            cells.push_back(cell(line.substr(from, bar - from)));
            from = bar + 2;
        }
        // The fourth cell must exist but is not compared. The size check keeps the removal of the
        // two backticks below from going under zero.
        if (cells.size() < 4 || cells[0].size() < 2) continue;
        out[section][cells[0].substr(1, cells[0].size() - 2)] = {cells[1], cells[2]};
    }
    return out;
}

TEST(Scenario_Guide, everyKeyOfEveryFileIsHereWithWhatItHoldsAndItsDefault) {
    std::string why;
    const std::map<std::string, Rows> guide = guideRows(why);
    ASSERT_TRUE(why.empty()) << why;
    for (const File* file : kv::scenario::allFiles()) {
        Rows table;
        walk(file->top, "", table);
        const auto found = guide.find(file->name);
        // A missing section ends the test, as there is nothing to compare with, while a missing
        // row below is only noted, so one run lists them all.
        ASSERT_NE(found, guide.end()) << "the guide has no section \"## " << file->name << "\"";
        const Rows& documented = found->second;
        for (const auto& [path, row] : table) {
            const auto d = documented.find(path);
            if (d == documented.end()) {
                ADD_FAILURE() << file->name << ": the guide lacks `" << path << "` (" << row.holds
                              << ", default " << row.dflt << ")";
                continue;
            }
            EXPECT_EQ(d->second.holds, row.holds) << file->name << ": `" << path << "`";
            EXPECT_EQ(d->second.dflt, row.dflt) << file->name << ": `" << path << "`";
        }
        // The other direction: a row left in the guide after its key was renamed or removed fails
        // here.
        for (const auto& [path, row] : documented)
            EXPECT_TRUE(table.count(path))
                << file->name << ": the guide names `" << path << "`, which no reader takes";
    }
}

}  // namespace
