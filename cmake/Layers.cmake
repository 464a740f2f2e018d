# The library graph of the tree, checked at build time by scripts/layers: the libraries link in one
# direction (no cycle of targets), their sources include in one direction (no cycle of folders),
# a library's private headers (in its src/ or internal/ folder) are included by its own files only,
# and the stand-in platform includes nothing of the program or the plug-ins but the foundation
# library and the neutral records of shared/.

# Every target defined in dir and in the folders below it.
function(kv_layers_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kv_layers_targets(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Writes one line per library target (name, type, folder, what it links and the object libraries
# it takes objects of) to layers/libraries.txt, and checks the graph whenever a source of the
# folders the check reads changes.
function(kv_layers_check)
  kv_layers_targets(${PROJECT_SOURCE_DIR} targets)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT|INTERFACE)_LIBRARY$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    set(links "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES SOURCES INTERFACE_SOURCES)
      get_target_property(value ${target} ${property})
      if(value)
        list(APPEND links ${value})
      endif()
    endforeach()
    # Only the words matter (target names, generator expressions of objects); the sources that are
    # files are told apart from target names by the check.
    string(REPLACE ";" " " links "${links}")
    string(APPEND lines "${target}\t${type}\t${folder}\t${links}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/layers/libraries.txt CONTENT "${lines}" @ONLY)

  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(read "")
  foreach(top app plugins platform shared camera)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${top})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${top}/*.h
           ${PROJECT_SOURCE_DIR}/${top}/*.hpp ${PROJECT_SOURCE_DIR}/${top}/*.c
           ${PROJECT_SOURCE_DIR}/${top}/*.cc ${PROJECT_SOURCE_DIR}/${top}/*.cpp
           ${PROJECT_SOURCE_DIR}/${top}/*.inc)
      list(APPEND read ${found})
    endif()
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/layers/checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/layers
            --libraries ${CMAKE_BINARY_DIR}/layers/libraries.txt --stamp ${stamp}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/layers ${CMAKE_BINARY_DIR}/layers/libraries.txt ${read}
    COMMENT "Checking the library layers"
    VERBATIM)
  # Part of every build of the tree, so that a new cycle fails the build where it is made.
  add_custom_target(kv_layers ALL DEPENDS ${stamp})

  if(KV_BUILD_TESTS)
    # The tests hold it too: the tree's graph as it stands, and the check itself on small trees
    # with each kind of problem.
    add_test(NAME Layers.librariesLinkAndIncludeInOneDirection
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/layers
                     --libraries ${CMAKE_BINARY_DIR}/layers/libraries.txt)
    add_test(NAME Layers.aCycleOrAPrivateIncludeFailsTheCheck
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/tests/layers_test.py)
    set_tests_properties(Layers.librariesLinkAndIncludeInOneDirection
                         Layers.aCycleOrAPrivateIncludeFailsTheCheck
                         PROPERTIES TIMEOUT 120 LABELS layers)
  endif()
endfunction()
