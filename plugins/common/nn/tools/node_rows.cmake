# Collects the factory rows of the node sources into the factory's list.
#   cmake -DOUT=<NodeRows.inc> -DSOURCES=<a.cpp|b.cpp> -P node_rows.cmake
# A row is a line beginning with KV_NNX_NODE_ROW(type, class) or
# KV_NNX_REGISTER_OP_ROW(type, filler) (see NodeFactory.h).
string(REPLACE "|" ";" SOURCES "${SOURCES}")
set(text "// Generated from the factory rows of plugins/common/nn/src/node/*.cpp; do not edit.\n")
foreach(src IN LISTS SOURCES)
  file(STRINGS "${src}" lines REGEX "^KV_NNX_(NODE|REGISTER_OP)_ROW\\(")
  foreach(line IN LISTS lines)
    if(line MATCHES "^KV_NNX_NODE_ROW\\( *[A-Za-z_0-9]+ *, *([A-Za-z_0-9]+) *\\)")
      string(APPEND text "KV_NNX_LIST_NODE_ROW(${CMAKE_MATCH_1})\n")
    elseif(line MATCHES "^KV_NNX_REGISTER_OP_ROW\\( *[A-Za-z_0-9]+ *, *([A-Za-z_0-9]+) *\\)")
      string(APPEND text "KV_NNX_LIST_OP_ROW(${CMAKE_MATCH_1})\n")
    endif()
  endforeach()
endforeach()
# Rewritten only when it changes, so that the factory is not rebuilt for nothing.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
