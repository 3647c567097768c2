/*
 * Computes SHA-256 sums as lower-case hex through OpenSSL's EVP interface, and picks a file's sum
 * out of checksum-file text. Sha256OfFile and Sha256OfBytes differ only in the reader they hand to
 * Digest. Digest pulls chunks from that reader until it returns 0, and turns a negative read or
 * any OpenSSL failure into an empty result. FindSha256For works line by line on its own, with
 * IsSum and Lower as helpers.
 */
#include "platform/Sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cctype>
#include <memory>
#include <vector>

namespace tav {

namespace {

// Deleter so the unique_ptr frees the digest context on every early return in Digest.
struct ContextFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Two characters per byte, high nibble first: byte 0xA5 gives "a5", so a 32-byte SHA-256 digest
// becomes 64 characters.
std::string Hex(const unsigned char* digest, unsigned size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

// Feeds chunks from read() until it returns 0; empty on any failure.
template <typename Read>
std::string Digest(Read read) {
    std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {};
    // One buffer is reused for every chunk, and the reader may fill less than its size.
    std::vector<unsigned char> buffer(64 * 1024);
    for (;;) {
        const long n = read(buffer.data(), buffer.size());
        if (n < 0) return {};
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n)) != 1) return {};
    }
    // EVP_MAX_MD_SIZE covers any digest; size receives the real length, which is 32 for SHA-256.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) return {};
    return Hex(digest, size);
}

// Accepts hex digits in either letter case; callers lower-case the sum afterwards.
bool IsSum(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string Sha256OfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    // Retries a read interrupted by a signal. Any other error returns a negative count, which
    // makes Digest give up with an empty sum.
    std::string sum = Digest([fd](unsigned char* buf, size_t size) -> long {
        for (;;) {
            const ssize_t n = ::read(fd, buf, size);
            if (n < 0 && errno == EINTR) continue;
            return static_cast<long>(n);
        }
    });
    ::close(fd);
    return sum;
}

std::string Sha256OfBytes(std::string_view bytes) {
    size_t at = 0;
    // Hands out the next slice of bytes on each call. Once at reaches the end the slice is empty
    // and the 0 return ends Digest, so empty input hashes the empty message.
    return Digest([&](unsigned char* buf, size_t size) -> long {
        const size_t n = std::min(size, bytes.size() - at);
        std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n), buf);
        at += n;
        return static_cast<long>(n);
    });
}

std::string FindSha256For(std::string_view checksumFile, std::string_view fileName) {
    std::string onlySum;
    size_t lines = 0;
    size_t start = 0;
    // Splits on '\n'. A final line without one still counts, and start moving past the end stops
    // the loop.
    while (start < checksumFile.size()) {
        size_t end = checksumFile.find('\n', start);
        if (end == std::string_view::npos) end = checksumFile.size();
        std::string_view line = checksumFile.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty()) continue;
        // Counts every non-blank line, even ones that are not sum lines, so the bare-sum fallback
        // applies only to text with a single non-blank line.
        ++lines;
        // Taking at most 64 characters lets IsSum reject short lines before substr(64) is reached.
        const std::string_view sum = line.substr(0, std::min<size_t>(64, line.size()));
        if (!IsSum(sum)) continue;
        std::string_view rest = line.substr(64);
        // A bare sum is remembered rather than returned, because only a one-line file may use it.
        if (rest.empty()) {
            onlySum = Lower(sum);
            continue;
        }
        // The sum must be followed by a blank, so a run of 65 hex digits does not match.
        if (rest.front() != ' ' && rest.front() != '\t') continue;
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        // A "*" marks sha256sum's binary mode and is not part of the name.
        if (!rest.empty() && rest.front() == '*') rest.remove_prefix(1);
        // A path before the name (as in "dist/name") still names that file.
        const size_t slash = rest.rfind('/');
        if (slash != std::string_view::npos) rest.remove_prefix(slash + 1);
        // Example: "AB..(64 hex)  dist/song.zip" with fileName "song.zip" has "dist/" stripped and
        // returns the sum in lower case.
        if (rest == fileName) return Lower(sum);
    }
    // Example: text holding only "<64 hex>" returns that sum for any name; with a second non-blank
    // line it returns empty.
    return lines == 1 ? onlySum : std::string();
}

}  // namespace tav
