#pragma once

#include "operations/DataKorvel.h"
#include "widgets/PrintPreview.h"

#include <QObject>
#include <QStringList>

class QPrinter;
class QWidget;

// The printed datalogger list: US Letter portrait with 10 mm margins, a title on the first page,
// the column headers on every page and one line per record. It borrows the record list.
class TqrKorvelStat : public QObject
{
    Q_OBJECT
public:
    TqrKorvelStat(QObject *owner, bool demo, const TDataKorvelList &records);

    // The translated title, with " (DEMO)" in demo mode.
    const QString &Title() const { return m_title; }
    const QStringList &ColumnTitles() const { return m_columnTitles; }

    // Page size and margins of the report.
    static void SetupPrinter(QPrinter &printer);
    // Draws every record from the first one; each preview or print pass calls it again.
    void Print(QPrinter &printer);
    // The modal print preview, from which the user prints.
    void Preview(QWidget *parent);

private:
    void QuickRepBeforePrint();
    // Fills values from the next record; false when no record is left.
    bool QuickRepNeedData(QStringList &values);

    const TDataKorvelList &m_records;
    QString m_title;
    QStringList m_columnTitles;
    qsizetype m_row = 0;
};
