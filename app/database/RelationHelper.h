// Facts about the tables of one database: which table owns a column, which columns join two
// tables, the dependency order, hash columns and join paths. Rebuilt from the table
// configurations by updateTableCfg; one helper per database path.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/database/DBConfig.h"

namespace Zorvan::Database {

class CRelationHelper {
public:
    explicit CRelationHelper(const std::string& path);
    ~CRelationHelper();
    CRelationHelper(const CRelationHelper&) = delete;
    CRelationHelper& operator=(const CRelationHelper&) = delete;

    int setConstraint(uint8_t value);
    int updateTableCfg(const TableCfg* cfgs, int count);
    static int nameCheck(const char* name);
    int CheckTableExist(const char* table) const;
    int getTableNameByCol(const char* col, char& type, char* table, int length) const;
    const char* getHashValueCol(const char* col) const;
    int getForeignColBetweenTable(const char* t1, const char* t2, char* col1, char* col2,
                                  int length, int& flag) const;
    int getRealtedTable(const char* table, std::set<std::string>& related) const;
    int findPathBetweenTable(const char* start, const char* target,
                             std::list<std::string>& path) const;
    int getTableOrder(std::list<std::string>& order, uint32_t* rootCount) const;

private:
    int colCheck(const ColCfg* cols, int count, const TableCfg* table);
    int foreignCheck(const ForeignKeyCfg* keys, int count, const char* table);
    void clearAll();

    struct ColEntry {
        std::string table;
        uint8_t type;
    };
    struct ForeignCols {
        std::string referenced;
        std::string referencing;
    };

    std::map<std::string, ColEntry> m_cols;
    std::map<std::string, std::set<std::string>> m_relations;
    std::map<std::string, ForeignCols> m_foreignCols;
    std::map<std::string, std::string> m_hash;
    std::list<std::string> m_order;
    uint32_t m_rootCount = 0;
    std::string m_path;
    uint8_t m_constraint = 1;
};

// Registry by database path: created on first use; released by the DB helper.
CRelationHelper* getRelationHelper(const char* path);
void releaseRelationHelper(const char* path);
// The same by identity, whatever the camera root is now.
void releaseRelationHelper(CRelationHelper* helper);

}  // namespace Zorvan::Database
