#include "launcher/OpenDocument.h"

#include "store/DataFile.h"

#include <unistd.h>

namespace skrivo {

std::string HandOffPath(std::string_view dataDir) {
    return std::string(dataDir) + std::string(HandOffFileName);
}

platform::Result OpenDocument(const DataFolders& folders, platform::System& system,
                              const std::string& document) {
    const std::string path = HandOffPath(folders.DataDir);
    try {
        // Open, close, delete and open again, so that nothing of an earlier, longer name is left.
        OpenDataFile(path).Close();
        (void)::unlink(path.c_str());
        DataFile file = OpenDataFile(path);
        if (file.Length() != 0) {
            // The old file could not be deleted; writing over it would hand on a mixed name.
            return platform::Result::Fail(platform::FailureKind::StartFailed,
                                          "the earlier \"" + path + "\" cannot be replaced.");
        }
        try {
            file.Write(0, document);
            file.Close();
        } catch (const DataFileError&) {
            // A half-written name must never reach a launcher.
            (void)::unlink(path.c_str());
            throw;
        }
    } catch (const DataFileError& failure) {
        return platform::Result::Fail(platform::FailureKind::StartFailed,
                                      std::string(failure.what()) + ".");
    }
    if (platform::Result started =
            system.StartDetached(folders.AppDir + std::string(LauncherFileName));
        !started) {
        // Nobody will read the hand-off now.
        (void)::unlink(path.c_str());
        return started;
    }
    return platform::Result::Ok();
}

} // namespace skrivo
