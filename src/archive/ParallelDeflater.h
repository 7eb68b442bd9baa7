#pragma once

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Deflates a list of files with libdeflate on several threads, in list order and a bounded
// distance ahead of the single reader that writes them into the archive, so a large outbox uses
// all cores without ever holding more than about `windowBytes` of input in flight. A file larger
// than one piece is cut into pieces deflated on their own and joined into one stream, so a
// single big file uses all cores too.
class ParallelDeflater final
{
public:
    struct Result
    {
        std::vector<unsigned char> data; // raw deflate stream
        std::uint64_t size = 0;          // bytes read from the file
        std::uint32_t crc = 0;
        QString error; // set when the file could not be read
    };

    // Bytes of a file deflated as one piece; each further piece loses only the 32 KiB of history
    // a deflate stream may refer back to, and adds 5 bytes.
    static constexpr std::uint64_t PieceBytes = std::uint64_t(1) << 20;

    ParallelDeflater(std::vector<QString> paths, std::vector<std::uint64_t> sizes, int level,
                     std::uint64_t windowBytes, int threads);
    ~ParallelDeflater();
    ParallelDeflater(const ParallelDeflater&) = delete;
    ParallelDeflater& operator=(const ParallelDeflater&) = delete;

    // Blocks until file `index` is deflated.
    const Result& Wait(std::size_t index);
    // The reader is done with file `index`: its buffer is freed and the workers may move on.
    void Release(std::size_t index);

private:
    struct Piece
    {
        std::size_t file = 0;
        std::uint64_t offset = 0;
        std::uint64_t length = 0; // the last piece of a file reads on to its end
        bool last = false;
        Result result;
    };

    void Work();
    void DeflatePiece(class ChunkDeflater& deflater, Piece& piece) const;
    void JoinPieces(std::size_t file);

    std::vector<QString> m_paths;
    std::vector<std::uint64_t> m_sizes;
    std::vector<Piece> m_pieces;           // every file's pieces, in file order
    std::vector<std::size_t> m_firstPiece; // per file, then one past the last piece
    std::vector<std::size_t> m_piecesToDo; // per file
    std::vector<Result> m_results;
    std::vector<char> m_done; // per file: 0 pending, 1 deflated, 2 released
    int m_level;
    std::uint64_t m_windowBytes;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;       // next piece a worker takes
    std::size_t m_oldestHeld = 0; // first file not yet released
    std::uint64_t m_bytesInFlight = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
