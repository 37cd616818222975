#pragma once
// An open file descriptor with one owner at a time, closed when the owner
// lets it go, so that no way out of a function has to close it by hand.

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace filepath {

class Descriptor {
public:
    Descriptor() = default;
    // Takes ownership; a negative fd (a failed open) holds nothing.
    explicit Descriptor(int fd) noexcept : m_fd(fd < 0 ? -1 : fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor &&other) noexcept : m_fd(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    // -1 when nothing is open.
    int get() const noexcept { return m_fd; }
    bool isOpen() const noexcept { return m_fd >= 0; }
    // Hands the descriptor to an owner of another kind (closedir, for one).
    int release() noexcept { return std::exchange(m_fd, -1); }
    // Keeps errno, so that the cause of a failure survives closing what was open.
    void reset(int fd = -1) noexcept
    {
        if (m_fd >= 0) {
            const int why = errno;
            ::close(m_fd);
            errno = why;
        }
        m_fd = fd < 0 ? -1 : fd;
    }

private:
    int m_fd = -1;
};

} // namespace filepath
