/*
 * Keeps a regular file mapped for the object's lifetime; where a step fails, the object stays
 * empty with read() false, and no reason is given.
 */
#include "mappedfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZefXkb {

MappedFile::MappedFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // mmap refuses a length of zero, so an empty file counts as read without a mapping, and
        // the destructor has nothing to unmap.
        if (status.st_size == 0) {
            m_read = true;
        } else if (void *map = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ,
                                      MAP_PRIVATE | MAP_POPULATE, fd, 0);
                   map != MAP_FAILED) {
            m_data = static_cast<const char *>(map);
            m_size = static_cast<std::size_t>(status.st_size);
            m_read = true;
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    if (m_data)
        ::munmap(const_cast<char *>(m_data), m_size);
}

} // namespace ZefXkb
