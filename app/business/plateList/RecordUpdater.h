// The record components of the record lists (plate black and red lists, electronic tags, traffic
// flow rows): the updater of one list, its second interface and the comprehensive updater that
// moves plates between the two plate lists. Clients reach them through the component registry
// ("RecordUpdater" and "RecordUpdater2" with the list name, "RecordUpdaterComprehensive"); the
// operations that fail set the calling thread's last error (codes below).
#pragma once

#include <json/json.h>

#include <cstdint>

#include "shared/base/Component.h"
#include "shared/base/Function.h"
#include "shared/base/LastError.h"

namespace Zorvan {
namespace Manager {

enum RecordUpdaterError : int {
    managerErrorFileImporting = 0x1101001C,
    managerErrorParamsInvalid = 0x1101001D,
    managerErrorOpenFile = 0x1101001E,
    managerErrorGetsFile = 0x1101001F,
    managerErrorFormHeadKeys = 0x11010020,
    managerErrorInsertFailed = 0x11010021,
    managerErrorUpdaterDataBaseNotExist = 0x11010022,
    managerErrorNoRecord = 0x11010023,
    managerErrorHeadOnly = 0x11010024,
    managerErrorFormInfo = 0x11010025,
    managerErrorFileExporting = 0x11010026,
    managerErrorRecordsForm = 0x11010027,
    managerErrorCipher = 0x11010000,
};

// The key of an encrypted record file: scheme and key texts, each zero-filled (a text that fills
// its field has no terminator).
struct RecordFileEncryptInfo {
    char scheme[8];
    char key[248];
};
static_assert(sizeof(RecordFileEncryptInfo) == 256, "encryption record layout");

// Progress and result of a list's last file import.
struct FileImportData {
    uint32_t state;        // 0 idle or finished, 1 importing, 2 failed
    uint32_t succCount;    // records stored
    uint32_t failCount;    // lines read that were not stored
    uint32_t failedReson;  // 3 parameters, database or file; 4 time form; 5 too long; 6 not in
                           // its value table; 8 cell count; 9 head line
    uint32_t failedRowNo;  // data line of the last failure, from 1
    uint32_t failedColNo;  // cell of the last failure, from 1
    char timeFormatErrTip[24];
    uint32_t valueLimitedTip;
};
static_assert(sizeof(FileImportData) == 52, "import record layout");

namespace Detail {
inline int reservedOperation() {
    Infra::setLastError(Component::errorReservedOperation);
    return 0;
}
}  // namespace Detail

#define KV_RECORD_RESERVED(name)                               \
    virtual int name() {                                       \
        return ::Zorvan::Manager::Detail::reservedOperation(); \
    }

// The updater of one record list. Operations answer true on success; every default body sets the
// last error 0x10030010 and answers false.
class IRecordUpdater : public Component::IUnknown {
public:
    // (the "RecNo" of every row, two empty values): told after each change of the list.
    typedef Infra::TFunction3<void, const Json::Value&, const Json::Value&, const Json::Value&>
        Listener;
    // (operation: "Insert", "Update", "Remove", "RemoveE", "Import" or "Clear"; its payload).
    typedef Infra::TFunction2<void, const char*, const Json::Value&> OpProc;

    virtual bool setDatabaseConfig(const Json::Value&) { return reserved(); }
    virtual bool import(const Json::Value&) { return reserved(); }
    virtual bool insert(const Json::Value&, uint32_t&) { return reserved(); }
    KV_RECORD_RESERVED(reserved9)
    KV_RECORD_RESERVED(reserved10)
    virtual bool update(uint32_t, const Json::Value&) { return reserved(); }
    virtual bool remove(uint32_t) { return reserved(); }
    virtual bool clear() { return reserved(); }
    KV_RECORD_RESERVED(reserved14)
    virtual bool importFile(const char*, const char*, const char*, uint32_t&) { return reserved(); }
    virtual bool exportFile(const char*, const char*, const char*, uint32_t&) { return reserved(); }
    virtual bool attach(const Listener&) { return reserved(); }
    virtual bool detach() { return reserved(); }
    virtual bool removeEx(const Json::Value&) { return reserved(); }
    virtual bool getFileImportState(uint32_t&) { return reserved(); }
    virtual bool stopFileImport() { return reserved(); }
    virtual bool stopFileExport() { return reserved(); }
    KV_RECORD_RESERVED(reserved23)
    KV_RECORD_RESERVED(reserved24)
    KV_RECORD_RESERVED(reserved25)
    virtual bool getSchema(Json::Value&) { return reserved(); }
    virtual bool getFileExportState(uint32_t&) { return reserved(); }
    virtual bool getFileImportData(FileImportData&) { return reserved(); }
    virtual bool exportFileAsync(const char*, const char*, const char*) { return reserved(); }
    virtual bool attachOpDbs(const OpProc&) { return reserved(); }
    virtual bool detachOpDbs(const OpProc&) { return reserved(); }
    virtual bool exportFileEncrypt(const char*, const char*, const char*,
                                   const RecordFileEncryptInfo*, bool, uint32_t&) {
        return reserved();
    }
    virtual bool importFileEncrypt(const char*, const char*, const char*,
                                   const RecordFileEncryptInfo&, uint32_t&) {
        return reserved();
    }
    KV_RECORD_RESERVED(reserved34)
    virtual bool exportFileAsyncByCondition(const char*, const char*, const char*,
                                            const Json::Value&) {
        return reserved();
    }

    class IFactory : public Component::IFactoryUnknown {
    public:
        // The updater of the list name; null for an empty name.
        virtual IRecordUpdater* create(const char* name) = 0;
        static const char* iid() { return "RecordUpdater"; }
    };

protected:
    static bool reserved() { return Detail::reservedOperation() != 0; }
};

// The batch operations of an updater, on the same object.
class IRecordUpdater2 : public Component::IUnknown {
public:
    KV_RECORD_RESERVED(batchReserved6)
    KV_RECORD_RESERVED(batchReserved7)
    KV_RECORD_RESERVED(batchReserved8)
    KV_RECORD_RESERVED(batchReserved9)
    // Each record inserted as given; result {"FailCodes": [...], "FailCount"}, emptied when all
    // went in.
    virtual bool import2(const Json::Value&, Json::Value&) {
        return Detail::reservedOperation() != 0;
    }
    // {"BatchCondition": [conditions]} removed one by one (result as for import2), or a plain
    // condition.
    virtual bool removeEx2(const Json::Value&, Json::Value&) {
        return Detail::reservedOperation() != 0;
    }

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IRecordUpdater2* create(const char* name) = 0;
        static const char* iid() { return "RecordUpdater2"; }
    };
};

// One operation over both plate lists.
class IRecordUpdaterComprehensive : public Component::IUnknown {
public:
    // [{"PlateNumber", "Action": 0 allow (into the red list), 1 block (into the black list)}];
    // result as for import2.
    virtual bool blockAllowRoleSwitch(const Json::Value&, Json::Value&) {
        return Detail::reservedOperation() != 0;
    }

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IRecordUpdaterComprehensive* create(const char* name) = 0;
        static const char* iid() { return "RecordUpdaterComprehensive"; }
    };
};

#undef KV_RECORD_RESERVED

// Registers the three factories (once; later calls do nothing).
void registerRecordUpdaterFactories();

}  // namespace Manager
}  // namespace Zorvan
