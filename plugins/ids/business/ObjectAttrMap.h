// The object-attribute map of vision-language prompts: per object type its name and attribute
// groups, per attribute the prompt text that asks the model about it. Read from the prompt
// configuration file when the business operator is created; read-only afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zvai {

struct AttrInfo {
    std::string attributeType;
    std::string attributeName;
    std::string prompt;
    bool noMasterType = false;
    std::string mapPrompt;
    std::vector<int32_t> mapId;
};

struct AttrGroupInfo {
    std::string attributeGroupType;
    std::string attributeGroupName;
    std::map<std::string, AttrInfo> attributes;
};

struct ObjectAttrInfo {
    std::string objectType;
    std::string objectName;
    std::map<std::string, AttrGroupInfo> attributeGroups;
};

struct ObjectAttrMap {
    std::string path;
    std::string solutionType;
    std::map<std::string, ObjectAttrInfo> objects;

    // Reads the file at path (an empty path keeps the one held). 0 when it was read; -1 when it
    // cannot be read; -2 when it is no JSON or holds a value of the wrong kind, the map unchanged.
    // Types already present keep their entries: the first entry of a type wins.
    int32_t init(const std::string& new_path);
    int32_t parse_object_attr();
};

// Copies the prompt of object type / group type / attribute type into out: 0, or -1 with out
// untouched when a level lacks its key.
int32_t get_attr_prompt(const ObjectAttrMap& map, const std::string& object_type,
                        const std::string& group_type, const std::string& attr_type,
                        std::string& out);

}  // namespace zvai
