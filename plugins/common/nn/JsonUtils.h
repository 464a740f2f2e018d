// Typed readers of a node's JSON object by "/"-separated member paths ("param/order",
// "param/anchors/boxes"), and the text splitters of the framework. The readers are stateless; each
// returns 0 (ZVOP_NNX_SOK) or -1 and leaves its output unchanged on failure (lists are appended to,
// never cleared). A path has 1 to 5 members; empty parts are dropped; there is no array indexing.
#ifndef KV_PLUGIN_NN_JSON_UTILS_H
#define KV_PLUGIN_NN_JSON_UTILS_H

#include <rapidjson/fwd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ZVOP {
namespace NNX {

using JsonValue = rapidjson::Value;

class UtilsFunc {
public:
    int32_t get_value(const JsonValue& cfg, const std::string& key, std::string& out) const;
    int32_t get_value(const JsonValue& cfg, const std::string& key, float& out) const;
    int32_t get_value(const JsonValue& cfg, const std::string& key, int32_t& out) const;
    // Counted arrays: `count` gives the capacity and becomes the number of elements read.
    int32_t get_value(const JsonValue& cfg, const std::string& key, int32_t* out,
                      int32_t& count) const;
    int32_t get_value(const JsonValue& cfg, const std::string& key, float* out,
                      int32_t& count) const;
    int32_t get_value(const JsonValue& cfg, const std::string& key,
                      std::vector<std::string>& out) const;
    int32_t get_value(const JsonValue& cfg, const std::string& key, std::vector<float>& out) const;
    int32_t get_value(const JsonValue& cfg, const std::string& key,
                      std::vector<int32_t>& out) const;
    int32_t get_value(const JsonValue& cfg, const std::string& key,
                      std::vector<std::vector<float>>& out) const;
    // References to the elements inside the caller's document, for nested reads.
    int32_t get_value(const JsonValue& cfg, const std::string& key,
                      std::vector<const JsonValue*>& out) const;

    // 1 when every member of the path exists, else 0.
    int32_t has_member(const JsonValue& cfg, const std::string& key) const;
    int32_t has_member(const JsonValue& cfg, const std::vector<std::string>& keys) const;
};

// The pieces of `text` between occurrences of `sep`, appended to `out`: empty pieces between two
// separators and before a leading one are kept, a trailing separator gives no empty last piece,
// and an empty text gives nothing.
void split_string(const std::string& text, const std::string& sep, std::vector<std::string>& out);

// The same with every empty piece dropped.
void split_string_nonempty(const std::string& text, const std::string& sep,
                           std::vector<std::string>& out);

// A JSON number as a 32-bit float: integers that fit 32 bits, or fraction/exponent numbers within
// the float range.
bool jsonFloat(const JsonValue& v, float* out);
// Any JSON number whose value fits a float.
bool jsonNumberAsFloat(const JsonValue& v, float* out);

}  // namespace NNX
}  // namespace ZVOP

#endif
