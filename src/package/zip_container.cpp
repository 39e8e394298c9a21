#include "package/zip_container.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include "package/pkware_cipher.h"

namespace qm {

namespace {

constexpr std::size_t kChunk = 256 * 1024;
// Deflate never expands to less than 1/1032 of its output.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// minizip's file interface over a buffer in memory. Writes may seek back to
// patch the local header, so the buffer grows and is overwritten in place.
struct MemoryStream {
    std::string_view input;    // reading
    std::string* output = nullptr;  // writing
    std::size_t position = 0;
    bool failed = false;
    // Reads past the end give zeros: minizip 1.1 takes a zip64 entry to be
    // 4 GB long and reads ahead in whole buffers; the caller stops at the
    // entry's true end.
    bool padPastEnd = false;

    std::size_t size() const { return output ? output->size() : input.size(); }
};

voidpf ZCALLBACK memOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK memRead(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* s = static_cast<MemoryStream*>(stream);
    std::size_t available = s->position < s->size() ? s->size() - s->position : 0;
    std::size_t n = std::min<std::size_t>(size, available);
    const char* from = s->output ? s->output->data() : s->input.data();
    if (n > 0)
        std::memcpy(buf, from + s->position, n);
    s->position += n;
    if (s->padPastEnd && n < size) {
        std::memset(static_cast<char*>(buf) + n, 0, size - n);
        return size;
    }
    return uLong(n);
}

uLong ZCALLBACK memWrite(voidpf, voidpf stream, const void* buf, uLong size)
{
    auto* s = static_cast<MemoryStream*>(stream);
    if (!s->output) {
        s->failed = true;
        return 0;
    }
    std::string& out = *s->output;
    if (s->position > out.size())
        out.resize(s->position, '\0');
    std::size_t overlap = std::min<std::size_t>(size, out.size() - s->position);
    std::memcpy(out.data() + s->position, buf, overlap);
    out.append(static_cast<const char*>(buf) + overlap, size - overlap);
    s->position += size;
    return size;
}

ZPOS64_T ZCALLBACK memTell(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->position; }

long ZCALLBACK memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<MemoryStream*>(stream);
    std::uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s->size(); break;
    default: return -1;
    }
    // minizip passes a backward move as a negative offset in the unsigned type
    // (it goes back over a zip64 extra field to read it again).
    const auto move = static_cast<std::int64_t>(offset);
    if (move < 0 ? std::uint64_t(0) - offset > base : offset > s->size() - base)
        return -1;  // a reader never seeks past its data; a writer only within what it wrote
    s->position = std::size_t(std::int64_t(base) + move);
    return 0;
}

int ZCALLBACK memClose(voidpf, voidpf) { return 0; }
int ZCALLBACK memError(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->failed ? 1 : 0; }

zlib_filefunc64_def memoryFunctions(MemoryStream& stream)
{
    zlib_filefunc64_def f{};
    f.zopen64_file = memOpen;
    f.zread_file = memRead;
    f.zwrite_file = memWrite;
    f.ztell64_file = memTell;
    f.zseek64_file = memSeek;
    f.zclose_file = memClose;
    f.zerror_file = memError;
    f.opaque = &stream;
    return f;
}

tm_zip nowForZip()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    tm_zip t{};
    t.tm_sec = uInt(local.tm_sec);
    t.tm_min = uInt(local.tm_min);
    t.tm_hour = uInt(local.tm_hour);
    t.tm_mday = uInt(local.tm_mday);
    t.tm_mon = uInt(local.tm_mon);
    t.tm_year = uInt(std::clamp(local.tm_year + 1900, 1980, 2107));
    return t;
}

struct ZipWriterCloser {
    void operator()(void* z) const { zipClose(z, nullptr); }
};
struct UnzCloser {
    void operator()(void* z) const { unzClose(z); }
};

struct DeflateStream {
    z_stream z{};
    bool ready = false;
    ~DeflateStream()
    {
        if (ready)
            deflateEnd(&z);
    }
};
struct InflateStream {
    z_stream z{};
    bool ready = false;
    ~InflateStream()
    {
        if (ready)
            inflateEnd(&z);
    }
};

