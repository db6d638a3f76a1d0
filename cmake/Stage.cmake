# Stages the run tree: every data folder the directory variables name, and data/.
set(TNH_DATA_FOLDERS system textures scripts languages maps models sounds music shaders
    gfxprogs demos saves screenshots objects profiles movies 3dfiles)
string(REPLACE ";" "," TNH_DATA_FOLDER_ARG "${TNH_DATA_FOLDERS}")
add_custom_target(stage_run ALL
    COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/data -DDST=${TNH_RUN_DIR}
            -DFOLDERS=${TNH_DATA_FOLDER_ARG} -P ${PROJECT_SOURCE_DIR}/cmake/StageData.cmake
    COMMENT "Staging the run tree in ${TNH_RUN_DIR}")
