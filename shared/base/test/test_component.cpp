#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shared/base/ComPtr.h"
#include "shared/base/Component.h"
#include "shared/base/LastError.h"

using namespace Zorvan;
using namespace Zorvan::Component;

namespace {

// Two components that find each other through the registry: a shared clock and alarms made
// per request, which ask the registry for the clock.
class IClock : public IUnknown {
public:
    virtual int now() = 0;
    class IFactory : public IFactoryUnknown {
    public:
        virtual IUnknown* create() = 0;
        static const char* iid() { return "ITestClock"; }
    };
};

class IAlarm : public IUnknown {
public:
    virtual bool due(int at) = 0;
    class IFactory : public IFactoryUnknown {
    public:
        virtual IUnknown* create() = 0;
        static const char* iid() { return "ITestAlarm"; }
    };
};

class CClock : public IClock {
public:
    void destroy() override { ++destroyed; }  // a singleton: nothing to free
    Infra::CVersion getVersion() override { return Infra::CVersion("Clock", 1, 0, 0, "", ""); }
    int now() override { return 100; }
    std::atomic<int> destroyed{0};
};

class CAlarm : public IAlarm {
public:
    void destroy() override {
        ++alive;  // counts down below
        alive -= 2;
        delete this;
    }
    Infra::CVersion getVersion() override { return Infra::CVersion("Alarm", 1, 0, 0, "", ""); }
    bool due(int at) override {
        TComPtr<IClock> clock = getComponentInstance<IClock>(ClassID::local, ServerInfo::none);
        return clock && clock->now() >= at;
    }
    CAlarm() { ++alive; }
    static std::atomic<int> alive;
};
std::atomic<int> CAlarm::alive{0};

class CClockFactory : public TLocalFactory<IClock::IFactory> {
public:
    IUnknown* create() override { return &clock; }
    CClock clock;
};

class CAlarmFactory : public TLocalFactory<IAlarm::IFactory> {
public:
    IUnknown* create() override { return fail ? nullptr : new CAlarm(); }
    bool fail = false;
};

int countOf(IUnknown* object) {
    int count = object->addRef();
    object->release();
    return count - 1;
}

}  // namespace

TEST(Component_Registry, twoComponentsFindEachOther) {
    CClockFactory clockFactory;
    CAlarmFactory alarmFactory;
    {
        TComPtr<IAlarm> alarm = getComponentInstance<IAlarm>(ClassID::local, ServerInfo::none);
        ASSERT_TRUE(alarm);
        EXPECT_EQ(CAlarm::alive, 1);
        EXPECT_TRUE(alarm->due(50));
        EXPECT_FALSE(alarm->due(200));
        TComPtr<IAlarm> copy = alarm;
        EXPECT_EQ(countOf(alarm.get()), 2);
    }
    EXPECT_EQ(CAlarm::alive, 0);                 // the last holder destroyed it
    EXPECT_EQ(clockFactory.clock.destroyed, 2);  // each lookup's last release reached zero
}

TEST(Component_Registry, singletonCountsHolders) {
    CClockFactory factory;
    IClient* client = nullptr;
    IFactoryUnknown* found = Detail::CComponentHelper::getComponentFactory(
        "ITestClock", ClassID::local, ServerInfo::none, client);
    ASSERT_EQ(found, &factory);
    EXPECT_EQ(client, nullptr);
    TComPtr<IClock> first = Detail::makeComponentInstance<IClock>(factory.create(), nullptr);
    EXPECT_EQ(countOf(first.get()), 1);  // the construction reference went to the first holder
    TComPtr<IClock> second = getComponentInstance<IClock>(ClassID::local, ServerInfo::none);
    TComPtr<IClock> third = getComponentInstance<IClock>(ClassID::local, ServerInfo::none);
    EXPECT_EQ(countOf(first.get()), 3);
    second = third;
    EXPECT_EQ(countOf(first.get()), 3);
    first = TComPtr<IClock>();
    second = TComPtr<IClock>();
    EXPECT_EQ(factory.clock.destroyed, 0);
    third = TComPtr<IClock>();
    EXPECT_EQ(factory.clock.destroyed, 1);

    // A new object finished as such hands its construction reference to its first holder, so a
    // later finishing as an instance adds one for the second.
    CAlarm* alarm = new CAlarm();
    ASSERT_EQ(Detail::CComponentHelper::makeComponentObject(alarm), alarm);
    ASSERT_EQ(Detail::CComponentHelper::makeComponentInstance(alarm), alarm);
    EXPECT_EQ(countOf(alarm), 2);
    EXPECT_EQ(Detail::CComponentHelper::release(alarm), 1);
    EXPECT_EQ(Detail::CComponentHelper::release(alarm), 0);
}

