# qor_public_headers(TARGET SUBSYSTEM FILES...): FILES (relative to the
# calling folder) are part of TARGET's interface. They are installed under
# include/QORRmaImport/SUBSYSTEM, and both the calling folder (build tree)
# and that folder (installed tree) become TARGET's public include folders,
# so a consumer includes them by bare name either way. Headers not named
# here stay internal: they are neither installed nor visible to consumers
# of the installed tree.
function(qor_public_headers target subsystem)
  set(destination ${CMAKE_INSTALL_INCLUDEDIR}/QORRmaImport/${subsystem})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${destination}>)
  install(FILES ${ARGN} DESTINATION ${destination})
endfunction()
