// The platform's entry into the business lines ("IAppIntelliMgrPrototype"): which scenes the
// device supports, the custom templates, and a business object per (channel, scene type).
#pragma once

#include <json/json.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/components/IntelliBusinessPrototype.h"
#include "shared/base/Component.h"

namespace Zorvan {
namespace AppIntelli {

class IAppIntelliMgrPrototype : public Component::IUnknown {
public:
    ~IAppIntelliMgrPrototype() override;
    virtual void init();
    virtual const std::set<std::string>& getSupportedScenes() = 0;
    virtual void getTemplateRule(const std::string& ruleType, Json::Value& out);
    virtual void getTemplateGlobal(const std::string& clazz, Json::Value& out);
    virtual const std::vector<std::string>& getCustomTemplateNames() = 0;
    // Defaults of the two below: last error 0x10030010, false / null.
    virtual bool getExtTemplate(const std::string& name, Json::Value& out);
    virtual IIntelliBusinessPrototype* onBusinessCreate(uint32_t channel, const Json::Value& config,
                                                        const std::string& sceneType);
    virtual void onBusinessDestory(IIntelliBusinessPrototype* business);
    virtual void setChannelStates(const std::map<int, bool>& states);
    // Reserved: each sets the last error 0x10030010 and returns 0.
    virtual int rev_func21();
    virtual int rev_func20();
    virtual int rev_func19();
    virtual int rev_func18();
    virtual int rev_func17();
    virtual int rev_func16();
    virtual int rev_func15();
    virtual int rev_func14();
    virtual int rev_func13();
    virtual int rev_func12();
    virtual int rev_func11();
    virtual int rev_func10();
    virtual int rev_func9();
    virtual int rev_func8();
    virtual int rev_func7();
    virtual int rev_func6();
    virtual int rev_func5();
    virtual int rev_func4();
    virtual int rev_func3();
    virtual int rev_func2();
    virtual int rev_func1();

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IAppIntelliMgrPrototype* create() = 0;
        static const char* iid() { return "IAppIntelliMgrPrototype"; }
    };
};

}  // namespace AppIntelli
}  // namespace Zorvan
