# The program folder, installation and the Debian package.
#
# Skrivo and kick2 live side by side in one program folder with "help/" (the help page the Help
# link opens) and "share/" (the sample tasks copied into an empty tasks folder) beside them. The
# programs find both from their own folder, so the build folder is laid out the same way as an
# installation: PREFIX/lib/skrivo/ with a link PREFIX/bin/skrivo to the program.

set(SKRIVO_PROGRAM_FOLDER lib/skrivo)
set(SKRIVO_SAMPLE_TASKS ${PROJECT_SOURCE_DIR}/share/demo1.tsk ${PROJECT_SOURCE_DIR}/share/demo2.tsk)
file(GLOB_RECURSE SKRIVO_HELP_FILES CONFIGURE_DEPENDS
     LIST_DIRECTORIES false RELATIVE ${PROJECT_SOURCE_DIR}/help ${PROJECT_SOURCE_DIR}/help/*)
list(FILTER SKRIVO_HELP_FILES EXCLUDE REGEX "^tools/")

# help/ and share/ beside the programs in the build folder, for a Skrivo started from there.
set(staged)
foreach(file ${SKRIVO_HELP_FILES})
  set(to ${CMAKE_BINARY_DIR}/help/${file})
  add_custom_command(OUTPUT ${to}
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/help/${file} ${to}
                     DEPENDS ${PROJECT_SOURCE_DIR}/help/${file} VERBATIM)
  list(APPEND staged ${to})
endforeach()
foreach(sample ${SKRIVO_SAMPLE_TASKS})
  get_filename_component(name ${sample} NAME)
  set(to ${CMAKE_BINARY_DIR}/share/${name})
  add_custom_command(OUTPUT ${to} COMMAND ${CMAKE_COMMAND} -E copy ${sample} ${to}
                     DEPENDS ${sample} VERBATIM)
  list(APPEND staged ${to})
endforeach()
add_custom_target(skrivo_program_files ALL DEPENDS ${staged})

# The help page's pictures, and the README's of the main window under a light and a dark theme
# and at twice the scale, are made from the real windows (offscreen) by this tool; it is built
# and run on request only: cmake --build <dir> --target help_screenshots
add_executable(help_screenshot_tool EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/help/tools/Screenshots.cpp)
target_link_libraries(help_screenshot_tool PRIVATE skrivo_app skrivo_sim Qt6::Test)
target_include_directories(help_screenshot_tool PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
add_custom_target(help_screenshots
                  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/support/large-screen.json
                          $<TARGET_FILE:help_screenshot_tool> ${PROJECT_SOURCE_DIR}/help/pictures
                          ${PROJECT_SOURCE_DIR}/docs
                  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/support/large-screen.json
                          QT_SCALE_FACTOR=2
                          $<TARGET_FILE:help_screenshot_tool> --main-window
                          ${PROJECT_SOURCE_DIR}/docs/main-window-scale2.png
                  DEPENDS help_screenshot_tool VERBATIM)

install(TARGETS Skrivo kick2 RUNTIME DESTINATION ${SKRIVO_PROGRAM_FOLDER})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/help/ DESTINATION ${SKRIVO_PROGRAM_FOLDER}/help
        PATTERN tools EXCLUDE)
install(FILES ${SKRIVO_SAMPLE_TASKS} DESTINATION ${SKRIVO_PROGRAM_FOLDER}/share)

# A relative link, so that it holds wherever the prefix ends up (DESTDIR, a package).
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
file(CREATE_LINK ../${SKRIVO_PROGRAM_FOLDER}/Skrivo ${CMAKE_BINARY_DIR}/install-links/skrivo
     SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install-links/skrivo DESTINATION bin)

# The desktop entry names the installed program by its full path, for KWin (DesktopEntry.cmake).
install(CODE "set(SKRIVO_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
set(SKRIVO_BINARY_DIR \"${CMAKE_BINARY_DIR}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/DesktopEntry.cmake)

# Debian's place for a package's copyright and its changelog, compressed reproducibly.
set(changelog_gz ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
                   COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/share/doc/changelog > ${changelog_gz}
                   DEPENDS ${PROJECT_SOURCE_DIR}/share/doc/changelog VERBATIM)
add_custom_target(skrivo_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${PROJECT_SOURCE_DIR}/share/doc/copyright ${changelog_gz} DESTINATION share/doc/skrivo)

# The manual page, compressed as Debian keeps them.
set(manpage_gz ${CMAKE_BINARY_DIR}/skrivo.1.gz)
add_custom_command(OUTPUT ${manpage_gz}
                   COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/share/skrivo.1 > ${manpage_gz}
                   DEPENDS ${PROJECT_SOURCE_DIR}/share/skrivo.1 VERBATIM)
add_custom_target(skrivo_manpage ALL DEPENDS ${manpage_gz})
install(FILES ${manpage_gz} DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/share/icons/skrivo.svg
        DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/share/icons/skrivo-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME skrivo.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skrivo)
set(CPACK_PACKAGE_VENDOR "Nuvik Software")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Debian wants a summary under 80 characters and description lines under 80.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "move table rows between desktop applications by clipboard")
set(CPACK_PACKAGE_DESCRIPTION
    "Skrivo copies rows of a table from one desktop application to another when
the two have no import or export path between them. It drives the source
application with simulated keystrokes, lifts each cell through the clipboard
into a record store, lets you check and correct the records, and types them
into the target application in the columns mapped in a task.

It runs on the X11 desktop, or through XWayland on a Wayland session.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Nuvik Software <skrivo@nuvik.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps finds the libraries the programs link; xdg-utils opens the help page; with
# --backend wayland the windows are Wayland clients, through Qt's plugin for it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
