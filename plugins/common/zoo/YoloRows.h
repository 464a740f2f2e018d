// What every model over YOLO result rows shares, detectors and the instance segmentation alike:
// the decoding of the rows of each decoding node into OD objects (class mapping onto types,
// picture pixels, clipping, the object cap) and the threshold and class commands of those nodes.
// Each model hands in its own lists and its own record of boxes that were no box.
#ifndef KV_PLUGIN_ZOO_YOLO_ROWS_H
#define KV_PLUGIN_ZOO_YOLO_ROWS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/common/zoo/AlgBase.h"

// The decoded boxes of a model that are no box, of each kind: of no area once clipped to the
// picture, and inverted by the clipping (wholly beyond its right or bottom edge; a detector that
// letterboxes may find things in the bands around the picture). The first of a run is told as
// always, the rest of the run counted and told by number every 1000 and when a decoding without
// such a box ends the run, so that a box per frame does not bury the log.
struct balg_yolo_bad_rects_t {
    struct Run {
        uint64_t count = 0;   // bad boxes of the current run
        uint64_t untold = 0;  // of them, not told yet
        bool seen = false;    // one in the decoding under way
    };
    Run empty, inverted;
};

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
    // The model's record of bad boxes; null: every one is told.
    balg_yolo_bad_rects_t* bad_rects = nullptr;
};

// Every node's rows into the OD output of each row's picture (output[row.batch].result, rows of
// pictures at or beyond bs ignored); outputs are not cleared first. 0, -15 on missing records,
// per-node lists shorter than the nodes or unreadable rows, else the engine call's code.
int32_t balg_yolo_decode_nodes(const balg_yolo_rows_t& p, balg_ox_nnx_input_t* input,
                               balg_ox_nnx_output_t* output, int32_t bs);
// One decoding (a frame's rows of every node) begins and ends: one without a bad box ends the
// run of bad boxes, telling its count. balg_yolo_decode_nodes does both.
void balg_yolo_begin_decoding(const balg_yolo_rows_t& p);
void balg_yolo_end_decoding(const balg_yolo_rows_t& p);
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
