/*
 * Holds the tables of keys that the five scenario files may contain, with their kinds, ranges and
 * defaults, and checks parsed documents against them. readFile leads from the disk through the
 * parser to problemsOf, where a Checker walks document and table side by side and collects every
 * problem instead of stopping at the first. video.json then gets a second pass for rules that tie
 * several keys together. valueOf, intOf and boolOf read single values afterwards, the latter two
 * falling back to the defaults in the same tables.
 */
#include "platform/scenario/ScenarioKeys.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "shared/base/ClosestName.h"
#include "shared/base/JsonParse.h"

namespace kv::scenario {

namespace {

// Bounds are kept as double, which holds each 32-bit value exactly, so comparing at the very edge
// is reliable.
constexpr double kUInt32Max = 4294967295.0;

// The default is stored as the number 1 or 0, which is what boolOf tests when the key is missing.
constexpr Key flag(const char* name, bool dflt) {
    return {name, Kind::Bool, 0, 0, dflt ? 1.0 : 0.0, nullptr, nullptr, dflt ? "true" : "false"};
}
// Both bounds are allowed values. `dflt` is what intOf returns for a missing key, while `doc` is
// separate wording for it; nothing compares the two, so change them together.
constexpr Key whole(const char* name, double min, double max, double dflt, const char* doc) {
    return {name, Kind::Int, min, max, dflt, nullptr, nullptr, doc};
}
// `choices` lists the allowed words with '|' between them and no spaces; nullptr allows any
// string. There is no default for a program to read, only the wording in `doc`.
constexpr Key text(const char* name, const char* choices, const char* doc) {
    return {name, Kind::Text, 0, 0, 0, choices, nullptr, doc};
}
constexpr Key texts(const char* name, const char* doc) {
    return {name, Kind::Texts, 0, 0, 0, nullptr, nullptr, doc};
}
// `members` is the table for the object or objects inside. With nullptr the value must still be an
// object, but its keys are free, as for "configs".
constexpr Key nested(const char* name, Kind kind, const Members* members, const char* doc) {
    return {name, kind, 0, 0, 0, nullptr, members, doc};
}
// For values that are handed on as they are: the check accepts any JSON here and does not look
// inside.
constexpr Key any(const char* name, const char* doc) {
    return {name, Kind::Any, 0, 0, 0, nullptr, nullptr, doc};
}
// A time after the start of the run, in milliseconds.
constexpr Key afterMs() {
    // Shared by the timed entries, so they all have the same range and start at 0 when the key is
    // left out.
    return whole("afterMs", 0, kUInt32Max, 0, "0");
}

// The length comes from the array's type and cannot drift from its contents. Only a pointer to the
// array is passed on, so the array must live as long as the program, as the tables here do.
template <size_t N>
constexpr Members members(const Key (&keys)[N]) {
    return {keys, N};
}

// ---- video.json ----------------------------------------------------------------------------

constexpr Key kVideoObject[] = {
    text("shape", "box|walker", "box"),
    whole("x", -65536, 65536, 0, "0"),
    whole("y", -65536, 65536, 0, "0"),
    whole("w", 1, 4096, 32, "32"),
    whole("h", 1, 4096, 32, "32"),
    whole("vx", -4096, 4096, 0, "0"),
    whole("vy", -4096, 4096, 0, "0"),
    whole("luma", 0, 255, 230, "230"),
    whole("enterFrame", 1, kUInt32Max, 1, "1"),
    whole("leaveFrame", 0, kUInt32Max, 0, "0 (stays)"),
    flag("bounce", true),
};
// Named on its own because nested() stores the address of a Members. For the same reason inner
// tables stand before the tables that use them: objects, then channels, then the file.
constexpr Members kVideoObjects = members(kVideoObject);

constexpr Key kVideoChannel[] = {
    text("source", "scene|file", "scene"),
    text("path", nullptr, ""),
    text("pixelFormat", "NV12|NV21|I420", "NV12 (a raw file)"),
    whole("width", 16, 4096, 640, "640"),
    whole("height", 16, 4096, 360, "360"),
    whole("fps", 1, 240, 25, "25"),
    flag("loop", true),
    whole("background", 0, 255, 64, "64"),
    whole("noise", 0, 255, 6, "6"),
    whole("seed", 0, kUInt32Max, 1, "1"),
    whole("frames", 0, kUInt32Max, 0, "0 (endless)"),
    nested("objects", Kind::Objects, &kVideoObjects, "[]"),
};
constexpr Members kVideoChannels = members(kVideoChannel);

constexpr Key kVideo[] = {
    flag("paced", true),
    whole("depth", 1, 64, 8, "8"),
    nested("channels", Kind::Objects, &kVideoChannels, "one generated scene"),
};

// ---- platform.json -------------------------------------------------------------------------

constexpr Key kBusiness[] = {
    whole("channel", 0, 63, 0, ""),
    text("sceneType", nullptr, ""),
    any("status", "{}"),
    any("config", "{}"),
};
// The empty default wording above goes with keys that have no default to describe; the check
// itself does not report such a key when it is missing.
constexpr Members kBusinesses = members(kBusiness);

constexpr Key kPush[] = {afterMs(), text("name", nullptr, ""), any("value", "null")};
constexpr Members kPushes = members(kPush);

constexpr Key kFunctionCall[] = {afterMs(), text("name", nullptr, ""), any("request", "null")};
constexpr Members kFunctionCalls = members(kFunctionCall);

constexpr Key kRequest[] = {
    afterMs(),         text("service", nullptr, ""), text("method", nullptr, ""),
    any("object", ""), any("params", "{}"),          any("channel", ""),
    any("data", ""),
};
constexpr Members kRequests = members(kRequest);

constexpr Key kStartRequest[] = {
    text("service", nullptr, ""),
    text("method", nullptr, ""),
    any("params", "{}"),
    text("dataFile", nullptr, ""),
};
constexpr Members kStartRequestList = members(kStartRequest);

constexpr Key kStartRequests[] = {
    nested("requests", Kind::Objects, &kStartRequestList, "[]"),
    text("untilEvent", nullptr, ""),
    whole("timeoutMs", 0, kUInt32Max, 20000, "20000"),
};
constexpr Members kStartRequestsObject = members(kStartRequests);

constexpr Key kPatrolCaps[] = {flag("track", true), flag("preset", true), flag("autoScan", true)};
constexpr Members kPatrolCapsObject = members(kPatrolCaps);

constexpr Key kPatrolEvent[] = {
    afterMs(),
    whole("type", 0, kUInt32Max, 0, "0"),
    any("doc", "null"),
    whole("channel", 0, 63, 0, "every channel"),
};
constexpr Members kPatrolEvents = members(kPatrolEvent);

constexpr Key kAppAdapter[] = {
    texts("refuse", "[]"),
    whole("locateStayMs", 0, kUInt32Max, 1000, "1000"),
    flag("endTracksAtMax", true),
    nested("patrolCaps", Kind::ObjectOrObjects, &kPatrolCapsObject, "every flag true"),
    nested("patrolEvents", Kind::Objects, &kPatrolEvents, "[]"),
    nested("groupsByToken", Kind::Object, nullptr, "{}"),
};
// "patrolCaps" above takes either one object or an array of them, both checked against the same
// keys; "groupsByToken" has no table, as its member names are data.
constexpr Members kAppAdapterObject = members(kAppAdapter);

constexpr Key kSnapAnswers[] = {
    text("mode", "immediate|none", "immediate"),
    whole("delayMs", 0, 2147483647, 0, "0"),
    flag("splitRecord", false),
};
constexpr Members kSnapAnswersObject = members(kSnapAnswers);

constexpr Key kSnapOverlay[] = {flag("draw", true), flag("clean", false)};
constexpr Members kSnapOverlayObject = members(kSnapOverlay);

constexpr Key kRecordService[] = {
    whole("msPerSecond", 0, 2147483647, 1000, "1000"),
    flag("refuseStart", false),
    flag("refuseUpload", false),
};
constexpr Members kRecordServiceObject = members(kRecordService);

constexpr Key kFileToFile[] = {text("fail", "open|start|progress", "none"), flag("stuck", false)};
constexpr Members kFileToFileObject = members(kFileToFile);

constexpr Key kPtz[] = {flag("refuse", false)};
constexpr Members kPtzObject = members(kPtz);

constexpr Key kDevVideoAnalyse[] = {whole("fps", 0, kUInt32Max, 25, "25"), flag("refuse", false)};
constexpr Members kDevVideoAnalyseObject = members(kDevVideoAnalyse);

constexpr Key kClock[] = {text("start", nullptr, "the machine's clock")};
constexpr Members kClockObject = members(kClock);

constexpr Key kPlatform[] = {
    text("appName", nullptr, "Kestravo"),
    whole("videoChannels", 1, 64, 1, "1"),
    nested("configs", Kind::Object, nullptr, "{}"),
    nested("productDefinition", Kind::Object, nullptr, "{}"),
    nested("businesses", Kind::Objects, &kBusinesses, "[]"),
    nested("pushes", Kind::Objects, &kPushes, "[]"),
    nested("functionCalls", Kind::Objects, &kFunctionCalls, "[]"),
    nested("requests", Kind::Objects, &kRequests, "[]"),
    nested("startRequests", Kind::Object, &kStartRequestsObject, "none"),
    nested("appAdapter", Kind::Object, &kAppAdapterObject, "{}"),
    nested("snapAnswers", Kind::Object, &kSnapAnswersObject, "{}"),
    nested("snapOverlay", Kind::Object, &kSnapOverlayObject, "{}"),
    texts("missingComponents", "[]"),
    nested("recordService", Kind::Object, &kRecordServiceObject, "{}"),
    nested("fileToFile", Kind::Object, &kFileToFileObject, "{}"),
    nested("ptz", Kind::Object, &kPtzObject, "{}"),
    nested("devVideoAnalyse", Kind::Object, &kDevVideoAnalyseObject, "{}"),
    whole("alarmOutputs", 0, kUInt32Max, 0, "0"),
    nested("clock", Kind::Object, &kClockObject, "the machine's clock"),
};

// ---- system.json ---------------------------------------------------------------------------

constexpr Key kSystem[] = {
    // Absent: the run lasts until its video has played once; 0: until it is stopped.
    whole("durationMs", 0, 2147483647, 0, "the video played once"),
    whole("videoChannels", 1, 64, 1, "1"),
    text("model", nullptr, "KV-SIM"),
    flag("exitAfterStop", true),
    // A camera's watchdog: from the stop to the end of the process at most.
    whole("stopBudgetMs", 7000, 600000, 9500, "9500"),
};

// ---- camera.json ---------------------------------------------------------------------------

constexpr Key kAnalysis[] = {
    whole("width", 16, 4096, 0, ""),
    whole("height", 16, 4096, 0, ""),
    whole("fps", 1, 240, 0, ""),
};
// The defaults of 0 above lie outside 16..4096 and 1..240, so they can never be mistaken for a
// written value. That all three are given is checked by applyCameraFile, not by this table.
constexpr Members kAnalysisObject = members(kAnalysis);

constexpr Key kCamera[] = {
    text("detector", nullptr, "the image's package"),
    nested("analysis", Kind::Object, &kAnalysisObject, "the image's format"),
};

// ---- truth.json ----------------------------------------------------------------------------

constexpr Key kTruthMoment[] = {
    whole("frame", 1, kUInt32Max, 0, ""),
    text("direction", nullptr, ""),
};
// "frame" starts at 1, so its default of 0 likewise stands for no frame.
constexpr Members kTruthMoments = members(kTruthMoment);

// In "rules" the member names are free and each holds an array of moments, such as {"gate":
// [{"frame": 12, "direction": "in"}]}.
constexpr Key kTruth[] = {
    text("video", nullptr, ""),
    text("read", nullptr, ""),
    texts("check", "[]"),
    nested("rules", Kind::NamedObjects, &kTruthMoments, "{}"),
};

// problemsOf recognises the video file by the address of this object, so the files are handed out
// by reference; a copy would miss the second pass.
const File kVideoFile{"video.json", members(kVideo)};
const File kPlatformFile{"platform.json", members(kPlatform)};
const File kSystemFile{"system.json", members(kSystem)};
const File kCameraFile{"camera.json", members(kCamera)};
const File kTruthFile{"truth.json", members(kTruth)};

// ---- checks --------------------------------------------------------------------------------

std::string shown(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    std::string text = Json::writeString(builder, v);
    return text.size() > 48 ? text.substr(0, 45) + "..." : text;
}

std::string range(const Key& key) {
    auto bound = [](double v) {
        std::ostringstream s;
        // The stream's usual 6 digits would show 4294967295 as 4.29497e+09; 15 digits print such
        // bounds in full.
        s.precision(15);
        s << v;
        return s.str();
    };
    return bound(key.min) + ".." + bound(key.max);
}

bool isWhole(const Json::Value& v) {
    return v.isInt64() || v.isUInt64();
}

// The words are made to follow "is not " in wrongKind's message.
const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Bool:
            return "true or false";
        case Kind::Int:
            return "a whole number";
        case Kind::Text:
            return "a string";
        case Kind::Texts:
            return "an array of strings";
        case Kind::Object:
            return "an object";
        case Kind::Objects:
            return "an array of objects";
        case Kind::ObjectOrObjects:
            return "an object or an array of objects";
        case Kind::NamedObjects:
            return "an object of arrays of objects";
        case Kind::Any:
            return "anything";
    }
    return "";
}

