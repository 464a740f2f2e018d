// The node definition base, its parameter reader and the common part of the graph print.
#define KV_SOURCE_NAME "src/core/NodeDef"

#include "plugins/common/nn/NodeDef.h"

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include <cfloat>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/nn/NnxLog.h"

// These records are laid out by fixed byte positions, so adding, removing or resizing a field
// stops the build here instead of shifting the members that follow it.
static_assert(sizeof(RegisterNodeShare) == 256, "shared record of register ops");
static_assert(offsetof(RegisterNodeShare, get_param) == 48, "get_param at byte 48");
static_assert(offsetof(RegisterNodeShare, print_params) == 80, "print_params at byte 80");
static_assert(offsetof(RegisterNodeShare, host_mem_lo) == 96, "memory words at byte 96");
static_assert(sizeof(graph_register_node_param_t) == 256, "op table");
static_assert(offsetof(graph_register_node_param_t, create) == 144, "create at byte 144");
static_assert(offsetof(graph_register_node_param_t, control) == 168, "control at byte 168");
static_assert(offsetof(zvop_nnx_value_t, value) == 8, "value at byte 8");

namespace ZVOP {
namespace NNX {

namespace {

// Assembles the value byte by byte, so neither host byte order nor the alignment of p matters:
// bytes 01 02 00 00 give 513. The casts keep the shift by 24 out of signed arithmetic.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Guards the later narrowing to float, which is undefined for values beyond its range. NaN fails
// both comparisons and is refused as well.
bool floatInRange(double d) {
    return d >= -static_cast<double>(FLT_MAX) && d <= static_cast<double>(FLT_MAX);
}

}  // namespace

// strnlen bounds the read, so a name that fills its field without a terminating zero is still read
// correctly. A section without a descriptor gives an empty name.
std::string cnnSectionName(const CnnSection& s) {
    if (!s.cnn_desc) return "";
    const char* name = reinterpret_cast<const char*>(s.cnn_desc + 12);
    return std::string(name, strnlen(name, kCnnNameLen));
}

// The high half lies apart from the low one, at byte 48 against byte 8. A low word of 16 with a
// high word of 1 gives 4294967312. No descriptor means 0.
uint64_t cnnSectionSize(const CnnSection& s) {
    return s.cnn_desc ? (static_cast<uint64_t>(le32(s.cnn_desc + 48)) << 32) | le32(s.cnn_desc + 8)
                      : 0;
}

// Same scheme as the size, with the low half at byte 4 and the high half at byte 44.
uint64_t cnnSectionOffset(const CnnSection& s) {
    return s.cnn_desc ? (static_cast<uint64_t>(le32(s.cnn_desc + 44)) << 32) | le32(s.cnn_desc + 4)
                      : 0;
}

// Stores the pointer without reading or checking it, so a null cfg is no error here, unlike in the
// reading constructor.
INodeDef::INodeDef(const JsonValue* cfg, NoRead) : CfgValue(cfg) {}

// Reads the common fields. A constructor cannot return a code, so failure is left in m_error_code,
// and reading stops at the first required field that fails. cfg is kept as a pointer and read
// again by get_nodedef_param, so the JSON must outlive the definition.
INodeDef::INodeDef(const JsonValue* cfg) : CfgValue(cfg) {
    const char* fn = "INodeDef";
    if (!CfgValue) {
        m_error_code = ZVOP_NNX_EFAIL;
        return;
    }
    if (!need(m_utilsFunc.get_value(*CfgValue, "name", m_name) == ZVOP_NNX_SOK, fn,
              "m_utilsFunc.get_value(CfgValue, \"name\", m_name) == ZVOP_NNX_SOK"))
        return;
    std::string NodeTypeStr;
    if (!need(m_utilsFunc.get_value(*CfgValue, "type", NodeTypeStr) == ZVOP_NNX_SOK, fn,
              "m_utilsFunc.get_value(CfgValue, \"type\", NodeTypeStr) == ZVOP_NNX_SOK"))
        return;
    m_type = static_cast<uint32_t>(convertStringToNodeType(NodeTypeStr));
    if (!need(m_type != static_cast<uint32_t>(NodeTypeInvaild), fn, "m_type != NodeTypeInvaild"))
        return;
    // From here on the results are ignored on purpose of the format: these keys are optional, and
    // a failed read does not mark the definition as bad.
    m_utilsFunc.get_value(*CfgValue, "bottom", m_bottom);
    m_utilsFunc.get_value(*CfgValue, "top", m_top);
    m_utilsFunc.get_value(*CfgValue, "bottom_data_type", m_bottom_data_type);
    m_utilsFunc.get_value(*CfgValue, "top_data_type", m_top_data_type);
    m_utilsFunc.get_value(*CfgValue, "run_device", m_run_device);
}

// The blocks come from realloc in paramBuffer, so they are released with free, and only while this
// object is marked as their owner.
INodeDef::~INodeDef() {
    if (m_own_param_buffers)
        for (auto& entry : m_param_buffers) std::free(entry.second.ptr);
}

// Logs the text of a failed condition and records the error, then passes ok through so that the
// caller can return at once.
bool INodeDef::need(bool ok, const char* fn, const char* text) {
    if (!ok) {
        NNX_LOGE_FN(fn, "%s\n", text);
        m_error_code = ZVOP_NNX_EFAIL;
    }
    return ok;
}

bool INodeDef::needKey(int32_t ret, const char* fn, const char* key, const char* field) {
    if (ret != ZVOP_NNX_SOK) {
        NNX_LOGE_FN(fn, "m_utilsFunc.get_value(CfgValue, \"%s\", %s) == ZVOP_NNX_SOK\n", key,
                    field);
        m_error_code = ZVOP_NNX_EFAIL;
        return false;
    }
    return true;
}

// Picks the value type from the JSON itself. Booleans, null, objects and nested arrays are
// refused, as are integers outside the int32 range: 3000000000 is neither IsInt nor IsDouble.
int32_t adaptive_type_search(const JsonValue& value, int32_t* type) {
    const char* fn = "adaptive_type_search";
    if (value.IsArray()) {
        size_t f = 0, i = 0, s = 0;
        for (const JsonValue& e : value.GetArray()) {
            if (e.IsInt()) {
                ++i;
            } else if (e.IsDouble() && floatInRange(e.GetDouble())) {
                ++f;
            } else if (e.IsString()) {
                ++s;
            } else if (e.IsArray()) {
                NNX_LOGE_FN(fn, "unsupport type. only support one dim array.\n");
                return ZVOP_NNX_EFAIL;
            } else {
                NNX_LOGE_FN(fn, "unsupport value type. (unknow type)\n");
                return ZVOP_NNX_EFAIL;
            }
        }
        const size_t n = value.Size();
        // The integer test must come first, because an all-integer array also satisfies f + i ==
        // n. [1, 2] becomes an int array, [1, 2.5] a float array, and an empty array counts as int
        // since 0 == 0.
        if (i == n) {
            *type = ZVOP_ValueArrayInt;
        } else if (f == n || f + i == n) {
            *type = ZVOP_ValueArrayFloat;
        } else if (s == n) {
            *type = ZVOP_ValueArrayString;
        } else {
            NNX_LOGE_FN(
                fn, "if value type is Array. Elements inside the array must be the same type.\n");
            return ZVOP_NNX_EFAIL;
        }
        return 0;
    }
    if (value.IsInt()) {
        *type = ZVOP_ValueInt;
    } else if (value.IsDouble() && floatInRange(value.GetDouble())) {
        *type = ZVOP_ValueFloat;
    } else if (value.IsString()) {
        *type = ZVOP_ValueString;
    } else {
        NNX_LOGE_FN(fn,
                    "cat find mutch value type. only support string/int/float/array(one dim).\n");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

namespace {

// The definition's buffer for `key`, grown to `bytes`; NULL when it cannot be had.
void* paramBuffer(INodeDef* def, const char* key, size_t bytes) {
    // The first use of a key creates an empty entry, and realloc on its null pointer then acts as
    // malloc. A block that is large enough is reused, so a later read of the same key overwrites
    // earlier values, and growth may move them.
    INodeDef::ParamBuffer& buf = def->m_param_buffers[key];
    if (buf.ptr && buf.bytes >= bytes) return buf.ptr;
    // At least one byte is requested, since realloc with size 0 may free the block or return NULL,
    // which would look like a failure for an empty array.
    void* grown = std::realloc(buf.ptr, bytes ? bytes : 1);
    // The entry still holds the old block at this point, so it is neither lost nor freed twice.
    if (!grown) return nullptr;
    buf.ptr = grown;
    buf.bytes = bytes;
    return grown;
}

}  // namespace

// Looks up key as a JSON Pointer such as "/kernel/0", inside the "param" object when flag is 0 and
// otherwise in value itself. *out changes only on success.
int32_t get_nodedef_value(INodeDef* def, const JsonValue& value, const char* key,
                          NodeParamValue* out, int32_t flag) {
    if (!def || !key || !out) return ZVOP_NNX_EFAIL;
    rapidjson::Pointer pointer(key);
    if (!pointer.IsValid()) return ZVOP_NNX_EFAIL;
    const JsonValue* scope = &value;
    if (flag == 0) {
        if (!value.IsObject()) return ZVOP_NNX_EFAIL;
        auto it = value.FindMember("param");
        if (it == value.MemberEnd()) return ZVOP_NNX_EFAIL;
        scope = &it->value;
    }
    const JsonValue* found = pointer.Get(*scope);
    if (!found) return ZVOP_NNX_EFAIL;
    int32_t type = -1;
    if (adaptive_type_search(*found, &type) != 0) {
        NNX_LOGF_FN("get_nodedef_value", "adaptive search type fail\n");
        return ZVOP_NNX_EFAIL;
    }
    // Works on a copy, so fields not set below keep the caller's values and a failure leaves *out
    // as it was.
    NodeParamValue v = *out;
    v.type = type;
    switch (type) {
        case ZVOP_ValueString:
            v.num = 1;
            // Points into the JSON document: the caller must not free it, and it is valid only as
            // long as the document is.
            v.value.str = found->GetString();
            break;
        case ZVOP_ValueFloat:
            v.num = 1;
            // Cleared first so that nothing of a pointer carried in from *out is left behind the
            // number.
            v.value.ptr = nullptr;
            v.value.f32 = static_cast<float>(found->GetDouble());
            break;
        case ZVOP_ValueInt:
            v.num = 1;
            v.value.ptr = nullptr;
            v.value.s32 = found->GetInt();
            break;
        case ZVOP_ValueArrayFloat:
        case ZVOP_ValueArrayInt: {
            const size_t n = found->Size();
            // Both element types take 4 bytes, so one size serves both cases. The buffer belongs
            // to the definition, not to the caller.
            void* buf = paramBuffer(def, key, n * 4);
            if (!buf) {
                NNX_LOGF_FN("node_malloc", type == ZVOP_ValueArrayFloat
                                               ? "node malloc fail (node value type array_float)\n"
                                               : "node malloc fail (node value type array_int)\n");
                return ZVOP_NNX_EFAIL;
            }
            for (size_t i = 0; i < n; ++i) {
                const JsonValue& e = (*found)[static_cast<rapidjson::SizeType>(i)];
                // GetDouble also converts integer elements, which a mixed array contains: [1, 2.5]
                // is stored as 1.0 and 2.5.
                if (type == ZVOP_ValueArrayFloat)
                    static_cast<float*>(buf)[i] = static_cast<float>(e.GetDouble());
                else
                    static_cast<int32_t*>(buf)[i] = e.GetInt();
            }
            v.num = static_cast<uint32_t>(n);
            v.value.ptr = buf;
            break;
        }
        case ZVOP_ValueArrayString: {
            const size_t n = found->Size();
            void* buf = paramBuffer(def, key, n * sizeof(char*));
            if (!buf) {
                NNX_LOGF_FN("node_malloc", "node malloc fail (node value type array_string)\n");
                return ZVOP_NNX_EFAIL;
            }
            // Only the pointer table lives in the definition's buffer; the characters stay in the
            // JSON document.
            for (size_t i = 0; i < n; ++i)
                static_cast<const char**>(buf)[i] =
                    (*found)[static_cast<rapidjson::SizeType>(i)].GetString();
            v.num = static_cast<uint32_t>(n);
            v.value.ptr = buf;
            break;
        }
        default:
            return ZVOP_NNX_EFAIL;
    }
    *out = v;
    return 0;
}

// Takes the definition as an untyped ctx and reads from its "param" object. A definition without
// JSON, such as one made by CInsertedNodeDef, gives ZVOP_NNX_EFAIL.
int32_t get_nodedef_param(void* ctx, const char* key, NodeParamValue* out) {
    INodeDef* def = static_cast<INodeDef*>(ctx);
    if (!def || !def->CfgValue) return ZVOP_NNX_EFAIL;
    return get_nodedef_value(def, *def->CfgValue, key, out, 0);
}

namespace {

void printList(const char* label, const std::vector<std::string>& names) {
    std::printf("%s", label);
    for (const std::string& n : names) std::printf("%s,", n.c_str());
    std::printf("\n");
}

}  // namespace

void dump_params(const INodeDef* def) {
    if (!def) return;
    std::printf("****************%s**************\n", def->m_name.c_str());
    const char* name = getNodeTypeName(static_cast<int32_t>(def->m_type));
    // m_type is unsigned, so a negative code shows up as a huge number and is caught by the upper
    // limit. The title line has already been printed by then.
    if (def->m_type > 23 || !name) {
        NNX_LOGE_FN("dump_params", "Can't dump node params with type:%d\n",
                    static_cast<int>(def->m_type));
        return;
    }
    std::printf("m_type\t\t:%s\n", name);
    // These three types end after the type line, without blob lists or run device.
    if (def->m_type == NodeTypeToolConfig || def->m_type == NodeTypeConstants ||
        def->m_type == NodeTypeDataConvert)
        return;
    printList("bottom blobs\t:", def->m_bottom);
    printList("top blobs\t:", def->m_top);
    printList("bottom datatype\t:", def->m_bottom_data_type);
    printList("top datatype\t:", def->m_top_data_type);
    std::printf("run device\t:%s\n", def->m_run_device.c_str());
}

// Describes a node that has no JSON behind it: the fields come from the arguments, while the data
// types and run device keep their defaults.
CInsertedNodeDef::CInsertedNodeDef(const std::string& name, uint32_t type,
                                   const std::vector<std::string>& bottom,
                                   const std::vector<std::string>& top)
    : INodeDef(nullptr, NoRead{}) {
    m_name = name;
    m_type = type;
    m_bottom = bottom;
    m_top = top;
}

}  // namespace NNX
}  // namespace ZVOP
