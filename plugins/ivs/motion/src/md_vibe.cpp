// ViBe (sequential sample store) and ViBe+ (adaptive radii, running sample statistics, blinking
// pixels, absorption of lasting foreground). Random numbers come from rand_r on a seed kept in the
// model, starting at 0, so a model behaves the same on every run.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "plugins/ivs/motion/src/md_inner.h"

namespace kvmotion {

namespace {

// ---- ViBe -------------------------------------------------------------------------------------
constexpr int kVibeBufferSamples = 18;

// Each pixel has 20 samples split over two stores: samples 0 and 1 are whole planes in
// history_image, samples 2 to 19 are 18 neighbouring bytes in history_buffer. The planes make the
// first test of a frame a plain sequential walk, and the buffer is read only for pixels that this
// test leaves undecided.
struct vibe_model_t {
    uint32_t width;
    uint32_t height;
    uint32_t samples;
    uint32_t radius;
    uint32_t matching;
    uint32_t update_factor;
    uint32_t seed;
    uint8_t* history_image;  /* 2 planes */
    uint8_t* history_buffer; /* 18 bytes a pixel */
    // Which of the two history planes, 0 or 1, takes part in the swaps of the current frame. It
    // flips at each segmentation.
    uint32_t last_swapped;
    // jump, neighbour and position are tables of 2 * max(w, h) + 1 random entries, drawn once in
    // vibe_model_init and then read from a random start in each row or column.
    uint32_t* jump;
    int32_t* neighbour;
    uint32_t* position;
    uint8_t reserved[16];
};
// vibe_create puts history_image exactly 96 bytes behind the start of the record, so a change of
// size here would make the record and the first plane overlap or drift apart.
static_assert(sizeof(vibe_model_t) == 96, "ViBe model record is 96 bytes");

// All three pointers lead into the caller's memory block. Nothing is owned here, which is why
// vibe_release has nothing to free.
struct vibe_handle_t {
    uint8_t* work;
    md_mask_box_t* boxes;
    vibe_model_t* model;
};

// The length covers the worst walk in vibe_model_update. A walk starts at an index below the side
// length and moves on by at least one pixel per entry, so it stays below twice the longer side.
// For 96 x 96 that is 193 entries, or 772 bytes.
int64_t vibeTableBytes(int32_t w, int32_t h) {
    return (2 * static_cast<int64_t>(w > h ? w : h) + 1) * 4;
}

// The pieces must be the same, and in the same order, as those vibe_create carves. A piece added
// there and not here would let the carving run past the block. The area is held in 64 bits so that
// the products do not overflow.
int64_t vibeSize(int32_t w, int32_t h) {
    const int64_t a = static_cast<int64_t>(w) * h;
    int64_t size = 0;
    addPiece(&size, sizeof(vibe_handle_t));
    addPiece(&size, 8 * a);
    addPiece(&size, sizeof(md_mask_box_t) * kMdMaxBoxes);
    addPiece(&size, 96 + 2 * a);
    addPiece(&size, kVibeBufferSamples * a);
    for (int i = 0; i < 3; ++i) addPiece(&size, vibeTableBytes(w, h));
    return size;
}

// The size is added to what the caller has already counted, with that earlier total rounded up
// first, so several users can share one block.
int vibe_calc_memory(void**, int64_t* size_in_out, const md_bg_control_t* control) {
    if (!size_in_out || !control) {
        MD_LOGE("Calc_Memsize_libvibeModel_Sequential_New_C1R in %s:%d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    *size_in_out = alignUp(*size_in_out) + vibeSize(control->bg_width, control->bg_height);
    return 0;
}

// Lays out handle, model and arrays in the caller's block and moves the cursor past them. Only the
// scalar settings are filled in here; samples and random tables are written by vibe_model_init,
// which runs when a frame comes with rebuild_flag 1.
int vibe_create(void** bg_handle_out, uint8_t** cursor_in_out, md_bg_control_t* control) {
    if (!bg_handle_out || !cursor_in_out || !*cursor_in_out || !control) return ZVIVS_MOTION_EPARAM;
    const int32_t w = control->bg_width, h = control->bg_height;
    const size_t a = static_cast<size_t>(w) * h;
    auto* vh = carveOf<vibe_handle_t>(cursor_in_out);
    vh->work = static_cast<uint8_t*>(carve(cursor_in_out, 8 * a));
    vh->boxes = carveOf<md_mask_box_t>(cursor_in_out, kMdMaxBoxes);
    // vibe_model_new: the record with the history image behind it, then the other arrays.
    uint8_t* model_piece = static_cast<uint8_t*>(carve(cursor_in_out, 96 + 2 * a));
    // The record and both history planes share one piece of 96 + 2 * a bytes.
    vibe_model_t* m = reinterpret_cast<vibe_model_t*>(model_piece);
    m->history_image = model_piece + 96;
    m->history_buffer = static_cast<uint8_t*>(carve(cursor_in_out, kVibeBufferSamples * a));
    const size_t table = static_cast<size_t>(vibeTableBytes(w, h));
    m->jump = static_cast<uint32_t*>(carve(cursor_in_out, table));
    m->neighbour = static_cast<int32_t*>(carve(cursor_in_out, table));
    m->position = static_cast<uint32_t*>(carve(cursor_in_out, table));
    m->width = static_cast<uint32_t>(w);
    m->height = static_cast<uint32_t>(h);
    // Must stay equal to the 2 planes plus kVibeBufferSamples, because position values are drawn
    // below this number and vibeWrite turns them into addresses.
    m->samples = 20;
    // The largest grey difference that still counts as a match, the limit included. Image type 1
    // gets the tighter one.
    m->radius = control->image_type == 1 ? 25 : 30;
    m->matching = 2;
    // Gives jumps of 1 to 10 pixels, 5.5 on average, so roughly two pixels in eleven are refreshed
    // per frame.
    m->update_factor = 5;
    m->seed = 0;
    m->last_swapped = 0;
    vh->model = m;
    *bg_handle_out = vh;
    return 0;
}

// Keeps a noisy sample in a byte: 250 + 9 gives 255 and 4 - 10 gives 0, where a bare cast would
// wrap to the other end of the scale.
uint8_t clampByte(int32_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Copies the MD picture into a tight plane.
void tightCopy(const zvivs_pic_t* pic, uint8_t* dst, int32_t w, int32_t h) {
    // The rows are copied one by one because the source may have padding between them (stride),
    // while the model code indexes pixels as y * w + x.
    const uint8_t* s = static_cast<const uint8_t*>(pic->buffer_addr1.addr1);
    const int32_t stride = pic->image_info.stride;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * w, s + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(w));
}

// Builds the whole history from a single picture: the two planes hold it unchanged, the 18 buffer
// samples hold it with noise of -10 to +9. The seed goes back to 0 first, so a rebuild draws the
// same random sequence as the first build.
void vibe_model_init(vibe_model_t* m, const uint8_t* img) {
    const int32_t w = static_cast<int32_t>(m->width), h = static_cast<int32_t>(m->height);
    const size_t a = static_cast<size_t>(w) * h;
    m->seed = 0;
    std::memcpy(m->history_image, img, a);
    std::memcpy(m->history_image + a, img, a);
    // The pixels run from last to first, and each takes 18 draws in a row. Another order would
    // hand the same random numbers to other pixels and change the results.
    for (int64_t p = static_cast<int64_t>(a) - 1; p >= 0; --p) {
        uint8_t* buf = m->history_buffer + p * kVibeBufferSamples;
        for (int k = 0; k < kVibeBufferSamples; ++k)
            buf[k] = clampByte(img[p] + static_cast<int32_t>(rand_r(&m->seed) % 20) - 10);
    }
    // Must match the entry count behind vibeTableBytes, or the tables would be overrun or left
    // partly unset.
    const int32_t n = 2 * (w > h ? w : h) + 1;
    for (int32_t j = 0; j < n; ++j) {
        // The + 1 keeps a jump from being 0, which would let the walks in vibe_model_update stand
        // still on one pixel.
        m->jump[j] = static_cast<uint32_t>(rand_r(&m->seed) % (2 * m->update_factor)) + 1;
        const int32_t r1 = static_cast<int32_t>(rand_r(&m->seed) % 3) - 1;
        const int32_t r2 = static_cast<int32_t>(rand_r(&m->seed) % 3) - 1;
        // An offset into the picture that is one of the 3 x 3 pixels around the centre, the centre
        // itself included. With w = 100, r1 = 1 and r2 = -1 give -99, the pixel up and to the
        // right.
        m->neighbour[j] = r1 + r2 * w;
        m->position[j] = static_cast<uint32_t>(rand_r(&m->seed) % m->samples);
    }
}

// Marks a pixel as foreground when fewer than two of its 20 samples lie within the radius. Along
// the way seg is not a mask but the number of matches still missing, and it becomes 0 or 255 only
// in the last loop.
void vibe_model_segment(vibe_model_t* m, const uint8_t* img, uint8_t* seg) {
    const size_t a = static_cast<size_t>(m->width) * m->height;
    const int32_t R = static_cast<int32_t>(m->radius);
    const uint8_t* h0 = m->history_image;
    const uint8_t* h1 = m->history_image + a;
    for (size_t p = 0; p < a; ++p) {
        const int32_t x = img[p];
        // Each comparison yields 0 or 1. With a radius of 30, x = 100 and plane values 120 and
        // 140, the first matches and the second does not, so seg becomes 1 and one more match is
        // needed.
        seg[p] = static_cast<uint8_t>(2 - (std::abs(x - h0[p]) <= R) - (std::abs(x - h1[p]) <= R));
    }
    // Taking the planes in turn lets both of them be refreshed with samples that matched recently,
    // instead of wearing out just one.
    m->last_swapped = 1 - m->last_swapped;
    uint8_t* swap = m->history_image + m->last_swapped * a;
    for (int64_t p = static_cast<int64_t>(a) - 1; p >= 0; --p) {
        // Both planes matched, so the pixel is background and its 18 buffer bytes need not be
        // read. This is what makes a quiet scene cheap.
        if (seg[p] == 0) continue;
        uint8_t* buf = m->history_buffer + p * kVibeBufferSamples;
        for (int k = 0; k < kVibeBufferSamples; ++k) {
            // A matching sample changes places with the one in the chosen plane, so the next
            // frames are likely to decide this pixel in the first loop. It is an exchange and not
            // a copy: the pixel's set of 20 values stays the same, only their order changes.
            if (std::abs(static_cast<int32_t>(img[p]) - buf[k]) <= R) {
                seg[p] -= 1;
                const uint8_t t = buf[k];
                buf[k] = swap[p];
                swap[p] = t;
                // Stops at the second match at the latest. Going on would take seg below 0, which
                // wraps to 255 in a byte.
                if (seg[p] == 0) break;
            }
        }
    }
    for (size_t p = 0; p < a; ++p) seg[p] = seg[p] > 0 ? 255 : 0;
}

// Translates a sample number from 0 to 19 into its store. Position 7 of pixel 100 is byte 100 * 18
// + 5 = 1805 of the buffer, while position 1 is pixel 100 of the second plane.
void vibeWrite(vibe_model_t* m, int64_t pixel, uint32_t pos, uint8_t v) {
    const size_t a = static_cast<size_t>(m->width) * m->height;
    if (pos < 2)
        m->history_image[pos * a + pixel] = v;
    else
        m->history_buffer[pixel * kVibeBufferSamples + (pos - 2)] = v;
}

// Refreshes a random part of the pixels the mask calls background. No draw is made per pixel: each
// line draws one start in the tables and then jumps from pixel to pixel, so its cost follows the
// number of pixels visited.
void vibe_model_update(vibe_model_t* m, const uint8_t* img, const uint8_t* mask) {
    const int32_t w = static_cast<int32_t>(m->width), h = static_cast<int32_t>(m->height);
    for (int32_t y = 1; y < h - 1; ++y) {
        // The start must stay below the width, since the table length allows for one more width of
        // steps from there.
        uint32_t shift = rand_r(&m->seed) % static_cast<uint32_t>(w);
        int32_t x = static_cast<int32_t>(m->jump[shift]);
        // Rows 1 to h - 2 and columns 1 to w - 2 only, so that the neighbour write below, which
        // can reach one pixel to each side, stays inside the picture.
        while (x < w - 1) {
            const int64_t i = static_cast<int64_t>(y) * w + x;
            if (mask[i] == 0) {
                vibeWrite(m, i, m->position[shift], img[i]);
                // The pixel's value also goes into a pixel next to it, at the same sample
                // position. The mask of that neighbour is not asked, so background values can
                // creep into a region marked as foreground and let it shrink over time.
                vibeWrite(m, i + m->neighbour[shift], m->position[shift], img[i]);
            }
            ++shift;
            x += static_cast<int32_t>(m->jump[shift]);
        }
    }
    // The borders are handled apart and without the neighbour write, which could leave the planes
    // there.
    const int32_t rows[2] = {0, h - 1};
    for (int32_t y : rows) {
        uint32_t shift = rand_r(&m->seed) % static_cast<uint32_t>(w);
        int32_t x = static_cast<int32_t>(m->jump[shift]);
        // The last column is included here, unlike in the inner rows, because just the pixel
        // itself is written.
        while (x <= w - 1) {
            const int64_t i = static_cast<int64_t>(y) * w + x;
            if (mask[i] == 0) vibeWrite(m, i, m->position[shift], img[i]);
            ++shift;
            x += static_cast<int32_t>(m->jump[shift]);
        }
    }
    const int32_t cols[2] = {0, w - 1};
    for (int32_t x : cols) {
        // A column has h pixels, so the start is drawn below the height. This is why the tables
        // are sized by the longer side.
        uint32_t shift = rand_r(&m->seed) % static_cast<uint32_t>(h);
        int32_t y = static_cast<int32_t>(m->jump[shift]);
        while (y <= h - 1) {
            const int64_t i = static_cast<int64_t>(y) * w + x;
            if (mask[i] == 0) vibeWrite(m, i, m->position[shift], img[i]);
            ++shift;
            y += static_cast<int32_t>(m->jump[shift]);
        }
    }
    // A jump is at least 1, so row walks start at column 1 or later and column walks at row 1 or
    // later. Pixel 0 is the one place they cannot reach, so it gets its own draw with a chance of
    // one in five.
    if (rand_r(&m->seed) % m->update_factor == 0 && mask[0] == 0)
        vibeWrite(m, 0, rand_r(&m->seed) % m->samples, img[0]);
}

// One frame: copy the picture, segment it against the samples, update the samples, then thicken
// and label the mask to get rectangles.
int vibe_bg_process(void* bg_handle, md_bg_input_t* input, zvivs_bg_process_result_t* result,
                    md_bg_control_t* control) {
    if (!bg_handle || !input || !result || !control) {
        MD_LOGE(
            "[MD-VIBE] Input pic or handle or output_result is NULL, please check it or try to use "
            "other alg type, in %s: %d \n",
            __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    const int rc = md_check_method_args(bg_handle, input, result, control, "[MD-VIBE]");
    if (rc != 0) return rc;
    if (!input->p_image->buffer_addr1.addr1) {
        MD_LOGE("p_bg_process_input->p_image is NULL in %s: %d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    auto* vh = static_cast<vibe_handle_t*>(bg_handle);
    vibe_model_t* m = vh->model;
    const int32_t w = static_cast<int32_t>(m->width), h = static_cast<int32_t>(m->height);
    const size_t a = static_cast<size_t>(w) * h;
    uint8_t* plane[8];
    // The work area is eight planes of w * h bytes: 0 is the raw mask, 1 and 4 take the dilations,
    // 5 the labels and 7 the picture.
    for (int i = 0; i < 8; ++i) plane[i] = vh->work + i * a;
    // Plane 7 holds a tight copy of the picture.
    tightCopy(input->p_image, plane[7], w, h);
    const uint8_t* img = plane[7];
    // The flag is cleared in the caller's control record, so one request causes one rebuild. The
    // frame then goes through segmentation as usual, and since both planes equal the picture, its
    // mask comes out empty.
    if (control->rebuild_flag == 1) {
        vibe_model_init(m, img);
        control->rebuild_flag = 0;
    }
    vibe_model_segment(m, img, plane[0]);
    // Must follow the segmentation, whose mask decides what may be learned. It takes the raw mask
    // and not the dilated one, so pixels that are added by the dilation below still refresh their
    // samples.
    vibe_model_update(m, img, plane[0]);
    // The dilations go from plane 0 to 1 to 4 and back to 1, so source and target differ in each
    // step. Image type 1 gets a second full 3 x 3 pass where the others get a 3 x 1 pass.
    mask_dilate_3x3(plane[0], w, plane[1], w, w, h);
    if (control->image_type == 1)
        mask_dilate_3x3(plane[1], w, plane[4], w, w, h);
    else
        mask_dilate_3x1(plane[1], w, plane[4], w, w, h);
    mask_dilate_3x1(plane[4], w, plane[1], w, w, h);
    // Labelling gets its own copy because plane 1 is still needed as the mask for fg_pic.
    std::memcpy(plane[5], plane[1], a);
    int32_t count = mask_label(plane[5], w, h);
    mask_label_boxes(plane[5], w, h, vh->boxes, &count);
    result->md_det_num = md_boxes_to_rects(vh->boxes, count, w, h, control, result, true);
    result->md_track_num = 0;
    // Both output pictures are optional. What is written is a tight plane of w * h bytes, so the
    // buffer must hold at least that many.
    if (result->fg_pic && result->fg_pic->buffer_addr1.addr1)
        std::memcpy(result->fg_pic->buffer_addr1.addr1, plane[1], a);
    // This method keeps no average per pixel, so the background picture is filled with 0. The
    // ViBe+ method below delivers one from its means.
    if (result->bg_pic && result->bg_pic->buffer_addr1.addr1)
        std::memset(result->bg_pic->buffer_addr1.addr1, 0, a);
    return 0;
}

// The memory came from the caller's block and goes back with it.
int vibe_release(void*) {
    return 0;
}

// ---- ViBe+ ------------------------------------------------------------------------------------
constexpr int kVpSamples = 20;
// Each of -1, 0 and 1 occurs three times, so an index drawn from 0 to 8 picks them with equal
// chance. Rows and columns use the same list with separate indices, and the offset (0, 0) is
// possible.
constexpr int kVpOffsets[9] = {-1, 0, 1, -1, 1, -1, 0, 1, 0};

// Besides the samples, the model carries state from frame to frame (mean, variance, fg_run, blink,
// prev_nb_count) and results that one step of a frame leaves for the next (seg, update_mask,
// gradient_copy, nb_count, nb_flag).
struct vibeplus_model_t {
    int32_t width;
    int32_t height;
    int32_t samples;
    int32_t samples2;
    int32_t min_matches;
    int32_t update_factor;
    uint32_t seed;
    float radius_scale;
    // Sample k of pixel i is at k * a + i. Whole planes, and not 20 bytes per pixel, let
    // vpSegmentVector load the same sample of sixteen pixels at once.
    uint8_t* sample; /* N planes */
    uint8_t* seg;
    uint8_t* update_mask;
    uint8_t* matches;
    // Variance and mean always describe the 20 current samples of a pixel. A sample must therefore
    // be changed through vpReplace, or the radius derived from the variance goes wrong.
    float* variance;
    float* mean;
    // Number of frames in a row in which the pixel was foreground; a single background frame puts
    // it back to 0.
    int32_t* fg_run;
    uint8_t* nb_flag;
    int32_t* prev_nb_count;
    // Blink level from 0 to 150. Above 39 the pixel is kept out of the update.
    int16_t* blink;
    int32_t* gradient_copy;
    int32_t* nb_count;
    int32_t* gradient;
    int32_t v_offset[9];
    int32_t h_offset[9];
    uint8_t initialised;
    // rand_a to rand_d have one entry per column: whether to update (0 means yes), which sample,
    // and the row and column offset of a neighbour. A byte of rand_e picks the column to read them
    // from.
    int32_t* rand_a;
    int32_t* rand_b;
    int32_t* rand_c;
    int32_t* rand_d;
    uint8_t* rand_e; /* 20 planes */
    uint8_t* radius;
    int32_t image_type;
};

struct vibeplus_handle_t {
    md_mask_box_t* boxes;
    uint8_t* work;
    struct {
        uint8_t* start;
        int64_t size;
        int64_t used;
    } carving;
    vibeplus_model_t* model;
};
// The model follows the handle in one piece of 384 bytes. The 64 is room for moving the model up
// to its boundary, so a new field in either record has to keep this sum within the limit.
static_assert(sizeof(vibeplus_handle_t) + sizeof(vibeplus_model_t) + 64 <= 384,
              "handle, carving and parameter records fit their 384 bytes");

// Bytes of the model's arrays, each on its own boundary.
int64_t vibeplusArrays(int32_t w, int32_t h) {
    // Has to list the same arrays as the carving in vibeplus_create, which compares its real use
    // with this number.
    const int64_t a = static_cast<int64_t>(w) * h;
    int64_t size = 0;
    addPiece(&size, kVpSamples * a);
    for (int i = 0; i < 3; ++i) addPiece(&size, a);     /* seg, update mask, matches */
    addPiece(&size, 4 * a);                             /* variance */
    addPiece(&size, 4 * a);                             /* mean */
    addPiece(&size, 4 * a);                             /* run length */
    addPiece(&size, a);                                 /* neighbour flag */
    addPiece(&size, 4 * a);                             /* previous neighbour count */
    addPiece(&size, 2 * a);                             /* blink */
    for (int i = 0; i < 3; ++i) addPiece(&size, 4 * a); /* gradient copy, count, gradient */
    for (int i = 0; i < 4; ++i) addPiece(&size, 4 * static_cast<int64_t>(w));
    addPiece(&size, kVpSamples * a); /* E */
    addPiece(&size, a);              /* radius map */
    return size + 1024;
}

// Same pieces in the same order as in vibeplus_create; the two must be changed together.
int64_t vibeplusSize(int32_t w, int32_t h) {
    const int64_t a = static_cast<int64_t>(w) * h;
    int64_t size = 0;
    addPiece(&size, 384);
    addPiece(&size, 8 * a);
    addPiece(&size, 416);
    addPiece(&size, sizeof(md_mask_box_t) * kMdMaxBoxes);
    addPiece(&size, vibeplusArrays(w, h));
    return size;
}

int vibeplus_calc_memory(void**, int64_t* size_in_out, const md_bg_control_t* control) {
    if (!size_in_out || !control) return ZVIVS_MOTION_EPARAM;
    *size_in_out = alignUp(*size_in_out) + vibeplusSize(control->bg_width, control->bg_height);
    return 0;
}

// Carves the records and arrays and draws the random tables. No picture is needed yet: initialised
// stays 0, so the first frame builds the samples whatever rebuild_flag says.
int vibeplus_create(void** bg_handle_out, uint8_t** cursor_in_out, md_bg_control_t* control) {
    if (!bg_handle_out || !cursor_in_out || !*cursor_in_out || !control) return ZVIVS_MOTION_EPARAM;
    const int32_t w = control->bg_width, h = control->bg_height;
    const size_t a = static_cast<size_t>(w) * h;
    uint8_t* records = static_cast<uint8_t*>(carve(cursor_in_out, 384));
    auto* vh = reinterpret_cast<vibeplus_handle_t*>(records);
    auto* m = reinterpret_cast<vibeplus_model_t*>(alignPtr(records + sizeof(vibeplus_handle_t)));
    vh->work = static_cast<uint8_t*>(carve(cursor_in_out, 8 * a));
    carve(cursor_in_out, 416);
    vh->boxes = carveOf<md_mask_box_t>(cursor_in_out, kMdMaxBoxes);
    const int64_t reserved = vibeplusArrays(w, h);
    // The arrays are carved with a cursor of their own, so their use can be measured against the
    // reservation before the random tables are written and before the caller's cursor moves past
    // them.
    uint8_t* start = alignPtr(*cursor_in_out);
    uint8_t* c = start;
    m->sample = static_cast<uint8_t*>(carve(&c, kVpSamples * a));
    m->seg = static_cast<uint8_t*>(carve(&c, a));
    m->update_mask = static_cast<uint8_t*>(carve(&c, a));
    m->matches = static_cast<uint8_t*>(carve(&c, a));
    m->variance = carveOf<float>(&c, a);
    m->mean = carveOf<float>(&c, a);
    m->fg_run = carveOf<int32_t>(&c, a);
    m->nb_flag = static_cast<uint8_t*>(carve(&c, a));
    m->prev_nb_count = carveOf<int32_t>(&c, a);
    m->blink = carveOf<int16_t>(&c, a);
    m->gradient_copy = carveOf<int32_t>(&c, a);
    m->nb_count = carveOf<int32_t>(&c, a);
    m->gradient = carveOf<int32_t>(&c, a);
    m->rand_a = carveOf<int32_t>(&c, w);
    m->rand_b = carveOf<int32_t>(&c, w);
    m->rand_c = carveOf<int32_t>(&c, w);
    m->rand_d = carveOf<int32_t>(&c, w);
    m->rand_e = static_cast<uint8_t*>(carve(&c, kVpSamples * a));
    m->radius = static_cast<uint8_t*>(carve(&c, a));
    // On this path bg_handle_out is left untouched, so the caller gets no handle to a half-built
    // model.
    if (c - start > reserved) {
        MD_LOGE("[MD] vibePlus create failed in %s:%d\n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EFAIL;
    }
    vh->carving.start = start;
    vh->carving.size = reserved;
    vh->carving.used = c - start;
    *cursor_in_out = start + reserved;
    m->width = w;
    m->height = h;
    m->samples = kVpSamples;
    m->samples2 = kVpSamples;
    m->min_matches = 2;
    m->update_factor = 5;
    m->radius_scale = 2.0f;
    for (int i = 0; i < 9; ++i) m->v_offset[i] = m->h_offset[i] = kVpOffsets[i];
    m->initialised = 0;
    m->image_type = control->image_type;
    // The tables are filled in a fixed order: A and B alternating by column, then C and D, then E.
    // Since all draws share one seed, a draw added or moved here changes every later random choice
    // of the model.
    m->seed = 0;
    for (int32_t x = 0; x < w; ++x) {
        // Values from 0 to 4, of which only 0 lets an update pass, so about one column in five
        // does.
        m->rand_a[x] = static_cast<int32_t>(rand_r(&m->seed) % m->update_factor);
        m->rand_b[x] = static_cast<int32_t>(rand_r(&m->seed) % m->samples);
    }
    for (int32_t x = 0; x < w; ++x) {
        m->rand_c[x] = static_cast<int32_t>(rand_r(&m->seed) % 9);
        m->rand_d[x] = static_cast<int32_t>(rand_r(&m->seed) % 9);
    }
    // The draw is cut to 8 bits: with a width of 640, column 300 is stored as 44. That is why a
    // table of 256 entries is enough for each look-up by E.
    for (size_t i = 0; i < kVpSamples * a; ++i)
        m->rand_e[i] = static_cast<uint8_t>(rand_r(&m->seed) % static_cast<uint32_t>(w));
    vh->model = m;
    *bg_handle_out = vh;
    return 0;
}

// Sample k of pixel i becomes v; the pixel's mean and variance follow.
// The model's fused steps run as fused instructions where the processor has them and as the
// library's correctly rounded fmaf elsewhere: the same bits either way.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VP_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define VP_FMA_CLONES
#endif

// Forced inline so that its body is compiled inside the functions marked VP_FMA_CLONES and uses
// the instructions of each clone. As a function of its own it would be built just for the default
// target.
inline __attribute__((always_inline)) void vpReplace(vibeplus_model_t* m, size_t i, int32_t k,
                                                     uint8_t v) {
    const size_t a = static_cast<size_t>(m->width) * m->height;
    uint8_t& s = m->sample[static_cast<size_t>(k) * a + i];
    const float N = static_cast<float>(m->samples);
    const float old = s, nv = v;
    const float mean = m->mean[i], var = m->variance[i];
    // The old sum is mean * N, and the exchange shifts it by nv - old. Example: 20 samples of 100,
    // one replaced by 120, give (2000 + 20) / 20 = 101.
    const float mean2 = __builtin_fmaf(mean, N, nv - old) / N;
    // The sum of squares is rebuilt as (mean * mean + variance) * N, then corrected by the new
    // square minus the old. In the example: 10000 * 20 + 14400 - 10000 = 204400, and 204400 / 20 -
    // 101 * 101 = 19 is the new variance. Rounding can leave a value just below 0, for which the
    // square root is NaN; the segmentation handles that case.
    const float sq =
        __builtin_fmaf(__builtin_fmaf(mean, mean, var), N, __builtin_fmaf(nv, nv, -old * old));
    m->variance[i] = __builtin_fmaf(-mean2, mean2, sq / N);
    m->mean[i] = mean2;
    s = v;
}

// Fills the 20 sample planes with the picture plus noise of -10 to +9 and derives mean and
// variance. The mask is cleared, so the frame that builds the model reports no foreground. Unlike
// vibe_model_init it goes on from the current seed, which create has already used for the tables.
void vpInit(vibeplus_model_t* m, const uint8_t* img) {
    const size_t a = static_cast<size_t>(m->width) * m->height;
    std::memset(m->seg, 0, a);
    std::memset(m->update_mask, 0, a);
    for (size_t i = 0; i < a; ++i) {
        m->mean[i] = 0.0f;
        m->variance[i] = 0.0f;
    }
    for (int32_t k = 0; k < m->samples; ++k) {
        uint8_t* plane = m->sample + static_cast<size_t>(k) * a;
        for (int64_t i = static_cast<int64_t>(a) - 1; i >= 0; --i) {
            const uint8_t v = clampByte(img[i] + static_cast<int32_t>(rand_r(&m->seed) % 20) - 10);
            plane[i] = v;
            // Until the last loop, mean and variance serve as the running sum and sum of squares.
            // Both stay exact in a float: 20 * 255 * 255 is 1300500, below 2^24.
            m->mean[i] += v;
            m->variance[i] += static_cast<float>(v) * v;
        }
    }
    const float N = static_cast<float>(m->samples);
    for (size_t i = 0; i < a; ++i) {
        const float mean = m->mean[i] / N;
        m->mean[i] = mean;
        // Mean of the squares minus square of the mean, using the mean already divided by N.
        m->variance[i] = m->variance[i] / N - mean * mean;
    }
    m->initialised = 1;
}

// Radius, matches, segmentation and run length of pixels [lo, hi), one pixel at a time: the whole
// picture where there are no vector units, and the tails of the vector loops elsewhere.
void vpSegmentRange(vibeplus_model_t* m, const uint8_t* img, size_t lo, size_t hi) {
    const size_t a = static_cast<size_t>(m->width) * m->height;
    // The lower limit of the radius keeps pixels with nearly equal samples from turning foreground
    // through slight noise. vpSegmentVector uses the same limits and has to be changed along with
    // this function.
    const float floor_r = m->image_type == 1 ? 18.0f : 20.0f;
    for (size_t i = lo; i < hi; ++i) {
        // Twice the standard deviation. Variance 144 gives 12 * 2 = 24, variance 25 gives 10 and
        // is lifted to the limit, variance 625 gives 50 and is cut to 40.
        const float r = std::sqrt(m->variance[i]) * m->radius_scale;
        int32_t ri;
        if (std::isnan(r))
            ri = 20;
        else if (r < floor_r)
            ri = static_cast<int32_t>(floor_r);
        else if (r > 40.0f)
            ri = 40;
        else
            ri = static_cast<int32_t>(r);
        m->radius[i] = static_cast<uint8_t>(ri);
        int32_t n = 0;
        for (int32_t k = 0; k < m->samples; ++k) {
            // The difference must be strictly below the radius here, whereas vibe_model_segment
            // also accepts one equal to it.
            const int32_t d = std::abs(img[i] - m->sample[static_cast<size_t>(k) * a + i]);
            n += d < ri;
        }
        m->matches[i] = static_cast<uint8_t>(n);
        // seg holds exactly 0 or 255; the neighbour counts later compare with 255. The run length
        // is kept in the same place so that it cannot get out of step with the mask.
        if (n < m->min_matches) {
            m->seg[i] = 255;
            m->fg_run[i] += 1;
        } else {
            m->seg[i] = 0;
            m->fg_run[i] = 0;
        }
    }
}

#if defined(__SSE2__)
// Sixteen pixels at a time: the radii from the variance, the matches of all sample planes counted
// in a register, then the foreground and its run length.
void vpSegmentVector(vibeplus_model_t* m, const uint8_t* img, size_t end) {
    // Gives the same results as vpSegmentRange. The end must be a multiple of 16, since each round
    // reads and writes full blocks.
    const size_t a = static_cast<size_t>(m->width) * m->height;
    const __m128 scale = _mm_set1_ps(m->radius_scale);
    const __m128 floor_r = _mm_set1_ps(m->image_type == 1 ? 18.0f : 20.0f);
    const __m128i floor_i = _mm_set1_epi32(m->image_type == 1 ? 18 : 20);
    const __m128 top = _mm_set1_ps(40.0f);
    const __m128i top_i = _mm_set1_epi32(40), nan_i = _mm_set1_epi32(20);
    const __m128i min_matches = _mm_set1_epi8(static_cast<char>(m->min_matches));
    const __m128i zero = _mm_setzero_si128(),
                  samples = _mm_set1_epi8(static_cast<char>(m->samples));
    for (size_t i = 0; i < end; i += 16) {
        __m128i ri[4];
        for (int q = 0; q < 4; ++q) {
            const __m128 r = _mm_mul_ps(_mm_sqrt_ps(_mm_loadu_ps(m->variance + i + 4 * q)), scale);
            // A comparison with NaN is false in the next two masks, so NaN needs one of its own,
            // applied last so that it wins.
            const __m128i nan = _mm_castps_si128(_mm_cmpunord_ps(r, r));
            const __m128i low = _mm_castps_si128(_mm_cmplt_ps(r, floor_r));
            const __m128i high = _mm_castps_si128(_mm_cmpgt_ps(r, top));
            __m128i v = _mm_cvttps_epi32(r);
            // Selection without a branch: where the mask is set the limit is taken, elsewhere the
            // value stays. Whatever the conversion gave for lanes outside the limits is replaced
            // here.
            v = _mm_or_si128(_mm_andnot_si128(low, v), _mm_and_si128(low, floor_i));
            v = _mm_or_si128(_mm_andnot_si128(high, v), _mm_and_si128(high, top_i));
            ri[q] = _mm_or_si128(_mm_andnot_si128(nan, v), _mm_and_si128(nan, nan_i));
        }
        // Four times four 32-bit radii are packed into sixteen bytes. The values lie between 18
        // and 40, so the saturation of the packs has no effect.
        const __m128i radius =
            _mm_packus_epi16(_mm_packs_epi32(ri[0], ri[1]), _mm_packs_epi32(ri[2], ri[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m->radius + i), radius);
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(img + i));
        // Misses are counted because that is what the saturating comparison delivers directly: a
        // miss gives -1 in its byte, and subtracting it adds 1.
        __m128i misses = zero;
        for (int32_t k = 0; k < m->samples; ++k) {
            const __m128i s = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(m->sample + static_cast<size_t>(k) * a + i));
            // Absolute difference of unsigned bytes: one of the two saturating differences is 0,
            // the other is the distance.
            const __m128i d = _mm_or_si128(_mm_subs_epu8(x, s), _mm_subs_epu8(s, x));
            // d < radius exactly where radius - d does not saturate to 0.
            misses = _mm_sub_epi8(misses, _mm_cmpeq_epi8(_mm_subs_epu8(radius, d), zero));
        }
        const __m128i matches = _mm_sub_epi8(samples, misses);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m->matches + i), matches);
        // min_matches - matches saturates to 0 exactly when there are enough matches, and the xor
        // turns this into the foreground mask. With 2 needed, 1 match leaves 1, hence foreground;
        // 2 or more leave 0, hence background.
        const __m128i fg = _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(min_matches, matches), zero),
                                         _mm_set1_epi8(-1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m->seg + i), fg);
        // Pairing the mask with itself stretches each byte from 0xFF to 0xFFFF and then to -1 in
        // 32 bits, as the run lengths need.
        const __m128i lo16 = _mm_unpacklo_epi8(fg, fg), hi16 = _mm_unpackhi_epi8(fg, fg);
        const __m128i f32[4] = {_mm_unpacklo_epi16(lo16, lo16), _mm_unpackhi_epi16(lo16, lo16),
                                _mm_unpacklo_epi16(hi16, hi16), _mm_unpackhi_epi16(hi16, hi16)};
        for (int q = 0; q < 4; ++q) {
            auto* run = reinterpret_cast<__m128i*>(m->fg_run + i + 4 * q);
            // run + 1 where foreground (the mask is -1), 0 elsewhere.
            _mm_storeu_si128(run,
                             _mm_and_si128(_mm_sub_epi32(_mm_loadu_si128(run), f32[q]), f32[q]));
        }
    }
}
#endif

// Segments the picture, then absorbs lasting foreground: from the 41st foreground frame in a row,
// a pixel has one random sample replaced by its current value per frame. For a steady value, two
// different samples replaced are enough to reach min_matches, so the next segmentation calls it
// background and clears its run. The mask of the current frame is not changed by this.
VP_FMA_CLONES void vpSegment(vibeplus_model_t* m, const uint8_t* img) {
    const size_t a = static_cast<size_t>(m->width) * m->height;
    size_t done = 0;
#if defined(__SSE2__)
    // The byte counters hold the matches of up to 255 planes.
    if (m->samples <= 255) {
        done = a & ~static_cast<size_t>(15);
        vpSegmentVector(m, img, done);
    }
#endif
    vpSegmentRange(m, img, done, a);
    // Absorption from the last pixel to the first (the random draws follow that order); runs of
    // at most 40 are skipped 4 at a time where the vector unit can tell.
    int64_t i = static_cast<int64_t>(a) - 1;
#if defined(__SSE2__)
    const __m128i forty = _mm_set1_epi32(40);
    // Handles single pixels until i is the last of a group of four, such as 7 for the pixels 4 to
    // 7, so that the blocks below end evenly at pixel 0.
    for (; i >= 3 && (i & 3) != 3; --i)
        if (m->fg_run[i] > 40)
            vpReplace(m, static_cast<size_t>(i),
                      static_cast<int32_t>(rand_r(&m->seed) % m->samples), img[i]);
    for (; i >= 3; i -= 4) {
        const __m128i run = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m->fg_run + i - 3));
        // Skipping a group leaves the random sequence alone, since a number is drawn only for a
        // pixel with a run above 40. The outcome is thus the same as in the plain loop.
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(run, forty)) == 0) continue;
        for (int64_t j = i; j > i - 4; --j)
            if (m->fg_run[j] > 40)
                vpReplace(m, static_cast<size_t>(j),
                          static_cast<int32_t>(rand_r(&m->seed) % m->samples), img[j]);
    }
#endif
    // Takes the few pixels left below 3, or the whole picture where there are no vector units.
    for (; i >= 0; --i)
        if (m->fg_run[i] > 40)
            vpReplace(m, static_cast<size_t>(i),
                      static_cast<int32_t>(rand_r(&m->seed) % m->samples), img[i]);
}

