// Scene-type names to algorithm scene codes, and class names to algorithm class codes (name/value
// tables looked up with getIndex: the first exact match wins).
#pragma once

#include "app/infra/NameValue.h"

namespace Zorvan {
namespace Intelli {

extern const Infra::NameValue g_sceneTypeTable[];
extern const Infra::NameValue g_classTypeTable[];

// Scene code of a scene-type name; 238 when the table lacks it.
enum { unknownSceneCode = 238 };
int getSceneCode(const char* sceneTypeName);
// Class code of a class name; -1 when the table lacks it.
int getClassCode(const char* className);

}  // namespace Intelli
}  // namespace Zorvan
