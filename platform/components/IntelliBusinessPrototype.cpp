#include "platform/components/IntelliBusinessPrototype.h"

#include "shared/base/LastError.h"

namespace Zorvan {
namespace AppIntelli {

IIntelliBusinessPrototype::~IIntelliBusinessPrototype() {}
void IIntelliBusinessPrototype::init(IIntelliSceneBroker*, const Json::Value&) {}
void IIntelliBusinessPrototype::updateConfig(const Json::Value&) {}
void IIntelliBusinessPrototype::ptzChanged(const Json::Value&) {}
bool IIntelliBusinessPrototype::start() {
    Infra::setLastError(Component::errorReservedOperation);
    return false;
}
void IIntelliBusinessPrototype::stop() {}
bool IIntelliBusinessPrototype::isSupportedSubstatus() {
    return false;
}
int IIntelliBusinessPrototype::rev_func26() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func25() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func24() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func23() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func22() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func21() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func20() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func19() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func18() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func17() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func16() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func15() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func14() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func13() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func12() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func11() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func10() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func9() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func8() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func7() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func6() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func5() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func4() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func3() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func2() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IIntelliBusinessPrototype::rev_func1() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}

}  // namespace AppIntelli
}  // namespace Zorvan
