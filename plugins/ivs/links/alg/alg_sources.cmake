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
# The libraries behind the bridges, named by their first entry points so that an archive member is
# pulled in for the bridges' weak references.
set(KV_IVS_ALG_LIBS kv_plugin_zoo kv_ivs_motion kv_ivs_tracker kv_ivs_behaviour)
set(KV_IVS_ALG_LIB_MEMBERS
  -Wl,-u,ZV_OD_IVS_CNN_Init -Wl,-u,ZV_OD_IVS_CNN_ProcessV1 -Wl,-u,ZVIVS_OD_Control
  -Wl,-u,ZVIVS_ALG_MOTDECT_Init -Wl,-u,ZV_OD_MOV_Init
  -Wl,-u,ZVIVS_ALG_MOT_Init -Wl,-u,ZVIVS_ALG_TBA_ARTICLE_Init)
