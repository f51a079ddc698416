#pragma once

// What the fuzz targets share: a private working folder for the files they hand to the code under
// test, and a check that ends the run loudly, so that libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace skrivo::fuzz {

// Aborts with `what` when `condition` does not hold; libFuzzer reports it as a crash.
inline void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// A folder of its own for this process, ending in "/", removed when the process ends. Kept on
// the heap for good, so that it outlives the other statics until the removal has run.
inline const std::string& WorkingFolder() {
    static const std::string* const folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "skrivo-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        auto* made = new std::string(pattern + "/");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(WorkingFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
    std::filesystem::remove(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Require(out.good(), "the fuzz input could not be written to a file");
}

} // namespace skrivo::fuzz
