// Stream texts of one node side ("TAG:index:name", "TAG:name", "name") and the numbered map built
// from them; immutable once made and shared by the node, its handlers and its contexts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/StatusOr.h"

namespace zvpipe {
namespace internal {
constexpr int64_t kMaxCollectionItemId = 10000;
}

namespace tool {

// Splits one stream text; the outputs are written only on success.
Status ParseTagIndexName(const std::string& text, std::string* tag, int32_t* index,
                         std::string* name);
Status ValidateTag(const std::string& tag);
Status ValidateNumber(const std::string& number);
Status ValidateName(const std::string& name);
std::string EscapeForMessage(const std::string& text);

struct TagRange {
    int32_t first_id = -1;
    int32_t count = 0;
};

class TagMap {
public:
    static StatusOr<std::shared_ptr<TagMap>> Create(const std::vector<std::string>& texts);

    int32_t EntryCount() const { return entry_count_; }
    int32_t NumEntries() const { return entry_count_; }
    // first_id + index, or -1 for an unknown tag or an index outside the tag.
    int32_t FlatIndex(const std::string& tag, int32_t index) const;
    // The tag holding the flat index and the index within it; ("", -1) when none holds it.
    std::pair<std::string, int32_t> TagIndexOf(int32_t id) const;
    const std::vector<std::string>& flat_names() const { return flat_names_; }
    const std::map<std::string, TagRange>& tag_ranges() const { return tag_ranges_; }

private:
    TagMap() = default;
    Status Initialize(const std::vector<std::string>& texts);

    int32_t entry_count_ = 0;
    std::map<std::string, TagRange> tag_ranges_;
    std::vector<std::string> flat_names_;
};

// Handler name of a sync policy word; a word outside the table is a configuration error: its
// FATAL report is written and the status is returned, so set-up stops.
StatusOr<std::string> GetIshNameFromSyncPolicy(const std::string& policy);

}  // namespace tool
}  // namespace zvpipe
