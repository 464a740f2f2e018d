// The private part of a video analyser: the per-channel object behind the VideoAnalyser method
// table. It creates the scene's service in the scheduling core and the matching service object,
// forwards the application's calls to the service object and receives the results on its node.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/anls/AnlsService.h"
#include "app/anls/VideoAnalyse.h"
#include "app/dsp/ivf.h"

namespace anls {

class CVideoAnalyser {
public:
    // Every operation of the table starts here: null table or part logs and gives null.
    static CVideoAnalyser* of(VideoAnalyser* thiz);

    static int create(const VideoAnalyseDesc* desc, VideoAnalyser** out);

    int setScene(const void* scene);
    int start(bool enable);
    int setFormat(const void* format);
    int getServiceParam(uint64_t* out);
    int release();
    int console(int argc, char** argv);
    // The node's message function (runs on the node's receive thread).
    static int onMessage(uint32_t srcId, void* user, void* payload, IVF_MSG_HDR* hdr);

    bool hasScene() const { return algType != ANLS_SCENE_NONE && service != nullptr; }
    void pin() { pins.fetch_add(1); }
    void unpin() { pins.fetch_sub(1); }
    // Sends "IVEN" for the current service under the held analyser mutex.
    int sendEnable(uint32_t enable);
    // The state record of this analyser; false without a service. Under the scene mutex.
    bool stateOf(ANLS_ANALYSER_STATE& st);
    // Sets the getPacket word by the delivery rule.
    void setDeliveryMode();

    // Private part, in the order of the layer's records.
    uint32_t refCount = 1;
    IVF_NODE* node = nullptr;
    uint32_t index = 0;
    uint32_t channel = 0;
    uint32_t algType = ANLS_SCENE_NONE;
    VideoAnalyseDesc desc{};
    std::timed_mutex mutex;  // serialises the methods of this analyser
    std::mutex sceneMutex;   // guards service against the result handler
    VideoAnalyser* service = nullptr;

    VideoAnalyser* table = nullptr;
    VideoAnalyserEx* tableEx = nullptr;
    uint32_t serial = 0;
    std::atomic<int> pins{0};  // users that found it through the manager's table
    int printLevel = 0;
    char consoleName[32] = {};

private:
    int deleteScene(bool forRelease);
    int createScene(const void* scene, uint32_t type);
    int executeSys(uint32_t tag, void* body, uint32_t len, int32_t* result);
    void handleResult(IVF_CMD_HDR* cmd, uint32_t msgLen);
    void deliverNotRealTime(const VideoAnalysePacket& packet);
};

}  // namespace anls