// Gradient and foreground neighbours of the inner pixels [x0, x1) of row `row`.
[[maybe_unused]] void vpNeighboursRange(vibeplus_model_t* m, const uint8_t* img, size_t row,
                                        int32_t x0, int32_t x1) {
    // The row must not be the first or last one, and x0 must be at least 1 and x1 at most w - 1,
    // because all eight neighbours are read.
    const int32_t w = m->width;
    const uint8_t* up = img + row - w;
    const uint8_t* mid = img + row;
    const uint8_t* down = img + row + w;
    const uint8_t* su = m->seg + row - w;
    const uint8_t* sm = m->seg + row;
    const uint8_t* sd = m->seg + row + w;
    for (int32_t x = x0; x < x1; ++x) {
        const int32_t c = mid[x];
        const int32_t around[8] = {up[x - 1],  up[x],       up[x + 1], mid[x - 1],
                                   mid[x + 1], down[x - 1], down[x],   down[x + 1]};
        int32_t g = 0;
        // The gradient is the largest absolute difference to one of the eight neighbours, not a
        // directional derivative.
        for (int32_t v : around) g = std::max(g, std::abs(v - c));
        const int32_t n = (su[x - 1] == 255) + (su[x] == 255) + (su[x + 1] == 255) +
                          (sm[x - 1] == 255) + (sm[x + 1] == 255) + (sd[x - 1] == 255) +
                          (sd[x] == 255) + (sd[x + 1] == 255);
        m->gradient[row + x] = m->gradient_copy[row + x] = g;
        m->nb_count[row + x] = n;
        m->nb_flag[row + x] = n >= 1;
    }
}