// Walks a document along its key table, with object and value calling each other. How deep they go
// is set by the nesting of the tables, not by the document, because unknown keys and values of
// kind Any are not entered. The path passed along grows on the way, as in
// "channels[0].objects[2].w", and ends up in the message.
class Checker {
public:
    explicit Checker(const File& file) : m_file(file) {}

    // Goes through the members that the document has, so a missing key is never a problem here;
    // rules about required keys belong to the callers. An empty `where` means the top of the file.
    void object(const Json::Value& obj, const Members* keys, const std::string& where) {
        if (!obj.isObject()) {
            problem(where, "is " + shown(obj) + ", not an object");
            return;
        }
        // Placed after the object test, so a value without a key table must still be an object.
        if (keys == nullptr) return;
        // An unknown key is reported at its parent with the name in the text, which shows a
        // misspelled key instead of letting its default apply unnoticed.
        for (const std::string& name : obj.getMemberNames()) {
            const std::string at = where.empty() ? name : where + "." + name;
            const Key* key = keys->find(name);
            if (key == nullptr)
                problem(where, "unknown key \"" + name + "\" (the known key closest to it is \"" +
                                   closestKey(*keys, name) + "\")");
            else
                value(obj[name], *key, at);
        }
    }

    void value(const Json::Value& v, const Key& key, const std::string& at) {
        switch (key.kind) {
            case Kind::Bool:
                if (!v.isBool()) wrongKind(v, key, at);
                return;
            case Kind::Int:
                // Kind comes before range: for an "fps" of 1..240, 25.5 is reported as not a whole
                // number and 300 as outside 1..240.
                if (!v.isNumeric() || !isWhole(v)) {
                    wrongKind(v, key, at);
                } else if (v.asDouble() < key.min || v.asDouble() > key.max) {
                    problem(at, shown(v) + " is outside " + range(key));
                }
                return;
            case Kind::Text:
                if (!v.isString()) {
                    wrongKind(v, key, at);
                } else if (key.choices != nullptr && !isChoice(key.choices, v.asString())) {
                    std::string list = key.choices;
                    std::replace(list.begin(), list.end(), '|', ',');
                    problem(at, shown(v) + " is none of " + list);
                }
                return;
            case Kind::Texts:
                if (!v.isArray()) return wrongKind(v, key, at);
                for (Json::ArrayIndex i = 0; i < v.size(); ++i)
                    if (!v[i].isString())
                        problem(at + "[" + std::to_string(i) + "]",
                                shown(v[i]) + " is not a string");
                return;
            case Kind::Object:
                return object(v, key.members, at);
            case Kind::ObjectOrObjects:
                // A single object is checked directly; anything else goes on to the array case.
                // wrongKind still names both forms there, because it goes by key.kind and not by
                // the case label.
                if (v.isObject()) return object(v, key.members, at);
                [[fallthrough]];
            case Kind::Objects:
                if (!v.isArray()) return wrongKind(v, key, at);
                for (Json::ArrayIndex i = 0; i < v.size(); ++i)
                    object(v[i], key.members, at + "[" + std::to_string(i) + "]");
                return;
            case Kind::NamedObjects:
                if (!v.isObject()) return wrongKind(v, key, at);
                // The names are chosen by the scenario, so they are not looked up. A list of the
                // wrong kind is reported and the other names are still checked.
                for (const std::string& name : v.getMemberNames()) {
                    const Json::Value& list = v[name];
                    if (!list.isArray()) {
                        problem(at + "." + name, shown(list) + " is not an array of objects");
                        continue;
                    }
                    for (Json::ArrayIndex i = 0; i < list.size(); ++i)
                        object(list[i], key.members,
                               at + "." + name + "[" + std::to_string(i) + "]");
                }
                return;
            case Kind::Any:
                return;
        }
    }

