// The IDS plug-in's solution descriptor: per solution (graph) name, the operator types its graphs
// may run with their entry tables. The host asks for it when it builds a graph and when it gathers
// the operators' versions; the operators live above the host, so the plug-in that assembles it
// registers the maker of its map first (SetSolutionOperatorMaker).
#pragma once

#include <map>
#include <string>

#include "plugins/ids/pipeline/ZvPipe.h"

using SolutionOperators = std::map<std::string, std::map<std::string, zvpipe::OperatorFunc>>;

// Registers the maker of the map (null takes it away).
void SetSolutionOperatorMaker(SolutionOperators (*maker)());
// The registered maker's map, built anew on each call; empty without a maker.
SolutionOperators GetSolutionOperatorMap();
