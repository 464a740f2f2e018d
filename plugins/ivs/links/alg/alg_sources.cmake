# The link objects and their bridges: compiled into the plug-in itself (their descriptor
# initialisers replace the business layer's weak defaults, which an archive member would not) and
# into kv_ivs_algs for the tests and benchmarks.
set(KV_IVS_ALG_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KV_IVS_ALG_SOURCES
  ${KV_IVS_ALG_DIR}/zvivs_alg_module.cpp
  ${KV_IVS_ALG_DIR}/zvivs_sdk_alg_od_ivs_cnn.cpp
  ${KV_IVS_ALG_DIR}/zvivs_sdk_alg_od_ivs_cnn_v1.cpp
  ${KV_IVS_ALG_DIR}/zvivs_sdk_alg_ot_ivs_cnn.cpp
  ${KV_IVS_ALG_DIR}/zvivs_sdk_alg_ot_ivs_cnn_v3.cpp
  ${KV_IVS_ALG_DIR}/zvivs_sdk_alg_article.cpp
  ${KV_IVS_ALG_DIR}/zvivs_sdk_alg_article_v1.cpp
  ${KV_IVS_ALG_DIR}/zvivs_sdk_alg_md.cpp
  ${KV_IVS_ALG_DIR}/zvivs_sdk_alg_md_v1.cpp
  ${KV_IVS_ALG_DIR}/zvivs_sdk_alg_od_cnn_mov.cpp
  ${KV_IVS_ALG_DIR}/zvivs_sdk_alg_od_cnn_mov_v1.cpp
)
# The libraries behind the bridges, named by every entry point the bridges call: the bridges'
# references are weak, which alone would not pull an archive member in.
set(KV_IVS_ALG_LIBS kv_plugin_zoo kv_ivs_motion kv_ivs_tracker kv_ivs_behaviour kv_ivs_rules)
set(KV_IVS_ALG_ZOO_MEMBERS ZV_OD_IVS_CNN_Init ZV_OD_IVS_CNN_Uninit OD_IVS_CNN_CalcMemSize ZV_OD_IVS_CNN_Create
    ZV_OD_IVS_CNN_ProcessV1 ZV_OD_IVS_CNN_Destroy ZVIVS_OD_Control ZV_OD_IVS_CNN_GetFeatureByLayerid)
set(KV_IVS_ALG_MOTION_MEMBERS ZVIVS_ALG_MOTDECT_Init ZVIVS_ALG_MOTDECT_DeInit ZVIVS_ALG_MOTDECT_Create
    ZVIVS_ALG_MOTDECT_Process ZVIVS_ALG_MOTDECT_Control ZVIVS_ALG_MOTDECT_Release ZV_OD_MOV_Init ZV_OD_MOV_DeInit
    ZV_OD_MOV_Create ZV_OD_MOV_Process ZV_OD_MOV_Control ZV_OD_MOV_Destroy)
set(KV_IVS_ALG_TRACKER_MEMBERS ZVIVS_ALG_MOT_Init ZVIVS_ALG_MOT_DeInit ZVIVS_ALG_MOT_Create ZVIVS_ALG_MOT_Control
    ZVIVS_ALG_MOT_Release)
set(KV_IVS_ALG_BEHAVIOUR_MEMBERS ZVIVS_ALG_TBA_ARTICLE_Init ZVIVS_ALG_TBA_ARTICLE_DeInit ZVIVS_ALG_TBA_ARTICLE_Create
    ZVIVS_ALG_TBA_ARTICLE_Control ZVIVS_ALG_TBA_ARTICLE_Process ZVIVS_ALG_TBA_ARTICLE_Release)
# The engine's rule modules, which register themselves with it as their list loads.
set(KV_IVS_ALG_RULES_MEMBERS balg_rule_register_modules)
# kv_ivs_alg_members(<out> <member lists...>): -Wl,-u options of the named symbols.
function(kv_ivs_alg_members out)
  set(opts)
  foreach(list ${ARGN})
    foreach(sym ${${list}})
      list(APPEND opts -Wl,-u,${sym})
    endforeach()
  endforeach()
  set(${out} ${opts} PARENT_SCOPE)
endfunction()
kv_ivs_alg_members(KV_IVS_ALG_LIB_MEMBERS KV_IVS_ALG_ZOO_MEMBERS KV_IVS_ALG_MOTION_MEMBERS KV_IVS_ALG_TRACKER_MEMBERS
                   KV_IVS_ALG_BEHAVIOUR_MEMBERS KV_IVS_ALG_RULES_MEMBERS)
