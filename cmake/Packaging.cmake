# The Debian packages, made by CPack (cpack -G DEB in the default build, through scripts/package): wren (the
# desktop program), wren-code (the commands, wren-code and wren-licence, without Qt), libwren1 (the shared library) and libwren-dev (the header, the static library and the link file,
# the CMake package, the pkg-config modules and the example), by Debian's policy: lintian finds nothing to say.
include(GNUInstallDirs)

# Everything a package's files are made of is written here, in the build, compressed as Debian's policy asks
# (gzip -9n: no name, no time, so that two builds give the same bytes).
function(wren_gzip input output)
  add_custom_command(OUTPUT ${output} COMMAND gzip -9nc ${input} > ${output} DEPENDS ${input}
                     COMMENT "Compressing ${output}")
endfunction()
set(wren_package_files)

# Each manual page goes with its program: wren with the desktop program, the commands with the commands.
foreach(page wren wren-code wren-licence)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.1.in ${PROJECT_BINARY_DIR}/${page}.1 @ONLY)
  wren_gzip(${PROJECT_BINARY_DIR}/${page}.1 ${PROJECT_BINARY_DIR}/${page}.1.gz)
  list(APPEND wren_package_files ${PROJECT_BINARY_DIR}/${page}.1.gz)
  if(page STREQUAL "wren")
    set(component wren)
  else()
    set(component wren-code)
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()

