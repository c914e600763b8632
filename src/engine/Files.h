#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

using Bytes = std::vector<uint8_t>;

// Whole-file helpers of the platform layer. Readers return nullopt when the file cannot be read;
// writers throw HostError with the path and the system's reason.
namespace Files {
std::optional<std::string> ReadText(const std::string& path);
std::optional<Bytes> ReadBytes(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
void WriteBytes(const std::string& path, const void* data, size_t size);
inline void WriteBytes(const std::string& path, const Bytes& b) { WriteBytes(path, b.data(), b.size()); }
// Writes a temporary file beside `path`, flushes it, then renames it over `path`.
void WriteAtomic(const std::string& path, const void* data, size_t size);
inline void WriteAtomic(const std::string& path, const std::string& text) { WriteAtomic(path, text.data(), text.size()); }
bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);
bool Delete(const std::string& path);           // true when the file is gone afterwards
void CreateDirectories(const std::string& path); // parents too; no error when present
std::string Parent(const std::string& path);     // folder part without trailing separator
// A plain relative path: not empty, no leading "/", no "\\", no empty, "." or ".." segments.
bool IsPlainRelativePath(const std::string& path);
} // namespace Files

} // namespace engine
