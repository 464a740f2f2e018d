#include "camera/RootLayout.h"

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/scenario/CameraFile.h"
#include "platform/scenario/ScenarioKeys.h"

namespace kv::camera {

namespace fs = std::filesystem;

namespace {

using kv::scenario::readJsonFile;
using kv::scenario::writeJsonFile;

// Every file of the scenario folder against its table (platform/scenario/ScenarioKeys.h): each
// problem is a line that names the file, and the first run never starts on a scenario that the
// stand-ins would refuse or read otherwise than it was written.
bool checkScenarioFiles(const fs::path& scenario, std::string& error) {
    std::vector<std::string> problems;
    bool any = false;
    for (const kv::scenario::File* file : kv::scenario::allFiles()) {
        Json::Value doc;
        any |= kv::scenario::readFile(scenario.string(), *file, doc, problems) !=
               kv::scenario::Read::Absent;
    }
    if (!any) {
        error = "no scenario files in " + scenario.string() +
                " (video.json, platform.json, system.json): nothing to play";
        return false;
    }
    for (const std::string& p : problems)
        error += (error.empty() ? "" : "\n") + (scenario / p).string();
    return problems.empty();
}

// A symbolic link that leads to no file or folder (its target is gone, or links lead round in a
// loop): what it would lay out is not there. Empty when the entry is anything else.
std::string leadsNowhere(const fs::path& entry) {
    std::error_code ec;
    if (!fs::is_symlink(entry, ec)) return {};
    (void)fs::status(entry, ec);
    if (ec != std::errc::no_such_file_or_directory &&
        ec != std::errc::too_many_symbolic_link_levels && ec != std::errc::not_a_directory)
        return {};
    std::error_code read;
    const fs::path target = fs::read_symlink(entry, read);
    return entry.string() + " is a symbolic link to " + (read ? "?" : target.string()) + ", " +
           (ec == std::errc::too_many_symbolic_link_levels ? "which leads round a loop of links"
                                                           : "which is not there") +
           ": left out of the layout";
}

// Copies a folder's tree over another, file by file, replacing what is there. Each entry lands
// under its own name: a symbolic link (to a video kept elsewhere, to a folder of them) is laid
// out as what it points to, never at the place it points to, which may lie outside the root. A
// link that leads to nothing is left out with a line in `notes` (a video the scenario no longer
// uses, kept as a link, does not stop the layout of the rest); a failure names the entry.
bool copyOver(const fs::path& from, const fs::path& to, const fs::path& skip, std::string& error,
              std::vector<std::string>& notes) {
    std::error_code ec;
    fs::path failed;
    // The folders being copied, from `from` down to the current entry's, as they resolve: a
    // linked folder that is one of them would be copied into itself without end.
    std::vector<fs::path> open{fs::canonical(from, ec)};
    for (auto it = fs::recursive_directory_iterator(
             from, fs::directory_options::follow_directory_symlink, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& source = it->path();
        if (!skip.empty() && source == skip) {
            it.disable_recursion_pending();
            continue;
        }
        if (const std::string nowhere = leadsNowhere(source); !nowhere.empty()) {
            notes.push_back(nowhere);
            it.disable_recursion_pending();
            continue;
        }
        // The iterator's paths are `from` and the names below it: taken apart by their names,
        // not by where their links resolve.
        const fs::path target = to / source.lexically_relative(from);
        if (it->is_directory(ec)) {
            open.resize(static_cast<size_t>(it.depth()) + 1);
            const fs::path real = fs::canonical(source, ec);
            if (!ec && std::find(open.begin(), open.end(), real) != open.end()) {
                error = "copying " + from.string() + " to " + to.string() + ": " + source.string() +
                        " links to a folder that holds it";
                return false;
            }
            open.push_back(real);
            if (!ec) fs::create_directories(target, ec);
        } else {
            fs::create_directories(target.parent_path(), ec);
            if (!ec) fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
        }
        if (ec) {
            failed = source;
            break;
        }
    }
    if (ec) {
        error = "copying " + from.string() + " to " + to.string() + ": " +
                (failed.empty() ? "" : failed.string() + ": ") + ec.message();
        return false;
    }
    return true;
}

bool mergeProductDefinition(const fs::path& scenario, const fs::path& root, std::string& error) {
    const fs::path platform = scenario / "platform.json";
    if (!fs::exists(platform)) return true;
    Json::Value doc;
    if (!readJsonFile(platform.string(), doc, error)) return false;
    if (!doc.isObject() || !doc.isMember("productDefinition")) return true;
    const Json::Value& items = doc["productDefinition"];
    if (!items.isObject()) {
        error = platform.string() + ": \"productDefinition\" is not an object";
        return false;
    }
    const fs::path pdPath = root / "app/pd/ProductDefinition";
    Json::Value pd(Json::objectValue);
    if (fs::exists(pdPath) && !readJsonFile(pdPath.string(), pd, error)) return false;
    if (!pd.isObject()) {
        error = pdPath.string() + " is not an object";
        return false;
    }
    for (const std::string& name : items.getMemberNames()) pd[name] = items[name];
    return writeJsonFile(pdPath.string(), pd, error);
}

}  // namespace

bool layOutRoot(const std::string& image, const std::string& scenario, const std::string& root,
                std::string& error, std::vector<std::string>& notes) {
    std::error_code ec;
    if (!fs::is_directory(image, ec)) {
        error = "no camera-root image at " + image;
        return false;
    }
    if (!fs::is_directory(scenario, ec)) {
        error = "no scenario folder at " + scenario;
        return false;
    }
    if (!checkScenarioFiles(scenario, error)) return false;
    fs::create_directories(root, ec);
    if (!copyOver(image, root, {}, error, notes)) return false;
    const fs::path into = fs::path(root) / "scenario";
    fs::create_directories(into, ec);
    if (!copyOver(scenario, into, fs::path(scenario) / "out", error, notes)) return false;
    const fs::path overlay = fs::path(scenario) / "camera";
    if (fs::is_directory(overlay, ec) && !copyOver(overlay, root, {}, error, notes)) return false;
    kv::scenario::CameraChange change;
    return mergeProductDefinition(scenario, root, error) &&
           kv::scenario::applyCameraFile(scenario, root, change, error);
}

bool clockStart(const std::string& root, int64_t& seconds, std::string& error) {
    seconds = 0;
    const fs::path platform = fs::path(root) / "scenario" / "platform.json";
    Json::Value doc;
    if (!fs::exists(platform)) return true;
    // A file that does not parse sets no clock: the stand-in platform refuses it, and the run
    // fails there with its line.
    std::string unread;
    if (!readJsonFile(platform.string(), doc, unread)) return true;
    const Json::Value& start = doc.isObject() && doc["clock"].isObject()
                                   ? doc["clock"]["start"]
                                   : Json::Value::nullSingleton();
    if (start.isNull()) return true;
    const std::string text = start.isString() ? start.asString() : std::string();
    std::tm tm{};
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &tm);
    int y = 0, mo = 0, d = 0, h = -1, mi = -1, sec = -1;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &sec, &tail) ==
        6) {
        tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d;
    } else if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &mi, &sec, &tail) != 3) {
        h = -1;
    }
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59 || tm.tm_mon < 0 ||
        tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31) {
        error = platform.string() +
                ": \"clock\".\"start\" is \"HH:MM:SS\" (today) or \"YYYY-MM-DD HH:MM:SS\"";
        return false;
    }
    tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = sec, tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) || t < 0) {
        error =
            platform.string() + ": \"clock\".\"start\" names no moment of this machine's time zone";
        return false;
    }
    seconds = static_cast<int64_t>(t);
    return true;
}

}  // namespace kv::camera
