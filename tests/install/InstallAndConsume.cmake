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
    ${CMAKE_INSTALL_INCLUDEDIR}/QORRmaImport/component/QORRmaImportPlugin.h
    ${CMAKE_INSTALL_LIBDIR}/pkgconfig/QORRmaImport.pc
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

# The installed host finds its libraries, its plug-in and the resources of
# its own prefix from where it lies, with nothing of the build tree or the
# environment pointing there: no environment variable at all.
if(SAMPLE_ARCHIVE)
  run(env -i ${prefix}/bin/zephmat ${SAMPLE_ARCHIVE} --json ${WORK_DIR}/sample.json)
  file(READ ${WORK_DIR}/sample.json report)
  string(JSON elements LENGTH "${report}" elements)
  string(JSON freed GET "${report}" freed_by_idle_flush)
  if(NOT elements EQUAL 5 OR NOT freed EQUAL 4)
    message(FATAL_ERROR "the installed zephmat reported ${elements} elements and ${freed} freed:\n${report}")
  endif()
  if(REPORT_VALIDATOR)
    run(${SYSTEM_PYTHON} ${REPORT_VALIDATOR} ${REPORT_SCHEMA} ${WORK_DIR}/sample.json)
  endif()
  string(JSON environment GET "${report}" materials m1 texture_image path)
  cmake_path(IS_PREFIX prefix "${environment}" NORMALIZE own)
  if(NOT own)
    message(FATAL_ERROR "the installed zephmat took its environment map from ${environment}, not from ${prefix}")
  endif()
  # The preview page's files are installed and found from where zephmat
  # lies too.
  if(WITH_PREVIEW)
    run(env -i ${prefix}/bin/zephmat preview ${SAMPLE_ARCHIVE} --out ${WORK_DIR}/preview)
    foreach(file index.html preview.js scene.js scene.glb)
      if(NOT EXISTS ${WORK_DIR}/preview/${file})
        message(FATAL_ERROR "the installed zephmat preview wrote no ${file}")
      endif()
    endforeach()
  endif()

  # The example host, built against the installed tree with its CMake
  # package, imports the sample with no environment variable set.
  run(${CMAKE_COMMAND} -S ${EXAMPLE_HOST_DIR} -B ${WORK_DIR}/minimal_host -G ${GENERATOR}
      -DCMAKE_PREFIX_PATH=${prefix})
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/minimal_host)
  execute_process(COMMAND env -i ${WORK_DIR}/minimal_host/minimal_host ${SAMPLE_ARCHIVE}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT out MATCHES "elements: 5, materials: 4")
    message(FATAL_ERROR "the example host did not import the sample (${result}):\n${out}\n${err}")
  endif()

  # The same host built with nothing but the pkg-config file's flags.
  find_program(PKG_CONFIG pkg-config REQUIRED)
  execute_process(COMMAND env PKG_CONFIG_PATH=${prefix}/${CMAKE_INSTALL_LIBDIR}/pkgconfig
                          ${PKG_CONFIG} --cflags --libs QORRmaImport
    RESULT_VARIABLE result OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know QORRmaImport")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${CXX} -std=c++20 ${EXAMPLE_HOST_DIR}/minimal_host.cpp ${flags}
      -Wl,-rpath,${prefix}/${CMAKE_INSTALL_LIBDIR} -o ${WORK_DIR}/minimal_host_pc)
  execute_process(COMMAND env -i ${WORK_DIR}/minimal_host_pc ${SAMPLE_ARCHIVE}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT out MATCHES "elements: 5, materials: 4")
    message(FATAL_ERROR "the host built with pkg-config did not import the sample (${result}):\n${out}\n${err}")
  endif()
endif()

# The man page and the licence come along.
file(STRINGS ${prefix}/${CMAKE_INSTALL_MANDIR}/man1/zephmat.1 title REGEX "^\\.TH ZEPHMAT")
if(NOT title)
  message(FATAL_ERROR "no zephmat man page installed")
endif()
if(NOT EXISTS ${prefix}/${DOCDIR}/LICENSE)
  message(FATAL_ERROR "no LICENSE installed")
endif()
