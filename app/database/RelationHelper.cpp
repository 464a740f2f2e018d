// Checks a set of table configurations and turns it into maps that answer questions about columns,
// keys and join paths. Helpers live in a registry guarded by one mutex, which protects the map
// itself but not the contents of a helper. A new helper is empty until updateTableCfg runs: that
// call clears the old facts, registers columns and foreign keys table by table, works out the
// dependency order and finally makes the relations two-way. The const lookups read only what it
// left behind, so before a successful call they find nothing.
#define KV_SOURCE_NAME "Src/RelationHelper/RelationHelper"

#include "app/database/RelationHelper.h"
#include "app/database/Sqlite.h"

#include <cctype>
#include <cstring>
#include <deque>
#include <mutex>

#include "app/database/DbLog.h"

namespace Zorvan::Database {

namespace {
std::mutex g_registryMutex;
// Call with g_registryMutex held. The map is built on first use, so it does not depend on the
// initialization order of other globals.
std::map<std::string, CRelationHelper*>& registryMap() {
    static std::map<std::string, CRelationHelper*> m;
    return m;
}
// Reads at most n bytes, so a name field filled to the end without a terminator stays in bounds.
// Longer names are shortened silently: two that agree in their first 63 characters count as the
// same name.
std::string cut(const char* text, size_t n) {
    return std::string(text, strnlen(text, n));
}
}  // namespace

// Search and creation happen under one lock, so two threads asking for the same file get the same
// helper. The registry keeps ownership; the pointer is good until one of the release functions
// removes it.
CRelationHelper* getRelationHelper(const char* path) {
    if (path == nullptr) return nullptr;
    const std::string key = fsPath(path);  // the file it names now: one helper per camera root
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto& m = registryMap();
    auto it = m.find(key);
    if (it != m.end()) return it->second;
    auto* helper = new CRelationHelper(path);
    m[key] = helper;
    return helper;
}

// Searches by pointer because the key stored at creation may differ from what fsPath would give
// now. A helper that is no longer registered is left alone, so a repeated release does not delete
// twice.
void releaseRelationHelper(CRelationHelper* helper) {
    if (helper == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        auto& m = registryMap();
        auto it = m.begin();
        while (it != m.end() && it->second != helper) ++it;
        if (it == m.end()) return;
        m.erase(it);
    }
    // The entry is already gone, so no other caller can fetch the helper, and the destructor need
    // not run under the registry lock.
    delete helper;
}

// Finds the helper only while fsPath still turns this path into the key it had at creation.
void releaseRelationHelper(const char* path) {
    if (path == nullptr) return;
    CRelationHelper* helper = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        auto it = registryMap().find(fsPath(path));
        if (it == registryMap().end()) return;
        helper = it->second;
        registryMap().erase(it);
    }
    delete helper;
}

CRelationHelper::CRelationHelper(const std::string& path) : m_path(path) {}
CRelationHelper::~CRelationHelper() = default;

// The stored flag is the inverse of the argument: 0 turns on strict handling of repeated column
// names, 1 turns it off, and other values change nothing. It matters only while colCheck runs, so
// it must be set before updateTableCfg.
int CRelationHelper::setConstraint(uint8_t value) {
    if (value == 0)
        m_constraint = 1;
    else if (value == 1)
        m_constraint = 0;
    return 0;
}

// Accepts letters, digits and underscores, with a digit allowed in first place: "cam_1" and "1cam"
// pass, "cam-1" and the empty name fail. Length is not checked here; callers cut names to 63
// characters first.
int CRelationHelper::nameCheck(const char* name) {
    if (name == nullptr) {
        DB_ERR(DB_LOG_RELATION_CHECK, "input params is NULL\n");
        return -1;
    }
    if (name[0] == '\0') return -1;
    for (const char* p = name; *p != '\0'; ++p) {
        // isalnum is undefined for negative values, which a plain char can hold for bytes above
        // 127.
        unsigned char c = static_cast<unsigned char>(*p);
        if (!(std::isalnum(c) || c == '_')) return -1;
    }
    return 0;
}

// Drops everything derived from table configurations; the path and the constraint setting survive.
void CRelationHelper::clearAll() {
    m_cols.clear();
    m_relations.clear();
    m_foreignCols.clear();
    m_hash.clear();
    m_order.clear();
    m_rootCount = 0;
}

