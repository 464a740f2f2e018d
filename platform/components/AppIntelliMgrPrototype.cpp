#include "platform/components/AppIntelliMgrPrototype.h"

#include "shared/base/LastError.h"

namespace Zorvan {
namespace AppIntelli {

IAppIntelliMgrPrototype::~IAppIntelliMgrPrototype() {}
void IAppIntelliMgrPrototype::init() {}
void IAppIntelliMgrPrototype::getTemplateRule(const std::string&, Json::Value&) {}
void IAppIntelliMgrPrototype::getTemplateGlobal(const std::string&, Json::Value&) {}
bool IAppIntelliMgrPrototype::getExtTemplate(const std::string&, Json::Value&) {
    Infra::setLastError(Component::errorReservedOperation);
    return false;
}
IIntelliBusinessPrototype* IAppIntelliMgrPrototype::onBusinessCreate(uint32_t, const Json::Value&,
                                                                     const std::string&) {
    Infra::setLastError(Component::errorReservedOperation);
    return nullptr;
}
void IAppIntelliMgrPrototype::onBusinessDestory(IIntelliBusinessPrototype*) {}
void IAppIntelliMgrPrototype::setChannelStates(const std::map<int, bool>&) {}
int IAppIntelliMgrPrototype::rev_func21() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func20() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func19() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func18() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func17() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func16() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func15() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func14() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func13() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func12() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func11() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func10() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func9() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func8() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func7() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func6() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func5() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func4() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func3() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func2() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
int IAppIntelliMgrPrototype::rev_func1() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}

}  // namespace AppIntelli
}  // namespace Zorvan
