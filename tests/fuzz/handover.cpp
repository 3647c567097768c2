// The hand-over socket as another process may write to it: the bytes of one
// connection go to a listening server, whose messages must be whole, within
// the size limit, and answered.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "FuzzSupport.h"
#include "app/SingleInstance.h"

using tavfuzz::Require;

namespace {

std::mutex gMutex;
std::vector<tav::HandOverMessage> gReceived;

tav::HandOverServer& Server() {
    static tav::HandOverServer server;
    return server;
}

const std::string& SocketPath() {
    static const std::string path = [] {
        // The server wants a private folder inside a private folder.
        const std::string p = tavfuzz::ScratchFile("run/handover.sock");
        const bool started = Server().start(
            p,
            [](const tav::HandOverMessage& m) {
                std::lock_guard lock(gMutex);
                gReceived.push_back(m);
                return true;
            },
            std::chrono::milliseconds(500));
        Require(started, "the server listens");
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = SocketPath();
    {
        std::lock_guard lock(gMutex);
        gReceived.clear();
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Require(fd >= 0, "socket");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    Require(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "connect");
    // The server may stop reading at a bad header; what it did not take is lost.
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;  // libFuzzer's timer
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    // One reply byte per message taken, then the server closes.
    size_t replies = 0;
    char buf[256];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) Require(buf[i] == 1, "a taken message is answered 1");
        replies += static_cast<size_t>(n);
    }
    close(fd);

    std::lock_guard lock(gMutex);
    Require(replies == gReceived.size(), "every message is answered");
    for (const tav::HandOverMessage& m : gReceived) {
        Require(m.path.size() < tav::kMaxHandOverBytes, "paths within the limit");
        Require(m.path.find('\0') == std::string::npos, "paths end at their NUL");
    }
    return 0;
}
