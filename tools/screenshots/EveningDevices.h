#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// A few devices busy on the host for the screenshots, each on a thread of its own with the
// benchmarks' small blocking client on 127.0.0.1: one downloading its packet slowly, one uploading slowly, one logged in
// and idle, one connected and not yet logged in. They stop when this object is destroyed.
class EveningDevices
{
public:
    enum class Kind
    {
        Downloading,
        Uploading,
        Idle,
        NotLoggedIn
    };

    EveningDevices() = default;
    ~EveningDevices();
    EveningDevices(const EveningDevices&) = delete;
    EveningDevices& operator=(const EveningDevices&) = delete;

    void Start(quint16 port, Kind kind, const QString& code, const QString& password);

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};
