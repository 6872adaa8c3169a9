#pragma once

#include <QString>

// A pseudo-terminal the simulator serves on itself: it holds the master end, and a link at the
// given path leads to the end a program opens. The program's line settings show on the master, so
// the simulated meter can answer only at its own baud rate; a pty carries no parity, so that is not
// checked.
class TPtyLine
{
public:
    // Raises EToolError when the pty or the link cannot be made.
    explicit TPtyLine(const QString &linkPath);
    ~TPtyLine();
    TPtyLine(const TPtyLine &) = delete;
    TPtyLine &operator=(const TPtyLine &) = delete;

    int Master() const { return m_master; }
    // The line speed the program on the other end set, in baud; 0 when it cannot be told.
    int Baud() const;

private:
    QString m_link;
    int m_master = -1;
    // Held open, so that the master reads no end of the line while the program has its end closed.
    int m_slave = -1;
};
