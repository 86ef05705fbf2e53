# What cmake --install puts in place, and the Debian package CPack makes of
# it (make package). The Windows zip is made from both Windows trees at once,
# by scripts/windows-zip.
include(GNUInstallDirs)
install(TARGETS sortbench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md packaging/usage.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(NOT WIN32)
  # Debian's copyright file is the license in its machine-readable format,
  # each line of text indented and a blank line a lone point.
  file(STRINGS LICENSE license_lines)
  set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
                "Upstream-Name: sortbench\n\nFiles: *\nCopyright: 2027 the sortbench developers\nLicense: Expat\n")
  foreach(line IN LISTS license_lines)
    if(line STREQUAL "")
      string(APPEND copyright " .\n")
    else()
      string(APPEND copyright " ${line}\n")
    endif()
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/copyright ${copyright})
  configure_file(packaging/sortbench.1.in sortbench.1 @ONLY)
  # Compressed without a name or time, so the same every build.
  execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/sortbench.1
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/sortbench.1.gz COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE packaging/changelog)
  install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_BINARY_DIR}/sortbench.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The program is built by the time anything is installed (make package
# builds it first): installing needs no rebuild of the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sortbench)
set(CPACK_PACKAGE_VENDOR "the sortbench developers")
set(CPACK_PACKAGE_CONTACT "sortbench developers <sortbench@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary, then the long description (CPack indents its lines).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "which of two stable sorts is faster on this PC
sortbench times a top-down merge sort against the dolvane sort, a three-way
counting-distribution sort, on paired arrays of 32-bit keys and tags, at
eight sizes from 10,000 to 1,280,000 elements. It checks every result,
prints each run's time and a table of averages, and names the faster sort.
Its messages are Japanese, written as Shift_JIS.")
# Debian's names of the trees' machines; each tree packages its own build.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i.86$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
# dpkg-shlibdeps knows only the host's libraries, not a cross tree's: the
# libraries the program links, at the versions dpkg-shlibdeps finds for the
# native program; the cross trees' programs need the same symbol versions.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 5.2)")
include(CPack)
