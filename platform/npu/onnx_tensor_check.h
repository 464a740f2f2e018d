// A walk over the tensors of an ONNX network before OpenCV's importer reads it. The importer
// copies a tensor's data by its dims without comparing them with the bytes present, so a crafted
// network would make it read past its buffer: here every tensor's data must hold its dims'
// elements, every name a node reads must be defined before it, and the protobuf must be well
// formed as far as the walk goes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {
namespace npu {

// False when a tensor of the model (graph initializers, node attribute tensors, nested graphs)
// declares more elements than its data holds, a node of the main graph reads a name that nothing
// before it defines (or a graph output is never made), or the bytes are not a well-formed message.
bool onnxTensorsFit(const uint8_t* data, size_t size);

}  // namespace npu
}  // namespace kv
