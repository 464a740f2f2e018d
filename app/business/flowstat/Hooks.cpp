// The start-up hooks of the flow statistics.
#include "app/analyser/FrameworkLog.h"
#include "app/business/flowstat/FaceFlowStat.h"
#include "app/business/flowstat/ParkingFlowStat.h"
#include "app/business/flowstat/TrafficFlowStatService.h"

void initObjectFlowStatComponentLibrary() {
    APP_INFO("initObjectFlowStatComponentLibrary\n");
    Zorvan::Intelli::registerTrafficFlowStatFactory();
}

void initFlowStatComponentLibrary() {
    APP_INFO("initFlowStatComponentLibrary\n");
    Zorvan::Intelli::registerFlowStatFactory();
}

void initFaceFlowStatComponentLibrary() {
    APP_INFO("initFaceFlowStatComponentLibrary\n");
    Zorvan::Intelli::registerFaceFlowStatFactory();
}