// Validates every column before it registers any in m_cols. A failure after m_hash was filled
// leaves partial facts behind, which updateTableCfg wipes through its fail path.
int CRelationHelper::colCheck(const ColCfg* cols, int count, const TableCfg* table) {
    if (cols == nullptr || count <= 0 || table == nullptr) {
        DB_ERR(DB_LOG_RELATION_CHECK, "input params is NULL\n");
        return -1;
    }
    std::string tableName = cut(table->name, 63);
    int hashCount = 0, uniqueTextCount = 0;
    const ColCfg* hashCol = nullptr;
    const ColCfg* uniqueText = nullptr;
    for (int i = 0; i < count; ++i) {
        const ColCfg& c = cols[i];
        std::string colName = cut(c.name, 63);
        if (nameCheck(colName.c_str()) != 0) {
            DB_ERR(DB_LOG_RELATION_CHECK,
                   "table name %s col name %s not avilable only num alpha and '_' is allowed\n",
                   tableName.c_str(), colName.c_str());
            return -1;
        }
        switch (c.type) {
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 16:
            case 17:
            case 18:
            case 24:
            case 32:
            case 33:
                break;
            default:
                DB_ERR(DB_LOG_RELATION_CHECK,
                       "table name %s col name %s datatype [%d] not avilable\n", tableName.c_str(),
                       colName.c_str(), c.type);
                return -1;
        }
        if (c.attr >= 64) {
            DB_ERR(DB_LOG_RELATION_CHECK, "table name %s col name %s data attr [%d] not avilable\n",
                   tableName.c_str(), colName.c_str(), c.attr);
            return -1;
        }
        if (c.type == COL_TYPE_HASH32 || c.type == COL_TYPE_HASH64) {
            if ((c.attr & COL_ATTR_PRIMARY) == 0 || (c.attr & COL_ATTR_AUTOINC) == 0) {
                DB_ERR(DB_LOG_RELATION_CHECK,
                       "table name %s col name %s hash should work with PRIMARYKEY and AUTOINC\n",
                       tableName.c_str(), colName.c_str());
                return -1;
            }
            ++hashCount;
            hashCol = &c;
        }
        // Counted for all tables, but the count decides something only when the table also has a
        // hash column.
        if ((c.type == COL_TYPE_VARCHAR || c.type == COL_TYPE_BLOB) &&
            (c.attr & COL_ATTR_UNIQUE) != 0) {
            ++uniqueTextCount;
            uniqueText = &c;
        }
    }
    if (hashCount >= 2) {
        DB_ERR(DB_LOG_RELATION_CHECK, "table name %s only one col can be hash\n",
               tableName.c_str());
        return -1;
    }
    if (hashCount == 1) {
        if (uniqueTextCount == 0) {
            DB_ERR(DB_LOG_RELATION_CHECK,
                   "table name %s hash should work with an unique string or blob\n",
                   tableName.c_str());
            return -1;
        }
        if (uniqueTextCount >= 2) {
            DB_ERR(DB_LOG_RELATION_CHECK,
                   "table name %s more than one col is unique string or blob. can not hash\n",
                   tableName.c_str());
            return -1;
        }
        // Both counts are exactly one here, so the remembered pointers are the only candidates.
        // The map leads from the unique text or blob column to the hash column that goes with it.
        m_hash[cut(uniqueText->name, 63)] = cut(hashCol->name, 63);
    }
    for (int i = 0; i < count; ++i) {
        std::string colName = cut(cols[i].name, 63);
        // m_cols is keyed by column name alone, across all tables, so a name can have one owner.
        // If tables "a" and "b" both have "id", strict mode fails the whole configuration;
        // otherwise "id" stays with "a", the first one registered.
        auto it = m_cols.find(colName);
        if (it != m_cols.end()) {
            DB_WARN(DB_LOG_RELATION_CHECK, "2 or more cols have name %s, constraint:%d\n",
                    colName.c_str(), m_constraint);
            if (m_constraint != 0) return -1;
            continue;
        }
        m_cols[colName] = ColEntry{tableName, static_cast<uint8_t>(cols[i].type & 0xFF)};
    }
    return 0;
}

