/*
 * Builds zip archive bytes by hand for tests. stored, deflated and deflatedZeros each return a
 * RawEntry carrying the true CRC-32 and size of its payload. buildZip lays the entries out as
 * local headers with data, then a central directory, then the end record. Callers change fields of
 * a RawEntry before buildZip, so that headers disagree with the data or with each other.
 */
#include "ZipRawArchive.h"

#include <zlib.h>

#include <algorithm>

using namespace brevane::zip;

namespace {

uint32_t crcOf(const QByteArray &data)
{
    return uint32_t(::crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

QByteArray rawDeflate(const QByteArray &plain)
{
    z_stream zs{};
    // Window bits of -15 make zlib write raw deflate data with no zlib header or trailer, which is
    // what a zip entry of method 8 holds.
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that the single Z_FINISH call below can write the whole
    // stream; the array is then cut to total_out.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(plain.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    zs.avail_in = uInt(plain.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

} // namespace

RawEntry stored(const QByteArray &name, const QByteArray &plain)
{
    return {name, plain, kMethodStored, crcOf(plain), uint64_t(plain.size())};
}

RawEntry deflated(const QByteArray &name, const QByteArray &plain)
{
    return {name, rawDeflate(plain), kMethodDeflated, crcOf(plain), uint64_t(plain.size())};
}

RawEntry deflatedZeros(const QByteArray &name, uint64_t count)
{
    const QByteArray zeros(1 << 20, '\0');
    z_stream zs{};
    deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    uLong crc = 0;
    // The same zero-filled megabyte is fed again and again, and the CRC is chained across slices
    // so that it matches the whole run. For a count of 2.5 MiB the slices are 1 MiB, 1 MiB and 0.5
    // MiB, and only the last one is flushed with Z_FINISH.
    for (uint64_t left = count; left > 0 || zs.avail_in > 0;) {
        const uInt n = uInt(std::min<uint64_t>(left, uint64_t(zeros.size())));
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(zeros.constData()), n);
        left -= n;
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        zs.avail_in = n;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A chunk that comes back full (avail_out 0) means deflate may still have output for this
        // slice, so the loop drains it 64 KiB at a time.
        do {
            zs.next_out = reinterpret_cast<Bytef *>(chunk.data());
            zs.avail_out = uInt(chunk.size());
            deflate(&zs, flush);
            out.append(chunk.constData(), chunk.size() - qsizetype(zs.avail_out));
        } while (zs.avail_out == 0);
        if (left == 0)
            break;
    }
    deflateEnd(&zs);
    return {name, out, kMethodDeflated, uint32_t(crc), count};
}

QByteArray buildZip(const std::vector<RawEntry> &entries)
{
    QByteArray out;
    std::vector<uint64_t> offsets;
    for (const RawEntry &e : entries) {
        // An entry that shares data writes no local header of its own and reuses the recorded
        // offset, so sharesDataOf must be smaller than the entry's own index.
        if (e.sharesDataOf >= 0) {
            offsets.push_back(offsets[size_t(e.sharesDataOf)]);
            continue;
        }
        offsets.push_back(uint64_t(out.size()));
        put32(out, kLocalHeaderSig);
        put16(out, 20);
        put16(out, e.localFlags);
        put16(out, e.method);
        put16(out, 0);
        put16(out, 0x5A21); // 2025-01-01
        put32(out, e.crc);
        put32(out, uint32_t(e.data.size()));
        put32(out, uint32_t(e.declaredSize));
        put16(out, uint16_t(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;
    }
    const uint64_t directory = uint64_t(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const RawEntry &e = entries[i];
        // For a sharing entry, the method, CRC and sizes in the directory come from the owner.
        // Name, flags and mode stay its own.
        const RawEntry &owner = e.sharesDataOf >= 0 ? entries[size_t(e.sharesDataOf)] : e;
        put32(out, kCentralHeaderSig);
        put16(out, kMadeByUnix);
        put16(out, 20);
        put16(out, e.centralFlags);
        put16(out, owner.method);
        put16(out, 0);
        put16(out, 0x5A21);
        put32(out, owner.crc);
        // compressedExtra changes only the directory's compressed size, so the local header stays
        // true.
        put32(out, uint32_t(owner.data.size() + e.compressedExtra));
        put32(out, uint32_t(e.sharesDataOf >= 0 ? owner.declaredSize : e.declaredSize));
        put16(out, uint16_t(e.name.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, e.mode << 16);
        put32(out, uint32_t(offsets[i]));
        out += e.name;
    }
    const uint64_t directorySize = uint64_t(out.size()) - directory;
    put32(out, kEndOfCentralSig);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint16_t(entries.size()));
    put16(out, uint16_t(entries.size()));
    put32(out, uint32_t(directorySize));
    put32(out, uint32_t(directory));
    put16(out, 0);
    return out;
}
