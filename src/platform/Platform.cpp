#include "platform/Platform.h"

namespace skrivo::platform {

std::string_view KindName(FailureKind kind) {
    switch (kind) {
    case FailureKind::NoConnection:
        return "no connection";
    case FailureKind::NoWindow:
        return "no window";
    case FailureKind::WindowGone:
        return "window gone";
    case FailureKind::NotActivated:
        return "not activated";
    case FailureKind::NotStacked:
        return "not stacked";
    case FailureKind::KeyNotTypable:
        return "key not typable";
    case FailureKind::NotOnLayout:
        return "not on layout";
    case FailureKind::ModifierHeld:
        return "modifier held";
    case FailureKind::KeysRefused:
        return "keys refused";
    case FailureKind::KeysNotHandled:
        return "keys not handled";
    case FailureKind::KeysReceiverGone:
        return "keys' receiver gone";
    case FailureKind::ClipboardTaken:
        return "clipboard taken";
    case FailureKind::TextNotTaken:
        return "text not taken";
    case FailureKind::PasteNotFinished:
        return "paste not finished";
    case FailureKind::ClipboardNotKeepable:
        return "clipboard not keepable";
    case FailureKind::StartFailed:
        return "start failed";
    }
    return "unknown";
}

std::string Describe(const Capabilities& capabilities) {
    std::string has;
    std::string lacks;
    auto note = [&](bool present, std::string_view name) {
        std::string& list = present ? has : lacks;
        list += list.empty() ? "" : ", ";
        list += name;
    };
    note(capabilities.inputHandled, "input-handled signal");
    note(capabilities.windowList, "window list");
    note(capabilities.clipboardWindows, "clipboard windows");
    note(capabilities.keepAbove, "keep above");
    return "has " + (has.empty() ? std::string("nothing") : has) + "; lacks " +
           (lacks.empty() ? std::string("nothing") : lacks);
}

} // namespace skrivo::platform
