# The installed libraries, one imported target each (kv::<name>), so that every folder links
# them the same way. Optional ones (test oracles) are looked up where a folder needs them.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)

function(kv_pkg target module)
  if(NOT TARGET kv::${target})
    pkg_check_modules(KV_PKG_${target} QUIET IMPORTED_TARGET GLOBAL ${module})
    if(KV_PKG_${target}_FOUND)
      add_library(kv::${target} ALIAS PkgConfig::KV_PKG_${target})
    endif()
  endif()
endfunction()

kv_pkg(jsoncpp jsoncpp)
kv_pkg(sqlcipher sqlcipher)
kv_pkg(cjson libcjson)
kv_pkg(curl libcurl)
kv_pkg(utf8proc libutf8proc)
kv_pkg(tcmalloc libtcmalloc)
kv_pkg(opencv opencv4)
kv_pkg(turbojpeg libturbojpeg)
kv_pkg(charls charls)
kv_pkg(eigen eigen3)
kv_pkg(lz4 liblz4)

# FLANN through its header-only C++ interface: flann.pc would link libflann with HDF5 and MPI,
# which nothing here uses; its headers' serialisation code calls LZ4.
if(NOT TARGET kv::flann)
  find_path(KV_FLANN_INC flann/flann.hpp)
  if(KV_FLANN_INC AND TARGET kv::lz4)
    add_library(kv::flann INTERFACE IMPORTED GLOBAL)
    set_target_properties(kv::flann PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${KV_FLANN_INC}
                          INTERFACE_LINK_LIBRARIES kv::lz4)
  endif()
endif()

# Header-only or without a pkg-config file.
if(NOT TARGET kv::iniparser)
  find_library(KV_INIPARSER_LIB iniparser)
  find_path(KV_INIPARSER_INC iniparser.h PATH_SUFFIXES iniparser)
  if(KV_INIPARSER_LIB AND KV_INIPARSER_INC)
    add_library(kv::iniparser UNKNOWN IMPORTED GLOBAL)
    set_target_properties(kv::iniparser PROPERTIES IMPORTED_LOCATION ${KV_INIPARSER_LIB}
                          INTERFACE_INCLUDE_DIRECTORIES ${KV_INIPARSER_INC})
  endif()
endif()
foreach(hdr rapidjson simde nlohmann)
  if(NOT TARGET kv::${hdr})
    add_library(kv::${hdr} INTERFACE IMPORTED GLOBAL)
  endif()
endforeach()

# A public pedestrian video (Debian's opencv-doc: 768 x 576, 10 frames/s, 795 frames of people
# walking over a plaza): the real-video scenario and the people detector's fixture play it.
set(KV_VTEST_VIDEO /usr/share/doc/opencv-doc/examples/data/vtest.avi CACHE FILEPATH
    "The plaza video of the real-video scenario and fixtures")
