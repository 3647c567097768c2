#pragma once
// SHA-256 sums (OpenSSL's libcrypto) of downloaded files, and reading the sum
// a release publishes for a file.
#include <string>
#include <string_view>

namespace tav {

// 64 lower-case hexadecimal characters; empty when the file cannot be read.
std::string Sha256OfFile(const std::string& path);
std::string Sha256OfBytes(std::string_view bytes);

// The sum for fileName in a checksum file as sha256sum writes it
// ("<64 hex>  name" or "<64 hex> *name" per line). A file of a single line
// that names no file ("<64 hex>") counts for any name. Lower case; empty
// when there is none.
std::string FindSha256For(std::string_view checksumFile, std::string_view fileName);

}  // namespace tav
