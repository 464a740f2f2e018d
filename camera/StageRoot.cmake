# Lays out the camera-root image: the skeleton of this folder, the files the plug-in ships and
# what the build made, each where the camera's configuration names it. Run with cmake -P:
#   -DSRC=<camera folder> -DTOP=<source tree> -DOUT=<image> -DSDK=<libovra_sdk.so>
#   [-DCLOCK=<libkv_clock_standin.so>]
#   -DPLUGIN=<libzvivs_sdk_ivs_debug.so> -DPACKAGES=<detector package folder>
#   [-DVLM_PLUGIN=<libzvivs_sdk_ivs_vlm_debug.so> -DVLM_MODELS=<re-judging model folder>]
foreach(v SRC TOP OUT SDK PLUGIN PACKAGES)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "StageRoot: ${v} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
file(COPY ${SRC}/app DESTINATION ${OUT})

# The platform SDK, opened by the program as "/libsoc/libovra_sdk.so".
file(COPY ${SDK} DESTINATION ${OUT}/libsoc)
# The camera's wall clock, which the launchers load when a scenario sets it ("clock" of
# platform.json, camera/README.md).
if(DEFINED CLOCK AND EXISTS ${CLOCK})
  file(COPY ${CLOCK} DESTINATION ${OUT}/libsoc)
endif()

# The plug-in, named by the IVS entry of "./pd/sys_ai_pd_cfg".
set(alg ${OUT}/app/alg)
file(COPY ${PLUGIN} DESTINATION ${alg})

# The plug-in's configuration file and pipelines, "./alg/ivsCfg/model/".
set(model ${alg}/ivsCfg/model)
file(GLOB cfgs ${TOP}/plugins/ivs/cfg/*)
file(COPY ${cfgs} DESTINATION ${model})

# The algorithms' own files lie where the plug-in configuration's model paths point ("./", the
# program's working directory): the tracker's and the behaviour engine's settings, the detector.
set(app ${OUT}/app)
foreach(f ${TOP}/plugins/ivs/tracker/config/mot_init_config.json
          ${TOP}/plugins/ivs/behaviour/config/balg_tba_normal.json)
  if(EXISTS ${f})
    file(COPY ${f} DESTINATION ${app})
  endif()
endforeach()

# Detector packages and the build's package key (the model zoo's packages of the simulated
# camera): the detector's model path "od_ivs_cnn.model" holds the bright-shape detector, which
# finds the scene's walker; all four (bright_square, objects for things of no known kind, empty
# for the motion road, hog for real video) stand in "./alg/ivsCfg/model/detectors/" for a scenario
# to swap in.
foreach(d bright_square objects empty hog)
  if(EXISTS ${PACKAGES}/${d})
    file(COPY ${PACKAGES}/${d} DESTINATION ${model}/detectors)
  endif()
endforeach()
if(EXISTS ${PACKAGES}/model.key)
  file(COPY ${PACKAGES}/model.key DESTINATION ${model})
endif()
if(EXISTS ${PACKAGES}/bright_square)
  file(GLOB detector ${PACKAGES}/bright_square/*)
  file(COPY ${detector} DESTINATION ${app}/od_ivs_cnn.model)
endif()

# The scene-change detector of the behaviour engine's left- and taken-object rules, in "./" (the
# engine's model path) with its key beside it as "<package without .nnx>.key" (KEY_FILE).
if(DEFINED CHANGE_MODELS AND EXISTS ${CHANGE_MODELS}/model.key)
  file(GLOB change_packages ${CHANGE_MODELS}/*.nnx)
  file(COPY ${change_packages} DESTINATION ${app})
  foreach(p ${change_packages})
    get_filename_component(stem ${p} NAME_WLE)
    file(COPY_FILE ${CHANGE_MODELS}/model.key ${app}/${stem}.key)
  endforeach()
endif()

# The stand-ins of the outside plug-ins ("|"-separated), which the other business lines' entries of
# "./pd/sys_ai_pd_cfg" name in "./alg/".
if(DEFINED ALG_PLUGINS AND NOT ALG_PLUGINS STREQUAL "")
  string(REPLACE "|" ";" alg_plugins "${ALG_PLUGINS}")
  file(COPY ${alg_plugins} DESTINATION ${alg})
endif()

# The re-judging plug-in of the second stage, "./alg/libzvivs_sdk_ivs_vlm_debug.so", with its graph
# file "./alg/ivsVlmCfg/cfg/ivs_model_cfg" and its model directory "./alg/ivsVlmCfg/model/": the
# shipped files, then the plugins' packages and side files made by this build.
if(DEFINED VLM_PLUGIN AND EXISTS ${VLM_PLUGIN})
  file(COPY ${VLM_PLUGIN} DESTINATION ${alg})
  file(COPY ${TOP}/plugins/ids/cfg/ivs_model_cfg DESTINATION ${alg}/ivsVlmCfg/cfg)
  file(GLOB vlm_cfgs ${TOP}/plugins/ids/cfg/model/*)
  file(COPY ${vlm_cfgs} DESTINATION ${alg}/ivsVlmCfg/model)
  if(DEFINED VLM_MODELS AND EXISTS ${VLM_MODELS})
    file(GLOB vlm_models ${VLM_MODELS}/*.nnx ${VLM_MODELS}/model.key ${VLM_MODELS}/prompt_manager.json
         ${VLM_MODELS}/vocab.txt ${VLM_MODELS}/all_array.bin ${VLM_MODELS}/all_text.txt)
    file(COPY ${vlm_models} DESTINATION ${alg}/ivsVlmCfg/model)
    # The camera runs with KEY_FILE set: the model zoo reads each package's key from
    # "<package without .nnx>.key" beside it, so every package gets the build's key there.
    file(GLOB vlm_packages ${VLM_MODELS}/*.nnx)
    if(EXISTS ${VLM_MODELS}/model.key)
      foreach(p ${vlm_packages})
        get_filename_component(stem ${p} NAME_WLE)
        file(COPY_FILE ${VLM_MODELS}/model.key ${alg}/ivsVlmCfg/model/${stem}.key)
      endforeach()
    endif()
  endif()
endif()