// Raw deflate of one piece of the data. Every piece but the last ends with a
// sync flush, which ends on a byte boundary without ending the stream, so the
// pieces joined in order are one deflate stream. Each piece starts from the
// 32 KB before it as its dictionary, so splitting costs almost no ratio.
Result<std::string> deflatePiece(std::string_view data, std::size_t begin, std::size_t end, int level)
{
    DeflateStream deflater;
    if (deflateInit2(&deflater.z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail("Cannot start compression.");
    deflater.ready = true;
    if (begin > 0) {
        std::size_t from = begin > 32768 ? begin - 32768 : 0;
        deflateSetDictionary(&deflater.z, reinterpret_cast<const Bytef*>(data.data() + from), uInt(begin - from));
    }
    const bool last = end == data.size();
    std::string out;
    out.resize(deflateBound(&deflater.z, uLong(end - begin)) + 16);
    deflater.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + begin));
    deflater.z.avail_in = uInt(end - begin);
    deflater.z.next_out = reinterpret_cast<Bytef*>(out.data());
    deflater.z.avail_out = uInt(out.size());
    int ret = deflate(&deflater.z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (ret != (last ? Z_STREAM_END : Z_OK) || deflater.z.avail_in != 0)
        return fail("Compression failed.");
    out.resize(out.size() - deflater.z.avail_out);
    out.shrink_to_fit();
    return out;
}

// Deflates large data in pieces on several threads.
Result<std::vector<std::string>> deflateInPieces(std::string_view data, int level)
{
    constexpr std::size_t kMinPiece = std::size_t(4) << 20;
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::size_t pieces = std::clamp<std::size_t>(data.size() / kMinPiece, 1, threads);
    std::vector<Result<std::string>> results(pieces, fail(""));
    std::vector<std::thread> workers;
    auto bounds = [&](std::size_t i) { return data.size() * i / pieces; };
    for (std::size_t i = 1; i < pieces; ++i)
        workers.emplace_back([&, i] { results[i] = deflatePiece(data, bounds(i), bounds(i + 1), level); });
    results[0] = deflatePiece(data, 0, bounds(1), level);
    for (std::thread& worker : workers)
        worker.join();
    std::vector<std::string> out;
    for (auto& result : results) {
        if (!result)
            return std::unexpected(result.error());
        out.push_back(std::move(*result));
    }
    return out;
}

constexpr const char* kDamaged = "The package is not a zip archive, or it is damaged.";

// A whole archive ends with its end-of-central-directory record and that
// record's comment; minizip alone accepts an archive whose last bytes are cut.
// Returns where the record ends (before its comment), npos when it is missing.
std::size_t directoryRecordEnd(std::string_view archive)
{
    constexpr std::size_t kRecord = 22;
    if (archive.size() < kRecord)
        return false;
    std::size_t lowest = archive.size() > kRecord + 0xffff ? archive.size() - kRecord - 0xffff : 0;
    for (std::size_t at = archive.size() - kRecord + 1; at-- > lowest;) {
        if (archive.compare(at, 4, "PK\x05\x06") != 0)
            continue;
        std::size_t commentLength = std::size_t(static_cast<unsigned char>(archive[at + 20])) |
                                    std::size_t(static_cast<unsigned char>(archive[at + 21])) << 8;
        if (at + kRecord + commentLength == archive.size())
            return at + kRecord;
    }
    return std::string_view::npos;
}

std::uint64_t littleEndian(const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k)
        v = (v << 8) | p[k];
    return v;
}

// Sizes of 0xFFFFFFFF stand for the 64-bit sizes of the zip64 extra field
// (header 0x0001), which minizip 1.1 does not read. Returns whether the entry
// has that field.
bool applyZip64Sizes(unz_file_info64& info, const unsigned char* extra, std::size_t size)
{
    constexpr std::uint64_t kMarker = 0xFFFFFFFFu;
    for (std::size_t at = 0; at + 4 <= size;) {
        std::uint64_t id = littleEndian(extra + at, 2), length = littleEndian(extra + at + 2, 2);
        const unsigned char* data = extra + at + 4;
        std::size_t available = std::min<std::size_t>(length, size - at - 4);
        if (id == 1) {
            std::size_t used = 0;
            for (ZPOS64_T* field : {&info.uncompressed_size, &info.compressed_size}) {
                if (*field != kMarker)
                    continue;
                if (used + 8 > available)
                    break;
                *field = littleEndian(data + used, 8);
                used += 8;
            }
            return true;
        }
        at += 4 + std::size_t(length);
    }
    return false;
}

}  // namespace

