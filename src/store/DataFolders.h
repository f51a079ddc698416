#pragma once

// Finding and creating the per-user data folder DataDir, and the main program's folders in it.
// Both programs resolve DataDir the same way; they differ only in how they come by the user name
// for the fallback. Folder texts end in "/".

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace skrivo {

// What SpecialFolderPath gives when no application-data folder could be named.
inline constexpr std::string_view BadFolder = "<bad>";

// Where the fallback data folder starts when there is no application-data folder; tests pass
// their own root.
inline constexpr std::string_view FallbackRoot = "/home/";

// The per-user application-data folder from the platform's answer (a folder without a trailing
// "/", or "<bad>"): the folder without a trailing "/", or "<bad>" for an answer that names none.
std::string SpecialFolderPath(std::string_view platformAnswer);

// Creates the one folder level `path` names (a folder text ending in "/"). Every failure is
// ignored: a folder that ends up missing shows when a file in it is opened.
void MakeFolder(const std::string& path);

// The main program's DataDir: `userName` was read at start ("" when the query failed). Creates
// the levels it adds.
std::string ResolveDataDir(std::string_view appDataAnswer, std::string_view userName,
                           std::string_view fallbackRoot = FallbackRoot);

// Where the main program keeps its files.
struct DataFolders {
    // The folder of the program file, with kick2 and help/ beside it.
    std::string AppDir;
    // The login name, "" when it could not be read; only the fallback data folder uses it.
    std::string UserName;
    std::string DataDir;
    // DataDir + "Tasks/": the saved task files.
    std::string TasksDir;
    // DataDir + "Working/": Current.tsk, the record store and the kept store.
    std::string WorkingDir;
    // WorkingDir + "Main.Dat".
    std::string StorePath;
};

// The main program's folders for the program folder `programFolder` (with or without its
// trailing "/"), DataDir resolved by ResolveDataDir, which creates the levels it adds. TasksDir
// and WorkingDir are named, not created.
DataFolders ResolveDataFolders(std::string programFolder, std::string userName,
                               std::string_view appDataAnswer,
                               std::string_view fallbackRoot = FallbackRoot);

// The launcher's DataDir: asks `queryUserName` only when the fallback needs it; nullopt means
// the query failed. A failed query and an empty name both give "All Users", as in the main program.
using UserNameQuery = std::function<std::optional<std::string>()>;
std::string ResolveLauncherDataDir(std::string_view appDataAnswer,
                                   const UserNameQuery& queryUserName,
                                   std::string_view fallbackRoot = FallbackRoot);

} // namespace skrivo
