#pragma once

// The clipboard over data control (zwlr_data_control_manager_v1): owning the selection with an
// offer (text under every text MIME type programs ask for, and kept formats under their own), the
// `send` events on our source as the requests made of us, another program's selection as an
// owner change, and reading its text and formats within bounds. Wayland names no window for an
// owner or a reader: both are window 0; the process that reads our text is found through /proc
// where it can be. What to offer, and what a change or a request means, is decided above
// (exchange/CellClipboard).

#include "linux/ProcessWatch.h"
#include "platform/Platform.h"
#include "wayland/WaylandConnection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace skrivo::platform::wayland {

class WaylandClipboard final : public Clipboard {
public:
    explicit WaylandClipboard(WaylandConnection& connection);
    ~WaylandClipboard() override;
    WaylandClipboard(const WaylandClipboard&) = delete;
    WaylandClipboard& operator=(const WaylandClipboard&) = delete;

    bool Connected() const override;
    Clock::time_point Now() override { return Clock::now(); }
    bool WaitUntil(Clock::time_point deadline, const std::function<bool()>& done) override;
    Result Own(ClipboardOffer offer) override;
    bool Reoffer(ClipboardOffer offer) override;
    bool Owned() override;
    const std::vector<ClipboardFetch>& Fetches() override;
    std::uint64_t OwnerChanges() override;
    ClipboardOwner Owner() override;
    ClipboardText ReadText(const ClipboardOwner& owner, Clock::time_point deadline,
                           std::size_t maxBytes) override;
    std::vector<ClipboardFormat> ReadFormats(Clock::time_point deadline,
                                             std::size_t maxBytes) override;
    // Looks at the process through /proc: whether it still holds a pipe we answered through, and
    // what its threads are doing.
    ReaderLook LookAtReader(ProcessId reader) override;

private:
    // What we offer while we own the selection; the text has LF line ends, as served.
    struct Content {
        std::shared_ptr<const std::string> text;
        // The text as Latin-1 for STRING; none when it holds characters Latin-1 lacks, and then
        // STRING is not offered at all.
        std::optional<std::string> latin1;
        std::vector<ClipboardFormat> formats;
    };
    // Another program's offer: the MIME types it announced.
    struct Offer {
        std::vector<std::string> types;
    };
    // How one read of an offer ended.
    enum class Got { Done, TooLarge, TimedOut, Failed };

    static Content ContentOf(const ClipboardOffer& offer);
    static std::vector<std::string> TypesOf(const Content& content);
    // Takes the selection with `content`; keeps the requests seen so far when `keepFetches`.
    Result Take(Content content, bool keepFetches);
    // Brings what the compositor has sent up to now; false when it does not answer.
    bool CatchUp();
    Got Receive(zwlr_data_control_offer_v1* offer, const std::string& type,
                Clock::time_point deadline, std::size_t maxBytes, std::string& bytes);
    const Offer* Foreign() const;
    void Record(ClipboardFetch::What what);
    void Serve(const std::string& type, int fd);
    // The process that holds the other end of the pipe `fd` for reading; 0 when not found.
    ProcessId FindReader(int fd);
    void SetSelection(zwlr_data_control_offer_v1* offer);
    void ForgetOffer(zwlr_data_control_offer_v1* offer);
    void DropSource();

    static void OnDataOffer(void* data, zwlr_data_control_device_v1*,
                            zwlr_data_control_offer_v1* offer);
    static void OnSelection(void* data, zwlr_data_control_device_v1*,
                            zwlr_data_control_offer_v1* offer);
    static void OnFinished(void* data, zwlr_data_control_device_v1*);
    static void OnPrimarySelection(void* data, zwlr_data_control_device_v1*,
                                   zwlr_data_control_offer_v1* offer);
    static void OnOfferType(void* data, zwlr_data_control_offer_v1* offer, const char* type);
    static void OnSend(void* data, zwlr_data_control_source_v1* source, const char* type, int fd);
    static void OnCancelled(void* data, zwlr_data_control_source_v1* source);

    WaylandConnection& connection_;
    zwlr_data_control_device_v1* device_ = nullptr;
    bool finished_ = false;
    // Every offer the compositor has introduced and not yet replaced.
    std::map<zwlr_data_control_offer_v1*, Offer> offers_;
    // The selection as last announced; null when empty.
    zwlr_data_control_offer_v1* current_ = nullptr;
    // Whether that selection is our own source's.
    bool currentOurs_ = false;

    zwlr_data_control_source_v1* source_ = nullptr;
    bool sourceLive_ = false;
    Content content_;
    // Selections announced between our set_selection and the compositor's answer to the sync sent
    // after it: the last of them is ours while our source lives, the ones before are others'.
    bool attributing_ = false;
    // Whether each of them offered anything.
    std::vector<bool> announced_;

    std::vector<ClipboardFetch> fetches_;
    // The pipes of the text served, where their readers were found, until they are closed.
    struct ReaderPipe {
        PipeHolder holder;
        std::uint64_t inode = 0;
    };
    std::vector<ReaderPipe> readerPipes_;
    // The processes that read last, most recent first.
    std::vector<int> likelyReaders_;
    std::uint64_t foreignChanges_ = 0;

    // An offer's content does not change: one read of its text is kept until the next selection.
    zwlr_data_control_offer_v1* cacheOffer_ = nullptr;
    ClipboardText cache_;
};

} // namespace skrivo::platform::wayland
