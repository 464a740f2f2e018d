// The register table of model classes: an explicit list, filled on first use (a static library
// drops translation units whose only content is an object that registers itself).
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "plugins/common/zoo/AlgBase.h"
#include "plugins/common/zoo/Clip.h"
#include "plugins/common/zoo/Detr.h"
#include "plugins/common/zoo/OcBase.h"
#include "plugins/common/zoo/OdBase.h"
#include "plugins/common/zoo/OsBase.h"
#include "plugins/common/zoo/YoloSeg.h"
#include "plugins/common/zoo/ZooLog.h"

namespace {

template <class T>
AlgBase* make() {
    return new (std::nothrow) T();
}

using Table = std::map<std::string, balg_alg_creator_t>;

void enter(Table& t, const std::string& name, balg_alg_creator_t creator) {
    t[name] = creator;
    ZOO_LOGW(BALG_OD_MODULE, "registere name= %s func:%p\n", name.c_str(),
             reinterpret_cast<void*>(creator));
}

// The classes in their registration order (the order of the start-up log lines).
void fill(Table& t) {
    enter(t, "YoloCommon", &make<YoloCommon>);
    enter(t, "YoloMd", &make<YoloMd>);
    enter(t, "YoloMMd", &make<YoloMMd>);
    enter(t, "YoloWorld", &make<YoloWorld>);
    enter(t, "YoloChange", &make<YoloChange>);
    enter(t, "YoloOdMd", &make<YoloOdMd>);
    enter(t, "ConceptDetr", &make<ConceptDetr>);
    enter(t, "Detr", &make<Detr>);
    enter(t, "OsSem", &make<OsSem>);
    enter(t, "YoloSeg", &make<YoloSeg>);
    enter(t, "OcCommon", &make<OcCommon>);
    enter(t, "OcAttr", &make<OcAttr>);
    enter(t, "OCRNN", &make<OCRNN>);
    enter(t, "OcFeature", &make<OcFeature>);
    enter(t, "ClipImage", &make<ClipImage>);
    enter(t, "ClipText", &make<ClipText>);
    enter(t, "OcFeaCls", &make<OcFeaCls>);
}

struct Registry {
    std::mutex mutex;
    Table table;
    Registry() { fill(table); }
};

Registry& registry() {
    static Registry r;  // freed when the plug-in is unloaded
    return r;
}

// Built before any entry point runs (this unit comes in with create_alg_by_name).
const bool g_table_built = (registry(), true);

}  // namespace

void register_alg(const std::string& name, balg_alg_creator_t creator) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    enter(r.table, name, creator);
}

AlgBase* create_alg_by_name(const std::string& name) {
    Registry& r = registry();
    balg_alg_creator_t creator = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.table.find(name);
        if (it != r.table.end()) creator = it->second;
    }
    if (!creator) {
        ZOO_LOGW(BALG_OD_MODULE, "%s can not find instance for name %s\n", __FILE__, name.c_str());
        return nullptr;
    }
    return creator();
}
