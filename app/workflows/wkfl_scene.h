// What the scene workflows (PTD, CDM, smoke and fire, people counting, illegal building, water
// affairs, work-suit monitoring) share beyond the frame: the plug-in picture record of a frame,
// the 36-byte object records of an object section. The illegal-building and
// work-suit modules also share their module frame (the C++ part below): video control, the
// frame pool and its release callback, process-done, the result loop, the result slot's head and
// snapshot hook, plug-in bring-up and teardown, creation; each passes its log texts as data.
#pragma once

#include <stdint.h>

#include "app/dsp/dsp_log.h"
#include "app/dsp/utils_pool.h"

#include "app/dsp/wkf_box.h"
#include "app/workflows/wkfl_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The picture record of a frame: sizes, colour space (15 for NV21, 12 for NV12), both planes'
 * addresses (the chroma plane follows height x stride), fps x 100, the private reference, the
 * record size and the frame sequence. -1 (record zeroed) for another pixel format. */
int WKFL_scenePicture(const WKFL_FRAME_REC* d, uint32_t fps100, void* priv, zvivs_pic_v2_t* img);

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
    const char* open;         // failed open of the plug-in file
    const char* handle;       // failed registration (and failed CreateHandle when handleOnCreate)
    bool handleOnCreate;
    const char* unregister;  // failed debug unregistration (null: not logged)
    const char* destroy;     // failed Destroy
    const char* destroy2;    // its second line (may be null)
    const char* uninit;      // failed UnInit
    const char* deinit;      // named as accomplished after a clean UnInit (may be null)
    const char* svcCfg;      // creation without the service configuration
    const char* pdCfg;       // creation without the product configuration
};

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
// Runs the result thread until asked to leave: every batch of results goes to `batch` under lock.
int sceneResultLoop(WKFL_FRAME* f, OSA_MutexHndl lock,
                    void (*batch)(void* user, int32_t count, zvivs_vds_result_t** list),
                    void* user);
// A zeroed result slot of `size` bytes carrying the frame's descriptor; NULL (logged) when none.
WKFL_SLOT* sceneTakeResult(WKFL_FRAME* f, const WKFL_FRAME_REC& d, uint32_t size,
                           const SceneTexts& t);
// Writes the head {alarm bytes + objLen, objLen, alarms, frame sequence}, asks for a snapshot
// when an alarm record carries 1 at flagOff, and queues the slot (given back when it does not).
void sceneFinishResult(WKFL_FRAME* f, WKFL_SLOT* s, uint32_t headBytes, uint32_t alarmBytes,
                       uint32_t alarms, uint32_t flagOff, uint32_t objLen, uint32_t seq,
                       const SceneTexts& t);
// 1 when the frame has a size, NV21 pixels and an address (otherwise logged).
bool sceneFrameUsable(const WKFL_FRAME_REC* d);
// Hands one frame to the plug-in with priv as its private reference; the plug-in's code.
int sceneProcessImage(WKFL_FRAME* f, const WKFL_FRAME_REC* d, void* priv);
// Open, configuration file, Init and GetCap; 0 or -1 (logged).
int sceneOpen(WKFL_FRAME* f, const char* lib, const char* cfg, const SceneTexts& t);
// CreateHandle, the entries the module uses and its three callbacks; 0 or -1 (logged).
int sceneHandle(WKFL_FRAME* f, void* releaseCb, void* doneCb, void* signalCb, const SceneTexts& t);
int sceneEnable(WKFL_FRAME* f);
// The thread, the console, the plug-in and the semaphore go. -1 when Destroy failed: the plug-in
// may still call back, so everything it can reach must stay. Otherwise 0, with *rc the failures.
int sceneStop(WKFL_FRAME* f, int* rc, const SceneTexts& t);

int sceneNewChecks(const SubIliParam* param, void** handle);
int sceneNewCfg(WKFL_FRAME* f, const WKFL_FRAME_CONST* k, const SubIliParam* param,
                const SceneTexts& t);
// Creation up to the configuration and the first format: the parameters checked, the object
// allocated, the frame's creation parameters and configuration read. NULL (logged) on failure.
template <class M>
M* sceneNew(const SubIliParam* param, void** handle, const WKFL_FRAME_CONST* k,
            const SceneTexts& t) {
    if (sceneNewChecks(param, handle) != 0) return nullptr;
    M* m = newModule<M>();
    if (m == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "Parameter [pObj] is Null, return\n");
        return nullptr;
    }
    if (sceneNewCfg(&m->f, k, param, t) != 0) {
        freeModule(m);
        return nullptr;
    }
    return m;
}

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
inline int32_t sceneSignalCb(void*, void*) {
    return 0;
}
template <class M>
int sceneHandleOf(M* m) {
    return sceneHandle(&m->f, reinterpret_cast<void*>(sceneReleaseCb<M>),
                       reinterpret_cast<void*>(sceneDoneCb<M>),
                       reinterpret_cast<void*>(sceneSignalCb), *M::kTexts);
}

}  // namespace wkfl
#endif
