/*
 * Puts a scenario's camera.json into a camera root by replacing the detector folder and editing
 * the analysis format in place. applyCameraFile leads: it reads and checks the scenario's file,
 * compares it with the copy kept from last time, brings the staged files back or sets them aside,
 * and only then installs the new detector and format. The state between runs lives on disk under
 * the root's libsoc/camera, so the order of these steps decides what a later run finds.
 */
#include "platform/scenario/CameraFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/scenario/OutputFiles.h"
#include "platform/scenario/ScenarioKeys.h"
#include "shared/base/JsonParse.h"

namespace kv::scenario {

namespace fs = std::filesystem;

namespace {

// Both paths are relative to the camera root and must stay so: joining an absolute path with
// fs::path's "/" would drop the root.
const char* const kModel = "app/od_ivs_cnn.model";
const char* const kServiceFile = "app/pd/sys_ai_svc_cfg";

}  // namespace

bool readJsonFile(const std::string& path, Json::Value& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string errors;
    if (!Zorvan::Infra::parseJson(text, out, &errors, false)) {
        error = path + " does not parse: " + errors;
        return false;
    }
    return true;
}

bool writeJsonFile(const std::string& path, const Json::Value& doc, std::string& error) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    // On failure `error` already holds the path and the system's message, so only the words before
    // it are added.
    if (!writeWholeFile(path, Json::writeString(builder, doc) + "\n", error)) {
        error = "cannot write " + error;
        return false;
    }
    return true;
}

bool useDetector(const std::string& root, const std::string& name, std::string& error) {
    const fs::path from = fs::path(root) / "app/alg/ivsCfg/model/detectors" / name;
    const fs::path to = fs::path(root) / kModel;
    std::error_code ec;
    // A bare package name: nothing outside the packages' folder can be installed as the model.
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.' ||
        !fs::is_directory(from, ec)) {
        error = "no detector package \"" + name + "\" in the camera root";
        return false;
    }
    // Reached only once the package is known to exist, so a wrong name leaves the installed model
    // alone. The old folder goes first because fs::copy without an overwrite option fails on files
    // that are already there, and files of the former package would stay among the new ones.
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
    const std::string path = (fs::path(root) / kServiceFile).string();
    Json::Value doc;
    if (!readJsonFile(path, doc, error)) return false;
    // Only these three values are replaced; everything else in the service file is written back as
    // it was read.
    Json::Value& video = doc["videoCfg"][0]["video"];
    video["fps"] = fps;
    video["dataFormat"][0]["imgWidth"] = width;
    video["dataFormat"][0]["imgHeight"] = height;
    return writeJsonFile(path, doc, error);
}

// Builds the line from the parts that are present, joined by ", "; a null camera (no camera.json)
// has none and gives "the camera as staged".
std::string describeCamera(const Json::Value& camera) {
    std::vector<std::string> parts;
    const Json::Value& detector = valueOf(camera, "detector");
    if (detector.isString()) parts.push_back("detector \"" + detector.asString() + "\"");
    const Json::Value& analysis = valueOf(camera, "analysis");
    if (analysis.isObject())
        parts.push_back("analysis " + std::to_string(valueOf(analysis, "width").asInt()) + " x " +
                        std::to_string(valueOf(analysis, "height").asInt()) + " at " +
                        std::to_string(valueOf(analysis, "fps").asInt()) + " frames/s");
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
    return text.empty() ? "the camera as staged" : text;
}

namespace {

// Copies what the root holds at `what` (a file or a folder) to `to`, or leaves `to` absent when
// the root holds nothing there.
bool keep(const fs::path& what, const fs::path& to, std::error_code& ec) {
    fs::remove_all(to, ec);
    // Nothing at `what` counts as success, with `to` already removed. This lets the same function
    // work both ways: a file missing when the root was staged is missing again after the restore.
    if (ec || !fs::exists(what, ec)) return !ec;
    fs::create_directories(to.parent_path(), ec);
    if (!ec) fs::copy(what, to, fs::copy_options::recursive, ec);
    return !ec;
}

// Each part is optional, and one that is absent stays as staged. The asInt calls rely on
// applyCameraFile having checked that all three analysis values are whole numbers.
bool applyCamera(const Json::Value& camera, const std::string& root, std::string& error) {
    const Json::Value& detector = valueOf(camera, "detector");
    if (detector.isString() && !useDetector(root, detector.asString(), error)) return false;
    const Json::Value& analysis = valueOf(camera, "analysis");
    if (!analysis.isObject()) return true;
    return setAnalysisFormat(root, valueOf(analysis, "width").asInt(),
                             valueOf(analysis, "height").asInt(), valueOf(analysis, "fps").asInt(),
                             error);
}

}  // namespace

