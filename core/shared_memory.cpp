#include "core/shared_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {

size_t page_bytes()
{
    static const size_t bytes = size_t(sysconf(_SC_PAGESIZE));
    return bytes;
}

uint8_t* map(size_t bytes, int flags, int fd)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, fd, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<uint8_t*>(p);
}

// Reads length bytes of the file at offset into out; the file is ours and
// of the mapping's size, so only a signal can cut a read short.
void read_back(int fd, uint8_t* out, size_t length, size_t offset) noexcept
{
    while (length) {
        const ssize_t n = pread(fd, out, length, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        out += n;
        offset += size_t(n);
        length -= size_t(n);
    }
}

}  // namespace

shared_memory::shared_memory(size_t bytes)
{
    if (bytes == 0)
        return;
    const int fd = memfd_create("rq7k-image", MFD_CLOEXEC);
    if (fd < 0)
        throw std::bad_alloc();
    if (ftruncate(fd, off_t(bytes)) != 0) {
        close(fd);
        throw std::bad_alloc();
    }
    try {
        data_ = map(bytes, MAP_SHARED, fd);
    } catch (...) {
        close(fd);
        throw;
    }
    fd_ = fd;
    size_ = bytes;
}

shared_memory::~shared_memory()
{
    if (data_)
        munmap(data_, size_);
    if (fd_ >= 0)
        close(fd_);
}

void shared_memory::release_pages() noexcept
{
    if (data_)
        madvise(data_, size_, MADV_DONTNEED);
}

cow_view::cow_view(const shared_memory& source)
{
    if (source.empty())
        return;
    const int fd = dup(source.fd_);
    if (fd < 0)
        throw std::bad_alloc();
    try {
        data_ = map(source.size_, MAP_PRIVATE, fd);
    } catch (...) {
        close(fd);
        throw;
    }
    fd_ = fd;
    size_ = source.size_;
}

cow_view::~cow_view()
{
    if (data_)
        munmap(data_, size_);
    if (fd_ >= 0)
        close(fd_);
}

void cow_view::revert(size_t offset, size_t length) noexcept
{
    if (offset >= size_)
        return;
    if (length > size_ - offset)
        length = size_ - offset;
    // Whole pages are dropped, so that the view maps the file's pages again;
    // the parts of pages at either end are read back.
    const size_t page = page_bytes();
    const size_t end = offset + length;
    const size_t first = (offset + page - 1) / page * page;
    const size_t last = end == size_ ? end : end / page * page;  // the view's last page counts whole
    if (first >= last) {
        read_back(fd_, data_ + offset, length, offset);
        return;
    }
    read_back(fd_, data_ + offset, first - offset, offset);
    if (madvise(data_ + first, last - first, MADV_DONTNEED) != 0)
        read_back(fd_, data_ + first, last - first, first);
    read_back(fd_, data_ + last, end - last, last);
}