// Blink levels of pixels [lo, hi).
void vpBlinkRange(vibeplus_model_t* m, size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) {
        // A pixel blinks when it has foreground neighbours and their number differs from the last
        // frame. From 0, three such frames give 15, 30 and 45, and the third passes 39. Falling by
        // 1 per frame, a level of 150 needs 111 calm frames to get back to 39, so a blinking pixel
        // is held back long after it settles.
        int32_t level = m->blink[i];
        if (m->nb_flag[i] && m->nb_count[i] != m->prev_nb_count[i])
            level = level + 15 > 150 ? 150 : level + 15;
        else
            level = level - 1 < 0 ? 0 : level - 1;
        m->blink[i] = static_cast<int16_t>(level);
        // Stored after the comparison above, which needs the count of the previous frame.
        m->prev_nb_count[i] = m->nb_count[i];
        // Pixels are only added to the mask here. The foreground that vpBlink has copied into it
        // beforehand remains.
        if (level > 39) m->update_mask[i] = 255;
    }
}

#if defined(__SSE2__)
inline __m128i loadBytes(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Sixteen 32-bit values from sixteen bytes, zero-extended.
inline void storeWidened(int32_t* dst, __m128i bytes) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(bytes, zero), hi = _mm_unpackhi_epi8(bytes, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi16(lo, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4), _mm_unpackhi_epi16(lo, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), _mm_unpacklo_epi16(hi, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 12), _mm_unpackhi_epi16(hi, zero));
}

