#pragma once

#include <QList>

class QObject;

// What a session left running could leak, counted in this process at one moment. Leaks show as
// growth between two counts taken at like moments (the same point of a poll tick).
struct TResourceCount
{
    // Resident memory (VmRSS).
    long long ResidentKiB = 0;
    // Open file descriptors: files, ports, sockets, pipes.
    int OpenFiles = 0;
    // QTimer objects among the objects reached: the application, its top-level widgets and the
    // extra roots, each with all its children.
    int Timers = 0;
    // Timers registered with the event dispatcher for those objects (QTimer, QBasicTimer,
    // QObject::startTimer), running or not.
    int RegisteredTimers = 0;
    int TopLevelWidgets = 0;
    // All the objects reached.
    int Objects = 0;
};

// Counts now. extraRoots: objects that belong to no window but live as long (a device link).
TResourceCount CountResources(const QList<const QObject *> &extraRoots = {});
