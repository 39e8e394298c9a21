/*
 * Tests the password-protected zip container. It checks that makeEncryptedZip and
 * readFirstZipEntry give back what went in, and that Info-ZIP's zip and unzip and Python's
 * zipfile, run through the shell, read our archives and make archives we read. Truncated, flipped,
 * oversized and misstated archives must give an error, each with its exact message. Some tests
 * patch header fields at fixed offsets from signatures found by search, always patching the local
 * header and the central record together so that the two still agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "package/zip_container.h"
#include "shell.h"
#include "support/file_io.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

// The one password used for every archive; AnotherPasswordIsNamedAsSuch also checks that it never
// appears in an error message.
const std::string kPassword = "lanternkeystones207";

// Builds a meta record and then `lines` tran records, each ended by CRLF, with 25 lines to a page:
// i = 0 gives loc=1:1 and t=0|400, and i = 25 gives loc=2:1 and t=25000|25400. The text field
// itself holds "|" and "=".
std::string recordsText(int lines)
{
    std::string text = "meta|_|job_id|_|0\r\n";
    for (int i = 0; i < lines; ++i)
        text += "tran|_|loc=" + std::to_string(i / 25 + 1) + ":" + std::to_string(i % 25 + 1) +
                "|_|t=" + std::to_string(i * 1000) + "|" + std::to_string(i * 1000 + 400) +
                "|_|pbk=T|_|sp=|_|dm=A:|_|text=Yes, I was there | at = noon.\r\n";
    return text;
}

// Writes value little-endian, lowest byte first: 0x01020304 becomes the bytes 04 03 02 01. It
// overwrites in place, so at + 4 must not pass the end of bytes.
void putLe32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xff);
}

// Offsets of the local header and the central directory record of entry 0.
std::size_t localHeader(const std::string& zip) { return zip.find("PK\x03\x04"); }
std::size_t centralRecord(const std::string& zip) { return zip.find("PK\x01\x02"); }

TEST(ZipContainerTest, ReadsBackWhatItWrote)
{
    // The last input is given its length of 13 explicitly because it begins with a NUL, which
    // would otherwise end the literal at once.
    for (const std::string& data : {std::string(), std::string("x"), recordsText(2000),
                                    std::string("\0\xff\x80 binary \r\n", 13)}) {
        auto zip = makeEncryptedZip("transcript.txt", data, kPassword);
        ASSERT_TRUE(zip) << zip.error().message;
        auto entry = readFirstZipEntry(*zip, kPassword);
        ASSERT_TRUE(entry) << entry.error().message;
        EXPECT_EQ(entry->name, "transcript.txt");
        EXPECT_EQ(entry->data, data);
    }
}

// Gives each interop test its own temporary folder for the archives that are written and read by
// outside tools.
class ZipInteropTest : public ::testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(ZipInteropTest, InfoZipAndPythonOpenOurArchive)
{
    std::string data = recordsText(500);
    auto zip = makeEncryptedZip("transcript.txt", data, kPassword);
    ASSERT_TRUE(zip);
    auto path = dir / "depo.sync";
    ASSERT_TRUE(writeFileAtomically(path, *zip));

    // unzip -p writes the entry to standard output, which must match the data byte for byte.
    auto unzipped = test::runShell("/usr/bin/unzip -P " + kPassword + " -p " + test::shellQuote(path.string()));
    EXPECT_EQ(unzipped.exitCode, 0);
    EXPECT_TRUE(unzipped.output == data) << "unzip -p gave " << unzipped.output.size() << " bytes";

    // zipinfo's verbose listing pads its labels to a fixed column, so the searched lines include
    // that padding; they show the entry is encrypted and deflated.
    auto listed = test::runShell("/usr/bin/unzip -Z -v " + test::shellQuote(path.string()));
    EXPECT_NE(listed.output.find("file security status:                           encrypted"), std::string::npos)
        << listed.output;
    EXPECT_NE(listed.output.find("compression method:                             deflated"), std::string::npos)
        << listed.output;

    // Python checks that there is exactly one entry, that it is named transcript.txt and that it
    // has flag bit 0, the encryption bit, set. It then writes the decrypted bytes to standard
    // output.
    auto python = test::runShell(
        "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); i = z.infolist();"
        " assert len(i) == 1 and i[0].filename == \"transcript.txt\" and i[0].flag_bits & 1;"
        " sys.stdout.buffer.write(z.read(i[0], pwd=sys.argv[2].encode()))' " +
        test::shellQuote(path.string()) + " " + kPassword);
    EXPECT_EQ(python.exitCode, 0);
    EXPECT_TRUE(python.output == data) << "python gave " << python.output.size() << " bytes";

    // A wrong password must make unzip fail; its complaint on stderr is discarded.
    auto wrong = test::runShell("/usr/bin/unzip -P wrongpassword -p " + test::shellQuote(path.string()) +
                                " 2>/dev/null");
    EXPECT_NE(wrong.exitCode, 0);
}

TEST_F(ZipInteropTest, LargeEntriesDeflatedInPiecesAreOneStream)
{
    // Large enough to be deflated in pieces on several threads.
    std::string data = recordsText(120000);
    // 8 << 20 is 8388608 bytes, so 120000 records are sure to pass it.
    ASSERT_GT(data.size(), std::size_t(8) << 20);
    auto zip = makeEncryptedZip("transcript.txt", data, kPassword);
    ASSERT_TRUE(zip);
    auto entry = readFirstZipEntry(*zip, kPassword);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->data == data);
    auto path = dir / "large.sync";
    ASSERT_TRUE(writeFileAtomically(path, *zip));
    // unzip -t inflates the whole entry and checks its CRC, so pieces that did not join into a
    // valid stream would fail here.
    auto tested = test::runShell("/usr/bin/unzip -tq -P " + kPassword + " " + test::shellQuote(path.string()));
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
}

TEST_F(ZipInteropTest, OpensArchivesMadeByInfoZip)
{
    std::string data = recordsText(300);
    test::writeText(dir / "records.txt", data);
    // From a file (sizes in the local header, CRC check byte) and from a pipe
    // (sizes after the data, time check byte).
    const std::string folder = test::shellQuote(dir.path().string());
    ASSERT_EQ(test::runShell("cd " + folder + " && zip -q -P " + kPassword + " a.sync records.txt").exitCode, 0);
    ASSERT_EQ(test::runShell("cd " + folder + " && zip -q -P " + kPassword + " b.sync - < records.txt").exitCode, 0);
    // -0 stores the entry without compression.
    ASSERT_EQ(test::runShell("cd " + folder + " && zip -q -0 -P " + kPassword + " c.sync records.txt").exitCode, 0);
    // d.sync has no password at all, yet it is read with one given.
    ASSERT_EQ(test::runShell("cd " + folder + " && zip -q d.sync records.txt").exitCode, 0);
    for (const char* name : {"a.sync", "b.sync", "c.sync", "d.sync"}) {
        auto bytes = readFileBytes(dir / name);
        ASSERT_TRUE(bytes);
        auto entry = readFirstZipEntry(*bytes, kPassword);
        ASSERT_TRUE(entry) << name << ": " << entry.error().message;
        EXPECT_TRUE(entry->data == data) << name;
    }
}

TEST_F(ZipInteropTest, AnotherPasswordIsNamedAsSuch)
{
    test::writeText(dir / "records.txt", recordsText(10));
    ASSERT_EQ(test::runShell("cd " + test::shellQuote(dir.path().string()) +
                             " && zip -q -P otherpassword x.sync records.txt")
                  .exitCode,
              0);
    auto bytes = readFileBytes(dir / "x.sync");
    ASSERT_TRUE(bytes);
    // The archive uses otherpassword, so reading it with kPassword has to fail.
    auto entry = readFirstZipEntry(*bytes, kPassword);
    ASSERT_FALSE(entry);
    // One wrong password in 256 passes the one-byte check and fails later, as damage.
    EXPECT_NE(entry.error().message.find("protected by another password."), std::string::npos)
        << entry.error().message;
    // The message must not contain the password it was given.
    EXPECT_EQ(entry.error().message.find(kPassword), std::string::npos);
}

TEST(ZipContainerTest, DamagedArchivesGiveAnErrorOrTheirTrueData)
{
    std::string data = recordsText(40);
    auto zip = makeEncryptedZip("transcript.txt", data, kPassword);
    ASSERT_TRUE(zip);
    // Every truncation fails.
    for (std::size_t size = 0; size < zip->size(); ++size) {
        auto entry = readFirstZipEntry(std::string_view(*zip).substr(0, size), kPassword);
        EXPECT_FALSE(entry) << "cut at " << size;
    }
    // Every flipped byte either fails or still gives the true data (fields
    // the reader does not rely on, such as the date).
    for (std::size_t at = 0; at < zip->size(); ++at) {
        std::string damaged = *zip;
        // XOR with 0x5a changes four bits of the byte; a corrupted read must never return wrong
        // data.
        damaged[at] = char(damaged[at] ^ 0x5a);
        auto entry = readFirstZipEntry(damaged, kPassword);
        if (entry) {
            EXPECT_TRUE(entry->data == data) << "flip at " << at;
        }
    }
    EXPECT_FALSE(readFirstZipEntry("not a zip archive at all", kPassword));
    EXPECT_FALSE(readFirstZipEntry("", kPassword));
}

TEST(ZipContainerTest, SizeClaimsAreCheckedAgainstTheData)
{
    std::string data = recordsText(40);
    auto zip = makeEncryptedZip("transcript.txt", data, kPassword);
    ASSERT_TRUE(zip);
    // Standard zip layout: the uncompressed size sits at offset 22 of the local header and at
    // offset 24 of the central directory record, and the CRC-32 at 14 and 16.
    const std::size_t local = localHeader(*zip);
    const std::size_t central = centralRecord(*zip);
    ASSERT_NE(central, std::string::npos);

    struct Case {
        std::uint32_t claimed;
        const char* message;
    };
    // 0x7ffffff0 is 2147483632 and 2^30 + 1 is 1073741825; both exceed the 1073741824-byte limit.
    // A claim of size - 1 leaves the inflated data longer than its header, and size + 1 leaves it
    // short.
    const Case cases[] = {
        {0x7ffffff0u, "The package's entry claims 2147483632 bytes, more than a package may hold (1073741824 bytes)."},
        {(1u << 30) + 1, "The package's entry claims 1073741825 bytes, more than a package may hold (1073741824 bytes)."},
        {std::uint32_t(data.size() - 1), "The package is damaged: its entry is longer than its header says, or it is protected by another password."},
        {std::uint32_t(data.size() + 1), "The package is damaged: its entry is cut short, or it is protected by another password."},
    };
    for (const Case& c : cases) {
        std::string patched = *zip;
        putLe32(patched, local + 22, c.claimed);
        putLe32(patched, central + 24, c.claimed);
        auto entry = readFirstZipEntry(patched, kPassword);
        ASSERT_FALSE(entry) << c.claimed;
        EXPECT_EQ(entry.error().message, c.message);
    }

    // A CRC that differs in its low byte passes the password check and fails the checksum.
    std::string patched = *zip;
    // Byte 14 is the low byte of the CRC. The password check byte is compared with the CRC's top
    // byte, which is unchanged.
    patched[local + 14] = char(patched[local + 14] ^ 1);
    patched[central + 16] = char(patched[central + 16] ^ 1);
    auto entry = readFirstZipEntry(patched, kPassword);
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error().message, "The package is damaged: its entry fails its checksum, or it is protected by another password.");
}

TEST_F(ZipInteropTest, CommentsAndZip64SizesOfOtherToolsAreRead)
{
    std::string data = recordsText(30);
    auto zip = makeEncryptedZip("transcript.txt", data, kPassword);
    ASSERT_TRUE(zip);
    // The longest comment a zip archive can carry pushes the directory record
    // 64 KB + 22 bytes from the end.
    std::string commented = *zip;
    // The archive ends with its end record, whose last two bytes give the comment length. Setting
    // them to 0xffff and then appending 65535 bytes makes a valid maximal comment.
    commented[commented.size() - 2] = char(0xff);
    commented[commented.size() - 1] = char(0xff);
    commented += std::string(0xffff, 'c');
    auto entry = readFirstZipEntry(commented, kPassword);
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_EQ(entry->data, data);

    // Python writes 64-bit sizes in a zip64 extra field when told every size is large.
    test::writeText(dir / "records.txt", data);
    // With ZIP64_LIMIT at 0, zipfile treats every size as large. This archive has no password.
    auto made = test::runShell("cd " + test::shellQuote(dir.path().string()) +
                               " && python3 -c \"import zipfile\nzipfile.ZIP64_LIMIT = 0\n"
                               "with zipfile.ZipFile('z64.sync', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                               "    z.write('records.txt', 'transcript.txt')\"");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    auto bytes = readFileBytes(dir / "z64.sync");
    ASSERT_TRUE(bytes);
    // PK\x06\x06 is the signature of the zip64 end-of-central-directory record.
    ASSERT_NE(bytes->find("PK\x06\x06"), std::string::npos) << "a zip64 directory record";
    entry = readFirstZipEntry(*bytes, kPassword);
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_EQ(entry->data, data);
}

TEST(ZipContainerTest, EntriesPastTheReadersLimitAreRefusedBeforeInflating)
{
    std::string data(std::size_t(4) << 20, '\0');
    auto zip = makeEncryptedZip("transcript.txt", data, kPassword);
    ASSERT_TRUE(zip);
    // The third argument lowers the reader's limit to 1 << 20 = 1048576 bytes, below the 4194304
    // claimed.
    auto entry = readFirstZipEntry(*zip, kPassword, 1 << 20);
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error().message,
              "The package's entry claims 4194304 bytes, more than a package may hold (1048576 bytes).");
    // A header that understates the size stops the inflating at its claim.
    std::string patched = *zip;
    // 1000 is under the limit, so inflating starts, and it must stop once 1000 bytes are out.
    putLe32(patched, localHeader(patched) + 22, 1000);
    putLe32(patched, centralRecord(patched) + 24, 1000);
    entry = readFirstZipEntry(patched, kPassword, 1 << 20);
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error().message, "The package is damaged: its entry is longer than its header says, or it is protected by another password.");
}

TEST(ZipContainerTest, WriterRefusesWhatNoReaderWouldAccept)
{
    // A view of more than 1 GB is refused before anything is read from it.
    std::string_view huge("x", 1);
    // The view is stretched from a one-byte literal, so no memory of that size is ever allocated.
    huge = std::string_view(huge.data(), std::size_t(kMaxZipEntrySize) + 1);
    auto zip = makeEncryptedZip("transcript.txt", huge, kPassword);
    ASSERT_FALSE(zip);
}

}  // namespace
}  // namespace qm