// Gradient and foreground neighbours of the inner pixels [x, x + 16) of row `row`.
inline void vpNeighbours16(vibeplus_model_t* m, const uint8_t* img, size_t row, int32_t x) {
    // Reads from one pixel left of the block to one pixel right of it in three rows, so x must lie
    // between 1 and w - 17.
    const size_t w = static_cast<size_t>(m->width);
    const size_t i = row + static_cast<size_t>(x);
    const __m128i ff = _mm_set1_epi8(-1);
    const __m128i c = loadBytes(img + i);
    __m128i g = _mm_setzero_si128(), n = _mm_setzero_si128();
    auto add = [&](size_t at) {
        const __m128i v = loadBytes(img + at);
        // The distance is built from two saturating differences as in vpSegmentVector, and the
        // byte maximum keeps the largest of the eight.
        g = _mm_max_epu8(g, _mm_or_si128(_mm_subs_epu8(v, c), _mm_subs_epu8(c, v)));
        n = _mm_sub_epi8(n, _mm_cmpeq_epi8(loadBytes(m->seg + at), ff));
    };
    add(i - w - 1);
    add(i - w);
    add(i - w + 1);
    add(i - 1);
    add(i + 1);
    add(i + w - 1);
    add(i + w);
    add(i + w + 1);
    storeWidened(m->gradient + i, g);
    storeWidened(m->gradient_copy + i, g);
    storeWidened(m->nb_count + i, n);
    // Reduces the count of 0 to 8 to the 0 or 1 that vpNeighboursRange stores.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(m->nb_flag + i), _mm_min_epu8(n, _mm_set1_epi8(1)));
}

