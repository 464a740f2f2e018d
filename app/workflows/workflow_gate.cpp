// The gate and electronic-police workflows: the table of their differences, creation with the
// plug-in's two handles and the calibration handle, frame input, get-result and deletion. The
// commands are gate_cmd.cpp, the result side gate_result.cpp.
#include <cstdio>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/gate_ep.h"
#include "app/workflows/traffic_country_map.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_traffic.h"
#include "platform/path/CameraPath.h"

// Runs two traffic workflows on one set of hooks: the two module tables at the end name the same
// functions, and the variant table that setup picks supplies the differences and the log texts.
// Setup puts a fixed pool of slots into hQueBuffer; feed takes a free slot for each frame and
// hands it to the main plug-in handle. Finished slots come back through hQueResult, where result
// copies the record into the caller's block and frees the slot. The calibration handle must exist
// before the main handle is told of it and must outlive that handle. Detach ends threads and
// handles, release the queues and memory they used.
#define GLOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace gate {

// Turns a list of bit numbers into a mask at compile time: {11, 22} gives 0x800 | 0x400000 =
// 0x400800. The numbers must lie in 0 to 31, as the shifted value is a 32-bit one. A number listed
// twice changes nothing, because the bits are ORed.
constexpr uint32_t bits(std::initializer_list<int> l) {
    uint32_t m = 0;
    for (int b : l) m |= 1u << b;
    return m;
}

// The differences of the two workflows, side by side.
const GateVariant kGateVariant = {
    0x50415353u,
    6,
    {"GATE_getMainResultFunc", "GATE_getExtResultFunc"},
    0x103381u,  // extension create field
    1,          // module word 204
    'B',        // track tag
    0,          // no lane bytes at 72
    1,          // an empty snapshot table serves rule type 5
    0,          // a missing overseas file: the base path with "_overseas"
    0,          // no word 40 in the pedestrian rule
    1,          // underspeed keeps the lowest speed
    1,          // driver, seat belt, phone and smoking from recognition
    0,          // no backing check
    0,          // "alg" answers 0
    8,
    15,  // mode block: 6 at 8, detection mode 15
    bits({5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 19, 21, 22, 23}),
    bits({11, 21, 22}),
    "GATE_EP_:rules Out of range:%d.\n",
    "GATE_EP_DebugCallBack, input param is NULL\n",
    {
        .numOfLane = "gate :numOfLane:%d.\n",
        .regionCountOutOfRange = "gate, region count out of range:%u.\n",
        .algSwitch = "Gate alg switch, countryArea:%u\n",
        .copyLaneFailed = "gate,Copy lane failed.\n",
        .noLeftBoundary = "gate, no left boundary.\n",
        .noRightBoundary = "gate, no right boundary.\n",
        .copyLaneSpeedLimitFailed = "gate copy lane speed limit info failed.\n",
        .updateSceneInfoFailedCmd = "gate,UpdateSceneInfo failed, ErrorCode:%d.\n",
        .setChncharFailed = "gate, set chnchar to alg fail, ErrorCode:%d.\n",
        .updateAlgorithmInfoFailed = "gate,UpdateAlgorithmInfo Failed, ErrorCode:%d.\n",
        .pointCountOutOfRange = "gate, ruleId:%d point count out of range:%u.\n",
        .ruleBodyShort = "gate: rule body of %u bytes holds no %u rules.\n",
        .rulesTotal = "gate: rulesTotal: %d.\n",
        .getLogiclaneIdFailed = "gate,get logiclaneId failed.\n",
        .updateAlgRulesFailed = "gate:Update Alg Rules failed.\n",
        .gateEpRuleNum = "gate,gateEp ruleNum:%d.\n",
        .updateGateEpRuleFailed = "gate, Update GateEp Rule failed.\n",
        .flushObjListFailed = "gate:flush objList failed.\n",
        .snapShotTotal = "gate: snapShotTotal:%d.\n",
        .calibrateLineCountOut = "GATE_updateCalibrateInfo, line count out of range:%u.\n",
        .updateCalibrateInfoFailed = "GATE_updateCalibrateInfo failed, errorCode:%d.\n",
        .updateCalibrateInfoSuccess = "GATE_updateCalibrateInfo Success.\n",
        .calibrateTestlineFailed = "gate Calibrate, get testline length failed.\n",
        .opSetFormatNull = "GATE_setDefaultFormat, OpSetFormat is Null.\n",
        .setDebugConfigPrintYuv = "Gate Set Debug Config: printYuv = %d\n",
        .setDebugConfigPrintObjAttr = "Gate Set Debug Config: printObjAttr = %d\n",
        .setDebugConfigPrintVehicleFlow = "Gate Set Debug Config: printVehicleFlow = %d\n",
        .setDebugConfigPrintAlgCost = "Gate Set Debug Config: printAlgCost = %d\n",
        .setParamConsoleArgv = "gate, SetParamConsole, argv:%s\n",
        .enableLine = "gate enable:%d.\n",
        .opControlFail = "gate:OpControl fail! status:%d.\n",
        .setVideoFormatFailed = "gate:set video format failed.\n",
        .classType = "gate:classType is :%d.\n",
        .updateModuleConfigFailed = "gate:update module config failed.\n",
        .updateSceneFailed = "gate:update Scene failed.\n",
        .updateRulesFailed = "gate:update Rules failed.\n",
        .updateSnapParamFailed = "gate:update SnapParam failed.\n",
        .updateCalibrateConfigFailed = "gate:update calibrate config failed.\n",
        .getTestLineLengthFailed = "gate:get test line length failed.\n",
        .updateDebugConfigFailed = "gate:update debug config failed.\n",
        .noDetectObj = "Gate,failed to get Memory for DetectObj \n",
        .memPoolGetCnt = nullptr,
        .fillAlgResultVehicle = "gate FillAlgResult:vehicleId:%d, vehilceType:%d, centerX:%d, "
                                "centerY:%d, sizeX:%d, sizeY:%d, carConfidence:%d, speed:%d.\n",
        .laneFlowRoom = "gate, lane flow of %u lanes, room for %d.\n",
        .fillVehicleDetectResultFailed = "gate,fill Vehicle Detect Result failed.\n",
        .tooMuchObj = "gate,Too Much Obj.\n",
        .fillAlgResultRect = "gate FillAlgResult:vehicle Rect:ul(%d,%d),lr(%d,%d).\n",
        .objHasNotCreate = "gate:obj has not create,id:%d,type:%d.\n",
        .nonMotorDisabledCancelAlarm = "gate, nonMotor disabled, cancel alarm.\n",
        .cancleAlarmRuleTypeObjType = "gate, Cancle Alarm,ruleType: %d, objType:%d.\n",
        .noAlarmMemory = "there is no enough memory to save gate alarm event!\n",
        .noMatchRule = "gate,Fill alg result, Can't find match rule,ruleId:%d.\n",
        .noSnapParam = "gate,Fill alg result, Can't find snap param,ruleId:%d.\n",
        .trafficJamRuleIdRuleType =
            "gate,Traffic Jam,ruleId:%d, ruleType:%d, indexInGroup:%d, state:%d.\n",
        .noPlateObjId = "gate, No Plate objId:%d.\n",
        .getAlarmRuleIdRuleType =
            "gate,Get alarm,ruleId:%d, ruleType:%d, indexInGroup:%d, state:%d.\n",
        .vehicleDetResultMemallocFailed = "gate,VehicleDetResult memalloc failed.\n",
        .createMemPoolFailed = "gate,create memPool failed.\n",
        .getObjExtendAttrFailed = "gate,Get Obj Extend attr fail.\n",
        .extendAttrType = "gate ,Extend attrType:%d.\n",
        .fillVehicleAttrInfoFailed = "gate,Fill Vehicle Attr Info failed.\n",
        .invalidImgWidthHeight = "gate,Invalid Img, width:%d, height:%d.\n",
        .nonSupportImgFormat = "gate:nonSupport img format.\n",
        .yuvDataWrong = "gate:YUV data Wrong,yaddr:%p, uAddr:%p.\n",
        .imgInfo = "gate,ImgInfo: "
                   "width=%u,height=%u,stride=%u,frmSeq=%u,color_space=%u,yAddrV=%p,uAddrV=%p,"
                   "vAddrV=%p,yAddrP=%p,uAddrP=%p,vAddrP=%p.\n",
        .sendSnapFrmSeq = "gate Send Snap, frmSeq:%d.\n",
        .opNonRtResultHookFailed = "gate, OpNonRtResultHook failed.\n",
        .sendSnapFailed = "gate, Send Snap failed.\n",
        .getFreeFramebufferFailed = "gate,get free framebuffer failed.\n",
        .noObjToRecognise = "gate, No obj need to recognition.\n",
        .fillRecognitionFrameFailed = "GATE_fillRecognitionFrame failed.\n",
        .recognitionProcessInputImgNum = "gate,RecognitionProcess Input Img Num:%d.\n",
        .extProcessImgFailed = "gate: hVdsExthandle ProcessImg failed,ErrCode:%d.\n",
        .sendAnalyseResultFailed = "GATE_sendAnalyseResult failed.\n",
        .releaseImgCallBackPutResultFailed = "gate,ReleaseImgCallBack, put Result failed.\n",
        .mainResultFuncExit = "GATE_getMainResultFunc is already exit.\n",
        .getResultsFailedErrorCode = "gate,GetResults failed, ErrorCode:%d.\n",
        .getResultsOutput =
            "gate,GetResults: OutputframeSeq:%d, ObjNum:%d,CurTime:%llu, pObj->algOutputCnt:%u.\n",
        .pImgIsNull = "gate,pImg is null!\n",
        .pPrivDataIsNull = "gate,pPrivData is null!\n",
        .getFrameBufferFailed = "gate,Get frame buffer failed, status:%d.\n",
        .releaseResultsFail = "gate,ReleaseResults fail!\n",
        .extResultFuncExit = "GATE_getExtResultFunc exit.\n",
        .pFrameInfoIsNull = "gate,pFrameInfo is null!\n",
        .extResultFuncExited = "GATE_getExtResultFunc has exited.\n",
        .specifiedCfgFile = "gate use specified config file path\n",
        .algFilePathTooLong = "gate alg file path too long.\n",
        .algCfgFileMissing = "gate alg cfg file not exist, use default cfg.\n",
        .countryAreaFiles = "gate countryArea:%d, algFilePath:%s, cfgFilePath:%s\n",
        .algInitFailed = "gate,Alg Init failed.\n",
        .vdsAlgInitSuccess = "gate,Vds Alg Init Success.\n",
        .updateGateEpAlgInfoSuccess = "gate,Update GateEp Alg info Success.\n",
        .updateSceneInfoFailed = "gate,UpdateSceneInfo failed,ErrorCode:%d.\n",
        .updateGateEpSceneInfoSuccess = "gate,Update GateEp SceneInfo Success.\n",
        .enableAlgFailedErrorCode = "gate,Enable Alg failed, ErrorCode:%d!\n",
        .vdsSetSnapMatchModeFailed = "GATE_vdsSetSnapMatchMode Failed, Errcode=%d\n",
        .setSnapMatchMode = "gate,set Snap match mode failed.\n",
        .vdsSetSnapMatchModeSuccess = "GATE_vdsSetSnapMatchMode success.\n",
        .vdsAlgInfoInitSuccess = "gate,Vds AlgInfo Init Success.\n",
        .updateMainVideoInfoFalied = "gate,Update Main VideoInfo falied,ErrorCode:%d.\n",
        .updateCaliVideoInfoFailed = "gate Update Cali VideoInfo failed, ErrorCode:%d.\n",
        .updateVideoInfoSuccess = "gate,UpdateVideoInfo Success.\n",
        .regCalibrateHandleFailed = "GATE_regCalibrateHandle failed.\n",
        .preinitDone = "gate Preinit done.\n",
        .gateEpRuleMemallocFailed = "gate,GateEp rule memalloc failed.\n",
        .vdsCreateCalibrateHandleFailed = "GATE_vdsCreateCalibrateHandle failed.\n",
        .preInitFailed = "gate PreInit failed\n",
        .setFormatFailed = "gate SetFormat failed\n",
        .algVdsDeinit = "Gate Alg Vds Deinit.\n",
        .vdsMainHandleDestorySuccess = "Gate VdsMainHandle Destory Success.\n ",
        .vdsExtHandleDestorySuccess = "Gate VdsExtHandle Destory Success.\n ",
        .algCaliDeinit = "Gate Alg Cali Deinit.\n",
        .caliHandleDestorySuccess = "Gate CaliHandle Destory Success.\n ",
        .algCaliDeinitSuccess = "Gate Alg Cali Deinit Success.\n",
        .updateMainVideoInfoFailed = "gate,Update Main VideoInfo failed, status:%d.\n",
        .updateAlgVideoInfo = "gate,Update Alg Video Info failed.\n",
        .inputImageFailedErrCode = "gate: Input Image failed,ErrCode:%d.\n",
        .detectProcessFailed = "gate,Detect Process failed.\n",
        .fmmCreateFailed = "gate, IVF_fmmCreate failed.\n",
        .fmmGetShdrMemFailed = "gate,pUploadRzt is Null,IVF_fmmGetShdrMem failed.\n",
        .fmmAddShdrFailed = "gate,IVF_fmmAddShdr failed.\n",
        .fmmDeleteFailed = "gate,IVF_fmmDelete failed.\n",
        .noStopLine = "gate, no stop line .\n",
        .noPreLine = "gate, no pre line .\n",
        .noDetectLine = "gate, no detect line .\n",
        .noPostLine = "gate, no post line .\n",
        .debugFn = "GATE_debugCallBack",
        .unsupportCmd = "Unsupport cmd type(%s) for gate!\n",
        .releaseVideoData = "GATE_releaseVideoData frmSeq:%d, Process pts:%llu ms\n",
        .releaseImgNull = "gate,ReleaseImgCallBack, pObj is NULL.\n",
        .caliSpeedModeFailed = " Gate_vdsSetCaliSpeedMode failed, ErrCode:%d\n",
        .caliSpeedSourceFailed = "Gate_vdsSetCaliSpeedSource failed.\n",
        .semPostFailed = "gate, OSA_semPost failed.\n",
        .mainTaskExit = "gate get Main result task exit successful.\n",
        .putNullRecognitionFailed = "gate, put null to hQueRecognition failed.\n",
        .extTaskExit = "gate get OA result task exit successful.\n",
        .stopVideoData = "GATE_stopVideoData stop yuv!\n",
    },
};

