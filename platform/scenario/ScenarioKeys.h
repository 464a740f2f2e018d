// The keys of every file of a scenario folder, one table per file: what each key may hold, its
// range and its default. The stand-ins read their files through these tables (a value the file
// leaves out takes the table's default), and the same tables refuse what a file must not hold: an
// unknown key (named with the known key it is closest to), a value of the wrong kind, a number
// outside its range, a word that is none of its choices. The layout of a camera root checks
// every file with them before a run, the stand-ins check the file they read.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv::scenario {

enum class Kind {
    Bool,
    Int,              // a whole number within [min, max]
    Text,             // a string; one of `choices` ("a|b|c") when given
    Texts,            // an array of strings
    Object,           // an object with the keys of `members` (nullptr: what it holds is not ours)
    Objects,          // an array of such objects
    ObjectOrObjects,  // one such object, or an array of them
    NamedObjects,     // an object whose members, named freely, are each an array of such objects
    Any,              // a value the stand-in passes on to the program as it is
};

struct Members;

struct Key {
    const char* name;
    Kind kind;
    double min = 0, max = 0;           // Int
    double number = 0;                 // Int and Bool: the default (Bool: 0 or 1)
    const char* choices = nullptr;     // Text
    const Members* members = nullptr;  // Object, Objects, ObjectOrObjects, NamedObjects
    const char* dflt = "";             // the default as the documentation states it ("" none)
};

struct Members {
    const Key* keys;
    size_t count;
    const Key* find(std::string_view name) const;
    const Key* begin() const { return keys; }
    const Key* end() const { return keys + count; }
};

struct File {
    const char* name;  // "video.json"
    Members top;
};

// The five files of a scenario folder.
const File& videoFile();
const File& platformFile();
const File& systemFile();
const File& cameraFile();
const File& truthFile();
const std::vector<const File*>& allFiles();

// The objects of video.json, for its reader.
const Members& videoChannelKeys();
const Members& videoObjectKeys();

// The member `name` of obj, or null when obj lacks it or is no object.
const Json::Value& valueOf(const Json::Value& obj, const char* name);
// The whole number or flag `name` of obj (a checked document), or the default the table `keys`
// gives it when obj leaves it out.
long long intOf(const Json::Value& obj, const Members& keys, const char* name);
bool boolOf(const Json::Value& obj, const Members& keys, const char* name);

// What is wrong with a parsed document of the file, one line each, each starting with the file's
// name and naming the member ("video.json: channels[0].height: 0 is outside 16..4096").
std::vector<std::string> problemsOf(const File& file, const Json::Value& doc);

enum class Read { Absent, Ok, Refused };
// Reads "<dir>/<file>": Absent when there is no such file (doc stays null), Refused when it
// cannot be read, does not parse or has problems (each line in `problems`), else Ok.
Read readFile(const std::string& dir, const File& file, Json::Value& doc,
              std::vector<std::string>& problems);

// The known key closest to an unknown one (by edit distance).
std::string closestKey(const Members& keys, const std::string& unknown);

}  // namespace kv::scenario
