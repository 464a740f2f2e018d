// Registry of the live objects behind the flat handles. A handle is valid only while it is
// registered under its kind, so a freed or foreign pointer is recognised without reading the memory
// it points to.
#ifndef KV_PLUGIN_DATA_HANDLE_REGISTRY_H
#define KV_PLUGIN_DATA_HANDLE_REGISTRY_H

namespace kvdata {

// The neural-network framework (plugins/common/nn) keeps its contexts, graphs and engines here too.
enum class HandleKind {
    Buffer = 1,
    Matrix = 2,
    Image = 3,
    AlgUtils = 4,
    Proposal = 5,
    NnContext = 6,
    NnGraph = 7,
    NnEngine = 8,
};

void registerHandle(const void* object, HandleKind kind);
void unregisterHandle(const void* object);
bool isLiveHandle(const void* object, HandleKind kind);

}  // namespace kvdata

#endif
