#include "core/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

int allocation_failure_cause(const std::bad_alloc& failure) noexcept
{
    const auto* refused = dynamic_cast<const shared_memory_refused*>(&failure);
    return refused && refused->cause() ? refused->cause() : ENOMEM;
}

namespace {

[[noreturn]] void refuse() { throw shared_memory_refused(errno); }

size_t page_bytes()
{
    static const size_t bytes = size_t(sysconf(_SC_PAGESIZE));
    return bytes;
}

uint8_t* map(size_t bytes, int flags, int fd)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, fd, 0);
    if (p == MAP_FAILED)
        refuse();
    return static_cast<uint8_t*>(p);
}

// Reads length bytes of the file at offset into out; the file is ours and
// of the mapping's size, so only a signal can cut a read short.
void read_file(int fd, uint8_t* out, size_t length, size_t offset) noexcept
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

// An anonymous memory file of the given size.
int make_file(size_t bytes)
{
    const int fd = memfd_create("rq7k-image", MFD_CLOEXEC);
    if (fd < 0)
        refuse();
    if (ftruncate(fd, off_t(bytes)) != 0) {
        const int cause = errno;
        close(fd);
        throw shared_memory_refused(cause);
    }
    return fd;
}

// The marked units of a mapping of size bytes at data, mapped again from
// the one unit of fill bytes.
void map_uniform_units(uint8_t* data, size_t size, const uniform_units& u, int protection, int sharing)
{
    for (size_t i = 0; i < u.marks.size() && (i + 1) * u.unit <= size; ++i)
        if (u.marks[i] && mmap(data + i * u.unit, u.unit, protection, sharing | MAP_FIXED, u.fd, 0) == MAP_FAILED)
            refuse();
}

}  // namespace

uniform_units::~uniform_units()
{
    if (fd >= 0)
        close(fd);
}

void shared_memory::share_uniform_units(size_t unit, uint8_t fill, std::vector<uint8_t> marks)
{
    if (!data_ || unit == 0 || unit % page_bytes() || uniform_)
        return;
    auto u = std::make_shared<uniform_units>();
    u->unit = unit;
    u->fill = fill;
    u->marks = std::move(marks);
    u->fd = make_file(unit);
    uint8_t* one = map(unit, MAP_SHARED, u->fd);
    std::memset(one, fill, unit);
    munmap(one, unit);
    for (size_t i = 0; i < u->marks.size() && (i + 1) * unit <= size_; ++i)
        if (u->marks[i])
            fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(i * unit), off_t(unit));
    map_uniform_units(data_, size_, *u, PROT_READ, MAP_SHARED);
    uniform_ = std::move(u);
}

shared_memory::shared_memory(size_t bytes)
{
    if (bytes == 0)
        return;
    const int fd = make_file(bytes);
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

void shared_memory::write(size_t offset, const uint8_t* bytes, size_t length)
{
    length = offset < size_ ? std::min(length, size_ - offset) : 0;
    while (length) {
        const ssize_t n = pwrite(fd_, bytes, length, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw shared_memory_refused(n < 0 ? errno : ENOSPC);
        bytes += n;
        offset += size_t(n);
        length -= size_t(n);
    }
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
        refuse();
    try {
        data_ = map(source.size_, MAP_PRIVATE, fd);
    } catch (...) {
        close(fd);
        throw;
    }
    fd_ = fd;
    size_ = source.size_;
    uniform_ = source.uniform_;
    if (uniform_)
        map_uniform_units(data_, size_, *uniform_, PROT_READ | PROT_WRITE, MAP_PRIVATE);  // the destructor unmaps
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
        read_back(offset, length);
        return;
    }
    read_back(offset, first - offset);
    if (madvise(data_ + first, last - first, MADV_DONTNEED) != 0)
        read_back(first, last - first);
    read_back(last, end - last);
}

void cow_view::read_back(size_t offset, size_t length) noexcept
{
    if (!uniform_) {
        read_file(fd_, data_ + offset, length, offset);
        return;
    }
    // Unit by unit: a shared uniform unit reads as its fill, the rest from the file.
    while (length) {
        const size_t n = std::min(length, uniform_->unit - offset % uniform_->unit);
        if (uniform_->marked(offset))
            std::memset(data_ + offset, uniform_->fill, n);
        else
            read_file(fd_, data_ + offset, n, offset);
        offset += n;
        length -= n;
    }
}
