#pragma once

#include <QString>

// A row of a batch as the engine hands it to its host and observers: where it stood when its
// file started, its file, and its place among the files the batch means to run.
struct BatchRow
{
    // The row's position from 0 when its file started; the rows may move while it runs.
    int index = -1;
    QString path;
    // k counts from 1 among the n files the batch means to run (1 of 1 for a single file).
    int k = 0;
    int n = 0;
};