// The inner pixels of one row sixteen at a time; the last block overlaps the one before it (the
// values are written twice, the same both times).
void vpNeighboursVector(vibeplus_model_t* m, const uint8_t* img, size_t row) {
    // Start of the block that ends at column w - 2, the last inner one. For a width of 100 the
    // blocks start at 1, 17, 33, 49, 65 and 81, and a final one at 83 covers 83 to 98. The overlap
    // does no harm because the inputs, picture and seg, are not written here.
    const int32_t last = m->width - 1 - 16;
    for (int32_t x = 1; x < last; x += 16) vpNeighbours16(m, img, row, x);
    vpNeighbours16(m, img, row, last);
}

// Blink levels eight pixels at a time, up to the last whole block; returns where it stopped.
size_t vpBlinkVector(vibeplus_model_t* m, size_t a) {
    // Vector form of vpBlinkRange with the same steps and limits, which have to be changed in
    // both.
    const __m128i zero = _mm_setzero_si128(), step = _mm_set1_epi16(15), top = _mm_set1_epi16(150),
                  one = _mm_set1_epi16(1), limit = _mm_set1_epi16(39);
    size_t i = 0;
    for (; i + 8 <= a; i += 8) {
        const auto* count = reinterpret_cast<const __m128i*>(m->nb_count + i);
        auto* prev = reinterpret_cast<__m128i*>(m->prev_nb_count + i);
        const __m128i c0 = _mm_loadu_si128(count), c1 = _mm_loadu_si128(count + 1);
        // The old counts are loaded for this comparison before the two stores below overwrite
        // them.
        const __m128i same = _mm_packs_epi32(_mm_cmpeq_epi32(c0, _mm_loadu_si128(prev)),
                                             _mm_cmpeq_epi32(c1, _mm_loadu_si128(prev + 1)));
        _mm_storeu_si128(prev, c0);
        _mm_storeu_si128(prev + 1, c1);
        const __m128i flag = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m->nb_flag + i)), zero);
        // Set where the flag is not 0 and the count has changed; these levels climb, all others
        // fall.
        const __m128i climb =
            _mm_andnot_si128(same, _mm_xor_si128(_mm_cmpeq_epi16(flag, zero), _mm_set1_epi16(-1)));
        auto* blink = reinterpret_cast<__m128i*>(m->blink + i);
        const __m128i level = _mm_loadu_si128(blink);
        // Levels are at most 150, so adding 15 stays far from the 16-bit limit before the minimum
        // cuts it.
        const __m128i up = _mm_min_epi16(_mm_add_epi16(level, step), top);
        const __m128i down = _mm_max_epi16(_mm_sub_epi16(level, one), zero);
        const __m128i next = _mm_or_si128(_mm_and_si128(climb, up), _mm_andnot_si128(climb, down));
        _mm_storeu_si128(blink, next);
        auto* mask = reinterpret_cast<__m128i*>(m->update_mask + i);
        // The comparison gives 0 or -1 per level, and packing keeps -1 as 0xFF. It is or-ed into
        // the mask, so bytes already set stay set.
        const __m128i held = _mm_packs_epi16(_mm_cmpgt_epi16(next, limit), zero);
        _mm_storel_epi64(mask, _mm_or_si128(_mm_loadl_epi64(mask), held));
    }
    return i;
}
#endif

