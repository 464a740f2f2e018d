#include "app/framework/test/FrameworkScene.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/path/TestRoot.h"

namespace fwtest {

namespace {
const char* const kProductDefinition = R"({
  "MultiVideoAnalyse": {"VideoAnalyse": [
    {"SupportedScene": ["Normal"], "SupportedRules": {"Normal": {}}},
    {"SupportedScene": [], "SupportedRules": {}},
    {"SupportedScene": ["Normal"],
     "SupportedRules": {"Normal": {}, "FaceDetection": {}, "Unbuilt": {}}}]}
})";

const char* const kCustomTemplate = R"({
  "CustomTemplateRule": {"CrossLineDetection": {"T1": {"Type": "CrossLineDetection",
                                                       "TrackEnable": true}}},
  "CustomTemplateGlobal": {"G1": {"Type": "Normal", "Value": 1}},
  "CustomTemplateModule": {},
  "XCustomTemplateGlobal": {},
  "CustomTemplateA": {"a": 1, "Title": "&ivs.LineTitle"},
  "XCustomTemplateA": {"x": 2}
})";
}  // namespace

void writeUnder(const std::string& root, const std::string& relative, const std::string& text) {
    std::filesystem::path path = root + "/" + relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void writeFile(const std::string& relative, const std::string& text) {
    writeUnder(cameraRoot(), relative, text);
}

const std::string& cameraRoot() {
    static kv::test::ScopedCameraRoot root;  // removed at exit
    static bool written = [] {
        writeUnder(root.path(), "app/pd/ProductDefinition", kProductDefinition);
        writeUnder(root.path(), "app/pd/CustomTemplate", kCustomTemplate);
        return true;
    }();
    (void)written;
    // A case with a root of its own unsets the variable when it ends.
    ::setenv("KESTRAVO_ROOT", root.path().c_str(), 1);
    return root.path();
}

Json::Value parse(const char* text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

}  // namespace fwtest