// The entries ahead of the text block are matched by position, so a new field in GateVariant has
// to go in at the same place in both tables. The texts are passed on as printf formats: a changed
// text must keep its placeholders in number, order and type, and the same ones as its twin, since
// shared code supplies the arguments. preInit and result tell the variants apart by address, so
// code must point at these two objects and not at copies.
const GateVariant kEpVariant = {
    0x53444550u,
    34,
    {"EP_getMainResultFunc", "EP_getExtResultFunc"},
    0x100381u,  // extension create field (1049473)
    2,          // module word 204
    'C',        // track tag
    1,          // byte 72 + lane = 1
    0,          // "ISET" needs a "SHOT" entry of every rule type
    1,          // a missing overseas file: the built-in base with "_overseas"
    1,          // word 40 = 1 in the pedestrian rule
    0,          // no underspeed tracking
    0,          // posture and widgets from recognition
    1,          // backing checked by posture
    1,          // "alg" answers the plug-in's code
    4,
    0,  // mode block: 6 at 4, detection mode 0
    bits({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 22}),
    bits({11, 22}),
    "EP:rules Out of range:%d.\n",
    "EP_DebugCallBack, input param is NULL\n",
    {
        .numOfLane = "ep :numOfLane:%d.\n",
        .regionCountOutOfRange = "ep, region count out of range:%u.\n",
        .algSwitch = "Ep alg switch, countryArea:%u\n",
        .copyLaneFailed = "ep,Copy lane failed.\n",
        .noLeftBoundary = "ep, no left boundary.\n",
        .noRightBoundary = "ep, no right boundary.\n",
        .copyLaneSpeedLimitFailed = "ep copy lane speed limit info failed.\n",
        .updateSceneInfoFailedCmd = "ep,UpdateSceneInfo failed, ErrorCode:%d.\n",
        .setChncharFailed = "ep, set chnchar to alg fail, ErrorCode:%d.\n",
        .updateAlgorithmInfoFailed = "ep,UpdateAlgorithmInfo Failed, ErrorCode:%d.\n",
        .pointCountOutOfRange = "ep, ruleId:%d point count out of range:%u.\n",
        .ruleBodyShort = "ep: rule body of %u bytes holds no %u rules.\n",
        .rulesTotal = "ep: rulesTotal: %d.\n",
        .getLogiclaneIdFailed = "ep,get logiclaneId failed.\n",
        .updateAlgRulesFailed = "ep:Update Alg Rules failed.\n",
        .gateEpRuleNum = "ep,gateEp ruleNum:%d.\n",
        .updateGateEpRuleFailed = "ep, Update GateEp Rule failed.\n",
        .flushObjListFailed = "ep:flush objList failed.\n",
        .snapShotTotal = "ep: snapShotTotal:%d.\n",
        .calibrateLineCountOut = "EP_updateCalibrateInfo, line count out of range:%u.\n",
        .updateCalibrateInfoFailed = "EP_updateCalibrateInfo failed, errorCode:%d.\n",
        .updateCalibrateInfoSuccess = "EP_updateCalibrateInfo Success.\n",
        .calibrateTestlineFailed = "ep Calibrate, get testline length failed.\n",
        .opSetFormatNull = "EP_setDefaultFormat, OpSetFormat is Null.\n",
        .setDebugConfigPrintYuv = "Ep Set Debug Config: printYuv = %d\n",
        .setDebugConfigPrintObjAttr = "Ep Set Debug Config: printObjAttr = %d\n",
        .setDebugConfigPrintVehicleFlow = "Ep Set Debug Config: printVehicleFlow = %d\n",
        .setDebugConfigPrintAlgCost = "Ep Set Debug Config: printAlgCost = %d\n",
        .setParamConsoleArgv = "ep, SetParamConsole, argv:%s\n",
        .enableLine = "ep enable:%d.\n",
        .opControlFail = "ep:OpControl fail! status:%d.\n",
        .setVideoFormatFailed = "ep:set video format failed.\n",
        .classType = "ep:classType is :%d.\n",
        .updateModuleConfigFailed = "ep:update module config failed.\n",
        .updateSceneFailed = "ep:update Scene failed.\n",
        .updateRulesFailed = "ep:update Rules failed.\n",
        .updateSnapParamFailed = "ep:update SnapParam failed.\n",
        .updateCalibrateConfigFailed = "ep:update calibrate config failed.\n",
        .getTestLineLengthFailed = "ep:get test line length failed.\n",
        .updateDebugConfigFailed = "ep:update debug config failed.\n",
        .noDetectObj = "ep,failed to get Memory for DetectObj \n",
        .memPoolGetCnt = "ep,UTILS_memPoolGetCnt:%d.\n",
        .fillAlgResultVehicle = "ep FillAlgResult:vehicleId:%d, vehilceType:%d, centerX:%d, "
                                "centerY:%d, sizeX:%d, sizeY:%d, carConfidence:%d, speed:%d.\n",
        .laneFlowRoom = "ep, lane flow of %u lanes, room for %d.\n",
        .fillVehicleDetectResultFailed = "ep,fill Vehicle Detect Result failed.\n",
        .tooMuchObj = "ep,Too Much Obj.\n",
        .fillAlgResultRect = "ep FillAlgResult:vehicle Rect:ul(%d,%d),lr(%d,%d).\n",
        .objHasNotCreate = "ep:obj has not create,id:%d,type:%d.\n",
        .nonMotorDisabledCancelAlarm = "ep, nonMotor disabled, cancel alarm.\n",
        .cancleAlarmRuleTypeObjType = "ep, Cancle Alarm,ruleType: %d, objType:%d.\n",
        .noAlarmMemory = "there is no enough memory to save ep alarm event!\n",
        .noMatchRule = "ep,Fill alg result, Can't find match rule,ruleId:%d.\n",
        .noSnapParam = "ep,Fill alg result, Can't find snap param,ruleId:%d.\n",
        .trafficJamRuleIdRuleType =
            "ep,Traffic Jam,ruleId:%d, ruleType:%d, indexInGroup:%d, state:%d.\n",
        .noPlateObjId = "ep, No Plate objId:%d.\n",
        .getAlarmRuleIdRuleType =
            "ep,Get alarm,ruleId:%d, ruleType:%d, indexInGroup:%d, state:%d.\n",
        .vehicleDetResultMemallocFailed = "ep,VehicleDetResult memalloc failed.\n",
        .createMemPoolFailed = "ep,create memPool failed.\n",
        .getObjExtendAttrFailed = "ep,Get Obj Extend attr fail.\n",
        .extendAttrType = "ep ,Extend attrType:%d.\n",
        .fillVehicleAttrInfoFailed = "ep,Fill Vehicle Attr Info failed.\n",
        .invalidImgWidthHeight = "ep,Invalid Img, width:%d, height:%d.\n",
        .nonSupportImgFormat = "ep:nonSupport img format.\n",
        .yuvDataWrong = "ep:YUV data Wrong,yaddr:%p, uAddr:%p.\n",
        .imgInfo = "ep,ImgInfo: "
                   "width=%u,height=%u,stride=%u,frmSeq=%u,color_space=%u,yAddrV=%p,uAddrV=%p,"
                   "vAddrV=%p,yAddrP=%p,uAddrP=%p,vAddrP=%p.\n",
        .sendSnapFrmSeq = "ep Send Snap, frmSeq:%d.\n",
        .opNonRtResultHookFailed = "ep, OpNonRtResultHook failed.\n",
        .sendSnapFailed = "ep, Send Snap failed.\n",
        .getFreeFramebufferFailed = "ep,get free framebuffer failed.\n",
        .noObjToRecognise = "ep, No obj need to recognition.\n",
        .fillRecognitionFrameFailed = "EP_fillRecognitionFrame failed.\n",
        .recognitionProcessInputImgNum = "ep,RecognitionProcess Input Img Num:%d.\n",
        .extProcessImgFailed = "ep: hVdsExthandle ProcessImg failed,ErrCode:%d.\n",
        .sendAnalyseResultFailed = "EP_sendAnalyseResult failed.\n",
        .releaseImgCallBackPutResultFailed = "ep,ReleaseImgCallBack, put Result failed.\n",
        .mainResultFuncExit = "EP_getMainResultFunc is already exit.\n",
        .getResultsFailedErrorCode = "ep,GetResults failed, ErrorCode:%d.\n",
        .getResultsOutput =
            "ep,GetResults: OutputframeSeq:%d, ObjNum:%d,CurTime:%llu, pObj->algOutputCnt:%u.\n",
        .pImgIsNull = "ep,pImg is null!\n",
        .pPrivDataIsNull = "ep,pPrivData is null!\n",
        .getFrameBufferFailed = "ep,Get frame buffer failed, status:%d.\n",
        .releaseResultsFail = "ep,ReleaseResults fail!\n",
        .extResultFuncExit = "EP_getExtResultFunc exit.\n",
        .pFrameInfoIsNull = "ep,pFrameInfo is null!\n",
        .extResultFuncExited = "EP_getExtResultFunc has exited.\n",
        .specifiedCfgFile = "ep use specified config file path\n",
        .algFilePathTooLong = "ep alg file path too long.\n",
        .algCfgFileMissing = "ep alg cfg file not exist, use default cfg.\n",
        .countryAreaFiles = "ep countryArea:%d, algFilePath:%s, cfgFilePath:%s\n",
        .algInitFailed = "ep,Alg Init failed.\n",
        .vdsAlgInitSuccess = "ep,Vds Alg Init Success.\n",
        .updateGateEpAlgInfoSuccess = "ep,Update GateEp Alg info Success.\n",
        .updateSceneInfoFailed = "ep,UpdateSceneInfo failed,ErrorCode:%d.\n",
        .updateGateEpSceneInfoSuccess = "ep,Update GateEp SceneInfo Success.\n",
        .enableAlgFailedErrorCode = "ep,Enable Alg failed, ErrorCode:%d!\n",
        .vdsSetSnapMatchModeFailed = "EP_vdsSetSnapMatchMode Failed, Errcode=%d\n",
        .setSnapMatchMode = "ep,set Snap match mode failed.\n",
        .vdsSetSnapMatchModeSuccess = "EP_vdsSetSnapMatchMode success.\n",
        .vdsAlgInfoInitSuccess = "ep,Vds AlgInfo Init Success.\n",
        .updateMainVideoInfoFalied = "ep,Update Main VideoInfo falied,ErrorCode:%d.\n",
        .updateCaliVideoInfoFailed = "ep Update Cali VideoInfo failed, ErrorCode:%d.\n",
        .updateVideoInfoSuccess = "ep,UpdateVideoInfo Success.\n",
        .regCalibrateHandleFailed = "EP_regCalibrateHandle failed.\n",
        .preinitDone = "ep Preinit done.\n",
        .gateEpRuleMemallocFailed = "ep,GateEp rule memalloc failed.\n",
        .vdsCreateCalibrateHandleFailed = "EP_vdsCreateCalibrateHandle failed.\n",
        .preInitFailed = "ep PreInit failed\n",
        .setFormatFailed = "ep SetFormat failed\n",
        .algVdsDeinit = "Ep Alg Vds Deinit.\n",
        .vdsMainHandleDestorySuccess = "Ep VdsMainHandle Destory Success.\n ",
        .vdsExtHandleDestorySuccess = "Ep VdsExtHandle Destory Success.\n ",
        .algCaliDeinit = "Ep Alg Cali Deinit.\n",
        .caliHandleDestorySuccess = "Ep CaliHandle Destory Success.\n ",
        .algCaliDeinitSuccess = "Ep Alg Cali Deinit Success.\n",
        .updateMainVideoInfoFailed = "ep,Update Main VideoInfo failed, status:%d.\n",
        .updateAlgVideoInfo = "ep,Update Alg Video Info failed.\n",
        .inputImageFailedErrCode = "ep: Input Image failed,ErrCode:%d.\n",
        .detectProcessFailed = "ep,Detect Process failed.\n",
        .fmmCreateFailed = "ep, IVF_fmmCreate failed.\n",
        .fmmGetShdrMemFailed = "ep,pUploadRzt is Null,IVF_fmmGetShdrMem failed.\n",
        .fmmAddShdrFailed = "ep,IVF_fmmAddShdr failed.\n",
        .fmmDeleteFailed = "ep,IVF_fmmDelete failed.\n",
        .noStopLine = "ep, no stop line .\n",
        .noPreLine = "ep, no pre line .\n",
        .noDetectLine = "ep, no detect line .\n",
        .noPostLine = "ep, no post line .\n",
        .debugFn = "EP_debugCallBack",
        .unsupportCmd = "Unsupport cmd type(%s) for ep!\n",
        .releaseVideoData = "EP_releaseVideoData [%d]Process pts:%llu ms\n",
        .releaseImgNull = "ep,ReleaseImgCallBack, pObj is NULL.\n",
        .caliSpeedModeFailed = " EP_vdsSetCaliSpeedMode failed, ErrCode:%d\n",
        .caliSpeedSourceFailed = "EP_vdsSetCaliSpeedSource failed.\n",
        .semPostFailed = "ep, OSA_semPost failed.\n",
        .mainTaskExit = "ep get Main result task exit successful.\n",
        .putNullRecognitionFailed = "ep, put null to hQueRecognition failed.\n",
        .extTaskExit = "ep get OA result task exit successful.\n",
        .stopVideoData = "EP_stopVideoData stop yuv!\n",
    },
};

