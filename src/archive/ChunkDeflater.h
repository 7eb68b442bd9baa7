#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_compressor;

// Raw deflate with libdeflate, one buffer at a time. libdeflate has no streaming interface, so a
// large file is cut into pieces deflated on their own (on several threads); every piece but the
// last is turned into an open-ended stream (its final-block bit cleared, then an empty stored
// block to end on a byte), so the pieces laid end to end form one valid stream. Not thread-safe:
// one per thread.
class ChunkDeflater final
{
public:
    explicit ChunkDeflater(int level);
    ~ChunkDeflater();
    ChunkDeflater(const ChunkDeflater&) = delete;
    ChunkDeflater& operator=(const ChunkDeflater&) = delete;

    // Deflates input; a piece that does not shrink is kept in stored blocks instead. Empty on
    // failure (out of memory, or a stream that cannot be reopened).
    std::vector<unsigned char> Deflate(const unsigned char* input, std::size_t size, bool last);

    // Turns a complete raw deflate stream into one that a following stream may continue. False
    // when stream is not a complete deflate stream.
    static bool OpenEnd(std::vector<unsigned char>& stream);

private:
    libdeflate_compressor* m_compressor = nullptr;
    libdeflate_compressor* m_store = nullptr;
};
