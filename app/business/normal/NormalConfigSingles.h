// The perimeter scene's configuration updater and pusher: the updater decides once whether the
// analyser may start without rules; the pusher resets the analyser's algorithm scene when the
// large-model switch changed, and pushes the rules to the analyser that runs the channel's
// "Normal" scene.
#pragma once

#include "app/framework/ConfigToSystemSingle.h"
#include "app/framework/UpdateSingleCfg.h"

namespace Zorvan {
namespace Intelli {

class CNormalUpdateSingleCfg : public IUpdateSingleCfg {
public:
    CNormalUpdateSingleCfg(IIntelliComponent* owner, IIntelliScene* scene);
    // The scene's own updateCaps when the scene is a perimeter scene.
    void updateCaps() override;
};

class CNormalConfigToSystemSingle : public IConfigToSystemSingle {
public:
    // Starts with the scene's channel, so rules pushed before any scene push reach that
    // channel's analyser.
    explicit CNormalConfigToSystemSingle(IIntelliScene* scene);

    // The running "Normal" analyser of the channel of the last scene push; false without one.
    bool setRuleToSystem() override;
    // Before a scene push: when the running analyser's scene is of type 0 and its large-model word
    // differs from the new scene's, an empty scene (type 255) goes first.
    void beforeSetScene(unsigned channel) override;

    int getSceneChannel() const { return m_sceneChannel; }

private:
    int m_sceneChannel;
};

}  // namespace Intelli
}  // namespace Zorvan
