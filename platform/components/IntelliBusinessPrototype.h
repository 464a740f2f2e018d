// The platform's interface of one business (one channel running one scene type). The platform
// library calls it through its virtual table, so the order of the operations is fixed.
#pragma once

#include <json/json.h>

#include "platform/components/PlatformInterfaces.h"

namespace Zorvan {
namespace AppIntelli {

class IIntelliBusinessPrototype {
public:
    virtual ~IIntelliBusinessPrototype();
    virtual void init(IIntelliSceneBroker* broker, const Json::Value& status);
    virtual void updateConfig(const Json::Value& config);
    virtual void ptzChanged(const Json::Value& status);
    // Default: last error 0x10030010, false.
    virtual bool start();
    virtual void stop();
    virtual bool isSupportedSubstatus();
    // Reserved: each sets the last error 0x10030010 and returns 0.
    virtual int rev_func26();
    virtual int rev_func25();
    virtual int rev_func24();
    virtual int rev_func23();
    virtual int rev_func22();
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
};

}  // namespace AppIntelli
}  // namespace Zorvan
