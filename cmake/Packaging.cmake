# What the installation carries beyond the libraries: the pkg-config file,
# zephmat's man page (made from its --help with help2man), the licence, and
# the Debian package that `cpack -G DEB` builds from the installation.
configure_file(${PROJECT_SOURCE_DIR}/cmake/QORRmaImport.pc.in ${CMAKE_CURRENT_BINARY_DIR}/QORRmaImport.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QORRmaImport.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

find_program(QOR_HELP2MAN help2man)
if(QOR_HELP2MAN)
  set(QOR_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/zephmat.1)
  set(QOR_MAN_INCLUDE ${CMAKE_CURRENT_BINARY_DIR}/zephmat-sections.h2m)
  add_custom_command(
    OUTPUT ${QOR_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -D ZEPHMAT=$<TARGET_FILE:zephmat> -D SECTIONS=${PROJECT_SOURCE_DIR}/tools/zephmat/zephmat.h2m
            -D OUTPUT=${QOR_MAN_INCLUDE} -P ${PROJECT_SOURCE_DIR}/cmake/ZephmatManPage.cmake
    COMMAND ${QOR_HELP2MAN} --no-info --section=1
            "--name=import the rendering materials of a Zeph archive and report what they hold"
            --include=${QOR_MAN_INCLUDE}
            --output=${QOR_MAN_PAGE} $<TARGET_FILE:zephmat>
    DEPENDS zephmat ${PROJECT_SOURCE_DIR}/tools/zephmat/zephmat.h2m ${PROJECT_SOURCE_DIR}/cmake/ZephmatManPage.cmake
    COMMENT "Making the zephmat man page"
    VERBATIM)
  add_custom_target(zephmat_man_page ALL DEPENDS ${QOR_MAN_PAGE})
  install(FILES ${QOR_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man not found (scripts/setup.sh installs it): no man page for zephmat")
endif()

set(CPACK_PACKAGE_NAME qorrmaimport)
set(CPACK_PACKAGE_VENDOR "The QORRmaImport developers")
set(CPACK_PACKAGE_CONTACT "The QORRmaImport developers <qorrmaimport@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Rendering materials of Zeph archives as graphic materials (plug-in, stand-in platform, zephmat)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# The run-time dependencies come from the libraries' own needs; the
# package's own libraries are found in the staged tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
# zephmat batch runs its jobs through GNU parallel.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS parallel)
include(CPack)
