// The platform's console component as the database library uses it: a command registered by
// name with a help text; the console hands the handler the words typed after the name.
#pragma once

#include <functional>

#include "shared/base/Component.h"

namespace Zorvan::Manager {

class IConsole : public Component::IUnknown {
public:
    using Proc = std::function<int(int argc, char** argv)>;

    virtual int registerCmd(const Proc& proc, const char* name, const char* help) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IConsole* create() = 0;
        static const char* iid() { return "Console"; }
    };
};

}  // namespace Zorvan::Manager