    // Gives one line per problem, such as "video.json: channels[0].fps: 300 is outside 1..240";
    // the middle part is dropped at the top of the file.
    void problem(const std::string& where, const std::string& what) {
        m_problems.push_back(std::string(m_file.name) + ": " + (where.empty() ? "" : where + ": ") +
                             what);
    }

    // Moves the list out, so this is the last call on a Checker.
    std::vector<std::string> take() { return std::move(m_problems); }

private:
    static bool isChoice(std::string_view choices, const std::string& word) {
        // Compares whole words: for "box|walker", "walker" fails against "box", which is then cut
        // off with its bar, and matches the rest. "walk" matches neither. At the last word there
        // is no bar, and substr up to npos takes all that is left.
        while (!choices.empty()) {
            const size_t bar = choices.find('|');
            if (choices.substr(0, bar) == word) return true;
            if (bar == std::string_view::npos) break;
            choices.remove_prefix(bar + 1);
        }
        return false;
    }
    void wrongKind(const Json::Value& v, const Key& key, const std::string& at) {
        // For whole numbers the range is added, so one message tells both what kind and which
        // values are accepted.
        problem(at, shown(v) + " is not " + kindName(key.kind) +
                        (key.kind == Kind::Int ? " (" + range(key) + ")" : ""));
    }

