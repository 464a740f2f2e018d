// The head of a compare service's private part: the compare object hands every result message
// of its node to the first word.
#pragma once

extern "C" {

typedef struct {
    /* body: the result message body behind the 32-byte header; msg: the whole payload */
    int (*onResult)(void* svc, void* body, void* msg);
} CMP_SVC_HEAD;

}  // extern "C"

namespace anls {
// Releases the work-suit compare object (FTCMP_releaseAll).
int releaseWsCompare();
}  // namespace anls
