# cmake -P script: install BUILD_DIR into WORK_DIR/prefix, then configure,
# build and run the consumer against it.
cmake_policy(VERSION 3.25)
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
    ${CMAKE_INSTALL_INCLUDEDIR}/QORRmaImport/services/QORRmaImportServices.h
    ${CMAKE_INSTALL_INCLUDEDIR}/QORRmaImport/component/QORIXMLMeshMaterialStreaming.h
    ${CMAKE_INSTALL_INCLUDEDIR}/QORRmaImport/component/QORRmaImportEntryPoints.h
    ${CMAKE_INSTALL_INCLUDEDIR}/QORRmaImport/platform/objectmodel/QORBaseUnknown.h
    ${CMAKE_INSTALL_INCLUDEDIR}/QORRmaImport/platform/system/QORUnicodeString.h
    ${CMAKE_INSTALL_DATADIR}/QORRmaImport/resources/VELMO_EnvironmentMap_Default_256x256.png)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# Only public headers are installed, each in its subsystem's folder, and
# every header that one of them includes by name is installed too.
set(include_root ${prefix}/${CMAKE_INSTALL_INCLUDEDIR}/QORRmaImport)
foreach(internal
    QORRmaImportBuilderSupport.h QORRmaImportVocabulary.h QORRmaURN.h
    QORRmaImportTrace.h QORTieAdapter.h QORRegularFile.h QORPixelImageDecoders.h)
  file(GLOB_RECURSE found ${include_root}/*/${internal})
  if(found)
    message(FATAL_ERROR "internal header installed: ${found}")
  endif()
endforeach()
file(GLOB_RECURSE installed_headers RELATIVE ${include_root} ${include_root}/*.h)
set(installed_names)
foreach(header ${installed_headers})
  get_filename_component(name ${header} NAME)
  list(APPEND installed_names ${name})
endforeach()
foreach(header ${installed_headers})
  if(NOT header MATCHES "^(platform/(system|objectmodel|application|archive|visualization)|services|component)/[^/]+$")
    message(FATAL_ERROR "header outside the subsystem folders: ${header}")
  endif()
  file(STRINGS ${include_root}/${header} includes REGEX "^#include \"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT included IN_LIST installed_names)
      message(FATAL_ERROR "${header} includes ${included}, which is not installed")
    endif()
  endforeach()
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
