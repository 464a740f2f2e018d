// The factories through which clients obtain the record components by registration name.
#include "app/business/plateList/RecordUpdater.h"
#include "app/business/plateList/RecordUpdaterComprehensive.h"
#include "app/business/plateList/RecordUpdaterV2.h"

namespace Zorvan {
namespace Intelli {

namespace {

class CRecordUpdaterFactoryV2 : public Component::TLocalFactory<Manager::IRecordUpdater::IFactory> {
public:
    Manager::IRecordUpdater* create(const char* name) override {
        // A std::string cannot be made from a null pointer, so null becomes the empty name, for
        // which getInstance answers null.
        return CRecordUpdaterV2::getInstance(name != nullptr ? name : "");
    }
};

class CRecordUpdater2FactoryV2
    : public Component::TLocalFactory<Manager::IRecordUpdater2::IFactory> {
public:
    Manager::IRecordUpdater2* create(const char* name) override {
        CRecordUpdaterV2* updater = CRecordUpdaterV2::getInstance(name != nullptr ? name : "");
        // One updater object has both interfaces as bases: a client that asks here for a list gets
        // the same object, with the same state, as through CRecordUpdaterFactoryV2.
        return updater != nullptr ? static_cast<Manager::IRecordUpdater2*>(updater) : nullptr;
    }
};

class CRecordUpdaterComprehensiveFactory
    : public Component::TLocalFactory<Manager::IRecordUpdaterComprehensive::IFactory> {
public:
    Manager::IRecordUpdaterComprehensive* create(const char*) override {
        // The name plays no part, since one object serves both plate lists.
        return CRecordUpdaterComprehensive::instance();
    }
};

}  // namespace

}  // namespace Intelli

namespace Manager {

void registerRecordUpdaterFactories() {
    // Statics inside a function are made on its first call, by one thread while others wait, and
    // live until the process ends.
    static Intelli::CRecordUpdaterFactoryV2 updater;
    static Intelli::CRecordUpdater2FactoryV2 updater2;
    static Intelli::CRecordUpdaterComprehensiveFactory comprehensive;
}

}  // namespace Manager
}  // namespace Zorvan
