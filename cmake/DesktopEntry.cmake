# Run by `cmake --install` (and so by CPack): writes Skrivo's desktop entry with the installed
# program's full path in its Exec line, and installs it. KWin offers its fake input and window
# management to a program only through a desktop entry whose Exec line names that program's own
# file (symbolic links resolved; a bare name is not looked up in PATH), so the path must be the
# one it is installed at, which only the install step knows (--prefix, a package's /usr).
# SKRIVO_SOURCE_DIR and SKRIVO_BINARY_DIR are set before it runs.

set(exec "${CMAKE_INSTALL_PREFIX}/bin/skrivo")
if(NOT exec MATCHES "^[A-Za-z0-9_./+-]+$")
  # An Exec argument with a blank or a reserved character is quoted, with ", `, $ and \ escaped
  # inside the quotes; the entry's own escaping then doubles every backslash.
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
set(SKRIVO_DESKTOP_EXEC "${exec}")
configure_file("${SKRIVO_SOURCE_DIR}/share/skrivo.desktop.in"
               "${SKRIVO_BINARY_DIR}/install-entry/skrivo.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     FILES "${SKRIVO_BINARY_DIR}/install-entry/skrivo.desktop")
