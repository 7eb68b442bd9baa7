#pragma once

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

// Deflates a list of files on several threads, in list order and a bounded distance ahead of the
// single reader that writes them into the archive, so a large outbox uses all cores without ever
// holding more than about `windowBytes` of input in flight.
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

    ParallelDeflater(std::vector<QString> paths, std::vector<std::uint64_t> sizes, int level,
                     std::uint64_t windowBytes, int threads);
    ~ParallelDeflater();
    ParallelDeflater(const ParallelDeflater&) = delete;
    ParallelDeflater& operator=(const ParallelDeflater&) = delete;

    // Blocks until entry `index` is deflated.
    const Result& wait(std::size_t index);
    // The reader is done with entry `index`: its buffer is freed and the workers may move on.
    void release(std::size_t index);

private:
    void work();
    static void deflateFile(const QString& path, int level, Result& result);

    std::vector<QString> m_paths;
    std::vector<std::uint64_t> m_sizes;
    std::vector<Result> m_results;
    std::vector<char> m_done;
    int m_level;
    std::uint64_t m_windowBytes;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;       // next entry a worker takes
    std::size_t m_oldestHeld = 0; // first entry not yet released
    std::uint64_t m_bytesInFlight = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