namespace {

// Base path taken when the configuration names none. Outside TRAFFIC_AREA_CN it gets the suffix
// "_overseas", so the name becomes "./alg/pdsConfig/cfg/ivs_model_cfg_ds_its_overseas".
constexpr const char* kBaseCfg = "./alg/pdsConfig/cfg/ivs_model_cfg_ds_its";
// Library for TRAFFIC_AREA_CN, the one below for all other areas. A library path in the
// configuration overrules both.
constexpr const char* kLibMain = "libzvivs_sdk_vds_traffic.so";
constexpr const char* kLibOverseas = "libzvivs_sdk_vds_traffic_overseas.so";

// Writes just these four fields of the creation record and leaves the rest as it finds them. The
// main and the extension handle are created from the same record, so each one's hook has to set
// all four again, or the second handle would inherit the first one's values.
void createFields(zvivs_caps_t& caps, uint32_t batch, uint32_t scene, uint32_t source,
                  uint64_t mask) {
    caps.batch_size = static_cast<int32_t>(batch);
    caps.scene_mask = scene;
    caps.source_mode = static_cast<int32_t>(source);
    caps.func_mask = static_cast<int64_t>(mask);
}

// Fields of the main handle, the same for both variants: the function mask 0xC01 has bits 0, 10
// and 11 set. The return value 0 lets the creation go on.
int mainFields(WKFL_FRAME* f) {
    createFields(f->caps, 1, 256, 1, 0xC01);
    return 0;
}
// Fields of the extension handle. The mask comes from the variant: 0x103381 for the gate and
// 0x100381 for electronic police, which differ in bits 12 and 13 (0x3000). g->v must therefore be
// set before the plug-in is opened, which setup does first of all.
int extFields(WKFL_FRAME* f) {
    createFields(f->caps, 1, 64, 2, wkfl::as<Gate>(f)->v->extFuncMask);
    return 0;
}
// Gives the place where the second handle is kept, not the handle itself, so that the creation can
// store it there. preInit reads g->ext right after the creation, and detach ends it.
ivs_handle_t** extAt(WKFL_FRAME* f) {
    return &wkfl::as<Gate>(f)->ext;
}

// The plug-in functions the main handle has to offer. preInit and feed call UpdateSceneInfo,
// SetEnable and ProcessImageMulti on it with no null test of their own, so a function newly called
// that way belongs in this list too.
const size_t kMainNeeds[] = {
    ZVIVS_SLOT_GET_RESULTS,       ZVIVS_SLOT_RELEASE_RESULTS,   ZVIVS_SLOT_PROCESS_IMAGE_MULTI,
    ZVIVS_SLOT_REG_PROCESS_DONE,  ZVIVS_SLOT_REG_RELEASE_IMAGE, ZVIVS_SLOT_REG_INPUT_SIGNAL,
    ZVIVS_SLOT_UPDATE_ALG_INFO,   ZVIVS_SLOT_UPDATE_RULE_INFO,  ZVIVS_SLOT_UPDATE_SCENE_INFO,
    ZVIVS_SLOT_UPDATE_VIDEO_INFO, ZVIVS_SLOT_SET_ENABLE};
// The main handle's list without the rule and scene updates: preInit sends the extension handle an
// algorithm command and the enable call, but no scene. Destroy is not listed, which is why detach
// tests that pointer before it calls it.
const size_t kExtNeeds[] = {
    ZVIVS_SLOT_GET_RESULTS,      ZVIVS_SLOT_RELEASE_RESULTS,   ZVIVS_SLOT_PROCESS_IMAGE_MULTI,
    ZVIVS_SLOT_REG_PROCESS_DONE, ZVIVS_SLOT_REG_RELEASE_IMAGE, ZVIVS_SLOT_REG_INPUT_SIGNAL,
    ZVIVS_SLOT_UPDATE_ALG_INFO,  ZVIVS_SLOT_UPDATE_VIDEO_INFO, ZVIVS_SLOT_SET_ENABLE};

// The three callbacks of a handle, its process-done one its own; the first refusal fails.
#define GATE_CALLBACKS(DONE, RELEASE_FAIL, DONE_FAIL, SIGNAL_FAIL)                                 \
    {                                                                                              \
        {ZVIVS_SLOT_REG_RELEASE_IMAGE, reinterpret_cast<void*>(releaseImgCb),                      \
         wkfl::warn(RELEASE_FAIL)},                                                                \
            {ZVIVS_SLOT_REG_PROCESS_DONE, reinterpret_cast<void*>(DONE), wkfl::warn(DONE_FAIL)}, { \
            ZVIVS_SLOT_REG_INPUT_SIGNAL, reinterpret_cast<void*>(signalCb),                        \
                wkfl::warn(SIGNAL_FAIL)                                                            \
        }                                                                                          \
    }
// The plug-in hands a callback nothing but the user pointer. If that is null, no variant can be
// read from it, so each function carries its own text and its own flag for the handle it serves:
// false for the main one, true for the extension.
int32_t gateMainDone(void* user) {
    return doneCb(user, false, "gate,ReleaseImgCallBack, pObj is NULL.\n");
}
// Same as the main callback, but the flag true tells doneCb that the extension handle has
// finished.
int32_t gateExtDone(void* user) {
    return doneCb(user, true, "gate,Ext ReleaseImgCallBack, pObj is NULL.\n");
}
// Electronic police needs its own pair for the text alone; the flag has the same meaning as in the
// gate's pair.
int32_t epMainDone(void* user) {
    return doneCb(user, false, "ep,ReleaseImgCallBack, pObj is NULL.\n");
}
int32_t epExtDone(void* user) {
    return doneCb(user, true, "ep,Ext ReleaseImgCallBack, pObj is NULL.\n");
}
// Registration list of the gate's main handle. It differs from kGateExt in the process-done
// function alone; the image release and the input signal go to the same functions for both
// handles.
const wkfl::Callback kGateMain[] =
    GATE_CALLBACKS(gateMainDone, "gate,RegReleaseImageCallBack Failed, ErrorCode=%d!\n",
                   "gate,RegProcessDoneCallBack Failed, ErrorCode=%d!\n",
                   "gate,RegInputSignalCallback Failed, ErrorCode=%d!\n");
const wkfl::Callback kGateExt[] =
    GATE_CALLBACKS(gateExtDone, "gate,RegReleaseImageCallBack Failed, ErrorCode=%d!\n",
                   "gate,RegProcessDoneCallBack Failed, ErrorCode=%d!\n",
                   "gate,RegInputSignalCallback Failed, ErrorCode=%d!\n");
const wkfl::Callback kEpMain[] =
    GATE_CALLBACKS(epMainDone, "ep,RegReleaseImageCallBack Failed, ErrorCode=%d!\n",
                   "ep,RegProcessDoneCallBack Failed, ErrorCode=%d!\n",
                   "ep,RegInputSignalCallback Failed, ErrorCode=%d!\n");
// A mix-up with kEpMain would go unnoticed by the compiler, as all four lists have the same type
// and length. The done function named here must be the one that passes true.
const wkfl::Callback kEpExt[] =
    GATE_CALLBACKS(epExtDone, "ep,RegReleaseImageCallBack Failed, ErrorCode=%d!\n",
                   "ep,RegProcessDoneCallBack Failed, ErrorCode=%d!\n",
                   "ep,RegInputSignalCallback Failed, ErrorCode=%d!\n");

// Both handles are made while "IVS_CFG_FILE" holds the variant's file: the main one, then the
// extension one from the same record with the extension's fields.
#define GATE_PLUGIN(MAIN, EXT, HANDLE_FAILED, MADE)                                              \
    {                                                                                            \
        .open = wkfl::err("ALG DLOpen fail status:%d\n"),                                        \
        .init = wkfl::err("ZVIVS_VDS_Init failed. status:%d\n"),                                 \
        .getCap = wkfl::err("ZVIVS_VDS_GetCap failed. status:%d\n"),                             \
        .create = wkfl::warn("ZVIVS_VDS_Create Main Handle Failed, ErrorCode=%d!\n"),            \
        .missing = wkfl::err("ZVIVS_VDS_CreateHandle Main Handle is NULL!\n"),                   \
        .cfgEnv = wkfl::err("Setting IVS_CFG_FILE failed!\n"),                                   \
        .handleFailed = wkfl::err(HANDLE_FAILED), .made = wkfl::info(MADE), .more = MAIN,        \
        .moreNum = sizeof MAIN / sizeof MAIN[0], .needs = kMainNeeds,                            \
        .needNum = sizeof kMainNeeds / sizeof kMainNeeds[0], .caps = mainFields, .second = &EXT, \
    }
// EXT must be the array itself and not a pointer to it: the entry count is sizeof EXT / sizeof
// EXT[0], which gives 3 for the lists above and a wrong number for a pointer. The fields are named
// in their order of declaration, as C++ demands of such initializers.
#define GATE_SECOND(EXT, FAILED, MADE)                                              \
    {                                                                               \
        .at = extAt, .caps = extFields,                                             \
        .create = wkfl::err("ZVIVS_VDS_Create Ext Handle Failed, ErrorCode=%d!\n"), \
        .missing = wkfl::err("ZVIVS_VDS_CreateHandle ExtHandle is NULL!\n"),        \
        .failed = wkfl::err(FAILED), .made = wkfl::info(MADE), .needs = kExtNeeds,  \
        .needNum = sizeof kExtNeeds / sizeof kExtNeeds[0], .cbs = EXT,              \
        .cbNum = sizeof EXT / sizeof EXT[0],                                        \
    }
// The part of the gate's plug-in record that describes the extension handle. kGatePlugin keeps its
// address, so it has to live as long as that record; both are constants at namespace scope.
const wkfl::Second kGateSecond =
    GATE_SECOND(kGateExt, "GATE_vdsCreateExtHandle failed.\n", "gate,Create Ext Handle Success.\n");
const wkfl::Second kEpSecond =
    GATE_SECOND(kEpExt, "EP_vdsCreateExtHandle failed.\n", "ep,Create Ext Handle Success.\n");
// All that the creation needs to know of the gate's plug-in, with the second handle linked in.
// preInit picks this record or kEpPlugin by the address of the variant.
const wkfl::Plugin kGatePlugin =
    GATE_PLUGIN(kGateMain, kGateSecond, "GATE_vdsCreateMainHandle failed.\n",
                "gate,Create Main Handle Success.\n");
const wkfl::Plugin kEpPlugin = GATE_PLUGIN(kEpMain, kEpSecond, "EP_vdsCreateMainHandle failed.\n",
                                           "ep,Create Main Handle Success.\n");

// Brings the plug-in from file names to a working state in a fixed order: choose the files, create
// both handles, send parameters and scene to the main handle, enable it, do the smaller set for
// the extension handle, then tell the main and calibration handles the picture size and connect
// them. The first step that fails gives -1. Nothing is undone here: what exists by then stays in g
// for detach and release. Setup must have run coreInit and createCali and set countryArea before.
int preInit(Gate* g) {
    const GateVariant* v = g->v;
    const ANLS_PD_GATEP_CFG& pd = g->f.pdCfg.u.gatep;
    // Both buffers are zeroed and one byte longer than what is copied into them, so a configured
    // path that fills all ANLS_TEXT_MAX bytes still ends in a zero.
    char base[ANLS_TEXT_MAX + 1] = {}, lib[ANLS_TEXT_MAX + 1] = {};
    std::memcpy(base, pd.cfgFilePath, ANLS_TEXT_MAX);
    std::memcpy(lib, pd.algFilePath, ANLS_TEXT_MAX);
    // An empty path in the configuration stands for the built-in base. The area suffix is added
    // afterwards in either case.
    if (base[0] != '\0')
        GLOG(OSA_LOG_INFO, v->t.specifiedCfgFile);
    else
        std::snprintf(base, sizeof base, "%s", kBaseCfg);
    // The area picks both the configuration file and the library. It is worked out from the
    // device's country code in setup, before this function is called.
    const bool overseas = g->countryArea != TRAFFIC_AREA_CN;
    // A configured "/x/model" is used as it stands for TRAFFIC_AREA_CN and becomes
    // "/x/model_overseas" for other areas. snprintf returns the length the whole text needs, so n
    // also reveals a name that was cut short.
    int n = overseas ? std::snprintf(g->cfgFile, sizeof g->cfgFile, "%s_%s", base, "overseas")
                     : std::snprintf(g->cfgFile, sizeof g->cfgFile, "%s", base);
    // A library named in the configuration is taken unchanged, without a suffix, whatever the area
    // is.
    const char* chosen = lib[0] != '\0' ? lib : (overseas ? kLibOverseas : kLibMain);
    // For a buffer of 128 bytes the longest text is 127 characters: a length of 128 is refused,
    // because the closing zero would have no room. The check covers both names at once, before
    // either is used.
    if (n < 0 || static_cast<size_t>(n) >= sizeof g->cfgFile ||
        std::strlen(chosen) >= sizeof g->libFile) {
        GLOG(OSA_LOG_ERR, v->t.algFilePathTooLong);
        return -1;
    }
    // The length was checked above: the copy is whole.
    std::memcpy(g->libFile, chosen, std::strlen(chosen) + 1);
    // The file is looked up only for the overseas case, and by its resolved path, since the stored
    // name may be relative. A missing file does not end the creation; it only leads to the name
    // built below.
    if (overseas && OSA_fileAccess(kv::cameraPath(g->cfgFile).c_str(), 5) != 0) {
        GLOG(OSA_LOG_WARN, v->t.algCfgFileMissing);
        // With fallbackDefault set, as for electronic police, the configured base is dropped:
        // "/x/model_overseas" gives way to the built-in base with the same suffix.
        n = std::snprintf(g->cfgFile, sizeof g->cfgFile, "%s_%s",
                          v->fallbackDefault ? kBaseCfg : base, "overseas");
        // The name was written anew, so its length has to be checked anew; the earlier test
        // covered the first name only.
        if (n < 0 || static_cast<size_t>(n) >= sizeof g->cfgFile) return -1;
    }
    GLOG(OSA_LOG_INFO, v->t.countryAreaFiles, static_cast<int>(g->countryArea), g->libFile,
         g->cfgFile);
    // Resolving can make a path longer than the name stored in g. The result is measured here
    // against the same buffer size, so that a path too long ends the creation before the plug-in
    // is opened.
    const std::string resolved = kv::cameraPath(g->cfgFile);
    if (resolved.size() >= sizeof g->cfgFile) {
        GLOG(OSA_LOG_ERR, v->t.algFilePathTooLong);
        return -1;
    }
    // The gate's record differs from the other one in its callbacks, its extension fields and its
    // texts.
    const wkfl::Plugin& plugin = v == &kGateVariant ? kGatePlugin : kEpPlugin;
    // Opens the library and creates both handles. The order matters: g->libFile and g->cfgFile
    // must be final by now, and nothing below can run without the handles.
    if (wkfl::plugin(&g->f, plugin, {g->libFile, g->cfgFile, true, wkfl::CfgMode::Env}) != 0)
        return -1;
    // The main handle lies in the frame object, the extension handle in g, stored there by way of
    // extAt. Both are read only after the creation has reported success.
    ivs_handle_t* h = g->f.handle;
    ivs_handle_t* x = g->ext;
    // Closing step for a refused parameter, scene or enable call: the caller has logged the exact
    // reason and its code, this adds the general line and yields -1.
    auto algFail = [&]() {
        GLOG(OSA_LOG_ERR, v->t.algInitFailed);
        return -1;
    };
    int st;
    // This command is built in g and not on the stack, and is sent twice: to the main handle now
    // and unchanged to the extension handle further down. It must not be altered in between.
    std::memset(g->algCmd, 0, sizeof g->algCmd);
    WKFL_frameAlgHead(g->algCmd, 128, 0x2000);
    if ((st = WKFL_frameAlgCmd(h, g->algCmd)) != 0) {
        GLOG(OSA_LOG_ERR, v->t.updateAlgorithmInfoFailed, st);
        return algFail();
    }
    GLOG(OSA_LOG_INFO, v->t.vdsAlgInitSuccess);
    // The module record comes from g->rc, which coreInit prepares in setup. This is why coreInit
    // has to run before preInit.
    if ((st = WKFL_frameAlgCmd(h, g->rc.module)) != 0) {
        GLOG(OSA_LOG_ERR, v->t.updateAlgorithmInfoFailed, st);
        return algFail();
    }
    GLOG(OSA_LOG_INFO, v->t.updateGateEpAlgInfoSuccess);
    // Gives the main handle a complete default scene before it is enabled. The scene stays in
    // g->scene after the call.
    defaultScene(g->scene);
    if ((st = h->common.UpdateSceneInfo(&h->common, g->scene)) != 0) {
        GLOG(OSA_LOG_ERR, v->t.updateSceneInfoFailed, st);
        return algFail();
    }
    GLOG(OSA_LOG_INFO, v->t.updateGateEpSceneInfoSuccess);
    // Switches on the plug-in's handle. This is not g->enable, the flag that feed tests: frames
    // are still dropped there for as long as that flag is 0.
    if ((st = h->common.SetEnable(&h->common, 1)) != 0) {
        GLOG(OSA_LOG_ERR, v->t.enableAlgFailedErrorCode, st);
        return algFail();
    }
    // A refusal ends the creation, although its first line is logged as a mere warning.
    if ((st = WKFL_frameAlgWord(h, 0x2008, 1)) != 0) {
        GLOG(OSA_LOG_WARN, v->t.vdsSetSnapMatchModeFailed, st);
        GLOG(OSA_LOG_ERR, v->t.setSnapMatchMode);
        return algFail();
    }
    GLOG(OSA_LOG_INFO, v->t.vdsSetSnapMatchModeSuccess);
    // The extension handle gets the same command block as the main one, but neither the module
    // record nor a scene.
    if ((st = WKFL_frameAlgCmd(x, g->algCmd)) != 0) {
        GLOG(OSA_LOG_ERR, "UpdateAlgorithmInfo algParam fail! ErrorCode:%d\n", st);
        return algFail();
    }
    // Enabled after its parameters, in the same order as the main handle.
    if ((st = x->common.SetEnable(&x->common, 1)) != 0) {
        GLOG(OSA_LOG_ERR, "SetEnable fail! ErrorCode:%d\n", st);
        return algFail();
    }
    GLOG(OSA_LOG_INFO, v->t.vdsAlgInfoInitSuccess);
    const char* videoInitFail =
        v == &kEpVariant ? "EP_VideoInit failed.\n" : "GATE_vdsVideoInfoInit failed.\n";
    // The video record is kept in g because feed compares each frame with it and sends it again
    // when the size or colour changes.
    WKFL_VIDEO_INFO* vi = &g->video;
    // Start values from the first input format of the service configuration. The frame rate is
    // passed in hundredths: a fixedFps of 25 becomes 2500. The cast comes before the
    // multiplication, so the product is formed without sign.
    WKFL_frameVideoMax(vi, g->f.svcCfg.viGrpCfg.fmt[0].imgFormat,
                       static_cast<uint32_t>(g->f.svcCfg.viGrpCfg.fixedFps) * 100u);
    // The main handle and the calibration handle have to work with the same picture size, so both
    // are sent the same record, here and again in feed.
    if ((st = WKFL_frameVideoInfo(h, vi)) != 0) {
        GLOG(OSA_LOG_ERR, v->t.updateMainVideoInfoFalied, st);
        GLOG(OSA_LOG_ERR, "%s", videoInitFail);
        return -1;
    }
    // The calibration functions are called with a pointer 8 bytes into the handle, not with its
    // start. The same shift is needed in feed and in release; a call with the plain pointer would
    // hand over the wrong address. createCali has made sure that the function pointer is not null.
    if ((st = g->cali->UpdateVideoInfo(reinterpret_cast<uint8_t*>(g->cali) + 8, vi)) != 0) {
        GLOG(OSA_LOG_ERR, v->t.updateCaliVideoInfoFailed, st);
        GLOG(OSA_LOG_ERR, "%s", videoInitFail);
        return -1;
    }
    GLOG(OSA_LOG_INFO, v->t.updateVideoInfoSuccess);
    // A command buffer of its own, so that g->algCmd keeps its contents. It serves the two
    // commands below one after the other.
    uint8_t cmd[128] = {};
    WKFL_frameAlgHead(cmd, 128, 0x2009);
    if ((st = WKFL_frameAlgCmd(h, cmd)) != 0) {
        // the gate's lines name its functions "Gate_...", electronic police's "EP_..."
        GLOG(OSA_LOG_ERR, v->t.caliSpeedModeFailed, st);
        GLOG(OSA_LOG_ERR, v->t.caliSpeedSourceFailed);
        return -1;
    }
    GLOG(OSA_LOG_INFO, "Set Cali Speed Source Success.\n");
    // The buffer is cleared before it is used again, so nothing of the former command is left in
    // it. The new command is 64 bytes long and fills only the first half.
    std::memset(cmd, 0, sizeof cmd);
    WKFL_frameAlgHead(cmd, 64, 0x2007);
    // The command carries the address of the calibration handle, not a copy of the handle. From
    // here on the main handle knows that address, so the calibration handle may be destroyed only
    // after the main one: detach ends the main handle, release the calibration.
    WKFL_wrPtr(cmd + 8, g->cali);
    if ((st = WKFL_frameAlgCmd(h, cmd)) != 0) {
        GLOG(OSA_LOG_ERR, "RegItsCalibrateHandle Failed, errorCode:%d.\n", st);
        GLOG(OSA_LOG_ERR, v->t.regCalibrateHandleFailed);
        return -1;
    }
    GLOG(OSA_LOG_INFO, "Set reg Calibrate Handle Success.\n");
    GLOG(OSA_LOG_INFO, v->t.preinitDone);
    return 0;
}

// Starts the calibration library and creates its one handle. It runs before preInit, which passes
// the handle's address to the plug-in. On failure it cleans nothing up; release does so from cali
// and caliInited.
int createCali(Gate* g) {
    int st;
    std::memset(&g->caliCap, 0, sizeof g->caliCap);
    std::memset(&g->caliInfo, 0, sizeof g->caliInfo);
    if ((st = ZVIVS_CALI_Init()) != 0) {
        GLOG(OSA_LOG_ERR, "ZVIVS_CALI_Init failed, errorCode:%d.\n", st);
        return -1;
    }
    // Noted at once and apart from the handle: if a later step here fails, cali is still null but
    // the library is running, and release must close it all the same.
    g->caliInited = 1;
    if ((st = ZVIVS_CALI_GetCap(&g->caliCap)) != 0) {
        GLOG(OSA_LOG_ERR, "ZVIVS_CALI_GetCap failed, errorCode:%d.\n", st);
        return -1;
    }
    // Set after the capability query, which writes into this record and could overwrite a type set
    // earlier.
    g->caliCap.handle_type = ZVIVS_CALI_HANDLE_TYPE;
    if ((st = ZVIVS_CALI_CreateHandle(&g->cali, &g->caliCap, nullptr)) != 0) {
        GLOG(OSA_LOG_ERR, "ZVIVS_CALI_CreateHandle failed, errorCode:%d.\n", st);
        return -1;
    }
    // A successful return code alone is not relied on. preInit and feed call UpdateVideoInfo
    // without a test of their own, so a handle that lacks it is refused here. DestoryHandle is not
    // tested at this point; release does that.
    if (g->cali == nullptr || g->cali->UpdateVideoInfo == nullptr ||
        g->cali->UpdateAlgorithmInfo == nullptr) {
        GLOG(OSA_LOG_ERR, "ZVIVS_CALI_CreateHandle CaliHandle is NULL.\n");
        return -1;
    }
    GLOG(OSA_LOG_INFO, "Create Calibrate Handle Success.\n");
    return 0;
}

// Starts one result thread with g as its argument. The flags are written before the thread exists,
// so that it can't see an exit request left from earlier; the release order makes them visible to
// the new thread.
int startThread(Gate* g, Task& t, OSA_ThrEntry entry, const char* name) {
    __atomic_store_n(&t.exitRequest, 0u, __ATOMIC_RELEASE);
    __atomic_store_n(&t.exitDone, 2u, __ATOMIC_RELEASE);
    const int st = WKFL_frameThread(entry, g, name, &t.thr);
    // The handle is put back to null, since stopThreads takes a non-null thr as a thread that it
    // has to end and wait for.
    if (st != 0) {
        t.thr = nullptr;
        t.exitDone = 0;
        GLOG(OSA_LOG_ERR, "OSA_thrCreateEx failed, status=%d!\n", st);
        return -1;
    }
    return 0;
}

// Ends both result threads and waits until each has left: the main one first, then the
// extension one, woken by its semaphore and an empty entry in the recognition queue.
void stopThreads(Gate* g) {
    // The texts come through the variant, so g->v must be set before this call. detach sees to
    // that when the set-up did not get that far.
    const GateTexts& t = g->v->t;
    // A null thr means that the thread was never started or has been ended already. Hence a second
    // call, for instance after a handle refused to end, does nothing here.
    if (g->mainTask.thr != nullptr) {
        // The request must be stored before the semaphore is posted. The other way round, the
        // thread could wake, find no request and go back to sleep, and the deletion below would
        // wait for it.
        __atomic_store_n(&g->mainTask.exitRequest, 1u, __ATOMIC_RELEASE);
        if (OSA_semPost(g->mainTask.sem) != 0) GLOG(OSA_LOG_ERR, t.semPostFailed);
        if (OSA_thrDelete(g->mainTask.thr) != 0) GLOG(OSA_LOG_ERR, "OSA_thrDelete fail! \n");
        g->mainTask.thr = nullptr;
        GLOG(OSA_LOG_INFO, t.mainTaskExit);
    }
    if (g->extTask.thr != nullptr) {
        __atomic_store_n(&g->extTask.exitRequest, 1u, __ATOMIC_RELEASE);
        // the thread drains the queue meanwhile, so the empty entry finds room at a later try
        for (int i = 0; OSA_quePut(g->hQueRecognition, nullptr, 1000) != 0; ++i) {
            GLOG(OSA_LOG_ERR, t.putNullRecognitionFailed);
            // Each failed try also posts the semaphore, so that a thread asleep there can get on
            // and make room in the queue. The loop gives up if that post fails or after the failed
            // try with i = 20, which makes 21 tries at most.
            if (OSA_semPost(g->extTask.sem) != 0 || i >= 20) break;
        }
        // Posted once more however the loop ended, because a put that succeeds at the first try
        // has not touched the semaphore yet.
        if (OSA_semPost(g->extTask.sem) != 0) GLOG(OSA_LOG_ERR, t.semPostFailed);
        if (OSA_thrDelete(g->extTask.thr) != 0) GLOG(OSA_LOG_ERR, "OSA_thrDelete fail! \n");
        g->extTask.thr = nullptr;
        GLOG(OSA_LOG_INFO, t.extTaskExit);
    }
}

// ---- the hooks of both modules
// --------------------------------------------------------------------
const GateVariant* variantOf(const WKFL_FRAME* f) {
    // Both modules use the same hooks, and the address of the module is what tells them apart. Any
    // module other than kGateModule is treated as electronic police.
    return f->mod == &kGateModule ? &kGateVariant : &kEpVariant;
}

// The slots and their queues, the result records, the rules, the calibration handle, both plug-in
// handles (chosen by the country area), the first format and both result threads.
int setup(WKFL_FRAME* f) {
    auto* g = wkfl::as<Gate>(f);
    // Set before all else: the log texts, the extension handle's fields and both result threads
    // read the variant through g.
    const GateVariant* v = g->v = variantOf(f);
    // The largest block a result can need: the block's own overhead for one section plus a full
    // result record. It stays the same for the whole life of the object and serves result as the
    // capacity of the block.
    g->resultSize = IVF_fmmCalcSize(1) + GATE_RESULT_BYTES;
    // Shared exit for a failed step; a null text adds no line. What has been created so far is
    // left in g, where each pointer is either valid or null, so release can tell what there is to
    // free.
    auto fail = [&](const char* text) {
        if (text != nullptr) GLOG(OSA_LOG_ERR, "%s", text);
        return -1;
    };
    OSA_QueAttrs qa{};
    // Each queue has room for all slots at once, so a slot can be put back without waiting.
    qa.maxElems = kSlots;
    if (OSA_queCreate(&qa, &g->hQueBuffer) != 0) {
        // The handle is put back to null after a failed creation, since release deletes each queue
        // whose handle is not null.
        g->hQueBuffer = nullptr;
        return fail("create QueBuffer failed!\n");
    }
    if (OSA_queCreate(&qa, &g->hQueRecognition) != 0) {
        g->hQueRecognition = nullptr;
        return fail("Create QueRecognition failed.\n");
    }
    if (OSA_queCreate(&qa, &g->hQueResult) != 0) {
        g->hQueResult = nullptr;
        return fail("create QueResult failed!\n");
    }
    // The memory comes zeroed, so the result pointers of slots that the loop below does not reach
    // stay null. Release depends on this when an allocation fails halfway.
    g->slots = static_cast<Slot*>(OSA_memUCallocAlign(sizeof(Slot) * kSlots, 0));
    if (g->slots == nullptr) return fail("OSA_memAlloc:fail!\n");
    for (uint32_t i = 0; i < kSlots; ++i) {
        Slot& s = g->slots[i];
        s.index = i;
        s.resultLen = GATE_RESULT_BYTES;
        s.result = static_cast<uint8_t*>(OSA_memUCallocAlign(GATE_RESULT_BYTES, 0));
        if (s.result == nullptr) return fail("malloc fail\n");
        // Every slot starts out free. From now on hQueBuffer hands out the slots, and a slot that
        // is not put back after use is lost to the pool.
        if (OSA_quePut(g->hQueBuffer, &s, OSA_TIMEOUT_NONE) != 0) return fail("OSA_quePut:fail!\n");
    }
    if (coreInit(&g->rc, v, f->chn) != 0) return fail(nullptr);
    // Three tables with GATE_RULES_MAX entries each: the rules, 72 bytes per rule for the regions
    // and 256 bytes per rule for the functions. They are tested together below; if only some were
    // allocated, release frees those.
    g->rules =
        static_cast<zvivs_rule_cfg_t*>(OSA_memUCallocAlign(sizeof *g->rules * GATE_RULES_MAX, 0));
    g->regions = static_cast<uint8_t*>(OSA_memUCallocAlign(72 * GATE_RULES_MAX, 0));
    g->funcs = static_cast<uint8_t*>(OSA_memUCallocAlign(256 * GATE_RULES_MAX, 0));
    if (g->rules == nullptr || g->regions == nullptr || g->funcs == nullptr) {
        GLOG(OSA_LOG_ERR, v->t.gateEpRuleMemallocFailed);
        return -1;
    }
    // Must come before preInit, which sends the video record to the calibration handle and
    // registers that handle with the plug-in.
    if (createCali(g) != 0) {
        GLOG(OSA_LOG_ERR, v->t.vdsCreateCalibrateHandleFailed);
        return -1;
    }
    // One byte longer than the field and zeroed, so a country code that fills its whole field
    // still ends in a zero.
    char code[sizeof f->pdInfo.countryCode + 1] = {};
    std::memcpy(code, f->pdInfo.countryCode, sizeof f->pdInfo.countryCode);
    g->countryArea = Traffic_getCountryArea(code);
    if (preInit(g) != 0) {
        GLOG(OSA_LOG_ERR, v->t.preInitFailed);
        return -1;
    }
    if (setDefaultFormat(g) != 0) {
        GLOG(OSA_LOG_ERR, v->t.setFormatFailed);
        return -1;
    }
    // Both semaphores exist before either thread starts, as the threads may wait on them at once.
    // If only the first can be created, release deletes it.
    if (OSA_semCreate(0, &g->mainTask.sem) != 0 || OSA_semCreate(0, &g->extTask.sem) != 0) {
        GLOG(OSA_LOG_WARN, "OSA_semCreate failed!\n");
        return -1;
    }
    // The threads come last because they work on the handles, queues and slots made above. If the
    // second one can't be started, the first is already running and has to be ended by detach.
    if (startThread(g, g->mainTask, mainResultThread, v->threads[0]) != 0 ||
        startThread(g, g->extTask, extResultThread, v->threads[1]) != 0)
        return -1;
    return 0;
}

// Asks the video source to pause. A refusal is logged, and 0 is returned in either case, so it
// does not hold up the deletion.
int stop(WKFL_FRAME* f) {
    GLOG(OSA_LOG_INFO, wkfl::as<Gate>(f)->v->t.stopVideoData);
    if (WKFL_frameVideo(f, SI_CTRL_PAUSE) != 0) {
        GLOG(OSA_LOG_ERR, "OpControl <STOP> err !!!\n");
        GLOG(OSA_LOG_ERR, "stop vsf videoData fail! ret:%d\n", -1);
    }
    return 0;
}

// Both result threads, then the main handle and the extension handle; a handle that refuses to
// end keeps everything it can still reach.
int detach(WKFL_FRAME* f) {
    auto* g = wkfl::as<Gate>(f);
    // A creation may end before its set-up named the variant; once it did, the result threads
    // read it until stopThreads joins them, so it is only written when still unset.
    if (g->v == nullptr) g->v = variantOf(f);
    // The threads go first, since they still work with both handles. After this call no result
    // thread touches g any more, and the handles can be ended.
    stopThreads(g);
    GLOG(OSA_LOG_INFO, g->v->t.algVdsDeinit);
    if (f->handle != nullptr) {
        // If the main handle refuses, the function ends here and the extension handle stays alive
        // as well. The threads are gone by then, and a repeated call passes over them.
        const int st = WKFL_vdsDestroy(f);
        if (st != 0) {
            GLOG(OSA_LOG_ERR, "Vds Main Alg Destroy failed, status:%d!\n", st);
            return -1;
        }
        GLOG(OSA_LOG_INFO, g->v->t.vdsMainHandleDestorySuccess);
    }
    if (g->ext != nullptr) {
        // A handle without a Destroy function counts as one that refuses to end: it gives -1 and
        // the pointer is kept.
        const int st =
            g->ext->common.Destroy != nullptr ? g->ext->common.Destroy(&g->ext->common) : -1;
        if (st != 0) {
            GLOG(OSA_LOG_ERR, "Vds Ext Alg Destroy failed, status:%d!\n", st);
            return -1;
        }
        // Cleared so that a repeated detach does not destroy the handle twice.
        g->ext = nullptr;
        GLOG(OSA_LOG_INFO, g->v->t.vdsExtHandleDestorySuccess);
    }
    return 0;
}

// The calibration handle; results still waiting for the second stage hold their frames, and
// finished results nobody fetched the reference their picture request added: both go back.
void release(WKFL_FRAME* f) {
    auto* g = wkfl::as<Gate>(f);
    // The main handle was given this pointer in preInit, so it must have been ended by detach
    // before this point.
    if (g->cali != nullptr) {
        GLOG(OSA_LOG_INFO, g->v->t.algCaliDeinit);
        // The handle is passed with the same shift of 8 bytes as in the video updates. A missing
        // function or a refusal is logged, and the clean-up goes on.
        if (g->cali->DestoryHandle == nullptr ||
            g->cali->DestoryHandle(reinterpret_cast<uint8_t*>(g->cali) + 8) != 0)
            GLOG(OSA_LOG_ERR, "Vds calibrate Alg Destroy failed, status:%d!\n", -1);
        g->cali = nullptr;
        GLOG(OSA_LOG_INFO, g->v->t.caliHandleDestorySuccess);
    }
    // Tested apart from cali, as the library may have been started without a handle being made. It
    // is closed after the handle, never before.
    if (g->caliInited) {
        const int st = ZVIVS_CALI_Deinit();
        if (st != 0) GLOG(OSA_LOG_ERR, "ZVIVS_CALI_Deinit fail! status:%d\n", st);
        g->caliInited = 0;
        GLOG(OSA_LOG_INFO, g->v->t.algCaliDeinitSuccess);
    }
    // The queues hold pointers into g->slots, so they have to be emptied before the slots are
    // freed. With no wait allowed, the loop ends as soon as the queue is empty. Null entries are
    // possible, because stopThreads puts one in to wake the extension thread.
    if (g->hQueRecognition != nullptr) {
        void* e = nullptr;
        while (OSA_queGet(g->hQueRecognition, &e, OSA_TIMEOUT_NONE) == 0)
            if (e != nullptr) releaseVideo(g, static_cast<Slot*>(e)->desc);
    }
    // Only slots with snapRef set still own a reference at this stage. Giving back a frame for the
    // others would release it once too often.
    if (g->hQueResult != nullptr) {
        void* e = nullptr;
        while (OSA_queGet(g->hQueResult, &e, OSA_TIMEOUT_NONE) == 0)
            if (e != nullptr && static_cast<Slot*>(e)->snapRef)
                releaseVideo(g, static_cast<Slot*>(e)->desc);
    }
    if (g->mainTask.sem != nullptr && OSA_semDelete(g->mainTask.sem) != 0)
        GLOG(OSA_LOG_ERR, "OSA_semDelete fail! \n");
    if (g->extTask.sem != nullptr && OSA_semDelete(g->extTask.sem) != 0)
        GLOG(OSA_LOG_ERR, "OSA_semDelete fail! \n");
    g->mainTask.sem = g->extTask.sem = nullptr;
    // The table holds the addresses of the handles, so the loop can clear the fields in g as well
    // as delete the queues.
    const struct {
        OSA_QueHndl* q;
        const char* text;
    } kQues[] = {{&g->hQueBuffer, "delete hQueBuffer failed.\n"},
                 {&g->hQueRecognition, "delete hQueRecognition failed.\n"},
                 {&g->hQueResult, "delete hQueResult failed.\n"}};
    for (const auto& q : kQues) {
        if (*q.q != nullptr && OSA_queDelete(*q.q) != 0) GLOG(OSA_LOG_ERR, "%s", q.text);
        *q.q = nullptr;
    }
    // A null result marks a slot that setup never reached. The records are freed first, as their
    // pointers lie inside the slot array.
    if (g->slots != nullptr) {
        for (uint32_t i = 0; i < kSlots; ++i)
            if (g->slots[i].result != nullptr) OSA_memUFree(g->slots[i].result);
        OSA_memUFree(g->slots);
        g->slots = nullptr;
    }
    if (g->rules != nullptr) OSA_memUFree(g->rules);
    g->rules = nullptr;
    for (uint8_t** p : {&g->regions, &g->funcs}) {
        if (*p != nullptr) OSA_memUFree(*p);
        *p = nullptr;
    }
    coreFree(&g->rc);
}

int command(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    return configure(wkfl::as<Gate>(f), hdr);
}

int resultSizeOf(WKFL_FRAME* f) {
    return static_cast<int>(wkfl::as<Gate>(f)->resultSize);
}

// Takes over the frame d. When the plug-in accepts it, the frame stays with the slot until the
// callbacks or result threads are done with it; on every other path releaseVideo gives it back
// here, exactly once. A caller must therefore not release the frame itself when it gets an error.
int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* g = wkfl::as<Gate>(f);
    const GateVariant* v = g->v;
    // While the workflow is disabled a frame is dropped and reported as success, without using a
    // slot.
    if (__atomic_load_n(&g->enable, __ATOMIC_ACQUIRE) == 0) {
        releaseVideo(g, *d);
        return 0;
    }
    void* e = nullptr;
    // There is no waiting for a free slot: if all kSlots are in use, this frame is given up and
    // the next one gets a new chance.
    const int qs = OSA_queGet(g->hQueBuffer, &e, OSA_TIMEOUT_NONE);
    if (qs != 0 || e == nullptr) {
        GLOG(OSA_LOG_ERR, v->t.getFreeFramebufferFailed);
        releaseVideo(g, *d);
        // A null entry taken from the queue with status 0 still has to count as a failure, hence
        // the -1.
        return qs != 0 ? qs : -1;
    }
    auto* s = static_cast<Slot*>(e);
    // The slot has been used before. result decides by the bits in kind, so a bit left over from
    // the last frame would make it deliver a record that was never filled.
    s->kind = 0;
    __atomic_store_n(&s->mark, 0u, __ATOMIC_RELEASE);
    // The slot keeps its own copy of the frame's description, since the frame is released later
    // from s->desc, when d may be gone.
    std::memcpy(&s->desc, d, sizeof s->desc);
    s->resultLen = GATE_RESULT_BYTES;
    std::memset(s->result, 0, GATE_RESULT_BYTES);
    int st = fillImage(g, s, -1, nullptr);
    if (st == 0) {
        const uint32_t colour = d->format == 3 ? 12u : 15u;
        WKFL_VIDEO_INFO* vi = &g->video;
        // The handles are told of the format only when it changes: a switch from 1920x1080 to
        // 1280x720 sends one update, and the frames that follow send none. The update must come
        // before the picture is submitted.
        if (vi->width != d->width || vi->height != d->height || vi->colour != colour) {
            vi->width = d->width;
            vi->height = d->height;
            vi->stride = vi->uvStride = d->stride;
            vi->colour = colour;
            // The main handle goes first, and the calibration handle is asked only if the main one
            // accepted. Either refusal leaves st non-zero, so the frame is not submitted.
            if ((st = WKFL_frameVideoInfo(f->handle, vi)) != 0) {
                GLOG(OSA_LOG_ERR, v->t.updateMainVideoInfoFailed, st);
            } else if ((st = g->cali->UpdateVideoInfo(reinterpret_cast<uint8_t*>(g->cali) + 8,
                                                      vi)) != 0) {
                GLOG(OSA_LOG_ERR, v->t.updateCaliVideoInfoFailed, st);
            }
            if (st != 0) GLOG(OSA_LOG_ERR, v->t.updateAlgVideoInfo);
        }
    }
    if (st == 0) {
        // A plain count that orders no other memory access, so relaxed is enough. It is raised
        // before the submission and thus also counts a frame that the plug-in then refuses.
        const uint32_t in = __atomic_add_fetch(&g->algInputCnt, 1u, __ATOMIC_RELAXED);
        if (g->printAlgCost) {
            // Replaces the time in the slot's copy by the current clock; d itself is left alone.
            // This has to be done before the picture is submitted.
            s->desc.timeStamp = OSA_getTimeOfJiffies();
            GLOG(OSA_LOG_INFO, "InputframeSeq:%d, CurTime:%llu, pObj->algInputCnt:%u.\n",
                 static_cast<int>(d->frmSeq), static_cast<unsigned long long>(s->desc.timeStamp),
                 in);
        }
        // An array of one pointer, to match the count 1 in the call and the batch size 1 the
        // handle was created with.
        zvivs_pic_v2_t* l[1] = {reinterpret_cast<zvivs_pic_v2_t*>(s->image)};
        st = f->handle->ProcessImageMulti(f->handle, 1, l, nullptr);
        // From the moment the call succeeds the slot belongs to the plug-in and the result side.
        // Another thread may already be working on it, or have put it back, so neither s nor the
        // frame may be touched after this.
        if (st == 0) return 0;
        GLOG(OSA_LOG_ERR, v->t.inputImageFailedErrCode, st);
    }
    // Common end for a failed picture, format update or submission. The slot goes back to the free
    // queue and the frame is released, in that order; releaseVideo takes d, so it does not need
    // the slot any more.
    GLOG(OSA_LOG_ERR, v->t.detectProcessFailed);
    if (OSA_quePut(g->hQueBuffer, s, OSA_TIMEOUT_NONE) != 0)
        GLOG(OSA_LOG_ERR, "[OSA_quePut]:fail!\n");
    releaseVideo(g, *d);
    return st != 0 ? st : -1;
}

