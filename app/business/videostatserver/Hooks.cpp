// The start-up hook of the video statistics server.
#include "app/business/videostatserver/CVideoStatServer.h"
#include "app/framework/FrameworkLog.h"

void initVideoStatServerComponentLibrary() {
    APP_INFO("initVideoStatServerComponentLibrary\n");
    Zorvan::Intelli::registerVideoStatServerFactory();
}
