# Read by cpack before it builds a package. Without dpkg-shlibdeps (or the `file` program it needs to
# find the binaries) the Debian generator quietly leaves out every library dependency, and the
# package installs but cannot start; refuse to build such a package.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool dpkg-shlibdeps file)
    find_program(korvatelis_tool_${tool} ${tool})
    if(NOT korvatelis_tool_${tool})
      message(FATAL_ERROR "'${tool}' not found: a Debian package built without it would not declare "
                          "the libraries it needs. Install file and dpkg-dev, or use ./scripts/package.")
    endif()
  endforeach()
endif()
