// The gzip stream of a file's bytes, made in process with zlib: one gzip
// member (RFC 1952) that any gzip reader inflates to exactly the input.
//
// Large inputs are compressed on all cores: the bytes are cut into blocks of
// kGzipBlock, each block is deflated on its own with the 32 KiB before it as
// its dictionary and ended on a byte boundary, and the pieces are joined
// into one deflate stream; the CRC-32 of the whole is combined from the
// blocks'. The output depends only on the input, never on the thread count.
//
// Threading: any thread. Errors: throws TessavoError when zlib fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessavo {

inline constexpr std::size_t kGzipBlock = std::size_t{1} << 20;

std::string GzipBytes(std::string_view data);

}  // namespace tessavo
