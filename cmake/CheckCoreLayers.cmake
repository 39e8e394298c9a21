# Fails the build when a core source includes a folder of a higher layer: the
# core folders build on each other in one direction only, lowest first.
# Called with -DSOURCE_DIR=src -DLAYERS="support|settings|..." -DSTAMP=file
#
# KNOWN_BACK_EDGES lists the includes against the direction that are still to
# be undone, as "file -> folder"; nothing else may be added to it.
string(REPLACE "|" ";" LAYERS "${LAYERS}")
set(KNOWN_BACK_EDGES
  # The open-by-extension and Save As dispatch still sit with the transcript
  # formats; they belong to the application layer.
  "transcript/format_loaders.cpp -> timestamps"
  "transcript/media_locator.cpp -> app"
  "transcript/save_as.cpp -> package"
  "transcript/transcript_formats.cpp -> package"
)
set(offenders "")
list(LENGTH LAYERS layer_count)
math(EXPR last "${layer_count} - 1")
foreach(index RANGE ${last})
  list(GET LAYERS ${index} dir)
  file(GLOB files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${dir}/*.h" "${SOURCE_DIR}/${dir}/*.cpp")
  foreach(f IN LISTS files)
    file(STRINGS "${SOURCE_DIR}/${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${line}")
      list(FIND LAYERS "${target}" target_index)
      list(FIND KNOWN_BACK_EDGES "${f} -> ${target}" known)
      if(target_index GREATER index)
        if(known LESS 0)
          list(APPEND offenders "${f} includes ${target}/, a layer above ${dir}/")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(JOIN LAYERS " < " order)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "Core folders may include only their own layer and those below (${order}):\n  ${text}")
endif()
file(TOUCH "${STAMP}")