    // Only a reference: the File must outlive the Checker.
    const File& m_file;
    std::vector<std::string> m_problems;
};

// What the video input needs beyond each value's own range: a channel to show, objects that fit
// in their picture.
void videoProblems(const Json::Value& doc, Checker& check) {
    // Runs even when the key check has found problems, so each value's kind is tested again before
    // use, and values of the wrong kind are skipped because they have been reported. A missing
    // "channels" is fine and means the default scene; an empty array is not.
    const Json::Value& channels = valueOf(doc, "channels");
    if (channels.isArray() && channels.empty())
        check.problem("channels", "lists no channel: the camera would have no video");
    if (!channels.isArray()) return;
    for (Json::ArrayIndex c = 0; c < channels.size(); ++c) {
        const Json::Value& ch = channels[c];
        if (!ch.isObject()) continue;
        const std::string at = "channels[" + std::to_string(c) + "]";
        // The kind is tested first because asString on an array or object would throw.
        const bool file = valueOf(ch, "source").isString() && ch["source"].asString() == "file";
        if (file && !valueOf(ch, "path").isString())
            check.problem(at, "a file channel needs a \"path\"");
        const Json::Value& objects = valueOf(ch, "objects");
        if (!objects.isArray()) continue;
        // Missing sizes count as the defaults 640 and 360, so an object with a "w" of 700 in a
        // channel without "width" is reported as wider than 640.
        const long long width = intOf(ch, kVideoChannels, "width"),
                        height = intOf(ch, kVideoChannels, "height");
        if (width < 16 || width > 4096 || height < 16 || height > 4096) continue;  // said already
        for (Json::ArrayIndex o = 0; o < objects.size(); ++o) {
            const Json::Value& obj = objects[o];
            const std::string oat = at + ".objects[" + std::to_string(o) + "]";
            // isWhole keeps out a "w" of the wrong kind, for which intOf would return the default
            // 32 rather than what was written.
            if (obj.isObject() && isWhole(valueOf(obj, "w")) &&
                intOf(obj, kVideoObjects, "w") > width)
                check.problem(oat + ".w", std::to_string(intOf(obj, kVideoObjects, "w")) +
                                              " is wider than the channel's " +
                                              std::to_string(width));
            if (obj.isObject() && isWhole(valueOf(obj, "h")) &&
                intOf(obj, kVideoObjects, "h") > height)
                check.problem(oat + ".h", std::to_string(intOf(obj, kVideoObjects, "h")) +
                                              " is taller than the channel's " +
                                              std::to_string(height));
        }
    }
}

}  // namespace

