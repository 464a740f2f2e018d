/*
 * Turns texts such as "TAG:index:name" into a dense numbering of streams, with lookups from tag
 * and index to id and back. ParseTagIndexName splits and checks one text; Create runs Initialize,
 * which gathers the names by tag and index, refuses duplicates and gaps, and then gives each tag
 * one unbroken run of ids. FlatIndex and TagIndexOf work on those runs, so they are of use only
 * after Initialize has succeeded. GetIshNameFromSyncPolicy stands apart and translates a policy
 * word into a handler name.
 */
#include "plugins/ids/pipeline/TagMap.h"

#include <cstdio>

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {
namespace tool {
namespace {

bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return IsUpper(c) || (c >= 'a' && c <= 'z');
}

// Returns at least one piece and keeps empty ones: "A::b" gives "A", "" and "b". The validators
// rely on this to refuse a missing part.
std::vector<std::string> SplitColons(const std::string& text) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == ':')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

const char kInvalidTail[] =
    "\" does not match \"([A-Z_][A-Z0-9_]*:((0|[1-9][0-9]*):)?)?[a-zA-Z_.][a-zA-Z0-9_.]*\" "
    "(examples: \"TAG:name\" \"VIDEO:2:name_b\", \"longer_name\").";

}  // namespace

std::string EscapeForMessage(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that bytes from 128 up do not turn negative and fall under the c < 32 test;
    // they pass through unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '\'':
                out += "\\'";
                break;
            case '"':
                out += "\\\"";
                break;
            case '?':
                out += "\\?";
                break;
            case '\\':
                out += "\\\\";
                break;
            case 7:
                out += "\\a";
                break;
            case 8:
                out += "\\b";
                break;
            case 12:
                out += "\\f";
                break;
            case 10:
                out += "\\n";
                break;
            case 13:
                out += "\\r";
                break;
            case 9:
                out += "\\t";
                break;
            case 11:
                out += "\\v";
                break;
            default:
                if (c < 32) {
                    char buf[8];
                    std::snprintf(buf, sizeof(buf), "\\%03d", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

Status ValidateTag(const std::string& tag) {
    bool ok = !tag.empty() && (tag[0] == '_' || IsUpper(tag[0]));
    for (size_t i = 1; ok && i < tag.size(); ++i)
        ok = tag[i] == '_' || IsDigit(tag[i]) || IsUpper(tag[i]);
    if (ok) return Status();
    return Status(kInvalidArgument,
                  "Tag \"" + EscapeForMessage(tag) + "\" does not match \"[A-Z_][A-Z0-9_]*\".");
}

Status ValidateNumber(const std::string& number) {
    // A number has one spelling: "0" and "10" pass, "07" fails, so two texts cannot name the same
    // index in different digits.
    bool ok = number == "0" || (!number.empty() && number[0] >= '1' && number[0] <= '9');
    for (size_t i = 1; ok && i < number.size(); ++i) ok = IsDigit(number[i]);
    if (ok) return Status();
    return Status(kInvalidArgument, "Number \"" + EscapeForMessage(number) +
                                        "\" does not match \"(0|[1-9][0-9]*)\".");
}

Status ValidateName(const std::string& name) {
    bool ok = !name.empty() && (name[0] == '_' || name[0] == '.' || IsLetter(name[0]));
    for (size_t i = 1; ok && i < name.size(); ++i)
        ok = name[i] == '_' || name[i] == '.' || IsDigit(name[i]) || IsLetter(name[i]);
    if (ok) return Status();
    return Status(kInvalidArgument, "Name \"" + EscapeForMessage(name) +
                                        "\" does not match \"[a-zA-Z_.][a-zA-Z0-9_.]*\".");
}

// Accepts three forms: "name" gives an empty tag and index -1, "TAG:name" gives index 0, and
// "TAG:2:name" gives index 2. The -1 tells Initialize to choose the position itself. The outputs
// are written only on success, so after an error the caller's variables keep their old values.
Status ParseTagIndexName(const std::string& text, std::string* tag, int32_t* index,
                         std::string* name) {
    ZVPIPE_RET_CHECK(tag);
    ZVPIPE_RET_CHECK(index);
    ZVPIPE_RET_CHECK(name);
    const std::vector<std::string> v = SplitColons(text);
    bool ok = true;
    int64_t index64 = -1;
    std::string the_tag;
    switch (v.size()) {
        case 1:
            ZVPIPE_LOG(INFO) << "v[0] :" << v[0];
            ok = ValidateName(v[0]).ok();
            break;
        case 2:
            ok = ValidateTag(v[0]).ok() && ValidateName(v[1]).ok();
            the_tag = v[0];
            index64 = 0;
            break;
        case 3: {
            ok = ValidateTag(v[0]).ok();
            // Kept apart from ok because the conversion below needs digits only. An index over the
            // limit returns its own error at once, before the name is looked at.
            const bool number_ok = ValidateNumber(v[1]).ok();
            ok = ok && number_ok;
            if (number_ok) {
                // Seven digits or more are above the limit whatever they say: only short ones are
                // converted.
                index64 = v[1].size() > 6 ? internal::kMaxCollectionItemId + 1 : std::stoll(v[1]);
                if (index64 > internal::kMaxCollectionItemId)
                    return RetCheckFailSlowPath(__LINE__, __FILE__,
                                                "(index64)<=(internal::kMaxCollectionItemId)");
            }
            ok = ValidateName(v[2]).ok() && ok;
            the_tag = v[0];
            break;
        }
        default:
            ok = false;
    }
    if (!ok) return Status(kInvalidArgument, "TAG:index:name is invalid, \"" + text + kInvalidTail);
    *tag = the_tag;
    *index = static_cast<int32_t>(index64);
    *name = v.back();
    return Status();
}

StatusOr<std::shared_ptr<TagMap>> TagMap::Create(const std::vector<std::string>& texts) {
    std::shared_ptr<TagMap> map(new TagMap());
    // A failure can leave tag_ranges_ half filled; the map is then dropped here and the caller
    // gets only the status.
    Status st = map->Initialize(texts);
    if (!st.ok()) return st;
    return map;
}

Status TagMap::Initialize(const std::vector<std::string>& texts) {
    std::map<std::string, std::vector<std::string>> names;
    for (const std::string& text : texts) {
        std::string tag, name;
        int32_t index = -1;
        Status st = ParseTagIndexName(text, &tag, &index, &name);
        if (!st.ok()) return st;
        ZVPIPE_LOG(TRACE) << "tag_index_name: " << text << " tag: " << tag << " index: " << index
                          << " name: " << name;
        TagRange& range = tag_ranges_[tag];
        // Untagged names are numbered in the order they come, since count is read before it grows:
        // the third one gets index 2.
        if (index == -1) index = range.count;
        ++range.count;
        std::vector<std::string>& list = names[tag];
        // Indexes may come in any order, so the list grows to the highest one seen. Slots not yet
        // named stay empty, which marks them as free because ValidateName refuses an empty name.
        if (static_cast<size_t>(index) >= list.size()) list.resize(static_cast<size_t>(index) + 1);
        if (!list[static_cast<size_t>(index)].empty()) {
            return Status(kFailedPrecondition,
                          StrCat("tag \"", tag, "\" index ", index, " already had a name \"",
                                 list[static_cast<size_t>(index)],
                                 "\" but is being reassigned a name \"", name, "\""));
        }
        list[static_cast<size_t>(index)] = name;
    }
    int32_t sum = 0;
    for (auto& kv : tag_ranges_) {
        const std::vector<std::string>& list = names[kv.first];
        // Duplicates were refused above, so the size equals the count exactly when there is no
        // gap. With indexes 0 and 2 the list has 3 slots but the count is 2, and the message shows
        // index 1 as missing.
        if (static_cast<int64_t>(list.size()) != kv.second.count) {
            std::string msg = "Not all indexes were assigned names.  Tag \"" + kv.first +
                              "\" has the following:\n";
            for (size_t i = 0; i < list.size(); ++i) {
                if (!list[i].empty())
                    msg += StrCat("index ", i, " name \"", list[i], "\"\n");
                else
                    msg += StrCat("index ", i, " name <missing>\n");
            }
            return Status(kFailedPrecondition, msg);
        }
        kv.second.first_id = sum;
        sum += kv.second.count;
    }
    entry_count_ = sum;
    flat_names_.reserve(static_cast<size_t>(sum));
    // The names must be laid out in the order in which first_id was handed out, or an id would
    // point at another stream's name. For "A:1:x", "A:0:y" and "z" the result is z, y, x, as the
    // empty tag sorts first.
    for (const auto& kv : names)
        flat_names_.insert(flat_names_.end(), kv.second.begin(), kv.second.end());
    return Status();
}

int32_t TagMap::FlatIndex(const std::string& tag, int32_t index) const {
    auto it = tag_ranges_.find(tag);
    // A negative index has to be refused here, because adding it to first_id would land in the ids
    // of another tag.
    if (it == tag_ranges_.end() || index < 0 || index >= it->second.count) return -1;
    return it->second.first_id + index;
}

// Undoes FlatIndex by searching the runs. Untagged streams also have an empty tag, so a miss is
// told by the index -1 and not by the tag.
std::pair<std::string, int32_t> TagMap::TagIndexOf(int32_t id) const {
    for (const auto& kv : tag_ranges_) {
        if (id >= kv.second.first_id && id < kv.second.first_id + kv.second.count)
            return {kv.first, id - kv.second.first_id};
    }
    return {std::string(), -1};
}

StatusOr<std::string> GetIshNameFromSyncPolicy(const std::string& policy) {
    if (policy == "async") return std::string("ImmediateInputStreamHandler");
    if (policy == "sync_set") return std::string("IntraFrameSyncSet");
    if (policy == "sync_set_sort") return std::string("IntraFrameSyncSetSort");
    if (policy == "sync_all") return std::string("DefaultInputStreamHandler");
    // A configuration error: the fatal report is written whatever levels are on, and the set-up
    // stops on the status instead of the process ending.
    internal::LogLine("PIPE", kLogFatal, __FILE__, __func__, __LINE__).msg
        << "Check failed: false "
        << "invalid sync_policy, only support async/sync_set/sync_set_sort/sync_all";
    return Status(
        kInvalidArgument,
        "invalid sync_policy, only support async/sync_set/sync_set_sort/sync_all: " + policy);
}

}  // namespace tool
}  // namespace zvpipe