TEST(Component_Registry, countsStayExactAcrossThreads) {
    CClockFactory factory;
    TComPtr<IClock> held = getComponentInstance<IClock>(ClassID::local, ServerInfo::none);
    ASSERT_TRUE(held);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                TComPtr<IClock> mine =
                    getComponentInstance<IClock>(ClassID::local, ServerInfo::none);
                TComPtr<IClock> copy = mine;
                if (!copy || copy->now() != 100) std::abort();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(countOf(held.get()), 1);
    EXPECT_EQ(factory.clock.destroyed, 0);
}

TEST(Component_Registry, lookupErrors) {
    Infra::setLastError(0);
    IClient* client = reinterpret_cast<IClient*>(1);
    EXPECT_EQ(Detail::CComponentHelper::getComponentFactory("INoSuchInterface", ClassID::local,
                                                            ServerInfo::none, client),
              nullptr);
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(Infra::getLastError(), 0x10030000);
    CAlarmFactory factory;
    EXPECT_EQ(Infra::getErrorMessage(0x10030000), "Component error: interface not found!");
    EXPECT_EQ(Infra::getErrorMessage(0x10030010), "");
    ClassID other = {"Elsewhere"};
    EXPECT_FALSE(getComponentInstance<IAlarm>(other, ServerInfo::none));
    EXPECT_EQ(Infra::getLastError(), 0x10030001);

    factory.fail = true;
    EXPECT_FALSE(getComponentInstance<IAlarm>(ClassID::local, ServerInfo::none));
    EXPECT_EQ(Infra::getLastError(), 0x1003000E);
    EXPECT_EQ(Detail::CComponentHelper::makeComponentObject(nullptr), nullptr);
    EXPECT_EQ(Infra::getLastError(), 0x1003000D);

    EXPECT_EQ(Detail::CComponentHelper::addRef(nullptr), 0);
    EXPECT_EQ(Detail::CComponentHelper::release(nullptr), 0);
}

TEST(Component_Registry, reRegistrationAndUnregistration) {
    CAlarmFactory first;
    CAlarmFactory second;  // the same names: the second wins
    IClient* client = nullptr;
    EXPECT_EQ(Detail::getComponentFactory<IAlarm>(ClassID::local, ServerInfo::none, client),
              &second);
    EXPECT_TRUE(second.unregisterFactory(IAlarm::IFactory::iid()));
    Infra::setLastError(0);
    EXPECT_EQ(Detail::getComponentFactory<IAlarm>(ClassID::local, ServerInfo::none, client),
              nullptr);
    EXPECT_EQ(Infra::getLastError(), 0);  // the entry stays, empty
    EXPECT_FALSE(getComponentInstance<IAlarm>(ClassID::local, ServerInfo::none));
    EXPECT_TRUE(first.registerFactory(IAlarm::IFactory::iid()));
    EXPECT_TRUE(getComponentInstance<IAlarm>(ClassID::local, ServerInfo::none));
}

