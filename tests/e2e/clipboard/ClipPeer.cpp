// clip-peer: another X client for the clipboard tests, behaving the ways real programs do.
//
//   clip-peer own TARGETS FILE   owns the CLIPBOARD; lists the comma-separated TARGETS and answers
//                                each of them with the bytes of FILE (property type = the target)
//   clip-peer refuse TARGETS     owns the CLIPBOARD, lists TARGETS, refuses every conversion
//   clip-peer silent             owns the CLIPBOARD and never answers
//   clip-peer offer NAME[:BITS]=FILE ...
//                                owns the CLIPBOARD and lists every NAME; answers each with the
//                                items in its FILE (BITS 8, 16 or 32 bits each, 8 when left out;
//                                property type = NAME), in INCR chunks above IncrChunk bytes; a
//                                NAME with no FILE ("NAME=") is never answered
//   clip-peer get TARGET         prints the CLIPBOARD's answer for TARGET: its item size in bits
//                                on a line, then its items as they travel (32-bit ones in 4
//                                bytes); exits with 1 when refused
//   clip-peer paste COUNT GAP_MS a paste target: a top-level window that answers _NET_WM_PING;
//                                it prints its window id, asks for TARGETS, then COUNT times for
//                                UTF8_STRING, GAP_MS apart, printing each answer as a line
//                                ("<none>" when refused), and only then answers pings
//   clip-peer paste-cached [PREFERRED]
//                                a paste target that keeps the clipboard's list of formats for
//                                2 s, as LibreOffice does: it fetches the list at once and prints
//                                "ready"; for each line on its input it asks for PREFERRED when
//                                its list (fetched anew once older than 2 s) has it, else for the
//                                first format on that list, and prints the answer as a line
//                                ("<none>" when refused)
//   clip-peer endless GAP_MS     owns the CLIPBOARD and answers UTF8_STRING in INCR chunks without
//                                end, each GAP_MS after the requestor took the last
//   clip-peer mistyped TYPE FILE owns the CLIPBOARD and answers UTF8_STRING with the bytes of FILE
//                                under the type TYPE
//   clip-peer retake DELAY_MS TEXT
//                                as some clipboard managers and synchronisers do: DELAY_MS after
//                                any other client takes the CLIPBOARD, takes it back and offers
//                                TEXT as UTF8_STRING; prints "watching" once it watches, and runs
//                                until it is ended
//
// An owner prints "owned" once it owns the selection and runs until it loses it or is ended.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

Display* display = nullptr;

// Answers above this many bytes go out in INCR chunks of this size.
constexpr std::size_t IncrChunk = 64 * 1024;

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

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {(std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()};
}

// Xlib's size of one item of `bits`: 32-bit items are held as longs.
std::size_t HeldSize(int bits) {
    return bits == 32 ? sizeof(long) : bits == 16 ? sizeof(short) : 1;
}

