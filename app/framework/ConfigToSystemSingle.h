// Pushes a scene's configuration to its analyser, one step per record: scene, modules, rules,
// class, calibrate areas and the video analyse format. Each scene has one
// (createConfigToSystemSingle); business lines derive their own to change single steps. The scene's
// configToSystem runs the steps in their fixed order.
//
// Every step but the format returns false at once without an analyser, and otherwise holds the
// analyser lock for its whole build and call; what a step builds is freed before it returns.
#pragma once

namespace Zorvan {
namespace Intelli {

class IAnalyser;
class IIntelliScene;

class IConfigToSystemSingle {
public:
    explicit IConfigToSystemSingle(IIntelliScene* scene);
    virtual ~IConfigToSystemSingle();
    IConfigToSystemSingle(const IConfigToSystemSingle&) = delete;
    IConfigToSystemSingle& operator=(const IConfigToSystemSingle&) = delete;

    virtual bool setSceneToSystem();
    virtual bool setModuleToSystem();
    virtual bool setRuleToSystem();
    virtual bool setClassToSystem();
    virtual bool setCalibrateAreaToSystem();
    // With scene capacity 7: the format copy under the scene's format mutex, then setFormat.
    // True without an analyser or without that capacity.
    virtual bool setVideoAnalyseFormatToSystem();
    // Before the scene record goes out; nothing in the base.
    virtual void beforeSetScene(unsigned channel);

    // The analyser of the next push sequence (not owned).
    void setAnalyser(IAnalyser* analyser) { m_analyser = analyser; }
    IAnalyser* getAnalyser() const { return m_analyser; }
    IIntelliScene* getScene() const { return m_scene; }

protected:
    IAnalyser* m_analyser;
    IIntelliScene* m_scene;
};

}  // namespace Intelli
}  // namespace Zorvan
