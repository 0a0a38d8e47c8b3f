# The Debian packages, made by CPack (cpack -G DEB in the default build): wren (the programs), libwren1 (the
# shared library) and libwren-dev (the header, the static library and the link files, the CMake package and the
# pkg-config file).
include(GNUInstallDirs)

foreach(page wren wren-code)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.1.in ${PROJECT_BINARY_DIR}/${page}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# Debian keeps package documents under the package name, which is lower case.
set(WREN_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/wren)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${WREN_DOC_DIR})
# The programs and the library carry tables made from ICU's data (tools/locale_tables/); ICU's
# licence asks that its notice go with every copy, so each package's copyright file holds it after ours. (wren-code
# also carries the GCC run-time, whose exception asks for none.)
set(WREN_COPYRIGHT ${PROJECT_BINARY_DIR}/copyright)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE wren_copyright)
set(wren_icu_licence ${ICU_UC_PREFIX}/share/icu/${ICU_UC_VERSION}/LICENSE)
if(NOT EXISTS ${wren_icu_licence})
  message(FATAL_ERROR "ICU's licence is not at ${wren_icu_licence}; the packages cannot be made without it")
endif()
file(READ ${wren_icu_licence} icu_licence)
string(APPEND wren_copyright
       "\n-----------------------------------------------------------------------------------------------------\n\n"
       "The tables of locale names and Windows language identifiers in these programs and libraries are made\n"
       "from the data of ICU ${ICU_UC_VERSION}, under this licence:\n\n"
       "${icu_licence}")
file(WRITE ${WREN_COPYRIGHT} "${wren_copyright}")
install(FILES ${WREN_COPYRIGHT} DESTINATION ${WREN_DOC_DIR})
foreach(package libwren1 libwren-dev)
  string(REGEX REPLACE "1$" "" component ${package})
  install(FILES ${WREN_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/libwren.md ${PROJECT_SOURCE_DIR}/examples/wren_example.c
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libwren-dev COMPONENT libwren-dev)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL wren libwren libwren-dev)
set(CPACK_PACKAGE_NAME wren)
set(CPACK_DEBIAN_WREN_PACKAGE_NAME wren)
set(CPACK_DEBIAN_LIBWREN_PACKAGE_NAME libwren1)
set(CPACK_DEBIAN_LIBWREN_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBWREN_DESCRIPTION "compute, decode and compare Wren machine codes (shared library)\n"
    "libwren lets a program compute this computer's Wren machine code, take codes apart and compare them,\n"
    "through a C interface. This package holds the shared library.")
set(CPACK_DEBIAN_LIBWREN-DEV_PACKAGE_NAME libwren-dev)
set(CPACK_DEBIAN_LIBWREN-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBWREN-DEV_PACKAGE_DEPENDS "libwren1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_LIBWREN-DEV_DESCRIPTION "compute, decode and compare Wren machine codes (development files)\n"
    "The header wren.h, the static library, the link to the shared library, a CMake package (find_package(Wren))\n"
    "and a pkg-config file (wren), with an example program.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Wren developers")
set(CPACK_PACKAGE_CONTACT "The Wren developers <wren@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shows this computer's machine code for software licensing")
set(CPACK_PACKAGE_DESCRIPTION
    "Wren shows a machine code: one line built from the processor signature, the serial number of drive 0,\n"
    "the time-zone offset, the OS version, the system language and the host's IPv4 address, to send to a\n"
    "software vendor who binds a licence to it. wren is the desktop program; wren-code prints, decodes and\n"
    "compares codes on the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SVG icon engine and a CJK font are loaded at run time, so the library scan cannot find them.
set(CPACK_DEBIAN_WREN_PACKAGE_DEPENDS "libqt6svg6, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_COMPONENT_WREN_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_WREN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
include(CPack)
