// The start-up hook of the video statistics finder.
#include "app/business/videostatistics/CVideoStatisticsService.h"
#include "app/framework/FrameworkLog.h"

void initVideoStatisticsServiceComponentLibrary() {
    APP_INFO("initVideoStatisticsServiceComponentLibrary\n");
    Zorvan::Intelli::registerVideoStatisticsServiceFactory();
}
