#include "ParallelDeflater.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>

ParallelDeflater::ParallelDeflater(std::vector<QString> paths, std::vector<std::uint64_t> sizes, int level,
                                   std::uint64_t windowBytes, int threads)
    : m_paths(std::move(paths)), m_sizes(std::move(sizes)), m_results(m_paths.size()),
      m_done(m_paths.size(), 0), m_level(level), m_windowBytes(windowBytes)
{
    const int count = std::clamp(threads, 1, std::max(1, static_cast<int>(m_paths.size())));
    m_threads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this] { work(); });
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

const ParallelDeflater::Result& ParallelDeflater::wait(std::size_t index)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this, index] { return m_done[index] != 0; });
    return m_results[index];
}

void ParallelDeflater::release(std::size_t index)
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

void ParallelDeflater::work()
{
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(m_mutex);
            // The entry the reader needs next is always taken, whatever the window says, so the
            // reader can never wait on a worker that waits on the reader.
            m_changed.wait(lock, [this] {
                return m_stopping || m_next >= m_paths.size() || m_next == m_oldestHeld ||
                       m_bytesInFlight + m_sizes[m_next] <= m_windowBytes;
            });
            if (m_stopping || m_next >= m_paths.size())
                return;
            index = m_next++;
            m_bytesInFlight += m_sizes[index];
        }
        Result result;
        deflateFile(m_paths[index], m_level, result);
        if (result.error.isEmpty() && m_level != 0 && result.data.size() > result.size) {
            // Incompressible after all: stored deflate blocks cost a few bytes per 64 KiB only.
            result = Result();
            deflateFile(m_paths[index], 0, result);
        }
        {
            const std::lock_guard lock(m_mutex);
            m_results[index] = std::move(result);
            m_done[index] = 1;
        }
        m_changed.notify_all();
    }
}

void ParallelDeflater::deflateFile(const QString& path, int level, Result& result)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return;
    }
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        result.error = QStringLiteral("zlib cannot start");
        return;
    }
    const qint64 expected = file.size();
    result.data.resize(
        static_cast<std::size_t>(deflateBound(&stream, static_cast<uLong>(std::max<qint64>(expected, 0)))) +
        64);
    std::vector<unsigned char> input(std::size_t(1) << 20);
    uLong crc = crc32(0, nullptr, 0);
    int status = Z_OK;
    bool atEnd = false;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0 && !atEnd) {
            const qint64 got =
                file.read(reinterpret_cast<char*>(input.data()), static_cast<qint64>(input.size()));
            if (got < 0) {
                result.error = file.errorString();
                break;
            }
            atEnd = got == 0;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(got);
            crc = crc32(crc, input.data(), static_cast<uInt>(got));
            result.size += static_cast<std::uint64_t>(got);
        }
        if (stream.total_out + 65536 > result.data.size())
            result.data.resize(result.data.size() * 2 + 65536);
        stream.next_out = result.data.data() + stream.total_out;
        stream.avail_out =
            static_cast<uInt>(std::min<std::size_t>(result.data.size() - stream.total_out, 1u << 30));
        status = deflate(&stream, atEnd ? Z_FINISH : Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            result.error = QStringLiteral("zlib error %1").arg(status);
            break;
        }
    }
    result.data.resize(stream.total_out);
    result.crc = static_cast<std::uint32_t>(crc);
    deflateEnd(&stream);
}
