# Runs the program with --help and with --version where no display can be found, as over ssh:
# each must print to standard output, nothing to standard error, and end with 0.
#   cmake -DPROGRAM=<Skrivo> -DVERSION=<version> -P InfoOptionsRun.cmake
foreach(option --help --version)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                          --unset=QT_QPA_PLATFORM ${PROGRAM} ${option}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
  if(NOT code STREQUAL "0")
    message(FATAL_ERROR "skrivo ${option} ended with ${code}: ${err}")
  endif()
  if(NOT err STREQUAL "")
    message(FATAL_ERROR "skrivo ${option} wrote to standard error: ${err}")
  endif()
  if(option STREQUAL "--help" AND NOT out MATCHES "^Usage: skrivo \\[--log FILE\\] \\[--backend x11\\|wayland\\]\n.*--version")
    message(FATAL_ERROR "skrivo --help printed: ${out}")
  endif()
  if(option STREQUAL "--version" AND NOT out STREQUAL "Skrivo ${VERSION}\n")
    message(FATAL_ERROR "skrivo --version printed: ${out}")
  endif()
endforeach()
