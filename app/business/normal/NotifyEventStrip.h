// The members a notification event of the perimeter line does not carry: the frame and rule
// bookkeeping of "Data" and the bulky attributes of its objects. Frame events keep them.
#pragma once

#include <json/json.h>

namespace Zorvan {
namespace Intelli {

enum { notifyDataStripCount = 8, notifyObjectStripCount = 34, notifyObjectsStripCount = 26 };
// Removed from "Data", from "Data"."Object" and from every element of "Data"."Objects".
extern const char* const g_notifyDataStrip[notifyDataStripCount];
extern const char* const g_notifyObjectStrip[notifyObjectStripCount];
extern const char* const g_notifyObjectsStrip[notifyObjectsStripCount];

// Removes them from "Data", "Data"."Object" and every element of "Data"."Objects"; an event
// without "Data" stays as it is.
void stripNotifyEvent(Json::Value& event);

}  // namespace Intelli
}  // namespace Zorvan
