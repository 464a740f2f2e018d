// The framework's name tables: node types, element data types, colour spaces, memory kinds, run
// devices and scale modes, with the converters between the texts of a network configuration and
// the numbers of the matrices, images, inference engines and node factory. Names are compared
// exactly (case matters, no trimming).
#ifndef KV_PLUGIN_NN_NODE_TYPES_H
#define KV_PLUGIN_NN_NODE_TYPES_H

#include <cstdint>
#include <string>

namespace ZVOP {
namespace NNX {

enum NodeType : int32_t {
    NodeTypeToolConfig = 0,
    NodeTypePreproc = 1,
    NodeTypeInference = 2,
    NodeTypeYolo = 3,
    NodeTypeResize = 4,
    NodeTypeConvert = 5,
    NodeTypeNorm = 6,
    NodeTypeMean = 7,
    NodeTypeConstants = 8,
    NodeTypeDataConvert = 9,
    NodeTypeTopN = 10,
    NodeTypeSplit = 11,
    NodeTypePermute = 12,
    NodeTypeFlatten = 13,
    NodeTypeSTN = 14,
    NodeTypeResultTransform = 15,
    NodeTypeCustom = 16,
    NodeTypeRegister = 17,
    NodeTypeTranspose = 18,
    NodeTypeProposal = 19,
    NodeTypeROIAlign = 20,
    NodeTypeAlgutils = 21,
    NodeTypeVLFusionHead = 22,
    NodeTypeDetr = 23,
    NodeTypeInvaild = 0xEFFF,
};

// Number of names in the node-type table of this build: the IDS plug-in's build
// (KV_NNX_NODE_TYPES_WITHOUT_DETR) ends its table with "VLFusionHead".
int32_t nodeTypeCount();

int32_t convertStringToNodeType(const std::string& name);  // warns on an unknown name
int32_t findNodeType(const std::string& name);             // silent
const char* getNodeTypeName(int32_t type);                 // NULL outside the table

// Element type codes of the matrices (0 uint8 ... 7 fp16, 0xC004 int32_q12).
int32_t convertStrToMatDt(const std::string& name);
std::string convertMatDtToStr(int32_t type);
int32_t GetMatDtSize(int32_t type);
int32_t syncMatDtToInferDt(int32_t type);  // 7: not supported by inference

// Colour spaces: the internal image codes and the interface values ZVOP_IVS_COLORSPACE_*.
constexpr int32_t kCsInternalUnknown = 188;
constexpr int32_t kCsIvsUnknown = 9;
int32_t convertStrToCs(const std::string& name);
const char* convertCsToStr(int32_t ivs_cs);
int32_t convertIvsCsToImageCs(int32_t ivs_cs);
int32_t convertImageCsToIvsCs(int32_t image_cs);

int32_t convertStrToMemType(const std::string& name);
int32_t convertStrToInferDevices(const std::string& name);
int32_t convertScaleModeToNode(int32_t mode);
int32_t convertScaleModeFromNode(int32_t mode);

// The standard Base64 alphabet of RFC 4648, used to decode model keys.
const char* base64Alphabet();

}  // namespace NNX
}  // namespace ZVOP

#endif
