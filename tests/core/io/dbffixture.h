// Builders of small dBase tables and memo files, byte by byte, for the
// tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessavo::dbffixture {

struct Field {
  std::string name;
  char type;
  int width;
  int decimals = 0;
};

inline void PutLe(std::string& out, size_t at, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutBe(std::string& out, size_t at, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * (n - 1 - i))) & 0xFF);
}
inline std::string Le(std::uint64_t v, int n) {
  std::string s(static_cast<size_t>(n), '\0');
  PutLe(s, 0, v, n);
  return s;
}

// A table of the given first byte and language driver byte. Each record is
// its cells' bytes, each padded with blanks (or cut) to its field's width;
// a record whose first cell starts with "*DELETED*" is marked deleted and
// keeps the rest of that cell.
inline std::string Table(unsigned char version, unsigned char ldid, const std::vector<Field>& fields,
                          const std::vector<std::vector<std::string>>& records) {
  int recordSize = 1;
  for (const Field& f : fields) recordSize += f.width;
  const size_t headerSize = 32 + 32 * fields.size() + 1;
  std::string out(headerSize, '\0');
  out[0] = static_cast<char>(version);
  out[1] = 124;  // last update 2024-05-06
  out[2] = 5;
  out[3] = 6;
  PutLe(out, 4, records.size(), 4);
  PutLe(out, 8, headerSize, 2);
  PutLe(out, 10, static_cast<std::uint64_t>(recordSize), 2);
  out[29] = static_cast<char>(ldid);
  size_t offset = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    const size_t at = 32 + 32 * i;
    out.replace(at, std::min<size_t>(f.name.size(), 10), f.name.substr(0, 10));
    out[at + 11] = f.type;
    PutLe(out, at + 12, offset, 4);
    out[at + 16] = static_cast<char>(f.width);
    out[at + 17] = static_cast<char>(f.decimals);
    offset += static_cast<size_t>(f.width);
  }
  out[headerSize - 1] = 0x0D;
  for (const auto& rec : records) {
    std::string row(static_cast<size_t>(recordSize), ' ');
    size_t at = 1;
    for (size_t i = 0; i < fields.size() && i < rec.size(); ++i) {
      std::string cell = rec[i];
      if (i == 0 && cell.rfind("*DELETED*", 0) == 0) {
        row[0] = '*';
        cell.erase(0, 9);
      }
      row.replace(at, std::min<size_t>(cell.size(), static_cast<size_t>(fields[i].width)),
                  cell.substr(0, static_cast<size_t>(fields[i].width)));
      at += static_cast<size_t>(fields[i].width);
    }
    out += row;
  }
  out.push_back(0x1A);
  return out;
}

// A memo file and the block number of each of its memos.
struct Memos {
  std::string bytes;
  std::vector<std::uint32_t> blocks;
};

inline void PadTo(std::string& s, size_t blockSize) {
  if (s.size() % blockSize) s.append(blockSize - s.size() % blockSize, '\0');
}

// dBase III: 512-byte blocks, each text ended by two 0x1A bytes.
inline Memos DBase3(const std::vector<std::string>& texts) {
  Memos m;
  m.bytes.assign(512, '\0');
  for (const std::string& t : texts) {
    m.blocks.push_back(static_cast<std::uint32_t>(m.bytes.size() / 512));
    m.bytes += t + "\x1A\x1A";
    PadTo(m.bytes, 512);
  }
  PutLe(m.bytes, 0, m.bytes.size() / 512, 4);
  return m;
}

// dBase IV: the block size at byte 20 of the header; each memo block starts
// FF FF 08 00 and the length of the memo with these eight bytes.
inline Memos DBase4(const std::vector<std::string>& texts, std::uint32_t blockSize) {
  Memos m;
  m.bytes.assign(blockSize, '\0');
  PutLe(m.bytes, 20, blockSize, 2);
  for (const std::string& t : texts) {
    m.blocks.push_back(static_cast<std::uint32_t>(m.bytes.size() / blockSize));
    m.bytes += std::string("\xFF\xFF\x08\x00", 4) + Le(t.size() + 8, 4) + t;
    PadTo(m.bytes, blockSize);
  }
  PutLe(m.bytes, 0, m.bytes.size() / blockSize, 4);
  return m;
}

// FoxPro: a 512-byte header with the big-endian block size at byte 6; each
// memo block starts with the big-endian type (1 text, 0 picture) and length.
inline Memos FoxPro(const std::vector<std::pair<std::uint32_t, std::string>>& memos, std::uint32_t blockSize) {
  Memos m;
  m.bytes.assign(512, '\0');
  PadTo(m.bytes, blockSize);
  PutBe(m.bytes, 6, blockSize, 2);
  for (const auto& [type, t] : memos) {
    m.blocks.push_back(static_cast<std::uint32_t>(m.bytes.size() / blockSize));
    std::string head(8, '\0');
    PutBe(head, 0, type, 4);
    PutBe(head, 4, t.size(), 4);
    m.bytes += head + t;
    PadTo(m.bytes, blockSize);
  }
  PutBe(m.bytes, 0, m.bytes.size() / blockSize, 4);
  return m;
}

// A block number as a ten-character memo field.
inline std::string BlockField(std::uint32_t block) {
  std::string s = std::to_string(block);
  return std::string(10 - s.size(), ' ') + s;
}

}  // namespace tessavo::dbffixture
