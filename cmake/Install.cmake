# Installation: the two libraries, the resource folder and zephmat, with a
# CMake package so that a third-party host can find_package(QORRmaImport)
# and link QORRmaImport::QORPlatform and QORRmaImport::QORRmaImport. The
# public headers are installed by the folders that declare them (see
# QORPublicHeaders.cmake), one include folder per subsystem.
include(CMakePackageConfigHelpers)

set(QOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QORRmaImport)

install(TARGETS QORPlatform QORRmaImport
  EXPORT QORRmaImportTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zephmat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT QORRmaImportTargets NAMESPACE QORRmaImport:: DESTINATION ${QOR_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QORRmaImportConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QORRmaImportConfig.cmake INSTALL_DESTINATION ${QOR_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QORRmaImportConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QORRmaImportConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QORRmaImportConfigVersion.cmake DESTINATION ${QOR_INSTALL_CMAKEDIR})
include(cmake/Packaging.cmake)
