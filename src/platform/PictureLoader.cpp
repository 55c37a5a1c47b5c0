#include "PictureLoader.h"

#include "ProgramFiles.h"

#include <QFileInfo>
#include <QImageReader>

#include <mutex>
#include <thread>

// What a reading thread and the loader share. The thread may outlive the
// loader, or be given up by it, so it holds its own share and hands its
// result over only while `loader` is set.
struct PictureLoader::Request {
    std::mutex mutex;
    PictureLoader* loader = nullptr;
    QString fallbackPath;  // named in a report before the file is found
    QString path;          // where the file was found, once it was
};

PictureLoader::PictureLoader(std::chrono::milliseconds deadline, Reader read)
    : m_deadline(deadline), m_read(std::move(read))
{
    // Enough for the largest uncompressed bitmap under the file size limit
    // (16 bits a pixel, decoded at 32); a compressed one that claims more is
    // refused before its memory is taken.
    QImageReader::setAllocationLimit(128);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &PictureLoader::giveUp);
}

PictureLoader::~PictureLoader()
{
    abandon();
}

void PictureLoader::load(const QStringList& folders, const QString& fileName, QSize shown)
{
    abandon();
    auto request = std::make_shared<Request>();
    request->loader = this;
    request->fallbackPath = folders.value(0) + fileName;
    m_pending = request;
    m_deadlineTimer.start(m_deadline);
    std::thread([request, folders, fileName, shown, read = m_read] {
        // Even finding the file can wait for good, on a hung file system.
        const QString path = FileInFolders(folders, fileName);
        {
            const std::lock_guard lock(request->mutex);
            request->path = path;
        }
        const bool found = QFileInfo::exists(path);
        const PictureFile file = found ? read(path, shown) : PictureFile{};
        const std::lock_guard lock(request->mutex);
        if (PictureLoader* loader = request->loader) {
            QMetaObject::invokeMethod(
                loader, [loader, request, found, file] { loader->finish(request, found, file); },
                Qt::QueuedConnection);
        }
    }).detach();
}

void PictureLoader::finish(const std::shared_ptr<Request>& request, bool found, const PictureFile& file)
{
    if (request != m_pending)
        return;
    m_deadlineTimer.stop();
    m_pending.reset();
    if (!found)
        return;
    if (file.problem.isEmpty())
        Q_EMIT loaded(file.picture);
    else
        Q_EMIT failed(request->path, file.problem);
}

void PictureLoader::giveUp()
{
    if (!m_pending)
        return;
    QString path;
    {
        const std::lock_guard lock(m_pending->mutex);
        path = m_pending->path.isEmpty() ? m_pending->fallbackPath : m_pending->path;
    }
    abandon();
    Q_EMIT failed(path, QStringLiteral("%1 秒たっても読み終わりませんでした").arg(m_deadline.count() / 1000.0));
}

void PictureLoader::abandon()
{
    m_deadlineTimer.stop();
    if (!m_pending)
        return;
    {
        const std::lock_guard lock(m_pending->mutex);
        m_pending->loader = nullptr;
    }
    m_pending.reset();
}
