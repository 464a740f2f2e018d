// The event-plugin operator "pelk_rejudge": one event plugin per instance, chosen by "alg_type" of
// "<model dir>/event_plugin.json" (default "RejudgeClipV2"). Per frame it asks the plugin which
// detections stand under which rule and publishes one pipe event ("tba_out") from a pool of event
// records made at creation; a record returns to the pool when the last holder lets it go, and
// Process waits for one while all are held downstream.
#pragma once

#include <cstdint>

#include "plugins/common/os/zvivs_osa_que.h"
#include "plugins/ids/events/EventPlugin.h"
#include "plugins/ids/pipeline/ZvPipe.h"

#define EVENT_PLUGIN_HANDLE_GUARD (654321)

struct EventPluginOperatorHandle {
    int32_t head_guard;
    void* p_sys_mem;
    int32_t mem_size;
    ZVIVS_SDK_Utils_MemHndl hMem;
    ZVIVS_SDK_Osa_QueHndl out_que_hdl;
    zvpipe_event_t* pipe_event;
    EventPluginCap cap;
    EventPluginDebugParam debug;
    EventPlugin* event_plugin;
    int32_t* end_guard;
};

// Slots Init, Create, Control, Process, Destroy, DeInit.
zvpipe::OperatorFunc GetEventPluginOperatorFunc();

int32_t EventPlugin_Operator_Init();
int32_t EventPlugin_Operator_Create(void** handle, void* param);
int32_t EventPlugin_Operator_Control(void* handle, int32_t cmd, void* param);
int32_t EventPlugin_Operator_Process(void* handle, const zvpipe::OperatorFrameList& inputs,
                                     zvpipe::OperatorFrameList& outputs);
int32_t EventPlugin_Operator_Destroy(void* handle);
int32_t EventPlugin_Operator_DeInit();
