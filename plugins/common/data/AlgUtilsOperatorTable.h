// Names of the operators by identifier (0..98), fixed at load.
#ifndef KV_PLUGIN_DATA_ALG_UTILS_OPERATOR_TABLE_H
#define KV_PLUGIN_DATA_ALG_UTILS_OPERATOR_TABLE_H

#include <map>
#include <string>

// -1 when the name is not an operator name (exact, case-sensitive).
int AlgUtils_OperatorId(const std::string& name);
// The first name of the identifier in name order, or null.
const char* AlgUtils_OperatorName(int id);
// All entries in byte-wise name order.
const std::map<std::string, int>& AlgUtils_OperatorTable();

#endif
