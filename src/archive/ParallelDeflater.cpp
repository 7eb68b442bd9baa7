#include "ParallelDeflater.h"

#include "ChunkDeflater.h"

#include <QFile>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

ParallelDeflater::ParallelDeflater(std::vector<QString> paths, std::vector<std::uint64_t> sizes, int level,
                                   std::uint64_t windowBytes, int threads)
    : m_paths(std::move(paths)), m_sizes(std::move(sizes)), m_piecesToDo(m_paths.size()),
      m_results(m_paths.size()), m_done(m_paths.size(), 0), m_level(level), m_windowBytes(windowBytes)
{
    for (std::size_t file = 0; file < m_paths.size(); ++file) {
        m_firstPiece.push_back(m_pieces.size());
        const std::uint64_t count = std::max<std::uint64_t>(1, (m_sizes[file] + PieceBytes - 1) / PieceBytes);
        for (std::uint64_t i = 0; i < count; ++i) {
            Piece piece;
            piece.file = file;
            piece.offset = i * PieceBytes;
            piece.length = PieceBytes;
            piece.last = i + 1 == count;
            m_pieces.push_back(std::move(piece));
        }
        m_piecesToDo[file] = static_cast<std::size_t>(count);
    }
    m_firstPiece.push_back(m_pieces.size());
    const int count = std::clamp(threads, 1, std::max(1, static_cast<int>(m_pieces.size())));
    m_threads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this] { Work(); });
}

ParallelDeflater::~ParallelDeflater()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

const ParallelDeflater::Result& ParallelDeflater::Wait(std::size_t index)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this, index] { return m_done[index] != 0; });
    return m_results[index];
}

void ParallelDeflater::Release(std::size_t index)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_done[index] == 2)
            return;
        m_done[index] = 2;
        m_results[index].data = {};
        m_bytesInFlight -= m_sizes[index];
        while (m_oldestHeld < m_done.size() && m_done[m_oldestHeld] == 2)
            ++m_oldestHeld;
    }
    m_changed.notify_all();
}

void ParallelDeflater::Work()
{
    ChunkDeflater deflater(m_level);
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(m_mutex);
            // The pieces of the file the reader needs next are always taken, whatever the window
            // says, so the reader can never wait on a worker that waits on the reader.
            m_changed.wait(lock, [this] {
                if (m_stopping || m_next >= m_pieces.size())
                    return true;
                const Piece& piece = m_pieces[m_next];
                return piece.file == m_oldestHeld || piece.offset > 0 ||
                       m_bytesInFlight + m_sizes[piece.file] <= m_windowBytes;
            });
            if (m_stopping || m_next >= m_pieces.size())
                return;
            index = m_next++;
            if (m_pieces[index].offset == 0)
                m_bytesInFlight += m_sizes[m_pieces[index].file];
        }
        Piece& piece = m_pieces[index];
        DeflatePiece(deflater, piece);
        {
            const std::lock_guard lock(m_mutex);
            if (--m_piecesToDo[piece.file] > 0)
                continue;
        }
        // The file's other pieces are all done: nobody else touches them now.
        JoinPieces(piece.file);
        {
            const std::lock_guard lock(m_mutex);
            m_done[piece.file] = 1;
        }
        m_changed.notify_all();
    }
}

void ParallelDeflater::DeflatePiece(ChunkDeflater& deflater, Piece& piece) const
{
    Result& result = piece.result;
    QFile file(m_paths[piece.file]);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return;
    }
    if (piece.offset > 0 && !file.seek(static_cast<qint64>(piece.offset))) {
        result.error = file.errorString();
        return;
    }
    // The last piece reads on to the end, so a file that grew since it was listed comes whole.
    std::vector<unsigned char> input;
    for (;;) {
        const std::size_t have = input.size();
        const std::size_t room = piece.last ? PieceBytes : piece.length - have;
        if (room == 0)
            break;
        input.resize(have + room);
        const qint64 got = file.read(reinterpret_cast<char*>(input.data() + have), static_cast<qint64>(room));
        if (got < 0) {
            result.error = file.errorString();
            return;
        }
        input.resize(have + static_cast<std::size_t>(got));
        if (got == 0)
            break;
    }
    result.size = input.size();
    result.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, input.data(), input.size()));
    result.data = deflater.Deflate(input.data(), input.size(), piece.last);
    if (result.data.empty())
        result.error = QStringLiteral("deflate failed");
}

void ParallelDeflater::JoinPieces(std::size_t file)
{
    Result& joined = m_results[file];
    const std::size_t first = m_firstPiece[file];
    const std::size_t end = m_firstPiece[file + 1];
    if (end - first == 1) {
        joined = std::move(m_pieces[first].result);
        return;
    }
    std::size_t bytes = 0;
    for (std::size_t i = first; i < end; ++i)
        bytes += m_pieces[i].result.data.size();
    joined.data.reserve(bytes);
    for (std::size_t i = first; i < end; ++i) {
        Result& part = m_pieces[i].result;
        if (!part.error.isEmpty() && joined.error.isEmpty())
            joined.error = part.error;
        joined.data.insert(joined.data.end(), part.data.begin(), part.data.end());
        joined.crc = static_cast<std::uint32_t>(
            crc32_combine64(joined.crc, part.crc, static_cast<z_off64_t>(part.size)));
        joined.size += part.size;
        part = Result();
    }
}
