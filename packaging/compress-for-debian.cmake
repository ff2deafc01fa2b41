# Runs in CPack's staging folder before the packages are made: man pages and
# changelogs are compressed as Debian's policy asks (gzip -9n: no name or time
# stamp, so two builds give the same bytes).
file(GLOB_RECURSE candidates "${CPACK_TEMPORARY_DIRECTORY}/*")
list(FILTER candidates INCLUDE REGEX "(/man/man[1-9]/[^/]+\\.[1-9]|/doc/[^/]+/changelog)$")
foreach(file IN LISTS candidates)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()