// A non-null key array with a count of zero is an error, so a table without foreign keys must pass
// a null pointer.
int CRelationHelper::foreignCheck(const ForeignKeyCfg* keys, int count, const char* table) {
    if (keys == nullptr || count <= 0 || table == nullptr) {
        DB_ERR(DB_LOG_RELATION_CHECK, "input params is NULL\n");
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const ForeignKeyCfg& k = keys[i];
        std::string col = cut(k.colName, 63), orgCol = cut(k.orgColName, 63),
                    orgTable = cut(k.orgTable, 63);
        if (m_cols.find(col) == m_cols.end()) {
            DB_ERR(DB_LOG_RELATION_CHECK, "col %s not find\n", col.c_str());
            return -1;
        }
        // The referenced column must already be registered. Tables are handled in array order, so
        // a configuration has to follow the tables it refers to; a reference to itself works
        // because its own columns go in first.
        auto org = m_cols.find(orgCol);
        if (org == m_cols.end()) {
            DB_ERR(DB_LOG_RELATION_CHECK, "col %s not find\n", orgCol.c_str());
            return -1;
        }
        if (org->second.table != orgTable) {
            DB_ERR(DB_LOG_RELATION_CHECK, "col %s is in table %s not %s\n", orgCol.c_str(),
                   org->second.table.c_str(), orgTable.c_str());
            return -1;
        }
        m_relations[table].insert(orgTable);
        // The name check keeps "$" out of table names, so the joined key cannot be ambiguous.
        // There is one entry per ordered pair of tables, and a later key between the same two
        // replaces the earlier one.
        m_foreignCols[orgTable + "$" + table] = ForeignCols{orgCol, col};
    }
    return 0;
}

int CRelationHelper::updateTableCfg(const TableCfg* cfgs, int count) {
    if (cfgs == nullptr || count <= 0) {
        DB_ERR(DB_LOG_RELATION_CHECK, "input params is NULL\n");
        return -1;
    }
    // From here on a failure leaves the helper empty, not with its previous tables. The argument
    // check above returns earlier and keeps the old facts.
    clearAll();
    // Holds table and index names together, since SQLite keeps both in one namespace: an index may
    // not be named like a table or like another table's index.
    std::set<std::string> seen;
    auto fail = [this] {
        clearAll();
        return -1;
    };
    for (int t = 0; t < count; ++t) {
        const TableCfg& cfg = cfgs[t];
        std::string name = cut(cfg.name, 63);
        if (nameCheck(name.c_str()) != 0) {
            DB_ERR(DB_LOG_RELATION_CHECK,
                   "table name %s not avilable only num alpha and _ is allowed\n", name.c_str());
            return fail();
        }
        if (!seen.insert(name).second) {
            DB_ERR(DB_LOG_RELATION_CHECK, "2 or more tables have name %s\n", name.c_str());
            return fail();
        }
        if (colCheck(cfg.cols, static_cast<int>(cfg.colNum), &cfg) != 0) return fail();
        // SQLite cannot create an index on a virtual table, so either an index pointer or a
        // nonzero index count is refused.
        if (cfg.FTtable != 0) {
            for (int k = 0; cfg.foreignKey != nullptr && k < cfg.foreignKeyNum; ++k) {
                if (cfg.foreignKey[k].attr != FK_WITHDRAWN &&
                    cfg.foreignKey[k].attr != FK_VIRTUAL) {
                    DB_ERR(DB_LOG_RELATION_CHECK,
                           "virtual table only support virtual foreignKey %s\n", name.c_str());
                    return fail();
                }
            }
            if (cfg.colindex != nullptr || cfg.indexNum != 0) {
                DB_ERR(DB_LOG_RELATION_CHECK, "virtual table not support index %s\n", name.c_str());
                return fail();
            }
        }
        if (cfg.foreignKey != nullptr) {
            if (foreignCheck(cfg.foreignKey, cfg.foreignKeyNum, name.c_str()) != 0) return fail();
        } else {
            // Tables without foreign keys depend on nothing and can open the order at once.
            m_order.push_back(name);
        }
        for (int i = 0; cfg.colindex != nullptr && i < cfg.indexNum; ++i) {
            std::string index = cut(cfg.colindex[i].name, 63);
            // Index and column names are composed into the statement that creates the index,
            // so they follow the same name rule as tables and columns; an index name that
            // passed unchecked would carry its own SQL into the file.
            if (nameCheck(index.c_str()) != 0) {
                DB_ERR(DB_LOG_RELATION_CHECK,
                       "index name %s not avilable only num alpha and _ is allowed\n",
                       index.c_str());
                return fail();
            }
            // An index lists up to eight columns; the first empty name ends the list early.
            for (int k = 0; k < 8 && cfg.colindex[i].colNames[k][0] != '\0'; ++k) {
                std::string column = cut(cfg.colindex[i].colNames[k], 63);
                if (nameCheck(column.c_str()) != 0) {
                    DB_ERR(DB_LOG_RELATION_CHECK,
                           "index %s col name %s not avilable only num alpha and _ is allowed\n",
                           index.c_str(), column.c_str());
                    return fail();
                }
            }
            if (!seen.insert(index).second) {
                DB_ERR(DB_LOG_RELATION_CHECK, "2 or more index have name %s\n", index.c_str());
                return fail();
            }
        }
    }
    // Taken before dependent tables are appended, so the first m_rootCount entries of the order
    // are the tables without foreign keys.
    m_rootCount = static_cast<uint32_t>(m_order.size());
    if (count >= 2) {
        std::set<std::string> placed(m_order.begin(), m_order.end());
        int passes = 0;
        // Repeats passes until every table is placed after those it refers to. With root "x", "c"
        // referring to "x" and "b" to "c", the first pass skips "b" and places "c", and the second
        // places "b". Hitting the pass limit is logged and leaves the order short, without failing
        // the call.
        while (m_order.size() < static_cast<size_t>(count)) {
            if (++passes > 999) {
                DB_ERR(DB_LOG_RELATION_CHECK, "dead loop\n");
                break;
            }
            for (const auto& [table, refs] : m_relations) {
                if (placed.count(table) != 0) continue;
                bool ready = true;
                // A key to the table itself (a parent row of its own) waits for nothing:
                // counted as a reference, the table would never be placed and its whole
                // subtree would drop out of the order.
                for (const auto& r : refs) {
                    if (r != table && placed.count(r) == 0) ready = false;
                }
                if (!ready) continue;
                m_order.push_back(table);
                placed.insert(table);
                if (m_order.size() == static_cast<size_t>(count)) break;
            }
        }
    }
    // Indexing inserts an empty set where none exists, so tables without foreign keys become known
    // to CheckTableExist too.
    for (int t = 0; t < count; ++t) m_relations[cut(cfgs[t].name, 63)];
    // Adds the reverse of each reference: "b" referring to "a" gives a:{b} and b:{a}. This must
    // follow the ordering above, which needs one-way references. The copy keeps the sets being
    // iterated unchanged.
    std::map<std::string, std::set<std::string>> mutual = m_relations;
    for (const auto& [table, refs] : m_relations) {
        for (const auto& r : refs) mutual[r].insert(table);
    }
    m_relations.swap(mutual);
    // Each table needs at least one neighbour, but the tables need not form one group: a-b
    // together with c-d passes.
    if (count >= 2) {
        for (const auto& [table, refs] : m_relations) {
            if (refs.empty()) {
                DB_ERR(DB_LOG_RELATION_CHECK, "%s has no relation with others. not allowed!\n",
                       table.c_str());
                return fail();
            }
        }
    }
    return 0;
}

