#include "launcher/Launcher.h"

#include "launcher/OpenDocument.h"
#include "store/DataFile.h"
#include "store/DataFolders.h"

#include <string>
#include <unistd.h>

namespace skrivo {

platform::Result RunLauncher(platform::System& system, std::string& document) {
    const std::string dataDir =
        ResolveLauncherDataDir(system.AppDataFolder(), [&system] { return system.UserName(); });
    const std::string path = HandOffPath(dataDir);

    document.clear();
    {
        DataFile file = OpenDataFile(path);
        // One byte more than any name that can be opened, to tell a too long one apart.
        document = file.Read(0, static_cast<std::int64_t>(LongestDocumentName) + 1);
        file.Close();
    }
    // Deleted before anything is opened, so that a second hand-off never sees this one.
    (void)::unlink(path.c_str());

    // An argument ends at a NUL byte: such a name would open something else than was asked for.
    if (document.empty() || document.size() > LongestDocumentName ||
        document.find('\0') != std::string::npos) {
        return platform::Result::Ok();
    }
    system.Yield();
    system.Yield();
    return system.OpenDocument(document);
}

} // namespace skrivo
