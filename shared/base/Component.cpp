/*
 * Keeps the process-wide table of component factories and the list of clients through which
 * components are reached for a given server. A factory enters the table under its interface and
 * class id, and getComponentFactory looks it up there. When server information is passed, the
 * lookup first finds a listed client or has one created, logs it in, and hands it to the caller
 * with one counted reference. References to clients are dropped through the client list, which
 * logs a client out and destroys it at the last one; other objects destroy themselves. A timer
 * clears out clients that were never logged in and have lain idle.
 */
#include "shared/base/Component.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shared/base/Guard.h"
#include "shared/base/InfraLog.h"
#include "shared/base/LastError.h"
#include "shared/base/ThreadSpecific.h"
#include "shared/base/Time.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Component {

const ClassID ClassID::local = {"Local"};
// Recognised by its address, not its contents: getComponentFactory compares pointers, so a copy of
// it counts as real server information and leads to a client.
const ServerInfo ServerInfo::none = {nullptr, nullptr, nullptr, 0, 0, 0};

// The count starts at 1 for whoever created the object. handedOut tells whether that first
// reference has found an owner: while it is 0, makeComponentInstance passes the reference on
// instead of adding one.
struct UnknownInternal {
    std::atomic<int64_t> count{1};
    std::atomic<int64_t> handedOut{0};
};

// What a client was made for, copied into strings so that the record doesn't depend on the
// caller's ServerInfo staying alive.
struct ClientInternal {
    std::string clsid;
    std::string address;
    std::string user;
    std::string service;
    int port = 0;
    int protocol = 0;
    unsigned int flags = 0;
    // The idle check reads the state and the last attempt on the timer's thread, under the list's
    // lock, while a login writes them on the caller's thread, outside it.
    std::atomic<int> state{0};  // 0 not logged in, 1 logged in, 2 broken
    int kept = 0;               // 1: handed straight to a caller, 0: owned by the registry
    // Becomes 1 at the first successful lookup through getComponentFactory, which then drops the
    // extra reference that make took.
    std::atomic<int64_t> inUse{0};
    std::atomic<uint64_t> lastAttempt{0};
    Infra::CTime loginTime;
};

// The registry's access to the private records.
struct ComponentAccess {
    static UnknownInternal* record(IUnknown* object) { return object->m_internal; }
    // Returns a reference to the pointer, so that callers can install a record and clear it again.
    // An IClient* picks this overload; the count is reached by casting to IUnknown* first.
    static ClientInternal*& record(IClient* client) { return client->m_internal; }
};

