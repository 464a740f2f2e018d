// The component model: reference-counted objects made by factories that are registered by
// interface id (the interface's registration name) and class id ("Local" for the program's own).
//
// A factory of interface X derives from X::IFactory (which derives from IFactoryUnknown and adds
// `create`); X::IFactory::iid() names X. The usual way to provide one is a function-local static
// TLocalFactory, which registers itself when constructed and unregisters at exit:
//
//     class CSnapFactory : public Zorvan::Component::TLocalFactory<ISnapService::IFactory> {
//         Zorvan::Component::IUnknown* create() override { return new CSnapService(); }
//     };
//     void registerSnapService() { static CSnapFactory factory; }
//
// and the usual way to use one:
//
//     auto snap = Zorvan::Component::getComponentInstance<ISnapService>(
//         Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
//     if (snap) snap->encode(...);   // released when `snap` goes out of scope
//
// Failed lookups return null and set the calling thread's last error: 0x10030000 interface not
// registered, 0x10030001 class not registered under it, 0x1003000E / 0x1003000D create gave null.
#pragma once

#include <string>

#include "shared/base/Version.h"

namespace Zorvan {
namespace Component {

enum {
    errorInterfaceNotFound = 0x10030000,
    errorClassNotFound = 0x10030001,
    errorClientNotFound = 0x10030002,
    errorClientNotExist = 0x10030003,
    errorNotLogin = 0x10030004,
    errorCreateObject = 0x1003000D,
    errorGetInstance = 0x1003000E,
    errorReservedOperation = 0x10030010,
};

struct ClassID {
    const char* text;
    static const ClassID local;  // "Local"
};

// Describes a remote server. Only the address of ServerInfo::none means "no server": any other
// object, even an equal copy, selects the remote path. A null text counts as empty.
struct ServerInfo {
    const char* address;
    const char* user;
    const char* service;
    int port;
    int protocol;
    unsigned int flags;
    static const ServerInfo none;
};

struct UnknownInternal;
struct ClientInternal;
class IClient;

class IUnknown {
public:
    IUnknown();
    virtual ~IUnknown();
    // Called by release when the count reaches zero: `delete this` for objects made by new,
    // nothing for singletons.
    virtual void destroy() = 0;
    virtual Infra::CVersion getVersion() = 0;
    virtual int addRef();
    virtual int release();

private:
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;
    friend struct ComponentAccess;
    UnknownInternal* m_internal;
};

class IFactoryUnknown {
public:
    IFactoryUnknown();
    virtual ~IFactoryUnknown();
    virtual const char* clsid() = 0;
    // Both always true; a second registration under the same names replaces the first.
    bool registerFactory(const char* iid);
    bool unregisterFactory(const char* iid);
};

// A remote server's client, implemented by the platform; the registry only drives it.
class IClient : public IUnknown {
public:
    virtual bool isAlive() = 0;
    virtual bool login() = 0;
    virtual void logout() = 0;
    virtual void getUserId(int* id) = 0;

    class IFactory : public IFactoryUnknown {
    public:
        virtual IClient* create(const ServerInfo& server) = 0;
        static const char* iid() { return "Client"; }
    };

protected:
    friend struct ComponentAccess;
    ClientInternal* m_internal = nullptr;
};

namespace Detail {

class CComponentHelper {
public:
    static IFactoryUnknown* getComponentFactory(const char* iid, const ClassID& clsid,
                                                const ServerInfo& server, IClient*& client);
    // Finishes what a factory's create returned (possibly a shared instance) for one holder.
    static IUnknown* makeComponentInstance(IUnknown* object);
    // Finishes a newly created object (factories whose create takes arguments).
    static IUnknown* makeComponentObject(IUnknown* object);
    static int addRef(IUnknown* object);
    static int release(IUnknown* object);
    static bool setAsCurrentUser(IClient* client);
};

}  // namespace Detail

// A factory of the program: class id "Local", registered while it exists.
template <class Factory>
class TLocalFactory : public Factory {
public:
    TLocalFactory() { this->registerFactory(Factory::iid()); }
    ~TLocalFactory() override { this->unregisterFactory(Factory::iid()); }
    const char* clsid() override { return ClassID::local.text; }
};

}  // namespace Component
}  // namespace Zorvan

#include "shared/base/ComPtr.h"

namespace Zorvan {
namespace Component {
namespace Detail {

template <class T>
typename T::IFactory* getComponentFactory(const ClassID& clsid, const ServerInfo& server,
                                          IClient*& client) {
    IFactoryUnknown* factory =
        CComponentHelper::getComponentFactory(T::IFactory::iid(), clsid, server, client);
    return factory != nullptr ? dynamic_cast<typename T::IFactory*>(factory) : nullptr;
}

template <class T>
TComPtr<T> makeComponentInstance(IUnknown* object, IClient* client) {
    return TComPtr<T>(CComponentHelper::makeComponentInstance(object), client);
}

}  // namespace Detail

template <class T>
TComPtr<T> getComponentInstance(const ClassID& clsid, const ServerInfo& server) {
    IClient* client = nullptr;
    typename T::IFactory* factory = Detail::getComponentFactory<T>(clsid, server, client);
    if (factory == nullptr) return TComPtr<T>();
    return Detail::makeComponentInstance<T>(factory->create(), client);
}

}  // namespace Component
}  // namespace Zorvan