// Items as they travel (32 bits in 4 bytes) into the form Xlib takes and back.
std::string ToHeld(const std::string& wire, int bits) {
    if (bits != 32) {
        return wire;
    }
    std::string held;
    for (std::size_t i = 0; i + 4 <= wire.size(); i += 4) {
        std::uint32_t item = 0;
        std::memcpy(&item, wire.data() + i, 4);
        const long value = static_cast<long>(item);
        held.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    return held;
}
std::string ToWire(const std::string& held, int bits) {
    if (bits != 32) {
        return held;
    }
    std::string wire;
    for (std::size_t i = 0; i + sizeof(long) <= held.size(); i += sizeof(long)) {
        long value = 0;
        std::memcpy(&value, held.data() + i, sizeof value);
        const auto item = static_cast<std::uint32_t>(value);
        wire.append(reinterpret_cast<const char*>(&item), 4);
    }
    return wire;
}

struct Offered {
    Atom target = None;
    int bits = 8;
    std::string held;     // the items as Xlib takes them
    bool silent = false;  // never answered
    bool refused = false; // answered with a refusal
    Atom type = None;     // the answer's type; None: the target
    int endlessGapMs = -1; // 0 or more: INCR chunks without end, each this long after the last
};

// A large answer being handed out chunk by chunk.
struct Transfer {
    Window requestor;
    Atom property;
    const Offered* offered;
    std::size_t offset; // bytes of offered->held handed out
    bool ended;
};

// Owns the CLIPBOARD with `offers` until another client takes it; an owner that `hangs` answers
// nothing at all, TARGETS included.
int Offer(const std::vector<Offered>& offers, bool hangs = false) {
    const Atom clipboard = Intern("CLIPBOARD");
    const Atom targetsAtom = Intern("TARGETS");
    const Atom incr = Intern("INCR");
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window) {
        std::fprintf(stderr, "clip-peer: could not own the clipboard\n");
        return 1;
    }
    std::printf("owned\n");
    std::fflush(stdout);
    std::vector<Transfer> transfers;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear) {
            return 0;
        }
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            for (Transfer& t : transfers) {
                if (t.ended || t.requestor != event.xproperty.window ||
                    t.property != event.xproperty.atom) {
                    continue;
                }
                if (t.offered->endlessGapMs >= 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(t.offered->endlessGapMs));
                    const std::string chunk(IncrChunk, 'x');
                    XChangeProperty(display, t.requestor, t.property, t.offered->target, 8,
                                    PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(chunk.data()),
                                    static_cast<int>(chunk.size()));
                    XFlush(display);
                    continue;
                }
                const std::size_t item = HeldSize(t.offered->bits);
                const std::size_t size =
                    std::min(IncrChunk / static_cast<std::size_t>(t.offered->bits / 8) * item,
                             t.offered->held.size() - t.offset);
                XChangeProperty(display, t.requestor, t.property, t.offered->target,
                                t.offered->bits, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(t.offered->held.data()) +
                                    t.offset,
                                static_cast<int>(size / item));
                XFlush(display);
                t.offset += size;
                t.ended = size == 0;
            }
            continue;
        }
        if (event.type != SelectionRequest || hangs) {
            continue;
        }
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (request.target == targetsAtom) {
            std::vector<long> items{static_cast<long>(targetsAtom)};
            for (const Offered& o : offers) {
                items.push_back(static_cast<long>(o.target));
            }
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<unsigned char*>(items.data()),
                            static_cast<int>(items.size()));
            Reply(request, request.property);
            continue;
        }
        const auto o = std::find_if(offers.begin(), offers.end(), [&](const Offered& offered) {
            return offered.target == request.target;
        });
        if (o == offers.end() || o->refused) {
            Reply(request, None);
            continue;
        }
        if (o->silent) {
            continue;
        }
        const std::size_t items = o->held.size() / HeldSize(o->bits);
        const std::size_t wireSize = items * static_cast<std::size_t>(o->bits / 8);
        if (wireSize > IncrChunk || o->endlessGapMs >= 0) {
            XSelectInput(display, request.requestor, PropertyChangeMask);
            const long size = o->endlessGapMs >= 0 ? 1L << 30 : static_cast<long>(wireSize);
            XChangeProperty(display, request.requestor, request.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            transfers.push_back({request.requestor, request.property, &*o, 0, false});
        } else {
            XChangeProperty(display, request.requestor, request.property,
                            o->type != None ? o->type : o->target, o->bits, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(o->held.data()),
                            static_cast<int>(items));
        }
        Reply(request, request.property);
    }
}

// Waits for the answer to a conversion into `property` on `window`; false when refused.
bool Fetch(Window window, Atom target, Atom property, std::string& text, int* bits = nullptr) {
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
            text.assign(reinterpret_cast<char*>(bytes), count * HeldSize(format));
            if (bits != nullptr) {
                *bits = format;
            }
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

int Get(const std::string& target) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    std::string held;
    int bits = 8;
    if (!Fetch(window, Intern(target), Intern("CLIP_PEER"), held, &bits)) {
        return 1;
    }
    const std::string wire = ToWire(held, bits);
    std::printf("%d\n", bits);
    std::fwrite(wire.data(), 1, wire.size(), stdout);
    return 0;
}

