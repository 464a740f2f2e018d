// The IDS plug-in's solution descriptor: per solution (graph) name, the operator types its graphs
// may run with their entry tables. Each call builds the map anew.
#pragma once

#include <map>
#include <string>

#include "plugins/ids/pipeline/ZvPipe.h"

std::map<std::string, std::map<std::string, zvpipe::OperatorFunc>> GetSolutionOperatorMap();
