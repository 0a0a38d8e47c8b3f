# The Debian package of the Linux programs, made by CPack (cpack -G DEB in the default build).
include(GNUInstallDirs)

foreach(page wren wren-code)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.1.in ${PROJECT_BINARY_DIR}/${page}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# Debian keeps package documents under the package name, which is lower case.
set(WREN_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/wren)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${WREN_DOC_DIR})
# wren-code carries ICU's common library and the GCC run-time (SelfContained.cmake); ICU's licence asks that its
# notice go with every copy, so the copyright file holds it after ours. (The GCC run-time's exception asks for none.)
set(WREN_COPYRIGHT ${PROJECT_BINARY_DIR}/copyright)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE wren_copyright)
if(WREN_SELF_CONTAINED_CLI)
  set(wren_icu_licence ${ICU_UC_PREFIX}/share/icu/${ICU_UC_VERSION}/LICENSE)
  if(NOT EXISTS ${wren_icu_licence})
    message(FATAL_ERROR "ICU's licence is not at ${wren_icu_licence}; wren-code cannot be packaged without it")
  endif()
  file(READ ${wren_icu_licence} icu_licence)
  string(APPEND wren_copyright
         "\n-----------------------------------------------------------------------------------------------------\n\n"
         "/usr/bin/wren-code contains ICU ${ICU_UC_VERSION} (its common library), under this licence:\n\n"
         "${icu_licence}")
endif()
file(WRITE ${WREN_COPYRIGHT} "${wren_copyright}")
install(FILES ${WREN_COPYRIGHT} DESTINATION ${WREN_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wren)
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
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
include(CPack)