int CRelationHelper::CheckTableExist(const char* table) const {
    if (table == nullptr) {
        DB_ERR(DB_LOG_RELATION_LOOKUP, "input params is NULL\n");
        return -1;
    }
    if (m_relations.count(table) == 0) {
        DB_WARN(DB_LOG_RELATION_LOOKUP, "table %s is not exist\n", table);
        return -1;
    }
    return 0;
}

// The type is delivered even when table is null, for callers that need nothing else. If the column
// is unknown, both outputs stay untouched.
int CRelationHelper::getTableNameByCol(const char* col, char& type, char* table, int length) const {
    if (col == nullptr) return -1;
    auto it = m_cols.find(col);
    if (it == m_cols.end()) {
        DB_WARN(DB_LOG_RELATION_LOOKUP, "col %s is not exist\n", col);
        return -1;
    }
    type = static_cast<char>(it->second.type);
    if (table != nullptr && length > 0)
        copyText(table, it->second.table.c_str(), static_cast<unsigned>(length));
    return 0;
}

// Takes the unique text or blob column and returns its hash column, or null if it has none. The
// pointer refers to a string inside m_hash and dies with the next updateTableCfg or the release of
// the helper.
const char* CRelationHelper::getHashValueCol(const char* col) const {
    if (col == nullptr) {
        DB_ERR(DB_LOG_RELATION_LOOKUP, "input params is NULL\n");
        return nullptr;
    }
    auto it = m_hash.find(col);
    return it != m_hash.end() ? it->second.c_str() : nullptr;
}

