// The source name that a file's log and assertion lines carry.
//
// By default it is the build's path of the file (__FILE__). A file that the log's readers, the
// records and the peers know by a fixed source name defines that name before its first include:
//
//     #define KV_SOURCE_NAME "Src/Infra3/Mutex"
//
// A log header shows the part after the last "/" ("Mutex"), an assertion line the whole name. A
// file that holds the code of two such sources names the second where it begins (#undef, then
// #define). Every log and assertion macro of the program and of the plug-ins' libraries passes
// KV_SOURCE_NAME where it would pass __FILE__; KV_SOURCE_FILE_NAME is the form that message texts
// carry: the whole given name, or the file's base name when none is given.
#pragma once

#ifdef KV_SOURCE_NAME
#define KV_SOURCE_FILE_NAME KV_SOURCE_NAME
#else
#define KV_SOURCE_NAME __FILE__
#define KV_SOURCE_FILE_NAME __FILE_NAME__
#endif
