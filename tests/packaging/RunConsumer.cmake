# cmake -P script: builds the consumer project against the kit and runs it (see CMakeLists.txt).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${rc}): ${command}")
  endif()
endfunction()

set(jobs -j4)
if(MODE STREQUAL "installed")
  file(REMOVE_RECURSE ${WORK})
  set(prefix ${WORK}/prefix)
  run(${CMAKE_COMMAND} --install ${KIT_BUILD} --prefix ${prefix})
  run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/build -G ${CMAKE_GENERATOR}
      -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
  run(${CMAKE_COMMAND} --build ${WORK}/build ${jobs})
  run(${WORK}/build/consumer)
  # pkg-config, as a Makefile user would link it.
  file(GLOB_RECURSE pc ${prefix}/lumo.pc)
  get_filename_component(pcdir "${pc}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  execute_process(COMMAND pkg-config --cflags --libs lumo OUTPUT_VARIABLE flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know lumo (${pcdir})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  execute_process(COMMAND pkg-config --variable=libdir lumo OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
  run(${CMAKE_CXX_COMPILER} ${CONSUMER}/Consumer.cpp -o ${WORK}/consumer-pc ${flags} -Wl,-rpath,${libdir})
  run(${WORK}/consumer-pc)
elseif(MODE STREQUAL "subdirectory")
  # Kept between runs: only what changed in the kit is built again.
  run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK} -G ${CMAKE_GENERATOR}
      -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release
      -DLUMO_CONSUMER_MODE=subdirectory -DLUMO_SOURCE_DIR=${KIT_SOURCE} -DLUMO_WERROR=${WERROR})
  run(${CMAKE_COMMAND} --build ${WORK} ${jobs})
  run(${WORK}/consumer)
else()
  message(FATAL_ERROR "MODE must be installed or subdirectory")
endif()
