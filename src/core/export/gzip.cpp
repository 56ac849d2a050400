/*
 * Builds one gzip member from a byte string by deflating fixed-size blocks in parallel and joining
 * them. Each block is compressed alone, primed with the bytes just before it, and ended on a byte
 * boundary, so the pieces can simply be joined. Only the last block is finished, so the joined
 * stream has one final block. The whole input's CRC-32 is then combined from the per-block CRCs
 * and block lengths. Header, pieces and trailer are written in that order.
 */
#include "core/export/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/comtypes.h"
#include "core/numerics/parallel.h"

namespace tessavo {

namespace {

constexpr std::size_t kWindow = 32768;
constexpr int kLevel = 6;

void PutLittleEndian32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Raw deflate of block [begin, end) of data, primed with the window before
// it; ends with a sync flush (not the last block) or the final block.
std::string DeflateBlock(std::string_view data, std::size_t begin, std::size_t end, bool last) {
  z_stream z{};
  // Negative window bits give raw deflate with no zlib wrapper, since the gzip header and trailer
  // are written by GzipBytes.
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw TessavoError("Compression failed: zlib could not start");
  // Guard so deflateEnd runs on every exit, the throws included.
  struct TEnd {
    z_stream* z;
    ~TEnd() { deflateEnd(z); }
  } ending{&z};
  if (begin > 0) {
    // At most the 32 KiB just before the block is used. For example, begin = 1048576 gives from =
    // 1015808.
    const std::size_t from = begin > kWindow ? begin - kWindow : 0;
    if (deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(data.data() + from),
                             static_cast<uInt>(begin - from)) != Z_OK)
      throw TessavoError("Compression failed: zlib refused the dictionary");
  }
  const std::size_t size = end - begin;
  std::string out;
  // Room for the block and its flush markers; grown if ever short.
  out.resize(deflateBound(&z, static_cast<uLong>(size)) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + begin));
  z.avail_in = static_cast<uInt>(size);
  std::size_t done = 0;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
    z.avail_out = static_cast<uInt>(out.size() - done);
    // A sync flush ends the piece on a byte boundary without setting the final-block bit, so the
    // next piece can follow it directly.
    const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // Counts bytes written so far, so a resize keeps them and output resumes after them.
    done = out.size() - z.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw TessavoError("Compression failed: zlib error " + std::to_string(rc));
    // All input is consumed and space is left over, so the flush is complete.
    if (!last && z.avail_in == 0 && z.avail_out > 0) break;  // flushed
    // Output space ran out; doubling it and looping resumes where deflate stopped.
    out.resize(out.size() * 2);
  }
  out.resize(done);
  return out;
}

}  // namespace

std::string GzipBytes(std::string_view data) {
  // Ceiling division with at least one block, so empty input still gets a finished final block.
  // For example, 2.5 MiB gives 3 blocks.
  const std::size_t blocks = std::max<std::size_t>(1, (data.size() + kGzipBlock - 1) / kGzipBlock);
  std::vector<std::string> pieces(blocks);
  std::vector<std::uint32_t> crcs(blocks);
  ParallelFor(
      blocks,
      [&](std::size_t first, std::size_t end) {
        for (std::size_t b = first; b < end; ++b) {
          const std::size_t from = b * kGzipBlock, to = std::min(data.size(), from + kGzipBlock);
          // Only the last block uses Z_FINISH.
          pieces[b] = DeflateBlock(data, from, to, b + 1 == blocks);
          crcs[b] = static_cast<std::uint32_t>(
              crc32(0L, reinterpret_cast<const Bytef*>(data.data() + from), static_cast<uInt>(to - from)));
        }
      },
      1);
  uLong crc = crc32(0L, Z_NULL, 0);
  // The 10-byte header plus the 8-byte CRC and length trailer.
  std::size_t total = 18;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t from = b * kGzipBlock, to = std::min(data.size(), from + kGzipBlock);
    // crc32_combine needs each block's length to append its CRC in order.
    crc = crc32_combine(crc, crcs[b], static_cast<z_off_t>(to - from));
    total += pieces[b].size();
  }
  std::string out;
  out.reserve(total);
  // Header: magic, deflate, no flags, no time, no extra flags, unknown system.
  out.append("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  for (std::string& piece : pieces) {
    out += piece;
    // Frees each piece once copied, so the pieces and the output are not both held in full.
    std::string().swap(piece);
  }
  PutLittleEndian32(out, static_cast<std::uint32_t>(crc));
  // The gzip size field holds the input length modulo 2^32.
  PutLittleEndian32(out, static_cast<std::uint32_t>(data.size() & 0xFFFFFFFFu));
  return out;
}

}  // namespace tessavo
