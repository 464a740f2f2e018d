// The console commands that the classification and retrieval consoles share: the command help,
// "loglevel", "sys" and the on/off switches ("time", "param", "input", "output"), each printing
// the same banners and usage lines under the console's module name.
#ifndef KV_PLUGIN_ZOO_SRC_ZOO_CONSOLE_H
#define KV_PLUGIN_ZOO_SRC_ZOO_CONSOLE_H

#include <atomic>
#include <cstdint>

namespace zooconsole {

// A whole decimal word.
bool number(const char* s, long* out);
// A decimal word as the consoles read values: text that is no number reads as 0.
int32_t value(const char* s);
bool is(const char* a, const char* b);

void cmd_help(const char* module, const char (*names)[32], int32_t count);
// argv[2] the level: 0..6 sets it (0), anything else -2 after the usage or the invalid line.
int32_t loglevel(const char* module, int32_t argc, char** argv);
int32_t sys();
// "time", "param", "input" or "output": argv[2] the value.
int32_t toggle(const char* module, const char* word, std::atomic<int32_t>& field, int32_t argc,
               char** argv);

}  // namespace zooconsole

#endif
