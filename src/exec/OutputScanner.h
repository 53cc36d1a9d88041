#pragma once

#include "platform/SystemCodec.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

// Reads a console program's output as it comes and keeps what the operator sees of it: the error
// text composed from the last read that showed an error marker, and whether the early stop
// applies. Fed with the bytes of each read in order; how they are read is not its business.
//
// Each read is decoded and searched by itself, as the composed texts have always been made. A
// marker split between two reads ("OR", then "A-01555 ...") is found all the same: the unfinished
// last line of the output so far is kept and looked at joined with the next read, and the text is
// then composed from the reads joined, as one read holding both would have given it. Reads
// without a marker candidate in their bytes are not decoded at all, so a client that prints a
// great deal costs little.
class OutputScanner
{
public:
    // The message quotes arguments; codec decodes the program's output.
    OutputScanner(QString arguments, SystemCodec codec);

    // The bytes of one read.
    void Feed(QByteArrayView bytes);

    // The composed error text; empty while no marker was seen.
    const QString& Message() const { return FMessage; }
    // The composed text is over 2,048 characters and the output has shown "SP2-": nobody waits
    // for the program any more.
    bool EarlyStop() const;
    // Whether "SP2-" stood anywhere in the output so far, split between reads included.
    bool SawSp2() const { return FSawSp2; }

private:
    bool MayHoldMarker(QByteArrayView bytes) const;
    void Scan(QByteArrayView bytes);
    void KeepLastLines(QByteArrayView bytes);
    void KeepTail(QByteArrayView bytes);

    QString FArguments;
    SystemCodec FCodec;
    // The needles no marker is found without, as bytes in the program's encoding.
    QByteArrayList FNeedles;
    // The leads of a compiler warning's line.
    QByteArrayList FLeads;
    // The last bytes of the output without zero bytes, as many as the longest needle less one:
    // what a marker split between reads begins with.
    QByteArray FTail;
    qsizetype FTailLength = 0;
    // The last few lines of the output (bytes): complete lines above, then the unfinished last
    // line, empty when the output ended a line or that line showed its own marker.
    QByteArray FLines;
    QString FMessage;
    bool FSawSp2 = false;
};
