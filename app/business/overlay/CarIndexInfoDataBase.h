// The car index table: the names of a vehicle make (logo, sub-brand, brand year) by the three
// numbers vehicle recognition reports, from the table "carIndexInfo" of the database file that
// comes with the device ("./data/carIndexInfo_db"). Only read, never written.
//
// One table serves the process (instance); lookups rely on the database library's locking.
#pragma once

#include <cstdint>
#include <string>

#include "shared/base/ComPtr.h"

namespace Zorvan {
namespace Database {
class IDatabaseHelper;
}

namespace Intelli {

struct CarIndexKey {
    uint32_t logoIndex = 0;
    uint32_t subBrand = 0;
    uint32_t brandYear = 0;
};

struct CarIndexInfo {
    std::string logoName;
    std::string subBrandName;
    std::string brandYearName;
};

class CCarIndexInfoDataBase {
public:
    // The process-wide table on "./data/carIndexInfo_db", opened on the first call.
    static CCarIndexInfoDataBase* instance();

    // A table on another file (the process-wide one uses the device's file).
    explicit CCarIndexInfoDataBase(const std::string& path);
    virtual ~CCarIndexInfoDataBase();
    CCarIndexInfoDataBase(const CCarIndexInfoDataBase&) = delete;
    CCarIndexInfoDataBase& operator=(const CCarIndexInfoDataBase&) = delete;

    // Opens the database (the constructor calls it).
    void startParse();
    // The names of the first row of the key: true; false (info unchanged) without one.
    bool getCarIndexInfo(const CarIndexKey& key, CarIndexInfo& info);

private:
    std::string m_path;
    Component::TComPtr<Database::IDatabaseHelper> m_database;
};

}  // namespace Intelli
}  // namespace Zorvan
