// SHA-256 of a text, for the digest of a collection that a report records.
#pragma once

#include <string>

namespace soko {

// The digest in 64 lower-case hexadecimal digits.
std::string sha256_hex(const std::string &data);

}  // namespace soko
