// What the scene workflows (PTD, CDM, smoke and fire, people counting, illegal building, water
// affairs, work-suit monitoring) share beyond the frame: the plug-in picture record of a frame,
// the 36-byte object records of an object section. The illegal-building and work-suit modules
// also share (the C++ part below) their plug-in record, result thread and video control, the
// frame pool and its release callback, process-done, the result slot's head and snapshot hook;
// each passes its log texts as data.
#pragma once

#include <stdint.h>

#include "app/dsp/dsp_log.h"
#include "app/dsp/utils_pool.h"

#include "app/dsp/wkf_box.h"
#include "app/workflows/wkfl_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An object of an object section, on the plug-in's 0..1023 scale. */
typedef struct {
    uint32_t id, type, state;
    int16_t cx, cy, halfW, halfH;
} WKFL_SCENE_OBJ;
/* The object section {tag, 0, length 32 + 36 x n, n, zeros to 32} and its 36-byte records (each
 * coordinate masked to 13 bits and multiplied by 8); returns the length. */
uint32_t WKFL_sceneObjects(uint8_t tag, const WKFL_SCENE_OBJ* objs, uint32_t n, uint8_t* out);

#ifdef __cplusplus
}

namespace wkfl {

// The log texts that tell the modules sharing the scene module frame apart.
struct SceneTexts {
    const char* param;        // how null-operation lines name the creation parameters
    const char* ctrl;         // the video control's name in its lines
    const char* hook;         // the snapshot hook's name in its line
    const char* noSem;        // process-done without a result semaphore
    const char* noImages;     // release callback without an image list
    bool releaseChecksMagic;  // the release callback also refuses an object of another kind
    const char* framePut;     // a frame that did not go back to the pool
    const char* getBuffer;    // the second line when no result slot was free
    const char* putFailed;    // the second line when a result did not queue (may be null)
    const char* startFormat = nullptr;  // the first video format failed at creation (null: the
                                        // product configuration's line)
};

// The plug-in record of a scene module: the file and configuration of its product entry, the
// shared steps' lines, the entries the module uses, the frame-pool release, process-done and
// input-signal callbacks, then the module's records (ready).
struct ScenePluginLines {
    Line open{};    // failed open of the plug-in file
    Line handle{};  // after a failed step of the handle's creation: CreateHandle, its entries,
                    // the three registrations (each says its own line first)
    Line failed{};  // after any failed step
};
Plugin scenePlugin(Files (*files)(const WKFL_FRAME*),
                   int32_t (*release)(void*, zvivs_pic_v2_t**, int32_t), int32_t (*done)(void*),
                   int (*ready)(WKFL_FRAME*), const ScenePluginLines& l);
// The frame's result thread with the scene modules' lines.
Results sceneResults(void (*batch)(WKFL_FRAME*, int32_t, zvivs_vds_result_t**));
// The first video format at creation: a missing OpSetFormat fails with the product
// configuration's line (code 0).
int sceneStartFormat(WKFL_FRAME* f, const SceneTexts& t);

// A frame handed to the plug-in: its descriptor and the plug-in calls still holding it.
struct SceneFrame {
    uint32_t refs;
    uint32_t started;  // the module's rule generation when it went in
    WKFL_FRAME_REC desc;
};
constexpr uint32_t kSceneFrameBytes = 120;  // what the frame pool hands out
static_assert(sizeof(SceneFrame) <= kSceneFrameBytes, "frame info fits its pool entry");

int sceneRelease(WKFL_FRAME* f, uint32_t seq, const SceneTexts& t);
// The service's first video format: -1 without OpSetFormat, else 0 (a failure is only logged).
int sceneSetFormat(WKFL_FRAME* f, const SceneTexts& t);
int sceneCtrl(WKFL_FRAME* f, uint32_t code, const SceneTexts& t);
// Gives back each image's frame once its last holder lets go.
int32_t sceneFramesBack(WKFL_FRAME* f, UTILS_MEMPOOL* pool, zvivs_pic_v2_t** images, int32_t count,
                        const SceneTexts& t);
// A zeroed result slot of `size` bytes carrying the frame's descriptor; NULL (logged) when none.
WKFL_SLOT* sceneTakeResult(WKFL_FRAME* f, const WKFL_FRAME_REC& d, uint32_t size,
                           const SceneTexts& t);
// Writes the head {alarm bytes + objLen, objLen, alarms, frame sequence}, asks for a snapshot
// when an alarm record carries 1 at flagOff, and queues the slot (given back when it does not).
void sceneFinishResult(WKFL_FRAME* f, WKFL_SLOT* s, uint32_t headBytes, uint32_t alarmBytes,
                       uint32_t alarms, uint32_t flagOff, uint32_t objLen, uint32_t seq,
                       const SceneTexts& t);
// 1 when the frame has a size, NV21 pixels and an address (otherwise logged).
bool sceneFrameUsable(const WKFL_FRAME* f, const WKFL_FRAME_REC* d);
// Hands one frame to the plug-in with priv as its private reference; the plug-in's code.
int sceneProcessImage(WKFL_FRAME* f, const WKFL_FRAME_REC* d, void* priv);
int sceneEnable(WKFL_FRAME* f);

// The plug-in callbacks of a module M that keeps its frame pool in framePool and names its
// texts in M::kTexts.
template <class M>
int32_t sceneReleaseCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* m = static_cast<M*>(user);
    return sceneFramesBack(m != nullptr ? &m->f : nullptr, m != nullptr ? m->framePool : nullptr,
                           images, count, *M::kTexts);
}
template <class M>
int32_t sceneDoneCb(void* user) {
    auto* m = static_cast<M*>(user);
    if (m == nullptr || m->f.comm.resultTask.hSem == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s", M::kTexts->noSem);
        return -1;
    }
    return WKFL_framePostDone(&m->f);
}
}  // namespace wkfl
#endif
