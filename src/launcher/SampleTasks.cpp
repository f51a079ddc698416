#include "launcher/SampleTasks.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace skrivo {

namespace {

namespace fs = std::filesystem;

bool IsTaskFileName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.size() > 4 && name.ends_with(".tsk");
}

bool HoldsTaskFile(const std::string& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && IsTaskFileName(it->path().filename().string())) {
            return true;
        }
    }
    // An unreadable folder counts as holding tasks: nothing is written where nothing can be seen.
    return static_cast<bool>(error);
}

} // namespace

void PlaceSampleTasks(const std::string& sampleFolder, const std::string& tasksDir) {
    if (HoldsTaskFile(tasksDir)) {
        return;
    }
    for (const char* name : SampleTaskNames) {
        std::error_code error;
        const fs::path sample = sampleFolder + name;
        if (!fs::is_regular_file(sample, error)) {
            continue;
        }
        const fs::path copy = tasksDir + name;
        if (fs::copy_file(sample, copy, fs::copy_options::skip_existing, error)) {
            // An installed sample may be read-only; the user's copy is theirs to save over.
            fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::add, error);
        }
    }
}

} // namespace skrivo