bool applyCameraFile(const std::string& scenario, const std::string& root, CameraChange& change,
                     std::string& error) {
    change = CameraChange::None;
    Json::Value camera;
    std::vector<std::string> problems;
    // An absent file is no error: `camera` then stays null, which from here on means that the
    // scenario has no camera.json. A file holding just null cannot be confused with it, as it is
    // refused for not being an object.
    if (readFile(scenario, cameraFile(), camera, problems) == Read::Refused) {
        for (const std::string& p : problems)
            error += (error.empty() ? "" : "\n") + (fs::path(scenario) / p).string();
        return false;
    }
    const Json::Value& analysis = valueOf(camera, "analysis");
    // The key table checks only keys that are present, so {"analysis": {"width": 768}} gets past
    // readFile and is stopped here at "height". Without this the missing values would be written
    // to the service file as 0.
    for (const char* key : {"width", "height", "fps"})
        if (analysis.isObject() && !valueOf(analysis, key).isInt()) {
            error = (fs::path(scenario) / "camera.json").string() +
                    ": \"analysis\" needs whole \"width\", \"height\" and \"fps\"";
            return false;
        }
    const fs::path kept = fs::path(root) / "libsoc/camera";
    const fs::path applied = kept / "applied.json", staged = kept / "staged";
    Json::Value before;
    std::string unread;
    if (fs::exists(applied) && !readJsonFile(applied.string(), before, unread))
        before =
            Json::Value("unreadable");  // differs from any camera.json: the root is staged again
    // Without an applied.json `before` is null, so a root that took no camera.json and a scenario
    // that has none compare equal and nothing is touched.
    if (before == camera) return true;
    std::error_code ec;
    const fs::path model = fs::path(root) / kModel, service = fs::path(root) / kServiceFile;
    // If the last camera.json chose a detector and the new one sets only "analysis", the staged
    // detector must come back, not the last one. The staged copies are taken only while this
    // folder does not exist; taking them again later would record a changed root as the staged
    // one.
    if (fs::is_directory(staged, ec)) {
        // The camera as staged first, whatever the last camera.json made of it.
        const fs::path keptModel = staged / "od_ivs_cnn.model",
                       keptService = staged / "sys_ai_svc_cfg";
        if (!keep(keptModel, model, ec) || !keep(keptService, service, ec)) {
            error = "restoring the camera root's staged detector and analysis format from " +
                    staged.string() + ": " + ec.message();
            return false;
        }
    } else if (!camera.isNull()) {
        fs::create_directories(staged, ec);
        if (ec || !keep(model, staged / "od_ivs_cnn.model", ec) ||
            !keep(service, staged / "sys_ai_svc_cfg", ec)) {
            error = "keeping the camera root's staged detector and analysis format in " +
                    staged.string() + ": " + ec.message();
            return false;
        }
    }
    if (camera.isNull()) {
        // Removes applied.json along with the staged copies, so the next run without a camera.json
        // finds null on both sides and reports None.
        fs::remove_all(kept, ec);
        change = CameraChange::Restored;
        return true;
    }
    if (!applyCamera(camera, root, error)) return false;
    fs::create_directories(kept, ec);
    // Recorded after the root was changed: when installing a root's first camera.json fails there
    // is no record yet, and trying again starts from the staged files.
    if (!writeJsonFile(applied.string(), camera, error)) return false;
    change = CameraChange::Applied;
    return true;
}

}  // namespace kv::scenario
