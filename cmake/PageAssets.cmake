# zy_pack_page(OUTPUT file.cpp FOLDER dir FUNCTION name)
# Packs every file of FOLDER into OUTPUT with the build's own packer, again whenever a file of
# the folder changes, appears or goes.
function(zy_pack_page)
  cmake_parse_arguments(ARG "" "OUTPUT;FOLDER;FUNCTION" "" ${ARGN})
  file(GLOB_RECURSE page_files CONFIGURE_DEPENDS "${ARG_FOLDER}/*")
  # The listing changes when a file appears or goes, which a list of dependencies alone
  # would not notice for a file that is gone.
  string(REPLACE ";" "\n" listing "${page_files}")
  file(CONFIGURE OUTPUT ${ARG_OUTPUT}.inputs CONTENT "${listing}\n")
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND zy-pack-page-assets ${ARG_FOLDER} ${ARG_OUTPUT} ${ARG_FUNCTION}
    DEPENDS zy-pack-page-assets ${page_files} ${ARG_OUTPUT}.inputs
    VERBATIM)
endfunction()
