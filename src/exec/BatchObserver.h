#pragma once

#include <QByteArrayView>
#include <QString>

// What happens to each file of a batch while it happens: a run log, a report or a progress line
// listens here. Calls come from the thread that runs the batch, in this order for every file:
// FileStarted, any number of Output, FileFinished.
class IBatchObserver
{
public:
    virtual ~IBatchObserver() = default;

    // k counts from 1 among the n files the batch means to run.
    virtual void FileStarted(int k, int n, const QString& path) = 0;
    // The client's output as it arrives, in pieces of any size.
    virtual void Output(QByteArrayView bytes) = 0;
    // exitCode is -1 when it is not known (no client started, or it was killed).
    virtual void FileFinished(bool ok, int exitCode, qint64 durationMs, const QString& composedText) = 0;
};