// Prepares what vpUpdate reads: the mask of pixels to leave out and the gradients. It needs the
// seg of the current frame, so it has to run after vpSegment.
void vpBlink(vibeplus_model_t* m, const uint8_t* img) {
    const int32_t w = m->width, h = m->height;
    const size_t a = static_cast<size_t>(w) * h;
    // The mask starts as the foreground, then the blink step adds its pixels. Starting afresh each
    // frame is what releases a pixel once it is neither.
    std::memcpy(m->update_mask, m->seg, a);
    // The largest step to a neighbour and the foreground neighbours, row by row; the border keeps
    // 0.
    for (int32_t y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        // Border pixels lack some of the eight neighbours. With a flag of 0 they cannot climb in
        // blink level, and with a gradient of 0 they count as flat in the update.
        if (y == 0 || y == h - 1 || w < 3) {
            for (int32_t x = 0; x < w; ++x) {
                m->gradient[row + x] = m->gradient_copy[row + x] = 0;
                m->nb_count[row + x] = 0;
                m->nb_flag[row + x] = 0;
            }
            continue;
        }
        m->gradient[row] = m->gradient[row + w - 1] = 0;
        m->gradient_copy[row] = m->gradient_copy[row + w - 1] = 0;
        m->nb_count[row] = m->nb_count[row + w - 1] = 0;
        m->nb_flag[row] = m->nb_flag[row + w - 1] = 0;
#if defined(__SSE2__)
        // Every picture is at least 96 wide: one vector block fits the inner row.
        vpNeighboursVector(m, img, row);
#else
        vpNeighboursRange(m, img, row, 1, w - 1);
#endif
    }
    // The vector version stops at the last whole block of eight, and the scalar one finishes from
    // there, or does everything.
    size_t i = 0;
#if defined(__SSE2__)
    i = vpBlinkVector(m, a);
#endif
    vpBlinkRange(m, i, a);
}