// The result record of a slot as the one section of an fmm block.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* g = wkfl::as<Gate>(f);
    const GateVariant* v = g->v;
    void* e = nullptr;
    // Waits up to waitMs for a finished slot. A timeout and an empty entry both give -1, and there
    // is no slot to put back then.
    if (OSA_queGet(g->hQueResult, &e, waitMs) != 0 || e == nullptr) return -1;
    auto* s = static_cast<Slot*>(e);
    auto* o = static_cast<uint8_t*>(out);
    // The bit with value 2 in kind marks a slot whose record is to be delivered. A slot without it
    // goes straight back to the free queue.
    if ((s->kind & 2u) != 0) {
        // Marks the output as holding no result before anything can fail. Every failing step below
        // simply leaves this mark in place, and the real head is written only at the very end. The
        // function still returns 0 then, so a caller has to read the head to know whether there is
        // a result.
        WKFL_frameNoResult(o);
        uint32_t data = wkfl::bodyOf<gate::ResultHead>(s->result, sizeof(gate::ResultHead)).dataLen;
        // The length comes out of the record itself and is limited to what fits behind the head. A
        // length 100 bytes too large is cut to GATE_RESULT_BYTES - GATE_HEAD_BYTES, so len is at
        // most GATE_RESULT_BYTES and the copy below stays inside the slot's record.
        if (data > GATE_RESULT_BYTES - GATE_HEAD_BYTES) data = GATE_RESULT_BYTES - GATE_HEAD_BYTES;
        const uint32_t len = GATE_HEAD_BYTES + data;
        // The block is built directly in the caller's memory, 8 bytes in; the bytes before it
        // belong to the result head.
        IVF_FMM_DESC fd{o + 8, g->resultSize};
        IVF_FMM_HANDLE fmm = nullptr;
        if (IVF_fmmCreate(&fd, &fmm) != 0) {
            fmm = nullptr;
            GLOG(OSA_LOG_ERR, v->t.fmmCreateFailed);
        } else {
            IVF_FMM_AHDR_INFO a{GATE_AREA_TYPE, 0, 1};
            const bool area = IVF_fmmAddAhdr(fmm, &a) == 0;
            if (!area) GLOG(OSA_LOG_ERR, v->t.fmmCreateFailed);
            // Takes len bytes out of the block itself, so the record is copied just once, to its
            // final place. Without an area header no memory is asked for.
            auto* mem = area ? static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, len)) : nullptr;
            if (area && mem == nullptr) {
                GLOG(OSA_LOG_ERR, v->t.fmmGetShdrMemFailed);
            } else if (mem != nullptr) {
                std::memcpy(mem, s->result, len);
                IVF_FMM_SHDR_INFO sh{0, mem, len};
                if (IVF_fmmAddShdr(fmm, &sh) != 0) {
                    GLOG(OSA_LOG_ERR, v->t.fmmAddShdrFailed);
                } else {
                    // A request for 0 bytes takes nothing and returns the current write position.
                    // Its distance from the start of the block is the space used: a position 500
                    // bytes behind o + 8 gives 500, and a tail of 20 bytes would make the length
                    // in the head 520.
                    const auto used = static_cast<uint32_t>(
                        static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) - (o + 8));
                    WKFL_frameResultHead(o, used + IVF_fmmGetTailSize(fmm));
                }
            }
        }
        // Frees the handle only; the finished block lies in the caller's memory. After a failed
        // creation fmm is null and there is nothing to delete.
        if (fmm != nullptr && IVF_fmmDelete(fmm) != 0) GLOG(OSA_LOG_ERR, v->t.fmmDeleteFailed);
    }
    // The slot goes back even if the block could not be built. Otherwise every such failure would
    // cost a slot, and after kSlots of them feed would find none left.
    if (OSA_quePut(g->hQueBuffer, s, OSA_TIMEOUT_NONE) != 0) {
        GLOG(OSA_LOG_ERR, "[%s] QUE Put failed \n",
             v == &kGateVariant ? "WKFL_gateGetResult" : "WKFL_epGetResult");
        return -1;
    }
    return 0;
}

}  // namespace

