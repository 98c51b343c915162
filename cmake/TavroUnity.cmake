# The typed model instantiates the same class templates in every file that
# uses its classes; compiled a few files together (one unit per group of
# size files) they build in a fraction of the time. Files named in ALONE
# (file-local helpers that clash with another file's) compile on their own.
# A unit's time is mostly the headers it parses and the templates it
# instantiates, not its files' own code: twelve files take about 1.4 times
# what four take, so groups are about a dozen files (the largest unit needs
# a little over 1 GB of compiler memory). File-local names must therefore
# differ between the files of a folder.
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

# The same over a whole program: the files of each folder are compiled SIZE
# at a time (a folder's files share most of their headers); files named in
# ALONE compile on their own.
function(tavro_unity_folders target)
  cmake_parse_arguments(ARG "" "BASE;SIZE" "FILES;ALONE" ${ARGN})
  set(folders)
  foreach(f ${ARG_FILES})
    get_filename_component(d ${f} DIRECTORY)
    list(APPEND folders ${d})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(d ${folders})
    set(members)
    foreach(f ${ARG_FILES})
      get_filename_component(fd ${f} DIRECTORY)
      if(fd STREQUAL d)
        list(APPEND members ${f})
      endif()
    endforeach()
    file(RELATIVE_PATH rel ${ARG_BASE} ${d})
    string(MAKE_C_IDENTIFIER "${target}_${rel}_" prefix)
    tavro_unity_groups(${target} PREFIX ${prefix} SIZE ${ARG_SIZE} FILES ${members} ALONE ${ARG_ALONE})
  endforeach()
endfunction()

# The files of a whole target (in path order) as units of at most SIZE files,
# the units of nearly equal size: for targets of many small folders, whose
# units would otherwise each hold a folder's few files and parse the same
# framework headers again. File-local names must then differ across the
# target's folders. Files named in ALONE compile on their own.
function(tavro_unity_pooled target)
  cmake_parse_arguments(ARG "" "PREFIX;SIZE" "FILES;ALONE" ${ARGN})
  set(pooled)
  foreach(f ${ARG_FILES})
    get_filename_component(base ${f} NAME)
    if(NOT base IN_LIST ARG_ALONE)
      list(APPEND pooled ${f})
    endif()
  endforeach()
  list(LENGTH pooled count)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR units "(${count} + ${ARG_SIZE} - 1) / ${ARG_SIZE}")
  set(index 0)
  foreach(f ${pooled})
    math(EXPR group "${index} * ${units} / ${count}")
    set_source_files_properties(${f} PROPERTIES UNITY_GROUP ${ARG_PREFIX}${group})
    math(EXPR index "${index} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
