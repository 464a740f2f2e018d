// A standard stream (output or error) pointed, for one scope, at a pseudo-terminal or at a plain
// file, with what was written to it: the plug-ins' console writers colour their texts by what
// the stream is, so a case chooses it instead of inheriting the shell's.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace kvpos {

class ConsoleCapture {
public:
    enum Kind { terminal, file };

    explicit ConsoleCapture(Kind kind, int fd = STDOUT_FILENO) : m_fd(fd) {
        std::fflush(stream());
        int write = -1;
        if (kind == terminal) {
            int slave = -1;
            if (openpty(&m_read, &slave, nullptr, nullptr, nullptr) != 0) return;
            termios raw{};
            tcgetattr(slave, &raw);
            cfmakeraw(&raw);  // "\n" stays one byte
            tcsetattr(slave, TCSANOW, &raw);
            // Both ends never wait: the terminal holds some 20 KB, and a case that writes more
            // fails instead of hanging.
            fcntl(m_read, F_SETFL, fcntl(m_read, F_GETFL) | O_NONBLOCK);
            fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
            write = slave;
        } else {
            char name[] = "/tmp/kv_console_XXXXXX";
            write = mkstemp(name);
            if (write < 0) return;
            unlink(name);
            m_read = dup(write);
            m_file = true;
        }
        m_saved = dup(m_fd);
        dup2(write, m_fd);
        close(write);
    }
    ~ConsoleCapture() {
        std::fflush(stream());
        if (m_saved >= 0) {
            dup2(m_saved, m_fd);
            close(m_saved);
        }
        if (m_read >= 0) close(m_read);
    }
    // False when the stream could not be pointed elsewhere (no pseudo-terminal, no file).
    bool ready() const { return m_saved >= 0; }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Everything written since the capture began (the small texts of a test case).
    std::string text() {
        std::fflush(stream());
        char buf[4096];
        if (m_file) {
            m_text.clear();
            for (off_t at = 0;;) {
                ssize_t n = pread(m_read, buf, sizeof buf, at);
                if (n <= 0) break;
                m_text.append(buf, static_cast<size_t>(n));
                at += n;
            }
        } else {
            for (ssize_t n; (n = read(m_read, buf, sizeof buf)) > 0;)
                m_text.append(buf, static_cast<size_t>(n));
        }
        return m_text;
    }

private:
    FILE* stream() const { return m_fd == STDERR_FILENO ? stderr : stdout; }

    int m_fd;
    int m_saved = -1;
    int m_read = -1;
    bool m_file = false;
    std::string m_text;
};

}  // namespace kvpos