// Hooks and texts of the gate workflow. The number 0x50415353, the scene 6 and the main thread's
// name also stand in kGateVariant, so a change has to be made in both places. The fields are given
// in their order of declaration. variantOf compares with the address of this object, so it must
// stay a single one.
const WKFL_MODULE kGateModule = {
    .k = {"gate", "%s", 0x50415353u, kSlots, "GATE_getMainResultFunc", -1, "ASSERT\r\n",
          "ASSERT\r\n"},
    .alloc = wkfl::allocOf<Gate>,
    .free = wkfl::freeOf<Gate>,
    .enter = wkfl::info("WKFL_gateCreate\n"),
    .nullParam =
        wkfl::err("Param err: WKFL_gateCreate fail, pParam %p, phWkf %p\n", wkfl::Args::Ptrs),
    .nullHandle =
        wkfl::err("Param err: WKFL_gateCreate fail, pParam %p, phWkf %p\n", wkfl::Args::Ptrs),
    .noObject = wkfl::err("Alloc err: create gate object failed\n"),
    .noLock = wkfl::err("create mutex fail! ret:-1\n"),
    .pdScene = 6,
    .svcCfg = wkfl::err("Get svc config failed \n"),
    .setup = setup,
    .console = debugCmd,
    .consoleFail = wkfl::warn("gate, IVF_debugRegister failed!\n"),
    .consoleSoft = true,
    .createFailed = wkfl::err("WKFL_gateCreate fail!\n"),
    .stop = stop,
    .detach = detach,
    .release = release,
    .uninitFail =
        wkfl::err("ZVIVS_VDS_UnInit fail! status:%d\n").then("Gate Alg Vds Deinit Success.\n"),
    .uninitOk = wkfl::info("Gate VDS UnInit Success.\n ").then("Gate Alg Vds Deinit Success.\n"),
    .deleted = wkfl::info("WKFL_gateDelete Successful.\n"),
    .nullMsg = wkfl::err("param invaild\n"),
    .received = wkfl::info("gate:config receive cmd=%s\n", wkfl::Args::Tag),
    .configured = wkfl::info("gate:config done cmd=%s\n", wkfl::Args::Tag),
    .command = command,
    .nullOut = wkfl::err("gate, pReportInfo is null\n"),
    .feed = feed,
    .result = result,
    .size = resultSizeOf,
    .badSize = -1,
    .cpuMask = WKFL_TRAFFIC_CPU_MASK,
    .modeWord = WKFL_TRAFFIC_MODE,
};