// The update's look-ups by random byte: E holds column indices, the tables are indexed by column.
struct vp_update_tables_t {
    uint8_t skip_a[256];     /* A of the column is not 0 */
    uint8_t sample[256];     /* B, below N (20) */
    int8_t dy[256], dx[256]; /* the offsets C and D point at */
};

// Joins two look-ups into one: instead of E to column and column to value, a byte of E leads
// straight to the value. The offsets are -1 to 1 and fit the signed bytes.
void vpUpdateTables(const vibeplus_model_t* m, vp_update_tables_t* t) {
    for (int32_t v = 0; v < 256; ++v) {
        // For a picture narrower than 256 the bytes of E are below the width already; the
        // remainder just keeps the other entries inside the column tables.
        const int32_t p = v % m->width;
        t->skip_a[v] = m->rand_a[p] != 0;
        t->sample[v] = static_cast<uint8_t>(m->rand_b[p]);
        t->dy[v] = static_cast<int8_t>(m->v_offset[m->rand_c[p]]);
        t->dx[v] = static_cast<int8_t>(m->h_offset[m->rand_d[p]]);
    }
}

// The tables A and E never change after create, so which pixels of each plane of E the factor A
// lets through is worked out once, as one bit a pixel (set: A is 0), and kept in the work area's
// planes 4 to 6, which the method's own steps leave alone (20 bits a pixel fit in 3 bytes a pixel
// for every picture of at least 96 x 96).
size_t vpWords(size_t a) {
    return (a + 63) / 64;
}

// The bits start behind the first four work planes, moved up to a boundary. A step of
// vibeplus_bg_process that used planes 4 to 6 would destroy them, and they are rebuilt only
// together with the model.
uint64_t* vpPassBits(uint8_t* work, size_t a) {
    return reinterpret_cast<uint64_t*>(alignPtr(work + 4 * a));
}

// Needs the random tables from vibeplus_create and runs next to vpInit, before the first vpUpdate.
void vpBuildPassBits(const vibeplus_model_t* m, uint8_t* work) {
    const size_t a = static_cast<size_t>(m->width) * m->height, words = vpWords(a);
    vp_update_tables_t t;
    vpUpdateTables(m, &t);
    uint64_t* bits = vpPassBits(work, a);
    for (int32_t k = 0; k < kVpSamples; ++k) {
        const uint8_t* e = m->rand_e + static_cast<size_t>(k) * a;
        uint64_t* plane = bits + static_cast<size_t>(k) * words;
        for (size_t j = 0; j < words; ++j) {
            uint64_t word = 0;
            // The last word may cover fewer than 64 pixels. Its spare bits stay 0, so the bit
            // loops in vpUpdate cannot yield a pixel outside the picture.
            const size_t end = std::min(a, 64 * j + 64);
            for (size_t i = 64 * j; i < end; ++i)
                word |= static_cast<uint64_t>(t.skip_a[e[i]] == 0) << (i - 64 * j);
            plane[j] = word;
        }
    }
}

// Bit i of the word: pixel 64 * j + i may be updated (0 in the update mask), and, with
// `steep_too` false, its gradient is at most 50.
uint64_t vpOpenBits(const vibeplus_model_t* m, size_t j, size_t a, bool steep_too) {
    const size_t lo = 64 * j, hi = std::min(a, lo + 64);
    uint64_t word = 0;
#if defined(__SSE2__)
    // Full words only; a shorter last word is left to the plain loop below, which does not read
    // past the arrays.
    if (hi - lo == 64) {
        const __m128i zero = _mm_setzero_si128(), fifty = _mm_set1_epi32(50);
        for (int q = 0; q < 4; ++q) {
            const size_t i = lo + 16 * static_cast<size_t>(q);
            __m128i open = _mm_cmpeq_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(m->update_mask + i)), zero);
            if (!steep_too) {
                const auto* g = reinterpret_cast<const __m128i*>(m->gradient_copy + i);
                __m128i steep[4];
                for (int r = 0; r < 4; ++r)
                    steep[r] = _mm_cmpgt_epi32(_mm_loadu_si128(g + r), fifty);
                // Two packs narrow the sixteen 32-bit results to bytes, -1 staying -1, in pixel
                // order. The andnot then closes the steep pixels.
                open = _mm_andnot_si128(_mm_packs_epi16(_mm_packs_epi32(steep[0], steep[1]),
                                                        _mm_packs_epi32(steep[2], steep[3])),
                                        open);
            }
            word |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(open)))
                    << (16 * q);
        }
        return word;
    }
#endif
    for (size_t i = lo; i < hi; ++i)
        word |= static_cast<uint64_t>(m->update_mask[i] == 0 &&
                                      (steep_too || m->gradient_copy[i] <= 50))
                << (i - lo);
    return word;
}

