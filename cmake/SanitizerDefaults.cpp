// Linked into every executable of a sanitizer build. Leaks inside system libraries that Qt loads
// (D-Bus for accessibility and the desktop portal, Qt's Wayland plugin, which never destroys the
// compositor's globals it bound, and its xdg-shell part, which drops the activation token it asks
// for as a window gains the focus when the window goes first) are not ours to mend, and would
// turn every clean quit into exit code 1.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libQt6WaylandClient.so\n"
           "leak:libxdg-shell.so\n";
}