TEST(Component_Registry, emptyPointerDereferenceIsFatal) {
    TComPtr<IAlarm> empty;
    // The dying child is a fresh run of this binary, not a fork of a process with threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(empty->due(1), "assertion \\(m_ptr != NULL\\)");
    // A factory under "Client" that makes no clients.
    EXPECT_DEATH(
        {
            CAlarmFactory notAClientFactory;
            notAClientFactory.registerFactory("Client");
            IClient* client = nullptr;
            Detail::CComponentHelper::getComponentFactory("Client", ClassID::local,
                                                          ServerInfo::none, client);
        },
        "assertion \\(m_original != NULL\\)");
}

namespace {

// A remote server's client as a platform library would provide it.
class CTestClient : public IClient {
public:
    void destroy() override {
        ++destroyed;
        delete this;
    }
    Infra::CVersion getVersion() override { return Infra::CVersion("Client", 1, 0, 0, "", ""); }
    bool isAlive() override { return alive; }
    bool login() override {
        ++logins;
        return loginWorks;
    }
    void logout() override { ++logouts; }
    void getUserId(int* id) override {
        ++userIdAsks;
        *id = 7;
    }
    static std::atomic<int> destroyed, logins, logouts, userIdAsks;
    static bool loginWorks;
    bool alive = true;
};
std::atomic<int> CTestClient::destroyed{0}, CTestClient::logins{0}, CTestClient::logouts{0},
    CTestClient::userIdAsks{0};
bool CTestClient::loginWorks = true;

class CClientFactory : public IClient::IFactory {
public:
    const char* clsid() override { return "Remote"; }
    IClient* create(const ServerInfo&) override {
        if (refuse) return nullptr;
        ++made;
        last = new CTestClient();
        return last;
    }
    static std::atomic<int> made;
    static CTestClient* last;
    bool refuse = false;
};
std::atomic<int> CClientFactory::made{0};
CTestClient* CClientFactory::last = nullptr;

class CRemoteAlarmFactory : public IAlarm::IFactory {
public:
    const char* clsid() override { return "Remote"; }
    IUnknown* create() override { return new CAlarm(); }
};

// A factory registered for one test's length: the unregistering goes with the registering, also
// when an assertion ends the test early, so a shuffled run never finds another test's factory.
template <class Factory>
class Registered {
public:
    explicit Registered(const char* iid) : m_iid(iid) { factory.registerFactory(iid); }
    ~Registered() { factory.unregisterFactory(m_iid); }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
    Factory factory;

private:
    const char* m_iid;
};

// The remote tests count clients from 0, whatever ran before them.
void resetClientCounts() {
    CTestClient::destroyed = 0, CTestClient::logins = 0, CTestClient::logouts = 0;
    CClientFactory::made = 0;
}

// The client factory the registry gives for a class, asked for no particular server.
IClient::IFactory* clientFactoryOf(const ClassID& clsid) {
    IClient* none = nullptr;
    return dynamic_cast<IClient::IFactory*>(
        Detail::CComponentHelper::getComponentFactory("Client", clsid, ServerInfo::none, none));
}

// Two clients asked of the client factory for one server: one shared client (made once, ended
// with its last release) or two of their own.
template <class Factory>
void askTwice(const ClassID& clsid, const ServerInfo& server, bool shared) {
    resetClientCounts();
    Registered<Factory> clients("Client");
    IClient::IFactory* factory = clientFactoryOf(clsid);
    ASSERT_NE(factory, nullptr);
    IClient* first = factory->create(server);
    IClient* second = factory->create(server);
    if (shared) {
        EXPECT_EQ(first, second);
    } else {
        EXPECT_NE(first, second);
    }
    const int made = shared ? 1 : 2;
    EXPECT_EQ(CClientFactory::made, made);
    Detail::CComponentHelper::release(second);
    Detail::CComponentHelper::release(first);
    EXPECT_EQ(CTestClient::destroyed, made);
}

}  // namespace

