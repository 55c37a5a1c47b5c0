#pragma once

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// A broken property is a crash to libFuzzer, which then keeps the input.
#define FUZZ_CHECK(condition, ...)                                                   \
    do {                                                                             \
        if (!(condition)) {                                                          \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,    \
                         #condition);                                                \
            qCritical().nospace() << __VA_ARGS__;                                    \
            std::abort();                                                            \
        }                                                                            \
    } while (false)

// A folder for the files a target writes, removed at a normal exit. fuzz/run
// points TMPDIR at memory, so thousands of writes a second do not reach a
// disk, and removes what a crash leaves behind.
inline const QTemporaryDir& FuzzWorkDir()
{
    static const QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tapbell-fuzz-XXXXXX"));
    FUZZ_CHECK(dir.isValid(), "no temporary folder: " << dir.errorString());
    return dir;
}