Result<std::string> makeEncryptedZip(std::string_view entryName, std::string_view data,
                                     std::string_view password, int level)
{
    if (data.size() > kMaxZipEntrySize)
        return fail("The package would hold " + std::to_string(data.size()) +
                    " bytes; a package holds at most 1 GB.");
    std::string archive;
    archive.reserve(data.size() / 4 + 4096);
    MemoryStream stream;
    stream.output = &archive;
    zlib_filefunc64_def functions = memoryFunctions(stream);
    std::unique_ptr<void, ZipWriterCloser> zip(zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &functions));
    if (!zip)
        return fail("Cannot start a zip archive.");

    // The cipher's check byte is the CRC's high byte, so the CRC comes first.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t done = 0; done < data.size();) {
        uInt n = uInt(std::min<std::size_t>(data.size() - done, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + done), n);
        done += n;
    }
    const bool encrypted = !password.empty();

    zip_fileinfo info{};
    info.tmz_date = nowForZip();
    std::string name(entryName);
    // Raw mode: minizip writes the headers, we hand it deflated (and encrypted) bytes.
    if (zipOpenNewFileInZip4_64(zip.get(), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                level, /*raw*/ 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                /*versionMadeBy*/ 20, /*flagBase*/ encrypted ? 1 : 0, /*zip64*/ 0) != ZIP_OK)
        return fail("Cannot start the package entry.");

    std::optional<PkwareCipher> cipher;
    if (encrypted) {
        cipher.emplace(password);
        auto header = cipher->makeHeader(static_cast<unsigned char>(crc >> 24));
        if (zipWriteInFileInZip(zip.get(), header.data(), unsigned(header.size())) != ZIP_OK)
            return fail("Cannot write the package entry.");
    }

    auto deflated = deflateInPieces(data, level);
    if (!deflated)
        return std::unexpected(deflated.error());
    for (std::string& piece : *deflated) {
        auto* bytes = reinterpret_cast<unsigned char*>(piece.data());
        if (cipher)
            cipher->encrypt(bytes, piece.size());
        for (std::size_t done = 0; done < piece.size();) {
            unsigned n = unsigned(std::min<std::size_t>(piece.size() - done, kChunk));
            if (zipWriteInFileInZip(zip.get(), bytes + done, n) != ZIP_OK)
                return fail("Cannot write the package entry.");
            done += n;
        }
        piece = std::string();
    }
    if (zipCloseFileInZipRaw64(zip.get(), data.size(), crc) != ZIP_OK)
        return fail("Cannot finish the package entry.");
    if (zipClose(zip.release(), nullptr) != ZIP_OK || stream.failed)
        return fail("Cannot finish the zip archive.");
    return archive;
}

