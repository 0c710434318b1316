#pragma once

#include <fstream>
#include <string>

// The bytes this process and its threads have had the storage read so far (read_bytes of
// /proc/self/io): what reached the block device, the kernel's read-ahead included, and no
// byte served from the page cache. -1 where the system does not keep the count.
inline long long storageReadBytes()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "read_bytes:")
            return value;
    }
    return -1;
}
