// Modules of the MOT core: environment, console and file reader, track container, PTZ, input,
// motion, movement checks, association, track life, plates, operations table and output.
#pragma once

#include <utility>

#include "plugins/ivs/tracker/src/mot_types.h"

namespace zvmot {

// ---- environment (configuration) ---------------------------------------------------------------
mot_enviro_t* ZV_MOT_EnviroCreate(const zvivs_alg_mot_create_t* prm, int32_t print);
// Takes the pointer by value, unlike the releases that want its address, so the caller's own
// variable still holds the old address afterwards.
void ZV_MOT_EnviroRelease(mot_enviro_t* env);
// Works from the creation parameters and so needs no environment. The sizing functions of the
// track container, input, motion, operations and output take a mot_enviro_t, which means the
// environment has to exist before they can be asked.
uint32_t ZV_MOT_EnviroCalcMem(const zvivs_alg_mot_create_t* prm);
int32_t mot_sensity_value(int32_t sensity, bool warn);
void ZV_MOT_EnviroPrint(const mot_enviro_t* env);

// ---- console and configuration file
// --------------------------------------------------------------
struct mot_console_t {
    // volatile makes every access go to memory, but it gives neither atomicity nor order between
    // the three switches. Code must not rely on reading them as one consistent set.
    volatile int32_t time_switch;
    volatile int32_t input_switch;
    volatile int32_t output_switch;
};
void mot_console_read(int32_t* time_switch, int32_t* input_switch, int32_t* output_switch);
// C linkage keeps the plain symbol name despite the namespace, so the function cannot be
// overloaded and the name has to be unique in the whole program.
extern "C" int32_t zvmot_func_debug(int32_t argc, char** argv);
// Reads the configuration file named by path (a file or a directory with mot_init_config.json)
// and strips its comments; the text is allocated from mem (a ZVIVS_SDK_Utils_MemHndl).
int32_t MOT_ReadJsonFile(void* mem, const char* path, char** text);
// There is no return value, so the result can only be in the buffer itself. The text must be
// writable, and a changed length has to be found from the text.
void MOT_StripComments(char* text, size_t length);
const char* MOT_CoreVersion(void);
void MOT_PrintInput(const mot_input_t* in);
void MOT_PrintOutput(const mot_output_t* out);

// ---- track container and PTZ --------------------------------------------------------------------
struct mot_trackerlets_t {
    mot_enviro_t* env;
    int32_t n;
    mot_tracker_t* tracks;
    // First, Last and MOT_FOR_EACH_TRACK go through this list, not through the tracks array.
    mot_dlist_t* list;
    MOT_MemPool* pool;
};

uint32_t ZV_MOT_TrackerletsCalcMem(const mot_enviro_t* env);
mot_trackerlets_t* ZV_MOT_TrackerletsCreate(mot_enviro_t* env);
void ZV_MOT_TrackerletsRelease(mot_trackerlets_t** c);
void Trackerlets_ResetTrack(mot_tracker_t* t);
mot_tracker_t* Trackerlets_Acquire(mot_trackerlets_t* c);
// May give null for a list without nodes, which is why the walk below turns nodes into tracks with
// node_track_or_null.
inline mot_dlist_node_t* Trackerlets_First(mot_trackerlets_t* c) {
    return ZV_UTILS_DListHead(c->list);
}
inline mot_dlist_node_t* Trackerlets_Last(mot_trackerlets_t* c) {
    return ZV_UTILS_DListTail(c->list);
}
int32_t Trackerlets_NewId(mot_trackerlets_t* c, mot_enviro_t* env);
int32_t Trackerlets_ClearMarked(mot_trackerlets_t* c);
int32_t Trackerlets_ClearAll(mot_trackerlets_t* c);
int32_t Trackerlets_ClearById(mot_trackerlets_t* c, mot_enviro_t* env, int32_t id);
void Trackerlets_ClearByRunningMode(mot_trackerlets_t* c, int32_t mode);
int32_t mot_track_merge_id(const mot_tracker_t* t);

// Lets the walk compute node and track together. For two nodes the pairs are (first, its track),
// (second, its track) and then (null, null), where the node test ends the loop without node_track
// having seen null. The step reads next after the loop body, so a body must leave the current node
// linked.
inline mot_tracker_t* node_track_or_null(mot_dlist_node_t* n) {
    return n ? node_track(n) : nullptr;
}
// Walks the live tracks in acquisition order; `break` leaves the walk.
#define MOT_FOR_EACH_TRACK(container, var)                                                        \
    for (auto [var##_node, var] = std::pair<::zvmot::mot_dlist_node_t*, ::zvmot::mot_tracker_t*>( \
             ::zvmot::Trackerlets_First(container),                                               \
             ::zvmot::node_track_or_null(::zvmot::Trackerlets_First(container)));                 \
         var##_node; var##_node = var##_node->next, var = ::zvmot::node_track_or_null(var##_node))

struct ptz_info_t {
    float p, t, z;
    uint8_t ready;
    mot_trans_data_cb_t cb;
};
struct ptzt_info_t {
    mot_enviro_t* env;
    ptz_info_t* ptz_info;
    // A method in C style: the caller passes the object itself as first argument. The free
    // function of the same name below has this signature and can be stored here.
    int32_t (*updatePtzInfo)(ptzt_info_t*, const mot_input_t*);
    uint8_t scan;
};
struct ptz_value_t {
    // These eight bytes come before the floats, so the structure is not interchangeable with
    // ptz_info_t, whose floats start at offset 0.
    uint32_t reserved[2];
    float p, t, z;
};
// Takes no environment, so this size cannot depend on one given by the caller, while the scan form
// below asks for it.
uint32_t Model_PTZTCalcMem(void);
uint32_t Model_PTZTScanMem(const mot_enviro_t* env);
ptzt_info_t* Model_PTZTCreate(mot_enviro_t* env);
ptzt_info_t* Model_PTZTCreateScan(mot_enviro_t* env);
int32_t Model_PTZTAllocScan(mot_enviro_t* env, mot_trackerlets_t* c);
int32_t Model_PTZTRelease(ptzt_info_t** p);
int32_t Model_PTZTReleaseScan(mot_enviro_t* env, ptzt_info_t** p);
int32_t Model_PTZTFreeScan(mot_enviro_t* env, mot_trackerlets_t** c);
int32_t updatePtzInfo(ptzt_info_t* m, const mot_input_t* in);
// Only dst_rect is written: the other pointers except info are const, including dst_ptz, which is
// an input although it follows the output in the list.
int32_t ptztCalc3dlocation(ptz_info_t* info, const int16_t* src_rect, const ptz_value_t* src_ptz,
                           int16_t* dst_rect, const ptz_value_t* dst_ptz, int32_t width,
                           int32_t height);

// ---- input --------------------------------------------------------------------------------------
struct mot_input_module_t {
    int32_t count;
    int32_t capacity;
    // Leading records that may differ from a cleared one: the frame's records are written at
    // `count` only, so the next fill clears just these.
    int32_t dirty;
    mot_enviro_t* env;
    const void* image;
    // The first count records belong to the frame. Lowering count does not clear the records
    // behind it, so dirty must not shrink with it: if 12 records were written and a filter leaves
    // 9, the next fill still has 12 to clear.
    mot_det_t* dets;
    const void* od_metadata;
};
uint32_t ZV_MOT_InputCalcMem(const mot_enviro_t* env);
mot_input_module_t* ZV_MOT_InputCreate(mot_enviro_t* env);
void ZV_MOT_InputRelease(mot_input_module_t** m);
int32_t MOT_InputFill(mot_input_module_t* m, const mot_input_t* in);
// This filter and those after it receive the module and the environment but no mot_input_t, so
// MOT_InputFill must have loaded the frame's records before they run.
void MOT_InputRegionFilter(mot_input_module_t* m, mot_enviro_t* env);
void MOT_InputOverlapFilter(mot_input_module_t* m, mot_enviro_t* env);
void MOT_InputRoadsideParkingFilter(mot_input_module_t* m, mot_enviro_t* env);
void MOT_InputVehicleOcclusion(mot_input_module_t* m, mot_enviro_t* env);
void Filter_Overlap_Plate(mot_input_module_t* m, mot_enviro_t* env);
void MOT_InputScanSizeFilter(mot_input_module_t* m, mot_enviro_t* env);
void MOT_InputContainFilter(mot_input_module_t* m, mot_enviro_t* env);
void mot_det_set_rect(mot_det_t* d, const int16_t* rect);
// A box and a rect are both passed as int16_t pointers, so the compiler cannot notice a mix-up.
// The gate reads a detection's box as centre x, centre y, width, height.
void mot_det_set_box(mot_det_t* d, const int16_t* box);

// ---- motion -------------------------------------------------------------------------------------
struct mot_motion_model_t {
    uint32_t size;
    mot_enviro_t* env;
};
uint32_t Model_MotionCalcMem(const mot_enviro_t* env);
mot_motion_model_t* Model_MotionCreate(mot_enviro_t* env);
int32_t Model_MotionRelease(mot_motion_model_t** m);
int32_t Model_MotionInit(mot_tracker_t* t, const mot_enviro_t* env);
int32_t Model_MotionUpdate(mot_tracker_t* t, const mot_enviro_t* env);
int32_t Model_MotionUpdateScan(mot_tracker_t* t, const mot_enviro_t* env, ptzt_info_t* ptzt);
int32_t Model_MotionUpdatePTZ(mot_tracker_t* t, const mot_enviro_t* env, ptzt_info_t* ptzt);
int32_t Model_MotionDirectionCheck(mot_tracker_t* t, float diagonal, int32_t corner);
void calcMeanVelocity(const mot_tracker_t* t, int32_t W, int32_t S, int16_t* vx, int16_t* vy);
void calcWeightedVelocity(const mot_tracker_t* t, int32_t W, int32_t S, int16_t* vx, int16_t* vy);
// The velocity functions around it take a const track and return through vx and vy. This one has
// no out pointer and takes a writable track, so its result can only be left in the track.
void calcMeanScale(mot_tracker_t* t, int32_t W, int32_t S);
void calcLostVelocity(const mot_tracker_t* t, int32_t W, int16_t* vx, int16_t* vy);
// The 4 is not enforced, as an array parameter is just a pointer: the caller must supply four
// values.
void initKalmanByBox(mot_kalman_t* k, const float v[4], const mot_enviro_t* env);

// ---- movement checks ----------------------------------------------------------------------------
int32_t checkMotionAvgSize(const mot_tracker_t* t, int32_t H, const mot_enviro_t* env);
// H comes before W here and in checkMotionFromBirth, but W before H in mot_lost_threshold. Both
// are int32_t, so a swapped call compiles without complaint.
int32_t checkMotionFixed(const mot_tracker_t* t, int32_t H, int32_t W, const mot_enviro_t* env);
int32_t checkMotionFar(const mot_tracker_t* t, int32_t H);
int32_t checkMotionFromBirth(const mot_tracker_t* t, int32_t H, int32_t W);
// Unlike the checks above it takes the track without const, so do not assume that calling it an
// extra time leaves the track as it was.
int32_t checkMotionSteps(mot_tracker_t* t, const mot_enviro_t* env);
int32_t calcObjMoveStatusSCAN(const mot_tracker_t* t);

// ---- operations table ---------------------------------------------------------------------------
struct mot_matching_matrix_t;
// The common form of all table entries. A function with other parameters or another return type,
// such as mot_track_update, cannot be stored without a wrapper.
typedef int32_t (*mot_op_fn)(mot_handle_t*);
struct mot_inter_matrix_t {
    mot_matrix_t* var_x;
    mot_matrix_t* var_x_t;
    mot_matrix_t* var_y;
    mot_matrix_t* var_x_t_x;
    mot_matrix_t* var_x_t_y;
    mot_matrix_t* inv_var_x_t_x;
};
struct mot_ops_t {
    mot_enviro_t* env;
    // The type is only declared in this header. Code that touches cells or matches through this
    // pointer has to include mot_matching.h as well.
    mot_matching_matrix_t* matrix;
    mot_inter_matrix_t* inter_matrix;
    // Indexed by the OPS_ values, which run from 0 to 30 and fill the 31 places exactly. A further
    // enumerator needs a larger array.
    mot_op_fn slots[31];
};
enum {
    // Only this value is written out; the others count up from it. Inserting a name in the middle
    // moves every later one to another slot.
    OPS_reset_matrix = 0,
    OPS_update_ptzt_info,
    OPS_local_associate,
    OPS_global_associate,
    OPS_last_associate,
    OPS_reid_associate,
    OPS_PalteStrAssociation,
    OPS_VehicleAssociation,
    OPS_TrackPostProcess,
    OPS_long_static_associate,
    OPS_post_process_fastmoveobj,
    OPS_deal_contradiction,
    OPS_leaving_line,
    OPS_active_associate,
    OPS_passive_associate,
    OPS_nop,
    OPS_update_shelter_rel,
    OPS_update_tracklets_info,
    OPS_refresh_confidence,
    OPS_delete_invalid_trackers,
    OPS_track_compare,
    OPS_del_invalid_objects,
    OPS_generate_new_targets,
    OPS_update_motion_model,
    // The value is 24, one less than the number in the name; in the same way OPS_empty30 is 29.
    // Index with the names, not with those numbers.
    OPS_empty25,
    OPS_update_histroy_data,
    OPS_cal_projection_info,
    OPS_MovingPlate_MOSSE,
    OPS_DJPlateLostStateUpdate,
    OPS_empty30,
    OPS_calc_fg_ercent,
};
uint32_t MotOPS_OperationCalcMem(const mot_enviro_t* env);
mot_ops_t* MotOPS_OperationCreate(mot_enviro_t* env);
int32_t MotOPS_OperationDestroy(mot_ops_t** ops);

int32_t update_motion_model(mot_handle_t* h);
int32_t update_histroy_data(mot_handle_t* h);
int32_t update_shelter_rel(mot_handle_t* h);
int32_t calc_fg_ercent(mot_handle_t* h);
int32_t cal_projection_info(mot_handle_t* h);
int32_t MotOPS_TrackPostProcess(mot_handle_t* h);
int16_t mot_direction_value(mot_tracker_t* t);

// ---- association (16.110) -----------------------------------------------------------------------
int32_t reset_matrix(mot_handle_t* h);
int32_t update_ptzt_info(mot_handle_t* h);
int32_t MotOPS_IDSLongStaticAssociation(mot_handle_t* h);
int32_t local_associate(mot_handle_t* h);
int32_t track_compare(mot_handle_t* h);
int32_t global_associate(mot_handle_t* h);
int32_t last_associate(mot_handle_t* h);
int32_t post_process_fastmoveobj(mot_handle_t* h);
int32_t deal_contradiction_generated_or_detection(mot_handle_t* h);
int32_t reid_associate(mot_handle_t* h);
int32_t active_associate(mot_handle_t* h);
bool mot_track_gate(const mot_enviro_t* env, const mot_det_t* d, const mot_tracker_t* t);
// The gate of one track, worked out once for all the detections of a pass (the track must not
// change in between): mot_gate_pass(prep(t), d) is mot_track_gate(d, t).
struct mot_gate_t {
    // Factors on the detection's width and height. They give the allowed distance to each side of
    // the centre, so the full window is twice as wide.
    float fw, fh;
    int32_t px, py;
    bool mean_size;  // the window is fw, fh times the track's static mean size, not d's
    // Ready-made limits in pixels, read only when mean_size is set; otherwise the limits are
    // worked out for each detection.
    int32_t gx, gy;
};
// mot_gate_t has no initial values, so this must fill it before the first mot_gate_pass, and again
// once the track has changed.
void mot_track_gate_prep(const mot_enviro_t* env, const mot_tracker_t* t, mot_gate_t* g);
// The gate on a detection's centre box.
inline bool mot_gate_pass_box(const mot_gate_t* g, const int16_t* box) {
    // The product is cut down to a whole number: factor 0.75 and width 31 give 23.25 and so a
    // limit of 23. The limit itself still passes, so a centre 23 away is inside and one 24 away is
    // outside.
    const int32_t gx = g->mean_size ? g->gx : static_cast<int32_t>(g->fw * box[2]);
    const int32_t gy = g->mean_size ? g->gy : static_cast<int32_t>(g->fh * box[3]);
    // The box values are widened to int before the subtraction, so a distance such as 60000, too
    // large for int16_t, is still represented.
    const int32_t dx = box[0] - g->px, dy = box[1] - g->py;
    return (dx < 0 ? -dx : dx) <= gx && (dy < 0 ? -dy : dy) <= gy;
}
inline bool mot_gate_pass(const mot_gate_t* g, const mot_det_t* d) {
    return mot_gate_pass_box(g, d->box);
}
// The track is writable here but const in mot_track_gate, so the two are not equally free of side
// effects by their signatures.
float mot_track_similarity(const mot_enviro_t* env, const dec_reid_t* reid, mot_tracker_t* t,
                           const mot_det_t* d);
void mot_apply_assignment(mot_handle_t* h);

// ---- track life (16.111) ------------------------------------------------------------------------
void mot_track_update(mot_handle_t* h, mot_tracker_t* t, mot_det_t* d, float score);
void mot_track_refresh_state(mot_handle_t* h, mot_tracker_t* t);
float mot_track_confidence(mot_tracker_t* t);
int32_t SubSet_AssociateFrame(const mot_enviro_t* env, const mot_tracker_t* t);
int32_t mot_lost_threshold(const mot_tracker_t* t, const mot_enviro_t* env, int32_t W, int32_t H);
void mot_track_delete(mot_tracker_t* t);
int32_t update_tracklets_info(mot_handle_t* h);
int32_t refresh_confidence(mot_handle_t* h);
int32_t delete_invalid_trackers(mot_handle_t* h);
int32_t MotOPS_LeavingLine(mot_handle_t* h);
int32_t generate_new_targets(mot_handle_t* h);
int32_t del_invalid_objects(mot_handle_t* h);
void mot_track_corners(const mot_tracker_t* t, int16_t* rect);

// ---- plates (16.112) ----------------------------------------------------------------------------
void mot_plate_history_add(mot_tracker_t* t, const mot_det_t* d);
int32_t MotOPS_PalteStrAssociation(mot_handle_t* h);
int32_t MotOPS_DJPlateLostStateUpdate(mot_handle_t* h);
int32_t MovingPlate_MOSSE(mot_handle_t* h);
void Sub_UpdateDJTrackletsInfo(mot_handle_t* h, mot_tracker_t* t);
float mot_angle_table(float c);

// ---- output (16.113) ----------------------------------------------------------------------------
struct mot_output_module_t {
    mot_enviro_t* env;
    uint8_t parts;
    // Held in 16 bits although count has 32, so a capacity above 32767 cannot be stored.
    int16_t capacity;
    int32_t count;
    int32_t rel_count;
    mot_output_t* header;
    mot_output_slot_t* slots;
    mot_output_obj_t* objects;
    mot_output_obj_t** sec_ptrs;
    mot_relation_t* relations;
    mot_rel_member_t* rel_buffers;
    int32_t rel_capacity;
    // Stored by value: the object lives inside the module, and a pointer to it is valid only as
    // long as the module is.
    mot_output_obj_t marker;
    int16_t marker_point[2];
    int32_t marker_size[2];
    int32_t marker_lost;
    int32_t marker_move;
};
uint32_t ZV_MOT_OutputCalcMem(const mot_enviro_t* env);
mot_output_module_t* ZV_MOT_OutputCreate(mot_enviro_t* env);
int32_t ZV_MOT_OutputRelease(mot_output_module_t** m);
int32_t mot_output_reset(mot_output_module_t* m);
mot_output_t* mot_output_tracks(mot_handle_t* h);
mot_output_t* mot_output_fused(mot_handle_t* h);
int32_t mot_output_state(int32_t s);
void mot_output_fill_from_det(mot_output_obj_t* o, const mot_det_t* d, int32_t id);

// ---- core (16.103) ------------------------------------------------------------------------------
int32_t MOT_Create(mot_handle_t** out, const zvivs_alg_mot_create_t* prm);
// prm is untyped and belongs to cmd, so the compiler cannot check that the two fit together.
int32_t MOT_Control(mot_handle_t* h, int32_t cmd, void* prm);
// The handle comes by value, whereas MOT_Create writes it through a pointer. The caller's copy is
// not reset and must not be used again.
int32_t MOT_Release(mot_handle_t* h);

}  // namespace zvmot