TEST(Component_Remote, anyServerButNoneTakesTheRemotePath) {
    CAlarmFactory local;
    ServerInfo copy = ServerInfo::none;  // equal fields, another object
    EXPECT_FALSE(getComponentInstance<IAlarm>(ClassID::local, copy));
    EXPECT_EQ(Infra::getLastError(), 0x10030002);  // no client factory for the class
}

TEST(Component_Remote, clientIsMadeLoggedInAndReused) {
    resetClientCounts();
    Registered<CClientFactory> clients("Client");
    Registered<CRemoteAlarmFactory> alarms(IAlarm::IFactory::iid());
    ClassID remote = {"Remote"};
    ServerInfo server = {"10.0.0.2", "operator", "alarm", 37777, 1, 0};
    {
        TComPtr<IAlarm> alarm = getComponentInstance<IAlarm>(remote, server);
        ASSERT_TRUE(alarm);
        EXPECT_EQ(CTestClient::logins, 1);
        const int asks = CTestClient::userIdAsks;
        TComPtr<IAlarm> again = getComponentInstance<IAlarm>(remote, server);
        ASSERT_TRUE(again);
        EXPECT_EQ(CTestClient::logins, 1);  // the logged-in client is reused
        // ... and made the thread's current user again.
        EXPECT_EQ(CTestClient::userIdAsks, asks + 1);
    }
    // The last holder's release ends the client: logged out and destroyed.
    EXPECT_EQ(CTestClient::destroyed, 1);
    EXPECT_EQ(CTestClient::logouts, 1);

    ServerInfo other = server;
    other.port = 1;
    CTestClient::loginWorks = false;
    EXPECT_FALSE(getComponentInstance<IAlarm>(remote, other));
    EXPECT_EQ(CTestClient::logins, 2);
    // The client that could not log in stays with the registry until the idle check (five
    // minutes untouched) removes it.
    EXPECT_EQ(CTestClient::destroyed, 1);
    CTestClient::loginWorks = true;
    // The next lookup logs that waiting client in rather than making another.
    int made = CClientFactory::made;
    {
        TComPtr<IAlarm> retried = getComponentInstance<IAlarm>(remote, other);
        EXPECT_TRUE(retried);
        EXPECT_EQ(CTestClient::logins, 3);
        EXPECT_EQ(CClientFactory::made, made);
    }
    EXPECT_EQ(CTestClient::destroyed, 2);
}

// A remote lookup that cannot give a factory: null, the reason as the thread's last error, and no
// client made or logged in on the way.
TEST(Component_Remote, lookupFailures) {
    resetClientCounts();
    Registered<CClientFactory> clients("Client");
    Registered<CRemoteAlarmFactory> alarms(IAlarm::IFactory::iid());
    ClassID remote = {"Remote"}, unknownClass = {"Nowhere"};
    ServerInfo server = {"10.0.0.5", "operator", "alarm", 37777, 1, 0};
    struct Case {
        const char* iid;
        const ClassID* clsid;
        bool clientFactoryRefuses;
        int error;
    } cases[] = {
        {"INoSuchRemoteInterface", &remote, false, 0x10030000},
        {IAlarm::IFactory::iid(), &unknownClass, false, 0x10030001},
        {IAlarm::IFactory::iid(), &remote, true, 0x10030003},  // the client factory made none
    };
    for (const Case& c : cases) {
        clients.factory.refuse = c.clientFactoryRefuses;
        Infra::setLastError(0);
        IClient* client = reinterpret_cast<IClient*>(1);
        EXPECT_EQ(Detail::CComponentHelper::getComponentFactory(c.iid, *c.clsid, server, client),
                  nullptr)
            << c.iid;
        EXPECT_EQ(client, nullptr);
        EXPECT_EQ(Infra::getLastError(), c.error) << c.iid;
    }
    EXPECT_EQ(CClientFactory::made, 0);
    EXPECT_EQ(CTestClient::logins, 0);

    // A client that could not log in is tried again by the next lookup; refused again, the
    // lookup gives nothing and no second client is made.
    clients.factory.refuse = false;
    CTestClient::loginWorks = false;
    EXPECT_FALSE(getComponentInstance<IAlarm>(remote, server));
    EXPECT_FALSE(getComponentInstance<IAlarm>(remote, server));
    EXPECT_EQ(CTestClient::logins, 2);
    EXPECT_EQ(CClientFactory::made, 1);
    CTestClient::loginWorks = true;
    EXPECT_TRUE(getComponentInstance<IAlarm>(remote, server));
    EXPECT_EQ(CClientFactory::made, 1);
}

