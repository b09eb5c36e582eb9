/*
 * Turns a list of entry descriptions into the bytes of a ZIP file held in a string. An entry is
 * filled in by hand or by one of the two builders, one for stored data and one for deflated zeros;
 * the caller may then change fields to make the headers disagree with the data. craftZip writes
 * the fields out without checking them against each other, in 16 and 32 bit fields and without
 * ZIP64 records, so real sizes and offsets must stay below 4 GiB.
 */
#pragma once

// Test helper: ZIP archives assembled byte by byte, so a test controls what
// a writer would never produce: declared sizes that lie, raw names, attribute
// bits, flags, unknown methods, entries that share one data block.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vesh::test {

struct CraftedEntry {
    std::string name;
    std::string data;                      // bytes as stored (compressed when method is 8)
    std::uint16_t method = 0;              // 0 stored, 8 deflated
    // With a method other than 0 the value is written as it is, even when it is 0.
    std::uint32_t crc = 0;                 // of the unpacked bytes; computed for stored data when 0
    // Changes only the unpacked size in the headers; the packed size is taken from data.
    std::int64_t size = -1;                // declared unpacked size; -1: data's size
    std::uint32_t externalAttributes = 0;
    std::uint16_t madeBy = 0x0314;         // Unix, version 2.0
    std::uint16_t flags = 0;
    // Must be smaller than the entry's own index, or the lookup in craftZip throws
    // std::out_of_range. The entry's own name, flags and sizes then appear only in its central
    // record, and its data field gives just the packed size there.
    int sameDataAs = -1;                   // index of an earlier entry whose local header and data to share
};

inline std::uint32_t crcOf(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

inline CraftedEntry storedEntry(std::string name, std::string data) {
    CraftedEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    return entry;
}

// A deflated entry of `count` zero bytes, built without holding them.
inline CraftedEntry zeroEntry(std::string name, std::uint64_t count) {
    // The window bits of -15 ask zlib for a raw deflate stream without header or checksum, the
    // form ZIP stores.
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    static const std::string zeros(1 << 20, '\0');
    std::string out;
    std::vector<unsigned char> buffer(1 << 16);
    std::uint32_t crc = 0;
    std::uint64_t left = count;
    int flush = Z_NO_FLUSH;
    // Runs at least once, so a count of 0 still gets its Z_FINISH and a complete, empty stream.
    // For 2500000 bytes the chunks are 1048576, 1048576 and 402848, and the last one carries
    // Z_FINISH.
    do {
        const std::size_t chunk = left < zeros.size() ? static_cast<std::size_t>(left) : zeros.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(chunk);
        crc = static_cast<std::uint32_t>(::crc32(crc, z.next_in, z.avail_in));
        left -= chunk;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full buffer means deflate may hold more output, so it is called again until it leaves
        // room; only then may the next chunk replace next_in.
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    CraftedEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(out);
    entry.method = 8;
    entry.crc = crc;
    entry.size = static_cast<std::int64_t>(count);
    return entry;
}

// Local headers with their data go to out and the directory records to central in the same pass;
// central is appended once all offsets are known.
inline std::string craftZip(const std::vector<CraftedEntry>& entries) {
    // Lowest byte first, as ZIP wants: 0x0314 becomes 14 03. Higher bits of v are dropped.
    auto put16 = [](std::string& s, std::uint32_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::string& s, std::uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    };
    std::string out;
    std::string central;
    std::vector<std::uint32_t> offsets;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CraftedEntry& e = entries[i];
        const std::uint32_t crc = e.crc != 0 || e.method != 0 ? e.crc : crcOf(e.data);
        const std::uint32_t size = static_cast<std::uint32_t>(e.size < 0 ? e.data.size() : e.size);
        std::uint32_t offset = 0;
        // A sharing entry adds nothing to out; its central record points back at the earlier local
        // header.
        if (e.sameDataAs >= 0) {
            offset = offsets.at(static_cast<std::size_t>(e.sameDataAs));
        } else {
            offset = static_cast<std::uint32_t>(out.size());
            put32(out, 0x04034b50);
            put16(out, 20);
            put16(out, e.flags);
            put16(out, e.method);
            put16(out, 0);
            // The DOS date 1 January 1980 (month 1 shifted left by 5, plus day 1), fixed so that
            // equal entries give equal bytes.
            put16(out, 0x21);
            put32(out, crc);
            put32(out, static_cast<std::uint32_t>(e.data.size()));
            put32(out, size);
            put16(out, static_cast<std::uint32_t>(e.name.size()));
            put16(out, 0);
            out += e.name;
            out += e.data;
        }
        // Pushed for sharing entries too, so that offsets keeps the same indexes as entries.
        offsets.push_back(offset);
        put32(central, 0x02014b50);
        put16(central, e.madeBy);
        put16(central, 20);
        put16(central, e.flags);
        put16(central, e.method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, static_cast<std::uint32_t>(e.data.size()));
        put32(central, size);
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, e.externalAttributes);
        put32(central, offset);
        central += e.name;
    }
    // Must be taken before central is appended, as the end record has to name where the directory
    // starts.
    const std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Entries on this disk, then entries in total; both are 16 bit fields, so a list may hold at
    // most 65535.
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

}  // namespace vesh::test
