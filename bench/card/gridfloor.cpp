// The floor of the card view's reading: for each camera file named, exactly the bytes a grid
// card needs, found from the file's own offsets, and nothing else: the TIFF header, IFD0 and
// the values it points to (camera, orientation, the preview's place and size), the EXIF
// directory and its values (time taken, shutter number, the maker note with the lens, whose
// directories lie within it) and the preview's strip. Each range is one pread of its own bytes,
// the kernel told that access is random so that it reads ahead nothing: what the storage reads
// is these ranges rounded to whole pages. The files are shared among a thread per core, as the
// card's pool shares them.
//
//   vexamo_grid_floor FILE...
//
// Prints "files N asked A read R ms T": the bytes asked for, the bytes the storage read
// (/proc/self/io) and the wall time. Exit status 1 when a file is no TIFF file.

#include "bench/card/procio.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

constexpr uint16_t kStripOffsets = 0x111;
constexpr uint16_t kStripByteCounts = 0x117;
constexpr uint16_t kExifOffset = 0x8769;
// No camera file comes near these; they keep a damaged file from asking for gigabytes.
constexpr uint32_t kMaxEntries = 1024;
constexpr uint32_t kMaxRange = 16 << 20;

class FloorFile
{
public:
    explicit FloorFile(const char *path)
        : mFd(open(path, O_RDONLY | O_CLOEXEC))
    {
        if (mFd >= 0)
            posix_fadvise(mFd, 0, 0, POSIX_FADV_RANDOM);
    }
    ~FloorFile()
    {
        if (mFd >= 0)
            close(mFd);
    }
    FloorFile(const FloorFile &) = delete;
    FloorFile &operator=(const FloorFile &) = delete;

    // Reads the card's bytes; false when the file is no TIFF file.
    bool read()
    {
        uint8_t header[8];
        if (!take(0, sizeof header, header) || (header[0] != header[1]) || (header[0] != 'I' && header[0] != 'M'))
            return false;
        mLittle = header[0] == 'I';
        uint32_t exif = 0, strip = 0, stripBytes = 0;
        if (!directory(number(header + 4, 4), [&](uint16_t tag, uint32_t value) {
                if (tag == kExifOffset)
                    exif = value;
                else if (tag == kStripOffsets)
                    strip = value;
                else if (tag == kStripByteCounts)
                    stripBytes = value;
            }))
            return false;
        if (exif != 0 && !directory(exif, [](uint16_t, uint32_t) {}))
            return false;
        std::vector<uint8_t> preview(stripBytes);
        return stripBytes <= kMaxRange && take(strip, stripBytes, preview.data());
    }

    long long asked() const { return mAsked; }

private:
    bool take(uint32_t position, uint32_t length, uint8_t *into)
    {
        mAsked += length;
        return pread(mFd, into, length, position) == ssize_t(length);
    }

    uint32_t number(const uint8_t *bytes, int size) const
    {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= uint32_t(bytes[mLittle ? i : size - 1 - i]) << (8 * i);
        return value;
    }

    // Reads the directory at position and every value it holds outside itself; tells each
    // entry with a value that fits in place.
    template<typename Entry>
    bool directory(uint32_t position, Entry entry)
    {
        static constexpr uint32_t kTypeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        uint8_t countBytes[2];
        if (!take(position, 2, countBytes))
            return false;
        const uint32_t count = number(countBytes, 2);
        if (count > kMaxEntries)
            return false;
        std::vector<uint8_t> entries(12 * count + 4);
        if (!take(position + 2, uint32_t(entries.size()), entries.data()))
            return false;
        std::vector<uint8_t> value;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t *at = entries.data() + 12 * i;
            const uint32_t type = number(at + 2, 2);
            const uint64_t size = uint64_t(type < std::size(kTypeSize) ? kTypeSize[type] : 1) * number(at + 4, 4);
            if (size <= 4) {
                entry(uint16_t(number(at, 2)), number(at + 8, size == 2 ? 2 : 4));
                continue;
            }
            if (size > kMaxRange)
                return false;
            value.resize(size);
            if (!take(number(at + 8, 4), uint32_t(size), value.data()))
                return false;
        }
        return true;
    }

    int mFd;
    bool mLittle = true;
    long long mAsked = 0;
};

int cores()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const long long before = storageReadBytes();
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> next{1};
    std::atomic<long long> asked{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < cores(); ++t) {
        threads.emplace_back([&] {
            for (int i = next++; i < argc; i = next++) {
                FloorFile file(argv[i]);
                if (!file.read()) {
                    std::fprintf(stderr, "%s: no camera file\n", argv[i]);
                    failed = true;
                }
                asked += file.asked();
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("files %d asked %lld read %lld ms %.1f\n", argc - 1, asked.load(), storageReadBytes() - before, ms);
    return failed ? 1 : 0;
}
