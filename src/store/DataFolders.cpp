#include "store/DataFolders.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace skrivo {

namespace {

constexpr std::string_view AllUsers = "All Users";

// A user name becomes one folder level; one that would climb out of the fallback root or span
// several levels is not a user's folder, and the shared one is used instead.
bool UsableAsFolderLevel(std::string_view name) {
    return name.find('/') == std::string_view::npos && name != "." && name != "..";
}

std::string MakeLevel(std::string folder, std::string_view level) {
    folder += level;
    folder += '/';
    MakeFolder(folder);
    return folder;
}

std::string Resolve(std::string_view appDataAnswer,
                    const std::function<std::string()>& fallbackUserName,
                    std::string_view fallbackRoot) {
    const std::string special = SpecialFolderPath(appDataAnswer);
    std::string dataDir;
    if (special != BadFolder) {
        // The platform's folder exists already and is not created here.
        dataDir = special.ends_with('/') ? special : special + '/';
    } else {
        std::string user = fallbackUserName();
        if (!UsableAsFolderLevel(user)) {
            user = AllUsers;
        }
        dataDir = std::string(fallbackRoot);
        if (!dataDir.ends_with('/')) {
            dataDir += '/';
        }
        MakeFolder(dataDir);
        dataDir = MakeLevel(std::move(dataDir), user);
        dataDir = MakeLevel(std::move(dataDir), ".local");
        dataDir = MakeLevel(std::move(dataDir), "share");
    }
    dataDir = MakeLevel(std::move(dataDir), "Nuvik Software");
    return MakeLevel(std::move(dataDir), "Skrivo_Data");
}

} // namespace

std::string SpecialFolderPath(std::string_view platformAnswer) {
    // Only an absolute folder can be the data folder's parent; anything else counts as none.
    const std::string_view folder = platformAnswer.substr(0, platformAnswer.find('\0'));
    if (folder == BadFolder || !folder.starts_with('/')) {
        return std::string(BadFolder);
    }
    const std::size_t end = folder.find_last_not_of('/');
    return end == std::string_view::npos ? std::string("/")
                                         : std::string(folder.substr(0, end + 1));
}

void MakeFolder(const std::string& path) {
    std::string folder = path;
    if (folder.ends_with('/')) {
        folder.pop_back();
    }
    if (!folder.empty()) {
        (void)::mkdir(folder.c_str(), 0777);
    }
}

std::string ResolveDataDir(std::string_view appDataAnswer, std::string_view userName,
                           std::string_view fallbackRoot) {
    return Resolve(
        appDataAnswer,
        [userName] { return userName.empty() ? std::string(AllUsers) : std::string(userName); },
        fallbackRoot);
}

DataFolders ResolveDataFolders(std::string programFolder, std::string userName,
                               std::string_view appDataAnswer, std::string_view fallbackRoot) {
    DataFolders folders;
    if (!programFolder.ends_with('/')) {
        programFolder += '/';
    }
    folders.AppDir = std::move(programFolder);
    folders.DataDir = ResolveDataDir(appDataAnswer, userName, fallbackRoot);
    folders.UserName = std::move(userName);
    folders.TasksDir = folders.DataDir + "Tasks/";
    folders.WorkingDir = folders.DataDir + "Working/";
    folders.StorePath = folders.WorkingDir + "Main.Dat";
    return folders;
}

std::string ResolveLauncherDataDir(std::string_view appDataAnswer,
                                   const UserNameQuery& queryUserName,
                                   std::string_view fallbackRoot) {
    return Resolve(
        appDataAnswer,
        [&queryUserName] {
            // An empty name as read must land where the main program looks: "All Users".
            const std::optional<std::string> name = queryUserName();
            return name && !name->empty() ? *name : std::string(AllUsers);
        },
        fallbackRoot);
}

} // namespace skrivo
