#pragma once

#include "OnlineValues.h"

#include <QDateTime>
#include <QFile>
#include <QString>

// A CSV file of the live values: a header line, then one line per successful poll, each written
// through at once so that nothing is lost when the program or the machine stops. Values are in the
// meter's units (m3/h, m3, °C, bar) with a decimal point; a value the poll did not read stays empty.
class TOnlineRecord
{
public:
    // Creates (or empties) the file and writes the header; false with ErrorText() when it cannot.
    bool Open(const QString &path);
    bool IsOpen() const { return m_file.isOpen(); }
    // One line; false with ErrorText() when the file takes it no more.
    bool Append(const QDateTime &time, const OnlineValues::TPoll &poll);
    void Close() { m_file.close(); }

    QString FileName() const { return m_file.fileName(); }
    QString ErrorText() const { return m_file.errorString(); }

    static QString Header();
    static QString Line(const QDateTime &time, const OnlineValues::TPoll &poll);

private:
    bool Write(const QString &line);

    QFile m_file;
};