// Renews samples in two steps, each with one random plane of E: first the pixels' own samples,
// then one sample of a neighbour. It depends on the mask and gradients vpBlink has left for this
// frame, and neither changes while it runs.
VP_FMA_CLONES void vpUpdate(vibeplus_model_t* m, const uint8_t* img, uint8_t* work) {
    const int32_t w = m->width, h = m->height;
    const size_t a = static_cast<size_t>(w) * h, words = vpWords(a);
    const uint64_t* bits = vpPassBits(work, a);
    vp_update_tables_t t;
    vpUpdateTables(m, &t);
    // Step 1 touches each pixel's own samples only, so its order does not matter.
    int32_t k = static_cast<int32_t>(rand_r(&m->seed) % kVpSamples);
    // k picks a plane of E and not a sample. One draw thus supplies a decision, a sample and an
    // offset for every pixel, with no random call per pixel.
    const uint8_t* e = m->rand_e + static_cast<size_t>(k) * a;
    const uint64_t* pass = bits + static_cast<size_t>(k) * words;
    // Image type 1 renews every open pixel in step 1. Otherwise only those pass whose A is 0. Step
    // 2 applies the A filter for both.
    const bool every = m->image_type == 1;
    for (size_t j = 0; j < words; ++j) {
        uint64_t open = vpOpenBits(m, j, a, true);
        if (!every) open &= pass[j];
        // open & (open - 1) clears the lowest set bit. The loop ends at 0, for which counting
        // trailing zeros would be undefined.
        for (; open; open &= open - 1) {
            const size_t i = 64 * j + static_cast<size_t>(__builtin_ctzll(open));
            vpReplace(m, i, t.sample[e[i]], img[i]);
        }
    }
    // Step 2 writes neighbours, which another pixel may write too: from the last pixel to the
    // first.
    k = static_cast<int32_t>(rand_r(&m->seed) % kVpSamples);
    // Step 2 has its own plane of E, so its choices are not tied to those of step 1.
    e = m->rand_e + static_cast<size_t>(k) * a;
    pass = bits + static_cast<size_t>(k) * words;
    int32_t y = h - 1;
    size_t row = static_cast<size_t>(y) * w;
    for (size_t j = words; j-- > 0;) {
        // Pixels with a gradient above 50 are left out, which keeps values from being carried
        // across a strong edge into a different surface.
        for (uint64_t open = vpOpenBits(m, j, a, false) & pass[j]; open;) {
            // The highest set bit comes first, which together with the descending j gives the
            // order from last to first.
            const int top = 63 - __builtin_clzll(open);
            open &= ~(uint64_t{1} << top);
            const size_t i = 64 * j + static_cast<size_t>(top);
            // The pixels arrive in falling order, so the row is followed downwards without a
            // division. With w = 100 and i = 250, row stops at 200, y at 2, and the column is 50.
            while (i < row) {
                --y;
                row -= static_cast<size_t>(w);
            }
            const uint8_t v = e[i];
            int32_t ny = y + t.dy[v], nx = static_cast<int32_t>(i - row) + t.dx[v];
            // Border pixels can be open too, so a neighbour outside is pulled back onto the edge;
            // it may then be the pixel itself.
            ny = ny < 0 ? 0 : (ny > h - 1 ? h - 1 : ny);
            nx = nx < 0 ? 0 : (nx > w - 1 ? w - 1 : nx);
            // Writes this pixel's value into the neighbour without asking the neighbour's own
            // mask, so the background can grow into foreground regions from their rims.
            vpReplace(m, static_cast<size_t>(ny) * w + nx, t.sample[v], img[i]);
        }
    }
}

// The background picture: each mean truncated to an integer and kept in 8 bits.
void meanToBytes(const float* mean, uint8_t* bg, size_t a) {
    size_t i = 0;
#if defined(__SSE2__)
    // Masking to 8 bits matches the cast in the plain loop and keeps the packs from saturating. A
    // mean of 99.95 becomes 99.
    const __m128i low = _mm_set1_epi32(0xFF);
    for (; i + 16 <= a; i += 16) {
        __m128i v[4];
        for (int q = 0; q < 4; ++q)
            v[q] = _mm_and_si128(_mm_cvttps_epi32(_mm_loadu_ps(mean + i + 4 * q)), low);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(bg + i),
            _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3])));
    }
#endif
    for (; i < a; ++i) bg[i] = static_cast<uint8_t>(static_cast<int32_t>(mean[i]));
}

// One frame: either the model is built from the picture, or the picture is segmented, checked for
// blinking and learned from. The mask then goes through dilation and labelling in both cases.
int vibeplus_bg_process(void* bg_handle, md_bg_input_t* input, zvivs_bg_process_result_t* result,
                        md_bg_control_t* control) {
    const int rc = md_check_method_args(bg_handle, input, result, control, "[MD-VBPLUS]");
    if (rc != 0) return rc;
    if (!input->p_image->buffer_addr1.addr1) {
        MD_LOGE("[MD] No Image. \n");
        return ZVIVS_MOTION_EPARAM;
    }
    auto* vh = static_cast<vibeplus_handle_t*>(bg_handle);
    vibeplus_model_t* m = vh->model;
    // A rebuild request just marks the model as not built, so it takes the same path as a first
    // frame.
    if (control->rebuild_flag == 1) {
        m->initialised = 0;
        control->rebuild_flag = 0;
    }
    // Taken over on each frame, so a change of type affects the radius limits and the update rate
    // without a rebuild.
    m->image_type = control->image_type;
    const int32_t w = m->width, h = m->height;
    const size_t a = static_cast<size_t>(w) * h;
    uint8_t* plane[8];
    for (int i = 0; i < 8; ++i) plane[i] = vh->work + i * a;
    tightCopy(input->p_image, plane[7], w, h);
    const uint8_t* img = plane[7];
    if (!m->initialised) {
        vpInit(m, img);
        vpBuildPassBits(m, vh->work);
    } else {
        // The order is fixed: vpSegment writes seg, vpBlink turns it into the update mask and
        // gradients, and vpUpdate reads those.
        vpSegment(m, img);
        vpBlink(m, img);
        vpUpdate(m, img, vh->work);
    }
    // The steps below work on planes 0 to 3, so the model's own mask is left as it was segmented
    // and planes 4 to 6 keep their bits.
    std::memcpy(plane[0], m->seg, a);
    mask_dilate_3x3(plane[0], w, plane[1], w, w, h);
    if (control->image_type == 1)
        mask_dilate_3x3(plane[1], w, plane[2], w, w, h);
    else
        mask_dilate_3x1(plane[1], w, plane[2], w, w, h);
    // The labels get a copy, since plane 2 is delivered as the foreground picture below.
    std::memcpy(plane[3], plane[2], a);
    int32_t count = mask_label(plane[3], w, h);
    mask_label_boxes(plane[3], w, h, vh->boxes, &count);
    result->md_det_num = md_boxes_to_rects(vh->boxes, count, w, h, control, result, false);
    result->md_track_num = 0;
    if (result->fg_pic && result->fg_pic->buffer_addr1.addr1)
        std::memcpy(result->fg_pic->buffer_addr1.addr1, plane[2], a);
    // The means already include this frame's replaced samples, because the update ran before.
    if (result->bg_pic && result->bg_pic->buffer_addr1.addr1)
        meanToBytes(m->mean, static_cast<uint8_t*>(result->bg_pic->buffer_addr1.addr1), a);
    return 0;
}

int vibeplus_release(void*) {
    return 0;
}

}  // namespace

// The functions above are in an unnamed namespace, so other code reaches them through this table
// and the next. The calls build on each other: the size first, then create on a block of that
// size, then one process call per frame.
const md_function_ptr vibe_function_ptr = {&vibe_calc_memory, &vibe_create, &vibe_bg_process,
                                           &vibe_release};
const md_function_ptr vibeplus_function_ptr = {&vibeplus_calc_memory, &vibeplus_create,
                                               &vibeplus_bg_process, &vibeplus_release};

}  // namespace kvmotion