// A client found broken whose re-login fails is never used again: the next lookup makes a new
// one. A client taken by one holder ends with that holder.
TEST(Component_Remote, brokenClientIsReplacedAndALoneHolderEndsIt) {
    resetClientCounts();
    Registered<CClientFactory> clients("Client");
    Registered<CRemoteAlarmFactory> alarms(IAlarm::IFactory::iid());
    ClassID remote = {"Remote"};
    ServerInfo lone = {"10.0.0.3", "operator", "alarm", 37777, 1, 0};
    {
        TComPtr<IAlarm> alarm = getComponentInstance<IAlarm>(remote, lone);
        ASSERT_TRUE(alarm);
    }
    EXPECT_EQ(CTestClient::destroyed, 1);
    EXPECT_EQ(CTestClient::logouts, 1);

    ServerInfo server = {"10.0.0.4", "operator", "alarm", 37777, 1, 0};
    {
        TComPtr<IAlarm> held = getComponentInstance<IAlarm>(remote, server);
        ASSERT_TRUE(held);
        EXPECT_EQ(CClientFactory::made, 2);
        CClientFactory::last->alive = false;  // the connection broke
        CTestClient::loginWorks = false;
        EXPECT_FALSE(getComponentInstance<IAlarm>(remote, server));  // re-login refused
        EXPECT_EQ(CTestClient::logins, 3);
        CTestClient::loginWorks = true;
        TComPtr<IAlarm> fresh = getComponentInstance<IAlarm>(remote, server);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(CClientFactory::made, 3);  // a new client, not the broken one
        EXPECT_EQ(CTestClient::logins, 4);
    }
    EXPECT_EQ(CTestClient::destroyed, 3);
}

// A client asked of the client factory itself: one of a remote class is shared for equal servers.
TEST(Component_Remote, clientFactorySharesARemoteClient) {
    askTwice<CClientFactory>({"Remote"}, {"10.0.0.9", "operator", "wrap", 37777, 1, 0}, true);
}

namespace {

class CSubAlarmFactory : public IAlarm::IFactory {
public:
    const char* clsid() override { return "Remote.alarm"; }
    IUnknown* create() override { return new CAlarm(); }
};

class CLocalClientFactory : public CClientFactory {
public:
    const char* clsid() override { return ClassID::local.text; }
};

}  // namespace

// A class id with a dot is served by the client of the text before the dot; servers that differ
// in any field, the port too, get clients of their own.
TEST(Component_Remote, clientsMatchByClassPrefixAndEveryServerField) {
    resetClientCounts();
    Registered<CClientFactory> clients("Client");
    Registered<CSubAlarmFactory> alarms(IAlarm::IFactory::iid());
    ClassID sub = {"Remote.alarm"};
    ServerInfo server = {"10.0.0.6", "operator", "alarm", 37777, 1, 0};
    ServerInfo otherPort = server;
    otherPort.port = 37778;
    {
        TComPtr<IAlarm> first = getComponentInstance<IAlarm>(sub, server);
        ASSERT_TRUE(first);
        TComPtr<IAlarm> second = getComponentInstance<IAlarm>(sub, server);
        ASSERT_TRUE(second);
        EXPECT_EQ(CClientFactory::made, 1);
        EXPECT_EQ(CTestClient::logins, 1);  // the logged-in client was found again
        TComPtr<IAlarm> third = getComponentInstance<IAlarm>(sub, otherPort);
        ASSERT_TRUE(third);
        EXPECT_EQ(CClientFactory::made, 2);
    }
    EXPECT_EQ(CTestClient::destroyed, 2);
}

