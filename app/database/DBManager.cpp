#define KV_SOURCE_NAME "Src/DBManager/DBManager"

#include "app/database/DBManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "app/database/DBConfig.h"
#include "app/database/DataOperator.h"
#include "app/database/DbLog.h"
#include "app/database/RelationHelper.h"

namespace Zorvan::Database {

namespace {
constexpr uint32_t kBit = DB_LOG_MANAGER;
}

CDBManager::CDBManager(const char* path)
    : m_path(path != nullptr ? path : ""),
      m_operator(getDataOperator(path)),
      m_relation(getRelationHelper(path)),
      m_tick(static_cast<uint32_t>(std::rand())) {}

int CDBManager::setDBLimit(const DBLimitCfg* cfg) {
    if (cfg == nullptr) {
        DB_ERR(kBit, "input arg err\n");
        return -101;
    }
    if (cfg->mainTable[0] == '\0') {
        DB_ERR(kBit, "mainTable is empty\n");
        return -101;
    }
    if (cfg->overWrite == 0) {
        m_cfg = *cfg;
        createMaintainCond();
        return 0;
    }
    if (cfg->mainPath[0] == '\0') {
        DB_ERR(kBit, "main path is empty\n");
        return -101;
    }
    if (std::strcmp(cfg->mainPath, ":memory:") == 0 && cfg->backPath[0] == '\0') {
        DB_ERR(kBit, "main path is memory but back is empty\n");
        return -101;
    }
    if (cfg->overWriteCol[0] == '\0') {
        DB_ERR(kBit, "over write col is empty\n");
        return -101;
    }
    if (cfg->mainSize == 0 && cfg->rowLimit == 0) {
        DB_ERR(kBit, "no limit\n");
        return -101;
    }
    char cond[256];
    std::snprintf(cond, sizeof(cond), "1=1 order by %s %s limit %d", cfg->overWriteCol,
                  cfg->overWriteDes != 0 ? "desc" : "asc", cfg->overWrite);
    m_cond = cond;
    m_cfg = *cfg;
    createMaintainCond();
    return 0;
}

int CDBManager::createMaintainCond() {
    if (m_relation == nullptr) return -1;
    if (m_cfg.maintainDay == 0) return 0;
    std::list<std::string> order;
    m_relation->getTableOrder(order, nullptr);
    // The main table's family: the table and everything that references it, transitively.
    std::list<std::string> family{m_cfg.mainTable};
    std::set<std::string> inFamily{m_cfg.mainTable};
    for (auto it = family.begin(); it != family.end(); ++it) {
        std::set<std::string> related;
        if (m_relation->getRealtedTable(it->c_str(), related) != 0) continue;
        for (const auto& r : related) {
            char c1[64], c2[64];
            int flag = 0;
            if (m_relation->getForeignColBetweenTable(it->c_str(), r.c_str(), c1, c2, 64, flag) !=
                0)
                continue;
            if (flag == 0 && inFamily.insert(r).second) family.push_back(r);
        }
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (inFamily.count(*it) != 0) continue;
        std::set<std::string> related;
        if (m_relation->getRealtedTable(it->c_str(), related) != 0) continue;
        std::string cond;
        for (const auto& r : related) {
            char c[64], d[64];
            int flag = 0;
            if (m_relation->getForeignColBetweenTable(it->c_str(), r.c_str(), c, d, 64, flag) !=
                    0 ||
                flag != 0)
                continue;
            char clause[1024];
            std::snprintf(clause, sizeof(clause),
                          "and ((select count(*) from %s where %s = %s) = 0)", r.c_str(), c, d);
            cond += cond.empty() ? clause + 4 : clause;
        }
        if (cond.empty()) continue;
        m_maintainConds.push_back(cond);
        m_maintainTables.push_back(*it);
        DB_INFO(kBit, "table:%s cond:%s\n", it->c_str(), cond.c_str());
    }
    return 0;
}

int CDBManager::onThreadForLimit() {
    if (m_operator == nullptr || m_cfg.overWrite == 0) return -101;
    int64_t count = m_operator->getMainTableRowNum();
    if (count <= static_cast<int64_t>(m_cfg.rowLimit)) return 0;
    DB_INFO(kBit, "row num %llu is lager than %llu delete some row\n",
            static_cast<unsigned long long>(count),
            static_cast<unsigned long long>(m_cfg.rowLimit));
    std::string cond = m_cond;
    if (m_cfg.overWrite == 0xFFFF) {
        char text[256];
        std::snprintf(
            text, sizeof(text), "1=1 order by %s %s limit %llu", m_cfg.overWriteCol,
            m_cfg.overWriteDes != 0 ? "desc" : "asc",
            static_cast<unsigned long long>(count - static_cast<int64_t>(m_cfg.rowLimit)));
        cond = text;
    }
    int r = m_operator->remove(m_cfg.mainTable, cond.c_str(), nullptr);
    if (r < 0) {
        DB_WARN(kBit, "delete %s for limit failed [%s]\n", m_cfg.mainTable, m_cond.c_str());
        return r;
    }
    DB_INFO(kBit, "delete %s %d rows for limit\n", m_cfg.mainTable, r);
    if (m_cfg.backSize != 0) m_operator->vacuum(0);
    return 1;
}

int CDBManager::maintain() {
    CTimeChecker timer(kBit, "maintain", fileNameOf(m_path.c_str()));
    if (m_operator == nullptr || m_maintainTables.empty()) return -101;
    m_position = 0;
    int r = -101;
    auto cond = m_maintainConds.begin();
    for (auto table = m_maintainTables.begin(); table != m_maintainTables.end();
         ++table, ++cond, ++m_position) {
        r = m_operator->remove(table->c_str(), cond->c_str(), nullptr);
    }
    return r;
}

int CDBManager::vacuumNow() {
    if (m_operator == nullptr) {
        std::puts("!!!!!!!!!!!!!!!!!!!!!!!");
        return -2;
    }
    return m_operator->vacuum(0);
}

int CDBManager::onThread() {
    uint32_t n = ++m_tick;
    int status = 0;
    if (n % 720 == 0) {
        time_t now = time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        if (m_cfg.maintainDay != 0 && local.tm_wday + 1 == m_cfg.maintainDay &&
            local.tm_hour == 2 * m_cfg.maintainHour) {
            DB_INFO(kBit, "do maintain now\n");
            maintain();
            status |= 0x10000;
        }
        if (m_cfg.vacuumTime != 0) {
            bool week = (m_cfg.vacuumTime & 0x80) != 0;
            bool due = week ? (local.tm_wday + 1 == ((m_cfg.vacuumTime >> 4) & 7) &&
                               local.tm_hour == 2 * (m_cfg.vacuumTime & 0xF))
                            : n % (720u * m_cfg.vacuumTime) == 0;
            if (due) {
                DB_INFO(kBit, "do vaccum now[%s]\n", week ? "week" : "period");
                int r = vacuumNow();
                uint8_t byte = r == 0 ? 1 : static_cast<uint8_t>(1 - r);
                status = (status & ~0xFF00) | (byte << 8);
            }
        }
    }
    if (m_cfg.limitTime != 0 && n % (12u * m_cfg.limitTime) == 0) {
        int r = onThreadForLimit();
        uint8_t byte = r >= 0 ? 1 : static_cast<uint8_t>(1 - r);
        status = (status & ~0xFF) | byte;
    }
    return status;
}

}  // namespace Zorvan::Database
