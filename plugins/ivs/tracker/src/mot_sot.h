// Single-object tracking: a Q15 correlation filter (MOSSE kind) on 8-bit luma over a 64 x 64 patch,
// and its use by the MOT core to keep faces and plates alive while their detections are missing.
#pragma once

#include "plugins/ivs/tracker/src/mot_types.h"
#include "shared/vds/zvivs_pic.h"

namespace zvmot {

// Integer spectra, in the transposed layout that SOT_FFT2D leaves.
struct sot_complex_t {
    int32_t re;
    int32_t im;
};
struct sot_fcomplex_t {
    float re;
    float im;
};

// One target's record. It owns nothing: A, B and T point into the handle's target_buffers, and G
// points at the one Gaussian spectrum that all targets share. Records sit in slots of fixed size,
// which bounds their growth.
struct sot_tracker_t {
    // The centre in the scaled frame of ws x hs pixels, where the box measures 28 x 24; cx and cy
    // below hold the centre in the image's own pixels.
    int32_t cx_s, cy_s;
    int32_t tmpl_w, tmpl_h;
    int32_t patch_w, patch_h;
    int32_t ref_y;
    uint8_t countdown;
    int32_t ws, hs;
    int32_t box_w, box_h;
    float box_wf, box_hf;
    int32_t cx, cy;
    int32_t intensity;
    const sot_complex_t* G;
    sot_complex_t* A;
    int32_t* B;
    int32_t* T;
    // Ring of the last 50 centres in image pixels, read back from hist_newest.
    int32_t hist[50][2];
    int32_t hist_newest, hist_oldest, hist_count;
};

struct sot_handle_t {
    sot_complex_t* workA;
    int32_t* workB;
    sot_fcomplex_t* fft;
    sot_complex_t* G;
    int32_t counter;
    uint8_t* scratch;
    uint32_t scratch_size;
    // Fill level of scratch: raised by Scratch::take and put back when the Scratch ends, so it is
    // 0 between calls.
    uint32_t scratch_used;
    sot_tracker_t* targets;
    uint8_t* target_buffers;
    int32_t n;
    // The first record not yet handed out; it equals n when all are taken.
    int32_t next_target;
    int32_t image_w, image_h;
};

struct sot_image_t {
    int32_t width;
    int32_t height;
    // Bytes from one row to the next, used instead of width to find a row.
    int32_t stride;
    const uint8_t* data;
};

struct sot_result_t {
    int16_t cx, cy, dx, dy;
    int32_t w, h;
    // The template's change in this step, 0 when the model was not updated.
    float res;
    float psr;
    float intensity;
    int32_t fast;
};

struct sot_inout_t {
    sot_tracker_t* handle;
    const void* frame;  // zvivs_pic_v2_t
    const zvivs_pic_t* cur_img;
    const zvivs_pic_t* prev_img;
    int32_t mode;
    int32_t id;
    int16_t box[4];
    // Motion in pixels of the image tracked on. ZV_SOT_Process reads it on steps,
    // ZV_SOT_Process_V2 on starts.
    int16_t prior[2];
    int32_t extra;
    // Lets ZV_SOT_Process_V2 update the model on a step; reliable_used reports what was applied.
    int32_t reliable;
    int32_t result_mode;
    int32_t result_id;
    int32_t failed;
    int16_t out_cx, out_cy, out_dx, out_dy;
    int32_t out_w, out_h;
    float res, psr, intensity;
    int32_t fast;
    int32_t reliable_used;
    mot_tracker_t* track;
};

struct sot_call_t {
    int32_t count;
    sot_inout_t* items;
};

struct sot_create_t {
    int32_t n;
    int32_t width;
    int32_t height;
    MOT_MemPool* pool;
};

uint32_t ZV_SOT_CalcMem(int32_t n);
int32_t ZV_SOT_Create(sot_handle_t** out, const sot_create_t* prm);
int32_t ZV_SOT_Release(sot_handle_t* h);
int32_t ZV_SOT_Process(sot_handle_t* h, sot_call_t* call);
int32_t ZV_SOT_Process_V2(sot_handle_t* h, sot_call_t* call);

// Library internals, exposed for their tests.
void SOT_FFT2D(sot_handle_t* h, sot_fcomplex_t* data);
void SOT_IFFT2D(sot_handle_t* h, sot_fcomplex_t* data);
int32_t SOT_HannWindow(int32_t i, int32_t j);
int32_t SOT_GaussTarget(int32_t r, int32_t c);
sot_tracker_t* SOT_TrackerInit(sot_handle_t* h, const int16_t* box, const sot_image_t* img);
int32_t SOT_TrackerReInit(sot_handle_t* h, sot_tracker_t** t, const int16_t* box,
                          const sot_image_t* img, int32_t keep);
int32_t SOT_TrackerUpdate(sot_handle_t* h, sot_tracker_t* t, const sot_image_t* img, int32_t scale,
                          int32_t update, const int16_t* prior, sot_result_t* out);
float SOT_CalcPSR(const int32_t* r, int32_t pc, int32_t pr);

// ---- the MOT core's model -----------------------------------------------------------------------
struct mot_sot_model_t {
    mot_enviro_t* env;
    int32_t max_sot_num;
    sot_inout_t* items;
    uint8_t* tracker_mem;
    uint32_t tracker_mem_size;
    sot_handle_t* sot;
    void* mem_handle;
    void* algutils;
    zvivs_pic_t cur_img_pic;
    zvivs_pic_t prev_img_pic;
    int32_t cur_index;
    int32_t prev_index;
    // Laid over tracker_mem, so the tracker's handle and records live inside that block.
    MOT_MemPool pool;
};

uint32_t Model_SOTCalcMem(const mot_enviro_t* env);
mot_sot_model_t* Model_SOTCreate(mot_enviro_t* env);
int32_t Model_SOTRelease(mot_sot_model_t** m);
int32_t Model_SOTImage(mot_sot_model_t* m, const void* picture);
int32_t MOT_SOTProcess(mot_sot_model_t* m, const void* picture, mot_trackerlets_t* tracks);
// The working-image box the tracker follows for a track (x factor c, y factor d).
void calcSotInputBox(const mot_tracker_t* t, int32_t Wi, int32_t Hi, bool resize, float c, float d,
                     int16_t* box);

}  // namespace zvmot