// Searches from the front, which is enough for tables this short. The result points into the table
// itself and is nullptr for an unknown name, which callers must test.
const Key* Members::find(std::string_view name) const {
    for (const Key& key : *this)
        if (name == key.name) return &key;
    return nullptr;
}

const File& videoFile() {
    return kVideoFile;
}
const File& platformFile() {
    return kPlatformFile;
}
const File& systemFile() {
    return kSystemFile;
}
const File& cameraFile() {
    return kCameraFile;
}
const File& truthFile() {
    return kTruthFile;
}
const Members& videoChannelKeys() {
    return kVideoChannels;
}
const Members& videoObjectKeys() {
    return kVideoObjects;
}

const std::vector<const File*>& allFiles() {
    // Points at the same objects that videoFile and the other accessors return, so comparing
    // addresses works with either.
    static const std::vector<const File*> files = {&kVideoFile, &kPlatformFile, &kSystemFile,
                                                   &kCameraFile, &kTruthFile};
    return files;
}

// Never adds a member and accepts any kind of value, so calls can be chained without checks: on a
// non-object or a missing key it returns one shared null. A key written as null looks the same as
// a missing one. The reference otherwise points into `obj` and is good only as long as that is.
const Json::Value& valueOf(const Json::Value& obj, const char* name) {
    static const Json::Value null;
    const Json::Value* found =
        obj.isObject() ? obj.find(name, name + std::char_traits<char>::length(name)) : nullptr;
    return found != nullptr ? *found : null;
}

