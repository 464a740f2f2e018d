// The tracker's configuration file: read through the memory module, comments stripped, parsed with
// cJSON; only the root member "common" is looked at. Key readers follow one rule set: a switch is 1
// only for the literal true, an integer takes a number (saturated to 32 bits) or true/false, a
// float takes a number; a key of another kind keeps the field's value (switches become 0).
#pragma once

#include <stdint.h>

struct cJSON;

namespace zvmot {

struct mot_json_doc_t {
    cJSON* root;
    const cJSON* common;
};

// 0 with the parsed document (common may be null), or MOT_RET_CONFIG_FILE_ERROR when the file
// cannot be read or is not JSON. mot_json_close releases the document.
int32_t mot_json_open(const char* path, mot_json_doc_t* doc, int32_t* read_ret);
void mot_json_close(mot_json_doc_t* doc);

bool mot_json_switch(const cJSON* common, const char* key, uint8_t* out);
bool mot_json_int(const cJSON* common, const char* key, int32_t* out);
bool mot_json_float(const cJSON* common, const char* key, float* out);
const cJSON* mot_json_item(const cJSON* common, const char* key);

}  // namespace zvmot