namespace {

using Infra::CGuard;
using Infra::CMutex;
using Infra::CRecursiveGuard;
using Infra::CRecursiveMutex;

// Makes null and the empty text the same, so a server field left null matches a record made from
// "".
std::string text(const char* value) {
    return value != nullptr ? value : "";
}

// The registry lives for the whole process: factories unregister from static destructors.
struct Registry {
    // Recursive, because getComponentFactory holds it while calling into clients and their
    // release; such a call may use the registry again on the same thread.
    CRecursiveMutex mutex;
    // Interface id, then class id, to the factory. A null factory marks a class that has been
    // unregistered.
    std::map<std::string, std::map<std::string, IFactoryUnknown*>> factories;
};

Registry& registry() {
    static Registry* instance = new Registry();
    return *instance;
}
// Built during static initialisation, before any factory registers.
Registry& g_registryAtLoad = registry();

// Holds the user id of the current thread, stored as a pointer value. It is never deleted, so
// threads still running at exit can use it.
Infra::CThreadSpecific& currentUserSlot() {
    static Infra::CThreadSpecific* slot = new Infra::CThreadSpecific();
    return *slot;
}

// Called at each factory registration; call_once makes the later calls do nothing.
void registerErrorTexts() {
    static std::once_flag once;
    std::call_once(once, [] {
        static const struct {
            int code;
            const char* text;
        } texts[] = {
            {0x10030000, "Component error: interface not found!"},
            {0x10030001, "Component error: class not found!"},
            {0x10030002, "Component error: client not found!"},
            {0x10030003, "Component error: client not exist!"},
            {0x10030004, "Component error: not login yet!"},
            {0x10030005, "Component error: tring login!"},
            {0x10030006, "Component error: user's name not valid!"},
            {0x10030007, "Component error: password not valid!"},
            {0x10030008, "Component error: peer has been blocked!"},
            {0x10030009, "Component error: peer in Blocklist!"},
            {0x1003000A, "Component error: user's name has been used!"},
            {0x1003000B, "Component error: too many connections!"},
            {0x1003000C, "Component error: no authority!"},
            {0x1003000D, "Component error: creating object failed!"},
            {0x1003000E, "Component error: getting instance failed!"},
            {0x1003000F, "Component error: login challenge!"},
            {0x10030015, "Component error: User or password not valid!"},
        };
        for (const auto& t : texts) Infra::setErrorMessage(t.code, t.text);
    });
}

// ---- Client records ----------------------------------------------------------------------

void clientCreateInternal(IClient* client, const char* clsid, const ServerInfo& server, int kept) {
    ClientInternal*& record = ComponentAccess::record(client);
    if (!(client != NULL && record == NULL))
        Infra::Detail::assertionFailed("client != NULL && client->m_internal == NULL",
                                       __PRETTY_FUNCTION__, __FILE__, __LINE__);
    record = new ClientInternal();
    record->clsid = text(clsid);
    record->address = text(server.address);
    record->user = text(server.user);
    record->service = text(server.service);
    record->port = server.port;
    record->protocol = server.protocol;
    record->flags = server.flags;
    // Idle time is counted from creation. Left at 0, a client not yet logged in could look long
    // idle to the very next check.
    record->lastAttempt = Infra::getCurrentMilliSecond();
    record->kept = kept;
}

ClientInternal* clientRecord(IClient* client) {
    ClientInternal* record = client != nullptr ? ComponentAccess::record(client) : nullptr;
    if (record == nullptr)
        Infra::Detail::assertionFailed("client != NULL && client->m_internal != NULL",
                                       __PRETTY_FUNCTION__, __FILE__, __LINE__);
    return record;
}

// The wanted class id is cut at its first dot and compared with the start of the recorded one:
// "Abc.Main" becomes "Abc" and matches a record "Abc". The remaining fields must be equal, so that
// a login for one user or address is not shared with another.
bool clientIsSameAs(IClient* client, const char* clsid, const ServerInfo& server) {
    ClientInternal* r = clientRecord(client);
    std::string wanted = text(clsid);
    size_t dot = wanted.find('.');
    if (dot != std::string::npos) wanted.resize(dot);
    if (r->clsid.compare(0, wanted.size(), wanted) != 0) return false;
    return r->address == text(server.address) && r->user == text(server.user) &&
           r->service == text(server.service) && r->port == server.port &&
           r->protocol == server.protocol && r->flags == server.flags;
}

// A broken client stays listed while its holders keep it, but is not offered to new requests.
bool clientUsable(IClient* client, const char* clsid, const ServerInfo& server) {
    return clientRecord(client)->state != 2 && clientIsSameAs(client, clsid, server);
}

// The exchange returns the old value, so even with several threads at once just one of them sees
// 0.
int64_t clientGetAndMarkUsing(IClient* client) {
    return clientRecord(client)->inUse.exchange(1);
}

bool clientLogin(IClient* client) {
    ClientInternal* r = clientRecord(client);
    // Stamped before the attempt, so a failed login also restarts the idle period. On failure the
    // state stays as it was.
    r->lastAttempt = Infra::getCurrentMilliSecond();
    if (!client->login()) return false;
    r->loginTime = Infra::CTime::getCurrentTime();
    r->state = 1;
    return true;
}

int64_t decreaseRefCount(IClient* client) {
    // Only counts down. IUnknown::release would destroy the client at zero before it had left the
    // list and been logged out.
    return ComponentAccess::record(static_cast<IUnknown*>(client))->count.fetch_sub(1) - 1;
}

// The last reference of a client went: log it out, let it go and free its record.
void finishClient(IClient* client) {
    // The order matters: logout runs with the record still attached, and the record's address is
    // saved and detached before destroy, after which the client may no longer be touched.
    client->logout();
    ClientInternal* record = ComponentAccess::record(client);
    ComponentAccess::record(client) = nullptr;
    client->destroy();
    delete record;
}

// ---- The client list ---------------------------------------------------------------------

class CClientInstanceList {
public:
    static CClientInstanceList* instance();

