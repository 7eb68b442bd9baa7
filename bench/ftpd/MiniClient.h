#pragma once

// A small blocking FTP client for the benchmark: raw sockets, so the client costs as little as
// possible and both servers are measured the same way.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class MiniClient
{
public:
    ~MiniClient() { Close(); }

    bool Connect(uint16_t port)
    {
        m_fd = Dial(port);
        return m_fd >= 0 && Code(Reply()) == 220;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    std::string Reply()
    {
        for (;;) {
            const std::string line = Line();
            if (line.empty())
                return {};
            if (line.size() >= 4 && line[3] == ' ' && isdigit(static_cast<unsigned char>(line[0])))
                return line;
        }
    }
    int Command(const std::string& command, std::string* reply = nullptr)
    {
        const std::string line = command + "\r\n";
        if (::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
            return -1;
        const std::string text = Reply();
        m_lastReply = text;
        if (reply)
            *reply = text;
        return Code(text);
    }
    bool Login(const std::string& user, const std::string& password)
    {
        return Command("USER " + user) == 331 && Command("PASS " + password) == 230 &&
               Command("TYPE I") == 200;
    }

    // Downloads into nothing; returns the byte count, or -1.
    int64_t Retrieve(const std::string& path)
    {
        const int data = OpenData();
        if (data < 0)
            return -1;
        if (Command("RETR " + path) != 150) {
            ::close(data);
            return -1;
        }
        std::vector<char> buffer(1 << 20);
        int64_t total = 0;
        for (;;) {
            const ssize_t got = ::recv(data, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                break;
            total += got;
        }
        ::close(data);
        return Code(Reply()) == 226 ? total : -1;
    }

    // Uploads `size` bytes of fileFd; returns true on 226.
    bool Store(const std::string& path, int fileFd, int64_t size)
    {
        const int data = OpenData();
        if (data < 0)
            return false;
        if (Command("STOR " + path) != 150) {
            ::close(data);
            return false;
        }
        off_t offset = 0;
        while (offset < size) {
            const ssize_t sent = ::sendfile(data, fileFd, &offset, size_t(size - offset));
            if (sent <= 0)
                break;
        }
        ::close(data);
        m_lastReply = Reply();
        return offset == size && Code(m_lastReply) == 226;
    }

    const std::string& LastReply() const { return m_lastReply; }

    // A passive data connection (EPSV) for the next transfer command; -1 when none.
    int OpenData()
    {
        std::string reply;
        if (Command("EPSV", &reply) != 229)
            return -1;
        const size_t start = reply.find("|||");
        if (start == std::string::npos)
            return -1;
        return Dial(uint16_t(std::atoi(reply.c_str() + start + 3)));
    }

    void Quit()
    {
        Command("QUIT");
        Close();
    }

private:
    static int Code(const std::string& reply)
    {
        return reply.size() >= 3 ? std::atoi(reply.substr(0, 3).c_str()) : -1;
    }

    static int Dial(uint16_t port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Nothing in the benchmark may hang for good.
        const timeval timeout{60, 0};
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

    std::string Line()
    {
        for (;;) {
            const size_t end = m_buffer.find("\r\n");
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 2);
                return line;
            }
            char chunk[4096];
            const ssize_t got = ::recv(m_fd, chunk, sizeof(chunk), 0);
            if (got <= 0)
                return {};
            m_buffer.append(chunk, size_t(got));
        }
    }

    int m_fd = -1;
    std::string m_buffer;
    std::string m_lastReply;
};
