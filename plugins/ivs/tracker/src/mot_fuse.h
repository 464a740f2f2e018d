// Part and plate fusion: the detections of one person (face, head, shoulder, upper body, body,
// umbrella) into pedestrian records, those of one vehicle (body, head, tail, window, plates) into
// vehicle records, riders onto non-motor vehicles, and the fused detection list that association
// works on.
#pragma once

#include "plugins/ivs/tracker/src/mot_matching.h"
#include "plugins/ivs/tracker/src/mot_types.h"

namespace zvmot {

// Records point into the frame's input detections, while mot_fuse_model_t holds the record arrays
// and a separate list of copied detections that forms the result. FuseProcess wraps the arrays in
// the output structs, clears what the last frame left, lets the producers append, and then writes
// the list. Each copy links back to its record, or to its input detection when it belongs to no
// fusion, and link_kind tells which. The next FuseProcess call on the same model reuses both
// records and list, so pointers into them hold for one frame.
#define ZV_FUSE_RET_INVALID_HANDLE 1
#define ZV_FUSE_RET_INVALID_IN 5
#define ZV_FUSE_RET_INVALID_OUT 5
#define ZV_FUSE_RET_INVALID_IMAGE 6

// Needed ahead of both records because a person points to its vehicle and the vehicle points back
// to its riders.
struct mot_fused_cmv_t;

struct mot_fused_ped_t {
    int32_t kind;
    int32_t index;
    mot_det_t* face;
    mot_det_t* head;
    mot_det_t* body;
    mot_det_t* shoulder;
    mot_det_t* upper;
    mot_det_t* umbrella;
    int16_t ref_rect[4];
    int16_t dx, dy;
    // Set by geometric grouping; FuseProcess turns it into valid and rel_mark.
    uint8_t fused;
    mot_fused_cmv_t* nmv;
    int32_t valid;
    // Must be 1 for the person to reach the fused list; personOutputs skips the record otherwise.
    int32_t rel_mark;
    int32_t rider;
    // -1 gives the outputs birth_mark 255 in most cases, 2 gives the body output birth_mark 2, and
    // 0 changes nothing.
    int32_t filter_mark;
    // Nonzero when est_body_rect can stand in for a missing body; personOutputs ignores it for
    // riders.
    uint8_t est_body;
    int16_t est_body_rect[4];
    // Scratch flag of the rider step: the person is already claimed by a non-motor vehicle.
    uint8_t used;
    int32_t body_out_index;
    mot_det_t* body_out;
    int32_t part_out_index;
    mot_det_t* part_out;
};

struct mot_fused_cmv_t {
    int32_t kind;
    int32_t index;
    mot_det_t* body;
    mot_det_t* head;
    mot_det_t* tail;
    mot_det_t* window;
    int32_t rider_count;
    int32_t plate_count;
    mot_det_t* plates[3];
    mot_fused_ped_t* riders[5];
    uint8_t window_valid;
    int16_t window_box[4];
    int32_t fused;
    float window_ratio;
    int32_t valid;
    uint8_t gen_window;
    // Storage for a window derived from the car. It lives in the record because window then points
    // at it.
    mot_det_t gen_window_det;
    int32_t out1_index;
    // Copy of the vehicle's main detection; out2 is the copy of its plate, or of a window sent as
    // one.
    mot_det_t* out1;
    int32_t out2_index;
    mot_det_t* out2;
};

struct mot_nofused_t {
    int32_t used;
    int32_t index;
    mot_det_t* det;
    int16_t rect[4];
    int32_t valid;
};

struct mot_fused_handle_t {
    uint8_t own_matrix;
    int16_t alg_type;
    int32_t alg_sub_type;
    int32_t capacity;
    int32_t* candidates;
    const void* image;
    MOT_MemPool* pool;
    mot_enviro_t* env;
    mot_matching_matrix_t* matrix;
};

struct mot_fused_prm_t {
    int32_t max_det;
    int32_t max_trk;
    int32_t alg_type;
    int32_t alg_sub_type;
    int32_t use_zvop;
    MOT_MemPool* pool;
    mot_enviro_t* env;
    mot_matching_matrix_t* matrix;
    const void* platform;
};

struct mot_fuse_model_t {
    mot_enviro_t* env;
    int32_t capacity;
    // Holds up to capacity copies. Each slot keeps its own own_feature pointer from frame to
    // frame.
    mot_det_t* dets;
    int32_t det_num;
    mot_fused_cmv_t* cmv;
    int32_t cmv_num;
    int32_t cmv_used;  // records the last frame wrote: the next one clears only these
    mot_fused_ped_t* ped;
    int32_t ped_num;
    int32_t ped_used;
    mot_nofused_t* nofused;
    int32_t nofused_num;
    mot_matching_matrix_t* matrix;
    mot_fused_handle_t* handle;
    int32_t (*process)(mot_fuse_model_t*, const mot_fuse_input_t*, int32_t);
};

uint32_t Model_FuseCalcMem(const mot_enviro_t* env);
mot_fuse_model_t* Model_FuseCreate(mot_enviro_t* env);
int32_t Model_FuseRelease(mot_fuse_model_t** m);
int32_t ZV_Fused_HandleCreate(mot_fused_handle_t** out, const mot_fused_prm_t* prm);
uint32_t Fused_CalcMem(const mot_fused_prm_t* prm);
int32_t Fused_HandleRelease(mot_fused_handle_t* h);

struct mot_fused_input_t {
    const void* image;
    int32_t det_num;
    mot_det_t* dets;
};
// Records are appended at `num`. `dirty` is how many leading records may hold an earlier frame's
// data (the rest are zero): the producers clear only those; -1, unknown, clears all.
struct mot_ped_output_t {
    int32_t num;
    mot_fused_ped_t* recs;
    int32_t capacity;
    int32_t dirty = -1;
};
struct mot_cmv_output_t {
    int32_t num;
    mot_fused_cmv_t* recs;
    int32_t capacity;
    int32_t dirty = -1;
};
void Fused_ClearOutput(mot_ped_output_t* out);
void Fused_ClearOutput(mot_cmv_output_t* out);

int32_t PedFaceProcess(mot_fused_handle_t* h, const mot_fused_input_t* in, mot_ped_output_t* out);
void Fused_PartOffsets(mot_ped_output_t* out);
int32_t Fused_UmbrellaFiltration(mot_fused_handle_t* h, const mot_fused_input_t* in,
                                 mot_ped_output_t* out);
int32_t Fused_CMVProcessV2(mot_fused_handle_t* h, const mot_fused_input_t* in,
                           mot_cmv_output_t* out);
int32_t Fused_CMVProcessV1(mot_fused_handle_t* h, const mot_fused_input_t* in,
                           mot_cmv_output_t* out);
int32_t NoParts_CMVProcess(mot_fused_handle_t* h, mot_enviro_t* env, const mot_fused_input_t* in,
                           mot_cmv_output_t* out);
void ZV_Fused_UseODAssoInfoWithHeadTail(mot_fused_handle_t* h, const mot_fused_input_t* in,
                                        mot_cmv_output_t* out);
// Like the two loaders below, this restarts out->num at 0 instead of appending, so it has to run
// before any producer that appends persons.
void OD_Relation_Info(mot_fused_handle_t* h, const mot_fused_input_t* in, const void* relation,
                      mot_ped_output_t* out);
void PedFaceFromOD(mot_fused_handle_t* h, const mot_fused_input_t* in, const void* relation,
                   mot_ped_output_t* out);
void PedFaceFromMetadata(mot_fused_handle_t* h, const mot_fused_input_t* in, const void* relation,
                         mot_ped_output_t* out);
int32_t FuseProcess(mot_fuse_model_t* m, const mot_fuse_input_t* in, int32_t mode);

// The link is an untyped pointer, so link_kind is tested before the cast; a detection linked to
// anything else, or a null one, gives null.
inline mot_fused_cmv_t* mot_det_cmv(const mot_det_t* d) {
    return d && d->link_kind == MOT_LINK_CMV ? static_cast<mot_fused_cmv_t*>(d->link) : nullptr;
}
inline mot_fused_ped_t* mot_det_ped(const mot_det_t* d) {
    return d && d->link_kind == MOT_LINK_PED ? static_cast<mot_fused_ped_t*>(d->link) : nullptr;
}
inline bool mot_present(const mot_det_t* d) {
    return d && d->valid;
}

}  // namespace zvmot