// Clients of the local class are never shared: each request makes one.
TEST(Component_Remote, localClientsAreNotShared) {
    askTwice<CLocalClientFactory>(ClassID::local, {"10.0.0.10", "operator", "local", 37777, 1, 0},
                                  false);
}

// A reference added before an object is finished marks its construction reference as given, so
// finishing it as an instance adds one for the new holder.
TEST(Component_Registry, aReferenceAddedBeforeFinishingCounts) {
    const int alive = CAlarm::alive;
    CAlarm* alarm = new CAlarm();
    EXPECT_EQ(alarm->addRef(), 2);
    ASSERT_EQ(Detail::CComponentHelper::makeComponentInstance(alarm), alarm);
    EXPECT_EQ(countOf(alarm), 3);
    EXPECT_EQ(Detail::CComponentHelper::release(alarm), 2);
    EXPECT_EQ(Detail::CComponentHelper::release(alarm), 1);
    EXPECT_EQ(Detail::CComponentHelper::release(alarm), 0);
    EXPECT_EQ(CAlarm::alive, alive);
}

// A client the client factory handed straight to a caller is marked in use: a later lookup that
// finds it takes it as it is and does not give up a reference of it.
TEST(Component_Remote, aClientHandedToACallerKeepsItsReferenceThroughALookup) {
    resetClientCounts();
    Registered<CClientFactory> clients("Client");
    Registered<CRemoteAlarmFactory> alarms(IAlarm::IFactory::iid());
    ClassID remote = {"Remote"};
    IClient::IFactory* factory = clientFactoryOf(remote);
    ASSERT_NE(factory, nullptr);
    ServerInfo server = {"10.0.0.11", "operator", "kept", 37777, 1, 0};
    IClient* handed = factory->create(server);
    ASSERT_NE(handed, nullptr);
    {
        TComPtr<IAlarm> alarm = getComponentInstance<IAlarm>(remote, server);
        ASSERT_TRUE(alarm);
        EXPECT_EQ(CClientFactory::made, 1);  // the handed-out client serves the lookup
        EXPECT_EQ(CTestClient::destroyed, 0);
    }
    // The lookup took over the client's construction reference: its holder was the last one.
    EXPECT_EQ(CTestClient::destroyed, 1);
}

// The client factories are always looked up locally, whatever server is named: no client is made
// or logged in for that lookup. An unregistered client factory leaves an empty entry that gives
// no factory.
TEST(Component_Remote, clientFactoriesAreLocalAndAnEmptyEntryGivesNone) {
    resetClientCounts();
    const ClassID remote = {"Remote"};
    const ServerInfo server = {"10.0.0.21", "operator", "alarm", 37777, 1, 0};
    {
        Registered<CClientFactory> clients("Client");
        IClient* client = nullptr;
        IFactoryUnknown* found =
            Detail::CComponentHelper::getComponentFactory("Client", remote, server, client);
        EXPECT_NE(dynamic_cast<IClient::IFactory*>(found), nullptr);
        EXPECT_EQ(client, nullptr);
        EXPECT_EQ(CClientFactory::made, 0);
        EXPECT_EQ(CTestClient::logins, 0);
    }
    IClient* client = nullptr;
    EXPECT_EQ(
        Detail::CComponentHelper::getComponentFactory("Client", remote, ServerInfo::none, client),
        nullptr);
    EXPECT_EQ(client, nullptr);
}

