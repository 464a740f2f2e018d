// A node of its own that holds one scene of the scheduling core on a fixed channel: "ICRT" creates
// the scene's service in the core, the creator of the configured interface slot makes the service
// object behind it, "IDLT" takes both down. The feature analyser and the compare objects use it.
#pragma once

#include <stdint.h>

#include <mutex>

#include "app/anls/AnlsLog.h"
#include "app/dsp/ivf.h"

namespace anls {

class CSceneNode {
public:
    enum { kOk = 0, kRefused = 1, kFailed = -1 };
    // The service object's release (word 2 of its table).
    typedef void (*Release)(void* service);

    // Creates the node with its message function; -1 on failure.
    int init(uint32_t channel, void* user, IVF_EvtHandler handler);
    // Deletes the node (the scene must be gone).
    void deinit();
    // kOk; kRefused with the core's result code in *code; kFailed (logged).
    int create(uint32_t type, bool bindChip, int32_t* code);
    // Takes the scene down; kOk, kRefused (code) or kFailed.
    int remove(bool bindChip, Release release, int32_t* code);

    IVF_NODE* node() const { return m_node; }
    uint32_t channel() const { return m_channel; }
    uint32_t algType() const { return m_algType; }
    // The service object; read under sceneLock() on the node's thread.
    void* service() const { return m_service; }
    std::mutex& sceneLock() { return m_sceneLock; }

private:
    int executeSys(uint32_t tag, void* msg, uint32_t len, int32_t* result);
    IVF_NODE* m_node = nullptr;
    uint32_t m_channel = 0;
    uint32_t m_algType = 255;
    void* m_service = nullptr;
    std::mutex m_sceneLock;
};

// The private record behind the priv word of an object table (the feature analyser's and the
// compare objects'); null, logged, for a null table or word.
template <typename Priv, typename Table>
Priv* tablePriv(Table* thiz) {
    if (thiz == nullptr || thiz->priv == nullptr) {
        ANLS_ERR("input invalid!\n");
        return nullptr;
    }
    return static_cast<Priv*>(thiz->priv);
}

// The Release of a service whose table has its release in word 2.
template <typename Table>
void releaseTable(void* service) {
    auto* t = static_cast<Table*>(service);
    if (t->release != nullptr) t->release(t);
}

}  // namespace anls
