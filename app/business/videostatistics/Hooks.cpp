// The start-up hook of the video statistics finder.
#include "app/analyser/FrameworkLog.h"
#include "app/business/videostatistics/CVideoStatisticsService.h"

void initVideoStatisticsServiceComponentLibrary() {
    APP_INFO("initVideoStatisticsServiceComponentLibrary\n");
    Zorvan::Intelli::registerVideoStatisticsServiceFactory();
}