// col1 belongs to t1 and col2 to t2, whichever side holds the key. If b.a_id refers to a.id,
// asking for (a, b) gives "id", "a_id" and flag 0; asking for (b, a) gives "a_id", "id" and flag
// 1.
int CRelationHelper::getForeignColBetweenTable(const char* t1, const char* t2, char* col1,
                                               char* col2, int length, int& flag) const {
    if (t1 == nullptr || t2 == nullptr || col1 == nullptr || col2 == nullptr || length <= 0) {
        DB_ERR(DB_LOG_RELATION_LOOKUP, "input params is NULL\n");
        return -1;
    }
    flag = 0;
    auto it = m_foreignCols.find(std::string(t1) + "$" + t2);
    if (it != m_foreignCols.end()) {
        copyText(col1, it->second.referenced.c_str(), static_cast<unsigned>(length));
        copyText(col2, it->second.referencing.c_str(), static_cast<unsigned>(length));
        return 0;
    }
    flag = 1;
    it = m_foreignCols.find(std::string(t2) + "$" + t1);
    if (it == m_foreignCols.end()) {
        DB_WARN(DB_LOG_RELATION_LOOKUP, "%s has no direct relation with %s\n", t1, t2);
        return -1;
    }
    copyText(col1, it->second.referencing.c_str(), static_cast<unsigned>(length));
    copyText(col2, it->second.referenced.c_str(), static_cast<unsigned>(length));
    return 0;
}

// Returns direct neighbours in both directions, replacing whatever the set held before.
int CRelationHelper::getRealtedTable(const char* table, std::set<std::string>& related) const {
    if (table == nullptr) return -1;
    auto it = m_relations.find(table);
    if (it == m_relations.end()) {
        DB_WARN(DB_LOG_RELATION_LOOKUP, "table %s is not exist\n", table);
        return -1;
    }
    if (&related != &it->second) related = it->second;
    return 0;
}

// Searches breadth-first and returns the number of tables on the path, both ends included. With
// a-b-c, going from "a" to "c" yields a, b, c and 3. Equal names return 0 and leave path as it
// was.
int CRelationHelper::findPathBetweenTable(const char* start, const char* target,
                                          std::list<std::string>& path) const {
    if (start == nullptr || target == nullptr) {
        DB_ERR(DB_LOG_RELATION_LOOKUP, "input params is NULL\n");
        return -1;
    }
    if (m_relations.count(target) == 0) {
        DB_WARN(DB_LOG_RELATION_LOOKUP, "table %s is not exist\n", target);
        return -1;
    }
    if (std::strcmp(start, target) == 0) return 0;
    if (m_relations.count(start) == 0) {
        DB_WARN(DB_LOG_RELATION_LOOKUP, "table %s is not exist\n", start);
        return -1;
    }
    std::deque<std::string> queue{start};
    std::set<std::string> expanded;
    // Each list holds the tables before its key, not the key itself, which is why the current
    // table is appended whenever a path is extended or finished.
    std::map<std::string, std::list<std::string>> paths{{start, {}}};
    for (size_t position = 0; position < queue.size(); ++position) {
        if (position >= 999) {
            DB_ERR(DB_LOG_RELATION_LOOKUP, "dead loop is detach in this function\n");
            path.clear();
            return -1;
        }
        const std::string current = queue[position];
        // at() cannot throw here: start was checked, and the two-way relations give every
        // neighbour an entry of its own.
        const auto& related = m_relations.at(current);
        if (related.count(target) != 0) {
            std::list<std::string> result = paths[current];
            result.push_back(current);
            result.push_back(target);
            path.swap(result);
            return static_cast<int>(path.size());
        }
        expanded.insert(current);
        for (const auto& r : related) {
            if (expanded.count(r) != 0) continue;
            queue.push_back(r);
            std::list<std::string> p = paths[current];
            p.push_back(current);
            paths[r] = p;
        }
    }
    DB_WARN(DB_LOG_RELATION_LOOKUP,
            "can not find relation path between %s and %s this should not possible\n", start,
            target);
    path.clear();
    return -1;
}

// Referenced tables come before those that refer to them. Fails while no configuration has been
// loaded; rootCount may be null.
int CRelationHelper::getTableOrder(std::list<std::string>& order, uint32_t* rootCount) const {
    if (m_order.empty()) return -1;
    order = m_order;
    if (rootCount != nullptr) *rootCount = m_rootCount;
    return 0;
}

}  // namespace Zorvan::Database
