/*
 * Opens a path for reading only when it proves to be a regular file within a size limit, and can
 * load it whole. OpenRegularFile makes the checks and hands over a descriptor; ReadRegularFile
 * builds on it, closes that descriptor itself and returns the bytes or a reason.
 */
#include "RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

RegularFileContents refused(const QString& problem)
{
    RegularFileContents contents;
    contents.problem = problem;
    return contents;
}

}  // namespace

int OpenRegularFile(const QByteArray& path, qint64 sizeLimit, QString* problem)
{
    // A NUL inside the name would end it early for open(), which could then find a different file.
    if (path.isEmpty() || path.contains('\0')) {
        *problem = systemReason(ENOENT);
        return -1;
    }
    // O_NONBLOCK: a named pipe with no writer opens at once instead of
    // waiting for one; a regular file reads as usual.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *problem = systemReason(errno);
        return -1;
    }
    struct stat status;
    // Asked of the descriptor, not the path, so the file checked is the file opened. A size equal
    // to the limit passes.
    if (::fstat(fd, &status) != 0)
        *problem = systemReason(errno);
    else if (!S_ISREG(status.st_mode))
        *problem = QStringLiteral("通常のファイルではありません");
    else if (status.st_size > sizeLimit)
        *problem = QStringLiteral("大きすぎます（%1 バイト、読めるのは %2 バイトまで）").arg(status.st_size).arg(sizeLimit);
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        *problem = systemReason(errno);
    else
        return fd;
    ::close(fd);
    return -1;
}

RegularFileContents ReadRegularFile(const QByteArray& path, qint64 sizeLimit)
{
    QString problem;
    const int fd = OpenRegularFile(path, sizeLimit, &problem);
    if (fd < 0)
        return refused(problem);
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return refused(systemReason(errno));
    RegularFileContents contents;
    contents.bytes.resize(qsizetype(status.st_size));
    qsizetype done = 0;
    // One read may return less than asked: of 10 bytes, 6 may come first, then 4 at offset 6.
    // Bytes appended after the fstat are not read.
    while (done < contents.bytes.size()) {
        const ssize_t count = ::read(fd, contents.bytes.data() + done, size_t(contents.bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return refused(systemReason(errno));
        if (count == 0)
            break;  // it shrank meanwhile
        done += count;
    }
    // Drops the zero-filled tail when the file ended early; an empty file still counts as read.
    contents.bytes.truncate(done);
    contents.read = true;
    return contents;
}
