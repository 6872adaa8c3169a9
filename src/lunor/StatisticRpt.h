#pragma once

#include "operations/LunorStatistics.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPainter;

// The printed Lunor statistics: the table on as many pages as it needs, with the column captions,
// the date and page number and the title on each page, then the graph on a page of its own.
// All lengths are in the device's pixels.

// Draws the graph into a rectangle of the page.
using TChartPainter = std::function<void(QPainter &painter, const QRectF &target)>;

// The table's geometry on a page of the device: the column edges and the text lines.
struct TListLayout
{
    int Width = 0;  // printable width and height
    int Height = 0;
    double Horizontal = 0; // the horizontal and vertical units: the full page in 21 and 28.215 parts
    double Vertical = 0;
    QList<int> Edges; // x of each column's left edge, then the right edge of the last
    int Top = 0;      // the captions' line
    int LineHeight = 0;
    int RowsPerPage = 0;

    // The pages the rows take, at least one.
    int PageCount(qsizetype rows) const;
};

// columnWidths are the widths on screen, which share the page width in their proportion.
TListLayout ListLayout(QPagedPaintDevice &device, QPainter &painter, const QList<int> &columnWidths);

// The whole report on the device (a printer): the table pages, a new page, the graph. dateText
// is the footer's date.
void PrintStatistics(QPagedPaintDevice &device, const TStatTable &table, const QList<int> &columnWidths,
                     const QString &title, const QString &dateText, const TChartPainter &chart);
