#include "plugins/ids/business/ObjectAttrMap.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/pipeline/JsonNumber.h"

namespace zvai {

namespace {

const char kUnknownName[] = "\xE6\x9C\xAA\xE7\x9F\xA5";

std::string Text(const nlohmann::json& j, const char* key, const char* dflt) {
    if (!j.is_object()) return dflt;
    auto it = j.find(key);
    if (it == j.end()) return dflt;
    return it->get<std::string>();
}

// The elements of a list key: null and a missing key give none; anything but an array is a
// type error.
const nlohmann::json::array_t& List(const nlohmann::json& j, const char* key) {
    static const nlohmann::json::array_t kNone;
    if (!j.is_object()) return kNone;
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return kNone;
    return it->get_ref<const nlohmann::json::array_t&>();
}

// Object and group entries must be objects or null.
void CheckEntry(const nlohmann::json& j) {
    if (!j.is_object() && !j.is_null())
        (void)j.get_ref<const nlohmann::json::object_t&>();  // type error
}

AttrInfo ReadAttr(const nlohmann::json& j) {
    AttrInfo a;
    a.attributeType = Text(j, "attributeType", "Unknown");
    a.attributeName = Text(j, "attributeName", kUnknownName);
    a.prompt = Text(j, "prompt", "");
    a.mapPrompt = Text(j, "mapPrompt", "");
    if (j.is_object()) {
        auto n = j.find("noMasterType");
        if (n != j.end()) a.noMasterType = n->get_ref<const bool&>();
        for (const auto& id : List(j, "mapId")) {
            if (!id.is_number_integer()) (void)id.get_ref<const int64_t&>();  // type error
            a.mapId.push_back(zvpipe::JsonNumber<int32_t>(id));
        }
    }
    return a;
}

}  // namespace

int32_t ObjectAttrMap::init(const std::string& new_path) {
    if (!new_path.empty()) path = new_path;
    if (access(path.c_str(), R_OK) != 0) {
        std::string line(path.size() + 64, '\0');
        line.resize(static_cast<size_t>(std::snprintf(
            &line[0], line.size(), "file %s not exist or cannot read", path.c_str())));
        IDS_LOG(ERROR) << line;
        return IDS_EFAIL;
    }
    // A readable file that cannot be read as a prompt configuration fails the load: answering 0
    // would leave a manager that fails every prompt analysis.
    return parse_object_attr();
}

int32_t ObjectAttrMap::parse_object_attr() {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        IDS_LOG(ERROR) << "Open cfg file " + path + " failed";
        return IDS_EPARAM;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (!nlohmann::json::accept(text.str())) {
        IDS_LOG(ERROR) << "ids cfg " + path + " is not a valid json filed";
        return IDS_EPARAM;
    }
    try {
        const nlohmann::json root = nlohmann::json::parse(text.str());
        std::string solution = "VLM";
        if (root.is_object() && root.contains("solutionType"))
            solution = root.at("solutionType").get<std::string>();
        if (!root.is_object() || !root.contains("objectAttr")) {
            solutionType = solution;
            IDS_LOG(ERROR) << "No \"objectAttr\" section in this json file";
            return 0;
        }
        // Read whole before anything is stored, so a bad value leaves the map as it was.
        std::vector<ObjectAttrInfo> read;
        for (const auto& o : List(root, "objectAttr")) {
            CheckEntry(o);
            ObjectAttrInfo info;
            info.objectType = Text(o, "objectType", "Unknown");
            info.objectName = Text(o, "objectName", kUnknownName);
            for (const auto& g : List(o, "attributeGroups")) {
                CheckEntry(g);
                AttrGroupInfo group;
                group.attributeGroupType = Text(g, "attributeGroupType", "Unknown");
                group.attributeGroupName = Text(g, "attributeGroupName", kUnknownName);
                for (const auto& a : List(g, "attributes")) {
                    AttrInfo attr = ReadAttr(a);
                    group.attributes.emplace(attr.attributeType, std::move(attr));
                }
                info.attributeGroups.emplace(group.attributeGroupType, std::move(group));
            }
            read.push_back(std::move(info));
        }
        solutionType = solution;
        for (auto& info : read) objects.emplace(info.objectType, std::move(info));
    } catch (const nlohmann::json::exception& e) {
        IDS_LOG(ERROR) << "config file " + path + " is not a valid json file" << e.what();
        return IDS_EPARAM;
    }
    return 0;
}

int32_t get_attr_prompt(const ObjectAttrMap& map, const std::string& object_type,
                        const std::string& group_type, const std::string& attr_type,
                        std::string& out) {
    auto o = map.objects.find(object_type);
    if (o == map.objects.end()) return IDS_EFAIL;
    auto g = o->second.attributeGroups.find(group_type);
    if (g == o->second.attributeGroups.end()) return IDS_EFAIL;
    auto a = g->second.attributes.find(attr_type);
    if (a == g->second.attributes.end()) return IDS_EFAIL;
    out = a->second.prompt;
    return 0;
}

}  // namespace zvai
