#include "app/anls/anls_services.h"

#include "app/anls/FeatureCompare.h"
#include "app/anls/FeatureService.h"
#include "app/anls/GateDesign.h"
#include "app/anls/atc_vlm_service.h"
#include "app/anls/bmd_service.h"
#include "app/anls/cdm_service.h"
#include "app/anls/faceals_service.h"
#include "app/anls/fod_service.h"
#include "app/anls/ilb_service.h"
#include "app/anls/ivs_service.h"
#include "app/anls/object_service.h"
#include "app/anls/park_service.h"
#include "app/anls/pc_service.h"
#include "app/anls/ptd_service.h"
#include "app/anls/roadevents_service.h"
#include "app/anls/rpsd_service.h"
#include "app/anls/smokefire_service.h"
#include "app/anls/tds_service.h"
#include "app/anls/tfom_service.h"
#include "app/anls/tid_service.h"
#include "app/anls/was_service.h"
#include "app/anls/worksuitMonitor_service.h"

extern "C" {

const ANLS_IF_ROW ANLS_ifRows[] = {
    {IVS_SLOT, ANLS_ivsVdsCreate},
    {PC_SLOT, ANLS_pcCreate},
    {BMD_SLOT, ANLS_bmdVdsCreate},
    {OBJ_SLOT, ANLS_objectCreate},
    {FACE_SLOT_DETECT, ANLS_faceAlsCreate},
    {FACE_SLOT_RECOGNITION, ANLS_faceAlsCreate},
    {FC_SLOT, FTAL_featureCompareCreate},
    {FE_SLOT, FTAL_FaceFeatureCreate},
    {WSM_SLOT, ANLS_wsmCreate},
    {WSFC_SLOT, WS_featureCompareCreate},
    {SMOKEFIRE_SLOT, ANLS_smokeFireCreate},
    {CDM_SLOT, ANLS_cdmCreate},
    {PTD_SLOT, ANLS_ptdCreate},
    {WAS_SLOT, ANLS_wasCreate},
    {WSFE_SLOT, FTAL_WorksuitFeatureCreate},
    {ILB_SLOT, ANLS_ilbCreate},
    {FOD_SLOT, ANLS_fodCreate},
    {TDS_SLOT, ANLS_tdsCreate},
    {TFOM_SLOT, ANLS_tfomCreate},
    {ATC_SLOT, ANLS_atcCreate},
    {RPSD_SLOT, ANLS_rpsdCreate},
    {GATE_SLOT, ANLS_gateCreate},
    {EP_SLOT, ANLS_epCreate},
    {PARK_SLOT, ANLS_parkCreate},
    {TID_SLOT, ANLS_tidCreate},
    {TRED_SLOT, ANLS_tredCreate},
};
const uint32_t ANLS_ifRowNum = sizeof ANLS_ifRows / sizeof ANLS_ifRows[0];

}  // extern "C"
