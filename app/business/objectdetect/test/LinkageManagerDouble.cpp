// The linkage manager exists only with a master/slave group: the line's tests run without one
// (the perimeter line's doubles of the camera linkage serve the rest).
#include "app/business/linkage/ZvopLinkageMgr.h"

namespace Zorvan {
namespace Intelli {

CZvopLinkageMgr* CZvopLinkageMgr::instance() {
    return nullptr;
}

}  // namespace Intelli
}  // namespace Zorvan