// Falls back to the table's default when the value is missing or not whole, and to 0 when the
// table lacks the key. An absent "durationMs" and a written 0 therefore both give 0; telling them
// apart takes valueOf.
long long intOf(const Json::Value& obj, const Members& keys, const char* name) {
    const Key* key = keys.find(name);
    const Json::Value& v = valueOf(obj, name);
    // The range is not checked here: a written 9000 for "width" comes back as 9000, which is why
    // videoProblems tests the sizes again.
    if (v.isNumeric() && isWhole(v))
        return v.isInt64() ? v.asInt64() : static_cast<long long>(v.asUInt64());
    return key != nullptr ? static_cast<long long>(key->number) : 0;
}

bool boolOf(const Json::Value& obj, const Members& keys, const char* name) {
    const Key* key = keys.find(name);
    const Json::Value& v = valueOf(obj, name);
    // Nothing is converted: 1 or "true" in place of true gives the default.
    if (v.isBool()) return v.asBool();
    return key != nullptr && key->number != 0;
}

std::vector<std::string> problemsOf(const File& file, const Json::Value& doc) {
    Checker check(file);
    // The general check goes first, so messages about single values come before those about how
    // they fit together.
    check.object(doc, &file.top, "");
    if (&file == &kVideoFile && doc.isObject()) videoProblems(doc, check);
    return check.take();
}

// Adds to `problems` without clearing it, so one list can serve several files. A document refused
// by the key check stays in `doc`, so callers must go by the result and not by whether `doc` is
// filled.
Read readFile(const std::string& dir, const File& file, Json::Value& doc,
              std::vector<std::string>& problems) {
    // Cleared before anything can return, so an absent file leaves null and not what the caller
    // had there; applyCameraFile depends on this.
    doc = Json::Value();
    const std::string path = dir + "/" + file.name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return Read::Absent;
    std::ifstream in(path, std::ios::binary);
    // Opening a directory for reading can succeed on Linux, so the stream's state alone does not
    // show that the path is a file.
    if (!in || std::filesystem::is_directory(path, ec)) {
        problems.push_back(std::string(file.name) + ": cannot be read");
        return Read::Refused;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        problems.push_back(std::string(file.name) + ": cannot be read");
        return Read::Refused;
    }
    std::string errors;
    if (!Zorvan::Infra::parseJson(text, doc, &errors, false)) {
        // The parser's message may span several lines. Trailing breaks and spaces are dropped and
        // inner breaks become spaces, which keeps each problem on one line for callers that join
        // them with '\n'.
        while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' '))
            errors.pop_back();
        for (char& c : errors)
            if (c == '\n') c = ' ';
        problems.push_back(std::string(file.name) + ": does not parse: " + errors);
        return Read::Refused;
    }
    std::vector<std::string> found = problemsOf(file, doc);
    if (found.empty()) return Read::Ok;
    problems.insert(problems.end(), found.begin(), found.end());
    return Read::Refused;
}

// Only suggests a name for the message about an unknown key; the document is never read under the
// suggested key.
std::string closestKey(const Members& keys, const std::string& unknown) {
    std::vector<std::string> names;
    for (const Key& key : keys) names.push_back(key.name);
    return Zorvan::Infra::closestName(names, unknown);
}

}  // namespace kv::scenario
