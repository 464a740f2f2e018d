#include "camera/RootLayout.h"

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace kv::camera {

namespace fs = std::filesystem;

namespace {

bool readJson(const fs::path& path, Json::Value& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path.string();
        return false;
    }
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &out, &errors)) {
        error = path.string() + " does not parse: " + errors;
        return false;
    }
    return true;
}

bool writeJson(const fs::path& path, const Json::Value& doc, std::string& error) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    std::ofstream out(path, std::ios::trunc);
    out << Json::writeString(builder, doc) << '\n';
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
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

}  // namespace

bool layOutRoot(const std::string& image, const std::string& scenario, const std::string& root,
                std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(image, ec)) {
        error = "no camera-root image at " + image;
        return false;
    }
    if (!fs::is_directory(scenario, ec)) {
        error = "no scenario at " + scenario;
        return false;
    }
    fs::create_directories(root, ec);
    if (!copyOver(image, root, {}, error)) return false;
    const fs::path into = fs::path(root) / "scenario";
    fs::create_directories(into, ec);
    if (!copyOver(scenario, into, fs::path(scenario) / "out", error)) return false;
    const fs::path overlay = fs::path(scenario) / "camera";
    if (fs::is_directory(overlay, ec) && !copyOver(overlay, root, {}, error)) return false;
    return mergeProductDefinition(scenario, root, error);
}

}  // namespace kv::camera
