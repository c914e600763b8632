/*
 * Packs and unpacks LZMA-alone data with liblzma, for files and for memory. Decode and Encode
 * handle the 13-byte header and leave the compressed stream to Pump, which moves blocks from a
 * source with Read to a sink with Write, so one codec path serves descriptors and byte buffers.
 * The file entry points wrap that path in FileToFile, which owns the descriptors and the temporary
 * file; the memory ones use MemSource and VecSink. Failures inside travel as LzmaError and become
 * engine::HostError at the outer layer, where the file name or the operation is known.
 */
#include "AssetUpdate/ZipCompressTool.h"

#include "engine/HostError.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Bundle {
namespace {
// One properties byte, four bytes of dictionary size and eight of unpacked size.
constexpr size_t kHeaderSize = 13;
// Pump allocates two buffers of this size, 1 MiB each, for every run.
constexpr size_t kBufferSize = size_t(1) << 20;
// A corrupt header could ask for a dictionary of up to 4 GiB; real content uses a few MiB.
constexpr uint64_t kMemoryLimit = uint64_t(1) << 30;

// Internal to this code and not a std::exception, so each public path has to catch it and turn it
// into engine::HostError.
struct LzmaError {
    std::string reason;
};

const char* Describe(lzma_ret r) {
    switch (r) {
    case LZMA_DATA_ERROR: return "corrupt LZMA data";
    case LZMA_BUF_ERROR: return "truncated LZMA data";
    case LZMA_FORMAT_ERROR: return "not an LZMA-alone file";
    case LZMA_OPTIONS_ERROR: return "unsupported LZMA properties";
    case LZMA_MEMLIMIT_ERROR: return "the LZMA dictionary is larger than allowed";
    case LZMA_MEM_ERROR: return "out of memory";
    default: return "LZMA coder failure";
    }
}

// Owns the coder's memory. lzma_end accepts a stream that was only initialised, so a failed coder
// set-up needs no special case. Don't copy it: two copies would free the same coder.
struct Stream {
    lzma_stream s = LZMA_STREAM_INIT;
    ~Stream() { lzma_end(&s); }
};

// Input: Read returns 0 at the end; throws on a read error.
struct FdSource {
    int fd;
    const std::string& path;
    size_t Read(uint8_t* buf, size_t cap) {
        while (true) {
            ssize_t n = ::read(fd, buf, cap);
            if (n >= 0) return size_t(n);
            // A signal that arrives before any data gives EINTR, which is no failure; the loop
            // simply reads again.
            if (errno != EINTR) throw LzmaError{std::string("cannot read: ") + std::strerror(errno)};
        }
    }
};
struct MemSource {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    size_t Read(uint8_t* buf, size_t cap) {
        size_t n = std::min(cap, size - pos);
        if (n == 0) return 0;  // an empty input may have no buffer at all
        std::memcpy(buf, data + pos, n);
        pos += n;
        return n;
    }
};
struct FdSink {
    int fd;
    void Write(const uint8_t* p, size_t n) {
        // write may accept fewer bytes than asked, so the loop advances by what was taken until
        // nothing is left.
        while (n > 0) {
            ssize_t w = ::write(fd, p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                throw LzmaError{std::string("cannot write: ") + std::strerror(errno)};
            }
            p += w;
            n -= size_t(w);
        }
    }
};
struct VecSink {
    std::vector<uint8_t>& out;
    void Write(const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }
};

// Collects short reads until `want` bytes are there, for example 8 and then 5 for a header. A
// result below `want` means the source ended.
template <typename Source>
size_t ReadFull(Source& src, uint8_t* buf, size_t want) {
    size_t got = 0;
    while (got < want) {
        size_t n = src.Read(buf + got, want - got);
        if (n == 0) break;
        got += n;
    }
    return got;
}

// Runs `s` over the whole source into the sink until the stream ends.
template <typename Source, typename Sink>
void Pump(lzma_stream& s, Source& src, Sink& sink, const uint8_t* first, size_t firstSize,
          const ZipCompressTool::ProgressCallBack& progress, int64_t total) {
    std::vector<uint8_t> in(kBufferSize), out(kBufferSize);
    s.next_in = first;
    s.avail_in = firstSize;
    s.next_out = out.data();
    s.avail_out = out.size();
    int64_t done = int64_t(firstSize);
    lzma_action action = LZMA_RUN;
    while (true) {
        // Input is refilled only once the coder has used all of it. After the source ends the
        // action stays LZMA_FINISH, because liblzma allows no new input from then on, and the
        // source is not read again.
        if (s.avail_in == 0 && action == LZMA_RUN) {
            size_t n = src.Read(in.data(), in.size());
            if (n == 0) {
                action = LZMA_FINISH;
            } else {
                s.next_in = in.data();
                s.avail_in = n;
                // The count starts at firstSize, so header bytes read earlier are included: for a
                // 100-byte file, 13 and then 87 make the callback report 100 of 100.
                done += int64_t(n);
                if (progress) progress(done, total);
            }
        }
        lzma_ret r = lzma_code(&s, action);
        // Output leaves when the buffer is full or the stream ends, so the last, partly filled
        // block is written before the return below.
        if (s.avail_out == 0 || r == LZMA_STREAM_END) {
            sink.Write(out.data(), out.size() - s.avail_out);
            s.next_out = out.data();
            s.avail_out = out.size();
        }
        if (r == LZMA_STREAM_END) return;
        // With truncated input the coder can make no more progress under LZMA_FINISH and reports
        // LZMA_BUF_ERROR, which is how a missing tail is noticed.
        if (r != LZMA_OK) throw LzmaError{Describe(r)};
    }
}

template <typename Source, typename Sink>
void Decode(Source& src, Sink& sink, const ZipCompressTool::ProgressCallBack& progress, int64_t total) {
    uint8_t header[kHeaderSize];
    size_t got = ReadFull(src, header, kHeaderSize);
    if (got < kHeaderSize) throw LzmaError{"truncated LZMA data (incomplete header)"};
    // The byte is (pb * 5 + lp) * 9 + lc, with pb and lp up to 4 and lc up to 8, so the largest
    // valid value is (4 * 5 + 4) * 9 + 8 = 224.
    if (header[0] >= 9 * 5 * 5) throw LzmaError{"not an LZMA-alone file (bad properties byte)"};
    int64_t size = 0;
    // Little-endian: bytes 00 01 followed by six zeros give 256, and eight FF bytes give -1.
    for (int i = 0; i < 8; ++i) size |= int64_t(uint64_t(header[5 + i]) << (8 * i));
    if (size < -1) throw LzmaError{"not an LZMA-alone file (bad unpacked size)"};
    if (size == 0) return; // nothing to produce, whatever follows
    Stream st;
    lzma_ret r = lzma_alone_decoder(&st.s, kMemoryLimit);
    if (r != LZMA_OK) throw LzmaError{Describe(r)};
    // The decoder parses the header itself, so the 13 bytes already taken from the source are
    // handed to it as the first input.
    Pump(st.s, src, sink, header, kHeaderSize, progress, total);
}

template <typename Source, typename Sink>
void Encode(Source& src, Sink& sink, int64_t size, const ZipCompressTool::LzmaOptions& options) {
    lzma_options_lzma opt;
    // Numbers above 9 are refused first, which also keeps out liblzma's preset flag bits.
    // lzma_lzma_preset returns true on failure.
    if (options.preset > 9 || lzma_lzma_preset(&opt, options.preset)) throw LzmaError{"bad LZMA preset"};
    // The end marker and the recorded size exclude each other: without a size in the header, the
    // marker is what tells a decoder where to stop.
    opt.ext_flags = options.recordSize ? 0 : LZMA_LZMA1EXT_ALLOW_EOPM;
    opt.ext_size_low = UINT32_MAX;
    opt.ext_size_high = UINT32_MAX;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    Stream st;
    lzma_ret r = lzma_raw_encoder(&st.s, filters);
    if (r != LZMA_OK) throw LzmaError{Describe(r)};

    uint8_t header[kHeaderSize];
    header[0] = uint8_t((opt.pb * 5 + opt.lp) * 9 + opt.lc);
    // Preset 6 has an 8 MiB dictionary, 0x00800000, stored as 00 00 80 00.
    for (int i = 0; i < 4; ++i) header[1 + i] = uint8_t(opt.dict_size >> (8 * i));
    uint64_t recorded = options.recordSize ? uint64_t(size) : UINT64_MAX;
    for (int i = 0; i < 8; ++i) header[5 + i] = uint8_t(recorded >> (8 * i));
    sink.Write(header, kHeaderSize);

    // Counts what the encoder really consumed, since a file can grow or shrink after its size was
    // taken.
    struct CountingSource {
        Source& inner;
        int64_t count = 0;
        size_t Read(uint8_t* buf, size_t cap) {
            size_t n = inner.Read(buf, cap);
            count += int64_t(n);
            return n;
        }
    } counting{src};
    // The raw encoder produces no header, so the one written above must reach the sink first.
    Pump(st.s, counting, sink, nullptr, 0, {}, 0);
    if (options.recordSize && counting.count != size) throw LzmaError{"the input changed size while it was packed"};
}

// Staying in the target's folder keeps the later rename within one file system, where it is
// atomic. The process id separates processes and the counter separates calls: "a.bin" may become
// "a.bin.tmp412_0".
std::string TempBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens `inFile`, runs `work(source, sink, inputSize)` into a temporary file beside `outFile`
// and renames that over `outFile` on success; on failure nothing is left behind.
template <typename Work>
void FileToFile(const char* verb, const std::string& inFile, const std::string& outFile, Work work) {
    auto fail = [&](const std::string& reason) {
        return engine::HostError(std::string("cannot ") + verb + " " + inFile + ": " + reason);
    };
    Fd in;
    in.fd = ::open(inFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) throw fail(std::strerror(errno));
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) throw fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw fail("it is a folder");
    std::string tmp = TempBeside(outFile);
    Fd out;
    // O_EXCL fails if the name exists. That failure is thrown before the try block, so a file
    // belonging to someone else is not unlinked.
    out.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out.fd < 0) throw engine::HostError("cannot create " + tmp + ": " + std::strerror(errno));
    try {
        FdSource src{in.fd, inFile};
        FdSink sink{out.fd};
        work(src, sink, int64_t(st.st_size));
        int fd = out.fd;
        // Ownership is given up before closing, so the destructor cannot close the same number
        // again after it has been reused. The close result matters because some file systems
        // report write errors only there.
        out.fd = -1;
        if (::close(fd) != 0) throw LzmaError{std::string("cannot write ") + tmp + ": " + std::strerror(errno)};
        if (std::rename(tmp.c_str(), outFile.c_str()) != 0)
            throw LzmaError{"cannot replace " + outFile + ": " + std::strerror(errno)};
    } catch (const LzmaError& e) {
        ::unlink(tmp.c_str());
        throw fail(e.reason);
    } catch (...) {
        ::unlink(tmp.c_str());
        // Other exceptions, such as one thrown by the progress callback, pass through unchanged
        // once the temporary file is gone.
        throw;
    }
}
} // namespace

