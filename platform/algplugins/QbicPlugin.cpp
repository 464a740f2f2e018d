// The comparison plug-in "libzvivs_sdk_qbic_debug.so": the comparison entries of QbicEntries.cpp
// and a kit handle that analyses nothing.
#include "platform/algplugins/AlgPluginKit.h"

namespace kv::algkit {
namespace {

class NoAnalysis : public KitPlugin {
public:
    void analyse(KitHandle&, const KitFrame&, KitResult&) override {}
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle&, const cJSON*) {
    return std::make_unique<NoAnalysis>();
}

}  // namespace kv::algkit
