# cmake -P script: install BUILD_DIR into WORK_DIR/prefix, then configure,
# build and run the consumer against it.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer)
include(GNUInstallDirs)
foreach(file
    bin/zephmat
    ${CMAKE_INSTALL_LIBDIR}/libQORPlatform.so
    ${CMAKE_INSTALL_LIBDIR}/libQORRmaImport.so
    ${CMAKE_INSTALL_INCLUDEDIR}/QORRmaImport/QORRmaImportServices.h
    ${CMAKE_INSTALL_INCLUDEDIR}/QORRmaImport/QORIXMLMeshMaterialStreaming.h
    ${CMAKE_INSTALL_INCLUDEDIR}/QORRmaImport/QORBaseUnknown.h
    ${CMAKE_INSTALL_DATADIR}/QORRmaImport/resources/VELMO_EnvironmentMap_Default_256x256.png)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The installed host finds its libraries and its plug-in from where it
# lies, with nothing of the build tree or the environment pointing there.
if(SAMPLE_ARCHIVE)
  run(${CMAKE_COMMAND} -E env --unset=QOR_PLUGIN_PATH --unset=LD_LIBRARY_PATH
      QOR_RESOURCE_DIR=${prefix}/${CMAKE_INSTALL_DATADIR}/QORRmaImport/resources
      ${prefix}/bin/zephmat ${SAMPLE_ARCHIVE} --json ${WORK_DIR}/sample.json)
  file(READ ${WORK_DIR}/sample.json report)
  string(JSON elements LENGTH "${report}" elements)
  string(JSON freed GET "${report}" freed_by_idle_flush)
  if(NOT elements EQUAL 5 OR NOT freed EQUAL 4)
    message(FATAL_ERROR "the installed zephmat reported ${elements} elements and ${freed} freed:\n${report}")
  endif()
endif()