    // Returns the first match in order of creation and adds no reference; the callers count their
    // own.
    IClient* findUsable(const char* clsid, const ServerInfo& server) {
        CRecursiveGuard guard(m_mutex);
        for (IClient* c : m_clients)
            if (clientUsable(c, clsid, server)) return c;
        return nullptr;
    }
    void add(IClient* client) {
        if (client == NULL)
            Infra::Detail::assertionFailed("client != NULL", __PRETTY_FUNCTION__, __FILE__,
                                           __LINE__);
        CRecursiveGuard guard(m_mutex);
        m_clients.push_back(client);
    }
    int releaseClientInstance(IClient* client) {
        int64_t count;
        {
            // Counting down and delisting happen under one lock, so a search doesn't find a client
            // whose count has reached zero. Finishing it waits until the lock is free, so a slow
            // logout doesn't hold up other threads.
            CRecursiveGuard guard(m_mutex);
            count = decreaseRefCount(client);
            if (count == 0) m_clients.remove(client);
        }
        if (count == 0) finishClient(client);
        return static_cast<int>(count);
    }
    void removeIdleClientInstance(unsigned long) {
        std::vector<IClient*> idle;
        {
            CRecursiveGuard guard(m_mutex);
            uint64_t now = Infra::getCurrentMilliSecond();
            for (auto it = m_clients.begin(); it != m_clients.end();) {
                ClientInternal* r = clientRecord(*it);
                int64_t count = ComponentAccess::record(static_cast<IUnknown*>(*it))->count;
                // Goes only when never logged in, not kept by a caller, more than 300000 ms (five
                // minutes) past its last attempt, and with no reference beyond the extra one from
                // make. Last tried at 1000000, it stays at 1300000 and goes at 1300010.
                if (r->state == 0 && r->kept == 0 && now - r->lastAttempt > 300000 && count <= 1) {
                    idle.push_back(*it);
                    it = m_clients.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // The clients have already left the list, so they can be logged out here without its lock.
        // The count is dropped again through the counter, because another holder may have
        // appeared.
        for (IClient* c : idle) {
            if (decreaseRefCount(c) == 0) finishClient(c);
        }
    }

private:
    CClientInstanceList() : m_timer("ClientCheck") {}
    static void destroyAtExit();

    std::list<IClient*> m_clients;
    CRecursiveMutex m_mutex;
    Infra::CTimer m_timer;
};

CClientInstanceList* g_clientList = nullptr;

CClientInstanceList* CClientInstanceList::instance() {
    if (g_clientList == nullptr) {
        static CMutex creation;
        CGuard guard(creation);
        if (g_clientList == nullptr) {
            g_clientList = new CClientInstanceList();
            g_clientList->m_timer.start(
                Infra::CTimer::Proc(&CClientInstanceList::removeIdleClientInstance, g_clientList),
                0, 60, 0, 60000);
            if (std::atexit(&CClientInstanceList::destroyAtExit) != 0)
                INFRA_INFO("atexit failed!\n");
        }
    }
    return g_clientList;
}

// The list itself is never deleted, so no destructor would stop its timer.
void CClientInstanceList::destroyAtExit() {
    // The clients are not released (their libraries may already be gone); the list keeps
    // pointing at them until the process ends.
    g_clientList->m_timer.stopAndWait();
}

// ---- Client factory wraps ----------------------------------------------------------------

CRecursiveMutex& clientFactoryMutex() {
    // Held over the whole of make, so that two threads asking for the same remote client get one
    // client, not two. Recursive, so a factory may create another client from within create.
    static CRecursiveMutex* mutex = new CRecursiveMutex();
    return *mutex;
}

// Stands in front of a registered client factory, so that clients are reused where possible and
// new ones are recorded and listed.
class IClientFactoryWrap : public IClient::IFactory {
public:
    explicit IClientFactoryWrap(IFactoryUnknown* original) : m_original(original) {
        // Only client factories belong under "Client": anything else there is a broken library.
        if (dynamic_cast<IClient::IFactory*>(m_original) == NULL)
            Infra::Detail::assertionFailed("m_original != NULL", __PRETTY_FUNCTION__, __FILE__,
                                           __LINE__);
    }
    const char* clsid() override { return m_original->clsid(); }
    IClient* create(const ServerInfo& server) override { return make(server, true); }
    IClient* createAndMake(const ServerInfo& server) { return make(server, false); }

    // One wrap for each factory, made on first request. Wraps are never freed, so a pointer handed
    // out earlier stays valid.
    static IClientFactoryWrap* wrapOf(IFactoryUnknown* factory) {
        static CMutex* mutex = new CMutex();
        static auto* wraps = new std::map<IFactoryUnknown*, IClientFactoryWrap*>();
        CGuard guard(*mutex);
        IClientFactoryWrap*& wrap = (*wraps)[factory];
        if (wrap == nullptr) wrap = new IClientFactoryWrap(factory);  // never freed
        return wrap;
    }

private:
    IClient* make(const ServerInfo& server, bool kept) {
        CRecursiveGuard guard(clientFactoryMutex());
        const char* cls = clsid();
        // Local clients are not shared: each request makes a new one.
        bool local = std::strcmp(cls, ClassID::local.text) == 0;
        CClientInstanceList* list = CClientInstanceList::instance();
        if (!local) {
            if (IClient* existing = list->findUsable(cls, server)) {
                existing->addRef();
                return existing;
            }
        }
        IClient::IFactory* original = dynamic_cast<IClient::IFactory*>(m_original);
        if (original == nullptr) return nullptr;
        IClient* client = original->create(server);
        if (client == nullptr) return nullptr;
        // Must come before the client is listed, because findUsable reads the records of the
        // entries it passes.
        clientCreateInternal(client, cls, server, kept ? 1 : 0);
        if (kept) {
            // A kept client has only its creator's reference. Marking it as used stops
            // getComponentFactory from dropping an extra one that was never taken.
            clientRecord(client)->inUse = 1;
        } else {
            Detail::CComponentHelper::makeComponentObject(client);
            // The count is now 2: one for the caller and one extra, which keeps the client listed
            // if its first login fails. The first successful lookup drops the extra.
            client->addRef();
        }
        // An equal client can have been listed meanwhile if create itself made one on this thread.
        // This is only logged; the new client is added all the same.
        if (!local && list->findUsable(cls, server) != nullptr)
            INFRA_ERROR(
                "this:%p remote client instance:%p has been in CClientInstanceList "
                "already.\n",
                static_cast<void*>(this), static_cast<void*>(client));
        list->add(client);
        Detail::CComponentHelper::setAsCurrentUser(client);
        return client;
    }

    IFactoryUnknown* m_original;
};

IClient* createAndMakeClientObject(const ClassID& clsid, const ServerInfo& server) {
    std::string cls = text(clsid.text);
    // Client factories are registered under the part before the first dot: "Abc.Main" asks for
    // "Abc".
    size_t dot = cls.find('.');
    if (dot != std::string::npos) cls.resize(dot);
    IClient* unused = nullptr;
    ClassID shortId = {cls.c_str()};
    // Calls back into getComponentFactory, but only one level deep: for "Client" it skips the
    // client search. shortId points into cls, which must therefore outlive the call.
    IClientFactoryWrap* wrap = dynamic_cast<IClientFactoryWrap*>(
        Detail::CComponentHelper::getComponentFactory("Client", shortId, ServerInfo::none, unused));
    if (wrap == nullptr) {
        INFRA_ERROR("get factory failed, clsid: %s\n", cls.c_str());
        Infra::setLastError(errorClientNotFound);
        return nullptr;
    }
    IClient* client = wrap->createAndMake(server);
    if (client == nullptr) {
        INFRA_ERROR("create client failed, clsid: %s\n", cls.c_str());
        Infra::setLastError(errorClientNotExist);
        return nullptr;
    }
    return client;
}

int releaseClientObject(IClient* client) {
    return CClientInstanceList::instance()->releaseClientInstance(client);
}

}  // namespace

// ---- IUnknown and IFactoryUnknown ----------------------------------------------------------

IUnknown::IUnknown() : m_internal(new UnknownInternal) {}

IUnknown::~IUnknown() {
    delete m_internal;
}

// Also marks the first reference as owned, so a later makeComponentInstance adds to the count.
int IUnknown::addRef() {
    m_internal->handedOut.exchange(1);
    return static_cast<int>(m_internal->count.fetch_add(1, std::memory_order_acq_rel) + 1);
}

int IUnknown::release() {
    int64_t previous = m_internal->count.fetch_add(-1, std::memory_order_acq_rel);
    // Only the thread that took the count from 1 to 0 sees 1 here. The result comes from the local
    // copy, since the object may be gone after destroy.
    if (previous == 1) destroy();
    return static_cast<int>(previous - 1);
}

IFactoryUnknown::IFactoryUnknown() {}

IFactoryUnknown::~IFactoryUnknown() {}

bool IFactoryUnknown::registerFactory(const char* iid) {
    registerErrorTexts();
    Registry& r = registry();
    CRecursiveGuard guard(r.mutex);
    // A second factory with the same two ids replaces the first. clsid is virtual, so the call has
    // to come when the derived factory is fully constructed.
    r.factories[text(iid)][text(clsid())] = this;
    return true;
}

bool IFactoryUnknown::unregisterFactory(const char* iid) {
    Registry& r = registry();
    CRecursiveGuard guard(r.mutex);
    // The entry stays with a null factory, so a later lookup returns null without reporting the
    // class as not found.
    r.factories[text(iid)][text(clsid())] = nullptr;
    return true;
}

// ---- The helper --------------------------------------------------------------------------

namespace Detail {

// Works in two stages: get a logged-in client if server information is given, then look up the
// factory. A failed login or an unknown id releases the client and leaves the output null.
IFactoryUnknown* CComponentHelper::getComponentFactory(const char* iid, const ClassID& clsid,
                                                       const ServerInfo& server, IClient*& client) {
    client = nullptr;
    std::string interfaceId = text(iid);
    std::string classId = text(clsid.text);
    Registry& r = registry();
    IClient* found = nullptr;

    // "Client" is excluded because creating a client asks for its factory through this same
    // method, which would otherwise never end.
    if (interfaceId != "Client" && &server != &ServerInfo::none) {
        found = CClientInstanceList::instance()->findUsable(clsid.text, server);
        if (found != nullptr) {
            // Takes the caller's reference before the login, so that a release elsewhere doesn't
            // finish the client in the middle of it.
            makeComponentInstance(found);
            ClientInternal* record = clientRecord(found);
            int state = record->state;
            if (state == 0 || state == 2) {
                if (!clientLogin(found)) {
                    release(found);
                    INFRA_DEBUG("iid:%s, clsid:%s could not been got because login failed.\n",
                                interfaceId.c_str(), classId.c_str());
                    return nullptr;
                }
            } else if (state == 1) {
                record->lastAttempt = Infra::getCurrentMilliSecond();
                if (!found->isAlive()) {
                    // Marked broken first, so other requests pass it over during the new login; a
                    // successful clientLogin sets it back to 1.
                    record->state = 2;
                    if (!clientLogin(found)) {
                        release(found);
                        INFRA_DEBUG(
                            "iid:%s, clsid:%s could not been got because re-login "
                            "failed.\n",
                            interfaceId.c_str(), classId.c_str());
                        return nullptr;
                    }
                }
            } else {
                INFRA_ERROR("iid:%s, clsid:%s client state is unknown!\n", interfaceId.c_str(),
                            classId.c_str());
                release(found);
                return nullptr;
            }
        } else {
            {
                // Checks the ids before a client is created, so a wrong name costs no login. The
                // lock ends with this block and isn't held during the login.
                CRecursiveGuard guard(r.mutex);
                auto byInterface = r.factories.find(interfaceId);
                if (byInterface == r.factories.end()) {
                    Infra::setLastError(errorInterfaceNotFound);
                    return nullptr;
                }
                if (byInterface->second.find(classId) == byInterface->second.end()) {
                    Infra::setLastError(errorClassNotFound);
                    return nullptr;
                }
            }
            found = createAndMakeClientObject(clsid, server);
            if (found == nullptr) {
                INFRA_ERROR(
                    "iid:%s, clsid:%s could not been got because clientInstance could "
                    "not be created.\n",
                    interfaceId.c_str(), classId.c_str());
                return nullptr;
            }
            if (!clientLogin(found)) {
                // Brings a new client's count from 2 to 1. It stays listed, not logged in, so a
                // request within the next minutes can try it again before the idle check removes
                // it.
                release(found);
                INFRA_WARN("iid:%s, clsid:%s could not been generated because login failed.\n",
                           interfaceId.c_str(), classId.c_str());
                return nullptr;
            }
        }
    }

    // Looked up again even after the check above, since the table was unlocked in between.
    CRecursiveGuard guard(r.mutex);
    auto byInterface = r.factories.find(interfaceId);
    if (byInterface == r.factories.end()) {
        release(found);
        Infra::setLastError(errorInterfaceNotFound);
        return nullptr;
    }
    auto byClass = byInterface->second.find(classId);
    if (byClass == byInterface->second.end()) {
        release(found);
        Infra::setLastError(errorClassNotFound);
        return nullptr;
    }
    if (found != nullptr) {
        setAsCurrentUser(found);
        client = found;
    }
    if (interfaceId == "Client") {
        if (byClass->second == nullptr) return nullptr;
        // Callers get the wrap, not the registered factory, so the clients they create also reach
        // the list.
        return IClientFactoryWrap::wrapOf(byClass->second);
    }
    // The first successful lookup drops the extra reference: 2 becomes 1, the caller's own. If an
    // earlier login failed, the count went 2, 1, then 2 for this try, and ends at 1 as well.
    if (found != nullptr && clientGetAndMarkUsing(found) == 0) release(found);
    return byClass->second;
}

IUnknown* CComponentHelper::makeComponentInstance(IUnknown* object) {
    if (object == nullptr) {
        Infra::setLastError(errorGetInstance);
        return nullptr;
    }
    UnknownInternal* record = ComponentAccess::record(object);
    // The first call passes on the creator's reference and the count stays 1; the second call
    // raises it to 2.
    if (record->handedOut.exchange(1) == 1) record->count.fetch_add(1, std::memory_order_acq_rel);
    return object;
}

IUnknown* CComponentHelper::makeComponentObject(IUnknown* object) {
    if (object == nullptr) {
        Infra::setLastError(errorCreateObject);
        return nullptr;
    }
    // For a newly created object: the creator's reference becomes the caller's, with no change to
    // the count.
    ComponentAccess::record(object)->handedOut.exchange(1);
    return object;
}

int CComponentHelper::addRef(IUnknown* object) {
    return object != nullptr ? object->addRef() : 0;
}

int CComponentHelper::release(IUnknown* object) {
    // Null is accepted because TComPtr releases both its pointers, and the client is null for
    // components reached without a server.
    if (object == nullptr) return 0;
    // Clients have to go through the list, or it would keep pointing at a destroyed one.
    if (IClient* client = dynamic_cast<IClient*>(object)) return releaseClientObject(client);
    return object->release();
}

bool CComponentHelper::setAsCurrentUser(IClient* client) {
    if (client == nullptr) return false;
    // Stays -1 if the client sets no id. TComPtr calls this at each access through its arrow, so
    // the thread's user follows the component in use; a null client leaves the previous user in
    // place.
    int id = -1;
    client->getUserId(&id);
    return currentUserSlot().set(reinterpret_cast<void*>(static_cast<intptr_t>(id)));
}

}  // namespace Detail
}  // namespace Component
}  // namespace Zorvan
