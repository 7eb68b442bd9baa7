#include "EveningDevices.h"

#include "../../bench/ftpd/MiniClient.h"

#include <chrono>
#include <string>

namespace {

void Pause(const std::atomic<bool>& stop, int ms)
{
    for (int waited = 0; waited < ms && !stop; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

EveningDevices::~EveningDevices()
{
    m_stop = true;
    for (std::thread& thread : m_threads)
        thread.join();
}

void EveningDevices::Start(quint16 port, Kind kind, const QString& code, const QString& password)
{
    m_threads.emplace_back([this, port, kind, user = code.toStdString(), pass = password.toStdString()] {
        MiniClient client;
        if (!client.Connect(port))
            return;
        if (kind != Kind::NotLoggedIn && client.Login(user, pass) && kind != Kind::Idle) {
            const bool download = kind == Kind::Downloading;
            const int data = client.OpenData();
            if (data >= 0 &&
                client.Command(download ? "RETR /Temp/pktPC.zip" : "STOR /Temp/dati.zip") == 150) {
                std::string chunk(16384, 'd');
                while (!m_stop) {
                    const ssize_t moved = download ? ::recv(data, chunk.data(), chunk.size(), 0)
                                                   : ::send(data, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                    if (moved <= 0)
                        break;
                    Pause(m_stop, download ? 40 : 15);
                }
            }
            if (data >= 0)
                ::close(data);
        }
        Pause(m_stop, 60'000);
    });
}
