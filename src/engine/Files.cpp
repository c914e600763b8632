/*
 * Reads and writes whole files and answers simple questions about paths. Readers and queries
 * report failure through their return value, while writers and CreateDirectories throw HostError.
 * The write functions share WriteAll for the data and Fail for the message.
 */
#include "engine/Files.h"
#include "engine/HostError.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace engine::Files {
namespace {
// Reads errno for the reason, so callers must restore it after any cleanup call that could change
// it.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw HostError(what + " " + path + ": " + std::strerror(errno));
}
void WriteAll(int fd, const void* data, size_t size, const std::string& path) {
    const char* p = static_cast<const char*>(data);
    // A single write may accept only part of the data: if 4 of 10 bytes go through, the next round
    // offers the remaining 6.
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved because close may overwrite the errno that Fail reports.
            int e = errno;
            ::close(fd);
            errno = e;
            Fail("cannot write", path);
        }
        p += n;
        size -= size_t(n);
    }
}
} // namespace

std::optional<Bytes> ReadBytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    Bytes out;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        // The size is only a hint for reserving memory; the loop below reads until the data ends,
        // whatever was measured.
        long n = std::ftell(f);
        if (n > 0) out.reserve(size_t(n));
        std::fseek(f, 0, SEEK_SET);
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    bool err = std::ferror(f);
    std::fclose(f);
    // Bytes read before an error are discarded, so callers never see a partial file.
    if (err) return std::nullopt;
    return out;
}

std::optional<std::string> ReadText(const std::string& path) {
    auto b = ReadBytes(path);
    if (!b) return std::nullopt;
    return std::string(b->begin(), b->end());
}

void WriteBytes(const std::string& path, const void* data, size_t size) {
    // The old content is gone as soon as this succeeds; WriteAtomic keeps it until the new data is
    // complete.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot open", path);
    WriteAll(fd, data, size, path);
    if (::close(fd) != 0) Fail("cannot close", path);
}

void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, text.data(), text.size()); }

void WriteAtomic(const std::string& path, const void* data, size_t size) {
    static std::atomic<unsigned> counter{0};
    // Process id plus counter keep concurrent writers off each other's temporary file. It sits
    // beside the target because rename cannot cross file systems.
    std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot open", tmp);
    WriteAll(fd, data, size, tmp);
    // Data is flushed before the rename, so the final name is not given to content still waiting
    // to reach the disk.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        Fail("cannot flush", tmp);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        Fail("cannot replace", path);
    }
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool Delete(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    // Judged by the outcome, so deleting a path that was not there also gives true.
    return !fs::exists(path, ec);
}

void CreateDirectories(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec && !fs::is_directory(path)) throw HostError("cannot create folder " + path + ": " + ec.message());
}

std::string Parent(const std::string& path) {
    // "a/b.txt" gives "a", "/x" gives "/" and "x" gives an empty string.
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return {};
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

bool IsPlainRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    // An embedded NUL would cut the path short once it is passed on as a C string.
    if (path.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (true) {
        size_t end = path.find('/', start);
        std::string_view seg(path.data() + start, (end == std::string::npos ? path.size() : end) - start);
        // "a//b" and "a/" both fail here, as each yields an empty segment.
        if (seg.empty() || seg == "." || seg == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

} // namespace engine::Files
