#include "EveningDevices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

int Dial(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The last line of the next reply ("ddd text").
std::string Reply(int fd, std::string& buffer)
{
    for (;;) {
        const size_t end = buffer.find("\r\n");
        if (end != std::string::npos) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            if (line.size() >= 4 && line[3] == ' ')
                return line;
            continue;
        }
        char chunk[1024];
        const ssize_t got = ::recv(fd, chunk, sizeof(chunk), 0);
        if (got <= 0)
            return {};
        buffer.append(chunk, size_t(got));
    }
}

std::string Command(int fd, std::string& buffer, const std::string& command)
{
    const std::string line = command + "\r\n";
    ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    return Reply(fd, buffer);
}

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
        const int control = Dial(port);
        if (control < 0)
            return;
        std::string buffer;
        Reply(control, buffer);
        if (kind != Kind::NotLoggedIn && Command(control, buffer, "USER " + user).rfind("331", 0) == 0 &&
            Command(control, buffer, "PASS " + pass).rfind("230", 0) == 0 && kind != Kind::Idle) {
            Command(control, buffer, "TYPE I");
            const std::string epsv = Command(control, buffer, "EPSV");
            const size_t at = epsv.find("|||");
            const int data = at == std::string::npos ? -1 : Dial(quint16(std::stoi(epsv.substr(at + 3))));
            if (data >= 0) {
                const bool download = kind == Kind::Downloading;
                Command(control, buffer, download ? "RETR /Temp/pktPC.zip" : "STOR /Temp/dati.zip");
                std::string chunk(16384, 'd');
                while (!m_stop) {
                    const ssize_t moved = download ? ::recv(data, chunk.data(), chunk.size(), 0)
                                                   : ::send(data, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                    if (moved <= 0)
                        break;
                    Pause(m_stop, download ? 40 : 15);
                }
                ::close(data);
            }
        }
        Pause(m_stop, 60'000);
        ::close(control);
    });
}
