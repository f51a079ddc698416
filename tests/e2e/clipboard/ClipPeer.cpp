// clip-peer: another X client for the clipboard tests, behaving the ways real programs do.
//
//   clip-peer own TARGETS FILE   owns the CLIPBOARD; lists the comma-separated TARGETS and answers
//                                each of them with the bytes of FILE (property type = the target)
//   clip-peer refuse TARGETS     owns the CLIPBOARD, lists TARGETS, refuses every conversion
//   clip-peer silent             owns the CLIPBOARD and never answers
//   clip-peer paste COUNT GAP_MS a paste target: a top-level window that answers _NET_WM_PING;
//                                it prints its window id, asks for TARGETS, then COUNT times for
//                                UTF8_STRING, GAP_MS apart, printing each answer as a line
//                                ("<none>" when refused), and only then answers pings
//   clip-peer paste-cached       a paste target that keeps the clipboard's list of formats for
//                                2 s, as LibreOffice does: it fetches the list at once and prints
//                                "ready"; for each line on its input it asks for the first
//                                format on its list (fetched anew once older than 2 s) and prints
//                                the answer as a line ("<none>" when refused)
//
// An owner prints "owned" once it owns the selection and runs until it loses it or is ended.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

Display* display = nullptr;

Atom Intern(const std::string& name) {
    return XInternAtom(display, name.c_str(), False);
}

std::vector<Atom> AtomList(const std::string& commaSeparated) {
    std::vector<Atom> atoms;
    std::stringstream in(commaSeparated);
    for (std::string name; std::getline(in, name, ',');) {
        if (!name.empty()) {
            atoms.push_back(Intern(name));
        }
    }
    return atoms;
}

void Reply(const XSelectionRequestEvent& request, Atom property) {
    XEvent event{};
    event.xselection.type = SelectionNotify;
    event.xselection.requestor = request.requestor;
    event.xselection.selection = request.selection;
    event.xselection.target = request.target;
    event.xselection.property = property;
    event.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &event);
    XFlush(display);
}

int Own(const std::string& mode, const std::vector<Atom>& targets, const std::string& data) {
    const Atom clipboard = Intern("CLIPBOARD");
    const Atom targetsAtom = Intern("TARGETS");
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window) {
        std::fprintf(stderr, "clip-peer: could not own the clipboard\n");
        return 1;
    }
    std::printf("owned\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear) {
            return 0;
        }
        if (event.type != SelectionRequest || mode == "silent") {
            continue;
        }
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (request.target == targetsAtom) {
            std::vector<long> items{static_cast<long>(targetsAtom)};
            items.insert(items.end(), targets.begin(), targets.end());
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<unsigned char*>(items.data()),
                            static_cast<int>(items.size()));
            Reply(request, request.property);
            continue;
        }
        bool listed = false;
        for (Atom a : targets) {
            listed = listed || a == request.target;
        }
        if (mode == "refuse" || !listed) {
            Reply(request, None);
            continue;
        }
        XChangeProperty(display, request.requestor, request.property, request.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size()));
        Reply(request, request.property);
    }
}

// Waits for the answer to a conversion into `property` on `window`; false when refused.
bool Fetch(Window window, Atom target, Atom property, std::string& text) {
    const Atom clipboard = Intern("CLIPBOARD");
    XConvertSelection(display, clipboard, target, property, window, CurrentTime);
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
            if (event.xselection.property == None) {
                return false;
            }
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* bytes = nullptr;
            XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type,
                               &format, &count, &after, &bytes);
            // Format 32 items come as longs.
            text.assign(reinterpret_cast<char*>(bytes),
                        count * (format == 32 ? sizeof(long) : static_cast<unsigned>(format) / 8));
            if (bytes != nullptr) {
                XFree(bytes);
            }
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int Paste(int count, int gapMs) {
    const Atom protocols = Intern("WM_PROTOCOLS");
    const Atom ping = Intern("_NET_WM_PING");
    const Window root = DefaultRootWindow(display);
    Window window = XCreateSimpleWindow(display, root, 0, 0, 50, 50, 0, 0, 0);
    Atom supported[] = {ping};
    XSetWMProtocols(display, window, supported, 1);
    XSync(display, False);
    std::printf("%lu\n", window);
    std::fflush(stdout);

    // Like LibreOffice: it looks at the offer, then fetches the text more than once, and handles
    // nothing else (pings included) until it has done so.
    const Atom property = Intern("CLIP_PEER");
    std::string text;
    Fetch(window, Intern("TARGETS"), property, text);
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        const bool got = Fetch(window, Intern("UTF8_STRING"), property, text);
        std::printf("%s\n", got ? text.c_str() : "<none>");
        std::fflush(stdout);
    }
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == ping) {
            event.xclient.window = root;
            XSendEvent(display, root, False, SubstructureNotifyMask | SubstructureRedirectMask,
                       &event);
            XFlush(display);
        }
    }
}

int PasteCached() {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = Intern("CLIP_PEER");
    const std::vector<Atom> meta{Intern("TARGETS"), Intern("TIMESTAMP"), Intern("MULTIPLE"),
                                 Intern("SAVE_TARGETS")};
    using Clock = std::chrono::steady_clock;
    constexpr auto ListAge = std::chrono::seconds(2);
    Atom first = None;
    Clock::time_point fetched;
    auto fetchList = [&] {
        std::string bytes;
        first = None;
        fetched = Clock::now();
        if (!Fetch(window, Intern("TARGETS"), property, bytes)) {
            return;
        }
        const auto* atoms = reinterpret_cast<const long*>(bytes.data());
        for (std::size_t i = 0; i < bytes.size() / sizeof(long) && first == None; ++i) {
            if (std::find(meta.begin(), meta.end(), static_cast<Atom>(atoms[i])) == meta.end()) {
                first = static_cast<Atom>(atoms[i]);
            }
        }
    };
    fetchList();
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (Clock::now() - fetched >= ListAge) {
            fetchList();
        }
        std::string text;
        const bool got = first != None && Fetch(window, first, property, text);
        std::printf("%s\n", got ? text.c_str() : "<none>");
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    display = XOpenDisplay(nullptr);
    if (display == nullptr || args.empty()) {
        std::fprintf(stderr, "clip-peer: no display, or no mode\n");
        return 2;
    }
    const std::string& mode = args[0];
    if (mode == "own" && args.size() == 3) {
        std::ifstream file(args[2], std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return Own(mode, AtomList(args[1]), data);
    }
    if (mode == "refuse" && args.size() == 2) {
        return Own(mode, AtomList(args[1]), {});
    }
    if (mode == "silent") {
        return Own(mode, {}, {});
    }
    if (mode == "paste" && args.size() == 3) {
        return Paste(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()));
    }
    if (mode == "paste-cached" && args.size() == 1) {
        return PasteCached();
    }
    std::fprintf(stderr, "clip-peer: unknown mode\n");
    return 2;
}
