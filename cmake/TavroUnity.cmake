# The typed model instantiates the same class templates in every file that
# uses its classes; compiled a few files together (one unit per group of
# size files) they build in a fraction of the time. Files named in ALONE
# (file-local helpers that clash with another file's) compile on their own.
function(tavro_unity_groups target)
  cmake_parse_arguments(ARG "" "PREFIX;SIZE" "FILES;ALONE" ${ARGN})
  set(index 0)
  foreach(f ${ARG_FILES})
    get_filename_component(base ${f} NAME)
    if(NOT base IN_LIST ARG_ALONE)
      math(EXPR group "${index} / ${ARG_SIZE}")
      set_source_files_properties(${f} PROPERTIES UNITY_GROUP ${ARG_PREFIX}${group})
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
