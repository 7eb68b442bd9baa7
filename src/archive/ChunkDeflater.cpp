#include "ChunkDeflater.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

ChunkDeflater::ChunkDeflater(int level)
    : m_compressor(libdeflate_alloc_compressor(std::clamp(level, 0, 12))),
      m_store(libdeflate_alloc_compressor(0))
{
}

ChunkDeflater::~ChunkDeflater()
{
    libdeflate_free_compressor(m_compressor);
    libdeflate_free_compressor(m_store);
}

std::vector<unsigned char> ChunkDeflater::Deflate(const unsigned char* input, std::size_t size, bool last)
{
    if (!m_compressor || !m_store)
        return {};
    // Room for the input size only: libdeflate answers 0 when the piece does not shrink.
    std::vector<unsigned char> output(std::max<std::size_t>(size, 64));
    std::size_t written =
        libdeflate_deflate_compress(m_compressor, input, size, output.data(), output.size());
    if (written == 0) {
        output.resize(libdeflate_deflate_compress_bound(m_store, size));
        written = libdeflate_deflate_compress(m_store, input, size, output.data(), output.size());
        if (written == 0)
            return {};
    }
    output.resize(written);
    if (!last && !OpenEnd(output))
        return {};
    return output;
}

bool ChunkDeflater::OpenEnd(std::vector<unsigned char>& stream)
{
    // zlib's inflate stops at each block boundary when asked (Z_BLOCK) and tells how many bits
    // of the bytes it took are still unused: that locates the final block's header and the end.
    z_stream inflater{};
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK)
        return false;
    std::vector<unsigned char> scratch(std::size_t(1) << 16);
    inflater.next_in = stream.data();
    inflater.avail_in = static_cast<uInt>(stream.size());
    std::uint64_t finalHeaderBit = 0;
    std::uint64_t endBit = 0;
    bool finalEnded = false;
    bool complete = false;
    for (;;) {
        inflater.next_out = scratch.data();
        inflater.avail_out = static_cast<uInt>(scratch.size());
        const int status = inflate(&inflater, Z_BLOCK);
        if (status == Z_STREAM_END) {
            complete = finalEnded;
            break;
        }
        if (status != Z_OK)
            break;
        if ((inflater.data_type & 128) == 0)
            continue; // stopped inside a block: the scratch output was full
        const std::uint64_t usedBit =
            (stream.size() - inflater.avail_in) * std::uint64_t(8) - unsigned(inflater.data_type & 63);
        if ((inflater.data_type & 64) != 0) {
            endBit = usedBit; // the final block's end, before the padding to a whole byte
            finalEnded = true;
        } else {
            finalHeaderBit = usedBit; // a block has ended: the next one may be the final one
        }
    }
    inflateEnd(&inflater);
    if (!complete)
        return false;

    stream.resize(static_cast<std::size_t>((endBit + 7) / 8));
    stream[finalHeaderBit / 8] &= static_cast<unsigned char>(~(1u << (finalHeaderBit % 8)));
    const unsigned spareBits = static_cast<unsigned>(stream.size() * 8 - endBit);
    if (spareBits > 0)
        stream.back() &= static_cast<unsigned char>((1u << (8 - spareBits)) - 1);
    // An empty stored block: a 3-bit zero header (not final, stored), zero bits to the byte's end,
    // then its length 0 and the length's complement.
    if (spareBits < 3)
        stream.push_back(0);
    stream.insert(stream.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}
