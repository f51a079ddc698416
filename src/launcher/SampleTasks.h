#pragma once

// The sample tasks "demo1.tsk" and "demo2.tsk" ship in the "share" folder beside the program (in
// the build folder and in an installation alike) and are copied into TasksDir while it holds no
// task file, so that the task editor's Open finds something to start from.

#include <string>
#include <string_view>

namespace skrivo {

inline constexpr std::string_view SampleFolderName = "share/";
inline constexpr const char* SampleTaskNames[] = {"demo1.tsk", "demo2.tsk"};

// Copies each sample from `sampleFolder` into `tasksDir` (both folder texts ending in "/") when
// `tasksDir` holds no file ending in ".tsk". Missing samples and failed copies are skipped
// silently: the samples are a convenience, never in the way of a start.
void PlaceSampleTasks(const std::string& sampleFolder, const std::string& tasksDir);

} // namespace skrivo
