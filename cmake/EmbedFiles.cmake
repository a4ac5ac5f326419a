# zy_embed_files(OUTPUT file.cpp HEADER include/path.h NAMESPACE ns NAMES a b FILES x y)
# Generates OUTPUT at build time from FILES, again whenever one of them changes.
function(zy_embed_files)
  cmake_parse_arguments(ARG "" "OUTPUT;HEADER;NAMESPACE" "NAMES;FILES" ${ARGN})
  string(REPLACE ";" "|" names "${ARG_NAMES}")
  string(REPLACE ";" "|" files "${ARG_FILES}")
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${ARG_OUTPUT} -DHEADER=${ARG_HEADER}
            -DNAMESPACE=${ARG_NAMESPACE} "-DNAMES=${names}" "-DFILES=${files}"
            -P ${PROJECT_SOURCE_DIR}/tools/embed_files.cmake
    DEPENDS ${ARG_FILES} ${PROJECT_SOURCE_DIR}/tools/embed_files.cmake
    VERBATIM)
endfunction()
