// Where a fuzzer makes the files of its runs: in TMPDIR when it is set, else
// in memory (/dev/shm) where the machine has it, since every run writes its
// files there and reads them back, else in the temporary directory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

inline std::filesystem::path fuzzWorkParent()
{
    if (!std::getenv("TMPDIR") && access("/dev/shm", W_OK | X_OK) == 0 &&
        std::filesystem::is_directory("/dev/shm"))
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}
