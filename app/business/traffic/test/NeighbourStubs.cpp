// The plate lists and the camera linkage as the framework core asks them at start-up: products
// without them. Weak, so that a real one linked in wins.
#include "app/framework/RecordServices.h"

namespace Zorvan {
namespace Intelli {

__attribute__((weak)) CTrafficBlackRedList* CTrafficBlackRedList::instance() {
    return nullptr;
}

__attribute__((weak)) CZvopLinkageMgr* CZvopLinkageMgr::instance() {
    return nullptr;
}

}  // namespace Intelli
}  // namespace Zorvan