Result<ZipEntry> readFirstZipEntry(std::string_view archive, std::string_view password,
                                   std::uint64_t maxEntrySize)
{
    const std::size_t recordEnd = directoryRecordEnd(archive);
    if (recordEnd == std::string_view::npos)
        return fail(kDamaged);
    MemoryStream stream;
    // Without the archive comment: minizip looks for the directory record only
    // in the last 64 KB, which a comment of nearly 64 KB pushes it out of.
    stream.input = archive.substr(0, recordEnd);
    zlib_filefunc64_def functions = memoryFunctions(stream);
    std::unique_ptr<void, UnzCloser> unz(unzOpen2_64("memory", &functions));
    if (!unz)
        return fail(kDamaged);
    if (unzGoToFirstFile(unz.get()) != UNZ_OK)
        return fail("The package holds no entry.");

    unz_file_info64 info{};
    char nameBuffer[1024] = {};
    unsigned char extra[1024];
    if (unzGetCurrentFileInfo64(unz.get(), &info, nameBuffer, sizeof nameBuffer - 1, extra, sizeof extra, nullptr,
                                0) != UNZ_OK)
        return fail(kDamaged);
    const bool zip64 = applyZip64Sizes(info, extra, std::min<std::size_t>(info.size_file_extra, sizeof extra));
    if (info.uncompressed_size > maxEntrySize)
        return fail("The package's entry claims " + std::to_string(info.uncompressed_size) +
                    " bytes, more than a package may hold (" + std::to_string(maxEntrySize) + " bytes).");
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        return fail("The package's entry is compressed with method " + std::to_string(info.compression_method) +
                    ", which this program does not read.");
    if (info.compressed_size > archive.size())
        return fail(kDamaged);

    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(unz.get(), &method, &level, /*raw*/ 1) != UNZ_OK)
        return fail(zip64 ? "The package is a zip64 archive whose entry this program cannot locate; save it again "
                            "without zip64."
                          : kDamaged);

    // Never past the entry's own bytes, whatever minizip takes its size to be.
    std::uint64_t rawLeft = info.compressed_size;
    stream.padPastEnd = zip64;
    auto readRaw = [&](unsigned char* buf, std::size_t size) -> long {
        size = std::size_t(std::min<std::uint64_t>(size, rawLeft));
        if (size == 0)
            return 0;
        int n = unzReadCurrentFile(unz.get(), buf, unsigned(size));
        if (n > 0)
            rawLeft -= std::uint64_t(n);
        return n;
    };

    std::optional<PkwareCipher> cipher;
    if (info.flag & 1u) {
        cipher.emplace(password);
        unsigned char header[kEncryptionHeaderSize];
        std::size_t got = 0;
        while (got < sizeof header) {
            long n = readRaw(header + got, sizeof header - got);
            if (n <= 0)
                return fail(kDamaged);
            got += std::size_t(n);
        }
        // With the sizes after the data (bit 3) the check byte comes from the DOS time.
        unsigned char check = (info.flag & 8u) ? static_cast<unsigned char>(info.dosDate >> 8)
                                               : static_cast<unsigned char>(info.crc >> 24);
        if (!cipher->acceptHeader(header, check))
            return fail("The package is protected by another password.");
    }

    // The password check is one byte, so one wrong password in 256 passes it
    // and only shows as damage further on: say both then.
    const auto failAfterCheck = [&](const std::string& what) {
        return fail(what + (cipher ? ", or it is protected by another password." : "."));
    };
    ZipEntry entry;
    entry.name = nameBuffer;
    std::uint64_t claimed = info.uncompressed_size;
    // Reserve no more than the compressed bytes could possibly inflate to.
    std::uint64_t bound = method == Z_DEFLATED ? info.compressed_size * kMaxDeflateRatio + 1024 : info.compressed_size;
    entry.data.reserve(std::size_t(std::min(claimed, bound)));

    InflateStream inflater;
    if (method == Z_DEFLATED) {
        if (inflateInit2(&inflater.z, -MAX_WBITS) != Z_OK)
            return fail("Cannot start decompression.");
        inflater.ready = true;
    }
    std::vector<unsigned char> in(kChunk);
    std::vector<unsigned char> out(kChunk);
    bool ended = method != Z_DEFLATED;
    while (true) {
        long n = readRaw(in.data(), in.size());
        if (n < 0)
            return fail(kDamaged);
        if (n == 0)
            break;
        if (cipher)
            cipher->decrypt(in.data(), std::size_t(n));
        if (method != Z_DEFLATED) {
            if (entry.data.size() + std::size_t(n) > claimed)
                return failAfterCheck("The package is damaged: its entry is longer than its header says");
            entry.data.append(reinterpret_cast<const char*>(in.data()), std::size_t(n));
            continue;
        }
        if (ended)
            break;  // bytes after the end of the deflate stream are not data
        inflater.z.next_in = in.data();
        inflater.z.avail_in = uInt(n);
        do {
            inflater.z.next_out = out.data();
            inflater.z.avail_out = uInt(out.size());
            int ret = inflate(&inflater.z, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR)
                return failAfterCheck("The package is damaged: its entry does not inflate");
            std::size_t produced = out.size() - inflater.z.avail_out;
            if (entry.data.size() + produced > claimed)
                return failAfterCheck("The package is damaged: its entry is longer than its header says");
            entry.data.append(reinterpret_cast<const char*>(out.data()), produced);
            if (ret == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (ret == Z_BUF_ERROR)
                break;  // needs more input
        } while (inflater.z.avail_in > 0 || inflater.z.avail_out == 0);
    }
    if (!ended || entry.data.size() != claimed)
        return failAfterCheck("The package is damaged: its entry is cut short");
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t done = 0; done < entry.data.size();) {
        uInt n = uInt(std::min<std::size_t>(entry.data.size() - done, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(entry.data.data() + done), n);
        done += n;
    }
    if (crc != info.crc)
        return failAfterCheck("The package is damaged: its entry fails its checksum");
    return entry;
}

}  // namespace qm
