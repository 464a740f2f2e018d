// Control commands that the serial net exchanges with its nodes, and their records. Codes from
// 0xF0000000 on pass between the net and its nodes; 0xFFFF1000 to 0xFFFF1006 are the
// framework-wide codes of ZVOP_NNX_Node_Control (zvop_nnx.h); small codes are per node type.
#ifndef KV_PLUGIN_NN_NNX_COMMANDS_H
#define KV_PLUGIN_NN_NNX_COMMANDS_H

#include <cstddef>
#include <cstdint>

#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {

class INode;

// Net <-> node.
constexpr uint32_t NODE_CMD_REGISTER_NODE = 0xF0000000u;
constexpr uint32_t NODE_CMD_PREPROC_SET_INFER_ENGINE = 0xF0000001u;
constexpr uint32_t NODE_CMD_INFER_GET_ENGINE_NAME = 0xF0000002u;
constexpr uint32_t NODE_CMD_INFER_SET_INPUT_MATRIX = 0xF0000003u;
constexpr uint32_t NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_TYPE = 0xF0000004u;
constexpr uint32_t NODE_CMD_INFER_SET_BOTTOM_DATA_NAME_AND_TYPE = 0xF0000005u;
constexpr uint32_t NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE = 0xF0000006u;
constexpr uint32_t NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE = 0xF0000007u;
constexpr uint32_t NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_TOP_DATA_TYPE = 0xF0000008u;
constexpr uint32_t NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_TOP_DATA_TYPE = 0xF0000009u;
constexpr uint32_t NODE_CMD_INFER_GET_INPUT_CS_BY_NAME = 0xF000000Au;
constexpr uint32_t NODE_CMD_INFER_GET_INFER_TYPE = 0xF000000Cu;
constexpr uint32_t NODE_CMD_INFER_GET_MODEL_SIZE = 0xF000000Du;
constexpr uint32_t NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_MARTIX = 0xF000000Eu;
constexpr uint32_t NODE_CMD_INFER_GET_TOP_DATA_NAME_AND_MARTIX = 0xF000000Fu;
constexpr uint32_t NODE_CMD_INFER_GET_BATCH = 0xF0000010u;
constexpr uint32_t NODE_CMD_INFER_GET_MODEL_VERSION = 0xF0000011u;
constexpr uint32_t NODE_CMD_GET_NET_NAME = 0xF0000012u;
constexpr uint32_t NODE_CMD_IS_SINGLE_PREPROC_INPUT = 0xF0000013u;
constexpr uint32_t NODE_CMD_TRANSPOSE_GET_BLOB_NAME = 0xF0000014u;
constexpr uint32_t NODE_CMD_UPDATE_INPUT = 0xF0000015u;

// Pre-processing and inference nodes.
constexpr uint32_t ZVOP_NNX_NODE_PREPROC_GET_RESO = 0x100u;
constexpr uint32_t NNX_NODE_PREPROC_GET_OUTPUT_CS = 0x104u;
constexpr uint32_t NNX_NODE_PREPROC_SET_INFER_FEEDBACK = 0x207u;
constexpr uint32_t NNX_NODE_INFER_GET_INPUT_RESO = 0x200u;
constexpr uint32_t NNX_NODE_INFER_GET_5D_INPUT_DIM2 = 0x206u;

// A list of name/value items: the caller gives the capacity in num, the node writes the count.
struct NameValueItem {
    char name[128];
    union {
        int32_t value;
        zvop_matrix_t matrix;
    };
    uint8_t reserved[56];
};
static_assert(sizeof(NameValueItem) == 192, "name/value item of 192 bytes");

struct NameValueList {
    NameValueItem* items;
    uint32_t num;
};

// A blob name and an image colour space (0x104, 0xFFFF1002).
struct InputCsParam {
    char name[128];
    int32_t cs;
    uint8_t reserved[60];
};
static_assert(sizeof(InputCsParam) == 192, "input colour-space record of 192 bytes");

// A listener node registered with a producer under a sub-code (0xF0000000).
struct RegisterNodeRecord {
    int32_t sub_code;
    INode* node;
};

// The name under which a transpose node publishes a blob (0xF0000014).
struct BlobRenameRecord {
    char name[64];
    int32_t found;
};

// A caller matrix for an inference input (0xF0000003).
struct InputMatrixParam {
    char blob_name[64];
    zvop_matrix_t matrix;
};

}  // namespace NNX
}  // namespace ZVOP

#endif
