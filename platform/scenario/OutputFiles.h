// Files the stand-ins write for a run (what leaves the camera, the exit report, the files the
// platform keeps for the program): every write is checked, and a file that could not be written
// whole is never left looking written. A whole file goes into "<path>.part" and is renamed over
// the path once all of it is on disk; a line appended to a JSON-lines file that did not go in
// whole is cut off again, so the file never ends in half a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace kv::scenario {

// False with the reason in `error` (the path and the system's message) when the file could not be
// written; nothing is then left at the path (an older file there stays as it was).
bool writeWholeFile(const std::string& path, const void* data, size_t size, std::string& error);
bool writeWholeFile(const std::string& path, const std::string& text, std::string& error);
// Appends `line` (which ends in '\n') to the file, made when it is missing.
bool appendLine(const std::string& path, const std::string& line, std::string& error);

// The same, saying what could not be written on standard error, once per file and process
// ("<who>: error: ... could not be written ..."); later failures of the same file are counted.
bool writeWholeFileOrSay(const char* who, const std::string& path, const void* data, size_t size);
bool appendLineOrSay(const char* who, const std::string& path, const std::string& line);

// The files of this process that could not be written, with how often (for the exit report).
std::map<std::string, uint32_t> unwrittenFiles();
// Forgets them (tests).
void forgetUnwrittenFiles();

}  // namespace kv::scenario
