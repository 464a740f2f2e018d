// The start-up hook of the video statistics server.
#include "app/analyser/FrameworkLog.h"
#include "app/business/videostatserver/CVideoStatServer.h"

void initVideoStatServerComponentLibrary() {
    APP_INFO("initVideoStatServerComponentLibrary\n");
    Zorvan::Intelli::registerVideoStatServerFactory();
}
