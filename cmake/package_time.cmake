# Read by cpack before it packs: the package's files, and the archives that hold them, take the
# time of the commit they are built from (SOURCE_DATE_EPOCH, which CPack follows), so that two
# builds of one commit give the same bytes. A SOURCE_DATE_EPOCH given from outside stands;
# outside a git checkout the files keep the build's time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_TORVIK_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE status)
  if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  else()
    message(STATUS "Not a git checkout: the package's files keep the build's time")
  endif()
endif()
