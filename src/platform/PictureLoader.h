#pragma once

#include "PictureFile.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// Reads the alarm's picture file on a thread of its own, so that the window
// never waits on it: a file on a file system that has stopped answering, or a
// picture slow to decode. An answer that has not come by the deadline is
// given up as a failure, and the late result is dropped. A thread stuck in a
// read is left behind, never waited for, so that it cannot hold up the
// program's end.
class PictureLoader : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<PictureFile(const QString& fileName, QSize shown)>;

    explicit PictureLoader(std::chrono::milliseconds deadline = std::chrono::seconds(3),
                           Reader read = ReadPictureFile);
    ~PictureLoader() override;

    // Looks for `fileName` in `folders`, the first that holds it, and reads
    // it (see ReadPictureFile). Answers with loaded() or failed(), or not at
    // all when there is no such file. A load asked for while another is under
    // way takes its place.
    void load(const QStringList& folders, const QString& fileName, QSize shown);

Q_SIGNALS:
    void loaded(const QImage& picture);  // null for an empty file
    // `path` is where the file was found, `problem` why it was not read.
    void failed(const QString& path, const QString& problem);

private:
    struct Request;
    void finish(const std::shared_ptr<Request>& request, bool found, const PictureFile& file);
    void giveUp();
    void abandon();

    std::chrono::milliseconds m_deadline;
    Reader m_read;
    QTimer m_deadlineTimer;
    std::shared_ptr<Request> m_pending;
};