// A copy of a pointer holds the remote client too, so the client outlives the original; every
// call through a pointer makes its client the thread's current user.
TEST(Component_Remote, aCopyHoldsTheClientAndEachCallMakesItTheCurrentUser) {
    resetClientCounts();
    Registered<CClientFactory> clients("Client");
    Registered<CRemoteAlarmFactory> alarms(IAlarm::IFactory::iid());
    const ClassID remote = {"Remote"};
    const ServerInfo server = {"10.0.0.22", "operator", "alarm", 37777, 1, 0};
    {
        TComPtr<IAlarm> copy;
        {
            TComPtr<IAlarm> alarm = getComponentInstance<IAlarm>(remote, server);
            ASSERT_TRUE(alarm);
            copy = alarm;
        }
        EXPECT_EQ(CTestClient::destroyed, 0) << "the copy still holds the client";
        const int asks = CTestClient::userIdAsks;
        copy->due(1);
        EXPECT_EQ(CTestClient::userIdAsks, asks + 1);
    }
    EXPECT_EQ(CTestClient::destroyed, 1);
    EXPECT_EQ(CTestClient::logouts, 1);
}

// A pointer made from an object of another interface is empty, and the reference it was handed
// is given back rather than lost.
TEST(Component_Registry, anObjectOfAnotherInterfaceGivesAnEmptyPointer) {
    const int alive = CAlarm::alive;
    IUnknown* alarm = Detail::CComponentHelper::makeComponentObject(new CAlarm());
    {
        TComPtr<IClock> wrong(alarm, nullptr);
        EXPECT_FALSE(wrong);
        EXPECT_EQ(wrong.get(), nullptr);
    }
    EXPECT_EQ(CAlarm::alive, alive);
}

// A lookup that finds a client of the server but then fails (no factory for the interface or the
// class, or a refused login) gives the client's reference back: the client still ends with its
// last holder.
TEST(Component_Remote, aFoundClientIsGivenBackWhenTheLookupFails) {
    resetClientCounts();
    Registered<CClientFactory> clients("Client");
    Registered<CRemoteAlarmFactory> alarms(IAlarm::IFactory::iid());
    const ClassID remote = {"Remote"}, subclass = {"Remote.none"};
    const ServerInfo server = {"10.0.0.23", "operator", "alarm", 37777, 1, 0};
    {
        TComPtr<IAlarm> alarm = getComponentInstance<IAlarm>(remote, server);
        ASSERT_TRUE(alarm);
        const struct {
            const char* iid;
            const ClassID* clsid;
            int error;
        } cases[] = {
            {"INoSuchRemoteInterface", &remote, 0x10030000},
            {IAlarm::IFactory::iid(), &subclass, 0x10030001},
        };
        for (const auto& c : cases) {
            IClient* client = reinterpret_cast<IClient*>(1);
            EXPECT_EQ(
                Detail::CComponentHelper::getComponentFactory(c.iid, *c.clsid, server, client),
                nullptr)
                << c.iid;
            EXPECT_EQ(client, nullptr) << c.iid;
            EXPECT_EQ(Infra::getLastError(), c.error) << c.iid;
        }
        EXPECT_EQ(CClientFactory::made, 1) << "the logged-in client was found each time";
    }
    EXPECT_EQ(CTestClient::destroyed, 1);

    ServerInfo other = server;
    other.port = 1;
    CTestClient::loginWorks = false;
    EXPECT_FALSE(getComponentInstance<IAlarm>(remote, other));  // made, its login refused
    EXPECT_FALSE(getComponentInstance<IAlarm>(remote, other));  // found, refused again
    CTestClient::loginWorks = true;
    {
        TComPtr<IAlarm> alarm = getComponentInstance<IAlarm>(remote, other);
        ASSERT_TRUE(alarm);
        EXPECT_EQ(CClientFactory::made, 2);
    }
    EXPECT_EQ(CTestClient::destroyed, 2);
}