// The same hooks as the gate's, with the texts of electronic police. The number 0x53444550, the
// scene 34 and the thread name repeat those of kEpVariant. Behaviour that should differ between
// the two belongs in the variant table, not in a second set of hooks here.
const WKFL_MODULE kEpModule = {
    .k = {"ep", "%s", 0x53444550u, kSlots, "EP_getMainResultFunc", -1, "ASSERT\r\n", "ASSERT\r\n"},
    .alloc = wkfl::allocOf<Gate>,
    .free = wkfl::freeOf<Gate>,
    .enter = wkfl::info("WKFL_epCreate\n"),
    .nullParam =
        wkfl::err("Param err: WKFL_epCreate fail, pParam %p, phWkf %p\n", wkfl::Args::Ptrs),
    .nullHandle =
        wkfl::err("Param err: WKFL_epCreate fail, pParam %p, phWkf %p\n", wkfl::Args::Ptrs),
    .noObject = wkfl::err("Alloc err: create ep object failed\n"),
    .noLock = wkfl::err("create mutex fail! ret:-1\n"),
    .pdScene = 34,
    .svcCfg = wkfl::err("Get svc config failed \n"),
    .setup = setup,
    .console = debugCmd,
    .consoleFail = wkfl::warn("ep, IVF_debugRegister failed!\n"),
    .consoleSoft = true,
    .createFailed = wkfl::err("WKFL_epCreate fail!\n"),
    .stop = stop,
    .detach = detach,
    .release = release,
    .uninitFail =
        wkfl::err("ZVIVS_VDS_UnInit fail! status:%d\n").then("Ep Alg Vds Deinit Success.\n"),
    .uninitOk = wkfl::info("Ep VDS UnInit Success.\n ").then("Ep Alg Vds Deinit Success.\n"),
    .deleted = wkfl::info("WKFL_epDelete Successful.\n"),
    .nullMsg = wkfl::err("param invaild\n"),
    .received = wkfl::info("ep:config receive cmd=%s\n", wkfl::Args::Tag),
    .configured = wkfl::info("ep:config done cmd=%s\n", wkfl::Args::Tag),
    .command = command,
    .nullOut = wkfl::err("ep, pReportInfo is null\n"),
    .feed = feed,
    .result = result,
    .size = resultSizeOf,
    .badSize = -1,
    .cpuMask = WKFL_TRAFFIC_CPU_MASK,
    .modeWord = WKFL_TRAFFIC_MODE,
};

}  // namespace gate

// Has C linkage, so it can be called by its plain name without the types of the gate namespace.
// The module is a template argument, which works because kGateModule is one fixed object with
// static storage.
extern "C" const WkfBox* WKFL_gateRow(void) {
    return wkfl::rowOf<gate::kGateModule>();
}
