// What every model over YOLO result rows shares, detectors and the instance segmentation alike:
// the decoding of the rows of each decoding node into OD objects (class mapping onto types,
// picture pixels, clipping, the object cap) and the threshold and class commands of those nodes.
// Each model hands in its own lists; nothing here keeps state.
#ifndef KV_PLUGIN_ZOO_YOLO_ROWS_H
#define KV_PLUGIN_ZOO_YOLO_ROWS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/common/zoo/AlgBase.h"

struct balg_yolo_rows_t {
    const char* module = nullptr;  // log module of the model family
    zvop_engine_t engine = nullptr;
    const std::vector<std::string>* bottoms = nullptr;    // the decoding nodes, one per layer entry
    const std::vector<int32_t>* pre_class_num = nullptr;  // per node: offset into the type lists
    const std::vector<int32_t>* pre_layer_num = nullptr;  // per node: offset of the reported layer
    const std::vector<int32_t>* detmode = nullptr;        // per node; null: every object mode 0
    const std::vector<int32_t>* obj_type = nullptr;
    const std::vector<int32_t>* sub_type = nullptr;
    int32_t max_od_num = 0;
    // Rows whose class maps to a negative type or sub type give objects with those values instead
    // of being dropped.
    bool keep_negative_types = false;
    // Motion nodes (detmode 2) are passed over (a recurrent detector still warming up).
    bool skip_motion = false;
};

// Every node's rows into the OD output of each row's picture (output[row.batch].result, rows of
// pictures at or beyond bs ignored); outputs are not cleared first. 0, -15 on missing records,
// per-node lists shorter than the nodes or unreadable rows, else the engine call's code.
int32_t balg_yolo_decode_nodes(const balg_yolo_rows_t& p, balg_ox_nnx_input_t* input,
                               balg_ox_nnx_output_t* output, int32_t bs);
// `count` rows, `row_step` bytes apart, of node `node`.
void balg_yolo_decode_rows(const balg_yolo_rows_t& p, const void* rows, size_t row_step,
                           int32_t count, size_t node, balg_ox_nnx_input_t* input,
                           balg_ox_nnx_output_t* output, int32_t bs);

// The per-layer lists of a model with more than one decoding node: "/param/pre_class_num",
// "/param/pre_layer_num" and "/param/max_object_num_scale" (handle and node as for the graph
// readers). 0, or the first failing read's code (logged).
int32_t balg_yolo_read_layer_lists(const char* module, void* handle, const char* node,
                                   std::vector<int32_t>& pre_class, std::vector<int32_t>& pre_layer,
                                   std::vector<float>& scale);

// Commands 2050-2054 over the decoding nodes. thresh_buf keeps command 2053's answer for the
// caller (one buffer per model object). 0 or the failing call's code; 1 when cmd is none of them.
int32_t balg_yolo_commands(const char* module, zvop_engine_t engine,
                           const std::vector<std::string>& bottoms,
                           const std::vector<std::vector<float>>& src_thresh,
                           std::vector<std::array<float, BALG_OX_MAX_CLASS_PER_HEAD>>& thresh_buf,
                           const std::vector<int32_t>& obj_type, int32_t cmd, void* params);

#endif