int PasteCached(const std::string& preferred) {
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
        const std::size_t count = bytes.size() / sizeof(long);
        for (std::size_t i = 0; i < count && first == None; ++i) {
            if (std::find(meta.begin(), meta.end(), static_cast<Atom>(atoms[i])) == meta.end()) {
                first = static_cast<Atom>(atoms[i]);
            }
        }
        if (!preferred.empty() &&
            std::find(atoms, atoms + count, static_cast<long>(Intern(preferred))) !=
                atoms + count) {
            first = Intern(preferred);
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

int Retake(int delayMs, const std::string& text) {
    using Clock = std::chrono::steady_clock;
    int fixesEvents = 0;
    int fixesErrors = 0;
    if (!XFixesQueryExtension(display, &fixesEvents, &fixesErrors)) {
        std::fprintf(stderr, "clip-peer: no XFixes\n");
        return 1;
    }
    const Atom clipboard = Intern("CLIPBOARD");
    const Atom targetsAtom = Intern("TARGETS");
    const Atom utf8 = Intern("UTF8_STRING");
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), clipboard,
                               XFixesSetSelectionOwnerNotifyMask);
    XSync(display, False);
    std::printf("watching\n");
    std::fflush(stdout);
    std::optional<Clock::time_point> takeAt;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == fixesEvents + XFixesSelectionNotify) {
                const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
                if (notify.owner != window && notify.owner != None && !takeAt) {
                    takeAt = Clock::now() + std::chrono::milliseconds(delayMs);
                }
            } else if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                if (request.target == targetsAtom) {
                    long items[] = {static_cast<long>(targetsAtom), static_cast<long>(utf8)};
                    XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32,
                                    PropModeReplace, reinterpret_cast<unsigned char*>(items), 2);
                    Reply(request, request.property);
                } else if (request.target == utf8) {
                    XChangeProperty(display, request.requestor, request.property, utf8, 8,
                                    PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<int>(text.size()));
                    Reply(request, request.property);
                } else {
                    Reply(request, None);
                }
            }
        }
        if (takeAt && Clock::now() >= *takeAt) {
            takeAt.reset();
            XSetSelectionOwner(display, clipboard, window, CurrentTime);
            XFlush(display);
            continue;
        }
        int timeoutMs = -1; // until an event comes
        if (takeAt) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*takeAt - Clock::now()).count();
            timeoutMs = static_cast<int>(std::max<long long>(left, 0));
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        XFlush(display);
        poll(&fd, 1, timeoutMs);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    display = XOpenDisplay(nullptr);
    // As the toolkits do: a requestor window may be gone by the time an answer is written to it.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (display == nullptr || args.empty()) {
        std::fprintf(stderr, "clip-peer: no display, or no mode\n");
        return 2;
    }
    const std::string& mode = args[0];
    // Every target listed, answered with the same bytes, or refused.
    auto listed = [](const std::string& targets, const std::string& bytes, bool refused) {
        std::vector<Offered> offers;
        for (Atom target : AtomList(targets)) {
            offers.push_back({target, 8, bytes, false, refused});
        }
        return offers;
    };
    if (mode == "own" && args.size() == 3) {
        return Offer(listed(args[1], ReadFile(args[2]), false));
    }
    if (mode == "offer" && args.size() >= 2) {
        std::vector<Offered> offers;
        for (std::size_t i = 1; i < args.size(); ++i) {
            // NAME[:BITS]=FILE; a NAME may hold "=" itself (text/plain;charset=utf-8).
            const std::size_t equals = args[i].rfind('=');
            if (equals == std::string::npos) {
                std::fprintf(stderr, "clip-peer: %s is not NAME=FILE\n", args[i].c_str());
                return 2;
            }
            std::string name = args[i].substr(0, equals);
            const std::string file = args[i].substr(equals + 1);
            Offered o;
            for (int bits : {16, 32}) {
                const std::string suffix = ":" + std::to_string(bits);
                if (name.size() > suffix.size() && name.ends_with(suffix)) {
                    name.resize(name.size() - suffix.size());
                    o.bits = bits;
                }
            }
            o.target = Intern(name);
            o.silent = file.empty();
            o.held = o.silent ? std::string() : ToHeld(ReadFile(file), o.bits);
            offers.push_back(std::move(o));
        }
        return Offer(offers);
    }
    if (mode == "get" && args.size() == 2) {
        return Get(args[1]);
    }
    if (mode == "refuse" && args.size() == 2) {
        return Offer(listed(args[1], {}, true));
    }
    if (mode == "silent") {
        return Offer({}, true);
    }
    if (mode == "paste" && args.size() == 3) {
        return Paste(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()));
    }
    if (mode == "endless" && args.size() == 2) {
        Offered o;
        o.target = Intern("UTF8_STRING");
        o.endlessGapMs = std::atoi(args[1].c_str());
        return Offer({o});
    }
    if (mode == "mistyped" && args.size() == 3) {
        Offered o;
        o.target = Intern("UTF8_STRING");
        o.type = Intern(args[1]);
        o.held = ReadFile(args[2]);
        return Offer({o});
    }
    if (mode == "retake" && args.size() == 3) {
        return Retake(std::atoi(args[1].c_str()), args[2]);
    }
    if (mode == "paste-cached" && args.size() <= 2) {
        return PasteCached(args.size() == 2 ? args[1] : std::string());
    }
    std::fprintf(stderr, "clip-peer: unknown mode\n");
    return 2;
}
