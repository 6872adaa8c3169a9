#pragma once

#include <QList>
#include <QString>
#include <cstdint>

class TNodes;

// One saved parameter of a backup beside the meter's value, both in display form.
struct TCompareRow
{
    QString Name;
    QString MeterText;
    QString FileText;
    bool Differs = false;
    qsizetype FirstValue = 0; // its first value in the backup's value list
    int ValueCount = 1;
};

// The saved parameters of the structure, meter beside file; both lists hold the values in the
// backup's order.
QList<TCompareRow> CompareRows(const TNodes &nodes, const QList<int32_t> &meter, const QList<int32_t> &file);
