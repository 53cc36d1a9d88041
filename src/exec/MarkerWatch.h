#pragma once

#include <QString>

// Follows a client's output read by read and keeps the error text the operator sees: composed
// from the latest read that held a marker, replacing any before it. A read is searched by itself,
// with one addition: a marker that begins in the previous read's unfinished last line and ends in
// this read (the client wrote "OR", then "A-01555 ...", or a long output filled the pipe at that
// byte) is seen, and then the two reads count as one text to compose from. Without such a split
// the text is exactly what the read alone gives.
class MarkerWatch
{
public:
    // arguments: the argument text the composed error repeats.
    explicit MarkerWatch(QString arguments);

    // The text of the next read (ChunkText).
    void Add(const QString& chunk);

    // The composed error text; empty while no marker has been seen.
    const QString& Message() const { return m_message; }
    // Whether "SP2-" stood anywhere in the output so far, split between reads included.
    bool SawSp2() const { return m_sawSp2; }

private:
    // Whether a marker begins before chunk and ends in it; seam: the three characters on either
    // side of the boundary.
    bool SplitMarker(const QString& seam, const QString& chunk) const;

    QString m_arguments;
    // The previous read, and before it the rest of its unfinished line when it held no break.
    QString m_previous;
    QString m_message;
    bool m_sawSp2 = false;
};