# Each package's documents: the copyright file (machine-readable, Debian's format 1.0) and the changelog.
# The programs and the library carry tables written from ICU's data (identity/probes/language/locale_tables.inc): the
# Unicode licence of that data, the first part of ICU's LICENSE, goes with them. It stands beside the tables in the
# tree (LICENSE.Unicode), and the tables name the ICU release they were written from, so that no ICU is needed to
# package or install them. (wren-code also carries the GCC run-time, whose exception asks for no notice.)
file(STRINGS ${PROJECT_SOURCE_DIR}/identity/probes/language/locale_tables.inc wren_tables_origin LIMIT_COUNT 1)
string(REGEX MATCH "from ICU ([0-9.]+)" wren_tables_origin "${wren_tables_origin}")
set(wren_tables_icu_version ${CMAKE_MATCH_1})
file(READ ${PROJECT_SOURCE_DIR}/identity/probes/language/LICENSE.Unicode unicode_licence)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE expat_licence)
# A licence text in the copyright file: every line indented by one space, an empty line written " .".
function(wren_dep5_text text out_var)
  string(STRIP "${text}" text)
  # Twice: a match takes the line end it ends with, so the second of two empty lines in a row is left to a
  # second pass.
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  set(${out_var} " ${text}" PARENT_SCOPE)
endfunction()
string(REGEX REPLACE "^MIT License[ \t]*\n+Copyright[^\n]*\n+" "" expat_terms "${expat_licence}")
wren_dep5_text("${expat_terms}" expat_text)
wren_dep5_text("${unicode_licence}" unicode_text)
set(WREN_COPYRIGHT ${PROJECT_BINARY_DIR}/copyright)
file(WRITE ${WREN_COPYRIGHT}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Wren
Upstream-Contact: The Wren developers <wren@users.noreply.github.com>
Source: ${WREN_HOMEPAGE}

Files: *
Copyright: 2026 The Wren developers
License: Expat

Files: identity/probes/language/locale_tables.inc
Copyright: 1991-2022 Unicode, Inc.
License: Unicode-DFS-2016
Comment: Locale names and Windows language identifiers, written from the data of ICU ${wren_tables_icu_version}
 (CLDR), compiled into wren, wren-code and libwren.

License: Expat
${expat_text}

License: Unicode-DFS-2016
${unicode_text}
")
execute_process(COMMAND date -R -u -d "${WREN_RELEASE_DATE} 12:00" OUTPUT_VARIABLE wren_release_rfc2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${PROJECT_BINARY_DIR}/changelog
"wren (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}. What each release changed, the machine codes
    among it, is in /usr/share/doc/wren/CHANGELOG.md.gz.

 -- The Wren developers <wren@users.noreply.github.com>  ${wren_release_rfc2822}
")
wren_gzip(${PROJECT_BINARY_DIR}/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
wren_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/CHANGELOG.md.gz)
wren_gzip(${PROJECT_SOURCE_DIR}/docs/libwren.md ${PROJECT_BINARY_DIR}/libwren.md.gz)
wren_gzip(${PROJECT_SOURCE_DIR}/docs/licensing.md ${PROJECT_BINARY_DIR}/licensing.md.gz)
wren_gzip(${PROJECT_SOURCE_DIR}/docs/online.md ${PROJECT_BINARY_DIR}/online.md.gz)
list(APPEND wren_package_files ${PROJECT_BINARY_DIR}/changelog.gz ${PROJECT_BINARY_DIR}/CHANGELOG.md.gz
     ${PROJECT_BINARY_DIR}/libwren.md.gz ${PROJECT_BINARY_DIR}/licensing.md.gz ${PROJECT_BINARY_DIR}/online.md.gz)
add_custom_target(wren_package_files ALL DEPENDS ${wren_package_files})

foreach(package wren wren-code libwren1 libwren-dev libwren-online1 libwren-online-dev)
  string(REGEX REPLACE "1$" "" component ${package})
  install(FILES ${WREN_COPYRIGHT} ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/CHANGELOG.md.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/wren)
configure_file(${PROJECT_SOURCE_DIR}/docs/README-linux.md.in ${PROJECT_BINARY_DIR}/README.md @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/wren)
# The licensing guide: for vendors who run wren-licence (the commands' package) and who build with libwren.
install(FILES ${PROJECT_BINARY_DIR}/licensing.md.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/wren-code
        COMPONENT wren-code)
install(FILES ${PROJECT_BINARY_DIR}/licensing.md.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libwren-dev COMPONENT libwren-dev)
install(FILES ${PROJECT_BINARY_DIR}/libwren.md.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libwren-dev COMPONENT libwren-dev)
install(FILES ${PROJECT_SOURCE_DIR}/examples/wren_example.c ${PROJECT_SOURCE_DIR}/examples/licence_check.c
              ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libwren-dev/examples COMPONENT libwren-dev)
# libwren-online's guide and example, for vendors whose product activates and renews at the desk.
install(FILES ${PROJECT_BINARY_DIR}/online.md.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libwren-online-dev COMPONENT libwren-online-dev)
install(FILES ${PROJECT_SOURCE_DIR}/examples/online_start.c
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libwren-online-dev/examples COMPONENT libwren-online-dev)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL wren wren-code libwren libwren-dev libwren-online libwren-online-dev)
set(CPACK_PACKAGE_NAME wren)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Wren developers")
set(CPACK_PACKAGE_CONTACT "The Wren developers <wren@users.noreply.github.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE wren)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${WREN_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build packages for the system it builds for (arm64 from aarch64-linux-gnu); dpkg-shlibdeps finds the
# dependencies among that system's libraries, which the multiarch packages put beside the build machine's.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY ERROR_QUIET)
endif()
# libwren-online.so.1 needs libwren.so.1, and wren-licence libwren-online.so.1: dpkg-shlibdeps finds them in the
# build, where no package tells their dependency, so each is named below, exactly this version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/libwren ${PROJECT_BINARY_DIR}/online)
set(CPACK_STRIP_FILES ON)
# Member times from SOURCE_DATE_EPOCH (scripts/package sets it), so that two builds give the same packages.

# Descriptions: a synopsis, then lines of at most 80 characters that do not repeat it.
set(CPACK_DEBIAN_WREN_PACKAGE_NAME wren)
set(CPACK_DEBIAN_WREN_PACKAGE_SECTION utils)
# The SVG icon engine and a CJK font are loaded at run time, so the library scan cannot find them. The commands
# come with the desktop program, as they always did.
set(CPACK_DEBIAN_WREN_PACKAGE_DEPENDS "wren-code (= ${PROJECT_VERSION}), libqt6svg6, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_COMPONENT_WREN_DESCRIPTION "show this computer's machine code for software licensing
Wren shows a machine code: one line of text built from the processor
signature, the serial number of the first disk, the time-zone offset, the OS
version, the system language and the IPv4 address of the host name. Software
vendors bind licences to it.
.
The package holds the desktop program, wren. It brings wren-code, the
commands for the command line and for licence servers.")

# The commands alone, without Qt or fonts: what a licence server or a headless machine installs.
set(CPACK_DEBIAN_WREN-CODE_PACKAGE_NAME wren-code)
set(CPACK_DEBIAN_WREN-CODE_PACKAGE_SECTION utils)
# wren-licence activate, renew and ensure go through libwren-online.
set(CPACK_DEBIAN_WREN-CODE_PACKAGE_DEPENDS "libwren-online1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_WREN-CODE_DESCRIPTION "print, decode and compare Wren machine codes; sign licences
Wren's machine code is one line of text built from the processor signature,
the serial number of the first disk, the time-zone offset, the OS version, the
system language and the IPv4 address of the host name. Software vendors bind
licences to it.
.
The package holds the commands, without a desktop: wren-code prints this
computer's code, takes codes apart, compares them, says whether a machine
still holds its licence and names the damage e-mail did to a pasted code;
wren-licence makes keys and signs and checks licences, and activates and
renews them at a licence desk.")

set(CPACK_DEBIAN_LIBWREN_PACKAGE_NAME libwren1)
set(CPACK_DEBIAN_LIBWREN_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBWREN_DESCRIPTION "library to compute, decode and compare Wren machine codes
libwren lets a program compute this computer's Wren machine code, take codes
apart and compare them, and check that a licensed code still matches, through
a C interface.
.
This package holds the shared library.")
# shlibs: a program built against this version needs at least this version. ldconfig runs through dpkg's
# trigger (triggers, with "activate-noawait ldconfig"), not from maintainer scripts (scripts/package removes the
# ones CPack writes).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # only libwren1 and libwren-online1 hold shared libraries
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
file(WRITE ${PROJECT_BINARY_DIR}/libwren1-control/triggers "activate-noawait ldconfig\n")
# symbols: every function the library exports (libwren/wren.def, the list wren.h declares), under its symbol
# version, with the release that brought it: the "; since VERSION" line above it in wren.def.
file(STRINGS ${PROJECT_SOURCE_DIR}/libwren/wren.def wren_def_lines REGEX "^(  wren_|; since )")
set(wren_symbols "libwren.so.${WREN_API_VERSION} libwren${WREN_API_VERSION} #MINVER#\n* Build-Depends-Package: libwren-dev\n WREN_1@WREN_1 1.0.0.1\n")
set(wren_since "")
foreach(line IN LISTS wren_def_lines)
  if(line MATCHES "^; since ([0-9]+(\\.[0-9]+)*)$")
    set(wren_since ${CMAKE_MATCH_1})
  elseif(line MATCHES "^  (wren_[a-z0-9_]+)$" AND wren_since)
    string(APPEND wren_symbols " ${CMAKE_MATCH_1}@WREN_1 ${wren_since}\n")
  else()
    message(FATAL_ERROR "libwren/wren.def: \"${line}\" is no export under a \"; since VERSION\" line")
  endif()
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/libwren1-control/symbols "${wren_symbols}")
set(CPACK_DEBIAN_LIBWREN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/libwren1-control/triggers
                                               ${PROJECT_BINARY_DIR}/libwren1-control/symbols)

# libwren-online1 likewise: its symbols all came with this version, the first that has the library.
file(WRITE ${PROJECT_BINARY_DIR}/libwren-online1-control/triggers "activate-noawait ldconfig\n")
file(STRINGS ${PROJECT_SOURCE_DIR}/online/wren-online.def wren_online_exports REGEX "^  wren_online_")
set(wren_online_symbols "libwren-online.so.${WREN_ONLINE_API_VERSION} libwren-online${WREN_ONLINE_API_VERSION} #MINVER#
* Build-Depends-Package: libwren-online-dev\n WREN_ONLINE_1@WREN_ONLINE_1 ${PROJECT_VERSION}\n")
foreach(line IN LISTS wren_online_exports)
  string(STRIP "${line}" symbol)
  string(APPEND wren_online_symbols " ${symbol}@WREN_ONLINE_1 ${PROJECT_VERSION}\n")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/libwren-online1-control/symbols "${wren_online_symbols}")
set(CPACK_DEBIAN_LIBWREN-ONLINE_PACKAGE_NAME libwren-online1)
set(CPACK_DEBIAN_LIBWREN-ONLINE_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBWREN-ONLINE_PACKAGE_DEPENDS "libwren1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_LIBWREN-ONLINE_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/libwren-online1-control/triggers
                                                      ${PROJECT_BINARY_DIR}/libwren-online1-control/symbols)
set(CPACK_COMPONENT_LIBWREN-ONLINE_DESCRIPTION "library to activate and renew Wren licences at a licence desk
libwren-online is what a product calls at start-up to keep its Wren licence:
it checks the licence file offline, activates with an order key at the
vendor's licence desk when there is none, renews a licence about to end,
stores every new licence atomically and guards against a clock turned back,
through a C interface over libwren and libcurl.
.
This package holds the shared library.")
set(CPACK_DEBIAN_LIBWREN-ONLINE-DEV_PACKAGE_NAME libwren-online-dev)
set(CPACK_DEBIAN_LIBWREN-ONLINE-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBWREN-ONLINE-DEV_PACKAGE_DEPENDS "libwren-online1 (= ${PROJECT_VERSION}), libwren-dev (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_LIBWREN-ONLINE-DEV_DESCRIPTION "development files of libwren-online, for Wren licences online
libwren-online is what a product calls at start-up to keep its Wren licence:
it checks the licence file offline, activates with an order key at the
vendor's licence desk when there is none, renews a licence about to end,
stores every new licence atomically and guards against a clock turned back,
through a C interface over libwren and libcurl.
.
This package holds the header wren_online.h, the link to the shared library,
a CMake package (find_package(WrenOnline)), the pkg-config module
wren-online, the guide and an example program.")

set(CPACK_DEBIAN_LIBWREN-DEV_PACKAGE_NAME libwren-dev)
set(CPACK_DEBIAN_LIBWREN-DEV_PACKAGE_SECTION libdevel)
# libwren.a is C++ inside: a program that links it statically needs the C++ run-time's development files.
set(CPACK_DEBIAN_LIBWREN-DEV_PACKAGE_DEPENDS
    "libwren1 (= ${PROJECT_VERSION}), libstdc++-12-dev | libstdc++-dev, libsodium-dev")
set(CPACK_COMPONENT_LIBWREN-DEV_DESCRIPTION "development files of libwren, for Wren machine codes
libwren lets a program compute this computer's Wren machine code, take codes
apart and compare them, and check that a licensed code still matches, through
a C interface.
.
This package holds the header wren.h, the static library, the link to the
shared library, a CMake package (find_package(Wren)), the pkg-config modules
wren and wren-static, and an example program with its CMake project.")
include(CPack)
