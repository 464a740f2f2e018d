#include "camera/RootLayout.h"

#include <json/json.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/scenario/OutputFiles.h"
#include "platform/scenario/ScenarioKeys.h"
#include "shared/base/JsonParse.h"

namespace kv::camera {

namespace fs = std::filesystem;

namespace {

// A file of the scenario or the image: outside input, whose nesting or size never ends the tool.
bool readJson(const fs::path& path, Json::Value& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path.string();
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string errors;
    if (!Zorvan::Infra::parseJson(text, out, &errors, false)) {
        error = path.string() + " does not parse: " + errors;
        return false;
    }
    return true;
}

bool writeJson(const fs::path& path, const Json::Value& doc, std::string& error) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    if (!kv::scenario::writeWholeFile(path.string(), Json::writeString(builder, doc) + "\n",
                                      error)) {
        error = "cannot write " + error;
        return false;
    }
    return true;
}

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

// Copies a folder's tree over another, file by file, replacing what is there.
bool copyOver(const fs::path& from, const fs::path& to, const fs::path& skip, std::string& error) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(from, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& source = it->path();
        if (!skip.empty() && source == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::path target = to / fs::relative(source, from, ec);
        if (ec) break;
        if (it->is_directory(ec)) {
            fs::create_directories(target, ec);
        } else {
            fs::create_directories(target.parent_path(), ec);
            if (!ec) fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
        }
        if (ec) break;
    }
    if (ec) {
        error = "copying " + from.string() + " to " + to.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool mergeProductDefinition(const fs::path& scenario, const fs::path& root, std::string& error) {
    const fs::path platform = scenario / "platform.json";
    if (!fs::exists(platform)) return true;
    Json::Value doc;
    if (!readJson(platform, doc, error)) return false;
    if (!doc.isObject() || !doc.isMember("productDefinition")) return true;
    const Json::Value& items = doc["productDefinition"];
    if (!items.isObject()) {
        error = platform.string() + ": \"productDefinition\" is not an object";
        return false;
    }
    const fs::path pdPath = root / "app/pd/ProductDefinition";
    Json::Value pd(Json::objectValue);
    if (fs::exists(pdPath) && !readJson(pdPath, pd, error)) return false;
    if (!pd.isObject()) {
        error = pdPath.string() + " is not an object";
        return false;
    }
    for (const std::string& name : items.getMemberNames()) pd[name] = items[name];
    return writeJson(pdPath, pd, error);
}

bool applyCameraFile(const fs::path& scenario, const std::string& root, std::string& error) {
    const fs::path path = scenario / "camera.json";
    if (!fs::exists(path)) return true;
    Json::Value doc;
    if (!readJson(path, doc, error)) return false;
    if (!doc.isObject()) {
        error = path.string() + " is not an object";
        return false;
    }
    const Json::Value& detector = doc["detector"];
    if (!detector.isNull()) {
        if (!detector.isString()) {
            error = path.string() + ": \"detector\" is not a package name";
            return false;
        }
        if (!useDetector(root, detector.asString(), error)) return false;
    }
    const Json::Value& analysis = doc["analysis"];
    if (analysis.isNull()) return true;
    const auto positive = [&](const char* key) {
        return analysis.isObject() && analysis[key].isInt() && analysis[key].asInt() > 0;
    };
    if (!positive("width") || !positive("height") || !positive("fps")) {
        error =
            path.string() + ": \"analysis\" needs positive whole \"width\", \"height\" and \"fps\"";
        return false;
    }
    return setAnalysisFormat(root, analysis["width"].asInt(), analysis["height"].asInt(),
                             analysis["fps"].asInt(), error);
}

}  // namespace

bool useDetector(const std::string& root, const std::string& name, std::string& error) {
    const fs::path from = fs::path(root) / "app/alg/ivsCfg/model/detectors" / name;
    const fs::path to = fs::path(root) / "app/od_ivs_cnn.model";
    std::error_code ec;
    // A bare package name: nothing outside the packages' folder can be installed as the model.
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.' ||
        !fs::is_directory(from, ec)) {
        error = "no detector package \"" + name + "\" in the camera root";
        return false;
    }
    fs::remove_all(to, ec);
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec) {
        error = "installing the detector package " + name + ": " + ec.message();
        return false;
    }
    return true;
}

bool setAnalysisFormat(const std::string& root, int width, int height, int fps,
                       std::string& error) {
    const fs::path path = fs::path(root) / "app/pd/sys_ai_svc_cfg";
    Json::Value doc;
    if (!readJson(path, doc, error)) return false;
    Json::Value& video = doc["videoCfg"][0]["video"];
    video["fps"] = fps;
    video["dataFormat"][0]["imgWidth"] = width;
    video["dataFormat"][0]["imgHeight"] = height;
    return writeJson(path, doc, error);
}

bool layOutRoot(const std::string& image, const std::string& scenario, const std::string& root,
                std::string& error) {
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
    if (!copyOver(image, root, {}, error)) return false;
    const fs::path into = fs::path(root) / "scenario";
    fs::create_directories(into, ec);
    if (!copyOver(scenario, into, fs::path(scenario) / "out", error)) return false;
    const fs::path overlay = fs::path(scenario) / "camera";
    if (fs::is_directory(overlay, ec) && !copyOver(overlay, root, {}, error)) return false;
    return mergeProductDefinition(scenario, root, error) && applyCameraFile(scenario, root, error);
}

bool clockStart(const std::string& root, int64_t& seconds, std::string& error) {
    seconds = 0;
    const fs::path platform = fs::path(root) / "scenario" / "platform.json";
    Json::Value doc;
    if (!fs::exists(platform)) return true;
    // A file that does not parse sets no clock: the stand-in platform refuses it, and the run
    // fails there with its line.
    std::string unread;
    if (!readJson(platform, doc, unread)) return true;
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