void ZipCompressTool::DecompressFileLZMA(const std::string& inFile, const std::string& outFile,
                                         const ProgressCallBack& progress) {
    FileToFile("unpack", inFile, outFile, [&](FdSource& src, FdSink& sink, int64_t total) {
        Decode(src, sink, progress, total);
    });
}

void ZipCompressTool::CompressFileLZMA(const std::string& inFile, const std::string& outFile,
                                       const LzmaOptions& options) {
    FileToFile("pack", inFile, outFile, [&](FdSource& src, FdSink& sink, int64_t total) {
        Encode(src, sink, total, options);
    });
}

std::vector<uint8_t> ZipCompressTool::CompressBytesLZMA(const uint8_t* data, size_t size, const LzmaOptions& options) {
    std::vector<uint8_t> out;
    // A starting guess only; the vector grows when the data packs less well.
    out.reserve(size / 4 + 64);
    MemSource src{data, size};
    VecSink sink{out};
    try {
        Encode(src, sink, int64_t(size), options);
    } catch (const LzmaError& e) {
        throw engine::HostError("cannot pack bytes: " + e.reason);
    }
    return out;
}

std::vector<uint8_t> ZipCompressTool::DecompressBytesLZMA(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    MemSource src{data, size};
    VecSink sink{out};
    try {
        Decode(src, sink, {}, int64_t(size));
    } catch (const LzmaError& e) {
        throw engine::HostError("cannot unpack bytes: " + e.reason);
    }
    return out;
}

} // namespace Bundle
